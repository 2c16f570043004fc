// Selection page: keys, mouse on the views, navigation, jump history and marks.
#include "DLG/GetSelIndexDLG.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/InputTime.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "Settings/FotavexApplication.h"
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using AppExceptionHandler::Guarded;
using SelConst::TInputState;
using SelConst::TViewState;

namespace {
// Picture items of long lists go into the menu only once their submenu
// opens: the whole index of a long day would take too long to build.
constexpr const char* KFilled = "fxFilled";

// Builds a menu caption from the zero-based list index and the original file name without its
// folder: index 0 with "img7.jpg" gives "1   [img7.jpg]". The name goes in last, so a percent sign
// in it is not taken for a place marker. APict is dereferenced unchecked, so callers must pass an
// index that is in the list.
QString PictCaption(int32_t AIndex, const TSelPict* APict)
{
    return QStringLiteral("%1   [%2]").arg(AIndex + 1).arg(QFileInfo(APict->OriginalFileName()).fileName());
}

// Ticks the entry that opens AMenu, not an entry inside it. A menu off the current picture's path
// is made not checkable at all rather than just unchecked. Checkable has to be set first, since a
// tick does not show on an action that is not checkable.
void CheckMenu(QMenu* AMenu, bool AChecked)
{
    AMenu->menuAction()->setCheckable(AChecked);
    AMenu->menuAction()->setChecked(AChecked);
}

// Runs AFill the first time AMenu opens.
void FillOnShow(QMenu* AMenu, std::function<void()> AFill)
{
    // The connection uses AMenu as its context and the flag is a property of AMenu, so both vanish
    // with the menu and a rebuilt submenu starts unfilled. AFill runs long after the caller has
    // returned: it must hold its data by value, not by reference to the caller's locals.
    QObject::connect(AMenu, &QMenu::aboutToShow, AMenu, [AMenu, AFill = std::move(AFill)] {
        Guarded([&] {
            if (AMenu->property(KFilled).toBool())
                return;
            // Set before AFill runs, so a fill that stops halfway is not started again on the next
            // opening, which would append its entries a second time.
            AMenu->setProperty(KFilled, true);
            AFill();
        });
    });
}

// The digit of a top-row key, 1 to 9; 0 for any other key. With Shift held
// the system reports the shifted sign, so the signs of the German layout
// count as their digits.
int RowDigit(int AKey, bool AShifted)
{
    if (AKey >= Qt::Key_1 && AKey <= Qt::Key_9)
        return AKey - Qt::Key_0;
    if (!AShifted)
        return 0;
    // The position in the table is the digit less one: the quote sign stands at 1 and yields 2,
    // the slash stands at 6 and yields 7. Reordering the entries would move marks to other keys.
    static constexpr int signs[9] = {Qt::Key_Exclam,    Qt::Key_QuoteDbl,  Qt::Key_section,
                                     Qt::Key_Dollar,    Qt::Key_Percent,   Qt::Key_Ampersand,
                                     Qt::Key_Slash,     Qt::Key_ParenLeft, Qt::Key_ParenRight};
    for (int i = 0; i < 9; ++i)
        if (signs[i] == AKey)
            return i + 1;
    return 0;
}

// The main Enter key and the one on the numeric pad arrive as different key codes; both count.
bool IsEnter(int AKey)
{
    return AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
}
}

// ------------------------------------------------------------------- setup

void TfrmSelect::SetupKeyCommands()
{
    // Must run once only, after the buttons, menus and view frames exist: it appends entries to
    // pmJump and connects signals, so a second run would double both. The order of the calls below
    // is the order of the entries in the jump menu.
    OnClick(bFirst, [this] { GoFirst(); });
    OnClick(bPrev, [this] { GoPrev(); });
    OnClick(bNext, [this] { GoNext(); });
    OnClick(bLast, [this] { GoLast(); });
    OnClick(bJumpBackward, [this] { bJumpBackwardClick(); });
    OnClick(bJumpVorward, [this] { bJumpVorwardClick(); });
    OnClick(bViewReference, [this] { ToggleViewReference(); });
    // The three mode buttons each copy this lambda, as it is a local that is gone by the time a
    // button is clicked. The mode is stored before Upd, so that the updates work from the new
    // value.
    const auto setMode = [this](TViewMode AMode) {
        InputList()->SetViewMode(AMode);
        Upd(&TfrmSelect::updViewVisibility, &TfrmSelect::updViewIDs, &TfrmSelect::updToolbars);
    };
    OnClick(bViewOne, [setMode] { setMode(TViewMode::vmOne); });
    OnClick(bViewTwo, [setMode] { setMode(TViewMode::vmTwo); });
    OnClick(bViewThree, [setMode] { setMode(TViewMode::vmThree); });
    OnClick(bViewThumb, [this] { bViewThumbClick(); });
    OnClick(bFullScreen, [this] { bFullScreenClick(); });

    connect(pmJumpBackward, &QMenu::aboutToShow, this, [this] { Guarded([this] { FillHistoryMenu(pmJumpBackward, true); }); });
    connect(pmJumpVorward, &QMenu::aboutToShow, this, [this] { Guarded([this] { FillHistoryMenu(pmJumpVorward, false); }); });

    // The submenus stay empty here; pmJumpPopup fills them each time the jump menu is about to
    // show.
    miIndex = pmJump->addMenu(QStringLiteral("Index"));
    miIndex->setObjectName(QStringLiteral("miIndex"));
    miStruktur = pmJump->addMenu(QStringLiteral("Struktur"));
    miStruktur->setObjectName(QStringLiteral("miStruktur"));
    miMarkierung = pmJump->addMenu(QStringLiteral("Markierung"));
    miMarkierung->setObjectName(QStringLiteral("miMarkierung"));
    for (int n = 1; n <= 9; ++n) {
        QAction* a = miMarkierung->addAction(QString());
        a->setData(n);
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)));
        // The keys come through the page; the menu only names them.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, [this, n] { Guarded([this, n] { JumpToMark(n); }); });
        // Slot n - 1 belongs to mark n. FillMarkMenus relies on this to write the captions, which
        // are still empty at this point.
        miMarkJump[size_t(n - 1)] = a;
    }
    miMarkierung->addSeparator();
    miUmschalten = miMarkierung->addMenu(QStringLiteral("Markierung setzen"));
    miUmschalten->setObjectName(QStringLiteral("miUmschalten"));
    for (int n = 1; n <= 9; ++n) {
        QAction* a = miUmschalten->addAction(QString());
        a->setData(n);
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + n)));
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, [this, n] { Guarded([this, n] { ToggleMark(n); }); });
        miMarkToggle[size_t(n - 1)] = a;
    }
    letzteBearbeitung1 = pmJump->addAction(QStringLiteral("letzte Zuweisung"));
    letzteBearbeitung1->setObjectName(QStringLiteral("letzteBearbeitung1"));
    connect(letzteBearbeitung1, &QAction::triggered, this, [this] { Guarded([this] { JumpToLastAssignment(); }); });
    Springenzu1 = pmJump->addAction(QStringLiteral("Springen zu ..."));
    Springenzu1->setObjectName(QStringLiteral("Springenzu1"));
    connect(Springenzu1, &QAction::triggered, this, [this] { Guarded([this] { JumpToNumber(); }); });
    connect(pmJump, &QMenu::aboutToShow, this, [this] { Guarded([this] { pmJumpPopup(); }); });

    // Every view reports its clicks to the same handler and passes itself along. The pointer is
    // captured by value, because the loop variable changes with each round.
    for (TSelBitmapViewFrame* view : FBitmapViewFrames)
        view->OnMouseDown = [this, view](QObject*, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y) {
            Guarded([&] { ViewMouseDown(view, AButton, AShift, X, Y); });
        };
}

// -------------------------------------------------------------------- keys

void TfrmSelect::DoKeyDown(QObject*, int& AKey, Qt::KeyboardModifiers AShift)
{
    // A key pressed before the hot folder's newcomer was drawn acts on the
    // picture then on screen: the commands ask for it (CommandPict, the
    // views' InputPict) by the key's time.
    // The numeric pad is a flag of its own; the keys compare the others
    // exactly.
    const bool numPad = AShift.testFlag(Qt::KeypadModifier);
    const Qt::KeyboardModifiers mods =
        AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A key that is acted on is set to 0; one that is not keeps its value for the caller. Without
    // a selection only a plain Enter counts, and it presses the open button; in the run state no
    // key is touched.
    switch (InputList()->State()) {
    case TInputState::is_None:
        if (mods == Qt::NoModifier && IsEnter(AKey)) {
            AKey = 0;
            bSelectOpen->click();
        }
        return;
    case TInputState::is_Run:
        return;
    case TInputState::is_Select:
        KeyDownSelect(AKey, mods, numPad);
        return;
    }
}

// Each modifier set is compared exactly, so a combination such as Alt+Q or Ctrl+Alt+C matches none
// of the four blocks and leaves AKey as it was. Within a block the digits are tested before the
// switch, because the same digit means different things on the pad and in the top row.
void TfrmSelect::KeyDownSelect(int& AKey, Qt::KeyboardModifiers AMods, bool ANumPad)
{
    const int key = AKey;
    TSelBitmapViewFrame* centre = frmCenterBitmapView;
    const bool shift = AMods == Qt::ShiftModifier;
    const bool ctrl = AMods == Qt::ControlModifier;
    const bool ctrlShift = AMods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (AMods == Qt::NoModifier) {
        // Only the digits and the four operator keys are taken here. With Num Lock off the pad
        // sends arrows, Home, End and the like, which fall through to the switch below and act
        // like the separate navigation keys.
        const bool numPadKey = ANumPad && ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Asterisk
                                           || key == Qt::Key_Slash || key == Qt::Key_Plus || key == Qt::Key_Minus);
        if (numPadKey) {
            // Cleared before the lab check, so the key counts as used even when there are no bars
            // to move. Otherwise it would go back to the caller as unhandled.
            AKey = 0;
            // The lab corrects these pictures: the bars are not there.
            if (Project()->LabCorrection())
                return;
            // The sign of AStep picks the direction and its size is ignored; 0 clears the bar. On
            // the pad each row of digits is one colour: 4 lowers green, 5 clears it and 6 raises
            // it.
            const auto bar = [](TQLTrackBar* ABar, int AStep) {
                if (AStep < 0)
                    ABar->Decrement();
                else if (AStep > 0)
                    ABar->Increment();
                else
                    ABar->Clear();
            };
            switch (key) {
            case Qt::Key_0: bCorrectClear->click(); break;
            case Qt::Key_1: bar(tbBlue, -1); break;
            case Qt::Key_2: bar(tbBlue, 0); break;
            case Qt::Key_3: bar(tbBlue, 1); break;
            case Qt::Key_4: bar(tbGreen, -1); break;
            case Qt::Key_5: bar(tbGreen, 0); break;
            case Qt::Key_6: bar(tbGreen, 1); break;
            case Qt::Key_7: bar(tbRed, -1); break;
            case Qt::Key_8: bar(tbRed, 0); break;
            case Qt::Key_9: bar(tbRed, 1); break;
            case Qt::Key_Asterisk: bar(tbContrast, 1); break;
            case Qt::Key_Slash: bar(tbContrast, -1); break;
            case Qt::Key_Plus: bar(tbIntensity, 1); break;
            case Qt::Key_Minus: bar(tbIntensity, -1); break;
            default: break;
            }
            return;
        }
        // Only top-row digits get here: 0 opens the group list, while 1 to 9 assign the pose of
        // that number. Shift is not held in this block, so RowDigit is told not to read signs as
        // digits; an unshifted sign yields 0 and goes on to the switch.
        if (!ANumPad) {
            if (key == Qt::Key_0) {
                AKey = 0;
                EditGroupList();
                return;
            }
            if (const int digit = RowDigit(key, false)) {
                AKey = 0;
                AssignPose(digit);
                return;
            }
        }
        // Pose 0 is assigned by Escape and by the circumflex key. The latter is listed twice
        // because a layout may report it as a plain character or as a dead key.
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_AsciiCircum:
        case Qt::Key_Dead_Circumflex: AKey = 0; AssignPose(0); return;
        case Qt::Key_Space:
        case Qt::Key_PageDown: AKey = 0; GoNext(); return;
        case Qt::Key_PageUp: AKey = 0; GoPrev(); return;
        case Qt::Key_Home: AKey = 0; GoFirst(); return;
        case Qt::Key_End: AKey = 0; GoLast(); return;
        case Qt::Key_Left: AKey = 0; centre->MoveRect(-0.01, 0); return;
        case Qt::Key_Right: AKey = 0; centre->MoveRect(0.01, 0); return;
        case Qt::Key_Up: AKey = 0; centre->MoveRect(0, -0.01); return;
        case Qt::Key_Down: AKey = 0; centre->MoveRect(0, 0.01); return;
        case Qt::Key_B: AKey = 0; centre->ToggleRetusche(false); return;
        case Qt::Key_D: AKey = 0; DuplicatePict(); return;
        case Qt::Key_E: AKey = 0; FlipClippingRatio(); return;
        case Qt::Key_G:
            AKey = 0;
            ReassignCurrentGroup();
            Upd(&TfrmSelect::updViewInfo);
            return;
        case Qt::Key_Q: AKey = 0; RotatePict(false); return;
        case Qt::Key_W: AKey = 0; RotatePict(true); return;
        case Qt::Key_R:
            // The key is used up even when the project does not have LabRetusche set; only the
            // toggle depends on it.
            AKey = 0;
            if (Project()->LabRetusche())
                centre->ToggleRetusche(true);
            return;
        case Qt::Key_F5: AKey = 0; ToggleViewReference(); return;
        case Qt::Key_F6: AKey = 0; CycleViewMode(); return;
        case Qt::Key_F12: AKey = 0; InsertSelection(false); return;
        default: return;
        }
    }
    if (shift) {
        // The arrows move the rectangle ten times as far as without Shift: 0.1 a step against
        // 0.01.
        switch (key) {
        case Qt::Key_Left: AKey = 0; centre->MoveRect(-0.1, 0); return;
        case Qt::Key_Right: AKey = 0; centre->MoveRect(0.1, 0); return;
        case Qt::Key_Up: AKey = 0; centre->MoveRect(0, -0.1); return;
        case Qt::Key_Down: AKey = 0; centre->MoveRect(0, 0.1); return;
        case Qt::Key_Insert: AKey = 0; PastePictFromClipboard(); return;
        default: return;
        }
    }
    if (ctrl) {
        // Plus and minus count only on the numeric pad; the same signs on the main keys fall
        // through and do nothing.
        if (ANumPad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
            AKey = 0;
            if (key == Qt::Key_Plus)
                AddHoldCorrection();
            else
                SubHoldCorrection();
            return;
        }
        if (IsEnter(key)) {
            AKey = 0;
            HoldCorrection();
            return;
        }
        // Digits on the pad are left out, so Ctrl with pad 5 does not jump while Ctrl with 5 in
        // the top row goes to mark 5.
        if (!ANumPad)
            if (const int digit = RowDigit(key, false)) {
                AKey = 0;
                JumpToMark(digit);
                return;
            }
        // Up pairs with Left and Down with Right, as SizeRect takes a single factor. Ctrl alone
        // changes the size by one percent a press, Ctrl+Shift by ten.
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up: AKey = 0; centre->SizeRect(1.01); return;
        case Qt::Key_Right:
        case Qt::Key_Down: AKey = 0; centre->SizeRect(0.99); return;
        case Qt::Key_Insert:
        case Qt::Key_C: AKey = 0; CopyPictToClipboard(); return;
        case Qt::Key_Q: AKey = 0; RotateAllPicts(false); return;
        case Qt::Key_W: AKey = 0; RotateAllPicts(true); return;
        case Qt::Key_V: AKey = 0; PastePictFromClipboard(); return;
        default: return;
        }
    }
    if (ctrlShift) {
        // Shift changes the reported key, so RowDigit must also accept the signs: on a German
        // keyboard Ctrl+Shift+2 arrives as the quote sign and still toggles mark 2.
        if (!ANumPad)
            if (const int digit = RowDigit(key, true)) {
                AKey = 0;
                ToggleMark(digit);
                return;
            }
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up: AKey = 0; centre->SizeRect(1.1); return;
        case Qt::Key_Right:
        case Qt::Key_Down: AKey = 0; centre->SizeRect(0.9); return;
        default: return;
        }
    }
}

// ------------------------------------------------------------------- mouse

void TfrmSelect::ViewMouseDown(TSelBitmapViewFrame* AView, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X,
                               int Y)
{
    // Keypad and other flags are masked out so that the exact comparisons below hold. Clicks with
    // Shift, Alt or several modifiers then match no branch and do nothing.
    const Qt::KeyboardModifiers mods =
        AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool left = AButton == Qt::LeftButton;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool none = mods == Qt::NoModifier;
    // Tells whether the click leads towards the start of the list. The left view does so
    // everywhere and the right view nowhere, while the centre view is split in the middle: at a
    // width of 800, X = 399 goes back and X = 400 goes forward. A click from another frame is
    // dropped.
    bool toStart = false;
    if (AView == frmLeftBitmapView)
        toStart = true;
    else if (AView == frmCenterBitmapView)
        toStart = X < AView->pbPict->width() / 2;
    else if (AView != frmRightBitmapView)
        return;
    // A plain left click moves one picture, with Ctrl it goes to the first or last one. The jump
    // menu opens on the outer views only; the position is relative to pbPict and has to be turned
    // into screen coordinates for the popup.
    if (left && ctrl)
        toStart ? GoFirst() : GoLast();
    else if (left && none)
        toStart ? GoPrev() : GoNext();
    else if (AButton == Qt::RightButton && none && AView != frmCenterBitmapView)
        pmJump->popup(AView->pbPict->mapToGlobal(QPoint(X, Y)));
}

// -------------------------------------------------------------- navigation

void TfrmSelect::JumpToIndex(int32_t AIndex)
{
    // The range check serves the callers, which pass indexes unchecked. With an empty list GoFirst
    // asks for 0 and GoLast for -1, and both end here; so does the -1 that IDToIndex gives for a
    // picture no longer in the list.
    if (AIndex < 0 || AIndex >= SelCount())
        return;
    // Staying put is no jump: it would only drop the forward history.
    if (AIndex != FSelIndex) {
        // The picture being left is recorded, so this must come before SetSelIndex; afterwards
        // SelID would already name the target.
        InputList()->AddJumpHistory(SelID());
        SetSelIndex(AIndex);
    }
    Upd(&TfrmSelect::updToolbars);
}

void TfrmSelect::GoFirst()
{
    JumpToIndex(0);
}

// Single steps call SetSelIndex directly and leave the jump history alone. Through JumpToIndex,
// paging through the pictures would add an entry for each one.
void TfrmSelect::GoPrev()
{
    if (SelCount() > 0 && FSelIndex > 0)
        SetSelIndex(FSelIndex - 1);
}

void TfrmSelect::GoNext()
{
    if (SelCount() > 0 && !IsLast())
        SetSelIndex(FSelIndex + 1);
}

void TfrmSelect::GoLast()
{
    JumpToIndex(SelCount() - 1);
}

void TfrmSelect::bJumpBackwardClick()
{
    TInputList* list = InputList();
    // An empty history would still take the current picture for the way
    // forward.
    if (SelCount() < 1 || list->BackwardHistoryCount() < 1)
        return;
    // JumpBackward has already moved the history, so the selection is set with SetSelID.
    // JumpToIndex would record the move as a new jump.
    const int32_t id = list->JumpBackward();
    // A picture bound since is gone: stay where we are rather than show none.
    if (id != -1 && IDToIndex(id) != -1)
        SetSelID(id);
    // Runs even if the picture was gone and the selection stayed, because the history counts have
    // changed all the same.
    Upd(&TfrmSelect::updToolbars);
}

// Mirrors bJumpBackwardClick for the other direction, with the same guard for an empty history and
// for a picture that is gone.
void TfrmSelect::bJumpVorwardClick()
{
    TInputList* list = InputList();
    if (SelCount() < 1 || list->VorwardHistoryCount() < 1)
        return;
    const int32_t id = list->JumpVorward();
    if (id != -1 && IDToIndex(id) != -1)
        SetSelID(id);
    Upd(&TfrmSelect::updToolbars);
}

// Runs on each opening, since the history changes between them. The entries keep the picture's ID
// rather than its index and look the index up again on the click. Choosing one goes through
// JumpToIndex and so counts as a new jump, unlike the two buttons, which walk along the history.
void TfrmSelect::FillHistoryMenu(QMenu* AMenu, bool ABackward)
{
    AMenu->clear();
    TInputList* list = InputList();
    const int n = ABackward ? list->BackwardHistoryCount() : list->VorwardHistoryCount();
    for (int i = 0; i < n; ++i) {
        const int32_t id = ABackward ? list->GetBackwardHistory(i) : list->GetForwardHistory(i);
        QAction* a = AMenu->addAction(QString::number(IDToIndex(id) + 1));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] {
            Guarded([this, id] { JumpToIndex(IDToIndex(id)); });
        });
    }
}

void TfrmSelect::JumpToMark(int32_t AMark)
{
    if (SelCount() < 1)
        return;
    // A mark holds a picture ID, with -1 for a mark that is not set. The second test catches a
    // mark whose picture has left the list; both cases leave selection and history untouched.
    const int32_t id = InputList()->GetMarkierung(AMark);
    if (id == -1 || IDToIndex(id) == -1)
        return;
    // Unlike the other jumps this records where it lands, so that "Zurück"
    // after further steps comes back to the mark.
    InputList()->AddJumpHistory(id);
    SetSelID(id);
    Upd(&TfrmSelect::updToolbars);
}

void TfrmSelect::ToggleMark(int32_t AMark)
{
    if (SelCount() < 1 || AMark < 1 || AMark > TInputList::MarkCount)
        return;
    TInputList* list = InputList();
    const TSelPict* pict = CommandPict();
    // The selected picture stands in when CommandPict has none to offer.
    const int32_t id = pict ? pict->ID() : SelID();
    // If mark 3 is on ID 7, toggling it on picture 7 clears it to -1, while toggling it on picture
    // 9 moves it there. A mark thus sits on one picture at most, though one picture can carry
    // several marks.
    list->SetMarkierung(AMark, list->GetMarkierung(AMark) == id ? -1 : id);
    Upd(&TfrmSelect::updViewInfo);
}

// Searches from the end of the list for a picture that has a group or was discarded, so "last"
// means position in the list and not time. If pictures 0 to 6 are assigned and 7 to 9 are not, it
// goes to 6. With nothing assigned it does nothing.
void TfrmSelect::JumpToLastAssignment()
{
    TInputList* list = InputList();
    for (int32_t i = SelCount() - 1; i >= 0; --i) {
        const TSelPict* p = list->GetSelPict(i);
        if (!p->Group().isEmpty() || p->Cancel()) {
            JumpToIndex(i);
            return;
        }
    }
}

void TfrmSelect::JumpToNumber()
{
    if (SelCount() < 1)
        return;
    TdlgGetSelIndex* dialog = dlgGetSelIndex();
    dialog->SetPictCount(-1);
    // The dialog starts on the current picture. Its result needs no check here, as JumpToIndex
    // rejects an index outside the list.
    dialog->SetSelIndex(FSelIndex);
    if (dialog->Execute())
        JumpToIndex(dialog->SelIndex());
}

// ---------------------------------------------------------------- jump menu

void TfrmSelect::pmJumpPopup()
{
    // All three are rebuilt on each opening, because pictures, assignments, marks and the current
    // position may have changed since the last one.
    FillIndexMenu();
    FillStructureMenu();
    FillMarkMenus();
}

// The depth depends on the number of pictures: up to 20 stand directly in the menu, up to 99 are
// split into tens, and beyond that into hundreds and then tens. The ranges are the one-based
// numbers shown to the user; only addPicts turns them back into indexes.
void TfrmSelect::FillIndexMenu()
{
    // Submenus go with their parent.
    miIndex->clear();
    // QMenu::clear removes the entries, but submenus made with addMenu live on as children of the
    // menu. Without this loop each opening would leave another set of them behind.
    for (QMenu* old : miIndex->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    const int32_t n = SelCount();
    if (n < 1)
        return;
    const int32_t current = FSelIndex + 1;
    // Both lambdas are copied into the fill functions of the submenus, which run after this method
    // has returned. The current number is therefore the one from the time the jump menu opened.
    const auto addPicts = [this, current](QMenu* AMenu, int32_t AFirst, int32_t ALast) {
        TInputList* list = InputList();
        for (int32_t number = AFirst; number <= ALast; ++number) {
            const int32_t index = number - 1;
            QAction* a = AMenu->addAction(PictCaption(index, list->GetSelPict(index)));
            a->setData(index);
            if (number == current) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            connect(a, &QAction::triggered, this, [this, index] { Guarded([this, index] { JumpToIndex(index); }); });
        }
    };
    // Tens are cut down to a multiple of ten: "0" holds 1 to 9.
    const auto addTens = [current, addPicts](QMenu* AMenu, int32_t AFrom, int32_t ATo, int ACaptionModulo) {
        for (int32_t ten = AFrom; ten <= ATo; ten += 10) {
            const int32_t first = std::max(1, ten);
            const int32_t last = std::min(ATo, ten + 9);
            if (first > last)
                continue;
            // The modulo shortens captions below a hundred: in the submenu "200" the ten starting
            // at 230 is shown as "30". The large modulo used for lists up to 99 leaves the number
            // as it is.
            QMenu* sub = AMenu->addMenu(QString::number(ten % ACaptionModulo));
            CheckMenu(sub, current >= first && current <= last);
            FillOnShow(sub, [addPicts, sub, first, last] { addPicts(sub, first, last); });
        }
    };
    if (n <= 20) {
        addPicts(miIndex, 1, n);
    } else if (n <= 99) {
        addTens(miIndex, 0, n, 1000000);
    } else {
        // With 250 pictures this makes "0" for 1 to 99, "100" for 100 to 199 and "200" for 200 to
        // 250. The tens receive the uncut hundred as their start, since addTens raises 0 to 1
        // itself.
        for (int32_t hundred = 0; hundred <= n; hundred += 100) {
            const int32_t first = std::max(1, hundred);
            const int32_t last = std::min(n, hundred + 99);
            QMenu* sub = miIndex->addMenu(QString::number(hundred));
            CheckMenu(sub, current >= first && current <= last);
            FillOnShow(sub, [addTens, sub, hundred, last] { addTens(sub, hundred, last, 100); });
        }
    }
}

// Sorts the pictures into groups and, within them, poses, both in the order of their first
// appearance in the list. The sorting is done at once, but the entries for poses and pictures are
// only made when their submenu opens.
void TfrmSelect::FillStructureMenu()
{
    miStruktur->clear();
    for (QMenu* old : miStruktur->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    TInputList* list = InputList();
    const int32_t n = SelCount();
    struct TNode {
        QString Name;
        std::vector<int32_t> Picts;
    };
    struct TGroup {
        QString Name;
        std::vector<TNode> Poses;
    };
    TNode discarded{QStringLiteral("Verworfen"), {}};
    std::vector<TGroup> groups;
    // Holds positions in the vector and not pointers, because groups moves its elements when it
    // grows. The map only speeds up the search; the vector keeps the order.
    std::map<QString, size_t> groupIndex;
    for (int32_t i = 0; i < n; ++i) {
        const TSelPict* p = list->GetSelPict(i);
        // Tested before the group, so a discarded picture that still has a group appears under
        // "Verworfen" alone. Pictures with neither are left out of this menu.
        if (p->Cancel()) {
            discarded.Picts.push_back(i);
            continue;
        }
        if (p->Group().isEmpty())
            continue;
        auto [it, added] = groupIndex.try_emplace(p->Group(), groups.size());
        if (added)
            groups.push_back(TGroup{p->Group(), {}});
        TGroup& g = groups[it->second];
        const QString pose = p->PoseName();
        auto node = std::find_if(g.Poses.begin(), g.Poses.end(), [&](const TNode& ANode) { return ANode.Name == pose; });
        if (node == g.Poses.end()) {
            g.Poses.push_back(TNode{pose, {}});
            // The push_back may have moved the poses and made the iterator invalid, so it is taken
            // anew.
            node = g.Poses.end() - 1;
        }
        node->Picts.push_back(i);
    }
    const int32_t current = FSelIndex;
    const auto contains = [current](const TNode& ANode) {
        return std::find(ANode.Picts.begin(), ANode.Picts.end(), current) != ANode.Picts.end();
    };
    const auto addNode = [this, current](QMenu* AParent, const TNode& ANode, bool AChecked) {
        QMenu* sub = AParent->addMenu(ANode.Name);
        CheckMenu(sub, AChecked);
        // The list of indexes is copied into the function, as the node belongs to a local or to
        // another menu's fill function.
        FillOnShow(sub, [this, sub, picts = ANode.Picts, current] {
            TInputList* list = InputList();
            for (const int32_t index : picts) {
                // A new column every 25 pictures of the list: a separator
                // keeps the long pose items apart.
                if (index % 25 == 0 && !sub->isEmpty())
                    sub->addSeparator();
                QAction* a = sub->addAction(PictCaption(index, list->GetSelPict(index)));
                a->setData(index);
                if (index == current) {
                    a->setCheckable(true);
                    a->setChecked(true);
                }
                connect(a, &QAction::triggered, this, [this, index] { Guarded([this, index] { JumpToIndex(index); }); });
            }
        });
        return sub;
    };
    if (!discarded.Picts.empty()) {
        addNode(miStruktur, discarded, contains(discarded));
        miStruktur->addSeparator();
    }
    for (TGroup& g : groups) {
        QMenu* groupMenu = miStruktur->addMenu(g.Name);
        // Has to read the poses before the next statement moves them out of the group.
        CheckMenu(groupMenu, std::any_of(g.Poses.begin(), g.Poses.end(), contains));
        // A school has many classes: their poses are made when one opens.
        FillOnShow(groupMenu, [groupMenu, poses = std::move(g.Poses), contains, addNode] {
            for (const TNode& pose : poses)
                addNode(groupMenu, pose, contains(pose));
        });
    }
    // With nothing assigned or discarded the submenu would open empty, so it is disabled instead.
    miStruktur->setEnabled(!miStruktur->isEmpty());
}

void TfrmSelect::FillMarkMenus()
{
    TInputList* list = InputList();
    // Writes to the actions that SetupKeyCommands made for the marks 1 to 9. If MarkCount were
    // raised beyond that, the loops there and both arrays would have to grow with it.
    for (int n = 1; n <= TInputList::MarkCount; ++n) {
        const int32_t id = list->GetMarkierung(n);
        const QString caption = id == -1 ? QStringLiteral("M%1   ---    ").arg(n)
                                         : QStringLiteral("M%1   %2    ").arg(n).arg(id + 1);
        miMarkJump[size_t(n - 1)]->setText(caption);
        miMarkToggle[size_t(n - 1)]->setText(caption);
    }
}

// ------------------------------------------------------------ view commands

void TfrmSelect::ToggleViewReference()
{
    // The reference picture is put into the cache before Upd runs, and only if it has no entry
    // there yet, so that switching the view off and on does not add a second reference.
    TInputList* list = InputList();
    list->SetViewReference(!list->ViewReference());
    // The left view asks the cache for the reference picture.
    if (list->ViewReference() && SelCount() > 0 && !FBitmapCache->GetBitmapItem(SelBitmapViewFRM::ReferencePictID))
        BitmapViewFRM::CacheUpdate(FBitmapCache.get(),
                                   [this] { FBitmapCache->AddRef(SelBitmapViewFRM::ReferencePictID, 1); });
    Upd(&TfrmSelect::updViewVisibility, &TfrmSelect::updViewIDs, &TfrmSelect::updToolbars);
    if (!list->ViewReference())
        RepaintView(frmLeftBitmapView);
}

// Goes round from one view to two, to three and back to one, with the same updates as the mode
// buttons.
void TfrmSelect::CycleViewMode()
{
    TInputList* list = InputList();
    switch (list->ViewMode()) {
    case TViewMode::vmOne: list->SetViewMode(TViewMode::vmTwo); break;
    case TViewMode::vmTwo: list->SetViewMode(TViewMode::vmThree); break;
    case TViewMode::vmThree: list->SetViewMode(TViewMode::vmOne); break;
    }
    Upd(&TfrmSelect::updViewVisibility, &TfrmSelect::updViewIDs, &TfrmSelect::updToolbars);
}

void TfrmSelect::bViewThumbClick()
{
    if (OnChangeView)
        OnChangeView(this, TViewState::vs_SelThumbnail);
}

void TfrmSelect::bFullScreenClick()
{
    // The flag is switched before the handler is called, so a handler that reads it from
    // FotavexAppl finds the new state. The handler may be unset.
    FotavexAppl->SetFullscreen(!FotavexAppl->Fullscreen());
    Upd(&TfrmSelect::updToolbars);
    if (OnFullscreen)
        OnFullscreen(this);
}
