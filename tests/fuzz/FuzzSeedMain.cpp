// Writes the seeds of one fuzz target into the folder given as the argument,
// one file per seed, and removes the seeds of an earlier run.
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.removeRecursively();
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    std::vector<QByteArray> seeds;
    try {
        seeds = FuzzSeeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the seeds of %s failed: %s\n", argv[1], e.what());
        return 1;
    }
    int n = 0;
    for (const QByteArray& seed : seeds) {
        // An empty seed is a writer that wrote nothing: the target would
        // never get past its first check.
        if (seed.isEmpty()) {
            std::fprintf(stderr, "empty seed %d for %s\n", n + 1, argv[1]);
            return 1;
        }
        QFile f(dir.filePath(QStringLiteral("seed-%1").arg(++n, 3, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly) || f.write(seed) != seed.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    if (n == 0) {
        std::fprintf(stderr, "no seeds for %s\n", argv[1]);
        return 1;
    }
    return 0;
}
