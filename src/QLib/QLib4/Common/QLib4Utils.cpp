/*
 * Checks the arguments for instance lookup, program starts and power requests, then hands the work
 * to the Platform layer.
 */
#include "QLib/QLib4/Common/QLib4Utils.h"
#include "Platform/PowerControl.h"
#include "Platform/ProcessStart.h"
#include "Platform/SingleInstance.h"
#include <QFileInfo>

namespace QLib4Utils {
bool FindWindowByNames(const QString& ACaption, const QString& AClassName)
{
    if (ACaption.isEmpty() || AClassName.isEmpty())
        return false;
    QString title;
    return Platform::SingleInstance::Query(AClassName, &title) && title == ACaption;
}

int RunProcess(const QString& AFileName, const QStringList& AParams, bool AWait, qint64* AProcessId)
{
    if (AFileName.isEmpty())
        return -1;
    // A bare name such as "tool" goes on as it is, with no start folder; "bin/tool" is made
    // absolute first, because a relative path would no longer fit once the folder changes.
    if (!AFileName.contains(u'/'))
        return Platform::StartProcess(AFileName, AParams, QString(), AWait, AProcessId);
    // Absolute, since the program starts in its own folder.
    const QFileInfo fi(AFileName);
    return Platform::StartProcess(fi.absoluteFilePath(), AParams, fi.absolutePath(), AWait, AProcessId);
}

bool ShutdownWindows(int AMode)
{
    switch (AMode) {
    case 0:
    // Modes 0 and 1 share one power-off request.
    case 1: return Platform::RequestPower(Platform::TPowerRequest::PowerOff);
    case 2: return Platform::RequestPower(Platform::TPowerRequest::Reboot);
    default: return false;
    }
}
}
