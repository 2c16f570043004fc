// The pose, group, correction and picture commands of the selection page,
// inside the real main window on camera pictures brought in by the real
// background import: the slot path and ids a pose gives, the pose tabs (a
// click assigns, a taken slot is refused, «NZ» asks), the pose menu's crop
// frame with its three answers, the held corrections, the rotations, and
// duplicate, copy and paste with the import still running and after it.
#include "App/Main_Select.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/CommonDataDLG.h"
#include "DLG/ExportAssistantDLG.h"
#include "DLG/GroupListDLG.h"
#include "DLG/PoseDataDLG.h"
#include "DLG/PoseListDLG.h"
#include <QStandardItemModel>
#include "Data/Clipping.h"
#include "Data/Correction.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProgramState.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/RTL/RtlStringList.h"
#include "Frame/CorrectionFRM.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace QLib4GraphicBitmapCache;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {
using SelectTest::WaitFor;

// Answers the program's message boxes as they open, in turn, and keeps
// their texts. A box beyond the answers given is closed (mrCancel) and
// counted as unexpected.
class TBoxAnswers {
public:
    // The box blocks its caller in a nested event loop, and the timer fires inside that loop. So
    // this object must exist before the command that opens the box. When it goes out of scope the
    // timer goes with it, which ends the answering.
    explicit TBoxAnswers(std::initializer_list<int> AAnswers) : FAnswers(AAnswers)
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // A box already closed by done() is hidden, and another kind of dialog fails the cast.
            // Both are passed over, so one box doesn't use up two answers.
            auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The text is noted before the answer is looked up, so an unexpected box shows up in
            // Texts as well as in Unexpected.
            Texts << box->Text();
            if (FAnswers.empty()) {
                ++Unexpected;
                box->done(mrCancel);
                return;
            }
            // The answer leaves the queue before done() ends the box's loop, so a box opened right
            // afterwards finds the next answer in front.
            const int answer = FAnswers.front();
            FAnswers.pop_front();
            box->done(answer);
        });
        FTimer.start();
    }
    QStringList Texts;
    int Unexpected = 0;

private:
    std::deque<int> FAnswers;
    // Declared last and so destroyed first: the timer is gone before the texts and answers its
    // lambda uses through this.
    QTimer FTimer;
};

// List, Page and the other objects used here come from the base fixture. The helpers drive them
// the way a user would, with real clicks on the tab bar, so the tests cover the page's event
// handling too.
class SelectPose : public SelectTest::TSelectPageTest {
protected:
    // Also when the import is over already: the pictures are all in then.
    bool ImportAll()
    {
        // True means that no import runs and none is pending, not that each picture came in well:
        // the duplicate test calls this and then finds a picture whose Error() is set. Starting is
        // skipped while an import runs.
        if (!List->ImportSelPictInProcess())
            List->StartImportSelPict();
        return WaitFor([&] { return !List->ImportSelPictInProcess() && List->ImportSelPictCount() == 0; });
    }
    // Tests that click a pose's tab call this before ShowPage() and then find the tab. The class
    // decides the shape of the slot path, and class and value together are the ids a picture gets.
    TPose* AddPose(const QString& AName, int16_t AClass, int16_t AValue)
    {
        TPose* pose = List->PoseList()->Add(AName, false);
        pose->SetAssignClassID(AClass);
        pose->SetAssignValueID(AValue);
        pose->SetActive(true);
        return pose;
    }
    // Compares the whole tab text and gives -1 if no tab has it. Index 0 is the discard tab, which
    // is why the tests check a pose's tab for greater than 0 and not just for found.
    int Tab(const QString& AName) const
    {
        for (int i = 0; i < Page->tcPose->count(); ++i)
            if (Page->tcPose->tabText(i) == AName)
                return i;
        return -1;
    }
    void ClickTab(int ATab, Qt::MouseButton AButton = Qt::LeftButton)
    {
        // A fatal assertion leaves this helper but not the calling test, so a missing tab is
        // reported, no click is sent, and the test runs on.
        ASSERT_GE(ATab, 0);
        QTest::mouseClick(Page->tcPose, AButton, {}, Page->tcPose->tabRect(ATab).center());
    }
    // The index is the place in the list, not an identity: after a duplicate, the pictures behind
    // the copy are found one place further on.
    TSelPict* Pict(int AIndex) const { return List->GetSelPict(AIndex); }
};
}

TEST_F(SelectPose, APoseGivesItsSlotPathAndIdsByClass)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    List->GroupList()->Clear();
    List->GroupList()->Add(QStringLiteral("Klasse 1a"));
    List->GroupList()->Add(QStringLiteral("Klasse 2b"));
    // 4 and 505 differ from the pose's 103 and 7, so the id table below can tell which source an
    // answer came from.
    Appl->Project()->SetProdClass(4);
    Appl->Project()->SetProdValue(505);
    ShowPage();
    TPose* portrait = AddPose(QStringLiteral("Portrait"), 103, 7);

    struct TPathCase {
        bool WithPose;
        QString Group;
        int32_t GroupIndex;
        int16_t Class;
        QString Path;
    };
    // The class picks how much goes into the path: 101 gives the bare root, 102 adds the group,
    // 103 the group and the pose name, 104 the same with one more slash. Another class, or no pose
    // at all, gives an empty path. A group passed in wins over the list's index: "Klasse 1a" with
    // index 1 still gives "/Klasse 1a/".
    const TPathCase paths[] = {
        {false, "Klasse 1a", 0, 103, ""},
        {true, "Klasse 1a", 1, 101, "/"},
        {true, "Klasse 1a", 1, 102, "/Klasse 1a/"},
        {true, "", 1, 102, "/Klasse 2b/"},   // no own group: the current one
        {true, "", 2, 102, "//"},            // an index outside the list: none
        {true, "", -1, 103, "//Portrait/"},
        {true, "Klasse 1a", 0, 103, "/Klasse 1a/Portrait/"},
        {true, "Klasse 1a", 0, 104, "/Klasse 1a/Portrait//"},
        {true, "Klasse 1a", 0, 105, ""},
        {true, "Klasse 1a", 0, 0, ""},
    };
    for (const TPathCase& c : paths) {
        // Has to be set before the call, because the path function falls back to the list's
        // current group when the group passed in is empty.
        List->SetGroupIndex(c.GroupIndex);
        EXPECT_EQ(Page->BuildAssignPath(c.WithPose ? portrait : nullptr, c.Group, c.Class), c.Path)
            << c.Group.toStdString() << " " << c.GroupIndex << " " << c.Class;
    }

    struct TIDCase {
        bool WithPose;
        int16_t PoseClass, PoseValue;
        int16_t Class, Value;
    };
    // The two ids are taken as a pair. A pose with 103 and 0 gives 4 and 505 from the project, not
    // a mix such as 103 and 505. Without a pose both are 0, and the project is not asked.
    const TIDCase ids[] = {
        {false, 103, 7, 0, 0},
        {true, 103, 7, 103, 7},
        {true, 103, 0, 4, 505},   // either missing: both from the project
        {true, 0, 7, 4, 505},
        {true, 0, 0, 4, 505},
    };
    for (const TIDCase& c : ids) {
        portrait->SetAssignClassID(c.PoseClass);
        portrait->SetAssignValueID(c.PoseValue);
        // No row expects -1, so an output the call leaves unset fails the comparison.
        int16_t cls = -1;
        int16_t value = -1;
        Page->GetAssignIDs(c.WithPose ? portrait : nullptr, cls, value);
        EXPECT_EQ(cls, c.Class) << c.PoseClass << "/" << c.PoseValue;
        EXPECT_EQ(value, c.Value) << c.PoseClass << "/" << c.PoseValue;
    }
}

// The steps build on each other: which slots are taken, each picture's group and the count of
// shown errors carry over from one step to the next.
TEST_F(SelectPose, ATabClickAssignsKeepsTheGroupAndATakenSlotIsRefused)
{
    AddPictures(3);
    ASSERT_TRUE(ImportAll());
    AddPose(QStringLiteral("Portrait"), 103, 7);
    AddPose(QStringLiteral("«NZ»"), 104, 8);
    List->GroupList()->Clear();
    List->GroupList()->Add(QStringLiteral("Klasse 1a"));
    List->GroupList()->Add(QStringLiteral("Klasse 2b"));
    List->SetGroupIndex(0);
    ShowPage();
    const int portrait = Tab(QStringLiteral("Portrait"));
    ASSERT_GT(portrait, 0);
    // Collects the errors over the whole test. The count reaches 1 at the refused slot and must
    // still be 1 at the end, which proves that the later assignments went through without
    // complaint.
    DlgTest::TShownErrors shown;

    ClickTab(portrait);
    EXPECT_EQ(Pict(0)->PoseName(), QStringLiteral("Portrait"));
    EXPECT_EQ(Pict(0)->AssignPath(), QStringLiteral("/Klasse 1a/Portrait/"));
    EXPECT_EQ(Pict(0)->AssignClassID(), 103);
    EXPECT_EQ(Pict(0)->AssignValueID(), 7);
    EXPECT_EQ(Pict(0)->Group(), QStringLiteral("Klasse 1a"));

    // Another picture into the same slot: refused through the handler, the
    // picture stays as it was.
    Page->SetSelIndex(1);
    ClickTab(portrait);
    ASSERT_EQ(shown.Shown.size(), 1u);
    EXPECT_EQ(QString::fromStdString(shown.Shown[0]),
              QStringLiteral("Diese Zuweisung wurde bereits an ein Bild vergeben\r\n\"/Klasse 1a/Portrait\""));
    EXPECT_EQ(Pict(1)->Pose(), nullptr);
    EXPECT_TRUE(Pict(1)->AssignPath().isEmpty());

    // The first picture keeps its group when the current group changes.
    List->SetGroupIndex(1);
    // A slot is the whole path, not the pose alone. With group 1 current, the same pose leads to
    // "/Klasse 2b/Portrait/", which is still free, so the picture refused a moment ago is now
    // accepted.
    ClickTab(portrait);
    EXPECT_EQ(Pict(1)->AssignPath(), QStringLiteral("/Klasse 2b/Portrait/"));
    // Picture 0 was assigned under "Klasse 1a" and stored that group. Although "Klasse 2b" is
    // current now, the second click builds the path from the stored group and arrives at the slot
    // the picture already holds.
    Page->SetSelIndex(0);
    ClickTab(portrait);
    EXPECT_EQ(Pict(0)->AssignPath(), QStringLiteral("/Klasse 1a/Portrait/"));
    EXPECT_EQ(shown.Shown.size(), 1u) << "its own slot is no duplicate";

    // "Verwerfen" discards: nothing of the assignment is left.
    ClickTab(0);
    // Discarding also frees "/Klasse 1a/Portrait/". The last step of this test needs that, as
    // picture 2 takes the same slot there.
    EXPECT_TRUE(Pict(0)->Cancel());
    EXPECT_EQ(Pict(0)->Pose(), nullptr);
    EXPECT_TRUE(Pict(0)->AssignPath().isEmpty());
    EXPECT_TRUE(Pict(0)->Group().isEmpty());
    EXPECT_TRUE(Pict(0)->PoseName().isEmpty());
    EXPECT_EQ(Pict(0)->AssignClassID(), 0);

    // A «NZ» picture asks first; No keeps it.
    List->SetGroupIndex(0);
    Page->SetSelIndex(2);
    ClickTab(Tab(QStringLiteral("«NZ»")));
    ASSERT_EQ(Pict(2)->PoseName(), QStringLiteral("«NZ»"));
    {
        // The question names the pose that would be lost, not the one clicked. After No the old
        // pose stays, so the same click can be tried again below with Yes.
        TBoxAnswers answers{mrNo};
        ClickTab(portrait);
        EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("Möchten Sie die Pose \"«NZ»\" wirklich überschreiben?")});
        EXPECT_EQ(Pict(2)->PoseName(), QStringLiteral("«NZ»"));
    }
    {
        TBoxAnswers answers{mrYes};
        ClickTab(portrait);
        EXPECT_EQ(answers.Texts.size(), 1);
        EXPECT_EQ(Pict(2)->PoseName(), QStringLiteral("Portrait"));
        EXPECT_EQ(answers.Unexpected, 0);
    }
    EXPECT_EQ(shown.Shown.size(), 1u);
}

// Seven cases run over the same four pictures. Picture 0 is the current one and supplies the
// frame, pictures 1 to Others follow the pose's frame, and the rest have their own.
TEST_F(SelectPose, ThePoseMenuGivesThePoseTheCropFrameAskingForTheOthers)
{
    AddPictures(4);
    ASSERT_TRUE(ImportAll());
    // Class 104 ends its path in "//": a slot many pictures share.
    TPose* pose = AddPose(QStringLiteral("Portrait"), 104, 7);
    ShowPage();
    const int tab = Tab(QStringLiteral("Portrait"));
    ASSERT_GT(tab, 0);

    // The discard tab carries no pose: the two pose items are off.
    ClickTab(0, Qt::RightButton);
    EXPECT_EQ(Page->PoseOnPopup(), nullptr);
    EXPECT_FALSE(Page->miAssignClipping->isEnabled());
    EXPECT_FALSE(Page->miEditPose->isEnabled());
    Page->pmPose->hide();
    ClickTab(tab, Qt::RightButton);
    EXPECT_EQ(Page->PoseOnPopup(), pose);
    EXPECT_TRUE(Page->miAssignClipping->isEnabled());
    EXPECT_TRUE(Page->pmPose->isVisible());
    // Lets the menu paint itself before the picture of it is taken.
    QApplication::processEvents();
    EXPECT_TRUE(DlgTest::Screenshot(Page->pmPose, QStringLiteral("SelectPage_PoseMenu")));
    // Hiding the menu leaves PoseOnPopup() as it is. The loop below relies on that: it triggers
    // the menu item again and again without opening the menu.
    Page->pmPose->hide();

    const QString one = QStringLiteral(
        "Diese Pose wurde 1 weiteren Bild zugewiesen.\n\rMöchten Sie den Ausschnitt auch für dieses Bild ändern?");
    const QString two = QStringLiteral(
        "Diese Pose wurde 2 weiteren Bildern zugewiesen.\n\rMöchten Sie den Ausschnitt auch für diese Bilder ändern?");
    struct TCase {
        int Others;   // pictures 1 .. Others keep the pose's frame
        int Answer;
        QString Text;
        bool PoseTakesIt;
        TClippingState OthersState;
        double OthersDx;
    };
    // Yes passes the new frame to the pose and the other pictures. No changes the pose but leaves
    // the others looking as before, so their frames become their own (cs_Manual). Cancel leaves
    // even the pose untouched. With no other picture to ask about, no box opens and the pose takes
    // the frame at once; the last two columns of that row go unchecked.
    const TCase cases[] = {
        {1, mrYes, one, true, TClippingState::cs_Assigned, 0.1},
        {1, mrNo, one, true, TClippingState::cs_Manual, 0.0},
        {1, mrCancel, one, false, TClippingState::cs_Assigned, 0.0},
        {2, mrYes, two, true, TClippingState::cs_Assigned, 0.1},
        {2, mrNo, two, true, TClippingState::cs_Manual, 0.0},
        {2, mrCancel, two, false, TClippingState::cs_Assigned, 0.0},
        {0, mrNone, QString(), true, TClippingState::cs_Manual, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.left(30).toStdString() + " answer " + std::to_string(c.Answer));
        // Pose and pictures are reused, so each case first wipes the frame, angle and states the
        // case before left behind.
        pose->Clipping()->Clear();
        pose->SetAngleOffset(0);
        for (int i = 0; i < 4; ++i) {
            Pict(i)->Clipping()->Clear();
            // Cleared ahead of the assignment, so that a cs_Manual from the previous case is not
            // in place when the pose is assigned. Frames meant to be a picture's own are marked
            // after the assignment, further down.
            Pict(i)->Clipping()->SetState(TClippingState::cs_None);
            Pict(i)->SetAssignInstruction(pose, 104, 7, QStringLiteral("//Portrait//"));
            Pict(i)->SetAngleOffset(0);
            // The last picture and those beyond Others have frames of their own.
            if (i > c.Others)
                Pict(i)->Clipping()->SetState(TClippingState::cs_Manual);
        }
        Page->SetSelIndex(0);
        TSelPict* current = Pict(0);
        // 0.1 and 2.5 are the marks to follow: the pose and the other pictures start at 0, so
        // wherever these values turn up, the frame was copied from picture 0.
        current->Clipping()->Setdx(0.1);
        current->Clipping()->SetState(TClippingState::cs_Manual);
        current->SetAngleOffset(2.5);

        TBoxAnswers answers{c.Answer};
        Page->miAssignClipping->trigger();
        // In the case without a question the list must be empty, and the prepared mrNone is simply
        // left over.
        EXPECT_EQ(answers.Texts, c.Text.isEmpty() ? QStringList() : QStringList{c.Text});
        EXPECT_EQ(answers.Unexpected, 0);
        EXPECT_DOUBLE_EQ(pose->Clipping()->dx(), c.PoseTakesIt ? 0.1 : 0.0);
        EXPECT_DOUBLE_EQ(pose->AngleOffset(), c.PoseTakesIt ? 2.5 : 0.0);
        // Once the pose has taken the frame, the current picture no longer differs from it and
        // counts as following the pose. After Cancel its frame is still its own.
        EXPECT_EQ(current->Clipping()->State(),
                  c.PoseTakesIt ? TClippingState::cs_Assigned : TClippingState::cs_Manual);
        for (int i = 1; i <= c.Others; ++i) {
            EXPECT_EQ(Pict(i)->Clipping()->State(), c.OthersState) << i;
            EXPECT_DOUBLE_EQ(Pict(i)->Clipping()->dx(), c.OthersDx) << i;
            // The angle travels with the frame: where the others got dx 0.1 they must also have
            // 2.5, otherwise both stay 0.
            EXPECT_DOUBLE_EQ(Pict(i)->AngleOffset(), c.OthersDx > 0 ? 2.5 : 0.0) << i;
        }
        // With Others at 1 this checks pictures 2 and 3, with 2 just picture 3, and with 0
        // pictures 1 to 3. Even Yes must not overwrite a manual frame.
        for (int i = c.Others + 1; i < 4; ++i)
            EXPECT_DOUBLE_EQ(Pict(i)->Clipping()->dx(), 0.0) << "a frame of its own, " << i;
    }
}

TEST_F(SelectPose, PoseToAllPicturesSkipsCards)
{
    AddPictures(3);
    ASSERT_TRUE(ImportAll());
    TPose* pose = AddPose(QStringLiteral("Gruppe"), 104, 9);
    Pict(1)->SetBarcodeState(TBarcodeState::bcsBarcode);
    ShowPage();
    // The right click chooses the pose for the menu item without assigning it to the current
    // picture.
    ClickTab(Tab(QStringLiteral("Gruppe")), Qt::RightButton);
    Page->pmPose->hide();
    Page->miAssignPoseAll->trigger();
    EXPECT_EQ(Pict(0)->Pose(), pose);
    EXPECT_EQ(Pict(1)->Pose(), nullptr);
    EXPECT_EQ(Pict(2)->Pose(), pose);
    // No group is set, so nothing stands between the first two slashes. Pictures 0 and 2 both get
    // the pose, although its path is the same for both.
    EXPECT_EQ(Pict(2)->AssignPath(), QStringLiteral("//Gruppe//"));
}

TEST_F(SelectPose, HeldCorrectionsAddThePoseShareOnceMoreAndTheBarsFollowWheelAndDoubleClick)
{
    AddPictures(2);
    ASSERT_TRUE(ImportAll());
    TPose* pose = AddPose(QStringLiteral("Portrait"), 104, 7);
    // A picture's effective value is its own plus that of its pose. With 20 at the pose and 5 at
    // picture 0, saving holds 25, while red has no pose share and stays -3.
    pose->Correction()->SetContrast(20);
    ShowPage();
    Pict(0)->SetAssignInstruction(pose, 104, 7, QStringLiteral("//Portrait//"));
    Pict(1)->SetAssignInstruction(pose, 104, 7, QStringLiteral("//Portrait//"));
    Pict(0)->Correction()->SetContrast(5);
    Pict(0)->Correction()->SetRed(-3);
    Page->UpdateProjectData();

    QTest::mouseClick(Page->bHoldSave, Qt::LeftButton);
    EXPECT_EQ(Page->HoldValues()[size_t(TCorrectionTyp::ct_Contrast)], 25);
    EXPECT_EQ(Page->HoldValues()[size_t(TCorrectionTyp::ct_Red)], -3);

    Page->SetSelIndex(1);
    // The held 25 is added to picture 1's own value of 0. Its pose then adds 20 again, so the
    // effective contrast is 45 and not the 25 of picture 0.
    QTest::mouseClick(Page->bHoldAdd, Qt::LeftButton);
    EXPECT_EQ(Pict(1)->Correction()->Contrast(), 25);
    EXPECT_EQ(Pict(1)->Correction()->Red(), -3);
    EXPECT_EQ(Pict(1)->CorrectionValues()[size_t(TCorrectionTyp::ct_Contrast)], 45);
    EXPECT_EQ(Page->tbContrast->Value(), 25) << "the bars show the new own values";
    // The cache is asked by picture ID, not by place in the list.
    const TQLBitmapItem* item = Page->BitmapCache()->GetBitmapItem(Pict(1)->ID());
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->Contrast100(QLib4GraphicUtils::TQLChannelTyp(0)), 0) << "the item renders the change";
    // Adding again goes on from the present value, 25 + 25 = 50, instead of setting it to 25. Two
    // subtractions of 25 then lead back to exactly 0.
    QTest::mouseClick(Page->bHoldAdd, Qt::LeftButton);
    EXPECT_EQ(Pict(1)->Correction()->Contrast(), 50);
    QTest::mouseClick(Page->bHoldSub, Qt::LeftButton);
    QTest::mouseClick(Page->bHoldSub, Qt::LeftButton);
    EXPECT_EQ(Pict(1)->Correction()->Contrast(), 0);
    EXPECT_EQ(Pict(1)->Correction()->Red(), 0);

    // The wheel steps by the bar's delta, a double click resets.
    TQLTrackBar* bar = Page->tbIntensity;
    // Read from the bar instead of written as a number, so the checks hold if the bar's step is
    // changed.
    const int delta = bar->Delta();
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    // An angle of 120 is one full notch. sendEvent() delivers at once, so the value can be checked
    // on the next line: two notches up give 2 * delta, one down leaves delta.
    QWheelEvent up(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &up);
    QApplication::sendEvent(bar, &up);
    EXPECT_EQ(Pict(1)->Correction()->Intensity(), 2 * delta);
    QWheelEvent down(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &down);
    EXPECT_EQ(Pict(1)->Correction()->Intensity(), delta);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(Pict(1)->Correction()->Intensity(), 0);

    // Clearing empties the picture's own values, the blue 12 included. The pose's contrast of 20
    // is not the picture's own and still counts in the effective values.
    Pict(1)->Correction()->SetBlue(12);
    QTest::mouseClick(Page->bCorrectClear, Qt::LeftButton);
    EXPECT_EQ(Pict(1)->Correction()->Values(), TCorrectionValues{});
    EXPECT_EQ(Pict(1)->CorrectionValues()[size_t(TCorrectionTyp::ct_Contrast)], 20) << "the pose's share stays";
}

TEST_F(SelectPose, TheBarsStepOncePerWholeNotchOfAFineWheel)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    ShowPage();
    // A fine wheel or a touchpad reports a notch in parts; a turn back drops
    // the part of a notch turned before.
    struct {
        TQLTrackBar* Bar;
        // Reads the picture's value afresh at each call, so it can be compared after the wheel
        // events.
        std::function<int()> Value;
        std::vector<int> Angles;
        // Whole notches of 120 count. 8 x 15 = 120 is one step, 7 x -15 = -105 none, 16 x -15 =
        // -240 two down. In {60, -120} the turn drops the 60, so -120 makes a full step down. In
        // {90, -60, 90} each turn drops what was gathered and no step results, although the plain
        // sum would be 120.
        int Steps;
    } Cases[] = {
        {Page->tbIntensity, [&] { return Pict(0)->Correction()->Intensity(); }, std::vector<int>(8, 15), 1},
        {Page->tbContrast, [&] { return Pict(0)->Correction()->Contrast(); }, {120}, 1},
        {Page->tbSaturation, [&] { return Pict(0)->Correction()->Saturation(); }, std::vector<int>(7, -15), 0},
        {Page->tbRed, [&] { return Pict(0)->Correction()->Red(); }, std::vector<int>(16, -15), -2},
        {Page->tbGreen, [&] { return Pict(0)->Correction()->Green(); }, {60, -120}, -1},
        {Page->tbBlue, [&] { return Pict(0)->Correction()->Blue(); }, {90, -60, 90}, 0},
    };
    // Each case has a bar of its own, so a part of a notch left over from one case can't add to
    // the next.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Bar->objectName().toStdString());
        const QPointF at(C.Bar->width() / 2.0, C.Bar->height() / 2.0);
        for (int angle : C.Angles) {
            QWheelEvent e(at, C.Bar->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(C.Bar, &e);
            // Angles too small for a step must be accepted as well. Qt passes an ignored wheel
            // event on to the parent widget, which might then scroll.
            EXPECT_TRUE(e.isAccepted());
        }
        EXPECT_EQ(C.Bar->Value(), C.Steps * C.Bar->Delta());
        EXPECT_EQ(C.Value(), C.Steps * C.Bar->Delta());
    }
}

TEST_F(SelectPose, RotationsTurnTheCurrentOrEveryPicture)
{
    AddPictures(3);
    ASSERT_TRUE(ImportAll());
    ShowPage();
    Page->SetSelIndex(1);
    QTest::mouseClick(Page->bRotateRight, Qt::LeftButton, {}, QPoint(4, Page->bRotateRight->height() / 2));
    // Angles are in hundredths of a degree, so 9000 is a quarter turn to the right.
    EXPECT_EQ(Pict(1)->Angle90(), 9000);
    EXPECT_EQ(Pict(0)->Angle90(), 0);
    const TQLBitmapItem* item = Page->BitmapCache()->GetBitmapItem(Pict(1)->ID());
    ASSERT_NE(item, nullptr);
    EXPECT_NE(int(item->Angle90()), 0);
    QTest::mouseClick(Page->AdvToolBarButton9, Qt::LeftButton);
    EXPECT_EQ(Pict(1)->Angle90(), 0);

    // Angles stay within one full turn: a left turn from 0 gives 27000, not -9000. The right turn
    // for all then makes 36000, which becomes 0, and the single right turn after it moves just the
    // current picture 1 to 9000.
    Page->miRotateAllLeft->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pict(i)->Angle90(), 27000) << i;
    Page->miRotateAllRight->trigger();
    Page->miRotateRight->trigger();
    EXPECT_EQ(Pict(0)->Angle90(), 0);
    EXPECT_EQ(Pict(1)->Angle90(), 9000);

    // Compared with the value before the click, so the test doesn't depend on the default.
    const bool flipped = Pict(1)->Clipping()->RatioFlip();
    QTest::mouseClick(Page->bRatioFlip, Qt::LeftButton);
    EXPECT_NE(Pict(1)->Clipping()->RatioFlip(), flipped);
}

TEST_F(SelectPose, DuplicateCopyAndPasteWaitForTheImport)
{
    AddPictures(2);
    ASSERT_TRUE(ImportAll());
    ShowPage();
    // More pictures come; while the import brings them the commands that
    // write a container or copy one refuse. Copying reads only the current
    // picture's own finished container and goes on.
    AddPictures(6, 5);
    List->StartImportSelPict();
    // The refusals below mean something only while pictures are still pending, so the test stops
    // here if none are.
    ASSERT_GT(List->ImportSelPictCount(), 0);
    // Gives the paste command something to paste, so its refusal is due to the running import and
    // not to an empty clipboard.
    QApplication::clipboard()->setImage(QImage(40, 30, QImage::Format_RGB32));
    const int before = List->PictCount();
    const QString running = QStringLiteral("Der hintergrund Prozess zum Einlesen der Originalbilder läuft noch.\r\n"
                                           "Bitte warten Sie bis dieser abgeschlossen ist.");
    {
        // Three commands but two answers: duplicate and paste each show the notice, copy shows
        // none. A box from copying would add a text and fail the comparison.
        TBoxAnswers answers{mrOk, mrOk};
        Page->DuplicatePict();
        Page->CopyPictToClipboard();
        QLib4GraphicUtils::TBitmap32 first;
        Pict(0)->ReadPict(first);
        EXPECT_EQ(QApplication::clipboard()->image().size(), first.Image().size());
        Page->PastePictFromClipboard();
        EXPECT_EQ(answers.Texts, (QStringList{running, running}));
    }
    EXPECT_EQ(List->PictCount(), before);
    EXPECT_NE(Pict(0)->OriginalFileName(), QStringLiteral("Zwischenablage"));
    ASSERT_TRUE(ImportAll());

    // Duplicate: the copy stands behind the current picture and the
    // reference window keeps its weights.
    Page->SetSelIndex(1);
    // Lets the page catch up with the new index before the button is clicked.
    QApplication::processEvents();
    QTest::mouseClick(Page->bDuplicate, Qt::LeftButton);
    ASSERT_EQ(List->PictCount(), before + 1);
    const TSelPict* copy = Pict(2);
    EXPECT_EQ(copy->OriginalFileName(), Pict(1)->OriginalFileName());
    // The copy shares the file name but has an ID of its own. The cache looks items up by ID, so
    // the two must not be mixed up.
    EXPECT_NE(copy->ID(), Pict(1)->ID());
    EXPECT_EQ(Page->frmRightBitmapView->ID(), copy->ID());
    // The weight is highest, 5, at picture 1, which was current at the click, with 3 before it and
    // 4 and 2 behind. The copy at index 2 gets the 4 of its place, and picture 4 is outside the
    // window with 0.
    EXPECT_EQ((std::array<int32_t, 5>{RefCount(0), RefCount(1), RefCount(2), RefCount(3), RefCount(4)}),
              (std::array<int32_t, 5>{3, 5, 4, 2, 0}));

    // A picture that failed to import is not copied, and the window stays.
    DlgTest::TShownErrors shown;
    const int failed = before;   // the garbage file, the last, one place on since the copy
    ASSERT_TRUE(Pict(failed)->Error());
    Page->SetSelIndex(failed);
    QApplication::processEvents();
    const auto window = [&] {
        return std::array<int32_t, 3>{RefCount(failed - 2), RefCount(failed - 1), RefCount(failed)};
    };
    // Taken once the page has moved to the failed picture, because the move itself changes the
    // weights. From here on only the duplicate command could alter them.
    const auto windowBefore = window();
    QTest::mouseClick(Page->bDuplicate, Qt::LeftButton);
    EXPECT_EQ(shown.Shown.size(), 1u);
    // The one extra picture is the copy made above; the refused command adds none.
    EXPECT_EQ(List->PictCount(), before + 1);
    EXPECT_EQ(window(), windowBefore);

    // Copy puts the full-size picture on the clipboard.
    Page->SetSelIndex(0);
    QApplication::processEvents();
    // The clipboard still holds picture 0 from the copy made during the import, so without this
    // the size check would pass even if the button did nothing.
    QApplication::clipboard()->clear();
    QTest::mouseClick(Page->bCopy, Qt::LeftButton);
    const QImage copied = QApplication::clipboard()->image();
    QLib4GraphicUtils::TBitmap32 full;
    Pict(0)->ReadPict(full);
    EXPECT_EQ(copied.size(), full.Image().size());
    EXPECT_TRUE(Page->bPaste->isEnabled());

    // Paste asks; No leaves the picture, Yes replaces it with the clipboard.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(qRgb(220, 20, 20));
    QApplication::clipboard()->setImage(red);
    Page->SetSelIndex(3);
    QApplication::processEvents();
    // Kept because a paste replaces the file name, which makes the name show whether the picture
    // was replaced.
    const QString source = Pict(3)->OriginalFileName();
    const QString ask = QStringLiteral("Möchten Sie das aktuelle Bild durch den Inhalt der Zwischenablage ersetzen?");
    {
        TBoxAnswers answers{mrNo};
        Page->PastePictFromClipboard();
        EXPECT_EQ(answers.Texts, QStringList{ask});
    }
    EXPECT_EQ(Pict(3)->OriginalFileName(), source);
    {
        TBoxAnswers answers{mrYes};
        QTest::mouseClick(Page->bPaste, Qt::LeftButton);
        EXPECT_EQ(answers.Texts, QStringList{ask});
    }
    EXPECT_EQ(Pict(3)->OriginalFileName(), QStringLiteral("Zwischenablage"));
    // Checked without waiting: the picture is ready as soon as the command returns. The cache's
    // bitmap comes later, which is why the end of the test waits for it.
    EXPECT_EQ(Pict(3)->SelImportState(), TSelImportState::sisReady);
    QLib4GraphicUtils::TBitmap32 pasted;
    Pict(3)->ReadPict(pasted);
    ASSERT_EQ(pasted.Image().size(), red.size());
    // The centre of the 64 x 48 image. The limits of 180 and 70 leave room around the filled 220
    // and 20, so a small colour shift on the way through the container does no harm.
    const QRgb mid = pasted.Image().pixel(32, 24);
    EXPECT_GT(qRed(mid), 180);
    EXPECT_LT(qGreen(mid), 70);
    ASSERT_TRUE(WaitFor([&] {
        const TQLBitmapItem* item = Page->BitmapCache()->GetBitmapItem(Pict(3)->ID());
        return item && item->State() == isOK;
    }));
}

TEST_F(SelectPose, TheGroupDialogMovesTheCurrentPictureToTheChosenGroup)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    TPose* pose = AddPose(QStringLiteral("Portrait"), 103, 7);
    List->GroupList()->Clear();
    List->GroupList()->Add(QStringLiteral("Klasse 1a"));
    List->GroupList()->Add(QStringLiteral("Klasse 2b"));
    List->SetGroupIndex(0);
    ShowPage();
    ClickTab(Tab(QStringLiteral("Portrait")));
    ASSERT_EQ(Pict(0)->Pose(), pose);
    // Must be set up before the button is clicked, because the click returns only after the dialog
    // has closed. The timer fires inside the dialog's own loop.
    QTimer::singleShot(50, [] {
        auto* d = qobject_cast<TdlgGroupList*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "the group list opens";
        d->SetFocusedRow(1);
        d->done(mrOk);
    });
    QTest::mouseClick(Page->bGroup, Qt::LeftButton);
    // Row 1 becomes the current group, and the picture moves with it. A tab click, in contrast,
    // keeps a group the picture already has.
    EXPECT_EQ(List->GroupIndex(), 1);
    EXPECT_EQ(Pict(0)->AssignPath(), QStringLiteral("/Klasse 2b/Portrait/"));
    EXPECT_EQ(Page->bGroup->text(), QStringLiteral("aktuelle Gruppe: Klasse 2b ..."));
}

TEST_F(SelectPose, ThePoseListRebuildsTheTabsAndForgetsTheMenuPose)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    // Starts from an empty list, so the poses come from this test alone.
    List->PoseList()->Clear();
    AddPose(QStringLiteral("Portrait"), 104, 7);
    AddPose(QStringLiteral("Gruppe"), 104, 8);
    ShowPage();
    ASSERT_GT(Tab(QStringLiteral("Gruppe")), 0);
    ClickTab(Tab(QStringLiteral("Gruppe")), Qt::RightButton);
    Page->pmPose->hide();
    ASSERT_NE(Page->PoseOnPopup(), nullptr);
    QTimer::singleShot(50, [] {
        auto* d = qobject_cast<TdlgPoseList*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "the pose list opens";
        // The row is looked up by name, so the test doesn't depend on the order in which the
        // dialog lists the poses.
        const int row = int(d->Names().indexOf(QStringLiteral("Gruppe")));
        ASSERT_GE(row, 0);
        d->Model()->item(row, 0)->setCheckState(Qt::Unchecked);
        d->done(mrOk);
    });
    QTest::mouseClick(Page->bPosenliste, Qt::LeftButton);
    EXPECT_EQ(Tab(QStringLiteral("Gruppe")), -1) << "an unticked pose has no tab";
    EXPECT_GT(Tab(QStringLiteral("Portrait")), 0);
    // The menu pose chosen before the dialog must be forgotten, or a menu command could still act
    // on a pose that no longer has a tab.
    EXPECT_EQ(Page->PoseOnPopup(), nullptr);
    DlgTest::Screenshot(Form.get(), QStringLiteral("SelectPage_Poses"));
}

TEST_F(SelectPose, TheSettingsDialogsOpenFromTheirButtonsOnTheCurrentPicture)
{
    AddPictures(2);
    ASSERT_TRUE(ImportAll());
    TPose* pose = AddPose(QStringLiteral("Portrait"), 104, 7);
    // Gives the pose a turn of its own, so the two dialogs can be told apart: the common data
    // preview adds it to the picture's angle, the pose preview leaves it out.
    pose->SetAngle90(9000);
    ShowPage();
    Page->SetSelIndex(1);
    Pict(1)->SetAssignInstruction(pose, 104, 7, QStringLiteral("//Portrait//"));
    const int32_t id = Pict(1)->ID();
    const int32_t angle = Pict(1)->Angle90();

    // Each dialog is looked at while open, then cancelled or confirmed.
    const auto run = [](const std::function<void(QDialog*)>& AInside, int AResult) {
        // This just schedules the look inside and returns at once, so each run() comes before the
        // click that opens the dialog. AInside is captured by value because run() has ended by the
        // time the timer fires.
        QTimer::singleShot(50, [AInside, AResult] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr) << "a dialog opens";
            AInside(d);
            d->done(AResult);
        });
    };
    run(
        [&](QDialog* d) {
            auto* c = qobject_cast<TdlgCommonData*>(d);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->InputList(), List);
            EXPECT_EQ(c->PreviewID(), id);
            EXPECT_EQ(c->PreviewAngle90(), angle + 9000) << "the picture's and its pose's quarter turns";
        },
        mrCancel);
    QTest::mouseClick(Page->bGrundeinstellung, Qt::LeftButton);

    const QString defaultFile = ProgramState().UserDataPath() + QLatin1String(InputList::DefaultPoseListFileName);
    // Removed first, so that finding it later proves that confirming the pose dialog wrote it.
    QFile::remove(defaultFile);
    ClickTab(Tab(QStringLiteral("Portrait")), Qt::RightButton);
    Page->pmPose->hide();
    run(
        [&](QDialog* d) {
            auto* p = qobject_cast<TdlgPoseData*>(d);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->Pose(), pose);
            EXPECT_EQ(p->PreviewID(), id);
            EXPECT_EQ(p->PreviewAngle90(), angle);
        },
        mrOk);
    Page->miEditPose->trigger();
    EXPECT_TRUE(QFile::exists(defaultFile)) << "a standard selection keeps its poses as the default";

    run([](QDialog* d) { EXPECT_NE(qobject_cast<TdlgExportAssistant*>(d), nullptr); }, mrCancel);
    QTest::mouseClick(Page->bExtern, Qt::LeftButton);
}

TEST_F(SelectPose, APoseEditedWhileAHotFolderFileArrivesChangesExactlyThatPose)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    AddPose(QStringLiteral("Portrait"), 0, 0);
    AddPose(QStringLiteral("Gruppe"), 0, 0);
    // Without a project every new selection reads these poses anew.
    List->PoseList()->WriteToFile(ProgramState().UserDataPath() + QLatin1String(InputList::DefaultPoseListFileName), 4096);
    const QString hot = Root.filePath(QStringLiteral("Hotfolder/"));
    ASSERT_TRUE(QDir().mkpath(hot));
    // The folder has to exist and be set before StartHotfolder() is called below.
    Appl->SettingUserData()->SetBarcodeHotfolder(hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    ShowPage();
    Page->StartHotfolder();
    QApplication::processEvents();
    ClickTab(Tab(QStringLiteral("Gruppe")), Qt::RightButton);
    Page->pmPose->hide();
    ASSERT_NE(Page->PoseOnPopup(), nullptr);
    // The pose is looked up by this ID at the end, so the test doesn't depend on the same object
    // still being there after the dialog.
    const int32_t id = Page->PoseOnPopup()->ID();
    const int before = List->PictCount();
    bool arrived = false;
    bool opened = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TdlgPoseData*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || opened)
            return;
        // Set before anything else, so a later tick leaves the dialog alone while this one waits
        // for the picture or closes it.
        opened = true;
        const QString name = hot + QStringLiteral("IMG_0100.JPG");
        // Copied under a name ending in ~ and then renamed, so the .JPG name appears only when the
        // file is complete and the hot folder can't pick up a half-written picture.
        QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name + u'~');
        QFile::rename(name + u'~', name);
        // The hot folder works inside the dialog's loop.
        arrived = WaitFor([&] { return List->PictCount() > before && !QFile::exists(name); });
        QWidget* bar = d->frmCorrection1->tbIntensity;
        const QPointF pos(bar->width() / 2.0, bar->height() / 2.0);
        // Four notches up, sent after the new picture has arrived, so the edit falls after
        // whatever the arrival did to the list.
        QWheelEvent e(pos, bar->mapToGlobal(pos), QPoint(), QPoint(0, 4 * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &e);
        d->done(mrOk);
    });
    poll.start();
    // Returns only after the dialog has closed, so the file has arrived and the edit is made by
    // the time the next line runs.
    Page->miEditPose->trigger();
    // Comes before the fatal checks, so the hot folder is closed even if one of them ends the
    // test.
    HideBarcodeHotfolder();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(arrived);
    ASSERT_NE(List->PoseList()->GetPoseByID(id), nullptr);
    // Goes through the whole list, because a change landing on the wrong pose is as much a failure
    // as one that got lost: the edited pose must be above 0, the others still 0.
    for (int i = 0; i < List->PoseList()->Count(); ++i) {
        const TPose* pose = List->PoseList()->GetPose(i);
        SCOPED_TRACE(pose->Name().toStdString());
        if (pose->ID() == id) {
            EXPECT_GT(pose->Correction()->Intensity(), 0);
        } else {
            EXPECT_EQ(pose->Correction()->Intensity(), 0);
        }
    }
}
