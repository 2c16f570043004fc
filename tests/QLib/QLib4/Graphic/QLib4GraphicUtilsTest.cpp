/*
 * Checks drawing helpers by value and by pixel: arithmetic on angles, colours and rectangles
 * first, then bitmaps and image files, then what painter calls leave behind. Arithmetic with many
 * cases runs from tables of inputs and expected results. The drawing tests paint on a small black
 * canvas, end the painter and read single pixels on both sides of an edge, so a shape one pixel
 * too large or too small shows up. Colours that went through a JPEG are compared with a known
 * value only within a tolerance, since the format is lossy.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include "GraphicTestUtil.h"

#include <QTemporaryDir>

using namespace QLib4GraphicUtils;

TEST(QLib4GraphicUtils, AngleToAngle90)
{
    // Angles are reduced to 0..359 before the choice: -90 becomes 270, 450 becomes 90, and 3690 is
    // ten full turns plus 90.
    const struct {
        int32_t Degrees;
        TAngle90 Expected;
    } ok[] = {{0, a0}, {90, a90}, {180, a180}, {270, a270}, {-90, a270}, {450, a90}, {-720, a0}, {3690, a90}};
    for (const auto& c : ok)
        EXPECT_EQ(AngleToAngle90(c.Degrees), c.Expected) << c.Degrees;
    // The message names the reduced angle and not the argument, so -45 is reported as 315 and 361
    // as 1.
    const struct {
        int32_t Degrees;
        const char* Message;
    } bad[] = {{45, "Angle 45 not defined"}, {-45, "Angle 315 not defined"}, {361, "Angle 1 not defined"}};
    for (const auto& c : bad) {
        try {
            AngleToAngle90(c.Degrees);
            // Reached only if nothing was thrown. ADD_FAILURE records that and lets the loop go on
            // to the remaining rows, where FAIL would leave the test.
            ADD_FAILURE() << c.Degrees;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
}

TEST(QLib4GraphicUtils, ColoursAndChannelNames)
{
    uint8_t r, g, b;
    SplitColor(RGBColor(10, 20, 30), r, g, b);
    // Red sits in the lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E, read from the right. Color32
    // below has the opposite order, with red above blue and an opaque alpha of 0xFF on top, so the
    // two kinds of value cannot be exchanged.
    EXPECT_EQ(RGBColor(10, 20, 30), 0x1E140Au);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(Color32(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(ChannelTypName(ctMaster), QStringLiteral("Master"));
    EXPECT_EQ(ChannelTypName(ctBlue), QStringLiteral("Blue"));
}

TEST(QLib4GraphicUtils, Rectangles)
{
    EXPECT_EQ(RectWidth(Rect(10, 5, 40, 25)), 30);
    EXPECT_EQ(RectHeight(Rect(10, 5, 40, 25)), 20);
    EXPECT_TRUE(PointInRect({10, 25}, Rect(10, 5, 40, 25)));   // borders are inside
    EXPECT_TRUE(PointInRect({40, 5}, Rect(10, 5, 40, 25)));
    EXPECT_FALSE(PointInRect({41, 5}, Rect(10, 5, 40, 25)));
    EXPECT_TRUE(SameRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)));
    EXPECT_FALSE(SameRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 5)));
    EXPECT_TRUE(IsRectZero(TRect()));
    EXPECT_FALSE(IsRectZero(Rect(0, 0, 0, 1)));

    // Swapped edges are put in order, then a negative left or top is moved to 0. (10, 5, -20, 0)
    // becomes (-20, 0, 10, 5) and, shifted by 20, (0, 0, 30, 5). A rectangle already ordered and
    // not negative stays where it is, as the second row shows.
    const struct {
        TRect In, Out;
    } norm[] = {
        {Rect(10, 5, -20, 0), Rect(0, 0, 30, 5)},
        {Rect(5, 5, 10, 10), Rect(5, 5, 10, 10)},
        {Rect(-5, -7, 5, 3), Rect(0, 0, 10, 10)},
    };
    for (const auto& c : norm)
        EXPECT_EQ(NormalizeRect(c.In), c.Out);

    // The source is scaled to the largest size that keeps its proportions and is then centred.
    // 6000x4000 in 400x300 gives h = 400 * 4000 / 6000 = 267 rounded and top = (300 - 267) div 2 =
    // 16, hence the bottom at 283. A zero height in target or source gives the empty rectangle
    // instead of a division by zero.
    const struct {
        TRect Target;
        int32_t W, H;
        TRect Out;
    } fit[] = {
        {Rect(0, 0, 400, 300), 6000, 4000, Rect(0, 16, 400, 283)},
        {Rect(10, 10, 410, 310), 4000, 6000, Rect(110, 10, 310, 310)},
        {Rect(0, 0, 400, 0), 6000, 4000, TRect()},
        {Rect(0, 0, 400, 300), 6000, 0, TRect()},
        {Rect(0, 0, 400, 300), 400, 300, Rect(0, 0, 400, 300)},
        // h = 5 / 4 * 2 = 2.5 rounds to 2 (halves to even), top = (10 - 2) div 2
        {Rect(0, 0, 5, 10), 4, 2, Rect(0, 4, 5, 6)},
    };
    for (const auto& c : fit)
        EXPECT_EQ(FitRect(c.Target, c.W, c.H), c.Out) << c.W << "x" << c.H;

    // The corner (300, 200) turns to (-200, 300) with a90 and to (200, -300) with a270. Both
    // results are expected with the negative side moved back to 0, so they look the same. A half
    // turn about the centre maps the rectangle onto itself.
    EXPECT_EQ(RotateRect90(Rect(0, 0, 300, 200), a90, {0, 0}), Rect(0, 0, 200, 300));
    EXPECT_EQ(RotateRect90(Rect(0, 0, 300, 200), a270, {0, 0}), Rect(0, 0, 200, 300));
    EXPECT_EQ(RotateRect90(Rect(0, 0, 300, 200), a180, {150, 100}), Rect(0, 0, 300, 200));
    // The offset from the centre is (3, -2). a90 maps (dx, dy) to (-dy, dx) = (2, 3), which gives
    // (4, 6); a270 maps it to (dy, -dx) = (-2, -3), which gives (0, 0).
    EXPECT_EQ(RotatePoint90({5, 1}, a90, {2, 3}), (TPoint{4, 6}));
    EXPECT_EQ(RotatePoint90({5, 1}, a270, {2, 3}), (TPoint{0, 0}));
    // Four quarter turns bring a point back.
    TPoint p{7, -3};
    for (int i = 0; i < 4; ++i)
        p = RotatePoint90(p, a90, {11, 4});
    EXPECT_EQ(p, (TPoint{7, -3}));
}

TEST(QLib4GraphicUtils, Bitmap32)
{
    TBitmap32 b(3, 2);
    EXPECT_EQ(b.Image().format(), QImage::Format_RGB32);
    b.Clear(Color32(1, 2, 3));
    EXPECT_EQ(b.Pixel(2, 1), 0xFF010203u);
    EXPECT_EQ(b.ScanLine(1), b.Bits() + 3);   // rows are contiguous
    const uint8_t* bytes = b.Image().constBits();
    EXPECT_EQ(bytes[0], 3);   // B, G, R, A in memory
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 255);
    TBitmap32 copy = b;
    copy.SetPixel(0, 0, 0);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF010203u) << "copies do not share writes";
    // One zero dimension is enough to make the bitmap empty, and the width reads 0 although a
    // height of 5 was asked for.
    b.SetSize(0, 5);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

TEST(QLib4GraphicUtils, LoadBitmapFromFileByExtension)
{
    QTemporaryDir dir;
    QImage src(40, 30, QImage::Format_RGB888);
    src.fill(QColor(200, 100, 50));
    // The odd case in these names is deliberate: the loader chooses by extension and has to ignore
    // upper and lower case.
    const QString jpg = dir.filePath(QStringLiteral("pic.JPEG"));
    EXPECT_GT(SaveBitmapToJpegFile(src, jpg, 95, false), 0);
    const QString bmp = dir.filePath(QStringLiteral("pic.BmP"));
    ASSERT_TRUE(src.save(bmp, "BMP"));
    const QString png = dir.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(src.save(png, "PNG"));

    for (const QString& f : {jpg, bmp}) {
        // A new image in each pass, so that format and size cannot be left over from the file
        // before.
        QImage img;
        LoadBitmapFromFile(img, f);
        EXPECT_EQ(img.format(), QImage::Format_RGB888);
        EXPECT_EQ(img.size(), QSize(40, 30));
        const QColor c = img.pixelColor(20, 15);
        EXPECT_NEAR(c.red(), 200, 3);
        EXPECT_NEAR(c.green(), 100, 3);
        EXPECT_NEAR(c.blue(), 50, 3);
    }
    QImage img;
    try {
        LoadBitmapFromFile(img, png);
        ADD_FAILURE() << "png accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ungültige Dateiendung"));
    }
    // An accepted extension does not help when the file is absent: that has to throw as well.
    EXPECT_THROW(LoadBitmapFromFile(img, dir.filePath(QStringLiteral("missing.jpg"))), Exception);
}

TEST(QLib4GraphicUtils, JpegStreamsOfBitmaps)
{
    TBitmap32 b(32, 16);
    b.Clear(Color32(10, 200, 30));
    TMemoryStream ms;
    // Two foreign bytes put the JPEG at offset 2. This shows that saving starts at the current
    // position and returns only its own byte count, and that loading starts where the stream
    // stands.
    ms.WriteBytes("xx");
    const int64_t written = SaveBitmap32ToJpegStream(b, &ms, 90, false);
    EXPECT_EQ(written, ms.Size() - 2);
    ms.SetPosition(2);
    TBitmap32 back;
    LoadBitmap32FromJpegStream(back, &ms);
    EXPECT_EQ(ms.Position(), ms.Size());
    ASSERT_EQ(back.Width(), 32);
    EXPECT_EQ(back.Image().format(), QImage::Format_RGB32);
    const QColor c = QColor::fromRgb(back.Pixel(5, 5));
    EXPECT_NEAR(c.green(), 200, 4);

    TMemoryStream grey;
    SaveBitmap32ToJpegStream(b, &grey, 90, true);
    grey.SetPosition(0);
    QImage g;
    LoadBitmapFromJpegStream(g, &grey);
    const QColor gc = g.pixelColor(5, 5);
    // The source colour is strongly green, so equal channels can only come from the grey flag
    // passed when saving.
    EXPECT_EQ(gc.red(), gc.green());
    EXPECT_EQ(gc.green(), gc.blue());
}

namespace {

QImage Canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels, so the fill is what makes "still black" mean
    // "not painted".
    img.fill(Qt::black);
    return img;
}

}   // namespace

TEST(QLib4GraphicUtils, FillGradientRectStripes)
{
    {
        // ACount 0 is one stripe of the start colour, one pixel wider.
        QImage img = Canvas(20, 10);
        QPainter p(&img);
        FillGradientRect(p, RGBColor(10, 20, 30), RGBColor(250, 250, 250), 0, Rect(2, 1, 12, 6), true);
        p.end();
        EXPECT_EQ(img.pixelColor(2, 1), QColor(10, 20, 30));
        EXPECT_EQ(img.pixelColor(12, 5), QColor(10, 20, 30));
        EXPECT_EQ(img.pixelColor(13, 5), QColor(Qt::black));
        EXPECT_EQ(img.pixelColor(12, 6), QColor(Qt::black));
        EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::black));
    }
    {
        // Four horizontal bands over 8 rows, from (0,0,0) to (200,100,40).
        QImage img = Canvas(4, 12);
        QPainter p(&img);
        FillGradientRect(p, RGBColor(0, 0, 0), RGBColor(200, 100, 40), 4, Rect(0, 0, 4, 8), false);
        p.end();
        // Each band adds a quarter of the difference, 200 / 4 = 50, and covers two rows. The last
        // band therefore ends at 150 and not at the end colour, and it runs one row past the
        // rectangle, into row 8.
        const int expectRed[] = {0, 0, 50, 50, 100, 100, 150, 150, 150};
        for (int y = 0; y <= 8; ++y)
            EXPECT_EQ(img.pixelColor(1, y).red(), expectRed[y]) << y;
        EXPECT_EQ(img.pixelColor(1, 6).blue(), 30);
        EXPECT_EQ(img.pixelColor(1, 9), QColor(Qt::black));
    }
}

TEST(QLib4GraphicUtils, DrawGradientShadowGeometry)
{
    QImage img = Canvas(40, 40);
    QPainter p(&img);
    DrawGradientShadow(p, Rect(5, 5, 25, 25), 3, RGBColor(30, 30, 30), RGBColor(240, 240, 240));
    // A width of 0 must draw nothing; a trace of this red would break the pixel checks below.
    DrawGradientShadow(p, Rect(5, 5, 25, 25), 0, RGBColor(255, 0, 0), RGBColor(255, 0, 0));
    p.end();
    // step (240 - 30) div 3 = 70: rows 25, 26, 27 in 30, 100, 170
    EXPECT_EQ(img.pixelColor(8, 25), QColor(30, 30, 30));
    EXPECT_EQ(img.pixelColor(7, 25), QColor(Qt::black)) << "starts AWidth in from the left";
    EXPECT_EQ(img.pixelColor(15, 26), QColor(100, 100, 100));
    EXPECT_EQ(img.pixelColor(15, 27), QColor(170, 170, 170));
    EXPECT_EQ(img.pixelColor(15, 28), QColor(Qt::black));
    // In the first column the right strip begins at row 9, one pixel later than the bottom strip,
    // which already begins at column 8.
    EXPECT_EQ(img.pixelColor(25, 9), QColor(30, 30, 30));
    EXPECT_EQ(img.pixelColor(25, 8), QColor(Qt::black)) << "stops AWidth in from the top";
    EXPECT_EQ(img.pixelColor(27, 27), QColor(170, 170, 170)) << "the corner";
    EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::black)) << "inside stays";
}

TEST(QLib4GraphicUtils, SaveAndSetFontAndPen)
{
    QImage img = Canvas(10, 10);
    QPainter p(&img);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(9);
    p.setFont(f);
    p.setPen(QPen(QColor(1, 2, 3), 2, Qt::DashLine));

    TFontRec fr;
    SaveAndSetFont(p, QStringLiteral("Liberation Serif"), RGBColor(0, 0, 128), 16, fsBold | fsItalic, fr);
    EXPECT_EQ(fr.Name, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(fr.Size, 9);
    // QPainter draws text in the pen colour, so the colour saved with the font is that of the pen.
    EXPECT_EQ(fr.Color, RGBColor(1, 2, 3));
    EXPECT_EQ(fr.Style, 0);
    EXPECT_EQ(p.font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(p.font().pointSize(), 16);
    EXPECT_TRUE(p.font().bold() && p.font().italic());
    EXPECT_EQ(p.pen().color(), QColor(0, 0, 128));

    TPenRec pr;
    SaveAndSetPen(p, RGBColor(255, 0, 0), 3, Qt::SolidLine, QPainter::RasterOp_SourceXorDestination, pr);
    // The pen saved here already carries the colour set along with the font, while width and dash
    // style are still the first ones.
    EXPECT_EQ(pr.Color, RGBColor(0, 0, 128));
    EXPECT_EQ(pr.Width, 2);
    EXPECT_EQ(pr.Style, Qt::DashLine);
    EXPECT_EQ(p.pen().width(), 3);
    EXPECT_EQ(p.compositionMode(), QPainter::RasterOp_SourceXorDestination);
    // Restored in reverse order of saving. RestorePen brings back the blue of the font step and
    // RestoreFont then the first colour; the other way round the pen would stay blue.
    RestorePen(p, pr);
    RestoreFont(p, fr);
    EXPECT_EQ(p.pen().width(), 2);
    EXPECT_EQ(p.pen().style(), Qt::DashLine);
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(p.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(p.pen().color(), QColor(1, 2, 3));
    p.end();
}
