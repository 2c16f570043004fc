// Selection page: poses, groups, corrections and the picture commands.
#include "Frame/SelectFRM.h"

void TfrmSelect::SetupPoseCommands() {}

void TfrmSelect::AssignPose(int32_t ATabIndex)
{
    (void)ATabIndex;
}

void TfrmSelect::ReassignCurrentGroup() {}
void TfrmSelect::EditPoseList() {}
void TfrmSelect::EditGroupList() {}
void TfrmSelect::EditBasicSettings() {}
void TfrmSelect::ClearCorrection() {}
void TfrmSelect::HoldCorrection() {}
void TfrmSelect::AddHoldCorrection() {}
void TfrmSelect::SubHoldCorrection() {}

void TfrmSelect::RotatePict(bool ARight)
{
    (void)ARight;
}

void TfrmSelect::RotateAllPicts(bool ARight)
{
    (void)ARight;
}

void TfrmSelect::FlipClippingRatio() {}
void TfrmSelect::DuplicatePict() {}
void TfrmSelect::CopyPictToClipboard() {}
void TfrmSelect::PastePictFromClipboard() {}
void TfrmSelect::EditExtern() {}
