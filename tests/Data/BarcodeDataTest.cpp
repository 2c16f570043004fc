/*
 * Checks the path of a barcode project from XML to lookup: text or a file becomes a document, the
 * document a typed binding, and BuildBCProject turns the binding into the groups and persons that
 * FindBCPerson searches. The tests feed this path with one sample document, with variants of it
 * and with small projects put together from persons' XML. They pin down which documents are
 * refused, which odd values are forgiven and at which stage, and that reading leaves the document
 * unchanged. The last test runs lookups on several threads against a holder whose project keeps
 * changing.
 */
#include "Data/BarcodeData.h"
#include "Data/FXBarcodeTypes.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

using namespace BarcodeData;
using namespace XMLFXBarcodeProjectV2;

namespace {

// Several tests depend on details of this text: "UTF-8" and "Foto Meier" occur once each and are
// replaced, the second person lacks "QRCode" and "Nichtzahler", the second group has an empty
// "PersonList", and NewPerID is 17. All its characters exist in ISO-8859-1, which the latin1
// variant needs.
const char* const SampleXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<FXBarcodeProject>
  <PrjID>AB12cd34</PrjID>
  <Typ>2</Typ>
  <NewPerID>17</NewPerID>
  <Server><User>lab</User><Path>Kunde/Jobs</Path></Server>
  <GroupList>
    <Group>
      <Bezeichnung>Klasse 1ä</Bezeichnung>
      <PersonList>
        <Person>
          <PerID>AB12cd340001</PerID><QRCode>qr-one</QRCode><Typ>0</Typ><Anrede>Frau</Anrede><Titel>Dr.</Titel>
          <Name>Müller</Name><Vorname>Jürgen</Vorname><Strasse>Hauptstraße 1</Strasse><PLZ>01234</PLZ>
          <Ort>Köln</Ort><GebDatum>03.04.2010</GebDatum><SchuelerNr>S-1</SchuelerNr><Nichtzahler>true</Nichtzahler>
          <Sonstiges>Brille</Sonstiges>
        </Person>
        <Person><PerID>AB12cd340002</PerID><Typ>4</Typ><Name>Schmidt</Name></Person>
      </PersonList>
    </Group>
    <Group><Bezeichnung>Teamfoto</Bezeichnung><PersonList/></Group>
  </GroupList>
  <Name1>Grundschule Süd</Name1><Name2>Zweig</Name2><Strasse>Weg 2</Strasse><PLZ>50667</PLZ><Ort>Köln</Ort>
  <Tel>0221</Tel><Fax>0222</Fax><Mail>a@b.de</Mail><KolvarKundenNummer>4711</KolvarKundenNummer>
  <KolvarKundenName>Foto Meier</KolvarKundenName><ANummer>A-9</ANummer><KNummer>K-8</KNummer>
</FXBarcodeProject>
)";

class BarcodeDataTest : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the suite, so both registrations are in
    // place before a test builds a project.
    static void SetUpTestSuite()
    {
        QLib5Register::RegisterQLib5();
        BarcodeData::RegisterClasses();
    }
    // Opening with WriteOnly truncates, so a name may be used again, as "decl.xml" is. The file is
    // closed when f goes out of scope, so its content is complete by the time the caller uses the
    // path.
    QString Write(const QString& AName, const QByteArray& ABytes)
    {
        const QString path = FDir.filePath(AName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return path;
    }
    // The values go into the XML unescaped, so a caller must not pass characters such as & or <.
    // An empty QR code leaves the element out altogether, while "Name" is written even when empty.
    static QString Person(const QString& APerID, const QString& AQRCode = QString(), const QString& AName = QString())
    {
        QString s = QStringLiteral("<Person><PerID>%1</PerID>").arg(APerID);
        if (!AQRCode.isEmpty())
            s += QStringLiteral("<QRCode>%1</QRCode>").arg(AQRCode);
        return s + QStringLiteral("<Name>%1</Name></Person>").arg(AName);
    }
    // A project of groups, each given as its persons' XML.
    static IXMLFXBarcodeProject Project(const QStringList& AGroups)
    {
        // The project ID has to be a valid one of eight characters, since GetFXBarcodeProject
        // throws for a bad ID.
        QString xml = QStringLiteral("<FXBarcodeProject><PrjID>AB12cd34</PrjID><GroupList>");
        int n = 0;
        // Groups are named G1, G2 and so on in list order. The persons' XML is filled in last, so
        // a percent sign inside it is not taken for a placeholder.
        for (const QString& g : AGroups)
            xml += QStringLiteral("<Group><Bezeichnung>G%1</Bezeichnung><PersonList>%2</PersonList></Group>").arg(++n).arg(g);
        xml += QStringLiteral("</GroupList></FXBarcodeProject>");
        return GetFXBarcodeProject(FXBarcodeDocumentFromText(xml));
    }
    // googletest makes a new fixture object for each test, so each has its own folder, removed
    // again with the object.
    QTemporaryDir FDir;
};

// What every variant of the sample file must read as.
void ExpectSample(const TBCProject& AProject)
{
    EXPECT_EQ(AProject.PrjID(), u"AB12cd34");
    EXPECT_EQ(AProject.Name1(), u"Grundschule Süd");
    EXPECT_EQ(AProject.KolvarKundenNr(), u"4711");
    EXPECT_EQ(AProject.KNummer(), u"K-8");
    // The count is asserted because the next line accesses the group. A failed ASSERT leaves only
    // this function; the calling test goes on.
    ASSERT_EQ(AProject.GroupCount(), 2);
    const TBCGroup* g = AProject.Group(0);
    EXPECT_EQ(g->Bezeichnung(), u"Klasse 1ä");
    ASSERT_EQ(g->PersonCount(), 2);
    const TBCPerson* p = g->Person(0);
    EXPECT_EQ(p->PerID(), u"AB12cd340001");
    EXPECT_EQ(p->QRCode(), u"qr-one");
    EXPECT_EQ(p->Name(), u"Müller");
    EXPECT_EQ(p->VorName(), u"Jürgen");
    EXPECT_EQ(p->Strasse(), u"Hauptstraße 1");
    EXPECT_EQ(p->Ort(), u"Köln");
    EXPECT_EQ(p->GebDatum(), u"03.04.2010");
    EXPECT_EQ(p->Sonstiges(), u"Brille");
    EXPECT_TRUE(p->NichtZahler());
    // The second person has neither "QRCode" nor "Nichtzahler".
    const TBCPerson* q = g->Person(1);
    EXPECT_EQ(q->QRCode(), u"");
    EXPECT_FALSE(q->NichtZahler());
    // The sample stores 4 for this person.
    EXPECT_EQ(q->Typ(), TBarcodeSpecialTyp::bcstBlanko);
    // A group with an empty "PersonList" still counts as a group.
    EXPECT_EQ(AProject.Group(1)->PersonCount(), 0);
}

TEST_F(BarcodeDataTest, FileVariantsOfOtherToolsReadTheSame)
{
    FX_REQUIRE_TOOL("xmllint");
    FX_REQUIRE_TOOL("iconv");
    FX_REQUIRE_TOOL("xmlstarlet");
    const QString plain = Write(QStringLiteral("plain.xml"), QByteArray(SampleXML));
    struct Variant {
        const char* Name;
        QString Program;
        QStringList Args;
        QByteArray Declaration;   // replaces the sample's before the tool runs
    };
    // xmlstarlet's -m appends the moved element as the last child of its target. "PrjID" and
    // "GroupList" thus end up behind the address fields, and the first person's "PerID" and "Name"
    // behind the other fields, so reading must go by element name and not by position.
    const QString reordered = QStringLiteral("/FXBarcodeProject/GroupList/Group[1]/PersonList/Person[1]");
    const std::vector<Variant> variants{
        {"formatted", QStringLiteral("xmllint"), {QStringLiteral("--format"), QStringLiteral("IN")}, {}},
        {"utf16", QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("UTF-16"), QStringLiteral("IN")}, "UTF-16"},
        {"latin1", QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("ISO-8859-1"), QStringLiteral("IN")}, "ISO-8859-1"},
        {"reordered", QStringLiteral("xmlstarlet"),
         {QStringLiteral("ed"), QStringLiteral("-m"), QStringLiteral("/FXBarcodeProject/PrjID"), QStringLiteral("/FXBarcodeProject"),
          QStringLiteral("-m"), QStringLiteral("/FXBarcodeProject/GroupList"), QStringLiteral("/FXBarcodeProject"),
          QStringLiteral("-m"), reordered + QStringLiteral("/PerID"), reordered,
          QStringLiteral("-m"), reordered + QStringLiteral("/Name"), reordered, QStringLiteral("IN")}, {}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.Name);
        QString in = plain;
        // iconv converts the bytes but leaves the XML declaration as it is. The declaration is
        // therefore changed beforehand, so that it matches the encoding of the tool's output.
        if (!v.Declaration.isEmpty())
            in = Write(QStringLiteral("decl.xml"), QByteArray(SampleXML).replace("UTF-8\"?>", v.Declaration + "\"?>"));
        QStringList args = v.Args;
        // This replaces "IN" anywhere inside an argument, not just where it is the whole argument.
        // A new variant must not have these capitals in an option or a path.
        args.replaceInStrings(QStringLiteral("IN"), in);
        QByteArray out;
        ASSERT_EQ(FxTest::RunTool(v.Program, args, &out), 0);
        // The declaration alone cannot tell the byte order, so the test first makes sure that
        // iconv wrote a byte order mark, in either order.
        if (v.Declaration == "UTF-16") {
            ASSERT_TRUE(out.startsWith("\xFF\xFE") || out.startsWith("\xFE\xFF"));
        }
        const IXMLFXBarcodeProject binding = LoadFXBarcodeProject(Write(QStringLiteral("%1.xml").arg(v.Name), out));
        auto project = BuildBCProject(binding);
        ASSERT_TRUE(project);
        ExpectSample(*project);
    }
}

TEST_F(BarcodeDataTest, StoredTextIgnoresItsDeclarationAndGettersLeaveTheDocumentAlone)
{
    // The text is already decoded, so the encoding named in it is wrong on purpose. If it were
    // obeyed for UTF-8 bytes, "ä" would turn into two characters and ExpectSample would fail.
    const QString text = QString::fromUtf8(SampleXML).replace(QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1"));
    const IXMLFXBarcodeProject binding = GetFXBarcodeProject(FXBarcodeDocumentFromText(text));
    // Taken before anything is read, so that both building the project and the getters below are
    // covered by the comparison at the end.
    const QString before = binding.XMLText();
    ExpectSample(*BuildBCProject(binding));
    // Reading missing members must not add them to the stored text.
    const IXMLPerson second = binding.GroupList().Group(0).PersonList().Person(1);
    EXPECT_EQ(second.QRCode(), u"");
    EXPECT_EQ(second.Anrede(), u"");
    EXPECT_EQ(binding.GroupList().Group(1).PersonList().Count(), 0);
    // A binding without a document also answers the whole chain with empty results instead of
    // failing.
    EXPECT_EQ(IXMLFXBarcodeProject().GroupList().Count(), 0);
    EXPECT_EQ(binding.Server().User(), u"lab");
    EXPECT_EQ(binding.XMLText(), before);
}

TEST_F(BarcodeDataTest, EditedDocumentSurvivesItsText)
{
    IXMLFXBarcodeProject binding = GetFXBarcodeProject(FXBarcodeDocumentFromText(QString::fromUtf8(SampleXML)));
    IXMLGroup group = binding.GroupList().Group(1);
    // The group's "PersonList" is empty; the first person fills it.
    IXMLPerson added = group.PersonList().Add();
    // The number is padded to four digits: 17 becomes "0017", and with the project ID in front the
    // person gets "AB12cd340017". NewPerID then moves on to 18 for the next person.
    const int32_t number = binding.NewPerID().toInt();
    added.SetPerID(binding.PrjID() + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')));
    added.SetName(QStringLiteral("Neu"));
    added.SetTyp(int32_t(TBarcodeSpecialTyp::bcstTeamfoto));
    binding.SetNewPerID(QString::number(number + 1));
    // Inserting at 0 moves the person added before to index 1, which is why "first" is expected at
    // index 0 after reading back.
    group.PersonList().Insert(0).SetPerID(QStringLiteral("first"));
    // A group without "PersonList" at all gets one on the first Add.
    IXMLGroup fresh = binding.GroupList().Add();
    fresh.SetBezeichnung(QStringLiteral("Nachzügler"));
    fresh.PersonList().Add().SetPerID(QStringLiteral("late"));

    // Everything is checked on a document parsed anew from the text. This proves that changes made
    // through the group and person handles reached the binding's own document.
    const IXMLFXBarcodeProject again = GetFXBarcodeProject(FXBarcodeDocumentFromText(binding.XMLText()));
    EXPECT_EQ(again.NewPerID(), u"18");
    auto project = BuildBCProject(again);
    ASSERT_EQ(project->GroupCount(), 3);
    ASSERT_EQ(project->Group(1)->PersonCount(), 2);
    EXPECT_EQ(project->Group(1)->Person(0)->PerID(), u"first");
    const TBCPerson* p = project->FindBCPerson(QStringLiteral("AB12cd340017"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Name(), u"Neu");
    EXPECT_EQ(p->Typ(), TBarcodeSpecialTyp::bcstTeamfoto);
    EXPECT_EQ(project->Group(2)->Bezeichnung(), u"Nachzügler");
    EXPECT_TRUE(project->FindBCPerson(QStringLiteral("late")));
}

TEST_F(BarcodeDataTest, DocumentsThatMustNotEnter)
{
    const QString good = QString::fromUtf8(SampleXML);
    struct Case {
        const char* Name;
        QString Text;
        const char* MessagePart;
    };
    // The angle brackets in the search text limit the replacement to "PrjID"; the persons' IDs
    // also begin with AB12cd34 but continue with digits. "AB/2cd34" still has eight characters, so
    // it has to be refused for the slash and not for its length.
    const std::vector<Case> cases{
        {"other root", QStringLiteral("<BarcodeProject><PrjID>AB12cd34</PrjID></BarcodeProject>"), "Wurzelelement heißt \"BarcodeProject\""},
        {"short id", QString(good).replace(QStringLiteral(">AB12cd34<"), QStringLiteral(">AB12cd3<")), "Projekt-ID \"AB12cd3\""},
        {"id with path", QString(good).replace(QStringLiteral(">AB12cd34<"), QStringLiteral(">AB/2cd34<")), "Projekt-ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            GetFXBarcodeProject(FXBarcodeDocumentFromText(c.Text));
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.MessagePart))) << e.Message().toStdString();
        }
    }
    EXPECT_THROW(LoadFXBarcodeProject(Write(QStringLiteral("broken.xml"), "<FXBarcodeProject><PrjID>")), Exception);
    EXPECT_THROW(LoadFXBarcodeProject(FDir.filePath(QStringLiteral("missing.xml"))), EFOpenError);
}

// The customer name is the lab's free text: the document holding it is
// accepted, and only the folder made from it is refused.
TEST_F(BarcodeDataTest, CustomerNameIsCheckedWhereItBecomesAFolder)
{
    const QString good = QString::fromUtf8(SampleXML);
    // The folder name is the customer number, an underscore and the customer name.
    EXPECT_EQ(FXBarcodeCustomerFolder(GetFXBarcodeProject(FXBarcodeDocumentFromText(good))), u"4711_Foto Meier");
    // The name is refused for a slash, a backslash, ".." and a control character, even though the
    // number stands in front. "&#9;" is read by the XML parser as a real tab, which the message
    // has to show as "?".
    const struct {
        const char* Customer;
        const char* Shown;
    } cases[] = {{"Müller/Schmidt GbR", "4711_Müller/Schmidt GbR"}, {"..", "4711_.."}, {"a\\b", "4711_a\\b"},
                 {"a&#9;b", "4711_a?b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Customer);
        const QString text = QString(good).replace(QStringLiteral("Foto Meier"), QString::fromUtf8(c.Customer));
        IXMLFXBarcodeProject project;
        // Accepting the document is half of the test: if the name were already refused here, the
        // laboratory could not open the project at all.
        ASSERT_NO_THROW(project = GetFXBarcodeProject(FXBarcodeDocumentFromText(text)));
        try {
            FXBarcodeCustomerFolder(project);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Kundenordner \"%1\"").arg(QString::fromUtf8(c.Shown))))
                << e.Message().toStdString();
        }
    }
}

TEST_F(BarcodeDataTest, TolerantTypAndNichtzahler)
{
    struct Case {
        const char* Children;
        TBarcodeSpecialTyp Typ;
        bool Nichtzahler;
    };
    // Spaces around a number are ignored and "true" counts in any case. Empty, non-numeric and
    // unknown types such as 9 become bcstNone, and any other word for "Nichtzahler" means false.
    const std::vector<Case> cases{
        {"", TBarcodeSpecialTyp::bcstNone, false},
        {"<Typ/><Nichtzahler/>", TBarcodeSpecialTyp::bcstNone, false},
        {"<Typ>x</Typ><Nichtzahler>false</Nichtzahler>", TBarcodeSpecialTyp::bcstNone, false},
        {"<Typ> 5 </Typ><Nichtzahler>true</Nichtzahler>", TBarcodeSpecialTyp::bcstSchuldaten, true},
        {"<Typ>6</Typ><Nichtzahler>TRUE</Nichtzahler>", TBarcodeSpecialTyp::bcstNurGruppenbild, true},
        {"<Typ>9</Typ><Nichtzahler>vielleicht</Nichtzahler>", TBarcodeSpecialTyp::bcstNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Children);
        const auto binding = Project({QStringLiteral("<Person><PerID>p</PerID>%1</Person>").arg(QString::fromUtf8(c.Children))});
        const IXMLPerson person = binding.GroupList().Group(0).PersonList().Person(0);
        // The helper on the binding and the built person must give the same answer.
        EXPECT_EQ(FXBarcodeTypes::IsPersonNichtzahler(person), c.Nichtzahler);
        const auto project = BuildBCProject(binding);
        const TBCPerson* p = project->FindBCPerson(QStringLiteral("p"));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Typ(), c.Typ);
        EXPECT_EQ(p->NichtZahler(), c.Nichtzahler);
    }
    EXPECT_FALSE(FXBarcodeTypes::IsPersonNichtzahler(IXMLPerson()));
    // The binding itself does not forgive.
    const auto binding = Project({QStringLiteral("<Person><Typ>x</Typ></Person>")});
    EXPECT_THROW(binding.GroupList().Group(0).PersonList().Person(0).Typ(), EConvertError);
    // This person has no "Nichtzahler" element, so a missing value throws here as well, whereas
    // the text getters return an empty string for a missing element.
    EXPECT_THROW(binding.GroupList().Group(0).PersonList().Person(0).Nichtzahler(), EConvertError);
}

TEST_F(BarcodeDataTest, FindBCPersonTakesTheFirstMatchInOrder)
{
    const auto project = BuildBCProject(Project({
        Person(QStringLiteral("A1"), QStringLiteral("qa"), QStringLiteral("a")) +
            Person(QStringLiteral("B1"), QStringLiteral("X"), QStringLiteral("b")) +
            Person(QStringLiteral("X"), QString(), QStringLiteral("c")),
        Person(QStringLiteral("A1"), QString(), QStringLiteral("d")) + Person(QStringLiteral("E1"), QStringLiteral("A1"), QStringLiteral("e")) +
            Person(QStringLiteral("F1"), QStringLiteral("qf"), QStringLiteral("f")),
        Person(QStringLiteral("qf"), QString(), QStringLiteral("g")),
    }));
    struct Case {
        const char* Code;
        const char* Name;   // nullptr: nobody
    };
    // The last three find nobody: case matters, trailing spaces are not trimmed, and an empty code
    // must not match the persons without a QR code.
    const std::vector<Case> cases{
        {"A1", "a"},   // the earlier group wins over a later one
        {"X", "b"},    // an earlier person's QR code wins over a later person's PerID
        {"qf", "f"},   // a QR code in an earlier group wins over a later PerID
        {"qa", "a"}, {"E1", "e"}, {"a1", nullptr}, {"", nullptr}, {"A1 ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        const QString code = QString::fromUtf8(c.Code);
        const TBCPerson* p = project->FindBCPerson(code);
        if (!c.Name) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Name(), QString::fromUtf8(c.Name));
        // The index must agree with the walk over the groups.
        const TBCPerson* walked = nullptr;
        // The walk stops at the first group with a hit and so follows the order of the groups.
        // Pointers are compared, as the same person must be found and not just one of the same
        // name.
        for (int32_t g = 0; g < project->GroupCount() && !walked; ++g)
            walked = project->Group(g)->FindBCPerson(code);
        EXPECT_EQ(p, walked);
    }
    EXPECT_EQ(BuildBCProject(Project({}))->FindBCPerson(QStringLiteral("A1")), nullptr);
    // Without a document there is no project object at all, unlike the line above, where a project
    // without groups exists and finds nobody.
    EXPECT_EQ(BuildBCProject(IXMLFXBarcodeProject()), nullptr);
}

// Readers on worker threads while the main thread keeps replacing and
// clearing the barcode project (run under ThreadSanitizer too).
TEST_F(BarcodeDataTest, LookupsStaySafeWhileTheProjectIsReplaced)
{
    QString persons;
    for (int i = 0; i < 200; ++i)
        persons += Person(QStringLiteral("P%1").arg(i), QStringLiteral("Q%1").arg(i), QStringLiteral("N%1").arg(i));
    const IXMLFXBarcodeProject first = Project({persons});
    // Both projects give person i the same codes and name, so a hit must return the right name
    // whichever one is current. They differ in their group count, 1 against 2, which the last
    // check uses.
    const IXMLFXBarcodeProject second = Project({persons, persons});
    TBCDataHolder holder;
    holder.SetBarcodeProject(first);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            int i = t;
            while (!stop.load()) {
                // Odd numbers are looked up by PerID and even ones by QR code. For i = 203 the
                // code is "P3" and the name must be "N3"; for i = 204 it is "Q4" and "N4".
                const QString code = (i % 2 ? QStringLiteral("P%1") : QStringLiteral("Q%1")).arg(i % 200);
                // No hit is a valid answer while the holder is cleared, so it is not counted as
                // wrong. The shared_ptr has to keep the person usable while its name is read, even
                // if the project is replaced meanwhile.
                if (std::shared_ptr<const TBCPerson> p = holder.FindBCPerson(code)) {
                    if (p->Name() != QStringLiteral("N%1").arg(i % 200))
                        ++wrong;
                    ++found;
                }
                ++i;
            }
        });
    for (int round = 0; round < 60; ++round) {
        holder.SetBarcodeProject(round % 2 ? first : second);
        // Rounds 0, 7, 14 and so on up to 56 leave the holder empty until the next round sets a
        // project again.
        if (round % 7 == 0)
            holder.Clear();
    }
    // A project must be in place before the wait below, because only hits raise the counter.
    holder.SetBarcodeProject(first);
    // Waiting for 1000 hits makes sure that zero wrong names rests on real lookups, even if the
    // threads started late.
    while (found.load() < 1000)
        std::this_thread::yield();
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_TRUE(holder.BCData());
    EXPECT_EQ(holder.BCData()->GroupCount(), 1);
}

}
