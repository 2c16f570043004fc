// Preparing one order in the lab's mode: every ordered picture rendered
// with its corrections into the order folder, then the order files, on a
// demo data folder. FX_BENCH_PICTS (default 500) pictures of FX_BENCH_MPIX
// (default 24) megapixels made from a camera sample. Compare the pictures/s
// of Prepare with SingleExport (the same pictures rendered one after the
// other): the stage should use every core.
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "Data/Task/PictTask.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderPrepareTask.h"
#include "Settings/SettingOrderProcess.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

namespace {
// Keeps the constructors and Execute of TOrderTask and replaces only the stage list:
// TAllPrepareTask is the single stage added here, so Prepare measures that stage.
class TPrepareRun : public TOrderTask {
public:
    using TOrderTask::TOrderTask;

protected:
    void AddStages() override { Add(new TAllPrepareTask(this)); }
};

// The constructor does all the setup, and Ok turns true only in its last statement. Each early
// return leaves it false, and both benchmarks then skip with an error. Root is declared before
// Appl, so the application object is destroyed before the temporary folder is removed.
struct TFixture {
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    TOrderTemplate Template;
    QString Nr;
    bool Ok = false;

    TFixture()
    {
        FxBench::RegisterProjectClasses();
        if (!FxBench::PrepareDemo(Root.path())) {
            std::fprintf(stderr, "demo folder failed (build the target demo-data first)\n");
            return;
        }
        // Set before the application object is created, so its whole start runs with the temporary
        // folder as root.
        qputenv("FOTAVEX_ROOT", Root.path().toUtf8());
        // the program starts beside its Update file
        const QString Update = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.Fotavex.Update.xml");
        if (!QFileInfo::exists(Update))
            QFile::copy(QStringLiteral(FX_SOURCE_DIR "/demo/sources/Update.xml"), Update);
        Appl = std::make_unique<TFotavexApplication>();
        if (!Appl->Initialize())
            return;
        const double MPix = FxBench::EnvInt("FX_BENCH_MPIX", 24);
        // Width for a 3:2 picture of the wanted pixel count: W * (W * 2 / 3) = MPix * 1e6. For 24
        // megapixels this gives sqrt(36e6) = 6000, and H = 4000.
        const int W = int(std::sqrt(MPix * 1e6 * 1.5)), H = W * 2 / 3;
        const QByteArray Jpeg = FxBench::PhotoJpeg("sample1.jpg", W, H, 90);
        if (Jpeg.isEmpty())
            return;
        // The JPEG is decoded once; the loop below writes every picture from this one bitmap.
        TMemoryStream In(Jpeg);
        QLib4GraphicUtils::TBitmap32 Picture;
        QLib4GraphicLibJPEG::ReadJPEG(&In, Picture, 0);

        TProject* P = Appl->Project();
        P->New();
        auto* Collect = static_cast<TProdCollect*>(P->ProdData()->Add());
        Collect->SetName(QStringLiteral("Paket"));
        auto* Print = static_cast<TProduct*>(Collect->Add());
        Print->SetBorderID(1);
        Print->SetProductID(1001);
        TDataObject* Pose = P->Data()->Add()->Add();
        // Each turn stores the picture, gives it a correction so there is something to apply, and
        // ties its ID to the package through a new pose entry.
        for (int i = 0, n = FxBench::EnvInt("FX_BENCH_PICTS", 500); i < n; ++i) {
            TSelPict* S = P->AddSelPict();
            S->SetState(SelConst::TSelPictState::sp_Project);
            QLib4GraphicUtils::TBitmap32 Copy(Picture.Image());
            S->WriteToQBPFile(Copy);
            S->Correction()->SetIntensity(20);
            TPictValue* V = Pose->Add()->GetPictByID(QSMeta::ProdValue);
            V->SetPID(S->ID());
            V->IncludeProdCollect(Collect->ID());
        }
        // Taken before the project is closed, because Activate, the filter in Prepare and the file
        // name in SingleExport all need it.
        Nr = P->Nr();
        P->Close();
        Appl->SettingOrderProcess()->Activate(Nr);
        Template.SetExternFolder(Root.path() + QStringLiteral("/orders/"));
        QDir().mkpath(Template.ExternFolder());
        Ok = true;
    }
};

// Built on the first call, not at program start: the constructor asks for the application's
// folder, which needs the QApplication from main. Both benchmarks call this ahead of their timed
// loop, so the setup is not measured.
TFixture& Fixture()
{
    static TFixture F;
    return F;
}

void Prepare(benchmark::State& AState)
{
    TFixture& F = Fixture();
    if (!F.Ok) {
        AState.SkipWithError("no fixture");
        return;
    }
    int Pictures = 0;
    for (auto _ : AState) {
        // Filled anew in each pass, because the run takes ownership of the list. This small cost
        // lies inside the measured time.
        std::vector<std::unique_ptr<TPrjData>> Projects;
        TSettingOrderProcess* List = F.Appl->SettingOrderProcess();
        for (int i = 0; i < List->Count(); ++i)
            if (List->GetOrderProcess(i)->ProjectID() == F.Nr)
                Projects.push_back(std::make_unique<TPrjData>(List->GetOrderProcess(i)));
        TPrjData* D = Projects.front().get();
        D->SetRevision(1);
        D->SetTempBasisPath(F.Template.ExternFolder());
        D->FormTempOutputPath();
        // Read before the list moves into Run; the rate after the loop needs the count.
        Pictures = D->OrderProject()->PictCount();
        TPrepareRun Run(TOrderMode::omLabor, &F.Template, std::move(Projects));
        if (Run.Execute() != trOK)
            AState.SkipWithError(Run.ErrorMsg().toStdString().c_str());
    }
    AState.SetItemsProcessed(AState.iterations() * Pictures);
    AState.counters["threads"] = QThread::idealThreadCount();
}

// The reference for Prepare: the same stored project, read back from its file outside the timed
// loop, with one export task per picture under a single root. P lives longer than each Root, whose
// tasks are given pictures belonging to it.
void SingleExport(benchmark::State& AState)
{
    TFixture& F = Fixture();
    if (!F.Ok) {
        AState.SkipWithError("no fixture");
        return;
    }
    TProject P;
    P.ReadFromFile(F.Appl->GetPrjFileNameByNr(F.Nr));
    const QString Out = F.Root.path() + QStringLiteral("/single/");
    QDir().mkpath(Out);
    for (auto _ : AState) {
        TQLTask Root(nullptr, QStringLiteral("export"));
        Root.SetTimeOut(0);
        for (int i = 0; i < P.PictCount(); ++i)
            Root.Add(std::make_unique<TExportPictTask>(&Root, P.GetSelPict(i), Out, true, true));
        if (Root.Execute() != trOK)
            AState.SkipWithError(Root.ErrorMsg().toStdString().c_str());
    }
    AState.SetItemsProcessed(AState.iterations() * P.PictCount());
}
}

// Wall-clock time makes the item rate mean pictures per real second, also when worker threads do
// the rendering: 500 pictures in 50 s show as 10 per second. One pass is enough, as it already
// covers every picture.
BENCHMARK(Prepare)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(SingleExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Finalize runs here while the QApplication still exists; the static fixture itself is
    // destroyed only after main has returned. Appl is null when the demo folder could not be made.
    if (Fixture().Appl)
        Fixture().Appl->Finalize();
    return 0;
}
