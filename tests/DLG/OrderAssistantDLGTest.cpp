// The order wizard on the demo folder's default order template: its path
// through the pages with and without a disc recorder, the page rules behind
// "Weiter" and OK, that only OK writes the template back, and that the
// histories are kept at once.
#include "DLG/DialogTestUtil.h"
#include "DLG/OrderAssistantDLG.h"
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Settings/FotavexApplication.h"
#include "Settings/OrderTemplate.h"
#include "Settings/SettingHistories.h"
#include "support/DemoFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Puts the default order template into a known state before each test: folder mode, no folder, no
// printing and no recorder. The dialog is built last, and a test that needs other values changes
// them before it calls Run.
class OrderAssistant : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // Without a handler there is no recorder, so the wizard's path does not depend on the
        // drives of the machine running the test.
        Appl->SetIMAPIHandler(nullptr);
        ASSERT_NE(Default(), nullptr);
        Default()->SetMode(OrderTemplate::omExtern);
        Default()->SetExternFolder(QString());
        Default()->SetPrintEnabled(false);
        Default()->SetPrintDevice(QString());
        Dlg = std::make_unique<TdlgOrderAssistant>();
    }
    void TearDown() override
    {
        Dlg.reset();
        FxTest::LeaveDemoFolder(Appl);
    }
    TOrderTemplate* Default() { return Appl->OrderTemplateList()->DefaultOrderTemplate(); }
    // Runs the wizard and calls AInside while it is open. A test that wants true has to click OK
    // itself; a dialog left open is cancelled here, so Execute returns in either case.
    bool Run(const std::function<void()>& AInside)
    {
        // Shows that AInside was really called. Without it, a wizard that closed at once would
        // skip the checks inside unnoticed.
        bool Ran = false;
        QTimer::singleShot(0, Dlg.get(), [&] {
            Ran = true;
            AInside();
            if (Dlg->isVisible())
                Dlg->done(mrCancel);
        });
        const bool R = Dlg->Execute();
        EXPECT_TRUE(Ran);
        return R;
    }
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TdlgOrderAssistant> Dlg;
};
}

TEST_F(OrderAssistant, WithoutRecorderTheFolderPageComesFirst)
{
    const QString Out = Root.filePath(QStringLiteral("Brennen"));
    ASSERT_TRUE(QDir().mkpath(Out));
    ASSERT_TRUE(Run([&] {
        EXPECT_EQ(Dlg->windowTitle(), QStringLiteral("Laborbestellung"));
        // The pages are 0 for the method, 1 for the recorder, 2 for the folder and 3 for the order
        // sheet. With no recorder there is nothing to choose on the first two, so the wizard
        // starts on 2 and must offer no way back.
        EXPECT_EQ(Dlg->GetPageIndex(), 2);
        EXPECT_FALSE(Dlg->bPrev->isEnabled() && Dlg->bPrev->isVisible());
        // No existing folder: no way on.
        EXPECT_FALSE(Dlg->bNext->isEnabled());
        // The rule behind "Weiter" is applied on each change of the text: a path that does not
        // exist keeps the button locked, an existing one releases it.
        Dlg->cbExternFolder->setCurrentText(QStringLiteral("/gibt/es/nicht"));
        EXPECT_FALSE(Dlg->bNext->isEnabled());
        Dlg->cbExternFolder->setCurrentText(Out);
        EXPECT_TRUE(Dlg->bNext->isEnabled());
        // Typed paths are not remembered until the entry is finished.
        EXPECT_EQ(Appl->SettingHistories()->OrderExternFolder()->Count(), 0);
        // Emitted by hand to stand for leaving the field. This is the moment at which the typed
        // path goes into the history.
        Dlg->cbExternFolder->lineEdit()->editingFinished();
        EXPECT_FALSE(Dlg->cbExternCommand->isEnabled());
        Dlg->cbExternEnabled->setChecked(true);
        EXPECT_TRUE(Dlg->cbExternCommand->isEnabled());
        // The tick unlocks the choice of a program, but as long as none is chosen there is nothing
        // to pass parameters to, so that field stays locked.
        EXPECT_EQ(Dlg->cbExternCommand->currentText(), QStringLiteral("[ kein Programm aufrufen ]"));
        EXPECT_FALSE(Dlg->eExternParameter->isEnabled());
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("OrderAssistantFolder"));
        QTest::mouseClick(Dlg->bNext, Qt::LeftButton);
        EXPECT_EQ(Dlg->GetPageIndex(), 3);
        // Printing without a printer keeps OK disabled; the hidden PDF
        // choice never does.
        EXPECT_TRUE(Dlg->bOK->isEnabled());
        EXPECT_FALSE(Dlg->cbPDFEnabled->isVisible());
        Dlg->cbPrinterEnabled->setChecked(true);
        EXPECT_FALSE(Dlg->bOK->isEnabled());
        Dlg->cbPrinterEnabled->setChecked(false);
        EXPECT_TRUE(Dlg->bOK->isEnabled());
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("OrderAssistantSheet"));
        // Back leads to the folder page in folder mode.
        QTest::mouseClick(Dlg->bPrev, Qt::LeftButton);
        EXPECT_EQ(Dlg->GetPageIndex(), 2);
        QTest::mouseClick(Dlg->bNext, Qt::LeftButton);
        QTest::mouseClick(Dlg->bOK, Qt::LeftButton);
    }));
    // The folder was typed without a slash at the end; template and history both hold it with one.
    EXPECT_EQ(Default()->ExternFolder(), Out + u'/');
    EXPECT_TRUE(Default()->ExternExecute());
    EXPECT_EQ(Appl->SettingHistories()->OrderExternFolder()->Items(0), Out + u'/');
}

TEST_F(OrderAssistant, CancelLeavesTheTemplateButKeepsTheHistory)
{
    const QString Out = Root.filePath(QStringLiteral("Anders"));
    ASSERT_TRUE(QDir().mkpath(Out));
    Dlg->OnBrowseFolder = [&](const QString& ATitle, const QString&) {
        EXPECT_EQ(ATitle, QStringLiteral("Ausgabeordner"));
        return Out;
    };
    // OK is not clicked, so Run cancels the wizard after the folder was chosen. The template keeps
    // its empty folder while the history already has the new one.
    EXPECT_FALSE(Run([&] { QTest::mouseClick(Dlg->bExternFolder, Qt::LeftButton); }));
    EXPECT_EQ(Default()->ExternFolder(), QString());
    EXPECT_EQ(Appl->SettingHistories()->OrderExternFolder()->Items(0), Out + u'/');
}

TEST_F(OrderAssistant, ARecorderOpensTheBurnPath)
{
    // Replaces the missing handler from SetUp with a drive that libburn keeps in a file. It has to
    // be in place before Run, since it decides that the wizard starts on page 0.
    Appl->SetIMAPIHandler(std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(
        QLib4DiscMaster::NewLibburnDiscMaster({QStringLiteral("stdio:") + Root.path() + QStringLiteral("/d.iso")})));
    ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
    const QString Recorder = Appl->IMAPIHandler()->GetRecorder(0)->Name();
    // A device name that no recorder has. The wizard must fall back to the first recorder instead
    // of showing an empty choice.
    Default()->SetInternDevice(QStringLiteral("weg"));
    ASSERT_TRUE(Run([&] {
        EXPECT_EQ(Dlg->GetPageIndex(), 0);
        EXPECT_TRUE(Dlg->rbModeExtern->isChecked());
        // The mode chosen here decides the page that follows: burning leads to the recorder page
        // and skips the folder page. The way back from the order sheet has to use the same rule
        // and return to 1, not 2.
        Dlg->rbModeIntern->setChecked(true);
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("OrderAssistantMethod"));
        QTest::mouseClick(Dlg->bNext, Qt::LeftButton);
        EXPECT_EQ(Dlg->GetPageIndex(), 1);
        // The vanished recorder of the template gave way to the first one;
        // without a recorder chosen there is no way on.
        EXPECT_EQ(Dlg->cbRecorder->currentText(), Recorder);
        EXPECT_TRUE(Dlg->bNext->isEnabled());
        Dlg->cbRecorder->setCurrentIndex(-1);
        EXPECT_FALSE(Dlg->bNext->isEnabled());
        Dlg->cbRecorder->setCurrentIndex(0);
        EXPECT_TRUE(Dlg->bNext->isEnabled());
        DlgTest::Screenshot(Dlg.get(), QStringLiteral("OrderAssistantRecorder"));
        QTest::mouseClick(Dlg->bNext, Qt::LeftButton);
        EXPECT_EQ(Dlg->GetPageIndex(), 3);
        QTest::mouseClick(Dlg->bPrev, Qt::LeftButton);
        EXPECT_EQ(Dlg->GetPageIndex(), 1);
        QTest::mouseClick(Dlg->bPrev, Qt::LeftButton);
        EXPECT_EQ(Dlg->GetPageIndex(), 0);
        // The way back ended on page 0, so two steps forward are needed to reach the order sheet
        // and its OK button again.
        QTest::mouseClick(Dlg->bNext, Qt::LeftButton);
        QTest::mouseClick(Dlg->bNext, Qt::LeftButton);
        QTest::mouseClick(Dlg->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(Default()->Mode(), OrderTemplate::omIntern);
    EXPECT_EQ(Default()->InternDevice(), Recorder);
}
