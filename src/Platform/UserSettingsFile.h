#pragma once
// Per-user values that the program keeps for itself (on Windows they were
// registry values under HKEY_CURRENT_USER), such as the layout of movable
// tool bars. They live in one INI file in the user's configuration folder,
// <config>/Kolvar/Fotavex.User.conf (below FOTAVEX_ROOT when that is set).
// A value that cannot be read is simply missing: these are conveniences, and
// a damaged file must never stop a window from opening.
#include <QByteArray>
#include <QString>
#include <optional>

namespace Platform {
QString UserSettingsFileName();
// AKey is a path of groups ("ToolBars/Select"), AName the value's name.
std::optional<QByteArray> ReadUserValue(const QString& AKey, const QString& AName);
// False when the file could not be written.
bool WriteUserValue(const QString& AKey, const QString& AName, const QByteArray& AValue);
// Qt's own dialogs keep their history in "QtProject.conf" of the user's
// configuration; this puts it beside our file, so that FOTAVEX_ROOT keeps
// them away from the user's real one too. Safe to call again whenever the
// root may have changed.
void KeepQtSettingsBesideOurs();
}
