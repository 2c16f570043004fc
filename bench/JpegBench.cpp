// Speed of the picture routines against what the machine can do at best:
// ReadJPEG/WriteJPEG against libjpeg-turbo's own TurboJPEG decode/encode of
// the same 24-megapixel pictures, and our cubic reduction to a long side of
// 2000 pixels against libvips (one thread) and ImageMagick (Catrom); besides,
// the draft reduction, the turns and lcms2's transform of the reduced picture.
//
// The pictures are made here from real camera samples: enlarged to 6000 x
// 4000 (and 4000 x 6000), given a fine texture so that the entropy data is
// camera-like, and encoded by TurboJPEG at quality 95, 4:2:0.
//
// libvips and ImageMagick are loaded at run time when they are installed
// (libvips42, libmagickcore-6.q16-6); without them their lines are skipped.
// Every line runs three times; at the end the ratios of the medians (ours /
// reference) are printed.
#include "BenchPictures.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QByteArray>
#include <QFile>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>
#include <turbojpeg.h>

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace QLib4GraphicUtils;
using namespace QLib4GraphicLibJPEG;
using namespace QLib4GraphicResample;

namespace {

// One test picture in both forms the benchmarks need: Jpeg feeds the decoders, Decoded feeds the
// encoders, reductions and turns. Ours and the reference therefore start from the same bytes or
// the same pixels.
struct TPicture {
    std::string Name;
    QByteArray Jpeg;       // 24 MP, quality 95
    TBitmap32 Decoded;     // its full decode
};

// The static vector lives until the process ends. The registered benchmarks keep plain pointers to
// its elements, so every picture must be added before the first one is registered; a later
// push_back could move the elements and leave those pointers dangling.
std::vector<TPicture>& Pictures()
{
    static std::vector<TPicture> p;
    return p;
}

// Returns false and adds nothing when PhotoJpeg yields no bytes, which main takes as a missing
// sample. Otherwise the picture is encoded, decoded once and moved into the list, all before any
// timing.
bool MakePicture(const char* AFile, int AWidth, int AHeight, const char* AName)
{
    TPicture pic;
    pic.Name = AName;
    pic.Jpeg = FxBench::PhotoJpeg(AFile, AWidth, AHeight, 95);
    if (pic.Jpeg.isEmpty())
        return false;
    TMemoryStream js(pic.Jpeg);
    // Scale 0 is the full size (1:1). The pixels come from our own decoder, and both sides of each
    // encode and resize comparison work on this one result.
    ReadJPEG(&js, pic.Decoded, 0);
    Pictures().push_back(std::move(pic));
    return true;
}

// --- ours

void BM_ReadJPEG(benchmark::State& AState, const TPicture* APic, int AScale)
{
    // Kept outside the loop so that the iterations decode into the same bitmap; the untimed decode
    // below gives it its size first, so the first allocation is not counted as decoding.
    TBitmap32 b;
    {
        TMemoryStream warm(APic->Jpeg);
        ReadJPEG(&warm, b, AScale);
    }
    for (auto _ : AState) {
        TMemoryStream ms(APic->Jpeg);
        ReadJPEG(&ms, b, AScale);
        // Tells the compiler that the result is used, so that it cannot drop the work being
        // measured.
        benchmark::DoNotOptimize(b.Bits());
    }
}

void BM_WriteJPEG(benchmark::State& AState, const TPicture* APic)
{
    for (auto _ : AState) {
        // A new stream for each iteration, so the growth of the output memory is part of the time.
        // BM_TurboEncode likewise starts each round without a buffer.
        TMemoryStream ms;
        WriteJPEG(APic->Decoded, &ms, 90);
        benchmark::DoNotOptimize(ms.Memory());
    }
}

void BM_Resize(benchmark::State& AState, const TPicture* APic, TResamplerKind AKind)
{
    const TBitmap32& src = APic->Decoded;
    // The longer side becomes 2000 and the other follows: 6000 x 4000 gives f = 1/3, hence 2000 x
    // 1333 (1333.33 rounded); the portrait picture gives 1333 x 2000. The vips and Magick
    // benchmarks use the same factor, so the results are comparable.
    const double f = 2000.0 / std::max(src.Width(), src.Height());
    const int w = int(std::lrint(src.Width() * f)), h = int(std::lrint(src.Height() * f));
    TBitmap32 dst;
    Resample(src, dst, w, h, AKind);
    for (auto _ : AState) {
        Resample(src, dst, w, h, AKind);
        benchmark::DoNotOptimize(dst.Bits());
    }
}

void BM_RotateFill(benchmark::State& AState, const TPicture* APic)
{
    TBitmap32 src;
    const double f = 2000.0 / std::max(APic->Decoded.Width(), APic->Decoded.Height());
    // The reduction happens before the loop: what is timed is turning a 2000 x 1333 picture, not
    // one of 24 megapixels.
    Resample(APic->Decoded, src, int(std::lrint(APic->Decoded.Width() * f)),
             int(std::lrint(APic->Decoded.Height() * f)), TResamplerKind::rkCubic);
    // RotateFill is given no resampler in its call; the choice is set on the source bitmap
    // instead. It has to be made before the first RotateFill.
    src.SetResampler(TResamplerKind::rkCubic);
    TBitmap32 dst;
    RotateFill(src, dst, 3.5);
    for (auto _ : AState) {
        RotateFill(src, dst, 3.5);
        benchmark::DoNotOptimize(dst.Bits());
    }
}

void BM_Rotate90(benchmark::State& AState, const TPicture* APic)
{
    TBitmap32 dst;
    // Turns the full 24-megapixel picture, unlike BM_RotateFill. This first call, outside the
    // timing, brings dst to the swapped size, 4000 x 6000 for the landscape.
    Rotate90(APic->Decoded, dst, a90);
    for (auto _ : AState) {
        Rotate90(APic->Decoded, dst, a90);
        benchmark::DoNotOptimize(dst.Bits());
    }
}

// The colour transform of the reduced picture with lcms2 directly (sRGB to
// an Adobe RGB (1998) built from its primaries), BGRA with alpha copied, one
// context: what the pipeline's transform stage costs on a view.
void BM_Lcms2Transform(benchmark::State& AState, const TPicture* APic)
{
    TBitmap32 src;
    const double f = 2000.0 / std::max(APic->Decoded.Width(), APic->Decoded.Height());
    Resample(APic->Decoded, src, int(std::lrint(APic->Decoded.Width() * f)),
             int(std::lrint(APic->Decoded.Height() * f)), TResamplerKind::rkCubic);
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE in = cmsCreate_sRGBProfileTHR(ctx);
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563/256 is 2.19921875, the gamma of Adobe RGB (1998). One curve serves all three channels,
    // so it is freed once below and not once per entry of the array.
    cmsToneCurve* gamma = cmsBuildGamma(ctx, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE out = cmsCreateRGBProfileTHR(ctx, &white, &primaries, curves);
    // Both sides are 8-bit BGRA, the layout of the bitmaps. Without cmsFLAGS_COPY_ALPHA lcms2
    // would leave the fourth byte of each output pixel unwritten.
    cmsHTRANSFORM t = cmsCreateTransformTHR(ctx, in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                            cmsFLAGS_COPY_ALPHA);
    TBitmap32 dst(src.Width(), src.Height());
    // cmsDoTransform counts pixels, not bytes: 2000 x 1333 makes 2,666,000. The picture goes
    // through in one call, which relies on its rows following each other without padding.
    const cmsUInt32Number n = cmsUInt32Number(src.Width()) * cmsUInt32Number(src.Height());
    if (!t) {
        AState.SkipWithError("no transform");
    } else {
        cmsDoTransform(t, src.Bits(), dst.Bits(), n);
        for (auto _ : AState) {
            cmsDoTransform(t, src.Bits(), dst.Bits(), n);
            benchmark::DoNotOptimize(dst.Bits());
        }
        cmsDeleteTransform(t);
    }
    // Everything here was created in ctx, so the context goes last, after the transform, the
    // profiles and the curve.
    cmsCloseProfile(out);
    cmsCloseProfile(in);
    cmsFreeToneCurve(gamma);
    cmsDeleteContext(ctx);
}

// --- libjpeg-turbo's own

void BM_TurboDecode(benchmark::State& AState, const TPicture* APic, int AScale)
{
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(APic->Jpeg.constData()),
                        (unsigned long)APic->Jpeg.size(), &w, &h, &sub, &cs);
    // Rounds up, as libjpeg does for scaled output: 4000 rows at 1:8 give (4000 + 7) >> 3 = 500,
    // and 4001 would give 501. TurboJPEG picks the largest scaling factor that fits the size asked
    // for, so a size one pixel too small would make it choose a smaller scale.
    const int sw = (w + (1 << AScale) - 1) >> AScale, sh = (h + (1 << AScale) - 1) >> AScale;
    std::vector<unsigned char> out(size_t(sw) * size_t(sh) * 4);
    // An untimed first decode touches all pages of the output buffer, as the warm-up in
    // BM_ReadJPEG does. The handle is also reused by all iterations.
    tjDecompress2(tj, reinterpret_cast<const unsigned char*>(APic->Jpeg.constData()),
                  (unsigned long)APic->Jpeg.size(), out.data(), sw, sw * 4, sh, TJPF_BGRA, 0);
    for (auto _ : AState) {
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(APic->Jpeg.constData()),
                      (unsigned long)APic->Jpeg.size(), out.data(), sw, sw * 4, sh, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

void BM_TurboEncode(benchmark::State& AState, const TPicture* APic)
{
    tjhandle tj = tjInitCompress();
    const TBitmap32& b = APic->Decoded;
    for (auto _ : AState) {
        // A null buffer makes tjCompress2 allocate one itself, which must be released with tjFree
        // in the same iteration.
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, reinterpret_cast<const unsigned char*>(b.Bits()), b.Width(), b.Width() * 4, b.Height(),
                    TJPF_BGRA, &buf, &size, TJSAMP_420, 90, 0);
        benchmark::DoNotOptimize(buf);
        tjFree(buf);
    }
    tjDestroy(tj);
}

// The plain libjpeg API with ReadJPEG's settings (float DCT, no fancy
// upsampling) from memory into a ready buffer: what our binding adds on top.
void BM_LibjpegSameSettings(benchmark::State& AState, const TPicture* APic, int AScale)
{
    std::vector<unsigned char> out;
    // One complete decode with a decompressor of its own, created and destroyed on each call, so
    // that setup and teardown are in the time.
    auto decode = [&] {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report through it.
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(APic->Jpeg.constData()),
                     (unsigned long)APic->Jpeg.size());
        jpeg_read_header(&d, TRUE);
        // These settings must stand between jpeg_read_header, which fills in the defaults and
        // would overwrite them, and jpeg_start_decompress, which fixes the output size from them.
        // JCS_EXT_BGRA is an extension of libjpeg-turbo.
        d.out_color_space = JCS_EXT_BGRA;
        d.scale_num = 1;
        d.scale_denom = 1u << AScale;
        d.dct_method = JDCT_FLOAT;
        d.do_fancy_upsampling = FALSE;
        d.do_block_smoothing = FALSE;
        jpeg_start_decompress(&d);
        const size_t stride = size_t(d.output_width) * 4;
        // At 1:1 the landscape needs 24,000 bytes per row and 96 MB in all. The size is the same
        // on each call, so only the first, untimed one allocates.
        out.resize(stride * d.output_height);
        // jpeg_read_scanlines may deliver fewer rows than asked for, so the loop follows
        // output_scanline, which the library advances, and rebuilds the row pointers each time.
        // With 500 rows at 1:8, the last request can ask for at most the 4 that remain after 31 x
        // 16.
        while (d.output_scanline < d.output_height) {
            JSAMPROW rows[16];
            const unsigned n = std::min(16u, d.output_height - d.output_scanline);
            for (unsigned i = 0; i < n; ++i)
                rows[i] = out.data() + (d.output_scanline + i) * stride;
            jpeg_read_scanlines(&d, rows, n);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
    };
    decode();
    for (auto _ : AState) {
        decode();
        benchmark::DoNotOptimize(out.data());
    }
}

// --- libvips, loaded at run time, one thread

struct TVips {
    using New = void* (*)(const void*, size_t, int, int, int, int);
    using Resize = int (*)(void*, void**, double, ...);
    using WriteMem = void* (*)(void*, size_t*);
    using Unref = void (*)(void*);
    using Free = void (*)(void*);
    New NewFromMemory = nullptr;
    Resize DoResize = nullptr;
    WriteMem WriteToMemory = nullptr;
    Unref ObjectUnref = nullptr;
    Free GFree = nullptr;
    // Set only at the end of the constructor, so each early return leaves it false. BM_VipsCubic
    // does not test it: main must register that benchmark only when it is true.
    bool Ok = false;

    // Looks up the functions by name, so the program starts without libvips installed. The
    // libraries are not closed again, which keeps the function pointers valid for the rest of the
    // process.
    TVips()
    {
        void* lib = dlopen("libvips.so.42", RTLD_NOW | RTLD_GLOBAL);
        void* gobj = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!lib || !gobj || !glib)
            return;
        auto init = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "vips_init"));
        auto conc = reinterpret_cast<void (*)(int)>(dlsym(lib, "vips_concurrency_set"));
        auto cache = reinterpret_cast<void (*)(int)>(dlsym(lib, "vips_cache_set_max"));
        NewFromMemory = reinterpret_cast<New>(dlsym(lib, "vips_image_new_from_memory"));
        DoResize = reinterpret_cast<Resize>(dlsym(lib, "vips_resize"));
        WriteToMemory = reinterpret_cast<WriteMem>(dlsym(lib, "vips_image_write_to_memory"));
        ObjectUnref = reinterpret_cast<Unref>(dlsym(gobj, "g_object_unref"));
        GFree = reinterpret_cast<Free>(dlsym(glib, "g_free"));
        if (!init || !conc || !cache || !NewFromMemory || !DoResize || !WriteToMemory || !ObjectUnref || !GFree)
            return;
        if (init("JpegBench") != 0)
            return;
        // One thread, to match our side. The operation cache is switched off, as vips would
        // otherwise answer a repeated resize of the same image from its cache.
        conc(1);
        cache(0);
        Ok = true;
    }
};

TVips& Vips()
{
    static TVips v;
    return v;
}

void BM_VipsCubic(benchmark::State& AState, const TPicture* APic)
{
    TVips& v = Vips();
    const TBitmap32& src = APic->Decoded;
    const double f = 2000.0 / std::max(src.Width(), src.Height());
    constexpr int kFormatUchar = 0, kKernelCubic = 2;
    for (auto _ : AState) {
        // Wraps the pixels without copying them, so the source must outlive the image; Pictures()
        // holds it for the whole run.
        void* in = v.NewFromMemory(src.Bits(), size_t(src.Width()) * size_t(src.Height()) * 4, src.Width(),
                                   src.Height(), 4, kFormatUchar);
        void* out = nullptr;
        // The options of this variadic call are name and value pairs closed by a null pointer.
        // vips only sets up the computation here.
        if (!in || v.DoResize(in, &out, f, "kernel", kKernelCubic, nullptr) != 0) {
            AState.SkipWithError("vips_resize failed");
            break;
        }
        size_t n = 0;
        // Here the pixels are really computed, so this call must stay inside the timed loop. The
        // returned memory belongs to the caller and is released with g_free.
        void* mem = v.WriteToMemory(out, &n);
        benchmark::DoNotOptimize(mem);
        v.GFree(mem);
        v.ObjectUnref(out);
        v.ObjectUnref(in);
    }
}

// --- ImageMagick 6 (MagickCore), loaded at run time

struct TMagick {
    using Genesis = void (*)(const char*, int);
    using AcquireEx = void* (*)();
    using DestroyEx = void* (*)(void*);
    using Constitute = void* (*)(size_t, size_t, const char*, int, const void*, void*);
    using ResizeImg = void* (*)(const void*, size_t, size_t, int, double, void*);
    using DestroyImg = void* (*)(void*);
    AcquireEx AcquireException = nullptr;
    DestroyEx DestroyException = nullptr;
    Constitute ConstituteImage = nullptr;
    ResizeImg ResizeImage = nullptr;
    DestroyImg DestroyImage = nullptr;
    bool Ok = false;

    TMagick()
    {
        // Must come before MagickCoreGenesis, as ImageMagick reads its limits from the environment
        // when it starts. The final 1 overrides a value the user may have set.
        setenv("MAGICK_THREAD_LIMIT", "1", 1);
        void* lib = dlopen("libMagickCore-6.Q16.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            return;
        auto genesis = reinterpret_cast<Genesis>(dlsym(lib, "MagickCoreGenesis"));
        AcquireException = reinterpret_cast<AcquireEx>(dlsym(lib, "AcquireExceptionInfo"));
        DestroyException = reinterpret_cast<DestroyEx>(dlsym(lib, "DestroyExceptionInfo"));
        ConstituteImage = reinterpret_cast<Constitute>(dlsym(lib, "ConstituteImage"));
        ResizeImage = reinterpret_cast<ResizeImg>(dlsym(lib, "ResizeImage"));
        DestroyImage = reinterpret_cast<DestroyImg>(dlsym(lib, "DestroyImage"));
        if (!genesis || !AcquireException || !DestroyException || !ConstituteImage || !ResizeImage || !DestroyImage)
            return;
        // The 0 asks ImageMagick not to install signal handlers of its own.
        genesis("JpegBench", 0);
        Ok = true;
    }
};

TMagick& Magick()
{
    static TMagick m;
    return m;
}

void BM_MagickCatrom(benchmark::State& AState, const TPicture* APic)
{
    TMagick& m = Magick();
    const TBitmap32& src = APic->Decoded;
    const double f = 2000.0 / std::max(src.Width(), src.Height());
    const size_t w = size_t(std::lrint(src.Width() * f)), h = size_t(std::lrint(src.Height() * f));
    // Values of ImageMagick 6's own enums, written out because its headers are not included; they
    // must agree with the library that is loaded.
    constexpr int kCharPixel = 1, kCatromFilter = 11;
    void* ex = m.AcquireException();
    // The picture is handed over once; the resize is what is timed.
    void* img = m.ConstituteImage(size_t(src.Width()), size_t(src.Height()), "BGRA", kCharPixel, src.Bits(), ex);
    if (!img) {
        AState.SkipWithError("ConstituteImage failed");
        m.DestroyException(ex);
        return;
    }
    for (auto _ : AState) {
        void* out = m.ResizeImage(img, w, h, kCatromFilter, 1.0, ex);
        if (!out) {
            // SkipWithError does not end the loop by itself, hence the break; the picture and the
            // exception record are still released below.
            AState.SkipWithError("ResizeImage failed");
            break;
        }
        m.DestroyImage(out);
    }
    m.DestroyImage(img);
    m.DestroyException(ex);
}

// --- the ratio table

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that output sent to a file has no escape codes in it.
    TRatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    // With repetitions the median counts, else the single run.
    void ReportRuns(const std::vector<Run>& AReports) override
    {
        for (const Run& r : AReports) {
            // A failed run leaves no time behind, and main then omits the ratios that need it.
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && r.run_type != Run::RT_Iteration)
                continue;
            std::string name = r.run_name.str();
            // The library appends its settings to the name:
            // "ReadJPEG/landscape/1:2/repeats:3/real_time" becomes "ReadJPEG/landscape/1:2", the
            // key that main's pairs use. The "3" must agree with Repetitions(3) in main, or no
            // ratio finds its times.
            for (const std::string cut : {"/repeats:3", "/real_time"})
                if (const size_t at = name.find(cut); at != std::string::npos)
                    name.erase(at, cut.size());
            // A median always replaces what is stored, while a single run is stored only as long
            // as no median is known for that name.
            if (median || !Medians.count(name)) {
                Times[name] = r.GetAdjustedRealTime();
                CpuTimes[name] = r.GetAdjustedCPUTime();
            }
            if (median)
                Medians.insert(name);
        }
        // Hands the runs on to the base class, which prints the usual table.
        ConsoleReporter::ReportRuns(AReports);
    }
    std::set<std::string> Medians;
    std::map<std::string, double> Times;
    std::map<std::string, double> CpuTimes;
};

}   // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!MakePicture("sample1.jpg", 6000, 4000, "landscape") || !MakePicture("samples/has-lens-info.jpg", 4000, 6000, "portrait")) {
        std::fprintf(stderr, "JpegBench needs the camera samples of golang-github-rwcarlsen-goexif-dev\n");
        return 1;
    }
    // Single-threaded pairs compare CPU time, which a busy machine disturbs
    // less; libvips computes on a worker thread, so it compares real time.
    struct TPair {
        // Ours and Reference are benchmark names and must match the registered ones letter for
        // letter; a pair with an unknown name is silently left out of the table.
        std::string Ours, Reference, Label;
        bool RealTime = false;
    };
    std::vector<TPair> pairs;
    auto reg = [](const std::string& AName, auto AFn) {
        return benchmark::RegisterBenchmark(AName.c_str(), AFn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    };
    // The libraries are loaded here, before any benchmark runs, so their start is not part of a
    // measurement.
    const bool vips = Vips().Ok;
    const bool magick = Magick().Ok;
    for (const TPicture& pic : Pictures()) {
        // The lambdas run only in RunSpecifiedBenchmarks, long after this loop, so they copy the
        // pointer and the scale instead of referring to loop variables.
        const TPicture* p = &pic;
        // Scales 1:1, 1:2, 1:4 and 1:8. Each gives two ratios, against TurboJPEG and against plain
        // libjpeg, so two pictures make 16 decode lines.
        for (int s = 0; s <= 3; ++s) {
            const std::string suffix = pic.Name + "/1:" + std::to_string(1 << s);
            reg("ReadJPEG/" + suffix, [p, s](benchmark::State& st) { BM_ReadJPEG(st, p, s); });
            reg("TurboDecode/" + suffix, [p, s](benchmark::State& st) { BM_TurboDecode(st, p, s); });
            reg("LibjpegSameSettings/" + suffix, [p, s](benchmark::State& st) { BM_LibjpegSameSettings(st, p, s); });
            pairs.push_back({"ReadJPEG/" + suffix, "TurboDecode/" + suffix, "decode " + suffix + " vs TurboJPEG"});
            pairs.push_back({"ReadJPEG/" + suffix, "LibjpegSameSettings/" + suffix,
                             "decode " + suffix + " vs libjpeg, same settings"});
        }
        reg("WriteJPEG/" + pic.Name, [p](benchmark::State& st) { BM_WriteJPEG(st, p); });
        reg("TurboEncode/" + pic.Name, [p](benchmark::State& st) { BM_TurboEncode(st, p); });
        pairs.push_back({"WriteJPEG/" + pic.Name, "TurboEncode/" + pic.Name, "encode q90 " + pic.Name + " vs TurboJPEG"});
        reg("CubicTo2000/" + pic.Name, [p](benchmark::State& st) { BM_Resize(st, p, TResamplerKind::rkCubic); });
        reg("DraftTo2000/" + pic.Name, [p](benchmark::State& st) { BM_Resize(st, p, TResamplerKind::rkDraft); });
        if (vips) {
            reg("VipsCubicTo2000/" + pic.Name, [p](benchmark::State& st) { BM_VipsCubic(st, p); });
            pairs.push_back({"CubicTo2000/" + pic.Name, "VipsCubicTo2000/" + pic.Name,
                             "cubic to 2000 " + pic.Name + " vs libvips (1 thread, real time)", true});
        }
        if (magick) {
            reg("MagickCatromTo2000/" + pic.Name, [p](benchmark::State& st) { BM_MagickCatrom(st, p); });
            pairs.push_back({"CubicTo2000/" + pic.Name, "MagickCatromTo2000/" + pic.Name,
                             "cubic to 2000 " + pic.Name + " vs ImageMagick Catrom (1 thread)"});
        }
        // These three have no reference here and so no pair; like the draft reduction, they appear
        // only in the benchmark's own table.
        reg("Lcms2Transform2000/" + pic.Name, [p](benchmark::State& st) { BM_Lcms2Transform(st, p); });
        reg("Rotate90/" + pic.Name, [p](benchmark::State& st) { BM_Rotate90(st, p); });
        reg("RotateFill2000/" + pic.Name, [p](benchmark::State& st) { BM_RotateFill(st, p); });
    }
    for (const TPicture& pic : Pictures())
        std::printf("%s: %d x %d, %.1f MB JPEG\n", pic.Name.c_str(), pic.Decoded.Width(), pic.Decoded.Height(),
                    pic.Jpeg.size() / 1e6);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / reference, CPU time unless noted; below 1 is faster):\n");
    for (const TPair& pr : pairs) {
        const auto& times = pr.RealTime ? reporter.Times : reporter.CpuTimes;
        const auto a = times.find(pr.Ours), b = times.find(pr.Reference);
        // A ratio needs both times and a reference above zero. 60 ms of ours against 50 ms prints
        // 1.200, that is 20 percent slower.
        if (a != times.end() && b != times.end() && b->second > 0)
            std::printf("  %-60s %6.3f\n", pr.Label.c_str(), a->second / b->second);
    }
    if (!vips)
        std::printf("  (libvips not installed: no comparison)\n");
    if (!magick)
        std::printf("  (ImageMagick not installed: no comparison)\n");
    benchmark::Shutdown();
    return 0;
}
