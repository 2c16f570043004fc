// The new-project wizard through the real main window on a copy of the demo
// data folder: which pages take part, the project data with its digit
// filter and six-digit numbers, the parts of an order, the partner orders of
// the lab's own mode, and the project that OK makes.
#include "App/Main_Select.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/MainWindowFixture.h"
#include "DLG/NewProjectAssistant.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/VeskImportData.h"
#include "Platform/PageControl.h"
#include "Platform/PropertyGrid.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingHistories.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <functional>

using SelConst::TServiceMode;

namespace {
using FxTest::WriteBytes;

// Drives the wizard the way a user does, from the button in the main window to OK or Cancel. A
// test writes the settings it needs under Common, calls Start and then hands its steps to Run.
class NewProject : public DlgTest::TMainWindowFixture {
protected:
    // Null as long as the main window has no wizard among its children, so callers check it while
    // they wait.
    TdlgNewProjectAssistant* Dlg() const { return Main->findChild<TdlgNewProjectAssistant*>(); }
    // Runs the wizard through the caption bar with AInside while it is
    // shown; dialogs the main window opens after it (the picture choice)
    // are closed. True when a project was made.
    bool Run(const std::function<void(TdlgNewProjectAssistant*)>& AInside)
    {
        // Set once AInside is through. Until then Closer keeps still and leaves the dialogs alone.
        bool Done = false;
        // The pages may turn the event loop before the wizard is shown:
        // wait for it instead of taking the first turn.
        QTimer Poll;
        QElapsedTimer Waited;
        Waited.start();
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            TdlgNewProjectAssistant* d = Dlg();
            if (!d || !d->isVisible()) {
                // After ten seconds without a visible wizard the polling stops and the test is
                // marked as failed.
                if (Waited.elapsed() > 10000) {
                    Poll.stop();
                    ADD_FAILURE() << "wizard not shown";
                }
                return;
            }
            // Stopped before AInside, whose clicks and waits turn the event loop and would
            // otherwise start it again from the next tick.
            Poll.stop();
            AInside(d);
            Done = true;
            // The wizard is still open when AInside did not press OK or left early at a failed
            // assertion. Cancel then closes it, because the click on bNewProject returns only
            // after that.
            if (d->isVisible())
                QTest::mouseClick(d->bCancel, Qt::LeftButton);
        });
        Poll.start(10);
        QTimer Closer;
        QObject::connect(&Closer, &QTimer::timeout, [&] {
            if (!Done)
                return;
            // Dialogs that follow the wizard are modal too and would hold up the click below. Each
            // tick rejects the one on top, but not the wizard itself.
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                if (!qobject_cast<TdlgNewProjectAssistant*>(w))
                    w->reject();
        });
        Closer.start(30);
        // This click does not return until the wizard and the dialogs after it are closed, so both
        // timers have to be running before it.
        QTest::mouseClick(Main->bNewProject, Qt::LeftButton);
        return Appl->Project()->IsOpen();
    }
    // Opens the editor of a row and types AText over its value, then Enter.
    static void Type(TPropertyGrid* AGrid, int ARow, const QString& AText)
    {
        // The keys below go to QApplication::focusWidget(), which belongs to the active window, so
        // the grid's window is made the active one first.
        QApplication::setActiveWindow(AGrid->window());
        // Focusing the row that has the focus opens no editor.
        if (AGrid->FocusedRow() == ARow)
            AGrid->SetFocusedRow(ARow == 0 ? 1 : 0);
        AGrid->SetFocusedRow(ARow);
        // Lets the editor appear and take the focus before the first key is sent.
        QApplication::processEvents();
        // Selects the old value, so the typed text replaces it. Enter then hands the text to the
        // grid, and only after that does the row show the filtered value.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), AText);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // A radio button takes clicks on its circle and text only.
    static void Choose(QRadioButton* AButton)
    {
        // A click without a position goes to the middle of the widget, which may lie to the right
        // of a short text. Eight pixels from the left edge hits the circle.
        QTest::mouseClick(AButton, Qt::LeftButton, {}, QPoint(8, AButton->height() / 2));
    }
    static void Next(TdlgNewProjectAssistant* D)
    {
        // A click on a disabled button does nothing, so the state is checked first. The assertion
        // leaves only this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(D->bNext->isEnabled()) << D->GetPageIndex();
        QTest::mouseClick(D->bNext, Qt::LeftButton);
    }
};
}   // namespace

// Shorter numbers get zeros in front, so "42" becomes "000042" and "0" becomes six zeros. An empty
// text or one with a letter gives an empty result. In the grid "4a2" still works, because there
// the letter is dropped before the zeros are added.
TEST(NewProjectText, SixDigitsOrNothing)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"42", "000042"}, {"000042", "000042"}, {"123456", "123456"}, {"", ""}, {"4a2", ""}, {"0", "000000"}};
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(TdlgNewProjectAssistant::SixDigits(QString::fromLatin1(In)), QString::fromLatin1(Out)) << In;
}

TEST_F(NewProject, PagesTakePartByShopUploadServicesAndNameAssignment)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // A wizard of its own, never shown. It serves all the cases, so the visible pages have to
    // follow the settings as they change.
    TdlgNewProjectAssistant D;
    using P = TdlgNewProjectAssistant;
    struct Case {
        bool Shop, Upload;
        TServiceMode Correction, Retusche, Freistellen;
        bool Names;
        std::vector<int> Pages;
    };
    // The service page takes part as soon as one of the three services is left to the user. In the
    // fourth case cutting out alone is enough for it; in the last one all three are always done,
    // so there is nothing to ask.
    const TServiceMode U = TServiceMode::smUser, N = TServiceMode::smNone, A = TServiceMode::smAlways;
    // The kind page comes in with the shop or the upload, and the assignment page with the check
    // box. The data and part pages are in every row.
    const Case Cases[] = {
        {false, false, U, U, N, false, {P::pgData, P::pgService, P::pgPart}},
        {true, false, U, U, N, false, {P::pgKind, P::pgData, P::pgService, P::pgPart}},
        {false, true, N, N, N, false, {P::pgKind, P::pgData, P::pgPart}},
        {false, false, A, N, U, false, {P::pgData, P::pgService, P::pgPart}},
        {false, false, A, A, A, true, {P::pgAssign, P::pgData, P::pgPart}},
    };
    for (const Case& C : Cases) {
        Appl->SetOnlineShopEnabled(C.Shop);
        Appl->SetBilduploadEnabled(C.Upload);
        Appl->SetLabCorrectionMode(C.Correction);
        Appl->SetLabRetuscheMode(C.Retusche);
        Appl->SetLabFreistellenMode(C.Freistellen);
        D.cbNamenszuordnung->setChecked(C.Names);
        std::vector<int> Pages;
        // Collects the pages by rising index, so the expected lists have to be in that order too.
        for (int i = 0; i < D.PageCount(); ++i)
            if (D.IsPageVisible(i))
                Pages.push_back(i);
        EXPECT_EQ(Pages, C.Pages) << C.Shop << C.Upload << int(C.Correction) << C.Names;
    }
}

// Walks through data, services and parts outside the lab's own mode and then compares the finished
// project with what was entered.
TEST_F(NewProject, StandardOrderFromProjectDataServicesAndParts)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_FALSE(Appl->LaborMode());
    Appl->SetOnlineShopEnabled(false);
    Appl->SetBilduploadEnabled(false);
    // One service left to the user, one always done: the first must show a button, the second must
    // be hidden yet checked and still reach the project.
    Appl->SetLabCorrectionMode(TServiceMode::smUser);
    Appl->SetLabRetuscheMode(TServiceMode::smAlways);
    Appl->SetLabFreistellenMode(TServiceMode::smUser);
    const bool Made = Run([&](TdlgNewProjectAssistant* D) {
        EXPECT_EQ(D->windowTitle(), QStringLiteral("Neues Projekt"));
        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgData));
        TPropertyGrid* G = D->vgProjectData;
        EXPECT_EQ(G->Caption(D->erName1), QStringLiteral("* Name 1"));
        EXPECT_EQ(G->Caption(D->erPLZ), QStringLiteral("PLZ"));
        EXPECT_FALSE(G->IsRowVisible(D->erKolvarKNr));
        // The star marks Name 1 as required. Next stays disabled until it is filled, even when
        // number and postcode are already there.
        EXPECT_FALSE(D->bNext->isEnabled());
        // The filter drops the letter, which leaves "42", and the number is then filled up to
        // "000042". The postcode below loses its x as well but gets no zeros.
        Type(G, D->erANr, QStringLiteral("4a2"));
        EXPECT_EQ(G->Text(D->erANr), QStringLiteral("000042"));
        Type(G, D->erPLZ, QStringLiteral("1x2345"));
        EXPECT_EQ(G->Text(D->erPLZ), QStringLiteral("12345"));
        EXPECT_FALSE(D->bNext->isEnabled());
        Type(G, D->erName1, QStringLiteral("Grundschule Am See"));
        EXPECT_TRUE(D->bNext->isEnabled());
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("NewProjectAssistant_Projektdaten")));

        ASSERT_NO_FATAL_FAILURE(Next(D));
        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgService));
        EXPECT_TRUE(D->bLabCorrection->isVisible());
        EXPECT_FALSE(D->bLabRetusche->isVisible());
        EXPECT_TRUE(D->bLabRetusche->isChecked());
        QTest::mouseClick(D->bLabCorrection, Qt::LeftButton);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("NewProjectAssistant_Laborservice")));

        ASSERT_NO_FATAL_FAILURE(Next(D));
        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgPart));
        EXPECT_TRUE(D->bOK->isVisible());
        EXPECT_TRUE(D->bOK->isEnabled());
        EXPECT_FALSE(D->pTeilauftrag->isVisible());
        EXPECT_FALSE(D->bBCsave->isVisible());
        Choose(D->rbTeilauftrag);
        EXPECT_TRUE(D->pTeilauftrag->isVisible());
        EXPECT_FALSE(D->bOK->isEnabled());
        struct Part {
            int Index, Count;
            bool OK;
        };
        // Both values are list positions. Position 0 of the count means two parts, so position 2,
        // the third part, doesn't fit and OK is disabled, while position 1 does. The last entry
        // goes back to a valid choice, which OK then uses: index 1 of 2 parts.
        for (const Part& C : {Part{2, 0, false}, Part{1, 0, true}, Part{5, 4, true}, Part{1, 0, true}}) {
            D->cbTeilauftrag->setCurrentIndex(C.Index);
            D->cbAnzahlTeilauftrag->setCurrentIndex(C.Count);
            // setCurrentIndex does not send activated, which Qt keeps for a choice made by the
            // user, so the signal is sent by hand.
            emit D->cbAnzahlTeilauftrag->activated(C.Count);
            EXPECT_EQ(D->bOK->isEnabled(), C.OK) << D->cbTeilauftrag->currentText().toStdString() << " von "
                                                 << D->cbAnzahlTeilauftrag->currentText().toStdString();
        }
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("NewProjectAssistant_Teilauftraege")));
        QTest::mouseClick(D->bOK, Qt::LeftButton);
    });
    ASSERT_TRUE(Made);
    TProject* P = Appl->Project();
    EXPECT_EQ(P->OrderKind(), TOrderKind::okStandard);
    EXPECT_EQ(P->Data()->GetValueByID(QSMeta::ValueName)->AsAnsiString(), QStringLiteral("Grundschule Am See"));
    EXPECT_EQ(P->Data()->GetValueByID(QSMeta::ValuePLZ)->AsAnsiString(), QStringLiteral("12345"));
    EXPECT_EQ(P->ANr(), QStringLiteral("000042"));
    EXPECT_TRUE(P->LabCorrection());
    EXPECT_TRUE(P->LabRetusche());
    EXPECT_TRUE(P->Teilauftrag());
    EXPECT_EQ(P->TeilauftragIndex(), 1);
    EXPECT_EQ(P->AnzahlTeilauftraege(), 2);
    EXPECT_FALSE(P->IsVeskImport());
    // The new project stands at the front of the history.
    EXPECT_EQ(Appl->SettingHistories()->Project()->Items(0), P->FileName());
    EXPECT_EQ(Appl->InputList()->CurrentPrjNr(), P->Nr());
    EXPECT_EQ(P->WorkingColorSpaceFileName(), Appl->WorkingColorSpaceFileName());
    EXPECT_EQ(Main->ViewState(), TViewState::vs_Input);
}

// Saving the histories fails here while the project is being made. The steps around it still have
// to happen: the input list gets the new number and the project its working colour space.
TEST_F(NewProject, UnwritableHistoriesStillGiveTheInputListTheNewProject)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Appl->SetOnlineShopEnabled(false);
    Appl->SetBilduploadEnabled(false);
    // With no service left to the user the service page drops out, so one Next leads from the data
    // straight to the parts.
    for (auto Set : {&TFotavexApplication::SetLabCorrectionMode, &TFotavexApplication::SetLabRetuscheMode,
                     &TFotavexApplication::SetLabFreistellenMode})
        (Appl.get()->*Set)(TServiceMode::smNever);
    // Saved once while that still works, before the file is made unwritable.
    Appl->SettingHistories()->Save();
    ASSERT_TRUE(FxTest::MakeUnsavable(Appl->SettingHistories()->FileName()));
    DlgTest::TShownErrors Errors;
    ASSERT_TRUE(Run([&](TdlgNewProjectAssistant* D) {
        Type(D->vgProjectData, D->erName1, QStringLiteral("Hort Mitte"));
        ASSERT_NO_FATAL_FAILURE(Next(D));
        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgPart));
        QTest::mouseClick(D->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(Appl->InputList()->CurrentPrjNr(), Appl->Project()->Nr());
    EXPECT_EQ(Appl->Project()->WorkingColorSpaceFileName(), Appl->WorkingColorSpaceFileName());
    // The user hears of the failed saving exactly once.
    EXPECT_EQ(Errors.Shown.size(), 1u);
}

TEST_F(NewProject, CancelMakesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const int History = Appl->SettingHistories()->Project()->Count();
    // The steps end without OK, so Run presses Cancel in the open wizard. The typed name alone
    // must not lead to a project or a history entry.
    EXPECT_FALSE(Run([&](TdlgNewProjectAssistant* D) {
        Type(D->vgProjectData, D->erName1, QStringLiteral("Verworfen"));
    }));
    EXPECT_EQ(Appl->SettingHistories()->Project()->Count(), History);
    EXPECT_EQ(Main->ViewState(), TViewState::vs_None);
}

TEST_F(NewProject, LabPartnerOrderTakesTheFilesOfTheFirstKeyAndFillsTheData)
{
    const QString Customers = Root.path() + QStringLiteral("/customers/");
    const QString Partner = Root.path() + QStringLiteral("/partner/");
    // The name of this folder comes back later as the only customer number that the wizard offers.
    QDir().mkpath(Customers + QStringLiteral("12345678"));
    const QByteArray Json = R"({"auftrag":{"nummer":"4711"},"kunde":{"nummer":"815","name1":"Kita Wolke",)"
                            R"("name2":"Gruppe Blau","strasse":"Weg 1","plz":"10115","ort":"Berlin"},)"
                            R"("firma":{"name":"kein Partner"}})";
    // Five files, but only three will be listed. The one directly in the partner folder and the
    // one only a single folder deep are left out.
    for (const char* F : {"11111_Kita/2024-05/11111_a.json", "11111_Kita/2024-06/11111_b.json",
                          "22222_Schule/2024-07/22222_c.json", "33333_oben.json", "44444_x/44444_y.json"})
        ASSERT_NO_FATAL_FAILURE(WriteBytes(Partner + QString::fromLatin1(F), Json));
    // Written before Start because the program has to find both paths when it loads its settings.
    // The lab mode checked below depends on them.
    ASSERT_NO_FATAL_FAILURE(WriteBytes(Common + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"),
                                       "<Extensions><Labor><CustomerPath>" + Customers.toUtf8() +
                                           "</CustomerPath><VeskImportPath>" + Partner.toUtf8() +
                                           "</VeskImportPath></Labor></Extensions>"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Appl->LaborMode());
    QStringList Sources;
    const bool Made = Run([&](TdlgNewProjectAssistant* D) {
        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgKind));
        EXPECT_TRUE(D->gbImport->isVisible());
        EXPECT_FALSE(D->bNext->isEnabled());
        QTest::qWait(50);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("NewProjectAssistant_Auftragsart")));
        Choose(D->rbVeskImport);
        // Choosing the import alone is not enough. Next opens only when the kind of order is
        // chosen as well.
        EXPECT_FALSE(D->bNext->isEnabled());
        Choose(D->rbStandardauftrag);
        ASSERT_NO_FATAL_FAILURE(Next(D));

        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgVesk));
        // Rows are counted in the sorted view: row 0 is 22222 from July, row 1 is 11111 from June
        // and row 2 is 11111 from May.
        QSortFilterProxyModel* M = D->FVeskProxy;
        ASSERT_EQ(M->rowCount(), 3);
        EXPECT_EQ(M->index(0, 1).data().toString(), QStringLiteral("2024-07"));   // newest order first
        EXPECT_FALSE(D->bNext->isEnabled());
        // First one of key 11111, then one of 22222, then the other 11111.
        QItemSelectionModel* S = D->tlVeskImport->selectionModel();
        const auto Flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        // Select adds to the selection without clearing it. The first row picked sets the key
        // 11111, so 22222 is not taken over, while the second file of 11111 is.
        S->select(M->index(1, 0), Flags);
        S->select(M->index(0, 0), Flags);
        S->select(M->index(2, 0), Flags);
        ASSERT_TRUE(D->VeskImport());
        for (int i = 0; i < D->VeskImport()->SourceList().Count(); ++i)
            Sources << D->VeskImport()->SourceList()[i].mid(Partner.size());
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("NewProjectAssistant_Pivalo")));
        ASSERT_NO_FATAL_FAILURE(Next(D));

        ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgData));
        TPropertyGrid* G = D->vgProjectData;
        EXPECT_EQ(G->Text(D->erName1), QStringLiteral("Kita Wolke"));
        EXPECT_EQ(G->Text(D->erOrt), QStringLiteral("Berlin"));
        // The number from the order file comes through as it stands there, without zeros in front.
        EXPECT_EQ(G->Text(D->erANr), QStringLiteral("4711"));
        EXPECT_EQ(G->Caption(D->erKolvarKNr), QStringLiteral("* Kolvar Kunden Nr."));
        EXPECT_EQ(G->Items(D->erKolvarKNr), QStringList{QStringLiteral("12345678")});
        // The customer number is required in the lab's mode, and offering it in the list does not
        // fill it in, so Next stays disabled until it is typed.
        EXPECT_FALSE(D->bNext->isEnabled());
        Type(G, D->erKolvarKNr, QStringLiteral("12345678"));
        // Seven digits are too many for this row and end as 100000, while 77 is kept as typed.
        Type(G, D->erTaschenNr, QStringLiteral("1000000"));
        EXPECT_EQ(G->Value(D->erTaschenNr).toInt(), 100000);
        Type(G, D->erTaschenNr, QStringLiteral("77"));
        EXPECT_EQ(G->Value(D->erTaschenNr).toInt(), 77);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("NewProjectAssistant_ProjektdatenLabor")));
        // Which pages still follow depends on the service settings, so the loop goes on to the
        // last one instead of counting.
        while (!D->IsLastPage())
            ASSERT_NO_FATAL_FAILURE(Next(D));
        QTest::mouseClick(D->bOK, Qt::LeftButton);
    });
    // The files stand in the order in which they were selected, June before May, and nothing of
    // 22222 is among them.
    EXPECT_EQ(Sources, QStringList({QStringLiteral("11111_Kita/2024-06/11111_b.json"),
                                    QStringLiteral("11111_Kita/2024-05/11111_a.json")}));
    ASSERT_TRUE(Made);
    TProject* P = Appl->Project();
    ASSERT_TRUE(P->IsVeskImport());
    EXPECT_EQ(P->VeskImportData()->SourceList().Count(), 2);
    // The customer number typed as text arrives in the project as a number.
    EXPECT_EQ(P->PreferKdID(), 12345678);
    EXPECT_EQ(P->TaschenNr(), QStringLiteral("77"));
    EXPECT_TRUE(P->OnlineOrderMode());
    EXPECT_EQ(P->Data()->GetValueByID(QSMeta::ValueName2)->AsAnsiString(), QStringLiteral("Gruppe Blau"));
}
