#pragma once
// Rounding as the program always did it: halves to even, whatever the
// current floating-point mode of a library may have been set to.
#include <cstdint>

namespace RtlMath {
int32_t Round(double AValue);     // halves to even, saturates at the int32 range
int64_t Round64(double AValue);   // halves to even, saturates at the int64 range
int64_t Trunc(double AValue);     // towards zero
double Frac(double AValue);
bool SameValue(double A, double B, double AEpsilon = 0.0);
}
