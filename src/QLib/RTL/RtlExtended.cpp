/*
 * Converts between the ten stored bytes and a long double, least significant byte first. FromBytes
 * and ToBytes choose at compile time between a plain copy, where the long double has the same
 * layout, and the portable pair, which takes mantissa, exponent and sign apart and puts them
 * together by arithmetic. The double functions go through these two.
 */
#include "QLib/RTL/RtlExtended.h"
#include <cmath>
#include <cstring>

namespace RtlExtended {
namespace {
constexpr uint64_t IntegerBit = uint64_t(1) << 63;

// Shifting byte by byte makes the result independent of the host's byte order.
uint64_t Mantissa(const uint8_t AIn[10])
{
    uint64_t m = 0;
    for (int i = 7; i >= 0; --i)
        m = (m << 8) | AIn[i];
    return m;
}

void Store(uint64_t AMantissa, uint16_t ASignExp, uint8_t AOut[10])
{
    for (int i = 0; i < 8; ++i)
        AOut[i] = uint8_t(AMantissa >> (8 * i));
    AOut[8] = uint8_t(ASignExp);
    AOut[9] = uint8_t(ASignExp >> 8);
}
}

TExtended PortableFromBytes(const uint8_t AIn[10])
{
    // For 1.0 the mantissa is 2^63 and the exponent field 16383, so the scaling below yields 2^63
    // * 2^-63 = 1.
    const uint64_t m = Mantissa(AIn);
    const uint16_t se = uint16_t(AIn[8] | (AIn[9] << 8));
    const bool negative = (se & 0x8000) != 0;
    const int e = se & 0x7FFF;
    TExtended v;
    if (e == 0x7FFF) {
        if (!(m & IntegerBit))
            v = std::numeric_limits<TExtended>::quiet_NaN();
        else
            v = (m & ~IntegerBit) == 0 ? std::numeric_limits<TExtended>::infinity()
                                       : std::numeric_limits<TExtended>::quiet_NaN();
    } else if (e != 0 && !(m & IntegerBit)) {
        v = std::numeric_limits<TExtended>::quiet_NaN();   // unnormal
    } else {
        // Exponent 0 counts as 1: denormals and pseudo-denormals alike.
        v = std::ldexp(TExtended(m), (e == 0 ? 1 : e) - 16383 - 63);
    }
    // Negating at the end also gives negative zero its sign.
    return negative ? -v : v;
}

void PortableToBytes(TExtended AValue, uint8_t AOut[10])
{
    // signbit, unlike a comparison with 0, also sees the sign of -0.0 and of NaN.
    const uint16_t sign = std::signbit(AValue) ? 0x8000 : 0;
    uint64_t m = 0;
    int e = 0;
    if (std::isnan(AValue)) {
        m = IntegerBit | (IntegerBit >> 1);
        e = 0x7FFF;
    } else if (std::isinf(AValue)) {
        m = IntegerBit;
        e = 0x7FFF;
    } else if (AValue != 0) {
        int exp2 = 0;
        const TExtended fraction = std::frexp(std::fabs(AValue), &exp2);   // [0.5, 1)
        // frexp puts 1.0 as 0.5 * 2^1, so exp2 is 1 and the field becomes 16383.
        e = exp2 - 1 + 16383;
        if (e <= 0) {
            // denormal: the mantissa counts units of 2^(1 - 16383 - 63)
            const TExtended units = std::nearbyint(std::ldexp(std::fabs(AValue), 16382 + 63));
            m = uint64_t(units);
            // Rounding may reach 2^63, which is the smallest normal number and needs exponent
            // field 1.
            e = (m & IntegerBit) ? 1 : 0;
        } else {
            TExtended units = std::nearbyint(std::ldexp(fraction, 64));
            // A long double with more than 64 mantissa bits can round up to 2^64, which does not
            // fit uint64_t; half of it with the next exponent is the same value.
            if (units >= std::ldexp(TExtended(1), 64)) {
                units = std::ldexp(TExtended(1), 63);
                ++e;
            }
            m = uint64_t(units);
            // Too large for the format, perhaps only after that carry: stored as infinity.
            if (e >= 0x7FFF) {
                m = IntegerBit;
                e = 0x7FFF;
            }
        }
    }
    Store(m, uint16_t(sign | e), AOut);
}

TExtended FromBytes(const uint8_t AIn[10])
{
    if constexpr (IsNative) {
        TExtended v = 0;
        // Only ten bytes carry the value; the long double may be larger in memory through padding.
        std::memcpy(&v, AIn, 10);
        return v;
    } else {
        return PortableFromBytes(AIn);
    }
}

void ToBytes(TExtended AValue, uint8_t AOut[10])
{
    if constexpr (IsNative)
        std::memcpy(AOut, &AValue, 10);
    else
        PortableToBytes(AValue, AOut);
}

double ToDouble(const uint8_t AIn[10]) { return double(FromBytes(AIn)); }

void FromDouble(double AValue, uint8_t AOut[10]) { ToBytes(TExtended(AValue), AOut); }
}
