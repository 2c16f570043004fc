/*
 * Turns a registry-style key and a value name into a path inside one INI file and reads the text
 * stored there.
 */
#include "Platform/SystemSettingsFile.h"
#include "Platform/SpecialFolders.h"
#include <QFileInfo>
#include <QSettings>

namespace Platform {
QString SystemSettingsFileName()
{
    const QString root = RootOverride();
    return (root.isEmpty() ? QStringLiteral("/") : root)
        + QStringLiteral("etc/xdg/Kolvar/Fotavex.conf");
}

std::optional<QString> ReadSystemValue(const QString& AKey, const QString& AName)
{
    const QString file = SystemSettingsFileName();
    if (!QFileInfo(file).isFile() || AName.isEmpty())
        return std::nullopt;
    QString group = AKey;
    group.replace(u'\\', u'/');
    // Outer slashes go, so that keys with or without them give the same group.
    while (group.startsWith(u'/'))
        group.remove(0, 1);
    while (group.endsWith(u'/'))
        group.chop(1);
    static const QString productKey = QStringLiteral("Software/Kolvar/Fotavex/2.0release");
    // The product key followed by "/Paths" leaves the group "Paths", so the name "Data" is read as
    // "Paths/Data". The product key alone leaves no group, and a key outside it keeps its whole
    // path.
    if (group.compare(productKey, Qt::CaseInsensitive) == 0)
        group.clear();
    else if (group.startsWith(productKey + u'/', Qt::CaseInsensitive))
        group = group.mid(productKey.size() + 1);
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return std::nullopt;
    const QString key = group.isEmpty() ? AName : group + u'/' + AName;
    if (!ini.contains(key))
        return std::nullopt;
    return ini.value(key).toString();
}
}
