#pragma once
// The XML fuzz targets of both document generations: the same seeds and the
// same round trip, for the document class named by each target.
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FxFuzz {
// Documents with what the reader knows: declaration, attributes, entities,
// character references, comments, CDATA, empty elements, nesting.
inline const char* const kXmlDocuments[] = {
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<Liste Typ=\"Kl&#228;sse\"><Gruppe Name=\"4a\">"
    "<Person Nr=\"1\">M\xfcller &amp; S\xf6hne</Person><Leer/></Gruppe><Gruppe Name='4b'/></Liste>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Kommentar -->\r\n<!DOCTYPE a SYSTEM \"x.dtd\">\r\n"
    "<a x=\"&lt;&gt;&quot;\"><b><![CDATA[<roh> & ]]></b><c>&#8364;\tx\r\ny</c><d/></a>",
    "<?xml version=\"1.0\"?><Einstellungen><Pfad>/home/foto/</Pfad><Zahl>-12</Zahl><Liste><E>1</E><E>2</E><E>3</E></Liste></Einstellungen>",
};

template <class TDocument>
std::vector<QByteArray> XmlDocumentSeeds()
{
    std::vector<QByteArray> seeds;
    for (const char* text : kXmlDocuments) {
        // What the reader refuses is still a seed, as it stands.
        try {
            TDocument doc;
            doc.SetText(QString::fromLatin1(text));
            TMemoryStream ms;
            doc.SaveToStream(&ms);
            seeds.push_back(ms.Bytes());
        } catch (const Exception&) {
            seeds.push_back(QByteArray(text));
        }
    }
    TDocument built;
    built.SetText(QStringLiteral("<?xml version=\"1.0\"?><Auftrag/>"));
    auto* e = built.GetElement(QStringLiteral("Auftrag/Kunde/Name"), true);
    e->SetData(QStringLiteral("Gr\u00f6\u00dfe <1> & 'x'"));
    e->SetAttribut(QStringLiteral("Nr"), QStringLiteral("\"7\""));
    TMemoryStream ms;
    built.SaveToStream(&ms);
    seeds.push_back(ms.Bytes());
    return seeds;
}

template <class TDocument>
int FuzzXmlDocument(const uint8_t* AData, size_t ASize)
{
    TMemoryStream ms(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    TDocument doc;
    try {
        doc.LoadFromStream(&ms);
        // what was read is written and read again
        TDocument again;
        again.SetText(doc.Text());
    } catch (const Exception&) {
    }
    return 0;
}
}   // namespace FxFuzz
