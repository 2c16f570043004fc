// The selection page worked from the keyboard and the mouse, through the
// real main window on the application's own input list: which keys the page
// takes in each state and what they do, the clicks on the three views, the
// jump history with "Zurück" and "Vorwärts", the marks, the jump menu with
// its index and structure and the view commands.
#include "App/Main_Select.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/GetSelIndexDLG.h"
#include "Data/Clipping.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using SelConst::TInputState;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {
using SelectTest::WaitFor;

// Sees the keys that the main window left to the widget they were sent to.
class TKeyProbe : public QObject {
public:
    // Key codes without their modifiers. Press empties the set before it sends, so after a Press
    // it speaks of that key alone.
    std::set<int> Seen;

protected:
    // Watches without interfering: an application-wide filter runs before one on the widget, so a
    // key swallowed there is never recorded here, while a key that does arrive is noted and then
    // goes on to the page.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // Releases are left out, since Press sends one after each press and it would count a key
        // as seen whose press had been taken.
        if (AEvent->type() == QEvent::KeyPress)
            Seen.insert(static_cast<QKeyEvent*>(AEvent)->key());
        // The base version returns false, so the page still gets the event after it was noted.
        return QObject::eventFilter(AWatched, AEvent);
    }
};

// The captions in menu order without the separators, so a position in this list need not be the
// position in actions(): in the structure menu "Klasse 1a" is caption 1, while action 1 is the
// separator.
QStringList Captions(const QMenu* AMenu)
{
    QStringList list;
    for (const QAction* a : AMenu->actions())
        if (!a->isSeparator())
            list << a->text();
    return list;
}

// The caption must match exactly, with its three spaces in an entry like "5   [IMG_0005.JPG]". Of
// two equal captions the first is returned, and a caption that is not there gives null.
QAction* ActionOf(const QMenu* AMenu, const QString& ACaption)
{
    for (QAction* a : AMenu->actions())
        if (a->text() == ACaption)
            return a;
    return nullptr;
}

// The submenu of that caption, filled as when it opens.
QMenu* Sub(const QMenu* AMenu, const QString& ACaption)
{
    QAction* a = ActionOf(AMenu, ACaption);
    // Null both for an unknown caption and for an entry that opens no submenu.
    if (!a || !a->menu())
        return nullptr;
    // The signal alone fills the submenu, without opening it on screen. Slots in the same thread
    // have run when emit returns, so the caller can read the entries at once.
    emit a->menu()->aboutToShow();
    return a->menu();
}

// Puts the probe behind the main window's key handling. A test adds pictures, calls ShowPage to
// select one and then sends keys with Press, whose result comes from what the probe did or did not
// see.
class SelectKeys : public SelectTest::TSelectPageTest {
protected:
    void SetUp() override
    {
        TSelectPageTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this asks before
        // it touches Page.
        if (!SetUpDone())
            return;
        Page->installEventFilter(&Probe);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a SetUp that failed, so there may be no page to take
        // the probe from.
        if (Page)
            Page->removeEventFilter(&Probe);
        TSelectPageTest::TearDown();
    }
    // ACount camera pictures, imported; AImport false: only registered,
    // with files that are not there (for long lists).
    void AddPictures(int ACount, bool AImport = true)
    {
        if (AImport) {
            TSelectPageTest::AddPictures(ACount);
            // An ASSERT inside the called helper ends just that helper; without this check the
            // import would start on an incomplete list.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(ImportAll());
            return;
        }
        // ImportAll is not run on this path, so the state is set by hand. Numbering goes on from
        // call to call: 20 pictures and then 1 more end with IMG_0021.JPG.
        for (int i = 0; i < ACount; ++i)
            AddInput(NextCameraFile())->SetSelImportState(TSelImportState::sisError);
    }
    // The list gets its state and index before the window switches to the page, and the events are
    // run so that the page has followed when its index is checked. With -1 the list reports
    // is_None afterwards, although is_Select was set first.
    void ShowPage(int AIndex = 0)
    {
        List->SetState(TInputState::is_Select);
        List->SetCurrentIndex(AIndex);
        Form->SetViewState(TViewState::vs_Input);
        QApplication::processEvents();
        ASSERT_EQ(Page->SelIndex(), AIndex);
    }
    // Sends the key to the page through the main window; true when taken.
    bool Press(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        // Without this a key seen in an earlier call would make the same key look untaken now.
        Probe.Seen.clear();
        // As the system delivers it; QTest knows no dead or shifted keys.
        QKeyEvent press(QEvent::KeyPress, AKey, AMods);
        // sendEvent delivers before it returns and does not take ownership, so the events can live
        // on the stack and the probe has its answer by the end of the function.
        QApplication::sendEvent(Page, &press);
        QKeyEvent release(QEvent::KeyRelease, AKey, AMods);
        QApplication::sendEvent(Page, &release);
        // Lets refreshes that the command has posted run before the caller checks the page.
        QApplication::processEvents();
        // Taken means that the key never got as far as the page's own filter; it says nothing
        // about whether a command had an effect.
        return !Probe.Seen.count(AKey);
    }
    // Marks and the jump history hold picture IDs, not positions, so the tests translate an index
    // through here before they compare.
    int32_t ID(int AIndex) const { return List->GetSelPict(AIndex)->ID(); }
    // Looked up anew at each call, because the keys under test move the selection. The page must
    // have a picture selected.
    TSelPict* Current() const { return List->GetSelPict(Page->SelIndex()); }
    // Closes every modal dialog that a key of another command opens.
    void CloseDialogs()
    {
        // A modal dialog keeps the Press that opened it from returning, but its own event loop
        // still runs timers. So this one goes on ticking every 50 ms and rejects the dialog from
        // inside. It belongs to the main window and keeps running until that is deleted, which
        // covers the rest of the test.
        auto* t = new QTimer(Form.get());
        t->setInterval(50);
        QObject::connect(t, &QTimer::timeout, t, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        t->start();
    }

    // The fixture owns the probe; the page merely refers to it between SetUp and TearDown.
    TKeyProbe Probe;
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// Tells the number pad from the main row, which send the same key code: 1 with this flag lowers
// the blue bar, while 1 without it belongs to another command.
constexpr Qt::KeyboardModifiers Pad = Qt::KeypadModifier;
}

// Two states in which the page holds back: with no selection Enter opens one and other keys pass
// through, and while a selection is running even Enter passes through.
TEST_F(SelectKeys, NoSelectionTakesOnlyEnterAndARunningOneNoKey)
{
    ShowPage(-1);
    ASSERT_EQ(List->State(), TInputState::is_None);
    // The click that Enter causes may bring up a dialog, which would hold Press until somebody
    // closes it.
    CloseDialogs();
    int opened = 0;
    QObject::connect(Page->bSelectOpen, &QAbstractButton::clicked, [&] { ++opened; });
    // A disabled button ignores click(), and then Enter could not be counted.
    Page->bSelectOpen->setEnabled(true);
    EXPECT_TRUE(Press(Qt::Key_Return));
    EXPECT_EQ(opened, 1);
    // Key_Enter is the Enter of the number pad, so it is sent with the pad flag as a real keyboard
    // does.
    EXPECT_TRUE(Press(Qt::Key_Enter, Pad));
    EXPECT_EQ(opened, 2);
    // The first entry fixes the pair type for the braced ones after it. Ctrl+Return is among the
    // keys left alone, which shows that the modifiers count as well as the key.
    for (const auto& [key, mods] : {std::pair{Qt::Key_Return, Ctrl}, {Qt::Key_Space, None}, {Qt::Key_Escape, None},
                                    {Qt::Key_1, None}, {Qt::Key_F12, None}})
        EXPECT_FALSE(Press(key, mods)) << key;
    EXPECT_EQ(opened, 2);

    AddPictures(3);
    ShowPage(1);
    List->SetState(TInputState::is_Run);
    for (const auto& [key, mods] : {std::pair{Qt::Key_Return, None}, {Qt::Key_Space, None}, {Qt::Key_Home, None},
                                    {Qt::Key_Escape, None}, {Qt::Key_3, CtrlShift}, {Qt::Key_7, Pad}})
        EXPECT_FALSE(Press(key, mods)) << key;
    EXPECT_EQ(Page->SelIndex(), 1);
    // -1 stands for a mark that is not set; Ctrl+Shift+3 would have put picture 1 there.
    EXPECT_EQ(List->GetMarkierung(3), -1);
    EXPECT_EQ(opened, 2);
}

// A table of keys, each pressed from the same starting state and followed by its own check. After
// it come the step lengths, the end of the list, the keys that must pass through and those that
// are merely known to be taken.
TEST_F(SelectKeys, EachKeyOfTheSelectionDoesItsCommand)
{
    AddPictures(6);
    List->SetViewMode(TViewMode::vmThree);
    ShowPage(2);
    // With lab correction on, the pad keys are swallowed without effect and the pad rows of the
    // table would fail.
    ASSERT_FALSE(Appl->Project()->LabCorrection());
    int cleared = 0;
    QObject::connect(Page->bCorrectClear, &QAbstractButton::clicked, [&] { ++cleared; });
    Page->bCorrectClear->setEnabled(true);

    // Check runs after the key was sent and reads the page at that moment; the values it compares
    // with are those of its own round.
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        std::function<void()> Check;
    };
    const auto at = [this](int AIndex) { return [this, AIndex] { EXPECT_EQ(Page->SelIndex(), AIndex); }; };
    // The crop frame just before the key. The checks below hold these by reference, so they see
    // what the loop stored last and not the zeros given here.
    double dx = 0, dy = 0, size = 0;
    // Two comparisons per axis settle the direction. For moved(-1, 0) dx must be smaller and not
    // larger, and dy neither larger nor smaller, which means exactly unchanged.
    const auto moved = [&](int ASignX, int ASignY) {
        return [&, ASignX, ASignY] {
            const TClipping* c = Current()->Clipping();
            EXPECT_EQ(c->dx() > dx, ASignX > 0);
            EXPECT_EQ(c->dx() < dx, ASignX < 0);
            EXPECT_EQ(c->dy() > dy, ASignY > 0);
            EXPECT_EQ(c->dy() < dy, ASignY < 0);
        };
    };
    // The loop starts at 0.9, so a factor of 1.01 should give 0.909, and the largest one, 1.1,
    // gives 0.99 and still stays below 1.
    const auto sized = [&](double AFactor) {
        return [&, AFactor] { EXPECT_NEAR(Current()->Clipping()->Size(), size * AFactor, 1e-6); };
    };
    // The loop sets the bars to 10, so one step down on a bar with a Delta of 5 would have to end
    // at 5. Delta is read from the bar, so a changed step width needs no change here.
    const auto bar = [](TQLTrackBar* ABar, int ASteps) {
        return [ABar, ASteps] { EXPECT_EQ(ABar->Value(), 10 + ASteps * ABar->Delta()) << ABar->objectName().toStdString(); };
    };
    // The bar stood at 10 before the key, so 0 can't be left over from the start.
    const auto reset = [](TQLTrackBar* ABar) { return [ABar] { EXPECT_EQ(ABar->Value(), 0); }; };
    const TCase cases[] = {
        {Qt::Key_Space, None, at(3)},
        {Qt::Key_PageDown, None, at(3)},
        {Qt::Key_PageUp, None, at(1)},
        {Qt::Key_Home, None, at(0)},
        {Qt::Key_End, None, at(5)},
        {Qt::Key_Home, Pad, at(0)},   // the pad's 7 without Num Lock
        {Qt::Key_Left, None, moved(-1, 0)},
        {Qt::Key_Right, None, moved(1, 0)},
        {Qt::Key_Up, None, moved(0, -1)},
        {Qt::Key_Down, Shift, moved(0, 1)},
        {Qt::Key_Left, Ctrl, sized(1.01)},
        {Qt::Key_Down, Ctrl, sized(0.99)},
        {Qt::Key_Up, CtrlShift, sized(1.1)},
        {Qt::Key_Right, CtrlShift, sized(0.9)},
        {Qt::Key_B, None, [this] { EXPECT_TRUE(Current()->Retusche()); }},
        {Qt::Key_1, Pad, bar(Page->tbBlue, -1)},
        {Qt::Key_2, Pad, reset(Page->tbBlue)},
        {Qt::Key_6, Pad, bar(Page->tbGreen, 1)},
        {Qt::Key_7, Pad, bar(Page->tbRed, -1)},
        {Qt::Key_8, Pad, reset(Page->tbRed)},
        {Qt::Key_9, Pad, bar(Page->tbRed, 1)},
        {Qt::Key_Asterisk, Pad, bar(Page->tbContrast, 1)},
        {Qt::Key_Slash, Pad, bar(Page->tbContrast, -1)},
        {Qt::Key_Plus, Pad, bar(Page->tbIntensity, 1)},
        {Qt::Key_Minus, Pad, bar(Page->tbIntensity, -1)},
        {Qt::Key_0, Pad, [&] { EXPECT_EQ(cleared, 1); }},
        {Qt::Key_F5, None, [this] { EXPECT_TRUE(List->ViewReference()); }},
        {Qt::Key_F6, None, [this] { EXPECT_EQ(List->ViewMode(), TViewMode::vmOne); }},
        {Qt::Key_4, CtrlShift, [this] { EXPECT_EQ(List->GetMarkierung(4), ID(2)); }},
        // What the German layout reports for Ctrl+Shift+1.
        {Qt::Key_Exclam, CtrlShift, [this] { EXPECT_EQ(List->GetMarkierung(1), ID(2)); }},
        {Qt::Key_9, Ctrl, at(5)},   // mark 9 is set on the last picture below
    };
    for (const TCase& c : cases) {
        // Earlier rows change the view mode, the reference, the retouching mark and the crop, so
        // all of that is put back for each row. The index comes first, because Current() in the
        // next lines means the picture selected here.
        Page->SetSelIndex(2);
        // Aims Ctrl+9 at the last picture, index 5, far from the start at 2.
        List->SetMarkierung(9, ID(5));
        List->SetViewMode(TViewMode::vmThree);
        List->SetViewReference(false);
        Current()->SetRetusche(false);
        Current()->Clipping()->SetSize(0.9);
        Current()->Clipping()->Setdx(0);
        Current()->Clipping()->Setdy(0);
        // The crop was changed in the data behind the page's back, so the page is refreshed. The
        // bars are set after that, so that 10 is what stands there when the key arrives.
        Page->UpdateProjectData();
        for (TQLTrackBar* b : {Page->tbRed, Page->tbGreen, Page->tbBlue, Page->tbContrast, Page->tbIntensity})
            b->SetValue(10);
        QApplication::processEvents();
        // Read back instead of assuming 0 and 0.9, so the checks still compare with the true start
        // if a value was adjusted on the way.
        dx = Current()->Clipping()->dx();
        dy = Current()->Clipping()->dy();
        size = Current()->Clipping()->Size();
        // The pad flag is cut from the key sequence and added as words, so a failing row reads
        // like "1 (pad)".
        SCOPED_TRACE(QKeySequence(int(c.Mods & ~Qt::KeypadModifier) | c.Key).toString().toStdString()
                     + (c.Mods & Pad ? " (pad)" : ""));
        EXPECT_TRUE(Press(c.Key, c.Mods));
        c.Check();
    }

    // A tenth of the picture with Shift, a hundredth without.
    Page->SetSelIndex(2);
    // A smaller crop than the 0.9 of the table leaves the frame more room to move before it meets
    // the edge.
    Current()->Clipping()->SetSize(0.75);
    Current()->Clipping()->Setdx(0);
    Page->UpdateProjectData();
    const double x0 = Current()->Clipping()->dx();
    Press(Qt::Key_Right);
    const double small = Current()->Clipping()->dx() - x0;
    Press(Qt::Key_Right, Shift);
    // The second key adds to the first, so the first step is taken off again: a hundredth and then
    // a tenth make 0.11 together, and 0.11 less 0.01 leaves 0.1.
    const double large = Current()->Clipping()->dx() - x0 - small;
    // The edge of the picture may stop the long step short.
    EXPECT_GT(small, 0.0);
    // A full long step would be ten times the short one; asking for more than five accepts one
    // that the edge has shortened.
    EXPECT_GT(large, 5 * small);

    // Space on the last picture stays there and is still taken.
    Page->SetSelIndex(5);
    EXPECT_TRUE(Press(Qt::Key_Space));
    EXPECT_EQ(Page->SelIndex(), 5);

    // Keys without a command go on to the focused control.
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_X, None}, {Qt::Key_Space, Qt::AltModifier}, {Qt::Key_Space, Ctrl}, {Qt::Key_B, Ctrl},
          {Qt::Key_Home, Shift}, {Qt::Key_5, Ctrl | Pad}, {Qt::Key_Plus, None}, {Qt::Key_F1, None},
          {Qt::Key_1, Qt::AltModifier}, {Qt::Key_Insert, None}})
        EXPECT_FALSE(Press(key, mods)) << QKeySequence(int(mods & ~Qt::KeypadModifier) | key).toString().toStdString();

    // The keys of the other commands are taken; what they do is theirs.
    // Binding comes last: it may empty the list.
    CloseDialogs();
    // Only the taking is checked here. The circumflex is listed twice because a layout may report
    // it as a plain or as a dead key.
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_Escape, None}, {Qt::Key_AsciiCircum, None}, {Qt::Key_Dead_Circumflex, None},
          {Qt::Key_1, None}, {Qt::Key_9, None}, {Qt::Key_0, None}, {Qt::Key_D, None}, {Qt::Key_E, None},
          {Qt::Key_G, None}, {Qt::Key_Q, None}, {Qt::Key_W, None}, {Qt::Key_R, None}, {Qt::Key_Return, Ctrl},
          {Qt::Key_Enter, Ctrl | Pad}, {Qt::Key_Insert, Ctrl}, {Qt::Key_C, Ctrl}, {Qt::Key_V, Ctrl},
          {Qt::Key_Insert, Shift}, {Qt::Key_Q, Ctrl}, {Qt::Key_W, Ctrl}, {Qt::Key_Plus, Ctrl | Pad},
          {Qt::Key_Minus, Ctrl | Pad}, {Qt::Key_F12, None}}) {
        // A command from an earlier round may have shortened the list, and index 2 needs at least
        // three pictures.
        if (List->PictCount() > 2)
            Page->SetSelIndex(2);
        EXPECT_TRUE(Press(key, mods)) << QKeySequence(int(mods & ~Qt::KeypadModifier) | key).toString().toStdString();
    }
}

// Swallowed means that Press reports the key as taken while the bars, the clear button and the
// selection stay as they were.
TEST_F(SelectKeys, WithLabCorrectionThePadIsSwallowedAndLettersStillWork)
{
    AddPictures(3);
    Appl->Project()->SetLabCorrection(true);
    ShowPage(1);
    Page->UpdateProjectData();
    // A value other than 0, so that both pad 9, a step up, and pad 8, the reset, would show if
    // they still worked.
    Page->tbRed->SetValue(10);
    int cleared = 0;
    QObject::connect(Page->bCorrectClear, &QAbstractButton::clicked, [&] { ++cleared; });
    for (const int key : {Qt::Key_9, Qt::Key_8, Qt::Key_0, Qt::Key_Plus, Qt::Key_Asterisk})
        EXPECT_TRUE(Press(key, Pad)) << key;
    EXPECT_EQ(Page->tbRed->Value(), 10);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(Page->SelIndex(), 1);
    EXPECT_TRUE(Press(Qt::Key_B));
    EXPECT_TRUE(Current()->Retusche());
    EXPECT_TRUE(Press(Qt::Key_Space));
    EXPECT_EQ(Page->SelIndex(), 2);
}

// Follows the two history lists through a chain of jumps; entry 0 is the newest. Each part starts
// from where the one before ended, so a step added in between changes the numbers below it.
TEST_F(SelectKeys, TheJumpHistoryReturnsToThePictureLeft)
{
    AddPictures(6);
    ShowPage(2);
    // Steps are no jumps.
    Press(Qt::Key_Space);
    Press(Qt::Key_PageUp);
    // Space went to 3 and Page Up back to 2, so the Home below leaves picture 2.
    EXPECT_EQ(List->BackwardHistoryCount(), 0);
    EXPECT_FALSE(Page->bJumpBackward->isEnabled());

    Press(Qt::Key_Home);
    EXPECT_EQ(List->GetBackwardHistory(0), ID(2));
    Press(Qt::Key_End);
    // Backward now holds 0 and then 2, the newest in front.
    EXPECT_EQ(List->GetBackwardHistory(0), ID(0));
    EXPECT_EQ(Page->SelIndex(), 5);
    // Home on the first picture again moves nowhere and keeps the way forward.
    ASSERT_TRUE(Page->bJumpBackward->isEnabled());
    // Going back to 0 takes that entry off the backward list and puts 5, the picture left, on the
    // forward list.
    QTest::mouseClick(Page->bJumpBackward, Qt::LeftButton);
    EXPECT_EQ(Page->SelIndex(), 0);
    Press(Qt::Key_Home);
    // Had Home counted as a jump, the forward entry for picture 5 would be gone.
    EXPECT_EQ(List->VorwardHistoryCount(), 1);
    // Back once more: the page is on 2, backward is empty, and forward holds 0 and then 5.
    QTest::mouseClick(Page->bJumpBackward, Qt::LeftButton);
    EXPECT_EQ(Page->SelIndex(), 2);
    EXPECT_EQ(List->BackwardHistoryCount(), 0);
    EXPECT_FALSE(Page->bJumpBackward->isEnabled());
    ASSERT_TRUE(Page->bJumpVorward->isEnabled());
    QTest::mouseClick(Page->bJumpVorward, Qt::LeftButton);
    EXPECT_EQ(Page->SelIndex(), 0);

    // The menus, newest first, by picture number.
    emit Page->pmJumpBackward->aboutToShow();
    emit Page->pmJumpVorward->aboutToShow();
    // One step forward has put 2 on the backward list and left 5 on the forward one; as picture
    // numbers, counted from one, these are 3 and 6.
    EXPECT_EQ(Captions(Page->pmJumpBackward), QStringList{QStringLiteral("3")});
    EXPECT_EQ(Captions(Page->pmJumpVorward), QStringList{QStringLiteral("6")});
    Page->pmJumpVorward->actions().front()->trigger();
    EXPECT_EQ(Page->SelIndex(), 5);
    EXPECT_EQ(List->GetBackwardHistory(0), ID(0));
    emit Page->pmJumpBackward->aboutToShow();
    EXPECT_EQ(Captions(Page->pmJumpBackward), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

    // A mark records the marked picture itself; a second toggle clears it.
    Page->SetSelIndex(1);
    EXPECT_TRUE(Press(Qt::Key_4, CtrlShift));
    EXPECT_EQ(List->GetMarkierung(4), ID(1));
    Press(Qt::Key_Space);
    Press(Qt::Key_Space);
    // Two steps led from 1 to 3, yet the history gets the ID of picture 1, the target, and not
    // that of picture 3, which was left. Other jumps record the picture left.
    EXPECT_TRUE(Press(Qt::Key_4, Ctrl));
    EXPECT_EQ(Page->SelIndex(), 1);
    EXPECT_EQ(List->GetBackwardHistory(0), ID(1));
    EXPECT_TRUE(Press(Qt::Key_4, CtrlShift));
    EXPECT_EQ(List->GetMarkierung(4), -1);
    EXPECT_TRUE(Press(Qt::Key_4, Ctrl));
    EXPECT_EQ(Page->SelIndex(), 1) << "an empty mark goes nowhere";

    // "letzte Zuweisung": the last picture with a group or discarded.
    List->GetSelPict(3)->SetGroup(QStringLiteral("Klasse 1a"));
    List->GetSelPict(0)->SetCancel(true);
    Page->SetSelIndex(5);
    // Two pictures qualify, 3 by its group and 0 as discarded; the later one in the list wins.
    // Once 3 loses its group, the second call falls back to 0.
    Page->letzteBearbeitung1->trigger();
    EXPECT_EQ(Page->SelIndex(), 3);
    EXPECT_EQ(List->GetBackwardHistory(0), ID(5));
    List->GetSelPict(3)->SetGroup(QString());
    Page->letzteBearbeitung1->trigger();
    EXPECT_EQ(Page->SelIndex(), 0);

    // "Springen zu ...": the dialog starts on the current number.
    int shown = -1;
    // Set up before the command, because trigger() does not return while the dialog is open; the
    // timer then fires in the dialog's own event loop. If another kind of window is up, shown
    // keeps its -1.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TdlgGetSelIndex*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = d->SpinEdit1->value();
        d->SpinEdit1->setValue(5);
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    });
    Page->Springenzu1->trigger();
    // The page was on index 0, which the dialog shows as 1; the 5 typed in leads to index 4.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Page->SelIndex(), 4);
    EXPECT_EQ(List->GetBackwardHistory(0), ID(0));
}

// A plain click on a side view goes one picture that way and Ctrl goes to that end of the list,
// while Shift moves nothing, even together with Ctrl.
TEST_F(SelectKeys, ClicksOnTheViewsStepAndJump)
{
    AddPictures(6);
    List->SetViewMode(TViewMode::vmThree);
    ShowPage(2);
    TSelBitmapViewFrame* left = Page->frmLeftBitmapView;
    TSelBitmapViewFrame* centre = Page->frmCenterBitmapView;
    TSelBitmapViewFrame* right = Page->frmRightBitmapView;
    const auto middle = [](TSelBitmapViewFrame* AView) { return AView->pbPict->rect().center(); };
    // The centre view takes clicks on its picture for the crop frame: only
    // the margin beside it navigates.
    const QPoint centreLeft(2, 2);
    // Mirrors the left point: with a width of 400 the columns end at 399, and 397 leaves two
    // columns beside it, just as x = 2 does.
    const QPoint centreRight(centre->pbPict->width() - 3, 2);
    struct TCase {
        TSelBitmapViewFrame* View;
        Qt::KeyboardModifiers Mods;
        QPoint Pos;
        int From, To;
    };
    // The last two numbers are the index before and after the click. The final row clicks past
    // both ends, where the selection has to stay.
    const TCase cases[] = {
        {left, None, middle(left), 2, 1},       {left, Ctrl, middle(left), 2, 0},
        {left, Shift, middle(left), 2, 2},      {right, None, middle(right), 2, 3},
        {right, Ctrl, middle(right), 2, 5},     {right, Ctrl | Shift, middle(right), 2, 2},
        {centre, None, centreLeft, 2, 1},       {centre, None, centreRight, 2, 3},
        {centre, Ctrl, centreLeft, 2, 0},       {centre, Ctrl, centreRight, 2, 5},
        {left, None, middle(left), 0, 0},       {right, None, middle(right), 5, 5},
    };
    for (const TCase& c : cases) {
        Page->SetSelIndex(c.From);
        // Lets the views follow the new selection before the click reaches them.
        QApplication::processEvents();
        QTest::mouseClick(c.View->pbPict, Qt::LeftButton, c.Mods, c.Pos);
        EXPECT_EQ(Page->SelIndex(), c.To) << c.View->objectName().toStdString() << " " << c.Pos.x() << " from "
                                          << c.From;
    }
    // A right click beside opens the jump menu.
    for (TSelBitmapViewFrame* view : {left, right}) {
        Page->SetSelIndex(2);
        QApplication::processEvents();
        QTest::mouseClick(view->pbPict, Qt::RightButton, None, middle(view));
        EXPECT_TRUE(Page->pmJump->isVisible()) << view->objectName().toStdString();
        // Closed again in each round, otherwise the second view would pass on the menu that the
        // first one had opened.
        Page->pmJump->hide();
    }
    // The wheel's four notches end in the page's step buttons.
    Page->SetSelIndex(2);
    Page->bNextClick();
    EXPECT_EQ(Page->SelIndex(), 3);
    Page->bPrevClick();
    Page->bPrevClick();
    EXPECT_EQ(Page->SelIndex(), 1);
}

// The index menu grows with the list: flat up to 20 pictures, tens from 21, hundreds over tens at
// 250. The list is filled up in three stages, so the later parts build on the groups, marks and
// names of the earlier ones.
TEST_F(SelectKeys, TheJumpMenuListsIndexStructureAndMarks)
{
    // Twenty pictures: the pictures themselves, no structure yet.
    AddPictures(20, false);
    ShowPage(4);
    emit Page->pmJump->aboutToShow();
    QStringList twenty;
    // The file number is padded to four digits: 5 becomes "5   [IMG_0005.JPG]".
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("%1   [IMG_%2.JPG]").arg(i).arg(i, 4, 10, QChar(u'0'));
    EXPECT_EQ(Captions(Page->miIndex), twenty);
    // Entry 4 of the list is picture 5, the one selected by index 4.
    EXPECT_TRUE(ActionOf(Page->miIndex, twenty[4])->isChecked());
    EXPECT_FALSE(ActionOf(Page->miIndex, twenty[5])->isChecked());
    // No picture has a group or is discarded yet, so there is nothing to build a structure from.
    EXPECT_FALSE(Page->miStruktur->isEnabled());
    EXPECT_EQ(Captions(Page->pmJump), (QStringList{QStringLiteral("Index"), QStringLiteral("Struktur"),
                                                   QStringLiteral("Markierung"), QStringLiteral("letzte Zuweisung"),
                                                   QStringLiteral("Springen zu ...")}));

    // Twenty-one: tens, "0" holding 1 to 9.
    AddPictures(1, false);
    // By picture number: 1 and 5 are portraits of Klasse 1a, 4 its group picture, 3 the group
    // picture of Klasse 1b, and 2 is discarded. The menu order checked below follows from this
    // sequence.
    List->GetSelPict(0)->SetGroup(QStringLiteral("Klasse 1a"));
    List->GetSelPict(0)->SetPoseName(QStringLiteral("Portrait"));
    List->GetSelPict(1)->SetCancel(true);
    List->GetSelPict(2)->SetGroup(QStringLiteral("Klasse 1b"));
    List->GetSelPict(2)->SetPoseName(QStringLiteral("Gruppe"));
    List->GetSelPict(3)->SetGroup(QStringLiteral("Klasse 1a"));
    List->GetSelPict(3)->SetPoseName(QStringLiteral("Gruppe"));
    List->GetSelPict(4)->SetGroup(QStringLiteral("Klasse 1a"));
    List->GetSelPict(4)->SetPoseName(QStringLiteral("Portrait"));
    List->SetMarkierung(2, ID(4));
    // Index 3 is picture 4, so the tick has to sit on "0" in the index and on Klasse 1a and Gruppe
    // in the structure.
    Page->SetSelIndex(3);
    emit Page->pmJump->aboutToShow();
    EXPECT_EQ(Captions(Page->miIndex), (QStringList{QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("20")}));
    EXPECT_TRUE(ActionOf(Page->miIndex, QStringLiteral("0"))->isChecked());
    EXPECT_FALSE(ActionOf(Page->miIndex, QStringLiteral("10"))->isChecked());
    // Nine and not ten, because there is no picture 0.
    EXPECT_EQ(Captions(Sub(Page->miIndex, QStringLiteral("0"))).size(), 9);
    EXPECT_EQ(Captions(Sub(Page->miIndex, QStringLiteral("10"))).front(), QStringLiteral("10   [IMG_0010.JPG]"));
    QMenu* last = Sub(Page->miIndex, QStringLiteral("20"));
    EXPECT_EQ(Captions(last), (QStringList{QStringLiteral("20   [IMG_0020.JPG]"), QStringLiteral("21   [IMG_0021.JPG]")}));

    // The structure: discarded on top, then the groups as they come, their
    // poses below them.
    EXPECT_TRUE(Page->miStruktur->isEnabled());
    EXPECT_EQ(Captions(Page->miStruktur),
              (QStringList{QStringLiteral("Verworfen"), QStringLiteral("Klasse 1a"), QStringLiteral("Klasse 1b")}));
    // Captions leaves separators out, so the line under "Verworfen" has to be looked up among the
    // actions themselves.
    EXPECT_TRUE(Page->miStruktur->actions()[1]->isSeparator());
    QMenu* klasse1a = Sub(Page->miStruktur, QStringLiteral("Klasse 1a"));
    // Portrait comes first because picture 1 brings it before picture 4 brings Gruppe.
    EXPECT_EQ(Captions(klasse1a), (QStringList{QStringLiteral("Portrait"), QStringLiteral("Gruppe")}));
    EXPECT_EQ(Captions(Sub(klasse1a, QStringLiteral("Portrait"))),
              (QStringList{QStringLiteral("1   [IMG_0001.JPG]"), QStringLiteral("5   [IMG_0005.JPG]")}));
    EXPECT_EQ(Captions(Sub(Page->miStruktur, QStringLiteral("Verworfen"))), QStringList{QStringLiteral("2   [IMG_0002.JPG]")});
    EXPECT_TRUE(ActionOf(Page->miStruktur, QStringLiteral("Klasse 1a"))->isChecked());
    EXPECT_FALSE(ActionOf(Page->miStruktur, QStringLiteral("Klasse 1b"))->isChecked());
    EXPECT_TRUE(ActionOf(klasse1a, QStringLiteral("Gruppe"))->isChecked());
    EXPECT_FALSE(ActionOf(klasse1a, QStringLiteral("Portrait"))->isChecked());
    EXPECT_TRUE(ActionOf(Sub(klasse1a, QStringLiteral("Gruppe")), QStringLiteral("4   [IMG_0004.JPG]"))->isChecked());

    // Marks: the marked picture's ID, one based.
    EXPECT_EQ(Page->miMarkJump[0]->text(), QStringLiteral("M1   ---    "));
    // The arrays count from 0 and the marks from 1, so entry 1 is mark 2.
    EXPECT_EQ(Page->miMarkJump[1]->text(), QStringLiteral("M2   %1    ").arg(ID(4) + 1));
    EXPECT_EQ(Page->miMarkToggle[1]->text(), Page->miMarkJump[1]->text());
    EXPECT_EQ(Page->miMarkJump[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(Page->miMarkToggle[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    Page->miMarkJump[1]->trigger();
    EXPECT_EQ(Page->SelIndex(), 4);
    // The jump has just selected the marked picture, so toggling the mark there clears it.
    Page->miMarkToggle[1]->trigger();
    EXPECT_EQ(List->GetMarkierung(2), -1);

    // An index item records the picture left.
    ActionOf(last, QStringLiteral("21   [IMG_0021.JPG]"))->trigger();
    EXPECT_EQ(Page->SelIndex(), 20);
    EXPECT_EQ(List->GetBackwardHistory(0), ID(4));

    // 250: hundreds holding tens by their last two digits.
    AddPictures(229, false);
    Page->SetSelIndex(2);
    // Opened for real, as the photographer sees it.
    Page->pmJump->popup(Form->mapToGlobal(QPoint(200, 150)));
    QApplication::processEvents();
    EXPECT_EQ(Captions(Page->miIndex), (QStringList{QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("200")}));
    QMenu* hundred0 = Sub(Page->miIndex, QStringLiteral("0"));
    QStringList tens;
    for (int t = 0; t <= 90; t += 10)
        tens << QString::number(t);
    EXPECT_EQ(Captions(hundred0), tens);
    EXPECT_TRUE(ActionOf(Page->miIndex, QStringLiteral("0"))->isChecked());
    EXPECT_TRUE(ActionOf(hundred0, QStringLiteral("0"))->isChecked());
    EXPECT_FALSE(ActionOf(hundred0, QStringLiteral("10"))->isChecked());
    EXPECT_TRUE(ActionOf(Sub(hundred0, QStringLiteral("0")), QStringLiteral("3   [IMG_0003.JPG]"))->isChecked());
    QMenu* hundred2 = Sub(Page->miIndex, QStringLiteral("200"));
    // 200 to 250 need the tens 0 to 50, the first six of the ten.
    EXPECT_EQ(Captions(hundred2), tens.mid(0, 6));
    EXPECT_EQ(Captions(Sub(hundred2, QStringLiteral("0"))).front(), QStringLiteral("200   [IMG_0200.JPG]"));
    EXPECT_EQ(Captions(Sub(hundred2, QStringLiteral("50"))), QStringList{QStringLiteral("250   [IMG_0250.JPG]")});
    // Pictures 190 to 199, a full ten, unlike the first one with its nine.
    EXPECT_EQ(Captions(Sub(Sub(Page->miIndex, QStringLiteral("100")), QStringLiteral("90"))).size(), 10);

    // The menu beside its index submenu, for a reader.
    ASSERT_TRUE(Page->pmJump->isVisible());
    // Each submenu is placed at the right edge of its parent, the way the open menus stand on the
    // screen.
    Page->miIndex->popup(Page->pmJump->geometry().topRight());
    QMenu* tens0 = Sub(Page->miIndex, QStringLiteral("0"));
    tens0->popup(Page->miIndex->geometry().topRight());
    QMenu* picts0 = Sub(tens0, QStringLiteral("0"));
    picts0->popup(tens0->geometry().topRight());
    QApplication::processEvents();
    const QList<QWidget*> parts{Page->pmJump, Page->miIndex, tens0, picts0};
    int w = 0, h = 0;
    // The picture gets the widths side by side and the height of the tallest menu.
    for (QWidget* m : parts) {
        w += m->width();
        h = std::max(h, m->height());
    }
    QImage shot(w, h, QImage::Format_RGB32);
    shot.fill(QColor(229, 229, 229));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&shot);
        int x = 0;
        for (QWidget* m : parts) {
            // grab() has the widget draw itself, so nothing that overlaps it on the screen gets
            // into the picture.
            p.drawPixmap(x, 0, m->grab());
            x += m->width();
        }
    }
    const QString dir = QStringLiteral(FX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/SelectPage_JumpMenu.png")));
    for (QWidget* m : parts)
        m->hide();
}

// Checks the buttons and their keys against the list's mode, the visible views and the button
// states. Switching to the thumbnails comes last, because it leaves the page.
TEST_F(SelectKeys, ViewCommandsSwitchModesReferenceThumbnailsAndFullScreen)
{
    AddPictures(3);
    List->SetViewMode(TViewMode::vmThree);
    ShowPage(1);
    struct TCase {
        QToolButton* Button;
        TViewMode Mode;
        bool Left, Right;
    };
    // Two views means the centre and the right one; the left view appears only with three.
    for (const TCase& c : {TCase{Page->bViewOne, TViewMode::vmOne, false, false},
                           TCase{Page->bViewTwo, TViewMode::vmTwo, false, true},
                           TCase{Page->bViewThree, TViewMode::vmThree, true, true}}) {
        // A click on a disabled button does nothing, and the checks after it would then point to
        // the wrong cause.
        ASSERT_TRUE(c.Button->isEnabled()) << c.Button->objectName().toStdString();
        QTest::mouseClick(c.Button, Qt::LeftButton);
        EXPECT_EQ(List->ViewMode(), c.Mode);
        EXPECT_EQ(Page->frmLeftBitmapView->isVisible(), c.Left);
        EXPECT_EQ(Page->frmRightBitmapView->isVisible(), c.Right);
        EXPECT_TRUE(c.Button->isChecked());
    }
    // F6 cycles one, two, three.
    for (const TViewMode m : {TViewMode::vmOne, TViewMode::vmTwo, TViewMode::vmThree}) {
        Press(Qt::Key_F6);
        EXPECT_EQ(List->ViewMode(), m);
    }
    // The reference brings the three views back and takes the left one.
    QTest::mouseClick(Page->bViewOne, Qt::LeftButton);
    QTest::mouseClick(Page->bViewReference, Qt::LeftButton);
    EXPECT_TRUE(List->ViewReference());
    EXPECT_EQ(List->ViewMode(), TViewMode::vmThree);
    EXPECT_EQ(Page->frmLeftBitmapView->ViewMode(), SelBitmapViewFRM::vmReference);
    // The reference picture sits in the page's bitmap cache under an ID of its own.
    EXPECT_NE(Page->BitmapCache()->GetBitmapItem(SelBitmapViewFRM::ReferencePictID), nullptr);
    EXPECT_TRUE(Page->bViewReference->isChecked());
    Press(Qt::Key_F5);
    EXPECT_FALSE(List->ViewReference());
    EXPECT_EQ(Page->frmLeftBitmapView->ViewMode(), SelBitmapViewFRM::vmPict);
    EXPECT_FALSE(Page->bViewReference->isChecked());

    // The state belongs to the application, not to the page; the second click restores it before
    // the next check.
    QTest::mouseClick(Page->bFullScreen, Qt::LeftButton);
    EXPECT_TRUE(Appl->Fullscreen());
    EXPECT_TRUE(Page->bFullScreen->isChecked());
    QTest::mouseClick(Page->bFullScreen, Qt::LeftButton);
    EXPECT_FALSE(Appl->Fullscreen());

    QTest::mouseClick(Page->bViewThumb, Qt::LeftButton);
    EXPECT_EQ(Form->ViewState(), TViewState::vs_SelThumbnail);
}
