// A photographer's day through the real main window on a real X display
// (xcb under Xvfb): the real application object on a copy of the demo data
// folder, driven by key and mouse events, checked against what the
// photographer sees. Each step leaves a screenshot of the whole screen. The
// selection page cannot add and bind pictures by itself yet: the camera's
// pictures reach the project through the background import and the binding
// task, with the main window up.
#include "App/Main_Select.h"
#include "App/StartRegistration.h"
#include "DLG/FXInputMessage.h"
#include "DLG/GroupListDLG.h"
#include "DLG/PoseListDLG.h"
#include "DLG/MessageProgressDLG.h"
#include "Platform/HTMLLabel.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/OrderActivatedDLG.h"
#include "DLG/PDFPreviewDLG.h"
#include "DLG/PrepareUploadDLG.h"
#include "DLG/ProjectAdminDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/SelPict.h"
#include "DLG/BilderHinzufuegenDLG.h"
#include "Frame/SelectFRM.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/BitmapViewFRM.h"
#include "Platform/ThumbnailGrid.h"
#include "support/CardImages.h"
#include "Frame/OrderFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Graphic/QLib4BitmapDragObject.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "../../bench/BenchPictures.h"
#include "support/SshdServer.h"
#include "DLG/NewProjectAssistant.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "Platform/PropertyGrid.h"
#include "Settings/FotavexApplication.h"
#include "support/DayRoad.h"
#include "support/DemoFolder.h"
#include "support/NetServers.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

using SelConst::TViewState;

namespace {

// The lab's customer of the barcode project; its folder makes the lab's mode.
const QString KKolvarCustomer = QStringLiteral("12345678");
const QString KBarcodePrjID = QStringLiteral("AB12cd34");

QByteArray BarcodeProjectXml()
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FXBarcodeProject><PrjID>%1</PrjID><Typ>2</Typ>"
               "<NewPerID>3</NewPerID><GroupList>"
               "<Group><Bezeichnung>Klasse 1a</Bezeichnung><PersonList>"
               "<Person><PerID>%10001</PerID><Typ>0</Typ><Name>Müller</Name><Vorname>Jana</Vorname></Person>"
               "</PersonList></Group>"
               "<Group><Bezeichnung>Klasse 1b</Bezeichnung><PersonList>"
               "<Person><PerID>%10002</PerID><Typ>0</Typ><Name>Schmidt</Name><Vorname>Ole</Vorname></Person>"
               "</PersonList></Group></GroupList>"
               "<Name1>Grundschule Süd</Name1><Name2>Zweig Nord</Name2><Strasse>Weg 2</Strasse><PLZ>50667</PLZ>"
               "<Ort>Köln</Ort><KolvarKundenNummer>%2</KolvarKundenNummer><KolvarKundenName>Foto Meier</KolvarKundenName>"
               "<ANummer>000009</ANummer><KNummer>000008</KNummer></FXBarcodeProject>\n")
        .arg(KBarcodePrjID, KKolvarCustomer)
        .toUtf8();
}

class PhotographerDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The road is about what a real display does with the windows.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "runs on an X server (scripts/run-tests.sh starts it under xvfb-run)";
        FX_REQUIRE_CAMERA_SAMPLES();
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Common = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/");
        StartRegistration::InstallExceptionHandlers();
        // Every message box of the day is noted and answered as the step in
        // progress wants; one that no step expects is answered by its
        // default button and fails the day.
        QObject::connect(&BoxWatch, &QTimer::timeout, [this] { AnswerBoxes(); });
        BoxWatch.start(20);
        Clock.start();
    }
    void TearDown() override
    {
        if (HasFailure())
            FxTest::ScreenShot(QStringLiteral("Day_failed"));
        BoxWatch.stop();
        CloseProgram();
        Ftp.Stop();
        AppExceptionHandler::SetHandler({});
        FxTest::LeaveDemoFolder(Appl);
        Sshd.reset();
    }

    // The program's start as the program does it: the application object
    // with its message boxes, then its forms, the main window maximized.
    void StartProgram()
    {
        Appl = std::make_unique<TFotavexApplication>();
        StartRegistration::ConnectDialogs(*Appl);
        ASSERT_TRUE(Appl->Initialize());
        if (Sshd) {
            // The upload login the photographer keeps in the options.
            Appl->SettingUserData()->SetUploadServer(QStringLiteral("127.0.0.1:%1").arg(Sshd->Port()));
            Appl->SettingUserData()->SetUploadUser(Sshd->User());
        }
        Forms = std::make_unique<TApplicationForms>();
        Main = Form1;
        ASSERT_NE(Main, nullptr);
        Appl->SetMainWindow(Main);
        // Maximized; where no window manager maximizes, the screen's size.
        if (QScreen* screen = Main->screen())
            Main->setGeometry(screen->availableGeometry());
        Main->setWindowState(Qt::WindowMaximized);
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
        Main->activateWindow();   // as main() does
        ASSERT_TRUE(FxTest::WaitFor([&] { return Main->isActiveWindow(); }, 5000));
    }
    // The end of the program: its window, its forms, the application.
    void CloseProgram()
    {
        if (Main) {
            Main->close();
            Main = nullptr;
        }
        if (Appl)
            Appl->SetMainWindow(nullptr);
        Forms.reset();
        if (Appl) {
            Appl->Finalize();
            Appl.reset();
        }
    }

    // The policy of the message boxes: the text of the button to press for
    // a box's text, empty for one that is not expected.
    std::function<QString(const QString&)> Answer = [](const QString&) { return QString(); };
    QStringList Boxes, UnexpectedBoxes;
    bool ConfirmOrderSheet = false;
    QStringList OrderSheets;
    void AnswerBoxes()
    {
        if (auto* box = FxTest::ShownWindow<TdlgMessage>(); box && !box->property("dayAnswered").toBool()) {
            box->setProperty("dayAnswered", true);
            const QString text = box->Text();
            Boxes << text;
            const QString want = Answer(text);
            QPushButton* press = box->DefaultButton();
            if (want.isEmpty())
                UnexpectedBoxes << text;
            else
                for (int i = 0; i < box->ButtonCount(); ++i)
                    if (box->Button(i)->text().remove(u'&') == want)
                        press = box->Button(i);
            if (press)
                QTimer::singleShot(0, press, [press] { QTest::mouseClick(press, Qt::LeftButton); });
            else
                box->reject();
        }
        // The order run's progress ends on a message to be confirmed.
        if (auto* run = FxTest::ShownWindow<TdlgMessageProgress>();
            run && run->bOK->isVisible() && run->bOK->isEnabled() && !run->property("dayAnswered").toBool()) {
            run->setProperty("dayAnswered", true);
            const QString text = run->HTMLabel1->HTMLText();
            Boxes << text;
            if (Answer(text).isEmpty())
                UnexpectedBoxes << text;
            QTimer::singleShot(0, run->bOK, [run] { QTest::mouseClick(run->bOK, Qt::LeftButton); });
        }
        if (auto* sheet = FxTest::ShownWindow<TdlgOrderPreview>(); sheet && !sheet->property("dayAnswered").toBool()) {
            if (!ConfirmOrderSheet)
                return;
            sheet->setProperty("dayAnswered", true);
            OrderSheets << sheet->windowTitle();
            QTimer::singleShot(300, sheet, [sheet] { QTest::mouseClick(sheet->BitBtn1, Qt::LeftButton); });
        }
    }

    // The end of an order as the photographer confirms it: the order sheet,
    // then OK on the message of its success.
    void ConfirmOrderEnd()
    {
        ConfirmOrderSheet = true;
        Answer = [](const QString& AText) {
            return AText.contains(QStringLiteral("Die Laborbestellung wurde erfolgreich abgeschlossen.")) ? QStringLiteral("OK")
                                                                                                          : QString();
        };
    }
    // Every box from now on is unexpected.
    void NoBoxExpected()
    {
        ConfirmOrderSheet = false;
        Answer = [](const QString&) { return QString(); };
    }

    // The end of one step: its screenshot and its time.
    void StepDone(const QString& AStep)
    {
        QTest::qWait(100);   // the layouts settle in the loop
        EXPECT_TRUE(FxTest::ScreenShot(QStringLiteral("Day_") + AStep));
        std::printf("[day] step %s done after %.1f s\n", qPrintable(AStep), double(Clock.elapsed()) / 1000.0);
        std::fflush(stdout);
    }

    // The photographer's means of the wizard: a click on the value of a row
    // of the project data, the text typed, Enter.
    static void TypeRow(TPropertyGrid* AGrid, int ARow, const QString& AText)
    {
        const QModelIndex value = AGrid->model()->index(ARow, 1);
        AGrid->scrollTo(value);
        QTest::mouseClick(AGrid->viewport(), Qt::LeftButton, {}, AGrid->visualRect(value).center());
        ASSERT_TRUE(FxTest::WaitFor([&] { return AGrid->EditingRow() == ARow; }, 2000))
            << "no editor on row " << ARow;
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, AText);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    static void Click(QAbstractButton* AButton)
    {
        ASSERT_TRUE(AButton->isVisible()) << AButton->objectName().toStdString();
        ASSERT_TRUE(AButton->isEnabled()) << AButton->objectName().toStdString();
        // A radio button or check box takes clicks on its mark and text only.
        const bool mark = qobject_cast<QRadioButton*>(AButton) || qobject_cast<QCheckBox*>(AButton);
        QTest::mouseClick(AButton, Qt::LeftButton, {}, mark ? QPoint(8, AButton->height() / 2) : AButton->rect().center());
    }
    static void Next(TdlgNewProjectAssistant* D)
    {
        ASSERT_TRUE(FxTest::WaitFor([&] { return D->bNext->isEnabled(); }, 2000)) << "page " << D->GetPageIndex();
        Click(D->bNext);
    }

    // "Neues Projekt ..." in the caption bar; AInside works on the wizard
    // once it is shown and ends it by OK. Windows the main window opens after
    // the wizard are closed: the steps that need them come later.
    void RunNewProjectWizard(const std::function<void(TdlgNewProjectAssistant*)>& AInside)
    {
        bool done = false;
        FxTest::WhenShown<TdlgNewProjectAssistant>(
            [&](TdlgNewProjectAssistant* D) {
                EXPECT_EQ(D->windowTitle(), QStringLiteral("Neues Projekt"));
                AInside(D);
                done = true;
                if (D->isVisible())
                    QTest::mouseClick(D->bCancel, Qt::LeftButton);
            },
            20000, "the new-project wizard");
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!done)
                return;
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                if (!qobject_cast<TdlgNewProjectAssistant*>(w))
                    w->reject();
        });
        closer.start(30);
        ASSERT_EQ(Main->bNewProject->text(), QStringLiteral("Neues Projekt ..."));
        Click(Main->bNewProject);
        ASSERT_TRUE(FxTest::WaitFor([&] { return done && !QApplication::activeModalWidget(); }, 30000));
    }

    // Step 1, the photographer's own job: a standard project from the data
    // typed into the wizard, open on the selection page afterwards.
    void NewStandardProject()
    {
        RunNewProjectWizard([&](TdlgNewProjectAssistant* D) {
            // Where the online shop or the picture upload is on, the kind
            // of order comes first.
            if (D->GetPageIndex() == int(TdlgNewProjectAssistant::pgKind)) {
                ASSERT_NO_FATAL_FAILURE(Click(D->rbStandardauftrag));
                ASSERT_NO_FATAL_FAILURE(Next(D));
            }
            ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgData));
            TPropertyGrid* G = D->vgProjectData;
            EXPECT_FALSE(D->bNext->isEnabled());
            ASSERT_NO_FATAL_FAILURE(TypeRow(G, D->erName1, QStringLiteral("Grundschule Am See")));
            ASSERT_NO_FATAL_FAILURE(TypeRow(G, D->erOrt, QStringLiteral("Potsdam")));
            while (!D->IsLastPage())
                ASSERT_NO_FATAL_FAILURE(Next(D));
            Click(D->bOK);
        });
        TProject* P = Appl->Project();
        ASSERT_TRUE(P->IsOpen());
        EXPECT_EQ(P->Data()->GetValueByID(QSMeta::ValueName)->AsAnsiString(), QStringLiteral("Grundschule Am See"));
        EXPECT_FALSE(P->IsBarcodePrj());
        EXPECT_EQ(Main->ViewState(), TViewState::vs_Input);
        EXPECT_EQ(Main->tsMain->tabText(0), QStringLiteral(" Bildauswahl"));
        EXPECT_EQ(Main->lProjectID->text(), P->FormatedNr() + QStringLiteral("      Standardauftrag"));
        StandardNr = P->Nr();
    }

    // The lab's workplace: its customers' folder makes the lab's mode, and
    // the barcode projects come from the lab's FTP server, started here.
    void BecomeTheLab()
    {
        FX_REQUIRE_PYTHON_MODULE("pyftpdlib");
        const QString customers = Root.path() + QStringLiteral("/customers/");
        ASSERT_TRUE(QDir().mkpath(customers + KKolvarCustomer));
        ASSERT_TRUE(FxTest::WriteFile(Common + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"),
                                      "<Extensions><Labor><CustomerPath>" + customers.toUtf8() +
                                          "</CustomerPath></Labor></Extensions>"));
        const QString ftp = Root.path() + QStringLiteral("/ftp/");
        ASSERT_TRUE(FxTest::WriteFile(ftp + QStringLiteral("FXBarcode/") + KKolvarCustomer + QStringLiteral("/") +
                                          KBarcodePrjID + QStringLiteral(".xml"),
                                      BarcodeProjectXml()));
        ASSERT_TRUE(FxTest::WriteFile(ftp + QStringLiteral("FXBarcode/Index.txt"),
                                      (KKolvarCustomer + QStringLiteral("/") + KBarcodePrjID + QStringLiteral(".xml\r\n")).toUtf8()));
        const QString password = QStringLiteral("Tag geheim");
        ASSERT_TRUE(Ftp.StartFtp(ftp, QStringLiteral("fx"), password, 0, 600)) << Ftp.Error().toStdString();
        ASSERT_TRUE(FxTest::WriteFile(Common + QStringLiteral("Settings.Fotavex.ftp.Barcode.Standard.xml"),
                                      QStringLiteral("<Barcode><FTPAccess><Server>127.0.0.1:%1</Server><User>fx</User>"
                                                     "<Password>%2</Password><Enabled>True</Enabled></FTPAccess></Barcode>")
                                          .arg(Ftp.Port())
                                          .arg(password)
                                          .toUtf8()));
    }

    // Step 1, the lab's job: a project from the barcode project fetched from
    // the FTP server, chosen on the wizard's "Namenszuordnung" page.
    void NewBarcodeProject()
    {
        ASSERT_TRUE(Appl->LaborMode());
        ASSERT_EQ(Appl->BCAuftragList().size(), 1) << "the barcode project did not come from the FTP server";
        RunNewProjectWizard([&](TdlgNewProjectAssistant* D) {
            ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgKind));
            ASSERT_NO_FATAL_FAILURE(Click(D->rbKolvarImport));
            ASSERT_NO_FATAL_FAILURE(Click(D->cbNamenszuordnung));
            ASSERT_NO_FATAL_FAILURE(Click(D->rbStandardauftrag));
            EXPECT_TRUE(D->cbNamenszuordnung->isChecked());
            ASSERT_NO_FATAL_FAILURE(Next(D));

            ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgAssign));
            QTreeView* T = D->grBarcode;
            QAbstractItemModel* M = T->model();
            ASSERT_EQ(M->rowCount(), 1);
            EXPECT_EQ(M->index(0, 0).data().toString(), KKolvarCustomer + QStringLiteral("_Foto Meier"));
            // The customer's row is clicked and opened by the arrow key, its
            // project chosen by a click.
            QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, T->visualRect(M->index(0, 0)).center());
            QTest::keyClick(T, Qt::Key_Right);
            ASSERT_TRUE(FxTest::WaitFor([&] { return T->isExpanded(M->index(0, 0)); }, 2000));
            const QModelIndex project = M->index(0, 0, M->index(0, 0));
            EXPECT_EQ(M->index(0, 2, M->index(0, 0)).data().toString(), QStringLiteral("Grundschule Süd, Zweig Nord"));
            QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, T->visualRect(project).center());
            EXPECT_EQ(D->BCProject() ? D->BCProject()->PrjID() : QString(), KBarcodePrjID);
            ASSERT_NO_FATAL_FAILURE(Next(D));

            ASSERT_EQ(D->GetPageIndex(), int(TdlgNewProjectAssistant::pgData));
            TPropertyGrid* G = D->vgProjectData;
            EXPECT_EQ(G->Text(D->erName1), QStringLiteral("Grundschule Süd"));
            EXPECT_EQ(G->Text(D->erOrt), QStringLiteral("Köln"));
            EXPECT_EQ(G->Text(D->erKolvarKNr), KKolvarCustomer);
            ASSERT_NO_FATAL_FAILURE(TypeRow(G, D->erTaschenNr, QStringLiteral("77")));
            while (!D->IsLastPage())
                ASSERT_NO_FATAL_FAILURE(Next(D));
            Click(D->bOK);
        });
        TProject* P = Appl->Project();
        ASSERT_TRUE(P->IsOpen());
        ASSERT_TRUE(P->IsBarcodePrj());
        EXPECT_EQ(P->BarcodeProject()->GroupList().Count(), 2);
        EXPECT_EQ(P->TaschenNr(), QStringLiteral("77"));
        EXPECT_EQ(Main->ViewState(), TViewState::vs_Input);
        EXPECT_EQ(Main->lProjectID->text(), P->FormatedNr() + QStringLiteral("      Barcodeauftrag ") + KBarcodePrjID);
    }

    // The key as the photographer presses it: to the widget with the focus,
    // and the event loop turns before the next one, as between two real
    // key presses (else the gap meter would count a burst of keys as one
    // frozen window).
    void Press(Qt::Key AKey)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : static_cast<QWidget*>(Main), AKey);
        QCoreApplication::processEvents();
    }
    TfrmSelect* SelectPage() const { return dynamic_cast<TfrmSelect*>(Main->Page(TViewState::vs_Input)); }
    // A click on the main window's tab ATab; true once it shows the page of
    // AState.
    bool TabClicked(int ATab, TViewState AState) const
    {
        QTest::mouseClick(Main->tsMain, Qt::LeftButton, {}, Main->tsMain->tabRect(ATab).center());
        return FxTest::WaitFor([&] { return Main->ViewState() == AState && Main->Page(AState)->PageWidget()->isVisible(); });
    }
    // The background import has pictures of the selection still to take.
    bool ImportRunning() const
    {
        const TInputList* list = Appl->InputList();
        return list->ImportSelPictInProcess() || list->ImportSelPictCount() > 0;
    }
    // Turns the event loop until the import has taken every picture.
    bool ImportEnded(int AMs) const
    {
        return FxTest::WaitFor([this] { return !ImportRunning(); }, AMs);
    }

    // FX_DAY_PICTURES (at least AMin) camera pictures of FX_DAY_MEGAPIXELS,
    // made from a camera sample as the import benchmark makes them, with
    // three Codabar cards among them, in the folder "Kamera".
    void CameraFolder(int AMin, int ADivide, int& ACount, int& AWidth, int& AHeight)
    {
        FX_REQUIRE_TOOL("zint");
        FX_REQUIRE_TOOL("convert");
        const int asked = qEnvironmentVariableIntValue("FX_DAY_PICTURES") > 0 ? qEnvironmentVariableIntValue("FX_DAY_PICTURES") : 120;
        ACount = std::max(AMin, asked / ADivide);
        const int mp = qEnvironmentVariableIntValue("FX_DAY_MEGAPIXELS") > 0 ? qEnvironmentVariableIntValue("FX_DAY_MEGAPIXELS") : 24;
        AWidth = int(std::lround(std::sqrt(mp * 1e6 * 1.5))) / 16 * 16;
        AHeight = AWidth * 2 / 3 / 16 * 16;
        const QByteArray jpeg = FxBench::PhotoJpeg("sample1.jpg", AWidth, AHeight, 92);
        ASSERT_FALSE(jpeg.isEmpty());
        FxTest::TCardMaker cards;
        const QString card = cards.Photo({cards.Zint(QStringLiteral("A1234567800017A"), 2, QStringLiteral("c.png"))}, {},
                                         QStringLiteral("card.jpg"));
        const QString camera = Root.filePath(QStringLiteral("Kamera"));
        QDir().mkpath(camera);
        const QList<int> cardAt{1, ACount / 2 + 1, ACount};
        for (int n = 1; n <= ACount; ++n) {
            const QString name = camera + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
            if (cardAt.contains(n))
                ASSERT_TRUE(QFile::copy(card, name));
            else
                ASSERT_TRUE(FxTest::WriteFile(name, jpeg));
        }
    }

    // "Bilder hinzufügen", "Ordner": the folder "Kamera" chosen in the
    // folder dialog. Returns once the ACount pictures are in the selection
    // and the dialogs are gone; the background import goes on. AOk, when
    // given, is started by the photographer's OK, where the import begins.
    void CameraFolderAdded(TfrmSelect* APage, int ACount, QElapsedTimer* AOk = nullptr)
    {
        ASSERT_TRUE(APage->isVisible());
        ASSERT_EQ(APage->bSelectOpen->text(), QStringLiteral("Bilder hinzufügen"));
        bool chosen = false;
        FxTest::WhenShown<TdlgBilderHinzufuegen>(
            [&](TdlgBilderHinzufuegen* D) {
                EXPECT_EQ(D->windowTitle(), QStringLiteral("Bilder Hinzufügen"));
                // The folder of the camera in the folder dialog: its name
                // typed below its parent, then the dialog's own button.
                FxTest::WhenShown<QFileDialog>(
                    [&](QFileDialog* F) {
                        F->setDirectory(Root.path());
                        auto* name = F->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        ASSERT_NE(name, nullptr);
                        QTest::keyClicks(name, QStringLiteral("Kamera"));
                        auto* box = F->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                        ASSERT_NE(box, nullptr);
                        QPushButton* accept = box->button(QDialogButtonBox::Open);
                        ASSERT_NE(accept, nullptr);
                        QTest::mouseClick(accept, Qt::LeftButton);
                        chosen = true;
                    },
                    20000, "the folder dialog");
                ASSERT_NO_FATAL_FAILURE(Click(D->rbOrdner));
                if (AOk)
                    AOk->start();
                ASSERT_NO_FATAL_FAILURE(Click(D->bOK));
            },
            20000, "\"Bilder Hinzufügen\"");
        TInputList* list = Appl->InputList();
        ASSERT_NO_FATAL_FAILURE(Click(APage->bSelectOpen));
        ASSERT_TRUE(FxTest::WaitFor([&] { return chosen && list->PictCount() == ACount && !QApplication::activeModalWidget(); }, 120000))
            << list->PictCount() << " pictures in the selection";
    }

    // Typing as the keyboard does, also letters beyond ASCII (which QTest's
    // key clicks refuse).
    static void Type(QWidget* AWidget, const QString& AText)
    {
        for (QChar c : AText) {
            const int key = c.isLetterOrNumber() && c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(AWidget, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(AWidget, &release);
        }
    }
    // The name editor that a list dialog opened, with the keys; its text
    // replaced by ANew, then Enter.
    static void TypeName(TdlgFXList* D, const QString& ANew)
    {
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(FxTest::WaitFor([&] { return (edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr; }, 3000))
            << "no name editor has the keys: focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << ", rows "
            << D->Names().join(u',').toStdString();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        Type(edit, ANew);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(FxTest::WaitFor([&] { return D->Names().contains(ANew); }, 3000)) << D->Names().join(u',').toStdString();
    }
    // A key to the widget with the focus, which must lie in AWindow's window.
    static void KeyTo(QWidget* AWindow, Qt::Key AKey)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window() == AWindow->window()) << "the keys do not go to the window";
        QTest::keyClick(focus, AKey);
    }
    // A click on a row of a list dialog.
    static void ClickRow(TdlgFXList* D, int ARow)
    {
        const QModelIndex index = D->Model()->index(ARow, 0);
        QTest::mouseClick(D->cxTreeList1->viewport(), Qt::LeftButton, {}, D->cxTreeList1->visualRect(index).center());
        ASSERT_TRUE(FxTest::WaitFor([&] { return D->FocusedRow() == ARow; }, 3000));
    }

    // "Posenliste...": the photographer's own poses of this job added.
    void PosesTypedIn(TfrmSelect* APage, const QStringList& APoses)
    {
        bool done = false;
        QStringList existing;
        FxTest::WhenShown<TdlgPoseList>(
            [&](TdlgPoseList* D) {
                // A failed step leaves the list, so that the day goes on to its end.
                std::shared_ptr<void> closer(nullptr, [D, &done](void*) {
                    done = true;
                    if (D->isVisible())
                        D->reject();
                });
                // Behind the standard poses of the new selection, each a
                // new row by the insert button.
                existing = D->Names();
                ASSERT_GT(D->Model()->rowCount(), 0);
                for (const QString& pose : APoses) {
                    ASSERT_NO_FATAL_FAILURE(Click(D->bInsert));
                    ASSERT_NO_FATAL_FAILURE(TypeName(D, pose));
                }
                ASSERT_NO_FATAL_FAILURE(Click(D->bOK));
                done = true;
            },
            20000, "\"Posenliste\"");
        ASSERT_NO_FATAL_FAILURE(Click(APage->bPosenliste));
        ASSERT_TRUE(FxTest::WaitFor([&] { return done && !QApplication::activeModalWidget(); }, 20000));
        QStringList names;
        for (int i = 0; i < Appl->InputList()->PoseList()->Count(); ++i)
            names << Appl->InputList()->PoseList()->GetPose(i)->Name();
        ASSERT_EQ(names, existing + APoses);
    }
    // The group button; AInside works on the group list and leaves it with
    // OK, the focused row being the current group.
    void GroupList(TfrmSelect* APage, const std::function<void(TdlgGroupList*)>& AInside)
    {
        bool done = false;
        FxTest::WhenShown<TdlgGroupList>(
            [&](TdlgGroupList* D) {
                std::shared_ptr<void> closer(nullptr, [D, &done](void*) {
                    done = true;
                    if (D->isVisible())
                        D->reject();
                });
                AInside(D);
                ASSERT_NO_FATAL_FAILURE(Click(D->bOK));
                done = true;
            },
            20000, "the group list");
        ASSERT_NO_FATAL_FAILURE(Click(APage->bGroup));
        ASSERT_TRUE(FxTest::WaitFor([&] { return done && !QApplication::activeModalWidget(); }, 20000));
    }
    // The two classes of the job, "1a" current: the new selection's group
    // renamed by F2, the second one inserted by the Insert key.
    void ClassesNamed(TfrmSelect* APage)
    {
        ASSERT_NO_FATAL_FAILURE(GroupList(APage, [&](TdlgGroupList* D) {
            ASSERT_EQ(D->Model()->rowCount(), 1);
            ASSERT_NO_FATAL_FAILURE(ClickRow(D, 0));
            KeyTo(D->cxTreeList1, Qt::Key_F2);
            ASSERT_NO_FATAL_FAILURE(TypeName(D, QStringLiteral("1a")));
            KeyTo(D->cxTreeList1, Qt::Key_Insert);
            ASSERT_NO_FATAL_FAILURE(TypeName(D, QStringLiteral("1b")));
            ASSERT_NO_FATAL_FAILURE(ClickRow(D, 0));
        }));
        EXPECT_EQ(Appl->InputList()->GroupList()->ToQStringList(), (QStringList{"1a", "1b"}));
        EXPECT_EQ(Appl->InputList()->GroupIndex(), 0);
        EXPECT_EQ(APage->bGroup->text(), QStringLiteral("aktuelle Gruppe: 1a ..."));
    }

    // Steps 2 and 3: the camera's folder through "Bilder hinzufügen",
    // "Ordner". While the background import runs the photographer types
    // the job's poses and classes into their lists, pages with Space, gives
    // poses by 1-3 and discards one by Esc; F12 binds once the import has
    // ended. The import's rate and the longest gap of the event loop are
    // printed.
    void PicturesAddedAndBound()
    {
        int count = 0, width = 0, height = 0;
        ASSERT_NO_FATAL_FAILURE(CameraFolder(6, 1, count, width, height));
        if (IsSkipped())
            return;
        TInputList* list = Appl->InputList();
        TfrmSelect* page = SelectPage();
        ASSERT_NE(page, nullptr);
        // The rate counts from the OK that starts the import: the folder
        // dialog before it is the photographer's time.
        QElapsedTimer took;
        Gap.Start();
        ASSERT_NO_FATAL_FAILURE(CameraFolderAdded(page, count, &took));
        ASSERT_TRUE(ImportRunning()) << "the import ended before the photographer could work";
        ASSERT_NO_FATAL_FAILURE(PosesTypedIn(page, {QString::fromUtf8("Ganzkörper"), QStringLiteral("Freunde")}));
        ASSERT_NO_FATAL_FAILURE(ClassesNamed(page));
        // The main window has the keys again, as after every dialog.
        ASSERT_TRUE(FxTest::WaitFor([&] { return Main->isActiveWindow(); }, 5000)) << "the main window did not get the keys back";

        // The last picture is not there yet: the view says so.
        Press(Qt::Key_End);
        ASSERT_EQ(page->SelIndex(), count - 1);
        if (list->GetSelPict(count - 1)->SelImportState() != SelConst::TSelImportState::sisReady) {
            Gap.Pause();
            const QImage waiting = page->frmCenterBitmapView->grab().toImage();
            int grey = 0;
            for (int y = 15; y < std::min(80, waiting.height()); ++y)
                for (int x = 0; x < std::min(200, waiting.width()); ++x)
                    grey += waiting.pixel(x, y) == qRgb(128, 128, 128);
            EXPECT_GT(grey, 50) << "no \"Bitte warten ...\" on a picture not imported yet";
            EXPECT_TRUE(FxTest::ScreenShot(QStringLiteral("Day_2_waiting")));
            Gap.Resume();
        } else {
            ADD_FAILURE() << "the last picture came before the photographer looked";
        }
        Press(Qt::Key_Home);
        ASSERT_EQ(page->SelIndex(), 0);
        // The photographer's click into the picture in the middle gives the
        // page the keys.
        QTest::mouseClick(page->frmCenterBitmapView, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(FxTest::WaitFor([&] { return QApplication::focusWidget() != nullptr; }, 3000));
        ASSERT_EQ(page->SelIndex(), 0);

        // Every picture a pose by its key, in turn 1, 2, 3; the second
        // class from the middle on; the fifth picture discarded.
        const Qt::Key poseKeys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
        bool whileImporting = false;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(page->SelIndex(), i);
            if (i == count / 2) {
                ASSERT_NO_FATAL_FAILURE(GroupList(page, [&](TdlgGroupList* D) { ASSERT_NO_FATAL_FAILURE(ClickRow(D, 1)); }));
                ASSERT_EQ(list->GroupIndex(), 1);
                ASSERT_TRUE(FxTest::WaitFor([&] { return Main->isActiveWindow(); }, 5000));
            }
            whileImporting = whileImporting || list->ImportSelPictCount() > 0;
            Press(i == 4 ? Qt::Key_Escape : poseKeys[i % 3]);
            if (i != 4 && !list->GetSelPict(i)->Pose())
                ADD_FAILURE() << "key on picture " << i << " gave no pose, state " << int(list->GetSelPict(i)->SelImportState())
                              << " focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
            if (i + 1 < count)
                Press(Qt::Key_Space);
        }
        std::printf("[day] poses given %s the import ran\n", whileImporting ? "while" : "after");
        for (int i = 0; i < count; ++i)
            if (i != 4 && !list->GetSelPict(i)->Pose())
                ADD_FAILURE() << "picture " << i << " has no pose, state " << int(list->GetSelPict(i)->SelImportState());
        const TSelPict* discarded = list->GetSelPict(4);
        EXPECT_TRUE(discarded->Cancel());
        for (int i : {0, 1, 2, count - 1})
            EXPECT_EQ(list->GetSelPict(i)->Pose(), list->PoseList()->GetPose(i % 3)) << i;
        Gap.Pause();
        EXPECT_TRUE(FxTest::ScreenShot(QStringLiteral("Day_2")));
        Gap.Resume();

        ASSERT_TRUE(ImportEnded(1800000));
        const qint64 gap = Gap.Stop();
        std::printf("[day] import: %d pictures of %d x %d, %.2f pictures/s, longest event-loop gap %lld ms\n", count,
                    width, height, count * 1000.0 / double(std::max<qint64>(1, took.elapsed())), static_cast<long long>(gap));
        StepDone(QStringLiteral("2"));

        // F12 binds: the selection is empty, the project holds the two
        // classes with every picture but the discarded one.
        Press(Qt::Key_F12);
        ASSERT_TRUE(FxTest::WaitFor([&] { return list->PictCount() == 0 && !QApplication::activeModalWidget(); }, 300000))
            << list->PictCount() << " pictures still in the selection";
        EXPECT_EQ(list->State(), SelConst::TInputState::is_None);
        EXPECT_EQ(page->SelIndex(), -1);
        ASSERT_EQ(Appl->Project()->Data()->Count(), 2);
        EXPECT_EQ(Appl->Project()->PictCount(), count - 1);
        EXPECT_TRUE(UnexpectedBoxes.isEmpty()) << UnexpectedBoxes.join(QStringLiteral(" | ")).toStdString();
    }

    TfrmProjectEdit* CheckPage() const { return dynamic_cast<TfrmProjectEdit*>(Main->Page(TViewState::vs_Edit)); }
    static QString TreeText(TfrmProjectEdit* APage, const TDataObject* AObject, int AColumn = 0)
    {
        QStandardItem* node = QSTreeList::FindTreeListNode(APage->tlProject->List(), AObject);
        return node ? node->index().siblingAtColumn(AColumn).data().toString() : QStringLiteral("<none>");
    }
    // A click on the object's row in the project tree; the page follows it.
    static void ClickNode(TfrmProjectEdit* APage, const TDataObject* AObject)
    {
        TQSTreeView* tree = APage->tlProject;
        QStandardItem* node = QSTreeList::FindTreeListNode(tree->List(), AObject);
        ASSERT_NE(node, nullptr);
        tree->scrollTo(node->index());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node->index()).center());
        ASSERT_TRUE(FxTest::WaitFor([&] { return APage->CurDataObject() == AObject; }, 5000));
    }
    // The large picture as the cache computed it for the view.
    static QImage LargePicture(TfrmProjectEdit* APage)
    {
        QImage shown;
        FxTest::WaitFor([&] {
            TBitmapViewFrame* frame = APage->bvPictFrame;
            auto* item = frame->BitmapCache() ? frame->BitmapCache()->GetBitmapItem(frame->ID()) : nullptr;
            if (!item || item->State() != QLib4GraphicBitmapCache::isOK || item->Bitmap().Empty())
                return false;
            shown = item->Bitmap().Image();
            return true;
        }, 20000);
        return shown;
    }

    // Step 4: " Kontrolle". A class renamed in the tree by F2, a child's
    // picture dragged onto the first child of the next pose, a picture
    // turned right; the tree and the large picture follow.
    void CheckPageEdited()
    {
        TProject* P = Appl->Project();
        TfrmProjectEdit* page = CheckPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(Main->tsMain->tabText(1), QStringLiteral(" Kontrolle"));
        ASSERT_TRUE(TabClicked(1, TViewState::vs_Edit));
        TQSTreeView* tree = page->tlProject;
        TDataObject* group = P->Data()->GetItems(0);
        ASSERT_EQ(group->ShortName(), QStringLiteral("1a"));

        // The class's new name: F2 on its row, typed, Enter.
        ASSERT_NO_FATAL_FAILURE(ClickNode(page, group));
        QTest::keyClick(tree, Qt::Key_F2);
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(FxTest::WaitFor([&] { return (edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr; }, 3000))
            << "F2 opened no editor with the keys";
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("Klasse 1a"));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(FxTest::WaitFor([&] { return group->ShortName() == QStringLiteral("Klasse 1a"); }, 3000)) << group->ShortName().toStdString();
        EXPECT_EQ(TreeText(page, group), QStringLiteral("Gruppe:  Klasse 1a"));

        // The class's thumbnails, a row per pose: the first child of the
        // first pose dragged onto the left half of the second pose's first.
        ASSERT_NO_FATAL_FAILURE(ClickNode(page, group));
        ASSERT_EQ(page->pcObjectData->currentWidget(), page->tsGroupData);
        TThumbnailGrid* grid = page->imvGroupThumb;
        TDataObject* from = group->GetItems(0);
        TDataObject* to = group->GetItems(1);
        ASSERT_GE(from->Count(), 2);
        TDataObject* moved = from->GetItems(0);
        TDataObject* before = to->GetItems(0);
        const int fromCount = from->Count(), toCount = to->Count();
        auto cellOf = [grid](int ARow, int ACol) {
            for (int i = 0; i < grid->Count(); ++i)
                if (grid->Row(i) == ARow && grid->Col(i) == ACol)
                    return i;
            return -1;
        };
        const int source = cellOf(0, 0), target = cellOf(1, 0);
        ASSERT_TRUE(source >= 0 && target >= 0);
        ASSERT_TRUE(FxTest::WaitFor([&] { return grid->IsCached(grid->ImageID(source)); }, 20000));
        const QPoint start = grid->CellRect(source).center();
        const QPoint drop = grid->CellRect(target).topLeft() + QPoint(grid->ThumbWidth() / 4, grid->CellRect(target).height() / 2);
        FxTest::DragByMouse(grid->viewport(), start, {QPoint(6, 0), QPoint(16, 4)}, grid->viewport(), drop, QPoint(3, 2));
        ASSERT_TRUE(FxTest::WaitFor([&] { return to->Count() == toCount + 1; }, 5000)) << "the dragged picture did not land";
        EXPECT_EQ(from->Count(), fromCount - 1);
        EXPECT_EQ(to->GetItems(0), moved);
        EXPECT_EQ(to->GetItems(1), before);
        EXPECT_EQ(TreeText(page, from, 1), QString::number(fromCount - 1));
        EXPECT_EQ(TreeText(page, to, 1), QString::number(toCount + 1));
        QStandardItem* toNode = QSTreeList::FindTreeListNode(tree->List(), to);
        ASSERT_NE(toNode, nullptr);
        ASSERT_EQ(toNode->rowCount(), toCount + 1);
        EXPECT_EQ(QSTreeList::NodeDataObject(toNode->child(0)), moved);
        EXPECT_EQ(grid->ImageID(target), moved->GetPictByID(QSMeta::ProdValue)->PID());

        // The moved child's picture turned right: the large picture turns.
        tree->expand(QSTreeList::FindTreeListNode(tree->List(), to)->index());
        ASSERT_NO_FATAL_FAILURE(ClickNode(page, moved));
        ASSERT_EQ(page->pcObjectData->currentWidget(), page->tsPictData);
        TSelPict* pict = page->CurPict();
        ASSERT_NE(pict, nullptr);
        const QImage shown = LargePicture(page);
        ASSERT_FALSE(shown.isNull());
        const int32_t angle = pict->Angle90();
        ASSERT_NO_FATAL_FAILURE(Click(page->bPictRotateRight));
        EXPECT_EQ(pict->Angle90(), (angle + 9000) % 36000);
        QImage turned;
        ASSERT_TRUE(FxTest::WaitFor([&] { turned = LargePicture(page); return !turned.isNull() && (turned.width() > turned.height()) != (shown.width() > shown.height()); }, 10000))
            << shown.width() << "x" << shown.height() << " turned to " << turned.width() << "x" << turned.height();
        EXPECT_TRUE(UnexpectedBoxes.isEmpty()) << UnexpectedBoxes.join(QStringLiteral(" | ")).toStdString();
    }

    TfrmOrder* OrderPage() const { return dynamic_cast<TfrmOrder*>(Main->Page(TViewState::vs_Output)); }
    TDataObject* FirstPerson() const { return Appl->Project()->Data()->GetItems(0)->GetItems(0)->GetItems(0); }
    QStringList ActiveOrders() const
    {
        QStringList r;
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            if (Appl->SettingOrderProcess()->GetOrderProcess(i)->Active())
                r << Appl->SettingOrderProcess()->GetOrderProcess(i)->ProjectID();
        return r;
    }

    // A product of the picker dragged with the mouse onto the compilation's
    // list.
    static void DragProduct(TfrmOrder* APage, int AItem)
    {
        QListWidget* from = APage->lbProductDef;
        QWidget* to = APage->lbProductList->viewport();
        from->scrollToItem(from->item(AItem));
        const QPoint start = from->visualItemRect(from->item(AItem)).center();
        FxTest::DragByMouse(from->viewport(), start, {QPoint(12, 0), QPoint(30, 4)}, to, QPoint(to->width() / 2, 30),
                            QPoint(4, 2));
    }

    // "Aktivieren" on the order page: questions answered yes, the
    // preparation wizard run to its end, and back to the project.
    void Activate(TfrmOrder* page)
    {
        Answer = [](const QString&) { return QStringLiteral("Ja"); };
        bool activated = false;
        QTimer walk;
        QObject::connect(&walk, &QTimer::timeout, [&] {
            if (auto* W = FxTest::ShownWindow<TdlgPrepareUpload>()) {
                if (W->IsLastPage()) {
                    if (W->bOK->isEnabled())
                        QTest::mouseClick(W->bOK, Qt::LeftButton);
                } else if (W->bNext->isEnabled()) {
                    QTest::mouseClick(W->bNext, Qt::LeftButton);
                }
            } else if (auto* A = FxTest::ShownWindow<TdglOrderActivated>(); A && !activated) {
                activated = true;
                QTimer::singleShot(0, A, [A] { QTest::mouseClick(A->BitBtn3, Qt::LeftButton); });
            }
        });
        walk.start(50);
        ASSERT_TRUE(page->bActivateOrder->isEnabled());
        ASSERT_NO_FATAL_FAILURE(Click(page->bActivateOrder));
        ASSERT_TRUE(FxTest::WaitFor([&] { return activated && !QApplication::activeModalWidget(); }, 30000));
        walk.stop();
        Answer = [](const QString&) { return QString(); };
    }

    // Step 5: " Laborbestellung", a compilation built from the picker, the
    // counts set, "Aktivieren" through the upload-preparation wizard.
    void OrderPageActivated()
    {
        TfrmOrder* page = OrderPage();
        ASSERT_NE(page, nullptr);
        TProject* P = Appl->Project();
        ASSERT_EQ(Main->tsMain->tabText(2), QStringLiteral(" Laborbestellung"));
        ASSERT_TRUE(TabClicked(2, TViewState::vs_Output));
        // Without a compilation the page opens for editing; with the
        // standard ones "Bearbeiten" opens it.
        // The lab's Quorra sets come first; the photographer's own
        // compilations are on "Standard".
        QTabBar* kinds = page->tcProductTab;
        if (kinds->isVisible())
            for (int i = 0; i < kinds->count(); ++i)
                if (kinds->tabText(i) == QStringLiteral("Standard") && kinds->currentIndex() != i) {
                    QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->tabRect(i).center());
                    ASSERT_TRUE(FxTest::WaitFor([&] { return kinds->currentIndex() == i; }, 3000));
                }
        if (!page->EditMode()) {
            EXPECT_EQ(page->bEditMode->text(), QStringLiteral("Bearbeiten"));
            ASSERT_NO_FATAL_FAILURE(Click(page->bEditMode));
        }
        ASSERT_TRUE(FxTest::WaitFor([&] { return page->EditMode(); }, 5000));
        EXPECT_EQ(page->bEditMode->text(), QStringLiteral("Fertig"));
        const int known = P->ProdData()->Count();

        FxTest::WhenShown<TdlgFXInputMessage>(
            [](TdlgFXInputMessage* D) {
                EXPECT_EQ(D->windowTitle(), QStringLiteral("Neue Produktzusammenstellung"));
                QTest::keyClick(D->cxTextEdit1, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(D->cxTextEdit1, QStringLiteral("Paket Sommer"));
                QTest::mouseClick(D->bOK, Qt::LeftButton);
            },
            10000, "the name of the new compilation");
        ASSERT_NO_FATAL_FAILURE(Click(page->bAddProductCollection));
        ASSERT_TRUE(FxTest::WaitFor([&] { return P->ProdData()->Count() == known + 1 && !QApplication::activeModalWidget(); }));
        TProdCollect* summer = P->ProdData()->GetProdCollect(known);
        EXPECT_EQ(summer->Name(), QStringLiteral("Paket Sommer"));
        ASSERT_TRUE(FxTest::WaitFor([&] { return page->lbProductDef->count() > 0; }, 5000));
        for (int i = 0; i < 2; ++i) {
            const int before = summer->Count();
            DragProduct(page, 0);
            ASSERT_TRUE(FxTest::WaitFor([&] { return summer->Count() == before + 1; }, 8000))
                << "the dragged product did not land";
        }
        EXPECT_EQ(page->lbProductList->count(), 2);
        ASSERT_NO_FATAL_FAILURE(Click(page->bEditMode));
        ASSERT_TRUE(FxTest::WaitFor([&] { return !page->EditMode(); }, 5000));

        // The whole project orders the compilation: its node, then the box.
        TQSTreeView* tree = page->tlProject;
        const QModelIndex root = tree->Model()->index(0, 0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(root).center());
        int row = -1;
        ASSERT_TRUE(FxTest::WaitFor([&] {
            for (int i = 0; i < page->mProductCollection->rowCount(); ++i)
                if (page->mProductCollection->item(i, 0)->text() == QStringLiteral("Paket Sommer"))
                    row = i;
            return row >= 0;
        }, 5000));
        const int32_t collect = summer->ID();
        const QPoint box = page->StateImageRect(row).center();
        QTest::mousePress(page->tlProductCollection->viewport(), Qt::LeftButton, {}, box);
        QTest::mouseRelease(page->tlProductCollection->viewport(), Qt::LeftButton, {}, box);
        ASSERT_TRUE(FxTest::WaitFor([&] { return FirstPerson()->GetPictByID(QSMeta::ProdValue)->HasProdCollect(collect); }, 5000));

        // Two of the first child's pictures: its count edited in the tree.
        QStandardItem* node = QSTreeList::FindTreeListNode(tree->List(), FirstPerson());
        ASSERT_NE(node, nullptr);
        const QModelIndex count = node->index().siblingAtColumn(1);
        tree->scrollTo(count);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(count).center());
        QTest::keyClick(tree, Qt::Key_F2);
        QSpinBox* spin = nullptr;
        ASSERT_TRUE(FxTest::WaitFor([&] { return (spin = tree->findChild<QSpinBox*>()) && spin->isVisible(); }, 3000));
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QStringLiteral("2"));
        QTest::keyClick(spin, Qt::Key_Return);
        ASSERT_TRUE(FxTest::WaitFor([&] { return FirstPerson()->GetPictByID(QSMeta::ProdValue)->OrderCount() == 2; }, 3000));

        ASSERT_NO_FATAL_FAILURE(Activate(page));
        EXPECT_EQ(ActiveOrders(), QStringList{P->Nr()});
        EXPECT_EQ(Main->ViewState(), TViewState::vs_Output);
    }

    // The lab's private SSH server and this workplace's login at it, known
    // before the program starts.
    void LabServerRunning()
    {
        const QString why = FxSshd::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Sshd = std::make_unique<FxSshd::TServer>();
        const QString err = Sshd->Start();
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();
        QDir(Sshd->Home()).mkpath(QStringLiteral("Fotavex"));
        Sshd->Give(Sshd->Home());
        const QString lab = Common + QStringLiteral("Settings.Fotavex.Lab.xml");
        ASSERT_TRUE(FxTest::WriteFile(
            lab, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lab><LabNumber>3</LabNumber>"
                                "<DeviceNumber>7</DeviceNumber><Upload><Password>%1</Password>"
                                "<HostKey Type=\"ssh-rsa\">%2</HostKey></Upload></Lab>\n")
                     .arg(Sshd->Password().toHtmlEscaped(), Sshd->Fingerprint(QStringLiteral("rsa")))
                     .toUtf8()));
        QFile::setPermissions(lab, QFile::ReadOwner | QFile::WriteOwner);
        // The lab's system settings: its upload server, and a log of every
        // upload beside the zip.
        const QString system = Common + QStringLiteral("Settings.Fotavex.System.Standard.xml");
        QFile f(system);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        const qsizetype from = text.indexOf(QStringLiteral("<Upload>"));
        const qsizetype to = text.indexOf(QStringLiteral("</Upload>"));
        ASSERT_TRUE(from >= 0 && to > from);
        text.replace(from, to - from, QStringLiteral("<Upload><Server>127.0.0.1:%1</Server><User>%2</User><Log>True</Log>")
                                          .arg(Sshd->Port())
                                          .arg(Sshd->User().toHtmlEscaped()));
        ASSERT_TRUE(FxTest::WriteFile(system, text.toUtf8()));
    }

    static QString Tool(const QString& AProgram, const QStringList& AArgs, int* ARc = nullptr)
    {
        QByteArray out, err;
        const int rc = FxTest::RunTool(AProgram, AArgs, &out, &err);
        if (ARc)
            *ARc = rc;
        return QString::fromUtf8(out + err);
    }
    static QStringList FilesBelow(const QString& AFolder)
    {
        QStringList r;
        QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << QDir(AFolder).relativeFilePath(it.next());
        r.sort();
        return r;
    }
    // What the lab must find of an order: per person its group, pose, count
    // and compilations, in the tree's order.
    static QStringList OrderLines(const TQSRoot& ARoot)
    {
        QStringList r;
        TDataObject* data = ARoot.Data();
        for (int g = 0; g < data->Count(); ++g)
            for (int p = 0; p < data->GetItems(g)->Count(); ++p)
                for (int c = 0; c < data->GetItems(g)->GetItems(p)->Count(); ++c) {
                    TDataObject* person = data->GetItems(g)->GetItems(p)->GetItems(c);
                    const TPictValue* v = person->GetPictByID(QSMeta::ProdValue);
                    QStringList collects;
                    for (int i = 0; i < v->ProdCollectCount(); ++i)
                        collects << QString::number(v->GetProdCollectID(i));
                    r << QStringLiteral("%1/%2/%3: %4 x %5")
                             .arg(data->GetItems(g)->ShortName(), data->GetItems(g)->GetItems(p)->ShortName(),
                                  person->ShortName())
                             .arg(v->OrderCount())
                             .arg(collects.join(u','));
                }
        return r;
    }

    // Step 6: "Projekt Verwaltung ...", "   Bestellen", the order sent
    // online; the window keeps turning while it uploads.
    void OrderSentOnline()
    {
        TProject* P = Appl->Project();
        const QString nr = P->Nr();
        const QStringList lines = OrderLines(*P);
        ASSERT_FALSE(lines.isEmpty());
        const int picts = P->PictCount();
        QStringList products;
        for (int i = 0; i < P->ProdData()->Count(); ++i)
            if (TProdCollect* c = P->ProdData()->GetProdCollect(i); c->Name() == QStringLiteral("Paket Sommer"))
                for (int k = 0; k < c->Count(); ++k)
                    products << QString::number(c->GetProduct(k)->ProductID());
        ASSERT_FALSE(products.isEmpty());
        bool ran = false;
        RunProjectAdmin(QStringLiteral("   Bestellen"), [&](TdlgProjectAdmin* D) {
            ASSERT_TRUE(FxTest::WaitFor([&] { return RowOf(D, nr) >= 0 && D->bOnlineOrder->isEnabled(); }, 10000));
            EXPECT_TRUE(FxTest::ScreenShot(QStringLiteral("Day_6_Bestellen")));
            ConfirmOrderEnd();
            Gap.Start();
            ran = true;
            QTest::mouseClick(D->bOnlineOrder, Qt::LeftButton);
            EXPECT_TRUE(FxTest::WaitFor([&] { return D->isVisible() && !D->TaskRunning(); }, 300000));
            OrderGap = Gap.Stop();
        });
        NoBoxExpected();
        ASSERT_TRUE(ran);
        std::printf("[day] step 6: longest event-loop gap while ordering %lld ms\n", static_cast<long long>(OrderGap));
        EXPECT_EQ(OrderSheets.size(), 1);
        EXPECT_TRUE(UnexpectedBoxes.isEmpty()) << UnexpectedBoxes.join(QStringLiteral(" | ")).toStdString();

        // On the server: the final folder with the zip and its log.
        const QString remote = Sshd->Home() + QStringLiteral("/Fotavex/0007_") + TProject::GetFormatedNr(nr) +
                               QStringLiteral(" CD01/");
        const QString zip = remote + nr + QStringLiteral("_001.zip");
        ASSERT_TRUE(QFileInfo(zip).isFile()) << FilesBelow(Sshd->Home()).join(u' ').toStdString();
        EXPECT_TRUE(QFileInfo(remote + nr + QStringLiteral("_001.log")).isFile()) << FilesBelow(remote).join(u' ').toStdString();
        int rc = -1;
        const QString test = Tool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}, &rc);
        EXPECT_EQ(rc, 0) << test.toStdString();
        QTemporaryDir unpacked;
        Tool(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), unpacked.path()}, &rc);
        ASSERT_EQ(rc, 0);
        const QString in = unpacked.path() + u'/';
        // The ".BST" in it is the project's order, read back by our reader.
        TQSRoot bst;
        bst.Init();
        bst.ReadFromFile(in + nr + QStringLiteral("_001.BST"));
        EXPECT_EQ(OrderLines(bst), lines);
        EXPECT_EQ(bst.PictCount(), picts);
        // The disc information is well-formed XML naming the project.
        const QString info = in + QStringLiteral("CDInfo.FX.%1.CD01.xml").arg(nr);
        Tool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), info}, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Tool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/CDInfo/ProjectID)"), info}).trimmed(), nr);
        // The order sheet names the groups and the products by their numbers.
        const QString sheet = Tool(QStringLiteral("pdftotext"), {in + QStringLiteral("Order.FX.%1.001.pdf").arg(nr), QStringLiteral("-")});
        for (const QString& word : QStringList{QStringLiteral("Gruppe : Klasse 1a"), QStringLiteral("Gruppe : 1b"),
                                               TProject::GetFormatedNr(nr)} + products)
            EXPECT_TRUE(sheet.contains(word)) << word.toStdString() << " not on the order sheet:\n" << sheet.toStdString();
        // Booked: the order is no longer active and the project says "OK".
        EXPECT_FALSE(ActiveOrders().contains(nr));
        TProject saved;
        saved.ReadFromFile(Appl->GetPrjFileNameByNr(nr));
        EXPECT_EQ(saved.LastOrderResult(), QStringLiteral("OK"));
    }

    // "Projekt Verwaltung ..." on the tab ATab; AInside works on it and
    // leaves it open to be cancelled, or ends it itself.
    void RunProjectAdmin(const QString& ATab, const std::function<void(TdlgProjectAdmin*)>& AInside)
    {
        bool done = false;
        FxTest::WhenShown<TdlgProjectAdmin>(
            [&](TdlgProjectAdmin* D) {
                QTabBar* tabs = D->AdvPageControl1->TabBar();
                int index = -1;
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->tabText(i) == ATab)
                        index = i;
                EXPECT_GE(index, 0) << ATab.toStdString();
                if (index >= 0) {
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
                    EXPECT_TRUE(FxTest::WaitFor([&] { return D->AdvPageControl1->ActivePageIndex() == index; }, 5000));
                    AInside(D);
                }
                done = true;
                if (D->isVisible() && !D->TaskRunning())
                    QTest::mouseClick(D->bCancel, Qt::LeftButton);
            },
            20000, "the project administration");
        ASSERT_NO_FATAL_FAILURE(Click(Main->bProjektVerwaltung));
        ASSERT_TRUE(FxTest::WaitFor([&] { return done && !QApplication::activeModalWidget(); }, 360000));
    }
    static int RowOf(TdlgProjectAdmin* D, const QString& ANr)
    {
        for (int i = 0; i < D->RowCount(); ++i)
            if (D->Cell(i, TdlgProjectAdmin::idxNummer) == TProject::GetFormatedNr(ANr))
                return i;
        return -1;
    }
    static void ClickRow(TdlgProjectAdmin* D, int ARow)
    {
        const QRect cell = D->cxTreeList1->visualRect(D->cxTreeList1->model()->index(ARow, 0));
        QTest::mouseClick(D->cxTreeList1->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Step 7: the lab orders the photographer's project once more, in its own
    // mode: opened from the administration, activated on the order page,
    // provided from "   Bestellen"; the package is revision 2.
    void LabOrdersAgain(const QString& ANr)
    {
        RunProjectAdmin(QStringLiteral("   zuletzt Benutzt"), [&](TdlgProjectAdmin* D) {
            const int row = RowOf(D, ANr);
            ASSERT_GE(row, 0);
            ClickRow(D, row);
            ASSERT_TRUE(FxTest::WaitFor([&] { return D->bOK->isEnabled(); }, 5000));
            QTest::mouseClick(D->bOK, Qt::LeftButton);
        });
        ASSERT_EQ(Appl->Project()->Nr(), ANr);
        TfrmOrder* page = OrderPage();
        ASSERT_TRUE(TabClicked(2, TViewState::vs_Output));
        ASSERT_NO_FATAL_FAILURE(Activate(page));
        ASSERT_TRUE(ActiveOrders().contains(ANr));

        RunProjectAdmin(QStringLiteral("   Bestellen"), [&](TdlgProjectAdmin* D) {
            ASSERT_TRUE(FxTest::WaitFor([&] { return RowOf(D, ANr) >= 0 && D->bProvide->isEnabled(); }, 10000));
            EXPECT_FALSE(D->bOnlineOrder->isVisible());
            ConfirmOrderEnd();
            QTest::mouseClick(D->bProvide, Qt::LeftButton);
            EXPECT_TRUE(FxTest::WaitFor([&] { return D->isVisible() && !D->TaskRunning(); }, 300000));
        });
        NoBoxExpected();
        EXPECT_TRUE(UnexpectedBoxes.isEmpty()) << UnexpectedBoxes.join(QStringLiteral(" | ")).toStdString();

        // Revision 2 is booked in the project folder, and its package lies in
        // the lab's order folder.
        const QString project = QFileInfo(Appl->GetPrjFileNameByNr(ANr)).absolutePath() + u'/';
        EXPECT_TRUE(QFileInfo::exists(project + ANr + QStringLiteral("_002.BST"))) << FilesBelow(project).join(u' ').toStdString();
        QStringList infos;
        QDirIterator it(Root.path(), {QStringLiteral("CDInfo.FX.%1.CD01.xml").arg(ANr)}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            infos << it.next();
        ASSERT_EQ(infos.size(), 1) << infos.join(u' ').toStdString();
        EXPECT_EQ(Tool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/CDInfo/Revision)"), infos[0]}).trimmed(),
                  QStringLiteral("002"));
        const QString folder = QFileInfo(infos[0]).absolutePath() + u'/';
        EXPECT_TRUE(QFileInfo::exists(folder + ANr + QStringLiteral("_002.BST"))) << FilesBelow(folder).join(u' ').toStdString();
        TProject saved;
        saved.ReadFromFile(Appl->GetPrjFileNameByNr(ANr));
        EXPECT_EQ(saved.LastOrderResult(), QStringLiteral("OK"));
    }

    FxTest::TLoopGapMeter Gap;
    qint64 OrderGap = 0;
    QTemporaryDir Root;
    QString Common;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TApplicationForms> Forms;
    TForm1* Main = nullptr;
    std::unique_ptr<FxSshd::TServer> Sshd;
    FxTest::TPyServer Ftp;
    QTimer BoxWatch;
    QElapsedTimer Clock;
    QString StandardNr;
};

}   // namespace

TEST_F(PhotographerDay, FromTheNewProjectToTheLab)
{
    // The photographer's workplace, with the lab's upload server.
    ASSERT_NO_FATAL_FAILURE(LabServerRunning());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_FALSE(Appl->LaborMode());
    ASSERT_NO_FATAL_FAILURE(NewStandardProject());
    StepDone(QStringLiteral("1"));

    ASSERT_NO_FATAL_FAILURE(PicturesAddedAndBound());
    if (IsSkipped())
        return;
    StepDone(QStringLiteral("3"));
    ASSERT_NO_FATAL_FAILURE(CheckPageEdited());
    StepDone(QStringLiteral("4"));
    ASSERT_NO_FATAL_FAILURE(OrderPageActivated());
    StepDone(QStringLiteral("5"));
    ASSERT_NO_FATAL_FAILURE(OrderSentOnline());
    StepDone(QStringLiteral("6"));

    // The lab's workplace on the same data folder, started anew.
    CloseProgram();
    ASSERT_NO_FATAL_FAILURE(BecomeTheLab());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(NewBarcodeProject());
    StepDone(QStringLiteral("1b"));
    ASSERT_NO_FATAL_FAILURE(LabOrdersAgain(StandardNr));
    StepDone(QStringLiteral("7"));
    EXPECT_TRUE(UnexpectedBoxes.isEmpty()) << UnexpectedBoxes.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PhotographerDay, PowerCutDuringTheImport)
{
    // Yesterday's job: a project, the camera's folder added and the first
    // pictures given their pose; the program ended while the import still
    // ran.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(NewStandardProject());
    int count = 0, width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(CameraFolder(24, 4, count, width, height));
    if (IsSkipped())
        return;
    TfrmSelect* page = SelectPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(CameraFolderAdded(page, count));
    // The keys at once: the import must still have work after the end.
    ASSERT_TRUE(FxTest::WaitFor([&] { return Main->isActiveWindow(); }, 5000));
    QTest::mouseClick(page->frmCenterBitmapView, Qt::LeftButton, {}, QPoint(5, 5));
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_1);
        Press(Qt::Key_Space);
    }
    TInputList* list = Appl->InputList();
    // What the photographer's selection holds: per picture its camera file
    // and pose.
    auto selection = [this] {
        QStringList r;
        TInputList* l = Appl->InputList();
        for (int i = 0; i < l->PictCount(); ++i) {
            const TSelPict* p = l->GetSelPict(i);
            r << QFileInfo(p->OriginalFileName()).fileName() + u':' + (p->Pose() ? p->Pose()->Name() : QString());
        }
        return r;
    };
    const QStringList before = selection();
    ASSERT_EQ(before.size(), count);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(before[i].endsWith(u':')) << "no pose on picture " << i;
    const QString selectFolder = list->GetPath();
    const QString selectFile = list->FileName();
    const QString nr = Appl->Project()->Nr();
    const QString prjFile = Appl->Project()->FileName();
    ASSERT_TRUE(ImportRunning()) << "the import ended before the program did";
    CloseProgram();
    ASSERT_TRUE(QFileInfo::exists(selectFile)) << "the unfinished selection was not kept";
    QFile prj(prjFile);
    ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
    const QByteArray prjBefore = prj.readAll();
    prj.close();
    auto pictureFiles = [&] {
        return QDir(selectFolder).entryList({QStringLiteral("*.QBP")}, QDir::Files).size();
    };
    const int importedBefore = pictureFiles();
    ASSERT_LT(importedBefore, count - 4) << "too few pictures left for the import after the restart";

    // The program started again goes on with the import by itself; the
    // power fails once it has written a few more pictures.
    const QString program = QStringLiteral(FX_BINARY_DIR "/bin/Fotavex");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {});
    ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    const bool imported = FxTest::WaitFor([&] { return child.state() != QProcess::Running || pictureFiles() >= importedBefore + 2; }, 120000);
    const int atKill = pictureFiles();
    child.kill();   // SIGKILL: nothing of the program runs after it
    child.waitForFinished(10000);
    const QString childOut = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(imported && child.exitStatus() == QProcess::CrashExit)
        << "the restarted program imported nothing or ended by itself:\n" << childOut.toStdString();
    std::printf("[day] step 8: %d of %d pictures imported before the first end, %d at the power cut\n", importedBefore,
                count, atKill);
    ASSERT_LT(atKill, count) << "the import had ended before the power cut";
    // The project file is whole and as saved before.
    ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
    EXPECT_EQ(prj.readAll(), prjBefore) << "the project file changed while the pictures imported";
    prj.close();

    // The next start: the project open on the selection page with every
    // picture and pose of yesterday, and the import goes on to the end.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    list = Appl->InputList();
    ASSERT_TRUE(FxTest::WaitFor([&] { return Main->ViewState() == TViewState::vs_Input && list->PictCount() == count; }, 20000))
        << list->PictCount() << " pictures reopened";
    EXPECT_EQ(Appl->Project()->Nr(), nr);
    EXPECT_EQ(selection(), before);
    page = SelectPage();
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_TRUE(FxTest::ScreenShot(QStringLiteral("Day_8")));
    ASSERT_TRUE(ImportEnded(600000));
    for (int i = 0; i < count; ++i) {
        const TSelPict* p = list->GetSelPict(i);
        EXPECT_EQ(p->SelImportState(), SelConst::TSelImportState::sisReady) << i;
        QLib4GraphicUtils::TBitmap32 b;
        p->ReadPict(b);
        EXPECT_FALSE(b.Empty()) << "picture " << i << " unreadable after the power cut";
    }
    EXPECT_EQ(pictureFiles(), count);
    StepDone(QStringLiteral("8"));
    EXPECT_TRUE(UnexpectedBoxes.isEmpty()) << UnexpectedBoxes.join(QStringLiteral(" | ")).toStdString();
}
