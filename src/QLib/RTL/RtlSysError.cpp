/*
 * Turns system errors into German, either from an errno value or from a text that the C library or
 * Qt has already worded. One switch holds the German sentences, and both directions rest on it. A
 * number is looked up there directly; a text is first traced back to its number through a hash
 * built once from the system's own wordings, then worded like any number. What the switch does not
 * know keeps the system's words, so no error detail is lost.
 */
#include "QLib/RTL/RtlSysError.h"
#include <QHash>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

namespace {
// Gives nullptr for a number without a German sentence, and both users depend on that: KnownTexts
// leaves such a number out, SysErrorMessage falls back to the C library. Two names for one value
// cannot both stand here: EWOULDBLOCK equals EAGAIN on Linux, and a second label with the same
// value does not compile.
const char* GermanText(int AErrno)
{
    switch (AErrno) {
    case EPERM: return "Die Aktion ist nicht erlaubt";
    case ENOENT: return "Die Datei oder der Ordner ist nicht vorhanden";
    case EINTR: return "Der Aufruf wurde unterbrochen";
    case EIO: return "Ein- oder Ausgabefehler des Datenträgers";
    case ENXIO: return "Das Gerät ist nicht vorhanden";
    case E2BIG: return "Die Argumentliste ist zu lang";
    case ENOEXEC: return "Die Datei ist kein ausführbares Programm";
    case EBADF: return "Die Datei ist nicht geöffnet";
    case EAGAIN: return "Die Ressource ist zurzeit nicht verfügbar";
    case ENOMEM: return "Der Arbeitsspeicher reicht nicht";
    case EACCES: return "Zugriff verweigert";
    case EFAULT: return "Ungültige Adresse";
    case EBUSY: return "Das Gerät oder die Ressource ist belegt";
    case EEXIST: return "Die Datei ist bereits vorhanden";
    case EXDEV: return "Die Datei liegt auf einem anderen Datenträger";
    case ENODEV: return "Das Gerät ist nicht vorhanden";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner";
    case EISDIR: return "Der Pfad ist ein Ordner";
    case EINVAL: return "Ungültiges Argument";
    case ENFILE: return "Im System sind zu viele Dateien geöffnet";
    case EMFILE: return "Das Programm hat zu viele Dateien geöffnet";
    case ETXTBSY: return "Die Programmdatei ist in Gebrauch";
    case EFBIG: return "Die Datei ist zu groß";
    case ENOSPC: return "Auf dem Datenträger ist kein Platz mehr frei";
    case ESPIPE: return "Die Datei erlaubt keinen Sprung an eine Position";
    case EROFS: return "Der Datenträger ist schreibgeschützt";
    case EMLINK: return "Zu viele Verknüpfungen";
    case EPIPE: return "Die Gegenseite hat die Verbindung geschlossen";
    case ERANGE: return "Das Ergebnis liegt außerhalb des Wertebereichs";
    case EDEADLK: return "Eine Verklemmung wurde vermieden";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang";
    case ENOLCK: return "Keine Sperre verfügbar";
    case ENOSYS: return "Die Funktion ist nicht verfügbar";
    case ENOTEMPTY: return "Der Ordner ist nicht leer";
    case ELOOP: return "Zu viele verkettete symbolische Verknüpfungen";
    case EOVERFLOW: return "Der Wert ist zu groß für den Datentyp";
    case EILSEQ: return "Ungültige Zeichenfolge";
    case ENOTSOCK: return "Kein Socket";
    case EOPNOTSUPP: return "Die Aktion wird nicht unterstützt";
    case EADDRINUSE: return "Die Adresse ist bereits in Gebrauch";
    case ENETDOWN: return "Das Netzwerk ist nicht verfügbar";
    case ENETUNREACH: return "Das Netzwerk ist nicht erreichbar";
    case ECONNABORTED: return "Die Verbindung wurde abgebrochen";
    case ECONNRESET: return "Die Verbindung wurde von der Gegenseite zurückgesetzt";
    case ENOBUFS: return "Kein Pufferspeicher verfügbar";
    case ENOTCONN: return "Keine Verbindung";
    case ETIMEDOUT: return "Zeitüberschreitung";
    case ECONNREFUSED: return "Die Verbindung wurde abgelehnt";
    case EHOSTUNREACH: return "Der Rechner ist nicht erreichbar";
    case ESTALE: return "Die Datei auf dem Netzlaufwerk ist nicht mehr gültig";
    case EDQUOT: return "Das Speicherkontingent ist erschöpft";
    case ECANCELED: return "Die Aktion wurde abgebrochen";
    default: return nullptr;
    }
}

// The GNU strerror_r may return a pointer to a fixed string and leave Buffer untouched, so the
// returned pointer is read and not Buffer.
QString LibraryText(int AErrno)
{
    char Buffer[256] = {0};
    return QString::fromLocal8Bit(strerror_r(AErrno, Buffer, sizeof Buffer));   // the GNU form
}

// The system's words for every number, in the forms that reach our
// messages, found once.
const QHash<QString, int>& KnownTexts()
{
    // Filled on the first call, in the language the process has at that moment. A later change of
    // locale does not rebuild it, and texts worded in the new language would then pass through
    // untranslated.
    static const QHash<QString, int> Texts = [] {
        QHash<QString, int> Found;
        for (int e = 1; e < 200; ++e) {
            if (!GermanText(e))
                continue;
            // Both wordings lead to the same number, as Qt words some errors itself instead of
            // asking the C library. Should two numbers share a text, the higher one wins, because
            // insert replaces the earlier entry.
            Found.insert(LibraryText(e).trimmed(), e);
            Found.insert(qt_error_string(e), e);
        }
        return Found;
    }();
    return Texts;
}
}   // namespace

QString SysErrorMessage(int AErrno)
{
    if (const char* Text = GermanText(AErrno))
        return QString::fromUtf8(Text);
    // The number goes in before the library's words, so a percent sign in those words is not taken
    // for a place marker. ESRCH, 3 on Linux, is not in the table and gives "Systemfehler 3 (No
    // such process)" in an English process.
    return QStringLiteral("Systemfehler %1 (%2)").arg(AErrno).arg(LibraryText(AErrno));
}

QString SysErrorText(const QString& AText)
{
    // Surrounding blanks are ignored for the comparison only; a text that is not found goes back
    // untrimmed. The match is on the whole text, so a system error embedded in a longer sentence
    // is not recognised.
    const auto It = KnownTexts().constFind(AText.trimmed());
    return It == KnownTexts().cend() ? AText : SysErrorMessage(*It);
}
