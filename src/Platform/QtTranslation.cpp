/*
 * Finds and installs Qt's German base catalogue and gives date fields the German locale. The
 * lookup and the installation search with the same arguments, so both arrive at the same file.
 */
#include "Platform/QtTranslation.h"
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
const QLocale KGerman(QLocale::German, QLocale::Germany);
}

QString QtTranslation::GermanCatalogue()
{
    // The translator picks qtbase_de_DE.qm, then qtbase_de.qm; ask the same
    // way so that the answer names the file it loads.
    QTranslator probe;
    if (!probe.load(KGerman, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return QString();
    return probe.filePath();
}

bool QtTranslation::InstallGerman()
{
    // Set only on success, so a failed call can be repeated later, while a call after a successful
    // one installs nothing more.
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    if (!QCoreApplication::instance())
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(KGerman, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

QLocale QtTranslation::GermanLocale()
{
    return KGerman;
}

void QtTranslation::SetGermanDates(QDateEdit* AEdit)
{
    if (!AEdit)
        return;
    AEdit->setLocale(KGerman);
    // calendarWidget() returns null unless the popup is enabled, so a caller has to enable it
    // before calling this.
    if (AEdit->calendarPopup())
        AEdit->calendarWidget()->setLocale(KGerman);
}
