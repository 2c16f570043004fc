/*
 * Declares the picture item and the cache that owns such items. Callers name a picture by ID,
 * raise or lower its reference count and set values on an item or on the whole cache; the work
 * itself is put off until Update, which EndUpdate calls at the outermost level. Results come back
 * through the OnTerminate handler or by reading the item. The setters are sorted into groups that
 * follow the order of the pipeline, and the group decides what has to be thrown away.
 */
#pragma once
// The computed screen pictures of the pictures the photographer is looking
// at. An item is the pipeline of one picture; the cache computes the most
// wanted invalid item first, tells its owner when one is ready and drops
// the least recently wanted items beyond a minimum number.
#include "QLib/QLib4/Graphic/QLib4GraphicHistogram.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include "QLib/RTL/RtlStringList.h"
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <vector>

namespace QLib4GraphicBitmapCache {
using namespace QLib4GraphicTask;
using QLib4GraphicHistogram::TQLHistogram;

// Update runs items in isInvalid and no others. An item in isNone, isWait or isError rests until a
// setter makes it isInvalid again.
enum TBitmapItemState { isNone, isInvalid, isOK, isWait, isError };
// Written by the load handler through its AResult argument. lrWait says that the bytes are not
// there yet and the run may be repeated; it leads to the state isWait.
enum TQLLoadResult { lrNone, lrOK, lrWait, lrError };
enum TTransformMode { tmNone, tmPreview, tmFinish };

// Declared ahead because the item event below needs the name. In the stream event, AResult refers
// to the item's own FLoadResult, so what the handler assigns decides how the run ends.
class TQLBitmapItem;
using TQLIDStreamEvent = std::function<void(int32_t AID, TStream* AStream, TQLLoadResult& AResult)>;
using TQLIDDrawCustomEvent =
    std::function<void(int32_t AID, QPainter& ACanvas, const TRect& ARect, double AAngleOffset)>;
using TQLIDBitmapEvent = std::function<void(int32_t AID, const TBitmap32& ABitmap)>;
using TQLIDBitmapItemEvent = std::function<void(int32_t AID, TQLBitmapItem* ABitmapItem)>;

QString BitmapItemStateName(TBitmapItemState AState);

// A task whose children are the stages of one picture. Most settings are not stored here but in
// the stage that uses them, which leaves a single copy to keep up to date.
class TQLBitmapItem : public TQLTask {
public:
    // Runs that may end waiting for the picture's bytes before it gives up.
    static constexpr int32_t MaxWaitCount = 300;

    explicit TQLBitmapItem(int32_t AID);
    ~TQLBitmapItem() override;

    QString GetName() const override;

    void Clear();
    // Counted, so nested locks need as many calls of Unlock. A run holds one lock itself. The
    // cache goes by reference count and InProcess when it trims, not by this count.
    void Lock() { ++FLockCount; }
    void Unlock();
    bool IsLocked() const { return FLockCount > 0; }

    int32_t RefCount() const { return FRefCount; }
    int32_t ID() const { return FID; }
    TBitmapItemState State() const { return FState; }
    TQLLoadResult LoadResult() const { return FLoadResult; }
    int32_t WaitCount() const { return FWaitCount; }
    int32_t LockCount() const { return FLockCount; }
    // The result of the last stage; an empty bitmap when there is none yet.
    const TBitmap32& Bitmap() const;
    // Both histograms are calculated when asked for, from the stage results present at that time,
    // and the references point into the item.
    TQLHistogram& PreHisto();
    TQLHistogram& PostHisto();
    TQLGraphicTask* GetGraphicTask(int AIndex) const;

    const TQLIDStreamEvent& OnLoadFromStream() const { return FOnLoadFromStream; }
    void SetOnLoadFromStream(TQLIDStreamEvent AValue) { FOnLoadFromStream = std::move(AValue); }
    const TQLIDDrawCustomEvent& OnIDDrawCustom() const { return FOnIDDrawCustom; }
    void SetOnIDDrawCustom(TQLIDDrawCustomEvent AValue) { FOnIDDrawCustom = std::move(AValue); }

    // Group 1: geometry.
    const TRect& BoundsRect() const { return FBoundsRect; }
    void SetBoundsRect(const TRect& AValue);
    // Read from the stage itself, as with the getters below, so it shows the value after any
    // limiting done by the setter.
    TAngle90 Angle90() const { return FRotate90Task->Angle90(); }
    void SetAngle90(TAngle90 AValue);
    double AngleOffset() const { return FRotateTask->AngleDeg(); }
    // In degrees, limited to 30 either way; up to half a degree counts as no rotation.
    void SetAngleOffset(double AValue);
    TTransformMode TransformMode() const { return FTransformMode; }
    void SetTransformMode(TTransformMode AValue);
    // Group 2.
    TQLICCTransform* ICCTransform() const { return FICCTransformTask->ICCTransform(); }
    // The item takes a plain pointer and the cache gives the same one to all its items, so the
    // transform must live as long as they may run.
    void SetICCTransform(TQLICCTransform* AValue);
    // Group 3.
    int32_t Intensity100(TQLChannelTyp AChannel) const { return FGradationTask->Intensity100(AChannel); }
    void SetIntensity100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t Contrast100(TQLChannelTyp AChannel) const { return FGradationTask->Contrast100(AChannel); }
    void SetContrast100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t Gamma100(TQLChannelTyp AChannel) const { return FGradationTask->Gamma100(AChannel); }
    void SetGamma100(TQLChannelTyp AChannel, int32_t AValue);
    // Group 4.
    int32_t Saturation100() const { return FHSLTask->Saturation100(); }
    void SetSaturation100(int32_t AValue);
    // Group 5.
    TQLColorSpace ColorSpace() const { return FColorSpaceTask->Colorspace(); }
    void SetColorSpace(TQLColorSpace AValue);
    int32_t SepiaMaster100() const { return FColorSpaceTask->SepiaMaster100(); }
    void SetSepiaMaster100(int32_t AValue);
    int32_t SepiaRed100() const { return FColorSpaceTask->SepiaRed100(); }
    void SetSepiaRed100(int32_t AValue);
    int32_t SepiaGreen100() const { return FColorSpaceTask->SepiaGreen100(); }
    void SetSepiaGreen100(int32_t AValue);
    int32_t SepiaBlue100() const { return FColorSpaceTask->SepiaBlue100(); }
    void SetSepiaBlue100(int32_t AValue);
    // Group 6: the crop frame.
    double DXrel() const { return FSelectionTask->DXrel(); }
    void SetDXrel(double AValue);
    double DYrel() const { return FSelectionTask->DYrel(); }
    void SetDYrel(double AValue);
    int32_t DXpx() const { return FSelectionTask->DXpx(); }
    void SetDXpx(int32_t AValue);
    int32_t DYpx() const { return FSelectionTask->DYpx(); }
    void SetDYpx(int32_t AValue);
    double Scale() const { return FSelectionTask->Scale(); }
    void SetScale(double AValue);
    double MinScale() const { return FSelectionTask->MinScale(); }
    void SetMinScale(double AValue);
    double Ratio() const { return FSelectionTask->Ratio(); }
    void SetRatio(double AValue);
    bool ShowSelection() const { return FSelectionTask->Show(); }
    void SetShowSelection(bool AValue);
    uint8_t SelectAlpha() const { return FSelectionTask->Alpha(); }
    void SetSelectAlpha(uint8_t AValue);
    TColor SelectColor() const { return FSelectionTask->Color(); }
    void SetSelectColor(TColor AValue);

protected:
    // AddRef and ReleaseRef of the cache change FRefCount directly; to other classes it is
    // read-only.
    friend class TQLBitmapCache;
    void Open(bool& ASkip) override;
    void ExecuteChildren() override;
    void Finish() override;
    void Cancel() override;
    void AfterExecute() override;
    void InvalidateGroup(int AGroup);

    // Above 0 the picture is wanted that many times. Below 0 it is unwanted, and the further
    // below, the longer ago it was released. At 0 it is still computed and not trimmed.
    int32_t FRefCount = 0;
    int32_t FID;
    int32_t FLockCount = 0;
    TBitmapItemState FState = isNone;
    TQLLoadResult FLoadResult = lrNone;
    TQLIDStreamEvent FOnLoadFromStream;
    // Typed pointers to the children passed to Add in the constructor, which sets all nine. This
    // class does not delete them itself.
    TQLGraphicLoadJpegTask* FLoadTask;
    TQLGraphicScaleTask* FScaleTask;
    TQLGraphicICCTransformTask* FICCTransformTask;
    TQLGraphicRotate90Task* FRotate90Task;
    TQLGraphicRotateTask* FRotateTask;
    TQLGraphicGradationTask* FGradationTask;
    TQLGraphicHSLTask* FHSLTask;
    TQLGraphicColorSpaceTask* FColorSpaceTask;
    TQLGraphicSelectionTask* FSelectionTask;
    // The rectangle as the caller gave it, in the turned view. It is kept because SetAngle90 has
    // to derive the rectangle of the scale stage from it again.
    TRect FBoundsRect;
    std::unique_ptr<TQLHistogram> FPostHisto;
    std::unique_ptr<TQLHistogram> FPreHisto;
    TQLIDDrawCustomEvent FOnIDDrawCustom;
    TTransformMode FTransformMode = tmNone;
    // Consecutive runs that ended in waiting, compared with MaxWaitCount in Cancel.
    int32_t FWaitCount = 0;
};

// Owns the items and shares its settings with them. No mutex guards the members; what is handled
// is re-entry, when a handler called during a run uses the cache again.
class TQLBitmapCache {
public:
    // AMinSize is no upper limit: trimming starts above it and takes unwanted items alone.
    explicit TQLBitmapCache(int32_t AMinSize);
    ~TQLBitmapCache();
    TQLBitmapCache(const TQLBitmapCache&) = delete;
    TQLBitmapCache& operator=(const TQLBitmapCache&) = delete;

    TQLBitmapItem* GetBitmapItem(int32_t AID) const;
    // The index is not checked and must lie between 0 and Count() - 1. Positions shift when an
    // item is removed, so an index should not be kept across an Update.
    TQLBitmapItem* GetItem(int AIndex) const { return FList[size_t(AIndex)].get(); }
    int Count() const { return int(FList.size()); }
    int32_t MinSize() const { return FMinSize; }

    void AddRef(int32_t AID, int32_t ACount = 1);
    void ReleaseRef(int32_t AID, int32_t ACount = 1);
    void DeleteItem(int32_t AID);
    void Clear();

    // Joins several changes into one Update. Each call needs its EndUpdate, or the depth never
    // returns to 1 and no EndUpdate computes again.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }
    // May be called directly and does not look at the update depth. Called while an item is
    // running, it stops that item and returns.
    void Update();

    const TRect& BoundsRect() const { return FBoundsRect; }
    void SetBoundsRect(const TRect& AValue);
    TQLICCTransform* ICCTransform() const { return FICCTransform; }
    void SetICCTransform(TQLICCTransform* AValue);
    const TQLIDDrawCustomEvent& OnIDDrawCustom() const { return FOnIDDrawCustom; }
    void SetOnIDDrawCustom(TQLIDDrawCustomEvent AValue);
    const TQLIDStreamEvent& OnLoadFromStream() const { return FOnLoadFromStream; }
    void SetOnLoadFromStream(TQLIDStreamEvent AValue);
    const TProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TProgressEvent AValue);
    uint8_t SelectAlpha() const { return FSelectAlpha; }
    void SetSelectAlpha(uint8_t AValue);
    TColor SelectColor() const { return FSelectColor; }
    void SetSelectColor(TColor AValue);
    const TQLIDBitmapEvent& OnTerminate() const { return FOnTerminate; }
    void SetOnTerminate(TQLIDBitmapEvent AValue) { FOnTerminate = std::move(AValue); }
    const TQLIDBitmapItemEvent& OnInitBitmapItem() const { return FOnInitBitmapItem; }
    void SetOnInitBitmapItem(TQLIDBitmapItemEvent AValue) { FOnInitBitmapItem = std::move(AValue); }

    // Milliseconds of the last Update.
    double Duration() const;
    void FillInfoList(TStringList* AList) const;

private:
    // Held by pointer so that items keep their address when the vector grows: their stage handlers
    // capture this, and Update compares raw pointers across runs.
    std::vector<std::unique_ptr<TQLBitmapItem>> FList;
    int32_t FMinSize;
    // Not deleted by the cache. This and the settings below are kept so that AddRef can give them
    // to new items.
    TQLICCTransform* FICCTransform = nullptr;
    TRect FBoundsRect;
    TQLIDStreamEvent FOnLoadFromStream;
    TQLIDDrawCustomEvent FOnIDDrawCustom;
    TProgressEvent FOnProgress;
    TQLIDBitmapEvent FOnTerminate;
    int32_t FUpdateCount = 0;
    // Nanosecond readings of FClock, which is started once in the constructor and never restarted,
    // so their difference is the time spent.
    int64_t FStartCount = 0;
    int64_t FStopCount = 0;
    TColor FSelectColor = 0;
    uint8_t FSelectAlpha = 128;
    TQLIDBitmapItemEvent FOnInitBitmapItem;
    QElapsedTimer FClock;
};
}
