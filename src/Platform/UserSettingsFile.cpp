/*
 * Keeps small byte-array values of the user in one INI file, whose path each call asks for anew;
 * reading and writing build an entry's key with the same helper, so a value is found again under
 * the path and name it was stored with.
 */
#include "Platform/UserSettingsFile.h"
#include "Platform/SpecialFolders.h"
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Platform {
namespace {
// Backslashes become group separators and slashes at both ends are dropped, so "\ToolBars\Select\"
// with "Pos" gives "ToolBars/Select/Pos". An empty path puts the value at the top level.
QString Key(const QString& AKey, const QString& AName)
{
    QString group = AKey;
    group.replace(u'\\', u'/');
    while (group.startsWith(u'/'))
        group.remove(0, 1);
    while (group.endsWith(u'/'))
        group.chop(1);
    return group.isEmpty() ? AName : group + u'/' + AName;
}
}

QString UserSettingsFileName()
{
    const QString base = BaseFolder(TBaseFolder::UserSettings);
    return base.isEmpty() ? QString() : base + QStringLiteral("Kolvar/Fotavex.User.conf");
}

std::optional<QByteArray> ReadUserValue(const QString& AKey, const QString& AName)
{
    const QString file = UserSettingsFileName();
    if (file.isEmpty() || AName.isEmpty() || !QFileInfo(file).isFile())
        return std::nullopt;
    QSettings ini(file, QSettings::IniFormat);
    const QString key = Key(AKey, AName);
    if (ini.status() != QSettings::NoError || !ini.contains(key))
        return std::nullopt;
    return ini.value(key).toByteArray();
}

bool WriteUserValue(const QString& AKey, const QString& AName, const QByteArray& AValue)
{
    const QString file = UserSettingsFileName();
    if (file.isEmpty() || AName.isEmpty() || !QDir().mkpath(QFileInfo(file).path()))
        return false;
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(Key(AKey, AName), AValue);
    // QSettings would write at a later time of its own; sync forces the write now, so that status
    // can still report a failure to the caller.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void KeepQtSettingsBesideOurs()
{
    const QString file = UserSettingsFileName();
    if (file.isEmpty())
        return;
    // on Unix the native format is the INI format, but Qt keeps a path per format
    const QString folder = QFileInfo(file).path();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
}
