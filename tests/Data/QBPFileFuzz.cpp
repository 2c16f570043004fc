// libFuzzer target of the picture container: its header, each of its three
// entries and the full-size picture. Reading ends normally or with the
// program's exception.
#include "Data/QSCommon.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "fuzz/ProgramFuzz.h"

#include <QBuffer>
#include <QImage>
#include <cstddef>
#include <cstdint>

namespace {
// Returns a value only so that a function-local static can call it. The program is thus set up
// once per process, by whichever entry point runs first.
bool Setup()
{
    FxFuzz::Program();
    return true;
}

// Encodes a colour gradient. The scaling stays below 255: for width 48 the last column gives 47 *
// 255 / 48 = 249.
QByteArray Jpeg(int AWidth, int AHeight)
{
    QImage Picture(AWidth, AHeight, QImage::Format_RGB32);
    for (int Y = 0; Y < AHeight; ++Y)
        for (int X = 0; X < AWidth; ++X)
            Picture.setPixel(X, Y, qRgb(X * 255 / AWidth, Y * 255 / AHeight, 64));
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "JPEG", 80);
    return Bytes;
}
}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    // Three sizes, so the seed holds three different entries that all decode.
    TMemoryStream Full(Jpeg(48, 32)), View(Jpeg(24, 16)), Preview(Jpeg(12, 8));
    const QString File = FxFuzz::ScratchFolder(QStringLiteral("seeds")) + QStringLiteral("seed.qbp");
    QSCommon::WriteQBPFile(File, QStringLiteral("IMG_0001.JPG"), &Full, &View, &Preview);
    return {FxFuzz::ReadFile(File)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    const QByteArray Bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    try {
        TBytesReadStream Stream(Bytes.constData(), Bytes.size());
        QSCommon::ReadQBPHeader(&Stream, Bytes.size(), QStringLiteral("input.qbp"));
    } catch (const Exception&) {
    }
    // The header is read from memory, but the other readers take a file name, so the input is also
    // written to a scratch file.
    const QString File = FxFuzz::ScratchFile(Bytes, QStringLiteral("input.qbp"));
    // Each entry has its own try, so a refused one does not keep the next from being read. Only
    // the program's exception is caught; anything else ends the run as a finding.
    for (int Entry = 0; Entry < 3; ++Entry)
        try {
            QSCommon::ReadQBPEntry(File, Entry);
        } catch (const Exception&) {
        }
    try {
        QLib4GraphicUtils::TBitmap32 Picture;
        QSCommon::ReadQBPPicture(File, Picture);
    } catch (const Exception&) {
    }
    return 0;
}
