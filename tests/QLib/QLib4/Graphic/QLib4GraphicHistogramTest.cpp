/*
 * Checks the counting of pixel levels per channel and the drawing of those counts as bars.
 * Calculate fills 256 bins each for red, green, blue and the master channel, from a TBitmap32 or
 * from a 24-bit QImage, and Show paints one column per level from them. The two inputs form the
 * master level differently, so their master counts can't be compared with each other. The maximum
 * that scales the bars leaves out the two end bins, so many clipped pixels don't flatten the rest.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicHistogram.h"

#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include "GraphicTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace QLib4GraphicHistogram;
using namespace QLib4GraphicUtils;
using namespace GraphicTest;

TEST(QLib4GraphicHistogram, PureRedPixel)
{
    TBitmap32 b(1, 1);
    b.SetPixel(0, 0, Color32(255, 0, 0));
    TQLHistogram h;
    h.Calculate(&b);
    EXPECT_TRUE(h.IsValid());
    EXPECT_EQ(h.GetValue(ctRed, 255), 1u);
    EXPECT_EQ(h.GetValue(ctGreen, 0), 1u);
    EXPECT_EQ(h.GetValue(ctBlue, 0), 1u);
    // The 32-bit form uses a weighted grey, and 60 agrees with a red weight of 61/256. The 24-bit
    // form below takes the plain mean, 255 / 3 = 85.
    EXPECT_EQ(h.GetValue(ctMaster, 60), 1u);
    EXPECT_EQ(h.Width(), 0) << "only the 24-bit form records the size";

    QImage img(1, 1, QImage::Format_RGB888);
    img.fill(QColor(255, 0, 0));
    h.Calculate(&img);
    EXPECT_EQ(h.GetValue(ctMaster, 85), 1u);
    EXPECT_EQ(h.GetValue(ctRed, 255), 1u);
    EXPECT_EQ(h.Width(), 1);
    // The same colour stored blue first: the count has to follow the colour, not the byte
    // position.
    QImage bgr(1, 1, QImage::Format_BGR888);
    bgr.fill(QColor(255, 0, 0));
    h.Calculate(&bgr);
    EXPECT_EQ(h.GetValue(ctRed, 255), 1u);
}

TEST(QLib4GraphicHistogram, StatisticsAndInvalidInput)
{
    TBitmap32 b(4, 1);
    // As red levels these have the mean 50 / 4 = 12.5, and bin 10 is the fullest with 2. Blue is
    // 255 in all four pixels, which the maximum skips but the average includes.
    const uint8_t v[4] = {0, 10, 10, 30};
    for (int x = 0; x < 4; ++x)
        b.SetPixel(x, 0, Color32(v[x], v[x], 255));
    TQLHistogram h;
    h.Calculate(&b);
    EXPECT_EQ(h.GetMaxValue(ctRed), 2u);
    EXPECT_DOUBLE_EQ(h.GetAverage(ctRed), 12.5);
    EXPECT_EQ(h.GetMaxValue(ctBlue), 0u) << "bins 0 and 255 are left out of the maximum";
    EXPECT_DOUBLE_EQ(h.GetAverage(ctBlue), 255.0);

    h.Invalidate();
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.GetValue(ctRed, 10), 2u) << "Invalidate keeps the counts";

    TBitmap32 empty;
    // Unlike Invalidate, a Calculate without pixels also sets the counts back to 0.
    h.Calculate(&empty);
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.GetValue(ctRed, 10), 0u);
    h.Calculate(static_cast<const TBitmap32*>(nullptr));
    EXPECT_FALSE(h.IsValid());
    QImage argb(3, 3, QImage::Format_ARGB32);
    argb.fill(Qt::red);
    h.Calculate(&argb);
    EXPECT_FALSE(h.IsValid()) << "not 24 bits per pixel";
}

// The R, G, B counts of a real photo against Python PIL's Image.histogram().
TEST(QLib4GraphicHistogram, RealPhotoAgainstPil)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    const QString python = QStringLiteral("/usr/bin/python3");
    if (FxTest::RunTool(python, {QStringLiteral("-c"), QStringLiteral("import PIL")}) != 0)
        GTEST_SKIP() << "needs python3-pil";
    TMemoryStream ms(FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg")));
    QImage img;
    QLib4GraphicLibJPEG::ReadJPEG24(&ms, img);
    QTemporaryDir dir;
    // PIL gets the decoded pixels as a PPM, which is lossless, and not the JPEG. Otherwise small
    // differences between two JPEG decoders would show up as wrong counts.
    const QString ppm = dir.filePath(QStringLiteral("p.ppm"));
    ASSERT_TRUE(img.save(ppm, "PPM"));
    QByteArray out;
    ASSERT_EQ(FxTest::RunTool(python,
                              {QStringLiteral("-c"),
                               QStringLiteral("import sys, json; from PIL import Image; "
                                              "print(json.dumps(Image.open(sys.argv[1]).convert('RGB').histogram()))"),
                               ppm},
                              &out),
              0);
    const QJsonArray pil = QJsonDocument::fromJson(out).array();
    // PIL returns one flat list of 3 * 256 counts: all reds, then greens, then blues.
    ASSERT_EQ(pil.size(), 768);

    TQLHistogram h24, h32;
    h24.Calculate(&img);
    const TBitmap32 b32(img);
    h32.Calculate(&b32);
    // Mismatches are summed up over 1536 comparisons instead of being reported one by one. The
    // channel is c + 1 because 0 is the master, which PIL's list doesn't have.
    int diff = 0;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const uint32_t expected = uint32_t(pil[c * 256 + i].toInt());
            diff += h24.GetValue(TQLChannelTyp(c + 1), i) != expected;
            diff += h32.GetValue(TQLChannelTyp(c + 1), i) != expected;
        }
    EXPECT_EQ(diff, 0);
    EXPECT_EQ(h24.Width(), 500);
    EXPECT_EQ(h24.Height(), 375);
}

namespace {

// Painted bars: the lit pixel count of every column.
std::vector<int> Columns(const QImage& AImg)
{
    // Whatever isn't pure white counts as lit, so a picture has to be filled with white before the
    // bars are painted.
    std::vector<int> r(size_t(AImg.width()), 0);
    for (int x = 0; x < AImg.width(); ++x)
        for (int y = 0; y < AImg.height(); ++y)
            r[size_t(x)] += AImg.pixelColor(x, y) != QColor(Qt::white);
    return r;
}

}   // namespace

TEST(QLib4GraphicHistogram, ShowBars)
{
    // bins 0: 8 pixels, 128: 2, 255: 1 -> maximum 2 (bin 128)
    TBitmap32 b(11, 1);
    for (int x = 0; x < 8; ++x)
        b.SetPixel(x, 0, Color32(0, 0, 0));
    b.SetPixel(8, 0, Color32(128, 128, 128));
    b.SetPixel(9, 0, Color32(128, 128, 128));
    b.SetPixel(10, 0, Color32(255, 255, 255));
    TQLHistogram h;
    h.Calculate(&b);
    ASSERT_EQ(h.GetMaxValue(ctRed), 2u);

    QImage img(300, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is read.
        QPainter p(&img);
        // 256 columns (Left 10 .. Right 265), 100 pixels high (Top 10, Bottom 110)
        h.Show(ctRed, p, Rect(10, 10, 265, 110));
        h.Show(ctRed, p, Rect(5, 5, 5, 50));   // no width: nothing, no crash
    }
    // A bar is count / maximum * 100 rows high and cut at 100. Bin 255 gives 1 / 2 and so 50 rows,
    // while bin 0 would need 400.
    const std::vector<int> cols = Columns(img);
    EXPECT_EQ(cols[10], 100) << "bin 0 is clamped to the top";
    EXPECT_EQ(cols[10 + 128], 100);
    EXPECT_EQ(cols[10 + 100], 0);
    EXPECT_EQ(cols[10 + 255], 50);
    EXPECT_EQ(img.pixelColor(10 + 128, 60), QColor(128, 0, 0));
    // Row 9 lies just above Top, so even a full bar must leave it white.
    EXPECT_EQ(img.pixelColor(10 + 128, 9), QColor(Qt::white));

    // Through a curve that halves every level: everything lands in the
    // lower half; bin 64 gets the two 128s.
    QImage img2(300, 120, QImage::Format_RGB32);
    img2.fill(Qt::white);
    {
        QPainter p(&img2);
        h.Show(ctMaster, p, Rect(10, 10, 265, 110), [](double x) { return x / 2; });
    }
    const std::vector<int> c2 = Columns(img2);
    // The scale is still 100 rows for 2 pixels, so the single pixel moved from 255 to 128 gives
    // 50.
    EXPECT_EQ(c2[10 + 64], 100);
    EXPECT_EQ(c2[10 + 128], 50) << "255 / 2 = 127.5 rounds to 128";
    EXPECT_EQ(c2[10 + 200], 0);
}

TEST(QLib4GraphicHistogram, OnlyClippedPixelsShowNothing)
{
    TBitmap32 b(2, 1);
    b.SetPixel(0, 0, Color32(0, 0, 0));
    b.SetPixel(1, 0, Color32(255, 255, 255));
    TQLHistogram h;
    h.Calculate(&b);
    // Both pixels lie in the end bins, so the maximum is 0 and there is no scale to draw by. Even
    // the bins that hold a count must then stay unpainted.
    EXPECT_EQ(h.GetMaxValue(ctMaster), 0u);
    QImage img(100, 50, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        h.Show(ctMaster, p, Rect(0, 0, 99, 49));
    }
    for (const int c : Columns(img))
        EXPECT_EQ(c, 0);
}
