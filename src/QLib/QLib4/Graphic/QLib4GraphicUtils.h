#pragma once
// Shared types and small free functions of the graphics library: quarter
// turns, colour modes, channels, the 32-bit bitmap every picture routine
// works on, rectangle arithmetic, 24-bit JPEG and bitmap files, and the
// drawing helpers of the views.
//
// Bitmaps:
// - TBitmap32 is the one 32-bit picture of the program: QImage::Format_RGB32,
//   one 32-bit word per pixel 0xAARRGGBB (B, G, R, A in memory), rows
//   contiguous. The JPEG codec, lcms2 (TYPE_BGRA_8), zxing, the resamplers and
//   the pipeline share it without conversion.
// - A "24-bit bitmap" (the device-independent bitmap of the older code paths)
//   is a QImage of QImage::Format_RGB888 (R, G, B in memory).
#include "QLib/RTL/RtlStreams.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>
#include <cstdint>

namespace QLib4GraphicUtils {

// Quarter turns, counted counter-clockwise as the pipeline turns pictures.
enum TAngle90 : uint8_t { a0 = 0, a90 = 1, a180 = 2, a270 = 3 };
enum TQLColorSpace : uint8_t { csColor = 0, csGrayscale = 1, csSepia = 2 };
enum TQLChannelTyp : uint8_t { ctMaster = 0, ctRed = 1, ctGreen = 2, ctBlue = 3 };

// "Master", "Red", "Green", "Blue".
QString ChannelTypName(TQLChannelTyp AChannel);

// A colour value of the platform: red in the lowest byte, then green, blue.
using TColor = uint32_t;
// A 32-bit pipeline pixel: alpha in the top byte, then red, green, blue.
using TColor32 = uint32_t;

constexpr TColor RGBColor(uint8_t R, uint8_t G, uint8_t B)
{
    return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr TColor32 Color32(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 255)
{
    return (TColor32(A) << 24) | (TColor32(R) << 16) | (TColor32(G) << 8) | TColor32(B);
}
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clBlack32 = 0xFF000000u;
QColor ToQColor(TColor AColor);
TColor FromQColor(const QColor& AColor);

// Integer points and rectangles with the corner semantics of the older code:
// Right and Bottom are one past the last pixel, the width is Right - Left.
struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom)
{
    return {ALeft, ATop, ARight, ABottom};
}

// How a bitmap is sampled when it is the source of a resize or a rotation.
// The draft resampler averages blocks when reducing and interpolates
// linearly otherwise; the cubic one uses a Catmull-Rom kernel, widened when
// reducing.
enum class TResamplerKind : uint8_t { rkDraft, rkCubic };

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int32_t AWidth, int32_t AHeight);
    // Any QImage, converted to Format_RGB32 when it is of another format.
    explicit TBitmap32(const QImage& AImage);

    int32_t Width() const { return FImage.width(); }
    int32_t Height() const { return FImage.height(); }
    bool Empty() const { return FImage.isNull() || FImage.width() == 0 || FImage.height() == 0; }

    // New size; the pixels are undefined afterwards unless the size stayed.
    // 0 x 0 releases the pixels. Raises when the memory cannot be had.
    void SetSize(int32_t AWidth, int32_t AHeight);
    void Delete() { FImage = QImage(); }
    void Clear(TColor32 AColor);

    // Rows are contiguous: Bits()[y * Width() + x]. Writable access detaches
    // a copy that still shares its pixels.
    TColor32* Bits();
    const TColor32* Bits() const;
    TColor32* ScanLine(int32_t Y);
    const TColor32* ScanLine(int32_t Y) const;
    TColor32 Pixel(int32_t X, int32_t Y) const { return ScanLine(Y)[X]; }
    void SetPixel(int32_t X, int32_t Y, TColor32 AValue) { ScanLine(Y)[X] = AValue; }

    // Every pixel's alpha to 255.
    void ResetAlpha();

    QImage& Image() { return FImage; }
    const QImage& Image() const { return FImage; }

    TResamplerKind Resampler() const { return FResampler; }
    void SetResampler(TResamplerKind AValue) { FResampler = AValue; }

private:
    QImage FImage;
    TResamplerKind FResampler = TResamplerKind::rkDraft;
};

// --- angles and colours

// ADegrees wrapped into 0..359; raises "Angle %d not defined" for anything
// but a quarter turn.
TAngle90 AngleToAngle90(int32_t ADegrees);
void SplitColor(TColor AColor, uint8_t& R, uint8_t& G, uint8_t& B);

// --- rectangles

inline int32_t RectWidth(const TRect& R) { return R.Right - R.Left; }
inline int32_t RectHeight(const TRect& R) { return R.Bottom - R.Top; }
bool PointInRect(const TPoint& P, const TRect& R);   // borders count as inside
bool SameRect(const TRect& A, const TRect& B);
bool IsRectZero(const TRect& R);
TRect NormalizeRect(const TRect& R);
// A picture of AWidth x AHeight fitted into ATarget with its aspect kept,
// centred; (0, 0, 0, 0) when the target or the picture has no height.
TRect FitRect(const TRect& ATarget, int32_t AWidth, int32_t AHeight);
TPoint RotatePoint90(const TPoint& P, TAngle90 AAngle, const TPoint& C);
TRect RotateRect90(const TRect& R, TAngle90 AAngle, const TPoint& C);

// --- JPEG and bitmap files (24-bit)

// Decodes the JPEG at the stream's position into a 24-bit bitmap; the stream
// is left after the picture's end. Returns the number of bytes read.
int64_t LoadBitmapFromJpegStream(QImage& ABitmap, TStream* AStream);
// Encodes the bitmap (any format) at the stream's position; returns the bytes
// written.
int64_t SaveBitmapToJpegStream(const QImage& ABitmap, TStream* AStream, int32_t AQuality, bool AGrayscale);
// The same into a file, replaced whole (a crash leaves the old or the new one).
int64_t SaveBitmapToJpegFile(const QImage& ABitmap, const QString& AFileName, int32_t AQuality, bool AGrayscale);
// ".bmp" or ".jpg"/".jpeg" (any case) into a 24-bit bitmap; any other
// extension raises "Ungültige Dateiendung".
void LoadBitmapFromFile(QImage& ABitmap, const QString& AFileName);
void LoadBitmap32FromJpegStream(TBitmap32& ABitmap, TStream* AStream);
int64_t SaveBitmap32ToJpegStream(const TBitmap32& ABitmap, TStream* AStream, int32_t AQuality, bool AGrayscale);

// --- drawing

// ACount stripes from AFromColor to AToColor, left to right when
// AHorizontal, else top to bottom; neighbouring stripes overlap by a pixel.
void FillGradientRect(QPainter& ACanvas, TColor AFromColor, TColor AToColor, int32_t ACount, const TRect& ARect,
                      bool AHorizontal);
// A shadow AWidth pixels wide along the bottom and right edges outside ARect,
// darkest (AFromColor) next to the rectangle.
void DrawGradientShadow(QPainter& ACanvas, const TRect& ARect, int32_t AWidth, TColor AFromColor, TColor AToColor);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;   // a set of TFontStyle bits

// A painter's font; its text colour is the painter's pen colour.
struct TFontRec {
    QString Name;
    TColor Color = 0;
    int32_t Size = 0;   // points
    TFontStyles Style = 0;
};
struct TPenRec {
    TColor Color = 0;
    int32_t Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
    QPainter::CompositionMode Mode = QPainter::CompositionMode_SourceOver;
};

void SaveAndSetFont(QPainter& AFont, const QString& AName, TColor AColor, int32_t ASize, TFontStyles AStyle,
                    TFontRec& AFontRec);
void RestoreFont(QPainter& AFont, const TFontRec& AFontRec);
void SaveAndSetPen(QPainter& APen, TColor AColor, int32_t AWidth, Qt::PenStyle AStyle,
                   QPainter::CompositionMode AMode, TPenRec& ARec);
void RestorePen(QPainter& APen, const TPenRec& ARec);

}   // namespace QLib4GraphicUtils
