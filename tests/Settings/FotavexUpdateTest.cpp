// The program and data update against Python's http.server on loopback,
// driven through an application object wired the way the program's own is.
#include "Platform/CodeSignature.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/FotavexUpdate.h"
#include "support/NetServers.h"
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {

// The application's update hooks forwarded to TFotavexUpdate, as the
// program's application object does it.
class TUpdateAppl : public TQLApplication, public TUpdateHost {
public:
    // Update is constructed before Url, Switches and the lists, because members are built in the
    // order of their declaration. Its constructor may therefore keep the host reference but must
    // not call back through it yet.
    TUpdateAppl() : Update(*this)
    {
        // The three names reappear as folders in the update address, giving
        // .../Downloads/Kolvar/Fotavex/2.0/. Changing one means changing Web in the fixture and
        // the expected addresses too.
        SetCompanyName(QStringLiteral("Kolvar"));
        SetProgramName(QStringLiteral("Fotavex"));
        SetVersionName(QStringLiteral("2.0"));
    }
    TFotavexUpdate Update;
    QString Url;
    // Filled by ProcessParameter and read back through DisableDataUpdate, so a switch takes effect
    // only if the parameters are processed before the update runs.
    TFotavexSwitches Switches;
    // Splash and Messages record what the user would have seen, in order, so that tests can
    // compare texts and counts.
    QStringList Splash;
    QStringList Messages;
    int KeepAlives = 0;

    QString UpdateURL() const override { return Url; }
    // The qualified call is needed here and in ProgramVersionText: unqualified, the override would
    // call itself without end.
    QString ApplPathPart() const override { return TQLApplication::ApplPathPart(); }
    // Becomes the middle part of the information file's name, UpdateInfo.Standard.xml, which Info
    // writes.
    QString SetupTyp() const override { return QStringLiteral("Standard"); }
    QString CommonDataPath() const override { return GetSpecialPath(ftApplDataCommon); }
    QString UpdateFolder() const override { return GetUpdateFolder(); }
    QString ProgramVersionText() const override { return TQLApplication::ProgramVersionText(); }
    bool DisableDataUpdate() const override { return Switches.DisableDataUpdate; }
    // Warnings of the update end up in the application's startup log, which is where the fixture's
    // Warnings reads them.
    TQLLog* WarningLog() const override { return StartupWarning(); }
    void SplashMessage(const QString& AText) override { Splash << AText; }
    void ShowMessage(const QString& AText) override { Messages << AText; }
    // Counts the call and still runs the inherited behaviour, so the test object does not change
    // how waiting works.
    void KeepAlive() override
    {
        ++KeepAlives;
        TUpdateHost::KeepAlive();
    }

protected:
    QString GetApplicationID() const override { return QStringLiteral("{UPDATE-TEST}"); }
    // The update switches get the first look at a parameter. Only what TFotavexUpdate does not
    // recognise goes on to the base class; texts it wants shown arrive in Messages through the
    // callback.
    void ProcessParameter(const QString& AParam) override
    {
        if (!TFotavexUpdate::ProcessParameter(AParam, Switches, [this](const QString& AText) { ShowMessage(AText); }))
            TQLApplication::ProcessParameter(AParam);
    }
    bool CheckForUpdate(QString& AVersion, QString& AFileName) override { return Update.CheckForUpdate(AVersion, AFileName); }
    bool DownloadUpdate(const QString& AFileName) override { return Update.DownloadUpdate(AFileName); }
    void DoDataUpdate() override { Update.DoDataUpdate(); }
};

// Creates missing folders first, so tests can name nested paths directly. The file is flushed and
// closed when f leaves scope, so the server or the update sees the whole content afterwards. A
// failed ASSERT leaves only this function, not the calling test.
void Write(const QString& AName, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    QFile f(AName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(AName);
    f.write(AData);
}

// A missing file reads as empty, so comparing the result with a non-empty text proves existence
// and content at once.
QByteArray Read(const QString& AName)
{
    QFile f(AName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test plays both sides: it puts files under Web for the server to offer and under Common as
// the local stock, runs the update through Appl, then looks at Common, the request log and the
// warnings.
class FotavexUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        // Set before the application object exists and is asked for its paths, and removed again
        // only after that object is gone.
        qputenv("FOTAVEX_ROOT", FRoot.path().toUtf8());
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.33.248"));
        Appl = std::make_unique<TUpdateAppl>();
        Common = Appl->GetSpecialPath(ftApplDataCommon);
        // Common is put directly in front of file names. If it were empty, the tests would write
        // and delete in the working directory.
        ASSERT_FALSE(Common.isEmpty());
        WebRoot = FRoot.path() + QStringLiteral("/web");
        // Has a single slash after update, while the program requests /update//Downloads/. The
        // server finds the same folder for both, but rules and log lines must use the doubled
        // form.
        Web = WebRoot + QStringLiteral("/update/Downloads/Kolvar/Fotavex/2.0/");
        QDir().mkpath(Web);
        RequestLog = FRoot.path() + QStringLiteral("/requests.log");
        // Short limits keep the stalling cases to a few seconds. They belong to this one Update
        // object, so a test that replaces Appl runs with the default limits unless it sets them
        // again.
        Platform::TTransferLimits limits;
        limits.ConnectTimeoutSec = 5;
        limits.LowSpeedTimeSec = 2;
        Appl->Update.SetLimits(limits);
    }
    void TearDown() override
    {
        // The server goes first, then the application, and the environment variable last, so the
        // application's destructor still runs with the root in place.
        Server.Stop();
        Appl.reset();
        qunsetenv("FOTAVEX_ROOT");
    }
    void StartServer()
    {
        if (!FxTest::HavePythonModule(QStringLiteral("http.server")))
            GTEST_SKIP() << "needs /usr/bin/python3 (installed by scripts/install-deps.sh)";
        ASSERT_TRUE(Server.StartHttp(WebRoot, RequestLog)) << qPrintable(Server.Error());
        // The port is known only once the server runs. The address is stored in the current Appl,
        // so a test that creates a new one has to set Url again.
        Appl->Url = QStringLiteral("127.0.0.1:%1/update").arg(Server.Port());
    }
    // Each line is a request path followed by what the server does with it, such as 500 or stall.
    // Empty content lifts the rules of an earlier case.
    void Rules(const QByteArray& ALines) { Write(WebRoot + QStringLiteral("/.rules"), ALines); }
    // Writes the information file the program asks for first. AAdditional maps an element name to
    // a file name: {"ProductDef", "x.pd"} becomes <ProductDef>x.pd</ProductDef>. An empty value
    // still writes the element, which is not the same as leaving the key out. Only these values
    // are escaped; version and newsletter names go in as they are and must be valid XML text.
    void Info(const QString& AVersion, const std::map<QString, QString>& AAdditional = {},
              const QStringList& ANewsletters = {})
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UpdateInfo><Version>") + AVersion
                      + QStringLiteral("</Version><SetupFile>Setup Fotavex.exe</SetupFile><Additional>");
        for (const auto& [k, v] : AAdditional)
            xml += u'<' + k + u'>' + v.toHtmlEscaped() + QStringLiteral("</") + k + u'>';
        xml += QStringLiteral("<Newsletter>");
        for (const QString& n : ANewsletters)
            xml += QStringLiteral("<Document>") + n + QStringLiteral("</Document>");
        xml += QStringLiteral("</Newsletter></Additional></UpdateInfo>");
        Write(Web + QStringLiteral("UpdateInfo.Standard.xml"), xml.toUtf8());
    }
    // One entry per logged request. Without a log file the list is empty, so tests may delete the
    // log to start counting afresh.
    QStringList Requests() const { return QString::fromUtf8(Read(RequestLog)).split(u'\n', Qt::SkipEmptyParts); }
    // Looks for a part of the logged line, so the text must be given as sent, with %20 for a
    // space. The part "Setup%20Fotavex.exe" also matches the request for its .sig file.
    bool Requested(const QString& APart) const
    {
        for (const QString& r : Requests())
            if (r.contains(APart))
                return true;
        return false;
    }
    QStringList Warnings() const
    {
        QStringList out;
        for (int i = 0; i < Appl->StartupWarning()->Count(); ++i)
            out << Appl->StartupWarning()->GetMessage(i);
        return out;
    }
    // Returns bare file names sorted by name, so results can be compared with a fixed list.
    // Folders and hidden files are left out, and the mask ignores letter case.
    QStringList Local(const QString& AMask) const
    {
        return QDir(Common).entryList({AMask}, QDir::Files, QDir::Name);
    }

    // Declared first and so destroyed last: the folder is deleted only after the server and the
    // application that use it are gone.
    QTemporaryDir FRoot;
    // A pointer, so that a test can replace the object to play a further program start with fresh
    // switches, messages and log.
    std::unique_ptr<TUpdateAppl> Appl;
    FxTest::TPyServer Server;
    QString Common;
    QString WebRoot;
    QString Web;
    QString RequestLog;
};

TEST_F(FotavexUpdateTest, AddressesAndEncoding)
{
    // Backslashes become slashes, a space becomes %20, and German umlauts and ß become the escapes
    // of their UTF-8 bytes, for example ä as %C3%A4. Other characters pass unchanged, even é and
    // %, so a name that already holds escapes is not escaped twice.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\\b c"), QStringLiteral("a/b%20c")},
        {QStringLiteral("ÄÖÜäöüß"), QStringLiteral("%C3%84%C3%96%C3%9C%C3%A4%C3%B6%C3%BC%C3%9F")},
        {QStringLiteral("é+#?&%.x"), QStringLiteral("é+#?&%.x")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TFotavexUpdate::EncodeUpdateURL(in), out);

    Appl->Url = QStringLiteral("lab.example/update");
    // The doubled slash after update is part of the expected address. The rules and log checks in
    // the other tests depend on it.
    EXPECT_EQ(Appl->Update.UpdateInfoAddress(),
              QStringLiteral("http://lab.example/update//Downloads/Kolvar/Fotavex/2.0/UpdateInfo.Standard.xml"));
    EXPECT_EQ(Appl->Update.SetupAddress(QStringLiteral("Setup Fx.exe")),
              QStringLiteral("http://lab.example/update//Downloads/Kolvar/Fotavex/2.0/Setup%20Fx.exe"));
    EXPECT_EQ(Appl->Update.DataFileAddress(QStringLiteral("HelpLine.Standard Ä.zip")),
              QStringLiteral("http://lab.example/update//Downloads/Kolvar/Fotavex/2.0/HelpLine.Standard%20%C3%84.zip"));
    Appl->Url = QStringLiteral("https://lab.example/update");
    EXPECT_TRUE(Appl->Update.UpdateInfoAddress().startsWith(QStringLiteral("https://lab.example/update//Downloads/")));
    Appl->Url.clear();
    QString version, file;
    // Without an address the check simply answers no; it must not throw.
    EXPECT_FALSE(Appl->Update.CheckForUpdate(version, file));
}

TEST_F(FotavexUpdateTest, SwitchesAndShowUpdateInfo)
{
    // The mixed spellings show that letter case does not matter. The last parameter carries a
    // value after the colon, which turns up in the message below.
    Appl->ProcessParameters({QStringLiteral("/disabledataupdate"), QStringLiteral("/DisableBarcodeUpdate"),
                             QStringLiteral("/LOKALBARCODETEST"), QStringLiteral("/DisableOnlineShop"),
                             QStringLiteral("/DisableBildupload"), QStringLiteral("/DisableAutoUpdate"),
                             QStringLiteral("/ShowUpdateInfo:2.0.34.1")});
    EXPECT_TRUE(Appl->Switches.DisableDataUpdate && Appl->Switches.DisableBarcodeUpdate && Appl->Switches.LokalBarcodeTest
                && Appl->Switches.DisableOnlineShop && Appl->Switches.DisableBildupload);
    EXPECT_TRUE(Appl->DisableAutoUpdate());
    // Comparing the whole list also proves that the other switches show no message.
    EXPECT_EQ(Appl->Messages,
              QStringList{QStringLiteral("Update auf Version 2.0.34.1\r\nwurde erfolgreich durchgeführt.")});
}

TEST_F(FotavexUpdateTest, VersionTable)
{
    StartServer();
    // An EC key signs the setup program; the installer check verifies it.
    FX_REQUIRE_TOOL("openssl");
    const QString key = FRoot.path() + QStringLiteral("/key.pem");
    const QString pub = FRoot.path() + QStringLiteral("/pub.pem");
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("openssl"), {QStringLiteral("ecparam"), QStringLiteral("-name"), QStringLiteral("prime256v1"),
                                                           QStringLiteral("-genkey"), QStringLiteral("-noout"), QStringLiteral("-out"), key}),
              0);
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("openssl"), {QStringLiteral("ec"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                                                           QStringLiteral("-out"), pub}),
              0);
    // The content must be final before the next step, since the signature covers these bytes.
    Write(Web + QStringLiteral("Setup Fotavex.exe"), "installer");
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), key,
                                                           QStringLiteral("-out"), Web + QStringLiteral("Setup Fotavex.exe.sig"),
                                                           Web + QStringLiteral("Setup Fotavex.exe")}),
              0);
    Write(Web + QStringLiteral("ProductDef.Fotavex.Standard.2.pd"), "pd");

    const struct {
        const char* Offered;
        bool DisableAutoUpdate;
        bool Update;       // an installer is ready
        bool DataUpdate;   // the data files are refreshed
    } cases[] = {
        {"2.0.33.248", false, false, true},
        {"2.0.33.247", false, true, false},
        {"2.0.33.247", true, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Offered);
        // The local file and the log are cleared so that a row cannot pass or fail on what the row
        // before it left behind.
        QFile::remove(Common + QStringLiteral("ProductDef.Fotavex.Standard.2.pd"));
        QFile::remove(RequestLog);
        Info(QString::fromLatin1(c.Offered), {{QStringLiteral("ProductDef"), QStringLiteral("ProductDef.Fotavex.Standard.2.pd")}});
        // A new object per row, because the /DisableAutoUpdate of the third row would otherwise
        // still hold in the fourth.
        Appl = std::make_unique<TUpdateAppl>();
        Appl->Url = QStringLiteral("127.0.0.1:%1/update").arg(Server.Port());
        // The downloaded installer is checked against this key, so it has to be set before
        // AutoApplUpdate runs.
        Appl->SetUpdatePublicKeyFile(pub);
        if (c.DisableAutoUpdate)
            Appl->ProcessParameters({QStringLiteral("/DisableAutoUpdate")});
        // The program update comes first and the data update follows only if no installer is
        // ready. DataUpdate works from the information that the first step fetched.
        const bool ready = Appl->AutoApplUpdate();
        EXPECT_EQ(ready, c.Update);
        if (!ready)
            Appl->DataUpdate();
        EXPECT_EQ(QFileInfo::exists(Common + QStringLiteral("ProductDef.Fotavex.Standard.2.pd")), c.DataUpdate);
        EXPECT_EQ(Requested(QStringLiteral("Setup%20Fotavex.exe")), c.Update);
        if (c.Update) {
            const QString installer = Appl->GetUpdateFolder() + QStringLiteral("Setup Fotavex.exe");
            EXPECT_EQ(Appl->UpdateInstallFileName(), installer);
            EXPECT_EQ(Read(installer), "installer");
            QString reason;
            // Checks the stored pair once more, independently of the update: the signature must
            // lie beside the installer under the name SignatureFileOf derives.
            EXPECT_TRUE(Platform::VerifyDetachedSignature(installer, Platform::SignatureFileOf(installer), pub, &reason))
                << qPrintable(reason);
        }
    }
}

TEST_F(FotavexUpdateTest, SetupThatFailsItsCheckIsDeletedAndTheStartGoesOn)
{
    StartServer();
    FX_REQUIRE_TOOL("openssl");
    const QString key = FRoot.path() + QStringLiteral("/key.pem");
    const QString pub = FRoot.path() + QStringLiteral("/pub.pem");
    ASSERT_EQ(FxTest::RunTool("openssl", {"genpkey", "-algorithm", "ED25519", "-out", key}), 0);
    ASSERT_EQ(FxTest::RunTool("openssl", {"pkey", "-in", key, "-pubout", "-out", pub}), 0);
    // Differs from the running version, so every start below tries to download the setup program.
    Info(QStringLiteral("2.0.40.1"));
    Write(Web + QStringLiteral("Setup Fotavex.exe"), "installer");
    const struct {
        const char* Name;
        // An Ed25519 signature is 64 bytes long, so the bogus one has the right length and fails
        // on its content.
        QByteArray Signature;   // empty: the server has none
    } cases[] = {{"no signature", QByteArray()}, {"bogus signature", QByteArray(64, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Web + QStringLiteral("Setup Fotavex.exe.sig"));
        if (!c.Signature.isEmpty())
            Write(Web + QStringLiteral("Setup Fotavex.exe.sig"), c.Signature);
        // A leftover from an earlier update. The folder must be empty after the first start, so
        // this file has to go along with the refused one.
        Write(Appl->GetUpdateFolder() + QStringLiteral("old.exe"), "old");
        // Two starts in a row: neither is cut short for the refused file.
        for (int start = 0; start < 2; ++start) {
            // The new object starts with no messages, so the count below is per start: a bogus
            // signature gives one message in each of the two.
            Appl = std::make_unique<TUpdateAppl>();
            Appl->Url = QStringLiteral("127.0.0.1:%1/update").arg(Server.Port());
            Appl->SetUpdatePublicKeyFile(pub);
            EXPECT_FALSE(Appl->AutoApplUpdate()) << start;
            EXPECT_TRUE(Appl->UpdateInstallFileName().isEmpty());
            EXPECT_TRUE(QDir(Appl->GetUpdateFolder()).isEmpty());
            // Without a signature nothing was kept to check; a bogus one is
            // checked and the photographer told once.
            EXPECT_EQ(Appl->Messages.size(), c.Signature.isEmpty() ? 0 : 1) << Appl->Messages.join(u'|').toStdString();
        }
    }
}

// Runs through a missing file, a server error and a stalled transfer, which all count as no
// update. An information file that arrives but cannot be parsed is a different matter and makes
// CheckForUpdate throw.
TEST_F(FotavexUpdateTest, FailingServerMeansNoUpdateAndNoDataUpdate)
{
    StartServer();
    Write(Common + QStringLiteral("Leitfaden.Fotavex.1.pdf"), "guide");
    // The path as the server receives it, with the doubled slash; a rule with a single slash would
    // not be the requested path.
    const char* const info = "/update//Downloads/Kolvar/Fotavex/2.0/UpdateInfo.Standard.xml";
    const struct {
        const char* Name;
        QByteArray Rule;
    } cases[] = {{"404", QByteArray()}, {"500", QByteArray(info) + " 500"}, {"stall", QByteArray(info) + " stall"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 404 case needs the file to be absent. The other two put it back, so that only the
        // rule makes them fail.
        QFile::remove(Web + QStringLiteral("UpdateInfo.Standard.xml"));
        if (!c.Rule.isEmpty())
            Info(QStringLiteral("2.0.33.248"));   // an empty Leitfaden would delete the guide
        Rules(c.Rule);
        // The main thread's events go on while the worker waits.
        int ticks = 0;
        // Ticks advance only if CheckForUpdate lets events run while it waits. With the low speed
        // limit of 2 s and a tick every 50 ms about 40 are due, so asking for more than 10 leaves
        // room for a slow machine. The other cases answer too quickly to be measured this way.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        QElapsedTimer clock;
        clock.start();
        QString version, file;
        EXPECT_FALSE(Appl->Update.CheckForUpdate(version, file));
        // Far above the limits of 5 s for connecting and 2 s for a stall, so only a wait that
        // ignores them gets here.
        EXPECT_LT(clock.elapsed(), 15000);
        if (QLatin1String(c.Name) == QLatin1String("stall")) {
            EXPECT_GT(ticks, 10);
        }
        // With no information held, DataUpdate has nothing to compare the local files with and
        // must leave the guide in place.
        EXPECT_FALSE(Appl->Update.HasUpdateInfo());
        Appl->DataUpdate();
        EXPECT_TRUE(QFileInfo::exists(Common + QStringLiteral("Leitfaden.Fotavex.1.pdf")));
    }
    Rules(QByteArray());
    Write(Web + QStringLiteral("UpdateInfo.Standard.xml"), "<UpdateInfo><Version>");
    QString version, file;
    // The cut-off XML throws from the direct call, whereas AutoApplUpdate has to turn the same
    // failure into a plain false so that the program start goes on.
    EXPECT_THROW(Appl->Update.CheckForUpdate(version, file), Exception);
    EXPECT_FALSE(Appl->AutoApplUpdate());
}

TEST_F(FotavexUpdateTest, DataFilesAreKeptFetchedAndPruned)
{
    StartServer();
    // The space and the umlaut make the name differ between request and disk: escaped in the
    // address, plain in the local folder.
    const QString zipName = QStringLiteral("HelpLine.Standard Ä 2.zip");
    FX_REQUIRE_TOOL("zip");
    Write(FRoot.path() + QStringLiteral("/zip/Neu.hl"), "new line");
    // The -j option drops the folder from the entry, so Neu.hl lies at the top of the archive and
    // lands directly in HelpLine.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), Web + zipName,
                                                       FRoot.path() + QStringLiteral("/zip/Neu.hl")}),
              0);
    // The local stock before the update: at least one file of each kind, several where pruning is
    // checked. The content "local" later tells an untouched file from a fetched one.
    for (const char* n : {"ProductDef.Fotavex.Standard.1.pd", "ProductDef.Fotavex.Standard.2.pd", "ProductDef.Fotavex.Standard.3.pd",
                          "Leitfaden.Fotavex.1.pdf", "Settings.Fotavex.System.Standard.1.xml",
                          "Settings.Fotavex.Extensions.Standard.1.xml", "Settings.Fotavex.ColorMap.Standard.1.xml",
                          "Settings.Fotavex.ftp.Barcode.Standard.1.xml", "Settings.Fotavex.Quorra.Standard.1.xml",
                          "sRGB Color Space Profile.icm", "HelpLine.Standard 1.zip", "HelpLine/alt.hl",
                          "Newsletter.Fotavex.Standard.1.pdf", "Newsletter.Fotavex.Standard.2.pdf"})
        Write(Common + QLatin1String(n), "local");
    Write(Web + QStringLiteral("Settings.Fotavex.ColorMap.Standard.2.xml"), "colormap 2");
    Write(Web + QStringLiteral("Newsletter.Fotavex.Standard.3.pdf"), "news 3");
    Write(Web + QStringLiteral("x.xml"), "hostile");
    const QByteArray base = "/update//Downloads/Kolvar/Fotavex/2.0/";
    // The barcode settings fail with a server error and the Quorra settings stall. Both must leave
    // their old files alone without stopping the kinds that come after them.
    Rules(base + "Settings.Fotavex.ftp.Barcode.Standard.2.xml 500\n" + base + "Settings.Fotavex.Quorra.Standard.2.xml stall\n");
    // Each entry stands for one outcome: empty, a name with a path in it, failing, stalling, new,
    // already present in other letter case, or absent from the server like the colour profile.
    Info(QStringLiteral("2.0.33.248"),
         {{QStringLiteral("SettingsSystem"), QString()},
          {QStringLiteral("SettingsExtensions"), QStringLiteral("../x.xml")},
          {QStringLiteral("SettingsBarcode"), QStringLiteral("Settings.Fotavex.ftp.Barcode.Standard.2.xml")},
          {QStringLiteral("SettingsQuorra"), QStringLiteral("Settings.Fotavex.Quorra.Standard.2.xml")},
          {QStringLiteral("SettingsColorMap"), QStringLiteral("Settings.Fotavex.ColorMap.Standard.2.xml")},
          {QStringLiteral("ProductDef"), QStringLiteral("PRODUCTDEF.Fotavex.Standard.3.pd")},
          {QStringLiteral("HelpLine"), zipName},
          {QStringLiteral("ICCProfil"), QStringLiteral("sRGB Color Space Profile 2.icm")},
          {QStringLiteral("Leitfaden"), QString()}},
         {QStringLiteral("Newsletter.Fotavex.Standard.2.pdf"), QStringLiteral("Newsletter.Fotavex.Standard.3.pdf")});
    QString version, file;
    // False because the version equals the running one, but the information stays loaded for
    // DataUpdate.
    EXPECT_FALSE(Appl->Update.CheckForUpdate(version, file));
    Appl->DataUpdate();

    // The named product definition was there: kept, the older two deleted.
    EXPECT_EQ(Local(QStringLiteral("ProductDef*")), QStringList{QStringLiteral("ProductDef.Fotavex.Standard.3.pd")});
    EXPECT_FALSE(Requested(QStringLiteral("ProductDef")));
    // An optional kind named with an empty value loses its local files, in contrast to the system
    // settings below.
    EXPECT_TRUE(Local(QStringLiteral("Leitfaden*")).isEmpty());
    // The required system settings stay although none was named.
    EXPECT_EQ(Local(QStringLiteral("Settings.Fotavex.System*")).size(), 1);
    // A hostile name is refused before any request; the local file stays.
    EXPECT_FALSE(Requested(QStringLiteral("x.xml")));
    EXPECT_EQ(Local(QStringLiteral("Settings.Fotavex.Extensions*")).size(), 1);
    // The older colour map is gone because its successor did arrive.
    EXPECT_EQ(Local(QStringLiteral("Settings.Fotavex.ColorMap*")),
              QStringList{QStringLiteral("Settings.Fotavex.ColorMap.Standard.2.xml")});
    EXPECT_EQ(Read(Common + QStringLiteral("Settings.Fotavex.ColorMap.Standard.2.xml")), "colormap 2");
    // Not fetched (500, a stall, 404): the local files of that kind stay.
    EXPECT_EQ(Local(QStringLiteral("Settings.Fotavex.ftp.Barcode*")), QStringList{QStringLiteral("Settings.Fotavex.ftp.Barcode.Standard.1.xml")});
    EXPECT_EQ(Local(QStringLiteral("Settings.Fotavex.Quorra*")), QStringList{QStringLiteral("Settings.Fotavex.Quorra.Standard.1.xml")});
    EXPECT_EQ(Local(QStringLiteral("sRGB*")), QStringList{QStringLiteral("sRGB Color Space Profile.icm")});
    // The help lines: requested with the escapes, extracted into a fresh folder.
    EXPECT_TRUE(Requested(QStringLiteral("/update//Downloads/Kolvar/Fotavex/2.0/HelpLine.Standard%20%C3%84%202.zip")));
    EXPECT_EQ(Local(QStringLiteral("HelpLine*.zip")), QStringList{zipName});
    EXPECT_EQ(Read(Common + QStringLiteral("HelpLine/Neu.hl")), "new line");
    // The extracted folder is replaced, not merged, so lines missing from the new archive
    // disappear.
    EXPECT_FALSE(QFileInfo::exists(Common + QStringLiteral("HelpLine/alt.hl")));
    // The newsletters form a set: number 1 is no longer named and goes, 2 is named and present and
    // stays, 3 is fetched.
    EXPECT_EQ(Local(QStringLiteral("Newsletter*")),
              (QStringList{QStringLiteral("Newsletter.Fotavex.Standard.2.pdf"), QStringLiteral("Newsletter.Fotavex.Standard.3.pdf")}));
    EXPECT_EQ(Read(Common + QStringLiteral("Newsletter.Fotavex.Standard.2.pdf")), "local");

    const QStringList warnings = Warnings();
    EXPECT_TRUE(warnings.contains(QStringLiteral("Ungültiger Dateiname \"../x.xml\" in der Update-Information.")))
        << qPrintable(warnings.join(u'|'));
    bool stalled = false;
    // The text in brackets varies with the cause, so only the fixed beginning is compared, and one
    // such warning is enough.
    for (const QString& w : warnings)
        stalled |= w.startsWith(QStringLiteral("Update konnte nicht heruntergeladen werden.\r\n("));
    EXPECT_TRUE(stalled) << qPrintable(warnings.join(u'|'));
    EXPECT_TRUE(Appl->Splash.contains(QStringLiteral("Prüfen auf Data Update ...")));
    EXPECT_TRUE(Appl->Splash.contains(QStringLiteral("Download \"") + zipName + u'"'));
    EXPECT_GT(Appl->KeepAlives, 0);
    // No half-written file of the stalled download is left.
    EXPECT_TRUE(QDir(Common).entryList({QStringLiteral("*Quorra*")}, QDir::Files | QDir::Hidden).size() == 1);
}

TEST_F(FotavexUpdateTest, BrokenHelpLineArchiveKeepsTheOldLinesAndIsDeleted)
{
    StartServer();
    FX_REQUIRE_TOOL("python3");
    const QString zipName = QStringLiteral("HelpLine.Standard.2.zip");
    // A zip file keeps its directory at the end, so cutting it in half makes it unreadable. The
    // other archive is intact but has an entry that would climb out of the target folder and land
    // in Common as evil.
    for (const char* kind : {"truncated", "evil"}) {
        SCOPED_TRACE(kind);
        const QString script = QLatin1String(kind) == QLatin1String("evil")
                                   ? QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('ok.hl','x')\nz.writestr('../evil','x')\nz.close()")
                                   : QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('ok.hl','x'*5000)\nz.close()\n"
                                                    "b=open(sys.argv[1],'rb').read()\nopen(sys.argv[1],'wb').write(b[:len(b)//2])");
        ASSERT_EQ(FxTest::RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, Web + zipName}), 0);
        Write(Common + QStringLiteral("HelpLine/alt.hl"), "old");
        Info(QStringLiteral("2.0.33.248"), {{QStringLiteral("HelpLine"), zipName}, {QStringLiteral("SettingsSystem"), QString()}});
        QString version, file;
        Appl->Update.CheckForUpdate(version, file);
        // Cleared between the check and the data update, so the count of one below covers this
        // pass only and not the pass before.
        Appl->StartupWarning()->Clear();
        Appl->DataUpdate();
        EXPECT_EQ(Read(Common + QStringLiteral("HelpLine/alt.hl")), "old");
        // In the evil archive ok.hl is a valid entry that comes before the bad one. Its absence
        // shows that an archive is taken over as a whole or not at all.
        EXPECT_FALSE(QFileInfo::exists(Common + QStringLiteral("HelpLine/ok.hl")));
        // A named file that is present counts as up to date and is not fetched again, so a broken
        // archive left here would block a later good download.
        EXPECT_FALSE(QFileInfo::exists(Common + zipName));
        EXPECT_FALSE(QFileInfo::exists(Common + QStringLiteral("HelpLine.new")));
        EXPECT_FALSE(QFileInfo::exists(Common + QStringLiteral("evil")));
        ASSERT_EQ(Warnings().size(), 1);
        EXPECT_TRUE(Warnings()[0].startsWith(QStringLiteral("Das Archiv \"HelpLine.Standard.2.zip\" konnte nicht entpackt werden.")));
    }
}

TEST_F(FotavexUpdateTest, DisableDataUpdateTouchesNoDataFile)
{
    StartServer();
    Write(Common + QStringLiteral("Leitfaden.Fotavex.1.pdf"), "guide");
    Write(Web + QStringLiteral("Leitfaden.Fotavex.2.pdf"), "guide 2");
    // A newer guide is both named and served, so only the switch can keep the old one in place.
    Info(QStringLiteral("2.0.33.248"), {{QStringLiteral("Leitfaden"), QStringLiteral("Leitfaden.Fotavex.2.pdf")}});
    Appl->ProcessParameters({QStringLiteral("/DisableDataUpdate")});
    EXPECT_FALSE(Appl->AutoApplUpdate());
    Appl->DataUpdate();
    // The switch stops the data step, not the check: the information was fetched, and that is the
    // single request counted below.
    EXPECT_TRUE(Appl->Update.HasUpdateInfo());
    EXPECT_EQ(Local(QStringLiteral("Leitfaden*")), QStringList{QStringLiteral("Leitfaden.Fotavex.1.pdf")});
    EXPECT_EQ(Requests().size(), 1);
}

}   // namespace
