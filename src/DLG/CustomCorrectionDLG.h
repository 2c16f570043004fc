#pragma once
// The base of the correction dialogs: property pages for colour mode,
// correction and tone curve whose every change re-renders one picture of the
// caller's bitmap cache with the base setting below and the pages' values
// on top, so that the caller's view shows the result while the photographer
// moves a control.
//
// The preview item belongs to the caller's cache. Timers keep running under
// the modal dialog (hot folder, import events) and may make the cache drop
// items nobody wants; the tone-curve page draws the item's histogram, so the
// dialog holds one reference on an existing item for the whole run. It never
// creates one: a picture the cache does not hold is simply not previewed.
#include "DLG/PageDialog.h"
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include <memory>

class TCorrection;
class TfrmColorMode;
class TfrmCorrection;
class TfrmToneCurve;

// The six values of a correction into the tone-curve object and back; the
// rest of the object is not touched.
void CorrectionToGradation(const TCorrection* ACorrection, TQLGradation2* AGradation);
void GradationToCorrection(const TQLGradation2* AGradation, TCorrection* ACorrection);

class TdlgCustomCorrection : public TdlgPageDialog {
    Q_OBJECT
public:
    using TQLBitmapCache = QLib4GraphicBitmapCache::TQLBitmapCache;
    using TQLBitmapItem = QLib4GraphicBitmapCache::TQLBitmapItem;

    explicit TdlgCustomCorrection(QWidget* AOwner = nullptr);
    ~TdlgCustomCorrection() override;

    // Quarter turn of the preview picture, kept for the callers.
    int32_t PreviewAngle90() const { return FPreviewAngle90; }
    void SetPreviewAngle90(int32_t AValue) { FPreviewAngle90 = AValue; }
    // The setting below the edited correction in the preview.
    const TQLGradation2* Grundeinst() const { return FGrundeinst.get(); }
    // Null: no base setting, colour.
    void SetGrundeinst(const TCorrection* ACorrection);
    // The caller's cache; may be null when PreviewID is -1.
    TQLBitmapCache* BitmapCache() const { return FBitmapCache; }
    void SetBitmapCache(TQLBitmapCache* AValue) { FBitmapCache = AValue; }
    // The cache item that previews the changes; -1 for none.
    int32_t PreviewID() const { return FPreviewID; }
    void SetPreviewID(int32_t AValue) { FPreviewID = AValue; }

    // The combined values of the base setting and the pages that take part
    // into AItem's pipeline.
    virtual void ApplyToBitmapItem(TQLBitmapItem* AItem);

    void InitDialog() override;
    void FinishDialog() override;
    void updMain() override;
    // Re-renders the preview item, when the cache holds it.
    void PageFrameDataChanged(QObject* Sender) override;

    QWidget* tsColorMode = nullptr;
    QWidget* tsCorrection = nullptr;
    QWidget* tsTonwert = nullptr;
    TfrmColorMode* frmColorMode1 = nullptr;
    TfrmCorrection* frmCorrection1 = nullptr;
    TfrmToneCurve* frmToneCurve1 = nullptr;

protected:
    // The cache's item for PreviewID; null when there is none.
    TQLBitmapItem* PreviewItem() const;
    // Whether the open project's pictures are corrected by the lab.
    static bool LabCorrection();

private:
    int32_t FPreviewAngle90 = 0;
    std::unique_ptr<TQLGradation2> FGrundeinst;
    TQLBitmapCache* FBitmapCache = nullptr;
    int32_t FPreviewID = -1;
    // The cache and item the dialog holds a reference on during a run.
    TQLBitmapCache* FHeldCache = nullptr;
    int32_t FHeldID = -1;
};

// The program's one instance.
TdlgCustomCorrection* dlgCustomCorrection();
