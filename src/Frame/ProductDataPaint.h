#pragma once
// Paints one 80-pixel row of the product picker or of a compilation's
// product list, from a picker entry or from an ordered product, and answers
// whether a point hits the row's zoom button. The hit zones the order page
// reacts to (the drop-down buttons in the rightmost 17 pixels, the cut-out
// choices of a Quorra pose) follow the drawing positions here, so both are
// kept in this one unit.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;
class TProduct;
class TProductDefHelperItem;

enum class TPaintMode : uint8_t { pmDef = 0, pmProduct = 1, pmEdit = 2 };

class TProductDataPaint {
public:
    TProductDataPaint() = default;
    explicit TProductDataPaint(const TProductDefHelperItem* AHelperItem);
    TProductDataPaint(const TProduct* AProduct, bool AShowFreistellen);

    void Paint(QPainter& ACanvas, const QRect& ARect, TPaintMode AMode);
    // The whole texts that the last Paint shortened for want of room, in
    // the order they were drawn.
    const QStringList& CutTexts() const { return FCutTexts; }
    // True on the zoom button of a picker row that has a large preview.
    bool HitZoomButton(int X, int Y, const QRect& ARect) const;

    const QImage* PreviewBmp400() const { return FPreviewBmp400; }
    const QImage* PreviewBmp100() const { return FPreviewBmp100; }
    const QString& ErrorText() const { return FErrorText; }
    const QRect& TextRect() const { return FTextRect; }

    // The magnifier drawn on the zoom button.
    static const QImage& ZoomGlyph();

private:
    void PaintTexts(QPainter& ACanvas);
    void PaintQuorraTexts(QPainter& ACanvas);
    // One line of text in its box, shortened to it by the program's rule.
    void Text(QPainter& ACanvas, const QRect& ABox, int AFlags, const QString& AText);

    TPaintMode FMode = TPaintMode::pmDef;
    bool FSurfaceByProduct = false;
    const QImage* FPreviewBmp100 = nullptr;
    const QImage* FPreviewBmp400 = nullptr;
    QString FGroupText;
    QString FProductText;
    QString FBorderText;
    QStringList FBeschreibung;
    QString FSurfaceText;
    QString FColorTypText;
    QString FErrorText;
    bool FOnlineShop = false;
    bool FBildupload = false;
    bool FQuorraPose = false;
    QRect FRect;
    QRect FTextRect;
    bool FShowFreistellen = false;
    QString FFreistellenProductText;
    QString FFreistellenBorderText;
    QStringList FCutTexts;
};

// The small grey drop-down button of a product row at (X, Y).
void PaintDropDownButton(QPainter& ACanvas, int X, int Y);
// The Tahoma (or stand-in) font of a row text whose lines are ALineHeight
// pixels high: its ascent and descent together fit that height.
QFont ProductRowFont(int ALineHeight, bool ABold);
// The height a row text in AFont needs from the top of its accents to the
// end of its descenders.
int ProductRowLineNeeds(const QFont& AFont);
