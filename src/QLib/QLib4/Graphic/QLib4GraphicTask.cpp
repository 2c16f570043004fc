/*
 * Runs a picture through a chain of sibling stages: load, turn, rotate, crop and scale, recolour,
 * overlay, save. On opening, a stage takes the result of the sibling before it as its source, so
 * each must have finished before the next opens. Setters discard a stage's result; on the next run
 * that stage and those behind it work again, while unchanged stages ahead are skipped. Stages
 * whose setting has no effect hand their source on. Crop geometry is shared by the scale stage and
 * the overlay, with offsets stored relative to the picture's shorter side.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/RTL/RtlMath.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace QLib4GraphicTask {
using namespace QLib4GraphicUtils;

namespace {
// A stored crop frame may carry a ratio or scale that is not finite; such
// values must give a defined result rather than undefined integer casts.
int32_t R(double v) { return std::isfinite(v) ? RtlMath::Round(v) : 0; }

// Runs AWork(firstRow, endRow) over the rows of a picture, split across the
// cores for pictures large enough to pay for the threads. AWork must not
// touch shared state but the rows it is given.
template <typename F>
void ForRows(int32_t AHeight, int64_t APixels, F&& AWork)
{
    // hardware_concurrency may return 0 when the number of cores is unknown; one thread is assumed
    // then.
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    // The limit is 262144 pixels, the size of a 512 x 512 picture; below it the work runs on the
    // calling thread alone.
    if (APixels < (int64_t(1) << 18) || n == 1 || AHeight < 2) {
        AWork(0, AHeight);
        return;
    }
    // Rounding the band height up makes the bands cover all rows, but can leave nothing for the
    // last threads. 10 rows on 4 threads give a step of 3 and a last band of one row; 5 rows give
    // a step of 2, and the fourth band would start at row 6, so it is not started.
    n = std::min<unsigned>({n, 16u, unsigned(AHeight)});
    const int32_t step = (AHeight + int32_t(n) - 1) / int32_t(n);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < n; ++i) {
        const int32_t a = int32_t(i) * step, b = std::min(AHeight, a + step);
        if (a < b)
            threads.emplace_back([&AWork, a, b] { AWork(a, b); });
    }
    // The calling thread takes the first band itself. The threads hold AWork by reference, so they
    // must all be joined before this function returns.
    AWork(0, std::min(AHeight, step));
    for (std::thread& t : threads)
        t.join();
}

// Stores a value and reports whether it differed, so that setters can keep a finished result when
// the same value is set again.
template <typename T>
bool Change(T& AField, const T& AValue)
{
    if (AField == AValue)
        return false;
    AField = AValue;
    return true;
}
}

// Computes the crop frame in source pixels. ARatio is long side to short side, and the frame takes
// the picture's orientation. A ratio above the picture's own is bounded by the long side,
// otherwise the short side bounds it: 6000 x 4000 with ratio 2 and scale 1 gives 6000 x 3000 with
// Top 500, ratio 1.5 the whole picture. An empty picture or an unusable ratio or scale returns the
// rectangle as constructed.
TRect CalcClipRect(int32_t AWidth, int32_t AHeight, double ARatio, double AScale, int32_t ADX, int32_t ADY)
{
    TRect r;
    const int32_t W = AWidth, H = AHeight;
    if (std::min(W, H) <= 0 || !std::isfinite(ARatio) || !std::isfinite(AScale) || ARatio <= 0)
        return r;
    const double q = double(std::max(W, H)) / double(std::min(W, H));
    int32_t w, h;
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
    // Halving truncates towards zero, also for a frame larger than the picture.
    r.Left = (W - w) / 2 + ADX;
    r.Top = (H - h) / 2 + ADY;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    // An offset that pushes the frame over an edge moves it back with its size unchanged. The
    // right and bottom edges are handled last, so a frame wider than the picture ends flush right
    // with a negative Left: width 120 in 100 gives -20 to 100.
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

// ---- HSL ---------------------------------------------------------------

void RGBToHSL(TColor32 AColor, uint8_t& H, uint8_t& S, uint8_t& L)
{
    // All three results use 0..255, and a full hue circle is 255 steps, so red, green and blue sit
    // at 0, 85 and 170. The colour 200, 100, 50 gives H 14, S 153, L 125.
    const int r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int sum = mx + mn, d = mx - mn;
    L = uint8_t(sum / 2);
    // Greys have no hue, and leaving here keeps the divisions below away from zero: with d at
    // least 1, both sum and 510 - sum are positive wherever they divide.
    if (d == 0) {
        H = 0;
        S = 0;
        return;
    }
    S = uint8_t(sum <= 255 ? (d * 255 + sum / 2) / sum : (d * 255 + (510 - sum) / 2) / (510 - sum));
    // Hue in sixths of the circle, 0..255.
    auto div = [](int n, int m) { return n >= 0 ? (n + m / 2) / m : -((-n + m / 2) / m); };
    // div rounds halves away from zero for both signs, so hues on either side of a primary colour
    // are treated alike.
    int h;
    if (mx == r)
        h = div((g - b) * 255, 6 * d);
    else if (mx == g)
        h = 85 + div((b - r) * 255, 6 * d);
    else
        h = 170 + div((r - g) * 255, 6 * d);
    // Only the red branch can go negative, when blue exceeds green; the lowest value is -43, which
    // wraps to 212.
    if (h < 0)
        h += 255;
    H = uint8_t(std::clamp(h, 0, 255));
}

namespace {
// Traces one channel around the hue circle: it rises from m1 to m2 over the first sixth, stays at
// m2 up to one half, falls back until two thirds and stays at m1 for the rest. The comparisons are
// multiplied out so that no fractions are lost.
int HueToChannel(int m1, int m2, int h)   // h in 0..255 (one circle), m1/m2 in 0..255*255
{
    if (h < 0)
        h += 255;
    if (h > 255)
        h -= 255;
    if (h * 6 < 255)
        return m1 + ((m2 - m1) * h * 6 + 127) / 255;
    if (h * 2 < 255)
        return m2;
    if (h * 3 < 510)
        return m1 + ((m2 - m1) * (170 - h) * 6 + 127) / 255;
    return m1;
}
}

// Reverses RGBToHSL except for rounding. H 14, S 153, L 125 gives m2 = 51000 and m1 = 12750, and
// from them 200, 99, 50, where the colour first converted had green 100. Repeated conversions can
// therefore drift by a step.
TColor32 HSLToRGB(uint8_t H, uint8_t S, uint8_t L)
{
    if (S == 0)
        return Color32(L, L, L);
    // Work in 0..255*255 to keep the integer steps fine.
    const int l = L * 255, s = S;
    const int m2 = L <= 127 ? (l * (255 + s)) / 255 : l + s * 255 - (l * s) / 255;
    const int m1 = 2 * l - m2;
    // The hue passed on lies between -85 and 340, so the single wrap in HueToChannel is enough.
    auto ch = [&](int h) { return uint8_t(std::clamp((HueToChannel(m1, m2, h) + 127) / 255, 0, 255)); };
    return Color32(ch(H + 85), ch(H), ch(H - 85));
}

// ---- base stage --------------------------------------------------------

TQLGraphicTask::TQLGraphicTask(TQLTask* AParent, const QString& AName) : TQLTask(AParent, AName) {}

void TQLGraphicTask::SetSrcBitmap(const TBitmap32& ABitmap)
{
    FSrcBitmap = ABitmap;
    FHasSrc = true;
}

void TQLGraphicTask::SetDstBitmap(const TBitmap32& ABitmap)
{
    FDstBitmap = ABitmap;
    FHasDst = true;
}

// Drops the result but keeps the source. Without a result, Open can no longer skip the stage.
void TQLGraphicTask::Invalidate()
{
    FDstBitmap = TBitmap32();
    FHasDst = false;
}

void TQLGraphicTask::ClearSrc()
{
    FSrcBitmap = TBitmap32();
    FHasSrc = false;
}

// Fetches the source from the preceding sibling. A first stage, or one behind a sibling of another
// kind, keeps whatever source was set by hand.
void TQLGraphicTask::Open(bool& ASkip)
{
    const int idx = Index();
    TQLGraphicTask* prev = nullptr;
    if (Parent() && idx > 0)
        prev = dynamic_cast<TQLGraphicTask*>(Parent()->Items(idx - 1));
    if (prev)
        SetSrcBitmap(prev->DstBitmap());
    // An existing result counts only if the stage before was skipped too; if that one ran, its
    // output may have changed. Changing the third of five stages thus skips the first two and runs
    // the rest. The flag is kept because the next stage asks for it.
    ASkip = DstExist() && (idx <= 0 || (prev && prev->IsSkiped()));
    FIsSkiped = ASkip;
}

// The verdict rests on the result bitmap alone; the base call's return value is not used.
bool TQLGraphicTask::Validate(QString& AMsg)
{
    TQLTask::Validate(AMsg);
    return DstExist();
}

// Tells a source that was never assigned from one that was assigned but is empty. AMsg is put in
// front of the text, usually the stage name.
void TQLGraphicTask::CheckSrc(const QString& AMsg) const
{
    if (!FHasSrc)
        throw Exception(AMsg + QStringLiteral("Keine Bitmap zugeordnet."));
    if (FSrcBitmap.Empty())
        throw Exception(AMsg + QStringLiteral("Bitmap leer."));
}

// ---- file stages -------------------------------------------------------

TQLGraphicFileTask::TQLGraphicFileTask(TQLTask* AParent, const QString& AName) : TQLGraphicTask(AParent, AName) {}

void TQLGraphicFileTask::SetFileName(const QString& AValue)
{
    if (Change(FFileName, AValue))
        Invalidate();
}

// Each run gets a fresh stream, which the steps share until Close releases it. Steps must not
// touch FStream outside that span.
void TQLGraphicFileTask::Open(bool& ASkip)
{
    FStream = std::make_unique<TMemoryStream>();
    TQLGraphicTask::Open(ASkip);
}

void TQLGraphicFileTask::Close()
{
    FStream.reset();
    TQLGraphicTask::Close();
}

TQLGraphicLoadTask::TQLGraphicLoadTask(TQLTask* AParent, const QString& AName) : TQLGraphicFileTask(AParent, AName)
{
    // The steps run in the order added, and decoding relies on the stream filled by the first.
    // Decode is called when the step runs, not during construction, so the derived class's version
    // is reached.
    Add([this] { LoadFromFile(); }, QStringLiteral("LoadFromFile"));
    Add([this] { Decode(); }, QStringLiteral("LoadJpeg"));
}

void TQLGraphicLoadTask::Open(bool& ASkip) { TQLGraphicFileTask::Open(ASkip); }

// A stream event takes precedence over the file name. The position is reset afterwards because
// filling the stream may leave it at the end, while decoding reads from the start.
void TQLGraphicLoadTask::LoadFromFile()
{
    FStream->Clear();
    if (FOnStreamEvent)
        FOnStreamEvent(FStream.get());
    else if (!FFileName.isEmpty() && QFileInfo(FFileName).isFile())
        FStream->LoadFromFile(FFileName);
    else
        throw Exception(QStringLiteral("Fehler beim Lesen der Datei \"%1\"").arg(FFileName));
    FStream->SetPosition(0);
}

TQLGraphicLoadJpegTask::TQLGraphicLoadJpegTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicLoadTask(AParent, AName)
{
}

void TQLGraphicLoadJpegTask::Decode()
{
    if (FStream->Size() < 1)
        return;   // nothing supplied: the stage fails validation
    TBitmap32 bmp;
    try {
        QLib4GraphicLibJPEG::ReadJPEG(FStream.get(), bmp, 0);
    } catch (const EJPEGError& E) {
        // The decoder sees only a stream, so the file name is added to its error here.
        throw E.ForFile(FFileName);
    }
    SetDstBitmap(bmp);
}

TQLGraphicSaveTask::TQLGraphicSaveTask(TQLTask* AParent, const QString& AName) : TQLGraphicFileTask(AParent, AName) {}

void TQLGraphicSaveTask::Open(bool& ASkip)
{
    // The encode steps go in front of the writing step once.
    if (Count() == 0) {
        // This waits for the first Open because the derived class supplies the steps, and its
        // overrides cannot be reached from a base constructor. The count check keeps later runs
        // from adding them again.
        AddEncodeSteps();
        Add([this] { SaveToFile(); }, QStringLiteral("SaveToFile"));
    }
    TQLGraphicFileTask::Open(ASkip);
    // A save stage has no result bitmap of its own: it always writes.
    ASkip = false;
    // Open of the base class has already set the flag, so it is reset along with ASkip.
    FIsSkiped = false;
}

void TQLGraphicSaveTask::SaveToFile()
{
    // Encoding leaves the position behind the written data; the event must receive the stream from
    // its beginning.
    FStream->SetPosition(0);
    if (FOnStreamEvent) {
        FOnStreamEvent(FStream.get());
        return;
    }
    try {
        const QString folder = QFileInfo(FFileName).absolutePath();
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkann nicht angelegt werden.").arg(folder));
        // Written beside and renamed, so that a failure never leaves a
        // truncated picture under the final name.
        QSaveFile f(FFileName);
        QString reason;
        if (!RtlSaveFile::Save(f, FStream->Bytes(), &reason))
            throw Exception(reason);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Fehler beim Schreiben der Datei \"%1\"\r\n%2").arg(FFileName, e.Message()));
    }
}

// Replaces the base check, which would look for a result bitmap that a save stage does not
// produce. Output given to a stream event leaves no file to check, so it counts as done.
bool TQLGraphicSaveTask::Validate(QString& AMsg)
{
    if (FOnStreamEvent)
        return true;
    try {
        QLib4UtilsFiles::CheckFileState(FFileName, true);
    } catch (const Exception& e) {
        AMsg = e.Message();
        return false;
    }
    return true;
}

TQLGraphicSaveJpegTask::TQLGraphicSaveJpegTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicSaveTask(AParent, AName)
{
}

void TQLGraphicSaveJpegTask::SetQuality(int32_t AValue) { FQuality = std::clamp(AValue, 1, 100); }

// The two steps share FBitmap: the first converts the source to 24-bit RGB, which drops alpha, and
// the second compresses it into FStream for SaveToFile.
void TQLGraphicSaveJpegTask::AddEncodeSteps()
{
    Add(
        [this] {
            CheckSrc(QString());
            FBitmap = FSrcBitmap.Image().convertToFormat(QImage::Format_RGB888);
        },
        QStringLiteral("AssignToBitmap"));
    Add(
        [this] {
            // Embedding a colour profile goes through TQLJPEGImage; without one the encoder writes
            // straight from the bitmap. Both use the same quality.
            if (FProfile) {
                TQLJPEGImage jpeg;
                jpeg.SetBitmap(FBitmap);
                jpeg.SetProfile(FProfile);
                jpeg.SetSaveOptions(soProfile);
                jpeg.SetCompressionQuality(FQuality);
                jpeg.Save(FStream.get());
            } else
                QLib4GraphicLibJPEG::WriteJPEGFromBitmap(FBitmap, FStream.get(), FQuality);
        },
        QStringLiteral("CompressJpeg"));
}

void TQLGraphicSaveJpegTask::Close()
{
    FBitmap = QImage();
    TQLGraphicSaveTask::Close();
}

// ---- scale ---------------------------------------------------------------

TQLGraphicScaleTask::TQLGraphicScaleTask(TQLTask* AParent, const QString& AName) : TQLGraphicTask(AParent, AName) {}

void TQLGraphicScaleTask::SetBoundsRect(const TRect& AValue)
{
    if (Change(FBoundsRect, AValue))
        Invalidate();
}

void TQLGraphicScaleTask::SetBorderWidth(int32_t AValue)
{
    if (Change(FBorderWidth, AValue))
        Invalidate();
}

// A preview shows the whole picture and ignores the offset, so moving the frame need not discard
// it. Switching preview mode does discard the result, so the stored offset takes effect then.
void TQLGraphicScaleTask::SetDXrel(double AValue)
{
    if (Change(FDXrel, AValue) && !FPreviewMode)
        Invalidate();
}

void TQLGraphicScaleTask::SetDYrel(double AValue)
{
    if (Change(FDYrel, AValue) && !FPreviewMode)
        Invalidate();
}

void TQLGraphicScaleTask::SetScale(double AValue)
{
    if (Change(FScale, AValue))
        Invalidate();
}

void TQLGraphicScaleTask::SetRatio(double AValue)
{
    if (Change(FRatio, AValue))
        Invalidate();
}

void TQLGraphicScaleTask::SetPreviewMode(bool AValue)
{
    if (Change(FPreviewMode, AValue))
        Invalidate();
}

// Offsets are fractions of the shorter side, so a crop keeps its place at any resolution: 0.1 is
// 400 pixels on 6000 x 4000 and 40 on 600 x 400.
int32_t TQLGraphicScaleTask::DXpx() const
{
    return R(FDXrel * std::min(SrcWidth(), SrcHeight()));
}

int32_t TQLGraphicScaleTask::DYpx() const
{
    return R(FDYrel * std::min(SrcWidth(), SrcHeight()));
}

void TQLGraphicScaleTask::ExecuteChildren()
{
    CheckSrc(Name() + QStringLiteral(": "));
    TBitmap32 dst;
    if (FPreviewMode) {
        // The border is taken off all four sides: bounds of 800 x 600 with a border of 10 leave
        // 780 x 580. An empty bitmap is still set as the result when nothing fits, so the stage
        // counts as having run.
        TRect target{FBoundsRect.Left + FBorderWidth, FBoundsRect.Top + FBorderWidth,
                     FBoundsRect.Right - FBorderWidth, FBoundsRect.Bottom - FBorderWidth};
        // A view smaller than twice its border has no room for a picture.
        if (target.Right <= target.Left || target.Bottom <= target.Top) {
            SetDstBitmap(dst);
            return;
        }
        const TRect fit = FitRect(target, FSrcBitmap.Width(), FSrcBitmap.Height());
        if (fit.Width() <= 0 || fit.Height() <= 0) {
            SetDstBitmap(dst);
            return;
        }
        QLib4GraphicResample::Resample(FSrcBitmap, dst, fit.Width(), fit.Height(), TResamplerKind::rkDraft);
        SetDstBitmap(dst);
        return;
    }
    const TRect clip = CalcClipRect(FSrcBitmap.Width(), FSrcBitmap.Height(), FRatio, FScale, DXpx(), DYpx());
    // All-zero bounds mean "as large as the crop". The size found is stored, so later runs use it
    // until SetBoundsRect sets another.
    if (FBoundsRect.Left == 0 && FBoundsRect.Top == 0 && FBoundsRect.Right == 0 && FBoundsRect.Bottom == 0)
        FBoundsRect = Rect(0, 0, clip.Width(), clip.Height());
    if (FBoundsRect.Width() <= 0 || FBoundsRect.Height() <= 0 || clip.Width() <= 0 || clip.Height() <= 0) {
        SetDstBitmap(dst);
        return;
    }
    dst.SetSize(FBoundsRect.Width(), FBoundsRect.Height());
    // The grey stays visible wherever the fitted crop does not cover the bounds.
    dst.Clear(Color32(229, 229, 229));
    const TRect fit = FitRect(FBoundsRect, clip.Width(), clip.Height());
    QLib4GraphicResample::StretchTransfer(dst, fit, FBoundsRect, FSrcBitmap, clip, TResamplerKind::rkDraft);
    SetDstBitmap(dst);
}

// ---- quarter turn, free rotation -----------------------------------------

TQLGraphicRotate90Task::TQLGraphicRotate90Task(TQLTask* AParent, const QString& AName)
    : TQLGraphicTask(AParent, AName)
{
}

void TQLGraphicRotate90Task::SetAngle90(TAngle90 AValue)
{
    if (Change(FAngle90, AValue))
        Invalidate();
}

void TQLGraphicRotate90Task::ExecuteChildren()
{
    // Checked before the source, so a stage without a turn does not raise the missing-bitmap error
    // itself.
    if (FAngle90 == a0) {
        PassThrough();
        return;
    }
    CheckSrc(Name() + QStringLiteral(": "));
    TBitmap32 dst;
    QLib4GraphicResample::Rotate90(FSrcBitmap, dst, FAngle90);
    SetDstBitmap(dst);
}

TQLGraphicRotateTask::TQLGraphicRotateTask(TQLTask* AParent, const QString& AName) : TQLGraphicTask(AParent, AName) {}

void TQLGraphicRotateTask::SetAngleDeg(double AValue)
{
    if (Change(FAngleDeg, AValue))
        Invalidate();
}

void TQLGraphicRotateTask::ExecuteChildren()
{
    // Written as a negated comparison so that an angle that is not a number also passes the
    // picture through; turns of up to 0.1 degrees are treated as none.
    if (!(std::fabs(FAngleDeg) > 0.1)) {
        PassThrough();
        return;
    }
    CheckSrc(Name() + QStringLiteral(": "));
    // The input belongs to the stage before; it is copied only when its
    // alpha really needs setting (decoded camera pictures are opaque).
    TBitmap32 src = FSrcBitmap;
    // Reading through a const reference avoids detaching the pixel data just to look at it. The
    // scan stops at the first pixel that is not opaque.
    const TColor32* p = std::as_const(src).Bits();
    const int64_t n = int64_t(src.Width()) * src.Height();
    for (int64_t i = 0; i < n; ++i)
        if ((p[i] >> 24) != 0xFF) {
            src.ResetAlpha();
            break;
        }
    src.SetResampler(TResamplerKind::rkCubic);
    TBitmap32 dst;
    QLib4GraphicResample::RotateFill(src, dst, FAngleDeg);
    SetDstBitmap(dst);
}

// ---- saturation ----------------------------------------------------------

TQLGraphicHSLTask::TQLGraphicHSLTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicTask(AParent, AName), FGammaFunction(std::make_unique<TQLGammaGradFunction>())
{
    FGammaFunction->SetBound(50);
    for (int i = 0; i < 256; ++i)
        FLUTSaturation[size_t(i)] = uint8_t(i);
}

TQLGraphicHSLTask::~TQLGraphicHSLTask() = default;

void TQLGraphicHSLTask::SetSaturation100(int32_t AValue)
{
    if (Change(FSaturation100, AValue))
        Invalidate();
}

void TQLGraphicHSLTask::ExecuteChildren()
{
    if (FSaturation100 == 0) {
        PassThrough();
        return;
    }
    CheckSrc(Name() + QStringLiteral(": "));
    FGammaFunction->SetValue100(FSaturation100);
    // The curve is evaluated once per saturation level, so each pixel needs only a lookup. Values
    // outside 0..255 are clamped, and one that is not finite becomes 0.
    for (int i = 0; i < 256; ++i) {
        const double y = FGammaFunction->GetY(i / 255.0) * 255.0;
        FLUTSaturation[size_t(i)] = uint8_t(std::isfinite(y) ? std::clamp(R(y), 0, 255) : 0);
    }
    const int32_t w = FSrcBitmap.Width(), h = FSrcBitmap.Height();
    TBitmap32 dst(w, h);
    // Pixel pointers are taken once: a writable scan line per row would
    // detach the picture's data from several threads at once.
    const TColor32* src = std::as_const(FSrcBitmap).Bits();
    TColor32* out = dst.Bits();
    const auto& lut = FLUTSaturation;
    // The threads write separate rows and only read the source and the table, so no locking is
    // needed. Rows are addressed as y * w, computed in 64 bits.
    ForRows(h, int64_t(w) * h, [=, &lut](int32_t AFirst, int32_t AEnd) {
        // Pictures repeat colours a lot; remembering the last pixel saves
        // most of the conversions on flat areas.
        for (int32_t y = AFirst; y < AEnd; ++y) {
            const TColor32* s = src + int64_t(y) * w;
            TColor32* d = out + int64_t(y) * w;
            TColor32 lastIn = 0, lastOut = 0;   // alpha 0 never matches an input
            for (int32_t x = 0; x < w; ++x) {
                // Alpha is forced to opaque before the comparison, so even black differs from the
                // initial lastIn and is converted.
                const TColor32 c = s[x] | 0xFF000000u;
                if (c != lastIn) {
                    uint8_t H, S, L;
                    RGBToHSL(c, H, S, L);
                    lastOut = HSLToRGB(H, lut[S], L);
                    lastIn = c;
                }
                d[x] = lastOut;
            }
        }
    });
    SetDstBitmap(dst);
}

// ---- tone curves ---------------------------------------------------------

TQLGraphicGradationTask::TQLGraphicGradationTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicTask(AParent, AName), FGradation(std::make_unique<TQLGradation>())
{
}

TQLGraphicGradationTask::~TQLGraphicGradationTask() = default;

// The settings live in the gradation object, so this setter and the two below compare with its
// value instead of using Change.
void TQLGraphicGradationTask::SetIntensity100(TQLChannelTyp AChannel, int32_t AValue)
{
    if (FGradation->GetIntensity100(AChannel) == AValue)
        return;
    FGradation->SetIntensity100(AChannel, AValue);
    Invalidate();
}

void TQLGraphicGradationTask::SetContrast100(TQLChannelTyp AChannel, int32_t AValue)
{
    if (FGradation->GetContrast100(AChannel) == AValue)
        return;
    FGradation->SetContrast100(AChannel, AValue);
    Invalidate();
}

void TQLGraphicGradationTask::SetGamma100(TQLChannelTyp AChannel, int32_t AValue)
{
    if (FGradation->GetGamma100(AChannel) == AValue)
        return;
    FGradation->SetGamma100(AChannel, AValue);
    Invalidate();
}

void TQLGraphicGradationTask::ExecuteChildren()
{
    CheckSrc(Name() + QStringLiteral(": "));
    TBitmap32 dst;
    FGradation->Execute(FSrcBitmap, dst, false);
    SetDstBitmap(dst);
}

// ---- colour mode ---------------------------------------------------------

TQLGraphicColorSpaceTask::TQLGraphicColorSpaceTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicTask(AParent, AName), FGradation(std::make_unique<TQLGradation>())
{
}

TQLGraphicColorSpaceTask::~TQLGraphicColorSpaceTask() = default;

void TQLGraphicColorSpaceTask::SetColorspace(TQLColorSpace AValue)
{
    if (Change(FColorspace, AValue))
        Invalidate();
}

// AIndex must be a valid index into FSepia: 0 is the share common to all channels, 1 to 3 are
// added for red, green and blue.
void TQLGraphicColorSpaceTask::SetSepia(int AIndex, int32_t AValue)
{
    if (Change(FSepia[size_t(AIndex)], AValue))
        Invalidate();
}

void TQLGraphicColorSpaceTask::ExecuteChildren()
{
    if (FColorspace == csColor) {
        PassThrough();
        return;
    }
    CheckSrc(Name() + QStringLiteral(": "));
    // The gradation object is reused between runs; without clearing, the channel gammas of an
    // earlier sepia run would carry over into another mode.
    FGradation->Clear();
    if (FColorspace == csSepia) {
        // With the values 10, 20, 0 and -20 the channels get 30, 10 and -10.
        FGradation->GetChannel(ctRed).Gamma().SetValue100(FSepia[0] + FSepia[1]);
        FGradation->GetChannel(ctGreen).Gamma().SetValue100(FSepia[0] + FSepia[2]);
        FGradation->GetChannel(ctBlue).Gamma().SetValue100(FSepia[0] + FSepia[3]);
    }
    TBitmap32 dst;
    FGradation->Execute(FSrcBitmap, dst, true);
    SetDstBitmap(dst);
}

// ---- colour transform ----------------------------------------------------

TQLGraphicICCTransformTask::TQLGraphicICCTransformTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicTask(AParent, AName)
{
}

// Only the pointer is compared, so a transform altered in place keeps the old result until
// Invalidate is called. The object must still exist when the stage runs.
void TQLGraphicICCTransformTask::SetICCTransform(TQLICCTransform* AValue)
{
    if (Change(FICCTransform, AValue))
        Invalidate();
}

void TQLGraphicICCTransformTask::ExecuteChildren()
{
    if (!FICCTransform || !FICCTransform->IsValid() || FICCTransform->InOutEqual()) {
        PassThrough();
        return;
    }
    CheckSrc(Name() + QStringLiteral(": "));
    QImage out;
    FICCTransform->Execute(FSrcBitmap.Image(), out);
    SetDstBitmap(TBitmap32(out));
}

// ---- crop overlay --------------------------------------------------------

TQLGraphicSelectionTask::TQLGraphicSelectionTask(TQLTask* AParent, const QString& AName)
    : TQLGraphicTask(AParent, AName)
{
}

TColor TQLGraphicSelectionTask::Color() const
{
    return RGBColor(uint8_t(FColor32 >> 16), uint8_t(FColor32 >> 8), uint8_t(FColor32));
}

// Replaces the colour and keeps the alpha, which sets the strength of the overlay; SetAlpha does
// the reverse.
void TQLGraphicSelectionTask::SetColor(TColor AValue)
{
    uint8_t r, g, b;
    SplitColor(AValue, r, g, b);
    FColor32 = Color32(r, g, b, Alpha());
    Invalidate();
}

void TQLGraphicSelectionTask::SetAlpha(uint8_t AValue)
{
    FColor32 = (FColor32 & 0x00FFFFFFu) | (TColor32(AValue) << 24);
    Invalidate();
}

int32_t TQLGraphicSelectionTask::ShortSide() const { return std::min(SrcWidth(), SrcHeight()); }

// Finds how far the frame's centre may move before an edge meets the picture's edge, as a fraction
// of the shorter side. For 6000 x 4000, ratio 1.5 and scale 0.5 the frame is 3000 x 2000, leaving
// 3000 and 2000 pixels free; half of each over 4000 gives 0.375 and 0.25. Without a source both
// limits stay at 1.
void TQLGraphicSelectionTask::CalcMax(double& AMaxDX, double& AMaxDY) const
{
    AMaxDX = 1.0;
    AMaxDY = 1.0;
    const double W = SrcWidth(), H = SrcHeight();
    const double m = std::min(W, H);
    if (m <= 0)
        return;
    const double q = std::max(W, H) / m, S = FScale;
    double X, Y;
    if (FRatio < q) {
        X = W < H ? W - W * S : W - FRatio * S * H;
        Y = W < H ? H - FRatio * W * S : H - H * S;
    } else {
        X = W < H ? W - S * H / FRatio : W - W * S;
        Y = W < H ? H - H * S : H - W * S / FRatio;
    }
    AMaxDX = X / 2 / m;
    AMaxDY = Y / 2 / m;
}

double TQLGraphicSelectionTask::MaxDXrel() const
{
    double dx, dy;
    CalcMax(dx, dy);
    return dx;
}

double TQLGraphicSelectionTask::MaxDYrel() const
{
    double dx, dy;
    CalcMax(dx, dy);
    return dy;
}

namespace {
// The limit is used without its sign because std::clamp requires the lower bound not to exceed the
// upper, and a frame larger than the picture gives a negative maximum.
double Limit(double v, double AMax)
{
    if (!std::isfinite(v))
        return 0;
    const double m = std::fabs(AMax);
    return std::clamp(v, -m, m);
}
}

void TQLGraphicSelectionTask::SetDXrel(double AValue)
{
    FDXrel = Limit(AValue, MaxDXrel());
    Invalidate();
}

void TQLGraphicSelectionTask::SetDYrel(double AValue)
{
    FDYrel = Limit(AValue, MaxDYrel());
    Invalidate();
}

// The upper bound is applied last, so the scale never exceeds 1 even if the minimum does.
void TQLGraphicSelectionTask::SetScale(double AValue)
{
    if (!std::isfinite(AValue))
        AValue = 1.0;
    if (AValue < FMinScale)
        AValue = FMinScale;
    if (AValue > 1)
        AValue = 1;
    // The scale must be stored before the offsets are set again, since their limits are computed
    // from it. Going from 0.5 to 1 at the picture's own ratio brings both limits to 0; the offsets
    // become 0 and do not return when the scale shrinks again.
    FScale = AValue;
    SetDXrel(FDXrel);
    SetDYrel(FDYrel);
    Invalidate();
}

void TQLGraphicSelectionTask::SetMinScale(double AValue)
{
    FMinScale = AValue;
    SetScale(FScale);
}

void TQLGraphicSelectionTask::SetRatio(double AValue)
{
    FRatio = AValue;
    // Setting the unchanged scale again is done for its side effect: it fits the offsets to the
    // new ratio.
    SetScale(FScale);
    Invalidate();
}

int32_t TQLGraphicSelectionTask::DXpx() const { return R(FDXrel * ShortSide()); }
int32_t TQLGraphicSelectionTask::DYpx() const { return R(FDYrel * ShortSide()); }

// The offset is limited after conversion, so DXpx may return less than was set. Without a source
// there is no side to divide by, and the offset becomes 0.
void TQLGraphicSelectionTask::SetDXpx(int32_t AValue)
{
    const int32_t m = ShortSide();
    SetDXrel(m == 0 ? 0.0 : double(AValue) / m);
}

void TQLGraphicSelectionTask::SetDYpx(int32_t AValue)
{
    const int32_t m = ShortSide();
    SetDYrel(m == 0 ? 0.0 : double(AValue) / m);
}

void TQLGraphicSelectionTask::SetShow(bool AValue)
{
    FShow = AValue;
    Invalidate();
}

void TQLGraphicSelectionTask::SetPreviewMode(bool AValue)
{
    if (Change(FPreviewMode, AValue))
        Invalidate();
}

void TQLGraphicSelectionTask::SetAngle90(TAngle90 AValue)
{
    if (Change(FAngle90, AValue))
        Invalidate();
}

void TQLGraphicSelectionTask::SetAngleOffset(double AValue)
{
    if (Change(FAngleOffset, AValue))
        Invalidate();
}

namespace {
// Mixes a colour into a rectangle by the colour's alpha, after clipping it to the bitmap; empty
// rectangles do nothing. A channel of 200 under black with alpha 128 becomes (200 * 127 + 127) /
// 255 = 100. The result is always opaque.
void Blend(TBitmap32& ABitmap, const TRect& ARect, TColor32 AColor)
{
    const int32_t x0 = std::max(0, ARect.Left), x1 = std::min(ABitmap.Width(), ARect.Right);
    const int32_t y0 = std::max(0, ARect.Top), y1 = std::min(ABitmap.Height(), ARect.Bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint32_t a = AColor >> 24, ia = 255 - a;
    const uint32_t cr = ((AColor >> 16) & 0xFF) * a, cg = ((AColor >> 8) & 0xFF) * a, cb = (AColor & 0xFF) * a;
    for (int32_t y = y0; y < y1; ++y) {
        TColor32* p = ABitmap.ScanLine(y);
        for (int32_t x = x0; x < x1; ++x) {
            const TColor32 c = p[x];
            const uint32_t r = (((c >> 16) & 0xFF) * ia + cr + 127) / 255;
            const uint32_t g = (((c >> 8) & 0xFF) * ia + cg + 127) / 255;
            const uint32_t b = ((c & 0xFF) * ia + cb + 127) / 255;
            p[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}
}

void TQLGraphicSelectionTask::ExecuteChildren()
{
    // The overlay is for viewing only; outside preview mode the picture must reach the next stage
    // unmarked.
    if (!FPreviewMode) {
        PassThrough();
        return;
    }
    CheckSrc(Name() + QStringLiteral(": "));
    // A deep copy is needed because the shading and the painter write in place, and the source is
    // also the result of the stage before.
    TBitmap32 dst(FSrcBitmap.Image().copy());
    const int32_t W = dst.Width(), H = dst.Height();
    // This is the calculation the scale stage uses, so equal ratio, scale and offsets show the
    // frame that will be cut.
    const TRect clip = CalcClipRect(W, H, FRatio, FScale, DXpx(), DYpx());
    if (FShow) {
        // Shades everything outside the frame. The upper and lower strips span the full width and
        // the side strips only the frame's height, so no pixel is blended twice.
        Blend(dst, Rect(0, 0, W, clip.Top), FColor32);
        Blend(dst, Rect(0, clip.Bottom, W, H), FColor32);
        Blend(dst, Rect(0, clip.Top, clip.Left, clip.Bottom), FColor32);
        Blend(dst, Rect(clip.Right, clip.Top, W, clip.Bottom), FColor32);
    }
    if (FOnDrawCustom) {
        // The inner scope ends the painter before the bitmap it draws on is handed over as the
        // result.
        QPainter painter(&dst.Image());
        FOnDrawCustom(painter, clip, FAngleOffset);
    }
    SetDstBitmap(dst);
}
}
