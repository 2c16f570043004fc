#pragma once
// The older generation's forms of the file helpers.
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include <QString>

namespace QLFileUtils {
// "Die Datei\r\n\"<full name>\"\r\nexistiert nicht." and the like.
void CheckFileState(const QString& AFileName, bool AMustExist);
void CopyFileData(const QString& ASource, const QString& ADest);
// As QLib4UtilsFiles::DeleteFolderTree, but every subfolder whose name
// begins with "." stays with its contents.
QString DeleteFolderTree(const QString& AFolder, bool ARemoveFolder,
                         const QLib4UtilsFiles::TDeleteFilter& AFilter = {});
QString RemovePathDelimiter(const QString& AFolder);
}
