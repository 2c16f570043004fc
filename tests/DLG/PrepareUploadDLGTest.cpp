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
#include "Platform/PageControl.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "QLib/RTL/RtlDateTime.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include "support/ItemViewTexts.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
// Lets the widgets catch up after a click or key. One event may post the next, hence several
// rounds, and deferred deletions are sent by hand because processEvents leaves them waiting.
// Without that, a closed cell editor could linger in its grid and OpenCell could find it in place
// of the new one.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Puts the wizard on screen without Execute, so a test can give the project to one page alone,
// bring it up with Visit, type into it and call Check and Done itself.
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
    // Opens the editor of column 0 in the given row and returns it, or null when there is no
    // editor of type TEditor, which the callers check. The item of that cell must exist already.
    // Editors are children of the grid's viewport, so the search starts there.
    template <class TEditor>
    TEditor* OpenCell(QTableWidget* AGrid, int ARow)
    {
        AGrid->setFocus();
        AGrid->setCurrentCell(ARow, 0);
        AGrid->editItem(AGrid->item(ARow, 0));
        Settle();
        return AGrid->viewport()->findChild<TEditor*>();
    }

    // Declared before the wizard and so destroyed after it: the pages are given the address of
    // this project.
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
    // Visit ran DoUpdateMain once more; it must not load "alt" from the project over what was
    // typed. Only Done carries the text over.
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
        // Entered in centimetres, stored in millimetres, with comma or point as decimal sign:
        // "5,5" and "5.5" both give 55. "-5" and "0" store 0 and make Check fail. Above the limit,
        // 151 cm is cut to 150 and stored as 1500 with a message, yet Check accepts it.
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
        // Read before the height is typed, since a valid height may change the same label.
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
    // The price in the project after the case before. 12,5 is taken; 0,001, 1e9 and -5 are refused
    // and leave 12.5; then 7 and 3.25 are taken, and 1,234 leaves 3.25 because it is finer than a
    // cent.
    double Before = 0;
    for (const TCase& C : {TCase{"12,5", 12.5}, TCase{"0,001", 0}, TCase{"1e9", 0}, TCase{"-5", 0}, TCase{"7", 7},
                           TCase{"3.25", 3.25}, TCase{"1,234", 0}}) {
        // A new collector for each entry, so the count starts at zero: a refused price must show
        // exactly one error, an accepted one none.
        DlgTest::TShownErrors Shown;
        auto* Edit = OpenCell<QLineEdit>(Page->cxVerticalGrid1, 0);
        ASSERT_NE(Edit, nullptr) << C.Entry;
        Edit->selectAll();
        QTest::keyClicks(Edit, QString::fromUtf8(C.Entry));
        QTest::keyClick(Edit, Qt::Key_Return);
        Settle();
        const bool Refused = C.Price == 0;
        EXPECT_EQ(Shown.Shown.size(), Refused ? 1u : 0u) << C.Entry;
        // Done runs after a refused entry too and must then write the old price, not the typed
        // one.
        Page->Done();
        EXPECT_EQ(O.P.GetCashPrize(0), Refused ? Before : C.Price) << C.Entry;
        Before = O.P.GetCashPrize(0);
    }
    EXPECT_EQ(Page->cxVerticalGrid1->item(0, 0)->text(), QStringLiteral("3,25 €"));
}

// The groups' names in the row heads of the price and the date page: a
// name longer than the head reads from its start with "…", and the pointer
// shows it whole, so that she knows whose price or date she enters.
TEST_F(PrepareUploadPages, LongGroupNamesInTheRowHeadsAreMarkedAndReadWhole)
{
    // Names of growing length, given to both lists under the same numbers, so that both pages show
    // the same three rows.
    const QString Names[] = {QStringLiteral("Klasse 4b – Frau Schneider"),
                             QStringLiteral("Klasse 10c – Herr Müller-Lüdenscheidt AG"),
                             QStringLiteral("Kita Regenbogenland – Gruppe der kleinen Marienkäfer")};
    for (int i = 0; i < 3; ++i) {
        O.P.AddCashPrizeRec(TCashRec{i + 1, Names[i], 0});
        O.P.AddAusweisDateRec(TAusweisRec{i + 1, Names[i], 0});
    }
    for (TQLCustomFrame4* Page : {static_cast<TQLCustomFrame4*>(Wizard.frmCashList1),
                                  static_cast<TQLCustomFrame4*>(Wizard.frmAusweisList1)}) {
        SCOPED_TRACE(Page->objectName().toStdString());
        QTableWidget* Grid = nullptr;
        if (Page == Wizard.frmCashList1) {
            Wizard.frmCashList1->SetProject(&O.P);
            Grid = Wizard.frmCashList1->cxVerticalGrid1;
        } else {
            Wizard.frmAusweisList1->SetProject(&O.P);
            Grid = Wizard.frmAusweisList1->cxVerticalGrid1;
        }
        Visit(Page);
        ASSERT_EQ(Grid->rowCount(), 3);
        EXPECT_EQ(FxTest::ExpectCellsWholeOrMarked(Grid), 2);
        DlgTest::Screenshot(&Wizard, QStringLiteral("PrepareUpload_LongGroups_%1").arg(Page->objectName()));
    }
}

TEST_F(PrepareUploadPages, IdCardDateDropsDownAndKeepsTheShownDate)
{
    O.P.AddAusweisDateRec(TAusweisRec{1, QStringLiteral("1a"), 0});
    TfrmAusweisList* Page = Wizard.frmAusweisList1;
    Page->SetProject(&O.P);
    Visit(Page);
    // A date of 0 counts as not given, so the page refuses until one is entered.
    EXPECT_FALSE(Page->Check());
    auto* Edit = OpenCell<QDateEdit>(Page->cxVerticalGrid1, 0);
    ASSERT_NE(Edit, nullptr);
    ASSERT_NE(Edit->calendarWidget(), nullptr);
    EXPECT_TRUE(Edit->calendarWidget()->isVisible());
    DlgTest::Screenshot(Page, QStringLiteral("PrepareUploadDateEditor"));
    // The calendar's popup is put away first, so that Return goes to the edit.
    Edit->calendarWidget()->window()->hide();
    // Read before Return, because the editor may be gone once the entry is committed and Settle
    // has run. Nothing is typed: Return alone must take the date on display.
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
        // 0xFFFFFF stands for no choice. The other colour is shown byte by byte, the lowest first:
        // 0x302010 consists of 0x10, 0x20 and 0x30 and reads 16.32.48.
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

namespace {
// A project whose class overview is of free design, with a background stored
// in its container.
struct TFreeDesignProject {
    // Builds an order that includes the class overview: the first product group gets that type,
    // the pair 1001 and 2 is marked as free design, and one person orders just this pair.
    TFreeDesignProject()
    {
        O.State.Data = Dir.path() + QStringLiteral("/Daten/");
        O.Def->DefProductGroupList()->GetDefProductGroup(0)->SetTyp(TProductTyp::ptKlassenspiegel);
        O.Def->FindBorderDef(1001, 2)->SetFreiesDesign(true);
        O.SetCollects({{QStringLiteral("Klassenspiegel"), {{1001, 2}}}});
        O.Person(O.Pose(O.Group(QStringLiteral("3b")), QStringLiteral("Einzel")), {O.CollectID(0)});
        TSelPict* Background = O.P.AddSelPict();
        Background->SetState(SelConst::TSelPictState::sp_Input);
        Background->SetOriginalFileName(QStringLiteral("/fotos/tafel.jpg"));
        QDir().mkpath(QFileInfo(Background->GetFileName()).path());
        // 120 pixels wide, so that the 90 pixels of the picture chosen later tell the two apart.
        QLib4GraphicUtils::TBitmap32 Bitmap(120, 80);
        Bitmap.Clear(0xFF2060A0u);
        Background->WriteToQBPFile(Bitmap);
        O.P.SetKSFreiesDesignPID(Background->ID());
        Container = Background->GetFileName();
    }
    // Comes before O and is therefore removed after it, when nothing of the project is left that
    // could still use the folder.
    QTemporaryDir Dir;
    OrderTest::TOrderProject O;
    QString Container;
};
}

TEST(PrepareUploadBackground, ADamagedOrMissingBackgroundIsNamedAndAnotherCanBeChosen)
{
    const std::pair<const char*, std::function<void(const QString&)>> Cases[] = {
        {"cut short",
         [](const QString& AFile) {
             QFile F(AFile);
             ASSERT_TRUE(F.open(QIODevice::ReadWrite));
             ASSERT_TRUE(F.resize(F.size() / 2));
         }},
        {"gone", [](const QString& AFile) { ASSERT_TRUE(QFile::remove(AFile)); }},
    };
    for (const auto& [Name, Damage] : Cases) {
        SCOPED_TRACE(Name);
        TFreeDesignProject F;
        // An ASSERT in the called function ends only that function; this wrapper ends the test as
        // well, so that no case runs on a file that could not be damaged.
        ASSERT_NO_FATAL_FAILURE(Damage(F.Container));
        const QString Chosen = F.Dir.path() + QStringLiteral("/neu.jpg");
        QImage New(90, 60, QImage::Format_RGB32);
        New.fill(qRgb(200, 40, 40));
        QLib4GraphicUtils::SaveBitmapToJpegFile(New, Chosen, 90, false);

        DlgTest::TShownErrors Errors;
        TdlgPrepareUpload Wizard;
        Wizard.SetProject(&F.O.P);
        TfrmKlassenspiegel* Page = Wizard.frmKlassenspiegel;
        // Stays false if the queued block did not find the wizard on screen; its checks are then
        // skipped, and this flag makes the test fail.
        bool Shown = false;
        QTimer::singleShot(0, &Wizard, [&] {
            Settle();
            Shown = Wizard.isVisible();
            if (!Shown)
                return;
            EXPECT_EQ(Wizard.GetPageIndex(), 7);
            EXPECT_TRUE(Page->lKSFreiesDesignError->isVisible());
            EXPECT_TRUE(Page->lKSFreiesDesignError->text().contains(F.Container))
                << Page->lKSFreiesDesignError->text().toStdString();
            EXPECT_FALSE(Wizard.bOK->isEnabled());
            // "Öffnen..." still offers another background.
            QTimer Pick;
            // The file dialog opens inside the click on bOpen and holds it up until it is closed,
            // so a timer started beforehand has to look for it, choose the file and accept.
            QObject::connect(&Pick, &QTimer::timeout, [&] {
                for (QWidget* W : QApplication::topLevelWidgets())
                    if (auto* D = qobject_cast<QFileDialog*>(W); D && D->isVisible()) {
                        Pick.stop();
                        D->selectFile(Chosen);
                        // accept is protected in QFileDialog but public in QDialog; through the
                        // base class the virtual call still reaches the file dialog's own version.
                        static_cast<QDialog*>(D)->accept();
                    }
            });
            Pick.start(10);
            QTest::mouseClick(Page->bOpen, Qt::LeftButton);
            Settle();
            EXPECT_FALSE(Page->lKSFreiesDesignError->isVisible());
            EXPECT_EQ(Page->OriginalFileName(), Chosen);
            // A click on a disabled button does nothing; noting the failure and cancelling below
            // lets Execute return instead of waiting on.
            if (Wizard.bOK->isEnabled())
                QTest::mouseClick(Wizard.bOK, Qt::LeftButton);
            else
                ADD_FAILURE() << "OK stays disabled";
            if (Wizard.isVisible())
                Wizard.done(mrCancel);
        });
        EXPECT_TRUE(Wizard.Execute());
        EXPECT_TRUE(Shown);
        // The damage is told on the page itself; no error box may come on top.
        EXPECT_TRUE(Errors.Shown.empty()) << (Errors.Shown.empty() ? "" : Errors.Shown.front());
        const TPict* Stored = F.O.P.GetPictByID(F.O.P.KSFreiesDesignPID());
        ASSERT_NE(Stored, nullptr);
        EXPECT_EQ(Stored->OriginalFileName().toStdString(), Chosen.toStdString());
        QLib4GraphicUtils::TBitmap32 Back;
        QSCommon::ReadQBPPicture(Stored->GetFileName(), Back);
        EXPECT_EQ(Back.Width(), 90);
    }
}

namespace {
// Pages 2 to 4 come with the lab's settings of a running program (its colour
// map, its lists of layout products and group pictures); this wizard takes
// them as well, so that every page the wizard can show is shown at once.
class TEveryPageWizard : public TdlgPrepareUpload {
public:
    bool IsPageVisible(int AIndex) override
    {
        // Only 2 to 4 are forced; the base class still decides on the other pages, so their number
        // follows the order.
        return (AIndex >= 2 && AIndex <= 4) || TdlgPrepareUpload::IsPageVisible(AIndex);
    }
};

// A project of one group whose person orders one compilation of the given
// kinds, with what each of their pages asks already given, so that "Weiter"
// leads through all of them.
void OrderKinds(OrderTest::TOrderProject& O, const std::vector<TProductKind>& AKinds, bool AClassOverview)
{
    // Matched to AKinds by position: the first kind goes to 1002, the second to 2001, then 6001
    // and 4001. Four entries are thus the most AKinds may have.
    const std::pair<int32_t, int32_t> Products[] = {{1002, 1}, {2001, 0}, {6001, 0}, {4001, 0}};
    std::vector<OrderTest::TProductSpec> Ordered;
    for (size_t i = 0; i < AKinds.size(); ++i) {
        const TDefProductGroupList* Groups = O.Def->DefProductGroupList();
        // The group that holds the number is not known here, so all are searched; GetDefProduct
        // gives null where it is missing.
        for (int g = 0; g < Groups->Count(); ++g)
            if (TDefProduct* Def = Groups->GetDefProductGroup(g)->GetDefProduct(Products[i].first))
                Def->SetKind(AKinds[i]);
        Ordered.push_back({Products[i].first, Products[i].second});
    }
    // The class overview hangs on the type of the product group, not on a product's kind, hence
    // its own switch and the extra product 5001.
    if (AClassOverview) {
        O.Def->DefProductGroupList()->GetDefProductGroup(4)->SetTyp(TProductTyp::ptKlassenspiegel);
        Ordered.push_back({5001, 50});
    }
    O.SetCollects({{QStringLiteral("Paket"), Ordered}});
    TDataObject* Group = O.Group(QStringLiteral("Kita Regenbogenland – Gruppe der kleinen Marienkäfer"));
    O.Person(O.Pose(Group, QStringLiteral("Einzel")), {O.CollectID(0)});
    O.P.AddCashPrizeRec(TCashRec{Group->ID(), Group->GetName(), 12.5});
    // A date of 0 would fail the page's Check, as the test of the ID card date shows, and could
    // hold up the walk through the pages.
    O.P.AddAusweisDateRec(TAusweisRec{Group->ID(), Group->GetName(), RtlDateTime::EncodeDate(2027, 7, 31)});
    const TSchulspiegelRec Spiegel{TGrpBildMode::gmNo, QString(), TSizeTyp::stVar, 0, 0};
    O.P.SchulspiegelData() = Spiegel;
    O.P.LehrerspiegelData() = Spiegel;
    O.P.SetGrpBildMode(TGrpBildMode::gmNo);
}
}

// However many pages an order needs, the wizard fits a 1024×768 screen on
// each of them: its buttons, the tab of every page it shows and the page
// itself whole, and no second row of tabs beside the pages.
TEST(PrepareUploadWizard, FitsA1024x768ScreenWithEveryPageItShows)
{
    using K = TProductKind;
    struct TCase {
        std::vector<TProductKind> Kinds;
        bool ClassOverview;
        bool EveryPage;
        int Pages;
    };
    // Without EveryPage there is one page for each kind and one for the class overview: 2 + 1 = 3
    // and 4 + 1 = 5. Forcing pages 2 to 4 adds three: 3 + 1 + 3 = 7 and 4 + 1 + 3 = 8.
    const TCase Cases[] = {
        {{K::pkCash, K::pkAusweis}, true, false, 3},
        {{K::pkCash, K::pkAusweis, K::pkSchulspiegel, K::pkLehrerspiegel}, true, false, 5},
        {{K::pkCash, K::pkSchulspiegel, K::pkLehrerspiegel}, true, true, 7},
        {{K::pkCash, K::pkAusweis, K::pkSchulspiegel, K::pkLehrerspiegel}, true, true, 8},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Pages << " pages");
        OrderTest::TOrderProject O;
        OrderKinds(O, C.Kinds, C.ClassOverview);
        std::unique_ptr<TdlgPrepareUpload> Wizard =
            C.EveryPage ? std::make_unique<TEveryPageWizard>() : std::make_unique<TdlgPrepareUpload>();
        Wizard->SetProject(&O.P);
        std::vector<int> Seen;
        QTimer::singleShot(0, Wizard.get(), [&] {
            // The limit of ten steps lies above the largest page count, 8, and ends the walk if
            // the wizard does not move on.
            for (int Step = 0; Step < 10 && Wizard->isVisible(); ++Step) {
                Settle();
                const int Page = Wizard->GetPageIndex();
                Seen.push_back(Page);
                SCOPED_TRACE(testing::Message() << "page " << Page);
                DlgTest::Screenshot(Wizard.get(), QStringLiteral("PrepareUpload%1_Page%2").arg(C.Pages).arg(Page));
                EXPECT_LE(Wizard->width(), 1024);
                EXPECT_LE(Wizard->height(), 768 - 30);   // a title bar above it
                // A wizard that happens to be low now could still be forced taller by its layout,
                // so the minimum is measured as well.
                EXPECT_LE(Wizard->minimumSizeHint().height(), 768 - 30);
                const QRect Inside = Wizard->rect();
                for (QPushButton* B : {Wizard->bPrev, Wizard->bNext, Wizard->bOK, Wizard->bCancel})
                    if (B->isVisible()) {
                        EXPECT_TRUE(Inside.contains(QRect(B->mapTo(Wizard.get(), QPoint()), B->size())))
                            << B->text().toStdString();
                    }
                // the one row of tabs: every page that takes part, whole
                EXPECT_FALSE(Wizard->dxPageControl1->TabBar()->isVisible());
                QTabBar* Tabs = Wizard->AdvOfficeTabSet1;
                EXPECT_TRUE(Inside.contains(QRect(Tabs->mapTo(Wizard.get(), QPoint()), Tabs->size())));
                int Shown = 0;
                for (int i = 0; i < Tabs->count(); ++i) {
                    if (!Tabs->isTabVisible(i))
                        continue;
                    ++Shown;
                    // Inside the bar means not scrolled away; at least as wide as its text means
                    // the name has room to be read whole.
                    const QRect R = Tabs->tabRect(i);
                    EXPECT_TRUE(Tabs->rect().contains(R)) << Tabs->tabText(i).toStdString();
                    EXPECT_GE(R.width(), Tabs->fontMetrics().horizontalAdvance(Tabs->tabText(i)))
                        << Tabs->tabText(i).toStdString();
                }
                EXPECT_EQ(Shown, C.Pages);
                EXPECT_EQ(Tabs->currentIndex(), Page);
                QWidget* Frame = Wizard->GetPageFrame(Page);
                ASSERT_NE(Frame, nullptr);
                EXPECT_GE(Frame->width(), Frame->minimumSizeHint().width());
                EXPECT_GE(Frame->height(), Frame->minimumSizeHint().height());
                EXPECT_TRUE(Inside.contains(QRect(Frame->mapTo(Wizard.get(), QPoint()), Frame->size())));

                // Left to the program's lab settings, the group picture's
                // text is asked here.
                if (Frame == Wizard->frmGruppenbildText11) {
                    // A radio button reacts only on its circle and text; the middle of a wide one
                    // may lie beyond both, so the click goes 8 pixels from the left edge.
                    QRadioButton* No = Wizard->frmGruppenbildText11->rbNein;
                    QTest::mouseClick(No, Qt::LeftButton, {}, QPoint(8, No->height() / 2));
                    Settle();
                }
                QPushButton* Go = Wizard->bNext->isVisible() ? Wizard->bNext : Wizard->bOK;
                // Clicking a disabled button would leave the wizard on this page; the break leads
                // to the cancel below, so that Execute returns.
                if (!Go->isEnabled()) {
                    ADD_FAILURE() << Go->text().toStdString() << " disabled";
                    break;
                }
                QTest::mouseClick(Go, Qt::LeftButton);
            }
            if (Wizard->isVisible())
                Wizard->done(mrCancel);
        });
        EXPECT_TRUE(Wizard->Execute());
        EXPECT_EQ(int(Seen.size()), C.Pages);
    }
}
