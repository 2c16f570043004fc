/*
 * Deletes whole projects from the disk, with one child task per project file name. Each child
 * first removes the files beside the project file and those in the unplaced folder, and the
 * project file goes last, only when nothing else is left. Validate then requires an empty folder,
 * and Finish removes it together with parents that have become empty, staying below the project
 * root. A deletion that stops halfway thus keeps the project file.
 */
#include "Data/Task/ProjectDeleteTask.h"
#include "Data/SelPict.h"
#include "Data/Task/ProjectFolders.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

TProjectListDeleteTask::TProjectListDeleteTask(TStringList* AList) : TQLTask(nullptr, QString()), FProjectList(AList) {}

void TProjectListDeleteTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    // Read once, so all children check their project against the same root. A null list simply
    // gives no children.
    const QString Root = ProjectFolders::ProjectRoot();
    // every child checks its project on creation: a bad entry raises here,
    // before any child has run
    for (int i = 0; FProjectList && i < FProjectList->Count(); ++i)
        Add(new TQLFileListDeleteTask(this, FProjectList->Strings(i), Root));
}

namespace {
// Runs while the base class arguments are evaluated, so a refused project raises before its task
// exists.
QString FolderOf(const QString& AProjectFileName, const QString& ARoot)
{
    return ProjectFolders::CheckedProjectFolder(AProjectFileName, ARoot);
}

// Compares names without folder or case, so the caller has to make sure that the file lies in the
// project's folder.
bool IsProjectFile(const QString& AFile, const QString& AProjectFile)
{
    return QFileInfo(AFile).fileName().compare(QFileInfo(AProjectFile).fileName(), Qt::CaseInsensitive) == 0;
}

// Removes AFolder when it is empty and lies strictly below ARoot.
bool RemoveEmptyBelow(const QString& AFolder, const QString& ARoot)
{
    const QString Folder = QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath());
    const QString Root = QDir::cleanPath(QFileInfo(ARoot).absoluteFilePath());
    // The added slash keeps "/data/projects2" from counting as below "/data/projects", and it
    // excludes the root itself. The paths are cleaned first so that ".." cannot get round the
    // prefix test.
    if (!Folder.startsWith(Root + u'/') || QFileInfo(Folder).isSymLink())
        return false;
    return QDir(Folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
           QDir().rmdir(Folder);
}
QString NotEmptiedMessage(const QString& AFolder)
{
    return QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkonnte nicht geleert werden.").arg(AFolder);
}

// The project file goes only from a folder that holds nothing else: a folder
// that stays keeps its project, so the administration still lists it.
class TProjectFileDeleteTask : public TQLFileDeleteTask {
public:
    TProjectFileDeleteTask(TQLTask* AParent, const QString& AProjectFileName, const QString& AFolder)
        : TQLFileDeleteTask(AParent, AProjectFileName, QString()), FFolder(AFolder)
    {
    }

protected:
    void Open(bool& ASkip) override
    {
        // Goes first, as the empty folder would itself count as a leftover. If it still holds
        // something, rmdir fails and the check below raises.
        if (const QString Unplaced = TSelPictList::UnplacedFolder(FFolder); QFileInfo(Unplaced).isDir())
            QDir().rmdir(Unplaced);
        const QStringList Left =
            QDir(FFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& Entry : Left)
            if (!IsProjectFile(Entry, FSrcFileName))
                throw Exception(NotEmptiedMessage(FFolder));
        // The base Open does the deleting, so the check above must come before it.
        TQLFileDeleteTask::Open(ASkip);
    }

private:
    QString FFolder;
};
}   // namespace

TQLFileListDeleteTask::TQLFileListDeleteTask(TQLTask* AParent, const QString& AProjectFileName,
                                             const QString& AProjectRoot)
    : TQLFileListTask(AParent, FolderOf(AProjectFileName, AProjectRoot), QString(), QStringLiteral("*.*"),
                      FileTaskClass<TQLFileDeleteTask>(),
                      [this, AProjectFileName](const QString& AFile) {
                          // The project's own files and those it set aside as
                          // unplaced go with it; a folder of anyone else's
                          // keeps the project.
                          const QString In = QFileInfo(AFile).path() + u'/';
                          // Files deeper down are not selected, and neither is the project file,
                          // which has its own task. The slash is cut off so that the link test
                          // looks at the folder entry itself.
                          const QString Unplaced = TSelPictList::UnplacedFolder(SrcPath());
                          return (In == SrcPath() && !IsProjectFile(AFile, AProjectFileName)) ||
                                 (In == Unplaced && !QFileInfo(Unplaced.chopped(1)).isSymLink());
                      }),
      FProjectFileName(AProjectFileName), FProjectRoot(AProjectRoot)
{
    // Needed to reach the unplaced folder; the filter above narrows the selection again.
    SetIncludeSubDir(true);
}

void TQLFileListDeleteTask::Open(bool& ASkip)
{
    TQLFileListTask::Open(ASkip);
    // Added after the base class has listed the files, which puts it behind all other deletions.
    auto* Last = new TProjectFileDeleteTask(this, FProjectFileName, SrcPath());
    Last->SetOnProgress(FOnProgress);
    Add(Last);
}

bool TQLFileListDeleteTask::Validate(QString& AMsg)
{
    bool Result = TQLFileListTask::Validate(AMsg);
    // Hidden and system entries count too, and this message replaces one set by the base class.
    if (!QDir(SrcPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        AMsg = NotEmptiedMessage(SrcPath());
        Result = false;
    }
    return Result;
}

void TQLFileListDeleteTask::Finish()
{
    TQLFileListTask::Finish();
    // Without cleaning, a trailing slash would make the first step up return the same folder.
    QString Folder = QDir::cleanPath(SrcPath());
    // At most the project folder and two parents: for root/a/b/c that is c, then b, then a, ending
    // at the first one that cannot be removed.
    for (int Level = 0; Level < 3; ++Level) {
        if (!RemoveEmptyBelow(Folder, FProjectRoot))
            break;
        Folder = QFileInfo(Folder).path();
    }
}

TQLFileDeleteTask::TQLFileDeleteTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName)
    : TQLFileTask(AParent, ASrcFileName, ADstFileName)
{
}

void TQLFileDeleteTask::Open(bool& ASkip)
{
    TQLFileTask::Open(ASkip);
    const QFileInfo Info(FSrcFileName);
    // exists() follows links and is false for a dangling one, so links are tested separately.
    // Removing a link leaves its target alone.
    if (Info.exists() || Info.isSymLink())
        QFile::remove(FSrcFileName);
}
