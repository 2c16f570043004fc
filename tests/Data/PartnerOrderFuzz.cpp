// libFuzzer target of the partner's files, the first byte picking one: the
// order file (JSON), and the workbook of password cards (XLSX) both through
// the import and through the workbook reader alone. What was read is kept
// in the project's stream block and read back from it. Reading ends
// normally or with the program's exception, within the workbook's limits.
#include "Data/VeskImportData.h"
#include "Data/XLSXReader.h"
#include "fuzz/ProgramFuzz.h"

#include <zip.h>
#include <cstddef>
#include <cstdint>

using namespace VeskImportData;

namespace {

// rdCount is no reader but the divisor that turns whatever first byte the fuzzer makes into a
// reader: 7 % 2 is 1, rdWorkbook. A new reader belongs before it and needs its own branch in the
// entry point, where everything but rdOrder is taken for a workbook.
enum TReader : uint8_t { rdOrder, rdWorkbook, rdCount };

// The return value only exists so that the call can initialise a local static, which runs it once
// for each of the two entry points.
bool Setup()
{
    FxFuzz::Program();
    return true;
}

// The stream block of the project file, written and read back.
void RoundTrip(const TVeskImportData& AData)
{
    // The copy is dropped unread: the run shows that loading finishes, not that both objects
    // agree. A program exception from here ends in the caller's handler.
    TVeskImportData Copy;
    Copy.Load(AData);
}

// Used twice: as the namespace of the r: prefix in the workbook part, and as the start of the
// relationship types, which append "/worksheet" and the like.
constexpr const char* Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A workbook as spreadsheet programs lay it out: shared strings, a styled
// date, an inline string, a number.
QByteArray Workbook(bool AWithRows)
{
    // Both workbook seeds use this one file name, so each is read back into memory before the next
    // call removes it.
    const QString File = FxFuzz::ScratchFolder(QStringLiteral("seeds")) + QStringLiteral("seed.xlsx");
    QFile::remove(File);
    int Error = 0;
    zip_t* Zip = zip_open(QFile::encodeName(File).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
    if (!Zip)
        return QByteArray();
    std::vector<QByteArray> Parts;   // libzip reads the buffers at zip_close
    // The last argument 0 of zip_source_buffer leaves the buffer with us, hence Parts. A source
    // belongs to the archive once zip_file_add succeeds; after a failure it must be freed here.
    const auto Add = [&](const char* AName, const QByteArray& AText) {
        Parts.push_back(AText);
        zip_source_t* Source = zip_source_buffer(Zip, Parts.back().constData(), zip_uint64_t(Parts.back().size()), 0);
        if (Source && zip_file_add(Zip, AName, Source, ZIP_FL_OVERWRITE) < 0)
            zip_source_free(Source);
    };
    // Seven parts follow, so the vector does not reallocate while libzip holds pointers to the
    // texts.
    Parts.reserve(8);
    Add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    Add("_rels/.rels", QByteArray("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"r1\" Type=\"") + Rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>");
    Add("xl/workbook.xml", QByteArray("<workbook ") + Ns + " xmlns:r=\"" + Rel + "\"><workbookPr date1904=\"0\"/>"
                           "<sheets><sheet name=\"Karten\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>");
    Add("xl/_rels/workbook.xml.rels",
        QByteArray("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"s1\" Type=\"") + Rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                   "<Relationship Id=\"s2\" Type=\"" + Rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                   "<Relationship Id=\"s3\" Type=\"" + Rel + "/styles\" Target=\"styles.xml\"/></Relationships>");
    // Cells refer to these strings by position: 0 to 8 are the headings, 9 and 10 the two values
    // after them. Inserting or moving an entry shifts the numbers used in the sheet below.
    QByteArray Shared = QByteArray("<sst ") + Ns + ">";
    for (const char* Head : {"Name", "Vorname", "Klasse", "Geburtsdatum", "Adresse", "PLZ", "Ort",
                             "Sch\xc3\xbclerkennung", "QR-Code", "M\xc3\xbcller", "qr-1"})
        Shared += QByteArray("<si><t>") + Head + "</t></si>";
    // Entry 11 is one name in two formatted runs, which a reader has to join to get "Jürgen".
    Shared += "<si><r><t>J\xc3\xbc</t></r><r><t>rgen</t></r></si></sst>";
    Add("xl/sharedStrings.xml", Shared);
    // A cell's s attribute counts the xf entries from 0, so s="1" picks the date format 164.
    Add("xl/styles.xml", QByteArray("<styleSheet ") + Ns + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"DD.MM.YYYY\"/>"
                         "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>");
    QByteArray Sheet = QByteArray("<worksheet ") + Ns + "><sheetData><row r=\"1\">";
    const char* Cols = "ABCDEFGHI";
    // Heading C stands in column C and is shared string C: A1 shows string 0, "Name", and I1
    // string 8, "QR-Code".
    for (int C = 0; C < 9; ++C)
        Sheet += QByteArray("<c r=\"") + Cols[C] + "1\" t=\"s\"><v>" + QByteArray::number(C) + "</v></c>";
    Sheet += "</row>";
    // D2 is a date only through its style: in the 1900 system 40179 is 1 January 2010, so 40271 is
    // 3 April 2010. E2, G2 and H2 are left out, so cells must be placed by their r attribute and
    // not by counting.
    if (AWithRows)
        Sheet += "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>9</v></c><c r=\"B2\" t=\"s\"><v>11</v></c>"
                 "<c r=\"C2\" t=\"inlineStr\"><is><t>1a</t></is></c><c r=\"D2\" s=\"1\"><v>40271</v></c>"
                 "<c r=\"F2\"><v>1234</v></c><c r=\"I2\" t=\"s\"><v>10</v></c></row>";
    Sheet += "</sheetData></worksheet>";
    Add("xl/worksheets/sheet1.xml", Sheet);
    // libzip writes the archive only here. A failed close leaves the handle open, and zip_discard
    // has to release it.
    if (zip_close(Zip) < 0) {
        zip_discard(Zip);
        return QByteArray();
    }
    return FxFuzz::ReadFile(File);
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    using FxFuzz::Tagged;
    // The order mixes value forms, such as a customer number 1.50 and the text "TRUE" beside a
    // real true. The literal is split before the d of "Süd" because a hex escape would take that d
    // as another digit. The second workbook has headings and no rows.
    return {
        Tagged(rdOrder, "{\n  \"auftrag\": {\"nummer\": \"A-1001\"},\n  \"kunde\": {\"nummer\": 1.50, \"name1\": "
                        "\"Kita Sonnenschein\", \"name2\": \"Gruppe S\xc3\xbc""d\", \"strasse\": \"Weg 1\",\n"
                        "            \"plz\": \"01234\", \"ort\": \"K\xc3\xb6ln\"},\n  \"bildbearbeitung\": "
                        "{\"retusche\": true, \"bildausschnitt\": \"TRUE\"},\n  \"firma\": {\"name\": \"vesk-west\"},\n"
                        "  \"gruppenbild\": {\"gruppenbildtext\": \"Sommer 2026\"},\n  \"anzahl_bilder\": 12,\n"
                        "  \"liste\": [1, 2.5e3, null, false, [\"x\"], {\"y\": \"\\u00e4\"}]\n}\n"),
        Tagged(rdWorkbook, Workbook(true)),
        Tagged(rdWorkbook, Workbook(false)),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    // Without this check AData[0] below would read past an empty input.
    if (ASize < 1)
        return 0;
    const QByteArray Bytes(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    TVeskImportData Data;
    try {
        if (AData[0] % rdCount == rdOrder) {
            Data.LoadJSONDoc(FxFuzz::ScratchFile(Bytes, QStringLiteral("4711_1.json")));
        } else {
            Data.LoadKennwortkarteVeskXLSX(FxFuzz::ScratchFile(Bytes, QStringLiteral("Karten.xlsx")));
        }
        // Reached only when the chosen loader returned; a rejected input has nothing to store.
        RoundTrip(Data);
    } catch (const Exception&) {
    }
    // Outside the first try block, so the reader also gets workbooks that the import has just
    // refused.
    if (AData[0] % rdCount == rdWorkbook)
        try {
            XLSXReader::TXLSXReader Book(Bytes, QStringLiteral("Karten.xlsx"));
            // The callback ignores the cells: only the walk through the sheet matters, and only a
            // worksheet is walked.
            if (Book.FirstSheetKind() == XLSXReader::TXLSXSheetKind::skWorksheet)
                Book.ReadFirstSheet([](int32_t, int32_t, const QString&) {});
        } catch (const Exception&) {
        }
    return 0;
}
