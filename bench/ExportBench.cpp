// Exporting corrected pictures at full size through the pipeline, against
// the same work done directly (decode, one tone-curve pass, encode).
// FX_BENCH_PICTS (default 100) pictures of FX_BENCH_MPIX (default 24)
// megapixels; compare the pictures/s of ExportPipeline and Direct.
#include "BenchSetup.h"
#include "Data/SelPict.h"
#include "Data/Task/PictTask.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {
using FxBench::TBenchState;

struct TFixture {
    QTemporaryDir Dir;
    TBenchState State;
    TSelPictList List;
    QString Out;
    TFixture()
    {
        QLNode::RegisterClasses();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        SelPict::RegisterClasses();
        State.Data = State.Select = Dir.path() + QStringLiteral("/");
        Out = Dir.path() + QStringLiteral("/out/");
        QDir().mkpath(Out);
        SetProgramState(&State);
        List.Init();
        const double mpix = FxBench::EnvInt("FX_BENCH_MPIX", 24);
        const int w = int(std::sqrt(mpix * 1e6 * 1.5)), h = w * 2 / 3;
        QLib4GraphicUtils::TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y) {
            auto* row = b.ScanLine(y);
            for (int x = 0; x < w; ++x)
                row[x] = 0xFF000000u | uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x + y) & 255));
        }
        for (int i = 0, n = FxBench::EnvInt("FX_BENCH_PICTS", 100); i < n; ++i) {
            TSelPict* p = List.AddSelPict();
            p->SetState(SelConst::TSelPictState::sp_Project);
            // The container's writer scales its bitmap down for the view
            // and the preview: every picture gets a full-size copy.
            QLib4GraphicUtils::TBitmap32 copy = b;
            p->WriteToQBPFile(copy);
            p->Correction()->SetIntensity(20);
            p->Correction()->SetContrast(10);
        }
    }
};

TFixture& Fixture()
{
    static TFixture F;
    return F;
}

void ExportPipeline(benchmark::State& AState)
{
    TFixture& f = Fixture();
    for (auto _ : AState) {
        TQLTask root(nullptr, QStringLiteral("export"));
        root.SetMaxChildThread(int(AState.range(0)));
        root.SetTimeOut(3600000);   // a full-size picture takes its time on a busy machine
        std::vector<TExportPictTask*> picts;
        for (int i = 0; i < f.List.Count(); ++i)
            picts.push_back(root.Add(std::make_unique<TExportPictTask>(&root, f.List.GetSelPict(i), f.Out, true, false)));
        try {
            if (root.Execute() != trOK)
                AState.SkipWithError(root.ErrorMsg().toStdString().c_str());
        } catch (const Exception& e) {
            AState.SkipWithError(e.Message().toStdString().c_str());
        }
        // Every picture must have been written, or the rate means nothing.
        int written = 0;
        for (const TExportPictTask* t : picts)
            written += t->DstFileSize() > 0 && t->TaskResult() == trOK;
        AState.counters["written"] = written;
    }
    AState.SetItemsProcessed(AState.iterations() * f.List.Count());
}

void Direct(benchmark::State& AState)
{
    TFixture& f = Fixture();
    for (auto _ : AState)
        for (int i = 0; i < f.List.Count(); ++i) {
            TMemoryStream in;
            f.List.GetSelPict(i)->ReadPict(&in);
            in.SetPosition(0);
            QLib4GraphicUtils::TBitmap32 b;
            QLib4GraphicLibJPEG::ReadJPEG(&in, b, 0);
            QLib4GraphicTask::TQLGraphicGradationTask grad(nullptr);
            grad.SetIntensity100(QLib4GraphicUtils::ctMaster, 20);
            grad.SetContrast100(QLib4GraphicUtils::ctMaster, 10);
            grad.SetSrcBitmap(b);
            grad.Execute();
            TMemoryStream out;
            QLib4GraphicLibJPEG::WriteJPEG(grad.DstBitmap(), &out, 90);
            out.SaveToFile(f.Out + QStringLiteral("direct.jpg"));
        }
    AState.SetItemsProcessed(AState.iterations() * f.List.Count());
}
}

BENCHMARK(ExportPipeline)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Direct)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// The worker threads hand their ends to the main thread's event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
