/*
 * Gives each value two sides, current and prepared, and a set of update flags that decides which
 * side a read returns. TQLTypedSuperValue adds the data of a concrete type to the states, messages
 * and dependency checks of TQLSuperValue, and TQLSuperValueList ties the values to their node.
 * TQLSuperValueHandler holds what a round shares: the locked root, the bracket counter, the pass
 * counts and the message list. Setters go through BeginChange and EndChange, so outside an open
 * bracket a single Set runs a complete round before it returns.
 */
#pragma once
// Super values: validated values of a generation-5 node. A change opens an
// update of the tree below the node's update root; when the outermost
// update ends, the one handler validates every value in passes, collects
// messages, lets the application accept or reject, and takes over or
// restores the prepared states.
#include "QLib/QLib5/Common/QLib5Classes.h"
#include "QLib/QLib4/Common/QLib5Types.h"

#include <functional>
#include <vector>

namespace QLib5SuperValue {

using QLib5Classes::TQLCustomNode;
using QLib5Rtti::TObject;
using QLib5Rtti::TValue;

// The order counts: BeginChange and EndChange treat any state below svhsValidation as a change
// from outside the passes.
enum TQLSVHandlerState : uint8_t { svhsNone = 0, svhsBeginUpdate, svhsValidation, svhsTakeOver, svhsReject };
enum TQLSVState : uint8_t { svsEnabled = 0, svsVisible, svsDefault, svsAutoMode, svsAllowUserChange };
using TQLSVStates = QLib5Rtti::TQLSet<TQLSVState, uint8_t>;
// Updating and changed together select the prepared side. Checked without valid marks a value
// whose event threw; neither of the two means it is still open in this round.
enum TQLSVUpdateState : uint8_t {
    svusInit = 0, svusUpdating, svusChecked, svusValid, svusChanged, svusUserChanged, svusValidateChanged
};
using TQLSVUpdateStates = QLib5Rtti::TQLSet<TQLSVUpdateState, uint8_t>;
enum TQLMessageState : uint8_t { msNone = 0, msInfo, msQuestion, msWarning, msError, msStrictError };
using TQLMessageStates = QLib5Rtti::TQLSet<TQLMessageState, uint8_t>;
using TErrorIDs = std::vector<int32_t>;

// The handler throws ESuperValue when a root is locked twice or a bracket has no root. ESVInvalid
// is for validation events: Validate turns it into a strict error and does not pass it on.
FX_DECLARE_EXCEPTION(ESuperValue, Exception)
FX_DECLARE_EXCEPTION(ESVInvalid, ESuperValue)

class TQLSuperValue;
class TQLMessageList;
using TQLValidateEvent = std::function<void(TQLSuperValue* ASender, bool& AValid)>;
using TQLShowMessageEvent = std::function<void(TQLMessageList& AMessageList, bool& ATakeOver)>;
using TNotifyEvent = std::function<void(TObject* ASender)>;

class TQLSuperValue : public TObject {
    QL5_CLASS(TQLSuperValue)
public:
    explicit TQLSuperValue(TQLCustomNode* AOwner = nullptr);
    TQLSuperValue(TQLCustomNode* AOwner, TQLValidateEvent AValidateEvent);
    TQLSuperValue(TQLCustomNode* AOwner, const QString& ACaption, TQLValidateEvent AValidateEvent);
    // Pass a caption as a QString: a plain string literal in second place converts to bool and
    // picks this overload.
    TQLSuperValue(TQLCustomNode* AOwner, bool AAllowUserChange, TQLValidateEvent AValidateEvent);
    TQLSuperValue(TQLCustomNode* AOwner, const QString& ACaption, bool AAllowUserChange, TQLValidateEvent AValidateEvent);
    ~TQLSuperValue() override;
    static void RegisterRtti();

    // the value's type (none in the base)
    virtual const QLib5Rtti::TRttiType* ValueType() const { return nullptr; }
    virtual bool BeginChange();
    virtual void EndChange();
    // Empty here because the base holds no value; a class with data copies its current side to the
    // prepared one.
    virtual void InitPrepareValue() {}
    virtual void PrepareValidation(bool ASetChange);
    virtual bool DoValidate();
    virtual void TakeOver();
    virtual void Reject();
    virtual void ClearInit() { FUpdateStates.Exclude(svusInit); }
    virtual TValue GetValue() { return TValue(); }
    virtual void SetValue(const TValue&) {}
    virtual TValue GetCurrentValue() { return TValue(); }
    virtual TValue GetPrepareValue() { return TValue(); }
    virtual QString ValueToText(const TValue& AValue);
    virtual QString GetValueAsText() { return ValueToText(GetValue()); }
    virtual QString GetCurrentValueAsText() { return ValueToText(GetCurrentValue()); }
    virtual QString GetPrepareValueAsText() { return ValueToText(GetPrepareValue()); }
    virtual QString GetCaption();
    virtual void SetCaption(const QString& AValue);
    virtual void ClearValue() {}
    void RTTI_PreLoad(QLib5IO::TQLReader&, bool& ADone) { ADone = false; }
    void RTTI_PreSave(QLib5IO::TQLWriter&, bool& ADone) { ADone = false; }

    // class-level brackets of the handler
    static bool BeginUpdate(TQLCustomNode* ARoot);
    static bool Update(TQLCustomNode* ARoot);
    static bool UpdateAll(TQLCustomNode* ARoot);
    static bool EndUpdate();
    // locks the owner's update root and opens a bracket
    bool BeginUpdate();

    // messages of a validation event
    void Info(const QString& AMessage);
    void Question(const QString& AMessage);
    void Warning(const QString& AMessage);
    void Error(int32_t AErrorID, const QString& AMessage);
    void StrictError(const QString& AMessage);

    // dependency checks of a validation event
    bool CheckAbort(const std::vector<TQLSuperValue*>& ASuperValues);
    bool CheckAbort(TQLSuperValue* ASuperValue);
    bool CheckAbort(class TQLSuperValueList* ASuperValueList);
    bool CheckAbort(TQLCustomNode* ANode);
    bool CheckAbort(bool& AValid);
    bool CheckAbort(bool& AValid, const std::vector<TQLSuperValue*>& ASuperValues);
    bool CheckAbort(bool& AValid, TQLSuperValue* ASuperValue);
    bool CheckAutoMode(bool& AValid);
    void Validate();

    TQLCustomNode* Owner() const { return FOwner; }
    void ClearOwner() { FOwner = nullptr; }
    int32_t MinPass() const { return FMinPass; }
    // The first pass in which the value is tried. The handler raises it for values a pass leaves
    // invalid and may reset it to 0.
    void SetMinPass(int32_t AValue) { FMinPass = AValue; }
    int32_t SortIndex() const { return FSortIndex; }
    // Stores the number only; the place in the list is chosen when the value is added.
    void SetSortIndex(int32_t AValue) { FSortIndex = AValue; }
    bool SilentMode() const { return FSilendMode; }
    // Lasts for one run of the validation event, as DoValidate switches it off before each run.
    void SetSilentMode(bool AValue) { FSilendMode = AValue; }
    TQLSVUpdateStates UpdateStates() const { return FUpdateStates; }
    TQLSVStates CurrentStates() const { return FCurrentStates; }
    TQLSVStates PrepareStates() const { return FPrepareStates; }
    const TErrorIDs& CurrentErrorIDs() const { return FCurrentErrorIDs; }

    bool IsUpdating() const { return FUpdateStates.Has(svusUpdating); }
    bool IsValid() const { return FUpdateStates.Has(svusValid); }
    // Also true for a value that has not been validated yet in this round, not just for a failed
    // one.
    bool IsInvalid() const { return !IsValid(); }
    bool IsChecked() const { return FUpdateStates.Has(svusChecked); }
    bool IsChanged() const { return FUpdateStates.Has(svusChanged); }
    void SetIsChanged(bool AValue);
    bool IsUnchanged() const { return !IsChanged(); }
    bool IsUserChanged() const { return FUpdateStates.Has(svusUserChanged); }
    bool IsPrepare() const { return IsUpdating() && IsChanged(); }
    bool IsError() const { return IsChecked() && !IsValid(); }
    bool IsInit() const { return FUpdateStates.Has(svusInit); }

    bool Enabled() const { return ActiveStates().Has(svsEnabled); }
    void SetEnabled(bool AValue) { SetPrepareState(svsEnabled, AValue); }
    bool Visible() const { return ActiveStates().Has(svsVisible); }
    void SetVisible(bool AValue) { SetPrepareState(svsVisible, AValue); }
    bool Default() const { return ActiveStates().Has(svsDefault); }
    void SetDefault(bool AValue) { SetPrepareState(svsDefault, AValue); }
    bool AutoMode() const { return ActiveStates().Has(svsAutoMode); }
    void SetAutoMode(bool AValue);
    // Reported for callers; BeginChange tests Enabled and not this flag.
    bool AllowUserChange() const { return ActiveStates().Has(svsAllowUserChange); }

    QString Name();
    QString Caption() { return GetCaption(); }
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& AValue) { FDisplayFormat = AValue; }
    QString Description();
    TValue Value() { return GetValue(); }
    TValue CurrentValue() { return GetCurrentValue(); }
    TValue PrepareValue() { return GetPrepareValue(); }
    QString ValueAsText() { return GetValueAsText(); }
    // AValid arrives as false and must be set to true to accept the value. Leaving it false
    // without an exception means not ready yet, and the event is called again, so it must bear
    // being run several times in a round.
    TQLValidateEvent OnValidate;
    // Raised during TakeOver for changed values, when the current side already holds the new data.
    TNotifyEvent OnChange;

protected:
    // Within a round a changed value shows its prepared flags, so events see each other's results
    // before anything is taken over.
    TQLSVStates ActiveStates() const { return IsPrepare() ? FPrepareStates : FCurrentStates; }
    void SetPrepareState(TQLSVState AState, bool AValue);
    void Init(TQLCustomNode* AOwner);
    const QLib5Rtti::TRttiProperty* HoldingProperty();

    TQLCustomNode* FOwner = nullptr;
    bool FSilendMode = false;
    int32_t FMinPass = 0;
    int32_t FSortIndex = 0;
    // A new value starts as changed but not as updating, so reads return the current side until a
    // round begins.
    TQLSVUpdateStates FUpdateStates{svusInit, svusChanged};
    // The flags from before the round, kept for Reject.
    TQLSVUpdateStates FPrevUpdateStates;
    TQLSVStates FPrepareStates{svsEnabled, svsVisible, svsAutoMode};
    TQLSVStates FCurrentStates{svsEnabled, svsVisible, svsAutoMode};
    QString FDisplayFormat;
    QString FCaption;
    TErrorIDs FCurrentErrorIDs;
    // Gathered during the passes; TakeOver moves them to FCurrentErrorIDs, which Error uses to
    // hide repeats.
    TErrorIDs FPrepareErrorIDs;
    // The handler reads and adjusts FMinPass directly while it orders the passes.
    friend class TQLSuperValueHandler;
};

// A super value holding one current and one prepared value of type T.
template <typename T>
class TQLTypedSuperValue : public TQLSuperValue {
    QL5_CLASS(TQLTypedSuperValue)
public:
    using TQLSuperValue::TQLSuperValue;

    const QLib5Rtti::TRttiType* ValueType() const override { return QLib5Rtti::TTypeTraits<T>::Type(); }
    // With 3 as current value and 5 set in an open bracket, Get returns 5 and Current still 3
    // until the round is taken over.
    T Get() const { return IsPrepare() ? FPrepareValue : FCurrentValue; }
    T Current() const { return FCurrentValue; }
    // The new value is not compared with the old one, so setting an equal value is a change too.
    // When this is the outermost bracket, the round is over on return, and Get gives the old value
    // again if the application rejected it.
    void Set(const T& AValue)
    {
        if (!BeginChange())
            return;
        FPrepareValue = AValue;
        EndChange();
    }
    TValue GetValue() override { return QLib5Rtti::TTypeTraits<T>::ToValue(Get()); }
    void SetValue(const TValue& AValue) override
    {
        T x{};
        QLib5Rtti::TTypeTraits<T>::FromValue(x, AValue);
        Set(x);
    }
    TValue GetCurrentValue() override { return QLib5Rtti::TTypeTraits<T>::ToValue(FCurrentValue); }
    TValue GetPrepareValue() override { return QLib5Rtti::TTypeTraits<T>::ToValue(FPrepareValue); }
    void InitPrepareValue() override { FPrepareValue = FCurrentValue; }
    void TakeOver() override
    {
        // The data must move before the base call, because that call raises OnChange and listeners
        // then read the current side.
        FCurrentValue = FPrepareValue;
        TQLSuperValue::TakeOver();
    }
    void Reject() override
    {
        FPrepareValue = FCurrentValue;
        TQLSuperValue::Reject();
    }
    // Writes both sides directly, without a bracket, validation or OnChange.
    void ClearValue() override { FCurrentValue = FPrepareValue = T{}; }

    // The caller supplies the name, since each instance of the template needs its own.
    static void RegisterRtti(const QString& AQualifiedName)
    {
        QLib5Rtti::TClassBuilder<TQLTypedSuperValue, TQLSuperValue>(AQualifiedName)
            .Factory([](TObject* p) -> TObject* { return new TQLTypedSuperValue(dynamic_cast<TQLCustomNode*>(p)); })
            .template Field<&TQLTypedSuperValue::FCurrentValue>(QStringLiteral("FCurrentValue"), {QLib5Rtti::IO()})
            .template Field<&TQLTypedSuperValue::FPrepareValue>(QStringLiteral("FPrepareValue"), {QLib5Rtti::IO()})
            .Register();
    }

protected:
    T FCurrentValue{};
    T FPrepareValue{};
};
using TQLIntegerValue = TQLTypedSuperValue<int32_t>;
using TQLFloatValue = TQLTypedSuperValue<double>;
using TQLBooleanValue = TQLTypedSuperValue<bool>;
using TQLStringValue = TQLTypedSuperValue<QString>;

// The super values of one node, ordered by SortIndex; it owns them.
class TQLSuperValueList : public TObject {
    QL5_CLASS(TQLSuperValueList)
public:
    TQLSuperValueList() = default;
    ~TQLSuperValueList() override;
    static void RegisterRtti();

    int Count() const { return FList.Count(); }
    TQLSuperValue* GetSuperValue(int AIndex) const { return FList[AIndex]; }
    void Add(TQLSuperValue* ASuperValue);
    // Takes the entry out without deleting the object; the value's destructor calls this.
    void Delete(TQLSuperValue* ASuperValue);
    // Used while validating to move valid values forward, so a later pass meets them in the order
    // that worked.
    void Exchange(int AIndex1, int AIndex2) { FList.Exchange(AIndex1, AIndex2); }

private:
    TQLArray<TQLSuperValue*> FList;
};

class TQLMessage : public TQLCustomNode {
    QL5_CLASS(TQLMessage)
public:
    explicit TQLMessage(TQLCustomNode* AParent = nullptr) : TQLCustomNode(AParent) {}
    TQLMessage(TQLSuperValue* ASuperValue, bool AHidden, const QString& AMessage, TQLMessageState AState);
    TQLMessage(void* ASender, bool AHidden, const QString& AMessage, const QString& ACaption, TQLMessageState AState);
    static void RegisterRtti();

    TQLMessageState State() const { return FState; }
    QString Caption() const { return FCaption; }
    QString Message() const { return FMessage; }
    bool Hidden() const { return FHidden; }
    // Serves as an identity that DeleteMessage compares by address; it does not keep the sender
    // alive.
    void* Sender() const { return FSender; }

private:
    TQLMessageState FState = msNone;
    QString FCaption;
    QString FMessage;
    bool FHidden = false;
    void* FSender = nullptr;
};

class TQLMessageList : public QLib5Classes::TQLListNode<TQLMessage> {
    QL5_CLASS(TQLMessageList)
public:
    explicit TQLMessageList(TQLCustomNode* AParent = nullptr) : TQLListNode<TQLMessage>(AParent) {}
    static void RegisterRtti();

    int GetMessageCount(TQLMessageState AState);
    TQLMessage* AddInfo(void* ASender, const QString& ACaption, const QString& AMessage);
    TQLMessage* AddQuestion(void* ASender, const QString& ACaption, const QString& AMessage);
    TQLMessage* AddWarning(void* ASender, const QString& ACaption, const QString& AMessage);
    TQLMessage* AddError(void* ASender, const QString& ACaption, const QString& AMessage);
    TQLMessage* AddStrictError(void* ASender, const QString& ACaption, const QString& AMessage);
    void DeleteMessage(void* ASender, TQLMessageStates AMessageStates);

private:
    TQLMessage* AddState(void* ASender, const QString& ACaption, const QString& AMessage, TQLMessageState AState);
};

// Drives one round at a time: lock a root, open brackets, change values, close the brackets. The
// lock is released when the round ends, on success, rejection or exception.
class TQLSuperValueHandler : public TObject {
    QL5_CLASS(TQLSuperValueHandler)
public:
    TQLSuperValueHandler();
    ~TQLSuperValueHandler() override;

    // Validation passes end after this many at the latest.
    static constexpr int MaxPasses = 64;

    bool LockRoot(TQLCustomNode* ARoot);
    void UnLockRoot() { FRoot = nullptr; }
    bool BeginUpdate(TQLCustomNode* ARoot);
    bool BeginUpdate();
    bool EndUpdate();
    bool Update(TQLCustomNode* ARoot);
    bool UpdateAll(TQLCustomNode* ARoot);
    void CreateMessage(TQLSuperValue* ASuperValue, TQLMessageState AState, bool AHidden, const QString& AMessage);
    void PrepareNode(TQLCustomNode* ANode, bool ASetChange);

    bool Enabled() const { return FEnabled; }
    // While this is off, LockRoot and the bracket methods return false and no round runs.
    void SetEnabled(bool AValue) { FEnabled = AValue; }
    bool IsLocked() const { return FRoot != nullptr; }
    bool IsUpdating() const { return FUpdateCount > 0; }
    TQLSVHandlerState State() const { return FState; }
    double ValidateTime() const { return FValidateTime; }
    // After a round this still holds the number of passes completed, since the next Resolve resets
    // it.
    int32_t PassCount() const { return FPassCount; }
    TQLMessageList& UpdateMessageList() { return *FUpdateMessageList; }
    // Called when the passes left at least one message, hidden ones included. ATakeOver arrives as
    // true; setting it to false rejects the round and returns the values to their current side.
    TQLShowMessageEvent OnShowMessages;
    // Raised at the end of each round, accepted or rejected; an exception from it is swallowed.
    std::function<void()> OnChange;

private:
    bool Resolve();
    void ValidateObject(TQLCustomNode* ANode);
    void ForEachValue(TQLCustomNode* ANode, const std::function<void(TQLSuperValue*)>& AFn);

    TQLCustomNode* FRoot = nullptr;
    TQLSVHandlerState FState = svhsNone;
    // Depth of open brackets; the step to 1 prepares the tree, and closing at 1 resolves it.
    int32_t FUpdateCount = 0;
    int32_t FMinPass = 0;
    int32_t FPassCount = 0;
    // Counted per pass together with FCheckedCount: zero means done, and equal numbers mean that
    // nothing examined became valid.
    int32_t FInvalidCount = 0;
    int32_t FCheckedCount = 0;
    bool FIsUpdateAll = false;
    double FValidateTime = 0;
    bool FAbort = false;
    std::unique_ptr<TQLMessageList> FUpdateMessageList;
    bool FEnabled = true;
    bool FResetMinPass = false;
};

// The one handler of the process (created by RegisterSuperValues).
TQLSuperValueHandler* SuperValueHandler();
void RegisterSuperValues();
void FreeSuperValueHandler();

}

QL5_ENUM_TYPE(QLib5SuperValue::TQLSVState)
QL5_SET_TYPE(QLib5SuperValue::TQLSVStates)
QL5_ENUM_TYPE(QLib5SuperValue::TQLSVUpdateState)
QL5_SET_TYPE(QLib5SuperValue::TQLSVUpdateStates)
QL5_ENUM_TYPE(QLib5SuperValue::TQLMessageState)
