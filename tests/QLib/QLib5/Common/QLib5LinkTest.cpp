// Links and link owners: reference counts, shared targets, stream round
// trips with inline and external segments, checks and target lists.
#include "QLib/QLib5/Common/QLib5IO.h"
#include "QLib/QLib5/Common/QLib5Link.h"
#include "QLib/QLib5/Common/QLib5Register.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QLib5Link;
using QLib5Rtti::IO;

namespace {
// A node with two separate links, so a test can close a cycle through FLink while FOther points
// somewhere else. Both links are created with the item itself as argument and are owned by it, so
// they end with the item.
class TItem : public TQLCustomNode {
    QL5_CLASS(TItem)
public:
    explicit TItem(TQLCustomNode* AParent = nullptr)
        : TQLCustomNode(AParent), FLink(std::make_unique<TQLCustomNodeLink>(this)),
          FOther(std::make_unique<TQLCustomNodeLink>(this)) {}
    std::unique_ptr<TQLCustomNodeLink> FLink;
    std::unique_ptr<TQLCustomNodeLink> FOther;
    static void RegisterRtti()
    {
        // The round trips rely on this registration: the factory passes the parent on to the
        // constructor, and the two link fields take part in streaming through their IO()
        // attribute.
        QLib5Rtti::TClassBuilder<TItem, TQLCustomNode>(QStringLiteral("LinkTest.TItem"))
            .Factory(QLib5Rtti::ParentFactory<TItem, TQLCustomNode>())
            .Field<&TItem::FLink>(QStringLiteral("FLink"), {IO()})
            .Field<&TItem::FOther>(QStringLiteral("FOther"), {IO()})
            .Register();
    }
};

// Items that live in segment 1.
class TFarItem : public TItem {
    QL5_CLASS(TFarItem)
public:
    using TItem::TItem;
    // The segment number becomes the upper half of the link ID: the external segment test finds 1
    // in farID >> 32.
    uint16_t GetSegmentID() override { return 1; }
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TFarItem, TItem>(QStringLiteral("LinkTest.TFarItem"))
            .Factory(QLib5Rtti::ParentFactory<TFarItem, TQLCustomNode>())
            .Register();
    }
};

// An owner that keeps segment 1 in a file of its own.
class TFileOwner : public TQLOwner {
    QL5_CLASS(TFileOwner)
public:
    explicit TFileOwner(TQLCustomNode* AParent = nullptr) : TQLOwner(AParent) {}
    // Static because the loader creates its owner through the factory, which knows no folder. The
    // value is shared by all instances, must be set before saving or loading, and must end with a
    // slash because the file name is appended directly.
    static QString& Folder()
    {
        static QString f;
        return f;
    }
    QString GetSegmentFileName(uint16_t ASegmentID) override
    {
        // An empty name means the segment has no file and stays inline in the main stream. Only
        // segment 1 is sent to a file, so segment 0 travels with the owner.
        return ASegmentID == 1 ? Folder() + QStringLiteral("segment1.q5") : QString();
    }
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TFileOwner, TQLOwner>(QStringLiteral("LinkTest.TFileOwner"))
            .Factory(QLib5Rtti::ParentFactory<TFileOwner, TQLCustomNode>())
            .Register();
    }
};

class QL5LinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The registrations follow the inheritance: the library classes come first, and TItem
        // precedes TFarItem, which names it as its base.
        QLib5Register::RegisterQLib5();
        TItem::RegisterRtti();
        TFarItem::RegisterRtti();
        TFileOwner::RegisterRtti();
    }
    template <typename T>
    static std::unique_ptr<T> RoundTrip(TQLOwner& AOwner)
    {
        // Saves the owner to memory and reads it back as a new object that belongs to the caller.
        // The position has to return to 0 first, because saving leaves it behind the written data.
        // The result is null if the stream yields a class other than T, so callers check it before
        // use.
        TMemoryStream m;
        QLib5IO::TQLIO::Save(&m, &AOwner, QLib5IO::TQLStreamTyp::Bin);
        m.SetPosition(0);
        QLib5Rtti::TObject* o = nullptr;
        QLib5IO::TQLIO::Load(&m, o);
        return std::unique_ptr<T>(dynamic_cast<T*>(o));
    }
};
}

TEST_F(QL5LinkTest, ReferenceCounting)
{
    TQLOwner owner;
    auto* a = new TItem(&owner);
    auto* b = new TItem(&owner);
    owner.RootLink()->SetObj(a);
    EXPECT_EQ(a->ObjID(), 1u);
    EXPECT_EQ(owner.GetRefCount(a->LinkID()), 1);
    a->FLink->SetObj(b);
    b->FLink->SetObj(a);
    // One count comes from the root link and one from b's FLink. Setting the same target again
    // below must leave it at 2.
    EXPECT_EQ(owner.GetRefCount(a->LinkID()), 2);
    b->FLink->SetObj(a);   // the same target again
    EXPECT_EQ(owner.GetRefCount(a->LinkID()), 2);
    EXPECT_EQ(a->FLink->TypedObject(), b);
    EXPECT_EQ(owner.GetRoot(), a);
    // The number in brackets is the count of link items in the segment, here a and b.
    EXPECT_EQ(owner.GetSegment(0)->GetName(), QStringLiteral("Segment_0 [2]"));

    TStringList msg;
    // Check compares the recorded count with the links it finds inside the stored objects. For
    // segment 0, object 1 it has 2 recorded but finds only b's FLink, hence "2/1".
    owner.Check(msg);   // the root link lies outside the stored objects
    EXPECT_EQ(msg.Text(), QStringLiteral("invalid RefCount 0:1 2/1\r\n"));

    // Clearing every link frees the objects, the last one through the
    // dying object's own link.
    const uint64_t bid = b->LinkID();
    // The ID of b was read beforehand because b does not survive the next two lines. This call
    // lowers a's count to 1; clearing the root link then frees a, and a's FLink was the last link
    // to b.
    b->FLink->SetObj(nullptr);
    owner.RootLink()->SetObj(nullptr);
    // An ID whose object is gone yields -1, which keeps it apart from a count of 0.
    EXPECT_EQ(owner.GetRefCount(bid), -1);
    EXPECT_EQ(owner.GetSegment(0)->LinkItemCount(), 0);
}

TEST_F(QL5LinkTest, UnknownNumberCannotBeSet)
{
    TQLOwner owner;
    TItem stray(&owner);
    // This owner never gave out number 77, so it has no entry to count the link on, and SetObj has
    // to refuse the object.
    stray.SetObjID(77);
    try {
        owner.RootLink()->SetObj(&stray);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not able to set link object"));
    }
}

TEST_F(QL5LinkTest, EmptyOwnerWritesFiveAndZero)
{
    TQLOwner owner;
    // Asking for a segment that does not exist yet creates it, which gives the save an empty one
    // to drop.
    owner.GetSegment(3);   // an empty segment is dropped on saving
    TMemoryStream m;
    QLib5IO::TQLIO::Save(&m, &owner, QLib5IO::TQLStreamTyp::Bin);
    // The numbers are little endian: two bytes of type, four bytes of size, then the two bytes of
    // content.
    EXPECT_TRUE(m.Bytes().endsWith(QByteArray::fromHex("0100020000000500")));   // type 1, size 2, 05 00
    EXPECT_EQ(owner.GetCount(), 0);
}

TEST_F(QL5LinkTest, SharedTargetsSurviveTheStreamAndTeardown)
{
    auto owner = std::make_unique<TQLOwner>();
    auto* a = new TItem(owner.get());
    auto* b = new TItem(owner.get());
    auto* c = new TItem(owner.get());
    a->SetName(QStringLiteral("a"));
    b->SetName(QStringLiteral("b"));
    c->SetName(QStringLiteral("c"));
    // The root link keeps a alive while the others are set. Clearing it later frees a, which takes
    // c's count from 2 to 1 and leaves b and c with one link each.
    owner->RootLink()->SetObj(a);
    a->FLink->SetObj(c);
    b->FLink->SetObj(c);   // c is shared
    c->FLink->SetObj(b);
    owner->RootLink()->SetObj(nullptr);   // the base owner does not store its root link
    // a is gone now (its last link was the root); b and c hold each other
    EXPECT_EQ(owner->GetSegment(0)->LinkItemCount(), 2);

    auto back = RoundTrip<TQLOwner>(*owner);
    ASSERT_TRUE(back);
    // Link IDs survive the stream, so the IDs of the originals find the copies in the loaded
    // owner.
    auto* b2 = dynamic_cast<TItem*>(back->GetObj(b->LinkID()));
    auto* c2 = dynamic_cast<TItem*>(back->GetObj(c->LinkID()));
    ASSERT_TRUE(b2 && c2);
    EXPECT_NE(b2, b);
    EXPECT_EQ(b2->Name(), QStringLiteral("b"));
    EXPECT_EQ(b2->FLink->Obj(), c2);
    EXPECT_EQ(c2->FLink->Obj(), b2);
    EXPECT_EQ(back->GetRefCount(c2->LinkID()), 1);
    TStringList msg;
    // Both remaining links lie inside stored objects, so the recorded and the found counts agree
    // and no message appears.
    back->Check(msg);
    EXPECT_EQ(msg.Count(), 0) << msg.Text().toStdString();
    // Freeing owners whose objects link each other frees each object once.
    back.reset();
    owner.reset();
}

TEST_F(QL5LinkTest, StoredObjectWithoutLinkFailsTheLoad)
{
    TQLOwner owner;
    auto* a = new TItem(&owner);
    owner.RootLink()->SetObj(a);   // only the root link refers to it
    TMemoryStream m;
    QLib5IO::TQLIO::Save(&m, &owner, QLib5IO::TQLStreamTyp::Bin);
    m.SetPosition(0);
    QLib5Rtti::TObject* o = nullptr;
    try {
        QLib5IO::TQLIO::Load(&m, o);
        FAIL();
    } catch (const Exception& e) {
        // The root link is not written, so no stored link refers to object 1 of segment 0 after
        // reading, and the load ends with an exception.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("RefCount=0  0:1")));
    }
    EXPECT_EQ(o, nullptr);
}

TEST_F(QL5LinkTest, ExternalSegmentIsLoadedOnFirstAccess)
{
    // The folder must exist until the end of the test, since segment1.q5 is read only when the far
    // item is first accessed.
    QTemporaryDir dir;
    TFileOwner::Folder() = dir.path() + u'/';
    TFileOwner owner;
    auto* n1 = new TItem(&owner);
    auto* n2 = new TItem(&owner);
    auto* far = new TFarItem(&owner);
    far->SetName(QStringLiteral("fern"));
    // n1 and n2 hold each other, so both stay alive when the root link is cleared, and n1 in turn
    // holds the far item.
    owner.RootLink()->SetObj(n1);
    n1->FLink->SetObj(n2);
    n2->FLink->SetObj(n1);
    n1->FOther->SetObj(far);
    owner.RootLink()->SetObj(nullptr);
    EXPECT_EQ(owner.GetSegmentState(1), ssLoaded);
    const uint64_t farID = far->LinkID();
    EXPECT_EQ(farID >> 32, 1u);

    auto back = RoundTrip<TFileOwner>(owner);
    ASSERT_TRUE(QFile::exists(TFileOwner::Folder() + QStringLiteral("segment1.q5")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetSegmentState(1), ssPreLoad);
    // GetRawObj looks without loading, so the state stays ssPreLoad. The reference count below is
    // already known, although the object itself is not there yet.
    EXPECT_EQ(back->GetRawObj(farID), nullptr);   // not yet read
    EXPECT_EQ(back->GetRefCount(farID), 1);
    auto* n1b = dynamic_cast<TItem*>(back->GetObj(n1->LinkID()));
    ASSERT_TRUE(n1b);
    // Following the link is what reads the segment file. The count must still be 1 afterwards:
    // loading may not count the same link twice.
    auto* far2 = dynamic_cast<TItem*>(n1b->FOther->Obj());
    ASSERT_TRUE(far2);
    EXPECT_EQ(far2->Name(), QStringLiteral("fern"));
    EXPECT_EQ(back->GetSegmentState(1), ssLoaded);
    EXPECT_EQ(back->GetRefCount(farID), 1);
}

TEST_F(QL5LinkTest, TargetListsWithCommonPaths)
{
    // Declared before the owner and therefore destroyed after it, so the parent of x and y still
    // exists while the owner is torn down.
    auto folderHolder = std::make_unique<QLib5Classes::TQLListNode<>>();
    TQLOwner owner;
    owner.SetName(QStringLiteral("Root"));
    auto* folder = folderHolder.get();
    folder->ResetParent(&owner);
    folder->SetName(QStringLiteral("A"));
    auto* x = new TItem(folder);
    auto* y = new TItem(folder);
    x->SetName(QStringLiteral("x"));
    y->SetName(QStringLiteral("y"));
    owner.RootLink()->SetObj(x);
    x->FLink->SetObj(y);
    TLinkFilter filter(QStringLiteral("Any"), &TItem::StaticClass());
    filter.PrepareCheck(nullptr);
    TStringList list;
    // With true, the path shared by all targets is cut off. Both items lie under the same folder
    // A, so only "x" and "y" remain.
    owner.FillLinkList(filter, list, true);
    EXPECT_EQ(list.Text(), QStringLiteral("x\r\ny\r\n"));
    // Each call replaces the list's content, and every entry carries its target as the object.
    owner.FillLinkList(filter, list, false);
    EXPECT_EQ(list.Objects(1), y);

    TLinkFilter far(QStringLiteral("Any"), &TItem::StaticClass());
    // The attribute narrows the filter to TFarItem. x and y are plain TItem objects, so nothing is
    // left.
    far.Add(QLib5Rtti::LinkFilterAttribute(&TFarItem::StaticClass()));
    owner.FillLinkList(far, list, false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(QLib5Rtti::LinkFilterAttribute(&TFarItem::StaticClass(), 2).Text(),
              QStringLiteral("FilterClass = TFarItem, SubClassType = nil, SegmentID = 2"));
}
