// The lab's colour map.
#include "Settings/XMLColorMap.h"
#include "QLib/RTL/RtlExceptions.h"
#include "SettingsFixture.h"

using namespace FxSettingsTest;

TEST_F(SettingsTest, ColorMapEntriesAndBadOnes)
{
    const QString file = Common + QStringLiteral("Settings.Fotavex.ColorMap.Schule.xml");
    // The byte DF is ß in windows-1252 but not valid UTF-8 at this place, so the name comes out
    // right only if the declaration is followed.
    WriteBytes(file, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<ColorMap>"
                     "<Color Name=\"Wei\xdf\" R=\"255\" G=\"255\" B=\"255\"/>"
                     "<Color Name=\"Ohne Blau\" R=\"1\" G=\"2\"/>"
                     "<Color Name=\"Zu hell\" R=\"256\" G=\"0\" B=\"0\"/>"
                     "<Color Name=\"Rot\" R=\"200\" G=\"0\" B=\"16\"/>"
                     "<Color Name=\"Rot 2\" R=\"200\" G=\"0\" B=\"16\"/>"
                     "<Colour Name=\"x\" R=\"1\" G=\"1\" B=\"1\"/>"
                     "</ColorMap>");
    const auto map = LoadColorMap(file, Appl->StartupWarning());
    // Of the six elements Weiß, Rot and Rot 2 remain. The entry without B and the one with 256 are
    // left out with a warning each, and the element Colour is passed over without one.
    ASSERT_EQ(map->Count(), 3);
    EXPECT_EQ(map->Color(0).Name, QString::fromUtf8("Weiß"));
    EXPECT_EQ(map->Color(0).Color(), 16777215u);
    // Red is the lowest byte and blue the third: 200 + 16 * 65536 = 1048776.
    EXPECT_EQ(map->Color(1).Color(), 200u + 16u * 65536u);
    EXPECT_EQ(map->IndexOfColor(200u + 16u * 65536u), 1);   // the first of equal colours names it
    EXPECT_EQ(map->IndexOfColor(0x010203), -1);
    const QStringList w = Warnings();
    ASSERT_EQ(w.size(), 2);
    EXPECT_TRUE(w[0].contains(u"Ohne Blau"));
    EXPECT_TRUE(w[1].contains(u"Zu hell"));
}

TEST_F(SettingsTest, ColorMapFailures)
{
    const QString empty = Common + QStringLiteral("empty.xml");
    WriteBytes(empty, "<ColorMap/>");
    // A map without entries is valid and no reason to raise.
    EXPECT_EQ(LoadColorMap(empty)->Count(), 0);
    const QString wrong = Common + QStringLiteral("wrong.xml");
    WriteBytes(wrong, "<Colors><Color Name='a' R='1' G='1' B='1'/></Colors>");
    // Unlike a bad entry, which costs only itself, a wrong root element, a torn file or a missing
    // one fails the whole load.
    EXPECT_THROW(LoadColorMap(wrong), Exception);
    const QString torn = Common + QStringLiteral("torn.xml");
    WriteBytes(torn, "<ColorMap><Color Name='a'");
    EXPECT_THROW(LoadColorMap(torn), Exception);
    EXPECT_THROW(LoadColorMap(Common + QStringLiteral("fehlt.xml")), EFOpenError);
}
