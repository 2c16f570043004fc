#include "Platform/DesktopOpen.h"
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace Platform {

bool HasDesktopProgramFor(const QString& AMimeType)
{
    // The freedesktop registry of default programs is what the desktop's
    // own "open" consults; without its tool there is nothing to ask.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return false;
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), AMimeType});
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenInDesktopProgram(const QString& AFileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName));
}

}
