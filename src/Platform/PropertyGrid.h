#pragma once
// A caption/value grid: one row per value, the caption at the left, the
// value at the right with one editor per row (text, spin box or combo box).
// Windows use it for their data sheets (project data, person data, search
// fields, prices).
//
// How a window uses it:
//   auto* g = new TPropertyGrid(this);
//   g->SetRowHeaderWidth(201);
//   int rPlz = g->AddTextRow("PLZ", 104, 5);       // caption, tag, max length
//   g->SetKeyFilter(rPlz, TPropertyGrid::DigitsOnly);
//   int rSub = g->AddSpinRow("Teilaufträge gesamt", 1002, 1, 6);
//   g->OnEdited = [this](int ARow) { store(g->Tag(ARow), g->Value(ARow)); };
//   g->SetValue(rPlz, QString("12345"));          // filling fires nothing
//
// Guarantees:
// - A value is a QVariant; an invalid QVariant is "no value" and shows an
//   empty cell (a cleared spin row is empty, not 0).
// - SetValue and the other setters never fire events: filling the grid from
//   the data cannot write back into the data.
// - OnEdited fires once when an editor is left with a value different from
//   the one it started with; OnValueChanged fires while the editor changes
//   (each keystroke, each spin step) with the editor's value, which reaches
//   Value() only when the editor is left. Both run through
//   AppExceptionHandler::Guarded: an error is shown, the event loop goes on.
// - Enter and Tab commit the editor and open the next editable visible row
//   (Shift+Tab the previous one); Enter on the last row commits and stays,
//   Tab on it leaves the grid. A click on a value opens its editor at once.
// - Rows carry an integer tag (0 = no tag) that the window uses to map a row
//   to its data; RowByTag finds a row again.
// - Category rows span both columns, show their caption in bold and take no
//   editor.
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <vector>

class QStandardItemModel;

class TPropertyGrid : public QTableView {
    Q_OBJECT
public:
    enum class TRowKind { Category, Text, Spin, Combo };
    // Decides whether a typed character is taken; refused characters are
    // swallowed and reported through OnKeyRefused.
    using TKeyFilter = std::function<bool(QChar AChar)>;
    static bool DigitsOnly(QChar AChar) { return AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9'); }

    explicit TPropertyGrid(QWidget* AParent = nullptr);
    ~TPropertyGrid() override;

    // Each returns the new row's index.
    int AddCategory(const QString& ACaption);
    // AMaxLength 0 = no limit.
    int AddTextRow(const QString& ACaption, int ATag = 0, int AMaxLength = 0);
    // AButtons false hides the spin buttons (the value is typed or wheeled).
    int AddSpinRow(const QString& ACaption, int ATag, int AMin, int AMax, bool AButtons = true);
    // AEditable false: a fixed list, the value is one of AItems; true: free
    // text with AItems offered (AMaxLength limits the typed text).
    int AddComboRow(const QString& ACaption, int ATag, const QStringList& AItems, bool AEditable = true,
                    int AMaxLength = 0);
    void Clear();

    int RowCount() const;
    TRowKind RowKind(int ARow) const;
    QString Caption(int ARow) const;
    void SetCaption(int ARow, const QString& ACaption);
    int Tag(int ARow) const;
    void SetTag(int ARow, int ATag);
    // The first row with that tag, -1 when none.
    int RowByTag(int ATag) const;

    // Invalid = no value. Text and combo rows hold a QString, spin rows an int.
    QVariant Value(int ARow) const;
    void SetValue(int ARow, const QVariant& AValue);
    // The value as shown; empty for no value.
    QString Text(int ARow) const;

    void SetItems(int ARow, const QStringList& AItems);
    QStringList Items(int ARow) const;
    void SetKeyFilter(int ARow, TKeyFilter AFilter);
    void SetReadOnly(int ARow, bool AReadOnly);
    bool IsReadOnly(int ARow) const;
    void SetRowVisible(int ARow, bool AVisible);
    bool IsRowVisible(int ARow) const;

    // Width of the caption column in pixels.
    int RowHeaderWidth() const;
    void SetRowHeaderWidth(int AWidth);

    // The row holding the focus (-1 none); focusing an editable row opens
    // its editor.
    int FocusedRow() const;
    void SetFocusedRow(int ARow);
    // Row whose editor is open, -1 when none.
    int EditingRow() const;
    // Commits an open editor (firing OnEdited when changed) and closes it:
    // for a window that must read the values before an OK.
    void PostEditor();

    std::function<void(int ARow)> OnEdited;
    std::function<void(int ARow, const QVariant& AEditorValue)> OnValueChanged;
    std::function<void(int ARow, QChar AChar)> OnKeyRefused;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    friend class TPropertyGridDelegate;
    struct TRow {
        TRowKind Kind = TRowKind::Text;
        int Tag = 0;
        int MaxLength = 0;
        int Min = 0;
        int Max = 0;
        bool Buttons = true;
        bool Editable = true;
        bool ReadOnly = false;
        QStringList Items;
        TKeyFilter KeyFilter;
    };
    int AddRow(const QString& ACaption, const TRow& ARow);
    bool CanEdit(int ARow) const;
    // Next (ADirection 1) or previous (-1) editable visible row, -1 none.
    int NextEditableRow(int AFrom, int ADirection) const;
    // From the delegate: the editor's value was committed.
    void Committed(int ARow, const QVariant& AValue);
    void MoveFromEditor(int ADirection, bool AStayAtEnd);

    QStandardItemModel* FModel = nullptr;
    std::vector<TRow> FRows;
    int FEditingRow = -1;
};
