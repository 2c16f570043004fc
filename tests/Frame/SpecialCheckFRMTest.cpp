/*
 * Drives the special check page as a user would, through a shown window and real mouse clicks. The
 * fixture builds one small project, hands it to the page and waits until the window is exposed,
 * because the clicks are aimed at row rectangles of the visible list. The tests then compare the
 * rows with the project, confirm the group rows until Check() passes, and swap or remove the
 * project. Row numbers used in the tests follow from the order in which SetUp adds groups and
 * poses.
 */
#include "Frame/SpecialCheckFRM.h"

#include "DLG/DialogTestUtil.h"
#include "Frame/OrderFixture.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class SpecialCheckFRMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A print with border and an archive product in one compilation.
        O.SetCollects({{QStringLiteral("Paket"), {{1001, 1}, {2001, 0}}}});
        const int32_t Paket = O.CollectID(0);
        TDataObject* A = O.Group(QStringLiteral("1a"));
        TDataObject* Portrait = O.Pose(A, QStringLiteral("Portrait"));
        // Two pictures with 2 and 3 copies give the 5 prints and 2 archive pictures expected in
        // rows 2 and 3.
        O.Person(Portrait, {Paket}, 2);
        O.Person(Portrait, {Paket}, 3);
        O.Person(O.Pose(A, QStringLiteral("Gruppe")));
        O.Person(O.Pose(O.Group(QStringLiteral("1b")), QStringLiteral("Portrait")), {Paket}, 1);
        // Group 1c orders nothing at all, which yields the error row at index 10. The pose
        // "Gruppe" in 1a has no order either but gets no such row, as its group has one.
        O.Person(O.Pose(O.Group(QStringLiteral("1c")), QStringLiteral("Portrait")));
        Frame.resize(700, 500);
        Frame.SetProject(&O.P);
        Frame.DoUpdateMain();
        Frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    }
    QStringList Names() const
    {
        QStringList Result;
        for (int i = 0; i < Frame.CheckItemCount(); ++i)
            Result << Frame.CheckItem(i)->Name();
        return Result;
    }
    void ClickRow(int ARow, int AFromRight)
    {
        QListWidgetItem* Row = Frame.cxListBox1->item(ARow);
        Frame.cxListBox1->scrollToItem(Row);
        // QRect::right() is the last column inside the rectangle, so 1 is added to measure
        // AFromRight from the true edge.
        const QRect Rect = Frame.cxListBox1->visualItemRect(Row);
        QTest::mouseClick(Frame.cxListBox1->viewport(), Qt::LeftButton, {},
                          QPoint(Rect.right() + 1 - AFromRight, Rect.center().y()));
    }
    // Declared before Frame and so destroyed after it: the project outlives the page that was
    // given its address.
    OrderTest::TOrderProject O;
    TfrmSpecialCheck Frame;
};
}

TEST_F(SpecialCheckFRMTest, ListsGroupsPosesAndProductsWithTheirCounts)
{
    EXPECT_EQ(Names(), (QStringList{"1a", "Portrait", "Abzüge", "Archiv", "Gruppe", "1b", "Portrait", "Abzüge", "Archiv",
                                    "1c", "keine Bestelldaten vorhanden", "Portrait"}));
    auto* Print = dynamic_cast<TProductCheckItem*>(Frame.CheckItem(2));
    auto* Archive = dynamic_cast<TProductCheckItem*>(Frame.CheckItem(3));
    ASSERT_TRUE(Print && Archive);
    // Prints count the ordered copies, the archive counts pictures.
    EXPECT_EQ(Print->FAnzahl, QStringLiteral("5"));
    EXPECT_EQ(Archive->FAnzahl, QStringLiteral("2"));
    EXPECT_EQ(Print->FProduktName, QStringLiteral("9x13"));
    EXPECT_EQ(Print->FProduktNr, QStringLiteral("1001"));
    EXPECT_EQ(Print->FRahmenNr, QStringLiteral("ohne"));
    EXPECT_NE(dynamic_cast<TErrorCheckItem*>(Frame.CheckItem(10)), nullptr);
    EXPECT_EQ(Frame.CheckItem(0)->Height(), 32);
    EXPECT_EQ(Print->Height(), 2 * 16 + 8);
    EXPECT_EQ(Frame.cxListBox1->count(), 12);
    DlgTest::Screenshot(&Frame, QStringLiteral("SpecialCheck"));
}

TEST_F(SpecialCheckFRMTest, OnlyAllThreeConfirmationsPassTheCheck)
{
    int Changes = 0;
    Frame.OnChange = [&](QObject*) { ++Changes; };
    const int GroupRows[] = {0, 5, 9};
    // On the box's edges nothing is confirmed, but the page reports a change.
    ClickRow(0, 110);
    ClickRow(0, 10);
    EXPECT_FALSE(Frame.Check());
    EXPECT_EQ(Changes, 2);
    // A click on a pose row confirms nothing.
    ClickRow(1, 60);
    // Check() has to stay false until the third group is confirmed. 109 from the right is the
    // first column inside the box, next to the 110 that missed above.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Frame.Check()) << i;
        ClickRow(GroupRows[i], 109);
    }
    EXPECT_TRUE(Frame.Check());
    DlgTest::Screenshot(&Frame, QStringLiteral("SpecialCheckConfirmed"));
    // A second click does not withdraw it.
    ClickRow(0, 60);
    EXPECT_TRUE(Frame.Check());
}

TEST_F(SpecialCheckFRMTest, SchoolDataPicturesSilenceTheMissingOrder)
{
    O.LastPict->SetBarcodeSpecialTyp(TBarcodeSpecialTyp::bcstSchuldaten);
    // Setting the same project again makes the page take up the changed picture type.
    Frame.SetProject(&O.P);
    EXPECT_FALSE(Names().contains(QStringLiteral("keine Bestelldaten vorhanden")));
    Frame.SetProject(nullptr);
    EXPECT_EQ(Frame.CheckItemCount(), 0);
    EXPECT_TRUE(Frame.Check());
}
