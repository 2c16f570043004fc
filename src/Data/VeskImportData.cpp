/*
 * Holds one partner job in memory and moves it between its sources and the project stream.
 * LoadJSONDoc keeps the order file's raw bytes, lets a SAX handler collect the scalar members as
 * text and copies the wanted ones into fields; LoadFomXLSX fills the password-card rows from a
 * workbook's first sheet through a callback per cell. Write stores a version byte and then the
 * fields in a fixed order, which Read must follow. The job's block ends with the card list's own
 * block, which has its own version. Load copies a job by writing and reading it.
 */
#include "Data/VeskImportData.h"
#include "Data/XLSXReader.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSaveFile>
#include <nlohmann/json.hpp>
#include <array>
#include <string>

namespace VeskImportData {

using QLClasses::EQLReadError;
using QLClasses::TQLReader;
using QLClasses::TQLWriter;

namespace {

// ------------------------------------------------------------ JSON values
// The scalar values of the root object and of its member objects, each as
// the text it stands in the file: a string's content, a number's literal
// (1.50 stays "1.50"), "true" or "false". nlohmann's DOM turns numbers into
// doubles; its SAX interface hands a real number over with its literal, and
// an integer's decimal text is its literal, as JSON allows no leading zeros
// or plus sign.
using TJson = nlohmann::json;
using TPath = QPair<QString, QString>;   // (member object or empty for the root, member)

// Keeps a stack of the open containers and the last key seen. For
// {"auftrag":{"nummer":"4711"},"anzahl_bilder":12} the second object is pushed with Key "auftrag",
// so "4711" is stored under ("auftrag", "nummer"); once that object is closed, 12 is stored under
// ("", "anzahl_bilder"). Values in arrays or in deeper objects are passed over without an error.
// The callbacks return true to let the parser go on.
class TJsonTexts : public nlohmann::json_sax<TJson> {
public:
    QHash<TPath, QString> Values;

    // A null is stored as empty text, so a lookup cannot tell it from a member that is absent.
    bool null() override { return Scalar(std::string()); }
    bool boolean(bool AValue) override { return Scalar(AValue ? "true" : "false"); }
    bool number_integer(number_integer_t AValue) override { return Scalar(std::to_string(AValue)); }
    bool number_unsigned(number_unsigned_t AValue) override { return Scalar(std::to_string(AValue)); }
    bool number_float(number_float_t, const string_t& ALiteral) override { return Scalar(ALiteral); }
    bool string(string_t& AValue) override { return Scalar(AValue); }
    bool binary(binary_t&) override { return Scalar(std::string()); }
    bool start_object(std::size_t) override { return Open(true); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_array() override { return Close(); }
    bool key(string_t& AKey) override
    {
        FKey = AKey;
        return true;
    }
    // Returning false ends the parse, and sax_parse then returns false instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct TFrame {
        bool IsObject;
        bool Addressable;   // reached through object members only, at most one deep
        std::string Key;    // the member under which this container stands
    };

    // Runs before the new frame is pushed, so FFrames still ends with the parent and FKey is still
    // the member name the container stands under.
    bool Open(bool AObject)
    {
        bool addressable = AObject;
        std::string key;
        if (!FFrames.empty()) {
            const TFrame& parent = FFrames.back();
            // A size of 1 means the parent is the root, so its member objects are addressable and
            // their own member objects are not. An object inside an array fails on
            // parent.IsObject, which also keeps the stale FKey of array elements from being used.
            addressable = AObject && parent.IsObject && parent.Addressable && FFrames.size() == 1;
            key = FKey;
        }
        FFrames.push_back({AObject, addressable, key});
        return true;
    }
    bool Close()
    {
        FFrames.pop_back();
        return true;
    }
    bool Scalar(const std::string& AText)
    {
        if (FFrames.empty() || !FFrames.back().IsObject || !FFrames.back().Addressable)
            return true;
        // With one frame open the value belongs to the root and gets an empty object name; with
        // two, the object is the member whose key the inner frame recorded.
        const QString object = FFrames.size() == 1 ? QString() : QString::fromStdString(FFrames.back().Key);
        // A member that occurs twice keeps its last value, as insert replaces an existing entry.
        Values.insert({object, QString::fromStdString(FKey)}, QString::fromUtf8(AText));
        return true;
    }

    std::vector<TFrame> FFrames;
    std::string FKey;
};

// "auftrag.nummer": the member "nummer" of the member object "auftrag"; a
// name without a dot is a member of the root.
QString JsonText(const QHash<TPath, QString>& AValues, const QString& APath)
{
    // Only the first dot splits the path. A member that was not collected gives an empty string,
    // which the callers treat like an empty value.
    const qsizetype dot = APath.indexOf(u'.');
    const TPath path = dot < 0 ? TPath(QString(), APath) : TPath(APath.left(dot), APath.mid(dot + 1));
    return AValues.value(path);
}

// ------------------------------------------------------- workbook columns
struct TColumn {
    const char16_t* Header;
    QString TKennwortkarteVeskRec::*Field;
};
// The position in this table is the column number in the sheet and also the order of the strings
// in the stream. Reordering or inserting an entry therefore changes both formats, and blocks
// already written would be read into the wrong fields. The QR code must stay last, because the
// header check hides the text of Columns.back().
const std::array<TColumn, 9> Columns{{
    {u"Name", &TKennwortkarteVeskRec::Name},
    {u"Vorname", &TKennwortkarteVeskRec::Vorname},
    {u"Klasse", &TKennwortkarteVeskRec::Klasse},
    {u"Geburtsdatum", &TKennwortkarteVeskRec::Geburtsdatum},
    {u"Adresse", &TKennwortkarteVeskRec::Adresse},
    {u"PLZ", &TKennwortkarteVeskRec::PLZ},
    {u"Ort", &TKennwortkarteVeskRec::Ort},
    {u"Schülerkennung", &TKennwortkarteVeskRec::Schuelerkennung},
    {u"QR-Code", &TKennwortkarteVeskRec::QRCode},
}};

// Counts read from a stream must fit into what is left of it.
void CheckCount(TQLReader& AReader, int64_t ACount, int64_t AMinBytesEach, const char* AWhat)
{
    // Called before memory is reserved for a count taken from the stream. With 95 bytes left and
    // at least 10 per entry, 9 entries pass and 10 raise. Dividing the bytes left avoids the
    // overflow that multiplying a huge count could bring. A minimum of 0 turns the upper limit
    // off.
    if (ACount < 0 || (AMinBytesEach > 0 && ACount > AReader.BytesLeft() / AMinBytesEach))
        throw EQLReadError(Exception::Fmt(QStringLiteral("Ungültige Anzahl %d (%s) im Datenstrom."), ACount,
                                          QString::fromLatin1(AWhat)));
}

}

// ------------------------------------------------------------ password cards

TKennwortkarteVesk::TKennwortkarteVesk() : FExcelFile(std::make_unique<TMemoryStream>()) {}

TKennwortkarteVesk::~TKennwortkarteVesk() = default;

const TKennwortkarteVeskRec& TKennwortkarteVesk::Row(int32_t ARow) const
{
    if (ARow < 0 || ARow >= Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), ARow));
    return FArray[size_t(ARow)];
}

// Makes the list long enough for ARow and fills the gap with empty records: Grow(5) on an empty
// list gives six rows. The reference is good only until the list is resized again, so use it at
// once, as the setters do.
TKennwortkarteVeskRec& TKennwortkarteVesk::Grow(int32_t ARow)
{
    if (ARow < 0)
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), ARow));
    if (ARow >= Count())
        FArray.resize(size_t(ARow) + 1);
    return FArray[size_t(ARow)];
}

void TKennwortkarteVesk::Clear()
{
    FArray.clear();
}

void TKennwortkarteVesk::ResetExcelFile()
{
    FExcelFileName.clear();
    FExcelFile->Clear();
}

void TKennwortkarteVesk::LoadFomXLSX(const QString& AFileName)
{
    // The workbook held so far stays until a new one has been read whole.
    Clear();
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return;
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden. %s"), AFileName,
                                         SysErrorText(f.errorString())));
    // The size is checked before readAll, so that an oversized file is refused without being
    // brought into memory.
    if (f.size() > XLSXReader::TXLSXReader::MaxTotalSize)
        throw Exception(Exception::Fmt(QStringLiteral("Die Datei \"%s\" ist zu groß."), AFileName));
    const QByteArray bytes = f.readAll();
    f.close();

    XLSXReader::TXLSXReader book(bytes, AFileName);
    if (book.FirstSheetKind() != XLSXReader::TXLSXSheetKind::skWorksheet)
        return;
    // Called for one cell at a time while the sheet is still being read; an exception from here
    // ends the load and leaves the rows stored so far. Empty cells and columns beyond the table
    // are passed over, so they do not lengthen the list.
    book.ReadFirstSheet([this](int32_t ARow, int32_t ACol, const QString& AText) {
        if (ACol < 0 || ACol >= int32_t(Columns.size()) || AText.isEmpty())
            return;
        const TColumn& column = Columns[size_t(ACol)];
        if (ARow == 0) {
            const QString header = QString::fromUtf16(column.Header);
            // A sheet without its header row would put a password into the
            // message; the QR column's text is never shown.
            if (AText.compare(header, Qt::CaseInsensitive) != 0)
                throw Exception(Exception::Fmt(
                    QStringLiteral("Fehler in KennwortkarteVesk XLSX Import. Falscher Spaltenkopf \"%s\" vs \"%s\""),
                    &column == &Columns.back() ? QStringLiteral("***") : AText, header));
            return;
        }
        // The sheet's row number is kept as the index. The first person, in sheet row 1, makes
        // Grow create row 0 too, which stays empty in place of the header; blank sheet rows
        // between persons become empty records.
        Grow(ARow).*column.Field = AText;
    });
    FExcelFileName = QFileInfo(AFileName).fileName();
    FExcelFile->Data() = bytes;
    FExcelFile->SetPosition(0);
}

// Searches from the end, so with "abc" in row 1 and "ABC" in row 3, "Abc" gives 3. An empty
// AQRCode matches the highest row that has no code, which can be the empty row 0.
int32_t TKennwortkarteVesk::IndexOf(const QString& AQRCode) const
{
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (FArray[size_t(i)].QRCode.compare(AQRCode, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The version is checked before anything is cleared, so an unknown block leaves the list as it
// was. An error further on leaves the part read until then.
void TKennwortkarteVesk::Read(TQLReader& AReader)
{
    const uint8_t version = AReader.ReadByte();
    if (version < 1 || version > Version)
        throw EQLReadError(
            Exception::Fmt(QStringLiteral("Unbekannte Version %d der Kennwortkarten im Datenstrom."), int(version)));
    Clear();
    ResetExcelFile();
    const int32_t n = AReader.ReadCount();
    CheckCount(AReader, n, 10, "Kennwortkarten");   // marker and nine length bytes at least
    FArray.resize(size_t(n));
    for (TKennwortkarteVeskRec& rec : FArray) {
        // Each record starts with the byte 1 that Write puts there; another value means that
        // reader and data are out of step.
        if (AReader.ReadByte() != 1)
            throw EQLReadError(QStringLiteral("Fehlerhafter Eintrag der Kennwortkarten im Datenstrom."));
        for (const TColumn& column : Columns)
            rec.*column.Field = AReader.ReadUnicodeString();
    }
    // Version 1 blocks end after the records; the workbook's name and bytes then stay empty from
    // ResetExcelFile.
    if (version >= 2) {
        FExcelFileName = AReader.ReadUnicodeString();
        const int32_t size = AReader.ReadCount();
        CheckCount(AReader, size, 1, "Bytes der Arbeitsmappe");
        QByteArray bytes(size, Qt::Uninitialized);
        AReader.ReadBuffer(bytes.data(), size);
        FExcelFile->Data() = bytes;
        // The bytes were set directly and not through the stream, so the position is put back by
        // hand for whoever reads the workbook next.
        FExcelFile->SetPosition(0);
    }
}

// Must mirror Read step by step. A change of the layout needs a higher Version and a branch in
// Read for the older blocks.
void TKennwortkarteVesk::Write(TQLWriter& AWriter) const
{
    AWriter.WriteByte(Version);
    AWriter.WriteCount(Count());
    for (const TKennwortkarteVeskRec& rec : FArray) {
        AWriter.WriteByte(1);
        for (const TColumn& column : Columns)
            AWriter.WriteUnicodeString(rec.*column.Field);
    }
    AWriter.WriteUnicodeString(FExcelFileName);
    // The cast is there to reach Data() from a const method; the bytes are only read.
    const QByteArray& bytes = const_cast<TMemoryStream&>(*FExcelFile).Data();
    AWriter.WriteCount(bytes.size());
    AWriter.WriteBuffer(bytes.constData(), bytes.size());
}

// -------------------------------------------------------------- order data

TVeskImportData::TVeskImportData()
    : FSourceList(std::make_unique<TStringList>()), FKennwortkarteVesk(std::make_unique<TKennwortkarteVesk>())
{
    Clear();
}

TVeskImportData::~TVeskImportData() = default;

// Brings the order fields back to their defaults and empties the card rows. The source list and
// the card list's workbook are not touched here. A new field must be added here, or LoadJSONDoc
// and Read would keep the value of the job before.
void TVeskImportData::Clear()
{
    for (QString* s : {&FFileName, &FUploadID, &FOrderKind, &FOrderDate, &FCustomerOrderID, &FCustomerID,
                       &FProjectName1, &FProjectName2, &FProjectStrasse, &FProjectPLZ, &FProjectOrt,
                       &FKolvarCustomerKey, &FKolvarCustomerName, &FPhotographerID, &FPhotographerName,
                       &FPhotographerEMail, &FGruppenbildText})
        s->clear();
    FSourceText.clear();
    FIsRetouching = FIsClipping = FIsSelection = FIsBarcode = false;
    FKolvarCustomerID = -1;
    FAnzahl_Bilder = 0;
    FKennwortkarteVesk->Clear();
}

// Works on the text alone and renames nothing on disk. For "/jobs/4711.partner/4711_1.json" parent
// is "/jobs/" and last is cut from "4711.partner" to "4711", which gives "/jobs/4711/4711_1.json".
// The first dot counts, so "a.b.c" becomes "a". A name without a folder, or directly under "/",
// comes back unchanged.
QString ShortenJobFileName(const QString& AFileName)
{
    const qsizetype slash = AFileName.lastIndexOf(u'/');
    if (slash <= 0)
        return AFileName;
    const QString folder = AFileName.left(slash);
    const QString file = AFileName.mid(slash + 1);
    const qsizetype parentSlash = folder.lastIndexOf(u'/');
    const QString parent = folder.left(parentSlash + 1);
    QString last = folder.mid(parentSlash + 1);
    const qsizetype dot = last.indexOf(u'.');
    // A folder name that starts with "." would vanish; it stays whole.
    if (dot > 0)
        last.truncate(dot);
    return parent + last + u'/' + file;
}

// Fields that the order file does not supply here, such as the upload ID, the photographer and the
// selection and barcode flags, keep the defaults from Clear. FSourceText holds the bytes as read
// even when they do not parse, so SaveJSONDoc can still write them back.
void TVeskImportData::LoadJSONDoc(const QString& AFileName)
{
    Clear();
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return;
    FFileName = AFileName;
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden. %s"), AFileName,
                                         SysErrorText(f.errorString())));
    FSourceText = f.readAll();
    f.close();

    TJsonTexts texts;
    const bool parsed = TJson::sax_parse(FSourceText.constBegin(), FSourceText.constEnd(), &texts);
    if (!parsed)
        texts.Values.clear();   // what a broken file seemed to hold is not trusted
    const auto text = [&](const char* APath) { return JsonText(texts.Values, QString::fromLatin1(APath)); };
    const auto boolean = [&](const char* APath) {
        // Works on the collected text, so the JSON value true and the string "True" both count; an
        // absent member is false.
        return text(APath).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    FCustomerOrderID = text("auftrag.nummer");
    FCustomerID = text("kunde.nummer");
    FIsRetouching = boolean("bildbearbeitung.retusche");
    FIsClipping = boolean("bildbearbeitung.bildausschnitt");
    FKolvarCustomerKey = text("firma.name");
    FProjectName1 = text("kunde.name1");
    FProjectName2 = text("kunde.name2");
    FProjectStrasse = text("kunde.strasse");
    FProjectPLZ = text("kunde.plz");
    FProjectOrt = text("kunde.ort");
    FGruppenbildText = text("gruppenbild.gruppenbildtext");
    // A member that is absent or is no whole number gives 0.
    FAnzahl_Bilder = StrToIntDef(text("anzahl_bilder"), 0);

    // Shortened last, as the full path is needed to open the file; if opening fails, FFileName
    // keeps the full path.
    FFileName = ShortenJobFileName(FFileName);
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a write that fails
// before then leaves the old file in place.
void TVeskImportData::SaveJSONDoc(const QString& AFileName) const
{
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden. %s"), AFileName,
                                           SysErrorText(f.errorString())));
    QString reason;
    if (!RtlSaveFile::Save(f, FSourceText, &reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben in \"%s\". %s"), AFileName, reason));
}

// Goes through Write and Read, so a field missing from either is lost in the copy as well.
void TVeskImportData::Load(const TVeskImportData& ASource)
{
    if (&ASource == this)
        return;
    TMemoryStream stream;
    {
        TQLWriter writer(&stream, 4096);
        ASource.Write(writer);
        // The writer buffers up to 4096 bytes; without the flush the end of the block could be
        // missing when the stream is read back.
        writer.FlushBuffer();
    }
    stream.SetPosition(0);
    TQLReader reader(&stream, 4096);
    Read(reader);
}

// The order of the reads is the file format and must match Write exactly. The version is checked
// first, so an unknown block leaves the object unchanged; a later error leaves it partly filled.
void TVeskImportData::Read(TQLReader& AReader)
{
    const uint8_t version = AReader.ReadByte();
    if (version < 1 || version > Version)
        throw EQLReadError(
            Exception::Fmt(QStringLiteral("Unbekannte Version %d der Partnerdaten im Datenstrom."), int(version)));
    Clear();
    // Clear does not empty the source list, and the loop below only adds to it.
    FSourceList->Clear();
    FFileName = AReader.ReadAnsiString();
    FSourceText = AReader.ReadAnsiBytes();
    FUploadID = AReader.ReadAnsiString();
    FOrderKind = AReader.ReadAnsiString();
    FOrderDate = AReader.ReadAnsiString();
    FCustomerOrderID = AReader.ReadAnsiString();
    FCustomerID = AReader.ReadAnsiString();
    FIsRetouching = AReader.ReadBoolean();
    FIsClipping = AReader.ReadBoolean();
    FIsSelection = AReader.ReadBoolean();
    FIsBarcode = AReader.ReadBoolean();
    FProjectName1 = AReader.ReadAnsiString();
    FProjectName2 = AReader.ReadAnsiString();
    FProjectStrasse = AReader.ReadAnsiString();
    FProjectPLZ = AReader.ReadAnsiString();
    FProjectOrt = AReader.ReadAnsiString();
    FKolvarCustomerKey = AReader.ReadAnsiString();
    FKolvarCustomerID = AReader.ReadLongint();
    FKolvarCustomerName = AReader.ReadAnsiString();
    FPhotographerID = AReader.ReadAnsiString();
    FPhotographerName = AReader.ReadAnsiString();
    FPhotographerEMail = AReader.ReadAnsiString();
    const int32_t n = AReader.ReadLongint();
    CheckCount(AReader, n, 1, "Auftragsdateien");
    for (int32_t i = 0; i < n; ++i)
        FSourceList->Add(AReader.ReadAnsiString());
    // Fields added later stand at the end behind their version. A version 2 block has the picture
    // count but no group text, which keeps the empty value from Clear.
    if (version >= 2)
        FAnzahl_Bilder = AReader.ReadLongint();
    if (version >= 3)
        FGruppenbildText = AReader.ReadAnsiString();
    if (version >= 4) {
        FKennwortkarteVesk->Read(AReader);
    } else {
        // Older blocks have no password cards; none of another job stays.
        FKennwortkarteVesk->Clear();
        FKennwortkarteVesk->ResetExcelFile();
    }
}

// Writes the newest layout, whatever version the data was read from. New fields go behind the
// existing ones, with a higher Version and a matching condition in Read.
void TVeskImportData::Write(TQLWriter& AWriter) const
{
    AWriter.WriteByte(Version);
    AWriter.WriteAnsiString(FFileName);
    AWriter.WriteAnsiBytes(FSourceText);
    AWriter.WriteAnsiString(FUploadID);
    AWriter.WriteAnsiString(FOrderKind);
    AWriter.WriteAnsiString(FOrderDate);
    AWriter.WriteAnsiString(FCustomerOrderID);
    AWriter.WriteAnsiString(FCustomerID);
    AWriter.WriteBoolean(FIsRetouching);
    AWriter.WriteBoolean(FIsClipping);
    AWriter.WriteBoolean(FIsSelection);
    AWriter.WriteBoolean(FIsBarcode);
    AWriter.WriteAnsiString(FProjectName1);
    AWriter.WriteAnsiString(FProjectName2);
    AWriter.WriteAnsiString(FProjectStrasse);
    AWriter.WriteAnsiString(FProjectPLZ);
    AWriter.WriteAnsiString(FProjectOrt);
    AWriter.WriteAnsiString(FKolvarCustomerKey);
    AWriter.WriteLongint(FKolvarCustomerID);
    AWriter.WriteAnsiString(FKolvarCustomerName);
    AWriter.WriteAnsiString(FPhotographerID);
    AWriter.WriteAnsiString(FPhotographerName);
    AWriter.WriteAnsiString(FPhotographerEMail);
    AWriter.WriteLongint(FSourceList->Count());
    for (int i = 0; i < FSourceList->Count(); ++i)
        AWriter.WriteAnsiString(FSourceList->Strings(i));
    AWriter.WriteLongint(FAnzahl_Bilder);
    AWriter.WriteAnsiString(FGruppenbildText);
    FKennwortkarteVesk->Write(AWriter);
}

}
