// The thumbnail page of the selection: one scroll step over thumbnails that
// are decoded already (what the photographer feels while scrolling back and
// forth), against a step onto thumbnails decoded for the first time.
//
//   FX_BENCH_COUNT   pictures in the selection (300)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT   their size (3000 x 2000)
//   FX_BENCH_STEPS   scroll steps measured (120)
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "Frame/SelThumbnailFRM.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using FxBench::EnvInt;
using FxBench::Percentile;

namespace {
void Report(const char* AName, const std::vector<double>& AMs)
{
    // With no samples the maximum prints as 0, because max_element would return end() there and
    // must not be dereferenced.
    std::printf("%-34s n=%3zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", AName, AMs.size(),
                Percentile(AMs, 0.5), Percentile(AMs, 0.95), AMs.empty() ? 0.0 : *std::max_element(AMs.begin(), AMs.end()));
}
}

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 300);
    const int width = EnvInt("FX_BENCH_WIDTH", 3000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 2000);
    const int steps = EnvInt("FX_BENCH_STEPS", 120);

    FxBench::TBenchApp bench;
    const QByteArray jpeg = bench.StartWithPhoto(width, height);
    if (jpeg.isEmpty())
        return 1;
    TFotavexApplication& appl = bench.Appl();
    if (!bench.AddCameraPictures(count, jpeg))
        return 1;
    TInputList* list = appl.InputList();
    std::printf("%d pictures of %d x %d\n", count, width, height);
    list->StartImportSelPict();
    QElapsedTimer import;
    import.start();
    // Waits at most 600000 ms, ten minutes, and then measures with whatever has been imported, so
    // a stalled import cannot hang the run.
    while (list->ImportSelPictInProcess() && import.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("imported in %.1f s\n", import.elapsed() / 1000.0);

    auto page = std::make_unique<TfrmSelThumbnail>();
    page->resize(1280, 860);
    page->show();
    page->UpdateMain();
    QListView* view = page->imvSelectThumb;
    QScrollBar* bar = view->verticalScrollBar();
    const int step = bar->singleStep();
    // Paints the first rows before a clock runs, so the first step pays only for what it scrolls
    // in.
    view->viewport()->repaint();

    // Down over pictures never shown: each step decodes the row coming in.
    std::vector<double> cold;
    // Ends early at the bottom of the list, so fewer samples than FX_BENCH_STEPS may be reported.
    // This pass has to precede the warm one, which would otherwise have these rows decoded
    // already.
    for (int i = 0; i < steps && bar->value() < bar->maximum(); ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + step);
        // repaint() paints before it returns; update() would only queue the paint and leave its
        // cost outside the clock.
        view->viewport()->repaint();
        cold.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("scroll step, decoding", cold);

    // Back and forth within a stretch the cache holds whole.
    const int columns = std::max(1, view->viewport()->width() / (SelThumbnailFRM::ThumbWidth + 2 * SelThumbnailFRM::ThumbSpacing));
    const int rowHeight = SelThumbnailFRM::ThumbHeight + 2 * SelThumbnailFRM::ThumbSpacing;
    // The 2 covers the remainder of the division and a row cut off at the top: 850 pixels over
    // rows of 200 give 4, yet at offset 190 they touch 6 rows.
    const int visibleRows = view->viewport()->height() / rowHeight + 2;
    // With a cache of 200, 5 columns and 6 visible rows, 200 / 5 - 6 leaves 34 rows to scroll
    // before the first ones would fall out.
    const int spareRows = std::max(0, SelThumbnailFRM::CacheSize / columns - visibleRows);
    // At least one step, so that there is a distance to scroll even when the cache has no row to
    // spare.
    const int span = std::max(step, spareRows * rowHeight);
    bar->setValue(0);
    view->viewport()->repaint();
    // Untimed pass that decodes the whole stretch, so the timed steps below find it cached.
    for (int v = 0; v <= span; v += step) {
        bar->setValue(v);
        view->viewport()->repaint();
    }
    std::vector<double> warm;
    int direction = -1;
    for (int i = 0; i < steps; ++i) {
        if (bar->value() <= 0 || bar->value() >= span)
            direction = -direction;
        QElapsedTimer t;
        t.start();
        // The clamp shortens the last step before a turn: with span 1000 and step 300, 900 goes to
        // 1000, not 1200.
        bar->setValue(std::clamp(bar->value() + direction * step, 0, span));
        view->viewport()->repaint();
        warm.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("scroll step, decoded", warm);
    // 16 ms is about one frame at 60 Hz.
    std::printf("decoded: p95 %.2f ms per frame (aim: <= 16 ms)\n", Percentile(warm, 0.95));
    page.reset();
    return 0;
}
