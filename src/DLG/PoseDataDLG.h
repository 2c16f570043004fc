#pragma once
// "Pose bearbeiten": colour mode, correction, tone curve, help lines and
// rotation of a pose of the picture selection. A new quarter turn also turns
// every picture of the pose, and each picture keeps its own deviation from
// the pose's fine angle.
#include "DLG/CustomCorrectionDLG.h"

class TPose;
class TfrmHelpLine;
class TfrmRotate;

class TdlgPoseData : public TdlgCustomCorrection {
    Q_OBJECT
public:
    explicit TdlgPoseData(QWidget* AOwner = nullptr);

    TPose* Pose() const { return FPose; }
    void SetPose(TPose* AValue) { FPose = AValue; }

    void ApplyToBitmapItem(TQLBitmapItem* AItem) override;
    void InitDialog() override;
    void ApplyDialog() override;

    QWidget* tsHelpLine = nullptr;
    QWidget* tsRotate = nullptr;
    TfrmHelpLine* frmHelpLine1 = nullptr;
    TfrmRotate* frmRotate1 = nullptr;

private:
    TPose* FPose = nullptr;
};

// The program's one instance.
TdlgPoseData* dlgPoseData();
