/*
 * Runs a Qt drag whose MIME data holds a process id and a random token instead of a pointer. The
 * constructor enters the object in a mutex-guarded table under its token and the destructor takes
 * it out, so FromMimeData can find the object only while it lives. Execute blocks while the drag
 * runs; a target calls NoteDrop in that time, and Execute then hands the noted drop to Finished,
 * which calls the end-drag handler.
 */
#include "QLib/QLib4/Graphic/QLib4BitmapDragObject.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QDrag>
#include <QHash>
#include <QIODevice>
#include <QMimeData>
#include <QMutex>
#include <QPixmap>
#include <QRandomGenerator>

namespace {
// Live drag objects by token. Lookups go through here so that a forged or
// stale token never turns into a pointer.
QMutex gRegistryLock;
QHash<quint64, TQLBitmapDragObject*>& Registry()
{
    static QHash<quint64, TQLBitmapDragObject*> r;
    return r;
}
}

TQLBitmapDragObject::TQLBitmapDragObject(QWidget* ASource, const QImage& ABitmap)
    : FSource(ASource), FBitmap(ABitmap.copy()),
      FHotSpot(ABitmap.width() / 2, ABitmap.height() / 2)
{
    QMutexLocker lock(&gRegistryLock);
    // Zero stays unused because FromMimeData rejects it. A token already in the table is drawn
    // again, since insert would replace the other object's entry.
    do {
        FToken = QRandomGenerator::system()->generate64();
    } while (FToken == 0 || Registry().contains(FToken));
    Registry().insert(FToken, this);
}

TQLBitmapDragObject::~TQLBitmapDragObject()
{
    QMutexLocker lock(&gRegistryLock);
    Registry().remove(FToken);
}

QString TQLBitmapDragObject::MimeType()
{
    return QStringLiteral("application/x-fotavex-bitmapdrag");
}

QMimeData* TQLBitmapDragObject::CreateMimeData() const
{
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    s << quint64(QCoreApplication::applicationPid()) << FToken;
    auto* mime = new QMimeData;
    mime->setData(MimeType(), payload);
    return mime;
}

TQLBitmapDragObject* TQLBitmapDragObject::FromMimeData(const QMimeData* AMime)
{
    if (!AMime || !AMime->hasFormat(MimeType()))
        return nullptr;
    const QByteArray payload = AMime->data(MimeType());
    // Two quint64 values of 8 bytes each, as CreateMimeData streams them.
    if (payload.size() != 16)
        return nullptr;
    QDataStream s(payload);
    quint64 pid = 0, token = 0;
    s >> pid >> token;
    if (pid != quint64(QCoreApplication::applicationPid()) || token == 0)
        return nullptr;
    QMutexLocker lock(&gRegistryLock);
    return Registry().value(token, nullptr);
}

void TQLBitmapDragObject::NoteDrop(QObject* ATarget, const QPoint& APos)
{
    FDropTarget = ATarget;
    FDropPos = APos;
    FDropped = true;
}

Qt::DropAction TQLBitmapDragObject::Execute(Qt::DropActions AActions)
{
    // Clears the last run's drop, so a reused object cannot report an old target.
    FDropped = false;
    FDropTarget = nullptr;
    auto* drag = new QDrag(FSource ? static_cast<QObject*>(FSource.data()) : qApp);
    drag->setMimeData(CreateMimeData());
    if (FImageVisible && !FBitmap.isNull()) {
        drag->setPixmap(QPixmap::fromImage(FBitmap));
        drag->setHotSpot(FHotSpot);
    }
    const Qt::DropAction action = drag->exec(AActions);
    // An action alone is not enough: without a NoteDrop call the drag counts as refused and the
    // handler gets a null target.
    const bool accepted = action != Qt::IgnoreAction && FDropped;
    Finished(accepted ? FDropTarget.data() : nullptr, FDropPos.x(), FDropPos.y(), accepted);
    return action;
}

void TQLBitmapDragObject::Finished(QObject* ATarget, int X, int Y, bool)
{
    if (FOnEndDrag)
        FOnEndDrag(this, ATarget, X, Y);
}
