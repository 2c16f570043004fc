// The hot folder with its own timer: a camera file dropped into the watched
// folder, from its arrival to its copy in the archive (the hot folder waits
// until the file held still for its settling time, then imports, archives,
// compares and deletes it), against the import of the same file alone by the same task. The
// import runs inside the timer and blocks the event loop: the longest gap
// of the loop while a file is handled is what the page stands still for
// (target: at most 1.2 times the import alone).
//
//   FX_BENCH_COUNT   files measured each way (20)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT   their size (6000 x 4000)
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
    // Whole at once, as a camera program hands over a finished file.
    return QFile::rename(AName + u'~', AName);
}
}

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 20);
    const int width = EnvInt("FX_BENCH_WIDTH", 6000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 4000);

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
    std::printf("%d files of %d x %d\n", count, width, height);

    // The import alone, as the hot folder runs it.
    TInputList* list = appl.InputList();
    std::vector<double> alone;
    for (int i = 0; i < count; ++i) {
        const QString name = camera + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        if (!WriteFile(name, jpeg))
            return 1;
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
    }

    // The same files through the hot folder, with its archive; a probe that
    // runs at every turn of the event loop sees how long the loop stood still.
    appl.SettingUserData()->SetBarcodeHotfolder(hot);
    appl.SettingUserData()->SetBarcodeArchiv(archive);
    TdlgBarcodeHotfolder dlg;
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
    std::vector<double> arrival, blocked;
    for (int i = 0; i < count; ++i) {
        const QString name = hot + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        const QString archived = dlg.Archiv() + QFileInfo(name).fileName();
        if (!WriteFile(name, jpeg))
            return 1;
        QElapsedTimer t;
        t.start();
        gap = 0;
        sinceProbe.invalidate();
        while ((QFileInfo::exists(name) || !QFileInfo::exists(archived)) && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (QFileInfo::exists(name) || !QFileInfo::exists(archived)) {
            std::fprintf(stderr, "the file stayed in the hot folder\n");
            return 1;
        }
        arrival.push_back(t.nsecsElapsed() / 1e6);
        blocked.push_back(gap);
    }
    const double a = Median(alone);
    const double r = Median(arrival);
    const double b = Median(blocked);
    std::printf("import alone            median %8.2f ms\n", a);
    std::printf("arrival to archive      median %8.2f ms (with the time the file must hold still)\n", r);
    std::printf("page blocked per file   median %8.2f ms, longest %8.2f ms\n", b,
                *std::max_element(blocked.begin(), blocked.end()));
    std::printf("ratio blocked / alone          %8.2f (target <= 1.20)\n", a > 0 ? b / a : 0.0);
    return 0;
}
