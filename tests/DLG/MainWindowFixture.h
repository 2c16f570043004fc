#pragma once
// The application and its real main window on a copy of the demo data
// folder, for the windows the main window opens. The test first puts what it
// needs into the folder (Common: the program's common settings), then starts.
#include "App/Main_Select.h"
#include "Settings/FotavexApplication.h"
#include "support/DemoFolder.h"
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace DlgTest {
class TMainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Common = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/");
    }
    // Starts the application and its main window (after the test has put
    // what it needs into the data folder).
    void Start()
    {
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        Main = std::make_unique<TForm1>();
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    }
    void TearDown() override
    {
        Main.reset();
        FxTest::LeaveDemoFolder(Appl);
    }

    QTemporaryDir Root;
    QString Common;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TForm1> Main;
};
}   // namespace DlgTest
