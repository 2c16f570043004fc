/*
 * Turns the camera pictures that can be opened into fuzz seeds, either whole or cut down to their
 * Exif block, and filters Qt's log for the whole process.
 */
#include "fuzz/FuzzSupport.h"
#include "support/CameraSamples.h"

#include <QFile>
#include <QtGlobal>
#include <cstdio>

namespace FxFuzz {
std::vector<QByteArray> CameraJpegs()
{
    std::vector<QByteArray> r;
    // The list names sample1.jpg even where it is not installed, so a file that does not open is
    // skipped.
    for (const QString& name : FxTest::CameraSamples() + FxTest::CorruptCameraSamples()) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly))
            r.push_back(f.readAll());
    }
    return r;
}

std::vector<QByteArray> CameraExifBlocks()
{
    std::vector<QByteArray> r;
    for (const QByteArray& jpeg : CameraJpegs()) {
        const QByteArray exif = FxTest::ExifBlock(jpeg);
        if (!exif.isEmpty())
            r.push_back(exif);
    }
    return r;
}

void Quiet()
{
    // The static's initializer runs once, so repeated calls install the handler a single time.
    static const bool once = [] {
        qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext&, const QString& AText) {
            if (AType == QtCriticalMsg || AType == QtFatalMsg)
                fprintf(stderr, "%s\n", qPrintable(AText));
        });
        return true;
    }();
    (void)once;
}
}
