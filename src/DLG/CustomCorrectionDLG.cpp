/*
 * Previews corrections on a cached bitmap while the user works on the colour, correction and
 * tone-curve pages. SetGrundeinst sets the base values; each page change goes through
 * PageFrameDataChanged to ApplyToBitmapItem, which adds the visible pages to that base and sets
 * the sums on the bitmap item. InitDialog takes a reference on the item and FinishDialog gives it
 * back. The two free functions convert between a TCorrection and a gradation.
 */
#include "DLG/CustomCorrectionDLG.h"
#include "DLG/FormInstance.h"
#include "Data/Correction.h"
#include "Data/Project.h"
#include "Frame/ColorModeFRM.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "Platform/PageControl.h"
#include "Settings/FotavexApplication.h"
#include <QTabBar>
#include <algorithm>

using namespace QLib4GraphicBitmapCache;
using QLib4GraphicUtils::TQLChannelTyp;

// Intensity and contrast go to the master channel, the three colours become channel gammas, and
// saturation belongs to the gradation as a whole. Other parts of AGradation stay as they are.
void CorrectionToGradation(const TCorrection* ACorrection, TQLGradation2* AGradation)
{
    TQLGradationChannel2* master = AGradation->GetChannel(cMaster);
    master->SetIntensity(ACorrection->GetValue(TCorrectionTyp::ct_Intensity));
    master->SetContrast(ACorrection->GetValue(TCorrectionTyp::ct_Contrast));
    AGradation->SetSaturation(ACorrection->GetValue(TCorrectionTyp::ct_Saturation));
    AGradation->GetChannel(cRed)->SetGamma100(ACorrection->GetValue(TCorrectionTyp::ct_Red));
    AGradation->GetChannel(cGreen)->SetGamma100(ACorrection->GetValue(TCorrectionTyp::ct_Green));
    AGradation->GetChannel(cBlue)->SetGamma100(ACorrection->GetValue(TCorrectionTyp::ct_Blue));
}

// Reverse of CorrectionToGradation; a value added to one must be added to the other, or it gets
// lost between loading and saving.
void GradationToCorrection(const TQLGradation2* AGradation, TCorrection* ACorrection)
{
    const TQLGradationChannel2* master = AGradation->GetChannel(cMaster);
    ACorrection->SetValue(TCorrectionTyp::ct_Intensity, master->Intensity());
    ACorrection->SetValue(TCorrectionTyp::ct_Contrast, master->Contrast());
    ACorrection->SetValue(TCorrectionTyp::ct_Saturation, AGradation->Saturation());
    ACorrection->SetValue(TCorrectionTyp::ct_Red, AGradation->GetChannel(cRed)->Gamma100());
    ACorrection->SetValue(TCorrectionTyp::ct_Green, AGradation->GetChannel(cGreen)->Gamma100());
    ACorrection->SetValue(TCorrectionTyp::ct_Blue, AGradation->GetChannel(cBlue)->Gamma100());
}

TdlgCustomCorrection::TdlgCustomCorrection(QWidget* AOwner)
    : TdlgPageDialog(AOwner)
    , FGrundeinst(std::make_unique<TQLGradation2>())
{
    FGrundeinst->Init();
    setMinimumSize(480, 310);
    resize(520, 360);
    frmColorMode1 = new TfrmColorMode;
    frmColorMode1->setObjectName(QStringLiteral("frmColorMode1"));
    tsColorMode = AddPage(QStringLiteral("Farbmodus"), frmColorMode1);
    frmCorrection1 = new TfrmCorrection;
    frmCorrection1->setObjectName(QStringLiteral("frmCorrection1"));
    tsCorrection = AddPage(QStringLiteral("Korrektur"), frmCorrection1);
    frmToneCurve1 = new TfrmToneCurve;
    frmToneCurve1->setObjectName(QStringLiteral("frmToneCurve1"));
    tsTonwert = AddPage(QStringLiteral("Tonwert"), frmToneCurve1);
    // Index 1 is the "Korrektur" page, so the order of the AddPage calls matters.
    AdvPageControl1->SetActivePageIndex(1);
}

TdlgCustomCorrection::~TdlgCustomCorrection()
{
    // Covers a dialog destroyed before FinishDialog ran; after it FHeldCache is null and nothing
    // is released twice.
    if (FHeldCache)
        FHeldCache->ReleaseRef(FHeldID);
}

// The old base is cleared first, so repeated calls do not add up. A null correction gives a
// neutral base in colour mode.
void TdlgCustomCorrection::SetGrundeinst(const TCorrection* ACorrection)
{
    FGrundeinst->Clear();
    if (ACorrection) {
        CorrectionToGradation(ACorrection, FGrundeinst.get());
        FGrundeinst->Add(ACorrection->Gradation());
    } else {
        FGrundeinst->SetColorMode(cmColor);
    }
}

// Null when no cache or no id (-1) is set, so callers have to test the result.
TQLBitmapItem* TdlgCustomCorrection::PreviewItem() const
{
    return FBitmapCache && FPreviewID != -1 ? FBitmapCache->GetBitmapItem(FPreviewID) : nullptr;
}

bool TdlgCustomCorrection::LabCorrection()
{
    return FotavexAppl && FotavexAppl->Project() && FotavexAppl->Project()->LabCorrection();
}

void TdlgCustomCorrection::InitDialog()
{
    // Takes one reference at most, even if InitDialog runs again. Cache and id are remembered
    // separately, so the release matches this reference even if the preview is changed meanwhile.
    if (!FHeldCache && PreviewItem()) {
        FBitmapCache->AddRef(FPreviewID);
        FHeldCache = FBitmapCache;
        FHeldID = FPreviewID;
    }
    TdlgPageDialog::InitDialog();
    // A page that does not take part cannot stay the one shown.
    QTabBar* tabs = AdvPageControl1->TabBar();
    const int active = AdvPageControl1->ActivePageIndex();
    if (active < 0 || !tabs->isTabVisible(active)) {
        // Takes the first page that is visible, has a frame and accepts activation.
        for (int i = 0; i < AdvPageControl1->PageCount(); ++i)
            if (tabs->isTabVisible(i) && FindPageFrame(i) && AdvPageControl1->SetActivePageIndex(i))
                break;
    }
}

void TdlgCustomCorrection::FinishDialog()
{
    // The histogram pointer leads into the bitmap item, so the frame must let go of it before the
    // reference is released.
    frmToneCurve1->SetHistogram(nullptr);
    if (FHeldCache) {
        TQLBitmapCache* cache = FHeldCache;
        // Cleared before the release, so that nothing called from there can release the same
        // reference again.
        FHeldCache = nullptr;
        cache->ReleaseRef(FHeldID);
        FHeldID = -1;
    }
    TdlgPageDialog::FinishDialog();
}

void TdlgCustomCorrection::updMain()
{
    TdlgPageDialog::updMain();
    // Brings the item up to date with the pages before its histogram is handed to the tone curve.
    // No sender is needed, since the argument is ignored.
    PageFrameDataChanged(nullptr);
    if (frmToneCurve1->CanVisible()) {
        TQLBitmapItem* item = PreviewItem();
        frmToneCurve1->SetHistogram(item ? &item->PreHisto() : nullptr);
    }
}

void TdlgCustomCorrection::PageFrameDataChanged(QObject* Sender)
{
    (void)Sender;
    TQLBitmapItem* item = PreviewItem();
    if (!item)
        return;
    // The outermost end of the bracket renders the item and tells the views.
    FBitmapCache->BeginUpdate();
    try {
        ApplyToBitmapItem(item);
        (void)item->Bitmap();
    } catch (...) {
        // An open bracket would hold back later updates of the cache, so it is closed before the
        // exception goes on.
        FBitmapCache->EndUpdate();
        throw;
    }
    FBitmapCache->EndUpdate();
}

void TdlgCustomCorrection::ApplyToBitmapItem(TQLBitmapItem* AItem)
{
    if (frmColorMode1->CanVisible()) {
        const TQLGradation2* g = frmColorMode1->Gradation();
        // Converted by number, so the colour modes must keep the same values as TQLColorSpace. The
        // channel casts below depend on the same kind of match.
        AItem->SetColorSpace(QLib4GraphicUtils::TQLColorSpace(g->ColorMode()));
        AItem->SetSepiaMaster100(g->SepiaMaster());
        AItem->SetSepiaRed100(g->SepiaRed());
        AItem->SetSepiaGreen100(g->SepiaGreen());
        AItem->SetSepiaBlue100(g->SepiaBlue());
    } else {
        // Without the colour page the item is set to plain colour; its sepia values are left
        // alone.
        AItem->SetColorSpace(QLib4GraphicUtils::csColor);
    }
    // Sums into a local gradation, so neither the base nor the pages change and repeated previews
    // do not pile up.
    TQLGradation2 g;
    g.Init();
    g.Add(FGrundeinst.get());
    int32_t s = FGrundeinst->Saturation();
    if (frmCorrection1->CanVisible()) {
        g.Add(frmCorrection1->Gradation());
        s += frmCorrection1->Gradation()->Saturation();
    }
    if (frmToneCurve1->CanVisible())
        g.Add(frmToneCurve1->Gradation());
    for (TChannel2 ch : {cMaster, cRed, cGreen, cBlue}) {
        const TQLGradationChannel2* c = g.GetChannel(ch);
        AItem->SetIntensity100(TQLChannelTyp(ch), c->Intensity());
        AItem->SetContrast100(TQLChannelTyp(ch), c->Contrast());
        AItem->SetGamma100(TQLChannelTyp(ch), c->Gamma100());
    }
    // Saturation is summed separately from g, from the base and the correction page alone. A base
    // of 70 and a page value of 50 make 120, which is limited to 100.
    AItem->SetSaturation100(std::clamp(s, -100, 100));
}

TdlgCustomCorrection* dlgCustomCorrection()
{
    return FormInstance::Get<TdlgCustomCorrection>();
}
