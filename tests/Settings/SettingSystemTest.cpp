// The lab's system settings: defaults, the guard of each group and the
// value forms of other writers' files.
#include "Settings/SettingSystem.h"
#include "SettingsFixture.h"
#include <cmath>
#include <functional>

using namespace FxSettingsTest;
using SelConst::TOnlineShopMode;
using SelConst::TServiceMode;

namespace {
// LoadBody writes a System file for the setup type Schule and returns the loaded setting. Most
// checks run through one table of bodies, while missing files, a wrong root and a foreign setup
// type have tests of their own. Problems of the file as a whole show up in Log or in the
// application's StartupSystemError.
class SystemTest : public SettingsTest {
protected:
    // The ending _v3 after the setup type is part of the test: the file has to be found by a
    // pattern and not by its exact name. Setup type and number of tries are set before Load, which
    // uses them. The caller owns the result.
    std::unique_ptr<TSettingSystem> LoadBody(const QByteArray& ABody)
    {
        WriteBytes(Common + QStringLiteral("Settings.Fotavex.System.Schule_v3.xml"),
                   "<?xml version=\"1.0\"?>\n<System Version=\"2\">" + ABody + "</System>");
        auto s = std::make_unique<TSettingSystem>(QStringLiteral("Fotavex"), &Log);
        s->SetSetupTyp(QStringLiteral("Schule"));
        s->SetMaxTries(0);
        Load(*s);
        return s;
    }
};
}

TEST_F(SystemTest, MissingRequiredFileKeepsDefaultsAndEndsTheStart)
{
    // No file is written in this test, so the values below are those the object starts with.
    TSettingSystem s(QStringLiteral("Fotavex"), &Log);
    s.SetSetupTyp(QStringLiteral("Schule"));
    s.SetMaxTries(0);
    Load(s);
    // The missing file is reported to the application's system errors, and the fixture's Log is
    // not the place to look for it.
    ASSERT_EQ(Appl->StartupSystemError()->Count(), 1);
    // The message shows the search pattern, with the setup type and a star in place of an ending
    // such as _v3.
    EXPECT_TRUE(Appl->StartupSystemError()->GetMessage(0).contains(u"Settings.Fotavex.System.Schule*.xml"));
    EXPECT_EQ(s.Ratio(), 0.711693);
    EXPECT_EQ(s.JpegQuality(), 90);
    EXPECT_EQ(s.DefaultSepiaRec(), (TSepiaRec{0, 21, -4, -22}));
    // These modes differ from those after reading a file without a Services group: here they are
    // never and none, there user and always. A change to the defaults has to keep the two sets
    // apart.
    EXPECT_EQ(s.LabFreistellenMode(), TServiceMode::smNever);
    EXPECT_EQ(s.OnlineShopMode(), TOnlineShopMode::osmNone);
    EXPECT_EQ(s.BilduploadMode(), TOnlineShopMode::osmNone);
    EXPECT_FALSE(s.GroupPictureEnabled());
}

TEST_F(SystemTest, EdgeCases)
{
    using Check = std::function<void(const TSettingSystem&)>;
    // Each row has a body and a check that gets the loaded setting. The name appears in the
    // failure message, which is how a failing row is found.
    const struct {
        const char* Name;
        const char* Body;
        Check Expect;
    } cases[] = {
        {"no JPEGQuality keeps the rest of the group", "<RenderingData><Ratio>1.5</Ratio><maxPictSize>9</maxPictSize></RenderingData>",
         [](const TSettingSystem& s) {
             // Ratio stands before the missing JPEGQuality and is taken. The values after the gap
             // keep their defaults: maxPictSize is 2000 and not the 9 from the file.
             EXPECT_EQ(s.Ratio(), 1.5);
             EXPECT_EQ(s.JpegQuality(), 90);
             EXPECT_EQ(s.maxPictSize(), 2000);
             EXPECT_EQ(s.PreviewSize(), 150);
             EXPECT_EQ(s.DefaultSepiaRec(), (TSepiaRec{0, 21, -4, -22}));
         }},
        {"whole group", "<RenderingData><Ratio> 0.5 </Ratio><JPEGQuality>75</JPEGQuality><maxPictSize>3000</maxPictSize>"
                        "<PreviewSize>200</PreviewSize><SepiaDefaults Master='1' Red='2' Green='-3' Blue='4'/></RenderingData>",
         [](const TSettingSystem& s) {
             // Blanks around a number are allowed.
             EXPECT_EQ(s.Ratio(), 0.5);
             EXPECT_EQ(s.JpegQuality(), 75);
             EXPECT_EQ(s.maxPictSize(), 3000);
             EXPECT_EQ(s.PreviewSize(), 200);
             // Master, Red, Green and Blue fill the record in this order, and negative values are
             // valid.
             EXPECT_EQ(s.DefaultSepiaRec(), (TSepiaRec{1, 2, -3, 4}));
         }},
        {"empty Ratio is 0", "<RenderingData><Ratio/><JPEGQuality>80</JPEGQuality></RenderingData>",
         [](const TSettingSystem& s) {
             // An empty element is read as 0 and not as the default 0.711693. It also does not end
             // the group, so the quality of 80 is still taken.
             EXPECT_EQ(s.Ratio(), 0.0);
             EXPECT_EQ(s.JpegQuality(), 80);
         }},
        {"decimal comma fails the group", "<RenderingData><Ratio>0,5</Ratio><JPEGQuality>80</JPEGQuality></RenderingData>",
         [](const TSettingSystem& s) {
             // The comma makes the number invalid, and the group ends there: the valid quality of
             // 80 after it is not read and stays at 90.
             EXPECT_EQ(s.Ratio(), 0.711693);
             EXPECT_EQ(s.JpegQuality(), 90);
         }},
        {"NaN is taken as read", "<RenderingData><Ratio>NaN</Ratio></RenderingData>",
         [](const TSettingSystem& s) { EXPECT_TRUE(std::isnan(s.Ratio())); }},
        {"JPEG quality 256 clamps to 100", "<RenderingData><Ratio>1</Ratio><JPEGQuality>256</JPEGQuality></RenderingData>",
         [](const TSettingSystem& s) { EXPECT_EQ(s.JpegQuality(), 100); }},
        {"JPEG quality 0 clamps to 1", "<RenderingData><Ratio>1</Ratio><JPEGQuality>0</JPEGQuality></RenderingData>",
         [](const TSettingSystem& s) { EXPECT_EQ(s.JpegQuality(), 1); }},
        {"hex is no integer", "<RenderingData><Ratio>1</Ratio><JPEGQuality>$50</JPEGQuality></RenderingData>",
         [](const TSettingSystem& s) { EXPECT_EQ(s.JpegQuality(), 90); }},
        {"no Services", "",
         [](const TSettingSystem& s) {
             // With a readable file but no Services group, correction and retouching may be
             // changed by the user and Freistellen may not.
             EXPECT_TRUE(s.LabCorrectionUserModify());
             EXPECT_TRUE(s.LabRetuscheUserModify());
             EXPECT_FALSE(s.LabFreistellenUserModify());
             EXPECT_EQ(s.LabCorrectionMode(), TServiceMode::smUser);
             EXPECT_EQ(s.LabRetuscheMode(), TServiceMode::smUser);
             EXPECT_EQ(s.LabFreistellenMode(), TServiceMode::smUser);
             // Without an entry both online services are always on, unlike in an object that found
             // no file.
             EXPECT_EQ(s.OnlineShopMode(), TOnlineShopMode::osmAlways);
             EXPECT_EQ(s.BilduploadMode(), TOnlineShopMode::osmAlways);
             EXPECT_EQ(s.ApplMode(), TApplMode::amStandard);
             EXPECT_EQ(s.UploadServer(), QString());
             EXPECT_FALSE(s.UploadLog());
         }},
        {"service modes, case of mode texts ignored",
         "<Services><Correction Mode='ALWAYS' AllowUserModify='0'/><Retouching Mode='never' AllowUserModify='ja'/>"
         "<Freistellen Mode='Sometimes' AllowUserModify='-1'/><OnlineShop Mode='nEVER'/><Bildupload Mode=''/></Services>",
         [](const TSettingSystem& s) {
             // The mode texts match in any case.
             EXPECT_EQ(s.LabCorrectionMode(), TServiceMode::smAlways);
             EXPECT_FALSE(s.LabCorrectionUserModify());
             EXPECT_EQ(s.LabRetuscheMode(), TServiceMode::smNever);
             // "ja" is not a valid switch, so the default stays, which is true for retouching.
             // Freistellen has the default false, and there -1 switches it on.
             EXPECT_TRUE(s.LabRetuscheUserModify());
             // An unknown mode such as Sometimes gives the same result as a missing one.
             EXPECT_EQ(s.LabFreistellenMode(), TServiceMode::smUser);
             EXPECT_TRUE(s.LabFreistellenUserModify());
             EXPECT_EQ(s.OnlineShopMode(), TOnlineShopMode::osmNever);
             // An empty mode also counts as missing and gives always, while nEVER above is
             // recognised.
             EXPECT_EQ(s.BilduploadMode(), TOnlineShopMode::osmAlways);
         }},
        {"element names are case-sensitive", "<services><Correction Mode='Never'/></services><mode>Labor</mode>",
         [](const TSettingSystem& s) {
             // The body says Never and Labor, but in lower-case elements that are not found, so
             // both values are the defaults.
             EXPECT_EQ(s.LabCorrectionMode(), TServiceMode::smUser);
             EXPECT_EQ(s.ApplMode(), TApplMode::amStandard);
         }},
        {"Testmode 1", "<Upload><Server>sftp.lab</Server><User>u1</User><Testmode>1</Testmode><Log>TRUE</Log></Upload>",
         [](const TSettingSystem& s) {
             // Switches in elements take 1 and TRUE alike; "yes" in a later row is no valid form
             // and leaves the test mode off.
             EXPECT_TRUE(s.UploadTestMode());
             EXPECT_TRUE(s.UploadLog());
             // The row has no QRCode element, and the default is off.
             EXPECT_FALSE(s.UploadQRCode());
             EXPECT_EQ(s.UploadServer(), QStringLiteral("sftp.lab"));
             EXPECT_EQ(s.UploadUser(), QStringLiteral("u1"));
         }},
        {"Testmode 0", "<Upload><Testmode>0</Testmode><QRCode>true</QRCode></Upload>",
         [](const TSettingSystem& s) {
             EXPECT_FALSE(s.UploadTestMode());
             EXPECT_TRUE(s.UploadQRCode());
         }},
        {"Testmode yes", "<Upload><Testmode>yes</Testmode></Upload>",
         [](const TSettingSystem& s) { EXPECT_FALSE(s.UploadTestMode()); }},
        {"Labor in capitals", "<Mode>LABOR</Mode><Update><Setuptyp>Schule</Setuptyp></Update>",
         [](const TSettingSystem& s) {
             // Labor is recognised in any case. The row after this one shows that kolvar leads to
             // the same mode.
             EXPECT_EQ(s.ApplMode(), TApplMode::amLabor);
             EXPECT_EQ(s.Setuptyp(), QStringLiteral("Schule"));
         }},
        {"Kolvar and Vesk", "<Mode>kolvar</Mode>", [](const TSettingSystem& s) { EXPECT_EQ(s.ApplMode(), TApplMode::amLabor); }},
        {"Vesk", "<Mode>Vesk</Mode>", [](const TSettingSystem& s) { EXPECT_EQ(s.ApplMode(), TApplMode::amVeskObsolet); }},
        {"a bad cash item empties the list", "<ProductData><Cash><ID>5</ID><ID>x</ID><ID>7</ID></Cash></ProductData>",
         [](const TSettingSystem& s) {
             // One invalid ID discards the whole list, including the valid 5 before it, so a list
             // is either complete or empty.
             EXPECT_TRUE(s.CashIDList().isEmpty());
             EXPECT_FALSE(s.IsInCashList(5));
         }},
        {"only ID children are items", "<ProductData><Cash><ID>5</ID><Id>x</Id><Note/><ID> 7 </ID></Cash></ProductData>",
         [](const TSettingSystem& s) {
             // Id and Note are not items and are passed over, so the x in Id does no harm here,
             // while an x in an ID element empties the list. Blanks around the 7 are trimmed.
             EXPECT_EQ(s.CashIDList(), (TPIDList{5, 7}));
             EXPECT_TRUE(s.IsInCashList(7));
             // Neither the skipped elements nor the empty Note may leave a 0 in the list.
             EXPECT_FALSE(s.IsInCashList(0));
         }},
        {"borders alone enable group pictures",
         "<ProductData><GroupPicture><BorderList><Border>Weiss</Border><Border>Gold</Border></BorderList></GroupPicture>"
         "<LayoutColor><Schuelerausweis><ID>blau</ID></Schuelerausweis><Zeugnismappe><ID>rot</ID><ID>grün</ID></Zeugnismappe></LayoutColor>"
         "</ProductData>",
         [](const TSettingSystem& s) {
             // Group pictures count as enabled as soon as one of the two lists has an entry. Here
             // it is the borders, in the next row the products.
             EXPECT_TRUE(s.GroupPictureEnabled());
             EXPECT_TRUE(s.GroupPictProductList().isEmpty());
             EXPECT_EQ(s.GroupPictBorderList(), (QStringList{"Weiss", "Gold"}));
             EXPECT_EQ(s.SAWLayoutColorList(), (QStringList{"blau"}));
             // The umlaut checks that the file is read as UTF-8, the default encoding of XML when
             // none is declared.
             EXPECT_EQ(s.ZMLayoutColorList(), (QStringList{"rot", QString::fromUtf8("grün")}));
         }},
        {"products alone enable group pictures", "<ProductData><GroupPicture><Products><ID>12</ID></Products></GroupPicture></ProductData>",
         [](const TSettingSystem& s) {
             EXPECT_TRUE(s.GroupPictureEnabled());
             EXPECT_EQ(s.GroupPictProductList(), (TPIDList{12}));
         }},
        {"misc values each on their own",
         "<Miscellaneous><DiskSizeAlert>x</DiskSizeAlert><DisableThreads>true</DisableThreads><MaxThreadCount>3</MaxThreadCount></Miscellaneous>"
         "<Colorspace><WorkingSpace>ICC\\eciRGB.icc</WorkingSpace></Colorspace>",
         [](const TSettingSystem& s) {
             // The invalid DiskSizeAlert falls back to 1000, and the two values after it are still
             // read. RenderingData behaves differently: there an invalid value ends the group.
             EXPECT_EQ(s.DiskSizeAlert(), 1000);
             EXPECT_TRUE(s.DisableThreads());
             EXPECT_EQ(s.MaxThreadCount(), 3);
             // Backslashes in the path become forward slashes.
             EXPECT_EQ(s.WorkingSpace(), QStringLiteral("ICC/eciRGB.icc"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every round writes the same file again and loads it into a new object, so no row sees
        // values of the one before.
        const auto s = LoadBody(QByteArray(c.Body));
        // FileName gives the file that was found, with its _v3 ending.
        EXPECT_EQ(s->FileName(), Common + QStringLiteral("Settings.Fotavex.System.Schule_v3.xml"));
        c.Expect(*s);
        // Bad values inside a well-formed file fall back silently and are not logged.
        EXPECT_EQ(Log.Count(), 0);
    }
    // Checked after the loop, so it covers the whole table: none of the rows may count as a failed
    // start.
    EXPECT_EQ(Appl->StartupSystemError()->Count(), 0);
}

TEST_F(SystemTest, WrongRootIsLoggedAndKeepsDefaults)
{
    // The file is found and well-formed, but its root is Sys. The Ratio of 2 below it must not be
    // taken.
    WriteBytes(Common + QStringLiteral("Settings.Fotavex.System.Schule.xml"),
               "<Sys><RenderingData><Ratio>2</Ratio></RenderingData></Sys>");
    TSettingSystem s(QStringLiteral("Fotavex"), &Log);
    s.SetSetupTyp(QStringLiteral("Schule"));
    Load(s);
    EXPECT_EQ(s.Ratio(), 0.711693);
    ASSERT_EQ(Log.Count(), 1);
    // The message names the expected root, so the reader can see what the file lacks.
    EXPECT_TRUE(Log.GetMessage(0).contains(u"System"));
    // A read-only file is never set aside.
    EXPECT_TRUE(QFileInfo::exists(Common + QStringLiteral("Settings.Fotavex.System.Schule.xml")));
}

TEST_F(SystemTest, AnotherSetupTypeIsNotRead)
{
    // Used just for the file it writes; the returned setting is dropped. That file is for Schule
    // and says Labor.
    LoadBody("<Mode>Labor</Mode>");
    TSettingSystem s(QStringLiteral("Fotavex"), &Log);
    // With Kita the search must pass over the Schule file. If the setup type were ignored, the
    // mode below would be amLabor.
    s.SetSetupTyp(QStringLiteral("Kita"));
    s.SetMaxTries(0);
    Load(s);
    EXPECT_EQ(s.ApplMode(), TApplMode::amStandard);
    // No file was found, so no name is kept.
    EXPECT_TRUE(s.FileName().isEmpty());
}
