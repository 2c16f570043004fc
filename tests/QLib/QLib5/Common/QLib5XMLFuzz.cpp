// libFuzzer target: the Unicode XML document on hostile bytes.
#include "QLib/QLib5/Common/QLib5XML.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TMemoryStream ms(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    QLib5XML::TQLxmlDocument doc;
    try {
        doc.LoadFromStream(&ms);
        // what was read is written and read again
        QLib5XML::TQLxmlDocument again;
        again.SetText(doc.Text());
    } catch (const Exception&) {
    }
    return 0;
}
