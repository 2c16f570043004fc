#pragma once
// A panel whose background is transparent, one colour or a two-colour
// gradient; bevels, border and caption are drawn as on the classic panel.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

enum TQLBackgroungStyle { bsTransparent = 0, bsSolid = 1, bsGradientHorizontal = 2, bsGradientVertical = 3 };


// The background settings of a panel.
class TQLBackground {
public:
    TQLBackground();

    // Default: the button-face colour.
    QColor ColorFrom() const { return FColorFrom; }
    void SetColorFrom(const QColor& AValue);
    // Default: no colour (invalid).
    QColor ColorTo() const { return FColorTo; }
    void SetColorTo(const QColor& AValue);
    TQLBackgroungStyle Style() const { return FStyle; }
    void SetStyle(TQLBackgroungStyle AValue);

    // Copies the three values without calling OnChange.
    void Assign(const TQLBackground& ASource);

    std::function<void(TQLBackground* ASender)> OnChange;

private:
    void Change();

    QColor FColorFrom;
    QColor FColorTo;
    TQLBackgroungStyle FStyle = bsSolid;
};

class TQLPanel : public QWidget {
    Q_OBJECT
public:
    enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
    enum TPanelAlignment { taLeftJustify, taRightJustify, taCenter };
    enum TPanelVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };

    explicit TQLPanel(QWidget* AParent = nullptr);
    ~TQLPanel() override;

    TQLBackground& Background() { return *FBackground; }
    // Takes the values of ABackground into the panel's own settings.
    void SetBackground(const TQLBackground& ABackground);

    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel AValue);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel AValue);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int AValue);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int AValue);
    // The colour of the border frame; the button-face colour by default.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& AValue);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool AValue);
    TPanelAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPanelAlignment AValue);
    TPanelVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TPanelVerticalAlignment AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void ApplyContentsMargins();

    std::unique_ptr<TQLBackground> FBackground;
    TPanelBevel FBevelOuter = bvRaised;
    TPanelBevel FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    QColor FColor;
    QString FCaption;
    bool FShowCaption = true;
    TPanelAlignment FAlignment = taCenter;
    TPanelVerticalAlignment FVerticalAlignment = taVerticalCenter;
};

class QPainter;
namespace QLib5Panel {
// Draws AWidth nested one-pixel frames, top and left in ATopLeft, bottom and
// right in ABottomRight, and shrinks ARect by them.
void Frame3D(QPainter& APainter, QRect& ARect, const QColor& ATopLeft, const QColor& ABottomRight,
             int AWidth);
}
