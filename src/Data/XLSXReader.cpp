/*
 * Opens an XLSX workbook held in memory and hands the cells of its first sheet to a callback as
 * display text. The constructor opens the zip archive, follows the package relations to the
 * workbook part, notes the kind of each sheet and loads the shared strings and the date styles.
 * ReadFirstSheet relies on those tables to turn a cell's raw value into text. Parts are unpacked
 * through ReadPart, which enforces a limit per part and one for the sum of the reads. What cannot
 * be read raises an exception that names the file.
 */
#include "Data/XLSXReader.h"
#include "Data/ZipError.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace XLSXReader {

namespace {
// Compared with the end of a relation's type, because the transitional and strict forms of OOXML
// differ in what stands before it.
const QString RelTypeOfficeDocument = QStringLiteral("/officeDocument");
const QString RelTypeWorksheet = QStringLiteral("/worksheet");
const QString RelTypeSharedStrings = QStringLiteral("/sharedStrings");
const QString RelTypeStyles = QStringLiteral("/styles");

// The relations of "xl/workbook.xml" are "xl/_rels/workbook.xml.rels".
QString RelationsPartOf(const QString& APartName)
{
    // A part in the package root has no slash; lastIndexOf then gives -1, left(0) is empty and
    // mid(0) is the whole name.
    const qsizetype slash = APartName.lastIndexOf(u'/');
    return APartName.left(slash + 1) + QStringLiteral("_rels/") + APartName.mid(slash + 1) + QStringLiteral(".rels");
}

// A relation's target, relative to the folder of its source part or
// absolute within the package; empty when it leaves the package.
QString ResolveTarget(const QString& ASourcePart, const QString& ATarget)
{
    // From "xl/workbook.xml", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
    // "/xl/styles.xml" becomes "xl/styles.xml". "../../a.xml" cleans to "../a.xml", which lies
    // outside the package and gives an empty name. Callers take an empty name as a relation
    // without a usable target.
    QString path;
    if (ATarget.startsWith(u'/'))
        path = ATarget.mid(1);
    else
        path = ASourcePart.left(ASourcePart.lastIndexOf(u'/') + 1) + ATarget;
    path = QDir::cleanPath(path);
    if (path.isEmpty() || path == u"." || path.startsWith(QStringLiteral("..")) || path.startsWith(u'/'))
        return QString();
    return path;
}

// The value is copied into a QString because the view would not outlive the temporary attribute
// list. An absent attribute gives an empty string.
QString AttributeOf(const QXmlStreamReader& AXml, const QString& AName)
{
    return AXml.attributes().value(AName).toString();
}

// The relation id of a sheet: the attribute "id" of the relationships
// namespace (transitional and strict name it differently).
QString RelationIDOf(const QXmlStreamReader& AXml)
{
    // The prefix is free to choose in XML, so the local name and the presence of a namespace
    // decide, not the spelling "r:id".
    for (const QXmlStreamAttribute& a : AXml.attributes())
        if (a.name() == u"id" && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

bool IsTrue(QStringView AText)
{
    return AText == u"1" || AText.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Characters that XML cannot carry stand as "_xHHHH_" in OOXML strings.
QString DecodeEscapes(const QString& AText)
{
    // Nearly all texts hold no escape and go back without a copy being built.
    if (!AText.contains(QStringLiteral("_x")))
        return AText;
    QString out;
    out.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        // An escape is seven characters long, so the last one stands at i + 6. "_x0041_" becomes
        // "A"; i += 6 and the loop's own step then move past it. Decoded text is not looked at
        // again: "_x005F_x0041_" gives the literal "_x0041_". Four characters that are no hex
        // number stay as they are.
        if (AText[i] == u'_' && i + 6 < AText.size() && AText[i + 1] == u'x' && AText[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(AText).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += AText[i];
    }
    return out;
}

// The text of a string item ("si" or "is"): its "t" elements, without the
// phonetic runs. The reader stands on the item's start element.
QString ReadStringItem(QXmlStreamReader& AXml)
{
    // The item's name is kept to recognise its end element, on which the reader stands afterwards.
    // Text split into formatted runs is joined, so the runs "Mül" and "ler" give "Müller".
    const QString item = AXml.name().toString();
    QString text;
    int phonetic = 0;
    while (!AXml.atEnd()) {
        const auto token = AXml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // While a phonetic run is open its "t" elements are passed over; otherwise the reading
            // aid would be mixed into the cell's text.
            if (AXml.name() == u"rPh")
                ++phonetic;
            else if (AXml.name() == u"t" && phonetic == 0)
                text += AXml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (AXml.name() == u"rPh")
                --phonetic;
            else if (AXml.name() == item)
                break;
        }
    }
    return DecodeEscapes(text);
}
}

// Loads everything except the sheet's cells, so a finished object can serve ReadFirstSheet at
// once. Each error text is taken before zip_error_fini releases the error, and only then does Fail
// throw.
TXLSXReader::TXLSXReader(const QByteArray& AData, const QString& AName) : FData(AData), FName(AName)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, and it makes no copy. FData must therefore stay
    // unchanged and in memory as long as the archive is open.
    zip_source_t* source = zip_source_buffer_create(FData.constData(), zip_uint64_t(FData.size()), 0, &error);
    if (!source) {
        const QString msg = ZipError::Text(&error);
        zip_error_fini(&error);
        Fail(msg);
    }
    FZip.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!FZip) {
        // Only a successful open hands the source over to the archive; after a failure it still
        // belongs to us.
        zip_source_free(source);
        const QString msg = ZipError::Text(&error);
        zip_error_fini(&error);
        Fail(msg);
    }
    zip_error_fini(&error);

    // The usual place, used when the package relations name no workbook.
    QString workbook = QStringLiteral("xl/workbook.xml");
    const auto packageRels = ReadRelations(QStringLiteral("/"));
    for (const auto& rel : packageRels)
        if (rel.first.endsWith(RelTypeOfficeDocument) && !rel.second.isEmpty()) {
            workbook = rel.second;
            break;
        }
    const auto workbookRels = ReadRelations(workbook);

    const QByteArray bytes = ReadPart(workbook, true);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"workbookPr") {
            FDate1904 = IsTrue(xml.attributes().value(QStringLiteral("date1904")));
        } else if (xml.name() == u"sheet") {
            // A sheet whose relation is absent gets an empty pair and so counts as skOther, like a
            // chart sheet.
            const auto rel = workbookRels.value(RelationIDOf(xml));
            const bool worksheet = rel.first.endsWith(RelTypeWorksheet) && !rel.second.isEmpty();
            // FSheetKinds is still empty only at the first sheet, so the test has to stand before
            // the push_back. If the first sheet is of another kind, no later worksheet takes its
            // place.
            if (FSheetKinds.empty() && worksheet)
                FFirstSheetPart = rel.second;
            FSheetKinds.push_back(worksheet ? TXLSXSheetKind::skWorksheet : TXLSXSheetKind::skOther);
        }
    }
    if (xml.hasError())
        Fail(QStringLiteral("%1: %2").arg(workbook, xml.errorString()));

    // The relations come in hash order, which does no harm: shared strings and styles do not
    // depend on each other, and both are loaded before a cell is read.
    for (const auto& rel : workbookRels) {
        if (rel.second.isEmpty())
            continue;
        if (rel.first.endsWith(RelTypeSharedStrings))
            ReadSharedStrings(rel.second);
        else if (rel.first.endsWith(RelTypeStyles))
            ReadStyles(rel.second);
    }
}

TXLSXReader::~TXLSXReader() = default;

// zip_discard closes the archive without writing anything and releases its source too.
void TXLSXReader::TZipDiscard::operator()(zip* AZip) const
{
    if (AZip)
        zip_discard(AZip);
}

void TXLSXReader::Fail(const QString& AWhat) const
{
    throw Exception(Exception::Fmt(QStringLiteral("Die Datei \"%s\" ist keine lesbare XLSX-Arbeitsmappe: %s"), FName, AWhat));
}

// Unpacks one part whole. An absent part raises or gives an empty array, depending on AMustExist;
// callers that pass false cannot tell it from an empty part.
QByteArray TXLSXReader::ReadPart(const QString& APartName, bool AMustExist)
{
    const QByteArray name = APartName.toUtf8();
    zip_int64_t index = zip_name_locate(FZip.get(), name.constData(), 0);
    if (index < 0)   // part names are case-insensitive in the package format
        index = zip_name_locate(FZip.get(), name.constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (AMustExist)
            Fail(QStringLiteral("der Teil \"%1\" fehlt").arg(APartName));
        return QByteArray();
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FZip.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        Fail(ZipError::Text(zip_get_error(FZip.get())));
    // Both limits are tested against the size the archive states, before the buffer is reserved.
    // The loop below never reads beyond that size, so a part cannot grow past what was tested
    // here.
    if (st.size > zip_uint64_t(MaxPartSize))
        throw Exception(Exception::Fmt(
            QStringLiteral("Die Datei \"%s\" ist zu groß: der Teil \"%s\" wäre entpackt %d MB groß (höchstens %d MB)."),
            FName, APartName, int64_t(st.size >> 20), int64_t(MaxPartSize >> 20)));
    // The sum covers every successful read by this object, so calling ReadFirstSheet twice counts
    // the sheet twice.
    if (FTotalRead + int64_t(st.size) > MaxTotalSize)
        throw Exception(Exception::Fmt(
            QStringLiteral("Die Datei \"%s\" ist zu groß: mit dem Teil \"%s\" wären entpackt %d MB zu lesen (höchstens %d MB)."),
            FName, APartName, int64_t((FTotalRead + int64_t(st.size)) >> 20), int64_t(MaxTotalSize >> 20)));
    zip_file_t* file = zip_fopen_index(FZip.get(), zip_uint64_t(index), 0);
    if (!file)
        Fail(QStringLiteral("%1: %2").arg(APartName, ZipError::Text(zip_get_error(FZip.get()))));
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    int64_t done = 0;
    QString error;
    // zip_fread may deliver less than was asked for, so it is repeated until the stated size is
    // reached.
    while (done < int64_t(st.size)) {
        const zip_int64_t n = zip_fread(file, out.data() + done, zip_uint64_t(int64_t(st.size) - done));
        if (n < 0) {
            // Fetched before zip_fclose, which frees the handle that holds the error.
            error = ZipError::Text(zip_file_get_error(file));
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    // The buffer was not initialised; a short read must fail, or its tail would be passed on as
    // content.
    if (error.isEmpty() && done != int64_t(st.size))
        error = QStringLiteral("unerwartetes Ende");
    const int closed = zip_fclose(file);
    if (error.isEmpty() && closed != 0)
        error = ZipError::Text(zip_get_error(FZip.get()));
    // Raised only after zip_fclose, so that the handle is not left open by the exception.
    if (!error.isEmpty())
        Fail(QStringLiteral("%1: %2").arg(APartName, error));
    FTotalRead += done;
    return out;
}

// Maps a relation's id to its type and resolved target. "/" stands for the package itself, whose
// targets are relative to the root. A part without a relations part gives an empty map, not an
// error.
QHash<QString, QPair<QString, QString>> TXLSXReader::ReadRelations(const QString& APartName)
{
    QHash<QString, QPair<QString, QString>> out;
    const QString relPart = APartName == u"/" ? QStringLiteral("_rels/.rels") : RelationsPartOf(APartName);
    const QByteArray bytes = ReadPart(relPart, false);
    if (bytes.isEmpty())
        return out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        // External targets are links out of the package and name no part that could be read.
        if (AttributeOf(xml, QStringLiteral("TargetMode")).compare(u"External", Qt::CaseInsensitive) == 0)
            continue;
        const QString source = APartName == u"/" ? QString() : APartName;
        out.insert(AttributeOf(xml, QStringLiteral("Id")),
                   {AttributeOf(xml, QStringLiteral("Type")), ResolveTarget(source, AttributeOf(xml, QStringLiteral("Target")))});
    }
    if (xml.hasError())
        Fail(QStringLiteral("%1: %2").arg(relPart, xml.errorString()));
    return out;
}

// Cells refer to these strings by position, so an empty item must be added as well; leaving one
// out would shift all that follow.
void TXLSXReader::ReadSharedStrings(const QString& APartName)
{
    const QByteArray bytes = ReadPart(APartName, false);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
            if (FSharedStrings.size() >= MaxSharedStrings)
                throw Exception(Exception::Fmt(QStringLiteral("Die Datei \"%s\" enthält mehr als %d Zeichenketten."), FName,
                                               MaxSharedStrings));
            FSharedStrings << ReadStringItem(xml);
        }
    if (xml.hasError())
        Fail(QStringLiteral("%1: %2").arg(APartName, xml.errorString()));
}

// Fills FDateStyles with one entry per "xf" of "cellXfs"; a cell's "s" attribute is the index into
// it. The format codes are looked up while reading, which works because the schema puts "numFmts"
// before "cellXfs".
void TXLSXReader::ReadStyles(const QString& APartName)
{
    const QByteArray bytes = ReadPart(APartName, false);
    QHash<int32_t, QString> customFormats;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmt") {
            customFormats.insert(AttributeOf(xml, QStringLiteral("numFmtId")).toInt(),
                                 AttributeOf(xml, QStringLiteral("formatCode")));
        } else if (xml.name() == u"cellXfs") {
            // "cellStyleXfs" holds "xf" elements too; counting those would shift the style numbers
            // of the cells.
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == u"xf") {
            if (FDateStyles.size() >= size_t(MaxStyles))
                throw Exception(Exception::Fmt(QStringLiteral("Die Datei \"%s\" enthält mehr als %d Zellformate."), FName,
                                               MaxStyles));
            const int32_t id = AttributeOf(xml, QStringLiteral("numFmtId")).toInt();
            FDateStyles.push_back(IsDateFormat(id, customFormats.value(id)));
        }
    }
    if (xml.hasError())
        Fail(QStringLiteral("%1: %2").arg(APartName, xml.errorString()));
}

TXLSXSheetKind TXLSXReader::FirstSheetKind() const
{
    return FSheetKinds.empty() ? TXLSXSheetKind::skNone : FSheetKinds.front();
}

// Passes each cell that has a value to AOnCell with row and column counted from 0, in the order of
// the file. The callback runs during the parse, so when a later cell or broken XML raises, the
// cells before it have already been delivered.
void TXLSXReader::ReadFirstSheet(const TXLSXCellEvent& AOnCell)
{
    if (FirstSheetKind() != TXLSXSheetKind::skWorksheet)
        Fail(QStringLiteral("das erste Blatt ist kein Tabellenblatt"));
    const QByteArray bytes = ReadPart(FFirstSheetPart, true);
    QXmlStreamReader xml(bytes);
    int32_t row = -1;
    int32_t col = -1;
    int32_t cells = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int32_t r = AttributeOf(xml, QStringLiteral("r")).toInt(&ok);
            // Row numbers in the file start at 1 and are optional: r="5" gives 4, and a row
            // without a usable number follows the one before. The start value -1 makes the first
            // such row 0.
            row = ok && r >= 1 ? r - 1 : row + 1;
            col = -1;
            if (row >= MaxRows)
                throw Exception(Exception::Fmt(QStringLiteral("Die Tabelle in \"%s\" hat mehr als %d Zeilen."), FName,
                                               MaxRows));
            continue;
        }
        if (xml.name() != u"c")
            continue;
        if (++cells > MaxCells)
            throw Exception(Exception::Fmt(QStringLiteral("Die Tabelle in \"%s\" hat mehr als %d Zellen."), FName, MaxCells));
        const QString ref = AttributeOf(xml, QStringLiteral("r"));
        // Position for a cell without a reference: one to the right of the last cell. A reference
        // replaces both values, so after "C7" (column 2, row 6) an unmarked cell is column 3 in
        // row 6.
        int32_t c = col + 1;
        int32_t r = row < 0 ? 0 : row;
        if (!ref.isEmpty() && !ParseCellRef(ref, c, r))
            Fail(QStringLiteral("ungültiger Zellbezug \"%1\"").arg(ref.left(20)));
        // Tested again, since a cell's own reference can name a row beyond that of its "row"
        // element.
        if (r >= MaxRows)
            throw Exception(Exception::Fmt(QStringLiteral("Die Tabelle in \"%s\" hat mehr als %d Zeilen."), FName, MaxRows));
        row = r;
        col = c;
        const QString type = AttributeOf(xml, QStringLiteral("t"));
        bool styleOk = false;
        const int32_t style = AttributeOf(xml, QStringLiteral("s")).toInt(&styleOk);
        QString value;
        bool hasValue = false;
        // Reads on to the cell's end tag and keeps "v" or "is"; a formula beside them is ignored,
        // as the saved result stands in "v".
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"c")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"v") {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == u"is") {
                value = ReadStringItem(xml);
                hasValue = true;
            }
        }
        // A cell with formatting alone has no value and is not reported.
        if (!hasValue)
            continue;
        QString text;
        if (type == u"s") {
            bool ok = false;
            const int32_t i = value.trimmed().toInt(&ok);
            // The value is an index into the shared strings, not text. An index outside the list
            // raises, so that no cell gets lost or wrong text unnoticed.
            if (!ok || i < 0 || i >= FSharedStrings.size())
                Fail(QStringLiteral("Zelle %1 verweist auf die fehlende Zeichenkette %2").arg(ref, value.left(20)));
            text = FSharedStrings[i];
        } else if (type == u"inlineStr") {
            // ReadStringItem has already decoded this text. A second pass would turn the literal
            // "_x0041_", written as "_x005F_x0041_", into "A".
            text = value;
        } else if (type == u"str" || type == u"e") {
            text = DecodeEscapes(value);
        } else if (type == u"b") {
            text = IsTrue(value.trimmed()) ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
        } else if (type == u"d") {
            // The first ten characters hold the date, so "2024-01-31T00:00:00" gives "31.01.2024".
            // What is no valid date stays as it stands.
            const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
            text = d.isValid() ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), RtlDateTime::FromQDate(d)) : value;
        } else {
            // Numbers keep the literal of the file unless the style marks a date and the serial
            // converts: with a date style 45292 becomes "01.01.2024".
            text = value;
            if (styleOk && style >= 0 && size_t(style) < FDateStyles.size() && FDateStyles[size_t(style)]) {
                bool ok = false;
                const double serial = QLocale::c().toDouble(value.trimmed(), &ok);
                const QString date = ok ? SerialDateText(serial, FDate1904) : QString();
                if (!date.isEmpty())
                    text = date;
            }
        }
        AOnCell(row, col, text);
    }
    if (xml.hasError())
        Fail(QStringLiteral("%1: %2").arg(FFirstSheetPart, xml.errorString()));
}

// Splits a reference such as "AB12": A gives 1, B gives 1 * 26 + 2 = 28, so the column is 27 and
// the row 11, both from 0. Lower case is accepted. On false the output values are untouched.
bool TXLSXReader::ParseCellRef(QStringView ARef, int32_t& ACol, int32_t& ARow)
{
    qsizetype i = 0;
    int32_t col = 0;
    while (i < ARef.size() && i < 3) {
        const char16_t ch = QChar::toUpper(ARef[i].unicode());
        if (ch < u'A' || ch > u'Z')
            break;
        col = col * 26 + (ch - u'A' + 1);
        ++i;
    }
    // Refuses a reference without letters, without digits or beyond column "XFD", which is 16384.
    // A fourth letter is left to the digit loop, which rejects it.
    if (i == 0 || col > 16384 || i == ARef.size())
        return false;
    int64_t row = 0;
    for (qsizetype j = i; j < ARef.size(); ++j) {
        const char16_t ch = ARef[j].unicode();
        // The limit is tested before the next digit is added, so row stays at or below 100000009
        // and fits into int32_t. A row number may not begin with 0.
        if (ch < u'0' || ch > u'9' || (j == i && ch == u'0') || row > 10000000)
            return false;
        row = row * 10 + (ch - u'0');
    }
    ACol = col - 1;
    ARow = int32_t(row - 1);
    return true;
}

// Turns a serial day number into "dd.mm.yyyy"; the time of day, its fraction, is dropped. An empty
// result tells the caller to keep the number as it stands, for instance for a pure time such as
// 0.5.
QString TXLSXReader::SerialDateText(double ASerial, bool ADate1904)
{
    // Day 1 of the 1900 system is 1 January 1900, and it counts a 29
    // February 1900 that never was; from 1 March 1900 on it equals our day
    // count from 30 December 1899.
    if (!std::isfinite(ASerial) || ASerial < 1 || ASerial >= 2958466)
        return QString();
    double days = std::floor(ASerial);
    if (ADate1904)
        days += 1462;
    else if (days < 61)
        days += 1;
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), days);
}

// The ids 14 to 22 are built in and are decided by number alone, as they come without a format
// code; custom formats start at 164. "h:mm" has neither day nor year and gives false, so such
// cells keep their number.
bool TXLSXReader::IsDateFormat(int32_t ANumFmtID, const QString& AFormatCode)
{
    if (ANumFmtID >= 14 && ANumFmtID <= 22)
        return true;
    if (ANumFmtID < 164 || AFormatCode.isEmpty())
        return false;
    // Day or year outside quoted text, escapes and [..] sections.
    bool quoted = false;
    // In "[Red]dd.mm.yyyy" the d of "Red" does not count, but the one after the bracket does. In
    // 0.00" Dollar" the D is quoted, so the result is false.
    int bracket = 0;
    for (qsizetype i = 0; i < AFormatCode.size(); ++i) {
        const QChar ch = AFormatCode[i];
        // Inside quotes nothing but the closing quote has a meaning, so this test comes before
        // those for escapes and brackets.
        if (quoted) {
            quoted = ch != u'"';
            continue;
        }
        if (ch == u'"')
            quoted = true;
        else if (ch == u'\\' || ch == u'_' || ch == u'*')
            ++i;
        else if (ch == u'[')
            ++bracket;
        else if (ch == u']' && bracket > 0)
            --bracket;
        else if (bracket == 0 && (ch.toLower() == u'd' || ch.toLower() == u'y'))
            return true;
    }
    return false;
}

}
