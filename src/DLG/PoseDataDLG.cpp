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
    if (!FPose)
        throw Exception(QStringLiteral("Keine Pose zum Bearbeiten"));
    setWindowTitle(QStringLiteral("Pose bearbeiten: \"%1\"").arg(FPose->Name()));
    const bool lab = LabCorrection();
    frmColorMode1->SetCanVisible(!lab);
    frmCorrection1->SetCanVisible(!lab);
    frmToneCurve1->SetCanVisible(!lab);
    frmHelpLine1->SetCanVisible(true);
    frmRotate1->SetCanVisible(true);
    if (!lab) {
        TQLGradation2* g = frmColorMode1->Gradation();
        g->SetColorMode(FPose->ColorMode());
        g->SetSepiaRec(TSepiaRec{FPose->SepiaMaster(), FPose->SepiaRed(), FPose->SepiaGreen(), FPose->SepiaBlue()});
        CorrectionToGradation(FPose->Correction(), frmCorrection1->Gradation());
        frmToneCurve1->SetGradation(FPose->Correction()->Gradation());
    }
    frmHelpLine1->SetHelpLine(FPose->ActiveHelpLines());
    frmRotate1->SetAngle90(FPose->Angle90());
    frmRotate1->SetAngleOffset(FPose->AngleOffset());
    TdlgCustomCorrection::InitDialog();
}

void TdlgPoseData::ApplyDialog()
{
    TdlgCustomCorrection::ApplyDialog();
    if (frmColorMode1->CanVisible()) {
        const TQLGradation2* g = frmColorMode1->Gradation();
        FPose->SetColorMode(g->ColorMode());
        FPose->SetSepiaMaster(g->SepiaMaster());
        FPose->SetSepiaRed(g->SepiaRed());
        FPose->SetSepiaGreen(g->SepiaGreen());
        FPose->SetSepiaBlue(g->SepiaBlue());
    }
    if (frmCorrection1->CanVisible())
        GradationToCorrection(frmCorrection1->Gradation(), FPose->Correction());
    if (frmToneCurve1->CanVisible())
        FPose->Correction()->Gradation()->Assign(frmToneCurve1->Gradation());
    if (frmHelpLine1->CanVisible())
        FPose->ActiveHelpLines()->Assign(*frmHelpLine1->HelpLine());
    if (frmRotate1->CanVisible()) {
        const TAngle turn = QLUtils::IntToAngle(frmRotate1->Angle90() - FPose->Angle90());
        const double oldOffset = FPose->AngleOffset();
        FPose->SetAngle90(frmRotate1->Angle90());
        FPose->SetAngleOffset(frmRotate1->AngleOffset());
        TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
        for (int i = 0; list && i < list->PictCount(); ++i) {
            TSelPict* p = list->GetSelPict(i);
            if (p->PoseID() != FPose->ID())
                continue;
            switch (turn) {
            case a90: p->RotateRight(); break;
            case a180: p->RotateLeft(); p->RotateLeft(); break;
            case a270: p->RotateLeft(); break;
            default: break;
            }
            p->SetAngleOffset(p->AngleOffset() - oldOffset + FPose->AngleOffset());
        }
    }
}

TdlgPoseData* dlgPoseData()
{
    return FormInstance::Get<TdlgPoseData>();
}
