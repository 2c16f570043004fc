// The picture pipeline against the best the machine can do: libjpeg-turbo's
// own decode (and encode) of the same pictures, made from a real camera
// sample. Each benchmark reports the pipeline's time per picture and its
// ratio to libjpeg-turbo alone. A view, with the colour transform to the
// monitor's profile, must be ready in under 20 ms.
#include "BenchPictures.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include "Platform/MemoryTuning.h"
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

using namespace QLib4GraphicBitmapCache;
using namespace QLib4GraphicUtils;

namespace {
// The camera sample every benchmark works on, at the size asked for.
QByteArray CameraJpeg(int w, int h) { return FxBench::PhotoJpeg("sample1.jpg", w, h, 90); }

double TurboDecodeSeconds(const QByteArray& AJpeg)
{
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(AJpeg.constData()), AJpeg.size(), &w, &h, &sub, &cs);
    std::vector<unsigned char> out(size_t(w) * h * 4);
    const auto t0 = std::chrono::steady_clock::now();
    tjDecompress2(tj, reinterpret_cast<const unsigned char*>(AJpeg.constData()), AJpeg.size(), out.data(), w, 0, h,
                  TJPF_BGRA, TJFLAG_FASTDCT);
    const auto t1 = std::chrono::steady_clock::now();
    tjDestroy(tj);
    return std::chrono::duration<double>(t1 - t0).count();
}

// libjpeg-turbo's encode of the picture that AJpeg holds (decoded first,
// untimed): the reference encodes what the pipeline encoded.
double TurboEncodeSeconds(const QByteArray& AJpeg, int AQuality)
{
    tjhandle dec = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    tjDecompressHeader3(dec, reinterpret_cast<const unsigned char*>(AJpeg.constData()), AJpeg.size(), &w, &h, &sub, &cs);
    std::vector<unsigned char> px(size_t(w) * h * 4);
    tjDecompress2(dec, reinterpret_cast<const unsigned char*>(AJpeg.constData()), AJpeg.size(), px.data(), w, 0, h,
                  TJPF_BGRA, 0);
    tjDestroy(dec);
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const auto t0 = std::chrono::steady_clock::now();
    tjCompress2(tj, px.data(), w, 0, h, TJPF_BGRA, &buf, &size, TJSAMP_420, AQuality, 0);
    const auto t1 = std::chrono::steady_clock::now();
    tjFree(buf);
    tjDestroy(tj);
    return std::chrono::duration<double>(t1 - t0).count();
}
}

// A cache of a 1000 x 700 view that is asked for picture 1 and serves its
// stored view JPEG from memory.
static void ServeOneView(TQLBitmapCache& ACache, const QByteArray& AJpeg)
{
    ACache.SetBoundsRect(Rect(0, 0, 1000, 700));
    ACache.SetOnLoadFromStream([&AJpeg](int32_t, TStream* AStream, TQLLoadResult& AResult) {
        AStream->WriteBytes(AJpeg);
        AResult = lrOK;
    });
    ACache.AddRef(1, 1);
}

// Paging to a picture: the stored view JPEG (1600 x 1067) decoded, fitted
// into a 1000 x 700 view, transformed from sRGB to the monitor's profile (a
// wide-gamut display, Adobe RGB here) and overlaid with its crop frame.
static void BM_ViewOfAPicture(benchmark::State& state)
{
    const QByteArray jpeg = CameraJpeg(1600, 1067);
    if (jpeg.isEmpty()) {
        state.SkipWithError("needs the camera samples");
        return;
    }
    TQLICCProfile srgb, monitor;
    srgb.Make_sRGB();
    monitor.Make_AdobeRGB1998();
    TQLICCTransform toMonitor;
    toMonitor.SetInProfile(&srgb);
    toMonitor.SetOutProfile(&monitor);
    TQLBitmapCache cache(10);
    cache.SetICCTransform(&toMonitor);
    ServeOneView(cache, jpeg);
    TQLBitmapItem* item = cache.GetBitmapItem(1);
    item->SetSaturation100(10);
    double ours = 0, turbo = 0;
    for (auto _ : state) {
        item->Clear();
        item->SetGamma100(QLib4GraphicUtils::ctMaster, 5);
        const auto t0 = std::chrono::steady_clock::now();
        cache.Update();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        turbo += TurboDecodeSeconds(jpeg);
        if (item->State() != isOK)
            state.SkipWithError(item->ErrorMsg().toStdString().c_str());
    }
    const double ms = ours / double(state.iterations()) * 1000;
    state.counters["ms"] = ms;
    state.counters["ratio_to_turbo_decode"] = ours / turbo;
    state.SetLabel(ms < 20 ? "target < 20 ms: met" : "target < 20 ms: MISSED");
}
BENCHMARK(BM_ViewOfAPicture)->Unit(benchmark::kMillisecond);

// A correction on the picture in view: only the later stages rerun.
static void BM_SaturationChangeOnAView(benchmark::State& state)
{
    const QByteArray jpeg = CameraJpeg(1600, 1067);
    if (jpeg.isEmpty()) {
        state.SkipWithError("needs the camera samples");
        return;
    }
    TQLBitmapCache cache(10);
    ServeOneView(cache, jpeg);
    cache.Update();
    TQLBitmapItem* item = cache.GetBitmapItem(1);
    int s = 0;
    for (auto _ : state) {
        item->SetSaturation100(++s % 2 ? 20 : -20);
        cache.Update();
    }
}
BENCHMARK(BM_SaturationChangeOnAView)->Unit(benchmark::kMillisecond);

// Exporting one ordered picture: full size 6000 x 4000 through load, crop,
// fine rotation, tone curves, saturation and the JPEG save.
static void BM_ExportOfAPicture(benchmark::State& state)
{
    const QByteArray jpeg = CameraJpeg(6000, 4000);
    if (jpeg.isEmpty()) {
        state.SkipWithError("needs the camera samples");
        return;
    }
    QTemporaryDir dir;
    double ours = 0, turbo = 0;
    for (auto _ : state) {
        TQLTask root;
        auto* load = static_cast<QLib4GraphicTask::TQLGraphicLoadJpegTask*>(
            root.Add(new QLib4GraphicTask::TQLGraphicLoadJpegTask(&root)));
        load->SetOnLoadFromStream([&](TStream* AStream) { AStream->WriteBytes(jpeg); });
        auto* scale = static_cast<QLib4GraphicTask::TQLGraphicScaleTask*>(
            root.Add(new QLib4GraphicTask::TQLGraphicScaleTask(&root)));
        scale->SetScale(0.9);
        auto* rot = static_cast<QLib4GraphicTask::TQLGraphicRotateTask*>(
            root.Add(new QLib4GraphicTask::TQLGraphicRotateTask(&root)));
        rot->SetAngleDeg(1.5);
        auto* grad = static_cast<QLib4GraphicTask::TQLGraphicGradationTask*>(
            root.Add(new QLib4GraphicTask::TQLGraphicGradationTask(&root)));
        grad->SetContrast100(QLib4GraphicUtils::ctMaster, 10);
        auto* hsl = static_cast<QLib4GraphicTask::TQLGraphicHSLTask*>(
            root.Add(new QLib4GraphicTask::TQLGraphicHSLTask(&root)));
        hsl->SetSaturation100(15);
        auto* save = static_cast<QLib4GraphicTask::TQLGraphicSaveJpegTask*>(
            root.Add(new QLib4GraphicTask::TQLGraphicSaveJpegTask(&root)));
        save->SetFileName(dir.filePath("export.jpg"));
        const auto t0 = std::chrono::steady_clock::now();
        if (root.Execute() != trOK)
            state.SkipWithError(root.ErrorMsg().toStdString().c_str());
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        QFile exported(dir.filePath("export.jpg"));
        exported.open(QIODevice::ReadOnly);
        turbo += TurboDecodeSeconds(jpeg) + TurboEncodeSeconds(exported.readAll(), 90);
    }
    state.counters["s"] = ours / double(state.iterations());
    state.counters["ratio_to_turbo_decode_encode"] = ours / turbo;
}
BENCHMARK(BM_ExportOfAPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // As the program runs: freed picture memory is kept for the next one.
    Platform::KeepLargeBlocksForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
