// libFuzzer target for ReadJPEG at every scale and the 24-bit decoder: any
// input must end in a picture or an EJPEGError, never in a crash, a leak or
// an exception of another kind.
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include "fuzz/FuzzSupport.h"
#include <QImage>
#include <cstddef>
#include <cstdint>

// Small pictures of our encoder (colour and grey, two qualities) and the
// camera files of a size the fuzzer gets through quickly.
std::vector<QByteArray> FuzzSeeds()
{
    std::vector<QByteArray> seeds;
    QImage picture(40, 24, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 6, y * 10, (x * y) & 255));
    for (bool grey : {false, true})
        for (int quality : {50, 95}) {
            TMemoryStream ms;
            QLib4GraphicLibJPEG::WriteJPEG24(picture, &ms, quality, grey);
            seeds.push_back(ms.Bytes());
        }
    for (const QByteArray& jpeg : FxFuzz::CameraJpegs())
        if (jpeg.size() <= 16384) seeds.push_back(jpeg);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FxFuzz::Quiet();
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
