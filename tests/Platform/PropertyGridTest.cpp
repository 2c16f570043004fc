// The caption/value grid driven by mouse and keys: values and "no value",
// tags, filling without events, Enter/Tab to the next editable row, the key
// filter, and an error in a handler reaching the error handler.
#include "Platform/PropertyGrid.h"
#include "DLG/DialogTestUtil.h"
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Builds a grid of seven rows whose order matters: between the editable rows lie a category, a
// hidden and a read-only row, which Enter and Tab have to skip. The helpers send real mouse and
// key events, so the tests go through focus and editors rather than setters.
struct TFixture {
    TPropertyGrid Grid;
    int rName, rCategory, rPlz, rHidden, rReadOnly, rSub, rCustomer;
    // Rows reported by OnEdited, in the order of the calls. A test clears it to look at the
    // following steps alone.
    std::vector<int> Edited;
    TFixture()
    {
        Grid.resize(360, 240);
        Grid.SetRowHeaderWidth(150);
        rName = Grid.AddTextRow(QStringLiteral("Name 1"), 101, 10);
        rCategory = Grid.AddCategory(QStringLiteral("Adresse"));
        // The 5 is the length limit and 104 the tag, which is why RowByTag(5) finds nothing until
        // a row is given that tag.
        rPlz = Grid.AddTextRow(QStringLiteral("PLZ"), 104, 5);
        rHidden = Grid.AddTextRow(QStringLiteral("Verborgen"), 7);
        rReadOnly = Grid.AddTextRow(QStringLiteral("Nummer"), 100);
        rSub = Grid.AddSpinRow(QStringLiteral("Teilaufträge gesamt"), 1002, 1, 6, false);
        rCustomer = Grid.AddComboRow(QStringLiteral("Kunden Nr."), 101 + 1000, {QStringLiteral("4711"), QStringLiteral("815")});
        Grid.SetRowVisible(rHidden, false);
        Grid.SetReadOnly(rReadOnly, true);
        Grid.SetKeyFilter(rPlz, TPropertyGrid::DigitsOnly);
        Grid.OnEdited = [this](int ARow) { Edited.push_back(ARow); };
        Grid.show();
        // focusWidget() returns a widget only while a window of the application is active. Without
        // this Editor() could return null and the key helpers would have no target.
        QApplication::setActiveWindow(&Grid);
    }
    void Click(int ARow)
    {
        // Column 1 holds the value. The row is located through the model index, so the click
        // follows the real layout.
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.visualRect(Grid.model()->index(ARow, 1)).center());
    }
    // Asked anew for every key, because the focus moves to another editor when a key leaves the
    // row.
    QWidget* Editor() const { return QApplication::focusWidget(); }
    void Type(const QString& AText) { QTest::keyClicks(Editor(), AText); }
    void Key(Qt::Key AKey, Qt::KeyboardModifiers AMods = {}) { QTest::keyClick(Editor(), AKey, AMods); }
};
}   // namespace

TEST(PropertyGrid, ValuesTagsAndNoValue)
{
    TFixture F;
    F.Grid.SetValue(F.rName, QStringLiteral("Grundschule"));
    // The row's range is 1 to 6, so 9 is stored as 6, the text expected below.
    F.Grid.SetValue(F.rSub, 9);                  // clamped to the range
    F.Grid.SetValue(F.rPlz, QString());          // empty text is no value
    EXPECT_TRUE(F.Edited.empty()) << "filling fires nothing";
    struct {
        int Row;
        bool Valid;
        const char* Text;
    } Cases[] = {{F.rName, true, "Grundschule"}, {F.rSub, true, "6"}, {F.rPlz, false, ""}, {F.rCustomer, false, ""}};
    // The category has no entry here. rCustomer was never filled, so it stands for a row without a
    // value from the start.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Row);
        EXPECT_EQ(F.Grid.Value(C.Row).isValid(), C.Valid);
        EXPECT_EQ(F.Grid.Text(C.Row), QString::fromUtf8(C.Text));
    }
    EXPECT_EQ(F.Grid.RowByTag(1002), F.rSub);
    EXPECT_EQ(F.Grid.RowByTag(5), -1);
    F.Grid.SetTag(F.rSub, 5);
    EXPECT_EQ(F.Grid.RowByTag(5), F.rSub);
    EXPECT_EQ(F.Grid.Caption(F.rSub), QStringLiteral("Teilaufträge gesamt"));
    DlgTest::Screenshot(&F.Grid, QStringLiteral("PropertyGrid"));
}

TEST(PropertyGrid, EnterAndTabGoToTheNextEditableRow)
{
    TFixture F;
    F.Click(F.rName);
    ASSERT_EQ(F.Grid.EditingRow(), F.rName);
    F.Type(QStringLiteral("Anna"));
    F.Key(Qt::Key_Return);
    EXPECT_EQ(F.Grid.Text(F.rName), QStringLiteral("Anna"));
    // Four typed letters and Enter give a single entry: OnEdited fires on the commit, not per key.
    EXPECT_EQ(F.Edited, std::vector<int>{F.rName});
    // The category, the hidden and the read-only rows are passed over.
    EXPECT_EQ(F.Grid.EditingRow(), F.rPlz);
    F.Type(QStringLiteral("12345"));
    F.Key(Qt::Key_Tab);
    EXPECT_EQ(F.Grid.EditingRow(), F.rSub);
    F.Key(Qt::Key_Backtab);
    EXPECT_EQ(F.Grid.EditingRow(), F.rPlz);
    EXPECT_EQ(F.Grid.Text(F.rPlz), QStringLiteral("12345"));
    // Leaving a row unchanged fires nothing.
    F.Edited.clear();
    // The value 12345 was already committed by Tab, so this Enter only moves on to the spin row,
    // and the next one moves from there to the combo row.
    F.Key(Qt::Key_Return);
    EXPECT_TRUE(F.Edited.empty());
    F.Key(Qt::Key_Return);
    ASSERT_EQ(F.Grid.EditingRow(), F.rCustomer);
    F.Type(QStringLiteral("815"));
    F.Key(Qt::Key_Return);   // the last row: committed, the focus stays
    EXPECT_EQ(F.Grid.Text(F.rCustomer), QStringLiteral("815"));
    EXPECT_EQ(F.Grid.FocusedRow(), F.rCustomer);
    // Edited was cleared before the two unchanged rows were left, so the combo row is the only
    // entry.
    EXPECT_EQ(F.Edited, std::vector<int>{F.rCustomer});
}

TEST(PropertyGrid, KeyFilterMaxLengthAndClearedSpin)
{
    TFixture F;
    // Collects the characters the filter turned away, in typing order.
    std::vector<QChar> Refused;
    F.Grid.OnKeyRefused = [&](int ARow, QChar C) {
        EXPECT_EQ(ARow, F.rPlz);
        Refused.push_back(C);
    };
    std::vector<QVariant> Live;
    // Unlike OnEdited, this is expected to have reported the text by the time the row is
    // committed. Only the last report is compared, so the number of reports is left open.
    F.Grid.OnValueChanged = [&](int, const QVariant& V) { Live.push_back(V); };
    F.Click(F.rPlz);
    // Of "1a2-34567" the filter refuses 'a' and '-', and 1, 2, 3, 4, 5 fill the five places. 6 and
    // 7 are dropped by the length limit and do not count as refused keys.
    F.Type(QStringLiteral("1a2-34567"));
    F.Key(Qt::Key_Return);
    EXPECT_EQ(F.Grid.Text(F.rPlz), QStringLiteral("12345"));
    EXPECT_EQ(Refused, (std::vector<QChar>{QLatin1Char('a'), QLatin1Char('-')}));
    ASSERT_FALSE(Live.empty());
    EXPECT_EQ(Live.back().toString(), QStringLiteral("12345"));

    // Enter has already opened the editor of this row, so the value is set while the row is being
    // edited.
    F.Grid.SetValue(F.rSub, 3);
    ASSERT_EQ(F.Grid.EditingRow(), F.rSub);
    ASSERT_TRUE(qobject_cast<QSpinBox*>(F.Editor())) << F.Editor()->metaObject()->className();
    // Ctrl+A and Delete empty the spin box's text, a state that its number alone could not
    // express.
    F.Key(Qt::Key_A, Qt::ControlModifier);
    F.Key(Qt::Key_Delete);
    F.Key(Qt::Key_Return);
    EXPECT_FALSE(F.Grid.Value(F.rSub).isValid()) << "a cleared spin row has no value, not 0";
}

TEST(PropertyGrid, AnErrorInAHandlerIsShownAndTheGridGoesOn)
{
    TFixture F;
    // Has to exist before the handler throws, as it collects the errors that are shown.
    DlgTest::TShownErrors Errors;
    F.Grid.OnEdited = [](int) { throw std::runtime_error("kaputt"); };
    F.Click(F.rName);
    F.Type(QStringLiteral("X"));
    F.Key(Qt::Key_Return);
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(Errors.Shown[0], "kaputt");
    // The text is kept and the next row opens although the handler threw: an exception neither
    // undoes the commit nor stops the move.
    EXPECT_EQ(F.Grid.Text(F.rName), QStringLiteral("X"));
    EXPECT_EQ(F.Grid.EditingRow(), F.rPlz);
}
