#pragma once
// Machine-wide values that an administrator sets (on Windows they were
// registry values under HKEY_LOCAL_MACHINE). They live in one INI file,
// /etc/xdg/Kolvar/Fotavex.conf, or $FOTAVEX_ROOT/etc/xdg/Kolvar/Fotavex.conf
// when FOTAVEX_ROOT is set. A registry key
// "Software\Kolvar\Fotavex\2.0release\<Group>\" becomes the INI section
// [<Group>], so the base folder of all data is
//   [Paths]
//   Data=/srv/fotavex/
#include <QString>
#include <optional>

namespace Platform {
QString SystemSettingsFileName();
// The value AName under the registry-style key AKey; nothing when the file,
// the key or the value is missing (as a missing registry value).
std::optional<QString> ReadSystemValue(const QString& AKey, const QString& AName);
}
