/*
 * Edits the input list's correction through the pages of the base dialog. InitDialog loads the
 * values into the page frames, and ApplyDialog writes them back and notifies the list. The input
 * list must be set before the dialog starts.
 */
#include "DLG/CommonDataDLG.h"
#include "DLG/FormInstance.h"
#include "Data/InputList.h"
#include "Frame/ColorModeFRM.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/HelpLineFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "QLib/RTL/RtlExceptions.h"

TdlgCommonData::TdlgCommonData(QWidget* AOwner)
    : TdlgCustomCorrection(AOwner)
{
    setObjectName(QStringLiteral("dlgCommonData"));
    setWindowTitle(QStringLiteral("Grunddaten bearbeiten"));
    frmHelpLine1 = new TfrmHelpLine;
    frmHelpLine1->setObjectName(QStringLiteral("frmHelpLine1"));
    AdvTabSheet1 = AddPage(QStringLiteral("Hilfslinien"), frmHelpLine1);
}

void TdlgCommonData::InitDialog()
{
    if (!FInputList)
        throw Exception(QStringLiteral("Keine Bildauswahl zum Bearbeiten"));
    const bool lab = LabCorrection();
    // Visibility is settled before the base InitDialog, which picks the page to show from the
    // visible tabs.
    frmColorMode1->SetCanVisible(false);
    frmHelpLine1->SetCanVisible(false);
    frmCorrection1->SetCanVisible(!lab);
    frmToneCurve1->SetCanVisible(!lab);
    if (!lab) {
        CorrectionToGradation(FInputList->Correction(), frmCorrection1->Gradation());
        frmToneCurve1->SetGradation(FInputList->Correction()->Gradation());
    }
    TdlgCustomCorrection::InitDialog();
}

void TdlgCommonData::ApplyDialog()
{
    TdlgCustomCorrection::ApplyDialog();
    // Hidden pages were not loaded in InitDialog, so their values must not be written back.
    if (frmCorrection1->CanVisible())
        GradationToCorrection(frmCorrection1->Gradation(), FInputList->Correction());
    if (frmToneCurve1->CanVisible())
        FInputList->Correction()->Gradation()->Assign(frmToneCurve1->Gradation());
    // Comes last, so that the list is told after both pages' values are in.
    FInputList->Change();
}

TdlgCommonData* dlgCommonData()
{
    return FormInstance::Get<TdlgCommonData>();
}
