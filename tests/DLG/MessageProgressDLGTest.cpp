/*
 * Checks the HTML step list on its own first, then runs the progress dialogs on small task trees
 * whose outcome is known. Execute of a dialog blocks until the run is over, so the answers of a
 * user are prepared beforehand: a TWhen timer ticks in the dialog's event loop and clicks or
 * closes once its condition holds. What became of the run is read from the task tree and the
 * dialog after Execute has returned. The last test starts this same program again as a child
 * process, ends it with a termination signal and learns from two files how far the child came.
 */
#include "DLG/DialogTestUtil.h"
#include "DLG/MessageProgressDLG.h"
#include "DLG/ShutDownProgressDLG.h"
#include "Platform/HTMLLabel.h"
#include "Platform/TerminationSignals.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {
// The tests compare whole strings, so these frames have to match the builder's output to the
// character, even in the double spaces between attributes. Black frames finished steps and the
// running one, blue the detail lines below it, grey the steps still to come.
const QString KDone = QStringLiteral("<FONT color=\"#000000\"  size=\"11\"  face=\"Tahoma\"><B>%1</B></FONT>");
const QString KDetail = QStringLiteral("<FONT color=\"#004080\"  size=\"8\"   face=\"Tahoma\"><B>%1</B></FONT>");
const QString KTodo = QStringLiteral("<FONT color=\"#808080\"  size=\"11\"  face=\"Tahoma\"><B>%1</B></FONT>");

// Feeds a report to the step list as the dialog does.
void Feed(TStepListState& AState, TQLCustomTask* ATask, TProgressMode AMode, const QString& AMsg, QString* AOut)
{
    // A start report counts only for a task with a level above 0. For a report that is not listed
    // AOut stays as it was, so the caller still holds the last list built.
    const bool listed = AMode == pmOpend || AMode == pmProgress || AMode == pmEnded || AMode == pmWait
                        || (AMode == pmStarted && ATask->Level() > 0);
    if (listed)
        *AOut = BuildStepList(AState, ATask, AMsg);
}

// Polls AWhen every few milliseconds while a dialog runs and does AThen
// once it holds.
class TWhen {
public:
    // The timer ticks only while an event loop runs, so a TWhen is made before Execute and has to
    // live until Execute returns. The lambda keeps this, so the object must not move.
    TWhen(std::function<bool()> AWhen, std::function<void()> AThen)
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this, AWhen, AThen] {
            if (AWhen()) {
                // Stopping comes first because AThen may turn the event loop itself, and another
                // tick would then run it a second time.
                FTimer.stop();
                Done = true;
                AThen();
            }
        });
        FTimer.start();
    }
    // Still false after the run when AWhen never held, which means that the checks inside AThen
    // were not made at all.
    bool Done = false;

private:
    QTimer FTimer;
};
}

// The tree is A, the group B with B1 and B2, the wait W, and C. The list is caught at two moments
// of B2, at its start and at its message M.
TEST(BuildStepListTest, WorkedExample)
{
    TQLTask root(nullptr, QStringLiteral("Auftrag"));
    root.Add([] {}, QStringLiteral("A"));
    TQLTask* b = root.Add();
    b->SetName(QStringLiteral("B"));
    root.AddWait(QStringLiteral("W"));
    root.Add([] {}, QStringLiteral("C"));
    b->Add([] {}, QStringLiteral("B1"));
    // The lambda needs the pointer that Add returns only afterwards, so it captures the variable
    // by reference. By the time the step runs, the variable is set.
    TQLCustomTask* b2 = nullptr;
    b2 = b->Add([&b2] { b2->Progress(pmProgress, QStringLiteral("M")); }, QStringLiteral("B2"));

    TStepListState state{1, 0, nullptr, false};
    QString last, atM, atLeafName;
    // Each listed report overwrites last, so the two interesting states are copied at the moment
    // they occur.
    root.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool&) {
        Feed(state, Sender, AMode, AMsg, &last);
        if (Sender == b2 && AMsg == QStringLiteral("M"))
            atM = last;
        if (Sender == b2 && AMode == pmStarted)
            atLeafName = last;
    });
    ASSERT_EQ(root.Execute(), trOK);

    // Expected at message M: A is finished, B is running with "2 von 2" because B2 is the second
    // of its two children, then the detail lines B2, M, a dot and an empty one, then C in grey.
    // The wait W has no line of its own.
    const QString d = QStringLiteral("<IND x=\"50\">%1<BR>");
    EXPECT_EQ(atM, KDone.arg(QStringLiteral("<IMG src=\"idx:1\"><IND x=\"30\">A<BR>"))
                       + KDone.arg(QStringLiteral("<IMG src=\"idx:0\"><IND x=\"30\">B<FONT color=\"#004080\" "
                                                  "size=\"8\">    2 von 2</FONT><BR>"))
                       + KDetail.arg(d.arg("B2") + d.arg("M") + d.arg(".") + d.arg(""))
                       + KTodo.arg(QStringLiteral("<IND x=\"30\">C<BR>")));
    // The leaf reporting its own name adds no message line.
    EXPECT_TRUE(atLeafName.contains(KDetail.arg(d.arg("B2") + d.arg(""))) ||
                atLeafName.contains(KDetail.arg(d.arg("B2") + d.arg(".") + d.arg(""))))
        << atLeafName.toStdString();
    // M is sent by the body of B2, after the start report, so the list caught at the start can't
    // have it yet.
    EXPECT_FALSE(atLeafName.contains(QStringLiteral(">M<")));
    // Without a task the result is empty. QString treats null and empty as equal here, so either
    // one passes.
    EXPECT_EQ(BuildStepList(state, nullptr, QStringLiteral("x")), QString());
}

// Names and messages end up inside HTML, where a bare < or & would be read as markup. Both the
// task name and the progress message must therefore arrive escaped, as "<alle>" does in the form
// "&lt;alle&gt;".
TEST(BuildStepListTest, NamesAreInsertedAsText)
{
    TQLTask root(nullptr, QStringLiteral("Export <alle> & mehr"));
    TStepListState state{0, 0, nullptr, false};
    const QString html = BuildStepList(state, &root, QStringLiteral("Bild <b>1</b>"));
    EXPECT_TRUE(html.contains(QStringLiteral("Export &lt;alle&gt; &amp; mehr"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Bild &lt;b&gt;1&lt;/b&gt;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<alle>")));
}

namespace {
// A task tree with a wait between two steps.
struct TWaitTree {
    // The last step captures this, so a tree has to stay where it was made and can't be copied to
    // another place. SecondRan tells whether the run got past the wait.
    TQLTask Root{nullptr, QStringLiteral("Bilder übernehmen")};
    bool SecondRan = false;
    TWaitTree()
    {
        Root.Add([] {}, QStringLiteral("Bilder kopieren"));
        Root.AddWait(QStringLiteral("Karte wechseln"));
        Root.Add([this] { SecondRan = true; }, QStringLiteral("Projekt speichern"));
    }
};
}

// Both ways out of the window must act like a cancel while the run waits: the wait ends, the step
// after it does not run and the window goes away.
TEST(MessageProgressDLGTest, CancelDuringAWaitAbortsTheTask)
{
    struct TCase {
        const char* Name;
        std::function<void(TdlgMessageProgress&)> Cancel;
    };
    const TCase cases[] = {
        {"Escape", [](TdlgMessageProgress& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"CloseBox", [](TdlgMessageProgress& d) { d.close(); }},
    };
    for (const TCase& c : cases) {
        // Dialog and tree are new for each case, because the task result and SecondRan keep their
        // values from a run.
        TdlgMessageProgress dlg;
        TWaitTree tree;
        // The first step is empty, so the run reaches the wait at once. The OK button coming into
        // view is the sign that it did.
        TWhen when([&] { return dlg.bOK->isVisible(); },
                   [&] {
                       EXPECT_EQ(dlg.bOK->text(), QStringLiteral("Weiter"));
                       EXPECT_FALSE(dlg.bCancel->isVisible()) << "Cancel hides during a wait";
                       c.Cancel(dlg);
                   });
        // Execute returns true for a cancelled run as well. The abort shows only in the task
        // result.
        EXPECT_TRUE(dlg.Execute(&tree.Root, 1)) << c.Name;
        EXPECT_TRUE(when.Done) << c.Name;
        EXPECT_EQ(tree.Root.TaskResult(), trUserAbort) << c.Name;
        EXPECT_FALSE(tree.SecondRan) << c.Name;
        EXPECT_FALSE(dlg.isVisible()) << c.Name;
    }
}

// Here the Cancel button itself is clicked during the wait. Before that, the test tries to close
// the dialog from outside with both results, and neither may end it while the task runs.
TEST(CustomProgressDLGTest, CancelButtonDuringAWaitAndNoEndWhileRunning)
{
    TdlgCustomProgress dlg;
    TWaitTree tree;
    TWhen when([&] { return dlg.bOK->isVisible(); },
               [&] {
                   // Nothing but the task's end closes the dialog.
                   dlg.done(mrOk);
                   dlg.done(mrCancel);
                   EXPECT_TRUE(dlg.isVisible());
                   EXPECT_TRUE(dlg.Running());
                   QTest::mouseClick(dlg.bCancel, Qt::LeftButton);
               });
    EXPECT_TRUE(dlg.Execute(&tree.Root));
    EXPECT_EQ(tree.Root.TaskResult(), trUserAbort);
    EXPECT_FALSE(tree.SecondRan);
    // The window title comes from the name of the root task.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Bilder übernehmen"));
}

// The first run goes two levels deep and leaves a message there. The second is a flat tree in the
// same dialog, and nothing of the first may show in its list.
TEST(MessageProgressDLGTest, WeiterContinuesAndASecondRunStartsClean)
{
    TdlgMessageProgress dlg;
    {
        // The block ends the life of the first tree before the second run begins, so the dialog
        // must not reach for its tasks any more.
        TQLTask deep(nullptr, QStringLiteral("Erster Lauf"));
        TQLTask* g = deep.Add();
        g->SetName(QStringLiteral("Gruppe"));
        TQLCustomTask* leaf = nullptr;
        leaf = g->Add([&leaf] { leaf->Progress(pmProgress, QStringLiteral("tief unten")); }, QStringLiteral("Blatt"));
        deep.AddWait(QStringLiteral("Warten"));
        TWhen when([&] { return dlg.bOK->isVisible(); }, [&] { QTest::mouseClick(dlg.bOK, Qt::LeftButton); });
        EXPECT_TRUE(dlg.Execute(&deep, 1));
        EXPECT_EQ(deep.TaskResult(), trOK) << "Weiter goes on";
    }

    // The same shallow tree in the used dialog and in a fresh one shows the
    // same list at its first step.
    auto firstList = [](TdlgMessageProgress& ADlg) {
        // The list is read from inside the first step, while the run is at a known place. The text
        // of a fresh dialog serves as the yardstick, so no HTML has to be written out here.
        TQLTask t(nullptr, QStringLiteral("Zweiter Lauf"));
        QString seen;
        t.Add([&] { seen = ADlg.HTMLabel1->HTMLText(); }, QStringLiteral("Schritt"));
        ADlg.Execute(&t, 1);
        return seen;
    };
    TdlgMessageProgress fresh;
    const QString expected = firstList(fresh);
    // Two empty lists would be equal too and prove nothing.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(firstList(dlg), expected);
}

TEST(MessageProgressDLGTest, MessageStepWithoutOkShowsCancelOnItsPlace)
{
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Auftrag senden"));
    TQLProgressMessageTask* msg =
        root.AddProgressMessage(QStringLiteral("Hinweis"), QStringLiteral("Bitte <B>CD</B> einlegen"), mtWarning);
    // With its OK button hidden the message step can't be confirmed, so cancelling is the only
    // answer left to the user.
    msg->OKButton()->SetVisible(false);
    bool after = false;
    root.Add([&] { after = true; }, QStringLiteral("Brennen"));
    TWhen when([&] { return dlg.Image1->isVisible(); },
               [&] {
                   EXPECT_FALSE(dlg.bOK->isVisible());
                   EXPECT_TRUE(dlg.bCancel->isVisible());
                   EXPECT_EQ(dlg.bCancel->text(), QStringLiteral("Abbruch"));
                   // Cancel moves to the right end of the panel: in a panel 500 wide its left edge
                   // is at 500 - 7 - 113 = 380.
                   EXPECT_EQ(dlg.bCancel->x(), dlg.pBottom->width() - 7 - 113);
                   // The text of a message step keeps its markup, unlike step names and progress
                   // messages, which are escaped.
                   EXPECT_EQ(dlg.HTMLabel1->HTMLText(), QStringLiteral("Bitte <B>CD</B> einlegen"));
                   EXPECT_FALSE(dlg.Image1->pixmap().isNull());
                   DlgTest::Screenshot(&dlg, QStringLiteral("MessageProgress_Message"));
                   QTest::mouseClick(dlg.bCancel, Qt::LeftButton);
               });
    EXPECT_TRUE(dlg.Execute(&root, 1));
    EXPECT_TRUE(when.Done);
    EXPECT_EQ(root.TaskResult(), trUserAbort);
    EXPECT_FALSE(after);
    EXPECT_FALSE(dlg.Image1->isVisible()) << "the message step ended";
}

TEST(MessageProgressDLGTest, MessageStepWithBothButtons)
{
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Auftrag senden"));
    root.AddProgressMessage(QStringLiteral("Frage"), QStringLiteral("Weitermachen?"), mtConfirmation);
    TWhen when([&] { return dlg.Image1->isVisible(); },
               [&] {
                   ASSERT_TRUE(dlg.bOK->isVisible() && dlg.bCancel->isVisible());
                   // QRect's right() is left + width - 1, hence the + 1. An OK button at 100 with
                   // a width of 50 has right() 149 and ends at 150, so Cancel has to start at 158.
                   EXPECT_EQ(dlg.bOK->geometry().right() + 1 + 8, dlg.bCancel->x());
                   QTest::mouseClick(dlg.bOK, Qt::LeftButton);
               });
    EXPECT_TRUE(dlg.Execute(&root, 1));
    EXPECT_EQ(root.TaskResult(), trOK);
}

TEST(MessageProgressDLGTest, ScreenshotOfARunningStepList)
{
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Bestellung"));
    root.Add([] {}, QStringLiteral("Prüfen"));
    TQLTask* prep = root.Add();
    prep->SetName(QStringLiteral("Vorbereiten"));
    prep->Add([] {}, QStringLiteral("Bilder exportieren"));
    TQLCustomTask* sheet = nullptr;
    bool shot = false;
    // The picture is taken from inside the step, when Prüfen and Bilder exportieren are done and
    // Senden is still to come. The step waits for it, so the list can't move on meanwhile.
    sheet = prep->Add(
        [&] {
            sheet->Progress(pmProgress, QStringLiteral("Seite 1 von 2"));
            shot = DlgTest::Screenshot(&dlg, QStringLiteral("MessageProgress_Steps"));
            EXPECT_TRUE(dlg.AdvCircularProgress1->Turning());
        },
        QStringLiteral("Auftragsblatt"));
    root.Add([] {}, QStringLiteral("Senden"));
    root.Add([] {}, QStringLiteral("Abschließen"));
    EXPECT_TRUE(dlg.Execute(&root, 1));
    EXPECT_TRUE(shot);
}

// With the shutdown choice set nobody is expected at the machine, so the wait has to pass by
// itself. No TWhen answers it here: a wait that held would keep Execute from returning.
TEST(ShutDownProgressDLGTest, ShutDownChoicePassesWaitsUnattended)
{
    TdlgShutDownProgress dlg;
    // Set before the run on purpose, since Execute has to clear it. The inserted first step sees
    // the cleared state and sets the choice again, before the wait is reached.
    dlg.cbShutDown->setChecked(true);
    TWaitTree tree;
    bool clearedAtStart = true;
    tree.Root.Insert(0, [&] {
        clearedAtStart = !dlg.ShutDown();
        dlg.cbShutDown->setChecked(true);
    }, QStringLiteral("Start"));
    EXPECT_TRUE(dlg.Execute(&tree.Root, 1));
    EXPECT_TRUE(clearedAtStart) << "every run starts without the choice";
    EXPECT_EQ(tree.Root.TaskResult(), trOK);
    EXPECT_TRUE(tree.SecondRan);
    EXPECT_TRUE(dlg.ShutDown());
}

namespace {
// Turns the event loop during preparation, which would let a task start too early if its start
// were already queued by then. With Fail set, the preparation ends in an exception instead.
class TInitProgress : public TdlgCustomProgress {
public:
    bool Fail = false;
    void InitDialog() override
    {
        TdlgCustomProgress::InitDialog();
        // What a derived dialog may do while preparing: events run before
        // the modal loop.
        QCoreApplication::processEvents();
        if (Fail)
            throw Exception(QStringLiteral("keine Daten"));
    }
};
}

TEST(CustomProgressDLGTest, TaskRunsOnlyInsideTheModalLoop)
{
    DlgTest::TShownErrors errors;
    TInitProgress dlg;
    bool ran = false;
    TQLTask root(nullptr, QStringLiteral("Sichern"));
    // Records whether the window was visible when the step ran. A step started out of InitDialog
    // would find it still hidden and leave ran false.
    root.Add([&] { ran = dlg.isVisible(); }, QStringLiteral("Schritt"));
    EXPECT_TRUE(dlg.Execute(&root));
    EXPECT_TRUE(ran) << "the task ran while the dialog was shown";
    EXPECT_EQ(root.TaskResult(), trOK);

    dlg.Fail = true;
    ran = false;
    // The first run left trOK behind. Only after this reset does trNone at the end prove that the
    // second run did not start.
    root.SetTaskResult(trNone);
    EXPECT_FALSE(dlg.Execute(&root));
    // Gives a start that the failed Execute might have left in the event queue the chance to run,
    // so that the next check would notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(root.TaskResult(), trNone) << "a failed preparation starts nothing";
    ASSERT_EQ(errors.Shown.size(), 1u);
    EXPECT_EQ(errors.Shown[0], "keine Daten");
}

namespace {
// The child side of the termination test: a real progress window whose run
// waits (for "Weiter", or for a worker thread that ends only when asked) or
// works through forty seconds of short steps; nobody answers, the test
// sends the signal. After the loop the child
// writes what became of the run, as the program writes its files at the end.
void RunWaitingChild(const QString& AOut, const QByteArray& AKind)
{
    Platform::QuitOnTerminationSignals();
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Auftrag"));
    bool secondRan = false;
    // Counted up in the steps, which run in worker threads for the "threads" kind, and read by the
    // polling timer in the main thread, hence atomic.
    std::atomic<int> working{0};
    if (AKind == "wait") {
        root.AddWait(QStringLiteral("Karte wechseln"));
    } else if (AKind == "steps") {
        TQLTask* steps = root.Add();
        steps->SetName(QStringLiteral("Bilder"));
        for (int i = 0; i < 4000; ++i)
            steps->Add([&working] {
                ++working;
                QThread::msleep(10);
            }, QStringLiteral("Bild"));
    } else {
        TQLTask* workers = root.Add();
        workers->SetName(QStringLiteral("Bilder"));
        // Two threads for two groups with one step each, so both steps can run side by side. The
        // condition working == 2 below needs both to have begun.
        workers->SetMaxChildThread(2);
        for (int i = 0; i < 2; ++i)
            workers->Add()->Add(
                [&working] {
                    ++working;
                    // Looks for the request to stop every 10 ms and ends by itself after 6000
                    // rounds, about a minute, so a worker that is not asked still comes to an end.
                    for (int n = 0; n < 6000 && !QThread::currentThread()->isInterruptionRequested(); ++n)
                        QThread::msleep(10);
                },
                QStringLiteral("Bild"));
    }
    root.Add([&] { secondRan = true; }, QStringLiteral("Projekt speichern"));
    bool waiting = false;
    // Each kind has its own sign that the run is well under way: the button of the wait, five
    // steps begun, or both workers busy.
    TWhen when([&] { return AKind == "wait" ? dlg.bOK->isVisible() : AKind == "steps" ? working >= 5 : working == 2; },
               [&] {
                   // The empty file is the message to the parent process, which looks only for its
                   // existence before it sends the signal.
                   QFile marker(AOut + QStringLiteral(".waiting"));
                   waiting = marker.open(QIODevice::WriteOnly);
               });
    // Execute is started from the application's event loop, not before it, so the signal meets a
    // dialog loop nested in the main loop.
    QTimer::singleShot(0, &dlg, [&] { dlg.Execute(&root, 1); });
    QApplication::exec();
    QFile out(AOut);
    // Writes up to three words, for example the result number, "stopped" and "waited". The last
    // one is left out if the marker could not be made, and the parent then counts only two.
    if (out.open(QIODevice::WriteOnly))
        out.write(QByteArray::number(int(root.TaskResult())) + (secondRan ? " ran" : " stopped")
                  + (waiting ? " waited" : ""));
}
}

// Plays both parts. Called normally it is the parent; with FX_WAITING_CHILD_OUT set it is the
// child, does the run and returns without the checks below.
TEST(ProgressEndTest, TerminationSignalEndsAWaitingRun)
{
    const QByteArray childOut = qgetenv("FX_WAITING_CHILD_OUT");
    if (!childOut.isEmpty()) {
        RunWaitingChild(QString::fromLocal8Bit(childOut), qgetenv("FX_WAITING_CHILD_KIND"));
        return;
    }
    for (const char* kind : {"wait", "threads", "steps"}) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("result"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FX_WAITING_CHILD_OUT"), out);
        env.insert(QStringLiteral("FX_WAITING_CHILD_KIND"), QString::fromLatin1(kind));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter makes the child run this one test only. It repeats the test's full name and
        // has to change along with it.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ProgressEndTest.TerminationSignalEndsAWaitingRun")});
        ASSERT_TRUE(child.waitForStarted(10000)) << kind;
        QElapsedTimer t;
        t.start();
        // Waits up to 30 seconds for the marker but gives up at once when the child has already
        // ended, so an early failure shows quickly together with its output.
        while (!QFileInfo::exists(out + QStringLiteral(".waiting")) && t.elapsed() < 30000
               && child.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(out + QStringLiteral(".waiting"))) << kind << child.readAll().constData();
        QThread::msleep(200);   // well inside the wait
        child.terminate();   // SIGTERM
        const bool ended = child.waitForFinished(10000);
        // Ends the child before the assertion below leaves the test, so that no process stays
        // behind.
        if (!ended)
            child.kill();
        ASSERT_TRUE(ended) << kind << ": the program did not end";
        // A process that dies of the signal itself counts as a crash exit. A normal exit means
        // that the child left its event loop and finished its work.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << kind;
        QFile result(out);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << kind << ": nothing written at the end";
        // Cancelled as by the Cancel button: the rest of the run does not run.
        const QList<QByteArray> words = result.readAll().split(' ');
        ASSERT_EQ(words.size(), 3) << kind;
        // For the worker threads the exact result is left open, and only success is ruled out. The
        // other two kinds have to report the user's abort.
        if (QByteArray(kind) != "threads")
            EXPECT_EQ(words[0].toInt(), int(trUserAbort)) << kind;
        else
            EXPECT_NE(words[0].toInt(), int(trOK));
        EXPECT_EQ(words[1], "stopped") << kind;
        EXPECT_EQ(words[2], "waited") << kind;
    }
}
