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
#include "SftpBenchSupport.h"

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

// Applied once in each direction, so a round trip takes 50 ms longer.
constexpr int kDelayMs = 25;

// A network namespace for the server behind a veth pair with netem on both
// ends; removed again in the destructor.
class TDelayNamespace {
public:
    // Returns true only if every command succeeded. On false nothing is kept and SetUp falls back
    // to the relay.
    bool Setup()
    {
        // The process id keeps parallel runs apart. Linux allows 15 characters for an interface
        // name: 7 letters, a process id of up to 7 digits and the suffix a or b just fit, so the
        // prefix cannot grow.
        FName = QStringLiteral("fxbench%1").arg(::getpid());
        const QString ip = FxSshd::FindProgram(QStringLiteral("ip"));
        const QString tc = FxSshd::FindProgram(QStringLiteral("tc"));
        if (ip.isEmpty() || tc.isEmpty())
            return false;
        const QString outer = FName + QStringLiteral("a"), inner = FName + QStringLiteral("b");
        // Ranges from 16 to 215, a valid octet for any process id; 12345 gives 16 + 145 = 161.
        const int octet = 16 + (::getpid() % 200);
        FHostAddr = QStringLiteral("10.231.%1.1").arg(octet);
        FServerAddr = QStringLiteral("10.231.%1.2").arg(octet);
        auto nsRun = [&](QStringList AArgs) {
            return FxSshd::Run(QStringList{ip, QStringLiteral("netns"), QStringLiteral("exec"), FName}
                               + AArgs);
        };
        FCreated = FxSshd::Run({ip, "netns", "add", FName}) == 0;
        // The order matters: the pair must exist before one end can move, and the inner end gets
        // its address after the move, because changing the namespace drops addresses. Each end
        // delays only what it sends, hence netem on both. The limit counts packets held during the
        // delay: netem's default of 1000, at 1500 bytes each over 25 ms, would cap the link near
        // 60 MB/s, while 100000 allows about 6 GB/s.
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
        // A chain that broke halfway may have left a namespace or a link behind.
        if (!ok)
            Remove();
        return ok;
    }
    ~TDelayNamespace() { Remove(); }
    // Can run twice, after a failed Setup and again in the destructor; the exit codes are ignored
    // because the pieces may be gone already. Deleting the outer end takes its peer along.
    void Remove()
    {
        const QString ip = FxSshd::FindProgram(QStringLiteral("ip"));
        if (!FName.isEmpty() && !ip.isEmpty()) {
            FxSshd::Run({ip, "link", "del", FName + QStringLiteral("a")});
            // Only a namespace this object created is deleted, not one that already had the name.
            if (FCreated)
                FxSshd::Run({ip, "netns", "del", FName});
        }
        FCreated = false;
    }
    // Command prefix that starts the server inside the namespace, where its listening address
    // exists. Valid only after Setup succeeded.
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

// Where a client connects. Server is not owned, and Port differs from the server's own port when
// the relay stands in between.
struct TTarget {
    FxSshd::TServer* Server = nullptr;
    QString Host;
    int Port = 0;
};

// Shared state of one run. Members are destroyed from the bottom up, so the relay stops before the
// loopback server it forwards to, and the folder with the test file goes last.
struct TBench {
    QTemporaryDir Dir;
    QString LocalFile;
    int64_t Size = 0;
    FxSshd::TServer Loopback;
    std::unique_ptr<FxSshd::TServer> Delayed;
    std::unique_ptr<TDelayNamespace> Namespace;
    std::unique_ptr<FxBench::TDelayRelay> Relay;
    TTarget Direct, Far;
    QString KnownHosts;
    QString Error;
    QString DelayKind;
    QString Cipher;
    // Filled by Record under keys such as "ours/loopback" and read again by main for the ratios;
    // both must spell the keys alike. The unit is MiB per second.
    std::map<std::string, std::vector<double>> MBps;   // every run
};

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 3, 10 give 2.5;
// an empty list gives 0, which main reads as "no runs".
double Median(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// The registered functions receive only their State, so they reach the bench through this pointer.
// It is set in main before SetUp and valid until the benchmarks are done.
TBench* GBench = nullptr;

void WriteKnownHosts(TBench& B)
{
    for (const TTarget* t : {&B.Direct, &B.Far})
        if (t->Server)
            FxBench::AddKnownHosts(B.KnownHosts, *t->Server, t->Host, t->Port);
}

// Prepares file, servers and link, and returns an empty string or the reason why nothing can be
// measured. The loopback server comes first because the relay needs its port.
QString SetUp(TBench& B)
{
    const QString why = FxSshd::Unavailable();
    if (!why.isEmpty())
        return why;
    if (FxSshd::FindProgram(QStringLiteral("sftp")).isEmpty())
        return QStringLiteral("needs sftp (openssh-client)");
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("FX_SFTP_BENCH_MB", &ok);
    // Unset, unreadable or non-positive values mean 1024. The cast comes first because 2048 MiB is
    // already 2^31 bytes, too much for an int.
    B.Size = int64_t(ok && mb > 0 ? mb : 1024) * 1024 * 1024;
    B.LocalFile = B.Dir.filePath(QStringLiteral("order.zip"));
    if (!FxBench::WriteRandomFile(B.LocalFile, B.Size))
        return QStringLiteral("cannot write the test file");
    // One cipher on the server, so that both clients use it.
    B.Cipher = qEnvironmentVariable("FX_SFTP_BENCH_CIPHER", QStringLiteral("aes128-gcm@openssh.com"));
    FxSshd::TOptions opts;
    opts.ExtraConfig << QStringLiteral("Ciphers ") + B.Cipher;
    QString err = B.Loopback.Start(opts);
    if (!err.isEmpty())
        return err;
    B.Direct = {&B.Loopback, QStringLiteral("127.0.0.1"), B.Loopback.Port()};

    B.Namespace = std::make_unique<TDelayNamespace>();
    // Once the namespace stands, a server that fails to start in it ends the setup with an error;
    // the relay replaces only a failed namespace.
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
        B.Relay = std::make_unique<FxBench::TDelayRelay>(B.Loopback.Port(), kDelayMs);
        // The same server as the direct target, told apart only by the relay's port.
        B.Far = {&B.Loopback, QStringLiteral("127.0.0.1"), B.Relay->Port()};
        B.DelayKind = QStringLiteral("delaying relay (tc netem is not available here)");
    }

    B.KnownHosts = B.Dir.filePath(QStringLiteral("known_hosts"));
    // Needs both targets filled in, since host and port are part of each entry.
    WriteKnownHosts(B);
    return QString();
}

// Must be called once per iteration, as manual timing takes its time from here. 1 GiB in 2 seconds
// is stored as 512.
void Record(benchmark::State& AState, const std::string& AKey, double ASeconds, int64_t ABytes)
{
    AState.SetIterationTime(ASeconds);
    GBench->MBps[AKey].push_back(double(ABytes) / (1024.0 * 1024.0) / ASeconds);
}

// The byte count yields the library's average rate; the counter shows the median, which one slow
// run does not shift.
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
        // Has to equal the file size after the upload, or the run does not count.
        int64_t pos = 0;
        // Connecting and logging in are part of both measurements.
        const auto t0 = std::chrono::steady_clock::now();
        TQLSFTPClient c(t.Host, t.Server->User(), t.Server->Password(),
                        t.Server->Fingerprint(QStringLiteral("rsa")));
        c.SetPort(t.Port);
        c.Open();
        c.FileUpload(GBench->LocalFile, remote, pos);
        // The clock stops before Close, so disconnecting is not timed.
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        c.Close();
        if (pos != GBench->Size) {
            AState.SkipWithError("upload incomplete");
            return;
        }
        Record(AState, key, s, GBench->Size);
        // The server's home lies on this machine's file system, even with the network namespace,
        // so the upload can be removed directly. The next run then starts without an existing
        // target.
        QFile::remove(remote);
    }
    Finish(AState, key);
}

// Mirrors BM_Ours, but the clock also covers starting the sftp program and its exit.
void BM_OpenSSH(benchmark::State& AState, bool AFar)
{
    if (!GBench->Error.isEmpty()) {
        AState.SkipWithError(GBench->Error.toStdString().c_str());
        return;
    }
    const TTarget& t = AFar ? GBench->Far : GBench->Direct;
    const std::string key = AFar ? "openssh/delayed" : "openssh/loopback";
    for (auto _ : AState) {
        const QString remote = t.Server->Home() + QStringLiteral("/openssh.zip");
        // Connecting and logging in are part of both measurements.
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = FxBench::OpenSshPut(GBench->Dir.path(), GBench->KnownHosts, *t.Server, t.Host, t.Port,
                                            GBench->LocalFile, remote);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Besides the exit code the full length is required, so a partial upload is not recorded
        // as a fast one.
        if (!ok || QFileInfo(remote).size() != GBench->Size) {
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

// Manual time takes the seconds given to Record. The count is fixed because every iteration sends
// the whole file.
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
    // A failed setup does not stop the run: each benchmark sees Error and reports itself as
    // skipped with that text.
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
        // Without a result on both sides, for instance when a filter left one out, there is no
        // line and no division by zero. A ratio above 1 means our client is faster.
        if (ours > 0 && ssh > 0)
            std::printf("%-9s ours %8.1f MiB/s   OpenSSH sftp %8.1f MiB/s (medians)   ratio %.2f (target: %.1f)\n",
                        link, ours, ssh, ours / ssh, std::string(link) == "loopback" ? 1.2 : 2.0);
    }
    benchmark::Shutdown();
    GBench = nullptr;
    return 0;
}
