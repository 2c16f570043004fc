#pragma once
// Qt's own texts (the standard buttons, the file and colour dialogs, the
// context menus of edit fields) in German, from the catalogue that Qt's
// translation package installs.
#include <QLocale>
#include <QString>

class QDateEdit;

namespace QtTranslation {
// The file of Qt's German base catalogue ("qtbase_de.qm" in Qt's translations
// folder); empty when it is not installed.
QString GermanCatalogue();

// Loads the German catalogue once and installs it in the running
// application; false when it cannot be found or read (Qt then speaks
// English and nothing else changes).
bool InstallGerman();

// The German locale for Qt's widgets that name months and days by their own
// locale, which is the process's (C here: "December", "Mon").
QLocale GermanLocale();
// A date field and its calendar in German.
void SetGermanDates(QDateEdit* AEdit);
}
