#pragma once
// A private CUPS scheduler for one test program: its own configuration,
// spool and socket below a temporary folder, so the machine's printers are
// neither seen nor touched. Clients of this process reach it through
// CUPS_SERVER, which must be set before the first printer query.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace FxTest {
class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd and points this process at it; false with AWhy when it
    // cannot run here.
    bool Start(QString& AWhy);
    // Adds a PDF queue of cups-pdf's model; with ADefault it becomes the
    // default. What it prints lands in PrintedFile(AName), the last job
    // replacing the one before.
    bool AddPdfQueue(const QString& AName, bool ADefault, QString& AWhy);
    QString Socket() const { return FDir.path() + QStringLiteral("/cups.sock"); }
    QString PrintedFile(const QString& AQueue) const { return FDir.path() + QStringLiteral("/printed/") + AQueue + QStringLiteral(".prn"); }

private:
    int RunClient(const QString& AProgram, const QStringList& AArgs, QByteArray* AOutput = nullptr);
    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FDaemon;
};
}
