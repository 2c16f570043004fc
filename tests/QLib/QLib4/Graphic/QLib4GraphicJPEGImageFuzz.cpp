// libFuzzer target: any bytes as a JPEG file's segments, with the embedded
// profile and the thumbnail assembled from them.
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"

#include "fuzz/FuzzSupport.h"
#include <QImage>
#include <cstddef>
#include <cstdint>

// The camera files and what we write from them: a new picture with the
// camera's Exif data (and its thumbnail), the comment and the profile.
std::vector<QByteArray> FuzzSeeds()
{
    std::vector<QByteArray> seeds = FxFuzz::CameraJpegs();
    const size_t camera = seeds.size();
    QImage picture(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 5, y * 8, (x + y) * 3));
    for (size_t i = 0; i < camera; i += 8) {
        TBytesReadStream in(seeds[i].constData(), seeds[i].size());
        TQLJPEGImage img;
        img.SetLoadOptions(loThumbnail | loProfile);
        try {
            img.Load(&in);
            img.SetBitmap(picture);
            img.SetComment(QStringLiteral("Seed"));
            img.SetSaveOptions(soExif | soComment | soProfile);
            TMemoryStream out;
            img.Save(&out);
            seeds.push_back(out.Bytes());
        } catch (const Exception&) {
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FxFuzz::Quiet();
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
