#pragma once
// A value box (-100..100 by default) between a minus and a plus button that
// repeat while held: the correction controls' intensity, contrast, colour
// channels, gamma and saturation.
#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

// A flat button that clicks once when pressed and, while held, again after
// 250 ms and then every 50 ms.
class TQLTimerSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    enum TTimeBtnStateItem { tbFocusRect = 1, tbAllowTimer = 2 };

    explicit TQLTimerSpeedButton(QWidget* AParent = nullptr);
    ~TQLTimerSpeedButton() override;

    int TimeBtnState() const { return FTimeBtnState; }
    void SetTimeBtnState(int AValue);
    // Draws the glyph right of the caption instead of left of it.
    void SetGlyphRight(bool AValue);
    void SetGlyph(const QIcon& AValue);

    // Performs a click: OnClick. An error stops the repeat and is shown.
    void Click();
    std::function<void(TQLTimerSpeedButton* ASender)> OnClick;
    // Before the click of a left-button press.
    std::function<void(TQLTimerSpeedButton* ASender)> OnPress;

    // The repeat timer, created with the first press.
    QTimer* RepeatTimer() const { return FRepeatTimer; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    void TimerTick();
    void StopTimer();

    QTimer* FRepeatTimer = nullptr;
    int FTimeBtnState = 0;
    bool FGlyphRight = false;
    QIcon FGlyph;
};

enum TQLTrackBarTyp {
    tb_User = 0,
    tb_Intensity = 1,
    tb_Contrast = 2,
    tb_Red = 3,
    tb_Green = 4,
    tb_Blue = 5,
    tb_Gamma = 6,
    tb_Saturation = 7,
};

class TQLTrackBar : public QWidget {
    Q_OBJECT
public:
    explicit TQLTrackBar(QWidget* AParent = nullptr);
    ~TQLTrackBar() override;

    int32_t Value() const { return FValue; }
    // Clamped to Min..Max; repaints without OnChanged.
    void SetValue(int32_t AValue);
    int32_t Min() const { return FMin; }
    // Stored as given; the value follows at its next change.
    void SetMin(int32_t AValue);
    int32_t Max() const { return FMax; }
    void SetMax(int32_t AValue);
    int32_t Delta() const { return FDelta; }
    // At least 1; the buttons read "-Delta" and "+Delta".
    void SetDelta(int32_t AValue);
    QColor ColorLeft() const { return FColorLeft; }
    void SetColorLeft(const QColor& AValue);
    QColor ColorRight() const { return FColorRight; }
    void SetColorRight(const QColor& AValue);
    int32_t ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int32_t AValue);
    TQLTrackBarTyp Typ() const { return FTyp; }
    void SetTyp(TQLTrackBarTyp AValue);
    // The control's own colour (the button face by default).
    QColor Color() const { return FColor; }
    void SetColor(const QColor& AValue);
    // Receives the focus when a button is pressed.
    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* AValue) { FFocusControl = AValue; }

    // Value + Delta, Value - Delta, 0; each clamped and followed by OnChanged.
    void Increment();
    void Decrement();
    void Clear();

    // While loading the size is taken as it comes.
    void SetLoading(bool AValue);

    TQLTimerSpeedButton* LeftButton() const { return FLeftButton; }
    TQLTimerSpeedButton* RightButton() const { return FRightButton; }
    TQLTimerSpeedButton* FocusedButton() const { return FFocusedButton; }

    std::function<void(QObject* ASender)> OnChanged;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    void LayoutButtons();
    void ButtonPressed(TQLTimerSpeedButton* AButton);
    void ButtonClicked(TQLTimerSpeedButton* AButton);
    void SetFocusedButton(TQLTimerSpeedButton* AButton);
    void Changed();

    TQLTimerSpeedButton* FLeftButton = nullptr;
    TQLTimerSpeedButton* FRightButton = nullptr;
    TQLTimerSpeedButton* FFocusedButton = nullptr;
    QPointer<QWidget> FFocusControl;
    TQLTrackBarTyp FTyp = tb_User;
    int32_t FMin = -100;
    int32_t FDelta = 1;
    int32_t FValue = 0;
    int32_t FMax = 100;
    QColor FColorRight = Qt::white;
    QColor FColorLeft = Qt::white;
    int32_t FButtonWidth = 32;
    QColor FColor;
    bool FLoading = false;
};
