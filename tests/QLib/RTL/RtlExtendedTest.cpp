// The 80-bit Extended: stored bytes survive a read and a write unchanged,
// odd x87 patterns read as the x87 takes them, and the bit-by-bit path used
// off x86 agrees with the native one.
#include "QLib/RTL/RtlExtended.h"
#include <QByteArray>
#include <QtEndian>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace RtlExtended;

namespace {
struct TBytes {
    uint8_t B[10];
};

TBytes Pattern(uint64_t AMant, uint16_t ASignExp)
{
    TBytes r;
    std::memcpy(r.B, &AMant, 8);
    std::memcpy(r.B + 8, &ASignExp, 2);
    return r;
}

QByteArray Hex(const uint8_t AB[10]) { return QByteArray(reinterpret_cast<const char*>(AB), 10).toHex(); }
}

TEST(RtlExtended, KnownPatternsReadAsTheX87ReadsThem)
{
    const struct { uint64_t Mant; uint16_t SE; double Value; } cases[] = {
        {0x8000000000000000ULL, 0x3FFF, 1.0},
        {0x8000000000000000ULL, 0xC000, -2.0},
        {0xC90FDAA22168C235ULL, 0x4000, M_PI},   // the true mantissa rounds to the double
        {0xCCCCCCCCCCCCCCCDULL, 0x3FFB, 0.1},
        {0x8000000000000000ULL, 0x7FFF, HUGE_VAL},
        {0x8000000000000000ULL, 0xFFFF, -HUGE_VAL},
        {0x0000000000000000ULL, 0x8000, -0.0},
        // pseudo-denormal: exponent 0 counts as 1
        {0x8000000000000000ULL, 0x0000, 0.0},
        // beyond the double range
        {0x8000000000000000ULL, 0x7FFE, HUGE_VAL},
        {0x8000000000000000ULL, 0x0001, 0.0},
        // a subnormal double result rounds once: 0.75 * 2^-1073 -> 2 * 2^-1074
        {0xC000000000000000ULL, uint16_t(16383 - 1074), std::ldexp(2.0, -1074)},
        {0x8000000000000000ULL, uint16_t(16383 - 1075), 0.0},   // half the smallest: to even
        // 1 + 2^-53 half way: to even (1); 1 + 3 * 2^-53 half way: to even (1 + 2^-51)
        {0x8000000000000400ULL, 0x3FFF, 1.0},
        {0x8000000000000C00ULL, 0x3FFF, 1.0 + std::ldexp(1.0, -51)},
        {0x8000000000000401ULL, 0x3FFF, 1.0 + std::ldexp(1.0, -52)},
    };
    for (const auto& c : cases) {
        const TBytes b = Pattern(c.Mant, c.SE);
        const double d = ToDouble(b.B);
        EXPECT_EQ(d, c.Value) << Hex(b.B).constData();
        EXPECT_EQ(std::signbit(d), std::signbit(c.Value)) << Hex(b.B).constData();
        EXPECT_EQ(double(PortableFromBytes(b.B)), c.Value) << Hex(b.B).constData();
    }
    // Patterns the x87 refuses as operands: unnormals (integer bit clear
    // under a non-zero exponent, small and tiny ones included), pseudo-
    // infinity and pseudo-NaN, and the NaNs themselves.
    const TBytes refused[] = {
        Pattern(0x0000000000000000ULL, 0xC000), Pattern(0x4000000000000000ULL, 0x3FFF),
        Pattern(0x0000000000000001ULL, 0x0001), Pattern(0x0000000000000001ULL, 0x0400),
        Pattern(0x7FFFFFFFFFFFFFFFULL, 0x7FFE), Pattern(0x0000000000000000ULL, 0x7FFF),
        Pattern(0x4000000000000000ULL, 0x7FFF), Pattern(0xC000000000000000ULL, 0xFFFF),
        Pattern(0x8000000000000001ULL, 0x7FFF),
    };
    for (const TBytes& b : refused) {
        EXPECT_TRUE(std::isnan(ToDouble(b.B))) << Hex(b.B).constData();
        EXPECT_TRUE(std::isnan(PortableFromBytes(b.B))) << Hex(b.B).constData();
    }
}

TEST(RtlExtended, StoredBytesComeBackUnchanged)
{
    // Values a double cannot hold, odd patterns and random bits alike: what
    // was read is written back byte for byte. Without a native 80-bit type
    // only the values a long double holds can survive.
    std::vector<TBytes> patterns = {
        Pattern(0xAAAAAAAAAAAAAAABULL, 0x3FFD),   // 1/3
        Pattern(0xEB79A2A3F35BA000ULL, 0x4019),   // 123456789.123456789
        Pattern(0x8000000000000001ULL, 0x3FFF),   // 1 + 2^-63
        Pattern(0x0000000000000001ULL, 0x0000),   // the smallest denormal
        Pattern(0xFFFFFFFFFFFFFFFFULL, 0x7FFE),   // the largest finite
        Pattern(0xC000000000001234ULL, 0x7FFF),   // a NaN with payload
        Pattern(0x4000000000000000ULL, 0x3FFF),   // an unnormal
    };
    QRandomGenerator rng(12);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t m = rng.generate64();
        patterns.push_back(Pattern(m, uint16_t(rng.generate())));
    }
    for (const TBytes& b : patterns) {
        uint8_t out[10];
        ToBytes(FromBytes(b.B), out);
        const uint64_t m = qFromLittleEndian<uint64_t>(b.B);
        const int e = (b.B[8] | (b.B[9] << 8)) & 0x7FFF;
        const bool canonical = (e == 0 && !(m >> 63)) || (e != 0 && e != 0x7FFF && (m >> 63));
        if (IsNative) {
            EXPECT_EQ(Hex(out), Hex(b.B));
        }
        if (canonical) {
            // the bit-by-bit path agrees wherever the value is a plain number
            uint8_t portable[10];
            PortableToBytes(PortableFromBytes(b.B), portable);
            if (std::numeric_limits<long double>::digits >= 64) {
                EXPECT_EQ(Hex(portable), Hex(b.B));
            }
            EXPECT_EQ(PortableFromBytes(b.B), FromBytes(b.B)) << Hex(b.B).constData();
        }
    }
}

TEST(RtlExtended, DoublesWidenExactly)
{
    for (double d : {1.0, -2.5, 0.0, -0.0, M_PI, 1e-310, 5e-324, -1.7976931348623157e308, 0.1, HUGE_VAL}) {
        uint8_t b[10], p[10];
        FromDouble(d, b);
        PortableToBytes(d, p);
        EXPECT_EQ(Hex(b), Hex(p)) << d;
        const double back = ToDouble(b);
        EXPECT_EQ(std::memcmp(&back, &d, 8), 0) << d;
    }
    uint8_t b[10];
    FromDouble(1.0, b);
    EXPECT_EQ(Hex(b), QByteArray("0000000000000080ff3f"));
    FromDouble(std::nan(""), b);
    EXPECT_TRUE(std::isnan(ToDouble(b)));
}
