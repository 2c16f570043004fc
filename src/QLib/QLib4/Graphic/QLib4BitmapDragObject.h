#pragma once
// A drag whose look is a picture that follows the pointer (the order page
// drags products this way). The drag carries only an in-process token: a
// drop target resolves it back to the object through FromMimeData, which
// refuses anything that did not start in this process.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QMimeData;

class TQLBitmapDragObject {
public:
    using TEndDragEvent =
        std::function<void(TQLBitmapDragObject* ASender, QObject* ATarget, int X, int Y)>;

    TQLBitmapDragObject(QWidget* ASource, const QImage& ABitmap);
    ~TQLBitmapDragObject();
    TQLBitmapDragObject(const TQLBitmapDragObject&) = delete;
    TQLBitmapDragObject& operator=(const TQLBitmapDragObject&) = delete;

    QWidget* Source() const { return FSource; }
    void* Data() const { return FData; }
    void SetData(void* AValue) { FData = AValue; }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t AValue) { FTag = AValue; }
    const TEndDragEvent& OnEndDrag() const { return FOnEndDrag; }
    void SetOnEndDrag(TEndDragEvent AValue) { FOnEndDrag = std::move(AValue); }

    // The drag picture and the point of it under the pointer.
    const QImage& GetDragImages() const { return FBitmap; }
    QPoint HotSpot() const { return FHotSpot; }
    // For drags whose picture is made after the object (the hot spot is set anew).
    void SetBitmap(const QImage& AValue) { FBitmap = AValue; FHotSpot = QPoint(AValue.width() / 2, AValue.height() / 2); }
    // Where the picture was grabbed, when not at its centre.
    void SetHotSpot(const QPoint& AValue) { FHotSpot = AValue; }
    bool DragImageVisible() const { return FImageVisible; }
    void HideDragImage() { FImageVisible = false; }
    void ShowDragImage() { FImageVisible = true; }

    // The MIME data a drag carries; owned by the caller (QDrag takes it).
    QMimeData* CreateMimeData() const;
    // Runs the drag (modal, as QDrag does) and calls Finished when it ends.
    Qt::DropAction Execute(Qt::DropActions AActions = Qt::CopyAction | Qt::MoveAction);

    // A drop target accepts by telling where the drop went; Execute then
    // reports it through Finished.
    void NoteDrop(QObject* ATarget, const QPoint& APos);
    virtual void Finished(QObject* ATarget, int X, int Y, bool AAccepted);

    static QString MimeType();
    // The drag object behind AMime, or nullptr when AMime did not come from a
    // live drag object of this process.
    static TQLBitmapDragObject* FromMimeData(const QMimeData* AMime);

private:
    QPointer<QWidget> FSource;
    QImage FBitmap;
    QPoint FHotSpot;
    TEndDragEvent FOnEndDrag;
    int32_t FTag = 0;
    void* FData = nullptr;
    bool FImageVisible = true;
    quint64 FToken = 0;
    QPointer<QObject> FDropTarget;
    QPoint FDropPos;
    bool FDropped = false;
};
