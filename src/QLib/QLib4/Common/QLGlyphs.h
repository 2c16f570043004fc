#pragma once
// The library's own button glyphs (arrows, OK and abort marks, the track bar's
// correction symbols), drawn as SVG and kept in the library's resources.
#include <QIcon>
#include <QImage>
#include <QString>

namespace QLGlyphs {
// The glyph of that resource name ("PREV", "INTENSITYUP", ...); a null icon
// for an unknown name.
QIcon Icon(const QString& AName);
// The glyph drawn at ASize on a transparent ground.
QImage Image(const QString& AName, const QSize& ASize = QSize(16, 16));
}
