// The disc recorder: its checks, texts and cancellation against a fake disc
// master, and real images written through libburn's stdio pseudo-drive and
// read back with xorriso and isoinfo.
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QLib4DiscMaster;
using namespace QLib4IMAPIHandler;

namespace {

// ---------------------------------------------------------------- fake --

struct TFakeLog {
    // One list for the master and its recorders, so tests can check the order of calls across
    // both.
    QStringList Calls;
};

// A drive whose answers are plain public fields. The defaults describe an idle CD-RW drive holding
// a blank, writable disc, which passes the checks before recording; a test changes just the field
// it is about.
class TFakeRecorder : public IQLDiscRecorder {
public:
    explicit TFakeRecorder(TFakeLog* ALog) : FLog(ALog) {}
    QString Vendor = "PLEXTOR", Product = "DVDR PX-716A";
    int32_t Type = RECORDER_CDRW;
    TDRResult StateResult = DR_OK;
    uint32_t State = RECORDER_DOING_NOTHING;
    int32_t Media = MEDIA_CDDA_CDROM;
    int32_t Flags = MEDIA_BLANK | MEDIA_WRITABLE;
    std::vector<TQLDiscProperty> Properties;

    TDRResult GetDisplayNames(QString& AV, QString& AP, QString& AR) override
    {
        AV = Vendor;
        AP = Product;
        AR = "1.11";
        return DR_OK;
    }
    TDRResult GetPath(QString& APath) override
    {
        APath = "/dev/sr0";
        return DR_OK;
    }
    TDRResult GetRecorderType(int32_t& AType) override
    {
        AType = Type;
        return DR_OK;
    }
    TDRResult GetRecorderState(uint32_t& AState) override
    {
        // The state is filled in even when StateResult is a failure. A caller that ignored the
        // result would take the drive for idle.
        AState = State;
        return StateResult;
    }
    TDRResult GetRecorderProperties(std::vector<TQLDiscProperty>& AProps) override
    {
        AProps = Properties;
        return DR_OK;
    }
    TDRResult OpenExclusive() override
    {
        FLog->Calls << "OpenExclusive";
        return DR_OK;
    }
    TDRResult QueryMediaType(int32_t& AMedia, int32_t& AFlags) override
    {
        AMedia = Media;
        AFlags = Flags;
        return DR_OK;
    }
    TDRResult Close() override
    {
        FLog->Calls << "Close";
        return DR_OK;
    }

private:
    // Points into the fake master that made this recorder, so the recorder must not be used after
    // that master is gone.
    TFakeLog* FLog;
};

// Plays the burning engine without a drive: it logs the calls that matter, returns the results a
// test has set and feeds the progress sink in a fixed sequence. Each of the steps of activating,
// adding and recording can be made to fail by its own result field.
class TFakeMaster : public IQLDiscMaster {
public:
    TFakeLog Log;
    TDRResult OpenResult = DR_OK;
    std::vector<TDiscFormatId> Formats{dfRedbook, dfJoliet};
    std::vector<std::shared_ptr<TFakeRecorder>> Recorders;
    TDRResult ActivateResult = DR_OK, AddResult = DR_OK, RecordResult = DR_OK;
    QString ErrorText;
    int Blocks = 4;
    // Adds a last block report of 0 of 0, to test a percentage whose divisor is zero.
    bool ZeroTotalAtEnd = false;
    IQLDiscProgressSink* Sink = nullptr;
    TQLDiscNode Added;

    // The returned reference stays valid when more recorders are added, since the vector holds
    // pointers and not the recorders themselves.
    TFakeRecorder& AddRecorder()
    {
        Recorders.push_back(std::make_shared<TFakeRecorder>(&Log));
        return *Recorders.back();
    }

    TDRResult Open() override { return OpenResult; }
    TDRResult EnumDiscMasterFormats(std::vector<TDiscFormatId>& AF) override
    {
        AF = Formats;
        return DR_OK;
    }
    TDRResult SetActiveDiscMasterFormat(TDiscFormatId AF) override
    {
        Log.Calls << QString("Format %1").arg(int(AF));
        return DR_OK;
    }
    TDRResult EnumDiscRecorders(std::vector<std::shared_ptr<IQLDiscRecorder>>& AR) override
    {
        AR.assign(Recorders.begin(), Recorders.end());
        return DR_OK;
    }
    TDRResult SetActiveDiscRecorder(IQLDiscRecorder*) override
    {
        Log.Calls << "SetActiveDiscRecorder";
        return ActivateResult;
    }
    TDRResult ClearFormatContent() override { return DR_OK; }
    TDRResult AddData(const TQLDiscNode& ARoot, bool) override
    {
        Log.Calls << "AddData";
        Added = ARoot;
        // Progress is reported before AddResult is returned, so a failing add has also sent its
        // message.
        if (Sink)
            Sink->NotifyAddProgress(1, 1);
        return AddResult;
    }
    TDRResult ProgressAdvise(IQLDiscProgressSink* ASink) override
    {
        Log.Calls << "ProgressAdvise";
        Sink = ASink;
        return DR_OK;
    }
    TDRResult ProgressUnadvise() override
    {
        Log.Calls << "ProgressUnadvise";
        Sink = nullptr;
        return DR_OK;
    }
    TDRResult RecordDisc(bool ASimulate, bool AEject) override
    {
        Log.Calls << QString("RecordDisc %1 %2").arg(ASimulate).arg(AEject);
        // A set failure returns before the sink hears anything of the burn.
        if (RecordResult != DR_OK)
            return RecordResult;
        if (Sink)
            Sink->NotifyPreparingBurn(3);
        for (int i = 1; i <= Blocks; ++i) {
            bool cancel = false;
            // Cancellation is asked for before each block. An abort requested while block 2 is
            // reported therefore takes effect before block 3.
            if (Sink && Sink->QueryCancel(cancel) == DR_OK && cancel)
                return IMAPI_E_USERABORT;
            if (Sink)
                Sink->NotifyBlockProgress(i, Blocks);
        }
        if (Sink) {
            if (ZeroTotalAtEnd)
                Sink->NotifyBlockProgress(0, 0);
            Sink->NotifyClosingDisc(10);
            Sink->NotifyBurnComplete(DR_OK);
        }
        return DR_OK;
    }
    TDRResult Close() override { return DR_OK; }
    QString LastErrorText() const override { return ErrorText; }
};

// Both lists grow by one entry per event, so the same index in each belongs to the same event.
struct TSeen {
    QStringList Texts;
    std::vector<double> Percents;
};

// The returned handler keeps a reference to ASeen, which must outlive the recording. It leaves the
// abort flag untouched.
TProgressEvent Recording(TSeen& ASeen)
{
    return [&ASeen](TQLIMAPIRecorder*, double APercent, const QString& AMsg, bool&) {
        ASeen.Texts << AMsg;
        ASeen.Percents.push_back(APercent);
    };
}

QString MakeSourceFolder(const QTemporaryDir& ADir)
{
    const QString src = ADir.filePath("Auftrag 0815 CD01");
    QDir().mkpath(src + "/Unterordner");
    // b.jpg is created before a.jpg so that a sorted disc tree cannot be mere creation order. Each
    // file holds its own relative name as content.
    for (const char* f : {"b.jpg", "a.jpg", "Unterordner/c.jpg"}) {
        QFile file(src + "/" + f);
        file.open(QIODevice::WriteOnly);
        file.write(f);
    }
    return src;
}

// Sets up one fake master with one drive and a source folder. Ownership of the master moves from
// FHandlerMaster into the handler, while FMaster and FRec stay behind as plain pointers for
// changing the fake and reading its log. They are valid only as long as the handler lives.
class FakeRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto m = std::make_unique<TFakeMaster>();
        FMaster = m.get();
        FRec = &FMaster->AddRecorder();
        FHandlerMaster = std::move(m);
        FSource = MakeSourceFolder(FDir);
    }
    // Created on first use, so a test can add recorders or change properties before the handler
    // sees the master. After that FHandlerMaster is empty and the same handler is returned.
    TQLIMAPIHandler& Handler()
    {
        if (!FHandler)
            FHandler = std::make_unique<TQLIMAPIHandler>(std::move(FHandlerMaster));
        return *FHandler;
    }
    TQLIMAPIRecorder* Rec() { return Handler().GetRecorder(0); }
    // Gives the message of the exception, or a null string when the recording went through.
    // Without a source argument the prepared folder is used.
    QString RecordError(const TProgressEvent& AProgress = nullptr, const QString& ASource = {})
    {
        try {
            Rec()->RecordDisk(ASource.isNull() ? FSource : ASource, true, AProgress);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    QTemporaryDir FDir;
    QString FSource;
    TFakeMaster* FMaster = nullptr;
    TFakeRecorder* FRec = nullptr;
    std::unique_ptr<TFakeMaster> FHandlerMaster;
    std::unique_ptr<TQLIMAPIHandler> FHandler;
};

TEST(IMAPIHandler, CreationFailures)
{
    {
        auto m = std::make_unique<TFakeMaster>();
        m->OpenResult = DR_E_FAIL;
        // With a recorder present, the error can come only from the failed Open and not from an
        // empty drive list.
        m->AddRecorder();
        try {
            TQLIMAPIHandler h(std::move(m));
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Imapi wird von der aktuellen Windows Version nicht unterstützt");
        }
    }
    try {
        TQLIMAPIHandler h(std::make_unique<TFakeMaster>());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "kein Recorder gefunden");
    }
}

TEST_F(FakeRecorderTest, RecordersAndFormats)
{
    // One property of each kind, to pin the text form: a decimal comma in 1,5, True for a boolean
    // and nothing after the equals sign for an invalid date.
    FRec->Properties = {{"WriteSpeed", 24}, {"MaxWriteSpeed", uint32_t(48)}, {"Ratio", 1.5},
                        {"Burnproof", true}, {"When", QDateTime()}};
    auto& second = FMaster->AddRecorder();
    second.Vendor = "TSSTcorp";
    second.Product = "CDDVDW SH-224";
    second.Type = 0;

    TQLIMAPIHandler& h = Handler();
    EXPECT_EQ(h.RecorderCount(), 2);
    EXPECT_TRUE(HasFormat(h.DiscMasterFormats(), dmfJolietDiscMaster));
    EXPECT_TRUE(HasFormat(h.DiscMasterFormats(), dmfRedbookDiscMaster));
    // With both formats on offer, Joliet is the one active after creation.
    EXPECT_EQ(h.DiscMasterFormat(), dmfJolietDiscMaster);
    EXPECT_EQ(h.GetRecorder(0)->Name(), "PLEXTOR  DVDR PX-716A");
    // The lookup ignores case but not spacing: vendor and product are joined by two blanks.
    EXPECT_EQ(h.GetRecorderByName("tsstcorp  cddvdw sh-224"), h.GetRecorder(1));
    EXPECT_EQ(h.GetRecorderByName("TSSTcorp CDDVDW SH-224"), nullptr);   // one blank only
    EXPECT_THROW(h.GetRecorder(2), EListError);
    EXPECT_THROW(h.GetRecorder(-1), EListError);

    const TQLIMAPIRecorder* r = h.GetRecorder(0);
    EXPECT_EQ(r->RecorderType(), rtCDRW);
    EXPECT_EQ(r->RecorderState(), rsDoing_Nothing);
    EXPECT_EQ(r->MediaType(), mtCDDA_CDROM);
    // The handler's flags are a set with one bit per enum value, so they are compared with shifted
    // positions and not with the MEDIA_ constants the fake returned.
    EXPECT_EQ(r->MediaFlags(), (1u << mfBLANK) | (1u << mfWRITABLE));
    EXPECT_EQ(r->WriteSpeed(), 24);
    EXPECT_EQ(r->MaxWriteSpeed(), 48);
    EXPECT_EQ(r->RecorderProperties().Text(),
              "WriteSpeed=24\r\nMaxWriteSpeed=48\r\nRatio=1,5\r\nBurnproof=True\r\nWhen=\r\n");
    EXPECT_EQ(h.GetRecorder(1)->RecorderType(), rtNone);

    h.SetDiscMasterFormat(dmfRedbookDiscMaster);
    EXPECT_EQ(h.DiscMasterFormat(), dmfRedbookDiscMaster);
    EXPECT_FALSE(h.JolietActive());
}

// The checks come in this order, and none of them touches the drive.
TEST_F(FakeRecorderTest, ChecksInOrderBeforeAnything)
{
    struct TCase {
        const char* Expected;
        std::function<void(TFakeMaster&, TFakeRecorder&, QString&)> Setup;
    };
    // Several rows also break something that is checked later, and the expected text shows which
    // check wins. In the second row both Joliet and the recorder type are wrong, and the Joliet
    // message must appear; in the fourth the state comes before the disc flags.
    const TCase cases[] = {
        {"Quell-Verzeichnis existiert nicht.\r\n\"/nowhere/x\"",
         [](TFakeMaster&, TFakeRecorder& r, QString& src) {
             src = "/nowhere/x";
             r.Flags = 0;   // the folder is checked first
         }},
        {"Joliet Format wird nicht unterstützt",
         [](TFakeMaster& m, TFakeRecorder& r, QString&) {
             m.Formats = {dfRedbook};
             r.Type = 0;
         }},
        {"Rekorder ", [](TFakeMaster&, TFakeRecorder& r, QString&) {
             // A type outside the known ones stops the recording even before the burning state is
             // looked at.
             r.Type = 7;
             r.State = RECORDER_BURNING;
         }},
        {"Rekorder ist nicht bereit", [](TFakeMaster&, TFakeRecorder& r, QString&) {
             r.State = RECORDER_OPENED;
             r.Flags = 0;
         }},
        {"Rekorder ist nicht bereit", [](TFakeMaster&, TFakeRecorder& r, QString&) {
             r.StateResult = DR_E_FAIL;   // state unread
         }},
        {"CD Rohling ist nicht beschreibbar",
         [](TFakeMaster&, TFakeRecorder& r, QString&) { r.Flags = MEDIA_BLANK; }},
        {"CD Rohling ist nicht leer",
         [](TFakeMaster&, TFakeRecorder& r, QString&) { r.Flags = MEDIA_WRITABLE | MEDIA_RW; }},
    };
    for (const TCase& c : cases) {
        auto m = std::make_unique<TFakeMaster>();
        TFakeMaster* master = m.get();
        TFakeRecorder& rec = m->AddRecorder();
        QString src = FSource;
        c.Setup(*master, rec, src);
        // Built only after Setup has changed the fake, since the formats have to be in place when
        // the handler is created.
        TQLIMAPIHandler h(std::move(m));
        TSeen seen;
        try {
            h.GetRecorder(0)->RecordDisk(src, true, Recording(seen));
            ADD_FAILURE() << c.Expected;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Expected));
        }
        EXPECT_FALSE(master->Log.Calls.contains("SetActiveDiscRecorder")) << c.Expected;
        EXPECT_FALSE(master->Log.Calls.contains("ProgressAdvise")) << c.Expected;
        // The refusal comes before the first progress text too.
        EXPECT_TRUE(seen.Texts.isEmpty());
    }
}

TEST_F(FakeRecorderTest, ProgressTextsAndPercent)
{
    FMaster->ZeroTotalAtEnd = true;
    TSeen seen;
    Rec()->RecordDisk(FSource, true, Recording(seen));
    EXPECT_EQ(seen.Texts, QStringList({"Start MakeStorage", "Start MakeJoliet", "AddProgress 1 von 1",
                                       "Start MakeRecord", "Brennen beginnt in 3 sec",
                                       "BlockProgress 1 von 4", "BlockProgress 2 von 4",
                                       "BlockProgress 3 von 4", "BlockProgress 4 von 4",
                                       "BlockProgress 0 von 0",
                                       "CD wird abgeschlossen. Bitte warten ...",
                                       "Brennen abgeschlossen", "End MakeRecord"}));
    // Index 5 is the first block message, 1 of 4 = 25 percent; index 8 is the fourth, 4 of 4 =
    // 100.
    EXPECT_EQ(seen.Percents[5], 25.0);
    EXPECT_EQ(seen.Percents[8], 100.0);
    EXPECT_EQ(seen.Percents[9], 100.0);   // a total of 0 keeps the last value
    const QStringList& calls = FMaster->Log.Calls;
    EXPECT_TRUE(calls.contains("RecordDisc 0 1"));   // not simulated, ejected
    // The sink is withdrawn before the recorder is closed, and nothing follows the close.
    EXPECT_EQ(calls.last(), "Close");
    EXPECT_EQ(calls[calls.size() - 2], "ProgressUnadvise");

    // Include-folder: one folder of the source's name holding the content.
    ASSERT_EQ(FMaster->Added.Children.size(), 1u);
    const TQLDiscNode& top = FMaster->Added.Children[0];
    EXPECT_EQ(top.Name, "Auftrag 0815 CD01");
    // Two files and the subfolder, sorted by name with the folder at the end, although b.jpg was
    // created first.
    ASSERT_EQ(top.Children.size(), 3u);
    EXPECT_EQ(top.Children[0].Name, "a.jpg");
    EXPECT_EQ(top.Children[2].Name, "Unterordner");
    EXPECT_TRUE(top.Children[2].IsFolder);

    // Without it the content lies in the root; without a handler no sink.
    FMaster->Log.Calls.clear();
    // A trailing slash on the source must not change the result.
    Rec()->RecordDisk(FSource + "/", false, nullptr);
    EXPECT_EQ(FMaster->Added.Children.size(), 3u);
    EXPECT_FALSE(FMaster->Log.Calls.contains("ProgressAdvise"));
}

TEST_F(FakeRecorderTest, CancelFromTheProgressHandler)
{
    FMaster->Blocks = 10;
    int blocks = 0;
    const QString err = RecordError([&](TQLIMAPIRecorder*, double, const QString& AMsg, bool& AAbort) {
        // The flag is set on the second block message. The fake asks again before block 3 and
        // stops, so the counter stays at 2; with 10 blocks there is ample room to notice a late
        // stop.
        if (AMsg.startsWith("BlockProgress") && ++blocks == 2)
            AAbort = true;
    });
    EXPECT_EQ(err, "IMAPI USERABORT");
    EXPECT_EQ(blocks, 2);
    EXPECT_TRUE(FMaster->Log.Calls.contains("ProgressUnadvise"));

    // A handler that raises (the user pressed cancel in the dialog) cancels too.
    blocks = 0;
    // The text of the handler's own exception does not come through: the caller sees the same
    // abort message as with the flag.
    EXPECT_EQ(RecordError([&](TQLIMAPIRecorder*, double, const QString& AMsg, bool&) {
                  if (AMsg.startsWith("BlockProgress") && ++blocks == 3)
                      throw EAbort("Benutzer Abbruch");
              }),
              "IMAPI USERABORT");
    EXPECT_EQ(blocks, 3);

    // A Cancel while the disc is prepared comes before the first block:
    // nothing is written.
    for (const char* Step : {"Start MakeStorage", "Start MakeJoliet", "Start MakeRecord"}) {
        // The log keeps growing over several recordings of one handler. Without clearing, the
        // RecordDisc entry of the runs above would fail the check below.
        FMaster->Log.Calls.clear();
        EXPECT_EQ(RecordError([&](TQLIMAPIRecorder*, double, const QString& AMsg, bool& AAbort) {
                      if (AMsg == QLatin1String(Step))
                          AAbort = true;
                  }),
                  "IMAPI USERABORT")
            << Step;
        EXPECT_FALSE(FMaster->Log.Calls.contains("RecordDisc 0 1")) << Step;
        EXPECT_TRUE(FMaster->Log.Calls.contains("ProgressUnadvise")) << Step;
    }
}

TEST_F(FakeRecorderTest, ErrorTextsOfTheDrive)
{
    // Each row sets one result for one of the three stages, and the same code can read differently
    // by stage: 0x8004021C names three possible causes on activation but only a full disc when
    // data is added. An empty expected text means the recording succeeds, as with DR_FALSE. Some
    // texts also carry the drive's own error text.
    const struct {
        TDRResult Activate, Add, Record;
        QString Error, Expected;
    } cases[] = {
        {0x8004020F, 0, 0, "", "Kein medium eingelegt"},
        {0x8004021C, 0, 0, "", "CD ist voll, Readonly oder Audioformat"},
        {0x80040225, 0, 0, "", "Ein anderer Recorder wurde bereits ausgewählt"},
        {IMAPI_E_DEVICE_NOTACCESSIBLE, 0, 0, "Device or resource busy",
         "Der Rekorder \"PLEXTOR  DVDR PX-716A\" kann nicht geöffnet werden (belegt oder keine "
         "Berechtigung).\r\nDevice or resource busy"},
        {DR_FALSE, 0, 0, "", ""},   // other success results go on
        {0, 0x8004021C, 0, "", "CD ist voll"},
        {0, 0x8004021D, 0, "ein_sehr_langer_name.jpg", "Ungültiger name\r\n\"ein_sehr_langer_name.jpg\""},
        {0, 0x80040224, 0, "", "Datei existiert bereits"},
        {0, 0x80004005, 0, "kaputt", "Fehler beim Brennen (0x80004005)\r\nkaputt"},
        {0, 0, 0x8004020B, "", "IMAPI nicht geööfnet"},
        {0, 0, 0x80040223, "", "IMAPI WRONGDISC"},
        {0, 0, 0x8004020E, "Write error", "IMAPIGENERIC Write error"},
        {0, 0, 0x80040227, "", "IMAPI_E_LOSS_OF_STREAMING "},
    };
    // A new fake and handler per row, so the last two log entries belong to this row alone.
    for (const auto& c : cases) {
        auto m = std::make_unique<TFakeMaster>();
        TFakeMaster* master = m.get();
        m->AddRecorder();
        m->ActivateResult = c.Activate;
        m->AddResult = c.Add;
        m->RecordResult = c.Record;
        m->ErrorText = c.Error;
        TQLIMAPIHandler h(std::move(m));
        TSeen seen;
        QString err;
        try {
            h.GetRecorder(0)->RecordDisk(FSource, false, Recording(seen));
        } catch (const Exception& e) {
            err = e.Message();
        }
        EXPECT_EQ(err, c.Expected);
        // The end step ran: sink withdrawn, recorder closed.
        EXPECT_EQ(master->Log.Calls.mid(master->Log.Calls.size() - 2),
                  QStringList({"ProgressUnadvise", "Close"}))
            << c.Expected.toStdString();
    }
}

// A file that cannot be read stops the recording before anything is written,
// with its name in the message.
TEST_F(FakeRecorderTest, UnreadableFileRefusedBeforeWriting)
{
    // A plain blocking open of a pipe for reading waits until a writer appears, and there is none
    // here. The file has to be refused without hanging.
    const QString fifo = FSource + "/Unterordner/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_EQ(RecordError(), "Die Datei kann nicht gelesen werden:\r\n\"" + fifo + "\"");
    EXPECT_FALSE(FMaster->Log.Calls.contains("AddData"));
    EXPECT_FALSE(FMaster->Log.Calls.contains("RecordDisc 0 1"));
    // Otherwise the second case would stop at the pipe again instead of at the locked file.
    QFile::remove(fifo);

    const QString locked = FSource + "/secret.jpg";
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(locked).constData(), 0);
    // Mode 0 shuts out even the owner, but not root. For an ordinary user the check can be made
    // right here.
    if (::geteuid() != 0) {
        EXPECT_EQ(RecordError(), "Die Datei kann nicht gelesen werden:\r\n\"" + locked + "\"");
        return;
    }
    // Root reads everything: the case runs in a child as an ordinary user.
    ::chmod(QFile::encodeName(FDir.path()).constData(), 0755);
    // Created before the fork, so the child inherits a finished handler and needs to build nothing
    // after giving up its rights.
    Handler();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's log and error text live in its own copy of memory, so the exit code carries
        // the verdict: 1 the rights could not be dropped, 2 wrong message, 3 data was added, 0 as
        // expected. _exit skips destructors, which keeps the child from deleting the temporary
        // folder the parent still uses.
        int code = 1;
        // The group goes first: once the user id is no longer root, setgid would be refused.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const QString err = RecordError();
            code = err == "Die Datei kann nicht gelesen werden:\r\n\"" + locked + "\"" ? 0 : 2;
            if (FMaster->Log.Calls.contains("AddData"))
                code = 3;
        }
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Tells a normal exit from death by a signal; only in the first case does the status hold an
    // exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ------------------------------------------------------------ libburn --

class StdioDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FImage = FDir.filePath("disc.iso");
        // The stdio: prefix makes libburn write to an ordinary file as if it were a drive. The
        // file does not exist yet, so the drive counts as holding a blank disc.
        FHandler = std::make_unique<TQLIMAPIHandler>(NewLibburnDiscMaster({"stdio:" + FImage}));
        FRec = FHandler->GetRecorderByName("YOYODYNE  WARP DRIVE");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use FRec
        // without checking it.
        ASSERT_NE(FRec, nullptr);
    }

    // Names that are easily damaged on the way to the disc: umlauts in files and folders, a hidden
    // file and a name of 60 characters, just under Joliet's 64. The file of 300000 bytes needs 147
    // sectors of 2048 bytes, so its content spans many sectors.
    QString Source()
    {
        const QString src = FDir.filePath(QString::fromUtf8("Bestellung Müller CD01"));
        QDir().mkpath(src + "/Unterordner Ä");
        Put(src + QString::fromUtf8("/Bild Größe Äpfel.jpg"), "umlaut");
        Put(src + "/" + FLong, "long");
        Put(src + QString::fromUtf8("/Unterordner Ä/ß.txt"), QByteArray(300000, 'x'));
        Put(src + "/.versteckt", "hidden");
        return src;
    }
    static void Put(const QString& APath, const QByteArray& AData)
    {
        QFile f(APath);
        // A fatal assertion leaves only the function it stands in: Put returns, and the calling
        // test goes on with its next line.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
    }
    // Tools that read the image print UTF-8 names.
    static QByteArray Tool(const QString& AProgram, const QStringList& AArgs)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides every other locale variable, so the output does not depend on the
        // settings of the machine.
        env.insert("LC_ALL", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.start(AProgram, AArgs);
        p.waitForFinished(60000);
        // Error output is appended so that a failed check, which prints this text, also shows why
        // the tool failed.
        return p.readAllStandardOutput() + p.readAllStandardError();
    }

    QTemporaryDir FDir;
    QString FImage;
    const QString FLong = "Klassenfoto_2024_Kindergarten_Sonnenschein_Gruppe_B_0001.jpg";
    std::unique_ptr<TQLIMAPIHandler> FHandler;
    TQLIMAPIRecorder* FRec = nullptr;
};

TEST_F(StdioDriveTest, PseudoDriveIsABlankWritableRecorder)
{
    EXPECT_EQ(FHandler->DiscMasterFormat(), dmfJolietDiscMaster);
    EXPECT_EQ(FRec->Name(), "YOYODYNE  WARP DRIVE");
    EXPECT_EQ(FHandler->GetRecorderByName("yoyodyne  warp drive"), FRec);
    FRec->ResetRecorderData();
    EXPECT_EQ(FRec->RecorderState(), rsDoing_Nothing);
    // Either type is accepted, as the test depends only on the drive being able to write.
    EXPECT_TRUE(FRec->RecorderType() == rtCDR || FRec->RecorderType() == rtCDRW);
    EXPECT_TRUE(HasFlag(FRec->MediaFlags(), mfBLANK));
    EXPECT_TRUE(HasFlag(FRec->MediaFlags(), mfWRITABLE));
    EXPECT_NE(FRec->MediaType(), mtNone);
}

TEST_F(StdioDriveTest, WritesJolietImageWithTheFolder)
{
    FX_REQUIRE_TOOL("xorriso");
    FX_REQUIRE_TOOL("isoinfo");
    const QString src = Source();
    // Umlauts must survive although the process runs in the C locale.
    const std::string oldLocale = std::setlocale(LC_CTYPE, nullptr);
    // The previous name was copied into a std::string because the pointer setlocale returns may be
    // overwritten by this very call.
    std::setlocale(LC_CTYPE, "C");
    TSeen seen;
    FRec->RecordDisk(src, true, Recording(seen));
    std::setlocale(LC_CTYPE, oldLocale.c_str());

    EXPECT_EQ(seen.Texts.first(), "Start MakeStorage");
    EXPECT_EQ(seen.Texts.last(), "End MakeRecord");
    EXPECT_TRUE(seen.Texts.contains("CD wird abgeschlossen. Bitte warten ..."));
    EXPECT_TRUE(seen.Texts.contains("Brennen abgeschlossen"));
    // How many block messages arrive is up to the real burn, so only their presence is checked,
    // and the highest percentage instead of a fixed list.
    EXPECT_TRUE(std::any_of(seen.Texts.begin(), seen.Texts.end(),
                            [](const QString& t) { return t.startsWith("BlockProgress "); }));
    EXPECT_EQ(*std::max_element(seen.Percents.begin(), seen.Percents.end()), 100.0);

    // With Rock Ridge switched off, xorriso reads the names from the Joliet tree. Otherwise
    // correct Rock Ridge names could hide damaged Joliet ones.
    const QString joliet = QString::fromUtf8(
        Tool("xorriso", {"-indev", FImage, "-rockridge", "off", "-joliet", "on", "-find", "/"}));
    // xorriso prints each path in single quotes. Searching with the quotes demands the whole path,
    // so a shortened or lengthened name does not match.
    for (const QString& name : {QString::fromUtf8("/Bestellung Müller CD01/Bild Größe Äpfel.jpg"),
                                "/Bestellung Müller CD01/" + FLong,
                                QString::fromUtf8("/Bestellung Müller CD01/Unterordner Ä/ß.txt"),
                                QString::fromUtf8("/Bestellung Müller CD01/.versteckt")})
        EXPECT_TRUE(joliet.contains("'" + name + "'")) << name.toStdString() << "\n" << joliet.toStdString();

    // isoinfo knows no UTF-8 output; every name here fits Latin-1.
    const QString listing =
        QString::fromLatin1(Tool("isoinfo", {"-J", "-j", "iso8859-1", "-l", "-i", FImage}));
    EXPECT_TRUE(listing.contains(QString::fromUtf8("Bild Größe Äpfel.jpg"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(FLong));

    // The content, read back through Joliet.
    const QString out = FDir.filePath("out");
    // Copying files out of an image is off by default in xorriso; -osirrox on allows it.
    Tool("xorriso", {"-osirrox", "on", "-indev", FImage, "-rockridge", "off", "-joliet", "on",
                     "-extract", "/", out});
    QFile back(out + QString::fromUtf8("/Bestellung Müller CD01/Unterordner Ä/ß.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray(300000, 'x'));
}

TEST_F(StdioDriveTest, WritesTheContentIntoTheRoot)
{
    FX_REQUIRE_TOOL("xorriso");
    const QString src = Source();
    FRec->RecordDisk(src + "/", false, nullptr);
    const QString joliet = QString::fromUtf8(
        Tool("xorriso", {"-indev", FImage, "-rockridge", "off", "-joliet", "on", "-find", "/",
                         "-type", "f"}));
    EXPECT_TRUE(joliet.contains(QString::fromUtf8("'/Bild Größe Äpfel.jpg'"))) << joliet.toStdString();
    EXPECT_TRUE(joliet.contains(QString::fromUtf8("'/Unterordner Ä/ß.txt'")));
    // The listing holds full paths, so the name of the source folder would show up here if the
    // files lay below it.
    EXPECT_FALSE(joliet.contains("Bestellung"));
}

TEST_F(StdioDriveTest, NameTooLongForJolietIsRefused)
{
    const QString src = Source();
    // 65 letters and ".jpg" make 69 characters, above the 64 Joliet allows, while the long name
    // from Source still fits.
    Put(src + "/" + QString(65, 'n') + ".jpg", "x");
    try {
        FRec->RecordDisk(src, true, nullptr);
        FAIL() << "recorded a name Joliet cannot hold";
    } catch (const Exception& e) {
        // Only the beginning is compared, since the offending name may follow in the message.
        EXPECT_TRUE(e.Message().startsWith("Ungültiger name")) << e.Message().toStdString();
    }
    // Nothing may have been written: the image is either absent or empty.
    EXPECT_FALSE(QFile::exists(FImage) && QFileInfo(FImage).size() > 0);
}

}   // namespace
