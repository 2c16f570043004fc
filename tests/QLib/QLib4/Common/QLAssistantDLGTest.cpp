/*
 * Drives a wizard dialog through its real buttons, keys and tabs and checks page order, button
 * states, hook calls, results and layout. A test wizard with four page frames writes hook calls to
 * Log and page calls to FrameLog, so a test can compare a whole sequence as one string. Run queues
 * the test's steps and then calls Execute, whose event loop carries them out while the dialog is
 * open. Flags that matter on opening must therefore be set before Run. Exceptions that the dialog
 * reports are collected in Shown by a handler installed for each test.
 */
#include "Platform/AppExceptionHandler.h"
#include "Platform/HTMLLabel.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLAssistantDLG.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

// A page that records what the wizard tells it.
class TPageFrame : public TQLCustomFrame4 {
public:
    // ANumber counts from 0 as the page index does, while the caption counts from 1: frame 0 is
    // "Seite 1". ALog is borrowed and must outlive the calls to the frame.
    TPageFrame(int ANumber, std::string* ALog)
        : FNumber(ANumber)
        , FLog(ALog)
    {
        SetCaption(QStringLiteral("Seite %1").arg(ANumber + 1));
        // The line break, the angle brackets and the ampersand are there on purpose: the
        // explanation label takes HTML, and the first test looks for their escaped form.
        SetDescription(QStringLiteral("Bitte prüfen Sie die Angaben.\nWerte <über> 100 & mehr."));
    }
    bool CanShow = true;
    bool Complete = true;
    int Refreshes = 0;

    bool CanShowFrame() override { return CanShow; }
    bool Check() override { return Complete; }
    void ShowFrame(bool AForward) override { Note("show", AForward); }
    void HideFrame(bool AForward) override { Note("hide", AForward); }
    void DoUpdateMain() override { ++Refreshes; }

private:
    // Appends one entry with a trailing space, plus for forward and minus for back: leaving frame
    // 3 backwards gives "hide3- ". The expected strings need that last space too.
    void Note(const char* AWhat, bool AForward)
    {
        *FLog += AWhat + std::to_string(FNumber) + (AForward ? "+ " : "- ");
    }
    int FNumber;
    std::string* FLog;
};

// Four pages; the test decides what the hooks answer.
class TTestWizard : public TQLAssistantDLG {
public:
    TTestWizard()
    {
        setWindowTitle(QStringLiteral("Upload Vorbereitung"));
        for (int i = 0; i < 4; ++i) {
            F[i] = new TPageFrame(i, &FrameLog);
            AddPage(QStringLiteral("Seite %1").arg(i + 1), F[i]);
        }
    }
    std::string Log;
    std::string FrameLog;
    bool Skip = false;
    bool CheckOk = true;
    bool FailApply = false;
    TPageFrame* F[4];

    bool SkipDialog() override
    {
        Log += "skip ";
        return Skip;
    }
    // The base class does its own set-up first; "init" is logged only once that has returned
    // without an exception.
    void InitDialog() override
    {
        TQLAssistantDLG::InitDialog();
        Log += "init ";
    }
    // Logs before it throws, so a failed apply still shows in Log.
    void ApplyDialog() override
    {
        Log += "apply ";
        if (FailApply)
            throw Exception(QStringLiteral("Übernahme fehlgeschlagen"));
    }
    void FinishDialog() override { Log += "finish "; }
    // Not logged, so the expected Log strings do not depend on how often the wizard asks.
    bool CheckDialog() override { return CheckOk; }
};

class QLAssistantDLGTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPrevious = AppExceptionHandler::SetHandler(
            [this](const std::exception& e) { Shown.push_back(e.what()); });
    }
    // The installed handler captures this, so it must be gone before the fixture is destroyed.
    void TearDown() override { AppExceptionHandler::SetHandler(FPrevious); }

    // Runs the wizard with AInside working on it once it is shown; a wizard
    // that AInside left open is aborted.
    bool Run(const std::function<void()>& AInside)
    {
        // The timer must be set before Execute, which does not return while the dialog is open.
        // Aborting a wizard that is still visible ends that wait, so a failed step cannot hang the
        // test run.
        QTimer::singleShot(0, &W, [this, AInside] {
            AInside();
            if (W.isVisible())
                W.done(mrAbort);
        });
        return W.Execute();
    }

    void Click(QPushButton* AButton)
    {
        // A failed assertion leaves only Click itself; the remaining steps of the caller still
        // run.
        ASSERT_TRUE(AButton->isVisible() && AButton->isEnabled()) << AButton->objectName().toStdString();
        QTest::mouseClick(AButton, Qt::LeftButton);
    }

    TTestWizard W;
    std::vector<std::string> Shown;

private:
    AppExceptionHandler::THandler FPrevious;
};

TEST_F(QLAssistantDLGTest, NextAndBackSkipAPageThatCannotShow)
{
    W.F[2]->CanShow = false;
    const bool result = Run([this] {
        EXPECT_EQ(W.GetPageIndex(), 0);
        EXPECT_EQ(W.FrameLog, "show0+ ");
        EXPECT_TRUE(W.bPrev->isVisible());
        EXPECT_FALSE(W.bPrev->isEnabled());
        EXPECT_TRUE(W.bNext->isVisible());
        EXPECT_FALSE(W.bOK->isVisible());
        EXPECT_EQ(W.F[0]->Refreshes, 1);
        // The page's caption and description, escaped, in the explanation.
        const QString expl = W.lExplication->HTMLText();
        EXPECT_TRUE(expl.contains(QStringLiteral(">Seite 1</FONT>"))) << expl.toStdString();
        // The description is split at its line break, and this is the second line with its own
        // indent.
        EXPECT_TRUE(expl.contains(QStringLiteral("<IND x=\"20\">Werte &lt;über&gt; 100 &amp; mehr.<BR>")));

        W.FrameLog.clear();
        Click(W.bNext);
        EXPECT_EQ(W.GetPageIndex(), 1);
        Click(W.bNext);
        EXPECT_EQ(W.GetPageIndex(), 3);
        EXPECT_TRUE(W.bOK->isVisible());
        EXPECT_FALSE(W.bNext->isVisible());
        EXPECT_TRUE(W.bPrev->isEnabled());
        // OK takes the place of Next on the last page; the two are never visible together here.
        EXPECT_EQ(W.bOK->pos(), W.bNext->pos());
        Click(W.bPrev);
        EXPECT_EQ(W.GetPageIndex(), 1);
        EXPECT_TRUE(W.bNext->isVisible());
        EXPECT_FALSE(W.bOK->isVisible());
        // Page 2 is neither shown nor hidden, and the old page is hidden before the new one is
        // shown. The log was cleared after opening, so "show0+ " is missing.
        EXPECT_EQ(W.FrameLog, "hide0+ show1+ hide1+ show3+ hide3- show1- ");
        Click(W.bNext);
        Click(W.bOK);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(W.Log, "skip init apply finish ");
    EXPECT_TRUE(Shown.empty());
}

TEST_F(QLAssistantDLGTest, PageChangesOutsideTheWizardsMovesAreRefused)
{
    Run([this] {
        QTabBar* tabs = W.dxPageControl1->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        EXPECT_EQ(W.GetPageIndex(), 0);
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_FALSE(W.dxPageControl1->SetActivePageIndex(3));
        // Goes past the mouse and moves the tab bar directly; the wizard has to set the bar back
        // to tab 0 as well as keep its page.
        tabs->setCurrentIndex(1);  // as a key or wheel on the tab bar would
        EXPECT_EQ(W.GetPageIndex(), 0);
        EXPECT_EQ(tabs->currentIndex(), 0);
        // Still only the entry from opening: a refused change does not hide and show the page
        // again.
        EXPECT_EQ(W.FrameLog, "show0+ ");
    });
}

TEST_F(QLAssistantDLGTest, ButtonsFollowTheFramesCheck)
{
    W.F[1]->Complete = false;
    W.F[3]->Complete = false;
    Run([this] {
        Click(W.bNext);
        EXPECT_FALSE(W.bNext->isEnabled());
        W.F[1]->Complete = true;
        // Complete is a plain field, so setting it tells the wizard nothing; Change on the frame
        // makes it ask Check again.
        W.F[1]->Change();
        EXPECT_TRUE(W.bNext->isEnabled());
        Click(W.bNext);
        Click(W.bNext);
        EXPECT_FALSE(W.bOK->isEnabled());
        W.F[3]->Complete = true;
        W.F[3]->Change();
        EXPECT_TRUE(W.bOK->isEnabled());
        Click(W.bOK);
    });
    EXPECT_EQ(W.Log, "skip init apply finish ");
}

TEST_F(QLAssistantDLGTest, CheckDialogVetoesTheAcceptedClose)
{
    W.CheckOk = false;
    const bool result = Run([this] {
        // Three clicks lead from page 0 to page 3. CheckDialog already answers false here, yet
        // Next stays usable, so its answer holds back only OK.
        for (int i = 0; i < 3; ++i)
            Click(W.bNext);
        EXPECT_TRUE(W.bOK->isVisible());
        EXPECT_FALSE(W.bOK->isEnabled());
        // Closing with the accepted result is refused however it is asked for.
        W.SetModalResult(mrOk);
        QTest::keyClick(&W, Qt::Key_Return);
        EXPECT_TRUE(W.isVisible());
        // Escape is the abort button.
        QTest::keyClick(&W, Qt::Key_Escape);
        EXPECT_FALSE(W.isVisible());
        EXPECT_EQ(W.ModalResult(), mrAbort);
    });
    EXPECT_FALSE(result);
    // ApplyDialog belongs to the accepted result alone, while FinishDialog runs after an abort
    // too.
    EXPECT_EQ(W.Log, "skip init finish ");
}

TEST_F(QLAssistantDLGTest, AbortRunsFinishDialogButNotApplyDialog)
{
    const bool result = Run([this] { Click(W.bCancel); });
    EXPECT_FALSE(result);
    EXPECT_EQ(W.ModalResult(), mrAbort);
    EXPECT_EQ(W.Log, "skip init finish ");
}

TEST_F(QLAssistantDLGTest, SkipDialogEndsWithoutShowing)
{
    W.Skip = true;
    bool shown = false;
    QTimer::singleShot(0, &W, [&] {
        shown = W.isVisible();
        W.done(mrAbort);
    });
    // Skipping counts as success: Execute gives true although neither InitDialog nor ApplyDialog
    // ran.
    EXPECT_TRUE(W.Execute());
    EXPECT_EQ(W.Log, "skip finish ");
    EXPECT_EQ(W.FrameLog, "");
    // Gives the queued timer a chance to run even if Execute never entered an event loop. It also
    // has to fire before the test ends, as it writes to the local variable shown.
    QTest::qWait(10);
    EXPECT_FALSE(shown);
}

TEST_F(QLAssistantDLGTest, AFailingHookIsShownAndGivesFalse)
{
    W.FailApply = true;
    const bool result = Run([this] {
        for (int i = 0; i < 3; ++i)
            Click(W.bNext);
        Click(W.bOK);
    });
    // The exception does not leave Execute: it goes to the handler, turns the result into false,
    // and FinishDialog still follows.
    EXPECT_FALSE(result);
    EXPECT_EQ(W.Log, "skip init apply finish ");
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "Übernahme fehlgeschlagen");
}

TEST_F(QLAssistantDLGTest, WithoutVisiblePagesOnlyCheckDialogDecides)
{
    for (TPageFrame* f : W.F)
        f->CanShow = false;
    Run([this] {
        // With no page to show, all three indexes are -1 and OK is the only way forward, depending
        // on CheckDialog alone.
        EXPECT_EQ(W.GetFirstPageIndex(), -1);
        EXPECT_EQ(W.GetLastPageIndex(), -1);
        EXPECT_EQ(W.GetPageIndex(), -1);
        EXPECT_FALSE(W.bPrev->isVisible());
        EXPECT_FALSE(W.bNext->isVisible());
        EXPECT_TRUE(W.bOK->isVisible());
        EXPECT_TRUE(W.bOK->isEnabled());
        W.CheckOk = false;
        // Makes the wizard ask CheckDialog again; the changed flag alone would not reach the
        // button.
        W.Change();
        EXPECT_FALSE(W.bOK->isEnabled());
    });
}

TEST_F(QLAssistantDLGTest, LayoutNumbersAndTheButtonBarsGradient)
{
    Run([this] {
        EXPECT_EQ(W.size(), QSize(536, 300));
        EXPECT_EQ(W.pBottom->height(), 48);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: at a height of
        // 300 the bar ends at row 291, with 8 rows below it.
        EXPECT_EQ(W.pBottom->geometry().bottom(), W.height() - 1 - 8);
        // Buttons are 112 wide with a gap of 8, so places lie 120 apart from the right edge:
        // Cancel at bar - 120, Next and OK at bar - 240, Back at bar - 360.
        const int w = 112, bar = W.pBottom->width();
        EXPECT_EQ(W.bPrev->size(), QSize(112, 32));
        EXPECT_EQ(W.bPrev->x(), bar - 3 * w - 24);
        EXPECT_EQ(W.bNext->x(), bar - 2 * w - 16);
        EXPECT_EQ(W.bOK->x(), bar - 2 * w - 16);
        EXPECT_EQ(W.bCancel->x(), bar - w - 8);
        // Anchored to the right edge when the dialog grows.
        W.resize(700, 400);
        // Lets pending layout events run before positions are read.
        QTest::qWait(0);
        EXPECT_EQ(W.bCancel->x(), W.pBottom->width() - w - 8);

        const QImage img = W.pBottom->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Rows 0 and 47 are the ends of the 48 pixel high bar, and column 4 stays clear of the
        // buttons on the right. The gradient runs from light at the top to darker at the bottom.
        EXPECT_EQ(QColor(img.pixel(4, 0)), QColor(250, 249, 248));
        EXPECT_EQ(QColor(img.pixel(4, 47)), QColor(217, 214, 207));
        EXPECT_EQ(W.lExplication->Color(), QColor(Qt::white));
        EXPECT_EQ(W.lExplication->BorderWidth(), 8);

        // A look at the wizard on its last page (not asserted).
        W.resize(536, 300);
        QTest::qWait(0);
        W.NextPage();
        W.NextPage();
        W.NextPage();
        QTest::qWait(0);
        // Saving an image does not create missing folders, so the path is made first.
        QDir().mkpath(QStringLiteral(FX_BINARY_DIR "/screenshots"));
        W.grab().save(QStringLiteral(FX_BINARY_DIR "/screenshots/QLAssistantDLG.png"));
    });
}
}
