// The lab's configuration of the workplace: values, their checks, and the
// warning about a file that others can read.
#include "Settings/SettingLab.h"
#include "SettingsFixture.h"

using namespace FxSettingsTest;

namespace {
// The tests write a Lab file with chosen permissions, load it and look at the values and at the
// warnings. Errors arrive in Log and warnings in Warnings(), two separate channels, which is why
// some tests check both.
class LabTest : public SettingsTest {
protected:
    QString File() const { return Common + QStringLiteral("Settings.Fotavex.Lab.xml"); }
    // The permissions are set after writing and before Load, since the check for other readers
    // looks at the file as it is when it is loaded. The caller owns the returned object.
    std::unique_ptr<TSettingLab> LoadBody(const QByteArray& ABody, QFileDevice::Permissions APerm)
    {
        WriteBytes(File(), "<Lab>" + ABody + "</Lab>");
        QFile::setPermissions(File(), APerm);
        auto s = std::make_unique<TSettingLab>(QStringLiteral("Fotavex"), &Log);
        Load(*s);
        return s;
    }
};
// Read and write for the owner and nothing for group or others, mode 0600 on Unix; loading such a
// file gives no warning about its readers.
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

TEST_F(LabTest, NoFileNoValues)
{
    TSettingLab s(QStringLiteral("Fotavex"), &Log);
    Load(s);
    EXPECT_EQ(s.LabNumber(), 0);
    EXPECT_EQ(s.DeviceNumber(), 0);
    EXPECT_TRUE(s.UploadPassword().isEmpty());
    EXPECT_TRUE(s.HostKeyFingerprint().isEmpty());
    EXPECT_TRUE(s.OrderEditAccessCode().isEmpty());
    // Even without a file the address has three lines, so a caller can rely on that number.
    EXPECT_EQ(s.LabPostalAddress().size(), 3);
}

TEST_F(LabTest, ValuesOfAPrivateFile)
{
    // 65535 is the highest lab number that is accepted; the next test uses 65536, which is
    // refused.
    const auto s = LoadBody("<LabNumber>65535</LabNumber><DeviceNumber>2</DeviceNumber>"
                            "<Upload><Password>geh3im!xy</Password>"
                            "<HostKey Type=\"ssh-ed25519\"> SHA256:abcDEF0123+/= </HostKey></Upload>"
                            "<PostalAddress><Line>Foto Labor GmbH</Line><Line>Hauptstr. 1</Line><Line>12345 Stadt</Line></PostalAddress>"
                            "<OrderEditAccessCode>01234567</OrderEditAccessCode>",
                            OwnerOnly);
    EXPECT_EQ(s->LabNumber(), 65535);
    EXPECT_EQ(s->DeviceNumber(), 2);
    EXPECT_EQ(s->UploadPassword(), QStringLiteral("geh3im!xy"));
    // The blanks around the fingerprint in the file are trimmed.
    EXPECT_EQ(s->HostKeyFingerprint(), QStringLiteral("SHA256:abcDEF0123+/="));
    EXPECT_EQ(s->HostKeyType(), QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(s->LabPostalAddress(), (QStringList{"Foto Labor GmbH", "Hauptstr. 1", "12345 Stadt"}));
    // The code is a text, not a number, so its leading zero is kept.
    EXPECT_EQ(s->OrderEditAccessCode(), QStringLiteral("01234567"));
    EXPECT_TRUE(Warnings().isEmpty());
}

TEST_F(LabTest, BadValuesAndAReadableFileWarnWithoutTheSecrets)
{
    // Each value misses its rule: 65536 is one too high, -1 is negative, and the code has seven
    // digits where the accepted one in the test above has eight. The permissions add reading for
    // group and others.
    const auto s = LoadBody("<LabNumber>65536</LabNumber><DeviceNumber>-1</DeviceNumber>"
                            "<Upload><Password>geh3im!xy</Password></Upload>"
                            "<OrderEditAccessCode>9876543</OrderEditAccessCode>",
                            OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // A refused value reads like a missing one, as 0 or empty.
    EXPECT_EQ(s->LabNumber(), 0);
    EXPECT_EQ(s->DeviceNumber(), 0);
    EXPECT_TRUE(s->OrderEditAccessCode().isEmpty());
    const QString w = Warnings().join('\n');
    // Two warnings in total, not one for each refused value.
    EXPECT_EQ(Warnings().size(), 2);
    EXPECT_TRUE(w.contains(u"andere Benutzer")) << qPrintable(w);
    // Neither the password nor the refused code may appear in a warning, because that would copy
    // the secret out of the file into the messages.
    EXPECT_FALSE(w.contains(u"geh3im"));
    EXPECT_FALSE(w.contains(u"9876543"));
    // Bad values are warnings here; the error log stays empty.
    EXPECT_EQ(Log.Count(), 0);
}
