/*
 * Checks the tone curves that turn settings of -100..100 into the three 256-entry tables a picture
 * is run through. A setting goes to a function object for intensity, contrast or gamma, its change
 * runs up through the channel to the gradation, and the gradation brings its tables up to date, so
 * a test can set a value and read the tables straight away. The master channel acts on red, green
 * and blue alike, while a colour channel moves only its own table. Table entries are compared
 * exactly, so rounding and cutting at 0 and 255 are part of what is fixed here.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicGradation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QLib4GraphicGradation;
using namespace QLib4GraphicUtils;

namespace {

bool IsIdentity(const TLUT& L)
{
    for (int i = 0; i < 256; ++i)
        if (L[size_t(i)] != i)
            return false;
    return true;
}

}   // namespace

TEST(QLib4GraphicGradation, NewAndClearedAreNeutral)
{
    TQLGradation g;
    EXPECT_TRUE(g.IsZero());
    EXPECT_TRUE(IsIdentity(g.LUTRed()) && IsIdentity(g.LUTGreen()) && IsIdentity(g.LUTBlue()));
    EXPECT_EQ(g.Count(), 4);
    EXPECT_EQ(g.Items(2)->Name(), QStringLiteral("Green"));
    EXPECT_EQ(g.GetChannel(ctRed).Count(), 3);
    EXPECT_EQ(g.GetChannel(ctRed).Items(0)->Name(), QStringLiteral("Intensity"));
    EXPECT_EQ(g.GetChannel(ctRed).Items(2)->Name(), QStringLiteral("Gamma"));

    // Two different channels and functions are set, so Clear has to reach further than the last
    // one touched.
    g.SetGamma100(ctBlue, 40);
    g.SetContrast100(ctMaster, -20);
    EXPECT_FALSE(g.IsZero());
    g.Clear();
    EXPECT_TRUE(g.IsZero());
    EXPECT_TRUE(IsIdentity(g.LUTRed()) && IsIdentity(g.LUTBlue()));
}

// The worked examples: one master setting at a time, table entries checked.
TEST(QLib4GraphicGradation, MasterTables)
{
    // A setting of 100 shifts by half the range, so intensity +50 adds 0.25 * 255 = 63.75 levels:
    // index 0 gives 64, 190 gives 253.75 and so 254, and 191 is the first to reach 255. With -50,
    // index 65 becomes 1.25 and so 1. Contrast turns around 127.5, which is why 127 and 128 move
    // apart by the same amount.
    const struct {
        const char* Name;
        int Intensity, Contrast, Gamma;
        std::vector<std::pair<int, int>> Entries;   // index, value
    } cases[] = {
        {"intensity +50", 50, 0, 0, {{0, 64}, {100, 164}, {190, 254}, {191, 255}, {255, 255}}},
        {"intensity -50", -50, 0, 0, {{0, 0}, {64, 0}, {65, 1}, {255, 191}}},
        {"gamma +100", 0, 0, 100, {{0, 0}, {1, 23}, {64, 165}, {128, 206}, {255, 255}}},
        {"contrast +50", 0, 50, 0, {{128, 129}, {127, 126}, {0, 0}, {255, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQLGradation g;
        g.SetIntensity100(ctMaster, c.Intensity);
        g.SetContrast100(ctMaster, c.Contrast);
        g.SetGamma100(ctMaster, c.Gamma);
        for (const auto& [i, v] : c.Entries) {
            EXPECT_EQ(g.LUTRed()[size_t(i)], v) << i;
            EXPECT_EQ(g.LUTGreen()[size_t(i)], v) << i;
            EXPECT_EQ(g.LUTBlue()[size_t(i)], v) << i;
        }
    }
    // Contrast -100 flattens everything to the middle level.
    TQLGradation flat;
    flat.SetContrast100(ctMaster, -100);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(flat.LUTRed()[size_t(i)] == 127 || flat.LUTRed()[size_t(i)] == 128) << i;
}

TEST(QLib4GraphicGradation, GammaFunctionConstants)
{
    TQLGammaGradFunction f;
    f.SetValue100(100);
    EXPECT_NEAR(f.Value(), 4.0, 1e-12);
    // X0 is where the straight toe of slope s hands over to the power curve (1 + d) * x^a - d.
    // Both constants are recomputed from X0 alone, so checking them checks X0. It comes to about
    // 0.003, below 1/255, so index 1 of the table already lies on the power part: 0.09 * 255
    // rounds to 23.
    const double a = 0.25, x0 = f.X0();
    const double s = a / (std::pow(x0, 1 - a) + (a - 1) * x0);
    const double d = 1 / ((a - 1) * std::pow(x0, a) + 1) - 1;
    EXPECT_NEAR(s, 23.4377, 1e-4);
    EXPECT_NEAR(d, 0.21375, 1e-5);
    // toe and power part meet at x0
    EXPECT_NEAR(f.GetY(x0 - 1e-12), f.GetY(x0), 1e-9);
    // Input outside 0..1 comes back unchanged.
    EXPECT_EQ(f.GetY(-0.5), -0.5);
    EXPECT_EQ(f.GetY(1.5), 1.5);
    f.SetValue100(-100);
    EXPECT_NEAR(f.Value(), 0.25, 1e-12);
    EXPECT_LT(f.GetY(0.5), 0.5);   // negative darkens

    // The saturation stage's use: Bound 50 on its own, without a parent.
    TQLGammaGradFunction sat;
    sat.SetBound(50);
    sat.SetValue100(100);
    EXPECT_NEAR(sat.Value(), 50.0, 1e-9);
    sat.SetValue100(50);
    // The setting runs evenly in the angle, not in the gamma: halfway between atan(1) and atan(50)
    // gives about 2.35, not 25.
    EXPECT_NEAR(sat.Value(), std::tan((std::atan(50.0) - M_PI / 4) * 0.5 + M_PI / 4), 1e-12);
}

TEST(QLib4GraphicGradation, SettingValues)
{
    TQLIntensityGradFunction f;
    f.SetValue100(150);
    EXPECT_EQ(f.Value1(), 1.0);
    EXPECT_EQ(f.Value100(), 100);
    // Value255 maps -1..1 onto 0..255, so a neutral setting falls on 127.5.
    f.SetValue1(0);
    EXPECT_EQ(f.Value255(), 128);   // R(127.5), halves to even
    f.SetValue255(255);
    EXPECT_EQ(f.Value1(), 1.0);
    f.SetValue255(0);
    EXPECT_EQ(f.Value1(), -1.0);
    f.SetValue1(std::nan(""));
    EXPECT_EQ(f.Value1(), 0.0);
    // IsZero has a tolerance, but the small setting itself is kept: 0.0005 / 2 = 0.00025.
    f.SetValue1(0.0005);
    EXPECT_TRUE(f.IsZero());
    EXPECT_EQ(f.Value(), 0.00025);
    f.SetValue100(-25);
    EXPECT_EQ(f.Value100(), -25);
    f.Invert();
    EXPECT_EQ(f.Value100(), 25);
}

// A function's change runs up to its gradation, whose tables follow.
TEST(QLib4GraphicGradation, ChangeChainRecomputesTables)
{
    TQLGradation g;
    int changes = 0;
    g.OnChange = [&] { ++changes; };
    g.GetChannel(ctRed).Intensity().SetValue100(30);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(g.LUTRed()[0], 38);   // R(0.15 * 255) = R(38.25)
    EXPECT_EQ(g.LUTGreen()[0], 0);
    g.GetChannel(ctRed).Intensity().SetValue100(30);
    EXPECT_EQ(changes, 1) << "an equal value changes nothing";
    EXPECT_EQ(g.GetIntensity100(ctRed), 30);

    g.Invert();
    EXPECT_EQ(g.GetIntensity100(ctRed), -30);
    // With the shift now at -38.25 levels, index 0 would be negative and is cut to 0.
    EXPECT_EQ(g.LUTRed()[0], 0);
    EXPECT_EQ(g.LUTRed()[255], 217);   // R(0.85 * 255) = R(216.75)
    g.Clear();
    EXPECT_TRUE(IsIdentity(g.LUTRed()));
}

TEST(QLib4GraphicGradation, ExecuteColourAndGreyScale)
{
    TQLGradation g;
    g.SetIntensity100(ctBlue, 40);   // blue + 0.2, i.e. + 51 levels
    TBitmap32 src(2, 1);
    src.SetPixel(0, 0, Color32(10, 20, 30, 0));
    src.SetPixel(1, 0, Color32(255, 0, 0, 7));
    TBitmap32 dst;
    g.Execute(src, dst, false);
    ASSERT_EQ(dst.Width(), 2);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(10, 20, 81)) << "alpha becomes 255";
    EXPECT_EQ(dst.Pixel(1, 0), Color32(255, 0, 51));
    // Grey is formed first and the tables are applied to it, so blue becomes 60 + 51 = 111.
    g.Execute(src, dst, true);
    // grey of (255, 0, 0) = 61 * 255 div 256 = 60
    EXPECT_EQ(dst.Pixel(1, 0), Color32(60, 60, 111));
    // in place
    g.Clear();
    g.Execute(src, src, true);
    // The weights add up to 256, so white stays 255; here 4720 / 256 gives 18.
    const uint32_t grey = (61 * 10 + 174 * 20 + 21 * 30) / 256;
    EXPECT_EQ(src.Pixel(0, 0), Color32(uint8_t(grey), uint8_t(grey), uint8_t(grey)));
}

TEST(QLib4GraphicGradation, PaintDrawsWithinTheRectangle)
{
    QImage img(120, 120, QImage::Format_RGB32);
    img.fill(Qt::black);
    TQLGradation g;
    g.SetIntensity100(ctMaster, 100);
    QPainter p(&img);
    p.setPen(Qt::white);
    g.GetChannel(ctMaster).Paint(p, Rect(10, 10, 110, 110));
    g.GetChannel(ctMaster).Paint(p, Rect(0, 0, 0, 0));   // no width: nothing
    p.end();
    // Row and column 110 count as inside. The lower limit on inside only proves that something was
    // drawn, not its shape.
    int outside = 0, inside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (img.pixelColor(x, y) != QColor(Qt::black))
                (x < 10 || x > 110 || y < 10 || y > 110 ? outside : inside)++;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 50);
}
