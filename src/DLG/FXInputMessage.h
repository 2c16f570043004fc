#pragma once
// The program's one-line text input: a prompt above an edit field, or above
// a combo box when choices are offered (names of saved export settings, of
// new product collections). Empty input is accepted; the callers judge the
// text.
#include "DLG/FotavexDLG.h"
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;

class TdlgFXInputMessage : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgFXInputMessage(QWidget* AOwner = nullptr);
    ~TdlgFXInputMessage() override;

    // The prompt.
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& AValue) { FTitle = AValue; }
    // The text edited; after OK the text entered.
    const QString& Text() const { return FText; }
    void SetText(const QString& AValue) { FText = AValue; }
    // The choices of the combo box; empty for free input.
    QStringList& List() { return FList; }

    void InitDialog() override;
    void updMain() override;
    void ApplyDialog() override;
    void FinishDialog() override;

    TQLPanel* Shader1 = nullptr;
    QLabel* cxLabel1 = nullptr;
    QComboBox* cxComboBox1 = nullptr;
    QLineEdit* cxTextEdit1 = nullptr;

private:
    QString FTitle;
    QString FText;
    QStringList FList;
};

// The program's one instance, created with the other forms at start.
extern TdlgFXInputMessage* dlgFXInputMessage;

// Asks for a text: ACaption is the window caption, ATitle the prompt, AText
// the preset and, after OK, the text entered; AList (may be null) the
// choices. False after Cancel, AText then unchanged.
bool InputMessage(const QString& ACaption, const QString& ATitle, QString& AText, const QStringList* AList = nullptr);
