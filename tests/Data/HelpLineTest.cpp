// Help lines: older stream versions, the point-count rules, loading a
// folder, and the pixels they paint on a raster image.
#include "Data/HelpLine.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

using namespace QLClasses;

namespace {

class HelpLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HelpLine::RegisterClasses(); }
};

QByteArray Written(const std::function<void(TQLWriter&)>& AWrite)
{
    TMemoryStream s;
    {
        TQLWriter w(&s);
        AWrite(w);
        w.FlushBuffer();
    }
    return s.Bytes();
}

template <class T>
std::unique_ptr<T> ReadBody(const QByteArray& ABytes)
{
    auto o = std::make_unique<T>();
    TMemoryStream s(ABytes);
    o->ReadFromStream(&s);
    return o;
}

THLPoint P(double AX, double AY, THorizAlign AH = haLeft, TVertAlign AV = vaTop) { return {AX, AY, AH, AV}; }

std::unique_ptr<THelpLineItem> Line(const std::vector<THLPoint>& APoints, uint32_t AColor = 0x0000FF)
{
    auto item = std::make_unique<THelpLineItem>();
    item->SetCount(int(APoints.size()));
    for (int i = 0; i < int(APoints.size()); ++i)
        item->SetPoints(i, APoints[size_t(i)]);
    item->SetPenColor(AColor);
    return item;
}

QImage Canvas(int AW, int AH, QRgb AFill = qRgb(40, 90, 160))
{
    QImage img(AW, AH, QImage::Format_RGB32);
    img.fill(AFill);
    return img;
}

TEST_F(HelpLineTest, OlderVersionsReadWithDefaultAnchorsAndPen)
{
    // Version 1: kind, count and coordinates only.
    auto v1 = ReadBody<THelpLineItem>(Written([](TQLWriter& w) {
        w.WriteByte(1);
        w.WriteByte(it_Line);
        w.WriteCount(3);
        for (double d : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6})
            w.WriteDouble(d);
    }));
    ASSERT_EQ(v1->Count(), 3);
    EXPECT_DOUBLE_EQ(v1->GetPoints(2).X, 0.5);
    EXPECT_DOUBLE_EQ(v1->GetPoints(2).Y, 0.6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v1->GetPoints(i).HorizAlign, haLeft);
        EXPECT_EQ(v1->GetPoints(i).VertAlign, vaTop);
    }
    EXPECT_EQ(v1->PenColor(), 0u);
    EXPECT_EQ(v1->PenWidth(), 1);
    EXPECT_EQ(v1->PenStyle(), psSolid);
    EXPECT_EQ(v1->PenMode(), pmNotXor);

    // Version 2 arc stored with three points: the fourth is zero, and the
    // anchors of all three stored points are consumed in step.
    auto v2 = ReadBody<THelpLineItem>(Written([](TQLWriter& w) {
        w.WriteByte(2);
        w.WriteByte(it_Circle);
        w.WriteCount(3);
        for (int i = 0; i < 6; ++i)
            w.WriteDouble(i + 1);
        for (int i = 0; i < 3; ++i) {
            w.WriteByte(haRight);
            w.WriteByte(vaBottom);
        }
    }));
    ASSERT_EQ(v2->Count(), 4);
    EXPECT_EQ(v2->GetPoints(2).HorizAlign, haRight);
    EXPECT_DOUBLE_EQ(v2->GetPoints(2).Y, 6);
    EXPECT_DOUBLE_EQ(v2->GetPoints(3).X, 0);
    EXPECT_EQ(v2->GetPoints(3).HorizAlign, haLeft);
    EXPECT_EQ(v2->GetPoints(3).VertAlign, vaTop);

    // A line stored with one point gets a second.
    auto one = ReadBody<THelpLineItem>(Written([](TQLWriter& w) {
        w.WriteByte(1);
        w.WriteByte(it_Line);
        w.WriteCount(1);
        w.WriteDouble(7);
        w.WriteDouble(8);
    }));
    EXPECT_EQ(one->Count(), 2);
}

TEST_F(HelpLineTest, CountAndKindRules)
{
    THelpLineItem item;
    EXPECT_EQ(item.Count(), 2);
    item.SetCount(1);
    EXPECT_EQ(item.Count(), 2);
    item.SetCount(5);
    item.SetPoints(1, P(3, 4, haCenter, vaBottom));
    item.SetTyp(it_Circle);
    EXPECT_EQ(item.Count(), 4);
    EXPECT_DOUBLE_EQ(item.GetPoints(1).X, 3);   // kept points keep their values
    item.SetCount(9);
    EXPECT_EQ(item.Count(), 4);
    item.SetTyp(it_Line);
    EXPECT_EQ(item.Count(), 4);
    EXPECT_THROW(item.GetPoints(4), EListError);
}

TEST_F(HelpLineTest, HostileCountIsAReadError)
{
    const QByteArray bytes = Written([](TQLWriter& w) {
        w.WriteByte(1);
        w.WriteByte(it_Line);
        w.WriteCount(0x3FFFFFFF);
    });
    EXPECT_THROW(ReadBody<THelpLineItem>(bytes), EQLReadError);
}

TEST_F(HelpLineTest, MoveUpAndDownAtTheEndsChangeNothing)
{
    THelpLine hl;
    auto* a = Line({P(0, 0), P(1, 1)}).release();
    auto* b = Line({P(0, 0), P(2, 2)}).release();
    hl.Add(std::unique_ptr<THelpLineItem>(a));
    hl.Add(std::unique_ptr<THelpLineItem>(b));
    hl.MoveUp(0);
    hl.MoveDown(1);
    EXPECT_EQ(hl.GetItem(0), a);
    EXPECT_EQ(hl.GetItem(1), b);
    hl.MoveDown(0);
    EXPECT_EQ(hl.GetItem(0), b);
    hl.MoveUp(1);
    EXPECT_EQ(hl.GetItem(0), a);
}

TEST_F(HelpLineTest, LoadHelpLinesReadsEveryFileAndStopsAtABrokenOne)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    std::vector<std::unique_ptr<THelpLine>> list;
    LoadHelpLines(folder, list);
    EXPECT_TRUE(list.empty());

    for (const char* name : {"b.hlf", "A.HLF", "c.txt"}) {
        THelpLine hl;
        hl.SetName(QString::fromLatin1(name).section(u'.', 0, 0) + QStringLiteral(" Drittel äöü"));
        hl.Add(Line({P(0.25, 0.5, haCenter, vaBottom), P(1, 1), P(0.75, 0.125, haRight, vaCenter)}, 0x00FF8040));
        auto arc = std::make_unique<THelpLineItem>();
        arc->SetTyp(it_Circle);
        arc->SetPenWidth(3);
        arc->SetPenMode(pmCopy);
        hl.Add(std::move(arc));
        hl.WriteToFile(folder + QString::fromLatin1(name));
    }
    // what a Mac leaves beside a file it touched is no help line
    {
        QFile companion(folder + QStringLiteral("._b.hlf"));
        ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
        companion.write(QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        ", 24) + QByteArray(4072, '\0'));
    }
    LoadHelpLines(folder, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Name(), QStringLiteral("A Drittel äöü"));   // listing order, case ignored
    EXPECT_EQ(list[1]->Name(), QStringLiteral("b Drittel äöü"));
    ASSERT_EQ(list[1]->Count(), 2);
    const THelpLineItem* l = list[1]->GetItem(0);
    EXPECT_EQ(l->Count(), 3);
    EXPECT_EQ(l->GetPoints(2).HorizAlign, haRight);
    EXPECT_EQ(l->GetPoints(2).VertAlign, vaCenter);
    EXPECT_DOUBLE_EQ(l->GetPoints(2).Y, 0.125);
    EXPECT_EQ(l->PenColor(), 0x00FF8040u);
    EXPECT_EQ(list[1]->GetItem(1)->Typ(), it_Circle);
    EXPECT_EQ(list[1]->GetItem(1)->Count(), 4);
    EXPECT_EQ(list[1]->GetItem(1)->PenWidth(), 3);
    EXPECT_EQ(list[1]->GetItem(1)->PenMode(), pmCopy);

    // A truncated file in the middle: what was read before stays.
    QFile f(folder + QStringLiteral("b.hlf"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 5);
    f.close();
    list.clear();
    EXPECT_THROW(LoadHelpLines(folder, list), EQLReadError);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Name(), QStringLiteral("A Drittel äöü"));
}

TEST_F(HelpLineTest, QuarterTurnsMoveTheAnchorsWithThePicture)
{
    const QRect r(0, 0, 400, 300);   // R = 150, centre (200, 150)
    struct Case {
        THLPoint Point;
        TAngle Angle;
        QPoint Expected;
    };
    const Case cases[] = {
        {P(0.5, 0.5, haCenter, vaCenter), a0, {275, 75}},
        {P(0.5, 0.5, haCenter, vaCenter), a90, {275, 225}},
        {P(0.5, 0.5, haCenter, vaCenter), a180, {125, 225}},
        {P(0.5, 0.5, haCenter, vaCenter), a270, {125, 75}},
        {P(0.2, 0.4, haLeft, vaTop), a0, {30, 60}},
        {P(0.2, 0.4, haRight, vaBottom), a0, {370, 240}},
        {P(0.2, 0.4, haLeft, vaTop), a90, {340, 30}},
        {P(0.2, 0.4, haRight, vaBottom), a90, {60, 270}},
        {P(0.2, 0.4, haLeft, vaTop), a180, {370, 240}},
        {P(0.2, 0.4, haRight, vaBottom), a180, {30, 60}},
        {P(0.2, 0.4, haLeft, vaTop), a270, {60, 270}},
        {P(0.2, 0.4, haRight, vaBottom), a270, {340, 30}},
        // halves round to even: 150 * 0.01 = 1.5 -> 2, 150 * 0.03 = 4.5 -> 4
        {P(0.01, 0.03, haLeft, vaTop), a0, {2, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(THelpLineItem::MapPoint(c.Point, r, c.Angle), c.Expected)
            << "angle " << int(c.Angle) << " at " << c.Point.X << "," << c.Point.Y;
    // A rectangle narrower than high measures by half its width, from its own corner.
    EXPECT_EQ(THelpLineItem::MapPoint(P(1, 1, haCenter, vaCenter), QRect(10, 20, 100, 300), a0), QPoint(110, 120));
    // A damaged file's coordinates land far outside, not on an overflowed sum.
    const QPoint far = THelpLineItem::MapPoint(P(-1.0e300, -1.0e300, haRight, vaBottom), r, a0);
    EXPECT_GT(far.x(), 100000);
    EXPECT_GT(far.y(), 100000);
    EXPECT_EQ(THelpLineItem::MapPoint(P(std::nan(""), 0.5, haCenter, vaCenter), r, a0), QPoint(200, 75));
}

TEST_F(HelpLineTest, NotXorDrawnTwiceRestoresThePicture)
{
    QImage img = Canvas(200, 150);
    for (int y = 0; y < img.height(); ++y)   // a pattern, so no colour is special
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
    const QImage before = img.copy();

    THelpLine hl;
    hl.Add(Line({P(0, 0), P(0.5, 0.5, haCenter, vaCenter), P(0, 0, haRight, vaBottom)}, 0x00336699));
    auto arc = std::make_unique<THelpLineItem>();
    arc->SetTyp(it_Circle);
    arc->SetPoints(0, P(0.2, 0.2));
    arc->SetPoints(1, P(0.2, 0.2, haRight, vaBottom));
    arc->SetPoints(2, P(0, 0, haRight, vaCenter));
    arc->SetPoints(3, P(0, 0, haLeft, vaCenter));
    arc->SetPenWidth(3);
    arc->SetPenColor(0x00336699);
    hl.Add(std::move(arc));

    {
        QPainter p(&img);
        hl.Paint(&p, img.rect(), a90);
    }
    // not-xor: every changed pixel became NOT(pen XOR picture); the pen's
    // 0x00BBGGRR colour is red 0x99, green 0x66, blue 0x33.
    const QRgb pen = qRgb(0x99, 0x66, 0x33);
    int changed = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, ~(pen ^ before.pixel(x, y)) & 0xFFFFFF) << x << "," << y;
            }
    EXPECT_GT(changed, 300);
    {
        QPainter p(&img);
        hl.Paint(&p, img.rect(), a90);
    }
    EXPECT_EQ(img, before);
}

TEST_F(HelpLineTest, EllipseArcFollowsTheRadialsOfItsPoints)
{
    // Bounding box 20..380 x 40..220 (rx 180, ry 90); the arc runs from the
    // radial through (380, 40) counter-clockwise to the radial through (20, 220).
    // On an ellipse those radials are not at the parametric 45 and 225 degrees
    // (the box is no square), but at atan2 of the normalised offsets.
    QImage img = Canvas(400, 260, qRgb(255, 255, 255));
    THelpLineItem arc;
    arc.SetTyp(it_Circle);
    arc.SetPenMode(pmCopy);
    arc.SetPenColor(0);
    const QRect r(0, 0, 400, 260);   // R = 130: work in pixels via X = px / 130
    const double R = 130;
    arc.SetPoints(0, P(20 / R, 40 / R));
    arc.SetPoints(1, P(380 / R, 220 / R));
    arc.SetPoints(2, P(380 / R, 40 / R));
    arc.SetPoints(3, P(20 / R, 220 / R));
    // The mapped corners must be exactly the pixels above.
    ASSERT_EQ(THelpLineItem::MapPoint(arc.GetPoints(0), r, a0), QPoint(20, 40));
    ASSERT_EQ(THelpLineItem::MapPoint(arc.GetPoints(1), r, a0), QPoint(380, 220));
    {
        QPainter p(&img);
        arc.Paint(&p, r, a0);
    }
    const double cx = 200, cy = 130, rx = 180, ry = 90;
    const double start = std::atan2(90.0 / ry, 180.0 / rx);   // the radial through (380, 40): 45 degrees
    const auto dark = [&](double t) {
        const int x = int(std::lrint(cx + rx * std::cos(t)));
        const int y = int(std::lrint(cy - ry * std::sin(t)));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.valid(x + dx, y + dy) && qGray(img.pixel(x + dx, y + dy)) < 128)
                    return true;
        return false;
    };
    const double deg = std::numbers::pi / 180;
    // On the arc (45..225 degrees, through the top) every sampled point is drawn ...
    for (double a = 50; a <= 220; a += 5)
        EXPECT_TRUE(dark(start + (a - 45) * deg)) << "parametric angle " << a;
    // ... and the lower half of the ellipse stays empty.
    for (double a = 235; a <= 395; a += 5)
        EXPECT_FALSE(dark(a * deg)) << "parametric angle " << a;
}

}   // namespace
