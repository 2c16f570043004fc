// The main window on a copy of the demo data folder with the real
// application object, driven by keys, the wheel, the mouse and its buttons;
// the work pages are recorders that note what the window asks of them.
#include "App/Main_Select.h"
#include "App/StartRegistration.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/FileDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "Data/InputList.h"
#include "Data/ProductEnums.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/SelPict.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Frame/MainPageIntf.h"
#include "Frame/OrderFRM.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/SelBitmapViewFRM.h"
#include "Frame/SelectFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/HTMLLabel.h"
#include "Platform/PageControl.h"
#include "Platform/TextProgressBar.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/FotavexApplication.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "support/DemoFolder.h"
#include "support/ItemViewTexts.h"
#include "support/ScreenRun.h"
#include "support/TextRecorder.h"
#include "support/TestHelpers.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QListWidget>
#include <QElapsedTimer>
#include <QTabBar>
#include <QScreen>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <algorithm>
#include <unistd.h>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}
inline void PrintTo(const QRect& ARect, std::ostream* AOut)
{
    *AOut << ARect.x() << ", " << ARect.y() << ", " << ARect.width() << " × " << ARect.height();
}

using SelConst::TViewState;

namespace {
// The lab's real catalogue: its groups and products named as the lab names
// them, 37 to 55 characters long.
const char* const KLabGroups[] = {
    "Fotoabzüge, Portraits und Gruppenbilder Schulformat",
    "Schulfoto-Sets mit Jahrbuchseite und Klassenfoto",
    "Passepartouts und Bilderrahmen aus Echtholz, weiß",
};
void UseTheLabsNames(TDefProductDefinition* ADef)
{
    const auto& groups = KLabGroups;
    static const char* const products[] = {
        "Fotoabzug 13x18 cm Hochglanz mit weißem Rand",
        "Schulfoto-Set Premium mit Jahrbuchseite und Klassenfoto",
        "1002 Passepartout-Rahmen Buche natur mit Glasscheibe",
        "Klassenfoto 20x30 cm mit Namensleiste und Schullogo",
        "Portrait 10x15 cm matt, zweifach, im Geschenkumschlag",
        "Fotokalender A4 mit zwölf Monatsbildern und Deckblatt",
        "Schlüsselanhänger Acryl mit Portrait, beidseitig",
    };
    TDefNode* list = ADef->DefProductGroupList();
    int n = 0;
    for (int g = 0; g < list->Count(); ++g) {
        auto* group = static_cast<TDefProductGroup*>(list->GetDefNode(g));
        group->SetName(QString::fromUtf8(groups[size_t(g) % std::size(groups)]));
        for (int p = 0; p < group->DefProductList()->Count(); ++p, ++n)
            group->DefProductList()->GetDefNode(p)->SetName(QString::fromUtf8(products[size_t(n) % std::size(products)]));
    }
}

class TRecorderPage : public QWidget, public TMainPage {
public:
    TRecorderPage(QWidget* AParent, const QString& AName) : QWidget(AParent)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Named, so that a screenshot shows which page is up.
        auto* label = new QLabel(AName, this);
        label->move(20, 20);
    }
    QWidget* PageWidget() override { return this; }
    void UpdateMain() override { ++UpdateMains; }
    void UpdateProjectData() override { ++ProjectDatas; }
    void DoKeyDown(QObject*, int& AKey, Qt::KeyboardModifiers) override { Keys.push_back(AKey); }
    void Reset() override { ++Resets; }
    void bPrevClick() override { ++Prev; }
    void bNextClick() override { ++Next; }
    void bSelectOpenClick() override { ++SelectOpens; }

    int UpdateMains = 0, ProjectDatas = 0, Resets = 0, Prev = 0, Next = 0, SelectOpens = 0;
    std::vector<int> Keys;
};

// The main window's message boxes come at once: a missing one fails in 5 s.
template <class T>
void WhenModal(const std::function<void(T&)>& AInside)
{
    DlgTest::WhenModal<T>(AInside, 5000);
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // The program's way of showing an error: through the window's message box.
        StartRegistration::InstallExceptionHandlers();
    }
    void TearDown() override
    {
        if (Form) {
            Form->close();
            Form.reset();
        }
        AppExceptionHandler::SetHandler({});
        FxTest::LeaveDemoFolder(Appl);
    }
    // The program's own pages with ARealPages, else recorders.
    void MakeForm(bool ARealPages = false)
    {
        TForm1::TPageFactory recorders = [this](TViewState AState, QWidget* ASheet) {
            static const char* const names[] = {"", "Bildauswahl", "Kontrolle", "Laborbestellung", "Übersicht"};
            auto* p = new TRecorderPage(ASheet, QStringLiteral("Seite ") + QString::fromUtf8(names[size_t(AState)]));
            Pages[size_t(AState)] = p;
            return p;
        };
        Form = std::make_unique<TForm1>(ARealPages ? TForm1::TPageFactory() : recorders);
        Form->show();
        Form->activateWindow();
        QTest::qWait(10);
        // The first activation maximizes it on the small offscreen screen;
        // the photographer's screen is larger.
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1280, 800);
        QTest::qWait(10);
    }
    // Closes the window and leaves no selection behind for the next start.
    void CloseForm()
    {
        Form->close();
        Form.reset();
        Pages = {};
        TInputList* input = Appl->InputList();
        QFile::remove(input->FileName());
        input->Clear();
        input->SetState(SelConst::TInputState::is_None);
    }
    // The program started anew on a workplace whose lab customers' folder
    // exists, which makes it the lab's.
    void StartAsTheLab()
    {
        const QString customers = Root.path() + QStringLiteral("/customers/");
        ASSERT_TRUE(QDir().mkpath(customers + QStringLiteral("12345678")));
        ASSERT_TRUE(FxTest::WriteFile(Appl->CommonDataPath() + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"),
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Extensions><Labor><CustomerPath>"
                                          + customers.toUtf8() + "</CustomerPath></Labor></Extensions>\n"));
        Appl->Finalize();
        Appl.reset();
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        ASSERT_TRUE(Appl->LaborMode());
    }
    TRecorderPage& PageOf(TViewState AState) { return *Pages[size_t(AState)]; }
    // A project of two pictures on the lab's own names (UseTheLabsNames)
    // with a compilation named as long as a product, the real main window on
    // it maximised and "Laborbestellung" chosen, its standard products shown.
    TfrmOrder* OrderPageWithTheLabsNames()
    {
        NewProject(2);
        UseTheLabsNames(Appl->ProductDefinition());
        TProdData data;
        data.Init();
        data.UpdateDefinition(Appl->ProductDefinition());
        for (const char* name : {"Schulfoto-Set Premium mit Jahrbuchseite und Klassenfoto", "Paket B"}) {
            auto* collect = static_cast<TProdCollect*>(data.Add());
            collect->SetName(QString::fromUtf8(name));
            auto* product = static_cast<TProduct*>(collect->Add());
            product->SetBorderID(1);
            product->SetProductID(1001);
        }
        Appl->Project()->SetProdData(&data);
        MakeForm(true);
        Form->setWindowState(Qt::WindowMaximized);
        // A window manager maximises in its own time.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Form->isMaximized() && Form->frameGeometry() == Form->screen()->availableGeometry(); }, 5000))
            << "frame " << Form->frameGeometry().width() << " × " << Form->frameGeometry().height();
        Form->updCaption();
        QTabBar* tabs = Form->tsMain;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).trimmed() == QStringLiteral("Laborbestellung"))
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        auto* order = dynamic_cast<TfrmOrder*>(Form->Page(TViewState::vs_Output));
        EXPECT_TRUE(order && QTest::qWaitFor([&] { return order->isVisible(); }, 2000)) << "Laborbestellung";
        if (!order)
            return nullptr;
        order->tcProductTab->setCurrentIndex(1);
        QTest::qWait(50);
        EXPECT_FALSE(order->QuorraMode());
        return order;
    }
    // A new project with ACount pictures registered in the selection.
    void NewProject(int ACount = 0)
    {
        Appl->Project()->New();
        TInputList* input = Appl->InputList();
        input->NewProject(Appl->Project()->Nr());
        for (int i = 0; i < ACount; ++i) {
            TSelPict* p = input->AddSelPict();
            p->SetState(SelConst::TSelPictState::sp_Input);
            p->SetOriginalFileName(Root.path() + QStringLiteral("/IMG_%1.JPG").arg(i));
        }
        if (ACount > 0)
            input->SetState(SelConst::TInputState::is_Select);
    }
    // Pictures of the selection as an import leaves them: each with its
    // container, a group and a pose.
    void AddImportedPictures(int ACount)
    {
        TInputList* input = Appl->InputList();
        TPose* pose = input->PoseList()->GetOrAdd(QStringLiteral("Einzel"));
        for (int i = 0; i < ACount; ++i) {
            TSelPict* p = input->AddSelPict();
            p->SetState(SelConst::TSelPictState::sp_Input);
            p->SetSelImportState(SelConst::TSelImportState::sisReady);
            p->SetOriginalFileName(Root.path() + QStringLiteral("/IMG_%1.JPG").arg(i));
            p->SetGroup(QStringLiteral("Klasse 1"));
            QLib4GraphicUtils::TBitmap32 b(24, 16);
            b.Clear(0xFF000000u | uint32_t(i * 53 + 9));
            p->WriteToQBPFile(b);
            p->SetPose(pose);
        }
        input->SetState(SelConst::TInputState::is_Select);
    }
    // A start of the program on what the last run left: the window made,
    // every message box it shows read and closed; their texts.
    QStringList StartAndRead()
    {
        Appl->InputList()->Forget();
        Appl->OnShowMessage = [](const QString& AText) { ShowMessageOK(AText); };
        QStringList shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget())) {
                shown << box->Text();
                QTest::mouseClick(box->Button(0), Qt::LeftButton);
            }
        });
        poll.start(10);
        MakeForm();
        QTest::qWait(50);
        return shown;
    }
    // The end of the program: the selection stays for the next start.
    void End()
    {
        Form->close();
        Form.reset();
        Pages = {};
    }
    void Wheel(QWidget* AWidget, int ADelta)
    {
        static qint64 stamp = 1000;
        QWheelEvent e(QPointF(20, 20), AWidget->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        e.setTimestamp(quint64(++stamp));
        QApplication::sendEvent(AWidget, &e);
    }

    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TForm1> Form;
    std::array<TRecorderPage*, 5> Pages{};
};
}

TEST(MainWindowTexts, SuffixesSizesAndNewsCaptions)
{
    struct Suffix {
        TOrderKind Kind;
        bool Barcode;
        QString Text;
    };
    const Suffix suffixes[] = {
        {TOrderKind::okStandard, false, QStringLiteral("      Standardauftrag")},
        {TOrderKind::okStandard, true, QStringLiteral("      Barcodeauftrag B-17")},
        {TOrderKind::okOnlineShopProof, false, QStringLiteral("      Online-Shop Proof")},
        {TOrderKind::okOnlineShopKennwortkarte, false, QStringLiteral("      Online-Shop Kennwortkarte")},
        {TOrderKind::okKennwortkarteVesk, false, QStringLiteral("      Kennwortkarte Vesk")},
        {TOrderKind::okBestellformular, false, QString()},
    };
    for (const Suffix& s : suffixes)
        EXPECT_EQ(Main_Select::OrderKindSuffix(int(s.Kind), s.Barcode, QStringLiteral("B-17")), s.Text);
    struct Free {
        int64_t Bytes;
        QString Text;
    };
    const Free frees[] = {
        {1023, QStringLiteral("Laufwerk / 1023B frei")},
        {1024, QStringLiteral("Laufwerk / 1,0KB frei")},
        {1048576, QStringLiteral("Laufwerk / 1,0MB frei")},
        {int64_t(5) << 30, QStringLiteral("Laufwerk / 5,0GB frei")},
    };
    for (const Free& f : frees)
        EXPECT_EQ(Main_Select::FreeSpaceText(QStringLiteral("/"), f.Bytes), f.Text);
    EXPECT_EQ(Main_Select::FreeSpacePosition(1, 0), 0);
    EXPECT_EQ(Main_Select::FreeSpacePosition(1, 3), 33);
    EXPECT_EQ(Main_Select::NewsletterCaption(QStringLiteral("/x/A.B.C.D.Sommer.pdf")), QStringLiteral("Sommer"));
}

TEST_F(MainWindow, WithoutAndWithAProject)
{
    MakeForm();
    EXPECT_EQ(Form->bNewProject->text(), QStringLiteral("Neues Projekt ..."));
    EXPECT_EQ(Form->bProjektVerwaltung->text(), QStringLiteral("Projekt Verwaltung ..."));
    EXPECT_EQ(Form->bEinstellungen->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(Form->bHelp->text(), QStringLiteral("Hilfe"));
    EXPECT_EQ(Form->bBeenden->text(), QStringLiteral("Bearbeitung beenden"));
    EXPECT_EQ(Form->bNewsletter->text(), QStringLiteral("News"));
    EXPECT_EQ(Form->bNewsletter->isEnabled(), !Appl->NewsList().isEmpty());
    EXPECT_TRUE(Form->bEinstellungen->isEnabled());
    EXPECT_EQ(Form->ViewState(), TViewState::vs_None);
    EXPECT_EQ(Form->pcMain->ActivePageIndex(), 0);
    EXPECT_EQ(Form->pcCaption->ActivePageIndex(), 0);
    EXPECT_TRUE(Form->pbDeviceFreeStatus->format().startsWith(QStringLiteral("Laufwerk ")));
    EXPECT_TRUE(Form->pbDeviceFreeStatus->format().endsWith(QStringLiteral(" frei")));
    EXPECT_EQ(Form->lVersion->text(), QLUtils::GetExeVersion());
    // Outside develop mode the window size and its menu are not offered.
    EXPECT_FALSE(Form->lWindowSize->isVisible());
    QTest::qWait(50);   // the layouts settle in the loop
    DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindow"));

    NewProject(2);
    Form->SetViewState(TViewState::vs_Input);
    Form->updCaption();
    EXPECT_EQ(Form->pcCaption->ActivePageIndex(), 1);
    EXPECT_EQ(Form->tsMain->tabText(0), QStringLiteral(" Bildauswahl"));
    EXPECT_EQ(Form->tsMain->tabText(1), QStringLiteral(" Kontrolle"));
    EXPECT_EQ(Form->tsMain->tabText(2), QStringLiteral(" Laborbestellung"));
    EXPECT_EQ(Form->lProjectID->text(), Appl->Project()->FormatedNr() + QStringLiteral("      Standardauftrag"));
    EXPECT_EQ(Form->bBeenden->text(), QStringLiteral("Bearbeitung unterbrechen"));
    EXPECT_GE(Form->Panel2->width(), 254);
    EXPECT_EQ(Form->bInvoiceCorrection->isVisible(), Appl->LaborMode());

    // The lab services: the mode forces the button, the project follows it.
    using SelConst::TServiceMode;
    struct Toggle {
        TServiceMode Mode;
        bool Before, After;
    };
    const Toggle toggles[] = {{TServiceMode::smUser, false, true}, {TServiceMode::smUser, true, false},
                              {TServiceMode::smNever, true, false}};
    for (const Toggle& t : toggles) {
        Appl->SetLabCorrectionMode(t.Mode);
        Appl->Project()->SetLabCorrection(t.Before);
        Form->updLabServices();
        ASSERT_TRUE(Form->bLabCorrection->isVisible());
        EXPECT_EQ(Form->bLabCorrection->isChecked(), t.Before);
        const int refreshed = PageOf(TViewState::vs_Input).ProjectDatas;
        QTest::mouseClick(Form->bLabCorrection, Qt::LeftButton);
        EXPECT_EQ(Appl->Project()->LabCorrection(), t.After);
        EXPECT_EQ(Appl->InputList()->LabCorrection(), t.After);
        EXPECT_EQ(PageOf(TViewState::vs_Input).ProjectDatas, refreshed + 1);
    }
    QTest::qWait(50);   // the layouts settle in the loop
    DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindowProject"));

    // The colour-space panel opens its pop-up at the status bar.
    QPoint shownAt;
    Form->OnShowColorSpaceData = [&](const QString&, const QString&, const QString&, const QPoint& APos) { shownAt = APos; };
    QTest::mouseClick(Form->lColorSpace, Qt::LeftButton);
    EXPECT_EQ(shownAt, Form->dxStatusBar1->mapToGlobal(QPoint(0, 0)));
    // The window-size presets.
    for (QAction* a : Form->pmDevelop->actions()) {
        a->trigger();
        EXPECT_EQ(QStringLiteral("%1x%2").arg(Form->width()).arg(Form->height()), a->text());
    }
    EXPECT_EQ(Form->pmDevelop->actions().size(), 3);
}

TEST_F(MainWindow, KeysWheelAndPageGuard)
{
    NewProject();
    MakeForm();
    struct Case {
        TViewState From, Up, Down;
    };
    const Case cases[] = {
        {TViewState::vs_None, TViewState::vs_None, TViewState::vs_None},
        {TViewState::vs_Input, TViewState::vs_Output, TViewState::vs_Edit},
        {TViewState::vs_Edit, TViewState::vs_Input, TViewState::vs_Output},
        {TViewState::vs_Output, TViewState::vs_Edit, TViewState::vs_Input},
        {TViewState::vs_SelThumbnail, TViewState::vs_SelThumbnail, TViewState::vs_SelThumbnail},
    };
    for (const Case& c : cases) {
        for (bool up : {true, false}) {
            Form->SetViewState(c.From);
            QWidget* target = c.From == TViewState::vs_None ? Form->frmBackground1 : PageOf(c.From).PageWidget();
            for (TRecorderPage* p : Pages)
                if (p)
                    p->Keys.clear();
            // Where the photographer works; the name field keeps its keys.
            target->setFocus();
            QTest::keyClick(target, up ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
            EXPECT_EQ(Form->ViewState(), up ? c.Up : c.Down) << int(c.From) << up;
            // Consumed: no page saw it.
            for (TRecorderPage* p : Pages) {
                if (p) {
                    EXPECT_EQ(std::count_if(p->Keys.begin(), p->Keys.end(),
                                            [](int k) { return k == Qt::Key_PageUp || k == Qt::Key_PageDown; }),
                              0);
                }
            }
        }
    }
    // Other keys go to the page of the view state.
    Form->SetViewState(TViewState::vs_Edit);
    PageOf(TViewState::vs_Edit).PageWidget()->setFocus();
    QTest::keyClick(PageOf(TViewState::vs_Edit).PageWidget(), Qt::Key_F5);
    EXPECT_EQ(PageOf(TViewState::vs_Edit).Keys, std::vector<int>({Qt::Key_F5}));

    // The wheel on the selection page: four notches one way click once.
    Form->SetViewState(TViewState::vs_Input);
    TRecorderPage& select = PageOf(TViewState::vs_Input);
    for (int i = 0; i < 3; ++i)
        Wheel(select.PageWidget(), -120);
    Wheel(select.PageWidget(), 120);
    EXPECT_EQ(select.Prev + select.Next, 0);
    for (int i = 0; i < 4; ++i)
        Wheel(select.PageWidget(), -120);
    EXPECT_EQ(select.Prev, 1);
    EXPECT_EQ(select.Next, 0);
    for (int i = 0; i < 4; ++i)
        Wheel(select.PageWidget(), 120);
    EXPECT_EQ(select.Next, 1);
    // Touchpads and fine wheels send parts of a notch; they add up.
    for (int i = 0; i < 16; ++i)
        Wheel(select.PageWidget(), -30);
    EXPECT_EQ(select.Prev, 2);
    EXPECT_EQ(select.Next, 1);

    // The page guard: only the view state switches pages; a tab click does
    // it through the view state.
    Form->pcMain->SetActivePageIndex(int(TViewState::vs_Output));
    EXPECT_EQ(Form->pcMain->ActivePageIndex(), int(TViewState::vs_Input));
    const int updates = PageOf(TViewState::vs_Output).UpdateMains;
    QTest::mouseClick(Form->tsMain, Qt::LeftButton, {}, Form->tsMain->tabRect(2).center());
    EXPECT_EQ(Form->ViewState(), TViewState::vs_Output);
    EXPECT_EQ(Form->pcMain->ActivePageIndex(), int(TViewState::vs_Output));
    EXPECT_EQ(PageOf(TViewState::vs_Output).UpdateMains, updates + 1);
}

TEST_F(MainWindow, FullScreenAndProjectName)
{
    NewProject();
    MakeForm();
    Form->SetViewState(TViewState::vs_Input);
    Form->updCaption();
    TRecorderPage& select = PageOf(TViewState::vs_Input);
    Appl->SetFullscreen(true);
    select.OnFullscreen(&select);
    EXPECT_TRUE(Form->isFullScreen());
    EXPECT_FALSE(Form->pCaption->isVisible());
    EXPECT_FALSE(Form->dxStatusBar1->isVisible());
    QTest::qWait(50);   // the layouts settle in the loop
    DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindowFullscreen"));
    // It stays on the thumbnails and ends on the check page.
    select.OnChangeView(&select, TViewState::vs_SelThumbnail);
    EXPECT_TRUE(Appl->Fullscreen());
    select.OnChangeView(&select, TViewState::vs_Edit);
    EXPECT_FALSE(Appl->Fullscreen());
    EXPECT_FALSE(Form->isFullScreen());
    EXPECT_TRUE(Form->pCaption->isVisible());

    // Typing the name reaches no page and lands in the project's data.
    TRecorderPage& edit = PageOf(TViewState::vs_Edit);
    edit.Keys.clear();
    const int refreshed = edit.ProjectDatas;
    Form->eProjectName->setFocus();
    QTest::keyClick(Form->eProjectName, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Form->eProjectName, QStringLiteral("Grundschule Nord"));
    EXPECT_TRUE(edit.Keys.empty());
    EXPECT_GT(edit.ProjectDatas, refreshed);
    EXPECT_EQ(Appl->Project()->Data()->GetValueByID(101)->AsAnsiString(), QStringLiteral("Grundschule Nord"));
    EXPECT_TRUE(Form->tDefocus->isActive());
    EXPECT_EQ(Form->tDefocus->interval(), 5000);
    // Enter hands the focus back to the page.
    QTest::keyClick(Form->eProjectName, Qt::Key_Return);
    EXPECT_TRUE(edit.Keys.empty());
    EXPECT_EQ(QApplication::focusWidget(), edit.PageWidget());
    // Dialog keys reach the page before they move the focus.
    QTest::keyClick(edit.PageWidget(), Qt::Key_Tab);
    EXPECT_EQ(edit.Keys, std::vector<int>({Qt::Key_Tab}));
    // Left alone in the field, the focus goes back by itself.
    Form->tDefocus->setInterval(30);
    Form->eProjectName->setFocus();
    QTest::keyClick(Form->eProjectName, Qt::Key_End);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->tDefocus->isActive(); }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), edit.PageWidget());
}

TEST_F(MainWindow, NewsItems)
{
    const QString news = Appl->CommonDataPath() + QStringLiteral("Newsletter.Fotavex.") + Appl->SetupTyp()
                         + QStringLiteral(".2026.Sommerfest & Co.pdf");
    ASSERT_TRUE(FxTest::WriteFile(news, "%PDF-1.4\n"));
    // The list is read at start.
    Appl->Finalize();
    Appl = std::make_unique<TFotavexApplication>();
    ASSERT_TRUE(Appl->Initialize());
    ASSERT_EQ(Appl->NewsList().size(), 1);
    MakeForm();
    EXPECT_TRUE(Form->bNewsletter->isEnabled());
    ASSERT_EQ(Form->pmNewsletter->actions().size(), 1);
    QAction* item = Form->pmNewsletter->actions().first();
    // Doubled, so that the menu shows the "&" instead of a hot key.
    EXPECT_EQ(item->text(), QStringLiteral("Sommerfest && Co"));
    QStringList opened, previewed;
    Form->OnOpenDocument = [&](const QString& AFile) {
        opened << AFile;
        return false;
    };
    Form->OnShowPdf = [&](const QString& AFile) { previewed << AFile; };
    item->trigger();
    EXPECT_EQ(opened, QStringList({Appl->NewsList().first()}));
    EXPECT_EQ(previewed, opened);
}

TEST_F(MainWindow, StartWithAnUnfinishedSelection)
{
    struct Case {
        int Stored, Shown;
    };
    for (const Case& c : {Case{3, 3}, Case{-1, 0}}) {
        NewProject(5);
        TInputList* input = Appl->InputList();
        input->SetCurrentIndex(c.Stored);
        const QString nr = Appl->Project()->Nr();
        input->ResetSelectFile();
        // As the last run left it: the project written, the selection file beside.
        const QByteArray selection = FxTest::ReadFile(input->FileName());
        ASSERT_FALSE(selection.isEmpty());
        Appl->Project()->Close();
        input->Clear();
        ASSERT_TRUE(FxTest::WriteFile(input->FileName(), selection));
        MakeForm();
        EXPECT_EQ(Form->ViewState(), TViewState::vs_Input);
        EXPECT_EQ(Appl->Project()->Nr(), nr);
        EXPECT_EQ(input->Count(), 5);
        EXPECT_EQ(input->CurrentIndex(), c.Shown);
        EXPECT_EQ(Form->bBeenden->text(), QStringLiteral("Bearbeitung unterbrechen"));
        // The keys go to the page, not into the project name.
        EXPECT_EQ(QApplication::focusWidget(), Pages[size_t(TViewState::vs_Input)]);
        // Closing keeps the selection for the next start.
        Form->close();
        Form.reset();
        EXPECT_FALSE(Appl->Project()->IsOpen());
        EXPECT_TRUE(QFileInfo::exists(input->FileName()));
        ASSERT_TRUE(QFile::remove(input->FileName()));
        input->Clear();
        input->SetState(SelConst::TInputState::is_None);
    }
}

// "Select.dat" cut in half, as a failing disk or an older program leaves it:
// nothing of the selection goes, and its newest readable backup is taken.
TEST_F(MainWindow, StartOnATornSelectionDeletesNothing)
{
    NewProject(5);
    TInputList* input = Appl->InputList();
    const QString nr = Appl->Project()->Nr();
    input->ResetSelectFile();
    const QString file = input->FileName();
    const QByteArray selection = FxTest::ReadFile(file);
    ASSERT_FALSE(selection.isEmpty());
    Appl->Project()->Close();
    input->Clear();
    const QString folder = QFileInfo(file).path() + u'/';
    QStringList containers;
    for (int i = 1; i <= 6; ++i) {
        containers << folder + QStringLiteral("%1.QBP").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(FxTest::WriteFile(containers.last(), "container"));
    }
    const QByteArray torn = selection.left(selection.size() / 2);
    auto logCopies = [&] {
        return QDir(Appl->UserDataPath() + QStringLiteral("Log")).entryList({QStringLiteral("Select_*.dat")}).size();
    };
    // In their folder, or set aside whole where no list named them.
    auto allThere = [&] {
        for (const QString& c : containers)
            if (!QFileInfo::exists(c) &&
                FxTest::ReadFile(TSelPictList::UnplacedFolder(folder) + QFileInfo(c).fileName()) != "container")
                return false;
        return true;
    };

    // Without a readable backup: reported, and the next start tries again.
    const QString unreadable = file + QStringLiteral(".bak02");
    ASSERT_TRUE(FxTest::WriteFile(unreadable, "kaputt"));
    ASSERT_TRUE(FxTest::WriteFile(file, torn));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        QString shown;
        WhenModal<TdlgMessage>([&](TdlgMessage& box) {
            shown = box.Text();
            EXPECT_EQ(box.DlgType(), mtError);
            QTest::mouseClick(box.Button(0), Qt::LeftButton);
        });
        MakeForm();
        QTest::qWait(50);
        EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
        EXPECT_EQ(Form->ViewState(), TViewState::vs_None);
        Form->close();
        Form.reset();
        EXPECT_EQ(FxTest::ReadFile(file), torn);
        EXPECT_TRUE(allThere());
        EXPECT_EQ(FxTest::ReadFile(unreadable), QByteArray("kaputt"));
    }
    const auto copiesBefore = logCopies();

    // The intact backup is taken and named; the torn file is kept for a look.
    const QString backup = file + QStringLiteral(".bak01");
    ASSERT_TRUE(FxTest::WriteFile(backup, selection));
    QString shown;
    WhenModal<TdlgMessage>([&](TdlgMessage& box) {
        shown = box.Text();
        QTest::mouseClick(box.Button(0), Qt::LeftButton);
    });
    MakeForm();
    QTest::qWait(50);
    EXPECT_TRUE(shown.contains(file) && shown.contains(backup)) << shown.toStdString();
    EXPECT_EQ(Form->ViewState(), TViewState::vs_Input);
    EXPECT_EQ(Appl->Project()->Nr(), nr);
    EXPECT_EQ(input->Count(), 5);
    EXPECT_TRUE(allThere());
    EXPECT_EQ(FxTest::ReadFile(backup), selection);
    EXPECT_EQ(FxTest::ReadFile(unreadable), QByteArray("kaputt"));
    EXPECT_EQ(logCopies(), copiesBefore + 1);
    Form->close();
    Form.reset();
    EXPECT_TRUE(allThere());
    TInputList reread;
    reread.ReadFromFile(file, 4096);
    EXPECT_EQ(reread.Count(), 5);
}

// "Select.dat" turned to zeros, whole or from some byte on, as a copy cut
// off after it set the size leaves it: unreadable, and the start keeps it
// and every picture of the selection.
TEST_F(MainWindow, StartOnAZeroedSelectionKeepsItsPictures)
{
    NewProject(5);
    TInputList* input = Appl->InputList();
    input->ResetSelectFile();
    const QString file = input->FileName();
    const QByteArray selection = FxTest::ReadFile(file);
    ASSERT_FALSE(selection.isEmpty());
    Appl->Project()->Close();
    input->Clear();
    const QString folder = QFileInfo(file).path() + u'/';
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(FxTest::WriteFile(folder + QStringLiteral("%1.QBP").arg(i, 4, 10, QLatin1Char('0')), "container"));
    auto containers = [&] { return QDir(folder).entryList({QStringLiteral("*.QBP")}, QDir::Files).size(); };
    auto zerosFrom = [&](qsizetype AAt) { return selection.left(AAt) + QByteArray(selection.size() - AAt, '\0'); };

    for (const QByteArray& zeroed : {zerosFrom(0), QByteArray(3, '\0'), zerosFrom(selection.size() / 2),
                                     zerosFrom(selection.size() * 3 / 4)}) {
        SCOPED_TRACE(zeroed.size());
        ASSERT_TRUE(FxTest::WriteFile(file, zeroed));
        QStringList shown;
        WhenModal<TdlgMessage>([&](TdlgMessage& box) {
            shown << box.Text();
            EXPECT_EQ(box.DlgType(), mtError);
            QTest::mouseClick(box.Button(0), Qt::LeftButton);
        });
        MakeForm();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(containers(), 6);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(file)) << shown[0].toStdString();
        EXPECT_EQ(Form->ViewState(), TViewState::vs_None);
        Form->close();
        Form.reset();
        EXPECT_EQ(FxTest::ReadFile(file), zeroed);
        EXPECT_EQ(containers(), 6);
    }
}

// A binding cut off leaves its note: the start finishes it before anything
// opens the project or reads the selection, so nothing of the binding's
// own is taken for damage; a note whose project is gone since is told
// once and set aside, and the next binding goes through.
TEST_F(MainWindow, TheStartFinishesACutBindingBeforeItOpensItsProject)
{
    const struct {
        const char* Name;
        bool ProjectGone;
    } cases[] = {{"cut between two transfers", false}, {"into a project deleted since", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TInputList* input = Appl->InputList();
        TProject* project = Appl->Project();
        // The project the binding went into, with two copies linked.
        project->New();
        const QString cut = project->Nr();
        const QString cutFolder = project->FilePath();
        input->NewProject(cut);
        AddImportedPictures(3);
        const QString select = input->GetPath();
        const QString note = select + QLatin1String(InsertSelectListTask::BindNoteName);
        QByteArray lines = cut.toLatin1() + "\n";
        for (int i = 0; i < 2; ++i) {
            const TSelPict* p = input->GetSelPict(i);
            lines += QByteArray::number(p->ID()) + ' ' + QByteArray::number(i + 1) + '\n';
            ASSERT_EQ(::link(QFile::encodeName(p->GetFileName()).constData(),
                             QFile::encodeName(cutFolder + QString::asprintf("%.4d.QBP", i + 1)).constData()),
                      0);
        }
        ASSERT_TRUE(FxTest::WriteFile(note, lines));
        input->ResetSelectFile();
        project->Close();
        if (c.ProjectGone) {
            // Deleted in the administration; a new project's selection
            // takes over the select folder.
            ASSERT_TRUE(QDir(cutFolder).removeRecursively());
            project->New();
            input->NewProject(project->Nr());
            input->SetState(SelConst::TInputState::is_Select);
            input->ResetSelectFile();
            project->Close();
        }
        const QString nr = input->CurrentPrjNr();
        QStringList shown = StartAndRead();
        EXPECT_FALSE(QFileInfo::exists(note));
        if (c.ProjectGone) {
            ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
            EXPECT_TRUE(shown[0].contains(TProject::GetFormatedNr(cut))) << shown[0].toStdString();
        } else {
            EXPECT_EQ(shown.join(u'\n').toStdString(), "");
            EXPECT_TRUE(QDir(cutFolder).entryList({QStringLiteral("*.QBP")}, QDir::Files).isEmpty());
        }
        EXPECT_EQ(Form->ViewState(), TViewState::vs_Input);
        EXPECT_EQ(project->Nr(), nr);
        ASSERT_EQ(input->Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(QFileInfo(input->GetSelPict(i)->GetFileName()).isFile());
        End();
        shown = StartAndRead();
        EXPECT_EQ(shown.join(u'\n').toStdString(), "");
        // The binding as the selection page runs it.
        TInsertSelectListTask task;
        task.SetInputList(input);
        task.BindProject(project);
        EXPECT_EQ(task.Execute(), trOK) << task.ErrorMsg().toStdString();
        input->ResetSelectFile();
        EXPECT_EQ(project->Count(), 3);
        EXPECT_EQ(input->Count(), 0);
        EXPECT_TRUE(QDir(select).entryList({QStringLiteral("*.QBP")}, QDir::Files).isEmpty());
        CloseForm();
    }
}

// A picture file that no list names is set aside once, whole, into a
// subfolder of its folder and named then; the starts after say nothing.
TEST_F(MainWindow, AFileNoListNamesIsToldOnceAndSetAside)
{
    TInputList* input = Appl->InputList();
    TProject* project = Appl->Project();
    project->New();
    input->NewProject(project->Nr());
    AddImportedPictures(2);
    const QString select = input->GetPath();
    const QString projectFolder = project->FilePath();
    ASSERT_TRUE(FxTest::WriteFile(select + QStringLiteral("0009.QBP"), "in keiner Auswahl"));
    ASSERT_TRUE(FxTest::WriteFile(projectFolder + QStringLiteral("0007.QBP"), "in keinem Projekt"));
    input->ResetSelectFile();
    project->Close();
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        const QStringList shown = StartAndRead();
        if (start == 0) {
            const QString all = shown.join(u'\n');
            EXPECT_TRUE(all.contains(TSelPictList::UnplacedFolder(select))) << all.toStdString();
            EXPECT_TRUE(all.contains(TSelPictList::UnplacedFolder(projectFolder))) << all.toStdString();
        } else {
            EXPECT_EQ(shown.join(u'\n').toStdString(), "");
        }
        EXPECT_EQ(input->Count(), 2);
        EXPECT_EQ(FxTest::ReadFile(TSelPictList::UnplacedFolder(select) + QStringLiteral("0009.QBP")),
                  QByteArray("in keiner Auswahl"));
        EXPECT_EQ(FxTest::ReadFile(TSelPictList::UnplacedFolder(projectFolder) + QStringLiteral("0007.QBP")),
                  QByteArray("in keinem Projekt"));
        EXPECT_FALSE(QFileInfo::exists(select + QStringLiteral("0009.QBP")));
        if (start < 2)
            End();
    }
    CloseForm();
}

// A torn "BaseDataEx.dat" beside an interrupted selection: the start names
// the file and opens the selection on its page; the torn file is kept as it
// was, and the end writes the groups and poses anew beside it.
TEST_F(MainWindow, StartOnATornBaseDataFileNamesItAndKeepsIt)
{
    NewProject(5);
    TInputList* input = Appl->InputList();
    const QString folder = Appl->Project()->FilePath();
    input->GroupList()->Add(QStringLiteral("Sonnengruppe"));
    input->WriteBaseData(folder);
    const QString baseData = folder + QLatin1String(InputList::BaseDataFileName);
    const QByteArray whole = FxTest::ReadFile(baseData);
    input->ResetSelectFile();
    Appl->Project()->Close();
    input->Clear();
    const QByteArray torn = whole.left(whole.size() / 2);
    ASSERT_TRUE(FxTest::WriteFile(baseData, torn));

    QString shown;
    WhenModal<TdlgMessage>([&](TdlgMessage& box) {
        shown = box.Text();
        QTest::mouseClick(box.Button(0), Qt::LeftButton);
    });
    MakeForm();
    QTest::qWait(50);
    EXPECT_TRUE(shown.contains(baseData)) << shown.toStdString();
    EXPECT_EQ(Form->ViewState(), TViewState::vs_Input);
    EXPECT_EQ(input->Count(), 5);
    const QString kept = baseData + QStringLiteral(".defekt");
    EXPECT_EQ(FxTest::ReadFile(kept), torn);
    Form->close();
    Form.reset();
    Appl->Finalize();
    Appl.reset();
    EXPECT_EQ(FxTest::ReadFile(kept), torn);
    Appl = std::make_unique<TFotavexApplication>();
    ASSERT_TRUE(Appl->Initialize());
    bool read = false;
    EXPECT_NO_THROW(read = Appl->InputList()->ReadBaseData(folder));
    EXPECT_TRUE(read);
}

TEST_F(MainWindow, ActionsAskBeforeDroppingAndKeepTheSaveLockBalanced)
{
    NewProject(3);
    MakeForm();
    Form->SetViewState(TViewState::vs_Input);
    int wizards = 0;
    Form->OnNewProjectWizard = [&] {
        ++wizards;
        return false;
    };
    Form->updCaption();
    ASSERT_TRUE(Form->bNewProject->isEnabled());
    const int lock = Appl->AutoSaveLock();

    // Cancel keeps project and selection and opens no wizard.
    QString question;
    WhenModal<TdlgMessage>([&](TdlgMessage& box) {
        question = box.Text();
        QTest::mouseClick(box.CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(Form->bNewProject, Qt::LeftButton);
    EXPECT_EQ(question, QStringLiteral("Selektierte Bilder wurden noch nicht eingebunden.\r\nMöchten Sie diese Daten verwerfen?"));
    EXPECT_TRUE(Appl->Project()->IsOpen());
    EXPECT_EQ(Appl->InputList()->Count(), 3);
    EXPECT_EQ(wizards, 0);
    EXPECT_EQ(Appl->AutoSaveLock(), lock);

    // A selection left without its project (a reopen that failed half way):
    // Cancel still stops the wizard and the administration.
    int admins = 0;
    const auto admin = Form->OnProjectAdmin;
    Form->OnProjectAdmin = [&](bool) {
        ++admins;
        return false;
    };
    Appl->Project()->Close();
    ASSERT_NE(Appl->InputList()->State(), SelConst::TInputState::is_None);
    for (QToolButton* button : {Form->bNewProject, Form->bProjektVerwaltung}) {
        int asked = 0;
        WhenModal<TdlgMessage>([&](TdlgMessage& box) {
            ++asked;
            QTest::mouseClick(box.CancelButton(), Qt::LeftButton);
        });
        Form->updCaption();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(asked, 1) << button->objectName().toStdString();
        EXPECT_EQ(Appl->InputList()->Count(), 3);
    }
    EXPECT_EQ(wizards, 0);
    EXPECT_EQ(admins, 0);
    Form->OnProjectAdmin = admin;

    // OK drops them, closes the project and asks the wizard.
    WhenModal<TdlgMessage>([&](TdlgMessage& box) { QTest::mouseClick(box.DefaultButton(), Qt::LeftButton); });
    QTest::mouseClick(Form->bNewProject, Qt::LeftButton);
    EXPECT_FALSE(Appl->Project()->IsOpen());
    EXPECT_EQ(Appl->InputList()->Count(), 0);
    EXPECT_EQ(wizards, 1);
    EXPECT_EQ(Form->ViewState(), TViewState::vs_None);
    EXPECT_EQ(PageOf(TViewState::vs_Edit).Resets > 0, true);
    EXPECT_EQ(Appl->AutoSaveLock(), lock);

    // A failing action is shown as an error with OK, and the lock is free again.
    Form->OnOptions = [] { throw Exception(QStringLiteral("Einstellungen kaputt")); };
    QString error;
    WhenModal<TdlgMessage>([&](TdlgMessage& box) {
        error = box.Text();
        EXPECT_EQ(box.DlgType(), mtError);
        EXPECT_EQ(box.ButtonCount(), 1);
        QTest::mouseClick(box.Button(0), Qt::LeftButton);
    });
    QTest::mouseClick(Form->bEinstellungen, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(error, QStringLiteral("Einstellungen kaputt"));
    EXPECT_EQ(Appl->AutoSaveLock(), lock);
}

TEST_F(MainWindow, HelpOpensTheGuideOrTheInfo)
{
    MakeForm();
    QStringList opened, previewed;
    int infos = 0;
    Form->OnOpenDocument = [&](const QString& AFile) {
        opened << AFile;
        return false;   // no program on the desktop for it
    };
    Form->OnShowPdf = [&](const QString& AFile) { previewed << AFile; };
    Form->OnInfo = [&] { ++infos; };
    QTest::mouseClick(Form->bHelp, Qt::LeftButton);
    EXPECT_EQ(infos, 1);
    EXPECT_TRUE(opened.isEmpty());

    const QString guide = Appl->GetSpecialPath(ftApplDataCommon) + QStringLiteral("Leitfaden.Fotavex.2026.pdf");
    ASSERT_TRUE(FxTest::WriteFile(guide, "%PDF-1.4\n"));
    QTest::mouseClick(Form->bHelp, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({guide}));
    EXPECT_EQ(previewed, QStringList({guide}));
    EXPECT_EQ(infos, 1);
    EXPECT_EQ(Appl->AutoSaveLock(), 0);
}

TEST_F(MainWindow, BeendenClosesTheWindow)
{
    NewProject();
    MakeForm();
    Form->SetViewState(TViewState::vs_Edit);
    Form->updCaption();
    QTest::mouseClick(Form->bBeenden, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Appl->Project()->IsOpen());
}

TEST_F(MainWindow, LabModeAddsItsTogglesAndTheCustomer)
{
    for (const bool lab : {false, true}) {
        if (lab) {
            ASSERT_NO_FATAL_FAILURE(StartAsTheLab());
        }
        ASSERT_EQ(Appl->LaborMode(), lab);
        NewProject();
        TProject* project = Appl->Project();
        project->SetPreferKdID(4711);
        project->SetTaschenNr(QStringLiteral("77"));
        project->SetInvoiceCorrection(true);
        project->SetInvoiceClipping(false);
        MakeForm();
        Form->SetViewState(TViewState::vs_Input);
        Form->updCaption();
        QTest::qWait(20);
        EXPECT_EQ(Form->Panel2->width(), lab ? 476 : 254) << lab;
        EXPECT_EQ(Form->bInvoiceCorrection->isVisible(), lab);
        EXPECT_EQ(Form->bInvoiceClipping->isVisible(), lab);
        EXPECT_EQ(Form->lCustomer->text(), lab ? QStringLiteral("Kunden Nr.: 004711 Taschen Nr.: 77") : QString());
        // The file picker's shell menu is the lab's.
        EXPECT_EQ(FileDLG::Instance().ShellContextMenu(), lab);
        if (lab) {
            EXPECT_EQ(Form->bInvoiceCorrection->text(), QStringLiteral("Korrektur Marvix"));
            EXPECT_EQ(Form->bInvoiceClipping->text(), QStringLiteral("Ausschnitt setzen"));
            EXPECT_TRUE(Form->bInvoiceCorrection->isChecked());
            EXPECT_FALSE(Form->bInvoiceClipping->isChecked());
            // Every toggle whole, inside the panel.
            for (QToolButton* b : {Form->bLabCorrection, Form->bLabRetusche, Form->bLabFreistellen,
                                   Form->bInvoiceCorrection, Form->bInvoiceClipping}) {
                if (!b->isVisible())
                    continue;
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
                EXPECT_TRUE(Form->Panel2->rect().contains(b->geometry())) << b->objectName().toStdString();
            }
            DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindow_Lab"));
            // The lab's own toggles go into the project and the selection;
            // no page is refreshed for them.
            const int refreshed = PageOf(TViewState::vs_Input).ProjectDatas;
            QTest::mouseClick(Form->bInvoiceClipping, Qt::LeftButton);
            QTest::mouseClick(Form->bInvoiceCorrection, Qt::LeftButton);
            EXPECT_TRUE(project->InvoiceClipping());
            EXPECT_TRUE(Appl->InputList()->InvoiceClipping());
            EXPECT_FALSE(project->InvoiceCorrection());
            EXPECT_FALSE(Appl->InputList()->InvoiceCorrection());
            EXPECT_EQ(PageOf(TViewState::vs_Input).ProjectDatas, refreshed);
        }
        CloseForm();
    }
}

TEST_F(MainWindow, HeaderReadableAt1024AndTheWindowGoesTo800)
{
    for (const bool lab : {false, true}) {
        if (lab) {
            ASSERT_NO_FATAL_FAILURE(StartAsTheLab());
        }
        // The longest number suffix and the longer caption of "beenden".
        NewProject(2);
        Appl->Project()->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
        MakeForm();
        Form->SetViewState(TViewState::vs_Input);
        Form->updCaption();
        Form->eProjectName->setText(QStringLiteral("Grundschule Am See"));
        const QString suffix = lab ? QStringLiteral("_Lab") : QString();
        for (const QSize size : {QSize(1024, 768), QSize(800, 600)}) {
            Form->resize(size);
            QTest::qWait(50);   // the layouts settle in the loop
            ASSERT_EQ(Form->size(), size);
            EXPECT_EQ(Form->bBeenden->text(), QStringLiteral("Bearbeitung unterbrechen"));
            auto rectOf = [&](QWidget* AWidget) { return QRect(AWidget->mapTo(Form.get(), QPoint(0, 0)), AWidget->size()); };
            // The parts of the caption bar side by side, none over another
            // and none beyond the window.
            const QRect number = rectOf(Form->lProjectID), name = rectOf(Form->eProjectName),
                        toggles = rectOf(Form->Panel2), tabs = rectOf(Form->tsMain);
            EXPECT_LE(rectOf(Form->bProjektVerwaltung).right(), std::min(number.left(), tabs.left())) << size.width();
            EXPECT_LE(number.right(), name.left()) << size.width();
            EXPECT_LE(std::max(name.right(), tabs.right()), toggles.left()) << size.width();
            EXPECT_LE(toggles.right(), rectOf(Form->bEinstellungen).left()) << size.width();
            EXPECT_LE(rectOf(Form->bNewsletter).right(), Form->width()) << size.width();
            for (QToolButton* b : {Form->bLabCorrection, Form->bLabRetusche, Form->bLabFreistellen,
                                   Form->bInvoiceCorrection, Form->bInvoiceClipping}) {
                if (b->isVisible()) {
                    EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << size.width();
                    EXPECT_TRUE(Form->Panel2->rect().contains(b->geometry())) << b->objectName().toStdString();
                }
            }
            for (QToolButton* b : {Form->bNewProject, Form->bProjektVerwaltung, Form->bEinstellungen, Form->bHelp,
                                   Form->bBeenden, Form->bNewsletter}) {
                // Room for the caption in two lines where it needs them.
                EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->objectName().toStdString() << size.width();
                EXPECT_GE(b->height(), b->minimumSizeHint().height()) << b->objectName().toStdString() << size.width();
            }
            if (size.width() == 1024) {
                // Nothing of the header is cut.
                EXPECT_GE(number.width(), Form->lProjectID->sizeHint().width()) << lab;
                EXPECT_GE(name.width(), Form->eProjectName->sizeHint().width()) << lab;
                EXPECT_GE(tabs.width(), Form->tsMain->sizeHint().width()) << lab;
            }
            DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindow%1_%2").arg(suffix).arg(size.width()));
        }
        CloseForm();
    }
}

// The Quorra note below the compilations and the caption hint in its 60
// pixel panel: neither is cut when the window gives way.
TEST_F(MainWindow, OrderPageHintsWholeAt1024And800)
{
    NewProject();
    MakeForm(true);
    Form->SetViewState(TViewState::vs_Output);
    Form->updCaption();
    auto* order = dynamic_cast<TfrmOrder*>(Form->Page(TViewState::vs_Output));
    ASSERT_NE(order, nullptr);
    for (const QSize size : {QSize(1024, 768), QSize(800, 600)}) {
        Form->resize(size);
        QTest::qWait(50);
        ASSERT_EQ(Form->size(), size);
        ASSERT_TRUE(order->QuorraMode()) << "the demo's Quorra set";
        TQHTMLabel* hint = order->lQuorraHinweis;
        ASSERT_TRUE(hint->isVisible());
        // All of its lines have room, above the status bar.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << size.width();
        EXPECT_LE(hint->mapTo(Form.get(), QPoint(0, hint->height())).y(), Form->dxStatusBar1->y()) << size.width();

        TQHTMLabel* caption = order->lProductCaption;
        ASSERT_TRUE(caption->HTMLText().contains(QStringLiteral("Bestellung ausf"))) << caption->HTMLText().toStdString();
        EXPECT_EQ(order->pProductCaption->height(), 60);
        EXPECT_LE(caption->heightForWidth(caption->width()), caption->height()) << size.width();
        EXPECT_LE(caption->geometry().right(), order->bOrderInfo->x()) << size.width();
        const QString body2 = QStringLiteral("und aktivieren Sie die Kontrollkästchen der gewünschten "
                                             "Produktzusammenstellungen.");
        if (size.width() == 800) {
            // Shortened lines, and the whole text for the pointer.
            EXPECT_FALSE(caption->HTMLText().contains(body2));
            EXPECT_EQ(caption->toolTip(),
                      QStringLiteral("Bestellung ausfüllen\nWählen Sie die gewünschte Gruppe bzw. Pose auf der linken "
                                     "Seite aus,\n") + body2);
        }
        if (caption->toolTip().isEmpty()) {
            EXPECT_TRUE(caption->HTMLText().contains(body2)) << size.width();
        }
        DlgTest::Screenshot(Form.get(), QStringLiteral("OrderPage_%1").arg(size.width()));
    }
}

// The window at 1024×768 takes that size, and no shown widget lies beyond
// its right edge (a widget beyond a scrolled view's edge is scrolled, not
// cut) nor behind a tool bar's overflow arrow.
void ExpectWholeAt1024(TForm1& AForm)
{
    auto scrolled = [](QWidget* AWidget) {
        for (QWidget* p = AWidget->parentWidget(); p && p->parentWidget(); p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
                return true;
        return false;
    };
    auto pathOf = [](QWidget* AWidget) {
        QString path;
        for (QWidget* w = AWidget; w && !w->isWindow(); w = w->parentWidget())
            path = (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
                   + (path.isEmpty() ? QString() : QStringLiteral("/") + path);
        return path.toStdString();
    };
    AForm.resize(1024, 768);
    QTest::qWait(50);   // the layouts settle in the loop
    EXPECT_EQ(AForm.size(), QSize(1024, 768)) << "smallest " << AForm.minimumSizeHint().width();
    for (QWidget* w : AForm.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&AForm) || scrolled(w))
            continue;
        EXPECT_LE(w->mapTo(&AForm, QPoint(w->width(), 0)).x(), AForm.width()) << pathOf(w);
        if (auto* bar = qobject_cast<QToolBar*>(w)) {
            for (QAction* a : bar->actions()) {
                if (QWidget* item = bar->widgetForAction(a); item && a->isVisible() && !a->isSeparator()) {
                    EXPECT_TRUE(item->isVisible()) << pathOf(item);
                }
            }
        }
    }
}

// A 1024×768 screen holds the window with a project on each of its real
// pages.
TEST_F(MainWindow, EveryPageFits1024WithAProject)
{
    for (const bool lab : {false, true}) {
        if (lab) {
            ASSERT_NO_FATAL_FAILURE(StartAsTheLab());
        }
        NewProject(2);
        Appl->Project()->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
        MakeForm(true);
        Form->eProjectName->setText(QStringLiteral("Grundschule Am See"));
        const QString suffix = lab ? QStringLiteral("_Lab") : QString();
        for (const TViewState state :
             {TViewState::vs_Input, TViewState::vs_SelThumbnail, TViewState::vs_Edit, TViewState::vs_Output}) {
            Form->SetViewState(state);
            Form->updCaption();
            SCOPED_TRACE(testing::Message() << "page " << int(state) << (lab ? " lab" : ""));
            ExpectWholeAt1024(*Form);
            DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindow1024%1_Page%2").arg(suffix).arg(int(state)));
        }
        CloseForm();
    }
}

// The column heads of the tab "Standard" read whole beside their buttons,
// in the assigning and in the edit mode, at the smallest windows.
TEST_F(MainWindow, OrderPageColumnHeadsWholeAt1024And800)
{
    NewProject();
    MakeForm(true);
    Form->SetViewState(TViewState::vs_Output);
    Form->updCaption();
    auto* order = dynamic_cast<TfrmOrder*>(Form->Page(TViewState::vs_Output));
    ASSERT_NE(order, nullptr);
    order->tcProductTab->setCurrentIndex(1);
    ASSERT_FALSE(order->QuorraMode());
    QLabel* head = nullptr;
    for (QLabel* l : order->pProductCollection->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Produktzusammenstellungen"))
            head = l;
    ASSERT_NE(head, nullptr);
    for (const bool edit : {false, true}) {
        if (edit) {
            order->bEditMode->click();
            ASSERT_EQ(order->bEditMode->text(), QStringLiteral("Fertig"));
        }
        for (const QSize size : {QSize(1024, 768), QSize(800, 600)}) {
            Form->resize(size);
            QTest::qWait(50);
            ASSERT_EQ(Form->size(), size);
            SCOPED_TRACE(testing::Message() << size.width() << (edit ? " edit" : ""));
            ASSERT_TRUE(head->isVisible() && order->bEditMode->isVisible());
            EXPECT_GE(head->width(), head->sizeHint().width());
            EXPECT_GE(order->bEditMode->width(), order->bEditMode->sizeHint().width());
            EXPECT_LE(head->mapTo(order, QPoint(head->width(), 0)).x(), order->bEditMode->mapTo(order, QPoint()).x());
            DlgTest::Screenshot(Form.get(),
                                QStringLiteral("OrderPageStandard%1_%2").arg(edit ? "Edit" : "").arg(size.width()));
        }
    }
    order->bEditMode->click();
}

// What the photographer named never widens the window: with real group
// names every page keeps 1024, and the selection page's group button shows
// the start of its caption with an ellipsis and the whole caption as its
// tool tip.
TEST_F(MainWindow, RealGroupNamesKeepEveryPageAt1024)
{
    const QString names[] = {
        QStringLiteral("Klasse 4b – Frau Schneider"),
        QStringLiteral("Klasse 10c – Herr Müller-Lüdenscheidt AG"),
        QStringLiteral("Kita Regenbogenland – Gruppe der kleinen Marienkäfer"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        NewProject(2);
        TDataObject* group = Appl->Project()->Data()->Add();
        group->SetShortName(name);
        group->Add()->SetShortName(name);
        MakeForm(true);
        TInputList* input = Appl->InputList();
        input->SetGroupIndex(input->GroupList()->Add(name));
        Form->eProjectName->setText(QStringLiteral("Grundschule Am Park mit Kindergarten Sonnenschein und Hort 3"));
        for (const TViewState state :
             {TViewState::vs_Input, TViewState::vs_SelThumbnail, TViewState::vs_Edit, TViewState::vs_Output}) {
            Form->SetViewState(state);
            Form->updCaption();
            if (state == TViewState::vs_Edit) {
                auto* check = dynamic_cast<TfrmProjectEdit*>(Form->Page(state));
                ASSERT_NE(check, nullptr);
                QTest::qWait(20);
                // the project as the window holds it
                TDataObject* shown = Appl->Project()->Data()->GetItems(0);
                ASSERT_TRUE(check->tlProject->FocusObject(shown));
                ASSERT_TRUE(QTest::qWaitFor([&] { return check->CurDataObject() == shown; }, 5000));
            }
            SCOPED_TRACE(testing::Message() << "page " << int(state));
            ExpectWholeAt1024(*Form);
            // The trees name the group whole or end it in "…" with the whole as tip.
            if (state == TViewState::vs_Edit)
                FxTest::ExpectCellsWholeOrMarked(dynamic_cast<TfrmProjectEdit*>(Form->Page(state))->tlProject);
            if (state == TViewState::vs_Output)
                FxTest::ExpectCellsWholeOrMarked(dynamic_cast<TfrmOrder*>(Form->Page(state))->tlProject);
            DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindowGroup%1_Page%2").arg(name.size()).arg(int(state)));
        }
        Form->SetViewState(TViewState::vs_Input);
        QTest::qWait(20);
        auto* select = dynamic_cast<TfrmSelect*>(Form->Page(TViewState::vs_Input));
        ASSERT_NE(select, nullptr);
        TElidedButton* button = select->bGroup;
        const QString caption = QStringLiteral("aktuelle Gruppe: %1 ...").arg(name);
        EXPECT_EQ(button->text(), caption);
        // The group's own name keeps its room before the words around it.
        EXPECT_TRUE(button->ShownText().contains(name.left(12))) << button->ShownText().toStdString();
        EXPECT_TRUE(button->ShownText() == name || button->ShownText().endsWith(QChar(0x2026)))
            << button->ShownText().toStdString();
        EXPECT_EQ(button->toolTip(), caption);
        // Where the window has room, the caption is whole.
        Form->resize(1800, 900);
        QTest::qWait(50);
        EXPECT_EQ(button->ShownText(), caption);
        EXPECT_TRUE(button->toolTip().isEmpty());
        CloseForm();
    }
}

// The caption bar's project field shows the start of a long name, also
// after the photographer typed at its end, and the whole name as its tip.
TEST_F(MainWindow, ALongProjectNameShowsItsStart)
{
    const QString name = QStringLiteral("Städtische Grundschule Am Park mit Kindergarten Sonnenschein");
    NewProject();
    Appl->Project()->Data()->GetValueByID(101)->SetAsAnsiString(name);
    MakeForm();
    Form->SetViewState(TViewState::vs_Input);
    Form->FocusActivePage();
    Form->updCaption();
    Form->resize(1024, 768);
    QTest::qWait(50);
    QLineEdit* field = Form->eProjectName;
    auto cursorX = [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
    ASSERT_EQ(field->text(), name);
    // the start is where the cursor is
    EXPECT_LT(cursorX(), 10);
    EXPECT_EQ(field->toolTip(), name);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral(" Nord"));
    EXPECT_GT(cursorX(), field->width() / 2);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_FALSE(field->hasFocus());
    EXPECT_LT(cursorX(), 10);
    EXPECT_EQ(field->toolTip(), name + QStringLiteral(" Nord"));
    DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindowLongProjectName"));
}

// The page opens on "Quorra" where the demo has a Quorra set; a click on
// "Standard" brings the edit button into the column head, and the column
// makes room for both.
TEST_F(MainWindow, OrderPageColumnHeadWholeAfterTheTabChange)
{
    NewProject();
    MakeForm(true);
    Form->resize(1024, 768);
    Form->SetViewState(TViewState::vs_Output);
    Form->updCaption();
    QTest::qWait(50);
    auto* order = dynamic_cast<TfrmOrder*>(Form->Page(TViewState::vs_Output));
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(order->QuorraMode()) << "the demo's Quorra set";
    QLabel* head = nullptr;
    for (QLabel* l : order->pProductCollection->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Produktzusammenstellungen"))
            head = l;
    ASSERT_NE(head, nullptr);
    QTabBar* tabs = order->tcProductTab;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::qWait(50);
    ASSERT_FALSE(order->QuorraMode());
    ASSERT_TRUE(order->bEditMode->isVisible());
    EXPECT_GE(head->width(), head->sizeHint().width());
    EXPECT_GE(order->bEditMode->width(), order->bEditMode->sizeHint().width());
    EXPECT_LE(head->mapTo(order, QPoint(head->width(), 0)).x(), order->bEditMode->mapTo(order, QPoint()).x());
    DlgTest::Screenshot(Form.get(), QStringLiteral("OrderPageAfterTheTabChange"));
    // and back: the head alone again
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTest::qWait(50);
    EXPECT_TRUE(order->QuorraMode());
    EXPECT_GE(head->width(), head->sizeHint().width());
}

// Typing into the project's name goes on where she typed, though she chose
// another window or the field's menu in between, and though the caption
// was refreshed meanwhile (a picture of the hot folder): only leaving the
// field shows its start again, then with "…" when it is longer.
TEST_F(MainWindow, TheProjectNameKeepsWhereSheTypedAcrossAWindowSwitchAndItsMenu)
{
    NewProject();
    Appl->Project()->Data()->GetValueByID(101)->SetAsAnsiString(QString());
    MakeForm();
    Form->SetViewState(TViewState::vs_Input);
    Form->updCaption();
    QLineEdit* field = Form->eProjectName;
    QWidget other;
    other.setWindowTitle(QStringLiteral("anderes Fenster"));
    other.resize(200, 100);
    auto typeInto = [&](const QString& AText) {
        // where the keys go: the window's focus
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), AText);
    };
    field->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("Grundschule ")));
    // another window and back
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    Form->updCaption();
    Form->activateWindow();
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("Am Wall")));
    EXPECT_EQ(field->text(), QStringLiteral("Grundschule Am Wall"));
    // the field's menu opened and closed
    QTimer::singleShot(100, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &menuEvent);
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral(" 3")));
    EXPECT_EQ(field->text(), QStringLiteral("Grundschule Am Wall 3"));
    EXPECT_EQ(Appl->Project()->Data()->GetValueByID(101)->AsAnsiString(), QStringLiteral("Grundschule Am Wall 3"));

    // Left, a name longer than the field reads from its start, marked.
    const QString name = QStringLiteral("Grundschule Am Park mit Kindergarten Sonnenschein und Hort 3");
    ASSERT_EQ(name.size(), 60);
    field->selectAll();
    ASSERT_NO_FATAL_FAILURE(typeInto(name));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_NE(QApplication::focusWidget(), field);
    const std::vector<FxTest::TDrawnLine> lines = FxTest::DrawnLines(field);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().Text.startsWith(QStringLiteral("Grundschule Am Park"))) << lines.front().Text.toStdString();
    EXPECT_TRUE(lines.front().Text.endsWith(QChar(0x2026))) << lines.front().Text.toStdString();
    EXPECT_EQ(field->toolTip(), name);
    DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindowProjectNameLeft"));
}

namespace {
// The product rows of AList that it shows: each text whole, or its start
// ending in "…" with the whole in the row's tip; nothing cut at its side
// without the mark. With ARoomy the rows have room for all their texts,
// and none may be shortened. Answers how many of the lab's group names
// the rows show whole.
int ExpectProductRowsWholeOrMarked(QListWidget* AList, bool ARoomy)
{
    SCOPED_TRACE(AList->objectName().toStdString());
    EXPECT_GT(AList->count(), 0);
    FxTest::TTextRecorder drawn(AList->viewport());
    AList->viewport()->render(&drawn);
    const std::vector<FxTest::TDrawnRun> runs = drawn.Runs();
    int wholeGroups = 0;
    for (int i = 0; i < AList->count(); ++i) {
        const QRect row = AList->visualItemRect(AList->item(i));
        if (!AList->viewport()->rect().intersects(row))
            continue;
        SCOPED_TRACE(testing::Message() << "row " << i);
        const QString tip = FxTest::ToolTipAt(AList->viewport(), row.center());
        int marked = 0;
        for (const FxTest::TDrawnRun& run : runs) {
            if (!row.contains(QPoint(int(run.Left) + 1, run.Baseline - 2)) || run.Text.trimmed().isEmpty())
                continue;
            EXPECT_FALSE(run.Clipped) << "cut without a mark: \"" << run.Text.toStdString() << "\" at "
                                      << AList->width() << " pixels";
            if (!run.Clipped && std::any_of(std::begin(KLabGroups), std::end(KLabGroups), [&](const char* AName) {
                    return run.Text == QString::fromUtf8(AName);
                }))
                ++wholeGroups;
            if (!run.Text.endsWith(QChar(0x2026)))
                continue;
            ++marked;
            EXPECT_FALSE(ARoomy) << "shortened with room to spare: \"" << run.Text.toStdString() << "\" in a row of "
                                 << row.width();
            EXPECT_TRUE(tip.contains(run.Text.chopped(1))) << run.Text.toStdString() << " / " << tip.toStdString();
        }
        EXPECT_EQ(marked > 0, !tip.isEmpty()) << tip.toStdString();
    }
    return wholeGroups;
}

// The main window maximised on its screen, and within the screen the
// buttons of its caption and the order page ("Aktivieren" outside the edit
// mode) and every product row of the picker and of the page.
void ExpectOnTheScreen(TForm1& AForm, TfrmOrder& AOrder, bool AEditing)
{
    SCOPED_TRACE(AEditing ? "editing" : "not editing");
    const QRect screen = AForm.screen()->availableGeometry();
    EXPECT_TRUE(AForm.isMaximized());
    EXPECT_EQ(AForm.frameGeometry(), screen) << "least width " << AForm.minimumSizeHint().width();
    std::vector<QWidget*> shown{AForm.bEinstellungen, AForm.bHelp, AOrder.bOrderInfo, AOrder.bEditMode};
    if (!AEditing)
        shown.push_back(AOrder.bActivateOrder);
    for (QWidget* w : shown) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(screen.contains(QRect(w->mapToGlobal(QPoint()), w->size()))) << w->objectName().toStdString();
    }
    // The products she drags and those she has, left and right within the screen.
    for (QListWidget* list : {AOrder.lbProductDef, AOrder.lbProductList}) {
        if (!list->isVisible())
            continue;
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            const QPoint left = list->viewport()->mapToGlobal(row.topLeft());
            const QPoint right = list->viewport()->mapToGlobal(QPoint(std::min(row.right(), list->viewport()->width() - 1), row.top()));
            EXPECT_GE(left.x(), screen.left()) << list->objectName().toStdString() << " row " << i;
            EXPECT_LE(right.x(), screen.right()) << list->objectName().toStdString() << " row " << i;
        }
    }
}

// Until the window manager has done with AWindow: its frame unchanged for
// a while (at most 3 s).
void Settled(QWidget* AWindow)
{
    QRect last = AWindow->frameGeometry();
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer still;
    still.start();
    while (clock.elapsed() < 3000 && still.elapsed() < 300) {
        QTest::qWait(20);
        if (AWindow->frameGeometry() != last) {
            last = AWindow->frameGeometry();
            still.restart();
        }
    }
}
}

// "Bearbeiten" on the order page with the lab's long names on a 1024 × 768
// screen: the window stays maximised on it, the picker takes what the page
// leaves and ends the longer group names in "…" with their whole as tip,
// the product rows read whole or marked, and after "Fertig" "Aktivieren"
// is within reach.
TEST_F(MainWindow, TheEditModeWithTheLabsNamesStaysOnA1024Screen)
{
    if (!FxTest::OnScreen(QSize(1024, 768)))
        return;
    for (const bool lab : {false, true}) {
        SCOPED_TRACE(lab ? "lab" : "photographer");
        if (lab) {
            ASSERT_NO_FATAL_FAILURE(StartAsTheLab());
        }
        TfrmOrder* order = OrderPageWithTheLabsNames();
        ASSERT_NE(order, nullptr);
        ASSERT_EQ(Form->screen()->availableGeometry().width(), 1024);
        order->bEditMode->click();
        QTest::qWait(100);
        ASSERT_EQ(order->bEditMode->text(), QStringLiteral("Fertig"));
        ASSERT_TRUE(order->pProductDef->isVisible());
        ExpectOnTheScreen(*Form, *order, true);
        EXPECT_LE(Form->minimumSizeHint().width(), 1024);
        EXPECT_GE(order->lbProductList->width(), 200);
        // The picker's groups: some of the lab's are longer than its room.
        EXPECT_GT(FxTest::ExpectCellsWholeOrMarked(order->lbProductGroupDef), 0);
        FxTest::ExpectCellsWholeOrMarked(order->tlProductCollection);
        for (QListWidget* list : {order->lbProductList, order->lbProductDef})
            ExpectProductRowsWholeOrMarked(list, false);
        DlgTest::Screenshot(Form.get(), QStringLiteral("OrderEditLabNames1024%1").arg(lab ? "_Lab" : ""));

        order->bEditMode->click();
        QTest::qWait(100);
        ASSERT_EQ(order->bEditMode->text(), QStringLiteral("Bearbeiten"));
        ExpectOnTheScreen(*Form, *order, false);
        DlgTest::Screenshot(Form.get(), QStringLiteral("OrderEditLabNames1024Done%1").arg(lab ? "_Lab" : ""));
        CloseForm();
    }
}

// The same on a real X server whose window manager takes a window out of
// its maximised state once it asks for more than the screen, and keeps it
// so: in and out of "Bearbeiten" the window stays maximised within the
// screen, title bar and all, and nothing she needs is beyond its edge.
TEST_F(MainWindow, TheEditModeKeepsTheWindowMaximisedOnAManagedScreen)
{
    FX_ON_X_SCREEN(QSize(1024, 768), 1);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const bool lab : {false, true}) {
        SCOPED_TRACE(lab ? "lab" : "photographer");
        if (lab) {
            ASSERT_NO_FATAL_FAILURE(StartAsTheLab());
        }
        TfrmOrder* order = OrderPageWithTheLabsNames();
        ASSERT_NE(order, nullptr);
        ASSERT_EQ(Form->screen()->availableGeometry(), QRect(0, 0, 1024, 768));
        ASSERT_GT(Form->frameGeometry().height(), Form->height()) << "a title bar from the window manager";
        ExpectOnTheScreen(*Form, *order, false);
        QTest::mouseClick(order->bEditMode, Qt::LeftButton);
        Settled(Form.get());
        ASSERT_EQ(order->bEditMode->text(), QStringLiteral("Fertig"));
        ExpectOnTheScreen(*Form, *order, true);
        FxTest::ScreenScreenshot(QStringLiteral("OrderEditLabNames_X1024%1").arg(lab ? "_Lab" : ""));
        QTest::mouseClick(order->bEditMode, Qt::LeftButton);
        Settled(Form.get());
        ASSERT_EQ(order->bEditMode->text(), QStringLiteral("Bearbeiten"));
        ExpectOnTheScreen(*Form, *order, false);
        FxTest::ScreenScreenshot(QStringLiteral("OrderEditLabNames_X1024Done%1").arg(lab ? "_Lab" : ""));
        CloseForm();
    }
}

// Where a product row has room, its texts read whole: on a 1920 × 1080
// screen in the list and while editing. In a window as narrow as it goes a
// text too long for its row ends in "…", and the pointer shows it whole.
TEST_F(MainWindow, TheProductRowsReadWholeWhereTheyHaveRoom)
{
    if (!FxTest::OnScreen(QSize(1920, 1080)))
        return;
    TfrmOrder* order = OrderPageWithTheLabsNames();
    ASSERT_NE(order, nullptr);
    // the long-named compilation, whose products the list shows
    const auto showTheFirst = [&] {
        order->tlProductCollection->setCurrentIndex(order->tlProductCollection->model()->index(0, 0));
        QTest::qWait(50);
    };
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "list");
        if (edit)
            order->bEditMode->click();
        showTheFirst();
        ASSERT_EQ(order->bEditMode->text(), edit ? QStringLiteral("Fertig") : QStringLiteral("Bearbeiten"));
        EXPECT_GT(ExpectProductRowsWholeOrMarked(order->lbProductList, true), 0);
        DlgTest::Screenshot(Form.get(), QStringLiteral("OrderRowsLabNames1920%1").arg(edit ? "_Edit" : ""));
    }
    order->bEditMode->click();
    Form->setWindowState(Qt::WindowNoState);
    QTest::qWait(50);
    Form->resize(800, 600);
    showTheFirst();
    ASSERT_LT(Form->width(), 900);
    ExpectProductRowsWholeOrMarked(order->lbProductList, false);
    DlgTest::Screenshot(Form.get(), QStringLiteral("OrderRowsLabNamesNarrow"));
}

// The counters of the end page in a card job (its information strip is the
// taller one) on a 1024 × 768 screen, where a maximised window keeps about
// 700 pixels below its title bar and a task bar: every line, the total and
// the pictures still to read in among them, lies inside the view with its
// number beside it, and no line runs into the next.
TEST_F(MainWindow, TheEndCountersOfACardJobReadWholeAt1024)
{
    NewProject(2);
    Appl->Project()->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
    Appl->InputList()->SetViewMode(TViewMode::vmTwo);
    MakeForm(true);
    Form->SetViewState(TViewState::vs_Input);
    Form->updCaption();
    Form->resize(1024, 700);
    QTest::qWait(50);
    ASSERT_EQ(Form->height(), 700);
    auto* select = dynamic_cast<TfrmSelect*>(Form->Page(TViewState::vs_Input));
    ASSERT_NE(select, nullptr);
    select->SetSelIndex(1);
    QTest::qWait(50);
    TSelBitmapViewFrame* end = select->frmRightBitmapView;
    ASSERT_EQ(end->ViewMode(), SelBitmapViewFRM::vmLast);
    ASSERT_TRUE(end->Panel1->height() == 78) << "the card job's strip";
    QWidget* box = end->pbPict;
    FxTest::TTextRecorder drawn(box);
    box->render(&drawn);
    const std::vector<FxTest::TDrawnRun> runs = drawn.Runs();
    const FxTest::TDrawnRun* above = nullptr;
    for (const char* label : {"Ende", "nicht zugewiesene Bilder", "zugewiesene Bilder", "verworfene Bilder",
                              "defekte Bilder", "zum Bearbeiten markiert", "Bilder insgesamt",
                              "Noch einzulesende Bilder"}) {
        SCOPED_TRACE(label);
        const auto it = std::find_if(runs.begin(), runs.end(), [&](const FxTest::TDrawnRun& r) {
            return r.Text == QString::fromUtf8(label);
        });
        ASSERT_NE(it, runs.end());
        // its glyphs end above the view's bottom, and its number stands beside it
        EXPECT_LE(it->Baseline + it->Descent, box->height()) << "view " << box->height();
        if (above) {
            EXPECT_GE(it->Baseline - it->Ascent, above->Baseline + above->Descent - 1)
                << "runs into " << above->Text.toStdString();
        }
        above = &*it;
        const bool numbered = std::any_of(runs.begin(), runs.end(), [&](const FxTest::TDrawnRun& r) {
            return r.Baseline == it->Baseline && r.Left > it->Right && !r.Text.isEmpty() && r.Text.at(0).isDigit();
        });
        EXPECT_TRUE(numbered || it->Text == QStringLiteral("Ende"));
    }
    DlgTest::Screenshot(Form.get(), QStringLiteral("MainWindowCardJobEnd1024"));
}
