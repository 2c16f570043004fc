// The barcode projects against pyftpdlib on loopback: the index
// synchronisation, failing and broken transfers, one project fetched
// directly, and the cards PDF saved and printed.
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlWin1252.h"
#include "Settings/FotavexFtpBarcode.h"
#include "SettingsFixture.h"
#include "support/NetServers.h"
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <csignal>
#include <thread>

using namespace FxSettingsTest;

// googletest finds this printer by argument-dependent lookup in the namespace of QString, which is
// the global one. It therefore stands outside the unnamed namespace below, where that lookup would
// not find it. Without it a failed comparison would not show the string as quoted text.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {

// Stands in for the application around the barcode code: the public fields decide what each
// question is answered with, and each call that would reach the user is counted or recorded for
// the expectations.
class TTestFtpHost : public TFtpBarcodeHost {
public:
    QString UserData;
    bool DisableBU = false;
    bool Lokal = false;
    bool DeleteData = false;
    // Mutable because WarningLog() is const but has to hand out a writable pointer to it.
    mutable TQLXMLLog Warnings;
    // Captions and later messages share this list in call order, so its first entry is the caption
    // and its last the final message.
    QStringList Splash;
    int Shown = 0;
    int Hidden = 0;
    // Left empty, this answers the save dialog as if it had been cancelled.
    QString SaveAs;
    QStringList Asked;
    // Doubles as the answer of AskPrinter: empty means that no printer was chosen, anything else
    // is the file the print goes to.
    QString PrintTo;
    bool PdfProgram = false;
    QStringList Opened;

    QString UserDataPath() const override { return UserData; }
    bool DisableBarcodeUpdate() const override { return DisableBU; }
    bool LokalBarcodeTest() const override { return Lokal; }
    bool DeleteBarcodeData() const override { return DeleteData; }
    TQLLog* WarningLog() const override { return &Warnings; }
    void ShowSplash(const QString& ACaption) override
    {
        ++Shown;
        Splash << ACaption;
    }
    void HideSplash() override { ++Hidden; }
    void SplashMessage(const QString& AText) override { Splash << AText; }
    QString AskSaveFileName(const QString& ATitle, const QString& AFilter, const QString& ADefaultExt) override
    {
        // Each call adds three entries, so comparing the whole list also shows how often the
        // dialog was asked for.
        Asked << ATitle << AFilter << ADefaultExt;
        return SaveAs;
    }
    bool AskPrinter(QPrinter& APrinter) override
    {
        if (PrintTo.isEmpty())
            return false;
        // Printing into a PDF file needs no printer on the test machine and leaves something whose
        // pages can be counted.
        APrinter.setOutputFormat(QPrinter::PdfFormat);
        APrinter.setOutputFileName(PrintTo);
        return true;
    }
    bool HasPdfProgram() const override { return PdfProgram; }
    bool OpenPdf(const QString& AFileName) override
    {
        Opened << AFileName;
        return true;
    }
    QStringList WarningTexts() const
    {
        QStringList out;
        for (int i = 0; i < Warnings.Count(); ++i)
            out << Warnings.GetMessage(i);
        return out;
    }
};

// Contains a space, so each successful login also shows that the space survives the access file
// and the login.
const QString Password = QStringLiteral("geheim Passwort");

class FotavexFtpBarcodeTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        Ftp = FRoot.path() + QStringLiteral("/ftp/");
        Host.UserData = UserData;
        Local = UserData + QStringLiteral("BarcodeTemp/");
    }
    void TearDown() override
    {
        // Barcode was built from *Setting and goes first; the server stops once its client is
        // gone, and the base fixture is torn down last.
        Barcode.reset();
        Setting.reset();
        Server.Stop();
        SettingsTest::TearDown();
    }
    void StartServer(int AThrottle = 0)
    {
        FX_REQUIRE_PYTHON_MODULE("pyftpdlib");
        // The folder has to exist even in tests that put nothing into it, such as the one without
        // an index.
        QDir().mkpath(Ftp + QStringLiteral("FXBarcode"));
        ASSERT_TRUE(Server.StartFtp(Ftp, QStringLiteral("fx"), Password, AThrottle)) << qPrintable(Server.Error());
        // Must follow the start, since the access file contains the port the server reports.
        UseAccess(Password);
    }
    // Loads the access file the way the start-up does.
    void UseAccess(const QString& APassword)
    {
        WriteBytes(Common + QStringLiteral("Settings.Fotavex.ftp.Barcode.Standard.xml"),
                   QStringLiteral("<Barcode><FTPAccess><Server>127.0.0.1:%1</Server><User>fx</User><Password>%2</Password>"
                                  "<Enabled>True</Enabled></FTPAccess></Barcode>")
                       .arg(Server.Port())
                       .arg(APassword)
                       .toUtf8());
        // The old Barcode has to go before the assignment below destroys the setting it was built
        // from; this matters when a test calls UseAccess a second time.
        Barcode.reset();
        Setting = std::make_unique<TSettingFtpBarcode>(QStringLiteral("Fotavex"), &Log);
        Setting->SetOwner(Appl->SettingsHandler());
        Setting->SetSetupTyp(QStringLiteral("Standard"));
        Load(*Setting);
        ASSERT_TRUE(Setting->FTPEnabled());
        Barcode = std::make_unique<TFotavexFtpBarcode>(*Setting, Host);
        // A short timeout and a 20 ms retry pause keep the tests with failing transfers quick.
        Barcode->SetTimeoutSec(5);
        Barcode->SetIndexRetryPauseMs(20);
    }
    // Hidden files are included so that a leftover partial download with a dot name would show up
    // as well. Subfolders are not entered, and sorting by name makes the result comparable.
    QStringList LocalFiles() const { return QDir(Local).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    FxTest::TPyServer Server;
    TTestFtpHost Host;
    std::unique_ptr<TSettingFtpBarcode> Setting;
    std::unique_ptr<TFotavexFtpBarcode> Barcode;
    QString Ftp;
    QString Local;
};

TEST_F(FotavexFtpBarcodeTest, SyncFetchesNewKeepsKnownAndDeletesUnlisted)
{
    WriteBytes(Ftp + QStringLiteral("FXBarcode/A1/P0000001.xml"), "server P");
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Q0000002.xml"), "server Q");
    WriteBytes(Ftp + QStringLiteral("FXBarcode/locked/L0000004.xml"), "locked");
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Kunde_Müller/U0000005.xml"), "umlaut folder");
    // Lies one level above FXBarcode, exactly where "../evil0001.xml" points. The file really
    // exists, so its absence later shows that the entry was refused and not merely not found.
    WriteBytes(Ftp + QStringLiteral("evil0001.xml"), "outside");
    // The lab's Windows server writes its index in Windows-1252 with CRLF.
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Index.txt"),
               RtlWin1252::FromUnicode(QStringLiteral("A1/P0000001.xml\r\n\r\n  Q0000002.xml \r\nlocked/L0000004.xml\r\n"
                                                      "Kunde_Müller/U0000005.xml\r\n../evil0001.xml\r\n")));
    // The content differs from the server's copy, so an unwanted second download would be noticed.
    // R0000003.xml is in no index line and has to disappear.
    WriteBytes(Local + QStringLiteral("P0000001.xml"), "local P");
    WriteBytes(Local + QStringLiteral("R0000003.xml"), "local R");
    StartServer();

    Barcode->InitFtpBarcode();

    // The folder part of an entry is dropped locally: "A1/P0000001.xml" becomes P0000001.xml
    // directly in the local folder.
    EXPECT_EQ(Barcode->BCAuftragList(), (QStringList{Local + QStringLiteral("P0000001.xml"), Local + QStringLiteral("Q0000002.xml"),
                                                     Local + QStringLiteral("U0000005.xml")}));
    EXPECT_EQ(ReadBytes(Local + QStringLiteral("P0000001.xml")), "local P");   // only checked
    EXPECT_EQ(ReadBytes(Local + QStringLiteral("Q0000002.xml")), "server Q");
    EXPECT_EQ(ReadBytes(Local + QStringLiteral("U0000005.xml")), "umlaut folder");
    EXPECT_EQ(LocalFiles(), (QStringList{QStringLiteral("P0000001.xml"), QStringLiteral("Q0000002.xml"), QStringLiteral("U0000005.xml")}));
    // The parent of the local folder is where the "../" entry would have landed if it had been
    // joined to the path unchecked.
    EXPECT_FALSE(QFileInfo::exists(UserData + QStringLiteral("evil0001.xml")));
    // One failed download leaves two warnings, the transfer itself and the check after it, whereas
    // a refused entry leaves one.
    EXPECT_EQ(Host.WarningTexts(), (QStringList{QStringLiteral("ftpDownload von \"L0000004.xml\" fehlgeschlagen"),
                                                QStringLiteral("Prüfung auf \"L0000004.xml\" fehlgeschlagen"),
                                                QStringLiteral("Ungültiger Eintrag \"../evil0001.xml\" im Barcode-Index")}));
    // The total of 5 leaves out the blank index line but includes the entry that is refused: P, Q,
    // L, U and "../evil0001.xml".
    EXPECT_TRUE(Host.Splash.contains(QStringLiteral("prüfen von P0000001.xml (1/5)")));
    EXPECT_TRUE(Host.Splash.contains(QStringLiteral("lesen von Q0000002.xml (2/5)")));
    EXPECT_EQ(Host.Splash.first(), QStringLiteral("Barcode"));
    EXPECT_EQ(Host.Splash.last(), QStringLiteral("schließen"));
    EXPECT_EQ(Host.Hidden, 1);
    // Single files that fail do not switch the access off; a failed login does, as a later test
    // shows.
    EXPECT_TRUE(Setting->FTPEnabled());
}

TEST_F(FotavexFtpBarcodeTest, MissingIndexLeavesLocalFiles)
{
    StartServer();
    WriteBytes(Local + QStringLiteral("R0000003.xml"), "local R");
    // Called step by step instead of through InitFtpBarcode, so an exception from any step would
    // reach the test and fail it.
    Barcode->FtpConnect();
    Barcode->FtpSyncBarcodeProjects();
    Barcode->FtpDisconnect();
    EXPECT_TRUE(Barcode->BCAuftragList().isEmpty());
    // An index that cannot be fetched must not be taken for an empty one, or every local project
    // would be deleted as unlisted.
    EXPECT_EQ(LocalFiles(), QStringList{QStringLiteral("R0000003.xml")});
}

TEST_F(FotavexFtpBarcodeTest, WrongPasswordSwitchesTheAccessOffWithoutShowingIt)
{
    StartServer();
    // Replaces the working access that StartServer has just set up, while the server keeps running
    // on the same port.
    UseAccess(QStringLiteral("falsch"));
    try {
        Barcode->FtpConnect();
        FAIL() << "connected with a wrong password";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ERROR FTP: "))) << qPrintable(e.Message());
        EXPECT_FALSE(e.Message().contains(QStringLiteral("falsch")));
    }
    // The same failure that FtpConnect throws is handled inside here: the access is switched off
    // and the splash is still closed, once.
    Barcode->InitFtpBarcode();
    EXPECT_FALSE(Setting->FTPEnabled());
    EXPECT_EQ(Host.Hidden, 1);
    EXPECT_TRUE(Barcode->BCAuftragList().isEmpty());
}

TEST_F(FotavexFtpBarcodeTest, TransferKilledMidFileLeavesNoListedFile)
{
    // Throttled so that the 400000 bytes are still on their way when the kill comes after two
    // seconds; at full loopback speed they would long be through.
    StartServer(20000);
    WriteBytes(Ftp + QStringLiteral("FXBarcode/P0000001.xml"), "small");
    WriteBytes(Ftp + QStringLiteral("FXBarcode/BIG00001.xml"), QByteArray(400000, 'x'));
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Index.txt"), "P0000001.xml\nBIG00001.xml\n");
    // Copied into the lambda by value, so the second thread never touches Server.
    const pid_t pid = pid_t(Server.Pid());
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        ::kill(pid, SIGKILL);
    });
    Barcode->FtpConnect();
    Barcode->FtpSyncBarcodeProjects();
    // A thread still joinable when destroyed would terminate the whole test program.
    killer.join();
    Barcode->FtpDisconnect();
    // The small file comes first in the index and is complete before the kill, so it stays listed
    // although the connection breaks afterwards.
    EXPECT_EQ(Barcode->BCAuftragList(), QStringList{Local + QStringLiteral("P0000001.xml")});
    EXPECT_EQ(LocalFiles(), QStringList{QStringLiteral("P0000001.xml")});
    EXPECT_TRUE(Host.WarningTexts().contains(QStringLiteral("ftpDownload von \"BIG00001.xml\" fehlgeschlagen")));
}

TEST_F(FotavexFtpBarcodeTest, OversizedIndexAndProjectFilesAreRefusedWithTheirBound)
{
    // One good entry followed by more than the index may hold.
    WriteBytes(Ftp + QStringLiteral("FXBarcode/P0000001.xml"), "server P");
    // 5 << 20 is 5242880 newlines, above the 4 MB bound of 4194304. Because the good entry comes
    // first, merely cutting the index off at the bound would still list P0000001.xml; the empty
    // list shows that nothing of it is used.
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Index.txt"), "P0000001.xml\n" + QByteArray(5 << 20, '\n'));
    WriteBytes(Local + QStringLiteral("R0000003.xml"), "local R");
    StartServer();
    Barcode->FtpConnect();
    Barcode->FtpSyncBarcodeProjects();
    EXPECT_TRUE(Barcode->BCAuftragList().isEmpty());
    EXPECT_EQ(LocalFiles(), QStringList{QStringLiteral("R0000003.xml")});
    EXPECT_EQ(Host.WarningTexts(), QStringList{QStringLiteral("Die Datei \"Index.txt\" ist zu groß (höchstens 4 MB).")});

    // A project file past its bound is neither kept nor listed; the next
    // entry still comes.
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Index.txt"), "BIG00001.xml\nP0000001.xml\n");
    // One byte more than 64 MB, 67108865 against 67108864, so the bound is tested at its edge.
    WriteBytes(Ftp + QStringLiteral("FXBarcode/BIG00001.xml"), QByteArray((64 << 20) + 1, ' '));
    Host.Warnings.Clear();
    // Runs on the connection opened above: refusing the index must leave it usable.
    Barcode->FtpSyncBarcodeProjects();
    Barcode->FtpDisconnect();
    EXPECT_EQ(Barcode->BCAuftragList(), QStringList{Local + QStringLiteral("P0000001.xml")});
    // R0000003.xml survived the refused index but goes now, since a readable index no longer names
    // it.
    EXPECT_EQ(LocalFiles(), QStringList{QStringLiteral("P0000001.xml")});
    EXPECT_EQ(Host.WarningTexts().value(0), QStringLiteral("Die Datei \"BIG00001.xml\" ist zu groß (höchstens 64 MB)."));
    EXPECT_TRUE(Host.WarningTexts().contains(QStringLiteral("ftpDownload von \"BIG00001.xml\" fehlgeschlagen")));
    QFile::remove(Ftp + QStringLiteral("FXBarcode/BIG00001.xml"));

    // Opened on request, the same bound holds.
    WriteBytes(Ftp + QStringLiteral("FXBarcode/4711/2022-05/2022-05.xml"), QByteArray((64 << 20) + 1, ' '));
    try {
        // The last part of the path also names the file, so this asks for
        // 4711/2022-05/2022-05.xml. The connection was closed above, so the call has to open its
        // own.
        Barcode->LoadBCProject(QStringLiteral("4711/2022-05"));
        ADD_FAILURE() << "an oversized project was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Datei \"2022-05.xml\" ist zu groß (höchstens 64 MB)."));
    }
}

// An index may name far more files than a disk holds at the per-file bound.
TEST_F(FotavexFtpBarcodeTest, OneUpdateFetchesNoMoreFilesThanItsBound)
{
    QByteArray index = "K0000000.xml\n";
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("P000000%1.xml").arg(i);
        WriteBytes(Ftp + QStringLiteral("FXBarcode/") + name, "server");
        index += name.toLatin1() + '\n';
    }
    WriteBytes(Ftp + QStringLiteral("FXBarcode/Index.txt"), index);
    WriteBytes(Local + QStringLiteral("K0000000.xml"), "known");
    StartServer();
    // Only downloads count towards the bound: K0000000.xml is already local, P0000001 to P0000003
    // use up the three, and two files are left over.
    Barcode->SetMaxFetchedFiles(3);
    Barcode->FtpConnect();
    Barcode->FtpSyncBarcodeProjects();
    Barcode->FtpDisconnect();
    // A file already here costs nothing and stays listed.
    const QStringList kept{QStringLiteral("K0000000.xml"), QStringLiteral("P0000001.xml"),
                           QStringLiteral("P0000002.xml"), QStringLiteral("P0000003.xml")};
    EXPECT_EQ(LocalFiles(), kept);
    QStringList listed;
    for (const QString& name : kept)
        listed << Local + name;
    EXPECT_EQ(Barcode->BCAuftragList(), listed);
    // The files left out are summed up in one warning instead of one for each.
    EXPECT_EQ(Host.WarningTexts(),
              QStringList{QString::fromUtf8("Der Barcode-Index nennt zu viele neue Dateien (höchstens 3 auf einmal); "
                                            "2 wurden nicht geladen.")});

    // The next update brings the rest.
    Host.Warnings.Clear();
    Barcode->FtpConnect();
    Barcode->FtpSyncBarcodeProjects();
    Barcode->FtpDisconnect();
    // The known file and all five from the server: the three fetched before are now local too, so
    // the remaining two fit within the bound of 3.
    EXPECT_EQ(LocalFiles().size(), 6);
    EXPECT_TRUE(Host.WarningTexts().isEmpty());
}

TEST_F(FotavexFtpBarcodeTest, LoadBCProjectBindsServerAndPath)
{
    StartServer();
    WriteBytes(Ftp + QStringLiteral("FXBarcode/4711/2022-05/2022-05.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FXBarcodeProject><PrjID>AB12cd34</PrjID>"
               "<KolvarKundenNummer>4711</KolvarKundenNummer><KolvarKundenName>Schule</KolvarKundenName>"
               "<Server><User>alt</User></Server></FXBarcodeProject>");
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject p = Barcode->LoadBCProject(QStringLiteral("4711/2022-05"));
    EXPECT_EQ(p.PrjID(), QStringLiteral("AB12cd34"));
    // The file itself says "alt"; the user of the access in use replaces it, and the path asked
    // for is entered beside it.
    EXPECT_EQ(p.Server().User(), QStringLiteral("fx"));
    EXPECT_EQ(p.Server().Path(), QStringLiteral("4711/2022-05"));
    EXPECT_THROW(Barcode->LoadBCProject(QStringLiteral("4711/missing")), Exception);
    EXPECT_THROW(Barcode->LoadBCProject(QStringLiteral("../4711")), Exception);
}

TEST_F(FotavexFtpBarcodeTest, CardsPdfIsSavedAndPrinted)
{
    StartServer();
    const QString cards = Ftp + QStringLiteral("FXBarcode/4711_Schule/AB12cd34/AB12cd34.pdf");
    QDir().mkpath(QFileInfo(cards).absolutePath());
    {
        // The painter is destroyed before the writer, in reverse order of declaration, which
        // finishes the PDF before anything reads it at the end of this block.
        QPdfWriter writer(cards);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int page = 0; page < 3; ++page) {
            // The writer starts with a first page already open, so three pages take only two
            // calls.
            if (page > 0)
                writer.newPage();
            painter.drawText(200, 200, QStringLiteral("Karte %1").arg(page + 1));
        }
    }
    const QString out = FRoot.path() + QStringLiteral("/out/");
    QDir().mkpath(out);

    Barcode->SaveBarcode(QStringLiteral("4711_Schule"), QStringLiteral("AB12cd34"));   // cancelled
    EXPECT_EQ(Host.Asked, (QStringList{QStringLiteral("Barcodes als PDF-Datei speichern"), QStringLiteral("PDF-Datei|*.pdf"),
                                       QStringLiteral(".pdf")}));
    EXPECT_TRUE(QDir(out).isEmpty());
    Host.SaveAs = out + QStringLiteral("karten");
    Barcode->SaveBarcode(QStringLiteral("4711_Schule"), QStringLiteral("AB12cd34"));
    // SaveAs was given without an extension, so ".pdf" is added to it, and the file arrives byte
    // for byte.
    EXPECT_EQ(ReadBytes(out + QStringLiteral("karten.pdf")), ReadBytes(cards));

    EXPECT_THROW(Barcode->PrintBarcode(QStringLiteral("4711_Schule"), QStringLiteral("../../x")), Exception);

    // With a PDF program on the desktop the cards go to it, no printer is asked.
    Host.PdfProgram = true;
    // Set although no print is expected: had the printer been asked for, this file would exist
    // afterwards.
    Host.PrintTo = out + QStringLiteral("not-printed.pdf");
    Barcode->PrintBarcode(QStringLiteral("4711_Schule"), QStringLiteral("AB12cd34"));
    const QString handed = Local + QStringLiteral("AB12cd34.pdf");
    EXPECT_EQ(Host.Opened, QStringList{handed});
    EXPECT_EQ(ReadBytes(handed), ReadBytes(cards));
    EXPECT_FALSE(QFileInfo::exists(Host.PrintTo));
    Host.PdfProgram = false;

    // Required only here, because everything above works without the tool.
    FX_REQUIRE_TOOL("pdfinfo");
    Host.PrintTo = out + QStringLiteral("printed.pdf");
    Barcode->PrintBarcode(QStringLiteral("4711_Schule"), QStringLiteral("AB12cd34"));
    QByteArray info;
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("pdfinfo"), {Host.PrintTo}, &info), 0);
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info));
    ASSERT_TRUE(pages.hasMatch()) << info.constData();
    EXPECT_EQ(pages.captured(1), QStringLiteral("3"));
}

TEST_F(FotavexFtpBarcodeTest, LocalTestListsEveryProjectBelowTheFolderWithoutServer)
{
    TSettingFtpBarcode setting(QStringLiteral("Fotavex"), &Log);
    TFotavexFtpBarcode barcode(setting, Host);
    WriteBytes(Local + QStringLiteral("a.xml"), "a");
    WriteBytes(Local + QStringLiteral("sub/b.xml"), "b");
    WriteBytes(Local + QStringLiteral("c.txt"), "c");
    Host.Lokal = true;
    // The local list needs both switches, LokalBarcodeTest and DisableBarcodeUpdate; this setting
    // was never loaded, so there is no server access to fall back on.
    barcode.InitFtpBarcode();   // the test switch alone has no effect
    EXPECT_TRUE(barcode.BCAuftragList().isEmpty());
    Host.DisableBU = true;
    barcode.InitFtpBarcode();
    // Subfolders are searched too and keep their path here, unlike entries from an index; c.txt is
    // left out because of its extension.
    EXPECT_EQ(barcode.BCAuftragList(), (QStringList{Local + QStringLiteral("a.xml"), Local + QStringLiteral("sub/b.xml")}));
    EXPECT_EQ(Host.Shown, 0);
}

}   // namespace
