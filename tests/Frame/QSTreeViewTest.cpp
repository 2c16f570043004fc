// The data tree's view: one selection event per refill, the name and spin
// editors changing the data through the window's handlers (and the row
// following the data), the check column left to the data, and an error in
// a handler reaching the error handler.
#include "Frame/QSTreeView.h"
#include "DLG/DialogTestUtil.h"
#include "support/QSTestRoot.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace QSMeta;

namespace {
// Runs a tree view over a small data tree of one group, one pose and two persons, and checks which
// callbacks fire and what the rows show afterwards. The fixture fills the data, sets up columns
// and editors, shows the view and runs the event loop once, so a test starts with one selection
// event already counted. A test then focuses an object, opens an editor by key or through
// EditCurrent, types into the focused widget and commits with Enter. The handlers write to the
// data, and Cell reads the row back to show whether it followed.
struct TFixture {
    FxTest::TQSTestRoot R;
    TQSTreeView View;
    TDataObject *Group, *Pose, *Anna, *Ben;
    int Selected = 0;
    TFixture()
    {
        R.Data->GetValueByID(ValueNummer)->SetAsAnsiString(QStringLiteral("2610001"));
        R.Data->SetShortName(QStringLiteral("Grundschule"));
        Group = R.AddGroup(QStringLiteral("1a"));
        Pose = R.AddPose(Group, QStringLiteral("Einzel"));
        Anna = R.AddPerson(Pose, QStringLiteral("Anna"), 7);
        Ben = R.AddPerson(Pose, QStringLiteral("Ben"), 8);
        // Anna's count of 3 is the start value that the spin editor test expects to find in the
        // box.
        Anna->GetPictByID(ProdValue)->SetOrderCount(3);
        View.SetColumns({{QStringLiteral("Datenstruktur"), 200},
                         {QStringLiteral("Anzahl"), 60, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("Freistellen"), 40}});
        // The first callback gives the editor its start text, the second decides which rows may be
        // edited. Persons are refused here, and 25 becomes the line edit's maximum length.
        View.SetNameEditor(0, 25, [](TDataObject* O) { return O->GetValueTextByID(ValueName); },
                           [](TDataObject* O) { return O->MetaID() != LevelPerson; });
        View.SetSpinEditor(1, 1, 999, [](TDataObject* O) { return O->MetaID() == LevelPerson; });
        // Connected before the tree is filled, so that the selection made by the fill is counted
        // too.
        View.OnSelectionChanged = [this] { ++Selected; };
        View.resize(400, 250);
        View.show();
        // Editor() asks the application for its focus widget, which needs an active window.
        QApplication::setActiveWindow(&View);
        QSTreeList::FillTreeList(View.List(), R.Data.get());
        View.expandAll();
        QCoreApplication::processEvents();
    }
    // Finds the object's node, then reaches the wanted column through the parent, since a
    // QStandardItem knows its children by row and column. parent() is null for a top-level item,
    // so the invisible root stands in for it. AObject must have a row in the tree.
    QStandardItem* Cell(const TDataObject* AObject, int AColumn)
    {
        QStandardItem* N = QSTreeList::FindTreeListNode(View.List(), AObject);
        QStandardItem* P = N->parent() ? N->parent() : View.Model()->invisibleRootItem();
        return P->child(N->row(), AColumn);
    }
    QWidget* Editor() const { return QApplication::focusWidget(); }
    // The editor commits from the event loop.
    void Enter(QWidget* AEditor)
    {
        QTest::keyClick(AEditor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};
}   // namespace

TEST(QSTreeView, ARefillReportsTheSelectionOnce)
{
    TFixture F;
    EXPECT_EQ(F.Selected, 1);
    EXPECT_EQ(F.View.FocusedObject(), F.R.Data.get());
    ASSERT_TRUE(F.View.FocusObject(F.Anna));
    QCoreApplication::processEvents();
    EXPECT_EQ(F.Selected, 2);
    // The person's row is captioned by the picture number, 7 padded to four digits, and not by the
    // name Anna.
    EXPECT_EQ(F.View.FocusedNode()->text(), QStringLiteral("Bild 0007:  "));
    // The rebuild gives the focus back to the same object and still counts as one more selection
    // event, from 2 to 3.
    QSTreeList::RebuildTreeList(F.R.Data.get(), F.View.List());
    QCoreApplication::processEvents();
    EXPECT_EQ(F.Selected, 3);
    EXPECT_EQ(F.View.FocusedObject(), F.Anna);
    DlgTest::Screenshot(&F.View, QStringLiteral("QSTreeView"));
}

TEST(QSTreeView, TheNameEditorChangesTheDataAndTheRowFollows)
{
    TFixture F;
    std::vector<std::pair<TDataObject*, QString>> Edits;
    // The handler writes the bare name to the data and does not touch the row. The caption
    // "Gruppe:  2b" expected below therefore has to come from the data.
    F.View.OnNameEdited = [&](TDataObject* O, const QString& S) {
        Edits.emplace_back(O, S);
        O->SetShortName(S);
    };
    F.View.FocusObject(F.Group);
    QTest::keyClick(F.View.viewport(), Qt::Key_F2);
    auto* E = qobject_cast<QLineEdit*>(F.Editor());
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->text(), QStringLiteral("1a")) << "the name, not the caption";
    EXPECT_EQ(E->maxLength(), 25);
    // With the old text selected, the typed "2b" replaces "1a" wherever the cursor stands.
    E->selectAll();
    QTest::keyClicks(E, QStringLiteral("2b"));
    F.Enter(E);
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].first, F.Group);
    EXPECT_EQ(F.Cell(F.Group, 0)->text(), QStringLiteral("Gruppe:  2b"));

    // Unchanged: nothing fires. A person's name column has no editor.
    QTest::keyClick(F.View.viewport(), Qt::Key_F2);
    // Return on the untouched text still closes the editor, but the number of edits has to stay at
    // 1.
    F.Enter(F.Editor());
    EXPECT_EQ(Edits.size(), 1u);
    F.View.FocusObject(F.Anna);
    EXPECT_FALSE(F.View.EditCurrent(0));

    // A throwing handler is shown; the row shows the data as it is.
    DlgTest::TShownErrors Errors;
    // This handler throws without storing anything, so the typed "X" must not stay in the row: the
    // pose still reads "Einzel".
    F.View.OnNameEdited = [](TDataObject*, const QString&) { throw std::runtime_error("Name belegt"); };
    F.View.FocusObject(F.Pose);
    ASSERT_TRUE(F.View.EditCurrent(0));
    QTest::keyClicks(F.Editor(), QStringLiteral("X"));
    F.Enter(F.Editor());
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(Errors.Shown[0], "Name belegt");
    EXPECT_EQ(F.Cell(F.Pose, 0)->text(), QStringLiteral("Pose:  Einzel"));
}

TEST(QSTreeView, TheSpinEditorOnlyWhereAllowed)
{
    TFixture F;
    std::vector<int> Counts;
    F.View.OnSpinEdited = [&](TDataObject* O, int N) {
        Counts.push_back(N);
        O->GetPictByID(ProdValue)->SetOrderCount(N);
    };
    F.View.FocusObject(F.Group);
    EXPECT_FALSE(F.View.EditCurrent(1));
    F.View.FocusObject(F.Anna);
    ASSERT_TRUE(F.View.EditCurrent(1));
    auto* S = qobject_cast<QSpinBox*>(F.Editor());
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->value(), 3);
    EXPECT_EQ(S->minimum(), 1);
    EXPECT_EQ(S->maximum(), 999);
    // Two steps up lead from 3 through 4 to 5. The vector expected below holds the 5 alone, so the
    // value is reported once on commit and not at each step.
    QTest::keyClick(S, Qt::Key_Up);
    QTest::keyClick(S, Qt::Key_Up);
    F.Enter(S);
    EXPECT_EQ(Counts, std::vector<int>{5});
    EXPECT_EQ(F.Cell(F.Anna, 1)->data(Qt::DisplayRole).toInt(), 5);
}

TEST(QSTreeView, TheCheckColumnFollowsTheDataNotTheClick)
{
    TFixture F;
    std::vector<Qt::CheckState> Clicks;
    bool Store = false;
    F.View.OnCheckClicked = [&](TDataObject* O, int AColumn, Qt::CheckState S) {
        EXPECT_EQ(O, F.Anna);
        EXPECT_EQ(AColumn, 2);
        Clicks.push_back(S);
        // Store is false for the first key press, which reports Checked while the data stay as
        // they are. The second press writes the data, and then the box has to change.
        if (Store)
            F.R.GetPictByID(7)->SetLabFreistellen(S == Qt::Checked);
    };
    F.View.FocusObject(F.Anna);
    // Space acts on the current cell, so the check column has to be made current and not just the
    // row.
    F.View.setCurrentIndex(F.Cell(F.Anna, 2)->index());
    QTest::keyClick(F.View.viewport(), Qt::Key_Space);
    ASSERT_EQ(Clicks, std::vector<Qt::CheckState>{Qt::Checked});
    EXPECT_EQ(F.Cell(F.Anna, 2)->checkState(), Qt::Unchecked) << "the data did not change";
    Store = true;
    QTest::keyClick(F.View.viewport(), Qt::Key_Space);
    EXPECT_EQ(F.Cell(F.Anna, 2)->checkState(), Qt::Checked);
    // The ancestors follow: one of two persons is cut out.
    EXPECT_EQ(F.Cell(F.Pose, 2)->checkState(), Qt::PartiallyChecked);
}

TEST(QSTreeView, NameChoicesPickANameFromTheListOrLeaveTheNameAlone)
{
    TFixture F;
    std::vector<std::pair<TDataObject*, QString>> Choices;
    int Typed = 0;
    // An empty optional means that the row has no list and keeps its text editor. Here the pose
    // alone gets one.
    F.View.SetNameChoices(0, [&](TDataObject* O) -> std::optional<QStringList> {
        if (O != F.Pose)
            return std::nullopt;
        return QStringList{QStringLiteral("Einzel"), QStringLiteral("Portrait"), QStringLiteral("Geschwister")};
    });
    F.View.OnChoiceEdited = [&](TDataObject* O, const QString& S) {
        Choices.emplace_back(O, S);
        O->SetShortName(S);
    };
    F.View.OnNameEdited = [&](TDataObject*, const QString&) { ++Typed; };
    // Looks for a visible box, because a closed editor can remain a child of the viewport until
    // its deferred deletion has run.
    auto OpenCombo = [&]() -> QComboBox* {
        for (auto* C : F.View.viewport()->findChildren<QComboBox*>())
            if (C->isVisible())
                return C;
        return nullptr;
    };

    // The pose's editor is the list, standing on its name.
    F.View.FocusObject(F.Pose);
    ASSERT_TRUE(F.View.EditCurrent(0));
    QComboBox* C = OpenCombo();
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->count(), 3);
    EXPECT_EQ(C->currentText(), QStringLiteral("Einzel"));
    // Picking from the open list ends the edit with that name.
    C->showPopup();
    C->setCurrentIndex(1);
    C->hidePopup();
    // Two passes, so that work queued while the first one runs is done as well before the result
    // is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(Choices.size(), 1u);
    EXPECT_EQ(Choices[0].first, F.Pose);
    EXPECT_EQ(Choices[0].second, QStringLiteral("Portrait"));
    EXPECT_EQ(F.Cell(F.Pose, 0)->text(), QStringLiteral("Pose:  Portrait"));
    EXPECT_EQ(OpenCombo(), nullptr) << "the editor is closed";

    // A name that is not in the list is not replaced by an empty one.
    F.Pose->SetShortName(QStringLiteral("Sonder"));
    ASSERT_TRUE(F.View.EditCurrent(0));
    C = OpenCombo();
    ASSERT_NE(C, nullptr);
    // "Sonder" matches no entry, so the box stands on -1. Opening and closing the list without a
    // pick must then report nothing, and Choices keeps its one entry.
    EXPECT_EQ(C->currentIndex(), -1);
    C->showPopup();
    C->hidePopup();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Choices.size(), 1u);

    // Rows without a list keep the text editor.
    F.View.FocusObject(F.Group);
    ASSERT_TRUE(F.View.EditCurrent(0));
    EXPECT_EQ(OpenCombo(), nullptr);
    bool line = false;
    for (auto* L : F.View.viewport()->findChildren<QLineEdit*>())
        line = line || L->isVisible();
    EXPECT_TRUE(line);
    // The pick from the list went to OnChoiceEdited alone and never to the handler for typed
    // names.
    EXPECT_EQ(Typed, 0);
}

TEST(QSTreeView, ThrowingEditorCallbacksAreShownNotPassedOn)
{
    // Each case replaces a callback that is asked while an editor is being opened: one for the
    // start text, the other for the list of names.
    const struct {
        const char* Name;
        std::function<void(TQSTreeView&)> Break;
    } cases[] = {
        {"start text", [](TQSTreeView& V) {
             V.SetNameEditor(0, 25, [](TDataObject*) -> QString { throw std::runtime_error("Name nicht lesbar"); });
         }},
        {"choices", [](TQSTreeView& V) {
             V.SetNameChoices(0, [](TDataObject*) -> std::optional<QStringList> {
                 throw std::runtime_error("Name nicht lesbar");
             });
         }},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that the callback broken by one case does not reach the
        // next.
        TFixture F;
        DlgTest::TShownErrors Errors;
        c.Break(F.View);
        F.View.FocusObject(F.Pose);
        EXPECT_NO_THROW(F.View.EditCurrent(0)) << c.Name;
        QCoreApplication::processEvents();
        // Asserted rather than expected, because the next line reads the first entry.
        ASSERT_FALSE(Errors.Shown.empty()) << c.Name;
        EXPECT_EQ(Errors.Shown[0], "Name nicht lesbar") << c.Name;
        EXPECT_EQ(F.Cell(F.Pose, 0)->text(), QStringLiteral("Pose:  Einzel")) << c.Name;
    }
}
