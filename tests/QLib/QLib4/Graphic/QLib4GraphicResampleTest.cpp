// Resamplers, quarter turns and the fill rotation: exact sizes, constant
// pictures stay constant, a real photo resized like ImageMagick's and
// libvips' cubic filters, geometry of the turns.
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"

#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include "GraphicTestUtil.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using namespace QLib4GraphicResample;
using namespace QLib4GraphicUtils;
using namespace GraphicTest;

namespace {

// Reads a camera sample, so a test has to ask for the samples before it calls this.
TBitmap32 Photo()
{
    TMemoryStream ms(FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg")));
    TBitmap32 b;
    QLib4GraphicLibJPEG::ReadJPEG(&ms, b, 0);
    return b;
}

// The channel values wrap at 256, which gives sharp jumps as well as ramps: at x = 20, y = 0 red
// is 260 and is stored as 4. The result depends on the size alone, so a second call gives an
// identical picture to compare with.
TBitmap32 Pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 13 + y), uint8_t(y * 7), uint8_t(x * y)));
    return b;
}

QByteArray ToPpm(const TBitmap32& B)
{
    // Binary PPM: a text header and then three bytes per pixel in the order red, green, blue.
    // Alpha is dropped.
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(B.Width()).arg(B.Height()).toLatin1();
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const TColor32 p = B.Pixel(x, y);
            out.append(char((p >> 16) & 0xFF)).append(char((p >> 8) & 0xFF)).append(char(p & 0xFF));
        }
    return out;
}

TBitmap32 ReadPnmFile(const QString& AName)
{
    TPnm p;
    // A file that cannot be parsed gives an empty bitmap and no error.
    if (!ParsePnm(FxTest::ReadFile(AName), p))
        return TBitmap32();
    return PnmToBitmap(p);
}

}   // namespace

TEST(QLib4GraphicResample, ExactSizesAndConstantPictures)
{
    // The pairs cover a plain reduction, one axis enlarged while the other shrinks (37 to 500, 53
    // to 11), a single pixel spread out, a whole picture gathered into one pixel, an unchanged
    // size, and a strong reduction along one axis only.
    const struct {
        int SW, SH, DW, DH;
    } sizes[] = {{400, 300, 133, 100}, {37, 53, 500, 11}, {1, 1, 9, 7}, {640, 480, 1, 1}, {5, 5, 5, 5}, {3000, 2, 7, 2}};
    for (const TResamplerKind kind : {TResamplerKind::rkDraft, TResamplerKind::rkCubic}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << s.SW << "x" << s.SH << " -> " << s.DW << "x" << s.DH << " kind "
                                            << int(kind));
            TBitmap32 src(s.SW, s.SH);
            // A constant picture stays constant only if the filter weights add up to exactly one
            // after rounding. The 254 leaves room for an error of one upwards, which a 255 would
            // hide by saturating.
            src.Clear(Color32(17, 130, 254, 255));
            TBitmap32 dst;
            Resample(src, dst, s.DW, s.DH, kind);
            ASSERT_EQ(dst.Width(), s.DW);
            ASSERT_EQ(dst.Height(), s.DH);
            int off = 0;
            // Alpha is part of the comparison, so it has to stay at 255 too.
            for (int i = 0; i < s.DW * s.DH; ++i)
                off += dst.Bits()[i] != Color32(17, 130, 254, 255);
            EXPECT_EQ(off, 0);
        }
    }
}

TEST(QLib4GraphicResample, SameSizeKeepsThePicture)
{
    // With equal sizes each target pixel lies exactly on a source pixel, so neither filter may
    // blend in a neighbour.
    const TBitmap32 src = Pattern(61, 47);
    for (const TResamplerKind kind : {TResamplerKind::rkDraft, TResamplerKind::rkCubic}) {
        TBitmap32 dst;
        Resample(src, dst, 61, 47, kind);
        EXPECT_EQ(Psnr(src, dst), 99.0) << int(kind);
    }
}

TEST(QLib4GraphicResample, ResizeLongSideAndSameBitmap)
{
    // S is the new long side and the other side follows in proportion: 3000 * 500 / 4000 = 375.
    // For 1000 x 5 the short side would be 5 * 100 / 1000 = 0.5, which counts as 0, and then the
    // width is expected to be 0 as well.
    const struct {
        int W, H, S, EW, EH;
    } cases[] = {{4000, 3000, 500, 500, 375}, {3000, 4000, 500, 375, 500}, {300, 300, 100, 100, 100},
                 {1000, 5, 100, 100, 0}};
    for (const auto& c : cases) {
        TBitmap32 src(c.W, c.H);
        src.Clear(clWhite32);
        // Set to cubic first, so that the check below can see that the call switches the source's
        // own setting to draft.
        src.SetResampler(TResamplerKind::rkCubic);
        TBitmap32 dst;
        ResizeLongSide(src, dst, c.S);
        EXPECT_EQ(dst.Width(), c.EH == 0 ? 0 : c.EW) << c.W << "x" << c.H;
        EXPECT_EQ(dst.Height(), c.EH);
        EXPECT_EQ(src.Resampler(), TResamplerKind::rkDraft) << "the draft resampler stays set";
    }
    TBitmap32 b = Pattern(80, 60);
    // Source and target are the same object, so the old pixels must stay readable until the new
    // ones are complete.
    ResizeBitmap32(b, b, 40, 30);
    EXPECT_EQ(b.Width(), 40);
    EXPECT_EQ(b.Height(), 30);
}

// The draft resampler averages whole blocks when it reduces by an integer.
TEST(QLib4GraphicResample, DraftAveragesBlocks)
{
    TBitmap32 src(4, 2);
    // The left block is (0 + 100 + 20 + 80) / 4 = 50 and the right one (200 + 40 + 0 + 0) / 4 =
    // 60. All three channels are equal, so looking at the lowest byte is enough.
    const uint8_t v[2][4] = {{0, 100, 200, 40}, {20, 80, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, Color32(v[y][x], v[y][x], v[y][x]));
    TBitmap32 dst;
    Resample(src, dst, 2, 1, TResamplerKind::rkDraft);
    EXPECT_EQ(dst.Pixel(0, 0) & 0xFF, 50u);
    EXPECT_EQ(dst.Pixel(1, 0) & 0xFF, 60u);
}

// A real photo reduced and enlarged with our cubic filter against
// ImageMagick's Catmull-Rom (called by its Debian name: a plain "convert" on
// PATH may be something else) and libvips' cubic reduction.
TEST(QLib4GraphicResample, CubicMatchesImageMagickAndVips)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    const TBitmap32 photo = Photo();
    ASSERT_FALSE(photo.Empty());
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.ppm"));
    // PPM stores the pixels without loss, so the other tools start from the same picture as our
    // filter.
    ASSERT_TRUE(FxTest::WriteFile(in, ToPpm(photo)));
    const struct {
        int W, H;
    } sizes[] = {{150, 200}, {281, 375}, {600, 800}};
    // Either tool is enough for a result. The flag records whether any comparison took place.
    bool ranOne = false;
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.W << "x" << s.H);
        TBitmap32 ours;
        Resample(photo, ours, s.W, s.H, TResamplerKind::rkCubic);
        if (FxTest::HaveTool(QStringLiteral("convert-im6.q16"))) {
            const QString out = dir.filePath(QStringLiteral("im.ppm"));
            // The "!" after the size makes ImageMagick use exactly this width and height instead
            // of keeping the proportions.
            ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert-im6.q16"),
                                      {in, QStringLiteral("-filter"), QStringLiteral("Catrom"), QStringLiteral("-resize"),
                                       QStringLiteral("%1x%2!").arg(s.W).arg(s.H), out}),
                      0);
            // The check asks for closeness and not for equal pixels, since each program rounds in
            // its own way.
            const double psnr = Psnr(ours, ReadPnmFile(out));
            EXPECT_GT(psnr, 45.0) << "ImageMagick";
            ranOne = true;
        }
        // libvips is compared for reductions only, as its kernel option concerns shrinking.
        if (FxTest::HaveTool(QStringLiteral("vips")) && s.W < photo.Width()) {
            const QString out = dir.filePath(QStringLiteral("vips.ppm"));
            const double scale = double(s.W) / photo.Width();
            // vips takes factors instead of a target size. Seventeen digits carry a double through
            // text unchanged, so the factor does not drift and cost a pixel; the width is checked
            // below all the same.
            ASSERT_EQ(FxTest::RunTool(QStringLiteral("vips"),
                                      {QStringLiteral("resize"), in, out, QString::number(scale, 'g', 17),
                                       QStringLiteral("--vscale"), QString::number(double(s.H) / photo.Height(), 'g', 17),
                                       QStringLiteral("--kernel"), QStringLiteral("cubic")}),
                      0);
            const TBitmap32 v = ReadPnmFile(out);
            ASSERT_EQ(v.Width(), s.W);
            EXPECT_GT(Psnr(ours, v), 45.0) << "libvips";
            ranOne = true;
        }
    }
    // Without either tool nothing was compared, so the test reports a skip and not a pass.
    if (!ranOne)
        GTEST_SKIP() << "needs ImageMagick (imagemagick) or libvips (libvips-tools)";
}

TEST(QLib4GraphicResample, StretchTransferClips)
{
    TBitmap32 dst(10, 10);
    dst.Clear(clBlack32);
    TBitmap32 src(4, 4);
    src.Clear(clWhite32);
    // The target rectangle reaches from x = -5 to 8, the clip from 0 to 6, so columns 0 to 5 and
    // rows 2 to 5 are drawn. Right and bottom edges are exclusive: (5, 5) is the last white pixel,
    // (6, 3) lies in the target but outside the clip.
    StretchTransfer(dst, Rect(-5, 2, 8, 6), Rect(0, 0, 6, 10), src, Rect(0, 0, 4, 4), TResamplerKind::rkDraft);
    EXPECT_EQ(dst.Pixel(0, 2), clWhite32);
    EXPECT_EQ(dst.Pixel(5, 5), clWhite32);
    EXPECT_EQ(dst.Pixel(6, 3), clBlack32) << "outside the clip";
    EXPECT_EQ(dst.Pixel(3, 1), clBlack32) << "above the target";
    EXPECT_EQ(dst.Pixel(3, 6), clBlack32) << "below the target";

    // Drawing a part of a bitmap over itself reads the original pixels.
    const TBitmap32 orig = Pattern(40, 30);
    // The expected result is drawn between two separate bitmaps, where reading and writing cannot
    // disturb each other.
    TBitmap32 expected(40, 30);
    StretchTransfer(expected, Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), orig, Rect(0, 0, 20, 15),
                    TResamplerKind::rkCubic);
    // The copy shares its pixels with orig until one of them is written. Drawing into self has to
    // separate the two first, or orig would change along with it.
    TBitmap32 self = orig;
    StretchTransfer(self, Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), self, Rect(0, 0, 20, 15), TResamplerKind::rkCubic);
    EXPECT_EQ(Psnr(self, expected), 99.0);
    EXPECT_EQ(Psnr(orig, Pattern(40, 30)), 99.0) << "the shared copy is untouched";
}

TEST(QLib4GraphicResample, QuarterTurns)
{
    // 3 x 2: a b c / d e f
    TBitmap32 src(3, 2);
    // Each pixel carries its index in the lowest byte, a = 0 to f = 5, so the tables below can
    // list where each one ends up.
    for (int i = 0; i < 6; ++i)
        src.Bits()[i] = 0xFF000000u | uint32_t(i);
    // Expected lists the target row by row. For a90 the right column c, f becomes the top row,
    // hence 2, 5 first; for a270 the left column becomes the top row from bottom to top, hence 3,
    // 0.
    const struct {
        TAngle90 Angle;
        int W, H;
        uint32_t Expected[6];
    } cases[] = {
        // counter-clockwise: top-left becomes bottom-left
        {a90, 2, 3, {2, 5, 1, 4, 0, 3}},
        {a180, 3, 2, {5, 4, 3, 2, 1, 0}},
        // clockwise: top-left becomes top-right
        {a270, 2, 3, {3, 0, 4, 1, 5, 2}},
        {a0, 3, 2, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        TBitmap32 dst;
        Rotate90(src, dst, c.Angle);
        ASSERT_EQ(dst.Width(), c.W);
        ASSERT_EQ(dst.Height(), c.H);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(dst.Bits()[i] & 0xFF, c.Expected[i]) << int(c.Angle) << " at " << i;
    }
    // A large picture turned four times comes back (the tiled path).
    TBitmap32 big = Pattern(301, 157);
    // Both sides are odd and differ, so tiles of an even size leave a rest at the edges and
    // mixed-up sides would show. Source and target are the same bitmap in each turn.
    TBitmap32 t = big;
    for (int i = 0; i < 4; ++i)
        Rotate90(t, t, a90);
    EXPECT_EQ(Psnr(big, t), 99.0);
    // A turn and its opposite must cancel out. If both angles turned the same way, the picture
    // would come back upside down.
    Rotate90(big, t, a90);
    Rotate90(t, t, a270);
    EXPECT_EQ(Psnr(big, t), 99.0);
}

TEST(QLib4GraphicResample, AffineFromTriangles)
{
    TAffineMatrix m;
    // Three point pairs give six equations for the six unknowns of an affine map. The points of p
    // must not lie on one line.
    const TFloatPoint p[3] = {{1, 2}, {10, -3}, {4, 7}};
    const TFloatPoint q[3] = {{0, 0}, {100, 5}, {-20, 40}};
    AffineFromTriangles(m, p[0], p[1], p[2], q[0], q[1], q[2]);
    for (int i = 0; i < 3; ++i) {
        const TFloatPoint r = m.Map(p[i]);
        EXPECT_NEAR(r.X, q[i].X, 1e-9);
        EXPECT_NEAR(r.Y, q[i].Y, 1e-9);
    }
    IdentityMatrix(m);
    EXPECT_EQ(m.Map({3, 4}).X, 3);
    // These three points are on one line, so no single map is determined and the call has to
    // throw.
    EXPECT_THROW(AffineFromTriangles(m, {0, 0}, {1, 1}, {2, 2}, q[0], q[1], q[2]), Exception);
}

TEST(QLib4GraphicResample, RotateFill)
{
    for (const auto& size : {std::pair{120, 80}, std::pair{80, 120}, std::pair{64, 64}}) {
        const TBitmap32 src = Pattern(size.first, size.second);
        for (const TResamplerKind kind : {TResamplerKind::rkDraft, TResamplerKind::rkCubic}) {
            // The filter is chosen through the bitmap's own resampler setting, so a copy is
            // changed and src stays as the reference.
            TBitmap32 s = src;
            s.SetResampler(kind);
            TBitmap32 dst;
            RotateFill(s, dst, 0.0);
            EXPECT_EQ(Psnr(src, dst), 99.0) << "angle 0 keeps the picture";
        }
    }
    // An all-black picture: any white left in the result would be a corner
    // that the rotation did not cover.
    TBitmap32 src(200, 120);
    src.Clear(Color32(0, 0, 0));
    src.SetResampler(TResamplerKind::rkCubic);
    // Both directions, from a slight to a strong tilt. The size stays the same, so the picture has
    // to be enlarged until its turned corners reach beyond the frame.
    for (const double angle : {5.0, -5.0, 12.5, -30.0}) {
        TBitmap32 dst;
        RotateFill(src, dst, angle);
        ASSERT_EQ(dst.Width(), 200);
        ASSERT_EQ(dst.Height(), 120);
        // The three colour bytes are compared as one number. For grey that allows values up to
        // 0x20 and counts anything from 0x21 on.
        int white = 0;
        for (int i = 0; i < 200 * 120; ++i)
            white += (dst.Bits()[i] & 0xFFFFFF) > 0x202020;
        EXPECT_EQ(white, 0) << angle;
    }
    // The direction: a positive angle turns clockwise, so a dot right of the
    // centre moves down.
    TBitmap32 dot(101, 101);
    dot.Clear(clBlack32);
    // The dot is centred at (80, 50), 30 pixels right of the centre at (50, 50). Turned clockwise
    // by 20 degrees it moves down by 30 * sin 20 = 10 pixels, and the enlargement carries it
    // further out.
    for (int y = 48; y <= 52; ++y)
        for (int x = 78; x <= 82; ++x)
            dot.SetPixel(x, y, clWhite32);
    TBitmap32 r;
    RotateFill(dot, r, 20.0);
    // Mean row of the bright pixels, with y growing downwards. The check that n is above zero
    // comes before the division, in case the dot has left the picture.
    double sy = 0, n = 0;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            if ((r.Pixel(x, y) & 0xFF) > 128) {
                sy += y;
                ++n;
            }
    ASSERT_GT(n, 0);
    EXPECT_GT(sy / n, 52.0);

    TBitmap32 empty;
    EXPECT_THROW(RotateFill(empty, r, 3.0), Exception);
    TBitmap32 same = Pattern(50, 40);
    // Rotating a bitmap into itself has to work and keep its size.
    RotateFill(same, same, 7.0);
    EXPECT_EQ(same.Width(), 50);
}

TEST(QLib4GraphicResample, ResampleBitmapKeepsFormat)
{
    // Rows of 45 pixels take 135 bytes and are padded to 136, so the result is right only if the
    // row length is respected. The image is replaced in place.
    QImage img(90, 60, QImage::Format_RGB888);
    img.fill(QColor(10, 150, 250));
    ResampleBitmap(img, 45, 31);
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
    EXPECT_EQ(img.size(), QSize(45, 31));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(10, 150, 250));
}

TEST(QLib4GraphicResample, WideVectorsGiveTheSamePixels)
{
    // Noise with full-scale jumps, so that the cubic overshoot saturates at
    // both ends; sizes chosen for tap counts that are and are not multiples
    // of eight, widths with a rest after the last block of eight pixels, taps
    // that end at the bitmap's right edge, and a vertical filter too long for
    // the register set.
    TBitmap32 src(613, 419);
    // A fixed seed makes the noise the same on each run, so a difference can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // About one pixel in five is pure black or white, chosen by the lowest bit. The others
            // take their colour from the seed itself, with alpha forced to 255.
            src.SetPixel(x, y, (seed >> 8) % 5 == 0 ? ((seed & 1) ? 0xFF000000u : 0xFFFFFFFFu) : (seed | 0xFF000000u));
        }
    // The cubic filter spans four source pixels times the reduction: 613 / 306 = 2.0 gives eight
    // taps, 613 / 290 = 2.11 gives 8.5 and so nine or ten. From 419 rows to 3 the factor is about
    // 140, which makes the vertical filter longer than the picture is high.
    const struct {
        int W, H;
        TResamplerKind Kind;
        TRect SrcRect;   // empty: the whole bitmap through Resample
    } cases[] = {
        {306, 209, TResamplerKind::rkCubic, {}},    // about half: eight taps
        {290, 200, TResamplerKind::rkCubic, {}},    // nine or ten taps
        {613, 419, TResamplerKind::rkCubic, {}},    // same size
        {1001, 777, TResamplerKind::rkCubic, {}},   // enlarged: four taps
        {45, 3, TResamplerKind::rkCubic, {}},       // long filters, vertical beyond the registers
        {101, 67, TResamplerKind::rkDraft, {}},
        {1500, 900, TResamplerKind::rkDraft, {}},
        {77, 51, TResamplerKind::rkCubic, {600, 400, 613, 419}},   // a corner, taps at the edges
        {5, 7, TResamplerKind::rkCubic, {0, 0, 613, 419}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " from " << c.SrcRect.Width());
        TBitmap32 wide, narrow;
        // This first call is there to fetch the earlier setting, which holds beyond a single call;
        // the loop then sets its own value for each pass.
        const bool was = AllowWideVectors(true);
        for (int pass = 0; pass < 2; ++pass) {
            AllowWideVectors(pass == 0);
            TBitmap32& out = pass == 0 ? wide : narrow;
            // The default rectangle has a width of zero and selects the whole-bitmap path.
            if (c.SrcRect.Width() == 0) {
                Resample(src, out, c.W, c.H, c.Kind);
            } else {
                // StretchTransfer draws into an existing bitmap, so the target needs its size
                // first. Clearing gives both passes the same start, so that differences can come
                // only from the drawing.
                out.SetSize(c.W, c.H);
                out.Clear(clBlack32);
                StretchTransfer(out, Rect(0, 0, c.W, c.H), Rect(0, 0, c.W, c.H), src, c.SrcRect, c.Kind);
            }
        }
        // Restored before the assertions, because a failing ASSERT leaves the test at once and the
        // changed setting would carry over into later tests.
        AllowWideVectors(was);
        ASSERT_EQ(wide.Width(), c.W);
        ASSERT_EQ(narrow.Height(), c.H);
        int differ = 0;
        // Compares the bytes of each row, four per pixel with alpha, and counts rows instead of
        // pixels. A deviation of one level in one channel is enough to fail.
        for (int y = 0; y < c.H; ++y)
            differ += std::memcmp(wide.ScanLine(y), narrow.ScanLine(y), size_t(c.W) * 4) != 0;
        EXPECT_EQ(differ, 0) << "rows that differ";
    }
}
