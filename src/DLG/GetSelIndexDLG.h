#pragma once
// "Springe zu Bild": asks for the number of the picture of the selection to
// jump to (1 to the number of pictures).
#include "DLG/FotavexDLG.h"

class QLabel;
class QSpinBox;

class TdlgGetSelIndex : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgGetSelIndex(QWidget* AOwner = nullptr);

    // The picture, 0-based; after OK the one chosen.
    int32_t SelIndex() const { return FSelIndex; }
    void SetSelIndex(int32_t AValue) { FSelIndex = AValue; }
    // The number of pictures offered; -1: those of the input list.
    void SetPictCount(int32_t AValue) { FPictCount = AValue; }

    void InitDialog() override;
    void ApplyDialog() override;

    QLabel* Label1 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;

private:
    int32_t FSelIndex = 0;
    int32_t FPictCount = -1;
};

// The program's one instance.
TdlgGetSelIndex* dlgGetSelIndex();
