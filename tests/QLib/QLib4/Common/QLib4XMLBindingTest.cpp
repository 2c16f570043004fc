// The value forms of schema-bound XML files.
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include "QLib/RTL/RtlExceptions.h"
#include <cmath>
#include <gtest/gtest.h>

TEST(XMLBinding, BooleanForms)
{
    // Want is 1 for true, 0 for false and -1 for a text that must throw. Case and outer blanks are
    // ignored and a whole number other than 0 is true, but hex forms are refused even when their
    // value would be 0 or 1.
    const struct { const char* Text; int Want; } cases[] = {
        {"true", 1}, {"TRUE", 1}, {"False", 0}, {"0", 0}, {"-1", 1}, {"7", 1}, {" true ", 1},
        {"", -1}, {"ja", -1}, {"1.5", -1}, {"$1", -1}, {"0x0", -1},
    };
    for (const auto& c : cases) {
        if (c.Want < 0)
            EXPECT_THROW(QLib4XMLBinding::ReadBool(QString::fromLatin1(c.Text)), EConvertError) << c.Text;
        else
            EXPECT_EQ(QLib4XMLBinding::ReadBool(QString::fromLatin1(c.Text)), c.Want == 1) << c.Text;
    }
    EXPECT_EQ(QLib4XMLBinding::WriteBool(true), QStringLiteral("true"));
    EXPECT_EQ(QLib4XMLBinding::WriteBool(false), QStringLiteral("false"));
}

TEST(XMLBinding, IntegerAndRealForms)
{
    EXPECT_EQ(QLib4XMLBinding::ReadInt(QStringLiteral("42")), 42);
    EXPECT_EQ(QLib4XMLBinding::ReadInt(QStringLiteral("-7")), -7);
    EXPECT_EQ(QLib4XMLBinding::ReadInt(QStringLiteral(" +8 ")), 8);
    // Decimal only: the run-time layer's hex forms are no schema integers.
    for (const char* bad : {"", "x", "1,5", "99999999999", "$1F", "0x10", "-", "1 2"})
        EXPECT_THROW(QLib4XMLBinding::ReadInt(QString::fromLatin1(bad)), EConvertError) << bad;
    EXPECT_DOUBLE_EQ(QLib4XMLBinding::ReadFloat(QStringLiteral("0.711693")), 0.711693);
    // A blank real reads as 0, whereas an empty integer throws above.
    EXPECT_EQ(QLib4XMLBinding::ReadFloat(QStringLiteral("  ")), 0.0);
    // NaN is not equal to itself, so a plain comparison could not pass.
    EXPECT_TRUE(std::isnan(QLib4XMLBinding::ReadFloat(QStringLiteral("NaN"))));
    EXPECT_EQ(QLib4XMLBinding::ReadFloat(QStringLiteral("-INF")), -INFINITY);
    EXPECT_THROW(QLib4XMLBinding::ReadFloat(QStringLiteral("0,7")), EConvertError);
    // The comparison is exact, so WriteFloat has to write enough digits to give back the same
    // double, even for 1e-300.
    for (double v : {0.711693, 1e-300, -2.5, 3.0})
        EXPECT_EQ(QLib4XMLBinding::ReadFloat(QLib4XMLBinding::WriteFloat(v)), v);
}

TEST(XMLBinding, MissingNodesReadEmptyAndListsKeepOrder)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray("<R a='1'><L><ID>3</ID><X>9</X><ID>1</ID></L><v>t</v></R>")));
    TQLXMLNode root(doc.documentElement());
    EXPECT_EQ(root.ChildText("fehlt"), QString());
    // A missing child still yields a node that can be asked further, so a path can be followed
    // without a check at each step.
    EXPECT_EQ(root.Child("fehlt").Child("auch").Attribute("nicht"), QString());
    EXPECT_EQ(root.ChildText("V"), QString());   // names match with regard to case
    // The missing node reads as an empty text, which is no integer.
    EXPECT_THROW(root.ChildInt("fehlt"), EConvertError);
    QStringList ids;
    // The X between the two IDs is skipped, and the IDs come in document order, not sorted.
    for (const TQLXMLNode& n : root.Child("L").Children("ID"))
        ids << n.Text();
    EXPECT_EQ(ids, (QStringList{"3", "1"}));
    // "Neu" does not exist yet and is created by the setter, while the attribute "a" below is
    // overwritten.
    root.SetChildBool("Neu", false);
    root.SetAttributeInt("a", 5);
    EXPECT_EQ(root.ChildText("Neu"), QStringLiteral("false"));
    EXPECT_EQ(root.AttributeInt("a"), 5);
}
