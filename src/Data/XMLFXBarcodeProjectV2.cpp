#include "Data/XMLFXBarcodeProjectV2.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSysError.h"
#include <QFile>

namespace XMLFXBarcodeProjectV2 {

namespace {
const QString RootName = QStringLiteral("FXBarcodeProject");

// The project ID names local files and folders in many places, so it is
// checked where the document enters the program. The customer name is the
// lab's free text ("Müller/Schmidt GbR"): it is checked only where it becomes
// a folder (FXBarcodeCustomerFolder), so that a project that holds it can
// still be read and opened.
IXMLFXBarcodeProject Checked(const QDomDocument& ADocument, const QString& ASource)
{
    const QDomElement root = ADocument.documentElement();
    if (root.isNull() || root.tagName() != RootName)
        throw Exception(Exception::Fmt(
            QStringLiteral("%s ist kein Barcode-Projekt: das Wurzelelement heißt \"%s\" statt \"FXBarcodeProject\"."),
            ASource, root.tagName()));
    IXMLFXBarcodeProject project(ADocument);
    if (!IsValidPrjID(project.PrjID()))
        throw Exception(Exception::Fmt(
            QStringLiteral("%s hat die ungültige Projekt-ID \"%s\" (erwartet: 8 Zeichen A-Z, a-z, 0-9)."), ASource,
            project.PrjID()));
    return project;
}

QString DocumentSource(const QString& AFileName)
{
    return AFileName.isEmpty() ? QStringLiteral("Das XML-Dokument") : QStringLiteral("Die Datei \"%1\"").arg(AFileName);
}
}

IXMLFXBarcodeProject LoadFXBarcodeProject(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden. %s"), AFileName,
                                         SysErrorText(f.errorString())));
    QDomDocument doc;
    QString msg;
    int line = 0;
    int column = 0;
    // From bytes, so that the byte-order mark or the declaration decides the
    // encoding.
    if (!doc.setContent(f.readAll(), false, &msg, &line, &column))
        throw Exception(Exception::Fmt(QStringLiteral("Fehlerhaftes XML Dokument \"%s\": %s (Zeile %d, Spalte %d)"),
                                       AFileName, msg, line, column));
    return Checked(doc, DocumentSource(AFileName));
}

IXMLFXBarcodeProject GetFXBarcodeProject(const QDomDocument& ADocument)
{
    return Checked(ADocument, DocumentSource(QString()));
}

QDomDocument FXBarcodeDocumentFromText(const QString& AXMLText)
{
    QDomDocument doc;
    QString msg;
    int line = 0;
    int column = 0;
    if (!doc.setContent(AXMLText, false, &msg, &line, &column))
        throw Exception(Exception::Fmt(QStringLiteral("Fehlerhaftes XML Dokument: %s (Zeile %d, Spalte %d)"), msg, line,
                                       column));
    return doc;
}

bool IsValidPrjID(const QString& APrjID)
{
    if (APrjID.size() != 8)
        return false;
    for (const QChar c : APrjID) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool IsSafeFolderName(const QString& AName)
{
    if (AName.isEmpty() || AName.contains(u'/') || AName.contains(u'\\') || AName.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : AName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString FXBarcodeCustomerFolder(const IXMLFXBarcodeProject& AProject)
{
    const QString folder = AProject.KolvarKundenNummer() + u'_' + AProject.KolvarKundenName();
    if (!IsSafeFolderName(folder)) {
        QString shown = folder;   // control characters would garble the message
        for (QChar& c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u'?';
        throw Exception(Exception::Fmt(
            QStringLiteral("Der Kundenordner \"%s\" des Barcode-Projekts ist kein gültiger Ordnername."), shown));
    }
    return folder;
}

}
