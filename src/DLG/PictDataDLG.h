#pragma once
// "Bild bearbeiten": colour mode, correction, tone curve and help lines of
// one picture of the project.
#include "DLG/CustomCorrectionDLG.h"

class TSelPict;
class TfrmHelpLine;

class TdlgPictData : public TdlgCustomCorrection {
    Q_OBJECT
public:
    explicit TdlgPictData(QWidget* AOwner = nullptr);

    TSelPict* SelPict() const { return FSelPict; }
    void SetSelPict(TSelPict* AValue) { FSelPict = AValue; }

    void InitDialog() override;
    void ApplyDialog() override;

    QWidget* tsHelpLine = nullptr;
    TfrmHelpLine* frmHelpLine1 = nullptr;

private:
    TSelPict* FSelPict = nullptr;
};

// The program's one instance.
TdlgPictData* dlgPictData();
