/*
 * Finds each base folder in one of two ways: as a fixed subfolder of the root named by the
 * environment variable, or from QStandardPaths and the place of the running executable. The
 * variable is read again on each call, so nothing is cached. Folders end in '/', so a caller can
 * append a file name directly.
 */
#include "Platform/SpecialFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {
namespace {
QString WithSlash(const QString& APath)
{
    // An empty path means no folder; adding the slash would turn it into the file system root.
    if (APath.isEmpty())
        return APath;
    return APath.endsWith(u'/') ? APath : APath + u'/';
}

QString OverrideName(TBaseFolder AKind)
{
    switch (AKind) {
    case TBaseFolder::UserSettings: return QStringLiteral("config");
    case TBaseFolder::LocalData: return QStringLiteral("local");
    case TBaseFolder::CommonData: return QStringLiteral("common");
    case TBaseFolder::ProgramFiles: return QStringLiteral("programs");
    case TBaseFolder::ProgramCommon: return QStringLiteral("programs-common");
    case TBaseFolder::CommonDocuments: return QStringLiteral("documents");
    case TBaseFolder::Runtime: return QStringLiteral("run");
    }
    return QString();
}
}

QString RootOverride()
{
    const QString root = qEnvironmentVariable(RootVariable);
    if (root.isEmpty())
        return QString();
    // A relative value counts from the current directory: "demo" in /tmp gives "/tmp/demo/".
    return WithSlash(QDir::cleanPath(QDir(root).absolutePath()));
}

QString BaseFolder(TBaseFolder AKind)
{
    const QString root = RootOverride();
    // Below the root, LocalData and CommonData are two folders, "local/" and "common/"; without it
    // they share one.
    if (!root.isEmpty())
        return root + OverrideName(AKind) + u'/';
    switch (AKind) {
    case TBaseFolder::UserSettings:
        return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    case TBaseFolder::LocalData:
    case TBaseFolder::CommonData:
        return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    case TBaseFolder::ProgramFiles: {
        QDir d(ProgramFolder());
        return d.cdUp() ? WithSlash(d.absolutePath()) : QString();
    }
    case TBaseFolder::ProgramCommon: {
        const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        // The user's writable folder comes first in the list, so a single entry means there is no
        // system-wide one.
        return dirs.size() > 1 ? WithSlash(dirs.last()) : QString();
    }
    case TBaseFolder::CommonDocuments:
        return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    case TBaseFolder::Runtime: {
        QString run = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return WithSlash(run.isEmpty() ? QDir::tempPath() : run);
    }
    }
    return QString();
}

QString ProgramFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // applicationFilePath() needs the application object; before that exists, the kernel's link to
    // the executable gives the path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFolder()
{
    return WithSlash(QFileInfo(ProgramFile()).absolutePath());
}
}
