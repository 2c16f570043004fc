#pragma once
// Forwards connections to a server on 127.0.0.1 and cuts each after a number
// of bytes from the client: a network that dies in the middle of an upload.
// Connections are served one after the other; connection i is cut after
// ALimits[i] bytes (the last limit holds for all later ones). With AStall a
// cut connection stays open but nothing passes any more. SetAnswerDelay
// holds back every piece from the server that long: a slow, far server.
// LoseAnswers drops everything the server sends on the connection open
// now: the server still acts on the requests, their answers never arrive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace FxSshd {

class TCuttingRelay {
public:
    TCuttingRelay(int ATargetPort, std::vector<int64_t> ALimits, bool AStall = false)
        : FLimits(std::move(ALimits)), FStall(AStall)
    {
        if (FLimits.empty())
            FLimits.push_back(int64_t(1) << 62);
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 4);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this, ATargetPort] { Run(ATargetPort); });
    }
    TCuttingRelay(int ATargetPort, int64_t ALimit, bool AStall = false)
        : TCuttingRelay(ATargetPort, std::vector<int64_t>{ALimit}, AStall)
    {
    }
    ~TCuttingRelay()
    {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    void SetAnswerDelay(int AMs) { FAnswerDelayMs = AMs; }
    void LoseAnswers()
    {
        std::lock_guard<std::mutex> g(FLock);
        FLoseOn = int(FSentPer.size()) - 1;
    }
    // Whether any connection was cut.
    bool Cut() const { return FCut; }
    // Bytes from the client on the latest connection.
    int64_t Sent() const { return FSent; }
    int Connections() const
    {
        std::lock_guard<std::mutex> g(FLock);
        return int(FSentPer.size());
    }
    // Bytes from the client on connection AIndex (counting from 0).
    int64_t SentOn(int AIndex) const
    {
        std::lock_guard<std::mutex> g(FLock);
        return AIndex < int(FSentPer.size()) ? FSentPer[size_t(AIndex)] : 0;
    }

private:
    void Run(int ATargetPort)
    {
        while (!FStop) {
            pollfd lp{FListen, POLLIN, 0};
            if (::poll(&lp, 1, 100) <= 0)
                continue;
            const int client = ::accept(FListen, nullptr, nullptr);
            if (client < 0)
                return;
            Serve(client, ATargetPort);
        }
    }

    void Serve(int AClient, int ATargetPort)
    {
        size_t index;
        {
            std::lock_guard<std::mutex> g(FLock);
            index = FSentPer.size();
            FSentPer.push_back(0);
        }
        const int64_t limit = FLimits[std::min(index, FLimits.size() - 1)];
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(ATargetPort));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(AClient);
            ::close(server);
            return;
        }
        int64_t sent = 0;
        FSent = 0;
        char buf[65536];
        pollfd fds[2] = {{AClient, POLLIN, 0}, {server, POLLIN, 0}};
        while (!FStop) {
            if (::poll(fds, 2, 100) <= 0)
                continue;
            if (fds[0].revents) {
                const ssize_t n = ::read(AClient, buf, sizeof buf);
                if (n <= 0)
                    break;
                sent += n;
                FSent = sent;
                {
                    std::lock_guard<std::mutex> g(FLock);
                    FSentPer[index] = sent;
                }
                if (sent > limit) {
                    FCut = true;
                    if (FStall) {
                        while (!FStop)
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    break;
                }
                if (::write(server, buf, size_t(n)) != n)
                    break;
            }
            if (fds[1].revents) {
                const ssize_t n = ::read(server, buf, sizeof buf);
                if (n > 0 && FAnswerDelayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(int(FAnswerDelayMs)));
                if (n > 0 && FLoseOn == int(index))
                    continue;
                if (n <= 0 || ::write(AClient, buf, size_t(n)) != n)
                    break;
            }
        }
        ::shutdown(AClient, SHUT_RDWR);
        ::close(AClient);
        ::close(server);
    }

    std::vector<int64_t> FLimits;
    bool FStall;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false}, FCut{false};
    std::atomic<int64_t> FSent{0};
    std::atomic<int> FAnswerDelayMs{0};
    std::atomic<int> FLoseOn{-1};
    mutable std::mutex FLock;
    std::vector<int64_t> FSentPer;
    std::thread FThread;
};

}   // namespace FxSshd
