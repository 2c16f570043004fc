// Binding the selection, deleting a group of the project and exporting
// projects, each killed (SIGKILL, as a power cut does it) just before every
// one of its file-changing calls in turn, and each with one call failing
// (a flaky disk) or every write failing from one call on (a full disk), at
// every call in turn; the binding also on a file system without hard links
// and with "use once more". The task runs in a child (this program again,
// with the kill library preloaded); afterwards the program's start runs on
// the folder, and every picture must be in exactly one place with its
// container intact, with nothing to tell, a task that did not end as it
// should must have said so, and the task must be able to run again to its
// end.
#include "Data/Task/InsertSelectListTask.h"
#include "Data/Task/MisbehavingDiskChild.h"
#include "Data/Task/ProjectExportTask.h"
#include "Data/Task/SelectionStart.h"
#include "QLib/RTL/RtlStringList.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

const char* const Numbers[] = {"2026510001", "2026510002", "2026510003"};
constexpr int BindPicts = 24;

using MisbehavingDisk::Hash;
using MisbehavingDisk::RegisterClasses;

struct TFolders : MisbehavingDisk::TFolders {
    using MisbehavingDisk::TFolders::TFolders;
    bool AskYesNo(const QString&) override { return true; }
};

QByteArray ReadAll(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void CopyTree(const QString& AFrom, const QString& ATo)
{
    QDirIterator it(AFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString to = ATo + f.mid(AFrom.length());
        QDir().mkpath(QFileInfo(to).path());
        ASSERT_TRUE(QFile::copy(f, to)) << qPrintable(f);
    }
    QDir().mkpath(ATo + QStringLiteral("Select"));
}

// A selection of APicts pictures in groups "1a" and "2b" for the project
// ANr, on disk as the program leaves it: project file, selection file, base
// data and containers. With ADiscarded the last of them is discarded.
void MakeSelection(const QString& ANr, int APicts, bool ADiscarded = false)
{
    TProject project;
    project.Init();
    project.SetNr(ANr);
    project.SetOrderKind(TOrderKind::okStandard);
    QDir().mkpath(project.FilePath());
    project.WriteToFileSafety(project.FileName(), 4096);
    TInputList list;
    list.Init();
    list.SetOrderKind(TOrderKind::okStandard);
    list.OnProjectPath = [&project] { return project.FilePath(); };
    list.NewProject(ANr);
    TPose* pose = list.PoseList()->GetOrAdd(QStringLiteral("Einzel"));
    for (int i = 0; i < APicts; ++i) {
        TSelPict* p = list.AddSelPict();
        p->SetState(TSelPictState::sp_Input);
        p->SetSelImportState(TSelImportState::sisReady);
        p->SetGroup(i % 2 ? QStringLiteral("2b") : QStringLiteral("1a"));
        p->SetOriginalFileName(QStringLiteral("/card/%1/IMG_%2.JPG").arg(ANr).arg(i, 4, 10, QLatin1Char('0')));
        QLib4GraphicUtils::TBitmap32 b(24, 16);
        b.Clear(0xFF000000u | uint32_t(i * 97 + 11));
        p->WriteToQBPFile(b);
        p->SetPose(pose);
        p->SetCancel(ADiscarded && i == APicts - 1);
    }
    list.SetState(SelConst::TInputState::is_Select);
    list.WriteBaseData(project.FilePath());
}

// The selection as the program's start reopens it, cut-off binding
// included, and the project open; what the start and the open told.
struct TReopened {
    TInputList List;
    TProject Project;
    QStringList Told;
    explicit TReopened(const QString& ANr)
    {
        List.Init();
        Project.Init();
        List.OnProjectPath = [this] { return Project.FilePath(); };
        Project.OnDamagedFile = [this](const QString& AText) { Told << AText; };
        const SelectionStart::TReopened r = SelectionStart::Reopen(List, Project);
        if (!r.Told.isEmpty())
            Told << r.Told;
        // Without a selection the photographer opens the project.
        if (!r.Selection)
            Project.Open(ANr);
        List.SetOrderKind(Project.OrderKind());
        List.ReadBaseData(Project.FilePath());
    }
    TTaskResult Bind(QString* AError = nullptr, bool AUseOnceMore = false)
    {
        TInsertSelectListTask task;
        task.SetInputList(&List);
        task.BindProject(&Project);
        task.SetUseOnceMore(AUseOnceMore);
        const TTaskResult r = task.Execute();
        if (AError)
            *AError = task.ErrorMsg();
        List.ResetSelectFile();
        return r;
    }
};

// Every original picture by name: where it is, "p" project or "s"
// selection, once for each place that holds it with the right container.
QMap<QString, QString> Places(const TSelPictList& AList, const char* APlace, const QMap<QString, QByteArray>& AHashes,
                              QMap<QString, QString> APlaces = {})
{
    for (int i = 0; i < AList.Count(); ++i) {
        const TSelPict* p = AList.GetSelPict(i);
        if (!AHashes.contains(p->OriginalFileName()))
            continue;   // a picture these places are not kept for (discarded)
        const bool intact = Hash(p->GetFileName()) == AHashes.value(p->OriginalFileName());
        APlaces[p->OriginalFileName()] += QLatin1String(intact ? APlace : "!");
    }
    return APlaces;
}

std::string Text(const QMap<QString, QString>& APlaces)
{
    QStringList r;
    for (auto it = APlaces.begin(); it != APlaces.end(); ++it)
        r << QFileInfo(it.key()).fileName() + u'=' + it.value();
    return r.join(u' ').toStdString();
}

std::string Containers(const QString& AFolder)
{
    return QDir(AFolder).entryList({QStringLiteral("*.QBP*")}, QDir::Files, QDir::Name).join(u' ').toStdString();
}

std::string ListedContainers(const TSelPictList& AProject)
{
    QStringList r;
    for (int i = 0; i < AProject.Count(); ++i)
        r << QFileInfo(AProject.GetSelPict(i)->GetFileName()).fileName();
    r.sort();
    return r.join(u' ').toStdString();
}

// ---- the tasks as the child runs them --------------------------------------

// Whether the task and every step below it ended as they should: the
// error list after the progress dialog shows each step that did not.
bool EndedWell(const TQLCustomTask& ATask)
{
    if (ATask.TaskResult() != trOK && ATask.TaskResult() != trNone)
        return false;
    for (int i = 0; i < ATask.Count(); ++i)
        if (!EndedWell(*ATask.Items(i)))
            return false;
    return true;
}

// Each gives true when the task reported that it ended as it should.
bool ChildBind(const QString& ARoot, bool AUseOnceMore)
{
    TFolders folders(ARoot);
    TReopened r(QString::fromLatin1(Numbers[0]));
    const bool ok = r.Bind(nullptr, AUseOnceMore) == trOK;
    // The automatic save that follows writes what memory holds.
    try {
        r.Project.AutoSave();
    } catch (const Exception&) {
    }
    return ok;
}

bool ChildDelete(const QString& ARoot)
{
    TFolders folders(ARoot);
    TProject project;
    project.Init();
    project.Open(QString::fromLatin1(Numbers[0]));
    TDataObject* group = project.Data()->FindByShortName(QStringLiteral("2b"));
    if (!group)
        std::exit(3);
    TDataObject* parent = group->ParentObject();
    group->DeleteWithPict();
    parent->Delete(parent->IndexOf(group));
    project.AutoSave();
    return true;
}

bool ChildExport(const QString& ARoot)
{
    TFolders folders(ARoot);
    TStringList files;
    for (const char* nr : Numbers) {
        TProject p;
        p.Init();
        files.Add(p.GetFileName(QString::fromLatin1(nr)));
    }
    TProjectListExportTask task(&files, ARoot + QStringLiteral("Export/"));
    return task.Execute() == trOK && EndedWell(task);
}

// Opens the damaged project and closes it, as a look at it does.
bool ChildDamaged(const QString& ARoot)
{
    TFolders folders(ARoot);
    TProject project;
    project.Init();
    project.Open(QString::fromLatin1(Numbers[0]));
    project.Close();
    return true;
}

// How the child's disk misbehaves: the kill library's variable that takes
// the call's number, and whether the folder has no hard links.
struct TMode {
    const char* AtCall;
    bool NoLink;
    bool FailRename = false;   // on a full disk the renames fail too
    bool UseOnceMore = false;  // the binding keeps the selection
};
const TMode Kill{"FX_KILL_AT", false};
const TMode KillNoLink{"FX_KILL_AT", true};
const TMode KillUseOnceMore{"FX_KILL_AT", false, false, true};
const TMode FailOnce{"FX_FAIL_ONCE", false};
const TMode FailFrom{"FX_FAIL_FROM", false};
const TMode FailFromRenames{"FX_FAIL_FROM", false, true};

// What a child run ended with.
struct TRun {
    int Calls = 0;           // counted calls of the run
    bool Ended = false;      // not killed
    bool ReportedOK = false; // the task said it ended as it should
};

// Where the child's renames, links, syncs and failed call are traced.
QString TraceFile(const QString& ARoot) { return QDir::cleanPath(ARoot + QStringLiteral("../trace")); }

// Whether the child's run failed a sync of AFolder.
bool FolderSyncFailed(const QString& ARoot, const QString& AFolder)
{
    const QStringList lines = QString::fromUtf8(ReadAll(TraceFile(ARoot))).split(u'\n', Qt::SkipEmptyParts);
    return lines.contains(QStringLiteral("fsync ") + QDir::cleanPath(AFolder) + QStringLiteral(" failed"));
}

// Runs the task in a child whose disk misbehaves at the call AAt (0: not
// at all).
TRun RunChild(const char* ATask, const QString& ARoot, const TMode& AMode, int AAt)
{
    // Named without the folder's prefix: the library tells its folder by
    // the name, and the result must not meet a failing disk.
    const QString count = QDir::cleanPath(ARoot + QStringLiteral("../count"));
    const QString result = QDir::cleanPath(ARoot + QStringLiteral("../result"));
    QFile::remove(count);
    QFile::remove(result);
    QFile::remove(TraceFile(ARoot));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FX_POWERCUT_TASK"), QString::fromLatin1(ATask));
    env.insert(QStringLiteral("FX_POWERCUT_ROOT"), ARoot);
    env.insert(QStringLiteral("FX_POWERCUT_RESULT"), result);
    if (AMode.FailRename)
        env.insert(QStringLiteral("FX_FAIL_RENAME"), QStringLiteral("1"));
    if (AMode.UseOnceMore)
        env.insert(QStringLiteral("FX_POWERCUT_KEEP"), QStringLiteral("1"));
    env.insert(QStringLiteral("FX_TRACE"), TraceFile(ARoot));
    QProcess child;
    MisbehavingDisk::RunChildTest(child, env, "PowerCutChild.Run", ARoot, AMode.AtCall, AAt, AMode.NoLink, count);
    child.readAllStandardOutput();
    TRun run;
    const bool killMode = qstrcmp(AMode.AtCall, "FX_KILL_AT") == 0;
    if (killMode && AAt > 0) {
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "not killed at " << AAt;
        return run;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    run.Ended = true;
    QFile c(count);
    c.open(QIODevice::ReadOnly);
    run.Calls = c.readAll().trimmed().toInt();
    QFile r(result);
    EXPECT_TRUE(r.open(QIODevice::ReadOnly)) << "no result";
    run.ReportedOK = r.readAll().trimmed() == "ok";
    return run;
}

class PowerCut : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }

    QString Root(int AK) const { return Dir.filePath(QStringLiteral("k%1/").arg(AK)); }
    QString Template() const { return Dir.filePath(QStringLiteral("template")); }

    // Every moment of the task: the undisturbed run first, then one with
    // the disk misbehaving at each of its calls, each on a fresh copy of the
    // template. The check learns whether the task said it ended as it
    // should (false when it was killed).
    template <typename Check>
    void KillEverywhere(const char* ATask, const Check& ACheck, const TMode& AMode = Kill)
    {
        CopyTree(Template(), Dir.filePath(QStringLiteral("k0")));
        const TRun first = RunChild(ATask, Root(0), AMode, 0);
        ASSERT_GT(first.Calls, 5);
        {
            SCOPED_TRACE("undisturbed");
            EXPECT_TRUE(first.ReportedOK);
            ACheck(Root(0), first.ReportedOK);
        }
        QDir(Root(0)).removeRecursively();
        for (int k = 1; k <= first.Calls && !HasFatalFailure(); ++k) {
            SCOPED_TRACE(::testing::Message() << AMode.AtCall << (AMode.NoLink ? " without links" : "")
                                              << (AMode.FailRename ? " with failing renames" : "") << " at call "
                                              << k << " of " << first.Calls);
            CopyTree(Template(), Dir.filePath(QStringLiteral("k%1").arg(k)));
            const TRun run = RunChild(ATask, Root(k), AMode, k);
            ACheck(Root(k), run.ReportedOK);
            QDir(Root(k)).removeRecursively();
            if (::testing::Test::HasFailure())
                break;   // one moment's report is enough to read
        }
    }

    QTemporaryDir Dir;
};

}   // namespace

TEST(PowerCutChild, Run)
{
    // The power-cut tests start this program again with this test alone; on
    // its own, outside such a run, it has nothing to do.
    const QByteArray task = qgetenv("FX_POWERCUT_TASK");
    if (task.isEmpty())
        return;
    RegisterClasses();
    const QString root = qEnvironmentVariable("FX_POWERCUT_ROOT");
    QString result = QStringLiteral("ok");
    try {
        const bool ok = task == "bind"      ? ChildBind(root, !qEnvironmentVariableIsEmpty("FX_POWERCUT_KEEP"))
                        : task == "delete"  ? ChildDelete(root)
                        : task == "damaged" ? ChildDamaged(root)
                                            : ChildExport(root);
        if (!ok)
            result = QStringLiteral("error");
    } catch (const std::exception& e) {
        result = QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
    QFile out(qEnvironmentVariable("FX_POWERCUT_RESULT"));
    if (out.open(QIODevice::WriteOnly))
        out.write(result.toUtf8());
}

// A selection of APicts pictures in the template, the last one discarded;
// the containers' hashes of the others by original file name.
QMap<QString, QByteArray> BindTemplate(const QString& ATemplate, int APicts)
{
    const QString nr = QString::fromLatin1(Numbers[0]);
    QMap<QString, QByteArray> hashes;
    TFolders folders(ATemplate + u'/');
    MakeSelection(nr, APicts + 1, true);
    TReopened r(nr);
    EXPECT_EQ(r.List.Count(), APicts + 1);
    for (int i = 0; i < r.List.Count(); ++i)
        if (!r.List.GetSelPict(i)->Cancel())
            hashes[r.List.GetSelPict(i)->OriginalFileName()] = Hash(r.List.GetSelPict(i)->GetFileName());
    return hashes;
}

std::string Unplaced(const QString& AFolder)
{
    const QString folder = TSelPictList::UnplacedFolder(AFolder);
    return QFileInfo::exists(folder) ? folder.toStdString() : std::string();
}

// A binding that said it ended left nothing to remove. After a start on the
// folder, which tells nothing, every picture is in exactly one place, the
// discarded one in the selection with its container or nowhere; a binding
// that said it ended bound them all; and binding again binds them all once
// and empties the select folder. With AUseOnceMore the selection keeps every
// picture, the project holds all of them or none, and the next binding
// goes into another project.
void CheckBinding(const QString& ARoot, bool AReportedOK, const QMap<QString, QByteArray>& AHashes,
                  bool AUseOnceMore = false)
{
    const QString nr = QString::fromLatin1(Numbers[0]);
    TFolders folders(ARoot);
    // A binding that said it ended removed all it let go (the note may
    // stay when it alone would not go; it names nothing left then).
    if (AReportedOK && !AUseOnceMore) {
        EXPECT_EQ(Containers(folders.Select), "");
    }
    std::unique_ptr<TReopened> r;
    ASSERT_NO_THROW(r = std::make_unique<TReopened>(nr));
    EXPECT_EQ(r->Told.join(u'\n').toStdString(), "");
    // The start finished what the cut binding noted.
    const QString select = QFileInfo(r->List.FileName()).path() + u'/';
    EXPECT_FALSE(QFileInfo::exists(select + QLatin1String(InsertSelectListTask::BindNoteName)));
    EXPECT_EQ(Unplaced(select), "");
    EXPECT_EQ(Unplaced(r->Project.FilePath()), "");
    EXPECT_EQ(Containers(r->Project.FilePath()), ListedContainers(r->Project));
    int discarded = 0;
    for (int i = 0; i < r->List.Count(); ++i)
        if (const TSelPict* p = r->List.GetSelPict(i); p->Cancel()) {
            ++discarded;
            EXPECT_TRUE(QFileInfo(p->GetFileName()).isFile()) << "the discarded picture lost its container";
        }
    EXPECT_EQ(Containers(select), ListedContainers(r->List));
    EXPECT_LE(discarded, 1);
    const QMap<QString, QString> places = Places(r->List, "s", AHashes, Places(r->Project, "p", AHashes));
    ASSERT_EQ(places.size(), AHashes.size());
    if (!AUseOnceMore) {
        EXPECT_EQ(r->Project.Count() + r->List.Count() - discarded, AHashes.size());
    }
    for (auto it = places.begin(); it != places.end(); ++it)
        if (AUseOnceMore)
            EXPECT_TRUE(it.value() == QLatin1String("s") || it.value() == QLatin1String("ps"))
                << qPrintable(it.key()) << ": " << qPrintable(it.value());
        else
            EXPECT_TRUE(it.value() == QLatin1String("p") || it.value() == QLatin1String("s"))
                << qPrintable(it.key()) << ": " << qPrintable(it.value());
    if (AUseOnceMore) {
        EXPECT_TRUE(r->Project.Count() == 0 || r->Project.Count() == AHashes.size()) << r->Project.Count();
        EXPECT_EQ(r->List.Count(), AHashes.size() + 1);
    } else if (AReportedOK) {
        EXPECT_EQ(r->List.Count(), 0);
    }
    QString target = nr;
    if (AUseOnceMore) {
        // The kept selection goes into the next project.
        r->Project.Close();
        r->Project.Init();
        r->Project.New(QString::fromLatin1(Numbers[1]));
        target = r->Project.Nr();
    }
    // What was cut off binds now, with nothing in the way.
    QString error;
    EXPECT_EQ(r->Bind(&error), trOK) << qPrintable(error);
    TProject saved;
    saved.Init();
    saved.Open(target);
    QMap<QString, QString> all;
    for (const QString& k : AHashes.keys())
        all[k] = QStringLiteral("p");
    EXPECT_EQ(Text(Places(saved, "p", AHashes)), Text(all));
    EXPECT_EQ(saved.Count(), AHashes.size());
    EXPECT_EQ(Containers(saved.FilePath()), ListedContainers(saved));
    EXPECT_FALSE(QFileInfo::exists(r->List.FileName()));
    // Every source went with its picture, the discarded one's container
    // with it, and nothing else was there.
    EXPECT_EQ(Containers(select), "");
    EXPECT_FALSE(QFileInfo::exists(select + QLatin1String(InsertSelectListTask::BindNoteName)));
}

TEST_F(PowerCut, BindingKeepsEveryPictureInExactlyOnePlace)
{
    const QMap<QString, QByteArray> hashes = BindTemplate(Template(), BindPicts);
    KillEverywhere("bind", [&](const QString& ARoot, bool AReportedOK) { CheckBinding(ARoot, AReportedOK, hashes); });
}

TEST_F(PowerCut, BindingWithoutHardLinksCopiesSafely)
{
    // USB disks and memory cards (vfat, exFAT) refuse every link.
    const QMap<QString, QByteArray> hashes = BindTemplate(Template(), 8);
    KillEverywhere("bind", [&](const QString& ARoot, bool AReportedOK) { CheckBinding(ARoot, AReportedOK, hashes); },
                   KillNoLink);
}

TEST_F(PowerCut, BindingForUseOnceMoreKeepsTheSelectionWhole)
{
    const QMap<QString, QByteArray> hashes = BindTemplate(Template(), 6);
    KillEverywhere("bind",
                   [&](const QString& ARoot, bool AReportedOK) { CheckBinding(ARoot, AReportedOK, hashes, true); },
                   KillUseOnceMore);
}

TEST_F(PowerCut, BindingOnAFailingDiskLosesNothing)
{
    const QMap<QString, QByteArray> hashes = BindTemplate(Template(), 4);
    for (const TMode& mode : {FailOnce, FailFrom})
        KillEverywhere("bind", [&](const QString& ARoot, bool AReportedOK) { CheckBinding(ARoot, AReportedOK, hashes); },
                       mode);
}

// Twelve pictures bound, half of them in group "2b".
QMap<QString, QByteArray> DeleteTemplate(const QString& ATemplate)
{
    const QString nr = QString::fromLatin1(Numbers[0]);
    QMap<QString, QByteArray> hashes;
    TFolders folders(ATemplate + u'/');
    MakeSelection(nr, 12);
    TReopened r(nr);
    for (int i = 0; i < r.List.Count(); ++i)
        hashes[r.List.GetSelPict(i)->OriginalFileName()] = Hash(r.List.GetSelPict(i)->GetFileName());
    EXPECT_EQ(r.Bind(), trOK);
    EXPECT_EQ(r.Project.Count(), 12);
    return hashes;
}

// Either all twelve pictures or the six of "1a" once the project file is
// written, each with its container; a deletion that said it ended left six.
// A failed sync of the folder after the new project file took its name is
// a failed save: a power cut may then bring the old file back, which still
// finds every container it lists. Deleting again then leaves six.
void CheckDeletion(const QString& ARoot, bool AReportedOK, const QMap<QString, QByteArray>& AHashes,
                   const QString& ATemplate)
{
    // a copy cut off must leave no name that nothing would ever remove
    QDirIterator all(ARoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_FALSE(QFileInfo(all.next()).fileName().startsWith(QLatin1String("qt_temp."))) << qPrintable(all.filePath());
    const QString nr = QString::fromLatin1(Numbers[0]);
    TFolders folders(ARoot);
    TProject project;
    project.Init();
    if (FolderSyncFailed(ARoot, project.GetFilePath(nr))) {
        EXPECT_FALSE(AReportedOK) << "the deletion took a failed sync of the project folder for a save";
        const QString file = project.GetFileName(nr);
        ASSERT_TRUE(QFile::remove(file) && QFile::copy(ATemplate + file.mid(ARoot.size() - 1), file));
    }
    ASSERT_NO_THROW(project.Open(nr));
    const QMap<QString, QString> places = Places(project, "p", AHashes);
    const int expected = places.size();
    EXPECT_TRUE(expected == 12 || expected == 6) << expected;
    if (AReportedOK) {
        EXPECT_EQ(expected, 6);
    }
    for (auto it = places.begin(); it != places.end(); ++it)
        EXPECT_EQ(it.value().toStdString(), "p") << qPrintable(it.key());
    TDataObject* group = project.Data()->FindByShortName(QStringLiteral("2b"));
    EXPECT_EQ(group != nullptr, expected == 12);
    EXPECT_EQ(Containers(project.FilePath()), ListedContainers(project));
    if (group) {
        TDataObject* parent = group->ParentObject();
        group->DeleteWithPict();
        parent->Delete(parent->IndexOf(group));
        EXPECT_NO_THROW(project.AutoSave());
    }
    TProject saved;
    saved.Init();
    saved.Open(nr);
    EXPECT_EQ(Places(saved, "p", AHashes).size(), 6);
    EXPECT_EQ(Containers(saved.FilePath()), ListedContainers(saved));
}

TEST_F(PowerCut, DeletingAGroupLeavesNoPersonWithoutPicture)
{
    const QMap<QString, QByteArray> hashes = DeleteTemplate(Template());
    for (const TMode& mode : {Kill, KillNoLink})
        KillEverywhere("delete",
                       [&](const QString& ARoot, bool AReportedOK) {
                           CheckDeletion(ARoot, AReportedOK, hashes, Template());
                       },
                       mode);
}

TEST_F(PowerCut, DeletingOnAFailingDiskLosesNothing)
{
    const QMap<QString, QByteArray> hashes = DeleteTemplate(Template());
    for (const TMode& mode : {FailOnce, FailFrom, FailFromRenames})
        KillEverywhere("delete",
                       [&](const QString& ARoot, bool AReportedOK) {
                           CheckDeletion(ARoot, AReportedOK, hashes, Template());
                       },
                       mode);
}

// Three projects of APicts pictures each.
QMap<QString, QByteArray> ExportTemplate(const QString& ATemplate, int APicts)
{
    QMap<QString, QByteArray> hashes;
    TFolders folders(ATemplate + u'/');
    for (const char* nr : Numbers) {
        MakeSelection(QString::fromLatin1(nr), APicts);
        TReopened r(QString::fromLatin1(nr));
        for (int i = 0; i < r.List.Count(); ++i)
            hashes[r.List.GetSelPict(i)->OriginalFileName()] = Hash(r.List.GetSelPict(i)->GetFileName());
        EXPECT_EQ(r.Bind(), trOK);
    }
    return hashes;
}

// The source projects are untouched; a project file in the export is
// whole, and so is all it lists; an export that said it ended holds all
// three. A second export takes over what a cut-off one left.
void CheckExport(const QString& ARoot, bool AReportedOK, const QMap<QString, QByteArray>& AHashes)
{
    TFolders folders(ARoot);
    const QString projectRoot = folders.Data + QStringLiteral("Project/");
    const QString exportRoot = ARoot + QStringLiteral("Export/");
    auto check = [&](bool AAllThere) {
        for (const char* nr : Numbers) {
            SCOPED_TRACE(nr);
            TProject source;
            source.Init();
            ASSERT_NO_THROW(source.Open(QString::fromLatin1(nr)));
            const QMap<QString, QString> places = Places(source, "p", AHashes);
            EXPECT_EQ(places.size(), AHashes.size() / 3);
            for (auto it = places.begin(); it != places.end(); ++it)
                EXPECT_EQ(it.value().toStdString(), "p") << qPrintable(it.key());
            const QString folder = exportRoot + source.FilePath().mid(projectRoot.length());
            const QString prj = folder + QFileInfo(source.FileName()).fileName();
            if (!QFileInfo::exists(prj)) {
                EXPECT_FALSE(AAllThere);
                continue;
            }
            TProject exported;
            exported.Init();
            EXPECT_NO_THROW(exported.ReadFromFile(prj, 4096));
            ASSERT_EQ(exported.Count(), source.Count());
            for (int i = 0; i < source.Count(); ++i) {
                const QString name = QFileInfo(source.GetSelPict(i)->GetFileName()).fileName();
                const QByteArray want = Hash(source.GetSelPict(i)->GetFileName()).toHex();
                EXPECT_EQ(Hash(folder + name).toHex().toStdString(), want.toStdString()) << qPrintable(name);
            }
        }
    };
    check(AReportedOK);
    // A project the first run exported whole is refused as a target that
    // is not empty; the rest is the second run's.
    ChildExport(ARoot);
    check(true);
}

TEST_F(PowerCut, ExportLeavesNoHalfProjectAndRunsAgain)
{
    const QMap<QString, QByteArray> hashes = ExportTemplate(Template(), 3);
    KillEverywhere("export", [&](const QString& ARoot, bool AReportedOK) { CheckExport(ARoot, AReportedOK, hashes); });
}

TEST_F(PowerCut, ExportOnAFailingDiskLosesNothing)
{
    const QMap<QString, QByteArray> hashes = ExportTemplate(Template(), 2);
    for (const TMode& mode : {FailOnce, FailFrom})
        KillEverywhere("export", [&](const QString& ARoot, bool AReportedOK) { CheckExport(ARoot, AReportedOK, hashes); },
                       mode);
}

// A project of ten pictures whose file lists the first four and goes on
// with what the longer version left behind its data; the file as found and
// every container's hash by its name.
struct TDamaged {
    QByteArray Found;
    QMap<QString, QByteArray> Hashes;
};
TDamaged DamagedTemplate(const QString& ATemplate)
{
    TFolders folders(ATemplate + u'/');
    TProject project;
    project.Init();
    project.New(QString::fromLatin1(Numbers[0]));
    const QString file = project.FileName();
    TDamaged r;
    QByteArray shorter;
    for (int i = 0; i < 10; ++i) {
        TSelPict* p = project.AddSelPict();
        QLib4GraphicUtils::TBitmap32 b(24, 16);
        b.Clear(0xFF000000u | uint32_t(i * 89 + 5));
        p->WriteToQBPFile(b);
        r.Hashes[QFileInfo(p->GetFileName()).fileName()] = Hash(p->GetFileName());
        if (i == 3) {
            project.AutoSave();
            shorter = ReadAll(file);
        }
    }
    project.Close();
    const QByteArray longer = ReadAll(file);
    r.Found = shorter + longer.mid(shorter.size());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(r.Found) == r.Found.size());
    return r;
}

// Every container stays as it was through the look and through two more
// opens and closes, in the folder or set aside whole beside it; the file as
// found survives, under its name or as the kept copy. Each open names the
// six pictures the file does not until an open of the whole file sets them
// aside and says so; the opens after that say nothing.
void CheckDamaged(const QString& ARoot, const TDamaged& ATemplate)
{
    TFolders folders(ARoot);
    bool setAside = false, named = false;
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        TProject project;
        project.Init();
        const QString file = project.GetFileName(QString::fromLatin1(Numbers[0]));
        const QString folder = QFileInfo(file).path() + u'/';
        QStringList found, made;
        for (const QString& in : {folder, TSelPictList::UnplacedFolder(folder)})
            for (const QString& f : QDir(in).entryList({QStringLiteral("*.QBP")}, QDir::Files, QDir::Name))
                found << f + u'=' + QString::fromLatin1(Hash(in + f).toHex());
        found.sort();
        for (auto it = ATemplate.Hashes.begin(); it != ATemplate.Hashes.end(); ++it)
            made << it.key() + u'=' + QString::fromLatin1(it.value().toHex());
        EXPECT_EQ(found.join(u' ').toStdString(), made.join(u' ').toStdString());
        const QString kept = TProject::KeptCopyName(file);
        EXPECT_TRUE(ReadAll(file) == ATemplate.Found || ReadAll(kept) == ATemplate.Found);
        if (QFileInfo::exists(kept)) {
            EXPECT_EQ(ReadAll(kept), ATemplate.Found);
        }
        if (open == 2)
            break;
        QString told;
        project.OnDamagedFile = [&told](const QString& AText) { told = AText; };
        ASSERT_NO_THROW(project.Open(QString::fromLatin1(Numbers[0])));
        EXPECT_EQ(project.Count(), 4);
        if (setAside) {
            EXPECT_EQ(told.toStdString(), "");
        } else {
            EXPECT_TRUE(told.contains(QStringLiteral("6 Bilddateien"))) << told.toStdString();
        }
        named = named || !told.isEmpty();
        setAside = setAside || told.contains(TSelPictList::UnplacedFolder(folder));
        EXPECT_NO_THROW(project.Close());
    }
    EXPECT_TRUE(named);
}

TEST_F(PowerCut, ADamagedProjectOnAFailingDiskKeepsEveryContainer)
{
    const TDamaged damaged = DamagedTemplate(Template());
    KillEverywhere("damaged", [&](const QString& ARoot, bool) { CheckDamaged(ARoot, damaged); }, FailOnce);
}
