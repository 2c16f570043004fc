/*
 * Turns a JPEG by a quarter through TurboJPEG's lossless transform, entirely in memory, and wraps
 * that for files: the file is read whole and turned before the save file is created, so a failed
 * turn writes nothing to disk.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicLosslessTransform.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSaveFile.h"
#include <QFile>
#include <QSaveFile>
#include <turbojpeg.h>

namespace QLib4GraphicLosslessTransform {

QByteArray RotateJpeg(const QByteArray& AJpeg, TQuarterTurn ATurn)
{
    tjhandle handle = tjInitTransform();
    if (!handle)
        throw Exception(QStringLiteral("JPEG-Drehung nicht verfügbar"));
    // Owns the handle and the output buffer on every way out, exceptions included. Buf starts
    // null, so tjTransform allocates it, and the returned QByteArray has copied the bytes before
    // tjFree runs.
    struct TFree {
        tjhandle H;
        unsigned char* Buf = nullptr;
        ~TFree()
        {
            if (Buf)
                tjFree(Buf);
            tjDestroy(H);
        }
    } guard{handle};
    tjtransform xf{};
    // TurboJPEG counts its rotations clockwise, so a left turn is the 270 degree one.
    xf.op = ATurn == qtLeft ? TJXOP_ROT270 : TJXOP_ROT90;
    xf.options = TJXOPT_TRIM;
    unsigned long size = 0;
    if (tjTransform(handle, reinterpret_cast<const unsigned char*>(AJpeg.constData()),
                    static_cast<unsigned long>(AJpeg.size()), 1, &guard.Buf, &size, &xf, 0) != 0)
        throw Exception(QStringLiteral("Das Bild kann nicht gedreht werden: %1")
                            .arg(QString::fromLocal8Bit(tjGetErrorStr2(handle))));
    return QByteArray(reinterpret_cast<const char*>(guard.Buf), qsizetype(size));
}

void RotateJpegFile(const QString& AFileName, TQuarterTurn ATurn)
{
    QFile in(AFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(AFileName));
    const QByteArray turned = RotateJpeg(in.readAll(), ATurn);
    in.close();
    QSaveFile out(AFileName);
    QString reason;
    if (!RtlSaveFile::Save(out, turned, &reason))
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.\r\n%2").arg(AFileName, reason));
}
}
