// The photographer's user-data settings: the import thread setting, the
// guards of each group, and what a save writes.
#include "Settings/SettingUserData.h"
#include "SettingsFixture.h"
#include <QDomDocument>

using namespace FxSettingsTest;
using SelConst::TServiceMode;

// Checks the user-data settings from text to value and back. A table test drives TFXThreadRec on
// its own; the fixture tests then write a whole XML file, load it into a fresh TSettingUserData
// with the CPU count fixed at 8, and compare fields, log and warnings. Tests that save look at the
// written file and load it into a second object, so that the values compared come from disk and
// not from memory.
TEST(ThreadRec, SetDataAndGetData)
{
    // Numbers are clamped to 1 up to the CPU count: "16" gives 8 on 8 CPUs and 2 on 2, "-3" gives
    // 1. Default and Auto give 4 on 8 CPUs but 2 on 2, so simply halving the CPUs would fail here.
    // Text that is neither a keyword nor a decimal number, such as "0x10", falls back to Default.
    const struct {
        const char* Text;
        int Cpus;
        TFXThreadMode Mode;
        int Count;
        const char* Written;
    } cases[] = {
        {"max", 8, TFXThreadMode::tmMax, 8, "Max"},
        {"max", 2, TFXThreadMode::tmMax, 2, "Max"},
        {"Disable", 8, TFXThreadMode::tmDisable, 0, "Disable"},
        {"DISABLE", 2, TFXThreadMode::tmDisable, 0, "Disable"},
        {"16", 8, TFXThreadMode::tmUser, 8, "8"},
        {"16", 2, TFXThreadMode::tmUser, 2, "2"},
        {"3", 8, TFXThreadMode::tmUser, 3, "3"},
        {"0", 8, TFXThreadMode::tmUser, 1, "1"},
        {"-3", 2, TFXThreadMode::tmUser, 1, "1"},
        {"foo", 8, TFXThreadMode::tmDefault, 4, "Default"},
        {"foo", 2, TFXThreadMode::tmDefault, 2, "Default"},
        {"0x10", 8, TFXThreadMode::tmDefault, 4, "Default"},
        {"", 8, TFXThreadMode::tmDefault, 4, "Default"},
        {"", 2, TFXThreadMode::tmDefault, 2, "Default"},
        {"Auto", 8, TFXThreadMode::tmAuto, 4, "Auto"},
        {"auto", 2, TFXThreadMode::tmAuto, 2, "Auto"},
        {"default", 8, TFXThreadMode::tmDefault, 4, "Default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" on " << c.Cpus);
        TFXThreadRec r;
        // Start from values that no row expects together, so a SetData that leaves the count
        // untouched shows up as 99.
        r.Mode = TFXThreadMode::tmUser;
        r.Count = 99;
        r.SetData(QString::fromLatin1(c.Text), c.Cpus);
        EXPECT_EQ(r.Mode, c.Mode);
        EXPECT_EQ(r.Count, c.Count);
        // The text is rebuilt from mode and clamped count, not kept from the input: "16" on 8 CPUs
        // is written as "8", "foo" as "Default".
        EXPECT_EQ(r.GetData(), QString::fromLatin1(c.Written));
    }
}

namespace {
class UserDataTest : public SettingsTest {
protected:
    QString File() const { return UserData + QStringLiteral("Settings.Fotavex.UserData.xml"); }
    // Puts the body under a UserData root that carries a Version attribute, replaces the file with
    // it and loads the result; RoundTripDropsWhatIsNotWritten relies on that attribute being
    // there.
    std::unique_ptr<TSettingUserData> LoadBody(const QByteArray& ABody)
    {
        WriteBytes(File(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UserData Version=\"3\">" + ABody + "</UserData>");
        return LoadNow();
    }
    // Reads whatever is on disk at the moment, which may be nothing. The returned object has been
    // given a pointer to the fixture's Log, so it should not be kept beyond the test.
    std::unique_ptr<TSettingUserData> LoadNow()
    {
        auto s = std::make_unique<TSettingUserData>(QStringLiteral("Fotavex"), &Log);
        // Has to come before the load, since the thread count is worked out from it: with 8 CPUs
        // "max" becomes 8 and Default 4.
        s->SetCPUCount(8);
        Load(*s);
        return s;
    }
};
}

TEST_F(UserDataTest, NoFileGivesDefaultsAndASaveWritesThem)
{
    auto s = LoadNow();
    // No file was found, so there is no name yet; the save below has to choose one, and FileName()
    // then returns it.
    EXPECT_TRUE(s->FileName().isEmpty());
    ASSERT_EQ(Warnings().size(), 1);   // the optional file is missing
    for (int i = 0; i < CorrectionTypCount; ++i)
        EXPECT_EQ(s->GetCorrectionDelta(TCorrectionTyp(i)), 1);
    EXPECT_EQ(s->SepiaRec(), (TSepiaRec{0, 21, -4, -22}));
    EXPECT_EQ(s->LabFreistellenMode(), TServiceMode::smUser);
    EXPECT_EQ(s->CustomerID(), -1);
    EXPECT_TRUE(s->ShowRetuscheInfo());
    EXPECT_TRUE(s->ProductClassDefaultList().isEmpty());
    EXPECT_EQ(s->Task(TFXTaskType::ttImport).Mode, TFXThreadMode::tmDefault);
    EXPECT_EQ(s->Task(TFXTaskType::ttImport).Count, 4);

    s->Save();
    EXPECT_EQ(s->FileName(), File());
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadBytes(File())));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("UserData"));
    EXPECT_EQ(root.firstChildElement("OrderData").firstChildElement("CustomerID").text(), QStringLiteral("-1"));
    EXPECT_EQ(root.firstChildElement("ShowRetuscheInfo").text(), QStringLiteral("true"));
    EXPECT_EQ(root.firstChildElement("Thread").firstChildElement("Import").text(), QStringLiteral("Default"));
    // An empty list is still written, as an element without children, so both halves are checked:
    // the element exists and holds nothing.
    EXPECT_FALSE(root.firstChildElement("ProductClassDefaultList").isNull());
    EXPECT_TRUE(root.firstChildElement("ProductClassDefaultList").firstChildElement().isNull());
    QStringList order;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName();
    // Pins the order of the groups as well as their presence, so a new or moved group in the save
    // must be entered here too.
    EXPECT_EQ(order, (QStringList{"CorrectionDelta", "Sepia", "Services", "Extensions", "BackText", "OrderData", "Upload",
                                  "ProductTemplate", "BarcodeHotfolder", "BarcodeArchiv", "ShowRetuscheInfo",
                                  "ProductClassDefaultList", "Thread"}));
    QStringList orderData;
    for (QDomElement e = root.firstChildElement("OrderData").firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        orderData << e.tagName();
    EXPECT_EQ(orderData, (QStringList{"PhotographerID", "PhotographerName", "PhotographerEMail", "CustomerID"}));
}

TEST_F(UserDataTest, GuardsKeepWhatWasReadBefore)
{
    const auto s = LoadBody(
        "<CorrectionDelta Intensity='5' Saturation='7' Red='2'/>"
        "<OrderData><PhotographerID>P1</PhotographerID><PhotographerEMail>a@b.de</PhotographerEMail>"
        "<CustomerID></CustomerID><PhotographerName>Nina</PhotographerName></OrderData>"
        "<ShowRetuscheInfo></ShowRetuscheInfo>"
        "<BackText Mode='copyrighttext' CopyRightText='(c) Foto'/>"
        "<Thread><Import>max</Import></Thread>");
    // Contrast is absent from the element, and the values given for Saturation (7) and Red (2) are
    // then not taken either: they stay at the default 1, while Intensity keeps the 5 it was given.
    EXPECT_EQ(s->GetCorrectionDelta(TCorrectionTyp::ct_Intensity), 5);
    for (TCorrectionTyp t : {TCorrectionTyp::ct_Contrast, TCorrectionTyp::ct_Saturation, TCorrectionTyp::ct_Red,
                             TCorrectionTyp::ct_Green, TCorrectionTyp::ct_Blue})
        EXPECT_EQ(s->GetCorrectionDelta(t), 1);
    EXPECT_EQ(s->PhotographerID(), QStringLiteral("P1"));
    EXPECT_EQ(s->PhotographerEMail(), QStringLiteral("a@b.de"));
    // The empty CustomerID leaves the default -1 and also keeps "Nina" from being taken, although
    // the name is in the file; the ID and e-mail address still arrive.
    EXPECT_EQ(s->CustomerID(), -1);
    EXPECT_EQ(s->PhotographerName(), QString());
    // An empty element does not count as false; the default true stays.
    EXPECT_TRUE(s->ShowRetuscheInfo());
    EXPECT_EQ(s->BackTextMode(), TBackTextMode::btCopyRightText);
    EXPECT_EQ(s->CopyRightText(), QStringLiteral("(c) Foto"));
    EXPECT_EQ(s->Task(TFXTaskType::ttImport).Mode, TFXThreadMode::tmMax);
    EXPECT_EQ(s->Task(TFXTaskType::ttImport).Count, 8);
    // Incomplete groups are tolerated silently: the gaps above leave no entry in the log.
    EXPECT_EQ(Log.Count(), 0);
}

TEST_F(UserDataTest, RoundTripDropsWhatIsNotWritten)
{
    auto s = LoadBody(
        "<Helplines><Helpline>a</Helpline></Helplines><Reference>r</Reference>"
        "<CorrectionDelta Intensity='2' Contrast='3' Saturation='4' Red='5' Green='6' Blue='-7'/>"
        "<Sepia Master='1' Red='2' Green='3' Blue='4'><Example>C:\\Bilder\\sepia.jpg</Example></Sepia>"
        "<Services><Correction Mode='Always'/><Retouching Mode='never'/><Freistellen Mode='User'/></Services>"
        "<Extensions><ExtendedPictSize>1</ExtendedPictSize></Extensions>"
        "<ProductTemplate><Standard>Std</Standard><OnlineShop>Shop</OnlineShop><Bildupload>Up</Bildupload></ProductTemplate>"
        "<BackText Mode='VeskImport'/>"
        "<OrderData><CustomerID>42</CustomerID><PhotographerName>Jörg &amp; Söhne</PhotographerName></OrderData>"
        "<Upload><Server>s</Server><User>u</User></Upload>"
        "<BarcodeHotfolder>/hot/</BarcodeHotfolder><BarcodeArchiv>/arch/</BarcodeArchiv>"
        "<ShowRetuscheInfo>FALSE</ShowRetuscheInfo>"
        "<ProductClassDefaultList><ProductClass>Einzel</ProductClass><Other>x</Other><ProductClass>Gruppe</ProductClass></ProductClassDefaultList>"
        "<Thread><Import>Auto</Import></Thread>");
    // The Other element between the two classes is skipped without ending the list, and the order
    // of the file is kept.
    EXPECT_EQ(s->ProductClassDefaultList(), (QStringList{"Einzel", "Gruppe"}));
    EXPECT_FALSE(s->ShowRetuscheInfo());
    EXPECT_EQ(s->LabRetuscheMode(), TServiceMode::smNever);
    s->SetLabFreistellenMode(TServiceMode::smNone);   // written as an empty mode
    s->Save();
    const QByteArray written = ReadBytes(File());
    EXPECT_FALSE(written.contains("Helpline"));
    EXPECT_FALSE(written.contains("Reference"));
    // The search is case-sensitive, so the lower-case "version" of the XML declaration does not
    // match; only the root's attribute from LoadBody would.
    EXPECT_FALSE(written.contains("Version"));
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // A second object starts from the defaults, so a value the save left out would show here as
    // its default, such as 1 instead of -7 for Blue.
    const auto r = LoadNow();
    EXPECT_EQ(r->GetCorrectionDelta(TCorrectionTyp::ct_Blue), -7);
    EXPECT_EQ(r->GetCorrectionDelta(TCorrectionTyp::ct_Saturation), 4);
    EXPECT_EQ(r->SepiaRec(), (TSepiaRec{1, 2, 3, 4}));
    EXPECT_EQ(r->SepiaExample(), QStringLiteral("C:\\Bilder\\sepia.jpg"));
    EXPECT_EQ(r->LabCorrectionMode(), TServiceMode::smAlways);
    EXPECT_EQ(r->LabRetuscheMode(), TServiceMode::smNever);
    // The empty mode written for smNone does not come back as smNone: reading it leaves the
    // default smUser.
    EXPECT_EQ(r->LabFreistellenMode(), TServiceMode::smUser);
    EXPECT_TRUE(r->ExtendedPictSize());
    EXPECT_EQ(r->OnlineShopCurrentTemplateName(), QStringLiteral("Shop"));
    EXPECT_EQ(r->BackTextMode(), TBackTextMode::btVeskImport);
    EXPECT_EQ(r->CustomerID(), 42);
    // Covers escaping and encoding together: the ampersand must be escaped again by the save and
    // the umlauts must survive as UTF-8.
    EXPECT_EQ(r->PhotographerName(), QString::fromUtf8("Jörg & Söhne"));
    EXPECT_EQ(r->UploadUser(), QStringLiteral("u"));
    EXPECT_EQ(r->BarcodeArchiv(), QStringLiteral("/arch/"));
    EXPECT_FALSE(r->ShowRetuscheInfo());
    EXPECT_EQ(r->ProductClassDefaultList(), (QStringList{"Einzel", "Gruppe"}));
    EXPECT_EQ(r->Task(TFXTaskType::ttImport).Mode, TFXThreadMode::tmAuto);
    EXPECT_EQ(r->FileName(), File());
}

TEST_F(UserDataTest, BackTextModes)
{
    // Case is ignored, and unknown or empty text means btNone. The table holds a non-ASCII word,
    // hence fromUtf8 below.
    const struct { const char* Text; TBackTextMode Mode; } cases[] = {
        {"none", TBackTextMode::btNone}, {"ORIGINALFILENAME", TBackTextMode::btOriginalFileName},
        {"copyrighttext", TBackTextMode::btCopyRightText}, {"VeskImport", TBackTextMode::btVeskImport},
        {"Rückseite", TBackTextMode::btNone}, {"", TBackTextMode::btNone}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToBackTextMode(QString::fromUtf8(c.Text)), c.Mode) << c.Text;
    EXPECT_EQ(BackTextModeToStr(TBackTextMode::btOriginalFileName), QStringLiteral("OriginalFileName"));
}

TEST_F(UserDataTest, BrokenFileIsSetAsideNotSavedOver)
{
    WriteBytes(File(), "<UserData><OrderData><CustomerID>7</CustomerID>");   // torn by another writer
    auto s = LoadNow();
    // The 7 stands complete before the tear, yet nothing is salvaged from a file that does not
    // parse; the default remains.
    EXPECT_EQ(s->CustomerID(), -1);
    EXPECT_EQ(Log.Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(File() + QStringLiteral(".broken")));
    // The damaged bytes are kept exactly under the new name, and the original name is free again
    // for the next save.
    EXPECT_EQ(ReadBytes(File() + QStringLiteral(".broken")), QByteArray("<UserData><OrderData><CustomerID>7</CustomerID>"));
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_TRUE(Warnings().join('\n').contains(u".broken"));
    s->SetCustomerID(9);
    s->Save();
    // The save must go to the regular name and leave the set-aside copy alone; the load below then
    // finds the new 9 there.
    EXPECT_EQ(ReadBytes(File() + QStringLiteral(".broken")), QByteArray("<UserData><OrderData><CustomerID>7</CustomerID>"));
    EXPECT_EQ(LoadNow()->CustomerID(), 9);
}
