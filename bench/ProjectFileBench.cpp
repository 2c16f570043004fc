// A project of 5,000 pictures with its data tree (25 groups, 2 poses, 100
// persons each, every person ordering two compilations) and product data:
// saving the project file and reading it back (every automatic save and
// every project open does one of them). And the selection file of 3,000
// pictures rewritten after one change, as the selection page does after
// each step of the photographer. "writes" counts the write calls of a save.
#include "BenchSetup.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib5/Common/QLib5Register.h"

#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {
// Atomic, because write can be called from several threads at once.
std::atomic<long> GWrites{0};
}

// Counts the program's write calls: on the slow disks each one costs.
extern "C" ssize_t write(int AFd, const void* ABuffer, size_t ACount)
{
    using TWrite = ssize_t (*)(int, const void*, size_t);
    // RTLD_NEXT finds the definition that comes after this one in the search order, normally the C
    // library's. Calling write by its name here would recurse for ever. The static keeps the
    // look-up to the first call.
    static const auto real = reinterpret_cast<TWrite>(::dlsym(RTLD_NEXT, "write"));
    // Counts calls for every descriptor, not only the project file, so the counter has to be reset
    // right before the part of interest.
    ++GWrites;
    return real(AFd, ABuffer, ACount);
}

namespace {
using FxBench::TBenchState;

struct TFixture {
    TFixture()
    {
        FxBench::RegisterProjectClasses();
        QLib5Register::RegisterQLib5();
        // The slash at the end is needed, as the benchmarks append the file name directly to this
        // path.
        State.Data = State.Select = Dir.path() + u'/';
        SetProgramState(&State);
    }
    // The program state points into this object, so it is taken back before the members are
    // destroyed.
    ~TFixture() { SetProgramState(nullptr); }

    // Builds the same content for the save and the read benchmark: 25 groups x 2 poses x 100
    // persons = 5000 persons, each with a picture of its own.
    void FillProject(TSelPictList& AList)
    {
        AList.Init();
        AList.SetMeta(CreateSchoolMeta().get());
        AList.SetProdClass(QSMeta::ProdClass);
        AList.SetProdValue(QSMeta::ProdValue);
        AList.Data()->SetMeta(AList.Meta());
        TProdData Prod;
        Prod.Init();
        for (int C = 0; C < 20; ++C)
            Prod.Add()->SetName(QStringLiteral("Paket %1").arg(C));
        AList.SetProdData(&Prod);
        for (int G = 0; G < 25; ++G) {
            TDataObject* Group = AList.Data()->Add();
            Group->SetShortName(QStringLiteral("Klasse %1").arg(G));
            for (int P = 0; P < 2; ++P) {
                TDataObject* Pose = Group->Add();
                Pose->SetShortName(P == 0 ? QStringLiteral("Einzel") : QStringLiteral("Gruppe"));
                for (int N = 0; N < 100; ++N) {
                    TDataObject* Person = Pose->Add();
                    Person->SetShortName(QStringLiteral("Kind %1").arg(N));
                    TSelPict* Pict = AList.AddSelPict();
                    Pict->SetOriginalFileName(QStringLiteral("/media/camera/DCIM/IMG_%1.JPG").arg(Pict->ID(), 4, 10, QChar(u'0')));
                    Pict->SetWidth(4000);
                    Pict->SetHeight(3000);
                    Pict->SetState(SelConst::TSelPictState::sp_Project);
                    TPictValue* Slot = Person->GetPictByID(QSMeta::ProdValue);
                    Slot->SetPID(Pict->ID());
                    Slot->IncludeProdCollect(Prod.GetProdCollect(N % 20)->ID());
                    // The offset of 7 makes the second compilation differ from the first for every
                    // person: N = 15 orders numbers 15 and 2. Over the 100 persons of a pose each
                    // of the 20 compilations is ordered ten times.
                    Slot->IncludeProdCollect(Prod.GetProdCollect((N + 7) % 20)->ID());
                }
            }
        }
    }

    QTemporaryDir Dir;
    TBenchState State;
};

// Built on first use and shared by the benchmarks that call it, so registration happens once and
// their files lie in the same temporary folder, under different names.
TFixture& Fixture()
{
    static TFixture F;
    return F;
}

void BM_ProjectSave(benchmark::State& AState)
{
    TSelPictList Project;
    Fixture().FillProject(Project);
    const QString File = Fixture().State.Data + QStringLiteral("2026510001.PRJ");
    // Reset after filling, so that only the saves count. The library may call this function
    // several times while it looks for an iteration count, and each call starts again from zero.
    GWrites = 0;
    for (auto _ : AState)
        Project.WriteToFileSafety(File);
    AState.counters["pictures"] = Project.Count();
    // kAvgIterations divides the sum by the number of iterations, which gives the write calls of
    // one save.
    AState.counters["writes"] = benchmark::Counter(double(GWrites), benchmark::Counter::kAvgIterations);
    AState.counters["file_kb"] = double(QFileInfo(File).size()) / 1024.0;
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond);

void BM_ProjectRead(benchmark::State& AState)
{
    TSelPictList Project;
    Fixture().FillProject(Project);
    const QString File = Fixture().State.Data + QStringLiteral("2026510002.PRJ");
    Project.WriteToFile(File);
    for (auto _ : AState) {
        // A new list for each round, so nothing read before can shorten the work. Its construction
        // and destruction are part of the measured time.
        TSelPictList Back;
        Back.Init();
        Back.ReadFromFile(File);
        benchmark::DoNotOptimize(Back.Count());
    }
}
BENCHMARK(BM_ProjectRead)->Unit(benchmark::kMillisecond);

void BM_SelectFileAfterOneChange(benchmark::State& AState)
{
    TInputList List;
    List.Init();
    for (int I = 0; I < 3000; ++I) {
        TSelPict* P = List.AddSelPict();
        P->SetOriginalFileName(QStringLiteral("/media/camera/DCIM/IMG_%1.JPG").arg(I));
        P->SetState(SelConst::TSelPictState::sp_Input);
    }
    List.StandardPoseList()->Add(QStringLiteral("Einzel"), false);
    List.SetState(SelConst::TInputState::is_Select);
    int N = 0;
    for (auto _ : AState) {
        // Walks through the pictures in turn and starts over after the last: N = 2999 takes index
        // 2999, N = 3000 index 0. So every rewrite follows a real change, and the rotation itself
        // is timed with it.
        List.GetSelPict(N++ % 3000)->RotateRight();
        List.ResetSelectFile();
    }
}
BENCHMARK(BM_SelectFileAfterOneChange)->Unit(benchmark::kMillisecond);
}   // namespace

BENCHMARK_MAIN();
