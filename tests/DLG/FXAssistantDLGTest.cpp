/*
 * Exercises the page wizard base and the logo dialog on small dialogs of its own, without an
 * application object. A test wizard with five pages lets a set decide which of them take part and
 * logs the pages it fills. RunWizard queues a lambda that clicks and checks once the dialog is
 * shown, then cancels whatever is still open. Navigation, button places and the logo drawing are
 * checked this way, while the markup of the explanation is checked without running the dialog.
 */
#include "DLG/DialogTestUtil.h"
#include "DLG/FXAssistantDLG.h"
#include "DLG/FXLogoDLG.h"
#include "Platform/HTMLLabel.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {
// Five pages; only those in Visible take part. Records the pages updPage
// filled.
class TTestWizard : public TdlgFXAssistant {
public:
    // The five pages are added whatever the set says; it decides which ones the wizard stops at.
    explicit TTestWizard(std::set<int> AVisible)
        : Visible(std::move(AVisible))
    {
        setWindowTitle(QStringLiteral("Testassistent"));
        for (int i = 0; i < 5; ++i) {
            auto* content = new QLabel(QStringLiteral("Seite %1").arg(i));
            AddPage(QStringLiteral("Seite %1").arg(i), content);
        }
    }
    std::set<int> Visible;
    // One digit per call of updPage, in order, so the string reads as the route taken.
    std::string Filled;

    bool IsPageVisible(int AIndex) override
    {
        // The base class keeps its say: a page it rules out stays out even if the set contains it.
        return TdlgFXAssistant::IsPageVisible(AIndex) && Visible.count(AIndex) > 0;
    }
    void updPage() override
    {
        Filled += std::to_string(GetPageIndex());
        // The brackets and the ampersand in these texts are there on purpose, as they need
        // escaping in the markup.
        ShowExplication(QStringLiteral("Schritt %1 <von> 5").arg(GetPageIndex() + 1),
                        {QStringLiteral("Wählen Sie die Bilder aus."), QStringLiteral("Dann weiter & fertig.")});
        TdlgFXAssistant::updPage();
    }
};

// Runs AWizard with AInside working on it once it is shown; a wizard left
// open is cancelled.
bool RunWizard(TdlgFotavex& AWizard, const std::function<void()>& AInside)
{
    // The lambda holds its own copy of AInside and runs inside the modal loop that Execute starts
    // below.
    QTimer::singleShot(0, &AWizard, [&AWizard, AInside] {
        if (!AWizard.isVisible())
            return;
        AInside();
        if (AWizard.isVisible())
            AWizard.done(mrCancel);
    });
    return AWizard.Execute();
}

// What the photographer sees of the buttons.
struct TButtons {
    bool PrevShown, PrevEnabled, NextShown, OKShown;
    bool operator==(const TButtons&) const = default;
};
TButtons Buttons(TTestWizard& AWizard)
{
    return {AWizard.bPrev->isVisible(), AWizard.bPrev->isEnabled(), AWizard.bNext->isVisible(),
            AWizard.bOK->isVisible()};
}
}

TEST(FXAssistantDLGTest, PagesChangeOnlyThroughBackAndNext)
{
    TTestWizard w({1, 3});
    const bool ok = RunWizard(w, [&] {
        EXPECT_EQ(w.GetPageIndex(), 1);
        // On the first page Back is shown but disabled. On the last one OK takes the place of
        // Next.
        EXPECT_EQ((Buttons(w)), (TButtons{true, false, true, false}));
        DlgTest::Screenshot(&w, QStringLiteral("FXAssistant"));

        // Neither tab clicks nor keys nor code outside the wizard's moves.
        w.dxPageControl1->SetTabsVisible(true);
        QTabBar* tabs = w.dxPageControl1->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
        QTest::keyClick(&w, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(w.dxPageControl1, Qt::Key_Tab, Qt::ControlModifier);
        // False reports the refused change to a caller that bypasses the wizard's own moves.
        EXPECT_FALSE(w.dxPageControl1->SetActivePageIndex(4));
        EXPECT_EQ(w.GetPageIndex(), 1);
        w.dxPageControl1->SetTabsVisible(false);

        QTest::mouseClick(w.bNext, Qt::LeftButton);
        EXPECT_EQ(w.GetPageIndex(), 3);
        EXPECT_EQ((Buttons(w)), (TButtons{true, true, false, true}));
        // "Weiter" on the last page (hidden there) does nothing.
        w.NextPage();
        EXPECT_EQ(w.GetPageIndex(), 3);

        QTest::mouseClick(w.bPrev, Qt::LeftButton);
        EXPECT_EQ(w.GetPageIndex(), 1);
        // Back on the first page stays there, just as Next does on the last.
        w.PrevPage();
        EXPECT_EQ(w.GetPageIndex(), 1);
        QTest::mouseClick(w.bNext, Qt::LeftButton);
        QTest::mouseClick(w.bOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    // Start on 1, Next to 3, Back to 1, Next to 3. The refused moves add no digit, so they filled
    // no page.
    EXPECT_EQ(w.Filled, "1313");

    // The next run starts on the first page again.
    w.Filled.clear();
    RunWizard(w, [&] { EXPECT_EQ(w.GetPageIndex(), 1); });
    EXPECT_EQ(w.Filled, "1");
}

TEST(FXAssistantDLGTest, OnePageHidesBackAndNext)
{
    struct TCase {
        std::set<int> Visible;
        int Page;
    };
    // With the set {2} the wizard opens on page 2; with an empty set there is no page and the
    // index is -1. OK stays usable in both cases.
    for (const TCase& c : {TCase{{2}, 2}, TCase{{}, -1}}) {
        TTestWizard w(c.Visible);
        RunWizard(w, [&] {
            EXPECT_EQ(w.GetPageIndex(), c.Page);
            EXPECT_FALSE(w.bPrev->isVisible());
            EXPECT_FALSE(w.bNext->isVisible());
            EXPECT_TRUE(w.bOK->isVisible());
            EXPECT_TRUE(w.bOK->isEnabled());
        });
    }
}

TEST(FXAssistantDLGTest, ButtonPlacesFollowTheBarWidth)
{
    TTestWizard w({0, 1});
    // The same wizard runs at both widths, so the places must be worked out again after a resize.
    for (int width : {594, 700}) {
        w.resize(width, 335);
        RunWizard(w, [&] {
            const int W = w.pBottom->width();
            const int bw = w.bPrev->width();
            EXPECT_EQ(bw, 113);
            // Counted from the right edge with gaps of 8. In a bar 594 wide Cancel starts at 473,
            // Next and OK share 352, and Back starts at 231.
            EXPECT_EQ(w.bPrev->x(), W - 3 * bw - 24) << width;
            EXPECT_EQ(w.bNext->x(), W - 2 * bw - 16) << width;
            EXPECT_EQ(w.bOK->x(), W - 2 * bw - 16) << width;
            EXPECT_EQ(w.bCancel->x(), W - bw - 8) << width;
            EXPECT_EQ(w.bNext->size(), QSize(113, 32));
        });
    }
}

TEST(FXAssistantDLGTest, ExplicationShowsPlainTextInTheLabelsSize)
{
    TTestWizard w({0});
    w.ShowExplication(QStringLiteral("Titel <B>"), {QStringLiteral("a & b"), QStringLiteral("c")});
    // The text arrives plain and is escaped on the way in. Each line gets its own indent and a
    // break, the last one included.
    EXPECT_EQ(w.lExplication->HTMLText(),
              QStringLiteral("<U><B><FONT face=\"Tahoma\" color=\"#0000A0\" size=\"8\">Titel &lt;B&gt;</FONT></B></U><BR>"
                             "<FONT face=\"Tahoma\" color=\"#000000\" size=\"8\">"
                             "<IND x=\"20\">a &amp; b<BR><IND x=\"20\">c<BR></FONT>"));
}

TEST(FXLogoDLGTest, StripedColumnAndEmblem)
{
    TdlgFXLogo d;
    d.setWindowTitle(QStringLiteral("Logo"));
    auto* text = new QLabel(QStringLiteral("Ein Dialog mit dem Logo des Labors."), d.LogoClient());
    text->move(80, 20);
    RunWizard(d, [&] {
        EXPECT_EQ(d.size(), QSize(594, 335));
        EXPECT_EQ(d.PaintBox1->width(), 92);
        // The emblem reaches from x 34 to 149 and so overlaps the right edge of the column, which
        // is 92 wide.
        EXPECT_EQ(d.bKolvarEmblem->geometry(), QRect(34, 165, 116, 116));
        EXPECT_FALSE(d.bKolvarEmblem->isEnabled());
        const QImage column = d.PaintBox1->grab().toImage();
        const QColor stripe(216, 216, 220);
        struct TProbe {
            int Y;
            QColor Colour;
        };
        // The pattern repeats every 8 rows: 0 and 5 are striped, 6 and 7 white, 8 striped again.
        // Likewise 86 is 10 * 8 + 6 and white, while 88 is 11 * 8 and striped.
        for (const TProbe& p : {TProbe{0, stripe}, TProbe{5, stripe}, TProbe{6, Qt::white}, TProbe{7, Qt::white},
                                TProbe{8, stripe}, TProbe{86, Qt::white}, TProbe{88, stripe}}) {
            EXPECT_EQ(column.pixelColor(10, p.Y), p.Colour) << p.Y;
            // 91 is the last pixel of the column, so the stripes must run its full width.
            EXPECT_EQ(column.pixelColor(91, p.Y), p.Colour) << p.Y;
        }
        // Above the emblem, the column's right edge and the area beside it.
        const QImage all = d.grab().toImage();
        // Row 8 is striped inside the column; white at x 93 shows that the stripes end with it.
        EXPECT_EQ(all.pixelColor(93, 8), QColor(Qt::white));
        // The centre of the emblem, (92, 223), must not be white, which proves that something is
        // drawn there.
        EXPECT_NE(all.pixelColor(34 + 58, 165 + 58), QColor(Qt::white));
        DlgTest::Screenshot(&d, QStringLiteral("FXLogo"));
    });
}
