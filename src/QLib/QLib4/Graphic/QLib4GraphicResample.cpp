/*
 * Scales, turns and affinely maps 32-bit bitmaps in integer arithmetic. Scaling is separable:
 * MakeAxis works out source ranges and weights for the output columns and rows, then
 * StretchTransfer filters source rows across into a per-thread ring and sums them down into the
 * destination. The flag gWide picks the register width for the weight tables as well as the
 * filters, so it has to stay the same during a call. Affine mapping steps from destination back to
 * source and samples 4 by 4 pixels with precomputed weights. The resize functions and RotateFill
 * prepare arguments for these two engines.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"

#include "QLib/RTL/RtlExceptions.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// Fixed point: filter weights carry 14 fractional bits and are int16, so two
// taps go through one _mm_madd_epi16 (SSE2, always there on x86-64). Where the
// processor has AVX2, both passes run on 256-bit registers instead; the integer
// arithmetic is the same, so the results are identical on every machine.

namespace QLib4GraphicResample {

using QLib4GraphicUtils::a0;
using QLib4GraphicUtils::a180;
using QLib4GraphicUtils::a270;
using QLib4GraphicUtils::a90;
using QLib4GraphicUtils::clWhite32;
using QLib4GraphicUtils::TColor32;

namespace {

// A weight of 1.0 becomes 16384, so int16 still has room for weights up to just under 2.0, which
// the cubic kernel can approach when its negative taps are cut off or normalised.
constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;

enum class TKernel { Box, Triangle, CatmullRom };

// Half the kernel's width in its own units. MakeAxis multiplies it by the reduction factor to get
// the reach in source pixels.
double KernelSupport(TKernel K)
{
    switch (K) {
    case TKernel::Box: return 0.5;
    case TKernel::Triangle: return 1.0;
    case TKernel::CatmullRom: return 2.0;
    }
    return 1.0;
}

double KernelValue(TKernel K, double x)
{
    switch (K) {
    case TKernel::Box: return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0;
    case TKernel::Triangle:
        x = std::fabs(x);
        return x < 1.0 ? 1.0 - x : 0.0;
    case TKernel::CatmullRom: {
        // Keys' cubic with a = -0.5. It is 1 at 0, 0.5625 at 0.5, 0 at 1 and -0.0625 at 1.5; the
        // negative part sharpens edges but can push sums outside 0..255, so the filters must
        // saturate.
        constexpr double a = -0.5;
        x = std::fabs(x);
        if (x < 1.0)
            return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
        if (x < 2.0)
            return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
        return 0.0;
    }
    }
    return 0.0;
}

// AScale is source pixels per output pixel, so values above 1 mean shrinking. Without the cubic
// kind, shrinking averages the covered pixels and enlarging interpolates linearly.
TKernel KernelFor(TResamplerKind AKind, double AScale)
{
    if (AKind == TResamplerKind::rkCubic)
        return TKernel::CatmullRom;
    return AScale > 1.0 ? TKernel::Box : TKernel::Triangle;
}

// Quantises float weights to int16 that sum to exactly kOne.
void Quantise(const double* AIn, int ACount, int16_t* AOut)
{
    double sum = 0;
    for (int i = 0; i < ACount; ++i)
        sum += AIn[i];
    int total = 0;
    int big = 0;
    for (int i = 0; i < ACount; ++i) {
        // Dividing by the sum makes up for taps cut off at the picture's edge, which would
        // otherwise darken it. If the sum is zero the first tap takes the whole weight, which
        // avoids the division.
        const double w = sum != 0 ? AIn[i] / sum : (i == 0 ? 1.0 : 0.0);
        AOut[i] = int16_t(std::lrint(w * kOne));
        total += AOut[i];
        if (std::abs(AOut[i]) > std::abs(AOut[big]))
            big = i;
    }
    // The rounding remainder goes to the largest weight, where it matters least. Three equal taps
    // round to 5461 each, 16383 together, so the first becomes 5462. With an exact sum of 16384 a
    // flat area keeps its value through the filter.
    AOut[big] = int16_t(AOut[big] + (kOne - total));
}

// For every output position along one axis: the first source index, the tap
// count and the weights (MaxTaps per output).
struct TAxis {
    // Start holds absolute column or row numbers of the source bitmap, not offsets into the source
    // rectangle, so the filters add it directly to the start of a scan line.
    std::vector<int32_t> Start;
    std::vector<int32_t> Count;
    // Output i owns the MaxTaps entries from i * MaxTaps on; entries beyond Count[i] stay zero.
    std::vector<int16_t> Weights;
    // The horizontal filter's weights, two taps to a register, ready to use.
    struct alignas(16) TPair {
        int32_t V[4];
    };
    // MakePairs fills either Pairs or Quads, depending on gWide, and leaves the other empty. The
    // row filter that runs must therefore match the table that was built.
    std::vector<TPair> Pairs;
    int PairStride = 0;
    // The same for the 256-bit pass: per block of eight taps two registers,
    // taps 0 1 | 4 5 and 2 3 | 6 7, matching the byte order FilterRow256
    // shuffles the pixels into.
    struct alignas(32) TQuad {
        int32_t V[8];
    };
    std::vector<TQuad> Quads;
    int QuadStride = 0;
    int MaxTaps = 0;
    int32_t Lo = 0;   // smallest source index used
    int32_t Hi = 0;   // one past the largest
};

// AInStart/AInSize: the source interval, AOutSize: the destination extent it
// maps onto; outputs AFirst .. AFirst + AOutCount - 1 are computed; taps
// stay within [AClampLo, AClampHi).
TAxis MakeAxis(double AInStart, double AInSize, int32_t AOutSize, int32_t AFirst, int32_t AOutCount,
               int32_t AClampLo, int32_t AClampHi, TResamplerKind AKind)
{
    TAxis ax;
    // The scale comes from the unclipped extents, and AFirst shifts the outputs within them. A
    // clipped piece thus gets the same sampling positions as it would in the whole picture.
    const double scale = AInSize / AOutSize;
    const TKernel k = KernelFor(AKind, scale);
    // When shrinking, the kernel is widened to cover all source pixels that fall into an output
    // pixel; when enlarging it keeps its natural width.
    const double filterScale = std::max(scale, 1.0);
    const double support = KernelSupport(k) * filterScale;
    ax.MaxTaps = int(std::ceil(support)) * 2 + 1;
    ax.Start.resize(size_t(AOutCount));
    ax.Count.resize(size_t(AOutCount));
    ax.Weights.assign(size_t(AOutCount) * size_t(ax.MaxTaps), 0);
    std::vector<double> w(size_t(ax.MaxTaps));
    // Lo and Hi start crossed over, so the first output sets both through min and max.
    ax.Lo = AClampHi;
    ax.Hi = AClampLo;
    for (int32_t i = 0; i < AOutCount; ++i) {
        // Pixel centres lie at half coordinates on both sides. Shrinking 400 columns to 100 gives
        // scale 4, support 2 and centre 2.0 for output 0, hence taps 0 to 3 with a weight of 4096
        // each.
        const double center = AInStart + (double(AFirst + i) + 0.5) * scale;
        int32_t lo = int32_t(std::floor(center - support + 0.5));
        int32_t hi = int32_t(std::floor(center + support + 0.5));
        // Even an output that lies wholly outside the clamp range keeps at least one tap, so n is
        // never zero and the filters always have a valid pixel to read.
        lo = std::clamp(lo, AClampLo, AClampHi - 1);
        hi = std::clamp(hi, lo + 1, AClampHi);
        // A range wider than MaxTaps would write past this output's slot in Weights and past w.
        if (hi - lo > ax.MaxTaps)
            hi = lo + ax.MaxTaps;
        const int n = hi - lo;
        for (int t = 0; t < n; ++t)
            w[size_t(t)] = KernelValue(k, (double(lo + t) + 0.5 - center) / filterScale);
        // Nothing under the kernel (a box between pixel centres): nearest.
        double sum = 0;
        for (int t = 0; t < n; ++t)
            sum += w[size_t(t)];
        // This also serves outputs whose centre lies far outside the permitted source: their
        // single clamped tap has kernel value 0, and giving it full weight repeats the edge pixel.
        if (sum == 0) {
            const int32_t nearest = std::clamp(int32_t(std::floor(center)), lo, hi - 1);
            std::fill(w.begin(), w.begin() + n, 0.0);
            w[size_t(nearest - lo)] = 1.0;
        }
        Quantise(w.data(), n, &ax.Weights[size_t(i) * size_t(ax.MaxTaps)]);
        ax.Start[size_t(i)] = lo;
        ax.Count[size_t(i)] = n;
        ax.Lo = std::min(ax.Lo, lo);
        ax.Hi = std::max(ax.Hi, hi);
    }
    return ax;
}

// Puts w0 in the low and w1 in the high half of every 32-bit lane, the layout _mm_madd_epi16
// multiplies with two interleaved samples. The casts through uint16_t keep a negative w0 from
// spreading its sign bits over w1.
inline __m128i WeightPair(int16_t w0, int16_t w1)
{
    return _mm_set1_epi32(int32_t(uint16_t(w0)) | (int32_t(uint16_t(w1)) << 16));
}

// Set during static initialisation, possibly before the runtime has probed the processor, hence
// the explicit __builtin_cpu_init. MakePairs and StretchTransfer both read it, and a change
// between the two would send the row filter to an empty table.
bool gWide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Only the horizontal axis needs this, since its weights change from pixel to pixel. The vertical
// filters use one set of weights for a whole row and expand it themselves.
void MakePairs(TAxis& AX)
{
    const size_t outs = AX.Start.size();
    if (gWide) {
        // Two registers per started block of eight taps: a MaxTaps of 5 gives a stride of 2, and 9
        // gives 4.
        AX.QuadStride = (AX.MaxTaps + 7) / 8 * 2;
        AX.Quads.assign(outs * size_t(AX.QuadStride), TAxis::TQuad{});
        for (size_t o = 0; o < outs; ++o) {
            const int16_t* w = &AX.Weights[o * size_t(AX.MaxTaps)];
            const int n = AX.Count[o];
            TAxis::TQuad* q = &AX.Quads[o * size_t(AX.QuadStride)];
            // Taps from n on yield zero weights, so an incomplete block adds nothing for its
            // unused places.
            auto pair = [&](int k) {
                const int16_t w0 = k < n ? w[k] : int16_t(0);
                const int16_t w1 = k + 1 < n ? w[k + 1] : int16_t(0);
                return int32_t(uint16_t(w0)) | (int32_t(uint16_t(w1)) << 16);
            };
            // Each pair is repeated for the four channels l. Block k = 8 lands in q[2] and q[3],
            // since every block takes two registers.
            for (int k = 0; k < n; k += 8)
                for (int l = 0; l < 4; ++l) {
                    q[k / 4].V[l] = pair(k);
                    q[k / 4].V[4 + l] = pair(k + 4);
                    q[k / 4 + 1].V[l] = pair(k + 2);
                    q[k / 4 + 1].V[4 + l] = pair(k + 6);
                }
        }
        return;
    }
    AX.PairStride = (AX.MaxTaps + 1) / 2;
    AX.Pairs.assign(outs * size_t(AX.PairStride), TAxis::TPair{});
    for (size_t o = 0; o < outs; ++o) {
        const int16_t* w = &AX.Weights[o * size_t(AX.MaxTaps)];
        const int n = AX.Count[o];
        TAxis::TPair* pairs = &AX.Pairs[o * size_t(AX.PairStride)];
        // The aligned store relies on the alignas of TPair. An odd last tap is paired with weight
        // 0.
        for (int k = 0; k < n; k += 2)
            _mm_store_si128(reinterpret_cast<__m128i*>(&pairs[k / 2]),
                            WeightPair(w[k], k + 1 < n ? w[k + 1] : int16_t(0)));
    }
}

// Expects the rounding half to be in acc already. The two saturating packs clamp to 0..255, which
// catches cubic overshoot in both directions, and leave the four channels in the low 32 bits.
inline uint32_t PackPixel(__m128i acc)
{
    acc = _mm_srai_epi32(acc, kWeightBits);
    acc = _mm_packs_epi32(acc, acc);
    acc = _mm_packus_epi16(acc, acc);
    return uint32_t(_mm_cvtsi128_si32(acc));
}

// One row through the horizontal filter.
void FilterRow(const uint32_t* ASrc, uint32_t* ADst, const TAxis& AX, int32_t ACount)
{
    const __m128i zero = _mm_setzero_si128();
    // Half of 1.0 in fixed point, added once per output to round to nearest. Taps 101 and 200 at
    // 8192 each sum to 150.5, which becomes 151 instead of 150. It must go into only one of the
    // two sums.
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - 1));
    for (int32_t o = 0; o < ACount; ++o) {
    const uint32_t* p = ASrc + AX.Start[size_t(o)];
        const auto* w = reinterpret_cast<const __m128i*>(&AX.Pairs[size_t(o) * size_t(AX.PairStride)]);
        const int n = AX.Count[size_t(o)];
        // Two sums, so that the additions of one tap pair need not wait for
        // the one before.
        __m128i acc = round;
        __m128i acc2 = _mm_setzero_si128();
        int k = 0;
        for (; k + 3 < n; k += 4) {
            __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
            __m128i py = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k + 2));
            px = _mm_unpacklo_epi8(px, zero);                   // b0 g0 r0 a0 b1 g1 r1 a1
            py = _mm_unpacklo_epi8(py, zero);
            px = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8)); // b0 b1 g0 g1 r0 r1 a0 a1
            py = _mm_unpacklo_epi16(py, _mm_srli_si128(py, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, w[k / 2]));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(py, w[k / 2 + 1]));
        }
        // Takes what the four-tap loop left over, two taps at a time; an eight-byte load reads
        // exactly these two pixels.
        for (; k + 1 < n; k += 2) {
            __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
            px = _mm_unpacklo_epi8(px, zero);
            px = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, w[k / 2]));
        }
        if (k < n) {
            // A single remaining pixel is loaded as four bytes, because an eight-byte load could
            // run past the end of the bitmap. Zeros take the place of its missing partner.
            __m128i px = _mm_cvtsi32_si128(int32_t(p[k]));
            px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(px, zero), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, w[k / 2]));
        }
        ADst[o] = PackPixel(_mm_add_epi32(acc, acc2));
    }
}

// One output row from the weighted sum of rows (vertical filter).
// AFrom: the column of ARows that ADst[0] belongs to.
void FilterColumn(const uint32_t* const* ARows, const int16_t* AW, int AN, uint32_t* ADst, int32_t AWidth,
                  int32_t AFrom = 0)
{
    // Shifts the row pointers once and calls itself with column 0, so the loops below need no
    // offset. ADst stays as it is, because it already points to the first pixel to write.
    if (AFrom != 0) {
        std::vector<const uint32_t*> rows;
        rows.resize(size_t(AN));
        for (int k = 0; k < AN; ++k)
            rows[size_t(k)] = ARows[k] + AFrom;
        FilterColumn(rows.data(), AW, AN, ADst, AWidth);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - 1));
    int32_t x = 0;
    for (; x + 4 <= AWidth; x += 4) {
        __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
        int k = 0;
        for (; k < AN; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARows[k] + x));
            __m128i b;
            __m128i wp;
            if (k + 1 < AN) {
                b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARows[k + 1] + x));
                wp = WeightPair(AW[k], AW[k + 1]);
            } else {
                // With an odd number of rows the last one is paired with zeros, so no row pointer
                // beyond AN is read.
                b = zero;
                wp = WeightPair(AW[k], 0);
            }
            // Interleaving the bytes of both rows and widening them puts the two samples of a
            // channel side by side. One madd then gives a * w0 + b * w1 per channel, and acc0 to
            // acc3 each collect one of the four pixels.
            const __m128i lo = _mm_unpacklo_epi8(a, b);
            const __m128i hi = _mm_unpackhi_epi8(a, b);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
        }
        acc0 = _mm_srai_epi32(acc0, kWeightBits);
        acc1 = _mm_srai_epi32(acc1, kWeightBits);
        acc2 = _mm_srai_epi32(acc2, kWeightBits);
        acc3 = _mm_srai_epi32(acc3, kWeightBits);
        const __m128i r = _mm_packus_epi16(_mm_packs_epi32(acc0, acc1), _mm_packs_epi32(acc2, acc3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + x), r);
    }
    // The last one to three pixels use the same rounding, shift and clamp in plain integers, so a
    // column's value does not depend on which loop computed it.
    for (; x < AWidth; ++x) {
        int32_t acc[4] = {1 << (kWeightBits - 1), 1 << (kWeightBits - 1), 1 << (kWeightBits - 1),
                          1 << (kWeightBits - 1)};
        for (int k = 0; k < AN; ++k) {
            const uint32_t p = ARows[k][x];
            for (int c = 0; c < 4; ++c)
                acc[c] += int32_t((p >> (8 * c)) & 0xFF) * AW[k];
        }
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c)
            v |= uint32_t(std::clamp(acc[c] >> kWeightBits, 0, 255)) << (8 * c);
        ADst[x] = v;
    }
}

// The sums of one output of FilterRow256: taps 0-3 of every block in the
// lower half, 4-7 in the upper.
__attribute__((target("avx2"), always_inline)) inline __m256i RowSum256(const uint32_t* __restrict ASrc,
                                                                        const TAxis& AX, int32_t o)
{
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                           6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    // Lane masks for a last block of fewer than eight taps (never read past
    // the taps: they may end at the end of the bitmap).
    alignas(32) static const int32_t kMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The sums come back without rounding and with the two halves still apart; FilterRow256 has to
    // add the halves and the rounding half.
    const uint32_t* p = ASrc + AX.Start[size_t(o)];
    const auto* w = reinterpret_cast<const __m256i*>(&AX.Quads[size_t(o) * size_t(AX.QuadStride)]);
    const int n = AX.Count[size_t(o)];
    __m256i acc = zero;
    int k = 0;
    // The weights are read through w as aligned 256-bit values, which the alignas of TQuad
    // provides for. The pixels may start anywhere and use an unaligned load.
    for (; k + 8 <= n; k += 8, w += 2) {
        const __m256i px = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k)), order);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), w[0]));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), w[1]));
    }
    if (k < n) {
        // The mask window slides over the table: with three taps left it starts at entry 5 and
        // covers three set and five clear lanes. Masked-out pixels are not read from memory and
        // arrive as zero.
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + 8 - (n - k)));
        __m256i px = _mm256_maskload_epi32(reinterpret_cast<const int*>(p + k), m);
        px = _mm256_shuffle_epi8(px, order);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), w[0]));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), w[1]));
    }
    return acc;
}

// FilterRow on 256-bit registers: eight taps (pixels) per load, shuffled
// within each half into channel pairs b0 b1 g0 g1 r0 r1 a0 a1 b2 b3 ..., so
// that one madd handles two taps of all four channels.
__attribute__((target("avx2"))) void FilterRow256(const uint32_t* __restrict ASrc, uint32_t* __restrict ADst,
                                                  const TAxis& AX, int32_t ACount)
{
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - 1));
    // Two outputs share the folding of the halves and the packing.
    const __m256i round2 = _mm256_set1_epi32(1 << (kWeightBits - 1));
    int32_t o = 0;
    for (; o + 2 <= ACount; o += 2) {
        const __m256i a = RowSum256(ASrc, AX, o);
        const __m256i b = RowSum256(ASrc, AX, o + 1);
        // The first permute collects the lower halves of a and b, the second their upper halves.
        // Their sum holds the finished output o below and output o + 1 above, so one shift and
        // pack serves both.
        __m256i t = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
        t = _mm256_srai_epi32(_mm256_add_epi32(t, round2), kWeightBits);
        t = _mm256_packs_epi32(t, t);
        t = _mm256_packus_epi16(t, t);
        ADst[o] = uint32_t(_mm256_cvtsi256_si32(t));
        ADst[o + 1] = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(t, 1)));
    }
    // An odd last output has no partner and is folded and packed alone on 128 bits.
    if (o < ACount) {
        const __m256i acc = RowSum256(ASrc, AX, o);
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        s = _mm_srai_epi32(_mm_add_epi32(s, round), kWeightBits);
        s = _mm_packs_epi32(s, s);
        ADst[o] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(s, s)));
    }
}

// FilterColumn on 256-bit registers: eight pixels per step.
__attribute__((target("avx2"))) void FilterColumn256(const uint32_t* const* ARows, const int16_t* AW, int AN,
                                                     uint32_t* __restrict ADst, int32_t AWidth)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (kWeightBits - 1));
    // The expanded weights sit in a fixed array on the stack, enough for 128 rows. A cubic
    // reduction by 33 spans 132 rows and takes the 128-bit filter instead, with the same result.
    constexpr int kMaxPairs = 64;
    __m256i wp[kMaxPairs];
    const int pairs = (AN + 1) / 2;
    if (pairs > kMaxPairs) {
        FilterColumn(ARows, AW, AN, ADst, AWidth);
        return;
    }
    // The weights are the same for every column, so they are expanded once before the pixel loop.
    for (int k = 0; k < AN; k += 2)
        wp[k / 2] = _mm256_set1_epi32(int32_t(uint16_t(AW[k])) |
                                      (int32_t(uint16_t(k + 1 < AN ? AW[k + 1] : int16_t(0))) << 16));
    int32_t x = 0;
    for (; x + 8 <= AWidth; x += 8) {
        __m256i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
        for (int k = 0; k < AN; k += 2) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ARows[k] + x));
            const __m256i b =
                k + 1 < AN ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ARows[k + 1] + x)) : zero;
            const __m256i lo = _mm256_unpacklo_epi8(a, b);
            const __m256i hi = _mm256_unpackhi_epi8(a, b);
            const __m256i w = wp[k / 2];
            acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
            acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
            acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
            acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
        }
        acc0 = _mm256_srai_epi32(acc0, kWeightBits);
        acc1 = _mm256_srai_epi32(acc1, kWeightBits);
        acc2 = _mm256_srai_epi32(acc2, kWeightBits);
        acc3 = _mm256_srai_epi32(acc3, kWeightBits);
        // Every step stays within its 128-bit half, so pixels 0-3 and 4-7
        // come out in order.
        const __m256i r =
            _mm256_packus_epi16(_mm256_packs_epi32(acc0, acc1), _mm256_packs_epi32(acc2, acc3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ADst + x), r);
    }
    // The remaining columns go to the narrow filter. ADst is advanced here while the rows are not,
    // so x is also passed as AFrom to shift them.
    if (x < AWidth)
        FilterColumn(ARows, AW, AN, ADst + x, AWidth - x, x);
}

// Rectangles that do not meet give one of zero width or height, never a negative size, so callers
// can test the result for emptiness.
TRect Intersect(const TRect& A, const TRect& B)
{
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
            std::min(A.Bottom, B.Bottom)};
    if (r.Right < r.Left)
        r.Right = r.Left;
    if (r.Bottom < r.Top)
        r.Bottom = r.Top;
    return r;
}

// Weight tables of the point sampler used by affine transforms: four taps
// at 256 sub-pixel phases, taps at offsets -1, 0, 1, 2.
struct TPointTables {
    std::array<std::array<int16_t, 4>, 257> Cubic;
    std::array<std::array<int16_t, 4>, 257> Linear;
    TPointTables()
    {
        // Phase 128 lies halfway between two pixels: linear gives 0, 8192, 8192, 0 and cubic gives
        // -1024, 9216, 9216, -1024. Quantise makes each set sum to 16384, so flat areas keep their
        // colour under a transform too.
        for (int ph = 0; ph <= 256; ++ph) {
            const double f = ph / 256.0;
            double c[4], l[4];
            for (int t = 0; t < 4; ++t) {
                c[t] = KernelValue(TKernel::CatmullRom, double(t - 1) - f);
                l[t] = KernelValue(TKernel::Triangle, double(t - 1) - f);
            }
            Quantise(c, 4, Cubic[size_t(ph)].data());
            Quantise(l, 4, Linear[size_t(ph)].data());
        }
    }
};

const TPointTables& PointTables()
{
    // Built on first use; C++ lets exactly one thread run the construction while others wait.
    static const TPointTables t;
    return t;
}

}   // namespace

// Returns the previous setting so that a caller can restore it. A request for wide vectors is
// granted only where the processor has AVX2. Not to be called while another thread is scaling,
// since gWide is a plain variable.
bool AllowWideVectors(bool AAllow)
{
    const bool was = gWide;
    gWide = AAllow && __builtin_cpu_supports("avx2");
    return was;
}

void IdentityMatrix(TAffineMatrix& AMatrix)
{
    AMatrix = TAffineMatrix();
}

// Finds the matrix that takes P1, P2, P3 to Q1, Q2, Q3. The determinant d is twice the signed area
// of the P triangle.
void AffineFromTriangles(TAffineMatrix& AMatrix, const TFloatPoint& P1, const TFloatPoint& P2,
                         const TFloatPoint& P3, const TFloatPoint& Q1, const TFloatPoint& Q2,
                         const TFloatPoint& Q3)
{
    const double d = P1.X * (P2.Y - P3.Y) + P2.X * (P3.Y - P1.Y) + P3.X * (P1.Y - P2.Y);
    const double scale = std::max({std::fabs(P1.X), std::fabs(P1.Y), std::fabs(P2.X), std::fabs(P2.Y),
                                   std::fabs(P3.X), std::fabs(P3.Y), 1.0});
    // An area grows with the square of the coordinates, so the tolerance does as well; scale is at
    // least 1. Since the result is built in m, AMatrix is unchanged when this throws.
    if (!std::isfinite(d) || std::fabs(d) <= 1e-12 * scale * scale)
        throw EArgumentError(QStringLiteral("AffineFromTriangles: the points lie on one line"));
    // (x * ya + y * xa + ca) / d is 1 at P1 and 0 at P2 and P3; the b and c terms do the same for
    // the other points. Weighting the Q coordinates with these three gives the matrix rows.
    const double ya = P2.Y - P3.Y, yb = P3.Y - P1.Y, yc = P1.Y - P2.Y;
    const double xa = P3.X - P2.X, xb = P1.X - P3.X, xc = P2.X - P1.X;
    const double ca = P2.X * P3.Y - P3.X * P2.Y, cb = P3.X * P1.Y - P1.X * P3.Y, cc = P1.X * P2.Y - P2.X * P1.Y;
    TAffineMatrix m;
    m.M[0][0] = (Q1.X * ya + Q2.X * yb + Q3.X * yc) / d;
    m.M[0][1] = (Q1.X * xa + Q2.X * xb + Q3.X * xc) / d;
    m.M[0][2] = (Q1.X * ca + Q2.X * cb + Q3.X * cc) / d;
    m.M[1][0] = (Q1.Y * ya + Q2.Y * yb + Q3.Y * yc) / d;
    m.M[1][1] = (Q1.Y * xa + Q2.Y * xb + Q3.Y * xc) / d;
    m.M[1][2] = (Q1.Y * ca + Q2.Y * cb + Q3.Y * cc) / d;
    AMatrix = m;
}

void StretchTransfer(TBitmap32& ADst, const TRect& ADstRect, const TRect& AClip, const TBitmap32& ASrc,
                     const TRect& ASrcRect, TResamplerKind AKind)
{
    if (ADst.Empty() || ASrc.Empty() || ADstRect.Width() <= 0 || ADstRect.Height() <= 0 ||
        ASrcRect.Width() <= 0 || ASrcRect.Height() <= 0)
        return;
    if (&ADst == &ASrc) {
        // A shared copy keeps the original pixels while ADst detaches.
        const TBitmap32 src = ASrc;
        StretchTransfer(ADst, ADstRect, AClip, src, ASrcRect, AKind);
        return;
    }
    // Clipping limits which pixels are written, while the full rectangles go on to MakeAxis for
    // the scale. A destination starting at -10 thus begins with its output number 10 at column 0.
    const TRect out = Intersect(Intersect(ADstRect, AClip), {0, 0, ADst.Width(), ADst.Height()});
    const TRect in = Intersect(ASrcRect, {0, 0, ASrc.Width(), ASrc.Height()});
    if (out.Width() <= 0 || out.Height() <= 0 || in.Width() <= 0 || in.Height() <= 0)
        return;
    TAxis ax = MakeAxis(ASrcRect.Left, ASrcRect.Width(), ADstRect.Width(), out.Left - ADstRect.Left,
                        out.Width(), in.Left, in.Right, AKind);
    MakePairs(ax);
    const TAxis ay = MakeAxis(ASrcRect.Top, ASrcRect.Height(), ADstRect.Height(), out.Top - ADstRect.Top,
                              out.Height(), in.Top, in.Bottom, AKind);

    // The horizontally filtered rows live in a small ring: an output row
    // needs at most MaxTaps consecutive source rows, and the first of them
    // only moves forward. Memory that is touched for the first time is dear,
    // so the ring is kept per thread.
    const int32_t w = out.Width();
    const int32_t ring = ay.MaxTaps;
    thread_local std::vector<uint32_t> tRing;
    // The ring only grows and keeps stale pixels from earlier calls. That does no harm, as a row
    // is filtered into its slot before the vertical pass reads it. The pointer is taken after the
    // resize, which may move the memory.
    if (tRing.size() < size_t(w) * size_t(ring))
        tRing.resize(size_t(w) * size_t(ring));
    uint32_t* const buf = tRing.data();
    int32_t next = ay.Lo;   // next source row to filter
    std::vector<const uint32_t*> taps(size_t(ay.MaxTaps));
    for (int32_t i = 0; i < out.Height(); ++i) {
        const int32_t first = ay.Start[size_t(i)];
        const int n = ay.Count[size_t(i)];
        // Jumps over source rows that no remaining output uses; this works because Start never
        // decreases from one output row to the next.
        if (next < first)
            next = first;
        // Rows still in the ring from the previous output are not filtered again. With a ring of
        // 5, row 4 goes to slot 4 and row 5 to slot 0. As n is at most ring, the rows of one
        // output never overwrite each other.
        for (; next < first + n; ++next)
            if (gWide)
                FilterRow256(ASrc.ScanLine(next), buf + size_t(next % ring) * size_t(w), ax, w);
            else
                FilterRow(ASrc.ScanLine(next), buf + size_t(next % ring) * size_t(w), ax, w);
        for (int k = 0; k < n; ++k)
            taps[size_t(k)] = buf + size_t((first + k) % ring) * size_t(w);
        if (gWide)
            FilterColumn256(taps.data(), &ay.Weights[size_t(i) * size_t(ay.MaxTaps)], n,
                            ADst.ScanLine(out.Top + i) + out.Left, w);
        else
            FilterColumn(taps.data(), &ay.Weights[size_t(i) * size_t(ay.MaxTaps)], n,
                         ADst.ScanLine(out.Top + i) + out.Left, w);
    }
}

void Resample(const TBitmap32& ASrc, TBitmap32& ADst, int32_t AWidth, int32_t AHeight, TResamplerKind AKind)
{
    // Into ADst's own pixels where it is another bitmap: fresh memory costs
    // more than the filter on some systems.
    TBitmap32 temp;
    // SetSize would destroy the source when both are the same bitmap, so that case is computed in
    // temp and moved over at the end.
    TBitmap32& result = &ADst == &ASrc ? temp : ADst;
    result.SetSize(AWidth, AHeight);
    if (result.Empty()) {
        ADst.Delete();
        return;
    }
    if (ASrc.Empty())
        result.Clear(clWhite32);
    else
        StretchTransfer(result, {0, 0, AWidth, AHeight}, {0, 0, AWidth, AHeight}, ASrc,
                        {0, 0, ASrc.Width(), ASrc.Height()}, AKind);
    if (&result == &temp) {
        // The move would bring temp's resampler along, so the setting of ADst is saved first and
        // put back.
        const TResamplerKind keep = ADst.Resampler();
        ADst = std::move(temp);
        ADst.SetResampler(keep);
    }
}

void ResizeBitmap32(TBitmap32& ASource, TBitmap32& ADest, int32_t AWidth, int32_t AHeight)
{
    // The caller's source keeps this setting afterwards, which also decides the weights of a later
    // AffineTransform from it.
    ASource.SetResampler(TResamplerKind::rkDraft);
    Resample(ASource, ADest, AWidth, AHeight, TResamplerKind::rkDraft);
}

void ResizeLongSide(TBitmap32& ASource, TBitmap32& ADest, int32_t ASize)
{
    const int32_t w = ASource.Width();
    const int32_t h = ASource.Height();
    // An empty source would lead to a division by zero below, so a size of 0 by 0 is requested
    // instead.
    if (w <= 0 || h <= 0) {
        ResizeBitmap32(ASource, ADest, 0, 0);
        return;
    }
    // The longer side becomes ASize and the other follows in proportion: 6000 by 4000 with ASize
    // 1500 gives 1500 by 1000.
    if (h < w)
        ResizeBitmap32(ASource, ADest, ASize, int32_t(std::lrint(double(ASize) / w * h)));
    else
        ResizeBitmap32(ASource, ADest, int32_t(std::lrint(double(ASize) / h * w)), ASize);
}

// a90 turns counter-clockwise: the top right pixel (w - 1, 0) arrives at (0, 0). a270 is the
// clockwise turn. The index arithmetic treats Bits() as w * h pixels without gaps between rows.
void Rotate90(const TBitmap32& ASource, TBitmap32& ADest, TAngle90 AAngle)
{
    const int32_t w = ASource.Width();
    const int32_t h = ASource.Height();
    if (AAngle == a0 || ASource.Empty()) {
        if (&ADest != &ASource)
            ADest = ASource;
        return;
    }
    const bool swap = AAngle == a90 || AAngle == a270;
    TBitmap32 temp;
    TBitmap32& result = &ADest == &ASource ? temp : ADest;
    result.SetSize(swap ? h : w, swap ? w : h);
    const uint32_t* src = ASource.Bits();
    uint32_t* dst = result.Bits();
    if (AAngle == a180) {
        const size_t n = size_t(w) * size_t(h);
        // Reversing the whole pixel array flips rows and columns together, which is half a turn.
        // In a 3 by 2 picture index 0 goes to index 5.
        for (size_t i = 0; i < n; ++i)
            dst[n - 1 - i] = src[i];
    } else {
        // Tiles keep both the rows read and the columns written in cache.
        constexpr int32_t kTile = 64;
        const int32_t dw = h;   // result width
        for (int32_t ty = 0; ty < h; ty += kTile) {
            const int32_t ye = std::min(h, ty + kTile);
            for (int32_t tx = 0; tx < w; tx += kTile) {
                const int32_t xe = std::min(w, tx + kTile);
                for (int32_t y = ty; y < ye; ++y) {
                    const uint32_t* row = src + size_t(y) * size_t(w);
                    if (AAngle == a90) {
                        // (x, y) -> (y, w - 1 - x)
                        for (int32_t x = tx; x < xe; ++x)
                            dst[size_t(w - 1 - x) * size_t(dw) + size_t(y)] = row[x];
                    } else {
                        // (x, y) -> (h - 1 - y, x)
                        for (int32_t x = tx; x < xe; ++x)
                            dst[size_t(x) * size_t(dw) + size_t(h - 1 - y)] = row[x];
                    }
                }
            }
        }
    }
    if (&result == &temp) {
        temp.SetResampler(ADest.Resampler());
        ADest = std::move(temp);
    }
}

// Destination pixels whose source position lies outside the picture keep their old value, so the
// caller has to fill ADest first, as RotateFill does with white. Here whole coordinates are pixel
// centres, unlike in MakeAxis.
void AffineTransform(TBitmap32& ADest, const TBitmap32& ASource, const TAffineMatrix& AMatrix)
{
    if (ADest.Empty() || ASource.Empty())
        return;
    if (&ADest == &ASource) {
        const TBitmap32 src = ASource;
        AffineTransform(ADest, src, AMatrix);
        return;
    }
    const double a = AMatrix.M[0][0], b = AMatrix.M[0][1], c = AMatrix.M[0][2];
    const double d = AMatrix.M[1][0], e = AMatrix.M[1][1], f = AMatrix.M[1][2];
    const double det = a * e - b * d;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        throw EArgumentError(QStringLiteral("AffineTransform: the matrix cannot be inverted"));
    // Inverse: destination to source.
    const double ia = e / det, ib = -b / det, id = -d / det, ie = a / det;
    const double ic = -(ia * c + ib * f), iff = -(id * c + ie * f);

    // The kernel follows the source bitmap's resampler setting, not that of the destination.
    const auto& tables = ASource.Resampler() == TResamplerKind::rkCubic ? PointTables().Cubic
                                                                        : PointTables().Linear;
    const int32_t sw = ASource.Width();
    const int32_t sh = ASource.Height();
    const int32_t dw = ADest.Width();
    const int32_t dh = ADest.Height();
    constexpr int kFrac = 16;
    constexpr double kFix = double(1 << kFrac);
    const int64_t limX = int64_t(sw) << kFrac;
    const int64_t limY = int64_t(sh) << kFrac;
    const int64_t half = int64_t(1) << (kFrac - 1);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t* const srcBits = ASource.Bits();

    for (int32_t y = 0; y < dh; ++y) {
        uint32_t* out = ADest.ScanLine(y);
        // Positions are fixed point with 16 fractional bits. Each row starts afresh from the exact
        // matrix, so the rounding error of du and dv adds up over one row at most.
        int64_t u = std::llround((ib * y + ic) * kFix);
        int64_t v = std::llround((ie * y + iff) * kFix);
        const int64_t du = std::llround(ia * kFix);
        const int64_t dv = std::llround(id * kFix);
        for (int32_t x = 0; x < dw; ++x, u += du, v += dv) {
            // Accepts positions up to half a pixel beyond the outer pixel centres, which is the
            // full area of the edge pixels.
            if (u < -half || v < -half || u > limX - half || v > limY - half)
                continue;
            // For u = 2.5, stored as 163840, fu is 2 and the phase is 128, so the taps are columns
            // 1 to 4. The arithmetic shift rounds down for negative values as well: -0.25 gives
            // column -1 and phase 192.
            const int64_t fu = u >> kFrac;
            const int64_t fv = v >> kFrac;
            const auto& wx = tables[size_t((u >> (kFrac - 8)) & 0xFF)];
            const auto& wy = tables[size_t((v >> (kFrac - 8)) & 0xFF)];
            const int64_t x0 = fu - 1;
            const int64_t y0 = fv - 1;
            // Only when all four taps lie within the row can it be loaded directly; near the edges
            // the indices are clamped, which repeats the edge pixel.
            const bool inside = x0 >= 0 && x0 + 3 < sw;
            const bool insideY = y0 >= 0 && y0 + 3 < sh;
            const __m128i wx01 = WeightPair(wx[0], wx[1]);
            const __m128i wx23 = WeightPair(wx[2], wx[3]);
            __m128i r[4];
            for (int t = 0; t < 4; ++t) {
                const int64_t sy = insideY ? y0 + t : std::clamp<int64_t>(y0 + t, 0, sh - 1);
                const uint32_t* row = srcBits + size_t(sy) * size_t(sw);
                __m128i p01, p23;
                if (inside) {
                    p01 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0));
                    p23 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0 + 2));
                } else {
                    uint32_t q[4];
                    for (int k = 0; k < 4; ++k)
                        q[k] = row[std::clamp<int64_t>(x0 + k, 0, sw - 1)];
                    p01 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
                    p23 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 2));
                }
                p01 = _mm_unpacklo_epi8(p01, zero);
                p01 = _mm_unpacklo_epi16(p01, _mm_srli_si128(p01, 8));
                p23 = _mm_unpacklo_epi8(p23, zero);
                p23 = _mm_unpacklo_epi16(p23, _mm_srli_si128(p23, 8));
                __m128i s = _mm_add_epi32(_mm_madd_epi16(p01, wx01), _mm_madd_epi16(p23, wx23));
                // Keep 6 fractional bits so the row sums fit int16 for the
                // vertical step.
                r[t] = _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(1 << 7)), 8);
            }
            // The row sums of at most about 18360, cubic overshoot included, pass the packs
            // unchanged. Interleaving two rows by channel lets madd apply two vertical weights at
            // once.
            const __m128i r01 = _mm_unpacklo_epi16(_mm_packs_epi32(r[0], r[0]), _mm_packs_epi32(r[1], r[1]));
            const __m128i r23 = _mm_unpacklo_epi16(_mm_packs_epi32(r[2], r[2]), _mm_packs_epi32(r[3], r[3]));
            __m128i acc = _mm_add_epi32(_mm_madd_epi16(r01, WeightPair(wy[0], wy[1])),
                                        _mm_madd_epi16(r23, WeightPair(wy[2], wy[3])));
            // Six fractional bits from the rows and 14 from the vertical weights make 20, so half
            // a unit is 1 << 19.
            acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << 19)), 20);
            acc = _mm_packs_epi32(acc, acc);
            acc = _mm_packus_epi16(acc, acc);
            out[x] = uint32_t(_mm_cvtsi128_si32(acc));
        }
    }
}

// Turns the picture about its centre, clockwise for positive angles, and enlarges it just enough
// that no empty corners show. The size stays the same, and the overhanging edges are lost.
void RotateFill(const TBitmap32& ASource, TBitmap32& ADest, double AAngle)
{
    if (ASource.Empty())
        throw EArgumentError(QStringLiteral("RotateFill: die Bitmap ist leer"));
    const double w = ASource.Width();
    const double h = ASource.Height();
    const double hw = w / 2, hh = h / 2;
    const double s = std::min(hw, hh);
    const double theta = std::fabs(AAngle) * std::numbers::pi / 180.0;
    const double alpha = std::atan(std::max(hw, hh) / s);
    // The visible part is a tilted rectangle of the same proportions touching the long edges. T is
    // where its corner meets such an edge, measured from the middle, R its half diagonal, and A
    // and B the offsets of the neighbouring corner. For 300 by 200 at 5 degrees T is about 124.9
    // and R about 160, an enlargement of about 1.13.
    const double T = s * std::tan(alpha - theta);
    const double R = std::sqrt(T * T + s * s);
    const double A = R * std::sin(alpha + theta);
    const double B = R * std::cos(alpha + theta);
    const TFloatPoint C{hw, hh};
    TFloatPoint p1, p2, q1, q2;
    // p1 and p2 are two neighbouring corners of the tilted rectangle, q1 and q2 the picture
    // corners they move to. Portrait pictures use the top corners, the others the left ones. In
    // the example p1 is about (25.1, 200) and goes to (0, 200).
    if (h > w) {
        q1 = {0, 0};
        q2 = {w, 0};
        if (AAngle > 0) {
            p1 = {0, hh - T};
            p2 = {hw + B, hh - A};
        } else {
            p1 = {hw - B, hh - A};
            p2 = {w, hh - T};
        }
    } else {
        q1 = {0, h};
        q2 = {0, 0};
        if (AAngle > 0) {
            p1 = {hw - T, h};
            p2 = {hw - A, hh - B};
        } else {
            p1 = {hw - A, hh + B};
            p2 = {hw - T, 0};
        }
    }
    TAffineMatrix m;
    // The centre C is mapped to itself as the third point, which fixes the matrix completely.
    AffineFromTriangles(m, p1, p2, C, q1, q2, C);
    TBitmap32 temp;
    TBitmap32& result = &ADest == &ASource ? temp : ADest;
    result.SetSize(ASource.Width(), ASource.Height());
    result.Clear(clWhite32);
    AffineTransform(result, ASource, m);
    if (&result == &temp) {
        temp.SetResampler(ADest.Resampler());
        ADest = std::move(temp);
    }
}

void ResampleBitmap(QImage& ABitmap, int32_t AWidth, int32_t AHeight)
{
    // The format is noted before the detour through 32 bits, so that the result can be converted
    // back to it. An empty result becomes a null image.
    const QImage::Format fmt = ABitmap.format();
    TBitmap32 src(ABitmap);
    TBitmap32 dst;
    Resample(src, dst, AWidth, AHeight, TResamplerKind::rkCubic);
    if (dst.Empty()) {
        ABitmap = QImage();
        return;
    }
    ABitmap = (fmt == QImage::Format_RGB32 || fmt == QImage::Format_Invalid) ? dst.Image()
                                                                              : dst.Image().convertToFormat(fmt);
}

}   // namespace QLib4GraphicResample
