#pragma once
// Types a QR code by hand (for a card the reader could not read); the
// code then goes to every picture up to the next card. OK needs at least
// five characters; the text is taken as typed.
#include "DLG/FotavexDLG.h"

class QLabel;
class QLineEdit;
class TQLPanel;

class TdlgQRCodeEdit : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgQRCodeEdit(QWidget* AOwner = nullptr);
    ~TdlgQRCodeEdit() override;

    const QString& QRCode() const { return FQRCode; }
    void SetQRCode(const QString& AValue) { FQRCode = AValue; }

    bool CheckDialog() override;
    void InitDialog() override;
    void ApplyDialog() override;
    void updMain() override;

    TQLPanel* pGradient = nullptr;
    QLabel* cxImage1 = nullptr;
    QLabel* cxLabel1 = nullptr;
    QLineEdit* cxTextEdit1 = nullptr;

private:
    QString FQRCode;
};

// The program's QR-code dialog; created on first use.
TdlgQRCodeEdit* dlgQRCodeEdit();
// Shows ACode in the QR-code dialog; on OK it becomes the code typed.
// True for OK.
bool EditQRCode(QString& ACode);
