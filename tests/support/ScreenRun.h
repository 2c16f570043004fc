#pragma once
// A test that needs a screen of a given size runs again in a child process
// whose offscreen platform has that one screen (the platform's own screen
// is 800 × 600). In the parent, OnScreen checks the child's outcome and
// answers false: the test returns. In the child it answers true and the
// test goes on, on the small screen.
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace FxTest {
// ALogical: the size the program sees (1366 × 768 at 125 % is 1093 × 614).
inline bool OnScreen(const QSize& ALogical)
{
    const QString Mark = QStringLiteral("%1x%2").arg(ALogical.width()).arg(ALogical.height());
    if (qEnvironmentVariable("FX_SCREEN") == Mark)
        return true;
    QTemporaryDir Dir;
    const QString Config = Dir.filePath(QStringLiteral("screen.json"));
    EXPECT_TRUE(WriteFile(Config, QStringLiteral("{\"screens\": [{\"name\": \"klein\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                                 "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                                      .arg(ALogical.width())
                                      .arg(ALogical.height())
                                      .toUtf8()));
    const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + Config);
    Env.insert(QStringLiteral("FX_SCREEN"), Mark);
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(Test->test_suite_name()),
                                                             QString::fromUtf8(Test->name()))});
    EXPECT_TRUE(Child.waitForFinished(240000));
    const QString Out = QString::fromUtf8(Child.readAll());
    EXPECT_EQ(Child.exitCode(), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QLatin1String("[  PASSED  ] 1 test"))) << Out.toStdString();
    return false;
}
}   // namespace FxTest
