// libFuzzer target of the Codabar scanner on a picture's pixels. The first
// byte picks how the rest becomes a picture: as the widths and shades of
// bars and spaces across a card (so that the fuzzer reaches the decoder),
// or as the raw brightness of every pixel. Whatever the picture, the scan
// ends, reads no pixel outside it, and a text it reports is framed by
// Codabar's start and stop characters.
#include "QLib/QLib4/Graphic/QLib4GraphicBarcode.h"
#include "fuzz/FuzzSupport.h"

#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace QLib4GraphicBarcode;
using QLib4GraphicUtils::TBitmap32;

namespace {

enum TMode : uint8_t { mdRuns, mdRaw, mdCount };

constexpr int kMargin = 80;        // light on both sides of the code: the quiet zones
constexpr int kMaxWidth = 2048;

void FillRow(TBitmap32& ABmp, int AY, const std::vector<uint8_t>& AGreen)
{
    auto* Row = ABmp.ScanLine(AY);
    for (int X = 0; X < ABmp.Width(); ++X) {
        const uint8_t G = X < int(AGreen.size()) ? AGreen[size_t(X)] : 255;
        Row[X] = QLib4GraphicUtils::Color32(G, G, G);
    }
}

// Every byte is one run, dark and light in turn: its low nibble the width
// (1 to 16 pixels), its high nibble how far the shade is from black or white.
TBitmap32 FromRuns(const uint8_t* AData, size_t ASize, int AHeight)
{
    std::vector<uint8_t> Row(kMargin, 255);
    for (size_t I = 0; I < ASize && Row.size() < size_t(kMaxWidth - kMargin); ++I) {
        const int Width = (AData[I] & 0x0F) + 1;
        const int Shade = (AData[I] >> 4) * 8;
        const uint8_t G = uint8_t(I % 2 == 0 ? Shade : 255 - Shade);
        Row.insert(Row.end(), size_t(Width), G);
    }
    // The light zone after the code ends in a dark one, as the card's edge
    // against the table: a run counts only once it has ended.
    Row.insert(Row.end(), kMargin, 255);
    Row.insert(Row.end(), kMargin / 2, 0);
    TBitmap32 Bmp(int(Row.size()), AHeight);
    for (int Y = 0; Y < AHeight; ++Y) {
        // Now and then a row one pixel to the side, as a tilted card gives.
        std::vector<uint8_t> Shifted = Row;
        if (Y % 8 == 7)
            Shifted.insert(Shifted.begin(), 255);
        FillRow(Bmp, Y, Shifted);
    }
    return Bmp;
}

TBitmap32 FromRaw(const uint8_t* AData, size_t ASize, int AWidth, int AHeight)
{
    TBitmap32 Bmp(AWidth, AHeight);
    std::vector<uint8_t> Row(size_t(AWidth), 255);
    size_t P = 0;
    for (int Y = 0; Y < AHeight; ++Y) {
        for (int X = 0; X < AWidth; ++X)
            Row[size_t(X)] = ASize ? AData[P++ % ASize] : 255;
        FillRow(Bmp, Y, Row);
    }
    return Bmp;
}

// A card's code as runs, module 2 (narrow 2, wide 6 pixels), forwards or
// upside down.
QByteArray Runs(const QString& ACode, bool AReversed)
{
    TQLCodabar Table;
    QByteArray Out;
    for (QChar C : ACode) {
        for (TLineTyp L : Table.GetLineList(C.unicode())) {
            const bool Wide = L == TLineTyp::ltBlackLarge || L == TLineTyp::ltWhiteLarge;
            Out.append(char(Wide ? 5 : 1));
        }
        Out.append(char(1));   // the gap between characters
    }
    Out.chop(1);
    if (AReversed)
        std::reverse(Out.begin(), Out.end());
    return Out;
}

bool Check(TQLBarcodeScanner& AScanner, bool AFound)
{
    if (AFound && !TQLCodabar::IsFramed(AScanner.Text()))
        std::abort();
    for (const QString& T : AScanner.TextList())
        if (!TQLCodabar::IsFramed(T))
            std::abort();
    return AFound;
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    std::vector<QByteArray> Seeds;
    for (const QString& Code : {QStringLiteral("A1234567890123A"), QStringLiteral("C0000000000042D")})
        for (bool Reversed : {false, true})
            Seeds.push_back(QByteArray(1, char(mdRuns)) + QByteArray(1, char(Reversed ? 100 : 20))
                            + Runs(Code, Reversed));
    // Raw: a light picture with dark stripes.
    QByteArray Raw(1, char(mdRaw));
    Raw.append(char(200)).append(char(10));
    for (int I = 0; I < 400; ++I)
        Raw.append(char((I / 5) % 3 == 0 ? 0 : 250));
    Seeds.push_back(Raw);
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize < 3)
        return 0;
    const TMode Mode = TMode(AData[0] % mdCount);
    const int Height = 64 + AData[1] % 96;
    TBitmap32 Bmp = Mode == mdRuns ? FromRuns(AData + 2, ASize - 2, Height)
                                   : FromRaw(AData + 3, ASize - 3, 64 + AData[2] * 4, Height);
    TQLBarcodeScanner Scanner(MakeBarcode<TQLCodabar>);
    Check(Scanner, Scanner.Scan(Bmp));
    // The 24-bit path reads the same pixels three bytes apart.
    TQLBarcodeScanner Scanner24(MakeBarcode<TQLCodabar>);
    Check(Scanner24, Scanner24.Scan(Bmp.Image().convertToFormat(QImage::Format_RGB888)));
    return 0;
}
