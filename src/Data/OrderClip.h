#pragma once
// The crop rectangle that the lab cuts when it does the correction itself.
// Kept apart from the order's file tasks so that code that sees the
// application's settings can use it as well.
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include <cstdint>

// The quarter turn, the pixel crop rectangle and the rotations that an
// order hands to the lab for one picture.
struct TOrderClip {
    QLib4GraphicUtils::TRect ClipRect;
    int32_t Rotate = 0;         // whole degrees
    double RotateOffset = 0;    // free rotation in degrees
};
// AAngle90 in hundredths of a degree (a multiple of 9000, else raises
// "Angle %d not defined"); ADX/ADY are fractions of the shorter side as the
// user saw the picture; ACurrentRatio the crop frame's ratio, AScale its size.
TOrderClip CalcOrderClip(int32_t AWidth, int32_t AHeight, int32_t AAngle90, double AAngleOffset, double ADX,
                         double ADY, double ACurrentRatio, double AScale);

class TSelPictList;
// Stores the crop rectangle and the rotations of every picture of AList;
// changes nothing else and saves nothing.
void CalcClipRects(TSelPictList* AList);
