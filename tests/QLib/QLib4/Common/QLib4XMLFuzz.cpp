// libFuzzer target: the 8-bit XML document on hostile bytes.
#include "QLib/QLib4/Common/QLib4XML.h"
#include <cstddef>
#include <cstdint>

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
