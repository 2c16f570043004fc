#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include "QLib/RTL/RtlMath.h"
#include <algorithm>
#include <cmath>

namespace QLib4GraphicTask {
namespace {
// A stored crop frame may carry a ratio or scale that is not finite; such a
// frame must give a defined rectangle rather than undefined integer casts.
int R(double v) { return std::isfinite(v) ? RtlMath::Round(v) : 0; }
}

TClipRect CalcClipRect(int AWidth, int AHeight, double ARatio, double AScale, int ADX, int ADY)
{
    TClipRect r;
    const int W = AWidth, H = AHeight;
    if (std::min(W, H) <= 0 || !std::isfinite(ARatio) || !std::isfinite(AScale) || ARatio <= 0)
        return r;
    const double q = double(std::max(W, H)) / double(std::min(W, H));
    int w, h;
    if (ARatio > q) {
        if (W > H) {
            w = R(W * AScale);
            h = R(w / ARatio);
        } else {
            h = R(H * AScale);
            w = R(h / ARatio);
        }
    } else {
        if (H > W) {
            w = R(W * AScale);
            h = R(w * ARatio);
        } else {
            h = R(H * AScale);
            w = R(h * ARatio);
        }
    }
    // Integer halving truncates towards zero, also for a frame wider than
    // the picture (negative difference).
    r.Left = (W - w) / 2 + ADX;
    r.Top = (H - h) / 2 + ADY;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    if (r.Left < 0) {
        r.Left = 0;
        r.Right = w;
    }
    if (r.Top < 0) {
        r.Top = 0;
        r.Bottom = h;
    }
    if (r.Right > W) {
        r.Right = W;
        r.Left = W - w;
    }
    if (r.Bottom > H) {
        r.Bottom = H;
        r.Top = H - h;
    }
    return r;
}
}
