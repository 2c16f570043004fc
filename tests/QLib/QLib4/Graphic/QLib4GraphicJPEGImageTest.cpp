/*
 * Exercises TQLJPEGImage from both ends: reading the segments of a JPEG file into marker objects,
 * and writing a picture back with a chosen set of segments. The helpers at the top build files
 * byte by byte and split written files into segments again, so the expectations about layout do
 * not depend on the class under test. The fixture gathers the messages that reach the
 * application's exception handler, which lets a test tell a reported failure from a raised one.
 * The later tests take camera files or exiftool and djpeg as an independent judge of what was read
 * and written.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "support/CameraSamples.h"
#include "support/IccProfileBuilder.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <vector>

namespace {

using FxTest::ExifBlock;
using FxTest::ReadFile;
using FxTest::WriteFile;
const QString SampleDir = FxTest::CameraSampleDir();

// Builds one segment: 0xFF, the code, a big-endian length and the content. The length counts its
// own two bytes but not the marker, so 14 bytes of content give 00 10. AContent may have at most
// 65533 bytes, otherwise the length no longer fits its field.
QByteArray Segment(uint8_t ACode, const QByteArray& AContent)
{
    QByteArray b(4, '\0');
    b[0] = char(0xFF), b[1] = char(ACode);
    b[2] = char((AContent.size() + 2) >> 8), b[3] = char((AContent.size() + 2) & 0xFF);
    return b + AContent;
}

// Takes ints so that values above 127 can be listed without a cast; each is cut to one byte.
QByteArray Bytes(std::initializer_list<int> AValues)
{
    QByteArray b;
    for (int v : AValues) b.append(char(v));
    return b;
}

// A little-endian TIFF block with Orientation 6 in IFD 0.
QByteArray SmallExif()
{
    // The header ends with the offset 8, where the directory starts: one entry, tag 0x0112 (274),
    // type 3 (SHORT), count 1, value 6, then a zero offset for no further directory. The explicit
    // length 8 is needed because the literal contains zero bytes.
    return QByteArray("II*\0\x08\0\0\0", 8) + Bytes({1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
}

// Gives a stream with eight segments that can be parsed, though its tables and scan are only
// filler. The start marker takes 2 bytes and the JFIF segment 18, so the Exif segment starts at
// offset 20 and ends at 56; the damaged cases below cut the file by these numbers.
QByteArray LoadMarkerStream(QByteArray AExifId = "Exif")
{
    QByteArray f = Bytes({0xFF, 0xD8});
    f += Segment(0xE0, QByteArray("JFIF\0", 5) + Bytes({1, 1, 0, 0, 72, 0, 72, 0, 0}));
    f += Segment(0xE1, AExifId + QByteArray("\0\0", 2) + SmallExif());
    // After the identifier come the index, counted from 1, and the number of segments, then a
    // piece of the profile.
    f += Segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + Bytes({1, 2}) + "abc");
    f += Segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + Bytes({2, 2}) + "de");
    f += Segment(0xDB, QByteArray(65, '\x01'));
    // Precision 8, then the height 0x012C = 300 before the width 0x0258 = 600, then three
    // components of three bytes each.
    f += Segment(0xC0, Bytes({8, 0x01, 0x2C, 0x02, 0x58, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    f += Segment(0xC4, QByteArray(20, '\0'));
    f += Segment(0xDA, Bytes({3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0}));
    // The filler contains no 0xFF, so the first marker after the scan header is the end of image.
    f += QByteArray(100, '\x55') + Bytes({0xFF, 0xD9});
    return f;
}

// Red grows with x and green with y, while blue wraps around at 256. The same size always gives
// the same picture.
QImage TestPicture(int W, int H)
{
    QImage img(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) img.setPixel(x, y, qRgb((x * 255) / W, (y * 255) / H, ((x + y) * 3) & 255));
    return img;
}

// Length is the value as stored in the file, so for a complete segment it is two more than the
// size of Content.
struct SegmentInfo {
    int Code;
    int Length;
    QByteArray Content;
};

// Walks a file from behind the start marker by adding 2 + Length at each step. It ends at the
// first byte that is not 0xFF, or after the scan header 0xDA, because compressed data without a
// length follows there. The scan header itself is still in the list.
std::vector<SegmentInfo> SegmentsOf(const QByteArray& AFile)
{
    std::vector<SegmentInfo> list;
    qsizetype pos = 2;
    while (pos + 4 <= AFile.size() && uchar(AFile[pos]) == 0xFF) {
        const int code = uchar(AFile[pos + 1]);
        const int len = (uchar(AFile[pos + 2]) << 8) | uchar(AFile[pos + 3]);
        list.push_back({code, len, AFile.mid(pos + 4, len - 2)});
        if (code == 0xDA) break;
        pos += 2 + len;
    }
    return list;
}

class QLib4GraphicJPEGImage : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { RegisterQLib4GraphicJPEGImage(); }
    // Load failures reach the application's exception handler: collected
    // here instead of a message box.
    void SetUp() override
    {
        TQLGuiApplication::SetOnException([this](const QString& AMessage) { Shown << AMessage; });
    }
    // The handler holds a pointer to this fixture, and googletest makes a new fixture for each
    // test. Left in place, it would write to a destroyed Shown.
    void TearDown() override { TQLGuiApplication::SetOnException(nullptr); }
    QStringList Shown;
};

}   // namespace

TEST_F(QLib4GraphicJPEGImage, ReadsSegmentsIntoTheirClasses)
{
    const QByteArray file = LoadMarkerStream();
    TMemoryStream ms(file);
    TQLJPEGImage img;
    // No options: the segments alone are wanted, since the scan of this stream is filler.
    img.SetLoadOptions(0);
    img.Load(&ms);
    // The eighth and last segment is the scan header; the compressed data and the end marker do
    // not count.
    ASSERT_EQ(img.Count(), 8);
    // Listed in file order. The quantization table, the Huffman table and the scan header have no
    // class of their own here and come out as the general TQLJpgMarker.
    const char* classes[8] = {"TQLJFIFMarker", "TQLEXIFMarker", "TQLICCMarker", "TQLICCMarker",
                              "TQLJpgMarker",  "TQLSOF0Marker", "TQLJpgMarker", "TQLJpgMarker"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(img.GetMarker(i)->ClassName(), QString::fromLatin1(classes[i])) << i;
    // The size comes from the SOF0 segment, as no bitmap was asked for.
    EXPECT_EQ(img.Width(), 600);
    EXPECT_EQ(img.Height(), 300);
    EXPECT_EQ(img.GetMarker(7)->Signature(), 0xDA);
    // The position is that of the segment's 0xFF byte, counted from the start of the file, right
    // behind the two-byte start marker.
    EXPECT_EQ(img.GetMarker(0)->Position(), 2);
    TQLTiffStructure* exif = img.ExifStructure();
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->FindTag(274)->GetSHORT(0), 6);
    EXPECT_EQ(img.GetMarker(0)->GetName(), QStringLiteral("FFE0  APP 0  \"JFIF\""));
    EXPECT_EQ(img.GetMarker(5)->GetName(), QStringLiteral("FFC0  SOF 0  baseline DCT process frame marker"));
    TStringList values;
    img.GetMarker(0)->GetValues(values);
    EXPECT_EQ(values.Values(QStringLiteral("Version")), QStringLiteral("1.1"));
    EXPECT_EQ(values.Values(QStringLiteral("Units")), QStringLiteral("Pixel"));
    // The key ends with a space, and the lookup has to include it.
    EXPECT_EQ(values.Values(QStringLiteral("Position ")), QStringLiteral("2"));
    img.GetMarker(3)->GetValues(values);
    EXPECT_EQ(values.Values(QStringLiteral("Index")), QStringLiteral("2"));

    // The identifier decides the class without regard to case; FindMarker
    // wants it exactly.
    TMemoryStream lower(LoadMarkerStream("exif"));
    TQLJPEGImage img2;
    img2.SetLoadOptions(0);
    img2.Load(&lower);
    EXPECT_EQ(img2.GetMarker(1)->ClassName(), QStringLiteral("TQLEXIFMarker"));
    EXPECT_EQ(img2.FindMarker(0xE1, "Exif"), nullptr);
    EXPECT_NE(img2.FindMarker(0xE1, "exif"), nullptr);
    EXPECT_NE(img.FindMarker(0xE1, "Exif"), nullptr);
}

// Each case states how many segments survive: those complete before the damage stay in the list,
// the damaged one and what follows do not. Load must not throw, and Loaded must report no part.
TEST_F(QLib4GraphicJPEGImage, DamagedStreamsKeepWhatWasRead)
{
    const QByteArray good = LoadMarkerStream();
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int Segments;
    } cases[] = {
        {"not a JPEG", QByteArray("GIF89a") + good.mid(2), 0},
        {"cut inside the Exif segment", good.left(40), 1},
        {"length below 2", good.left(2 + 18) + Bytes({0xFF, 0xE1, 0x00, 0x01}) + good.mid(20), 1},
        {"JFIF shorter than its fields", Bytes({0xFF, 0xD8}) + Segment(0xE0, QByteArray("JFIF\0", 5) + "ab"), 0},
        {"ICC segment without index and count", Bytes({0xFF, 0xD8}) + Segment(0xE2, QByteArray("ICC_PROFILE\0", 12)), 0},
        {"empty", QByteArray(), 0},
    };
    // The case name is attached to every check, as the loop would otherwise not show which stream
    // failed.
    for (const auto& c : cases) {
        TMemoryStream ms(c.Bytes);
        TQLJPEGImage img;
        EXPECT_NO_THROW(img.Load(&ms)) << c.Name;
        EXPECT_EQ(img.Count(), c.Segments) << c.Name;
        EXPECT_EQ(img.Loaded(), 0) << c.Name;
    }
    // Damaged Exif data: the segment stays, with its error.
    QByteArray broken = Bytes({0xFF, 0xD8}) + Segment(0xE1, QByteArray("Exif\0\0XX*\0", 10));
    TMemoryStream ms(broken);
    TQLJPEGImage img;
    img.Load(&ms);
    ASSERT_EQ(img.Count(), 1);
    auto* exif = img.FindMarker<TQLEXIFMarker>();
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->ErrorMsg(), QStringLiteral("invalid Tiff format"));
    EXPECT_TRUE(exif->GetName().endsWith(QStringLiteral("\"Exif\" ERROR")));
    // ICC segments missing an index: no profile, a reported error.
    QByteArray missing = LoadMarkerStream();
    // Turns the indexes 1 and 2 into 1 and 3 while the count stays 2. The replacement has the same
    // size, so the segment lengths remain valid and only the numbering is wrong.
    missing.replace(QByteArray("ICC_PROFILE\0", 12) + Bytes({2, 2}), QByteArray("ICC_PROFILE\0", 12) + Bytes({3, 2}));
    TMemoryStream ms2(missing);
    TQLJPEGImage img2;
    // LoadParts returns the parts it could load as bits, so a clear loProfile bit means that the
    // profile failed.
    EXPECT_EQ(img2.LoadParts(&ms2) & loProfile, 0);
    EXPECT_EQ(img2.Profile(), nullptr);
    EXPECT_TRUE(img2.LoadErrors().contains(QStringLiteral("invalid File Format")));
}

// Failures of the picture, thumbnail and profile steps reach the
// application's exception handler as well as LoadErrors, without raising.
TEST_F(QLib4GraphicJPEGImage, LoadFailuresGoToTheExceptionHandler)
{
    QStringList& shown = Shown;
    QByteArray missing = LoadMarkerStream();
    missing.replace(QByteArray("ICC_PROFILE\0", 12) + Bytes({2, 2}), QByteArray("ICC_PROFILE\0", 12) + Bytes({3, 2}));
    // Each row pairs a stream with the message it must produce and the step that must produce it.
    const struct {
        QByteArray Bytes;
        QString Error;
        TLoadOption Part;
    } cases[] = {
        {missing, QStringLiteral("invalid File Format"), loProfile},
        {QByteArray("not a picture at all"), QStringLiteral("Invalid JPEG Format"), loBitmap},
    };
    for (const auto& c : cases) {
        shown.clear();
        TMemoryStream ms(c.Bytes);
        TQLJPEGImage img;
        img.SetLoadOptions(loBitmap | loThumbnail | loProfile);
        EXPECT_NO_THROW(img.Load(&ms));
        // Checks for the message among others instead of for equality, because all three steps are
        // requested and another one may report an error too.
        EXPECT_TRUE(shown.contains(c.Error)) << shown.join(u'|').toStdString();
        EXPECT_TRUE(img.LoadErrors().contains(c.Error));
        // Checks the other direction: the handler gets no message that LoadErrors lacks.
        for (const QString& m : shown)
            EXPECT_TRUE(img.LoadErrors().contains(m)) << m.toStdString();

        // A caller that gathers them takes them instead of the handler,
        // each with the step that failed.
        shown.clear();
        QStringList taken;
        TMemoryStream again(c.Bytes);
        TQLJPEGImage gathered;
        gathered.SetLoadOptions(loBitmap | loThumbnail | loProfile);
        // Joins the step's number and its message into one string, so the check below proves that
        // the two belong together.
        gathered.SetOnLoadError([&](TLoadOption APart, const QString& AMessage) {
            taken << QStringLiteral("%1 %2").arg(int(APart)).arg(AMessage);
        });
        EXPECT_NO_THROW(gathered.Load(&again));
        // With a callback set, the application's handler must stay silent; otherwise each error
        // would be reported twice.
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        EXPECT_TRUE(taken.contains(QStringLiteral("%1 %2").arg(int(c.Part)).arg(c.Error))) << taken.join(u'|').toStdString();
    }

    // A loaded tree may hold a child of another class: the typed access
    // refuses it instead of treating it as a segment.
    TQLJPEGImage img;
    img.Add(std::make_unique<QLib4Classes::TQLCustomNode>());
    EXPECT_THROW(img.GetMarker(0), EQLJpegError);
}

TEST_F(QLib4GraphicJPEGImage, SavesWithTheChosenSegments)
{
    const QByteArray profileBytes = FxTest::SrgbProfile(nullptr, 35000);
    // These bounds fix the number of segments at three: with 32000 bytes in each, 64001 to 96000
    // bytes need exactly three. The layout checks below rely on a profile that has to be split.
    ASSERT_GT(profileBytes.size(), 64000);
    ASSERT_LE(profileBytes.size(), 96000);
    TQLICCProfile profile;
    profile.LoadFromBytes(profileBytes);

    TQLJPEGImage img;
    img.SetBitmap(TestPicture(64, 48));
    img.SetProfile(&profile);
    img.SetSaveOptions(soProfile);
    TMemoryStream out;
    img.Save(&out);
    const auto segs = SegmentsOf(out.Bytes());
    // One JFIF segment, three for the profile and at least one from the encoder.
    ASSERT_GE(segs.size(), 5u);
    EXPECT_EQ(segs[0].Code, 0xE0);
    EXPECT_EQ(segs[0].Content.left(5), QByteArray("JFIF\0", 5));
    // Two bytes of length, five of identifier and nine of fields.
    EXPECT_EQ(segs[0].Length, 16);
    // Version 1.2, unit 1 for dots per inch, 0x012C = 300 in both directions, and a 0 x 0
    // thumbnail.
    EXPECT_EQ(segs[0].Content.mid(5), Bytes({1, 2, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0}));
    // Rounds up: 70000 bytes give 101999 / 32000 = 3, with 32000, 32000 and 6000 bytes in the
    // segments.
    const int n = int((profileBytes.size() + 31999) / 32000);
    QByteArray joined;
    for (int i = 0; i < n; ++i) {
        // Index 0 is the JFIF segment, so the profile pieces start at 1 and must follow without a
        // gap.
        const SegmentInfo& s = segs[size_t(1 + i)];
        EXPECT_EQ(s.Code, 0xE2);
        EXPECT_EQ(s.Content.left(12), QByteArray("ICC_PROFILE\0", 12));
        EXPECT_EQ(uchar(s.Content[12]), i + 1);
        EXPECT_EQ(uchar(s.Content[13]), n);
        EXPECT_EQ(s.Content.size() - 14, i + 1 < n ? 32000 : profileBytes.size() - 32000 * (n - 1));
        // 14 is the 12-byte identifier plus index and count; what is left is profile data.
        joined += s.Content.mid(14);
    }
    EXPECT_EQ(joined, profileBytes);
    EXPECT_NE(segs[size_t(1 + n)].Code, 0xE0);   // the encoder's own APP segments are gone
    // Of the application segments after JFIF, only the profile's APP2 may appear, as soProfile was
    // the only option.
    for (const auto& s : segs) EXPECT_FALSE(s.Code >= 0xE1 && s.Code <= 0xEF && s.Code != 0xE2);

    // Read back: the same profile, and a picture of the same size.
    TMemoryStream back(out.Bytes());
    TQLJPEGImage again;
    // Equality, not a bit test: a thumbnail must not be reported when none was written.
    EXPECT_EQ(again.LoadParts(&back), loBitmap | loProfile);
    ASSERT_NE(again.Profile(), nullptr);
    EXPECT_EQ(again.Profile()->Bytes(), profileBytes);
    EXPECT_EQ(again.Bitmap().size(), QSize(64, 48));

    // No options at all: start of image, JFIF, then the encoded picture.
    TQLJPEGImage plain;
    plain.SetBitmap(TestPicture(16, 16));
    plain.SetSaveOptions(0);
    TMemoryStream out2;
    plain.Save(&out2);
    const auto segs2 = SegmentsOf(out2.Bytes());
    EXPECT_EQ(segs2[0].Code, 0xE0);
    // A quantization table directly behind JFIF shows that no optional segment came between.
    EXPECT_EQ(segs2[1].Code, 0xDB);

    // A profile too large for 255 segments is refused, nothing is written.
    TQLICCProfile huge;
    // The segment count is a single byte, so 255 * 32000 = 8160000 bytes is the most a profile can
    // have.
    huge.LoadFromBytes(FxTest::SrgbProfile(nullptr, (255 * 32000 + 1000) / 2));
    TQLJPEGImage tooBig;
    tooBig.SetBitmap(TestPicture(8, 8));
    tooBig.SetProfile(&huge);
    TMemoryStream out3;
    EXPECT_THROW(tooBig.Save(&out3), EQLJpegError);
    // The refusal has to come before the first byte goes out, or the caller would be left with
    // half a file.
    EXPECT_EQ(out3.Size(), 0);
}

TEST_F(QLib4GraphicJPEGImage, CommentsAndThumbnails)
{
    TQLJPEGImage img;
    img.SetBitmap(TestPicture(30, 20));
    img.SetComment(QStringLiteral("abc"));
    img.SetSaveOptions(soComment);
    TMemoryStream out;
    img.Save(&out);
    // The length 6 covers its own two bytes, the three letters and a closing zero byte.
    EXPECT_TRUE(out.Bytes().contains(Bytes({0xFF, 0xFE, 0x00, 0x06, 'a', 'b', 'c', 0})));
    TMemoryStream back(out.Bytes());
    TQLJPEGImage again;
    again.Load(&back);
    EXPECT_EQ(again.Comment(), QStringLiteral("abc"));
    // Setting an empty comment removes the segment instead of leaving an empty one behind.
    again.SetComment(QString());
    EXPECT_EQ(again.FindMarker<TQLCOMMarker>(), nullptr);

    TQLJPEGImage big;
    big.SetBitmap(TestPicture(6000, 4000));
    // The limit applies to the shorter side: 4000 becomes 250, and 6000 * 250 / 4000 = 375.
    EXPECT_EQ(big.MakeThumbnail(250).size(), QSize(375, 250));
    TQLJPEGImage small;
    small.SetBitmap(TestPicture(200, 100));
    // The shorter side is already below 250, and a picture is not enlarged.
    EXPECT_EQ(small.MakeThumbnail(250).size(), QSize(200, 100));
    TQLJPEGImage none;
    try {
        none.MakeThumbnail(250);
        FAIL();
    } catch (const EQLJpegError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bitmap=nil"));
    }

    // A JFXX thumbnail is written and read back, without a nested one.
    TQLJPEGImage withThumb;
    withThumb.SetBitmap(TestPicture(800, 600));
    withThumb.SetSaveOptions(soThumbnail);
    TMemoryStream out2;
    withThumb.Save(&out2);
    TMemoryStream back2(out2.Bytes());
    TQLJPEGImage reread;
    EXPECT_TRUE(reread.LoadParts(&back2) & loThumbnail);
    // 800 * 250 / 600 = 333.3, cut to 333.
    EXPECT_EQ(reread.Thumbnail().size(), QSize(333, 250));
    ASSERT_NE(reread.JPEGThumbnail(), nullptr);
    // The thumbnail is a JPEG image object of its own and must not carry another thumbnail.
    EXPECT_EQ(reread.JPEGThumbnail()->JPEGThumbnail(), nullptr);
    // Noise does not compress: the loop shrinks until the thumbnail fits.
    QImage noise(2000, 2000, QImage::Format_RGB888);
    // A fixed start value makes the noise the same in each run, so the resulting sizes can be
    // repeated.
    uint32_t seed = 1;
    for (int y = 0; y < noise.height(); ++y) {
        uchar* p = noise.scanLine(y);
        // The generator wraps at 32 bits, which is well defined for unsigned values. The top byte
        // is taken because the low bits of such a generator repeat after a short period.
        for (int x = 0; x < noise.width() * 3; ++x) p[x] = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    TQLJPEGImage noisy;
    noisy.SetBitmap(noise);
    // A large thumbnail at quality 100 makes sure that the first attempt is too big for one
    // segment.
    noisy.SetThumbnailSize(1000);
    noisy.SetCompressionQuality(100);
    noisy.SetSaveOptions(soThumbnail);
    TMemoryStream out3;
    noisy.Save(&out3);
    const auto segs = SegmentsOf(out3.Bytes());
    ASSERT_GE(segs.size(), 2u);
    EXPECT_EQ(segs[1].Content.left(5), QByteArray("JFXX\0", 5));
    // Six bytes go to the identifier and the code that follows it; the rest is the thumbnail's
    // JPEG data. A segment's length field ends at 65535, so the thumbnail has to stay below that
    // with all its headers.
    EXPECT_LE(segs[1].Content.size() - 6, 65519);
}

// Real camera files (only their first segments are shipped, so exiftool is
// shown each Exif block on its own): the Exif data and the Exif thumbnail.
TEST_F(QLib4GraphicJPEGImage, CameraSamples)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("exiftool");
    QTemporaryDir tmp;
    QStringList blocks, files;
    const QDir dir(SampleDir + QStringLiteral("samples"));
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        const QByteArray exif = ExifBlock(ReadFile(dir.filePath(name)));
        // Files without Exif data are left out of both lists together, so that blocks[i] and
        // files[i] stay the same sample.
        if (exif.isEmpty()) continue;
        blocks << tmp.filePath(name + QStringLiteral(".exif"));
        files << dir.filePath(name);
        ASSERT_TRUE(WriteFile(blocks.back(), QByteArray("Exif\0\0", 6) + exif));
    }
    QByteArray json;
    // With -n the orientation comes as a number instead of a text, and with -b the thumbnail comes
    // inside the JSON as base64 text.
    FxTest::RunTool(QStringLiteral("exiftool"),
                    QStringList{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-Orientation"),
                                QStringLiteral("-b"), QStringLiteral("-ThumbnailImage")} + blocks,
                    &json, nullptr, 120000);
    const QJsonArray all = QJsonDocument::fromJson(json).array();
    // The results are matched to the samples by index, so a missing one has to stop the test here.
    ASSERT_EQ(all.size(), blocks.size());
    int thumbs = 0, orientations = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject o = all.at(i).toObject();
        TFileStream fs(files[i], fmOpenRead);
        TQLJPEGImage img;
        // The bitmap is not requested, since these files end before their picture data.
        img.SetLoadOptions(loThumbnail | loProfile);
        img.Load(&fs);
        TQLTiffStructure* exif = img.ExifStructure();
        ASSERT_NE(exif, nullptr) << qPrintable(files[i]);
        if (o.contains(QStringLiteral("Orientation"))) {
            ASSERT_NE(exif->FindTag(274), nullptr) << qPrintable(files[i]);
            EXPECT_EQ(exif->FindTag(274)->GetSHORT(0), o.value(QStringLiteral("Orientation")).toInt()) << qPrintable(files[i]);
            ++orientations;
        }
        // The thumbnail exiftool extracts, decoded, has the size of ours.
        const QString thumb = o.value(QStringLiteral("ThumbnailImage")).toString();
        if (thumb.startsWith(QStringLiteral("base64:"))) {
            const QByteArray bytes = QByteArray::fromBase64(thumb.mid(7).toLatin1());
            TBytesReadStream ts(bytes.constData(), bytes.size());
            QImage expected;
            try {
                QLib4GraphicLibJPEG::ReadJPEG24(&ts, expected);
            } catch (const Exception&) {
                // A thumbnail that the decoder refuses gives no size to compare with, so the
                // sample is passed over.
                continue;
            }
            EXPECT_EQ(img.Thumbnail().size(), expected.size()) << qPrintable(files[i]);
            thumbs += !img.Thumbnail().isNull();
        }
    }
    // Samples may be skipped above, so these minimums keep the test from passing without having
    // compared anything.
    EXPECT_GT(thumbs, 20);
    EXPECT_GT(orientations, 20);
    // Damaged Exif blocks must neither raise an error nor keep the reader busy: the limit is 2000
    // milliseconds per file.
    for (const char* name : {"corrupt/huge_tag_exif.jpg", "corrupt/infinite_loop_exif.jpg", "corrupt/max_uint32_exif.jpg"}) {
        QElapsedTimer t;
        t.start();
        TMemoryStream ms(ReadFile(SampleDir + QString::fromLatin1(name)));
        TQLJPEGImage img;
        img.Load(&ms);
        EXPECT_LT(t.elapsed(), 2000) << name;
    }
}

// Exported pictures keep the camera's Exif data: exiftool reads the same
// values from the written file, finds no new fault in it, and the picture
// decodes. The Exif blocks chosen are larger than the writer's buffer.
// exiftool starts slowly, so each of its two questions is asked once for all
// files.
TEST_F(QLib4GraphicJPEGImage, ExportedExifSurvives)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("exiftool");
    FX_REQUIRE_TOOL("djpeg");
    QTemporaryDir tmp;
    const QDir dir(SampleDir + QStringLiteral("samples"));
    // Per sample: its Exif block alone, our file, and our file with the
    // camera's own Exif segment in place of ours.
    struct TCase {
        QString Name, Orig, Ours, Reference;
    };
    std::vector<TCase> cases;
    // Returns the whole Exif segment with its marker and length, len + 2 bytes, so that it can be
    // exchanged as a unit. Other APP1 segments are passed over by their identifier, and a file
    // without Exif gives an empty array.
    auto exifSegment = [](const QByteArray& AFile) {
        qsizetype pos = 2;
        while (pos + 4 <= AFile.size()) {
            const int len = (uchar(AFile[pos + 2]) << 8) | uchar(AFile[pos + 3]);
            if (uchar(AFile[pos + 1]) == 0xE1 && AFile.mid(pos + 4, 4) == "Exif") return AFile.mid(pos, len + 2);
            pos += 2 + len;
        }
        return QByteArray();
    };
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        TFileStream fs(dir.filePath(name), fmOpenRead);
        TQLJPEGImage img;
        img.SetLoadOptions(loProfile);
        img.Load(&fs);
        auto* exif = img.FindMarker<TQLEXIFMarker>();
        if (!exif || !exif->TiffStructure() || exif->Data().size() < 6000) continue;
        // The sample's own picture is cut off, so a test picture takes its place; the Exif segment
        // stays with the image object and is written with it.
        img.SetBitmap(TestPicture(320, 240));
        img.SetSaveOptions(soExif | soComment);
        TCase c{name, tmp.filePath(name + QStringLiteral(".exif")), tmp.filePath(name),
                tmp.filePath(QStringLiteral("ref_") + name)};
        {
            TFileStream out(c.Ours, fmCreate);
            img.Save(&out);
            out.Flush();
        }
        const QByteArray camera = ReadFile(dir.filePath(name));
        ASSERT_TRUE(WriteFile(c.Orig, QByteArray("Exif\0\0", 6) + ExifBlock(camera)));
        QByteArray ppm;
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("djpeg"), {c.Ours}, &ppm), 0) << qPrintable(name);
        // The start of a binary PPM: its type, then width and height.
        EXPECT_TRUE(ppm.startsWith("P6\n320 240")) << qPrintable(name);
        // Maker notes keep their camera-relative offsets, which any rewrite
        // moves (and the preview directory inside them); the reference file
        // shows exiftool's judgement of the camera's segment in the same place.
        const QByteArray written = ReadFile(c.Ours);
        const QByteArray ourSegment = exifSegment(written);
        ASSERT_FALSE(ourSegment.isEmpty()) << qPrintable(name);
        QByteArray reference = written;
        // The two segments may differ in size. That does no harm, as each carries its own length
        // and the segments behind it are found from there.
        reference.replace(written.indexOf(ourSegment), ourSegment.size(), exifSegment(camera));
        ASSERT_TRUE(WriteFile(c.Reference, reference));
        cases.push_back(c);
    }
    ASSERT_GT(cases.size(), 3u);

    QStringList files;
    for (const TCase& c : cases) files << c.Orig << c.Ours;
    QByteArray json;
    FxTest::RunTool(QStringLiteral("exiftool"),
                    QStringList{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-IFD0:Make"),
                                QStringLiteral("-IFD0:Model"), QStringLiteral("-ExifIFD:DateTimeOriginal"),
                                QStringLiteral("-ExifIFD:ExposureTime"), QStringLiteral("-ExifIFD:FNumber"),
                                QStringLiteral("-ExifIFD:ISO"), QStringLiteral("-IFD0:Orientation"),
                                QStringLiteral("-GPS:GPSLatitude")} + files,
                    &json, nullptr, 120000);
    std::map<QString, QJsonObject> tags;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
        // Takes the path out of the object to use it as the key. The rest can then be compared as
        // a whole, which the differing paths would prevent.
        QJsonObject o = v.toObject();
        tags[o.take(QStringLiteral("SourceFile")).toString()] = o;
    }

    // exiftool's validation of every file, by file: what it may find in ours
    // is what it finds with the camera's segment; warnings about maker notes
    // are not ours to judge, nor the count of warnings.
    files.clear();
    for (const TCase& c : cases) files << c.Reference << c.Ours;
    QByteArray validation;
    FxTest::RunTool(QStringLiteral("exiftool"),
                    QStringList{QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"),
                                QStringLiteral("-s3")} + files,
                    &validation, nullptr, 120000);
    std::map<QString, QSet<QByteArray>> warnings;
    QString current;
    for (const QByteArray& line : validation.split('\n')) {
        if (line.startsWith("======== ")) {
            current = QString::fromUtf8(line.mid(9));
            // Creates the entry even if no warning follows, so that a file without warnings can be
            // told from one that exiftool did not report.
            warnings[current];
            continue;
        }
        // Drops what is no finding: blank lines, the indented summary at the end, the verdict OK
        // and the line that counts warnings.
        if (line.isEmpty() || line.startsWith(' ') || line == "OK" || line.contains(" Warning")) continue;
        // Directories inside a maker note (named by the camera's maker).
        const bool vendorIFD = line.startsWith("[minor] Bad ") && !line.contains("IFD0") && !line.contains("IFD1")
                            && !line.contains("ExifIFD") && !line.contains("GPS") && !line.contains("Interop");
        // Searching for "aker" finds both "Maker" and "maker".
        if (!line.contains("aker") && !line.contains("Preview") && !vendorIFD) warnings[current].insert(line);
    }

    for (const TCase& c : cases) {
        ASSERT_EQ(tags.count(c.Orig), 1u) << qPrintable(c.Name);
        ASSERT_EQ(tags.count(c.Ours), 1u) << qPrintable(c.Name);
        EXPECT_EQ(tags[c.Orig], tags[c.Ours]) << qPrintable(c.Name);
        // Two empty results would be equal as well, so at least three values are required.
        EXPECT_GT(tags[c.Orig].size(), 2) << qPrintable(c.Name);
        ASSERT_EQ(warnings.count(c.Reference), 1u) << qPrintable(c.Name);
        ASSERT_EQ(warnings.count(c.Ours), 1u) << qPrintable(c.Name);
        // Ours has to be a subset: a warning that only the reference has is no fault, one that
        // only ours has is.
        for (const QByteArray& w : warnings[c.Ours])
            EXPECT_TRUE(warnings[c.Reference].contains(w)) << qPrintable(c.Name) << ": " << w.constData();
    }
}

// A profile that exiftool embedded over several APP2 segments reassembles to
// the same bytes.
TEST_F(QLib4GraphicJPEGImage, ProfileEmbeddedByExiftool)
{
    FX_REQUIRE_TOOL("exiftool");
    QTemporaryDir tmp;
    const QByteArray profileBytes = FxTest::SrgbProfile(nullptr, 75000);
    ASSERT_TRUE(WriteFile(tmp.filePath(QStringLiteral("big.icc")), profileBytes));
    TMemoryStream ms;
    QLib4GraphicLibJPEG::WriteJPEG24(TestPicture(40, 30), &ms, 90, false);
    ASSERT_TRUE(WriteFile(tmp.filePath(QStringLiteral("in.jpg")), ms.Bytes()));
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("exiftool"),
                              {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                               QStringLiteral("-ICC_Profile<=") + tmp.filePath(QStringLiteral("big.icc")),
                               tmp.filePath(QStringLiteral("in.jpg"))}),
              0);
    const QByteArray file = ReadFile(tmp.filePath(QStringLiteral("in.jpg")));
    int chunks = 0;
    for (const auto& s : SegmentsOf(file)) chunks += s.Code == 0xE2;
    // Makes sure the profile really was split. The size of the pieces is exiftool's choice here,
    // so reading must not depend on the 32000 bytes used when saving.
    EXPECT_GE(chunks, 3);
    TMemoryStream in(file);
    TQLJPEGImage img;
    img.SetLoadOptions(loProfile);
    // Only the profile was requested, so no other bit may be set.
    EXPECT_EQ(img.LoadParts(&in), loProfile);
    ASSERT_NE(img.Profile(), nullptr);
    EXPECT_EQ(img.Profile()->Bytes(), profileBytes);

    // And what we embed, exiftool extracts unchanged.
    TQLJPEGImage ours;
    ours.SetBitmap(TestPicture(40, 30));
    ours.SetProfile(img.Profile());
    ours.SetSaveOptions(soProfile);
    TMemoryStream out;
    ours.Save(&out);
    ASSERT_TRUE(WriteFile(tmp.filePath(QStringLiteral("ours.jpg")), out.Bytes()));
    QByteArray extracted;
    FxTest::RunTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"),
                                                 tmp.filePath(QStringLiteral("ours.jpg"))}, &extracted);
    // Compares with the bytes of the first file, which closes the circle: embedded by exiftool,
    // read and embedded by us, extracted by exiftool.
    EXPECT_EQ(extracted, profileBytes);
}
