// Selection page: poses, groups, corrections and the picture commands.
//
// Every command that changes a picture holds the automatic save off while it
// works (a save in the middle would write half a change) and hands the
// picture's new data to its cache item inside one update bracket of the
// page's cache, so that the views show the change at once.
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/CommonDataDLG.h"
#include "DLG/ExportAssistantDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/GroupListDLG.h"
#include "DLG/PoseDataDLG.h"
#include "DLG/PoseListDLG.h"
#include "Data/Correction.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProgramState.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelAssign.h"
#include "Frame/SelectFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/InputTime.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/QLib4/Common/QLTrackBarMouse.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

using AppExceptionHandler::Guarded;
using QLib4GraphicBitmapCache::TQLBitmapCache;
using QLib4GraphicBitmapCache::TQLBitmapItem;
using SelConst::TSelImportState;

namespace {
// A picture carrying this pose name is not overwritten by AssignPose without a question first.
const QString KNZPose = QStringLiteral("«NZ»");
const QString KImportRunning = QStringLiteral("Der hintergrund Prozess zum Einlesen der Originalbilder läuft noch.\r\n"
                                              "Bitte warten Sie bis dieser abgeschlossen ist.");
// PastePictFromClipboard compares the working profile's description with this text; if they are
// equal, the pasted pixels need no conversion.
const QString KSRGBDescription = QStringLiteral("sRGB IEC61966-2.1");

TFotavexApplication& Appl()
{
    return *FotavexAppl;
}

// Runs its function when the scope ends, also on an exception.
template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F AFunc) : FFunc(std::move(AFunc)) {}
    // Destructors are noexcept by default, so an exception from FFunc would end the program. With
    // noexcept(false) it reaches the caller when the scope ends normally.
    ~TScopeExit() noexcept(false)
    {
        // More exceptions in flight than at construction means that this scope is being left by
        // one. A second one escaping from here would call std::terminate, so it is swallowed.
        // Comparing the counts also works for a guard created during unwinding: 1 at the start and
        // 1 at the end is a normal exit.
        if (std::uncaught_exceptions() > FExceptions) {
            try {
                FFunc();
            } catch (...) {
            }
        } else {
            FFunc();
        }
    }
    // A copy would run the function a second time.
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FFunc;
    // Taken when the guard is built; the destructor needs this starting count for its comparison.
    int FExceptions = std::uncaught_exceptions();
};

// The hourglass while a full-size picture is decoded or written.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so these objects may nest as long as each set is
    // matched by one restore.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Hands a watched widget's events to a function; true consumes the event.
class TEventHook : public QObject {
public:
    // The owner becomes the QObject parent and deletes the hook together with itself, so whatever
    // the handler captures must live as long as the owner.
    TEventHook(QObject* AOwner, std::function<bool(QObject*, QEvent*)> AHandler)
        : QObject(AOwner), FHandler(std::move(AHandler))
    {
    }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // Starts as false, so that a handler ending in an exception does not count as having
        // consumed the event.
        bool consumed = false;
        Guarded([&] { consumed = FHandler(AWatched, AEvent); });
        return consumed;
    }

private:
    std::function<bool(QObject*, QEvent*)> FHandler;
};

// Either the name kept at the picture or that of its linked pose is enough. The pose may be null
// and is tested before its name is read.
bool IsNZ(const TSelPict* APict)
{
    return APict->PoseName() == KNZPose || (APict->Pose() && APict->Pose()->Name() == KNZPose);
}

// The bar's tag names the correction value it sets.
bool CorrectionTypOfTag(int ATag, TCorrectionTyp& ATyp)
{
    // An unknown tag leaves ATyp untouched and returns false, and tbChanged then drops the event.
    // A bar without the property reads as tag 0 and ends there too.
    switch (ATag) {
    case 11: ATyp = TCorrectionTyp::ct_Intensity; return true;
    case 12: ATyp = TCorrectionTyp::ct_Contrast; return true;
    case 13: ATyp = TCorrectionTyp::ct_Saturation; return true;
    case 21: ATyp = TCorrectionTyp::ct_Red; return true;
    case 22: ATyp = TCorrectionTyp::ct_Green; return true;
    case 23: ATyp = TCorrectionTyp::ct_Blue; return true;
    default: return false;
    }
}
}

// ------------------------------------------------------------------ wiring

void TfrmSelect::SetupPoseCommands()
{
    // The handlers take no picture with them. Those that work on a picture look it up when they
    // run, most through CommandPict, so the wiring stays valid while the page turns.
    OnClick(bPosenliste, [this] { EditPoseList(); });
    OnClick(bGroup, [this] { EditGroupList(); });
    OnClick(bGrundeinstellung, [this] { EditBasicSettings(); });
    OnClick(bCorrectClear, [this] { ClearCorrection(); });
    OnClick(bHoldSave, [this] { HoldCorrection(); });
    OnClick(bHoldAdd, [this] { AddHoldCorrection(); });
    OnClick(bHoldSub, [this] { SubHoldCorrection(); });
    OnClick(bRotateLeft, [this] { RotatePict(false); });
    OnClick(bRotateRight, [this] { RotatePict(true); });
    OnClick(AdvToolBarButton9, [this] { RotatePict(false); });
    OnClick(AdvToolBarButton10, [this] { RotatePict(true); });
    OnClick(bRatioFlip, [this] { FlipClippingRatio(); });
    OnClick(bDuplicate, [this] { DuplicatePict(); });
    OnClick(bCopy, [this] { CopyPictToClipboard(); });
    OnClick(bPaste, [this] { PastePictFromClipboard(); });
    OnClick(bExtern, [this] { EditExtern(); });
    bRotateLeft->setToolTip(QStringLiteral("nach links drehen"));
    bRotateRight->setToolTip(QStringLiteral("nach rechts drehen"));
    AdvToolBarButton9->setToolTip(QStringLiteral("nach links drehen"));
    AdvToolBarButton10->setToolTip(QStringLiteral("nach rechts drehen"));
    bDuplicate->setToolTip(QStringLiteral("Bild duplizieren"));
    bCopy->setToolTip(QStringLiteral("Bild in die Zwischenablage kopieren"));
    bPaste->setToolTip(QStringLiteral("Bild aus der Zwischenablage einfügen"));
    bRatioFlip->setToolTip(QStringLiteral("Seitenverhältnis drehen"));
    // Two buttons mirror the rotations beside the pose tabs.
    AdvToolBarButton9->setEnabled(true);
    AdvToolBarButton10->setEnabled(true);

    // Builds one menu entry and connects it. The handler is moved into the connection and runs
    // inside Guarded, because an exception must not travel through Qt's signal code. The page is
    // the context object, so the connection ends with it.
    auto action = [this](QMenu* AMenu, const char* AName, const QString& ACaption, std::function<void()> AHandler) {
        QAction* a = AMenu->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [AHandler = std::move(AHandler)] { Guarded(AHandler); });
        return a;
    };
    miRotateLeft = action(pmRotateLeft, "miRotateLeft", QStringLiteral("nach links drehen"), [this] { RotatePict(false); });
    miRotateAllLeft = action(pmRotateLeft, "miRotateAllLeft", QStringLiteral("alle Bilder nach links drehen"),
                             [this] { RotateAllPicts(false); });
    miRotateRight =
        action(pmRotateRight, "miRotateRight", QStringLiteral("nach rechts drehen"), [this] { RotatePict(true); });
    miRotateAllRight = action(pmRotateRight, "miRotateAllRight", QStringLiteral("alle Bilder nach rechts drehen"),
                              [this] { RotateAllPicts(true); });
    miAssignClipping =
        action(pmPose, "miAssignClipping", QStringLiteral("Ausschnitt zuweisen"), [this] { AssignClippingToPose(); });
    miAssignPoseAll =
        action(pmPose, "miAssignPoseAll", QStringLiteral("Pose allen Bildern zuweisen"), [this] { AssignPoseToAll(); });
    pmPose->addSeparator();
    miEditPose = action(pmPose, "miEditPose", QStringLiteral("Bearbeiten ..."), [this] { EditPose(); });

    // FMenuPictID ties a menu command to the picture shown when the menu opened; -1 means none.
    // Clearing it directly on Hide would be too early, since the triggered handler still asks
    // CommandPict for it. The zero timer puts the clearing behind that handler.
    for (QMenu* menu : {pmPose, pmRotateLeft, pmRotateRight})
        menu->installEventFilter(new TEventHook(menu, [this](QObject*, QEvent* AEvent) {
            // Opened by a press read late: the picture shown then. One
            // opened by a tab's right click has it already.
            if (AEvent->type() == QEvent::Show && FMenuPictID == -1)
                FMenuPictID = InputPictID();
            // The chosen command runs right after the menu closed.
            else if (AEvent->type() == QEvent::Hide)
                QTimer::singleShot(0, this, [this] { FMenuPictID = -1; });
            // The menu still has to handle the event itself.
            return false;
        }));

    // The tab bar only assigns: a left press is taken before the bar makes
    // the tab its current one, a right press opens the pose menu.
    tcPose->installEventFilter(new TEventHook(tcPose, [this](QObject*, QEvent* AEvent) {
        // The second press of a double click assigns nothing more.
        if (AEvent->type() == QEvent::MouseButtonDblClick)
            return true;
        // Paint, move, release and the other events go on to the tab bar.
        if (AEvent->type() != QEvent::MouseButtonPress)
            return false;
        auto* e = static_cast<QMouseEvent*>(AEvent);
        // A click read after the page turned was given on the picture before.
        const InputTime::TScope pressed(e);
        // tabAt gives -1 for a press beside the tabs. Both the assigning and the menu path return
        // on a negative index.
        PoseTabPressed(tcPose->tabAt(e->position().toPoint()), e->button(), e->globalPosition().toPoint());
        // Consumed, so the bar does not switch its current tab by itself.
        return true;
    }));

    // The bars' mouse habits are those of every correction bar; a fine
    // wheel's parts of a notch add up to one step.
    auto* barMouse = new TQLTrackBarMouse(this);
    for (TQLTrackBar* bar : {tbIntensity, tbContrast, tbSaturation, tbRed, tbGreen, tbBlue}) {
        // The bar is captured by value, as the loop variable is gone when the handler runs;
        // tbChanged reads the tag from it to find the correction value.
        bar->OnChanged = [this, bar](QObject*) { Guarded([&] { tbChanged(bar); }); };
        barMouse->Attach(bar);
        // Mouse and wheel input may land on a child widget of the bar, so the parts are stamped
        // like the bar. CommandPict relies on the input time to find the picture that was meant.
        InputTime::StampInput(bar);
        for (QWidget* part : bar->findChildren<QWidget*>())
            InputTime::StampInput(part);
    }
}

// -------------------------------------------------------------- assignment

TSelPict* TfrmSelect::CurrentPict() const
{
    // An index outside the list, such as -1 for no selection or one left over after the list
    // shrank, gives nullptr instead of a wrong access.
    if (FSelIndex < 0 || FSelIndex >= SelCount())
        return nullptr;
    return InputList()->GetSelPict(FSelIndex);
}

// Finds the picture that a command is meant for, in three steps: the one the open menu belongs to,
// the one on screen when the input was given, then the current one. The menu case does not fall
// back: if that picture is gone, the command must not hit another one. Callers have to test for
// nullptr.
TSelPict* TfrmSelect::CommandPict() const
{
    if (FMenuPictID != -1)
        return InputList()->GetSelPictByID(FMenuPictID);
    // Here a picture that is no longer in the list does fall through to the current one.
    if (const int32_t given = InputPictID(); given != SelID())
        if (TSelPict* pict = InputList()->GetSelPictByID(given))
            return pict;
    return CurrentPict();
}

// Goes by the time of the input being handled and not by the page as it stands now. A click that
// waited in the queue while the page turned still counts for the picture the user saw.
int32_t TfrmSelect::InputPictID() const
{
    return PictShownAt(InputTime::Current());
}

// Returns 0 for the first tab, which has no pose, and also for an index out of range. A caller
// that must tell these apart has to look at the index, as AssignPose does.
int32_t TfrmSelect::TabPoseID(int32_t ATabIndex) const
{
    if (ATabIndex <= 0 || ATabIndex >= tcPose->count())
        return 0;
    return tcPose->tabData(ATabIndex).toInt();
}

// The tabs hold only pose IDs, because the poses may be read anew while the tabs stand. A null
// result therefore means no pose tab, no pose list, or a pose that has gone since.
TPose* TfrmSelect::TabPose(int32_t ATabIndex) const
{
    const int32_t id = TabPoseID(ATabIndex);
    TPoseList* poses = InputList()->PoseList();
    return id != 0 && poses ? poses->GetPoseByID(id) : nullptr;
}

// APose may be null here: AssignPose passes it on like that when the first tab discards a picture.
void TfrmSelect::GetAssignIDs(const TPose* APose, int16_t& AClassID, int16_t& AValueID) const
{
    SelAssign::GetAssignIDs(APose, Project(), AClassID, AValueID);
}

// AGroup decides between keeping and moving: AssignPose passes the picture's own group,
// ReassignGroup an empty one so that the current group is taken.
QString TfrmSelect::BuildAssignPath(const TPose* APose, const QString& AGroup, int16_t AClassID) const
{
    return SelAssign::BuildAssignPath(InputList(), APose, AGroup, AClassID);
}

// Assigns the tab's pose to the picture meant by the click. The first tab runs through the same
// steps with a null pose, which discards the picture.
void TfrmSelect::AssignPose(int32_t ATabIndex)
{
    if (ATabIndex < 0 || ATabIndex >= tcPose->count())
        return;
    TSelPict* pict = CommandPict();
    if (!pict)
        return;
    // Declared before the lock and so destroyed after it: the views are refreshed once the
    // automatic save is free again. It also runs on each return below, for example after a "No".
    TScopeExit refresh([this] { Upd(&TfrmSelect::updCurrentItem, &TfrmSelect::updViewInfo, &TfrmSelect::updEndViews); });
    // Only the first tab discards: a pose tab whose pose is gone must not
    // turn into a discard.
    const int32_t poseID = TabPoseID(ATabIndex);
    if (ATabIndex > 0 && !TabPose(ATabIndex))
        return;
    if (IsNZ(pict)) {
        // The question runs the event loop, and the hot folder with it: it
        // may read the poses anew and move the current picture.
        const int32_t pictID = pict->ID();
        if (ShowMessageDlg(QStringLiteral("Möchten Sie die Pose \"«NZ»\" wirklich überschreiben?"), mtConfirmation,
                           MsgDlgButtons({mbYes, mbNo}))
            != mrYes)
            return;
        // The pointer from before the question may be dangling, so the picture is looked up again
        // by its ID.
        pict = InputList()->GetSelPictByID(pictID);
        if (!pict)
            return;
    }
    // The pose is looked up only now for the same reason. poseID was read before the question, so
    // it still means the tab that was pressed even if the tabs were rebuilt meanwhile.
    TPoseList* poses = InputList()->PoseList();
    TPose* pose = poseID != 0 && poses ? poses->GetPoseByID(poseID) : nullptr;
    if (poseID != 0 && !pose)
        return;
    // Taken only after the question, so that an open message box does not hold off the automatic
    // save.
    TAutoSaveLockGuard lock(FotavexAppl);
    int16_t classID = 0;
    int16_t valueID = 0;
    GetAssignIDs(pose, classID, valueID);
    // A picture keeps its group; only one without takes the current one.
    const QString path = BuildAssignPath(pose, pict->Group(), classID);
    pict->SetAssignInstruction(pose, classID, valueID, path);
}

// Resolves the picture here and passes its ID, so that ReassignGroup can also be used after a
// dialog, when a pointer would no longer be good.
void TfrmSelect::ReassignCurrentGroup()
{
    if (const TSelPict* pict = CommandPict())
        ReassignGroup(pict->ID());
}

// Moves a picture into the current group and keeps its pose. A picture without a pose has no
// assignment to rebuild and is left alone, as is an ID that finds no picture.
void TfrmSelect::ReassignGroup(int32_t APictID)
{
    TSelPict* pict = InputList()->GetSelPictByID(APictID);
    if (!pict || !pict->Pose())
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    TPose* pose = pict->Pose();
    int16_t classID = 0;
    int16_t valueID = 0;
    GetAssignIDs(pose, classID, valueID);
    // The empty group is the difference from AssignPose, which passes the group the picture
    // already has.
    pict->SetAssignInstruction(pose, classID, valueID, BuildAssignPath(pose, QString(), classID));
}

// --------------------------------------------------------------- pose menu

TPose* TfrmSelect::PoseOnPopup() const
{
    // The menu remembers only an ID, which is looked up at each use. A pose that vanished while
    // the menu was open gives nullptr, and so does 0, the mark for a menu opened without a pose.
    TPoseList* poses = InputList()->PoseList();
    return poses && FPoseOnPopupID != 0 ? poses->GetPoseByID(FPoseOnPopupID) : nullptr;
}

// A left press assigns at once, a right press prepares and opens the pose menu, other buttons do
// nothing more. The menu handlers later read FPoseOnPopupID and FMenuPictID, so both are set
// before the popup.
void TfrmSelect::PoseTabPressed(int32_t ATabIndex, Qt::MouseButton AButton, const QPoint& AGlobalPos)
{
    if (AButton == Qt::LeftButton) {
        AssignPose(ATabIndex);
        return;
    }
    // Cleared first; otherwise a right press on the first tab would leave the pose of the previous
    // menu in force.
    FPoseOnPopupID = 0;
    if (AButton != Qt::RightButton || ATabIndex < 0)
        return;
    if (TPose* pose = TabPose(ATabIndex))
        FPoseOnPopupID = pose->ID();
    // False for the first tab and for a tab whose pose is gone. These two entries need a pose to
    // work on.
    const bool withPose = PoseOnPopup() != nullptr;
    miAssignClipping->setEnabled(withPose);
    miEditPose->setEnabled(withPose);
    // Set before the menu shows, so its Show hook finds a value other than -1 and leaves it. A
    // press read late therefore keeps the picture it was given on.
    if (const TSelPict* pict = CommandPict())
        FMenuPictID = pict->ID();
    pmPose->popup(AGlobalPos);
}

// Makes the picture's crop frame and angle offset those of the pose. Other pictures that follow
// the pose either take them over (yes) or keep their old frame as their own (no); cancel changes
// nothing.
void TfrmSelect::AssignClippingToPose()
{
    TPose* pose = PoseOnPopup();
    TSelPict* pict = CommandPict();
    if (!pose || !pict)
        return;
    TInputList* list = InputList();
    // The question runs the event loop (and the hot folder, which reads the
    // poses anew): only IDs are held across it.
    const int32_t poseID = pose->ID();
    const int32_t pictID = pict->ID();
    // Captures by reference: pose and pict are looked up again after the question, and the second
    // call then compares with the new pointers. Only frames in state cs_Assigned count, since a
    // picture with a manual frame does not follow its pose.
    auto others = [&] {
        std::vector<TSelPict*> found;
        for (int i = 0; i < list->PictCount(); ++i) {
            TSelPict* p = list->GetSelPict(i);
            if (p != pict && p->Pose() == pose && p->Clipping()->State() == TClippingState::cs_Assigned)
                found.push_back(p);
        }
        return found;
    };
    // With 0 others no question is asked. The answer stays mrNo, which passes the test below, and
    // the pose still gets the frame.
    const int n = int(others().size());
    int answer = mrNo;
    if (n == 1)
        answer = ShowMessageDlg(QStringLiteral("Diese Pose wurde %1 weiteren Bild zugewiesen.\n\rMöchten Sie den "
                                               "Ausschnitt auch für dieses Bild ändern?")
                                    .arg(n),
                                mtConfirmation, MsgDlgButtons({mbYes, mbNo, mbCancel}));
    else if (n > 1)
        answer = ShowMessageDlg(QStringLiteral("Diese Pose wurde %1 weiteren Bildern zugewiesen.\n\rMöchten Sie den "
                                               "Ausschnitt auch für diese Bilder ändern?")
                                    .arg(n),
                                mtConfirmation, MsgDlgButtons({mbYes, mbNo, mbCancel}));
    // Cancel ends here, before anything has been written.
    if (answer != mrYes && answer != mrNo)
        return;
    TPoseList* poses = list->PoseList();
    pose = poses ? poses->GetPoseByID(poseID) : nullptr;
    pict = list->GetSelPictByID(pictID);
    if (!pose || !pict)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    // The pose comes first, because the pictures in the loop below copy from it.
    pose->Clipping()->Assign(pict->Clipping());
    pose->SetAngleOffset(pict->AngleOffset());
    // The picture's frame now equals that of its pose, so it counts as assigned. If it has another
    // pose, its state stays as it is.
    if (pict->Pose() == pose)
        pict->Clipping()->SetState(TClippingState::cs_Assigned);
    // Gathered anew, as the list may have changed during the question, and before the loop, which
    // changes the very state the filter tests. With n == 0 the user was not asked, so no other
    // picture is touched.
    const std::vector<TSelPict*> changed = n > 0 ? others() : std::vector<TSelPict*>();
    CacheWork([&] {
        for (TSelPict* p : changed) {
            if (answer == mrYes) {
                p->SetClipping(pose->Clipping());
                p->SetAngleOffset(pose->AngleOffset());
                PictToItem(p);
            } else {
                // It keeps the frame it has, as its own.
                p->Clipping()->SetState(TClippingState::cs_Manual);
            }
        }
    });
    Upd(&TfrmSelect::updViewInfo);
}

// Gives the menu's pose to the pictures of the list except those marked as barcode. Each keeps its
// own group, as with a single assignment.
void TfrmSelect::AssignPoseToAll()
{
    TPose* pose = PoseOnPopup();
    if (!pose)
        return;
    // Built before the lock, so the refresh follows its release; one pass then covers the whole
    // list.
    TScopeExit refresh([this] { Upd(&TfrmSelect::updAllItems, &TfrmSelect::updViewInfo, &TfrmSelect::updEndViews); });
    TAutoSaveLockGuard lock(FotavexAppl);
    int16_t classID = 0;
    int16_t valueID = 0;
    // These IDs depend only on the pose and are fetched once. The path also depends on the
    // picture's group and is built inside the loop.
    GetAssignIDs(pose, classID, valueID);
    TInputList* list = InputList();
    for (int i = 0; i < list->PictCount(); ++i) {
        TSelPict* p = list->GetSelPict(i);
        if (p->BarcodeState() == TBarcodeState::bcsBarcode)
            continue;
        p->SetAssignInstruction(pose, classID, valueID, BuildAssignPath(pose, p->Group(), classID));
    }
}

// Edits the menu's pose with the picture as preview. After an accepted dialog the data is saved
// first, then the pictures using the pose get fresh cache data.
void TfrmSelect::EditPose()
{
    TPose* pose = PoseOnPopup();
    TSelPict* pict = CommandPict();
    if (!pose || !pict)
        return;
    // Held through the whole dialog, so no automatic save runs while the pose is being edited.
    TAutoSaveLockGuard lock(FotavexAppl);
    // The dialog runs the event loop, and the hot folder reads the poses
    // anew with every file: only IDs are held across it.
    const int32_t poseID = pose->ID();
    const int32_t pictID = pict->ID();
    // The pose is passed as a pointer, while the preview goes by picture ID and shared cache.
    TdlgPoseData* d = dlgPoseData();
    d->SetGrundeinst(InputList()->Correction());
    d->SetPose(pose);
    d->SetPreviewAngle90(pict->Angle90());
    d->SetBitmapCache(FBitmapCache.get());
    d->SetPreviewID(pictID);
    const bool ok = d->Execute();
    TInputList* list = InputList();
    TPoseList* poses = list->PoseList();
    pose = poses ? poses->GetPoseByID(poseID) : nullptr;
    // Cancelled, or the pose vanished while the dialog was open: nothing is saved, and redrawing
    // the current item is enough.
    if (!ok || !pose) {
        Upd(&TfrmSelect::updCurrentItem);
        return;
    }
    Appl().SaveXMLUserData();
    // Only with okStandard is the list also written to the user's data folder, under the default
    // file name. Without such a folder this step is skipped.
    if (list->OrderKind() == TOrderKind::okStandard) {
        const QString folder = ProgramState().UserDataPath();
        if (poses && !folder.isEmpty())
            poses->WriteToFile(folder + QLatin1String(InputList::DefaultPoseListFileName), 4096);
    }
    pict = list->GetSelPictByID(pictID);
    // The previewed picture is handed over even if it uses another pose; it may also be null by
    // now. The loop leaves it out, so it is not done twice.
    CacheWork([&] {
        if (pict)
            PictToItem(pict);
        for (int i = 0; i < list->PictCount(); ++i)
            if (TSelPict* p = list->GetSelPict(i); p != pict && p->Pose() == pose)
                PictToItem(p);
    });
}

// ------------------------------------------------------ lists and settings

void TfrmSelect::EditPoseList()
{
    // Covers the dialog and the writing after it. A cancelled dialog returns without writing or
    // refreshing anything.
    TAutoSaveLockGuard lock(FotavexAppl);
    TdlgPoseList* d = dlgPoseList();
    d->SetInputList(InputList());
    if (!d->Execute())
        return;
    if (Project()->IsOpen())
        InputList()->WriteBaseData(Project()->FilePath());
    // The remembered pose may have been deleted in the dialog, so the menu's pose is forgotten.
    FPoseOnPopupID = 0;
    // Pictures of a deleted pose lost its corrections and crop frame.
    Upd(&TfrmSelect::updPoseTabs, &TfrmSelect::updViewInfo, &TfrmSelect::updAllItems);
    ResetHotfolderPoseList();
}

void TfrmSelect::EditGroupList()
{
    // Runs after the lock is released, and after a cancelled dialog too.
    TScopeExit refresh([this] { Upd(&TfrmSelect::updGroupCaption, &TfrmSelect::updViewInfo); });
    TAutoSaveLockGuard lock(FotavexAppl);
    TInputList* list = InputList();
    // The dialog runs the event loop, and the hot folder turns the page.
    const TSelPict* pict = CommandPict();
    // -1 stands for no picture. ReassignGroup looks the ID up after the dialog and returns if it
    // finds nothing.
    const int32_t pictID = pict ? pict->ID() : -1;
    TdlgGroupList* d = dlgGroupList();
    d->SetGroupList(list->GroupList());
    d->SetActiveIndex(list->GroupIndex());
    if (!d->Execute())
        return;
    // Must come before ReassignGroup, which builds the path from the group that is current at that
    // moment.
    list->SetGroupIndex(d->ActiveIndex());
    ReassignGroup(pictID);
}

void TfrmSelect::EditBasicSettings()
{
    TAutoSaveLockGuard lock(FotavexAppl);
    TSelPict* pict = CurrentPict();
    TdlgCommonData* d = dlgCommonData();
    d->SetGrundeinst(nullptr);
    d->SetInputList(InputList());
    // The preview is turned by the picture's own rotation plus that of its pose. Without a pose
    // only the first part counts, without a picture it is 0.
    d->SetPreviewAngle90(pict ? pict->Angle90() + (pict->Pose() ? pict->Pose()->Angle90() : 0) : 0);
    d->SetBitmapCache(FBitmapCache.get());
    d->SetPreviewID(SelID());
    if (!d->Execute()) {
        // After a cancel only the current item is redrawn. Accepted settings can affect any
        // picture, so all items follow then.
        Upd(&TfrmSelect::updCurrentItem);
        return;
    }
    Upd(&TfrmSelect::updAllItems);
}

// ------------------------------------------------------------- corrections

void TfrmSelect::tbChanged(TQLTrackBar* ABar)
{
    TSelPict* current = CurrentPict();
    TSelPict* pict = CommandPict();
    TCorrectionTyp typ{};
    // Changes that arrive while the page updates itself are not user input and must not be written
    // back into a picture. CorrectionTypOfTag comes last and fills typ only when the other tests
    // passed.
    if (IsUpdating() || !pict || !current || !CorrectionTypOfTag(ABar->property("Tag").toInt(), typ))
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    if (pict == current) {
        pict->Correction()->SetValue(typ, ABar->Value());
    } else {
        // Given while the picture before was on screen: the bar had shown
        // that one's value, now it shows this one's. The step goes to the
        // picture meant; the bar shows the current one's value again.
        const int32_t step = ABar->Value() - current->Correction()->GetValue(typ);
        // If the current picture has 10 and the bar now stands at 12, the step is 2, and a meant
        // picture at 5 gets 7. The clamp keeps the sum inside the bar's range.
        const int32_t value = std::clamp(pict->Correction()->GetValue(typ) + step, ABar->Min(), ABar->Max());
        pict->Correction()->SetValue(typ, value);
        // Should this report a change again, the step is then 0 and the values stay as they are.
        ABar->SetValue(current->Correction()->GetValue(typ));
    }
    pict->Change();
    PictToItem(pict);
}

// Clears the picture's own correction only; base settings and pose are not touched. updCorrection
// then brings the bars to the new values.
void TfrmSelect::ClearCorrection()
{
    TSelPict* pict = CommandPict();
    if (!pict)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    pict->Correction()->Clear();
    pict->Change();
    PictToItem(pict);
    Upd(&TfrmSelect::updCorrection);
}

// Keeps the picture's values for the add and subtract commands until the next hold. The picture is
// only read, so no save lock is needed; without a picture the earlier values remain.
void TfrmSelect::HoldCorrection()
{
    if (TSelPict* pict = CommandPict())
        FHoldValues = pict->CorrectionValues();
}

void TfrmSelect::AddHoldCorrection()
{
    ChangeByHoldValues(1);
}

void TfrmSelect::SubHoldCorrection()
{
    ChangeByHoldValues(-1);
}

// ASign is 1 or -1. With 3 held, a value of 5 becomes 8 or 2. As the result is not limited here,
// adding and then subtracting leads back to the start.
void TfrmSelect::ChangeByHoldValues(int32_t ASign)
{
    TSelPict* pict = CommandPict();
    if (!pict)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    BeginUpdate();
    // Ends the update on the way out, also after an exception. Until then tbChanged ignores the
    // bars.
    TScopeExit end([this] { EndUpdate(); });
    // The own values only, unlimited: the base and the pose add their share
    // again when the picture is rendered.
    TCorrectionValues values = pict->Correction()->Values();
    // Both sets are read at the same index, so they must have the same length and order.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] += ASign * FHoldValues[i];
    pict->Correction()->SetValues(values);
    pict->Change();
    CacheWork(
        [&] {
            // A picture without an item in the cache needs no hand-over; its values are already
            // stored in the picture.
            if (TQLBitmapItem* item = FBitmapCache->GetBitmapItem(pict->ID()))
                pict->SetBitmapItemData(item);
        },
        true);
    Upd(&TfrmSelect::updCorrection);
}

// ------------------------------------------------ rotation and crop frame

void TfrmSelect::RotatePict(bool ARight)
{
    TSelPict* pict = CommandPict();
    if (!pict)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    // Turning and handing over share one bracket, so no view can draw the item with the old
    // rotation in between.
    CacheWork([&] {
        if (ARight)
            pict->RotateRight();
        else
            pict->RotateLeft();
        PictToItem(pict);
    });
}

// Turns each picture by one step from its own position; it does not bring them to a common one. An
// empty list returns before the lock.
void TfrmSelect::RotateAllPicts(bool ARight)
{
    TInputList* list = InputList();
    if (list->PictCount() == 0)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    // One bracket around the whole loop, so the views follow once at the end and not for each
    // picture.
    CacheWork([&] {
        for (int i = 0; i < list->PictCount(); ++i) {
            TSelPict* p = list->GetSelPict(i);
            if (ARight)
                p->RotateRight();
            else
                p->RotateLeft();
            PictToItem(p);
        }
    });
}

void TfrmSelect::FlipClippingRatio()
{
    TSelPict* pict = CommandPict();
    if (!pict)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    CacheWork([&] {
        // A toggle: calling the command twice gives the first ratio back.
        pict->Clipping()->SetRatioFlip(!pict->Clipping()->RatioFlip());
        pict->Change();
        PictToItem(pict);
    });
}

// -------------------------------------------------------- picture commands

bool TfrmSelect::ImportStillRunning() const
{
    // The method shows the message itself, so a caller only has to return on true. It should
    // therefore be the last test in a condition, or the user is told about an import that was not
    // the obstacle.
    if (InputList()->ImportSelPictCount() <= 0)
        return false;
    ShowMessageOK(KImportRunning);
    return true;
}

// Works on the current picture and not on CommandPict, because the insertion index and the
// neighbours' cache weights are derived from FSelIndex.
void TfrmSelect::DuplicatePict()
{
    TSelPict* pict = CurrentPict();
    // The copy's container is the source's file; one the import is still
    // writing would be copied half.
    if (!pict || ImportStillRunning())
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    TInputList* list = InputList();
    const int32_t index = FSelIndex;
    // Read before the insertion, while the indexes still fit. With the current picture at 4 these
    // are the pictures at 5 and 6, which stand at 6 and 7 afterwards; -1 means there is none.
    const int32_t next = IndexToID(index + 1);
    const int32_t afterNext = IndexToID(index + 2);
    QString reason;
    int32_t id = -1;
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    CacheWork(
        [&] {
            // After the insertion these two stand one place further out:
            // they keep the weights of their new places.
            if (next != -1)
                FBitmapCache->ReleaseRef(next, 2);
            if (afterNext != -1)
                FBitmapCache->ReleaseRef(afterNext, 2);
            id = list->Duplicate(index, &reason);
            if (id == -1) {
                // Duplicating failed, so nothing moved: both neighbours get back exactly what was
                // released above, and the counts stay balanced.
                if (next != -1)
                    FBitmapCache->AddRef(next, 2);
                if (afterNext != -1)
                    FBitmapCache->AddRef(afterNext, 2);
                return;
            }
            // The copy now stands directly after the current picture and gets its reference like
            // any picture near the selection.
            FBitmapCache->AddRef(id, SelectFRM::CacheRefWeights[3]);
            // A hidden right view (one picture shown) stays empty.
            if (frmRightBitmapView->ViewMode() != SelBitmapViewFRM::vmNone) {
                frmRightBitmapView->SetViewMode(SelBitmapViewFRM::vmPict);
                frmRightBitmapView->SetID(id);
                RepaintView(frmRightBitmapView);
            }
            if (frmLeftBitmapView->ViewMode() == SelBitmapViewFRM::vmFirst)
                RepaintView(frmLeftBitmapView);
        },
        true);
    // Thrown only here, after the cache bracket is closed. The page's update is still ended by the
    // scope guard during unwinding.
    if (id == -1)
        throw Exception(reason);
    Upd(&TfrmSelect::updViewInfo, &TfrmSelect::updToolbars);
}

// Puts the full-size picture on the clipboard, converted to sRGB if the project works in another
// colour space. The picture and its cache item stay unchanged, so no lock or bracket is needed.
void TfrmSelect::CopyPictToClipboard()
{
    TSelPict* pict = CommandPict();
    // Only this picture's own container is read: the import of the others
    // may go on, but this one must be through and sound.
    if (!pict || pict->Error() || pict->SelImportState() != TSelImportState::sisReady)
        return;
    TWaitCursor wait;
    QLib4GraphicUtils::TBitmap32 bitmap;
    pict->ReadPict(bitmap);
    // An empty bitmap means that the file could not be read; it must not replace what the
    // clipboard holds.
    if (bitmap.Empty())
        throw Exception(QStringLiteral("Das Bild \"%1\" kann nicht gelesen werden.").arg(pict->OriginalFileName()));
    TQLICCProfile* working = Project()->WorkingColorSpace();
    // Without a valid working profile there is nothing to convert from, and the pixels go out as
    // they are. Equal descriptions count as the same colour space and skip the conversion.
    if (working && working->IsValid()) {
        TQLICCProfile sRGB;
        sRGB.Make_sRGB();
        if (working->ProductDesc() != sRGB.ProductDesc())
            ICCTransformBitmap(bitmap.Image(), working, &sRGB, TIntent::iPerceptual);
    }
    QApplication::clipboard()->setImage(bitmap.Image().convertToFormat(QImage::Format_RGB32));
    Upd(&TfrmSelect::updToolbars);
}

// Replaces the picture's content by the clipboard image: ask, read, convert, write the container,
// then renew the cache item.
void TfrmSelect::PastePictFromClipboard()
{
    TSelPict* pict = CommandPict();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // The import test stands last because it shows a message; it is reached only when there is an
    // image to paste and a picture to replace.
    if (!pict || !mime || !mime->hasImage() || ImportStillRunning())
        return;
    // The question runs the event loop, and the hot folder turns the page.
    const int32_t pictID = pict->ID();
    if (ShowMessageDlg(QStringLiteral("Möchten Sie das aktuelle Bild durch den Inhalt der Zwischenablage ersetzen?"),
                       mtWarning, MsgDlgButtons({mbYes, mbNo}))
        != mrYes)
        return;
    pict = InputList()->GetSelPictByID(pictID);
    if (!pict)
        return;
    // Read after the question, as the clipboard may have changed meanwhile. It may even hold no
    // image any more, hence the null test.
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull())
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    TWaitCursor wait;
    QLib4GraphicUtils::TBitmap32 bitmap(image.convertToFormat(QImage::Format_RGB32));
    bitmap.ResetAlpha();
    TQLICCProfile* working = Project()->WorkingColorSpace();
    // The opposite direction to copying: the clipboard image is taken as sRGB and brought into the
    // working colour space.
    if (working && working->IsValid() && working->ProductDesc() != KSRGBDescription) {
        TQLICCProfile sRGB;
        sRGB.Make_sRGB();
        ICCTransformBitmap(bitmap.Image(), &sRGB, working, TIntent::iPerceptual);
    }
    // The old content goes first; name, container and import state are then set for the new image.
    pict->Clear();
    pict->SetOriginalFileName(QStringLiteral("Zwischenablage"));
    pict->WriteToQBPFile(bitmap);
    // The container is whole now: the views may read it.
    pict->SetSelImportState(TSelImportState::sisReady);
    pict->Change();
    CacheWork([&] {
        // The image itself is new, not just its rotation or correction, so the item is emptied
        // before it gets the new data.
        if (TQLBitmapItem* item = FBitmapCache->GetBitmapItem(pict->ID())) {
            item->Clear();
            pict->SetBitmapItemData(item);
        }
    });
    Upd(&TfrmSelect::updViewInfo, &TfrmSelect::updCorrection, &TfrmSelect::updEndViews);
}

// Hands the picture to the export assistant and afterwards renews whatever the cache holds.
void TfrmSelect::EditExtern()
{
    TSelPict* pict = CommandPict();
    if (!pict)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    TdlgExportAssistant::TEditExternRequest request;
    request.ViewState = SelConst::TViewState::vs_Input;
    request.SelPictList = InputList();
    request.EnabledCorrection = !Project()->LabCorrection();
    const int32_t id = pict->ID();
    // Holds the ID and not the pointer, because the callback runs later, when the picture may have
    // left the list.
    request.MarkPictures = [this, id] {
        if (TSelPict* p = InputList()->GetSelPictByID(id))
            p->SetTempSelected(true);
    };
    if (!TdlgExportAssistant::EditExtern(request))
        return;
    // An external program may have changed any picture it got.
    CacheWork([this] {
        // Walks the cache and not the picture list, since only pictures with an item can show old
        // content. Items whose ID finds no picture in the list are left alone.
        for (int i = 0; i < FBitmapCache->Count(); ++i) {
            TQLBitmapItem* item = FBitmapCache->GetItem(i);
            if (TSelPict* p = InputList()->GetSelPictByID(item->ID())) {
                item->Clear();
                p->SetBitmapItemData(item);
            }
        }
    });
    Upd(&TfrmSelect::updAllItems, &TfrmSelect::updCorrection);
}
