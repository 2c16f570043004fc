/*
 * Builds a tree of owned nodes whose changes can be reported to connected methods. The short
 * Change forms end in the virtual four-argument Change, whose arguments match those of
 * TQLChangeEvent, the event type that ChangeSignal delivers. Lists come in layers:
 * TQLCustomListNode offers Add, Insert, Delete and Remove on untyped nodes, TQLCustomListNodeT
 * narrows the results to T, and TQLListNode stores the children. Slots link a signal to a
 * receiving object and carry a shared flag, so that a notification can go on while slots, or the
 * signal itself, are freed by the methods it calls.
 */
#pragma once
// Generation-5 objects and nodes: described by their type descriptions
// (QLib5Rtti), with change signals, update brackets, values by name, tree
// nodes and list nodes that own their children.
#include "QLib/QLib5/Common/QLib5ClassesIntf.h"
#include "QLib/QLib5/Common/QLib5Rtti.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStringList.h"

#include <QDomElement>
#include <QString>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace QLib5SuperValue {
class TQLSuperValue;
class TQLSuperValueList;
}

namespace QLib5Classes {

using QLib5Rtti::TClass;
using QLib5Rtti::TObject;
using QLib5Rtti::TValue;

enum TQLObjectState : uint8_t {
    osVisible = 0, osEnabled = 1, osSelected = 2, osSelfValid = 3, osSelfChanged = 4,
    osChildsValid = 5, osChildsChanged = 6
};
using TQLObjectStates = QLib5Rtti::TQLSet<TQLObjectState, uint8_t>;

enum TQLChangeMode : uint8_t {
    cmBeginUpdate = 0, cmEndUpdate = 1, cmChange = 2, cmValue = 3, cmInsert = 4, cmDelete = 5,
    cmMove = 6, cmRemove = 7
};

struct TQLStyleInfo {
    int32_t ImageIndex = -1;
    int32_t StateIndex = -1;
};

class TQLCustomObject;
class TQLCustomNode;

// ---- events, signals and slots ---------------------------------------------
// An event method: the call, and the object and code that identify it so that
// Disconnect can find it again. A method of a TQLCustomObject makes that
// object the receiver: freeing the receiver disconnects the slot.
template <typename... Args>
struct TQLEvent {
    std::function<void(Args...)> Fn;
    const void* Object = nullptr;
    // Raw bytes of the member function pointer. The array is zero-filled, so the bytes that a
    // shorter pointer leaves unused still compare equal in SameAs.
    std::array<unsigned char, 2 * sizeof(void*)> Code{};
    bool HasCode = false;
    TQLCustomObject* Receiver = nullptr;

    TQLEvent() = default;
    // Wraps a lambda or another callable. HasCode stays false, so SameAs never matches such an
    // event: keep the slot that Connect returns and disconnect with that. Receiver stays null as
    // well, so whatever the callable refers to must outlive the slot.
    template <typename F>
    TQLEvent(F AFn) : Fn(std::move(AFn)) {}

    template <typename C>
    static TQLEvent Method(C* AObject, void (C::*AMethod)(Args...));

    explicit operator bool() const { return bool(Fn); }
    // An event without code is not even the same as its own copy, because std::function offers no
    // comparison of its targets.
    bool SameAs(const TQLEvent& o) const { return HasCode && o.HasCode && Object == o.Object && Code == o.Code; }
};

class TQLCustomSlot;

class TQLCustomSignal {
public:
    virtual ~TQLCustomSignal() = default;
    virtual void AddSlot(TQLCustomSlot* ASlot) = 0;
    virtual void DelSlot(TQLCustomSlot* ASlot) = 0;
};

class TQLCustomSlot {
public:
    // AReceiver is null for plain callables and for methods of classes not derived from
    // TQLCustomObject, so code that uses the receiver has to allow for null.
    explicit TQLCustomSlot(TQLCustomSignal* ASignal, TQLCustomObject* AReceiver);
    virtual ~TQLCustomSlot();
    TQLCustomSignal* Signal() const { return FSignal; }
    TQLCustomObject* Receiver() const { return FReceiver; }
    // False once the slot was freed; a running notification checks it.
    const std::shared_ptr<bool>& AliveFlag() const { return FAlive; }

protected:
    TQLCustomSignal* FSignal;
    TQLCustomObject* FReceiver;
    // Shared rather than a plain bool: ForEach reads the flag when the slot, and this member with
    // it, may already be gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

template <typename TEvent>
class TQLSlot : public TQLCustomSlot {
public:
    // The base constructor runs before FEvent exists, so it gets the receiver as an argument and
    // must not ask for Event().
    TQLSlot(TQLCustomSignal* ASignal, const TEvent& AEvent)
        : TQLCustomSlot(ASignal, AEvent.Receiver), FEvent(AEvent) {}
    const TEvent& Event() const { return FEvent; }

private:
    TEvent FEvent;
};

// A signal owns its slots. Slots connected during a notification are not
// called in it; slots freed during it are skipped.
template <typename TEvent>
class TQLSignal : public TQLCustomSignal {
public:
    TQLSignal() = default;
    TQLSignal(const TQLSignal&) = delete;
    TQLSignal& operator=(const TQLSignal&) = delete;
    // A ForEach that is still running further up the call stack holds its own reference to the
    // flag. It reads false as soon as its current event returns and leaves without touching the
    // dead signal.
    ~TQLSignal() override
    {
        *FAlive = false;
        Clear();
    }
    void AddSlot(TQLCustomSlot* ASlot) override { FSlotList.push_back(ASlot); }
    // Only unlinks the slot and does not free it, since the call comes from the slot's own
    // destructor. A slot that is not listed is ignored.
    void DelSlot(TQLCustomSlot* ASlot) override
    {
        for (auto it = FSlotList.begin(); it != FSlotList.end(); ++it)
            if (*it == ASlot) {
                FSlotList.erase(it);
                return;
            }
    }
    void Clear()
    {
        // The loop ends only because each delete shortens the list through DelSlot. A slot
        // destructor that did not do so would make the next pass free the same slot again.
        while (!FSlotList.empty())
            delete FSlotList.back();   // the slot's destructor takes it out of the list
    }
    // Nothing is put into FSlotList here; linking the new slot is the task of the TQLCustomSlot
    // constructor. The returned pointer stays owned by the signal and is needed later only to
    // disconnect an event that has no code.
    TQLSlot<TEvent>* Connect(const TEvent& AEvent) { return new TQLSlot<TEvent>(this, AEvent); }
    void Disconnect(const TEvent& AEvent)
    {
        // Frees the first match only, so a method connected twice needs two calls. The return
        // right after the delete is required, because the delete changes FSlotList and invalidates
        // the loop's iterators. The cast relies on the list holding nothing but slots made for
        // this TEvent.
        for (auto* s : FSlotList)
            if (static_cast<TQLSlot<TEvent>*>(s)->Event().SameAs(AEvent)) {
                delete s;
                return;
            }
    }
    void Disconnect(TQLCustomSlot* ASlot)
    {
        // ASlot is only compared until it is found, so null or a slot of another signal changes
        // nothing.
        for (auto* s : FSlotList)
            if (s == ASlot) {
                delete s;
                return;
            }
    }
    int SlotCount() const { return int(FSlotList.size()); }

    // Calls AExecute with each slot's event; stops quietly at the first error.
    template <typename F>
    void Execute(F&& AExecute)
    {
        try {
            ForEach(AExecute);
        } catch (...) {
        }
    }
    // Calls every slot; an error ends the notification and passes on.
    template <typename... A>
    void Notify(A&&... AArgs)
    {
        // The arguments are passed on as lvalues and not forwarded: with several slots, a
        // forwarded rvalue could be moved away by the first and reach the second empty.
        ForEach([&](const TEvent& e) { e.Fn(AArgs...); });
    }

private:
    template <typename F>
    void ForEach(F&& AFn)
    {
        if (FSlotList.empty())
            return;
        struct Entry {
            TQLCustomSlot* Slot;
            std::shared_ptr<bool> Alive;
        };
        // The loop runs over a copy because events may connect or disconnect slots, which would
        // invalidate iterators into FSlotList. Each entry also keeps the slot's flag alive, so the
        // flag can be read before the slot pointer is used.
        std::vector<Entry> snapshot;
        snapshot.reserve(FSlotList.size());
        for (auto* s : FSlotList)
            snapshot.push_back({s, s->AliveFlag()});
        // A local reference to the flag, since FAlive itself dies with the signal. After an event
        // has run, nothing of this object may be touched before the flag has been checked again.
        const std::shared_ptr<bool> signalAlive = FAlive;
        for (const Entry& e : snapshot) {
            if (!*signalAlive)
                return;
            if (!*e.Alive)
                continue;
            // A copy: the slot may free itself while its event runs.
            const TEvent ev = static_cast<TQLSlot<TEvent>*>(e.Slot)->Event();
            // Calling an empty std::function would throw std::bad_function_call and so end the
            // notification for the remaining slots.
            if (!ev.Fn)
                continue;
            AFn(ev);
        }
    }

    std::vector<TQLCustomSlot*> FSlotList;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

using TQLChangeEvent = TQLEvent<TQLCustomObject*, TQLChangeMode, int32_t, const QString&>;
using TQLChangeSignal = TQLSignal<TQLChangeEvent>;

// The application's display of an error that must not pass on (SetValue).
// The application base installs its handler; the default writes a warning.
void SetExceptionDisplay(std::function<void(const QString& AMessage)> ADisplay);
void ShowException(const QString& AMessage);

// ---- the object ---------------------------------------------------------------
class TQLCustomObject : public TObject, public virtual IQLCustomObject {
    QL5_CLASS(TQLCustomObject)
public:
    TQLCustomObject();
    ~TQLCustomObject() override;
    TQLCustomObject(const TQLCustomObject&) = delete;
    TQLCustomObject& operator=(const TQLCustomObject&) = delete;

    static void RegisterRtti();

    // virtual operations
    virtual uint16_t GetSegmentID() { return 0; }
    virtual TValue GetValue(const QString& AName);
    virtual void SetValue(const QString& AName, const TValue& AValue);
    QString GetName() override;
    void SetName(const QString& AValue) override;
    virtual void SetState(TQLObjectState AState, bool AValue);
    virtual void DoBeginUpdate();
    virtual void DoEndUpdate();
    virtual void DoChange() {}
    virtual void ResetObjID() { FObjID = 0; }
    virtual void Setup() { Calculate(); }
    virtual void Calculate() {}
    virtual void ValueImport(const QString& AName, const QString& AValue);
    virtual void Clear() {}
    virtual void Check(TStringList& AMessage);
    virtual void Load(const QDomElement& AXMLNode);
    virtual void Save(QDomElement& AXMLNode);
    virtual void BeginUpdate();
    virtual void EndUpdate();
    // A count rather than a bool, so that update brackets can be nested: the object is updating
    // for as long as the count is above zero.
    virtual bool IsUpdating() const { return FUpdateCount > 0; }
    virtual void Change(TQLCustomObject* ASender, TQLChangeMode AMode, int32_t AIndex, const QString& AValueName);
    virtual int32_t GetSubClass(const QLib5Rtti::TRttiType* ASubClassType);
    virtual TQLStyleInfo GetStyleInfo();
    virtual bool IsSimilar(TQLCustomObject* AObject);

    // Process-wide suppression of change notification.
    static void DisableUpdate();
    static void EnableUpdate();
    static int32_t UpdateDisabledCount();

    // Reports a change of the object as a whole: the sender is this object, the index -1 and the
    // value name empty. Both short forms go through the virtual Change, so a class that overrides
    // that one sees these calls too.
    void Change() { Change(this, cmChange, -1, QString()); }
    void Change(TQLChangeMode AMode, int32_t AIndex, const QString& AValueName) { Change(this, AMode, AIndex, AValueName); }

    // Puts the segment in bits 32 to 47 and ObjID in the low 32 bits. Segment 2 with ObjID 5 gives
    // 2 * 4294967296 + 5 = 8589934597. With the default segment 0 the result is ObjID itself. The
    // cast to 64 bits must come before the shift, or the segment would be shifted out of a 32-bit
    // int.
    uint64_t LinkID() { return uint64_t(FObjID) | (uint64_t(GetSegmentID()) << 32); }
    // A new object of the same class, equal in every streamed field; ObjID 0.
    TQLCustomObject* Clone();
    void LoadFromObject(TQLCustomObject* AObject);
    void SaveToObject(TQLCustomObject* AObject);
    void LoadXML(const QString& AFileName);
    void SaveXML(const QString& AFileName);
    QLib5SuperValue::TQLSuperValue* GetSuperValue(const QString& AName);

    // properties
    TQLChangeSignal& ChangeSignal();
    // Looks at the pointer alone, so asking does not create a signal.
    bool HasChangeSignal() const { return FChangeSignal != nullptr; }
    QString QLQualifiedClassName() const { return ClassType()->QualifiedName; }
    intptr_t Instance() const override { return reinterpret_cast<intptr_t>(this); }
    QString Name() { return GetName(); }
    uint16_t SegmentID() { return GetSegmentID(); }
    uint32_t ObjID() const { return FObjID; }
    void SetObjID(uint32_t AValue) { FObjID = AValue; }
    TQLObjectStates States() const { return FStates; }
    bool GetState(TQLObjectState AState) const { return FStates.Has(AState); }
    bool Visible() const override { return GetState(osVisible); }
    void SetVisible(bool AValue) override { SetState(osVisible, AValue); }
    bool Enabled() const override { return GetState(osEnabled); }
    void SetEnabled(bool AValue) override { SetState(osEnabled, AValue); }
    bool Selected() const override { return GetState(osSelected); }
    void SetSelected(bool AValue) override { SetState(osSelected, AValue); }
    bool SelfValid() const { return GetState(osSelfValid); }
    bool SelfChanged() const { return GetState(osSelfChanged); }
    bool ChildsValid() const { return GetState(osChildsValid); }
    bool ChildsChanged() const { return GetState(osChildsChanged); }
    void SetSelfValid(bool v) { SetState(osSelfValid, v); }
    void SetSelfChanged(bool v) { SetState(osSelfChanged, v); }
    void SetChildsValid(bool v) { SetState(osChildsValid, v); }
    void SetChildsChanged(bool v) { SetState(osChildsChanged, v); }
    // Valid needs both the object and its children to be valid, while for Changed one of the two
    // is enough. A new object has both changed flags and neither valid flag, so it starts as not
    // valid and changed.
    bool Valid() const { return SelfValid() && ChildsValid(); }
    bool Changed() const { return SelfChanged() || ChildsChanged(); }

    // slots of other objects' signals whose receiver is this object
    void AddReceivedSlot(TQLCustomSlot* ASlot) { FSlotList.push_back(ASlot); }
    void RemoveReceivedSlot(TQLCustomSlot* ASlot);

protected:
    // Plain pointers without ownership: each slot belongs to its signal. An entry must be taken
    // out with RemoveReceivedSlot when its slot is freed, or it would dangle.
    std::vector<TQLCustomSlot*> FSlotList;
    std::unique_ptr<TQLChangeSignal> FChangeSignal;
    int32_t FUpdateCount = 0;
    TQLObjectStates FStates{osVisible, osEnabled, osSelfChanged, osChildsChanged};
    uint32_t FObjID = 0;
    QString FName;

private:
    // Static and so common to all objects in the process, unlike FUpdateCount, which brackets the
    // updates of a single object.
    static int32_t FDisableCount;
};

template <typename... Args>
template <typename C>
TQLEvent<Args...> TQLEvent<Args...>::Method(C* AObject, void (C::*AMethod)(Args...))
{
    TQLEvent e;
    e.Fn = [AObject, AMethod](Args... a) { (AObject->*AMethod)(std::forward<Args>(a)...); };
    // The address as seen through C. With multiple inheritance the same object can have another
    // address through another base, so the event passed to Disconnect must be built with the same
    // C as the one passed to Connect.
    e.Object = AObject;
    static_assert(sizeof(AMethod) <= sizeof(e.Code));
    std::memcpy(e.Code.data(), &AMethod, sizeof(AMethod));
    e.HasCode = true;
    // For other classes Receiver stays null and the lambda above keeps a bare pointer, so the
    // caller must disconnect before AObject is freed.
    if constexpr (std::is_base_of_v<TQLCustomObject, C>)
        e.Receiver = AObject;
    return e;
}

// ---- the tree node -------------------------------------------------------------
class TQLCustomNode;
class TQLCustomListNode;
using TQLNodeMethode = std::function<void(TQLCustomNode* ANode)>;
using TQLNodeAbortMethode = std::function<void(TQLCustomNode* ANode, bool& AAbort)>;
using TCompareNodeFunc = int (*)(TQLCustomNode* A, TQLCustomNode* B);
using TCompareNodeClosure = std::function<int(TQLCustomNode* A, TQLCustomNode* B)>;

class TQLCustomNode;
// A list may hold nodes of any class; typed access raises "Invalid Type"
// for a child that is not a T.
[[noreturn]] void RaiseInvalidType(TQLCustomNode* ANode);
template <typename T, typename N>
T* CheckedNode(N* ANode)
{
    // T is N or a base of it, so the conversion cannot fail and needs no check at run time; null
    // passes through.
    if constexpr (std::is_base_of_v<T, N>) {
        return ANode;
    } else {
        // Null means that there is no such child, not a child of the wrong class, so it is
        // returned and not raised.
        if (!ANode)
            return nullptr;
        T* typed = dynamic_cast<T*>(ANode);
        if (!typed)
            RaiseInvalidType(ANode);
        return typed;
    }
}

// The range-for iterator of a node's children as T, in index order; the
// count is read anew at every step. N is the node class.
template <typename T, typename N>
class TQLNodeIndexIterator {
public:
    TQLNodeIndexIterator(N* ANode, int32_t AIndex) : FNode(ANode), FIndex(AIndex) {}
    T* operator*() const { return CheckedNode<T>(FNode->GetItem(FIndex)); }
    // Only the index moves on. If the loop body deletes the current child, the next one is
    // skipped: with A, B, C, deleting A at index 0 leaves B, C, and index 1 is then C.
    TQLNodeIndexIterator& operator++() { ++FIndex; return *this; }
    // The other iterator is ignored, so end() may return index 0 just as begin() does; the loop
    // stops once the index reaches the count. This serves range-for only and does not suit
    // algorithms that really compare two positions.
    bool operator!=(const TQLNodeIndexIterator&) const { return FIndex < FNode->GetCount(); }

private:
    N* FNode;
    int32_t FIndex;
};

class TQLCustomNode : public TQLCustomObject, public IQLCustomNode {
    QL5_CLASS(TQLCustomNode)
public:
    explicit TQLCustomNode(TQLCustomNode* AParent = nullptr);
    ~TQLCustomNode() override;
    static void RegisterRtti();

    virtual TQLCustomNode* CreateChildNode(TClass AClass);
    // The base node is a leaf: a count of 0 and no items. A class with children must override
    // GetCount and GetItem together, because the iterators use one as the bound for the other.
    int32_t GetCount() override { return 0; }
    virtual TQLCustomNode* GetItem(int32_t) { return nullptr; }
    virtual bool GetIsItemValid(int32_t) { return true; }
    virtual void BeforeInsert() {}
    virtual void AfterInsert() {}
    virtual TQLCustomNode* AsClass(TClass AClass);
    virtual TClass GetIndividualClass(TClass AClass) { return AClass; }
    virtual TClass DefaultChildClass() { return nullptr; }
    virtual bool CanInsert(TClass AChildClass);
    virtual bool CanInsert(TQLCustomNode* AChild);
    virtual bool CanDelete() { return true; }
    virtual void MoveTo(int32_t AIndex);
    virtual void ResetParent(TQLCustomNode* AParent);
    virtual TQLCustomNode* GetOwner();
    virtual TQLCustomNode* GetRoot();
    virtual TQLCustomNode* GetUpdateRoot() { return GetRoot(); }
    virtual bool IsLinkList() { return false; }
    virtual void PrepareValidation(bool ASetChange);

    void Setup() override;
    void Clear() override;
    void Check(TStringList& AMessage) override;
    // This override alone would hide the shorter Change forms of the base class; the using
    // declaration below brings them back.
    void Change(TQLCustomObject* ASender, TQLChangeMode AMode, int32_t AIndex, const QString& AValueName) override;
    using TQLCustomObject::Change;

    // Hides the Clone without parameters of TQLCustomObject, so on a TQLCustomNode the parent has
    // to be passed.
    TQLCustomNode* Clone(TQLCustomNode* AParent);
    void ClearSelected(bool ARecurse);
    // Neither of the two clamps the target: on the first child MoveUp asks for -1, and on the last
    // one MoveDown asks for Count. The range check is left to MoveTo.
    void MoveUp() { MoveTo(Index() - 1); }
    void MoveDown() { MoveTo(Index() + 1); }
    int32_t GetTotalCount();
    int32_t Index() override;
    bool IsFirst() override { return Index() == 0; }
    bool IsLast() override;
    TQLCustomNode* FirstChild();
    TQLCustomNode* LastChild();
    TQLCustomNode* NextSibling();
    TQLCustomNode* PrevSibling();
    TQLCustomNode* FirstSibling();
    TQLCustomNode* LastSibling();
    int32_t Level() override;
    int32_t IndexOf(TQLCustomNode* ANode);
    int32_t IndexOf(const QString& AName) override;
    void GetChildNames(TStringList& AList);
    bool IsParent(TQLCustomNode* AParent);
    bool IsChild(TQLCustomNode* AChild) { return IndexOf(AChild) != -1; }
    TQLCustomNode* Find(const QString& AName, bool ASubNodes);
    // The type of the second argument chooses the overload: with a QString name, true selects the
    // form with ASubNodes, while the integer 1 selects this one with a depth.
    TQLCustomNode* Find(const QString& AName, int32_t AMaxDeep);
    TQLCustomNode* Find(uint64_t ALinkID, bool ASubNodes);
    TQLCustomNode* Find(TClass AClass, bool ASubNodes);
    TQLCustomNode* Find(TClass AClass, const QString& AName, bool ASubNodes);
    TQLCustomNode* Find(const char* AName, bool ASubNodes) { return Find(QString::fromUtf8(AName), ASubNodes); }
    TQLCustomNode* FindStartWith(const QString& AText, bool ASubNodes);
    TQLCustomNode* FindByPath(const QString& APath);
    TQLCustomNode* FindParent(TClass AParentClass);
    void IterateNodes(const TQLNodeMethode& AMethode, bool ASubNodes);
    void IterateNodes(const TQLNodeAbortMethode& AMethode, bool ASubNodes);
    void IterateNodesIntf(const TQLNodeMethodeIntf& AMethode, bool ASubNodes) override;
    void IterateNodesIntf(const TQLNodeAbortMethodeIntf& AMethode, bool ASubNodes) override;
    void FillSearchList(const QString& ASearchText, TStringList& AList, int32_t AMaxCount);
    QString GetUniqueName(const QString& ABaseName, bool ASubNodes);
    QString GetPath() override;

    TQLCustomNode* Parent() const { return FParent; }
    int32_t Count() { return GetCount(); }
    QString Path() { return GetPath(); }
    TQLCustomNode* Item(int32_t AIndex) { return GetItem(AIndex); }
    QLib5SuperValue::TQLSuperValueList* SuperValueList() const { return FSuperValueList.get(); }
    QLib5SuperValue::TQLSuperValueList* EnsureSuperValueList();
    void ReleaseSuperValueList();

    // IQLCustomNode
    IQLCustomNode* ItemIntf(int32_t AIndex) override { return GetItem(AIndex); }
    IQLCustomNode* ParentIntf() override { return FParent; }
    IQLCustomNode* FirstChildIntf() override { return FirstChild(); }
    IQLCustomNode* LastChildIntf() override { return LastChild(); }
    IQLCustomNode* NextSiblingIntf() override { return NextSibling(); }
    IQLCustomNode* PrevSiblingIntf() override { return PrevSibling(); }
    int32_t IndexOfIntf(IQLCustomNode* ANode) override;

    // Enumeration in index order; Count is read anew at every step.
    using iterator = TQLNodeIndexIterator<TQLCustomNode, TQLCustomNode>;
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, 0); }

protected:
    // "No Parent" or the index errors for a move to AIndex.
    void CheckMoveTarget(int32_t AIndex);

    // A back pointer without ownership. The owning side is the parent's list, in TQLListNode the
    // unique_ptr in FList.
    TQLCustomNode* FParent = nullptr;
    // The list type is only declared in this header, and unique_ptr needs the complete type to
    // free it. The constructor and destructor of TQLCustomNode must therefore be defined where
    // that type is known, not inline here.
    std::unique_ptr<QLib5SuperValue::TQLSuperValueList> FSuperValueList;
    // C++ does not let a derived class reach a protected member through a plain TQLCustomNode
    // pointer, so ClearParent needs this friendship.
    friend class TQLCustomListNode;
};

template <typename T>
class TQLNodeEnumerator {
public:
    explicit TQLNodeEnumerator(TQLCustomNode* ANode) : FNode(ANode) {}
    // Must be called before the first Current, because the index starts at -1. With two children
    // it moves to 0, then to 1, and then returns false and stays at 1.
    bool MoveNext()
    {
        if (FIndex < FNode->GetCount() - 1) {
            ++FIndex;
            return true;
        }
        return false;
    }
    T* Current() const { return CheckedNode<T>(FNode->GetItem(FIndex)); }

private:
    int32_t FIndex = -1;
    TQLCustomNode* FNode;
};
using TQLCustomNodeEnumerator = TQLNodeEnumerator<TQLCustomNode>;

// ---- the list node ------------------------------------------------------------
class TQLCustomListNode : public TQLCustomNode {
    QL5_CLASS(TQLCustomListNode)
public:
    explicit TQLCustomListNode(TQLCustomNode* AParent = nullptr) : TQLCustomNode(AParent) {}
    static void RegisterRtti();

    // The methods ending in Item or Items are the storage layer that a concrete list supplies. In
    // TQLListNode they neither check indexes nor send a Change, so both are up to the caller.
    virtual void InsertItem(int32_t AIndex, TQLCustomNode* AItem) = 0;   // takes ownership
    // Covers existing children only: with three children 0 to 2 are valid and 3 is not, although 3
    // is the position at which Add inserts.
    virtual bool IsValidIndex(int32_t AIndex) { return AIndex >= 0 && AIndex < GetCount(); }
    virtual void DeleteItem(int32_t AIndex) = 0;
    virtual std::unique_ptr<TQLCustomNode> RemoveItem(int32_t AIndex) = 0;
    virtual void ExchangeItems(int32_t AIndex1, int32_t AIndex2) = 0;
    virtual void MoveItem(int32_t ACurIndex, int32_t ANewIndex) = 0;
    virtual TQLCustomNode* CreateDefaultChild();
    virtual TQLCustomNode* CreateChild(TClass AClass, const QString& AName);
    virtual void Sort();
    virtual bool IsValidChild(TClass AChildClass);
    virtual bool IsValidChild(TQLCustomNode* AChild);

    void Clear() override;
    void MoveTo(int32_t AIndex) override;

    TQLCustomNode* Add() { return Insert(GetCount()); }
    TQLCustomNode* Add(TClass AChildClass) { return Insert(GetCount(), AChildClass); }
    TQLCustomNode* Add(TQLCustomNode* AChild) { return Insert(GetCount(), AChild); }
    TQLCustomNode* Insert(int32_t AIndex);
    TQLCustomNode* Insert(int32_t AIndex, TClass AChildClass);
    TQLCustomNode* Insert(int32_t AIndex, TQLCustomNode* AChild);   // takes ownership
    // Would hide the CanDelete() inherited from TQLCustomNode, which asks about this node itself
    // and not about a child; the using declaration below keeps both usable.
    bool CanDelete(int32_t AIndex) { return IsValidIndex(AIndex); }
    bool CanDelete(TQLCustomNode* ANode);
    using TQLCustomNode::CanDelete;
    void Delete(int32_t AIndex);
    // For a node that is not a child IndexOf gives -1, so the call then behaves as Delete(-1).
    // Remove by node works the same way.
    void Delete(TQLCustomNode* ANode) { Delete(IndexOf(ANode)); }
    std::unique_ptr<TQLCustomNode> Remove(int32_t AIndex);
    std::unique_ptr<TQLCustomNode> Remove(TQLCustomNode* ANode) { return Remove(IndexOf(ANode)); }
    void DeleteAll();
    void Exchange(int32_t AIndex1, int32_t AIndex2);
    void SortList(const TCompareNodeClosure& ACompare);
    void Sort(TCompareNodeFunc ACompare);

    // The stream hooks of list nodes: the children before the own fields.
    void ListPreLoad(QLib5IO::TQLReader& AReader, bool& ADone);
    void ListPreSave(QLib5IO::TQLWriter& AWriter, bool& ADone);

protected:
    void CheckIndex(int32_t AIndex);
    void StructureChanged(bool AValidToo);
    // Lets derived lists clear the parent of a child: the friendship in TQLCustomNode covers this
    // class only and is not inherited by TQLListNode.
    static void ClearParent(TQLCustomNode* ANode) { ANode->FParent = nullptr; }
};

template <typename T>
class TQLCustomListNodeT : public TQLCustomListNode {
    QL5_CLASS(TQLCustomListNodeT)
public:
    explicit TQLCustomListNodeT(TQLCustomNode* AParent = nullptr) : TQLCustomListNode(AParent) {}

    T* GetListItem(int32_t AIndex) { return As(GetItem(AIndex)); }
    TClass DefaultChildClass() override { return &T::StaticClass(); }
    // The Add and Insert forms here hide those of the base class and narrow the result to T. The
    // type check runs on the returned node, after the base call has finished, so an "Invalid Type"
    // error does not undo an insertion.
    T* Add() { return As(TQLCustomListNode::Add()); }
    T* Add(const QString& AName)
    {
        // The name is set after the insertion, so SetName runs on a child that is already in the
        // list. Without a child there is nothing to name, and null is returned.
        T* r = Add();
        if (r)
            r->SetName(AName);
        return r;
    }
    T* Add(TClass AChildClass) { return As(TQLCustomListNode::Add(AChildClass)); }
    T* Add(TQLCustomNode* AChild) { return As(TQLCustomListNode::Add(AChild)); }
    T* Insert(int32_t AIndex) { return As(TQLCustomListNode::Insert(AIndex)); }
    T* Insert(int32_t AIndex, const QString& AName)
    {
        T* r = Insert(AIndex);
        if (r)
            r->SetName(AName);
        return r;
    }
    T* Insert(int32_t AIndex, TClass AChildClass) { return As(TQLCustomListNode::Insert(AIndex, AChildClass)); }
    T* Insert(int32_t AIndex, TQLCustomNode* AChild) { return As(TQLCustomListNode::Insert(AIndex, AChild)); }
    // Gives null both when the name is not found and when the node found is not a T; it does not
    // raise, unlike the other typed access here.
    T* FindTypedNode(const QString& AName) { return dynamic_cast<T*>(Find(AName, false)); }
    TQLNodeEnumerator<T> GetEnumerator() { return TQLNodeEnumerator<T>(this); }

    using iterator = TQLNodeIndexIterator<T, TQLCustomNode>;
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, 0); }

    static void RegisterRtti()
    {
        // The registered name contains T's QualifiedName, so T has to be registered first. For a T
        // named Unit.T it becomes QLib5Classes.TQLCustomListNode<Unit.T>.
        QLib5Rtti::TClassBuilder<TQLCustomListNodeT, TQLCustomListNode>(
            QStringLiteral("QLib5Classes.TQLCustomListNode<%1>").arg(T::StaticClass().QualifiedName))
            .Register();
    }

private:
    static T* As(TQLCustomNode* ANode) { return CheckedNode<T>(ANode); }
};

// The list node that holds its children in its own list and owns them.
template <typename T = TQLCustomNode>
class TQLListNode : public TQLCustomListNodeT<T> {
    QL5_CLASS(TQLListNode)
public:
    explicit TQLListNode(TQLCustomNode* AParent = nullptr) : TQLCustomListNodeT<T>(AParent) {}
    // While the children are being freed, GetCount still gives the full number, but GetItem
    // returns null for the children already gone and for the one now dying. Child destructors that
    // look at siblings must expect null.
    ~TQLListNode() override
    {
        // Children go in index order; each may still look at its parent.
        for (auto& c : FList)
            c.reset();
        FList.clear();
    }

    int32_t GetCount() override { return int32_t(FList.size()); }
    TQLCustomNode* GetItem(int32_t AIndex) override
    {
        // Null instead of an error outside the range. Current of an enumerator before its first
        // MoveNext, for example, asks for -1 and gets null.
        return AIndex >= 0 && AIndex < GetCount() ? FList[size_t(AIndex)].get() : nullptr;
    }
    void InsertItem(int32_t AIndex, TQLCustomNode* AItem) override
    {
        // AIndex must be in 0..Count, where Count appends. The unique_ptr is made before the
        // vector grows, so AItem is freed if that growth throws. FParent of the item is not set
        // here.
        FList.insert(FList.begin() + AIndex, std::unique_ptr<TQLCustomNode>(AItem));
    }
    void DeleteItem(int32_t AIndex) override
    {
        // Out of the list first, so that the dying child is never found there.
        std::unique_ptr<TQLCustomNode> child = std::move(FList[size_t(AIndex)]);
        FList.erase(FList.begin() + AIndex);
        // FParent is left as it was, so the child's destructor can still reach its parent, where
        // it is no longer listed.
        child.reset();
    }
    std::unique_ptr<TQLCustomNode> RemoveItem(int32_t AIndex) override
    {
        std::unique_ptr<TQLCustomNode> child = std::move(FList[size_t(AIndex)]);
        FList.erase(FList.begin() + AIndex);
        // The child lives on with the caller, possibly longer than this list, so it must not keep
        // a pointer to its old parent.
        this->ClearParent(child.get());
        return child;
    }
    void ExchangeItems(int32_t AIndex1, int32_t AIndex2) override
    {
        std::swap(FList[size_t(AIndex1)], FList[size_t(AIndex2)]);
    }
    void MoveItem(int32_t ACurIndex, int32_t ANewIndex) override
    {
        // Moves the child by swapping neighbours, so the children in between shift by one and keep
        // their order. For A, B, C, D a move from 0 to 2 gives B, A, C, D and then B, C, A, D.
        // ANewIndex is thus the final position, and equal indexes do nothing.
        while (ACurIndex < ANewIndex) {
            std::swap(FList[size_t(ACurIndex)], FList[size_t(ACurIndex + 1)]);
            ++ACurIndex;
        }
        while (ACurIndex > ANewIndex) {
            std::swap(FList[size_t(ACurIndex)], FList[size_t(ACurIndex - 1)]);
            --ACurIndex;
        }
    }

    void RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone) { this->ListPreLoad(AReader, ADone); }
    void RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone) { this->ListPreSave(AWriter, ADone); }

    // Registers this instantiation (after T) under "QLib5Classes.TQLListNode<Unit.T>".
    static void RegisterRtti()
    {
        // The parent class goes first, as the builder below names it as the base of this one.
        TQLCustomListNodeT<T>::RegisterRtti();
        auto b = QLib5Rtti::TClassBuilder<TQLListNode, TQLCustomListNodeT<T>>(
            QStringLiteral("QLib5Classes.TQLListNode<%1>").arg(T::StaticClass().QualifiedName));
        QLib5Rtti::TRttiField list;
        list.Name = QStringLiteral("FList");
        // The element type is the common node class and not T, since a list may also hold children
        // of other classes.
        list.Type = &TQLCustomNode::StaticClass();
        list.EachObject = [](const void* i, const std::function<void(TObject*)>& f) {
            // The void pointer must have been made from a TObject pointer. It is cast back to that
            // type first, so that the step to TQLListNode can correct the address if TObject does
            // not lie at its start.
            auto* self = static_cast<const TQLListNode*>(static_cast<const TObject*>(i));
            for (const auto& c : self->FList)
                f(c.get());
        };
        b.Factory(QLib5Rtti::ParentFactory<TQLListNode, TQLCustomNode>())
            .RawField(list)
            .PreLoad(&TQLListNode::RTTI_PreLoad)
            .PreSave(&TQLListNode::RTTI_PreSave)
            .Register();
    }

protected:
    // The position in the vector is the child's index. No entry may be null while the list is in
    // use, since RemoveItem writes to the child it takes out.
    std::vector<std::unique_ptr<TQLCustomNode>> FList;
};

// Registers the types of this unit.
void RegisterClasses();

}

QL5_SET_TYPE(QLib5Classes::TQLObjectStates)
QL5_ENUM_TYPE(QLib5Classes::TQLObjectState)
