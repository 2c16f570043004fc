/*
 * Turns a libzip error into one German line: the reason for the zip code, the system's message
 * after a colon, then libzip's own text in brackets. Text composes the line from a filled
 * zip_error_t, and TextOfCode wraps a bare code in a temporary one and goes through Text, so both
 * give the same form.
 */
#include "Data/ZipError.h"
#include "QLib/RTL/RtlSysError.h"

namespace {
QString Reason(int ACode)
{
    switch (ACode) {
    case ZIP_ER_OK: return QStringLiteral("Kein Fehler");
    case ZIP_ER_MULTIDISK: return QStringLiteral("Über mehrere Datenträger verteilte Zip-Dateien werden nicht unterstützt");
    case ZIP_ER_RENAME: return QStringLiteral("Die fertige Zip-Datei kann nicht umbenannt werden");
    case ZIP_ER_CLOSE: return QStringLiteral("Die Zip-Datei kann nicht geschlossen werden");
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return QStringLiteral("In der Datei kann nicht positioniert werden");
    case ZIP_ER_READ: return QStringLiteral("Die Datei kann nicht gelesen werden");
    case ZIP_ER_WRITE: return QStringLiteral("Die Datei kann nicht geschrieben werden");
    case ZIP_ER_CRC: return QStringLiteral("Die Prüfsumme eines Eintrags stimmt nicht");
    case ZIP_ER_ZIPCLOSED: return QStringLiteral("Die Zip-Datei ist schon geschlossen");
    case ZIP_ER_NOENT: return QStringLiteral("Die Datei ist nicht vorhanden");
    case ZIP_ER_EXISTS: return QStringLiteral("Die Datei ist bereits vorhanden");
    case ZIP_ER_OPEN: return QStringLiteral("Die Datei kann nicht geöffnet werden");
    case ZIP_ER_TMPOPEN: return QStringLiteral("Die temporäre Datei kann nicht angelegt werden");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("Die gepackten Daten sind beschädigt");
    case ZIP_ER_MEMORY: return QStringLiteral("Der Arbeitsspeicher reicht nicht");
    case ZIP_ER_CHANGED: return QStringLiteral("Der Eintrag wurde geändert");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("Das Packverfahren wird nicht unterstützt");
    case ZIP_ER_EOF: return QStringLiteral("Die Datei endet vorzeitig");
    case ZIP_ER_INVAL: return QStringLiteral("Ungültiges Argument");
    case ZIP_ER_NOZIP: return QStringLiteral("Die Datei ist keine Zip-Datei");
    case ZIP_ER_INTERNAL: return QStringLiteral("Interner Fehler der Zip-Bibliothek");
    case ZIP_ER_INCONS: return QStringLiteral("Die Zip-Datei ist in sich nicht stimmig");
    case ZIP_ER_REMOVE: return QStringLiteral("Die Datei kann nicht gelöscht werden");
    case ZIP_ER_DELETED: return QStringLiteral("Der Eintrag wurde gelöscht");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("Das Verschlüsselungsverfahren wird nicht unterstützt");
    case ZIP_ER_RDONLY: return QStringLiteral("Die Zip-Datei ist nur zum Lesen geöffnet");
    case ZIP_ER_NOPASSWD: return QStringLiteral("Die Zip-Datei verlangt ein Kennwort");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("Das Kennwort ist falsch");
    case ZIP_ER_OPNOTSUPP: return QStringLiteral("Die Aktion wird nicht unterstützt");
    case ZIP_ER_INUSE: return QStringLiteral("Die Ressource ist noch in Gebrauch");
    case ZIP_ER_CANCELLED: return QStringLiteral("Die Aktion wurde abgebrochen");
    // A code without a sentence of its own keeps its number, so 99 gives "Fehler 99 der
    // Zip-Bibliothek".
    default: return QStringLiteral("Fehler %1 der Zip-Bibliothek").arg(ACode);
    }
}
}   // namespace

QString ZipError::Text(zip_error_t* AError)
{
    QString German = Reason(zip_error_code_zip(AError));
    // The system code is an errno value only for the type ZIP_ET_SYS; for zlib errors the same
    // field holds a zlib code, which would be looked up as the wrong message. Zero is left out
    // because it names no cause.
    if (zip_error_system_type(AError) == ZIP_ET_SYS && zip_error_code_system(AError) != 0)
        German += QStringLiteral(": ") + SysErrorMessage(zip_error_code_system(AError));
    // The string belongs to the error object, so it is copied into a QString here. ZIP_ER_NOZIP
    // ends up as "Die Datei ist keine Zip-Datei (Not a zip archive)".
    const QString Library = QString::fromLocal8Bit(zip_error_strerror(AError));
    return Library.isEmpty() ? German : German + QStringLiteral(" (") + Library + u')';
}

QString ZipError::TextOfCode(int ACode)
{
    zip_error_t Error;
    // For codes of the system type libzip takes the current errno as the cause, so TextOfCode has
    // to be called before anything else changes errno.
    zip_error_init_with_code(&Error, ACode);
    // Text must run before zip_error_fini, which releases the string libzip keeps in the error;
    // Result is a copy and outlives it.
    const QString Result = Text(&Error);
    zip_error_fini(&Error);
    return Result;
}
