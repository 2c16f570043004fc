#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace FxTest {
bool HaveTool(const QString& AProgram)
{
    return !QStandardPaths::findExecutable(AProgram).isEmpty();
}

int RunTool(const QString& AProgram, const QStringList& AArgs, QByteArray* AStdout,
            QByteArray* AStderr, int ATimeoutMs)
{
    QProcess p;
    p.start(AProgram, AArgs);
    if (!p.waitForStarted(10000))
        return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(ATimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (AStdout)
        *AStdout = p.readAllStandardOutput();
    if (AStderr)
        *AStderr = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

QString SourceDir() { return QStringLiteral(FX_TEST_SOURCE_DIR); }

QByteArray ReadFile(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& APath, const QByteArray& ABytes)
{
    if (!QDir().mkpath(QFileInfo(APath).absolutePath()))
        return false;
    QFile f(APath);
    return f.open(QIODevice::WriteOnly) && f.write(ABytes) == ABytes.size() && f.flush();
}
}
