/*
 * Turns a list of file names into picture entries of the input list, or of the open project when
 * there is no input list. A list task makes one sub-task per picture file in its Open, and the
 * sub-tasks ask it for target and project through Parent(), so those must be set before it is
 * opened. In the foreground a sub-task adds its entry, runs a nested import on it and then takes
 * over card and size; group names collect in the list task, which passes them on when it closes.
 * The tasks ending in 2 stop after adding the entry.
 */
#include "Data/Task/CreateSelectListTask.h"
#include "Data/CardCode.h"
#include "Data/QSRoot.h"
#include "Platform/SoundPlayer.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace ImportSelPictTask;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace CreateSelectListTask {
bool IsPictureFile(const QString& AFileName)
{
    // Only the part after the last dot counts and the content is not looked at: "A1.JPG" gives
    // "JPG" and is taken, "A1.jpg.tmp" gives "tmp" and is passed over.
    const QString suffix = QFileInfo(AFileName).suffix();
    for (const char* s : {"bmp", "jpg", "jpeg"})
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}

namespace {
// Takes a picture out of the list together with its container file. The match is by address, and a
// null argument or a picture that is not in the list changes nothing.
void DeleteFromList(TSelPictList* AList, TSelPict* APict)
{
    if (!AList || !APict)
        return;
    for (int i = 0; i < AList->Count(); ++i)
        if (AList->GetSelPict(i) == APict) {
            // The container exists only when the import got that far.
            const QString file = APict->GetFileName();
            // The file name was fetched beforehand because APict is not to be used once Delete has
            // run.
            AList->Delete(i);
            if (!file.isEmpty() && QFileInfo::exists(file))
                QFile::remove(file);
            return;
        }
}

void AddUnique(TStringList& AList, const QString& AName)
{
    for (int i = 0; i < AList.Count(); ++i)
        if (AList[i] == AName)
            return;
    AList.Add(AName);
}

// What the import reads of the project, with the profile the caller chose.
TImportProject ImportProject(const TQSRoot* AProject, const TQLICCProfile* AColorSpace)
{
    TImportProject r = ImportProjectOf(AProject);
    // A missing or invalid profile leaves the working colour space that ImportProjectOf found in
    // the project.
    if (AColorSpace && AColorSpace->IsValid())
        r.WorkingColorSpace = AColorSpace->Bytes();
    return r;
}
}

// ---- foreground ------------------------------------------------------------

TCreateSelectListTask::TCreateSelectListTask(TQLTask* AParent)
    : TQLTask(AParent, QStringLiteral("Bilder hinzufügen")), FBarcodeGroupList(std::make_unique<TStringList>())
{
    FOnCardSound = [] {
        Platform::PlaySoundFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Ding.wav"));
    };
}

TCreateSelectListTask::~TCreateSelectListTask() = default;

QString TCreateSelectListTask::LastBarcodeID() const
{
    return FInputList ? CardCode::CarriedCode(*FInputList) : QString();
}

void TCreateSelectListTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FObsoletAutoImport = false;
    // The sub-tasks are made here and not in the constructor, since the file list and the progress
    // handler arrive by setters. Names that are no pictures are dropped without a message.
    for (const QString& name : FSrcFileList)
        if (CreateSelectListTask::IsPictureFile(name)) {
            auto* t = Add(std::make_unique<TCreateSelPictTask>(this, name));
            t->SetOnProgress(OnProgress());
        }
}

QStringList TCreateSelectListTask::Warnings() const
{
    QStringList all;
    for (int i = 0; i < Count(); ++i)
        if (const auto* t = dynamic_cast<const TCreateSelPictTask*>(Items(i)))
            all << t->Warnings();
    return all;
}

void TCreateSelectListTask::Close()
{
    TQLTask::Close();
    // The group list is lent as a plain pointer; this task still owns it.
    if (FInputList)
        FInputList->NewSelection(FBarcodeGroupList.get());
}

TCreateSelPictTask::TCreateSelPictTask(TQLTask* AParent, const QString& ASourceFilename, TSelPictList* AProject)
    : TQLTask(AParent, ASourceFilename), FSourceFilename(ASourceFilename), FOwnProject(AProject)
{
}

TCreateSelPictTask::~TCreateSelPictTask() = default;

TCreateSelectListTask* TCreateSelPictTask::ListTask() const { return dynamic_cast<TCreateSelectListTask*>(Parent()); }
TInputList* TCreateSelPictTask::InputList() const { return ListTask() ? ListTask()->InputList() : nullptr; }
TQSRoot* TCreateSelPictTask::Project() const { return ListTask() ? ListTask()->Project() : nullptr; }

void TCreateSelPictTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FPreview = QImage();
    TCreateSelectListTask* list = ListTask();
    // State and target belong together: sp_Input goes with the input list, sp_Project with the
    // fallback, which is the list task's project or, alone, the one given to the constructor.
    TSelPictState state = TSelPictState::sp_Input;
    FTarget = InputList();
    if (!FTarget) {
        FTarget = list ? dynamic_cast<TSelPictList*>(list->Project()) : FOwnProject;
        state = TSelPictState::sp_Project;
    }
    if (!FTarget)
        throw Exception(QStringLiteral("Kein Projekt geöffnet."));
    FReread = list && list->RereadPict() && FTarget == list->InputList();
    if (FReread) {
        // The picture stays readable meanwhile: its container is replaced
        // whole or not at all.
        FSelPict = list->RereadPict();
    } else {
        // The entry exists before its file is read, so a cancelled adding has to remove it again;
        // see Cancel.
        FSelPict = FTarget->AddSelPict();
        FSelPict->SetState(state);
        FSelPict->SetOriginalFileName(FSourceFilename);
        FSelPict->SetSelImportState(TSelImportState::sisInProcess);
    }
    FWarnings.clear();

    // Alone the task reads no card: there is no list task's project.
    const TQSRoot* cards = list ? list->Project() : nullptr;
    const TQLICCProfile* space = list ? list->ColorSpace() : FTarget->WorkingColorSpace();
    TImportProject project = ImportProject(cards, space);
    if (!list)
        project.WorkingColorSpace = ImportProjectOf(FTarget).WorkingColorSpace;
    auto import = std::make_unique<TImportSelPictTask>(FSelPict, list ? list->LogFileName() : QString(), project,
                                                       ProgramState().RenderingData());
    import->SetRetry(list ? list->Retry() : TImportRetry{11, 100});
    import->SetTakesBitmapFiles(true);
    import->SetForeground(true);
    // Add takes ownership and returns the plain pointer. The step queued next may capture it
    // because both are sub-tasks of this task.
    TImportSelPictTask* task = Add(std::move(import));
    task->SetOnProgress(OnProgress());
    task->SetName(FSourceFilename);
    // The card and the size are taken over as soon as the import is through.
    Add(
        [this, task] {
            // Taken before the result is tested, so the notes of a failed import are kept as well.
            FWarnings = task->Warnings();
            // The import reports its failure as its result, not by raising.
            if (task->TaskResult() != trOK)
                throw Exception(task->ErrorMsg());
            // Has to be asked before PublishTo, which may write the card state that this looks at.
            const bool given = CardCode::CardGiven(*FSelPict);
            task->PublishTo(*FSelPict);
            FSelPict->SetSelImportState(TSelImportState::sisReady);
            if (ListTask())
                LinkCard(*task, given);
        },
        QStringLiteral("Barcode"));
}

void TCreateSelPictTask::LinkCard(const TImportSelPictTask& AImport, bool AGiven)
{
    TCreateSelectListTask* list = ListTask();
    const TQSRoot* project = list->Project();
    TInputList* input = list->InputList();
    // Only a project that reads cards links; the pictures of another keep
    // their pose too.
    if (!project || !input || CardCode::CardProjectOf(project).Reader() == CardCode::TCardReader::crNone)
        return;
    TSelPict* p = FSelPict;
    // The sound marks a card newly found in the hot folder; one the photographer set, or a shot
    // read again, stays silent.
    if (AImport.Card().Found && !AGiven && !FReread && list->HotfolderMode() && list->OnCardSound())
        list->OnCardSound()();
    // The same rule as every later pass over the list: the new picture takes
    // the code of the card before it unless the photographer ended it.
    CardCode::LinkPictures(*input, project->OrderKind(), project->BCData());
    // The shot read again keeps the pose the photographer may have given it.
    if (AGiven || FReread)
        return;
    // A partner's card names no person: the pictures keep their group.
    if (!p->BarcodeID().isEmpty() && !p->Group().isEmpty() && project->OrderKind() != TOrderKind::okKennwortkarteVesk)
        AddUnique(*list->BarcodeGroupList(), p->Group());
    // Runs after the linking and so replaces whatever pose the picture has by then; pictures
    // marked bcsBarcode or bcstSchuldaten are left out.
    if (list->DefaultPose() && p->BarcodeState() != TBarcodeState::bcsBarcode &&
        p->BarcodeSpecialTyp() != TBarcodeSpecialTyp::bcstSchuldaten)
        p->SetPose(list->DefaultPose());
}

void TCreateSelPictTask::Finish()
{
    QLib4GraphicUtils::TBitmap32 preview;
    FSelPict->ReadPreview(preview);
    FPreview = preview.Image();
    // SetData gets the address, so the image is a member and not a local, and it has to be set
    // before Progress is called.
    SetData(&FPreview);
    Progress(pmCustom, GetName());
}

void TCreateSelPictTask::Cancel()
{
    TQLTask::Cancel();
    // Only an entry made by Open is removed, with its file; a picture read again was there before
    // and stays.
    if (!FReread)
        DeleteFromList(FTarget, FSelPict);
    // The entry may be gone by now, so SelPict() returns nullptr from here on.
    FSelPict = nullptr;
}

void TCreateSelPictTask::Close()
{
    TQLTask::Close();
}

// ---- background ------------------------------------------------------------

TCreateSelectListTask2::TCreateSelectListTask2(TQLTask* AParent) : TQLTask(AParent, QStringLiteral("Bilder hinzufügen")) {}

void TCreateSelectListTask2::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FObsoletAutoImport = false;
    for (const QString& name : FSrcFileList)
        if (CreateSelectListTask::IsPictureFile(name)) {
            auto* t = Add(std::make_unique<TCreateSelPictTask2>(this, name));
            t->SetOnProgress(OnProgress());
        }
}

void TCreateSelectListTask2::Close()
{
    TQLTask::Close();
    // No card is read on this path, so there are no group names to pass on.
    if (FInputList)
        FInputList->NewSelection(nullptr);
}

TCreateSelPictTask2::TCreateSelPictTask2(TQLTask* AParent, const QString& ASourceFilename)
    : TQLTask(AParent, ASourceFilename), FSourceFilename(ASourceFilename)
{
}

TInputList* TCreateSelPictTask2::InputList() const
{
    auto* list = dynamic_cast<TCreateSelectListTask2*>(Parent());
    return list ? list->InputList() : nullptr;
}

TQSRoot* TCreateSelPictTask2::Project() const
{
    auto* list = dynamic_cast<TCreateSelectListTask2*>(Parent());
    return list ? list->Project() : nullptr;
}

// Queues no import: the entry is added with its states and original file name, and no sub-task
// follows.
void TCreateSelPictTask2::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    TSelPictList* target = InputList();
    TSelPictState state = TSelPictState::sp_Input;
    if (!target) {
        target = dynamic_cast<TSelPictList*>(Project());
        state = TSelPictState::sp_Project;
    }
    if (!target)
        throw Exception(QStringLiteral("Kein Projekt geöffnet."));
    FSelPict = target->AddSelPict();
    FSelPict->SetState(state);
    FSelPict->SetOriginalFileName(FSourceFilename);
    FSelPict->SetSelImportState(TSelImportState::sisNone);
}

// Reports the registered file by name; there is no preview yet to send along.
void TCreateSelPictTask2::Finish() { Progress(pmCustom, GetName()); }
