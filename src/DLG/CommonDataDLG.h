#pragma once
// "Grunddaten bearbeiten": the base correction of the whole input list.
// Whatever the pages did, OK makes every picture drop its cached preview.
#include "DLG/CustomCorrectionDLG.h"

class TInputList;
class TfrmHelpLine;

class TdlgCommonData : public TdlgCustomCorrection {
    Q_OBJECT
public:
    explicit TdlgCommonData(QWidget* AOwner = nullptr);

    TInputList* InputList() const { return FInputList; }
    void SetInputList(TInputList* AValue) { FInputList = AValue; }

    void InitDialog() override;
    void ApplyDialog() override;

    QWidget* AdvTabSheet1 = nullptr;
    TfrmHelpLine* frmHelpLine1 = nullptr;

private:
    TInputList* FInputList = nullptr;
};

// The program's one instance.
TdlgCommonData* dlgCommonData();
