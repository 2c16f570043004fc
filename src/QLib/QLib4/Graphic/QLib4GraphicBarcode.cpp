/*
 * Finds the rows of a photograph that cross a barcode, turns their light and dark runs into narrow
 * and wide elements and looks these up in the table of a symbology. Scan empties the old results
 * and calls DoScan, where a coarse pass collects candidate rows in FValidScanLines and a second
 * pass decodes around each of them with finer thresholds. Both passes measure a row with GetRuns,
 * which overwrites the run buffer that FindQuietZones reads next, so the two calls belong
 * together. The elements go to Analyze, and texts that pass the validator gather in FTextList.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicBarcode.h"

#include <algorithm>
#include <cstdlib>

namespace QLib4GraphicBarcode {

namespace {

// Shortest run, in pixels, that can bound a code.
constexpr int32_t QuietZone = 60;
// Fixed size of FLineList and so the most elements passed to Analyze.
constexpr int32_t MaxLines = 500;
constexpr int32_t RowStep = 4;
constexpr int32_t FirstPassThresholds[] = {96, 128, 160, 192, 212, 224};
constexpr int32_t FirstPassMinRuns = 51;
constexpr int32_t FirstPassMinBetween = 32;
constexpr int32_t DecodeMinRuns = 51;   // more than 50
constexpr int32_t DecodeMinBetween = 52;
// Pixels added on both sides of the code in the second pass; more than QuietZone, so that the
// zones can be found again there.
constexpr int32_t DecodeMargin = 120;

bool IsWide(TLineTyp L)
{
    return L == TLineTyp::ltBlackLarge || L == TLineTyp::ltWhiteLarge;
}

}   // namespace

// --- TQLBarcode

TQLBarcode::TQLBarcode() = default;

// Packs the pattern with its first element as the highest bit: {0, 0, 0, 0, 0, 1, 1} becomes 3.
// FItemLineCount takes the length of the latest pattern and the lookup compares only Code, so one
// table needs patterns of equal length.
void TQLBarcode::AddCode(char16_t AItem, std::initializer_list<uint8_t> APattern)
{
    TCodeItem item;
    item.Item = AItem;
    for (uint8_t bit : APattern)
        item.Code = (item.Code << 1) | (bit ? 1 : 0);
    item.Len = uint8_t(APattern.size());
    FItemLineCount = int32_t(APattern.size());
    FCodeTable.push_back(item);
}

char16_t TQLBarcode::GetItem(int32_t ACode) const
{
    for (const TCodeItem& item : FCodeTable)
        if (item.Code == ACode)
            return item.Item;
    return NoItem;
}

char16_t TQLBarcode::GetItem(const TLineTyp* ALines, int32_t ACount) const
{
    int32_t code = 0;
    for (int32_t i = 0; i < ACount; ++i)
        code = (code << 1) | (IsWide(ALines[i]) ? 1 : 0);
    return GetItem(code);
}

bool TQLBarcode::Analyze(const TLineTyp* ALines, int32_t ALineCount)
{
    FText.clear();
    if (ALineCount <= 0)
        return false;
    if (DecodeForward(ALines, ALineCount))
        return true;
    // A forward pass that stops at an unknown pattern leaves the characters read before it in
    // FText.
    FText.clear();
    return DecodeBackward(ALines, ALineCount);
}

TLineList TQLBarcode::GetLineList(char16_t AItem) const
{
    for (const TCodeItem& item : FCodeTable) {
        if (item.Item != AItem)
            continue;
        TLineList r(item.Len);
        for (int32_t i = 0; i < item.Len; ++i) {
            // Reads the bits back from the highest down. Code 3 with seven elements is wide at i =
            // 5, a space, and at i = 6, the closing bar.
            const bool wide = (item.Code >> (item.Len - 1 - i)) & 1;
            // Counted from the end: the last element is a bar.
            const bool bar = ((item.Len - 1 - i) % 2) == 0;
            r[size_t(i)] = bar ? (wide ? TLineTyp::ltBlackLarge : TLineTyp::ltBlackSmall)
                               : (wide ? TLineTyp::ltWhiteLarge : TLineTyp::ltWhiteSmall);
        }
        return r;
    }
    return {};
}

bool TQLBarcode::DecodeForward(const TLineTyp* ALines, int32_t ACount)
{
    const int32_t n = FItemLineCount;
    if (n <= 0)
        return false;
    // The step of n + 1 passes over the gap. With n = 7, characters start at 0, 8 and 16, so 23
    // elements give three; a shorter remainder at the end is ignored.
    for (int32_t p = 0; p + n <= ACount; p += n + 1) {
        int32_t code = 0;
        for (int32_t k = 0; k < n; ++k)
            code = (code << 1) | (IsWide(ALines[p + k]) ? 1 : 0);
        const char16_t c = GetItem(code);
        if (c == NoItem)
            return false;
        FText.append(QChar(c));
    }
    return !FText.isEmpty();
}

bool TQLBarcode::DecodeBackward(const TLineTyp* ALines, int32_t ACount)
{
    const int32_t n = FItemLineCount;
    if (n <= 0)
        return false;
    // Mirrors the forward loop: with n = 7 and 23 elements, characters start at 22, 14 and 6 and
    // are read downwards. The first element read is again the highest bit, so the same table
    // serves both directions.
    for (int32_t p = ACount - 1; p >= n - 1; p -= n + 1) {
        int32_t code = 0;
        for (int32_t k = 0; k < n; ++k)
            code = (code << 1) | (IsWide(ALines[p - k]) ? 1 : 0);
        const char16_t c = GetItem(code);
        if (c == NoItem)
            return false;
        FText.append(QChar(c));
    }
    return !FText.isEmpty();
}

// --- TQLCodabar

TQLCodabar::TQLCodabar()
{
    // Each character has seven elements, four bars with three spaces between them; the fixed step
    // of the decode loops relies on this.
    AddCode(u'0', {0, 0, 0, 0, 0, 1, 1});
    AddCode(u'1', {0, 0, 0, 0, 1, 1, 0});
    AddCode(u'2', {0, 0, 0, 1, 0, 0, 1});
    AddCode(u'3', {1, 1, 0, 0, 0, 0, 0});
    AddCode(u'4', {0, 0, 1, 0, 0, 1, 0});
    AddCode(u'5', {1, 0, 0, 0, 0, 1, 0});
    AddCode(u'6', {0, 1, 0, 0, 0, 0, 1});
    AddCode(u'7', {0, 1, 0, 0, 1, 0, 0});
    AddCode(u'8', {0, 1, 1, 0, 0, 0, 0});
    AddCode(u'9', {1, 0, 0, 1, 0, 0, 0});
    AddCode(u'-', {0, 0, 0, 1, 1, 0, 0});
    AddCode(u'$', {0, 0, 1, 1, 0, 0, 0});
    AddCode(u':', {1, 0, 0, 0, 1, 0, 1});
    AddCode(u'/', {1, 0, 1, 0, 0, 0, 1});
    AddCode(u'.', {1, 0, 1, 0, 1, 0, 0});
    AddCode(u'+', {0, 0, 1, 0, 1, 0, 1});
    AddCode(u'A', {0, 0, 1, 1, 0, 1, 0});
    AddCode(u'B', {0, 1, 0, 1, 0, 0, 1});
    AddCode(u'C', {0, 0, 0, 1, 0, 1, 1});
    AddCode(u'D', {0, 0, 0, 1, 1, 1, 0});
}

namespace {

bool IsStartStop(QChar C)
{
    return C == u'A' || C == u'B' || C == u'C' || C == u'D';
}

}   // namespace

bool TQLCodabar::IsFramed(const QString& AText)
{
    // One letter cannot be both start and stop, so at least two characters are needed. "A12B"
    // passes, "A1C2B" does not.
    if (AText.size() < 2 || !IsStartStop(AText.front()) || !IsStartStop(AText.back()))
        return false;
    for (qsizetype i = 1; i + 1 < AText.size(); ++i)
        if (IsStartStop(AText[i]))
            return false;
    return true;
}

bool TQLCodabar::DecodeForward(const TLineTyp* ALines, int32_t ACount)
{
    // The base decode may succeed with a text that is not framed. Returning false then makes
    // Analyze go on to the backward pass.
    if (TQLBarcode::DecodeForward(ALines, ACount) && IsFramed(FText))
        return true;
    FText.clear();
    return false;
}

bool TQLCodabar::DecodeBackward(const TLineTyp* ALines, int32_t ACount)
{
    if (TQLBarcode::DecodeBackward(ALines, ACount) && IsFramed(FText))
        return true;
    FText.clear();
    return false;
}

// --- TQLBarcodeScanner

TQLBarcodeScanner::TQLBarcodeScanner(TQLBarcodeClass ABarcodeClass)
    : FBarcode(ABarcodeClass()), FLineList(size_t(MaxLines))
{
}

bool TQLBarcodeScanner::Scan(const QImage& ABitmap)
{
    // Emptied before the format check, so a refused picture does not show the results of the one
    // before.
    FValidScanLines.clear();
    FTextList.clear();
    FText.clear();
    if (ABitmap.isNull() || (ABitmap.format() != QImage::Format_RGB888 && ABitmap.format() != QImage::Format_BGR888))
        return false;
    // Green is the middle byte in both byte orders.
    return DoScan(ABitmap.constBits() + 1, 3, ABitmap.bytesPerLine(), ABitmap.width(), ABitmap.height());
}

bool TQLBarcodeScanner::Scan(const TBitmap32& ABitmap)
{
    FValidScanLines.clear();
    FTextList.clear();
    FText.clear();
    if (ABitmap.Empty())
        return false;
    // B, G, R, A in memory.
    const QImage& img = ABitmap.Image();
    return DoScan(img.constBits() + 1, 4, img.bytesPerLine(), img.width(), img.height());
}

bool TQLBarcodeScanner::DoScan(const uint8_t* AGreen, int32_t APixelStep, qsizetype ABytesPerLine, int32_t AWidth,
                               int32_t AHeight)
{
    if (AWidth < 64 || AHeight < 64)
        return false;
    FGreen = AGreen;
    FPixelStep = APixelStep;
    FBytesPerLine = ABytesPerLine;
    FWidth = AWidth;
    FHeight = AHeight;
    // A row cannot have more runs than pixels, so GetRuns writes into this buffer without a bounds
    // check.
    FLauflaengen.assign(size_t(FWidth), 0);
    FLaufLaengenCount = 0;

    FindScanLines();
    if (!FValidScanLines.empty())
        DecodeScanLines();
    // The pixels belong to the caller's picture and are only borrowed for the scan.
    FGreen = nullptr;
    if (FTextList.isEmpty())
        return false;
    // The first accepted text in scan order, from the top row down; the list may hold the same
    // text many times.
    FText = FTextList.first();
    return true;
}

// Stores light runs as positive lengths and dark ones as negative. At threshold 128 the pixels
// 200, 200, 50, 50, 50, 200 give 2 and -3, then 1 only with AStoreLast. A pixel equal to the
// threshold is dark.
void TQLBarcodeScanner::GetRuns(int32_t AY, int32_t AX0, int32_t AX1, int32_t AThreshold, bool AStoreLast)
{
    FLaufLaengenCount = 0;
    if (AX1 < AX0)
        return;
    const uint8_t* p = FGreen + qsizetype(AY) * FBytesPerLine + qsizetype(AX0) * FPixelStep;
    const uint8_t* end = FGreen + qsizetype(AY) * FBytesPerLine + qsizetype(AX1) * FPixelStep;
    bool light = int32_t(*p) > AThreshold;
    int32_t len = 1;
    int32_t* runs = FLauflaengen.data();
    int32_t count = 0;
    for (p += FPixelStep; p <= end; p += FPixelStep) {
        const bool l = int32_t(*p) > AThreshold;
        if (l == light) {
            ++len;
        } else {
            runs[count++] = light ? len : -len;
            light = l;
            len = 1;
        }
    }
    if (AStoreLast)
        runs[count++] = light ? len : -len;
    FLaufLaengenCount = count;
}

bool TQLBarcodeScanner::FindQuietZones(int32_t AMinBetween, int32_t& I, int32_t& J) const
{
    const int32_t* runs = FLauflaengen.data();
    const int32_t count = FLaufLaengenCount;
    int32_t start = 0;
    while (start < count) {
        int32_t i = start;
        // The signed comparison also skips dark runs of whatever length, as they are negative.
        while (i < count && runs[i] < QuietZone)
            ++i;
        if (i >= count)
            return false;
        int32_t j = i + 1;
        while (j < count && std::abs(runs[j]) < QuietZone)
            ++j;
        if (j >= count)
            return false;
        // Counts the runs strictly between the two: i = 0 and j = 33 enclose 32, just enough for
        // the first pass.
        if (j - i - 1 >= AMinBetween) {
            I = i;
            J = j;
            return true;
        }
        start = j + 1;
    }
    return false;
}

void TQLBarcodeScanner::FindScanLines()
{
    const int32_t x0 = FLeftBorder;
    const int32_t x1 = FWidth - FRightBorder - 1;
    for (int32_t y = 16; y < FHeight - 16; y += RowStep) {
        TValidScanLine best;
        bool found = false;
        // The threshold giving the widest code wins; at equal width the earlier, lower one stays.
        for (int32_t threshold : FirstPassThresholds) {
            GetRuns(y, x0, x1, threshold, false);
            if (FLaufLaengenCount < FirstPassMinRuns)
                continue;
            int32_t i = 0;
            int32_t j = 0;
            if (!FindQuietZones(FirstPassMinBetween, i, j))
                continue;
            // Border plus all runs up to and including the left zone give the first pixel of the
            // code: 16 and a single run of 100 make 116.
            int32_t left = FLeftBorder;
            for (int32_t k = 0; k <= i; ++k)
                left += std::abs(FLauflaengen[size_t(k)]);
            int32_t width = 0;
            for (int32_t k = i + 1; k < j; ++k)
                width += std::abs(FLauflaengen[size_t(k)]);
            if (!found || width > best.Width) {
                best.Top = y;
                best.Left = left;
                best.Width = width;
                best.Separator = threshold;
                found = true;
            }
        }
        if (found)
            FValidScanLines.push_back(best);
    }
}

void TQLBarcodeScanner::DecodeScanLines()
{
    for (TValidScanLine& line : FValidScanLines) {
        // With Left 300 and Width 400 the range is 180 to 819, 120 pixels on either side of 300 to
        // 699, unless a border cuts it.
        const int32_t x0 = std::max(line.Left - DecodeMargin, FLeftBorder);
        const int32_t x1 = std::min(x0 + line.Width + 2 * DecodeMargin - 1, FWidth - 1);
        // Four rows, as many as RowStep, so neighbouring candidates share no row: Top 20 covers 19
        // to 22, Top 24 covers 23 to 26.
        for (int32_t y = line.Top - 1; y <= line.Top + 2; ++y) {
            if (y < 0 || y >= FHeight)
                continue;
            for (int32_t k = 0; k <= 16; ++k) {
                // Seventeen thresholds around the one that found the row; 128 gives 96 to 160 in
                // steps of 4.
                const int32_t threshold = line.Separator - 32 + 4 * k;
                // The range ends 120 pixels after the code, inside a wider
                // right quiet zone: its last run is that zone and counts.
                GetRuns(y, x0, x1, threshold, true);
                if (FLaufLaengenCount < DecodeMinRuns)
                    continue;
                int32_t i = 0;
                int32_t j = 0;
                if (!FindQuietZones(DecodeMinBetween, i, j))
                    continue;
                // The runs between the quiet zones are N + 1; the limits
                // average over the first N of them.
                const int32_t n = j - i - 2;
                // Starts behind the light zone i, so the first element is a bar. DecodeMinBetween
                // keeps n at 51 or more, which rules out a division by zero below.
                const int32_t* runs = FLauflaengen.data() + i + 1;
                int32_t lightSum = 0;
                int32_t darkSum = 0;
                for (int32_t m = 0; m < n; ++m) {
                    if (runs[m] > 0)
                        lightSum += runs[m];
                    else
                        darkSum += runs[m];
                }
                // About half of the n runs have each colour, so twice the sum over n is roughly
                // that colour's mean length. With n = 52, light runs adding up to 130 give 5, and
                // longer ones are wide. The dark limit is negative, so a wide bar lies below it:
                // -8 against -5.
                const int32_t lightLimit = 2 * lightSum / n;
                const int32_t darkLimit = 2 * darkSum / n;
                FLineCount = std::min(n + 1, MaxLines);
                for (int32_t m = 0; m < FLineCount; ++m) {
                    const int32_t r = runs[m];
                    if (r > 0)
                        FLineList[size_t(m)] = r > lightLimit ? TLineTyp::ltWhiteLarge : TLineTyp::ltWhiteSmall;
                    else
                        FLineList[size_t(m)] = r < darkLimit ? TLineTyp::ltBlackLarge : TLineTyp::ltBlackSmall;
                }
                if (!FBarcode->Analyze(FLineList.data(), FLineCount))
                    continue;
                // Without a handler each decoded text is accepted.
                if (FOnValidate && !FOnValidate(FBarcode->Text()))
                    continue;
                // A hit does not end the loops: later rows and thresholds may overwrite line.Text,
                // while FTextList keeps each accepted reading.
                line.Text = FBarcode->Text();
                FTextList.append(line.Text);
            }
        }
    }
}

}   // namespace QLib4GraphicBarcode
