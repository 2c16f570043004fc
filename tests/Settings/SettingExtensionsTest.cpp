// The lab's installation switches and the preferred customers.
#include "Settings/SettingExtensions.h"
#include "SettingsFixture.h"

using namespace FxSettingsTest;

namespace {
// Each test writes an Extensions file for the setup type Kita, loads it into a fresh
// TSettingExtensions and compares the getters with the XML. LoadBody carries both steps, so a test
// gives just the inner elements and looks at the object it gets back.
class ExtensionsTest : public SettingsTest {
protected:
    // The setup type has to be set before Load, because it is part of the file name: Kita matches
    // the file ending in Extensions.Kita.2.xml. The caller owns the returned object, which reports
    // to the fixture's Log.
    std::unique_ptr<TSettingExtensions> LoadBody(const QByteArray& ABody)
    {
        WriteBytes(Common + QStringLiteral("Settings.Fotavex.Extensions.Kita.2.xml"), "<Extensions>" + ABody + "</Extensions>");
        auto s = std::make_unique<TSettingExtensions>(QStringLiteral("Fotavex"), &Log);
        s->SetSetupTyp(QStringLiteral("Kita"));
        Load(*s);
        return s;
    }
};
}

TEST_F(ExtensionsTest, OrderAttributes)
{
    // Sizes are read as decimal numbers: 0x2BC would be 700 in hex, but the result is the default
    // 600, as for an empty value. Switches take TRUE and 1 as true, while "nein" leaves
    // DeleteOrder at its default true. The lower-case element order is not found, so its 700 is
    // not used.
    const struct {
        const char* Body;
        int CDSize;
        bool Delete;
        bool Password;
    } cases[] = {
        {"<Order MaxCDSize=\"700\"/>", 700, true, false},
        {"", 600, true, false},
        {"<Order MaxCDSize=\"0x2BC\" DeleteOrder=\"false\" PasswordNeed=\"TRUE\"/>", 600, false, true},
        {"<Order MaxCDSize=\"\" DeleteOrder=\"nein\" PasswordNeed=\"1\"/>", 600, true, true},
        {"<order MaxCDSize=\"700\"/>", 600, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        const auto s = LoadBody(c.Body);
        EXPECT_EQ(s->MaxOrderCDSize(), c.CDSize);
        EXPECT_EQ(s->DeleteOrder(), c.Delete);
        EXPECT_EQ(s->PasswordNeed(), c.Password);
    }
}

TEST_F(ExtensionsTest, SwitchesAndPaths)
{
    // The C++ literal puts \srv\vesk into the file. The getter returns it with forward slashes,
    // while the path already written that way comes back unchanged.
    const auto s = LoadBody("<Labor><CustomerPath>/srv/kunden</CustomerPath><VeskImportPath>\\srv\\vesk</VeskImportPath></Labor>"
                            "<Import AutoImport=\"true\"/><Export EnabledFilter=\"true\"/>"
                            "<SelectView EnabledToolBarCustomizing=\"-1\"/>");
    EXPECT_EQ(s->CustomerPath(), QStringLiteral("/srv/kunden"));
    EXPECT_EQ(s->VeskImportPath(), QStringLiteral("/srv/vesk"));
    // AutoImport is true in the file, yet this getter stays false.
    EXPECT_FALSE(s->ObsoletAutoImport());
    EXPECT_TRUE(s->EnabledExportFilter());
    // The value -1 counts as true.
    EXPECT_TRUE(s->EnabledToolBarCustomizing());
    EXPECT_EQ(Log.Count(), 0);
}

TEST_F(ExtensionsTest, PreferredCustomers)
{
    const auto s = LoadBody("<PreferredCustomer>"
                            "<Customer ID=\"42\" Key=\"ABC\" Name=\"Kita Sonnenschein\"/>"
                            "<Customer ID=\"1234567\" Key=\"xyz\" Name=\"Schule\"/>"
                            "<Customer ID=\"7\" Key=\"abc\" Name=\"Zweite\"/>"
                            "</PreferredCustomer>");
    ASSERT_EQ(s->PrefCustomerCount(), 3);
    // Numbers are filled with zeros to six digits, followed by two blanks and the name: 42 becomes
    // 000042. A longer number such as 1234567 is not cut.
    EXPECT_EQ(s->PrefCustomerStrings(),
              (QStringList{"000042  Kita Sonnenschein", "1234567  Schule", "000007  Zweite"}));
    // Keys compare without case, so ABC at index 0 and abc at index 2 both fit; the answer is 2.
    // The next check finds xyz by XYZ.
    EXPECT_EQ(s->IndexOfPrefCustomerByKey(QStringLiteral("abc")), 2);
    EXPECT_EQ(s->IndexOfPrefCustomerByKey(QStringLiteral("XYZ")), 1);
    EXPECT_EQ(s->IndexOfPrefCustomerByKey(QString()), -1);
    EXPECT_EQ(s->IndexOfPrefCustomer(1234567), 1);
    EXPECT_EQ(s->IndexOfPrefCustomer(8), -1);
    EXPECT_EQ(s->GetPrefCustomer(0).Name, QStringLiteral("Kita Sonnenschein"));
}

TEST_F(ExtensionsTest, CustomerWithoutNumberEndsTheList)
{
    const auto s = LoadBody("<PreferredCustomer>"
                            "<Customer ID=\"1\" Key=\"a\" Name=\"Eins\"/>"
                            "<Customer Key=\"\" Name=\"ohne\"/>"
                            "<Customer ID=\"3\" Key=\"c\" Name=\"Drei\"/>"
                            "</PreferredCustomer>");
    // The second customer has no ID, and reading stops there. Drei is complete but comes after it,
    // so it is not in the list either.
    EXPECT_EQ(s->PrefCustomerCount(), 1);
    EXPECT_EQ(s->PrefCustomerStrings(), (QStringList{"000001  Eins"}));
    // No phantom customer answers for a partner order without a key.
    EXPECT_EQ(s->IndexOfPrefCustomerByKey(QString()), -1);
    // The missing ID must not turn into a customer with the number 0.
    EXPECT_EQ(s->IndexOfPrefCustomer(0), -1);
}
