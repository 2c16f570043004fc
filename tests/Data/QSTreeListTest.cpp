// The data tree shown in an item model: captions, counts, the tri-state
// cut-out column, image indexes and keeping the focus over a rebuild.
#include "Data/QSTreeList.h"
#include "support/QSTestRoot.h"
#include <gtest/gtest.h>

using namespace QSTreeList;
using namespace QSMeta;

namespace {
// Builds a small project, with group 1a, pose Einzel and the persons Anna and Ben, and shows it in
// a three-column item model. The tests fill, refresh or rebuild the list from the tree and then
// look up the row of a data object to check its caption, count, check state and images. Anna has
// picture 7 and an order count of 3, while Ben has neither, so the two rows cover both kinds of
// person. The selection model shares the item model with the list, and Fired counts the list's
// selection callbacks.
struct TFixture {
    FxTest::TQSTestRoot R;
    QStandardItemModel Model{0, 3};
    // Must stay below Model and above List: members are built in the order of declaration, and
    // each of these takes the address of the ones before it.
    QItemSelectionModel Selection{&Model};
    TQSTreeList List{&Model, &Selection, nullptr};
    int Fired = 0;
    TDataObject *Group, *Pose, *Anna, *Ben;
    TFixture()
    {
        List.OnSelectionChanged = [this] { ++Fired; };
        R.Data->GetValueByID(ValueNummer)->SetAsAnsiString(QStringLiteral("2610001"));
        R.Data->SetShortName(QStringLiteral("Grundschule"));
        Group = R.AddGroup(QStringLiteral("1a"));
        Pose = R.AddPose(Group, QStringLiteral("Einzel"));
        Anna = R.AddPerson(Pose, QStringLiteral("Anna"), 7);
        Ben = R.AddPerson(Pose, QStringLiteral("Ben"), 0);
        R.GetPictByID(7)->SetOriginalFileName(QStringLiteral("C:\\DCIM\\IMG_0007.JPG"));
        Anna->GetPictByID(ProdValue)->SetOrderCount(3);
    }
    QStandardItem* Node(const TDataObject* AObject) { return FindTreeListNode(List, AObject); }
    // The cells of a row share parent and row number with the node in column 0. Qt reports no
    // parent for a top-level item, so the project row has to be reached through the invisible
    // root. The object must be in the list, as the node is used without a null check.
    QStandardItem* Cell(const TDataObject* AObject, int AColumn)
    {
        QStandardItem* N = Node(AObject);
        QStandardItem* P = N->parent() ? N->parent() : Model.invisibleRootItem();
        return P->child(N->row(), AColumn);
    }
};
}   // namespace

TEST(QSTreeList, FillsCaptionsCountsChecksAndImages)
{
    TFixture F;
    // Only Anna's picture is marked. With Ben unmarked, pose, group and project above them become
    // partially checked.
    F.R.GetPictByID(7)->SetLabFreistellen(true);
    FillTreeList(F.List, F.R.Data.get());
    // Filling moves the selection to the first row, and that is reported once, not once per row.
    EXPECT_EQ(F.Fired, 1);
    EXPECT_EQ(F.Model.rowCount(), 1);
    EXPECT_EQ(F.Selection.currentIndex(), F.Model.index(0, 0));

    // Anna's 3 is her order count and is not added up in the rows above. The pose shows 1 although
    // two persons lie below it. The image for a selected row is the normal one plus 1.
    struct Case {
        TDataObject* Object;
        const char* Caption;
        int Count;
        Qt::CheckState Check;
        int Image;
    } Cases[] = {
        {F.R.Data.get(), "Projekt (2610001):  Grundschule", 1, Qt::PartiallyChecked, 0},
        {F.Group, "Gruppe:  1a", 1, Qt::PartiallyChecked, 2},
        {F.Pose, "Pose:  Einzel", 1, Qt::PartiallyChecked, 2},
        {F.Anna, "Bild 0007:  IMG_0007.JPG", 3, Qt::Checked, 4},
        {F.Ben, "Bild ----:  ", 1, Qt::Unchecked, 4},
    };
    for (const Case& C : Cases) {
        QStandardItem* N = F.Node(C.Object);
        ASSERT_NE(N, nullptr) << C.Caption;
        EXPECT_EQ(N->text(), QString::fromUtf8(C.Caption));
        EXPECT_EQ(NodeDataObject(N), C.Object) << C.Caption;
        EXPECT_EQ(N->data(ImageIndexRole).toInt(), C.Image) << C.Caption;
        EXPECT_EQ(N->data(SelectedImageIndexRole).toInt(), C.Image + 1) << C.Caption;
        EXPECT_EQ(F.Cell(C.Object, 1)->data(Qt::DisplayRole).toInt(), C.Count) << C.Caption;
        EXPECT_EQ(F.Cell(C.Object, 2)->data(Qt::CheckStateRole).toInt(), int(C.Check)) << C.Caption;
    }

    // Refreshing picks up changed data without rebuilding.
    F.R.GetPictByID(7)->SetLabFreistellen(false);
    RefreshTreeList(F.List);
    EXPECT_EQ(F.Cell(F.Pose, 2)->data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST(QSTreeList, ErrorRowAndTwoColumnLists)
{
    TFixture F;
    F.Model.setColumnCount(2);
    // The object stays in the tree, so it still gets a row, but one with the error text and no
    // image.
    F.Ben->SetMeta(nullptr);   // an object whose level is unknown
    FillTreeList(F.List, F.R.Data.get());
    QStandardItem* Pose = F.Node(F.Pose);
    ASSERT_EQ(Pose->rowCount(), 2);
    // Taken by position, because an error row carries no data object by which it could be found.
    QStandardItem* Bad = Pose->child(1, 0);
    EXPECT_EQ(Bad->text(), QStringLiteral("[FEHLER]: TDataObject"));
    EXPECT_EQ(NodeDataObject(Bad), nullptr);
    EXPECT_EQ(Bad->data(ImageIndexRole).toInt(), -1);
    EXPECT_EQ(F.Model.columnCount(), 2);
}

TEST(QSTreeList, RebuildKeepsTheFocusedObject)
{
    TFixture F;
    FillTreeList(F.List, F.R.Data.get());
    F.Selection.setCurrentIndex(F.Node(F.Ben)->index(), QItemSelectionModel::ClearAndSelect);
    TDataObject* Carl = F.R.AddPerson(F.Pose, QStringLiteral("Carl"), 0);
    // Carl goes in front of Anna, which moves Ben from row 1 to row 2. Focus restored by row
    // number would land on Anna.
    ASSERT_TRUE(Carl->MoveTo(F.Anna, TObjectAttachMode::amInsert));
    RebuildTreeList(F.R.Data.get(), F.List);
    EXPECT_EQ(NodeDataObject(F.Model.itemFromIndex(F.Selection.currentIndex())), F.Ben);
    EXPECT_EQ(F.Node(F.Pose)->child(0, 0)->text(), QStringLiteral("Bild ----:  "));
    EXPECT_EQ(NodeDataObject(F.Node(F.Pose)->child(0, 0)), Carl);

    // With no object left to return to, the selection falls back to the project row.
    F.Pose->Delete(F.Pose->IndexOf(F.Ben));   // the focused object is gone
    RebuildTreeList(F.R.Data.get(), F.List);
    EXPECT_EQ(F.Selection.currentIndex(), F.Model.index(0, 0));
}
