// libFuzzer target: the 8-bit XML document on hostile bytes.
#include "QLib/QLib4/Common/QLib4XML.h"
#include "fuzz/FuzzSupport.h"
#include <cstddef>
#include <cstdint>

namespace {
// Documents with what the reader knows: declaration, attributes, entities,
// character references, comments, CDATA, empty elements, nesting.
const char* const kDocuments[] = {
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<Liste Typ=\"Kl&#228;sse\"><Gruppe Name=\"4a\">"
    "<Person Nr=\"1\">M\xfcller &amp; S\xf6hne</Person><Leer/></Gruppe><Gruppe Name='4b'/></Liste>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Kommentar -->\r\n<!DOCTYPE a SYSTEM \"x.dtd\">\r\n"
    "<a x=\"&lt;&gt;&quot;\"><b><![CDATA[<roh> & ]]></b><c>&#8364;\tx\r\ny</c><d/></a>",
    "<?xml version=\"1.0\"?><Einstellungen><Pfad>/home/foto/</Pfad><Zahl>-12</Zahl><Liste><E>1</E><E>2</E><E>3</E></Liste></Einstellungen>",
};
}

std::vector<QByteArray> FuzzSeeds()
{
    std::vector<QByteArray> seeds;
    for (const char* text : kDocuments) {
        // What the reader refuses is still a seed, as it stands.
        try {
            QLib4XML::TQLxmlDocument doc;
            doc.SetText(QString::fromLatin1(text));
            TMemoryStream ms;
            doc.SaveToStream(&ms);
            seeds.push_back(ms.Bytes());
        } catch (const Exception&) {
            seeds.push_back(QByteArray(text));
        }
    }
    QLib4XML::TQLxmlDocument built;
    built.SetText(QStringLiteral("<?xml version=\"1.0\"?><Auftrag/>"));
    auto* e = built.GetElement(QStringLiteral("Auftrag/Kunde/Name"), true);
    e->SetData(QStringLiteral("Gr\u00f6\u00dfe <1> & 'x'"));
    e->SetAttribut(QStringLiteral("Nr"), QStringLiteral("\"7\""));
    TMemoryStream ms;
    built.SaveToStream(&ms);
    seeds.push_back(ms.Bytes());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TMemoryStream ms(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    QLib4XML::TQLxmlDocument doc;
    try {
        doc.LoadFromStream(&ms);
        // what was read is written and read again
        QLib4XML::TQLxmlDocument again;
        again.SetText(doc.Text());
    } catch (const Exception&) {
    }
    return 0;
}
