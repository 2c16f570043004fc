// The real program on a copy of the demo data folder: one instance, the
// hand-over of a second start's parameters, the start-up steps up to the
// window, the start-up logs and the saved settings.
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {
QString Binary()
{
    return QStringLiteral(FX_BINARY_DIR "/bin/Fotavex");
}

// Tests the condition before the clock, so one that already holds succeeds even with a limit of 0.
// A condition that itself blocks is not cut short: the limit is checked only between calls.
bool WaitFor(const std::function<bool()>& ADone, int AMs)
{
    QElapsedTimer t;
    t.start();
    while (!ADone()) {
        if (t.elapsed() > AMs)
            return false;
        // QProcess learns of an ended child through the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
        // processEvents returns at once when nothing is pending. Without this pause the loop would
        // spin, and many conditions here read files or start python3 on each call.
        QThread::msleep(25);
    }
    return true;
}

// GoogleTest builds a new fixture for each test, so each one works on its own temporary Root and
// its own list of processes.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(Binary()).isExecutable())
            GTEST_SKIP() << "program not built: " << Binary().toStdString();
        ASSERT_TRUE(Root.isValid());
        const QString demo = QStringLiteral(FX_TEST_SOURCE_DIR "/../scripts/demo-folder.sh");
        QByteArray err;
        // A fatal failure here keeps the test body from running, so no program is started on a
        // folder that was not built.
        ASSERT_EQ(FxTest::RunTool(QStringLiteral("bash"), {demo, QStringLiteral(FX_BINARY_DIR), Root.path()}, nullptr, &err), 0)
            << err.constData();
        // Both paths end in a slash because the tests append file names directly.
        Common = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/");
        UserFolder = Common + QStringLiteral("UserData/");
    }
    // Runs after a failed assertion too, so a program that a test left running is stopped before
    // its folder is removed. It uses kill because a start may be waiting for the user.
    void TearDown() override
    {
        for (auto& p : Started)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // The returned pointer stays owned by Started and is valid until the fixture goes; growth of
    // the vector moves only the unique_ptr. The check inside is EXPECT because a fatal assertion
    // needs a function returning void, so a process that did not start is returned as well.
    QProcess* Start(const QStringList& AArgs)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FOTAVEX_ROOT"), Root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        // Error output joins standard output, so the readAll in the failure messages shows both.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(Binary(), AArgs);
        EXPECT_TRUE(p->waitForStarted(10000));
        Started.push_back(std::move(p));
        return Started.back().get();
    }
    // QDir::System is needed because Qt lists sockets as system files on Unix. A name such as
    // TCOPYDATAWnd_x counts, while TCOPYDATAWnd_x.lock alone does not. A missing run folder gives
    // an empty list and so false.
    bool Listening() const
    {
        const QStringList names = QDir(Root.path() + QStringLiteral("/run")).entryList(QDir::System | QDir::Files);
        for (const QString& n : names)
            if (n.startsWith(QLatin1String("TCOPYDATAWnd_")) && !n.endsWith(QLatin1String(".lock")))
                return true;
        return false;
    }
    // Reads the log that sorts first by name. A missing or unreadable log gives an empty string,
    // so callers can poll from the moment of the start. The file is opened without the Text flag,
    // which keeps each \r\n as written.
    QString TraceText() const
    {
        const QStringList traces = QDir(UserFolder + QStringLiteral("Log")).entryList({QStringLiteral("Debug_*.log")});
        if (traces.isEmpty())
            return QString();
        QFile f(UserFolder + QStringLiteral("Log/") + traces.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // The script finds the root element of the parsed file in r. A missing or half-written file
    // makes python3 fail, and the error text is returned in place of the result: a poll simply
    // does not match yet, and a failed comparison shows the reason.
    static QString PyRead(const QString& AFile, const char* AScript)
    {
        QByteArray out, err;
        const int rc = FxTest::RunTool(
            "python3", {"-c", QStringLiteral("import sys, xml.etree.ElementTree as E\nr = E.parse(sys.argv[1]).getroot()\n") + AScript, AFile},
            &out, &err);
        return rc == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("python3 failed: ") + QString::fromUtf8(err);
    }

    bool WindowOpen() const { return TraceText().contains(QLatin1String("Fenster ge")); }
    // Joins all messages with a bar, so a second, unexpected message makes the result differ from
    // a single expected one.
    QString SystemErrors() const
    {
        return PyRead(UserFolder + QStringLiteral("Log/StartupSystemError.xml"),
                      "print('|'.join(e.text for e in r.iter('Message')))");
    }

    QTemporaryDir Root;
    QString Common;
    QString UserFolder;
    // Declared after Root and so destroyed before it: the process objects go first, then the
    // folder they ran in.
    std::vector<std::unique_ptr<QProcess>> Started;
};
}

TEST_F(ProgramStartTest, SecondStartHandsOverAndEnds)
{
    FX_REQUIRE_TOOL("python3");
    QProcess* first = Start({QStringLiteral("/DebugLog")});
    // The second start needs a running instance to hand its parameters to, so it must not begin
    // before this one listens.
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 20000)) << first->readAll().constData();
    const QString warnings = UserFolder + QStringLiteral("Log/StartupWarning.xml");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(warnings); }, 10000));

    QProcess* second = Start({QStringLiteral("/DevelopMode"), QStringLiteral("Bild mit Blank.jpg")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().constData();
    EXPECT_EQ(first->state(), QProcess::Running);
    // Polled, because the second process may end before the first has written the parameter to its
    // log. The blanks show that the file name arrives as one parameter.
    EXPECT_TRUE(WaitFor([&] { return TraceText().contains(QLatin1String("Parameter: Bild mit Blank.jpg")); }, 10000))
        << TraceText().toStdString();
    EXPECT_TRUE(TraceText().contains(QLatin1String("Debug      :Parameter: /DevelopMode\r\n")));
    // The second start left the running one's logs alone.
    EXPECT_TRUE(QFileInfo::exists(warnings));

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 0) << first->readAll().constData();

    // The script prints the root tag, a blank and the first message. In the expected text "Log" is
    // therefore the tag, and the message begins at "Datei".
    EXPECT_EQ(PyRead(warnings, "print(r.tag, r.find('Entry/Message').text)"),
              QStringLiteral("Log Datei \"%1Settings.Fotavex.UserData*.xml\" nicht gefunden.").arg(UserFolder));
    EXPECT_FALSE(QFileInfo::exists(UserFolder + QStringLiteral("Log/StartupSystemError.xml")));
}

TEST_F(ProgramStartTest, DemoFolderStartsToItsWindowAndSavesOnTerm)
{
    FX_REQUIRE_TOOL("python3");
    QProcess* p = Start({QStringLiteral("/DebugLog")});
    ASSERT_TRUE(WaitFor([&] { return WindowOpen(); }, 30000)) << p->readAll().constData() << TraceText().toStdString();
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAll().constData();
    EXPECT_FALSE(QFileInfo::exists(UserFolder + QStringLiteral("Log/StartupSystemError.xml")));
    EXPECT_FALSE(QFileInfo::exists(UserFolder + QStringLiteral("Log/StartupError.xml")));
    // The read-write settings are written at the end, the folders at the start.
    EXPECT_EQ(PyRead(UserFolder + QStringLiteral("Settings.Fotavex.UserData.xml"), "print(r.tag)"), QStringLiteral("UserData"));
    EXPECT_EQ(PyRead(UserFolder + QStringLiteral("Settings.Fotavex.OrderProcessList.xml"), "print(r.tag)"),
              QStringLiteral("OrderProcessList"));
    for (const char* folder : {"/data/Auftragsverwaltung/Project", "/data/Auftragsverwaltung/Select", "/data/Export",
                               "/data/CD-Brennen", "/data/PDF-Archiv"})
        EXPECT_TRUE(QFileInfo(Root.path() + QString::fromLatin1(folder)).isDir()) << folder;
    EXPECT_TRUE(QFileInfo(UserFolder + QStringLiteral("ProductTemplate/Standard")).isDir());
}

// Each case damages one part of the demo folder and expects exactly one message in the system
// error log, with no window opened.
TEST_F(ProgramStartTest, FatalStartUpEndsBeforeAnyWindow)
{
    FX_REQUIRE_TOOL("python3");
    const QString conf = Root.path() + QStringLiteral("/etc/xdg/Kolvar/Fotavex.conf");
    const struct {
        const char* Name;
        std::function<void()> Break;
        QString Message;
    } cases[] = {
        {"no base folder", [&] { QFile::remove(conf); }, QStringLiteral("\"DataPath\" Die Pfadangabe ist leer")},
        {"base folder missing", [&] { QDir(Root.path() + QStringLiteral("/data")).removeRecursively(); },
         QStringLiteral("\"DataPath\" Das Verzeichnis\r\n\"%1/data/\"\r\nexistiert nicht.").arg(Root.path())},
        {"no product definition", [&] { QFile::remove(Common + QStringLiteral("ProductDef.Fotavex.Standard.pd")); },
         QStringLiteral("Die Datei \"ProductDef.Fotavex.Standard*.pd\" konnte nicht geladen werden.\r\nDer Dateiname ist leer")},
        {"no system settings", [&] { QFile::remove(Common + QStringLiteral("Settings.Fotavex.System.Standard.xml")); },
         QStringLiteral("Datei \"%1Settings.Fotavex.System.Standard*.xml\" nicht gefunden.").arg(Common)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray err;
        // Runs the demo script again before each break, so that a case does not meet the file or
        // folder removed by the case before.
        ASSERT_EQ(FxTest::RunTool(QStringLiteral("bash"), {QStringLiteral(FX_TEST_SOURCE_DIR "/../scripts/demo-folder.sh"),
                                                           QStringLiteral(FX_BINARY_DIR), Root.path()}, nullptr, &err), 0);
        c.Break();
        QProcess* p = Start({QStringLiteral("/DebugLog")});
        // The fatal message waits for the user; the log is written before.
        const auto errors = [&] {
            // An XML parser turns a plain \r\n into \n, but keeps a \r written as a character
            // reference. Both forms end up as \r\n: "a\nb" becomes "a\r\nb" in the first step, and
            // "a\r\nb" becomes "a\r\r\nb", which the second step shortens again.
            return SystemErrors().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
        };
        // The result is ignored on purpose: after a timeout the comparison below fails and prints
        // the text that was found.
        WaitFor([&] { return errors() == c.Message; }, 30000);
        EXPECT_EQ(errors(), c.Message);
        EXPECT_FALSE(WindowOpen());
        // The process must be gone before the next case, whose start would otherwise meet a
        // running instance.
        p->kill();
        p->waitForFinished(20000);
    }
}

TEST_F(ProgramStartTest, TwoStartsAtOnceLeaveOneRunning)
{
    // Nothing waits for the first to listen, so the two start-ups overlap.
    QProcess* a = Start({});
    QProcess* b = Start({});
    ASSERT_TRUE(WaitFor([&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 30000));
    // The condition never holds, so this is a pause of about half a second that still handles
    // process events. It gives the remaining process time to end too, which the count below would
    // show as 0 instead of 1.
    WaitFor([] { return false; }, 500);
    const int running = int(a->state() == QProcess::Running) + int(b->state() == QProcess::Running);
    EXPECT_EQ(running, 1);
    QProcess* ended = a->state() == QProcess::NotRunning ? a : b;
    EXPECT_EQ(ended->exitCode(), 0) << ended->readAll().constData();
    // A third start later still finds the one that runs.
    QProcess* c = Start({QStringLiteral("x.jpg")});
    ASSERT_TRUE(c->waitForFinished(20000));
    EXPECT_EQ(c->exitCode(), 0);
    QProcess* alive = ended == a ? b : a;
    EXPECT_EQ(alive->state(), QProcess::Running);
    alive->terminate();
    EXPECT_TRUE(alive->waitForFinished(20000));
}

// The desktop ends the program while its start waits for the barcode server,
// before the main loop runs: the start ends as one in the main loop would,
// saving the settings, and the next start runs to its window as usual.
TEST_F(ProgramStartTest, TermDuringTheStartEndsItAndTheNextStartRuns)
{
    FX_REQUIRE_TOOL("python3");
    QTcpServer silent;   // takes the connection and never greets
    // No port is given, so the system picks a free one; serverPort is known only after this call
    // and goes into the settings below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(FxTest::WriteFile(Common + QStringLiteral("Settings.Fotavex.ftp.Barcode.Standard.xml"),
                                  QStringLiteral("<Barcode><FTPAccess><Server>127.0.0.1:%1</Server><User>fx</User>"
                                                 "<Password>pw</Password><Enabled>True</Enabled></FTPAccess></Barcode>")
                                      .arg(silent.serverPort())
                                      .toUtf8()));
    // Counts over all debug logs, unlike TraceText, since this test starts the program twice. The
    // sum is 0 after the first start and must reach 1 with the second.
    const auto windows = [&] {
        int n = 0;
        const QString folder = UserFolder + QStringLiteral("Log/");
        for (const QString& name : QDir(folder).entryList({QStringLiteral("Debug_*.log")})) {
            QFile f(folder + name);
            if (f.open(QIODevice::ReadOnly))
                n += int(f.readAll().count("Fenster ge"));
        }
        return n;
    };

    QProcess* first = Start({QStringLiteral("/DebugLog")});
    // A pending connection shows that the start has reached the silent server, so the signal below
    // arrives during that wait.
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, 30000)) << first->readAll().constData();
    first->terminate();
    // The server is still open here, so the program cannot get past the wait through a closed
    // connection.
    const bool ended = first->waitForFinished(10000);
    ASSERT_TRUE(ended) << "the start went on after the signal";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << first->readAll().constData();
    EXPECT_EQ(windows(), 0);
    EXPECT_FALSE(QFileInfo::exists(UserFolder + QStringLiteral("Log/StartupSystemError.xml")));
    EXPECT_EQ(PyRead(UserFolder + QStringLiteral("Settings.Fotavex.UserData.xml"), "print(r.tag)"), QStringLiteral("UserData"));

    // With the port closed, the second start no longer finds a server that accepts and stays
    // silent, though the settings still name it.
    silent.close();
    QProcess* second = Start({QStringLiteral("/DebugLog")});
    ASSERT_TRUE(WaitFor([&] { return windows() == 1; }, 30000)) << second->readAll().constData();
    second->terminate();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().constData();
}
