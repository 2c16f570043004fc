/*
 * Tests the dialog that compares the product orders of moved or added pictures with the orders
 * already held in the target pose. A test builds a small tree of one group and two poses, adds
 * persons with checked compilations and then runs the dialog's Execute, mostly through the
 * fixture's Move. Move queues a callback that works on the dialog while Execute is still blocking.
 * The outcome is read from Execute's result, from the Shown flag and from the order states left on
 * the tree objects.
 */
#include "DLG/CheckProductStateDLG.h"
#include "DLG/DialogTestUtil.h"
#include "support/ItemViewTexts.h"
#include "support/QSTestRoot.h"
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using FxTest::TQSTestRoot;
using FxTest::TTestProdCollect;

namespace {
constexpr int32_t A = 1, B = 2;

// Two poses of one group; the compilations A and B.
struct TOrderFixture {
    // Declared before Dialog and therefore destroyed after it, because the dialog's callback hands
    // out pointers into Root.Collects.
    TQSTestRoot Root;
    TDataObject* Group;
    TDataObject* Einzel;
    TDataObject* Gruppe;
    TdlgCheckProductState Dialog;
    bool Shown = false;

    TOrderFixture()
    {
        Root.Collects.emplace(A, TTestProdCollect(A, QStringLiteral("Set A")));
        Root.Collects.emplace(B, TTestProdCollect(B, QStringLiteral("Set B")));
        Group = Root.AddGroup(QStringLiteral("1a"));
        Einzel = Root.AddPose(Group, QStringLiteral("Einzel"));
        Gruppe = Root.AddPose(Group, QStringLiteral("Gruppe"));
        // Looks the compilations up on every call, so a test may replace an entry after
        // construction. The captured this ties the callback to the fixture's address.
        Dialog.OnProdCollects = [this](TDataObject*) {
            return std::vector<const IQSProdCollect*>{&Root.Collects.at(A), &Root.Collects.at(B)};
        };
    }
    TDataObject* Person(TDataObject* APose, int32_t APID, std::initializer_list<int32_t> AOrders)
    {
        // Only the listed compilations are set; the tests read the others back as os_Unchecked.
        TDataObject* p = Root.AddPerson(APose, QStringLiteral("P%1").arg(APID), APID);
        for (int32_t id : AOrders)
            p->SetState(id, TOrderState::os_Checked);
        return p;
    }
    // Runs Execute; AInside works on the dialog when it is shown.
    bool Move(const std::vector<TDataObject*>& AList, const std::function<void()>& AInside = {})
    {
        // Reset on each call, so the flag describes the latest Move only.
        Shown = false;
        QPointer<TdlgCheckProductState> d(&Dialog);
        // Has to be queued before Execute, which blocks while the dialog is open; the timer then
        // fires inside the dialog's own event loop.
        QTimer::singleShot(0, &Dialog, [this, d, AInside] {
            if (!d || !d->isVisible())
                return;
            Shown = true;
            if (AInside)
                AInside();
            // Cancels a dialog that AInside left open, since Execute would otherwise never return.
            // A dialog already closed by a button click keeps its result.
            if (d->isVisible())
                d->done(mrCancel);
        });
        const bool result = Dialog.Execute(AList, Einzel);
        // If Execute returned without opening the dialog, the callback is still pending. It is run
        // off here, where it finds the dialog hidden and leaves Shown false; otherwise it would
        // fire during the next Move with an outdated AInside.
        QCoreApplication::processEvents();
        return result;
    }
    QTreeWidgetItem* Row(int AIndex) const { return Dialog.cxTreeList1->topLevelItem(AIndex); }
};
}

TEST(CheckProductStateDLG, PicturesOrderingNothingTakeThePosesOrdersSilently)
{
    TOrderFixture f;
    f.Person(f.Einzel, 1, {A});
    f.Person(f.Einzel, 2, {A});
    TDataObject* moved = f.Person(f.Gruppe, 3, {});
    // Both persons in Einzel order A and the moved one orders nothing, so it receives A without a
    // question and B stays unchecked.
    EXPECT_TRUE(f.Move({moved}));
    EXPECT_FALSE(f.Shown);
    EXPECT_EQ(moved->GetState(A), TOrderState::os_Checked);
    EXPECT_EQ(moved->GetState(B), TOrderState::os_Unchecked);
}

TEST(CheckProductStateDLG, APictureOrderingOtherSetsAsksAndCancelRefuses)
{
    TOrderFixture f;
    f.Person(f.Einzel, 1, {});
    TDataObject* moved = f.Person(f.Gruppe, 3, {A});
    const bool result = f.Move({moved}, [&] {
        EXPECT_EQ(f.Dialog.cxTreeList1->headerItem()->text(0), QStringLiteral("Bild: #3"));
        EXPECT_EQ(f.Dialog.cxTreeList1->headerItem()->text(1), QStringLiteral("Pose: Einzel"));
        EXPECT_EQ(f.Row(0)->checkState(TdlgCheckProductState::colPict), Qt::Checked);
        EXPECT_EQ(f.Row(0)->checkState(TdlgCheckProductState::colPose), Qt::Unchecked);
        EXPECT_EQ(f.Row(0)->text(2), QStringLiteral("Set A"));
        EXPECT_TRUE(f.Dialog.bOK->isEnabled());
        QTest::mouseClick(f.Dialog.bCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(f.Shown);
    EXPECT_FALSE(result);
    EXPECT_EQ(moved->GetState(A), TOrderState::os_Checked) << "nothing changed";
}

TEST(CheckProductStateDLG, MixedPicturesStayGrayedUntilDecided)
{
    TOrderFixture f;
    f.Person(f.Einzel, 1, {});
    TDataObject* m1 = f.Person(f.Gruppe, 3, {A});
    TDataObject* m2 = f.Person(f.Gruppe, 4, {});
    // Of the two moved pictures only m1 orders A, so the picture cell of row 0 is partially
    // checked and OK stays disabled. Checking that cell settles A for both, which is why m2 orders
    // A afterwards.
    const bool result = f.Move({m1, m2}, [&] {
        EXPECT_EQ(f.Dialog.cxTreeList1->headerItem()->text(0), QStringLiteral("2 Bilder"));
        EXPECT_EQ(f.Row(0)->checkState(TdlgCheckProductState::colPict), Qt::PartiallyChecked);
        EXPECT_FALSE(f.Dialog.bOK->isEnabled());
        DlgTest::Screenshot(&f.Dialog, QStringLiteral("CheckProductState"));
        f.Row(0)->setCheckState(TdlgCheckProductState::colPict, Qt::Checked);
        EXPECT_TRUE(f.Dialog.bOK->isEnabled());
        // the pose column only shows
        f.Row(0)->setCheckState(TdlgCheckProductState::colPose, Qt::Checked);
        EXPECT_EQ(f.Row(0)->checkState(TdlgCheckProductState::colPose), Qt::Unchecked);
        QTest::mouseClick(f.Dialog.bOK, Qt::LeftButton);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(m1->GetState(A), TOrderState::os_Checked);
    EXPECT_EQ(m2->GetState(A), TOrderState::os_Checked);
}

// The lab names its compilations as long as its products: a name longer
// than its column ends in "…" and reads whole under the pointer.
TEST(CheckProductStateDLG, ALongCompilationNameIsMarkedAndReadsWhole)
{
    TOrderFixture f;
    // The fixture has already stored an entry under A; emplace would keep that one, so it is
    // overwritten.
    f.Root.Collects.insert_or_assign(
        A, TTestProdCollect(A, QStringLiteral("Schulfoto-Set Premium mit Jahrbuchseite, Klassenfoto und Namensleiste "
                                              "auf Hochglanzpapier")));
    f.Person(f.Einzel, 1, {});
    TDataObject* moved = f.Person(f.Gruppe, 3, {A});
    f.Move({moved}, [&] {
        EXPECT_GT(FxTest::ExpectCellsWholeOrMarked(f.Dialog.cxTreeList1), 0);
        DlgTest::Screenshot(&f.Dialog, QStringLiteral("CheckProductState_LongName"));
    });
    EXPECT_TRUE(f.Shown);
}

TEST(CheckProductStateDLG, NoCheckWithinAPoseAboveTheOrderLevelOrForNothing)
{
    TOrderFixture f;
    f.Person(f.Einzel, 1, {});
    TDataObject* inPose = f.Person(f.Einzel, 2, {A});
    EXPECT_TRUE(f.Move({}));
    EXPECT_TRUE(f.Move({inPose}));   // reordering inside the pose
    EXPECT_TRUE(f.Move({f.Gruppe}));   // a pose is no order level
    EXPECT_FALSE(f.Shown);
    EXPECT_EQ(inPose->GetState(A), TOrderState::os_Checked);

    // a pose of mixed orders always asks, even for a picture ordering nothing
    f.Person(f.Einzel, 5, {B});
    TDataObject* moved = f.Person(f.Gruppe, 6, {});
    // Einzel now holds orders of nothing, A and B. No AInside is given, so Move cancels the dialog
    // and the result is false.
    EXPECT_FALSE(f.Move({moved}));
    EXPECT_TRUE(f.Shown);
}

TEST(CheckProductStateDLG, ANewPictureIsComparedWithTheOthersOfItsPose)
{
    TOrderFixture f;
    f.Person(f.Einzel, 1, {A});
    TDataObject* added = f.Person(f.Einzel, 2, {});   // already a child of the pose
    // The new picture is left out of the comparison: counted in, its empty order beside {A} would
    // make the pose mixed and open the dialog. Execute is called directly here, with no timer to
    // close a dialog.
    EXPECT_TRUE(f.Dialog.Execute(added, f.Einzel));
    EXPECT_EQ(added->GetState(A), TOrderState::os_Checked);
    // alone in its pose it meets "unchecked"
    TDataObject* lone = f.Person(f.Gruppe, 3, {});
    EXPECT_TRUE(f.Dialog.Execute(lone, f.Gruppe));
    EXPECT_EQ(lone->GetState(A), TOrderState::os_Unchecked);
}
