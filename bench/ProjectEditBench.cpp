// The check page on a large project: each case below is one measurement of
// the page, run on the same project and page, and reported with its aim.
// Add a case to the list in main; the set-up is shared.
//
//   FX_BENCH_POSES, FX_BENCH_PICTS   the group's poses and pictures per pose (30 x 40)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT  the camera pictures' size (3000 x 2000)
//   FX_BENCH_RUNS                    runs of each case (15)
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "Data/QSTreeList.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/PictDragObject.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/ThumbnailGrid.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using FxBench::EnvInt;
using FxBench::Percentile;

namespace {
bool WaitFor(const std::function<bool()>& ADone, int AMs)
{
    QElapsedTimer t;
    t.start();
    while (!ADone()) {
        if (t.elapsed() > AMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// What every case works on.
struct TBench {
    TFotavexApplication* Appl = nullptr;
    TProject* P = nullptr;
    TfrmProjectEdit* Page = nullptr;
    TDataObject* Group = nullptr;
    int Runs = 15;

    void Focus(TDataObject* AObject)
    {
        Page->tlProject->FocusObject(AObject);
        WaitFor([&] { return Page->CurDataObject() == AObject; }, 10000);
    }
};

struct TCase {
    const char* Name;
    double AimMs;   // the median must stay below
    // Returns the times of its runs in milliseconds.
    std::function<std::vector<double>(TBench&)> Run;
};

bool SendDrop(QWidget* ATarget, const QPoint& APos, const TQLBitmapDragObject& ADrag)
{
    std::unique_ptr<QMimeData> mime(ADrag.CreateMimeData());
    QDragMoveEvent move(APos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &move);
    QDropEvent drop(QPointF(APos), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &drop);
    return drop.isAccepted();
}

std::vector<double> FirstScreen(TBench& B)
{
    std::vector<double> ms;
    TThumbnailGrid* v = B.Page->imvGroupThumb;
    for (int i = 0; i < B.Runs; ++i) {
        B.Focus(B.P->Data());
        v->ClearCache();
        QElapsedTimer t;
        t.start();
        B.Focus(B.Group);
        // Shown means every thumbnail of the screen drawn.
        WaitFor([&] { return v->PendingLoads() == 0; }, 30000);
        v->viewport()->repaint();
        B.Page->pbGroupPoseName->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}

std::vector<double> ScrolledFrame(TBench& B)
{
    std::vector<double> ms;
    TThumbnailGrid* v = B.Page->imvGroupThumb;
    B.Focus(B.Group);
    v->SetViewY(0);
    WaitFor([&] { return v->PendingLoads() == 0; }, 30000);
    for (int i = 0; i < 4 * B.Runs && v->ViewY() < v->MaxViewY(); ++i) {
        QElapsedTimer t;
        t.start();
        v->SetViewY(v->ViewY() + 32);
        v->viewport()->repaint();
        B.Page->pbGroupPoseName->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        // The loads of the new row go on between frames, as they would.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return ms;
}

std::vector<double> DropOfTwenty(TBench& B)
{
    std::vector<double> ms;
    TThumbnailGrid* v = B.Page->imvGroupThumb;
    for (int i = 0; i < B.Runs; ++i) {
        B.Focus(B.Group);
        v->SetViewX(0);
        v->SetViewY(0);
        // Twenty of the first pose, dropped before the first picture of the second.
        TDataObject* from = B.Group->GetItems(i % 2);
        std::vector<TDataObject*> list;
        for (int k = 0; k < 20 && k < from->Count(); ++k)
            list.push_back(from->GetItems(k));
        TPictDragObject drag(v, B.P, list, {}, 0, 0);
        const int target = v->ColumnCount() * (1 - i % 2);
        const QRect cell = v->CellRect(target);
        QElapsedTimer t;
        t.start();
        SendDrop(v->viewport(), QPoint(cell.left() + 10, cell.center().y()), drag);
        v->viewport()->repaint();
        B.Page->tlProject->viewport()->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}
}   // namespace

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int poses = EnvInt("FX_BENCH_POSES", 30);
    const int picts = EnvInt("FX_BENCH_PICTS", 40);
    const int width = EnvInt("FX_BENCH_WIDTH", 3000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 2000);

    FxBench::TBenchApp bench;
    if (!bench.Start())
        return 1;
    TFotavexApplication& appl = bench.Appl();
    TBench B;
    B.Appl = &appl;
    B.Runs = EnvInt("FX_BENCH_RUNS", 15);
    B.P = appl.Project();
    B.P->New();

    // One camera picture through the real import, then copies of its container.
    const QByteArray jpeg = FxBench::PhotoJpeg("sample1.jpg", width, height);
    if (jpeg.isEmpty())
        return 1;
    const QString camera = bench.WriteCameraFile(QStringLiteral("IMG_0001.JPG"), jpeg);
    if (camera.isEmpty())
        return 1;
    TCreateSelPictTask task(nullptr, camera, B.P);
    task.Execute();
    if (!task.SelPict()) {
        std::fprintf(stderr, "the camera picture was not imported\n");
        return 1;
    }
    const int first = B.P->IndexOf(task.SelPict());
    B.Group = B.P->Data()->Add();
    B.Group->GetValueByID(QSMeta::ValueName)->SetData(QStringLiteral("Klasse 1a"));
    for (int r = 0; r < poses; ++r) {
        TDataObject* pose = B.Group->Add();
        pose->GetValueByID(QSMeta::ValueName)->SetData(QStringLiteral("Pose %1").arg(r + 1));
        for (int c = 0; c < picts; ++c) {
            const int32_t id = r == 0 && c == 0 ? task.SelPict()->ID() : B.P->Duplicate(first);
            pose->Add()->GetPictByID(QSMeta::ProdValue)->SetPID(id);
        }
    }
    std::printf("a group of %d poses x %d pictures of %d x %d\n", poses, picts, width, height);

    TfrmProjectEdit page;
    page.resize(1600, 1000);
    page.tlProject->SetChangeDelay(0);
    page.show();
    page.UpdateMain();
    QCoreApplication::processEvents();
    B.Page = &page;

    const std::vector<TCase> cases = {
        {"group: first screen", 100, FirstScreen},
        {"group: one scrolled frame", 16, ScrolledFrame},
        {"drop of 20 thumbnails, tree and grid", 100, DropOfTwenty},
    };
    int failed = 0;
    for (const TCase& c : cases) {
        const std::vector<double> ms = c.Run(B);
        const double median = Percentile(ms, 0.5);
        std::printf("%-40s n=%3zu  median %7.2f ms  p95 %7.2f ms  (aim < %.0f ms)%s\n", c.Name, ms.size(), median,
                    Percentile(ms, 0.95), c.AimMs, median < c.AimMs ? "" : "  MISSED");
        failed += median < c.AimMs ? 0 : 1;
    }
    return failed == 0 ? 0 : 2;
}
