// The Update settings file beside the program: the first setup type
// counts, a file without one is a fatal start-up error.
#include "Settings/SettingUpdate.h"
#include "SettingsFixture.h"

using namespace FxSettingsTest;

namespace {

// Runs TSettingUpdate against a real file in the program folder and checks the values it takes and
// where failures are reported. The fixture names the file, starts a setting in a fixed order and
// deletes the file afterwards. An invalid file is reported in the log handed to the setting, a
// missing one in the application's start-up system errors.
class SettingUpdateTest : public SettingsTest {
protected:
    QString FileName() const { return Appl->ExePath() + QStringLiteral("Settings.Fotavex.Update.test.xml"); }
    void TearDown() override
    {
        // The file lies beside the program, so one left here would be found by MissingFileIsFatal,
        // which writes none itself.
        QFile::remove(FileName());
        SettingsTest::TearDown();
    }
    void Initialize(TSettingUpdate& ASetting)
    {
        // Set before Initialize, because the lookup retries a required file it does not find and
        // the missing-file test would wait for that.
        ASetting.SetMaxTries(0);
        ASetting.SetOwner(Appl->SettingsHandler());
        ASetting.Initialize(semPreUpdate);
    }
};

TEST_F(SettingUpdateTest, FirstSetupTypeCountsAndInstallationValuesAreRead)
{
    WriteBytes(FileName(), "<Update><SetupTyp>Standard</SetupTyp><SetupTyp>Other</SetupTyp>"
                           "<UpdateURL> lab.example/update </UpdateURL><PublicKey>key.pem</PublicKey></Update>");
    TSettingUpdate s(QStringLiteral("Fotavex"), &Log);
    Initialize(s);
    EXPECT_EQ(Log.Count(), 0);
    EXPECT_EQ(s.Setuptyp(), QStringLiteral("Standard"));
    EXPECT_EQ(s.UpdateURL(), QStringLiteral("lab.example/update"));
    EXPECT_EQ(s.PublicKeyFile(), Appl->ExePath() + QStringLiteral("key.pem"));
    EXPECT_EQ(s.FileName(), FileName());
}

TEST_F(SettingUpdateTest, MissingOrEmptySetupTypeIsAnInvalidFile)
{
    // The second case shows that a blank first type is not skipped in favour of the later B; the
    // third has a usable type under the wrong root.
    for (const QByteArray& xml : {QByteArray("<Update/>"), QByteArray("<Update><SetupTyp> </SetupTyp><SetupTyp>B</SetupTyp></Update>"),
                                  QByteArray("<Other><SetupTyp>A</SetupTyp></Other>")}) {
        SCOPED_TRACE(xml.constData());
        WriteBytes(FileName(), xml);
        TQLXMLLog log;
        TSettingUpdate s(QStringLiteral("Fotavex"), &log);
        Initialize(s);
        ASSERT_EQ(log.Count(), 1);
        EXPECT_EQ(log.GetMessage(0), QStringLiteral("Ungültige Datei \"Settings.Fotavex.Update.*.xml\"."));
        EXPECT_TRUE(s.Setuptyp().isEmpty());
    }
}

TEST_F(SettingUpdateTest, MissingFileIsFatal)
{
    TSettingUpdate s(QStringLiteral("Fotavex"), &Log);
    Initialize(s);
    ASSERT_EQ(Appl->StartupSystemError()->Count(), 1);
    EXPECT_TRUE(Appl->StartupSystemError()->GetMessage(0).startsWith(QStringLiteral("Datei \"")));
    EXPECT_TRUE(Appl->StartupSystemError()->GetMessage(0).endsWith(QStringLiteral("Settings.Fotavex.Update*.xml\" nicht gefunden.")));
}

}   // namespace
