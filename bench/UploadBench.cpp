// The upload of an order zip to a private sshd, as the order run does it
// (login, staging folder, resume check, upload, final rename, upload log),
// against OpenSSH's sftp putting the same file with its defaults: directly
// on loopback and through a relay that delays each direction by 25 ms
// (50 ms round trip). On the delayed link it also reports the longest time
// the event loop did not turn during our upload: the window must keep
// answering while the server is slow (target below 100 ms). A plain
// program, not run by the tests; needs root.
//
//   FX_BENCH_MB     size of the zip in MiB (default 2048)
//   FX_BENCH_RUNS   runs of each measurement; the median counts (default 1)
#include "Order/UploadTask.h"
#include "SftpBenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDelayMs = 25;
const QString kFolder = QStringLiteral("0001_2026-12-0001 CD01");

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n == 0 ? 0 : n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

double Seconds(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString why = FxSshd::Unavailable();
    if (!why.isEmpty() || FxSshd::FindProgram(QStringLiteral("sftp")).isEmpty()) {
        std::fprintf(stderr, "UploadBench: %s\n",
                     why.isEmpty() ? "needs sftp (openssh-client)" : qPrintable(why));
        return 1;
    }
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("FX_BENCH_MB", &ok);
    const int64_t size = int64_t(ok && mb > 0 ? mb : 2048) * 1024 * 1024;
    const int runsEnv = qEnvironmentVariableIntValue("FX_BENCH_RUNS", &ok);
    const int runs = ok && runsEnv > 0 ? runsEnv : 1;

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("2026-12-0001_001.zip"));
    if (!FxBench::WriteRandomFile(zip, size)) {
        std::fprintf(stderr, "UploadBench: cannot write the zip\n");
        return 1;
    }
    // One cipher on the server, so that both clients use it.
    FxSshd::TOptions opts;
    opts.ExtraConfig << QStringLiteral("Ciphers aes128-gcm@openssh.com");
    FxSshd::TServer server;
    const QString err = server.Start(opts);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "UploadBench: %s\n", qPrintable(err));
        return 1;
    }
    const QString base = server.Home() + QStringLiteral("/Fotavex/");
    QDir().mkpath(base);
    server.Give(server.Home());
    FxBench::TDelayRelay relay(server.Port(), kDelayMs);
    const QString knownHosts = dir.filePath(QStringLiteral("known_hosts"));
    FxBench::AddKnownHosts(knownHosts, server, QStringLiteral("127.0.0.1"), server.Port());
    FxBench::AddKnownHosts(knownHosts, server, QStringLiteral("127.0.0.1"), relay.Port());

    std::printf("Zip %lld MiB, %d run(s) each; delayed link: %d ms each way through a relay\n",
                (long long)(size >> 20), runs, kDelayMs);
    const struct {
        const char* Name;
        int Port;
        double Target;
    } links[] = {{"loopback", server.Port(), 1.2}, {"delayed", relay.Port(), 2.0}};
    for (const auto& link : links) {
        std::vector<double> ours, theirs;
        qint64 longestGap = 0;
        for (int run = 0; run < runs; ++run) {
            QDir(base + kFolder).removeRecursively();
            QFile::remove(dir.filePath(QStringLiteral("2026-12-0001_001.log")));
            TUploadTask task(nullptr, QStringLiteral("127.0.0.1:%1").arg(link.Port), server.User(),
                             server.Password(), false, kFolder, true, zip, false);
            task.SetServerKey(server.Fingerprint(QStringLiteral("rsa")), QStringLiteral("ssh-rsa"));
            task.SetDefaultErrorMode(emContinue);
            QElapsedTimer since;
            QTimer tick;
            tick.setInterval(5);
            QObject::connect(&tick, &QTimer::timeout,
                             [&] { longestGap = std::max(longestGap, since.restart()); });
            since.start();
            tick.start();
            auto t0 = std::chrono::steady_clock::now();
            const TTaskResult result = task.Execute();
            const double s = Seconds(t0);
            tick.stop();
            if (result != trOK || QFileInfo(base + kFolder + QStringLiteral("/2026-12-0001_001.zip")).size() != size) {
                std::fprintf(stderr, "UploadBench: our upload failed: %s\n", qPrintable(task.ErrorMsg()));
                return 1;
            }
            ours.push_back(double(size) / 1048576.0 / s);
            QDir(base + kFolder).removeRecursively();

            const QString remote = server.Home() + QStringLiteral("/openssh.zip");
            t0 = std::chrono::steady_clock::now();
            const bool put = FxBench::OpenSshPut(dir.path(), knownHosts, server, QStringLiteral("127.0.0.1"),
                                                 link.Port, zip, remote);
            const double o = Seconds(t0);
            if (!put || QFileInfo(remote).size() != size) {
                std::fprintf(stderr, "UploadBench: sftp failed\n");
                return 1;
            }
            theirs.push_back(double(size) / 1048576.0 / o);
            QFile::remove(remote);
        }
        const double a = Median(ours), b = Median(theirs);
        std::printf("%-9s upload task %8.1f MiB/s   OpenSSH sftp %8.1f MiB/s   ratio %.2f (target >= %.1f)\n",
                    link.Name, a, b, a / b, link.Target);
        if (link.Port == relay.Port())
            std::printf("%-9s longest event-loop gap %lld ms (target < 100)\n", link.Name,
                        (long long)longestGap);
    }
    return 0;
}
