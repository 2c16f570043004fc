#pragma once
// Crop-frame geometry shared by the picture pipeline, the crop views and the
// order data. The lab crops by exactly these integers.
#include <QRect>

namespace QLib4GraphicTask {
// Left, top, right, bottom of the crop rectangle as a QRect-free tuple;
// Right and Bottom are exclusive, as the lab's data has them.
struct TClipRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    bool operator==(const TClipRect&) const = default;
};

// The largest frame of aspect ARatio (long side to short side) oriented like
// the picture, scaled by AScale, centred, moved by ADX/ADY pixels and then
// shifted back inside the picture.
TClipRect CalcClipRect(int AWidth, int AHeight, double ARatio, double AScale, int ADX, int ADY);
}
