// Generation-5 objects and nodes: searching, moving, list operations,
// change notification and its suppression, signals whose ends die early,
// copies through the stream, values by name.
#include "QLib/QLib5/Common/QLib5Classes.h"
#include "QLib/QLib5/Common/QLib5IO.h"
#include "QLib/QLib5/Common/QLib5Register.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace QLib5Classes;
using QLib5Rtti::IO;

namespace {
// A leaf node for the tests. PerID is registered with a setter and Age without one, which
// ValuesByName uses to meet a read-only property.
class TPerson : public TQLCustomNode {
    QL5_CLASS(TPerson)
public:
    explicit TPerson(TQLCustomNode* AParent = nullptr) : TQLCustomNode(AParent) {}
    QString FPerID;
    int32_t FAge = 0;
    QString PerID() const { return FPerID; }
    void SetPerID(QString AValue) { FPerID = AValue; }
    int32_t Age() const { return FAge; }
    static void RegisterRtti()
    {
        // This name ends up in streams; ForeignChildrenInAStreamAreKept writes it into one by
        // hand, so the two have to agree.
        QLib5Rtti::TClassBuilder<TPerson, TQLCustomNode>(QStringLiteral("ClassesTest.TPerson"))
            .Factory(QLib5Rtti::ParentFactory<TPerson, TQLCustomNode>())
            .Field<&TPerson::FPerID>(QStringLiteral("FPerID"), {IO()})
            .Field<&TPerson::FAge>(QStringLiteral("FAge"), {IO()})
            .Property(QStringLiteral("PerID"), &TPerson::PerID, &TPerson::SetPerID)
            .Property(QStringLiteral("Age"), &TPerson::Age)
            .Register();
    }
};

class TGroup : public TQLListNode<TPerson> {
    QL5_CLASS(TGroup)
public:
    explicit TGroup(TQLCustomNode* AParent = nullptr) : TQLListNode<TPerson>(AParent) {}
    QString FBezeichnung;
    // Registers the list over TPerson as well, as TGroup names it as its ancestor and two tests
    // use that list class directly.
    static void RegisterRtti()
    {
        TQLListNode<TPerson>::RegisterRtti();
        QLib5Rtti::TClassBuilder<TGroup, TQLListNode<TPerson>>(QStringLiteral("ClassesTest.TGroup"))
            .Factory(QLib5Rtti::ParentFactory<TGroup, TQLCustomNode>())
            .Field<&TGroup::FBezeichnung>(QStringLiteral("FBezeichnung"), {IO()})
            .Register();
    }
};

// Records every notification it receives.
class TListener : public TQLCustomObject {
    QL5_CLASS(TListener)
public:
    // Entries read mode:index:name, such as "3:-1:Name" for a changed name, where no index
    // applies.
    QStringList Log;
    // Called after the entry is logged, so the entry remains even when the callback throws or
    // disconnects the listener.
    std::function<void()> OnEvent;
    void Changed(TQLCustomObject*, TQLChangeMode AMode, int32_t AIndex, const QString& AName)
    {
        Log << QStringLiteral("%1:%2:%3").arg(int(AMode)).arg(AIndex).arg(AName);
        if (OnEvent)
            OnEvent();
    }
};

// One field gives its own XML name, "Titel", and the other gives none, so both ways of naming an
// element are met. FInner nests the class in itself.
class TXmlDoc : public TQLCustomObject {
    QL5_CLASS(TXmlDoc)
public:
    QString FTitle;
    std::unique_ptr<TXmlDoc> FInner;
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TXmlDoc, TQLCustomObject>(QStringLiteral("ClassesTest.TXmlDoc"))
            .Factory(QLib5Rtti::PlainFactory<TXmlDoc>())
            .Field<&TXmlDoc::FTitle>(QStringLiteral("FTitle"), {QLib5Rtti::Attr<QLib5Rtti::XMLAttribute>(QStringLiteral("Titel"))})
            .Field<&TXmlDoc::FInner>(QStringLiteral("FInner"), {QLib5Rtti::Attr<QLib5Rtti::XMLAttribute>()})
            .Register();
    }
};

class QL5ClassesTest : public ::testing::Test {
protected:
    // Runs once before the first test. The library's own classes come first, then TPerson, then
    // TGroup, whose list holds persons.
    static void SetUpTestSuite()
    {
        QLib5Register::RegisterQLib5();
        TPerson::RegisterRtti();
        TGroup::RegisterRtti();
        TXmlDoc::RegisterRtti();
    }
    // The count is shared by all objects, so a test that left it above zero would silence the
    // notifications of the tests after it.
    void TearDown() override
    {
        while (TQLCustomObject::UpdateDisabledCount() > 0)
            TQLCustomObject::EnableUpdate();
    }
    // Builds a node "Root" with one child for each name, in that order. The caller owns the tree
    // and thereby the children.
    static std::unique_ptr<TQLListNode<>> Tree(const QStringList& ANames)
    {
        auto root = std::make_unique<TQLListNode<>>();
        root->SetName(QStringLiteral("Root"));
        for (const QString& n : ANames)
            root->Add(n);
        return root;
    }
    // The direct children only, in list order, as "A,B,C", so that one comparison checks a whole
    // order.
    static QString Names(TQLCustomNode* ANode)
    {
        QStringList r;
        for (TQLCustomNode* c : *ANode)
            r << c->Name();
        return r.join(u',');
    }
};
}

TEST_F(QL5ClassesTest, FindAndPaths)
{
    auto root = Tree({QStringLiteral("ABC"), QStringLiteral("A")});
    auto* a = static_cast<TQLListNode<>*>(root->Item(1));
    // Remove hands the child over to the caller. The node is replaced by a list node of the same
    // name, so that the tree becomes Root with ABC and A, and B below A.
    delete root->Remove(1).release();
    TQLListNode<>* sub = new TQLListNode<>();
    sub->SetName(QStringLiteral("A"));
    root->Add(sub);
    (void)a;
    TQLCustomNode* b = sub->Add(QStringLiteral("B"));
    // Find ignores case, while FindStartWith below tells "ab" from "AB".
    EXPECT_EQ(root->Find(QStringLiteral("abc"), false), root->Item(0));
    EXPECT_EQ(root->FindStartWith(QStringLiteral("ab"), false), nullptr);
    EXPECT_EQ(root->FindStartWith(QStringLiteral("AB"), false), root->Item(0));
    // With a bool, the second argument says whether to look below the direct children.
    EXPECT_EQ(root->Find(QStringLiteral("b"), false), nullptr);
    EXPECT_EQ(root->Find(QStringLiteral("b"), true), b);
    // With a number it is a depth: 1 reaches the children, 2 also reaches B one level further
    // down.
    EXPECT_EQ(root->Find(QStringLiteral("b"), int32_t(1)), nullptr);
    EXPECT_EQ(root->Find(QStringLiteral("b"), int32_t(2)), b);
    EXPECT_EQ(root->FindByPath(QStringLiteral("Root\\A\\B")), b);
    // A path has to lead to a node below the root; the root's name alone finds nothing.
    EXPECT_EQ(root->FindByPath(QStringLiteral("Root")), nullptr);
    EXPECT_EQ(root->FindByPath(QStringLiteral("Root\\A\\X")), nullptr);
    EXPECT_EQ(b->GetPath(), QStringLiteral("Root\\A\\B"));
    EXPECT_EQ(b->Level(), 2);
    EXPECT_EQ(b->FindParent(&TQLListNode<>::StaticClass()), sub);
    // Root, ABC, A and B: the node itself is counted too.
    EXPECT_EQ(root->GetTotalCount(), 4);
    EXPECT_TRUE(b->IsParent(root.get()));
    EXPECT_EQ(sub->NextSibling(), nullptr);
    EXPECT_EQ(sub->PrevSibling(), root->Item(0));
}

TEST_F(QL5ClassesTest, UniqueNamesSearchListAndIndexOf)
{
    auto root = Tree({QStringLiteral("Neu"), QStringLiteral("Neu (1)"), QStringLiteral("x"), QStringLiteral("x")});
    // "Neu" and "Neu (1)" are taken, so the next number is 2. A name that is free, as "Alt" below,
    // comes back unchanged.
    EXPECT_EQ(root->GetUniqueName(QStringLiteral("Neu"), false), QStringLiteral("Neu (2)"));
    EXPECT_EQ(root->GetUniqueName(QStringLiteral("Alt"), false), QStringLiteral("Alt"));
    // Two children are named "x", at 2 and 3; the last one is found.
    EXPECT_EQ(root->IndexOf(QStringLiteral("x")), 3);

    TStringList list;
    root->FillSearchList(QStringLiteral("a b"), list, 0);
    EXPECT_EQ(list.Count(), 0);
    // The search ignores case and blanks, so "A B" finds "ab" while "a b" found nothing under the
    // old name.
    root->SetName(QStringLiteral("ab"));
    root->FillSearchList(QStringLiteral("A B"), list, 0);   // the root itself matches; then the list is full
    EXPECT_EQ(list.Count(), 1);
    root->FillSearchList(QStringLiteral("neu"), list, 10);
    // The "ab" of the search before is gone, so each search starts with an emptied list. Each
    // entry carries its node as object.
    EXPECT_EQ(list.Text(), QStringLiteral("Neu\r\nNeu (1)\r\n"));
    EXPECT_EQ(list.Objects(0), root->Item(0));
}

TEST_F(QL5ClassesTest, MoveItemTable)
{
    // To is the index after the move. For 1 to 3, B is taken out of A,B,C,D, leaving A,C,D, and
    // then put in at 3, giving A,C,D,B.
    struct {
        int From, To;
        const char* Result;
    } cases[] = {{3, 1, "A,D,B,C"}, {1, 3, "A,C,D,B"}, {2, 2, "A,B,C,D"}, {0, 3, "B,C,D,A"}};
    for (const auto& c : cases) {
        auto root = Tree({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        root->MoveItem(c.From, c.To);
        EXPECT_EQ(Names(root.get()), QString::fromLatin1(c.Result)) << c.From << "->" << c.To;
    }
}

TEST_F(QL5ClassesTest, ListNodeMovedWithinItsParentExchanges)
{
    // A list node changes places with the node at the target; a plain node
    // lands at the target and the nodes between shift.
    auto lists = std::make_unique<TQLListNode<>>();
    for (const char* n : {"A", "B", "C", "D"}) {
        auto* c = new TQLListNode<>();
        c->SetName(QString::fromLatin1(n));
        lists->Add(c);
    }
    // D and B change places, while C between them stays where it is.
    lists->Item(3)->MoveTo(1);
    EXPECT_EQ(Names(lists.get()), QStringLiteral("A,D,C,B"));
    lists->Item(1)->MoveDown();
    EXPECT_EQ(Names(lists.get()), QStringLiteral("A,C,D,B"));
    auto root = Tree({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // The same move with plain nodes: D lands at 1, and B and C shift by one.
    root->Item(3)->MoveTo(1);
    EXPECT_EQ(Names(root.get()), QStringLiteral("A,D,B,C"));
    // The message is compared as well as the fact of the error. FAIL is reached only when nothing
    // was thrown.
    try {
        root->Item(0)->MoveUp();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Index -1<0"));
    }
    try {
        // A root has no list to move in, so this is refused whatever the index.
        root->MoveTo(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No Parent"));
    }
    try {
        // With four children the valid indexes are 0 to 3, so 4 is the first one refused.
        root->Delete(4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Index 4>=4"));
    }
}

TEST_F(QL5ClassesTest, InsertClampsAndTakesTheChild)
{
    auto root = Tree({QStringLiteral("B")});
    auto* other = new TQLListNode<>();
    TQLCustomNode* x = new TQLCustomNode(other);   // names another parent
    x->SetName(QStringLiteral("X"));
    // -5 is clamped to the front, and 99 below to the end.
    root->Insert(-5, x);
    auto* y = new TQLCustomNode();
    y->SetName(QStringLiteral("Y"));
    root->Insert(99, y);
    EXPECT_EQ(Names(root.get()), QStringLiteral("X,B,Y"));
    // Insert replaces the parent given to the constructor.
    EXPECT_EQ(x->Parent(), root.get());
    delete other;   // x must not point into it any more
    EXPECT_EQ(x->GetPath(), QStringLiteral("Root\\X"));
    EXPECT_EQ(root->Insert(0, &TQLCustomObject::StaticClass()), nullptr);   // not a node class
    // Ownership passes to the caller, and the removed node no longer has a parent.
    std::unique_ptr<TQLCustomNode> removed = root->Remove(x);
    EXPECT_EQ(removed->Parent(), nullptr);
    EXPECT_EQ(Names(root.get()), QStringLiteral("B,Y"));
}

TEST_F(QL5ClassesTest, TypedListsAndEnumeration)
{
    TGroup g;
    TPerson* p = g.Add(QStringLiteral("Meier"));
    p->FPerID = QStringLiteral("A1");
    g.Add(QStringLiteral("Abel"));
    EXPECT_EQ(g.GetListItem(1)->Name(), QStringLiteral("Abel"));
    // Finds regardless of case and returns a TPerson, so no cast is needed.
    EXPECT_EQ(g.FindTypedNode(QStringLiteral("meier")), p);
    g.Sort();
    EXPECT_EQ(Names(&g), QStringLiteral("Abel,Meier"));
    auto e = g.GetEnumerator();
    int n = 0;
    while (e.MoveNext())
        n += e.Current()->Name().size();
    // "Abel" has 4 letters and "Meier" 5.
    EXPECT_EQ(n, 9);
    // Children added while enumerating are met too; Count is read anew.
    int seen = 0;
    // The list starts with two persons, and the first three rounds add one each: "Abel+", "Meier+"
    // and "Abel++". From five on nothing is added, so the loop ends after five rounds.
    for (TPerson* q : g) {
        ++seen;
        if (g.Count() < 5)
            g.Add(q->Name() + u'+');
    }
    EXPECT_EQ(seen, 5);
    // The negated comparison sorts downwards, and "Meier+" comes after "Meier" in rising order, so
    // it is now first.
    g.SortList([](TQLCustomNode* a, TQLCustomNode* b) { return -a->Name().compare(b->Name()); });
    EXPECT_EQ(g.Item(0)->Name(), QStringLiteral("Meier+"));
}

TEST_F(QL5ClassesTest, ChangeEventsTravelUpAndBrackets)
{
    auto root = Tree({QStringLiteral("A"), QStringLiteral("B")});
    TListener l;
    root->ChangeSignal().Connect(TQLChangeEvent::Method(&l, &TListener::Changed));
    root->DeleteAll();
    // Modes 0 and 1 enclose the whole operation, and a 5 comes for each deleted child in between,
    // from the last index to the first.
    EXPECT_EQ(l.Log, QStringList({QStringLiteral("0:-1:"), QStringLiteral("5:1:"), QStringLiteral("5:0:"),
                                   QStringLiteral("1:-1:")}));
    l.Log.clear();
    auto* child = static_cast<TQLListNode<>*>(root->Add(&TQLListNode<>::StaticClass()));
    // Adding the child has sent events of its own, which are not the subject here.
    l.Log.clear();
    child->SetName(QStringLiteral("N"));
    // The listener is connected to the root only, so the child's change has travelled up to it.
    EXPECT_EQ(l.Log, QStringList({QStringLiteral("3:-1:Name")}));
    EXPECT_FALSE(root->Valid());
    EXPECT_TRUE(root->Changed());
}

TEST_F(QL5ClassesTest, DisableUpdateIsClampedOnEnable)
{
    auto root = Tree({});
    TListener l;
    root->ChangeSignal().Connect(TQLChangeEvent::Method(&l, &TListener::Changed));
    // The count must stay at zero here. If it fell to -1, the DisableUpdate that follows would
    // only bring it back to 0 and notifications would still go out.
    TQLCustomObject::EnableUpdate();   // a stray one
    TQLCustomObject::DisableUpdate();
    root->Add(QStringLiteral("x"));
    EXPECT_TRUE(l.Log.isEmpty());   // the stray EnableUpdate did not defeat it
    TQLCustomObject::EnableUpdate();
    root->Add(QStringLiteral("y"));
    // "x" was added in silence and has index 0, so "y" is reported at 1. The add is announced
    // before the name is set, hence two events.
    EXPECT_EQ(l.Log, QStringList({QStringLiteral("4:1:"), QStringLiteral("3:-1:Name")}));
}

TEST_F(QL5ClassesTest, SignalEndsThatDieEarly)
{
    // A receiver freed before its signal.
    auto root = Tree({});
    {
        TListener l;
        root->ChangeSignal().Connect(TQLChangeEvent::Method(&l, &TListener::Changed));
        EXPECT_EQ(root->ChangeSignal().SlotCount(), 1);
    }
    // The listener's destructor has taken its slot off the signal, so Change below has nobody to
    // call.
    EXPECT_EQ(root->ChangeSignal().SlotCount(), 0);
    root->Change();

    // A signal freed before its receiver.
    TListener survivor;
    {
        // The node and its signal die at the end of this block, while the listener connected to
        // them lives on.
        auto node = Tree({});
        node->ChangeSignal().Connect(TQLChangeEvent::Method(&survivor, &TListener::Changed));
    }
    root->Change();

    // A slot that disconnects itself during Change, and one that frees the
    // next receiver.
    TListener a;
    auto b = std::make_unique<TListener>();
    TQLCustomSlot* slotA = root->ChangeSignal().Connect(TQLChangeEvent::Method(&a, &TListener::Changed));
    root->ChangeSignal().Connect(TQLChangeEvent::Method(b.get(), &TListener::Changed));
    // Runs in the middle of Change: the slot being called removes itself, and the receiver still
    // to come is destroyed. Change has to cope with its list shrinking under it.
    a.OnEvent = [&] {
        root->ChangeSignal().Disconnect(slotA);
        b.reset();
    };
    root->Change();
    EXPECT_EQ(a.Log.size(), 1);
    // a disconnected itself and b's slot went with b.
    EXPECT_EQ(root->ChangeSignal().SlotCount(), 0);

    // Disconnect by the event itself.
    TListener c;
    root->ChangeSignal().Connect(TQLChangeEvent::Method(&c, &TListener::Changed));
    // The event is built anew here, so slots are matched by object and method, not by the slot
    // that Connect returned.
    root->ChangeSignal().Disconnect(TQLChangeEvent::Method(&c, &TListener::Changed));
    EXPECT_EQ(root->ChangeSignal().SlotCount(), 0);

    // A slot's error passes to the caller of Change; Execute stops quietly.
    TListener d;
    d.OnEvent = [] { throw Exception(QStringLiteral("boom")); };
    root->ChangeSignal().Connect(TQLChangeEvent::Method(&d, &TListener::Changed));
    EXPECT_THROW(root->Change(), Exception);
    // The same listener throws again, but Execute keeps the error to itself. The callback given
    // here decides with which arguments each event is called.
    EXPECT_NO_THROW(root->ChangeSignal().Execute([](const TQLChangeEvent& e) { e.Fn(nullptr, cmChange, 0, QString()); }));
}

TEST_F(QL5ClassesTest, CloneCopiesStreamedFieldsAndChildren)
{
    TGroup g;
    g.SetName(QStringLiteral("1a"));
    g.FBezeichnung = QStringLiteral("Klasse 1a");
    TPerson* p = g.Add(QStringLiteral("Meier"));
    p->FPerID = QStringLiteral("0042");
    p->FAge = 7;
    p->SetObjID(12);
    // Without a parent given, the copy stands alone and the caller owns it.
    std::unique_ptr<TQLCustomNode> c(g.Clone(nullptr));
    auto* copy = dynamic_cast<TGroup*>(c.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->FBezeichnung, QStringLiteral("Klasse 1a"));
    ASSERT_EQ(copy->Count(), 1);
    // The child is a new object, not one shared with the original.
    EXPECT_NE(copy->GetListItem(0), p);
    EXPECT_EQ(copy->GetListItem(0)->FPerID, QStringLiteral("0042"));
    // The number of the child is copied, and the group was given none, so its copy has 0 as well.
    EXPECT_EQ(copy->GetListItem(0)->ObjID(), 12u);
    EXPECT_EQ(copy->GetListItem(0)->Parent(), copy);
    EXPECT_EQ(copy->ObjID(), 0u);

    // Copying from an object of an ancestor class takes the common part.
    TQLListNode<TPerson> plain;
    // The source is a TGroup, whose FBezeichnung has no place here; name and children are taken
    // over.
    plain.LoadFromObject(&g);
    EXPECT_EQ(plain.Name(), QStringLiteral("1a"));
    EXPECT_EQ(plain.Count(), 1);
}

// Loading keeps every node of the stream, as Insert takes a node of any
// class; the typed access refuses the foreign one instead of casting it.
TEST_F(QL5ClassesTest, ForeignChildrenInAStreamAreKept)
{
    // A stream that plants a plain node among a group's persons.
    TQLListNode<> mixed;
    mixed.Add(new TPerson());
    mixed.Add(new TQLCustomNode());
    TMemoryStream m;
    QLib5IO::TQLIO::Save(&m, &mixed, QLib5IO::TQLStreamTyp::Bin);
    QByteArray s = m.Bytes();
    const QString from = QStringLiteral("QLib5Classes.TQLListNode<QLib5Classes.TQLCustomNode>");
    const QString to = QStringLiteral("QLib5Classes.TQLListNode<ClassesTest.TPerson>");
    // The stream holds names as UTF-16, two bytes for each character.
    QByteArray f(reinterpret_cast<const char*>(from.utf16()), from.size() * 2);
    QByteArray t(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
    // Without this check a changed stream format would make the replacement do nothing, and the
    // test would load an unchanged list.
    ASSERT_TRUE(s.contains(f));
    // A byte with the number of characters precedes each name, 52 for the old and 45 for the new,
    // so it has to be replaced along with the text.
    s.replace(QByteArray(1, char(from.size())) + f, QByteArray(1, char(to.size())) + t);
    // the type table block grew: fix its size
    const int tt = 19;
    // The name goes from 104 to 90 bytes. The difference of -14 wraps round as an unsigned number,
    // and the sum wraps back to a size smaller by 14.
    const uint32_t size = qFromLittleEndian<uint32_t>(s.constData() + tt + 2) + uint32_t(t.size() - f.size());
    qToLittleEndian(size, s.data() + tt + 2);
    TMemoryStream in(s);
    QLib5Rtti::TObject* o = nullptr;
    QLib5IO::TQLIO::Load(&in, o);
    // Load creates the object and leaves it to the caller to free.
    std::unique_ptr<QLib5Rtti::TObject> guard(o);
    // The object is of the class named in the stream, not of the class that was saved.
    auto* list = dynamic_cast<TQLListNode<TPerson>*>(o);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_TRUE(dynamic_cast<TPerson*>(list->Item(0)));
    EXPECT_EQ(list->Item(1)->ClassType(), &TQLCustomNode::StaticClass());
    EXPECT_EQ(list->Item(1)->Parent(), list);
    EXPECT_NE(list->GetListItem(0), nullptr);
    EXPECT_THROW(list->GetListItem(1), Exception);
    std::unique_ptr<TQLCustomNode> copy(list->Clone(nullptr));   // a clone loses nothing either
    EXPECT_EQ(copy->GetCount(), 2);
}

TEST_F(QL5ClassesTest, ValuesByName)
{
    TPerson p;
    QString shown;
    // The callback writes to a local variable, so it has to be taken out again before the test
    // returns.
    SetExceptionDisplay([&](const QString& m) { shown = m; });
    TListener l;
    p.ChangeSignal().Connect(TQLChangeEvent::Method(&l, &TListener::Changed));
    // Property names are found regardless of case.
    p.SetValue(QStringLiteral("perid"), QLib5Rtti::TValue::FromString(QStringLiteral("X9")));
    EXPECT_EQ(p.FPerID, QStringLiteral("X9"));
    EXPECT_EQ(p.GetValue(QStringLiteral("PerID")).AsString(), QStringLiteral("X9"));
    // Setting an unknown property reports through the display callback and does not throw, unlike
    // GetValue further down.
    p.SetValue(QStringLiteral("Nope"), QLib5Rtti::TValue::FromInt(1));
    EXPECT_EQ(shown, QStringLiteral("Property \"Nope\" not found in \"TPerson\""));
    EXPECT_EQ(l.Log.last(), QStringLiteral("3:-1:Nope"));   // announced all the same
    // Age is registered with a getter only.
    p.SetValue(QStringLiteral("Age"), QLib5Rtti::TValue::FromInt(3));
    EXPECT_TRUE(shown.contains(QStringLiteral("read-only")));
    EXPECT_THROW(p.GetValue(QStringLiteral("Nope")), Exception);
    SetExceptionDisplay(nullptr);
    // Without a number of its own the node links as 0; once one is set, LinkID returns it.
    EXPECT_EQ(p.LinkID(), 0u);
    p.SetObjID(5);
    EXPECT_EQ(p.LinkID(), 5u);
}

TEST_F(QL5ClassesTest, XmlFormOfMarkedFields)
{
    QTemporaryDir dir;
    TXmlDoc d;
    d.FTitle = QStringLiteral("Schöne Grüße");
    d.FInner = std::make_unique<TXmlDoc>();
    d.FInner->FTitle = QStringLiteral("innen");
    // The folder "x" does not exist yet, so SaveXML has to create it.
    const QString file = dir.filePath(QStringLiteral("x/d.xml"));
    d.SaveXML(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The element carries the name given in the attribute, and the text is compared as UTF-8
    // bytes.
    EXPECT_TRUE(text.contains("<Titel Type=\"string\">Schöne Grüße</Titel>"));
    // No name was given for this field, so the field name serves. The type is the class name
    // without "ClassesTest." in front.
    EXPECT_TRUE(text.contains("<FInner Type=\"TXmlDoc\">"));
    TXmlDoc e;
    // The inner object is made before loading, so this covers filling an existing one and not
    // creating it.
    e.FInner = std::make_unique<TXmlDoc>();
    e.LoadXML(file);
    EXPECT_EQ(e.FTitle, d.FTitle);
    EXPECT_EQ(e.FInner->FTitle, QStringLiteral("innen"));
}
