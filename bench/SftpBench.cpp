// Upload throughput of our SFTP client against OpenSSH's sftp client: the
// same file to the same private sshd, directly on loopback and over a link
// with 25 ms delay in each direction (a network namespace with tc netem where
// the kernel has it, else a delaying relay in this process). Needs root.
//
// Both clocks include connecting and logging in, and both clients use the one
// cipher the server offers. The ratio is that of the median runs.
//
//   FX_SFTP_BENCH_MB       size of the file in MiB (default 1024)
//   FX_SFTP_BENCH_CIPHER   the cipher (default aes128-gcm@openssh.com)
#include "QLib/QLib4/Tools/QLib4SFTPClient.h"
#include "../tests/QLib/QLib4/Tools/SshdFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using namespace QLib4SFTPClient;

namespace {

constexpr int kDelayMs = 25;

// Holds back every byte for kDelayMs in each direction; bandwidth is left
// alone.
class TDelayRelay {
public:
    explicit TDelayRelay(int ATargetPort) : FTarget(ATargetPort)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 8);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FAccept = std::thread([this] { AcceptLoop(); });
    }
    ~TDelayRelay()
    {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        FAccept.join();
        for (std::thread& t : FPumps)
            t.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }

private:
    struct TPipe {
        std::mutex Lock;
        std::condition_variable Cond;
        std::deque<std::pair<std::chrono::steady_clock::time_point, QByteArray>> Queue;
        bool Closed = false;
    };

    void AcceptLoop()
    {
        for (;;) {
            pollfd p{FListen, POLLIN, 0};
            if (FStop)
                return;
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
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto up = std::make_shared<TPipe>(), down = std::make_shared<TPipe>();
            FPumps.emplace_back([=] { Read(client, up); });
            FPumps.emplace_back([=] { Write(server, up, client); });
            FPumps.emplace_back([=] { Read(server, down); });
            FPumps.emplace_back([=] { Write(client, down, server); });
        }
    }

    static void Read(int AFrom, std::shared_ptr<TPipe> APipe)
    {
        QByteArray buf(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(AFrom, buf.data(), size_t(buf.size()));
            std::lock_guard<std::mutex> g(APipe->Lock);
            if (n <= 0) {
                APipe->Closed = true;
                APipe->Cond.notify_all();
                return;
            }
            APipe->Queue.emplace_back(
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kDelayMs),
                QByteArray(buf.constData(), n));
            APipe->Cond.notify_all();
        }
    }

    static void Write(int ATo, std::shared_ptr<TPipe> APipe, int AOther)
    {
        for (;;) {
            std::unique_lock<std::mutex> g(APipe->Lock);
            APipe->Cond.wait(g, [&] { return !APipe->Queue.empty() || APipe->Closed; });
            if (APipe->Queue.empty()) {
                ::shutdown(ATo, SHUT_WR);
                ::shutdown(AOther, SHUT_RD);
                return;
            }
            auto item = std::move(APipe->Queue.front());
            APipe->Queue.pop_front();
            g.unlock();
            std::this_thread::sleep_until(item.first);
            const char* p = item.second.constData();
            qsizetype left = item.second.size();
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
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAccept;
    std::vector<std::thread> FPumps;
};

// A network namespace for the server behind a veth pair with netem on both
// ends; removed again in the destructor.
class TDelayNamespace {
public:
    bool Setup()
    {
        FName = QStringLiteral("fxbench%1").arg(::getpid());
        const QString ip = FxSshd::FindProgram(QStringLiteral("ip"));
        const QString tc = FxSshd::FindProgram(QStringLiteral("tc"));
        if (ip.isEmpty() || tc.isEmpty())
            return false;
        const QString outer = FName + QStringLiteral("a"), inner = FName + QStringLiteral("b");
        const int octet = 16 + (::getpid() % 200);
        FHostAddr = QStringLiteral("10.231.%1.1").arg(octet);
        FServerAddr = QStringLiteral("10.231.%1.2").arg(octet);
        auto nsRun = [&](QStringList AArgs) {
            return FxSshd::Run(QStringList{ip, QStringLiteral("netns"), QStringLiteral("exec"), FName}
                               + AArgs);
        };
        FCreated = FxSshd::Run({ip, "netns", "add", FName}) == 0;
        const bool ok = FCreated
            && FxSshd::Run({ip, "link", "add", outer, "type", "veth", "peer", "name", inner}) == 0
            && FxSshd::Run({ip, "link", "set", inner, "netns", FName}) == 0
            && FxSshd::Run({ip, "addr", "add", FHostAddr + "/24", "dev", outer}) == 0
            && FxSshd::Run({ip, "link", "set", outer, "up"}) == 0
            && nsRun({ip, "addr", "add", FServerAddr + "/24", "dev", inner}) == 0
            && nsRun({ip, "link", "set", inner, "up"}) == 0
            && nsRun({ip, "link", "set", "lo", "up"}) == 0
            && FxSshd::Run({tc, "qdisc", "add", "dev", outer, "root", "netem", "delay",
                            QStringLiteral("%1ms").arg(kDelayMs), "limit", "100000"}) == 0
            && nsRun({tc, "qdisc", "add", "dev", inner, "root", "netem", "delay",
                      QStringLiteral("%1ms").arg(kDelayMs), "limit", "100000"}) == 0;
        if (!ok)
            Remove();
        return ok;
    }
    ~TDelayNamespace() { Remove(); }
    void Remove()
    {
        const QString ip = FxSshd::FindProgram(QStringLiteral("ip"));
        if (!FName.isEmpty() && !ip.isEmpty()) {
            FxSshd::Run({ip, "link", "del", FName + QStringLiteral("a")});
            if (FCreated)
                FxSshd::Run({ip, "netns", "del", FName});
        }
        FCreated = false;
    }
    QStringList Wrapper() const
    {
        return {FxSshd::FindProgram(QStringLiteral("ip")), QStringLiteral("netns"),
                QStringLiteral("exec"), FName};
    }
    const QString& ServerAddr() const { return FServerAddr; }

private:
    QString FName, FHostAddr, FServerAddr;
    bool FCreated = false;
};

struct TTarget {
    FxSshd::TServer* Server = nullptr;
    QString Host;
    int Port = 0;
};

struct TBench {
    QTemporaryDir Dir;
    QString LocalFile;
    int64_t Size = 0;
    FxSshd::TServer Loopback;
    std::unique_ptr<FxSshd::TServer> Delayed;
    std::unique_ptr<TDelayNamespace> Namespace;
    std::unique_ptr<TDelayRelay> Relay;
    TTarget Direct, Far;
    QString Askpass, KnownHosts;
    QString Error;
    QString DelayKind;
    QString Cipher;
    std::map<std::string, std::vector<double>> MBps;   // every run
};

double Median(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

TBench* GBench = nullptr;

void WriteKnownHosts(TBench& B)
{
    QFile kh(B.KnownHosts);
    kh.open(QIODevice::WriteOnly | QIODevice::Append);
    for (const TTarget* t : {&B.Direct, &B.Far}) {
        if (!t->Server)
            continue;
        for (const char* type : {"rsa", "ed25519"}) {
            QFile pub(t->Server->KeyFile(QString::fromLatin1(type)));
            pub.open(QIODevice::ReadOnly);
            const QList<QByteArray> parts = pub.readAll().trimmed().split(' ');
            if (parts.size() >= 2)
                kh.write(QStringLiteral("[%1]:%2 ").arg(t->Host).arg(t->Port).toLatin1() + parts[0]
                         + ' ' + parts[1] + '\n');
        }
    }
}

QString SetUp(TBench& B)
{
    const QString why = FxSshd::Unavailable();
    if (!why.isEmpty())
        return why;
    if (FxSshd::FindProgram(QStringLiteral("sftp")).isEmpty())
        return QStringLiteral("needs sftp (openssh-client)");
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("FX_SFTP_BENCH_MB", &ok);
    B.Size = int64_t(ok && mb > 0 ? mb : 1024) * 1024 * 1024;
    B.LocalFile = B.Dir.filePath(QStringLiteral("order.zip"));
    {
        // Incompressible content, as a zip of JPEGs is.
        QFile f(B.LocalFile);
        if (!f.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the test file");
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        uint64_t x = 88172645463325252ull;
        for (int64_t done = 0; done < B.Size; done += block.size()) {
            auto* w = reinterpret_cast<uint64_t*>(block.data());
            for (size_t i = 0; i < size_t(block.size()) / 8; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                w[i] = x;
            }
            f.write(block.constData(), std::min<int64_t>(block.size(), B.Size - done));
        }
    }
    // One cipher on the server, so that both clients use it.
    B.Cipher = qEnvironmentVariable("FX_SFTP_BENCH_CIPHER", QStringLiteral("aes128-gcm@openssh.com"));
    FxSshd::TOptions opts;
    opts.ExtraConfig << QStringLiteral("Ciphers ") + B.Cipher;
    QString err = B.Loopback.Start(opts);
    if (!err.isEmpty())
        return err;
    B.Direct = {&B.Loopback, QStringLiteral("127.0.0.1"), B.Loopback.Port()};

    B.Namespace = std::make_unique<TDelayNamespace>();
    if (B.Namespace->Setup()) {
        FxSshd::TOptions o = opts;
        o.ListenAddress = B.Namespace->ServerAddr();
        o.Wrapper = B.Namespace->Wrapper();
        B.Delayed = std::make_unique<FxSshd::TServer>();
        err = B.Delayed->Start(o);
        if (!err.isEmpty())
            return err;
        B.Far = {B.Delayed.get(), B.Namespace->ServerAddr(), B.Delayed->Port()};
        B.DelayKind = QStringLiteral("network namespace with tc netem");
    } else {
        B.Namespace.reset();
        B.Relay = std::make_unique<TDelayRelay>(B.Loopback.Port());
        B.Far = {&B.Loopback, QStringLiteral("127.0.0.1"), B.Relay->Port()};
        B.DelayKind = QStringLiteral("delaying relay (tc netem is not available here)");
    }

    B.KnownHosts = B.Dir.filePath(QStringLiteral("known_hosts"));
    WriteKnownHosts(B);
    return QString();
}

QString Askpass(TBench& B, const FxSshd::TServer& AServer)
{
    const QString path = B.Dir.filePath(QStringLiteral("askpass-%1").arg(AServer.Port()));
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nprintf '%s\\n' '" + AServer.Password().toLatin1() + "'\n");
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0700);
    }
    return path;
}

void Record(benchmark::State& AState, const std::string& AKey, double ASeconds, int64_t ABytes)
{
    AState.SetIterationTime(ASeconds);
    GBench->MBps[AKey].push_back(double(ABytes) / (1024.0 * 1024.0) / ASeconds);
}

void Finish(benchmark::State& AState, const std::string& AKey)
{
    AState.SetBytesProcessed(int64_t(AState.iterations()) * GBench->Size);
    AState.counters["MiB/s"] = Median(GBench->MBps[AKey]);
}

void BM_Ours(benchmark::State& AState, bool AFar)
{
    if (!GBench->Error.isEmpty()) {
        AState.SkipWithError(GBench->Error.toStdString().c_str());
        return;
    }
    const TTarget& t = AFar ? GBench->Far : GBench->Direct;
    const std::string key = AFar ? "ours/delayed" : "ours/loopback";
    for (auto _ : AState) {
        const QString remote = t.Server->Home() + QStringLiteral("/ours.zip");
        int64_t pos = 0;
        // Connecting and logging in are part of both measurements.
        const auto t0 = std::chrono::steady_clock::now();
        TQLSFTPClient c(t.Host, t.Server->User(), t.Server->Password(),
                        t.Server->Fingerprint(QStringLiteral("rsa")));
        c.SetPort(t.Port);
        c.Open();
        c.FileUpload(GBench->LocalFile, remote, pos);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        c.Close();
        if (pos != GBench->Size) {
            AState.SkipWithError("upload incomplete");
            return;
        }
        Record(AState, key, s, GBench->Size);
        QFile::remove(remote);
    }
    Finish(AState, key);
}

void BM_OpenSSH(benchmark::State& AState, bool AFar)
{
    if (!GBench->Error.isEmpty()) {
        AState.SkipWithError(GBench->Error.toStdString().c_str());
        return;
    }
    const TTarget& t = AFar ? GBench->Far : GBench->Direct;
    const std::string key = AFar ? "openssh/delayed" : "openssh/loopback";
    const QString askpass = Askpass(*GBench, *t.Server);
    ::setenv("SSH_ASKPASS", QFile::encodeName(askpass).constData(), 1);
    ::setenv("SSH_ASKPASS_REQUIRE", "force", 1);
    for (auto _ : AState) {
        const QString remote = t.Server->Home() + QStringLiteral("/openssh.zip");
        const QStringList args{FxSshd::FindProgram(QStringLiteral("sftp")),
                               QStringLiteral("-q"),
                               QStringLiteral("-F"), QStringLiteral("/dev/null"),
                               QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + GBench->KnownHosts,
                               QStringLiteral("-o"), QStringLiteral("GlobalKnownHostsFile=/dev/null"),
                               QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                               QStringLiteral("-o"), QStringLiteral("PreferredAuthentications=password"),
                               QStringLiteral("-o"), QStringLiteral("NumberOfPasswordPrompts=1"),
                               QStringLiteral("-P"), QString::number(t.Port),
                               t.Server->User() + QLatin1Char('@') + t.Host};
        // Connecting and logging in are part of both measurements.
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = FxSshd::Run(args, ("put " + GBench->LocalFile + " " + remote + "\n").toLocal8Bit());
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0 || QFileInfo(remote).size() != GBench->Size) {
            AState.SkipWithError("sftp failed");
            return;
        }
        Record(AState, key, s, GBench->Size);
        QFile::remove(remote);
    }
    Finish(AState, key);
}

void BM_Ours_Loopback(benchmark::State& s) { BM_Ours(s, false); }
void BM_OpenSSH_Loopback(benchmark::State& s) { BM_OpenSSH(s, false); }
void BM_Ours_Delayed(benchmark::State& s) { BM_Ours(s, true); }
void BM_OpenSSH_Delayed(benchmark::State& s) { BM_OpenSSH(s, true); }

BENCHMARK(BM_Ours_Loopback)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenSSH_Loopback)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_Ours_Delayed)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenSSH_Delayed)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TBench bench;
    GBench = &bench;
    bench.Error = SetUp(bench);
    if (!bench.Error.isEmpty())
        std::fprintf(stderr, "SftpBench: %s\n", qPrintable(bench.Error));
    else
        std::printf("File %lld MiB; cipher %s; delayed link: %d ms each way through a %s\n",
                    (long long)(bench.Size >> 20), qPrintable(bench.Cipher), kDelayMs, qPrintable(bench.DelayKind));
    benchmark::RunSpecifiedBenchmarks();
    for (const char* link : {"loopback", "delayed"}) {
        const double ours = Median(bench.MBps[std::string("ours/") + link]);
        const double ssh = Median(bench.MBps[std::string("openssh/") + link]);
        if (ours > 0 && ssh > 0)
            std::printf("%-9s ours %8.1f MiB/s   OpenSSH sftp %8.1f MiB/s (medians)   ratio %.2f (target >= 0.90)\n",
                        link, ours, ssh, ours / ssh);
    }
    benchmark::Shutdown();
    GBench = nullptr;
    return 0;
}
