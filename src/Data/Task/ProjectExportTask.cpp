#include "Data/Task/ProjectExportTask.h"
#include "Data/Project.h"
#include "Data/Task/ProjectFolders.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
void SyncOne(const QString& AName, bool AFolder)
{
    const int Fd = ::open(QFile::encodeName(AName).constData(), O_RDONLY | O_CLOEXEC | (AFolder ? O_DIRECTORY : 0));
    const bool Ok = Fd >= 0 && ::fsync(Fd) == 0;
    const int Err = errno;
    if (Fd >= 0)
        ::close(Fd);
    if (!Ok)
        throw EWriteError(Exception::Fmt(AFolder ? QStringLiteral("Das Verzeichnis \"%s\" kann nicht gesichert werden.\r\n%s")
                                                 : QStringLiteral("Die Datei \"%s\" kann nicht gesichert werden.\r\n%s"),
                                         AName, SysErrorMessage(Err)));
}
}   // namespace

TProjectListExportTask::TProjectListExportTask(TStringList* AList, const QString& AExportPath)
    : TQLTask(nullptr, QStringLiteral("Projektliste exportieren")), FProjectList(AList),
      FExportPath(QLib4UtilsFiles::AddPathDelimiter(AExportPath))
{
}

void TProjectListExportTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    const QString Root = ProjectFolders::ProjectRoot();
    for (int i = 0; FProjectList && i < FProjectList->Count(); ++i) {
        const QString& FileName = FProjectList->Strings(i);
        QString Src;
        try {
            Src = ProjectFolders::CheckedProjectFolder(FileName, Root);
        } catch (const Exception& E) {
            // Only this project is refused; the others are exported.
            const QString Msg = E.Message();
            Add([Msg] { throw Exception(Msg); }, QFileInfo(FileName).fileName())->SetDefaultErrorMode(emContinue);
            continue;
        }
        const QString Rel = Src.mid(QDir::cleanPath(QFileInfo(Root).absoluteFilePath()).length() + 1);
        auto* Child = new TProjectExportTask(this, Src, FExportPath + Rel);
        Child->SetDefaultErrorMode(emContinue);
        Child->SetCreateDstPath(true);
        Child->SetProjectFileName(FileName);
        Add(Child);
    }
}

TProjectExportTask::TProjectExportTask(TQLTask* AParent, const QString& ASrcPath, const QString& ADstPath)
    : TQLFileListTask(AParent, ASrcPath, ADstPath, QStringLiteral("*.*"), FileTaskClass<TQLFileCopyTask>(),
                      [this](const QString& AFileName) { return !IsProjectFile(AFileName); })
{
}

bool TProjectExportTask::IsProjectFile(const QString& AFileName) const
{
    return !FProjectFileName.isEmpty() && QFileInfo(AFileName).fileName() == QFileInfo(FProjectFileName).fileName();
}

void TProjectExportTask::Open(bool& ASkip)
{
    FDeleteByError = false;
    TQLFileListTask::Open(ASkip);
    QLib4UtilsFiles::CheckFolderExists(DstPath());
    RemoveOwnLeftover();
    QLib4UtilsFiles::CheckFolderEmpty(DstPath(), true);
    FDeleteByError = true;
    // The target is ours and goes again on failure: one sync at the end
    // instead of one per file.
    for (int i = 0; i < Count(); ++i)
        if (auto* Copy = dynamic_cast<TQLFileCopyTask*>(GetItems(i)))
            Copy->SetSyncEach(false);
}

void TProjectExportTask::Finish()
{
    // On disk before the project records the export. Waiting for the disk
    // may take seconds: the window goes on answering meanwhile.
    const QString Folder = DstPath();
    RunBesideEvents([&Folder] { SyncFolder(Folder); });
    // The project file makes the folder a project for an import: it comes
    // only once everything else is on disk, so that a crash never leaves an
    // export that looks whole.
    if (!FProjectFileName.isEmpty()) {
        // Complete under a scratch name first: a cut copy must not leave a
        // project file that an import would take.
        const QString Final = Folder + QFileInfo(FProjectFileName).fileName();
        TQLFileCopyTask Copy(nullptr, FProjectFileName, ScratchProjectName());
        Copy.SetSyncEach(false);
        Copy.Execute();
        // the rest is on disk already: the file and its name are enough,
        // and a sync of the whole disk would wait for everyone's writes
        RunBesideEvents([&] { SyncOne(Copy.DstFileName(), false); });
        if (::rename(QFile::encodeName(Copy.DstFileName()).constData(), QFile::encodeName(Final).constData()) != 0)
            throw EWriteError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht erstellt werden.\r\n%s"), Final,
                                             SysErrorMessage(errno)));
        RunBesideEvents([&] { SyncOne(Folder, true); });
    }
    TQLFileListTask::Finish();
    // A damaged file stays as found, without the note.
    TProject Project;
    if (const int64_t Stray = Project.ReadProjectFile(FProjectFileName);
        !Project.FileDamageText(FProjectFileName, Stray).isEmpty())
        return;
    Project.AddProtocol(QStringLiteral("Export"));
    Project.WriteToFileSafety(FProjectFileName);
}

QString TProjectExportTask::ScratchProjectName() const
{
    return DstPath() + QFileInfo(FProjectFileName).fileName() + QStringLiteral(".tmp");
}

void TProjectExportTask::RemoveOwnLeftover()
{
    // An earlier export of this project that was cut off left a folder
    // without project file; it holds nothing but what this export writes
    // again, so it is taken over. Anything else keeps the folder refused.
    const QString Folder = DstPath();
    const QDir Dir(Folder);
    if (FProjectFileName.isEmpty() || !Dir.exists() ||
        QFileInfo::exists(Folder + QFileInfo(FProjectFileName).fileName()))
        return;
    QSet<QString> Own{QFileInfo(ScratchProjectName()).fileName()};
    for (int i = 0; i < Count(); ++i)
        if (auto* Copy = dynamic_cast<TQLFileTask*>(GetItems(i)))
            Own.insert(QFileInfo(Copy->DstFileName()).fileName());
    const QFileInfoList Entries = Dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (Entries.isEmpty())
        return;
    // A save cut off leaves its temporary as "<name>.XXXXXX".
    auto IsOwn = [&Own](const QString& AName) {
        if (Own.contains(AName))
            return true;
        const qsizetype Dot = AName.lastIndexOf(u'.');
        return Dot > 0 && AName.size() - Dot == 7 && Own.contains(AName.left(Dot));
    };
    for (const QFileInfo& E : Entries)
        if (!E.isFile() || E.isSymLink() || !IsOwn(E.fileName()))
            return;
    for (const QFileInfo& E : Entries)
        QFile::remove(E.absoluteFilePath());
}

void TProjectExportTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    TQLFileListTask::HandleError(AMsg, AErrorMode);
    if (FDeleteByError)
        QLib4UtilsFiles::DeleteFolderTree(DstPath(), true);
    FDeleteByError = false;
}
