/*
 * Checks the tone curves of a gradation: the line y = a * x + b with gamma for each channel, its
 * lookup table, and the points and percentages derived from it. Body assembles stored forms byte
 * by byte, and ReadBody and WriteBody pass them through memory streams, so the format is tested
 * against hand-written bytes. NewGradation gives each case an initialised object of its own. The
 * remaining tests combine and invert gradations, read older and damaged bodies, and draw a curve
 * into an image.
 */
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include "support/TestHelpers.h"

#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Little-endian stream bodies built by hand.
struct Body {
    QByteArray B;
    // Each method appends its bytes and returns the body itself, so a record can be written as one
    // chain in stream order.
    Body& Byte(int v) { B.append(char(v)); return *this; }
    Body& Long(int32_t v) { char c[4]; qToLittleEndian(v, c); B.append(c, 4); return *this; }
    // The bits of the double are copied into an integer so that their byte order can be fixed
    // regardless of the machine.
    Body& Dbl(double v) { uint64_t u; std::memcpy(&u, &v, 8); char c[8]; qToLittleEndian(u, c); B.append(c, 8); return *this; }
    // A channel record of version 2 takes 41 bytes: the version byte, two doubles, two 32-bit
    // limits and two more doubles. The limits travel with the channel, so they are input that the
    // reader has to check.
    Body& Channel2(double a, double b, int32_t imax, int32_t cmax, double gamma, double gmax)
    {
        return Byte(2).Dbl(a).Dbl(b).Long(imax).Long(cmax).Dbl(gamma).Dbl(gmax);
    }
};

// Init follows the construction at once, so the tests start from a neutral gradation.
std::unique_ptr<TQLGradation2> NewGradation()
{
    auto g = std::make_unique<TQLGradation2>();
    g->Init();
    return g;
}

void ReadBody(TQLGradation2& AGradation, const QByteArray& ABody)
{
    TMemoryStream ms(ABody);
    AGradation.ReadFromStream(&ms);
}

QByteArray WriteBody(const TQLGradation2& AGradation)
{
    TMemoryStream ms;
    AGradation.WriteToStream(&ms);
    return ms.Bytes();
}

}   // namespace

// The worked examples of the tone line, one row each.
TEST(QLGradation2, WorkedExamples)
{
    // Set changes one channel of a new gradation and Check reads the result. The percentage rows
    // show the scale: contrast 100 gives the slope 100 and -100 its reciprocal 0.01, and gamma100
    // likewise runs from 0.02 to 50, with the neutral value 1 at 0.
    struct Case {
        const char* Name;
        std::function<void(TQLGradationChannel2&)> Set;
        std::function<void(const TQLGradationChannel2&)> Check;
    } cases[] = {
        {"cleared channel is the identity", [](TQLGradationChannel2&) {},
         [](const TQLGradationChannel2& c) {
             // ASSERT_EQ leaves just this lambda, which is enough to stop after the first wrong
             // entry.
             for (int i = 0; i < 256; ++i) ASSERT_EQ(c.LUT()[size_t(i)], i);
             EXPECT_TRUE(c.IsZero());
         }},
        {"gamma 2", [](TQLGradationChannel2& c) { c.SetGamma(2.0); },
         [](const TQLGradationChannel2& c) {
             // The entries follow 255 * (i / 255) ^ (1 / gamma). For gamma 2, entry 1 is 15.97 and
             // rounds to 16, 64 gives 127.75 and so 128, and 128 gives 180.67 and so 181.
             EXPECT_EQ(c.LUT()[1], 16);
             EXPECT_EQ(c.LUT()[64], 128);
             EXPECT_EQ(c.LUT()[128], 181);
             EXPECT_EQ(c.LUT()[255], 255);
         }},
        {"contrast 100", [](TQLGradationChannel2& c) { c.SetContrast(100); },
         [](const TQLGradationChannel2& c) { EXPECT_NEAR(c.a(), 100.0, 1e-9); }},
        {"contrast -100", [](TQLGradationChannel2& c) { c.SetContrast(-100); },
         [](const TQLGradationChannel2& c) { EXPECT_NEAR(c.a(), 0.01, 1e-12); }},
        {"contrast 50", [](TQLGradationChannel2& c) { c.SetContrast(50); },
         [](const TQLGradationChannel2& c) {
             EXPECT_NEAR(c.a(), 2.3805, 1e-4);
             // The line turns about the middle of the range: 127.5 * (1 - 2.3805) = -176.01.
             EXPECT_NEAR(c.b(), -176.01, 1e-2);
             // X1 is where the line reaches 0, 176.01 / 2.3805 = 73.9, and X2 where it reaches
             // 255, (255 + 176.01) / 2.3805 = 181.1. Both are rounded.
             EXPECT_EQ(c.X1(), 74);
             EXPECT_EQ(c.X2(), 181);
             EXPECT_EQ(c.Contrast(), 50);
             EXPECT_EQ(c.Intensity(), 0);
         }},
        {"intensity 50", [](TQLGradationChannel2& c) { c.SetIntensity(50); },
         [](const TQLGradationChannel2& c) {
             EXPECT_NEAR(c.a(), 1.0, 1e-12);
             // Half of the limit 256 is added to the tone value and the slope stays 1. The line
             // therefore starts at 128 for black and reaches 255 already at 255 - 128 = 127.
             EXPECT_NEAR(c.b(), 128.0, 1e-9);
             EXPECT_EQ(c.X1(), 0);
             EXPECT_EQ(c.Y1(), 128);
             EXPECT_EQ(c.X2(), 127);
             EXPECT_EQ(c.Y2(), 255);
             EXPECT_EQ(c.Intensity(), 50);
         }},
        {"intensity beyond the range is clamped", [](TQLGradationChannel2& c) { c.SetIntensity(500); },
         [](const TQLGradationChannel2& c) { EXPECT_EQ(c.Intensity(), 100); }},
        {"gamma100 100", [](TQLGradationChannel2& c) { c.SetGamma100(100); },
         [](const TQLGradationChannel2& c) { EXPECT_NEAR(c.Gamma(), 50.0, 1e-9); }},
        {"gamma100 -100", [](TQLGradationChannel2& c) { c.SetGamma100(-100); },
         [](const TQLGradationChannel2& c) { EXPECT_NEAR(c.Gamma(), 0.02, 1e-12); }},
        {"gamma256 128", [](TQLGradationChannel2& c) { c.SetGamma256(128); },
         [](const TQLGradationChannel2& c) {
             // 128 is the neutral middle of this scale.
             EXPECT_EQ(c.Gamma100(), 0);
             EXPECT_NEAR(c.Gamma(), 1.0, 1e-12);
         }},
        {"X1 300 with X2 255", [](TQLGradationChannel2& c) { c.SetX1(300); },
         [](const TQLGradationChannel2& c) {
             // X1 has to stay below X2, so 300 is brought down to 255 - 1 = 254. The line would
             // otherwise have no width to rise over.
             EXPECT_EQ(c.X1(), 254);
             EXPECT_EQ(c.Y1(), 0);
         }},
        {"Y2 below Y1", [](TQLGradationChannel2& c) { c.SetY1(100); c.SetY2(50); },
         [](const TQLGradationChannel2& c) {
             EXPECT_EQ(c.Y1(), 100);
             // Y2 has to stay above Y1, so 50 is raised to 100 + 1 = 101.
             EXPECT_EQ(c.Y2(), 101);
             EXPECT_EQ(c.X2(), 255);
         }},
        {"intensity 0, contrast 0 is neutral", [](TQLGradationChannel2& c) { c.SetContrast(0); c.SetIntensity(0); },
         [](const TQLGradationChannel2& c) { EXPECT_TRUE(c.IsZero()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new gradation for each row keeps the settings of one example out of the next. It also
        // owns the channel that ch refers to.
        auto g = NewGradation();
        TQLGradationChannel2& ch = *g->GetChannel(cRed);
        c.Set(ch);
        c.Check(ch);
    }
}

TEST(QLGradation2, AddInvertAndIsZero)
{
    auto neutral = NewGradation();
    // The curves of this gradation stay neutral, but its colour mode and sepia values are set. Add
    // takes these over from its argument while the master line remains as it was.
    neutral->SetColorMode(cmSepia);
    neutral->SetSepiaRec(MakeSepiaRec(1, 2, 3, 4));
    auto g = NewGradation();
    g->GetChannel(cMaster)->SetContrast(30);
    g->GetChannel(cMaster)->SetIntensity(-20);
    g->GetChannel(cBlue)->SetGamma100(40);
    const double a = g->GetChannel(cMaster)->a(), b = g->GetChannel(cMaster)->b();
    g->Add(neutral.get());
    EXPECT_DOUBLE_EQ(g->GetChannel(cMaster)->a(), a);
    EXPECT_DOUBLE_EQ(g->GetChannel(cMaster)->b(), b);
    EXPECT_EQ(g->ColorMode(), cmSepia);
    EXPECT_EQ(g->SepiaRec(), MakeSepiaRec(1, 2, 3, 4));

    // Inverting a copy and adding the original gives the neutral line, and
    // what is read afterwards is recomputed.
    auto inverse = NewGradation();
    // The copy is inverted so that g itself is kept for the addition. Blue carries a gamma and
    // master a contrast and an intensity, so the inversion has to undo each kind of setting.
    inverse->Assign(g.get());
    inverse->Invert();
    inverse->Add(g.get());
    for (TChannel2 c : {cMaster, cRed, cGreen, cBlue}) {
        EXPECT_TRUE(inverse->GetChannel(c)->IsZero()) << int(c);
        EXPECT_EQ(inverse->GetChannel(c)->Intensity(), 0);
        EXPECT_EQ(inverse->GetChannel(c)->Contrast(), 0);
        // The table must match the new line too; a table left over from before the addition would
        // show here.
        EXPECT_EQ(inverse->GetChannel(c)->LUT()[77], 77);
    }
    // Add recomputes the table of the combined line.
    auto sum = NewGradation();
    sum->Add(g.get());
    EXPECT_EQ(sum->GetChannel(cMaster)->LUT(), g->GetChannel(cMaster)->LUT());

    auto z = NewGradation();
    z->SetColorMode(cmSepia);
    // The colour mode does not count for IsZero, but the saturation does.
    EXPECT_TRUE(z->IsZero());
    z->SetSaturation(5);
    EXPECT_FALSE(z->IsZero());
    z->Invert();
    EXPECT_EQ(z->Saturation(), -5);
}

// Stream bodies of versions 4, 3 and 1 as byte vectors, and the order trap:
// the sepia values are stored red, green, blue, master.
TEST(QLGradation2, StreamBodies)
{
    auto g = NewGradation();
    g->GetChannel(cGreen)->SetContrast(50);
    g->SetColorMode(cmSepia);
    g->SetSepiaRec(MakeSepiaRec(11, 22, 33, 44));
    g->SetSaturation(-7);
    Body expected;
    expected.Byte(4);
    // The channels are stored in this order, with master first.
    for (TChannel2 c : {cMaster, cRed, cGreen, cBlue}) {
        const TQLGradationChannel2* ch = g->GetChannel(c);
        // 256, 100 and 50 are the limits for intensity, contrast and gamma that a new channel has.
        expected.Channel2(ch->a(), ch->b(), 256, 100, 1.0, 50.0);
    }
    // The byte 2 stands for cmSepia. MakeSepiaRec takes master first, so its 11, 22, 33, 44 are
    // stored as 22, 33, 44, 11. The saturation closes the body.
    expected.Byte(2).Long(22).Long(33).Long(44).Long(11).Long(-7);
    EXPECT_EQ(WriteBody(*g), expected.B);

    auto back = NewGradation();
    ReadBody(*back, expected.B);
    EXPECT_EQ(back->GetChannel(cGreen)->Contrast(), 50);
    // The point is not stored in this version; it has to be computed again from a and b after
    // reading.
    EXPECT_EQ(back->GetChannel(cGreen)->X1(), 74);
    EXPECT_EQ(back->SepiaRec(), MakeSepiaRec(11, 22, 33, 44));
    EXPECT_EQ(back->Saturation(), -7);
    // The link to the owner and the channel's own identity are not in the stream either and must
    // be intact after reading.
    EXPECT_EQ(back->GetChannel(cBlue)->QLGradation(), back.get());
    EXPECT_EQ(back->GetChannel(cBlue)->Channel(), cBlue);

    // Version 3: no saturation.
    Body v3;
    v3.Byte(3);
    for (int i = 0; i < 4; ++i) v3.Channel2(1.0, 0.0, 256, 100, 1.0, 50.0);
    v3.Byte(1).Long(5).Long(6).Long(7).Long(8);
    auto g3 = NewGradation();
    // A value set beforehand shows that reading resets a field the older version does not have,
    // instead of leaving the old one.
    g3->SetSaturation(40);
    ReadBody(*g3, v3.B);
    EXPECT_EQ(g3->Saturation(), 0);
    EXPECT_EQ(g3->ColorMode(), cmGrayscale);
    EXPECT_EQ(g3->SepiaRec(), MakeSepiaRec(8, 5, 6, 7));

    // Version 1: four point bytes and a gamma per channel, default limits.
    Body v1;
    v1.Byte(1);
    // Each channel has a version byte of its own, followed by X1, X2, Y1, Y2 and the gamma.
    v1.Byte(1).Byte(0).Byte(255).Byte(0).Byte(255).Dbl(1.0);          // master neutral
    v1.Byte(1).Byte(74).Byte(181).Byte(0).Byte(255).Dbl(2.0);         // red
    v1.Byte(1).Byte(0).Byte(255).Byte(0).Byte(255).Dbl(1.0);
    v1.Byte(1).Byte(0).Byte(255).Byte(0).Byte(255).Dbl(1.0);
    auto g1 = NewGradation();
    // As with the saturation above, the mode is missing from this version and must return to
    // cmColor.
    g1->SetColorMode(cmSepia);
    ReadBody(*g1, v1.B);
    EXPECT_EQ(g1->ColorMode(), cmColor);
    const TQLGradationChannel2* red = g1->GetChannel(cRed);
    // The limits are missing from version 1, so the defaults apply.
    EXPECT_EQ(red->Imax(), 256);
    EXPECT_EQ(red->Cmax(), 100);
    EXPECT_DOUBLE_EQ(red->GammaMax(), 50.0);
    // The slope comes from the stored points: (255 - 0) / (181 - 74) = 255 / 107, about 2.383. It
    // differs a little from the 2.3805 of contrast 50 because the points were rounded.
    EXPECT_NEAR(red->a(), 255.0 / 107.0, 1e-12);
    EXPECT_EQ(red->X1(), 74);
    EXPECT_DOUBLE_EQ(red->Gamma(), 2.0);
    EXPECT_TRUE(g1->GetChannel(cMaster)->IsZero());

    // Version 0 keeps the channels as they were.
    auto g0 = NewGradation();
    g0->GetChannel(cRed)->SetIntensity(10);
    ReadBody(*g0, Body().Byte(0).B);
    EXPECT_EQ(g0->GetChannel(cRed)->Intensity(), 10);
}

// Stored values that would divide by zero or give no number read as the
// neutral line.
TEST(QLGradation2, HostileStoredValuesFallBackToNeutral)
{
    const double nan = std::nan("");
    // Each row spoils one value in an otherwise usable channel. A limit of 1 for Cmax or GammaMax
    // leaves no range, since the largest value and its reciprocal coincide.
    struct Case {
        const char* Name;
        Body Channel;
    } cases[] = {
        {"a = 0", Body().Channel2(0.0, 10.0, 256, 100, 1.0, 50.0)},
        {"Imax = 0", Body().Channel2(1.5, 10.0, 0, 100, 1.0, 50.0)},
        {"Cmax = 1", Body().Channel2(1.5, 10.0, 256, 1, 1.0, 50.0)},
        {"GammaMax = 1", Body().Channel2(1.5, 10.0, 256, 100, 1.0, 1.0)},
        {"Gamma = 0", Body().Channel2(1.5, 10.0, 256, 100, 0.0, 50.0)},
        {"Gamma < 0", Body().Channel2(1.5, 10.0, 256, 100, -2.0, 50.0)},
        {"NaN slope", Body().Channel2(nan, 10.0, 256, 100, 1.0, 50.0)},
        {"version 1 with X1 = X2", Body().Byte(1).Byte(9).Byte(9).Byte(0).Byte(255).Dbl(1.0)},
        {"version 1 with gamma 0", Body().Byte(1).Byte(0).Byte(255).Byte(0).Byte(255).Dbl(0.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Body b;
        // The version of the body and those of its channels are independent: channels of version 2
        // are read inside a body of version 1.
        b.Byte(1);
        for (int i = 0; i < 4; ++i) b.B += c.Channel.B;
        auto g = NewGradation();
        ReadBody(*g, b.B);
        for (TChannel2 ch : {cMaster, cRed, cGreen, cBlue}) {
            const TQLGradationChannel2* x = g->GetChannel(ch);
            EXPECT_TRUE(x->IsZero());
            EXPECT_EQ(x->LUT()[100], 100);
            // The percentages are derived from the line and its limits, so they must come out as
            // numbers too and not just the table.
            EXPECT_EQ(x->Intensity(), 0);
            EXPECT_EQ(x->Contrast(), 0);
            EXPECT_EQ(x->Gamma100(), 0);
        }
    }
    // A truncated body raises the reader's error.
    auto g = NewGradation();
    // The data ends after the first of the two line values.
    EXPECT_THROW(ReadBody(*g, Body().Byte(4).Byte(2).Dbl(1.0).B), Exception);
}

TEST(QLGradation2, ShowDrawsTheCurveAndItsPoints)
{
    auto g = NewGradation();
    g->GetChannel(cMaster)->SetContrast(50);
    // The width of 256 makes each column stand for one tone value, so the points can be looked up
    // at their own numbers.
    QImage img(256, 101, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The painter has to be finished before the pixels are read, hence the inner block.
        QPainter p(&img);
        g->Show(cMaster, p, Qt::white, QLib4GraphicUtils::Rect(0, 0, 255, 100));
        g->Show(cMaster, p, Qt::white, QLib4GraphicUtils::Rect(10, 10, 10, 50));   // no width: nothing
    }
    // The black and white points as vertical lines at 74 and 181.
    for (int y : {0, 50, 100}) {
        EXPECT_EQ(img.pixel(74, y), qRgb(255, 255, 255)) << y;
        EXPECT_EQ(img.pixel(181, y), qRgb(255, 255, 255)) << y;
    }
    // Image rows count downwards, so row 100 is the output value black and row 0 is white.
    EXPECT_EQ(img.pixel(30, 100), qRgb(255, 255, 255));   // flat at black before the black point
    // Halfway up there is nothing to the left of the black point, so the curve is a line and not a
    // filled area.
    EXPECT_EQ(img.pixel(30, 50), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(220, 0), qRgb(255, 255, 255));    // flat at white after the white point
}
