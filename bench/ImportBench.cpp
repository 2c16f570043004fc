// The import of camera pictures against what the machine can do at best.
//
// Makes camera-like JPEGs (a real sample upscaled with texture, quality 95,
// half of them with Exif orientation 6), then measures in one run:
// - libjpeg-turbo's own full decode of each file (the floor of the chain),
// - the whole import of one picture on one worker, without and with a
//   barcode project (the Codabar scan), as ms per picture and as the ratio
//   to the bare decode,
// - pictures per second on 1, 2, 4 and 8 workers and the scaling against
//   linear,
// - vipsthumbnail making the same three sizes with the same number of
//   parallel processes, when it is installed,
// - the peak memory of the process per worker,
// - one picture's chain part by part.
// Settings by environment: FX_BENCH_COUNT (40), FX_BENCH_WIDTH (6000),
// FX_BENCH_HEIGHT (4000); FX_BENCH_PARTS=1 measures only the parts;
// FX_BENCH_DAY=1 makes the pictures of the photographer's-day test instead
// (the camera sample at quality 92, all upright), so that the rate of its
// road can be set against this one.
#include "BenchPictures.h"
#include "Data/CardCode.h"
#include "Data/Task/ImportSelPictTask.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <turbojpeg.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace ImportSelPictTask;
using QLib4GraphicUtils::TBitmap32;

namespace {

using Clock = std::chrono::steady_clock;

int EnvInt(const char* AName, int ADefault)
{
    const QByteArray v = qgetenv(AName);
    return v.isEmpty() ? ADefault : v.toInt();
}

double Seconds(Clock::time_point A, Clock::time_point B)
{
    return std::chrono::duration<double>(B - A).count();
}

long PeakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// An APP1 Exif segment holding only the orientation.
QByteArray ExifOrientation(uint16_t AValue)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append("\x01\0", 2);                              // one entry
    tiff.append("\x12\x01\x03\0\x01\0\0\0", 8);            // 0x0112 SHORT, 1 value
    tiff.append(char(AValue & 0xFF)).append(char(AValue >> 8)).append("\0\0", 2);
    tiff.append("\0\0\0\0", 4);                            // no next IFD
    QByteArray seg("\xFF\xE1", 2);
    const int len = 2 + 6 + tiff.size();
    seg.append(char(len >> 8)).append(char(len & 0xFF));
    seg.append("Exif\0\0", 6).append(tiff);
    return seg;
}

// The real sample upscaled, with fine texture so that the encoder works as
// on a camera picture.
QByteArray CameraJpeg(const TBitmap32& ASample, int AWidth, int AHeight, int ASeed)
{
    TBitmap32 b;
    QLib4GraphicResample::Resample(ASample, b, AWidth, AHeight, QLib4GraphicUtils::TResamplerKind::rkDraft);
    std::mt19937 rng{uint32_t(ASeed)};
    std::uniform_int_distribution<int> noise(-10, 10);
    for (int y = 0; y < AHeight; ++y) {
        uint32_t* p = b.ScanLine(y);
        for (int x = 0; x < AWidth; ++x) {
            const int n = noise(rng);
            uint32_t c = p[x];
            uint32_t r = 0xFF000000u;
            for (int s = 0; s < 24; s += 8)
                r |= uint32_t(std::clamp(int((c >> s) & 0xFF) + n, 0, 255)) << s;
            p[x] = r;
        }
    }
    TMemoryStream s;
    QLib4GraphicLibJPEG::WriteJPEG(b, &s, 95);
    return s.Bytes();
}

// The decode alone, into a buffer that is kept between calls of a thread
// (memory touched the first time is not the decoder's work).
double TurboDecode(const QByteArray& AJpeg)
{
    thread_local std::vector<unsigned char> out;
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(AJpeg.constData());
    tjDecompressHeader3(tj, data, (unsigned long)AJpeg.size(), &w, &h, &sub, &cs);
    if (out.size() < size_t(w) * size_t(h) * 4)
        out.resize(size_t(w) * size_t(h) * 4);
    const auto t0 = Clock::now();
    tjDecompress2(tj, data, (unsigned long)AJpeg.size(), out.data(), w, 0, h, TJPF_BGRA, 0);
    const auto t1 = Clock::now();
    tjDestroy(tj);
    return Seconds(t0, t1);
}

// Where the time of one picture goes: the parts of the chain one by one, each
// the best of three runs, in ms.
void Breakdown(const QByteArray& AJpeg, const TImportProject& AProject, const TRenderingRec& ARendering)
{
    using namespace QLib4GraphicResample;
    auto best = [](auto&& AWork) {
        double b = 1e9;
        for (int r = 0; r < 3; ++r) {
            const auto t0 = Clock::now();
            AWork();
            b = std::min(b, Seconds(t0, Clock::now()) * 1000);
        }
        return b;
    };
    TBitmap32 full;
    const double decode = best([&] {
        TMemoryStream s(AJpeg);
        QLib4GraphicLibJPEG::ReadJPEG(&s, full, 0);
    });
    const int32_t shorter = std::min(full.Width(), full.Height());
    const double f = double(ARendering.maxPictSize) / shorter;
    TBitmap32 limited;
    const double limit = best([&] {
        Resample(full, limited, int32_t(std::lrint(full.Width() * f)), int32_t(std::lrint(full.Height() * f)),
                 QLib4GraphicUtils::TResamplerKind::rkCubic);
    });
    TBitmap32 turned;
    const double turn = best([&] { Rotate90(limited, turned, QLib4GraphicUtils::TAngle90::a270); });
    TQLICCProfile in;
    in.Make_sRGB();
    TQLICCProfile out;
    out.LoadFromBytes(AProject.WorkingColorSpace);
    TBitmap32 converted = limited;
    const double colour = best([&] {
        TQLICCTransform t;
        t.SetInProfile(&in);
        t.SetOutProfile(&out);
        t.Execute(converted.Image());
    });
    const double fv = double(ARendering.ViewSize) / std::min(limited.Width(), limited.Height());
    TBitmap32 view;
    const double viewMs = best([&] {
        Resample(limited, view, int32_t(std::lrint(limited.Width() * fv)), int32_t(std::lrint(limited.Height() * fv)),
                 QLib4GraphicUtils::TResamplerKind::rkCubic);
    });
    const double fp = double(ARendering.PreviewSize) / std::min(limited.Width(), limited.Height());
    TBitmap32 preview;
    const double previewMs = best([&] {
        Resample(limited, preview, int32_t(std::lrint(limited.Width() * fp)),
                 int32_t(std::lrint(limited.Height() * fp)), QLib4GraphicUtils::TResamplerKind::rkCubic);
    });
    auto encode = [&](const TBitmap32& ABitmap) {
        return best([&] {
            TMemoryStream s;
            QLib4GraphicLibJPEG::WriteJPEG(ABitmap, &s, ARendering.JpegQuality);
        });
    };
    const double encFull = encode(limited), encView = encode(view), encPreview = encode(preview);
    TImportProject barcode = AProject;
    barcode.Card.HasBarcodeProject = true;
    barcode.Card.PrjID = QStringLiteral("12345678");
    const double scan = best([&] { CardCode::ReadCardCode(limited, barcode.Card); });
    std::printf("one picture, part by part (ms): decode %.1f, size limit %.1f, quarter turn %.1f, colour %.1f, "
                "view %.1f, preview %.1f, encode %.1f + %.1f + %.1f, Codabar scan %.1f\n",
                decode, limit, turn, colour, viewMs, previewMs, encFull, encView, encPreview, scan);
}

// Imports every file on AWorkers threads; the wall time.
double ImportAll(const QStringList& AFiles, const QString& AOutDir, int AWorkers, const TImportProject& AProject,
                 const TRenderingRec& ARendering)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    auto work = [&] {
        for (int i = next++; i < AFiles.size(); i = next++) {
            TImportPicture p{i + 1, AFiles[i], AOutDir + QString::asprintf("%.4d.QBP", i + 1)};
            TImportSelPictTask task(p, QString(), AProject, ARendering);
            if (task.Execute() != trOK)
                ++failed;
        }
    };
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < AWorkers; ++w)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    const auto t1 = Clock::now();
    if (failed)
        std::printf("  %d pictures failed\n", failed.load());
    return Seconds(t0, t1);
}

// The bare decode of every file on AThreads threads, pictures per second:
// what the machine itself scales to (memory bandwidth, other load).
double DecodeRate(const QStringList& AFiles, int AThreads)
{
    std::vector<QByteArray> data;
    for (const QString& f : AFiles) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        data.push_back(file.readAll());
    }
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < int(data.size()); i = next++)
            TurboDecode(data[size_t(i)]);
    };
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < AThreads; ++w)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    return AFiles.size() / Seconds(t0, Clock::now());
}

// The bare decode of every file on one thread, ms per picture.
double DecodeMs(const QStringList& AFiles)
{
    double sum = 0;
    for (const QString& f : AFiles) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        sum += TurboDecode(file.readAll());
    }
    return sum * 1000 / AFiles.size();
}

double VipsAll(const QString& AVips, const QStringList& AFiles, const QString& AOutDir, int AProcesses)
{
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < AFiles.size(); i = next++)
            for (int size : {2000, 945, 150}) {
                QProcess p;
                p.start(AVips, {AFiles[i], QStringLiteral("--size=%1x%1").arg(size * 3 / 2), QStringLiteral("-o"),
                                AOutDir + QStringLiteral("v%1_%2.jpg[Q=90]").arg(i).arg(size)});
                p.waitForFinished(-1);
            }
    };
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < AProcesses; ++w)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    return Seconds(t0, Clock::now());
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 40);
    const int width = EnvInt("FX_BENCH_WIDTH", 6000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 4000);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out/"));
    QDir().mkpath(out);

    QImage sampleImage(QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg"));
    TBitmap32 sample = sampleImage.isNull() ? TBitmap32(500, 375) : TBitmap32(sampleImage);
    if (sampleImage.isNull())
        sample.Clear(QLib4GraphicUtils::Color32(120, 140, 160));

    const bool day = EnvInt("FX_BENCH_DAY", 0) != 0;
    std::printf("making %d pictures of %d x %d%s ...\n", count, width, height, day ? " as the day test does" : "");
    const QByteArray dayJpeg = day ? FxBench::PhotoJpeg("sample1.jpg", width, height, 92) : QByteArray();
    QStringList files;
    double decode = 0;
    for (int i = 0; i < count; ++i) {
        QByteArray jpeg = day ? dayJpeg : CameraJpeg(sample, width, height, i);
        if (i % 2 && !day)
            jpeg.insert(2, ExifOrientation(6));
        decode += TurboDecode(jpeg);
        const QString name = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0')));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(jpeg);
        files << name;
    }
    const double decodeMs = decode * 1000 / count;
    std::printf("libjpeg-turbo decode: %.1f ms per picture\n", decodeMs);

    TRenderingRec rendering;
    rendering.maxPictSize = 2000;
    rendering.ViewSize = 945;
    rendering.PreviewSize = 150;
    rendering.JpegQuality = 90;
    TImportProject plain;
    TQLICCProfile adobe;
    adobe.Make_AdobeRGB1998();
    plain.WorkingColorSpace = adobe.Bytes();
    TImportProject barcode = plain;
    barcode.Card.HasBarcodeProject = true;
    barcode.Card.PrjID = QStringLiteral("12345678");

    // FX_BENCH_PARTS=1: only one picture part by part.
    if (EnvInt("FX_BENCH_PARTS", 0)) {
        QFile f(files.value(1));
        const QByteArray jpeg = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        for (int r = 0; r < 3; ++r)
            Breakdown(jpeg, plain, rendering);
        return 0;
    }

    const long rssBefore = PeakRssMB();
    // The first pictures of a process build the colour table and fault in
    // the pixel pool; reported on their own, so that the ratios below are
    // those of a worker that has been running.
    const QStringList first = files.mid(0, std::min<qsizetype>(8, files.size()));
    const double warm = ImportAll(first, out, 1, plain, rendering) * 1000 / first.size();
    std::printf("first %lld pictures of the process: %.1f ms per picture (%.2f x the decode)\n",
                (long long)first.size(), warm, warm / decodeMs);
    // The decode is measured right before and after each import, so that
    // both see the same load of the machine.
    const double d0 = DecodeMs(files);
    const double one = ImportAll(files, out, 1, plain, rendering) * 1000 / count;
    const double d1 = DecodeMs(files);
    const long rssOne = PeakRssMB();
    const double oneBarcode = ImportAll(files, out, 1, barcode, rendering) * 1000 / count;
    const double d2 = DecodeMs(files);
    std::printf("import, 1 worker: %.1f ms per picture (%.2f x the decode, %.1f / %.1f ms before / after)\n", one,
                one / ((d0 + d1) / 2), d0, d1);
    std::printf("import with Codabar scan, 1 worker: %.1f ms per picture (%.2f x the decode, %.1f ms after)\n",
                oneBarcode, oneBarcode / ((d1 + d2) / 2), d2);
    std::printf("peak memory of one worker: about %ld MB\n", std::max(0L, rssOne - rssBefore));

    // The imports first: the peaks of the process are those of the import.
    const int counts[] = {1, 2, 4, 8};
    double rates[4] = {};
    for (int k = 0; k < 4; ++k) {
        const int workers = counts[k];
        rates[k] = count / ImportAll(files, out, workers, plain, rendering);
        std::printf("%d workers: %.1f pictures/s (scaling %.2f of linear), peak memory %ld MB (%ld MB per worker)\n",
                    workers, rates[k], rates[k] / (rates[0] * workers), PeakRssMB(), PeakRssMB() / workers);
    }
    double decode1 = 0;
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    for (int k = 0; k < 4; ++k) {
        const int workers = counts[k];
        const double decodeRate = DecodeRate(files, workers);
        if (k == 0)
            decode1 = decodeRate;
        std::printf("bare decode on %d threads: %.1f pictures/s (scaling %.2f of linear)\n", workers, decodeRate,
                    decodeRate / (decode1 * workers));
        if (!vips.isEmpty()) {
            const double vrate = count / VipsAll(vips, files, out, workers);
            std::printf("   vipsthumbnail, %d processes: %.1f pictures/s (import is %.2f x that)\n", workers, vrate,
                        rates[k] / vrate);
        }
    }
    // Last, so that its buffers do not count in the peaks above.
    QFile f(files.value(1));
    if (f.open(QIODevice::ReadOnly))
        Breakdown(f.readAll(), plain, rendering);
    return 0;
}
