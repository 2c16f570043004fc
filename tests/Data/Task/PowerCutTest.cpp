// Binding the selection, deleting a group of the project and exporting
// projects, each killed (SIGKILL, as a power cut does it) just before every
// one of its file-changing calls in turn. The task runs in a child (this
// program again, with the kill library preloaded); afterwards the folder is
// opened as a start of the program opens it, and every picture must be in
// exactly one place with its container intact, and the task must be able
// to run again to its end.
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Data/Task/ProjectExportTask.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/RTL/RtlStringList.h"
#include "support/TestProgramState.h"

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

void RegisterClasses()
{
    QLNode::RegisterClasses();
    QSCommon::RegisterClasses();
    Pose::RegisterClasses();
    SelPict::RegisterClasses();
    InputList::RegisterClasses();
    Project::RegisterClasses();
}

struct TFolders : FxTest::TTestProgramState {
    explicit TFolders(const QString& ARoot)
    {
        Data = ARoot + QStringLiteral("Data/");
        Select = ARoot + QStringLiteral("Select/");
        Rendering.ViewSize = 16;
        Rendering.PreviewSize = 8;
        QDir().mkpath(Select);
    }
    bool AskYesNo(const QString&) override { return true; }
};

QByteArray Hash(const QString& AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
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
// data and containers.
void MakeSelection(const QString& ANr, int APicts)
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
    }
    list.SetState(SelConst::TInputState::is_Select);
    list.WriteBaseData(project.FilePath());
}

// The selection as the program reopens it at a start, cut-off binding
// included.
struct TReopened {
    TInputList List;
    TProject Project;
    explicit TReopened(const QString& ANr)
    {
        List.Init();
        Project.Init();
        List.OnProjectPath = [this] { return Project.FilePath(); };
        if (QFileInfo::exists(List.FileName())) {
            List.ReadFromFile(List.FileName(), 4096);
            List.SetState(SelConst::TInputState::is_Select);
            Project.Open(ANr);
            InsertSelectListTask::FinishCutBinding(&List, &Project);
        } else {
            InsertSelectListTask::FinishCutBinding(&List, nullptr);
            List.SetState(SelConst::TInputState::is_None);
            Project.Open(ANr);
        }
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

std::string ListedContainers(const TProject& AProject)
{
    QStringList r;
    for (int i = 0; i < AProject.Count(); ++i)
        r << QFileInfo(AProject.GetSelPict(i)->GetFileName()).fileName();
    r.sort();
    return r.join(u' ').toStdString();
}

// ---- the tasks as the child runs them --------------------------------------

void ChildBind(const QString& ARoot)
{
    TFolders folders(ARoot);
    TReopened r(QString::fromLatin1(Numbers[0]));
    r.Bind();
}

void ChildDelete(const QString& ARoot)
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
}

void ChildExport(const QString& ARoot)
{
    TFolders folders(ARoot);
    TStringList files;
    for (const char* nr : Numbers) {
        TProject p;
        p.Init();
        files.Add(p.GetFileName(QString::fromLatin1(nr)));
    }
    TProjectListExportTask task(&files, ARoot + QStringLiteral("Export/"));
    task.Execute();
}

// Runs the task in a child killed at the call AKillAt (0: not killed);
// gives the number of file-changing calls of an unkilled run.
int RunChild(const char* ATask, const QString& ARoot, int AKillAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FX_POWERCUT_TASK"), QString::fromLatin1(ATask));
    env.insert(QStringLiteral("FX_POWERCUT_ROOT"), ARoot);
    env.insert(QStringLiteral("FX_KILL_DIR"), ARoot);
    env.insert(QStringLiteral("FX_KILL_AT"), QString::number(AKillAt));
    env.insert(QStringLiteral("FX_KILL_COUNT"), ARoot + QStringLiteral("../count"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FX_KILLATCALL_LIB));
    // The sanitizers' runtime would otherwise insist on coming first.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PowerCutChild.Run")});
    EXPECT_TRUE(child.waitForFinished(60000));
    child.readAllStandardOutput();
    if (AKillAt > 0) {
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "not killed at " << AKillAt;
        return 0;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    QFile count(ARoot + QStringLiteral("../count"));
    count.open(QIODevice::ReadOnly);
    return count.readAll().trimmed().toInt();
}

class PowerCut : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }

    QString Root(int AK) const { return Dir.filePath(QStringLiteral("k%1/").arg(AK)); }
    QString Template() const { return Dir.filePath(QStringLiteral("template")); }

    // Every moment of the task: the unkilled run first, then one kill
    // before each of its calls, each on a fresh copy of the template.
    template <typename Check>
    void KillEverywhere(const char* ATask, const Check& ACheck)
    {
        CopyTree(Template(), Dir.filePath(QStringLiteral("k0")));
        const int calls = RunChild(ATask, Root(0), 0);
        ASSERT_GT(calls, 5);
        {
            SCOPED_TRACE("not killed");
            ACheck(Root(0), true);
        }
        for (int k = 1; k <= calls && !HasFatalFailure(); ++k) {
            SCOPED_TRACE(::testing::Message() << "killed before call " << k << " of " << calls);
            CopyTree(Template(), Dir.filePath(QStringLiteral("k%1").arg(k)));
            RunChild(ATask, Root(k), k);
            ACheck(Root(k), false);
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
    if (task == "bind")
        ChildBind(root);
    else if (task == "delete")
        ChildDelete(root);
    else if (task == "export")
        ChildExport(root);
}

TEST_F(PowerCut, BindingKeepsEveryPictureInExactlyOnePlace)
{
    const QString nr = QString::fromLatin1(Numbers[0]);
    QMap<QString, QByteArray> hashes;
    {
        TFolders folders(Template() + u'/');
        MakeSelection(nr, BindPicts);
        TReopened r(nr);
        ASSERT_EQ(r.List.Count(), BindPicts);
        for (int i = 0; i < r.List.Count(); ++i)
            hashes[r.List.GetSelPict(i)->OriginalFileName()] = Hash(r.List.GetSelPict(i)->GetFileName());
    }
    KillEverywhere("bind", [&](const QString& ARoot, bool AComplete) {
        TFolders folders(ARoot);
        TReopened r(nr);
        const QMap<QString, QString> places = Places(r.List, "s", hashes, Places(r.Project, "p", hashes));
        ASSERT_EQ(places.size(), hashes.size());
        for (auto it = places.begin(); it != places.end(); ++it)
            EXPECT_TRUE(it.value() == QLatin1String("p") || it.value() == QLatin1String("s"))
                << qPrintable(it.key()) << ": " << qPrintable(it.value());
        if (AComplete) {
            EXPECT_EQ(r.List.Count(), 0);
        }
        // What was cut off binds now, with nothing in the way.
        QString error;
        EXPECT_EQ(r.Bind(&error), trOK) << qPrintable(error);
        TProject saved;
        saved.Init();
        saved.Open(nr);
        QMap<QString, QString> all;
        for (const QString& k : hashes.keys())
            all[k] = QStringLiteral("p");
        EXPECT_EQ(Text(Places(saved, "p", hashes)), Text(all));
        EXPECT_EQ(Containers(saved.FilePath()), ListedContainers(saved));
        EXPECT_FALSE(QFileInfo::exists(r.List.FileName()));
    });
}

TEST_F(PowerCut, DeletingAGroupLeavesNoPersonWithoutPicture)
{
    const QString nr = QString::fromLatin1(Numbers[0]);
    QMap<QString, QByteArray> hashes;
    {
        TFolders folders(Template() + u'/');
        MakeSelection(nr, 12);
        TReopened r(nr);
        for (int i = 0; i < r.List.Count(); ++i)
            hashes[r.List.GetSelPict(i)->OriginalFileName()] = Hash(r.List.GetSelPict(i)->GetFileName());
        ASSERT_EQ(r.Bind(), trOK);
        ASSERT_EQ(r.Project.Count(), 12);
    }
    KillEverywhere("delete", [&](const QString& ARoot, bool AComplete) {
        TFolders folders(ARoot);
        TProject project;
        project.Init();
        project.Open(nr);
        const QMap<QString, QString> places = Places(project, "p", hashes);
        // Either all twelve, or the six of "1a" once the project file is
        // written.
        const int expected = places.size();
        EXPECT_TRUE(expected == 12 || expected == 6) << expected;
        if (AComplete) {
            EXPECT_EQ(expected, 6);
        }
        for (auto it = places.begin(); it != places.end(); ++it)
            EXPECT_EQ(it.value().toStdString(), "p") << qPrintable(it.key());
        EXPECT_EQ(project.Data()->FindByShortName(QStringLiteral("2b")) != nullptr, expected == 12);
        EXPECT_EQ(Containers(project.FilePath()), ListedContainers(project));
    });
}

TEST_F(PowerCut, ExportLeavesNoHalfProjectAndRunsAgain)
{
    QMap<QString, QByteArray> hashes;
    {
        TFolders folders(Template() + u'/');
        for (const char* nr : Numbers) {
            MakeSelection(QString::fromLatin1(nr), 3);
            TReopened r(QString::fromLatin1(nr));
            ASSERT_EQ(r.Bind(), trOK);
        }
    }
    KillEverywhere("export", [&](const QString& ARoot, bool AComplete) {
        TFolders folders(ARoot);
        const QString projectRoot = folders.Data + QStringLiteral("Project/");
        const QString exportRoot = ARoot + QStringLiteral("Export/");
        auto check = [&](bool AAllThere) {
            for (const char* nr : Numbers) {
                SCOPED_TRACE(nr);
                TProject source;
                source.Init();
                source.Open(QString::fromLatin1(nr));
                const QString folder = exportRoot + source.FilePath().mid(projectRoot.length());
                const QString prj = folder + QFileInfo(source.FileName()).fileName();
                if (!QFileInfo::exists(prj)) {
                    EXPECT_FALSE(AAllThere);
                    continue;
                }
                // A project file in the export is whole, and so is all it lists.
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
        check(AComplete);
        // A second export takes over what a cut-off one left.
        ChildExport(ARoot);
        check(true);
    });
}
