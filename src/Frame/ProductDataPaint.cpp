/*
 * Takes what one product row shows (texts, preview pointers and flags) out of a picker entry or an
 * ordered product when the object is constructed, and later paints the row from these members
 * alone. Paint stores mode and rectangle first, fills the background, then hands over to one of
 * two text painters, or writes the error text in their place. Row texts pass through one routine
 * that shortens them to their box and notes the whole text when something was cut. Fonts are
 * chosen by measuring, so that accents and descenders fit the line height. The zoom hit test
 * relies on the mode stored by the last Paint.
 */
#include "Frame/ProductDataPaint.h"

#include "Data/Product.h"
#include "Frame/ProductDefHelper.h"
#include "Platform/ElidedCaption.h"
#include "Platform/LabelMarkup.h"

#include <QApplication>
#include <algorithm>
#include <QFontMetrics>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {
QFont TahomaPixels(int APixelSize, bool ABold)
{
    QFont Font(LabelMarkup::FontFamily(QStringLiteral("Tahoma")));
    Font.setBold(ABold);
    // Pixels rather than points: the row's boxes are measured in pixels too, so a size found to
    // fit does not change with the resolution of the device.
    Font.setPixelSize(APixelSize);
    return Font;
}
}

namespace {
// Accented capitals reach above the font's ascent in some faces.
const QString InkProbe = QStringLiteral("ÄÖÜÅÉgjpqy");
// The rectangle is relative to the baseline, so ink above it has a negative top: a top of -19 with
// an ascent of 17 gives 19.
int InkAbove(const QFontMetrics& AMetrics) { return std::max(AMetrics.ascent(), -AMetrics.tightBoundingRect(InkProbe).top()); }
int LineNeeds(const QFontMetrics& AMetrics)
{
    // bottom() is the last pixel row inside the rectangle, hence the + 1: a bottom of 3 means rows
    // 0 to 3, that is 4 pixels.
    return InkAbove(AMetrics) + std::max(AMetrics.descent(), AMetrics.tightBoundingRect(InkProbe).bottom() + 1);
}
}

int ProductRowLineNeeds(const QFont& AFont) { return LineNeeds(QFontMetrics(AFont)); }

QFont ProductRowFont(int ALineHeight, bool ABold)
{
    // The row's text lines are ALineHeight pixels apart and drawn into boxes
    // of that height: a font whose line (ascent and descent) is taller would
    // lose accents at the top and descenders at the bottom of its box.
    // Painting asks for the same few fonts again and again.
    static QHash<int, int> PixelSizes;
    // Height and weight share one number, so bold and regular are kept apart: height 20 gives 40
    // for regular and 41 for bold.
    const int Key = ALineHeight * 2 + (ABold ? 1 : 0);
    if (const auto It = PixelSizes.constFind(Key); It != PixelSizes.cend())
        return TahomaPixels(*It, ABold);
    int Size = ALineHeight;
    // Starts at the line height itself and shrinks by one pixel until the measured line fits. Size
    // 1 ends the search even if that is still too tall.
    while (Size > 1 && LineNeeds(QFontMetrics(TahomaPixels(Size, ABold))) > ALineHeight)
        --Size;
    PixelSizes.insert(Key, Size);
    return TahomaPixels(Size, ABold);
}

namespace {
QFont RowFont(int ALineHeight, bool ABold) { return ProductRowFont(ALineHeight, ABold); }

QColor WindowColor() { return QApplication::palette().color(QPalette::Base); }
QColor WindowTextColor() { return QApplication::palette().color(QPalette::Text); }
const QColor clNavy(0, 0, 128);
}

void TProductDataPaint::Text(QPainter& ACanvas, const QRect& ABox, int AFlags, const QString& AText)
{
    // The baseline sits low enough for the accents; the font is sized so
    // that the descenders still end inside the box.
    const QFontMetrics Metrics(ACanvas.font());
    // How far accented capitals rise above the ascent, zero or more. With ink 19 pixels high and
    // an ascent of 17 the text is drawn 2 pixels lower, which keeps the accents inside the top of
    // the box.
    const int Shift = InkAbove(Metrics) - Metrics.ascent();
    const QString Shown = Platform::ElideText(AText, Metrics, ABox.width());
    if (Shown != AText)
        FCutTexts << AText;
    ACanvas.save();
    // The limit is the box itself, not the shifted rectangle, and it is combined with a clip
    // already set on the painter. TextDontClip below keeps drawText from cutting at the shifted
    // rectangle as well.
    ACanvas.setClipRect(ABox, Qt::IntersectClip);
    ACanvas.drawText(ABox.translated(0, Shift), AFlags | Qt::TextSingleLine | Qt::TextDontClip, Shown);
    ACanvas.restore();
}

void PaintDropDownButton(QPainter& ACanvas, int X, int Y)
{
    ACanvas.save();
    // A QRect made of two corner points includes both: 15 pixels wide and 17 high.
    ACanvas.fillRect(QRect(QPoint(X + 2, Y + 2), QPoint(X + 16, Y + 18)), QColor(0xD4, 0xD0, 0xC8));
    // A downward triangle of size 3 whose top left sits at (X + 5, Y + 4).
    const int ax = X + 5, ay = Y + 4 + 3;
    QPainterPath Arrow;
    Arrow.moveTo(ax, ay);
    Arrow.lineTo(ax + 7, ay);
    Arrow.lineTo(ax + 3.5, ay + 4);
    Arrow.closeSubpath();
    ACanvas.setRenderHint(QPainter::Antialiasing, false);
    ACanvas.fillPath(Arrow, Qt::black);
    ACanvas.restore();
}

const QImage& TProductDataPaint::ZoomGlyph()
{
    // Drawn once, on the first call, and shared by all rows afterwards. The transparent ground
    // lets the row show through around the lens.
    static const QImage Glyph = [] {
        QImage Img(16, 16, QImage::Format_ARGB32);
        Img.fill(Qt::transparent);
        QPainter P(&Img);
        P.setRenderHint(QPainter::Antialiasing);
        P.setBrush(QColor(0xE8, 0xF0, 0xFF));
        P.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.6));
        P.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        P.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.6, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        return Img;
    }();
    return Glyph;
}

TProductDataPaint::TProductDataPaint(const TProductDefHelperItem* AHelperItem)
{
    // Without an entry the members keep their defaults: no preview, empty texts, no flags.
    if (!AHelperItem)
        return;
    if (const TDefNode* Node = AHelperItem->ActiveDefNode()) {
        // Just the pointers are kept, so the images must live at least as long as this object is
        // painted or asked for them.
        FPreviewBmp100 = Node->Bitmap100();
        FPreviewBmp400 = Node->Bitmap400();
    }
    if (const TDefProductGroup* Group = AHelperItem->DefProductGroup()) {
        FGroupText = Group->ViewName();
        FOnlineShop = Group->Typ() == TProductTyp::ptOnlineShop;
        FBildupload = Group->Typ() == TProductTyp::ptBildupload;
    }
    if (const TDefProduct* Product = AHelperItem->DefProduct()) {
        FProductText = Product->ViewName();
        // The lines are numbered from 1. Empty ones are added as well, so each line keeps its
        // place in the row.
        for (int i = 1; i <= 4; ++i)
            FBeschreibung << Product->GetBeschreibung(i);
    }
    if (const TDefBorder* Border = AHelperItem->DefBorder())
        FBorderText = Border->ViewName();
}

TProductDataPaint::TProductDataPaint(const TProduct* AProduct, bool AShowFreistellen)
{
    if (!AProduct)
        return;
    // A Quorra pose has neither previews nor product texts. It returns before Validate is asked,
    // so it never gets an error text here.
    if (AProduct->IsQuorraPose()) {
        FGroupText = AProduct->QuorraPose();
        FShowFreistellen = AShowFreistellen;
        FFreistellenProductText = AProduct->FreistellenProductText();
        FFreistellenBorderText = AProduct->FreistellenBorderText();
        FQuorraPose = true;
        return;
    }
    if (const TDefProductDefinition* Def = AProduct->GetDefinition())
        FSurfaceByProduct = Def->SurfaceByProduct();
    const TDefBorder* Border = AProduct->DefBorder();
    const TDefProduct* Product = AProduct->DefProduct();
    // Both preview sizes come from the same node: from the border if it has a small picture, else
    // from the product. A large preview therefore always belongs to the small one beside it.
    if (Border && Border->Bitmap100()) {
        FPreviewBmp100 = Border->Bitmap100();
        FPreviewBmp400 = Border->Bitmap400();
    } else if (Product) {
        FPreviewBmp100 = Product->Bitmap100();
        FPreviewBmp400 = Product->Bitmap400();
    }
    FGroupText = AProduct->GroupText();
    FProductText = AProduct->ProductText();
    FBorderText = AProduct->BorderText();
    FSurfaceText = AProduct->SurfaceText();
    FColorTypText = AProduct->ColorTypText();
    if (Product)
        for (int i = 1; i <= 4; ++i)
            FBeschreibung << Product->GetBeschreibung(i);
    FOnlineShop = AProduct->ProductTyp() == TProductTyp::ptOnlineShop;
    FBildupload = AProduct->ProductTyp() == TProductTyp::ptBildupload;
    // Whatever Validate objects to, the row gets this one text, and Paint then shows it instead of
    // the normal ones.
    if (AProduct->Validate() != TValidateResult::vrOK)
        FErrorText = QStringLiteral("Fehlerhafter Eintrag");
}

bool TProductDataPaint::HitZoomButton(int X, int Y, const QRect& ARect) const
{
    // Both edges count, so the zone is 17 by 17 pixels: for a row whose top left is (0, 160) it
    // covers x 110 to 126 and y 220 to 236. FMode is pmDef until the first Paint.
    return FPreviewBmp400 && FMode == TPaintMode::pmDef && X >= ARect.left() + 110 && X <= ARect.left() + 126 &&
           Y >= ARect.top() + 60 && Y <= ARect.top() + 76;
}

void TProductDataPaint::Paint(QPainter& ACanvas, const QRect& ARect, TPaintMode AMode)
{
    // The text painters and HitZoomButton read these members, so they are set before anything is
    // drawn.
    FMode = AMode;
    FRect = ARect;
    FCutTexts.clear();
    FTextRect = ARect;
    // Texts begin to the right of the small preview, or 5 pixels in when there is none, as with a
    // Quorra pose.
    FTextRect.setLeft(ARect.left() + (FPreviewBmp100 ? 110 : 5));
    ACanvas.save();

    if (FQuorraPose) {
        QLinearGradient Gradient(ARect.topLeft(), ARect.bottomLeft());
        Gradient.setColorAt(0, QColor(0xED, 0xEA, 0xE7));
        Gradient.setColorAt(1, QColor(0xD9, 0xD6, 0xCF));
        ACanvas.fillRect(ARect, Gradient);
    } else {
        ACanvas.fillRect(ARect, WindowColor());
        // right() is the last pixel inside the row, so the width needs the + 1: from 110 to 599 it
        // is 490.
        ACanvas.fillRect(QRect(FTextRect.left(), ARect.top(), ARect.right() - FTextRect.left() + 1, 40),
                         QColor(0xFA, 0xFB, 0xBC));
        if (FPreviewBmp100) {
            ACanvas.drawImage(QPoint(ARect.left() + 5, ARect.top() + 5), *FPreviewBmp100);
            // The same conditions and offsets as in HitZoomButton; change one and the other has to
            // follow, or the click zone leaves the glyph.
            if (FMode == TPaintMode::pmDef && FPreviewBmp400)
                ACanvas.drawImage(QPoint(ARect.left() + 110, ARect.top() + 60), ZoomGlyph());
        }
    }

    // An error outranks the rest: neither text painter runs, so the row has no drop-down buttons
    // either.
    if (!FErrorText.isEmpty()) {
        ACanvas.setFont(RowFont(20, true));
        ACanvas.setPen(Qt::red);
        Text(ACanvas, QRect(QPoint(FTextRect.left() + 2, FTextRect.top()), QPoint(FTextRect.right() - 2, FTextRect.bottom())),
             Qt::AlignLeft | Qt::AlignTop, FErrorText);
    } else if (FQuorraPose) {
        PaintQuorraTexts(ACanvas);
    } else {
        PaintTexts(ACanvas);
    }

    ACanvas.setPen(Qt::black);
    ACanvas.drawLine(ARect.left(), ARect.bottom(), ARect.right(), ARect.bottom());
    ACanvas.restore();
}

void TProductDataPaint::PaintQuorraTexts(QPainter& ACanvas)
{
    // R and B lie one pixel beyond the row. With the last pixel row at 79, B is 80, and a box from
    // B - 40 with height 40 ends exactly on row 79.
    const int R = FRect.right() + 1, B = FRect.bottom() + 1;
    ACanvas.setFont(RowFont(32, true));
    ACanvas.setPen(WindowTextColor());
    Text(ACanvas, QRect(FTextRect.left() + 24, B - 40, R - FTextRect.left() - 24, 40), Qt::AlignLeft | Qt::AlignTop,
         FGroupText);
    if (!FShowFreistellen)
        return;
    ACanvas.setFont(RowFont(16, false));
    Text(ACanvas, QRect(R - 360, B - 20, 80, 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Freistellen"));
    ACanvas.setFont(RowFont(20, true));
    ACanvas.setPen(clNavy);
    Text(ACanvas, QRect(R - 280, B - 24, 160, 24), Qt::AlignLeft | Qt::AlignTop, FFreistellenProductText);
    Text(ACanvas, QRect(R - 100, B - 24, 80, 24), Qt::AlignLeft | Qt::AlignTop, FFreistellenBorderText);
    // Each button starts where the text box before it ends: 280 - 160 leaves 120 pixels to the
    // right edge, 100 - 80 leaves 20.
    PaintDropDownButton(ACanvas, R - 120, B - 20);
    PaintDropDownButton(ACanvas, R - 20, B - 20);
}

void TProductDataPaint::PaintTexts(QPainter& ACanvas)
{
    const int L = FTextRect.left(), T = FRect.top(), R = FRect.right() + 1;
    QString Line = FProductText;
    if (!FBorderText.isEmpty())
        Line += u' ' + FBorderText;
    const QFont HeadFont = RowFont(20, true), DescFont = RowFont(12, true);

    // The group and the product line take the room they need: beside them
    // stand only the description lines (in the picker they are below), and
    // those move right as far as their own width lets them. The lines begin
    // at text left + 192 while the two fit before it.
    int DescLeft = L + 192;
    int HeadRight = R - 2;
    if (FMode != TPaintMode::pmDef) {
        int DescWidth = 0;
        for (const QString& D : FBeschreibung)
            DescWidth = std::max(DescWidth, QFontMetrics(DescFont).horizontalAdvance(D));
        // Without any description text nothing stands beside the head lines, and they keep the
        // full width.
        if (DescWidth > 0) {
            const QFontMetrics HeadMetrics(HeadFont);
            const int Need = std::max(HeadMetrics.horizontalAdvance(FGroupText), HeadMetrics.horizontalAdvance(Line));
            // With L 110, R 600 and descriptions 200 wide, the left edge may lie between 302 and
            // 398: a head of 220 gives 340, one of 150 gives 302, one of 400 gives 398. The inner
            // max keeps the upper bound from falling below the lower one, which std::clamp does
            // not allow.
            DescLeft = std::clamp(L + 2 + Need + 8, L + 192, std::max(L + 192, R - 2 - DescWidth));
            HeadRight = DescLeft - 1;
        }
    }
    ACanvas.setFont(HeadFont);
    ACanvas.setPen(WindowTextColor());
    Text(ACanvas, QRect(QPoint(L + 2, T), QPoint(HeadRight, T + 19)), Qt::AlignLeft | Qt::AlignTop, FGroupText);
    ACanvas.setPen(QColor(0xDA, 0x00, 0x35));
    Text(ACanvas, QRect(QPoint(L + 2, T + 20), QPoint(HeadRight, T + 39)), Qt::AlignLeft | Qt::AlignTop, Line);

    ACanvas.setFont(DescFont);
    ACanvas.setPen(WindowTextColor());
    QRect Box;
    if (FMode == TPaintMode::pmDef) {
        // The 20 pixels keep the lines clear of the zoom glyph, which is drawn at the same height.
        const int Left = L + 2 + (FPreviewBmp400 ? 20 : 0);
        Box = QRect(QPoint(Left, T + 40), QPoint(R - 2, FRect.bottom()));
    } else {
        Box = QRect(QPoint(DescLeft, T), QPoint(R - 2, T + 40));
    }
    // The lines are 10 pixels apart but their boxes 12 high, the height the font was fitted to, so
    // neighbouring boxes overlap by 2 pixels.
    for (int i = 0; i < FBeschreibung.size(); ++i)
        Text(ACanvas, QRect(Box.left(), Box.top() + i * 10, Box.width(), 12), Qt::AlignLeft | Qt::AlignTop,
             FBeschreibung.at(i));

    // In edit mode the drop-down buttons take the rightmost 18 pixels; the
    // texts end left of them instead of under them.
    const int Margin = FMode == TPaintMode::pmDef ? 12 : FMode == TPaintMode::pmEdit ? 20 : 2;
    ACanvas.setFont(RowFont(20, true));
    ACanvas.setPen(clNavy);
    const QRect Right(QPoint(L + 2, T), QPoint(R - Margin, FRect.bottom()));
    Text(ACanvas, QRect(Right.left(), T + 40, Right.width(), 20), Qt::AlignRight | Qt::AlignTop, FSurfaceText);
    Text(ACanvas, QRect(Right.left(), T + 60, Right.width(), 20), Qt::AlignRight | Qt::AlignTop, FColorTypText);

    if (FMode == TPaintMode::pmEdit) {
        // Where the product decides the surface there is nothing to choose, hence no button; an
        // empty text gets none either.
        if (!FSurfaceByProduct && !FSurfaceText.isEmpty())
            PaintDropDownButton(ACanvas, R - 18, T + 40);
        if (!FColorTypText.isEmpty() && !FOnlineShop && !FBildupload)
            PaintDropDownButton(ACanvas, R - 18, T + 60);
    }
}
