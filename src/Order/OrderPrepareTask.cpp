/*
 * Turns each checked project into an order package on disc. The stage picks a project task class
 * by the run's mode. While that task opens, it empties the first order folder and queues its
 * steps: picture tasks, a check of their results, the list of order folders, then the order data.
 * FPictFiles, filled while opening, is what the disc modes later split, and the CD list is what
 * SaveOrderData walks, so the steps have to keep this order. Trouble at any of these points is
 * raised as an exception.
 */
#include "Order/OrderPrepareTask.h"
#include "Data/CDInfoFotavex.h"
#include "Data/OrderCommon.h"
#include "Data/Task/PictTask.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlRename.h"
#include "QLib/RTL/RtlDateTime.h"
#include "Order/OrderForm.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace {
// Wraps the constructor of T as a factory. T must derive from TCustomProjectTask and take parent
// and project data, since the result is stored as a TProjectTaskClass.
template <typename T>
TProjectTaskClass ClassOf()
{
    return [](TQLTask* AParent, TPrjData* APrjData) { return new T(AParent, APrjData); };
}

QString DiscFolder(const QString& ABasisPath, const QString& AFormatedNr, int AIndex)
{
    // The base path must already end with a delimiter, as none is inserted: "D:/Order/", "4711"
    // and 2 give "D:/Order/4711 CD02/". Index 1 must yield the same name as
    // TPrjData::FormTempOutputPath, because the pictures are already waiting there.
    return QStringLiteral("%1%2 CD%3/").arg(ABasisPath, AFormatedNr).arg(AIndex, 2, 10, QLatin1Char('0'));
}

// A picture task that ran on a thread of its own keeps its failure to
// itself: the first one fails the project, a cancel ends the run.
void CheckPictTasks(const TQLTask* APictures)
{
    // Goes by the order of the tasks, not by the time they ended, so the same failure is reported
    // however the threads were scheduled.
    for (int i = 0; i < APictures->Count(); ++i) {
        const TQLCustomTask* T = APictures->Items(i);
        if (T->TaskResult() == trOK)
            continue;
        if (T->TaskResult() == trUserAbort)
            throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
        // Any result other than success or a cancel counts as a failure, even without an error
        // text; the task's name then stands in for it.
        throw EInOutError(T->ErrorMsg().isEmpty() ? QStringLiteral("%1 wurde nicht erstellt.").arg(T->GetName())
                                                  : T->ErrorMsg());
    }
}

// A folder of ours below the base folder: made, or emptied when a former
// run left something in it.
void MakeEmptyFolder(const QString& AFolder)
{
    if (QFileInfo(AFolder).isDir())
        QLib4UtilsFiles::DeleteFolderTree(AFolder, false);
    else if (!QDir().mkpath(AFolder))
        throw EInOutError(Exception::Fmt(QStringLiteral("Das Verzeichnis \"%s\" kann nicht erstellt werden."), AFolder));
    // Tested after both branches, since the result of the deletion is not looked at: a file that
    // could not be removed stops the order here instead of travelling with the new package.
    if (!QLib4UtilsFiles::IsFolderEmpty(AFolder))
        throw EInOutError(Exception::Fmt(QStringLiteral("Das Verzeichnis \"%s\" kann nicht geleert werden."), AFolder));
}
}

TProjectTaskClass TAllPrepareTask::GetProjectTaskClass() const
{
    // For any other mode the returned function is empty, which TCustomAllProjectTask::Open takes
    // as a stage without project tasks.
    switch (OrderMode()) {
    case TOrderMode::omLabor: return ClassOf<TLaborPrepareTask>();
    case TOrderMode::omOnline: return ClassOf<TOnlinePrepareTask>();
    case TOrderMode::omCDExtern: return ClassOf<TCDExternPrepareTask>();
    case TOrderMode::omCDIntern: return ClassOf<TCDInternPrepareTask>();
    default: return {};
    }
}

// ========================================================== TPrepareTask
TPrepareTask::TPrepareTask(TQLTask* AParent, TPrjData* APrjData) : TCustomProjectTask(AParent, APrjData) {}

// Only queues the tasks and collects the names they are going to write; when this returns, none of
// the listed files need exist yet.
QStringList TPrepareTask::AddPictTasks(TQLTask* AParent, TProject* AOrderProject, const QString& AOutputFolder)
{
    QStringList Files;
    const bool LabCorrection = AOrderProject->LabCorrection();
    const auto AddPictTask = [&](TSelPict* APict) {
        if (LabCorrection) {
            // the lab corrects and crops: it gets the container unchanged
            const QString Src = APict->GetFileName();
            const QString Dst = AOutputFolder + QFileInfo(Src).fileName();
            AParent->Add(new TCopyFileTask(AParent, Src, Dst));
            Files << Dst;
        } else {
            auto* Task = new TExportPictTask(AParent, APict, AOutputFolder, true, true);
            AParent->Add(Task);
            Files << Task->GetExportFileName();
        }
    };

    // An order project without data skips this loop, but the overview picture and the QR codes
    // below are still looked up.
    TDataObject* Data = AOrderProject->Data();
    for (int G = 0; Data && G < Data->Count(); ++G) {
        TDataObject* Group = Data->GetItems(G);
        for (int P = 0; P < Group->Count(); ++P) {
            TDataObject* Pose = Group->GetItems(P);
            for (int E = 0; E < Pose->Count(); ++E) {
                const TPictValue* V = Pose->GetItems(E)->GetPictByID(QSMeta::ProdValue);
                // A position without a production value, or whose picture ID is unknown to the
                // project, adds nothing and is no error.
                TSelPict* Pict = V ? AOrderProject->GetSelPictByID(V->PID()) : nullptr;
                if (!Pict)
                    continue;
                // A picture with a collect count of 0 is left out, unless it is of the
                // bcstSchuldaten kind, which goes along regardless of its count.
                if (V->ProdCollectCount() > 0 || Pict->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstSchuldaten)
                    AddPictTask(Pict);
            }
        }
    }
    // the class overview of a free design
    if (AOrderProject->KSFreiesDesignPID() != -1)
        if (TSelPict* Pict = AOrderProject->GetSelPictByID(AOrderProject->KSFreiesDesignPID()))
            AddPictTask(Pict);
    // QR code pictures are taken from the project's whole picture list, not from the ordered
    // positions, so they need no collect count.
    const bool QRCodes = OrderSettings::UploadQRCode() ||
                         AOrderProject->OrderKind() == TOrderKind::okKennwortkarteVesk;
    if (QRCodes)
        for (int i = 0; i < AOrderProject->PictCount(); ++i)
            if (TSelPict* Pict = AOrderProject->GetSelPict(i); Pict && Pict->IsQRCode())
                AddPictTask(Pict);
    // a picture ordered twice is written twice into the same file
    Files.removeDuplicates();
    // Each path must be listed once: SplitIntoDiscs moves files, so a second entry could find its
    // source gone or have its size counted twice.
    return Files;
}

void TPrepareTask::Open(bool& ASkip)
{
    // The base class decides about skipping; returning right after it keeps a skipped project's
    // folder from being emptied.
    TCustomProjectTask::Open(ASkip);
    if (ASkip)
        return;
    // the pictures render on all cores; their files and the progress keep
    // the order of the tasks
    auto* Pictures = new TQLTask(this, QStringLiteral("Bilder bereitstellen"));
    Add(Pictures);
    Pictures->SetMaxChildThread(std::max(1, QThread::idealThreadCount()));
    Pictures->SetTimeOut(0);
    // The list is complete from here on, but its files can be relied on only after the step that
    // checks the pictures.
    FPictFiles = AddPictTasks(Pictures, OrderProject(), PrjData()->TempOutputPath());
    Add([Pictures] { CheckPictTasks(Pictures); }, QStringLiteral("Bilder prüfen"));
    // Unlike the steps around it, this runs at once while the task opens. As a queued step behind
    // the pictures it would delete what they had just written.
    PrepareOutputFolder();
    Add([this] { MakeCDList(); }, QStringLiteral("CD List erzeugen."));
    Add([this] { SaveOrderData(); }, QStringLiteral("Bestelldaten speichern"));
}

void TPrepareTask::PrepareOutputFolder()
{
    // the base folder comes from a template: a relative one would land
    // wherever the working directory is, so only an absolute one is made
    const QString Basis = PrjData()->TempBasisPath();
    if (Basis.isEmpty() || QDir::isRelativePath(Basis) || !QDir().mkpath(Basis) || !QFileInfo(Basis).isDir())
        throw EInOutError(
            Exception::Fmt(QStringLiteral("Das Verzeichnis für die Bestelldaten \"%s\" existiert nicht."), Basis));
    const QString Output = PrjData()->TempOutputPath();
    // This folder is about to be emptied, so it must lie below the base and carry the first
    // folder's suffix. The base itself fails the test, and the added delimiter keeps "D:/Order2/"
    // from passing as part of "D:/Order".
    if (!Output.startsWith(QLib4UtilsFiles::AddPathDelimiter(Basis)) || !Output.endsWith(QStringLiteral(" CD01/")))
        throw EInOutError(Exception::Fmt(QStringLiteral("Ungültiges Bestellverzeichnis \"%s\"."), Output));
    MakeEmptyFolder(Output);
}

void TPrepareTask::MakeCDList()
{
    // Without splitting, the package is the first order folder alone; TCDPrepareTask replaces this
    // step.
    PrjData()->CDList()->Clear();
    PrjData()->CDList()->Add(PrjData()->TempOutputPath());
}

// Writes the order data, disc information and order sheet into every folder of the CD list, so
// MakeCDList must have run.
void TPrepareTask::SaveOrderData()
{
    TPrjData* D = PrjData();
    TProject* P = OrderProject();
    QStringList Folders;
    QList<int> Counts;
    // counted before the order files below exist
    for (int i = 0; i < D->CDList()->Count(); ++i) {
        Folders << D->CDList()->Strings(i);
        // Counts stays parallel to Folders: entry i is the number of files in folder i, hidden and
        // system files included.
        Counts << QDir(Folders.last()).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
    }
    const QString BSTName = QFileInfo(D->OrderFileName()).fileName();
    for (const QString& Folder : Folders) {
        D->Root()->SetCurFileName(Folder + BSTName);
        // Each folder gets a fresh clone because ClearUnusedDataToUpload strips the object it is
        // called on; the root itself must stay complete for the last write below.
        std::unique_ptr<QLClasses::TQLObject> Copy = D->Root()->Clone();
        auto* Clean = dynamic_cast<TQSRoot*>(Copy.get());
        if (!Clean)
            throw EInvalid(QStringLiteral("Die Bestelldaten können nicht kopiert werden."));
        Clean->ClearUnusedDataToUpload();
        Clean->WriteToFileSafety(Folder + BSTName, 4096);
    }
    TCDInfoOrder Info;
    Info.ProjectID = P->Nr();
    Info.Revision = D->Revision();
    Info.Date = RtlDateTime::Now();
    Info.LabCorrection = P->LabCorrection();
    Info.LabRetusche = P->LabRetusche();
    Info.LabRetuscheCount = P->LabRetuscheCount();
    Info.LabFreistellen = P->LabFreistellen();
    WriteCDInfoFiles(Info, Folders, Counts);
    const std::unique_ptr<TOrderForm> Form = NewOrderForm(D, OrderMode());
    // Project 4711 with revision 2 gives "Order.FX.4711.002.pdf". The form is built once and saved
    // into each folder.
    const QString PdfName = QStringLiteral("Order.FX.%1.%2.pdf").arg(P->Nr()).arg(D->Revision(), 3, 10, QLatin1Char('0'));
    for (const QString& Folder : Folders)
        Form->SaveToFile(Folder + PdfName);
    // Written last, so an exception in any step above leaves no new temporary order file in the
    // project folder.
    D->Root()->WriteToFileSafety(D->OrderFileName() + u'~', 4096);
}

// ==================================================== TOnlinePrepareTask
void TOnlinePrepareTask::Open(bool& ASkip)
{
    // a resumed upload sends the zip that is already there
    if (PrjData()->OnlineReloadMode() && !PrjData()->Skip()) {
        // Calls past TPrepareTask on purpose: no pictures are queued, no folder is emptied, and
        // PictFiles stays empty. A skipped project takes the normal path, which stops at the skip
        // anyway.
        TCustomProjectTask::Open(ASkip);
        return;
    }
    TPrepareTask::Open(ASkip);
}

// ======================================================== TCDPrepareTask
QStringList TCDPrepareTask::SplitIntoDiscs(const QStringList& AFiles, const QString& ABasisPath,
                                           const QString& AFormatedNr, int64_t ALimit)
{
    QStringList Folders{DiscFolder(ABasisPath, AFormatedNr, 1)};
    // The first folder is made if missing but not emptied, as it already holds the files to
    // distribute.
    if (!QDir().mkpath(Folders.last()))
        throw EInOutError(Exception::Fmt(QStringLiteral("Das Verzeichnis \"%s\" kann nicht erstellt werden."), Folders.last()));
    int64_t Size = 0;
    bool Empty = true;
    for (const QString& File : AFiles) {
        const QFileInfo Info(File);
        if (!Info.isFile())
            throw EInOutError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" existiert nicht."), File));
        // Read before the move, after which the old path no longer leads to the file.
        const int64_t FileSize = Info.size();
        // a folder is closed when the next file would push it over the
        // limit, but never before it holds anything
        if (!Empty && Size + FileSize > ALimit) {
            // With a limit of 600 MB and files of 400, 150 and 100 MB, the first two make 550 and
            // stay; the third would make 650, so it opens CD02 and the sum restarts at 100. A sum
            // equal to the limit still fits. Files keep their order, and an earlier folder is not
            // filled up later.
            Folders << DiscFolder(ABasisPath, AFormatedNr, int(Folders.size()) + 1);
            MakeEmptyFolder(Folders.last());
            Size = 0;
        }
        const QString Target = Folders.last() + Info.fileName();
        // A file already at its target, as in the first folder, is left where it is; the others
        // are moved, not copied.
        if (Target != Info.absoluteFilePath() && !RtlRename::Rename(File, Target))
            throw EInOutError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht nach \"%s\" verschoben werden."),
                                             File, Target));
        Size += FileSize;
        Empty = false;
    }
    return Folders;
}

void TCDPrepareTask::MakeCDList()
{
    // Widened before the multiplication: from 2048 MB on, the byte count no longer fits into 32
    // bits.
    const int64_t Limit = int64_t(OrderSettings::MaxOrderCDSize()) * 1048576;
    const QStringList Folders =
        SplitIntoDiscs(FPictFiles, PrjData()->TempBasisPath(), OrderProject()->FormatedNr(), Limit);
    PrjData()->CDList()->Clear();
    for (const QString& F : Folders)
        PrjData()->CDList()->Add(F);
}
