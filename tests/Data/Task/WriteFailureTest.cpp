// The automatic saves on a disk that fails: the selection file, the base
// data, the project file and a settings file, each saved by a child (this
// program again, with the failing library preloaded) in which one file call
// fails (a flaky disk), or every write from one call on (a full disk), at
// every call in turn. Afterwards every file is its old or its new version,
// never a torn one; every save that did not reach the disk said so with the
// file's name; the folder opens as a start opens it with every picture in
// its place; and once the disk is freed the same saves succeed.
#include "Data/Task/InsertSelectListTask.h"
#include "Data/Task/MisbehavingDiskChild.h"
#include "QLib/QLib4/Common/QLib4Application.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

const char* const Nr = "2026540001";
constexpr int Picts = 3;   // in the project, and as many in the selection

using MisbehavingDisk::RegisterClasses;
using MisbehavingDisk::TFolders;

// A settings file as every settings file of the program is saved.
class TSetting : public TQLSetting {
public:
    TSetting(const QString& AProgramName, TQLLog* ALog) : TQLSetting(AProgramName, ALog)
    {
        SetName(QStringLiteral("UserData"));
        SetMode(smReadWrite);
    }
    QString Value;

protected:
    void ReadXML(TQLXMLNode ARoot) override { Value = ARoot.ChildText(QStringLiteral("Value")); }
    void WriteXML(TQLXMLNode ARoot) override { ARoot.SetChildText(QStringLiteral("Value"), Value); }
};

class TAppl : public TQLApplication {
public:
    TAppl()
    {
        SetCompanyName(QStringLiteral("Kolvar"));
        SetProgramName(QStringLiteral("Fotavex"));
        SetVersionName(QStringLiteral("2.0"));
        SetParameters({});
        Setting = RegisterSetting<TSetting>(nullptr);
    }
    TSetting* Setting;

protected:
    QString GetApplicationID() const override { return QStringLiteral("{WRITE-FAILURE}"); }
};

// The folder as a start of the program opens it.
struct TReopened {
    TInputList List;
    TProject Project;
    TReopened()
    {
        List.Init();
        Project.Init();
        List.OnProjectPath = [this] { return Project.FilePath(); };
        List.ReadFromFile(List.FileName(), 4096);
        List.SetState(SelConst::TInputState::is_Select);
        Project.Open(QString::fromLatin1(Nr));
        List.SetOrderKind(Project.OrderKind());
        List.ReadBaseData(Project.FilePath());
    }
};

void AddPictures(TInputList& AList, int AFirst, int ACount)
{
    TPose* pose = AList.PoseList()->GetOrAdd(QStringLiteral("Einzel"));
    for (int i = AFirst; i < AFirst + ACount; ++i) {
        TSelPict* p = AList.AddSelPict();
        p->SetState(TSelPictState::sp_Input);
        p->SetSelImportState(TSelImportState::sisReady);
        p->SetGroup(QStringLiteral("1a"));
        p->SetOriginalFileName(QStringLiteral("/card/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        QLib4GraphicUtils::TBitmap32 b(24, 16);
        b.Clear(0xFF000000u | uint32_t(i * 97 + 11));
        p->WriteToQBPFile(b);
        p->SetPose(pose);
    }
    AList.SetState(SelConst::TInputState::is_Select);
}

// A project with Picts bound pictures, a selection of as many for it, its
// base data and the settings file, as the program leaves them.
void MakeFolder(const QString& ARoot)
{
    TFolders folders(ARoot);
    {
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
        AddPictures(list, 0, Picts);
        list.ResetSelectFile();
        list.WriteBaseData(project.FilePath());
    }
    TReopened r;
    TInsertSelectListTask task;
    task.SetInputList(&r.List);
    task.BindProject(&r.Project);
    ASSERT_EQ(task.Execute(), trOK) << qPrintable(task.ErrorMsg());
    ASSERT_EQ(r.List.Count(), 0);
    AddPictures(r.List, Picts, Picts);
    r.List.ResetSelectFile();
    r.List.WriteBaseData(r.Project.FilePath());
    TAppl appl;
    appl.Setting->Value = QStringLiteral("alt");
    appl.Setting->Save();
}

// Every picture as a start finds it: its original name, where it is ("p"
// project, "s" selection) and what its container holds.
QStringList Pictures(const QString& ARoot)
{
    TFolders folders(ARoot);
    TReopened r;
    QStringList text;
    auto Add = [&](const TSelPictList& AList, const char* APlace) {
        for (int i = 0; i < AList.Count(); ++i) {
            const TSelPict* p = AList.GetSelPict(i);
            QFile f(p->GetFileName());
            const QByteArray hash = f.open(QIODevice::ReadOnly)
                                        ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex().left(8)
                                        : QByteArray("fehlt");
            text << QFileInfo(p->OriginalFileName()).fileName() + u':' + QLatin1String(APlace) + u':' +
                        QString::fromLatin1(hash);
        }
    };
    Add(r.Project, "p");
    Add(r.List, "s");
    text.sort();
    return text;
}

// The pictures without their containers' content.
std::string Places(const QStringList& APictures)
{
    QStringList r;
    for (const QString& p : APictures)
        r << p.left(p.lastIndexOf(u':'));
    return r.join(u' ').toStdString();
}

// ---- the saves as the child runs them ----------------------------------

// The photographer's changes since the last save, made again by a second
// try to the same end, then the automatic saves, each reported on stdout.
void ChildSaves()
{
    auto Report = [](const char* ATag, const std::function<void()>& ASave) {
        try {
            ASave();
            std::printf("@@%s OK\n", ATag);
        } catch (const std::exception& E) {
            std::printf("@@%s FAIL %s\n", ATag, E.what());
        }
        std::fflush(stdout);
    };
    // The start itself writes the selection file once, as it was.
    std::unique_ptr<TReopened> r;
    Report("start", [&] { r = std::make_unique<TReopened>(); });
    if (!r)
        return;
    TAppl appl;
    appl.Setting->Load();
    r->List.GetSelPict(0)->SetRotate(90);
    if (r->List.GroupList()->IndexOf(QStringLiteral("3c")) < 0)
        r->List.GroupList()->Add(QStringLiteral("3c"));
    r->List.SetGroupIndex(0);
    r->Project.GetSelPict(0)->SetRotate(270);
    appl.Setting->Value = QStringLiteral("neu");
    Report("select", [&] { r->List.ResetSelectFile(); });
    Report("base", [&] { r->List.WriteBaseData(r->Project.FilePath()); });
    Report("project", [&] { r->Project.AutoSave(); });
    Report("settings", [&] { appl.Setting->Save(); });
    // a correction rewrites the picture's container
    Report("picture", [&] {
        QLib4GraphicUtils::TBitmap32 b(24, 16);
        b.Clear(0xFF2040F0u);
        r->List.GetSelPict(1)->WriteToQBPFile(b);
    });
}

// Every file below ARoot by its path below ARoot.
QMap<QString, QByteArray> Snapshot(const QString& ARoot)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(ARoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        r[f.mid(ARoot.length())] = file.readAll();
    }
    return r;
}

// The files in which two snapshots differ.
std::string Differences(const QMap<QString, QByteArray>& AHave, const QMap<QString, QByteArray>& AWant)
{
    QStringList r;
    for (auto it = AHave.begin(); it != AHave.end(); ++it)
        if (!AWant.contains(it.key()))
            r << QStringLiteral("+") + it.key();
        else if (AWant.value(it.key()) != it.value())
            r << QStringLiteral("~") + it.key();
    for (auto it = AWant.begin(); it != AWant.end(); ++it)
        if (!AHave.contains(it.key()))
            r << QStringLiteral("-") + it.key();
    return r.join(u' ').toStdString();
}

void CopyTree(const QMap<QString, QByteArray>& AFiles, const QString& ATo)
{
    for (auto it = AFiles.begin(); it != AFiles.end(); ++it) {
        QDir().mkpath(QFileInfo(ATo + it.key()).path());
        QFile f(ATo + it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size()) << qPrintable(it.key());
    }
    QDir().mkpath(ATo + QStringLiteral("Select"));
}

struct TMode {
    const char* Name;
    const char* Variable;   // FX_FAIL_ONCE or FX_FAIL_FROM
    bool NoLink;            // a file system without hard links
};
void PrintTo(const TMode& AMode, std::ostream* AOut) { *AOut << AMode.Name; }

// Runs the saves in a child whose AK-th counted file call fails as AMode
// says (0: none fails); gives the child's reports by save, and sets ACalls
// to the number of counted calls.
QMap<QString, QString> RunChild(const TMode& AMode, const QString& ARoot, int AK, int* ACalls = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FX_WRITEFAILURE_ROOT"), ARoot);
    env.insert(QStringLiteral("FOTAVEX_ROOT"), ARoot);
    QProcess child;
    MisbehavingDisk::RunChildTest(child, env, "WriteFailureChild.Run", ARoot, AMode.Variable, AK, AMode.NoLink,
                                  ARoot + QStringLiteral("../count"));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    QMap<QString, QString> reports;
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(QLatin1String("@@")))
            continue;
        const qsizetype blank = line.indexOf(u' ');
        reports[line.mid(2, blank - 2)] = line.mid(blank + 1);
    }
    if (ACalls) {
        QFile count(ARoot + QStringLiteral("../count"));
        count.open(QIODevice::ReadOnly);
        *ACalls = count.readAll().trimmed().toInt();
    }
    return reports;
}

// What a killed or failed save may leave beside its file until the next
// good save of it: its backup, its scratch file.
bool IsLeftover(const QString& AName)
{
    static const QRegularExpression Form(QStringLiteral(R"(\.(bak\d\d+|~tmp)$)"));
    return Form.match(AName).hasMatch();
}

class WriteFailure : public ::testing::TestWithParam<TMode> {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }

    QString Root(int AK) const { return Dir.filePath(QStringLiteral("k%1/").arg(AK)); }

    QTemporaryDir Dir;
};

}   // namespace

TEST(WriteFailureChild, Run)
{
    // The write-failure tests start this program again with this test alone;
    // on its own, outside such a run, it has nothing to do.
    const QString root = qEnvironmentVariable("FX_WRITEFAILURE_ROOT");
    if (root.isEmpty())
        return;
    RegisterClasses();
    TFolders folders(root);
    ChildSaves();
}

TEST_P(WriteFailure, EveryFileOldOrNewAndEveryFailureReported)
{
    const TMode& mode = GetParam();
    const QString templ = Dir.filePath(QStringLiteral("template/"));
    qputenv("FOTAVEX_ROOT", templ.toUtf8());
    MakeFolder(templ);
    qunsetenv("FOTAVEX_ROOT");
    ASSERT_FALSE(HasFatalFailure());
    const QMap<QString, QByteArray> old = Snapshot(templ);
    const QStringList pictures = Pictures(templ);
    ASSERT_EQ(Places(pictures),
              "IMG_0000.JPG:p IMG_0001.JPG:p IMG_0002.JPG:p IMG_0003.JPG:s IMG_0004.JPG:s IMG_0005.JPG:s");
    // What each save writes, below the root.
    QMap<QString, QString> files;
    for (auto it = old.begin(); it != old.end(); ++it) {
        const QString name = QFileInfo(it.key()).fileName();
        if (name == QLatin1String(InputList::SelectFileName))
            files[QStringLiteral("select")] = it.key();
        else if (name == QLatin1String(InputList::BaseDataFileName))
            files[QStringLiteral("base")] = it.key();
        else if (name.endsWith(QLatin1String(".PRJ")))
            files[QStringLiteral("project")] = it.key();
        else if (name.endsWith(QLatin1String(".xml")))
            files[QStringLiteral("settings")] = it.key();
    }
    ASSERT_EQ(files.size(), 4) << qPrintable(QStringList(old.keys()).join(u' '));
    {
        TFolders folders(templ);
        TReopened r;
        files[QStringLiteral("picture")] = r.List.GetSelPict(1)->GetFileName().mid(templ.length());
    }

    CopyTree(old, Root(0));
    int calls = 0;
    const QMap<QString, QString> done = RunChild(mode, Root(0), 0, &calls);
    ASSERT_EQ(done.keys().join(u' ').toStdString(), "base picture project select settings start");
    const QStringList picturesNew = Pictures(Root(0));
    for (const QString& r : done)
        ASSERT_EQ(r, QStringLiteral("OK"));
    const QMap<QString, QByteArray> now = Snapshot(Root(0));
    for (const QString& f : files)
        ASSERT_NE(now.value(f), old.value(f)) << qPrintable(f);
    ASSERT_GT(calls, 10);

    for (int k = 1; k <= calls && !HasFailure(); ++k) {
        SCOPED_TRACE(::testing::Message() << mode.Name << " at call " << k << " of " << calls);
        CopyTree(old, Root(k));
        const QMap<QString, QString> reports = RunChild(mode, Root(k), k);
        const bool started = reports.value(QStringLiteral("start")) == QLatin1String("OK");
        ASSERT_EQ(reports.keys().join(u' ').toStdString(), started ? "base picture project select settings start" : "start");
        const QMap<QString, QByteArray> after = Snapshot(Root(k));
        for (auto it = files.begin(); it != files.end(); ++it) {
            // a start that failed got no further
            const QString report = started ? reports[it.key()]
                                   : it.key() == QLatin1String("select") ? reports[QStringLiteral("start")]
                                                                         : QStringLiteral("FAIL %1").arg(it.value());
            const QByteArray& bytes = after.value(it.value());
            EXPECT_TRUE(bytes == old.value(it.value()) || bytes == now.value(it.value()))
                << qPrintable(it.value()) << " is torn: " << bytes.size() << " bytes";
            if (report == QLatin1String("OK"))
                EXPECT_EQ(bytes, now.value(it.value())) << qPrintable(it.value()) << " reported as saved";
            else
                EXPECT_TRUE(report.contains(QFileInfo(it.value()).fileName())) << qPrintable(report);
            // the cause, not a cleared error's "Unknown error"
            if (started && it.key() == QLatin1String("base") && report != QLatin1String("OK")) {
                EXPECT_FALSE(report.contains(QLatin1String("Unknown error"))) << qPrintable(report);
            }
        }
        for (auto it = after.begin(); it != after.end(); ++it)
            EXPECT_TRUE(old.contains(it.key()) || IsLeftover(it.key())) << "left behind: " << qPrintable(it.key());
        const QStringList found = Pictures(Root(k));
        EXPECT_EQ(Places(found), Places(pictures));
        for (const QString& p : found)
            EXPECT_TRUE(pictures.contains(p) || picturesNew.contains(p)) << "torn container: " << qPrintable(p);

        // The disk freed, the same saves succeed and leave nothing else.
        {
            TFolders folders(Root(k));
            qputenv("FOTAVEX_ROOT", Root(k).toUtf8());
            testing::internal::CaptureStdout();
            ChildSaves();
            const std::string second = testing::internal::GetCapturedStdout();
            qunsetenv("FOTAVEX_ROOT");
            EXPECT_EQ(second, "@@start OK\n@@select OK\n@@base OK\n@@project OK\n@@settings OK\n@@picture OK\n");
        }
        // The backup of the failed save stays beside its file, a whole version of it.
        QMap<QString, QByteArray> second = Snapshot(Root(k));
        static const QRegularExpression backup(QStringLiteral(R"(\.bak\d\d+$)"));
        for (auto it = second.begin(); it != second.end();) {
            const QRegularExpressionMatch m = backup.match(it.key());
            if (!m.hasMatch() || now.contains(it.key())) {
                ++it;
                continue;
            }
            const QString of = it.key().left(m.capturedStart());
            EXPECT_TRUE(it.value() == old.value(of) || it.value() == now.value(of)) << "torn backup: " << qPrintable(it.key());
            it = second.erase(it);
        }
        EXPECT_EQ(Differences(second, now), "") << "the second try did not give the saves' result";
        QDir(Root(k)).removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, WriteFailure,
                         ::testing::Values(TMode{"one call fails", "FX_FAIL_ONCE", false},
                                           TMode{"disk full", "FX_FAIL_FROM", false},
                                           TMode{"disk full, no hard links", "FX_FAIL_FROM", true}),
                         [](const ::testing::TestParamInfo<TMode>& AInfo) {
                             return std::string(AInfo.index == 0 ? "FlakyDisk" : AInfo.index == 1 ? "FullDisk" : "FullVfat");
                         });
