/*
 * Tests how a product definition is split into picker groups and how one product row is painted,
 * hit-tested and given fonts that fit. The fixture builds a definition in memory, and the tests
 * make helper items or ordered products from it and hand them to a painter. Rows are painted into
 * an off-screen image, then checked by searching areas for exact colours. Text position, error
 * text and zoom hits are read from the same painter after it has painted, so painting comes first.
 */
#include "Frame/ProductDataPaint.h"
#include "Frame/ProductDefHelper.h"

#include "Data/ProductTestUtil.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

using namespace ProductTest;

namespace {
// Encodes a single-colour picture in memory, so the thumbnails need no files on disk.
QByteArray Jpeg(int AWidth, int AHeight, QRgb AColor)
{
    QImage Image(AWidth, AHeight, QImage::Format_RGB32);
    Image.fill(AColor);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "JPEG", 95);
    return Bytes;
}

// Googletest makes a new fixture object for each test, so borders and thumbnails set in one test
// don't reach the next.
class ProductPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Def = MakeDefinition();
        Prints = Def->DefProductGroupList()->GetDefProductGroup(0);
        auto* Third = static_cast<TDefBorder*>(Prints->DefBorderList()->Add());
        Third->SetID(3);
        Third->SetName(QStringLiteral("Silber"));
        // Keeps Silber away from product 1001, so the 9x13 group has two entries while 13x18 has
        // three.
        Third->ExcludeProduct() = {1001};
    }
    // Paints one row 80 pixels high at the image's origin. The grey fill keeps the searched
    // colours out of the background, so a match must come from the painter.
    static QImage Row(TProductDataPaint& APaint, TPaintMode AMode, int AWidth = 400)
    {
        QImage Image(AWidth, 80, QImage::Format_RGB32);
        Image.fill(Qt::gray);
        QPainter P(&Image);
        APaint.Paint(P, Image.rect(), AMode);
        return Image;
    }
    // Compares red, green and blue exactly and ignores alpha. QRect's bottom and right are
    // inclusive, so QRect(398, 39, 1, 1) tests one pixel. The area must lie inside the image.
    static bool HasColor(const QImage& AImage, QRgb AColor, const QRect& AArea)
    {
        for (int y = AArea.top(); y <= AArea.bottom(); ++y)
            for (int x = AArea.left(); x <= AArea.right(); ++x)
                if (qRed(AImage.pixel(x, y)) == qRed(AColor) && qGreen(AImage.pixel(x, y)) == qGreen(AColor) &&
                    qBlue(AImage.pixel(x, y)) == qBlue(AColor))
                    return true;
        return false;
    }
    std::unique_ptr<TDefProductDefinition> Def;
    // Points into Def, which owns the group; valid only while Def lives.
    TDefProductGroup* Prints = nullptr;
};
}

TEST_F(ProductPickerTest, BordersSplitAGroupPerProductAndHonourExclusions)
{
    TProductDefHelper Helper;
    Helper.SetDefProductDefinition(Def.get());
    // Stops the test here if groups are missing, because indices 0 to 2 are read below.
    ASSERT_GE(Helper.Count(), 3);
    const TProductDefHelperGroup* Small = Helper.GetProductDefHelperGroup(0);
    const TProductDefHelperGroup* Large = Helper.GetProductDefHelperGroup(1);
    EXPECT_EQ(Small->Name(), QStringLiteral("Abzüge  9x13"));
    EXPECT_EQ(Large->Name(), QStringLiteral("Abzüge  13x18"));
    ASSERT_EQ(Small->Count(), 2);
    ASSERT_EQ(Large->Count(), 3);
    EXPECT_EQ(Large->GetProductDefHelperItem(2)->Name(), QStringLiteral("1002  Silber"));
    // With a border present the border is the active node; without one, as in the third group
    // below, it is the product.
    EXPECT_EQ(Large->GetProductDefHelperItem(2)->ActiveDefNode(), Large->GetProductDefHelperItem(2)->DefBorder());
    // A group without borders lists its products, each its own active node.
    const TProductDefHelperGroup* Archive = Helper.GetProductDefHelperGroup(2);
    EXPECT_EQ(Archive->Count(), 1);
    EXPECT_EQ(Archive->GetProductDefHelperItem(0)->DefBorder(), nullptr);
    EXPECT_EQ(Archive->GetProductDefHelperItem(0)->ActiveDefNode(), Archive->GetProductDefHelperItem(0)->DefProduct());

    Helper.SetDefProductDefinition(nullptr);
    EXPECT_EQ(Helper.Count(), 0);
}

TEST_F(ProductPickerTest, ZoomButtonIsHitOnlyOnItsSquareOfAPickerRowWithLargePreview)
{
    TDefBorder* Border = Prints->DefBorderList()->GetDefBorder(0);
    Border->SetThumbnail100(Jpeg(100, 70, qRgb(30, 160, 30)));
    Border->SetThumbnail400(Jpeg(400, 280, qRgb(30, 160, 30)));
    TProductDefHelperItem Item(Prints, Border, Prints->DefProductList()->GetDefProduct(0));
    TProductDataPaint Paint(&Item);
    // The second row of a list, while the picture was painted at the top. Hits are given in the
    // list's coordinates, so y 148 means 68 within the row.
    const QRect Rect(0, 80, 400, 80);
    const QImage Picture = Row(Paint, TPaintMode::pmDef);
    // The button covers x 110 to 126 and y 140 to 156, edges included. Two opposite corners and
    // the centre hit; one pixel beyond each of the four sides misses.
    struct {
        int X, Y;
        bool Hit;
    } Cases[] = {{110, 140, true}, {126, 156, true}, {118, 148, true}, {109, 148, false},
                 {127, 148, false}, {118, 139, false}, {118, 157, false}};
    for (const auto& C : Cases)
        EXPECT_EQ(Paint.HitZoomButton(C.X, C.Y, Rect), C.Hit) << C.X << "," << C.Y;
    // The same row in the product list has no zoom button.
    Row(Paint, TPaintMode::pmProduct);
    // This point hit before. The answer follows the mode painted last, so the order of the two Row
    // calls matters.
    EXPECT_FALSE(Paint.HitZoomButton(118, 148, Rect));
    // The preview sits at 5,5 and the texts start right of it.
    EXPECT_EQ(Paint.TextRect().left(), 110);
    EXPECT_TRUE(HasColor(Picture, qRgb(0xFA, 0xFB, 0xBC), QRect(115, 2, 5, 5)));
    EXPECT_FALSE(HasColor(Picture, qRgb(0xFA, 0xFB, 0xBC), QRect(0, 41, 400, 30)));
}

TEST_F(ProductPickerTest, EntryWithoutThumbnailsPaintsFromFivePixelsAndNeverZooms)
{
    TProductDefHelperItem Item(Prints, Prints->DefBorderList()->GetDefBorder(1), Prints->DefProductList()->GetDefProduct(1));
    TProductDataPaint Paint(&Item);
    const QImage Picture = Row(Paint, TPaintMode::pmDef);
    EXPECT_EQ(Paint.TextRect().left(), 5);
    // The centre of the button from the test above, 148 - 80 = 68, now in a row at the top.
    EXPECT_FALSE(Paint.HitZoomButton(118, 68, QRect(0, 0, 400, 80)));
    // The yellow band starts at the text and fills the upper 40 rows.
    EXPECT_TRUE(HasColor(Picture, qRgb(0xFA, 0xFB, 0xBC), QRect(5, 0, 1, 1)));
    EXPECT_TRUE(HasColor(Picture, qRgb(0xFA, 0xFB, 0xBC), QRect(398, 39, 1, 1)));
    // Columns 0 to 4, left of the text, stay free of the band.
    EXPECT_FALSE(HasColor(Picture, qRgb(0xFA, 0xFB, 0xBC), QRect(0, 0, 5, 40)));
    // Product text in the lab's red, a black line along the bottom.
    EXPECT_TRUE(HasColor(Picture, qRgb(0xDA, 0x00, 0x35), QRect(5, 20, 190, 20)));
    EXPECT_EQ(Picture.pixel(0, 79), qRgb(0, 0, 0));
    EXPECT_EQ(Picture.pixel(399, 79), qRgb(0, 0, 0));
}

TEST_F(ProductPickerTest, FaultyOrderedProductShowsOnlyTheErrorInRed)
{
    TProdData Data;
    Data.Init();
    Data.UpdateDefinition(Def.get());
    auto* Collect = static_cast<TProdCollect*>(Data.Add());
    Collect->SetName(QStringLiteral("Paket"));
    auto* Good = static_cast<TProduct*>(Collect->Add());
    Good->SetBorderID(1);
    Good->SetProductID(1001);
    auto* Bad = static_cast<TProduct*>(Collect->Add());
    Bad->SetBorderID(1);
    Bad->SetProductID(1001);
    // Both products get the same border and product first, so this last call is the only
    // difference between the good and the faulty row.
    Bad->SetProductID(9999);

    TProductDataPaint GoodPaint(Good, false);
    const QImage GoodRow = Row(GoodPaint, TPaintMode::pmEdit);
    EXPECT_TRUE(GoodPaint.ErrorText().isEmpty());
    EXPECT_TRUE(HasColor(GoodRow, qRgb(0xDA, 0x00, 0x35), QRect(0, 0, 400, 80)));
    EXPECT_TRUE(HasColor(GoodRow, qRgb(0, 0, 128), QRect(0, 40, 400, 40)));

    TProductDataPaint BadPaint(Bad, false);
    const QImage BadRow = Row(BadPaint, TPaintMode::pmEdit);
    EXPECT_EQ(BadPaint.ErrorText(), QStringLiteral("Fehlerhafter Eintrag"));
    EXPECT_TRUE(HasColor(BadRow, qRgb(255, 0, 0), QRect(0, 0, 400, 40)));
    // A height of 79 searches rows 0 to 78 and leaves out the bottom line at row 79.
    EXPECT_FALSE(HasColor(BadRow, qRgb(0xDA, 0x00, 0x35), QRect(0, 0, 400, 79)));
    EXPECT_FALSE(HasColor(BadRow, qRgb(0, 0, 128), QRect(0, 0, 400, 79)));
    EXPECT_FALSE(HasColor(BadRow, qRgb(0xD4, 0xD0, 0xC8), QRect(0, 0, 400, 79)));
}

TEST(ProductRowFonts, TextsFitTheirLines)
{
    // The row draws each text into a box as high as its line: a font whose
    // accents or descenders reach beyond that box is cut at top and bottom.
    for (int Line : {12, 16, 20, 32})
        for (bool Bold : {false, true}) {
            // The lower bound at the end uses integer division: heights 12, 16, 20 and 32 need at
            // least 9, 12, 15 and 24.
            const QFontMetrics Metrics(ProductRowFont(Line, Bold));
            EXPECT_LE(Metrics.height(), Line) << Line << Bold;
            // From the top of the accents to the end of the descenders.
            EXPECT_LE(Metrics.tightBoundingRect(QStringLiteral("ÄÜgjpy")).height(), Line) << Line << Bold;
            EXPECT_LE(ProductRowLineNeeds(ProductRowFont(Line, Bold)), Line) << Line << Bold;
            // Not needlessly small either.
            EXPECT_GE(Metrics.height(), Line * 3 / 4) << Line << Bold;
        }
}
