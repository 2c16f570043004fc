#pragma once
// Real servers on 127.0.0.1 for the download tests: Python's http.server
// over a folder, and pyftpdlib with one user. Each listens on a free port,
// logs what it was asked, and ends by itself after its lifetime.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace FxTest {

class TPyServer {
public:
    TPyServer() = default;
    ~TPyServer() { Stop(); }
    TPyServer(const TPyServer&) = delete;
    TPyServer& operator=(const TPyServer&) = delete;

    // HTTP over ARoot. Requests are appended, as sent, to ALogFile. A file
    // ARoot + "/.rules" may hold lines "<request path> <status>" or
    // "<request path> stall" (the answer never comes).
    bool StartHttp(const QString& ARoot, const QString& ALogFile, int ALifetimeSec = 120);
    // FTP over ARoot for AUser/APassword, passive mode, names in UTF-8.
    // The folder ARoot + "/FXBarcode/locked" may be listed but not read.
    // AThrottle > 0 limits every download to that many bytes per second.
    bool StartFtp(const QString& ARoot, const QString& AUser, const QString& APassword, int AThrottle = 0,
                  int ALifetimeSec = 120);
    int Port() const { return FPort; }
    qint64 Pid() const { return FProcess ? FProcess->processId() : 0; }
    void Stop();
    QString Error() const { return FError; }

private:
    bool Start(const QByteArray& AScript, const QStringList& AArgs);
    std::unique_ptr<QProcess> FProcess;
    QString FScript;
    int FPort = 0;
    QString FError;
};

// True when /usr/bin/python3 can import AModule.
bool HavePythonModule(const QString& AModule);

}   // namespace FxTest

#define FX_REQUIRE_PYTHON_MODULE(module)                                                         \
    do {                                                                                         \
        if (!FxTest::HavePythonModule(QStringLiteral(module)))                                   \
            GTEST_SKIP() << "needs the Python module " module " (installed by scripts/install-deps.sh)"; \
    } while (0)
