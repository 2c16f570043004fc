// The project administration on many projects (FX_BENCH_PROJECTS, default
// 2,000, of FX_BENCH_PERSONS persons each, default 300): "Suche starten"
// with an empty text against reading the same files in a loop (target: at
// most 1.5 times as long), the longest time the event loop waits meanwhile
// (target: 50 ms, so Escape answers at once), and sorting the full list by
// "zuletzt Bestellt" (target: under 100 ms).
#include "BenchSetup.h"
#include "DLG/ProjectAdminDLG.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlDateTime.h"
#include "Settings/FotavexApplication.h"
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
struct TStock {
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    QStringList Files;
    bool Ready = false;

    TStock()
    {
        if (!FxBench::PrepareDemo(Root.path()))
            return;
        qputenv("FOTAVEX_ROOT", Root.path().toUtf8());
        // The program starts only beside its Update file.
        const QString update = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.Fotavex.Update.xml");
        if (!QFileInfo::exists(update))
            QFile::copy(QStringLiteral(FX_SOURCE_DIR "/demo/sources/Update.xml"), update);
        Appl = std::make_unique<TFotavexApplication>();
        if (!Appl->Initialize())
            return;
        const int projects = FxBench::EnvInt("FX_BENCH_PROJECTS", 2000);
        const int persons = FxBench::EnvInt("FX_BENCH_PERSONS", 300);
        TProject* p = Appl->Project();
        for (int i = 0; i < projects; ++i) {
            p->New();
            p->Data()->GetValueByID(QSMeta::ValueName)->SetAsAnsiString(QStringLiteral("Schule %1").arg(i));
            TDataObject* group = p->Data()->Add();
            group->SetShortName(QStringLiteral("Klasse 1"));
            TDataObject* pose = group->Add();
            pose->SetShortName(QStringLiteral("Einzel"));
            for (int n = 0; n < persons; ++n)
                pose->Add()->SetShortName(QStringLiteral("Kind %1").arg(n));
            // Most projects were ordered once, on different days.
            if (i % 5 != 0)
                p->Protocol()->Add(QStringLiteral("Order=") +
                                   QLib4UtilsStr::DateTimeToText(RtlDateTime::EncodeDate(2020 + i % 5, i % 12 + 1, i % 28 + 1)));
            Files << p->FileName();
            p->Close();
        }
        Ready = true;
    }
    ~TStock()
    {
        if (Appl)
            Appl->Finalize();
    }
};

TStock& Stock()
{
    static TStock s;
    return s;
}

void BM_ReadEveryProjectFile(benchmark::State& AState)
{
    if (!Stock().Ready) {
        AState.SkipWithError("projects not made");
        return;
    }
    for (auto _ : AState)
        for (const QString& f : Stock().Files) {
            TProject p;
            p.ReadFromFile(f, 4096);
            benchmark::DoNotOptimize(p.PictCount());
        }
}
BENCHMARK(BM_ReadEveryProjectFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SearchEverything(benchmark::State& AState)
{
    if (!Stock().Ready) {
        AState.SkipWithError("projects not made");
        return;
    }
    TdlgProjectAdmin dlg;
    dlg.show();
    dlg.AdvPageControl1->SetActivePageIndex(2);
    // A timer due every 10 ms fires at the next turn of the event loop; a
    // timer that is always due would keep every turn busy for its full time.
    QElapsedTimer sinceTurn, sinceClick;
    qint64 longest = 0, longestAt = 0;
    int longestRows = 0;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(10);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 gap = sinceTurn.restart();
        if (gap > longest) {
            // Where in the scan it lay tells the listing, the rows and the end apart.
            longest = gap;
            longestAt = sinceClick.elapsed();
            longestRows = dlg.RowCount();
        }
    });
    int rows = 0;
    for (auto _ : AState) {
        sinceTurn.start();
        sinceClick.start();
        turn.start();
        dlg.bSearch->click();
        turn.stop();
        rows = dlg.RowCount();
    }
    AState.counters["rows"] = rows;
    AState.counters["longest_gap_ms"] = double(longest);
    AState.counters["gap_end_ms"] = double(longestAt);
    AState.counters["gap_end_rows"] = longestRows;

    QElapsedTimer sort;
    sort.start();
    emit dlg.cxTreeList1->header()->sectionClicked(TdlgProjectAdmin::idxOrderDate);
    AState.counters["sort_order_date_ms"] = double(sort.elapsed());
}
BENCHMARK(BM_SearchEverything)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}   // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FxBench::RegisterProjectClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
