/*
 * Checks a gradient slider with draggable knobs by setting its range, borders and glyph, then
 * reading back knob rectangles, positions and painted pixels. Most cases start from a shared
 * fixture holding three knobs; those that need another geometry or no glyph build their own
 * slider. The drag cases send synthetic mouse events and follow a position from pixel to value,
 * through the handlers that may rewrite it, and back into the knob. A last case lays the slider
 * and several track bars on a panel and saves a picture.
 */
#include "QLib/QLib4/Common/QLSlider.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 9 x 12 knob: a dark triangle on a magenta ground that is drawn
// transparent (the bottom-left pixel's colour).
QImage KnobGlyph()
{
    QImage g(9, 12, QImage::Format_RGB32);
    g.fill(Qt::magenta);
    QPainter p(&g);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::darkBlue);
    p.drawPolygon(QPolygon({QPoint(4, 0), QPoint(8, 11), QPoint(0, 11)}));
    p.end();
    // The polygon has a corner on this pixel and may have painted it dark blue. Since this pixel
    // picks the transparent colour, the triangle itself would then be cut out instead of the
    // ground.
    g.setPixel(0, 11, QColor(Qt::magenta).rgb());
    return g;
}

// The tone-curve frame's slider: 0..255 with three knobs.
class QLSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        S.resize(276, 20);
        // The range comes before the knobs because a position is clamped when it is set.
        S.SetHighPos(255);
        S.SetDefaultGlyph(KnobGlyph());
        S.Border().SetLeft(9);
        S.Border().SetRight(9);
        for (int pos : {0, 127, 255})
            S.Buttons().Add()->SetPosition(pos);
    }

    QPoint KnobCentre(int AIndex) const { return S.ButtonRect(AIndex).center(); }

    // GoogleTest builds a new fixture for each test, so changes to the range, borders or handlers
    // do not carry over.
    TQLSlider S;
};

TEST_F(QLSliderTest, PositionsAreClampedExceptWhileLoading)
{
    TQLSliderButton* b = S.Buttons().GetItem(1);
    b->SetPosition(300);
    EXPECT_EQ(b->Position(), 255);
    b->SetPosition(-5);
    EXPECT_EQ(b->Position(), 0);
    S.SetLoading(true);
    // While loading, a position outside the range is stored as given, so 300 survives here
    // although the same call gave 255 above.
    b->SetPosition(300);
    EXPECT_EQ(b->Position(), 300);
    S.SetLoading(false);
    // Narrowing the range moves the knobs into it.
    b->SetPosition(200);
    S.SetHighPos(100);
    EXPECT_EQ(b->Position(), 100);
    EXPECT_EQ(S.Buttons().GetItem(0)->Position(), 0);
    EXPECT_EQ(S.Buttons().GetItem(2)->Position(), 100);
}

TEST_F(QLSliderTest, KnobsSitOnTheTrackWithHalvesRoundedToEven)
{
    // Track: 276 - 9 - 9 less the two edge pixels each side = 254 wide from x 11.
    const QRect track = S.TrackRect();
    EXPECT_EQ(track.left(), 11);
    EXPECT_EQ(track.width(), 254);
    EXPECT_EQ(S.ButtonRect(0).left(), 11 - 4);  // the glyph's half width is 4
    // At the highest position the knob is centred on x 265, one pixel past the track's last
    // column, 264.
    EXPECT_EQ(S.ButtonRect(2).left(), 11 + 254 - 4);
    // On 0..100: 25 * 2.54 = 63.5 goes to 64, 75 * 2.54 = 190.5 to 190.
    S.SetHighPos(100);
    S.Buttons().GetItem(1)->SetPosition(25);
    S.Buttons().GetItem(2)->SetPosition(75);
    EXPECT_EQ(S.ButtonRect(1).left(), 11 + 64 - 4);
    // Rounding halves upwards would give 191 here, so this line tells the two rules apart; 63.5
    // gives 64 under both.
    EXPECT_EQ(S.ButtonRect(2).left(), 11 + 190 - 4);
    S.SetButtonMargin(3);
    EXPECT_EQ(S.ButtonRect(0).top(), 3);

    // Turning the slider swaps its size and moves the 9-pixel borders to top and bottom, so the
    // track is again 276 - 18 - 4 = 254 long.
    S.SetSliderKind(skVertikal);
    S.resize(20, 276);
    S.Border().SetLeft(0);
    S.Border().SetRight(0);
    S.Border().SetTop(9);
    S.Border().SetBottom(9);
    S.Buttons().GetItem(2)->SetPosition(100);
    // The high end is at the top; the glyph's half height is 6.
    EXPECT_EQ(S.ButtonRect(2).top(), 11 - 6);
    EXPECT_EQ(S.ButtonRect(0).top(), 11 + 254 - 6);
    EXPECT_EQ(S.ButtonRect(1).top(), 11 + 190 - 6);  // (25 - 100) * 254 / -100 = 190.5
    // The margin of 3 set above now counts from the left edge, as it did from the top when
    // horizontal.
    EXPECT_EQ(S.ButtonRect(2).left(), 3);
}

TEST_F(QLSliderTest, ZeroSpanOrZeroWidthPutsKnobsAtTheStart)
{
    struct {
        const char* Name;
        // A width of 22 leaves 22 - 9 - 9 - 4 = 0 pixels of track, while a high end of 0 clamps
        // the 200 set below to 0.
        int Width;
        int High;
    } cases[] = {{"zero span", 276, 0}, {"zero width", 22, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQLSlider s;
        s.resize(c.Width, 20);
        s.SetHighPos(c.High);
        s.SetDefaultGlyph(KnobGlyph());
        s.Border().SetLeft(9);
        s.Border().SetRight(9);
        s.Buttons().Add()->SetPosition(200);
        EXPECT_EQ(s.ButtonRect(0).center().x(), s.TrackRect().left());
        s.grab();  // paints without dividing by zero
        QTest::mousePress(&s, Qt::LeftButton, {}, s.ButtonRect(0).center());
        QTest::mouseMove(&s, QPoint(c.Width - 1, 10));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(c.Width - 1, 10));
        // With no usable track the drag yields the low end, so in the zero width case the knob
        // falls from 200 to 0.
        EXPECT_EQ(s.Buttons().GetItem(0)->Position(), 0);
    }
}

TEST_F(QLSliderTest, DraggingClampsOffersOnChangingAndSettlesWithOnChanged)
{
    std::vector<int32_t> changing;
    S.OnChanging = [&](TQLSlider*, int AButton, int32_t& APos) {
        EXPECT_EQ(AButton, 1);
        changing.push_back(APos);
        // APos is a reference, and what the handler leaves in it becomes the knob's position.
        APos -= APos % 10;  // the handler snaps to tens
    };
    int32_t released = -1;
    S.OnChanged = [&](TQLSlider*, int, int32_t& APos) {
        released = APos;
        APos = 128;
    };
    QTest::mousePress(&S, Qt::LeftButton, {}, KnobCentre(1));
    EXPECT_EQ(S.TrackIndex(), 1);
    // x 11 + 50 → round(255 * 50 / 254) = 50.
    QTest::mouseMove(&S, QPoint(61, 10));
    EXPECT_EQ(S.Buttons().GetItem(1)->Position(), 50);
    // 64 - 11 = 53 pixels give round(255 * 53 / 254) = 53, which the handler snaps back to 50.
    QTest::mouseMove(&S, QPoint(64, 10));
    EXPECT_EQ(S.Buttons().GetItem(1)->Position(), 50);
    // Far beyond the track's end: clamped before the handler sees it.
    QTest::mouseMove(&S, QPoint(400, 10));
    EXPECT_EQ(changing.back(), 255);
    EXPECT_EQ(S.Buttons().GetItem(1)->Position(), 250);
    QTest::mouseRelease(&S, Qt::LeftButton, {}, QPoint(400, 10));
    // The release reports the snapped 250, not the raw 255, and the 128 written by OnChanged then
    // replaces it.
    EXPECT_EQ(released, 250);
    EXPECT_EQ(S.Buttons().GetItem(1)->Position(), 128);
    EXPECT_EQ(S.TrackIndex(), -1);
    // Three moves make three offers, even though the second left the knob where it was; press and
    // release add none.
    EXPECT_EQ(changing.size(), 3u);
    // After release moving does nothing.
    QTest::mouseMove(&S, QPoint(20, 10));
    EXPECT_EQ(S.Buttons().GetItem(1)->Position(), 128);
}

TEST_F(QLSliderTest, RefusedOrGlyphlessKnobsCannotBeDragged)
{
    S.OnCanSelect = [](TQLSlider*, int AButton, bool& ACanSelect) { ACanSelect = AButton != 1; };
    QTest::mousePress(&S, Qt::LeftButton, {}, KnobCentre(1));
    EXPECT_EQ(S.TrackIndex(), -1);
    QTest::mouseRelease(&S, Qt::LeftButton, {}, KnobCentre(1));

    TQLSlider bare;
    bare.resize(100, 20);
    bare.SetHighPos(255);
    bare.Buttons().Add()->SetPosition(0);
    // Without a glyph the knob has an empty rectangle, so a press has nothing to hit.
    EXPECT_TRUE(bare.ButtonRect(0).isEmpty());
    QTest::mousePress(&bare, Qt::LeftButton, {}, QPoint(2, 5));
    EXPECT_EQ(bare.TrackIndex(), -1);
}

TEST_F(QLSliderTest, PaintsTheGradientAndTheKnobsWithTheirGroundCutOut)
{
    S.SetLowColor(QColor(0, 0, 0));
    S.SetHighColor(QColor(254, 127, 0));
    // The 12-pixel-high knobs now start at the top edge, which leaves the track's bottom row free
    // for sampling the bare gradient.
    S.SetButtonMargin(0);
    const QImage img = S.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect track = S.TrackRect();
    const int y = track.bottom();
    // Column i: trunc(i * (high - low) / 254 + low) per channel.
    EXPECT_EQ(QColor(img.pixel(track.left(), y)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(img.pixel(track.left() + 100, y)), QColor(100, 50, 0));
    // The last column is i = 253, so green is trunc(253 * 127 / 254) = 126 and the high colour
    // itself is not reached.
    EXPECT_EQ(QColor(img.pixel(track.right(), y)), QColor(253, 126, 0));
    // Knob 1 shows its triangle, and the gradient where its ground was.
    const QRect knob = S.ButtonRect(1);
    EXPECT_EQ(QColor(img.pixel(knob.left() + 4, knob.top() + 6)), QColor(Qt::darkBlue));
    // One row below the tip, the left edge lies outside the triangle.
    EXPECT_NE(QColor(img.pixel(knob.left(), knob.top() + 1)), QColor(Qt::magenta));
}

// A look at the controls together (not asserted).
TEST(QLControlsLook, Screenshot)
{
    QWidget w;
    w.resize(320, 200);
    auto* panel = new TQLPanel(&w);
    panel->setGeometry(0, 0, 320, 200);
    panel->SetBevelOuter(TQLPanel::bvNone);
    panel->Background().SetColorFrom(Qt::white);
    panel->Background().SetColorTo(QColor(217, 214, 207));
    panel->Background().SetStyle(bsGradientHorizontal);
    panel->SetCaption(QStringLiteral("Gradation"));
    panel->SetVerticalAlignment(TQLPanel::taAlignBottom);
    auto* slider = new TQLSlider(panel);
    slider->setGeometry(10, 10, 300, 22);
    slider->SetHighPos(255);
    slider->SetDefaultGlyph(KnobGlyph());
    slider->Border().SetLeft(6);
    slider->Border().SetRight(6);
    slider->Border().SetTop(10);
    for (int pos : {0, 127, 255})
        slider->Buttons().Add()->SetPosition(pos);
    int y = 44;
    for (TQLTrackBarTyp typ : {tb_Intensity, tb_Contrast, tb_Red, tb_Saturation}) {
        auto* bar = new TQLTrackBar(panel);
        bar->setGeometry(10, y, 300, 24);
        bar->SetTyp(typ);
        // The value follows the enum's number, so renumbering the types changes the picture.
        bar->SetValue(typ * 10 - 20);
        y += 30;
    }
    w.show();
    // Lets pending events run before the window is grabbed.
    QTest::qWait(0);
    // FX_BINARY_DIR must be a string literal, as it is joined to the path at compile time. The
    // folder is made first because saving an image does not create it.
    QDir().mkpath(QStringLiteral(FX_BINARY_DIR "/screenshots"));
    w.grab().save(QStringLiteral(FX_BINARY_DIR "/screenshots/QLControls.png"));
}
}
