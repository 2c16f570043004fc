#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include <gtest/gtest.h>
#include <limits>

using QLib4GraphicTask::CalcClipRect;
using QLib4GraphicTask::TClipRect;

TEST(QLib4GraphicTask, CalcClipRectGivesTheLabsIntegers)
{
    struct Case {
        int W, H;
        double Ratio, Scale;
        int DX, DY;
        TClipRect Expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {6000, 4000, 1.4, 1.0, 0, 0, {200, 0, 5800, 4000}},
        {6000, 4000, 1.4, 1.0, 500, 0, {400, 0, 6000, 4000}},     // shifted back inside
        {6000, 4000, 1.4, 1.0, -900, 0, {0, 0, 5600, 4000}},
        {4000, 6000, 1.4, 1.0, 0, 0, {0, 200, 4000, 5800}},
        {6000, 4000, 1.6, 1.0, 0, 0, {0, 125, 6000, 3875}},       // frame wider than q
        {6000, 4000, 1.4, 0.75, 0, 0, {900, 500, 5100, 3500}},
        {4000, 4000, 1.4, 1.0, 0, 0, {571, 0, 3428, 4000}},       // square: portrait frame
        {4000, 4000, 1.4, 1.0, 0, 100, {571, 0, 3428, 4000}},
        {0, 4000, 1.4, 1.0, 0, 0, {0, 0, 0, 0}},
        {6000, 0, 1.4, 1.0, 0, 0, {0, 0, 0, 0}},
        {6000, 4000, nan, 1.0, 0, 0, {0, 0, 0, 0}},               // corrupt stored frame
        {6000, 4000, 1.4, nan, 0, 0, {0, 0, 0, 0}},
        // 1001 x 700 at 1.4: h = R(700 * 1.0) = 700, w = R(980.0) = 980; (1001-980) div 2 = 10
        {1001, 700, 1.4, 1.0, 0, 0, {10, 0, 990, 700}},
        // halves go to even: 5 x 2 at ratio 1.25 -> w = R(2.5) = 2
        {5, 2, 1.25, 1.0, 0, 0, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        const TClipRect r = CalcClipRect(c.W, c.H, c.Ratio, c.Scale, c.DX, c.DY);
        EXPECT_EQ(r, c.Expected) << c.W << "x" << c.H << " ratio " << c.Ratio << " scale " << c.Scale
                                 << " dx " << c.DX << " dy " << c.DY << " -> (" << r.Left << ", "
                                 << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
    }
}
