// Reading a password-card workbook of 2,000 rows, a barcode project of
// 2,000 persons, and looking card codes up in it (targets: the workbook
// under 100 ms; a look-up in constant time, whatever the project's size).
#include "Data/BarcodeData.h"
#include "Data/VeskImportData.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "QLib/QLib5/Common/QLib5Register.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zip.h>
#include <cstdio>
#include <vector>

namespace {

// A workbook as the spreadsheet programs write it: shared strings, a date
// style for the birth dates.
QByteArray PasswordWorkbook(int ARows)
{
    // A whole attribute, not just a namespace address: it is pasted as it stands into the root
    // tags of the sheet, string table, workbook and styles.
    const char* ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QStringList heads{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Klasse"), QStringLiteral("Geburtsdatum"),
                            QStringLiteral("Adresse"), QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Schülerkennung"),
                            QStringLiteral("QR-Code")};
    // The headings take the places 0 to 8 of the shared string table, so a heading cell's index is
    // simply its column number.
    QStringList strings = heads;
    QString sheet = QStringLiteral("<worksheet %1><sheetData>").arg(QLatin1String(ns));
    // Row 0 is the heading row, so the sheet gets ARows + 1 rows; the sheet's own numbering starts
    // at 1.
    for (int r = 0; r <= ARows; ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < 9; ++c) {
            // Column letter and row number, such as "D2" for c = 3 and r = 1. The nine columns end
            // at I; adding to 'A' works for single-letter columns only.
            const QString ref = QChar(u'A' + c) + QString::number(r + 1);
            // A birth date is stored as a bare day number, 38000 to 40999, without t="s". Its
            // s="1" picks the second xf of styles.xml, which has the date format; without that
            // style it would be a plain number.
            if (r > 0 && c == 3) {
                sheet += QStringLiteral("<c r=\"%1\" s=\"1\"><v>%2</v></c>").arg(ref).arg(38000 + r % 3000);
                continue;
            }
            // Each data text is new, so its index is the last one in the list. The first, "Wert
            // 1-0", gets 9; a data row adds eight strings, as its date stays out of the table, so
            // row 2 starts at 17.
            if (r > 0)
                strings << QStringLiteral("Wert %1-%2").arg(r).arg(c);
            sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(r == 0 ? c : strings.size() - 1);
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    QString sst = QStringLiteral("<sst %1>").arg(QLatin1String(ns));
    // The texts go in unescaped, which holds as long as none contains a markup character such as &
    // or <.
    for (const QString& s : strings)
        sst += QStringLiteral("<si><t>%1</t></si>").arg(s);
    sst += QStringLiteral("</sst>");
    // A reader follows these parts by their relationships: the package names the workbook, whose
    // sheet id "s1" leads to sheet1.xml. The ids and targets must therefore agree across the
    // parts.
    const std::vector<std::pair<const char*, QByteArray>> parts{
        {"_rels/.rels", QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"r1\" Type=\"%1/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
                            .arg(rel).toUtf8()},
        {"xl/workbook.xml", QStringLiteral("<workbook %1 xmlns:r=\"%2\"><sheets><sheet name=\"T\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>")
                                .arg(QLatin1String(ns), rel).toUtf8()},
        {"xl/_rels/workbook.xml.rels",
         QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"s1\" Type=\"%1/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                        "<Relationship Id=\"s2\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                        "<Relationship Id=\"s3\" Type=\"%1/styles\" Target=\"styles.xml\"/></Relationships>")
             .arg(rel).toUtf8()},
        {"xl/styles.xml", QStringLiteral("<styleSheet %1><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>")
                              .arg(QLatin1String(ns)).toUtf8()},
        {"xl/sharedStrings.xml", sst.toUtf8()},
        {"xl/worksheets/sheet1.xml", sheet.toUtf8()},
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close drops the archive's reference to the target; this extra one keeps the finished
    // bytes readable afterwards.
    zip_source_keep(target);
    zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : parts) {
        // The last argument 0 leaves the bytes with the parts list: libzip neither copies nor
        // frees them.
        zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);   // the parts' buffers must live until here
    QByteArray out;
    zip_source_open(target);
    char buf[65536];
    zip_int64_t n;
    // Zero marks the end and a negative value an error; both end the loop.
    while ((n = zip_source_read(target, buf, sizeof buf)) > 0)
        out.append(buf, qsizetype(n));
    zip_source_close(target);
    // Gives back the reference taken by zip_source_keep.
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

// APersons should be a multiple of AGroups, since the division drops the remainder: 2,000 persons
// in 80 groups make 25 each.
QString BarcodeProjectText(int APersons, int AGroups)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FXBarcodeProject><PrjID>AB12cd34</PrjID>"
                                 "<KolvarKundenNummer>1</KolvarKundenNummer><GroupList>");
    const int perGroup = APersons / AGroups;
    for (int g = 0; g < AGroups; ++g) {
        xml += QStringLiteral("<Group><Bezeichnung>Klasse %1</Bezeichnung><PersonList>").arg(g);
        for (int p = 0; p < perGroup; ++p) {
            // Counts on through all groups, so that no two persons share a code: with 25 per
            // group, g = 3 and p = 4 give 79.
            const int i = g * perGroup + p;
            // One arg call fills every %1 with the same number, padded to four digits: person 7
            // gets "AB12cd340007" and "qr-0007". From 10,000 on the number has five digits.
            xml += QStringLiteral("<Person><PerID>AB12cd34%1</PerID><QRCode>qr-%1</QRCode><Typ>0</Typ><Name>Name %1</Name>"
                                  "<Vorname>Vorname</Vorname><GebDatum>01.02.2010</GebDatum><Nichtzahler>false</Nichtzahler></Person>")
                       .arg(i, 4, 10, QLatin1Char('0'));
        }
        xml += QStringLiteral("</PersonList></Group>");
    }
    return xml + QStringLiteral("</GroupList></FXBarcodeProject>");
}

void BM_ReadPasswordWorkbook(benchmark::State& AState)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cards.xlsx"));
    {
        // The inner block closes the file, and so flushes it, before the first load.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(PasswordWorkbook(int(AState.range(0))));
    }
    VeskImportData::TKennwortkarteVesk cards;
    for (auto _ : AState) {
        cards.LoadFomXLSX(file);
        benchmark::DoNotOptimize(cards.Count());
    }
    // One more than the rows asked for, as the heading row counts too. The same object is loaded
    // in every iteration, so entries piling up from load to load would also show here.
    if (cards.Count() != AState.range(0) + 1)
        AState.SkipWithError("wrong row count");
}
BENCHMARK(BM_ReadPasswordWorkbook)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LoadBarcodeProject(benchmark::State& AState)
{
    // Made once outside the loop; the time covers parsing, binding and building the project.
    const QString text = BarcodeProjectText(int(AState.range(0)), 80);
    for (auto _ : AState) {
        const auto binding = XMLFXBarcodeProjectV2::GetFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(text));
        benchmark::DoNotOptimize(BarcodeData::BuildBCProject(binding));
    }
}
BENCHMARK(BM_LoadBarcodeProject)->Arg(2000)->Unit(benchmark::kMillisecond);

// 100,000 look-ups of codes spread over the project, half by PerID, half
// by QR code; the time per look-up must not grow with the project.
void BM_FindBCPerson(benchmark::State& AState)
{
    const int persons = int(AState.range(0));
    const auto project = BarcodeData::BuildBCProject(
        XMLFXBarcodeProjectV2::GetFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(BarcodeProjectText(persons, 80))));
    std::vector<QString> codes;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 2,000 or 20,000, so the 1,000 codes belong to different
        // persons scattered over the groups: i = 1 gives 1919, i = 2 gives 1838.
        const int k = (i * 7919) % persons;
        // The format must match BarcodeProjectText, or the look-ups would miss.
        codes.push_back(i % 2 ? QStringLiteral("AB12cd34%1").arg(k, 4, 10, QLatin1Char('0'))
                              : QStringLiteral("qr-%1").arg(k, 4, 10, QLatin1Char('0')));
    }
    for (auto _ : AState)
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(project->FindBCPerson(codes[size_t(i % 1000)]));
    // Reports look-ups per second, which can be compared directly between the two project sizes.
    AState.SetItemsProcessed(int64_t(AState.iterations()) * 100000);
}
BENCHMARK(BM_FindBCPerson)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}

// Takes the place of BENCHMARK_MAIN so that the classes are registered before a benchmark runs.
int main(int argc, char** argv)
{
    QLib5Register::RegisterQLib5();
    BarcodeData::RegisterClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
