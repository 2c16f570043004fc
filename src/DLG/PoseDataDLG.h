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

    // The pose is held by its ID and looked up in the selection's pose list
    // at every use: the hot folder reads the poses anew while the dialog is
    // open. Null once the pose is gone; OK then changes nothing.
    TPose* Pose() const;
    void SetPose(const TPose* AValue);

    void ApplyToBitmapItem(TQLBitmapItem* AItem) override;
    void InitDialog() override;
    void ApplyDialog() override;

    QWidget* tsHelpLine = nullptr;
    QWidget* tsRotate = nullptr;
    TfrmHelpLine* frmHelpLine1 = nullptr;
    TfrmRotate* frmRotate1 = nullptr;

private:
    int32_t FPoseID = 0;
};

// The program's one instance.
TdlgPoseData* dlgPoseData();
