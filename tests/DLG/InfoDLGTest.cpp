// The information box and the settings from the real main window on the
// demo data folder: the status-bar button and "Hilfe" without a guide show
// "Info", "Einstellungen" runs the settings.
#include "App/Main_Select.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/InfoDLG.h"
#include "DLG/OptionenDLG.h"
#include "Settings/FotavexApplication.h"
#include "support/DemoFolder.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// 16 << 30 is 17179869184 bytes; divided by 1048510 and cut to a whole number it gives 16385,
// where a divisor of 1048576 would give 16384. The cast to uint64_t comes before the shift because
// the value does not fit into a 32-bit int.
TEST(InfoText, MemoryInMegabytesOf1048510AndTheVersion)
{
    EXPECT_EQ(TdlgInfo::InfoText(uint64_t(16) << 30, QStringLiteral("2.0.1")),
              QStringLiteral(" Verfügbarer Speicher: 16385 MB\r\nProgrammversion:2.0.1\r\n"));
}

TEST(InfoFromMainWindow, StatusBarHelpAndSettingsOpenTheirDialogs)
{
    QTemporaryDir Root;
    ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
    auto Appl = std::make_unique<TFotavexApplication>();
    ASSERT_TRUE(Appl->Initialize());
    {
        // The inner block destroys the window before LeaveDemoFolder is given the application it
        // works on.
        TForm1 Main;
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
        // Clicks AButton and returns the caption of the modal dialog it
        // opened, closing it with its OK button.
        auto Shown = [&](QToolButton* AButton, const QString& AShot) {
            QString Caption;
            // Queued before the click, because the dialog's modal loop runs inside mouseClick;
            // Caption is filled by the time the click returns.
            QTimer::singleShot(0, [&] {
                auto* d = qobject_cast<TdlgFotavex*>(QApplication::activeModalWidget());
                // Without a dialog of the expected type the caption stays empty and the comparison
                // at the call fails.
                if (!d)
                    return;
                Caption = d->windowTitle();
                if (auto* info = qobject_cast<TdlgInfo*>(d)) {
                    EXPECT_EQ(info->bOK->text(), QStringLiteral("Schließen"));
                    EXPECT_FALSE(info->bCancel->isVisible());
                    EXPECT_TRUE(info->Label2->text().startsWith(QStringLiteral(" Verfügbarer Speicher: ")));
                    EXPECT_TRUE(info->Label2->text().contains(QStringLiteral("\r\nProgrammversion:") +
                                                              Appl->ProgramVersionText()));
                }
                if (!AShot.isEmpty()) {
                    EXPECT_TRUE(DlgTest::Screenshot(d, AShot));
                }
                // Prefers cancel where it is visible, so a dialog that has it is left without
                // accepting anything; the information box hides bCancel and is closed with bOK.
                QTest::mouseClick(d->bCancel->isVisible() ? d->bCancel : d->bOK, Qt::LeftButton);
            });
            EXPECT_TRUE(AButton->isEnabled()) << AButton->objectName().toStdString();
            QTest::mouseClick(AButton, Qt::LeftButton);
            return Caption;
        };
        EXPECT_EQ(Shown(Main.bInfo, QStringLiteral("Info")), QStringLiteral("Info"));
        EXPECT_EQ(Shown(Main.bHelp, QString()), QStringLiteral("Info"));
        EXPECT_EQ(Shown(Main.bEinstellungen, QString()), QStringLiteral("Einstellungen"));
    }
    FxTest::LeaveDemoFolder(Appl);
}
