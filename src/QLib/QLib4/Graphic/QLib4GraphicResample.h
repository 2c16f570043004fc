#pragma once
// Geometry on 32-bit bitmaps: resizing (draft and cubic resamplers),
// quarter turns, affine maps and the fill rotation of the pipeline.
//
// The resamplers are separable fixed-point filters: a horizontal pass into a
// temporary of the destination's width, then a vertical pass. Weights are
// normalised to sum exactly to one, so a constant picture stays constant.
// - rkDraft: a box filter along an axis that shrinks, linear interpolation
//   along one that grows (quick previews, the QR-code sweep).
// - rkCubic: the Catmull-Rom kernel, widened by the reduction factor.
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QImage>
#include <cstdint>

namespace QLib4GraphicResample {

using QLib4GraphicUtils::TAngle90;
using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TRect;
using QLib4GraphicUtils::TResamplerKind;

struct TFloatPoint {
    double X = 0;
    double Y = 0;
};

// x' = M[0][0] x + M[0][1] y + M[0][2], y' = M[1][0] x + M[1][1] y + M[1][2];
// the third row is (0, 0, 1).
struct TAffineMatrix {
    double M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    TFloatPoint Map(const TFloatPoint& P) const
    {
        return {M[0][0] * P.X + M[0][1] * P.Y + M[0][2], M[1][0] * P.X + M[1][1] * P.Y + M[1][2]};
    }
};

void IdentityMatrix(TAffineMatrix& AMatrix);
// The affine map taking P1, P2, P3 onto Q1, Q2, Q3. Raises when P1, P2, P3
// lie on one line (there is no such map).
void AffineFromTriangles(TAffineMatrix& AMatrix, const TFloatPoint& P1, const TFloatPoint& P2,
                         const TFloatPoint& P3, const TFloatPoint& Q1, const TFloatPoint& Q2,
                         const TFloatPoint& Q3);

// Draws ASrcRect of ASrc stretched onto ADstRect of ADst with AKind; only the
// pixels inside AClip (and inside ADst) are written. ADst may be ASrc.
void StretchTransfer(TBitmap32& ADst, const TRect& ADstRect, const TRect& AClip, const TBitmap32& ASrc,
                     const TRect& ASrcRect, TResamplerKind AKind);

// ADst becomes AWidth x AHeight holding the whole of ASrc resampled with AKind.
// ASrc and ADst may be the same bitmap.
void Resample(const TBitmap32& ASrc, TBitmap32& ADst, int32_t AWidth, int32_t AHeight, TResamplerKind AKind);

// ADest becomes AWidth x AHeight (opaque white where nothing is drawn) with
// the whole source drawn into it by the draft resampler, which becomes the
// source's resampler and stays so. Source and destination may be the same.
void ResizeBitmap32(TBitmap32& ASource, TBitmap32& ADest, int32_t AWidth, int32_t AHeight);
// ResizeBitmap32 to the size whose longer side is ASize, the aspect kept.
void ResizeLongSide(TBitmap32& ASource, TBitmap32& ADest, int32_t ASize);

// Quarter turn counter-clockwise (a90: the top-left corner becomes the
// bottom-left one), half turn, or clockwise (a270). a0 copies.
void Rotate90(const TBitmap32& ASource, TBitmap32& ADest, TAngle90 AAngle);

// Renders ASource into ADest through AMatrix (source to destination
// coordinates) with the source's resampler; destination pixels whose source
// point lies more than half a pixel outside the source keep their colour.
void AffineTransform(TBitmap32& ADest, const TBitmap32& ASource, const TAffineMatrix& AMatrix);

// Rotates by AAngle degrees (positive turns the picture clockwise) into a
// bitmap of the source's size, zoomed so that the rotated picture covers the
// whole frame; sampled with the source's resampler. Source and destination
// may be the same. Raises on an empty source.
void RotateFill(const TBitmap32& ASource, TBitmap32& ADest, double AAngle);

// Resizes a bitmap of any format in place to exactly AWidth x AHeight with the
// cubic resampler; the format is kept.
void ResampleBitmap(QImage& ABitmap, int32_t AWidth, int32_t AHeight);

// The resamplers use AVX2 where the processor has it; false keeps them on
// SSE2 (both give the same pixels). Returns the previous setting. Not
// thread-safe: for comparisons while nothing else resamples.
bool AllowWideVectors(bool AAllow);

}   // namespace QLib4GraphicResample
