// The generation-3 stream: byte vectors written down by hand from the
// stream layout, golden primitives from Free Pascal (whose Extended,
// Currency, TDateTime and Single have exactly the stored binary form),
// hostile input, and the file operations with backups and locks.
#include "QLib/QLib3/QLClasses.h"
#include "QLib/QLib3/QLNode.h"
#include "support/TestHelpers.h"

#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <limits>

using namespace QLClasses;

namespace {

// The tests write through TQLWriter into a memory stream and compare the bytes with hex literals,
// or feed such bytes to TQLReader and check the values. Framed objects, values and node trees
// build on the same two classes, and the later tests take whole objects through files, locks,
// backups and the clipboard. A framed object begins with its class id, so the classes are
// registered once, before the first test of the suite runs. The ids 30001 and 30002 appear in the
// literals as 31 75 and 32 75.
QByteArray Hex(const char* AText) { return QByteArray::fromHex(QByteArray(AText).replace(' ', "")); }

// Runs AWrite on a buffered writer and returns what reached the stream. The flush has to come
// before the bytes are taken, as the rest would still sit in the buffer. An exception from AWrite
// or the flush passes through to the caller, which the tests of refused values rely on.
QByteArray Written(const std::function<void(TQLWriter&)>& AWrite, int ABufSize = 4096)
{
    TMemoryStream Stream;
    {
        TQLWriter Writer(&Stream, ABufSize);
        AWrite(Writer);
        Writer.FlushBuffer();
    }
    return Stream.Bytes();
}

// A persistent test class with a version history: version 1 had only the
// number and the text, version 2 added the factor.
class TSample : public TQLObject {
public:
    int32_t Number = 0;
    QString Text;
    double Factor = 0;
    bool FailWrite = false;   // a write that fails midway, as on a full disk

protected:
    // The values differ from the field initialisers, so that a test can tell an initialised object
    // from one merely constructed: Number is 7 here and 0 there.
    void DoInit() override
    {
        Number = 7;
        Text = QStringLiteral("neu");
        Factor = 1.5;
    }
    // Reads in the order in which DoWrite writes. A version 1 stream ends after the text, so the
    // factor may only be read from version 2 on; reading it regardless would run into whatever
    // follows the object.
    void DoRead(TQLReader& R) override
    {
        TQLObject::DoRead(R);
        const uint8_t Version = R.ReadByte();
        Number = R.ReadLongint();
        Text = R.ReadAnsiString();
        Factor = Version >= 2 ? R.ReadDouble() : 1.5;
    }
    // Writes the current version only. The base class part adds no bytes, so the version byte is
    // the first byte of an unframed object.
    void DoWrite(TQLWriter& W) const override
    {
        TQLObject::DoWrite(W);
        W.WriteByte(2);
        // Thrown after the version byte has gone to the writer, so that the failure hits a save
        // that has already begun.
        if (FailWrite)
            throw Exception(QStringLiteral("Datenträger voll"));
        W.WriteLongint(Number);
        W.WriteAnsiString(Text);
        W.WriteDouble(Factor);
    }
};

// Has no data of its own, so its framed form is the bare id 32 75, which keeps the literals short.
class TOther : public TQLObject {};
// Must stay without a registration, since the tests use it for the case of a class that has no id.
class TNotRegistered : public TQLObject {};
// Serves only the attempt to take over an id that is already in use.
class TSecond : public TQLObject {};

constexpr int16_t SampleID = 30001;
constexpr int16_t OtherID = 30002;

class QLClassesTest : public ::testing::Test {
protected:
    // Ids are needed on both sides: the writer looks up the id of an object's class and the reader
    // the class of an id. The node classes are registered for the tree tests.
    static void SetUpTestSuite()
    {
        RegisterQLClass<TSample>(SampleID);
        RegisterQLClass<TOther>(OtherID);
        QLNode::RegisterClasses();
    }
    // googletest makes a new fixture object for each test, so each test starts with an empty
    // folder, which is removed with the fixture.
    QTemporaryDir Dir;
    QString Path(const QString& AName) const { return Dir.filePath(AName); }
};

// ------------------------------------------------------------ primitives
TEST_F(QLClassesTest, PrimitivesHaveTheirFixedLittleEndianLayout)
{
    struct Case {
        const char* Name;
        std::function<void(TQLWriter&)> Write;
        const char* Bytes;
    };
    // Integers are stored with the low byte first: -100000 is FFFE7960 in hex and becomes 60 79 FE
    // FF. A Currency is an integer of ten-thousandths, so raw 123456 stands for 12.3456. Strings
    // carry a count in front, in characters and not in bytes: "Aü€" has the count 3 and six bytes
    // after it. The euro sign takes the single byte 80 in code page 1252.
    const Case Cases[] = {
        {"Boolean", [](TQLWriter& W) { W.WriteBoolean(true); W.WriteBoolean(false); }, "01 00"},
        {"Byte", [](TQLWriter& W) { W.WriteByte(0xFE); }, "FE"},
        {"Shortint", [](TQLWriter& W) { W.WriteShortint(-2); }, "FE"},
        {"AnsiChar", [](TQLWriter& W) { W.WriteAnsiChar('A'); }, "41"},
        {"Smallint", [](TQLWriter& W) { W.WriteSmallint(-2); }, "FE FF"},
        {"Word", [](TQLWriter& W) { W.WriteWord(0x1234); }, "34 12"},
        {"ClassID", [](TQLWriter& W) { W.WriteClassID(-3); }, "FD FF"},
        {"Longint", [](TQLWriter& W) { W.WriteLongint(-100000); }, "60 79 FE FF"},
        {"Longword", [](TQLWriter& W) { W.WriteLongword(0xDEADBEEF); }, "EF BE AD DE"},
        {"Int64", [](TQLWriter& W) { W.WriteInt64(0x0102030405060708LL); }, "08 07 06 05 04 03 02 01"},
        {"Comp", [](TQLWriter& W) { W.WriteComp(-1); }, "FF FF FF FF FF FF FF FF"},
        {"Currency", [](TQLWriter& W) { W.WriteCurrency(Currency::FromRaw(123456)); }, "40 E2 01 00 00 00 00 00"},
        {"Single", [](TQLWriter& W) { W.WriteSingle(1.0f); }, "00 00 80 3F"},
        {"Double", [](TQLWriter& W) { W.WriteDouble(-2.0); }, "00 00 00 00 00 00 00 C0"},
        {"DateTime", [](TQLWriter& W) { W.WriteDateTime(1.5); }, "00 00 00 00 00 00 F8 3F"},
        {"Extended 1", [](TQLWriter& W) { W.WriteExtended(1.0); }, "00 00 00 00 00 00 00 80 FF 3F"},
        {"Extended -2.5", [](TQLWriter& W) { W.WriteExtended(-2.5); }, "00 00 00 00 00 00 00 A0 00 C0"},
        {"Extended 0", [](TQLWriter& W) { W.WriteExtended(0.0); }, "00 00 00 00 00 00 00 00 00 00"},
        {"AnsiString empty", [](TQLWriter& W) { W.WriteAnsiString(QString()); }, "00"},
        {"AnsiString 1252", [](TQLWriter& W) { W.WriteAnsiString(QStringLiteral("Grüße €")); }, "07 47 72 FC DF 65 20 80"},
        {"UnicodeString empty", [](TQLWriter& W) { W.WriteUnicodeString(QString()); }, "00"},
        {"UnicodeString", [](TQLWriter& W) { W.WriteUnicodeString(QStringLiteral("Aü€")); }, "03 41 00 FC 00 AC 20"},
        {"Jpeg none", [](TQLWriter& W) { W.WriteJpeg(QByteArray()); }, "00"},
        {"Bitmap none", [](TQLWriter& W) { W.WriteBitmap(nullptr); }, "00"},
    };
    // Compared as spaced hex text, so that a mismatch prints both byte rows in readable form.
    for (const Case& C : Cases)
        EXPECT_EQ(Written(C.Write).toHex(' '), Hex(C.Bytes).toHex(' ')) << C.Name;
}

TEST_F(QLClassesTest, PrimitivesReadBackFromHandWrittenBytes)
{
    const QByteArray Bytes = Hex("01 FE FE FF 34 12 60 79 FE FF EF BE AD DE 08 07 06 05 04 03 02 01"
                                 "40 E2 01 00 00 00 00 00 00 00 80 3F 00 00 00 00 00 00 F8 3F"
                                 "00 00 00 00 00 00 00 A0 00 C0 07 47 72 FC DF 65 20 80 03 41 00 FC 00 AC 20");
    TMemoryStream Stream(Bytes);
    // The values of eight and ten bytes are longer than the buffer itself, so no single fill can
    // serve them.
    TQLReader R(&Stream, 7);   // a small buffer, so that values straddle refills
    EXPECT_TRUE(R.ReadBoolean());
    EXPECT_EQ(R.ReadShortint(), -2);
    EXPECT_EQ(R.ReadSmallint(), -2);
    EXPECT_EQ(R.ReadWord(), 0x1234);
    EXPECT_EQ(R.ReadLongint(), -100000);
    EXPECT_EQ(R.ReadLongword(), 0xDEADBEEFu);
    EXPECT_EQ(R.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(R.ReadCurrency().Value, 123456);
    EXPECT_EQ(R.ReadSingle(), 1.0f);
    EXPECT_EQ(R.ReadDateTime(), 1.5);
    EXPECT_EQ(R.ReadExtended(), -2.5);
    EXPECT_EQ(R.ReadAnsiString(), QStringLiteral("Grüße €"));
    EXPECT_EQ(R.ReadUnicodeString(), QStringLiteral("Aü€"));
    // Nothing is left over, so each value took exactly its own width; one byte more has to raise
    // an error instead of giving a zero.
    EXPECT_EQ(R.BytesLeft(), 0);
    EXPECT_THROW(R.ReadByte(), EQLReadError);
}

TEST_F(QLClassesTest, CountsUseOneOrFourBytes)
{
    struct Case {
        int64_t Value;
        const char* Bytes;
    };
    // Up to 127 the count is one byte. Above that it takes four bytes, high byte first, with the
    // two top bits set: 300 is 12C in hex and becomes C0 00 01 2C. Thirty bits remain for the
    // value, so 3FFFFFFF is the largest count and gives FF FF FF FF.
    const Case Cases[] = {{0, "00"},          {1, "01"},          {127, "7F"},
                          {128, "C0 00 00 80"}, {300, "C0 00 01 2C"}, {16383, "C0 00 3F FF"},
                          {0x3FFFFFFF, "FF FF FF FF"}};
    for (const Case& C : Cases) {
        const QByteArray Bytes = Written([&](TQLWriter& W) { W.WriteCount(C.Value); });
        EXPECT_EQ(Bytes.toHex(' '), Hex(C.Bytes).toHex(' ')) << C.Value;
        TMemoryStream Stream(Bytes);
        TQLReader R(&Stream);
        EXPECT_EQ(R.ReadCount(), C.Value);
    }
    // the reader tests only the top bit
    TMemoryStream Stream(Hex("80 00 00 80 BF FF FF FF"));
    // Both counts have the second highest bit clear. The reader still takes the four-byte form and
    // masks both top bits off, so BF FF FF FF gives the same value as FF FF FF FF.
    TQLReader R(&Stream);
    EXPECT_EQ(R.ReadCount(), 128);
    EXPECT_EQ(R.ReadCount(), 0x3FFFFFFF);
    // what the layout cannot hold is refused, not mangled
    for (int64_t Bad : {int64_t(0x40000000), int64_t(-1)})
        EXPECT_THROW(Written([&](TQLWriter& W) { W.WriteCount(Bad); }), EQLWriteError) << Bad;
}

// Free Pascal's own Extended, Currency, TDateTime and Single as the golden
// reference for the stored bytes.
TEST_F(QLClassesTest, PrimitivesMatchFreePascal)
{
    FX_REQUIRE_TOOL("fpc");
    const QString Source = Path(QStringLiteral("golden.pas"));
    QFile F(Source);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // The program prints one line for each value, a short name and the bytes in hex. The letter
    // tells the kind of value and the digit its index, and the comparisons below look the lines up
    // by these names.
    F.write(R"PAS(program golden;
{$mode objfpc}
uses SysUtils, DateUtils, Math;
procedure Dump(const AName: string; const ABuf; ASize: Integer);
var P: PByte; I: Integer; S: string;
begin
  P := @ABuf; S := '';
  for I := 0 to ASize - 1 do S := S + IntToHex(P[I], 2);
  WriteLn(AName, ' ', S);
end;
var Bits: array[0..8] of QWord = ($3FF0000000000000, $8000000000000000, $400921FB54442D18,
  $7E37E43C8800759C, $0000000000000001, $000FFFFFFFFFFFFF, $7FEFFFFFFFFFFFFF, $C00A000000000000,
  $7FF0000000000000);
  I: Integer; D: Double; Q: QWord absolute D; E: Extended; C: Currency; T: TDateTime; S: Single;
  XB: array[0..9] of Byte absolute E;
  E2: Extended;
const Odd: array[0..1, 0..9] of Byte = (
  ($00, $00, $00, $00, $00, $00, $00, $40, $FF, $3F),   { unnormal }
  ($34, $12, $00, $00, $00, $00, $00, $C0, $FF, $FF));  { NaN with payload }
begin
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
  for I := 0 to 1 do begin
    Move(Odd[I], XB, 10); E2 := E; Dump('O' + IntToStr(I), E2, 10); D := E2; Dump('N' + IntToStr(I), D, 8);
  end;
  for I := 0 to High(Bits) do begin Q := Bits[I]; E := D; Dump('E' + IntToStr(I), E, 10); end;
  E := 1.0 / 3.0; Dump('X1', E, 10); D := E; Dump('D1', D, 8);
  E := 2.0 / 3.0 * 1e-310; Dump('X2', E, 10); D := E; Dump('D2', D, 8);
  E := 123456789.123456789; Dump('X3', E, 10); D := E; Dump('D3', D, 8);
  C := 12.3456; Dump('C0', C, 8);
  C := -0.0001; Dump('C1', C, 8);
  T := EncodeDateTime(2024, 2, 29, 13, 45, 30, 500); Dump('T0', T, 8);
  T := EncodeDate(1899, 12, 30); Dump('T1', T, 8);
  T := EncodeDateTime(1899, 12, 29, 6, 0, 0, 0); Dump('T2', T, 8);
  S := 0.1; Dump('S0', S, 4);
end.
)PAS");
    // Closing writes the buffered source to disk; the compiler would otherwise see an incomplete
    // file.
    F.close();
    QByteArray Out, Err;
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("fpc"), {QStringLiteral("-FE") + Dir.path(), Source}, &Out, &Err), 0)
        << Out.constData() << Err.constData();
    ASSERT_EQ(FxTest::RunTool(Path(QStringLiteral("golden")), {}, &Out), 0);
    QMap<QString, QByteArray> Golden;
    for (const QByteArray& Line : Out.split('\n')) {
        const QList<QByteArray> Parts = Line.trimmed().split(' ');
        // Lines that do not consist of exactly two words are passed over.
        if (Parts.size() == 2)
            Golden[QString::fromLatin1(Parts[0])] = QByteArray::fromHex(Parts[1]);
    }
    // The counts are those of the lines E, X with D, C, T, S, and O with N. Looking up a missing
    // key in the map would give empty bytes, so an incomplete output has to stop the test here.
    ASSERT_EQ(Golden.size(), 9 + 6 + 2 + 3 + 1 + 4);

    // Has to match the array Bits of the Pascal program in values and order, since the index alone
    // ties the two together. Among the patterns are negative zero, the smallest and largest
    // denormal numbers, the largest finite double and infinity.
    const uint64_t Bits[] = {0x3FF0000000000000ULL, 0x8000000000000000ULL, 0x400921FB54442D18ULL,
                             0x7E37E43C8800759CULL, 0x0000000000000001ULL, 0x000FFFFFFFFFFFFFULL,
                             0x7FEFFFFFFFFFFFFFULL, 0xC00A000000000000ULL, 0x7FF0000000000000ULL};
    for (int I = 0; I < 9; ++I) {
        double D;
        // Copies the bit pattern, so that no conversion of a decimal literal comes between.
        std::memcpy(&D, &Bits[I], 8);
        const QByteArray Ours = Written([&](TQLWriter& W) { W.WriteExtended(D); });
        EXPECT_EQ(Ours.toHex(), Golden[QStringLiteral("E%1").arg(I)].toHex()) << I;
    }
    // extended values that a double cannot hold: written back byte for
    // byte, and rounded to double as the x87 rounds them
    for (int I = 1; I <= 3; ++I) {
        const QByteArray Stored = Golden[QStringLiteral("X%1").arg(I)];
        TMemoryStream Stream(Stored);
        TQLReader R(&Stream);
        // Kept as TExtended, because a detour over double would drop the low mantissa bits that
        // the next comparison is about.
        const TExtended X = R.ReadExtended();
        EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteExtended(X); }).toHex(), Stored.toHex()) << I;
        // The second value lies below the normal range of a double, so this also covers rounding
        // to a denormal number.
        EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteDouble(double(X)); }).toHex(),
                  Golden[QStringLiteral("D%1").arg(I)].toHex()) << I;
    }
    // an unnormal and a NaN with payload: kept as they are, NaN as a double
    for (int I = 0; I <= 1; ++I) {
        const QByteArray Stored = Golden[QStringLiteral("O%1").arg(I)];
        TMemoryStream Stream(Stored);
        TQLReader R(&Stream);
        const TExtended X = R.ReadExtended();
        EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteExtended(X); }).toHex(), Stored.toHex()) << I;
        double FpcD;
        std::memcpy(&FpcD, Golden[QStringLiteral("N%1").arg(I)].constData(), 8);
        EXPECT_TRUE(std::isnan(FpcD)) << I;
        EXPECT_TRUE(std::isnan(double(X))) << I;
        // The payload of the NaN is compared only where the extended type is native; elsewhere it
        // is enough that the result is a NaN at all.
        if (RtlExtended::IsNative) {
            EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteDouble(double(X)); }).toHex(),
                      Golden[QStringLiteral("N%1").arg(I)].toHex()) << I;
        }
    }
    // A Currency counts ten-thousandths: 12.3456 has to become 123456 without a rounding slip, and
    // -0.0001 is the raw value -1.
    EXPECT_EQ(Written([](TQLWriter& W) { W.WriteCurrency(Currency::FromDouble(12.3456)); }), Golden["C0"]);
    EXPECT_EQ(Written([](TQLWriter& W) { W.WriteCurrency(Currency::FromRaw(-1)); }), Golden["C1"]);
    const TDateTime T0 = RtlDateTime::EncodeDate(2024, 2, 29) + RtlDateTime::EncodeTime(13, 45, 30, 500);
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteDateTime(T0); }), Golden["T0"]);
    // Day zero is 30 December 1899, so that date without a time is 0.0.
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteDateTime(0.0); }), Golden["T1"]);
    // Before day zero the fraction still counts forward from midnight: 29 December is -1 and six
    // hours are a quarter day, which gives -1.25 and not -0.75.
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteDateTime(-1.25); }), Golden["T2"]);
    EXPECT_EQ(Written([](TQLWriter& W) { W.WriteSingle(0.1f); }), Golden["S0"]);
}

// -------------------------------------------------------- framed objects
TEST_F(QLClassesTest, FramedObjectsOfEachForm)
{
    TSample Sample;
    Sample.Number = 258;
    Sample.Text = QStringLiteral("ä");
    Sample.Factor = 2.0;
    // After the id 31 75 come the version 02, the number 258 as 02 01 00 00, the text as the count
    // 01 with E4, and the factor 2.0 in eight bytes.
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteObject(&Sample); }).toHex(' '),
              Hex("31 75 02 02 01 00 00 01 E4 00 00 00 00 00 00 00 40").toHex(' '));
    // A null pointer is written as the class id 0 with nothing behind it.
    EXPECT_EQ(Written([](TQLWriter& W) { W.WriteObject(nullptr); }), Hex("00 00"));

    TList List;
    List.Add(new TOther);
    List.Add(nullptr);
    // FF FF is the id -1 of the list, 02 the number of items. The empty place keeps its position
    // as the id 0.
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteObject(&List); }).toHex(' '),
              Hex("FF FF 02 32 75 00 00").toHex(' '));

    // three strings, objects on 0 and 2; sorted with duplicates accepted
    TStringListObject Strings;
    // Added in sorted order, so that sorting moves neither the strings nor the objects at 0 and 2.
    Strings.Add(QStringLiteral("a"));
    Strings.Add(QStringLiteral("b"));
    Strings.Add(QStringLiteral("c"));
    Strings.SetObjects(0, static_cast<TObject*>(new TOther));
    Strings.SetObjects(2, static_cast<TObject*>(new TOther));
    Strings.SetDuplicates(TDuplicates::dupAccept);
    Strings.SetSorted(true);
    // The strings come first, then the number of object places and the objects, with 00 00 for the
    // empty place in the middle. The last byte carries the sorting and the handling of duplicates,
    // both of which are checked after reading back.
    const QByteArray Expected = Hex("FD FF 03 01 61 01 62 01 63 03 32 75 00 00 32 75 05");
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteObject(&Strings); }).toHex(' '), Expected.toHex(' '));

    // and back
    TMemoryStream Stream(Expected);
    TQLReader R(&Stream);
    // Declared with the base class, so that the class of the result comes from the id in the
    // stream alone.
    std::unique_ptr<TObject> Read;
    R.ReadObject(Read);
    auto* Back = dynamic_cast<TStringListObject*>(Read.get());
    ASSERT_TRUE(Back);
    ASSERT_EQ(Back->Count(), 3);
    EXPECT_TRUE(Back->Sorted());
    EXPECT_EQ(Back->Duplicates(), TDuplicates::dupAccept);
    EXPECT_TRUE(dynamic_cast<TOther*>(static_cast<TObject*>(Back->Objects(0))));
    EXPECT_EQ(Back->Objects(1), nullptr);
    EXPECT_TRUE(dynamic_cast<TOther*>(static_cast<TObject*>(Back->Objects(2))));
}

TEST_F(QLClassesTest, StringFormCountsObjectsUpToTheLastOne)
{
    struct Case {
        std::vector<bool> HasObject;
        const char* Tail;   // bytes after the strings
    };
    // The object count reaches up to the last string that has an object. One object on the first
    // string gives the count 1, one on the third gives 3 with two empty ids in front, and without
    // objects a single 00 ends the form.
    const Case Cases[] = {{{false, false, false}, "00"},
                          {{true, false, false}, "01 32 75"},
                          {{false, false, true}, "03 00 00 00 00 32 75"}};
    for (const Case& C : Cases) {
        TStringList Strings(QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        // Owns the objects while the list only points to them, so it has to outlive the writing
        // and the comparisons below.
        std::vector<std::unique_ptr<TOther>> Keep;
        for (size_t I = 0; I < C.HasObject.size(); ++I)
            if (C.HasObject[I]) {
                Keep.push_back(std::make_unique<TOther>());
                Strings.SetObjects(int(I), static_cast<TObject*>(Keep.back().get()));
            }
        const QByteArray Bytes = Written([&](TQLWriter& W) { W.WriteAnsiStrings(Strings); });
        EXPECT_EQ(Bytes.toHex(' '), (Hex("03 01 78 01 79 01 7A") + Hex(C.Tail)).toHex(' '));

        TStringList Back;
        TMemoryStream Stream(Bytes);
        TQLReader R(&Stream);
        R.ReadAnsiStrings(Back);
        EXPECT_EQ(Back.ToQStringList(), Strings.ToQStringList());
        for (int I = 0; I < 3; ++I)
            EXPECT_EQ(Back.Objects(I) != nullptr, C.HasObject[size_t(I)]);
        // The read created new objects for Back, which Keep knows nothing of.
        ClearNestedStrings(Back);
    }
}

TEST_F(QLClassesTest, ReadingObjectsChecksClassesAndIds)
{
    // The type of the pointer sets the class that is expected. A known class that does not fit
    // raises EQLClassRead, an id without a class EQLClassCreate, and the id 0 is accepted and
    // gives a null pointer.
    auto ReadTyped = [](const QByteArray& ABytes) {
        TMemoryStream Stream(ABytes);
        TQLReader R(&Stream);
        std::unique_ptr<TSample> Object;
        R.ReadObject(Object);
        return Object;
    };
    EXPECT_THROW(ReadTyped(Hex("32 75")), EQLClassRead);        // a TOther where a TSample belongs
    EXPECT_THROW(ReadTyped(Hex("FF FF 00")), EQLClassRead);     // a list where a TSample belongs
    EXPECT_THROW(ReadTyped(Hex("39 30")), EQLClassCreate);      // 12345 is not registered
    EXPECT_THROW(ReadTyped(Hex("FE FF 00 00")), EQLClassRead);  // the abstract strings form
    EXPECT_EQ(ReadTyped(Hex("00 00")), nullptr);
    try {
        // Read once more to look at the text, which has to name the id in decimal: the bytes 39 30
        // are 3039 in hex, which is 12345.
        ReadTyped(Hex("39 30"));
    } catch (const EQLClassCreate& E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Fehler beim erzeugen eines Objects\r\nObjektklasse 12345 wurde nicht registriert"));
    }
    // all of them count as read errors of a corrupt stream
    EXPECT_THROW(ReadTyped(Hex("39 30")), EQLReadError);
}

TEST_F(QLClassesTest, UnregisteredClassIsWrittenAsNil)
{
#ifdef QT_NO_DEBUG
    TNotRegistered Object;
    // A release build writes nil in place of the object, so the stream stays readable for whatever
    // follows.
    EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteObject(&Object); }), Hex("00 00"));
    EXPECT_EQ(Object.QLClassID(), 0);
#else
    GTEST_SKIP() << "a debug build stops at the assertion that reports the lost object";
#endif
}

TEST_F(QLClassesTest, Registry)
{
    // The refused class gets no id at all: the lookup by id still finds TSample, and the lookup by
    // class gives 0 for TSecond. The other tests of the suite depend on this, as the registry
    // outlives the test.
    RegisterQLClass<TSecond>(SampleID);   // the first registration wins
    EXPECT_EQ(GetQLClass(SampleID), ClassOf<TSample>());
    EXPECT_EQ(GetQLClassID(ClassOf<TSecond>()), 0);
    EXPECT_EQ(GetQLClass(10), ClassOf<TQLObject>());
    EXPECT_EQ(GetQLClass(-1), ClassOf<TList>());
    EXPECT_EQ(GetQLClass(-3), ClassOf<TStringListObject>());
    // The id 0 stands for nil in the stream, so it must not lead to a class; CreateQLObject
    // likewise gives a null pointer for it.
    EXPECT_EQ(GetQLClass(0), nullptr);
    EXPECT_EQ(GetQLClassID(ClassOf<TNotRegistered>()), 0);
    EXPECT_EQ(GetQLClassID(nullptr), 0);
    EXPECT_EQ(FindQLClassItem(OtherID)->QLClass, ClassOf<TOther>());
    EXPECT_EQ(FindQLClassItem(12345), nullptr);
    EXPECT_EQ(CreateQLObject(0), nullptr);
    EXPECT_TRUE(dynamic_cast<TSample*>(CreateQLObject(SampleID).get()));
    EXPECT_EQ(GetQLClass(TQLNode::ClassID), ClassOf<TQLNode>());
}

// ---------------------------------------------------------------- values
TEST_F(QLClassesTest, ValueStreamForms)
{
    struct Case {
        std::function<void(TQLValue&)> Set;
        const char* Bytes;
    };
    // Lives on the stack, so the values may only borrow the pointer and must not delete it.
    TOther Other;
    // Each form begins with the Vid as two bytes, here 05 00, and one byte for the type, followed
    // by the data. Only the buffer adds a length byte of its own. The currency value 1 is stored
    // as 10000, hence 10 27.
    const Case Cases[] = {
        {[](TQLValue& V) { const char B[3] = {1, 2, 3}; V.SetBuffer(B, 3); }, "05 00 01 03 01 02 03"},
        {[](TQLValue& V) { V.SetAsBoolean(true); }, "05 00 02 01"},
        {[](TQLValue& V) { V.SetAsShortint(-1); }, "05 00 03 FF"},
        {[](TQLValue& V) { V.SetAsSmallint(-2); }, "05 00 04 FE FF"},
        {[](TQLValue& V) { V.SetAsLongint(1); }, "05 00 05 01 00 00 00"},
        {[](TQLValue& V) { V.SetAsInt64(2); }, "05 00 06 02 00 00 00 00 00 00 00"},
        {[](TQLValue& V) { V.SetAsByte(200); }, "05 00 07 C8"},
        {[](TQLValue& V) { V.SetAsWord(0x1234); }, "05 00 08 34 12"},
        {[](TQLValue& V) { V.SetAsLongword(3); }, "05 00 09 03 00 00 00"},
        {[](TQLValue& V) { V.SetAsSingle(1.0f); }, "05 00 0A 00 00 80 3F"},
        {[](TQLValue& V) { V.SetAsDouble(1.5); }, "05 00 0B 00 00 00 00 00 00 F8 3F"},
        {[](TQLValue& V) { V.SetAsExtended(1.0); }, "05 00 0C 00 00 00 00 00 00 00 80 FF 3F"},
        {[](TQLValue& V) { V.SetAsExtended(1.0L / 3); }, "05 00 0C AB AA AA AA AA AA AA AA FD 3F"},
        {[](TQLValue& V) { V.SetAsCurrency(Currency::FromInt(1)); }, "05 00 0D 10 27 00 00 00 00 00 00"},
        {[](TQLValue& V) { V.SetAsDateTime(2.0); }, "05 00 0E 00 00 00 00 00 00 00 40"},
        {[](TQLValue& V) { V.SetAsAnsiChar('x'); }, "05 00 0F 78"},
        {[](TQLValue& V) { V.SetAsAnsiString(QStringLiteral("ö")); }, "05 00 10 01 F6"},
        {[&](TQLValue& V) { V.SetAsObject(&Other); }, "05 00 11 32 75"},
        {[&](TQLValue& V) { V.SetAsQLObject(&Other); }, "05 00 12 32 75"},
        {[](TQLValue& V) { V.SetAsQLClassID(OtherID); }, "05 00 13 32 75"},
    };
    for (const Case& C : Cases) {
        TQLValue V;
        C.Set(V);
        V.SetVid(5);
        const QByteArray Bytes = Written([&](TQLWriter& W) { W.WriteQLValue(V); });
        EXPECT_EQ(Bytes.toHex(' '), Hex(C.Bytes).toHex(' '));
        TQLValue Back;
        TMemoryStream Stream(Bytes);
        TQLReader R(&Stream);
        R.ReadQLValue(Back);
        EXPECT_EQ(Back.Vid(), 5);
        EXPECT_EQ(Back.Typ(), V.Typ());
        // Writing the value read back compares the data of each type in one go, without a getter
        // for every case.
        EXPECT_EQ(Written([&](TQLWriter& W) { W.WriteQLValue(Back); }), Bytes);
        if (Back.Typ() == vt_Object || Back.Typ() == vt_QLObject)
            delete Back.AsObject();   // read objects belong to the caller
    }
}

TEST_F(QLClassesTest, ValueErrors)
{
    TQLValue V;
    // A value that was never set has nothing that could be written.
    EXPECT_THROW(Written([&](TQLWriter& W) { W.WriteQLValue(V); }), EQLValueWrite);
    char Big[13] = {};
    // The same length is refused on reading too, as the stream with the length byte 0D further
    // down shows.
    EXPECT_THROW(V.SetBuffer(Big, 13), EQLValue);

    auto Read = [](const QByteArray& ABytes, TQLValue& AValue) {
        TMemoryStream Stream(ABytes);
        TQLReader R(&Stream);
        R.ReadQLValue(AValue);
    };
    TQLValue Unknown;
    // Holds something beforehand, so that the checks after the failed read can see it being reset.
    Unknown.SetAsLongint(1);
    try {
        // Vid 7 with an unknown type byte. The failed read leaves an empty buffer with the Vid 0,
        // so neither the old number nor the new Vid remains, and the message names the type Buffer
        // for that reason.
        Read(Hex("07 00 63"), Unknown);
        ADD_FAILURE();
    } catch (const EQLValueRead& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Der Variable mit dem Typ Buffer kann nicht gelesen werden"));
        EXPECT_EQ(Unknown.Typ(), vt_Buffer);
        EXPECT_EQ(Unknown.Vid(), 0);
        EXPECT_EQ(Unknown.BufSize(), 0);
    }
    // The thirteen announced bytes do follow, so it is the length that is refused and not a stream
    // that ends too soon.
    EXPECT_THROW(Read(Hex("07 00 01 0D 00 00 00 00 00 00 00 00 00 00 00 00 00"), Unknown), EQLValueRead);
    TQLValue S;
    S.SetAsAnsiString(QStringLiteral("x"));
    try {
        S.AsObject();
        ADD_FAILURE();
    } catch (const EQLValueConvert& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Der Typ AnsiString kann nicht in den Typ Object konvertiert werden"));
    }
    char Buf[2];
    // GetBuffer does not turn other types into bytes; a string is refused even though its text
    // would fit.
    EXPECT_THROW(S.GetBuffer(Buf, 2), EQLValueConvert);
}

TEST_F(QLClassesTest, ValueConversions)
{
    TQLValue V;
    V.SetAsDouble(2.5);
    // 2.5 lies halfway between two integers and goes to the even one, 2; 3.5 goes to 4. The
    // currency 2.5 further down rounds in the same way.
    EXPECT_EQ(V.AsLongint(), 2);   // halves to even
    V.SetAsDouble(3.5);
    EXPECT_EQ(V.AsInt64(), 4);
    EXPECT_EQ(V.AsCurrency().Value, 35000);
    EXPECT_TRUE(V.AsBoolean());
    V.SetAsCurrency(Currency::FromRaw(25000));
    EXPECT_EQ(V.AsLongint(), 2);
    EXPECT_EQ(V.AsDouble(), 2.5);
    V.SetAsLongint(0x12345);
    // 12345 in hex keeps only its last byte, 45, and raises no error. As text the same value is
    // the decimal 74565.
    EXPECT_EQ(V.AsByte(), 0x45);   // truncated to the width
    EXPECT_EQ(V.AsAnsiString(), QStringLiteral("74565"));
    V.SetAsBoolean(true);
    EXPECT_EQ(V.AsAnsiString(), QStringLiteral("Ja"));
    EXPECT_EQ(V.AsAnsiChar(), '1');
    EXPECT_EQ(V.AsCurrency().Value, 10000);
    V.SetAsAnsiString(QStringLiteral("Nein"));
    EXPECT_FALSE(V.AsBoolean());
    V.SetAsAnsiString(QStringLiteral("1,5"));
    // The comma is the decimal separator in texts. The same text is no whole number, so AsLongint
    // raises a conversion error and does not round.
    EXPECT_EQ(V.AsDouble(), 1.5);
    EXPECT_THROW(V.AsLongint(), EConvertError);
    V.SetAsDateTime(RtlDateTime::EncodeDate(2024, 3, 1));
    // The text depends on the parts that are present: a whole day gives the date, a day with a
    // fraction gives date and time, a fraction alone gives the time, and zero gives an empty text.
    EXPECT_EQ(V.AsAnsiString(), QStringLiteral("01.03.2024"));
    V.SetAsDateTime(RtlDateTime::EncodeDate(2024, 3, 1) + 0.5);
    EXPECT_EQ(V.AsAnsiString(), QStringLiteral("01.03.2024 12:00:00"));
    V.SetAsDateTime(0.25);
    EXPECT_EQ(V.AsAnsiString(), QStringLiteral("06:00:00"));
    V.SetAsDateTime(0);
    EXPECT_EQ(V.AsAnsiString(), QString());
    // The error class differs from the one for the text "1,5": this pair of types is not converted
    // at all, whatever the value.
    EXPECT_THROW(V.AsLongint(), EQLValueConvert);
    V.SetAsQLClassID(SampleID);
    // From a class id AsQLObject makes a new object, which belongs to the caller and is therefore
    // put into a unique_ptr.
    std::unique_ptr<TQLObject> Made(V.AsQLObject());
    ASSERT_TRUE(dynamic_cast<TSample*>(Made.get()));
    EXPECT_EQ(static_cast<TSample*>(Made.get())->Number, 7);   // initialised
    EXPECT_EQ(V.AsQLClassID(), SampleID);
}

// ---------------------------------------------------------- hostile input
QByteArray SampleTree()
{
    TQLNode Root;
    Root.SetName(QStringLiteral("root"));
    // Add creates the child and keeps it in the tree; the pointer is only used to reach it and
    // must not be deleted here.
    TQLNode* A = Root.Add(ClassOf<TQLNode>());
    A->SetName(QStringLiteral("a"));
    A->Add(ClassOf<TQLNode>())->SetName(QStringLiteral("a1"));
    Root.Add(ClassOf<TQLNode>())->SetName(QString(200, QLatin1Char('b')));   // a four-byte count
    TMemoryStream Stream;
    Root.WriteToStream(&Stream);
    return Stream.Bytes();
}

TEST_F(QLClassesTest, EveryTruncationRaisesReadError)
{
    const QByteArray Full = SampleTree();
    // Starts at zero, so the empty stream is covered, and stops one byte short of the whole tree.
    for (int Len = 0; Len < Full.size(); ++Len) {
        TMemoryStream Stream(Full.left(Len));
        TQLNode Node;
        EXPECT_THROW(Node.ReadFromStream(&Stream), EQLReadError) << Len;
    }
    // The uncut bytes have to load, or the errors above would prove nothing about the cuts.
    TMemoryStream Stream(Full);
    TQLNode Node;
    Node.ReadFromStream(&Stream);
    EXPECT_EQ(Node.Count(), 2);
}

TEST_F(QLClassesTest, RandomCorruptionNeverCrashes)
{
    const QByteArray Full = SampleTree();
    // A fixed seed makes each run damage the same bytes, so that a failure can be repeated.
    QRandomGenerator Random(4711);
    for (int Round = 0; Round < 3000; ++Round) {
        QByteArray Bytes = Full;
        // One to four positions are overwritten. A new byte may equal the old one and the result
        // may still be a valid tree, so a read without an error is accepted.
        const int Flips = 1 + int(Random.bounded(4));
        for (int I = 0; I < Flips; ++I)
            Bytes[int(Random.bounded(Bytes.size()))] = char(Random.bounded(256));
        TMemoryStream Stream(Bytes);
        TQLNode Node;
        try {
            // Only EQLReadError is caught. Any other exception leaves the loop and fails the test,
            // as callers expect damaged streams to be reported by this one class.
            Node.ReadFromStream(&Stream);
        } catch (const EQLReadError&) {
        }
    }
}

TEST_F(QLClassesTest, HostileCountsAllocateNothing)
{
    // Each stream starts like a valid node and then announces more than it holds. Reserving memory
    // by the count could end in std::bad_alloc, which is not an EQLReadError and would fail the
    // test.
    const char* Cases[] = {
        "01 BF FF FF FF",                 // a name of 1 GiB
        "01 00 BF FF FF FF",              // a billion children
        "01 00 01 FF FF BF FF FF FF",     // a list of a billion items
        "01 00 01 FD FF 05 00 BF FF FF FF",   // more objects than strings... and a huge count
        "01 00 01 FD FF 01 00 02 00 00",  // two objects for one string
    };
    for (const char* C : Cases) {
        TMemoryStream Stream(Hex(C));
        TQLNode Node;
        EXPECT_THROW(Node.ReadFromStream(&Stream), EQLReadError) << C;
    }
    // nesting deeper than any stored tree: refused, not a stack overflow
    QByteArray Deep = Hex("01 00 01");
    for (int I = 0; I < 100000; ++I)
        Deep += Hex("FF FF 01");
    TMemoryStream Stream(Deep);
    TQLNode Node;
    EXPECT_THROW(Node.ReadFromStream(&Stream), EQLReadError);
}

TEST_F(QLClassesTest, PicturesAreCountedBytes)
{
    QImage Image(3, 2, QImage::Format_RGB32);
    Image.fill(qRgb(10, 20, 30));
    // Only the beginning of a JPEG file, ten bytes that no decoder could turn into a picture. That
    // they come back unchanged shows that reading keeps the bytes as they are.
    const QByteArray Jpeg = Hex("FF D8 FF E0 00 10 4A 46 49 46");
    const QByteArray Bytes = Written([&](TQLWriter& W) {
        W.WriteBitmap(&Image);
        W.WriteJpeg(Jpeg);
        // Has the same counted form as a picture, so the frame is intact and only the content is
        // wrong.
        W.WriteAnsiBytes(Hex("01 02 03"));   // no bitmap
        W.WriteAnsiBytes(Hex("00 01"));      // no JPEG
        W.WriteLongint(42);
    });
    QStringList Errors;
    // The handler holds a reference to the local Errors, so it has to be taken out again before
    // the test ends.
    SetPictureErrorHandler([&](const QString& AMsg) { Errors << AMsg; });
    TMemoryStream Stream(Bytes);
    TQLReader R(&Stream);
    QImage BackImage;
    QByteArray BackJpeg;
    R.ReadBitmap(BackImage);
    EXPECT_EQ(BackImage.size(), Image.size());
    EXPECT_EQ(BackImage.pixel(2, 1), Image.pixel(2, 1));
    R.ReadJpeg(BackJpeg);
    EXPECT_EQ(BackJpeg, Jpeg);
    R.ReadBitmap(BackImage);
    // A bad picture also clears what the variable held before, so the image read earlier does not
    // pass for this one.
    EXPECT_TRUE(BackImage.isNull());
    R.ReadJpeg(BackJpeg);
    EXPECT_TRUE(BackJpeg.isEmpty());
    EXPECT_EQ(R.ReadLongint(), 42);   // reading goes on behind the bad pictures
    EXPECT_EQ(Errors.size(), 2);
    SetPictureErrorHandler({});
}

// ---------------------------------------------------------------- objects
TEST_F(QLClassesTest, ReaderLeavesTheStreamBehindTheObject)
{
    TSample Sample;
    Sample.Init();
    TMemoryStream Stream;
    Sample.WriteToStream(&Stream);
    // Marks the end of the object before foreign bytes are added behind it.
    const int64_t End = Stream.Size();
    Stream.Write("tail", 4);
    Stream.SetPosition(0);
    TSample Back;
    // The reader fills its buffer in blocks and may already have taken in the tail, so it has to
    // set the stream back to the first byte it did not use. Otherwise whoever reads next would
    // start too late.
    Back.ReadFromStream(&Stream);
    EXPECT_EQ(Stream.Position(), End);
}

TEST_F(QLClassesTest, OlderVersionsGetTheirDefaults)
{
    // The number 5 and the text "ab" without a factor. The value 1.5 has to come from DoRead,
    // since the field itself starts at 0.
    TMemoryStream Stream(Hex("01 05 00 00 00 02 61 62"));   // version 1
    TSample Sample;
    Sample.ReadFromStream(&Stream);
    EXPECT_EQ(Sample.Number, 5);
    EXPECT_EQ(Sample.Text, QStringLiteral("ab"));
    EXPECT_EQ(Sample.Factor, 1.5);
}

TEST_F(QLClassesTest, CopyAndClone)
{
    TSample Sample;
    Sample.Number = 99;
    Sample.Text = QStringLiteral("kopie");
    std::unique_ptr<TQLObject> Copy = Sample.Clone();
    auto* Typed = dynamic_cast<TSample*>(Copy.get());
    ASSERT_TRUE(Typed);
    EXPECT_EQ(Typed->Number, 99);
    EXPECT_EQ(Typed->Text, QStringLiteral("kopie"));
    TOther Other;
    try {
        // Copying needs the same class on both sides; a common base class is not enough.
        Other.ReadFromObject(&Sample);
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Fehler beim kopieren eines Objekts.\r\nFalscher Klassentyp"));
    }
}

// ------------------------------------------------------------------ files
TEST_F(QLClassesTest, FilesAreCutAndShortFilesFail)
{
    const QString File = Path(QStringLiteral("data.dat"));
    TSample Sample;
    // The first save is deliberately the longer one, so that old bytes would remain if the second
    // did not cut the file.
    Sample.Text = QString(100, QLatin1Char('x'));
    Sample.WriteToFile(File);
    Sample.Text = QStringLiteral("y");
    Sample.WriteToFile(File);
    // Version, number, count, one character and factor: 15 bytes.
    EXPECT_EQ(QFileInfo(File).size(), 1 + 4 + 1 + 1 + 8);
    TSample Back;
    Back.ReadFromFile(File);
    EXPECT_EQ(Back.Text, QStringLiteral("y"));

    QFile F(File);
    // Takes one byte from the factor, the last field, so the fields before it can still be read.
    ASSERT_TRUE(F.resize(QFileInfo(File).size() - 1));
    try {
        Back.ReadFromFile(File);
        ADD_FAILURE();
    } catch (const EQLReadError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("QLStream Error: unexpected file end"));
    }
    try {
        Back.ReadFromFile(Path(QStringLiteral("fehlt.dat")));
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Datei Existiert nicht\r\n\"%1\"").arg(Path(QStringLiteral("fehlt.dat"))));
    }
}

TEST_F(QLClassesTest, SafeWriteRemovesOnlyItsOwnBackup)
{
    const QString File = Path(QStringLiteral("project.prj"));
    auto NumberIn = [](const QString& AFile) {
        TSample Back;
        Back.ReadFromFile(AFile);
        return Back.Number;
    };
    TSample Sample;
    Sample.Number = 1;
    Sample.WriteToFileSafety(File);
    // There was no file to keep at the first save, and no backup remains after it.
    EXPECT_FALSE(QFile::exists(File + QStringLiteral(".bak01")));

    // The last intact copy of a file that was damaged, and a copy the
    // photographer made by hand under a backup's name.
    ASSERT_TRUE(FxTest::WriteFile(File + QStringLiteral(".bak01"), "intakt"));
    ASSERT_TRUE(FxTest::WriteFile(File + QStringLiteral(".bak07"), "von Hand"));
    Sample.Number = 2;
    Sample.WriteToFileSafety(File);
    EXPECT_EQ(FxTest::ReadFile(File + QStringLiteral(".bak01")), QByteArray("intakt"));
    EXPECT_EQ(FxTest::ReadFile(File + QStringLiteral(".bak07")), QByteArray("von Hand"));
    // The name .bak01 was taken, so this save used the first free number, 02, and removed just
    // that file after its success. The gap before .bak07 counts as free.
    EXPECT_FALSE(QFile::exists(File + QStringLiteral(".bak02")));

    // A failed save keeps its backup; the next save takes the next number
    // and removes only that one.
    Sample.Number = 3;
    Sample.FailWrite = true;
    // By the time of the error the backup has been made and the file's name still leads to version
    // 2, so both hold the last good state.
    EXPECT_THROW(Sample.WriteToFileSafety(File), Exception);
    EXPECT_EQ(NumberIn(File), 2);
    ASSERT_TRUE(QFile::exists(File + QStringLiteral(".bak02")));
    EXPECT_EQ(NumberIn(File + QStringLiteral(".bak02")), 2);
    Sample.FailWrite = false;
    Sample.WriteToFileSafety(File);
    EXPECT_EQ(NumberIn(File), 3);
    EXPECT_EQ(NumberIn(File + QStringLiteral(".bak02")), 2);
    EXPECT_FALSE(QFile::exists(File + QStringLiteral(".bak03")));
    // The list also shows that no scratch file with the project's name in front is left. entryList
    // sorts by name by default, so the order is fixed.
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("project.prj*")}),
              QStringList({QStringLiteral("project.prj"), QStringLiteral("project.prj.bak01"),
                           QStringLiteral("project.prj.bak02"), QStringLiteral("project.prj.bak07")}));
}

TEST_F(QLClassesTest, SafeWriteStopsWhenTheBackupCannotBeMade)
{
    // the backup name is longer than a file name may be: the rename fails,
    // and the only copy must stay untouched
    const QString File = Path(QString(251, QLatin1Char('p')));
    TSample Sample;
    Sample.Number = 1;
    Sample.WriteToFile(File);
    Sample.Number = 2;
    EXPECT_THROW(Sample.WriteToFileSafety(File), Exception);
    TSample Back;
    Back.ReadFromFile(File);
    EXPECT_EQ(Back.Number, 1);
}

// A save killed at any point leaves a whole version under the file's name,
// the old one or the new one, never a mixture; a backup left behind by the
// killed save is a whole version too.
TEST_F(QLClassesTest, SavesKilledMidwayLeaveAWholeVersion)
{
    // Length and letter of the text both follow from the version: version 1 has 120000 times "b",
    // version 2 has 140000 times "c". A mixture of neighbouring versions differs in at least one
    // of the two.
    auto Make = [](int AVersion, TSample& ASample) {
        ASample.Number = AVersion;
        ASample.Text = QString(100000 + (AVersion % 5) * 20000, QLatin1Char(char('a' + AVersion % 26)));
    };
    // Takes the version from the file itself, builds the text that belongs to it and compares.
    // Returns the version, so that the caller can go on from there.
    auto CheckWhole = [&](const QString& AFile) {
        TSample Back;
        Back.ReadFromFile(AFile);
        TSample Expected;
        Make(Back.Number, Expected);
        // Compared as a truth value, since EXPECT_EQ would print both texts of more than 100000
        // characters.
        EXPECT_TRUE(Back.Text == Expected.Text) << AFile.toStdString() << " version " << Back.Number;
        return Back.Number;
    };
    // The plain and the safe save have to keep the same promise, each with a file of its own.
    for (const bool Safety : {false, true}) {
        const QString File = Path(Safety ? QStringLiteral("safe.dat") : QStringLiteral("plain.dat"));
        TSample Sample;
        Make(0, Sample);
        Sample.WriteToFile(File);
        QRandomGenerator Rng(Safety ? 7 : 3);
        int Version = 1;
        // Stops after the first failure, as later rounds would start from a file that is already
        // damaged.
        for (int Kill = 0; Kill < 40 && !HasFailure(); ++Kill) {
            // The child reports each finished save; it is killed at a random
            // point after its first one, so that every kill hits a save that
            // follows a whole file.
            int Done[2];
            ASSERT_EQ(::pipe(Done), 0);
            const pid_t Child = ::fork();
            ASSERT_GE(Child, 0);
            if (Child == 0) {
                ::close(Done[0]);
                // The loop ends only by the kill, by an exception or by a failed write to the
                // pipe. The child then leaves through _exit, which runs no destructors; otherwise
                // its copy of the fixture would remove the folder the parent still works in.
                try {
                    for (int V = Version;; ++V) {
                        Make(V, Sample);
                        if (Safety)
                            Sample.WriteToFileSafety(File);
                        else
                            Sample.WriteToFile(File);
                        // Sent only after the save has returned, so one byte stands for one
                        // finished file.
                        if (::write(Done[1], "s", 1) != 1)
                            break;
                    }
                } catch (...) {
                }
                ::_exit(1);
            }
            ::close(Done[1]);
            char Byte;
            pollfd Wait{Done[0], POLLIN, 0};
            // The parent has closed its writing end, so a child that dies early does not cost the
            // full 20 seconds: poll reports the closed pipe, and the read below gets no byte and
            // fails.
            ASSERT_EQ(::poll(&Wait, 1, 20000), 1) << "no save finished";
            ASSERT_EQ(::read(Done[0], &Byte, 1), 1);
            ::usleep(Rng.bounded(0, 15000));
            ::kill(Child, SIGKILL);
            int Status = 0;
            ::waitpid(Child, &Status, 0);
            ::close(Done[0]);
            // An exit of its own would mean that a save raised an error, and the kill would have
            // tested nothing.
            ASSERT_TRUE(WIFSIGNALED(Status)) << "the saving child stopped by itself";
            // The child may have saved many versions by then, so the next round counts on from the
            // one found. A missing file would fail here too, as reading it throws.
            Version = CheckWhole(File) + 1;
            for (const QString& Backup : QDir(Dir.path()).entryList({QFileInfo(File).fileName() + QStringLiteral(".bak*")})) {
                // Removed after the check, so that the backups found after the next kill come from
                // that round alone.
                CheckWhole(Path(Backup));
                QFile::remove(Path(Backup));
            }
        }
        Make(Version, Sample);
        Sample.WriteToFileSafety(File);   // the scratch file left by the kill is taken over
        EXPECT_EQ(CheckWhole(File), Version);
        // A save that runs through leaves no backup of its own, and those of the killed saves were
        // removed above.
        EXPECT_EQ(QDir(Dir.path()).entryList({QFileInfo(File).fileName() + QStringLiteral(".bak*")}), QStringList());
    }
}

// Holds an exclusive flock on AFile in a second process until killed.
class TLockHolder {
public:
    // The shell command starts only once flock has the lock, so the word "locked" in the output
    // proves that it is held. The lock ends by itself after ASeconds.
    explicit TLockHolder(const QString& AFile, double ASeconds)
    {
        FProcess.start(QStringLiteral("flock"),
                       {QStringLiteral("-x"), AFile, QStringLiteral("-c"),
                        QStringLiteral("echo locked; sleep %1").arg(ASeconds)});
        FProcess.waitForReadyRead(10000);
        Locked = FProcess.readAllStandardOutput().startsWith("locked");
    }
    ~TLockHolder()
    {
        FProcess.kill();
        // Waits for the process to end, as a QProcess must not be destroyed while it is still
        // running.
        FProcess.waitForFinished();
    }
    // To be asserted before a test goes on; with a free file the waiting would not be tested at
    // all.
    bool Locked = false;
    QProcess FProcess;
};

TEST_F(QLClassesTest, LockedFileIsRetriedThenFails)
{
    FX_REQUIRE_TOOL("flock");
    const QString File = Path(QStringLiteral("locked.dat"));
    TSample Sample;
    Sample.Number = 3;
    Sample.WriteToFile(File);
    {
        TLockHolder Holder(File, 1.0);
        ASSERT_TRUE(Holder.Locked);
        QElapsedTimer Timer;
        Timer.start();
        TSample Back;
        Back.ReadFromFile(File);   // retried until the holder lets go
        // Well below the one second of the lock, because part of it has passed before the timer
        // starts; still enough to show that the read had to wait.
        EXPECT_GE(Timer.elapsed(), 200);
        EXPECT_EQ(Back.Number, 3);
    }
    {
        // Held far longer than the tries last, so that only giving up can end the call.
        TLockHolder Holder(File, 30.0);
        ASSERT_TRUE(Holder.Locked);
        QElapsedTimer Timer;
        Timer.start();
        EXPECT_THROW(OpenFileStreamRetry(File, fmOpenRead, 4, 100), EFOpenError);
        EXPECT_GE(Timer.elapsed(), 300);   // three waits between four tries
        EXPECT_LT(Timer.elapsed(), 5000);
    }
}

TEST_F(QLClassesTest, SaveDuringItsOwnRetryWaitIsRefused)
{
    FX_REQUIRE_TOOL("flock");
    const QString File = Path(QStringLiteral("auto.dat"));
    TSample Sample;
    Sample.WriteToFile(File);
    // Long enough that the timer at 100 ms fires while the save below is still waiting.
    TLockHolder Holder(File, 1.5);
    ASSERT_TRUE(Holder.Locked);
    bool Refused = false;
    // an automatic save fired by the event processing of the wait
    QTimer::singleShot(100, [&] {
        try {
            // Runs inside the waiting save of the same file. It has to be refused at once, since a
            // second wait would hold up the first, which cannot go on before this call returns.
            Sample.WriteToFile(File);
        } catch (const EQLFileBusy&) {
            Refused = true;
        }
    });
    Sample.Number = 8;
    Sample.WriteToFile(File);   // waits for the holder, processing events
    EXPECT_TRUE(Refused);
    TSample Back;
    Back.ReadFromFile(File);
    // The refused attempt must not disturb the outer save, which still writes its number once the
    // lock is gone.
    EXPECT_EQ(Back.Number, 8);
}

}   // namespace

namespace {

TEST_F(QLClassesTest, BackupGenerationsMoveOnAndAreThinnedOut)
{
    // Only name and date count here; the content is never read.
    auto Touch = [this](const QString& AName) {
        QFile F(Path(AName));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("x");
    };
    // Nine files of generation 1, from 20200101 to 20200109. The backup of today makes ten, one
    // more than may stay.
    for (int Day = 1; Day <= 9; ++Day)
        Touch(QStringLiteral("daten 1 202001%1.dat").arg(Day, 2, 10, QLatin1Char('0')));
    Touch(QStringLiteral("daten 4 20200101.dat"));   // no generation of ours: left alone
    TSample Sample;
    Sample.WriteBackup(Path(QStringLiteral("daten.dat")));
    const QString Today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("daten 1 %1.dat").arg(Today))));
    // ten of generation 1: the oldest moves on to generation 2
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("daten 1 20200101.dat"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("daten 2 20200101.dat"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("daten 4 20200101.dat"))));

    // generation 2 got a file less than ten days ago: the next one is deleted
    Touch(QStringLiteral("daten 1 20191231.dat"));
    // Today's file exists already and is written again under the same name. With the older file
    // just added there are ten once more, and again the oldest has to go, which leaves the nine
    // counted below.
    Sample.WriteBackup(Path(QStringLiteral("daten.dat")));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("daten 1 20191231.dat"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("daten 2 20191231.dat"))));
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("daten 1 *")}).size(), 9);
}

TEST_F(QLClassesTest, ClipboardHoldsOneFramedObject)
{
    // Emptied first, so that nothing from outside the test is taken for an object.
    QGuiApplication::clipboard()->clear();
    TSample Sample;
    try {
        Sample.ReadFromClipBoard();
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Ungültige Daten in der Zwischenablage"));
    }
    Sample.Number = 17;
    Sample.WriteToClipBoard();
    TSample Back;
    Back.ReadFromClipBoard();
    EXPECT_EQ(Back.Number, 17);
    TOther Other;
    // The clipboard still holds the framed TSample, and its class id does not fit a TOther.
    EXPECT_THROW(Other.ReadFromClipBoard(), Exception);   // another class
}

}   // namespace
