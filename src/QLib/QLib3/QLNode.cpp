/*
 * Builds, edits, searches and streams a tree in which each node owns its children through FList
 * and the children point back through FParent. Both insert forms create a child with CreateChild,
 * which sets the parent, and hand it to InsertChild, which stores it, runs Init and calls Change.
 * Change climbs the parent links, so an override at the root hears of edits below it. Code that
 * destroys children cuts their FParent first, so a dying child cannot report to its old parent.
 * Index errors throw EListError, broken preconditions EAssertionFailed.
 */
#include "QLib/QLib3/QLNode.h"

#include <algorithm>

using namespace QLClasses;

namespace QLNode {
void RegisterClasses() { RegisterQLClass<TQLNode>(TQLNode::ClassID); }
}

namespace {
[[noreturn]] void AssertionFailed(int ALine)
{
    throw QLNode::EAssertionFailed(
        QStringLiteral("Assertion fehlgeschlagen (QLNode, Zeile %1)").arg(ALine));
}
}   // namespace

TQLNode::~TQLNode()
{
    // Children go silently: a node being destroyed signals no change.
    if (FList)
        for (auto& Child : *FList)
            Child->FParent = nullptr;
    FList.reset();
}

// ALine comes from the caller, so the message names the line of the failed call and not this one.
void TQLNode::CheckList(const std::vector<std::unique_ptr<TQLNode>>* AList, int ALine) const
{
    if (!AList)
        AssertionFailed(ALine);
}

void TQLNode::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
}

TQLNodeTyp TQLNode::NodeTyp() const
{
    // The declared child class is asked first, so a typed node is ntList even while it has no
    // children; only untyped nodes are told apart by their count.
    if (GetChildClass())
        return ntList;
    return GetCount() < 1 ? ntItem : ntGroup;
}

void TQLNode::SetName(const QString& AValue)
{
    FName = AValue;
    Change();
}

TQLNode* TQLNode::GetItems(int AIndex) const
{
    CheckList(FList.get(), __LINE__);
    CheckIndex(AIndex);
    return (*FList)[size_t(AIndex)].get();
}

void TQLNode::Change()
{
    // The base version only passes the call on, and it ends at the node without a parent.
    if (FParent)
        FParent->Change();
}

void TQLNode::Clear()
{
    if (FList) {
        // The list is moved out before the children die, so GetCount of this class already gives 0
        // while their destructors run.
        std::unique_ptr<std::vector<std::unique_ptr<TQLNode>>> Old = std::move(FList);
        for (auto& Child : *Old)
            Child->FParent = nullptr;
        Old.reset();
    }
    // A node whose GetItems reports children held elsewhere clears those.
    for (int I = 0; I < GetCount(); ++I)
        if (TQLNode* Child = GetItems(I))
            Child->Clear();
    Change();
}

std::unique_ptr<TQLNode> TQLNode::CreateChild() { return CreateChild(GetChildClass()); }

std::unique_ptr<TQLNode> TQLNode::CreateChild(TQLObjectClass AChildClass)
{
    if (!AChildClass)
        return nullptr;
    std::unique_ptr<TObject> Created(AChildClass->Create());
    // Until the release below, Created and Child may hold the same object, so nothing that can
    // throw or return may come between. If the cast fails, Child is null and Created frees the
    // object of the wrong class.
    std::unique_ptr<TQLNode> Child(dynamic_cast<TQLNode*>(Created.get()));
    if (!Child)
        return nullptr;
    Created.release();
    Child->FParent = this;
    return Child;
}

QString TQLNode::GetPath() const
{
    if (!FParent)
        return GetName();
    // Built from the root down: a node C under B under the root A gives "A/B/C". The root's path
    // is its bare name, and a slash inside a name is not escaped.
    return FParent->GetPath() + QLatin1Char('/') + GetName();
}

TQLNode* TQLNode::FirstChild() const { return GetCount() > 0 ? GetItems(0) : nullptr; }
TQLNode* TQLNode::LastChild() const { return GetCount() > 0 ? GetItems(GetCount() - 1) : nullptr; }

int TQLNode::Index() const { return FParent ? FParent->IndexOf(this) : -1; }

TQLNode* TQLNode::PrevSibling() const
{
    const int I = Index();
    // I > 0 also proves that FParent is set, since Index gives -1 without a parent.
    return I > 0 ? FParent->GetItems(I - 1) : nullptr;
}

TQLNode* TQLNode::NextSibling() const
{
    if (!FParent)
        return nullptr;
    const int I = Index();
    return I >= 0 && I < FParent->GetCount() - 1 ? FParent->GetItems(I + 1) : nullptr;
}

// Takes ownership of AChild, whose FParent CreateChild has already set. AIndex may equal the
// count, which appends. Both checks come before FList is created, so a refused insert leaves no
// empty list behind and the child is freed with the parameter.
TQLNode* TQLNode::InsertChild(int AIndex, std::unique_ptr<TQLNode> AChild)
{
    if (!AChild)
        AssertionFailed(__LINE__);
    if (AIndex < 0 || AIndex > GetCount())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    if (!FList)
        FList = std::make_unique<std::vector<std::unique_ptr<TQLNode>>>();
    TQLNode* Child = AChild.get();
    FList->insert(FList->begin() + AIndex, std::move(AChild));
    // Init runs with the child already in the list, so it can use its parent and its index.
    Child->Init();
    Change();
    return Child;
}

TQLNode* TQLNode::Add() { return Insert(GetCount()); }
TQLNode* TQLNode::Add(TQLObjectClass AChildClass) { return Insert(GetCount(), AChildClass); }

TQLNode* TQLNode::Insert(int AIndex)
{
    // Without a class there is no way to know what to create, so this form needs a node that
    // declares one; the form below takes the class from the caller and works on any node.
    if (NodeTyp() != ntList)
        AssertionFailed(__LINE__);
    return InsertChild(AIndex, CreateChild());
}

TQLNode* TQLNode::Insert(int AIndex, TQLObjectClass AChildClass)
{
    return InsertChild(AIndex, CreateChild(AChildClass));
}

void TQLNode::Delete(int AIndex)
{
    CheckList(FList.get(), __LINE__);
    CheckIndex(AIndex);
    // The child leaves the list before it is destroyed, so its destructor sees neither a parent
    // nor a slot in it. Dropping an emptied list keeps the rule that a childless node has a null
    // FList.
    std::unique_ptr<TQLNode> Child = std::move((*FList)[size_t(AIndex)]);
    FList->erase(FList->begin() + AIndex);
    if (FList->empty())
        FList.reset();
    Child->FParent = nullptr;
    Child.reset();
    Change();
}

// A node that is not a child here gives index -1, which Delete refuses with an exception.
void TQLNode::Remove(TQLNode* ANode) { Delete(IndexOf(ANode)); }

void TQLNode::Exchange(int AIndex1, int AIndex2)
{
    CheckList(FList.get(), __LINE__);
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    std::swap((*FList)[size_t(AIndex1)], (*FList)[size_t(AIndex2)]);
    Change();
}

void TQLNode::MoveTo(int AIndex)
{
    if (!FParent)
        return;
    CheckList(FParent->FList.get(), __LINE__);
    const int Cur = Index();
    FParent->CheckIndex(Cur);
    FParent->CheckIndex(AIndex);
    auto& List = *FParent->FList;
    std::unique_ptr<TQLNode> Self = std::move(List[size_t(Cur)]);
    List.erase(List.begin() + Cur);
    // AIndex is the final position, counted after the removal. In A B C D, moving A to 2 leaves B
    // C D and gives B C A D.
    List.insert(List.begin() + AIndex, std::move(Self));
}

void TQLNode::Sort(const TCompare& ACompare)
{
    if (!FList)
        return;
    std::stable_sort(FList->begin(), FList->end(),
                     [&ACompare](const std::unique_ptr<TQLNode>& A, const std::unique_ptr<TQLNode>& B) {
                         // Only a negative result puts A before B; children that compare equal
                         // keep their present order.
                         return ACompare(A.get(), B.get()) < 0;
                     });
    Change();
}

int TQLNode::IndexOf(const TQLNode* ANode) const
{
    for (int I = ListCount() - 1; I >= 0; --I)
        if ((*FList)[size_t(I)].get() == ANode)
            return I;
    return -1;
}

// Searches from the end, whereas FindChild searches from the start. With children "a", "B", "b",
// the name "b" gives index 2 here but the node at index 1 there.
int TQLNode::IndexOf(const QString& AName) const
{
    for (int I = ListCount() - 1; I >= 0; --I)
        if ((*FList)[size_t(I)]->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

TQLNode* TQLNode::FindChild(const QString& AName) const
{
    for (int I = 0; I < ListCount(); ++I)
        if ((*FList)[size_t(I)]->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return (*FList)[size_t(I)].get();
    return nullptr;
}

void TQLNode::DoInit() { TQLObject::DoInit(); }

void TQLNode::DoRead(TQLReader& AReader)
{
    TQLObject::DoRead(AReader);
    AReader.ReadByte();   // version, only 1 exists
    FName = AReader.ReadAnsiString();
    // Reading replaces the children: a node refilled by a copy would
    // otherwise keep its old children beside the copied ones.
    if (FList) {
        for (auto& Child : *FList)
            Child->FParent = nullptr;
        FList.reset();
    }
    const int32_t N = AReader.ReadCount();
    // Each child is reckoned at two bytes or more, so a count the stream cannot hold fails before
    // the loop: with 10 bytes left, 5 passes and 6 throws. The 64-bit product keeps a large count
    // from overflowing.
    if (int64_t(N) * 2 > AReader.BytesLeft())
        throw EQLReadError(QStringLiteral("QLStream Error: unexpected file end"));
    for (int32_t I = 0; I < N; ++I) {
        std::unique_ptr<TQLNode> Child;
        AReader.ReadObject(Child);
        if (!Child)
            continue;   // a child stored as nil has nothing to hang in the tree
        Child->FParent = this;
        if (!FList)
            FList = std::make_unique<std::vector<std::unique_ptr<TQLNode>>>();
        FList->push_back(std::move(Child));
    }
}

void TQLNode::DoWrite(TQLWriter& AWriter) const
{
    // The order must match DoRead: base data, version byte, name, count, children. Only children
    // in FList are written; those that an overridden GetItems reports from elsewhere are not.
    TQLObject::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteAnsiString(FName);
    const int N = ListCount();
    AWriter.WriteCount(N);
    for (int I = 0; I < N; ++I)
        AWriter.WriteObject((*FList)[size_t(I)].get());
}
