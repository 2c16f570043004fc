#pragma once
// Captions that show what the photographer named: a group, a project, a
// number with the order's kind. Such a text is as long as the photographer
// made it, so it never decides how wide a window is. A caption asks its
// layout for the room of its whole text but keeps only the room of its
// first few characters; given less than the whole, it shows its start cut
// with an ellipsis, and the whole text is its tool tip while it is cut.
//
// Every caption of such a text goes through one of these: a button or
// label is made as TElidedButton or TElidedLabel, a line edit is handed to
// ShowTextStart, an item view to ShowWholeTexts (or given a TElidingDelegate),
// and a text painted by the program itself is shortened by ElideText.
//
// The one rule for all of them: a text that fits its room is shown whole; one
// that does not shows its start and ends in "…", and its whole text is the
// tool tip of the place it is shown. Nothing is cut without the mark.
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QFontMetrics;
class QLineEdit;

class TElidedButton : public QPushButton {
    Q_OBJECT
public:
    // The button keeps at least the room of the text's first ALeastChars
    // characters and the ellipsis.
    explicit TElidedButton(const QString& AText, QWidget* AParent = nullptr, int ALeastChars = 20);

    // The text; the tool tip follows it at once (set through the base
    // class, when the button is painted next).
    void setText(const QString& AText);
    // A caption that names something between words of the program: short of
    // room, the words give way first (ATrail, then ALead), so that two names
    // of the same beginning still read apart; then the name ends in "…". The
    // least room is that of the name's first characters. text() is the whole
    // caption.
    void SetCaption(const QString& ALead, const QString& AName, const QString& ATrail);
    // What the button shows at its present width.
    QString ShownText() const;
    bool IsCut() const { return ShownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    int TextRoom() const;
    void UpdateToolTip();
    int FLeastChars;
    QString FLead, FName, FTrail;
    bool FParts = false;
};

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* AParent = nullptr, int ALeastChars = 4);

    // As TElidedButton::setText.
    void setText(const QString& AText);
    QString ShownText() const;
    bool IsCut() const { return ShownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void UpdateToolTip();
    int FLeastChars;
};

// The delegate of every item view of the program. A cell that its view
// paints in the standard way is shortened by the rule above before the
// style sees it; a cell painted by the program names what it shortened
// through CutTexts. The pointer over a shortened cell shows its whole text.
class TElidingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The whole texts that the cell shows shortened, none when all of it is
    // whole. By default the cell's text when the standard painting has too
    // little room for it.
    virtual QStringList CutTexts(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const;

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    bool helpEvent(QHelpEvent* AEvent, QAbstractItemView* AView, const QStyleOptionViewItem& AOption,
                   const QModelIndex& AIndex) override;

protected:
    // The option of a cell as the standard painting sees it, its text
    // already shortened to its room.
    QStyleOptionViewItem ShownOption(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const;
};

// A header whose sections end a caption too long for them in "…" (the
// style leaves a vertical header's captions cut without the mark).
class TElidingHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TElidingHeader(Qt::Orientation AOrientation, QWidget* AParent = nullptr);

protected:
    void paintSection(QPainter* APainter, const QRect& ARect, int ALogicalIndex) const override;
};

namespace Platform {
// The rule for a text painted into ARoom pixels: AText itself when it fits,
// else its start and "…". AFlags: Qt::TextShowMnemonic for a caption with
// shortcut marks.
QString ElideText(const QString& AText, const QFontMetrics& AMetrics, int ARoom, int AFlags = 0);

// Every cell and header section of AView that it shows shortened carries
// its whole text as tool tip; a view still on the standard delegate gets a
// TElidingDelegate.
void ShowWholeTexts(QAbstractItemView* AView);

// A line edit of such a text shows the text's start, ending in "…" when it
// is longer than the edit, whenever it is not being edited: set from the
// program, and after the photographer leaves it (a line edit stays scrolled
// to where its cursor was). It is being edited while it is its window's
// focus field: choosing another window or opening the field's context menu
// leaves the cursor where she typed. Its tool tip is the whole text while
// the text is longer than the edit.
void ShowTextStart(QLineEdit* AEdit);

// ALeastChars characters of AText and the ellipsis, the whole text when it
// is no longer; a caption keeps at least this.
QString LeastText(const QString& AText, int ALeastChars);
}
