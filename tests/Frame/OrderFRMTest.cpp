// The order page on a copy of the demo data folder with the real application:
// a new project whose camera pictures went through the background import and
// were bound into it. What the page shows for the demo's Quorra sets and for
// a project without compilations, the boxes of the compilation list, the
// tree's selection rule, the activation road with its auto-save lock, the
// access code of the edit mode, and the main window's way to the page.
#include "App/Main_Select.h"
#include "DLG/AddProdDataTemplateDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/FXInputMessage.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/OrderActivatedDLG.h"
#include "DLG/OrderAssistantDLG.h"
#include "DLG/OrderInfoDLG.h"
#include "DLG/OrderPasswordDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Frame/OrderFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/HTMLLabel.h"
#include "QLib/QLib4/Graphic/QLib4BitmapDragObject.h"
#include "Settings/ProductTemplate.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingOrderProcess.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QMimeData>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using SelConst::TSelPictState;

// Readable failures for texts.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {
// Several rounds, because handling one event can post others; each round works for at most about
// 10 ms.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs AInside on the next modal window (waiting for it to open, since the
// mouse helpers of QTest run the event loop themselves), and again on the
// following one while AInside returns true.
void WhenModal(const std::function<bool(QWidget*)>& AInside, int ATries = 500)
{
    // Call this before the action that opens the window: the action blocks in the window's own
    // event loop, and the timer fires in there. The first look comes at once, later ones 10 ms
    // apart, so it gives up after about five seconds. AInside is copied, but what it captures by
    // reference has to live until it has run.
    QTimer::singleShot(ATries == 500 ? 0 : 10, [AInside, ATries] {
        QWidget* W = QApplication::activeModalWidget();
        if (!W) {
            if (ATries > 0)
                WhenModal(AInside, ATries - 1);
            else
                ADD_FAILURE() << "no modal window opened";
            return;
        }
        // Starts again with the full number of tries. AInside has to close its window before it
        // returns true, or the same window is met again.
        if (AInside(W))
            WhenModal(AInside);
    });
}

// Builds application, project, pictures and page anew for each test. Derived fixtures fill LabXml
// and PasswordNeed before they call this SetUp.
class OrderPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        // A fatal failure leaves just the function it happens in; the wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        // Either member being set rewrites both settings files. This has to come before the
        // application is created and initialized, so that it starts with the new contents.
        if (!LabXml.isEmpty() || PasswordNeed) {
            const QString Common = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/");
            QFile Lab(Common + QStringLiteral("Settings.Fotavex.Lab.xml"));
            ASSERT_TRUE(Lab.open(QIODevice::WriteOnly | QIODevice::Truncate));
            Lab.write(LabXml.toUtf8());
            Lab.close();
            QFile Ext(Common + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"));
            ASSERT_TRUE(Ext.open(QIODevice::WriteOnly | QIODevice::Truncate));
            Ext.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Extensions><Order PasswordNeed=\"true\"/></Extensions>\n");
        }
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // Takes the place of a yes/no window: the question is recorded and Answer is returned.
        // Answer is read when the question comes, so a test can change it between two actions.
        Appl->OnAskYesNo = [this](const QString& AQuestion) {
            Questions << AQuestion;
            return Answer;
        };
        P = Appl->Project();
        // The project has to exist before BindPictures, which binds the imported pictures into it.
        P->New();
        ASSERT_NO_FATAL_FAILURE(BindPictures());
        // Orders that come with the demo data are switched off, so that ActiveOrders lists just
        // what a test has activated.
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            Appl->SettingOrderProcess()->GetOrderProcess(i)->SetActive(false);
        // Read before there is a page. Tests compare with this base value plus 0 or 1 instead of
        // assuming that the count starts at 0.
        Lock = Appl->AutoSaveLock();
        Page = std::make_unique<TfrmOrder>();
        Page->resize(1200, 720);
        Page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
        // Fills the page from the project. Tests that change the project's data directly have to
        // call it again.
        Page->UpdateMain();
        Settle();
    }
    void TearDown() override
    {
        // The page goes first, because its rows point to objects of the project; then the project
        // is closed, then the application is left. SetUp may have stopped early, hence the null
        // checks.
        Page.reset();
        if (Appl && P && P->IsOpen())
            P->Close(true);
        FxTest::LeaveDemoFolder(Appl);
    }
    // Three camera pictures of group "1a": two portraits and a group picture.
    void BindPictures()
    {
        TInputList* List = Appl->InputList();
        TPose* Portrait = List->PoseList()->Add(QStringLiteral("Portrait"), false);
        TPose* Gruppe = List->PoseList()->Add(QStringLiteral("Gruppenbild"), false);
        QDir().mkpath(Root.filePath(QStringLiteral("Kamera")));
        for (int i = 0; i < 3; ++i) {
            // The same sample is copied under three names, so that each picture has an original
            // file of its own.
            const QString Name = Root.filePath(QStringLiteral("Kamera/IMG_%1.JPG").arg(i + 1));
            ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), Name));
            TSelPict* S = List->AddSelPict();
            S->SetState(TSelPictState::sp_Input);
            S->SetOriginalFileName(Name);
            S->SetGroup(QStringLiteral("1a"));
            // Pictures 1 and 2 are portraits, picture 3 is the group picture. Pose(0) therefore
            // holds two persons and Pose(1) one, which is where the counts 2 and 3 in the tests
            // come from.
            S->SetPose(i < 2 ? Portrait : Gruppe);
        }
        bool Ended = false;
        List->OnImportSelPictEnd = [&Ended](TInputList*) { Ended = true; };
        List->StartImportSelPict();
        QElapsedTimer T;
        T.start();
        // The import reports its end through the event loop, so the wait has to process events; it
        // gives up after 60 seconds.
        while (!Ended && T.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The handler refers to the local Ended and must not outlive this function.
        List->OnImportSelPictEnd = nullptr;
        ASSERT_TRUE(Ended);
        TInsertSelectListTask Task;
        Task.SetInputList(List);
        Task.BindProject(P);
        ASSERT_EQ(Task.Execute(), trOK) << Task.ErrorMsg().toStdString();
        // One group came out of three pictures; Group() relies on it.
        ASSERT_EQ(P->Data()->Count(), 1);
    }
    // Two standard compilations of the demo catalogue, Quorra sets dropped.
    void UseStandardCompilations()
    {
        TProdData Data;
        Data.Init();
        // The definition is set before the products are added, whose border and product ids refer
        // to it.
        Data.UpdateDefinition(Appl->ProductDefinition());
        for (const char* Name : {"Paket A", "Paket B"}) {
            auto* C = static_cast<TProdCollect*>(Data.Add());
            C->SetName(QString::fromUtf8(Name));
            auto* Pr = static_cast<TProduct*>(C->Add());
            Pr->SetBorderID(1);
            // The product both compilations hold; the drop test looks for this id again in the
            // list.
            Pr->SetProductID(1001);
        }
        // Replaces what the demo brought along, so that QuorraEnable turns false. Data is local
        // and ends with this function.
        P->SetProdData(&Data);
        Page->UpdateMain();
        Settle();
    }
    TDataObject* Group() const { return P->Data()->GetItems(0); }
    TDataObject* Pose(int AIndex) const { return Group()->GetItems(AIndex); }
    QStandardItem* Node(const TDataObject* AObject) const
    {
        // The node is looked up anew for each call, since refilling the tree replaces its items.
        // Select uses the result unchecked, so the object has to be in the tree.
        return QSTreeList::FindTreeListNode(Page->tlProject->List(), AObject);
    }
    void Select(std::initializer_list<const TDataObject*> AObjects, const TDataObject* AFocus)
    {
        QItemSelectionModel* Sel = Page->tlProject->selectionModel();
        // The old selection would otherwise be mixed into the new one.
        Sel->clearSelection();
        for (const TDataObject* O : AObjects)
            Sel->select(Node(O)->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection. The focus counts
        // separately: when a node is selected together with its ancestor, it decides which of the
        // two stays.
        Sel->setCurrentIndex(Node(AFocus)->index(), QItemSelectionModel::NoUpdate);
        Settle();
    }
    QStringList RowNames() const
    {
        QStringList R;
        for (int i = 0; i < Page->mProductCollection->rowCount(); ++i)
            R << Page->mProductCollection->item(i, 0)->text();
        return R;
    }
    // The tests meet 0 for a box without a state, 1 for a checked one and 3 for a grayed one.
    int StateImage(int ARow) const { return Page->mProductCollection->item(ARow, 0)->data(TfrmOrder::StateImageRole).toInt(); }
    // Second column: the number of persons who get the compilation, or "---" when nobody does.
    QString CountText(int ARow) const { return Page->mProductCollection->item(ARow, 1)->text(); }
    void ClickBox(int ARow, QPoint AReleaseOffset = {})
    {
        QWidget* V = Page->tlProductCollection->viewport();
        // In coordinates of the viewport, the widget that receives the mouse events. With an
        // offset the button is pressed on the box but released beside it.
        const QPoint At = Page->StateImageRect(ARow).center();
        QTest::mousePress(V, Qt::LeftButton, {}, At);
        QTest::mouseRelease(V, Qt::LeftButton, {}, At + AReleaseOffset);
        Settle();
    }
    // Project numbers of the active orders, to be compared with the number of the fixture's
    // project.
    QStringList ActiveOrders() const
    {
        QStringList R;
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            if (Appl->SettingOrderProcess()->GetOrderProcess(i)->Active())
                R << Appl->SettingOrderProcess()->GetOrderProcess(i)->ProjectID();
        return R;
    }

    // Contents for the lab settings file. Set it before SetUp; later it has no effect on the
    // running application.
    QString LabXml;
    bool PasswordNeed = false;
    // Declared before the application and therefore removed after it, so the folder is there as
    // long as the application is.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    TProject* P = nullptr;
    std::unique_ptr<TfrmOrder> Page;
    QStringList Questions;
    bool Answer = true;
    // The application's auto-save lock count before the page was created.
    int32_t Lock = 0;
};
}

TEST_F(OrderPage, DemoProjectOffersItsQuorraSetWithTheHint)
{
    ASSERT_TRUE(Page->QuorraEnable());
    EXPECT_TRUE(Page->tcProductTab->isVisible());
    EXPECT_EQ(Page->tcProductTab->currentIndex(), 0);
    EXPECT_EQ(Page->tcProductTab->tabText(0), QStringLiteral("Quorra"));
    EXPECT_TRUE(Page->QuorraMode());
    EXPECT_FALSE(Page->EditMode());
    EXPECT_EQ(RowNames(), QStringList{QStringLiteral("Set Klein")});
    EXPECT_TRUE(Page->lQuorraHinweis->isVisible());
    EXPECT_TRUE(Page->lQuorraHinweis->HTMLText().contains(QStringLiteral("Hinweis:")));
    EXPECT_TRUE(Page->lQuorraHinweis->HTMLText().contains(QStringLiteral("color=\"#FF0000\" size=\"14\">Hinweis:")));
    EXPECT_FALSE(Page->bEditMode->isVisible());
    EXPECT_TRUE(Page->bActivateOrder->isVisible());
    // The tree: project, group, two poses, three persons.
    QStandardItem* Top = Page->tlProject->Model()->item(0, 0);
    ASSERT_NE(Top, nullptr);
    EXPECT_TRUE(Top->text().startsWith(QStringLiteral("Projekt (")));
    EXPECT_EQ(Top->child(0, 0)->text(), QStringLiteral("Gruppe:  1a"));
    EXPECT_EQ(Page->CurDataObject(), P->Data());
    // Showing the page outside the edit mode takes no lock.
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPage"));

    // A Quorra box on a pose: the message and no change; on the group it is set.
    const int32_t Set = P->ProdData()->QuorraProdCollectList()->GetProdCollect(0)->ID();
    Select({Pose(0)}, Pose(0));
    int Messages = 0;
    // Has to be in place before ClickBox, which does not return until the message has been closed.
    WhenModal([&](QWidget* W) {
        auto* Box = qobject_cast<TdlgMessage*>(W);
        EXPECT_NE(Box, nullptr);
        if (!Box)
            return false;
        EXPECT_EQ(Box->Text(), QStringLiteral("Änderung ist nur bei markierten Gruppen möglich."));
        ++Messages;
        Box->done(mrOk);
        // False after the first message, so the watcher ends here. The second ClickBox runs
        // without one.
        return Messages < 1;
    });
    ClickBox(0);
    EXPECT_EQ(Messages, 1);
    EXPECT_NE(Group()->GetQuorraState(Set), TOrderState::os_Checked);
    Select({Group()}, Group());
    ClickBox(0);
    EXPECT_EQ(Messages, 1);
    EXPECT_EQ(Group()->GetQuorraState(Set), TOrderState::os_Checked);
    EXPECT_EQ(StateImage(0), 1);
    // All three persons of the group, from both poses.
    EXPECT_EQ(CountText(0), QStringLiteral("3"));
}

TEST_F(OrderPage, ProjectWithoutCompilationsOpensInEditMode)
{
    // Has a definition but no compilations, the state that makes the page open in edit mode.
    TProdData Empty;
    Empty.Init();
    Empty.UpdateDefinition(Appl->ProductDefinition());
    P->SetProdData(&Empty);
    Page->UpdateMain();
    Settle();
    EXPECT_TRUE(Page->EditMode());
    // The edit mode holds one lock on top of the base value while the page is visible.
    EXPECT_EQ(Appl->AutoSaveLock(), Lock + 1);
    EXPECT_FALSE(Page->bActivateOrder->isVisible());
    EXPECT_FALSE(Page->tcProductTab->isVisible());
    EXPECT_FALSE(Page->Panel1->isVisible());
    EXPECT_TRUE(Page->tbOrderEdit->isVisible());
    EXPECT_EQ(Page->bEditMode->text(), QStringLiteral("Fertig"));
    EXPECT_TRUE(Page->lProductCaption->HTMLText().contains(QStringLiteral("keine Produktzusammenstellung")));
    EXPECT_EQ(Page->pProductCaption->Background().ColorFrom(), QColor(0xFF, 0xFB, 0xEC));
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPageEdit"));
    // On another page the project is saved automatically again.
    Page->hide();
    Settle();
    // Hiding the page gives the lock back but keeps the mode, so showing it again has to take the
    // lock anew.
    EXPECT_TRUE(Page->EditMode());
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
    Page->show();
    Settle();
    EXPECT_EQ(Appl->AutoSaveLock(), Lock + 1);
    // "Fertig" leaves the mode and gives the lock back.
    QTest::mouseClick(Page->bEditMode, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Page->EditMode());
    // The lock count is back at the base value, so the hiding and showing in between has left no
    // extra lock behind.
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
    EXPECT_EQ(Page->bEditMode->text(), QStringLiteral("Bearbeiten"));
}

TEST_F(OrderPage, BoxesFollowTheSelectedNodes)
{
    UseStandardCompilations();
    ASSERT_FALSE(Page->QuorraEnable());
    ASSERT_EQ(RowNames(), (QStringList{QStringLiteral("Paket A"), QStringLiteral("Paket B")}));
    const int32_t A = P->ProdData()->GetProdCollect(0)->ID();
    // Nothing ordered: "---" whatever the node.
    EXPECT_EQ(CountText(0), QStringLiteral("---"));

    // A box with no state checks the node; released elsewhere nothing happens.
    Select({Pose(0)}, Pose(0));
    EXPECT_EQ(StateImage(0), 0);
    // Pressed on the box, released 40 pixels below it: this must not count as a click.
    ClickBox(0, QPoint(0, 40));
    EXPECT_EQ(Pose(0)->GetState(A), TOrderState::os_Unchecked);
    ClickBox(0);
    EXPECT_EQ(Pose(0)->GetState(A), TOrderState::os_Checked);
    EXPECT_EQ(StateImage(0), 1);
    // The two persons of the portrait pose.
    EXPECT_EQ(CountText(0), QStringLiteral("2"));

    // On the group the box is grayed; a click unchecks it for all selected.
    Select({Group()}, Group());
    // One pose is checked and the other is not, so the group's box shows the mixed state.
    EXPECT_EQ(StateImage(0), 3);
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPageBoxes"));
    ClickBox(0);
    EXPECT_EQ(Group()->GetState(A), TOrderState::os_Unchecked);
    EXPECT_EQ(Pose(0)->GetState(A), TOrderState::os_Unchecked);
    EXPECT_EQ(CountText(0), QStringLiteral("---"));

    // Two poses at once.
    Select({Pose(0), Pose(1)}, Pose(1));
    ClickBox(1);
    EXPECT_EQ(Pose(0)->GetState(P->ProdData()->GetProdCollect(1)->ID()), TOrderState::os_Checked);
    EXPECT_EQ(Pose(1)->GetState(P->ProdData()->GetProdCollect(1)->ID()), TOrderState::os_Checked);
    // Two persons of the first pose and one of the second.
    EXPECT_EQ(CountText(1), QStringLiteral("3"));
}

TEST_F(OrderPage, NoNodeIsSelectedWithItsAncestor)
{
    UseStandardCompilations();
    Select({Group(), Pose(0)}, Pose(0));
    // Group and pose were selected together with the focus on the pose, so the group drops out.
    // The next selection has the focus on the group, and there the pose drops out.
    EXPECT_EQ(Page->tlProject->SelectedObjects(), std::vector<TDataObject*>{Pose(0)});
    EXPECT_EQ(Page->CurDataObject(), Pose(0));
    Select({Group(), Pose(0)}, Group());
    EXPECT_EQ(Page->tlProject->SelectedObjects(), std::vector<TDataObject*>{Group()});
    // The pose menu marks every pose of that name.
    Select({Pose(0)}, Pose(0));
    // Called directly: it updates the entries of the menu without opening it, so nothing blocks.
    Page->pmProjectPopup();
    EXPECT_TRUE(Page->miSelectAllCurrent->isVisible());
    EXPECT_EQ(Page->miSelectAllCurrent->text(), QStringLiteral("alle Posen \"Portrait\" markieren"));
    Select({Group()}, Group());
    Page->pmProjectPopup();
    EXPECT_FALSE(Page->miSelectAllCurrent->isVisible());
}

TEST_F(OrderPage, ShowOnlyMenusCloseEveryLevelBelow)
{
    // Looks the node up at each call and not once for the whole test.
    const auto Expanded = [&](const TDataObject* AObject) { return Page->tlProject->isExpanded(Node(AObject)->index()); };
    struct TCase {
        QAction* Action;
        bool GroupOpen;
    };
    for (const TCase& C : {TCase{Page->miShowAllGroup, false}, TCase{Page->miShowAllGroupPose, true}}) {
        // Opens everything first, so that the action has levels to close. Without it the checks
        // could pass because nothing had been open.
        Page->tlProject->expandAll();
        C.Action->trigger();
        Settle();
        EXPECT_TRUE(Expanded(P->Data())) << C.Action->text().toStdString();
        EXPECT_EQ(Expanded(Group()), C.GroupOpen) << C.Action->text().toStdString();
        // Opening the group by hand shows its poses closed.
        Page->tlProject->expand(Node(Group())->index());
        EXPECT_FALSE(Expanded(Pose(0))) << C.Action->text().toStdString();
        EXPECT_FALSE(Expanded(Pose(1))) << C.Action->text().toStdString();
    }
}

TEST_F(OrderPage, ActivationRoads)
{
    UseStandardCompilations();
    const int32_t A = P->ProdData()->GetProdCollect(0)->ID();
    // The order matters: setting the project clears the groups and poses below it, then the
    // portrait pose alone gets the compilation. "Gruppenbild" is left without products, which
    // brings up the question.
    P->Data()->SetState(A, TOrderState::os_Unchecked);
    Pose(0)->SetState(A, TOrderState::os_Checked);
    Page->UpdateMain();
    Settle();
    ASSERT_TRUE(Page->bActivateOrder->isEnabled());

    // Declined: the pose without products turns red, nothing is active.
    Answer = false;
    QTest::mouseClick(Page->bActivateOrder, Qt::LeftButton);
    Settle();
    ASSERT_EQ(Questions.size(), 1);
    // The question names the pose together with its group.
    EXPECT_TRUE(Questions[0].contains(QStringLiteral("\"1a / Gruppenbild\"")));
    EXPECT_TRUE(P->ShowPoseIsProductAvailable());
    EXPECT_TRUE(ActiveOrders().isEmpty());
    // The lock is given back after a refusal too.
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPageRedPose"));

    // Accepted and answered "back to the project": the order is active, the
    // page stays, the lock is back.
    struct TCase {
        // The result the dialog is closed with, and how often each of the two host handlers has to
        // run for it.
        int Answer;
        int OpenProject, NewProject;
    };
    for (const TCase& C : {TCase{TdglOrderActivated::mrBackToProject, 0, 0},
                           TCase{TdglOrderActivated::mrNewProject, 0, 1},
                           TCase{TdglOrderActivated::mrOpenProjectAdmin, 1, 0}}) {
        Answer = true;
        int Open = 0, New = 0;
        // Stays -1 when no handler is called. Otherwise it holds the number of rows the tree had
        // at the moment the host was called.
        int RowsForHost = -1;
        // The host keeps the project open, as when closing it is refused.
        Page->OnOpenProject = [&](QObject*) {
            ++Open;
            RowsForHost = Page->tlProject->Model()->rowCount();
        };
        Page->OnNewProject = [&](QObject*) {
            ++New;
            RowsForHost = Page->tlProject->Model()->rowCount();
        };
        // The round before left its order active; without this the check further down would pass
        // on that old state.
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            Appl->SettingOrderProcess()->GetOrderProcess(i)->SetActive(false);
        WhenModal([&](QWidget* W) {
            auto* D = qobject_cast<TdglOrderActivated*>(W);
            EXPECT_NE(D, nullptr) << W->metaObject()->className();
            if (!D) {
                W->close();
                return false;
            }
            if (C.Answer == TdglOrderActivated::mrBackToProject)
                DlgTest::Screenshot(W, QStringLiteral("OrderActivatedFromPage"));
            (C.Answer == 101 ? D->BitBtn1 : C.Answer == 102 ? D->BitBtn2 : D->BitBtn3)->click();
            return false;
        });
        QTest::mouseClick(Page->bActivateOrder, Qt::LeftButton);
        Settle();
        // The project's own number and no other one.
        EXPECT_EQ(ActiveOrders(), QStringList{P->Nr()}) << C.Answer;
        EXPECT_FALSE(P->ShowPoseIsProductAvailable());
        EXPECT_EQ(Open, C.OpenProject) << C.Answer;
        EXPECT_EQ(New, C.NewProject) << C.Answer;
        EXPECT_EQ(Appl->AutoSaveLock(), Lock) << C.Answer;
        if (C.Answer != TdglOrderActivated::mrBackToProject) {
            // Whatever the host does with the project, no row points into it
            // meanwhile; the project still open, the tree is full again.
            EXPECT_EQ(RowsForHost, 0) << C.Answer;
            // The tree was empty while the host ran, and now it has its top row again.
            ASSERT_EQ(Page->tlProject->Model()->rowCount(), 1) << C.Answer;
            EXPECT_NE(Node(Pose(0)), nullptr) << C.Answer;
            EXPECT_EQ(Page->CurDataObject(), P->Data()) << C.Answer;
        }
    }

    // A failing check raises its message; the lock is given back all the same.
    P->Data()->SetState(A, TOrderState::os_Unchecked);
    Page->UpdateMain();
    Settle();
    // Collects the error messages raised from here on.
    DlgTest::TShownErrors Shown;
    QTest::mouseClick(Page->bActivateOrder, Qt::LeftButton);
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(Shown.Shown.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(Shown.Shown[0]).contains(QStringLiteral("Leere Bestellung.")));
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
}

TEST_F(OrderPage, OrderTextsGoIntoTheProject)
{
    WhenModal([&](QWidget* W) {
        // The dialog belongs to the page, so the window that opened has to be this very object.
        auto* D = Page->dlgOrderInfo();
        EXPECT_EQ(W, D);
        D->Memo1->setPlainText(QStringLiteral("Bitte matt"));
        D->bOK->click();
        return false;
    });
    QTest::mouseClick(Page->bOrderInfo, Qt::LeftButton);
    // The memo's single line comes back with a line end added.
    EXPECT_EQ(P->OrderInfo1(), QStringLiteral("Bitte matt\r\n"));
}

TEST_F(OrderPage, OrderCountIsEditedOnPersonsOnly)
{
    TDataObject* Person = Pose(0)->GetItems(0);
    // Project, group and pose all refuse the editor; their counts are not typed in.
    for (TDataObject* O : {static_cast<TDataObject*>(P->Data()), Group(), Pose(0)}) {
        ASSERT_TRUE(Page->tlProject->FocusObject(O));
        EXPECT_FALSE(Page->tlProject->EditCurrent(1)) << O->MetaID();
    }
    ASSERT_TRUE(Page->tlProject->FocusObject(Person));
    Settle();
    ASSERT_TRUE(Page->tlProject->EditCurrent(1));
    // The editor is a child of the tree while the cell is being edited, and is found by its type.
    auto* Spin = Page->tlProject->findChild<QSpinBox*>();
    ASSERT_NE(Spin, nullptr);
    EXPECT_EQ(Spin->maximum(), 999);
    Spin->setValue(4);
    // setValue changes the editor alone; the return key hands the number over to the person.
    QTest::keyClick(Spin, Qt::Key_Return);
    Settle();
    EXPECT_EQ(Person->GetPictByID(QSMeta::ProdValue)->OrderCount(), 4);
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPageCount"));
}

TEST_F(OrderPage, OrderWizardRunsUnderTheAutoSaveLock)
{
    // -1 means that the wizard never opened, which the check below would then show.
    int32_t Inside = -1;
    WhenModal([&](QWidget* W) {
        EXPECT_EQ(W, Page->dlgOrderAssistant());
        Inside = Appl->AutoSaveLock();
        Page->dlgOrderAssistant()->bCancel->click();
        return false;
    });
    // Comes back when the wizard is closed, so Inside was read while it was open.
    Page->bOrderPropertiesClick();
    EXPECT_EQ(Inside, Lock + 1);
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
}

TEST(OrderPageTexts, HintsByResultAndMode)
{
    // The edit flag changes the title for vrOK and for vrEmptyProdData, which has its own title in
    // edit mode and the general error title outside it. The colours go by weight: grey for fine,
    // yellowish for warnings, reddish for errors.
    struct TCase {
        TValidateResult Result;
        bool Edit;
        const char* Title;
        QRgb Color;
        bool Indented;
    };
    const TCase Cases[] = {
        {TValidateResult::vrOK, false, "Bestellung ausfüllen", qRgb(0xED, 0xEA, 0xE7), false},
        {TValidateResult::vrOK, true, "Produktzusammenstellung bearbeiten", qRgb(0xED, 0xEA, 0xE7), false},
        {TValidateResult::vrChildWarning, false, "Fehler in der Produktzusammenstellung!", qRgb(0xFF, 0xFB, 0xEC), true},
        {TValidateResult::vrEmptyProdData, true, "keine Produktzusammenstellung", qRgb(0xFF, 0xFB, 0xEC), true},
        {TValidateResult::vrEmptyProdData, false, "Fehler in der Produktzusammenstellung!", qRgb(0xFF, 0xFB, 0xEC), true},
        {TValidateResult::vrChildError, true, "Fehler in der Produktzusammenstellung!", qRgb(0xFF, 0xEC, 0xEC), true},
        {TValidateResult::vrInvalidBorderDef, false, "Fehler in der Produktzusammenstellung!", qRgb(0xFF, 0xEC, 0xEC), true},
    };
    for (const TCase& C : Cases) {
        const OrderFRM::TCaptionHint H = OrderFRM::CaptionHint(C.Result, C.Edit);
        EXPECT_TRUE(H.Markup.contains(QStringLiteral("<B><U>") + QString::fromUtf8(C.Title) + QStringLiteral("</U>")))
            << int(C.Result) << C.Edit << H.Markup.toStdString();
        EXPECT_EQ(H.Color, C.Color) << int(C.Result) << C.Edit;
        // Indentation and the image at the start go together: both belong to the hints about a
        // problem, neither to the plain ones.
        EXPECT_EQ(H.Markup.contains(QStringLiteral("<IND x=\"30\">")), C.Indented) << int(C.Result) << C.Edit;
        EXPECT_EQ(H.Markup.startsWith(QStringLiteral("<IMG src=\"idx:0\">")), C.Indented) << int(C.Result);
    }
    // The quotes around the button's name are escaped, since the text is markup.
    EXPECT_TRUE(OrderFRM::CaptionHint(TValidateResult::vrChildWarning, false)
                    .Markup.contains(QStringLiteral("mit der Taste &quot;Bearbeiten&quot;,")));
    EXPECT_EQ(OrderFRM::ProdCollectPreview(TValidateResult::vrSameProdCollectName, false, QString()),
              QStringLiteral("Doppelte Bezeichnung: \r\n "));
    EXPECT_EQ(OrderFRM::ProdCollectPreview(TValidateResult::vrEmptyProdCollectName, true, QString()),
              QStringLiteral("Leere Bezeichnung: \r\nGeben Sie der Produktzusammenstellung eine eindeutige "
                             "Bezeichnung.\r\n\r\n"));
    // Without an error the given text comes through unchanged. A result that has no text of its
    // own, as in the next check, gets the general one.
    EXPECT_EQ(OrderFRM::ProdCollectPreview(TValidateResult::vrOK, false, QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(OrderFRM::ProdCollectPreview(TValidateResult::vrInvalidSurfaceDef, false, QString()),
              QStringLiteral("Unbekannter Fehler: \r\nBitte korrigieren Sie alle angegebenen Fehler."));
}

// The access code of the edit mode, configured or not.
class OrderPageCode : public OrderPage, public ::testing::WithParamInterface<bool> {
protected:
    // The members are set first because OrderPage::SetUp writes the settings files from them. With
    // the parameter false the lab file has no code in it.
    void SetUp() override
    {
        PasswordNeed = true;
        LabXml = GetParam() ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lab><OrderEditAccessCode>12345678"
                                             "</OrderEditAccessCode></Lab>\n")
                            : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lab/>\n");
        OrderPage::SetUp();
    }
};

TEST_P(OrderPageCode, OnlyTheConfiguredCodeOpensTheEditMode)
{
    // Brings compilations that are not Quorra sets, so the page is outside the edit mode and its
    // button can be clicked.
    UseStandardCompilations();
    const bool Configured = GetParam();
    // Enters AEntry and closes the dialog with OK or Cancel. The click on the edit button blocks
    // while the dialog is open, so the watcher is set first.
    const auto Try = [&](const QString& AEntry, bool AOK) {
        WhenModal([&](QWidget* W) {
            auto* D = Page->dlgOrderPassword();
            EXPECT_EQ(W, D);
            EXPECT_EQ(D->windowTitle(), QStringLiteral("Bestelldaten bearbeiten"));
            EXPECT_EQ(D->cxTextEdit1->echoMode(), QLineEdit::Password);
            D->cxTextEdit1->setText(AEntry);
            (AOK ? D->bOK : D->bCancel)->click();
            return false;
        });
        QTest::mouseClick(Page->bEditMode, Qt::LeftButton);
        Settle();
    };
    // Pressing OK on an empty entry is refused in both runs, also when no code is configured.
    Try(QString(), true);
    EXPECT_FALSE(Page->EditMode());
    // The configured code, but cancelled: the entry alone must not open the mode.
    Try(QStringLiteral("12345678"), false);
    EXPECT_FALSE(Page->EditMode());
    Try(QStringLiteral("87654321"), true);
    EXPECT_FALSE(Page->EditMode());
    EXPECT_EQ(Appl->AutoSaveLock(), Lock);
    Try(QStringLiteral("12345678"), true);
    // The same entry opens the mode in one run and stays refused in the other, where no code is
    // configured.
    EXPECT_EQ(Page->EditMode(), Configured);
    EXPECT_EQ(Appl->AutoSaveLock(), Lock + (Configured ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Code, OrderPageCode, ::testing::Bool());

TEST_F(OrderPage, MainWindowReachesThePageByKeyAndTab)
{
    // The main window has an order page of its own; the fixture's page goes first, so that just
    // one works on the project.
    Page.reset();
    TForm1 Form;
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    auto* OrderPage = dynamic_cast<TfrmOrder*>(Form.Page(TViewState::vs_Output));
    ASSERT_NE(OrderPage, nullptr);
    EXPECT_EQ(Form.tsMain->tabText(2), QStringLiteral(" Laborbestellung"));
    Form.SetViewState(TViewState::vs_Input);
    int Key = Qt::Key_PageUp;
    // The handler is called directly, so the test does not depend on which widget has the focus.
    Form.FormKeyDown(&Form, Key, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Form.ViewState(), TViewState::vs_Output);
    // The demo's one set is listed although the test never calls UpdateMain here: going to the
    // page has to fill it.
    EXPECT_EQ(OrderPage->mProductCollection->rowCount(), 1);
    DlgTest::Screenshot(&Form, QStringLiteral("OrderPageInMainWindow"));
    Key = Qt::Key_PageDown;
    Form.FormKeyDown(&Form, Key, Qt::ControlModifier);
    EXPECT_EQ(Form.ViewState(), TViewState::vs_Input);
}

// ---------------------------------------------------------------- editing

namespace {
// Starts from the two standard compilations with the edit mode switched on.
class OrderPageEdit : public OrderPage {
protected:
    void SetUp() override
    {
        OrderPage::SetUp();
        // A fatal failure or a skip in the base returns from the base function alone. Without this
        // check the lines below would use a page that may not have been created.
        if (HasFatalFailure() || IsSkipped())
            return;
        UseStandardCompilations();
        Page->SetEditMode(true);
        Settle();
        ASSERT_TRUE(Page->EditMode());
    }
    void FocusRow(int ARow)
    {
        Page->tlProductCollection->setCurrentIndex(Page->mProductCollection->index(ARow, 0));
        Settle();
    }
    // Enters AText into the next text question (null: cancels it).
    void AnswerInput(const char* AText)
    {
        // The pointer is kept until the dialog opens, so it has to stay valid that long; the tests
        // pass string literals.
        WhenModal([AText](QWidget* W) {
            auto* D = qobject_cast<TdlgFXInputMessage*>(W);
            EXPECT_NE(D, nullptr);
            if (!D)
                return false;
            EXPECT_EQ(D->windowTitle(), QStringLiteral("Neue Produktzusammenstellung"));
            if (AText) {
                D->cxTextEdit1->setText(QString::fromUtf8(AText));
                D->bOK->click();
            } else {
                D->bCancel->click();
            }
            return false;
        });
    }
    // Answers the next message box with AResult and keeps its text.
    void AnswerBox(int AResult, QString* AText)
    {
        // The text is written when the box opens, during the click that follows. The string behind
        // AText has to live until then.
        WhenModal([AResult, AText](QWidget* W) {
            auto* Box = qobject_cast<TdlgMessage*>(W);
            EXPECT_NE(Box, nullptr);
            if (!Box)
                return false;
            *AText = Box->Text();
            Box->done(AResult);
            return false;
        });
    }
    std::vector<int32_t> ProductIDs(int ACollect) const
    {
        // Keeps the order of the compilation, so the drop tests can compare positions.
        std::vector<int32_t> R;
        TProdCollect* C = P->ProdData()->GetProdCollect(ACollect);
        for (int i = 0; i < C->Count(); ++i)
            R.push_back(C->GetProduct(i)->ProductID());
        return R;
    }
    void Drop(QWidget* ATarget, TQLBitmapDragObject& ADrag, const QPoint& APos)
    {
        // Sends the two drag events by hand, without a real drag and its blocking loop. The enter
        // event comes first, as in Qt's own sequence. APos is in coordinates of ATarget, and the
        // data is kept until both events are done.
        std::unique_ptr<QMimeData> Mime(ADrag.CreateMimeData());
        QDragEnterEvent Enter(APos, Qt::CopyAction, Mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(ATarget, &Enter);
        QDropEvent DropEvent(APos, Qt::CopyAction, Mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(ATarget, &DropEvent);
        Settle();
    }
};
}

TEST_F(OrderPageEdit, NewCompilationNamesAreTrimmedAndUnique)
{
    DlgTest::TShownErrors Shown;
    // The new compilation is placed behind the focused row: from the first of two rows it becomes
    // the second of three.
    FocusRow(0);
    AnswerInput("  Neu  ");
    QTest::mouseClick(Page->bAddProductCollection, Qt::LeftButton);
    Settle();
    EXPECT_EQ(RowNames(), (QStringList{QStringLiteral("Paket A"), QStringLiteral("Neu"), QStringLiteral("Paket B")}));
    EXPECT_EQ(P->ProdData()->GetProdCollect(1)->Name(), QStringLiteral("Neu"));
    EXPECT_EQ(Page->CurProdCollect(), P->ProdData()->GetProdCollect(1));
    // An empty compilation asks for products and shows no list.
    EXPECT_FALSE(Page->lbProductList->isVisible());
    EXPECT_TRUE(Page->lProductListEmpty->HTMLText().contains(QStringLiteral("Ziehen Sie die gewünschten Produkte aus")));
    EXPECT_TRUE(Page->pProductDef->isVisible());
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPageNewCompilation"));

    struct TCase {
        const char* Entry;
        const char* Error;
    };
    // "neu" differs from the existing "Neu" in case alone and counts as taken; the three blanks
    // are trimmed to nothing.
    for (const TCase& C : {TCase{"neu", " Bezeichnung bereits vergeben"}, TCase{"   ", " leerer Text"}}) {
        Shown.Shown.clear();
        AnswerInput(C.Entry);
        QTest::mouseClick(Page->bAddProductCollection, Qt::LeftButton);
        Settle();
        ASSERT_EQ(Shown.Shown.size(), 1u) << C.Entry;
        EXPECT_EQ(QString::fromStdString(Shown.Shown[0]),
                  QStringLiteral("FEHLER: %1\r\n  Die Produktzusammenstellung benötigt eine gültige Bezeichnung.")
                      .arg(QString::fromUtf8(C.Error)));
        // The three from before: a refused name leaves no half-made compilation behind.
        EXPECT_EQ(P->ProdData()->Count(), 3);
    }
    // Cancelling adds nothing either.
    AnswerInput(nullptr);
    QTest::mouseClick(Page->bAddProductCollection, Qt::LeftButton);
    Settle();
    EXPECT_EQ(P->ProdData()->Count(), 3);
}

TEST_F(OrderPageEdit, OpenNameEditorIsKeptWhenTheModeIsLeft)
{
    struct TCase {
        QToolButton* Leave;
        const char* Name;
    };
    for (const TCase& C : {TCase{Page->bEditMode, "Paket Sommer"}, TCase{Page->bProductDefClose, "Paket Winter"}}) {
        // The round before has left the mode, so it has to be entered again.
        Page->SetEditMode(true);
        Settle();
        FocusRow(0);
        Page->RenameProdCollect();
        Settle();
        auto* Editor = Page->tlProductCollection->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(Editor, nullptr) << C.Name;
        Editor->selectAll();
        // No return key follows, so the name is still in the open editor when the mode is left.
        // Leaving has to store it in the compilation and show it in the list.
        QTest::keyClicks(Editor, QString::fromUtf8(C.Name));
        QTest::mouseClick(C.Leave, Qt::LeftButton);
        Settle();
        EXPECT_FALSE(Page->EditMode()) << C.Name;
        EXPECT_EQ(P->ProdData()->GetProdCollect(0)->Name(), QString::fromUtf8(C.Name));
        EXPECT_EQ(RowNames().value(0), QString::fromUtf8(C.Name));
        // The editor of this round may still be waiting for its deferred deletion. Delivering it
        // now keeps findChild from returning that old editor in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OrderPageEdit, DeletingACompilationDropsItsOrders)
{
    // The id is kept, because the compilation itself is gone at the end.
    const int32_t A = P->ProdData()->GetProdCollect(0)->ID();
    Pose(0)->SetState(A, TOrderState::os_Checked);
    // The value belongs to the first person of the pose and not to the compilation, so it can
    // still be asked after the deletion.
    TPictValue* Value = Pose(0)->GetItems(0)->GetPictByID(QSMeta::ProdValue);
    ASSERT_TRUE(Value->HasProdCollect(A));
    FocusRow(0);
    QString Question;
    // Answered with No first: the question alone must not delete anything.
    AnswerBox(mrNo, &Question);
    QTest::mouseClick(Page->bDeleteProductCollection, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Question, QStringLiteral("Möchten Sie die Produktzusammenstellung löschen?"));
    EXPECT_EQ(P->ProdData()->Count(), 2);
    AnswerBox(mrYes, &Question);
    QTest::mouseClick(Page->bDeleteProductCollection, Qt::LeftButton);
    Settle();
    EXPECT_EQ(RowNames(), QStringList{QStringLiteral("Paket B")});
    ASSERT_EQ(P->ProdData()->Count(), 1);
    EXPECT_FALSE(Value->HasProdCollect(A));
    // The focus goes to the compilation that is left and not to the deleted one.
    EXPECT_EQ(Page->CurProdCollect(), P->ProdData()->GetProdCollect(0));
}

TEST_F(OrderPageEdit, PickerDropsLandWhereTheyAreDropped)
{
    FocusRow(0);
    // One product class: no filter, every ordinary group of the catalogue.
    EXPECT_FALSE(Page->cgProductGroupKlassen->isVisible());
    ASSERT_GT(Page->lbProductGroupDef->count(), 0);
    for (int i = 0; i < Page->lbProductGroupDef->count(); ++i) {
        // The item carries a plain pointer as void*, so the type in the cast has to be the one the
        // page stored there: groups in this list, products in the other.
        auto* G = static_cast<TProductDefHelperGroup*>(Page->lbProductGroupDef->item(i)->data(TfrmOrder::ObjectRole).value<void*>());
        EXPECT_NE(G->DefProductGroup()->Typ(), TProductTyp::ptOnlineShop);
        EXPECT_NE(G->DefProductGroup()->Typ(), TProductTyp::ptBildupload);
    }
    ASSERT_GE(Page->lbProductDef->count(), 1);
    auto* Item = static_cast<TProductDefHelperItem*>(Page->lbProductDef->item(0)->data(TfrmOrder::ObjectRole).value<void*>());
    const int32_t New = Item->DefProduct()->ID();
    ASSERT_EQ(ProductIDs(0), std::vector<int32_t>{1001});
    DlgTest::Screenshot(Page.get(), QStringLiteral("OrderPagePicker"));

    // Stands for a product taken from the picker. These drags carry Tag 1 and a picker item; the
    // move below carries Tag 2 and a product of the compilation.
    TQLBitmapDragObject Drag(Page->lbProductDef, QImage(250, 80, QImage::Format_RGB888));
    Drag.SetData(Item);
    Drag.SetTag(1);
    // On the first row: inserted before it; below the last row and on the
    // panel: appended.
    Drop(Page->lbProductList->viewport(), Drag, QPoint(40, 40));
    EXPECT_EQ(ProductIDs(0), (std::vector<int32_t>{New, 1001}));
    // Rows are 80 pixels high, so two rows end at 160 and y = 190 lies below them.
    Drop(Page->lbProductList->viewport(), Drag, QPoint(40, 2 * 80 + 30));
    EXPECT_EQ(ProductIDs(0), (std::vector<int32_t>{New, 1001, New}));
    Drop(Page->pProductList, Drag, QPoint(20, 10));
    EXPECT_EQ(ProductIDs(0), (std::vector<int32_t>{New, 1001, New, New}));
    EXPECT_EQ(Page->lbProductList->count(), 4);

    // A product moved within the list takes the row it is dropped on; one
    // dropped on the picker leaves the compilation.
    TProduct* Second = P->ProdData()->GetProdCollect(0)->GetProduct(1);
    // The list is now New, 1001, New, New, and the product being moved is the 1001 in row 1.
    TQLBitmapDragObject Move(Page->lbProductList, QImage(250, 80, QImage::Format_RGB888));
    Move.SetData(Second);
    Move.SetTag(2);
    Drop(Page->lbProductList->viewport(), Move, QPoint(40, 3 * 80 + 40));
    // y = 280 lies in row 3, which runs from 240 to 320. The product ends at index 3, counted
    // after it has left its old place.
    EXPECT_EQ(P->ProdData()->GetProdCollect(0)->IndexOf(Second), 3);
    Drop(Page->pProductList, Move, QPoint(20, 10));
    // Dropped on the panel, a product of the list is not added a second time.
    EXPECT_EQ(P->ProdData()->GetProdCollect(0)->Count(), 4);
    Drop(Page->lbProductDef->viewport(), Move, QPoint(40, 40));
    EXPECT_EQ(ProductIDs(0), (std::vector<int32_t>{New, New, New}));
}

TEST_F(OrderPageEdit, TemplatesAreSavedOverwrittenOnlyOnYesAndDeleted)
{
    TProductTemplateList* List = Appl->CurProductTemplateList();
    ASSERT_NE(List, nullptr);
    // The application may already have templates, so the checks count from here.
    const int Before = List->Count();
    // The lambda contains a fatal check, which leaves the lambda alone; the caller therefore wraps
    // it in ASSERT_NO_FATAL_FAILURE.
    const auto Save = [&](const char* AName) {
        WhenModal([AName](QWidget* W) {
            auto* D = qobject_cast<TdlgAddProdDataTemplate*>(W);
            EXPECT_NE(D, nullptr);
            if (!D)
                return false;
            D->cxComboBox1->setCurrentText(QString::fromUtf8(AName));
            DlgTest::Screenshot(W, QStringLiteral("OrderPageSaveTemplate"));
            D->bOK->click();
            return false;
        });
        // Called before the search, because the entry is looked up in the menu as this leaves it.
        Page->pmProductTemplatePopup();
        QAction* A = Page->pmProductTemplate->findChild<QAction*>(QStringLiteral("miAddProductTemplate"));
        ASSERT_NE(A, nullptr);
        A->trigger();
        Settle();
    };
    ASSERT_NO_FATAL_FAILURE(Save("Schule 1a"));
    ASSERT_EQ(List->Count(), Before + 1);
    // Found in another spelling, so names are compared without regard to case.
    ASSERT_NE(List->FindProductTemplate(QStringLiteral("schule 1A")), nullptr);
    EXPECT_EQ(List->FindProductTemplate(QStringLiteral("Schule 1a"))->ProdData()->Count(), 2);
    // The menu offers it for loading and for removal.
    Page->pmProductTemplatePopup();
    EXPECT_EQ(Page->pmProductTemplate->actions().first()->text(), QStringLiteral("Schule 1a"));
    EXPECT_NE(Page->pmProductTemplate->findChild<QMenu*>(QStringLiteral("miDeleteProductTemplate")), nullptr);

    // Saved again under the same name after a change: Abort keeps the old one.
    P->ProdData()->Delete(1);
    QString Question;
    // Two windows follow each other: the name dialog returns true to keep the watcher running,
    // then the question is answered with AResult and ends it.
    const auto SaveAnswering = [&](int AResult) {
        WhenModal([&, AResult](QWidget* W) {
            if (auto* D = qobject_cast<TdlgAddProdDataTemplate*>(W)) {
                D->cxComboBox1->setCurrentText(QStringLiteral("Schule 1a"));
                D->bOK->click();
                return true;
            }
            if (auto* Box = qobject_cast<TdlgMessage*>(W)) {
                Question = Box->Text();
                Box->done(AResult);
            }
            return false;
        });
        Page->SaveProductTemplate();
        Settle();
    };
    SaveAnswering(mrAbort);
    EXPECT_EQ(Question, QStringLiteral("Die Vorlage \"Schule 1a\" existiert bereits. Möchten Sie diese überschreiben?"));
    // The counts tell the two states apart: the project has one compilation left, so 2 is the old
    // template and 1 the overwritten one. Deleting from the project did not change the template.
    EXPECT_EQ(List->FindProductTemplate(QStringLiteral("Schule 1a"))->ProdData()->Count(), 2);
    SaveAnswering(mrYes);
    EXPECT_EQ(List->FindProductTemplate(QStringLiteral("Schule 1a"))->ProdData()->Count(), 1);

    Page->DeleteProductTemplate(QStringLiteral("Schule 1a"));
    // Saving twice under one name made a single template, so one deletion brings the list back to
    // its first count.
    EXPECT_EQ(List->Count(), Before);
}
