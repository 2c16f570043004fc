/*
 * Gives the upload benchmarks a slow link, a rival client and a file to send. The relay accepts
 * connections on a loopback port and passes them to the target port; each connection gets two
 * queues, one per direction, and a reading and a writing thread for each queue. The reader stamps
 * every block with the time it is due and the writer waits for that time, so blocks overlap in
 * flight as on a real line. For the sftp client, AddKnownHosts has to run before OpenSshPut, which
 * refuses a host whose key is not on file.
 */
#pragma once
// Pieces the upload benchmarks share: a relay that delays a link, and
// OpenSSH's sftp putting a file, the measure we compare against.
#include "../tests/QLib/QLib4/Tools/SshdFixture.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace FxBench {

// Holds back every byte for ADelayMs in each direction; bandwidth is left
// alone.
class TDelayRelay {
public:
    TDelayRelay(int ATargetPort, int ADelayMs) : FTarget(ATargetPort), FDelayMs(ADelayMs)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the system picks a free one; getsockname reads it back for Port().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 8);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        // Started last, since the loop uses the listening socket at once.
        FAccept = std::thread([this] { AcceptLoop(); });
    }
    // The pumps are not told to stop; they end with their connections. Clients must therefore have
    // hung up, or the joins below wait.
    ~TDelayRelay()
    {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        // Joined before the pumps because this thread adds to FPumps; only afterwards can the
        // vector be walked.
        FAccept.join();
        for (std::thread& t : FPumps)
            t.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }

private:
    // One direction of a connection, shared by its reader and its writer.
    struct TPipe {
        std::mutex Lock;
        std::condition_variable Cond;
        // Oldest block first, each with the time it is due. The length has no limit, because a cap
        // would hold up the sender and turn the delay into a bandwidth limit.
        std::deque<std::pair<std::chrono::steady_clock::time_point, QByteArray>> Queue;
        // No more blocks will come; those still queued are sent all the same.
        bool Closed = false;
    };

    void AcceptLoop()
    {
        for (;;) {
            pollfd p{FListen, POLLIN, 0};
            if (FStop)
                return;
            // The timeout brings the loop back to FStop about every 100 ms even when nobody
            // connects.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept(FListen, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(FTarget));
            // If the target does not answer, only this client is dropped; the relay keeps
            // accepting.
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            // Without this, Nagle's algorithm could hold small packets back beyond the intended
            // delay.
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto up = std::make_shared<TPipe>(), down = std::make_shared<TPipe>();
            const int delay = FDelayMs;
            // The lambdas copy the shared pointers, so a pipe lives until both its threads are
            // done. Write also gets the socket its pipe is read from, so that it can end the
            // reader.
            FPumps.emplace_back([=] { Read(client, up, delay); });
            FPumps.emplace_back([=] { Write(server, up, client); });
            FPumps.emplace_back([=] { Read(server, down, delay); });
            FPumps.emplace_back([=] { Write(client, down, server); });
        }
    }

    static void Read(int AFrom, std::shared_ptr<TPipe> APipe, int ADelayMs)
    {
        QByteArray buf(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(AFrom, buf.data(), size_t(buf.size()));
            // Locked only after read() returns, so a quiet sender does not block the writer.
            std::lock_guard<std::mutex> g(APipe->Lock);
            if (n <= 0) {
                APipe->Closed = true;
                APipe->Cond.notify_all();
                return;
            }
            // Due times count from arrival: blocks read at 0 and 1 ms leave at 25 and 26 ms with a
            // delay of 25, not at 25 and 50.
            APipe->Queue.emplace_back(
                std::chrono::steady_clock::now() + std::chrono::milliseconds(ADelayMs),
                QByteArray(buf.constData(), n));
            APipe->Cond.notify_all();
        }
    }

    static void Write(int ATo, std::shared_ptr<TPipe> APipe, int AOther)
    {
        for (;;) {
            std::unique_lock<std::mutex> g(APipe->Lock);
            APipe->Cond.wait(g, [&] { return !APipe->Queue.empty() || APipe->Closed; });
            // Empty here means closed and drained, so the end of the stream is passed on only
            // after the last byte. Closing just the sending side leaves the other direction
            // running.
            if (APipe->Queue.empty()) {
                ::shutdown(ATo, SHUT_WR);
                ::shutdown(AOther, SHUT_RD);
                return;
            }
            auto item = std::move(APipe->Queue.front());
            APipe->Queue.pop_front();
            // Released before the sleep, or the reader could not queue and stamp new blocks
            // meanwhile.
            g.unlock();
            std::this_thread::sleep_until(item.first);
            const char* p = item.second.constData();
            qsizetype left = item.second.size();
            // write() may take only part of a block; the rest follows in the next round.
            while (left > 0) {
                const ssize_t n = ::write(ATo, p, size_t(left));
                if (n <= 0) {
                    ::shutdown(AOther, SHUT_RDWR);
                    return;
                }
                p += n;
                left -= n;
            }
        }
    }

    int FTarget;
    int FDelayMs;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAccept;
    std::vector<std::thread> FPumps;
};

// Appends the host keys of AServer, reached as AHost:APort, to a known-hosts
// file for OpenSSH.
inline void AddKnownHosts(const QString& AKnownHosts, const FxSshd::TServer& AServer, const QString& AHost,
                          int APort)
{
    QFile kh(AKnownHosts);
    kh.open(QIODevice::WriteOnly | QIODevice::Append);
    // Both key types are entered, so the host is known whichever of them the server presents.
    for (const char* type : {"rsa", "ed25519"}) {
        QFile pub(AServer.KeyFile(QString::fromLatin1(type)));
        pub.open(QIODevice::ReadOnly);
        // A public key file holds type, key and comment; only the first two go into the entry. A
        // file that yields fewer parts adds nothing.
        const QList<QByteArray> parts = pub.readAll().trimmed().split(' ');
        if (parts.size() >= 2)
            kh.write(QStringLiteral("[%1]:%2 ").arg(AHost).arg(APort).toLatin1() + parts[0] + ' ' + parts[1] + '\n');
    }
}

// OpenSSH's sftp with its defaults puts ALocal to ARemote; the password
// comes from an askpass script in AFolder. True on success.
inline bool OpenSshPut(const QString& AFolder, const QString& AKnownHosts, const FxSshd::TServer& AServer,
                       const QString& AHost, int APort, const QString& ALocal, const QString& ARemote)
{
    // Named after the server's own port, because servers may have different passwords; through the
    // relay it is the same server and the same script.
    const QString askpass = AFolder + QStringLiteral("/askpass-%1").arg(AServer.Port());
    if (!QFile::exists(askpass)) {
        QFile f(askpass);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nprintf '%s\\n' '" + AServer.Password().toLatin1() + "'\n");
        f.close();
        ::chmod(QFile::encodeName(askpass).constData(), 0700);
    }
    ::setenv("SSH_ASKPASS", QFile::encodeName(askpass).constData(), 1);
    ::setenv("SSH_ASKPASS_REQUIRE", "force", 1);
    // The user's and the system's known hosts and the user's settings are kept out, so the result
    // does not depend on the machine's configuration. One password prompt makes a wrong password
    // fail instead of being asked again.
    const QStringList args{FxSshd::FindProgram(QStringLiteral("sftp")),
                           QStringLiteral("-q"),
                           QStringLiteral("-F"), QStringLiteral("/dev/null"),
                           QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + AKnownHosts,
                           QStringLiteral("-o"), QStringLiteral("GlobalKnownHostsFile=/dev/null"),
                           QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                           QStringLiteral("-o"), QStringLiteral("PreferredAuthentications=password"),
                           QStringLiteral("-o"), QStringLiteral("NumberOfPasswordPrompts=1"),
                           QStringLiteral("-P"), QString::number(APort),
                           AServer.User() + QLatin1Char('@') + AHost};
    return FxSshd::Run(args, ("put \"" + ALocal + "\" \"" + ARemote + "\"\n").toLocal8Bit()) == 0;
}

// Incompressible content, as a zip of JPEGs is.
inline bool WriteRandomFile(const QString& APath, int64_t ASize)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Must not be 0, because the shifts and XORs below would then yield only zeros. The state runs
    // on from block to block, so the blocks differ.
    uint64_t x = 88172645463325252ull;
    for (int64_t done = 0; done < ASize; done += block.size()) {
        auto* w = reinterpret_cast<uint64_t*>(block.data());
        for (size_t i = 0; i < size_t(block.size()) / 8; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w[i] = x;
        }
        // The last block is cut to size: for 1.5 MiB the second write takes 512 KiB.
        if (f.write(block.constData(), std::min<int64_t>(block.size(), ASize - done)) < 0)
            return false;
    }
    return true;
}

}   // namespace FxBench
