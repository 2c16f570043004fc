// Settings files as other programs write them (Python's ElementTree, files
// converted with iconv, a Windows editor's CRLF with a BOM), what we write
// as other readers see it, and a save killed halfway.
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingSystem.h"
#include "Settings/SettingUserData.h"
#include "SettingsFixture.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace FxSettingsTest;
using SelConst::TServiceMode;

namespace {
// The bytes are escaped, so the text does not depend on how this source file is stored. The euro
// sign takes three bytes in UTF-8 and one in windows-1252, and Latin-1 has none, so a reader that
// mixes up the last two fails on it.
const QByteArray kUmlauts = QByteArray("J\xc3\xb6rg M\xc3\xbcller \xe2\x82\xac \xc3\x9f");   // "Jörg Müller € ß"

// A test gets its own fixture and so starts with an empty Log. The loads within one test share
// that Log, which makes a final count of zero cover each load before it.
class FilesTest : public SettingsTest {
protected:
    // UserData already ends in a slash, so the file name is appended directly.
    QString UserDataFile() const { return UserData + QStringLiteral("Settings.Fotavex.UserData.xml"); }
    std::unique_ptr<TSettingUserData> LoadUserData()
    {
        auto s = std::make_unique<TSettingUserData>(QStringLiteral("Fotavex"), &Log);
        // Set ahead of the load, with a fixed number rather than one taken from the machine
        // running the test.
        s->SetCPUCount(8);
        Load(*s);
        return s;
    }
    // iconv's output of AUtf8 in AEncoding.
    QByteArray Convert(const QByteArray& AUtf8, const char* AEncoding)
    {
        // iconv reads from a file, so the input goes to Common first; a later call overwrites it.
        const QString in = Common + QStringLiteral("in.txt");
        WriteBytes(in, AUtf8);
        QByteArray out;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        // After a failure the caller goes on with whatever output there was.
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", QString::fromLatin1(AEncoding), in}, &out), 0);
        return out;
    }
};
}

TEST_F(FilesTest, ReadsWhatPythonWrites)
{
    FX_REQUIRE_TOOL("python3");
    // ElementTree writes the whole tree without line breaks or indentation and puts the
    // declaration's values in single quotes, both unlike the hand-written files of the next test.
    const char* script =
        "import sys, xml.etree.ElementTree as ET\n"
        "r = ET.Element('UserData', Version='2')\n"
        "ET.SubElement(r, 'CorrectionDelta', Intensity='3', Contrast='4', Saturation='5', Red='6', Green='7', Blue='8')\n"
        "o = ET.SubElement(r, 'OrderData')\n"
        "ET.SubElement(o, 'CustomerID').text = '42'\n"
        "ET.SubElement(o, 'PhotographerName').text = sys.argv[2]\n"
        "s = ET.SubElement(ET.SubElement(r, 'Services'), 'Correction', Mode='always')\n"
        "ET.SubElement(ET.SubElement(r, 'Thread'), 'Import').text = 'Disable'\n"
        "ET.ElementTree(r).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n";
    // Python opens the file itself and does not create folders, unlike WriteBytes.
    QDir().mkpath(UserData);
    QByteArray err;
    // After -c, sys.argv[1] is the first argument behind the script, here the file, and
    // sys.argv[2] is the name. Stopping on failure keeps the checks below from running on a
    // missing file.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("python3"), {"-c", script, UserDataFile(), QString::fromUtf8(kUmlauts)}, nullptr, &err), 0)
        << err.constData();
    const auto s = LoadUserData();
    EXPECT_EQ(s->GetCorrectionDelta(TCorrectionTyp::ct_Blue), 8);
    EXPECT_EQ(s->CustomerID(), 42);
    EXPECT_EQ(s->PhotographerName(), QString::fromUtf8(kUmlauts));
    EXPECT_EQ(s->LabCorrectionMode(), TServiceMode::smAlways);
    EXPECT_EQ(s->Task(TFXTaskType::ttImport).Mode, TFXThreadMode::tmDisable);
    EXPECT_EQ(Log.Count(), 0);
}

TEST_F(FilesTest, ReadsOtherEncodings)
{
    FX_REQUIRE_TOOL("iconv");
    // Only the declaration changes with AEncoding; the bytes returned are UTF-8 in each case. They
    // match what the declaration says only once Convert has run with the fitting encoding.
    const auto body = [&](const char* AEncoding) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + AEncoding + "\"?>\r\n<UserData>\r\n  <OrderData>\r\n"
               "    <PhotographerName>" + kUmlauts + "</PhotographerName>\r\n    <CustomerID>7</CustomerID>\r\n"
               "  </OrderData>\r\n</UserData>\r\n";
    };
    // The target UTF-16LE names the byte order, so iconv writes no BOM and FF FE is put in front
    // by hand. The declaration says just UTF-16, which leaves the byte order to that BOM.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"UTF-8 with a BOM and CRLF", "\xef\xbb\xbf" + body("UTF-8")},
        {"UTF-16 LE with a BOM", "\xff\xfe" + Convert(body("UTF-16"), "UTF-16LE")},
        {"windows-1252", Convert(body("windows-1252"), "WINDOWS-1252")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round overwrites the same file and reads it with a new setting, so no value can
        // survive from the round before.
        WriteBytes(UserDataFile(), c.Bytes);
        const auto s = LoadUserData();
        EXPECT_EQ(s->PhotographerName(), QString::fromUtf8(kUmlauts));
        EXPECT_EQ(s->CustomerID(), 7);
        EXPECT_EQ(Log.Count(), 0);
    }
}

TEST_F(FilesTest, WhatWeWriteOthersRead)
{
    FX_REQUIRE_TOOL("xmllint");
    FX_REQUIRE_TOOL("python3");
    // The temporary root holds no file yet, so what the test does not set below is written with
    // its default. ShowRetuscheInfo and Thread/Import are read back for that.
    auto s = LoadUserData();
    // The characters that XML needs escaped, together with both kinds of quotes.
    s->SetPhotographerName(QString::fromUtf8(kUmlauts) + QStringLiteral(" <&> \"'"));
    s->SetCustomerID(-5);
    s->SetCopyRightText(QStringLiteral("(c) \x01 Studio"));   // a control character XML cannot hold
    s->ProductClassDefaultList() << QStringLiteral("Einzel") << QString::fromUtf8("Gro\xc3\x9f");
    s->Save();
    QByteArray err;
    // With --noout xmllint only checks that the file parses. EXPECT lets the Python reader have
    // its say even when this fails.
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {"--noout", UserDataFile()}, nullptr, &err), 0) << err.constData();
    // The result goes out through sys.stdout.buffer as UTF-8 bytes, so the locale of the test run
    // cannot change it. A missing element or an empty text ends the script with an error, which
    // the exit code check below reports.
    const char* script =
        "import sys, xml.etree.ElementTree as ET\n"
        "r = ET.parse(sys.argv[1]).getroot()\n"
        "vals = [r.tag, r.find('OrderData/PhotographerName').text, r.find('OrderData/CustomerID').text,\n"
        "        r.find('BackText').get('CopyRightText'), r.find('ShowRetuscheInfo').text,\n"
        "        '|'.join(e.text for e in r.findall('ProductClassDefaultList/ProductClass')),\n"
        "        r.find('Thread/Import').text]\n"
        "sys.stdout.buffer.write('\\n'.join(vals).encode('utf-8'))\n";
    QByteArray out;
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("python3"), {"-c", script, UserDataFile()}, &out, &err), 0) << err.constData();
    // Seven values, one per line, none with a line break of its own. The control character is
    // dropped while the blanks on both sides of it stay, hence two blanks before Studio.
    EXPECT_EQ(QString::fromUtf8(out).split(u'\n'),
              (QStringList{"UserData", QString::fromUtf8(kUmlauts) + " <&> \"'", "-5", "(c)  Studio", "true",
                           QString::fromUtf8("Einzel|Gro\xc3\x9f"), "Default"}));
}

// Run by the test below as a child process: saves an order-process list
// over and over, alternating between two whole states, until it is killed.
static void SaveForever(int AEntries)
{
    // The child inherits FOTAVEX_ROOT from the test, so this application works on the same folders
    // as its parent.
    TTestAppl appl;
    TSettingOrderProcess s(QStringLiteral("Fotavex"), nullptr);
    s.Initialize(semPostUpdate);
    bool active = false;
    QElapsedTimer alive;
    alive.start();
    // The time limit ends the child by itself if the parent is gone and never kills it.
    while (alive.elapsed() < 30000) {
        // The first save writes true over a file that begins with false, so even that save changes
        // each entry.
        active = !active;
        // A list that was loaded short must not be saved again, or the loop would replace the
        // evidence.
        if (s.Count() != AEntries)
            std::_Exit(2);
        for (int i = 0; i < s.Count(); ++i)
            s.GetOrderProcess(i)->SetActive(active);
        s.Save();
        // Written after a complete save, so the parent starts its delay when loading is over and
        // the loop is running.
        WriteBytes(appl.GetSpecialPath(ftApplDataCommon) + QStringLiteral("saving"), "1");
    }
    // Leaves at once, without returning into the test body, which would go on as the parent.
    std::_Exit(0);
}

TEST(SettingsAtomicSave, KilledMidSaveLeavesAWholeFile)
{
    constexpr int kEntries = 3000;
    // The child is this same program running this same test; the variable tells the two roles
    // apart. The check stands before the temporary folder is made and FOTAVEX_ROOT is set, as the
    // child has to keep the root it inherited.
    if (qEnvironmentVariableIsSet("FX_SETTINGS_SAVE_CHILD"))
        SaveForever(kEntries);

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Set before the application exists and before the child's environment is copied, so both
    // processes see the same root.
    qputenv("FOTAVEX_ROOT", root.path().toUtf8());
    TTestAppl appl;
    const QString common = appl.GetSpecialPath(ftApplDataCommon);
    // An entry comes to 506 bytes, most of it padding, so 3000 of them make about 1.5 MB and a
    // save lasts long enough to be hit. Adding i to 100000 keeps the ids distinct and equally
    // long.
    QByteArray list = "<OrderProcessList>";
    for (int i = 0; i < kEntries; ++i)
        list += "<OrderProcess><ProjectID>2026" + QByteArray::number(100000 + i) + QByteArray(400, 'x')
                + "</ProjectID><Revision>1</Revision><Active>false</Active></OrderProcess>";
    WriteBytes(common + QStringLiteral("UserData/Settings.Fotavex.OrderProcessList.xml"), list + "</OrderProcessList>");
    // The write itself is a small part of each save, so the child is killed
    // a dozen times at scattered moments.
    for (int delayMs : {1, 4, 9, 13, 18, 22, 27, 33, 38, 45, 52, 61}) {
        SCOPED_TRACE(delayMs);
        // The marker of the previous round would end the wait below before the new child has saved
        // anything.
        QFile::remove(common + QStringLiteral("saving"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FX_SETTINGS_SAVE_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SettingsAtomicSave.KilledMidSaveLeavesAWholeFile")});
        ASSERT_TRUE(child.waitForStarted());
        QElapsedTimer t;
        t.start();
        // Loading and the first save take as long as the machine needs; the delay counts from the
        // marker and not from the start of the process.
        while (!QFileInfo::exists(common + QStringLiteral("saving")) && t.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_TRUE(QFileInfo::exists(common + QStringLiteral("saving")));
        QThread::msleep(delayMs);
        child.kill();   // SIGKILL
        // The file is read only after the child is gone, so nothing can still be writing to it.
        child.waitForFinished();

        TQLXMLLog log;
        // Reads what the kill left behind. The next child starts from this same file, so the
        // rounds build on one another.
        TSettingOrderProcess s(QStringLiteral("Fotavex"), &log);
        s.Initialize(semPostUpdate);
        EXPECT_EQ(log.Count(), 0);
        ASSERT_EQ(s.Count(), kEntries);
        int active = 0;
        for (int i = 0; i < s.Count(); ++i)
            active += s.GetOrderProcess(i)->Active() ? 1 : 0;
        // Either whole state will do, since the kill may come before or after the new file takes
        // effect. A number in between, say 1200, would mean that two saves were mixed.
        EXPECT_TRUE(active == 0 || active == kEntries) << active;
    }
    qunsetenv("FOTAVEX_ROOT");
}
