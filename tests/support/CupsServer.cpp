/*
 * Runs a print scheduler as a child process and drives it with the CUPS command line tools. Start
 * writes the folders and configuration, launches cupsd and polls it through its socket; only when
 * it answers is this process's own environment changed. AddPdfQueue needs a Start that succeeded,
 * as its lpadmin calls go to that socket. Both give the reason for a failure in AWhy.
 */
#include "support/CupsServer.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <sys/stat.h>

namespace FxTest {
namespace {
// Searches these folders instead of PATH, which often lacks the sbin folders for ordinary users.
// The result is empty when the tool is not found.
QString SystemTool(const QString& AName)
{
    return QStandardPaths::findExecutable(AName, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                  QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

bool Write(const QString& AFile, const QByteArray& AText)
{
    QFile f(AFile);
    return f.open(QIODevice::WriteOnly) && f.write(AText) == AText.size();
}
}

CupsServer::~CupsServer()
{
    // The daemon gets five seconds to end by itself before it is killed. This runs before the
    // members are destroyed, so the temporary folder is still there while cupsd shuts down.
    if (FDaemon) {
        FDaemon->terminate();
        if (!FDaemon->waitForFinished(5000)) {
            FDaemon->kill();
            FDaemon->waitForFinished(2000);
        }
    }
}

int CupsServer::RunClient(const QString& AProgram, const QStringList& AArgs, QByteArray* AOutput)
{
    QProcess p;
    // The socket is set in the client's own environment because Start calls this before it changes
    // that of the process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), Socket());
    p.setProcessEnvironment(env);
    // Error text is merged into the output, so callers can put it into AWhy.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(AProgram, AArgs);
    // A program that cannot be started also ends up here, as does one that takes over 30 seconds.
    // Both give -1 and leave AOutput untouched; a crash gives -1 too, but with the output filled
    // in.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (AOutput)
        *AOutput = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool CupsServer::Start(QString& AWhy)
{
    const QString cupsd = SystemTool(QStringLiteral("cupsd"));
    const QString lpstat = SystemTool(QStringLiteral("lpstat"));
    if (cupsd.isEmpty() || lpstat.isEmpty()) {
        AWhy = QStringLiteral("needs cupsd and lpstat (cups, cups-client; installed by scripts/install-deps.sh)");
        return false;
    }
    if (!FDir.isValid()) {
        AWhy = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = FDir.path();
    for (const char* sub : {"etc/ppd", "spool", "state", "cache", "tmp", "log", "home", "printed"})
        QDir().mkpath(d + u'/' + QLatin1String(sub));
    // The filters run as the scheduler's own user and keep their temporary
    // files here, as they would in /tmp.
    ::chmod(QFile::encodeName(d).constData(), 0755);
    ::chmod(QFile::encodeName(d + QStringLiteral("/tmp")).constData(), 01777);
    const QByteArray root = d.toUtf8();
    // The socket is the only address listened on, so no network port is opened.
    Write(d + QStringLiteral("/etc/cupsd.conf"),
          "Listen " + root + "/cups.sock\n"
          "LogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // FileDevice lets a queue print to a file: address, which AddPdfQueue relies on.
    Write(d + QStringLiteral("/etc/cups-files.conf"),
          "ServerRoot " + root + "/etc\nRequestRoot " + root + "/spool\nStateDir " + root + "/state\n"
          "CacheDir " + root + "/cache\nTempDir " + root + "/tmp\nAccessLog " + root + "/log/access_log\n"
          "ErrorLog " + root + "/log/error_log\nPageLog " + root + "/log/page_log\n"
          "Printcap " + root + "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
          "FileDevice Yes\n");

    FDaemon = std::make_unique<QProcess>();
    FDaemon->setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground, so FDaemon's state is that of the scheduler itself
    // and the destructor can end it.
    FDaemon->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/etc/cupsd.conf"),
                           QStringLiteral("-s"), d + QStringLiteral("/etc/cups-files.conf")});
    if (!FDaemon->waitForStarted(5000)) {
        AWhy = QStringLiteral("cupsd does not start: ") + FDaemon->errorString();
        // Without a process there is nothing for the destructor to stop.
        FDaemon.reset();
        return false;
    }
    // Up to 100 rounds with pauses of 100 ms give about ten seconds, plus the time lpstat takes.
    // The loop ends early if the daemon dies, and lpstat is not run until the socket exists.
    for (int i = 0; i < 100; ++i) {
        if (FDaemon->state() != QProcess::Running)
            break;
        QByteArray out;
        if (QFileInfo::exists(Socket()) && RunClient(lpstat, {QStringLiteral("-r")}, &out) == 0
            && out.contains("scheduler is running"))
            break;
        QThread::msleep(100);
    }
    QByteArray out;
    // The loop ends in the same way for ready, dead and timed out, so the scheduler is asked once
    // more to tell them apart.
    if (FDaemon->state() != QProcess::Running || RunClient(lpstat, {QStringLiteral("-r")}, &out) != 0
        || !out.contains("scheduler is running")) {
        QFile log(d + QStringLiteral("/log/error_log"));
        log.open(QIODevice::ReadOnly);
        // The reason joins what cupsd printed with its error log, as either may hold the cause.
        // FDaemon is kept, and the destructor stops it if it still runs.
        AWhy = QStringLiteral("cupsd cannot run here: ") + QString::fromUtf8(FDaemon->readAll() + log.readAll());
        return false;
    }
    // This process's printer queries go to this scheduler only, and no
    // user's own default printer interferes.
    qputenv("CUPS_SERVER", Socket().toUtf8());
    qputenv("HOME", (d + QStringLiteral("/home")).toUtf8());
    // CUPS clients take a default printer from these two variables, which would override the one
    // set by AddPdfQueue.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    return true;
}

bool CupsServer::AddPdfQueue(const QString& AName, bool ADefault, QString& AWhy)
{
    const QString lpadmin = SystemTool(QStringLiteral("lpadmin"));
    const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
    if (lpadmin.isEmpty() || !QFileInfo::exists(ppd)
        || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
        AWhy = QStringLiteral("needs lpadmin and cups-pdf (cups-client, printer-driver-cups-pdf)");
        return false;
    }
    // The queue is cups-pdf's printer model, but what it prints goes into
    // this scheduler's folder: cups-pdf's own backend would write it into
    // the real home folder of the job's user, whatever the environment says.
    QByteArray out;
    // The -E must come after -p: there it enables the queue and lets it accept jobs, while before
    // it would ask for encryption. A queue named Test prints into printed/Test.prn.
    if (RunClient(lpadmin, {QStringLiteral("-p"), AName, QStringLiteral("-E"), QStringLiteral("-v"),
                            QStringLiteral("file://") + PrintedFile(AName), QStringLiteral("-P"), ppd},
                  &out) != 0) {
        AWhy = QStringLiteral("lpadmin failed: ") + QString::fromUtf8(out);
        return false;
    }
    // The default can only be set once the queue exists. If this step fails, the queue stays in
    // place although the result is false.
    if (ADefault && RunClient(lpadmin, {QStringLiteral("-d"), AName}, &out) != 0) {
        AWhy = QStringLiteral("lpadmin -d failed: ") + QString::fromUtf8(out);
        return false;
    }
    return true;
}
}
