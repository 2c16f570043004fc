// Binding a large selection of small pictures into a project on one file
// system. The containers should move by rename, so that the time goes into
// the project and its save, not into copies. FX_BENCH_PICTS (default 2000)
// pictures; Bind reports the whole binding with the counters "renamed" (the
// containers that kept their inode), "checks_ms" (the checks before the
// first picture), "pictures_ms" (the picture tasks) and "finish_ms"
// (sorting and saving to the end of the task), Save the project save alone and Move
// the container moves alone. With FX_BENCH_SYNC_MS every disk sync takes
// that many milliseconds longer, as on a USB disk; "syncs" counts them.
#include "BenchSetup.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSRoot.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>

namespace {
std::atomic<long> GSyncs{0};

// Calls the C library's sync ANAME after the slow disk's delay.
int SlowSync(const char* AName, int AFd)
{
    using TSync = int (*)(int);
    static const int delay = FxBench::EnvInt("FX_BENCH_SYNC_MS", 0);
    ++GSyncs;
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return reinterpret_cast<TSync>(::dlsym(RTLD_NEXT, AName))(AFd);
}
}

extern "C" {
int fsync(int AFd) { return SlowSync("fsync", AFd); }
int fdatasync(int AFd) { return SlowSync("fdatasync", AFd); }
int syncfs(int AFd) { return SlowSync("syncfs", AFd); }
}

namespace {
using FxBench::TBenchState;

ino_t Inode(const QString& AFile)
{
    struct stat s {};
    return ::stat(QFile::encodeName(AFile).constData(), &s) == 0 ? s.st_ino : 0;
}

void RegisterOnce()
{
    FxBench::RegisterProjectClasses();
    QLib5Register::RegisterQLib5();
}

// A selection of small pictures in 20 groups and 3 poses, and an empty
// project beside it on the same file system.
struct TBinding {
    // The project member needs its classes before it is made.
    struct TRegistered {
        TRegistered() { RegisterOnce(); }
    } Registered;
    QTemporaryDir Dir;
    TBenchState State;
    TProject Project;
    TInputList List;
    std::vector<ino_t> Inodes;

    TBinding()
    {
        State.Data = Dir.filePath(QStringLiteral("Data/"));
        State.Select = Dir.filePath(QStringLiteral("Select/"));
        State.Answer = true;
        State.Rendering.ViewSize = 16;
        State.Rendering.PreviewSize = 8;
        SetProgramState(&State);
        QDir().mkpath(State.Select);
        Project.Init();
        Project.SetNr(QStringLiteral("2026510001"));
        QDir().mkpath(Project.FilePath());
        List.Init();
        List.OnProjectPath = [this] { return Project.FilePath(); };
        TPose* poses[] = {List.PoseList()->GetOrAdd(QStringLiteral("Einzel")),
                          List.PoseList()->GetOrAdd(QStringLiteral("Portrait")),
                          List.PoseList()->GetOrAdd(QStringLiteral("Gruppenbild"))};
        QLib4GraphicUtils::TBitmap32 b(48, 32);
        b.Clear(0xFF808080u);
        const int n = FxBench::EnvInt("FX_BENCH_PICTS", 2000);
        for (int i = 0; i < n; ++i) {
            TSelPict* p = List.AddSelPict();
            p->SetState(SelConst::TSelPictState::sp_Input);
            p->SetSelImportState(SelConst::TSelImportState::sisReady);
            p->SetGroup(QStringLiteral("Klasse %1").arg(i * 20 / n));
            p->SetPose(poses[i % 3]);
            QLib4GraphicUtils::TBitmap32 copy = b;   // the writer scales its bitmap down
            p->WriteToQBPFile(copy);
            Inodes.push_back(Inode(p->GetFileName()));
        }
    }
};

void Bind(benchmark::State& AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        auto b = std::make_unique<TBinding>();
        AState.ResumeTiming();
        auto bind = std::make_unique<TInsertSelectListTask>();
        TInsertSelectListTask& task = *bind;
        task.SetInputList(&b->List);
        task.BindProject(&b->Project);
        // From the end of the last picture on the time is the saving.
        QElapsedTimer clock;
        GSyncs = 0;
        clock.start();
        qint64 picturesStart = -1, picturesDone = 0;
        task.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode AMode, const QString&, bool&) {
            if (!dynamic_cast<TInsertSelPictTask*>(Sender))
                return;
            if (AMode == pmStarted && picturesStart < 0)
                picturesStart = clock.nsecsElapsed();
            if (AMode == pmClosed)
                picturesDone = clock.nsecsElapsed();
        });
        if (task.Execute() != trOK)
            AState.SkipWithError(task.ErrorMsg().toStdString().c_str());
        const qint64 total = clock.nsecsElapsed();
        AState.PauseTiming();
        AState.counters["syncs"] = double(GSyncs);
        AState.counters["checks_ms"] = double(picturesStart) / 1e6;
        AState.counters["pictures_ms"] = double(picturesDone - picturesStart) / 1e6;
        AState.counters["finish_ms"] = double(total - picturesDone) / 1e6;
        int renamed = 0;
        for (int i = 0; i < b->Project.Count(); ++i)
            renamed += Inode(b->Project.GetSelPict(i)->GetFileName()) == b->Inodes[size_t(i)];
        AState.counters["renamed"] = renamed;
        AState.counters["pictures"] = b->Project.Count();
        bind.reset();
        b.reset();
        AState.ResumeTiming();
    }
}

void Save(benchmark::State& AState)
{
    TBinding b;
    TInsertSelectListTask task;
    task.SetInputList(&b.List);
    task.BindProject(&b.Project);
    if (task.Execute() != trOK)
        AState.SkipWithError(task.ErrorMsg().toStdString().c_str());
    for (auto _ : AState)
        b.Project.WriteToFileSafety(b.Project.FileName(), 4096);
}

void Move(benchmark::State& AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        auto b = std::make_unique<TBinding>();
        AState.ResumeTiming();
        for (int i = 0; i < b->List.Count(); ++i)
            InsertSelectListTask::TransferFile(b->List.GetSelPict(i)->GetFileName(),
                                               b->Project.FilePath() + QStringLiteral("%1.QBP").arg(i + 1, 4, 10, QLatin1Char('0')),
                                               true);
        AState.PauseTiming();
        b.reset();
        AState.ResumeTiming();
    }
}
}

BENCHMARK(Bind)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Move)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
