/*
 * Turns the 64-bit id held by a link into a shared object and keeps count of the links to it. A
 * TQLCustomLink holds the id and goes through the TQLOwner above its parent; the owner picks a
 * TQLOwnerSegment by the segment number, and the segment looks up the object number in its sorted
 * item list. Objects belong to the segments, so links and callers work with borrowed pointers.
 * TLinkFilter stands beside this path: it is set up first and then decides which segments and
 * objects go into a list of link targets.
 */
#pragma once
// Links: generation-5 objects refer to shared objects by a 64-bit id
// (object number in the low half, segment number above it). A link owner
// keeps the shared objects in numbered segments and counts the links that
// refer to each; a link finds its owner by walking up from its holder.
#include "QLib/QLib5/Common/QLib5Classes.h"

#include <memory>
#include <vector>

namespace QLib5Link {

using QLib5Classes::TQLCustomNode;
using QLib5Classes::TQLCustomObject;
using QLib5Rtti::TClass;
using QLib5Rtti::TObject;

class TQLOwner;
class TQLOwnerSegment;

// A new entry has no object and no links, so code that reads Reference must allow for null.
struct TQLLinkItem {
    uint32_t ObjID = 0;
    TQLCustomObject* Reference = nullptr;   // owned by the segment
    int32_t RefCount = 0;
};

enum TSegmentState : uint8_t { ssNone = 0, ssImplicit = 1, ssPreLoad = 2, ssLoaded = 3 };

class TQLCommonLink : public TObject {
    QL5_CLASS(TQLCommonLink)
public:
    explicit TQLCommonLink(TQLCustomNode* AParent = nullptr) : FParent(AParent) {}
    ~TQLCommonLink() override = default;
    static void RegisterRtti();

    // An untyped link has no target class and answers null; TQLLink overrides this with the
    // description of T.
    virtual TClass GetLinkClass() const { return nullptr; }
    void Change();
    TQLOwner* GetOwner();
    TQLCustomNode* Parent() const { return FParent; }

protected:
    // Borrowed: the destructor leaves it alone. It is the start of the walk up to the owner, so a
    // link without a parent has nowhere to begin.
    TQLCustomNode* FParent;
    TQLOwner* FOwner = nullptr;
};

class TQLCustomLink : public TQLCommonLink {
    QL5_CLASS(TQLCustomLink)
public:
    explicit TQLCustomLink(TQLCustomNode* AParent = nullptr) : TQLCommonLink(AParent) {}
    ~TQLCustomLink() override;
    static void RegisterRtti();

    uint64_t ID() const { return FID; }
    TQLCustomObject* Obj();
    void SetObj(TQLCustomObject* AValue);

    void RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone);
    void RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone);

protected:
    // With the object number in the low 32 bits, segment 2 and object 5 make 0x0000000200000005.
    uint64_t FID = 0;
};

template <typename T>
class TQLLink : public TQLCustomLink {
    QL5_CLASS(TQLLink)
public:
    explicit TQLLink(TQLCustomNode* AParent = nullptr) : TQLCustomLink(AParent) {}
    TClass GetLinkClass() const override { return &T::StaticClass(); }
    // Null means either that Obj() gave nothing or that the object is not a T; the caller cannot
    // tell the two apart.
    T* TypedObject() { return dynamic_cast<T*>(Obj()); }
    void SetTypedObject(T* AValue) { SetObj(AValue); }

    static void RegisterRtti()
    {
        // The name is built from the qualified name of T, so T must be described before its link
        // type is registered. A T named A.B gives QLib5Link.TQLLink<A.B>.
        QLib5Rtti::TClassBuilder<TQLLink, TQLCustomLink>(
            QStringLiteral("QLib5Link.TQLLink<%1>").arg(T::StaticClass().QualifiedName))
            .Factory(QLib5Rtti::ParentFactory<TQLLink, TQLCustomNode>())
            .Register();
    }
};
using TQLCustomNodeLink = TQLLink<TQLCustomNode>;

// Chooses the objects that may be offered as targets of a link.
class TLinkFilter {
public:
    TLinkFilter(const QString& AName, TClass ABasisClass) : FName(AName), FBasisClass(ABasisClass) {}
    void Add(const QLib5Rtti::LinkFilterAttribute& AFilter);
    // Not const, while TQLOwnerSegment::FillLinkList takes the filter as const. Preparation must
    // therefore be finished before the filter is handed to a segment.
    void PrepareCheck(TQLCustomObject* ARefObject);
    bool CheckSegment(int32_t ASegmentID) const;
    bool Check(TQLCustomObject* AObject) const;

private:
    struct TQLFilterClassRec {
        TClass FilterClass;
        int32_t SegmentID;
    };
    struct TQLFilterSubClassRec {
        const QLib5Rtti::TRttiType* TypeInfo;
        int32_t Value;
    };
    QString FName;
    TQLCustomObject* FRefObject = nullptr;
    // Points to a function kept elsewhere, as TRttiType::FindFilter returns them; the filter does
    // not own it.
    const QLib5Rtti::TFilterFunc* FFilterMethod = nullptr;
    TClass FBasisClass;
    std::vector<TQLFilterClassRec> FClassList;
    std::vector<TQLFilterSubClassRec> FSubClassList;
};

class TQLOwnerSegment : public TQLCustomNode {
    QL5_CLASS(TQLOwnerSegment)
public:
    explicit TQLOwnerSegment(TQLCustomNode* AParent = nullptr, uint16_t ASegmentID = 0);
    ~TQLOwnerSegment() override;
    static void RegisterRtti();

    uint16_t GetSegmentID() override { return FSegmentID; }
    QString GetName() override;
    void Check(TStringList& AMessage) override;

    int LinkItemCount() const { return int(FItemList.size()); }
    TSegmentState State() const { return FState; }
    void SetState(TSegmentState AState) { FState = AState; }
    // Reads the counter without advancing it.
    uint32_t NewID() const { return FNewID; }

    void Add(TQLCustomObject* AObj);   // numbers a new object; takes ownership
    int Insert(uint32_t AObjID);
    int Insert(TQLCustomObject* AObj);   // by its ObjID; takes ownership
    void Delete(int AIndex);
    void LoadID(uint32_t AObjID);
    // Returns a copy, so changes to it do not reach the list. The index is not checked: the -1 of
    // IndexOf would become a huge size_t, so test for it first.
    TQLLinkItem GetLinkItem(int AIndex) const { return FItemList[size_t(AIndex)]; }
    int IndexOf(uint32_t AObjID) const;   // -1 when absent
    TQLCustomObject* GetReference(uint32_t AObjID);   // loads a pending segment file first
    TQLCustomObject* GetRawReference(uint32_t AObjID) const;
    int32_t GetRefCount(uint32_t AObjID) const;
    bool AddRef(uint32_t AObjID);
    void Release(uint32_t AObjID);
    void ClearRefCount();
    void ResetSubOwner() {}
    void IterateObjects(const std::function<void(TQLCustomObject*)>& AMethode);
    void FillLinkList(const TLinkFilter& AFilter, TStringList& AList, bool AUseCommonPath);

    void RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone);
    void RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone);

private:
    TQLOwner* Owner();
    uint16_t FSegmentID;
    uint32_t FNewID = 0;
    // Keeping the order shifts positions: inserting 5 into 3, 7, 9 moves 7 from index 1 to index
    // 2. An index must not be kept across an insert or delete.
    std::vector<TQLLinkItem> FItemList;   // sorted by ObjID
    TSegmentState FState = ssNone;
};

class TQLOwner : public TQLCustomNode {
    QL5_CLASS(TQLOwner)
public:
    explicit TQLOwner(TQLCustomNode* AParent = nullptr);
    ~TQLOwner() override;
    static void RegisterRtti();

    void Setup() override;
    void Check(TStringList& AMessage) override;
    int32_t GetCount() override { return int32_t(FSegmentList.size()); }
    TQLCustomNode* GetItem(int32_t AIndex) override;
    // Ends the upward search for an owner, since the owner answers with itself.
    TQLCustomNode* GetOwner() override { return this; }
    TQLCustomNode* GetRoot() override;
    virtual QString GetSegmentFileName(uint16_t ASegmentID);

    TQLCustomObject* GetObj(uint64_t ALinkID);
    TQLCustomObject* GetRawObj(uint64_t ALinkID);
    // The id is taken by reference, so the call can replace the one held by the caller; the other
    // id calls take it by value.
    void SetObj(TQLCustomObject* AObj, uint64_t& ALinkID);
    void IncID(uint64_t ALinkID);
    void ReleaseID(uint64_t ALinkID);
    int32_t GetRefCount(uint64_t ALinkID);
    TQLLinkItem GetLinkItem(uint64_t ALinkID);
    int GetLinkItemIndex(uint64_t ALinkID);
    TQLOwnerSegment* GetSegment(uint16_t ASegmentID);   // created when missing
    TQLOwnerSegment* FindSegment(uint16_t ASegmentID) const;   // nil when absent
    // Takes a position from 0 to GetCount() - 1, not a segment number, and does not check it. Use
    // FindSegment for a number.
    TQLOwnerSegment* GetSegmentByIndex(int AIndex) const { return FSegmentList[size_t(AIndex)].get(); }
    TSegmentState GetSegmentState(uint16_t ASegmentID) const;
    void IterateObjects(const std::function<void(TQLCustomObject*)>& AObjectMethode);
    void IterateLinkID(const std::function<void(uint64_t)>& ALinkIDMethode);
    void FillLinkList(TLinkFilter& AFilter, TStringList& AList, bool AUseCommonPath);

    bool EnabledSegmentLoad() const { return FEnabledSegmentLoad; }
    void SetEnabledSegmentLoad(bool AValue) { FEnabledSegmentLoad = AValue; }
    bool DelayMode() const { return FDelayMode; }
    bool IsDestroying() const { return FDestroying; }
    TQLCustomNodeLink* RootLink() const { return FRootLink.get(); }
    TQLOwner* SubOwner() const { return FSubOwner; }
    void SetSubOwner(TQLOwner* AValue) { FSubOwner = AValue; }

    void RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone);
    void RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone);

    void LoadSegmentFile(TQLOwnerSegment* ASegment);

private:
    bool TakeReference(uint64_t ALinkID);
    bool ImportFromSubOwner(uint64_t ALinkID);
    void CloseLoad();
    void WalkObject(TObject* AObject, const std::function<void(uint64_t)>& AMethode);

    // The list holds pointers, so a segment keeps its address when the list grows and a
    // TQLOwnerSegment* stays good until that segment is destroyed.
    std::vector<std::unique_ptr<TQLOwnerSegment>> FSegmentList;
    // Borrowed; setting or replacing it does not delete the other owner.
    TQLOwner* FSubOwner = nullptr;
    // Declared after FSegmentList, so implicit member destruction takes this link first, while the
    // segments still exist.
    std::unique_ptr<TQLCustomNodeLink> FRootLink;
    bool FDelayMode = false;
    bool FEnabledSegmentLoad = false;
    bool FDestroying = false;
    std::vector<TObject*> FTempObjectList;
    friend class TQLOwnerSegment;
};

void RegisterLinks();

}
