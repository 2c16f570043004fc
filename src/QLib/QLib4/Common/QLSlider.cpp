/*
 * Draws a colour gradient with knobs on it and lets the user drag them. Positions become pixels in
 * ButtonRect and mouse points become positions in PositionAt; both start from TrackRect, so
 * drawing, hit testing and dragging agree. A press on a knob stores its index in FTrackIndex,
 * moves pass through OnChanging to that knob, and the release clears the index and reports through
 * OnChanged. Every position goes through TQLSliderButton::SetPosition, which keeps it within the
 * range, and setters end in update() so that painting happens later in one go.
 */
#include "QLib/QLib4/Common/QLSlider.h"
#include "Platform/AppExceptionHandler.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Halves to even, as every conversion of a real to pixels or positions.
int32_t RoundEven(double AValue)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(AValue));
}

// The glyph with the colour of its bottom-left pixel made transparent.
QImage MaskGlyph(const QImage& AGlyph)
{
    if (AGlyph.isNull())
        return QImage();
    // The fixed 32-bit format lets a scan line be read as an array of QRgb and gives the image an
    // alpha channel to clear.
    QImage img = AGlyph.convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, which clears this very pixel. The comparison below is exact, so a
    // shade that differs by one step stays visible.
    const QRgb key = img.pixel(0, img.height() - 1);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    return img;
}

using AppExceptionHandler::Guarded;
}

// --- knobs -------------------------------------------------------------------

TQLSliderButton::TQLSliderButton(TQLSliderButtons* ACollection)
    : FCollection(ACollection)
{
}

void TQLSliderButton::SetPosition(int32_t AValue)
{
    const TQLSlider* slider = FCollection ? FCollection->Owner() : nullptr;
    if (slider && !slider->Loading()) {
        // LowPos may lie above HighPos, so the bounds are sorted first, as std::clamp needs lo <=
        // hi. With LowPos 255 and HighPos 0, a value of 300 becomes 255.
        const int32_t lo = std::min(slider->LowPos(), slider->HighPos());
        const int32_t hi = std::max(slider->LowPos(), slider->HighPos());
        AValue = std::clamp(AValue, lo, hi);
    }
    if (AValue == FPosition)
        return;
    FPosition = AValue;
    Changed();
}

void TQLSliderButton::SetGlyph(const QImage& AValue)
{
    FGlyph = AValue;
    // Masked once here, so that painting need not go through the pixels each time.
    FMasked = MaskGlyph(AValue);
    Changed();
}

void TQLSliderButton::Assign(const TQLSliderButton& ASource)
{
    // The position is clamped to the range of this knob's slider, which may differ from that of
    // ASource's slider.
    SetPosition(ASource.FPosition);
    SetGlyph(ASource.FGlyph);
}

int TQLSliderButton::Index() const
{
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->GetItem(i) == this)
            return i;
    return -1;
}

void TQLSliderButton::Changed()
{
    if (FCollection && FCollection->Owner())
        FCollection->Owner()->update();
}

TQLSliderButton* TQLSliderButtons::Add()
{
    // The collection owns the knob. Each knob is allocated on its own, so a returned pointer stays
    // valid while the list grows, until Clear destroys it.
    FItems.push_back(std::make_unique<TQLSliderButton>(this));
    if (FQLSlider)
        FQLSlider->update();
    return FItems.back().get();
}

TQLSliderButton* TQLSliderButtons::GetItem(int AIndex) const
{
    // A wrong index gives null rather than an error; the mouse handlers rely on this when a knob
    // has gone during a drag.
    return AIndex >= 0 && AIndex < Count() ? FItems[AIndex].get() : nullptr;
}

void TQLSliderButtons::SetItem(int AIndex, const TQLSliderButton& AValue)
{
    if (TQLSliderButton* item = GetItem(AIndex))
        item->Assign(AValue);
}

void TQLSliderButtons::Clear()
{
    FItems.clear();
    if (FQLSlider)
        FQLSlider->update();
}

// --- slider ------------------------------------------------------------------

TQLSlider::TQLSlider(QWidget* AParent)
    : QWidget(AParent)
    , FButtons(std::make_unique<TQLSliderButtons>(this))
    , FBorder(std::make_unique<TBorder>())
    , FColor(QApplication::palette().color(QPalette::Button))
{
    // Tells Qt that paintEvent covers the whole widget, so no background is drawn first;
    // paintEvent must therefore fill the full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FBorder->OnChange = [this](TBorder*) { update(); };
}

TQLSlider::~TQLSlider() = default;

void TQLSlider::SetAndRepaint(auto& AField, const auto& AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    update();
}

void TQLSlider::SetEdgeBorders(int AValue) { SetAndRepaint(FEdgeBorders, AValue); }
void TQLSlider::SetEdgeInner(TEdgeStyle AValue) { SetAndRepaint(FEdgeInner, AValue); }
void TQLSlider::SetEdgeOuter(TEdgeStyle AValue) { SetAndRepaint(FEdgeOuter, AValue); }
void TQLSlider::SetLowColor(const QColor& AValue) { SetAndRepaint(FLowColor, AValue); }
void TQLSlider::SetHighColor(const QColor& AValue) { SetAndRepaint(FHighColor, AValue); }
void TQLSlider::SetButtonMargin(int32_t AValue) { SetAndRepaint(FButtonMargin, AValue); }
void TQLSlider::SetSliderKind(TSliderKind AValue) { SetAndRepaint(FSliderKind, AValue); }
void TQLSlider::SetColor(const QColor& AValue) { SetAndRepaint(FColor, AValue); }

void TQLSlider::SetDefaultGlyph(const QImage& AValue)
{
    FGlyph = AValue;
    FMaskedGlyph = MaskGlyph(AValue);
    update();
}

void TQLSlider::SetLowPos(int32_t AValue)
{
    if (FLowPos == AValue)
        return;
    FLowPos = AValue;
    // A narrower range moves knobs for good: with the range 0..100 and a knob at 80, setting
    // HighPos to 50 puts it at 50, and going back to 100 leaves it there.
    ReapplyPositions();
    update();
}

void TQLSlider::SetHighPos(int32_t AValue)
{
    if (FHighPos == AValue)
        return;
    FHighPos = AValue;
    ReapplyPositions();
    update();
}

void TQLSlider::ReapplyPositions()
{
    // Setting a knob to its own position sends it through the clamp with the new range; knobs
    // already inside it do not change.
    for (int i = 0; i < FButtons->Count(); ++i) {
        TQLSliderButton* b = FButtons->GetItem(i);
        b->SetPosition(b->Position());
    }
}

int TQLSlider::EdgeWidth() const
{
    return (FEdgeInner != esNone ? 1 : 0) + (FEdgeOuter != esNone ? 1 : 0);
}

QRect TQLSlider::TrackRect() const
{
    // Here r and b are exclusive ends. A width of 200 with borders of 5 and two edge rings on all
    // sides gives l = 7 and r = 193, a track 186 pixels wide. The edge is taken off only on the
    // sides that have one.
    int l = FBorder->Left(), t = FBorder->Top();
    int r = width() - FBorder->Right(), b = height() - FBorder->Bottom();
    const int e = EdgeWidth();
    if (FEdgeBorders & ebLeft)
        l += e;
    if (FEdgeBorders & ebTop)
        t += e;
    if (FEdgeBorders & ebRight)
        r -= e;
    if (FEdgeBorders & ebBottom)
        b -= e;
    return QRect(QPoint(l, t), QSize(std::max(0, r - l), std::max(0, b - t)));
}

const QImage& TQLSlider::GlyphOf(const TQLSliderButton& AButton) const
{
    // The knob's own glyph decides which masked picture is used, so a knob without one follows
    // later changes of the default glyph.
    return AButton.FGlyph.isNull() ? FMaskedGlyph : AButton.FMasked;
}

QRect TQLSlider::ButtonRect(int AIndex) const
{
    const TQLSliderButton* button = FButtons->GetItem(AIndex);
    if (!button)
        return QRect();
    const QImage& glyph = GlyphOf(*button);
    if (glyph.isNull())
        return QRect();
    const QRect track = TrackRect();
    // A zero span or an empty track puts every knob at the track's start.
    if (FSliderKind == skHorizontal) {
        // The span keeps its sign, so a reversed range works too. With LowPos 0, HighPos 100, a
        // track from 7 and 186 wide, position 50 gives 93, so x is 100; a glyph 9 wide then starts
        // at 96.
        const int span = FHighPos - FLowPos;
        const int x = track.left()
                      + (span == 0 || track.width() == 0
                             ? 0
                             : RoundEven(double(button->Position() - FLowPos) * track.width() / span));
        return QRect(x - glyph.width() / 2, FButtonMargin, glyph.width(), glyph.height());
    }
    // Vertically the scale is turned round: HighPos is at the top and LowPos at the bottom.
    const int span = FLowPos - FHighPos;
    const int y = track.top()
                  + (span == 0 || track.height() == 0
                         ? 0
                         : RoundEven(double(button->Position() - FHighPos) * track.height() / span));
    return QRect(FButtonMargin, y - glyph.height() / 2, glyph.width(), glyph.height());
}

int32_t TQLSlider::PositionAt(const QPoint& APoint) const
{
    // The inverse of ButtonRect's formula: in the same track, x = 100 gives 100 * 93 / 186 = 50.
    // An empty track would divide by zero, so it gives the position at the track's start.
    const QRect track = TrackRect();
    int32_t pos;
    if (FSliderKind == skHorizontal)
        pos = track.width() == 0
                  ? FLowPos
                  : RoundEven(double(FHighPos - FLowPos) * (APoint.x() - track.left()) / track.width()
                              + FLowPos);
    else
        pos = track.height() == 0
                  ? FHighPos
                  : RoundEven(double(FLowPos - FHighPos) * (APoint.y() - track.top()) / track.height()
                              + FHighPos);
    // During a drag the mouse may be far outside the track; the knob then stops at the nearer end.
    return std::clamp(pos, std::min(FLowPos, FHighPos), std::max(FLowPos, FHighPos));
}

void TQLSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FColor);

    const QRect track = TrackRect();
    const bool horizontal = FSliderKind == skHorizontal;
    const int length = horizontal ? track.width() : track.height();
    const int lr = FLowColor.red(), lg = FLowColor.green(), lb = FLowColor.blue();
    const int dr = FHighColor.red() - lr, dg = FHighColor.green() - lg, db = FHighColor.blue() - lb;
    // An empty track skips the loop, and with it the division by length. Channels are cut to whole
    // numbers: black to white over 256 pixels ends at 255 * 255 / 256, that is 254.
    for (int i = 0; i < length; ++i) {
        const QColor c(int(double(i) * dr / length + lr), int(double(i) * dg / length + lg),
                       int(double(i) * db / length + lb));
        if (horizontal)
            p.fillRect(QRect(track.left() + i, track.top(), 1, track.height()), c);
        else
            p.fillRect(QRect(track.left(), track.bottom() - i, track.width(), 1), c);
    }

    // The edge rings around the track, outer first, on the chosen sides.
    const QPalette& pal = palette();
    // The ring starts as the track grown by the full edge width on the chosen sides, which is just
    // the space TrackRect left free.
    const int e = EdgeWidth();
    QRect ring(track.left() - ((FEdgeBorders & ebLeft) ? e : 0), track.top() - ((FEdgeBorders & ebTop) ? e : 0),
               0, 0);
    ring.setRight(track.right() + ((FEdgeBorders & ebRight) ? e : 0));
    ring.setBottom(track.bottom() + ((FEdgeBorders & ebBottom) ? e : 0));
    auto drawRing = [&](TEdgeStyle AStyle, bool AOuter) {
        if (AStyle == esNone)
            return;
        QColor tl, br;
        if (AOuter) {
            tl = pal.color(AStyle == esRaised ? QPalette::Midlight : QPalette::Dark);
            br = pal.color(AStyle == esRaised ? QPalette::Shadow : QPalette::Light);
        } else {
            tl = pal.color(AStyle == esRaised ? QPalette::Light : QPalette::Shadow);
            br = pal.color(AStyle == esRaised ? QPalette::Dark : QPalette::Midlight);
        }
        if (FEdgeBorders & ebLeft)
            p.fillRect(QRect(ring.left(), ring.top(), 1, ring.height()), tl);
        if (FEdgeBorders & ebTop)
            p.fillRect(QRect(ring.left(), ring.top(), ring.width(), 1), tl);
        if (FEdgeBorders & ebRight)
            p.fillRect(QRect(ring.right(), ring.top(), 1, ring.height()), br);
        if (FEdgeBorders & ebBottom)
            p.fillRect(QRect(ring.left(), ring.bottom(), ring.width(), 1), br);
        // The next ring goes one pixel further in. A style of esNone returns before this, matching
        // EdgeWidth, which counts no pixel for it.
        ring.adjust((FEdgeBorders & ebLeft) ? 1 : 0, (FEdgeBorders & ebTop) ? 1 : 0,
                    (FEdgeBorders & ebRight) ? -1 : 0, (FEdgeBorders & ebBottom) ? -1 : 0);
    };
    drawRing(FEdgeOuter, true);
    drawRing(FEdgeInner, false);

    // Drawn last, so that the knobs lie over both the gradient and the edge.
    for (int i = 0; i < FButtons->Count(); ++i) {
        const QImage& glyph = GlyphOf(*FButtons->GetItem(i));
        if (!glyph.isNull())
            p.drawImage(ButtonRect(i).topLeft(), glyph);
    }
}

void TQLSlider::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(AEvent);
    Guarded([&] {
        const QPoint pt = AEvent->position().toPoint();
        for (int i = 0; i < FButtons->Count(); ++i) {
            if (!ButtonRect(i).contains(pt))
                continue;
            // Without a handler every knob can be dragged.
            bool canSelect = true;
            if (OnCanSelect)
                OnCanSelect(this, i, canSelect);
            if (canSelect) {
                FTrackIndex = i;
                FTrackPoint = pt;
            }
            // The first knob under the mouse settles the press, even if the handler refused it; a
            // knob beneath it is not tried.
            break;
        }
    });
}

void TQLSlider::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (FTrackIndex < 0)
        return QWidget::mouseMoveEvent(AEvent);
    Guarded([&] {
        // The handler may change pos, for instance to keep knobs apart; SetPosition then clamps
        // whatever it left.
        int32_t pos = PositionAt(AEvent->position().toPoint());
        if (OnChanging)
            OnChanging(this, FTrackIndex, pos);
        if (TQLSliderButton* b = FButtons->GetItem(FTrackIndex))
            b->SetPosition(pos);
    });
}

void TQLSlider::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(AEvent);
    const int index = FTrackIndex;
    // Cleared before the handler runs, so the drag is over for it and stays over if it fails.
    FTrackIndex = -1;
    if (index < 0 || !OnChanged)
        return;
    Guarded([&] {
        // Looked up by index, as a handler may have removed the knob meanwhile. A press and
        // release without a move is reported too.
        if (TQLSliderButton* b = FButtons->GetItem(index)) {
            int32_t pos = b->Position();
            OnChanged(this, index, pos);
            b->SetPosition(pos);
        }
    });
}
