// The upload of an order zip to Debian's OpenSSH server on loopback, with a
// relay that cuts the connection where a test needs it.
#include "Order/UploadTask.h"
#include "Platform/TerminationSignals.h"
#include "QLib/QLib4/Tools/CuttingRelay.h"
#include "QLib/RTL/RtlWin1252.h"
#include "support/SshdServer.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kLoginFailed = QStringLiteral("Internet Verbindung konnte nicht aufgebaut werden.");
const QString kFolder = QStringLiteral("0007_2026-12-0042 CD01");

// The log's lines without their time stamps; the stamps are checked apart.
QStringList Events(const QStringList& ALog)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d (.*)$"));
    QStringList out;
    for (const QString& line : ALog) {
        const QRegularExpressionMatch m = stamp.match(line);
        out << (m.hasMatch() ? m.captured(1) : line);
    }
    return out;
}

QStringList Matching(const QStringList& AEvents, const QString& APrefix)
{
    QStringList out;
    for (const QString& e : AEvents)
        if (e.startsWith(APrefix))
            out << e;
    return out;
}

class TAskingState : public FxTest::TTestProgramState {
public:
    bool AskYesNo(const QString& AQuestion) override
    {
        Questions << AQuestion;
        return Answer;
    }
    QStringList Questions;
    bool Answer = false;
};

class UploadTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_START_SSHD(FServer);
        QDir(FServer->Home()).mkpath(QStringLiteral("Fotavex"));
        FServer->Give(FServer->Home());
        FZip = FLocal.filePath(QStringLiteral("2026-12-0042_001.zip"));
        TFileUploadTask::SetRetryTiming(0, 6);
    }
    void TearDown() override { TFileUploadTask::ResetRetryTiming(); }

    QString Base() const { return FServer->Home() + QStringLiteral("/Fotavex/"); }
    QString Final(const QString& AName) const { return Base() + kFolder + QLatin1Char('/') + AName; }
    QString Staging(const QString& AName) const
    {
        return Base() + kFolder + QStringLiteral(".Upload/") + AName;
    }
    // A file the server's user owns, as an earlier upload left it.
    void Put(const QString& APath, const QByteArray& AData)
    {
        ASSERT_TRUE(FxTest::WriteFile(APath, AData));
        FServer->Give(FServer->Home());
    }

    template <class T>
    void Prepare(T& ATask, const QString& AKey = QString())
    {
        ATask.SetServerKey(AKey.isEmpty() ? FServer->Fingerprint(QStringLiteral("rsa")) : AKey,
                           QStringLiteral("ssh-rsa"));
        ATask.SetTimeoutMs(10000);
        ATask.SetDefaultErrorMode(emContinue);
        ATask.SetOnProgress([this](TQLCustomTask* ASender, TProgressMode AMode, const QString& AMsg, bool&) {
            if (AMode == pmProgress && AMsg.isEmpty() && dynamic_cast<TFileUploadTask*>(ASender))
                FNames << ASender->GetName();
            else if (AMode == pmProgress && !AMsg.isEmpty())
                FMessages << AMsg;
        });
    }

    std::unique_ptr<TUploadTask> Upload(bool AReload, int APort = 0, const QString& APassword = QString(),
                                        const QString& AKey = QString())
    {
        auto t = std::make_unique<TUploadTask>(
            nullptr, QStringLiteral("127.0.0.1:%1").arg(APort ? APort : FServer->Port()), FServer->User(),
            APassword.isEmpty() ? FServer->Password() : APassword, false, kFolder, true, FZip, AReload);
        Prepare(*t, AKey);
        return t;
    }

    QStringList LocalLog() const
    {
        return RtlWin1252::ToUnicode(FxTest::ReadFile(FLocal.filePath(QStringLiteral("2026-12-0042_001.log"))))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    std::unique_ptr<FxSshd::TServer> FServer;
    QTemporaryDir FLocal;
    QString FZip;
    QStringList FNames, FMessages;
};

TEST(UploadBasisPath, FollowsTheLoginFolderAndTestMode)
{
    const struct {
        const char* Current;
        bool Test;
        const char* Base;
    } cases[] = {
        {"/home/lab", false, "/home/lab/Fotavex/"},
        {"/data", true, "/data/Test/Fotavex/"},
        {"/", false, "/"},
        {"/", true, "/Test/Fotavex/"},
        {"/srv/in/", false, "/srv/in/"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCustomUploadTask::MakeBasisPath(QString::fromLatin1(c.Current), c.Test),
                  QString::fromLatin1(c.Base))
            << c.Current << " " << c.Test;
}

TEST(UploadTaskNames, AsTheProgressDialogShowsThem)
{
    TUploadTask up(nullptr, "h", "u", "p", false, kFolder, true, "/tmp/x/2026-12-0042_001.zip", false);
    EXPECT_EQ(up.Name(), QStringLiteral("Bestellung auf Kolvar Server laden"));
    EXPECT_EQ(up.DstFolderName(), kFolder + "/");
    EXPECT_EQ(up.UploadFolderName(), kFolder + ".Upload/");
    TCheckUploadTask check(nullptr, "h", "u", "p", true, kFolder);
    EXPECT_EQ(check.Name(), QStringLiteral("Bestellung auf Kolvar Server prüfen"));
    EXPECT_FALSE(check.EnableLog());
    EXPECT_FALSE(check.AbortUpload());
    TFileUploadTask file(&up, "/tmp/x/2026-12-0042_001.zip", false);
    EXPECT_EQ(file.Name(), QStringLiteral("  \"2026-12-0042_001.zip\""));
    EXPECT_EQ(file.UploadTask(), &up);
}

// Whatever refuses the login, the user reads the one message, and the
// password reaches neither the message nor the log.
TEST_F(UploadTaskTest, EveryRefusedLoginGivesTheConnectionMessage)
{
    ASSERT_TRUE(FxTest::WriteFile(FZip, FxTest::NoiseBytes(5000, 1)));
    const QString good = FServer->Fingerprint(QStringLiteral("rsa"));
    QString otherByte = good;
    otherByte.replace(0, 2, good.startsWith(QLatin1String("00")) ? QStringLiteral("11") : QStringLiteral("00"));
    const struct {
        QString Key, Password;
    } cases[] = {
        {good.toUpper(), QString()},
        {otherByte, QString()},
        {good, QStringLiteral("Wrong-Secret-77")},
    };
    for (const auto& c : cases) {
        QFile::remove(FLocal.filePath(QStringLiteral("2026-12-0042_001.log")));
        auto t = Upload(false, 0, c.Password, c.Key);
        EXPECT_EQ(t->Execute(), trError);
        EXPECT_EQ(t->ErrorMsg(), kLoginFailed);
        const QStringList events = Events(LocalLog());
        EXPECT_EQ(events, QStringList({"Connection failure", "Error " + kLoginFailed}))
            << events.join('|').toStdString();
        const QByteArray raw = FxTest::ReadFile(FLocal.filePath(QStringLiteral("2026-12-0042_001.log")));
        EXPECT_FALSE(raw.contains(FServer->Password().toLatin1()));
        EXPECT_FALSE(raw.contains("Wrong-Secret-77"));
        EXPECT_TRUE(QFile::exists(FZip));
    }
}

TEST_F(UploadTaskTest, FreshUploadEndsInTheFinalFolderWithZipAndLog)
{
    const QByteArray zip = FxTest::NoiseBytes(3 * 1024 * 1024 + 17, 2);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    auto t = Upload(false);
    ASSERT_EQ(t->Execute(), trOK) << t->ErrorMsg().toStdString();

    EXPECT_FALSE(QFileInfo::exists(Base() + kFolder + ".Upload"));
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip));
    const QByteArray localLog = FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log"));
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.log"))), FxTest::Sha256(localLog));
    EXPECT_TRUE(localLog.endsWith("\r\n"));
    EXPECT_EQ(t->UploadFolderName(), kFolder + "/");
    EXPECT_EQ(t->BasisPath(), Base());

    const QStringList log = LocalLog();
    for (const QString& line : log)
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d \\S").match(line).hasMatch())
            << line.toStdString();
    const QStringList events = Events(log);
    ASSERT_EQ(events.size(), 6) << events.join('|').toStdString();
    EXPECT_EQ(events[0], "Connection OK");
    EXPECT_EQ(events[1], "Upload Start New");
    EXPECT_EQ(events[2], "Start File " + FZip);
    EXPECT_TRUE(QRegularExpression("^Time \\d+,\\d\\d sek   Size 3\\.072 KByte   Speed [\\d.]+ Byte/sek$")
                    .match(events[3])
                    .hasMatch())
        << events[3].toStdString();
    EXPECT_EQ(events[4], "Upload OK");
    EXPECT_EQ(events[5], "Upload Finished");

    ASSERT_FALSE(FNames.isEmpty());
    EXPECT_EQ(FNames.last(), "2026-12-0042_001.zip   3.072 KB von 3.072 KB   100%");
    // About ten a second, not one per step of 32768 bytes.
    EXPECT_LT(FNames.size(), 97);

    // The earlier log goes on after an empty line when the zip is sent again.
    auto again = Upload(false);
    ASSERT_EQ(again->Execute(), trOK) << again->ErrorMsg().toStdString();
    const QStringList second = Events(RtlWin1252::ToUnicode(FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log")))
                                          .split("\r\n"));
    ASSERT_GT(second.size(), 8);
    EXPECT_EQ(second[6], "");
    EXPECT_EQ(second[7], "Connection OK");
    EXPECT_EQ(second[8], "Upload Start Repeat");
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip));
}

// A far server answers late: the window goes on turning while the upload
// waits for it, not only between the steps it sends.
TEST_F(UploadTaskTest, WindowTurnsWhileTheServerIsSlowToAnswer)
{
    // More than the server's window, so that the writes also wait for the
    // server to make room.
    const QByteArray zip = FxTest::NoiseBytes(3 * 1024 * 1024 + 5, 4);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    // Every answer of the server is held back this long: waited for in one
    // piece, each would stop the window at least that long. The bound is
    // that delay, not a speed; it is long enough that a busy machine's own
    // pauses (over 300 ms seen) stay below it. How short the gaps really
    // are is measured in bench/UploadBench.
    constexpr int kDelayMs = 600;
    FxSshd::TCuttingRelay relay(FServer->Port(), int64_t(1) << 40);
    relay.SetAnswerDelay(kDelayMs);
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    auto t = Upload(false, relay.Port());
    since.start();
    tick.start();
    ASSERT_EQ(t->Execute(), trOK) << t->ErrorMsg().toStdString();
    tick.stop();
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip));
    EXPECT_LT(longest, kDelayMs);
}

// The transfer runs beside the window; the Cancel given there must still
// stop it at once, with no further attempt, and leave what a resume needs.
TEST_F(UploadTaskTest, CancelDuringTheTransferEndsItAtOnce)
{
    ASSERT_TRUE(FxTest::WriteFile(FZip, FxTest::NoiseBytes(24 * 1024 * 1024, 5)));
    TFileUploadTask::SetRetryTiming(1000, 6);
    auto t = Upload(false);
    // At the first name that shows bytes moved: a later one may come only
    // when a fast machine has sent the whole zip.
    t->SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString& AMsg, bool& AAbort) {
        if (AMode == pmProgress && !AMsg.isEmpty())
            FMessages << AMsg;
        if (AMode == pmProgress && AMsg.isEmpty() && dynamic_cast<TFileUploadTask*>(ASender)
            && ASender->GetName().contains(QStringLiteral(" KB von ")))
            AAbort = true;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(t->Execute(), trUserAbort);
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(FMessages.filter(QStringLiteral("Reopen")).isEmpty()) << FMessages.join('|').toStdString();
    const QStringList events = Events(LocalLog());
    EXPECT_EQ(Matching(events, "Upload Error ").size(), 0) << events.join('|').toStdString();
    EXPECT_TRUE(events.contains("Error Benutzer Abbruch"));
    EXPECT_TRUE(QFile::exists(FZip));
    EXPECT_LT(QFileInfo(Staging("2026-12-0042_001.zip")).size(), 24 * 1024 * 1024);
    // The log still went up, over the connection the cancel left usable.
    EXPECT_TRUE(QFile::exists(Staging("2026-12-0042_001.log")));
}

// What the server holds before the upload, and what becomes of it.
TEST_F(UploadTaskTest, RemoteLeftoversAreResumedSkippedOrReplaced)
{
    const QByteArray zip = FxTest::NoiseBytes(1024 * 1024, 3);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    // Full size, but one step in the middle never arrived: what a cut upload
    // over several channels leaves.
    QByteArray holed = zip;
    std::fill(holed.begin() + 524288, holed.begin() + 524288 + 32768, '\0');
    const struct {
        const char* Name;
        bool Reload;
        QByteArray Remote;
        QStringList Expected;   // events after "Upload Start Continue", before the time line
        const char* SizeKB;     // moved in the one attempt
    } cases[] = {
        {"resume", true, zip.left(614400), {"Reopen Position 614400", "Start File " + FZip}, "424"},
        {"complete", true, zip, {"Reopen Position 1048576", "Start File " + FZip}, "0"},
        {"full size with a hole", true, holed, {"Reopen Position 1048576", "Start File " + FZip}, "512"},
        {"same size, sent again", false, FxTest::NoiseBytes(zip.size(), 4), {"Start File " + FZip}, "1.024"},
        {"longer old file", false, FxTest::NoiseBytes(3 * 1024 * 1024, 5), {"Start File " + FZip}, "1.024"},
        {"foreign start", true, FxTest::NoiseBytes(300000, 6), {"Reopen Position 300000", "Start File " + FZip}, "1.024"},
    };
    for (const auto& c : cases) {
        QDir(Base()).removeRecursively();
        QFile::remove(FLocal.filePath("2026-12-0042_001.log"));
        Put(Staging("2026-12-0042_001.zip"), c.Remote);
        auto t = Upload(c.Reload);
        ASSERT_EQ(t->Execute(), trOK) << c.Name << ": " << t->ErrorMsg().toStdString();
        EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip)) << c.Name;
        const QStringList events = Events(LocalLog());
        const int from = int(events.indexOf("Upload Start Continue"));
        const int to = int(events.indexOf("Upload Finished"));
        ASSERT_GE(from, 0) << c.Name;
        ASSERT_GT(to, from) << c.Name;
        QStringList between = events.mid(from + 1, to - from - 1);
        ASSERT_GE(between.size(), 2) << c.Name;
        EXPECT_EQ(between.takeLast(), "Upload OK") << c.Name;
        const QString timeLine = between.takeLast();
        EXPECT_TRUE(timeLine.contains(QStringLiteral("   Size %1 KByte   ").arg(c.SizeKB)))
            << c.Name << ": " << timeLine.toStdString();
        EXPECT_EQ(between, c.Expected) << c.Name << ": " << between.join('|').toStdString();
        EXPECT_EQ(events.last(), "Upload Finished") << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Base() + kFolder + ".Upload")) << c.Name;
    }
}

TEST_F(UploadTaskTest, CutConnectionResumesAtTheRemoteSize)
{
    const QByteArray zip = FxTest::NoiseBytes(6 * 1024 * 1024 + 3, 7);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    FxSshd::TCuttingRelay relay(FServer->Port(), {2 * 1024 * 1024, int64_t(1) << 40});
    auto t = Upload(false, relay.Port());
    ASSERT_EQ(t->Execute(), trOK) << t->ErrorMsg().toStdString();
    EXPECT_TRUE(relay.Cut());
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip));

    const QStringList events = Events(LocalLog());
    const QStringList reopen = Matching(events, "Upload Reopen Position ");
    ASSERT_EQ(reopen.size(), 1) << events.join('|').toStdString();
    const int64_t resumed = reopen[0].mid(23).toLongLong();
    EXPECT_GT(resumed, 0);
    EXPECT_LT(resumed, zip.size());
    EXPECT_EQ(Matching(events, "Upload Error ").size(), 1);
    EXPECT_TRUE(FMessages.contains("Reopen Connected"));
    EXPECT_TRUE(FMessages.contains("Reopen #1  wait 2/2"));
    // The second connection carries the rest and little more.
    const int64_t rest = zip.size() - resumed;
    EXPECT_GE(relay.SentOn(1), rest);
    EXPECT_LT(relay.SentOn(1), rest + 512 * 1024);
}

// Only the final name tells the lab that the package is complete: a refused
// rename must fail the upload and leave the zip for the next attempt.
TEST_F(UploadTaskTest, RefusedFinalRenameFailsTheUpload)
{
    const QByteArray zip = FxTest::NoiseBytes(200000, 8);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    QDir(Base()).mkpath(kFolder + ".Upload");
    FServer->Give(FServer->Home());
    ::chmod(QFile::encodeName(Base()).constData(), 0555);
    auto t = Upload(false);
    EXPECT_EQ(t->Execute(), trError);
    ::chmod(QFile::encodeName(Base()).constData(), 0755);
    EXPECT_FALSE(t->ErrorMsg().isEmpty());
    EXPECT_TRUE(QFile::exists(FZip));
    EXPECT_FALSE(QFileInfo::exists(Base() + kFolder));
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Staging("2026-12-0042_001.zip"))), FxTest::Sha256(zip));
    const QStringList events = Events(LocalLog());
    EXPECT_TRUE(events.contains("Upload OK"));
    EXPECT_FALSE(events.contains("Upload Finished"));
    EXPECT_EQ(events.last(), "Error " + t->ErrorMsg());
    // The log went into the staging folder.
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Staging("2026-12-0042_001.log"))),
              FxTest::Sha256(FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log"))));
}

// The lab reads any ".log" in the final folder: a connection lost inside
// the log's transfer must leave the whole log there or none.
TEST_F(UploadTaskTest, CutLogUploadLeavesNoShortLog)
{
    const QByteArray zip = FxTest::NoiseBytes(1024 * 1024, 12);
    const struct {
        const char* Name;
        int64_t Later;   // bytes allowed on the connections after the cut
        bool Complete;
    } cases[] = {
        {"server back", int64_t(1) << 40, true},
        {"server gone", 0, false},
    };
    for (const auto& c : cases) {
        QDir(Base()).removeRecursively();
        QDir(Base()).mkpath(QStringLiteral("."));
        FServer->Give(FServer->Home());
        ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
        // An earlier attempt's long log, so that the cut falls into its transfer.
        QByteArray earlier;
        while (earlier.size() < 4 * 1024 * 1024)
            earlier += "2026-12-01 10-00-00 Upload Reopen Position 1234567890 aus einem langen Versuch\r\n";
        ASSERT_TRUE(FxTest::WriteFile(FLocal.filePath("2026-12-0042_001.log"), earlier));
        FxSshd::TCuttingRelay relay(FServer->Port(), {3 * 1024 * 1024, c.Later});
        auto t = Upload(false, relay.Port());
        ASSERT_EQ(t->Execute(), trOK) << c.Name << ": " << t->ErrorMsg().toStdString();
        EXPECT_TRUE(relay.Cut()) << c.Name;
        EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip)) << c.Name;
        if (c.Complete) {
            EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.log"))),
                      FxTest::Sha256(FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log"))))
                << c.Name;
            EXPECT_FALSE(QFileInfo::exists(Final("2026-12-0042_001.log.part"))) << c.Name;
        } else {
            EXPECT_FALSE(QFileInfo::exists(Final("2026-12-0042_001.log"))) << c.Name;
        }
    }
}

TEST_F(UploadTaskTest, SixFailedAttemptsGiveUp)
{
    ASSERT_TRUE(FxTest::WriteFile(FZip, FxTest::NoiseBytes(8 * 1024 * 1024, 9)));
    // Every connection dies soon after the login.
    FxSshd::TCuttingRelay relay(FServer->Port(), {300 * 1024});
    auto t = Upload(false, relay.Port());
    EXPECT_EQ(t->Execute(), trError);
    EXPECT_EQ(t->ErrorMsg(), QStringLiteral("Die Datenübertragung auf den Kolvar Server ist wegen eines "
                                            "Verbindungsabbruches fehlgeschlagen! "));
    const QStringList events = Events(LocalLog());
    EXPECT_EQ(Matching(events, "Time ").size(), 6) << events.join('|').toStdString();
    EXPECT_EQ(Matching(events, "Upload Reopen Position ").size(), 5);
    EXPECT_TRUE(events.contains("Upload Failed"));
    EXPECT_FALSE(events.contains("Upload OK"));
    // The log is sent after the error over a new connection.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(events.size() - 2), QStringList({"Error " + t->ErrorMsg(), "Connection OK"}))
        << events.join('|').toStdString();
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Staging("2026-12-0042_001.log"))),
              FxTest::Sha256(FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log"))));
    // Pauses of 2, 8, 32, 128 and 512 steps between the attempts.
    for (const char* last : {"Reopen #1  wait 2/2", "Reopen #2  wait 8/8", "Reopen #3  wait 32/32",
                             "Reopen #4  wait 128/128", "Reopen #5  wait 512/512"})
        EXPECT_TRUE(FMessages.contains(QString::fromLatin1(last))) << last;
    EXPECT_FALSE(FMessages.contains("Reopen #6  wait 1/2048"));
    EXPECT_EQ(FMessages.filter(QRegularExpression("^Reopen #\\d+  wait ")).size(), 2 + 8 + 32 + 128 + 512);
    EXPECT_TRUE(QFile::exists(FZip));
    EXPECT_TRUE(QFileInfo::exists(Base() + kFolder + ".Upload"));
}

// The desktop ends the program while the upload waits: in a pause between
// attempts (the real pauses of 2, 8, 32 ... seconds), or for a server that
// no longer answers. The child runs the upload as the progress window does,
// turning the event loop at every report; the parent sends the signal.
TEST_F(UploadTaskTest, TerminationSignalCancelsAWaitingUpload)
{
    const QByteArray childKind = qgetenv("FX_UPLOAD_CHILD_KIND");
    const QString childDir = QString::fromLocal8Bit(qgetenv("FX_UPLOAD_CHILD_DIR"));
    if (!childKind.isEmpty()) {
        Platform::QuitOnTerminationSignals();
        TFileUploadTask::ResetRetryTiming();
        FZip = childDir + QStringLiteral("/2026-12-0042_001.zip");
        ASSERT_TRUE(FxTest::WriteFile(FZip, FxTest::NoiseBytes(1024 * 1024, 3)));
        // Every connection dies, or stalls, soon after the login; or the
        // server falls silent in the handshake.
        FxSshd::TCuttingRelay relay(FServer->Port(), {childKind == "silent" ? 0 : 300 * 1024}, childKind != "pause");
        auto t = Upload(false, relay.Port());
        // The program's own time-out: the end must not wait for it.
        t->SetTimeoutMs(30000);
        bool marked = false;
        t->SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString& AMsg, bool&) {
            const bool waiting = childKind == "pause"    ? AMsg.startsWith(QStringLiteral("Reopen #1  wait"))
                                 : childKind == "silent" ? AMode == pmStarted && ASender == t.get()
                                                         : AMode == pmStarted && dynamic_cast<TFileUploadTask*>(ASender);
            if (waiting && !marked) {
                QFile marker(childDir + QStringLiteral("/waiting"));
                marked = marker.open(QIODevice::WriteOnly);
            }
            ProcessTaskEvents();
        });
        QTimer::singleShot(0, [&] { t->Execute(); });
        QCoreApplication::exec();
        QFile out(childDir + QStringLiteral("/result"));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number(int(t->TaskResult()))
                      + (QFileInfo::exists(Base() + kFolder + ".Upload") ? " staging" : " gone"));
        return;
    }
    for (const char* kind : {"pause", "stalled", "silent"}) {
        const bool silent = QByteArray(kind) == "silent";
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FX_UPLOAD_CHILD_KIND"), QString::fromLatin1(kind));
        env.insert(QStringLiteral("FX_UPLOAD_CHILD_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=UploadTaskTest.TerminationSignalCancelsAWaitingUpload")});
        ASSERT_TRUE(child.waitForStarted(10000)) << kind;
        QElapsedTimer t;
        t.start();
        const QString marker = dir.filePath(QStringLiteral("waiting"));
        while (!QFileInfo::exists(marker) && t.elapsed() < 60000 && child.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(marker)) << kind << child.readAll().constData();
        // Well inside the pause, or the stalled connection's wait.
        QThread::msleep(QByteArray(kind) == "pause" ? 300 : 1500);
        child.terminate();
        const bool ended = child.waitForFinished(10000);
        if (!ended)
            child.kill();
        ASSERT_TRUE(ended) << kind << ": the program did not end";
        QFile result(dir.filePath(QStringLiteral("result")));
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << kind << ": nothing written at the end";
        // As a Cancel leaves it: the zip for a resume, the staging folder on
        // the server (none before the login), and the log beside the zip
        // saying why it ended and that it did not go up.
        EXPECT_EQ(result.readAll(), QByteArray::number(int(trUserAbort)) + (silent ? " gone" : " staging")) << kind;
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("2026-12-0042_001.zip")))) << kind;
        const QStringList events = Events(
            RtlWin1252::ToUnicode(FxTest::ReadFile(dir.filePath(QStringLiteral("2026-12-0042_001.log"))))
                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
        const QStringList end = silent ? QStringList{"Error Benutzer Abbruch"}
                                       : QStringList{"Error Benutzer Abbruch", "Log Upload Failed"};
        ASSERT_GE(events.size(), end.size()) << kind;
        EXPECT_EQ(events.mid(events.size() - end.size()), end) << kind << events.join('|').toStdString();
        EXPECT_FALSE(events.contains("Upload Failed")) << kind;
    }
}

// A server that takes the connection and then stays silent moves no byte
// that would bring a report: the Cancel must still end the upload within
// seconds, in the handshake as in the transfer, with no new connection for
// the log, and leave what a resume needs.
TEST_F(UploadTaskTest, CancelAgainstASilentServerEndsWithinSeconds)
{
    const struct {
        const char* Name;
        int64_t Limit;   // bytes from the client before the silence
        bool Staging;
    } cases[] = {
        {"in the handshake", 0, false},
        {"in the transfer", 300 * 1024, true},
    };
    for (const auto& c : cases) {
        QDir(Base()).removeRecursively();
        QDir(Base()).mkpath(QStringLiteral("."));
        FServer->Give(FServer->Home());
        QFile::remove(FLocal.filePath("2026-12-0042_001.log"));
        ASSERT_TRUE(FxTest::WriteFile(FZip, FxTest::NoiseBytes(4 * 1024 * 1024, 13)));
        FxSshd::TCuttingRelay relay(FServer->Port(), {c.Limit}, true);
        auto t = Upload(false, relay.Port());
        t->SetTimeoutMs(30000);
        QElapsedTimer silence, sinceCancel;
        t->SetOnProgress([&](TQLCustomTask*, TProgressMode, const QString&, bool& AAbort) {
            if (!relay.Cut() || sinceCancel.isValid())
                return;
            if (!silence.isValid())
                silence.start();
            else if (silence.elapsed() > 1000) {
                sinceCancel.start();
                AAbort = true;
            }
        });
        QElapsedTimer whole;
        whole.start();
        EXPECT_EQ(t->Execute(), trUserAbort) << c.Name << ": " << t->ErrorMsg().toStdString();
        ASSERT_TRUE(sinceCancel.isValid()) << c.Name;
        EXPECT_LT(sinceCancel.elapsed(), 10000) << c.Name;
        // Less than the time-out: the Cancel came inside the silence.
        EXPECT_LT(whole.elapsed(), 25000) << c.Name;
        EXPECT_TRUE(QFile::exists(FZip)) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Base() + kFolder + ".Upload"), c.Staging) << c.Name;
        const QStringList events = Events(LocalLog());
        EXPECT_TRUE(events.contains("Error Benutzer Abbruch")) << c.Name << events.join('|').toStdString();
        EXPECT_FALSE(events.contains("Upload Failed")) << c.Name;
        EXPECT_EQ(Matching(events, "Upload Reopen").size(), 0) << c.Name;
    }
}

// The desktop ends the program just after the package became complete:
// every answer is late, so the log's transfer waits, and it still goes up
// over the connection that is open.
TEST_F(UploadTaskTest, LogGoesUpAtTheProgramsEndOverTheOpenConnection)
{
    ASSERT_TRUE(FxTest::WriteFile(FZip, FxTest::NoiseBytes(200000, 14)));
    FxSshd::TCuttingRelay relay(FServer->Port(), int64_t(1) << 40);
    relay.SetAnswerDelay(30);
    Platform::QuitOnTerminationSignals();
    auto t = Upload(false, relay.Port());
    bool raised = false;
    t->SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString&, bool&) {
        if (ASender == t.get() && AMode == pmClosed && !raised) {
            raised = true;
            ::raise(SIGTERM);
        }
    });
    const TTaskResult result = t->Execute();
    QCoreApplication::processEvents();
    Platform::ResetTerminationRequest();
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::signal(sig, SIG_DFL);
    ASSERT_TRUE(raised);
    EXPECT_EQ(result, trOK) << t->ErrorMsg().toStdString();
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.log"))),
              FxTest::Sha256(FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log"))));
    EXPECT_EQ(Events(LocalLog()).last(), "Upload Finished");
}

// The Cancel at the very last report of a complete upload has nothing left
// to stop: the result stays, and nothing is raised.
TEST_F(UploadTaskTest, CancelAtTheLastReportOfACompleteUploadChangesNothing)
{
    const QByteArray zip = FxTest::NoiseBytes(200000, 15);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    auto t = Upload(false);
    t->SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString&, bool& AAbort) {
        if (ASender == t.get() && AMode == pmFinished)
            AAbort = true;
    });
    TTaskResult result = trNone;
    EXPECT_NO_THROW(result = t->Execute());
    EXPECT_EQ(result, trOK) << t->ErrorMsg().toStdString();
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip));
    EXPECT_TRUE(QFile::exists(Final("2026-12-0042_001.log")));
}

// A resumed upload whose staging folder is gone may have been delivered by
// a run that never heard the server's answer to the final rename. The lab's
// folders and the record that the rename was asked for this zip decide; a
// zip built anew, or sent again on purpose, goes up.
TEST_F(UploadTaskTest, ResumeWithoutStagingFolderDecidesFromTheLabsFolders)
{
    const QByteArray zip = FxTest::NoiseBytes(150000, 17);
    const QString note = TUploadTask::RenameNoteFileName(FZip);
    const struct {
        const char* Name;
        bool Delivered;   // by an earlier run of this test
        std::function<void()> Then;
        bool Reload;
        const char* Start;
    } cases[] = {
        {"whole zip in the final folder", true, [&] { QFile::remove(note); }, true, "Upload Already Finished"},
        {"rename asked, the lab took the folder", true, [&] { QDir(Base() + kFolder).removeRecursively(); }, true,
         "Upload Already Finished"},
        {"rename asked for a zip built since", true,
         [&] {
             QDir(Base() + kFolder).removeRecursively();
             QThread::msleep(20);
             ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
         },
         true, "Upload Start New"},
        {"a shorter zip in the final folder", false,
         [&] { Put(Final("2026-12-0042_001.zip"), zip.left(1000)); }, true, "Upload Start Repeat"},
        {"sent again on purpose", true, [] {}, false, "Upload Start Repeat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Base()).removeRecursively();
        QDir(Base()).mkpath(QStringLiteral("."));
        FServer->Give(FServer->Home());
        QFile::remove(FLocal.filePath("2026-12-0042_001.log"));
        QFile::remove(note);
        ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
        if (c.Delivered) {
            ASSERT_EQ(Upload(false)->Execute(), trOK);
            EXPECT_TRUE(QFile::exists(note));
        }
        c.Then();
        auto t = Upload(c.Reload);
        ASSERT_EQ(t->Execute(), trOK) << t->ErrorMsg().toStdString();
        const QString log = RtlWin1252::ToUnicode(FxTest::ReadFile(FLocal.filePath("2026-12-0042_001.log")));
        const QStringList events = Events(log.split(QStringLiteral("\r\n\r\n")).last().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
        const bool found = QByteArray(c.Start) == "Upload Already Finished";
        EXPECT_TRUE(events.contains(c.Start)) << events.join('|').toStdString();
        EXPECT_EQ(t->FoundDelivered(), found);
        EXPECT_EQ(Matching(events, "Start File ").size(), found ? 0 : 1) << events.join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(Base() + kFolder + ".Upload"));
        if (QFileInfo::exists(Base() + kFolder)) {
            EXPECT_EQ(FxTest::ReadFile(Final("2026-12-0042_001.zip")), zip);
        }
    }
}

TEST_F(UploadTaskTest, CheckAsksOnlyForAPackageOnTheServer)
{
    TAskingState state;
    const struct {
        bool Present;
        bool Answer;
        bool Asked;
        bool Abort;
    } cases[] = {
        {false, false, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        QDir(Base()).removeRecursively();
        QDir().mkpath(Base() + (c.Present ? kFolder : QStringLiteral("other")));
        FServer->Give(FServer->Home());
        state.Questions.clear();
        state.Answer = c.Answer;
        TCheckUploadTask t(nullptr, QStringLiteral("127.0.0.1:%1").arg(FServer->Port()), FServer->User(),
                           FServer->Password(), false, kFolder);
        Prepare(t);
        ASSERT_EQ(t.Execute(), trOK) << t.ErrorMsg().toStdString();
        EXPECT_EQ(t.AbortUpload(), c.Abort);
        if (c.Asked)
            EXPECT_EQ(state.Questions,
                      QStringList({QString::fromUtf8("Das Projekt \"") + kFolder
                                   + QString::fromUtf8("/\" wurde bereits hoch geladen.\r\nMöchten Sie die "
                                                       "Daten wirklich noch einmal senden?")}));
        else
            EXPECT_TRUE(state.Questions.isEmpty());
        EXPECT_EQ(t.SFTPClient(), nullptr);   // disconnected at the end
    }
}

}   // namespace

// The photographer presses Abbrechen as the last step asks the slow server
// to give the package its final name: the rename is the lab's word that
// the package is whole, so it is waited for, and the upload stands.
TEST_F(UploadTaskTest, CancelWhileTheFinalRenameIsAnsweredChangesNothing)
{
    const QByteArray zip = FxTest::NoiseBytes(100000, 16);
    ASSERT_TRUE(FxTest::WriteFile(FZip, zip));
    FxSshd::TCuttingRelay relay(FServer->Port(), int64_t(1) << 40);
    relay.SetAnswerDelay(150);
    auto t = Upload(false, relay.Port());
    bool pressed = false;
    t->SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString&, bool& AAbort) {
        if (AMode == pmStarted && ASender->GetName() == QStringLiteral("Upload abschließen"))
            pressed = true;
        // the dialog hands the Cancel to the next report there is
        if (pressed && AMode != pmStarted)
            AAbort = true;
    });
    const TTaskResult result = t->Execute();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(result, trOK) << t->ErrorMsg().toStdString();
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Final("2026-12-0042_001.zip"))), FxTest::Sha256(zip));
    EXPECT_FALSE(QFileInfo::exists(Base() + kFolder + QStringLiteral(".Upload")));
    EXPECT_EQ(Events(LocalLog()).last(), "Upload Finished");
}
