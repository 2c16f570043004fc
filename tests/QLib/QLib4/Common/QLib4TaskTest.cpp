// The task framework: the exact order of progress reports for the shapes
// of trees that callers rely on, error modes, cancellation, and the global
// lock under reports from many threads at once.
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

// The enum value is the index, so the names must stand in the order of TProgressMode. A mode added
// there needs its name here at the same position.
const char* ModeName(TProgressMode AMode)
{
    static const char* const Names[] = {"Started", "Opend", "Progress", "Ended", "Canceled", "Error",
                                        "Wait",    "Custom", "Closed",  "Finished", "Message"};
    return Names[AMode];
}

// Records "<task>:<mode>[:<text when it differs from the name>]".
struct TRecorder {
    QStringList Lines;
    // Optional; when it is empty the recorder just listens.
    std::function<bool(TQLCustomTask*, TProgressMode)> AbortWhen;
    // The returned handler holds a pointer to this recorder, which must therefore outlive the runs
    // that report to it. The line is stored before AbortWhen is asked, so the report that is
    // answered with an abort is part of Lines. A handler never sets the abort flag back to false.
    TProgressEvent Handler()
    {
        return [this](TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool& AAbort) {
            QString Line = Sender->GetName() + QLatin1Char(':') + QLatin1String(ModeName(AMode));
            // A text equal to the name is left out: a plain start reads "M:Started", while an
            // error reads "M:Error:boom" and a parent's step "R:Progress:M".
            if (AMsg != Sender->GetName())
                Line += QLatin1Char(':') + AMsg;
            Lines << Line;
            if (AbortWhen && AbortWhen(Sender, AMode))
                AAbort = true;
        };
    }
};

// Opens the overridable steps of a task to the tests: an empty hook does nothing, a set one can
// skip, fail or throw from inside that step. Closed and Cancelled record that the step was reached
// and are not reset between runs.
class TOpenTask : public TQLTask {
public:
    using TQLTask::TQLTask;
    std::function<void(bool&)> OnOpen;
    std::function<bool(QString&)> OnValidate;
    std::function<void()> OnFinish;
    bool Closed = false;
    bool Cancelled = false;

protected:
    void Open(bool& ASkip) override
    {
        if (OnOpen)
            OnOpen(ASkip);
    }
    void Close() override { Closed = true; }
    void Finish() override
    {
        if (OnFinish)
            OnFinish();
    }
    void Cancel() override { Cancelled = true; }
    // The base runs first in any case, so a text it puts into AMsg stands unless the hook changes
    // it. Its verdict counts only without a hook.
    bool Validate(QString& AMsg) override
    {
        const bool Result = TQLTask::Validate(AMsg);
        return OnValidate ? OnValidate(AMsg) : Result;
    }
};

// What one run gave, whether Execute returned or raised, so that both outcomes can be compared as
// plain values.
struct TRun {
    QStringList Lines;
    TTaskResult Result = trNone;
    QString Raised;   // class name and text of what Execute raised
};

// The first matching handler wins, so Exception, the broadest, has to stand last; in front it
// would hide which class was raised. The class name in front of the text also keeps Raised
// non-empty for an exception without a message.
TRun RunTree(TOpenTask& ARoot, TRecorder& ARecorder)
{
    ARoot.SetOnProgress(ARecorder.Handler());
    TRun R;
    try {
        R.Result = ARoot.Execute();
    } catch (const EUserAbort& E) {
        R.Raised = QStringLiteral("EUserAbort:") + E.Message();
    } catch (const ETerminate& E) {
        R.Raised = QStringLiteral("ETerminate:") + E.Message();
    } catch (const ETaskException& E) {
        R.Raised = QStringLiteral("ETaskException:") + E.Message();
    } catch (const Exception& E) {
        R.Raised = QStringLiteral("Exception:") + E.Message();
    }
    // The recorder is not emptied here. If it is used for several runs, the lines include those of
    // the earlier ones.
    R.Lines = ARecorder.Lines;
    // When Execute raises there is no return value, so the result is read from the task itself.
    if (!R.Raised.isEmpty())
        R.Result = ARoot.TaskResult();
    return R;
}

TEST(QLib4Task, ReportSequences)
{
    // Build shapes the tree and may set AbortWhen; Expected is the whole report sequence, so an
    // extra report fails as well as a missing one.
    struct Case {
        const char* Name;
        std::function<void(TOpenTask&, TRecorder&)> Build;
        QStringList Expected;
        TTaskResult Result;
        const char* Raised;
    };
    const auto Boom = [] { throw Exception(QStringLiteral("boom")); };
    // A leaf made from a function reports just Started and Finished, or Error in between; Opend,
    // Ended and Closed belong to tasks such as R. R's Progress line for a child comes before the
    // child's own first report.
    const Case Cases[] = {
        {"no children", [](TOpenTask&, TRecorder&) {},
         {"R:Started", "R:Opend", "R:Ended", "R:Closed", "R:Finished"}, trOK, ""},
        {"skip",
         [](TOpenTask& R, TRecorder&) {
             // Skipping counts as success: Canceled and Closed are reported but no error, and the
             // result is trOK. The child is there to prove that it never runs.
             R.OnOpen = [](bool& ASkip) { ASkip = true; };
             R.Add([] { ADD_FAILURE() << "a skipped task runs no child"; }, QStringLiteral("M"));
         },
         {"R:Started", "R:Canceled", "R:Closed", "R:Finished"}, trOK, ""},
        {"exception in Open",
         [](TOpenTask& R, TRecorder&) { R.OnOpen = [](bool&) { throw Exception(QStringLiteral("zu")); }; },
         {"R:Started", "R:Error:zu", "R:Finished"}, trError, "ETaskException:zu"},
        {"leaf fails, emAbort",
         [&](TOpenTask& R, TRecorder&) {
             // No error mode is set, so this is the default: the failure of M cancels R, and R
             // raises M's text as its own.
             R.Add(Boom, QStringLiteral("M"));
             R.Add([] { ADD_FAILURE() << "no child after the failing one"; }, QStringLiteral("N"));
         },
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Error:boom", "M:Finished", "R:Canceled",
          "R:Closed", "R:Finished"},
         trError, "ETaskException:boom"},
        {"leaf fails, emContinue",
         [&](TOpenTask& R, TRecorder&) {
             // The mode is set on the failing leaf, not on R. M still reports its error, but R
             // goes on with N and ends with trOK.
             R.Add(Boom, QStringLiteral("M"))->SetDefaultErrorMode(emContinue);
             R.Add([] {}, QStringLiteral("N"));
         },
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Error:boom", "M:Finished", "R:Progress:N",
          "N:Started", "N:Finished", "R:Ended", "R:Closed", "R:Finished"},
         trOK, ""},
        {"abort on pmError is no user abort",
         [&](TOpenTask& R, TRecorder& Rec) {
             R.Add(Boom, QStringLiteral("M"));
             // Answers the error report itself with an abort. The result must stay trError with
             // M's text; a failure does not turn into a Cancel by the user.
             Rec.AbortWhen = [](TQLCustomTask*, TProgressMode AMode) { return AMode == pmError; };
         },
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Error:boom", "M:Finished", "R:Canceled",
          "R:Closed", "R:Finished"},
         trError, "ETaskException:boom"},
        {"user abort",
         [&](TOpenTask& R, TRecorder& Rec) {
             R.Add([] {}, QStringLiteral("M"));
             Rec.AbortWhen = [](TQLCustomTask* S, TProgressMode AMode) {
                 return S->GetName() == QLatin1String("M") && AMode == pmStarted;
             };
         },
         // the aborted task's handler hears only its pmFinished afterwards
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Finished", "R:Canceled", "R:Closed",
          "R:Finished"},
         trUserAbort, "EUserAbort:Benutzer Abbruch"},
        {"abort at the outermost task's last report changes nothing",
         [&](TOpenTask& R, TRecorder& Rec) {
             R.Add([] {}, QStringLiteral("M"));
             // The task without a parent is the outermost one. Its last report comes when all work
             // is done, so nothing is left that an abort could stop.
             Rec.AbortWhen = [](TQLCustomTask* S, TProgressMode AMode) { return !S->Parent() && AMode == pmFinished; };
         },
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Finished", "R:Ended", "R:Closed", "R:Finished"},
         trOK, ""},
        {"abort at a child's last report stops the parent's next child",
         [&](TOpenTask& R, TRecorder& Rec) {
             R.Add([] {}, QStringLiteral("M"));
             R.Add([] { ADD_FAILURE() << "a cancelled task runs no further child"; }, QStringLiteral("N"));
             // M itself is complete at this point, so the abort takes effect in R: it reports
             // Canceled and there is no Progress line for N.
             Rec.AbortWhen = [](TQLCustomTask* S, TProgressMode AMode) {
                 return S->GetName() == QLatin1String("M") && AMode == pmFinished;
             };
         },
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Finished", "R:Canceled", "R:Closed",
          "R:Finished"},
         trUserAbort, "EUserAbort:Benutzer Abbruch"},
        {"terminate during the run",
         [](TOpenTask& R, TRecorder&) {
             // The step terminates its own parent while it runs. M can still finish, but R reports
             // nothing more, not even Closed or Finished.
             R.Add([&R] { R.Terminate(); }, QStringLiteral("M"));
             R.Add([] { ADD_FAILURE() << "a terminated task runs no further child"; }, QStringLiteral("N"));
         },
         // every later report of the terminated task raises before its handler
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Finished"}, trTerminated,
         "ETerminate:Terminated"},
        {"invalid",
         [](TOpenTask& R, TRecorder&) { R.OnValidate = [](QString&) { return false; }; },
         {"R:Started", "R:Opend", "R:Canceled", "R:Closed", "R:Finished"}, trError, "ETaskException:R invalid"},
        {"wait task",
         [](TOpenTask& R, TRecorder&) { R.AddWait(QStringLiteral("W")); },
         {"R:Started", "R:Opend", "R:Progress:W", "W:Started", "W:Started", "W:Wait", "W:Ended", "W:Finished",
          "R:Ended", "R:Closed", "R:Finished"},
         trOK, ""},
        {"child added by an earlier child runs in the same loop",
         [](TOpenTask& R, TRecorder&) {
             // The list of children grows while R walks through it. The loop has to ask for the
             // count afresh at each step; a count taken at the start would miss the new child.
             R.Add([&R] { R.Add([] {}, QStringLiteral("Spät")); }, QStringLiteral("M"));
         },
         {"R:Started", "R:Opend", "R:Progress:M", "M:Started", "M:Finished", "R:Progress:Spät", "Spät:Started",
          "Spät:Finished", "R:Ended", "R:Closed", "R:Finished"},
         trOK, ""},
    };
    for (const Case& C : Cases) {
        TOpenTask Root(nullptr, QStringLiteral("R"));
        TRecorder Recorder;
        C.Build(Root, Recorder);
        const TRun R = RunTree(Root, Recorder);
        // Joining the lines into one text lets a failed comparison show the two sequences line by
        // line.
        EXPECT_EQ(R.Lines.join(QLatin1Char('\n')).toStdString(),
                  QStringList(C.Expected).join(QLatin1Char('\n')).toStdString())
            << C.Name;
        EXPECT_EQ(R.Result, C.Result) << C.Name;
        EXPECT_EQ(R.Raised, QString::fromUtf8(C.Raised)) << C.Name;
        // Checked for the runs that raised too: a task must not stay marked as running after a
        // failure.
        EXPECT_FALSE(Root.InProcess()) << C.Name;
    }
}

TEST(QLib4Task, ACancelAfterTheWorkIsDoneCancelsNothingOfIt)
{
    // R holds C, whose Finish books what its child M delivered, and then
    // possibly N. One Cancel is answered at the named report; what was done
    // stays done at every level, and only work that had not begun stops.
    struct Case {
        // Task and Mode name the report that is answered with Cancel. Booked tells whether C's
        // Finish ran, NextRan whether N did, and Result is what R ends with.
        const char* Task;
        TProgressMode Mode;
        bool WithNext;
        bool Booked;
        bool NextRan;
        TTaskResult Result;
    };
    // The rows follow one line: a Cancel stops work that is open or still to come. At the end of M
    // without N nothing is left, so R ends with trOK; with N the same Cancel gives trUserAbort. At
    // R's own Ended the loop over the children is over, so N has run and the result stays trOK.
    const Case Cases[] = {
        {"M", pmFinished, false, true, false, trOK},
        {"C", pmEnded, false, true, false, trOK},
        {"C", pmClosed, false, true, false, trOK},
        {"C", pmFinished, false, true, false, trOK},
        {"R", pmEnded, false, true, false, trOK},
        {"R", pmClosed, false, true, false, trOK},
        {"R", pmFinished, false, true, false, trOK},
        // the Cancel is kept for the next work, which it stops before it shows
        {"M", pmFinished, true, true, false, trUserAbort},
        {"C", pmEnded, true, true, false, trUserAbort},
        {"C", pmFinished, true, true, false, trUserAbort},
        {"R", pmEnded, true, true, true, trOK},
        // work that is still going on is cancelled as ever
        {"M", pmStarted, false, false, false, trUserAbort},
        {"C", pmOpend, true, false, false, trUserAbort},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(::testing::Message() << K.Task << ":" << ModeName(K.Mode) << (K.WithNext ? " with N" : ""));
        TOpenTask Root(nullptr, QStringLiteral("R"));
        auto* C = static_cast<TOpenTask*>(Root.Add(new TOpenTask(&Root, QStringLiteral("C"))));
        C->Add([] {}, QStringLiteral("M"));
        bool Booked = false, NextRan = false;
        C->OnFinish = [&Booked] { Booked = true; };
        if (K.WithNext)
            Root.Add([&NextRan] { NextRan = true; }, QStringLiteral("N"));
        TRecorder Recorder;
        bool Given = false;
        // Given makes the answer a single one: the first matching report sets it and returns true,
        // later ones get false. Without it a repeated report could cancel a second time and blur
        // which Cancel had the effect.
        Recorder.AbortWhen = [&](TQLCustomTask* S, TProgressMode AMode) {
            if (Given || S->GetName() != QLatin1String(K.Task) || AMode != K.Mode)
                return false;
            return Given = true;
        };
        const TRun R = RunTree(Root, Recorder);
        // Guards the table itself: a row that names a report that never comes would otherwise pass
        // without testing anything.
        EXPECT_TRUE(Given);
        EXPECT_EQ(Booked, K.Booked);
        EXPECT_EQ(NextRan, K.NextRan);
        EXPECT_EQ(R.Result, K.Result);
        EXPECT_EQ(R.Raised.isEmpty(), K.Result == trOK) << R.Raised.toStdString();
        // If N did not run, R must not have announced it either. For a row without N both parts
        // are trivially satisfied.
        EXPECT_FALSE(R.Lines.contains(QStringLiteral("R:Progress:N")) && !K.NextRan) << "a stopped step never shows";
        // C is judged apart from R: once its Finish has booked, it keeps trOK even when the Cancel
        // goes on to stop N and R ends with trUserAbort.
        EXPECT_EQ(C->TaskResult(), K.Booked ? trOK : trUserAbort);
        // a second run starts without the Cancel of the first
        Recorder.AbortWhen = {};
        // The same tree is run again and must come through, so neither the kept Cancel nor the old
        // results may carry over.
        EXPECT_EQ(Root.Execute(), trOK);
    }
}

TEST(QLib4Task, ATreeRunInsideAStepKeepsItsCancelForThatStep)
{
    // The step S of R asks with a message Q of its own tree before its
    // work W, as a recorder asks for a blank, then R goes on with N. One
    // Cancel is answered at the named report of Q: given before W begins,
    // it stops W, whether Q was showing or closing; with TakeHeldAbort left
    // out, R's next step does not show either.
    struct Case {
        const char* Name;
        TProgressMode Mode;
        bool Takes;   // S takes a kept Cancel before W
        bool WorkDone, NextRan;
        TTaskResult Result;
    };
    // The rows "kept for R" differ from "ended" and "finished" in Takes alone: W then completes,
    // and the Cancel reaches R, which stops before N. The row "none" names pmCustom, a mode that Q
    // does not report, so no Cancel is given and all work runs.
    const Case Cases[] = {
        {"shown", pmMessage, true, false, false, trUserAbort},
        {"started", pmStarted, true, false, false, trUserAbort},
        {"ended", pmEnded, true, false, false, trUserAbort},
        {"finished", pmFinished, true, false, false, trUserAbort},
        {"ended, kept for R", pmEnded, false, true, false, trUserAbort},
        {"finished, kept for R", pmFinished, false, true, false, trUserAbort},
        {"none", pmCustom, true, true, true, trOK},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        TOpenTask Root(nullptr, QStringLiteral("R"));
        bool WorkDone = false, NextRan = false;
        auto* Step = static_cast<TOpenTask*>(Root.Add(new TOpenTask(&Root, QStringLiteral("S"))));
        Step->Add(
            [&, Step] {
                // The question has no parent and is a tree of its own. ExecuteFor ties it to the
                // step, so its reports reach the handler set on R and a Cancel given to them
                // counts for the step.
                TQLProgressMessageTask Question(nullptr, QStringLiteral("Q"), QStringLiteral("Weiter?"));
                Question.ExecuteFor(*Step);
                // Asks for a Cancel that came too late to stop the question. W has to raise the
                // abort itself, since nothing else would interrupt it between the question and its
                // own work.
                if (K.Takes && Step->TakeHeldAbort())
                    throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
                WorkDone = true;
            },
            QStringLiteral("W"));
        Root.Add([&NextRan] { NextRan = true; }, QStringLiteral("N"));
        TRecorder Recorder;
        bool Given = false;
        Recorder.AbortWhen = [&](TQLCustomTask* S, TProgressMode AMode) {
            if (Given || S->GetName() != QLatin1String("Q") || AMode != K.Mode)
                return false;
            return Given = true;
        };
        const TRun R = RunTree(Root, Recorder);
        // The row "none" must not have met its report, and each other row must have.
        EXPECT_EQ(Given, K.Mode != pmCustom);
        EXPECT_EQ(WorkDone, K.WorkDone);
        EXPECT_EQ(NextRan, K.NextRan);
        EXPECT_EQ(R.Result, K.Result) << R.Lines.join(u' ').toStdString();
        // the question reports through the step's handler, once each
        EXPECT_EQ(R.Lines.count(QStringLiteral("Q:Message")), K.Mode == pmStarted ? 0 : 1);
    }

    // Two questions in one step: a Cancel kept at the first one's end stops
    // the second before it shows; a Cancel R keeps stops a question too.
    TOpenTask Root(nullptr, QStringLiteral("R"));
    auto* Step = static_cast<TOpenTask*>(Root.Add(new TOpenTask(&Root, QStringLiteral("S"))));
    // W does not ask for the kept Cancel between the questions, so it is the second ExecuteFor
    // that has to notice it and stop Q2 before its message.
    Step->Add(
        [Step] {
            for (const char* Name : {"Q1", "Q2"}) {
                TQLProgressMessageTask Question(nullptr, QLatin1String(Name), QStringLiteral("Weiter?"));
                Question.ExecuteFor(*Step);
            }
        },
        QStringLiteral("W"));
    TRecorder Recorder;
    Recorder.AbortWhen = [](TQLCustomTask* S, TProgressMode AMode) {
        return S->GetName() == QLatin1String("Q1") && AMode == pmEnded;
    };
    TRun R = RunTree(Root, Recorder);
    EXPECT_EQ(R.Result, trUserAbort);
    EXPECT_TRUE(R.Lines.contains(QStringLiteral("Q1:Message")));
    EXPECT_FALSE(R.Lines.contains(QStringLiteral("Q2:Message"))) << R.Lines.join(u' ').toStdString();
    // and a question tree run on its own drops what it kept at its end
    TQLProgressMessageTask Alone(nullptr, QStringLiteral("Q"), QStringLiteral("Weiter?"));
    // Assigns the flag at each report, so it is true at Ended and false at the others.
    Alone.SetOnProgress([](TQLCustomTask*, TProgressMode AMode, const QString&, bool& AAbort) { AAbort = AMode == pmEnded; });
    // At Ended the message has been dealt with, so the Cancel changes nothing and the result is
    // trOK. Nobody is left to take it, hence the check that it is gone.
    EXPECT_EQ(Alone.Execute(), trOK);
    EXPECT_FALSE(Alone.TakeHeldAbort());
}

TEST(QLib4Task, ResultsCountersAndCloseAfterFailures)
{
    TOpenTask Root(nullptr, QStringLiteral("R"));
    TRecorder Recorder;
    TRun R = RunTree(Root, Recorder);
    // Without children the numerator is -1 and the percentage 100.
    EXPECT_EQ(Root.Numerator(), -1);
    EXPECT_EQ(Root.Percent(), 100.0);
    EXPECT_TRUE(Root.Closed);

    TOpenTask Failing(nullptr, QStringLiteral("F"));
    // Kept as a pointer to check the leaf's own result beside that of its parent.
    auto* Leaf = Failing.Add([] { throw Exception(QStringLiteral("kaputt")); }, QStringLiteral("L"));
    R = RunTree(Failing, Recorder);
    EXPECT_TRUE(Failing.Cancelled);
    EXPECT_TRUE(Failing.Closed);
    EXPECT_EQ(Failing.ErrorMsg(), QStringLiteral("kaputt"));
    EXPECT_EQ(Leaf->TaskResult(), trError);
    // The numerator stays at the child that failed, here the first with index 0.
    EXPECT_EQ(Failing.Numerator(), 0);

    TOpenTask OpenFails(nullptr, QStringLiteral("O"));
    OpenFails.OnOpen = [](bool&) { throw Exception(QStringLiteral("x")); };
    RunTree(OpenFails, Recorder);
    // Close belongs to a successful Open: if Open raises, Close is not called. In the case above
    // Open had succeeded, so Close ran despite the failing child.
    EXPECT_FALSE(OpenFails.Closed);
}

TEST(QLib4Task, HandleErrorCanLetTheParentGoOn)
{
    // Changes both what the parent is told and how it reacts: emContinue lets R go on although C
    // has failed.
    class TForgiving : public TQLTask {
    public:
        using TQLTask::TQLTask;
        QString Seen;

    protected:
        void HandleError(QString& AMsg, TErrorMode& AErrorMode) override
        {
            TQLTask::HandleError(AMsg, AErrorMode);
            // Takes the text before it is replaced, to show that the handler receives the child's
            // original message.
            Seen = AMsg;
            AMsg = QStringLiteral("geändert");
            AErrorMode = emContinue;
        }
    };
    TQLTask Root(nullptr, QStringLiteral("R"));
    QStringList Log;
    // One log handler on the root hears the errors of all levels. C is logged with "weh", and its
    // ErrorMsg() is the same, so the text set in HandleError shows up in neither.
    Root.SetOnLog([&](TQLCustomTask* S, TProgressMode M, const QString& AMsg) {
        if (M == pmError)
            Log << S->GetName() + QLatin1Char(':') + AMsg;
    });
    auto* Child = static_cast<TForgiving*>(Root.Add(new TForgiving(&Root, QStringLiteral("C"))));
    Child->Add([] { throw Exception(QStringLiteral("weh")); }, QStringLiteral("M"));
    EXPECT_EQ(Root.Execute(), trOK);
    EXPECT_EQ(Child->TaskResult(), trError);
    EXPECT_EQ(Child->ErrorMsg(), QStringLiteral("weh"));
    EXPECT_EQ(Child->Seen, QStringLiteral("weh"));
    // logged where it arose, then by every level it passed
    EXPECT_EQ(Log, QStringList({QStringLiteral("M:weh"), QStringLiteral("M:weh"), QStringLiteral("C:weh")}));
}

TEST(QLib4Task, NamesPathsFindAndTimes)
{
    TQLTask A(nullptr, QStringLiteral("A"));
    // Add without arguments makes a plain child whose name can be set afterwards.
    TQLTask* B = A.Add();
    B->SetName(QStringLiteral("B"));
    EXPECT_EQ(B->PathName(), QStringLiteral("/A/B"));
    EXPECT_EQ(B->Level(), 1);
    EXPECT_EQ(B->Index(), 0);
    EXPECT_EQ(A.Find(QStringLiteral("B")), B);
    // Names are compared with case, and a name that is not found gives a null pointer.
    EXPECT_EQ(A.Find(QStringLiteral("b")), nullptr);
    TQLTask Unnamed;
    // A task without a name goes by that of its class.
    EXPECT_EQ(Unnamed.GetName(), QStringLiteral("TQLTask"));
    EXPECT_EQ(A.Percent(), 100.0);   // the first of one child runs
    // no estimate while hardly anything is done
    TQLMethodeTask M(nullptr, {}, QStringLiteral("M"));
    // The value is in percent, so this is a thousandth of the work. Both estimates have to be 0
    // rather than a wild projection from so little.
    M.SetPercent(0.1);
    EXPECT_EQ(M.GetTime(cmTotal), 0.0);
    EXPECT_EQ(M.GetTime(cmRemain), 0.0);

    TQLTask T(nullptr, QStringLiteral("T"));
    // The step reports through its running parent. The pause makes the elapsed time clearly more
    // than 0, so the two checks differ by the mode alone. The wait report has to come first, since
    // the custom one updates the duration.
    T.Add(
        [&T] {
            QThread::msleep(30);
            T.Progress(pmWait, QStringLiteral("w"));
            EXPECT_EQ(T.Duration(), 0.0);   // a wait report keeps the duration
            T.Progress(pmCustom, QStringLiteral("c"));
            EXPECT_GT(T.Duration(), 0.0);
        },
        QStringLiteral("M"));
    EXPECT_EQ(T.Execute(), trOK);
}

TEST(QLib4Task, DialogTaskContinuesOnlyOnTheContinueResult)
{
    // Raised is the expected message, empty when the run goes on. The value "EAbort" is a marker
    // for the case without a text of its own, where any message will do.
    struct Case {
        TModalResult Answer;
        QString AbortMsg;
        const char* Raised;
    };
    // The second row guards the comparison with the continue result: tested as bits, 7 & 1 gives 1
    // and No would pass for OK.
    const Case Cases[] = {{mrOk, QString(), ""},
                          {mrNo, QString(), "EAbort"},   // 7 shares a bit with mrOk (1)
                          {mrAbort, QStringLiteral("Nicht bestätigt"), "Nicht bestätigt"}};
    for (const Case& C : Cases) {
        TQLTask Root(nullptr, QStringLiteral("R"));
        TQLDialogMessageTask* D = Root.AddDialogMessage(QStringLiteral("Weiter?"), mtConfirmation,
                                                        MsgDlgButtons({mbOK, mbNo, mbAbort}), mbOK);
        EXPECT_EQ(D->GetName(), QStringLiteral("Meldung"));
        D->SetAbortMsg(C.AbortMsg);
        QString Shown;
        // Takes the place of the dialog, so no window opens and the row decides the answer. The
        // shown text is kept to check that it arrives unchanged.
        D->SetOnShowDialog([&](TQLMessageTask*, const QString& AMsg, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn) {
            Shown = AMsg;
            return C.Answer;
        });
        QString Raised;
        try {
            Root.Execute();
        } catch (const ETaskException& E) {
            Raised = E.Message();
        }
        EXPECT_EQ(Shown, QStringLiteral("Weiter?"));
        if (QByteArray(C.Raised) == "EAbort")
            EXPECT_FALSE(Raised.isEmpty()) << C.Answer;
        else
            EXPECT_EQ(Raised, QString::fromUtf8(C.Raised)) << C.Answer;
    }
    TQLTask Root(nullptr, QStringLiteral("R"));
    TQLProgressMessageTask* P = Root.AddProgressMessage(QStringLiteral("P"), QStringLiteral("Text"), mtWarning);
    EXPECT_EQ(P->OKButton()->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(P->CancelButton()->Caption(), QStringLiteral("Abbruch"));
    // Cancel is visible and has the focus without being asked for.
    EXPECT_TRUE(P->CancelButton()->Visible() && P->CancelButton()->Focused());
    EXPECT_EQ(P->MsgType(), mtWarning);
}

TEST(QLib4Task, ChildThreadsRunAndReportToTheGuiThread)
{
    TQLTask Root(nullptr, QStringLiteral("R"));
    Root.SetMaxChildThread(2);
    // Counted on the child threads, hence atomic. Seen and AllOnGui are plain, because the handler
    // that changes them is expected on this thread alone.
    std::atomic<int> Ran{0};
    QStringList Seen;
    const Qt::HANDLE Gui = QThread::currentThreadId();
    bool AllOnGui = true;
    Root.SetOnProgress([&](TQLCustomTask* S, TProgressMode M, const QString&, bool&) {
        AllOnGui = AllOnGui && QThread::currentThreadId() == Gui;
        // Counts the function leaves: R has level 0, its children 1 and the functions inside them
        // 2.
        if (M == pmFinished && S->Level() == 2)
            Seen << S->GetName();
    });
    for (int I = 0; I < 4; ++I) {
        TQLTask* Child = Root.Add();
        Child->Add(
            [&] {
                // The pause gives the children time to overlap, so that both threads are in use.
                QThread::msleep(20);
                ++Ran;
            },
            QStringLiteral("M%1").arg(I));
    }
    EXPECT_EQ(Root.Execute(), trOK);
    EXPECT_EQ(Ran, 4);
    // Delivers reports that may still wait in this thread's queue, before they are counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(AllOnGui);
    EXPECT_EQ(Seen.size(), 4);

    TQLTask Slow(nullptr, QStringLiteral("S"));
    Slow.SetMaxChildThread(1);
    Slow.SetTimeOut(50);
    // The step takes 400 ms against a limit of 50. It captures nothing from the test, so it does
    // not depend on local variables however long it goes on.
    Slow.Add()->Add([] { QThread::msleep(400); }, QStringLiteral("lang"));
    try {
        Slow.Execute();
        ADD_FAILURE();
    } catch (const ETaskException& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("TimeOut"));
    }
}

TEST(QLib4Task, ThreadExecuteAgainRestartsAfterTheRunningThreadEnds)
{
    TQLTask Task(nullptr, QStringLiteral("T"));
    // Changed on the task's thread and read here, hence atomic.
    std::atomic<int> Runs{0};
    Task.Add(
        [&] {
            ++Runs;
            QThread::msleep(50);
        },
        QStringLiteral("M"));
    Task.SetOnProgress([](TQLCustomTask*, TProgressMode, const QString&, bool&) {});
    int Ended = 0;
    TTaskResult EndResult = trNone;
    // Both calls pass the same event, but it must arrive once, and with the result of the run that
    // completed.
    const TTerminateEvent OnEnd = [&](TQLCustomTask* S) {
        ++Ended;
        EndResult = S->TaskResult();
    };
    Task.ThreadExecute(OnEnd);
    Task.ThreadExecute(OnEnd);   // asks the first run to stop, then starts again
    QElapsedTimer Timer;
    Timer.start();
    // The end event needs this thread's event loop, so waiting without processing events would
    // never see it. The limit of 10 seconds turns a lost event into a failed check instead of a
    // hang.
    while (Ended == 0 && Timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Ended, 1);
    EXPECT_EQ(EndResult, trOK);
    // The first run may be stopped before or after its step began, so the exact number depends on
    // timing.
    EXPECT_GE(Runs, 1);
    EXPECT_FALSE(Task.HasThread());
}

// Eight worker trees report while the GUI thread runs a tree whose handler
// keeps the window alive: the handlers never overlap, nothing deadlocks.
TEST(QLib4TaskConcurrency, WorkersAndGuiShareTheProgressLock)
{
    std::atomic<int> Inside{0};
    std::atomic<int> MaxInside{0};
    std::atomic<int> WorkerReports{0};
    std::atomic<int> Delivered{0};
    // Counts a handler in and raises the highest count seen. If another thread changes MaxInside
    // in between, compare_exchange_weak loads the new value into Max and the loop compares again;
    // with Now 2 and Max 1 it stores 2. Two handlers that overlap would thus leave a maximum above
    // 1.
    auto Enter = [&] {
        const int Now = ++Inside;
        int Max = MaxInside;
        while (Now > Max && !MaxInside.compare_exchange_weak(Max, Now)) {
        }
    };
    QCoreApplication* App = QCoreApplication::instance();

    std::vector<std::thread> Workers;
    for (int W = 0; W < 8; ++W)
        Workers.emplace_back([&, W] {
            // Each worker builds and runs a tree of its own. The trees share nothing but the lock
            // around the handlers and the atomic counters.
            TQLTask Tree(nullptr, QStringLiteral("W%1").arg(W));
            for (int I = 0; I < 40; ++I)
                Tree.Add([] { std::this_thread::yield(); }, QStringLiteral("S%1").arg(I));
            Tree.SetOnProgress([&](TQLCustomTask*, TProgressMode, const QString&, bool&) {
                Enter();
                ++WorkerReports;
                // results go to the GUI thread without waiting for it
                QMetaObject::invokeMethod(App, [&] { ++Delivered; }, Qt::QueuedConnection);
                // Last in the handler, so the whole body counts as inside.
                --Inside;
            });
            EXPECT_EQ(Tree.Execute(), trOK);
        });

    TQLTask Gui(nullptr, QStringLiteral("G"));
    // The steps of about 0.2 ms keep the GUI tree running long enough to overlap with the workers.
    for (int I = 0; I < 100; ++I)
        Gui.Add([] { QThread::usleep(200); }, QStringLiteral("S%1").arg(I));
    Gui.SetOnProgress([&](TQLCustomTask*, TProgressMode, const QString&, bool&) {
        Enter();
        --Inside;   // not inside while the window is alive
        // Handlers of other threads may run while the events are processed, so this one has
        // counted itself out before and counts in again afterwards. Staying counted would report
        // an overlap that is intended.
        ProcessTaskEvents(1);
        Enter();
        --Inside;
    });
    QElapsedTimer Timer;
    Timer.start();
    EXPECT_EQ(Gui.Execute(), trOK);
    // No events are processed during the joins. That cannot block the workers, because they queue
    // their results without waiting for an answer.
    for (auto& T : Workers)
        T.join();
    // After the joins WorkerReports is final, and the results still queued are delivered here. The
    // time limit ends the wait if one was lost.
    while (Delivered < WorkerReports && Timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(MaxInside, 1);
    EXPECT_EQ(Delivered.load(), WorkerReports.load());
    // Each tree gives 5 reports of its own (Started, Opend, Ended, Closed, Finished) and 3 per
    // step (Progress, Started, Finished): 8 * (5 + 40 * 3) = 1000.
    EXPECT_EQ(WorkerReports, 8 * (5 + 40 * 3));
    EXPECT_LT(Timer.elapsed(), 30000);
}

// A blocking call made from the GUI thread: the events go on while it runs,
// its failure arrives as the caller's, and on a worker it stays in place.
TEST(QLib4TaskConcurrency, BlockingWorkBesideTheEventsKeepsTheLoopTurning)
{
    QCoreApplication* App = QCoreApplication::instance();
    std::atomic<bool> Release{false};
    // A plain variable is enough: the work writes it, and it is read after RunBesideEvents has
    // returned.
    std::thread::id WorkThread;
    int Turns = 0;
    QTimer Ticker;
    Ticker.setInterval(5);
    // Runs in the thread of App, so Turns needs no lock. At 5 ms a tick the work is released after
    // about 50 ms, provided that the loop turns.
    QObject::connect(&Ticker, &QTimer::timeout, App, [&] {
        // the work waits for the loop: a frozen loop would never let it end
        if (++Turns == 10)
            Release = true;
    });
    Ticker.start();
    QElapsedTimer Timer;
    Timer.start();
    RunBesideEvents([&] {
        WorkThread = std::this_thread::get_id();
        // The time limit lets a frozen loop end in a failed check for Release rather than in a
        // hang.
        while (!Release && Timer.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Ticker.stop();
    EXPECT_TRUE(Release.load());
    EXPECT_GE(Turns, 10);
    // The work must have run on another thread; on this one it would have held up the timer.
    EXPECT_NE(WorkThread, std::this_thread::get_id());

    // The exception crosses from the working thread to the caller with its class intact, not as
    // some general error.
    EXPECT_THROW(RunBesideEvents([] { throw EInvalid(QStringLiteral("kaputt")); }), EInvalid);

    std::thread::id Inner, Outer;
    // Called from a thread other than the GUI's, the work stays on that thread: both ids are the
    // same. They are read after the join, when nobody writes them any more.
    std::thread W([&] {
        Outer = std::this_thread::get_id();
        RunBesideEvents([&] { Inner = std::this_thread::get_id(); });
    });
    W.join();
    EXPECT_EQ(Inner, Outer);
}

}   // namespace
