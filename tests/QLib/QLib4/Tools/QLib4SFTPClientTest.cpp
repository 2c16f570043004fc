// The SFTP client against Debian's OpenSSH server on loopback.
#include "QLib/QLib4/Tools/QLib4SFTPClient.h"
#include "CuttingRelay.h"
#include "support/SshdServer.h"
#include "support/TestHelpers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>

using namespace QLib4SFTPClient;

namespace {

struct TCall {
    int64_t Current, Total;
    bool operator==(const TCall& o) const { return Current == o.Current && Total == o.Total; }
};

using FxSshd::TCuttingRelay;

class SftpTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(FxSshd::TOptions()); }

    void StartServer(const FxSshd::TOptions& AOptions)
    {
        FX_START_SSHD(FServer, AOptions);
    }

    std::unique_ptr<TQLSFTPClient> Client(const QString& AKey, const QString& AType = "ssh-rsa",
                                          int APort = 0)
    {
        auto c = std::make_unique<TQLSFTPClient>("127.0.0.1", FServer->User(),
                                                 FServer->Password(), AKey);
        c->SetPort(APort ? APort : FServer->Port());
        c->SetServerKeyType(AType);
        c->SetTimeoutMs(10000);
        return c;
    }

    std::unique_ptr<TQLSFTPClient> Connected()
    {
        auto c = Client(FServer->Fingerprint("rsa"));
        c->Open();
        return c;
    }

    QString Remote(const QString& AName) const { return FServer->Home() + "/" + AName; }

    // A file that the server's user owns, as if an earlier upload left it.
    void Put(const QString& AName, const QByteArray& AData)
    {
        ASSERT_TRUE(FxTest::WriteFile(Remote(AName), AData));
        FServer->Give(FServer->Home());
    }

    std::unique_ptr<FxSshd::TServer> FServer;
};

TEST_F(SftpTest, RemoteFileOperations)
{
    auto c = Connected();
    ASSERT_TRUE(c->Active());
    EXPECT_EQ(c->GetCurrentDir(), FServer->Home());

    c->CreateDir(Remote("Fotavex"));
    EXPECT_THROW(c->CreateDir(Remote("Fotavex")), ESFTPError);
    Put("Fotavex/a.txt", "12345");
    EXPECT_TRUE(c->DirectoryExists(Remote("Fotavex")));
    EXPECT_TRUE(c->DirectoryExists(Remote("Fotavex/a.txt")));   // any entry, a file as well
    EXPECT_FALSE(c->DirectoryExists(Remote("missing")));
    EXPECT_TRUE(c->FileExists(Remote("Fotavex/a.txt")));
    EXPECT_FALSE(c->FileExists(Remote("Fotavex/b.txt")));
    EXPECT_EQ(c->FileSize(Remote("Fotavex/a.txt")), 5);
    EXPECT_THROW(c->FileSize(Remote("Fotavex/b.txt")), ESFTPError);
    EXPECT_GT(c->FileModifyTime(Remote("Fotavex/a.txt")), 40000.0);

    EXPECT_TRUE(c->Rename(Remote("Fotavex"), Remote("Fotavex.Upload")));
    EXPECT_FALSE(c->Rename(Remote("Fotavex"), Remote("Other")));
    EXPECT_TRUE(c->FileExists(Remote("Fotavex.Upload/a.txt")));

    char buf[16] = {};
    EXPECT_EQ(c->FileRead(Remote("Fotavex.Upload/a.txt"), buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), "123");
    EXPECT_EQ(c->FileRead(Remote("Fotavex.Upload/none.txt"), buf, 3), 0);
    c->FileWrite(Remote("Fotavex.Upload/a.txt"), "ab", 2);
    c->FileWrite(Remote("Fotavex.Upload/none.txt"), "ab", 2);   // left alone
    EXPECT_EQ(FxTest::ReadFile(Remote("Fotavex.Upload/a.txt")), "ab345");
    EXPECT_FALSE(QFile::exists(Remote("Fotavex.Upload/none.txt")));

    c->AppendTextToFile(Remote("Fotavex.Upload/log.txt"), QString::fromUtf8("Größe OK"));
    c->AppendTextToFile(Remote("Fotavex.Upload/log.txt"), "Upload OK");
    EXPECT_EQ(FxTest::ReadFile(Remote("Fotavex.Upload/log.txt")), "Gr\xf6\xdf" "e OK\r\nUpload OK\r\n");

    QTemporaryDir local;
    const QByteArray big = FxTest::NoiseBytes(100000, 7);
    Put("Fotavex.Upload/big.bin", big);
    c->FileDownload(Remote("Fotavex.Upload/big.bin"), local.filePath("big.bin"));
    EXPECT_EQ(FxTest::ReadFile(local.filePath("big.bin")), big);
    EXPECT_THROW(c->FileDownload(Remote("missing.bin"), local.filePath("big.bin")), ESFTPError);
    EXPECT_EQ(FxTest::ReadFile(local.filePath("big.bin")), big);   // the old file stays

    EXPECT_THROW(c->SetCurrentDir("/"), Exception);
    c->Close();
    EXPECT_FALSE(c->Active());
    EXPECT_THROW(c->FileSize(Remote("Fotavex.Upload/a.txt")), ESFTPError);
    EXPECT_TRUE(c->Open());   // again after Close
    EXPECT_TRUE(c->FileExists(Remote("Fotavex.Upload/a.txt")));
}

TEST_F(SftpTest, Listings)
{
    QDir(FServer->Home()).mkpath("root/Sub/Deep");
    QDir(FServer->Home()).mkpath("root/Other");
    for (const char* f : {"root/b.jpg", "root/A.JPG", "root/c.txt", "root/Sub/d.jpg",
                          "root/Sub/Deep/e.jpg"})
        ASSERT_TRUE(FxTest::WriteFile(Remote(f), "x"));
    auto c = Connected();
    const QString root = Remote("root");

    auto names = [](const IQLStrings& AList) {
        QStringList s;
        for (int i = 0; i < AList->Count(); ++i)
            s << AList->Strings(i);
        return s;
    };
    EXPECT_EQ(names(c->GetFileNameList(root, "*.jpg", {})), QStringList({"A.JPG", "b.jpg"}));
    EXPECT_EQ(names(c->GetFileNameList(root + "/", "*.jpg", fmSubDir)),
              QStringList({"A.JPG", "b.jpg", "Sub/d.jpg", "Sub/Deep/e.jpg"}));
    EXPECT_EQ(names(c->GetFileNameList(root, "*.txt", fmAbsPath)), QStringList({root + "/c.txt"}));
    EXPECT_EQ(names(c->GetFolderNameList(root, "*", fmSubDir)),
              QStringList({"Other/", "Sub/", "Sub/Deep/"}));
    EXPECT_EQ(names(c->GetFolderNameList(root, "D*", fmSubDir | fmAbsPath)),
              QStringList({root + "/Sub/Deep/"}));
    IQLStrings given = TQLStringList::Create();
    given->Add("kept");
    EXPECT_EQ(c->GetFileNameList(root, "c.*", {}, given), given);
    EXPECT_EQ(names(given), QStringList({"kept", "c.txt"}));
    EXPECT_EQ(c->GetFileNameList("", "*", fmSubDir)->Count(), 0);
    EXPECT_THROW(c->GetFileNameList(Remote("missing"), "*", {}, given), ESFTPError);
    EXPECT_EQ(names(given), QStringList({"kept", "c.txt"}));

    const std::vector<TQLFileInfo> entries = c->ReadFolder(root);
    ASSERT_EQ(entries.size(), 5u);
    for (const TQLFileInfo& e : entries) {
        EXPECT_EQ(e.IsFolder(), e.Name() == "Sub" || e.Name() == "Other") << e.Name().toStdString();
        if (!e.IsFolder()) {
            EXPECT_EQ(e.Size(), 1);
        }
    }
}

// A refused server never sees a login attempt: the password stays with us.
TEST_F(SftpTest, RefusesWrongFingerprintBeforeAnyPassword)
{
    const QString good = FServer->Fingerprint("rsa");
    ASSERT_EQ(good.size(), 47);
    const struct {
        QString Key, Type;
    } cases[] = {
        {good.toUpper(), "ssh-rsa"},
        {QString(good).replace(0, 2, good.startsWith("00") ? "11" : "00"), "ssh-rsa"},
        {"", "ssh-rsa"},
        {FServer->Fingerprint("ed25519"), "ssh-rsa"},   // another key of the server
        {good, "ssh-ed25519"},                          // the RSA print for the other key
        {"SHA256:" + QString(43, 'A'), "ssh-rsa"},
    };
    for (const auto& k : cases) {
        auto c = Client(k.Key, k.Type);
        try {
            c->Open();
            ADD_FAILURE() << "accepted " << k.Key.toStdString();
        } catch (const ESFTPError& e) {
            EXPECT_FALSE(e.Message().contains(FServer->Password()));
        }
        EXPECT_FALSE(c->Active());
    }
    const QByteArray log = FServer->Log();
    EXPECT_FALSE(log.contains("userauth-request")) << log.constData();
    EXPECT_FALSE(log.contains("password for")) << log.constData();
}

TEST_F(SftpTest, AcceptsTheConfiguredKeyOfAServerWithSeveral)
{
    const struct {
        QString Key, Type;
    } cases[] = {
        {FServer->Fingerprint("rsa"), "ssh-rsa"},
        {FServer->Fingerprint("ed25519"), "ssh-ed25519"},
        {FServer->Fingerprint("rsa", "sha256"), "ssh-rsa"},
        {FServer->Fingerprint("ed25519", "sha256"), "ssh-ed25519"},
    };
    for (const auto& k : cases) {
        auto c = Client(k.Key, k.Type);
        EXPECT_NO_THROW(c->Open()) << k.Key.toStdString();
        EXPECT_TRUE(c->Active());
    }
}

TEST_F(SftpTest, WrongPasswordFailsWithoutShowingIt)
{
    auto c = std::make_unique<TQLSFTPClient>("127.0.0.1", FServer->User(), "Wrong-Secret-77",
                                             FServer->Fingerprint("rsa"));
    c->SetPort(FServer->Port());
    try {
        c->Open();
        FAIL() << "logged in with a wrong password";
    } catch (const ESFTPError& e) {
        EXPECT_FALSE(e.Message().contains("Wrong-Secret-77"));
        EXPECT_TRUE(e.Message().contains(FServer->User()));
    }
}

TEST_F(SftpTest, UploadStepsAndProgress)
{
    auto c = Connected();
    std::vector<TCall> calls;
    c->SetOnProgress([&](TQLSFTPClient*, int64_t ACur, int64_t ATot) { calls.push_back({ACur, ATot}); });

    const QByteArray data = FxTest::NoiseBytes(65536, 1);
    TBytesReadStream s(data.constData(), data.size());
    int64_t pos = 0;
    EXPECT_TRUE(c->FileUpload(Remote("exact.zip"), &s, pos));
    EXPECT_EQ(pos, 65536);
    EXPECT_EQ(calls, (std::vector<TCall>{{32768, 65536}, {65536, 65536}, {65536, 65536}}));
    EXPECT_EQ(FxTest::ReadFile(Remote("exact.zip")), data);
    calls.clear();
    TBytesReadStream empty("", 0);
    pos = 0;
    EXPECT_TRUE(c->FileUpload(Remote("empty.zip"), &empty, pos));
    EXPECT_EQ(calls, (std::vector<TCall>{{0, 0}}));
    EXPECT_TRUE(QFile::exists(Remote("empty.zip")));
    EXPECT_EQ(QFileInfo(Remote("empty.zip")).size(), 0);

    // A larger file with a short last step.
    calls.clear();
    const QByteArray odd = FxTest::NoiseBytes(10 * 32768 + 123, 2);
    TBytesReadStream os(odd.constData(), odd.size());
    pos = 0;
    EXPECT_TRUE(c->FileUpload(Remote("odd.zip"), &os, pos));
    EXPECT_EQ(pos, odd.size());
    ASSERT_EQ(calls.size(), 11u);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].Current, std::min<int64_t>((int64_t(i) + 1) * 32768, odd.size()));
    EXPECT_EQ(FxTest::ReadFile(Remote("odd.zip")), odd);
}

TEST_F(SftpTest, FreshUploadReplacesALongerLeftover)
{
    Put("order.zip", FxTest::NoiseBytes(200000, 9));
    auto c = Connected();
    const QByteArray data = FxTest::NoiseBytes(70000, 3);
    TBytesReadStream s(data.constData(), data.size());
    int64_t pos = 0;
    EXPECT_TRUE(c->FileUpload(Remote("order.zip"), &s, pos));
    EXPECT_EQ(FxTest::ReadFile(Remote("order.zip")), data);

    // Resuming beyond what the server has starts at its size.
    Put("part.zip", data.left(40000));
    TBytesReadStream s2(data.constData(), data.size());
    std::vector<TCall> calls;
    c->SetOnProgress([&](TQLSFTPClient*, int64_t ACur, int64_t ATot) { calls.push_back({ACur, ATot}); });
    pos = 60000;
    EXPECT_TRUE(c->FileUpload(Remote("part.zip"), &s2, pos));
    EXPECT_EQ(pos, 70000);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().Current, 40000 + 30000);   // one step of the 30000 left
    EXPECT_EQ(FxTest::ReadFile(Remote("part.zip")), data);

    // A longer remote file met while resuming is cut to the stream's size.
    Put("long.zip", data + QByteArray(5000, 'x'));
    TBytesReadStream s3(data.constData(), data.size());
    pos = 70000;
    EXPECT_TRUE(c->FileUpload(Remote("long.zip"), &s3, pos));
    EXPECT_EQ(FxTest::ReadFile(Remote("long.zip")), data);
}

// A resume builds only on bytes of our own: a longer remote file, one that
// differs before the resume point, and one that a fresh start of ours never
// got to cut are all rewritten from 0; each case ended with the old content
// on the server reported as a success.
TEST_F(SftpTest, ResumeNeverKeepsForeignContent)
{
    const QByteArray data = FxTest::NoiseBytes(100000, 11);
    auto c = Connected();
    auto upload = [&](const char* AName, int64_t APos) {
        TBytesReadStream s(data.constData(), data.size());
        int64_t pos = APos;
        EXPECT_TRUE(c->FileUpload(Remote(AName), &s, pos)) << AName;
        EXPECT_EQ(pos, data.size()) << AName;
        EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Remote(AName))), FxTest::Sha256(data)) << AName;
    };
    // longer and foreign, resumed from its size
    Put("long.zip", FxTest::NoiseBytes(150000, 12));
    upload("long.zip", 150000);
    EXPECT_EQ(c->FilePos(), data.size());
    // shorter and foreign before the resume point
    Put("short.zip", FxTest::NoiseBytes(60000, 13));
    upload("short.zip", 60000);

    // Foreign at the start but ours in its last step: only the memory of
    // the unconfirmed fresh start tells it apart.
    Put("fresh.zip", FxTest::NoiseBytes(20000, 14) + data.mid(20000, 40000));
    ::chmod(QFile::encodeName(Remote("fresh.zip")).constData(), 0444);
    TBytesReadStream s(data.constData(), data.size());
    int64_t pos = 0;
    EXPECT_THROW(c->FileUpload(Remote("fresh.zip"), &s, pos), ESFTPError);   // the truncating open is refused
    EXPECT_EQ(c->FilePos(), 0);   // not the end of the upload before
    ::chmod(QFile::encodeName(Remote("fresh.zip")).constData(), 0644);
    upload("fresh.zip", c->FileSize(Remote("fresh.zip")));

    // our own bytes are resumed, not sent again
    Put("own.zip", data.left(50000));
    std::vector<TCall> calls;
    c->SetOnProgress([&](TQLSFTPClient*, int64_t ACur, int64_t ATot) { calls.push_back({ACur, ATot}); });
    upload("own.zip", 50000);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().Current, 50000 + 32768);
}

// Past its first window an upload writes several steps at once; progress
// still comes step by step from where the upload started, and the bytes
// land where they belong.
TEST_F(SftpTest, LargeUploadReportsEveryStep)
{
    const QByteArray data = FxTest::NoiseBytes(12 * 1024 * 1024 + 123, 16);
    auto c = Connected();
    const struct {
        const char* Name;
        int64_t Start;
    } cases[] = {{"fresh.zip", 0}, {"resumed.zip", 50000}};
    for (const auto& cs : cases) {
        if (cs.Start > 0)
            Put(cs.Name, data.left(cs.Start));
        std::vector<TCall> calls;
        c->SetOnProgress([&](TQLSFTPClient*, int64_t ACur, int64_t ATot) { calls.push_back({ACur, ATot}); });
        TBytesReadStream s(data.constData(), data.size());
        int64_t pos = cs.Start;
        EXPECT_TRUE(c->FileUpload(Remote(cs.Name), &s, pos)) << cs.Name;
        EXPECT_EQ(pos, data.size()) << cs.Name;
        EXPECT_EQ(c->UploadStart(), cs.Start) << cs.Name;
        const int64_t steps = (data.size() - cs.Start + 32767) / 32768;
        ASSERT_EQ(int64_t(calls.size()), steps) << cs.Name;
        for (size_t i = 0; i < calls.size(); ++i)
            ASSERT_EQ(calls[i], (TCall{std::min<int64_t>(cs.Start + (int64_t(i) + 1) * 32768, data.size()),
                                       data.size()}))
                << cs.Name << " step " << i;
        EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Remote(cs.Name))), FxTest::Sha256(data)) << cs.Name;
    }
}

// An upload over several channels that was cut may leave a hole below the
// remote size: the resume goes on at the first step that differs and sends
// nothing before it again.
TEST_F(SftpTest, ResumeFillsAHoleBelowTheRemoteSize)
{
    const QByteArray data = FxTest::NoiseBytes(3 * 1024 * 1024, 15);
    QByteArray holed = data.left(2621440);
    std::fill(holed.begin() + 1048576 + 100, holed.begin() + 1048576 + 40000, '\0');
    Put("holed.zip", holed);
    auto c = Connected();
    std::vector<TCall> calls;
    c->SetOnProgress([&](TQLSFTPClient*, int64_t ACur, int64_t ATot) { calls.push_back({ACur, ATot}); });
    TBytesReadStream s(data.constData(), data.size());
    int64_t pos = holed.size();
    EXPECT_TRUE(c->FileUpload(Remote("holed.zip"), &s, pos));
    EXPECT_EQ(pos, data.size());
    EXPECT_EQ(c->UploadStart(), 1048576);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().Current, 1048576 + 32768);
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Remote("holed.zip"))), FxTest::Sha256(data));
}

// A connection lost while logging in is a lost connection, not a refused
// login: the user must not be sent to check the password.
TEST_F(SftpTest, ConnectionLostDuringLoginIsReportedAsSuch)
{
    // What the client sends up to the host-key check, measured with a key
    // that ends the attempt right there.
    int64_t beforeLogin = 0;
    {
        TCuttingRelay relay(FServer->Port(), int64_t(1) << 40);
        auto c = Client(FServer->Fingerprint("ed25519"), "ssh-rsa", relay.Port());
        EXPECT_THROW(c->Open(), ESFTPError);
        c.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        beforeLogin = relay.Sent();
    }
    ASSERT_GT(beforeLogin, 0);
    TCuttingRelay relay(FServer->Port(), beforeLogin);
    auto c = Client(FServer->Fingerprint("rsa"), "ssh-rsa", relay.Port());
    try {
        c->Open();
        FAIL() << "logged in through a cut connection";
    } catch (const ESFTPError& e) {
        EXPECT_TRUE(relay.Cut());
        EXPECT_FALSE(e.Message().startsWith(QStringLiteral("Anmeldung als"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Verbindung zu 127.0.0.1 ist unterbrochen")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(c->Active());
}

TEST_F(SftpTest, UploadAbortedByTheHandlerResumes)
{
    QTemporaryDir local;
    const QByteArray data = FxTest::NoiseBytes(40 * 32768 + 777, 4);
    ASSERT_TRUE(FxTest::WriteFile(local.filePath("order.zip"), data));
    ::chmod(QFile::encodeName(local.filePath("order.zip")).constData(), 0444);

    auto c = Connected();
    int steps = 0;
    c->SetOnProgress([&](TQLSFTPClient*, int64_t, int64_t) {
        if (++steps == 5)
            throw EAbort("Benutzer Abbruch");
    });
    int64_t pos = 0;
    EXPECT_THROW(c->FileUpload(local.filePath("order.zip"), Remote("order.zip"), pos), EAbort);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(c->FilePos(), 5 * 32768);
    EXPECT_TRUE(c->ErrorMsg().isEmpty());
    EXPECT_TRUE(c->Active());   // the session stays usable

    c->SetOnProgress(nullptr);
    pos = c->FileSize(Remote("order.zip"));
    EXPECT_GE(pos, 5 * 32768);
    EXPECT_TRUE(c->FileUpload(local.filePath("order.zip"), Remote("order.zip"), pos));
    EXPECT_EQ(pos, data.size());
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Remote("order.zip"))), FxTest::Sha256(data));
}

TEST_F(SftpTest, UploadCutByTheNetworkResumesAfterReconnect)
{
    QTemporaryDir local;
    const QByteArray data = FxTest::NoiseBytes(8 * 1024 * 1024 + 5, 5);
    ASSERT_TRUE(FxTest::WriteFile(local.filePath("order.zip"), data));
    const QString key = FServer->Fingerprint("rsa");
    {
        TCuttingRelay relay(FServer->Port(), 3 * 1024 * 1024);
        auto c = Client(key, "ssh-rsa", relay.Port());
        c->Open();
        int64_t pos = 0;
        EXPECT_THROW(c->FileUpload(local.filePath("order.zip"), Remote("order.zip"), pos),
                     ESFTPError);
        EXPECT_TRUE(relay.Cut());
        EXPECT_EQ(pos, 0);
        EXPECT_FALSE(c->ErrorMsg().isEmpty());
        EXPECT_FALSE(c->Active());
        EXPECT_LT(c->FilePos(), data.size());
    }
    auto c = Client(key);
    c->Open();
    int64_t pos = c->FileSize(Remote("order.zip"));
    EXPECT_GT(pos, 0);
    EXPECT_LT(pos, data.size());
    EXPECT_TRUE(c->FileUpload(local.filePath("order.zip"), Remote("order.zip"), pos));
    EXPECT_EQ(pos, data.size());
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Remote("order.zip"))), FxTest::Sha256(data));
}

// A connection that breaks on the very first request of a resume must not
// pass for a missing file: that would start afresh, and the next attempt
// would cut off what the server already holds.
TEST_F(SftpTest, CutOnTheFirstRequestOfAResumeKeepsTheRemoteBytes)
{
    const QByteArray data = FxTest::NoiseBytes(4 * 1024 * 1024 + 11, 16);
    const QByteArray held = data.left(2 * 1024 * 1024);
    Put("order.zip", held);
    const QString key = FServer->Fingerprint("rsa");
    // What the client sends up to the end of Open, so that the next
    // connection can be cut right after it.
    int64_t opened = 0;
    {
        TCuttingRelay relay(FServer->Port(), int64_t(1) << 40);
        auto c = Client(key, "ssh-rsa", relay.Port());
        c->Open();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened = relay.Sent();
    }
    ASSERT_GT(opened, 0);
    TCuttingRelay relay(FServer->Port(), {opened, int64_t(1) << 40});
    auto c = Client(key, "ssh-rsa", relay.Port());
    c->Open();
    TBytesReadStream s(data.constData(), data.size());
    int64_t pos = held.size();
    EXPECT_THROW(c->FileUpload(Remote("order.zip"), &s, pos), ESFTPError);
    EXPECT_TRUE(relay.Cut());
    EXPECT_FALSE(c->Active());
    EXPECT_TRUE(c->FreshPending().isEmpty());
    EXPECT_EQ(FxTest::ReadFile(Remote("order.zip")), held);

    c->Open();
    pos = c->FileSize(Remote("order.zip"));
    EXPECT_TRUE(c->FileUpload(Remote("order.zip"), &s, pos));
    EXPECT_EQ(c->UploadStart(), held.size());
    EXPECT_EQ(FxTest::Sha256(FxTest::ReadFile(Remote("order.zip"))), FxTest::Sha256(data));
}

// A network that stops carrying anything in the middle of an upload ends it
// after the timeout instead of hanging the program.
TEST_F(SftpTest, StalledUploadTimesOut)
{
    QTemporaryDir local;
    ASSERT_TRUE(FxTest::WriteFile(local.filePath("order.zip"), FxTest::NoiseBytes(16 * 1024 * 1024, 6)));
    TCuttingRelay relay(FServer->Port(), 2 * 1024 * 1024, true);
    auto c = Client(FServer->Fingerprint("rsa"), "ssh-rsa", relay.Port());
    c->SetTimeoutMs(1500);
    c->Open();
    int64_t pos = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(c->FileUpload(local.filePath("order.zip"), Remote("order.zip"), pos), ESFTPError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_TRUE(relay.Cut());
    EXPECT_FALSE(c->ErrorMsg().isEmpty());
}

// A peer that accepts the connection and then says nothing must not hang
// the program.
TEST(SftpTimeout, SilentServerTimesOut)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    TQLSFTPClient c("127.0.0.1", "user", "secret", "aa:bb");
    c.SetPort(ntohs(a.sin_port));
    c.SetTimeoutMs(1000);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(c.Open(), ESFTPError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_FALSE(c.Active());
    ::close(fd);
}

TEST(SftpFingerprint, Md5AndSha256Forms)
{
    const QByteArray blob("\x00\x00\x00\x0bssh-ed25519", 15);
    const QString md5 = MD5Fingerprint(blob);
    EXPECT_TRUE(QRegularExpression("^([0-9a-f]{2}:){15}[0-9a-f]{2}$").match(md5).hasMatch()) << md5.toStdString();
    EXPECT_TRUE(SHA256Fingerprint(blob).startsWith("SHA256:"));
    EXPECT_FALSE(SHA256Fingerprint(blob).endsWith("="));
}

}   // namespace
