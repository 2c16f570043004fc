/*
 * Decides whether a project file may stand for its whole folder. CheckedProjectFolder derives the
 * expected folder from the number in the file name, compares it with the folder the file lies in
 * and then looks for links on the way down from the root. That comparison works on cleaned
 * absolute paths with links left in, whereas IsSameOrInside resolves them first.
 */
#include "Data/Task/ProjectFolders.h"
#include "Data/ProgramState.h"
#include "Data/ProjectNumbers.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QDir>
#include <QFileInfo>

namespace ProjectFolders {
namespace {
QString Normalized(const QString& APath)
{
    const QFileInfo Info(APath);
    const QString Canonical = Info.canonicalFilePath();
    return QDir::cleanPath(Canonical.isEmpty() ? Info.absoluteFilePath() : Canonical);
}
}   // namespace

QString ProjectRoot()
{
    const QString Data = ProgramState().DataPath();
    return Data.isEmpty() ? QString() : Data + QStringLiteral("Project/");
}

bool IsSameOrInside(const QString& AInner, const QString& AOuter)
{
    if (AInner.isEmpty() || AOuter.isEmpty())
        return false;
    const QString Inner = Normalized(AInner);
    const QString Outer = Normalized(AOuter);
    if (Inner == Outer)
        return true;
    // An outer "/" already ends in a slash; a second one would give "//", which no cleaned
    // absolute path below it starts with.
    const QString Prefix = Outer.endsWith(u'/') ? Outer : Outer + u'/';
    return Inner.startsWith(Prefix);
}

bool HasLinkBelow(const QString& APath, const QString& ARoot)
{
    const QString Root = QDir::cleanPath(QFileInfo(ARoot).absoluteFilePath());
    QString Path = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
    // Climbs from APath and stops at ARoot, so a link at or above the root is tolerated. A path
    // outside ARoot also gives false, hence CheckedProjectFolder compares the folders before it
    // asks.
    while (Path.length() > Root.length() && Path.startsWith(Root)) {
        if (QFileInfo(Path).isSymLink())
            return true;
        Path = QFileInfo(Path).path();
    }
    return false;
}

QString CheckedProjectFolder(const QString& AProjectFileName, const QString& AProjectRoot)
{
    const QFileInfo File(AProjectFileName);
    const QString Nr = File.completeBaseName();
    const QString Expected =
        AProjectRoot.isEmpty() ? QString() : ProjectNumbers::GetPrjPathByNr(AProjectRoot, Nr);
    const QString Folder = QDir::cleanPath(File.absolutePath()) + u'/';
    const bool Valid = !Expected.isEmpty() && File.suffix().compare(QStringLiteral("PRJ"), Qt::CaseInsensitive) == 0 &&
                       QDir::cleanPath(QFileInfo(Expected).absoluteFilePath()) + u'/' == Folder &&
                       !HasLinkBelow(Folder, AProjectRoot) && QFileInfo(AProjectRoot).isDir();
    if (!Valid)
        throw Exception(QStringLiteral("Die Datei\r\n\"%1\"\r\nist keine Projektdatei im Projektverzeichnis.")
                            .arg(AProjectFileName));
    return Folder;
}
}   // namespace ProjectFolders
