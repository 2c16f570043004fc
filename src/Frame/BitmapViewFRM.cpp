/*
 * Paints the current picture of a bitmap cache and turns mouse input on it into changes of that
 * picture's cache item. The paint box passes events to the frame, which looks up the item by FID
 * on each use and derives the picture and handle rectangles from it. Drawing and hit testing thus
 * share one geometry, in paint box coordinates. In select mode a press stores the item's values,
 * moves compute new ones from those stored values, and a release or leaving the box ends the drag
 * and tells the owner. Switching to another ID during a drag puts the stored values back instead.
 */
#include "Frame/BitmapViewFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/InputTime.h"
#include "Platform/LabelMarkup.h"
#include <QBitmap>
#include <QCursor>
#include <QDir>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

using QLib4GraphicBitmapCache::TQLBitmapCache;
using QLib4GraphicBitmapCache::TQLBitmapItem;
using QLib4GraphicBitmapCache::isOK;
using QLib4GraphicBitmapCache::isWait;
using QLib4GraphicBitmapCache::isInvalid;
using QLib4GraphicBitmapCache::isError;
using QLib4GraphicUtils::TRect;
using namespace BitmapViewFRM;

namespace {
// In the default rounding mode nearbyint takes halves to the even neighbour, so 2.5 gives 2 and
// 3.5 gives 4.
int32_t RoundEven(double AValue)
{
    return int32_t(std::nearbyint(AValue));
}

bool Inside(int X, int Y, const TRect& R)
{
    return QLib4GraphicUtils::PointInRect({X, Y}, R);
}

QFont Font(int APoints, bool ABold)
{
    QFont f(LabelMarkup::FontFamily(QStringLiteral("Arial")));
    f.setPointSize(APoints);
    f.setBold(ABold);
    return f;
}

// The placeholder's text is placed by its top edge, as the platform's text
// output did.
void TextOutTop(QPainter& ACanvas, int X, int Y, const QString& AText)
{
    // drawText places the baseline, so the ascent is added to get there from the top edge. The
    // metrics are those of the font currently set, so the font has to be set before the call.
    ACanvas.drawText(QPoint(X, Y + ACanvas.fontMetrics().ascent()), AText);
}
}

// Qt's layout engine picks the break positions and the matching pieces are cut out of the
// paragraph. An empty paragraph gives one empty line, so blank lines keep their height when the
// caller steps down line by line.
QStringList BitmapViewFRM::WrapLines(const QString& AText, const QFont& AFont, int AWidth)
{
    QStringList Lines;
    QString Text = AText;
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& Paragraph : Text.split(u'\n')) {
        if (Paragraph.isEmpty()) {
            Lines << QString();
            continue;
        }
        QTextLayout Layout(Paragraph, AFont);
        QTextOption Option;
        Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
            // The width must be set before the line's start and length are read, since it decides
            // how much text the line takes. A narrow view can make AWidth zero or negative; one
            // pixel is the least used.
            Line.setLineWidth(std::max(1, AWidth));
            // Trimming drops the space left at the break, and also an indent at the start of a
            // paragraph.
            Lines << Paragraph.mid(Line.textStart(), Line.textLength()).trimmed();
        }
        Layout.endLayout();
    }
    return Lines;
}

// An error from AWork reaches the caller after the bracket is closed, and a second one from that
// EndUpdate is dropped. When AWork succeeds, an error from the final EndUpdate does reach the
// caller. Brackets may nest, but each BeginUpdate needs its EndUpdate.
void BitmapViewFRM::CacheUpdate(TQLBitmapCache* ACache, const std::function<void()>& AWork)
{
    ACache->BeginUpdate();
    try {
        AWork();
    } catch (...) {
        // The first error is the one to report; the bracket closes anyway.
        try {
            ACache->EndUpdate();
        } catch (...) {
        }
        throw;
    }
    ACache->EndUpdate();
}

// ------------------------------------------------------------------ cursor

const QCursor& BitmapViewFRM::ZoomCursor()
{
    // A magnifier with a plus: drawn once, 32 x 32, hot spot in the lens.
    static const QCursor cursor = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The white strokes go down first and wider than the black ones over them: 4 against 2 on
        // the lens leaves a rim of one pixel on each side, which keeps the cursor visible on dark
        // pictures.
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        // The painter has to let go of the pixmap before the cursor is made from it.
        p.end();
        return QCursor(pm, 12, 12);
    }();
    return cursor;
}

// ------------------------------------------------------- rotation indicator

void BitmapViewFRM::DrawRotateIndicator(QPainter& ACanvas, double AAngle)
{
    // The clip, if there is one, stands for the picture; otherwise the whole device does.
    QRect clip = ACanvas.hasClipping() ? ACanvas.clipBoundingRect().toAlignedRect()
                                       : QRect(QPoint(0, 0), QSize(ACanvas.device()->width(),
                                                                   ACanvas.device()->height()));
    const TRect K = TRect::FromQRect(clip);
    const int cx = (K.Left + K.Right) / 2;
    const int cy = (K.Top + K.Bottom) / 2;
    // For a canvas 400 high with its top at 0, cy is 200 and R is 176. At angle 0 the handle's
    // centre is then at y 24 and its circle reaches from 12 to 36, where the 12 o'clock mark ends.
    // At 90 degrees the centre is 176 to the right of cx, at y 200.
    const double R = (K.Top + K.Bottom) / 2.0 - 24;
    const double a = AAngle * std::numbers::pi / 180;
    const int hx = RoundEven(cx + R * std::sin(a));
    const int hy = RoundEven(cy - R * std::cos(a));
    const int r = RoundEven(R);

    ACanvas.save();
    ACanvas.setBrush(Qt::NoBrush);
    const auto figure = [&] {
        ACanvas.drawLine(cx, K.Top + 1, cx, K.Top + 36);
        // The arc starts at 12 o'clock with a line from the pen's position
        // to there, and runs clockwise for a positive angle.
        if (r > 0) {
            ACanvas.drawLine(cx, K.Top + 24, cx, cy - r);
            // Qt counts arc angles in sixteenths of a degree, from 3 o'clock and
            // counter-clockwise. The start is therefore 90 * 16 and the span is negated: 30
            // degrees become -480.
            ACanvas.drawArc(QRect(cx - r, cy - r, 2 * r, 2 * r), 90 * 16, int(std::lround(-AAngle * 16)));
        }
        ACanvas.drawEllipse(QRect(hx - 12, hy - 12, 24, 24));
    };
    // Inverted beneath first, so the white line stays visible on any picture.
    ACanvas.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // This mode combines the negated source with what is already there, so a black pen inverts the
    // colours below it.
    ACanvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    figure();
    // Back to normal drawing, or the white pen would be combined with the picture instead of
    // covering it.
    ACanvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    ACanvas.setPen(QPen(Qt::white, 1));
    figure();
    ACanvas.restore();
}

void BitmapViewFRM::DrawPictFrame(QPainter& ACanvas, const TRect& ARect)
{
    ACanvas.save();
    ACanvas.setBrush(Qt::NoBrush);
    ACanvas.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    ACanvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // The gap between the two frames is a fiftieth of the shorter side: 8 pixels for a picture of
    // 600 x 400.
    const int d = std::min(ARect.Width(), ARect.Height()) / 50;
    // A one pixel pen draws the right and bottom edge one pixel beyond the rectangle's size. The
    // -1 keeps the frame inside ARect.
    ACanvas.drawRect(QRect(ARect.Left, ARect.Top, ARect.Width() - 1, ARect.Height() - 1));
    ACanvas.drawRect(QRect(ARect.Left + d, ARect.Top + d, ARect.Width() - 2 * d - 1, ARect.Height() - 2 * d - 1));
    ACanvas.restore();
}

// --------------------------------------------------------------- paint box

TBitmapViewPaintBox::TBitmapViewPaintBox(TBitmapViewFrame* AFrame, QWidget* AParent)
    : QWidget(AParent)
    , FFrame(AFrame)
{
    setObjectName(QStringLiteral("pbPict"));
    // Without tracking, Qt reports moves only while a button is down, and the cursor could not
    // change on merely passing over the handle or the picture.
    setMouseTracking(true);
    // Qt no longer clears the box before a paint, which avoids flicker. In return, the paint code
    // has to cover the background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBitmapViewPaintBox::paintEvent(QPaintEvent*)
{
    AppExceptionHandler::Guarded([this] {
        {
            QPainter p(this);
            FFrame->pbPictPaint(p);
        }
        FFrame->NotePainted();
    });
}

void TBitmapViewPaintBox::mousePressEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    // The press knows when it was given: the picture shown then is the one
    // meant.
    const InputTime::TScope pressed(AEvent);
    AppExceptionHandler::Guarded(
        [&] { FFrame->pbPictMouseDown(AEvent->button(), AEvent->modifiers(), pos.x(), pos.y()); });
}

void TBitmapViewPaintBox::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    AppExceptionHandler::Guarded([&] {
        // The box holds the mouse while a button is down; leaving it is
        // still the end of a drag.
        if (FFrame->TrackMode() != tmNone && !rect().contains(pos))
            FFrame->pbPictMouseLeave();
        else
            FFrame->pbPictMouseMove(AEvent->buttons(), AEvent->modifiers(), pos.x(), pos.y());
    });
}

void TBitmapViewPaintBox::mouseReleaseEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    AppExceptionHandler::Guarded(
        [&] { FFrame->pbPictMouseUp(AEvent->button(), AEvent->modifiers(), pos.x(), pos.y()); });
}

void TBitmapViewPaintBox::leaveEvent(QEvent*)
{
    AppExceptionHandler::Guarded([this] { FFrame->pbPictMouseLeave(); });
}

// ------------------------------------------------------------------- frame

TBitmapViewFrame::TBitmapViewFrame(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
{
    setObjectName(QStringLiteral("BitmapViewFrame"));
    resize(310, 479);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 0, 0);
    layout->setSpacing(0);
    pPict = new QWidget(this);
    pPict->setObjectName(QStringLiteral("pPict"));
    auto* pictLayout = new QVBoxLayout(pPict);
    pictLayout->setContentsMargins(0, 0, 0, 0);
    pbPict = new TBitmapViewPaintBox(this, pPict);
    pictLayout->addWidget(pbPict);
    layout->addWidget(pPict, 1);
    setAutoFillBackground(true);
    // Applies the default colour to the palette. Being called from the constructor, this runs this
    // class's version even if a derived class overrides it.
    SetColorBackGround(FColorBackGround);

    RegisterUpd(&TBitmapViewFrame::updMain, 0);
    RegisterUpd(&TBitmapViewFrame::updPaint, 0);
}

TBitmapViewFrame::~TBitmapViewFrame() = default;

void TBitmapViewFrame::SetColorBackGround(const QColor& AValue)
{
    FColorBackGround = AValue;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AValue);
    setPalette(pal);
}

void TBitmapViewFrame::SetBorder(int AValue)
{
    FBorder = AValue;
    layout()->setContentsMargins(AValue, AValue, AValue, 0);
}

TRect TBitmapViewFrame::ClientRect() const
{
    return TRect{0, 0, pbPict->width(), pbPict->height()};
}

TBitmapViewFrame::TRect TBitmapViewFrame::BoundsRect() const
{
    const QRect g = pbPict->geometry();
    // The rectangle is in pPict's coordinates. With a shadow of 3, a box 310 wide at left 0 gives
    // a right edge of 307.
    return TRect{g.left(), g.top(), g.left() + g.width() - FShadowWidth, g.top() + g.height() - FShadowWidth};
}

void TBitmapViewFrame::SetID(int32_t AValue)
{
    // A hot-folder file, a key or the wheel can change the picture under a
    // held button: the movement belongs to the picture it began on.
    if (AValue != FID && FTrackMode != tmNone)
        CancelTrack();
    FID = AValue;
}

int32_t TBitmapViewFrame::InputID() const
{
    const qint64 time = InputTime::Current();
    // Falls back to the current picture when no owner answers OnIDShownAt or the input's time is
    // negative.
    return OnIDShownAt && time >= 0 ? OnIDShownAt(time) : FID;
}

void TBitmapViewFrame::NotePainted()
{
    // Repaints of the same picture keep the time of its first paint. Only the ID is compared, so a
    // placeholder counts as shown and its time stays when the finished picture replaces it.
    if (FShownID == FID)
        return;
    FShownID = FID;
    FShownSince = InputTime::Now();
}

// Looked up anew on each call, so no pointer is kept across a change of ID or cache. Callers must
// expect null.
TQLBitmapItem* TBitmapViewFrame::Item() const
{
    return FBitmapCache ? FBitmapCache->GetBitmapItem(FID) : nullptr;
}

TRect TBitmapViewFrame::GetPictRect() const
{
    TQLBitmapItem* item = Item();
    // Without a finished bitmap there is no size to centre. The empty rectangle also keeps a drag
    // from starting on a placeholder.
    if (!item || item->State() != isOK)
        return TRect{};
    const TRect c = ClientRect();
    const int w = item->Bitmap().Width();
    const int h = item->Bitmap().Height();
    TRect r;
    // The shadow's width is taken off before centring, so picture and shadow fit together. In a
    // box 310 wide with a shadow of 3, a picture 207 wide runs from 50 to 257.
    r.Left = (c.Right - FShadowWidth - c.Left - w) / 2;
    r.Top = (c.Bottom - FShadowWidth - c.Top - h) / 2;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    return r;
}

// Uses the same distance from the edge as DrawRotateIndicator, so the two must be changed
// together. For a picture 400 high with its top at 20, cy is 220 and d is 176; at angle 0 the
// rectangle spans y 32 to 56.
TRect TBitmapViewFrame::GetRotateHandleRect() const
{
    TQLBitmapItem* item = Item();
    if (!item)
        return TRect{-1, -1, -1, -1};
    const TRect p = GetPictRect();
    const double a = item->AngleOffset() * std::numbers::pi / 180;
    const int d = p.Height() / 2 - 24;
    const int cx = (p.Left + p.Right) / 2;
    const int cy = (p.Top + p.Bottom) / 2;
    const int hx = RoundEven(cx + d * std::sin(a));
    const int hy = RoundEven(cy - d * std::cos(a));
    return TRect{hx - 12, hy - 12, hx + 12, hy + 12};
}

void TBitmapViewFrame::updMain()
{
    Upd(&TBitmapViewFrame::updPaint);
}

void TBitmapViewFrame::updPaint()
{
    Paint();
}

void TBitmapViewFrame::Paint()
{
    // update only asks for a repaint; Qt merges several requests and paints once control is back
    // in the event loop.
    pbPict->update();
}

void TBitmapViewFrame::PostPaint()
{
    // The frame is the context object, so a call still waiting when the frame is destroyed is
    // dropped. It is guarded because it runs straight from the event loop, with no caller to catch
    // an error.
    QMetaObject::invokeMethod(
        this, [this] { AppExceptionHandler::Guarded([this] { Paint(); }); }, Qt::QueuedConnection);
}

void TBitmapViewFrame::pbPictPaint(QPainter& ACanvas)
{
    PaintTo(ACanvas);
}

void TBitmapViewFrame::PaintTo(QPainter& ACanvas)
{
    PaintPicture(ACanvas);
}

void TBitmapViewFrame::PaintPicture(QPainter& ACanvas)
{
    const TRect c = ClientRect();
    const QColor bg = FColorBackGround;
    TQLBitmapItem* item = Item();
    if (!item) {
        ACanvas.fillRect(c.ToQRect(), bg);
        return;
    }
    const TRect p = GetPictRect();
    if (item->State() == isOK) {
        ACanvas.drawImage(QPoint(p.Left, p.Top), item->Bitmap().Image());
        // The picture fits one direction exactly, so only one pair of bands
        // is left uncovered.
        if (p.Left > 0) {
            ACanvas.fillRect(TRect{0, 0, p.Left, c.Bottom}.ToQRect(), bg);
            ACanvas.fillRect(TRect{p.Right, 0, c.Right, c.Bottom}.ToQRect(), bg);
        } else if (p.Top > 0) {
            ACanvas.fillRect(TRect{0, 0, c.Right, p.Top}.ToQRect(), bg);
            ACanvas.fillRect(TRect{0, p.Bottom, c.Right, c.Bottom}.ToQRect(), bg);
        }
        // Drawn after the bands, which would otherwise paint over it.
        QLib4GraphicUtils::DrawGradientShadow(ACanvas, p, FShadowWidth,
                                              QLib4GraphicUtils::FromQColor(FColorShadowFrom),
                                              QLib4GraphicUtils::FromQColor(FColorShadowTo));
        return;
    }
    ACanvas.fillRect(c.ToQRect(), bg);
    ACanvas.setPen(QColor(128, 128, 128));
    ACanvas.setFont(Font(20, true));
    // The precision pads with zeros to four digits: picture 7 reads "Bild 0007".
    TextOutTop(ACanvas, p.Left + 10, p.Top + 20, QString::asprintf("Bild %.4d", FID));
    // Smaller font for the lines below; their placement and line spacing are measured from it.
    ACanvas.setFont(Font(9, false));
    switch (item->State()) {
    case isWait:
    case isInvalid:
        TextOutTop(ACanvas, 10, 60, QStringLiteral("Bitte warten ..."));
        break;
    case isError: {
        ACanvas.setPen(QColor(255, 0, 0));
        QString Text = item->ErrorMsg();
        const QString File = OnFileName ? QDir::toNativeSeparators(OnFileName(FID)) : QString();
        // The path is put in front only when the message does not already contain it in the same
        // spelling, so it is not shown twice. The line break at the end of the sentence is split
        // again by WrapLines.
        if (!File.isEmpty() && !Text.contains(File))
            Text = QStringLiteral("Die Bilddatei \"%1\" kann nicht angezeigt werden.\r\n").arg(File) + Text;
        // the path and the library's words are often wider than the view
        const int Step = ACanvas.fontMetrics().lineSpacing();
        int Y = 60;
        // The text starts at x 10, so taking 20 off the width leaves a margin of 10 on each side.
        for (const QString& Line : WrapLines(Text, ACanvas.font(), c.Right - 20)) {
            TextOutTop(ACanvas, 10, Y, Line);
            Y += Step;
        }
        break;
    }
    default:
        break;
    }
}

// ------------------------------------------------------------------- mouse

void TBitmapViewFrame::pbPictMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y)
{
    switch (FMouseMode) {
    case mmNone:
        return;
    case mmForward:
        if (OnMouseDown)
            OnMouseDown(this, AButton, AShift, X, Y);
        return;
    case mmSelect:
        BeginTrack(AButton, AShift, X, Y);
        return;
    }
}

void TBitmapViewFrame::pbPictMouseMove(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, int X, int Y)
{
    switch (FMouseMode) {
    case mmNone:
        return;
    case mmForward:
        // The callback's type has room for one button, but a move can come with several held. The
        // whole set is passed as its number: left (1) and right (2) together arrive as 3.
        if (OnMouseMove)
            OnMouseMove(this, Qt::MouseButton(AButtons.toInt()), AShift, X, Y);
        return;
    case mmSelect:
        if (FTrackMode != tmNone) {
            DoTrack(X, Y);
            return;
        }
        // The handle lies within the picture, so it has to be tested first.
        if (Inside(X, Y, GetRotateHandleRect()))
            pbPict->setCursor(Qt::SizeHorCursor);
        else if (Inside(X, Y, GetPictRect()))
            pbPict->setCursor(Qt::SizeAllCursor);
        else
            pbPict->unsetCursor();
        return;
    }
}

void TBitmapViewFrame::pbPictMouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y)
{
    switch (FMouseMode) {
    case mmNone:
        return;
    case mmForward:
        if (OnMouseUp)
            OnMouseUp(this, AButton, AShift, X, Y);
        return;
    case mmSelect:
        // The button is not checked: releasing any one ends the drag, whichever started it.
        EndTrack();
        return;
    }
}

void TBitmapViewFrame::pbPictMouseLeave()
{
    if (FMouseMode == mmSelect)
        EndTrack();
}

void TBitmapViewFrame::BeginTrack(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y)
{
    // A second button pressed during a drag must not overwrite the stored start values.
    if (FTrackMode != tmNone)
        return;
    // Pressed on the picture shown before this one (read late): a drag
    // belongs to the picture it began on, and that one is no longer here.
    if (Inside(X, Y, GetPictRect()) && InputID() != FID)
        return;
    // A press beside the picture goes to the owner, and so does one anywhere on a placeholder,
    // whose rectangle is empty.
    if (!Inside(X, Y, GetPictRect())) {
        if (OnMouseDown)
            OnMouseDown(this, AButton, AShift, X, Y);
        return;
    }
    TQLBitmapItem* item = Item();
    if (!item)
        return;
    if (AButton == Qt::LeftButton) {
        if (Inside(X, Y, GetRotateHandleRect())) {
            FTrackMode = tmRotate;
            pbPict->setCursor(Qt::SizeHorCursor);
        } else {
            FTrackMode = tmMove;
            pbPict->setCursor(Qt::SizeAllCursor);
        }
    } else if (AButton == Qt::RightButton) {
        FTrackMode = tmScale;
        pbPict->setCursor(ZoomCursor());
    } else {
        // Other buttons pressed on the picture do nothing, and the owner does not hear of them.
        return;
    }
    // A light darkening while dragging, so the picture outside the frame
    // stays visible.
    CacheUpdate(FBitmapCache, [&] { item->SetSelectAlpha(uint8_t(FBitmapCache->SelectAlpha() >> 2)); });
    Paint();
    // The ID and the values at the press. DoTrack always computes from them, so rounding does not
    // add up over many moves, and CancelTrack writes them back.
    FTrackID = FID;
    FTrackStartPoint = QPoint(X, Y);
    FTrackStartScale = item->Scale();
    FTrackStartDXpx = item->DXpx();
    FTrackStartDYpx = item->DYpx();
    FTrackStartAngleOffset = item->AngleOffset();
}

void TBitmapViewFrame::DoTrack(int X, int Y)
{
    // One bracket around the setters, so both coordinates of a move take effect in a single
    // recompute.
    CacheUpdate(FBitmapCache, [&] {
        if (TQLBitmapItem* item = Item()) {
            switch (FTrackMode) {
            case tmMove:
                // With a start offset of 10 and a press at x 100, the mouse at 130 gives 40.
                item->SetDXpx(FTrackStartDXpx + X - FTrackStartPoint.x());
                item->SetDYpx(FTrackStartDYpx + Y - FTrackStartPoint.y());
                break;
            case tmScale:
                // Moving down raises the scale, moving up lowers it, by a tenth of the start value
                // per 50 pixels: from 1.0, pressed at y 200 and now at 250, it becomes 1.1. The
                // divisor must stay a floating-point number, as whole-number division would give 0
                // for shorter ways.
                item->SetScale(FTrackStartScale * (1 - (FTrackStartPoint.y() - Y) / 500.0));
                break;
            case tmRotate: {
                // The horizontal way as an arc on a circle of half the
                // picture's height less the handle; a picture too small for
                // that circle cannot be turned by the handle.
                const double radius = GetPictRect().Height() / 2.0 - 16;
                if (radius > 0)
                    item->SetAngleOffset(FTrackStartAngleOffset +
                                         (X - FTrackStartPoint.x()) * 180 / (std::numbers::pi * radius));
                break;
            }
            case tmNone:
                break;
            }
        }
    });
    Paint();
}

void TBitmapViewFrame::CancelTrack()
{
    FTrackMode = tmNone;
    pbPict->unsetCursor();
    // Looked up by FTrackID, not FID, because the frame may already stand on another picture. If
    // the item is gone there is nothing to restore.
    if (TQLBitmapItem* item = FBitmapCache ? FBitmapCache->GetBitmapItem(FTrackID) : nullptr)
        CacheUpdate(FBitmapCache, [&] {
            item->SetScale(FTrackStartScale);
            item->SetDXpx(FTrackStartDXpx);
            item->SetDYpx(FTrackStartDYpx);
            item->SetAngleOffset(FTrackStartAngleOffset);
            item->SetSelectAlpha(FBitmapCache->SelectAlpha());
        });
    FTrackID = -1;
    Paint();
}

void TBitmapViewFrame::EndTrack()
{
    // A release also arrives after leaving the box has ended the drag, and leaving happens without
    // any drag. Returning here keeps the owner from being told twice.
    if (FTrackMode == tmNone)
        return;
    if (FTrackID != FID) {
        CancelTrack();
        return;
    }
    // Cleared before the owner is called: if OnChangeSelect sets another ID, SetID must not take
    // the finished drag for a running one and undo it.
    FTrackMode = tmNone;
    pbPict->unsetCursor();
    if (TQLBitmapItem* item = Item()) {
        CacheUpdate(FBitmapCache, [&] { item->SetSelectAlpha(FBitmapCache->SelectAlpha()); });
        Paint();
        // Also called when the mouse was pressed and released without moving; the item then still
        // has its start values.
        if (OnChangeSelect)
            OnChangeSelect(item);
    }
}
