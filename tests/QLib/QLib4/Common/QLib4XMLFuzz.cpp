// libFuzzer target: the 8-bit XML document on hostile bytes.
#include "QLib/QLib4/Common/QLib4XML.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XMLDocumentFuzz.h"
#include <cstddef>
#include <cstdint>

std::vector<QByteArray> FuzzSeeds() { return FxFuzz::XmlDocumentSeeds<QLib4XML::TQLxmlDocument>(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    return FxFuzz::FuzzXmlDocument<QLib4XML::TQLxmlDocument>(AData, ASize);
}
