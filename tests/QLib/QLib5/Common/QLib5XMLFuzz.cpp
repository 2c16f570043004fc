// libFuzzer target: the Unicode XML document on hostile bytes.
#include "QLib/QLib5/Common/QLib5XML.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XMLDocumentFuzz.h"
#include <cstddef>
#include <cstdint>

std::vector<QByteArray> FuzzSeeds() { return FxFuzz::XmlDocumentSeeds<QLib5XML::TQLxmlDocument>(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    return FxFuzz::FuzzXmlDocument<QLib5XML::TQLxmlDocument>(AData, ASize);
}
