/*
 * Paints a page of bars, five pictures, two lines and two rows of text onto a child widget whose
 * events the frame filters. A resize runs ComputeLayout on the child's size and the pictures'
 * sizes and keeps the rectangles in FLayout; painting only reads them, so they have to be computed
 * again whenever the size changes. The pictures are loaded once, opaque on white, and lose their
 * white pixels when they are drawn.
 */
#include "Frame/BackgroundFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

using AppExceptionHandler::Guarded;
using namespace BackgroundFRM;
using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TResamplerKind;

// A resource file in a static library is dropped by the linker unless some
// code names it; the macro must stand outside any namespace.
static void InitBackgroundResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(BackgroundFRM); });
}

namespace {

// The constructor pairs names and pictures by index alone, so the order has to stay that of
// TPictIndex.
const char* const KPictNames[piCount] = {"BGBRISOL", "TEXT", "EMBLEM", "ADDRESS", "BGKOLVAR"};

// The picture as an opaque 32-bit bitmap on white, at its own size.
QImage LoadPicture(const char* AName)
{
    QImageReader reader(QStringLiteral(":/Background/%1.svg").arg(QLatin1String(AName)));
    const QImage read = reader.read();
    // A picture that cannot be read stays a null image of size 0 x 0; WidthFor then gives it no
    // width and DrawTransparent skips it.
    if (read.isNull())
        return QImage();
    QImage image(read.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(0, 0, read);
    return image;
}

int Round(double AValue)
{
    // Halves go to the even number in the default rounding mode: 40.5 gives 40 and 41.5 gives 42.
    return int(std::lrint(AValue));
}

// The width of a picture of ASize shown AHeight pixels high.
int WidthFor(const QSize& ASize, int AHeight)
{
    if (ASize.isEmpty())
        return 0;
    // A picture of 300 x 100 shown 50 pixels high becomes 150 wide.
    return Round(double(AHeight) * ASize.width() / ASize.height());
}

// ARect from ALeft, ATop to the exclusive ARight, ABottom.
QRect Span(int ALeft, int ATop, int ARight, int ABottom)
{
    // QRect's two corners are both inclusive, hence the -1: Span(10, 0, 30, 5) is 20 wide and 5
    // high.
    return QRect(QPoint(ALeft, ATop), QPoint(ARight - 1, ABottom - 1));
}

// APicture scaled into ARect, with its white pixels left out.
void DrawTransparent(QPainter& ACanvas, const QImage& APicture, const QRect& ARect)
{
    if (APicture.isNull() || ARect.width() <= 0 || ARect.height() <= 0)
        return;
    const TBitmap32 source(APicture);
    TBitmap32 scaled;
    QLib4GraphicResample::Resample(source, scaled, ARect.width(), ARect.height(), TResamplerKind::rkDraft);
    // The conversion gives the pixels a usable alpha channel. Masking follows the scaling and
    // matches pure white alone, so edge pixels blended to a light grey stay opaque.
    QImage masked = scaled.Image().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = 0;
    }
    ACanvas.drawImage(ARect.topLeft(), masked);
}
}

namespace BackgroundFRM {
TBackgroundLayout ComputeLayout(int AWidth, int AHeight, const std::array<QSize, piCount>& ASizes)
{
    TBackgroundLayout l;
    const int h = AHeight;
    const int w = AWidth;
    l.R = h < 500 ? 10 : h < 600 ? 11 : h < 700 ? 12 : 13;
    // The emblem starts level with a bar and, as d leaves out the 6-pixel gap after its last bar,
    // ends level with one too. At a height of 600, R is 12, top is 18 * (33 - 12 - 2) = 342 and d
    // is 210, so the emblem spans 342 to 552. Below a height of 216 top turns negative; the brand
    // and text rectangles then have no positive height and are not painted.
    const int top = BarPitch * (h / BarPitch - l.R - 2);
    const int d = BarPitch * l.R - 6;
    const int emblemLeft = BarWidth - d / 2;
    l.Emblem = Span(emblemLeft, top, emblemLeft + d, top + d);

    {
        const int t = Round(top * 0.1);
        const int b = Round(top * 0.3);
        const int left = BarWidth + 3 * BarPitch;
        l.Brand = Span(left, t, left + WidthFor(ASizes[piBrand], b - t), b);
    }
    {
        const int t = Round(top * 0.4);
        const int b = Round(top * 0.9);
        const int width = WidthFor(ASizes[piText], b - t);
        // The text keeps 36 pixels from the right edge unless that would push it left of 232. On a
        // page 800 wide, a text 600 wide would start at 164, so it moves to 232 and ends at 832,
        // past the edge.
        int right = w - 36;
        int left = right - width;
        const int minLeft = BarWidth + 4 * BarPitch;
        if (left < minLeft) {
            left = minLeft;
            right = left + width;
        }
        l.Text = Span(left, t, right, b);
    }
    {
        const int t = top + 36;
        const int b = top + d - 36;
        const int labWidth = WidthFor(ASizes[piLab], b - t);
        const int addressWidth = WidthFor(ASizes[piAddress], b - t);
        // Placed from the right edge inwards: the lab picture first, then the address 36 pixels to
        // its left.
        int labRight = w - 36;
        int labLeft = labRight - labWidth;
        int addressRight = labLeft - 36;
        int addressLeft = addressRight - addressWidth;
        // A narrow page keeps the address clear of the emblem, even when the
        // pictures then run past the right edge.
        const int minLeft = emblemLeft + d + 54;
        // With a page 800 x 600, a lab picture 200 wide and an address 300 wide, the address would
        // start at 228. The limit is 55 + 210 + 54 = 319, so the address runs from 319 to 619 and
        // the lab picture from 655 to 855.
        if (addressLeft < minLeft) {
            addressLeft = minLeft;
            addressRight = addressLeft + addressWidth;
            labLeft = addressRight + 36;
            labRight = labLeft + labWidth;
        }
        l.Address = Span(addressLeft, t, addressRight, b);
        l.Lab = Span(labLeft, t, labRight, b);
    }
    return l;
}
}

TfrmBackground::TfrmBackground(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("frmBackground1"));
    // Has to come before LoadPicture, which reads from these resources.
    InitBackgroundResources();
    for (int i = 0; i < piCount; ++i)
        FPictures[size_t(i)] = LoadPicture(KPictNames[i]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new QWidget(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    // Qt does not clear the widget before a paint event, so PaintBox1Paint has to cover the whole
    // area itself; its first fill does.
    PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
    PaintBox1->installEventFilter(this);
    layout->addWidget(PaintBox1);
    // Needs PaintBox1 and the loaded pictures, so it comes last.
    FrameResize();
}

TfrmBackground::~TfrmBackground()
{
    // The QWidget base deletes PaintBox1 only after this object's members are gone, so the filter
    // is taken off while they still exist.
    PaintBox1->removeEventFilter(this);
}

std::array<QSize, piCount> TfrmBackground::PictureSizes() const
{
    std::array<QSize, piCount> sizes;
    for (int i = 0; i < piCount; ++i)
        sizes[size_t(i)] = FPictures[size_t(i)].size();
    return sizes;
}

void TfrmBackground::FrameResize()
{
    FLayout = ComputeLayout(PaintBox1->width(), PaintBox1->height(), PictureSizes());
    PaintBox1->update();
}

bool TfrmBackground::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == PaintBox1) {
        if (AEvent->type() == QEvent::Resize) {
            Guarded([this] { FrameResize(); });
        } else if (AEvent->type() == QEvent::Paint) {
            Guarded([this] {
                // The painter lives inside the lambda so that it has ended before the event is
                // reported as handled. Returning true keeps PaintBox1's own paint handler from
                // running, while a resize is passed on.
                QPainter p(PaintBox1);
                PaintBox1Paint(p);
            });
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TfrmBackground::PaintBox1Paint(QPainter& ACanvas)
{
    const int w = PaintBox1->width();
    const int h = PaintBox1->height();
    ACanvas.fillRect(0, 0, w, h, Qt::white);

    for (int y = 0; y < h; y += BarPitch)
        ACanvas.fillRect(0, y, BarWidth, BarHeight, BarColor);

    ACanvas.save();
    ACanvas.setRenderHint(QPainter::Antialiasing);
    ACanvas.setPen(Qt::NoPen);
    ACanvas.setBrush(Qt::white);
    // The white disc hides the bars behind the emblem; the picture's own white is left out when
    // drawn, and the bars would show through it.
    ACanvas.drawEllipse(FLayout.Emblem);
    ACanvas.restore();
    DrawTransparent(ACanvas, FPictures[piEmblem], FLayout.Emblem);

    auto drawReadable = [&](TPictIndex AIndex, const QRect& ARect) {
        if (ARect.height() >= MinPictHeight)
            DrawTransparent(ACanvas, FPictures[size_t(AIndex)], ARect);
    };
    drawReadable(piBrand, FLayout.Brand);
    drawReadable(piText, FLayout.Text);

    ACanvas.fillRect(BarWidth, FLayout.Emblem.top(), w - BarWidth, LineHeight, LineColor);
    // bottom() is the last row inside the rectangle, hence the +1. With the emblem at 342 to 552
    // the lines cover rows 342 to 347 and 546 to 551.
    ACanvas.fillRect(BarWidth, FLayout.Emblem.bottom() + 1 - LineHeight, w - BarWidth, LineHeight, LineColor);

    drawReadable(piAddress, FLayout.Address);
    drawReadable(piLab, FLayout.Lab);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    ACanvas.setFont(font);
    ACanvas.setPen(Qt::black);
    // The lines stand 20 pixels apart, as the emblem's bottom line leaves no
    // more room; a 20-pixel font's descenders reach below its 20 pixels, so
    // the lines go by their baselines, the last one's descent above the
    // bottom edge, and no line is clipped to 20 pixels.
    const int lastBaseline = h - 1 - QFontMetrics(ACanvas.font()).descent();
    // On a page 600 high, a descent of 4 puts the baselines at 575 and 595, both below the
    // emblem's end at 552.
    ACanvas.drawText(QPoint(180, lastBaseline - 20),
                     QStringLiteral("Fotavex – Bildauswahl und Bestellung für Schul- und Kindergartenfotografen"));
    ACanvas.drawText(QPoint(180, lastBaseline),
                     QStringLiteral("Fotolabor Beispiel · Am Bildweg 12 · 99999 Musterstadt"));
}
