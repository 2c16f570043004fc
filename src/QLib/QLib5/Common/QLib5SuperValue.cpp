/*
 * Runs validation rounds over a tree of nodes. A change or an explicit bracket locks a root in the
 * single handler and raises a counter; the first bracket resets the values below the root, and
 * closing the last one runs Resolve. Resolve repeats passes of ValidateObject until nothing is
 * invalid or no progress is possible, offers the messages to the application and calls TakeOver or
 * Reject on the values. Validation events answer through the CheckAbort family, which orders
 * dependencies, and the message methods, which write to the handler's list. Brackets must be
 * closed as often as they are opened.
 */
#include "QLib/QLib5/Common/QLib5SuperValue.h"

#include "QLib/QLib5/Common/QLib5IO.h"
#include "QLib/QLib5/Common/QLib5Utils.h"
#include "QLib/RTL/RtlFormatSettings.h"

#include <algorithm>
#include <unordered_set>

namespace QLib5SuperValue {

using QLib5Classes::TQLCustomObject;
using QLib5Rtti::TTypeKind;

namespace {
std::unique_ptr<TQLSuperValueHandler>& HandlerSlot()
{
    static std::unique_ptr<TQLSuperValueHandler> h;
    return h;
}
TQLSuperValueHandler& H()
{
    auto& h = HandlerSlot();
    // An empty slot is filled here, also after FreeSuperValueHandler; the new handler starts
    // enabled, unlocked and without event functions.
    if (!h)
        h = std::make_unique<TQLSuperValueHandler>();
    return *h;
}
bool Contains(const TErrorIDs& AList, int32_t AID)
{
    return std::find(AList.begin(), AList.end(), AID) != AList.end();
}
}

TQLSuperValueHandler* SuperValueHandler()
{
    return &H();
}

// Pointers obtained earlier from SuperValueHandler dangle after this; the next call creates a
// different object.
void FreeSuperValueHandler()
{
    HandlerSlot().reset();
}

// ---- the value -----------------------------------------------------------------------
TQLSuperValue::TQLSuperValue(TQLCustomNode* AOwner)
{
    Init(AOwner);
}
TQLSuperValue::TQLSuperValue(TQLCustomNode* AOwner, TQLValidateEvent AValidateEvent)
{
    Init(AOwner);
    OnValidate = std::move(AValidateEvent);
}
TQLSuperValue::TQLSuperValue(TQLCustomNode* AOwner, const QString& ACaption, TQLValidateEvent AValidateEvent)
{
    Init(AOwner);
    FCaption = ACaption;
    OnValidate = std::move(AValidateEvent);
}
TQLSuperValue::TQLSuperValue(TQLCustomNode* AOwner, bool AAllowUserChange, TQLValidateEvent AValidateEvent)
{
    Init(AOwner);
    if (AAllowUserChange) {
        // Both sets get the flag, because PrepareValidation copies the current states over the
        // prepared ones at the start of a round.
        FPrepareStates.Include(svsAllowUserChange);
        FCurrentStates.Include(svsAllowUserChange);
    }
    OnValidate = std::move(AValidateEvent);
}
TQLSuperValue::TQLSuperValue(TQLCustomNode* AOwner, const QString& ACaption, bool AAllowUserChange,
                             TQLValidateEvent AValidateEvent)
    : TQLSuperValue(AOwner, AAllowUserChange, std::move(AValidateEvent))
{
    FCaption = ACaption;
}

void TQLSuperValue::Init(TQLCustomNode* AOwner)
{
    FOwner = AOwner;
    if (FOwner)
        FOwner->EnsureSuperValueList()->Add(this);
}

// Leaves the owner's list so that no dead pointer stays there. A list that is being destroyed has
// already called ClearOwner, which skips this step.
TQLSuperValue::~TQLSuperValue()
{
    if (FOwner && FOwner->SuperValueList())
        FOwner->SuperValueList()->Delete(this);
    FCurrentErrorIDs.clear();
    FPrepareErrorIDs.clear();
}

// Writes the prepared side and marks the value as changed, without opening a bracket. It takes
// effect when the running round is taken over; what is set between rounds is overwritten, since
// PrepareValidation copies the current states into FPrepareStates.
void TQLSuperValue::SetPrepareState(TQLSVState AState, bool AValue)
{
    FPrepareStates.Set(AState, AValue);
    FUpdateStates.Include(svusChanged);
}

// Opens the bracket for one change. EndChange may follow only after a true result; false means the
// value is disabled, and no bracket is left open.
bool TQLSuperValue::BeginChange()
{
    TQLSuperValueHandler& h = H();
    // From svhsValidation on this test is dropped, so a validation event can also write disabled
    // values.
    if (h.State() < svhsValidation && !Enabled())
        return false;
    if (!h.IsLocked() && FOwner)
        h.LockRoot(FOwner->GetUpdateRoot());
    h.BeginUpdate();
    // This has to follow BeginUpdate, which resets the change flags when it opens the outermost
    // bracket. A second change in the same round finds the flag set and keeps what was prepared.
    if (!IsChanged())
        InitPrepareValue();
    return true;
}

void TQLSuperValue::EndChange()
{
    TQLSuperValueHandler& h = H();
    // The flags must be complete before EndUpdate, since closing the outermost bracket runs the
    // whole round inside that call.
    FUpdateStates.Include(svusChanged);
    // A change from outside the passes counts as the user's and switches auto mode off; a value
    // written by a validation event keeps its mode.
    if (h.State() < svhsValidation) {
        if (FCurrentStates.Has(svsAutoMode))
            FPrepareStates.Exclude(svsAutoMode);
        FUpdateStates.Include(svusUserChanged);
    }
    h.EndUpdate();
}

void TQLSuperValue::SetIsChanged(bool AValue)
{
    if (AValue) {
        if (BeginChange())
            EndChange();
    } else {
        FUpdateStates.Exclude(svusChanged);
    }
}

// Uses the same bracket as BeginChange without the Enabled test, and does not end with EndChange,
// which could take the auto mode flag out again.
void TQLSuperValue::SetAutoMode(bool AValue)
{
    if (AValue == AutoMode())
        return;
    TQLSuperValueHandler& h = H();
    if (!h.IsLocked() && FOwner)
        h.LockRoot(FOwner->GetUpdateRoot());
    h.BeginUpdate();
    if (!IsChanged())
        InitPrepareValue();
    FPrepareStates.Set(svsAutoMode, AValue);
    FUpdateStates.Include(svusChanged);
    if (h.State() < svhsValidation)
        FUpdateStates.Include(svusUserChanged);
    h.EndUpdate();
}

// Resets the value for a round. The old flags are saved for Reject, and checked and valid are
// dropped so that the value is validated anew. svusInit survives until ClearInit, so events can
// recognise the first round with IsInit.
void TQLSuperValue::PrepareValidation(bool ASetChange)
{
    FPrevUpdateStates = FUpdateStates;
    FPrepareErrorIDs.clear();
    const bool wasInit = FUpdateStates.Has(svusInit);
    FUpdateStates = TQLSVUpdateStates{svusUpdating};
    if (wasInit)
        FUpdateStates.Include(svusInit);
    // Marked as changed, the value reads from its prepared side at once, so that side is filled
    // from the current one.
    if (ASetChange) {
        FUpdateStates.Include(svusChanged);
        InitPrepareValue();
    }
    FPrepareStates = FCurrentStates;
}

// A value can be validated several times in a round, so both flags start fresh for each run.
// Without an event the value is valid as it stands; an event that leaves its result at false asks
// for another try.
bool TQLSuperValue::DoValidate()
{
    FUpdateStates.Exclude(svusValidateChanged);
    FSilendMode = false;
    if (!OnValidate)
        return true;
    bool valid = false;
    OnValidate(this, valid);
    return valid;
}

// Dropping svusUpdating first makes IsPrepare false, so code called from OnChange reads the
// current side. The owner is notified even if the value did not change.
void TQLSuperValue::TakeOver()
{
    FUpdateStates.Exclude(svusUpdating);
    FCurrentStates = FPrepareStates;
    FCurrentErrorIDs = FPrepareErrorIDs;
    FPrepareErrorIDs.clear();
    if (IsChanged() && OnChange)
        OnChange(this);
    if (FOwner)
        FOwner->Change(FOwner, QLib5Classes::cmChange, -1, QString());
}

// With svusChanged gone, reads use the current side again. The prepared states and error IDs can
// stay, because PrepareValidation replaces them when the next round begins.
void TQLSuperValue::Reject()
{
    FUpdateStates = FPrevUpdateStates;
    FUpdateStates.Exclude(svusChanged);
}

// Turns the event's result into flags. True sets checked and valid; false sets neither, so the
// value stays open for a later try. ESVInvalid is caught before its base Exception: it becomes a
// strict error, which stops the passes. Other exceptions also mark the value as checked but not
// valid and go on to Resolve.
void TQLSuperValue::Validate()
{
    if (IsChecked())
        return;
    try {
        if (DoValidate()) {
            FUpdateStates.Include(svusChecked);
            FUpdateStates.Include(svusValid);
        }
    } catch (const ESVInvalid& e) {
        StrictError(e.Message());
    } catch (const Exception& e) {
        FUpdateStates.Include(svusChecked);
        StrictError(e.Message());
        throw;
    }
}

QString TQLSuperValue::ValueToText(const TValue& AValue)
{
    const QLib5Rtti::TRttiType* t = ValueType();
    if (!t)
        return QString();
    switch (t->Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
        return QString::number(AValue.AsInt64());
    case TTypeKind::tkChar: case TTypeKind::tkWChar: case TTypeKind::tkString: case TTypeKind::tkLString:
    case TTypeKind::tkWString: case TTypeKind::tkUString:
        return AValue.AsString();
    case TTypeKind::tkEnumeration: {
        const int64_t i = AValue.AsInt64();
        // An ordinal outside the name table is printed as a number: with three names, 2 gives the
        // third name and 3 gives "3".
        return i >= 0 && i < t->EnumNames.size() ? t->EnumNames.at(qsizetype(i)) : QString::number(i);
    }
    case TTypeKind::tkFloat:
        return FloatToStrF(AValue.AsFloat(), 2);
    case TTypeKind::tkClass:
        return AValue.Obj ? AValue.Obj->ClassName() : QStringLiteral("nil");
    default:
        return QString();
    }
}

// Finds the owner's property that returns this object, which is how a value learns its name. The
// type tests come before Get, so getters of properties that cannot hold this value are not run.
const QLib5Rtti::TRttiProperty* TQLSuperValue::HoldingProperty()
{
    if (!FOwner)
        return nullptr;
    for (const auto* p : FOwner->ClassType()->AllProperties())
        if (p->Type && p->Type->IsClass() && ClassType()->InheritsFrom(p->Type) && p->Get(FOwner).Obj == this)
            return p;
    return nullptr;
}

QString TQLSuperValue::Name()
{
    const auto* p = HoldingProperty();
    return p ? p->Name : ClassName();
}

// Derived once and then kept in FCaption: the caption attribute, else the property name, else the
// class name. Setting an empty caption makes the next call derive it again.
QString TQLSuperValue::GetCaption()
{
    if (!FCaption.isEmpty())
        return FCaption;
    const auto* p = HoldingProperty();
    if (p) {
        const auto* c = p->Attribute<QLib5Rtti::CaptionAttribute>();
        FCaption = c ? c->Caption : p->Name;
    } else {
        FCaption = ClassName();
    }
    return FCaption;
}

void TQLSuperValue::SetCaption(const QString& AValue)
{
    FCaption = AValue;
    FUpdateStates.Include(svusChanged);
}

QString TQLSuperValue::Description()
{
    const auto* p = HoldingProperty();
    const auto* d = p ? p->Attribute<QLib5Rtti::DescriptionAttribute>() : nullptr;
    return d ? d->Description : QString();
}

bool TQLSuperValue::BeginUpdate(TQLCustomNode* ARoot)
{
    return H().BeginUpdate(ARoot);
}
bool TQLSuperValue::Update(TQLCustomNode* ARoot)
{
    return H().Update(ARoot);
}
bool TQLSuperValue::UpdateAll(TQLCustomNode* ARoot)
{
    return H().UpdateAll(ARoot);
}
bool TQLSuperValue::EndUpdate()
{
    return H().EndUpdate();
}
bool TQLSuperValue::BeginUpdate()
{
    TQLSuperValueHandler& h = H();
    if (!h.IsLocked() && FOwner)
        h.LockRoot(FOwner->GetUpdateRoot());
    return h.BeginUpdate();
}

void TQLSuperValue::Info(const QString& AMessage)
{
    if (!FSilendMode)
        H().CreateMessage(this, msInfo, false, AMessage);
}
void TQLSuperValue::Question(const QString& AMessage)
{
    if (!FSilendMode)
        H().CreateMessage(this, msQuestion, false, AMessage);
}
void TQLSuperValue::Warning(const QString& AMessage)
{
    if (!FSilendMode)
        H().CreateMessage(this, msWarning, false, AMessage);
}
// An ID already recorded by the last round taken over is hidden, so a lasting error shows up once.
// ID 5 is visible in round one and hidden in round two; if round three does not report it, round
// four shows it again. Silent mode drops the message but still records the ID.
void TQLSuperValue::Error(int32_t AErrorID, const QString& AMessage)
{
    if (!FSilendMode)
        H().CreateMessage(this, msError, Contains(FCurrentErrorIDs, AErrorID), AMessage);
    FPrepareErrorIDs.push_back(AErrorID);
}
void TQLSuperValue::StrictError(const QString& AMessage)
{
    H().CreateMessage(this, msStrictError, false, AMessage);
}

// True means the other value is not valid yet and the calling event should return with AValid
// false, to be run again later. If the other value is ready but changed, svusValidateChanged notes
// that this value needs recalculating. Null does not block.
bool TQLSuperValue::CheckAbort(TQLSuperValue* ASuperValue)
{
    if (!ASuperValue)
        return false;
    if (ASuperValue->IsInvalid())
        return true;
    if (ASuperValue->IsChanged())
        FUpdateStates.Include(svusValidateChanged);
    return false;
}

bool TQLSuperValue::CheckAbort(const std::vector<TQLSuperValue*>& ASuperValues)
{
    for (TQLSuperValue* v : ASuperValues)
        if (CheckAbort(v))
            return true;
    return false;
}

bool TQLSuperValue::CheckAbort(TQLSuperValueList* ASuperValueList)
{
    if (!ASuperValueList)
        return false;
    for (int i = 0; i < ASuperValueList->Count(); ++i)
        if (CheckAbort(ASuperValueList->GetSuperValue(i)))
            return true;
    return false;
}

bool TQLSuperValue::CheckAbort(TQLCustomNode* ANode)
{
    if (!ANode)
        return false;
    if (!ANode->Valid())
        return true;
    if (ANode->Changed())
        FUpdateStates.Include(svusValidateChanged);
    return false;
}

// Lets an event return early when nothing it depends on has changed: AValid becomes true and the
// old value stands. It belongs after the dependency checks, because it decides on the mark they
// leave in svusValidateChanged.
bool TQLSuperValue::CheckAbort(bool& AValid)
{
    if (IsChanged())
        FUpdateStates.Include(svusValidateChanged);
    if (FUpdateStates.Has(svusValidateChanged))
        return false;
    AValid = true;
    return true;
}

// Say the event of A passes B. While B is invalid, A stays invalid and is retried. With B valid
// and changed the result is false, and A is recalculated. With both unchanged, A is accepted as it
// is.
bool TQLSuperValue::CheckAbort(bool& AValid, const std::vector<TQLSuperValue*>& ASuperValues)
{
    if (CheckAbort(ASuperValues)) {
        AValid = false;
        return true;
    }
    return CheckAbort(AValid);
}

bool TQLSuperValue::CheckAbort(bool& AValid, TQLSuperValue* ASuperValue)
{
    if (CheckAbort(ASuperValue)) {
        AValid = false;
        return true;
    }
    return CheckAbort(AValid);
}

// In manual mode the value is accepted as entered and the event can return; in auto mode false
// lets it go on and calculate.
bool TQLSuperValue::CheckAutoMode(bool& AValid)
{
    if (AutoMode())
        return false;
    AValid = true;
    return true;
}

void TQLSuperValue::RegisterRtti()
{
    using namespace QLib5Rtti;
    // The names stand in the order of the enumerators, because a name is looked up by ordinal, as
    // in ValueToText; a new enumerator needs its name at the same position.
    MakeEnumType(TEnumType<TQLSVState>::Get(), QStringLiteral("QLib5SuperValue.TQLSVState"),
                 {QStringLiteral("svsEnabled"), QStringLiteral("svsVisible"), QStringLiteral("svsDefault"),
                  QStringLiteral("svsAutoMode"), QStringLiteral("svsAllowUserChange")});
    RegisterType(TEnumType<TQLSVState>::Get());
    MakeSetType(TSetType<TQLSVStates>::Get(), QStringLiteral("QLib5SuperValue.TQLSVStates"), &TEnumType<TQLSVState>::Get(), 1);
    RegisterType(TSetType<TQLSVStates>::Get());
    MakeEnumType(TEnumType<TQLSVUpdateState>::Get(), QStringLiteral("QLib5SuperValue.TQLSVUpdateState"),
                 {QStringLiteral("svusInit"), QStringLiteral("svusUpdating"), QStringLiteral("svusChecked"),
                  QStringLiteral("svusValid"), QStringLiteral("svusChanged"), QStringLiteral("svusUserChanged"),
                  QStringLiteral("svusValidateChanged")});
    RegisterType(TEnumType<TQLSVUpdateState>::Get());
    MakeSetType(TSetType<TQLSVUpdateStates>::Get(), QStringLiteral("QLib5SuperValue.TQLSVUpdateStates"),
                &TEnumType<TQLSVUpdateState>::Get(), 1);
    RegisterType(TSetType<TQLSVUpdateStates>::Get());
    MakeEnumType(TEnumType<TQLMessageState>::Get(), QStringLiteral("QLib5SuperValue.TQLMessageState"),
                 {QStringLiteral("msNone"), QStringLiteral("msInfo"), QStringLiteral("msQuestion"),
                  QStringLiteral("msWarning"), QStringLiteral("msError"), QStringLiteral("msStrictError")});
    RegisterType(TEnumType<TQLMessageState>::Get());

    TClassBuilder<TQLSuperValue, TObject>(QStringLiteral("QLib5SuperValue.TQLSuperValue"))
        .Factory([](TObject* p) -> TObject* { return new TQLSuperValue(dynamic_cast<TQLCustomNode*>(p)); })
        .Field<&TQLSuperValue::FOwner>(QStringLiteral("FOwner"), {Attr<OwnerAttribute>()})
        .Field<&TQLSuperValue::FSilendMode>(QStringLiteral("FSilendMode"))
        .Field<&TQLSuperValue::FMinPass>(QStringLiteral("FMinPass"), {IO()})
        .Field<&TQLSuperValue::FSortIndex>(QStringLiteral("FSortIndex"), {IO()})
        .Field<&TQLSuperValue::FUpdateStates>(QStringLiteral("FUpdateStates"), {IO()})
        .Field<&TQLSuperValue::FPrevUpdateStates>(QStringLiteral("FPrevUpdateStates"), {IO()})
        .Field<&TQLSuperValue::FPrepareStates>(QStringLiteral("FPrepareStates"), {IO()})
        .Field<&TQLSuperValue::FCurrentStates>(QStringLiteral("FCurrentStates"), {IO()})
        .Field<&TQLSuperValue::FDisplayFormat>(QStringLiteral("FDisplayFormat"), {IO()})
        .Field<&TQLSuperValue::FCaption>(QStringLiteral("FCaption"), {IO()})
        .Field<&TQLSuperValue::FCurrentErrorIDs>(QStringLiteral("FCurrentErrorIDs"), {IO()})
        .Field<&TQLSuperValue::FPrepareErrorIDs>(QStringLiteral("FPrepareErrorIDs"), {IO()})
        .PreLoad(&TQLSuperValue::RTTI_PreLoad)
        .PreSave(&TQLSuperValue::RTTI_PreSave)
        .Register();
}

// ---- the list --------------------------------------------------------------------------
TQLSuperValueList::~TQLSuperValueList()
{
    // Entries are taken out and their owner link is cut before deletion; otherwise each destructor
    // would return through the owner to this half-destroyed list.
    TQLArray<TQLSuperValue*> values = FList;
    FList.Clear();
    for (int i = 0; i < values.Count(); ++i) {
        values[i]->ClearOwner();
        delete values[i];
    }
}

// Inserts behind entries with the same index, so equal ones keep the order of adding: with indexes
// 0, 0 and 5, a new 0 goes to position 2. Init calls this while the value's index is still 0.
void TQLSuperValueList::Add(TQLSuperValue* ASuperValue)
{
    int i = 0;
    while (i < FList.Count() && FList[i]->SortIndex() <= ASuperValue->SortIndex())
        ++i;
    FList.Insert(i, ASuperValue);
}

void TQLSuperValueList::Delete(TQLSuperValue* ASuperValue)
{
    for (int i = FList.Count() - 1; i >= 0; --i)
        if (FList[i] == ASuperValue)
            FList.Delete(i);
}

void TQLSuperValueList::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLSuperValueList, TObject>(QStringLiteral("QLib5SuperValue.TQLSuperValueList"))
        .Factory(QLib5Rtti::PlainFactory<TQLSuperValueList>())
        .RawField([] {
            QLib5Rtti::TRttiField f;
            f.Name = QStringLiteral("FList");
            f.Type = &TQLSuperValue::StaticClass();
            f.EachObject = [](const void* i, const std::function<void(TObject*)>& fn) {
                const auto* self = static_cast<const TQLSuperValueList*>(static_cast<const TObject*>(i));
                for (int k = 0; k < self->Count(); ++k)
                    fn(self->GetSuperValue(k));
            };
            return f;
        }())
        .Register();
}

// ---- messages --------------------------------------------------------------------------
TQLMessage::TQLMessage(TQLSuperValue* ASuperValue, bool AHidden, const QString& AMessage, TQLMessageState AState)
    : FState(AState), FMessage(AMessage), FHidden(AHidden), FSender(ASuperValue)
{
    // The caption joins owner name and value caption, for example "Wall: Height"; a message from
    // the handler itself has no value and is captioned SYSTEM.
    if (ASuperValue)
        FCaption = (ASuperValue->Owner() ? ASuperValue->Owner()->Name() : QString()) + QStringLiteral(": ")
                   + ASuperValue->Caption();
    else
        FCaption = QStringLiteral("SYSTEM");
}

TQLMessage::TQLMessage(void* ASender, bool AHidden, const QString& AMessage, const QString& ACaption,
                       TQLMessageState AState)
    : FState(AState), FCaption(ACaption), FMessage(AMessage), FHidden(AHidden), FSender(ASender)
{
}

void TQLMessage::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLMessage, TQLCustomNode>(QStringLiteral("QLib5SuperValue.TQLMessage"))
        .Factory(QLib5Rtti::ParentFactory<TQLMessage, TQLCustomNode>())
        .Field<&TQLMessage::FState>(QStringLiteral("FState"), {QLib5Rtti::IO()})
        .Field<&TQLMessage::FCaption>(QStringLiteral("FCaption"), {QLib5Rtti::IO()})
        .Field<&TQLMessage::FMessage>(QStringLiteral("FMessage"), {QLib5Rtti::IO()})
        .Field<&TQLMessage::FHidden>(QStringLiteral("FHidden"), {QLib5Rtti::IO()})
        .Field<&TQLMessage::FSender>(QStringLiteral("FSender"), {QLib5Rtti::IO()})
        .Register();
}

int TQLMessageList::GetMessageCount(TQLMessageState AState)
{
    int n = 0;
    for (TQLMessage* m : *this)
        if (m->State() == AState)
            ++n;
    return n;
}

TQLMessage* TQLMessageList::AddState(void* ASender, const QString& ACaption, const QString& AMessage,
                                     TQLMessageState AState)
{
    return Add(new TQLMessage(ASender, false, AMessage, ACaption, AState));
}
TQLMessage* TQLMessageList::AddInfo(void* s, const QString& c, const QString& m) { return AddState(s, c, m, msInfo); }
TQLMessage* TQLMessageList::AddQuestion(void* s, const QString& c, const QString& m) { return AddState(s, c, m, msQuestion); }
TQLMessage* TQLMessageList::AddWarning(void* s, const QString& c, const QString& m) { return AddState(s, c, m, msWarning); }
TQLMessage* TQLMessageList::AddError(void* s, const QString& c, const QString& m) { return AddState(s, c, m, msError); }
TQLMessage* TQLMessageList::AddStrictError(void* s, const QString& c, const QString& m) { return AddState(s, c, m, msStrictError); }

// Looks only at the sender's last message in the list, which is deleted if its state is in the
// set. Earlier messages of the same sender stay in either case.
void TQLMessageList::DeleteMessage(void* ASender, TQLMessageStates AMessageStates)
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        TQLMessage* m = GetListItem(i);
        if (m->Sender() == ASender) {
            if (AMessageStates.Has(m->State()))
                Delete(i);
            return;
        }
    }
}

void TQLMessageList::RegisterRtti()
{
    QLib5Classes::TQLListNode<TQLMessage>::RegisterRtti();
    QLib5Rtti::TClassBuilder<TQLMessageList, QLib5Classes::TQLListNode<TQLMessage>>(
        QStringLiteral("QLib5SuperValue.TQLMessageList"))
        .Factory(QLib5Rtti::ParentFactory<TQLMessageList, TQLCustomNode>())
        .Register();
}

// ---- the handler -------------------------------------------------------------------------
TQLSuperValueHandler::TQLSuperValueHandler() : FUpdateMessageList(std::make_unique<TQLMessageList>()) {}
TQLSuperValueHandler::~TQLSuperValueHandler() = default;

// Ties the handler to one root. A second lock throws, so callers ask IsLocked or unlock first;
// locking null leaves the handler unlocked.
bool TQLSuperValueHandler::LockRoot(TQLCustomNode* ARoot)
{
    if (!FEnabled)
        return false;
    if (FRoot)
        throw ESuperValue(Exception::Fmt(QStringLiteral("SuperValueHandler is locked with %s: %s"), FRoot->ClassName(),
                                         FRoot->Name()));
    FRoot = ARoot;
    return true;
}

bool TQLSuperValueHandler::BeginUpdate(TQLCustomNode* ARoot)
{
    if (!FEnabled)
        return false;
    UnLockRoot();
    LockRoot(ARoot);
    return BeginUpdate();
}

bool TQLSuperValueHandler::BeginUpdate()
{
    if (!FEnabled)
        return false;
    if (!FRoot)
        throw ESuperValue(QStringLiteral("SuperValueHandler not locked"));
    ++FUpdateCount;
    // Only the outermost bracket prepares the tree; inner ones raise the counter and leave
    // prepared values alone. The root's BeginUpdate is matched by its EndUpdate at the end of
    // Resolve.
    if (FUpdateCount == 1) {
        FRoot->BeginUpdate();
        TQLCustomObject::DisableUpdate();
        FState = svhsBeginUpdate;
        FUpdateMessageList->DeleteAll();
        PrepareNode(FRoot, FIsUpdateAll);
        TQLCustomObject::EnableUpdate();
    }
    return true;
}

bool TQLSuperValueHandler::EndUpdate()
{
    if (!FEnabled)
        return false;
    bool r = false;
    try {
        // Resolve runs while the counter is still 1. A change made by a validation event raises it
        // to 2 and back to 1, and so does not start a second Resolve inside the first.
        if (FUpdateCount == 1)
            r = Resolve();
    } catch (...) {
        if (FUpdateCount > 0)
            --FUpdateCount;
        throw;
    }
    if (FUpdateCount > 0)
        --FUpdateCount;
    return r;
}

bool TQLSuperValueHandler::Update(TQLCustomNode* ARoot)
{
    if (!FEnabled)
        return false;
    FUpdateCount = 0;
    BeginUpdate(ARoot);
    return EndUpdate();
}

// BeginUpdate passes FIsUpdateAll to PrepareNode, which then marks the values as changed. The flag
// is reset on both ways out, or later plain updates would recalculate everything too.
bool TQLSuperValueHandler::UpdateAll(TQLCustomNode* ARoot)
{
    if (!FEnabled)
        return false;
    FIsUpdateAll = true;
    bool r = false;
    try {
        r = Update(ARoot);
    } catch (...) {
        FIsUpdateAll = false;
        throw;
    }
    FIsUpdateAll = false;
    return r;
}

void TQLSuperValueHandler::CreateMessage(TQLSuperValue* ASuperValue, TQLMessageState AState, bool AHidden,
                                         const QString& AMessage)
{
    FUpdateMessageList->Add(new TQLMessage(ASuperValue, AHidden, AMessage, AState));
    if (AState == msStrictError)
        FAbort = true;
}

void TQLSuperValueHandler::PrepareNode(TQLCustomNode* ANode, bool ASetChange)
{
    if (!ANode)
        return;
    ANode->PrepareValidation(ASetChange);
    if (auto* list = ANode->SuperValueList())
        for (int i = 0; i < list->Count(); ++i)
            list->GetSuperValue(i)->PrepareValidation(ASetChange);
    for (int32_t i = 0; i < ANode->GetCount(); ++i)
        PrepareNode(ANode->GetItem(i), ASetChange);
}

void TQLSuperValueHandler::ForEachValue(TQLCustomNode* ANode, const std::function<void(TQLSuperValue*)>& AFn)
{
    if (!ANode)
        return;
    if (auto* list = ANode->SuperValueList())
        for (int i = 0; i < list->Count(); ++i)
            AFn(list->GetSuperValue(i));
    for (int32_t i = 0; i < ANode->GetCount(); ++i)
        ForEachValue(ANode->GetItem(i), AFn);
}

void TQLSuperValueHandler::ValidateObject(TQLCustomNode* ANode)
{
    if (!ANode || ANode->Valid())
        return;
    bool selfChanged = false;
    if (auto* list = ANode->SuperValueList()) {
        // Every examination of an unchecked value counts as checked, every
        // deferral or failure as invalid, also when a restart of the scan
        // takes the value again; the passes end on these counts.
        bool selfValid = true;
        // Entries before front are valid, i is the one being examined. Take A, B, C where A needs
        // C. A fails, B changes places with it, then C does, giving B, C, A with front at 2.
        // Something moved, so the scan restarts at A, which now succeeds. That makes 4 checked and
        // 1 invalid, so the node stays open until the next pass finds nothing left to check.
        int front = 0;
        int i = 0;
        bool moved = false;
        for (;;) {
            if (FAbort)
                break;
            if (i >= list->Count()) {
                if (moved && front < list->Count()) {
                    // Values that failed are tried again after their neighbours.
                    i = front;
                    moved = false;
                    continue;
                }
                break;
            }
            TQLSuperValue* sv = list->GetSuperValue(i);
            // Set by Resolve after a pass that got nowhere; it lifts the deferral of the values
            // reached from then on.
            if (FResetMinPass)
                sv->FMinPass = 0;
            bool invalid = false;
            if (!sv->IsChecked()) {
                ++FCheckedCount;
                FMinPass = std::max(FMinPass, sv->FMinPass);
                if (FPassCount < sv->FMinPass) {
                    invalid = true;   // deferred to a later pass
                } else {
                    sv->Validate();
                    invalid = !sv->IsValid();
                }
                if (invalid) {
                    ++FInvalidCount;
                    selfValid = false;
                }
            } else {
                invalid = !sv->IsValid();
            }
            if (sv->IsChanged())
                selfChanged = true;
            if (!invalid) {
                if (i != front)
                    list->Exchange(i, front);
                ++front;
                moved = true;
            }
            ++i;
        }
        // What is left over waits for the next pass. FMinPass outlives the round: a value left
        // over in pass 0 gets 1, so the next round does not try it in pass 0 either, but defers it
        // to pass 1.
        for (int k = front; k < list->Count(); ++k) {
            TQLSuperValue* sv = list->GetSuperValue(k);
            if (sv->FMinPass <= FPassCount)
                sv->FMinPass = FPassCount + 1;
        }
        // After an abort, or with a value that is checked but not valid, selfValid can still be
        // true while entries remain behind front, so both are tested.
        ANode->SetSelfValid(selfValid && front == list->Count());
    } else {
        ANode->SetSelfValid(true);
    }
    bool childsValid = true;
    bool childsChanged = false;
    for (int32_t i = 0; i < ANode->GetCount() && !FAbort; ++i) {
        if (ANode->GetIsItemValid(i)) {
            TQLCustomNode* c = ANode->GetItem(i);
            ValidateObject(c);
            if (c) {
                childsChanged = childsChanged || c->Changed();
                childsValid = childsValid && c->Valid();
            }
        } else {
            // Raising both counts keeps their difference, so an item of this kind does not look
            // like progress to Resolve.
            childsValid = false;
            ++FInvalidCount;
            ++FCheckedCount;
        }
    }
    ANode->SetChildsValid(childsValid);
    ANode->SetSelfChanged(selfChanged);
    ANode->SetChildsChanged(childsChanged);
}

bool TQLSuperValueHandler::Resolve()
{
    TQLCustomNode* root = FRoot;
    bool result = false;
    FState = svhsValidation;
    TQLCustomObject::DisableUpdate();
    struct TFinally {
        TQLSuperValueHandler* H;
        TQLCustomNode* Root;
        // Runs on every way out, also after an exception. Updates are enabled again before the
        // root is notified, and the lock goes last, so the root stays locked during these calls.
        // Exceptions are swallowed because one leaving a destructor would end the process.
        ~TFinally()
        {
            try {
                if (H->OnChange)
                    H->OnChange();
            } catch (...) {
            }
            TQLCustomObject::EnableUpdate();
            try {
                if (Root) {
                    Root->Change();
                    Root->EndUpdate();
                }
            } catch (...) {
            }
            H->FState = svhsNone;
            H->UnLockRoot();
        }
    } fin{this, root};

    const int64_t t0 = QLib5Utils::GetNanoSeconds();
    FPassCount = 0;
    FAbort = false;
    FResetMinPass = false;
    try {
        // A pass without invalid values ends the loop. So does one in which everything examined
        // failed and nothing was deferred, as a repeat would bring nothing new: two fresh values
        // that need each other stop after pass 0 with 2 checked and 2 invalid.
        do {
            FInvalidCount = 0;
            FCheckedCount = 0;
            FMinPass = 0;
            ValidateObject(root);
            // Everything may have failed only because it was deferred. A single open value with
            // FMinPass 2 is not tried in pass 0; the reset lets pass 1 try it instead of pass 2.
            if (FMinPass >= FPassCount && FInvalidCount == FCheckedCount)
                FResetMinPass = true;
            ++FPassCount;
        } while (!(FInvalidCount == 0 || (FMinPass < FPassCount && FInvalidCount == FCheckedCount) || FAbort)
                 && FPassCount < MaxPasses);
    } catch (...) {
        // an error inside the passes ends them; it is not passed on
    }
    FValidateTime = QLib5Utils::NanoToSeconds(QLib5Utils::GetNanoSeconds() - t0);
    if (FInvalidCount > 0)
        CreateMessage(nullptr, msStrictError, false,
                      QStringLiteral("Interner Fehler: Änderung kann nicht aufgelöst werden."));

    // Accepting is the default: without messages, or without an OnShowMessages function, the round
    // is taken over whatever the passes found.
    bool takeOver = true;
    if (FUpdateMessageList->GetCount() > 0 && OnShowMessages)
        OnShowMessages(*FUpdateMessageList, takeOver);
    if (takeOver) {
        FState = svhsTakeOver;
        // Values are taken over one by one, yet an OnChange listener reads new values everywhere
        // through Get, since a changed value still waiting returns its prepared side.
        ForEachValue(root, [&](TQLSuperValue* sv) {
            sv->TakeOver();
            sv->ClearInit();
            FUpdateMessageList->DeleteMessage(sv, TQLMessageStates{msQuestion});
        });
        // The first property of the root typed as a message list is loaded with the messages; the
        // search ends there even if it holds no object.
        if (root)
            for (const auto* p : root->ClassType()->AllProperties())
                if (p->Type && p->Type->InheritsFrom(&TQLMessageList::StaticClass())) {
                    if (auto* target = dynamic_cast<TQLMessageList*>(p->Get(root).Obj)) {
                        target->BeginUpdate();
                        try {
                            target->Clear();
                            target->LoadFromObject(FUpdateMessageList.get());
                        } catch (...) {
                            target->EndUpdate();
                            throw;
                        }
                        target->EndUpdate();
                    }
                    break;
                }
        result = true;
    } else {
        FState = svhsReject;
        // ClearInit has to follow Reject, which brings back the saved flags and possibly svusInit
        // with them.
        ForEachValue(root, [](TQLSuperValue* sv) {
            sv->Reject();
            sv->ClearInit();
        });
        result = false;
    }
    return result;
}

// ---- registration --------------------------------------------------------------------------
void RegisterSuperValues()
{
    // The enum types and the base class come before the typed values built on them; the last call
    // makes sure the handler exists.
    TQLSuperValue::RegisterRtti();
    TQLIntegerValue::RegisterRtti(QStringLiteral("QLib5SuperValue.TQLTypedSuperValue<System.Integer>"));
    TQLFloatValue::RegisterRtti(QStringLiteral("QLib5SuperValue.TQLTypedSuperValue<System.Double>"));
    TQLBooleanValue::RegisterRtti(QStringLiteral("QLib5SuperValue.TQLTypedSuperValue<System.Boolean>"));
    TQLStringValue::RegisterRtti(QStringLiteral("QLib5SuperValue.TQLTypedSuperValue<System.string>"));
    TQLSuperValueList::RegisterRtti();
    TQLMessage::RegisterRtti();
    TQLMessageList::RegisterRtti();
    H();
}

}
