#pragma once
// Qt's own texts (the standard buttons, the file and colour dialogs, the
// context menus of edit fields) in German, from the catalogue that Qt's
// translation package installs.
#include <QString>

namespace QtTranslation {
// The file of Qt's German base catalogue ("qtbase_de.qm" in Qt's translations
// folder); empty when it is not installed.
QString GermanCatalogue();

// Loads the German catalogue once and installs it in the running
// application; false when it cannot be found or read (Qt then speaks
// English and nothing else changes).
bool InstallGerman();
}
