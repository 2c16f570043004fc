#include "Platform/ProcessStart.h"
#include <QFileInfo>
#include <QProcess>

namespace Platform {
int StartProcess(const QString& AProgram, const QStringList& AArgs, const QString& AWorkingFolder,
                 bool AWait, qint64* AProcessId)
{
    if (AProgram.isEmpty())
        return -1;
    if (!AWait) {
        qint64 pid = 0;
        if (!QProcess::startDetached(AProgram, AArgs, AWorkingFolder, &pid))
            return -1;
        if (AProcessId)
            *AProcessId = pid;
        return 0;
    }
    QProcess p;
    p.setProgram(AProgram);
    p.setArguments(AArgs);
    if (!AWorkingFolder.isEmpty())
        p.setWorkingDirectory(AWorkingFolder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    p.start();
    if (!p.waitForStarted(-1))
        return -1;
    if (AProcessId)
        *AProcessId = p.processId();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}
}
