// libFuzzer target: any bytes as a TIFF/Exif block. Reading, every text of
// every tag and writing must stay inside the data and end.
#include "QLib/QLib4/Graphic/QLib4GraphicTIFFStructure.h"

#include "fuzz/FuzzSupport.h"
#include <cstddef>
#include <cstdint>

// The cameras' Exif payloads and what our writer makes of them.
std::vector<QByteArray> FuzzSeeds()
{
    std::vector<QByteArray> seeds = FxFuzz::CameraExifBlocks();
    const size_t camera = seeds.size();
    for (size_t i = 0; i < camera; i += 4) {
        TQLTiffStructure s;
        try {
            s.LoadFromBytes(seeds[i]);
            seeds.push_back(s.SaveToBytes());
        } catch (const Exception&) {
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    TQLTiffStructure s;
    try {
        s.LoadFromBytes(bytes);
    } catch (const Exception&) {
        return 0;
    }
    TStringList list;
    s.GetValues(list);
    for (int i = 0; i < s.Count(); ++i) {
        TQLTiffIFD* ifd = s.GetIFD(i);
        ifd->GetValues(list);
        for (int k = 0; k < ifd->Count(); ++k) ifd->GetTag(k)->GetValues(list);
    }
    (void)s.FindTag(274);
    TQLTiffStructure again;
    again.LoadFromBytes(s.SaveToBytes());
    return 0;
}
