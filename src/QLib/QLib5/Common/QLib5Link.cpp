/*
 * Stores objects that several links share, counted by reference and sorted into numbered segments
 * of an owner. A link holds only a 64-bit id; the owner picks the segment from it, and the segment
 * finds the object and frees it when its last reference goes. While a stream is read, a delay mode
 * lets links count ids whose objects are still to come; CloseLoad ends that mode, sets the parents
 * and rejects unreferenced entries. Segments with a file of their own are read at the first
 * access, and a sub-owner can supply objects the owner lacks.
 */
#include "QLib/QLib5/Common/QLib5Link.h"

#include "QLib/QLib5/Common/QLib5FileUtils.h"
#include "QLib/QLib5/Common/QLib5IO.h"

#include <QFileInfo>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace QLib5Link {

namespace {
[[noreturn]] void AssertionFailure(const QString& AText)
{
    // Raises an ordinary exception in every build, unlike Q_ASSERT.
    throw Exception(QStringLiteral("Assertion failure: ") + AText);
}
// Bits 32 to 47 hold the segment and the low 32 bits the object number: 0x200000005 is object 5 in
// segment 2.
uint16_t SegOf(uint64_t AID) { return uint16_t((AID >> 32) & 0xFFFF); }
uint32_t ObjOf(uint64_t AID) { return uint32_t(AID & 0xFFFFFFFFu); }
}

// ---- links -------------------------------------------------------------------------
void TQLCommonLink::Change()
{
    if (FParent)
        FParent->Change();
}

TQLOwner* TQLCommonLink::GetOwner()
{
    if (FOwner)
        return FOwner;
    if (!FParent)
        AssertionFailure(QStringLiteral("Parent=nil on TQLCommonLink.GetOwner"));
    // The result is cached, so the parent chain is asked once. The destructor of TQLCustomLink
    // also uses the cache and does not search for an owner.
    FOwner = dynamic_cast<TQLOwner*>(FParent->GetOwner());
    if (!FOwner)
        AssertionFailure(QStringLiteral("Owner=nil on TQLCommonLink.GetOwner"));
    return FOwner;
}

void TQLCommonLink::RegisterRtti()
{
    // The two attributes mark back references: loading does not bind these fields, and WalkObject
    // does not follow them.
    QLib5Rtti::TClassBuilder<TQLCommonLink, TObject>(QStringLiteral("QLib5Link.TQLCommonLink"))
        .Factory(QLib5Rtti::ParentFactory<TQLCommonLink, TQLCustomNode>())
        .Field<&TQLCommonLink::FParent>(QStringLiteral("FParent"), {QLib5Rtti::Attr<QLib5Rtti::ParentAttribute>()})
        .Field<&TQLCommonLink::FOwner>(QStringLiteral("FOwner"), {QLib5Rtti::Attr<QLib5Rtti::OwnerAttribute>()})
        .Register();
}

TQLCustomLink::~TQLCustomLink()
{
    // Only through an owner found before, and never into an owner that is
    // tearing down its segments.
    if (FOwner && FID != 0 && !FOwner->IsDestroying()) {
        // ReleaseID raises for an unknown id, and an exception that left a destructor would end
        // the program.
        try {
            FOwner->ReleaseID(FID);
        } catch (...) {
        }
    }
}

TQLCustomObject* TQLCustomLink::Obj()
{
    if (FID == 0)
        return nullptr;
    // The lookup can read a segment file or fall back on the sub-owner, so it may be slow and may
    // raise.
    return GetOwner()->GetObj(FID);
}

void TQLCustomLink::SetObj(TQLCustomObject* AValue)
{
    // The owner rewrites FID through the reference. If it raises, FID keeps the old id and Change
    // is not called.
    GetOwner()->SetObj(AValue, FID);
    Change();
}

void TQLCustomLink::RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone)
{
    // Set before the reader type is tested, so a reader that is not binary also reports done while
    // FID stays as it was.
    ADone = true;
    auto* r = dynamic_cast<QLib5IO::TQLBinReader*>(&AReader);
    if (!r)
        return;
    FID = uint64_t(r->ReadInt64());
    // The reference counts from here on. In delay mode the object may still be missing; otherwise
    // IncID must find or import it, or it raises.
    if (FID != 0)
        GetOwner()->IncID(FID);
}

void TQLCustomLink::RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone)
{
    ADone = true;
    // Only the id goes to the stream; the object itself is written by its segment.
    if (auto* w = dynamic_cast<QLib5IO::TQLBinWriter*>(&AWriter))
        w->WriteInt64(int64_t(FID));
}

void TQLCustomLink::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLCustomLink, TQLCommonLink>(QStringLiteral("QLib5Link.TQLCustomLink"))
        .Factory(QLib5Rtti::ParentFactory<TQLCustomLink, TQLCustomNode>())
        .PreLoad(&TQLCustomLink::RTTI_PreLoad)
        .PreSave(&TQLCustomLink::RTTI_PreSave)
        .Register();
}

// ---- filter --------------------------------------------------------------------------
void TLinkFilter::Add(const QLib5Rtti::LinkFilterAttribute& AFilter)
{
    // A filter class must lie within the basis class if there is one. When a class is added twice,
    // the segment of the first call stays.
    if (AFilter.FilterClass) {
        if (FBasisClass && !AFilter.FilterClass->InheritsFrom(FBasisClass))
            AssertionFailure(QStringLiteral("filter class outside the basis class"));
        bool known = false;
        for (const auto& c : FClassList)
            known = known || c.FilterClass == AFilter.FilterClass;
        if (!known)
            FClassList.push_back({AFilter.FilterClass, AFilter.SegmentID});
    }
    if (AFilter.SubClassType) {
        bool known = false;
        for (const auto& s : FSubClassList)
            known = known || s.TypeInfo == AFilter.SubClassType;
        // The value -1 means no restriction and stands until PrepareCheck fills in that of the
        // reference object.
        if (!known)
            FSubClassList.push_back({AFilter.SubClassType, -1});
    }
}

void TLinkFilter::PrepareCheck(TQLCustomObject* ARefObject)
{
    // Call this before Check and again whenever the reference object or its sub-classes change,
    // since the values are copied. Without a reference object the sub-class tests and the filter
    // method drop out.
    FRefObject = ARefObject;
    FFilterMethod = ARefObject ? ARefObject->ClassType()->FindFilter(FName) : nullptr;
    for (auto& s : FSubClassList)
        s.Value = ARefObject ? ARefObject->GetSubClass(s.TypeInfo) : -1;
}

bool TLinkFilter::CheckSegment(int32_t ASegmentID) const
{
    // A coarse test that lets FillLinkList skip whole segments; -1 in an entry stands for every
    // segment.
    if (FClassList.empty())
        return true;
    for (const auto& c : FClassList)
        if (c.SegmentID == -1 || c.SegmentID == ASegmentID)
            return true;
    return false;
}

bool TLinkFilter::Check(TQLCustomObject* AObject) const
{
    // Basis class, class list, sub-classes and filter method must all agree, but one matching
    // entry of the class list is enough. With entries (A, -1) and (B, 2), an object of class B in
    // segment 3 fails unless it also inherits from A.
    if (!AObject || (FBasisClass && !AObject->InheritsFrom(FBasisClass)))
        return false;
    if (!FClassList.empty()) {
        bool any = false;
        for (const auto& c : FClassList)
            if (AObject->InheritsFrom(c.FilterClass) && (c.SegmentID == -1 || c.SegmentID == AObject->SegmentID())) {
                any = true;
                break;
            }
        if (!any)
            return false;
    }
    for (const auto& s : FSubClassList)
        if (s.Value != -1 && s.Value != AObject->GetSubClass(s.TypeInfo))
            return false;
    if (FFilterMethod && FRefObject)
        return (*FFilterMethod)(FRefObject, AObject);
    return true;
}

// ---- segment ---------------------------------------------------------------------------
TQLOwnerSegment::TQLOwnerSegment(TQLCustomNode* AParent, uint16_t ASegmentID)
    : TQLCustomNode(AParent), FSegmentID(ASegmentID)
{
}

TQLOwnerSegment::~TQLOwnerSegment()
{
    // The list goes first, so that a dying object never finds its segment
    // half torn down.
    std::vector<TQLLinkItem> items;
    items.swap(FItemList);
    // Frees the objects whatever their count; an entry whose object never arrived holds null,
    // which delete ignores.
    for (auto& it : items)
        delete it.Reference;
}

TQLOwner* TQLOwnerSegment::Owner()
{
    // Null when the parent is not an owner, so callers have to test the result.
    return dynamic_cast<TQLOwner*>(FParent);
}

QString TQLOwnerSegment::GetName()
{
    return QStringLiteral("Segment_%1 [%2]").arg(FSegmentID).arg(FItemList.size());
}

void TQLOwnerSegment::Check(TStringList& AMessage)
{
    // An entry has count 0 between Insert by number and the first link that counts it.
    for (const auto& it : FItemList)
        if (it.RefCount == 0)
            AMessage.Add(QStringLiteral("RefCount=0  (%1:%2)").arg(FSegmentID).arg(it.ObjID));
}

int TQLOwnerSegment::IndexOf(uint32_t AObjID) const
{
    // Binary search: the list must be ordered by ascending ObjID, without duplicates.
    auto it = std::lower_bound(FItemList.begin(), FItemList.end(), AObjID,
                               [](const TQLLinkItem& a, uint32_t id) { return a.ObjID < id; });
    return it != FItemList.end() && it->ObjID == AObjID ? int(it - FItemList.begin()) : -1;
}

void TQLOwnerSegment::Add(TQLCustomObject* AObj)
{
    ++FNewID;
    AObj->SetObjID(FNewID);
    // The count starts at 1 for the link that SetObj is filling, so no AddRef follows.
    FItemList.push_back({FNewID, AObj, 1});
}

int TQLOwnerSegment::Insert(uint32_t AObjID)
{
    // Finds the entry or adds an empty one with count 0 at its sorted place: 7 added to 2, 5, 9
    // lands at index 2. The index is valid only until the list changes again.
    auto it = std::lower_bound(FItemList.begin(), FItemList.end(), AObjID,
                               [](const TQLLinkItem& a, uint32_t id) { return a.ObjID < id; });
    if (it != FItemList.end() && it->ObjID == AObjID)
        return int(it - FItemList.begin());
    it = FItemList.insert(it, TQLLinkItem{AObjID, nullptr, 0});
    return int(it - FItemList.begin());
}

int TQLOwnerSegment::Insert(TQLCustomObject* AObj)
{
    const int i = Insert(AObj->ObjID());
    TQLLinkItem& item = FItemList[size_t(i)];
    if (item.Reference && item.Reference != AObj)
        AssertionFailure(QStringLiteral("object number %1 is taken").arg(AObj->ObjID()));
    item.Reference = AObj;
    // The count is set, not raised: the caller's link is the first reference to the imported
    // object.
    item.RefCount = 1;
    return i;
}

void TQLOwnerSegment::Delete(int AIndex)
{
    // Drops the entry only; the object is not freed.
    FItemList.erase(FItemList.begin() + AIndex);
}

void TQLOwnerSegment::LoadID(uint32_t AObjID)
{
    // A link read before its target creates the entry here, and RTTI_PreLoad of the segment fills
    // in the object later.
    ++FItemList[size_t(Insert(AObjID))].RefCount;
}

TQLCustomObject* TQLOwnerSegment::GetReference(uint32_t AObjID)
{
    TQLOwner* o = Owner();
    // The first access reads the file of a segment that has one. The owner switches this off while
    // it loads or sets up, so that a lookup then does not start another load.
    if (FState == ssPreLoad && o && o->EnabledSegmentLoad())
        o->LoadSegmentFile(this);
    return GetRawReference(AObjID);
}

TQLCustomObject* TQLOwnerSegment::GetRawReference(uint32_t AObjID) const
{
    // Never loads a file. Null means either an unknown number or an entry without its object.
    const int i = IndexOf(AObjID);
    return i >= 0 ? FItemList[size_t(i)].Reference : nullptr;
}

int32_t TQLOwnerSegment::GetRefCount(uint32_t AObjID) const
{
    const int i = IndexOf(AObjID);
    // Unknown numbers give -1, which differs from 0 for a known entry without references.
    return i >= 0 ? FItemList[size_t(i)].RefCount : -1;
}

bool TQLOwnerSegment::AddRef(uint32_t AObjID)
{
    const int i = IndexOf(AObjID);
    // The false result is what sends the owner on to its sub-owner.
    if (i < 0)
        return false;
    ++FItemList[size_t(i)].RefCount;
    return true;
}

void TQLOwnerSegment::Release(uint32_t AObjID)
{
    const int i = IndexOf(AObjID);
    if (i < 0)
        AssertionFailure(QStringLiteral("release of unknown object %1:%2").arg(FSegmentID).arg(AObjID));
    TQLLinkItem& item = FItemList[size_t(i)];
    if (--item.RefCount > 0)
        return;
    // Out of the list before it is freed: the object's own links release
    // into this list while it dies.
    TQLCustomObject* dying = item.Reference;
    // item refers into this vector and must not be used after the erase, which is why the pointer
    // was copied first.
    FItemList.erase(FItemList.begin() + i);
    delete dying;
}

void TQLOwnerSegment::ClearRefCount()
{
    for (auto& it : FItemList)
        it.RefCount = 0;
}

void TQLOwnerSegment::IterateObjects(const std::function<void(TQLCustomObject*)>& AMethode)
{
    // An index with the size read afresh keeps the loop valid when the callback adds entries and
    // the vector moves.
    for (size_t i = 0; i < FItemList.size(); ++i)
        if (FItemList[i].Reference)
            AMethode(FItemList[i].Reference);
}

void TQLOwnerSegment::FillLinkList(const TLinkFilter& AFilter, TStringList& AList, bool AUseCommonPath)
{
    struct TParentRec {
        TQLCustomNode* Parent;
        std::vector<TQLCustomObject*> List;
    };
    // Objects are grouped by parent in the order the parents first appear, and sorted by Index
    // inside a group; those without a parent come last. If 1 and 3 belong to P with indexes 1 and
    // 0, and 2 belongs to Q, the list reads 3, 1, 2.
    std::vector<TParentRec> groups;
    TParentRec loose{nullptr, {}};
    for (const auto& it : FItemList) {
        TQLCustomObject* o = it.Reference;
        if (!o || !AFilter.Check(o))
            continue;
        auto* node = dynamic_cast<TQLCustomNode*>(o);
        if (node && node->Parent()) {
            auto g = std::find_if(groups.begin(), groups.end(), [&](const TParentRec& r) { return r.Parent == node->Parent(); });
            if (g == groups.end()) {
                groups.push_back({node->Parent(), {}});
                g = groups.end() - 1;
            }
            g->List.push_back(o);
        } else {
            loose.List.push_back(o);
        }
    }
    for (auto& g : groups)
        std::stable_sort(g.List.begin(), g.List.end(), [](TQLCustomObject* a, TQLCustomObject* b) {
            // The casts hold because only objects that passed the node test above were put into a
            // group.
            return static_cast<TQLCustomNode*>(a)->Index() < static_cast<TQLCustomNode*>(b)->Index();
        });
    groups.push_back(std::move(loose));
    for (const auto& g : groups)
        for (TQLCustomObject* o : g.List) {
            auto* node = dynamic_cast<TQLCustomNode*>(o);
            AList.AddObject(AUseCommonPath && node ? node->GetPath() : o->Name(), o);
        }
}

void TQLOwnerSegment::RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone)
{
    ADone = true;
    auto* w = dynamic_cast<QLib5IO::TQLBinWriter*>(&AWriter);
    if (!w)
        return;
    // RTTI_PreLoad reads the same sequence: byte, counter, count, then number and object for each
    // entry. A change here needs the same change there.
    w->WriteByte(5);
    w->WriteLongword(FNewID);
    w->WriteLongint(int32_t(FItemList.size()));
    for (const auto& it : FItemList) {
        w->WriteLongword(it.ObjID);
        w->WriteObject(it.ObjID != 0 ? static_cast<const TObject*>(it.Reference) : nullptr);
    }
}

void TQLOwnerSegment::RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone)
{
    ADone = true;
    auto* r = dynamic_cast<QLib5IO::TQLBinReader*>(&AReader);
    if (!r)
        return;
    r->ReadByte();
    FNewID = r->ReadLongword();
    const int32_t n = r->ReadLongint();
    // Rejects a damaged count before the loop adds entries: with 60 bytes left, at most 10 items
    // pass. The product is taken in 64 bits so that it cannot overflow.
    r->Check(n >= 0 && int64_t(n) * 6 <= r->Stream()->Size() - r->Stream()->Position(), QStringLiteral("invalid Count"));
    TQLOwner* owner = Owner();
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t id = r->ReadLongword();
        // Uses the entry that a link may already have made for this number, together with the
        // references counted so far.
        const int i = Insert(id);
        TObject* obj = FItemList[size_t(i)].Reference;
        TObject* before = obj;
        r->ReadObject(obj, owner ? static_cast<TObject*>(owner) : static_cast<TObject*>(this));
        // obj changes only if a new object was created; a stored nil or a read into the existing
        // object leaves it alone.
        if (obj != before) {
            auto* co = dynamic_cast<TQLCustomObject*>(obj);
            if (!co) {
                // Nothing else owns the object yet, so it is freed before the check raises.
                delete obj;
                r->Check(false, QStringLiteral("invalid Type in segment %1").arg(FSegmentID));
            }
            co->SetObjID(id);
            // The position is looked up again, because links inside the object just read may have
            // inserted entries and moved it.
            FItemList[size_t(IndexOf(id))].Reference = co;
        }
        // Keeps the counter at or above each number read: a stored counter of 3 with an object 7
        // becomes 7, and the next Add hands out 8.
        FNewID = std::max(FNewID, id);
    }
    // A segment without a file stays ssImplicit.
    if (FState == ssPreLoad)
        FState = ssLoaded;
}

void TQLOwnerSegment::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLOwnerSegment, TQLCustomNode>(QStringLiteral("QLib5Link.TQLOwnerSegment"))
        .Factory([](TObject* p) -> TObject* { return new TQLOwnerSegment(dynamic_cast<TQLCustomNode*>(p), 0); })
        .PreLoad(&TQLOwnerSegment::RTTI_PreLoad)
        .PreSave(&TQLOwnerSegment::RTTI_PreSave)
        .Register();
}

// ---- owner -----------------------------------------------------------------------------
TQLOwner::TQLOwner(TQLCustomNode* AParent)
    : TQLCustomNode(AParent), FRootLink(std::make_unique<TQLCustomNodeLink>(this))
{
}

TQLOwner::~TQLOwner()
{
    // Every stored object is freed once, by its segment; no link releases
    // into a segment while the segments go.
    FDestroying = true;
    FRootLink.reset();
    // Cleared in the body, while the owner's members still exist, because links dying with the
    // objects ask it for IsDestroying.
    FSegmentList.clear();
}

void TQLOwner::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLOwner, TQLCustomNode>(QStringLiteral("QLib5Link.TQLOwner"))
        .Factory(QLib5Rtti::ParentFactory<TQLOwner, TQLCustomNode>())
        .PreLoad(&TQLOwner::RTTI_PreLoad)
        .PreSave(&TQLOwner::RTTI_PreSave)
        .Register();
}

TQLCustomNode* TQLOwner::GetItem(int32_t AIndex)
{
    return AIndex >= 0 && AIndex < GetCount() ? FSegmentList[size_t(AIndex)].get() : nullptr;
}

TQLCustomNode* TQLOwner::GetRoot()
{
    return FRootLink ? FRootLink->TypedObject() : nullptr;
}

QString TQLOwner::GetSegmentFileName(uint16_t)
{
    // An empty name means the segment has no file: GetSegment marks it ssImplicit, and
    // RTTI_PreSave writes it into the owner's own stream.
    return QString();
}

TQLOwnerSegment* TQLOwner::FindSegment(uint16_t ASegmentID) const
{
    // Does not create a missing segment, unlike GetSegment.
    for (const auto& s : FSegmentList)
        if (s->GetSegmentID() == ASegmentID)
            return s.get();
    return nullptr;
}

TQLOwnerSegment* TQLOwner::GetSegment(uint16_t ASegmentID)
{
    if (TQLOwnerSegment* s = FindSegment(ASegmentID))
        return s;
    auto seg = std::make_unique<TQLOwnerSegment>(this, ASegmentID);
    const QString file = GetSegmentFileName(ASegmentID);
    // An existing file waits in ssPreLoad for the first access. If a name is given but the file is
    // missing, there is nothing to read, and ssLoaded lets the next save write it.
    seg->SetState(file.isEmpty() ? ssImplicit : (QFileInfo::exists(file) ? ssPreLoad : ssLoaded));
    FSegmentList.push_back(std::move(seg));
    return FSegmentList.back().get();
}

TSegmentState TQLOwner::GetSegmentState(uint16_t ASegmentID) const
{
    const TQLOwnerSegment* s = FindSegment(ASegmentID);
    return s ? s->State() : ssNone;
}

TQLCustomObject* TQLOwner::GetObj(uint64_t ALinkID)
{
    if (ALinkID == 0)
        return nullptr;
    TQLCustomObject* o = nullptr;
    if (TQLOwnerSegment* s = FindSegment(SegOf(ALinkID)))
        o = s->GetReference(ObjOf(ALinkID));
    // The object from the sub-owner is returned as it is, neither copied nor counted, and still
    // belongs there.
    if (!o && FSubOwner)
        o = FSubOwner->GetObj(ALinkID);
    return o;
}

TQLCustomObject* TQLOwner::GetRawObj(uint64_t ALinkID)
{
    // Unlike GetObj, this neither reads a segment file nor asks the sub-owner.
    TQLOwnerSegment* s = FindSegment(SegOf(ALinkID));
    return s ? s->GetRawReference(ObjOf(ALinkID)) : nullptr;
}

int32_t TQLOwner::GetRefCount(uint64_t ALinkID)
{
    TQLOwnerSegment* s = FindSegment(SegOf(ALinkID));
    return s ? s->GetRefCount(ObjOf(ALinkID)) : -1;
}

TQLLinkItem TQLOwner::GetLinkItem(uint64_t ALinkID)
{
    TQLOwnerSegment* s = FindSegment(SegOf(ALinkID));
    const int i = s ? s->IndexOf(ObjOf(ALinkID)) : -1;
    // Returns a copy, or a default item for an unknown id.
    return i >= 0 ? s->GetLinkItem(i) : TQLLinkItem();
}

int TQLOwner::GetLinkItemIndex(uint64_t ALinkID)
{
    TQLOwnerSegment* s = FindSegment(SegOf(ALinkID));
    return s ? s->IndexOf(ObjOf(ALinkID)) : -1;
}

bool TQLOwner::TakeReference(uint64_t ALinkID)
{
    // Success adds exactly one reference: a known entry is raised by one, and an imported copy
    // starts at 1.
    if (TQLOwnerSegment* s = FindSegment(SegOf(ALinkID)))
        if (s->AddRef(ObjOf(ALinkID)))
            return true;
    return ImportFromSubOwner(ALinkID);
}

bool TQLOwner::ImportFromSubOwner(uint64_t ALinkID)
{
    if (!FSubOwner || ALinkID == 0)
        return false;
    // Having no sub-owner is an ordinary false, but a sub-owner without the object raises.
    TQLCustomObject* source = FSubOwner->GetObj(ALinkID);
    if (!source)
        AssertionFailure(QStringLiteral("the sub-owner lacks %1:%2").arg(SegOf(ALinkID)).arg(ObjOf(ALinkID)));
    // raw frees the copy if filling it raises, until release gives it up.
    std::unique_ptr<TObject> raw(QLib5IO::TQLTypeDefList::CreateObject(source->ClassType(), this));
    auto* copy = dynamic_cast<TQLCustomObject*>(raw.get());
    if (!copy)
        return false;
    copy->LoadFromObject(source);
    // The copy keeps the number of its source, so the same link id fits both owners.
    copy->SetObjID(source->ObjID());
    if (auto* node = dynamic_cast<TQLCustomNode*>(copy))
        node->ResetParent(this);
    raw.release();
    GetSegment(SegOf(ALinkID))->Insert(copy);
    return true;
}

void TQLOwner::SetObj(TQLCustomObject* AObj, uint64_t& ALinkID)
{
    if (AObj) {
        // A number other than 0 means the object is already stored and needs only a further
        // reference.
        if (AObj->ObjID() != 0) {
            if (!TakeReference(AObj->LinkID()))
                throw Exception(QStringLiteral("Not able to set link object"));
        } else {
            GetSegment(AObj->SegmentID())->Add(AObj);
        }
    }
    // Read after Add, which gives a new object its number.
    const uint64_t newID = AObj ? AObj->LinkID() : 0;
    // The old reference goes last. Setting a link to the object it already holds takes the count
    // from 1 to 2 and back to 1; in the other order the object would be freed in between.
    ReleaseID(ALinkID);
    ALinkID = newID;
}

void TQLOwner::ReleaseID(uint64_t ALinkID)
{
    if (ALinkID == 0 || FDestroying)
        return;
    TQLOwnerSegment* s = FindSegment(SegOf(ALinkID));
    if (!s)
        AssertionFailure(QStringLiteral("release of unknown segment %1").arg(SegOf(ALinkID)));
    s->Release(ObjOf(ALinkID));
}

void TQLOwner::IncID(uint64_t ALinkID)
{
    // While loading, the id is only counted and the segment made if needed, as the object may come
    // later in the stream.
    if (FDelayMode) {
        GetSegment(SegOf(ALinkID))->LoadID(ObjOf(ALinkID));
        return;
    }
    if (!TakeReference(ALinkID))
        throw Exception(QStringLiteral("Not able to set link object"));
}

void TQLOwner::CloseLoad()
{
    FDelayMode = false;
    // The raw lookup finds the root only if it is already in memory. File loading is switched off
    // around ResetParent so that setting parents does not pull in further segments.
    if (TQLCustomNode* root = FRootLink ? dynamic_cast<TQLCustomNode*>(GetRawObj(FRootLink->ID())) : nullptr) {
        const bool was = FEnabledSegmentLoad;
        FEnabledSegmentLoad = false;
        root->ResetParent(this);
        FEnabledSegmentLoad = was;
    }
    for (const auto& s : FSegmentList)
        for (int i = 0; i < s->LinkItemCount(); ++i) {
            const TQLLinkItem it = s->GetLinkItem(i);
            // By now the links read have counted their targets, so an entry still at 0 belongs to
            // nobody and the load is rejected.
            if (it.RefCount <= 0)
                throw Exception(QStringLiteral("RefCount=0  %1:%2").arg(s->GetSegmentID()).arg(it.ObjID));
        }
}

void TQLOwner::LoadSegmentFile(TQLOwnerSegment* ASegment)
{
    const QString file = GetSegmentFileName(ASegment->GetSegmentID());
    QLib5FileUtils::CheckFileState(file, true);
    // Links in the file may name objects that follow further on, so ids are only counted until
    // CloseLoad.
    FDelayMode = true;
    try {
        TObject* target = ASegment;
        QLib5IO::TQLIO::Load(file, target, this);
    } catch (...) {
        try {
            // Called to leave delay mode. A half-read segment may well fail its count check, and
            // that error is dropped so that the first one reaches the caller.
            CloseLoad();
        } catch (...) {
        }
        throw;
    }
    ASegment->SetState(ssLoaded);
    CloseLoad();
}

void TQLOwner::Setup()
{
    TQLCustomNode::Setup();
    // As in CloseLoad, only a root already in memory is set up, and no segment file is read
    // meanwhile.
    if (TQLCustomNode* root = FRootLink ? dynamic_cast<TQLCustomNode*>(GetRawObj(FRootLink->ID())) : nullptr) {
        const bool was = FEnabledSegmentLoad;
        FEnabledSegmentLoad = false;
        root->Setup();
        FEnabledSegmentLoad = was;
    }
}

void TQLOwner::IterateObjects(const std::function<void(TQLCustomObject*)>& AObjectMethode)
{
    for (const auto& s : FSegmentList)
        s->IterateObjects(AObjectMethode);
}

void TQLOwner::WalkObject(TObject* AObject, const std::function<void(uint64_t)>& AMethode)
{
    if (!AObject)
        return;
    // Each object is visited once, which ends cycles and keeps a link from being counted twice.
    if (std::find(FTempObjectList.begin(), FTempObjectList.end(), AObject) != FTempObjectList.end())
        return;
    FTempObjectList.push_back(AObject);
    // A link is reported but not followed; its target is a stored object that IterateObjects
    // reaches by itself.
    if (auto* link = dynamic_cast<TQLCustomLink*>(AObject)) {
        if (link->ID() != 0)
            AMethode(link->ID());
        return;
    }
    if (auto* node = dynamic_cast<TQLCustomNode*>(AObject))
        if (node != this && dynamic_cast<TQLOwner*>(node) == nullptr) {
            TQLCustomNode* o = node->GetOwner();
            if (o && o != this)
                return;   // belongs to another owner
        }
    for (const auto* f : AObject->ClassType()->AllFields()) {
        // Only class fields lead on to other objects. A field named FParent is skipped even
        // without the attribute, as following it would climb out of the object.
        if (f->Name == QLatin1String("FParent") || !f->Type || !f->Type->IsClass())
            continue;
        if (f->Attribute<QLib5Rtti::ParentAttribute>() || f->Attribute<QLib5Rtti::OwnerAttribute>())
            continue;
        // Fields that hold several objects hand them over one by one; the others yield a single
        // object through Get.
        if (f->EachObject) {
            f->EachObject(AObject, [&](TObject* o) { WalkObject(o, AMethode); });
            continue;
        }
        if (f->Get)
            WalkObject(f->Get(AObject).Obj, AMethode);
    }
}

void TQLOwner::IterateLinkID(const std::function<void(uint64_t)>& ALinkIDMethode)
{
    // One visited list serves the whole pass. It is cleared first in case an earlier pass raised,
    // and afterwards so that no pointers to freed objects remain.
    FTempObjectList.clear();
    IterateObjects([&](TQLCustomObject* o) { WalkObject(o, ALinkIDMethode); });
    FTempObjectList.clear();
}

void TQLOwner::Check(TStringList& AMessage)
{
    // Counts the links again by walking the objects and compares the result with the stored
    // counts. A message ending in 3/2 means 3 stored and 2 found.
    std::unordered_map<uint64_t, int32_t> counted;
    IterateLinkID([&](uint64_t id) { ++counted[id]; });
    for (const auto& s : FSegmentList)
        for (int i = 0; i < s->LinkItemCount(); ++i) {
            const TQLLinkItem it = s->GetLinkItem(i);
            // Puts the id together as SegOf and ObjOf take it apart: segment 1 and object 7 give
            // 0x100000007.
            const uint64_t id = (uint64_t(s->GetSegmentID()) << 32) | it.ObjID;
            auto c = counted.find(id);
            if (c == counted.end())
                AMessage.Add(QStringLiteral("LinkID not found %1:%2").arg(s->GetSegmentID()).arg(it.ObjID));
            else if (c->second != it.RefCount)
                AMessage.Add(QStringLiteral("invalid RefCount %1:%2 %3/%4")
                                 .arg(s->GetSegmentID()).arg(it.ObjID).arg(it.RefCount).arg(c->second));
        }
}

void TQLOwner::FillLinkList(TLinkFilter& AFilter, TStringList& AList, bool AUseCommonPath)
{
    AList.Clear();
    // PrepareCheck is not called here, so the caller has to prepare the filter for its reference
    // object.
    for (const auto& s : FSegmentList)
        if (AFilter.CheckSegment(s->GetSegmentID()))
            s->FillLinkList(AFilter, AList, AUseCommonPath);
    if (!AUseCommonPath || AList.Count() == 0)
        return;
    QString common = AList.Strings(0);
    for (int i = 1; i < AList.Count(); ++i) {
        const QString& s = AList.Strings(i);
        qsizetype n = 0;
        while (n < common.size() && n < s.size() && common.at(n) == s.at(n))
            ++n;
        common.truncate(n);
    }
    if (AList.Count() == 1)
        common = AList.Strings(0);
    // Cuts at the last backslash of the shared prefix so that no path part is split. "Root\Ab\X"
    // and "Root\Ac\Y" share "Root\A", are cut after "Root\", and become "Ab\X" and "Ac\Y". A
    // single entry keeps only its last part.
    const qsizetype cut = common.lastIndexOf(u'\\');
    if (cut < 0)
        return;
    for (int i = 0; i < AList.Count(); ++i)
        AList.SetStrings(i, AList.Strings(i).mid(cut + 1));
}

void TQLOwner::RTTI_PreSave(QLib5IO::TQLWriter& AWriter, bool& ADone)
{
    ADone = true;
    auto* w = dynamic_cast<QLib5IO::TQLBinWriter*>(&AWriter);
    if (!w)
        return;
    // Segments without entries are removed from the owner as well, and are not written.
    FSegmentList.erase(std::remove_if(FSegmentList.begin(), FSegmentList.end(),
                                      [](const std::unique_ptr<TQLOwnerSegment>& s) { return s->LinkItemCount() == 0; }),
                       FSegmentList.end());
    std::vector<TQLOwnerSegment*> inline_;
    for (const auto& s : FSegmentList) {
        const QString file = GetSegmentFileName(s->GetSegmentID());
        if (file.isEmpty())
            inline_.push_back(s.get());
        else if (s->State() == ssLoaded)
            QLib5IO::TQLIO::Save(file, s.get(), QLib5IO::TQLStreamTyp::Bin);
    }
    w->WriteByte(5);
    w->WriteCount(uint32_t(inline_.size()));
    for (TQLOwnerSegment* s : inline_) {
        // The number stands before the segment data because loading needs it to pick the segment
        // that reads them.
        w->WriteWord(s->GetSegmentID());
        bool done = false;
        s->RTTI_PreSave(AWriter, done);
    }
}

void TQLOwner::RTTI_PreLoad(QLib5IO::TQLReader& AReader, bool& ADone)
{
    ADone = true;
    auto* r = dynamic_cast<QLib5IO::TQLBinReader*>(&AReader);
    if (!r)
        return;
    // Links may name segments whose files are still unread; with loading off and delay mode on,
    // they are counted without opening those files.
    FEnabledSegmentLoad = false;
    FDelayMode = true;
    try {
        r->ReadByte();
        const uint32_t n = r->ReadCount();
        // A segment takes more than one byte, so a count above the bytes left is damaged and is
        // refused before the loop.
        r->Check(n <= uint32_t(r->Stream()->Size() - r->Stream()->Position()), QStringLiteral("invalid Count"));
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t id = r->ReadWord();
            bool done = false;
            // Called directly on the segment, so the local done flag is not looked at.
            GetSegment(id)->RTTI_PreLoad(AReader, done);
        }
    } catch (...) {
        try {
            // Leaves delay mode after a failed read; the original error is raised again below,
            // with segment loading back on.
            CloseLoad();
        } catch (...) {
        }
        FEnabledSegmentLoad = true;
        throw;
    }
    // Runs only after the last segment, so a link may point into a segment that comes later in the
    // stream.
    CloseLoad();
    FEnabledSegmentLoad = true;
}

void RegisterLinks()
{
    // TQLCommonLink comes before TQLCustomLink, which names it as its base.
    TQLCommonLink::RegisterRtti();
    TQLCustomLink::RegisterRtti();
    TQLCustomNodeLink::RegisterRtti();
    TQLOwnerSegment::RegisterRtti();
    TQLOwner::RegisterRtti();
}

}
