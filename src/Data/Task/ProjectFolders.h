#pragma once
// Where the project administration may work. Deletion, import and export
// act on whole project folders, and a folder is only taken for one when it
// really is the folder its project number names below the project root:
// a stray project file anywhere else (a year folder, a foreign disc) must
// never make them delete or copy what lies around it.
#include <QString>

namespace ProjectFolders {
// The data folder + "Project/"; empty while no data folder is known.
QString ProjectRoot();
// True when AInner is AOuter or lies below it, compared by path components
// of the canonical paths ("/data/FotavexAlt" is not inside "/data/Fotavex").
// A path that does not exist is compared as written, made absolute.
bool IsSameOrInside(const QString& AInner, const QString& AOuter);
// True when some component of APath below ARoot is a symbolic link.
bool HasLinkBelow(const QString& APath, const QString& ARoot);
// The folder of a project file (ending in "/") after checking that the file
// is "<number>.PRJ" in the folder of that number below AProjectRoot, reached
// without a symbolic link. Raises with a German message otherwise.
QString CheckedProjectFolder(const QString& AProjectFileName, const QString& AProjectRoot);
}
