// The order sheet of a large project and the order zip against zip -0.
//   OrderBench            sheet of 2,000 persons, zip of FX_ZIP_MB (default 256) MB
// Prints the times; targets: sheet under 1 s, zip at least 0.9 x zip -0.
#include "Data/OrderCommon.h"
#include "Order/OrderForm.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Gives each run the same shape of data, with only the pose count varying: 80 groups of
// APosesPerClass poses, each pose with two compilations of two product entries. A value of 2
// yields 160 poses and 320 compilations, 25 yields 2,000 and 4,000.
TOrderFormData LargeProject(int APosesPerClass)
{
    TOrderFormData D;
    D.ProjectNr = QStringLiteral("2026-51-0007");
    D.QuorraAvailable = true;
    // 2,000 persons in 80 classes of 25: the sheet lists poses, not persons
    for (int g = 0; g < 80; ++g) {
        TOrderFormGroup G;
        G.Name = QStringLiteral("Klasse %1").arg(g + 1);
        for (int p = 0; p < APosesPerClass; ++p) {
            TOrderFormPose Pose;
            Pose.Name = QStringLiteral("Pose %1").arg(p + 1);
            for (int c = 0; c < 2; ++c) {
                TOrderFormCompilation C;
                C.Kategorie = QStringLiteral("Mappe");
                C.Prints = 2;
                C.Pictures = 3;
                TOrderFormProduct P;
                P.ProductText = QStringLiteral("Print 13x18");
                P.Descriptions = QStringList{QStringLiteral("Hochglanz")};
                C.Products = {P, P};
                Pose.Compilations.push_back(C);
            }
            G.Poses.push_back(Pose);
        }
        D.Groups.push_back(G);
    }
    return D;
}
}

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    QElapsedTimer T;
    // a class picture and a portrait pose per class; then one pose per person
    for (int Poses : {2, 25}) {
        // Built before the timer starts, so generating the data is not counted as form time.
        const TOrderFormData D = LargeProject(Poses);
        T.start();
        const TOrderForm Form(D);
        std::printf("order sheet, %d poses: %d pages, %lld bytes in %.3f s (target < 1 s)\n", 80 * Poses,
                    Form.PageCount(), qint64(Form.Stream().size()), T.nsecsElapsed() / 1e9);
    }

    // An unset, non-numeric, zero or negative FX_ZIP_MB falls back to 256.
    const int MB = qEnvironmentVariableIntValue("FX_ZIP_MB") > 0 ? qEnvironmentVariableIntValue("FX_ZIP_MB") : 256;
    QTemporaryDir Tmp;
    const QString Folder = Tmp.path() + QStringLiteral("/order/");
    QDir().mkpath(Folder);
    QStringList Files;
    QByteArray Block(4 << 20, Qt::Uninitialized);
    // The fixed seed repeats the same bytes on every run.
    QRandomGenerator G(1);
    for (char& C : Block)
        C = char(G.generate());
    // One 4 MB block per file, so 256 gives 64 files, 0000.jpg to 0063.jpg.
    for (int i = 0; i < MB / 4; ++i) {
        Files << Folder + QStringLiteral("%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile F(Files.last());
        F.open(QIODevice::WriteOnly);
        F.write(Block);
    }
    T.start();
    TZipTask Zip(nullptr, &Files, Tmp.path() + QStringLiteral("/ours.zip"));
    Zip.SetBasePath(Folder);
    Zip.Execute();
    const double Ours = T.nsecsElapsed() / 1e9;
    T.restart();
    QProcess P;
    P.setWorkingDirectory(Folder);
    // QProcess uses no shell to expand a wildcard, so the names are listed one by one, relative to
    // the working directory set above.
    P.start(QStringLiteral("zip"), QStringList{QStringLiteral("-0q"), Tmp.path() + QStringLiteral("/theirs.zip")} +
                                       QDir(Folder).entryList(QDir::Files));
    // Waits without a time limit; if zip cannot be started this is false, and only our own rate is
    // printed.
    const bool Ran = P.waitForFinished(-1) && P.exitCode() == 0;
    const double Theirs = T.nsecsElapsed() / 1e9;
    std::printf("zip of %d MB: ours %.1f MB/s", MB, MB / Ours);
    // The ratio is their time over ours: 0.45 s against 0.50 s gives 0.90.
    if (Ran)
        std::printf(", zip -0 %.1f MB/s, ratio %.2f (target >= 0.9)\n", MB / Theirs, Theirs / Ours);
    else
        std::printf(", zip -0 not available\n");
    return 0;
}
