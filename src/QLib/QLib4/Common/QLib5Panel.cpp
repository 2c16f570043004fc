/*
 * Paints a panel from the outside in and keeps child widgets clear of its edges. The setters store
 * a value and ask for a repaint; those that change the thickness of bevels or border also
 * recompute the contents margins. The background object reports changes through a callback that
 * the panel ties to update(), so edits made through its reference repaint too. While painting, one
 * rectangle is shrunk by outer bevel, border and inner bevel in turn, and the caption gets what is
 * left.
 */
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace QLib5Panel {
void Frame3D(QPainter& APainter, QRect& ARect, const QColor& ATopLeft, const QColor& ABottomRight,
             int AWidth)
{
    // The size is tested before every pass, so a width too large for the rectangle just stops
    // early. A 3 by 3 rectangle takes two passes, at 3 and 1 pixels, and is left with width -1.
    for (int i = 0; i < AWidth && ARect.width() > 0 && ARect.height() > 0; ++i) {
        const int l = ARect.left(), t = ARect.top(), w = ARect.width(), h = ARect.height();
        APainter.fillRect(QRect(l, t, w, 1), ATopLeft);
        APainter.fillRect(QRect(l, t, 1, h), ATopLeft);
        // Drawn after the top and left lines, so the top right and bottom left corners end in
        // ABottomRight.
        APainter.fillRect(QRect(l, t + h - 1, w, 1), ABottomRight);
        APainter.fillRect(QRect(l + w - 1, t, 1, h), ABottomRight);
        ARect.adjust(1, 1, -1, -1);
    }
}
}

namespace {
// Read from the application palette at the moment of the call; a colour stored from it does not
// follow a later palette change.
QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

// Both ends are exact: the first line has AFrom, the last ATo.
void FillGradient(QPainter& APainter, const QRect& ARect, const QColor& AFrom, const QColor& ATo,
                  bool AHorizontal)
{
    const int steps = AHorizontal ? ARect.width() : ARect.height();
    if (steps <= 0)
        return;
    const int r0 = AFrom.red(), g0 = AFrom.green(), b0 = AFrom.blue();
    const int dr = ATo.red() - r0, dg = ATo.green() - g0, db = ATo.blue() - b0;
    // Dividing by steps - 1 lets the last index reach ATo: red 0 to 255 over 5 lines gives 0, 63,
    // 127, 191, 255. The floor of 1 prevents a division by zero when there is a single line, which
    // then shows AFrom.
    const int last = std::max(1, steps - 1);
    for (int i = 0; i < steps; ++i) {
        const QColor c(r0 + dr * i / last, g0 + dg * i / last, b0 + db * i / last);
        if (AHorizontal)
            APainter.fillRect(QRect(ARect.left() + i, ARect.top(), 1, ARect.height()), c);
        else
            APainter.fillRect(QRect(ARect.left(), ARect.top() + i, ARect.width(), 1), c);
    }
}
}

TQLBackground::TQLBackground()
    : FColorFrom(ButtonFace())
{
}

void TQLBackground::Change()
{
    if (OnChange)
        OnChange(this);
}

void TQLBackground::SetColorFrom(const QColor& AValue)
{
    FColorFrom = AValue;
    Change();
}

void TQLBackground::SetColorTo(const QColor& AValue)
{
    FColorTo = AValue;
    Change();
}

void TQLBackground::SetStyle(TQLBackgroungStyle AValue)
{
    FStyle = AValue;
    Change();
}

// OnChange itself is not copied either, so the target keeps its own listener and the caller has to
// trigger the repaint, as SetBackground does.
void TQLBackground::Assign(const TQLBackground& ASource)
{
    FColorFrom = ASource.FColorFrom;
    FColorTo = ASource.FColorTo;
    FStyle = ASource.FStyle;
}

TQLPanel::TQLPanel(QWidget* AParent)
    : QWidget(AParent)
    , FBackground(std::make_unique<TQLBackground>())
    , FColor(ButtonFace())
{
    // The panel owns the background, so the captured pointer is held by an object that is
    // destroyed along with the panel.
    FBackground->OnChange = [this](TQLBackground*) { update(); };
    // The default raised outer bevel already takes one pixel; without this call children would
    // cover it until some setter ran.
    ApplyContentsMargins();
}

TQLPanel::~TQLPanel() = default;

void TQLPanel::SetBackground(const TQLBackground& ABackground)
{
    FBackground->Assign(ABackground);
    update();
}

void TQLPanel::SetBevelOuter(TPanelBevel AValue)
{
    FBevelOuter = AValue;
    ApplyContentsMargins();
    update();
}

void TQLPanel::SetBevelInner(TPanelBevel AValue)
{
    FBevelInner = AValue;
    ApplyContentsMargins();
    update();
}

void TQLPanel::SetBevelWidth(int AValue)
{
    // A bevel is switched off with bvNone, not with a zero width, hence the minimum of 1.
    FBevelWidth = std::max(1, AValue);
    ApplyContentsMargins();
    update();
}

void TQLPanel::SetBorderWidth(int AValue)
{
    FBorderWidth = std::max(0, AValue);
    ApplyContentsMargins();
    update();
}

void TQLPanel::SetColor(const QColor& AValue)
{
    FColor = AValue;
    update();
}

void TQLPanel::SetCaption(const QString& AValue)
{
    FCaption = AValue;
    update();
}

void TQLPanel::SetShowCaption(bool AValue)
{
    FShowCaption = AValue;
    update();
}

void TQLPanel::SetAlignment(TPanelAlignment AValue)
{
    FAlignment = AValue;
    update();
}

void TQLPanel::SetVerticalAlignment(TPanelVerticalAlignment AValue)
{
    FVerticalAlignment = AValue;
    update();
}

// Must add up to the same thickness that paintEvent takes off its rectangle. With both bevels on,
// bevel width 2 and border 3, the margin is 2 + 3 + 2 = 7.
void TQLPanel::ApplyContentsMargins()
{
    // Child controls sit inside the bevels and the border.
    const int m = (FBevelOuter != bvNone ? FBevelWidth : 0) + FBorderWidth
                  + (FBevelInner != bvNone ? FBevelWidth : 0);
    setContentsMargins(m, m, m, m);
}

void TQLPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    const TQLBackground& bg = *FBackground;
    switch (bg.Style()) {
    case bsSolid:
        p.fillRect(r, bg.ColorFrom());
        break;
    case bsGradientHorizontal:
    case bsGradientVertical:
        // Without an end colour there is nothing to run to: one colour.
        if (bg.ColorTo().isValid())
            FillGradient(p, r, bg.ColorFrom(), bg.ColorTo(), bg.Style() == bsGradientHorizontal);
        else
            p.fillRect(r, bg.ColorFrom());
        break;
    case bsTransparent:
        break;
    }

    const QPalette& pal = palette();
    auto bevel = [&](TPanelBevel ABevel) {
        if (ABevel == bvNone)
            return;
        const QColor shadow = pal.color(QPalette::Dark);
        const QColor highlight = pal.color(QPalette::Light);
        // Only bvLowered puts the dark colour at the top left; bvSpace is drawn like bvRaised and
        // takes the same room.
        if (ABevel == bvLowered)
            QLib5Panel::Frame3D(p, r, shadow, highlight, FBevelWidth);
        else
            QLib5Panel::Frame3D(p, r, highlight, shadow, FBevelWidth);
    };
    bevel(FBevelOuter);
    // Must stay between the two bevels, because each call moves r inward for the next one.
    QLib5Panel::Frame3D(p, r, FColor, FColor, FBorderWidth);
    bevel(FBevelInner);

    if (FShowCaption && !FCaption.isEmpty()) {
        TPanelAlignment align = FAlignment;
        if (layoutDirection() == Qt::RightToLeft) {
            if (align == taLeftJustify)
                align = taRightJustify;
            else if (align == taRightJustify)
                align = taLeftJustify;
        }
        int flags = Qt::TextSingleLine | Qt::TextExpandTabs;
        flags |= align == taLeftJustify ? Qt::AlignLeft : align == taRightJustify ? Qt::AlignRight
                                                                                  : Qt::AlignHCenter;
        flags |= FVerticalAlignment == taAlignTop      ? Qt::AlignTop
                 : FVerticalAlignment == taAlignBottom ? Qt::AlignBottom
                                                       : Qt::AlignVCenter;
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.setFont(font());
        p.drawText(r, flags, FCaption);
    }
}
