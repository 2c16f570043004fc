/*
 * Pins down the order of the dialog hooks: test subclasses append a word to a string for each
 * call, and the whole string is compared. RunDialog opens a dialog, runs the given actions inside
 * it and returns whether it ended with OK. The first tests take the plain dialog through its ways
 * out, failing starts and a refused OK. The page tests put frames that share one log on the sheets
 * and follow the dialog's hooks down into them. They clear the log between steps, so a comparison
 * covers just the calls since then.
 */
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexDLG.h"
#include "DLG/PageDialog.h"
#include "DLG/ResetFrame.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {
// Records the hooks in the order they run.
class TTestDialog : public TdlgFotavex {
public:
    std::string Log;
    bool CheckOk = true;
    std::function<void()> FailInit;

    bool CheckDialog() override { return CheckOk; }
    void InitDialog() override
    {
        Log += "init ";
        // The word is logged before the throw, so a failed start still leaves "init " in the log.
        if (FailInit)
            FailInit();
    }
    void ApplyDialog() override { Log += "apply "; }
    void FinishDialog() override { Log += "finish "; }
    // OK follows the check, as the derived dialogs arrange it.
    void updMain() override
    {
        Log += "main ";
        Upd(&TdlgFotavex::updButtons);
    }
};

using DlgTest::RunDialog;
}

TEST(FotavexDLGTest, HooksRunInOrderForEveryWayOut)
{
    struct TCase {
        const char* Name;
        std::function<void(TTestDialog&)> Act;
        bool Result;
        const char* Log;
    };
    const TCase cases[] = {
        {"OK", [](TTestDialog& d) { QTest::mouseClick(d.bOK, Qt::LeftButton); }, true, "init main apply finish "},
        {"Enter", [](TTestDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true, "init main apply finish "},
        {"Cancel", [](TTestDialog& d) { QTest::mouseClick(d.bCancel, Qt::LeftButton); }, false,
         "init main finish "},
        {"Escape", [](TTestDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false, "init main finish "},
        {"CloseBox", [](TTestDialog& d) { d.close(); }, false, "init main finish "},
    };
    for (const TCase& c : cases) {
        // A fresh dialog for each case starts with an empty log, so the expected strings can be
        // compared whole.
        TTestDialog d;
        EXPECT_EQ(RunDialog(d, [&] { c.Act(d); }), c.Result) << c.Name;
        EXPECT_EQ(d.Log, c.Log) << c.Name;
        EXPECT_FALSE(d.isVisible()) << c.Name;
    }
}

TEST(FotavexDLGTest, FailingInitShowsTheErrorAndStillFinishes)
{
    // Whatever a hook throws ends in the error handler, not in the event loop.
    struct TCase {
        const char* Name;
        std::function<void()> Throw;
        const char* Shown;
    };
    // The first two carry a message that must reach the user; a thrown int has none, so a general
    // text is expected.
    const TCase cases[] = {
        {"own", [] { throw Exception(QStringLiteral("Daten fehlen")); }, "Daten fehlen"},
        {"std", [] { throw std::runtime_error("Bibliothek versagt"); }, "Bibliothek versagt"},
        {"other", [] { throw 7; }, "Unbekannter Fehler"},
    };
    for (const TCase& c : cases) {
        DlgTest::TShownErrors errors;
        TTestDialog d;
        d.FailInit = c.Throw;
        bool shown = false;
        // Starts as true so that the false expected below can only come from RunDialog itself.
        bool result = true;
        // A failed start shows no window and runs no loop.
        EXPECT_NO_THROW(result = RunDialog(d, [&] { shown = true; }, false)) << c.Name;
        EXPECT_FALSE(result) << c.Name;
        EXPECT_FALSE(shown) << c.Name;
        EXPECT_EQ(d.Log, "init finish ") << c.Name;
        // ASSERT rather than EXPECT, because the next line reads element 0 and needs it to exist.
        ASSERT_EQ(errors.Shown.size(), 1u) << c.Name;
        EXPECT_EQ(errors.Shown[0], c.Shown) << c.Name;
    }
}

TEST(FotavexDLGTest, OkIsRefusedWhileTheCheckFails)
{
    TTestDialog d;
    d.CheckOk = false;
    EXPECT_TRUE(RunDialog(d, [&] {
        EXPECT_FALSE(d.bOK->isEnabled());
        // Calling done directly goes past the disabled button, and Return past the mouse; neither
        // may close the dialog or reach "apply ".
        d.done(mrOk);
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Log, "init main ");
        d.CheckOk = true;
        // Setting CheckOk tells the dialog nothing by itself; the button state is worked out again
        // through this call.
        d.Upd(&TdlgFotavex::updButtons);
        ASSERT_TRUE(d.bOK->isEnabled());
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(d.Log, "init main apply finish ");
}

TEST(FotavexDLGTest, ButtonsKeepToTheRightEdge)
{
    TTestDialog d;
    d.resize(500, 300);
    RunDialog(d, [&] {
        const int W = d.pBottom->width();
        // With W at 500, Cancel starts at 380 and ends 7 pixels before the edge. OK then ends 6
        // pixels before Cancel, with right() at 373; the + 1 is there because QRect::right() is
        // the last pixel inside. The height of 48 is 8 above, 32 for the button and 8 below.
        EXPECT_EQ(d.bCancel->geometry(), QRect(W - 7 - 113, 8, 113, 32));
        EXPECT_EQ(d.bOK->geometry().right() + 1 + 6, d.bCancel->x());
        EXPECT_EQ(d.pBottom->height(), 48);
    });
}

namespace {
class TTestFrame : public TfrmResetFrame {
public:
    // Keeps only the pointer, so the string must outlive every hook call of the frame.
    TTestFrame(const char* AName, std::string* ALog) : FName(AName), FLog(ALog) {}
    bool CheckOk = true;
    bool CanAct = true;

    bool GetCanActivate() override { return CanAct; }
    bool Check() override
    {
        Note("check");
        return CheckOk;
    }
    void Init() override { Note("init"); }
    void Done() override { Note("done"); }
    void Activate() override
    {
        Note("activate");
        // The base version still runs after the note, so the logs show the real sequence and not
        // just the overrides.
        TfrmResetFrame::Activate();
    }
    void updMain() override
    {
        Note("main");
        TfrmResetFrame::updMain();
    }
    void updButtons() override { Note("buttons"); }
    void DoReset() override { Note("reset"); }
    void DoSetNull() override { Note("null"); }

private:
    void Note(const char* AWhat) { *FLog += FName + "." + AWhat + " "; }
    std::string FName;
    std::string* FLog;
};

// Sheets: 0 frame A, 1 no frame, 2 frame B, 3 frame C.
class TTestPageDialog : public TdlgPageDialog {
public:
    TTestPageDialog()
    {
        A = new TTestFrame("A", &Log);
        B = new TTestFrame("B", &Log);
        C = new TTestFrame("C", &Log);
        AddPage(QStringLiteral("Farbmodus"), A);
        AddPage(QStringLiteral("Leer"), nullptr);
        AddPage(QStringLiteral("Korrektur"), B);
        AddPage(QStringLiteral("Drehen"), C);
        // Drops whatever the frames noted while they were added, so a test's log starts with the
        // dialog's own hooks.
        Log.clear();
    }
    void PageFrameDataChanged(QObject* Sender) override
    {
        // A "?" in the log would show that the change was reported with a sender other than B.
        Log += std::string("changed:") + (Sender == B ? "B " : "? ");
    }
    std::string Log;
    TTestFrame* A;
    TTestFrame* B;
    TTestFrame* C;
};
}

TEST(PageDialogTest, FramesFollowTheDialogsHooks)
{
    TTestPageDialog d;
    ASSERT_EQ(d.GetPageFrameCount(), 3);
    // The index counts sheets, not frames: sheet 1 is empty, so B is found at 2 although it is the
    // second of three frames.
    EXPECT_EQ(d.FindPageFrame(1), nullptr);
    EXPECT_EQ(d.FindPageFrame(2), d.B);
    d.B->SetCanVisible(false);
    d.B->CheckOk = false;
    d.C->CanAct = false;

    EXPECT_TRUE(RunDialog(d, [&] {
        // Hidden B and refusing C are initialised as well, but just the frame on the open page is
        // activated.
        EXPECT_EQ(d.Log, "A.init B.init C.init A.activate A.main A.buttons ");
        EXPECT_TRUE(d.AdvPageControl1->TabBar()->isTabVisible(0));
        EXPECT_FALSE(d.AdvPageControl1->TabBar()->isTabVisible(2)) << "B's tab is hidden";
        // no frame, or a frame that refuses: the page stays
        EXPECT_FALSE(d.AdvPageControl1->SetActivePageIndex(1));
        EXPECT_FALSE(d.AdvPageControl1->SetActivePageIndex(3));
        EXPECT_EQ(d.AdvPageControl1->ActivePageIndex(), 0);

        d.Log.clear();
        d.B->DataChanged();
        EXPECT_EQ(d.Log, "changed:B ");

        // the hidden frame's check still counts, and every frame is asked
        d.Log.clear();
        d.done(mrOk);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Log, "A.check B.check C.check ");

        d.B->CheckOk = true;
        d.Log.clear();
        d.done(mrOk);
    }));
    // All checks come before the first done, so no frame finishes while another could still
    // refuse.
    EXPECT_EQ(d.Log, "A.check B.check C.check A.done B.done C.done ");
}

TEST(PageDialogTest, ResetButtonsRefreshTheFrame)
{
    std::string log;
    TTestFrame f("F", &log);
    f.resize(400, 200);
    f.show();
    // Lays the frame out at once instead of waiting for the event loop, so the geometry can be
    // read on the next line.
    f.layout()->activate();
    EXPECT_EQ(f.Shader1->geometry(), QRect(400 - 139, 0, 139, 200));
    // Forgets what showing the frame may have logged, leaving the two clicks alone to be compared.
    log.clear();
    f.bReset->click();
    f.bSetNull->click();
    EXPECT_EQ(log, "F.reset F.main F.buttons F.null F.main F.buttons ");
}
