// Corrections, crop frames and poses: their stored bodies at every version
// (byte vectors laid out by hand from the stored form), the crop-frame
// geometry and the id rules of the pose list.
#include "Data/Clipping.h"
#include "Data/Correction.h"
#include "Data/Pose.h"
#include "QLib/RTL/RtlStreams.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>
#include <QtEndian>
#include <cstring>

using namespace QLClasses;
using QLib4GraphicUtils::TRect;

namespace {

using FxTest::TBytes;

QByteArray Body(const TQLObject& AObject)
{
    TMemoryStream Stream;
    AObject.WriteToStream(&Stream);
    return Stream.Bytes();
}

template <typename T>
std::unique_ptr<T> ReadBody(const QByteArray& ABytes)
{
    auto Obj = std::make_unique<T>();
    Obj->Init();
    TMemoryStream Stream(ABytes);
    Obj->ReadFromStream(&Stream);
    return Obj;
}

// The body of a neutral tone-curve set: it belongs to the graphics base and
// is taken from there.
QByteArray NeutralGradation()
{
    TQLGradation2 G;
    G.Init();
    return Body(G);
}

QByteArray ClippingV2(double ARatio, double Adx, double Ady, double ASize, uint8_t AState, bool AFlip)
{
    return TBytes().Byte(2).Byte(0).Dbl(ARatio).Dbl(Adx).Dbl(Ady).Dbl(ASize).Byte(AState).Bool(AFlip).B;
}

QByteArray CorrectionV2(std::array<int32_t, 6> V)
{
    return TBytes().Byte(2).Long(V[0]).Long(V[1]).Long(V[2]).Long(V[3]).Long(V[4])
        .Raw(NeutralGradation()).Long(V[5]).B;
}

class PoseFixture : public ::testing::Test {
protected:
    void SetUp() override { Pose::RegisterClasses(); }
};

}   // namespace

TEST_F(PoseFixture, CorrectionBodiesOfEachVersion)
{
    const QByteArray V2 = CorrectionV2({1, -2, 3, -4, 5, 60});
    auto C = ReadBody<TCorrection>(V2);
    EXPECT_EQ(C->Values(), (TCorrectionValues{1, -2, 3, -4, 5, 60}));
    EXPECT_EQ(Body(*C), V2);

    // Version 1 has no saturation; version 0 nothing at all.
    auto C1 = ReadBody<TCorrection>(TBytes().Byte(1).Long(9).Long(8).Long(7).Long(6).Long(5)
                                        .Raw(NeutralGradation()).B);
    EXPECT_EQ(C1->Values(), (TCorrectionValues{9, 8, 7, 6, 5, 0}));
    auto C0 = ReadBody<TCorrection>(TBytes().Byte(0).B);
    EXPECT_TRUE(C0->IsZero());

    // Newer than this program writes: refused instead of misreading what follows.
    EXPECT_THROW(ReadBody<TCorrection>(TBytes().Byte(3).B), EQLReadError);
    EXPECT_THROW(ReadBody<TCorrection>(V2.left(V2.size() - 2)), EQLReadError);
}

TEST_F(PoseFixture, CorrectionIsZeroLooksAtTheToneCurvesToo)
{
    TCorrection C;
    C.Init();
    EXPECT_TRUE(C.IsZero());
    C.Gradation()->GetChannel(cRed)->SetIntensity(10);
    EXPECT_FALSE(C.IsZero());
    C.Clear();
    EXPECT_TRUE(C.IsZero());
    TClipping Other;
    EXPECT_THROW(C.Assign(&Other), QSCommon::EAssertionFailed);
}

TEST_F(PoseFixture, ClippingBodiesAndDefaults)
{
    const QByteArray V2 = ClippingV2(0.75, 0.125, -0.25, 0.8, 2, true);
    auto K = ReadBody<TClipping>(V2);
    EXPECT_DOUBLE_EQ(K->BasicRatio(), 0.75);
    EXPECT_TRUE(K->RatioFlip());
    EXPECT_DOUBLE_EQ(K->CurrentRatio(), 1 / 0.75);
    EXPECT_EQ(K->State(), TClippingState::cs_Manual);
    EXPECT_EQ(Body(*K), V2);

    auto K1 = ReadBody<TClipping>(TBytes().Byte(1).Byte(0x55).Dbl(0.5).Dbl(0).Dbl(0).Dbl(1).Byte(1).B);
    EXPECT_FALSE(K1->RatioFlip());
    EXPECT_EQ(K1->State(), TClippingState::cs_Assigned);
    EXPECT_THROW(ReadBody<TClipping>(ClippingV2(1, 0, 0, 1, 7, false)), EQLReadError);

    // Clear keeps ratio, flip and state; Assign keeps the target's state.
    K->Clear();
    EXPECT_TRUE(K->IsZero());
    EXPECT_TRUE(K->RatioFlip());
    EXPECT_EQ(K->State(), TClippingState::cs_Manual);
    TClipping T;
    T.SetState(TClippingState::cs_Assigned);
    T.Assign(K.get());
    EXPECT_EQ(T.State(), TClippingState::cs_Assigned);
    EXPECT_DOUBLE_EQ(T.BasicRatio(), 0.75);
    EXPECT_EQ(T.InfoText(), QStringLiteral("0,000:0,000  1,000  1,333"));
}

TEST_F(PoseFixture, ClippingGetRectTable)
{
    struct Case {
        double Ratio; bool Flip; double dx, dy, Size;
        int W, H, Angle;
        TRect Expected;
    } Cases[] = {
        // A landscape picture inverts the ratio: 4:3 frame in a 4:3 picture.
        {0.75, false, 0, 0, 1, 4000, 3000, 0, {0, 0, 4000, 3000}},
        // Upright frame in an upright picture, narrower than the picture.
        {0.5, false, 0, 0, 1, 3000, 4000, 0, {500, 0, 2500, 4000}},
        {0.5, false, 0, 0, 0.8, 3000, 4000, 0, {700, 400, 2300, 3600}},
        // Offsets shift the centre; a frame pushed out is kept inside.
        {0.5, false, 0.1, 0, 1, 3000, 4000, 0, {800, 0, 2800, 4000}},
        {0.5, false, 0.9, 0, 1, 3000, 4000, 0, {1000, 0, 3000, 4000}},
        {0.5, false, -0.9, 0, 1, 3000, 4000, 0, {0, 0, 2000, 4000}},
        // Shown turned by 90 degrees the offsets turn with it: (dx, dy) -> (-dy, dx).
        {0.5, false, 0, 0.1, 1, 3000, 4000, 9000, {200, 0, 2200, 4000}},
        {0.5, false, 0.1, 0, 1, 3000, 4000, 18000, {200, 0, 2200, 4000}},
        {0.5, false, 0, 0.1, 1, 3000, 4000, 27000, {800, 0, 2800, 4000}},
        // -90 degrees is 270.
        {0.5, false, 0, 0.1, 1, 3000, 4000, -9000, {800, 0, 2800, 4000}},
        // A flipped ratio on an upright picture.
        {0.5, true, 0, 0, 1, 3000, 4000, 0, {0, 1250, 3000, 2750}},
        // No picture, no frame.
        {0.75, false, 0, 0, 1, 0, 3000, 0, {0, 0, 0, 0}},
        {0.75, false, 0, 0, 1, 4000, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        TClipping K;
        K.Init();
        K.SetBasicRatio(C.Ratio);
        K.SetRatioFlip(C.Flip);
        K.Setdx(C.dx);
        K.Setdy(C.dy);
        K.SetSize(C.Size);
        const TRect R = K.GetRect(C.W, C.H, C.Angle);
        EXPECT_EQ(R, C.Expected) << C.W << "x" << C.H << " angle " << C.Angle << " dx " << C.dx << " dy " << C.dy
                                 << " got " << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom;
    }
}

TEST_F(PoseFixture, ClippingSetRectLimitsSizeShiftsInsideAndTurnsBack)
{
    TClipping K;
    K.Init();
    K.SetBasicRatio(0.75);
    // Half the picture's width and height: the size stops at 0.75.
    K.SetRect(4000, 3000, {1000, 750, 3000, 2250}, 0);
    EXPECT_DOUBLE_EQ(K.Size(), 0.75);

    // Partly outside: shifted inside before the offsets are taken.
    K.Clear();
    const TRect R = K.SetRect(4000, 3000, {-400, 0, 3200, 2700}, 0);
    EXPECT_DOUBLE_EQ(K.Size(), 0.9);
    EXPECT_EQ(R, (TRect{0, 0, 3600, 2700}));

    // For every quarter turn and a spread of sizes and offsets, setting the
    // frame that GetRect gives returns the same frame.
    for (int Angle : {0, 9000, 18000, 27000})
        for (double Size : {0.75, 0.8, 0.9, 1.0})
            for (double Off : {-0.05, 0.0, 0.03}) {
                TClipping A;
                A.Init();
                A.SetBasicRatio(0.711693);
                A.SetSize(Size);
                A.Setdx(Off);
                A.Setdy(-Off / 2);
                const TRect Frame = A.GetRect(3000, 4000, Angle);
                TClipping B;
                B.Init();
                B.SetBasicRatio(0.711693);
                EXPECT_EQ(B.SetRect(3000, 4000, Frame, Angle), Frame) << Angle << " " << Size << " " << Off;
                EXPECT_NEAR(B.Size(), Size, 1e-3);
            }

    // Rotating the offsets four quarter turns gives them back.
    TClipping T;
    T.Init();
    T.Setdx(0.1);
    T.Setdy(0.2);
    T.Rotate(9000);
    EXPECT_DOUBLE_EQ(T.dx(), -0.2);
    EXPECT_DOUBLE_EQ(T.dy(), 0.1);
    T.Rotate(27000);
    EXPECT_DOUBLE_EQ(T.dx(), 0.1);
    EXPECT_DOUBLE_EQ(T.dy(), 0.2);
}

TEST_F(PoseFixture, PoseBodiesOfEachVersion)
{
    const QByteArray Clip = ClippingV2(0.75, 0, 0, 1, 1, false);
    const QByteArray Corr = CorrectionV2({0, 0, 0, 0, 0, 0});
    auto Common = [&](uint8_t V) {
        return TBytes().Byte(V).Long(7).Ansi("Portr\xe4t").Long(9000).Raw(Clip).Raw(Corr).Byte(2).Bool(false)
            .StringList({"Kopf", "Augen"});
    };
    // Version 5, all rows.
    const QByteArray V5 = Common(5).Small(104).Small(505).Long(1).Long(2).Long(3).Long(4).Dbl(1.5).Bool(true).B;
    auto P = ReadBody<TPose>(V5);
    EXPECT_EQ(P->ID(), 7);
    EXPECT_EQ(P->Name(), QString::fromUtf8("Porträt"));
    EXPECT_EQ(P->Angle90(), 9000);
    EXPECT_EQ(P->ColorMode(), cmSepia);
    EXPECT_FALSE(P->Active());
    EXPECT_EQ(P->ActiveHelpLines()->Count(), 2);
    EXPECT_EQ(P->AssignClassID(), 104);
    EXPECT_EQ(P->AssignValueID(), 505);
    EXPECT_EQ(P->SepiaBlue(), 4);
    EXPECT_DOUBLE_EQ(P->AngleOffset(), 1.5);
    EXPECT_TRUE(P->FixObject());
    EXPECT_EQ(Body(*P), V5);

    // Version 4: no fixed flag; version 2: no sepia (left as it is), no
    // fine rotation; version 1: no assignment ids.
    auto P4 = ReadBody<TPose>(Common(4).Small(1).Small(2).Long(5).Long(6).Long(7).Long(8).Dbl(2.5).B);
    EXPECT_FALSE(P4->FixObject());
    EXPECT_DOUBLE_EQ(P4->AngleOffset(), 2.5);
    auto P2 = ReadBody<TPose>(Common(2).Small(1).Small(2).B);
    EXPECT_DOUBLE_EQ(P2->AngleOffset(), 0);
    EXPECT_FALSE(P2->FixObject());
    EXPECT_EQ(P2->SepiaMaster(), 0);
    EXPECT_EQ(P2->AssignValueID(), 2);
    auto P1 = ReadBody<TPose>(Common(1).B);
    EXPECT_EQ(P1->AssignClassID(), 0);
    auto P0 = ReadBody<TPose>(TBytes().Byte(0).B);
    EXPECT_EQ(P0->Name(), QStringLiteral("neue Pose"));
    EXPECT_TRUE(P0->Active());
}

TEST_F(PoseFixture, PoseListIdsNeverRepeat)
{
    TPoseList L;
    L.Init();
    EXPECT_EQ(L.Add(QStringLiteral("Portrait"), false)->ID(), 1);
    EXPECT_EQ(L.Add(QStringLiteral("Ganzfigur"), false)->ID(), 2);
    EXPECT_EQ(L.Add(QStringLiteral("Gruppe"), false)->ID(), 3);
    L.Delete(1);
    EXPECT_EQ(L.Add(QStringLiteral("Neu"), false)->ID(), 4);
    EXPECT_EQ(L.GetOrAdd(QStringLiteral("portrait")), L.GetPose(0));

    // A pose copied from another list keeps its id, and the next new pose
    // comes after it.
    auto Copy = std::make_unique<TPose>();
    Copy->Init();
    auto Src = ReadBody<TPose>(TBytes().Byte(1).Long(7).Ansi("Kopie").Long(0)
                                   .Raw(ClippingV2(1, 0, 0, 1, 0, false)).Raw(CorrectionV2({}))
                                   .Byte(0).Bool(true).StringList({}).B);
    Copy->Assign(Src.get());
    EXPECT_EQ(L.Add(std::move(Copy))->ID(), 7);
    EXPECT_EQ(L.Add(QStringLiteral("Danach"), false)->ID(), 8);
    L.Clear();
    EXPECT_EQ(L.Add(QStringLiteral("Nach Clear"), false)->ID(), 9);
}

TEST_F(PoseFixture, PoseListOrderIndexAndStoredForm)
{
    TPoseList L;
    L.Init();
    TPose* A = L.Add(QStringLiteral("A"), false);
    TPose* B = L.Add(QStringLiteral("B"), true);
    TPose* C = L.Add(QStringLiteral("C"), false);
    B->SetActive(false);
    L.ResetPoseIndex();
    EXPECT_EQ(A->PoseIndex(), 0);
    EXPECT_EQ(B->PoseIndex(), -1);
    EXPECT_EQ(C->PoseIndex(), 1);

    L.MoveTo(C, L.Count());   // past the end: nothing
    EXPECT_EQ(L.IndexOf(C), 2);
    L.MoveTo(C, 0);
    EXPECT_EQ(L.IndexOf(C), 0);
    EXPECT_EQ(L.IndexOf(A), 1);
    EXPECT_EQ(C->GetIndex(), 0);

    // Assign keeps the target's fixed flag and assignment ids.
    TPose T;
    T.Init();
    T.SetFixObject(true);
    T.SetAssignClassID(104);
    T.Assign(A);
    EXPECT_TRUE(T.FixObject());
    EXPECT_EQ(T.AssignClassID(), 104);
    EXPECT_EQ(T.Name(), QStringLiteral("A"));

    // The list body: version, count, framed poses, then the next id.
    const QByteArray Stored = Body(L);
    EXPECT_EQ(uint8_t(Stored[0]), 1);
    EXPECT_EQ(uint8_t(Stored[1]), 3);
    EXPECT_EQ(qFromLittleEndian<int16_t>(Stored.constData() + 2), QSClassID::TPose);
    EXPECT_EQ(qFromLittleEndian<int32_t>(Stored.constData() + Stored.size() - 4), 4);
    auto R = ReadBody<TPoseList>(Stored);
    EXPECT_EQ(R->Count(), 3);
    EXPECT_EQ(R->NewID(), 4);
    EXPECT_EQ(R->GetPose(2)->PoseIndex(), -1);   // B, inactive
    EXPECT_EQ(Body(*R), Stored);
    EXPECT_EQ(R->GetPoseByID(2)->Name(), QStringLiteral("B"));
    EXPECT_EQ(R->GetPoseByID(99), nullptr);
}
