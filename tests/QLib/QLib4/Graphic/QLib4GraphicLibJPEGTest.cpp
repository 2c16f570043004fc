// The JPEG codec against libjpeg-turbo's own command-line tools on real
// camera pictures: same pixels at every scale, the same verdict on broken
// files, and our encodes readable by djpeg with their comment.
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include "GraphicTestUtil.h"

#include <cstring>

#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

using namespace QLib4GraphicLibJPEG;
using namespace QLib4GraphicUtils;
using namespace GraphicTest;

namespace {

// Reads from a memory stream, so this takes the in-place path of the decoder. Nothing is caught
// here: an EJPEGError goes straight to the calling test.
TBitmap32 Decode(const QByteArray& AData, int AScale)
{
    TMemoryStream ms(AData);
    TBitmap32 b;
    ReadJPEG(&ms, b, AScale);
    return b;
}

// djpeg with the decoder settings of ReadJPEG.
bool DjpegFloat(const QString& AFile, int AScale, TPnm& AOut, bool AStrict = false)
{
    // The reference only matches if djpeg uses the same arithmetic: floating-point DCT and plain
    // chroma upsampling without smoothing. AScale is a power of two, so 0, 1, 2 and 3 become 1/1,
    // 1/2, 1/4 and 1/8.
    QStringList args{QStringLiteral("-dct"), QStringLiteral("float"), QStringLiteral("-nosmooth"),
                     QStringLiteral("-scale"), QStringLiteral("1/%1").arg(1 << AScale), QStringLiteral("-pnm")};
    // With -strict djpeg treats a warning as an error and exits with a nonzero code, which the
    // check below turns into false.
    if (AStrict)
        args << QStringLiteral("-strict");
    args << AFile;
    QByteArray out;
    if (FxTest::RunTool(QStringLiteral("djpeg"), args, &out) != 0)
        return false;
    return ParsePnm(out, AOut);
}

// A made-up picture of a given size, for tests that need a geometry.
QByteArray MakeJpeg(int AWidth, int AHeight, int AQuality = 90)
{
    TBitmap32 b(AWidth, AHeight);
    // The red ramp runs from 0 to 255 over the width; std::max keeps a width of 1 from dividing by
    // zero. Green wraps at 256, so row 37 gives 259 and is stored as 3.
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / std::max(1, AWidth - 1)), uint8_t(y * 7), uint8_t((x ^ y) & 0xFF)));
    TMemoryStream ms;
    WriteJPEG(b, &ms, AQuality);
    return ms.Bytes();
}

// A stream that fails after some bytes, in reading or in writing.
class TFailingStream : public TMemoryStream {
public:
    // AFailAt is a position in the stream, not a number of calls. The same limit serves reading
    // and writing.
    TFailingStream(const QByteArray& AData, int64_t AFailAt) : TMemoryStream(AData), FFailAt(AFailAt) {}
    int64_t Read(void* ABuffer, int64_t ACount) override
    {
        // The check comes before the transfer and goes by the requested count, so a block that
        // would cross the limit moves no bytes at all. With a limit of 20000, a request for 4096
        // bytes at position 16384 would end at 20480 and throws.
        if (Position() + ACount > FFailAt)
            throw EReadError(QStringLiteral("Lesefehler im Test"));
        return TMemoryStream::Read(ABuffer, ACount);
    }
    int64_t Write(const void* ABuffer, int64_t ACount) override
    {
        if (Position() + ACount > FFailAt)
            throw EWriteError(QStringLiteral("Schreibfehler im Test"));
        return TMemoryStream::Write(ABuffer, ACount);
    }

private:
    int64_t FFailAt;
};

// A plain stream without a memory view, so the decoder reads in blocks.
class TBlockStream : public TStream {
public:
    // FInner is given the bare data pointer of AData. FKeep is an implicitly shared copy of the
    // same array and holds that buffer for as long as this stream lives, even when the caller
    // passed a temporary.
    explicit TBlockStream(const QByteArray& AData) : FInner(AData.constData(), AData.size()), FKeep(AData) {}
    int64_t Read(void* ABuffer, int64_t ACount) override { return FInner.Read(ABuffer, ACount); }
    // The stream is for reading: a write reports zero bytes taken, and SetSize changes nothing.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override { return FInner.Seek(AOffset, AOrigin); }
    int64_t Size() override { return FInner.Size(); }
    void SetSize(int64_t) override {}

private:
    TBytesReadStream FInner;
    QByteArray FKeep;
};

}   // namespace

// Every sample: ReadJPEG decodes exactly when `djpeg -strict` does (warnings
// are errors for both), and then gives djpeg's pixels at each of the four
// scales, with alpha 255.
TEST(QLib4GraphicLibJPEG, CameraSamplesMatchDjpegAtEveryScale)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("djpeg");
    // Counted per file and scale, so one file adds up to four. Ten pictures that decode at all
    // scales are enough for the lower bound of 40 at the end.
    int decoded = 0, refused = 0;
    for (const QString& file : FxTest::CameraSamples() + FxTest::CorruptCameraSamples()) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray data = FxTest::ReadFile(file);
        for (int scale = 0; scale <= 3; ++scale) {
            TPnm ref;
            // This strict run supplies the verdict that ReadJPEG has to share.
            const bool refOk = DjpegFloat(file, scale, ref, true);
            TBitmap32 ours;
            bool ok = true;
            try {
                TMemoryStream ms(data);
                ReadJPEG(&ms, ours, scale);
            } catch (const EJPEGError& e) {
                ok = false;
                EXPECT_FALSE(e.Message().isEmpty());
                // A refused picture must not leave half-decoded pixels behind.
                EXPECT_TRUE(ours.Empty());
            }
            ASSERT_EQ(ok, refOk) << "scale " << scale;
            if (!ok) {
                ++refused;
                continue;
            }
            ++decoded;
            // The pixels to compare with come from this second run without -strict, which takes
            // the place of the strict result in ref.
            ASSERT_TRUE(DjpegFloat(file, scale, ref));
            ASSERT_EQ(ours.Width(), ref.Width);
            ASSERT_EQ(ours.Height(), ref.Height);
            const TBitmap32 expected = PnmToBitmap(ref);
            // Differing pixels are summed up so that a mismatch gives one message per scale
            // instead of one per pixel. Whole 32-bit values are compared, which includes alpha.
            int diff = 0;
            for (int i = 0; i < ours.Width() * ours.Height(); ++i)
                diff += ours.Bits()[i] != expected.Bits()[i];
            EXPECT_EQ(diff, 0) << "pixels differ at scale " << scale;
        }
    }
    // The package has both kinds: whole pictures and Exif-only cut-offs.
    EXPECT_GE(decoded, 40);
    EXPECT_GE(refused, 40);
}

TEST(QLib4GraphicLibJPEG, ScaledSizesRoundUp)
{
    const QByteArray jpg = MakeJpeg(100, 75);
    // Each side is divided by 2 to the power of s and rounded up: at scale 3, 100 / 8 = 12.5
    // becomes 13 and 75 / 8 = 9.375 becomes 10.
    const int expected[4][2] = {{100, 75}, {50, 38}, {25, 19}, {13, 10}};
    for (int s = 0; s < 4; ++s) {
        const TBitmap32 b = Decode(jpg, s);
        EXPECT_EQ(b.Width(), expected[s][0]) << s;
        EXPECT_EQ(b.Height(), expected[s][1]) << s;
    }
}

TEST(QLib4GraphicLibJPEG, TruncatedStreamFailsAndEmptiesTheBitmap)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    const QByteArray full = FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    // The cuts run from an empty stream to one that lacks just the last fiftieth of the file. Even
    // that one has to be refused, not returned with a damaged end.
    for (const double cut : {0.0, 0.02, 0.5, 0.98}) {
        SCOPED_TRACE(cut);
        TMemoryStream ms(full.left(qsizetype(full.size() * cut)));
        // The bitmap starts with a size, so that Empty() below proves that the failed read cleared
        // it. A fresh bitmap would pass without any clearing.
        TBitmap32 b(10, 10);
        try {
            ReadJPEG(&ms, b, 0);
            ADD_FAILURE() << "no error";
        } catch (const EJPEGError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_TRUE(b.Empty());
    }
    // The middle of the entropy data ends with the library's own warning.
    TMemoryStream ms(full.left(full.size() / 2));
    TBitmap32 b;
    // The inner handler checks the texts and then throws again, because EXPECT_THROW has to see
    // the exception itself to check its type.
    EXPECT_THROW(
        {
            try {
                ReadJPEG(&ms, b, 0);
            } catch (const EJPEGError& e) {
                EXPECT_EQ(e.LibraryText(), QStringLiteral("Premature end of JPEG file"));
                // Message() joins the German reason and the library's text in brackets on a second
                // line, while LibraryText() gives the library's part alone.
                EXPECT_EQ(e.Message(), QStringLiteral("Die JPEG-Daten enden vorzeitig.\r\n(Premature end of JPEG file)"));
                throw;
            }
        },
        EJPEGError);
}

TEST(QLib4GraphicLibJPEG, GarbageIsRefusedInGermanWithTheLibraryMessage)
{
    // The three cases stop at different points: no data at all, a wrong start (0x6e 0x6f are the
    // letters "no"), and a start marker followed directly by the end marker.
    const struct {
        QByteArray Data;
        const char* Reason;
        const char* Message;
    } cases[] = {
        {QByteArray(), "Die Datei ist leer.", "Empty input file"},
        {QByteArray("not a jpeg at all"), "Die Datei enthält kein JPEG-Bild.", "Not a JPEG file: starts with 0x6e 0x6f"},
        {QByteArray::fromHex("FFD8FFD9"), "Die JPEG-Daten enthalten kein Bild.", "JPEG datastream contains no image"},
    };
    for (const auto& c : cases) {
        TMemoryStream ms(c.Data);
        TBitmap32 b(4, 4);
        try {
            ReadJPEG(&ms, b, 0);
            ADD_FAILURE() << "no error for " << c.Data.toHex().toStdString();
        } catch (const EJPEGError& e) {
            EXPECT_EQ(e.LibraryText(), QString::fromLatin1(c.Message));
            // The reason goes through fromUtf8 because it can hold umlauts, as in "enthält". The
            // library's text is plain ASCII.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Reason) + QStringLiteral("\r\n(") + QString::fromLatin1(c.Message) + u')');
        }
        EXPECT_TRUE(b.Empty());
    }
}

// A huge declared size is refused before anything is allocated.
TEST(QLib4GraphicLibJPEG, HugeDeclaredSizeIsRefused)
{
    QByteArray jpg = MakeJpeg(16, 16);
    // Finds the baseline frame header. After the two marker bytes come two bytes of length and one
    // of precision, so the height is at offset 5 and the width at offset 7, each with the high
    // byte first.
    const qsizetype sof = jpg.indexOf(QByteArray::fromHex("FFC0"));
    ASSERT_GT(sof, 0);
    // height and width 65000 x 65000
    jpg[sof + 5] = char(0xFD);
    // 0xFDE8 is 253 * 256 + 232 = 65000.
    jpg[sof + 6] = char(0xE8);
    jpg[sof + 7] = char(0xFD);
    jpg[sof + 8] = char(0xE8);
    // The message names the declared 65000 at each scale, although scale 3 would give a picture of
    // only 8125 x 8125. A smaller output does not get around the limit.
    for (int scale = 0; scale <= 3; ++scale) {
        TMemoryStream ms(jpg);
        TBitmap32 b;
        try {
            ReadJPEG(&ms, b, scale);
            ADD_FAILURE() << "accepted at scale " << scale;
        } catch (const EJPEGError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Das Bild ist zu groß (65000 x 65000 Pixel)"));
        }
        EXPECT_TRUE(b.Empty());
    }
}

// A failing stream's own exception comes back to the caller, unchanged,
// from inside the library's callbacks.
TEST(QLib4GraphicLibJPEG, StreamExceptionsPassThroughTheLibrary)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    const QByteArray full = FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    {
        // TFailingStream is a memory stream, which is read in place: wrap it.
        class TWrapped : public TStream {
        public:
            // Hides the memory stream behind a plain TStream, so that the decoder has to call
            // Read() and can meet the limit. The wrapper does not own S; fs is declared first and
            // outlives it.
            explicit TWrapped(TStream* s) : S(s) {}
            int64_t Read(void* b, int64_t n) override { return S->Read(b, n); }
            int64_t Write(const void* b, int64_t n) override { return S->Write(b, n); }
            int64_t Seek(int64_t o, TSeekOrigin w) override { return S->Seek(o, w); }
            int64_t Size() override { return S->Size(); }
            void SetSize(int64_t n) override { S->SetSize(n); }
            TStream* S;
        };
        // The limit lies well inside the file, so that the error comes while the library is asking
        // for more data.
        TFailingStream fs(full, 20000);
        TWrapped w(&fs);
        TBitmap32 b;
        try {
            ReadJPEG(&w, b, 0);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            // The handler takes EReadError, not EJPEGError: a failing stream is reported as such
            // and not as a broken picture.
            EXPECT_EQ(e.Message(), QStringLiteral("Lesefehler im Test"));
        }
        EXPECT_TRUE(b.Empty());
    }
    {
        const TBitmap32 pic = Decode(full, 0);
        // The stream starts empty, so the limit counts encoded bytes. The picture has to encode to
        // more than 10000 bytes for the error to occur.
        TFailingStream fs(QByteArray(), 10000);
        try {
            WriteJPEG(pic, &fs, 90);
            ADD_FAILURE() << "no error";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Schreibfehler im Test"));
        }
    }
}

// The stream is left right behind the picture, whether it is read in place
// (memory stream) or in blocks.
TEST(QLib4GraphicLibJPEG, StreamEndsBehindThePicture)
{
    const QByteArray jpg = MakeJpeg(64, 48);
    // The four bytes in front show that decoding starts at the current position and not at the
    // start of the stream. The long tail gives a decoder that reads in blocks something to read
    // too far into.
    const QByteArray data = QByteArray("HEAD") + jpg + QByteArray(10000, 'x');
    {
        TMemoryStream ms(data);
        ms.SetPosition(4);
        TBitmap32 b;
        ReadJPEG(&ms, b, 1);
        EXPECT_EQ(ms.Position(), 4 + jpg.size());
    }
    {
        TBlockStream bs(data);
        bs.SetPosition(4);
        TBitmap32 b;
        ReadJPEG(&bs, b, 0);
        // A block may reach into the tail, so the position has to be set back to the byte after
        // the end marker.
        EXPECT_EQ(bs.Position(), 4 + jpg.size());
        EXPECT_EQ(b.Width(), 64);
    }
    {
        TMemoryStream ms(data);
        ms.SetPosition(4);
        QImage img;
        // The return value is the length of the JPEG data alone, without the four bytes skipped
        // before it.
        EXPECT_EQ(ReadJPEG24(&ms, img), jpg.size());
        EXPECT_EQ(img.format(), QImage::Format_RGB888);
    }
}

// Our encode: baseline, restart interval 2, the comment, appended at the
// stream's position, readable by djpeg and close to the original.
TEST(QLib4GraphicLibJPEG, WriteJpegRoundTrip)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("djpeg");
    FX_REQUIRE_TOOL("rdjpgcom");
    const TBitmap32 pic = Decode(FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg")), 0);
    ASSERT_FALSE(pic.Empty());
    TMemoryStream ms;
    // Six bytes already in the stream have to survive the encode; mid(6) below cuts them off
    // again.
    ms.WriteBytes("prefix");
    WriteJPEG(pic, &ms, 92);
    const QByteArray all = ms.Bytes();
    ASSERT_TRUE(all.startsWith("prefix"));
    const QByteArray jpg = all.mid(6);
    EXPECT_TRUE(jpg.startsWith(QByteArray::fromHex("FFD8")));
    EXPECT_TRUE(jpg.endsWith(QByteArray::fromHex("FFD9")));
    // The restart marker segment in full: marker FFDD, length 4, interval 2.
    EXPECT_TRUE(jpg.contains(QByteArray::fromHex("FFDD00040002"))) << "restart interval 2";
    EXPECT_TRUE(jpg.contains(QByteArray::fromHex("FFC0"))) << "baseline frame";
    // The length 0x19 is 25: two bytes for the length field itself and 23 for the text. The text
    // has 22 letters and spaces plus its terminating zero, which is why the size is passed
    // explicitly.
    EXPECT_TRUE(jpg.contains(QByteArray::fromHex("FFFE0019") + QByteArray("Created with WriteJPEG", 23)));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.jpg"));
    {
        // The inner block closes the file, so that all data is on disk before the tools open it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpg);
    }
    QByteArray comment;
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("rdjpgcom"), {file}, &comment), 0);
    // rdjpgcom shows the comment's terminating zero as \000.
    EXPECT_EQ(comment.trimmed(), QByteArray("Created with WriteJPEG\\000"));

    TPnm ref;
    ASSERT_TRUE(DjpegFloat(file, 0, ref, true));
    // The reference is djpeg's decode of our file. The original can only be close to it, as JPEG
    // loses detail, but our own decoder has to agree with it exactly.
    const TBitmap32 back = PnmToBitmap(ref);
    EXPECT_GT(Psnr(pic, back), 35.0);
    // And our own decoder reads the same pixels as djpeg.
    EXPECT_EQ(Psnr(Decode(jpg, 0), back), 99.0);
}

TEST(QLib4GraphicLibJPEG, QualityAndEmptyBitmap)
{
    TBitmap32 b(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * y) & 0xFF)));
    // Each quality has to give a larger file than the one before. Starting from zero also demands
    // that the first one is not empty.
    qsizetype last = 0;
    for (const int q : {5, 50, 95}) {
        TMemoryStream ms;
        WriteJPEG(b, &ms, q);
        EXPECT_GT(ms.Size(), last) << q;
        last = ms.Size();
    }
    TMemoryStream ms;
    // A bitmap without pixels is refused with the codec's own error type.
    EXPECT_THROW(WriteJPEG(TBitmap32(), &ms, 90), EJPEGError);
}

// The 24-bit path of the older code: accurate DCT with smooth chroma, equal
// to djpeg's default; grey scale writes one component.
TEST(QLib4GraphicLibJPEG, Plain24BitCodec)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("djpeg");
    const QString file = FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg");
    TMemoryStream ms(FxTest::ReadFile(file));
    QImage img;
    ReadJPEG24(&ms, img);
    QByteArray out;
    // No -dct and no -nosmooth here, unlike DjpegFloat: this path is measured against djpeg's
    // defaults.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file}, &out), 0);
    TPnm ref;
    ASSERT_TRUE(ParsePnm(out, ref));
    ASSERT_EQ(img.width(), ref.Width);
    ASSERT_EQ(img.height(), ref.Height);
    // Rows are compared one by one because QImage pads each row to a multiple of four bytes and
    // the PNM data does not: a width of 5 takes 15 bytes there and 16 in the image. The loop ends
    // at the first difference.
    bool same = true;
    for (int y = 0; y < img.height() && same; ++y)
        same = std::memcmp(img.constScanLine(y), ref.Pixels.constData() + y * ref.Width * 3, size_t(ref.Width) * 3) == 0;
    EXPECT_TRUE(same);

    TMemoryStream gray;
    // The stream was empty, so the returned byte count has to equal its whole size.
    const int64_t n = WriteJPEG24(img, &gray, 80, true);
    EXPECT_EQ(n, gray.Size());
    const qsizetype sof = gray.Bytes().indexOf(QByteArray::fromHex("FFC0"));
    ASSERT_GT(sof, 0);
    // Offset 9 in the frame header, behind marker, length, precision, height and width, holds the
    // number of components.
    EXPECT_EQ(uint8_t(gray.Bytes()[sof + 9]), 1) << "one component";
    // The comment belongs to WriteJPEG; the 24-bit writer leaves it out.
    EXPECT_FALSE(gray.Bytes().contains("Created with WriteJPEG"));
}

// Decodes and encodes on many threads at once give the same results as one.
TEST(QLib4GraphicLibJPEG, ParallelUse)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    const QByteArray data = FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    // The reference picture and its encode are made before any thread starts. The threads share
    // them, and the input data, for reading only.
    const TBitmap32 ref = Decode(data, 1);
    TMemoryStream refOut;
    WriteJPEG(ref, &refOut, 85);
    // The threads add up their mismatches here, and the main thread checks the sum once.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const TBitmap32 b = Decode(data, 1);
                TMemoryStream out;
                WriteJPEG(b, &out, 85);
                // Both directions are checked: the pixels must equal the reference, for which Psnr
                // gives 99.0 in these tests, and the encoded bytes must be identical.
                if (Psnr(b, ref) != 99.0 || out.Bytes() != refOut.Bytes())
                    ++bad;
            }
        });
    // Joining comes before the check, so that the count is final, and before the end of the test,
    // because the threads use its local variables by reference.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}
