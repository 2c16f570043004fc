/*
 * Runs a program from an argument list, detached or waited for, and builds such a list from a
 * configured text. StartCommand joins the two: CommandArguments splits the text and fills in the
 * placeholders, and StartProcess gets the finished list.
 */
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
    // -1 means no time limit, here and in waitForFinished, so the calling thread stands still
    // until the program ends.
    if (!p.waitForStarted(-1))
        return -1;
    if (AProcessId)
        *AProcessId = p.processId();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

QStringList CommandArguments(const QString& AParameters, const TPlaceholders& APlaceholders)
{
    // Split before replacing: "-d=%Ordner%" is one argument, and with the folder "/a b" it stays
    // one, "-d=/a b".
    QStringList args = QProcess::splitCommand(AParameters);
    for (QString& arg : args) {
        // One pass, so that a value holding a placeholder is not replaced again.
        QString out;
        for (qsizetype i = 0; i < arg.size();) {
            bool replaced = false;
            for (const auto& [placeholder, value] : APlaceholders) {
                // An empty placeholder would match everywhere and leave i where it is, an endless
                // loop. The first match in list order wins, so of "%A" and "%AB" the longer one
                // must stand first.
                if (!placeholder.isEmpty() && QStringView(arg).sliced(i).startsWith(placeholder)) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                out += arg[i++];
        }
        arg = out;
    }
    return args;
}

int StartCommand(const QString& ACommand, const QString& AParameters, const TPlaceholders& APlaceholders,
                 const QString& AWorkingFolder, bool AWait, qint64* AProcessId)
{
    return StartProcess(ACommand, CommandArguments(AParameters, APlaceholders), AWorkingFolder, AWait, AProcessId);
}
}
