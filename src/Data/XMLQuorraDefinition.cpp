/*
 * Opens a Quorra XML document, from a file or from bytes in memory, and wraps its root in a typed
 * handle. Loading reads the bytes and passes them to the parser, which looks for a document type,
 * builds the DOM and compares the root's tag before it makes the handle. Failures leave as
 * exceptions, so a returned pointer is never null.
 */
#include "Data/XMLQuorraDefinition.h"

#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSysError.h"

#include <QFile>
#include <QXmlStreamReader>

IXMLQuorraDefinition::IXMLQuorraDefinition() : FDocument(QLib4XMLBinding::NewDocument(true))
{
    // The root has to be appended first: documentElement() finds nothing in a document without
    // one, and FNode would be a null handle.
    FDocument.appendChild(FDocument.createElement(TagName()));
    FNode = TQLXMLNode(FDocument.documentElement());
}

IXMLQuorraDefinition::IXMLQuorraDefinition(const QDomDocument& ADocument) : FDocument(ADocument)
{
    // The root's tag is not compared here; ParseQuorraDefinition does that before it calls this
    // constructor.
    FNode = TQLXMLNode(FDocument.documentElement());
}

IXMLBestellweg IXMLQuorraDefinition::FindBestellweg(const QString& AName) const
{
    for (const TQLXMLNode& Node : FNode.Children(IXMLBestellweg::TagName()))
        if (Node.Attribute(QStringLiteral("Name")) == AName)
            return IXMLBestellweg(Node);
    return IXMLBestellweg();
}

std::unique_ptr<IXMLQuorraDefinition> ParseQuorraDefinition(const QByteArray& AData)
{
    // A first pass that only looks for a document type: internal entity
    // declarations would otherwise be expanded by the DOM parser.
    QXmlStreamReader Scan(AData);
    // Malformed XML also ends this loop, without a message; setContent then meets the same error
    // and reports it with line and column.
    while (!Scan.atEnd()) {
        if (Scan.readNext() == QXmlStreamReader::DTD)
            throw Exception(QStringLiteral("Die Quorra-Definition enthält eine Dokumenttyp-Deklaration und wird nicht gelesen."));
    }
    QDomDocument Document;
    QString Error;
    int Line = 0, Column = 0;
    if (!Document.setContent(AData, &Error, &Line, &Column))
        throw Exception(QStringLiteral("Die Quorra-Definition ist kein gültiges XML: %1 (Zeile %2, Spalte %3)")
                            .arg(Error)
                            .arg(Line)
                            .arg(Column));
    if (Document.documentElement().tagName() != IXMLQuorraDefinition::TagName())
        throw Exception(Exception::Fmt(QStringLiteral("Falsches Wurzelelement \"%s\" anstatt \"%s\""),
                                       Document.documentElement().tagName(), IXMLQuorraDefinition::TagName()));
    return std::make_unique<IXMLQuorraDefinition>(Document);
}

std::unique_ptr<IXMLQuorraDefinition> LoadQuorraDefinition(const QString& AFileName)
{
    QFile File(AFileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(AFileName, SysErrorText(File.errorString())));
    return ParseQuorraDefinition(File.readAll());
}
