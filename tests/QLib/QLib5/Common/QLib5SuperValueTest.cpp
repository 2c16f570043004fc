// Super values: validation passes, deferral, messages and their copies,
// accepting and rejecting an update.
#include "QLib/QLib5/Common/QLib5Register.h"
#include "QLib/QLib5/Common/QLib5SuperValue.h"

#include <gtest/gtest.h>

using namespace QLib5SuperValue;

namespace {
// A form with two integer values whose checks each test can swap. Calls records every validation,
// so tests can assert the order and the pass in which it took place.
class TForm : public TQLCustomNode {
    QL5_CLASS(TForm)
public:
    TForm()
    {
        // The event is looked up at each call, so a test may assign ValidateA after construction.
        // The lambda holds the form's address, so the form must stay where it is. FB gets no
        // caption here and takes it from the attribute on its property.
        FA = new TQLIntegerValue(this, QStringLiteral("Wert A"), [this](TQLSuperValue* s, bool& v) { Run(ValidateA, s, v); });
        FB = new TQLIntegerValue(this, [this](TQLSuperValue* s, bool& v) { Run(ValidateB, s, v); });
        // Places B behind A within a pass; the expected call lists depend on this order.
        FB->SetSortIndex(1);
        SetName(QStringLiteral("Formular"));
    }
    TQLIntegerValue* FA;
    TQLIntegerValue* FB;
    TQLMessageList FMessages;
    TQLValidateEvent ValidateA, ValidateB;
    QStringList Calls;
    // The values get their names from the properties that return them: FA is called "A" because
    // property A leads to it.
    TQLIntegerValue* A() const { return FA; }
    TQLIntegerValue* B() const { return FB; }
    TQLMessageList* Messages() { return &FMessages; }
    void Run(const TQLValidateEvent& AEvent, TQLSuperValue* ASender, bool& AValid)
    {
        // An entry such as "A@0" means that A was checked in pass 0. A value without an event
        // counts as valid.
        Calls << QStringLiteral("%1@%2").arg(ASender->Name()).arg(SuperValueHandler()->PassCount());
        if (AEvent)
            AEvent(ASender, AValid);
        else
            AValid = true;
    }
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TForm, TQLCustomNode>(QStringLiteral("SuperValueTest.TForm"))
            .Property(QStringLiteral("A"), &TForm::A, {QLib5Rtti::Attr<QLib5Rtti::DescriptionAttribute>(QStringLiteral("erster"))})
            .Property(QStringLiteral("B"), &TForm::B, {QLib5Rtti::Attr<QLib5Rtti::CaptionAttribute>(QStringLiteral("Wert B"))})
            .Property(QStringLiteral("Messages"), &TForm::Messages)
            .Register();
    }
};

class QL5SuperValueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QLib5Register::RegisterQLib5();
        TForm::RegisterRtti();
    }
    // The handler is shared by all tests, so its state must not leak into the next one.
    // OnShowMessages may hold references to locals of a finished test, and a test that stopped
    // early may leave the handler disabled or locked.
    void TearDown() override
    {
        SuperValueHandler()->OnShowMessages = nullptr;
        SuperValueHandler()->SetEnabled(true);
        SuperValueHandler()->UnLockRoot();
    }
};
}

TEST_F(QL5SuperValueTest, NamesCaptionsAndValues)
{
    TForm f;
    EXPECT_EQ(f.FA->Name(), QStringLiteral("A"));
    EXPECT_EQ(f.FA->Caption(), QStringLiteral("Wert A"));
    EXPECT_EQ(f.FB->Caption(), QStringLiteral("Wert B"));
    EXPECT_EQ(f.FA->Description(), QStringLiteral("erster"));
    f.SetValue(QStringLiteral("A"), QLib5Rtti::TValue::FromInt(42));
    EXPECT_EQ(f.FA->Current(), 42);
    // The lookup by name ignores case, so "a" finds property A.
    EXPECT_EQ(f.GetValue(QStringLiteral("a")).AsInt64(), 42);
    EXPECT_EQ(f.GetSuperValue(QStringLiteral("B")), f.FB);
    EXPECT_EQ(f.FA->ValueAsText(), QStringLiteral("42"));
}

TEST_F(QL5SuperValueTest, NeighbourBecomingValidIsResolvedInTheSamePass)
{
    TForm f;
    f.ValidateA = [&](TQLSuperValue*, bool& v) { v = f.FB->IsValid(); };
    EXPECT_TRUE(TQLSuperValue::UpdateAll(&f));
    // A fails because B is not yet valid, then B passes, and A is tried once more before pass 0
    // ends.
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("A@0"), QStringLiteral("B@0"), QStringLiteral("A@0")}));
    // A's first failure counts as invalid in pass 0, so a second pass runs
    // and finds nothing left to check.
    EXPECT_EQ(SuperValueHandler()->PassCount(), 2);
    EXPECT_TRUE(f.FA->IsValid());
    EXPECT_TRUE(f.SelfValid());
}

TEST_F(QL5SuperValueTest, MinPassDefersAValue)
{
    TForm f;
    // B is checked in pass 0, nothing is due in pass 1, and A follows in pass 2. A value that is
    // still deferred keeps the run going.
    f.FA->SetMinPass(2);
    EXPECT_TRUE(TQLSuperValue::UpdateAll(&f));
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("B@0"), QStringLiteral("A@2")}));
}

TEST_F(QL5SuperValueTest, RepeatedErrorIsHiddenAndMessagesAreCopied)
{
    TForm f;
    // Reporting an error and being invalid are separate things: the message is recorded, yet B
    // counts as valid and UpdateAll returns true.
    f.ValidateB = [&](TQLSuperValue* s, bool& v) {
        s->Error(7, QStringLiteral("zu groß"));
        v = true;
    };
    EXPECT_TRUE(TQLSuperValue::UpdateAll(&f));
    ASSERT_EQ(f.FMessages.Count(), 1);
    TQLMessage* m = f.FMessages.GetListItem(0);
    EXPECT_FALSE(m->Hidden());
    EXPECT_EQ(m->State(), msError);
    // The caption joins the form's name and the value's caption.
    EXPECT_EQ(m->Caption(), QStringLiteral("Formular: Wert B"));
    EXPECT_EQ(m->Sender(), f.FB);
    // The second run reports the same error again. The list still holds one message, but it is now
    // hidden, so the user does not see the same text twice.
    EXPECT_TRUE(TQLSuperValue::UpdateAll(&f));
    ASSERT_EQ(f.FMessages.Count(), 1);
    EXPECT_TRUE(f.FMessages.GetListItem(0)->Hidden());
}

TEST_F(QL5SuperValueTest, RejectedUpdateRestoresTheValues)
{
    TForm f;
    // Brings the form into a settled state first. The following Set(1) raises no message and is
    // accepted, which makes 1 the value to return to.
    EXPECT_TRUE(TQLSuperValue::UpdateAll(&f));
    f.FA->Set(1);
    ASSERT_EQ(f.FA->Current(), 1);
    const TQLSVUpdateStates before = f.FA->UpdateStates();
    // B now warns whenever it is checked, so changing A leads to a question about the whole
    // update.
    f.ValidateB = [&](TQLSuperValue* s, bool& v) {
        s->Warning(QStringLiteral("sicher?"));
        v = true;
    };
    bool asked = false;
    SuperValueHandler()->OnShowMessages = [&](TQLMessageList& l, bool& take) {
        asked = l.GetMessageCount(msWarning) == 1;
        // Setting take to false rejects the update, and every assertion below depends on it.
        take = false;
    };
    // Set runs the update before it returns: 5 is taken over, B warns, the callback refuses, and A
    // goes back to 1.
    f.FA->Set(5);
    EXPECT_TRUE(asked);
    EXPECT_EQ(f.FA->Current(), 1);
    EXPECT_EQ(f.FA->Get(), 1);
    TQLSVUpdateStates expected = before;
    // The rejected update restores the earlier states except for these two flags, which are
    // cleared.
    expected.Exclude(svusChanged);
    expected.Exclude(svusInit);
    EXPECT_EQ(f.FA->UpdateStates(), expected);
    EXPECT_FALSE(SuperValueHandler()->IsLocked());
}

TEST_F(QL5SuperValueTest, UnresolvableTreeEndsWithTheStrictError)
{
    TForm f;
    // Each value waits for the other, so neither can ever become valid. Only the limit of
    // MaxPasses ends the run.
    f.ValidateA = [&](TQLSuperValue*, bool& v) { v = f.FB->IsValid(); };
    f.ValidateB = [&](TQLSuperValue*, bool& v) { v = f.FA->IsValid(); };
    TQLSuperValue::UpdateAll(&f);
    EXPECT_LE(SuperValueHandler()->PassCount(), TQLSuperValueHandler::MaxPasses);
    ASSERT_GE(f.FMessages.Count(), 1);
    TQLMessage* last = f.FMessages.GetListItem(f.FMessages.Count() - 1);
    EXPECT_EQ(last->State(), msStrictError);
    EXPECT_EQ(last->Message(), QStringLiteral("Interner Fehler: Änderung kann nicht aufgelöst werden."));
    // The message comes from the handler and not from a value, so its caption is "SYSTEM" instead
    // of the form and value names.
    EXPECT_EQ(last->Caption(), QStringLiteral("SYSTEM"));
}

TEST_F(QL5SuperValueTest, DisabledHandlerAndLocks)
{
    TForm f, g;
    SuperValueHandler()->SetEnabled(false);
    // A disabled handler returns false without calling a single validator.
    EXPECT_FALSE(TQLSuperValue::Update(&f));
    EXPECT_TRUE(f.Calls.isEmpty());
    SuperValueHandler()->SetEnabled(true);
    SuperValueHandler()->LockRoot(&f);
    try {
        // Only one root can hold the lock. The exception names the class and the name of the form
        // that holds it.
        SuperValueHandler()->LockRoot(&g);
        FAIL();
    } catch (const ESuperValue& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SuperValueHandler is locked with TForm: Formular"));
    }
    SuperValueHandler()->UnLockRoot();
    // BeginUpdate needs a locked root, and the lock was released just before.
    EXPECT_THROW(SuperValueHandler()->BeginUpdate(), ESuperValue);
}

TEST_F(QL5SuperValueTest, ValidationErrorsBecomeStrictErrors)
{
    TForm f;
    // The run catches this exception and turns its text into a strict error of the value. The
    // validator never sets its result, and A stays invalid.
    f.ValidateA = [](TQLSuperValue*, bool&) { throw ESVInvalid(QStringLiteral("ungültig")); };
    TQLSuperValue::UpdateAll(&f);
    ASSERT_GE(f.FMessages.Count(), 1);
    EXPECT_EQ(f.FMessages.GetListItem(0)->Message(), QStringLiteral("ungültig"));
    EXPECT_EQ(f.FMessages.GetListItem(0)->State(), msStrictError);
    EXPECT_FALSE(f.FA->IsValid());
}
