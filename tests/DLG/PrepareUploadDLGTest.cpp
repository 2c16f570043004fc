// The pages of the upload-preparation wizard on an in-memory project: what is
// typed survives the way back and forth, and only values the lab can use
// reach the project.
#include "DLG/PrepareUploadDLG.h"

#include "DLG/DialogTestUtil.h"
#include "Frame/AusweisListFRM.h"
#include "Frame/CashListFRM.h"
#include "Frame/GruppenbildTextFRM.h"
#include "Frame/KlassenspiegelFRM.h"
#include "Frame/LayoutColorFRM.h"
#include "Frame/OrderFixture.h"
#include "QLib/RTL/RtlDateTime.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class PrepareUploadPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        Wizard.resize(680, 475);
        Wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Wizard));
    }
    // Shows APage in the wizard and refreshes it as the wizard does on
    // every visit.
    void Visit(TQLCustomFrame4* APage)
    {
        for (int i = 0; i < TdlgPrepareUpload::PageCount; ++i)
            if (Wizard.GetPageFrame(i) == APage)
                Wizard.SetPageIndex(i);
        APage->DoUpdateMain();
        Settle();
        ASSERT_TRUE(APage->isVisible());
    }
    template <class TEditor>
    TEditor* OpenCell(QTableWidget* AGrid, int ARow)
    {
        AGrid->setFocus();
        AGrid->setCurrentCell(ARow, 0);
        AGrid->editItem(AGrid->item(ARow, 0));
        Settle();
        return AGrid->viewport()->findChild<TEditor*>();
    }

    OrderTest::TOrderProject O;
    TdlgPrepareUpload Wizard;
};
}

TEST_F(PrepareUploadPages, ClassOverviewKeepsWhatWasTypedUntilOK)
{
    O.P.SetKlassenspiegelText(QStringLiteral("alt"));
    TfrmKlassenspiegel* Page = Wizard.frmKlassenspiegel;
    Page->SetProject(&O.P);
    Visit(Page);
    EXPECT_EQ(Page->eKlassenspiegelText->text(), QStringLiteral("alt"));
    Page->eKlassenspiegelText->selectAll();
    QTest::keyClicks(Page->eKlassenspiegelText, QStringLiteral("Klasse 3b"));
    // "Zurück" and "Weiter" show the page again.
    Visit(Page);
    EXPECT_EQ(Page->eKlassenspiegelText->text(), QStringLiteral("Klasse 3b"));
    EXPECT_EQ(O.P.KlassenspiegelText(), QStringLiteral("alt"));
    Page->Done();
    EXPECT_EQ(O.P.KlassenspiegelText(), QStringLiteral("Klasse 3b"));
}

TEST_F(PrepareUploadPages, OverviewSizeMustBeAboveZero)
{
    TfrmGruppenbildText2* Page = Wizard.frmGruppenbildText21;
    Page->SetProject(&O.P);
    Visit(Page);
    QTest::mouseClick(Page->rbNein, Qt::LeftButton);
    QTest::mouseClick(Page->rbFixSize, Qt::LeftButton);
    struct TCase {
        const char* Width;
        double StoredMM;
        bool Refused;
        const char* Message;
    };
    const char* AboveZero = "Wert muss größer 0cm sein.";
    for (const TCase& C : {TCase{"5,5", 55, false, ""}, TCase{"5.5", 55, false, ""}, TCase{"-5", 0, true, AboveZero},
                           TCase{"0", 0, true, AboveZero},
                           TCase{"151", 1500, false, "Wert darf nicht größer als 150cm sein."}}) {
        // Return leaves an edit as the Tab key does.
        Page->eWidth->selectAll();
        QTest::keyClicks(Page->eWidth, QString::fromUtf8(C.Width));
        QTest::keyClick(Page->eWidth, Qt::Key_Return);
        const QString Message = Page->lSizeMessage->text();
        Page->eHeight->selectAll();
        QTest::keyClicks(Page->eHeight, QStringLiteral("2"));
        QTest::keyClick(Page->eHeight, Qt::Key_Return);
        Settle();
        EXPECT_EQ(Page->SchulspiegelRec().Width, C.StoredMM) << C.Width;
        EXPECT_EQ(Page->Check(), !C.Refused) << C.Width;
        EXPECT_EQ(Message, QString::fromUtf8(C.Message)) << C.Width;
    }
    Page->Done();
    EXPECT_EQ(O.P.SchulspiegelData().Width, 1500);
}

TEST_F(PrepareUploadPages, PricesAreWholeCents)
{
    O.P.AddCashPrizeRec(TCashRec{1, QStringLiteral("1a"), 0});
    TfrmCashList* Page = Wizard.frmCashList1;
    Page->SetProject(&O.P);
    Visit(Page);
    struct TCase {
        const char* Entry;
        double Price;   // 0: refused, the price before stays
    };
    double Before = 0;
    for (const TCase& C : {TCase{"12,5", 12.5}, TCase{"0,001", 0}, TCase{"1e9", 0}, TCase{"-5", 0}, TCase{"7", 7},
                           TCase{"3.25", 3.25}, TCase{"1,234", 0}}) {
        DlgTest::TShownErrors Shown;
        auto* Edit = OpenCell<QLineEdit>(Page->cxVerticalGrid1, 0);
        ASSERT_NE(Edit, nullptr) << C.Entry;
        Edit->selectAll();
        QTest::keyClicks(Edit, QString::fromUtf8(C.Entry));
        QTest::keyClick(Edit, Qt::Key_Return);
        Settle();
        const bool Refused = C.Price == 0;
        EXPECT_EQ(Shown.Shown.size(), Refused ? 1u : 0u) << C.Entry;
        Page->Done();
        EXPECT_EQ(O.P.GetCashPrize(0), Refused ? Before : C.Price) << C.Entry;
        Before = O.P.GetCashPrize(0);
    }
    EXPECT_EQ(Page->cxVerticalGrid1->item(0, 0)->text(), QStringLiteral("3,25 €"));
}

TEST_F(PrepareUploadPages, IdCardDateDropsDownAndKeepsTheShownDate)
{
    O.P.AddAusweisDateRec(TAusweisRec{1, QStringLiteral("1a"), 0});
    TfrmAusweisList* Page = Wizard.frmAusweisList1;
    Page->SetProject(&O.P);
    Visit(Page);
    EXPECT_FALSE(Page->Check());
    auto* Edit = OpenCell<QDateEdit>(Page->cxVerticalGrid1, 0);
    ASSERT_NE(Edit, nullptr);
    ASSERT_NE(Edit->calendarWidget(), nullptr);
    EXPECT_TRUE(Edit->calendarWidget()->isVisible());
    DlgTest::Screenshot(Page, QStringLiteral("PrepareUploadDateEditor"));
    Edit->calendarWidget()->window()->hide();
    const QDate Shown = Edit->date();
    QTest::keyClick(Edit, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(Page->Check());
    Page->Done();
    EXPECT_EQ(RtlDateTime::ToQDate(O.P.GetAusweisDate(0)), Shown);
}

TEST_F(PrepareUploadPages, ColourComboSaysWhenNoneIsChosen)
{
    TfrmLayoutColor* Page = Wizard.frmSAWLayoutColor;
    struct TCase {
        uint32_t Color;
        const char* Shown;
    };
    for (const TCase& C : {TCase{0xFFFFFF, ""}, TCase{0x302010, "16.32.48"}}) {
        Page->SetLayoutColor(C.Color);
        Visit(Page);
        EXPECT_EQ(Page->ccbColor->currentText(), QString::fromUtf8(C.Shown)) << C.Color;
        EXPECT_EQ(Page->ccbColor->currentIndex() < 0, *C.Shown == 0) << C.Color;
    }
    EXPECT_EQ(Page->ccbColor->placeholderText(), QStringLiteral("Keine Auswahl"));
}
