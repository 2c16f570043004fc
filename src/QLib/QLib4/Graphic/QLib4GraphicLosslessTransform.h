#pragma once
// Quarter turns of a JPEG without decoding it: the DCT blocks are turned,
// so the pixels stay exactly as they were and every marker (Exif, ICC,
// comments) is copied. Edge blocks that cannot be turned are trimmed away,
// as the usual lossless tools do.
#include <QByteArray>
#include <QString>

namespace QLib4GraphicLosslessTransform {
enum TQuarterTurn { qtLeft, qtRight };

// The turned JPEG; raises Exception for data that is no JPEG.
QByteArray RotateJpeg(const QByteArray& AJpeg, TQuarterTurn ATurn);
// Turns the file in place: the turned picture is written beside it and
// replaces it only when complete; any failure leaves the file as it was
// and raises Exception.
void RotateJpegFile(const QString& AFileName, TQuarterTurn ATurn);
}
