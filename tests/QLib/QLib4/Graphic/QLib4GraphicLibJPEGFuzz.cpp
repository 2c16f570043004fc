// libFuzzer target for ReadJPEG at every scale and the 24-bit decoder: any
// input must end in a picture or an EJPEGError, never in a crash, a leak or
// an exception of another kind. Not part of the test run; build with clang:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//     $(pkg-config --cflags Qt6Gui) tests/QLib/QLib4/Graphic/QLib4GraphicLibJPEGFuzz.cpp \
//     src/QLib/QLib4/Graphic/QLib4GraphicLibJPEG.cpp src/QLib/QLib4/Graphic/QLib4GraphicUtils.cpp \
//     src/QLib/RTL/*.cpp $(pkg-config --libs Qt6Gui) -ljpeg -o /tmp/jpegfuzz
//   /tmp/jpegfuzz -max_total_time=60 <corpus folder with camera JPEGs>
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    using namespace QLib4GraphicLibJPEG;
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    for (int scale = 0; scale <= 3; ++scale) {
        TMemoryStream ms(bytes);
        QLib4GraphicUtils::TBitmap32 b;
        try {
            ReadJPEG(&ms, b, scale);
        } catch (const EJPEGError&) {
            if (!b.Empty())
                __builtin_trap();
        }
    }
    TBytesReadStream rs(bytes.constData(), bytes.size());
    QImage img;
    try {
        ReadJPEG24(&rs, img);
    } catch (const EJPEGError&) {
    }
    return 0;
}
