/*
 * Feeds XML documents to the parser, turns one order way of the result into compilations in a
 * TProdData and compares them, flattened to text lines, with a single expected list. The same list
 * serves the plain fixture and its re-encoded, reordered and reformatted variants, so a difference
 * in parsing shows up as a differing line. Other tests read the binding's accessors directly or
 * expect refused input to throw. The variants are made at run time by external command-line tools.
 */
#include "Data/XMLQuorraDefinition.h"

#include "Data/Product.h"
#include "Data/ProductTestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ProductTest;

namespace {
QByteArray FixtureBytes(const QString& AName)
{
    QFile File(FixturePath(AName));
    // EXPECT is used because ASSERT needs a function returning void. A file that does not open is
    // reported, and the caller goes on with empty bytes.
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << AName.toStdString();
    return File.readAll();
}

// The Quorra compilations as one line per product:
// pose|group index|product|border|colour type|surface.
QStringList Summary(const TQuorraList& AList)
{
    QStringList Lines;
    Lines << QStringLiteral("Freistellen=%1").arg(AList.ShowFreistellen());
    for (int I = 0; I < AList.Count(); ++I) {
        const TProdCollect* Collect = AList.GetProdCollect(I);
        Lines << QStringLiteral("%1 %2").arg(Collect->ID()).arg(Collect->Name());
        for (int J = 0; J < Collect->Count(); ++J) {
            const TProduct* P = Collect->GetProduct(J);
            // Each arg() fills the lowest-numbered marker left, so an empty pose still uses up %1
            // and the line begins with the bar, as in "  |0|1001|2|1|11".
            Lines << QStringLiteral("  %1|%2|%3|%4|%5|%6")
                         .arg(P->QuorraPose())
                         .arg(P->QuorraGruppenIndex())
                         .arg(P->ProductID())
                         .arg(P->BorderID())
                         .arg(P->ColorTypID())
                         .arg(P->QuorraSurfaceID());
        }
    }
    return Lines;
}

class QuorraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Def = MakeDefinition();
        Data.Init();
        Data.UpdateDefinition(Def.get());
    }
    // Init restarts the numbering, so repeated calls within one test give IDs 1 and 2 again; the
    // definition is then set anew before the order way is applied. Quorra owns the parsed document
    // and stays in scope until UpdateQuorra has finished with the order way found in it.
    QStringList Build(const QByteArray& AXml, const QString& AWay = QStringLiteral("Standard"))
    {
        std::unique_ptr<IXMLQuorraDefinition> Quorra = ParseQuorraDefinition(AXml);
        Data.Init();
        Data.UpdateDefinition(Def.get());
        Data.UpdateQuorra(Quorra->FindBestellweg(AWay));
        return Summary(*Data.QuorraProdCollectList());
    }
    // Runs a tool on the fixture and returns what it prints.
    static QByteArray Tool(const QString& AProgram, QStringList AArgs)
    {
        QByteArray Out, Err;
        const int Rc = FxTest::RunTool(AProgram, AArgs, &Out, &Err);
        EXPECT_EQ(Rc, 0) << Err.constData();
        return Out;
    }

    // Declared before Data and therefore destroyed after it: Data is handed only the raw pointer,
    // ownership stays here.
    std::unique_ptr<TDefProductDefinition> Def;
    TProdData Data;
};

// A pose line has product 0 and colour type -2; its products follow with an empty pose and group
// index 0. Positions matter, since the sparse variant is checked at indexes 2, 3 and 8.
const QStringList Expected = {
    QStringLiteral("Freistellen=1"),
    QStringLiteral("1 Set Größe A"),
    QStringLiteral("  Einzel|1|0|0|-2|11"),
    QStringLiteral("  |0|1001|2|1|11"),
    QStringLiteral("  |0|1002|1|0|10"),
    QStringLiteral("  Gruppe|2|0|0|-2|-1"),
    QStringLiteral("  |0|6001|0|2|-1"),
    QStringLiteral("2 Set B"),
    QStringLiteral("  Einzel|3|0|0|-2|12"),
    QStringLiteral("  |0|1001|1|2|12"),
};
}   // namespace

TEST_F(QuorraTest, BindingReadsTheAttributes)
{
    std::unique_ptr<IXMLQuorraDefinition> Quorra = LoadQuorraDefinition(FixturePath(QStringLiteral("Quorra.xml")));
    EXPECT_EQ(Quorra->Ausfuehrung(), QStringLiteral("Test"));
    ASSERT_EQ(Quorra->Count(), 2);
    const IXMLBestellweg Shop = Quorra->Bestellweg(1);
    EXPECT_EQ(Shop.Name(), QStringLiteral("OnlineShop"));
    EXPECT_FALSE(Shop.Freistellen());   // "FALSE"
    EXPECT_TRUE(Shop.Vorgabe());        // "1"
    const IXMLProdukt Produkt = Shop.Quorra(0).Pose(0).Produkt(0);
    EXPECT_EQ(Produkt.Nr(), 3001);
    EXPECT_EQ(Produkt.Design(), 5);
    EXPECT_TRUE(Quorra->Bestellweg(2).IsNull());
    EXPECT_TRUE(Quorra->FindBestellweg(QStringLiteral("standard")).IsNull());   // exact names only
    EXPECT_FALSE(Quorra->FindBestellweg(QStringLiteral("Standard")).IsNull());

    // A typed read of a missing attribute is a conversion error.
    IXMLQuorraDefinition Empty;
    // The four Add calls go down one level each: order way, Quorra, pose, product. The new product
    // has no attributes yet; its text attribute reads as empty, while the numeric one throws until
    // it is set.
    IXMLProdukt Bare = Empty.Add().Add().Add().Add();
    EXPECT_TRUE(Bare.Oberflaeche().isEmpty());
    EXPECT_THROW(Bare.Nr(), EConvertError);
    Bare.SetNr(12);
    EXPECT_EQ(Bare.Nr(), 12);
}

TEST_F(QuorraTest, CompilationsFollowTheOrderWay)
{
    EXPECT_EQ(Build(FixtureBytes(QStringLiteral("Quorra.xml"))), Expected);
    // IDs 1 and 2 are used up here. Replacing the order way without Init continues the numbering,
    // which is why the OnlineShop compilation below has ID 3.
    EXPECT_EQ(Data.NewID(), 2);
    EXPECT_TRUE(Data.QuorraProdCollectList()->GetProdCollect(0)->IsQuorraMode());
    EXPECT_TRUE(Data.QuorraProdCollectList()->GetProdCollect(0)->GetExcludeSurface().empty());
    EXPECT_EQ(Data.Validate(), TValidateResult::vrOK);   // Quorra compilations alone are an order

    // Another order way replaces them; none leaves none.
    Data.UpdateQuorra(ParseQuorraDefinition(FixtureBytes(QStringLiteral("Quorra.xml")))->FindBestellweg(
        QStringLiteral("OnlineShop")));
    ASSERT_EQ(Data.QuorraProdCollectList()->Count(), 1);
    EXPECT_EQ(Data.QuorraProdCollectList()->GetProdCollect(0)->ID(), 3);
    Data.UpdateQuorra(IXMLBestellweg());
    EXPECT_FALSE(Data.IsQuorraAvailable());
}

TEST_F(QuorraTest, VariantsWrittenByOtherTools)
{
    FX_REQUIRE_TOOL("xmlstarlet");
    FX_REQUIRE_TOOL("xmllint");
    const QString Fixture = FixturePath(QStringLiteral("Quorra.xml"));

    // Attributes in reverse order, in ISO-8859-1 with its umlauts as single bytes.
    const QByteArray Latin1 =
        Tool(QStringLiteral("xmlstarlet"), {QStringLiteral("tr"), FixturePath(QStringLiteral("ReverseAttributes.xsl")), Fixture});
    // These three checks prove that the stylesheet really changed the encoding and the attribute
    // order; otherwise the comparison could pass on an unchanged document.
    ASSERT_TRUE(Latin1.contains("encoding=\"ISO-8859-1\""));
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the "e" would become part of \xDF.
    ASSERT_TRUE(Latin1.contains("Gr\xF6\xDF" "e"));
    ASSERT_TRUE(Latin1.contains("Nr=\"1001\"/>"));
    EXPECT_EQ(Build(Latin1), Expected);

    // Reformatted, and as UTF-8 with a byte-order mark.
    const QByteArray Formatted = Tool(QStringLiteral("xmllint"), {QStringLiteral("--format"), Fixture});
    EXPECT_EQ(Build(Formatted), Expected);
    EXPECT_EQ(Build(QByteArray("\xEF\xBB\xBF") + Formatted), Expected);

    // Without the optional attributes.
    const QByteArray Sparse = Tool(QStringLiteral("xmlstarlet"),
                                   {QStringLiteral("ed"), QStringLiteral("-d"), QStringLiteral("//Pose/@GruppenIndex"),
                                    QStringLiteral("-d"), QStringLiteral("//Produkt/@Design"), QStringLiteral("-d"),
                                    QStringLiteral("//Produkt/@Oberflaeche"), QStringLiteral("-d"),
                                    QStringLiteral("//Produkt/@Ausarbeitung"), Fixture});
    // Proves that the deletion took effect before the defaults are looked at.
    ASSERT_FALSE(Sparse.contains("Design"));
    const QStringList Lines = Build(Sparse);
    // Stops the test on a short list, as the indexed reads below would run past its end.
    ASSERT_EQ(Lines.size(), Expected.size());
    EXPECT_EQ(Lines[2], QStringLiteral("  Einzel|0|0|0|-2|-1"));
    // Compared with the full fixture, border 2 falls to 0, colour type 1 to -1 and surface 11 to
    // -1. The pose lines keep -2, so a missing colour type stays distinct from a pose.
    EXPECT_EQ(Lines[3], QStringLiteral("  |0|1001|0|-1|-1"));   // no colour type named
    EXPECT_EQ(Lines[8], QStringLiteral("  Einzel|0|0|0|-2|-1"));
}

TEST_F(QuorraTest, HostileDocumentsAreRefused)
{
    // Expanded, the name would be only 4 times 10 characters long, so the document is refused
    // although it is small.
    const QByteArray Entities =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE QuorraDefinition [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
        "<QuorraDefinition><Bestellweg Name=\"&b;\" Freistellen=\"true\"/></QuorraDefinition>";
    EXPECT_THROW(ParseQuorraDefinition(Entities), Exception);
    const QByteArray External = "<?xml version=\"1.0\"?>\n<!DOCTYPE QuorraDefinition SYSTEM \"file:///etc/passwd\">\n"
                                "<QuorraDefinition/>";
    EXPECT_THROW(ParseQuorraDefinition(External), Exception);
    EXPECT_THROW(ParseQuorraDefinition("<QuorraDefinition><Bestellweg></QuorraDefinition>"), Exception);
    try {
        // A plain try block instead of EXPECT_THROW, because the message is checked too;
        // ADD_FAILURE catches the case that nothing is thrown.
        ParseQuorraDefinition("<Quorra/>");
        ADD_FAILURE() << "wrong root accepted";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Falsches Wurzelelement \"Quorra\" anstatt \"QuorraDefinition\""));
    }
    // The directory exists but the file does not, so the failure comes from opening and has its
    // own exception type.
    QTemporaryDir Dir;
    EXPECT_THROW(LoadQuorraDefinition(Dir.filePath(QStringLiteral("fehlt.xml"))), EFOpenError);
}
