// The start-up sequence, the settings files and the update hooks of the
// application base, driven in-process with a small derived application.
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gmock/gmock.h>
#include <thread>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {
using FxTest::ReadFile;
using FxTest::WriteFile;

// One settings class per id, so that a test can register several.
template <int Id>
class TSettingT : public TQLSetting {
public:
    // The id goes into the name and so into the file mask: id 1 looks for
    // Settings.Fotavex.Alpha1*.xml. Two instantiations therefore never share a file.
    TSettingT(const QString& AProgramName, TQLLog* ALog) : TQLSetting(AProgramName, ALog)
    {
        SetName(QStringLiteral("Alpha%1").arg(Id));
        SetMode(smReadWrite);
    }
    QString Value;
    int32_t Number = 0;
    int LoadedCount = 0;

protected:
    // These values differ from the member initialisers and from the files the tests write, so a
    // test can tell whether a value came from here or from a file.
    void SetDefaults() override
    {
        Value = QStringLiteral("default");
        Number = -1;
    }
    // The order matters to the read error test: Value is already assigned when a bad Number
    // throws.
    void ReadXML(TQLXMLNode ARoot) override
    {
        Value = ARoot.ChildText(QStringLiteral("Value"));
        Number = ARoot.ChildInt(QStringLiteral("Number"));
    }
    void WriteXML(TQLXMLNode ARoot) override
    {
        ARoot.SetChildText(QStringLiteral("Value"), Value);
        ARoot.SetChildInt(QStringLiteral("Number"), Number);
        // ReadXML ignores this element and no test file contains it. Finding it in a file proves
        // that the file was written by the application.
        ARoot.SetChildBool(QStringLiteral("Flag"), true);
    }
    // Counts completed reads; a read that breaks off with an error must not get here.
    void Loaded() override { ++LoadedCount; }
};

// Replaces the hooks of the application base with recorders. Calls keeps the order in which the
// start reaches them, and the public members let a test choose what each hook answers or throws.
class TTestAppl : public TQLApplication {
public:
    TTestAppl()
    {
        SetCompanyName(QStringLiteral("Kolvar"));
        SetProgramName(QStringLiteral("Fotavex"));
        SetVersionName(QStringLiteral("2.0"));
        // Starts with no switches; a test that needs some sets its own list before Initialize.
        SetParameters({});
    }
    QStringList Messages;
    QStringList Calls;
    // One entry per call, so the application's own list and a later hand-over from a second start
    // can be told apart.
    QList<QStringList> ReceivedParameters;
    bool UpdateFound = false;
    QString UpdateVersion = QStringLiteral("2.1");
    QString UpdateFile = QStringLiteral("setup.sh");
    std::function<void()> OnInit;
    // While this is unset, a download counts as failed.
    std::function<bool(const QString&)> OnDownload;
    bool FailDataUpdate = false;

    void ProcessParameters(const QStringList& AParams) override
    {
        // Recorded before the base evaluates the list, so the test sees the parameters exactly as
        // they arrived.
        ReceivedParameters << AParams;
        TQLApplication::ProcessParameters(AParams);
    }

protected:
    QString GetApplicationID() const override { return QStringLiteral("{TEST-APPL}"); }
    // Collects the text instead of showing it, so that no test waits for a user.
    void ShowMessage(const QString& AText) override { Messages << AText; }
    bool CheckForUpdate(QString& AVersion, QString& AFileName) override
    {
        Calls << QStringLiteral("CheckForUpdate");
        // Version and file name are filled in even when no update is offered; only the return
        // value tells the caller whether they count.
        AVersion = UpdateVersion;
        AFileName = UpdateFile;
        return UpdateFound;
    }
    bool DownloadUpdate(const QString& AFileName) override
    {
        Calls << QStringLiteral("DownloadUpdate");
        return OnDownload ? OnDownload(AFileName) : false;
    }
    void DoDataUpdate() override
    {
        // Noted before the throw, so a failing update still shows up in Calls.
        Calls << QStringLiteral("DoDataUpdate");
        if (FailDataUpdate)
            throw Exception(QStringLiteral("Server weg"));
    }
    void InitApplication() override
    {
        Calls << QStringLiteral("InitApplication");
        // Runs inside the start-up sequence. Tests use it to log errors or throw at a point where
        // the settings are loaded and the update steps are done.
        if (OnInit)
            OnInit();
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        // Must be set before the application exists. It moves the program's folders below the
        // temporary directory, so the tests stay away from the real settings of the user.
        qputenv("FOTAVEX_ROOT", FRoot.path().toUtf8());
        Appl = std::make_unique<TTestAppl>();
        Folder = Appl->GetSpecialPath(ftApplDataCurrent);
    }
    void TearDown() override
    {
        // The application goes first, while the variable still points to the temporary directory,
        // so that its destruction cannot touch folders elsewhere.
        Appl.reset();
        qunsetenv("FOTAVEX_ROOT");
    }
    QString LogFile(const QString& AName) const { return Folder + QStringLiteral("Log/") + AName; }

    QTemporaryDir FRoot;
    std::unique_ptr<TTestAppl> Appl;
    // The settings folder of the current user, with a trailing slash; file names are simply
    // appended to it.
    QString Folder;
};
}

TEST_F(ApplicationTest, FoldersAndNames)
{
    EXPECT_EQ(Folder, FRoot.path() + QStringLiteral("/config/Kolvar/Fotavex/2.0/"));
    EXPECT_EQ(Appl->GetUpdateFolder(), FRoot.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/Update/"));
    EXPECT_EQ(Appl->GetSpecialPath(ftNone), QString());
    EXPECT_EQ(Appl->GetSpecialPath(ftProgramCurrent), Appl->ExePath());
    EXPECT_TRUE(Appl->ExePath().endsWith(u'/'));
    EXPECT_EQ(Appl->GetSpecialPath(ftProgramFiles), FRoot.path() + QStringLiteral("/programs/"));
    // An empty company name drops its whole path part and leaves no leading or doubled slash.
    Appl->SetCompanyName(QString());
    EXPECT_EQ(Appl->ApplPathPart(), QStringLiteral("Fotavex/2.0/"));
    EXPECT_EQ(QLAppl, Appl.get());
}

TEST_F(ApplicationTest, LoadsFirstMatchOverDefaultsAndSavesIntoIt)
{
    auto* s = Appl->RegisterSetting<TSettingT<1>>(Appl->StartupError());
    // Both match the mask; the sorted listing makes v1 the first everywhere.
    ASSERT_TRUE(WriteFile(Folder + QStringLiteral("Settings.Fotavex.Alpha1.v2.xml"),
              "<?xml version=\"1.0\"?><Alpha1><Value>zwei</Value><Number>2</Number></Alpha1>"));
    // The file declares windows-1252 and holds ä as the single byte E4, so the value only compares
    // equal if the declared encoding is honoured.
    ASSERT_TRUE(WriteFile(Folder + QStringLiteral("Settings.Fotavex.Alpha1.V1.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Alpha1><Value>\xe4rger</Value><Number>1</Number></Alpha1>"));
    ASSERT_TRUE(Appl->Initialize());
    EXPECT_EQ(s->Value, QStringLiteral("ärger"));
    EXPECT_EQ(s->Number, 1);
    EXPECT_EQ(s->LoadedCount, 1);
    EXPECT_EQ(s->FileName(), Folder + QStringLiteral("Settings.Fotavex.Alpha1.V1.xml"));
    EXPECT_GT(s->FileDateTime(), 0);
    // The fixed order of the hooks when no update is offered: the check, then the data update,
    // then the application's own initialisation.
    EXPECT_EQ(Appl->Calls, (QStringList{"CheckForUpdate", "DoDataUpdate", "InitApplication"}));

    // The markup characters check that the text is escaped on writing and comes back unchanged
    // through a parser.
    s->Value = QStringLiteral("neu <&>");
    Appl->Finalize();
    const QByteArray saved = ReadFile(Folder + QStringLiteral("Settings.Fotavex.Alpha1.V1.xml"));
    // Saving goes to the file that was loaded but switches it to UTF-8, whatever encoding it was
    // read in.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << saved.constData();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(saved));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("Alpha1"));
    EXPECT_EQ(doc.documentElement().firstChildElement("Value").text(), QStringLiteral("neu <&>"));
    EXPECT_EQ(doc.documentElement().firstChildElement("Flag").text(), QStringLiteral("true"));
    // The second match was neither read nor overwritten.
    EXPECT_THAT(ReadFile(Folder + QStringLiteral("Settings.Fotavex.Alpha1.v2.xml")).constData(), HasSubstr("zwei"));
}

TEST_F(ApplicationTest, MissingOptionalFileWarnsAndIsWrittenNew)
{
    // No log is passed here, and the missing files of both settings then show up as entries of the
    // start-up warnings.
    auto* rw = Appl->RegisterSetting<TSettingT<1>>(nullptr);
    auto* ro = Appl->RegisterSetting<TSettingT<2>>(nullptr);
    ro->SetMode(smReadOnly);
    // Folder type and postfix together move this file to the common folder, below UserData, while
    // the read-only one stays in the user's folder.
    rw->SetPathPostFix(QStringLiteral("UserData"));
    rw->SetApplFolderTyp(ftApplDataCommon);
    ASSERT_TRUE(Appl->Initialize());
    EXPECT_EQ(rw->Value, QStringLiteral("default"));
    ASSERT_EQ(Appl->StartupWarning()->Count(), 2);
    const QString rwPath = FRoot.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/UserData/");
    // The message shows the search mask with its star, since there is no actual file to name.
    EXPECT_EQ(Appl->StartupWarning()->GetMessage(0),
              QStringLiteral("Datei \"%1Settings.Fotavex.Alpha1*.xml\" nicht gefunden.").arg(rwPath));
    EXPECT_EQ(Appl->StartupSystemError()->Count(), 0);

    ro->Value = rw->Value = QStringLiteral("geändert");
    Appl->Finalize();
    // A new file gets the mask's name without the star. The test never creates the UserData
    // folder, so the application has to do that too.
    EXPECT_TRUE(QFileInfo::exists(rwPath + QStringLiteral("Settings.Fotavex.Alpha1.xml")));
    // A read-only file never writes, whatever changed in memory.
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("Settings.Fotavex.Alpha2.xml")));
}

TEST_F(ApplicationTest, ReadErrorKeepsValuesReadSoFarAndIsLogged)
{
    auto* s = Appl->RegisterSetting<TSettingT<1>>(Appl->StartupError());
    // Value is fine, but Number is not a number, so reading stops halfway through.
    ASSERT_TRUE(WriteFile(Folder + QStringLiteral("Settings.Fotavex.Alpha1.xml"),
              "<Alpha1><Value>gelesen</Value><Number>zwölf</Number></Alpha1>"));
    // The file is not a required one, so an unreadable entry is logged and the start goes on.
    ASSERT_TRUE(Appl->Initialize());
    EXPECT_EQ(s->Value, QStringLiteral("gelesen"));
    // Still the default: SetDefaults ran before the read, and the failing line assigned nothing.
    EXPECT_EQ(s->Number, -1);
    EXPECT_EQ(s->LoadedCount, 0);
    ASSERT_EQ(Appl->StartupError()->Count(), 1);
    const QDomElement entry = Appl->StartupError()->Document().documentElement().firstChildElement("Entry");
    EXPECT_EQ(entry.attribute("State"), QStringLiteral("Error"));
    EXPECT_FALSE(entry.attribute("DateTime").isEmpty());
    QStringList tags;
    for (QDomElement t = entry.firstChildElement("Tags").firstChildElement("Tag"); !t.isNull();
         t = t.nextSiblingElement("Tag"))
        tags << t.attribute("Name") + u'=' + t.text();
    // The tags tell a reader of the log which settings class failed and in which step.
    EXPECT_EQ(tags, (QStringList{"Class=TSettingT<1>", "Locate=Initialize"}));
}

TEST_F(ApplicationTest, BrokenXmlIsAFatalErrorOfARequiredFile)
{
    auto* s = Appl->RegisterSetting<TSettingT<1>>(Appl->StartupSystemError());
    s->SetMustExist(true);
    // The Value element is never closed, so the file exists but the parser rejects it as a whole.
    ASSERT_TRUE(WriteFile(Folder + QStringLiteral("Settings.Fotavex.Alpha1.xml"), "<Alpha1><Value>x</Alpha1>"));
    EXPECT_FALSE(Appl->Initialize());
    ASSERT_EQ(Appl->Messages.size(), 1);
    EXPECT_THAT(Appl->Messages[0].toStdString(), HasSubstr("ist kein gültiges XML"));
}

TEST_F(ApplicationTest, RequiredFileMissingEndsTheStartBeforeTheUpdate)
{
    auto* req = Appl->RegisterSetting<TSettingT<1>>(Appl->StartupSystemError());
    auto* rw = Appl->RegisterSetting<TSettingT<2>>(nullptr);
    req->SetMustExist(true);
    // One try only, so the test does not sit through the waits between repeated searches.
    req->SetMaxTries(1);
    ASSERT_TRUE(WriteFile(Folder + QStringLiteral("Settings.Fotavex.Alpha2.xml"), "<Alpha2><Value>a</Value><Number>3</Number></Alpha2>"));
    // Keeps the exact bytes, to show at the end that a failed start leaves existing settings
    // alone.
    const QByteArray before = ReadFile(Folder + QStringLiteral("Settings.Fotavex.Alpha2.xml"));
    // An entry left over from an earlier run; it must be gone from the log once this start has
    // failed.
    ASSERT_TRUE(WriteFile(LogFile("StartupSystemError.xml"), "<Log><Entry><Message>vom letzten Mal</Message></Entry></Log>"));

    EXPECT_FALSE(Appl->Initialize());
    // After a failed start the sequence still counts as running; only a successful one clears this
    // flag.
    EXPECT_TRUE(Appl->StartupSequenz());
    EXPECT_TRUE(Appl->TerminateStartup());
    // The start stops at the settings: not even the update check is reached.
    EXPECT_TRUE(Appl->Calls.isEmpty()) << Appl->Calls.join(',').toStdString();
    const QString missing = QStringLiteral("Datei \"%1Settings.Fotavex.Alpha1*.xml\" nicht gefunden.").arg(Folder);
    ASSERT_EQ(Appl->Messages.size(), 1);
    EXPECT_EQ(Appl->Messages[0], QStringLiteral("Es sind schwerwiegende Fehler aufgetreten.\r\nDas Programm kann nicht "
                                                "gestartet werden.\r\n\r\n")
                                     + missing + QStringLiteral("\r\n"));

    // The log on disk holds this start's entry only, read by an outside parser.
    FX_REQUIRE_TOOL("python3");
    QByteArray out, err;
    // Prints the root tag, the number of entries and the first message. The expected 1 shows that
    // the old entry was replaced and not appended to.
    ASSERT_EQ(FxTest::RunTool("python3",
                              {"-c",
                               "import sys, xml.etree.ElementTree as E\n"
                               "r = E.parse(sys.argv[1]).getroot()\n"
                               "print(r.tag, len(r.findall('Entry')), r.find('Entry/Message').text)",
                               LogFile("StartupSystemError.xml")},
                              &out, &err),
              0)
        << err.constData();
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), QStringLiteral("Log 1 ") + missing);

    rw->Value = QStringLiteral("darf nicht gespeichert werden");
    // Finalize saves changed settings after a good start, but after a failed one it must not, or
    // half-loaded values would overwrite good files.
    Appl->Finalize();
    EXPECT_EQ(ReadFile(Folder + QStringLiteral("Settings.Fotavex.Alpha2.xml")), before);
}

TEST_F(ApplicationTest, RequiredFileFoundLateStillFailsTheStart)
{
    auto* req = Appl->RegisterSetting<TSettingT<1>>(Appl->StartupSystemError());
    req->SetMustExist(true);
    // At 250 ms between searches, 40 tries allow about ten seconds, plenty for the file to turn up
    // even on a slow machine.
    req->SetMaxTries(40);
    const QString name = Folder + QStringLiteral("Settings.Fotavex.Alpha1.xml");
    QDir().mkpath(Folder);
    // Appears after the third miss (searches at 0, 250, 500 ms).
    std::thread late([name] {
        // 625 ms lies midway between the third search at 500 ms and the fourth at 750 ms, which
        // leaves slack on both sides.
        std::this_thread::sleep_for(std::chrono::milliseconds(625));
        // Written under a name that the mask does not match and renamed when complete, so that a
        // search cannot pick up a half-written file.
        QFile f(name + QStringLiteral(".tmp"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write("<Alpha1><Value>spät</Value><Number>5</Number></Alpha1>");
            f.close();
            f.rename(name);
        }
    });
    const bool started = Appl->Initialize();
    // Joined before the first assertion: an ASSERT that returned early with the thread still
    // joinable would end the whole test program.
    late.join();
    EXPECT_FALSE(started);
    // The late file was read, yet the start fails: having had to wait for a required file is
    // itself logged as a system error.
    EXPECT_EQ(req->Number, 5);
    ASSERT_EQ(Appl->StartupSystemError()->Count(), 1);
    // The number of misses is the third word from the end of this message and is cut out below.
    const QString msg = Appl->StartupSystemError()->GetMessage(0);
    EXPECT_THAT(msg.toStdString(), StartsWith(QStringLiteral("Datei \"%1\" erst nach ").arg(name).toStdString()));
    // Three misses when the machine keeps up; more when it is slow, never fewer.
    const int tries = msg.section(u' ', -3, -3).toInt();
    EXPECT_GE(tries, 3) << msg.toStdString();
}

TEST_F(ApplicationTest, FatalMessageListsTheFirstSevenEntries)
{
    // Errors logged this late, after settings and updates, still fail the start. Eight entries are
    // one more than the message lists.
    Appl->OnInit = [this] {
        for (int i = 1; i <= 8; ++i)
            Appl->StartupSystemError()->Log(QStringLiteral("Fehler %1").arg(i));
    };
    EXPECT_FALSE(Appl->Initialize());
    ASSERT_EQ(Appl->Messages.size(), 1);
    EXPECT_THAT(Appl->Messages[0].toStdString(), HasSubstr("Fehler 7\r\n"));
    EXPECT_THAT(Appl->Messages[0].toStdString(), ::testing::Not(HasSubstr("Fehler 8")));
    EXPECT_TRUE(Appl->StartupSequenz());
}

TEST_F(ApplicationTest, ExceptionOfTheStartupWorkIsFatal)
{
    Appl->OnInit = [] { throw Exception(QStringLiteral("Kein Datenordner")); };
    EXPECT_FALSE(Appl->Initialize());
    // An exception from InitApplication does not leave Initialize; it becomes an entry in the
    // system error log, and that entry fails the start.
    ASSERT_EQ(Appl->StartupSystemError()->Count(), 1);
    EXPECT_EQ(Appl->StartupSystemError()->GetMessage(0), QStringLiteral("Kein Datenordner"));
    // Logged as the message alone, without tags.
    EXPECT_TRUE(Appl->StartupSystemError()->Document().documentElement().firstChildElement("Entry")
                    .firstChildElement("Tags").isNull());
}

TEST_F(ApplicationTest, FailingDataUpdateIsOnlyAWarning)
{
    // The hook throws, but the failure goes to the warnings, so the steps after it still run.
    Appl->FailDataUpdate = true;
    EXPECT_TRUE(Appl->Initialize());
    ASSERT_EQ(Appl->StartupWarning()->Count(), 1);
    EXPECT_EQ(Appl->StartupWarning()->GetMessage(0), QStringLiteral("Server weg"));
    EXPECT_TRUE(Appl->Calls.contains("InitApplication"));
    EXPECT_FALSE(Appl->StartupSequenz());
}

TEST_F(ApplicationTest, SwitchStopsTheDownloadButNotTheCheck)
{
    Appl->UpdateFound = true;
    Appl->OnDownload = [](const QString&) { return true; };
    // The odd spelling is deliberate: both switches are recognised regardless of case.
    Appl->SetParameters({QStringLiteral("/disableautoupdate"), QStringLiteral("/DEVELOPMODE")});
    EXPECT_TRUE(Appl->Initialize());
    // The update was offered and the download would have succeeded, so the missing DownloadUpdate
    // is the work of the switch alone.
    EXPECT_EQ(Appl->Calls, (QStringList{"CheckForUpdate", "DoDataUpdate", "InitApplication"}));
    EXPECT_TRUE(Appl->DisableAutoUpdate());
    EXPECT_TRUE(Appl->DevelopMode());
    // A later hand-over clears DevelopMode before it reads the new list.
    Appl->ProcessParameters({QStringLiteral("Bild.jpg")});
    EXPECT_FALSE(Appl->DevelopMode());
}

TEST_F(ApplicationTest, DownloadNameMustBeAPlainName)
{
    Appl->UpdateFound = true;
    // The download would succeed, so a refusal can only come from the check of the name.
    Appl->OnDownload = [](const QString&) { return true; };
    // A step up, a subfolder, the bare parent folder, a backslash and an empty name: each could
    // lead out of the update folder or names no file in it.
    for (const char* bad : {"../setup.sh", "sub/setup.sh", "..", "a\\b", ""}) {
        Appl->UpdateFile = QString::fromLatin1(bad);
        Appl->Calls.clear();
        EXPECT_FALSE(Appl->AutoApplUpdate()) << bad;
        EXPECT_FALSE(Appl->Calls.contains("DownloadUpdate")) << bad;
        // A refused name must not be kept as the installer to run later.
        EXPECT_TRUE(Appl->UpdateInstallFileName().isEmpty());
    }
}

TEST_F(ApplicationTest, ManualUpdateWithoutOffer)
{
    // UpdateFound is false by default. The manual call tells the user about that in a message.
    EXPECT_FALSE(Appl->ApplUpdate());
    EXPECT_EQ(Appl->Messages, QStringList{QStringLiteral("Es ist kein Update verfügbar.")});
}

namespace {
// Writes an "installer" that records how it was started, and signs it.
struct TInstaller {
    QString File;
    // The script creates this file when it runs, so its presence is the proof of a start. It lies
    // outside the update folder.
    QString Marker;
    QString PublicKey;
};

// Writes the script, creates a key pair, derives the public key and puts the signature next to the
// script as setup.sh.sig. AUpdateFolder must end in a slash, AKeyFolder must not. Any later change
// to the script makes the signature invalid.
TInstaller MakeSignedInstaller(const QString& AUpdateFolder, const QString& AKeyFolder, const char* AKeyKind)
{
    TInstaller r;
    QDir().mkpath(AUpdateFolder);
    r.File = AUpdateFolder + QStringLiteral("setup.sh");
    r.Marker = AKeyFolder + QStringLiteral("/started.txt");
    // The script notes its working folder and its arguments, separated by a bar, so one line shows
    // both how and where it was started.
    EXPECT_TRUE(WriteFile(r.File, QStringLiteral("#!/bin/sh\necho \"$(pwd)|$*\" > '%1'\n").arg(r.Marker).toUtf8()));
    const QString priv = AKeyFolder + QStringLiteral("/key.pem");
    r.PublicKey = AKeyFolder + QStringLiteral("/pub.pem");
    if (QByteArray(AKeyKind) == "rsa")
        FxTest::RunTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", priv});
    else
        FxTest::RunTool("openssl", {"genpkey", "-algorithm", "ED25519", "-out", priv});
    FxTest::RunTool("openssl", {"pkey", "-in", priv, "-pubout", "-out", r.PublicKey});
    // RSA signs a SHA-256 digest of the file, while Ed25519 takes the whole file as it is, hence
    // the two different openssl commands.
    if (QByteArray(AKeyKind) == "rsa")
        FxTest::RunTool("openssl", {"dgst", "-sha256", "-sign", priv, "-out", r.File + ".sig", r.File});
    else
        FxTest::RunTool("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", priv, "-in", r.File, "-out", r.File + ".sig"});
    return r;
}

bool WaitForFile(const QString& AName, int AMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < AMs) {
        // Waits for content, not mere existence: the shell creates the file empty before echo
        // fills it. A new QFileInfo each round avoids cached values.
        if (QFileInfo(AName).size() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}
}

TEST_F(ApplicationTest, DownloadedUpdateEndsTheStart)
{
    FX_REQUIRE_TOOL("openssl");
    QTemporaryDir keys;
    const TInstaller inst = MakeSignedInstaller(Appl->GetUpdateFolder(), keys.path(), "ed25519");
    Appl->SetUpdatePublicKeyFile(inst.PublicKey);
    Appl->UpdateFound = true;
    // The signed file is already in the update folder, so the download only has to report success.
    Appl->OnDownload = [](const QString&) { return true; };
    EXPECT_FALSE(Appl->Initialize());
    // The start ends after the download. Neither the data update nor the initialisation runs,
    // because the installer is about to replace the program.
    EXPECT_EQ(Appl->Calls, (QStringList{"CheckForUpdate", "DownloadUpdate"}));
    EXPECT_EQ(Appl->UpdateInstallFileName(), Appl->GetUpdateFolder() + QStringLiteral("setup.sh"));
    // Initialize returns false here without any message, unlike after a start-up error.
    EXPECT_TRUE(Appl->Messages.isEmpty());
    EXPECT_TRUE(Appl->ShutDown());
}

TEST_F(ApplicationTest, VerifiedInstallerIsStartedSilently)
{
    FX_REQUIRE_TOOL("openssl");
    QTemporaryDir keys;
    for (const char* kind : {"rsa", "ed25519"}) {
        const TInstaller inst = MakeSignedInstaller(Appl->GetUpdateFolder(), keys.path(), kind);
        // Both rounds use the same marker path; without this the second round would find the
        // marker of the first.
        QFile::remove(inst.Marker);
        Appl->UpdateFound = true;
        Appl->OnDownload = [](const QString&) { return true; };
        Appl->SetUpdatePublicKeyFile(inst.PublicKey);
        ASSERT_FALSE(Appl->Initialize());
        Appl->Finalize();
        // The installer runs as a process of its own, so the test polls for up to ten seconds
        // instead of looking once.
        ASSERT_TRUE(WaitForFile(inst.Marker, 10000)) << kind;
        // The script must run in the update folder with /SILENT as its only argument. The
        // canonical path has its links resolved and no trailing slash.
        EXPECT_EQ(QString::fromUtf8(ReadFile(inst.Marker)).trimmed(),
                  QDir(Appl->GetUpdateFolder()).canonicalPath() + QStringLiteral("|/SILENT"));
        EXPECT_TRUE(Appl->Messages.isEmpty());
    }
}

TEST_F(ApplicationTest, UnverifiedInstallerIsDeletedAndNotStarted)
{
    FX_REQUIRE_TOOL("openssl");
    QTemporaryDir keys;
    enum Case { NoKey, Tampered, OtherKey, NoSignature };
    for (Case c : {NoKey, Tampered, OtherKey, NoSignature}) {
        const TInstaller inst = MakeSignedInstaller(Appl->GetUpdateFolder(), keys.path(), "ed25519");
        QFile::remove(inst.Marker);
        QString key = inst.PublicKey;
        // Without a configured key nothing can be verified, and that counts as a refusal, not as
        // permission.
        if (c == NoKey)
            key.clear();
        if (c == Tampered) {
            // Appended after signing, so the signature no longer fits the content.
            QFile f(inst.File);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("rm -rf ~\n");
        }
        if (c == OtherKey) {
            QTemporaryDir other;
            key = MakeSignedInstaller(other.path() + "/u/", other.path(), "ed25519").PublicKey;
            // The other folder is deleted at the end of this block, so its public key has to be
            // copied out first.
            QFile::copy(key, keys.path() + "/other.pem");
            key = keys.path() + "/other.pem";
        }
        if (c == NoSignature)
            QFile::remove(inst.File + ".sig");
        Appl->UpdateFound = true;
        Appl->OnDownload = [](const QString&) { return true; };
        Appl->SetUpdatePublicKeyFile(key);
        // The application is reused for all four cases, and each must produce exactly one message
        // of its own.
        Appl->Messages.clear();
        // Refused right after the download: the start goes on.
        EXPECT_TRUE(Appl->Initialize()) << c;
        EXPECT_FALSE(QFileInfo::exists(inst.File)) << c;
        Appl->Finalize();
        // Gives an installer that was started by mistake the time to write its marker; checking at
        // once could miss it.
        QThread::msleep(300);
        EXPECT_FALSE(QFileInfo::exists(inst.File)) << c;
        EXPECT_FALSE(QFileInfo::exists(inst.Marker)) << c;
        ASSERT_EQ(Appl->Messages.size(), 1) << c;
        EXPECT_THAT(Appl->Messages[0].toStdString(), HasSubstr("setup.sh"));
    }
}

TEST_F(ApplicationTest, RegisteringAClassTwiceFails)
{
    Appl->RegisterSetting<TSettingT<1>>(nullptr);
    try {
        Appl->RegisterSetting<TSettingT<1>>(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Settingclass already registerd"));
    }
    // The refused second registration leaves the first one in place.
    EXPECT_EQ(Appl->SettingsHandler()->Count(), 1);
}

TEST_F(ApplicationTest, TryMethodLogsOnlyOurExceptions)
{
    TQLXMLLog log;
    // The exception is swallowed: it ends up in the log as an error, with the step name as the
    // text of its tag.
    Appl->TryMethod(QStringLiteral("Schritt"), &log, [] { throw EConvertError(QStringLiteral("kaputt")); });
    ASSERT_EQ(log.Count(), 1);
    const QDomElement e = log.Document().documentElement().firstChildElement("Entry");
    EXPECT_EQ(e.attribute("State"), QStringLiteral("Error"));
    EXPECT_EQ(e.firstChildElement("Tags").firstChildElement("Tag").text(), QStringLiteral("Schritt"));
    // With no log to take the entry, the exception passes through to the caller.
    EXPECT_THROW(Appl->TryMethod(QString(), nullptr, [] { throw Exception(QStringLiteral("x")); }), Exception);
    // A standard exception is not derived from Exception, so it passes through even though a log
    // is given, and the count below stays at 1.
    EXPECT_THROW(Appl->TryMethod(QString(), &log, [] { throw std::runtime_error("y"); }), std::runtime_error);
    EXPECT_EQ(log.Count(), 1);

    // A start-up log whose file cannot be written keeps the entry for the
    // message from memory; the failure of the log does not end the start.
    QTemporaryDir dir;
    // A plain file where the log needs a folder, so the log file below it can never be created.
    QFile(dir.filePath("blocked")).open(QIODevice::WriteOnly);
    TQLXMLLog unwritable(dir.filePath("blocked/StartupError.xml"));
    EXPECT_NO_THROW(Appl->TryMethod(QStringLiteral("Schritt"), &unwritable, [] { throw EConvertError(QStringLiteral("kaputt")); }));
    EXPECT_EQ(unwritable.Count(), 1);
    EXPECT_TRUE(unwritable.WriteFailed());
}

TEST_F(ApplicationTest, HtmlSummaryOfLogsEscapesMessages)
{
    // The empty log in the middle must vanish altogether: no heading, and only one extra line
    // break between the two that have entries.
    TQLXMLLog a, b, c;
    a.SetName(QStringLiteral("Fehler"));
    a.Log(QStringLiteral("x < y & <b>"));
    b.SetName(QStringLiteral("Leer"));
    c.SetName(QStringLiteral("Warnungen"));
    c.Log(QStringLiteral("w"));
    EXPECT_EQ(TQLApplication::GetHTMLLog({&a, &b, &c}),
              QStringLiteral("<FONT color=\"#0000A0\"  size=\"12\" face=\"Arial\"><B>Fehler</B></FONT><br>"
                             "<IND x=\"20\"><FONT color=\"#000000\" size=\"10\">x &lt; y &amp; &lt;b&gt;</FONT><br>"
                             "<br><FONT color=\"#0000A0\"  size=\"12\" face=\"Arial\"><B>Warnungen</B></FONT><br>"
                             "<IND x=\"20\"><FONT color=\"#000000\" size=\"10\">w</FONT><br>"));
    EXPECT_EQ(TQLApplication::GetHTMLLog({&b}), QString());
}

TEST_F(ApplicationTest, SecondStartHandsItsParametersToTheFirst)
{
    Appl->SetRunOnlyOne(true);
    ASSERT_TRUE(Appl->Initialize());
    QWidget window;
    Appl->SetMainWindow(&window);
    {
        // Lives only in this block, so the hand-over has to survive the end of the second
        // instance.
        TTestAppl second;
        second.SetRunOnlyOne(true);
        // Blank, semicolon and quotes would split or change the parameter if the list were joined
        // without proper quoting.
        second.SetParameters({QStringLiteral("/DevelopMode"), QStringLiteral("Bild mit Blank; und \"Zitat\".jpg")});
        EXPECT_FALSE(second.Initialize());
        EXPECT_TRUE(second.Calls.isEmpty());
    }
    QElapsedTimer t;
    t.start();
    // The hand-over arrives through the event loop, which nothing else runs here. The time limit
    // turns a lost message into a failure instead of a hang.
    while (Appl->ReceivedParameters.size() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(Appl->ReceivedParameters.size(), 2);   // its own (empty) list, then the hand-over
    EXPECT_EQ(Appl->ReceivedParameters[1],
              (QStringList{QStringLiteral("/DevelopMode"), QStringLiteral("Bild mit Blank; und \"Zitat\".jpg")}));
    // The switch came from the second start but takes effect in the first.
    EXPECT_TRUE(Appl->DevelopMode());
}

TEST(ApplicationExceptions, ShownExceptAbort)
{
    QStringList shown;
    TQLGuiApplication::SetOnException([&](const QString& AMessage) { shown << AMessage; });
    // Throws its argument with its own static type and passes it on inside the handler, where
    // current_exception still refers to it.
    auto raise = [](auto AError) {
        try {
            throw AError;
        } catch (...) {
            TQLGuiApplication::HandleException(std::current_exception());
        }
    };
    // EAbort is the silent exception: it is handled but not shown. The null pointer further down
    // shows nothing either.
    raise(EAbort(QStringLiteral("still")));
    raise(EConvertError(QStringLiteral("'x' ist kein gültiger Integerwert")));
    raise(std::runtime_error("kaputt"));
    // Something that is no exception class at all has no text, so a general message is shown.
    raise(42);
    TQLGuiApplication::HandleException(nullptr);
    // The handler is static and refers to the local list, so it has to be removed before this test
    // returns.
    TQLGuiApplication::SetOnException({});
    EXPECT_EQ(shown, (QStringList{"'x' ist kein gültiger Integerwert", "kaputt", "Unbekannter Fehler"}));
}
