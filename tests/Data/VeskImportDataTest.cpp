/*
 * Tests an order object in its two forms, a JSON file and a versioned binary block, together with
 * the password card rows it owns. The JSON tests write a file into a temporary folder, load it and
 * compare what the accessors return. The stream tests take their bytes from OldBlock, which lays
 * out versions 1 to 4 by hand, so that reading is not checked merely against the class's own
 * writing. Those bytes are read whole, rewritten and compared, or damaged to see which exception
 * comes out.
 */
#include "Data/VeskImportData.h"
#include "QLib/QLib3/QLClasses.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

using namespace VeskImportData;
using QLClasses::TQLReader;
using QLClasses::TQLWriter;

namespace {

class VeskImportDataTest : public ::testing::Test {
protected:
    // Creates the parent folders first, because QFile::open does not. WriteOnly truncates, so the
    // variant cases can reuse order.json one after the other, and f closes on return, before the
    // caller loads the path. The open is checked with EXPECT because ASSERT needs a function
    // returning void.
    QString Write(const QString& ARelPath, const QByteArray& ABytes)
    {
        const QString path = FDir.filePath(ARelPath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return path;
    }
    QTemporaryDir FDir;
};

// Several values are shaped to expose a conversion: 1.50 would lose its last zero as a double,
// "01234" its first as an integer, and the two flags arrive once as true and once as the string
// "TRUE".
const char* const FullOrder = R"({
  "auftrag": {"nummer": "A-1001"},
  "kunde": {"nummer": 1.50, "name1": "Kita Sonnenschein", "name2": "Gruppe Süd", "strasse": "Weg 1",
            "plz": "01234", "ort": "Köln"},
  "bildbearbeitung": {"retusche": true, "bildausschnitt": "TRUE"},
  "firma": {"name": "vesk-west"},
  "gruppenbild": {"gruppenbildtext": "Sommer 2026"},
  "anzahl_bilder": 12
})";

TEST_F(VeskImportDataTest, OrderFileValuesByDottedPath)
{
    const QString path = Write(QStringLiteral("4711.partner/4711_1.json"), FullOrder);
    TVeskImportData data;
    // Added before the load: the count of 1 at the end shows that LoadJSONDoc leaves this list
    // alone.
    data.SourceList().Add(QStringLiteral("kept"));
    data.LoadJSONDoc(path);
    EXPECT_EQ(data.CustomerOrderID(), u"A-1001");
    EXPECT_EQ(data.CustomerID(), u"1.50");   // a number's literal, not 1.5
    EXPECT_EQ(data.ProjectName1(), u"Kita Sonnenschein");
    EXPECT_EQ(data.ProjectName2(), u"Gruppe Süd");
    EXPECT_EQ(data.ProjectPLZ(), u"01234");
    EXPECT_EQ(data.ProjectOrt(), u"Köln");
    EXPECT_EQ(data.KolvarCustomerKey(), u"vesk-west");
    EXPECT_EQ(data.GruppenbildText(), u"Sommer 2026");
    EXPECT_TRUE(data.IsRetouching());
    EXPECT_TRUE(data.IsClipping());
    EXPECT_EQ(data.Anzahl_Bilder(), 12);
    EXPECT_EQ(data.KolvarCustomerID(), -1);
    EXPECT_EQ(data.SourceText(), QByteArray(FullOrder));
    // The file lies in 4711.partner, but the object keeps the shortened name, so FileName() is not
    // the path to reopen the file with.
    EXPECT_EQ(data.FileName(), FDir.filePath(QStringLiteral("4711/4711_1.json")));
    EXPECT_EQ(data.SourceList().Count(), 1);

    const QString copy = FDir.filePath(QStringLiteral("copy.json"));
    // Saving gives back the loaded bytes, not a document serialised anew, so spacing, member order
    // and the literal 1.50 stay.
    data.SaveJSONDoc(copy);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(FullOrder));
}

TEST_F(VeskImportDataTest, OrderFileVariants)
{
    struct Case {
        const char* Name;
        const char* Json;
        std::function<void(const TVeskImportData&)> Check;
    };
    // A flag is on for true or "TRUE" but not for 1; a count may be the string "12", while 12.5
    // gives 0 and not 12. A path such as kunde.nummer must step through an object: a flat key
    // spelled with the dot, a deeper level and an array element all miss. Text that breaks off
    // yields no order number although that part was complete, yet SourceText keeps it.
    const std::vector<Case> cases{
        {"string TRUE", R"({"bildbearbeitung": {"retusche": "TRUE"}})", [](auto& d) { EXPECT_TRUE(d.IsRetouching()); }},
        {"number 1", R"({"bildbearbeitung": {"retusche": 1}})", [](auto& d) { EXPECT_FALSE(d.IsRetouching()); }},
        {"string 12", R"({"anzahl_bilder": "12"})", [](auto& d) { EXPECT_EQ(d.Anzahl_Bilder(), 12); }},
        {"real 12.5", R"({"anzahl_bilder": 12.5})", [](auto& d) { EXPECT_EQ(d.Anzahl_Bilder(), 0); }},
        {"missing count", R"({"auftrag": {"nummer": 7}})",
         [](auto& d) {
             EXPECT_EQ(d.Anzahl_Bilder(), 0);
             EXPECT_EQ(d.CustomerOrderID(), u"7");
             EXPECT_EQ(d.CustomerID(), u"");
         }},
        {"member object is a string", R"({"kunde": "nummer", "kunde.nummer": "flat"})",
         [](auto& d) { EXPECT_EQ(d.CustomerID(), u""); }},
        {"too deep or in an array", R"({"kunde": {"x": {"nummer": "deep"}}, "auftrag": [{"nummer": "arr"}]})",
         [](auto& d) {
             EXPECT_EQ(d.CustomerID(), u"");
             EXPECT_EQ(d.CustomerOrderID(), u"");
         }},
        {"invalid JSON", R"({"auftrag": {"nummer": "A-1"}, "kunde": )",
         [](auto& d) {
             EXPECT_EQ(d.CustomerOrderID(), u"");
             EXPECT_EQ(d.SourceText(), QByteArray(R"({"auftrag": {"nummer": "A-1"}, "kunde": )"));
         }},
        {"byte-order mark and escapes", "\xEF\xBB\xBF{\"kunde\": {\"name1\": \"M\\u00fcller \\\"K\\\"\"}}",
         [](auto& d) { EXPECT_EQ(d.ProjectName1(), u"Müller \"K\""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TVeskImportData data;
        data.LoadJSONDoc(Write(QStringLiteral("order.json"), c.Json));
        c.Check(data);
    }
    TVeskImportData data;
    data.LoadJSONDoc(Write(QStringLiteral("order.json"), FullOrder));
    // A second load into a filled object: nothing of the first order may survive a file that does
    // not exist, and no exception is expected.
    data.LoadJSONDoc(FDir.filePath(QStringLiteral("missing.json")));
    EXPECT_EQ(data.FileName(), u"");
    EXPECT_EQ(data.CustomerOrderID(), u"");
    EXPECT_TRUE(data.SourceText().isEmpty());
}

// Only the folder directly above the file changes, cut at its first dot: 4711.a.b becomes 4711. A
// leading dot is left alone, as cutting there would leave no folder name.
TEST(VeskImportData, JobFileNameLosesTheFolderSuffix)
{
    EXPECT_EQ(ShortenJobFileName(QStringLiteral("/jobs/4711.partner/4711_1.json")), u"/jobs/4711/4711_1.json");
    EXPECT_EQ(ShortenJobFileName(QStringLiteral("/jobs/4711.a.b/x.json")), u"/jobs/4711/x.json");
    EXPECT_EQ(ShortenJobFileName(QStringLiteral("/jobs/4711/4711_1.json")), u"/jobs/4711/4711_1.json");
    EXPECT_EQ(ShortenJobFileName(QStringLiteral("/jobs/.hidden/x.json")), u"/jobs/.hidden/x.json");
    EXPECT_EQ(ShortenJobFileName(QStringLiteral("/x.json")), u"/x.json");
    EXPECT_EQ(ShortenJobFileName(QStringLiteral("x.json")), u"x.json");
}

TEST(VeskImportData, PasswordCardRows)
{
    TKennwortkarteVesk cards;
    EXPECT_EQ(cards.Count(), 0);
    // Writing row 3 of an empty list creates rows 0 to 3, so the next two writes fall inside it
    // and Count stays 4.
    cards.SetQRCode(3, QStringLiteral("Geheim"));
    cards.SetQRCode(1, QStringLiteral("geheim"));
    cards.SetName(2, QStringLiteral("Nur Name"));
    EXPECT_EQ(cards.Count(), 4);
    EXPECT_EQ(cards.GetQRCode(0), u"");
    EXPECT_EQ(cards.IndexOf(QStringLiteral("GEHEIM")), 3);   // the later row, any case
    EXPECT_EQ(cards.IndexOf(QStringLiteral("anders")), -1);
    // Reading does not grow the list: with four rows, 4 is the first index refused.
    EXPECT_THROW(cards.GetName(4), EListError);
    EXPECT_THROW(cards.SetName(-1, QString()), EListError);
}

// Writes the order block of an older version by hand: the fields up to the
// source list are the same in every version.
QByteArray OldBlock(uint8_t AVersion)
{
    TMemoryStream stream;
    {
        TQLWriter w(&stream);
        w.WriteByte(AVersion);
        for (const char* s : {"/f.json", "{}", "up", "kind", "date", "A-7", "K-7"})
            w.WriteAnsiString(QString::fromUtf8(s));
        for (bool b : {true, false, true, false})
            w.WriteBoolean(b);
        for (const char* s : {"Schule", "Zweig", "Weg", "12345", "Ort", "key"})
            w.WriteAnsiString(QString::fromUtf8(s));
        w.WriteLongint(42);
        for (const char* s : {"Kundin", "ph", "Foto Fix", "a@b.de"})
            w.WriteAnsiString(QString::fromUtf8(s));
        // The length of the source list, then its one entry. Each field after it exists only from
        // a certain version on, so the order here must match what Read expects.
        w.WriteLongint(1);
        w.WriteAnsiString(QStringLiteral("/jobs/a.json"));
        if (AVersion >= 2)
            w.WriteLongint(33);
        if (AVersion >= 3)
            w.WriteAnsiString(QStringLiteral("Gruppe"));
        if (AVersion >= 4) {
            w.WriteByte(1);   // password cards of version 1: no workbook
            w.WriteCount(2);
            // Row 0 is nine empty strings; row 1 fills only the ninth, its QR code.
            // HostileStreamsFailCleanly finds the last marker by its distance from the end, so a
            // change to these rows moves that offset.
            for (int row = 0; row < 2; ++row) {
                w.WriteByte(1);
                for (int i = 0; i < 9; ++i)
                    w.WriteUnicodeString(row == 1 && i == 8 ? QStringLiteral("QR1") : QString());
            }
        }
        w.FlushBuffer();
    }
    return stream.Data();
}

TEST(VeskImportData, StreamBlocksOfEveryVersion)
{
    for (uint8_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE(int(version));
        TMemoryStream stream(OldBlock(version));
        TVeskImportData data;
        // Blocks before version 4 carry no cards, so these six rows must be gone after Read;
        // otherwise one job would inherit the passwords of another.
        data.KennwortkarteVesk().SetQRCode(5, QStringLiteral("from another job"));
        TQLReader r(&stream);
        data.Read(r);
        EXPECT_EQ(r.BytesLeft(), 0);
        EXPECT_EQ(data.CustomerOrderID(), u"A-7");
        EXPECT_TRUE(data.IsRetouching());
        EXPECT_TRUE(data.IsSelection());
        EXPECT_EQ(data.KolvarCustomerID(), 42);
        EXPECT_EQ(data.PhotographerEMail(), u"a@b.de");
        ASSERT_EQ(data.SourceList().Count(), 1);
        EXPECT_EQ(data.Anzahl_Bilder(), version >= 2 ? 33 : 0);
        EXPECT_EQ(data.GruppenbildText(), version >= 3 ? u"Gruppe" : u"");
        EXPECT_EQ(data.KennwortkarteVesk().Count(), version >= 4 ? 2 : 0);
        EXPECT_EQ(data.KennwortkarteVesk().ExcelFileName(), u"");
        EXPECT_EQ(data.KennwortkarteVesk().ExcelFile().Size(), 0);
        if (version >= 4) {
            EXPECT_EQ(data.KennwortkarteVesk().GetQRCode(1), u"QR1");
        }
    }
}

TEST(VeskImportData, CurrentBlockRoundTripsAndCopiesDeep)
{
    // Version 3 ends before the cards, so the rows set below are the only ones.
    TMemoryStream order(OldBlock(3));
    TVeskImportData source;
    {
        TQLReader r(&order);
        source.Read(r);
    }
    source.KennwortkarteVesk().SetQRCode(2, QStringLiteral("Zugang-ä"));
    source.KennwortkarteVesk().SetGeburtsdatum(2, QStringLiteral("03.04.2010"));
    TVeskImportData copy;
    copy.Load(source);
    // Changed after the copy: if Load shared the rows, the copy would show this text too.
    source.KennwortkarteVesk().SetQRCode(2, QStringLiteral("changed"));
    EXPECT_EQ(copy.KennwortkarteVesk().GetQRCode(2), u"Zugang-ä");
    EXPECT_EQ(copy.KennwortkarteVesk().GetGeburtsdatum(2), u"03.04.2010");
    EXPECT_EQ(copy.GruppenbildText(), u"Gruppe");
    EXPECT_EQ(copy.SourceText(), QByteArray("{}"));

    // Rewriting what was read gives the same bytes.
    TMemoryStream a, b;
    {
        TQLWriter w(&a);
        copy.Write(w);
    }
    // Writing leaves the position at the end, so Read needs the rewind to find the block.
    a.SetPosition(0);
    TVeskImportData again;
    {
        TQLReader r(&a);
        again.Read(r);
    }
    {
        TQLWriter w(&b);
        again.Write(w);
    }
    // Covers fields without an assertion of their own: a value that Read altered would make b
    // differ from a.
    EXPECT_EQ(a.Data(), b.Data());
}

TEST(VeskImportData, HostileStreamsFailCleanly)
{
    QByteArray block = OldBlock(4);
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    QByteArray badVersion = block;
    badVersion[0] = 5;
    QByteArray badMarker = block;
    // The last row takes 16 bytes: the marker, eight empty strings of one byte each, and QR1 with
    // one length byte and six bytes of text.
    badMarker[badMarker.size() - 16] = 0;   // the marker of the last card row
    const std::vector<Case> cases{
        {"unknown version", badVersion},
        {"bad row marker", badMarker},
        {"truncated", block.left(block.size() - 3)},
        {"cut before the cards", block.left(block.size() - 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream(c.Bytes);
        TQLReader r(&stream);
        TVeskImportData data;
        EXPECT_THROW(data.Read(r), QLClasses::EQLReadError);
    }
    // A card count far beyond what the stream holds is refused before any
    // allocation.
    TMemoryStream cards;
    {
        TQLWriter w(&cards);
        w.WriteByte(2);
        // That is 1073741823 rows, with not one byte following the count.
        w.WriteCount(0x3FFFFFFF);
        w.FlushBuffer();
    }
    cards.SetPosition(0);
    TQLReader r(&cards);
    TKennwortkarteVesk list;
    EXPECT_THROW(list.Read(r), QLClasses::EQLReadError);
}

}
