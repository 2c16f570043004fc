/*
 * Shows a percentage value between two buttons that step it down and up by a fixed delta. A press
 * on a button, its repeat timer and the arrow keys all end in TQLTimerSpeedButton::Click, which
 * calls the bar's ButtonClicked; that sets the clamped value and fires OnChanged. SetValue itself
 * stays silent, so only user steps and the step methods notify. The buttons take no focus and
 * paint no background: the bar holds the focus, marks one button with a focus rectangle through
 * its state bits, and paints the side colours beneath them.
 */
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLGlyphs.h"
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// The longer first wait keeps an ordinary click at one step; after it a held button makes 20 steps
// a second.
constexpr int KFirstRepeatMs = 250;
constexpr int KRepeatMs = 50;

QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

double Luminance(const QColor& AColor)
{
    // Undoes the sRGB gamma, as the weights below apply to linear light. White gives 1, pure blue
    // only 0.0722.
    auto linear = [](double AChannel) {
        return AChannel <= 0.03928 ? AChannel / 12.92 : std::pow((AChannel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(AColor.redF()) + 0.7152 * linear(AColor.greenF()) + 0.0722 * linear(AColor.blueF());
}

// A button's caption stands on the colour of its side, which may be as dark
// as pure blue: black or white, whichever stands out more, and for a
// disabled button a mix of that with the side's colour.
void SetCaptionColours(QWidget* AButton, const QColor& ASide)
{
    // Pure blue, 0.0722, has contrast 8.6 with white and 2.4 with black, so its caption is white.
    // Pure red, 0.2126, has 4.0 and 5.3, so its caption is black.
    const double side = Luminance(ASide);
    // Contrast (lighter + 0.05) / (darker + 0.05) against black and white.
    const bool white = (1.05 / (side + 0.05)) > ((side + 0.05) / 0.05);
    const QColor text = white ? QColor(Qt::white) : QColor(Qt::black);
    const QColor faint = QColor::fromRgbF(0.6f * text.redF() + 0.4f * ASide.redF(),
                                          0.6f * text.greenF() + 0.4f * ASide.greenF(),
                                          0.6f * text.blueF() + 0.4f * ASide.blueF());
    // Starts from the button's present palette, so that its other colours, which DrawEdge and the
    // focus rectangle use, stay.
    QPalette pal = AButton->palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, text);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, text);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, faint);
    AButton->setPalette(pal);
}

// A one-pixel 3-D edge on the rectangle's border.
void DrawEdge(QPainter& APainter, const QRect& ARect, const QPalette& APalette, bool ASunken)
{
    const QColor tl = APalette.color(ASunken ? QPalette::Dark : QPalette::Light);
    const QColor br = APalette.color(ASunken ? QPalette::Light : QPalette::Dark);
    if (ARect.width() <= 0 || ARect.height() <= 0)
        return;
    APainter.fillRect(QRect(ARect.left(), ARect.top(), ARect.width(), 1), tl);
    APainter.fillRect(QRect(ARect.left(), ARect.top(), 1, ARect.height()), tl);
    // Drawn after the top and left lines, so the two corners they share take the bottom-right
    // colour.
    APainter.fillRect(QRect(ARect.left(), ARect.bottom(), ARect.width(), 1), br);
    APainter.fillRect(QRect(ARect.right(), ARect.top(), 1, ARect.height()), br);
}
}

// --- repeating button --------------------------------------------------------

TQLTimerSpeedButton::TQLTimerSpeedButton(QWidget* AParent)
    : QAbstractButton(AParent)
{
    // A click must not move the focus to the button; the bar decides in ButtonPressed where it
    // goes.
    setFocusPolicy(Qt::NoFocus);
}

TQLTimerSpeedButton::~TQLTimerSpeedButton() = default;

void TQLTimerSpeedButton::SetTimeBtnState(int AValue)
{
    if (FTimeBtnState == AValue)
        return;
    FTimeBtnState = AValue;
    // Taking the flag away also ends a repeat that is already running.
    if (!(FTimeBtnState & tbAllowTimer))
        StopTimer();
    update();
}

void TQLTimerSpeedButton::SetGlyphRight(bool AValue)
{
    FGlyphRight = AValue;
    update();
}

void TQLTimerSpeedButton::SetGlyph(const QIcon& AValue)
{
    FGlyph = AValue;
    // The size hint includes room for a glyph, so layouts have to ask for it again.
    updateGeometry();
    update();
}

void TQLTimerSpeedButton::Click()
{
    if (!OnClick)
        return;
    try {
        OnClick(this);
    } catch (...) {
        // Stopped first, so that a held button does not raise the same error again at each tick
        // while it is being handled.
        StopTimer();
        AppExceptionHandler::HandleCurrent();
    }
}

void TQLTimerSpeedButton::StopTimer()
{
    // The timer does not exist until the first press that may repeat.
    if (FRepeatTimer)
        FRepeatTimer->stop();
}

void TQLTimerSpeedButton::TimerTick()
{
    // The first tick comes after the long wait; from here on the short interval holds.
    FRepeatTimer->setInterval(KRepeatMs);
    // Dragging the mouse off the button clears isDown, so the next tick ends the repeats; only a
    // new press starts them again.
    if (isDown())
        Click();
    else
        StopTimer();
}

void TQLTimerSpeedButton::mousePressEvent(QMouseEvent* AEvent)
{
    // The base class comes first, as it sets the isDown state tested next.
    QAbstractButton::mousePressEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton || !isDown())
        return;
    // Runs before the step, so the bar has marked the pressed button by the time the value
    // changes.
    if (OnPress) {
        try {
            OnPress(this);
        } catch (...) {
            AppExceptionHandler::HandleCurrent();
        }
    }
    // The first step comes with the press, so a short click is one step and
    // holding the button adds the repeats.
    Click();
    // Asked again after Click, as the handler may have changed the button's state.
    if ((FTimeBtnState & tbAllowTimer) && isDown()) {
        if (!FRepeatTimer) {
            FRepeatTimer = new QTimer(this);
            FRepeatTimer->setTimerType(Qt::PreciseTimer);
            connect(FRepeatTimer, &QTimer::timeout, this, &TQLTimerSpeedButton::TimerTick);
        }
        FRepeatTimer->start(KFirstRepeatMs);
    }
}

void TQLTimerSpeedButton::mouseReleaseEvent(QMouseEvent* AEvent)
{
    StopTimer();
    QAbstractButton::mouseReleaseEvent(AEvent);
}

QSize TQLTimerSpeedButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // A caption 24 pixels wide with a glyph asks for 24 + 20 + 8 = 52 pixels.
    const int w = fm.horizontalAdvance(text()) + (FGlyph.isNull() ? 0 : 20) + 8;
    return QSize(w, std::max(fm.height(), 16) + 6);
}

void TQLTimerSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool pressed = isDown();
    const QRect r = rect();
    const int shift = pressed ? 1 : 0;

    // Glyph and caption side by side, centred; flat, so the parent's colour
    // shows behind them.
    const QFontMetrics fm(font());
    const QString caption = text();
    const int textW = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const int gap = (textW > 0 && !FGlyph.isNull()) ? 1 : 0;
    // A narrow button draws its glyph smaller rather than cut the caption.
    const int glyphW = FGlyph.isNull() ? 0 : std::clamp(r.width() - 2 - textW - gap, 8, 16);
    const int total = textW + gap + glyphW;
    // x is the running left edge: each of the two lambdas draws there and moves it on, so the
    // order of the calls decides which part stands left.
    int x = r.left() + (r.width() - total) / 2 + shift;
    const int cy = r.top() + r.height() / 2 + shift;
    auto drawGlyph = [&] {
        if (glyphW == 0)
            return;
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        FGlyph.paint(&p, QRect(x, cy - glyphW / 2, glyphW, glyphW), Qt::AlignCenter, mode);
        x += glyphW + gap;
    };
    auto drawText = [&] {
        if (textW == 0)
            return;
        // The colour group is named outright, to match the enabled and disabled caption colours
        // that SetCaptionColours stores.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(QRect(x, r.top() + shift, textW, r.height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
        x += textW + gap;
    };
    if (FGlyphRight) {
        drawText();
        drawGlyph();
    } else {
        drawGlyph();
        drawText();
    }

    DrawEdge(p, r, palette(), pressed);
    if (FTimeBtnState & tbFocusRect) {
        QRect f = r.adjusted(3, 3, -3, -3).translated(shift, shift);
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size,
        // hence the -1.
        p.drawRect(f.adjusted(0, 0, -1, -1));
    }
}

// --- track bar ---------------------------------------------------------------

TQLTrackBar::TQLTrackBar(QWidget* AParent)
    : QWidget(AParent)
    , FColor(ButtonFace())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FLeftButton = new TQLTimerSpeedButton(this);
    FRightButton = new TQLTimerSpeedButton(this);
    // The left button has its glyph on the right, so both glyphs stand on the side towards the
    // value.
    FLeftButton->SetGlyphRight(true);
    for (TQLTimerSpeedButton* b : {FLeftButton, FRightButton}) {
        b->SetTimeBtnState(TQLTimerSpeedButton::tbAllowTimer);
        b->OnPress = [this](TQLTimerSpeedButton* AButton) { ButtonPressed(AButton); };
        b->OnClick = [this](TQLTimerSpeedButton* AButton) { ButtonClicked(AButton); };
    }
    // The button marked when the focus first arrives without a press on either.
    FFocusedButton = FRightButton;
    // The initial side colours have not gone through a setter, so the captions are matched to them
    // here.
    SetCaptionColours(FLeftButton, FColorLeft);
    SetCaptionColours(FRightButton, FColorRight);
    SetDelta(1);
    resize(100, 24);
    // A hidden widget gets its resize event only when shown, so the buttons are placed directly.
    LayoutButtons();
}

TQLTrackBar::~TQLTrackBar() = default;

void TQLTrackBar::Changed()
{
    if (OnChanged)
        OnChanged(this);
}

// Does not call Changed, so a handler or a loading form can set the value without starting another
// notification.
void TQLTrackBar::SetValue(int32_t AValue)
{
    // Min above Max: Max wins, as the value cannot satisfy both.
    AValue = std::min(std::max(AValue, FMin), FMax);
    if (AValue == FValue)
        return;
    FValue = AValue;
    update();
}

void TQLTrackBar::SetMin(int32_t AValue)
{
    // The present value is left alone; the new limit applies from the next SetValue on.
    FMin = AValue;
    update();
}

void TQLTrackBar::SetMax(int32_t AValue)
{
    FMax = AValue;
    update();
}

void TQLTrackBar::SetDelta(int32_t AValue)
{
    // Zero and negative steps become 1, so the captions keep one sign each: a delta of 5 shows
    // "-5" and "+5".
    FDelta = std::max(1, AValue);
    FLeftButton->setText(QStringLiteral("-%1").arg(FDelta));
    FRightButton->setText(QStringLiteral("+%1").arg(FDelta));
}

void TQLTrackBar::SetColorLeft(const QColor& AValue)
{
    FColorLeft = AValue;
    // A colour set by hand no longer belongs to a preset, so the type falls back to tb_User.
    FTyp = tb_User;
    SetCaptionColours(FLeftButton, FColorLeft);
    update();
}

void TQLTrackBar::SetColorRight(const QColor& AValue)
{
    FColorRight = AValue;
    FTyp = tb_User;
    SetCaptionColours(FRightButton, FColorRight);
    update();
}

void TQLTrackBar::SetColor(const QColor& AValue)
{
    FColor = AValue;
    update();
}

void TQLTrackBar::SetButtonWidth(int32_t AValue)
{
    FButtonWidth = std::max(0, AValue);
    LayoutButtons();
}

void TQLTrackBar::SetTyp(TQLTrackBarTyp AValue)
{
    // An invalid colour stands for the control's own colour.
    auto apply = [this](const QColor& ALeft, const QColor& ARight, const char* AGlyphLeft,
                        const char* AGlyphRight) {
        // FColor is read at this moment, so the control's colour should be set before the type.
        SetColorLeft(ALeft.isValid() ? ALeft : FColor);
        SetColorRight(ARight.isValid() ? ARight : FColor);
        FLeftButton->SetGlyph(AGlyphLeft ? QLGlyphs::Icon(QString::fromLatin1(AGlyphLeft)) : QIcon());
        FRightButton->SetGlyph(AGlyphRight ? QLGlyphs::Icon(QString::fromLatin1(AGlyphRight)) : QIcon());
    };
    switch (AValue) {
    // Keeps the present colours and only removes the glyphs.
    case tb_User:
        FLeftButton->SetGlyph(QIcon());
        FRightButton->SetGlyph(QIcon());
        break;
    case tb_Intensity: apply(QColor(), QColor(), "INTENSITYDOWN", "INTENSITYUP"); break;
    case tb_Contrast: apply(QColor(), QColor(), "CONTRASTDOWN", "CONTRASTUP"); break;
    // The colour types put the complement on the left: less red means more cyan.
    case tb_Red: apply(Qt::cyan, Qt::red, nullptr, nullptr); break;
    case tb_Green: apply(Qt::magenta, Qt::green, nullptr, nullptr); break;
    case tb_Blue: apply(Qt::yellow, Qt::blue, nullptr, nullptr); break;
    case tb_Gamma: apply(QColor(), QColor(), "GAMMADOWN", "GAMMAUP"); break;
    case tb_Saturation: apply(QColor(), QColor(), "SATURATIONDOWN", "SATURATIONUP"); break;
    }
    // Last, as the colour setters reset the type.
    FTyp = AValue;
    update();
}

void TQLTrackBar::Increment()
{
    // Near a limit the step is cut short: 98 plus 5 with a maximum of 100 gives 100. Changed is
    // called even if the value could not move.
    SetValue(FValue + FDelta);
    Changed();
}

void TQLTrackBar::Decrement()
{
    SetValue(FValue - FDelta);
    Changed();
}

void TQLTrackBar::Clear()
{
    SetValue(0);
    Changed();
}

void TQLTrackBar::SetLoading(bool AValue)
{
    FLoading = AValue;
    // Layout is held back while loading and made up for once at the end.
    if (!FLoading)
        LayoutButtons();
}

void TQLTrackBar::LayoutButtons()
{
    if (FLoading)
        return;
    // Set before the size is read, as a larger minimum can make the widget grow.
    setMinimumSize(2 * FButtonWidth, 16);
    const int h = height();
    // One pixel stays free all round for the frame that paintEvent draws. In a bar of 100 by 24
    // with buttons 20 wide, the right one starts at 79 and both are 22 high.
    FLeftButton->setGeometry(1, 1, FButtonWidth, std::max(0, h - 2));
    FRightButton->setGeometry(width() - FButtonWidth - 1, 1, FButtonWidth, std::max(0, h - 2));
    update();
}

void TQLTrackBar::resizeEvent(QResizeEvent*)
{
    LayoutButtons();
}

void TQLTrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, FColor);
    const QRect left = FLeftButton->geometry();
    p.fillRect(left, FColorLeft);
    DrawEdge(p, left, palette(), false);
    p.fillRect(QRect(QPoint(FRightButton->geometry().left(), r.top()), r.bottomRight()), FColorRight);

    // The frame comes after the fills, since the right-hand fill reaches the widget's border and
    // would cover it.
    p.setPen(hasFocus() ? Qt::black : ButtonFace());
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));

    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    // Only %1 is replaced; the single percent sign stays, so 35 reads "35 %".
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("%1 %").arg(FValue));
}

void TQLTrackBar::SetFocusedButton(TQLTimerSpeedButton* AButton)
{
    // Remembered even without focus, so the rectangle appears on the right button once the bar
    // gets it.
    FFocusedButton = AButton;
    const bool show = hasFocus();
    for (TQLTimerSpeedButton* b : {FLeftButton, FRightButton}) {
        // Only the focus bit is changed; the flag that allows repeats must survive.
        int state = b->TimeBtnState() & ~TQLTimerSpeedButton::tbFocusRect;
        if (show && b == FFocusedButton)
            state |= TQLTimerSpeedButton::tbFocusRect;
        b->SetTimeBtnState(state);
    }
}

void TQLTrackBar::ButtonPressed(TQLTimerSpeedButton* AButton)
{
    const bool tabStop = focusPolicy() & Qt::TabFocus;
    // Marked before the focus moves, so that focusInEvent shows the rectangle on this button.
    if (tabStop && isEnabled())
        SetFocusedButton(AButton);
    QWidget* target = FFocusControl;
    if (target && (target->focusPolicy() & Qt::TabFocus) && target->isEnabled() && target->isVisible()
        && !target->hasFocus())
        target->setFocus(Qt::MouseFocusReason);
    else if (tabStop)
        setFocus(Qt::MouseFocusReason);
}

void TQLTrackBar::ButtonClicked(TQLTimerSpeedButton* AButton)
{
    // Whatever is not the left button counts up.
    SetValue(AButton == FLeftButton ? FValue - FDelta : FValue + FDelta);
    Changed();
    if (focusPolicy() & Qt::TabFocus)
        setFocus(Qt::OtherFocusReason);
}

void TQLTrackBar::keyPressEvent(QKeyEvent* AEvent)
{
    try {
        if (AEvent->key() == Qt::Key_Left) {
            SetFocusedButton(FLeftButton);
            // Click makes the same step as the mouse but starts no timer; a held key repeats
            // through the keyboard's own repeat.
            FLeftButton->Click();
            return;
        }
        if (AEvent->key() == Qt::Key_Right) {
            SetFocusedButton(FRightButton);
            FRightButton->Click();
            return;
        }
        // Only the 0 of the keypad resets; the one in the top row goes on to the base class. The
        // value is still clamped, so a minimum of 10 gives 10.
        if (AEvent->key() == Qt::Key_0 && (AEvent->modifiers() & Qt::KeypadModifier)) {
            SetValue(0);
            Changed();
            return;
        }
    } catch (...) {
        AppExceptionHandler::HandleCurrent();
        // The key counts as handled even after an error, so it does not reach the base class.
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TQLTrackBar::focusInEvent(QFocusEvent* AEvent)
{
    // Passing the same button again only re-evaluates the rectangle, as hasFocus has just changed.
    SetFocusedButton(FFocusedButton);
    update();
    QWidget::focusInEvent(AEvent);
}

void TQLTrackBar::focusOutEvent(QFocusEvent* AEvent)
{
    SetFocusedButton(FFocusedButton);
    update();
    QWidget::focusOutEvent(AEvent);
}

void TQLTrackBar::mousePressEvent(QMouseEvent* AEvent)
{
    // Tab focus alone would not react to the mouse, so a click on the bar takes the focus here.
    if (focusPolicy() & Qt::TabFocus)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(AEvent);
}
