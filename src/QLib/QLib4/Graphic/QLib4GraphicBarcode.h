#pragma once
// A reader of one-dimensional barcodes in photographs (the Codabar cards of
// barcode projects), without any barcode library.
//
// The scanner looks for rows that cross a code between two quiet zones,
// turns the light and dark runs of such a row into narrow and wide bars and
// spaces, and lets the symbology decode them forwards and, for a code lying
// upside down, backwards. Brightness is the green byte of each pixel, read
// in place; no grey copy of the picture is made.
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace QLib4GraphicBarcode {

using QLib4GraphicUtils::TBitmap32;

enum class TLineTyp : uint8_t { ltNone, ltBlackSmall, ltBlackLarge, ltWhiteSmall, ltWhiteLarge };
using TLineList = std::vector<TLineTyp>;

struct TCodeItem {
    char16_t Item = 0;
    int32_t Code = 0;   // element pattern, first element most significant, 1 = wide
    uint8_t Len = 0;
};

// The character GetItem gives for a code that is not in the table.
inline constexpr char16_t NoItem = 0xFFFF;

class TQLBarcode {
public:
    TQLBarcode();
    virtual ~TQLBarcode() = default;
    TQLBarcode(const TQLBarcode&) = delete;
    TQLBarcode& operator=(const TQLBarcode&) = delete;

    // APattern: one value per element, 1 = wide.
    void AddCode(char16_t AItem, std::initializer_list<uint8_t> APattern);

    char16_t GetItem(int32_t ACode) const;
    char16_t GetItem(const TLineTyp* ALines, int32_t ACount) const;
    char16_t GetItem(const TLineList& ALines) const { return GetItem(ALines.data(), int32_t(ALines.size())); }

    // Text emptied, then a forward decode and, when that fails, a backward one.
    bool Analyze(const TLineTyp* ALines, int32_t ALineCount);
    bool Analyze(const TLineList& ALines) { return Analyze(ALines.data(), int32_t(ALines.size())); }

    // The elements of one character for drawing: bars and spaces alternate
    // with a bar last; empty for a character not in the table.
    TLineList GetLineList(char16_t AItem) const;

    const QString& Text() const { return FText; }
    int32_t ItemLineCount() const { return FItemLineCount; }
    const std::vector<TCodeItem>& CodeTable() const { return FCodeTable; }

protected:
    // Characters of FItemLineCount elements, each followed by one gap element
    // that is not looked at. Without a table nothing decodes.
    virtual bool DecodeForward(const TLineTyp* ALines, int32_t ACount);
    virtual bool DecodeBackward(const TLineTyp* ALines, int32_t ACount);

    TCodeItem FStart;
    TCodeItem FStop;
    std::vector<TCodeItem> FCodeTable;
    int32_t FItemLineCount = 0;
    QString FText;
};

// Codabar frames every symbol with one of the start/stop characters A to D
// at both ends and has them nowhere else. A decoded text that breaks this is
// a misread (a narrow element taken for a wide one turns a digit into one of
// them, or a data character into the last one) and does not count, in
// either direction.
class TQLCodabar : public TQLBarcode {
public:
    TQLCodabar();

    static bool IsFramed(const QString& AText);

protected:
    bool DecodeForward(const TLineTyp* ALines, int32_t ACount) override;
    bool DecodeBackward(const TLineTyp* ALines, int32_t ACount) override;
};

// Stands for a class reference: makes the symbology object.
using TQLBarcodeClass = std::unique_ptr<TQLBarcode> (*)();
template <class T>
std::unique_ptr<TQLBarcode> MakeBarcode()
{
    return std::make_unique<T>();
}

struct TValidScanLine {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Separator = 0;   // the grey threshold that found the row
    QString Text;            // the last accepted text read on it
};

using TValidateBarcodeEvent = std::function<bool(const QString& AText)>;

class TQLBarcodeScanner {
public:
    explicit TQLBarcodeScanner(TQLBarcodeClass ABarcodeClass);
    TQLBarcodeScanner(const TQLBarcodeScanner&) = delete;
    TQLBarcodeScanner& operator=(const TQLBarcodeScanner&) = delete;

    // A 24-bit picture (Format_RGB888 or Format_BGR888); any other format,
    // or a side below 64 pixels, gives false without scanning.
    bool Scan(const QImage& ABitmap);
    // A 32-bit picture, read in place (the green byte of each pixel).
    bool Scan(const TBitmap32& ABitmap);

    const QString& Text() const { return FText; }
    const QStringList& TextList() const { return FTextList; }
    int32_t ValidScanLineCount() const { return int32_t(FValidScanLines.size()); }
    TValidScanLine GetValidScanLine(int32_t AIndex) const { return FValidScanLines.at(size_t(AIndex)); }

    const TValidateBarcodeEvent& OnValidate() const { return FOnValidate; }
    void SetOnValidate(TValidateBarcodeEvent AValue) { FOnValidate = std::move(AValue); }

    TQLBarcode* Barcode() const { return FBarcode.get(); }

private:
    bool DoScan(const uint8_t* AGreen, int32_t APixelStep, qsizetype ABytesPerLine, int32_t AWidth, int32_t AHeight);
    // Runs of row AY between AX0 and AX1 (both included); the last run,
    // cut by the range's end, only when AStoreLast.
    void GetRuns(int32_t AY, int32_t AX0, int32_t AX1, int32_t AThreshold, bool AStoreLast);
    // Runs i and j enclose at least AMinBetween runs; i is light, both at least 60 long.
    bool FindQuietZones(int32_t AMinBetween, int32_t& I, int32_t& J) const;
    void FindScanLines();
    void DecodeScanLines();

    std::unique_ptr<TQLBarcode> FBarcode;
    const uint8_t* FGreen = nullptr;
    int32_t FPixelStep = 0;
    qsizetype FBytesPerLine = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FLeftBorder = 16;
    int32_t FRightBorder = 16;
    std::vector<int32_t> FLauflaengen;
    int32_t FLaufLaengenCount = 0;
    std::vector<TValidScanLine> FValidScanLines;
    TLineList FLineList;
    int32_t FLineCount = 0;
    QStringList FTextList;
    QString FText;
    TValidateBarcodeEvent FOnValidate;
};

}   // namespace QLib4GraphicBarcode
