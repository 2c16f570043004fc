// The project administration's tasks on a copy of the demo data folder with
// projects made by the program: the search criteria, the scan, and that
// deletion, import and export touch whole project folders and nothing else.
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/Task/ProjectDeleteTask.h"
#include "Data/Task/ProjectExportTask.h"
#include "Data/Task/ProjectFolders.h"
#include "Data/Task/ProjectImportTask.h"
#include "Data/Task/ProjectSearchTask.h"
#include "Settings/FotavexApplication.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using FxTest::FolderSnapshot;
using FxTest::WriteBytes;

// Reads the project afresh from disk, so the count shows what was saved and not what some open
// project holds in memory. The "=" belongs to the prefix: without it the key "Export" would also
// count an entry whose key merely begins with that word.
int CountProtocol(const QString& AFile, const QString& AKey)
{
    TProject P;
    P.ReadFromFile(AFile);
    int n = 0;
    for (int i = 0; i < P.Protocol()->Count(); ++i)
        n += P.Protocol()->Strings(i).startsWith(AKey + u'=');
    return n;
}

// Gives each test its own temporary data folder and an application started on it, so that numbers,
// projects and deletions of one test cannot reach another. SetUp must prepare the folder before it
// creates the application, because Initialize and ProjectPath work on that folder.
class ProjectTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only leaves the helper. The macro makes SetUp return
        // too, so no application is started on a half-made folder.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // The tests append relative paths to this string directly and cut them off again with
        // mid(PrjRoot.size()), so it has to end in a slash.
        PrjRoot = Appl->ProjectPath();
    }
    void TearDown() override { FxTest::LeaveDemoFolder(Appl); }

    // A saved project (a fresh number when ANr is empty) with a few files
    // beside its project file, as the program leaves them.
    QString NewProject(const QString& ANr = QString(), const QString& AName = QString())
    {
        // This is the application's one shared project, not a new object. Number and folder are
        // copied while it is open because the files below are written after Close, when the next
        // NewProject call may already reuse it.
        TProject* P = Appl->Project();
        P->New(ANr);
        if (!AName.isEmpty())
            P->Data()->GetValueByID(QSMeta::ValueName)->SetAsAnsiString(AName);
        const QString Nr = P->Nr();
        const QString Folder = P->FilePath();
        P->Close();
        // The number is part of the content, so containers of the same name in two projects differ
        // and a byte comparison notices a mix-up.
        WriteBytes(Folder + "0001.QBP", QByteArray("picture one ") + Nr.toLatin1());
        // At 70000 bytes plus the number this file exceeds 64 KiB (65536), so a copy that ended
        // after one block of that size would fail the comparison.
        WriteBytes(Folder + "0002.QBP", QByteArray(70000, 'x') + Nr.toLatin1());
        WriteBytes(Folder + "Order.FX." + Nr + ".001.pdf", "%PDF-1.4 sheet");
        WriteBytes(Folder + Nr + ".001.BST", "order data");
        // Export takes this file along like the others, while an import leaves it out; the
        // expected list in the import test therefore lacks it.
        WriteBytes(Folder + "BaseDataEx.dat", "base data");
        return Appl->GetPrjFileNameByNr(Nr);
    }

    // Declared before Appl and so destroyed after it: the folder still exists while an application
    // that is left over goes away.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    QString PrjRoot;
};
}   // namespace

// The first four digits of a number are the year and the next two the week; 1 January plus week
// times seven days must lie before the limit. For 2021010001 that is 1 + 7 = 8 January 2021, so a
// limit of 8 January does not list it and one of 9 January does.
TEST(ProjectDateCompareTest, WholeWeeksFromFirstOfJanuary)
{
    struct Case {
        const char* Nr;
        int Y, M, D;
        bool Listed;
    };
    // Week 53 of 2020 gives 371 days, five more than the 366 of that year, hence 6 January 2021.
    // The last three numbers have a letter, nothing at all or too few digits, and even a limit in
    // 2099 must not list them.
    const Case Cases[] = {
        {"2021010001", 2021, 1, 8, false},  // dates from 8 Jan: the limit must lie after it
        {"2021010001", 2021, 1, 9, true},
        {"2021000001", 2021, 1, 2, true},
        {"2020530001", 2021, 1, 7, true},   // 1 Jan 2020 + 371 days, a leap year: 6 Jan 2021
        {"2020530001", 2021, 1, 6, false},
        {"20x1010001", 2099, 1, 1, false},  // not numeric: never listed
        {"", 2099, 1, 1, false},
        {"20210", 2099, 1, 1, false},
    };
    // No application is started in this test, so the project classes are registered here, before
    // the first TProject is made.
    FxTest::RegisterProjectClasses();
    for (const Case& C : Cases) {
        TProject P;
        P.SetNr(QString::fromLatin1(C.Nr));
        TProjectDateCompare Cmp;
        Cmp.SetDate(RtlDateTime::EncodeDate(C.Y, C.M, C.D));
        EXPECT_EQ(Cmp.Compare(&P), C.Listed) << C.Nr << " " << C.Y << "-" << C.M << "-" << C.D;
    }
}

// Covers both comparers on one project: the free text, which may be found in any of the eight
// values set here, and the separate fields, which must all fit together.
TEST(ProjectCriteriaTest, ContainsWithoutCaseAndEmptyAcceptsAll)
{
    FxTest::RegisterProjectClasses();
    TProject P;
    const std::pair<int16_t, const char*> Values[] = {
        {QSMeta::ValueName, "Grundschule Am Berg"}, {QSMeta::ValueName2, "Klasse 4"},
        {QSMeta::ValueStrasse, "Hauptstr. 5"},      {QSMeta::ValuePLZ, "12345"},
        {QSMeta::ValueOrt, "Neustadt"},             {QSMeta::ValueTel, "030 1234"},
        {QSMeta::ValueFax, "030 9999"},             {QSMeta::ValueEMail, "info@schule.de"},
    };
    for (const auto& [ID, Text] : Values)
        P.Data()->GetValueByID(ID)->SetAsAnsiString(QString::fromUtf8(Text));
    P.SetTaschenNr(QStringLiteral("T-77"));

    struct TextCase {
        const char* Text;
        bool Match;
    };
    // "9999" is found in the fax number only and "neust" in the town only, so the search goes
    // beyond the name. "T-77" fails although the project has that bag number: the free text does
    // not look there.
    for (const TextCase& C : {TextCase{"", true}, {"grundSCHULE", true}, {"neust", true}, {"SCHULE.DE", true},
                              {"9999", true}, {"Klasse 5", false}, {"T-77", false}}) {
        TProjectTextCompare Cmp;
        Cmp.SetText(QString::fromUtf8(C.Text));
        EXPECT_EQ(Cmp.Compare(&P), C.Match) << C.Text;
    }

    struct KdCase {
        int32_t Id;
        bool Match;
    };
    // The customer number is compared as decimal text that must contain "12". So 112 and 1200
    // match, while 21 has the digits in the wrong order and 1 is too short.
    for (const KdCase& C : {KdCase{12, true}, {112, true}, {1200, true}, {21, false}, {1, false}}) {
        P.SetPreferKdID(C.Id);
        TProjectParameterCompare Cmp;
        Cmp.PreferKdID = QStringLiteral("12");
        EXPECT_EQ(Cmp.Compare(&P), C.Match) << C.Id;
    }

    // 4711 does not contain "12", so the acceptance that follows comes from the criteria being
    // empty and not from a value left over from the loop.
    P.SetPreferKdID(4711);
    TProjectParameterCompare All;
    EXPECT_TRUE(All.Compare(&P));
    All.Ort = QStringLiteral("NEU");
    All.TaschenNr = QStringLiteral("77");
    All.Name2 = QStringLiteral("klasse");
    EXPECT_TRUE(All.Compare(&P));
    All.EMail = QStringLiteral("web.de");   // one failing field is enough
    EXPECT_FALSE(All.Compare(&P));
    // The project's own bag number has to be empty here, otherwise a match would not show that the
    // list is consulted in its place.
    P.SetTaschenNr(QString());
    P.TaschenNrList().Add(QStringLiteral("B-1"));
    TProjectParameterCompare Bag;
    Bag.TaschenNr = QStringLiteral("b-1");   // the list's first entry stands in
    EXPECT_TRUE(Bag.Compare(&P));
}

TEST_F(ProjectTasks, ScanListsMatchesAndSkipsUnreadableFiles)
{
    const QString A = NewProject(QString(), QStringLiteral("Kita Sonnenschein"));
    const QString B = NewProject(QString(), QStringLiteral("Gymnasium Nord"));
    // A sibling of B's folder, so the scan reaches it like a real project. cleanPath removes the
    // "..", without which the path could not equal the start of the error text checked at the end.
    const QString Broken = QDir::cleanPath(QFileInfo(B).path() + "/../9999/x.PRJ");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Broken).path()));
    WriteBytes(Broken, "not a project");

    // The scan gets only a pointer to this comparer, so it is declared first and outlives the
    // task.
    TProjectTextCompare Cmp;
    Cmp.SetText(QStringLiteral("sonnen"));
    TQLFileListTask Scan(nullptr, PrjRoot, QString(), QStringLiteral("*.PRJ"), FileTaskClass<TProjectCompareTask>());
    Scan.SetIncludeSubDir(true);
    // With emContinue the unreadable file is reported as an error of its own step, and the scan
    // goes on and still ends with trOK.
    Scan.SetDefaultErrorMode(emContinue);
    Scan.SetData(&Cmp);
    QStringList Rows, Errors;
    // The handler hears from the scan as well as from its steps, so the cast picks out the compare
    // steps. The number is copied during the call, while the step still has its project loaded.
    Scan.SetOnProgress([&](TQLCustomTask* S, TProgressMode M, const QString& Msg, bool&) {
        if (auto* T = dynamic_cast<TProjectCompareTask*>(S)) {
            if (M == pmCustom && T->CompareResult())
                Rows << T->Project()->Nr();
            if (M == pmError)
                Errors << T->SrcFileName() + ": " + Msg;
        }
    });
    EXPECT_EQ(Scan.Execute(), trOK);
    EXPECT_EQ(Rows, QStringList{QFileInfo(A).completeBaseName()});
    // Must be an ASSERT, because the next line reads Errors[0].
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(Broken)) << Errors[0].toStdString();
}

TEST_F(ProjectTasks, DeletionEmptiesFoldersUpwardsButNeverTheProjectRoot)
{
    const QString W1 = NewProject(QStringLiteral("2019010001"));
    const QString W2a = NewProject(QStringLiteral("2019020001"));
    const QString W2b = NewProject(QStringLiteral("2019020002"));
    const QString Other = NewProject();

    struct Step {
        QString File;
        QStringList Gone, Kept;
    };
    // The order matters. Removing 0001 leaves week 02 standing because 0002 is still in it;
    // removing 0002 takes week 02 but not 2019, which still has week 01; removing the last project
    // takes 2019 too. The empty string in the last step is the project root itself, which has to
    // stay.
    const Step Steps[] = {
        {W2a, {"2019/02/0001"}, {"2019/02/0002", "2019/02", "2019/01/0001"}},
        {W2b, {"2019/02"}, {"2019/01/0001", "2019"}},
        {W1, {"2019"}, {""}},
    };
    for (const Step& S : Steps) {
        TStringList List;
        List.Add(S.File);
        TProjectListDeleteTask Task(&List);
        Task.SetDefaultErrorMode(emContinue);
        EXPECT_EQ(Task.Execute(), trOK) << Task.ErrorMsg().toStdString();
        for (const QString& G : S.Gone)
            EXPECT_FALSE(QFileInfo::exists(PrjRoot + G)) << G.toStdString();
        for (const QString& K : S.Kept)
            EXPECT_TRUE(QFileInfo(PrjRoot + K).isDir()) << K.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(Other));
    EXPECT_TRUE(QFileInfo::exists(PrjRoot + "Project.dat"));
}

TEST_F(ProjectTasks, DeletionRefusesStrayFilesAndVanishedFoldersBeforeAnythingGoes)
{
    const QString A = NewProject(QStringLiteral("2019010001"));
    // Needed for its folder as well: the copy named 2019010001.PRJ goes into 2019/01/0002, so that
    // file name and folder disagree.
    const QString B = NewProject(QStringLiteral("2019010002"));
    // a project file copied into the year folder, beside loose files
    const QString Stray = PrjRoot + "2019/2019010001.PRJ";
    ASSERT_TRUE(QFile::copy(A, Stray));
    WriteBytes(PrjRoot + "2019/notes.txt", "keep me");
    // and one in the folder of another number
    const QString Wrong = PrjRoot + "2019/01/0002/2019010001.PRJ";
    ASSERT_TRUE(QFile::copy(A, Wrong));
    // a year folder that links elsewhere, holding a project of the right shape
    QTemporaryDir Outside;
    ASSERT_TRUE(QDir().mkpath(Outside.path() + "/01/0001"));
    ASSERT_TRUE(QFile::copy(A, Outside.path() + "/01/0001/2018010001.PRJ"));
    WriteBytes(Outside.path() + "/01/0001/precious.jpg", "not ours");
    // Judged by its text alone, the path below this link has exactly the year, week and number its
    // file name calls for. Only resolving the link shows that the folder lies outside the project
    // root.
    ASSERT_TRUE(QFile::link(Outside.path(), PrjRoot + "2018"));
    const QString ViaLink = PrjRoot + "2018/01/0001/2018010001.PRJ";
    const QStringList OutsideBefore = FolderSnapshot(Outside.path());

    // The last case puts a sound project first and one whose folder does not exist second. A's
    // folder must be untouched as well, so the whole list has to be checked before the first file
    // is deleted.
    const QStringList Cases[] = {{Stray}, {Wrong}, {ViaLink}, {A, PrjRoot + "2019/05/0001/2019050001.PRJ"}};
    // Taken after all stray files and the link are in place, so one snapshot serves every case: a
    // refused deletion changes nothing, and the next case starts from the same state.
    const QStringList Before = FolderSnapshot(PrjRoot);
    for (const QStringList& C : Cases) {
        TStringList List;
        for (const QString& F : C)
            List.Add(F);
        TProjectListDeleteTask Task(&List);
        // Even with emContinue the list task itself fails here. An export differs: there a bad
        // entry fails alone and the list still ends with trOK.
        Task.SetDefaultErrorMode(emContinue);
        EXPECT_EQ(Task.Execute(), trError) << C.join(',').toStdString();
        EXPECT_FALSE(Task.ErrorMsg().isEmpty());
        EXPECT_EQ(FolderSnapshot(PrjRoot), Before) << C.join(',').toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(B));
    EXPECT_EQ(FolderSnapshot(Outside.path()), OutsideBefore);
}

TEST_F(ProjectTasks, AFolderThatCannotBeEmptiedKeepsItsProjectFile)
{
    // Something the deletion does not take: a subfolder of the photographer's.
    const QString A = NewProject(QStringLiteral("2019010001"));
    const QString Folder = QFileInfo(A).path() + u'/';
    WriteBytes(Folder + "Auswahl/notiz.txt", "eigene Notiz");
    TStringList List;
    List.Add(A);
    TProjectListDeleteTask Task(&List);
    Task.SetDefaultErrorMode(emContinue);
    EXPECT_EQ(Task.Execute(), trError);
    ASSERT_EQ(Task.Count(), 1);
    // The folder appears in the message with its trailing slash and the lines are parted by \r\n,
    // so a change to either breaks this comparison.
    EXPECT_EQ(Task.Items(0)->ErrorMsg(),
              QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkonnte nicht geleert werden.").arg(Folder));
    // still a project the administration lists and can delete again
    EXPECT_TRUE(QFileInfo::exists(A));
    EXPECT_TRUE(QFileInfo::exists(Folder + "Auswahl/notiz.txt"));
    // The containers are already gone when the subfolder turns out to be in the way, unlike a
    // refusal before the start. The project file has to outlast them, or the remains could no
    // longer be found by the scan for *.PRJ.
    EXPECT_FALSE(QFileInfo::exists(Folder + "0001.QBP"));
}

TEST_F(ProjectTasks, WhatTheProjectSetAsideGoesWithIt)
{
    // The containers its file did not name, moved whole beside it.
    const QString A = NewProject(QStringLiteral("2019010001"));
    const QString Folder = QFileInfo(A).path() + u'/';
    WriteBytes(TSelPictList::UnplacedFolder(Folder) + "0007.QBP", "set aside");
    // A second container of the same number gets a name with " (2)", so the deletion must not
    // expect plain numbers here. In contrast to the subfolder Auswahl of the test before, this one
    // must not stop it.
    WriteBytes(TSelPictList::UnplacedFolder(Folder) + "0007 (2).QBP", "set aside again");
    TStringList List;
    List.Add(A);
    TProjectListDeleteTask Task(&List);
    Task.SetDefaultErrorMode(emContinue);
    EXPECT_EQ(Task.Execute(), trOK) << Task.ErrorMsg().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Folder)) << Folder.toStdString();
}

TEST_F(ProjectTasks, HiddenFilesOfAnotherComputerGoWithTheFolder)
{
    // What a data disk brings back from other systems.
    for (const char* Hidden : {".DS_Store", "._0001.QBP", ".directory"}) {
        // Names the file in each failure message; the loop would otherwise not tell which of the
        // three was meant.
        SCOPED_TRACE(Hidden);
        const QString Prj = NewProject();
        const QString Folder = QFileInfo(Prj).path() + u'/';
        // On Unix a name with a leading dot is missing from a QDir listing unless QDir::Hidden is
        // asked for. A deletion that overlooked it would leave the folder non-empty and could not
        // remove it.
        WriteBytes(Folder + Hidden, "from elsewhere");

        QTemporaryDir Export;
        TStringList List;
        List.Add(Prj);
        TProjectListExportTask Out(&List, Export.path() + u'/');
        Out.SetDefaultErrorMode(emContinue);
        ASSERT_EQ(Out.Execute(), trOK);
        // The list can end with trOK although its step failed, so the step's own result is checked
        // too.
        ASSERT_EQ(Out.Items(0)->TaskResult(), trOK) << Out.Items(0)->ErrorMsg().toStdString();
        const QString Target = Export.path() + u'/' + Folder.mid(PrjRoot.size());
        EXPECT_EQ(FxTest::ReadFile(Target + Hidden), QByteArray("from elsewhere"));

        TProjectListDeleteTask Delete(&List);
        Delete.SetDefaultErrorMode(emContinue);
        EXPECT_EQ(Delete.Execute(), trOK) << Delete.ErrorMsg().toStdString();
        // A deletion without steps has no Items(0) to ask; the folder check below holds in either
        // case.
        if (Delete.Count() > 0) {
            EXPECT_TRUE(Delete.Items(0)->ErrorMsg().isEmpty()) << Delete.Items(0)->ErrorMsg().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(Folder)) << Folder.toStdString();
    }
}

TEST_F(ProjectTasks, ImportTwiceGivesTwoProjectsAndCopiesOnlyTheProjectsFiles)
{
    // the source: a project of another data folder
    const QString Original = NewProject(QString(), QStringLiteral("Kita Regenbogen"));
    QTemporaryDir Foreign;
    const QString Src = Foreign.path() + "/2020/10/0003/";
    ASSERT_TRUE(QDir().mkpath(Src));
    for (const QString& Name : QDir(QFileInfo(Original).path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QFileInfo(Original).path() + u'/' + Name, Src + Name));
    const QString SrcFile = Src + QFileInfo(Original).fileName();
    // Names only, not contents: the import adds an entry to the protocol in the source's project
    // file, so its bytes change while the set of files must not.
    const QStringList SrcBefore = QDir(Src).entryList(QDir::Files);

    TStringList List;
    List.Add(SrcFile);
    // The same file a second time on purpose: each step must draw a number of its own instead of
    // overwriting the first import.
    List.Add(SrcFile);
    TProjectListImportTask Task(&List);
    Task.SetDefaultErrorMode(emContinue);
    ASSERT_EQ(Task.Execute(), trOK);
    ASSERT_EQ(Task.Count(), 2);
    QStringList Numbers;
    for (int i = 0; i < 2; ++i) {
        auto* Child = dynamic_cast<TProjectImportTask*>(Task.Items(i));
        ASSERT_TRUE(Child);
        EXPECT_EQ(Child->TaskResult(), trOK) << Child->ErrorMsg().toStdString();
        EXPECT_EQ(Child->Name(), "Projekt \"" + QFileInfo(SrcFile).fileName() + "\" importieren");
        const QString Nr = Child->NewPrjNr();
        Numbers << Nr;
        const QString Dst = Appl->GetPrjPathByNr(Nr);
        const QString OldNr = QFileInfo(Original).completeBaseName();
        // Only the project file takes the new number. The sheet and the order data keep the old
        // one in their names, and BaseDataEx.dat stays behind.
        QStringList Expected{"0001.QBP", "0002.QBP", "Order.FX." + OldNr + ".001.pdf", OldNr + ".001.BST",
                             Nr + ".PRJ"};
        // Both lists are sorted by the same rule, because the order of a directory listing need
        // not be that of the list written here.
        Expected.sort(Qt::CaseInsensitive);
        QStringList Got = QDir(Dst).entryList(QDir::Files);
        Got.sort(Qt::CaseInsensitive);
        EXPECT_EQ(Got, Expected);
        for (const QString& Name : Expected) {
            if (!Name.endsWith(".PRJ")) {
                EXPECT_EQ(FxTest::ReadFile(Dst + Name), FxTest::ReadFile(Src + Name)) << Name.toStdString();
            }
        }
        TProject P;
        P.ReadFromFile(Dst + Nr + ".PRJ");
        EXPECT_EQ(P.Nr(), Nr);
        // The number is stored twice, plain in the project and formatted among its values; the
        // import has to replace both.
        EXPECT_EQ(P.Data()->GetValueByID(QSMeta::ValueNummer)->AsAnsiString(), TProject::GetFormatedNr(Nr));
        EXPECT_EQ(P.Data()->GetValueByID(QSMeta::ValueName)->AsAnsiString(), "Kita Regenbogen");
    }
    EXPECT_NE(Numbers[0], Numbers[1]);
    EXPECT_EQ(CountProtocol(SrcFile, "Import"), 2);
    EXPECT_EQ(QDir(Src).entryList(QDir::Files), SrcBefore);
}

TEST_F(ProjectTasks, FailedImportLeavesNoNewFolderAndTheOthersGoOn)
{
    const QString Original = NewProject();
    QTemporaryDir Foreign;
    const QString Bad = Foreign.path() + "/bad/";
    const QString Good = Foreign.path() + "/good/";
    for (const QString& F : {Bad, Good}) {
        ASSERT_TRUE(QDir().mkpath(F));
        for (const QString& Name : QDir(QFileInfo(Original).path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QFileInfo(Original).path() + u'/' + Name, F + Name));
    }
    // a picture container that cannot be read, after one that copies
    ASSERT_TRUE(QFile::link(Foreign.path() + "/nowhere", Bad + "0003.QBP"));
    const QStringList Before = FolderSnapshot(PrjRoot);

    TStringList List;
    List.Add(Bad + QFileInfo(Original).fileName());
    List.Add(Good + QFileInfo(Original).fileName());
    TProjectListImportTask Task(&List);
    Task.SetDefaultErrorMode(emContinue);
    Task.Execute();
    // The steps are in the order of the list: 0 is the bad folder, 1 the good one that has to run
    // in spite of the failure before it.
    auto* Failed = dynamic_cast<TProjectImportTask*>(Task.Items(0));
    auto* Done = dynamic_cast<TProjectImportTask*>(Task.Items(1));
    ASSERT_TRUE(Failed && Done);
    EXPECT_EQ(Failed->TaskResult(), trError);
    EXPECT_FALSE(QFileInfo::exists(Failed->DstPath())) << Failed->DstPath().toStdString();
    EXPECT_EQ(Done->TaskResult(), trOK);
    EXPECT_TRUE(QFileInfo::exists(Appl->GetPrjFileNameByNr(Done->NewPrjNr())));
    // nothing else changed below the project root but the counter and the new project
    QStringList After = FolderSnapshot(PrjRoot);
    // Takes out what may change: the counter and everything of the new project. chopped(1) drops
    // the trailing slash of DstPath so that the entry of the folder itself is matched, not just
    // those of its files.
    After.erase(std::remove_if(After.begin(), After.end(),
                               [&](const QString& E) {
                                   return E.startsWith("Project.dat") ||
                                          (PrjRoot + E).startsWith(Done->DstPath().chopped(1));
                               }),
                After.end());
    QStringList Kept = Before;
    Kept.erase(std::remove_if(Kept.begin(), Kept.end(), [](const QString& E) { return E.startsWith("Project.dat"); }),
               Kept.end());
    // the new project's week and year folders may be new
    for (const QString& E : After)
        EXPECT_TRUE(Kept.contains(E) || E.endsWith(u' ')) << E.toStdString();
}

TEST_F(ProjectTasks, ExportCopiesTheFolderAndRefusesANonEmptyTarget)
{
    const QString Prj = NewProject(QString(), QStringLiteral("Verein"));
    const QString Folder = QFileInfo(Prj).path() + u'/';
    ASSERT_TRUE(QDir().mkpath(Folder + "sub"));
    WriteBytes(Folder + "sub/inner.txt", "not exported");
    const QStringList SrcFiles = QDir(Folder).entryList(QDir::Files);
    QTemporaryDir Export;
    const QString Rel = Folder.mid(PrjRoot.size());

    // Result and message are returned as copies because the task ends with the lambda. The list
    // gives trOK in both runs, also when its step refuses the target. The check inside is an
    // EXPECT since ASSERT needs a function returning void.
    auto Run = [&] {
        TStringList List;
        List.Add(Prj);
        TProjectListExportTask Task(&List, Export.path() + u'/');
        Task.SetDefaultErrorMode(emContinue);
        EXPECT_EQ(Task.Execute(), trOK);
        return std::make_pair(Task.Items(0)->TaskResult(), Task.Items(0)->ErrorMsg());
    };
    ASSERT_EQ(Run().first, trOK);
    const QString Target = Export.path() + u'/' + Rel;
    EXPECT_EQ(QDir(Target).entryList(QDir::Files), SrcFiles);
    EXPECT_FALSE(QFileInfo::exists(Target + "sub"));
    for (const QString& Name : SrcFiles) {
        // The project files are left out: after the export the source has an "Export" entry in its
        // protocol that the copy lacks, as the two counts below show.
        if (!Name.endsWith(".PRJ")) {
            EXPECT_EQ(FxTest::ReadFile(Target + Name), FxTest::ReadFile(Folder + Name)) << Name.toStdString();
        }
    }
    EXPECT_EQ(CountProtocol(Prj, "Export"), 1);
    EXPECT_EQ(CountProtocol(Target + QFileInfo(Prj).fileName(), "Export"), 0);

    WriteBytes(Target + "theirs.txt", "someone else's");
    const QStringList Before = FolderSnapshot(Export.path());
    const auto [Result, Msg] = Run();
    EXPECT_EQ(Result, trError);
    EXPECT_TRUE(Msg.contains("ist nicht leer.")) << Msg.toStdString();
    EXPECT_EQ(FolderSnapshot(Export.path()), Before);
    // Still one entry, from the first run: a refused export is not recorded.
    EXPECT_EQ(CountProtocol(Prj, "Export"), 1);
}

TEST_F(ProjectTasks, AStrayProjectFileIsRefusedAndTheOthersAreExported)
{
    const QString A = NewProject(QStringLiteral("2019010001"));
    const QString B = NewProject(QStringLiteral("2019010002"));
    const QString Stray = PrjRoot + "2019/2019010001.PRJ";
    ASSERT_TRUE(QFile::copy(A, Stray));
    QTemporaryDir Export;
    TStringList List;
    // The stray file stands in the middle, so B shows that the steps after a failed one still run.
    for (const QString& F : {A, Stray, B})
        List.Add(F);
    TProjectListExportTask Task(&List, Export.path() + u'/');
    Task.SetDefaultErrorMode(emContinue);
    EXPECT_EQ(Task.Execute(), trOK) << Task.ErrorMsg().toStdString();
    ASSERT_EQ(Task.Count(), 3);
    const TTaskResult Expected[] = {trOK, trError, trOK};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Task.Items(i)->TaskResult(), Expected[i]) << i << Task.Items(i)->ErrorMsg().toStdString();
    EXPECT_TRUE(Task.Items(1)->ErrorMsg().contains(Stray)) << Task.Items(1)->ErrorMsg().toStdString();
    for (const QString& F : {A, B})
        EXPECT_TRUE(QFileInfo::exists(Export.path() + u'/' + F.mid(PrjRoot.size()))) << F.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Export.path() + "/2019/2019010001.PRJ"));
}

TEST_F(ProjectTasks, AnExportGetsItsProjectFileOnlyAfterAllOtherFiles)
{
    // An export cut off midway must not look like a whole project to an
    // import: while any other file is still to come, no project file.
    const QString Prj = NewProject();
    const QString Folder = QFileInfo(Prj).path() + u'/';
    QTemporaryDir Export;
    const QString Target = Export.path() + u'/' + Folder.mid(PrjRoot.size());
    const QString TargetPrj = Target + QFileInfo(Prj).fileName();
    TStringList List;
    List.Add(Prj);
    TProjectListExportTask Task(&List, Export.path() + u'/');
    int Copies = 0;
    QStringList Early;
    Task.SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString&, bool&) {
        // Looks at the target each time a file copy ends. If the project file were there by then,
        // the name of that copy lands in Early, which has to stay empty.
        if (AMode == pmFinished && dynamic_cast<TQLFileCopyTask*>(ASender)) {
            ++Copies;
            if (QFileInfo::exists(TargetPrj))
                Early << ASender->Name();
        }
    });
    ASSERT_EQ(Task.Execute(), trOK);
    // One less than the files of the folder, because the project file is not brought over by a
    // TQLFileCopyTask of its own that reports here.
    EXPECT_EQ(Copies, int(QDir(Folder).entryList(QDir::Files).size()) - 1);
    EXPECT_EQ(Early, QStringList());
    EXPECT_EQ(FxTest::ReadFile(TargetPrj).isEmpty(), false);
    EXPECT_EQ(QDir(Target).entryList(QDir::Files), QDir(Folder).entryList(QDir::Files));
}

namespace {
// A project file that lists 4 of the 10 pictures of its folder and goes on
// with what a longer, older version left behind its data.
QString DamagedProject(TFotavexApplication& AAppl)
{
    TProject* P = AAppl.Project();
    P->New();
    const QString Nr = P->Nr();
    const QString File = P->FileName();
    QStringList Containers;
    QByteArray Short;
    // The file is read after the fourth picture (i == 3) as the short version; Close then leaves
    // the long one with all ten.
    for (int i = 0; i < 10; ++i) {
        Containers << P->AddSelPict()->GetFileName();
        if (i == 3) {
            P->AutoSave();
            Short = FxTest::ReadFile(File);
        }
    }
    P->Close();
    const QByteArray Long = FxTest::ReadFile(File);
    // Every picture gets a container on disk, also the six that the damaged file will not name.
    for (const QString& C : Containers)
        WriteBytes(C, "container");
    // The short version overwrites the start of the long one. With 1000 and 2500 bytes, the result
    // is the 1000 short ones followed by bytes 1000 to 2499 of the long one, so the length stays
    // that of the long version.
    WriteBytes(File, Short + Long.mid(Short.size()));
    return File;
}

// The containers of a project folder, those it set aside whole included.
int Containers(const QString& AFolder)
{
    // Callers pass the folder with and without the trailing slash; the path for the set-aside
    // containers is built from it, so it is made uniform first.
    const QString folder = AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
    return int(QDir(folder).entryList({QStringLiteral("*.QBP")}, QDir::Files).size() +
               QDir(TSelPictList::UnplacedFolder(folder)).entryList({QStringLiteral("*.QBP")}, QDir::Files).size());
}
}   // namespace

TEST_F(ProjectTasks, ExportAndImportOfADamagedFileKeepEveryContainer)
{
    const QString Prj = DamagedProject(*Appl);
    const QString Folder = QFileInfo(Prj).path() + u'/';
    const QByteArray Found = FxTest::ReadFile(Prj);
    ASSERT_EQ(Containers(Folder), 10);

    QTemporaryDir Export;
    TStringList List;
    List.Add(Prj);
    TProjectListExportTask Out(&List, Export.path() + u'/');
    Out.SetDefaultErrorMode(emContinue);
    ASSERT_EQ(Out.Execute(), trOK);
    EXPECT_EQ(Out.Items(0)->TaskResult(), trOK) << Out.Items(0)->ErrorMsg().toStdString();
    const QString Exported = Export.path() + u'/' + Folder.mid(PrjRoot.size()) + QFileInfo(Prj).fileName();
    EXPECT_EQ(FxTest::ReadFile(Exported), Found);
    // An export normally adds a protocol entry to the source. Here it must not, since saving the
    // project again would lose what stands behind its data.
    EXPECT_EQ(FxTest::ReadFile(Prj), Found);
    // Opening may move the six unnamed containers aside, which is why Containers counts both
    // places: four and six or ten and none, the sum has to be 10.
    Appl->Project()->Open(QFileInfo(Prj).completeBaseName());
    Appl->Project()->Close();
    EXPECT_EQ(Containers(Folder), 10);

    TStringList In;
    In.Add(Exported);
    TProjectListImportTask Import(&In);
    Import.SetDefaultErrorMode(emContinue);
    ASSERT_EQ(Import.Execute(), trOK);
    auto* Child = dynamic_cast<TProjectImportTask*>(Import.Items(0));
    ASSERT_TRUE(Child);
    ASSERT_EQ(Child->TaskResult(), trOK) << Child->ErrorMsg().toStdString();
    EXPECT_EQ(FxTest::ReadFile(Exported), Found);
    const QString Imported = Appl->GetPrjFileNameByNr(Child->NewPrjNr());
    // The import writes a project file under the new number, so the bytes as found have to survive
    // in the kept copy beside it.
    EXPECT_EQ(FxTest::ReadFile(TProject::KeptCopyName(Imported)), Found);
    // The second round opens what the first one left on disk, and must again find 4 pictures and
    // lose no container.
    for (int Open = 0; Open < 2; ++Open) {
        Appl->Project()->Open(Child->NewPrjNr());
        EXPECT_EQ(Appl->Project()->Count(), 4);
        Appl->Project()->Close();
        EXPECT_EQ(Containers(QFileInfo(Imported).path()), 10);
    }
}

TEST(ProjectFoldersTest, InsideByComponents)
{
    QTemporaryDir D;
    const QString B = D.path();
    for (const char* F : {"/data/Fotavex/Project", "/data/FotavexAlt", "/other"})
        ASSERT_TRUE(QDir().mkpath(B + F));
    // Makes /other/link another way into /data/Fotavex, so the cases through it are inside only if
    // links are resolved before comparing.
    ASSERT_TRUE(QFile::link(B + "/data/Fotavex", B + "/other/link"));
    struct Case {
        const char *Inner, *Outer;
        bool Inside;
    };
    // "/data/FotavexAlt" begins with the characters of "/data/Fotavex" yet is a different folder,
    // so a plain prefix test would fail. A trailing slash makes no difference, a folder counts as
    // inside itself, and an outer folder is not inside its inner one.
    const Case Cases[] = {
        {"/data/Fotavex/Project", "/data/Fotavex", true},
        {"/data/Fotavex/", "/data/Fotavex", true},
        {"/data/Fotavex", "/data/Fotavex/Project", false},
        {"/data/FotavexAlt", "/data/Fotavex", false},
        {"/other/link/Project", "/data/Fotavex", true},
        {"/other/link", "/data/Fotavex", true},
        {"/other", "/data", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ProjectFolders::IsSameOrInside(B + C.Inner, B + C.Outer), C.Inside) << C.Inner << " in " << C.Outer;
}
