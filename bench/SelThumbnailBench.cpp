// The thumbnail page of the selection: one scroll step over thumbnails that
// are decoded already (what the photographer feels while scrolling back and
// forth), against a step onto thumbnails decoded for the first time.
//
//   FX_BENCH_COUNT   pictures in the selection (300)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT   their size (3000 x 2000)
//   FX_BENCH_STEPS   scroll steps measured (120)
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

namespace {
double Percentile(std::vector<double> AValues, double AP)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[size_t(std::min<double>(AValues.size() - 1, AP * (AValues.size() - 1) + 0.5))];
}

void Report(const char* AName, const std::vector<double>& AMs)
{
    std::printf("%-34s n=%3zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", AName, AMs.size(),
                Percentile(AMs, 0.5), Percentile(AMs, 0.95), AMs.empty() ? 0.0 : *std::max_element(AMs.begin(), AMs.end()));
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 300);
    const int width = EnvInt("FX_BENCH_WIDTH", 3000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 2000);
    const int steps = EnvInt("FX_BENCH_STEPS", 120);

    QTemporaryDir root;
    if (!FxBench::PrepareDemo(root.path())) {
        std::fprintf(stderr, "no demo data folder (build the target demo-data first)\n");
        return 1;
    }
    qputenv("FOTAVEX_ROOT", root.path().toUtf8());
    const QString update = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.Fotavex.Update.xml");
    if (!QFileInfo::exists(update))
        QFile::copy(QStringLiteral(FX_SOURCE_DIR "/demo/sources/Update.xml"), update);
    FxBench::RegisterProjectClasses();
    TFotavexApplication appl;
    if (!appl.Initialize()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    const QByteArray jpeg = FxBench::PhotoJpeg("sample1.jpg", width, height);
    if (jpeg.isEmpty())
        return 1;
    QDir().mkpath(root.filePath(QStringLiteral("Kamera")));
    TInputList* list = appl.InputList();
    for (int i = 0; i < count; ++i) {
        const QString name = root.filePath(QStringLiteral("Kamera/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            return 1;
        TSelPict* p = list->AddSelPict();
        p->SetState(SelConst::TSelPictState::sp_Input);
        p->SetOriginalFileName(name);
    }
    std::printf("%d pictures of %d x %d\n", count, width, height);
    list->StartImportSelPict();
    QElapsedTimer import;
    import.start();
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
    view->viewport()->repaint();

    // Down over pictures never shown: each step decodes the row coming in.
    std::vector<double> cold;
    for (int i = 0; i < steps && bar->value() < bar->maximum(); ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + step);
        view->viewport()->repaint();
        cold.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("scroll step, decoding", cold);

    // Back and forth within a stretch the cache holds whole.
    const int columns = std::max(1, view->viewport()->width() / (SelThumbnailFRM::ThumbWidth + 2 * SelThumbnailFRM::ThumbSpacing));
    const int rowHeight = SelThumbnailFRM::ThumbHeight + 2 * SelThumbnailFRM::ThumbSpacing;
    const int visibleRows = view->viewport()->height() / rowHeight + 2;
    const int spareRows = std::max(0, SelThumbnailFRM::CacheSize / columns - visibleRows);
    const int span = std::max(step, spareRows * rowHeight);
    bar->setValue(0);
    view->viewport()->repaint();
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
        bar->setValue(std::clamp(bar->value() + direction * step, 0, span));
        view->viewport()->repaint();
        warm.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("scroll step, decoded", warm);
    std::printf("decoded: p95 %.2f ms per frame (aim: <= 16 ms)\n", Percentile(warm, 0.95));
    page.reset();
    qunsetenv("FOTAVEX_ROOT");
    return 0;
}
