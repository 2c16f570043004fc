#pragma once
// A test that needs a screen of a given size runs again in a child process
// that has that one screen. In the parent, OnScreen and FX_ON_X_SCREEN check
// the child's outcome and return from the test; in the child the test goes
// on, on the small screen.
//
// OnScreen gives the child an offscreen platform of that size (the
// platform's own screen is 800 × 600): quick, but nothing moves a window
// there but the program. FX_ON_X_SCREEN starts an X server of its own
// (Xvfb) with a window manager (openbox) on it: there a window manager
// takes a window out of its maximised state when it asks for more than the
// screen, and puts frames and title bars round windows, as on the
// photographer's screen.
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace FxTest {
// Runs the current test alone in a child process with AEnv added to the
// environment, and expects it to pass there.
inline void RunThisTestWith(const QProcessEnvironment& AEnv)
{
    const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const QString& Key : AEnv.keys())
        Env.insert(Key, AEnv.value(Key));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(Test->test_suite_name()),
                                                             QString::fromUtf8(Test->name()))});
    EXPECT_TRUE(Child.waitForFinished(240000));
    const QString Out = QString::fromUtf8(Child.readAll());
    EXPECT_EQ(Child.exitCode(), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QLatin1String("[  PASSED  ] 1 test"))) << Out.toStdString();
}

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
    QProcessEnvironment Env;
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + Config);
    Env.insert(QStringLiteral("FX_SCREEN"), Mark);
    RunThisTestWith(Env);
    return false;
}

// An X server of its own on a free display, with openbox managing it; both
// end with the object.
class TXScreen {
public:
    // Empty where both programs are there, else what is missing.
    static QString Unavailable()
    {
        for (const char* Program : {"Xvfb", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(Program)).isEmpty())
                return QStringLiteral("needs %1 (installed by scripts/install-deps.sh)").arg(QString::fromLatin1(Program));
        return QString();
    }

    ~TXScreen()
    {
        for (QProcess* P : {&FManager, &FServer}) {
            if (P->state() == QProcess::NotRunning)
                continue;
            P->terminate();
            if (!P->waitForFinished(3000)) {
                P->kill();
                P->waitForFinished(3000);
            }
        }
    }

    // Empty when the screen runs and its window manager has taken it over,
    // else why not.
    QString Start(const QSize& APixels)
    {
        // The server picks a free display and names it on its output.
        FServer.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(APixels.width()).arg(APixels.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!ReadLine(FServer, [&](const QString& ALine) {
                bool Number = false;
                ALine.toInt(&Number);
                if (Number)
                    FDisplay = QLatin1Char(':') + ALine;
                return Number;
            }))
            return QStringLiteral("Xvfb names no display: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
        // openbox keeps its log below the home folder: one of its own.
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("DISPLAY"), FDisplay);
        for (const char* Name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            Env.insert(QString::fromLatin1(Name), FHome.path());
        FManager.setProcessEnvironment(Env);
        // Its start command runs once it manages the screen.
        FManager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")),
                       {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("echo fx-managed")});
        if (!ReadLine(FManager, [](const QString& ALine) { return ALine == QLatin1String("fx-managed"); }))
            return QStringLiteral("openbox does not take the screen: ")
                   + QString::fromLocal8Bit(FManager.readAllStandardError());
        return QString();
    }

    QString Display() const { return FDisplay; }

private:
    template <class TTest>
    static bool ReadLine(QProcess& AProcess, TTest AIsIt)
    {
        if (!AProcess.waitForStarted(10000))
            return false;
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 10000 && AProcess.state() == QProcess::Running) {
            while (AProcess.canReadLine())
                if (AIsIt(QString::fromLocal8Bit(AProcess.readLine()).trimmed()))
                    return true;
            AProcess.waitForReadyRead(200);
        }
        return false;
    }

    QProcess FServer, FManager;
    QTemporaryDir FHome;
    QString FDisplay;
};

// The parent's part of FX_ON_X_SCREEN: empty when the child ran (the test
// returns), else why it cannot run here.
inline QString RunOnXScreen(const QString& AMark, const QSize& APixels, double AScale)
{
    if (const QString Why = TXScreen::Unavailable(); !Why.isEmpty())
        return Why;
    TXScreen Screen;
    if (const QString Why = Screen.Start(APixels); !Why.isEmpty()) {
        ADD_FAILURE() << Why.toStdString();
        return QString();
    }
    QProcessEnvironment Env;
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("DISPLAY"), Screen.Display());
    Env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(AScale));
    Env.insert(QStringLiteral("FX_SCREEN"), AMark);
    RunThisTestWith(Env);
    return QString();
}

// The whole screen as it shows, the window manager's frames and all, as
// <build>/screenshots/AName.png.
inline bool ScreenScreenshot(const QString& AName)
{
    const QString Dir = QStringLiteral(FX_BINARY_DIR "/screenshots");
    QDir().mkpath(Dir);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(Dir + QLatin1Char('/') + AName + QStringLiteral(".png"));
}

inline QString XScreenMark(const QSize& APixels, double AScale)
{
    return QStringLiteral("X%1x%2@%3").arg(APixels.width()).arg(APixels.height()).arg(AScale);
}
}   // namespace FxTest

// The rest of the test runs on a managed X screen of APIXELS, its pixels
// scaled by ASCALE (1.25 for 125 %), in a child process; the test skips
// where Xvfb or openbox is missing.
#define FX_ON_X_SCREEN(APIXELS, ASCALE)                                                                \
    do {                                                                                               \
        if (qEnvironmentVariable("FX_SCREEN") != FxTest::XScreenMark(APIXELS, ASCALE)) {              \
            const QString fxWhy = FxTest::RunOnXScreen(FxTest::XScreenMark(APIXELS, ASCALE), APIXELS, ASCALE); \
            if (!fxWhy.isEmpty())                                                                      \
                GTEST_SKIP() << fxWhy.toStdString();                                                   \
            return;                                                                                    \
        }                                                                                              \
    } while (0)
