/*
 * Computes and keeps screen pictures, one pipeline of nine stages per picture ID. A setter stores
 * its value in the stage that uses it and then calls InvalidateGroup, which drops the affected
 * histograms and marks the item isInvalid; nothing is computed at that moment. The cache's Update
 * later picks the invalid items by reference count, runs their stages in order, reports each run
 * through FOnTerminate and finally trims the list. Handlers may call back into the cache during a
 * run, so Update and EndUpdate are written to be re-entered.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include <algorithm>
#include <cmath>

namespace QLib4GraphicBitmapCache {
using namespace QLib4GraphicUtils;

QString BitmapItemStateName(TBitmapItemState AState)
{
    // Each case returns the enumerator's own spelling, used by FillInfoList; a value outside the
    // enum falls through to the empty string at the end.
    switch (AState) {
    case isNone: return QStringLiteral("isNone");
    case isInvalid: return QStringLiteral("isInvalid");
    case isOK: return QStringLiteral("isOK");
    case isWait: return QStringLiteral("isWait");
    case isError: return QStringLiteral("isError");
    }
    return QString();
}

// ---- item ----------------------------------------------------------------

TQLBitmapItem::TQLBitmapItem(int32_t AID)
    : TQLTask(nullptr, QString()), FID(AID), FPostHisto(std::make_unique<TQLHistogram>()),
      FPreHisto(std::make_unique<TQLHistogram>())
{
    // The order of these Add calls is the order of execution, because ExecuteChildren walks the
    // children by index. Moving a line changes the picture: the histograms, for example, rely on
    // scaling coming before the colour stages and on the frame being drawn last.
    FLoadTask = static_cast<TQLGraphicLoadJpegTask*>(Add(new TQLGraphicLoadJpegTask(this)));
    FScaleTask = static_cast<TQLGraphicScaleTask*>(Add(new TQLGraphicScaleTask(this)));
    FICCTransformTask = static_cast<TQLGraphicICCTransformTask*>(Add(new TQLGraphicICCTransformTask(this)));
    FRotate90Task = static_cast<TQLGraphicRotate90Task*>(Add(new TQLGraphicRotate90Task(this)));
    FRotateTask = static_cast<TQLGraphicRotateTask*>(Add(new TQLGraphicRotateTask(this)));
    FGradationTask = static_cast<TQLGraphicGradationTask*>(Add(new TQLGraphicGradationTask(this)));
    FHSLTask = static_cast<TQLGraphicHSLTask*>(Add(new TQLGraphicHSLTask(this)));
    FColorSpaceTask = static_cast<TQLGraphicColorSpaceTask*>(Add(new TQLGraphicColorSpaceTask(this)));
    FSelectionTask = static_cast<TQLGraphicSelectionTask*>(Add(new TQLGraphicSelectionTask(this)));

    // The handler gets FLoadResult by reference and writes its answer there; Cancel and
    // AfterExecute read it to tell a picture that is still waiting for its bytes from one that
    // failed. Without a handler it keeps the lrNone set by Open.
    FLoadTask->SetOnLoadFromStream([this](TStream* AStream) {
        if (FOnLoadFromStream)
            FOnLoadFromStream(FID, AStream, FLoadResult);
    });
    FSelectionTask->SetOnDrawCustom([this](QPainter& ACanvas, const TRect& ARect, double AAngleOffset) {
        if (FOnIDDrawCustom)
            FOnIDDrawCustom(FID, ACanvas, ARect, AAngleOffset);
    });
    // Comes last because it reaches into the scale and selection stages, which must exist by then.
    // It also moves the state from isNone to isInvalid, so a new item is a candidate for the next
    // Update.
    SetTransformMode(tmPreview);
}

TQLBitmapItem::~TQLBitmapItem() = default;

QString TQLBitmapItem::GetName() const { return QStringLiteral("BitmapItem %1").arg(FID); }

// Leaves the item in isNone, which Update passes over. It is computed again once a setter has
// marked it isInvalid through InvalidateGroup.
void TQLBitmapItem::Clear()
{
    FLoadTask->Invalidate();
    FState = isNone;
}

void TQLBitmapItem::Unlock()
{
    // A surplus Unlock is ignored, so the count stays at zero or above and a later Lock still
    // takes effect.
    if (FLockCount > 0)
        --FLockCount;
}

const TBitmap32& TQLBitmapItem::Bitmap() const { return FSelectionTask->DstBitmap(); }

// Calculated on first request and kept until InvalidateGroup(1). It reads the output of the scale
// stage, so it shows the picture before any colour correction, and changes of groups 2 to 5 leave
// it valid.
TQLHistogram& TQLBitmapItem::PreHisto()
{
    if (!FPreHisto->IsValid()) {
        const TBitmap32& b = FScaleTask->DstBitmap();
        FPreHisto->Calculate(&b);
    }
    return *FPreHisto;
}

TQLHistogram& TQLBitmapItem::PostHisto()
{
    if (!FPostHisto->IsValid()) {
        // Taken from the stage before the selection, so the drawn crop frame and its tint do not
        // count in the histogram.
        const TBitmap32& b = FColorSpaceTask->DstBitmap();
        FPostHisto->Calculate(&b);
    }
    return *FPostHisto;
}

TQLGraphicTask* TQLBitmapItem::GetGraphicTask(int AIndex) const
{
    // Gives null for a child that is not a graphic task, so callers have to test the result.
    return dynamic_cast<TQLGraphicTask*>(Items(AIndex));
}

// Groups are numbered along the pipeline, and a change in one group makes the results behind it
// stale. That is why the tests compare with <=: group 3 (gradation) drops the histogram after the
// colour stages but keeps the one before them, while group 1 drops both.
void TQLBitmapItem::InvalidateGroup(int AGroup)
{
    if (AGroup <= 1)
        FPreHisto->Invalidate();
    if (AGroup <= 5)
        FPostHisto->Invalidate();
    if (AGroup == 1)
        FSelectionTask->ClearSrc();
    // The frame settings live in the selection stage and are copied from there to the scale stage,
    // so group 6 setters must store their value before calling this method.
    if (AGroup == 6) {
        // The scale stage crops in the unturned picture, so the frame's
        // offsets are turned back against the quarter turn.
        const double dx = FSelectionTask->DXrel(), dy = FSelectionTask->DYrel();
        // For a quarter turn the axes swap and one sign flips: with a90, a frame at dx 0.1 and dy
        // 0.2 becomes -0.2 and 0.1 for the scale stage. With a180 both signs flip.
        switch (FRotate90Task->Angle90()) {
        case a0: FScaleTask->SetDXrel(dx); FScaleTask->SetDYrel(dy); break;
        case a90: FScaleTask->SetDXrel(-dy); FScaleTask->SetDYrel(dx); break;
        case a180: FScaleTask->SetDXrel(-dx); FScaleTask->SetDYrel(-dy); break;
        case a270: FScaleTask->SetDXrel(dy); FScaleTask->SetDYrel(-dx); break;
        }
        FScaleTask->SetScale(FSelectionTask->Scale());
        FScaleTask->SetRatio(FSelectionTask->Ratio());
    }
    // Set for every group, so even a new frame colour makes the next Update run the item.
    FState = isInvalid;
}

// AValue is the rectangle in the turned view. The scale stage works before the quarter turn, so it
// gets the rectangle turned by the opposite angle: for a90 that is a270, and an upright area
// becomes a lying one. A half turn is its own opposite.
void TQLBitmapItem::SetBoundsRect(const TRect& AValue)
{
    FBoundsRect = AValue;
    TAngle90 back = a0;
    switch (FRotate90Task->Angle90()) {
    case a0: back = a0; break;
    case a90: back = a270; break;
    case a180: back = a180; break;
    case a270: back = a90; break;
    }
    FScaleTask->SetBoundsRect(RotateRect90(AValue, back, TPoint{0, 0}));
    InvalidateGroup(1);
}

void TQLBitmapItem::SetAngle90(TAngle90 AValue)
{
    FRotate90Task->SetAngle90(AValue);
    FSelectionTask->SetAngle90(AValue);
    // The rectangle of the scale stage depends on the angle, so it is derived again from the
    // stored bounds. This must follow the SetAngle90 of the rotate stage, whose angle
    // SetBoundsRect reads; it also does the invalidating.
    SetBoundsRect(FBoundsRect);
}

void TQLBitmapItem::SetAngleOffset(double AValue)
{
    // Limits the fine rotation to -30 to 30 degrees and snaps anything within half a degree to
    // exactly 0: 45 becomes 30, 0.4 becomes 0, 0.6 stays. NaN and infinity become 0, since clamp
    // would let NaN through.
    double a = std::isfinite(AValue) ? std::clamp(AValue, -30.0, 30.0) : 0.0;
    if (a >= -0.5 && a <= 0.5)
        a = 0;
    // Compared after limiting, so moving a control inside the half-degree zone or beyond 30 causes
    // no new computation.
    if (a == FRotateTask->AngleDeg())
        return;
    FRotateTask->SetAngleDeg(a);
    FSelectionTask->SetAngleOffset(a);
    InvalidateGroup(1);
}

void TQLBitmapItem::SetTransformMode(TTransformMode AValue)
{
    FTransformMode = AValue;
    // The stages know just preview or not, so tmNone and tmFinish have the same effect on them.
    const bool preview = AValue == tmPreview;
    FScaleTask->SetPreviewMode(preview);
    FSelectionTask->SetPreviewMode(preview);
    InvalidateGroup(1);
}

void TQLBitmapItem::SetICCTransform(TQLICCTransform* AValue)
{
    FICCTransformTask->SetICCTransform(AValue);
    InvalidateGroup(2);
}

void TQLBitmapItem::SetIntensity100(TQLChannelTyp AChannel, int32_t AValue)
{
    // Like the other colour setters here, this one does not compare with the old value: setting
    // the same number again still invalidates the item.
    FGradationTask->SetIntensity100(AChannel, AValue);
    InvalidateGroup(3);
}

void TQLBitmapItem::SetContrast100(TQLChannelTyp AChannel, int32_t AValue)
{
    FGradationTask->SetContrast100(AChannel, AValue);
    InvalidateGroup(3);
}

void TQLBitmapItem::SetGamma100(TQLChannelTyp AChannel, int32_t AValue)
{
    FGradationTask->SetGamma100(AChannel, AValue);
    InvalidateGroup(3);
}

void TQLBitmapItem::SetSaturation100(int32_t AValue)
{
    FHSLTask->SetSaturation100(AValue);
    InvalidateGroup(4);
}

void TQLBitmapItem::SetColorSpace(TQLColorSpace AValue)
{
    FColorSpaceTask->SetColorspace(AValue);
    InvalidateGroup(5);
}

void TQLBitmapItem::SetSepiaMaster100(int32_t AValue)
{
    FColorSpaceTask->SetSepiaMaster100(AValue);
    InvalidateGroup(5);
}

void TQLBitmapItem::SetSepiaRed100(int32_t AValue)
{
    FColorSpaceTask->SetSepiaRed100(AValue);
    InvalidateGroup(5);
}

void TQLBitmapItem::SetSepiaGreen100(int32_t AValue)
{
    FColorSpaceTask->SetSepiaGreen100(AValue);
    InvalidateGroup(5);
}

void TQLBitmapItem::SetSepiaBlue100(int32_t AValue)
{
    FColorSpaceTask->SetSepiaBlue100(AValue);
    InvalidateGroup(5);
}

void TQLBitmapItem::SetDXrel(double AValue)
{
    // The selection stage has to be set first, because InvalidateGroup(6) reads the offsets back
    // from it and passes them on to the scale stage.
    FSelectionTask->SetDXrel(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetDYrel(double AValue)
{
    FSelectionTask->SetDYrel(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetDXpx(int32_t AValue)
{
    // The pixel offset goes to the selection stage alone; the scale stage receives the relative
    // offset which that stage reports afterwards.
    FSelectionTask->SetDXpx(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetDYpx(int32_t AValue)
{
    FSelectionTask->SetDYpx(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetScale(double AValue)
{
    FSelectionTask->SetScale(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetMinScale(double AValue)
{
    // The scale stage has no minimum of its own here; it gets whatever scale the selection stage
    // reports after this call.
    FSelectionTask->SetMinScale(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetRatio(double AValue)
{
    FSelectionTask->SetRatio(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetShowSelection(bool AValue)
{
    FSelectionTask->SetShow(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetSelectAlpha(uint8_t AValue)
{
    FSelectionTask->SetAlpha(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::SetSelectColor(TColor AValue)
{
    FSelectionTask->SetColor(AValue);
    InvalidateGroup(6);
}

void TQLBitmapItem::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FState = isNone;
    // A result of an earlier run must not decide about this one.
    FLoadResult = lrNone;
    // Taken for the length of the run and given back by the Unlock at the end of AfterExecute; the
    // two must stay paired.
    ++FLockCount;
}

// Runs the stages strictly by index and announces each one's name before it starts, so a progress
// display shows the stage in work. The handler behind Progress may call back into the cache.
void TQLBitmapItem::ExecuteChildren()
{
    ResetNumerator();
    while (Numerator() < GetCount()) {
        TQLCustomTask* stage = GetItems(Numerator());
        Progress(pmProgress, stage->Name());
        stage->Execute();
        IncNumerator();
    }
    // The loop ends with the numerator one past the last stage; this puts it back on the last one.
    DecNumerator();
}

void TQLBitmapItem::Finish()
{
    FState = isOK;
    // A success ends the series of waits, so a later series has the full MaxWaitCount again. No
    // other place resets this counter.
    FWaitCount = 0;
}

void TQLBitmapItem::Cancel()
{
    // While the load handler answers lrWait, up to MaxWaitCount runs end as isWait: with 300, the
    // first 300 do and the next one turns into an error.
    if (FLoadResult == lrWait && FWaitCount < MaxWaitCount) {
        FState = isWait;
        ++FWaitCount;
    } else {
        FState = isError;
        // Overwrites lrWait on purpose: AfterExecute tests for lrWait first and would otherwise
        // turn the error back into isWait.
        FLoadResult = lrError;
    }
    // The next run asks for the bytes again.
    FLoadTask->Invalidate();
}

void TQLBitmapItem::AfterExecute()
{
    // Settles the final state from the task's result, overriding what Finish or Cancel set. A run
    // that was cut short counts as isInvalid even if the load answer was lrWait.
    switch (TaskResult()) {
    case trTerminated:
    case trUserAbort:
        // Cut short by a nested update, not failed: computed again next time.
        FState = isInvalid;
        break;
    default:
        if (FLoadResult == lrWait)
            FState = isWait;
        else if (TaskResult() == trOK)
            FState = isOK;
        else
            FState = isError;
        break;
    }
    Unlock();
}

// ---- cache ---------------------------------------------------------------

TQLBitmapCache::TQLBitmapCache(int32_t AMinSize) : FMinSize(AMinSize) { FClock.start(); }

TQLBitmapCache::~TQLBitmapCache() = default;

TQLBitmapItem* TQLBitmapCache::GetBitmapItem(int32_t AID) const
{
    if (AID == -1)
        return nullptr;
    // A plain search through the list. The returned pointer belongs to the cache and is void once
    // the item is deleted or trimmed.
    for (const auto& item : FList)
        if (item->ID() == AID)
            return item.get();
    return nullptr;
}

void TQLBitmapCache::AddRef(int32_t AID, int32_t ACount)
{
    // -1 is "no picture"; an item for it could never be found again.
    if (AID == -1)
        return;
    TQLBitmapItem* item = GetBitmapItem(AID);
    if (!item) {
        // A new item gets every setting the cache has stored, so it matches the items that were
        // present when the setters ran.
        auto created = std::make_unique<TQLBitmapItem>(AID);
        item = created.get();
        item->SetOnProgress(FOnProgress);
        item->SetOnLoadFromStream(FOnLoadFromStream);
        item->SetOnIDDrawCustom(FOnIDDrawCustom);
        item->SetICCTransform(FICCTransform);
        item->SetBoundsRect(FBoundsRect);
        item->SetSelectColor(FSelectColor);
        item->SetSelectAlpha(FSelectAlpha);
        // Listed before FOnInitBitmapItem is called, so the handler can already find the item by
        // its ID.
        FList.push_back(std::move(created));
        if (FOnInitBitmapItem)
            FOnInitBitmapItem(AID, item);
    }
    // A negative count is an age, not a debt, and is dropped first: an item at -3 that is wanted
    // once gets 1, not -2.
    if (item->FRefCount < 0)
        item->FRefCount = 0;
    item->FRefCount += ACount;
}

void TQLBitmapCache::ReleaseRef(int32_t AID, int32_t ACount)
{
    TQLBitmapItem* item = GetBitmapItem(AID);
    if (!item)
        return;
    item->FRefCount -= ACount;
    // When a count reaches exactly 0, every unwanted item, this one included, ages by one. Release
    // A and then B, each held once: A goes to -1, then B to -1 and A to -2. The lowest number is
    // thus the item unwanted for longest.
    if (item->FRefCount == 0)
        for (const auto& other : FList)
            if (other->FRefCount <= 0)
                --other->FRefCount;
}

void TQLBitmapCache::DeleteItem(int32_t AID)
{
    // Destroys the item with its bitmaps, so pointers from GetBitmapItem must not be used
    // afterwards. An unknown ID is ignored.
    const auto it = std::find_if(FList.begin(), FList.end(), [AID](const auto& i) { return i->ID() == AID; });
    if (it != FList.end())
        FList.erase(it);
}

void TQLBitmapCache::Clear() { FList.clear(); }

void TQLBitmapCache::EndUpdate()
{
    // The depth goes down also when an event handler of Update throws.
    struct Lower {
        int32_t& Count;
        ~Lower()
        {
            if (Count > 0)
                --Count;
        }
    } lower{FUpdateCount};
    // The outermost call updates while the depth is still 1. BeginUpdate and EndUpdate pairs made
    // by handlers then go to 2 and back and start no second Update. A call without BeginUpdate
    // finds 0 and does nothing.
    if (FUpdateCount == 1)
        Update();
}

void TQLBitmapCache::Update()
{
    FStartCount = FClock.nsecsElapsed();
    // The destructor records the end time on every way out, including the early return and an
    // exception from a handler.
    struct Stop {
        TQLBitmapCache* Self;
        ~Stop() { Self->FStopCount = Self->FClock.nsecsElapsed(); }
    } stop{this};

    // A run further up the call stack (a progress handler processing
    // events): stop it rather than start a second one.
    bool busy = false;
    for (const auto& item : FList)
        if (item->InProcess()) {
            item->Terminate();
            busy = true;
        }
    // The terminated item becomes isInvalid in its AfterExecute, and the outer Update goes on with
    // its loop when that run returns. Trimming is left to the outer call as well.
    if (busy)
        return;

    // Each item runs at most once per update: one that a handler made invalid
    // again during its run, or that was cut short, waits for the next update
    // instead of keeping this loop busy.
    std::vector<const TQLBitmapItem*> ran;
    for (;;) {
        // The list is searched anew for each run, since handlers may have added, removed or
        // invalidated items meanwhile. The highest reference count wins, and among equals the
        // first in the list. Items with a negative count are not computed.
        TQLBitmapItem* best = nullptr;
        for (const auto& item : FList)
            if (item->State() == isInvalid && item->RefCount() >= 0 &&
                std::find(ran.begin(), ran.end(), item.get()) == ran.end() &&
                (!best || item->RefCount() > best->RefCount()))
                best = item.get();
        if (!best)
            break;
        ran.push_back(best);
        // Copied before the run, because the item may be gone when FOnTerminate needs the ID.
        const int32_t id = best->ID();
        try {
            best->Execute();
        } catch (...) {
            // The item keeps the failure in its state and error text.
        }
        // A handler of the run may have removed the item.
        const bool still = std::any_of(FList.begin(), FList.end(), [best](const auto& i) { return i.get() == best; });
        // Called after every run whose item still exists, also when it ended waiting, cut short or
        // failed; the handler has to look at the item's state to tell these apart.
        if (still && FOnTerminate)
            FOnTerminate(id, best->Bitmap());
    }

    // Drops the item with the lowest negative count until the minimum is reached: with FMinSize 2
    // and counts 1, -1 and -3, the item at -3 goes. Items at 0 or more stay, so the list can
    // remain longer than the minimum.
    while (int(FList.size()) > FMinSize) {
        auto victim = FList.end();
        for (auto it = FList.begin(); it != FList.end(); ++it)
            if ((*it)->RefCount() < 0 && !(*it)->InProcess() &&
                (victim == FList.end() || (*it)->RefCount() < (*victim)->RefCount()))
                victim = it;
        if (victim == FList.end())
            break;
        FList.erase(victim);
    }
}

// Keeps the value for items created later and marks all present ones isInvalid. No computation
// starts here; that takes an Update or the outermost EndUpdate.
void TQLBitmapCache::SetBoundsRect(const TRect& AValue)
{
    FBoundsRect = AValue;
    for (const auto& item : FList)
        item->SetBoundsRect(AValue);
}

void TQLBitmapCache::SetICCTransform(TQLICCTransform* AValue)
{
    FICCTransform = AValue;
    for (const auto& item : FList)
        item->SetICCTransform(AValue);
}

// Each item holds its own copy of the handler. Replacing it does not invalidate anything, so
// finished pictures stay as they were drawn.
void TQLBitmapCache::SetOnIDDrawCustom(TQLIDDrawCustomEvent AValue)
{
    FOnIDDrawCustom = std::move(AValue);
    for (const auto& item : FList)
        item->SetOnIDDrawCustom(FOnIDDrawCustom);
}

void TQLBitmapCache::SetOnLoadFromStream(TQLIDStreamEvent AValue)
{
    FOnLoadFromStream = std::move(AValue);
    for (const auto& item : FList)
        item->SetOnLoadFromStream(FOnLoadFromStream);
}

void TQLBitmapCache::SetOnProgress(TProgressEvent AValue)
{
    FOnProgress = std::move(AValue);
    for (const auto& item : FList)
        item->SetOnProgress(FOnProgress);
}

void TQLBitmapCache::SetSelectAlpha(uint8_t AValue)
{
    FSelectAlpha = AValue;
    for (const auto& item : FList)
        item->SetSelectAlpha(AValue);
}

void TQLBitmapCache::SetSelectColor(TColor AValue)
{
    FSelectColor = AValue;
    for (const auto& item : FList)
        item->SetSelectColor(AValue);
}

// Converts nanoseconds to milliseconds: 2,500,000 becomes 2.5. Before the first Update both marks
// are 0, and so is the result.
double TQLBitmapCache::Duration() const { return double(FStopCount - FStartCount) / 1e6; }

void TQLBitmapCache::FillInfoList(TStringList* AList) const
{
    AList->Add(QStringLiteral("FRestartIDAfterTerminate=%1").arg(-1));
    int pos = 0;
    for (const auto& item : FList) {
        ++pos;
        // Each arg call fills the lowest place marker left, so the order of the calls has to
        // follow the numbering. The call with four strings fills %5 to %8 in one step, and the
        // lock count takes %9.
        AList->Add(QStringLiteral("%1 ID%2  Ref%3 P%4 %5 %6 %7 %8 %9")
                       .arg(pos, 3, 10, QLatin1Char('0'))
                       .arg(item->ID(), 3, 10, QLatin1Char('0'))
                       .arg(item->RefCount(), 4)
                       .arg(item->Percent(), 0, 'f', 0)
                       .arg(BitmapItemStateName(item->State()),
                            item->Terminated() ? QStringLiteral("Terminated") : QString(),
                            item->InProcess() ? QStringLiteral("InProcess") : QString(),
                            item->IsLocked() ? QStringLiteral("Locked") : QString())
                       .arg(item->LockCount()));
    }
}
}
