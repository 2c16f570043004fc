/*
 * Rounds and truncates doubles to integers with fixed results for every input, and compares
 * doubles with a tolerance. Round and Round64 share HalfEven, then clamp to the target range; NaN
 * gives 0.
 */
#include "QLib/RTL/RtlMath.h"
#include <cfenv>
#include <cmath>
#include <limits>

namespace {
double HalfEven(double v)
{
    // Independent of the current rounding mode, which a library may change.
    const double f = std::floor(v);
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, with floor -3,
    // gives -2.
    const double d = v - f;
    if (d > 0.5)
        return f + 1.0;
    if (d < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}
}

namespace RtlMath {
int32_t Round(double AValue)
{
    if (std::isnan(AValue))
        return 0;
    const double r = HalfEven(AValue);
    // Clamped before the cast, because casting an out-of-range double is undefined.
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

int64_t Round64(double AValue)
{
    if (std::isnan(AValue))
        return 0;
    const double r = HalfEven(AValue);
    // The literal is 2^63, as INT64_MAX has no exact double.
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int64_t Trunc(double AValue)
{
    if (std::isnan(AValue))
        return 0;
    if (AValue >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (AValue <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(AValue);
}

// Keeps the sign: -1.25 gives -0.25.
double Frac(double AValue) { return AValue - std::trunc(AValue); }

bool SameValue(double A, double B, double AEpsilon)
{
    // Zero asks for a tolerance relative to the smaller magnitude, but at least 1e-12; around 1e6
    // it is 1e-6.
    if (AEpsilon == 0.0)
        AEpsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
    return std::fabs(A - B) <= AEpsilon;
}
}
