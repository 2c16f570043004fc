// Workbooks written by independent writers (openpyxl, LibreOffice) and a few
// packages assembled with Python's zipfile for what neither writes.
#include "Data/VeskImportData.h"
#include "Data/XLSXReader.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <vector>

using namespace VeskImportData;
using XLSXReader::TXLSXReader;

namespace {

// Debian's interpreter: it is the one with python3-openpyxl.
const QString Python = QStringLiteral("/usr/bin/python3");

// Takes a mode and an output path and writes one workbook. book() uses openpyxl; its row numbers
// count from 0 with the headings as row 0, so they equal the card rows the tests ask for, and r +
// 1 gives the sheet row. Date formats follow the sheet row: card row 1 is sheet row 2, which is
// even and gets yyyy-mm-dd, while card row 2 gets DD.MM.YYYY. package() writes the zip parts
// directly; a callable sheet streams its part instead of building it in memory.
const char* const Writers = R"PY(
import datetime, sys, zipfile
mode, out = sys.argv[1], sys.argv[2]
HEAD = ["Name", "Vorname", "Klasse", "Geburtsdatum", "Adresse", "PLZ", "Ort", "Schülerkennung", "QR-Code"]

def book(rows, head=HEAD, chart_first=False):
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    if chart_first:
        wb.create_chartsheet("Diagramm", 0)
    ws.append(head)
    for r, row in rows:
        for c, v in enumerate(row):
            if v is not None:
                ws.cell(row=r + 1, column=c + 1, value=v)
    for row in ws.iter_rows():
        for cell in row:
            if isinstance(cell.value, datetime.date):
                cell.number_format = "DD.MM.YYYY" if cell.row % 2 else "yyyy-mm-dd"
    wb.save(out)

def package(sheet, shared="", styles="", workbook_pr=""):
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="r1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
        z.writestr("xl/workbook.xml", '<workbook %s xmlns:r="%s">%s<sheets><sheet name="T" sheetId="1" r:id="s1"/></sheets></workbook>'
                   % (ns, rel, workbook_pr))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="s1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="s2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '<Relationship Id="s3" Type="%s/styles" Target="styles.xml"/></Relationships>' % (rel, rel, rel))
        z.writestr("xl/sharedStrings.xml", '<sst %s>%s</sst>' % (ns, shared))
        z.writestr("xl/styles.xml", '<styleSheet %s>%s</styleSheet>' % (ns, styles))
        if callable(sheet):
            with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
                sheet(f)
        else:
            z.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, sheet))

if mode == "persons":
    book([(1, ["Müller", "Jürgen", "1a", datetime.date(2010, 4, 3), "Weg 1", 1234, "Köln", "S1", "qr-1", "Spalte 9"]),
          (2, ["Schmidt", None, None, datetime.date(2011, 12, 31), None, 50667.5, None, None, "qr-2"]),
          (3, [None, None, None, None, None, None, None, None, "#N/A"]),
          (5, ["Letzte", "Zeile", None, None, None, None, None, None, "qr-5"])],
         head=HEAD + ["Bemerkung"])
elif mode == "caps":
    book([(1, ["A", "B", None, None, None, None, None, None, "qr"])], head=[h.upper() for h in HEAD])
elif mode == "headers":
    book([])
elif mode == "chart":
    book([(1, ["A"])], chart_first=True)
elif mode == "wrong":
    book([(1, ["A"])], head=HEAD[:3] + ["Geburtstag"] + HEAD[4:])
elif mode == "noheader":
    book([(1, ["A"])], head=[None] * 8 + ["geheim-123"])
elif mode == "handmade":
    package('<row r="1"><c t="inlineStr"><is><t>Name</t></is></c><c t="s"><v>0</v></c></row>'
            '<row><c r="A2" t="str"><v>x_x000D_y</v></c><c t="s"><v>1</v></c><c r="D2" s="1"><v>40000</v></c>'
            '<c r="E2" s="2"><v>40000</v></c><c r="F2" t="b"><v>1</v></c><c r="G2" t="e"><v>#DIV/0!</v></c>'
            '<c r="H2" s="1"/><c r="I2" t="d"><v>2010-04-03T00:00:00</v></c></row>',
            shared='<si><t>Vorname</t></si><si><r><t>Ma</t></r><r><t>ria</t></r><rPh><t>PHON</t></rPh></si>',
            styles='<numFmts><numFmt numFmtId="170" formatCode="&quot;Tag&quot; 0"/></numFmts>'
                   '<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="170"/></cellXfs>',
            workbook_pr='<workbookPr date1904="1"/>')
elif mode == "bomb":
    def sheet(f):
        f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
        block = b" " * (1 << 20)
        for _ in range(80):
            f.write(block)
        f.write(b"</sheetData></worksheet>")
    package(sheet)
elif mode == "strings":
    package('<row r="1"><c r="A1" t="s"><v>0</v></c></row>', shared="<si/>" * 1000001)
elif mode == "cells":
    package('<row r="1">' + "<c/>" * 2000001 + "</row>")
elif mode == "tall":
    package('<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c></row>'
            '<row r="200001"><c r="A200001" t="inlineStr"><is><t>x</t></is></c></row>')
)PY";

class XLSXReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QByteArray err;
        // Tried before anything else, so that a machine without openpyxl skips these tests instead
        // of failing them. GTEST_SKIP in SetUp also keeps the test body from running.
        if (FxTest::RunTool(Python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}, nullptr, &err) != 0)
            GTEST_SKIP() << "needs python3-openpyxl (installed by scripts/install-deps.sh)";
        QFile f(FDir.filePath(QStringLiteral("writers.py")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Writers);
    }
    // Runs the script for one mode and returns the path written. The base name matters, since
    // tests compare it with ExcelFileName(): mode persons gives persons.xlsx. If the script fails,
    // its error output is reported and the path is returned all the same.
    QString Make(const char* AMode)
    {
        const QString out = FDir.filePath(QStringLiteral("%1.xlsx").arg(QString::fromLatin1(AMode)));
        QByteArray err;
        const int rc = FxTest::RunTool(Python, {FDir.filePath(QStringLiteral("writers.py")), QString::fromLatin1(AMode), out},
                                       nullptr, &err, 120000);
        EXPECT_EQ(rc, 0) << err.toStdString();
        return out;
    }
    // The message of the failure of a load, empty when it did not fail.
    static QString LoadFailure(TKennwortkarteVesk& ACards, const QString& AFile)
    {
        // Catches Exception and what derives from it; any other type escapes and fails the test.
        // ACards belongs to the caller, who looks afterwards at what it still holds.
        try {
            ACards.LoadFomXLSX(AFile);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }
    QTemporaryDir FDir;
};

// Cards keep their sheet position: the headings leave an empty card at row 0, and the row the
// script skips becomes the empty row 4. The tenth column, Bemerkung, has no card field and must
// not upset the load.
TEST_F(XLSXReaderTest, PersonsOfAnOpenpyxlWorkbook)
{
    const QString file = Make("persons");
    TKennwortkarteVesk cards;
    cards.LoadFomXLSX(file);
    ASSERT_EQ(cards.Count(), 6);   // rows 1 to 5, row 4 empty, the header row empty
    EXPECT_EQ(cards.GetName(0), u"");
    EXPECT_EQ(cards.GetQRCode(0), u"");
    EXPECT_EQ(cards.GetName(1), u"Müller");
    EXPECT_EQ(cards.GetKlasse(1), u"1a");
    EXPECT_EQ(cards.GetGeburtsdatum(1), u"03.04.2010");   // "DD.MM.YYYY"
    EXPECT_EQ(cards.GetGeburtsdatum(2), u"31.12.2011");   // "yyyy-mm-dd"
    // Postcodes stored as numbers become plain decimal text: 1234 without a trailing .0, 50667.5
    // with its fraction.
    EXPECT_EQ(cards.GetPLZ(1), u"1234");
    EXPECT_EQ(cards.GetPLZ(2), u"50667.5");
    EXPECT_EQ(cards.GetSchuelerkennung(1), u"S1");
    EXPECT_EQ(cards.GetQRCode(1), u"qr-1");
    // openpyxl stores #N/A as an error cell; its text is taken as the value.
    EXPECT_EQ(cards.GetQRCode(3), u"#N/A");
    EXPECT_EQ(cards.GetName(4), u"");
    EXPECT_EQ(cards.GetVorname(5), u"Zeile");
    EXPECT_EQ(cards.IndexOf(QStringLiteral("QR-5")), 5);
    EXPECT_EQ(cards.ExcelFileName(), u"persons.xlsx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The workbook is held byte for byte and, as the next check shows, positioned at its start.
    EXPECT_EQ(cards.ExcelFile().Data(), f.readAll());
    EXPECT_EQ(cards.ExcelFile().Position(), 0);
}

TEST_F(XLSXReaderTest, HeaderRules)
{
    // One object takes all the loads, so the row count has to fall from 2 to 0 and not add up.
    TKennwortkarteVesk cards;
    // The capitals include the Ü of SCHÜLERKENNUNG, so ignoring case must not stop at ASCII.
    EXPECT_EQ(LoadFailure(cards, Make("caps")), u"");
    EXPECT_EQ(cards.Count(), 2);
    EXPECT_EQ(cards.GetQRCode(1), u"qr");

    // With headings but no person the count is 0, not 1: the empty row 0 appears only once a
    // person follows. The load still succeeds and takes over the file name.
    EXPECT_EQ(LoadFailure(cards, Make("headers")), u"");
    EXPECT_EQ(cards.Count(), 0);
    EXPECT_EQ(cards.ExcelFileName(), u"headers.xlsx");

    // The message quotes the heading found and the one expected, here for the fourth column. In
    // the check after it the first eight headings are blank and raise nothing; the failure comes
    // from the ninth.
    EXPECT_EQ(LoadFailure(cards, Make("wrong")),
              u"Fehler in KennwortkarteVesk XLSX Import. Falscher Spaltenkopf \"Geburtstag\" vs \"Geburtsdatum\"");
    // A person where the headers belong: the password stays out of the message.
    EXPECT_EQ(LoadFailure(cards, Make("noheader")),
              u"Fehler in KennwortkarteVesk XLSX Import. Falscher Spaltenkopf \"***\" vs \"QR-Code\"");
}

// Rows and workbook part ways here: a load that brings no table empties the rows, but the file
// name and bytes stay those of the last good load, whether or not an exception was raised.
TEST_F(XLSXReaderTest, NoTableSheetOrBrokenFileKeepsTheWorkbookHeldBefore)
{
    const QString good = Make("persons");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A zip archive keeps its directory at the end, so the first half alone cannot be opened as
    // one.
    const QString truncated = FDir.filePath(QStringLiteral("truncated.xlsx"));
    {
        QFile t(truncated);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(bytes.left(bytes.size() / 2));
    }
    const QString text = FDir.filePath(QStringLiteral("text.xlsx"));
    {
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        // Holds a password too, so a message that quoted the input would be caught by the qr-1
        // check below.
        t.write("Name;Klasse;QR-Code\nAnna;1a;qr-1\n");
    }
    struct Case {
        const char* Name;
        QString File;
        const char* Message;   // a part of it; empty: no failure
    };
    // The last four cases each cross one limit. The bomb unpacks to 80 MiB of blanks, strings has
    // 1000001 empty shared strings and cells has 2000001 empty cells, so entries without text must
    // count as well. The tall sheet has only two cells, but the second stands in row 200001: the
    // row number counts, not the number of rows present.
    const std::vector<Case> cases{
        {"chartsheet first", Make("chart"), ""},
        {"missing", FDir.filePath(QStringLiteral("none.xlsx")), ""},
        {"truncated", truncated, "keine lesbare XLSX-Arbeitsmappe"},
        // the reason German, libzip's words only in brackets
        {"text", text, "text.xlsx\" ist keine lesbare XLSX-Arbeitsmappe: Die Datei ist keine Zip-Datei (Not a zip archive)"},
        {"zip bomb", Make("bomb"), "zu groß"},
        {"absurd row", Make("tall"), "mehr als 100000 Zeilen"},
        {"a million empty strings", Make("strings"), "mehr als 1000000 Zeichenketten"},
        {"two million empty cells", Make("cells"), "mehr als 2000000 Zellen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TKennwortkarteVesk cards;
        // Loaded afresh for each case, so that what is left afterwards can be compared with
        // persons.xlsx.
        cards.LoadFomXLSX(good);
        ASSERT_EQ(cards.ExcelFileName(), u"persons.xlsx");
        const QString msg = LoadFailure(cards, c.File);
        // An empty expected text means no failure. That must be checked here, because contains()
        // is true for an empty string.
        EXPECT_EQ(msg.isEmpty(), !*c.Message) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.Message))) << msg.toStdString();
        EXPECT_EQ(cards.Count(), 0);
        EXPECT_EQ(cards.ExcelFileName(), u"persons.xlsx");
        EXPECT_EQ(cards.ExcelFile().Size(), bytes.size());
        // Never a password in the message.
        EXPECT_FALSE(msg.contains(QStringLiteral("qr-1")));
    }
}

// Cells and rows without a reference are placed by counting, so the cell after A2 is column 1. The
// escape _x000D_ turns into a carriage return, and the runs Ma and ria are joined while the
// phonetic text PHON is left out. H2 has a style but no value and is not reported, hence no 1,7 in
// the result.
TEST_F(XLSXReaderTest, CellKindsNeitherWriterProduces)
{
    const QString file = Make("handmade");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Style numbers index cellXfs alone. If the entry in cellStyleXfs counted too, style 1 would
    // be the general format and style 2 the date, and the two cells holding 40000 would swap their
    // results.
    TXLSXReader book(f.readAll(), file);
    EXPECT_EQ(book.FirstSheetKind(), XLSXReader::TXLSXSheetKind::skWorksheet);
    QStringList cells;
    // Row and column arrive zero-based with the finished text. Joining everything into one string
    // also checks the order and that no further cell is reported.
    book.ReadFirstSheet([&](int32_t ARow, int32_t ACol, const QString& AText) {
        cells << QStringLiteral("%1,%2=%3").arg(ARow).arg(ACol).arg(AText);
    });
    // 40000 is 6 July 2009 in the 1900 system and 7 July 2013 in the 1904
    // system; style 2 has "Tag" only in quotes, so it is no date.
    EXPECT_EQ(cells.join(u'|'), QStringLiteral("0,0=Name|0,1=Vorname|1,0=x\ry|1,1=Maria|1,3=07.07.2013|1,4=40000|"
                                               "1,5=WAHR|1,6=#DIV/0!|1,8=03.04.2010"));
}

TEST(XLSXReader, CellReferencesAndFormats)
{
    struct Ref {
        const char* Text;
        bool Ok;
        int32_t Col, Row;
    };
    // Results are zero-based. AA is 1 * 26 + 1 = 27, so column 26; XFD is 24 * 676 + 6 * 26 + 4 =
    // 16384, so 16383, the last column of a sheet, and XFE is one too far. Rows start at 1, which
    // rules out A0.
    for (const Ref& r : std::vector<Ref>{{"B7", true, 1, 6}, {"a1", true, 0, 0}, {"AA10", true, 26, 9}, {"XFD1048576", true, 16383, 1048575},
                                         {"XFE1", false, 0, 0}, {"A0", false, 0, 0}, {"A", false, 0, 0}, {"7", false, 0, 0},
                                         {"AAAA1", false, 0, 0}, {"A1x", false, 0, 0}, {"", false, 0, 0}}) {
        SCOPED_TRACE(r.Text);
        // No valid index is -1, so an output left unset would show. For a refused reference the
        // outputs are not checked.
        int32_t col = -1, row = -1;
        ASSERT_EQ(TXLSXReader::ParseCellRef(QString::fromLatin1(r.Text), col, row), r.Ok);
        if (r.Ok) {
            EXPECT_EQ(col, r.Col);
            EXPECT_EQ(row, r.Row);
        }
    }
    // Formats 14 and 22 are built in and known as dates by number alone, hence the empty code.
    EXPECT_TRUE(TXLSXReader::IsDateFormat(14, QString()));
    EXPECT_TRUE(TXLSXReader::IsDateFormat(22, QString()));
    EXPECT_FALSE(TXLSXReader::IsDateFormat(2, QStringLiteral("0.00")));
    // In a custom code, bracketed parts and escaped characters do not count. That removes the
    // locale tag here and both letters d of the [Red] code below; hh:mm has an m, but no day or
    // year.
    EXPECT_TRUE(TXLSXReader::IsDateFormat(164, QStringLiteral("[$-407]d. mmmm yyyy")));
    EXPECT_FALSE(TXLSXReader::IsDateFormat(165, QStringLiteral("hh:mm")));
    EXPECT_FALSE(TXLSXReader::IsDateFormat(166, QStringLiteral("[Red]0 \\d")));
    EXPECT_EQ(TXLSXReader::SerialDateText(1, false), u"01.01.1900");
    // The 1900 system counts a 29 February 1900 that never existed as serial 60. So 61 is 1 March,
    // where a plain count from 1 January would give 2 March.
    EXPECT_EQ(TXLSXReader::SerialDateText(61, false), u"01.03.1900");
    // The fraction is the time of day, .75 being 18:00; it is dropped and does not round up to the
    // next day.
    EXPECT_EQ(TXLSXReader::SerialDateText(40271.75, false), u"03.04.2010");
    EXPECT_EQ(TXLSXReader::SerialDateText(-1, false), u"");
}

// LibreOffice converts a CSV made here; it writes shared strings and its own
// date formats. A private profile keeps parallel runs apart.
TEST_F(XLSXReaderTest, WorkbookConvertedByLibreOffice)
{
    if (!FxTest::HaveTool(QStringLiteral("soffice")))
        GTEST_SKIP() << "needs soffice (libreoffice-calc-nogui, installed by scripts/install-deps.sh)";
    const QString csv = FDir.filePath(QStringLiteral("cards.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // NAME in capitals, a tenth column and a blank middle record repeat the openpyxl cases
        // with another writer. The dates go in as ISO text and are expected back in dotted form.
        f.write("NAME,Vorname,Klasse,Geburtsdatum,Adresse,PLZ,Ort,Sch\xC3\xBClerkennung,QR-Code,Extra\n"
                "M\xC3\xBCller,J\xC3\xBCrgen,2b,2010-04-03,Weg 1,01234,K\xC3\xB6ln,S7,Zugang-1,x\n"
                ",,,,,,,,,\n"
                "Schmidt,Eva,2b,1999-12-31,,50667,,,Zugang-3,\n");
    }
    const QString profile = FDir.filePath(QStringLiteral("lo-profile"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME inside the temporary folder, what soffice writes there is removed with the test.
    env.insert(QStringLiteral("HOME"), FDir.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
             QStringLiteral("--infilter=CSV:44,34,76,1,,1031"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
             QStringLiteral("--outdir"), FDir.path(), csv});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Qt counts in milliseconds, so this allows three minutes. After kill() the second wait lets
    // the process end before p is destroyed.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "soffice did not finish";
    }
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    TKennwortkarteVesk cards;
    cards.LoadFomXLSX(FDir.filePath(QStringLiteral("cards.xlsx")));
    // A missing file loads without an exception, so this count also catches a conversion that
    // wrote nothing. The four rows are the headings, Müller, the blank record and Schmidt.
    ASSERT_EQ(cards.Count(), 4);
    EXPECT_EQ(cards.GetName(1), u"Müller");
    EXPECT_EQ(cards.GetOrt(1), u"Köln");
    EXPECT_EQ(cards.GetGeburtsdatum(1), u"03.04.2010");
    EXPECT_EQ(cards.GetGeburtsdatum(3), u"31.12.1999");
    EXPECT_EQ(cards.GetQRCode(2), u"");
    EXPECT_EQ(cards.GetQRCode(3), u"Zugang-3");
    EXPECT_EQ(cards.IndexOf(QStringLiteral("zugang-1")), 1);
}

}
