/*
 * Checks the panel by painting it into an image and comparing single pixels with the expected
 * colours. Render takes the picture, while At and Rgb bring both sides to the same opaque 8-bit
 * form. The tests set sizes and bevels so that each probed pixel falls into a known zone: frame,
 * border, background or caption. The last test watches paint events and change notices instead of
 * pixels.
 */
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

QImage Render(QWidget& AWidget)
{
    return AWidget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Colours compared as 8-bit RGB, the way they are painted.
QRgb At(const QImage& AImage, int AX, int AY)
{
    // The alpha bits are forced on because QColor::rgb always reports full opacity, and the unused
    // byte of the image must not decide the comparison.
    return AImage.pixel(AX, AY) | 0xFF000000u;
}

QRgb Rgb(const QColor& AColor)
{
    return AColor.rgb();
}

// Counts the paint events of the watched widget. Returning false lets each event go on to the
// widget, which therefore still paints.
class TPaintCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

TEST(QLib5PanelTest, NewPanelIsSolidButtonFace)
{
    TQLPanel panel;
    panel.resize(60, 40);
    const QImage img = Render(panel);
    EXPECT_EQ(At(img, 30, 20), Rgb(QApplication::palette().color(QPalette::Button)));
    EXPECT_EQ(panel.Background().Style(), bsSolid);
    // An invalid end colour means that none has been set, which is what makes a gradient fall back
    // to a solid face.
    EXPECT_FALSE(panel.Background().ColorTo().isValid());
}

TEST(QLib5PanelTest, GradientsRunExactlyFromOneEndColourToTheOther)
{
    // The wizard's button bar and the order dialog's panel.
    const QColor from(250, 249, 248), to(217, 214, 207);
    // First and Last lie on the outermost pixels: row 47 of a height of 48 and column 199 of a
    // width of 200. An interpolation that divides by the size instead of the size less one would
    // miss the end colour there.
    struct {
        TQLBackgroungStyle Style;
        QPoint First, Last, Middle;
    } cases[] = {
        {bsGradientVertical, {10, 0}, {10, 47}, {10, 24}},
        {bsGradientHorizontal, {0, 10}, {199, 10}, {100, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Style);
        TQLPanel panel;
        panel.resize(200, 48);
        // A bevel would cover the edge pixels that are compared below.
        panel.SetBevelOuter(TQLPanel::bvNone);
        panel.Background().SetColorFrom(from);
        panel.Background().SetColorTo(to);
        panel.Background().SetStyle(c.Style);
        const QImage img = Render(panel);
        EXPECT_EQ(At(img, c.First.x(), c.First.y()), Rgb(from));
        EXPECT_EQ(At(img, c.Last.x(), c.Last.y()), Rgb(to));
        const QColor mid(At(img, c.Middle.x(), c.Middle.y()));
        // The middle is only required to lie strictly between the ends. For the red part that
        // means between 217 and 250; a linear run gives about 233 at row 24.
        EXPECT_LT(mid.red(), from.red());
        EXPECT_GT(mid.red(), to.red());
    }
}

TEST(QLib5PanelTest, GradientWithoutEndColourIsSolid)
{
    TQLPanel panel;
    panel.resize(40, 40);
    panel.SetBevelOuter(TQLPanel::bvNone);
    panel.Background().SetColorFrom(Qt::white);
    // The style asks for a gradient but no end colour is set, so the first and last rows must both
    // be white.
    panel.Background().SetStyle(bsGradientVertical);
    const QImage img = Render(panel);
    EXPECT_EQ(At(img, 5, 0), Rgb(QColor(Qt::white)));
    EXPECT_EQ(At(img, 5, 39), Rgb(QColor(Qt::white)));
}

TEST(QLib5PanelTest, TransparentPanelShowsItsParent)
{
    QWidget parent;
    parent.resize(80, 80);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::red);
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    // The parent owns the panel and deletes it at the end of the test.
    auto* panel = new TQLPanel(&parent);
    // The panel covers 10 to 69 in both directions, so the pixel probed at (40, 40) lies inside it
    // and shows the parent's red through it.
    panel->setGeometry(10, 10, 60, 60);
    panel->SetBevelOuter(TQLPanel::bvNone);
    panel->Background().SetStyle(bsTransparent);
    const QImage img = Render(parent);
    EXPECT_EQ(At(img, 40, 40), Rgb(QColor(Qt::red)));
}

TEST(QLib5PanelTest, BevelsAndBorderFrameTheBackground)
{
    TQLPanel panel;
    // From the left, the outer bevel takes columns 0 and 1, the border 2 to 4 and the inner bevel
    // 5 and 6; the background starts at 7. From the right, the same widths give 49 and 48, 47 to
    // 45, and 44 and 43. The pixels below probe these zones.
    panel.resize(50, 50);
    panel.SetBevelOuter(TQLPanel::bvLowered);
    panel.SetBevelWidth(2);
    panel.SetBorderWidth(3);
    panel.SetColor(Qt::blue);
    panel.SetBevelInner(TQLPanel::bvRaised);
    panel.Background().SetColorFrom(Qt::green);
    const QPalette& pal = panel.palette();
    const QImage img = Render(panel);
    // Lowered outer bevel: shadow top-left, highlight bottom-right.
    EXPECT_EQ(At(img, 0, 25), Rgb(pal.color(QPalette::Dark)));
    EXPECT_EQ(At(img, 1, 25), Rgb(pal.color(QPalette::Dark)));
    EXPECT_EQ(At(img, 49, 25), Rgb(pal.color(QPalette::Light)));
    // Border in the panel's colour, then the raised inner bevel.
    EXPECT_EQ(At(img, 2, 25), Rgb(QColor(Qt::blue)));
    EXPECT_EQ(At(img, 4, 25), Rgb(QColor(Qt::blue)));
    EXPECT_EQ(At(img, 5, 25), Rgb(pal.color(QPalette::Light)));
    EXPECT_EQ(At(img, 44, 25), Rgb(pal.color(QPalette::Dark)));
    EXPECT_EQ(At(img, 25, 25), Rgb(QColor(Qt::green)));
    // Children are laid out inside the frames.
    EXPECT_EQ(panel.contentsMargins().left(), 2 + 3 + 2);
}

TEST(QLib5PanelTest, CaptionIsPlacedByItsAlignment)
{
    // Counts dark pixels in the columns from AFrom up to but not including ATo, over the full
    // height. On a white background without a bevel these can come only from the caption.
    auto darkColumns = [](const QImage& AImage, int AFrom, int ATo) {
        int n = 0;
        for (int x = AFrom; x < ATo; ++x)
            for (int y = 0; y < AImage.height(); ++y)
                if (qGray(AImage.pixel(x, y)) < 100)
                    ++n;
        return n;
    };
    TQLPanel panel;
    // The width leaves the caption far from the opposite side, so one outer third must hold text
    // and the other none.
    panel.resize(300, 30);
    panel.SetBevelOuter(TQLPanel::bvNone);
    panel.Background().SetColorFrom(Qt::white);
    panel.SetCaption(QStringLiteral("Bildauswahl"));
    panel.SetAlignment(TQLPanel::taLeftJustify);
    QImage img = Render(panel);
    EXPECT_GT(darkColumns(img, 0, 100), 0);
    EXPECT_EQ(darkColumns(img, 200, 300), 0);
    panel.SetAlignment(TQLPanel::taRightJustify);
    img = Render(panel);
    EXPECT_EQ(darkColumns(img, 0, 100), 0);
    EXPECT_GT(darkColumns(img, 200, 300), 0);
    panel.SetShowCaption(false);
    img = Render(panel);
    EXPECT_EQ(darkColumns(img, 0, 300), 0);
}

TEST(QLib5PanelTest, ChangingTheBackgroundRepaintsAtOnce)
{
    TQLPanel panel;
    panel.resize(40, 40);
    panel.show();
    // The paints caused by showing the panel are worked off before the counter is installed, so it
    // sees just those that follow the change.
    QApplication::processEvents();
    TPaintCounter counter;
    panel.installEventFilter(&counter);
    panel.Background().SetStyle(bsGradientHorizontal);
    QApplication::processEvents();
    // Qt may paint more often than once, so a lower bound is checked.
    EXPECT_GE(counter.Count, 1);

    // Assigning settings copies them without a change notice of the source.
    TQLBackground source;
    int notices = 0;
    source.OnChange = [&](TQLBackground*) { ++notices; };
    // This setter causes the one notice that is expected. The count must still be 1 after the
    // settings have been copied to the panel.
    source.SetColorTo(Qt::black);
    panel.SetBackground(source);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(panel.Background().ColorTo(), QColor(Qt::black));
    // The source was left solid, so the copy also replaces the gradient set on the panel above.
    EXPECT_EQ(panel.Background().Style(), bsSolid);
}
}
