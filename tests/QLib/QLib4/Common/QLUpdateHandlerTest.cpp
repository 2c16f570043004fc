#include "Platform/AppExceptionHandler.h"
#include "Platform/ScreenCursor.h"
#include "QLib/QLib4/Common/QLUpdateHandler.h"
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// A window that records every refresh method it runs, with what the
// dispatcher showed while it ran; a test can give a method extra work.
class TRecordingWindow {
public:
    TQLUpdateHandler Upd;
    std::string Log;
    std::map<char, std::function<void()>> Work;
    bool AlwaysUpdating = true;
    bool AlwaysWaitCursor = true;

    void A() { Run('A'); }
    void B() { Run('B'); }
    void C() { Run('C'); }
    void D() { Run('D'); }

    TUpdateProc P(void (TRecordingWindow::*AMethod)()) { return TUpdateProc(this, AMethod); }

private:
    void Run(char AName)
    {
        Log += AName;
        AlwaysUpdating = AlwaysUpdating && Upd.IsUpdating();
        AlwaysWaitCursor = AlwaysWaitCursor && ScreenCursor::Current() == Qt::WaitCursor;
        auto it = Work.find(AName);
        if (it != Work.end())
            it->second();
    }
};

class QLUpdateHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenCursor::SetDefault();
        FPrevious = AppExceptionHandler::SetHandler(
            [this](const std::exception& e) { Shown.push_back(e.what()); });
    }
    void TearDown() override
    {
        AppExceptionHandler::SetHandler(FPrevious);
        ScreenCursor::SetDefault();
    }

    // Registers A, B, C, D with key 0 in this order.
    void RegisterAll()
    {
        for (auto m : {&TRecordingWindow::A, &TRecordingWindow::B, &TRecordingWindow::C, &TRecordingWindow::D})
            W.Upd.Register(W.P(m), 0);
    }

    // Runs every registered method once and answers the order they ran in.
    std::string RunOrder()
    {
        W.Log.clear();
        W.Upd.BeginUpdate();
        for (const TUpdateRec& rec : W.Upd.ProcList())
            W.Upd.Update(rec.UpdateProc);
        W.Upd.EndUpdate();
        return W.Log;
    }

    TRecordingWindow W;
    std::vector<std::string> Shown;

private:
    AppExceptionHandler::THandler FPrevious;
};

TEST_F(QLUpdateHandlerTest, RequestOutsideBracketRunsAtOnceUnderTheHourglass)
{
    RegisterAll();
    W.Upd.Update(W.P(&TRecordingWindow::B));
    EXPECT_EQ(W.Log, "B");
    EXPECT_TRUE(W.AlwaysUpdating);
    EXPECT_TRUE(W.AlwaysWaitCursor);
    EXPECT_FALSE(W.Upd.IsUpdating());
    EXPECT_EQ(W.Upd.UpdateCount(), 0);
    EXPECT_EQ(ScreenCursor::Current(), std::nullopt);
}

TEST_F(QLUpdateHandlerTest, RequestsInsideBracketsRunOnceInListOrderAtTheOutermostEnd)
{
    RegisterAll();
    W.Upd.BeginUpdate();
    W.Upd.Update({W.P(&TRecordingWindow::D), W.P(&TRecordingWindow::A)});
    W.Upd.BeginUpdate();
    W.Upd.Update(W.P(&TRecordingWindow::D));
    W.Upd.Update(W.P(&TRecordingWindow::B));
    W.Upd.EndUpdate();
    EXPECT_EQ(W.Log, "");
    W.Upd.Update(W.P(&TRecordingWindow::A));
    EXPECT_EQ(W.Log, "");
    W.Upd.EndUpdate();
    EXPECT_EQ(W.Log, "ABD");
    // A finished pass leaves no request behind.
    W.Log.clear();
    W.Upd.BeginUpdate();
    W.Upd.EndUpdate();
    EXPECT_EQ(W.Log, "");
}

TEST_F(QLUpdateHandlerTest, RegistrationPlacesByKeyAndMovesAnEntryRegisteredAgain)
{
    W.Upd.Register(W.P(&TRecordingWindow::A), 0);
    W.Upd.Register(W.P(&TRecordingWindow::B), 999);
    W.Upd.Register(W.P(&TRecordingWindow::C), 0);
    EXPECT_EQ(RunOrder(), "ACB");
    W.Upd.Register(W.P(&TRecordingWindow::A), 0);
    EXPECT_EQ(RunOrder(), "CAB");
    W.Upd.Register(W.P(&TRecordingWindow::C), 1000);
    EXPECT_EQ(RunOrder(), "ABC");
    EXPECT_EQ(W.Upd.ProcList().size(), 3u);
}

TEST_F(QLUpdateHandlerTest, RegisteringInsideTheBracketDropsThePendingRequest)
{
    RegisterAll();
    W.Upd.BeginUpdate();
    W.Upd.Update({W.P(&TRecordingWindow::A), W.P(&TRecordingWindow::B)});
    W.Upd.Register(W.P(&TRecordingWindow::A), 0);
    W.Upd.EndUpdate();
    EXPECT_EQ(W.Log, "B");
}

TEST_F(QLUpdateHandlerTest, TwoObjectsRegisteringOneMethodLeaveOneEntryBoundToTheSecond)
{
    TRecordingWindow first, second;
    TQLUpdateHandler upd;
    upd.Register(TUpdateProc(&first, &TRecordingWindow::A), 0);
    upd.Register(TUpdateProc(&second, &TRecordingWindow::A), 0);
    ASSERT_EQ(upd.ProcList().size(), 1u);
    // Requesting through the first object finds the method all the same.
    upd.Update(TUpdateProc(&first, &TRecordingWindow::A));
    EXPECT_EQ(first.Log, "");
    EXPECT_EQ(second.Log, "A");
}

TEST_F(QLUpdateHandlerTest, EmptyListOnlySwitchesTheCursorToTheDefault)
{
    ScreenCursor::Set(Qt::PointingHandCursor);
    W.Upd.BeginUpdate();
    W.Upd.EndUpdate();
    EXPECT_EQ(ScreenCursor::Current(), std::nullopt);
    EXPECT_EQ(W.Upd.UpdateCount(), 0);
}

// A request made while a method runs: later entries run in the same pass,
// the running one and earlier ones are dropped.
TEST_F(QLUpdateHandlerTest, RequestsDuringAPass)
{
    struct TCase {
        const char* Name;
        char Requester;
        void (TRecordingWindow::*Requested)();
        const char* Expected;
    } cases[] = {
        {"later entry runs", 'B', &TRecordingWindow::D, "BD"},
        {"running entry is dropped", 'B', &TRecordingWindow::B, "B"},
        {"earlier entry is dropped", 'C', &TRecordingWindow::A, "C"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingWindow w;
        for (auto m : {&TRecordingWindow::A, &TRecordingWindow::B, &TRecordingWindow::C, &TRecordingWindow::D})
            w.Upd.Register(w.P(m), 0);
        const auto requested = c.Requested;
        w.Work[c.Requester] = [&w, requested] { w.Upd.Update(w.P(requested)); };
        w.Upd.Update(w.P(c.Requester == 'B' ? &TRecordingWindow::B : &TRecordingWindow::C));
        EXPECT_EQ(w.Log, c.Expected);
        // The dropped request does not come back with the next pass.
        w.Log.clear();
        w.Work.clear();
        w.Upd.BeginUpdate();
        w.Upd.EndUpdate();
        EXPECT_EQ(w.Log, "");
    }
}

TEST_F(QLUpdateHandlerTest, BracketsInsideARefreshMethodNeverStartAPass)
{
    RegisterAll();
    W.Work['A'] = [this] {
        W.Upd.BeginUpdate();
        W.Upd.Update(W.P(&TRecordingWindow::C));
        W.Upd.EndUpdate();
        W.Log += '|';  // still inside A: C has not run yet
    };
    W.Upd.Update(W.P(&TRecordingWindow::A));
    EXPECT_EQ(W.Log, "A|C");
    EXPECT_EQ(W.Upd.UpdateCount(), 0);
}

TEST_F(QLUpdateHandlerTest, AFailingMethodIsReportedAndThePassGoesOn)
{
    RegisterAll();
    ScreenCursor::Set(Qt::CrossCursor);
    W.Work['B'] = [] { throw Exception(QStringLiteral("Fehler in B")); };
    W.Upd.Update({W.P(&TRecordingWindow::A), W.P(&TRecordingWindow::B), W.P(&TRecordingWindow::C)});
    EXPECT_EQ(W.Log, "ABC");
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "Fehler in B");
    EXPECT_EQ(ScreenCursor::Current(), std::nullopt);
    EXPECT_EQ(W.Upd.UpdateCount(), 0);
    // B stays registered and runs again when requested.
    W.Log.clear();
    W.Work.clear();
    W.Upd.Update(W.P(&TRecordingWindow::B));
    EXPECT_EQ(W.Log, "B");
}

TEST_F(QLUpdateHandlerTest, AForeignErrorIsReportedAndThePassGoesOn)
{
    // A library's std::exception or a bare throw must not leave the pass:
    // the pass runs from slots and would otherwise cross the event loop.
    struct TCase {
        const char* Name;
        std::function<void()> Throw;
        const char* Shown;
    };
    const TCase cases[] = {
        {"std", [] { throw std::runtime_error("kein Exception"); }, "kein Exception"},
        {"other", [] { throw 42; }, "Unbekannter Fehler"},
    };
    RegisterAll();
    for (const TCase& c : cases) {
        W.Log.clear();
        Shown.clear();
        W.Work['B'] = c.Throw;
        EXPECT_NO_THROW(W.Upd.Update({W.P(&TRecordingWindow::B), W.P(&TRecordingWindow::C)})) << c.Name;
        EXPECT_EQ(W.Log, "BC") << c.Name;
        ASSERT_EQ(Shown.size(), 1u) << c.Name;
        EXPECT_EQ(Shown[0], c.Shown) << c.Name;
        EXPECT_EQ(ScreenCursor::Current(), std::nullopt) << c.Name;
        EXPECT_EQ(W.Upd.UpdateCount(), 0) << c.Name;
    }
}

TEST_F(QLUpdateHandlerTest, UnregisteredRequestFailsAfterMarkingTheOnesBeforeIt)
{
    W.Upd.Register(W.P(&TRecordingWindow::A), 0);
    W.Upd.Register(W.P(&TRecordingWindow::C), 0);
    try {
        W.Upd.Update({W.P(&TRecordingWindow::A), W.P(&TRecordingWindow::B), W.P(&TRecordingWindow::C)});
        FAIL() << "no error";
    } catch (const EUpdateProcNotRegistered& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("UpdateProc nicht registriert"));
    }
    EXPECT_EQ(W.Log, "A");
    EXPECT_EQ(W.Upd.UpdateCount(), 0);
    W.Upd.Update(W.P(&TRecordingWindow::C));
    EXPECT_EQ(W.Log, "AC");
}

// Registration in a base class, requests from anywhere in the hierarchy,
// calls reaching the most derived override.
class TBaseWindow {
public:
    TBaseWindow() { Upd.Register(TUpdateProc(this, &TBaseWindow::Refresh), 0); }
    virtual ~TBaseWindow() = default;
    virtual void Refresh() { Log += "base"; }
    virtual void Other() {}
    TQLUpdateHandler Upd;
    std::string Log;
};

class TDerivedWindow : public TBaseWindow {
public:
    void Refresh() override { Log += "derived"; }
};

// The same virtual slots in a class that has nothing to do with the window.
class TUnrelated {
public:
    virtual ~TUnrelated() = default;
    virtual void Refresh() {}
    virtual void Other() {}
};

TEST_F(QLUpdateHandlerTest, VirtualMethodsAreIdentifiedByMethodAndDispatchedAtCallTime)
{
    TDerivedWindow w;
    w.Upd.Update(TUpdateProc(&w, &TBaseWindow::Refresh));
    EXPECT_EQ(w.Log, "derived");
    // Naming the override finds the entry the base registered.
    w.Upd.Update(TUpdateProc(&w, &TDerivedWindow::Refresh));
    EXPECT_EQ(w.Log, "derivedderived");
    EXPECT_EQ(w.Upd.ProcList().size(), 1u);
    // Another virtual of the same class is another method.
    EXPECT_THROW(w.Upd.Update(TUpdateProc(&w, &TBaseWindow::Other)), EUpdateProcNotRegistered);
    // A method of an unrelated class in the same slot is not the window's.
    TUnrelated u;
    EXPECT_THROW(w.Upd.Update(TUpdateProc(&u, &TUnrelated::Refresh)), EUpdateProcNotRegistered);
}
}
