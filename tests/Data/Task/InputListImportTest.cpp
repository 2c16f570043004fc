// The background import of the input list: every picture imported by one or
// several workers with events on the main thread, the preferred pictures
// first, failed pictures, and stopping a run and destroying the list while
// workers still run.
#include "Data/Task/InputListImport.h"

#include "Data/InputList.h"
#include "Data/QSCommon.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestProgramState.h"
#include "support/ImportClasses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

// Each test gets its own temporary folder, a program state pointing into it and one encoded camera
// picture. MakeList writes that picture out as camera files and hooks counters to the list, and
// WaitForEnd runs the event loop until the end event was counted. The counters belong to the
// fixture and not to a list, so a test resets them before it builds a second list. The hooks
// capture the fixture, so it has to outlive its lists; the tests hold these as locals.
class BackgroundImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FxTest::RegisterImportClasses();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        State.Select = Dir.filePath(QStringLiteral("Select/"));
        QDir().mkpath(State.Select);
        QDir().mkpath(Dir.filePath(QStringLiteral("Camera")));
        State.Rendering.maxPictSize = 96;
        // The 160 x 120 picture made below comes out as 128 x 96 with a limit of 96: the factor is
        // 96 / 120 = 0.8, taken from the height.
        State.Rendering.ViewSize = 48;
        State.Rendering.PreviewSize = 16;
        // A small camera picture with some texture.
        QLib4GraphicUtils::TBitmap32 bmp(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                bmp.SetPixel(x, y, QLib4GraphicUtils::Color32(uint8_t(x), uint8_t(y * 2), uint8_t((x * y) & 0xFF)));
        TMemoryStream s;
        QLib4GraphicLibJPEG::WriteJPEG(bmp, &s, 90);
        // The encoded bytes are kept, so hundreds of camera files can be written without encoding
        // again.
        Jpeg = s.Bytes();
    }
    // The index is padded to four digits, so 7 gives IMG_0007.JPG. Opening for writing truncates,
    // so a second call with the same index replaces the file; the test of failed pictures uses
    // this to empty a picture and to restore it.
    QString Camera(int AIndex, const QByteArray& ABytes)
    {
        const QString name = Dir.filePath(QStringLiteral("Camera/IMG_%1.JPG").arg(AIndex, 4, 10, QChar(u'0')));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return name;
    }
    // A list of ACount registered pictures and the hooks of the program.
    std::unique_ptr<TInputList> MakeList(int ACount, int32_t AWorkers)
    {
        auto list = std::make_unique<TInputList>();
        list->Init();
        for (int i = 0; i < ACount; ++i) {
            TSelPict* p = list->AddSelPict();
            p->SetState(TSelPictState::sp_Input);
            // The number in the file name is the picture's position in the list, so a test can
            // reach the file of picture i through Camera(i, ...).
            p->SetOriginalFileName(Camera(i, Jpeg));
        }
        auto& imp = list->ImportSelPict();
        imp.OnThreadCount = [AWorkers] { return AWorkers; };
        // OffMain is only ever set, never cleared: one call from another thread is enough to fail
        // the check at the end.
        imp.OnLockAutoSave = [this] { ++Locks; OffMain |= QThread::currentThread() != qApp->thread(); };
        imp.OnUnlockAutoSave = [this] { ++Unlocks; OffMain |= QThread::currentThread() != qApp->thread(); };
        imp.OnLogPath = [this] { return Dir.filePath(QStringLiteral("Log/")); };
        imp.Retry = {2, 0};
        list->OnImportSelPictStart = [this](TInputList*) { ++Starts; OffMain |= QThread::currentThread() != qApp->thread(); };
        list->OnImportSelPictEnd = [this](TInputList*) { ++Ends; OffMain |= QThread::currentThread() != qApp->thread(); };
        // Order records the reports as picture indexes, with -1 for the report without a picture
        // that closes a run. OnProgress is called after the entry was made, so a stop from inside
        // it still leaves that picture in Order.
        list->OnImportSelPictProgress = [this](TSelPict* APict) {
            OffMain |= QThread::currentThread() != qApp->thread();
            Order << (APict ? APict->Index() : -1);
            if (OnProgress)
                OnProgress(APict);
        };
        return list;
    }
    // AEnds is the total since Ends was last reset, not a number of further runs. The result is
    // false when 120 seconds pass first, so a hanging run fails the test and does not block it.
    bool WaitForEnd(int AEnds = 1)
    {
        QElapsedTimer t;
        t.start();
        // The main thread has to process events here, as the reports and the end event reach it
        // that way.
        while (Ends < AEnds && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Ends >= AEnds;
    }
    static int CountState(const TInputList& AList, TSelImportState AState)
    {
        int n = 0;
        for (int i = 0; i < AList.PictCount(); ++i)
            n += AList.GetSelPict(i)->SelImportState() == AState;
        return n;
    }

    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    QByteArray Jpeg;
    int Locks = 0, Unlocks = 0, Starts = 0, Ends = 0;
    bool OffMain = false;
    QList<int> Order;
    // Empty unless a test sets it, hence the check before the call.
    std::function<void(TSelPict*)> OnProgress;
};

}   // namespace

TEST_F(BackgroundImport, EveryPictureIsImportedAndReportedOnTheMainThread)
{
    // The same expectations hold for one worker and for four; just the order of the reports
    // differs.
    for (int32_t workers : {1, 4}) {
        Locks = Unlocks = Starts = Ends = 0;
        Order.clear();
        auto list = MakeList(200, workers);
        list->StartImportSelPict();
        EXPECT_TRUE(list->ImportSelPictInProcess());
        EXPECT_GT(list->ImportSelPictCount(), 190);   // filled before the start returned
        ASSERT_TRUE(WaitForEnd()) << workers;
        EXPECT_FALSE(list->ImportSelPictInProcess());
        EXPECT_EQ(list->ImportSelPictCount(), 0);
        EXPECT_EQ(CountState(*list, TSelImportState::sisReady), 200);
        // 200 pictures and the closing report without a picture make 201 entries.
        ASSERT_EQ(Order.size(), 201);
        EXPECT_EQ(Order.last(), -1);
        // With several workers the order is open, so a sorted copy shows that each index was
        // reported exactly once.
        QList<int> sorted = Order.mid(0, 200);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(sorted[i], i);
        }
        if (workers == 1) {
            EXPECT_EQ(Order.mid(0, 200), sorted);   // strictly in queue order
        }
        EXPECT_EQ(Starts, 1);
        EXPECT_EQ(Locks, 1);
        EXPECT_EQ(Unlocks, 1);
        EXPECT_FALSE(OffMain);
        const TSelPict* p = list->GetSelPict(7);
        EXPECT_EQ(p->Width(), 128);
        EXPECT_EQ(p->Height(), 96);
        EXPECT_TRUE(QFileInfo::exists(p->GetFileName()));
    }

    // A run with nothing to do still starts, reports and ends.
    Locks = Unlocks = Starts = Ends = 0;
    Order.clear();
    auto list = MakeList(3, 2);
    // With all three pictures ready already nothing is queued, and Order holds the closing -1
    // alone.
    for (int i = 0; i < 3; ++i)
        list->GetSelPict(i)->SetSelImportState(TSelImportState::sisReady);
    list->StartImportSelPict();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Order, QList<int>{-1});
    EXPECT_EQ(Starts, 1);
}

TEST_F(BackgroundImport, PreferredPicturesGoFirst)
{
    struct {
        int Index;
        int Ready;   // a picture imported already, -1: none
        // The expected order puts the preferred picture and its neighbours in front and keeps the
        // rest in list order: 5 gives 4, 5, 6, then 0. At the ends a neighbour is missing, so 9
        // gives 8, 9. A picture that is ready drops out, so 5 with 4 ready gives 5, 6.
        QList<int> Order;
    } const cases[] = {
        {5, -1, {4, 5, 6, 0, 1, 2, 3, 7, 8, 9}},
        {9, -1, {8, 9, 0, 1, 2, 3, 4, 5, 6, 7}},
        {0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {5, 4, {5, 6, 0, 1, 2, 3, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        Ends = 0;
        Order.clear();
        // A single worker makes the order of the reports the order of the queue.
        auto list = MakeList(10, 1);
        if (c.Ready >= 0)
            list->GetSelPict(c.Ready)->SetSelImportState(TSelImportState::sisReady);
        TInputList* l = list.get();
        // The start event comes before any worker runs.
        list->OnImportSelPictStart = [l, &c](TInputList*) { l->PreferImportSelPict(c.Index); };
        list->StartImportSelPict();
        ASSERT_TRUE(WaitForEnd());
        // Drops the closing -1, which the table leaves out.
        Order.removeLast();
        EXPECT_EQ(Order, c.Order) << c.Index;
    }
}

TEST_F(BackgroundImport, FailedPicturesAreMarkedAndStillReported)
{
    auto list = MakeList(6, 2);
    // Both files are spoiled after MakeList registered the pictures and before the start, so the
    // import itself meets the errors.
    Camera(2, QByteArray());                                 // 0 bytes
    QFile::remove(list->GetSelPict(4)->OriginalFileName());   // removed before its turn
    list->StartImportSelPict();
    ASSERT_TRUE(WaitForEnd());
    // Six pictures and the closing report: the two failed ones are reported like the others.
    EXPECT_EQ(Order.size(), 7);
    EXPECT_EQ(list->GetSelPict(2)->SelImportState(), TSelImportState::sisError);
    EXPECT_EQ(list->GetSelPict(2)->ErrorMsg(), QStringLiteral("leere Datei"));
    EXPECT_EQ(list->GetSelPict(4)->SelImportState(), TSelImportState::sisError);
    EXPECT_EQ(CountState(*list, TSelImportState::sisReady), 4);
    const QStringList logs = QDir(Dir.filePath(QStringLiteral("Log"))).entryList({QStringLiteral("ImportLog_*.txt")});
    // Two failures in one run share a single log file.
    ASSERT_EQ(logs.size(), 1);

    // The next run tries the failed ones again.
    Camera(2, Jpeg);
    Camera(4, Jpeg);
    // Without the reset WaitForEnd would return at once on the end of the first run.
    Ends = 0;
    list->StartImportSelPict();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(CountState(*list, TSelImportState::sisReady), 6);
}

TEST_F(BackgroundImport, StoppingAndDestroyingTheListWhileWorkersRun)
{
    auto list = MakeList(200, 4);
    TInputList* l = list.get();
    bool aborted = false;
    // The stop comes from inside a report, that is on the main thread while workers are still
    // busy. The flag keeps it to one call.
    OnProgress = [&](TSelPict*) {
        if (!aborted) {
            aborted = true;
            l->AbortImportSelPict();
        }
    };
    list->StartImportSelPict();
    // A stopped run sends its end event too.
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(aborted);
    // The run is over when the stop returns: no picture is left in process.
    EXPECT_FALSE(list->ImportSelPictInProcess());
    EXPECT_EQ(list->ImportSelPictCount(), 0);
    EXPECT_EQ(CountState(*list, TSelImportState::sisInProcess), 0);
    EXPECT_LT(CountState(*list, TSelImportState::sisReady), 200);
    EXPECT_GT(CountState(*list, TSelImportState::sisNone), 0);
    EXPECT_EQ(Order.size(), 1);   // no reports after the stop
    EXPECT_EQ(Unlocks, 1);
    // The callback refers to locals of this test, and the member lives longer than they do.
    OnProgress = nullptr;

    // Started and destroyed at once: the workers end first, the automatic
    // save is unlocked, nothing is reported any more.
    Locks = Unlocks = Starts = Ends = 0;
    auto other = MakeList(200, 4);
    other->StartImportSelPict();
    // The workers get time to run, but no events are processed, so the list is destroyed in the
    // middle of its run.
    QThread::msleep(30);
    other.reset();
    EXPECT_EQ(Locks, 1);
    EXPECT_EQ(Unlocks, 1);
    // Gives any event still queued its chance to arrive; none may reach the destroyed list's
    // handlers.
    QCoreApplication::processEvents();
    EXPECT_EQ(Ends, 0);

    // A new start while a run exists stops it first.
    Ends = 0;
    list->StartImportSelPict();
    list->StartImportSelPict();
    // Two ends are expected, one for the run that was stopped and one for the run that replaced
    // it.
    ASSERT_TRUE(WaitForEnd(2));
    // The pictures left over from the first stop are imported now as well, so the list is
    // complete.
    EXPECT_EQ(CountState(*list, TSelImportState::sisReady), 200);
    list.reset();
}

TEST_F(BackgroundImport, AFailingLinkPassIsShownAndStillEndsTheRun)
{
    std::vector<std::string> shown;
    // The former handler is returned and kept, to be put back after the run.
    const auto previous = AppExceptionHandler::SetHandler([&](const std::exception& e) { shown.push_back(e.what()); });
    auto list = MakeList(3, 2);
    int links = 0;
    list->ImportSelPict().OnBCData = [&links]() -> std::shared_ptr<const BarcodeData::TBCProject> {
        // Counted before the throw, so the test can tell that the hook was reached at all.
        ++links;
        throw Exception(QStringLiteral("Barcode-Daten nicht lesbar"));
    };
    list->StartImportSelPict();
    ASSERT_TRUE(WaitForEnd());
    AppExceptionHandler::SetHandler(previous);
    EXPECT_GT(links, 0);
    EXPECT_FALSE(list->ImportSelPictInProcess());
    EXPECT_EQ(Locks, 1);
    EXPECT_EQ(Unlocks, 1) << "the automatic save stays locked";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Barcode-Daten nicht lesbar");
    // The failing link pass does not undo the pictures imported before it.
    EXPECT_EQ(CountState(*list, TSelImportState::sisReady), 3);
}
