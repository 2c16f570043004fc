/*
 * Keeps, stores and draws sets of guide lines. A THelpLine owns its items in drawing order and
 * passes Paint on to them; an item maps its relative points to pixels with MapPoint and then draws
 * a polyline or an arc. SetTyp, SetCount and DoRead hold the point count at two or more for a line
 * and at four for an arc. LoadHelpLines makes one THelpLine per file, whose DoRead takes the items
 * out of a stored list.
 */
#include "Data/HelpLine.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace QLClasses;

namespace {
// An arc needs two opposite corners of its box, then a start and an end point that only give
// directions.
int MinCount(TItemTyp ATyp) { return ATyp == it_Circle ? 4 : 2; }

[[noreturn]] void BadValue(const char* AWhat, int AValue)
{
    throw EQLReadError(Exception::Fmt(QStringLiteral("Ungültiger Wert %d für %s einer Hilfslinie."), AValue,
                                      QString::fromLatin1(AWhat)));
}

// A damaged file can hold any double; far outside the picture is as good as
// any other off-canvas point, and keeps the sums below from overflowing.
int Product(double AValue, double AR)
{
    const double v = AValue * AR;
    // NaN is unequal to itself. Comparisons with it fail, so clamp would hand it on to lrint.
    if (!(v == v))
        return 0;
    return int(std::lrint(std::clamp(v, -1.0e6, 1.0e6)));
}

// The pen is the source, the picture the destination. Not (pen or picture) is written as not pen
// and not picture. Not-xor with a black pen turns a channel of 200 into 55, and a second pass
// brings back 200.
QPainter::CompositionMode ModeOf(uint8_t APenMode)
{
    switch (APenMode) {
    case pmBlack: return QPainter::RasterOp_ClearDestination;
    case pmWhite: return QPainter::RasterOp_SetDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;   // copy; nop is not drawn at all
    }
}

// psInsideFrame and unknown bytes, which DoRead does not refuse, come out solid.
Qt::PenStyle StyleOf(uint8_t APenStyle)
{
    switch (APenStyle) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// The parametric angle (degrees, counter-clockwise, y up) at which the
// radial from the ellipse's centre through APoint meets the ellipse.
double RadialAngle(const QRectF& AEllipse, const QPointF& APoint)
{
    const double rx = AEllipse.width() / 2;
    const double ry = AEllipse.height() / 2;
    const QPointF c = AEllipse.center();
    // Dividing by the radii turns the ellipse into a unit circle. In a box 200 wide and 100 high
    // the top right corner gives (1, 1) and so 45 degrees, not the 26.6 measured on screen. A flat
    // box gives 0 on that axis instead of a division by zero.
    const double dx = rx > 0 ? (APoint.x() - c.x()) / rx : 0;
    const double dy = ry > 0 ? (c.y() - APoint.y()) / ry : 0;
    return std::atan2(dy, dx) * 180 / std::numbers::pi;
}
}

// ------------------------------------------------------------- THelpLineItem

THelpLineItem::THelpLineItem() : FPoints(2) {}

void THelpLineItem::DoInit()
{
    TQLObject::DoInit();
    FTyp = it_Line;
    FPoints.assign(2, THLPoint());
    ResetPen();
}

void THelpLineItem::ResetPen()
{
    FPenColor = 0;
    FPenWidth = 1;
    FPenStyle = psSolid;
    FPenMode = pmNotXor;
}

void THelpLineItem::SetTyp(TItemTyp AValue)
{
    if (AValue == FTyp)
        return;
    // Set first, because SetCount goes by FTyp. A line of seven points is cut to four as an arc;
    // an arc made into a line keeps its four.
    FTyp = AValue;
    if (FTyp == it_Circle || Count() < 2)
        SetCount(MinCount(FTyp));
}

void THelpLineItem::SetCount(int AValue)
{
    if (FTyp == it_Circle)
        AValue = 4;
    else if (AValue < 2)
        AValue = 2;
    // Leading points survive a resize; the limits above also keep a negative count from reaching
    // the cast.
    FPoints.resize(size_t(AValue));
}

// Returns a copy, so a changed point has to go back through SetPoints.
THLPoint THelpLineItem::GetPoints(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    return FPoints[size_t(AIndex)];
}

void THelpLineItem::SetPoints(int AIndex, const THLPoint& APoint)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    FPoints[size_t(AIndex)] = APoint;
}

// Later versions only append: 1 holds type and coordinates, 2 adds the alignments, 3 the pen.
void THelpLineItem::DoRead(TQLReader& AReader)
{
    TQLObject::DoRead(AReader);
    const uint8_t version = AReader.ReadByte();
    if (version < 1)
        return;
    const uint8_t typ = AReader.ReadByte();
    if (typ > it_Circle)
        BadValue("Typ", typ);
    FTyp = TItemTyp(typ);
    const int32_t n = AReader.ReadCount();
    // A point takes at least two 8-byte doubles, so a count larger than the remaining data can
    // hold is refused before memory is reserved for it. The 64-bit product stays exact for large
    // counts.
    if (int64_t(n) * 16 > AReader.BytesLeft())
        throw EQLReadError(QStringLiteral("Die Hilfslinie hat mehr Punkte als die Datei Daten."));
    // Needs FTyp from above: an arc gets four points whatever n says.
    SetCount(n);
    // Every stored point is read to stay in step; only the first Count are kept.
    std::vector<THLPoint> read(static_cast<size_t>(n));
    for (auto& p : read) {
        p.X = AReader.ReadDouble();
        p.Y = AReader.ReadDouble();
    }
    if (version >= 2) {
        for (auto& p : read) {
            const uint8_t h = AReader.ReadByte();
            const uint8_t v = AReader.ReadByte();
            if (h > haRight)
                BadValue("HorizAlign", h);
            if (v > vaBottom)
                BadValue("VertAlign", v);
            p.HorizAlign = THorizAlign(h);
            p.VertAlign = TVertAlign(v);
        }
    }
    // Every slot is overwritten, since resizing leaves old points in place. An arc stored with two
    // points gets two zero points behind them; of six stored points it keeps four.
    for (size_t i = 0; i < FPoints.size(); ++i)
        FPoints[i] = i < read.size() ? read[i] : THLPoint();
    if (version >= 3) {
        FPenColor = AReader.ReadLongword();
        FPenWidth = AReader.ReadLongint();
        FPenStyle = AReader.ReadByte();
        FPenMode = AReader.ReadByte();
    } else {
        // Older data has no pen, and an item read into again must not keep its earlier one.
        ResetPen();
    }
}

void THelpLineItem::DoWrite(TQLWriter& AWriter) const
{
    TQLObject::DoWrite(AWriter);
    // Raise this with any new field and let DoRead expect the field only from that version on.
    AWriter.WriteByte(3);
    AWriter.WriteByte(FTyp);
    AWriter.WriteCount(Count());
    for (const auto& p : FPoints) {
        AWriter.WriteDouble(p.X);
        AWriter.WriteDouble(p.Y);
    }
    // A block of its own behind all coordinates, because DoRead takes both parts in separate
    // passes.
    for (const auto& p : FPoints) {
        AWriter.WriteByte(p.HorizAlign);
        AWriter.WriteByte(p.VertAlign);
    }
    AWriter.WriteLongword(FPenColor);
    AWriter.WriteLongint(FPenWidth);
    AWriter.WriteByte(FPenStyle);
    AWriter.WriteByte(FPenMode);
}

QPoint THelpLineItem::MapPoint(const THLPoint& APoint, const QRect& ARect, TAngle AAngle)
{
    const int left = ARect.x();
    const int top = ARect.y();
    // QRect::right() and bottom() would lie one pixel short of the edges meant here.
    const int right = ARect.x() + ARect.width();
    const int bottom = ARect.y() + ARect.height();
    // Half the shorter side is the unit for both axes, so shapes are not stretched and keep their
    // size when the sides swap in a quarter turn.
    const double r = (right - left) < (bottom - top) ? (right - left) / 2.0 : (bottom - top) / 2.0;
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    const int px = Product(APoint.X, r);
    const int py = Product(APoint.Y, r);
    const auto pick = [](uint8_t AAlign, int A, int B, int C) { return AAlign == 0 ? A : AAlign == 1 ? B : C; };
    const uint8_t h = APoint.HorizAlign;
    const uint8_t v = APoint.VertAlign;
    // Distances from an edge point inward; from the centre, y points up. The turn is clockwise, so
    // at 90 the top edge becomes the right one. In a 400 x 200 rectangle at the origin r is 100,
    // and (0.5, 0.2) from left and top lands on (50, 20) at 0, (380, 50) at 90, (350, 180) at 180
    // and (20, 150) at 270.
    switch (AAngle) {
    case a90:
        return QPoint(pick(v, right - py, cx + py, left + py), pick(h, top + px, cy + px, bottom - px));
    case a180:
        return QPoint(pick(h, right - px, cx - px, left + px), pick(v, bottom - py, cy + py, top + py));
    case a270:
        return QPoint(pick(v, left + py, cx - py, right - py), pick(h, bottom - px, cy - px, top + px));
    case a0:
    default:
        return QPoint(pick(h, left + px, cx + px, right - px), pick(v, top + py, cy - py, bottom - py));
    }
}

void THelpLineItem::Paint(QPainter* ACanvas, const QRect& ARect, TAngle AAngle) const
{
    if (!ACanvas || FPenMode == pmNop)
        return;
    std::vector<QPoint> pts;
    pts.reserve(FPoints.size());
    for (const auto& p : FPoints)
        pts.push_back(MapPoint(p, ARect, AAngle));

    // Pairs with restore below, so the caller's pen, brush, hints and composition mode come back
    // unchanged.
    ACanvas->save();
    // Red sits in the lowest byte: 0x000000FF is pure red.
    QPen pen(QColor(int(FPenColor & 0xFF), int((FPenColor >> 8) & 0xFF), int((FPenColor >> 16) & 0xFF)));
    pen.setWidth(FPenWidth);
    pen.setStyle(StyleOf(FPenStyle));
    pen.setCapStyle(FPenWidth > 1 ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Without smoothing a pixel is either hit in the full pen colour or left alone, which a
    // not-xor line needs to vanish on the second pass.
    ACanvas->setRenderHint(QPainter::Antialiasing, false);
    ACanvas->setPen(pen);
    ACanvas->setBrush(Qt::NoBrush);
    ACanvas->setCompositionMode(ModeOf(FPenMode));
    if (FTyp == it_Line) {
        ACanvas->drawPolyline(pts.data(), int(pts.size()));
    } else if (pts.size() >= 4) {
        // A turn can swap which corner lies left or on top, so the box is normalized to keep width
        // and height from going negative.
        const QRectF box = QRectF(QPointF(pts[0]), QPointF(pts[1])).normalized();
        const double start = RadialAngle(box, QPointF(pts[2]));
        // A start at 90 and an end at 0 differ by -90, which the loop makes 270.
        double span = RadialAngle(box, QPointF(pts[3])) - start;
        // Counter-clockwise from the start radial to the end radial; equal
        // radials make the whole ellipse.
        while (span <= 0)
            span += 360;
        // Qt counts in sixteenths of a degree, so 90 and 270 are passed as 1440 and 4320.
        ACanvas->drawArc(box, int(std::lrint(start * 16)), int(std::lrint(span * 16)));
    }
    ACanvas->restore();
}

// ----------------------------------------------------------------- THelpLine

THelpLine::THelpLine() : FName(QStringLiteral("neue Hilfslinie")) {}
THelpLine::~THelpLine() = default;

void THelpLine::DoInit()
{
    TQLObject::DoInit();
    FName = QStringLiteral("neue Hilfslinie");
    FItems.clear();
}

void THelpLine::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
}

// The help line stays the owner; the pointer is valid until the item is deleted or the list is
// cleared.
THelpLineItem* THelpLine::GetItem(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)].get();
}

// A null item is dropped, so the list holds no empty entries and Paint needs no check.
void THelpLine::Add(std::unique_ptr<THelpLineItem> AItem)
{
    if (AItem)
        FItems.push_back(std::move(AItem));
}

void THelpLine::Insert(int AIndex, std::unique_ptr<THelpLineItem> AItem)
{
    // AIndex may equal Count here, which appends; CheckIndex would refuse that.
    if (AIndex < 0 || AIndex > Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    if (AItem)
        FItems.insert(FItems.begin() + AIndex, std::move(AItem));
}

void THelpLine::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
}

// An index outside the range, or the first item, is ignored here instead of raising as Delete
// does.
void THelpLine::MoveUp(int AIndex)
{
    if (AIndex > 0 && AIndex < Count())
        std::swap(FItems[size_t(AIndex)], FItems[size_t(AIndex - 1)]);
}

void THelpLine::MoveDown(int AIndex)
{
    // Count is a signed int, so an empty list gives -1 here and nothing is swapped.
    if (AIndex >= 0 && AIndex < Count() - 1)
        std::swap(FItems[size_t(AIndex)], FItems[size_t(AIndex + 1)]);
}

// Items are drawn from first to last, so a later one works on the pixels the earlier ones left.
void THelpLine::Paint(QPainter* ACanvas, const QRect& ARect, TAngle AAngle) const
{
    for (const auto& item : FItems)
        item->Paint(ACanvas, ARect, AAngle);
}

void THelpLine::DoRead(TQLReader& AReader)
{
    TQLObject::DoRead(AReader);
    const uint8_t version = AReader.ReadByte();
    // Cleared ahead of the version test, so old items do not mix with those read.
    FItems.clear();
    if (version < 1)
        return;
    FName = AReader.ReadAnsiString();
    std::unique_ptr<TList> list;
    AReader.ReadList(list);
    // Taking the front entry each time keeps the stored order, and the shrinking list ends the
    // loop.
    while (list->Count() > 0) {
        std::unique_ptr<TObject> o = list->Extract(0);
        // Ownership passes to FItems only after the type test; a foreign object is still held by o
        // and freed when the exception leaves. Null entries are skipped.
        if (auto* item = dynamic_cast<THelpLineItem*>(o.get())) {
            o.release();
            FItems.emplace_back(item);
        } else if (o) {
            throw EQLClassRead(QStringLiteral("Eine Hilfslinie enthält ein fremdes Objekt."));
        }
    }
}

void THelpLine::DoWrite(TQLWriter& AWriter) const
{
    TQLObject::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteAnsiString(FName);
    // Count and objects together form the list that DoRead takes back with ReadList.
    AWriter.WriteCount(Count());
    for (const auto& item : FItems)
        AWriter.WriteObject(item.get());
}

void HelpLine::RegisterClasses()
{
    RegisterQSClass<THelpLine>();
    RegisterQSClass<THelpLineItem>();
}

void LoadHelpLines(const QString& AFolder, std::vector<std::unique_ptr<THelpLine>>& AList)
{
    TStringList names;
    QLUtils::GetFileList(AFolder, QStringLiteral("*.hlf"), names, true);
    for (int i = 0; i < names.Count(); ++i) {
        auto line = std::make_unique<THelpLine>();
        // Folder and name are joined with nothing between them, so AFolder must end in a
        // separator.
        line->ReadFromFile(AFolder + names.Strings(i), 4096);
        // Appended only after a successful read, so a file that raises leaves no half-filled entry
        // behind.
        AList.push_back(std::move(line));
    }
}
