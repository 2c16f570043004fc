/*
 * Checks how TQLTiffStructure reads, describes and writes TIFF/Exif blocks. The first tests need
 * no outside data: TiffBuilder puts blocks together byte by byte, or tags are added by hand, so
 * each expected offset and text can be worked out on paper. The later ones take the Exif blocks of
 * real camera samples and compare them with what exiftool and exiv2 report, or reload and rewrite
 * them. They depend on the samples, and the comparisons also on the tool, which the FX_REQUIRE
 * macros at their start ask for. Each comparison counts what it really compared, because many tags
 * are skipped on the way.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicTIFFStructure.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "support/CameraSamples.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <map>

namespace {

using FxTest::ExifBlock;
using FxTest::ReadFile;
// Root of the sample folder; the corrupt samples are named relative to it.
const QString SampleDir = FxTest::CameraSampleDir();

// Builds a TIFF block by hand, in either byte order.
struct TiffBuilder {
    // Chosen once by the constructor; W16, W32 and Put32 all follow it, so one block never mixes
    // byte orders.
    bool Big;
    // The block so far. TIFF offsets count from its first byte, so the current size is also the
    // offset of whatever is appended next.
    QByteArray Out;
    // The header takes 8 bytes: the order mark, 42, and the offset of the first IFD. That offset
    // is 8, so the first IFD has to be written straight after construction unless Put32 changes
    // it.
    explicit TiffBuilder(bool ABig) : Big(ABig) { Out = ABig ? QByteArray("MM") : QByteArray("II"); W16(42); W32(8); }
    // The swap happens in a local buffer, so the result does not depend on the byte order of the
    // machine running the test.
    void W16(uint16_t v) { char b[2]; Big ? qToBigEndian(v, b) : qToLittleEndian(v, b); Out.append(b, 2); }
    void W32(uint32_t v) { char b[4]; Big ? qToBigEndian(v, b) : qToLittleEndian(v, b); Out.append(b, 4); }
    // One directory entry of 12 bytes: 2 for the tag, 2 for the type, 4 for the count and 4 for
    // the value or its offset. The last field goes out as one 32-bit number, which suits a LONG or
    // an offset; short inline values need EntryShorts.
    void Entry(uint16_t tag, uint16_t typ, uint32_t count, uint32_t valueOrOffset)
    {
        // The comma operator runs these from left to right, so the fields land in file order.
        W16(tag), W16(typ), W32(count), W32(valueOrOffset);
    }
    // An inline value of SHORTs: left-aligned in the four bytes.
    void EntryShorts(uint16_t tag, uint16_t a, uint16_t b, uint32_t count)
    {
        // Type 3 is SHORT. Two 16-bit writes put the first value into the first two bytes in
        // either byte order; a single W32(6) in a big-endian block would give 00 00 00 06 and read
        // back as 0.
        W16(tag), W16(3), W32(count), W16(a), W16(b);
    }
    // Overwrites four bytes that must already exist, so nothing behind them moves and offsets
    // worked out earlier stay right.
    void Put32(int at, uint32_t v) { char b[4]; Big ? qToBigEndian(v, b) : qToLittleEndian(v, b); Out.replace(at, 4, b, 4); }
};

// A big-endian camera-like block: IFD 0 with Orientation 6, BitsPerSample
// 8,8,8 out of line, YCbCrSubSampling 2,1 inline and an Exif IFD with
// ColorSpace and an ExposureBiasValue of -1/3; IFD 1 with its own Orientation.
QByteArray CameraBlockBE()
{
    // The offsets below are literals that depend on the exact sizes before them. IFD 0 fills 8 to
    // 73, its BitsPerSample 74 to 79, the Exif IFD 80 to 109, the rational 110 to 117, and IFD 1
    // starts at 118. Adding an entry to either of the first two directories shifts everything
    // after it.
    TiffBuilder b(true);
    // IFD 0 at 8: 5 entries -> 2 + 60 + 4 = 66 bytes, data from 74
    b.W16(5);
    b.EntryShorts(274, 6, 0, 1);
    // Three SHORTs need 6 bytes and do not fit into the four of the entry, so the field holds the
    // offset 74 instead.
    b.Entry(258, 3, 3, 74);              // BitsPerSample out of line
    b.EntryShorts(530, 2, 1, 2);         // YCbCrSubSampling 2, 1 inline
    // The value of this LONG is itself an offset: 80, where the Exif IFD begins.
    b.Entry(34665, 4, 1, 80);            // Exif IFD
    // In big-endian order the bytes are FF FF 00 00, so the left-aligned SHORT is 65535.
    b.Entry(40961, 3, 1, 0xFFFF0000u);   // ColorSpace here too would be unusual: a SHORT 65535
    b.W32(0);                            // next IFD, patched below
    b.W16(8), b.W16(8), b.W16(8);        // 74..79
    // Exif IFD at 80: 2 entries -> 2 + 24 + 4 = 30 bytes, data from 110
    b.W16(2);
    // Type 10 is SRATIONAL, two signed 32-bit numbers. Its 8 bytes never fit inline, so they
    // follow the directory at 110.
    b.Entry(37380, 10, 1, 110);
    b.EntryShorts(40961, 2, 0, 1);
    b.W32(0);
    // The cast gives FF FF FF FF, which is -1 again when read as a signed numerator.
    b.W32(uint32_t(-1)), b.W32(3);       // 110: -1/3
    // IFD 1 at 118
    const int ifd1 = int(b.Out.size());
    b.W16(1);
    b.EntryShorts(274, 3, 0, 1);
    b.W32(0);
    // The link sits behind the entry count and the five entries of IFD 0: 8 + 2 + 60 = 70. It
    // could not be written in sequence because the position of IFD 1 was not known yet.
    b.Put32(8 + 2 + 5 * 12, uint32_t(ifd1));
    return b.Out;
}

}   // namespace

TEST(QLib4GraphicTIFFStructure, TagTablesFollowExif22)
{
    // The totals are fixed on purpose: a row lost or added by accident in these long tables shows
    // up here first.
    EXPECT_EQ(TiffMainTagDefs().size(), 120u);
    EXPECT_EQ(TiffInteropTagDefs().size(), 6u);
    int withValues = 0, twoTypes = 0;
    uint16_t last = 0;
    for (const auto& d : TiffMainTagDefs()) {
        // Adds 1 for each row whose list of value texts is not empty.
        withValues += d.Values[0] != 0;
        twoTypes += d.Typ2 != 0;
        // A row with tag 0 is exempt from the order and sets last back to 0, so the comparison
        // starts afresh after it.
        EXPECT_TRUE(d.Tag == 0 || d.Tag > last) << d.Tag;   // sorted for the lookup
        last = d.Tag;
    }
    EXPECT_EQ(withValues, 37);
    EXPECT_EQ(twoTypes, 5);   // plus 4097 and 4098 in the Interoperability table
    EXPECT_STREQ(TiffTagDef(40965).Name, "InteroperabilityIFDPointer");
    // Tag numbers are only unique within a kind of directory. Number 1 is InteroperabilityIndex
    // when the pointer tag of that directory is passed along, and GPSLatitudeRef without it.
    EXPECT_STREQ(TiffTagDef(1, TagInteroperabilityIFDPointer).Name, "InteroperabilityIndex");
    EXPECT_STREQ(TiffTagDef(1).Name, "GPSLatitudeRef");
    // An unknown number still yields a definition with a printable name, not a null pointer.
    EXPECT_STREQ(TiffTagDef(12345).Name, "[Unknown Tag]");
}

TEST(QLib4GraphicTIFFStructure, ReadsBigEndianBlock)
{
    TQLTiffStructure s;
    // Expected values come from the layout in CameraBlockBE; a change there has to be followed
    // here.
    s.LoadFromBytes(CameraBlockBE());
    EXPECT_EQ(s.ByteOrder(), QLib4Classes::boBigEndian);
    EXPECT_EQ(s.Name(), QStringLiteral("Tiff MM"));
    EXPECT_EQ(s.Version(), 42);
    ASSERT_EQ(s.Count(), 2);
    TQLTiffTag* orientation = s.FindTag(274);
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(orientation->Parent(), s.GetIFD(0));   // IFD 0 before IFD 1
    EXPECT_EQ(orientation->GetSHORT(0), 6);
    EXPECT_EQ(orientation->GetText(0), QStringLiteral("6:RightTop"));
    // The name starts with the tag number as four hexadecimal digits: 274 is 0112.
    EXPECT_EQ(orientation->Name(), QStringLiteral("0112 Orientation"));
    TQLTiffTag* bits = s.FindTag(258);
    ASSERT_NE(bits, nullptr);
    // DataPos is the offset inside the block that was read, here the 74 from the entry.
    EXPECT_EQ(bits->DataPos(), 74u);
    EXPECT_EQ(bits->TextList(), QStringLiteral("8; 8; 8"));
    TQLTiffTag* sub = s.FindTag(530);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetSHORT(0), 2);
    EXPECT_EQ(sub->GetSHORT(1), 1);
    // ColorSpace of IFD 0 is found before the Exif IFD's one (depth first,
    // but a tag of the IFD itself is seen when its turn comes).
    TQLTiffTag* exifPtr = s.GetIFD(0)->FindTag(34665);
    ASSERT_NE(exifPtr, nullptr);
    ASSERT_EQ(exifPtr->Count(), 1);
    // The sub-directory remembers which pointer tag led to it; the same number picks the right
    // table of tag names.
    EXPECT_EQ(exifPtr->GetIFD(0)->SpezialTyp(), TagExifIFDPointer);
    TQLTiffTag* bias = s.FindTag(37380);
    ASSERT_NE(bias, nullptr);
    EXPECT_NEAR(bias->GetSRATIONAL(0), -1.0 / 3.0, 1e-12);
    const QString biasText = bias->GetText(0);
    // The decimal separator follows the locale, so both forms are accepted.
    EXPECT_TRUE(biasText == QStringLiteral("-1/3 = -0,33") || biasText == QStringLiteral("-1/3 = -0.33"))
        << qPrintable(biasText);
    TQLTiffTag* cs = exifPtr->GetIFD(0)->FindTag(40961);
    ASSERT_NE(cs, nullptr);
    // 2 is not among the known values of ColorSpace, so the number is kept and the text says so.
    EXPECT_EQ(cs->GetText(0), QStringLiteral("2:[invalid Data]"));
    // FindTag of IFD 0 looks into the Exif IFD (its pointer comes first) before
    // reaching IFD 0's own ColorSpace.
    EXPECT_EQ(s.GetIFD(0)->FindTag(40961), cs);
    // Access by index reaches IFD 0's own ColorSpace, its fifth entry, which FindTag does not
    // return here.
    EXPECT_EQ(s.GetIFD(0)->GetTag(4)->GetText(0), QStringLiteral("65535:Uncalibrated"));
}

TEST(QLib4GraphicTIFFStructure, TextsOfValues)
{
    TQLTiffStructure s;
    TQLTiffIFD* ifd = s.AddIFD();
    // 40 values are more than TextList prints, and each value equals its index, so the cut is easy
    // to see.
    QByteArray forty(40, '\0');
    for (int i = 0; i < 40; ++i) forty[i] = char(i);
    TQLTiffTag* many = ifd->AddTag(0x9999, tdtBYTE, 40, forty);
    QString expected;
    // The list stops after 34 values, 0 to 33. Each one brings its own separator, so the dots
    // follow the last "; " and two blanks stand between them.
    for (int i = 0; i < 34; ++i) expected += QString::number(i) + QStringLiteral("; ");
    expected += QStringLiteral(" ...");
    EXPECT_EQ(many->TextList(), expected);
    EXPECT_EQ(many->Name(), QStringLiteral("9999 [Unknown Tag]"));

    // The count of 6 includes the closing zero. The explicit size is needed because a QByteArray
    // made from the bare literal would stop before that zero.
    TQLTiffTag* text = ifd->AddTag(271, tdtASCII, 6, QByteArray("Canon\0", 6));
    EXPECT_EQ(text->TextList(), QStringLiteral("Canon"));
    TQLTiffTag* empty = ifd->AddTag(270, tdtASCII, 1, QByteArray("\0", 1));
    EXPECT_EQ(empty->TextList(), QStringLiteral("[Empty]"));
    // A text without its closing zero ends at the end of the data.
    TQLTiffTag* open = ifd->AddTag(272, tdtASCII, 3, QByteArray("EOS"));
    EXPECT_EQ(open->GetASCII(), QStringLiteral("EOS"));
    // A hexadecimal key is shown in decimal.
    QByteArray flash(2, '\0');
    // The bytes are 19 00, and GetText must find 25 in them.
    qToLittleEndian<uint16_t>(0x19, flash.data());
    TQLTiffTag* f = ifd->AddTag(37385, tdtSHORT, 1, flash);
    EXPECT_EQ(f->GetText(0), QStringLiteral("25:Flash fired, auto mode"));
    TStringList values;
    f->GetValues(values);
    // GetValues fills name=value lines. The tag is shown in hexadecimal: 37385 is 9209.
    EXPECT_EQ(values.Values(QStringLiteral("Tag")), QStringLiteral("9209"));
    EXPECT_EQ(values.Values(QStringLiteral("Typ")), QStringLiteral("SHORT"));
    EXPECT_EQ(values.Values(QStringLiteral("Valid Typ")), QStringLiteral("SHORT"));
    // The name part of this line holds the raw value with four hexadecimal digits, leading blanks
    // included; the lookup needs the exact spelling.
    EXPECT_EQ(values.Values(QStringLiteral("  - Value: $0019")), QStringLiteral("Flash fired, auto mode"));
    // Reading past the values gives 0, not garbage.
    EXPECT_EQ(f->GetSHORT(1), 0);
    // The tag has two bytes of data and a LONG needs four, so even index 0 lies past the end.
    EXPECT_EQ(f->GetLONG(0), 0u);
}

// Damage in directories and offsets must not make loading fail: whatever can be read is kept and
// the chain ends. Only a wrong header throws.
TEST(QLib4GraphicTIFFStructure, HostileChainsAndOffsets)
{
    struct Case {
        const char* Name;
        // A function rather than a finished block, so each row can build its bytes in place with a
        // TiffBuilder.
        std::function<QByteArray()> Make;
        // Length expected for the main chain, s.Count(); directories reached through a pointer tag
        // are not part of it.
        int Ifds;
    } cases[] = {
        {"IFD pointing at itself",
         [] {
             TiffBuilder b(false);
             // The link at the end gives offset 8, the start of this same IFD. It must be counted
             // once and not followed again.
             b.W16(1), b.EntryShorts(274, 1, 0, 1), b.W32(8);
             return b.Out;
         },
         1},
        {"two IFDs pointing at each other",
         [] {
             TiffBuilder b(false);
             // The first IFD takes 2 + 12 + 4 = 18 bytes from 8, so the second one starts at 26.
             b.W16(1), b.EntryShorts(274, 1, 0, 1), b.W32(26);
             // The second links back to 8. Comparing a link with the current IFD alone would miss
             // this circle; all positions visited count.
             b.W16(1), b.EntryShorts(274, 2, 0, 1), b.W32(8);
             return b.Out;
         },
         2},
        {"values beyond the data",
         [] {
             TiffBuilder b(false);
             // The first entry announces 0xFFFFFFFF characters at 0xFFFFFFF0, and the end of that
             // range does not fit into 32 bits. The second is a plain miss: offset 5000 in a block
             // of 38 bytes.
             b.W16(2), b.Entry(271, 2, 0xFFFFFFFFu, 0xFFFFFFF0u), b.Entry(258, 3, 3, 5000), b.W32(0);
             return b.Out;
         },
         1},
        {"entry count past the end",
         [] {
             TiffBuilder b(false);
             // 1000 entries are announced and one is there. The IFD still counts, though the block
             // has no room for the rest or for a link.
             b.W16(1000), b.EntryShorts(274, 1, 0, 1);
             return b.Out;
         },
         1},
        {"first IFD beyond the data",
         [] {
             TiffBuilder b(false);
             // Replaces the offset 8 from the constructor, so no directory can be reached and the
             // structure stays empty.
             b.Put32(4, 0x7FFFFFF0u);
             return b.Out;
         },
         0},
        {"Exif pointer at its own IFD",
         [] {
             TiffBuilder b(false);
             // The pointer's value 8 is the IFD that holds it. Following it blindly would recurse
             // without end.
             b.W16(1), b.Entry(34665, 4, 1, 8), b.W32(0);
             return b.Out;
         },
         1},
    };
    for (const auto& c : cases) {
        TQLTiffStructure s;
        ASSERT_NO_THROW(s.LoadFromBytes(c.Make())) << c.Name;
        EXPECT_EQ(s.Count(), c.Ifds) << c.Name;
        if (s.Count() > 0) {
            for (int i = 0; i < s.GetIFD(0)->Count(); ++i) {
                TQLTiffTag* t = s.GetIFD(0)->GetTag(i);
                // No tag may hold more bytes than the whole block, however large its announced
                // count.
                EXPECT_LE(uint64_t(t->Data().size()), uint64_t(c.Make().size())) << c.Name;
                (void)t->TextList();
            }
        }
    }
    TQLTiffStructure s;
    // Everything except the order mark is a valid big-endian header, with 0 and '*' (42) and the
    // offset 8, so the mark alone must cause the error. The explicit size keeps the zeros inside.
    EXPECT_THROW(s.LoadFromBytes(QByteArray("XX\0*\0\0\0\x08", 8)), EQLTiffError);
    try {
        s.LoadFromBytes(QByteArray("IM", 2));
    } catch (const EQLTiffError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("invalid Tiff format"));
    }
}

TEST(QLib4GraphicTIFFStructure, WritesLittleEndianWithSameValues)
{
    TQLTiffStructure s;
    s.LoadFromBytes(CameraBlockBE());
    const QByteArray written = s.SaveToBytes();
    // Little-endian mark and 42 as 2A 00, although the source was big-endian.
    ASSERT_EQ(written.left(4), QByteArray("II*\0", 4));
    TQLTiffStructure back;
    back.LoadFromBytes(written);
    EXPECT_EQ(back.ByteOrder(), QLib4Classes::boLittleEndian);
    ASSERT_EQ(back.Count(), 2);
    // Covers an inline SHORT, SHORTs stored out of line, an inline pair, a signed rational, and a
    // tag found in the Exif IFD.
    for (uint16_t tag : {274, 258, 530, 37380, 40961}) {
        TQLTiffTag* a = s.FindTag(tag);
        TQLTiffTag* b = back.FindTag(tag);
        ASSERT_NE(b, nullptr) << tag;
        // One side was read from a big-endian block and the other from a little-endian one. Equal
        // bytes mean that Data holds values in one fixed order after loading: BitsPerSample was 00
        // 08 in the first block and 08 00 in the second.
        EXPECT_EQ(a->Data(), b->Data()) << tag;
        EXPECT_EQ(a->TextList(), b->TextList()) << tag;
    }
    // Asked through IFD 1, because FindTag of the structure would stop at the Orientation 6 of IFD
    // 0.
    EXPECT_EQ(back.GetIFD(1)->FindTag(274)->GetSHORT(0), 3);
    // Offsets in the written block are word aligned.
    for (int i = 0; i < back.Count(); ++i) EXPECT_EQ(back.GetIFD(i)->IFDPosition() % 2, 0u);
}

// Our reading of real camera Exif against exiftool, tag by tag.
TEST(QLib4GraphicTIFFStructure, CameraSamplesAgreeWithExiftool)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("exiftool");
    const QStringList files = FxTest::CameraSamples();
    // -j asks for JSON, -n for plain numbers instead of texts, -D for the decimal tag number and
    // -G1 for the directory as group name. With -D each tag becomes an object with "id" and "val".
    QStringList args{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-D"), QStringLiteral("-G1")};
    args += files;
    QByteArray json;
    FxTest::RunTool(QStringLiteral("exiftool"), args, &json, nullptr, 120000);
    const QJsonArray all = QJsonDocument::fromJson(json).array();
    // One JSON object for each file; fewer would mean samples that silently go untested.
    ASSERT_EQ(all.size(), files.size());
    int compared = 0, bigEndian = 0;
    for (const QJsonValue& entry : all) {
        const QJsonObject obj = entry.toObject();
        const QString file = obj.value(QStringLiteral("SourceFile")).toString();
        const QByteArray exif = ExifBlock(ReadFile(file));
        if (exif.isEmpty()) continue;
        TQLTiffStructure s;
        ASSERT_NO_THROW(s.LoadFromBytes(exif)) << qPrintable(file);
        bigEndian += s.ByteOrder() == QLib4Classes::boBigEndian;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            // Keys look like "IFD0:Orientation"; the part before the colon says which directory to
            // search.
            const QString group = it.key().section(QLatin1Char(':'), 0, 0);
            const QJsonObject tagObj = it.value().toObject();
            // Leaves out entries without a numeric id, such as SourceFile, which is a plain string
            // and turns into an empty object.
            if (!tagObj.value(QStringLiteral("id")).isDouble()) continue;
            const uint16_t id = uint16_t(tagObj.value(QStringLiteral("id")).toInt());
            TQLTiffIFD* ifd = nullptr;
            if (group == QStringLiteral("IFD0")) ifd = s.GetIFD(0);
            else if (group == QStringLiteral("IFD1")) ifd = s.GetIFD(1);
            else {
                // These directories hang below a pointer tag, so the group name is turned into
                // that tag first. Groups that are none of the three give 0 and are skipped.
                uint16_t pointer = group == QStringLiteral("ExifIFD") ? TagExifIFDPointer
                                 : group == QStringLiteral("GPS") ? TagGPSInfoIFDPointer
                                 : group == QStringLiteral("InteropIFD") ? TagInteroperabilityIFDPointer : 0;
                if (!pointer) continue;
                TQLTiffTag* p = s.FindTag(pointer);
                ifd = p && p->Count() ? p->GetIFD(0) : nullptr;
            }
            // exiftool saw a tag here, so a directory we do not have is an error and not a reason
            // to skip.
            ASSERT_NE(ifd, nullptr) << qPrintable(file) << " " << qPrintable(it.key());
            TQLTiffTag* tag = nullptr;
            // Scans this directory only. FindTag also descends into sub-directories and could
            // return a tag with the same number from another one.
            for (int i = 0; i < ifd->Count() && !tag; ++i)
                if (ifd->GetTag(i)->Tag() == id) tag = ifd->GetTag(i);
            ASSERT_NE(tag, nullptr) << qPrintable(file) << " " << qPrintable(it.key());
            // exiftool converts these even with -n: the thumbnail offset into a
            // file position, the APEX values into f-numbers and seconds.
            if (id == 513 || id == 37377 || id == 37378 || id == 37381 || (group == QStringLiteral("GPS") && id == 7))
                continue;
            const QJsonValue val = tagObj.value(QStringLiteral("val"));
            switch (tag->DataTyp()) {
            case tdtSHORT:
            case tdtLONG:
            case tdtSSHORT:
            case tdtSLONG: {
                QStringList ours;
                // Several values are joined with blanks below, the way exiftool prints them.
                for (uint32_t i = 0; i < tag->DataCount(); ++i)
                    ours << QString::number(tag->DataTyp() == tdtSHORT ? tag->GetSHORT(i)
                                            : tag->DataTyp() == tdtLONG ? qint64(tag->GetLONG(i))
                                            : tag->DataTyp() == tdtSSHORT ? tag->GetSSHORT(i) : tag->GetSLONG(i));
                // A single value arrives as a JSON number. Going through qint64 prints all its
                // digits; as a double, 4000000 would become "4e+06".
                const QString theirs = val.isDouble() ? QString::number(qint64(val.toDouble())) : val.toString();
                // Longer lists are neither compared nor counted.
                if (tag->DataCount() <= 16) {
                    EXPECT_EQ(ours.join(QLatin1Char(' ')).toStdString(), theirs.toStdString()) << qPrintable(file) << " " << qPrintable(it.key());
                    ++compared;
                }
                break;
            }
            case tdtRATIONAL:
            case tdtSRATIONAL:
                if (val.isDouble() && tag->DataCount() == 1) {
                    const double ours = tag->DataTyp() == tdtRATIONAL ? tag->GetRATIONAL(0) : tag->GetSRATIONAL(0);
                    // The tolerance is relative above 1 and absolute below: 1e-6 for 0.5, but 1e-4
                    // for 100.
                    EXPECT_NEAR(ours, val.toDouble(), 1e-6 * std::max(1.0, std::fabs(ours)))
                        << qPrintable(file) << " " << qPrintable(it.key());
                    ++compared;
                }
                break;
            case tdtASCII:
                // A text that looks like a number can come as a JSON number; it is left out.
                if (val.isString()) {
                    EXPECT_EQ(tag->GetASCII().trimmed().toStdString(), val.toString().trimmed().toStdString())
                        << qPrintable(file) << " " << qPrintable(it.key());
                    ++compared;
                }
                break;
            default: break;
            }
        }
    }
    // With so many ways to skip a tag, the test could pass without comparing anything; these
    // minimums prevent that.
    EXPECT_GT(compared, 150);
    EXPECT_GT(bigEndian, 5);
}

// The corrupt samples end fast and without reading outside the data.
TEST(QLib4GraphicTIFFStructure, CorruptSamplesFinishFast)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    for (const char* name : {"corrupt/huge_tag_exif.jpg", "corrupt/infinite_loop_exif.jpg", "corrupt/max_uint32_exif.jpg"}) {
        const QByteArray exif = ExifBlock(ReadFile(SampleDir + QString::fromLatin1(name)));
        // Without a block the rest would pass while testing nothing.
        ASSERT_FALSE(exif.isEmpty()) << name;
        QElapsedTimer timer;
        timer.start();
        TQLTiffStructure s;
        try {
            // An EQLTiffError is an accepted end. What was read up to then is still listed and
            // written below, and any other exception fails the test.
            s.LoadFromBytes(exif);
        } catch (const EQLTiffError&) {
        }
        TStringList list;
        for (int i = 0; i < s.Count(); ++i)
            for (int k = 0; k < s.GetIFD(i)->Count(); ++k) s.GetIFD(i)->GetTag(k)->GetValues(list);
        (void)s.SaveToBytes();
        // The limit in milliseconds covers reading, all the texts and writing together.
        EXPECT_LT(timer.elapsed(), 2000) << name;
    }
}

// Rewriting a camera block keeps what exiftool reads, and exiftool's
// validation finds nothing wrong with the structure we wrote.
TEST(QLib4GraphicTIFFStructure, RewrittenBlocksReadTheSameInExiftool)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("exiftool");
    QTemporaryDir tmp;
    QDir(tmp.path()).mkdir(QStringLiteral("orig"));
    QDir(tmp.path()).mkdir(QStringLiteral("ours"));
    // Numbers the files in the order they are written, and is afterwards the count both folders
    // must show.
    int n = 0;
    for (const QString& file : FxTest::CameraSamples()) {
        const QByteArray exif = ExifBlock(ReadFile(file));
        if (exif.isEmpty()) continue;
        TQLTiffStructure s;
        s.LoadFromBytes(exif);
        // The thumbnail directory points at data outside the structure.
        for (int i = s.Count() - 1; i >= 1; --i) s.DeleteIFD(i);
        const QByteArray written = s.SaveToBytes();
        // Gives 000.exif, 001.exif and so on. Both folders use the same name for the same sample,
        // which is how the results are paired later.
        const QString name = QStringLiteral("%1.exif").arg(n++, 3, 10, QLatin1Char('0'));
        QFile o(tmp.filePath(QStringLiteral("orig/") + name)), w(tmp.filePath(QStringLiteral("ours/") + name));
        ASSERT_TRUE(o.open(QIODevice::WriteOnly) && w.open(QIODevice::WriteOnly));
        // Both blocks get the six bytes that precede the TIFF header in a JPEG's Exif segment, so
        // exiftool meets them in the same form. Closing flushes the files before the tool reads
        // them.
        o.write(QByteArray("Exif\0\0", 6) + exif), o.close();
        w.write(QByteArray("Exif\0\0", 6) + written), w.close();
    }
    ASSERT_GT(n, 40);
    // Reads a whole folder with one exiftool call. Only IFD0, ExifIFD, GPS and InteropIFD are
    // asked for, since the IFDs after the first were deleted from our version and would differ by
    // design.
    auto read = [&](const QString& ADir) {
        QByteArray json;
        FxTest::RunTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-IFD0:all"),
                         QStringLiteral("-ExifIFD:all"), QStringLiteral("-GPS:all"), QStringLiteral("-InteropIFD:all"),
                         QStringLiteral("-x"), QStringLiteral("MakerNote*"), QStringLiteral("-ext"), QStringLiteral("exif"),
                         tmp.filePath(ADir)},
                        &json, nullptr, 120000);
        std::map<QString, QJsonObject> byName;
        for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
            QJsonObject o = v.toObject();
            // take removes SourceFile from the object while reading it. The paths differ between
            // the two folders and would otherwise count as a difference; the bare file name
            // becomes the key.
            const QString key = QFileInfo(o.take(QStringLiteral("SourceFile")).toString()).fileName();
            byName[key] = o;
        }
        return byName;
    };
    const auto orig = read(QStringLiteral("orig")), ours = read(QStringLiteral("ours"));
    ASSERT_EQ(orig.size(), size_t(n));
    ASSERT_EQ(ours.size(), size_t(n));
    for (const auto& [name, obj] : orig) {
        const QJsonObject& mine = ours.at(name);
        // Walks the tags of the camera's block. One that is lost in ours gives an undefined value,
        // which is unequal too.
        for (auto it = obj.begin(); it != obj.end(); ++it)
            EXPECT_EQ(mine.value(it.key()), it.value()) << qPrintable(name) << " " << qPrintable(it.key());
    }
    // exiftool's validation finds nothing in what we wrote that it did not
    // already find in the camera's block.
    auto warnings = [&](const QString& ADir) {
        QByteArray json;
        FxTest::RunTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-j"), QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"),
                         QStringLiteral("-ext"), QStringLiteral("exif"), tmp.filePath(ADir)},
                        &json, nullptr, 120000);
        std::map<QString, QSet<QString>> byName;
        for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
            const QJsonObject o = v.toObject();
            QSet<QString>& set = byName[QFileInfo(o.value(QStringLiteral("SourceFile")).toString()).fileName()];
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.key().startsWith(QStringLiteral("Warning"))) continue;
                // Repeated warnings may come as one array or as single strings; both end up in the
                // same set.
                if (it.value().isArray())
                    for (const QJsonValue& w : it.value().toArray()) set.insert(w.toString());
                else
                    set.insert(it.value().toString());
            }
        }
        return byName;
    };
    const auto origWarnings = warnings(QStringLiteral("orig")), ourWarnings = warnings(QStringLiteral("ours"));
    for (const auto& [name, set] : ourWarnings) {
        // A file whose original drew no warnings may be absent from the map, and then any warning
        // on ours counts as new.
        const QSet<QString> before = origWarnings.count(name) ? origWarnings.at(name) : QSet<QString>();
        for (const QString& w : set) EXPECT_TRUE(before.contains(w)) << qPrintable(name) << ": " << qPrintable(w);
    }
}

// The same blocks against exiv2, raw value by raw value. exiv2 wants a whole
// JPEG, so each block is put into a small real one.
TEST(QLib4GraphicTIFFStructure, CameraSamplesAgreeWithExiv2)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("exiv2");
    QTemporaryDir tmp;
    TMemoryStream body;
    QImage picture(16, 16, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    // The body is the same for every sample; only the Exif segment in front of it changes.
    QLib4GraphicLibJPEG::WriteJPEG24(picture, &body, 90, false);
    int compared = 0;
    for (const QString& file : FxTest::CameraSamples()) {
        const QByteArray exif = ExifBlock(ReadFile(file));
        // The segment length is a 16-bit number that counts its own 2 bytes, the 6 of "Exif\0\0"
        // and the block. A larger block cannot be stored in one segment.
        if (exif.isEmpty() || exif.size() + 8 > 0xFFFF) continue;
        // FF D8 starts the JPEG, FF E1 opens the Exif segment.
        QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
        const int len = int(exif.size()) + 8;
        // The length goes out high byte first: a block of 1000 bytes gives 1008, so 03 F0.
        jpeg.append(char(len >> 8)).append(char(len & 0xFF)).append(QByteArray("Exif\0\0", 6)).append(exif);
        // Drops the FF D8 of the small picture, because the new file already has one.
        jpeg.append(body.Bytes().mid(2));
        const QString path = tmp.filePath(QFileInfo(file).fileName());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        f.close();
        QByteArray out;
        // The letters select Exif data and the columns in this order: tag number in hexadecimal,
        // group, type, count and plain value.
        FxTest::RunTool(QStringLiteral("exiv2"), {QStringLiteral("-PExgycv"), path}, &out);
        TQLTiffStructure s;
        s.LoadFromBytes(exif);
        for (const QByteArray& raw : out.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // The columns are padded with blanks; simplified reduces them to one, so the fields
            // are 0 tag, 1 group, 2 type, 3 count and then the value.
            const QStringList f5 = line.simplified().split(QLatin1Char(' '));
            if (f5.size() < 4) continue;
            bool ok = false;
            // Base 16 accepts the 0x in front: "0x0112" gives 274. A line that does not start with
            // a number, such as the rest of a text with line breaks, is skipped.
            const uint16_t id = uint16_t(f5[0].toUInt(&ok, 16));
            if (!ok) continue;
            const QString group = f5[1], type = f5[2];
            TQLTiffIFD* ifd = nullptr;
            // exiv2 uses its own group names: Image is IFD 0 and Thumbnail is IFD 1.
            if (group == QStringLiteral("Image")) ifd = s.GetIFD(0);
            else if (group == QStringLiteral("Thumbnail")) ifd = s.GetIFD(1);
            else {
                const uint16_t pointer = group == QStringLiteral("Photo") ? TagExifIFDPointer
                                       : group == QStringLiteral("GPSInfo") ? TagGPSInfoIFDPointer
                                       : group == QStringLiteral("Iop") ? TagInteroperabilityIFDPointer : 0;
                if (!pointer) continue;   // maker notes
                TQLTiffTag* p = s.FindTag(pointer);
                ifd = p && p->Count() ? p->GetIFD(0) : nullptr;
            }
            ASSERT_NE(ifd, nullptr) << qPrintable(file) << ": " << qPrintable(line);
            TQLTiffTag* tag = nullptr;
            for (int i = 0; i < ifd->Count() && !tag; ++i)
                if (ifd->GetTag(i)->Tag() == id) tag = ifd->GetTag(i);
            ASSERT_NE(tag, nullptr) << qPrintable(file) << ": " << qPrintable(line);
            // The count is checked for every type and length, before the filters below.
            EXPECT_EQ(QString::number(tag->DataCount()), f5[3]) << qPrintable(file) << ": " << qPrintable(line);
            // The value column starts after the count.
            const QString theirs = line.mid(line.indexOf(f5[3], line.indexOf(type) + type.size()) + f5[3].size()).trimmed();
            QStringList ours;
            const uint32_t n = tag->DataCount();
            if (n > 16) continue;
            switch (tag->DataTyp()) {
            case tdtSHORT: for (uint32_t i = 0; i < n; ++i) ours << QString::number(tag->GetSHORT(i)); break;
            case tdtLONG: for (uint32_t i = 0; i < n; ++i) ours << QString::number(tag->GetLONG(i)); break;
            case tdtSSHORT: for (uint32_t i = 0; i < n; ++i) ours << QString::number(tag->GetSSHORT(i)); break;
            case tdtSLONG: for (uint32_t i = 0; i < n; ++i) ours << QString::number(tag->GetSLONG(i)); break;
            case tdtRATIONAL:
            case tdtSRATIONAL:
                // GetText gives "-1/3 = -0,33"; the part before the first blank is the raw
                // fraction, the form exiv2 prints.
                for (uint32_t i = 0; i < n; ++i) ours << tag->GetText(i).section(QLatin1Char(' '), 0, 0);
                break;
            case tdtASCII: ours << tag->GetASCII().trimmed(); break;
            // This continue belongs to the loop over the lines, so other types are neither
            // compared nor counted.
            default: continue;
            }
            EXPECT_EQ(ours.join(QLatin1Char(' ')).toStdString(), theirs.toStdString()) << qPrintable(file) << ": " << qPrintable(line);
            ++compared;
        }
    }
    // Keeps the test from passing when the output could not be parsed and nearly every line was
    // skipped.
    EXPECT_GT(compared, 300);
}
