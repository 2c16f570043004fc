/*
 * Drives a real frame, backed by a real bitmap cache, with simulated mouse events and checks the
 * crop values of the cache item, the owner's callbacks and the painted pixels. The shared fixture
 * serves a generated JPEG through the cache's load callback, so each test chooses its picture's
 * proportions and, where needed, a load that waits or fails. Showing an ID makes the cache create
 * the item; drags on the paint box then change that item, and the owner is told when the drag
 * ends. The last test paints the rotation indicator on a bare image, without frame or cache.
 */
#include "Frame/BitmapViewFRM.h"
#include "DLG/DialogTestUtil.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include <QApplication>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <numbers>

using namespace QLib4GraphicBitmapCache;
using namespace QLib4GraphicUtils;
using namespace BitmapViewFRM;

namespace {
// Red runs from 40 to 199, green from 60 to 179 and blue stays 200, so even after lossy
// compression the picture stays well away from the frame's background grey of 229.
QByteArray JpegBytes(int AWidth, int AHeight)
{
    TBitmap32 b(AWidth, AHeight);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            b.SetPixel(x, y, Color32(uint8_t(40 + x % 160), uint8_t(60 + y % 120), 200));
    TMemoryStream s;
    QLib4GraphicLibJPEG::WriteJPEG(b, &s, 90);
    return s.Bytes();
}

// A shown frame in select mode over a real cache that serves one picture
// of the given size; the paint box is 303 x 403, so pictures fit 300 x 400.
struct TFrameFixture {
    // Cache comes before Frame, so the frame, which holds a pointer to it, is destroyed first.
    TQLBitmapCache Cache{10};
    TBitmapViewFrame Frame;
    QByteArray Jpeg;
    // Read by the load callback at the time of loading, so a test must change it before calling
    // Show.
    TQLLoadResult Answer = lrOK;
    std::vector<TQLBitmapItem*> Changed;
    std::vector<QPoint> Forwarded;

    TFrameFixture(int AWidth, int AHeight)
        : Jpeg(JpegBytes(AWidth, AHeight))
    {
        Frame.SetBorder(0);
        Frame.resize(303, 403);
        Frame.show();
        EXPECT_EQ(Frame.pbPict->size(), QSize(303, 403));
        // Taken from the frame after it has been resized, so that cache and frame fit pictures to
        // the same area.
        Cache.SetBoundsRect(TRect{0, 0, Frame.BoundsRect().Width(), Frame.BoundsRect().Height()});
        // The ID is ignored: whatever number a test shows, it gets the same picture. Bytes are
        // written only for lrOK; the other answers leave the stream empty.
        Cache.SetOnLoadFromStream([this](int32_t, TStream* AStream, TQLLoadResult& AResult) {
            AResult = Answer;
            if (Answer == lrOK)
                AStream->WriteBytes(Jpeg);
        });
        Frame.SetBitmapCache(&Cache);
        Frame.SetMouseMode(mmSelect);
        Frame.OnChangeSelect = [this](TQLBitmapItem* AItem) { Changed.push_back(AItem); };
        Frame.OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
            Forwarded.push_back(QPoint(X, Y));
        };
    }

    // Registers the ID with the cache and selects it in the frame. The minimum scale of 0.2 lies
    // below the smallest scale the drag test aims at, 0.4.
    TQLBitmapItem* Show(int32_t AID)
    {
        Cache.BeginUpdate();
        Cache.AddRef(AID, 1);
        TQLBitmapItem* item = Cache.GetBitmapItem(AID);
        item->SetMinScale(0.2);
        Cache.EndUpdate();
        Frame.SetID(AID);
        Frame.updMain();
        return item;
    }

    // RGB32 pixels read back with full alpha, as qRgb builds them, so the two can be compared
    // directly.
    QImage Grab() { return Frame.pbPict->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QPoint Centre() const
    {
        const TRect p = Frame.GetPictRect();
        return QPoint((p.Left + p.Right) / 2, (p.Top + p.Bottom) / 2);
    }
};

const QRgb KBackground = qRgb(229, 229, 229);
}

TEST(BitmapViewFRM, APictureAsWideAsTheBoxFillsTheBandsAboveAndBelow)
{
    TFrameFixture f(600, 300);
    TQLBitmapItem* item = f.Show(7);
    ASSERT_EQ(item->State(), isOK) << item->ErrorMsg().toStdString();
    // Half size makes 300 x 150; the 250 rows left over are split evenly, giving 125 above and a
    // bottom of 275. Right and Bottom are exclusive, so column 300 is the first one beside the
    // picture.
    EXPECT_EQ(f.Frame.GetPictRect(), (TRect{0, 125, 300, 275}));
    const QImage img = f.Grab();
    EXPECT_EQ(img.pixel(150, 5), KBackground);
    EXPECT_EQ(img.pixel(150, 398), KBackground);
    EXPECT_NE(img.pixel(150, 200), KBackground);
    // the shadow's darkest line right beside the picture's right edge
    EXPECT_EQ(img.pixel(300, 200), qRgb(64, 64, 64));
    DlgTest::Screenshot(&f.Frame, QStringLiteral("BitmapViewFrame"));
}

TEST(BitmapViewFRM, APictureNotReadyShowsItsNumberAndWhy)
{
    struct TCase {
        TQLLoadResult Answer;
        bool Red;
    };
    for (const TCase c : {TCase{lrWait, false}, TCase{lrError, true}}) {
        TFrameFixture f(200, 100);
        f.Answer = c.Answer;
        TQLBitmapItem* item = f.Show(12);
        EXPECT_NE(item->State(), isOK);
        EXPECT_EQ(f.Frame.GetPictRect(), TRect{});
        // The handle's centre is the middle of the picture's top edge, 24 pixels down. With an
        // empty rectangle that is (0, 24), and 12 pixels to each side give these numbers.
        EXPECT_EQ(f.Frame.GetRotateHandleRect(), (TRect{-12, 12, 12, 36}));
        const QImage img = f.Grab();
        int grey = 0, red = 0;
        for (int y = 15; y < 90; ++y)
            for (int x = 0; x < 200; ++x) {
                // Grey must match exactly, which the solid inside of the strokes does; red is
                // taken loosely so that smoothed edges count as well.
                const QRgb p = img.pixel(x, y);
                grey += p == qRgb(128, 128, 128);
                red += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
            }
        EXPECT_GT(grey, 50) << "the picture number in grey";
        EXPECT_EQ(red > 0, c.Red);
    }
    // no item at all: background only, the handle nowhere
    TFrameFixture f(200, 100);
    // Show is not called, so the cache holds no item for 99. The rectangle of -1 tells this case
    // apart from an item whose picture is not ready.
    f.Frame.SetID(99);
    EXPECT_EQ(f.Frame.GetRotateHandleRect(), (TRect{-1, -1, -1, -1}));
    EXPECT_EQ(f.Grab().pixel(20, 30), KBackground);
}

TEST(BitmapViewFRM, DragsChangeTheCropFrameAndReportOnceAtTheirEnd)
{
    TFrameFixture f(400, 300);   // fitted to 300 x 225
    TQLBitmapItem* item = f.Show(3);
    ASSERT_EQ(item->State(), isOK);
    const QPoint c = f.Centre();
    QWidget* box = f.Frame.pbPict;
    CacheUpdate(&f.Cache, [&] { item->SetScale(0.6); });   // room to move in both directions

    // left button away from the handle: move
    QTest::mousePress(box, Qt::LeftButton, {}, c);
    EXPECT_EQ(f.Frame.TrackMode(), tmMove);
    EXPECT_EQ(box->cursor().shape(), Qt::SizeAllCursor);
    // The selection shading drops to a quarter while dragging and is back at full strength after
    // the release.
    EXPECT_EQ(item->SelectAlpha(), f.Cache.SelectAlpha() >> 2);
    QTest::mouseMove(box, c + QPoint(30, 10));
    EXPECT_EQ(item->DXpx(), 30);
    EXPECT_EQ(item->DYpx(), 10);
    EXPECT_TRUE(f.Changed.empty()) << "the owner hears only at the end";
    // a second press while dragging changes nothing
    QTest::mousePress(box, Qt::RightButton, {}, c);
    EXPECT_EQ(f.Frame.TrackMode(), tmMove);
    QTest::mouseRelease(box, Qt::LeftButton, {}, c + QPoint(30, 10));
    EXPECT_EQ(f.Frame.TrackMode(), BitmapViewFRM::tmNone);
    ASSERT_EQ(f.Changed.size(), 1u);
    EXPECT_EQ(f.Changed[0], item);
    EXPECT_EQ(item->SelectAlpha(), f.Cache.SelectAlpha());

    // right button: scale, 500 pixels being the whole starting scale
    struct TScaleCase {
        int DY;
        double Result;
    };
    // Dragging up 250 pixels from the centre at about 200 would leave the box and end the drag.
    // Starting near the picture's bottom, at about 307, it ends at about 57, still inside.
    const QPoint low(c.x(), f.Frame.GetPictRect().Bottom - 5);
    // From 0.8, moving -250 gives 0.8 - 0.8 * 250 / 500 = 0.4, and 100 gives 0.8 + 0.8 * 100 / 500
    // = 0.96.
    for (const TScaleCase s : {TScaleCase{-250, 0.4}, TScaleCase{100, 0.96}}) {
        CacheUpdate(&f.Cache, [&] { item->SetScale(0.8); });
        const QPoint start = s.DY < 0 ? low : c;
        QTest::mousePress(box, Qt::RightButton, {}, start);
        EXPECT_EQ(f.Frame.TrackMode(), tmScale);
        // The stop halfway shows that the scale is worked out from the start of the drag: applying
        // two steps of -125 one after the other would give 0.6 and then 0.45, not 0.4.
        QTest::mouseMove(box, start + QPoint(0, s.DY / 2));
        QTest::mouseMove(box, start + QPoint(0, s.DY));
        EXPECT_NEAR(item->Scale(), s.Result, 1e-9) << s.DY;
        QTest::mouseRelease(box, Qt::RightButton, {}, start + QPoint(0, s.DY));
    }
    // One move and two scalings. The SetScale calls made by the test itself are not reported.
    EXPECT_EQ(f.Changed.size(), 3u);

    // the middle button inside the picture does nothing
    QTest::mousePress(box, Qt::MiddleButton, {}, c);
    EXPECT_EQ(f.Frame.TrackMode(), BitmapViewFRM::tmNone);
    QTest::mouseRelease(box, Qt::MiddleButton, {}, c);
    EXPECT_EQ(f.Changed.size(), 3u);
    EXPECT_TRUE(f.Forwarded.empty());
    // a right press outside the picture goes to the frame's own event
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(150, 20));
    QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(150, 20));
    ASSERT_EQ(f.Forwarded.size(), 1u);
    EXPECT_EQ(f.Forwarded[0], QPoint(150, 20));
    EXPECT_EQ(f.Changed.size(), 3u);
}

TEST(BitmapViewFRM, TheHandleTurnsByTheArcOfHalfThePictureHeight)
{
    TFrameFixture f(300, 400);   // the whole box: 300 x 400
    TQLBitmapItem* item = f.Show(5);
    ASSERT_EQ(item->State(), isOK);
    const TRect p = f.Frame.GetPictRect();
    ASSERT_EQ(p, (TRect{0, 0, 300, 400}));
    // at 0 degrees the handle sits on the 12 o'clock mark, 24 pixels down
    const QPoint handle((p.Left + p.Right) / 2, p.Top + 24);
    EXPECT_EQ(f.Frame.GetRotateHandleRect(), (TRect{handle.x() - 12, handle.y() - 12, handle.x() + 12, handle.y() + 12}));
    QTest::mouseMove(f.Frame.pbPict, handle);
    EXPECT_EQ(f.Frame.pbPict->cursor().shape(), Qt::SizeHorCursor);
    // 60 pixels further down is outside the handle's 24 pixel square but still on the picture,
    // where a drag would move the crop frame.
    QTest::mouseMove(f.Frame.pbPict, handle + QPoint(0, 60));
    EXPECT_EQ(f.Frame.pbPict->cursor().shape(), Qt::SizeAllCursor);

    // 184 pixels here, while the handle's centre sits 24 pixels below the edge and so 176 from the
    // middle. 10 degrees make an arc of 32.1, rounded to 32 pixels, which turn back into about
    // 9.96 degrees; hence the tolerance of 0.1.
    const double radius = 400 / 2.0 - 16;
    const int dx = int(std::lround(10 * std::numbers::pi * radius / 180));   // 10 degrees of arc
    QTest::mouseMove(f.Frame.pbPict, handle);
    QTest::mousePress(f.Frame.pbPict, Qt::LeftButton, {}, handle);
    EXPECT_EQ(f.Frame.TrackMode(), tmRotate);
    QTest::mouseMove(f.Frame.pbPict, handle + QPoint(dx, 40));   // only the horizontal way counts
    EXPECT_DOUBLE_EQ(item->AngleOffset(), dx * 180 / (std::numbers::pi * radius));
    EXPECT_NEAR(item->AngleOffset(), 10, 0.1);
    // leaving the box ends the drag as releasing does
    QTest::mouseMove(f.Frame.pbPict, QPoint(310, 100));
    EXPECT_EQ(f.Frame.TrackMode(), BitmapViewFRM::tmNone);
    EXPECT_EQ(f.Changed.size(), 1u);
    QTest::mouseRelease(f.Frame.pbPict, Qt::LeftButton, {}, QPoint(310, 100));
    EXPECT_EQ(f.Changed.size(), 1u);
}

TEST(BitmapViewFRM, APictureTooLowForTheHandleCircleKeepsItsAngle)
{
    // 30 / 2 - 16 gives a radius of -1. Dividing by it would turn the 40 pixel drag into more than
    // 2000 degrees the wrong way, and a radius of 0 would have no finite result.
    TFrameFixture f(600, 60);   // fitted to 300 x 30: the circle's radius is below 0
    TQLBitmapItem* item = f.Show(8);
    ASSERT_EQ(item->State(), isOK);
    const TRect h = f.Frame.GetRotateHandleRect();
    const QPoint handle((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2);
    QTest::mousePress(f.Frame.pbPict, Qt::LeftButton, {}, handle);
    ASSERT_EQ(f.Frame.TrackMode(), tmRotate);
    QTest::mouseMove(f.Frame.pbPict, handle + QPoint(40, 0));
    EXPECT_EQ(item->AngleOffset(), 0);
    QTest::mouseRelease(f.Frame.pbPict, Qt::LeftButton, {}, handle + QPoint(40, 0));
    EXPECT_FALSE(std::isnan(item->AngleOffset()));
}

TEST(BitmapViewFRM, ForwardModePassesMouseEventsAndNoneIgnoresThem)
{
    TFrameFixture f(400, 300);
    TQLBitmapItem* item = f.Show(3);
    std::vector<QPoint> moved, released;
    f.Frame.OnMouseMove = [&](QObject* S, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        // The sender is the frame, although the paint box received the event.
        EXPECT_EQ(S, &f.Frame);
        moved.push_back(QPoint(X, Y));
    };
    f.Frame.OnMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        released.push_back(QPoint(X, Y));
    };
    const QPoint c = f.Centre();
    f.Frame.SetMouseMode(mmForward);
    QTest::mousePress(f.Frame.pbPict, Qt::LeftButton, {}, c);
    QTest::mouseMove(f.Frame.pbPict, c + QPoint(5, 5));
    QTest::mouseRelease(f.Frame.pbPict, Qt::LeftButton, {}, c + QPoint(5, 5));
    EXPECT_EQ(f.Forwarded, std::vector<QPoint>{c});
    // Only the arrival of moves is checked, not their number or positions; press and release are
    // compared exactly.
    EXPECT_FALSE(moved.empty());
    EXPECT_EQ(released, std::vector<QPoint>{c + QPoint(5, 5)});
    EXPECT_EQ(item->DXpx(), 0);

    f.Frame.SetMouseMode(mmNone);
    QTest::mousePress(f.Frame.pbPict, Qt::LeftButton, {}, c);
    QTest::mouseRelease(f.Frame.pbPict, Qt::LeftButton, {}, c);
    // Both counts are still those of forward mode, so neither the press nor the release got
    // through.
    EXPECT_EQ(f.Forwarded.size(), 1u);
    EXPECT_EQ(released.size(), 1u);
}

TEST(BitmapViewFRM, TheIndicatorsCircleIsWhereTheHandleIs)
{
    for (const double angle : {0.0, 20.0, -30.0}) {
        QImage img(300, 400, QImage::Format_RGB32);
        // A uniform grey makes untouched pixels recognizable inside the circle.
        img.fill(qRgb(100, 100, 100));
        {
            // The block ends the painter before the image is read.
            QPainter p(&img);
            DrawRotateIndicator(p, angle);
        }
        const double a = angle * std::numbers::pi / 180;
        const double r = 400 / 2.0 - 24;
        // Positive angles go clockwise from the top: 0 degrees gives (150, 24), 20 gives (210, 35)
        // and -30 gives (62, 48).
        const int hx = int(std::nearbyint(150 + r * std::sin(a)));
        const int hy = int(std::nearbyint(200 - r * std::cos(a)));
        // the white line of the circle lies 12 pixels around its centre,
        // inside it the picture is untouched
        int white = 0;
        // The window reaches one pixel beyond the circle of radius 12. Its outline is about 75
        // pixels long, so asking for more than 40 pure white ones leaves room for smoothed edges.
        for (int y = hy - 13; y <= hy + 13; ++y)
            for (int x = hx - 13; x <= hx + 13; ++x)
                white += img.pixel(x, y) == qRgb(255, 255, 255);
        EXPECT_GT(white, 40) << angle;
        // This point is about 8.5 pixels from the centre and so well inside the line.
        EXPECT_EQ(img.pixel(hx + 6, hy + 6), qRgb(100, 100, 100)) << angle;
        // the 12 o'clock mark
        EXPECT_EQ(img.pixel(150, 5), qRgb(255, 255, 255)) << angle;
    }
}
