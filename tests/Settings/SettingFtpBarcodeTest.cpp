// The lab's FTP access file: the three access values are required, the
// switch and the keep-alive fall back to off and 0.
#include "Settings/SettingFtpBarcode.h"
#include "SettingsFixture.h"

using namespace FxSettingsTest;

namespace {

// Write puts an access file on disk and Read loads it into a setting the test has created. They
// are separate so that a test can replace the file and read it again with a new object, all within
// one fixture and one Log.
class SettingFtpBarcodeTest : public SettingsTest {
protected:
    // The body goes below a Root element. A second call in the same test writes to the same path,
    // so the later content is what the next Read sees.
    void Write(const QByteArray& AAccess)
    {
        WriteBytes(Common + QStringLiteral("Settings.Fotavex.ftp.Barcode.Standard.v2.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root>" + AAccess + "</Root>");
    }
    // Owner and setup type are set before Load; the setup type Standard is part of the file name
    // that Write uses.
    void Read(TSettingFtpBarcode& ASetting)
    {
        ASetting.SetOwner(Appl->SettingsHandler());
        ASetting.SetSetupTyp(QStringLiteral("Standard"));
        Load(ASetting);
    }
};

TEST_F(SettingFtpBarcodeTest, AccessValuesAndEnabledForms)
{
    // True and false are accepted in any case, and 1 and 0 as well. A word such as "ja" or a
    // missing element gives false, and neither of them is logged.
    const struct {
        const char* Enabled;
        bool Expected;
    } cases[] = {{"<Enabled>True</Enabled>", true}, {"<Enabled>fALSE</Enabled>", false}, {"<Enabled>1</Enabled>", true},
                 {"<Enabled>ja</Enabled>", false},  {"<Enabled>0</Enabled>", false},     {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Enabled);
        Write(QByteArray("<FTPAccess><Server>ftp.lab.example</Server><User>fx</User><Password> p w </Password>")
              + c.Enabled + "</FTPAccess>");
        TSettingFtpBarcode s(QStringLiteral("Fotavex"), &Log);
        Read(s);
        EXPECT_EQ(Log.Count(), 0);
        EXPECT_EQ(s.FTPServer(), QStringLiteral("ftp.lab.example"));
        EXPECT_EQ(s.FTPUser(), QStringLiteral("fx"));
        // The blanks around the password belong to it and must survive the reading; trimming would
        // give "p w".
        EXPECT_EQ(s.FTPPassword(), QStringLiteral(" p w "));
        EXPECT_EQ(s.FTPKeepAliveSecs(), 0);
        EXPECT_EQ(s.FTPEnabled(), c.Expected);
    }
}

TEST_F(SettingFtpBarcodeTest, KeepAliveAndMissingAccess)
{
    Write("<FTPAccess><Server>s</Server><User>u</User><Password>p</Password><KeepAliveSecs>30</KeepAliveSecs>"
          "<Enabled>true</Enabled></FTPAccess>");
    TSettingFtpBarcode s(QStringLiteral("Fotavex"), &Log);
    Read(s);
    EXPECT_EQ(s.FTPKeepAliveSecs(), 30);

    // A file without the FTPAccess group counts as not configured: the values stay empty and
    // nothing is logged. This differs from a group that is there but incomplete, as in the next
    // test.
    Write("<Other/>");
    TSettingFtpBarcode none(QStringLiteral("Fotavex"), &Log);
    Read(none);
    EXPECT_EQ(Log.Count(), 0);
    EXPECT_FALSE(none.FTPEnabled());
    EXPECT_TRUE(none.FTPServer().isEmpty());
}

TEST_F(SettingFtpBarcodeTest, MissingPasswordIsAnError)
{
    Write("<FTPAccess><Server>s</Server><User>u</User><Enabled>true</Enabled></FTPAccess>");
    TSettingFtpBarcode s(QStringLiteral("Fotavex"), &Log);
    Read(s);
    ASSERT_EQ(Log.Count(), 1);
    // The message has to name the missing value, so that the user knows what to add.
    EXPECT_TRUE(Log.GetMessage(0).contains(QStringLiteral("Password")));
    // Enabled is true in the file, but without a password the access stays switched off.
    EXPECT_FALSE(s.FTPEnabled());
}

}   // namespace
