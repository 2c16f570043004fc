/*
 * Loads the editable settings of one picture into the pages of a tabbed dialog and writes them
 * back when the dialog is applied. SetSelPict has to come before InitDialog, which throws without
 * a picture. InitDialog also decides which pages can be visible, and ApplyDialog reads that same
 * flag page by page, so a page that was never filled is never written back.
 */
#include "DLG/PictDataDLG.h"
#include "DLG/FormInstance.h"
#include "Data/SelPict.h"
#include "Frame/ColorModeFRM.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/HelpLineFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "QLib/RTL/RtlExceptions.h"

TdlgPictData::TdlgPictData(QWidget* AOwner)
    : TdlgCustomCorrection(AOwner)
{
    setObjectName(QStringLiteral("dlgPictData"));
    frmHelpLine1 = new TfrmHelpLine;
    frmHelpLine1->setObjectName(QStringLiteral("frmHelpLine1"));
    tsHelpLine = AddPage(QStringLiteral("Hilfslinien"), frmHelpLine1);
}

void TdlgPictData::InitDialog()
{
    if (!FSelPict)
        throw Exception(QStringLiteral("Kein Bild zum Bearbeiten"));
    setWindowTitle(QStringLiteral("Bild bearbeiten: \"%1\"").arg(FSelPict->GetName()));
    const bool lab = LabCorrection();
    // In lab correction mode these three pages stay hidden and also unfilled. Their frames may
    // then still hold the values of the picture edited before, because the dialog is one shared
    // instance.
    frmColorMode1->SetCanVisible(!lab);
    frmCorrection1->SetCanVisible(!lab);
    frmToneCurve1->SetCanVisible(!lab);
    frmHelpLine1->SetCanVisible(true);
    if (!lab) {
        TQLGradation2* g = frmColorMode1->Gradation();
        g->SetColorMode(FSelPict->ColorMode());
        g->SetSepiaRec(
            TSepiaRec{FSelPict->SepiaMaster(), FSelPict->SepiaRed(), FSelPict->SepiaGreen(), FSelPict->SepiaBlue()});
        CorrectionToGradation(FSelPict->Correction(), frmCorrection1->Gradation());
        frmToneCurve1->SetGradation(FSelPict->Correction()->Gradation());
    }
    frmHelpLine1->SetHelpLine(FSelPict->ActiveHelpLines());
    TdlgCustomCorrection::InitDialog();
}

void TdlgPictData::ApplyDialog()
{
    TdlgCustomCorrection::ApplyDialog();
    if (frmColorMode1->CanVisible()) {
        const TQLGradation2* g = frmColorMode1->Gradation();
        FSelPict->SetColorMode(g->ColorMode());
        FSelPict->SetSepiaMaster(g->SepiaMaster());
        FSelPict->SetSepiaRed(g->SepiaRed());
        FSelPict->SetSepiaGreen(g->SepiaGreen());
        FSelPict->SetSepiaBlue(g->SepiaBlue());
    }
    if (frmCorrection1->CanVisible())
        GradationToCorrection(frmCorrection1->Gradation(), FSelPict->Correction());
    // Written after the correction page because both steps work on the picture's one Correction
    // object; the curve on this page has the last word.
    if (frmToneCurve1->CanVisible())
        FSelPict->Correction()->Gradation()->Assign(frmToneCurve1->Gradation());
    if (frmHelpLine1->CanVisible())
        FSelPict->ActiveHelpLines()->Assign(*frmHelpLine1->HelpLine());
    // Called once, after every setting is in place, and also when only the help lines could be
    // edited.
    FSelPict->Change();
}

TdlgPictData* dlgPictData()
{
    return FormInstance::Get<TdlgPictData>();
}
