// The selection page while the background import runs: Space to the next
// picture until the centre view shows it, against a bare pass of the same
// picture through a cache of its own (decode plus pipeline); one crop-frame
// drag step; the jump menu of a long selection opening; the counters of the
// end view over a long list.
//
//   FX_BENCH_COUNT   pictures in the selection (200)
//   FX_BENCH_JUMP    pictures in the jump menu's selection (5000)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT   their size (6000 x 4000)
//   FX_BENCH_STEPS   steps measured (60)
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "Data/InputList.h"
#include "Frame/SelectFRM.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace QLib4GraphicBitmapCache;
using FxBench::EnvInt;
using FxBench::Percentile;

namespace {
void Report(const char* AName, const std::vector<double>& AMs)
{
    std::printf("%-34s n=%3zu  median %7.2f ms  p95 %7.2f ms\n", AName, AMs.size(), Percentile(AMs, 0.5),
                Percentile(AMs, 0.95));
}
}

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 200);
    const int width = EnvInt("FX_BENCH_WIDTH", 6000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 4000);
    const int steps = EnvInt("FX_BENCH_STEPS", 60);

    FxBench::TBenchApp bench;
    const QByteArray jpeg = bench.StartWithPhoto(width, height);
    if (jpeg.isEmpty())
        return 1;
    TFotavexApplication& appl = bench.Appl();
    const QTemporaryDir& root = bench.Root();
    if (!bench.AddCameraPictures(count, jpeg))
        return 1;
    TInputList* list = appl.InputList();
    std::printf("%d pictures of %d x %d\n", count, width, height);

    list->SetState(SelConst::TInputState::is_Select);
    auto page = std::make_unique<TfrmSelect>();
    page->resize(1600, 1000);
    page->show();
    page->UpdateMain();   // makes the first picture current and starts the import
    TSelBitmapViewFrame* centre = page->frmCenterBitmapView;

    // Steps to pictures that the import has brought already, while it
    // goes on with the rest.
    std::vector<double> step;
    for (int i = 1; i < count && int(step.size()) < steps; ++i) {
        QElapsedTimer wait;
        wait.start();
        while (list->GetSelPict(i)->SelImportState() != SelConst::TSelImportState::sisReady && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer t;
        t.start();
        // The photographer's way: Space, through the page's keys.
        int key = Qt::Key_Space;
        page->DoKeyDown(nullptr, key, Qt::NoModifier);
        if (page->SelIndex() != i) {
            std::fprintf(stderr, "Space did not step to picture %d\n", i + 1);
            return 1;
        }
        const int32_t id = list->GetSelPict(i)->ID();
        while (true) {
            TQLBitmapItem* item = page->BitmapCache()->GetBitmapItem(id);
            if (item && item->State() == isOK)
                break;
            if (t.elapsed() > 60000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        centre->pbPict->repaint();
        step.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("Space to the next picture", step);
    std::printf("Space, median (aim: < 100 ms): %.2f ms\n", Percentile(step, 0.5));

    // The same picture through a bare cache of the centre view's size.
    std::vector<double> bare;
    for (int i = 0; i < 10; ++i) {
        TSelPict* p = list->GetSelPict(i);
        TQLBitmapCache cache(10);
        cache.SetBoundsRect(page->BitmapCache()->BoundsRect());
        cache.SetICCTransform(page->BitmapCache()->ICCTransform());
        cache.SetOnLoadFromStream([p](int32_t, TStream* AStream, TQLLoadResult& AResult) {
            p->ReadView(AStream);
            AResult = lrOK;
        });
        QElapsedTimer t;
        t.start();
        cache.BeginUpdate();
        cache.AddRef(p->ID(), 1);
        p->SetBitmapItemData(cache.GetBitmapItem(p->ID()));
        cache.EndUpdate();
        bare.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("bare view decode and pipeline", bare);
    std::printf("ratio of the medians: %.2f (aim: <= 1.5)\n", Percentile(step, 0.5) / std::max(1e-6, Percentile(bare, 0.5)));

    // Crop-frame drag in the centre view.
    const QLib4GraphicUtils::TRect r = centre->GetPictRect();
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2 + 40;
    std::vector<double> drag;
    centre->pbPictMouseDown(Qt::LeftButton, {}, cx, cy);
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        centre->pbPictMouseMove(Qt::LeftButton, {}, cx + (i % 20) - 10, cy + (i % 7) - 3);
        centre->pbPict->repaint();
        drag.push_back(t.nsecsElapsed() / 1e6);
    }
    centre->pbPictMouseUp(Qt::LeftButton, {}, cx, cy);
    Report("crop drag, one mouse move", drag);

    QElapsedTimer end;
    end.start();
    while (list->ImportSelPictInProcess() && end.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The jump menu of a long selection, every picture in a group and pose
    // (pictures only registered: the menu reads names, not files).
    const int jumpCount = EnvInt("FX_BENCH_JUMP", 5000);
    for (int i = list->PictCount(); i < jumpCount; ++i) {
        TSelPict* p = list->AddSelPict();
        p->SetState(SelConst::TSelPictState::sp_Input);
        p->SetOriginalFileName(root.filePath(QStringLiteral("Kamera/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'))));
        p->SetSelImportState(SelConst::TSelImportState::sisError);
    }
    for (int i = 0; i < list->PictCount(); ++i) {
        TSelPict* p = list->GetSelPict(i);
        p->SetGroup(QStringLiteral("Klasse %1").arg(i / 25));
        p->SetPoseName(QStringLiteral("Pose %1").arg(i % 4));
    }
    page->UpdateMain();
    page->SetSelIndex(list->PictCount() / 2);
    std::vector<double> jump;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        page->pmJump->popup(page->mapToGlobal(QPoint(100, 100)));
        QCoreApplication::processEvents();
        jump.push_back(t.nsecsElapsed() / 1e6);
        page->pmJump->hide();
        QCoreApplication::processEvents();
    }
    std::printf("jump menu of %d pictures: ", list->PictCount());
    Report("", jump);
    std::printf("jump menu, median (aim: < 100 ms): %.2f ms\n", Percentile(jump, 0.5));
    page.reset();

    // The counters over a long list (no files needed).
    const int total = EnvInt("FX_BENCH_COUNTERS", 5000);
    TInputList big;
    big.Init();
    for (int i = 0; i < total; ++i) {
        TSelPict* p = big.AddSelPict();
        p->SetRetusche(i % 7 == 0);
        p->SetCancel(i % 5 == 0);
        p->SetIsQRCode(i % 50 == 0);
    }
    TSelBitmapViewFrame view;
    view.resize(420, 800);
    view.SetInputList(&big);
    view.SetViewMode(SelBitmapViewFRM::vmLast);
    view.show();
    std::vector<double> counters;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        // grab paints at once, shown or not.
        (void)view.pbPict->grab();
        counters.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("counters of %d pictures: ", total);
    Report("", counters);
    return 0;
}
