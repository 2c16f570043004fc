#pragma once
// The page "Drehen": the quarter turn and the fine angle of a pose. A turn
// set from outside that none of the four choices names stays as it is until
// the photographer picks one.
#include "DLG/ResetFrame.h"

class QButtonGroup;
class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;

class TfrmRotate : public TfrmResetFrame {
    Q_OBJECT
public:
    explicit TfrmRotate(QWidget* AOwner = nullptr);

    // Quarter turn in hundredths of a degree; writing sets the current and
    // the starting value.
    int32_t Angle90() const { return FAngle90; }
    void SetAngle90(int32_t AValue);
    // Fine angle in degrees; writing sets the current and the starting value.
    double AngleOffset() const { return FAngleOffset; }
    void SetAngleOffset(double AValue);

    void updMain() override;
    void updButtons() override;
    void DoReset() override;
    void DoSetNull() override;

    QGroupBox* cxRadioGroup1 = nullptr;
    QButtonGroup* RadioItems = nullptr;
    QGroupBox* cxGroupBox1 = nullptr;
    QDoubleSpinBox* eAngleOffset = nullptr;

private:
    void cxRadioGroup1Click(int AIndex);
    void eAngleOffsetPropertiesEditValueChanged(double AValue);

    int32_t FDefaultAngle90 = 0;
    int32_t FAngle90 = 0;
    double FDefaultAngleOffset = 0.0;
    double FAngleOffset = 0.0;
};
