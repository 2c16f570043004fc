// The project data tree at the size of a large school: 20,000 persons, each
// with a picture, in 40 groups of 5 poses. Measured: the order state over
// the whole tree, the look-up of every picture by id, and writing and
// reading the whole tree through the object stream (target: both together
// under 100 ms; bytes and MB/s are printed). Besides, one container of a
// 24-megapixel picture against the same work done directly: the two
// reductions and the three encodes into memory (target: at most 1.1 times).
// The container is saved safely (beside, synced to the disk, renamed), which
// the direct work does not do; the time of that save of the same bytes alone
// is printed too, with the ratio left when it is taken off.
#include "Data/QSCommon.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "../tests/support/QSTestRoot.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using QLib4GraphicUtils::TBitmap32;

namespace {
constexpr int Groups = 40, PosesPerGroup = 5, PersonsPerPose = 100;

FxTest::TQSTestRoot& Tree()
{
    static FxTest::TQSTestRoot* R = [] {
        QSCommon::RegisterClasses();
        auto* Root = new FxTest::TQSTestRoot();
        Root->Collects[1] = FxTest::TTestProdCollect(1, QStringLiteral("Set"));
        Root->Collects[1].Products = {FxTest::Product(11), FxTest::Product(12, ProductTyp_FotoCD)};
        int32_t PID = 0;
        for (int G = 0; G < Groups; ++G) {
            TDataObject* Group = Root->AddGroup(QStringLiteral("Klasse %1").arg(G));
            for (int P = 0; P < PosesPerGroup; ++P) {
                TDataObject* Pose = Root->AddPose(Group, QStringLiteral("Pose %1").arg(P));
                for (int N = 0; N < PersonsPerPose; ++N) {
                    TDataObject* Person = Root->AddPerson(Pose, QStringLiteral("Person %1").arg(N), ++PID);
                    Person->GetValueByID(QSMeta::ValuePersonName2)->SetAsAnsiString(QStringLiteral("Vorname"));
                    if (N % 3 == 0 && P < 2)   // the photo CD in two poses: allowed
                        Person->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(1);
                }
            }
        }
        return Root;
    }();
    return *R;
}

void BM_GetStateWholeTree(benchmark::State& AState)
{
    TDataObject* Data = Tree().Data.get();
    for (auto _ : AState)
        benchmark::DoNotOptimize(Data->GetState(2));
    // No person orders compilation 2, so no early end: the whole tree is walked.
    AState.counters["persons"] = Groups * PosesPerGroup * PersonsPerPose;
}
BENCHMARK(BM_GetStateWholeTree)->Unit(benchmark::kMillisecond);

// Every ordering person checks how many poses of its group order the photo CD.
void BM_OrderValidationWholeTree(benchmark::State& AState)
{
    FxTest::TQSTestRoot& R = Tree();
    const IQSProdCollect* Collect = R.GetProdCollectByID(1);
    QString Msg;
    for (auto _ : AState)
        benchmark::DoNotOptimize(R.Data->OrderValidation(Collect, false, &Msg, false));
}
BENCHMARK(BM_OrderValidationWholeTree)->Unit(benchmark::kMillisecond);

void BM_PictureLookUpAll(benchmark::State& AState)
{
    FxTest::TQSTestRoot& R = Tree();
    const int N = R.PictCount();
    for (auto _ : AState)
        for (int32_t ID = 1; ID <= N; ++ID)
            benchmark::DoNotOptimize(R.GetPictByID(ID));
    AState.SetItemsProcessed(int64_t(AState.iterations()) * N);
}
BENCHMARK(BM_PictureLookUpAll)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadWholeTree(benchmark::State& AState)
{
    TDataObject* Data = Tree().Data.get();
    int64_t Bytes = 0;
    for (auto _ : AState) {
        TMemoryStream S;
        Data->WriteToStream(&S, 65536);
        Bytes = S.Size();
        S.SetPosition(0);
        TDataObject Copy;
        Copy.ReadFromStream(&S, 65536);
        benchmark::DoNotOptimize(Copy.Count());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * Bytes * 2);
    AState.counters["tree_bytes"] = double(Bytes);
}
BENCHMARK(BM_WriteAndReadWholeTree)->Unit(benchmark::kMillisecond);

TBitmap32 Picture24MP()
{
    TBitmap32 B(6000, 4000);
    for (int Y = 0; Y < B.Height(); ++Y) {
        auto* Row = B.ScanLine(Y);
        for (int X = 0; X < B.Width(); ++X)
            Row[X] = 0xFF000000u | uint32_t(((X ^ Y) & 0xFF) << 16) | uint32_t((X * 7 + Y * 3) & 0xFF) << 8 |
                     uint32_t((X * Y) & 0xFF);
    }
    return B;
}

class TFilePict : public TPict {
public:
    QString FileName;
    QString GetFileName() const override { return FileName; }
};

void BM_Container24MP(benchmark::State& AState)
{
    using Clock = std::chrono::steady_clock;
    const TBitmap32 Source = Picture24MP();
    TRenderingRec Rendering;
    Rendering.ViewSize = 1200;
    Rendering.PreviewSize = 300;
    QTemporaryDir Dir;
    TFilePict P;
    P.Init();
    P.FileName = Dir.path() + QStringLiteral("/bench.qbp");
    double Direct = 0, Container = 0, Save = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        TBitmap32 A = Source, B = Source;
        A.Bits();   // own pixels, so that no copy is timed
        B.Bits();
        AState.ResumeTiming();
        const auto T0 = Clock::now();
        P.WriteToQBPFile(B, Rendering);
        const auto T1 = Clock::now();
        {
            TMemoryStream S;
            QLib4GraphicLibJPEG::WriteJPEG(A, &S, Rendering.JpegQuality);
            QLib4GraphicResample::Resample(A, A, 1800, 1200, QLib4GraphicUtils::TResamplerKind::rkCubic);
            QLib4GraphicLibJPEG::WriteJPEG(A, &S, Rendering.JpegQuality);
            QLib4GraphicResample::Resample(A, A, 450, 300, QLib4GraphicUtils::TResamplerKind::rkCubic);
            QLib4GraphicLibJPEG::WriteJPEG(A, &S, Rendering.JpegQuality);
            benchmark::DoNotOptimize(S.Size());
        }
        const auto T2 = Clock::now();
        AState.PauseTiming();
        QFile Written(P.FileName);
        Written.open(QIODevice::ReadOnly);
        const QByteArray Bytes = Written.readAll();
        const auto T3 = Clock::now();
        QSaveFile Copy(P.FileName + QStringLiteral(".copy"));
        Copy.open(QIODevice::WriteOnly);
        Copy.write(Bytes);
        Copy.commit();
        const auto T4 = Clock::now();
        AState.ResumeTiming();
        Container += std::chrono::duration<double, std::milli>(T1 - T0).count();
        Direct += std::chrono::duration<double, std::milli>(T2 - T1).count();
        Save += std::chrono::duration<double, std::milli>(T4 - T3).count();
    }
    const double N = double(AState.iterations());
    AState.counters["direct_ms"] = Direct / N;
    AState.counters["container_ms"] = Container / N;
    AState.counters["save_ms"] = Save / N;
    AState.counters["ratio"] = Container / Direct;
    AState.counters["ratio_without_save"] = (Container - Save) / Direct;
}
BENCHMARK(BM_Container24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
}   // namespace

BENCHMARK_MAIN();
