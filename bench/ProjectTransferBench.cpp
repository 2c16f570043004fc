// Export and import of whole projects, as the project administration runs
// them: FX_BENCH_PROJECTS projects (default 20) of FX_BENCH_PICTS picture
// containers each (default 500, FX_BENCH_PICT_KB KiB each, default 200),
// exported into an empty folder and imported back under new numbers, in
// MiB/s against `cp -r` of the same folders (aim: at least 0.8 times).
// Both sides run on warm caches: every tree is copied once before it is
// timed; and each run starts with nothing pending on the disk. FX_BENCH_RUNS runs (default 3), the median counts.
#include "BenchSetup.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/Task/ProjectExportTask.h"
#include "Data/Task/ProjectFolders.h"
#include "Data/Task/ProjectImportTask.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using FxBench::EnvInt;

namespace {
double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

qint64 TreeBytes(const QString& ARoot)
{
    qint64 Sum = 0;
    QDirIterator It(ARoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        It.next();
        Sum += It.fileInfo().size();
    }
    return Sum;
}

// Puts on disk what is pending on the file system of AFolder: the writes
// and the discards of what was just removed would otherwise be paid by
// whichever run syncs next.
void Settle(const QString& AFolder)
{
    QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), AFolder});
}

// Seconds of `cp -r` of AFolders into ADst (made empty first); with
// ASync followed by `sync -f`, as the program puts its copies on disk
// before it counts them done.
double CopyTime(const QStringList& AFolders, const QString& ADst, bool ASync = false)
{
    QDir(ADst).removeRecursively();
    QDir().mkpath(ADst);
    Settle(ADst);
    QElapsedTimer T;
    T.start();
    int Rc = QProcess::execute(QStringLiteral("cp"), QStringList{QStringLiteral("-r")} + AFolders + QStringList{ADst});
    if (Rc == 0 && ASync)
        Rc = QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), ADst});
    const double S = T.nsecsElapsed() / 1e9;
    if (Rc != 0)
        std::fprintf(stderr, "cp -r failed (%d)\n", Rc);
    return S;
}

QStringList ProjectFiles()
{
    QStringList R;
    QDirIterator It(ProjectFolders::ProjectRoot(), {QStringLiteral("*.prj")}, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext())
        R << It.next();
    return R;
}

void Line(const char* AName, double AMiB, double AOurs, double ACp, double ACpSync)
{
    const double Ours = AMiB / std::max(1e-9, AOurs), Cp = AMiB / std::max(1e-9, ACp),
                 CpSync = AMiB / std::max(1e-9, ACpSync);
    std::printf("%-8s %8.1f MiB/s   cp -r %8.1f MiB/s   ratio %.2f (aim >= 0.8)   cp -r + sync %8.1f MiB/s   ratio %.2f\n",
                AName, Ours, Cp, Ours / Cp, CpSync, Ours / CpSync);
}
}

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int Projects = EnvInt("FX_BENCH_PROJECTS", 20);
    const int Picts = EnvInt("FX_BENCH_PICTS", 500);
    const int PictKB = EnvInt("FX_BENCH_PICT_KB", 200);
    const int Runs = std::max(1, EnvInt("FX_BENCH_RUNS", 3));

    QTemporaryDir Root;
    if (!FxBench::PrepareDemo(Root.path())) {
        std::fprintf(stderr, "no demo data folder (build the target demo-data first)\n");
        return 1;
    }
    qputenv("FOTAVEX_ROOT", Root.path().toUtf8());
    // The application starts only beside an Update file, as the program.
    const QString Update = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.Fotavex.Update.xml");
    if (!QFileInfo::exists(Update))
        QFile::copy(QStringLiteral(FX_SOURCE_DIR "/demo/sources/Update.xml"), Update);
    FxBench::RegisterProjectClasses();
    TFotavexApplication Appl;
    if (!Appl.Initialize()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }

    // The projects, each folder with its picture containers.
    QByteArray Bytes(PictKB * 1024, Qt::Uninitialized);
    for (int i = 0; i < Bytes.size(); ++i)
        Bytes[i] = char((uint32_t(i) * 2654435761u) >> 24);
    QStringList Files, Folders;
    TProject* P = Appl.Project();
    for (int i = 0; i < Projects; ++i) {
        P->New();
        P->Data()->GetValueByID(QSMeta::ValueName)->SetAsAnsiString(QStringLiteral("Schule %1").arg(i));
        Files << P->FileName();
        P->Close();
        const QString Folder = QFileInfo(Files.last()).absolutePath();
        Folders << Folder;
        for (int n = 0; n < Picts; ++n) {
            QFile F(Folder + QStringLiteral("/%1.QBP").arg(n + 1, 6, 10, QChar(u'0')));
            if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(F.fileName()));
                return 1;
            }
        }
    }
    qint64 Total = 0;
    for (const QString& F : Folders)
        Total += TreeBytes(F);
    const double MiB = double(Total) / (1024.0 * 1024.0);
    std::printf("%d projects of %d pictures of %d KiB: %.1f MiB (under load when the machine is shared)\n", Projects,
                Picts, PictKB, MiB);

    const QString Scratch = Root.path() + QStringLiteral("/scratch");
    CopyTime(Folders, Scratch);   // warms the cache
    std::vector<double> Export, CpExport, CpSyncExport, Import, CpImport, CpSyncImport;
    for (int r = 0; r < Runs; ++r) {
        // Export into a fresh folder.
        const QString Out = Root.path() + QStringLiteral("/export%1/").arg(r);
        QDir().mkpath(Out);
        TStringList List;
        for (const QString& F : Files)
            List.Add(F);
        TProjectListExportTask Ex(&List, Out);
        Settle(Out);
        QElapsedTimer T;
        T.start();
        if (Ex.Execute() != trOK) {
            std::fprintf(stderr, "export: %s\n", qPrintable(Ex.ErrorMsg()));
            return 1;
        }
        Export.push_back(T.nsecsElapsed() / 1e9);
        CpExport.push_back(CopyTime(Folders, Scratch));
        CpSyncExport.push_back(CopyTime(Folders, Scratch, true));

        // Import of what was exported.
        TStringList Exported;
        QStringList ExportedFolders;
        QDirIterator It(Out, {QStringLiteral("*.prj")}, QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            Exported.Add(It.next());
            ExportedFolders << It.fileInfo().absolutePath();
        }
        if (Exported.Count() != Projects) {
            std::fprintf(stderr, "export: %d of %d projects written\n", Exported.Count(), Projects);
            return 1;
        }
        const QStringList Before = ProjectFiles();
        TProjectListImportTask Im(&Exported);
        Settle(Out);
        T.restart();
        if (Im.Execute() != trOK) {
            std::fprintf(stderr, "import: %s\n", qPrintable(Im.ErrorMsg()));
            return 1;
        }
        Import.push_back(T.nsecsElapsed() / 1e9);
        CpImport.push_back(CopyTime(ExportedFolders, Scratch));
        CpSyncImport.push_back(CopyTime(ExportedFolders, Scratch, true));
        QDir(Out).removeRecursively();
        // The imported projects go again, or the disk fills run by run.
        for (const QString& F : ProjectFiles())
            if (!Before.contains(F))
                QDir(QFileInfo(F).absolutePath()).removeRecursively();
    }
    Line("export", MiB, Median(Export), Median(CpExport), Median(CpSyncExport));
    Line("import", MiB, Median(Import), Median(CpImport), Median(CpSyncImport));
    Appl.Finalize();
    qunsetenv("FOTAVEX_ROOT");
    return 0;
}
