// Stream bodies of the data tree classes, read from bytes laid out by hand
// and written back in the current version.
#include "Data/QSCommon.h"
#include "QLib/RTL/RtlStreams.h"
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace QLClasses;

namespace {
// Little-endian bytes as the stream lays them out.
struct TBytes {
    QByteArray B;
    // Each appender returns *this, so a chained call reads left to right in the order the bytes
    // lie in the stream.
    TBytes& U8(int V) { B.append(char(V)); return *this; }
    // The value goes through uint16_t so that the shift brings in no sign bits. 8103 is 0x1FA7 and
    // becomes A7 1F.
    TBytes& I16(int V) { uint16_t X = uint16_t(V); B.append(char(X & 0xFF)).append(char(X >> 8)); return *this; }
    TBytes& I32(int32_t V)
    {
        for (int I = 0; I < 4; ++I)
            B.append(char((uint32_t(V) >> (8 * I)) & 0xFF));
        return *this;
    }
    TBytes& F64(double V)
    {
        char C[8];
        std::memcpy(C, &V, 8);   // the machine is little-endian like the files
        B.append(C, 8);
        return *this;
    }
    // Lengths below 128 take one byte. Larger ones take four, with the two top bits of the first
    // byte set and the high byte first, unlike the little-endian integers above: 100000 is 0x186A0
    // and becomes C0 01 86 A0. N must be non-negative and below 2^30, or it would run into the two
    // marker bits.
    TBytes& Count(int N)
    {
        if (N < 128)
            return U8(N);
        return U8(0xC0 | (N >> 24)).U8((N >> 16) & 0xFF).U8((N >> 8) & 0xFF).U8(N & 0xFF);
    }
    // The length counts bytes of the single-byte code page, so callers pass escapes such as \xDF
    // rather than UTF-8 text.
    TBytes& Str(const QByteArray& ACp1252) { Count(int(ACp1252.size())); B.append(ACp1252); return *this; }
    TBytes& Add(const TBytes& A) { B.append(A.B); return *this; }
};

// Reads a body without the class id that precedes nested objects. The position check catches a
// reader that stops early and leaves bytes which would shift whatever follows in a real file.
template <typename T>
std::unique_ptr<T> ReadBody(const QByteArray& ABytes)
{
    auto Obj = std::make_unique<T>();
    TMemoryStream S(ABytes);
    Obj->ReadFromStream(&S);
    EXPECT_EQ(S.Position(), ABytes.size()) << "the whole body is read";
    return Obj;
}

QByteArray WriteBody(const TQLObject& AObject)
{
    TMemoryStream S;
    AObject.WriteToStream(&S);
    return S.Bytes();
}

// The part that the value, picture and object metas begin with. A caller adds the class id in
// front when the meta is nested and the class's own fields behind.
TBytes MetaBody(int AID, const QByteArray& AName) { return TBytes().U8(1).I16(AID).Str(AName).Str(""); }

class QSCommonStream : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Nested objects are found by their class id, so
    // the classes must be registered before a body with children is read.
    static void SetUpTestSuite() { QSCommon::RegisterClasses(); }
};
}   // namespace

TEST_F(QSCommonStream, EveryClassUnderItsId)
{
    // The ids stand in the stream in front of nested objects, so renumbering a class would make
    // existing bytes unreadable.
    EXPECT_EQ(GetQLClass(8001), ClassOf<TQSCommon>());
    EXPECT_EQ(GetQLClass(8100), ClassOf<TMeta>());
    EXPECT_EQ(GetQLClass(8101), ClassOf<TValueMeta>());
    EXPECT_EQ(GetQLClass(8102), ClassOf<TPictMeta>());
    EXPECT_EQ(GetQLClass(8103), ClassOf<TObjectMeta>());
    EXPECT_EQ(GetQLClass(8200), ClassOf<TMetaInstance>());
    EXPECT_EQ(GetQLClass(8210), ClassOf<TValue>());
    EXPECT_EQ(GetQLClass(8211), ClassOf<TDataValue>());
    EXPECT_EQ(GetQLClass(8212), ClassOf<TPictValue>());
    EXPECT_EQ(GetQLClass(8220), ClassOf<TDataObject>());
    EXPECT_EQ(GetQLClass(8300), ClassOf<TPict>());
}

TEST_F(QSCommonStream, ObjectMetaVersion1And2)
{
    // The group level, already in version 2, as the child of a version-1 project level.
    TBytes Child = TBytes().I16(8103).Add(MetaBody(102, "Gruppe")).U8(2).I16(0).Count(1).I16(101).Str("Gruppe: %")
                       .I32(2).Count(0).Count(0).U8(1);
    // The literal is split after \xDF because the following "e" is a hex digit and would be taken
    // into the escape.
    TBytes Value = TBytes().I16(8101).Add(MetaBody(103, "Stra\xDF" "e Nr.")).U8(1).U8(4).Str("dd.mm.yyyy").Str("x").U8(1);
    TBytes Pict = TBytes().I16(8102).Add(MetaBody(209, "Geb\xE4ude")).U8(1);
    // The two versions differ in the version byte and one trailing zero, so Body(2) is also what
    // an object read from Body(1) has to be written as.
    auto Body = [&](int AVersion) {
        TBytes B = MetaBody(101, "Projekt");
        B.U8(AVersion).Add(Child).Count(2).I16(101).I16(202).Str("Projekt: %, %").I32(0).Count(1).Add(Value)
            .Count(1).Add(Pict);
        if (AVersion >= 2)
            B.U8(0);
        return B.B;
    };
    auto M = ReadBody<TObjectMeta>(Body(1));
    EXPECT_EQ(M->ID(), 101);
    EXPECT_FALSE(M->Quorra());
    ASSERT_NE(M->ChildClass(), nullptr);
    EXPECT_TRUE(M->ChildClass()->Quorra());
    // The bytes hold no parent links; reading has to set them for the child level and, further
    // down, for the value.
    EXPECT_EQ(M->ChildClass()->Parent(), M.get());
    EXPECT_EQ(M->NameArg(), (std::vector<int16_t>{101, 202}));
    TValueMeta* V = M->GetValueByID(103);
    ASSERT_NE(V, nullptr);
    EXPECT_EQ(V->Name(), QStringLiteral("Straße Nr."));
    EXPECT_EQ(V->Typ(), TValueTyp::vtDateTime);
    EXPECT_TRUE(V->ReadOnly());
    EXPECT_EQ(V->Parent(), M.get());
    EXPECT_EQ(M->GetPictByID(209)->Name(), QStringLiteral("Gebäude"));
    // Version 1 has no byte for Quorra, so the false it was read as is written as the trailing
    // zero of version 2.
    EXPECT_EQ(WriteBody(*M), Body(2));
}

TEST_F(QSCommonStream, DataObjectWithValuesAndPictureValues)
{
    // Starts with the class id because it is used nested. The 5 comes back as PID, the 2 as the
    // order count, and 3 and 4 as the two compilations.
    auto PictValue = [](int AVersion) {
        TBytes B = TBytes().I16(8212).U8(1).I16(505).U8(1).U8(AVersion).I32(5).I32(2).Count(2).I32(3).I32(4);
        if (AVersion >= 2)
            B.U8(0);
        return B;
    };
    // This child is in version 2 whatever the parent's version, as each nested object carries its
    // own. Its last count holds the single Quorra entry 7, which a version-1 object lacks.
    TBytes ChildBody = TBytes().U8(1).I16(102).U8(2).I32(2).Count(0).Count(0).Count(0).Count(1).I32(7);
    auto Body = [&](int AVersion) {
        TBytes B = TBytes().U8(1).I16(101).U8(AVersion).I32(1);
        B.Count(1).I16(8220).Add(ChildBody);
        B.Count(1).I16(8211).U8(1).I16(101).U8(1).U8(1).Str("M\xFCller");
        B.Count(1).Add(PictValue(AVersion));
        if (AVersion >= 2)
            B.Count(0);
        return B.B;
    };
    auto D = ReadBody<TDataObject>(Body(1));
    EXPECT_EQ(D->ID(), 1);
    EXPECT_EQ(D->MetaID(), 101);
    ASSERT_EQ(D->Count(), 1);
    EXPECT_EQ(D->GetItems(0)->Parent(), D.get());
    EXPECT_EQ(D->GetItems(0)->QuorraList(), std::vector<int32_t>{7});
    EXPECT_TRUE(D->QuorraList().empty());
    EXPECT_EQ(D->GetValueByID(101)->Data(), QStringLiteral("Müller"));
    TPictValue* PV = D->GetPictByID(505);
    ASSERT_NE(PV, nullptr);
    EXPECT_EQ(PV->Parent(), D.get());
    EXPECT_EQ(PV->PID(), 5);
    EXPECT_EQ(PV->OrderCount(), 2);
    EXPECT_EQ(PV->ProdCollectCount(), 2);
    EXPECT_EQ(WriteBody(*D), Body(2));

    // Version 0 of a picture value reads none of its fields.
    auto Old = ReadBody<TPictValue>(TBytes().U8(1).I16(505).U8(1).U8(0).B);
    // The order count of an object without stored fields is 1, not 0, and that default is written
    // out when the value is saved in version 2.
    EXPECT_EQ(Old->OrderCount(), 1);
    EXPECT_EQ(WriteBody(*Old), TBytes().U8(1).I16(505).U8(1).U8(2).I32(0).I32(1).Count(0).U8(0).B);
}

TEST_F(QSCommonStream, PictAtEveryVersion)
{
    // Field groups in the order they were added; each appears from its version.
    auto Body = [](int AVersionByte, int AKnownUpTo, int AWrittenUpTo) {
        // AVersionByte is the leading byte, AWrittenUpTo decides which field groups are present,
        // and AKnownUpTo which of them hold real values instead of defaults. Body(5, 5, 5) is an
        // old file; Body(13, 5, 13) is the same picture after being saved again.
        TBytes B;
        B.U8(AVersionByte);
        auto Has = [&](int V) { return V <= AWrittenUpTo; };
        auto Known = [&](int V) { return V <= AKnownUpTo; };
        // \x80 is the euro sign in code page 1252. The "1" after it is written as \x31, since a
        // plain digit would be read as part of the first escape.
        if (Has(1))
            B.I32(Known(1) ? 42 : 0).Str(Known(1) ? QByteArray("C:\\Fotos\\IMG_\x80\x31.JPG") : QByteArray())
                .I32(Known(1) ? 4000 : 0).I32(Known(1) ? 3000 : 0);
        if (Has(2))
            B.I32(Known(2) ? 10 : 0).I32(Known(2) ? 20 : 0).I32(Known(2) ? 30 : 0).I32(Known(2) ? 40 : 0)
                .I32(Known(2) ? 9000 : 0);
        if (Has(3)) B.U8(Known(3));
        if (Has(4)) B.U8(Known(4));
        if (Has(5)) B.U8(Known(5) ? 2 : 0).Str(Known(5) ? "A123" : "");
        if (Has(6)) B.U8(Known(6) ? 3 : 0).I32(Known(6) ? 41 : 0);
        if (Has(7)) B.U8(Known(7));
        if (Has(8)) B.U8(Known(8));
        if (Has(9)) B.I32(Known(9) ? 17 : 0);
        if (Has(10)) B.F64(Known(10) ? 1.5 : 0);
        if (Has(11)) B.U8(Known(11) ? 2 : 0);
        if (Has(12)) B.U8(Known(12));
        if (Has(13)) B.U8(Known(13) ? 3 : 0).U8(Known(13) ? 1 : 0);
        return B.B;
    };
    for (int V = 0; V <= 13; ++V) {
        auto P = ReadBody<TPict>(Body(V, V, V));
        EXPECT_EQ(P->ID(), V >= 1 ? 42 : 0) << V;
        // Pictures before version 9 have no original id and the getter falls back to the id, 42
        // for versions 1 to 8. The fallback is not saved: the rewritten body still holds 0 there.
        EXPECT_EQ(P->OriginalID(), V >= 9 ? 17 : P->ID()) << V;
        EXPECT_EQ(P->OriginalFileName(), V >= 1 ? QStringLiteral("C:\\Fotos\\IMG_€1.JPG") : QString()) << V;
        EXPECT_EQ(P->BarcodeState(), V >= 5 ? TBarcodeState::bcsLink : TBarcodeState::bcsNone) << V;
        EXPECT_EQ(P->Ausarbeitung(), V >= 11 ? TAusarbeitung::aSepia : TAusarbeitung::aColor) << V;
        EXPECT_EQ(P->ClippingPerformed(), V >= 13 ? TPerformedTyp::ptRoot : TPerformedTyp::ptNone) << V;
        EXPECT_EQ(WriteBody(*P), Body(13, V, 13)) << V;
    }
}

TEST_F(QSCommonStream, UnmappedCharactersAreWrittenAsQuestionMarks)
{
    TPict P;
    P.Init();
    P.SetOriginalFileName(QStringLiteral("Ω-Bild.jpg"));
    const QByteArray B = WriteBody(P);
    // Skips the version byte and the four bytes of the id. The next 11 bytes are the length 10 and
    // the ten characters, with one question mark for the omega.
    EXPECT_EQ(B.mid(5, 11), QByteArray("\x0A?-Bild.jpg"));
}

TEST_F(QSCommonStream, HostileStreamsRaiseReadErrors)
{
    // Wraps the bytes under test in an otherwise complete version-2 body, whose three closing
    // counts are empty.
    auto DataObject = [](const TBytes& AChildren) {
        return TBytes().U8(1).I16(104).U8(2).I32(1).Add(AChildren).Count(0).Count(0).Count(0).B;
    };
    const QByteArray Good = DataObject(TBytes().Count(1).I16(8220).U8(1).I16(104).U8(1).I32(2).Count(0).Count(0).Count(0));
    // The child cases go from an unregistered id, through a registered class of the wrong kind, to
    // id 0, which is allowed for a missing child level in an object meta but not in a list of
    // children.
    struct Case {
        const char* What;
        QByteArray Bytes;
    } Cases[] = {
        {"an unknown class id", DataObject(TBytes().Count(1).I16(8999))},
        {"a value where a child is expected", DataObject(TBytes().Count(1).I16(8211).U8(1).I16(1).U8(1).U8(1).Str(""))},
        {"a nil child", DataObject(TBytes().Count(1).I16(0))},
        {"a count beyond the end", DataObject(TBytes().Count(100000))},
        {"a newer version", TBytes().U8(1).I16(104).U8(3).B},
        {"a barcode state out of range", TBytes().U8(5).I32(1).Str("").I32(1).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0)
                                             .U8(0).U8(0).U8(7).Str("").B},
    };
    for (const Case& C : Cases) {
        // The label picks the class to read: a new case with "barcode" in its text is read as a
        // picture, any other as a data object.
        const bool IsPict = std::strstr(C.What, "barcode") != nullptr;
        TMemoryStream S(C.Bytes);
        if (IsPict)
            EXPECT_THROW(TPict().ReadFromStream(&S), EQLReadError) << C.What;
        else
            EXPECT_THROW(TDataObject().ReadFromStream(&S), EQLReadError) << C.What;
    }
    // Every proper prefix, the empty one included, must raise. The full body is read last to show
    // that the cuts cause the errors.
    for (int N = 0; N < Good.size(); ++N) {
        TMemoryStream S(Good.left(N));
        EXPECT_THROW(TDataObject().ReadFromStream(&S), EQLReadError) << "cut at " << N;
    }
    EXPECT_NO_THROW(ReadBody<TDataObject>(Good));
}
