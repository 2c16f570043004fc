// Binding the selection into the project on a small project: password-card
// QR sequences, the partner check text, runs of group-picture-only cards,
// the combined corrections, keeping the selection for once more, a "Nein"
// that leaves the files as they were, and a copy failing half-way.
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Data/VeskImportData.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "QLib/QLib3/QLNode.h"
#include "support/TestProgramState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

// Stands in for the user: a question asked as a warning fails the test, while a confirmation is
// noted in Questions and answered with Answer. Tests set Answer before the run and read Questions
// after it.
class TAskingState : public FxTest::TTestProgramState {
public:
    // The checks' questions confirm the photographer's step: no warning.
    bool AskYesNo(const QString& AQuestion) override
    {
        ADD_FAILURE() << "asked as a warning: " << AQuestion.toStdString();
        return false;
    }
    bool ConfirmYesNo(const QString& AQuestion) override
    {
        Questions << AQuestion;
        return Answer;
    }
    bool Answer = true;
    QStringList Questions;
};

// Names, sizes and hashes of every file below AFolder.
QStringList Snapshot(const QString& AFolder)
{
    // The iterator gives no fixed order, so the entries are sorted before two snapshots are
    // compared. Folders are not listed, so a new empty folder goes unnoticed.
    QStringList r;
    // Hidden files count as well, so a leftover with a leading dot would show up as a difference.
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        // The arg call works on the literal alone, so a percent sign in the path cannot be taken
        // for a placeholder.
        r << f + QStringLiteral(" %1 ").arg(file.size()) +
                 QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
    }
    r.sort();
    return r;
}

// A project and a selection in one temporary folder. Dir is declared first and so destroyed last:
// its files exist as long as the list and the project do.
struct TBinding {
    QTemporaryDir Dir;
    TAskingState State;
    TProject Project;
    TInputList List;
    // Points into the pose list of List; it is the pose that Fill gives to its pictures.
    TPose* Pose = nullptr;

    explicit TBinding(TOrderKind AKind = TOrderKind::okStandard)
    {
        // The folders are set first, because the project and the list below are to work inside the
        // temporary folder.
        State.Data = Dir.filePath(QStringLiteral("Data/"));
        State.Select = Dir.filePath(QStringLiteral("Select/"));
        State.Rendering.ViewSize = 16;
        State.Rendering.PreviewSize = 8;
        QDir().mkpath(State.Select);
        Project.Init();
        Project.SetNr(QStringLiteral("2026510001"));
        Project.SetOrderKind(AKind);
        QDir().mkpath(Project.FilePath());
        List.Init();
        List.SetOrderKind(AKind);
        // The path is asked from the project at each call, so the list holds no copy of it.
        List.OnProjectPath = [this] { return Project.FilePath(); };
        Pose = List.PoseList()->GetOrAdd(QStringLiteral("Einzel"));
    }
    // '.' a picture with pose, 'Q' a QR card, 'C' a card, 'G' a card for
    // the group picture only.
    void Fill(const char* AKinds)
    {
        for (const char* k = AKinds; *k; ++k) {
            TSelPict* p = List.AddSelPict();
            p->SetState(TSelPictState::sp_Input);
            // No import runs here: the picture is marked as ready by hand and its container is
            // written directly.
            p->SetSelImportState(TSelImportState::sisReady);
            p->SetGroup(QStringLiteral("1a"));
            QLib4GraphicUtils::TBitmap32 b(24, 16);
            // The count already includes the new picture, so the first gets the colour value 10,
            // the second 20. Different contents give different hashes, and Snapshot would notice
            // exchanged files.
            b.Clear(0xFF000000u | uint32_t(List.Count() * 10));
            p->WriteToQBPFile(b);
            if (*k == '.')
                p->SetPose(Pose);
            else {
                // Cards get no pose, whichever kind they are. Their codes follow the position in
                // the list: a card in third place becomes K3.
                p->SetBarcodeState(TBarcodeState::bcsBarcode);
                p->SetBarcodeID(QStringLiteral("K%1").arg(List.Count()));
                p->SetIsQRCode(*k == 'Q');
                if (*k == 'G')
                    p->SetBarcodeSpecialTyp(TBarcodeSpecialTyp::bcstNurGruppenbild);
            }
        }
    }
    // Binds through SetProject with a filing hook that notes "group/pose" in Filed and returns an
    // empty result. Tests that look at the project's data tree use BindProject on a task of their
    // own instead.
    TTaskResult Run(bool AUseOnceMore = false, QString* AError = nullptr, const TProgressEvent& AOnProgress = {})
    {
        TInsertSelectListTask task;
        task.SetOnProgress(AOnProgress);
        task.SetInputList(&List);
        task.SetProject(&Project);
        task.SetUseOnceMore(AUseOnceMore);
        task.OnFileSelPict = [this](TSelPict* APict, TPoseList*) {
            Filed << APict->Group() + u'/' + APict->PoseName();
            return TProject::TFiling{};
        };
        const TTaskResult r = task.Execute();
        // The task ends with this function, so its message is copied out before.
        if (AError)
            *AError = task.ErrorMsg();
        return r;
    }
    // The selection's pictures by their card code or "." for a picture.
    QString Remaining() const
    {
        QString r;
        // Just QR cards show up as 'Q'. The cards 'C' and 'G' come out as '.', like pictures.
        for (int i = 0; i < List.Count(); ++i)
            r += List.GetSelPict(i)->IsQRCode() ? u'Q' : u'.';
        return r;
    }
    int ProjectFiles() const
    {
        // Only files are counted, so a folder that a test names 0002.QBP to block a copy does not
        // add to the number.
        return int(QDir(Project.FilePath()).entryList({QStringLiteral("*.QBP")}, QDir::Files).size());
    }
    // One "group/pose" entry per call of the filing hook, in the order of the calls.
    QStringList Filed;
};

// One picture of the selection: 'C' a card, 'Q' a QR card, 'L' a picture
// linked to the card code, '.' a picture without code.
struct TPictRow {
    char Kind;
    const char* Group;
    const char* Pose;   // nullptr: none (cards)
    const char* Code;
    // The default lets most rows leave the special type out.
    TBarcodeSpecialTyp Typ = TBarcodeSpecialTyp::bcstNone;
};

// Does what Fill does, but with group, pose, code and type given per picture. Poses unknown so far
// are appended to the list's poses, behind the "Einzel" that TBinding made, so the order of first
// use in the rows matters.
void AddPicts(TBinding& AB, std::initializer_list<TPictRow> ARows)
{
    for (const TPictRow& r : ARows) {
        TSelPict* p = AB.List.AddSelPict();
        p->SetState(TSelPictState::sp_Input);
        p->SetSelImportState(TSelImportState::sisReady);
        p->SetGroup(QString::fromUtf8(r.Group));
        QLib4GraphicUtils::TBitmap32 bmp(24, 16);
        bmp.Clear(0xFF000000u | uint32_t(AB.List.Count() * 10));
        p->WriteToQBPFile(bmp);
        if (r.Pose)
            p->SetPose(AB.List.PoseList()->GetOrAdd(QString::fromUtf8(r.Pose)));
        // Both card kinds, 'C' and 'Q', end in the last branch; the QR flag below tells them
        // apart.
        p->SetBarcodeState(r.Kind == 'L' ? TBarcodeState::bcsLink
                           : r.Kind == '.' ? TBarcodeState::bcsNone
                                           : TBarcodeState::bcsBarcode);
        p->SetBarcodeID(QString::fromUtf8(r.Code));
        p->SetIsQRCode(r.Kind == 'Q');
        p->SetBarcodeSpecialTyp(r.Typ);
    }
}

// The data tree as "group/pose: name first name, ..." per pose, with the
// container of each person's picture checked on the way.
QStringList Tree(const TProject& AProject)
{
    QStringList r;
    // The tree has three levels below the root: groups, their poses, and the persons of each pose.
    for (int g = 0; g < AProject.Data()->Count(); ++g) {
        const TDataObject* group = AProject.Data()->GetItems(g);
        for (int p = 0; p < group->Count(); ++p) {
            const TDataObject* pose = group->GetItems(p);
            QStringList persons;
            for (int k = 0; k < pose->Count(); ++k) {
                const TDataObject* person = pose->GetItems(k);
                // The person's production value holds the ID of a picture in the project. If the
                // value, the picture or its file is missing, the entry gets a "!", so an expected
                // text without one also proves that the containers exist.
                const TPictValue* v = person->GetPictByID(QSMeta::ProdValue);
                const TPict* pict = v ? AProject.GetPictByID(v->PID()) : nullptr;
                // Trimming makes a person without name and first name an empty text: three of them
                // in a pose read as ",,".
                persons << (person->GetValueTextByID(QSMeta::ValueName) + u' ' +
                            person->GetValueTextByID(QSMeta::ValuePersonName2)).trimmed() +
                               (pict && QFileInfo(pict->GetFileName()).isFile() ? QString() : QStringLiteral("!"));
            }
            r << group->ShortName() + u'/' + pose->ShortName() + QStringLiteral(": ") + persons.join(u',');
        }
    }
    return r;
}

// Three persons of group 1a with the types 0, 4 and 3, to show whose values are taken over. The
// code ending in 9999 used by a test is left out on purpose of this list.
const char* const BarcodeProjectXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<FXBarcodeProject><PrjID>AB12cd34</PrjID><GroupList><Group><Bezeichnung>1a</Bezeichnung><PersonList>
<Person><PerID>AB12cd340001</PerID><Typ>0</Typ><Name>Müller</Name><Vorname>Jürgen</Vorname></Person>
<Person><PerID>AB12cd340002</PerID><Typ>4</Typ><Name>Zander</Name><Vorname>Eva</Vorname></Person>
<Person><PerID>AB12cd340003</PerID><Typ>3</Typ><Name>Lehrer</Name><Vorname>Karl</Vorname></Person>
</PersonList></Group></GroupList></FXBarcodeProject>)";

}   // namespace

// The classes are registered once for the whole suite. All state of a single test sits in its
// TBinding, so there is nothing to set up or clear between tests.
class InsertFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        SelPict::RegisterClasses();
        InputList::RegisterClasses();
        Project::RegisterClasses();
    }
};

// A QR card is bound with the pictures that follow it. In "..Q.." the two leading pictures belong
// to no card and stay in the selection, while the card and the two after it are bound.
TEST_F(InsertFixture, PasswordCardSequences)
{
    struct {
        const char* Kinds;
        const char* Remaining;   // not bound, the selection keeps them
        // These say which sentences the question has to contain. In ".QQ" both apply: the row
        // starts without a card, and neither card has a picture, so nothing is bound and the
        // result is still trOK.
        bool NoPicts, FirstNoQR;
    } const cases[] = {
        {"..Q..", "..", false, true},
        {"Q.Q", "Q", true, false},
        {"QQ.", "Q", true, false},
        {"Q..Q.", "", false, false},
        {".QQ", ".QQ", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kinds);
        TBinding b(TOrderKind::okOnlineShopKennwortkarte);
        b.Fill(c.Kinds);
        ASSERT_EQ(b.Run(), trOK);
        EXPECT_EQ(b.Remaining(), QString::fromLatin1(c.Remaining));
        // Gives an empty text when nothing was asked, so the checks below work for "Q..Q." too.
        const QString q = b.State.Questions.value(0);
        // Both complaints share one question, so there is never a second one.
        EXPECT_EQ(b.State.Questions.size(), (c.NoPicts || c.FirstNoQR) ? 1 : 0);
        EXPECT_EQ(q.contains(QStringLiteral("Es sind QRCodes ohne zugeordnete Bilder vorhanden.")), c.NoPicts);
        EXPECT_EQ(q.contains(QStringLiteral("Das erste Bild muss ein QRCode sein.")), c.FirstNoQR);
        if (!q.isEmpty()) {
            EXPECT_TRUE(q.endsWith(QStringLiteral("\r\nMöchten Sie trotzdem fortfahren?")));
        }
    }
}

// The text function is called directly, without project or selection, so no fixture is needed.
TEST(InsertTexts, PartnerCodesNotPhotographed)
{
    QStringList codes{QString()};   // the header row
    for (int i = 1; i <= 12; ++i)
        codes << QStringLiteral("QR%1").arg(i);
    // The photographed code is "qr1" in small letters, and QR1 is still reported: upper and lower
    // case are told apart. Of the twelve missing codes ten are listed, and QR11 and QR12 are
    // summed up as "2 weitere".
    const QString text = InsertSelectListTask::MissingPartnerCodesText(codes, {QStringLiteral("qr1")});
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("Folgende QR-Codes aus der Excel-Tabelle wurden in den Bildern nicht erkannt:\r\n  - QR1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  - QR10\r\n  - ... und 2 weitere.")));
    EXPECT_FALSE(text.contains(QStringLiteral("QR11")));
    // The header and two codes, both photographed: nothing is missing, and the text is empty.
    EXPECT_EQ(InsertSelectListTask::MissingPartnerCodesText(codes.mid(0, 3), {QStringLiteral("QR1"), QStringLiteral("QR2")}),
              QString());
}

// ".Q." does not start with a QR card, so the question is asked. The refusal is no error: the task
// returns trOK and has touched neither files, selection nor project.
TEST_F(InsertFixture, NoLeavesEverythingAsItWas)
{
    TBinding b(TOrderKind::okOnlineShopKennwortkarte);
    b.Fill(".Q.");
    b.State.Answer = false;
    // Taken over the whole temporary folder, so the selection's files and the project's are
    // compared together.
    const QStringList before = Snapshot(b.Dir.path());
    ASSERT_EQ(b.Run(), trOK);
    EXPECT_EQ(b.State.Questions.size(), 1);
    EXPECT_EQ(Snapshot(b.Dir.path()), before);
    EXPECT_EQ(b.List.Count(), 3);
    EXPECT_EQ(b.Project.Count(), 0);
}

// Corrections of the list and of the pose are added up for the bound picture: 20 and 30 make 50.
TEST_F(InsertFixture, GroupPictureRunsAndCombinedValues)
{
    TBinding b;
    b.Fill("GCC.");
    b.List.Correction()->SetIntensity(20);
    b.Pose->Correction()->SetIntensity(30);
    b.Pose->SetColorMode(cmSepia);
    ASSERT_EQ(b.Run(), trOK);
    // All four are bound into the project, the cards included, but only two of them lead to an
    // entry in Filed.
    ASSERT_EQ(b.Project.Count(), 4);
    EXPECT_EQ(b.List.Count(), 0);
    EXPECT_EQ(b.ProjectFiles(), 4);
    // The first person's card is followed by the next card: group picture only.
    EXPECT_EQ(b.Filed, (QStringList{"1a/Nur Gruppenbild", "1a/Einzel"}));
    // Index 3 is the picture with a pose, the last one in "GCC.".
    const TSelPict* p = b.Project.GetSelPict(3);
    EXPECT_EQ(p->Correction()->Intensity(), 50);
    EXPECT_EQ(p->CorrectionPerformed(), TPerformedTyp::ptPose);
    EXPECT_EQ(p->ColorMode(), cmSepia);
    EXPECT_TRUE(QFile::exists(b.Project.FileName()));
    // The containers have left the selection folder, so each picture exists once, in the project.
    EXPECT_TRUE(QDir(b.State.Select).entryList({QStringLiteral("*.QBP")}).isEmpty());
}

TEST_F(InsertFixture, BoundProjectFilesAndSortsItsPoses)
{
    // The shop's pose list is the selection's: "Einzel", "Portrait", and
    // "Einzel" once more, which must not move a placed pose again.
    TBinding b(TOrderKind::okOnlineShopProof);
    TPose* portrait = b.List.PoseList()->GetOrAdd(QStringLiteral("Portrait"));
    // Differs from the first pose in upper and lower case alone, and must still count as the same
    // pose when sorting.
    b.List.PoseList()->Add(QStringLiteral("einzel"), true);
    b.Fill("..");
    b.List.GetSelPict(0)->SetPose(portrait);
    TInsertSelectListTask task;
    task.SetInputList(&b.List);
    // BindProject lets the project file the pictures in its own tree, which this test needs; Run
    // would only note them.
    task.BindProject(&b.Project);
    ASSERT_EQ(task.Execute(), trOK) << qPrintable(task.ErrorMsg());
    ASSERT_EQ(b.Project.Data()->Count(), 1);
    const TDataObject* group = b.Project.Data()->GetItems(0);
    EXPECT_EQ(group->ShortName(), QStringLiteral("1a"));
    // Filed as "Portrait", "Einzel"; the pose list puts "Einzel" first.
    ASSERT_EQ(group->Count(), 2);
    EXPECT_EQ(group->GetItems(0)->ShortName(), QStringLiteral("Einzel"));
    EXPECT_EQ(group->GetItems(1)->ShortName(), QStringLiteral("Portrait"));
    EXPECT_EQ(group->GetItems(0)->Count(), 1);
}

TEST_F(InsertFixture, DiscardedPicturesLeaveWithTheSelection)
{
    struct {
        TOrderKind Kind;
        const char* Kinds;
        // Position in Kinds of the picture that is discarded. In "..Q.." position 4 is the second
        // picture after the card.
        int Discarded;
        const char* Remaining;
    } const cases[] = {
        {TOrderKind::okStandard, "...", 1, ""},
        // The pictures before the first QR card stay unbound, the discarded one goes.
        {TOrderKind::okOnlineShopKennwortkarte, "..Q..", 4, ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kinds);
        TBinding b(c.Kind);
        b.Fill(c.Kinds);
        // Set so that the change to is_None below can be seen.
        b.List.SetState(SelConst::TInputState::is_Select);
        TSelPict* discarded = b.List.GetSelPict(c.Discarded);
        discarded->SetCancel(true);
        // The name is asked before the run, because the picture is gone from the list afterwards.
        const QString container = discarded->GetFileName();
        ASSERT_TRUE(QFileInfo(container).isFile());
        ASSERT_EQ(b.Run(), trOK);
        EXPECT_EQ(b.Remaining(), QString::fromLatin1(c.Remaining));
        EXPECT_FALSE(QFileInfo::exists(container));
        // The folder holds exactly as many containers as the list has pictures, so no file is left
        // without its picture.
        EXPECT_EQ(QDir(b.State.Select).entryList({QStringLiteral("*.QBP")}).size(), qsizetype(b.List.Count()));
        // The state goes back to is_None just when nothing remains; with two unbound pictures left
        // the selection goes on.
        EXPECT_EQ(b.List.State() == SelConst::TInputState::is_None, b.List.Count() == 0);
    }
}

// When these closing reports arrive all pictures are bound already, so a cancel must not turn the
// result into an error or take anything back.
TEST_F(InsertFixture, CancelAtTheEndOfACompleteBindingCancelsNothing)
{
    for (const TProgressMode mode : {pmEnded, pmClosed, pmFinished}) {
        SCOPED_TRACE(int(mode));
        TBinding b;
        b.Fill("...");
        b.List.SetState(SelConst::TInputState::is_Select);
        bool given = false;
        QString error;
        const TTaskResult r = b.Run(false, &error, [&](TQLCustomTask* ASender, TProgressMode AMode, const QString&, bool& AAbort) {
            // Tasks with a parent are skipped, so only the binding task itself is cancelled. The
            // flag limits this to the first matching report.
            if (!given && !ASender->Parent() && AMode == mode)
                AAbort = given = true;
        });
        // Without this the test would also pass if the mode were never reported.
        EXPECT_TRUE(given);
        EXPECT_EQ(r, trOK) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(b.List.Count(), 0);
        EXPECT_EQ(b.Project.Count(), 3);
        EXPECT_EQ(b.ProjectFiles(), 3);
    }
}

// The selection is kept for another binding: the project gets three containers of its own, and the
// list and its folder keep theirs.
TEST_F(InsertFixture, UseOnceMoreKeepsEveryFile)
{
    TBinding b;
    b.Fill("...");
    const QStringList select = QDir(b.State.Select).entryList(QDir::Files);
    ASSERT_EQ(b.Run(true), trOK);
    EXPECT_EQ(b.List.Count(), 3);
    EXPECT_EQ(QDir(b.State.Select).entryList(QDir::Files), select);
    EXPECT_EQ(b.ProjectFiles(), 3);
}

TEST_F(InsertFixture, FailedCopyLeavesNoOrphan)
{
    TBinding b;
    b.Fill("...");
    // The second picture's container cannot be written: a folder has its name.
    QDir().mkpath(b.Project.FilePath() + QStringLiteral("0002.QBP"));
    QString error;
    // The first picture is bound before the second one fails, so the task stops between the two.
    EXPECT_EQ(b.Run(false, &error), trError);
    EXPECT_FALSE(error.isEmpty());
    // Only the first picture is in the project; the failed one was not left behind there.
    ASSERT_EQ(b.Project.Count(), 1);
    EXPECT_TRUE(QFile::exists(b.Project.GetSelPict(0)->GetFileName()));
    EXPECT_EQ(b.ProjectFiles(), 1);
    // The failed picture and the third, which had no turn, are still in the selection with their
    // containers.
    ASSERT_EQ(b.List.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(QFileInfo(b.List.GetSelPict(i)->GetFileName()).isFile()) << i;
}

TEST_F(InsertFixture, UnfinishedOrPoselessPicturesAreRefused)
{
    TBinding b;
    b.Fill("..");
    // One unfinished picture refuses the whole run. This is checked before the first picture is
    // bound, so the snapshot is unchanged.
    b.List.GetSelPict(1)->SetSelImportState(TSelImportState::sisInProcess);
    // Only the name matters, for the message; no such file is ever made.
    b.List.GetSelPict(1)->SetOriginalFileName(QStringLiteral("/cam/IMG_2.JPG"));
    const QStringList before = Snapshot(b.Dir.path());
    QString error;
    EXPECT_EQ(b.Run(false, &error), trError);
    EXPECT_TRUE(error.contains(QStringLiteral("IMG_2.JPG"))) << error.toStdString();
    EXPECT_EQ(Snapshot(b.Dir.path()), before);

    b.List.GetSelPict(1)->SetSelImportState(TSelImportState::sisReady);
    b.List.GetSelPict(1)->SetPose(nullptr);
    EXPECT_EQ(b.Run(false, &error), trError);
    EXPECT_TRUE(error.contains(QStringLiteral("keine Pose"))) << error.toStdString();
    // The missing pose is noticed at the picture's own turn, so the first picture is bound
    // already. That differs from the unfinished import above, where nothing was.
    EXPECT_EQ(b.Project.Count(), 1);
    EXPECT_EQ(b.ProjectFiles(), 1);
}

TEST_F(InsertFixture, BoundTreeReadBackFromTheProjectFile)
{
    using B = TBarcodeSpecialTyp;
    struct {
        const char* Name;
        TOrderKind Kind;
        std::initializer_list<TPictRow> Picts;
        // As written by Tree. An empty place between commas or at the end is a person without
        // values: in "Adler Anna,,Berg Ben" it is QR7, which the partner's rows do not contain.
        QStringList Tree;
    } const cases[] = {
        // Person values from the barcode project only for types 0 and 4;
        // the card itself is not filed; no sorting for this kind.
        {"barcode project",
         TOrderKind::okStandard,
         {{'C', "1a", nullptr, "AB12cd340001"},
          {'L', "1a", "Portrait", "AB12cd340001"},
          {'L', "1a", "Portrait", "AB12cd340002", B::bcstBlanko},
          {'L', "1a", "Portrait", "AB12cd340003", B::bcstLehrerbild},
          {'L', "2b", "Einzel", "AB12cd349999"},
          {'.', "1a", "Einzel", ""}},
         {"1a/Einzel: ", "1a/Portrait: Müller Jürgen,Zander Eva,", "2b/Einzel: "}},
        // The partner's cards by their QR code, the card included; "Gruppe"
        // becomes the last pose, "Gruppenbild".
        {"partner cards",
         TOrderKind::okKennwortkarteVesk,
         {{'Q', "1a", "QRCode", "QR1"},
          {'L', "1a", "Gruppe", "QR1"},
          {'L', "1a", "Einzel", "QR1"},
          {'L', "1a", "Einzel", "QR7"},
          {'Q', "1a", "QRCode", "QR2"},
          {'L', "1a", "Einzel", "QR2"}},
         {"1a/Einzel: Adler Anna,,Berg Ben", "1a/QRCode: Adler Anna,Berg Ben", "1a/Gruppenbild: Adler Anna"}},
        // The shop's pose list orders the poses of every group.
        {"shop proofs",
         TOrderKind::okOnlineShopProof,
         {{'.', "1a", "Portrait", ""}, {'.', "1a", "Einzel", ""}, {'.', "1b", "Portrait", ""}},
         {"1a/Einzel: ", "1a/Portrait: ", "1b/Portrait: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBinding b(c.Kind);
        const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject bc = XMLFXBarcodeProjectV2::GetFXBarcodeProject(
            XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(QString::fromUtf8(BarcodeProjectXML)));
        // Each order kind gets only the person data it works with; the shop proofs get none, so
        // their persons stay without a name.
        if (c.Kind == TOrderKind::okStandard)
            b.Project.SetBarcodeProject(&bc);
        if (c.Kind == TOrderKind::okKennwortkarteVesk) {
            VeskImportData::TVeskImportData partner;
            auto& cards = partner.KennwortkarteVesk();
            // Each row holds code, name and first name.
            const char* const rows[][3] = {{"QR1", "Adler", "Anna"}, {"QR2", "Berg", "Ben"}};
            for (int r = 0; r < 2; ++r) {
                cards.SetQRCode(r, QString::fromUtf8(rows[r][0]));
                cards.SetName(r, QString::fromUtf8(rows[r][1]));
                cards.SetVorname(r, QString::fromUtf8(rows[r][2]));
            }
            b.Project.SetVeskImportData(&partner);
        }
        AddPicts(b, c.Picts);
        TInsertSelectListTask task;
        task.SetInputList(&b.List);
        task.BindProject(&b.Project);
        ASSERT_EQ(task.Execute(), trOK) << qPrintable(task.ErrorMsg());
        // These rows give no cause for a question, so one asked here would be an error.
        EXPECT_TRUE(b.State.Questions.isEmpty()) << qPrintable(b.State.Questions.value(0));

        // A second project object reads the saved file by its number, so the comparison is with
        // what is on disk and not with the tree in memory.
        TProject saved;
        saved.Init();
        saved.Open(b.Project.Nr());
        EXPECT_EQ(Tree(saved), c.Tree);
    }
}

TEST_F(InsertFixture, FailedPictureIsTakenOutOfTheTree)
{
    // The second picture fails when its container is copied (a folder has
    // its name); the tree is then as the first picture left it, also where
    // the failing one made a group or a pose placed before an existing one.
    struct {
        const char* Name;
        TPictRow Second;
    } const cases[] = {
        {"new group", {'.', "2b", "Einzel", ""}},
        {"new pose placed first", {'.', "1a", "Einzel", ""}},
        {"existing pose", {'.', "1a", "Zweit", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBinding b;
        // The pose list is now "Einzel", "Zweit". A new "Einzel" therefore goes in front of the
        // existing "Zweit", which is the case "new pose placed first".
        b.List.PoseList()->GetOrAdd(QStringLiteral("Zweit"));
        // The third picture is never reached; it shows that the run stops at the failure.
        AddPicts(b, {{'.', "1a", "Zweit", ""}, c.Second, {'.', "1a", "Einzel", ""}});
        QDir().mkpath(b.Project.FilePath() + QStringLiteral("0002.QBP"));
        TInsertSelectListTask task;
        task.SetInputList(&b.List);
        task.BindProject(&b.Project);
        EXPECT_EQ(task.Execute(), trError);
        // One group, one pose and one person without a name, as the first picture left them.
        EXPECT_EQ(Tree(b.Project), QStringList{QStringLiteral("1a/Zweit: ")});
        EXPECT_EQ(b.Project.Count(), 1);
        EXPECT_EQ(b.List.Count(), 2);
    }
}

TEST_F(InsertFixture, CameraFileOfAPictureNotYetImportedSurvives)
{
    // A selection file may carry a picture whose file is still the
    // camera's own; binding or discarding it never deletes that file.
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discarded" : "bound");
        TBinding b;
        b.Fill("...");
        TSelPict* camera = b.List.GetSelPict(1);
        const QString cameraFile = b.Dir.filePath(QStringLiteral("card/DCIM/IMG_0002.JPG"));
        QDir().mkpath(QFileInfo(cameraFile).path());
        // A copy of the container serves as the camera file, since only its survival is tested. It
        // is made before the picture's state changes, while GetFileName still gives the container.
        ASSERT_TRUE(QFile::copy(camera->GetFileName(), cameraFile));
        const QStringList before = Snapshot(QFileInfo(cameraFile).path());
        camera->SetOriginalFileName(cameraFile);
        // From here on the picture counts as not yet imported, with the camera file as its
        // original.
        camera->SetState(TSelPictState::sp_Prepare);
        camera->SetCancel(discard);
        b.List.SetState(SelConst::TInputState::is_Select);
        ASSERT_EQ(b.Run(), trOK);
        EXPECT_EQ(Snapshot(QFileInfo(cameraFile).path()), before);
        // A discarded picture is not bound, a kept one is; the selection is empty in both cases.
        EXPECT_EQ(b.Project.Count(), discard ? 2 : 3);
        EXPECT_EQ(b.List.Count(), 0);
    }
}

TEST_F(InsertFixture, FailedSaveLeavesEveryPictureInTheSelectionOnly)
{
    TBinding b;
    b.Fill("...");
    b.List.SetState(SelConst::TInputState::is_Select);
    // The list is saved first, so it can be read back from disk after the failure.
    b.List.WriteToFileSafety(b.List.FileName(), 4096);
    // The project file cannot be written: a folder has its name.
    ASSERT_TRUE(QDir().mkpath(b.Project.FileName() + QStringLiteral("/x")));
    // Sorted by name, so the two listings can be compared directly.
    const QStringList select = QDir(b.State.Select).entryList(QDir::Files, QDir::Name);
    // Runs twice on the same list and project, each time with a fresh task, so nothing is carried
    // over from the failed attempt but what the list and the project hold.
    auto bind = [&b](QString* AError) {
        TInsertSelectListTask task;
        task.SetInputList(&b.List);
        task.BindProject(&b.Project);
        const TTaskResult r = task.Execute();
        *AError = task.ErrorMsg();
        return r;
    };
    QString error;
    EXPECT_EQ(bind(&error), trError);
    EXPECT_TRUE(error.contains(QStringLiteral("nicht eingebunden"))) << error.toStdString();
    // The save comes after the pictures were bound, so its failure has to take all of them back:
    // out of the project, its tree and its folder, and into the selection again.
    EXPECT_EQ(b.Project.Count(), 0);
    EXPECT_EQ(Tree(b.Project), QStringList());
    EXPECT_EQ(b.List.Count(), 3);
    EXPECT_EQ(b.ProjectFiles(), 0);
    EXPECT_EQ(QDir(b.State.Select).entryList(QDir::Files, QDir::Name), select);
    // Memory and disk have to agree: the saved list also still has its three pictures.
    TInputList reread;
    reread.Init();
    reread.ReadFromFile(b.List.FileName(), 4096);
    EXPECT_EQ(reread.Count(), 3);

    // With the disk in order again the same selection binds once.
    QDir(b.Project.FileName()).removeRecursively();
    ASSERT_EQ(bind(&error), trOK) << error.toStdString();
    // Three and not six: the failed attempt left nothing behind that would be bound twice.
    EXPECT_EQ(b.Project.Count(), 3);
    EXPECT_EQ(b.ProjectFiles(), 3);
    EXPECT_EQ(b.List.Count(), 0);
    EXPECT_EQ(Tree(b.Project), QStringList{QStringLiteral("1a/Einzel: ,,")});
}
