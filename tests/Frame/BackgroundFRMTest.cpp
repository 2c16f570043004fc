// The page without a project: the layout for heights at the steps of the
// emblem's size and for a page too narrow for the address, and the
// painting (bars, lines, pictures shown only when readable) in the real
// main window.
#include "App/Main_Select.h"
#include "DLG/DialogTestUtil.h"
#include "Data/Project.h"
#include "Frame/BackgroundFRM.h"
#include "Settings/FotavexApplication.h"
#include "support/DemoFolder.h"
#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace BackgroundFRM;

namespace {
// Brand, text, emblem, address and lab picture sizes for the table.
const std::array<QSize, piCount> KSizes = {QSize(520, 140), QSize(760, 240), QSize(400, 400), QSize(420, 260),
                                           QSize(360, 260)};

// Rectangles by exclusive right and bottom, as the layout is reasoned in.
QRect Span(int ALeft, int ATop, int ARight, int ABottom)
{
    return QRect(QPoint(ALeft, ATop), QPoint(ARight - 1, ABottom - 1));
}

bool IsWhite(const QImage& AImage, const QRect& ARect)
{
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            if (AImage.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}
}

TEST(BackgroundLayout, RectanglesFollowHeightWidthAndAspect)
{
    struct TCase {
        int W, H, R;
        QRect Emblem, Brand, Text, Address, Lab;
    };
    const TCase cases[] = {
        // 499: r 10, T 270, D 174.
        {1000, 499, 10, Span(73, 270, 247, 444), Span(214, 27, 415, 81), Span(536, 108, 964, 243),
         Span(622, 306, 787, 408), Span(823, 306, 964, 408)},
        // 500: r 11, T 252, D 192.
        {1000, 500, 11, Span(64, 252, 256, 444), Span(214, 25, 403, 76), Span(565, 101, 964, 227),
         Span(568, 288, 762, 408), Span(798, 288, 964, 408)},
        // Narrow: the text moves to 232, the address keeps 54 pixels to the
        // emblem and the lab picture follows past the right edge.
        {500, 499, 10, Span(73, 270, 247, 444), Span(214, 27, 415, 81), Span(232, 108, 660, 243),
         Span(301, 306, 466, 408), Span(502, 306, 643, 408)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        const TBackgroundLayout l = ComputeLayout(c.W, c.H, KSizes);
        EXPECT_EQ(l.R, c.R);
        EXPECT_EQ(l.Emblem, c.Emblem);
        EXPECT_EQ(l.Brand, c.Brand);
        EXPECT_EQ(l.Text, c.Text);
        EXPECT_EQ(l.Address, c.Address);
        EXPECT_EQ(l.Lab, c.Lab);
    }
    const std::pair<int, int> steps[] = {{599, 11}, {600, 12}, {699, 12}, {700, 13}};
    for (const auto& [h, r] : steps)
        EXPECT_EQ(ComputeLayout(1000, h, KSizes).R, r) << h;
    // A picture that could not be read takes no room.
    std::array<QSize, piCount> missing = KSizes;
    missing[piBrand] = QSize();
    EXPECT_EQ(ComputeLayout(1000, 499, missing).Brand.width(), 0);
}

TEST(BackgroundPage, ShownWithoutProjectAndPaintedInLayers)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(root));
    auto appl = std::make_unique<TFotavexApplication>();
    ASSERT_TRUE(appl->Initialize());
    {
        TForm1 form;
        form.show();
        QApplication::processEvents();
        // The first show maximizes it on the small offscreen screen; the
        // photographer's screen is larger.
        form.setWindowState(Qt::WindowNoState);
        form.resize(1280, 800);
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_EQ(appl->Project()->State(), TPrjState::ps_None);
        auto* page = qobject_cast<TfrmBackground*>(form.frmBackground1);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        for (int i = 0; i < piCount; ++i)
            EXPECT_FALSE(page->Picture(TPictIndex(i)).isNull()) << "resource picture " << i;

        const QImage shot = page->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = shot.width();
        const int h = shot.height();
        const TBackgroundLayout& l = page->Layout();
        ASSERT_EQ(w, 1280);
        // Wide enough: nothing runs past the right edge.
        EXPECT_EQ(l.Lab.right() + 1, w - 36);
        EXPECT_EQ(l.Text.right() + 1, w - 36);
        EXPECT_EQ(l.Emblem, ComputeLayout(w, h, page->PictureSizes()).Emblem);
        EXPECT_EQ(shot.pixel(20, 5), BarColor.rgb());
        EXPECT_EQ(shot.pixel(20, 15), qRgb(255, 255, 255)) << "the gap between two bars";
        EXPECT_EQ(shot.pixel(w - 5, l.Emblem.top() + 2), LineColor.rgb());
        EXPECT_EQ(shot.pixel(w - 5, l.Emblem.bottom() - 2), LineColor.rgb());
        EXPECT_EQ(shot.pixel(w - 5, l.Emblem.top() + LineHeight + 2), qRgb(255, 255, 255));
        for (const QRect& r : {l.Brand, l.Text, l.Address, l.Lab}) {
            ASSERT_GE(r.height(), MinPictHeight);
            EXPECT_FALSE(IsWhite(shot, r & shot.rect())) << "a readable picture is drawn";
        }
        EXPECT_FALSE(IsWhite(shot, QRect(180, h - 40, 200, 40))) << "the maker's two lines";
        EXPECT_TRUE(DlgTest::Screenshot(&form, QStringLiteral("Background")));

        // Too low to read: brand and slogan stay empty, the bars go on.
        page->resize(900, 300);
        page->PaintBox1->resize(900, 300);
        page->FrameResize();
        const QImage low = page->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const TBackgroundLayout& s = page->Layout();
        ASSERT_LT(s.Brand.height(), MinPictHeight);
        ASSERT_LT(s.Text.height(), MinPictHeight);
        EXPECT_TRUE(IsWhite(low, s.Brand & low.rect()));
        EXPECT_TRUE(IsWhite(low, s.Text & low.rect()));
        EXPECT_EQ(low.pixel(20, 18 * 16 + 5), BarColor.rgb());
    }
    FxTest::LeaveDemoFolder(appl);
}

// The maker's two lines at the foot of the page read whole at the window's
// usual sizes: the address line's descenders stay above the bottom edge.
TEST(BackgroundPage, MakersLinesWholeAtTheFoot)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(root));
    auto appl = std::make_unique<TFotavexApplication>();
    ASSERT_TRUE(appl->Initialize());
    {
        TForm1 form;
        form.show();
        QApplication::processEvents();
        form.setWindowState(Qt::WindowNoState);
        auto* page = qobject_cast<TfrmBackground*>(form.frmBackground1);
        ASSERT_NE(page, nullptr);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(20);
        const QString address = QStringLiteral("Fotolabor Beispiel · Am Bildweg 12 · 99999 Musterstadt");
        const int inkHeight = QFontMetrics(font).tightBoundingRect(address).height();
        for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
            form.resize(size);
            QApplication::processEvents();
            QApplication::processEvents();
            const QImage shot = page->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int h = shot.height();
            auto inked = [&](int AY) {
                for (int x = 180; x < shot.width(); ++x)
                    if (qGray(shot.pixel(x, AY)) < 160)
                        return true;
                return false;
            };
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
            EXPECT_FALSE(inked(h - 1)) << "nothing reaches the bottom edge";
            int y = h - 1;
            while (y > h - 40 && !inked(y))
                --y;
            const int bottom = y;
            while (y > h - 60 && inked(y))
                --y;
            EXPECT_GE(bottom - y, inkHeight - 1) << "the address line's whole height";
            if (size.width() == 1024) {
                EXPECT_TRUE(DlgTest::Screenshot(&form, QStringLiteral("Background_1024")));
            }
        }
    }
    FxTest::LeaveDemoFolder(appl);
}

// The page's address picture and the lab file of the demo data name the same
// lab: the order's last message sends the discs to the file's address.
TEST(BackgroundPage, ShowsTheLabOfTheDemoData)
{
    QFile lab(QStringLiteral(FX_TEST_SOURCE_DIR "/../demo/sources/Lab.xml"));
    QFile address(QStringLiteral(FX_TEST_SOURCE_DIR "/../src/Frame/Background/ADDRESS.svg"));
    ASSERT_TRUE(lab.open(QIODevice::ReadOnly));
    ASSERT_TRUE(address.open(QIODevice::ReadOnly));
    QDomDocument labDoc, addressDoc;
    ASSERT_TRUE(labDoc.setContent(&lab));
    ASSERT_TRUE(addressDoc.setContent(&address));
    QStringList lines, shown;
    const QDomNodeList labLines = labDoc.documentElement().firstChildElement(QStringLiteral("PostalAddress")).elementsByTagName(QStringLiteral("Line"));
    for (int i = 0; i < labLines.size(); ++i)
        lines << labLines.at(i).toElement().text();
    const QDomNodeList texts = addressDoc.elementsByTagName(QStringLiteral("text"));
    for (int i = 0; i < texts.size() && shown.size() < lines.size(); ++i)
        shown << texts.at(i).toElement().text();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(shown, lines);
}
