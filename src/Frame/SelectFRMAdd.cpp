// Selection page: adding pictures, binding the selection into the project, discarding it.
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/BilderHinzufuegenDLG.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FileDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/MessageProgressDLG.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Data/VeskImportData.h"
#include "Frame/SelectFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "Platform/QtFileDialog.h"
#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>
#include <algorithm>
#include <memory>

using AppExceptionHandler::Guarded;
using SelConst::TInputState;
using SelConst::TViewState;

namespace {
// The application object must exist before the first call; the pointer is dereferenced unchecked.
TFotavexApplication& Appl()
{
    return *FotavexAppl;
}

const QString KImportRunning = QStringLiteral(
    "Der hintergrund Prozess zum Einlesen der Originalbilder läuft noch.\r\nBitte warten Sie bis dieser abgeschlossen ist.");

// Pictures are read at once unless the photographer lets the background
// import do it.
bool ImportInForeground()
{
    const TSettingUserData* user = Appl().SettingUserData();
    if (!user)
        return true;
    // Two modes mean "at once": tmNone and tmDisable. Any other mode of the import task leaves the
    // reading to the background.
    const TFXThreadMode mode = user->Task(TFXTaskType::ttImport).Mode;
    return mode == TFXThreadMode::tmNone || mode == TFXThreadMode::tmDisable;
}

// Copies entry by entry in the same order, because the sorting below works on a QStringList.
QStringList ToList(const TStringList& AList)
{
    QStringList out;
    out.reserve(AList.Count());
    for (int i = 0; i < AList.Count(); ++i)
        out << AList.Strings(i);
    return out;
}

// The background import goes on (or starts) whatever came of AWork, also
// after a failure or a cancelled choice.
template <class F>
void ThenStartImport(TInputList* AList, F&& AWork)
{
    // The exception is parked, not handled: StartImportSelPict has to run first, and only then
    // does the same exception go on to the caller. A plain return inside AWork, as after a
    // cancelled dialog, ends only AWork and therefore reaches the start as well.
    std::exception_ptr error;
    try {
        AWork();
    } catch (...) {
        error = std::current_exception();
    }
    AList->StartImportSelPict();
    if (error)
        std::rethrow_exception(error);
}

// Cuts off the last path component without looking at the disk: "/in/Anna/b1.jpg" gives
// "/in/Anna". A bare file name gives ".".
QString FolderOf(const QString& AFile)
{
    return QFileInfo(AFile).path();
}

// The hot folder must not add pictures while the list is bound or
// discarded under it; what has landed it takes first.
void HideHotfolder()
{
    HideBarcodeHotfolder();
}
}   // namespace

// Needs the buttons and the right view to exist already, since it stores handlers in them.
void TfrmSelect::SetupAddCommands()
{
    OnClick(bSelectOpen, [this] { bSelectOpenClick(); });
    // The hot folder is closed here before InsertSelection makes its checks, so it stays closed
    // even when the binding is then refused.
    OnClick(bSelectInsert, [this] {
        HideHotfolder();
        InsertSelection(false);
    });
    OnClick(bSelectAbort, [this] { AbortSelection(); });
    // The end page is no button and does not pass through OnClick, so the handler brings its own
    // Guarded; without it an exception would escape into the event loop.
    frmRightBitmapView->OnInsert = [this](QObject*, SelBitmapViewFRM::TInsertMode AMode) {
        Guarded([&] { ViewInsert(AMode); });
    };
}

// True for a barcode project and for the two card order kinds; without a project it is false, so
// the dialog can still be asked.
bool TfrmSelect::AddInBarcodeMode() const
{
    const TProject* project = Project();
    if (!project)
        return false;
    return project->IsBarcodePrj() || project->OrderKind() == TOrderKind::okOnlineShopKennwortkarte
           || project->OrderKind() == TOrderKind::okKennwortkarteVesk;
}

void TfrmSelect::bSelectOpenClick()
{
    TdlgBilderHinzufuegen* dlg = dlgBilderHinzufuegen();
    // A cancelled dialog ends here, before the base data is read again or the import is touched.
    if (!dlg->Execute(AddInBarcodeMode()))
        return;
    switch (dlg->SourceTyp()) {
    case BilderHinzufuegenDLG::stFile:
        AddFiles();
        break;
    case BilderHinzufuegenDLG::stFolder:
        AddFolder();
        break;
    case BilderHinzufuegenDLG::stHotFolder:
        StartHotfolder();
        break;
    case BilderHinzufuegenDLG::stNone:
        break;
    }
}

// Common start of the file, folder and partner ways of adding. A project must be open. The callers
// take the auto-save lock first and run this outside ThenStartImport, so a failure in here does
// not start the import.
void TfrmSelect::AddStart()
{
    TInputList* list = InputList();
    list->SetObsoletAutoImport(false);
    list->ReadBaseData(Project()->FilePath());
    // Asked only after ReadBaseData, because reading may change the count. The picture numbering
    // is reset only for an empty list; with pictures present their IDs must not be given out
    // again.
    if (list->PictCount() == 0)
        list->ClearNewPictID();
    // Comes after the possible reset, which could otherwise undo what is skipped here.
    list->SkipStoredContainerIDs();
    // The poses were read anew, also when the choice is cancelled.
    Upd(&TfrmSelect::updPoseTabs);
}

void TfrmSelect::AddFiles()
{
    // Held until the function ends, so no automatic save falls between reading the base data and
    // the finished list.
    TAutoSaveLockGuard lock(FotavexAppl);
    AddStart();
    ThenStartImport(InputList(), [this] {
        TdlgFileDialog& dlg = FileDLG::Instance();
        dlg.SetFilter(FileDLG::PictureFilter());
        dlg.SetMultiSelect(true);
        dlg.SetEnablePreview(true);
        dlg.SetXMLPersistentFileName(FileDLG::PictOpenSettingsFile());
        if (!dlg.Execute())
            return;
        // The dialog's order is not relied on: the files are put in natural order before the task
        // gets them, since the list is built from this sequence.
        QStringList files = dlg.FileNameList();
        SortFileNamesNatural(files);
        CreateSelectList(files);
    });
}

void TfrmSelect::AddFolder()
{
    TAutoSaveLockGuard lock(FotavexAppl);
    AddStart();
    ThenStartImport(InputList(), [this] {
        // OnChooseFolder, when set, replaces the platform's chooser completely; both get an empty
        // start folder.
        const QString folder = OnChooseFolder ? OnChooseFolder(QString())
                                              : QtFileDialog::ExistingDirectory(this, QStringLiteral("Ordner"), QString());
        // Nothing chosen, or a path that is not an existing folder, ends the choice without a
        // message; the import still starts.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        // Subfolders are searched too, and the paths come back absolute. Only the mask *.jpg is
        // used here, while the partner import also takes *.jpeg.
        const IQLStrings found = QLib4UtilsFiles::FillFileList(QLib4UtilsFiles::AddPathDelimiter(folder),
                                                               QStringLiteral("*.jpg"),
                                                               TFillModes(fmSubDir) | fmAbsPath | fmVisible);
        // A null result counts as no files. CreateSelectList then runs with an empty list and
        // leaves the current picture to the input list.
        QStringList files = found ? ToList(*found) : QStringList();
        SortFileNamesNatural(files);
        CreateSelectList(files);
    });
}

// Runs one of two tasks over AFiles in the progress dialog, shows its errors and then brings the
// page in line with the list. The caller must have called AddStart, because the count taken first
// decides which picture becomes current.
void TfrmSelect::CreateSelectList(const QStringList& AFiles)
{
    TInputList* list = InputList();
    const int32_t before = list->PictCount();
    std::unique_ptr<TQLTask> task;
    // Used on success and on failure alike, because a task that broke off may already have added
    // pictures. The task is destroyed first, so it no longer exists while the page is refreshed.
    auto refresh = [&] {
        task.reset();
        Upd(&TfrmSelect::updPage, &TfrmSelect::updPoseTabs, &TfrmSelect::updGroupCaption, &TfrmSelect::updToolbars,
            &TfrmSelect::updChanged);
        // Turns to the first position past the old end: with 12 pictures before and 17 after,
        // index 12 becomes current, the 13th picture. If nothing was added, the list's own current
        // index stays in force.
        if (list->PictCount() > before)
            list->SetCurrentIndex(before);
        SetSelIndex(list->CurrentIndex());
    };
    try {
        TProject* project = Project();
        // The mode is asked once per call, so a changed setting takes effect with the next adding.
        // Both tasks get the same four inputs.
        if (ImportInForeground()) {
            auto t = std::make_unique<TCreateSelectListTask>();
            t->SetInputList(list);
            t->SetProject(project);
            t->SetSrcFileList(AFiles);
            t->SetColorSpace(project->WorkingColorSpace());
            task = std::move(t);
        } else {
            auto t = std::make_unique<TCreateSelectListTask2>();
            t->SetInputList(list);
            t->SetProject(project);
            t->SetSrcFileList(AFiles);
            t->SetColorSpace(project->WorkingColorSpace());
            task = std::move(t);
        }
        {
            // The guard exists before BeginAdd is called, so EndAdd follows on every way out,
            // including an exception from the progress dialog. It is declared before the dialog
            // and therefore runs after the dialog is gone.
            struct TAdding {
                TInputList* List;
                ~TAdding() { List->EndAdd(); }
            } adding{list};
            list->BeginAdd();
            TdlgMessageProgress progress;
            progress.Execute(task.get(), 0);
        }
        // Only a TCreateSelectListTask has warnings to hand over; for a task of another type the
        // cast gives null and the error list gets an empty one.
        const auto* adding = dynamic_cast<const TCreateSelectListTask*>(task.get());
        TdlgErrorList errors;
        errors.Execute(task.get(), adding ? adding->Warnings() : QStringList());
    } catch (...) {
        // The page is refreshed before the exception goes on; otherwise it would still show the
        // state from before the partly done work.
        refresh();
        throw;
    }
    refresh();
}

void TfrmSelect::VeskImport(const TVeskImportData* AVeskImportData)
{
    DoVeskImport(AVeskImportData);
}

void TfrmSelect::DoVeskImport(const TVeskImportData* AVeskImportData)
{
    // Without data nothing happens at all: no lock, no reading of the base data, no import start.
    if (!AVeskImportData)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    AddStart();
    TInputList* list = InputList();
    ThenStartImport(list, [&] {
        // One list collects the hits of all folders and both masks. Only the folder of each source
        // entry counts, not the entry itself, so everything below that folder is taken along.
        const IQLStrings files = TQLStringList::Create();
        const TStringList& sources = AVeskImportData->SourceList();
        for (int i = 0; i < sources.Count(); ++i) {
            const QString folder = QLib4UtilsFiles::AddPathDelimiter(FolderOf(sources.Strings(i)));
            for (const QString& mask : {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")})
                QLib4UtilsFiles::FillFileList(folder, mask, TFillModes(fmSubDir) | fmAbsPath | fmVisible, files);
        }
        QStringList sorted = ToList(*files);
        // The search delivers by folder and mask, all *.jpg of a folder before its *.jpeg; this
        // sort makes one sequence of them.
        SortVeskImportFiles(sorted);
        CreateSelectList(sorted);
        // Reached only when CreateSelectList did not throw. The pose tabs and the group caption
        // are refreshed again, because this call comes after the refresh made there.
        list->SetVeskImportData();
        Upd(&TfrmSelect::updPoseTabs, &TfrmSelect::updGroupCaption);
    });
}

// Prepares the list much like AddStart, then hands the hot folder window its callbacks before
// Execute, so that they are in place when the watching begins. The import is not started here.
void TfrmSelect::StartHotfolder()
{
    TInputList* list = InputList();
    list->ReadBaseData(Project()->FilePath());
    if (list->PictCount() == 0)
        list->ClearNewPictID();
    list->SkipStoredContainerIDs();
    TdlgBarcodeHotfolder* dlg = dlgBarcodeHotfolder();
    // The window outlives the page.
    QPointer<TfrmSelect> page(this);
    dlg->OnPrepareHotfolder = [page](int32_t AID) {
        if (page)
            page->PrepareHotfolderPict(AID);
    };
    dlg->OnUpdateHotfolder = [page] {
        if (page)
            page->UpdateHotfolder();
    };
    dlg->OnRereadHotfolder = [page](int32_t AID) {
        if (page)
            page->RereadHotfolderPict(AID);
    };
    // The keys the window hands on are the page's, whatever field of the
    // main window had the focus.
    dlg->OnKeysTarget = [page](QWidget* AOwner) -> QWidget* {
        // Null means that the page takes no keys: it is gone, it is hidden, or the keys come from
        // another main window.
        if (!page || !page->isVisible() || AOwner != page->window())
            return nullptr;
        page->setFocus(Qt::OtherFocusReason);
        return page;
    };
    dlg->Execute();
    // The offset is counted from the page's top left corner: with the page at (200, 150) on the
    // screen the window goes to (300, 250).
    dlg->move(mapToGlobal(QPoint(100, 100)));
    // The watching began with a new selection and the poses read anew.
    Upd(&TfrmSelect::updPoseTabs);
}

// Binds the selection when CheckOut finds nothing open; otherwise it turns to the picture that
// still needs work. Callers can't read the outcome from a return value; ViewInsert looks at the
// picture count afterwards.
void TfrmSelect::InsertSelection(bool AUseOnceMore)
{
    TInputList* list = InputList();
    // The class's last shot belongs to this binding, not to the next
    // watching: it is checked with the others.
    TakeLandedHotfolderFiles();
    // Pictures still waiting for the import stop the binding before anything is written or
    // checked.
    if (list->ImportSelPictCount() > 0) {
        ShowMessageDlg(KImportRunning, mtInformation, MsgDlgButtons({mbOK}));
        return;
    }
    TAutoSaveLockGuard lock(FotavexAppl);
    // -1 means that every picture may be bound; any other value is the index of a picture that
    // lacks its pose or retouching.
    const int i = list->CheckOut();
    if (i == -1) {
        // Also when the keys bind: no hot-folder pass may add pictures from
        // inside the progress dialog's loop while the list is bound.
        HideHotfolder();
        TProject* project = Project();
        // The list is saved before the task runs, so the reading after it has a current file to
        // start from.
        list->WriteBaseData(project->FilePath());
        std::exception_ptr error;
        QString told;
        {
            // The block ends the task before the message and the rereading below. Its notes are
            // therefore copied out first, also when it failed.
            TInsertSelectListTask task;
            task.SetInputList(list);
            task.BindProject(project);
            task.SetUseOnceMore(AUseOnceMore);
            try {
                TdlgMessageProgress progress;
                progress.Execute(&task, 0);
                if (task.TaskResult() != trOK) {
                    TdlgErrorList errors;
                    errors.Execute(&task);
                }
            } catch (...) {
                // Kept until the list has been read again and the page refreshed; thrown at once,
                // it would leave the page showing pictures that may already be bound.
                error = std::current_exception();
            }
            told = task.Told();
        }
        if (!told.isEmpty())
            ShowMessageDlg(told, mtWarning, MsgDlgButtons({mbOK}));
        // Whatever the task left: the files and the page follow the list.
        list->ResetSelectFile();
        list->ReadBaseData(project->FilePath());
        // With no selection left there is no current picture. After an incomplete run the list
        // keeps its state and the page keeps its index.
        if (list->State() == TInputState::is_None)
            SetSelIndex(-1);
        project->BarcodeSort();
        Upd(&TfrmSelect::updPage, &TfrmSelect::updPoseTabs, &TfrmSelect::updToolbars, &TfrmSelect::updChanged);
        if (error)
            std::rethrow_exception(error);
        return;
    }
    // Must come before SetSelIndex, since SelID afterwards names the new picture. Without a
    // current picture (-1) nothing is recorded.
    if (SelID() >= 0)
        list->AddJumpHistory(SelID());
    SetSelIndex(i);
    QString group;
    // Proposes the neighbour's group for the open picture: the one before it, or for index 0 the
    // one after. In a list of three, index 2 takes the group of index 1 and index 0 also that of
    // index 1; a single picture gets no proposal.
    if (i > 0)
        group = list->GetSelPict(i - 1)->Group();
    else if (i < list->PictCount() - 1)
        group = list->GetSelPict(i + 1)->Group();
    if (!group.isEmpty()) {
        const int g = list->GroupList()->IndexOf(group);
        // A group name that the list no longer holds leaves the current group as it is.
        if (g >= 0) {
            list->SetGroupIndex(g);
            Upd(&TfrmSelect::updGroupCaption);
        }
    }
    Upd(&TfrmSelect::updToolbars);
    ShowMessageDlg(QStringLiteral("Bild ohne Pose oder Retusche ausgewählt"), mtError, MsgDlgButtons({mbOK}));
}

void TfrmSelect::ViewInsert(SelBitmapViewFRM::TInsertMode AMode)
{
    HideHotfolder();
    switch (AMode) {
    case SelBitmapViewFRM::imCompleteAndEdit:
        InsertSelection(false);
        // An empty list is the sign that the binding went through. If it was refused or
        // incomplete, pictures remain and the page stays open.
        if (InputList()->PictCount() == 0 && OnChangeView)
            OnChangeView(this, TViewState::vs_Edit);
        break;
    case SelBitmapViewFRM::imCompleteAndOpen:
        InsertSelection(false);
        // Goes through the button, not the method, so the click runs guarded and a disabled button
        // does nothing.
        if (InputList()->PictCount() == 0)
            bSelectOpen->click();
        break;
    case SelBitmapViewFRM::imCompleteAndUseOnceMore:
        InsertSelection(true);
        break;
    }
}

// The hot folder is closed before the question, so it stays closed after a "No" too; the list
// itself is changed only after a "Yes".
void TfrmSelect::AbortSelection()
{
    HideHotfolder();
    TAutoSaveLockGuard lock(FotavexAppl);
    if (ShowMessageDlg(QStringLiteral("Möchten Sie wirklich alle Eingaben verwerfen?"), mtConfirmation,
                       MsgDlgButtons({mbYes, mbNo}))
        != mrYes)
        return;
    TInputList* list = InputList();
    const QString path = Project()->FilePath();
    // The import is stopped first, so that it doesn't work on pictures while Discard removes them.
    list->AbortImportSelPict();
    list->WriteBaseData(path);
    list->Discard();
    list->ReadBaseData(path);
    // Leaving the current picture moves the cache's reference window away before the cache is
    // emptied.
    SetSelIndex(-1);
    FBitmapCache->Clear();
    Upd(&TfrmSelect::updPage, &TfrmSelect::updPoseTabs, &TfrmSelect::updToolbars, &TfrmSelect::updChanged);
}

// ------------------------------------------------------------------- order

void TfrmSelect::SortFileNamesNatural(QStringList& AFiles)
{
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Numbers are already dealt with by NaturalSortKey; the collator only compares the resulting
    // text by the system's language, with case.
    collator.setNumericMode(false);
    // The sort key of each name is computed once, not at each comparison. Equal keys keep their
    // incoming order through the stable sort.
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    keyed.reserve(size_t(AFiles.size()));
    for (const QString& f : AFiles)
        keyed.emplace_back(collator.sortKey(QLib4UtilsStr::NaturalSortKey(f)), f);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& A, const auto& B) { return A.first.compare(B.first) < 0; });
    for (qsizetype i = 0; i < AFiles.size(); ++i)
        AFiles[i] = keyed[size_t(i)].second;
}

QString TfrmSelect::PoseFolderSortKey(const QString& AFolderName)
{
    struct TPrefix {
        const char* Name;
        const char* Prefix;
    };
    static constexpr TPrefix prefixes[] = {{"Portrait", "000_"}, {"Motiv", "001_"}, {"Gruppe", "XXX_"}};
    // The whole name must match, whatever its case: "portrait" becomes "000_portrait" and "Gruppe"
    // becomes "XXX_Gruppe", while "Motiv 2" stays unchanged. Digits sort before letters, so
    // Portrait comes first and Motiv second.
    for (const TPrefix& p : prefixes)
        if (AFolderName.compare(QLatin1String(p.Name), Qt::CaseInsensitive) == 0)
            return QLatin1String(p.Prefix) + AFolderName;
    return AFolderName;
}

namespace {
// (the person's folder, the pose's key + file name): one key for every
// depth, so that the order is total and the sort well defined.
struct TVeskKey {
    QString Parent;
    QString Pose;
};

TVeskKey VeskKey(const QString& AFile)
{
    const QFileInfo file(AFile);
    const QString folder = QLib4UtilsFiles::RemovePathDelimiter(file.path());
    const QFileInfo folderInfo(folder);
    // "/in/Anna/Motiv/b2.jpg" gives Parent "/in/Anna" and Pose "001_Motivb2.jpg". A file in
    // "/in/Anna/Portrait" has the same parent and a key starting with "000_", so it comes earlier.
    return {folderInfo.path(), TfrmSelect::PoseFolderSortKey(folderInfo.fileName()) + file.fileName()};
}

bool VeskKeyLess(const TVeskKey& A, const TVeskKey& B)
{
    // The pose key decides only between files of the same person's folder. Both parts are compared
    // character by character without case, so b10 comes before b9 here, unlike in
    // SortFileNamesNatural.
    if (const int c = A.Parent.compare(B.Parent, Qt::CaseInsensitive); c != 0)
        return c < 0;
    return A.Pose.compare(B.Pose, Qt::CaseInsensitive) < 0;
}
}   // namespace

bool TfrmSelect::VeskImportFileLess(const QString& AFile1, const QString& AFile2)
{
    return VeskKeyLess(VeskKey(AFile1), VeskKey(AFile2));
}

void TfrmSelect::SortVeskImportFiles(QStringList& AFiles)
{
    // Same order as VeskImportFileLess, but each path is taken apart only once.
    std::vector<std::pair<TVeskKey, QString>> keyed;
    keyed.reserve(size_t(AFiles.size()));
    for (const QString& f : AFiles)
        keyed.emplace_back(VeskKey(f), f);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return VeskKeyLess(A.first, B.first); });
    for (qsizetype i = 0; i < AFiles.size(); ++i)
        AFiles[i] = keyed[size_t(i)].second;
}
