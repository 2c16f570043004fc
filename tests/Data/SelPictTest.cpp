// Selection pictures: their stored body at old versions (laid out by hand),
// what a picture of the input list sees of its pose and the list, rotation
// and assignment rules, copying pictures with their files, and containers
// written on one thread while another reads them.
#include "Data/InputList.h"
#include "Data/SelPict.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/RTL/RtlStreams.h"
#include "support/ByteBuilder.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace QLClasses;
using FxTest::TBytes;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

QByteArray Body(const TQLObject& AObject)
{
    TMemoryStream Stream;
    AObject.WriteToStream(&Stream);
    return Stream.Bytes();
}

void ReadInto(TQLObject& AObject, const QByteArray& ABytes)
{
    TMemoryStream Stream(ABytes);
    AObject.ReadFromStream(&Stream);
}

// The picture's own part and the tone curves belong to units of their own
// and are taken from there.
QByteArray PictBody()
{
    TPict P;
    P.Init();
    P.SetID(7);
    P.SetOriginalFileName(QStringLiteral("C:\\DCIM\\IMG_0007.JPG"));
    P.SetWidth(3000);
    P.SetHeight(2000);
    return Body(P);
}

QByteArray NeutralGradation()
{
    TQLGradation2 G;
    G.Init();
    return Body(G);
}

struct TSelFields {
    uint8_t State = 2;
    bool Error = false;
    QByteArray ErrorMsg;
    QByteArray Group = "3a";
    QByteArray PoseName = "Einzel";
    bool Cancel = false;
    int32_t PoseID = 4;
    int32_t Angle90 = 9000;
    double Dx = 0.125;
    int32_t Intensity = 12;
    uint8_t ColorMode = 2;
    QList<QByteArray> HelpLines{"Kopf"};
    int32_t Sepia[4] = {1, 2, 3, 4};
    bool Retusche = true;
    int32_t AutoCollect = 33;
    int32_t AutoCount = 2;
    double AngleOffset = 1.5;
    uint8_t ImportState = 2;
};

QByteArray SelPictBytes(uint8_t AV, const TSelFields& F)
{
    TBytes B;
    B.Raw(PictBody()).Byte(AV);
    B.Byte(F.State).Bool(F.Error).Ansi(F.ErrorMsg).Ansi(F.Group).Ansi(F.PoseName).Bool(F.Cancel);
    B.Long(F.PoseID).Long(F.Angle90);
    B.Byte(2).Byte(0).Dbl(0.711693).Dbl(F.Dx).Dbl(0).Dbl(0.9).Byte(1).Bool(false);   // crop frame
    B.Byte(2).Long(F.Intensity).Long(0).Long(0).Long(0).Long(0).Raw(NeutralGradation()).Long(0);   // correction
    B.Byte(F.ColorMode).StringList(F.HelpLines);
    if (AV >= 2) {
        for (int32_t S : F.Sepia)
            B.Long(S);
        B.Bool(F.Retusche);
    }
    if (AV >= 3) B.Long(F.AutoCollect).Long(F.AutoCount);
    if (AV >= 4) B.Dbl(F.AngleOffset);
    if (AV >= 5) B.Byte(F.ImportState);
    return B.B;
}

class SelPictFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        SelPict::RegisterClasses();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        State.Select = Dir.path() + QStringLiteral("/Select/");
        QDir().mkpath(State.Select);
        List.Init();
    }
    // A pose of the list with a turn, a correction and a crop frame.
    TPose* AddPose(const QString& AName, int32_t AAngle, int32_t AIntensity)
    {
        TPose* P = List.StandardPoseList()->Add(AName, false);
        P->SetAngle90(AAngle);
        P->Correction()->SetIntensity(AIntensity);
        P->Clipping()->SetSize(0.5);
        P->SetColorMode(cmGrayscale);
        return P;
    }
    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    TInputList List;
};

}   // namespace

TEST_F(SelPictFixture, OldBodiesReadWithTheirDefaults)
{
    TSelFields F;
    // Version 2: no auto-import values, no fine rotation, no import state.
    TSelPict P2;
    P2.Init();
    ReadInto(P2, SelPictBytes(2, F));
    EXPECT_EQ(P2.Group(), QStringLiteral("3a"));
    EXPECT_EQ(P2.Angle90(), 9000);
    EXPECT_EQ(P2.SepiaBlue(), 4);
    EXPECT_EQ(P2.AngleOffset(), 0.0);
    EXPECT_EQ(P2.AutoImportProdCollectID(), 0);
    EXPECT_EQ(P2.SelImportState(), TSelImportState::sisReady);
    TSelFields E2 = F;
    E2.AutoCollect = 0;
    E2.AutoCount = 0;
    E2.AngleOffset = 0;
    E2.PoseName = "";   // outside the input list a picture has no pose
    EXPECT_EQ(Body(P2), SelPictBytes(5, E2));

    TSelPict P4;
    P4.Init();
    ReadInto(P4, SelPictBytes(4, F));
    EXPECT_EQ(P4.AngleOffset(), 1.5);
    EXPECT_EQ(P4.AutoImportOrderCount(), 2);
    EXPECT_EQ(P4.SelImportState(), TSelImportState::sisReady);
    TSelFields E4 = F;
    E4.PoseName = "";
    EXPECT_EQ(Body(P4), SelPictBytes(5, E4));

    // An import state outside the kinds, and a version from a newer program.
    TSelFields Bad = F;
    Bad.ImportState = 9;
    TSelPict P;
    EXPECT_THROW(ReadInto(P, SelPictBytes(5, Bad)), EQLReadError);
    EXPECT_THROW(ReadInto(P, SelPictBytes(6, F)), EQLReadError);
}

TEST_F(SelPictFixture, CombinedCorrectionsAndToneCurves)
{
    TPose* Pose = AddPose(QStringLiteral("Einzel"), 0, 70);
    List.Correction()->SetIntensity(50);
    List.Correction()->SetContrast(-80);
    TSelPict* P = List.AddSelPict();
    P->Correction()->SetIntensity(10);
    P->Correction()->SetContrast(-30);
    P->SetPose(Pose);
    EXPECT_EQ(P->CorrectionValues()[0], 100);   // 10 + 50 + 70
    EXPECT_EQ(P->CorrectionValues()[1], -100);  // -30 - 80
    EXPECT_TRUE(P->IsCorrection());

    TQLGradation2 G;
    G.Init();
    P->GetGradationValues(G);
    EXPECT_EQ(G.ColorMode(), cmGrayscale);   // from the pose

    // In a plain picture list only the picture's own values count.
    TSelPictList Project;
    Project.Init();
    TSelPict* Q = Project.AddSelPict();
    Q->Assign(P);
    EXPECT_EQ(Q->CorrectionValues()[0], 10);

    // The lab corrects: neutral curves in colour, whatever the pose says.
    List.SetLabCorrection(true);
    P->GetGradationValues(G);
    EXPECT_TRUE(G.IsZero());
    EXPECT_EQ(G.ColorMode(), cmColor);
}

TEST_F(SelPictFixture, TurnsAndPoses)
{
    TSelPict* P = List.AddSelPict();
    P->SetWidth(300);
    P->SetHeight(200);
    P->SetAngle90(-9000);
    EXPECT_EQ(P->Angle90(), 27000);
    P->SetAngle90(36000);
    EXPECT_EQ(P->Angle90(), 0);

    P->Clipping()->Setdx(0.25);
    P->Clipping()->Setdy(-0.125);
    P->RotateRight();
    EXPECT_EQ(P->Clipping()->dx(), 0.125);
    EXPECT_EQ(P->GetAusrichtung(), TAusrichtung::aHoch);
    P->RotateLeft();
    EXPECT_EQ(P->Angle90(), 0);
    EXPECT_EQ(P->Clipping()->dx(), 0.25);
    EXPECT_EQ(P->Clipping()->dy(), -0.125);

    // A pose of 90 degrees turns right once; no pose turns back.
    TPose* Turned = AddPose(QStringLiteral("Quer"), 9000, 0);
    Turned->SetAngleOffset(2.5);
    P->SetPose(Turned);
    EXPECT_EQ(P->Angle90(), 9000);
    EXPECT_EQ(P->AngleOffset(), 2.5);
    EXPECT_EQ(P->Clipping()->Size(), 0.5);
    EXPECT_EQ(P->Clipping()->State(), TClippingState::cs_Assigned);
    P->SetPose(nullptr);
    EXPECT_EQ(P->Angle90(), 0);
    EXPECT_EQ(P->PoseID(), 0);

    // A frame set by hand stays when a pose comes.
    P->Clipping()->SetSize(0.8);
    P->Clipping()->SetState(TClippingState::cs_Manual);
    P->SetPose(Turned);
    EXPECT_EQ(P->Clipping()->Size(), 0.8);

    P->SetAngle90(4500);
    EXPECT_ANY_THROW(P->GetAusrichtung());
}

TEST_F(SelPictFixture, OneSlotHoldsOnePicture)
{
    TPose* Pose = AddPose(QStringLiteral("Einzel"), 0, 0);
    TSelPict* A = List.AddSelPict();
    TSelPict* B = List.AddSelPict();
    A->SetAssignInstruction(Pose, 104, 505, QStringLiteral("/3a/Einzel/Anna/"));
    EXPECT_EQ(A->Group(), QStringLiteral("3a"));
    EXPECT_EQ(A->PoseName(), QStringLiteral("Einzel"));
    EXPECT_FALSE(A->Cancel());

    B->SetCancel(true);
    try {
        B->SetAssignInstruction(Pose, 104, 505, QStringLiteral("/3A/einzel/anna/"));
        FAIL() << "a second picture for one slot";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Diese Zuweisung wurde bereits an ein Bild vergeben\r\n\"/3a/Einzel/Anna\""));
    }
    EXPECT_TRUE(B->Cancel());   // refused before anything changed
    EXPECT_EQ(B->AssignPath(), QString());

    // Paths ending in "//" take any number of pictures.
    A->SetAssignInstruction(Pose, 103, 0, QStringLiteral("/3a/Einzel//"));
    EXPECT_NO_THROW(B->SetAssignInstruction(Pose, 103, 0, QStringLiteral("/3a/Einzel//")));

    // Releasing clears the card state too.
    B->SetBarcodeState(TBarcodeState::bcsLink);
    B->SetAssignInstruction(nullptr, 0, 0, QString());
    EXPECT_TRUE(B->Cancel());
    EXPECT_EQ(B->Group(), QString());
    EXPECT_EQ(B->BarcodeState(), TBarcodeState::bcsNone);
}

TEST_F(SelPictFixture, DuplicateCopiesTheContainerButNeverAFileOntoItself)
{
    const QString Sample = QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg");
    if (!QFile::exists(Sample))
        GTEST_SKIP() << "needs golang-github-rwcarlsen-goexif-dev (installed by scripts/install-deps.sh)";
    const QString Camera = Dir.path() + QStringLiteral("/IMG_0001.JPG");
    ASSERT_TRUE(QFile::copy(Sample, Camera));
    QFile In(Camera);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QByteArray Original = In.readAll();
    In.close();

    // A camera file: the copy names the same file, which stays as it was.
    TSelPict* P = List.AddSelPict();
    P->SetState(TSelPictState::sp_Prepare);
    P->SetOriginalFileName(Camera);
    const int32_t ID = List.Duplicate(0);
    EXPECT_EQ(ID, 2);
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.GetSelPict(1)->GetFileName(), Camera);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    EXPECT_EQ(In.readAll(), Original);
    In.close();

    // A container of the list is copied under the new picture's name.
    TSelPict* C = List.GetSelPict(1);
    C->SetState(TSelPictState::sp_Input);
    QFile::copy(Camera, C->GetFileName());
    const int32_t Copy = List.Duplicate(1);
    EXPECT_EQ(Copy, 3);
    QFile Out(State.Select + QStringLiteral("0003.QBP"));
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    EXPECT_EQ(Out.readAll(), Original);

    // A picture whose import failed is not copied; nor is "no picture";
    // each says why.
    List.GetSelPict(0)->SetError(true, QStringLiteral("kaputt"));
    QString Reason;
    EXPECT_EQ(List.Duplicate(0, &Reason), -1);
    EXPECT_TRUE(Reason.contains(Camera)) << Reason.toStdString();
    Reason.clear();
    EXPECT_EQ(List.Duplicate(-1, &Reason), -1);
    EXPECT_FALSE(Reason.isEmpty());
    EXPECT_EQ(List.Count(), 3);
}

TEST_F(SelPictFixture, DuplicatePersonCopiesItsPictureButNoOrder)
{
    List.SetMeta(CreateSchoolMeta().get());
    List.SetProdClass(QSMeta::ProdClass);
    List.SetProdValue(QSMeta::ProdValue);
    List.Data()->SetMeta(List.Meta());
    TDataObject* Group = List.Data()->Add();
    TDataObject* Person = Group->Add()->Add();
    Person->SetShortName(QStringLiteral("Anna"));
    Person->GetValueByID(502)->SetAsAnsiString(QStringLiteral("03.04.2015"));
    TSelPict* P = List.AddSelPict();
    TPictValue* Slot = Person->GetPictByID(QSMeta::ProdValue);
    Slot->SetPID(P->ID());
    Slot->IncludeProdCollect(7);
    Slot->SetOrderCount(3);

    QString Reason;
    TDataObject* Copy = List.Duplicate(Person, &Reason);
    ASSERT_NE(Copy, nullptr);
    EXPECT_TRUE(Reason.isEmpty());
    EXPECT_EQ(Copy->ShortName(), QStringLiteral("Anna"));
    EXPECT_EQ(Copy->GetValueTextByID(502), QStringLiteral("03.04.2015"));
    EXPECT_EQ(Copy->Index(), Person->Index() + 1);
    EXPECT_NE(Copy->ID(), Person->ID());
    const TPictValue* CopySlot = Copy->GetPictByID(QSMeta::ProdValue);
    EXPECT_EQ(CopySlot->PID(), 2);
    // The copy orders nothing: the source's compilations stay the source's.
    EXPECT_EQ(CopySlot->ProdCollectCount(), 0);
    EXPECT_EQ(CopySlot->OrderCount(), 1);

    // A picture that cannot be copied copies nothing: a person without its
    // picture would be saved so. The reason is told.
    P->SetError(true, QString());
    const int Before = Group->GetItems(0)->Count();
    const int Picts = List.Count();
    EXPECT_EQ(List.Duplicate(Person, &Reason), nullptr);
    EXPECT_EQ(Group->GetItems(0)->Count(), Before);
    EXPECT_EQ(List.Count(), Picts);
    EXPECT_FALSE(Reason.isEmpty());

    // A person that has no picture is copied as it is.
    P->SetError(false, QString());
    Slot->SetPID(-1);
    TDataObject* Bare = List.Duplicate(Person, &Reason);
    ASSERT_NE(Bare, nullptr);
    EXPECT_TRUE(Reason.isEmpty());
    EXPECT_EQ(Bare->GetPictByID(QSMeta::ProdValue)->PID(), -1);
    EXPECT_EQ(List.Count(), Picts);
}

TEST_F(SelPictFixture, ContainersAreNeverSeenTorn)
{
    State.Rendering.ViewSize = 48;
    State.Rendering.PreviewSize = 16;
    TSelPict* P = List.AddSelPict();
    P->SetState(TSelPictState::sp_Input);
    const QString File = P->GetFileName();

    // The worker has a list and a picture of its own that name the same
    // container (made before the container is there: a new picture never
    // takes the number of one the folder holds).
    State.Data = State.Select;
    TSelPictList Other;
    Other.Init();
    TSelPict* Worker = Other.AddSelPict();
    Worker->SetState(TSelPictState::sp_Input);
    ASSERT_EQ(Worker->GetFileName(), File);
    QLib4GraphicUtils::TBitmap32 First(64, 64);
    First.Clear(0xFF204080);
    P->WriteToQBPFile(First);
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        for (int I = 0; I < 60; ++I) {
            QLib4GraphicUtils::TBitmap32 B(64 + I % 5, 64);
            B.Clear(0xFF000000u | uint32_t(I * 4));
            Worker->WriteToQBPFile(B);
        }
        Done = true;
    });
    int Reads = 0;
    while (!Done || Reads < 5) {
        TMemoryStream S;
        ASSERT_NO_THROW(P->ReadPict(&S)) << "torn container after " << Reads << " reads";
        const QByteArray& J = S.Data();
        ASSERT_GE(J.size(), 4);
        EXPECT_EQ(uint8_t(J[0]), 0xFF);
        EXPECT_EQ(uint8_t(J[1]), 0xD8);
        EXPECT_EQ(uint8_t(J[J.size() - 2]), 0xFF);
        EXPECT_EQ(uint8_t(J[J.size() - 1]), 0xD9);
        ++Reads;
    }
    Writer.join();
    EXPECT_TRUE(QFile::exists(File));

    // A camera file has no container to read.
    P->SetState(TSelPictState::sp_Prepare);
    TMemoryStream S;
    EXPECT_THROW(P->ReadPict(&S), QSCommon::EAssertionFailed);
}

TEST_F(SelPictFixture, PreviewIsRenderedOnceUntilTheNextChange)
{
    State.Rendering.ViewSize = 48;
    State.Rendering.PreviewSize = 24;
    TSelPict* P = List.AddSelPict();
    P->SetState(TSelPictState::sp_Input);
    QLib4GraphicUtils::TBitmap32 B(64, 48);
    B.Clear(0xFF3060C0);
    P->WriteToQBPFile(B);

    const QImage& First = P->GetPreviewBitmap(QLib4GraphicUtils::TRect{0, 0, 32, 24});
    ASSERT_FALSE(First.isNull());
    EXPECT_EQ(First.format(), QImage::Format_RGB888);
    EXPECT_EQ(&P->GetPreviewBitmap(QLib4GraphicUtils::TRect{0, 0, 99, 99}), &First);   // cached: bounds ignored
    int Changes = 0;
    P->OnChange = [&](TSelPict*) { ++Changes; };
    P->SetSepiaRed(5);
    EXPECT_EQ(P->PreviewBitmap(), nullptr);
    EXPECT_EQ(Changes, 1);

    // The pipeline's older tone curves get the sepia gammas of a sepia picture only.
    P->SetColorMode(cmSepia);
    P->SetSepiaMaster(10);
    QLib4GraphicGradation::TQLGradation Old;
    int32_t Saturation = -1;
    P->GetGradationValues(Old, Saturation, true);
    EXPECT_EQ(Old.GetGamma100(QLib4GraphicUtils::ctRed), 15);
    EXPECT_EQ(Saturation, 0);
    P->SetColorMode(cmColor);
    P->GetGradationValues(Old, Saturation, true);
    EXPECT_TRUE(Old.IsZero());
}
