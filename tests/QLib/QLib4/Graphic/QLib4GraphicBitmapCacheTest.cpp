/*
 * Runs a picture cache against an owner that hands out one JPEG from memory. AddRef creates items,
 * and it and ReleaseRef move their counts, while the computing waits for Update or the outermost
 * EndUpdate. Once either returns, the callbacks have run and the tests look at states, sizes and
 * the finish order. A test steers the cache by changing a load answer, a count or an item's
 * setting and updating again.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include <gtest/gtest.h>
#include <map>

using namespace QLib4GraphicBitmapCache;
using namespace QLib4GraphicUtils;

namespace {
// The factor 4 keeps the colour ramps inside a byte up to 64 pixels a side; at 60 x 40 they reach
// 59 * 4 = 236 and 39 * 4 = 156.
QByteArray JpegBytes(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t(y * 4), 128));
    TMemoryStream s;
    QLib4GraphicLibJPEG::WriteJPEG(b, &s, 90);
    return s.Bytes();
}

// A cache whose owner serves every picture from memory and records the
// order in which items finish.
struct TFixture {
    TQLBitmapCache Cache;
    QByteArray Jpeg = JpegBytes(60, 40);
    std::vector<int32_t> Finished;
    std::map<int32_t, TQLLoadResult> Answer;   // lrOK unless told otherwise

    // The handlers hold this, so a fixture has to stay where it was built. The view has the
    // picture's 3 : 2 shape, so 60 x 40 fills it exactly at 30 x 20.
    explicit TFixture(int32_t AMinSize) : Cache(AMinSize)
    {
        Cache.SetBoundsRect(Rect(0, 0, 30, 20));
        Cache.SetOnLoadFromStream([this](int32_t AID, TStream* AStream, TQLLoadResult& AResult) {
            const auto it = Answer.find(AID);
            AResult = it == Answer.end() ? lrOK : it->second;
            if (AResult == lrOK)
                AStream->WriteBytes(Jpeg);
        });
        Cache.SetOnTerminate([this](int32_t AID, const TBitmap32&) { Finished.push_back(AID); });
    }
};

// Applies a change, updates, and gives the names of the item's stages that opened, in order. The
// handler also hears from the item itself, which the test on Sender filters out.
std::vector<QString> RanStages(TQLBitmapItem& AItem, const std::function<void()>& AChange, TQLBitmapCache& ACache)
{
    std::vector<QString> ran;
    AItem.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode AMode, const QString&, bool&) {
        if (AMode == pmOpend && Sender != &AItem)
            ran.push_back(Sender->Name());
    });
    AChange();
    ACache.Update();
    // The handler refers to the local list, so it has to go before this function returns.
    AItem.SetOnProgress(nullptr);
    return ran;
}
}

TEST(QLib4GraphicBitmapCache, TheMostWantedItemIsComputedFirst)
{
    TFixture f(10);
    f.Cache.AddRef(1, 3);
    f.Cache.AddRef(2, 1);
    f.Cache.AddRef(3, 1);
    f.Cache.Update();
    EXPECT_EQ(f.Finished, (std::vector<int32_t>{1, 2, 3}));
    for (int32_t id : {1, 2, 3}) {
        TQLBitmapItem* item = f.Cache.GetBitmapItem(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->State(), isOK) << item->ErrorMsg().toStdString();
        EXPECT_EQ(item->Bitmap().Width(), 30);   // fitted into the view
        EXPECT_EQ(item->Bitmap().Height(), 20);
        EXPECT_FALSE(item->IsLocked());
    }
}

TEST(QLib4GraphicBitmapCache, ReleasedItemsAgeAndTheOldestGoFirst)
{
    TFixture f(2);
    f.Cache.AddRef(1, 1);
    f.Cache.AddRef(2, 1);
    f.Cache.AddRef(3, 1);
    // Each release that leaves an item unwanted ages the ones already unwanted by one. 2 goes to
    // -1, then to -2 as 3 is released, then to -3 as 4 is; 3 follows one step behind.
    f.Cache.ReleaseRef(2, 1);   // 1, -1, 0... then
    f.Cache.ReleaseRef(3, 1);
    f.Cache.AddRef(4, 1);
    f.Cache.ReleaseRef(4, 1);
    // Counts: 1: 1, 2: -3, 3: -2, 4: -1
    EXPECT_EQ(f.Cache.GetBitmapItem(2)->RefCount(), -3);
    EXPECT_EQ(f.Cache.GetBitmapItem(3)->RefCount(), -2);
    EXPECT_EQ(f.Cache.GetBitmapItem(4)->RefCount(), -1);
    f.Cache.AddRef(3, 1);       // a negative count starts again from 0
    EXPECT_EQ(f.Cache.GetBitmapItem(3)->RefCount(), 1);
    f.Cache.Update();
    // Two wanted items stay (1 and 3); the unwanted ones go, oldest first.
    EXPECT_EQ(f.Cache.Count(), 2);
    EXPECT_NE(f.Cache.GetBitmapItem(1), nullptr);
    EXPECT_NE(f.Cache.GetBitmapItem(3), nullptr);
    EXPECT_EQ(f.Finished, (std::vector<int32_t>{1, 3}));   // unwanted items are not computed
}

TEST(QLib4GraphicBitmapCache, WantedItemsAreNeverDroppedAndMinusOneIsNoPicture)
{
    TFixture f(1);
    f.Cache.AddRef(1, 1);
    // The size given is 1, yet both items stay, even this one added with a count of 0.
    f.Cache.AddRef(2, 0);
    f.Cache.AddRef(-1, 1);
    EXPECT_EQ(f.Cache.Count(), 2);
    EXPECT_EQ(f.Cache.GetBitmapItem(-1), nullptr);
    f.Cache.Update();
    EXPECT_EQ(f.Cache.Count(), 2);
}

TEST(QLib4GraphicBitmapCache, APictureThatNeverArrivesGivesUpAfterThreeHundredWaits)
{
    TFixture f(10);
    f.Answer[7] = lrWait;
    f.Cache.AddRef(7, 1);
    TQLBitmapItem* item = f.Cache.GetBitmapItem(7);
    for (int run = 1; run <= TQLBitmapItem::MaxWaitCount; ++run) {
        f.Cache.Update();
        ASSERT_EQ(item->State(), isWait) << "run " << run;
        // Gives 1 and 0 in turn, so that each call brings another value than the one before.
        item->SetSaturation100(run % 2);   // the owner touches it again
    }
    // One run more than MaxWaitCount: the waits allowed are used up, and a picture still missing
    // now counts as an error.
    f.Cache.Update();
    EXPECT_EQ(item->State(), isError);
    EXPECT_EQ(item->LoadResult(), lrError);

    // Once the bytes are there, it is computed and the waits start afresh.
    f.Answer[7] = lrOK;
    item->SetSaturation100(0);
    f.Cache.Update();
    EXPECT_EQ(item->State(), isOK) << item->ErrorMsg().toStdString();
    EXPECT_EQ(item->WaitCount(), 0);
}

TEST(QLib4GraphicBitmapCache, AChangedCorrectionRecomputesOnlyTheLaterStages)
{
    TFixture f(10);
    f.Cache.AddRef(1, 1);
    f.Cache.Update();
    TQLBitmapItem* item = f.Cache.GetBitmapItem(1);
    ASSERT_EQ(item->State(), isOK);
    f.Finished.clear();
    const auto ran = RanStages(*item, [&] { item->SetSaturation100(30); }, f.Cache);
    // Scale is not among them, since the saturation does not alter the size.
    EXPECT_EQ(ran, (std::vector<QString>{"HSL", "ColorSpace", "Selection"}));
    EXPECT_EQ(f.Finished, std::vector<int32_t>{1});
    EXPECT_EQ(item->State(), isOK);

    // A new view size goes back to the scale stage.
    const auto ran2 = RanStages(*item, [&] { item->SetBoundsRect(Rect(0, 0, 15, 10)); }, f.Cache);
    EXPECT_EQ(ran2.front(), QStringLiteral("Scale"));
    EXPECT_EQ(item->Bitmap().Width(), 15);
}

TEST(QLib4GraphicBitmapCache, FineAngleIsLimitedAndSmallAnglesAreNone)
{
    TQLBitmapItem item(1);
    item.SetAngleOffset(0);
    item.SetAngleOffset(0.4);
    EXPECT_EQ(item.AngleOffset(), 0.0);
    item.SetAngleOffset(45);
    EXPECT_EQ(item.AngleOffset(), 30.0);
    // Half a degree still counts as none, and the 30 set before is really replaced by 0.
    item.SetAngleOffset(-0.5);
    EXPECT_EQ(item.AngleOffset(), 0.0);
    EXPECT_EQ(item.Name(), QStringLiteral("BitmapItem 1"));
}

TEST(QLib4GraphicBitmapCache, QuarterTurnSwapsTheViewForTheScaleStage)
{
    TFixture f(10);
    f.Cache.AddRef(1, 1);
    TQLBitmapItem* item = f.Cache.GetBitmapItem(1);
    // The fit takes the smaller of 20 / 60 and 30 / 40, a third, and 40 / 3 gives 13. Fitted into
    // the unswapped view and then turned, the picture would be 20 x 30 and too tall for it.
    item->SetAngle90(a90);
    f.Cache.Update();
    ASSERT_EQ(item->State(), isOK) << item->ErrorMsg().toStdString();
    // The 60 x 40 picture is fitted into the unturned 20 x 30 (20 x 13) and
    // then turned, so it stands upright in the 30 x 20 view.
    EXPECT_EQ(item->Bitmap().Width(), 13);
    EXPECT_EQ(item->Bitmap().Height(), 20);
}

TEST(QLib4GraphicBitmapCache, AnUpdateDuringARunStopsThatRunWhichIsComputedAgainLater)
{
    TFixture f(10);
    f.Cache.AddRef(1, 1);
    TQLBitmapItem* item = f.Cache.GetBitmapItem(1);
    bool nested = false;
    f.Cache.SetOnProgress([&](TQLCustomTask*, TProgressMode AMode, const QString&, bool&) {
        if (AMode == pmProgress && !nested) {
            // Set before the nested call, because that Update may report progress to this same
            // handler and would otherwise nest without end.
            nested = true;
            f.Cache.Update();   // as a progress handler that processes events would
        }
    });
    f.Cache.Update();
    EXPECT_TRUE(nested);
    EXPECT_EQ(item->State(), isInvalid);
    EXPECT_FALSE(item->IsLocked());
    f.Cache.SetOnProgress(nullptr);
    f.Cache.Update();
    EXPECT_EQ(item->State(), isOK) << item->ErrorMsg().toStdString();
}

TEST(QLib4GraphicBitmapCache, UpdateBracketsRunOnceAndSurviveAThrowingHandler)
{
    TFixture f(10);
    f.Cache.AddRef(1, 1);
    int updates = 0;
    f.Cache.SetOnTerminate([&](int32_t, const TBitmap32&) {
        ++updates;
        throw Exception("handler failed");
    });
    f.Cache.BeginUpdate();
    f.Cache.BeginUpdate();
    f.Cache.EndUpdate();
    EXPECT_EQ(updates, 0);
    // The first EndUpdate only closed the inner bracket; this one runs the update and lets the
    // handler's exception through, yet must leave no bracket open.
    EXPECT_THROW(f.Cache.EndUpdate(), Exception);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(f.Cache.IsUpdating());

    TStringList info;
    f.Cache.FillInfoList(&info);
    ASSERT_EQ(info.Count(), 2);
    EXPECT_EQ(info[0], QStringLiteral("FRestartIDAfterTerminate=-1"));
    // The throwing handler does not spoil the finished item, which is still isOK. Only the start
    // of the line is compared, so the rest may vary.
    EXPECT_TRUE(info[1].startsWith(QStringLiteral("001 ID001  Ref   1 P100 isOK"))) << info[1].toStdString();
}
