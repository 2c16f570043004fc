#pragma once
// Guide overlays drawn over a picture: lines and arcs placed relative to the
// picture's edges or centre, in units of half its shorter side, turning with
// the picture. A named set of them is one ".hlf" file delivered by the lab.
#include "Data/QSClassIDs.h"
#include "QLib/QLib3/QLClasses.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

enum TItemTyp : uint8_t { it_Line = 0, it_Circle = 1 };
enum THorizAlign : uint8_t { haLeft = 0, haCenter = 1, haRight = 2 };
enum TVertAlign : uint8_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };

struct THLPoint {
    double X = 0;
    double Y = 0;
    THorizAlign HorizAlign = haLeft;
    TVertAlign VertAlign = vaTop;
};

// The pen modes as the files store them (the raster operations of a
// Windows pen); the default not-xor makes a line drawn twice disappear.
enum TPenMode : uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
// Solid, dash, dot, dash-dot, dash-dot-dot, none, inside frame.
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

class THelpLineItem : public QLClasses::TQLObject {
public:
    static constexpr int16_t ClassID = QSClassID::THelpLineItem;
    THelpLineItem();

    TItemTyp Typ() const { return FTyp; }
    void SetTyp(TItemTyp AValue);
    int Count() const { return int(FPoints.size()); }
    // At least 2 points for a line, always 4 for an arc; new points are zero.
    void SetCount(int AValue);
    THLPoint GetPoints(int AIndex) const;
    void SetPoints(int AIndex, const THLPoint& APoint);

    // A Windows colour value: 0x00BBGGRR.
    uint32_t PenColor() const { return FPenColor; }
    void SetPenColor(uint32_t AValue) { FPenColor = AValue; }
    int32_t PenWidth() const { return FPenWidth; }
    void SetPenWidth(int32_t AValue) { FPenWidth = AValue; }
    uint8_t PenStyle() const { return FPenStyle; }
    void SetPenStyle(uint8_t AValue) { FPenStyle = AValue; }
    uint8_t PenMode() const { return FPenMode; }
    void SetPenMode(uint8_t AValue) { FPenMode = AValue; }

    // ARect as a Windows rectangle: Right and Bottom lie one past the last
    // pixel (x() + width(), y() + height()). Raster pen modes take effect
    // on raster devices (QImage) only.
    void Paint(QPainter* ACanvas, const QRect& ARect, TAngle AAngle) const;
    // The pixel of a point in ARect turned by AAngle.
    static QPoint MapPoint(const THLPoint& APoint, const QRect& ARect, TAngle AAngle);

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    void ResetPen();
    TItemTyp FTyp = it_Line;
    std::vector<THLPoint> FPoints;
    uint32_t FPenColor = 0;
    int32_t FPenWidth = 1;
    uint8_t FPenStyle = psSolid;
    uint8_t FPenMode = pmNotXor;
};

class THelpLine : public QLClasses::TQLObject {
public:
    static constexpr int16_t ClassID = QSClassID::THelpLine;
    THelpLine();
    ~THelpLine() override;

    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    int Count() const { return int(FItems.size()); }
    THelpLineItem* GetItem(int AIndex) const;

    // The help line takes ownership.
    void Add(std::unique_ptr<THelpLineItem> AItem);
    void Insert(int AIndex, std::unique_ptr<THelpLineItem> AItem);
    void Delete(int AIndex);
    void MoveUp(int AIndex);
    void MoveDown(int AIndex);

    void Paint(QPainter* ACanvas, const QRect& ARect, TAngle AAngle) const;
    void Paint(QPainter* ACanvas, const QRect& ARect) const { Paint(ACanvas, ARect, a0); }

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    void CheckIndex(int AIndex) const;
    QString FName;
    std::vector<std::unique_ptr<THelpLineItem>> FItems;
};

namespace HelpLine {
// Registers THelpLine and THelpLineItem under their class ids.
void RegisterClasses();
}

// Reads every "*.hlf" of AFolder (not recursive, in listing order) and
// appends the help lines to AList. A file that cannot be read raises; the
// help lines read before it stay in AList.
void LoadHelpLines(const QString& AFolder, std::vector<std::unique_ptr<THelpLine>>& AList);
