// The program's start on the demo data folder until its window is open, and
// one automatic save of a project of 5,000 pictures (targets: start under
// 1.5 s; the save under 100 ms, so the two-minute save never stalls the
// window; the main window with its pages at most 100 ms after a plain one).
#include "BenchApp.h"
#include "App/Main_Select.h"
#include "App/StartRegistration.h"
#include "Data/Project.h"
#include "Settings/FotavexApplication.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {
QString TraceOf(const QString& ARoot)
{
    const QString log = ARoot + QStringLiteral("/common/Kolvar/Fotavex/2.0/UserData/Log/");
    const QStringList traces = QDir(log).entryList({QStringLiteral("Debug_*.log")});
    if (traces.isEmpty())
        return QString();
    QFile f(log + traces.first());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

void BM_StartToWindow(benchmark::State& AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        QTemporaryDir root;
        if (!FxBench::PrepareDemo(root.path())) {
            AState.SkipWithError("demo folder not prepared");
            return;
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FOTAVEX_ROOT"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        AState.ResumeTiming();
        p.start(QStringLiteral(FX_BINARY_DIR "/bin/Fotavex"), {QStringLiteral("/DebugLog")});
        QElapsedTimer t;
        t.start();
        while (!TraceOf(root.path()).contains(QLatin1String("Fenster ge")) && t.elapsed() < 20000)
            QThread::usleep(500);
        AState.PauseTiming();
        p.terminate();
        p.waitForFinished(20000);
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_StartToWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_AutoSave5000(benchmark::State& AState)
{
    FxBench::TBenchApp bench;
    if (!bench.Start()) {
        AState.SkipWithError("start-up failed");
        return;
    }
    TFotavexApplication& appl = bench.Appl();
    TProject* project = appl.Project();
    project->New();
    for (int i = 0; i < 5000; ++i) {
        TSelPict* pict = project->AddSelPict();
        pict->SetGroup(QStringLiteral("Klasse %1").arg(i / 250));
    }
    for (auto _ : AState)
        appl.AutoSave();
    AState.counters["file_bytes"] = double(QFileInfo(project->FileName()).size());
    project->Close();
}
BENCHMARK(BM_AutoSave5000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The main window with its real pages against a plain window with one label:
// made, shown and painted once, in one process with the application running
// (target: the main window at most 100 ms after the plain one).
template <class TMake>
void WindowShown(benchmark::State& AState, TMake AMake)
{
    FxBench::TBenchApp bench;
    if (!bench.Start()) {
        AState.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : AState) {
        std::unique_ptr<QWidget> w = AMake();
        w->resize(1280, 800);
        w->show();
        w->repaint();
        QCoreApplication::processEvents();
        AState.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        AState.ResumeTiming();
    }
}

void BM_PlainWindow(benchmark::State& AState)
{
    WindowShown(AState, [] {
        auto w = std::make_unique<QMainWindow>();
        w->setCentralWidget(new QLabel(QStringLiteral("Fotavex")));
        return std::unique_ptr<QWidget>(std::move(w));
    });
}
BENCHMARK(BM_PlainWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MainWindow(benchmark::State& AState)
{
    WindowShown(AState, [] { return std::unique_ptr<QWidget>(std::make_unique<TForm1>()); });
}
BENCHMARK(BM_MainWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    StartRegistration::RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
