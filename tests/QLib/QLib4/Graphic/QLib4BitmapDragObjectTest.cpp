/*
 * Checks a bitmap drag object: its own copy of the picture and its hot spot, the mime data that
 * leads back to it, and the report at the end of a drag. The mime data carries a process id and a
 * token, each a quint64, and a lookup yields the object only while both match and the object still
 * exists. The tests read the real pair and rebuild it with one half changed, so each refusal has a
 * single cause.
 */
#include "QLib/QLib4/Graphic/QLib4BitmapDragObject.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

namespace {
QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}

QByteArray Payload(quint64 pid, quint64 token)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << pid << token;
    return b;
}
}

TEST(QLib4BitmapDragObject, HotSpotIsTheTruncatedCentreAndThePictureACopy)
{
    QImage src = Picture(101, 51);
    TQLBitmapDragObject obj(nullptr, src);
    // Integer halves of the size: 101 / 2 = 50 and 51 / 2 = 25.
    EXPECT_EQ(obj.HotSpot(), QPoint(50, 25));
    src.fill(Qt::blue);
    EXPECT_EQ(obj.GetDragImages().pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(obj.Tag(), 0);
    EXPECT_EQ(obj.Data(), nullptr);
}

TEST(QLib4BitmapDragObject, MimeDataResolvesOnlyToLiveObjectsOfThisProcess)
{
    auto obj = std::make_unique<TQLBitmapDragObject>(nullptr, Picture(10, 10));
    // The mime data passes into the test's ownership and outlives the object below.
    std::unique_ptr<QMimeData> mime(obj->CreateMimeData());
    EXPECT_EQ(TQLBitmapDragObject::FromMimeData(mime.get()), obj.get());

    const QByteArray real = mime->data(TQLBitmapDragObject::MimeType());
    QDataStream s(real);
    quint64 pid, token;
    s >> pid >> token;

    QMimeData foreign;
    foreign.setData(TQLBitmapDragObject::MimeType(), Payload(pid + 1, token));
    EXPECT_EQ(TQLBitmapDragObject::FromMimeData(&foreign), nullptr);

    QMimeData forged;
    forged.setData(TQLBitmapDragObject::MimeType(), Payload(pid, token ^ 1));
    EXPECT_EQ(TQLBitmapDragObject::FromMimeData(&forged), nullptr);

    QMimeData truncated;
    // Eight of the sixteen bytes: the process id is whole and right, but the token is gone.
    truncated.setData(TQLBitmapDragObject::MimeType(), real.left(8));
    EXPECT_EQ(TQLBitmapDragObject::FromMimeData(&truncated), nullptr);

    obj.reset();   // a stale drag must not resolve to freed memory
    EXPECT_EQ(TQLBitmapDragObject::FromMimeData(mime.get()), nullptr);
    EXPECT_EQ(TQLBitmapDragObject::FromMimeData(nullptr), nullptr);
}

TEST(QLib4BitmapDragObject, FinishedReportsTheDropToOnEndDrag)
{
    TQLBitmapDragObject obj(nullptr, Picture(4, 4));
    obj.Finished(nullptr, 1, 2, false);   // without a handler nothing happens

    QObject target;
    int calls = 0;
    obj.SetOnEndDrag([&](TQLBitmapDragObject* sender, QObject* t, int x, int y) {
        ++calls;
        EXPECT_EQ(sender, &obj);
        EXPECT_EQ(t, &target);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    });
    obj.Finished(&target, 7, 9, true);
    EXPECT_EQ(calls, 1);
}
