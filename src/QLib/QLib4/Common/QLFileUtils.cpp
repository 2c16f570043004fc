/*
 * Checks a file name against the state the caller expects, and passes copying, deleting and path
 * trimming on to QLib4UtilsFiles.
 */
#include "QLib/QLib4/Common/QLFileUtils.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QFileInfo>

namespace QLFileUtils {
void CheckFileState(const QString& AFileName, bool AMustExist)
{
    if (AFileName.isEmpty())
        throw Exception(QStringLiteral("Der Dateiname ist leer"));
    const QFileInfo fi(AFileName);
    // A folder of that name does not count as a file: it fails AMustExist and passes the opposite
    // check.
    const bool exists = fi.exists() && !fi.isDir();
    if (AMustExist && !exists)
        throw Exception(QStringLiteral("Die Datei\r\n\"%1\"\r\nexistiert nicht.").arg(AFileName));
    if (!AMustExist && exists)
        throw Exception(QStringLiteral("Die Datei\r\n\"%1\"\r\nexistiert bereits.").arg(AFileName));
}

void CopyFileData(const QString& ASource, const QString& ADest)
{
    // Only the source is checked here; ADest goes to CopyData as it came.
    CheckFileState(ASource, true);
    QLib4UtilsFiles::Detail::CopyData(ASource, ADest);
}

QString DeleteFolderTree(const QString& AFolder, bool ARemoveFolder, const QLib4UtilsFiles::TDeleteFilter& AFilter)
{
    return QLib4UtilsFiles::Detail::DeleteTree(AFolder, ARemoveFolder, AFilter, true);
}

QString RemovePathDelimiter(const QString& AFolder)
{
    return QLib4UtilsFiles::RemovePathDelimiter(AFolder);
}
}
