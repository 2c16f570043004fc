// The binding ended early: "Abbrechen" or SIGTERM at every report of one
// picture's task, and a source that cannot be removed after the commit;
// each followed by a start of the program on the folder, after which every
// picture is in exactly one place with its container. And the disk syncs
// of a binding, which must not grow with the number of pictures.
// The binding runs in a child (this program again), the preloaded library
// (tests/support/killatcall) failing calls or counting syncs.
#include "Data/Task/InsertSelectListTask.h"
#include "Data/Task/MisbehavingDiskChild.h"
#include "Data/Task/SelectionStart.h"
#include "Platform/TerminationSignals.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

const char* const Nr = "2026510001";

using MisbehavingDisk::Hash;
using MisbehavingDisk::RegisterClasses;
using MisbehavingDisk::TFolders;

// A project and a selection of APicts pictures for it, as the program
// leaves them; the containers' hashes by original name.
QMap<QString, QByteArray> MakeSelection(const QString& ARoot, int APicts)
{
    TFolders folders(ARoot);
    TProject project;
    project.Init();
    project.SetNr(QString::fromLatin1(Nr));
    project.SetOrderKind(TOrderKind::okStandard);
    QDir().mkpath(project.FilePath());
    project.WriteToFileSafety(project.FileName(), 4096);
    TInputList list;
    list.Init();
    list.SetOrderKind(TOrderKind::okStandard);
    list.OnProjectPath = [&project] { return project.FilePath(); };
    list.NewProject(QString::fromLatin1(Nr));
    TPose* pose = list.PoseList()->GetOrAdd(QStringLiteral("Einzel"));
    QMap<QString, QByteArray> hashes;
    for (int i = 0; i < APicts; ++i) {
        TSelPict* p = list.AddSelPict();
        p->SetState(TSelPictState::sp_Input);
        p->SetSelImportState(TSelImportState::sisReady);
        p->SetGroup(QStringLiteral("1a"));
        p->SetOriginalFileName(QStringLiteral("/card/IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
        QLib4GraphicUtils::TBitmap32 b(24, 16);
        b.Clear(0xFF000000u | uint32_t(i * 97 + 11));
        p->WriteToQBPFile(b);
        p->SetPose(pose);
        hashes[p->OriginalFileName()] = Hash(p->GetFileName());
    }
    list.SetState(SelConst::TInputState::is_Select);
    list.WriteToFileSafety(list.FileName(), 4096);
    list.WriteBaseData(project.FilePath());
    return hashes;
}

// The folder as a start of the program opens it (the main window's
// reopening of the selection), and then the project; what both told.
struct TStarted {
    TInputList List;
    TProject Project;
    QStringList Told;
    explicit TStarted(const QString& ANr = QString::fromLatin1(Nr))
    {
        List.Init();
        Project.Init();
        List.OnProjectPath = [this] { return Project.FilePath(); };
        Project.OnDamagedFile = [this](const QString& AText) { Told << AText; };
        bool selection = false;
        try {
            const SelectionStart::TReopened r = SelectionStart::Reopen(List, Project);
            selection = r.Selection;
            if (!r.Told.isEmpty())
                Told << r.Told;
        } catch (const Exception& e) {
            Told << e.Message();   // a selection whose project is gone
        }
        if (!selection && !ANr.isEmpty())
            Project.Open(ANr);
        List.SetOrderKind(Project.OrderKind());
        List.ReadBaseData(Project.FilePath());
    }
    TTaskResult Bind(QString* AError = nullptr)
    {
        TInsertSelectListTask task;
        task.SetInputList(&List);
        task.BindProject(&Project);
        const TTaskResult r = task.Execute();
        if (AError)
            *AError = task.ErrorMsg() + task.Told();
        List.ResetSelectFile();
        return r;
    }
};

// ---- the child ---------------------------------------------------------------

// Binds the selection. With FX_BINDEND_STOP "cancel" the progress handler
// answers Abbrechen, with "term" the program gets SIGTERM, at the report
// FX_BINDEND_AT (counted from 0) of the task of picture FX_BINDEND_PICT
// (counted from 1) and its steps. Then what the selection page and the end
// of the program do. Prints how many reports that task gave.
void ChildBind()
{
    const QByteArray stop = qgetenv("FX_BINDEND_STOP");
    const int at = qEnvironmentVariableIntValue("FX_BINDEND_AT");
    const int pict = qEnvironmentVariableIntValue("FX_BINDEND_PICT");
    if (stop == "term")
        Platform::QuitOnTerminationSignals();
    int reports = 0;
    // On a failing disk any of it may fail; the next start settles it.
    auto report = [&reports](const char* AError) {
        std::printf("@@reports %d %s\n", reports, AError);
        std::fflush(stdout);
    };
    std::unique_ptr<TStarted> started;
    try {
        started = std::make_unique<TStarted>();
    } catch (const std::exception& e) {
        return report(e.what());
    }
    TStarted& s = *started;
    {
        TInsertSelectListTask task;
        task.SetInputList(&s.List);
        task.BindProject(&s.Project);
        task.SetOnProgress([&](TQLCustomTask* ASender, TProgressMode, const QString&, bool& AAbort) {
            auto* t = dynamic_cast<TInsertSelPictTask*>(ASender);
            if (!t && ASender->Parent())
                t = dynamic_cast<TInsertSelPictTask*>(ASender->Parent());
            if (!t || t->Index() + 1 != pict)
                return;
            if (reports++ != at || stop.isEmpty())
                return;
            if (stop == "term")
                ::raise(SIGTERM);
            else
                AAbort = true;
        });
        task.Execute();
    }
    Platform::ResetTerminationRequest();
    try {
        s.List.ResetSelectFile();
        s.Project.Close();
    } catch (const std::exception& e) {
        return report(e.what());
    }
    report("");
}

struct TChild {
    QString Output;
    int Reports = 0;
    int Syncs = 0;
};

// Runs the child on ARoot; AEnv adds the child's variables, AFailOnce the
// call of the library that fails (0: none).
TChild RunChild(const QString& ARoot, const QMap<QString, QString>& AEnv, int AFailOnce = 0, bool ANoLink = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FX_BINDEND_ROOT"), ARoot);
    for (auto it = AEnv.begin(); it != AEnv.end(); ++it)
        env.insert(it.key(), it.value());
    const QString syncs = QDir::cleanPath(ARoot + QStringLiteral("../syncs"));
    QFile::remove(syncs);
    env.insert(QStringLiteral("FX_SYNC_COUNT"), syncs);
    QProcess child;
    MisbehavingDisk::RunChildTest(child, env, "BindingEndChild.Run", ARoot, "FX_FAIL_ONCE", AFailOnce, ANoLink,
                                  QDir::cleanPath(ARoot + QStringLiteral("../count")));
    TChild r;
    r.Output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(r.Output);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("@@reports (\\d+)")).match(r.Output);
    EXPECT_TRUE(m.hasMatch()) << qPrintable(r.Output);
    r.Reports = m.captured(1).toInt();
    QFile f(syncs);
    if (f.open(QIODevice::ReadOnly))
        r.Syncs = f.readAll().trimmed().toInt();
    return r;
}

int Calls(const QString& ARoot)
{
    QFile f(QDir::cleanPath(ARoot + QStringLiteral("../count")));
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed().toInt();
}

std::string Containers(const QString& AFolder)
{
    static const QRegularExpression own(QStringLiteral("^[0-9]{4,9}\\.QBP$"));
    QStringList r = QDir(AFolder).entryList(QDir::Files, QDir::Name).filter(own);
    return r.join(u' ').toStdString();
}

std::string Listed(const TSelPictList& AList)
{
    QStringList r;
    for (int i = 0; i < AList.Count(); ++i)
        r << QFileInfo(AList.GetSelPict(i)->GetFileName()).fileName();
    r.sort();
    return r.join(u' ').toStdString();
}

// After a start: every picture once, "p" in the project or "s" in the
// selection, with its own container; no container beside them.
void CheckStart(const QString& ARoot, const QMap<QString, QByteArray>& AHashes)
{
    TFolders folders(ARoot);
    std::unique_ptr<TStarted> s;
    ASSERT_NO_THROW(s = std::make_unique<TStarted>());
    QMap<QString, QString> places;
    for (const QString& name : AHashes.keys())
        places[name];
    auto note = [&](const TSelPictList& AList, QChar APlace) {
        for (int i = 0; i < AList.Count(); ++i) {
            const TSelPict* p = AList.GetSelPict(i);
            places[p->OriginalFileName()] += Hash(p->GetFileName()) == AHashes.value(p->OriginalFileName()) ? APlace : u'!';
        }
    };
    // A cut binding leaves nothing to tell.
    EXPECT_EQ(s->Told.join(u'\n').toStdString(), "");
    EXPECT_FALSE(QFileInfo::exists(TSelPictList::UnplacedFolder(folders.Select)));
    EXPECT_FALSE(QFileInfo::exists(TSelPictList::UnplacedFolder(s->Project.FilePath())));
    note(s->Project, u'p');
    note(s->List, u's');
    for (auto it = places.begin(); it != places.end(); ++it)
        EXPECT_TRUE(it.value() == QLatin1String("p") || it.value() == QLatin1String("s"))
            << qPrintable(QFileInfo(it.key()).fileName()) << ": \"" << qPrintable(it.value()) << '"';
    EXPECT_EQ(Containers(s->Project.FilePath()), Listed(s->Project));
    EXPECT_EQ(Containers(folders.Select), Listed(s->List));
}

class BindingEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
    QString Root(int AK) const { return Dir.filePath(QStringLiteral("k%1/").arg(AK)); }
    QTemporaryDir Dir;
};

}   // namespace

TEST(BindingEndChild, Run)
{
    // The tests below start this program again with this test alone; on its
    // own it has nothing to do.
    const QString root = qEnvironmentVariable("FX_BINDEND_ROOT");
    if (root.isEmpty())
        return;
    RegisterClasses();
    TFolders folders(root);
    ChildBind();
}

TEST_F(BindingEnd, CancelOrSignalAtEveryReportOfAPictureKeepsIt)
{
    int reports = 0;
    {
        MakeSelection(Root(0), 3);
        reports = RunChild(Root(0), {{QStringLiteral("FX_BINDEND_PICT"), QStringLiteral("2")}}).Reports;
        ASSERT_GE(reports, 12);
    }
    for (const char* stop : {"cancel", "term"}) {
        for (int k = 0; k < reports && !HasFailure(); ++k) {
            SCOPED_TRACE(::testing::Message() << stop << " at report " << k << " of " << reports);
            const QString root = Dir.filePath(QStringLiteral("%1-%2/").arg(QLatin1String(stop)).arg(k));
            const QMap<QString, QByteArray> hashes = MakeSelection(root, 3);
            RunChild(root, {{QStringLiteral("FX_BINDEND_PICT"), QStringLiteral("2")},
                            {QStringLiteral("FX_BINDEND_STOP"), QLatin1String(stop)},
                            {QStringLiteral("FX_BINDEND_AT"), QString::number(k)}});
            CheckStart(root, hashes);
            QDir(root).removeRecursively();
        }
    }
}

TEST_F(BindingEnd, SourceThatCannotBeRemovedGoesAtTheNextStart)
{
    // Cancelled at the third picture: two are bound, the rest stays in the
    // selection, and one call of the binding fails, each call in turn.
    const QMap<QString, QString> cancel = {{QStringLiteral("FX_BINDEND_PICT"), QStringLiteral("3")},
                                           {QStringLiteral("FX_BINDEND_STOP"), QStringLiteral("cancel")},
                                           {QStringLiteral("FX_BINDEND_AT"), QStringLiteral("0")}};
    MakeSelection(Root(0), 4);
    RunChild(Root(0), cancel);
    const int calls = Calls(Root(0));
    ASSERT_GT(calls, 10);
    for (int k = 1; k <= calls && !HasFailure(); ++k) {
        SCOPED_TRACE(::testing::Message() << "call " << k << " of " << calls << " fails");
        const QMap<QString, QByteArray> hashes = MakeSelection(Root(k), 4);
        RunChild(Root(k), cancel, k);
        CheckStart(Root(k), hashes);
        QDir(Root(k)).removeRecursively();
    }
}

TEST_F(BindingEnd, SyncsDoNotGrowWithThePictures)
{
    // A sync costs 5 to 50 ms on the photographers' USB disks and sticks.
    for (const bool noLink : {false, true}) {
        SCOPED_TRACE(noLink ? "without hard links" : "with hard links");
        int syncs[2] = {};
        for (const int picts : {4, 16}) {
            const QString root = Dir.filePath(QStringLiteral("s%1-%2/").arg(noLink).arg(picts));
            MakeSelection(root, picts);
            const TChild c = RunChild(root, {}, 0, noLink);
            syncs[picts == 16] = c.Syncs;
            TFolders folders(root);
            TStarted s;
            EXPECT_EQ(s.Project.Count(), picts);
        }
        EXPECT_GT(syncs[0], 0);
        EXPECT_EQ(syncs[1], syncs[0]) << "4 pictures: " << syncs[0] << " syncs, 16 pictures: " << syncs[1];
    }
}

TEST_F(BindingEnd, NoteIsOnTheDiskBeforeTheProjectFileTakesItsName)
{
    // With hard links nothing else syncs the select folder after the note
    // came into it; a file system that does not keep the order of names
    // (btrfs) could keep the new project file and lose the note.
    const QString root = Root(0);
    MakeSelection(root, 4);
    const QString traceFile = Dir.filePath(QStringLiteral("trace"));
    RunChild(root, {{QStringLiteral("FX_TRACE"), traceFile}});
    QString projectFile, selectFolder;
    {
        TFolders folders(root);
        TProject project;
        project.Init();
        project.SetNr(QString::fromLatin1(Nr));
        projectFile = QDir::cleanPath(project.FileName());
        selectFolder = QDir::cleanPath(folders.Select);
    }
    const QString note = selectFolder + u'/' + QLatin1String(InsertSelectListTask::BindNoteName);
    QFile f(traceFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    qsizetype placed = -1, renamed = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList w = lines[i].split(u' ');
        if (w.value(0) == QLatin1String("link") && QDir::cleanPath(w.value(1)) == note)
            placed = i;
        else if (w.value(0) == QLatin1String("rename") && QDir::cleanPath(w.value(2)) == note)
            placed = i;
        else if (w.value(0) == QLatin1String("rename") && QDir::cleanPath(w.value(2)) == projectFile && placed >= 0 &&
                 renamed < 0)
            renamed = i;
    }
    const std::string trace = lines.join(u'\n').toStdString();
    ASSERT_GE(placed, 0) << "the binding left no note:\n" << trace;
    ASSERT_GT(renamed, placed) << trace;
    bool synced = false;
    for (qsizetype i = placed + 1; i < renamed; ++i) {
        const QStringList w = lines[i].split(u' ');
        synced = synced || w.value(0) == QLatin1String("syncfs") ||
                 (w.value(0) == QLatin1String("fsync") && QDir::cleanPath(w.value(1)) == selectFolder);
    }
    EXPECT_TRUE(synced) << "no sync of the select folder between the note and the project file:\n" << trace;
}

namespace {
// Binds the selection of the started folder up to picture AStopAt
// (counted from 1), which the photographer cancels at its first report.
void BindUpTo(TStarted& AStarted, int AStopAt)
{
    TInsertSelectListTask task;
    task.SetInputList(&AStarted.List);
    task.BindProject(&AStarted.Project);
    task.SetOnProgress([&](TQLCustomTask* ASender, TProgressMode, const QString&, bool& AAbort) {
        if (auto* t = dynamic_cast<TInsertSelPictTask*>(ASender); t && t->Index() + 1 == AStopAt)
            AAbort = true;
    });
    task.Execute();
    AStarted.List.ResetSelectFile();
}

QString NoteOf(const TFolders& AFolders) { return AFolders.Select + QLatin1String(InsertSelectListTask::BindNoteName); }
}   // namespace

TEST_F(BindingEnd, ANoteThatCannotBeFinishedIsSettledOnceAndTheNextBindingWorks)
{
    // What a cut leaves in the note, and what happened to its project since.
    const struct {
        const char* Name;
        QByteArray Note;
        const char* Project;   // "" as it was, "deleted", "moved"
    } cases[] = {
        {"cut before its first line", "", ""},
        {"only the project's number", QByteArray(Nr) + "\n", ""},
        {"of a deleted project", QByteArray(Nr) + "\n1 1\n", "deleted"},
        {"of a moved project", QByteArray(Nr) + "\n1 1\n", "moved"},
    };
    const QString other = QStringLiteral("2026510002");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString root = Dir.filePath(QString::fromLatin1(c.Name).replace(u' ', u'_') + u'/');
        const QMap<QString, QByteArray> hashes = MakeSelection(root, 3);
        TFolders folders(root);
        ASSERT_TRUE(FxTest::WriteFile(NoteOf(folders), c.Note));
        const bool gone = *c.Project != 0;
        if (gone) {
            TProject p;
            p.Init();
            const QString folder = p.GetFilePath(QString::fromLatin1(Nr));
            // its first copy was linked when the cut came
            ASSERT_EQ(::link(QFile::encodeName(folders.Select + QStringLiteral("0001.QBP")).constData(),
                             QFile::encodeName(folder + QStringLiteral("0001.QBP")).constData()),
                      0);
            if (qstrcmp(c.Project, "deleted") == 0)
                ASSERT_TRUE(QDir(folder).removeRecursively());
            else
                ASSERT_TRUE(QDir().rename(folder, root + QStringLiteral("elsewhere")));
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            TStarted s{QString()};
            const QString told = s.Told.join(u'\n');
            EXPECT_FALSE(QFileInfo::exists(NoteOf(folders)));
            // told once which project, only about the note
            const bool named = told.contains(QStringLiteral("Einbindung in das Projekt \"2026 51 0001\""));
            EXPECT_EQ(named, gone && start == 0) << told.toStdString();
            if (!gone) {
                EXPECT_EQ(told.toStdString(), "");
            }
            // the selection keeps what it lists, whole
            ASSERT_EQ(s.List.Count(), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Hash(s.List.GetSelPict(i)->GetFileName()), hashes.value(s.List.GetSelPict(i)->OriginalFileName()));
            EXPECT_EQ(Containers(folders.Select), "0001.QBP 0002.QBP 0003.QBP");
        }
        EXPECT_EQ(QFileInfo::exists(NoteOf(folders) + QStringLiteral(".alt")), gone);
        if (qstrcmp(c.Project, "moved") == 0) {
            EXPECT_TRUE(QFileInfo(root + QStringLiteral("elsewhere/0001.QBP")).isFile());
        }
        // The next binding, into a project that is there.
        TStarted s{QString()};
        if (gone) {
            TProject b;
            b.Init();
            b.SetNr(other);
            QDir().mkpath(b.FilePath());
            b.WriteToFileSafety(b.FileName(), 4096);
            s.Project.Open(other);
        }
        ASSERT_TRUE(s.Project.IsOpen());
        QString error;
        EXPECT_EQ(s.Bind(&error), trOK) << error.toStdString();
        EXPECT_EQ(s.Project.Count(), 3);
        EXPECT_EQ(Containers(folders.Select), "");
        EXPECT_FALSE(QFileInfo::exists(NoteOf(folders)));
    }
}

TEST_F(BindingEnd, ATornCopyOfACutBindingGoesAtTheStartWhateverItsBytes)
{
    // A stick without links after a power cut between a copy's final name
    // and the sync: the project lists pictures 1 and 2, the third's copy
    // has its name but only zeros, and the selection still lists the third
    // with its source whole.
    const QString root = Root(0);
    const QMap<QString, QByteArray> hashes = MakeSelection(root, 3);
    TFolders folders(root);
    {
        TStarted s;
        BindUpTo(s, 3);
        ASSERT_EQ(s.Project.Count(), 2);
        ASSERT_EQ(s.List.Count(), 1);
        const QString source = s.List.GetSelPict(0)->GetFileName();
        const QString torn = s.Project.FilePath() + QStringLiteral("0003.QBP");
        ASSERT_TRUE(FxTest::WriteFile(torn, QByteArray(QFileInfo(source).size(), '\0')));
        ASSERT_TRUE(FxTest::WriteFile(NoteOf(folders), QByteArray(Nr) + "\n" +
                                                           QByteArray::number(s.List.GetSelPict(0)->ID()) + " 3\n"));
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        TStarted s;
        EXPECT_EQ(s.Told.join(u'\n').toStdString(), "");
        EXPECT_EQ(Containers(s.Project.FilePath()), "0001.QBP 0002.QBP");
        EXPECT_FALSE(QFileInfo::exists(NoteOf(folders)));
        ASSERT_EQ(s.List.Count(), 1);
        EXPECT_EQ(Hash(s.List.GetSelPict(0)->GetFileName()), hashes.value(s.List.GetSelPict(0)->OriginalFileName()));
    }
    TStarted s;
    EXPECT_EQ(s.Bind(), trOK);
    EXPECT_EQ(Containers(s.Project.FilePath()), "0001.QBP 0002.QBP 0003.QBP");
}

TEST_F(BindingEnd, ANoteLineIsOnTheDiskBeforeItsCopyTakesItsName)
{
    // Without links every picture is copied. A copy that kept its final
    // name through a power cut while its line of the note did not would be
    // in the project folder with nothing to say whose it is.
    const QString root = Root(0);
    MakeSelection(root, 4);
    const QString traceFile = Dir.filePath(QStringLiteral("trace"));
    RunChild(root, {{QStringLiteral("FX_TRACE"), traceFile}}, 0, true);
    TFolders folders(root);
    TProject project;
    project.Init();
    const QString projectFolder = QDir::cleanPath(project.GetFilePath(QString::fromLatin1(Nr)));
    const QString selectFolder = QDir::cleanPath(folders.Select);
    const QString note = QDir::cleanPath(NoteOf(folders));
    QFile f(traceFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const std::string trace = lines.join(u'\n').toStdString();
    static const QRegularExpression finalName(QStringLiteral("/[0-9]{4}\\.QBP$"));
    bool noteNamed = false, noteSynced = false;
    int copies = 0;
    for (const QString& line : lines) {
        const QStringList w = line.split(u' ');
        if (w.value(0) == QLatin1String("rename") && QDir::cleanPath(w.value(2)) == note)
            noteNamed = true, noteSynced = false;
        else if (noteNamed && (w.value(0) == QLatin1String("syncfs") ||
                               (w.value(0) == QLatin1String("fsync") && QDir::cleanPath(w.value(1)) == selectFolder)))
            noteSynced = true;
        else if (w.value(0) == QLatin1String("rename") && QFileInfo(w.value(2)).path() == projectFolder &&
                 finalName.match(w.value(2)).hasMatch()) {
            ++copies;
            EXPECT_TRUE(noteSynced) << "a copy took its name before the note naming it was on the disk: "
                                    << line.toStdString() << "\n" << trace;
        }
    }
    EXPECT_EQ(copies, 4) << trace;
}
