#include "QLib/QLib4/Common/QLGlyphs.h"
#include <QFile>
#include <mutex>

// A resource file in a static library is dropped by the linker unless some
// code names it.
static void InitGlyphResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(QLib4Glyphs); });
}

namespace QLGlyphs {
QIcon Icon(const QString& AName)
{
    InitGlyphResources();
    const QString path = QStringLiteral(":/QLib4/Glyphs/%1.svg").arg(AName);
    if (!QFile::exists(path))
        return QIcon();
    return QIcon(path);
}

QImage Image(const QString& AName, const QSize& ASize)
{
    const QIcon icon = Icon(AName);
    if (icon.isNull())
        return QImage();
    return icon.pixmap(ASize).toImage();
}
}
