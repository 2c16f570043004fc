#include "Data/Task/ProjectImportTask.h"
#include "Data/Project.h"
#include "Data/ProjectNumbers.h"
#include "Data/QSCommon.h"
#include "Data/Task/ProjectFolders.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlFileMask.h"
#include <QDir>
#include <QFileInfo>

TProjectListImportTask::TProjectListImportTask(TStringList* AList)
    : TQLTask(nullptr, QStringLiteral("Projektliste importieren")), FProjectList(AList)
{
}

void TProjectListImportTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    for (int i = 0; FProjectList && i < FProjectList->Count(); ++i) {
        auto* Child = new TProjectImportTask(this, FProjectList->Strings(i));
        Child->SetDefaultErrorMode(emContinue);
        Add(Child);
    }
}

TProjectImportTask::TProjectImportTask(TQLTask* AParent, const QString& AProjectFileName)
    : TQLTask(AParent, QStringLiteral("Projekt \"%1\" importieren").arg(QFileInfo(AProjectFileName).fileName())),
      FProjectFileName(AProjectFileName),
      FSrcPath(QLib4UtilsFiles::AddPathDelimiter(QFileInfo(AProjectFileName).path()))
{
}

void TProjectImportTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FCreatedDstPath = false;
    FDamage.clear();
    const QString Root = ProjectFolders::ProjectRoot();
    if (Root.isEmpty())
        throw Exception(QStringLiteral("Es ist kein Datenverzeichnis bekannt."));
    FNewPrjNr = ProjectNumbers::GetNewPrjNr(Root);
    FDstPath = ProjectNumbers::GetPrjPathByNr(Root, FNewPrjNr);
    // the parents may exist; the project folder itself is ours alone, or
    // removing it after a failure could take a stranger's files along
    const QString Folder = QDir::cleanPath(FDstPath);
    if (!QDir().mkpath(QFileInfo(Folder).path()) || !QDir().mkdir(Folder))
        throw Exception(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkann nicht erstellt werden.").arg(FDstPath));
    FCreatedDstPath = true;
    for (const QString& Mask :
         {QStringLiteral("*.QBP"), QStringLiteral("Order.FX.*.pdf"), QStringLiteral("*.BST")}) {
        for (const QString& Name : RtlFileMask::ListFolder(FSrcPath, Mask, RtlFileMask::lkFiles | RtlFileMask::lkVisible)) {
            auto* Copy = new TQLFileCopyTask(this, FSrcPath + Name, FDstPath + Name);
            // The folder is ours and goes again on failure: synced once
            // before the project file makes it a project.
            Copy->SetSyncEach(false);
            Copy->SetOnProgress(FOnProgress);
            Add(Copy);
        }
    }
    Add([this] { TransferProjectFile(); }, QStringLiteral("Projektdatei übertragen"));
}

void TProjectImportTask::TransferProjectFile()
{
    // The window goes on answering while the disk catches up.
    const QString Folder = FDstPath;
    RunBesideEvents([&Folder] { SyncFolder(Folder); });
    TProject Project;
    const int64_t Stray = Project.ReadProjectFile(FProjectFileName);
    // Told, never acted on: every container of the folder came along.
    FDamage = Project.DamageText(FProjectFileName, Stray);
    Project.AddProtocol(QStringLiteral("Import"));
    // A damaged source stays as found.
    if (Project.FileDamageText(FProjectFileName, Stray).isEmpty()) {
        try {
            Project.WriteToFileSafety(FProjectFileName);
        } catch (const Exception&) {
            // a read-only source only misses the note that it was imported
        }
    }
    Project.SetNr(FNewPrjNr);
    if (TDataValue* V = Project.Data() ? Project.Data()->GetValueByID(QSMeta::ValueNummer) : nullptr)
        V->SetAsAnsiString(Project.FormatedNr());
    // What a damaged file held after its data goes beside the import as found.
    const QString SrcKept = TProject::KeptCopyName(FProjectFileName);
    const QString Found = QFileInfo::exists(SrcKept) ? SrcKept : Stray > 0 ? FProjectFileName : QString();
    if (!Found.isEmpty() && !TProject::KeepCopy(Found, TProject::KeptCopyName(Project.FileName())))
        throw Exception(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden."),
                                       TProject::KeptCopyName(Project.FileName())));
    Project.WriteToFileSafety(Project.FileName());
    if (!FDamage.isEmpty())
        FDamage += QStringLiteral("\r\nDas Projekt wurde als \"%1\" importiert; alle Bilddateien des Ordners wurden "
                                  "übernommen.")
                       .arg(Project.FileName());
}

QStringList TProjectListImportTask::Damages() const
{
    QStringList r;
    for (int i = 0; i < Count(); ++i)
        if (auto* Child = dynamic_cast<const TProjectImportTask*>(Items(i)); Child && !Child->Damage().isEmpty())
            r << Child->Damage();
    return r;
}

void TProjectImportTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    TQLTask::HandleError(AMsg, AErrorMode);
    if (FCreatedDstPath && !FDstPath.isEmpty())
        QLib4UtilsFiles::DeleteFolderTree(FDstPath, true);
    FCreatedDstPath = false;
}
