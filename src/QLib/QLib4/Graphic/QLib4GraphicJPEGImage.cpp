/*
 * Reads a JPEG stream into a list of segment objects and, on request, the compressed picture, a
 * thumbnail and an ICC profile, and writes such a file back. LoadParts has ReadSegments walk the
 * segments up to the start of the scan, with CreateMarker choosing the class, and then tries the
 * optional parts separately, so one damaged part does not cost the others. The picture is held as
 * compressed bytes or as a bitmap, and JPEG() and Bitmap() convert it on demand. Save encodes the
 * picture first, flags the segments to keep, deletes the rest and writes the kept ones ahead of
 * the picture's own tables and scan.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib4/Common/QLib4Application.h"

#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/RTL/RtlMath.h"

#include <QtGlobal>
#include <cmath>

using QLib4Classes::TQLCustomNode;

namespace {

// The longest identifier an application segment is read with.
constexpr int MaxIDLength = 96;
// Profile bytes per APP2 segment when writing, and the most segments the
// one-byte chunk count allows.
constexpr int ICCChunkBytes = 32000;
// Together with ICCChunkBytes this sets the largest profile that Save embeds: 255 * 32000 =
// 8,160,000 bytes.
constexpr int MaxICCChunks = 255;
// Thumbnail bytes that fit one JFXX segment (65535 - 8 - 8 header bytes).
constexpr int MaxThumbnailBytes = 65519;
// The thumbnail loop gives up below these.
constexpr int MinThumbnailSide = 16;
// Save lowers the quality by 5 per attempt, so this bound also guarantees that its loop ends.
constexpr int MinThumbnailQuality = 5;
// An uncompressed Exif thumbnail larger than this is no thumbnail.
constexpr int64_t MaxThumbnailPixels = 4096LL * 4096;

// Used only to choose a marker class. FindMarker with a signature compares identifiers exactly, so
// letter case matters there.
bool SameIDNoCase(const QByteArray& A, const char* B) { return A.compare(QByteArray(B), Qt::CaseInsensitive) == 0; }

// The length is stored high byte first and counts its own two bytes but not the FF and code bytes
// before it. A segment therefore takes ALength + 2 bytes; a length of 16 under code E0 gives FF E0
// 00 10 and 18 bytes in all.
QByteArray SegmentHeader(uint8_t ACode, uint16_t ALength)
{
    QByteArray b(4, '\0');
    b[0] = char(0xFF);
    b[1] = char(ACode);
    b[2] = char(ALength >> 8);
    b[3] = char(ALength & 0xFF);
    return b;
}

// An application segment's bytes: header, identifier, zero byte, content.
QByteArray AppSegment(uint8_t ACode, const QByteArray& AID, const QByteArray& AContent)
{
    // A JFIF segment with 9 content bytes gets 2 + 4 + 1 + 9 = 16. The sum is narrowed to 16 bits
    // below, so callers must keep it within 65535.
    const int length = 2 + int(AID.size()) + 1 + int(AContent.size());
    return SegmentHeader(ACode, uint16_t(length)) + AID + QByteArray(1, '\0') + AContent;
}

QString MarkerDescription(uint8_t ACode)
{
    // Indexed by code minus C0, so the entries that are no frame headers (C4, C8 and CC) must keep
    // their places in the table.
    static const char* const sof[16] = {
        "  SOF 0  baseline DCT process frame marker",
        "  SOF 1  extended sequential DCT frame marker, Huffman coding",
        "  SOF 2  progressive DCT frame marker, Huffman coding",
        "  SOF 3  lossless process frame marker, Huffman coding",
        "  DHT define-Huffman-tables marker",
        "  SOF 5  differential sequential DCT frame marker, Huffman coding",
        "  SOF 6  differential progressive DCT frame marker, Huffman coding",
        "  SOF 7  differential lossless process frame marker, Huffman coding",
        "  JPG marker reserved for JPEG extensions",
        "  SOF 9  sequential DCT frame marker, arithmetic coding",
        "  SOF a  progressive DCT frame marker, arithmetic coding",
        "  SOF b  lossless process frame marker, arithmetic coding",
        "  DAC define-arithmetic-coding-conditioning marker",
        "  SOF d  differential sequential DCT frame marker, arithmetic coding",
        "  SOF e  differential progressive DCT frame marker, arithmetic coding",
        "  SOF f  differential lossless process frame marker, arithmetic coding"};
    static const char* const d8[8] = {"  SOI start-of-image marker",        "  EOI end-of-image marker",
                                      "  SOS start-of-scan marker",         "  DQT define-quantization-tables marker",
                                      "  DNL define-number-of-lines marker", "  DRI define restart interval marker",
                                      "  DHP define hierarchical progression marker",
                                      "  EXP expand reference components marker"};
    if (ACode == 0x01) return QStringLiteral("  TEM temporary marker");
    if (ACode >= 0xC0 && ACode <= 0xCF) return QString::fromLatin1(sof[ACode - 0xC0]);
    // QString::arg replaces both occurrences of %1 with the one argument, so D3 reads "RST 3
    // restart marker number 3".
    if (ACode >= 0xD0 && ACode <= 0xD7)
        return QStringLiteral("  RST %1 restart marker number %1").arg(ACode - 0xD0);
    if (ACode >= 0xD8 && ACode <= 0xDF) return QString::fromLatin1(d8[ACode - 0xD8]);
    if (ACode >= 0xE0 && ACode <= 0xEF) return QStringLiteral("  APP %1").arg(ACode - 0xE0);
    if (ACode >= 0xF0 && ACode <= 0xFD)
        return QStringLiteral("  JPG %1 marker reserved for JPEG extensions").arg(ACode - 0xF0);
    if (ACode == 0xFE) return QStringLiteral("  COM comment marker");
    return QStringLiteral("  ???");
}

QString ExtensionCodeName(uint8_t ACode)
{
    switch (ACode) {
    case 0x10: return QStringLiteral("JPEG");
    case 0x11: return QStringLiteral("1 Byte");
    case 0x13: return QStringLiteral("3 Byte");
    default: return QString();
    }
}

bool IsApp(uint8_t ACode) { return ACode >= 0xE0 && ACode <= 0xEF; }

// Builds an object with default content; ReadSegments then overwrites its bytes, offset and
// position with those of the file. Codes without a class of their own, such as the quantization
// and Huffman tables or the start of scan, become plain TQLJpgMarker objects.
std::unique_ptr<TQLJpgMarker> CreateMarker(uint8_t ACode, const QByteArray& AID)
{
    switch (ACode) {
    case 0xC0: return std::make_unique<TQLSOF0Marker>();
    case 0xC1: return std::make_unique<TQLSOF1Marker>();
    case 0xC2: return std::make_unique<TQLSOF2Marker>();
    case 0xC3: return std::make_unique<TQLSOF3Marker>();
    case 0xC5: return std::make_unique<TQLSOF5Marker>();
    case 0xC6: return std::make_unique<TQLSOF6Marker>();
    case 0xC7: return std::make_unique<TQLSOF7Marker>();
    case 0xC9: return std::make_unique<TQLSOF9Marker>();
    case 0xCA: return std::make_unique<TQLSOFaMarker>();
    case 0xCB: return std::make_unique<TQLSOFbMarker>();
    case 0xCD: return std::make_unique<TQLSOFdMarker>();
    case 0xCE: return std::make_unique<TQLSOFeMarker>();
    case 0xCF: return std::make_unique<TQLSOFfMarker>();
    case 0xDD: return std::make_unique<TQLDRIMarker>();
    case 0xFE: return std::make_unique<TQLCOMMarker>();
    default: break;
    }
    if (!IsApp(ACode)) return std::make_unique<TQLJpgMarker>(ACode);
    std::unique_ptr<TQLAPPxMarker> m;
    // The identifier alone decides here, not the APP number. An unknown or empty identifier falls
    // through to the general class, which keeps both the code and the identifier.
    if (SameIDNoCase(AID, "JFIF")) m = std::make_unique<TQLJFIFMarker>();
    else if (SameIDNoCase(AID, "JFXX")) m = std::make_unique<TQLJFXXMarker>();
    else if (SameIDNoCase(AID, "Exif")) m = std::make_unique<TQLEXIFMarker>();
    else if (SameIDNoCase(AID, "Meta")) m = std::make_unique<TQLMetaMarker>();
    else if (SameIDNoCase(AID, "ICC_PROFILE")) m = std::make_unique<TQLICCMarker>();
    else m = std::make_unique<TQLAPPxMarker>(ACode, AID);
    return m;
}

}   // namespace

// ------------------------------------------------------------ registration

QL4_IMPLEMENT_CLASS(TQLJpgMarker, QLib4Classes::TQLCustomNode)
QL4_IMPLEMENT_CLASS(TQLAPPxMarker, TQLJpgMarker)
QL4_IMPLEMENT_CLASS(TQLJFIFMarker, TQLAPPxMarker)
QL4_IMPLEMENT_CLASS(TQLJFXXMarker, TQLAPPxMarker)
QL4_IMPLEMENT_CLASS(TQLTiffMarker, TQLAPPxMarker)
QL4_IMPLEMENT_CLASS(TQLEXIFMarker, TQLTiffMarker)
QL4_IMPLEMENT_CLASS(TQLMetaMarker, TQLTiffMarker)
QL4_IMPLEMENT_CLASS(TQLICCMarker, TQLAPPxMarker)
QL4_IMPLEMENT_CLASS(TQLSOFxMarker, TQLJpgMarker)
QL4_IMPLEMENT_CLASS(TQLSOF0Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF1Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF2Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF3Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF5Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF6Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF7Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOF9Marker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOFaMarker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOFbMarker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOFdMarker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOFeMarker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLSOFfMarker, TQLSOFxMarker)
QL4_IMPLEMENT_CLASS(TQLDRIMarker, TQLJpgMarker)
QL4_IMPLEMENT_CLASS(TQLCOMMarker, TQLJpgMarker)
QL4_IMPLEMENT_CLASS(TQLJPEGImage, QLib4Classes::TQLCustomNode)

void RegisterQLib4GraphicJPEGImage()
{
    // The TIFF and profile units come first because this unit's objects build on their classes.
    RegisterQLib4GraphicTIFFStructure();
    RegisterQLib4GraphicICCProfile();
    for (const QLib4Classes::TQLClass* c :
         {TQLJpgMarker::StaticClass(), TQLAPPxMarker::StaticClass(), TQLJFIFMarker::StaticClass(),
          TQLJFXXMarker::StaticClass(), TQLTiffMarker::StaticClass(), TQLEXIFMarker::StaticClass(),
          TQLMetaMarker::StaticClass(), TQLICCMarker::StaticClass(), TQLSOFxMarker::StaticClass(),
          TQLSOF0Marker::StaticClass(), TQLSOF1Marker::StaticClass(), TQLSOF2Marker::StaticClass(),
          TQLSOF3Marker::StaticClass(), TQLSOF5Marker::StaticClass(), TQLSOF6Marker::StaticClass(),
          TQLSOF7Marker::StaticClass(), TQLSOF9Marker::StaticClass(), TQLSOFaMarker::StaticClass(),
          TQLSOFbMarker::StaticClass(), TQLSOFdMarker::StaticClass(), TQLSOFeMarker::StaticClass(),
          TQLSOFfMarker::StaticClass(), TQLDRIMarker::StaticClass(), TQLCOMMarker::StaticClass(),
          TQLJPEGImage::StaticClass()})
        QLib4Classes::RegisterQLCustomClass(c);
}

// ---------------------------------------------------------------- segments

TQLJpgMarker::TQLJpgMarker() : FData(SegmentHeader(0, 2)) {}

// Length 2 is the smallest a segment can have: the length field itself and no content.
TQLJpgMarker::TQLJpgMarker(uint8_t ASignature) : FData(SegmentHeader(ASignature, 2)) {}

// Read from the stored header, so it is 2 less than the number of bytes in FData as long as the
// two agree; SetSize keeps them in step.
uint16_t TQLJpgMarker::Size() const { return Word(2); }

void TQLJpgMarker::SetSize(uint16_t AValue)
{
    // Resizing works at the end of the array, so the header and any content before the new end
    // stay as they are. The length field is rewritten afterwards to match.
    FData.resize(qsizetype(AValue) + 2);
    FData[2] = char(AValue >> 8);
    FData[3] = char(AValue & 0xFF);
}

void TQLJpgMarker::SetByte(int AIndex, uint8_t AValue)
{
    // A write past the end is dropped and does not enlarge the segment, so a setter on a short
    // segment leaves its length field true.
    if (AIndex < FData.size()) FData[AIndex] = char(AValue);
}

void TQLJpgMarker::SetWord(int AIndex, uint16_t AValue)
{
    SetByte(AIndex, uint8_t(AValue >> 8));
    SetByte(AIndex + 1, uint8_t(AValue & 0xFF));
}

QString TQLJpgMarker::GetName()
{
    // toUpper covers only the hexadecimal part, since the description is appended afterwards: code
    // C0 gives "FFC0  SOF 0  baseline ...".
    return QStringLiteral("FF%1").arg(Signature(), 2, 16, QLatin1Char('0')).toUpper() + MarkerDescription(Signature());
}

void TQLJpgMarker::GetValues(TStringList& AList)
{
    TQLCustomNode::GetValues(AList);
    AList.Add(QStringLiteral("Class=") + ClassName());
    AList.Add(QStringLiteral("Name=") + GetName());
    AList.Add(QStringLiteral("Signature=") + QString::number(Signature()));
    AList.Add(QStringLiteral("Position =") + QString::number(FPosition));
    AList.Add(QStringLiteral("Size=") + QString::number(Size()));
}

TQLAPPxMarker::TQLAPPxMarker() : TQLJpgMarker(0xE0) {}

TQLAPPxMarker::TQLAPPxMarker(uint8_t ASignature, const QByteArray& AID) : TQLJpgMarker(ASignature), FID(AID)
{
    // Replaces the bare header made by the base constructor, as the length now has to include the
    // identifier and its closing zero.
    FData = AppSegment(ASignature, AID, QByteArray());
    // Index of the first content byte, counted from the FF. For "Exif" it is 4 + 4 + 1 = 9, the
    // same value ReadSegments works out for a segment read from a file.
    FOffset = int32_t(4 + AID.size() + 1);
}

QString TQLAPPxMarker::GetName()
{
    QString name = TQLJpgMarker::GetName() + QStringLiteral("  \"") + QString::fromLatin1(FID) + QLatin1Char('"');
    // FErrorMsg is filled when the content of a TIFF based segment cannot be parsed; the segment
    // stays in the list and is only flagged here.
    if (!FErrorMsg.isEmpty()) name += QStringLiteral(" ERROR");
    return name;
}

void TQLAPPxMarker::GetValues(TStringList& AList)
{
    TQLJpgMarker::GetValues(AList);
    AList.Add(QStringLiteral("ID=\"") + QString::fromLatin1(FID) + QLatin1Char('"'));
    if (!FErrorMsg.isEmpty()) AList.Add(QStringLiteral("ERROR=") + FErrorMsg);
}

TQLJFIFMarker::TQLJFIFMarker() : TQLAPPxMarker(0xE0, "JFIF")
{
    // Version 1.02, dots per inch, 300 x 300, no thumbnail.
    static const char content[9] = {1, 2, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0};
    // FOffset needs no update, because the identifier is the one the base constructor measured.
    // The density bytes 01 2C are 300, high byte first.
    FData = AppSegment(0xE0, FID, QByteArray(content, 9));
}

void TQLJFIFMarker::SetNoThumbnail()
{
    // Length 16 means 18 bytes, which ends just behind the two thumbnail dimensions at index 16
    // and 17. Any thumbnail pixels are cut off here, so both dimensions must become zero as well.
    SetSize(16);
    SetByte(16, 0);
    SetByte(17, 0);
}

void TQLJFIFMarker::GetValues(TStringList& AList)
{
    TQLAPPxMarker::GetValues(AList);
    static const char* const units[3] = {"Pixel", "Dot per Inch", "Dot per cm"};
    AList.Add(QStringLiteral("Version=%1.%2").arg(VersionMajor()).arg(VersionMinor()));
    // The unit byte comes from the file, so a value above 2 is shown as a number and not used as
    // an index into the three names.
    AList.Add(QStringLiteral("Units=") + (Units() <= 2 ? QString::fromLatin1(units[Units()]) : QString::number(Units())));
    AList.Add(QStringLiteral("XDensity=") + QString::number(XDensity()));
    AList.Add(QStringLiteral("YDensity=") + QString::number(YDensity()));
    AList.Add(QStringLiteral("XThumbnail=") + QString::number(XThumbnail()));
    AList.Add(QStringLiteral("YThumbnail=") + QString::number(YThumbnail()));
}

TQLJFXXMarker::TQLJFXXMarker() : TQLAPPxMarker(0xE0, "JFXX")
{
    FData = AppSegment(0xE0, FID, QByteArray(1, char(0x10)));
}

void TQLJFXXMarker::SetJPEGThumbnail(const QByteArray& AJpeg)
{
    // Rebuilds the whole segment with extension code 10 hex, the one LoadThumbnail decodes as
    // JPEG. The length becomes the thumbnail size plus 8, so the caller has to limit the size;
    // Save does so with MaxThumbnailBytes.
    FData = AppSegment(0xE0, FID, QByteArray(1, char(0x10)) + AJpeg);
}

QString TQLJFXXMarker::GetName() { return TQLAPPxMarker::GetName() + QStringLiteral("  ") + ExtensionCodeName(ExtensionCode()); }

void TQLJFXXMarker::GetValues(TStringList& AList)
{
    TQLAPPxMarker::GetValues(AList);
    AList.Add(QStringLiteral("Extension Code=") + ExtensionCodeName(ExtensionCode()));
}

TQLTiffMarker::TQLTiffMarker() : TQLAPPxMarker(0xE1, QByteArray()) {}

TQLTiffMarker::TQLTiffMarker(uint8_t ASignature, const QByteArray& AID) : TQLAPPxMarker(ASignature, AID)
{
    FData.append('\0');   // the padding byte
    // The appended byte made the stored length one too small. For "Exif" there are now 4 + 4 + 1 +
    // 1 = 10 bytes, so the length becomes 8.
    SetSize(uint16_t(FData.size() - 2));
}

// Called by ReadSegments once the segment's bytes and offset are in place. A parse error is kept
// as text and not passed on: the marker then has no structure, but its raw bytes remain and can
// still be saved.
void TQLTiffMarker::DataRead()
{
    FErrorMsg.clear();
    TQLCustomNode::Clear();
    auto structure = std::make_unique<TQLTiffStructure>();
    try {
        // The structure is added as a child only after it has loaded completely; on an exception
        // the local pointer frees the partly read one.
        structure->LoadFromBytes(FData.mid(TiffStart()));
        Add(std::move(structure));
    } catch (const Exception& e) {
        FErrorMsg = e.Message();
    }
}

TQLTiffStructure* TQLTiffMarker::TiffStructure()
{
    // Null when nothing was parsed or parsing failed, so callers have to check the result.
    return GetCount() > 0 ? dynamic_cast<TQLTiffStructure*>(GetItems(0)) : nullptr;
}

// Writes the edited TIFF structure back into the segment's bytes. Without a structure, or when the
// result exceeds the 16-bit length, it returns false and leaves the old bytes untouched.
bool TQLTiffMarker::UpdateData()
{
    TQLTiffStructure* s = TiffStructure();
    if (!s) return false;
    const QByteArray tiff = s->SaveToBytes();
    // The FF and code bytes are not counted, hence the minus 2: a TIFF start of 10 and 1000 bytes
    // of TIFF data give 1008.
    const int64_t length = int64_t(TiffStart()) - 2 + tiff.size();
    if (length > 0xFFFF) return false;
    FData = FData.left(TiffStart()) + tiff;
    SetSize(uint16_t(length));
    return true;
}

TQLEXIFMarker::TQLEXIFMarker() : TQLTiffMarker(0xE1, "Exif") {}
TQLMetaMarker::TQLMetaMarker() : TQLTiffMarker(0xE1, "Meta") {}

TQLICCMarker::TQLICCMarker() : TQLAPPxMarker(0xE2, "ICC_PROFILE")
{
    // Index and count both start at zero. A count of zero is refused on loading, so SetChunk has
    // to be called before the segment is of use.
    FData = AppSegment(0xE2, FID, QByteArray(2, '\0'));
}

// AIndex counts from 1, as LoadProfileFromSegments looks for the indexes 1 to ACount. The segment
// length is 16 more than the profile bytes: 2 for itself, 12 for the identifier with its zero, 2
// for index and count.
void TQLICCMarker::SetChunk(uint8_t AIndex, uint8_t ACount, const QByteArray& AProfileBytes)
{
    QByteArray content(2, '\0');
    content[0] = char(AIndex);
    content[1] = char(ACount);
    FData = AppSegment(0xE2, FID, content + AProfileBytes);
}

void TQLICCMarker::GetValues(TStringList& AList)
{
    TQLAPPxMarker::GetValues(AList);
    AList.Add(QStringLiteral("Index=") + QString::number(MarkerIndex()));
    AList.Add(QStringLiteral("Count=") + QString::number(MarkerCount()));
}

// Length 8 holds the length field, precision (1 byte), height (2), width (2) and component count
// (1), with no component entries.
TQLSOFxMarker::TQLSOFxMarker() : TQLJpgMarker(0xC0) { SetSize(8); }
TQLSOFxMarker::TQLSOFxMarker(uint8_t ASignature) : TQLJpgMarker(ASignature) { SetSize(8); }

void TQLSOFxMarker::GetValues(TStringList& AList)
{
    TQLJpgMarker::GetValues(AList);
    AList.Add(QStringLiteral("Precision=") + QString::number(Precision()));
    AList.Add(QStringLiteral("Height=") + QString::number(Height()));
    AList.Add(QStringLiteral("Width=") + QString::number(Width()));
    AList.Add(QStringLiteral("ComponentCount=") + QString::number(ComponentCount()));
}

TQLDRIMarker::TQLDRIMarker() : TQLJpgMarker(0xDD) { SetSize(4); }

void TQLDRIMarker::GetValues(TStringList& AList)
{
    TQLJpgMarker::GetValues(AList);
    AList.Add(QStringLiteral("RestartInterval=") + QString::number(RestartInterval()));
}

TQLCOMMarker::TQLCOMMarker() : TQLJpgMarker(0xFE) {}

QString TQLCOMMarker::Comment() const
{
    QString text;
    // The text starts right after the four header bytes and ends at the first zero byte or at the
    // segment's end, so comments written without a closing zero are read too. Each byte becomes
    // the character with the same code.
    for (qsizetype i = 4; i < FData.size() && FData[i] != '\0'; ++i) text.append(QChar(uchar(FData[i])));
    return text;
}

void TQLCOMMarker::SetComment(const QString& AValue)
{
    QByteArray bytes;
    // The cut leaves room for the two length bytes and the closing zero: 65532 characters + 3 =
    // 65535, the largest length possible. One byte per character is stored, the counterpart of how
    // Comment reads them.
    for (QChar c : AValue.left(0xFFFF - 3)) bytes.append(char(c.unicode() & 0xFF));
    bytes.append('\0');
    FData = SegmentHeader(0xFE, uint16_t(2 + bytes.size())) + bytes;
}

void TQLCOMMarker::GetValues(TStringList& AList)
{
    TQLJpgMarker::GetValues(AList);
    AList.Add(QStringLiteral("Comment=") + Comment());
}

// ----------------------------------------------------------------- picture

TQLJPEGImage::TQLJPEGImage() = default;
TQLJPEGImage::~TQLJPEGImage() = default;

const QLib4Classes::TQLClass* TQLJPEGImage::GetChildClass() { return TQLJpgMarker::StaticClass(); }

// Drops the segments and all that was loaded, but leaves load and save options, compression
// quality and thumbnail size alone, so an object can be reused with its settings.
void TQLJPEGImage::Clear()
{
    TQLCustomNode::Clear();
    FJPEG.clear();
    FBitmap = QImage();
    FThumbnail = QImage();
    FJPEGThumbnail.reset();
    FProfile.reset();
    FLoaded = 0;
    FLoadErrors.clear();
}

void TQLJPEGImage::Load(TStream* AStream) { LoadParts(AStream); }

// The segments are read whatever the options say, since the frame check, the thumbnail and the
// profile all depend on them. The result holds a flag for each part that was really obtained; a
// part that is merely absent, such as a missing profile, gives no flag and no error.
TLoadOptions TQLJPEGImage::LoadParts(TStream* AStream)
{
    Clear();
    const int64_t start = AStream->Position();
    ReadSegments(AStream);
    // Kept for the caller and shown by the application's exception
    // handler; the load itself never raises for these steps.
    auto report = [this](TLoadOption APart, const QString& AText) {
        FLoadErrors << AText;
        if (FOnLoadError)
            FOnLoadError(APart, AText);
        else
            TQLGuiApplication::HandleException(std::current_exception());   // inside the catch below
    };
    if (FLoadOptions & loBitmap) {
        try {
            // Back to where the picture began, not to zero, so a JPEG that starts in the middle of
            // a stream loads as well. Everything from there to the stream's end is taken.
            AStream->SetPosition(start);
            const QByteArray bytes = AStream->ReadBytes(AStream->Remaining());
            if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
                throw EQLJpegError(QStringLiteral("Invalid JPEG Format"));
            FJPEG = bytes;
            // Only the presence of a frame header is checked. Decoding waits until Bitmap() is
            // first called, so damage in the scan data does not show here.
            if (FindMarker(TQLSOFxMarker::StaticClass())) FLoaded |= loBitmap;
            else throw EQLJpegError(QStringLiteral("JPEG without frame header"));
        } catch (const Exception& e) {
            report(loBitmap, e.Message());
        }
    }
    if (FLoadOptions & loThumbnail) {
        try {
            LoadThumbnail();
            if (!FThumbnail.isNull()) FLoaded |= loThumbnail;
        } catch (const Exception& e) {
            // Decoding may have set one of the two before the exception, so both are reset to keep
            // them consistent with the missing flag.
            FThumbnail = QImage();
            FJPEGThumbnail.reset();
            report(loThumbnail, e.Message());
        }
    }
    if (FLoadOptions & loProfile) {
        try {
            LoadProfileFromSegments();
            if (FProfile) FLoaded |= loProfile;
        } catch (const Exception& e) {
            FProfile.reset();
            report(loProfile, e.Message());
        }
    }
    return FLoaded;
}

// Adds one marker per segment in file order, up to and including the start of scan. Any
// irregularity ends the walk quietly and keeps the segments read so far; only a wrong start of
// file is recorded in FLoadErrors.
void TQLJPEGImage::ReadSegments(TStream* AStream)
{
    try {
        QLib4Classes::TQLReader r(AStream);
        r.SetByteOrder(QLib4Classes::boBigEndian);
        if (r.Remaining() < 2 || r.ReadWord() != 0xFFD8) {
            FLoadErrors << QStringLiteral("Invalid JPEG Format");
            return;
        }
        // Four bytes are the least a segment needs: FF, code and the length field.
        while (r.Remaining() >= 4) {
            int64_t segPos = r.Position();
            if (r.ReadByte() != 0xFF) break;
            uint8_t code = r.ReadByte();
            while (code == 0xFF && r.Remaining() > 0) {   // fill bytes before a marker
                // Keeps segPos on the last FF, the one directly before the code, so that FPosition
                // points at the real marker.
                ++segPos;
                code = r.ReadByte();
            }
            if (code == 0xD9 || r.Remaining() < 2) break;
            const uint16_t length = r.ReadWord();
            // A length below 2 would make the byte count of the read below negative, and one
            // beyond the stream would ask for bytes that are not there.
            if (length < 2 || int64_t(length) - 2 > r.Remaining()) break;
            QByteArray bytes = SegmentHeader(code, length);
            bytes.resize(qsizetype(length) + 2);
            r.ReadBuffer(bytes.data() + 4, length - 2);
            QByteArray id;
            int offset = 4;
            if (IsApp(code)) {
                // The search for the closing zero is limited so that binary content without an
                // identifier does not end up as a huge one.
                const int limit = qMin<int>(int(bytes.size()), 4 + MaxIDLength);
                int end = 4;
                while (end < limit && bytes[end] != '\0') ++end;
                id = bytes.mid(4, end - 4);
                // Skips the closing zero when there is one. For "Exif" followed by two zeros, end
                // is 8 and the content starts at 9; if the limit was hit without a zero, the
                // content starts right where the search stopped.
                offset = (end < bytes.size() && bytes[end] == '\0') ? end + 1 : end;
            }
            std::unique_ptr<TQLJpgMarker> marker = CreateMarker(code, id);
            // Keeps the spelling found in the file, which may differ in letter case from the
            // identifier the constructor set.
            if (auto* app = dynamic_cast<TQLAPPxMarker*>(marker.get())) app->FID = id;
            // A segment shorter than its fixed content is damage: reading ends.
            const bool plainApp = IsApp(code) && marker->ClassType() == TQLAPPxMarker::StaticClass();
            // General application segments have no fixed content and are exempt. The test is for
            // the exact class, so derived ones such as JFIF are still checked.
            if (!plainApp && length < marker->MinSize()) break;
            marker->FData = bytes;
            marker->FPosition = int32_t(segPos);
            marker->FOffset = offset;
            // Must follow the three assignments above, as the TIFF based markers parse FData at
            // this point.
            marker->DataRead();
            Add(std::move(marker));
            // Behind the start-of-scan header comes compressed data without length fields, so the
            // walk cannot go on. The header itself has already been added.
            if (code == 0xDA) break;
        }
    } catch (const Exception&) {
        // A damaged chain ends reading; what was read stays.
    }
}

// An index out of range gives null, while a child that is no marker raises EQLJpegError. Loops
// that stay below GetCount() can therefore use the result unchecked.
TQLJpgMarker* TQLJPEGImage::GetMarker(int AIndex)
{
    if (AIndex < 0 || AIndex >= GetCount())
        return nullptr;
    // a loaded tree may hold children of any registered class
    TQLCustomNode* child = GetItems(AIndex);
    auto* marker = dynamic_cast<TQLJpgMarker*>(child);
    if (!marker)
        throw EQLJpegError(QStringLiteral("Invalid Type %1").arg(child ? child->ClassName() : QStringLiteral("nil")));
    return marker;
}

// Returns the first match. AID counts only for application segments and is ignored for other
// codes.
TQLJpgMarker* TQLJPEGImage::FindMarker(uint8_t ASignature, const QByteArray& AID)
{
    for (int i = 0; i < GetCount(); ++i) {
        TQLJpgMarker* m = GetMarker(i);
        if (m->Signature() != ASignature) continue;
        if (IsApp(ASignature)) {
            auto* app = dynamic_cast<TQLAPPxMarker*>(m);
            if (!app || app->ID() != AID) continue;
        }
        return m;
    }
    return nullptr;
}

// Matches derived classes too, so asking for TQLSOFxMarker finds a frame header of whichever
// coding process the file uses.
TQLJpgMarker* TQLJPEGImage::FindMarker(const QLib4Classes::TQLClass* AMarkerClass)
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetMarker(i)->InheritsFrom(AMarkerClass)) return GetMarker(i);
    return nullptr;
}

TQLTiffStructure* TQLJPEGImage::ExifStructure()
{
    auto* exif = FindMarker<TQLEXIFMarker>();
    return exif ? exif->TiffStructure() : nullptr;
}

// Joins the profile from its chunks by index, so their order in the file does not matter: chunks
// stored as 2, 1 are joined as 1, 2. A file without chunks is no error, but a zero count or a
// missing index is. Of several chunks with the same index the first is used.
void TQLJPEGImage::LoadProfileFromSegments()
{
    auto* first = FindMarker<TQLICCMarker>();
    if (!first) return;
    const int count = first->MarkerCount();
    if (count == 0) throw EQLJpegError(QStringLiteral("invalid File Format"));
    QByteArray bytes;
    for (int index = 1; index <= count; ++index) {
        TQLICCMarker* chunk = nullptr;
        for (int i = 0; i < GetCount() && !chunk; ++i) {
            auto* m = dynamic_cast<TQLICCMarker*>(GetMarker(i));
            if (m && m->MarkerIndex() == index) chunk = m;
        }
        if (!chunk) throw EQLJpegError(QStringLiteral("invalid File Format"));
        bytes += chunk->ProfileBytes();
    }
    auto profile = std::make_unique<TQLICCProfile>();
    // LoadFromBytes raises on unusable bytes; working on a local object means FProfile is only set
    // to a profile that opened.
    profile->LoadFromBytes(bytes);
    FProfile = std::move(profile);
}

bool TQLJPEGImage::LoadJPEGThumbnail(const QByteArray& ABytes)
{
    TBytesReadStream stream(ABytes.constData(), ABytes.size());
    QImage thumb;
    QLib4GraphicLibJPEG::ReadJPEG24(&stream, thumb);
    if (thumb.isNull()) return false;
    FThumbnail = thumb;
    // The thumbnail's own segments, but not a thumbnail of the thumbnail.
    auto nested = std::make_unique<TQLJPEGImage>();
    // With only the profile requested, the nested load never reaches LoadThumbnail, which keeps
    // this from recursing. Its segments are read in any case.
    nested->SetLoadOptions(loProfile);
    TBytesReadStream again(ABytes.constData(), ABytes.size());
    nested->LoadParts(&again);
    FJPEGThumbnail = std::move(nested);
    return true;
}

// A JFXX thumbnail in JPEG form is preferred. If there is none, it has another form or it decodes
// to nothing, directory 1 of the Exif block is tried. Missing or unsuitable data just leaves the
// thumbnail empty, while exceptions pass to LoadParts.
void TQLJPEGImage::LoadThumbnail()
{
    FThumbnail = QImage();
    FJPEGThumbnail.reset();
    if (auto* jfxx = dynamic_cast<TQLJFXXMarker*>(FindMarker(0xE0, "JFXX"))) {
        if (jfxx->ExtensionCode() == 0x10 && LoadJPEGThumbnail(jfxx->ThumbnailData())) return;
    }
    auto* exif = FindMarker<TQLEXIFMarker>();
    TQLTiffStructure* s = exif ? exif->TiffStructure() : nullptr;
    if (!s || s->Count() < 2) return;
    TQLTiffIFD* ifd = s->GetIFD(1);
    // Offsets inside a TIFF block count from its own header, so the data is cut there before any
    // offset is applied.
    const QByteArray tiff = exif->Data().mid(exif->TiffStart());
    TQLTiffTag* compression = ifd->FindTag(259);
    // Some cameras leave Compression out of a JPEG thumbnail's directory.
    const uint32_t kind = compression ? compression->GetUInt(0) : (ifd->FindTag(513) ? 6 : 0);
    // Kind 1 is uncompressed RGB, kind 6 an embedded JPEG; other values leave the thumbnail empty.
    if (kind == 1) {
        TQLTiffTag* tags[7];
        // TIFF tags for width, height, bits per sample, photometric interpretation, strip offsets,
        // rows per strip and strip byte counts. All must be present, though the values of the last
        // two are not used.
        const uint16_t numbers[7] = {256, 257, 258, 262, 273, 278, 279};
        for (int i = 0; i < 7; ++i)
            if (!(tags[i] = ifd->FindTag(numbers[i]))) return;
        TQLTiffTag* bits = tags[2];
        if (bits->DataCount() != 3 || bits->GetUInt(0) != 8 || bits->GetUInt(1) != 8 || bits->GetUInt(2) != 8) return;
        // Photometric value 2 is RGB, and a single strip means that the pixels lie in one piece
        // from one offset.
        if (tags[3]->GetUInt(0) != 2 || tags[4]->DataCount() != 1) return;
        const int64_t w = tags[0]->GetUInt(0), h = tags[1]->GetUInt(0), offset = tags[4]->GetUInt(0);
        // The declared size must be there before anything is allocated.
        if (w <= 0 || h <= 0 || w * h > MaxThumbnailPixels || offset + w * h * 3 > tiff.size()) return;
        QImage img(int(w), int(h), QImage::Format_RGB888);
        // Copied row by row because QImage pads its rows to a multiple of 4 bytes and the strip
        // does not: 161 pixels are 483 bytes in the strip but 484 in the image.
        for (int y = 0; y < h; ++y)
            memcpy(img.scanLine(y), tiff.constData() + offset + int64_t(y) * w * 3, size_t(w * 3));
        FThumbnail = img;
    } else if (kind == 6) {
        TQLTiffTag* at = ifd->FindTag(513);
        TQLTiffTag* len = ifd->FindTag(514);
        if (!at || !len || len->GetUInt(0) == 0) return;
        // Held in 64 bits so that the sum of two large 32-bit values in the check below cannot
        // wrap round and pass.
        const int64_t offset = at->GetUInt(0), size = len->GetUInt(0);
        if (offset + size > tiff.size()) return;
        LoadJPEGThumbnail(tiff.mid(qsizetype(offset), qsizetype(size)));
    }
}

// Compresses a bitmap on first demand and then drops it, so that only one form of the picture is
// held. The reference is to the member itself: a later Bitmap() or SetBitmap() empties what it
// refers to.
const QByteArray& TQLJPEGImage::JPEG()
{
    if (FJPEG.isEmpty() && !FBitmap.isNull()) {
        TMemoryStream ms;
        QLib4GraphicLibJPEG::WriteJPEG24(FBitmap, &ms, FCompressionQuality, false);
        FJPEG = ms.Bytes();
        FBitmap = QImage();
    }
    return FJPEG;
}

void TQLJPEGImage::SetJPEG(const QByteArray& AValue)
{
    // Only the picture is replaced; the segment list stays as it was loaded.
    FJPEG = AValue;
    FBitmap = QImage();
}

// The reverse of JPEG(): decodes once and then drops the compressed bytes. A later JPEG() has to
// compress anew at FCompressionQuality, so going back and forth costs quality.
const QImage& TQLJPEGImage::Bitmap()
{
    if (FBitmap.isNull() && !FJPEG.isEmpty()) {
        TBytesReadStream stream(FJPEG.constData(), FJPEG.size());
        // Decoded into a local image, so if the decoder raises, FJPEG is still there.
        QImage img;
        QLib4GraphicLibJPEG::ReadJPEG24(&stream, img);
        FBitmap = img;
        FJPEG.clear();
    }
    return FBitmap;
}

void TQLJPEGImage::SetBitmap(const QImage& AValue)
{
    FBitmap = AValue;
    FJPEG.clear();
}

void TQLJPEGImage::SetProfile(TQLICCProfile* AProfile)
{
    if (AProfile == FProfile.get()) return;
    // Takes a copy, so the caller keeps its own profile and may free it. Null removes the present
    // one.
    FProfile = AProfile ? std::make_unique<TQLICCProfile>(AProfile) : nullptr;
}

QString TQLJPEGImage::Comment()
{
    auto* com = FindMarker<TQLCOMMarker>();
    return com ? com->Comment() : QString();
}

// An empty text removes the comment segment; otherwise the first existing one is changed or a new
// one is inserted.
void TQLJPEGImage::SetComment(const QString& AValue)
{
    auto* com = FindMarker<TQLCOMMarker>();
    if (AValue.isEmpty()) {
        if (com) Remove(com);
        return;
    }
    if (!com) {
        // A new comment goes behind the leading application segments: with JFIF, Exif and a table
        // in the list it lands at index 2.
        int at = 0;
        while (at < GetCount() && IsApp(GetMarker(at)->Signature())) ++at;
        com = static_cast<TQLCOMMarker*>(Insert(at, std::make_unique<TQLCOMMarker>()));
    }
    com->SetComment(AValue);
}

// Answers without decoding: from the bitmap if there is one, otherwise from the frame header, and
// -1 when neither exists.
int32_t TQLJPEGImage::Width()
{
    if (!FBitmap.isNull()) return FBitmap.width();
    auto* sof = FindMarker<TQLSOFxMarker>();
    return sof ? sof->Width() : -1;
}

int32_t TQLJPEGImage::Height()
{
    if (!FBitmap.isNull()) return FBitmap.height();
    auto* sof = FindMarker<TQLSOFxMarker>();
    return sof ? sof->Height() : -1;
}

// ASize is the length of the shorter side, and smaller pictures are not enlarged. For 4000 x 3000
// and 150 the factor is 0.05, giving 200 x 150. With ASize zero or negative the size stays. It
// works through Bitmap(), so afterwards the picture is held as a bitmap and FJPEG is empty.
const QImage& TQLJPEGImage::MakeThumbnail(int32_t ASize)
{
    if (FBitmap.isNull() && FJPEG.isEmpty()) throw EQLJpegError(QStringLiteral("Bitmap=nil"));
    const QImage& bmp = Bitmap();
    if (bmp.isNull() || bmp.width() == 0 || bmp.height() == 0) throw EQLJpegError(QStringLiteral("Bitmap Empty"));
    int w = bmp.width(), h = bmp.height();
    const int shorter = qMin(w, h);
    if (shorter > ASize && ASize > 0) {
        const double f = double(ASize) / shorter;
        if (w <= h) {
            w = ASize;
            h = qMax(1, RtlMath::Round(bmp.height() * f));
        } else {
            h = ASize;
            w = qMax(1, RtlMath::Round(bmp.width() * f));
        }
    }
    FThumbnail = bmp.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    return FThumbnail;
}

// Unlike JPEG(), this leaves both members as they are. Compressed bytes are handed out unchanged,
// so saving a loaded picture does not compress it again.
QByteArray TQLJPEGImage::EncodePicture()
{
    if (FJPEG.isEmpty() && FBitmap.isNull()) throw EQLJpegError(QStringLiteral("Bitmap=nil"));
    if (!FJPEG.isEmpty()) return FJPEG;
    TMemoryStream ms;
    QLib4GraphicLibJPEG::WriteJPEG24(FBitmap, &ms, FCompressionQuality, false);
    return ms.Bytes();
}

// Changes the object as well as the stream: segments that are not written, and parts switched off
// by the save options, are gone from it afterwards. The picture has to be fetched at the start,
// because the thumbnail step calls Bitmap(), which empties FJPEG.
void TQLJPEGImage::Save(TStream* AStream)
{
    // The picture first: without one nothing is written and nothing changes.
    const QByteArray picture = EncodePicture();
    if (picture.size() < 4 || uchar(picture[0]) != 0xFF || uchar(picture[1]) != 0xD8)
        throw EQLJpegError(QStringLiteral("Invalid JPEG Format"));
    // Checked before any segment is touched. Further down the number of chunks is narrowed to one
    // byte and relies on this limit.
    if (FProfile && (FSaveOptions & soProfile) && FProfile->Bytes().size() > qsizetype(MaxICCChunks) * ICCChunkBytes)
        throw EQLJpegError(QStringLiteral("ICC profile too large to embed (more than %1 segments)").arg(MaxICCChunks));

    // From here on each step flags what it wants to keep, and the loop near the end deletes the
    // rest.
    for (int i = 0; i < GetCount(); ++i) GetMarker(i)->FNeeded = false;

    auto* jfif = FindMarker<TQLJFIFMarker>();
    // The JFIF segment has to follow the start of image directly, so an existing one is moved to
    // the front.
    if (!jfif) jfif = static_cast<TQLJFIFMarker*>(Insert(0, std::make_unique<TQLJFIFMarker>()));
    else if (jfif->Index() != 0) jfif->MoveTo(0);
    jfif->SetNoThumbnail();
    jfif->FNeeded = true;

    auto removeAll = [this](const QLib4Classes::TQLClass* AClass) {
        // Runs backwards so that a deletion does not shift the children still to be visited.
        for (int i = GetCount() - 1; i >= 0; --i)
            if (GetMarker(i)->InheritsFrom(AClass)) Delete(i);
    };

    if (FSaveOptions & soThumbnail) {
        auto* jfxx = FindMarker<TQLJFXXMarker>();
        // Index 1 places it right behind the JFIF segment, ahead of the other segments.
        if (!jfxx) jfxx = static_cast<TQLJFXXMarker*>(Insert(qMin(1, GetCount()), std::make_unique<TQLJFXXMarker>()));
        int side = FThumbnailSize, quality = FCompressionQuality;
        QByteArray encoded;
        // Shrinks side and quality together until the result fits one segment. From side 160 and
        // quality 80 the next attempts use 144 and 75, then 130 and 70. MakeThumbnail also stores
        // its result in FThumbnail, so that matches what gets embedded.
        for (;;) {
            TMemoryStream ms;
            QLib4GraphicLibJPEG::WriteJPEG24(MakeThumbnail(side), &ms, quality, false);
            if (ms.Size() <= MaxThumbnailBytes) {
                encoded = ms.Bytes();
                break;
            }
            side = RtlMath::Round(side * 0.9);
            quality -= 5;
            if (side < MinThumbnailSide || quality < MinThumbnailQuality) break;
        }
        if (encoded.isEmpty()) {
            Remove(jfxx);   // no thumbnail small enough: the file goes without one
        } else {
            jfxx->SetJPEGThumbnail(encoded);
            jfxx->FNeeded = true;
        }
    } else {
        removeAll(TQLJFXXMarker::StaticClass());
        FThumbnail = QImage();
        FJPEGThumbnail.reset();
    }

    if (FSaveOptions & soExif) {
        if (auto* exif = FindMarker<TQLEXIFMarker>()) {
            exif->FNeeded = true;
            TQLTiffStructure* s = exif->TiffStructure();
            // Directory 1 is where LoadThumbnail looks for the Exif thumbnail. It has to go before
            // UpdateData, which writes the remaining structure into the segment.
            if (s && s->Count() > 1 && s->GetIFD(1)->SpezialTyp() == 0) s->DeleteIFD(1);
            exif->UpdateData();   // a block that no longer fits keeps its bytes
        }
    } else {
        removeAll(TQLEXIFMarker::StaticClass());
    }

    if (!(FSaveOptions & soProfile)) FProfile.reset();
    // Old chunks go in every case, as FProfile alone decides what is written; leftovers would mix
    // with the new indexes.
    removeAll(TQLICCMarker::StaticClass());
    if (FProfile && !FProfile->Bytes().isEmpty()) {
        const QByteArray& bytes = FProfile->Bytes();
        // Rounds up: 70000 bytes give (70000 + 31999) / 32000 = 3 chunks of 32000, 32000 and 6000
        // bytes.
        const int n = int((bytes.size() + ICCChunkBytes - 1) / ICCChunkBytes);
        // The chunks go behind the leading APP0 segments, so JFIF and JFXX stay in front.
        int at = 0;
        while (at < GetCount() && GetMarker(at)->Signature() == 0xE0) ++at;
        for (int i = 0; i < n; ++i) {
            auto chunk = std::make_unique<TQLICCMarker>();
            // Chunk numbers start at 1, and mid() simply returns fewer bytes for the last one.
            chunk->SetChunk(uint8_t(i + 1), uint8_t(n), bytes.mid(qsizetype(i) * ICCChunkBytes, ICCChunkBytes));
            chunk->FNeeded = true;
            Insert(at + i, std::move(chunk));
        }
    }

    if (auto* com = FindMarker<TQLCOMMarker>()) {
        if ((FSaveOptions & soComment) && !com->Comment().isEmpty()) com->FNeeded = true;
        else Remove(com);
    }

    for (int i = GetCount() - 1; i >= 0; --i) {
        TQLJpgMarker* m = GetMarker(i);
        if (m->FNeeded) continue;
        const bool named = m->InheritsFrom(TQLJFIFMarker::StaticClass()) || m->InheritsFrom(TQLJFXXMarker::StaticClass())
                        || m->InheritsFrom(TQLEXIFMarker::StaticClass()) || m->InheritsFrom(TQLICCMarker::StaticClass());
        // With soOther, application segments of other kinds survive. The named kinds do not, so a
        // second JFXX or Exif segment, which was never flagged, is deleted. Tables, frame and scan
        // headers go too, because the encoded picture brings its own.
        if ((FSaveOptions & soOther) && IsApp(m->Signature()) && !named) continue;
        Delete(i);
    }

    QByteArray out("\xFF\xD8", 2);
    for (int i = 0; i < GetCount(); ++i) out += GetMarker(i)->FData;
    // The encoder's own application segments give way to ours.
    qsizetype pos = 2;
    // Each step skips the FF and code bytes plus the stored length: a first segment of length 16
    // moves pos from 2 to 20. The first segment that is no application segment ends the loop.
    while (pos + 4 <= picture.size() && uchar(picture[pos]) == 0xFF && IsApp(uchar(picture[pos + 1])))
        pos += 2 + ((uchar(picture[pos + 2]) << 8) | uchar(picture[pos + 3]));
    // A length pointing beyond the picture's end would leave nothing to copy.
    if (pos > picture.size()) throw EQLJpegError(QStringLiteral("Invalid JPEG Format"));
    out += picture.mid(pos);
    // The file is written in a single call at the very end, so an exception in an earlier step
    // leaves the stream untouched.
    AStream->WriteBytes(out);
}
