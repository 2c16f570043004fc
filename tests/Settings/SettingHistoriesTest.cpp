// The most-recently-used lists and their settings file.
#include "Settings/SettingHistories.h"
#include "SettingsFixture.h"
#include <QDomDocument>

using namespace FxSettingsTest;

namespace {
// Copies the history into a plain list, index 0 first, so that a test can compare content and
// order in one step.
QStringList Entries(const TFXHistory& AHistory)
{
    QStringList out;
    for (int i = 0; i < AHistory.Count(); ++i)
        out << AHistory.Items(i);
    return out;
}

// The document is passed in by the caller because the returned node refers to its tree. A parse
// error is reported as a test failure but does not stop the test.
TQLXMLNode Parse(QDomDocument& ADoc, const char* AXml)
{
    EXPECT_TRUE(ADoc.setContent(QByteArray(AXml)));
    return TQLXMLNode(ADoc.documentElement());
}
}

TEST(History, Add)
{
    TFXHistory h;
    // Add puts a new entry at the top, so the list ends up in reverse order of these calls.
    for (const char* s : {"d", "c:\\export", "b", "a"})
        h.Add(QString::fromLatin1(s));
    ASSERT_EQ(Entries(h), (QStringList{"a", "b", "c:\\export", "d"}));
    h.Add(QStringLiteral("C:\\Export"));   // only the case differs: moves to the top in its new spelling
    EXPECT_EQ(Entries(h), (QStringList{"C:\\Export", "a", "b", "d"}));
    // An empty entry is ignored: the count stays at 4.
    h.Add(QString());
    EXPECT_EQ(h.Count(), 4);
    // Eleven entries on top of the four exceed the limit of 10. The newest ten stay, p10 at index
    // 0 down to p1 at index 9; p0 and the four older ones drop off the end.
    for (int i = 0; i < 11; ++i)
        h.Add(QStringLiteral("p%1").arg(i));
    EXPECT_EQ(h.Count(), 10);
    EXPECT_EQ(h.Items(0), QStringLiteral("p10"));
    EXPECT_EQ(h.Items(9), QStringLiteral("p1"));
    // A smaller limit cuts the list at once, not at the next Add.
    h.SetMaxCount(0);
    EXPECT_EQ(h.Count(), 0);
}

TEST(History, LoadAndSave)
{
    // Load takes items as they stand and does not apply the rules of Add: the empty item and the
    // second x both stay. MaxCount 3 cuts five items to the first three. A negative or non-numeric
    // MaxCount falls back to 10, and the lower-case item element is not read.
    const struct {
        const char* Xml;
        int Max;
        QStringList Items;
    } cases[] = {
        {"<H MaxCount='3'><Item>1</Item><Item>2</Item><Item>3</Item><Item>4</Item><Item>5</Item></H>", 3, {"1", "2", "3"}},
        {"<H><Item>x</Item><Item/><Item>x</Item></H>", 10, {"x", "", "x"}},
        {"<H MaxCount='-2'><Item>x</Item></H>", 10, {"x"}},
        {"<H MaxCount='zwei'><Item>x</Item><item>y</item></H>", 10, {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Xml);
        QDomDocument doc;
        TFXHistory h;
        // This entry has to be gone after Load, which replaces the content instead of adding to
        // it.
        h.Add(QStringLiteral("alt"));
        h.Load(Parse(doc, c.Xml));
        EXPECT_EQ(h.MaxCount(), c.Max);
        EXPECT_EQ(Entries(h), c.Items);
    }
    QDomDocument doc;
    // The node already holds an item. Save has to remove it, or the old entry would come back with
    // the next Load.
    TQLXMLNode node = Parse(doc, "<H><Item>alt</Item></H>");
    TFXHistory h;
    h.Add(QStringLiteral("b"));
    h.Add(QStringLiteral("a"));
    h.Save(node);
    // The limit is written even when it is the default.
    EXPECT_EQ(node.Attribute(QStringLiteral("MaxCount")), QStringLiteral("10"));
    QStringList items;
    for (const TQLXMLNode& n : node.Children(QStringLiteral("Item")))
        items << n.Text();
    EXPECT_EQ(items, (QStringList{"a", "b"}));
}

TEST_F(SettingsTest, HistoriesFile)
{
    const QString file = UserData + QStringLiteral("Settings.Fotavex.Histories.xml");
    WriteBytes(file, "<Histories><Project MaxCount='2'><Item>/p/1.PRJ</Item><Item>/p/2.PRJ</Item><Item>/p/3.PRJ</Item></Project>"
                     "<ExportTemplate><OutputFolder><Item>/out/</Item></OutputFolder></ExportTemplate></Histories>");
    TSettingHistories s(QStringLiteral("Fotavex"), &Log);
    Load(s);
    // The limit of 2 from the file cuts the third project.
    EXPECT_EQ(Entries(*s.Project()), (QStringList{"/p/1.PRJ", "/p/2.PRJ"}));
    EXPECT_EQ(Entries(*s.ExportTemplateOutputFolder()), (QStringList{"/out/"}));
    // A history that has no element in the file is empty and has the default limit.
    EXPECT_EQ(s.OrderExternFolder()->Count(), 0);
    EXPECT_EQ(s.OrderPDFFolder()->MaxCount(), 10);

    // The quotes and percent signs have to pass through XML unchanged, as the comparison after
    // reading back shows.
    s.OrderExternCommand()->Add(QStringLiteral("brenner --dir \"%Ordner%\""));
    s.Save();
    EXPECT_EQ(s.FileName(), file);
    TSettingHistories r(QStringLiteral("Fotavex"), &Log);
    Load(r);
    // A second object reads the saved file, so this checks what is on disk. The project cut on
    // loading is gone from there too, and the limit of 2 has been kept.
    EXPECT_EQ(Entries(*r.Project()), (QStringList{"/p/1.PRJ", "/p/2.PRJ"}));
    EXPECT_EQ(r.Project()->MaxCount(), 2);
    EXPECT_EQ(Entries(*r.OrderExternCommand()), (QStringList{"brenner --dir \"%Ordner%\""}));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadBytes(file)));
    QStringList order;
    // Collects the top-level elements in document order. The file held just Project and
    // ExportTemplate; saving adds the other groups and puts all five in a fixed order.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName();
    EXPECT_EQ(order, (QStringList{"Project", "ProjectImport", "ProjectExport", "ExportTemplate", "OrderTemplate"}));
    EXPECT_EQ(Log.Count(), 0);
}
