// The data tree: values, names, moves, order and Quorra states, order
// validation, deleting with pictures, and date texts.
#include "Data/QSCommon.h"
#include "support/QSTestRoot.h"
#include "QLib/RTL/RtlDateTime.h"
#include <gtest/gtest.h>

using FxTest::TQSTestRoot;
using namespace QSMeta;

namespace {
// Joins the short names of the direct children in list order, so one string comparison checks both
// who is there and in which order. A parent without children gives an empty string.
QString Names(const TDataObject* AParent)
{
    QStringList L;
    for (int I = 0; I < AParent->Count(); ++I)
        L << AParent->GetItems(I)->ShortName();
    return L.join(u',');
}
}   // namespace

TEST(QSCommonTree, ValueTextsNormaliseByType)
{
    TQSTestRoot R;
    // The three extra value metas are added to the person level before the person is made, and the
    // person then has a value for each of them with the default of its type.
    TObjectMeta* Person = R.Meta->FindLevel(LevelPerson);
    Person->AddValueMeta(600, QStringLiteral("Ja/Nein"), TValueTyp::vtBoolean);
    Person->AddValueMeta(601, QStringLiteral("Zahl"), TValueTyp::vtInteger);
    Person->AddValueMeta(602, QStringLiteral("Betrag"), TValueTyp::vtFloat, QStringLiteral("%.2f"));
    TDataObject* P = R.AddPerson(R.AddPose(R.AddGroup(QStringLiteral("1a")), QStringLiteral("Einzel")),
                                 QStringLiteral("Muster"), 0);
    EXPECT_EQ(P->GetValueByID(600)->Data(), QStringLiteral("Nein"));   // boolean default
    EXPECT_EQ(P->GetValueByID(601)->Data(), QStringLiteral("0"));
    // An untouched date has an empty text. Assigning an empty or unreadable text is different: it
    // stores day zero, 30.12.1899, which is then shown as empty.
    EXPECT_EQ(P->GetValueByID(ValueGebDatum)->Data(), QString());

    // Stored is the text kept in Data and Shown the one AsAnsiString returns; they differ just for
    // day zero. Numbers are taken whole or not at all, so "12abc" gives 0 and not 12, and "3,456"
    // is rounded by the format %.2f to "3,46".
    struct Case {
        int16_t ID;
        const char* Input;
        const char* Stored;
        const char* Shown;
    } Cases[] = {
        {600, "ja", "Nein", "Nein"},   // only exactly "Ja" is true
        {600, "Ja", "Ja", "Ja"},
        {601, "42", "42", "42"},
        {601, "12abc", "0", "0"},
        {602, "3,456", "3,46", "3,46"},
        {ValueGebDatum, "3. März 2010", "03.03.2010", "03.03.2010"},
        {ValueGebDatum, "2010-03-05", "05.03.2010", "05.03.2010"},
        {ValueGebDatum, "", "30.12.1899", ""},
        {ValueGebDatum, "kein Datum", "30.12.1899", ""},
    };
    // All cases run on the same person, so each must replace what the one before left: "12abc" has
    // to turn the stored 42 back into 0, not leave it standing.
    for (const Case& C : Cases) {
        TDataValue* V = P->GetValueByID(C.ID);
        V->SetAsAnsiString(QString::fromUtf8(C.Input));
        EXPECT_EQ(V->Data(), QString::fromUtf8(C.Stored)) << C.Input;
        EXPECT_EQ(V->AsAnsiString(), QString::fromUtf8(C.Shown)) << C.Input;
    }
}

TEST(QSCommonTree, NamesAndPaths)
{
    TQSTestRoot R;
    R.Data->GetValueByID(ValueName)->SetAsAnsiString(QStringLiteral("Muster"));
    R.Data->GetValueByID(ValueName2)->SetAsAnsiString(QStringLiteral("Schule"));
    TDataObject* Person = R.AddPerson(R.AddPose(R.AddGroup(QStringLiteral("1a")), QStringLiteral("Einzel")),
                                      QStringLiteral("Meier"), 7);
    Person->GetValueByID(ValuePersonName2)->SetAsAnsiString(QStringLiteral("Eva"));
    // The name is the level's format filled with its values, whereas the short name is "Muster"
    // alone. Path and ShortPath below join these two forms from the project down, with a backslash
    // in front of each level.
    EXPECT_EQ(R.Data->GetName(), QStringLiteral("Projekt: Muster, Schule"));
    EXPECT_EQ(Person->Path(), QStringLiteral("\\Projekt: Muster, Schule\\Gruppe: 1a\\Pose: Einzel\\Person: Meier, Eva"));
    EXPECT_EQ(Person->ShortPath(), QStringLiteral("\\Muster\\1a\\Einzel\\Meier"));
    // FindChild searches the whole subtree: the person lies three levels below the project and is
    // found by the 7 it was added with.
    EXPECT_EQ(R.Data->FindChild(7), Person);
    EXPECT_EQ(R.Data->FindByShortName(QStringLiteral("1A"))->ShortName(), QStringLiteral("1a"));
    // The number is matched in its four-digit form, 7 as "0007". Texts are matched ignoring case,
    // so "eva" finds "Eva".
    EXPECT_TRUE(Person->Contained(QStringLiteral("0007")));
    EXPECT_TRUE(Person->Contained(QStringLiteral("eva")));
    EXPECT_FALSE(Person->Contained(QStringLiteral("0008")));
}

TEST(QSCommonTree, SetMetaKeepsSharedValuesAndDropsTheRest)
{
    TQSTestRoot R;
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    G->GetValueByID(ValueLehrer)->SetAsAnsiString(QStringLiteral("Frau Blau"));
    // Turns the group into a pose in place. A value survives when the new level has one with the
    // same id, which here is the name; the teacher belongs to the group level alone and is
    // removed.
    G->SetMeta(R.Meta->FindLevel(LevelPose));
    EXPECT_EQ(G->ValueCount(), 1);
    EXPECT_EQ(G->ShortName(), QStringLiteral("1a"));
    EXPECT_EQ(G->GetValueByID(ValueLehrer), nullptr);
    EXPECT_EQ(G->PictCount(), 0);
}

TEST(QSCommonTree, MoveToEveryMode)
{
    // Dest is picked before the move, so its index counts the source as well. Inserting B (1) onto
    // C (2) takes B out and puts it back in front of C, which leaves A,B,C and still returns true.
    // amAddFirst goes to the front of Dest's siblings, not directly before Dest: C with Dest B
    // gives C,A,B.
    struct Case {
        const char* What;
        int Source;   // index in pose 1
        int Dest;     // index in pose 1, or -1: pose 2 itself, -2: the group
        TObjectAttachMode Mode;
        bool Result;
        const char* Pose1;
        const char* Pose2;
    } Cases[] = {
        {"insert onto the next sibling", 1, 2, TObjectAttachMode::amInsert, true, "A,B,C", "X"},
        {"insert before an earlier one", 2, 0, TObjectAttachMode::amInsert, true, "C,A,B", "X"},
        {"insert before itself", 1, 1, TObjectAttachMode::amInsert, true, "A,B,C", "X"},
        {"add after the last", 0, 2, TObjectAttachMode::amAdd, true, "B,C,A", "X"},
        {"add first", 2, 1, TObjectAttachMode::amAddFirst, true, "C,A,B", "X"},
        {"add as last child", 0, -1, TObjectAttachMode::amAddChild, true, "B,C", "X,A"},
        {"add as first child", 2, -1, TObjectAttachMode::amAddChildFirst, true, "A,B", "C,X"},
        {"child of a level that holds no persons", 0, -2, TObjectAttachMode::amAddChild, false, "A,B,C", "X"},
        {"sibling of another level", 0, -1, TObjectAttachMode::amInsert, false, "A,B,C", "X"},
        {"unknown mode", 0, 2, TObjectAttachMode(9), false, "A,B,C", "X"},
    };
    // Each case builds its own tree, so an earlier move cannot shift the indexes of a later one.
    for (const Case& C : Cases) {
        TQSTestRoot R;
        TDataObject* G = R.AddGroup(QStringLiteral("1a"));
        TDataObject* P1 = R.AddPose(G, QStringLiteral("Einzel"));
        TDataObject* P2 = R.AddPose(G, QStringLiteral("Gruppe"));
        for (const char* N : {"A", "B", "C"})
            R.AddPerson(P1, QString::fromLatin1(N), 0);
        R.AddPerson(P2, QStringLiteral("X"), 0);
        // Dest is -1 for the second pose and -2 for the group, which stand for a parent of persons
        // and for a level that cannot hold them.
        TDataObject* Dest = C.Dest >= 0 ? P1->GetItems(C.Dest) : C.Dest == -1 ? P2 : G;
        TDataObject* Moved = P1->GetItems(C.Source);
        EXPECT_EQ(Moved->MoveTo(Dest, C.Mode), C.Result) << C.What;
        EXPECT_EQ(Names(P1), QString::fromLatin1(C.Pose1)) << C.What;
        EXPECT_EQ(Names(P2), QString::fromLatin1(C.Pose2)) << C.What;
        // The parent link and the parent's child list must agree after a refused move as well as
        // after a successful one.
        EXPECT_NE(Moved->ParentObject()->IndexOf(Moved), -1) << C.What;
    }
    // The project (no data object above it) never moves.
    TQSTestRoot R;
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    EXPECT_FALSE(R.Data->MoveTo(G, TObjectAttachMode::amAdd));
}

TEST(QSCommonTree, SiblingPositions)
{
    TQSTestRoot R;
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    TDataObject* P = R.AddPose(G, QStringLiteral("Einzel"));
    // A second pose with one person shows that neighbours are looked for under the same parent: X
    // has none, although A, B and C are on the same level.
    TDataObject* Alone = R.AddPose(G, QStringLiteral("Gruppe"));
    TDataObject* Single = R.AddPerson(Alone, QStringLiteral("X"), 0);
    TDataObject* A = R.AddPerson(P, QStringLiteral("A"), 0);
    TDataObject* B = R.AddPerson(P, QStringLiteral("B"), 0);
    TDataObject* C = R.AddPerson(P, QStringLiteral("C"), 0);
    // An only child is both first and last. The project is neither, because it is in no list, so
    // First() being false does not mean that there is a previous sibling.
    struct Case {
        const char* What;
        TDataObject* Object;
        bool First, Last;
        TDataObject *Prev, *Next;
    } Cases[] = {
        {"first of three", A, true, false, nullptr, B},
        {"middle", B, false, false, A, C},
        {"last of three", C, false, true, B, nullptr},
        {"only child", Single, true, true, nullptr, nullptr},
        {"the project has no parent", R.Data.get(), false, false, nullptr, nullptr},
    };
    for (const Case& K : Cases) {
        EXPECT_EQ(K.Object->First(), K.First) << K.What;
        EXPECT_EQ(K.Object->Last(), K.Last) << K.What;
        EXPECT_EQ(K.Object->Prev(), K.Prev) << K.What;
        EXPECT_EQ(K.Object->Next(), K.Next) << K.What;
    }
}

TEST(QSCommonTree, OrderStatesOverTheTree)
{
    TQSTestRoot R;
    EXPECT_EQ(R.Data->GetState(1), TOrderState::os_None);   // a project without groups
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    TDataObject* P1 = R.AddPose(G, QStringLiteral("Einzel"));
    TDataObject* P2 = R.AddPose(G, QStringLiteral("Gruppe"));
    TDataObject* A = R.AddPerson(P1, QStringLiteral("A"), 1);
    R.AddPerson(P2, QStringLiteral("B"), 2);
    // Only A orders compilation 1. Its pose is therefore checked and the other unchecked, and the
    // group and the project above them, having both kinds below, are grayed.
    A->GetPictByID(ProdValue)->IncludeProdCollect(1);
    EXPECT_EQ(P1->GetState(1), TOrderState::os_Checked);
    EXPECT_EQ(P2->GetState(1), TOrderState::os_Unchecked);
    EXPECT_EQ(G->GetState(1), TOrderState::os_Grayed);
    EXPECT_EQ(R.Data->GetState(1), TOrderState::os_Grayed);
    // A pose without persons has the state None. It stays in the group for the rest of the test
    // and must not count as unchecked there, or the project could not become checked below.
    EXPECT_EQ(R.AddPose(G, QStringLiteral("leer"))->GetState(1), TOrderState::os_None);

    // Setting a state on the group writes it into the order slots of all persons below. The count
    // of 2 is then one print for A and one for B.
    G->SetState(1, TOrderState::os_Checked);
    EXPECT_EQ(R.Data->GetState(1), TOrderState::os_Checked);
    EXPECT_EQ(G->GetProductCount(1, false), 2);
    G->SetState(1, TOrderState::os_Grayed);   // anything but checked excludes
    EXPECT_EQ(R.Data->GetState(1), TOrderState::os_Unchecked);

    // The grayed call has removed compilation 1, so the list starts empty. The -1 is ignored and
    // the second 5 is not added again, which leaves one entry.
    TPictValue* PV = A->GetPictByID(ProdValue);
    PV->IncludeProdCollect(-1);
    PV->IncludeProdCollect(5);
    PV->IncludeProdCollect(5);
    EXPECT_EQ(PV->ProdCollectCount(), 1);

    // One of the two pictures is marked, so the group is grayed until the call on the group marks
    // both.
    R.GetPictByID(1)->SetLabFreistellen(true);
    EXPECT_EQ(G->LabFreistellen(), TOrderState::os_Grayed);
    G->SetLabFreistellen(TOrderState::os_Checked);
    EXPECT_EQ(R.Data->LabFreistellen(), TOrderState::os_Checked);

    R.FProdValue = 0;   // a root without order picture has no states
    // A still orders compilation 5, so None comes from the root having no order slot and not from
    // a lack of orders.
    EXPECT_EQ(R.Data->GetState(5), TOrderState::os_None);
    EXPECT_EQ(R.Data->GetProductCount(false), 0);
}

TEST(QSCommonTree, OrderLevelWithoutOrderPictureIsAnAssertion)
{
    TQSTestRoot R;
    TDataObject* P = R.AddPerson(R.AddPose(R.AddGroup(QStringLiteral("1a")), QStringLiteral("E")), QStringLiteral("A"), 0);
    // Slot 0 means that there are no orders and gives the state None. An id that is set but
    // missing on the order level is a broken setup and raises instead.
    R.FProdValue = 999;   // a slot the person level does not have
    EXPECT_THROW(P->GetState(1), QSCommon::EAssertionFailed);
    // The project level already has a value with this id, and an id may occur once per level.
    EXPECT_THROW(R.Meta->AddValueMeta(ValueName, QStringLiteral("doppelt")), QSCommon::EAssertionFailed);
}

TEST(QSCommonTree, ProductCountsSkipBarcodeCards)
{
    TQSTestRoot R;
    TDataObject* Pose = R.AddPose(R.AddGroup(QStringLiteral("1a")), QStringLiteral("Einzel"));
    for (int I = 1; I <= 3; ++I) {
        TPictValue* PV = R.AddPerson(Pose, QStringLiteral("P%1").arg(I), I)->GetPictByID(ProdValue);
        PV->SetOrderCount(3);
        PV->IncludeProdCollect(1);
    }
    // A person without a picture keeps the order count of 1 and adds one print to the totals
    // below.
    R.AddPerson(Pose, QStringLiteral("ohne Bild"), 0)->GetPictByID(ProdValue)->IncludeProdCollect(1);
    R.GetPictByID(2)->SetBarcodeState(TBarcodeState::bcsBarcode);
    // Without a compilation id the card counts too: 3 + 3 + 3 + 1 = 10 prints in 4 slots. With the
    // id, the card's slot drops out: 3 + 3 + 1 = 7 prints in 3 slots.
    EXPECT_EQ(R.Data->GetProductCount(false), 10);
    EXPECT_EQ(R.Data->GetProductCount(true), 4);
    EXPECT_EQ(R.Data->GetProductCount(1, false), 7);   // the card is left out, the empty slot counts
    EXPECT_EQ(R.Data->GetProductCount(1, true), 3);
}

TEST(QSCommonTree, ProductAvailabilitySearchesTheOrdersBelow)
{
    TQSTestRoot R;
    auto& Ordered = R.Collects[1] = FxTest::TTestProdCollect(1, QStringLiteral("Paket"));
    Ordered.Products = {FxTest::Product(10), FxTest::Product(20)};
    // Product 20 is part of the compilation with border 5 only. This separates the two overloads:
    // asked by product alone it is found, while with border -1 it is not.
    Ordered.Products[1].BorderID = 5;
    R.Collects[2] = FxTest::TTestProdCollect(2, QStringLiteral("nie bestellt"));
    R.Collects[2].Products = {FxTest::Product(30)};
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    TDataObject* Pose = R.AddPose(G, QStringLiteral("Einzel"));
    TDataObject* Anna = R.AddPerson(Pose, QStringLiteral("Anna"), 1);
    Anna->GetPictByID(ProdValue)->IncludeProdCollect(1);
    TDataObject* Other = R.AddGroup(QStringLiteral("1b"));
    R.AddPerson(R.AddPose(Other, QStringLiteral("Einzel")), QStringLiteral("Ben"), 2);

    // Border -1 stands for no border and is compared like any other value; it is not a wildcard.
    // Product 30 exists in a compilation, but without an order for that compilation it is not
    // available.
    struct Case {
        const char* What;
        const TDataObject* Obj;
        int32_t Product;
        int32_t Border;
        bool ByProduct;
        bool ByProductAndBorder;
    } Cases[] = {
        {"from the top", R.Data.get(), 10, -1, true, true},
        {"bordered product", R.Data.get(), 20, 5, true, true},
        {"other border", R.Data.get(), 20, -1, true, false},
        {"at the person", Anna, 10, -1, true, true},
        {"at the pose", Pose, 20, 5, true, true},
        {"group without orders", Other, 10, -1, false, false},
        {"compilation nobody ordered", R.Data.get(), 30, -1, false, false},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(C.Obj->IsProductAvailable(C.Product), C.ByProduct) << C.What;
        EXPECT_EQ(C.Obj->IsProductAvailable(C.Product, C.Border), C.ByProductAndBorder) << C.What;
    }
    // only the order slot of the order level counts
    R.FProdClass = LevelPose;
    EXPECT_FALSE(R.Data->IsProductAvailable(10));
    EXPECT_FALSE(R.Data->IsProductAvailable(20, 5));
}

TEST(QSCommonTree, CheckReportsAPersonWithoutPicture)
{
    TQSTestRoot R;
    TDataObject* Pose = R.AddPose(R.AddGroup(QStringLiteral("1a")), QStringLiteral("Einzel"));
    R.AddPerson(Pose, QStringLiteral("A"), 1);
    TDataObject* Empty = R.AddPerson(Pose, QStringLiteral("B"), 0);
    // Check hands back both the text and the object at fault. A comes first in the tree but has a
    // picture, so B is the one reported.
    QString Msg;
    TQSCommon* Obj = nullptr;
    R.Data->Check(Msg, Obj);
    EXPECT_EQ(Obj, Empty);
    // Only the start is compared, since more text may follow the line break.
    EXPECT_TRUE(Msg.startsWith(QStringLiteral("Dem Datenelement ist kein Bild zugeordnet.\r\n")));
}

TEST(QSCommonTree, QuorraStatesAndValidation)
{
    TQSTestRoot R;
    // The set names its products after poses, and both share group index 1, which ties their
    // picture counts together. Set is a reference to the root's entry, so the products pushed
    // later are seen by every lookup of id 7.
    auto& Set = R.QuorraCollects[7] = FxTest::TTestProdCollect(7, QStringLiteral("Set A"));
    Set.Products = {FxTest::QuorraPose(QStringLiteral("Einzel"), 1), FxTest::QuorraPose(QStringLiteral("Gruppe"), 1)};
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    // Written in lower case on purpose, because the set spells the pose "Einzel" and the match has
    // to ignore case.
    TDataObject* Einzel = R.AddPose(G, QStringLiteral("einzel"));
    TDataObject* Anna = R.AddPerson(Einzel, QStringLiteral("Anna"), 1);
    R.AddPerson(Einzel, QStringLiteral("Ben"), 2);
    TDataObject* Other = R.AddPose(G, QStringLiteral("Portrait"));

    // Choosing the same set twice must leave a single entry in the list.
    G->SetQuorraState(7, TOrderState::os_Checked);
    G->SetQuorraState(7, TOrderState::os_Checked);
    EXPECT_EQ(G->QuorraList().size(), 1u);
    EXPECT_EQ(G->QuorraListText(), QStringLiteral("7:Set A"));
    EXPECT_EQ(G->GetQuorraState(7), TOrderState::os_Checked);
    EXPECT_EQ(Anna->GetQuorraState(7), TOrderState::os_Checked);   // pose name ignoring case
    // The set has no product for this pose, so it stays unchecked although its group has chosen
    // the set. The group itself remains checked, as its state comes from its own list and is not
    // grayed by such poses.
    EXPECT_EQ(Other->GetQuorraState(7), TOrderState::os_Unchecked);
    EXPECT_EQ(R.Data->GetQuorraState(7), TOrderState::os_Checked);
    EXPECT_FALSE(Other->IsProductAvailable());
    // The pose is available as soon as it exists, without any person or order. Creating it here
    // also matters below: the set's two poses are now both present and can be compared.
    EXPECT_TRUE(R.AddPose(G, QStringLiteral("Gruppe"))->IsProductAvailable());   // offered by the set

    QString Msg;
    // Both poses exist now, with 2 and 0 pictures under one group index.
    EXPECT_FALSE(R.Data->OrderValidation(&Set, true, &Msg, false));
    // The poses are named with the spelling of the set, so the tree's "einzel" appears as
    // "Einzel".
    EXPECT_EQ(Msg, QStringLiteral("Quorra \"1a\":\r\nAnzahl der Bilder in den Posen \"Einzel=2\" und \"Gruppe=0\" "
                                  "unterscheiden sich."));
    EXPECT_TRUE(R.Data->OrderValidation(&Set, true, &Msg, true));   // the lab checks nothing
    // Msg still held the fault from the call before, so a successful validation has to clear it.
    EXPECT_TRUE(Msg.isEmpty());

    // The counts 2 and 0 still differ, but a missing pose is reported first and alone. With a
    // second missing pose the text changes to the plural and lists both, separated by a comma.
    Set.Products.push_back(FxTest::QuorraPose(QStringLiteral("Tanz")));
    EXPECT_FALSE(G->OrderValidation(&Set, true, &Msg, false));
    EXPECT_EQ(Msg, QStringLiteral("Quorra \"1a\":\r\nPose \"Tanz\" nicht vorhanden."));
    Set.Products.push_back(FxTest::QuorraPose(QStringLiteral("Sport")));
    EXPECT_FALSE(G->OrderValidation(&Set, true, &Msg, false));
    EXPECT_EQ(Msg, QStringLiteral("Quorra \"1a\":\r\nPosen \"Tanz,Sport\" nicht vorhanden."));

    G->SetQuorraState(7, TOrderState::os_Unchecked);
    EXPECT_TRUE(G->OrderValidation(&Set, true, &Msg, false));   // not chosen: nothing to check
}

TEST(QSCommonTree, PictureOrderValidation)
{
    TQSTestRoot R;
    auto& Hoch = R.Collects[1] = FxTest::TTestProdCollect(1);
    Hoch.Products = {FxTest::Product(11, 1, TAusrichtung::aHoch)};
    auto& CD = R.Collects[2] = FxTest::TTestProdCollect(2);
    CD.Products = {FxTest::Product(12, ProductTyp_FotoCD)};
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    // Three poses in one group, each with one person ordering both compilations. That is one pose
    // more than the photo CD allows, and the pictures are landscape while product 11 wants
    // portrait.
    TDataObject* Last = nullptr;
    for (int I = 1; I <= 3; ++I) {
        Last = R.AddPerson(R.AddPose(G, QStringLiteral("Pose %1").arg(I)), QStringLiteral("P"), I);
        Last->GetPictByID(ProdValue)->IncludeProdCollect(1);
        Last->GetPictByID(ProdValue)->IncludeProdCollect(2);
    }
    QString Msg;
    EXPECT_FALSE(R.Data->OrderValidation(&Hoch, false, &Msg, false));
    EXPECT_EQ(Msg, QStringLiteral("Die Ausrichtung des Bildes 0001 (Quer) passt nicht zur Ausrichtung des Produkts "
                                  "Produkt 11 ohne Rand (Hoch)"));
    // Each call checks only the compilation it is given, so the orientation fault of the other one
    // does not show up here.
    EXPECT_FALSE(R.Data->OrderValidation(&CD, false, &Msg, false));
    EXPECT_EQ(Msg, QStringLiteral("\"Foto CDs\" dürfen maximal 2 Posen innerhalb einer Gruppe zugewiesen werden."));
    // Last is the person in the third pose. Without this order two poses remain, which is exactly
    // the limit.
    Last->GetPictByID(ProdValue)->ExcludeProdCollect(2);
    EXPECT_TRUE(R.Data->OrderValidation(&CD, false, &Msg, false));
    for (int I = 1; I <= 3; ++I)
        R.GetPictByID(I)->SetHeight(2000);   // now portrait
    EXPECT_TRUE(R.Data->OrderValidation(&Hoch, false, &Msg, false));
}

// The one walk for all compilations must give each what its own walks give:
// counts without barcode cards, the first fault in tree order, nothing for a
// compilation it is told not to check or that nobody orders.
TEST(QSCommonTree, OrderTallyMatchesAWalkPerCompilation)
{
    TQSTestRoot R;
    R.Collects[1] = FxTest::TTestProdCollect(1);
    R.Collects[1].Products = {FxTest::Product(11, 1, TAusrichtung::aHoch)};
    R.Collects[2] = FxTest::TTestProdCollect(2);
    R.Collects[2].Products = {FxTest::Product(12, ProductTyp_FotoCD)};
    R.Collects[3] = FxTest::TTestProdCollect(3);
    R.Collects[3].Products = {FxTest::Product(13, 1)};
    R.Collects[4] = FxTest::TTestProdCollect(4);
    R.Collects[4].Products = {FxTest::Product(14, 1, TAusrichtung::aHoch)};
    for (const char* Group : {"1a", "1b"}) {
        TDataObject* G = R.AddGroup(QString::fromLatin1(Group));
        // Each group gets three pictures, numbered on from the existing ones: 1 to 3 in the first
        // and 4 to 6 in the second. The order counts 1, 2 and 3 keep the number of prints apart
        // from the number of pictures.
        for (int I = 1; I <= 3; ++I) {
            TDataObject* Pose = R.AddPose(G, QStringLiteral("Pose %1").arg(I));
            const int PID = R.PictCount() + 1;
            TPictValue* PV = R.AddPerson(Pose, QStringLiteral("P"), PID)->GetPictByID(ProdValue);
            PV->SetOrderCount(I);
            // Spreads the orders unevenly. Compilations 1 and 4 leave out pictures 2 and 5,
            // compilation 3 leaves out 3 and 6, and 2 is ordered for every picture, so each group
            // has it in three poses and breaks the CD limit.
            for (int32_t C : {1, 2, 3, 4})
                if ((PID + C) % 3 != 0 || C == 2)
                    PV->IncludeProdCollect(C);
        }
        // A slot without a picture in each group, ordering only compilation 3, so that empty slots
        // enter the counts.
        R.AddPerson(R.AddPose(G, QStringLiteral("leer")), QStringLiteral("ohne Bild"), 0)
            ->GetPictByID(ProdValue)
            ->IncludeProdCollect(3);
    }
    R.GetPictByID(2)->SetBarcodeState(TBarcodeState::bcsBarcode);
    R.GetPictByID(1)->SetHeight(2000);   // the first picture fits portrait, a later one fails
    R.Collects[5] = FxTest::TTestProdCollect(5);   // ordered by nobody
    const std::vector<const IQSProdCollect*> Collects{&R.Collects[1], &R.Collects[2], &R.Collects[3],
                                                      &R.Collects[4], &R.Collects[5]};
    // Runs parallel to Collects. Compilation 4 has the same kind of product and the same orders as
    // 1 and would fail too; its false entry shows that an unchecked compilation is counted but
    // reported as valid with no message.
    const std::vector<bool> Validate{true, true, true, false, true};
    const auto Tallies = R.Data->TallyOrders(Collects, Validate, false);
    ASSERT_EQ(Tallies.size(), Collects.size());
    for (size_t K = 0; K < Collects.size(); ++K) {
        SCOPED_TRACE(K);
        const int32_t ID = Collects[K]->QSCollectID();
        EXPECT_EQ(Tallies[K].Prints, R.Data->GetProductCount(ID, false));
        EXPECT_EQ(Tallies[K].Pictures, R.Data->GetProductCount(ID, true));
        QString Msg;
        // For an unchecked compilation the walk is skipped and Msg stays empty, which is also what
        // the tally has to return.
        const bool Valid = !Validate[K] || R.Data->OrderValidation(Collects[K], false, &Msg, false);
        EXPECT_EQ(Tallies[K].Valid, Valid);
        EXPECT_EQ(Tallies[K].Msg, Validate[K] ? Msg : QString());
    }
    EXPECT_FALSE(Tallies[0].Valid);   // the fixture holds both faults
    EXPECT_FALSE(Tallies[1].Valid);
    // For compilation 3 the card drops out. Pictures 1, 4 and 5 give 1 + 1 + 2 prints and the two
    // empty slots one each: 6 prints in 5 slots.
    EXPECT_GT(Tallies[2].Prints, Tallies[2].Pictures);
}

TEST(QSCommonTree, DeleteWithPictKeepsPicturesReferencedElsewhere)
{
    TQSTestRoot R;
    TDataObject* G = R.AddGroup(QStringLiteral("1a"));
    TDataObject* P1 = R.AddPose(G, QStringLiteral("Einzel"));
    TDataObject* P2 = R.AddPose(G, QStringLiteral("Gruppe"));
    R.AddPerson(P1, QStringLiteral("A"), 1);
    R.AddPerson(P1, QStringLiteral("B"), 2);
    R.AddPerson(P1, QStringLiteral("B2"), 2);   // twice inside the deleted part
    R.AddPerson(P2, QStringLiteral("C"), 1);    // picture 1 is also used here
    // The pose itself stays in the tree and loses its children. Picture 2 is used twice, but only
    // below this pose, so it is deleted, and exactly once. Picture 1 is still used by C and must
    // survive.
    P1->DeleteWithPict();
    EXPECT_EQ(P1->Count(), 0);
    EXPECT_EQ(R.Deleted, std::vector<int32_t>{2});
    EXPECT_NE(R.GetPictByID(1), nullptr);
    EXPECT_EQ(R.GetPictByID(2), nullptr);
}

TEST(QSCommonTree, PictureLookUpFollowsChanges)
{
    TQSTestRoot R;
    for (int I = 1; I <= 5; ++I)
        R.AddPict(I * 10);
    EXPECT_EQ(R.GetPictByID(30)->Index(), 2);
    // Changing an id must drop the old key from the lookup as well as add the new one, while the
    // position stays the same.
    R.GetPictByID(30)->SetID(31);
    EXPECT_EQ(R.GetPictByID(30), nullptr);
    EXPECT_EQ(R.GetPictByID(31)->Index(), 2);
    R.DeletePict(R.GetPictByID(10));
    // Removing the first picture moves the rest down by one, so a remembered position 2 would be
    // wrong now. Picture 60 then follows the four that are left, at index 4.
    EXPECT_EQ(R.GetPictByID(31)->Index(), 1);
    R.AddPict(60);
    EXPECT_EQ(R.GetPictByID(60)->Index(), 4);
    // Swapped in place without telling the index.
    std::swap(R.Picts[0], R.Picts[1]);
    // Picture 20 was at index 0 and is now at 1. A remembered position has to be checked against
    // the list before use, or this would return picture 31.
    EXPECT_EQ(R.GetPictByID(20)->Index(), 1);
}

TEST(QSCommonTree, ParseDateText)
{
    // A four-digit first part means year first, otherwise the day comes first, with slashes too:
    // "10/03/05" is 10 March 2005. Two-digit years up to 49 belong to 2000 and from 50 on to 1900.
    // Month names may be German or English, short or full, in any case. An impossible day such as
    // 31.02. is refused and not carried into March, and "Ja" must not pass as the start of
    // "Januar".
    struct Case {
        const char* Text;
        int Y, M, D;   // 0: no date
    } Cases[] = {
        {"05.03.2010", 2010, 3, 5},
        {"5.3.10", 2010, 3, 5},
        {"05.03.49", 2049, 3, 5},
        {"05.03.50", 1950, 3, 5},
        {"2010.03.05", 2010, 3, 5},
        {"2010-03-05", 2010, 3, 5},
        {"05-03-2010", 2010, 3, 5},
        {"05/03/2010", 2010, 3, 5},
        {"10/03/05", 2005, 3, 10},
        {"05.Mar.2010", 2010, 3, 5},
        {"05-Okt-2010", 2010, 10, 5},
        {"3. März 2010", 2010, 3, 3},
        {"3. märz 10", 2010, 3, 3},
        {"12 December 1999", 1999, 12, 12},
        {"1. Mai 2011", 2011, 5, 1},
        {"3 mar 2010", 2010, 3, 3},
        {"31.02.2010", 0, 0, 0},
        {"", 0, 0, 0},
        {"Ja", 0, 0, 0},
        {"ja", 0, 0, 0},
        {"3. Mörz 2010", 0, 0, 0},
    };
    for (const Case& C : Cases) {
        const TDateTime V = QSCommon::ParseDateText(QString::fromUtf8(C.Text));
        // No date is the value 0, the same as day zero, 30.12.1899, so callers cannot tell the two
        // apart. The results are whole days without a time part, which is why they can be compared
        // exactly.
        const TDateTime Expected = C.Y ? RtlDateTime::EncodeDate(C.Y, C.M, C.D) : 0;
        EXPECT_EQ(V, Expected) << C.Text;
    }
}
