/*
 * Implements the 32-bit bitmap of the picture pipeline with its helpers for colours, rectangles,
 * image files and painter state. TBitmap32 wraps an implicitly shared QImage; SetSize gets large
 * pixel blocks from a process-wide pool, and QImage's cleanup callback gives a block back when the
 * last sharing copy is gone. File routines decode into 24-bit images, which are converted to 32
 * bits for TBitmap32. The painter helpers work in pairs: a SaveAndSet call fills a record that the
 * matching Restore call needs later.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace QLib4GraphicUtils {

namespace {

// Nearest integer, halves to even (the default rounding mode).
inline int32_t R(double v)
{
    // lrint follows the current rounding mode, whereas std::lround sends halves away from zero:
    // 2.5 gives 2 here and would give 3 there. Changing the function would shift rectangles and
    // colours by one.
    return int32_t(std::lrint(v));
}

// Large pixel blocks of freed bitmaps are kept for the next bitmap of the
// same size: a camera picture's 100 MB touched afresh costs tens of
// thousands of page faults and the zeroing of every page, more than some of
// the work done on it, and the faults of parallel imports queue on one
// lock of the kernel. Small bitmaps come from the ordinary heap.
class TPixelPool {
public:
    static TPixelPool& Instance()
    {
        // Never deleted on purpose: a static bitmap destroyed at program exit still hands its
        // block to Give. The initialisation of a local static is thread-safe, so parallel first
        // calls get the same pool.
        static TPixelPool* pool = new TPixelPool();   // outlives every bitmap
        return *pool;
    }

    // Requests below 4 MiB bypass the pool. A picture of 1024 x 1024 pixels needs exactly 4 MiB
    // and is the first square size to use it.
    static constexpr size_t MinBytes = size_t(4) << 20;

    // A block of at least ABytes (rounded up to whole huge pages), or null.
    void* Take(size_t ABytes, size_t& ASize)
    {
        // Adds the header and rounds up to a multiple of 2 MiB, which suits aligned_alloc and lets
        // pictures of nearly equal size share blocks. For 6000 x 4000 pixels, 96000064 bytes
        // become 46 units or 96468992 bytes; exactly 4 MiB of pixels become 6 MiB because of the
        // header.
        ASize = (ABytes + kHeader + kHuge - 1) / kHuge * kHuge;
        {
            std::lock_guard<std::mutex> guard(FLock);
            // Only an exact match of the rounded size is taken; a larger idle block stays where it
            // is. The size is read before erase, which invalidates the iterator.
            for (auto it = FIdle.begin(); it != FIdle.end(); ++it)
                if (it->Size == ASize) {
                    void* p = it->Ptr;
                    FIdleBytes -= it->Size;
                    FIdle.erase(it);
                    // A reused block still contains the pixels of its former bitmap, so the taker
                    // has to overwrite the whole picture.
                    return p;
                }
        }
        void* p = std::aligned_alloc(kHuge, ASize);
        // Huge pages are only a hint. The result is ignored because the block works just as well
        // on ordinary pages.
        if (p)
            madvise(p, ASize, MADV_HUGEPAGE);
        return p;
    }

    void Give(void* APtr, size_t ASize)
    {
        // Blocks to be dropped are collected under the lock and freed after it, so that returning
        // large areas to the system does not hold up other threads.
        std::vector<void*> drop;
        {
            std::lock_guard<std::mutex> guard(FLock);
            // New blocks go to the end, which keeps the front the oldest. A block larger than the
            // whole limit pushes out all the others and then itself, leaving the pool empty.
            FIdle.push_back({APtr, ASize});
            FIdleBytes += ASize;
            // The oldest go first; what a few parallel imports use stays.
            while (FIdleBytes > kMaxIdle && !FIdle.empty()) {
                drop.push_back(FIdle.front().Ptr);
                FIdleBytes -= FIdle.front().Size;
                FIdle.erase(FIdle.begin());
            }
        }
        for (void* p : drop)
            std::free(p);
    }

    // The block's size sits in front of the pixels.
    static constexpr size_t kHeader = 64;

private:
    static constexpr size_t kHuge = size_t(2) << 20;
    static constexpr size_t kMaxIdle = size_t(512) << 20;
    struct TBlock {
        void* Ptr;
        size_t Size;
    };
    std::mutex FLock;
    std::vector<TBlock> FIdle;
    // The sum of the sizes in FIdle. Both change together under FLock; blocks in use by bitmaps
    // are not counted.
    size_t FIdleBytes = 0;
};

// QImage calls this with the pointer given as cleanup info, which is the start of the block and
// not the first pixel. The size is therefore found right at that address.
void ReturnPixels(void* ABlock)
{
    TPixelPool::Instance().Give(ABlock, *static_cast<size_t*>(ABlock));
}

// A Format_RGB32 picture on a pooled block; null when there is no memory.
QImage PooledImage(int32_t AWidth, int32_t AHeight)
{
    // Widened before multiplying: 40000 x 40000 pixels take 6.4 billion bytes, which a 32-bit
    // product could not hold.
    const size_t bytes = size_t(AWidth) * size_t(AHeight) * 4;
    if (bytes < TPixelPool::MinBytes || AWidth > (INT32_MAX / 4))
        return QImage(AWidth, AHeight, QImage::Format_RGB32);
    size_t size = 0;
    void* block = TPixelPool::Instance().Take(bytes, size);
    if (!block)
        return QImage();
    *static_cast<size_t*>(block) = size;
    // The block starts on a 2 MiB boundary and the header is 64 bytes, so the pixels are 64-byte
    // aligned, more than the 4 bytes a 32-bit QImage requires.
    uchar* bits = static_cast<uchar*>(block) + TPixelPool::kHeader;
    QImage img(bits, AWidth, AHeight, qsizetype(AWidth) * 4, QImage::Format_RGB32, ReturnPixels, block);
    // A null image has not taken over the block and will never run the callback, so the block goes
    // back here.
    if (img.isNull())
        ReturnPixels(block);
    return img;
}

}   // namespace

QString ChannelTypName(TQLChannelTyp AChannel)
{
    switch (AChannel) {
    case ctMaster: return QStringLiteral("Master");
    case ctRed: return QStringLiteral("Red");
    case ctGreen: return QStringLiteral("Green");
    case ctBlue: return QStringLiteral("Blue");
    }
    // Reached only by a value outside the enum. Without a default case the compiler can warn when
    // a new channel is missing above.
    return QString();
}

// A TColor has red in the lowest byte, so 0x0000FF becomes QColor(255, 0, 0). The top byte is
// ignored.
QColor ToQColor(TColor AColor)
{
    return QColor(int(AColor & 0xFF), int((AColor >> 8) & 0xFF), int((AColor >> 16) & 0xFF));
}

TColor FromQColor(const QColor& AColor)
{
    const QRgb c = AColor.rgb();
    return RGBColor(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

// --- TBitmap32

TBitmap32::TBitmap32(int32_t AWidth, int32_t AHeight)
{
    SetSize(AWidth, AHeight);
}

// An image already in Format_RGB32 is shared, not copied; others are converted. The other methods
// rely on this one format when they treat pixels as 32-bit values.
TBitmap32::TBitmap32(const QImage& AImage)
    : FImage(AImage.format() == QImage::Format_RGB32 ? AImage : AImage.convertToFormat(QImage::Format_RGB32))
{
}

void TBitmap32::SetSize(int32_t AWidth, int32_t AHeight)
{
    // A size of zero or less is no error but makes the bitmap empty.
    if (AWidth <= 0 || AHeight <= 0) {
        FImage = QImage();
        return;
    }
    // Pixels of our own that already have the size are kept: memory touched
    // for the first time is dear. Shared pixels are not copied, since the
    // caller overwrites them.
    if (FImage.width() == AWidth && FImage.height() == AHeight && FImage.format() == QImage::Format_RGB32 &&
        FImage.isDetached())
        return;
    FImage = QImage();   // the old pixels go before the new ones come
    // The order also helps the pool: when a 6000 x 4000 bitmap held by nobody else becomes 4000 x
    // 6000, the block just released has the right size and can be taken again. If memory runs out,
    // the bitmap stays empty and the exception follows.
    QImage img = PooledImage(AWidth, AHeight);
    if (img.isNull())
        throw Exception(Exception::Fmt(QStringLiteral("Nicht genug Speicher für eine Bitmap von %d x %d Pixel"),
                                       AWidth, AHeight));
    FImage = std::move(img);
}

void TBitmap32::Clear(TColor32 AColor)
{
    if (Empty())
        return;
    TColor32* p = Bits();
    // One run over all pixels is possible because lines of 32-bit pixels have no padding between
    // them.
    std::fill(p, p + size_t(Width()) * size_t(Height()), AColor);
}

// Copies the pixels first if another bitmap shares them, so writing never shows through there. The
// pointer is only good until the bitmap is resized, assigned or detached again.
TColor32* TBitmap32::Bits()
{
    return reinterpret_cast<TColor32*>(FImage.bits());
}

// Never copies, so reading through a const reference keeps the pixels shared and costs nothing.
const TColor32* TBitmap32::Bits() const
{
    return reinterpret_cast<const TColor32*>(FImage.constBits());
}

TColor32* TBitmap32::ScanLine(int32_t Y)
{
    return reinterpret_cast<TColor32*>(FImage.scanLine(Y));
}

const TColor32* TBitmap32::ScanLine(int32_t Y) const
{
    return reinterpret_cast<const TColor32*>(FImage.constScanLine(Y));
}

void TBitmap32::ResetAlpha()
{
    if (Empty())
        return;
    // Sets the top byte, which Format_RGB32 expects to be 0xFF, and keeps the colour: 0x00123456
    // becomes 0xFF123456.
    TColor32* p = Bits();
    const size_t n = size_t(Width()) * size_t(Height());
    for (size_t i = 0; i < n; ++i)
        p[i] |= 0xFF000000u;
}

// --- angles and colours

TAngle90 AngleToAngle90(int32_t ADegrees)
{
    // The remainder takes the sign of the dividend, hence the correction: -90 stays -90 and
    // becomes 270, while 450 becomes 90. An error names the reduced angle, so -45 is reported as
    // 315.
    int64_t a = ADegrees % 360;
    if (a < 0)
        a += 360;
    switch (a) {
    case 0: return a0;
    case 90: return a90;
    case 180: return a180;
    case 270: return a270;
    default: throw Exception(Exception::Fmt(QStringLiteral("Angle %d not defined"), int32_t(a)));
    }
}

void SplitColor(TColor AColor, uint8_t& R, uint8_t& G, uint8_t& B)
{
    R = uint8_t(AColor & 0xFF);
    G = uint8_t((AColor >> 8) & 0xFF);
    B = uint8_t((AColor >> 16) & 0xFF);
}

// --- rectangles

bool PointInRect(const TPoint& P, const TRect& R)
{
    // All four edges count as inside, so a range of 0 to 10 accepts 11 positions. A rectangle with
    // swapped edges contains no point; normalise it first.
    return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

bool SameRect(const TRect& A, const TRect& B)
{
    return A == B;
}

bool IsRectZero(const TRect& R)
{
    // Tests for all zeros, not for emptiness: {5, 5, 5, 5} has no area but is not zero.
    return R.Left == 0 && R.Top == 0 && R.Right == 0 && R.Bottom == 0;
}

TRect NormalizeRect(const TRect& ARect)
{
    TRect r = ARect;
    if (r.Right < r.Left)
        std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top)
        std::swap(r.Top, r.Bottom);
    // Must follow the swaps, since only then is Left the smaller edge. The rectangle is moved, not
    // cut: -5..10 becomes 0..15. Right is adjusted first because it needs the old Left.
    if (r.Left < 0) {
        r.Right -= r.Left;
        r.Left = 0;
    }
    if (r.Top < 0) {
        r.Bottom -= r.Top;
        r.Top = 0;
    }
    return r;
}

TRect FitRect(const TRect& ATarget, int32_t AWidth, int32_t AHeight)
{
    TRect r;
    const int32_t c = RectWidth(ATarget);
    const int32_t d = RectHeight(ATarget);
    // Guards the divisions below; the result is then a default rectangle.
    if (d == 0 || AHeight == 0)
        return r;
    const double a = AWidth;
    const double b = AHeight;
    // A picture relatively wider than the target fills its width, otherwise its height. For a 400
    // x 100 picture in 300 x 200, h is 75 and top is (200 - 75) / 2 = 62, giving {0, 62, 300,
    // 137}.
    if (a / b > double(c) / double(d)) {
        const int32_t h = R(double(c) / a * b);
        const int32_t top = ATarget.Top + (d - h) / 2;
        r = {ATarget.Left, top, ATarget.Right, top + h};
    } else {
        const int32_t w = R(double(d) / b * a);
        const int32_t left = ATarget.Left + (c - w) / 2;
        r = {left, ATarget.Top, left + w, ATarget.Bottom};
    }
    return r;
}

TPoint RotatePoint90(const TPoint& P, TAngle90 AAngle, const TPoint& C)
{
    switch (AAngle) {
    case a0: return P;
    // With Y pointing down this is a clockwise quarter turn: around (0, 0), the point (1, 0) goes
    // to (0, 1). Integer arithmetic keeps it exact.
    case a90: return {C.X + C.Y - P.Y, C.Y + P.X - C.X};
    case a180: return {2 * C.X - P.X, 2 * C.Y - P.Y};
    case a270: return {C.X + P.Y - C.Y, C.X + C.Y - P.X};
    }
    return P;
}

TRect RotateRect90(const TRect& R, TAngle90 AAngle, const TPoint& C)
{
    const TPoint p1 = RotatePoint90({R.Left, R.Top}, AAngle, C);
    const TPoint p2 = RotatePoint90({R.Right, R.Bottom}, AAngle, C);
    // Two opposite corners are enough, but they may come out swapped or negative. {0, 0, 40, 20}
    // turned by a90 around (0, 0) gives corners (0, 0) and (-20, 40), which normalise to {0, 0,
    // 20, 40}.
    return NormalizeRect({p1.X, p1.Y, p2.X, p2.Y});
}

// --- JPEG and bitmap files

int64_t LoadBitmapFromJpegStream(QImage& ABitmap, TStream* AStream)
{
    return QLib4GraphicLibJPEG::ReadJPEG24(AStream, ABitmap);
}

int64_t SaveBitmapToJpegStream(const QImage& ABitmap, TStream* AStream, int32_t AQuality, bool AGrayscale)
{
    return QLib4GraphicLibJPEG::WriteJPEG24(ABitmap, AStream, AQuality, AGrayscale);
}

int64_t SaveBitmapToJpegFile(const QImage& ABitmap, const QString& AFileName, int32_t AQuality, bool AGrayscale)
{
    // Encoding goes to memory first, so a failure there happens before the target file is touched.
    // QSaveFile then replaces an existing file only on commit.
    TMemoryStream ms;
    const int64_t n = SaveBitmapToJpegStream(ABitmap, &ms, AQuality, AGrayscale);
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht erstellt werden. %s"),
                                           AFileName, SysErrorText(f.errorString())));
    QString reason;
    if (!RtlSaveFile::Save(f, ms.Bytes(), &reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\". %s"), AFileName, reason));
    return n;
}

void LoadBitmapFromFile(QImage& ABitmap, const QString& AFileName)
{
    // The extension alone selects the decoder, regardless of case; the file's content is not
    // examined for it.
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext == QLatin1String("bmp")) {
        QImage img;
        if (!img.load(AFileName, "BMP"))
            throw EReadError(Exception::Fmt(QStringLiteral("Fehler beim Lesen der Datei \"%s\""), AFileName));
        ABitmap = img.convertToFormat(QImage::Format_RGB888);
    } else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        TFileStream fs(AFileName, fmOpenRead | fmShareDenyWrite);
        try {
            LoadBitmapFromJpegStream(ABitmap, &fs);
        } catch (const EJPEGError& E) {
            // Adds the file name, which the stream decoder does not know. Other exceptions pass
            // through unchanged.
            throw E.ForFile(AFileName);
        }
    } else {
        throw Exception(QStringLiteral("Ungültige Dateiendung"));
    }
}

void LoadBitmap32FromJpegStream(TBitmap32& ABitmap, TStream* AStream)
{
    // Decoding into a local image leaves ABitmap as it was if the stream cannot be read.
    QImage img;
    LoadBitmapFromJpegStream(img, AStream);
    ABitmap = TBitmap32(img);
}

int64_t SaveBitmap32ToJpegStream(const TBitmap32& ABitmap, TStream* AStream, int32_t AQuality, bool AGrayscale)
{
    return SaveBitmapToJpegStream(ABitmap.Image(), AStream, AQuality, AGrayscale);
}

// --- drawing

void FillGradientRect(QPainter& ACanvas, TColor AFromColor, TColor AToColor, int32_t ACount, const TRect& ARect,
                      bool AHorizontal)
{
    const int32_t count = ACount <= 0 ? 1 : ACount;
    uint8_t r0, g0, b0, r1, g1, b1;
    SplitColor(AFromColor, r0, g0, b0);
    SplitColor(AToColor, r1, g1, b1);
    const double step = double(AHorizontal ? RectWidth(ARect) : RectHeight(ARect)) / count;
    // Stripes are one pixel wider than the rounded step to close gaps. With 100 pixels and 3
    // stripes they start at 0, 33 and 67; the second ends at 33 + 33 + 1 = 67, just where the
    // third begins.
    const int32_t stripe = R(step);
    for (int32_t n = 0; n < count; ++n) {
        // The weight is n / count, so the last stripe stops one step short of AToColor. Black to
        // white in 4 stripes gives 0, 64, 128 and 191.
        const int rr = int(r0) + R(double(n) * (int(r1) - int(r0)) / count);
        const int gg = int(g0) + R(double(n) * (int(g1) - int(g0)) / count);
        const int bb = int(b0) + R(double(n) * (int(b1) - int(b0)) / count);
        const QColor c(rr & 0xFF, gg & 0xFF, bb & 0xFF);
        const int32_t start = R(double(n) * step);
        TRect s;
        if (AHorizontal)
            s = {ARect.Left + start, ARect.Top, ARect.Left + start + stripe + 1, ARect.Bottom};
        else
            s = {ARect.Left, ARect.Top + start, ARect.Right, ARect.Top + start + stripe + 1};
        ACanvas.fillRect(s.ToQRect(), c);
    }
}

void DrawGradientShadow(QPainter& ACanvas, const TRect& ARect, int32_t AWidth, TColor AFromColor, TColor AToColor)
{
    if (AWidth <= 0)
        return;
    uint8_t f[3], t[3];
    SplitColor(AFromColor, f[0], f[1], f[2]);
    SplitColor(AToColor, t[0], t[1], t[2]);
    int step[3];
    // Integer division truncates, so the end colour is only approached: 128 to 255 over 10 lines
    // steps by 12 and ends at 236. If the difference is smaller than AWidth, the step is 0 and the
    // colour stays constant.
    for (int i = 0; i < 3; ++i)
        step[i] = (int(t[i]) - int(f[i])) / AWidth;
    for (int32_t c = 0; c < AWidth; ++c) {
        const QColor col((f[0] + c * step[0]) & 0xFF, (f[1] + c * step[1]) & 0xFF, (f[2] + c * step[2]) & 0xFF);
        // The lines end one pixel short of their end points, as the
        // platform's line drawing did.
        const int32_t y = ARect.Bottom + c;
        const int32_t x = ARect.Right + c;
        // The shadow starts AWidth pixels in from the left and top edges, which makes it look
        // offset. The horizontal line stops before x, and the vertical one includes y and so
        // supplies the corner pixel.
        const int32_t x0 = ARect.Left + AWidth;
        if (x > x0)
            ACanvas.fillRect(QRect(x0, y, x - x0, 1), col);
        const int32_t yTop = ARect.Top + AWidth;
        if (y > yTop)
            ACanvas.fillRect(QRect(x, yTop + 1, 1, y - yTop), col);
    }
}

void SaveAndSetFont(QPainter& AFont, const QString& AName, TColor AColor, int32_t ASize, TFontStyles AStyle,
                    TFontRec& AFontRec)
{
    const QFont old = AFont.font();
    AFontRec.Name = old.family();
    // QPainter draws text in the pen colour, so font and pen helpers touch the same state. Nested
    // calls have to be restored in reverse order.
    AFontRec.Color = FromQColor(AFont.pen().color());
    AFontRec.Size = old.pointSize();
    AFontRec.Style = TFontStyles((old.bold() ? fsBold : 0) | (old.italic() ? fsItalic : 0) |
                                 (old.underline() ? fsUnderline : 0) | (old.strikeOut() ? fsStrikeOut : 0));
    RestoreFont(AFont, {AName, AColor, ASize, AStyle});
}

void RestoreFont(QPainter& AFont, const TFontRec& AFontRec)
{
    QFont f = AFont.font();
    f.setFamily(AFontRec.Name);
    // QFont accepts only sizes above zero, and pointSize() gives -1 for a font sized in pixels.
    // Such a record leaves the painter's size alone.
    if (AFontRec.Size > 0)
        f.setPointSize(AFontRec.Size);
    f.setBold(AFontRec.Style & fsBold);
    f.setItalic(AFontRec.Style & fsItalic);
    f.setUnderline(AFontRec.Style & fsUnderline);
    f.setStrikeOut(AFontRec.Style & fsStrikeOut);
    AFont.setFont(f);
    QPen p = AFont.pen();
    p.setColor(ToQColor(AFontRec.Color));
    AFont.setPen(p);
}

void SaveAndSetPen(QPainter& APen, TColor AColor, int32_t AWidth, Qt::PenStyle AStyle,
                   QPainter::CompositionMode AMode, TPenRec& ARec)
{
    const QPen old = APen.pen();
    ARec.Color = FromQColor(old.color());
    ARec.Width = old.width();
    ARec.Style = old.style();
    ARec.Mode = APen.compositionMode();
    // The old values are all recorded by now, so the restore routine can double as the setter.
    RestorePen(APen, {AColor, AWidth, AStyle, AMode});
}

void RestorePen(QPainter& APen, const TPenRec& ARec)
{
    // Starting from the current pen keeps what the record does not hold, such as cap and join
    // style.
    QPen p = APen.pen();
    p.setColor(ToQColor(ARec.Color));
    p.setWidth(ARec.Width);
    p.setStyle(ARec.Style);
    APen.setPen(p);
    // The composition mode belongs to the painter, not the pen, so it affects fills and images as
    // well until it is restored.
    APen.setCompositionMode(ARec.Mode);
}

}   // namespace QLib4GraphicUtils
