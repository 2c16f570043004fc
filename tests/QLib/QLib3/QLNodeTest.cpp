// The generation-3 tree node: typed children, names and paths, list changes
// that reach the root once, and trees through the stream.
#include "QLib/QLib3/QLNode.h"
#include "support/TestHelpers.h"

using namespace QLClasses;

namespace {

// Adds nothing to TQLNode; it exists so that ClassOf, the registered class id and dynamic_cast can
// tell a typed child from a plain node.
class TLeaf : public TQLNode {};

// A node whose children are leaves; counts the changes that reach it.
class TBranch : public TQLNode {
public:
    int Changes = 0;
    // This answer lets Add() and Insert() work without a class argument, and it makes an empty
    // TBranch report ntList where a plain node reports ntItem.
    TQLObjectClass GetChildClass() const override { return ClassOf<TLeaf>(); }
    // Counts first, then hands on to the base class, so that counting does not replace what the
    // node itself does on a change.
    void Change() override
    {
        ++Changes;
        TQLNode::Change();
    }
};

class QLNodeTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The ids given here end up in the streamed
    // bytes, so a new number for TLeaf also changes the hex string in TreeThroughTheStream.
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        RegisterQLClass<TLeaf>(30101);
        RegisterQLClass<TBranch>(30102);
    }
};

// Returns the node it was given, so a freshly added child can be named and kept in one expression.
TQLNode* Named(TQLNode* ANode, const char* AName)
{
    ANode->SetName(QString::fromLatin1(AName));
    return ANode;
}

TEST_F(QLNodeTest, NewNodesAndTypes)
{
    TQLNode Plain;
    EXPECT_EQ(Plain.Count(), 0);
    EXPECT_EQ(Plain.NodeTyp(), ntItem);
    // A node that never had a child has no list at all, and access fails as an assertion. Once a
    // list exists, a bad index gives EListError instead, as Branch.Items(1) shows below.
    EXPECT_THROW(Plain.Items(0), QLNode::EAssertionFailed);
    EXPECT_THROW(Plain.Add(), QLNode::EAssertionFailed);   // no child class
    Plain.Add(ClassOf<TLeaf>());
    EXPECT_EQ(Plain.NodeTyp(), ntGroup);
    TBranch Branch;
    EXPECT_EQ(Branch.NodeTyp(), ntList);
    EXPECT_EQ(Branch.ChildClassID(), 30101);
    TQLNode* Child = Branch.Add();
    EXPECT_TRUE(dynamic_cast<TLeaf*>(Child));
    EXPECT_EQ(Child->Parent(), &Branch);
    EXPECT_THROW(Branch.Items(1), EListError);
    Branch.Delete(0);
    EXPECT_EQ(Branch.Count(), 0);
    EXPECT_THROW(Branch.Delete(0), QLNode::EAssertionFailed);   // the list is gone again
}

TEST_F(QLNodeTest, NamesPathsAndSearch)
{
    TQLNode A;
    Named(&A, "a");
    TQLNode* B = Named(A.Add(ClassOf<TQLNode>()), "b");
    TQLNode* C = Named(B->Add(ClassOf<TQLNode>()), "c");
    EXPECT_EQ(C->Path(), QStringLiteral("a/b/c"));
    // The search begins above the node: C is itself a TQLNode, yet the answer is its parent B.
    EXPECT_EQ(C->FindParent<TQLNode>(), B);
    EXPECT_EQ(C->FindParent<TBranch>(), nullptr);

    TQLNode List;
    TQLNode* X0 = Named(List.Add(ClassOf<TQLNode>()), "x");
    TQLNode* Y = Named(List.Add(ClassOf<TQLNode>()), "y");
    Named(List.Add(ClassOf<TQLNode>()), "x");
    // The children are x, y, x and the search is for a capital X, so case is ignored. Both ends
    // hold a match, which is why IndexOf gives 2 while FindChild gives the child at 0.
    EXPECT_EQ(List.IndexOf(QStringLiteral("X")), 2);   // from the end
    EXPECT_EQ(List.FindChild(QStringLiteral("X")), X0);   // from the start
    EXPECT_EQ(List.FindChild(QStringLiteral("z")), nullptr);
    EXPECT_EQ(Y->Index(), 1);
    EXPECT_EQ(Y->PrevSibling(), X0);
    EXPECT_EQ(X0->PrevSibling(), nullptr);
    EXPECT_EQ(List.LastChild()->NextSibling(), nullptr);
    // A has no parent, so there is no list in which it could have a position.
    EXPECT_EQ(A.Index(), -1);
}

TEST_F(QLNodeTest, ListChangesReachTheRootOncePerOperation)
{
    TBranch Root;
    Root.Add();
    Root.Add();
    Named(Root.Items(0), "b");
    Named(Root.Items(1), "a");
    struct Step {
        const char* Name;
        std::function<void()> Do;
        int Changes;
    };
    // The steps run in this order on the same root and build on each other: two children become
    // three with Add and four with Insert, and Delete leaves three. Index 2 in the MoveTo step is
    // therefore the last place.
    const Step Steps[] = {
        {"Add", [&] { Root.Add(); }, 1},
        {"Insert", [&] { Root.Insert(0); }, 1},
        {"Exchange", [&] { Root.Exchange(0, 1); }, 1},
        {"Sort", [&] { Root.Sort([](const TQLNode* A, const TQLNode* B) { return A->Name().compare(B->Name()); }); }, 1},
        {"Delete", [&] { Root.Delete(0); }, 1},
        {"MoveTo", [&] { Root.Items(0)->MoveTo(2); }, 0},
        {"Rename child", [&] { Root.Items(0)->SetName(QStringLiteral("q")); }, 1},
    };
    for (const Step& S : Steps) {
        // Drops the changes from the setup and from the step before, so that each step is counted
        // alone.
        Root.Changes = 0;
        S.Do();
        EXPECT_EQ(Root.Changes, S.Changes) << S.Name;
    }
}

TEST_F(QLNodeTest, MoveAndSortKeepEveryChild)
{
    TQLNode List;
    for (const char* Name : {"c", "a", "b"})
        Named(List.Add(ClassOf<TLeaf>()), Name);
    // The target is the final position: c, a, b becomes a, b, c, with the moved child at index 2
    // itself.
    List.Items(0)->MoveTo(2);
    EXPECT_EQ(List.Items(2)->Name(), QStringLiteral("c"));
    List.Sort([](const TQLNode* A, const TQLNode* B) { return A->Name().compare(B->Name()); });
    QStringList Names;
    for (int I = 0; I < List.Count(); ++I)
        Names << List.Items(I)->Name();
    EXPECT_EQ(Names, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(QLNodeTest, TreeThroughTheStream)
{
    TBranch Root;
    Named(&Root, "wurzel");
    Named(Root.Add(), "eins");
    Named(Root.Add(ClassOf<TBranch>()), "zwei");
    Named(static_cast<TBranch*>(Root.Items(1))->Add(), "zwei-a");

    TMemoryStream Stream;
    // The expected bytes read 01 for the version, 06 and six letters for the name, 02 for the
    // count, then 95 75, which is 0x7595 or 30101 with the low byte first. The twelfth byte is
    // already the first one behind the class id.
    Root.WriteToStream(&Stream);
    // version, name, count, then framed children
    EXPECT_EQ(Stream.Bytes().left(12).toHex(' '), QByteArray("01 06 77 75 72 7a 65 6c 02 95 75 01"));

    // Copy owns the whole cloned tree; Back is only a typed view of it and must not be used after
    // Copy is gone.
    std::unique_ptr<TQLObject> Copy = Root.Clone();
    auto* Back = dynamic_cast<TBranch*>(Copy.get());
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->Name(), QStringLiteral("wurzel"));
    ASSERT_EQ(Back->Count(), 2);
    EXPECT_TRUE(dynamic_cast<TLeaf*>(Back->Items(0)));
    EXPECT_TRUE(dynamic_cast<TBranch*>(Back->Items(1)));
    EXPECT_EQ(Back->Items(1)->Items(0)->Path(), QStringLiteral("wurzel/zwei/zwei-a"));
    // Names and paths are equal in both trees, so only the pointer shows that the child hangs in
    // the copy and not in Root.
    EXPECT_EQ(Back->Items(1)->Parent(), Back);

    // reading into a node that has children replaces them
    Back->ReadFromObject(&Root);
    // Two children were there and two were read; appending would give 4.
    EXPECT_EQ(Back->Count(), 2);
}

TEST_F(QLNodeTest, ChildOfAnotherClassThanANodeIsRefused)
{
    // one child with class id 10: a bare TQLObject cannot hang in a tree
    TMemoryStream Stream(QByteArray::fromHex("0100010A00"));
    // The bytes are version 1, an empty name, a count of 1 and the class id 0A 00. The stream thus
    // announces a child before its class turns out to be unfit, and the node must still end up
    // without children.
    TQLNode Node;
    EXPECT_THROW(Node.ReadFromStream(&Stream), EQLClassRead);
    EXPECT_EQ(Node.Count(), 0);
}

}   // namespace

// A node that reports children it does not own through GetItems, as a view
// over other nodes does: clearing it clears those children too.
namespace {
class TView : public TQLNode {
public:
    // Borrowed pointers: whoever fills the vector keeps the nodes alive while the view uses them.
    std::vector<TQLNode*> Shown;
    int GetCount() const override { return int(Shown.size()); }
    // Has no range check, so callers must keep AIndex below GetCount().
    TQLNode* GetItems(int AIndex) const override { return Shown[size_t(AIndex)]; }
};
}

TEST_F(QLNodeTest, ClearReachesTheChildrenThatGetItemsReports)
{
    TBranch First, Second;
    First.Add();
    Second.Add();
    Second.Add();
    TView View;
    View.Shown = {&First, &Second};
    // The view has no children of its own and gets at First and Second through GetItems. Both are
    // local variables, so Clear may empty them but must not free them.
    View.Clear();
    EXPECT_EQ(First.Count(), 0);
    EXPECT_EQ(Second.Count(), 0);
    EXPECT_GE(First.Changes, 1);
}
