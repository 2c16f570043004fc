/*
 * Paints the frame, the empty part and the fill, then draws the same centred text once clipped to
 * each part. FillRect derives the fill from range, value and direction, and the text clipping
 * rests on the same rectangle. The text colours come from the contrast ratio of WCAG.
 */
#include "Platform/TextProgressBar.h"
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {
// Turns an sRGB channel into linear light, because the weights in Luminance hold for linear
// values.
double Linear(int AChannel)
{
    const double c = AChannel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& AColor)
{
    const QColor c = AColor.toRgb();
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}
}

TTextProgressBar::TTextProgressBar(QWidget* AParent)
    : QProgressBar(AParent)
{
}

double TTextProgressBar::ContrastRatio(const QColor& A, const QColor& B)
{
    const double la = Luminance(A);
    const double lb = Luminance(B);
    // The 0.05 keeps the divisor above zero: white against black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TTextProgressBar::ContrastColor(const QColor& ABack)
{
    return ContrastRatio(ABack, Qt::black) >= ContrastRatio(ABack, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

QRect TTextProgressBar::InnerRect() const { return rect().adjusted(1, 1, -1, -1); }

QRect TTextProgressBar::FillRect() const
{
    const QRect inner = InnerRect();
    // Taken in 64 bits, since the distance between two int limits can exceed int.
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0 || inner.isEmpty())
        return QRect();
    // The value can lie below the minimum, as after reset(), and then counts as 0. With range 0 to
    // 200, value 50 and 98 pixels inside, the fill is 50 * 98 / 200 = 24 pixels, rounded down.
    const qint64 done = std::clamp<qint64>(qint64(value()) - minimum(), 0, span);
    const int w = static_cast<int>(done * inner.width() / span);
    if (w <= 0)
        return QRect();
    // The fill grows from the leading edge: the right one when the
    // appearance is inverted or the layout runs right to left, not both.
    const bool fromRight = invertedAppearance() != (layoutDirection() == Qt::RightToLeft);
    // QRect::right() is the last pixel inside, hence the + 1.
    return fromRight ? QRect(inner.right() - w + 1, inner.top(), w, inner.height())
                     : QRect(inner.left(), inner.top(), w, inner.height());
}

void TTextProgressBar::paintEvent(QPaintEvent* AEvent)
{
    // A vertical or busy bar has no text to place over a fill edge.
    if (orientation() != Qt::Horizontal || maximum() <= minimum()) {
        QProgressBar::paintEvent(AEvent);
        return;
    }
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor empty = pal.color(QPalette::Base);
    const QColor fill = pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    const QRect inner = InnerRect();
    const QRect done = FillRect();

    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen draws to the right and bottom of the rectangle's size, so it is made one
    // smaller to stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.fillRect(inner, empty);
    if (!done.isEmpty())
        p.fillRect(done, fill);

    if (!isTextVisible())
        return;
    const QString shown = text();
    if (shown.isEmpty())
        return;
    const QRegion rest = QRegion(inner) - QRegion(done);
    p.setClipRegion(rest);
    p.setPen(ContrastColor(empty));
    // Both passes lay the text out in inner, so a letter cut by the fill edge joins up without a
    // shift.
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
    if (!done.isEmpty()) {
        p.setClipRect(done);
        p.setPen(ContrastColor(fill));
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
}
