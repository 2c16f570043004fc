// The hot folder with its own timer and the selection page beside it: a
// camera file renamed into the watched folder, from its arrival to its
// picture drawn on the page (the hot folder takes the file once its writer
// let it go, imports, archives, compares and deletes it, then the page
// turns to it), against the import of the same file alone by the same task;
// single files one after the other, and bursts of 8 files arriving at once
// (their last picture on the page against 8 imports alone). Target: at most
// 2 times the import alone.
//
// The import runs inside the timer and blocks the event loop: the longest
// gap of the loop while a file is handled is what the page stands still for
// (target: at most 1.2 times the import alone).
//
//   FX_BENCH_COUNT   single files measured each way (20)
//   FX_BENCH_BURSTS  bursts of 8 (3)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT   their size (6000 x 4000)
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "Data/InputList.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/SelectFRM.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using FxBench::EnvInt;
using FxBench::Median;

namespace {
bool WriteFile(const QString& AName, const QByteArray& ABytes)
{
    QFile f(AName + u'~');
    if (!f.open(QIODevice::WriteOnly) || f.write(ABytes) != ABytes.size())
        return false;
    f.close();
    return true;
}

// Whole at once, as a camera program hands over a finished file.
bool Land(const QString& AName)
{
    return QFile::rename(AName + u'~', AName);
}
}

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 20);
    const int bursts = EnvInt("FX_BENCH_BURSTS", 3);
    const int width = EnvInt("FX_BENCH_WIDTH", 6000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 4000);
    constexpr int burst = 8;

    FxBench::TBenchApp bench;
    const QByteArray jpeg = bench.StartWithPhoto(width, height);
    if (jpeg.isEmpty())
        return 1;
    TFotavexApplication& appl = bench.Appl();
    const QTemporaryDir& root = bench.Root();
    const QString hot = root.filePath(QStringLiteral("Hot/"));
    const QString archive = root.filePath(QStringLiteral("Archiv/"));
    const QString camera = root.filePath(QStringLiteral("Kamera/"));
    for (const QString& d : {hot, archive, camera})
        QDir().mkpath(d);
    std::printf("%d files and %d bursts of %d files of %d x %d\n", count, bursts, burst, width, height);

    // The import alone, as the hot folder runs it; taken by turns with the
    // hot folder's files, so that both see the same load of the machine.
    TInputList* list = appl.InputList();
    std::vector<double> alone;
    int cameraFiles = 0;
    auto importAlone = [&] {
        const QString name = camera + QStringLiteral("IMG_%1.JPG").arg(cameraFiles++, 4, 10, QChar(u'0'));
        if (!WriteFile(name, jpeg) || !Land(name))
            return false;
        TCreateSelectListTask task;
        task.SetHotfolderMode(true);
        task.SetInputList(list);
        task.SetProject(appl.Project());
        task.SetSrcFileList({name});
        QElapsedTimer t;
        t.start();
        task.Execute();
        alone.push_back(t.nsecsElapsed() / 1e6);
        list->SetCurrentIndex(list->PictCount() - 1);
        return true;
    };

    // The same files through the hot folder, with its archive, beside the
    // page that shows them; a probe that runs at every turn of the event
    // loop sees how long the loop stood still.
    auto page = std::make_unique<TfrmSelect>();
    page->resize(1600, 1000);
    page->show();
    page->UpdateMain();
    appl.SettingUserData()->SetBarcodeHotfolder(hot);
    appl.SettingUserData()->SetBarcodeArchiv(archive);
    TdlgBarcodeHotfolder dlg;
    QElapsedTimer clock;
    clock.start();
    QHash<int32_t, qint64> drawn;   // picture ID -> when the page showed it
    dlg.OnPrepareHotfolder = [&](int32_t AID) { page->PrepareHotfolderPict(AID); };
    dlg.OnUpdateHotfolder = [&] {
        page->UpdateHotfolder();
        if (page->SelID() != -1)
            drawn.insert(page->SelID(), clock.nsecsElapsed());
    };
    dlg.Execute();
    QElapsedTimer sinceProbe;
    double gap = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceProbe.isValid())
            gap = std::max(gap, sinceProbe.nsecsElapsed() / 1e6);
        sinceProbe.start();
    });
    probe.start();
    int next = 0;
    // Lands AFiles files at once; the times from their arrival to each
    // picture on the page, in order, or nothing when one did not come.
    auto arrive = [&](int AFiles) {
        std::vector<QString> names;
        for (int i = 0; i < AFiles; ++i) {
            names.push_back(hot + QStringLiteral("HOT_%1.JPG").arg(next++, 4, 10, QChar(u'0')));
            if (!WriteFile(names.back(), jpeg))
                return std::vector<double>();
        }
        const int before = list->PictCount();
        const qint64 start = clock.nsecsElapsed();
        for (const QString& name : names)
            if (!Land(name))
                return std::vector<double>();
        auto shown = [&] {
            return list->PictCount() == before + AFiles && drawn.contains(list->GetSelPict(before + AFiles - 1)->ID());
        };
        while (!shown() && (clock.nsecsElapsed() - start) / 1000000 < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!shown()) {
            std::fprintf(stderr, "a file did not reach the page\n");
            return std::vector<double>();
        }
        std::vector<double> times;
        for (int i = 0; i < AFiles; ++i)
            times.push_back((drawn.value(list->GetSelPict(before + i)->ID(), start) - start) / 1e6);
        return times;
    };
    std::vector<double> single, blocked;
    for (int i = 0; i < count; ++i) {
        if (!importAlone())
            return 1;
        gap = 0;
        sinceProbe.invalidate();
        const std::vector<double> t = arrive(1);
        if (t.empty())
            return 1;
        single.push_back(t.front());
        blocked.push_back(gap);
        // The camera's next shot comes a little later.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::vector<double> burstLast;
    for (int i = 0; i < bursts; ++i) {
        for (int j = 0; j < burst; ++j)
            if (!importAlone())
                return 1;
        const std::vector<double> t = arrive(burst);
        if (t.empty())
            return 1;
        burstLast.push_back(t.back());
    }
    // Every file goes its way: the last one is archived after its picture
    // was shown.
    QElapsedTimer archiving;
    archiving.start();
    while (!QDir(hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).isEmpty() && archiving.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!QDir(hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).isEmpty()) {
        std::fprintf(stderr, "files stayed in the hot folder\n");
        return 1;
    }
    const double a = Median(alone);
    const double r = Median(single);
    const double b = Median(blocked);
    std::printf("import alone                   median %8.2f ms\n", a);
    std::printf("arrival to the page            median %8.2f ms, longest %8.2f ms\n", r,
                *std::max_element(single.begin(), single.end()));
    std::printf("ratio arrival / alone                 %8.2f (target <= 2.00)\n", a > 0 ? r / a : 0.0);
    if (!burstLast.empty()) {
        const double l = Median(burstLast);
        std::printf("burst of %d, the last on the page median %8.2f ms against %d imports alone %8.2f ms\n", burst, l,
                    burst, burst * a);
        std::printf("ratio burst / %d imports alone          %8.2f (target <= 2.00)\n", burst,
                    a > 0 ? l / (burst * a) : 0.0);
    }
    std::printf("page blocked per file          median %8.2f ms, longest %8.2f ms\n", b,
                *std::max_element(blocked.begin(), blocked.end()));
    std::printf("ratio blocked / alone                 %8.2f (target <= 1.20)\n", a > 0 ? b / a : 0.0);
    dlg.hide();
    return 0;
}
