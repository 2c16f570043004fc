#pragma once
// Delphi's 10-byte Extended, the x87 80-bit form: 64-bit mantissa with an
// explicit integer bit, then 15-bit exponent (bias 16383) and the sign.
// Values are held in a long double so that a stored value written back is
// byte for byte what was read. On x86 the long double is that very format
// and the bytes are taken over as they are; elsewhere they are converted
// bit by bit (exact where the long double is wide enough).
#include <cstdint>
#include <limits>

namespace RtlExtended {
using TExtended = long double;

constexpr bool IsNative = std::numeric_limits<long double>::digits == 64 &&
                          std::numeric_limits<long double>::max_exponent == 16384 &&
                          std::numeric_limits<long double>::is_iec559;

TExtended FromBytes(const uint8_t AIn[10]);
void ToBytes(TExtended AValue, uint8_t AOut[10]);

// The bit-by-bit forms, used where the long double is not the x87 format.
// Patterns the x87 refuses as operands (unnormals, pseudo-infinities and
// pseudo-NaNs) read as NaN, as its arithmetic takes them.
TExtended PortableFromBytes(const uint8_t AIn[10]);
void PortableToBytes(TExtended AValue, uint8_t AOut[10]);

// The value rounded to the nearest double, ties to even; NaN for the
// patterns above.
double ToDouble(const uint8_t AIn[10]);
void FromDouble(double AValue, uint8_t AOut[10]);
}
