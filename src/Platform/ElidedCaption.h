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
// ShowTextStart.
#include <QLabel>
#include <QPushButton>
#include <QString>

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

namespace Platform {
// A line edit of such a text shows the text's start whenever it is not
// being edited: set from the program, and after the photographer leaves it
// (a line edit stays scrolled to where its cursor was). Its tool tip is the
// whole text while the text is longer than the edit.
void ShowTextStart(QLineEdit* AEdit);

// ALeastChars characters of AText and the ellipsis, the whole text when it
// is no longer; a caption keeps at least this.
QString LeastText(const QString& AText, int ALeastChars);
}
