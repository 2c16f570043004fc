// The four stages of an order run on a copy of the demo data folder: a
// project with real small pictures goes through check, prepare, perform and
// finalize in every delivery mode; the folders are read back with the tools
// the lab would use (xmllint, pdftotext, xorriso) and with our own reader.
#include "DLG/ShutDownProgressDLG.h"
#include "Platform/HTMLLabel.h"
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSRoot.h"
#include "Data/Task/PictTask.h"
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderCheckTask.h"
#include "Order/OrderFinalizeTask.h"
#include "Order/OrderPerformTask.h"
#include "Order/OrderPrepareTask.h"
#include "Order/OrderTask.h"
#include "Order/RecordingCDTask.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingUserData.h"
#include "Settings/Template.h"
#include "Order/UploadTask.h"
#include "Platform/TerminationSignals.h"
#include "QLib/QLib4/Tools/CuttingRelay.h"
#include "support/DemoFolder.h"
#include "support/SshdServer.h"
#include "support/TestHelpers.h"
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <map>
#include <thread>

using QLib4GraphicUtils::TBitmap32;

namespace {
// Sorted paths relative to AFolder, so that two folders can be compared as lists. Hidden files and
// subfolders are included, so a stray file shows up; a folder that does not exist gives an empty
// list, and empty subfolders leave no trace.
QStringList FilesBelow(const QString& AFolder)
{
    QStringList Result;
    QDirIterator It(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Result << QDir(AFolder).relativeFilePath(It.next());
    Result.sort();
    return Result;
}

// Returns normal and error output together and drops the exit code, so a failing tool shows as
// text that lacks what was expected. Where the exit code matters the tests call RunTool
// themselves.
QString Tool(const QString& AProgram, const QStringList& AArgs)
{
    QByteArray Out, Err;
    FxTest::RunTool(AProgram, AArgs, &Out, &Err);
    return QString::fromUtf8(Out + Err);
}

// A run of only the stages a test names, over projects it loaded itself.
class TStageRun : public TOrderTask {
public:
    TStageRun(TOrderMode AMode, TOrderTemplate* ATemplate, std::vector<std::unique_ptr<TPrjData>> AProjects,
              QStringList AStages)
        : TOrderTask(AMode, ATemplate, std::move(AProjects)), FStages(std::move(AStages))
    {
    }

protected:
    // The stages run in this fixed order, whatever the order of the names in FStages. A run that
    // leaves out a stage also lacks its results, so a test that only finalizes has to set the
    // folder list and the order result itself.
    void AddStages() override
    {
        if (FStages.contains(QStringLiteral("check")))
            Add(new TAllCheckTask(this));
        if (FStages.contains(QStringLiteral("prepare")))
            Add(new TAllPrepareTask(this));
        if (FStages.contains(QStringLiteral("perform")))
            Add(new TAllPerformTask(this));
        if (FStages.contains(QStringLiteral("finalize")))
            Add(new TAllFinalizeTask(this));
    }

private:
    QStringList FStages;
};

// libburn takes a pseudo-drive's image file for a blank rewritable medium
// whatever it holds; a real drive reports a written CD-R as not blank. The
// recorders of this master say so when their image file is not empty, and
// write through libburn otherwise.
class TWrittenDiscMaster : public QLib4DiscMaster::IQLDiscMaster {
    // Passes the calls on to the recorder it wraps and changes just one answer, the media flags.
    class TRecorder : public QLib4DiscMaster::IQLDiscRecorder {
    public:
        TRecorder(std::shared_ptr<QLib4DiscMaster::IQLDiscRecorder> AInner, QString AImage)
            : Inner(std::move(AInner)), Image(std::move(AImage))
        {
        }
        QLib4DiscMaster::TDRResult GetDisplayNames(QString& A, QString& B, QString& C) override { return Inner->GetDisplayNames(A, B, C); }
        QLib4DiscMaster::TDRResult GetPath(QString& A) override { return Inner->GetPath(A); }
        QLib4DiscMaster::TDRResult GetRecorderType(int32_t& A) override { return Inner->GetRecorderType(A); }
        QLib4DiscMaster::TDRResult GetRecorderState(uint32_t& A) override { return Inner->GetRecorderState(A); }
        QLib4DiscMaster::TDRResult GetRecorderProperties(std::vector<QLib4DiscMaster::TQLDiscProperty>& A) override
        {
            return Inner->GetRecorderProperties(A);
        }
        QLib4DiscMaster::TDRResult OpenExclusive() override { return Inner->OpenExclusive(); }
        QLib4DiscMaster::TDRResult QueryMediaType(int32_t& AType, int32_t& AFlags) override
        {
            const QLib4DiscMaster::TDRResult R = Inner->QueryMediaType(AType, AFlags);
            // The size is looked up at each query, so a test changes discs by moving the image
            // file away or deleting it: a missing file has size 0 and counts as blank. Only the
            // blank bit is cleared, the other flags stay as libburn gave them.
            if (QFileInfo(Image).size() > 0)
                AFlags &= ~int32_t(QLib4DiscMaster::MEDIA_BLANK);
            return R;
        }
        QLib4DiscMaster::TDRResult Close() override { return Inner->Close(); }
        // Public because the disc master has to get back to the recorder inside the wrapper.
        std::shared_ptr<QLib4DiscMaster::IQLDiscRecorder> Inner;
        QString Image;
    };

public:
    explicit TWrittenDiscMaster(const QString& AImage)
        : FInner(QLib4DiscMaster::NewLibburnDiscMaster({QStringLiteral("stdio:") + AImage})), FImage(AImage)
    {
    }
    QLib4DiscMaster::TDRResult Open() override { return FInner->Open(); }
    QLib4DiscMaster::TDRResult EnumDiscMasterFormats(std::vector<QLib4DiscMaster::TDiscFormatId>& A) override
    {
        return FInner->EnumDiscMasterFormats(A);
    }
    QLib4DiscMaster::TDRResult SetActiveDiscMasterFormat(QLib4DiscMaster::TDiscFormatId A) override
    {
        return FInner->SetActiveDiscMasterFormat(A);
    }
    QLib4DiscMaster::TDRResult EnumDiscRecorders(std::vector<std::shared_ptr<QLib4DiscMaster::IQLDiscRecorder>>& A) override
    {
        // The inner list is read into a local first, and each recorder is then wrapped, so callers
        // of this master get TRecorder objects only.
        std::vector<std::shared_ptr<QLib4DiscMaster::IQLDiscRecorder>> Inner;
        const QLib4DiscMaster::TDRResult R = FInner->EnumDiscRecorders(Inner);
        A.clear();
        for (auto& I : Inner)
            A.push_back(std::make_shared<TRecorder>(I, FImage));
        return R;
    }
    QLib4DiscMaster::TDRResult SetActiveDiscRecorder(QLib4DiscMaster::IQLDiscRecorder* A) override
    {
        // The inner master knows its own recorders and not the wrappers, so the wrapper is taken
        // off here. A pointer that is no TRecorder, null included, goes through unchanged.
        auto* W = dynamic_cast<TRecorder*>(A);
        return FInner->SetActiveDiscRecorder(W ? W->Inner.get() : A);
    }
    QLib4DiscMaster::TDRResult ClearFormatContent() override { return FInner->ClearFormatContent(); }
    QLib4DiscMaster::TDRResult AddData(const QLib4DiscMaster::TQLDiscNode& A, bool B) override { return FInner->AddData(A, B); }
    QLib4DiscMaster::TDRResult ProgressAdvise(QLib4DiscMaster::IQLDiscProgressSink* A) override { return FInner->ProgressAdvise(A); }
    QLib4DiscMaster::TDRResult ProgressUnadvise() override { return FInner->ProgressUnadvise(); }
    QLib4DiscMaster::TDRResult RecordDisc(bool A, bool B) override { return FInner->RecordDisc(A, B); }
    QLib4DiscMaster::TDRResult Close() override { return FInner->Close(); }
    QString LastErrorText() const override { return FInner->LastErrorText(); }

private:
    std::unique_ptr<QLib4DiscMaster::IQLDiscMaster> FInner;
    QString FImage;
};

// The default of NewRun: a complete run.
const QStringList AllStages{"check", "prepare", "perform", "finalize"};

class OrderStages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        // The hook comes after the demo folder is in place and before Initialize, the only moment
        // at which a derived fixture can still change settings files that are read at the start.
        BeforeInitialize();
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // The demo's own entries are switched off, so that only the project a test makes is up for
        // ordering.
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            Appl->SettingOrderProcess()->GetOrderProcess(i)->SetActive(false);
        // The order folders have to survive the run, since the tests read them afterwards.
        Appl->SetDeleteTempOrderData(false);
        // Keeps each sheet shown for approval and answers with Confirm; a test sets that to false
        // to decline the order.
        Appl->OnOrderPreview = [this](const QByteArray& APdf) {
            Previews << APdf;
            return Confirm;
        };
        // a base folder that a shell would take apart
        Base = Root.path() + QStringLiteral("/Best ell \"x\" $(touch pwned)/");
        ASSERT_TRUE(QDir().mkpath(Base));
        Template.SetExternFolder(Base);
    }
    virtual void BeforeInitialize() {}
    void TearDown() override
    {
        FxTest::LeaveDemoFolder(Appl);
    }

    // A saved project with an active order entry: two groups with two poses
    // of five persons each. Every person but the last of a pose orders the
    // compilation; the last person of the first pose is the school data
    // card (exported without an order); one extra picture is the free
    // design's class overview. APixels sizes the noisy pictures.
    QString MakeProject(int APixels = 96, int APersons = 5)
    {
        // The project is made through the application object, saved by Close and afterwards known
        // by its number only. The tests read it back from its file.
        TProject* P = Appl->Project();
        P->New();
        auto* Collect = static_cast<TProdCollect*>(P->ProdData()->Add());
        Collect->SetName(QStringLiteral("Paket"));
        auto* Print = static_cast<TProduct*>(Collect->Add());
        Print->SetBorderID(1);
        Print->SetProductID(1001);
        const int32_t CollectID = Collect->ID();
        // Some tests make a project in each round of a loop; the list must describe the latest one
        // only.
        Expected.clear();
        const auto NewPict = [&] {
            TSelPict* S = P->AddSelPict();
            S->SetState(SelConst::TSelPictState::sp_Project);
            // Width to height is 3 to 2: 96 gives 96 x 64 pixels, 16 gives 16 x 10.
            TBitmap32 B(APixels, APixels * 2 / 3);
            for (int y = 0; y < B.Height(); ++y)
                for (int x = 0; x < B.Width(); ++x)
                    B.SetPixel(x, y, 0xFF000000u | (QRandomGenerator::global()->generate() & 0xFFFFFFu));
            S->WriteToQBPFile(B);
            return S;
        };
        for (int g = 0; g < 2; ++g) {
            TDataObject* Group = P->Data()->Add();
            Group->SetShortName(QStringLiteral("Klasse %1").arg(g + 1));
            for (int p = 0; p < 2; ++p) {
                TDataObject* Pose = Group->Add();
                Pose->SetShortName(QStringLiteral("Pose %1").arg(p + 1));
                for (int e = 0; e < APersons; ++e) {
                    TSelPict* S = NewPict();
                    TDataObject* Person = Pose->Add();
                    Person->SetShortName(QStringLiteral("Kind %1").arg(e + 1));
                    TPictValue* V = Person->GetPictByID(QSMeta::ProdValue);
                    V->SetPID(S->ID());
                    // The picture's id with at least four digits is the file name expected in the
                    // order folder: id 7 is 0007.jpg.
                    const QString File = QStringLiteral("%1.jpg").arg(S->ID(), 4, 10, QLatin1Char('0'));
                    // With 5 persons, 4 poses of 4 orders make 16 files; with the school data card
                    // and the overview 18 are expected. The project holds 4 * 5 + 1 = 21 pictures,
                    // so three of them must stay out of the order folder.
                    if (e < APersons - 1) {
                        V->IncludeProdCollect(CollectID);
                        Expected << File;
                    } else if (g == 0 && p == 0) {
                        S->SetBarcodeSpecialTyp(TBarcodeSpecialTyp::bcstSchuldaten);
                        Expected << File;
                    }
                }
            }
        }
        TSelPict* Overview = NewPict();
        P->SetKSFreiesDesignPID(Overview->ID());
        Expected << QStringLiteral("%1.jpg").arg(Overview->ID(), 4, 10, QLatin1Char('0'));
        // The number is taken before Close and is what Activate needs; the entry is activated once
        // the project is closed.
        Nr = P->Nr();
        P->Close();
        Appl->SettingOrderProcess()->Activate(Nr);
        return Nr;
    }
    // Null when the project has no order entry. The tests read that as the sign that the order is
    // booked, and an entry still there as an order that is open.
    TOrderProcess* Entry(const QString& ANr) const
    {
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            if (Appl->SettingOrderProcess()->GetOrderProcess(i)->ProjectID() == ANr)
                return Appl->SettingOrderProcess()->GetOrderProcess(i);
        return nullptr;
    }
    // Needs an existing entry for Nr, so tests that start a second run check Entry(Nr) first or
    // activate the project again. The run points to the fixture's Template, so changes made to
    // that before Execute count.
    std::unique_ptr<TStageRun> NewRun(TOrderMode AMode, const QStringList& AStages = AllStages)
    {
        std::vector<std::unique_ptr<TPrjData>> Projects;
        Projects.push_back(std::make_unique<TPrjData>(Entry(Nr)));
        auto Run = std::make_unique<TStageRun>(AMode, &Template, std::move(Projects), AStages);
        // The hooks run in a fixed order: OnEvent, then AbortWhen, then the message part. What
        // OnEvent notes about a report is therefore there when AbortWhen decides on the same
        // report, and a message is recorded even if it is cancelled. Abort is only ever set here,
        // never cleared.
        Run->SetOnProgress([this](TQLCustomTask* Sender, TProgressMode Mode, const QString& Msg, bool& Abort) {
            if (OnEvent)
                OnEvent(Sender, Mode, Msg);
            if (AbortWhen && AbortWhen(Sender, Mode))
                Abort = true;
            if (Mode == pmMessage)
                if (auto* M = dynamic_cast<TQLProgressMessageTask*>(Sender)) {
                    // Title and text are joined with a bar, so a test can look for either or match
                    // the start "title|".
                    Messages << M->Name() + u'|' + M->Msg();
                    // A hook that returns false plays the user who presses Cancel; without a hook
                    // the message counts as accepted.
                    if (OnMessage && !OnMessage(M))
                        Abort = true;
                }
        });
        return Run;
    }
    QString ProjectPath() const { return QFileInfo(Appl->GetPrjFileNameByNr(Nr)).absolutePath() + u'/'; }
    QString Formatted() const { return TProject::GetFormatedNr(Nr); }
    QString LastOrderResult() const
    {
        // Read anew from the file, so the answer is what was saved and not what some object still
        // holds in memory.
        TProject P;
        P.ReadFromFile(Appl->GetPrjFileNameByNr(Nr));
        return P.LastOrderResult();
    }
    // Everything the lab reads in one order folder.
    void CheckOrderFolder(const QString& AFolder, int AIndex, int ACount, const QStringList& APictures)
    {
        SCOPED_TRACE(AFolder.toStdString());
        const QString BST = Nr + QStringLiteral("_001.BST");
        const QString XML = QStringLiteral("CDInfo.FX.%1.CD%2.xml").arg(Nr).arg(AIndex, 2, 10, QLatin1Char('0'));
        const QString PDF = QStringLiteral("Order.FX.%1.001.pdf").arg(Nr);
        QStringList Want = APictures;
        Want << BST << XML << PDF;
        Want.sort();
        // The whole list is compared, so a file too many fails as well as one that is missing.
        EXPECT_EQ(FilesBelow(AFolder), Want);
        if (FxTest::HaveTool(QStringLiteral("xmllint"))) {
            EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), AFolder + XML}), 0);
            // FileCount is the number of pictures alone; the order data, the XML and the PDF are
            // not counted.
            const std::pair<QString, QString> Queries[] = {
                {"string(/CDInfo/ProjectID)", Nr},
                {"string(/CDInfo/Revision)", "001"},
                {"string(/CDInfo/CDList/@CurrentCDIndex)", QString::number(AIndex)},
                {"count(/CDInfo/CDList/CD)", QString::number(ACount)},
                {QStringLiteral("string(/CDInfo/CDList/CD[%1]/@FileCount)").arg(AIndex), QString::number(APictures.size())},
            };
            for (const auto& [Query, Value] : Queries)
                EXPECT_EQ(Tool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), Query, AFolder + XML}).trimmed(), Value)
                    << Query.toStdString();
        }
        if (FxTest::HaveTool(QStringLiteral("pdftotext"))) {
            EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {AFolder + PDF, QStringLiteral("-")}).contains(Formatted()));
        }
        // the folder's order data: our reader takes it back, cleaned for the lab
        TQSRoot Data;
        Data.Init();
        Data.ReadFromFile(AFolder + BST);
        TProject Project;
        // The saved project is the measure: the copy for the lab must still have all its pictures,
        // the two groups and the overview picture.
        Project.ReadFromFile(Appl->GetPrjFileNameByNr(Nr));
        EXPECT_EQ(Data.PictCount(), Project.PictCount());
        EXPECT_EQ(Data.Data()->Count(), 2);
        EXPECT_EQ(Data.KSFreiesDesignPID(), Project.KSFreiesDesignPID());
    }
    // The marks of a booked first order: the order data have lost the "~" of their pending name,
    // the sheet lies in the project folder, the entry is gone and the project records OK.
    void CheckBooked()
    {
        EXPECT_TRUE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST")));
        EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST~")));
        EXPECT_TRUE(QFileInfo::exists(ProjectPath() + QStringLiteral("Order.FX.%1.001.pdf").arg(Nr)));
        EXPECT_EQ(Entry(Nr), nullptr);
        EXPECT_EQ(LastOrderResult(), QStringLiteral("OK"));
    }
    // How often the project records an order.
    int Bookings() const
    {
        TProject P;
        P.ReadFromFile(Appl->GetPrjFileNameByNr(Nr));
        int Result = 0;
        // Adds the bool as 0 or 1, so the result is the number of protocol lines that record an
        // order.
        for (int i = 0; i < P.Protocol()->Count(); ++i)
            Result += P.Protocol()->Strings(i).startsWith(QStringLiteral("Order="));
        return Result;
    }
    // Answers one Cancel, at the first report AMode of a task that AIs
    // names; Given tells whether it came.
    void CancelOnceAt(std::function<bool(TQLCustomTask*)> AIs, TProgressMode AMode, bool& AGiven)
    {
        AGiven = false;
        AbortWhen = [AIs, AMode, &AGiven](TQLCustomTask* Sender, TProgressMode Mode) {
            if (AGiven || Mode != AMode || !AIs(Sender))
                return false;
            // Assigns and returns in one step: the flag is set and the same report is cancelled;
            // later reports find the flag set and go on.
            return AGiven = true;
        };
    }
    // Without a closing slash, so tests can append a suffix to the name or a slash to make it a
    // path.
    QString FolderName(int AIndex) const
    {
        return QStringLiteral("%1 CD%2").arg(Formatted()).arg(AIndex, 2, 10, QLatin1Char('0'));
    }

    // Declared before the application object and therefore destroyed after it.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    TOrderTemplate Template;
    QString Base;
    QString Nr;
    QStringList Expected;   // the picture files the order must hold
    bool Confirm = true;
    QList<QByteArray> Previews;
    QStringList Messages;
    std::function<bool(TQLProgressMessageTask*)> OnMessage;
    std::function<void(TQLCustomTask*, TProgressMode, const QString&)> OnEvent;
    std::function<bool(TQLCustomTask*, TProgressMode)> AbortWhen;
};
}

// ------------------------------------------------------------- check stage

TEST(OrderCheckTest, RevisionIsTheFirstGapOfFinalOrderFiles)
{
    QTemporaryDir Dir;
    const QString Path = Dir.path() + u'/';
    struct Case {
        QStringList Files;
        int32_t Revision;
    };
    // A gap is filled first: with 001 and 003 there, 2 is free. A name that ends in "~" does not
    // count as taken. Eleven files in a row give 12, so the search goes on past one digit.
    const Case Cases[] = {
        {{}, 1},
        {{"2026510001_001.BST", "2026510001_003.BST"}, 2},
        {{"2026510001_001.BST", "2026510001_002.BST~"}, 2},   // never booked
        {{"2026510001_001.BST", "2026510001_002.BST", "2026510001_003.BST", "2026510001_004.BST",
          "2026510001_005.BST", "2026510001_006.BST", "2026510001_007.BST", "2026510001_008.BST",
          "2026510001_009.BST", "2026510001_010.BST", "2026510001_011.BST"},
         12},
    };
    for (const Case& C : Cases) {
        // The cases share one folder, so the files of the case before must go or they would count
        // as taken.
        for (const QString& F : QDir(Path).entryList(QDir::Files))
            QFile::remove(Path + F);
        for (const QString& F : C.Files)
            ASSERT_TRUE(FxTest::WriteFile(Path + F, "x"));
        EXPECT_EQ(TCheckTask::FindRevision(Path, QStringLiteral("2026510001")), C.Revision) << C.Files.join(u' ').toStdString();
    }
}

TEST_F(OrderStages, CancelledSheetSkipsTheProjectInEveryStage)
{
    MakeProject(16);
    Confirm = false;
    auto Run = NewRun(TOrderMode::omLabor);
    // Declining the sheet is not an error: the run ends with trOK, and only the project is marked
    // as skipped.
    EXPECT_EQ(Run->Execute(), trOK);
    ASSERT_EQ(Previews.size(), 1);
    EXPECT_TRUE(Previews[0].startsWith("%PDF"));
    EXPECT_EQ(Run->PrjData(0)->OrderText(), Nr + QStringLiteral("_001"));
    EXPECT_EQ(Run->PrjData(0)->OrderResult(), orSkip);
    EXPECT_EQ(LastOrderResult(), QStringLiteral("Abbruch"));
    // No order folder may be made for a skipped project, and the entry stays so that it can be
    // ordered later.
    EXPECT_FALSE(QFileInfo::exists(Base + FolderName(1)));
    EXPECT_NE(Entry(Nr), nullptr);
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("Die Laborbestellung wurde abgebrochen.")));
}

TEST_F(OrderStages, InterruptedUploadAsksWhetherToResume)
{
    MakeProject(16);
    // nobody listens there: a project that asks the server fails
    Appl->SettingUserData()->SetUploadServer(QStringLiteral("127.0.0.1:1"));
    struct Case {
        bool ZipThere;
        TModalResult Answer;
        bool Asked, Reload, Skip;
    };
    // Without a zip nothing is asked and the server is contacted, which fails. Yes resumes and
    // Cancel skips, both without the server. Retry starts afresh, so it also meets the server and
    // fails.
    const Case Cases[] = {
        {false, mrYes, false, false, false},
        {true, mrYes, true, true, false},
        {true, mrRetry, true, false, false},
        {true, mrCancel, true, false, true},
    };
    for (const Case& C : Cases) {
        const QString Zip = ProjectPath() + Nr + QStringLiteral("_001.zip");
        QFile::remove(Zip);
        if (C.ZipThere) {
            // The check only looks whether the zip is there; two bytes are enough to make it ask.
            ASSERT_TRUE(FxTest::WriteFile(Zip, "PK"));
        }
        QStringList Questions;
        Appl->OnAskYesCancelRetry = [&](const QString& AQuestion) {
            Questions << AQuestion;
            return C.Answer;
        };
        // Only the check stage runs, so the project data show what it decided before a later stage
        // changes them.
        auto Run = NewRun(TOrderMode::omOnline, {"check"});
        // the server is asked only when the upload starts afresh
        const TTaskResult Result = Run->Execute();
        TPrjData* D = Run->PrjData(0);
        SCOPED_TRACE(int(C.Answer));
        if (C.Reload || C.Skip) {
            EXPECT_EQ(Result, trOK);
        } else {
            EXPECT_EQ(Result, trError);
            EXPECT_EQ(LastOrderResult(), QStringLiteral("Internet Verbindung konnte nicht aufgebaut werden."));
        }
        EXPECT_EQ(Questions.size(), C.Asked ? 1 : 0);
        if (C.Asked) {
            EXPECT_EQ(Questions[0], TOnlineCheckTask::ResumeQuestion(Nr + QStringLiteral("_001")));
        }
        EXPECT_EQ(D->OnlineReloadMode(), C.Reload);
        EXPECT_EQ(D->Skip(), C.Skip);
        // The paths are expected in all four cases, also where the check ended in an error or a
        // skip.
        EXPECT_EQ(D->TempOutputPath(), Base + FolderName(1) + u'/');
        EXPECT_EQ(D->OnlineZipFileName(), Zip);
        EXPECT_TRUE(D->OnlineOutputFolderName().endsWith(u'_' + Formatted() + QStringLiteral(" CD01")));
    }
    EXPECT_TRUE(TOnlineCheckTask::ResumeQuestion(QStringLiteral("X")).contains(
        QStringLiteral("\r\nAuftrags \"X\" wurde abgebrochen.\r\n  - Möchten Sie den Upload fortsetzen? (Ja)\r\n")));
}

// ---------------------------------------------------------- the lab's mode

TEST_F(OrderStages, LabOrderIsPreparedAndBookedInPlace)
{
    MakeProject();
    auto Run = NewRun(TOrderMode::omLabor);
    ASSERT_EQ(Run->Execute(), trOK) << Messages.join(u'\n').toStdString();
    // In this mode the order folder is made directly in the base folder of the template.
    const QString Folder = Base + FolderName(1) + u'/';
    ASSERT_EQ(Run->PrjData(0)->CDList()->Count(), 1);
    EXPECT_EQ(Run->PrjData(0)->CDList()->Strings(0), Folder);
    // the lab's folders stay where they are
    CheckOrderFolder(Folder, 1, 1, Expected);
    CheckBooked();
    EXPECT_EQ(Run->PrjData(0)->OrderResult(), orOK);
    // the full root waits in the project folder: it holds what the folder's
    // cleaned copy lacks
    TQSRoot Full;
    Full.Init();
    Full.ReadFromFile(ProjectPath() + Nr + QStringLiteral("_001.BST"));
    // All 21 pictures of the project, including the three that nobody ordered.
    EXPECT_EQ(Full.PictCount(), 21);
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().startsWith(QStringLiteral("Bestellvorgang abgeschlossen|")));
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("erfolgreich abgeschlossen")));
    // There is no disc in this mode, so the closing message must not ask for one to be sent.
    EXPECT_FALSE(Messages.last().contains(QStringLiteral("Schicken Sie")));

    // the next order of the project takes the next revision and empties the
    // first folder of whatever was left in it
    ASSERT_TRUE(FxTest::WriteFile(Folder + QStringLiteral("alt.txt"), "alt"));
    // Booking has removed the entry, so the project has to be activated again before a run can
    // take it.
    Appl->SettingOrderProcess()->Activate(Nr);
    // Stopping after the prepare stage leaves the second order pending: its data still carry the
    // "~", which a complete run would have removed.
    auto Again = NewRun(TOrderMode::omLabor, {"check", "prepare"});
    ASSERT_EQ(Again->Execute(), trOK);
    EXPECT_EQ(Again->PrjData(0)->Revision(), 2);
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("alt.txt")));
    EXPECT_TRUE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_002.BST~")));
}

TEST_F(OrderStages, BaseFolderMustBeARealFolder)
{
    MakeProject(16);
    // a file where the base folder should be cannot become one
    ASSERT_TRUE(FxTest::WriteFile(Root.path() + QStringLiteral("/Datei"), "x"));
    // A null path, a relative one, and one that leads through a plain file: none can serve as the
    // base folder, and each must end in the same stored message.
    for (const QString& Bad : {QString(), QStringLiteral("relativ/"), Root.path() + QStringLiteral("/Datei/")}) {
        Template.SetExternFolder(Bad);
        Messages.clear();
        auto Run = NewRun(TOrderMode::omLabor);
        EXPECT_EQ(Run->Execute(), trError) << Bad.toStdString();
        EXPECT_EQ(Run->PrjData(0)->OrderResult(), orError);
        // The entry stays open, so the order can be repeated once the folder is set right.
        EXPECT_NE(Entry(Nr), nullptr);
        EXPECT_TRUE(LastOrderResult().startsWith(QStringLiteral("Das Verzeichnis für die Bestelldaten")))
            << LastOrderResult().toStdString();
    }
}

TEST_F(OrderStages, MissingBaseFolderIsMadeWithItsParents)
{
    MakeProject(16);
    // Neither of the two levels exists yet, so making just the last one would fail.
    const QString Made = Root.path() + QStringLiteral("/neu/Bestellungen/");
    Template.SetExternFolder(Made);
    auto Run = NewRun(TOrderMode::omLabor, {"check", "prepare"});
    ASSERT_EQ(Run->Execute(), trOK) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(Made + FolderName(1)).isDir());
}

TEST_F(OrderStages, FailedBookingBooksNothing)
{
    MakeProject(16);
    const QString Final = ProjectPath() + Nr + QStringLiteral("_001.BST");
    // the final name is taken just before the booking (a folder: even root
    // cannot rename a file over it)
    OnEvent = [&](TQLCustomTask* Sender, TProgressMode Mode, const QString&) {
        // The start report can come more than once; mkpath then finds the folder already there and
        // changes nothing. The subfolder keeps the obstacle from being an empty folder.
        if (Mode == pmStarted && dynamic_cast<TPerformTask*>(Sender))
            QDir().mkpath(Final + QStringLiteral("/belegt"));
    };
    auto Run = NewRun(TOrderMode::omLabor);
    EXPECT_EQ(Run->Execute(), trError);
    EXPECT_EQ(Run->PrjData(0)->OrderResult(), orError);
    // The pending data and the entry are both still there: the order counts as open and not as
    // half booked.
    EXPECT_TRUE(QFileInfo::exists(Final + u'~'));
    EXPECT_NE(Entry(Nr), nullptr);
    EXPECT_NE(LastOrderResult(), QStringLiteral("OK"));
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("Die Laborbestellung wurde abgebrochen.")));
}

TEST_F(OrderStages, PictureThatCannotBeRenderedFailsTheProject)
{
    MakeProject(16);
    TProject P;
    P.ReadFromFile(Appl->GetPrjFileNameByNr(Nr));
    // the container of an ordered picture in the middle of the order is gone
    ASSERT_TRUE(QFile::remove(P.GetSelPict(7)->GetFileName()));
    auto Run = NewRun(TOrderMode::omLabor);
    EXPECT_EQ(Run->Execute(), trError);
    EXPECT_EQ(Run->PrjData(0)->OrderResult(), orError);
    EXPECT_FALSE(LastOrderResult().isEmpty());
    EXPECT_NE(LastOrderResult(), QStringLiteral("OK"));
    // The failure comes before the order data are stored in the project folder, so not even a
    // pending file may be left.
    EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST~")));
    EXPECT_NE(Entry(Nr), nullptr);
}

// --------------------------------------------------------- the disc split

// The pictures render on all cores: a cancel at any point must wait for
// every one of them before the run's data go, and nothing may be written
// into the order folder afterwards (run under AddressSanitizer in CI).
TEST_F(OrderStages, CancelWhileThePicturesRenderOnAllCores)
{
    // 4 poses with 10 orders each, the school data card and the overview: 42 pictures to render.
    MakeProject(48, 11);
    // The seed is random but part of the trace, so a failing round can be repeated with the same
    // numbers.
    const quint32 Seed = QRandomGenerator::global()->generate();
    QRandomGenerator Random(Seed);
    SCOPED_TRACE(Seed);
    for (int Round = 0; Round < 4; ++Round) {
        // From 1 to 40, as the upper bound is excluded. That is fewer than the 42 pictures, so the
        // cancel always falls into the rendering.
        const int At = int(Random.bounded(1, 41));
        SCOPED_TRACE(At);
        int Started = 0;
        AbortWhen = [&](TQLCustomTask* Sender, TProgressMode Mode) {
            if (Mode == pmStarted && dynamic_cast<TPictTask*>(Sender))
                ++Started;
            // as the dialog hands a cancel on: with the next reports of work
            return Started >= At && (Mode == pmStarted || Mode == pmProgress);
        };
        auto Run = NewRun(TOrderMode::omLabor, {"check", "prepare"});
        EXPECT_EQ(Run->Execute(), trUserAbort);
        // Copied before the run is destroyed, because the project data belong to the run.
        const QString Folder = Run->PrjData(0)->TempOutputPath();
        // Destroying the run has to leave no worker behind; a picture still being rendered would
        // use data that are gone.
        Run.reset();
        AbortWhen = {};
        const QStringList Left = FilesBelow(Folder);
        // The list is taken twice, 100 ms apart: a late writer would add a file in between.
        QTest::qWait(100);
        EXPECT_EQ(FilesBelow(Folder), Left);
        // Makes the entry active again for the next round.
        Appl->SettingOrderProcess()->Activate(Nr);
    }
}

TEST(OrderSplitTest, FilesAreDistributedBySize)
{
    struct Case {
        QList<int> Sizes;
        int64_t Limit;
        QList<int> PerFolder;
    };
    // The limit is inclusive: three files of 10 fit into 30, but with 29 the third would make 30
    // and opens a new folder. A file larger than the limit gets a folder to itself, and it does
    // not leave an empty one in front when it comes first.
    const Case Cases[] = {
        {{10, 10, 10}, 30, {3}},
        {{10, 10, 10}, 29, {2, 1}},
        {{40, 10, 10}, 30, {1, 2}},        // a big file alone
        {{10, 40, 10}, 30, {1, 1, 1}},
        {{40, 40}, 30, {1, 1}},            // never an empty folder
        {{0, 0, 30}, 30, {3}},
    };
    for (const Case& C : Cases) {
        QTemporaryDir Dir;
        const QString Basis = Dir.path() + u'/';
        // All files start in the folder of the first disc; the split moves what does not fit into
        // folders with the next numbers.
        const QString First = Basis + QStringLiteral("2026 51 0001 CD01/");
        QStringList Files;
        for (int i = 0; i < C.Sizes.size(); ++i) {
            // ids beyond four digits split as well
            Files << First + QStringLiteral("%1.jpg").arg(9999 + i, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(FxTest::WriteFile(Files.last(), QByteArray(C.Sizes[i], 'x')));
        }
        const QStringList Folders = TCDPrepareTask::SplitIntoDiscs(Files, Basis, QStringLiteral("2026 51 0001"), C.Limit);
        QList<int> Counts;
        for (int i = 0; i < Folders.size(); ++i) {
            // The numbers have to run on without a gap, since the lab reads the count of the discs
            // from them.
            EXPECT_EQ(Folders[i], Basis + QStringLiteral("2026 51 0001 CD%1/").arg(i + 1, 2, 10, QLatin1Char('0')));
            Counts << QDir(Folders[i]).entryList(QDir::Files).size();
        }
        EXPECT_EQ(Counts, C.PerFolder) << C.Limit;
    }
    // the limit is 64-bit: 3 GB discs hold more than a 32-bit product
    QTemporaryDir Dir;
    const QString First = Dir.path() + QStringLiteral("/N CD01/");
    ASSERT_TRUE(FxTest::WriteFile(First + QStringLiteral("0001.jpg"), "a"));
    ASSERT_TRUE(FxTest::WriteFile(First + QStringLiteral("0002.jpg"), "b"));
    // 3000 * 1048576 is 3145728000, more than a signed 32-bit value can hold. A product that
    // overflowed would become a tiny or negative limit and put the two files into two folders.
    EXPECT_EQ(TCDPrepareTask::SplitIntoDiscs({First + QStringLiteral("0001.jpg"), First + QStringLiteral("0002.jpg")},
                                             Dir.path() + u'/', QStringLiteral("N"), int64_t(3000) * 1048576)
                  .size(),
              1);
    // a file that cannot be moved fails
    EXPECT_THROW(TCDPrepareTask::SplitIntoDiscs({First + QStringLiteral("fehlt.jpg")}, Dir.path() + u'/',
                                                QStringLiteral("N"), 1),
                 Exception);
}

// ------------------------------------------------------------ finalize

TEST_F(OrderStages, FinalizeDeletesRenamesOrKeepsTheFolders)
{
    MakeProject(16);
    struct Case {
        TOrderMode Mode;
        bool Delete;
        const char* Expected;   // "deleted", "renamed", "kept"
    };
    // The lab's own folders are kept whatever the setting says. In the other modes the setting
    // chooses between deleting and renaming.
    const Case Cases[] = {
        {TOrderMode::omLabor, false, "kept"},      {TOrderMode::omLabor, true, "kept"},
        {TOrderMode::omOnline, false, "renamed"},  {TOrderMode::omOnline, true, "deleted"},
        {TOrderMode::omCDIntern, false, "renamed"}, {TOrderMode::omCDIntern, true, "deleted"},
        {TOrderMode::omCDExtern, false, "renamed"}, {TOrderMode::omCDExtern, true, "deleted"},
    };
    const QString Suffix = QStringLiteral("_erledigt am ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(TFinalizeTask::DoneSuffix(), Suffix);
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Expected) + " " + std::to_string(int(C.Mode)) + " " + std::to_string(C.Delete));
        // Starts each case with an empty base folder. A folder renamed by an earlier case would
        // hold the name, and the next one would get the suffix " (1)".
        QDir(Base).removeRecursively();
        const QStringList Folders{Base + FolderName(1) + u'/', Base + FolderName(2) + u'/'};
        for (const QString& F : Folders)
            ASSERT_TRUE(FxTest::WriteFile(F + QStringLiteral("0001.jpg"), "x"));
        Appl->SetDeleteTempOrderData(C.Delete);
        Messages.clear();
        auto Run = NewRun(C.Mode, {"finalize"});
        for (const QString& F : Folders)
            Run->PrjData(0)->CDList()->Add(F);
        Run->PrjData(0)->SetOrderResult(orOK);
        OnMessage = [](TQLProgressMessageTask* M) {
            // At this point the order is done, so no message of this stage may offer a Cancel.
            EXPECT_FALSE(M->CancelButton()->Visible());
            return true;
        };
        ASSERT_EQ(Run->Execute(), trOK);
        for (int i = 0; i < 2; ++i) {
            const QString Plain = Base + FolderName(i + 1);
            // A deleted folder shows as neither kept nor renamed, so the two expectations cover
            // all three outcomes.
            const bool Kept = QFileInfo(Plain).isDir(), Renamed = QFileInfo(Plain + Suffix).isDir();
            EXPECT_EQ(Kept, std::string(C.Expected) == "kept");
            EXPECT_EQ(Renamed, std::string(C.Expected) == "renamed");
        }
        const bool Disc = C.Mode == TOrderMode::omCDIntern || C.Mode == TOrderMode::omCDExtern;
        ASSERT_FALSE(Messages.isEmpty());
        EXPECT_EQ(Messages.last().contains(QStringLiteral("Schicken Sie nun die erstellte(n) CD-R(s) an<BR>")), Disc);
        // Only with an external burner does the stage begin with a disc message, as the burner
        // still needs the folders that are about to go.
        EXPECT_EQ(Messages.first().startsWith(QStringLiteral("CD-R brennen|")), C.Mode == TOrderMode::omCDExtern);
    }
    // the same folder done twice on one day: the second gets " (1)"
    Appl->SetDeleteTempOrderData(false);
    // The last case above deleted its folders, so the first round finds the plain name free and
    // the second one does not.
    for (int Round = 0; Round < 2; ++Round) {
        ASSERT_TRUE(FxTest::WriteFile(Base + FolderName(1) + QStringLiteral("/0001.jpg"), "x"));
        auto Run = NewRun(TOrderMode::omOnline, {"finalize"});
        Run->PrjData(0)->CDList()->Add(Base + FolderName(1) + u'/');
        Run->PrjData(0)->SetOrderResult(orOK);
        ASSERT_EQ(Run->Execute(), trOK);
    }
    EXPECT_TRUE(QFileInfo(Base + FolderName(1) + Suffix).isDir());
    EXPECT_TRUE(QFileInfo(Base + FolderName(1) + Suffix + QStringLiteral(" (1)")).isDir());
}

TEST(OrderClosingTest, ClosingTextNamesTheLabForDiscs)
{
    const QStringList Address{QStringLiteral("Labor <GmbH> & Co"), QStringLiteral("Straße 1"), QStringLiteral("12345 Ort")};
    // The address is plain text inside HTML: its < > and & have to arrive escaped, or the lab's
    // name would be taken for a tag.
    const QString Disc = TAllFinalizeTask::ClosingText(true, TOrderMode::omCDIntern, Address);
    EXPECT_TRUE(Disc.endsWith(QStringLiteral(
        "Die Laborbestellung wurde erfolgreich abgeschlossen.<BR><BR>Schicken Sie nun die erstellte(n) CD-R(s) an<BR>"
        "<IND x=\"20\">Labor &lt;GmbH&gt; &amp; Co<BR><IND x=\"20\">Straße 1<BR><IND x=\"20\">12345 Ort</FONT>")))
        << Disc.toStdString();
    // The word "Labor" alone would also match "Laborbestellung". Escaped, the first address line
    // begins "Labor &lt;", so "Labor &" would be found if the address were in the text.
    EXPECT_FALSE(TAllFinalizeTask::ClosingText(true, TOrderMode::omOnline, Address).contains(QStringLiteral("Labor")  + u' ' + u'&'));
    EXPECT_TRUE(TAllFinalizeTask::ClosingText(false, TOrderMode::omCDIntern, Address)
                    .endsWith(QStringLiteral("Die Laborbestellung wurde abgebrochen.<BR><BR></FONT>")));
}

// ------------------------------------------------------- internal discs

TEST_F(OrderStages, InternalDiscsAreBurnedOneFolderEach)
{
    FX_REQUIRE_TOOL("xorriso");
    FX_REQUIRE_TOOL("osirrox");
    FX_REQUIRE_TOOL("isoinfo");
    const QString Image = Root.path() + QStringLiteral("/disc.iso");
    // the first request is answered with a disc that is already written
    ASSERT_TRUE(FxTest::WriteFile(Root.path() + QStringLiteral("/alt/a.txt"), "alt"));
    // Writes a real disc image to the recorder's file before the run starts, so that the drive
    // first reports a medium that is not blank.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("xorriso"), {"-outdev", Image, "-map", Root.path() + "/alt", "/", "-commit"}), 0);
    Appl->SetIMAPIHandler(
        std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(std::make_unique<TWrittenDiscMaster>(Image)));
    ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
    // The run finds its recorder by name, so the template gets the name of the one just set up.
    Template.SetInternDevice(Appl->IMAPIHandler()->GetRecorder(0)->Name());
    // 21 noisy pictures of a few hundred KB on 1 MB discs
    MakeProject(400);
    // The limit is in megabytes; 1 forces the pictures onto several discs.
    Appl->SetMaxOrderCDSize(1);
    QStringList Burned;
    QMap<QString, QStringList> Copies;   // the folder as it was before burning
    int Requests = 0;
    // the disc in the drive: the old one first, then each written one is
    // taken out at the next request
    const auto TakeOut = [&] {
        if (!QFileInfo::exists(Image))
            return;
        const QString Out = Root.path() + QStringLiteral("/disc%1.iso").arg(Requests);
        EXPECT_TRUE(QFile::rename(Image, Out));
        // The first request leaves the old disc in. At the second it is taken out with Requests at
        // 2 and not counted. From the third on, what is taken out was burned by this run. With two
        // discs, requests 3 and the closing call at 4 deliver them.
        if (Requests > 2)
            Burned << Out;
    };
    OnMessage = [&](TQLProgressMessageTask* M) {
        // Other messages, such as the closing one, are accepted without touching the drive.
        if (M->Name() != QStringLiteral("CD-R brennen") || !M->Msg().contains(QStringLiteral("Rohling")))
            return true;
        ++Requests;
        EXPECT_TRUE(M->CancelButton()->Visible());
        EXPECT_EQ(M->OKButton()->Caption(), QStringLiteral("Weiter"));
        if (Requests > 1)
            TakeOut();
        return true;
    };
    auto Run = NewRun(TOrderMode::omCDIntern);
    OnEvent = [&](TQLCustomTask* Sender, TProgressMode Mode, const QString&) {
        if (Mode == pmOpend)
            if (auto* R = dynamic_cast<TRecordCDTask*>(Sender))
                Copies[R->SrcFolder()] = FilesBelow(R->SourcePath());
    };
    Appl->SetDeleteTempOrderData(false);
    ASSERT_EQ(Run->Execute(), trOK) << Messages.join(u'\n').toStdString();
    // No further request comes after the last disc, so the count is raised and that disc is taken
    // out by hand.
    ++Requests;
    TakeOut();
    TPrjData* D = Run->PrjData(0);
    const int Discs = D->CDList()->Count();
    ASSERT_GE(Discs, 2);
    // One image for each folder: the refused attempt burned nothing, and no folder was burned
    // twice.
    ASSERT_EQ(Burned.size(), Discs) << Messages.join(u'\n').toStdString();
    // the old disc was refused with its reason
    EXPECT_TRUE(Messages.filter(QStringLiteral("Der Brennvorgang war nicht erfolgreich.<BR>Folgender Fehler trat auf:<BR>Rohling ist nicht leer.<BR><BR>")).size() == 1)
        << Messages.join(u'\n').toStdString();

    QStringList AllPictures;
    const QString Suffix = TFinalizeTask::DoneSuffix();
    for (int i = 0; i < Discs; ++i) {
        const QString Name = FolderName(i + 1);
        // burned discs are made in the program's own disc folder
        EXPECT_EQ(D->TempBasisPath(), Appl->DefaultCDOrderPath());
        const QString Kept = D->TempBasisPath() + Name + Suffix + u'/';
        ASSERT_TRUE(QFileInfo(Kept).isDir()) << Kept.toStdString();
        // Which picture went to which disc depends on the sizes of the noisy files, so each folder
        // is checked against its own pictures and the total after the loop.
        QStringList Pictures = FilesBelow(Kept).filter(QStringLiteral(".jpg"));
        AllPictures << Pictures;
        CheckOrderFolder(Kept, i + 1, Discs, Pictures);
        EXPECT_EQ(FilesBelow(Kept), Copies.value(Name));
        // the disc holds the folder itself, byte for byte, with Joliet names
        const QString Found = Tool(QStringLiteral("xorriso"), {"-indev", Burned[i], "-find", "/", "-type", "f"});
        // xorriso puts the paths it finds in single quotes, so the closing quote shows that the
        // name ends there.
        EXPECT_TRUE(Found.contains(QStringLiteral("'/") + Name + QStringLiteral("/") + Nr + QStringLiteral("_001.BST'")))
            << Found.toStdString();
        const QString Extract = Root.path() + QStringLiteral("/x%1").arg(i);
        ASSERT_EQ(FxTest::RunTool(QStringLiteral("osirrox"), {"-indev", Burned[i], "-extract", "/", Extract}), 0);
        // diff -r compares names and contents in both directions and returns 0 only if nothing
        // differs.
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("diff"), {"-r", Extract + u'/' + Name, Kept}), 0);
        // With -J the listing uses the Joliet names, which have to keep the long file name.
        EXPECT_TRUE(Tool(QStringLiteral("isoinfo"), {"-J", "-l", "-i", Burned[i]}).contains(Nr + QStringLiteral("_001.BST")));
    }
    AllPictures.sort();
    QStringList Want = Expected;
    Want.sort();
    // Together the discs hold each expected picture once: a lost or doubled one changes the sorted
    // list.
    EXPECT_EQ(AllPictures, Want);
    CheckBooked();
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("Schicken Sie nun die erstellte(n) CD-R(s) an<BR>")));
}

TEST_F(OrderStages, CancelAtTheDiscRequestEndsTheRun)
{
    Appl->SetIMAPIHandler(std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(
        QLib4DiscMaster::NewLibburnDiscMaster({QStringLiteral("stdio:") + Root.path() + QStringLiteral("/d.iso")})));
    // No recorder has this name, so the attempt after the first request is bound to fail.
    Template.SetInternDevice(QStringLiteral("kein solcher Brenner"));
    MakeProject(16);
    int Requests = 0;
    OnMessage = [&](TQLProgressMessageTask* M) {
        if (M->Name() != QStringLiteral("CD-R brennen"))
            return true;
        // the missing recorder is an attempt's error; then the user gives up
        return ++Requests < 2;
    };
    auto Run = NewRun(TOrderMode::omCDIntern);
    EXPECT_EQ(Run->Execute(), trUserAbort);
    EXPECT_EQ(Requests, 2);
    // The recorder's name is escaped for HTML, so its quotation marks appear as &quot;.
    EXPECT_TRUE(Messages.filter(QStringLiteral("Der CD-Brenner &quot;kein solcher Brenner&quot; ist nicht vorhanden.")).size() == 1)
        << Messages.join(u'\n').toStdString();
    EXPECT_NE(Entry(Nr), nullptr);
    // The prepared data keep their pending name and no final file exists: the order is still open.
    EXPECT_TRUE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST~")));
    EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST")));
}

TEST_F(OrderStages, DiscBurnedIsBookedWhateverTheCancelAtItsEnd)
{
    // Abbrechen at the recorder's last reports (the disc is written then)
    // and at every end report of the burning and of its project: the disc
    // stays the delivered order, and no later run burns it again.
    struct Case {
        const char* Name;
        std::function<bool(TQLCustomTask*)> Is;
        TProgressMode Mode;
    };
    const auto Burn = [](TQLCustomTask* S) { return dynamic_cast<TRecordCDTask*>(S) != nullptr; };
    const auto Project = [](TQLCustomTask* S) { return dynamic_cast<TCDInternPerformTask*>(S) != nullptr; };
    // OnEvent notes the text before AbortWhen is asked about the same report, so the first case
    // can pick a report by its text.
    QString LastReport;
    const Case Cases[] = {
        {"burnt disc's last report", [&](TQLCustomTask* S) { return Burn(S) && LastReport == QStringLiteral("End MakeRecord"); },
         pmStarted},
        {"burning ended", Burn, pmEnded},
        {"burning closed", Burn, pmClosed},
        {"burning finished", Burn, pmFinished},
        {"project ended", Project, pmEnded},
        {"project closed", Project, pmClosed},
        {"project finished", Project, pmFinished},
    };
    int Run = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case gets its own image file, which does not exist yet and so counts as a blank
        // disc.
        const QString Image = Root.path() + QStringLiteral("/disc%1.iso").arg(++Run);
        Appl->SetIMAPIHandler(
            std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(std::make_unique<TWrittenDiscMaster>(Image)));
        ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
        Template.SetInternDevice(Appl->IMAPIHandler()->GetRecorder(0)->Name());
        MakeProject(16);
        int Requests = 0;
        // a second request is the same order burned again: given up
        OnMessage = [&](TQLProgressMessageTask* M) {
            // Adds 1 for a disc request and 0 for other messages. From the second request on the
            // answer is Cancel, which keeps a repeated burn from going through.
            Requests += M->Name() == QStringLiteral("CD-R brennen");
            return Requests <= 1;
        };
        OnEvent = [&](TQLCustomTask*, TProgressMode Mode, const QString& Msg) {
            if (Mode == pmStarted)
                LastReport = Msg;
        };
        bool Given = false;
        CancelOnceAt(C.Is, C.Mode, Given);
        Messages.clear();
        auto First = NewRun(TOrderMode::omCDIntern);
        const TTaskResult Result = First->Execute();
        EXPECT_TRUE(Given);
        EXPECT_GT(QFileInfo(Image).size(), 0);
        EXPECT_EQ(Result, trOK) << Messages.join(u'\n').toStdString();
        // value() gives an empty string when there are no messages, so the check fails with its
        // output instead of reading outside the list.
        EXPECT_TRUE(Messages.value(Messages.size() - 1).contains(QStringLiteral("Die Laborbestellung wurde erfolgreich abgeschlossen.")))
            << Messages.join(u'\n').toStdString();
        // The cancel hook refers to variables of this round and must not act on the second run.
        AbortWhen = {};
        // the next run: an order still open would ask for a disc again
        if (Entry(Nr))
            NewRun(TOrderMode::omCDIntern)->Execute();
        CheckBooked();
        EXPECT_EQ(Bookings(), 1);
        // Counts over both runs: the disc was asked for once, so neither run wanted to burn again.
        EXPECT_EQ(Requests, 1);
        OnEvent = {};
        OnMessage = {};
    }
}

TEST_F(OrderStages, CancelBeforeTheBurnBurnsNothing)
{
    // Abbrechen at a report of the disc request, the first one or the one
    // after a failed attempt, while it shows or as it closes: the blank is
    // not written and nothing is booked. The request runs as a tree of its
    // own; so does the run's failure message, whose end a Cancel may meet
    // as well without changing how the run ended.
    struct Case {
        const char* Name;
        bool AfterFailure;
        TProgressMode Mode;
        bool AlsoAtTheFailureMessage;
    };
    // AfterFailure chooses the request that follows a refused disc. The last flag adds a second
    // Cancel, at the end of the message that closes the failed run.
    const Case Cases[] = {
        {"request started", false, pmStarted, false},
        {"request shown", false, pmMessage, false},
        {"request ended", false, pmEnded, false},
        {"request finished", false, pmFinished, true},
        {"repeated request ended", true, pmEnded, false},
        {"repeated request finished", true, pmFinished, false},
    };
    int Run = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Image = Root.path() + QStringLiteral("/blank%1.iso").arg(++Run);
        // a disc already written is refused first, then taken out
        if (C.AfterFailure) {
            // Any content makes the recorder report a used disc; 64 KB of filler will do.
            ASSERT_TRUE(FxTest::WriteFile(Image, QByteArray(64 * 1024, 'x')));
        }
        Appl->SetIMAPIHandler(
            std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(std::make_unique<TWrittenDiscMaster>(Image)));
        ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
        Template.SetInternDevice(Appl->IMAPIHandler()->GetRecorder(0)->Name());
        MakeProject(16);
        int Requests = 0;
        OnMessage = [&](TQLProgressMessageTask* M) {
            // Counts each disc request as it is shown. At the second one the used image is
            // removed, which puts a blank into the drive.
            if (M->Name() == QStringLiteral("CD-R brennen") && ++Requests == 2 && C.AfterFailure) {
                EXPECT_TRUE(QFile::remove(Image));
            }
            return true;
        };
        const auto IsRequest = [&](TQLCustomTask* S) {
            auto* M = dynamic_cast<TQLProgressMessageTask*>(S);
            // The repeated request carries the error of the attempt before it in its text, and
            // that tells the two apart.
            return M && M->Name() == QStringLiteral("CD-R brennen") &&
                   M->Msg().contains(QStringLiteral("nicht erfolgreich")) == C.AfterFailure;
        };
        bool Given = false, GivenAtFailure = false;
        AbortWhen = [&](TQLCustomTask* S, TProgressMode Mode) {
            // Gives at most one Cancel at the request, and only after that one more at the closing
            // message if the case asks for it.
            if (!Given && Mode == C.Mode && IsRequest(S))
                return Given = true;
            if (C.AlsoAtTheFailureMessage && Given && !GivenAtFailure && Mode == pmEnded &&
                S->Name() == QStringLiteral("Bestellvorgang abgeschlossen"))
                return GivenAtFailure = true;
            return false;
        };
        Messages.clear();
        TTaskResult Result = trNone;
        // The result starts as trNone, so an exception out of the run fails here and at the
        // comparison below, and the remaining cases still run.
        EXPECT_NO_THROW(Result = NewRun(TOrderMode::omCDIntern)->Execute());
        EXPECT_TRUE(Given);
        EXPECT_EQ(GivenAtFailure, C.AlsoAtTheFailureMessage);
        EXPECT_EQ(Result, trUserAbort) << Messages.join(u'\n').toStdString();
        // The count rises when the message is shown. A Cancel at pmStarted comes before that, so
        // the first case counts 1 - 1 = 0; one at pmMessage is still counted and gives 1, and the
        // repeated requests give 2.
        EXPECT_EQ(Requests, (C.AfterFailure ? 2 : 1) - (C.Mode == pmStarted ? 1 : 0));
        // Size 0 covers both an empty image and one that is not there.
        EXPECT_EQ(QFileInfo(Image).size(), 0) << "a disc was burned";
        EXPECT_TRUE(Messages.value(Messages.size() - 1).contains(QStringLiteral("Die Laborbestellung wurde abgebrochen.")))
            << Messages.join(u'\n').toStdString();
        EXPECT_NE(Entry(Nr), nullptr);
        EXPECT_TRUE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST~")));
        EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST")));
        EXPECT_EQ(Bookings(), 0);
        // Both hooks refer to variables of this round and are emptied before those go.
        AbortWhen = {};
        OnMessage = {};
    }
}

namespace {
// The order run's dialog, counting the requests it is shown.
class TCountingShutDownProgress : public TdlgShutDownProgress {
public:
    void InitDialog() override
    {
        TdlgShutDownProgress::InitDialog();
        // Ticked after the base class has set up its controls, so the choice is there before the
        // first message is shown.
        cbShutDown->setChecked(true);
    }
    void TaskMessage(TQLCustomTask* ATask, const QString& AMsg) override
    {
        // Counted before the base class handles the message, so the number is right while that
        // call is still waiting.
        ++Requests;
        TdlgShutDownProgress::TaskMessage(ATask, AMsg);
    }
    int Requests = 0;
};
}

// Ticked to shut down, the dialog passes every wait: a used blank must not
// be tried again and again with nobody there.
TEST_F(OrderStages, ShutDownChoiceWaitsAfterAFailedBurn)
{
    const QString Image = Root.path() + QStringLiteral("/used.iso");
    ASSERT_TRUE(FxTest::WriteFile(Image, QByteArray(64 * 1024, 'x')));
    Appl->SetIMAPIHandler(
        std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(std::make_unique<TWrittenDiscMaster>(Image)));
    ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
    const QString Folder = Root.path() + QStringLiteral("/0007_1 CD01/");
    ASSERT_TRUE(FxTest::WriteFile(Folder + QStringLiteral("a.txt"), "a"));
    // The recording task runs on its own, without an order around it, so the dialog's counter sees
    // the disc requests alone.
    TRecordCDTask Task(nullptr, Folder, Appl->IMAPIHandler()->GetRecorder(0)->Name());
    TCountingShutDownProgress Dlg;
    // Stays -1 if the dialog never waited, which tells that case from a wrong count.
    int RequestsAtTheWait = -1;
    QString Shown;
    QTimer Poll;
    Poll.setInterval(5);
    // A visible OK button is taken as the sign that the dialog waits for the user. The poll then
    // stops, so the numbers are noted and Cancel is clicked once.
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        if (!Dlg.bOK->isVisible())
            return;
        Poll.stop();
        RequestsAtTheWait = Dlg.Requests;
        Shown = Dlg.HTMLabel1->HTMLText();
        QTest::mouseClick(Dlg.bCancel, Qt::LeftButton);
    });
    // Without the wait the attempts would never end: untick at last.
    QTimer::singleShot(5000, &Dlg, [&] { Dlg.cbShutDown->setChecked(false); });
    Poll.start();
    Dlg.Execute(&Task, 0);
    // The first request is passed because of the tick; the second one, which reports the used
    // disc, has to wait.
    EXPECT_EQ(RequestsAtTheWait, 2);
    EXPECT_TRUE(Shown.contains(QStringLiteral("Rohling ist nicht leer."))) << Shown.toStdString();
    EXPECT_EQ(Task.TaskResult(), trUserAbort);
}

// Ticked to shut down, the dialog passes the disc request at once; a click
// on Abbrechen that it takes only while the request closes still comes
// before the burn.
TEST_F(OrderStages, ShutDownChoiceCancelWhileTheRequestPassesBurnsNothing)
{
    const QString Image = Root.path() + QStringLiteral("/blank.iso");
    Appl->SetIMAPIHandler(
        std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(std::make_unique<TWrittenDiscMaster>(Image)));
    ASSERT_GT(Appl->IMAPIHandler()->RecorderCount(), 0);
    Template.SetInternDevice(Appl->IMAPIHandler()->GetRecorder(0)->Name());
    MakeProject(16);
    // Adds a click to each message: Cancel for the disc request, OK for others, so the closing
    // message does not hold up the test.
    class TDialog : public TCountingShutDownProgress {
    public:
        void TaskMessage(TQLCustomTask* ATask, const QString& AMsg) override
        {
            auto* M = dynamic_cast<TQLProgressMessageTask*>(ATask);
            Shown << (M ? M->Name() : AMsg);
            // the click waits in the queue until the dialog looks at it
            QPushButton* Button = M && M->Name() == QStringLiteral("CD-R brennen") ? bCancel : bOK;
            // A queued call runs only when the event loop next gets its turn, so the click arrives
            // after TaskMessage has begun to deal with the message.
            QMetaObject::invokeMethod(
                Button, [Button] { QTest::mouseClick(Button, Qt::LeftButton); }, Qt::QueuedConnection);
            TCountingShutDownProgress::TaskMessage(ATask, AMsg);
        }
        QStringList Shown;
    } Dlg;
    auto Run = NewRun(TOrderMode::omCDIntern);
    Dlg.Execute(Run.get(), 1);
    EXPECT_EQ(Run->TaskResult(), trUserAbort);
    // Exactly two messages: the request is not repeated after the Cancel, and the run still
    // reports its end.
    EXPECT_EQ(Dlg.Shown, QStringList({QStringLiteral("CD-R brennen"), QStringLiteral("Bestellvorgang abgeschlossen")}));
    // The box was ticked, but a cancelled run must not switch the machine off.
    EXPECT_FALSE(Dlg.ShutDown());
    EXPECT_EQ(QFileInfo(Image).size(), 0) << "a disc was burned";
    EXPECT_NE(Entry(Nr), nullptr);
    EXPECT_EQ(Bookings(), 0);
}

// ----------------------------------------------------- external burner

TEST_F(OrderStages, ExternalBurnerGetsTheBaseFolderAsOneArgument)
{
    const QString ArgsFile = Root.path() + QStringLiteral("/args.bin");
    const QString Burner = Root.path() + QStringLiteral("/brenner.sh");
    // The burner is a script that writes each argument followed by a zero byte, so blanks and
    // quotes within an argument stay recognisable. It writes to another name and renames at the
    // end, so the test never reads a half-written file.
    ASSERT_TRUE(FxTest::WriteFile(Burner, QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                                              .arg(ArgsFile)
                                              .toUtf8()));
    QFile::setPermissions(Burner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Template.SetExternExecute(true);
    Template.SetExternCommand(Burner);
    // The placeholder occurs in both spellings, once quoted as an argument of its own and once
    // inside another argument.
    Template.SetExternParameter(QStringLiteral("-dev 1 \"%ORDNER%\" --x=%ordner%"));
    MakeProject(16);
    auto Run = NewRun(TOrderMode::omCDExtern);
    ASSERT_EQ(Run->Execute(), trOK) << Messages.join(u'\n').toStdString();
    QElapsedTimer T;
    T.start();
    // The run does not wait for the burner program, so the test waits for the script's file, up to
    // 10 seconds.
    while (!QFileInfo::exists(ArgsFile) && T.elapsed() < 10000)
        QThread::msleep(20);
    const QList<QByteArray> Args = FxTest::ReadFile(ArgsFile).split('\0');
    const QByteArray Folder = Base.toUtf8();
    // The folder holds a blank, quotation marks and $(...), and has to arrive unchanged as one
    // argument. The last zero byte leaves an empty piece at the end of the split.
    EXPECT_EQ(Args, (QList<QByteArray>{"-dev", "1", Folder, "--x=" + Folder, ""}));
    // Had a shell read the folder's name, the command in it would have made this file, in the
    // working folder or in the base folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(Base + QStringLiteral("pwned")));

    // the project's message lists its folder, then the hint waits for the
    // burner before the folders go
    const QStringList Burn = Messages.filter(QStringLiteral("CD-R brennen von ") + Nr + QStringLiteral("_001"));
    ASSERT_EQ(Burn.size(), 1);
    EXPECT_TRUE(Burn[0].contains(QStringLiteral("Brennen Sie nun das folgende Verzeichniss auf eine CD-R.<BR>"
                                                "Das Brennprogramm \"brenner.sh\" wurde automatisch geöffnet.<BR>")));
    EXPECT_TRUE(Burn[0].contains(QStringLiteral("<IND x=\"20\">") + Base.toHtmlEscaped() + FolderName(1) + QStringLiteral("/<BR>")))
        << Burn[0].toStdString();
    const int Hint = Messages.indexOf(QStringLiteral("CD-R brennen|") + TAllFinalizeTask::BurnerHint());
    // Without the project's message the index would be -1; the line above rules that out by asking
    // for exactly one.
    EXPECT_GT(Hint, Messages.indexOf(Burn[0]));
    CheckBooked();
    EXPECT_TRUE(QFileInfo(Base + FolderName(1) + TFinalizeTask::DoneSuffix()).isDir());

    // without the burner program the message says to use one
    EXPECT_TRUE(TCDExternPerformTask::BurnMessage(QStringLiteral("N_001"), {QStringLiteral("/a/"), QStringLiteral("/b/")}, QString())
                    .contains(QStringLiteral("Brennen Sie nun die folgenden Verzeichnisse auf je eine CD-R.<BR>"
                                             "Benutzen Sie dazu ein Brennprogramm Ihrer Wahl.<BR>")));
}

// ------------------------------------------------------------- online

class OnlineOrder : public OrderStages {
protected:
    void SetUp() override
    {
        // The server has to run before the base SetUp, because BeforeInitialize, called from
        // there, writes its password and fingerprint into the lab file.
        FX_START_SSHD(Server);
        QDir(Server->Home()).mkpath(QStringLiteral("Fotavex"));
        Server->Give(Server->Home());
        // The retry times belong to the class and not to one upload, so they hold for all uploads
        // of the test and are put back in TearDown.
        TFileUploadTask::SetRetryTiming(0, 6);
        OrderStages::SetUp();
        // Comes after the base SetUp, which creates the application object.
        Appl->SettingUserData()->SetUploadServer(QStringLiteral("127.0.0.1:%1").arg(Server->Port()));
        Appl->SettingUserData()->SetUploadUser(Server->User());
    }
    void TearDown() override
    {
        TFileUploadTask::ResetRetryTiming();
        OrderStages::TearDown();
    }
    // the lab's configuration of this workplace: the test server's login
    void BeforeInitialize() override
    {
        // Device number 7 is where the "0007_" at the start of the folder names on the server
        // comes from. The password is escaped, since it may hold characters that mean something in
        // XML.
        const QString Lab = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/Settings.Fotavex.Lab.xml");
        ASSERT_TRUE(FxTest::WriteFile(
            Lab, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lab><LabNumber>3</LabNumber>"
                                "<DeviceNumber>7</DeviceNumber><Upload><Password>%1</Password>"
                                "<HostKey Type=\"ssh-rsa\">%2</HostKey></Upload></Lab>\n")
                     .arg(Server->Password().toHtmlEscaped(), Server->Fingerprint(QStringLiteral("rsa")))
                     .toUtf8()));
        QFile::setPermissions(Lab, QFile::ReadOwner | QFile::WriteOwner);
    }
    std::unique_ptr<FxSshd::TServer> Server;
};

TEST_F(OnlineOrder, ZipIsUploadedIntoTheFinalFolderAndBooked)
{
    FX_REQUIRE_TOOL("unzip");
    MakeProject();
    auto Run = NewRun(TOrderMode::omOnline);
    ASSERT_EQ(Run->Execute(), trOK) << Messages.join(u'\n').toStdString();
    // The final name of the package's folder. While the upload runs it is called "...
    // CD01.Upload", and that name must be gone afterwards.
    const QString Remote = Server->Home() + QStringLiteral("/Fotavex/0007_") + Formatted() + QStringLiteral(" CD01/");
    const QString Zip = Remote + Nr + QStringLiteral("_001.zip");
    ASSERT_TRUE(QFileInfo(Zip).isFile()) << FilesBelow(Server->Home()).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Server->Home() + QStringLiteral("/Fotavex/0007_") + Formatted() + QStringLiteral(" CD01.Upload")));
    // With -t unzip reads all entries and checks them against their checksums without writing
    // anything.
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), Zip}), 0);
    // the zip holds the order folder as it was, names relative to it
    const QString Kept = Base + FolderName(1) + TFinalizeTask::DoneSuffix() + u'/';
    ASSERT_TRUE(QFileInfo(Kept).isDir());
    // -Z1 lists the bare names, one on each line, so they can be compared with the folder's own
    // list.
    QStringList Entries = Tool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), Zip}).split(u'\n', Qt::SkipEmptyParts);
    Entries.sort();
    EXPECT_EQ(Entries, FilesBelow(Kept));
    CheckOrderFolder(Kept, 1, 1, Expected);
    // the zip goes once it is delivered
    EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.zip")));
    CheckBooked();

    // the next order of the project finds the package on the server and
    // asks for a confirmation (no warning); declined, the project is left alone
    Appl->SettingOrderProcess()->Activate(Nr);
    QStringList Questions;
    // The two callbacks tell the kinds of question apart: this one has to be used, and the warning
    // below reports a failure if it is.
    Appl->OnConfirmYesNo = [&](const QString& AQuestion) {
        Questions << AQuestion;
        return false;
    };
    Appl->OnAskYesNo = [&](const QString& AQuestion) {
        ADD_FAILURE() << "asked as a warning: " << AQuestion.toStdString();
        return false;
    };
    auto Again = NewRun(TOrderMode::omOnline);
    ASSERT_EQ(Again->Execute(), trOK) << Messages.join(u'\n').toStdString();
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].contains(QStringLiteral("0007_") + Formatted() + QStringLiteral(" CD01/")));
    EXPECT_EQ(Again->PrjData(0)->OrderResult(), orSkip);
    // The second order was declined before anything was stored for it, so revision 2 leaves no
    // pending file.
    EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_002.BST~")));
    EXPECT_EQ(LastOrderResult(), QStringLiteral("Abbruch"));
}

TEST_F(OnlineOrder, PackageOnTheServerIsBookedWhateverTheCancelAtItsEnd)
{
    // Abbrechen at every end report of the upload (a click while its log
    // goes up is answered at its pmFinished) and of its project, and at the
    // run's own: the lab has the whole package, so the order is booked, and
    // no later run takes the lab's folder back to send it again.
    struct Case {
        const char* Name;
        std::function<bool(TQLCustomTask*)> Is;
        TProgressMode Mode;
    };
    const auto Upload = [](TQLCustomTask* S) { return dynamic_cast<TUploadTask*>(S) != nullptr; };
    const auto Project = [](TQLCustomTask* S) { return dynamic_cast<TOnlinePerformTask*>(S) != nullptr; };
    // The task at the top of the tree is the one without a parent.
    const auto Run = [](TQLCustomTask* S) { return S->Parent() == nullptr; };
    const Case Cases[] = {
        {"upload ended", Upload, pmEnded},       {"upload closed", Upload, pmClosed},
        {"upload finished", Upload, pmFinished}, {"project ended", Project, pmEnded},
        {"project closed", Project, pmClosed},   {"project finished", Project, pmFinished},
        {"run ended", Run, pmEnded},             {"run closed", Run, pmClosed},
    };
    // Both questions are answered with yes, so nothing here would hold back a later run that
    // wanted to resume or send again; the checks after it would then notice.
    Appl->OnAskYesCancelRetry = [](const QString&) { return mrYes; };
    Appl->OnConfirmYesNo = [](const QString&) { return true; };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new project for each case, so the server gets a folder of its own each time.
        MakeProject(24);
        bool Given = false;
        CancelOnceAt(C.Is, C.Mode, Given);
        Messages.clear();
        const TTaskResult Result = NewRun(TOrderMode::omOnline)->Execute();
        EXPECT_TRUE(Given);
        EXPECT_EQ(Result, trOK) << Messages.join(u'\n').toStdString();
        EXPECT_TRUE(Messages.value(Messages.size() - 1).contains(QStringLiteral("Die Laborbestellung wurde erfolgreich abgeschlossen.")))
            << Messages.join(u'\n').toStdString();
        AbortWhen = {};
        // the next run: an order still open would be sent again
        if (Entry(Nr))
            NewRun(TOrderMode::omOnline)->Execute();
        // Either the first run or the one after it may have booked the order; from here on it must
        // be booked, and just once.
        CheckBooked();
        EXPECT_EQ(Bookings(), 1);
        const QString Folder = Server->Home() + QStringLiteral("/Fotavex/0007_") + Formatted() + QStringLiteral(" CD01");
        EXPECT_TRUE(QFileInfo(Folder + u'/' + Nr + QStringLiteral("_001.zip")).isFile());
        EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral(".Upload")));
        const QString Log = QString::fromUtf8(FxTest::ReadFile(ProjectPath() + Nr + QStringLiteral("_001.log")));
        // A repeated start in the log would mean that the package had been sent again.
        EXPECT_FALSE(Log.contains(QStringLiteral("Upload Start Repeat"))) << Log.toStdString();
        EXPECT_EQ(Log.count(QStringLiteral("Upload Finished")), 1) << Log.toStdString();
    }
}

TEST_F(OnlineOrder, FinalRenameWhoseAnswerIsLostIsDecidedByTheLabsFolders)
{
    // The server renames the staging folder to its final name, and its
    // answer never reaches the program: the program ends on a termination
    // signal while it waits, or the answer is lost past the time-out with
    // the photographer's Abbrechen pending. The lab leaves the folder, or
    // takes it away at once. However it goes, the lab gets the package once,
    // the order is booked once, and the lab's folder is never taken back.
    struct Case {
        const char* Name;
        bool ProgramEnds;
        bool LabTakesIt;
    };
    const Case Cases[] = {
        {"program ends, lab leaves the folder", true, false},
        {"program ends, lab takes the folder", true, true},
        {"answer lost, Cancel pending, lab leaves the folder", false, false},
        {"answer lost, Cancel pending, lab takes the folder", false, true},
    };
    // From here on the process takes termination signals as a request to quit instead of dying of
    // them, which lets the test send itself one.
    Platform::QuitOnTerminationSignals();
    Appl->OnAskYesCancelRetry = [](const QString&) { return mrYes; };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case starts with an empty folder on the server, so a folder found there comes from
        // this round.
        QDir(Server->Home() + QStringLiteral("/Fotavex")).removeRecursively();
        QDir(Server->Home()).mkpath(QStringLiteral("Fotavex"));
        Server->Give(Server->Home());
        MakeProject(24);
        const QString Folder = Server->Home() + QStringLiteral("/Fotavex/0007_%1 CD01").arg(Formatted());
        FxSshd::TCuttingRelay Relay(Server->Port(), int64_t(1) << 40);
        // The upload goes through the relay, which can hold back the server's answers while the
        // requests still get through.
        Appl->SettingUserData()->SetUploadServer(QStringLiteral("127.0.0.1:%1").arg(Relay.Port()));
        // Atomic because the lab's thread and the thread of the run both use them.
        std::atomic<bool> Renamed{false}, Pressed{false}, Stop{false};
        // the lab's side: the moment the rename is done
        std::thread Lab([&] {
            while (!Stop) {
                // The staging name gone and the final name there: only both together show that the
                // rename is done.
                if (!QFileInfo::exists(Folder + QStringLiteral(".Upload")) && QFileInfo::exists(Folder)) {
                    // Noted before the folder may be taken away, since afterwards the rename would
                    // leave nothing to look for.
                    Renamed = true;
                    if (C.LabTakesIt)
                        QDir(Folder).removeRecursively();
                    if (C.ProgramEnds)
                        ::kill(::getpid(), SIGTERM);
                    else
                        Pressed = true;
                    return;
                }
                QThread::msleep(5);
            }
        });
        OnEvent = [&](TQLCustomTask* Sender, TProgressMode Mode, const QString&) {
            if (Mode != pmStarted)
                return;
            // 1.5 seconds are enough for the upload to notice that no answer comes, and keep the
            // test short.
            if (auto* U = dynamic_cast<TUploadTask*>(Sender))
                U->SetTimeoutMs(1500);
            // The answers are dropped from the start of the closing step, so the rename reaches
            // the server and just its confirmation is lost.
            if (Sender->Name() == QStringLiteral("Upload abschließen"))
                Relay.LoseAnswers();
        };
        // the window hands a Cancel to the first report after the click
        bool Given = false;
        // Short-circuiting gives the Cancel once: the assignment is reached only when the button
        // was pressed and no Cancel was given before.
        AbortWhen = [&](TQLCustomTask*, TProgressMode) { return Pressed && !Given && (Given = true); };
        Messages.clear();
        // inside the main loop, as the program runs it: the signal ends the
        // loop once the run has given up
        TTaskResult First = trNone;
        // The timer fires as soon as exec() runs, so the whole order runs inside the main loop,
        // and exit(0) ends that loop afterwards.
        QTimer::singleShot(0, [&] {
            First = NewRun(TOrderMode::omOnline)->Execute();
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        // Ends the watching thread even if the rename never came. It uses variables of this round,
        // so it has to be joined before they go.
        Stop = true;
        Lab.join();
        // Without this the request to quit would still stand, and the next run would give up as
        // well.
        Platform::ResetTerminationRequest();
        EXPECT_TRUE(Renamed);
        // The signal ends the run as a user's abort, with the order still open. The pending Cancel
        // does not: the package is found to be delivered and the order is booked in the same run.
        EXPECT_EQ(First, C.ProgramEnds ? trUserAbort : trOK) << Messages.join(u'\n').toStdString();
        EXPECT_EQ(Given, !C.ProgramEnds);
        OnEvent = {};
        AbortWhen = {};
        // the next run resumes what is still open
        Appl->SettingUserData()->SetUploadServer(QStringLiteral("127.0.0.1:%1").arg(Server->Port()));
        EXPECT_EQ(Entry(Nr) != nullptr, C.ProgramEnds);
        if (Entry(Nr)) {
            Messages.clear();
            EXPECT_EQ(NewRun(TOrderMode::omOnline)->Execute(), trOK) << Messages.join(u'\n').toStdString();
            EXPECT_TRUE(Messages.value(Messages.size() - 1)
                            .contains(QStringLiteral("Der Auftrag \"%1_001\" lag bereits vollständig auf dem Kolvar Server "
                                                     "und wurde nicht noch einmal gesendet.")
                                          .arg(Nr)))
                << Messages.join(u'\n').toStdString();
        }
        CheckBooked();
        EXPECT_EQ(Bookings(), 1);
        EXPECT_FALSE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.zip.rename")));
        EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral(".Upload")));
        // If the lab took the folder it must stay away: a file there would mean that the package
        // was sent a second time.
        EXPECT_EQ(QFileInfo(Folder + u'/' + Nr + QStringLiteral("_001.zip")).isFile(), !C.LabTakesIt);
        const QString Log = QString::fromUtf8(FxTest::ReadFile(ProjectPath() + Nr + QStringLiteral("_001.log")));
        // The log covers both runs, so one file start and one new upload prove that the package
        // went up just once.
        EXPECT_EQ(Log.count(QStringLiteral("Start File ")), 1) << Log.toStdString();
        EXPECT_EQ(Log.count(QStringLiteral("Upload Start New")), 1) << Log.toStdString();
        EXPECT_FALSE(Log.contains(QStringLiteral("Upload Start Repeat"))) << Log.toStdString();
    }
    // The handlers belong to the process and would stay in force for the tests that follow.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::signal(sig, SIG_DFL);
}

TEST_F(OnlineOrder, FailedBookingKeepsTheZipForTheResume)
{
    MakeProject();
    const QString Final = ProjectPath() + Nr + QStringLiteral("_001.BST");
    OnEvent = [&](TQLCustomTask* Sender, TProgressMode Mode, const QString&) {
        if (Mode == pmStarted && dynamic_cast<TPerformTask*>(Sender))
            QDir().mkpath(Final + QStringLiteral("/belegt"));
    };
    auto Run = NewRun(TOrderMode::omOnline);
    EXPECT_EQ(Run->Execute(), trError);
    EXPECT_TRUE(QFileInfo::exists(Final + u'~'));
    EXPECT_NE(Entry(Nr), nullptr);
    // The zip may go only after the booking: the order is still open, and the next run needs the
    // file to resume.
    EXPECT_TRUE(QFileInfo(ProjectPath() + Nr + QStringLiteral("_001.zip")).isFile());
}

TEST_F(OnlineOrder, InterruptedUploadIsResumedWithTheZipItLeft)
{
    MakeProject(32);
    // the first run loses the server at the upload: a host key that is not
    // the server's
    OnEvent = [](TQLCustomTask* Sender, TProgressMode Mode, const QString&) {
        if (Mode == pmStarted)
            if (auto* U = dynamic_cast<TUploadTask*>(Sender))
                U->SetServerKey(QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff"), QStringLiteral("ssh-rsa"));
    };
    auto First = NewRun(TOrderMode::omOnline);
    EXPECT_EQ(First->Execute(), trError);
    const QString Zip = ProjectPath() + Nr + QStringLiteral("_001.zip");
    ASSERT_TRUE(QFileInfo(Zip).isFile());
    // The bytes are kept to compare them with what the second run puts on the server.
    const QByteArray Sent = FxTest::ReadFile(Zip);
    EXPECT_TRUE(QFileInfo::exists(ProjectPath() + Nr + QStringLiteral("_001.BST~")));
    ASSERT_NE(Entry(Nr), nullptr);

    OnEvent = {};
    QStringList Questions;
    // Yes to the question means that the upload is to be resumed.
    Appl->OnAskYesCancelRetry = [&](const QString& AQuestion) {
        Questions << AQuestion;
        return mrYes;
    };
    int PictTasks = 0;
    OnEvent = [&](TQLCustomTask* Sender, TProgressMode Mode, const QString&) {
        // Counts the start of rendering and of packing; either one would show that the order was
        // built again.
        if (Mode == pmStarted && (dynamic_cast<TPictTask*>(Sender) || Sender->Name() == QStringLiteral("Zip-Datei erstellen")))
            ++PictTasks;
    };
    auto Again = NewRun(TOrderMode::omOnline);
    ASSERT_EQ(Again->Execute(), trOK) << Messages.join(u'\n').toStdString();
    ASSERT_EQ(Questions.size(), 1);
    // nothing is built again: the zip of the first run goes up as it was
    EXPECT_EQ(PictTasks, 0);
    const QString Remote = Server->Home() + QStringLiteral("/Fotavex/0007_") + Formatted() + QStringLiteral(" CD01/");
    // The same bytes prove that the old zip went up, since a new one would at least carry other
    // file times.
    EXPECT_EQ(FxTest::ReadFile(Remote + Nr + QStringLiteral("_001.zip")), Sent);
    CheckBooked();
    // Kept through the failed run, the zip is removed now that the order is delivered and booked.
    EXPECT_FALSE(QFileInfo::exists(Zip));
}
