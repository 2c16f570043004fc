#pragma once
// One picture of a bitmap cache, centred in a paint box with a drop shadow
// at its right and bottom edge. While the picture is not computed yet a
// placeholder names it and says why (waiting, or the error in red).
//
// In select mode the mouse edits the shown picture's crop frame directly on
// its cache item: the left button moves it or, on the round handle, turns
// the picture; the right button scales it. The item changes with every mouse
// move (the cache recomputes only the overlay); the owner hears of the drag
// once, at its end, through OnChangeSelect, and copies the values back into
// its picture then.
#include "QLib/QLib4/Common/QLCustomFrame4.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;

namespace BitmapViewFRM {
enum TTrackMode { tmNone, tmMove, tmScale, tmRotate };
enum TMouseMode { mmNone, mmForward, mmSelect };

// The rotation indicator drawn onto a picture: the 12 o'clock mark, the arc
// of the free rotation AAngle (degrees) and the handle circle, where the
// view's handle rectangle expects it when the canvas is the picture itself.
void DrawRotateIndicator(QPainter& ACanvas, double AAngle);

// The double frame around the picture ARect of an edited picture, drawn
// inverted so that it shows on light and dark pictures alike.
void DrawPictFrame(QPainter& ACanvas, const QLib4GraphicUtils::TRect& ARect);

// Runs AWork inside one update bracket of ACache, closed also when AWork
// throws; the outermost close computes what changed.
void CacheUpdate(QLib4GraphicBitmapCache::TQLBitmapCache* ACache, const std::function<void()>& AWork);

// The cursor of the scale drag (a magnifier); the program's cursor number 1.
const QCursor& ZoomCursor();

// AText's lines (CR LF or LF) broken to fit AWidth pixels in AFont: at word
// boundaries, inside a word only where the word alone is wider (a path).
QStringList WrapLines(const QString& AText, const QFont& AFont, int AWidth);
}

class TBitmapViewFrame;

// The paint box: it only hands its paint and mouse events to the frame.
class TBitmapViewPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TBitmapViewPaintBox(TBitmapViewFrame* AFrame, QWidget* AParent);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    TBitmapViewFrame* FFrame;
};

class TBitmapViewFrame : public TQLCustomFrame4 {
    Q_OBJECT
public:
    using TRect = QLib4GraphicUtils::TRect;
    using TQLBitmapCache = QLib4GraphicBitmapCache::TQLBitmapCache;
    using TQLBitmapItem = QLib4GraphicBitmapCache::TQLBitmapItem;
    using TChangeSelectNotify = std::function<void(TQLBitmapItem* AItem)>;
    using TMouseEvent = std::function<void(QObject* ASender, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                                           int X, int Y)>;

    explicit TBitmapViewFrame(QWidget* AOwner = nullptr);
    ~TBitmapViewFrame() override;

    QWidget* pPict = nullptr;
    TBitmapViewPaintBox* pbPict = nullptr;

    TQLBitmapCache* BitmapCache() const { return FBitmapCache; }
    void SetBitmapCache(TQLBitmapCache* AValue) { FBitmapCache = AValue; }
    int32_t ID() const { return FID; }
    // Another picture ends a running drag; neither picture hears of it.
    void SetID(int32_t AValue);
    QColor ColorBackGround() const { return FColorBackGround; }
    virtual void SetColorBackGround(const QColor& AValue);
    QColor ColorShadowFrom() const { return FColorShadowFrom; }
    virtual void SetColorShadowFrom(const QColor& AValue) { FColorShadowFrom = AValue; }
    QColor ColorShadowTo() const { return FColorShadowTo; }
    virtual void SetColorShadowTo(const QColor& AValue) { FColorShadowTo = AValue; }
    int ShadowWidth() const { return FShadowWidth; }
    virtual void SetShadowWidth(int AValue) { FShadowWidth = AValue; }
    int Border() const { return FBorder; }
    virtual void SetBorder(int AValue);
    BitmapViewFRM::TMouseMode MouseMode() const { return FMouseMode; }
    void SetMouseMode(BitmapViewFRM::TMouseMode AValue) { FMouseMode = AValue; }
    BitmapViewFRM::TTrackMode TrackMode() const { return FTrackMode; }

    // The paint box less the shadow: what a picture must fit into (the
    // owner gives it to the cache as its bounds).
    TRect BoundsRect() const;
    TRect GetPictRect() const;
    TRect GetRotateHandleRect() const;

    // Refresh steps: updMain asks for updPaint; owners request updMain after
    // they changed ID, the cache or the item.
    virtual void updMain();
    void updPaint();
    // Repaints the paint box.
    virtual void Paint();
    // Repaints from the event loop (what the posted repaint message did).
    void PostPaint();

    // The picture this view showed at ATime (InputTime's clock); unset:
    // the one it shows.
    std::function<int32_t(qint64 ATime)> OnIDShownAt;
    // The picture shown here when the input being handled was given: a
    // click or key read late was meant for it.
    int32_t InputID() const;
    // The picture the paint box drew last, and since when (InputTime's
    // clock, taken once its paint was done): when it reached the screen.
    int32_t ShownID() const { return FShownID; }
    qint64 ShownSince() const { return FShownSince; }
    void NotePainted();

    TChangeSelectNotify OnChangeSelect;
    // The file of a picture, named by the placeholder of one that cannot be
    // shown; none: the placeholder names only the picture's number.
    std::function<QString(int32_t AID)> OnFileName;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // The paint box's handlers.
    void pbPictPaint(QPainter& ACanvas);
    void pbPictMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y);
    void pbPictMouseMove(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, int X, int Y);
    void pbPictMouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y);
    void pbPictMouseLeave();

protected:
    // Draws the paint box.
    virtual void PaintTo(QPainter& ACanvas);
    // The picture, or its placeholder (what a plain view shows).
    void PaintPicture(QPainter& ACanvas);
    TRect ClientRect() const;
    TQLBitmapItem* Item() const;

private:
    void BeginTrack(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y);
    void DoTrack(int X, int Y);
    void EndTrack();
    // Ends the drag without a word to the owner and gives the item back the
    // frame it had when the drag began.
    void CancelTrack();

    TQLBitmapCache* FBitmapCache = nullptr;
    QColor FColorBackGround{229, 229, 229};
    QColor FColorShadowFrom{64, 64, 64};
    QColor FColorShadowTo{192, 192, 192};
    int FShadowWidth = 3;
    int FBorder = 10;
    int32_t FID = -1;
    int32_t FShownID = -1;
    qint64 FShownSince = 0;
    BitmapViewFRM::TTrackMode FTrackMode = BitmapViewFRM::tmNone;
    int32_t FTrackID = -1;
    QPoint FTrackStartPoint{0, 0};
    double FTrackStartScale = 1.0;
    int32_t FTrackStartDXpx = 0;
    int32_t FTrackStartDYpx = 0;
    double FTrackStartAngleOffset = 0;
    BitmapViewFRM::TMouseMode FMouseMode = BitmapViewFRM::mmNone;
};
