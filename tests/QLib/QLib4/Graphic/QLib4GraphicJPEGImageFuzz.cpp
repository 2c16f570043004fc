// libFuzzer target: any bytes as a JPEG file's segments, with the embedded
// profile and the thumbnail assembled from them.
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TBytesReadStream stream(reinterpret_cast<const char*>(AData), int64_t(ASize));
    TQLJPEGImage img;
    img.SetLoadOptions(loThumbnail | loProfile);
    img.Load(&stream);
    TStringList list;
    for (int i = 0; i < img.Count(); ++i) {
        img.GetMarker(i)->GetValues(list);
        (void)img.GetMarker(i)->GetName();
    }
    (void)img.Width();
    (void)img.Comment();
    return 0;
}
