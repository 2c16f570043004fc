// The file picker on a folder of 5,000 camera-sized JPEGs (hard links to one
// 12-megapixel picture, so the disk holds it once): the list shown after the
// folder is opened (target under 100 ms), and a frame of thumbnail scrolling
// while the thumbnails decode beside the window (target 16 ms), and the merge
// of a file that a camera adds to the open folder.
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "DLG/FileDLG.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <algorithm>

namespace {
struct TFolder {
    QTemporaryDir Dir;
    QString Path;
    bool Ok = false;
    TFolder()
    {
        const int count = FxBench::EnvInt("FX_BENCH_FILES", 5000);
        const QByteArray jpeg = FxBench::PhotoJpeg("sample1.jpg", 4000, 3000);
        Path = Dir.path() + QStringLiteral("/");
        const QString first = Path + QStringLiteral("IMG_00000.JPG");
        QFile f(first);
        if (jpeg.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            return;
        f.close();
        for (int i = 1; i < count; ++i) {
            const QByteArray name = (Path + QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'))).toLocal8Bit();
            if (::link(first.toLocal8Bit().constData(), name.constData()) != 0)
                return;
        }
        Ok = true;
    }
};

TFolder& Folder()
{
    static TFolder folder;
    return folder;
}

void BM_ListShown(benchmark::State& AState)
{
    if (!Folder().Ok) {
        AState.SkipWithError("folder not prepared");
        return;
    }
    TdlgFileDialog dlg;
    dlg.SetFilter(FileDLG::PictureFilter());
    dlg.resize(900, 600);
    dlg.show();
    dlg.SetViewMode(TdlgFileDialog::vmList);
    for (auto _ : AState) {
        dlg.SetPath(QString());
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        dlg.SetPath(Folder().Path);
        QApplication::processEvents();
        dlg.lvFiles->viewport()->repaint();
        AState.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    AState.counters["files"] = dlg.Model()->rowCount();
}
BENCHMARK(BM_ListShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ThumbnailScrollFrame(benchmark::State& AState)
{
    if (!Folder().Ok) {
        AState.SkipWithError("folder not prepared");
        return;
    }
    TdlgFileDialog dlg;
    dlg.SetFilter(FileDLG::PictureFilter());
    dlg.resize(900, 600);
    dlg.show();
    dlg.SetPath(Folder().Path);
    dlg.SetViewMode(TdlgFileDialog::vmThumbs);
    QApplication::processEvents();
    QScrollBar* bar = dlg.lvFiles->verticalScrollBar();
    int pending = 0;
    for (auto _ : AState) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + bar->singleStep() * 3);
        QApplication::processEvents();
        dlg.lvFiles->viewport()->repaint();
        AState.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        pending = std::max(pending, dlg.Model()->PendingThumbnails());
    }
    AState.counters["pending"] = pending;
}
BENCHMARK(BM_ThumbnailScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
}

// A camera writes into the open folder: one new file, the listing merges it
// (read the folder, insert the row, lay the view out). The counter "read_ms"
// is the plain reading of the folder's entries with sizes and times, the
// least a merge can cost.
void BM_MergeANewFile(benchmark::State& AState)
{
    if (!Folder().Ok) {
        AState.SkipWithError("folder not prepared");
        return;
    }
    TdlgFileDialog dlg;
    dlg.SetFilter(FileDLG::PictureFilter());
    dlg.resize(900, 600);
    dlg.show();
    dlg.SetViewMode(TdlgFileDialog::vmList);
    dlg.SetPath(Folder().Path);
    QApplication::processEvents();
    int n = 0;
    double readMs = 0;
    for (auto _ : AState) {
        QFile f(Folder().Path + QStringLiteral("Neu_%1.JPG").arg(n++, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write("x", 1) != 1) {
            AState.SkipWithError("cannot write into the folder");
            return;
        }
        f.close();
        QElapsedTimer r;
        r.start();
        qint64 sum = 0;
        for (const QFileInfo& i : QDir(Folder().Path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            sum += i.size();
        benchmark::DoNotOptimize(sum);
        readMs += double(r.nsecsElapsed()) / 1e6;
        QElapsedTimer t;
        t.start();
        dlg.Model()->Refresh();
        QApplication::processEvents();
        dlg.lvFiles->viewport()->repaint();
        AState.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    AState.counters["read_ms"] = readMs / std::max<double>(1, double(AState.iterations()));
    for (int i = 0; i < n; ++i)
        QFile::remove(Folder().Path + QStringLiteral("Neu_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
}
BENCHMARK(BM_MergeANewFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
