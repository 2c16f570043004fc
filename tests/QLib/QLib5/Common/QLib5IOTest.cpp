// The generation-5 stream: byte layout, round trips of every value kind,
// tolerance towards older class versions, and hostile input.
#include "QLib/QLib5/Common/QLib5Classes.h"
#include "QLib/QLib5/Common/QLib5IO.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace QLib5IO;
using QLib5Classes::TQLCustomNode;
using QLib5Classes::TQLCustomObject;
using QLib5Classes::TQLListNode;
using QLib5Rtti::IO;

namespace {
// Declares small classes, registers their fields with the runtime type system, and sends objects
// of them through TQLIO into memory streams, files and clones. The fixture registers the types
// once before the first test, because saving and loading find classes and fields through that
// registration. Save gives the bytes of a stream, Load turns bytes into a typed object, and
// LoadError gives the exception text, or an empty string if loading worked. Many tests save a
// valid object, change single bytes at known offsets and compare the resulting message. Others
// check the bytes against Python, or kill a saving process and load what it left behind.
enum TColour : uint8_t { clRed, clGreen, clBlue };
}
QL5_ENUM_TYPE(TColour)

namespace {
// Carries the value kinds that the round trips cover. A new field also needs an entry in
// RegisterRtti, a value in Filled and a line in ExpectEqual, or the tests pass without looking at
// it.
class TAllKinds : public TQLCustomObject {
    QL5_CLASS(TAllKinds)
public:
    int8_t FI8 = 0;
    uint8_t FU8 = 0;
    int16_t FI16 = 0;
    uint16_t FU16 = 0;
    int32_t FI32 = 0;
    uint32_t FU32 = 0;
    int64_t FI64 = 0;
    bool FBool = false;
    float FSingle = 0;
    double FDouble = 0;
    long double FExtended = 0;
    Currency FCurr;
    QString FText;
    QByteArray FAnsi;
    QChar FChar;
    TColour FColour = clRed;
    QLib5Classes::TQLObjectStates FSet;
    std::vector<int32_t> FInts;
    std::unique_ptr<TQLCustomObject> FChild;
    std::unique_ptr<TQLCustomObject> FNil;
    QLib5Rtti::TClass FClassRef = nullptr;
    // Has no entry in RegisterRtti, so it stays out of the stream. A registered pointer, as in
    // TWithPointer, makes Load raise.
    void* FPointer = nullptr;

    static void RegisterRtti()
    {
        // The names stand in the order of the enumerators, so clRed belongs to 0 and clBlue to 2.
        // The enum is registered before the class whose field FColour uses it.
        QLib5Rtti::MakeEnumType(QLib5Rtti::TEnumType<TColour>::Get(), QStringLiteral("IOTest.TColour"),
                                {QStringLiteral("clRed"), QStringLiteral("clGreen"), QStringLiteral("clBlue")});
        QLib5Rtti::RegisterType(QLib5Rtti::TEnumType<TColour>::Get());
        QLib5Rtti::TClassBuilder<TAllKinds, TQLCustomObject>(QStringLiteral("IOTest.TAllKinds"))
            .Factory(QLib5Rtti::PlainFactory<TAllKinds>())
            .Field<&TAllKinds::FI8>(QStringLiteral("FI8"), {IO()})
            .Field<&TAllKinds::FU8>(QStringLiteral("FU8"), {IO()})
            .Field<&TAllKinds::FI16>(QStringLiteral("FI16"), {IO()})
            .Field<&TAllKinds::FU16>(QStringLiteral("FU16"), {IO()})
            .Field<&TAllKinds::FI32>(QStringLiteral("FI32"), {IO()})
            .Field<&TAllKinds::FU32>(QStringLiteral("FU32"), {IO()})
            .Field<&TAllKinds::FI64>(QStringLiteral("FI64"), {IO()})
            .Field<&TAllKinds::FBool>(QStringLiteral("FBool"), {IO()})
            .Field<&TAllKinds::FSingle>(QStringLiteral("FSingle"), {IO()})
            .Field<&TAllKinds::FDouble>(QStringLiteral("FDouble"), {IO()})
            .Field<&TAllKinds::FExtended>(QStringLiteral("FExtended"), {IO()})
            .Field<&TAllKinds::FCurr>(QStringLiteral("FCurr"), {IO()})
            .Field<&TAllKinds::FText>(QStringLiteral("FText"), {IO()})
            .Field<&TAllKinds::FAnsi>(QStringLiteral("FAnsi"), {IO()})
            .Field<&TAllKinds::FChar>(QStringLiteral("FChar"), {IO()})
            .Field<&TAllKinds::FColour>(QStringLiteral("FColour"), {IO()})
            .Field<&TAllKinds::FSet>(QStringLiteral("FSet"), {IO()})
            .Field<&TAllKinds::FInts>(QStringLiteral("FInts"), {IO()})
            .Field<&TAllKinds::FChild>(QStringLiteral("FChild"), {IO()})
            .Field<&TAllKinds::FNil>(QStringLiteral("FNil"), {IO()})
            .Field<&TAllKinds::FClassRef>(QStringLiteral("FClassRef"), {IO()})
            .Register();
    }
};

// Two versions of one class: the old one had a field that is gone now.
class TRecordOld : public TQLCustomObject {
    QL5_CLASS(TRecordOld)
public:
    int32_t FA = 0;
    QString FGone;
    int32_t FC = 0;
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TRecordOld, TQLCustomObject>(QStringLiteral("VerOld.TRecord"))
            .Factory(QLib5Rtti::PlainFactory<TRecordOld>())
            .Field<&TRecordOld::FA>(QStringLiteral("FA"), {IO()})
            .Field<&TRecordOld::FGone>(QStringLiteral("FGone"), {IO()})
            .Field<&TRecordOld::FC>(QStringLiteral("FC"), {IO()})
            .Register();
    }
};
class TRecordNew : public TQLCustomObject {
    QL5_CLASS(TRecordNew)
public:
    int32_t FA = 0;
    int32_t FC = 0;
    static void RegisterRtti()
    {
        // Unit and class name both differ from TRecordOld, so a stream of the old class finds this
        // one only after its stored type name has been changed.
        QLib5Rtti::TClassBuilder<TRecordNew, TQLCustomObject>(QStringLiteral("VerNew.TRecordX"))
            .Factory(QLib5Rtti::PlainFactory<TRecordNew>())
            .Field<&TRecordNew::FA>(QStringLiteral("FA"), {IO()})
            .Field<&TRecordNew::FC>(QStringLiteral("FC"), {IO()})
            .Register();
    }
};

class TWithPointer : public TQLCustomObject {
    QL5_CLASS(TWithPointer)
public:
    void* FPtr = nullptr;
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TWithPointer, TQLCustomObject>(QStringLiteral("IOTest.TWithPointer"))
            .Factory(QLib5Rtti::PlainFactory<TWithPointer>())
            .Field<&TWithPointer::FPtr>(QStringLiteral("FPtr"), {IO()})
            .Register();
    }
};

class TWithList : public TQLCustomObject {
    QL5_CLASS(TWithList)
public:
    std::unique_ptr<QLib5Rtti::TQL5StringList> FList = std::make_unique<QLib5Rtti::TQL5StringList>();
    static void RegisterRtti()
    {
        QLib5Rtti::TClassBuilder<TWithList, TQLCustomObject>(QStringLiteral("IOTest.TWithList"))
            .Factory(QLib5Rtti::PlainFactory<TWithList>())
            .Field<&TWithList::FList>(QStringLiteral("FList"), {IO()})
            .Register();
    }
};

class TWithHeader : public TQLCustomObject {
    QL5_CLASS(TWithHeader)
public:
    TQLApplHeader FHeader;
    // Hands out a copy, so what is done to the result does not reach FHeader.
    TQLApplHeader Header() const { return FHeader; }
    void SetHeader(TQLApplHeader AValue) { FHeader = AValue; }
    static void RegisterRtti()
    {
        // Registered as a property with getter and setter, not as a field with IO(). The test
        // expects its value in a block of its own, directly after the stream header.
        QLib5Rtti::TClassBuilder<TWithHeader, TQLCustomObject>(QStringLiteral("IOTest.TWithHeader"))
            .Factory(QLib5Rtti::PlainFactory<TWithHeader>())
            .Property(QStringLiteral("ApplHeader"), &TWithHeader::Header, &TWithHeader::SetHeader)
            .Register();
    }
};

class QL5IOTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The library's own types go in first, since the local classes
    // build on TQLCustomObject.
    static void SetUpTestSuite()
    {
        QLib5Register::RegisterQLib5();
        TAllKinds::RegisterRtti();
        TRecordOld::RegisterRtti();
        TRecordNew::RegisterRtti();
        TWithPointer::RegisterRtti();
        TWithList::RegisterRtti();
        TWithHeader::RegisterRtti();
    }
    static QByteArray Save(TObject* AObject, TQLStreamTyp ATyp = TQLStreamTyp::Bin)
    {
        TMemoryStream m;
        TQLIO::Save(&m, AObject, ATyp);
        return m.Bytes();
    }
    // The pointer starts as null, so the loader has to create the object, and the caller then owns
    // it. The result is null if the stream held another class.
    template <typename T>
    static std::unique_ptr<T> Load(const QByteArray& ABytes)
    {
        TMemoryStream m(ABytes);
        TObject* o = nullptr;
        TQLIO::Load(&m, o);
        auto* t = dynamic_cast<T*>(o);
        // The cast gave null, so nobody would own the loaded object any more.
        if (!t)
            delete o;
        return std::unique_ptr<T>(t);
    }
    // An empty result means that the load succeeded. Exceptions of other types are not caught here
    // and fail the calling test.
    static QString LoadError(const QByteArray& ABytes)
    {
        try {
            TMemoryStream m(ABytes);
            TObject* o = nullptr;
            TQLIO::Load(&m, o);
            delete o;
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }
    // Copies the UTF-16 units in the byte order of the machine, without count or terminator.
    // Searching a stream for the result therefore assumes a little-endian host.
    static QByteArray Utf16(const QString& s)
    {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
};

// Builds the reference object, with FNil left null on purpose. Many numbers lie beyond the range
// of the type with the other sign, so a mix-up shows: 200 read as int8_t would be -56, and 60000
// read as int16_t would be -5536.
std::unique_ptr<TAllKinds> Filled()
{
    auto a = std::make_unique<TAllKinds>();
    a->FI8 = -100;
    a->FU8 = 200;
    a->FI16 = -30000;
    a->FU16 = 60000;
    a->FI32 = -2000000000;
    a->FU32 = 4000000000u;
    a->FI64 = -9000000000000000000LL;
    a->FBool = true;
    a->FSingle = 1.5f;
    a->FDouble = 3.141592653589793;
    a->FExtended = 1.0L / 3;   // all 64 mantissa bits, more than a double holds
    a->FCurr = Currency::FromRaw(123456789);
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so the text has
    // 9 characters but a size of 10.
    a->FText = QStringLiteral("Grüße € \U0001F600");
    // Six bytes, with ß as the single byte DF. The literal is split so that the "e" does not
    // become part of the hex escape.
    a->FAnsi = QByteArray("Stra\xDF" "e", 6);
    a->FChar = QChar(0x20AC);
    a->FColour = clBlue;
    a->FSet = {QLib5Classes::osSelected, QLib5Classes::osChildsValid};
    a->FInts = {1, -2, 300000};
    a->FChild = std::make_unique<TQLCustomObject>();
    a->FChild->SetName(QStringLiteral("Kind"));
    a->FClassRef = &TQLCustomNode::StaticClass();
    a->SetName(QStringLiteral("Alle"));
    return a;
}

void ExpectEqual(TAllKinds& a, TAllKinds& b)
{
    EXPECT_EQ(a.FI8, b.FI8);
    EXPECT_EQ(a.FU8, b.FU8);
    EXPECT_EQ(a.FI16, b.FI16);
    EXPECT_EQ(a.FU16, b.FU16);
    EXPECT_EQ(a.FI32, b.FI32);
    EXPECT_EQ(a.FU32, b.FU32);
    EXPECT_EQ(a.FI64, b.FI64);
    EXPECT_EQ(a.FBool, b.FBool);
    // Floating-point values are compared exactly, because a binary round trip must not change a
    // bit.
    EXPECT_EQ(a.FSingle, b.FSingle);
    EXPECT_EQ(a.FDouble, b.FDouble);
    EXPECT_EQ(a.FExtended, b.FExtended);
    EXPECT_EQ(a.FCurr, b.FCurr);
    EXPECT_EQ(a.FText, b.FText);
    EXPECT_EQ(a.FAnsi, b.FAnsi);
    EXPECT_EQ(a.FChar, b.FChar);
    EXPECT_EQ(a.FColour, b.FColour);
    EXPECT_EQ(a.FSet, b.FSet);
    EXPECT_EQ(a.FInts, b.FInts);
    // Leaves the function before the null child is used in the next line. It ends only this
    // helper; the calling test goes on.
    ASSERT_TRUE(b.FChild);
    EXPECT_EQ(b.FChild->Name(), QStringLiteral("Kind"));
    EXPECT_FALSE(b.FNil);
    EXPECT_EQ(a.FClassRef, b.FClassRef);
    EXPECT_EQ(a.Name(), b.Name());
}
}

TEST_F(QL5IOTest, CountEncoding)
{
    // Counts up to 127 take one byte. Larger ones take four, highest byte first, with the top two
    // bits set as a mark: 128 is 0x80 and becomes C0000080, and 1000000 is 0x0F4240 and becomes
    // C00F4240. That leaves 30 bits for the value.
    struct {
        uint32_t Count;
        QByteArray Bytes;
    } cases[] = {{0, QByteArray::fromHex("00")},
                 {127, QByteArray::fromHex("7f")},
                 {128, QByteArray::fromHex("c0000080")},
                 {1000000, QByteArray::fromHex("c00f4240")},
                 {0x3FFFFFFF, QByteArray::fromHex("ffffffff")}};
    for (const auto& c : cases) {
        TMemoryStream m;
        TQLBinWriter w(&m);
        w.WriteCount(c.Count);
        EXPECT_EQ(m.Bytes().toHex(), c.Bytes.toHex()) << c.Count;
        // Writer and reader share the stream, so it has to be rewound before reading.
        m.SetPosition(0);
        TQLBinReader r(&m);
        EXPECT_EQ(r.ReadCount(), c.Count);
    }
    TMemoryStream m;
    TQLBinWriter w(&m);
    // The first value that needs a 31st bit, which would fall into the mark.
    EXPECT_THROW(w.WriteCount(0x40000000), EQLIOException);
}

TEST_F(QL5IOTest, RoundTripEveryKindPlainAndCompressed)
{
    auto a = Filled();
    for (TQLStreamTyp typ : {TQLStreamTyp::Bin, TQLStreamTyp::ZBin}) {
        auto b = Load<TAllKinds>(Save(a.get(), typ));
        ASSERT_TRUE(b);
        ExpectEqual(*a, *b);
    }
    // Clone returns the base type and hands over ownership. The cast holds because a clone has the
    // class of its source.
    std::unique_ptr<TAllKinds> c(static_cast<TAllKinds*>(TQLIO::Clone(a.get())));
    ExpectEqual(*a, *c);
}

TEST_F(QL5IOTest, LayoutOfHeaderTypeTableAndNil)
{
    TAllKinds a;
    // The header takes 19 bytes: 2 for the tag, 4 for the size and 13 of content, which are 8 for
    // the name, 4 for the version and 1 for the states. The next block therefore has its tag at
    // 19, its size at 21 and its content from 25 on.
    const QByteArray s = Save(&a);
    // tag 10, size 13, "QLib" in UTF-16LE, 5.0.0.0, no states
    EXPECT_EQ(s.left(19).toHex(), (QByteArray::fromHex("0a000d000000") + Utf16(QStringLiteral("QLib"))
                                   + QByteArray::fromHex("0500000000"))
                                      .toHex());
    // no application header: the type table follows at once
    EXPECT_EQ(s.mid(19, 2).toHex(), QByteArray("1400"));
    // the root's class is the first type of the table
    EXPECT_EQ(s.mid(25, 1).toHex().toInt(nullptr, 16) > 0, true);
    EXPECT_TRUE(s.contains(Utf16(QStringLiteral("IOTest.TAllKinds"))));
    // a nil object field: kind 7 and type id 0, nothing else
    std::unique_ptr<TQLBinReader> r;
    TMemoryStream m(s);
    // Gives back the reader with the type table it has read, so the field's ID can be looked up
    // instead of being fixed in the test.
    r = TQLIO::LoadDebug(&m);
    TQLTypeDef* t = r->TypeDefList().Find(QStringLiteral("IOTest.TAllKinds"));
    ASSERT_TRUE(t);
    uint16_t nilId = 0;
    for (const auto& f : t->Fields())
        if (f->Name() == QLatin1String("FNil"))
            nilId = f->ID();
    // Still 0 if the field was not found. A stored 0 ends a field list, so it cannot be a field's
    // ID.
    ASSERT_GT(nilId, 0);
    QByteArray needle(2, '\0');
    // IDs are stored as words with the low byte first.
    needle[0] = char(nilId & 0xFF);
    needle[1] = char(nilId >> 8);
    EXPECT_TRUE(s.contains(needle + QByteArray::fromHex("070000")));
}

TEST_F(QL5IOTest, NilLeavesExistingObjectAndNilRootWritesNothing)
{
    TAllKinds a;
    const QByteArray s = Save(&a);
    TAllKinds target;
    target.FNil = std::make_unique<TQLCustomObject>();
    TQLCustomObject* kept = target.FNil.get();
    TMemoryStream m(s);
    // With a pointer that is not null, Load fills the given object instead of creating one.
    TObject* t = &target;
    TQLIO::Load(&m, t);
    EXPECT_EQ(target.FNil.get(), kept);

    TMemoryStream empty;
    // A null root does not even produce the 19 header bytes. The cast gives the bare nullptr the
    // type of an object pointer.
    TQLIO::Save(&empty, static_cast<TObject*>(nullptr));
    EXPECT_EQ(empty.Size(), 0);
}

TEST_F(QL5IOTest, RemovedFieldIsSkippedAndMovedClassFoundUnqualified)
{
    TRecordOld old;
    old.FA = 7;
    old.FGone = QStringLiteral("weg");
    old.FC = 9;
    QByteArray s = Save(&old);
    // The class moved to another unit and lost a field: rename the stored
    // type "VerOld.TRecord" to "Moved.TRecordX" (binds by its unqualified name).
    const QByteArray from = Utf16(QStringLiteral("VerOld.TRecord"));
    // Has 14 characters like the old name, so the stored count and the block sizes stay right. No
    // class is registered in a unit "VerNe", so only the bare name TRecordX can lead to
    // TRecordNew.
    const QByteArray to = Utf16(QStringLiteral("VerNe.TRecordX"));
    ASSERT_EQ(from.size(), to.size());
    ASSERT_TRUE(s.contains(from));
    s.replace(from, to);
    auto n = Load<TRecordNew>(s);
    ASSERT_TRUE(n);
    // FC comes after the removed FGone in the stream. It can only be 9 if the reader stepped over
    // exactly the bytes of "weg".
    EXPECT_EQ(n->FA, 7);
    EXPECT_EQ(n->FC, 9);
}

TEST_F(QL5IOTest, UnqualifiedNames)
{
    // The unit names are dropped inside the angle brackets as well as before the class.
    EXPECT_EQ(UnqualifiedName(QStringLiteral("QLib5Classes.TQLListNode<BarcodeData.TBCPerson>")),
              QStringLiteral("TQLListNode<TBCPerson>"));
    EXPECT_EQ(UnqualifiedName(QStringLiteral("A.B.C")), QStringLiteral("C"));
    EXPECT_EQ(UnqualifiedName(QStringLiteral("Plain")), QStringLiteral("Plain"));
}

TEST_F(QL5IOTest, UnknownTypeFails)
{
    TRecordOld old;
    QByteArray s = Save(&old);
    // The length stays the same, and TRecorZ is not registered under any unit, so the search by
    // bare name fails too.
    s.replace(Utf16(QStringLiteral("VerOld.TRecord")), Utf16(QStringLiteral("VerOld.TRecorZ")));
    EXPECT_TRUE(LoadError(s).startsWith(QStringLiteral("Object type definition not available. \"VerOld.TRecorZ\"")));
}

TEST_F(QL5IOTest, CompressedLayoutAndPythonZlibBothWays)
{
    FX_REQUIRE_TOOL("python3");
    auto a = Filled();
    const QByteArray plain = Save(a.get(), TQLStreamTyp::Bin);
    const QByteArray packed = Save(a.get(), TQLStreamTyp::ZBin);
    // The first 19 bytes stay plain, with States = [biosCompressed].
    EXPECT_EQ(packed.left(18), plain.left(18));
    // Offset 18 is the last byte of the header and holds the states.
    EXPECT_EQ(uint8_t(packed[18]), 1);
    QTemporaryDir dir;
    const QString zfile = dir.filePath(QStringLiteral("z.bin"));
    const QString pfile = dir.filePath(QStringLiteral("p.bin"));
    const QString outfile = dir.filePath(QStringLiteral("out.bin"));
    {
        QFile f(zfile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(packed);
        QFile g(pfile);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(plain);
    }
    // Python slices both files at 19, so the compressed body must be a complete zlib stream from
    // its first byte, with no length field ahead of it. It then writes a file of its own: the
    // plain header with the state byte set to 1 and the body packed at level 6.
    QByteArray out, err;
    // Python inflates what we deflated: the same blocks as the plain stream.
    const QString script = QStringLiteral(
        "import sys,zlib\n"
        "z=open(sys.argv[1],'rb').read(); p=open(sys.argv[2],'rb').read()\n"
        "assert zlib.decompress(z[19:])==p[19:], 'inflated body differs'\n"
        "open(sys.argv[3],'wb').write(p[:18]+b'\\x01'+zlib.compress(p[19:],6))\n");
    // With -c, Python puts "-c" into argv[0], so the three files are argv[1] to argv[3]. A failed
    // assert ends with an exit code other than 0, and the text in err is shown.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, zfile, pfile, outfile}, &out,
                              &err),
              0)
        << err.constData();
    // And we read what Python deflated.
    QFile f(outfile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto b = Load<TAllKinds>(f.readAll());
    ASSERT_TRUE(b);
    ExpectEqual(*a, *b);
}

TEST_F(QL5IOTest, TruncatedCompressedBodyRaises)
{
    auto a = Filled();
    // A zlib stream ends with a four-byte checksum. Cutting three bytes leaves the packed data
    // whole and only the checksum incomplete, so this passes only if the reader insists on the end
    // of the stream.
    const QByteArray packed = Save(a.get(), TQLStreamTyp::ZBin);
    EXPECT_TRUE(LoadError(packed.left(packed.size() - 3)).contains(QStringLiteral("truncated")));
}

TEST_F(QL5IOTest, GuidLayoutMatchesPythonBytesLe)
{
    FX_REQUIRE_TOOL("python3");
    const QUuid g = QUuid::fromString(QStringLiteral("{12345678-9abc-def0-1122-334455667788}"));
    QByteArray out;
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("python3"),
                              {QStringLiteral("-c"),
                               QStringLiteral("import uuid;print(uuid.UUID('12345678-9abc-def0-1122-334455667788')"
                                              ".bytes_le.hex())")},
                              &out),
              0);
    // The first three groups are stored with their bytes reversed and the last eight bytes in
    // order: 78563412 bc9a f0de 1122334455667788. The trim removes the line break that print adds.
    EXPECT_EQ(GuidToBytesLE(g).toHex(), out.trimmed());
    EXPECT_EQ(GuidFromBytesLE(GuidToBytesLE(g).constData()), g);
}

TEST_F(QL5IOTest, ApplicationHeaderIsStoredAndChecked)
{
    TWithHeader h;
    h.FHeader.Init(QStringLiteral("Fotavex"));
    h.FHeader.Version[vtMajor] = 2;
    h.FHeader.Version[vtMinor] = 4;
    const QByteArray s = Save(&h);
    EXPECT_EQ(s.mid(19, 6).toHex(), QByteArray("0b0076000000"));   // tag 11, size 118
    auto back = Load<TWithHeader>(s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FHeader.IdentText(), QStringLiteral("Fotavex"));
    EXPECT_EQ(back->FHeader.Revision, 1u);   // the stored copy counts the save
    EXPECT_EQ(h.FHeader.Revision, 0u);       // the object's own header is untouched
    EXPECT_EQ(back->FHeader.Instance, h.FHeader.Instance);

    // a newer minor version than the reader allows
    TMemoryStream m(s);
    TObject* o = nullptr;
    try {
        // The last argument allows minor versions up to 3, while the file carries 2.4. The message
        // has to name the version that is needed.
        TQLIO::Load(&m, o, nullptr, 3);
        FAIL() << "loaded a newer version";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Datei wurde mit einer neueren Programmversion erstellt.")));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("2.4.x.x durch.")));
    }
    delete o;

    // an application header block of 117 bytes
    QByteArray bad = s;
    // The block starts at 19 with a two-byte tag, so 21 is the low byte of its size, and 118
    // becomes 117.
    bad[21] = char(117);
    EXPECT_TRUE(LoadError(bad).contains(QStringLiteral("invalid Dataformat \"Applicationheader.Size\".")));
}

TEST_F(QL5IOTest, HeaderAndBlockErrors)
{
    TAllKinds a;
    const QByteArray s = Save(&a);
    // At 27 bytes the text is longer than a header, so it is refused for its content and not for
    // its length.
    EXPECT_EQ(LoadError(QByteArray("not a stream at all, really")), QStringLiteral("invalid Filetype"));
    QByteArray enc = s;
    enc[18] = char(2);   // biosEncrypted
    EXPECT_EQ(LoadError(enc), QStringLiteral("invalid Filetype"));
    QByteArray ver = s;
    // Offset 14 is the first version byte: 2 for the tag, 4 for the size and 8 for the name come
    // before it.
    ver[14] = char(4);
    EXPECT_EQ(LoadError(ver), QStringLiteral("invalid Filetype"));
    // the data block's size one byte too large: the object does not end there
    const int dataTag = s.indexOf(QByteArray::fromHex("2800"), 19);
    ASSERT_GT(dataTag, 0);
    QByteArray size = s;
    // The extra byte keeps the enlarged block inside the stream. Without it the load could fail at
    // the end of the data before the size check is reached.
    size.append('\0');
    size[dataTag + 2] = char(uint8_t(size[dataTag + 2]) + 1);
    EXPECT_TRUE(LoadError(size).contains(QStringLiteral("Sizecheck Error Pos=")));
    // a wrong tag where the type table belongs
    QByteArray tag = s;
    // The type table has tag 20, so only the low byte needs to change.
    tag[19] = char(21);
    EXPECT_TRUE(LoadError(tag).contains(QStringLiteral("invalid Tag ID (21) \"TapeDef\" .")));
}

TEST_F(QL5IOTest, EveryTruncationFailsCleanly)
{
    auto a = Filled();
    for (TQLStreamTyp typ : {TQLStreamTyp::Bin, TQLStreamTyp::ZBin}) {
        const QByteArray s = Save(a.get(), typ);
        // Covers prefixes from the empty stream up to one byte short of the whole. An empty
        // message would mean that an incomplete stream was taken as complete.
        for (int n = 0; n < s.size(); ++n)
            EXPECT_FALSE(LoadError(s.left(n)).isEmpty()) << n;
    }
}

TEST_F(QL5IOTest, HostileCountsDoNotAllocate)
{
    TAllKinds a;
    a.FText = QStringLiteral("abc");
    QByteArray s = Save(&a);
    // The count byte 03 together with the characters marks the one place where FText is stored.
    const int at = s.indexOf(QByteArray::fromHex("03") + Utf16(QStringLiteral("abc")));
    ASSERT_GT(at, 0);
    // The stream now announces about 2 GB of text but holds six bytes of it. The reader has to
    // notice that the data cannot be there.
    s.replace(at, 1, QByteArray::fromHex("ffffffff"));   // a string of 2^30 - 1 characters
    EXPECT_FALSE(LoadError(s).isEmpty());
}

TEST_F(QL5IOTest, PointersOnlyInsideTheProcess)
{
    TWithPointer p;
    // The object's own address serves as a real pointer value that is not null.
    p.FPtr = &p;
    const QByteArray s = Save(&p);
    // A stored address means nothing to another process, so loading from bytes refuses the kind.
    // Clone stays within the process and may carry it.
    EXPECT_TRUE(LoadError(s).contains(QStringLiteral("invalid Value.Kind (20)")));
    std::unique_ptr<TWithPointer> c(static_cast<TWithPointer*>(TQLIO::Clone(&p)));
    EXPECT_EQ(c->FPtr, &p);   // all 8 bytes of it
}

TEST_F(QL5IOTest, StringListPayload)
{
    TWithList w;
    w.FList->Add(QStringLiteral("b"));
    w.FList->Add(QStringLiteral("a"));
    // The flag is set to a value that the test checks separately, because comparing Text() alone
    // would not show its loss.
    w.FList->SetCaseSensitive(true);
    auto back = Load<TWithList>(Save(&w));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FList->Text(), w.FList->Text());
    EXPECT_TRUE(back->FList->CaseSensitive());

    // a list stored with only its field terminator (body of 2 bytes)
    TMemoryStream m;
    TQLBinWriter wr(&m);
    // From here the stream is built by hand. Blocks consist of a tag and a body framed by
    // BeginObject and EndObject, so the two calls must stay paired.
    wr.WriteHeader(&m);
    // type table: the list class without fields
    wr.WriteWord(TagTypeDef);
    wr.BeginObject();
    // One type with a name and no fields. Its place in the table makes it type 1, the ID that the
    // data block uses below; 0 stands for nil.
    wr.WriteCount(1);
    wr.WriteString(QStringLiteral("System.Classes.TStringList"));
    wr.WriteCount(0);
    wr.EndObject();
    wr.WriteWord(TagData);
    wr.BeginObject();
    wr.WriteWord(1);
    wr.BeginObject();
    // The zero ends the field list. It is the whole body of the object, so nothing of the list's
    // own data follows.
    wr.WriteWord(0);
    wr.EndObject();
    wr.EndObject();
    auto list = Load<QLib5Rtti::TQL5StringList>(m.Bytes());
    ASSERT_TRUE(list);
    // A missing payload gives an empty list and no error.
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(QL5IOTest, FilesAreReplacedWhole)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so Save has to create it.
    const QString file = dir.filePath(QStringLiteral("sub/obj.q5"));
    auto a = Filled();
    TQLIO::Save(file, a.get(), TQLStreamTyp::ZBin);
    TObject* o = nullptr;
    TQLIO::Load(file, o);
    std::unique_ptr<TAllKinds> b(dynamic_cast<TAllKinds*>(o));
    ASSERT_TRUE(b);
    ExpectEqual(*a, *b);
    // The file form of Save does not support the XML type and has to raise.
    EXPECT_THROW(TQLIO::Save(file, a.get(), TQLStreamTyp::XML), EQLIOException);
    try {
        TObject* none = nullptr;
        TQLIO::Load(dir.filePath(QStringLiteral("missing.q5")), none);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("File not exist \"")));
    }
}

// The first save of a new file killed at any point: either no file or the
// whole one, never an empty or a torn file that then fails to load.
TEST_F(QL5IOTest, FirstSaveKilledMidwayLeavesNoBrokenFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("new.q5"));
    auto a = Filled();
    // Adds 600000 bytes to the file, so that a save lasts long enough to be hit in the middle.
    a->FText = QString(300000, QLatin1Char('z'));
    // The fixed seed repeats the same delays in each run, though the moment of the kill still
    // depends on the machine.
    QRandomGenerator rng(5);
    for (int kill = 0; kill < 60 && !HasFailure(); ++kill) {
        QFile::remove(file);
        // The child reports each finished first save and is killed at a
        // random point after one, mostly inside the next.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            // The child is a copy of the whole test process, so no exception may reach the test
            // framework in it. It leaves through _exit, which skips destructors; the one of
            // QTemporaryDir would delete the folder the parent still uses.
            try {
                for (;;) {
                    // Removed each time, so that each save creates the file and does not replace
                    // an earlier one.
                    QFile::remove(file);
                    TQLIO::Save(file, a.get(), TQLStreamTyp::Bin);
                    if (::write(done[1], "s", 1) != 1)
                        break;
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(done[1]);
        char byte;
        // Waits up to 20 seconds, so a stuck child cannot hang the test. The parent has closed its
        // writing end, so a child that dies early shows up as end of file, and the read below
        // returns 0 instead of 1.
        pollfd wait{done[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 20000), 1) << "no save finished";
        ASSERT_EQ(::read(done[0], &byte, 1), 1);
        ::usleep(rng.bounded(0, 10000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(done[0]);
        // A child that failed to save ends with _exit(1) instead of the signal. Its remains would
        // say nothing about a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
        if (!QFile::exists(file))
            continue;
        // The file exists, so it must be complete: it has to load without an exception and match
        // the reference object field by field.
        TObject* o = nullptr;
        ASSERT_NO_THROW(TQLIO::Load(file, o)) << "kill " << kill << ", size " << QFileInfo(file).size();
        std::unique_ptr<TAllKinds> b(dynamic_cast<TAllKinds*>(o));
        ASSERT_TRUE(b);
        ExpectEqual(*a, *b);
    }
}
