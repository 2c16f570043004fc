#include "Platform/TextProgressBar.h"
#include "DLG/DialogTestUtil.h"
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The best contrast that the text reaches over the fill and over the empty
// part: a text pixel is one that differs from the same bar drawn without
// text, and it is measured against that pixel.
struct TTextContrast {
    double OverFill = 0;
    double OverEmpty = 0;
    int PixelsOverFill = 0;
    int PixelsOverEmpty = 0;
};

TTextContrast Measure(TTextProgressBar& ABar)
{
    ABar.setTextVisible(true);
    const QImage withText = ABar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ABar.setTextVisible(false);
    const QImage without = ABar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ABar.setTextVisible(true);
    const QColor fill = ABar.palette().color(QPalette::Highlight);
    const QColor empty = ABar.palette().color(QPalette::Base);
    TTextContrast R;
    for (int y = 0; y < withText.height(); ++y)
        for (int x = 0; x < withText.width(); ++x) {
            const QRgb t = withText.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if (t == b)
                continue;
            const double c = TTextProgressBar::ContrastRatio(QColor(t), QColor(b));
            if (QColor(b) == fill) {
                R.OverFill = std::max(R.OverFill, c);
                ++R.PixelsOverFill;
            } else if (QColor(b) == empty) {
                R.OverEmpty = std::max(R.OverEmpty, c);
                ++R.PixelsOverEmpty;
            }
        }
    return R;
}
}

// The text stays readable where the fill runs under it: in the style's own
// colours (a light blue fill), on a dark palette and on a pale fill, with the
// fill's edge through the text, under all of it and under none of it.
TEST(TextProgressBar, TextContrastsWithTheFillAndTheEmptyPart)
{
    struct TPalette {
        const char* Name;
        QColor Base, Highlight;
    };
    const QPalette style = QPalette();
    const TPalette palettes[] = {
        {"style", style.color(QPalette::Base), style.color(QPalette::Highlight)},
        {"dark", QColor(0x20, 0x20, 0x20), QColor(0x3d, 0xae, 0xe9)},
        {"pale fill", QColor(Qt::white), QColor(0xcc, 0xe8, 0xff)},
        {"deep fill", QColor(0xf0, 0xf0, 0xf0), QColor(0x00, 0x20, 0x80)},
    };
    for (const TPalette& pal : palettes) {
        for (const bool inverted : {false, true}) {
            for (const int value : {0, 50, 100}) {
                TTextProgressBar bar;
                QPalette p = bar.palette();
                p.setColor(QPalette::Base, pal.Base);
                p.setColor(QPalette::Highlight, pal.Highlight);
                bar.setPalette(p);
                bar.setRange(0, 100);
                bar.setValue(value);
                bar.setInvertedAppearance(inverted);
                bar.setFormat(QStringLiteral("Laufwerk / 60,5GB frei"));
                bar.resize(200, 16);
                const std::string lab = std::string(pal.Name) + " value " + std::to_string(value)
                                        + (inverted ? " inverted" : "");

                const TTextContrast c = Measure(bar);
                EXPECT_EQ(c.PixelsOverFill > 0, value > 0) << lab;
                EXPECT_EQ(c.PixelsOverEmpty > 0, value < 100) << lab;
                if (value > 0) {
                    EXPECT_GE(c.OverFill, 4.5) << lab;
                }
                if (value < 100) {
                    EXPECT_GE(c.OverEmpty, 4.5) << lab;
                }
                if (value == 50 && !inverted && pal.Name == std::string("style")) {
                    DlgTest::Screenshot(&bar, QStringLiteral("TextProgressBar"));
                }
            }
        }
    }
}

TEST(TextProgressBar, FillRectFollowsValueAndDirection)
{
    TTextProgressBar bar;
    bar.resize(102, 16);  // 100 pixels inside the frame
    bar.setRange(10, 30);
    struct TCase {
        int Value;
        bool Inverted;
        QRect Fill;
    } const cases[] = {
        {10, false, QRect()},
        {20, false, QRect(1, 1, 50, 14)},
        {30, false, QRect(1, 1, 100, 14)},
        {20, true, QRect(51, 1, 50, 14)},
    };
    for (const TCase& c : cases) {
        bar.setValue(c.Value);
        bar.setInvertedAppearance(c.Inverted);
        EXPECT_EQ(bar.FillRect(), c.Fill) << c.Value << (c.Inverted ? " inverted" : "");
    }
    bar.setRange(0, 0);  // busy
    EXPECT_TRUE(bar.FillRect().isEmpty());
}
