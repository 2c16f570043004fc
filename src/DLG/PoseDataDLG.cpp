/*
 * Edits the settings of one pose and carries a changed rotation over to the pictures that belong
 * to it. The dialog keeps only the pose's ID, and Pose() resolves it afresh for InitDialog and
 * ApplyDialog. InitDialog fills the frames and sets which pages can be visible; ApplyDialog writes
 * back just those pages. ApplyToBitmapItem adds the rotation currently set in the frame to a
 * bitmap item, without touching the pose.
 */
#include "DLG/PoseDataDLG.h"
#include "DLG/FormInstance.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/SelPict.h"
#include "Frame/ColorModeFRM.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/HelpLineFRM.h"
#include "Frame/RotateFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/FotavexApplication.h"

TdlgPoseData::TdlgPoseData(QWidget* AOwner)
    : TdlgCustomCorrection(AOwner)
{
    setObjectName(QStringLiteral("dlgPoseData"));
    setWindowTitle(QStringLiteral("Posen bearbeiten"));
    resize(width(), 370);
    frmHelpLine1 = new TfrmHelpLine;
    frmHelpLine1->setObjectName(QStringLiteral("frmHelpLine1"));
    tsHelpLine = AddPage(QStringLiteral("Hilfslinien"), frmHelpLine1);
    frmRotate1 = new TfrmRotate;
    frmRotate1->setObjectName(QStringLiteral("frmRotate1"));
    tsRotate = AddPage(QStringLiteral("Drehen"), frmRotate1);
}

TPose* TdlgPoseData::Pose() const
{
    TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    TPoseList* poses = list ? list->PoseList() : nullptr;
    // An ID of 0 stands for no pose and is not looked up. A missing application, input list or
    // pose list gives null as well.
    return poses && FPoseID != 0 ? poses->GetPoseByID(FPoseID) : nullptr;
}

void TdlgPoseData::SetPose(const TPose* AValue)
{
    FPoseID = AValue ? AValue->ID() : 0;
}

void TdlgPoseData::ApplyToBitmapItem(TQLBitmapItem* AItem)
{
    TdlgCustomCorrection::ApplyToBitmapItem(AItem);
    if (frmRotate1->CanVisible()) {
        // The item counts its turns the other way round.
        AItem->SetAngle90(QLib4GraphicUtils::TAngle90(QLUtils::IntToAngle(-frmRotate1->Angle90())));
        AItem->SetAngleOffset(frmRotate1->AngleOffset());
    }
}

void TdlgPoseData::InitDialog()
{
    TPose* pose = Pose();
    // Opening without a pose is an error, whereas ApplyDialog returns quietly, since the pose may
    // disappear while the dialog is open.
    if (!pose)
        throw Exception(QStringLiteral("Keine Pose zum Bearbeiten"));
    setWindowTitle(QStringLiteral("Pose bearbeiten: \"%1\"").arg(pose->Name()));
    const bool lab = LabCorrection();
    // With lab correction these pages are neither shown nor filled, and ApplyDialog skips them by
    // the same flag. Help lines and rotation remain editable in both modes.
    frmColorMode1->SetCanVisible(!lab);
    frmCorrection1->SetCanVisible(!lab);
    frmToneCurve1->SetCanVisible(!lab);
    frmHelpLine1->SetCanVisible(true);
    frmRotate1->SetCanVisible(true);
    if (!lab) {
        TQLGradation2* g = frmColorMode1->Gradation();
        g->SetColorMode(pose->ColorMode());
        g->SetSepiaRec(TSepiaRec{pose->SepiaMaster(), pose->SepiaRed(), pose->SepiaGreen(), pose->SepiaBlue()});
        CorrectionToGradation(pose->Correction(), frmCorrection1->Gradation());
        frmToneCurve1->SetGradation(pose->Correction()->Gradation());
    }
    frmHelpLine1->SetHelpLine(pose->ActiveHelpLines());
    frmRotate1->SetAngle90(pose->Angle90());
    frmRotate1->SetAngleOffset(pose->AngleOffset());
    TdlgCustomCorrection::InitDialog();
}

void TdlgPoseData::ApplyDialog()
{
    TPose* pose = Pose();
    if (!pose)
        return;
    TdlgCustomCorrection::ApplyDialog();
    if (frmColorMode1->CanVisible()) {
        const TQLGradation2* g = frmColorMode1->Gradation();
        pose->SetColorMode(g->ColorMode());
        pose->SetSepiaMaster(g->SepiaMaster());
        pose->SetSepiaRed(g->SepiaRed());
        pose->SetSepiaGreen(g->SepiaGreen());
        pose->SetSepiaBlue(g->SepiaBlue());
    }
    if (frmCorrection1->CanVisible())
        GradationToCorrection(frmCorrection1->Gradation(), pose->Correction());
    // Follows the correction page because both write into the pose's one Correction object.
    if (frmToneCurve1->CanVisible())
        pose->Correction()->Gradation()->Assign(frmToneCurve1->Gradation());
    if (frmHelpLine1->CanVisible())
        pose->ActiveHelpLines()->Assign(*frmHelpLine1->HelpLine());
    if (frmRotate1->CanVisible()) {
        // The turn is the difference between the new and the old quarter turn. It and the old
        // offset must be taken before the setters below overwrite the pose, otherwise both
        // differences would be zero and the pictures would stay as they were.
        const TAngle turn = QLUtils::IntToAngle(frmRotate1->Angle90() - pose->Angle90());
        const double oldOffset = pose->AngleOffset();
        pose->SetAngle90(frmRotate1->Angle90());
        pose->SetAngleOffset(frmRotate1->AngleOffset());
        TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
        for (int i = 0; list && i < list->PictCount(); ++i) {
            TSelPict* p = list->GetSelPict(i);
            // Pictures refer to their pose by ID; those of other poses are left alone.
            if (p->PoseID() != pose->ID())
                continue;
            // Pictures are turned relative to their present position, so one that was turned
            // individually keeps that extra turn. A half turn is made of two left turns.
            switch (turn) {
            case a90: p->RotateRight(); break;
            case a180: p->RotateLeft(); p->RotateLeft(); break;
            case a270: p->RotateLeft(); break;
            default: break;
            }
            // Swaps the pose's share of the fine angle and keeps the picture's own. If the pose
            // goes from 2.0 to 3.5 and the picture stood at 2.5, it gets 2.5 - 2.0 + 3.5 = 4.0 and
            // is still 0.5 away from the pose.
            p->SetAngleOffset(p->AngleOffset() - oldOffset + pose->AngleOffset());
        }
    }
}

TdlgPoseData* dlgPoseData()
{
    return FormInstance::Get<TdlgPoseData>();
}
