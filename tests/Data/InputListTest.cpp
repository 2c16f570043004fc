// The input list: "Select.dat" of every version and the base-data files
// (laid out by hand), the selection state and its file, marks and jump
// histories, the pose-list reset with the Quorra poses, the partner folders
// and what of the select folder goes when a selection ends.
#include "Data/InputList.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "QLib/RTL/RtlSysError.h"
#include "support/QSRootBytes.h"
#include "support/TestProgramState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using namespace FxTest;
using SelConst::TInputState;

namespace {

QByteArray NeutralGradation()
{
    TQLGradation2 G;
    G.Init();
    return Body(G);
}

QByteArray CorrectionBytes(int32_t AIntensity)
{
    return TBytes().Byte(2).Long(AIntensity).Long(0).Long(0).Long(0).Long(0).Raw(NeutralGradation()).Long(0).B;
}

// A pose list without poses whose next id is ANewID.
QByteArray EmptyPoseList(int32_t ANewID) { return TBytes().Byte(1).Count(0).Long(ANewID).B; }

struct TSelectFields {
    int32_t Intensity = 5;
    QList<QByteArray> Groups{"3a", "3b"};
    int32_t GroupIndex = 1;
    int32_t PoseNewID = 3;
    uint8_t State = 1;
    QByteArray RefFile = "Ref.jpg";
    int32_t NewPictID = 0;
    QByteArray PrjNr = "2026510001";
    int32_t CurrentIndex = 0;
    bool Obsolete = false;
    bool ViewReference = false;
    QList<int32_t> Marks{1, -1, -1, -1, -1, -1, -1, -1, 1};
    QList<QByteArray> HelpLines{"Raster"};
    int32_t Forward0 = -1;
    int32_t Backward0 = 1;
    uint8_t ViewMode = 2;
};

// The selection file of version AV: the picture list with one picture-less
// root, then the list's own items.
QByteArray SelectBytes(uint8_t AV, const TSelectFields& F)
{
    TBytes B;
    B.Raw(RootBytes(34, TRootFields())).Byte(1).Byte(AV);
    if (AV >= 1) {
        B.Raw(CorrectionBytes(F.Intensity)).Strings(F.Groups).Long(F.GroupIndex).Raw(EmptyPoseList(F.PoseNewID));
        B.Byte(F.State).Ansi(F.RefFile).Long(F.NewPictID).Ansi(F.PrjNr).Long(F.CurrentIndex);
        B.Bool(F.Obsolete).Bool(F.ViewReference);
    }
    if (AV >= 2) {
        B.Count(uint32_t(F.Marks.size()));
        for (int32_t M : F.Marks)
            B.Long(M);
        B.Count(0).Long(0);
    }
    if (AV >= 3) B.StringList(F.HelpLines);
    if (AV >= 4) {
        B.Long(F.Forward0);
        for (int I = 1; I < 31; ++I)
            B.Long(-1);
        B.Long(F.Backward0);
        for (int I = 1; I < 31; ++I)
            B.Long(-1);
    }
    if (AV >= 5) B.Byte(F.ViewMode);
    if (AV >= 6) B.Count(0);   // no picture, so no card state passed on
    if (AV >= 7) B.Count(0).Count(0);   // and no code ended, nor a hot-folder file waiting
    return B.B;
}

void WriteFile(const QString& AName, const QByteArray& ABytes)
{
    QFile F(AName);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(ABytes);
}

QByteArray FileBytes(const QString& AName)
{
    QFile F(AName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

class InputListFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        QLib4Classes::RegisterQLib4Classes();
        QLib5Register::RegisterQLib5();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        ProductDef::RegisterClasses();
        Product::RegisterClasses();
        QSRoot::RegisterClasses();
        SelPict::RegisterClasses();
        InputList::RegisterClasses();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        State.Select = Dir.path() + QStringLiteral("/Select/");
        State.UserData = Dir.path() + QStringLiteral("/UserData/");
        Project = Dir.path() + QStringLiteral("/Project/");
        for (const QString& F : {State.Select, State.UserData, Project})
            QDir().mkpath(F);
        List.Init();
        List.OnProjectPath = [this] { return Project; };
    }
    QTemporaryDir Dir;
    TTestProgramState State;
    QString Project;
    TInputList List;
};

}   // namespace

TEST_F(InputListFixture, SelectFileOfEveryVersion)
{
    struct TCase {
        uint8_t V;
        bool Obsolete;
        bool ViewReference;
        TViewMode Mode;
    };
    // Before version 5 the view mode follows from the obsolete flag.
    const std::vector<TCase> Cases = {{1, false, true, TViewMode::vmThree}, {2, true, true, TViewMode::vmTwo},
                                      {3, true, false, TViewMode::vmOne}, {4, false, true, TViewMode::vmThree},
                                      {5, false, false, TViewMode::vmTwo}, {6, false, false, TViewMode::vmTwo},
                                      {7, false, false, TViewMode::vmTwo}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.V));
        TSelectFields F;
        F.Obsolete = C.Obsolete;
        F.ViewReference = C.ViewReference;
        F.ViewMode = uint8_t(TViewMode::vmTwo);
        TInputList L;
        L.Init();
        ReadInto(L, SelectBytes(C.V, F));
        EXPECT_EQ(L.ViewMode(), C.Mode);
        EXPECT_EQ(L.Correction()->Intensity(), 5);
        EXPECT_EQ(L.GroupList()->Count(), 2);
        EXPECT_EQ(L.StandardPoseList()->NewID(), 3);
        EXPECT_EQ(L.StandardPoseList()->Parent(), &L);
        EXPECT_EQ(L.GetMarkierung(1), C.V >= 2 ? 1 : -1);
        EXPECT_EQ(L.ActiveHelpLines()->Count(), C.V >= 3 ? 1 : 0);
        EXPECT_EQ(L.BackwardHistoryCount(), C.V >= 4 ? 1 : 0);

        TSelectFields E = F;
        E.Obsolete = false;
        E.ViewMode = uint8_t(C.Mode);
        if (C.V < 2) E.Marks = QList<int32_t>(9, -1);
        if (C.V < 3) E.HelpLines.clear();
        if (C.V < 4) E.Backward0 = -1;
        EXPECT_EQ(Body(L), SelectBytes(7, E));
    }

    // More marks than nine: the first nine count.
    TSelectFields Many;
    Many.Marks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TInputList L;
    L.Init();
    ReadInto(L, SelectBytes(5, Many));
    EXPECT_EQ(L.GetMarkierung(9), 9);
    EXPECT_EQ(L.GetMarkByID(10), -1);
    QByteArray Newer = SelectBytes(7, Many);
    Newer[RootBytes(34, TRootFields()).size() + 1] = char(8);
    EXPECT_THROW(ReadInto(L, Newer), EQLReadError);
}

TEST_F(InputListFixture, BaseDataFilesOldAndNew)
{
    const QByteArray Old = TBytes().Raw(CorrectionBytes(7)).Strings({"3a"}).Long(-1).Raw(EmptyPoseList(5)).B;
    WriteFile(Project + QStringLiteral("BaseData.dat"), Old);
    // The old file has no online-shop and upload poses: they stay.
    List.OnlineShopPoseList()->Add(QStringLiteral("Shop"), false);
    ASSERT_TRUE(List.ReadBaseData(Project));
    EXPECT_EQ(List.Correction()->Intensity(), 7);
    EXPECT_EQ(List.GroupIndex(), 0);   // -1 with groups: the first one
    EXPECT_EQ(List.StandardPoseList()->NewID(), 5);
    EXPECT_EQ(List.OnlineShopPoseList()->Count(), 1);

    List.OnlineShopPoseList()->Clear();
    // What an earlier save killed in its commit left beside the file goes.
    const QString Left = Project + QStringLiteral("BaseDataEx.dat.QwErTy");
    WriteFile(Left, "halb");
    {
        QFile F(Left);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        F.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    List.WriteBaseData(Project);
    EXPECT_FALSE(QFile::exists(Left));
    const QByteArray Ex = TBytes().Raw(CorrectionBytes(7)).Strings({"3a"}).Long(0).Raw(EmptyPoseList(5))
                              .Raw(EmptyPoseList(2)).Raw(EmptyPoseList(1)).B;
    EXPECT_EQ(FileBytes(Project + QStringLiteral("BaseDataEx.dat")), Ex);

    // The new file wins over the old one.
    TInputList Other;
    Other.Init();
    ASSERT_TRUE(Other.ReadBaseData(Project));
    EXPECT_EQ(Other.OnlineShopPoseList()->NewID(), 2);
    EXPECT_FALSE(Other.ReadBaseData(QString()));
    EXPECT_FALSE(Other.ReadBaseData(Dir.path() + QStringLiteral("/none/")));
}

TEST_F(InputListFixture, ObjectsOnGroupNamesAndHelpLinesAreDropped)
{
    // A selection file whose group names and help lines carry objects.
    const QByteArray Damaged = FileBytes(QStringLiteral(FX_TEST_SOURCE_DIR "/Data/fixtures/damaged/SelectGroupObjects.dat"));
    ASSERT_FALSE(Damaged.isEmpty());
    TInputList L;
    L.Init();
    ReadInto(L, Damaged);
    for (const TStringList* Names : {L.GroupList(), L.ActiveHelpLines()}) {
        ASSERT_GT(Names->Count(), 0);
        for (int I = 0; I < Names->Count(); ++I)
            EXPECT_EQ(Names->Objects(I), nullptr) << Names->Strings(I).toStdString();
    }
    EXPECT_EQ(L.GroupList()->Strings(0), u"3a");
}

TEST_F(InputListFixture, SelectionStateAndItsFile)
{
    const QString Select = State.Select + QStringLiteral("Select.dat");
    // A container no list names: a new selection that begins empty leaves it.
    WriteFile(State.Select + QStringLiteral("0001.QBP"), "x");
    List.SetState(TInputState::is_Select);   // no pictures: no selection
    EXPECT_EQ(List.State(), TInputState::is_None);
    EXPECT_FALSE(QFile::exists(Select));
    EXPECT_EQ(FileBytes(State.Select + QStringLiteral("0001.QBP")), QByteArray("x"));

    List.AddSelPict();
    List.SetState(TInputState::is_Select);
    ASSERT_TRUE(QFile::exists(Select));
    TInputList Back;
    Back.Init();
    Back.ReadFromFile(Select);
    EXPECT_EQ(Back.Count(), 1);
    EXPECT_EQ(Back.State(), TInputState::is_Select);
    EXPECT_EQ(List.GetSelPict(0)->ID(), 2) << "a stored container keeps its number";

    // Emptied in memory, the list deletes nothing; ended, its file and the
    // file's backups go, and nothing else.
    WriteFile(Select + QStringLiteral(".bak01"), "alt");
    List.Clear();
    EXPECT_TRUE(QFile::exists(Select));
    List.SetState(TInputState::is_None);
    EXPECT_EQ(QDir(State.Select).entryList(QDir::Files), QStringList{QStringLiteral("0001.QBP")});
}

TEST_F(InputListFixture, DiscardingTakesTheListedContainersOnly)
{
    // Three pictures with their containers, one still the camera's file,
    // beside a container no picture names and a stranger's file.
    for (int I = 0; I < 3; ++I) {
        TSelPict* P = List.AddSelPict();
        P->SetState(SelConst::TSelPictState::sp_Input);
        WriteFile(P->GetFileName(), "container");
    }
    const QString Camera = Dir.path() + QStringLiteral("/IMG_0001.JPG");
    WriteFile(Camera, "camera");
    TSelPict* Registered = List.AddSelPict();
    Registered->SetState(SelConst::TSelPictState::sp_Prepare);
    Registered->SetOriginalFileName(Camera);
    WriteFile(State.Select + QStringLiteral("0009.QBP"), "unlisted");
    WriteFile(State.Select + QStringLiteral("Notiz.txt"), "fremd");
    List.SetState(TInputState::is_Select);
    EXPECT_EQ(List.UnlistedContainers(), QStringList{QStringLiteral("0009.QBP")});
    EXPECT_TRUE(List.UnlistedText().contains(State.Select)) << List.UnlistedText().toStdString();
    List.Discard();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(QDir(State.Select).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("0009.QBP"), QStringLiteral("Notiz.txt")}));
    EXPECT_EQ(FileBytes(Camera), QByteArray("camera"));
}

TEST_F(InputListFixture, ASelectFileIsReadWholeOrNotAtAll)
{
    // Zeros from any byte on read as counts of 0 and empty strings: such a
    // file is unreadable unless it is the whole selection still.
    const QString Select = State.Select + QStringLiteral("Select.dat");
    for (int I = 0; I < 6; ++I) {
        TSelPict* P = List.AddSelPict();
        P->SetState(SelConst::TSelPictState::sp_Input);
        P->SetGroup(QStringLiteral("3a"));
    }
    List.NewProject(QStringLiteral("2026510001"));
    List.SetState(TInputState::is_Select);
    const QByteArray Whole = FileBytes(Select);
    ASSERT_FALSE(Whole.isEmpty());
    int Read = 0;
    auto Try = [&](const QByteArray& ABytes) {
        // In place: a file cut short on ext4 is written out at its close.
        QFile F(Select);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite) && F.write(ABytes) == ABytes.size() && F.resize(ABytes.size()));
        F.close();
        TInputList L;
        L.Init();
        try {
            EXPECT_EQ(L.ReadSelectFile(), Select);
            ++Read;
            EXPECT_EQ(L.Count(), 6);
            EXPECT_EQ(L.CurrentPrjNr(), QStringLiteral("2026510001"));
        } catch (const EQLReadError&) {
            EXPECT_FALSE(L.Loaded());
        }
    };
    for (qsizetype K = 0; K < Whole.size() && !HasFailure(); ++K) {
        SCOPED_TRACE(K);
        Try(Whole.left(K) + QByteArray(Whole.size() - K, '\0'));
    }
    for (const int Zeros : {1, 3, 4, 100}) {
        SCOPED_TRACE(Zeros);
        Try(QByteArray(Zeros, '\0'));
    }
    // Read only where the zeros fall on what a zero can stand for at the
    // end (the jump histories, the view mode): every picture is there.
    EXPECT_GT(Read, 0);
    // Nothing may follow the data, not even zeros; then a backup is read.
    WriteFile(Select, Whole + QByteArray(1, '\0'));
    WriteFile(Select + QStringLiteral(".bak01"), Whole);
    TInputList L;
    L.Init();
    EXPECT_EQ(L.ReadSelectFile(), Select + QStringLiteral(".bak01"));
    EXPECT_EQ(L.Count(), 6);
}

TEST_F(InputListFixture, ATornBaseDataFileChangesNothingAndIsSetAside)
{
    List.GroupList()->Add(QStringLiteral("3a"));
    List.GroupList()->Add(QStringLiteral("3b"));
    List.StandardPoseList()->Add(QStringLiteral("Einzel"), false);
    List.WriteBaseData(Project);
    const QString File = Project + QStringLiteral("BaseDataEx.dat");
    const QByteArray Whole = FileBytes(File);
    for (const QByteArray& Torn : {Whole.left(Whole.size() / 2), Whole + QByteArray("x")}) {
        WriteFile(File, Torn);
        TInputList L;
        L.Init();
        L.GroupList()->Add(QStringLiteral("aus der Auswahl"));
        try {
            L.ReadBaseData(Project);
            ADD_FAILURE() << "a torn file was read";
        } catch (const EQLReadError& E) {
            EXPECT_TRUE(E.Message().contains(File)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(File + QStringLiteral(".defekt"))) << E.Message().toStdString();
        }
        EXPECT_EQ(L.GroupList()->Count(), 1);
        EXPECT_EQ(L.StandardPoseList()->Count(), 0);
        // The file as found is kept; the next save writes the list whole.
        EXPECT_EQ(FileBytes(File + QStringLiteral(".defekt")), Torn);
        EXPECT_FALSE(QFile::exists(File));
        L.WriteBaseData(Project);
        ASSERT_TRUE(L.ReadBaseData(Project));
        EXPECT_EQ(L.GroupList()->Strings(0), QStringLiteral("aus der Auswahl"));
        QFile::remove(File + QStringLiteral(".defekt"));
    }
}

TEST_F(InputListFixture, AnUnreadableSelectFileGivesWayToItsNewestReadableBackup)
{
    const QString Select = State.Select + QStringLiteral("Select.dat");
    auto Put = [&](const QString& AName, const QByteArray& ABytes, int AAgeSeconds) {
        WriteFile(State.Select + AName, ABytes);
        QFile F(State.Select + AName);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(QDateTime::currentDateTime().addSecs(-AAgeSeconds), QFileDevice::FileModificationTime));
    };
    auto Of = [](const char* ANr) {
        TSelectFields F;
        F.PrjNr = ANr;
        return SelectBytes(5, F);
    };
    const QByteArray Torn = Of("2026510009").left(60);
    Put(QStringLiteral("Select.dat"), Torn, 0);
    Put(QStringLiteral("0001.QBP"), "container", 0);
    Put(QStringLiteral("Select.dat.bak01"), Of("2026510001"), 300);
    Put(QStringLiteral("Select.dat.bak02"), Of("2026510002"), 200);
    Put(QStringLiteral("Select.dat.bak03"), "kaputt", 100);
    Put(QStringLiteral("Select.dat.bak1"), Of("2026510004"), 50);   // not a backup's name
    EXPECT_EQ(List.ReadSelectFile(), Select + QStringLiteral(".bak02"));
    EXPECT_EQ(List.CurrentPrjNr(), QStringLiteral("2026510002"));
    EXPECT_EQ(List.GroupList()->Count(), 2);

    // Nothing readable: the list is empty, not loaded, and its end writes
    // and deletes nothing.
    QFile::remove(Select + QStringLiteral(".bak01"));
    QFile::remove(Select + QStringLiteral(".bak02"));
    const QStringList Before = QDir(State.Select).entryList(QDir::Files, QDir::Name);
    EXPECT_THROW(List.ReadSelectFile(), EQLReadError);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.GroupList()->Count(), 0);
    EXPECT_TRUE(List.CurrentPrjNr().isEmpty());
    EXPECT_FALSE(List.Loaded());
    List.ResetSelectFile();
    EXPECT_EQ(QDir(State.Select).entryList(QDir::Files, QDir::Name), Before);
    EXPECT_EQ(FileBytes(Select), Torn);
}

TEST_F(InputListFixture, MarksAndJumpHistory)
{
    EXPECT_EQ(List.GetMarkierung(0), -1);
    EXPECT_EQ(List.GetMarkierung(10), -1);
    List.SetMarkierung(10, 5);
    List.SetMarkierung(3, 5);
    EXPECT_EQ(List.GetMarkByID(5), 3);

    for (int I = 0; I < 3; ++I)
        List.AddSelPict();
    List.SetCurrentIndex(2);   // picture 3 on screen
    List.AddJumpHistory(1);
    List.AddJumpHistory(2);
    EXPECT_EQ(List.JumpBackward(), 2);
    EXPECT_EQ(List.GetForwardHistory(0), 3);
    EXPECT_EQ(List.BackwardHistoryCount(), 1);
    // The newest entry again changes nothing, not even the forward history.
    List.AddJumpHistory(1);
    EXPECT_EQ(List.VorwardHistoryCount(), 1);
    List.SetCurrentIndex(0);
    EXPECT_EQ(List.JumpVorward(), 3);
    EXPECT_EQ(List.GetBackwardHistory(0), 1);
    EXPECT_EQ(List.GetBackwardHistory(1), 1);

    for (int32_t ID = 100; ID < 132; ++ID)
        List.AddJumpHistory(ID);
    EXPECT_EQ(List.BackwardHistoryCount(), 31);
    EXPECT_EQ(List.GetBackwardHistory(30), 101);   // the oldest is gone
    EXPECT_EQ(List.VorwardHistoryCount(), 0);

    List.SetViewReference(true);
    EXPECT_EQ(List.ViewMode(), TViewMode::vmThree);
    List.SetViewMode(TViewMode::vmOne);
    EXPECT_FALSE(List.ViewReference());
}

TEST_F(InputListFixture, PoseListResetPutsTheQuorraPosesFirst)
{
    QDomDocument Doc;
    Doc.setContent(QStringLiteral("<QuorraDefinition><Bestellweg Name=\"Standard\">"
                                  "<Quorra Name=\"A\"><Pose Name=\"Einzel\"/><Pose Name=\"Gruppe\"/></Quorra>"
                                  "<Quorra Name=\"B\"><Pose Name=\"einzel\"/></Quorra>"
                                  "</Bestellweg></QuorraDefinition>"));
    IXMLQuorraDefinition Quorra(Doc);
    State.Quorra = &Quorra;
    // The project's base data hold three poses, Gruppe last.
    for (const char* N : {"Portrait", "Einzel", "Gruppe"})
        List.StandardPoseList()->Add(QString::fromLatin1(N), false)->SetAngleOffset(3);
    List.WriteBaseData(Project);
    List.StandardPoseList()->Clear();

    List.ResetPoseList();
    TPoseList* P = List.StandardPoseList();
    ASSERT_EQ(P->Count(), 3);
    EXPECT_EQ(P->GetPose(0)->Name(), QStringLiteral("Einzel"));
    EXPECT_EQ(P->GetPose(1)->Name(), QStringLiteral("Gruppe"));
    EXPECT_EQ(P->GetPose(2)->Name(), QStringLiteral("Portrait"));
    EXPECT_TRUE(P->GetPose(0)->FixObject());
    EXPECT_FALSE(P->GetPose(2)->FixObject());
    EXPECT_EQ(P->GetPose(2)->AngleOffset(), 0.0);
    EXPECT_EQ(P->GetPose(1)->GetIndex(), 1);

    // Without base data and default list: one new pose, then the Quorra ones.
    QFile::remove(Project + QStringLiteral("BaseDataEx.dat"));
    List.ResetPoseList();
    ASSERT_EQ(P->Count(), 3);
    EXPECT_EQ(P->GetPose(2)->Name(), QStringLiteral("Neue Pose"));
}

TEST_F(InputListFixture, PartnerFoldersBecomeGroupsAndPoses)
{
    for (const char* F : {"C:\\Auftrag\\3a\\Einzel\\a.jpg", "/auftrag/3b/Gruppe/b.jpg", "/auftrag/../c.jpg", "x.jpg"}) {
        TSelPict* P = List.AddSelPict();
        P->SetOriginalFileName(QString::fromLatin1(F));
    }
    List.SetVeskImportData();
    EXPECT_EQ(List.GroupList()->Count(), 2);
    EXPECT_EQ(List.GetSelPict(0)->Group(), QStringLiteral("3a"));
    ASSERT_NE(List.GetSelPict(0)->Pose(), nullptr);
    EXPECT_EQ(List.GetSelPict(0)->Pose()->Name(), QStringLiteral("Einzel"));
    EXPECT_EQ(List.GetSelPict(1)->Pose()->Name(), QStringLiteral("Gruppe"));
    // ".." is no folder name of ours.
    EXPECT_EQ(List.GetSelPict(2)->Group(), QString());
    EXPECT_EQ(List.GetSelPict(3)->Pose(), nullptr);
    EXPECT_EQ(List.CheckOut(), 2);
}

TEST_F(InputListFixture, PassedOnCardStatesOutliveTheFile)
{
    // Picture 1's typed code reached pictures 2 and 3; picture 4 took a
    // state from a picture the list no longer holds.
    for (int I = 0; I < 4; ++I)
        List.AddSelPict();
    List.GetSelPict(1)->SetCardOrigin(List.GetSelPict(0)->ID());
    List.GetSelPict(2)->SetCardOrigin(List.GetSelPict(0)->ID());
    List.GetSelPict(3)->SetCardOrigin(4711);
    const QByteArray File = Body(List);

    TInputList L;
    L.Init();
    ReadInto(L, File);
    ASSERT_EQ(L.PictCount(), 4);
    const int32_t Origin = L.GetSelPict(0)->ID();
    EXPECT_NE(Origin, 0);
    const QList<int32_t> Want{0, Origin, Origin, 4711};
    QList<int32_t> Got;
    for (int I = 0; I < L.PictCount(); ++I)
        Got << L.GetSelPict(I)->CardOrigin();
    EXPECT_EQ(Got, Want);
    EXPECT_EQ(Body(L), File);

    // An entry for a picture the list does not hold is passed over.
    TBytes Stray;
    // The card block, then the empty blocks of ended codes and hot-folder files.
    Stray.B = File.left(File.size() - 1 - 3 * 8 - 1 - 1);
    Stray.Count(2).Long(L.GetSelPict(1)->ID()).Long(Origin).Long(99999).Long(Origin).Count(0).Count(0);
    TInputList S;
    S.Init();
    ReadInto(S, Stray.B);
    EXPECT_EQ(S.GetSelPict(1)->CardOrigin(), Origin);
    EXPECT_EQ(S.GetSelPict(2)->CardOrigin(), 0);
}

TEST_F(InputListFixture, EndsOfACardsCodeOutliveTheFile)
{
    // A card; the photographer's removal on the picture after it, passed on
    // to the next; a picture given to a child after its removal; a removal
    // given while the picture was still being read.
    for (int I = 0; I < 5; ++I)
        List.AddSelPict();
    List.GetSelPict(0)->SetBarcodeState(TBarcodeState::bcsBarcode);
    List.GetSelPict(0)->SetBarcodeID(QStringLiteral("P1"));
    for (int I : {1, 2, 4})
        List.GetSelPict(I)->SetBarcodeState(TBarcodeState::bcsLink);
    List.GetSelPict(2)->SetCardOrigin(List.GetSelPict(1)->ID());
    List.GetSelPict(3)->SetBarcodeState(TBarcodeState::bcsLink);
    List.GetSelPict(3)->SetBarcodeID(QStringLiteral("P2"));
    List.GetSelPict(4)->SetCardOrigin(List.GetSelPict(4)->ID());
    for (int I : {1, 3, 4})
        List.GetSelPict(I)->SetEndsCode(true);
    List.Correction()->SetValue(TCorrectionTyp::ct_Intensity, 77);
    const QByteArray File = Body(List);
    const auto ends = [](const TInputList& AList) {
        QList<bool> R;
        for (int I = 0; I < AList.PictCount(); ++I)
            R << AList.GetSelPict(I)->EndsCode();
        return R;
    };

    TInputList L;
    L.Init();
    ReadInto(L, File);
    EXPECT_EQ(ends(L), (QList<bool>{false, true, false, true, true}));
    EXPECT_EQ(Body(L), File);

    // The same selection as the version before wrote it: a removed link
    // that is the photographer's own ends the code; one passed on from the
    // removal's first picture does not, and the assignment has lost it.
    const qsizetype At = File.lastIndexOf(QByteArray(1, char(TInputList::Version)) + CorrectionBytes(77));
    ASSERT_GT(At, 0);
    // Without the blocks of ended codes and of hot-folder files.
    QByteArray Older = File.left(File.size() - 1 - 3 * 4 - 1);
    Older[At] = char(6);
    TInputList O;
    O.Init();
    ReadInto(O, Older);
    EXPECT_EQ(ends(O), (QList<bool>{false, true, false, false, true}));
}

TEST_F(InputListFixture, AHotfolderFileStillWaitingOutlivesTheFile)
{
    // Picture 2's file waits in the hot folder as it was read; picture 1's
    // has gone.
    for (int I = 0; I < 2; ++I)
        List.AddSelPict();
    const TSelPict::THotfolderFile Waiting{24117248, 1718000000123};
    List.GetSelPict(1)->SetHotfolderFile(Waiting);
    const QByteArray File = Body(List);

    TInputList L;
    L.Init();
    ReadInto(L, File);
    ASSERT_EQ(L.PictCount(), 2);
    EXPECT_EQ(L.GetSelPict(0)->HotfolderFile(), TSelPict::THotfolderFile());
    EXPECT_EQ(L.GetSelPict(1)->HotfolderFile(), Waiting);
    EXPECT_EQ(Body(L), File);
}

// After a start that could not read the selection, its containers are still
// in the folder: a new picture must not take one of their numbers.
TEST_F(InputListFixture, NewPicturesTakeNumbersAboveTheStoredContainers)
{
    WriteFile(State.Select + QStringLiteral("0007.QBP"), "container");
    WriteFile(State.Select + QStringLiteral("0003.QBP"), "container");
    WriteFile(State.Select + QStringLiteral("0099.QBP.tmp"), "scratch");
    List.ClearNewPictID();
    List.SkipStoredContainerIDs();
    auto P = std::make_unique<TSelPict>();
    TSelPict* Added = static_cast<TSelPict*>(List.Add(std::move(P)));
    EXPECT_EQ(Added->ID(), 8);
    EXPECT_EQ(FileBytes(State.Select + QStringLiteral("0007.QBP")), QByteArray("container"));
}

// The base data go out in one small buffer at the commit; a disk that takes
// only part of it made Qt say "Unknown error". The photographer reads the
// cause, and the base data of before stay.
TEST_F(InputListFixture, ABaseDataSaveThatDoesNotFitSaysWhyAndKeepsTheOldFile)
{
    List.WriteBaseData(Project);
    const QString F = Project + QStringLiteral("BaseDataEx.dat");
    const QByteArray Before = FileBytes(F);
    ASSERT_GT(Before.size(), 16);
    List.GroupList()->Add(QStringLiteral("Klasse 4b - Frau Schneider"));
    QString Message;
    {
        void (*const Signal)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Old;
        ::getrlimit(RLIMIT_FSIZE, &Old);
        rlimit Small = Old;
        Small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &Small);
        try {
            List.WriteBaseData(Project);
        } catch (const EWriteError& E) {
            Message = E.Message();
        }
        ::setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, Signal);
    }
    EXPECT_EQ(Message.toStdString(),
              QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(F, SysErrorMessage(EFBIG)).toStdString());
    EXPECT_EQ(FileBytes(F), Before);
    EXPECT_EQ(QDir(Project).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("BaseDataEx.dat")});
}
