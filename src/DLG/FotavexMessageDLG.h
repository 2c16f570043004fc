#pragma once
// The program's own message box: a text, an icon and a caption by message
// type and any set of the standard buttons with German captions, placed in
// one fixed order. It answers the modal result of the button pressed.
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

class TdlgMessage : public QDialog {
    Q_OBJECT
public:
    explicit TdlgMessage(QWidget* AOwner = nullptr);
    ~TdlgMessage() override;

    TMsgDlgType DlgType() const { return FDlgType; }
    void SetDlgType(TMsgDlgType AValue);
    TMsgDlgButtons Buttons() const { return FButtons; }
    void SetButtons(TMsgDlgButtons AValue);
    // The message, always shown as plain text; a line wider than the screen
    // is shown broken into lines that fit it.
    QString Text() const;
    void SetText(const QString& AValue);

    int ButtonCount() const { return FButtonCount; }
    // The buttons in the order they are placed.
    QPushButton* Button(int AIndex) const;
    // The button that Enter presses and the one that Escape presses; null
    // when the set has none.
    QPushButton* DefaultButton() const { return FDefaultButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    void setVisible(bool AVisible) override;
    // The window's close button: the box answers mrCancel.
    void reject() override;

    QWidget* pBottom = nullptr;
    QWidget* pContent = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    // Holds Label1; it scrolls when the text is taller than the screen
    // leaves room for.
    QScrollArea* sbText = nullptr;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    // Sizes the box to its text and centres the buttons.
    void FormShow();

    TMsgDlgType FDlgType = mtCustom;
    TMsgDlgButtons FButtons = 0;
    QString FText;
    int FButtonCount = 0;
    std::vector<QPushButton*> FButtonList;
    QPushButton* FDefaultButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

// Shows AText in a message box of type AType with the buttons AButtons and
// returns the modal result of the button pressed (mrCancel when the box was
// closed through its close button). Every call shows a box of its own, so a
// question asked while another box is open gets its own window.
int ShowMessageDlg(const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons);
// AText with the program's name as caption and the OK button.
void ShowMessageOK(const QString& AText);
