// The Codabar reader: its table against the standard patterns, the scanner's
// limits on drawn codes, and real cards printed by zint and GNU barcode,
// composited into camera photographs, with zbarimg as an independent reader.
#include "QLib/QLib4/Graphic/QLib4GraphicBarcode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"

#include "GraphicTestUtil.h"
#include "support/CardImages.h"
#include "support/TestHelpers.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QLib4GraphicBarcode;
using QLib4GraphicUtils::TBitmap32;

namespace {

const QString CardText = QStringLiteral("A1234567890123A");

// Draws ACode with narrow elements of AModule pixels and wide ones of three
// modules, black on white, starting at ALeft; the right eighth of the picture
// is black, so that the row ends in a dark run.
TBitmap32 DrawCode(const QString& ACode, int AModule, int ALeft, int AWidth = 1200, int AHeight = 200)
{
    TQLCodabar table;
    TBitmap32 bmp(AWidth, AHeight);
    bmp.Clear(QLib4GraphicUtils::Color32(255, 255, 255));
    // x is the left edge of the next element. CardText takes 13 digits of 12 modules and two frame
    // letters of 14, gaps included, so 184 modules: at module 2 and ALeft 300 the last bar ends at
    // 300 + 366 = 666, well before the black eighth from 1050.
    int x = ALeft;
    for (int c = 0; c < ACode.size(); ++c) {
        const TLineList lines = table.GetLineList(ACode[c].unicode());
        for (TLineTyp l : lines) {
            const bool wide = l == TLineTyp::ltBlackLarge || l == TLineTyp::ltWhiteLarge;
            const bool bar = l == TLineTyp::ltBlackLarge || l == TLineTyp::ltBlackSmall;
            const int w = wide ? 3 * AModule : AModule;
            // Spaces only move x on; bars leave 40 light rows at the top and the bottom.
            if (bar)
                for (int y = 40; y < AHeight - 40; ++y)
                    for (int i = 0; i < w; ++i)
                        bmp.SetPixel(x + i, y, QLib4GraphicUtils::Color32(0, 0, 0));
            x += w;
        }
        // Every character begins and ends with a bar, so without this light gap the last bar of
        // one would merge with the first bar of the next.
        x += AModule;   // the gap between characters
    }
    for (int y = 0; y < AHeight; ++y)
        for (int i = AWidth - AWidth / 8; i < AWidth; ++i)
            bmp.SetPixel(i, y, QLib4GraphicUtils::Color32(0, 0, 0));
    return bmp;
}

// Blackens whole columns from top to bottom, so that the light run before the code begins at AUpTo
// in every row.
void DarkenLeft(TBitmap32& ABmp, int AUpTo)
{
    for (int y = 0; y < ABmp.Height(); ++y)
        for (int x = 0; x < AUpTo; ++x)
            ABmp.SetPixel(x, y, QLib4GraphicUtils::Color32(0, 0, 0));
}

}   // namespace

TEST(QLib4GraphicBarcode, CodabarTableMatchesTheStandardPatternsAndRoundTrips)
{
    TQLCodabar c;
    ASSERT_EQ(c.CodeTable().size(), 20u);
    EXPECT_EQ(c.ItemLineCount(), 7);
    // Standard Codabar bars and spaces as wide (1) / narrow (0), element order.
    struct {
        char16_t Item;
        // The leftmost digit is the first bar: '0' as 0b0000011 has its third space and its last
        // bar wide.
        int32_t Code;
    } const cases[] = {{u'0', 0b0000011}, {u'5', 0b1000010}, {u'9', 0b1001000}, {u'-', 0b0001100},
                       {u':', 0b1000101}, {u'+', 0b0010101}, {u'A', 0b0011010}, {u'D', 0b0001110}};
    for (const auto& cs : cases)
        EXPECT_EQ(c.GetItem(cs.Code), cs.Item) << char(cs.Item);
    EXPECT_EQ(c.GetItem(0b1111111), NoItem);
    EXPECT_TRUE(c.GetLineList(u'Z').empty());

    for (const TCodeItem& item : c.CodeTable()) {
        const TLineList lines = c.GetLineList(item.Item);
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(c.GetItem(lines), item.Item);
        // Four bars and three spaces, a bar at both ends.
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool bar = lines[i] == TLineTyp::ltBlackLarge || lines[i] == TLineTyp::ltBlackSmall;
            EXPECT_EQ(bar, i % 2 == 0);
        }
    }
}

TEST(QLib4GraphicBarcode, AnalyzeReadsForwardsBackwardsAndFailsOnAForeignPattern)
{
    TQLCodabar c;
    // Fifteen characters of seven elements with fourteen gaps between them give 119 entries.
    TLineList lines;
    for (QChar ch : CardText) {
        TLineList one = c.GetLineList(ch.unicode());
        lines.insert(lines.end(), one.begin(), one.end());
        lines.push_back(TLineTyp::ltWhiteSmall);
    }
    // Takes off the gap after the last character, so that the list begins and ends with a bar and
    // its mirror image does too.
    lines.pop_back();
    ASSERT_TRUE(c.Analyze(lines));
    EXPECT_EQ(c.Text(), CardText);

    // The element order of a card held upside down. The text must still come out forwards.
    TLineList mirrored(lines.rbegin(), lines.rend());
    ASSERT_TRUE(c.Analyze(mirrored));
    EXPECT_EQ(c.Text(), CardText);

    // A pattern of no character in the middle spoils both directions.
    TLineList broken = lines;
    // A character and its gap take 8 entries, so 8 * 5 = 40 is the first bar of the sixth
    // character, the '5'. All seven elements turn wide while bars and spaces still alternate, so
    // only the widths are wrong.
    for (int i = 0; i < 7; ++i)
        broken[size_t(8 * 5 + i)] = i % 2 ? TLineTyp::ltWhiteLarge : TLineTyp::ltBlackLarge;
    EXPECT_FALSE(c.Analyze(broken));
    // The text of the successful run before must not survive a failed one.
    EXPECT_TRUE(c.Text().isEmpty());
    EXPECT_FALSE(c.Analyze(nullptr, 0));

    TQLBarcode empty;
    EXPECT_FALSE(empty.Analyze(lines));
}

TEST(QLib4GraphicBarcode, AnalyzeRefusesTextsOutsideTheStartStopFrame)
{
    TQLCodabar c;
    // Gives the elements of a text as a flawless scan would, so that a refusal below comes from
    // the text and not from the widths. AText must not be empty, as pop_back needs an entry to
    // remove.
    auto elements = [&](const QString& AText) {
        TLineList lines;
        for (QChar ch : AText) {
            TLineList one = c.GetLineList(ch.unicode());
            lines.insert(lines.end(), one.begin(), one.end());
            lines.push_back(TLineTyp::ltWhiteSmall);
        }
        lines.pop_back();
        return lines;
    };
    // One wide space read as narrow turns the stop "A" into "4"; one narrow
    // space read as wide turns a "2" into "B". Both decode element by element.
    const QString misreads[] = {QStringLiteral("A12345678901234"), QStringLiteral("A12345678901B3A"),
                                QStringLiteral("12345"), QStringLiteral("A")};
    // Of the other two texts, "12345" has no frame, and the single "A" cannot be start and stop at
    // once.
    for (const QString& text : misreads) {
        const TLineList lines = elements(text);
        EXPECT_FALSE(c.Analyze(lines)) << text.toStdString();
        EXPECT_TRUE(c.Text().isEmpty()) << text.toStdString();
        const TLineList mirrored(lines.rbegin(), lines.rend());
        EXPECT_FALSE(c.Analyze(mirrored)) << text.toStdString();
    }
    // Start and stop may be different letters, and one digit between them is enough.
    EXPECT_TRUE(c.Analyze(elements(QStringLiteral("C0D"))));
    EXPECT_EQ(c.Text(), QStringLiteral("C0D"));
}

TEST(QLib4GraphicBarcode, ScannerNeedsASixtyPixelQuietZoneAndAPictureOfSixtyFour)
{
    // The row is read from pixel 16 on: a dark frame up to 16 leaves a light
    // run of (left - 16) pixels before the code.
    struct {
        // First column of the code. 75 leaves 75 - 16 = 59 light pixels and fails, 76 leaves 60
        // and is read, so the limit itself still counts as enough.
        int Left;
        bool Found;
    } const cases[] = {{16 + 59, false}, {16 + 60, true}, {300, true}};
    for (const auto& cs : cases) {
        TBitmap32 bmp = DrawCode(CardText, 2, cs.Left);
        DarkenLeft(bmp, 16);
        TQLBarcodeScanner s(MakeBarcode<TQLCodabar>);
        EXPECT_EQ(s.Scan(bmp), cs.Found) << cs.Left;
        if (cs.Found) {
            EXPECT_EQ(s.Text(), CardText);
            // Fatal, because the lines below need an entry at index 0.
            ASSERT_GT(s.ValidScanLineCount(), 0);
            const TValidScanLine l = s.GetValidScanLine(0);
            // Counted from the picture's edge and not from pixel 16, where reading starts.
            EXPECT_EQ(l.Left, cs.Left);
            EXPECT_EQ(l.Text, CardText);
        }
    }

    TBitmap32 narrow = DrawCode(CardText, 1, 100, 1200, 200);
    TBitmap32 cut(63, 200);
    cut.Clear(QLib4GraphicUtils::Color32(255, 255, 255));
    TQLBarcodeScanner s(MakeBarcode<TQLCodabar>);
    EXPECT_FALSE(s.Scan(cut));
    EXPECT_EQ(s.ValidScanLineCount(), 0);

    // The 24-bit form reads the same; other formats are refused.
    EXPECT_TRUE(s.Scan(narrow.Image().convertToFormat(QImage::Format_RGB888)));
    EXPECT_EQ(s.Text(), CardText);
    EXPECT_FALSE(s.Scan(narrow.Image().convertToFormat(QImage::Format_Grayscale8)));
    // The refused format also clears the text that the scan before had left.
    EXPECT_TRUE(s.Text().isEmpty());
}

// --- real encoders

namespace {

TBitmap32 Load(const QString& AFile)
{
    QImage img(AFile);
    // EXPECT and not ASSERT, as a fatal check returns without a value and so cannot stand in a
    // function that returns a picture.
    EXPECT_FALSE(img.isNull()) << AFile.toStdString();
    return TBitmap32(img);
}

QString Zbar(const QString& AFile)
{
    QByteArray out;
    // With --raw zbarimg prints the bare text without the name of the symbology; trimmed takes off
    // the line end.
    FxTest::RunTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), AFile}, &out);
    return QString::fromLatin1(out).trimmed();
}

// The do-while makes the checks one statement, so the macro is used like a call with a semicolon
// after it.
#define FX_REQUIRE_CARD_TOOLS()                  \
    do {                                         \
        FX_REQUIRE_CAMERA_SAMPLES();                    \
        FX_REQUIRE_TOOL("zint");                 \
        FX_REQUIRE_TOOL("barcode");              \
        FX_REQUIRE_TOOL("gs");                   \
        FX_REQUIRE_TOOL("convert");              \
        FX_REQUIRE_TOOL("zbarimg");              \
    } while (0)

}   // namespace

TEST(QLib4GraphicBarcode, ReadsPrintedCardsInPhotographsAsZbarDoes)
{
    FX_REQUIRE_CARD_TOOLS();
    FxTest::TCardMaker m;
    const QString z2 = m.Zint(CardText, 2, QStringLiteral("z2.png"));
    const QString z3 = m.Zint(CardText, 3, QStringLiteral("z3.png"));
    const QString g200 = m.GnuBarcode(CardText, 200, QStringLiteral("g200.png"));
    const QString g300 = m.GnuBarcode(CardText, 300, QStringLiteral("g300.png"));
    struct {
        const char* Name;
        QString Card;
        // ImageMagick options that alter the photograph. The fixed -seed makes the noise the same
        // on each run.
        QStringList Filters;
    } const cases[] = {
        {"zint module 2", z2, {}},
        {"zint module 3", z3, {}},
        {"GNU barcode 200 dpi", g200, {}},
        {"GNU barcode 300 dpi", g300, {}},
        {"zint blurred, noisy, recompressed",
         z3,
         {"-seed", "7", "-blur", "0x1", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "60"}},
        {"zint scaled by 0.8", z3, {"-resize", "80%"}},
        {"zint upside down", z2, {"-rotate", "180"}},
        {"GNU barcode darker light", g300, {"-level", "0%,140%"}},
    };
    int i = 0;
    for (const auto& cs : cases) {
        const QString file = m.Photo({cs.Card}, cs.Filters, QStringLiteral("p%1.jpg").arg(i++));
        // zbarimg must read the photograph first, so that a later failure points at the scanner
        // and not at the picture. Being fatal, it also ends the cases that follow.
        ASSERT_EQ(Zbar(file), CardText) << cs.Name << ": the fixture itself is not legible";
        TQLBarcodeScanner s(MakeBarcode<TQLCodabar>);
        EXPECT_TRUE(s.Scan(Load(file))) << cs.Name;
        EXPECT_EQ(s.Text(), CardText) << cs.Name;
    }
}

TEST(QLib4GraphicBarcode, TwoCardsGiveBothTextsUpperFirstAndValidationPicks)
{
    FX_REQUIRE_CARD_TOOLS();
    FxTest::TCardMaker m;
    const QString upper = QStringLiteral("A1234567800011A");
    const QString lower = QStringLiteral("B8765432100022B");
    const QString file = m.Photo({m.Zint(upper, 2, QStringLiteral("u.png")), m.Zint(lower, 2, QStringLiteral("l.png"))},
                                 {}, QStringLiteral("two.jpg"));
    const TBitmap32 bmp = Load(file);

    TQLBarcodeScanner s(MakeBarcode<TQLCodabar>);
    ASSERT_TRUE(s.Scan(bmp));
    EXPECT_EQ(s.Text(), upper);
    EXPECT_TRUE(s.TextList().contains(lower));
    EXPECT_EQ(s.TextList().indexOf(upper), 0);

    QStringList asked;
    // Only texts beginning with B pass. The upper card is then asked about but left out of the
    // list, and the lower one becomes the result.
    s.SetOnValidate([&](const QString& AText) {
        asked << AText;
        return AText.startsWith(u'B');
    });
    ASSERT_TRUE(s.Scan(bmp));
    EXPECT_EQ(s.Text(), lower);
    EXPECT_FALSE(s.TextList().contains(upper));
    EXPECT_TRUE(asked.contains(upper));

    // A card held sideways is not read by rows; turned back it is.
    TBitmap32 turned;
    QLib4GraphicResample::Rotate90(bmp, turned, QLib4GraphicUtils::TAngle90::a90);
    // Without this the validator would still be set and could itself be the cause of the refusal.
    s.SetOnValidate({});
    EXPECT_FALSE(s.Scan(turned));
}

TEST(QLib4GraphicBarcode, NoisyCardsGiveTheirCodeOrNoneButNeverAnother)
{
    FX_REQUIRE_CARD_TOOLS();
    FxTest::TCardMaker m;
    const QString card = m.Zint(CardText, 3, QStringLiteral("z3.png"));
    // Seeds whose noise once made the reader's first text a wrong one: a
    // "B" inside, or a last character that is no stop character.
    const int seeds[] = {1, 4, 16, 18, 30, 38};
    for (int seed : seeds) {
        const QString file = m.Photo({card},
                                     {QStringLiteral("-seed"), QString::number(seed), QStringLiteral("-blur"),
                                      QStringLiteral("0x1"), QStringLiteral("-attenuate"), QStringLiteral("0.4"),
                                      QStringLiteral("+noise"), QStringLiteral("Gaussian"), QStringLiteral("-quality"),
                                      QStringLiteral("60")},
                                     QStringLiteral("n%1.jpg").arg(seed));
        TQLBarcodeScanner s(MakeBarcode<TQLCodabar>);
        // A card too noisy to read may give nothing; a wrong text is the failure.
        if (s.Scan(Load(file))) {
            EXPECT_EQ(s.Text(), CardText) << "seed " << seed;
        }
        // Checked whether or not the scan succeeded, since a wrong candidate in the list counts as
        // much as a wrong result.
        for (const QString& text : s.TextList())
            ASSERT_EQ(text, CardText) << "seed " << seed;
    }
}
