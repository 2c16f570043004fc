// The settings dialog on the demo data folder with the real application
// object: what OK writes, what Cancel leaves, the order page's groups, the
// sepia preview on a real camera picture and the refused example picture.
#include "DLG/DialogTestUtil.h"
#include "DLG/OptionenDLG.h"
#include "Data/QSRoot.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Platform/PageControl.h"
#include "Settings/FotavexApplication.h"
#include "Settings/OrderTemplate.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingOrderTemplate.h"
#include "Settings/SettingSystem.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace QLib4GraphicBitmapCache;

namespace {
// Gives each test its own temporary folder, application object and dialog. Within a test, Run may
// be called several times on the same dialog, so whatever one run has stored is the starting point
// of the next.
class Optionen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal check inside a helper ends just that helper. The macro makes SetUp stop too, so
        // the application is not started on a folder that could not be prepared.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        Dlg = std::make_unique<TdlgOptionen>();
    }
    void TearDown() override
    {
        // The dialog goes first because it shows and writes the settings of the application
        // object, which LeaveDemoFolder receives next.
        Dlg.reset();
        FxTest::LeaveDemoFolder(Appl);
    }
    // Runs the dialog, does AInside while it is shown and closes it with OK
    // or Cancel; the result of Execute.
    bool Run(const std::function<void()>& AInside, bool AOK = true)
    {
        // Execute blocks until the dialog is closed, so the work has to be queued beforehand and
        // starts when the dialog's event loop runs. Capturing by reference holds because Run is
        // still waiting in Execute at that time. A failed ASSERT in AInside leaves just AInside;
        // the click below still follows, so the dialog does not stay open.
        QTimer::singleShot(0, [&] {
            AInside();
            QTest::mouseClick(AOK ? Dlg->bOK : Dlg->bCancel, Qt::LeftButton);
        });
        return Dlg->Execute();
    }
    // Looked up anew on each call, so a check after Run reads the template the application holds
    // then.
    TOrderTemplate* Default() { return Appl->OrderTemplateList()->DefaultOrderTemplate(); }

    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TdlgOptionen> Dlg;
};
}   // namespace

TEST(OptionenText, MemoryLinesDivideBy1048510)
{
    // 16 GiB are 17179869184 bytes; divided by 1048510 and cut off that gives 16385, where 1048576
    // would give 16384. The 2 GiB come out as 2048 with either divisor, so it is the first number
    // that pins the rule.
    const uint64_t GiB = uint64_t(1) << 30;
    EXPECT_EQ(TdlgOptionen::MemoryText(16 * GiB, 2 * GiB), QStringLiteral("16385 MB / 2048 MB frei"));
}

TEST_F(Optionen, ServerKeepsOnlyADeviationFromTheLabsDefault)
{
    // The lab's values are read before the first run and serve both as input and as the yardstick
    // for what counts as a deviation.
    const QString SysServer = Appl->SettingSystem()->UploadServer();
    const QString SysUser = Appl->SettingSystem()->UploadUser();
    struct Case {
        QString Server, User, StoredServer, StoredUser;
    };
    // The cases build on each other. The first stores two values of its own, the second enters the
    // lab's values and must empty both again, and the third shows that server and user are judged
    // separately: a trailing blank makes the server a deviation while the unchanged user stays
    // empty.
    const Case Cases[] = {
        {QStringLiteral("sftp.example.org"), QStringLiteral("fotograf7"), QStringLiteral("sftp.example.org"),
         QStringLiteral("fotograf7")},
        {SysServer, SysUser, QString(), QString()},
        {SysServer + u' ', SysUser, SysServer + u' ', QString()},   // compared exactly
    };
    for (const Case& C : Cases) {
        ASSERT_TRUE(Run([&] {
            Dlg->eUploadServer->setText(C.Server);
            Dlg->eUploadUser->setText(C.User);
        }));
        EXPECT_EQ(Appl->SettingUserData()->UploadServer(), C.StoredServer) << C.Server.toStdString();
        EXPECT_EQ(Appl->SettingUserData()->UploadUser(), C.StoredUser);
    }
    // "Auf Standard Wert setzen" brings the lab's values back
    ASSERT_TRUE(Run([&] {
        // The "x" makes sure that the button has something to replace. At this point the trailing
        // blank of the last case is still stored, so the empty server expected after OK also shows
        // that the button's values go through the same comparison.
        Dlg->eUploadServer->setText(QStringLiteral("x"));
        QTest::mouseClick(Dlg->bSetUploadStandard, Qt::LeftButton);
        EXPECT_EQ(Dlg->eUploadServer->text(), SysServer);
    }));
    EXPECT_EQ(Appl->SettingUserData()->UploadServer(), QString());
}

TEST_F(Optionen, EachSettingsFileIsSavedOnItsOwnAndEveryFailureIsNamed)
{
    // Both files once so that both have their names.
    Appl->SaveXMLOrderTemplateList();
    Appl->SaveXMLUserData();
    const QString Templates = Appl->SettingOrderTemplate()->FileName();
    const QString UserData = Appl->SettingUserData()->FileName();
    ASSERT_FALSE(Templates.isEmpty());
    ASSERT_FALSE(UserData.isEmpty());
    struct Case {
        QStringList Blocked;
        bool UserDataSaved;
    };
    // The order matters: the first round blocks the templates alone and expects the user data to
    // reach its file all the same, the second blocks both. Were the user data blocked first, its
    // successful save could no longer be checked.
    const Case Cases[] = {{{Templates}, true}, {{UserData, Templates}, false}};
    int Round = 0;
    for (const Case& C : Cases) {
        for (const QString& F : C.Blocked)
            ASSERT_TRUE(FxTest::MakeUnsavable(F)) << F.toStdString();
        // A new name for each round, sftp1 and then sftp2, so that neither the memory check nor
        // the file check can pass on a value left by an earlier round.
        const QString Server = QStringLiteral("sftp%1.example.org").arg(++Round);
        // Created inside the loop so that each round counts from zero. Two failed files must still
        // give one message, which then has to name both of them.
        DlgTest::TShownErrors Errors;
        Run([&] { Dlg->eUploadServer->setText(Server); });
        ASSERT_EQ(Errors.Shown.size(), 1u);
        const QString Shown = QString::fromStdString(Errors.Shown[0]);
        for (const QString& F : C.Blocked)
            EXPECT_TRUE(Shown.contains(F)) << Shown.toStdString();
        // The new value counts in memory even if its file could not be written; a failed save does
        // not roll the setting back.
        EXPECT_EQ(Appl->SettingUserData()->UploadServer(), Server);
        if (C.UserDataSaved) {
            EXPECT_TRUE(FxTest::ReadFile(UserData).contains(Server.toUtf8()));
        }
    }
}

TEST_F(Optionen, ServiceModesAndStepsGoBackOnOkOnly)
{
    using SelConst::TServiceMode;
    // smNone has no entry in the combo box, which therefore shows no selection (index -1). The OK
    // run further down checks that this state is not turned into one of the listed modes.
    Appl->SetLabCorrectionMode(TServiceMode::smNone);
    Appl->SetLabRetuscheMode(TServiceMode::smAlways);
    Appl->SetLabFreistellenMode(TServiceMode::smNever);
    // The step comes from the demo data, so the test does not assume its value. It enters 7, or 8
    // if the step is already 7, and so is sure to make a change that Cancel has to drop and OK has
    // to store.
    const int32_t Step = Appl->GetCorrectionDelta(TCorrectionTyp::ct_Red);
    ASSERT_FALSE(Run([&] {
        EXPECT_EQ(Dlg->cbLabCorrectionMode->currentIndex(), -1);
        EXPECT_EQ(Dlg->cbLabRetuscheMode->currentText(), QStringLiteral("Immer"));
        EXPECT_EQ(Dlg->cbLabFreistellenMode->currentText(), QStringLiteral("Nie"));
        Dlg->cbLabRetuscheMode->setCurrentIndex(0);
        Dlg->eRedDelta->setValue(Step == 7 ? 8 : 7);
    }, false));
    EXPECT_EQ(Appl->LabRetuscheMode(), TServiceMode::smAlways);
    EXPECT_EQ(Appl->GetCorrectionDelta(TCorrectionTyp::ct_Red), Step);
    // The same entries as in the cancelled run, now closed with OK. Index 0 of the mode box is
    // smUser, and index 1 of the size box switches the extended picture size on.
    ASSERT_TRUE(Run([&] {
        Dlg->cbLabRetuscheMode->setCurrentIndex(0);
        Dlg->eRedDelta->setValue(Step == 7 ? 8 : 7);
        Dlg->cbMaxPictSize->setCurrentIndex(1);
    }));
    EXPECT_EQ(Appl->LabCorrectionMode(), TServiceMode::smNone);
    EXPECT_EQ(Appl->LabRetuscheMode(), TServiceMode::smUser);
    EXPECT_EQ(Appl->LabFreistellenMode(), TServiceMode::smNever);
    EXPECT_EQ(Appl->GetCorrectionDelta(TCorrectionTyp::ct_Red), Step == 7 ? 8 : 7);
    EXPECT_TRUE(Appl->ExtendedPictSize());
    // A further run proves that the stored choice finds its way back into the box: entry 0 is
    // built from the system setting, while the extended size is shown as 3800 px.
    ASSERT_FALSE(Run([&] {
        EXPECT_EQ(Dlg->cbMaxPictSize->itemText(0),
                  QStringLiteral("%1 px  (Vorgabe)").arg(Appl->SettingSystem()->maxPictSize()));
        EXPECT_EQ(Dlg->cbMaxPictSize->currentText(), QStringLiteral("3800 px"));
    }, false));
}

TEST_F(Optionen, ExternalOrderPageGroupsAndTheProgramEntries)
{
    QTemporaryDir Tools;
    const QString Burner = Tools.path() + QStringLiteral("/burn");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The test needs no more than that, as the parameter field depends on the
    // command file being there.
    QFile(Burner).open(QIODevice::WriteOnly);
    Default()->SetMode(OrderTemplate::omExtern);
    Default()->SetExternExecute(true);
    Default()->SetExternCommand(Tools.path() + QStringLiteral("/missing"));
    Default()->SetExternParameter(QStringLiteral("-dev %Ordner%"));
    // The hooks take the place of the real choosers, which would block the test. They also check
    // what the dialog passes on: the filter text and the settings file in which the chooser keeps
    // its state.
    Dlg->OnChooseFile = [&](const QString& AFilter, const QString&, const QString& ASettings) {
        EXPECT_EQ(AFilter, QStringLiteral("Ausführbare Programme (*.exe)|*.exe|Alle Dateien (*.*)|*.*"));
        EXPECT_TRUE(ASettings.endsWith(QStringLiteral("/Settings.Fotavex.Dialog.FileOpen.xml")));
        return Burner;
    };
    Dlg->OnChooseFolder = [&](const QString& ATitle, const QString&) {
        EXPECT_EQ(ATitle, QStringLiteral("Ausgabeordner"));
        return Tools.path();
    };
    ASSERT_FALSE(Run([&] {
        // isVisible is true only if all parent widgets are visible too, so the order page has to
        // be in front before its groups can be checked.
        Dlg->AdvPageControl1->SetActivePageIndex(2);
        EXPECT_TRUE(Dlg->gbOrderOutputFolder->isVisible());
        EXPECT_TRUE(Dlg->gbOrderExtern->isVisible());
        EXPECT_FALSE(Dlg->gbOrderIMAP->isVisible());
        EXPECT_TRUE(Dlg->cbExternEnabled->isChecked());
        EXPECT_TRUE(Dlg->cbExternCommand->isEnabled());
        EXPECT_FALSE(Dlg->eExternParameter->isEnabled());   // the command file is missing
        // Choosing an existing program is what unlocks the parameter field; the tick alone was not
        // enough while the command file was missing. The events are processed before the result is
        // read.
        QTest::mouseClick(Dlg->bExternCommand, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(Dlg->eExternParameter->isEnabled());
        QTest::mouseClick(Dlg->bExternFolder, Qt::LeftButton);
        QApplication::processEvents();
        // The chooser returned the folder without a slash at the end; the dialog adds it, and the
        // history gets the same form.
        EXPECT_EQ(Dlg->cbExternFolder->currentText(), Tools.path() + u'/');
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("Optionen_Bestellvorgang"));
        // Without the tick both fields are locked, even though the command now names an existing
        // file.
        Dlg->cbExternEnabled->click();
        QApplication::processEvents();
        EXPECT_FALSE(Dlg->cbExternCommand->isEnabled());
        EXPECT_FALSE(Dlg->eExternParameter->isEnabled());
    }, false));
    // Cancel: the template is as it was, the histories keep the choices
    EXPECT_EQ(Default()->ExternCommand(), Tools.path() + QStringLiteral("/missing"));
    EXPECT_TRUE(Default()->ExternExecute());
    EXPECT_EQ(Appl->SettingHistories()->OrderExternCommand()->Items(0), Burner);
    EXPECT_EQ(Appl->SettingHistories()->OrderExternFolder()->Items(0), Tools.path() + u'/');

    ASSERT_TRUE(Run([&] {
        const int No = Dlg->cbExternCommand->findText(TdlgOptionen::NoProgramText());
        ASSERT_GE(No, 0);
        Dlg->cbExternCommand->setCurrentIndex(No);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // The test emits it itself to stand in for that choice.
        Dlg->cbExternCommand->activated(No);
        QApplication::processEvents();
    }));
    // The entry's text is a display form and must not end up in the template: no program is stored
    // as an empty command. The parameter survives, so it is there again when a program is chosen
    // later.
    EXPECT_EQ(Default()->ExternCommand(), QString());
    EXPECT_EQ(Default()->ExternParameter(), QStringLiteral("-dev %Ordner%"));
}

TEST_F(Optionen, InternalModeShowsTheRecorder)
{
    // libburn can treat a file as a drive through its stdio: prefix, so a recorder exists without
    // any hardware. The handler is set after SetUp has built the dialog, so the recorder list has
    // to follow the handler in place when the dialog runs.
    Appl->SetIMAPIHandler(std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(
        QLib4DiscMaster::NewLibburnDiscMaster({QStringLiteral("stdio:") + Root.path() + QStringLiteral("/d.iso")})));
    ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
    Default()->SetMode(OrderTemplate::omIntern);
    ASSERT_TRUE(Run([&] {
        Dlg->AdvPageControl1->SetActivePageIndex(2);
        EXPECT_TRUE(Dlg->gbOrderMode->isVisible());
        EXPECT_TRUE(Dlg->rbOrderModeIntern->isChecked());
        EXPECT_TRUE(Dlg->gbOrderIMAP->isVisible());
        EXPECT_FALSE(Dlg->gbOrderOutputFolder->isVisible());
        EXPECT_EQ(Dlg->cbOrderRecorder->count(), Appl->IMAPIHandler()->RecorderCount());
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("Optionen_Bestellvorgang_Rekorder"));
        // Changing the mode swaps the groups at once, before OK: the recorder group goes and the
        // output folder group comes.
        QTest::mouseClick(Dlg->rbOrderModeExtern, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(Dlg->gbOrderIMAP->isVisible());
        EXPECT_TRUE(Dlg->gbOrderOutputFolder->isVisible());
    }));
    EXPECT_EQ(Default()->Mode(), OrderTemplate::omExtern);
}

TEST_F(Optionen, BackTextModeWithoutButtonIsKept)
{
    // No radio button stands for this mode, so none may be checked. OK then has no choice to write
    // and must leave the mode alone.
    Appl->SetBackTextMode(TBackTextMode::btVeskImport);
    ASSERT_TRUE(Run([&] {
        EXPECT_FALSE(Dlg->rbBackTextNone->isChecked() || Dlg->rbBackTextOriginalFileName->isChecked() ||
                     Dlg->rbBackTextCopyRightText->isChecked());
        EXPECT_FALSE(Dlg->eBackTextCopyRightText->isEnabled());
    }));
    EXPECT_EQ(Appl->BackTextMode(), TBackTextMode::btVeskImport);

    Appl->SetBackTextMode(TBackTextMode::btOriginalFileName);
    ASSERT_TRUE(Run([&] { EXPECT_TRUE(Dlg->rbBackTextOriginalFileName->isChecked()); }));
    // a later run with the partner mode must not write the earlier button
    Appl->SetBackTextMode(TBackTextMode::btVeskImport);
    ASSERT_TRUE(Run([] {}));
    EXPECT_EQ(Appl->BackTextMode(), TBackTextMode::btVeskImport);

    // The text has five characters including the blank, so cursor position 5 is its end. The
    // button puts the © there and must leave the cursor behind it, otherwise the inserted "
    // Studio" would not give "Foto © Studio".
    Appl->SetCopyRightText(QStringLiteral("Foto "));
    ASSERT_TRUE(Run([&] {
        Dlg->AdvPageControl1->SetActivePageIndex(3);
        Dlg->rbBackTextCopyRightText->click();
        EXPECT_TRUE(Dlg->eBackTextCopyRightText->isEnabled());
        Dlg->eBackTextCopyRightText->setCursorPosition(5);
        QTest::mouseClick(Dlg->SpeedButton1, Qt::LeftButton);
        Dlg->eBackTextCopyRightText->insert(QStringLiteral(" Studio"));
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("Optionen_Rueckseitentext"));
    }));
    EXPECT_EQ(Appl->BackTextMode(), TBackTextMode::btCopyRightText);
    EXPECT_EQ(Appl->CopyRightText(), QStringLiteral("Foto © Studio"));
}

TEST_F(Optionen, SepiaPreviewOnACameraPictureAndARefusedExample)
{
    // Has to stand before first(), which must not be called on an empty list.
    FX_REQUIRE_CAMERA_SAMPLES();
    const QString Jpeg = FxTest::CameraSamples().first();
    DlgTest::TShownErrors Errors;
    // The hook captures Offer by reference. It hands out the PNG name first and the camera picture
    // as soon as Offer is reassigned inside the run.
    QString Offer = Root.path() + QStringLiteral("/bild.png");
    Dlg->OnChooseFile = [&](const QString& AFilter, const QString&, const QString& ASettings) {
        EXPECT_EQ(AFilter, QStringLiteral("JPEG-Grafikdatei  (*.jpg;*.jpeg)|*.jpg;*.jpeg|Alle Dateien (*.*)|*.*"));
        EXPECT_TRUE(ASettings.endsWith(QStringLiteral("/Settings.Fotavex.Dialog.PictOpen.Standard.xml")));
        return Offer;
    };
    const TSepiaRec Before = Appl->SepiaRec();
    ASSERT_TRUE(Run([&] {
        Dlg->AdvPageControl1->SetActivePageIndex(1);
        QTest::mouseClick(Dlg->bOpenExamplePict, Qt::LeftButton);
        ASSERT_EQ(Errors.Shown.size(), 1u);
        EXPECT_EQ(Errors.Shown[0], std::string("Ungültiges Dateiformat.\r\nJPEG wird erwartet."));
        // A refused file must not replace the example: it is still empty or the one the
        // application already had.
        EXPECT_TRUE(Dlg->SepiaExample().isEmpty() || Dlg->SepiaExample() == Appl->SepiaExample());
        Offer = Jpeg;
        QTest::mouseClick(Dlg->bOpenExamplePict, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(Dlg->SepiaPreview()->State(), isOK) << Dlg->SepiaPreview()->ErrorMsg().toStdString();
        const QImage Img = Dlg->SepiaPreview()->Bitmap().Image();
        ASSERT_FALSE(Img.isNull());
        EXPECT_LE(Img.width(), Dlg->pbSepiaPreview->width());
        // a brown tone: red over blue in the middle of the picture
        const QColor Mid = Img.pixelColor(Img.width() / 2, Img.height() / 2);
        EXPECT_GE(Mid.red(), Mid.blue());
        Dlg->tbSepiaRed->SetValue(40);
        // The handler is called directly with the bar as its argument, so the test does not depend
        // on whether SetValue reports the change itself.
        Dlg->tbSepiaRed->OnChanged(Dlg->tbSepiaRed);
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("Optionen_Braunton"));
    }));
    EXPECT_EQ(Appl->SepiaExample(), Jpeg);
    EXPECT_EQ(Appl->SepiaRec().Red, 40);
    // Moving the red bar must leave the other parts of the record alone; Master stands for them
    // here.
    EXPECT_EQ(Appl->SepiaRec().Master, Before.Master);
}

TEST_F(Optionen, SepiaBarsTakeFocusWheelAndDoubleClick)
{
    // The four values are master, red, green and blue. One wheel notch moves a bar by one, so the
    // cases lead to 10 + 2 = 12, 20 - 3 = 17 and 40 + 2 - 1 = 41. Green goes from 30 to 31 and is
    // then reset to 0 by the double click.
    Appl->SetSepiaRec(MakeSepiaRec(10, 20, 30, 40));
    ASSERT_TRUE(Run([&] {
        Dlg->AdvPageControl1->SetActivePageIndex(1);
        QApplication::processEvents();
        struct Case {
            TQLTrackBar* Bar;
            int Ups, Downs;
            bool Reset;
        };
        const Case Cases[] = {{Dlg->tbSepiaMaster, 2, 0, false},
                              {Dlg->tbSepiaRed, 0, 3, false},
                              {Dlg->tbSepiaGreen, 1, 0, true},
                              {Dlg->tbSepiaBlue, 2, 1, false}};
        for (const Case& C : Cases) {
            // The pointer entering a bar is enough to give it the focus, without a click. The
            // event is sent by hand, so the real pointer position plays no part.
            QEvent Enter(QEvent::Enter);
            QApplication::sendEvent(C.Bar, &Enter);
            EXPECT_TRUE(C.Bar->hasFocus()) << C.Bar->objectName().toStdString();
            const QPointF At(C.Bar->width() / 2.0, C.Bar->height() / 2.0);
            // Qt measures wheel turns in eighths of a degree; 120 is one notch of a usual mouse
            // wheel, and the sign gives the direction.
            for (int Notch : {120, -120}) {
                QWheelEvent Wheel(At, C.Bar->mapToGlobal(At), QPoint(), QPoint(0, Notch), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                for (int i = 0; i < (Notch > 0 ? C.Ups : C.Downs); ++i) {
                    QApplication::sendEvent(C.Bar, &Wheel);
                    // An ignored wheel event would be passed on to the parent widget, so the bar
                    // has to accept each one.
                    EXPECT_TRUE(Wheel.isAccepted());
                }
            }
            if (C.Reset)
                QTest::mouseDClick(C.Bar, Qt::LeftButton, {}, At.toPoint());
        }
    }));
    const TSepiaRec R = Appl->SepiaRec();
    EXPECT_EQ(R.Master, 12);
    EXPECT_EQ(R.Red, 17);
    EXPECT_EQ(R.Green, 0);
    EXPECT_EQ(R.Blue, 41);
}

TEST_F(Optionen, PagesAndTheInfoLines)
{
    const QStringList Pages{"Vorgaben", "Braunton", "Bestellvorgang", "Rückseitentext", "Server", "Info"};
    // Runs parallel to Pages and is read with the same index, so both lists need the same length.
    // The endings _leer and _Start keep these pictures from overwriting those that other tests
    // take of the same pages.
    const QStringList Shots{"Vorgaben", "Braunton_leer", "Bestellvorgang_Start", "Rueckseitentext_Start", "Server",
                            "Info"};
    ASSERT_FALSE(Run([&] {
        EXPECT_EQ(Dlg->windowTitle(), QStringLiteral("Einstellungen"));
        ASSERT_EQ(Dlg->AdvPageControl1->PageCount(), Pages.size());
        EXPECT_EQ(Dlg->AdvPageControl1->ActivePageIndex(), 0);
        for (int i = 0; i < Pages.size(); ++i) {
            Dlg->AdvPageControl1->SetActivePageIndex(i);
            QApplication::processEvents();
            DlgTest::Screenshot(Dlg.get(), QStringLiteral("Optionen_") + Shots[i]);
        }
        EXPECT_EQ(Dlg->lDataPath->text(), Appl->DataPath());
        EXPECT_EQ(Dlg->lProgramVersion->text(), Appl->ProgramVersionText());
        // The amounts depend on the machine, so just the fixed ending is checked. For the same
        // reason the two colour profile lines need only have some text.
        EXPECT_TRUE(Dlg->lMemory->text().endsWith(QStringLiteral(" MB frei")));
        EXPECT_FALSE(Dlg->lArbeitsfarbraum->text().isEmpty());
        EXPECT_FALSE(Dlg->lMonitorprofil->text().isEmpty());
    }, false));
}
