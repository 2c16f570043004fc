/*
 * Pins down the stored formats and the runtime behaviour of the QLib4 object layer: primitive
 * encodings, variants, the class registry, the binary and XML forms, and the node tree with its
 * signals. Small node classes are declared first and entered into the global registry once per
 * suite; the tests build objects from them, save them, then compare the bytes with hex literals or
 * load them into a fresh object. Registrations outlast a single test, so tests share that state.
 * TLateBase and TLateDerived stay out of the common setup because one test depends on registering
 * them itself, in a given order.
 */
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "support/TestHelpers.h"
#include <QDomDocument>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace QLib4Classes;
using namespace QLib4Variants;

namespace {

// Adjacent literals are joined before they get here, so callers split the digits at field borders:
// "1234" "00000001" is a Word followed by a Longint.
QByteArray Hex(const char* AHex) { return QByteArray::fromHex(AHex); }

// Runs AWrite on a writer over an empty memory stream and returns the bytes that arrived there. An
// exception from AWrite passes through to the caller, so EXPECT_THROW can wrap the whole call.
template <class F>
QByteArray Written(F AWrite, TByteOrder AOrder = boLittleEndian)
{
    // Declared outside the inner block so that the writer is already destroyed when the bytes are
    // taken.
    TMemoryStream ms;
    {
        TQLWriter w(&ms);
        w.SetByteOrder(AOrder);
        AWrite(w);
        // The writer collects data in its own buffer; the flush moves what is still pending into
        // the stream.
        w.FlushBuffer();
    }
    return ms.Bytes();
}

// A list item with one value known by id, one by name and one that is not
// stored at all.
class TTestItem : public TQLCustomNode {
    QL4_CLASS(TTestItem)
public:
    int32_t Number = 0;
    QString Text;
    // Registered as a value but without a persistence attribute, so it can be set by name and
    // still comes back as 0 after a save and load.
    int32_t Volatile = 0;

    // The order of registration is the order in the stream: the inherited values come first, then
    // Number and Text. ValueSectionLayout compares exactly this sequence, so moving a line here
    // changes the expected bytes.
    static void InitMeta(TQLClassMeta* AMeta)
    {
        TQLCustomNode::InitMeta(AMeta);
        AMeta->AddAttr<TQLXMLPersistentAttr>(QStringLiteral("Item"));
        TQLValueMeta* n = AMeta->RegisterValue(QStringLiteral("Number"));
        // With an id the binary entry carries the Word 7 instead of the name; Text below has no id
        // and is stored under its name.
        n->AddAttr<TQLBinPersistentAttr>(uint16_t(7));
        // The flag puts Number into an XML attribute, while Text, registered without it, becomes a
        // child element.
        n->AddAttr<TQLXMLPersistentAttr>(QStringLiteral("Number"), true);
        TQLValueMeta* t = AMeta->RegisterValue(QStringLiteral("Text"));
        t->AddAttr<TQLBinPersistentAttr>();
        t->AddAttr<TQLXMLPersistentAttr>(QString());
        AMeta->RegisterValue(QStringLiteral("Volatile"));
    }
    // Looks the value up by the name of its meta. Names not handled here, such as the inherited
    // Name and Parent, go on to the base class; a new value needs a branch both here and in
    // SetMetaValue.
    TQLVariant GetMetaValue(TQLValueMeta* AMeta) override
    {
        if (AMeta->Name() == QLatin1String("Number"))
            return TQLVariant(Number);
        if (AMeta->Name() == QLatin1String("Text"))
            return TQLVariant(Text);
        if (AMeta->Name() == QLatin1String("Volatile"))
            return TQLVariant(Volatile);
        return TQLCustomNode::GetMetaValue(AMeta);
    }
    void SetMetaValue(TQLValueMeta* AMeta, const TQLVariant& AValue) override
    {
        // An empty text counts as 0. Any other text that is no number makes AsInteger throw before
        // the assignment, so Number keeps its old value;
        // ValueReadErrorsAreSkippedAndUnknownIdsDropped relies on that.
        if (AMeta->Name() == QLatin1String("Number"))
            Number = AValue.IsString() && AValue.AsString().isEmpty() ? 0 : AValue.AsInteger();
        else if (AMeta->Name() == QLatin1String("Text"))
            Text = AValue.AsString();
        else if (AMeta->Name() == QLatin1String("Volatile"))
            Volatile = AValue.AsInteger();
        else
            TQLCustomNode::SetMetaValue(AMeta, AValue);
    }
};
QL4_IMPLEMENT_CLASS(TTestItem, TQLCustomNode)

// Derived from the item but never registered: written as "no object".
class TUnregisteredItem : public TTestItem {
    QL4_CLASS(TUnregisteredItem)
};
QL4_IMPLEMENT_CLASS(TUnregisteredItem, TTestItem)

// A registered node that a test list does not take as a child.
class TForeignNode : public TQLCustomNode {
    QL4_CLASS(TForeignNode)
public:
    static void InitMeta(TQLClassMeta* AMeta)
    {
        TQLCustomNode::InitMeta(AMeta);
        AMeta->AddAttr<TQLXMLPersistentAttr>(QStringLiteral("Foreign"));
    }
};
QL4_IMPLEMENT_CLASS(TForeignNode, TQLCustomNode)

class TTestList : public TQLCustomNode {
    QL4_CLASS(TTestList)
public:
    // Decides what Add() creates when no class is given, and what IsValidChild accepts: TTestItem
    // and classes derived from it, but not TForeignNode.
    static const TQLClass* GetChildClass() { return TTestItem::StaticClass(); }
    static void InitMeta(TQLClassMeta* AMeta)
    {
        TQLCustomNode::InitMeta(AMeta);
        AMeta->AddAttr<TQLXMLPersistentAttr>(QStringLiteral("List"));
        // Because of this id WriteObject marks a list by id rather than by name, which shows as a
        // leading byte 2 in the stream.
        AMeta->AddAttr<TQLBinPersistentAttr>(uint16_t(4711));
    }
};
QL4_IMPLEMENT_CLASS(TTestList, TQLCustomNode)

// Nodes of one class at every level.
class TTestTree : public TQLCustomNode {
    QL4_CLASS(TTestTree)
public:
    // Being its own child class lets Add() be chained to any depth, which the nesting test uses to
    // build a long single line of nodes.
    static const TQLClass* GetChildClass() { return TTestTree::StaticClass(); }
};
QL4_IMPLEMENT_CLASS(TTestTree, TQLCustomNode)

// Registered in the tests in the order derived class, then base.
int gLateInitMetaCalls = 0;
class TLateBase : public TQLCustomNode {
    QL4_CLASS(TLateBase)
public:
    static void InitMeta(TQLClassMeta* AMeta)
    {
        TQLCustomNode::InitMeta(AMeta);
        // Counts how often the registry runs this method. TLateDerived declares no InitMeta of its
        // own, so its registration comes through here too.
        ++gLateInitMetaCalls;
    }
};
QL4_IMPLEMENT_CLASS(TLateBase, TQLCustomNode)
class TLateDerived : public TLateBase {
    QL4_CLASS(TLateDerived)
};
QL4_IMPLEMENT_CLASS(TLateDerived, TLateBase)

// Holds another object as a value: the binary form fills it in place.
class TTestHolder : public TQLCustomObject {
    QL4_CLASS(TTestHolder)
public:
    // Held by value: it lives and dies with the holder, and loading changes this object instead of
    // putting another in its place.
    TTestItem Inner;
    static void InitMeta(TQLClassMeta* AMeta)
    {
        AMeta->RegisterValue(QStringLiteral("Inner"))->AddAttr<TQLBinPersistentAttr>();
    }
    // The meta can be ignored since Inner is the one value this class registers. The variant
    // refers to the member itself, which is what gives the reader an object to fill.
    TQLVariant GetMetaValue(TQLValueMeta*) override { return TQLVariant::FromObject(&Inner); }
};
QL4_IMPLEMENT_CLASS(TTestHolder, TQLCustomObject)

// No value at all takes part in the binary form.
class TTestEmpty : public TQLCustomObject {
    QL4_CLASS(TTestEmpty)
};
QL4_IMPLEMENT_CLASS(TTestEmpty, TQLCustomObject)

class QLib4ClassesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. TUnregisteredItem is left out because tests
    // need a class the registry does not know, and the two late classes because
    // ParentMetaFollowsLaterRegistrations must see them unregistered.
    static void SetUpTestSuite()
    {
        RegisterQLib4Classes();
        RegisterQLCustomClass(TTestList::StaticClass());   // registers TTestItem through its child class
        RegisterQLCustomClass(TForeignNode::StaticClass());
        RegisterQLCustomClass(TTestHolder::StaticClass());
        RegisterQLCustomClass(TTestEmpty::StaticClass());
        RegisterQLCustomClass(TTestTree::StaticClass());
    }
};

// ---------------------------------------------------------------------------
// Primitive encodings

TEST_F(QLib4ClassesTest, CountForms)
{
    // Up to 127 a count takes one byte. From 128 on it takes four, high byte first, with the two
    // top bits set: 128 becomes c0000080. That leaves 30 bits for the number, so (1 << 30) - 1 is
    // the largest count and gives ffffffff; one more must throw rather than spill into the marker
    // bits.
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteCount(127); }), Hex("7f"));
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteCount(128); }), Hex("c0000080"));
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteCount((1u << 30) - 1); }), Hex("ffffffff"));
    EXPECT_THROW(Written([](TQLWriter& w) { w.WriteCount(1u << 30); }), EQLIOError);
    // The reader goes by the top bit alone and masks the next one away: 80000100 and c0000100 both
    // leave 0x100, which is 256.
    for (const char* hex : {"80000100", "c0000100"}) {
        const QByteArray b = Hex(hex);
        TBytesReadStream s(b.constData(), b.size());
        TQLReader r(&s);
        EXPECT_EQ(r.ReadCount(), 256u) << hex;
    }
}

// The byte order set on the writer applies to numbers only. Texts, characters, WordBools and
// counts keep one fixed layout, so a reader with the wrong order would still get the texts right
// and the numbers wrong.
TEST_F(QLib4ClassesTest, BigEndianSwapsNumbersButNotTextsOrCounts)
{
    auto numbers = [](TQLWriter& w) {
        w.WriteWord(0x1234);
        w.WriteLongint(1);
        w.WriteDouble(1.0);
    };
    // 1.0 as a double is 3ff0000000000000; the little-endian line below holds the same three
    // fields, each reversed on its own.
    EXPECT_EQ(Written(numbers, boBigEndian), Hex("1234" "00000001" "3ff0000000000000"));
    EXPECT_EQ(Written(numbers, boLittleEndian), Hex("3412" "01000000" "000000000000f03f"));
    auto texts = [](TQLWriter& w) {
        w.WriteString(QStringLiteral("Ä"));
        w.WriteChar(QChar(u'b'));
        w.WriteWordBool(true);
        w.WriteAnsiString(QStringLiteral("€"));
        w.WriteCount(300);
    };
    // Field by field: count 1 and the UTF-16 unit 00c4, low byte first; the character b; true as a
    // Word with all bits set; count 1 and the euro sign as the single byte 80 of Windows-1252; 300
    // as a four-byte count, 0x12c below the marker bits.
    const QByteArray expected = Hex("01c400" "6200" "ffff" "0180" "c000012c");
    EXPECT_EQ(Written(texts, boBigEndian), expected);
    EXPECT_EQ(Written(texts, boLittleEndian), expected);
}

// The primitives carry no type marks, so the reads must follow the writes in the same sequence and
// with the same widths. One mismatch would shift everything behind it, and the final check on
// Remaining catches data left over.
TEST_F(QLib4ClassesTest, EveryPrimitiveRoundTripsInBothOrders)
{
    for (TByteOrder order : {boLittleEndian, boBigEndian}) {
        const QByteArray data = Written(
            [](TQLWriter& w) {
                w.WriteBoolean(true);
                w.WriteByte(0xAB);
                w.WriteShortint(-5);
                w.WriteAnsiChar('x');
                w.WriteSmallint(-12345);
                w.WriteWord(0xFEDC);
                w.WriteLongint(-123456789);
                w.WriteLongword(0xDEADBEEF);
                w.WriteInt64(-1234567890123456789LL);
                w.WriteSingle(1.5f);
                w.WriteDouble(-0.1);
                w.WriteComp(42);
                // Currency holds ten-thousandths, so this raw value stands for -1234.5678. The
                // test compares raw integers and avoids rounding.
                w.WriteCurrency(Currency::FromRaw(-12345678));
                w.WriteDateTime(45000.25);
                w.WriteExtended(3.0);
                w.WriteString(QStringLiteral("Grüße"));
                // The QByteArray overload passes bytes on as they are. 0x81 has no character
                // assigned in Windows-1252, so a detour through Unicode text could lose it.
                w.WriteAnsiString(QByteArray("raw\x81", 4));
                // The length limits what is stored: of seven characters only ABCD come back.
                w.WriteAnsiString(QByteArray("ABCDEFG"), 4, true);
                // XY is shorter than the limit of 8 and is not padded: the reader asks for 2
                // characters, and the string list behind them still lines up.
                w.WriteAnsiString(QByteArray("XY"), 8, false);
                TStringList l;
                l.Add(QStringLiteral("eins"));
                l.Add(QStringLiteral("zwei"));
                w.WriteStrings(l);
            },
            order);
        TBytesReadStream s(data.constData(), data.size());
        TQLReader r(&s);
        r.SetByteOrder(order);
        EXPECT_TRUE(r.ReadBoolean());
        EXPECT_EQ(r.ReadByte(), 0xAB);
        EXPECT_EQ(r.ReadShortint(), -5);
        EXPECT_EQ(r.ReadAnsiChar(), 'x');
        EXPECT_EQ(r.ReadSmallint(), -12345);
        EXPECT_EQ(r.ReadWord(), 0xFEDC);
        EXPECT_EQ(r.ReadLongint(), -123456789);
        EXPECT_EQ(r.ReadLongword(), 0xDEADBEEFu);
        EXPECT_EQ(r.ReadInt64(), -1234567890123456789LL);
        EXPECT_EQ(r.ReadSingle(), 1.5f);
        EXPECT_EQ(r.ReadDouble(), -0.1);
        EXPECT_EQ(r.ReadComp(), 42);
        EXPECT_EQ(r.ReadCurrency().Value, -12345678);
        EXPECT_EQ(r.ReadDateTime(), 45000.25);
        EXPECT_EQ(r.ReadExtended(), 3.0);
        EXPECT_EQ(r.ReadString(), QStringLiteral("Grüße"));
        QByteArray raw;
        r.ReadAnsiString(raw);
        EXPECT_EQ(raw, QByteArray("raw\x81", 4));
        r.ReadAnsiString(raw, 4, true);
        EXPECT_EQ(raw, QByteArray("ABCD"));
        r.ReadAnsiString(raw, 2, false);
        EXPECT_EQ(raw, QByteArray("XY"));
        TStringList l;
        // An entry from before the read; the count of 2 afterwards shows that ReadStrings replaces
        // the content instead of appending to it.
        l.Add(QStringLiteral("alt"));
        r.ReadStrings(l);
        ASSERT_EQ(l.Count(), 2);
        EXPECT_EQ(l[1], QStringLiteral("zwei"));
        EXPECT_EQ(r.Remaining(), 0);
    }
}

TEST_F(QLib4ClassesTest, ExtendedIsSwappedInBigEndian)
{
    // The ten bytes are sign and exponent 3fff, then a 64-bit mantissa whose leading 1 is stored
    // explicitly, hence the 8 at its start.
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteExtended(1.0); }, boBigEndian), Hex("3fff8000000000000000"));
    // 1/3, which a double cannot hold, read and written back in both orders
    for (TByteOrder order : {boLittleEndian, boBigEndian}) {
        // Low byte first: mantissa aaaaaaaaaaaaaaab, exponent 3ffd. A double keeps 53 of the 64
        // mantissa bits, so a conversion to double anywhere on the way would change the lowest
        // bytes and fail the comparison.
        QByteArray bytes = Hex("abaaaaaaaaaaaaaafd3f");
        if (order == boBigEndian)
            std::reverse(bytes.begin(), bytes.end());
        TBytesReadStream m(bytes.constData(), bytes.size());
        TQLReader r(&m);
        r.SetByteOrder(order);
        const TExtended v = r.ReadExtended();
        EXPECT_EQ(Written([&](TQLWriter& w) { w.WriteExtended(v); }, order), bytes);
    }
}

// ---------------------------------------------------------------------------
// Variants

TEST_F(QLib4ClassesTest, EveryVariantKindRoundTripsInBothOrders)
{
    // Most numbers lie outside the next smaller or the signed type of equal width, so a wrong
    // width or sign shows up: -70000 does not fit 16 bits, 60000 no signed Word, 4000000000 no
    // signed Longint. The literal "Stra\xdf" "e" is split because the e would otherwise be read as
    // a further digit of the hex escape.
    const TQLVariant values[] = {
        TQLVariant(),
        TQLVariant::Null(),
        TQLVariant(int16_t(-300)),
        TQLVariant(int32_t(-70000)),
        TQLVariant(2.5f),
        TQLVariant(-1.25e-7),
        TQLVariant(Currency::FromRaw(123456789)),
        TQLVariant::FromDate(45292.5),
        TQLVariant(true),
        TQLVariant(false),
        TQLVariant(int8_t(-7)),
        TQLVariant(uint8_t(200)),
        TQLVariant(uint16_t(60000)),
        TQLVariant(uint32_t(4000000000u)),
        TQLVariant(int64_t(-9000000000LL)),
        TQLVariant(QByteArray("Stra\xdf" "e")),
        TQLVariant(QStringLiteral("Straße €")),
        TQLVariant::FromClass(TTestItem::StaticClass()),
        TQLVariant::FromSet(0x5A),
    };
    for (TByteOrder order : {boLittleEndian, boBigEndian}) {
        for (const TQLVariant& v : values) {
            // Each value gets a stream of its own, so Remaining can show for a single kind that
            // reading took exactly what writing produced.
            const QByteArray data = Written([&](TQLWriter& w) { w.WriteVariant(v); }, order);
            TBytesReadStream s(data.constData(), data.size());
            TQLReader r(&s);
            r.SetByteOrder(order);
            EXPECT_EQ(r.ReadVariant(), v) << TQLVariant::TypeName(v.VarType()).toStdString() << " order " << order;
            EXPECT_EQ(r.Remaining(), 0);
        }
    }
}

TEST_F(QLib4ClassesTest, VariantStreamForms)
{
    // type numbers as stored, swapped like every Word
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteVariant(TQLVariant(int32_t(1))); }, boBigEndian), Hex("000300000001"));
    // Type number 11 as a Word, then the Boolean as a WordBool with all bits set.
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteVariant(TQLVariant(true)); }), Hex("0b00ffff"));
    // Type number 0x0102, one count byte, one UTF-16 unit. The same "0201" stands before the texts
    // in the binary object tests below.
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteVariant(TQLVariant(QStringLiteral("A"))); }), Hex("0201014100"));
    // an OleStr goes as UnicodeString, not as nothing
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteVariant(TQLVariant::FromOleStr(QStringLiteral("A"))); }),
              Hex("0201014100"));
    // After type number 13 comes a byte for the kind: 02 is a class, stored as the text of its
    // name, with "nil" for the null class. The explicit length 6 is needed because the literal
    // contains zero bytes.
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteVariant(TQLVariant::FromClass(nullptr)); }), Hex("0d000203") + QByteArray("n\0i\0l\0", 6));
    // Kind 03 is a pointer. No address follows, since it would mean nothing in another process;
    // this is why it can only read back empty.
    EXPECT_EQ(Written([](TQLWriter& w) { w.WriteVariant(TQLVariant::FromPointer(&w)); }), Hex("0d0003"));
    // unknown type numbers and a pointer read back empty
    for (const char* hex : {"0d0003", "0900", "1500"}) {
        const QByteArray b = Hex(hex);
        TBytesReadStream s(b.constData(), b.size());
        TQLReader r(&s);
        EXPECT_TRUE(r.ReadVariant().IsEmpty()) << hex;
    }
}

TEST_F(QLib4ClassesTest, VariantTextFollowsGermanSettings)
{
    EXPECT_EQ(TQLVariant(1.5).AsString(), QStringLiteral("1,5"));
    // The shortest text must be found in single precision: widened to a double, 0.1f is about
    // 0.100000001.
    EXPECT_EQ(TQLVariant(0.1f).AsString(), QStringLiteral("0,1"));
    EXPECT_EQ(TQLVariant(true).AsString(), QStringLiteral("True"));
    EXPECT_EQ(TQLVariant(false).AsString(), QStringLiteral("False"));
    // 125000 ten-thousandths are 12.5.
    EXPECT_EQ(TQLVariant(Currency::FromRaw(125000)).AsString(), QStringLiteral("12,5"));
    EXPECT_EQ(TQLVariant(QByteArray("\x80")).AsString(), QStringLiteral("€"));
    EXPECT_EQ(TQLVariant::Null().AsString(), QString());
    EXPECT_EQ(TQLVariant(QStringLiteral("2,5")).AsDouble(), 2.5);
    // The words for true and false are matched without regard to case, while AsString writes them
    // capitalised.
    EXPECT_EQ(TQLVariant(QStringLiteral("true")).AsBoolean(), true);
    EXPECT_EQ(TQLVariant(QStringLiteral("False")).AsBoolean(), false);
    EXPECT_EQ(TQLVariant(QStringLiteral(" 42 ")).AsInteger(), 42);
    EXPECT_EQ(TQLVariant(QStringLiteral("2,5")).AsInteger(), 2);   // halves to even
    EXPECT_EQ(TQLVariant(3.5).AsInteger(), 4);
    // True converts to -1, all bits set, as in the stored form, and not to 1 as in C++.
    EXPECT_EQ(TQLVariant(true).AsInteger(), -1);
    EXPECT_EQ(TQLVariant(QStringLiteral("12,34")).AsCurrency().Value, 123400);
    // An empty variant converts to 0, but Null throws, although both come out as an empty text or
    // number elsewhere only in part; code reading values must tell the two apart.
    EXPECT_EQ(TQLVariant().AsInteger(), 0);
    EXPECT_THROW(TQLVariant::Null().AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(TQLVariant(QStringLiteral("abc")).AsDouble(), EVariantTypeCastError);
    // 2^40 does not fit the 32-bit result; the conversion throws instead of cutting off the upper
    // bits.
    EXPECT_THROW(TQLVariant(int64_t(1) << 40).AsInteger(), EVariantTypeCastError);
    try {
        TQLVariant(QStringLiteral("x")).AsBoolean();
        // Reached only when no exception came, so a conversion that quietly succeeds fails the
        // test too.
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Variante des Typs (UnicodeString) konnte nicht in Typ (Boolean) konvertiert werden"));
    }
}

// ---------------------------------------------------------------------------
// Buffer positions

TEST_F(QLib4ClassesTest, WriterSeekingBackAcrossAFlushKeepsTheData)
{
    QByteArray original(5000, 0);
    // i * 7 alone repeats every 256 bytes. Adding i / 256 shifts the pattern from one such block
    // to the next, so data that lands a whole block away from its place is noticed.
    for (int i = 0; i < original.size(); ++i)
        original[i] = char(i * 7 + i / 256);
    TMemoryStream ms;
    {
        TQLWriter w(&ms);
        w.WriteBuffer(original.constData(), original.size());
        // The patch covers bytes 3000 to 3003. Everything before it and from 3004 on must still
        // equal the original, which the three comparisons at the end check separately.
        w.SetPosition(3000);
        w.WriteLongword(0xA1B2C3D4);
        // Back to the end before the flush, so that the bytes behind the patch still count as
        // written.
        w.SetPosition(5000);
        w.FlushBuffer();
        EXPECT_EQ(w.Position(), 5000);
    }
    const QByteArray& b = ms.Bytes();
    ASSERT_EQ(b.size(), 5000);
    EXPECT_EQ(b.mid(3000, 4), Hex("d4c3b2a1"));
    EXPECT_EQ(b.mid(3004), original.mid(3004));
    EXPECT_EQ(b.left(3000), original.left(3000));
}

TEST_F(QLib4ClassesTest, WriterPatchesInsideTheBufferAndKeepsItsPosition)
{
    TMemoryStream ms;
    TQLWriter w(&ms);
    // Resulting layout: length at 0 to 3, payload at 4 to 10, so the end is position 11.
    w.WriteLongword(0);   // a length to patch
    w.WriteBuffer("payload", 7);
    w.SetPosition(0);
    w.WriteLongword(7);
    w.FlushBuffer();   // the writer stays at 4, not at the end of the buffer
    EXPECT_EQ(w.Position(), 4);
    // The patch leaves the writer at 4. Without this step the final byte would overwrite the p of
    // "payload" instead of following it.
    w.SetPosition(11);
    w.WriteByte(0xFF);
    w.FlushBuffer();
    EXPECT_EQ(ms.Bytes(), Hex("07000000") + QByteArray("payload") + Hex("ff"));
}

TEST_F(QLib4ClassesTest, ReaderOffsetSeekAndEnd)
{
    QByteArray data(10000, 'x');
    data[9999] = 'z';
    TBytesReadStream s(data.constData(), data.size());
    // The reader starts where the stream stands. Offset keeps that start, and Position counts from
    // the beginning of the stream, not from the offset.
    s.SetPosition(100);
    TQLReader r(&s, 4096);
    EXPECT_EQ(r.Offset(), 100);
    EXPECT_EQ(r.Position(), 100);
    // Far outside the first 4096 bytes, so the seek cannot be met from the buffer and has to fetch
    // data again.
    r.SetPosition(9999);
    EXPECT_EQ(r.ReadByte(), 'z');
    r.SetPosition(10000);   // the very end: no error yet
    EXPECT_EQ(r.Remaining(), 0);
    try {
        r.ReadByte();
        FAIL();
    } catch (const EQLIOError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("schwerwiegender lese Fehler"));
    }
    // A failed read does not spoil the reader: it can seek again, even to a place before its
    // starting offset of 100.
    r.SetPosition(5);
    EXPECT_EQ(r.ReadByte(), 'x');
    EXPECT_THROW(r.SetPosition(-1), EQLIOError);
}

TEST_F(QLib4ClassesTest, ReaderLeavesTheStreamWhereItStopped)
{
    QByteArray data = Hex("0102030405");
    TBytesReadStream s(data.constData(), data.size());
    {
        TQLReader r(&s);
        EXPECT_EQ(r.ReadWord(), 0x0201);
    }
    // The reader fetches ahead into its buffer, yet only 2 of the 5 bytes were consumed. Its
    // destructor sets the stream back, so the next user of the stream continues at the third byte.
    EXPECT_EQ(s.Position(), 2);
}

TEST_F(QLib4ClassesTest, HostileLengthsFailBeforeAllocating)
{
    // Each count claims far more than is there: 2^30 - 1 with one byte left, 0x100000 with two,
    // 0x0f000000 with none. The length must be checked against the remaining data before memory is
    // reserved for it.
    for (const char* hex : {"bfffffff41", "c0100000" "4100", "8f000000"}) {
        const QByteArray b = Hex(hex);
        TBytesReadStream s(b.constData(), b.size());
        TQLReader r(&s);
        EXPECT_THROW(r.ReadString(), EQLIOError) << hex;
        // Rewind first, then create the reader, because a reader takes its start from the stream
        // position at construction. The next pair below does the same.
        s.SetPosition(0);
        TQLReader r2(&s);
        QByteArray a;
        EXPECT_THROW(r2.ReadAnsiString(a), EQLIOError) << hex;
        s.SetPosition(0);
        TQLReader r3(&s);
        TStringList l;
        EXPECT_THROW(r3.ReadStrings(l), EQLIOError) << hex;
    }
    const QByteArray fixed = Hex("0102");
    TBytesReadStream s(fixed.constData(), fixed.size());
    TQLReader r(&s);
    QByteArray a;
    // A length given by the caller instead of the stream goes through the same check.
    EXPECT_THROW(r.ReadAnsiString(a, 1 << 30, false), EQLIOError);
}

// ---------------------------------------------------------------------------
// Registry and metas

TEST_F(QLib4ClassesTest, RegistryFindsClassesOnce)
{
    // Taken at run time rather than fixed, since the number of registered classes depends on which
    // tests ran before.
    const int before = MetaHandler()->Count();
    RegisterQLCustomClass(TTestList::StaticClass());
    RegisterQLCustomClass(TTestItem::StaticClass());
    EXPECT_EQ(MetaHandler()->Count(), before);
    TQLClassMeta* item = MetaHandler()->Find(TTestItem::StaticClass());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ValueMetaCount(), 5);   // Name, Parent, Number, Text, Volatile
    EXPECT_EQ(item->Parent(), MetaHandler()->Find(TQLCustomNode::StaticClass()));
    // Class names are found without regard to case, and so are the XML name and the value name
    // further down.
    EXPECT_EQ(MetaHandler()->FindByName(QStringLiteral("ttestitem")), item);
    EXPECT_EQ(MetaHandler()->FindBySerializeID(4711), MetaHandler()->Find(TTestList::StaticClass()));
    EXPECT_EQ(MetaHandler()->FindByXMLName(QStringLiteral("item")), item);
    // Find wants the exact class; it does not fall back to the registered base TTestItem.
    EXPECT_EQ(MetaHandler()->Find(TUnregisteredItem::StaticClass()), nullptr);
    EXPECT_EQ(item->GetValueMetaBySerializeID(7)->Name(), QStringLiteral("Number"));
    EXPECT_TRUE(item->GetValueMeta(QStringLiteral("parent"))->ReadOnly());
    auto o = MetaHandler()->CreateObject(QStringLiteral("TTestItem"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ClassType(), TTestItem::StaticClass());
    EXPECT_THROW(item->Assign(item), Exception);
}

// A meta's parent is the nearest registered ancestor and must be updated when a closer one is
// registered later. If it stayed at the first answer, the result would depend on the order of
// registration.
TEST_F(QLib4ClassesTest, ParentMetaFollowsLaterRegistrations)
{
    // The counter is global, so it starts from 0 here. Registering the derived class raises it to
    // 1, the base class to 2, and the repeated call for the base must leave it there.
    gLateInitMetaCalls = 0;
    RegisterQLCustomClass(TLateDerived::StaticClass());
    TQLClassMeta* derived = MetaHandler()->Find(TLateDerived::StaticClass());
    ASSERT_NE(derived, nullptr);
    // TLateBase is not known yet and is skipped over.
    EXPECT_EQ(derived->Parent(), MetaHandler()->Find(TQLCustomNode::StaticClass()));
    RegisterQLCustomClass(TLateBase::StaticClass());
    RegisterQLCustomClass(TLateBase::StaticClass());
    EXPECT_EQ(derived->Parent(), MetaHandler()->Find(TLateBase::StaticClass()));
    EXPECT_EQ(gLateInitMetaCalls, 2);   // once for each class (the derived one runs the inherited part)
    // Just Name and Parent: the inherited values are not entered a second time when the base class
    // arrives.
    EXPECT_EQ(derived->ValueMetaCount(), 2);
}

// An attribute class occurs at most once per meta. A second one of the same class replaces the
// first, so id 9 wins over 3, and a derived attribute takes the place of one of its ancestor
// class.
TEST_F(QLib4ClassesTest, AddAttrReplacesSameAndAncestorAttributes)
{
    TQLValueMeta meta(nullptr, QStringLiteral("V"));
    meta.AddAttr<TQLBinPersistentAttr>(uint16_t(3));
    meta.AddAttr<TQLBinPersistentAttr>(uint16_t(9));
    EXPECT_EQ(meta.AttributeCount(), 1);
    EXPECT_EQ(meta.GetAttribute<TQLBinPersistentAttr>()->SerializeID, 9);
    EXPECT_EQ(meta.GetAttribute<TQLBinPersistentAttr>()->Owner(), &meta);
    TQLValueMeta meta2(nullptr, QStringLiteral("W"));
    meta2.AddAttr<TQLMetaAttribute>();
    meta2.AddAttr<TQLXMLPersistentAttr>(QStringLiteral("x"));
    EXPECT_EQ(meta2.AttributeCount(), 1);
    EXPECT_NE(meta2.GetAttribute<TQLXMLPersistentAttr>(), nullptr);
}

// ---------------------------------------------------------------------------
// Binary form

TEST_F(QLib4ClassesTest, ObjectWithoutPersistentValuesWritesFormatAndEnd)
{
    TTestEmpty o;
    // The least an object writes: the format byte 02 and the end tag 03, with nothing between
    // them.
    EXPECT_EQ(Written([&](TQLWriter& w) { o.Save(w); }), Hex("0203"));
}

TEST_F(QLib4ClassesTest, ValueSectionLayout)
{
    TTestItem item;
    item.Number = 5;
    item.Text = QStringLiteral("T");
    item.Volatile = 9;
    // After the format byte each entry starts with a tag: 01 is followed by the value's name as
    // text, 02 by its id as a Word. Then comes a variant, type number first: "0201" a text, "0300"
    // a Longint. Tag 03 closes the section. The 9 in Volatile appears nowhere, while the empty
    // Name is still written.
    const QByteArray expected = Hex("02")
        + Hex("01" "04") + QByteArray("N\0a\0m\0e\0", 8) + Hex("0201" "00")   // Name by name, empty text
        + Hex("02" "0700" "0300" "05000000")                                 // Number by id
        + Hex("01" "04") + QByteArray("T\0e\0x\0t\0", 8) + Hex("0201" "01" "5400")
        + Hex("03")
        + Hex("02" "00");   // node format, no children
    EXPECT_EQ(Written([&](TQLWriter& w) { item.Save(w); }), expected);
}

TEST_F(QLib4ClassesTest, NodeTreeRoundTripsWithParentsAndSkipsUnknownChildren)
{
    TTestList list;
    list.SetName(QStringLiteral("Liste"));
    // Add() creates the list's child class, so the cast fits. The list owns the node; the pointer
    // is only borrowed.
    auto* a = static_cast<TTestItem*>(list.Add());
    a->SetName(QStringLiteral("A"));
    a->Number = 1;
    list.Add(TUnregisteredItem::StaticClass());   // written as "no object"
    auto* b = static_cast<TTestItem*>(list.Add(TTestItem::StaticClass()));
    b->SetName(QStringLiteral("B"));
    b->Text = QStringLiteral("zwei");
    b->Volatile = 3;
    for (TByteOrder order : {boLittleEndian, boBigEndian}) {
        const QByteArray data = Written([&](TQLWriter& w) { w.WriteObject(&list); }, order);
        EXPECT_EQ(uint8_t(data[0]), 2);   // the list class has an id
        TBytesReadStream s(data.constData(), data.size());
        TQLReader r(&s);
        r.SetByteOrder(order);
        // The class comes from the stream through the registry, so the caller names no type and
        // receives ownership of the new object.
        std::unique_ptr<TQLCustomObject> o = r.ReadObject();
        EXPECT_EQ(r.Remaining(), 0);
        auto* copy = dynamic_cast<TTestList*>(o.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Name(), QStringLiteral("Liste"));
        // Three children were written, but the one stored as "no object" leaves no gap: B moves up
        // to index 1.
        ASSERT_EQ(copy->Count(), 2);
        auto* ca = static_cast<TTestItem*>(copy->Items(0));
        auto* cb = static_cast<TTestItem*>(copy->Items(1));
        EXPECT_EQ(ca->Name(), QStringLiteral("A"));
        EXPECT_EQ(ca->Number, 1);
        EXPECT_EQ(cb->Text, QStringLiteral("zwei"));
        EXPECT_EQ(cb->Volatile, 0);   // not persistent
        EXPECT_EQ(ca->Parent(), copy);
        EXPECT_EQ(cb->Parent(), copy);
    }
}

// Loading takes every child of a registered class, whatever the node's own
// child class: a base node with two children and a list with a child of
// another class read back whole, in the binary and in the XML form.
TEST_F(QLib4ClassesTest, ChildrenOfEveryRegisteredClassComeBack)
{
    TQLCustomNode base;
    // Add takes ownership from the unique_ptr and returns a plain pointer for further use. The
    // base node has no child class, so Add() without an argument would assert here.
    base.Add(std::make_unique<TTestItem>())->SetName(QStringLiteral("eins"));
    base.Add(std::make_unique<TForeignNode>())->SetName(QStringLiteral("zwei"));
    TTestList list;
    list.Add(TForeignNode::StaticClass())->SetName(QStringLiteral("fremd"));
    list.Add()->SetName(QStringLiteral("echt"));
    const struct {
        TQLCustomNode* Source;
        QStringList Names;
        const TQLClass* First;
    } cases[] = {
        {&base, {QStringLiteral("eins"), QStringLiteral("zwei")}, TTestItem::StaticClass()},
        {&list, {QStringLiteral("fremd"), QStringLiteral("echt")}, TForeignNode::StaticClass()},
    };
    for (const auto& c : cases) {
        // ASSERT_EQ returns from the lambda only. That is enough to keep the loop below from
        // indexing children that are not there, and the other form is still checked afterwards.
        auto check = [&](TQLCustomNode& ACopy, const char* AForm) {
            ASSERT_EQ(ACopy.Count(), 2) << AForm;
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(ACopy.Items(i)->Name(), c.Names[i]) << AForm;
                EXPECT_EQ(ACopy.Items(i)->Parent(), &ACopy) << AForm;
            }
            EXPECT_EQ(ACopy.Items(0)->ClassType(), c.First) << AForm;
        };
        TMemoryStream ms;
        c.Source->Save(&ms);
        ms.SetPosition(0);
        // Save on an object writes its content without naming its class, so the target has to be
        // created from the source's class before Load.
        std::unique_ptr<TQLCustomNode> copy(static_cast<TQLCustomNode*>(c.Source->ClassType()->NewInstance()));
        copy->Load(&ms);
        // Loading has to stop exactly at the end of the data, with no child left unread.
        EXPECT_EQ(ms.Position(), ms.Size());
        check(*copy, "binary");

        if (c.Source == &list) {   // only the list's classes carry XML names
            QDomDocument doc;
            QDomElement root = doc.createElement(QStringLiteral("List"));
            doc.appendChild(root);
            list.Save(root);
            TTestList xmlCopy;
            xmlCopy.Load(root);
            check(xmlCopy, "XML");
        }
    }
}

TEST_F(QLib4ClassesTest, ValueReadErrorsAreSkippedAndUnknownIdsDropped)
{
    // Name by name, an unknown id with an Int64, Number by id holding a text
    // that is no number (its old value stays), a tag that is no entry, end.
    const QByteArray data = Hex("02")
        + Hex("01" "04") + QByteArray("N\0a\0m\0e\0", 8) + Hex("0201" "01" "5800")
        + Hex("02" "6300" "1400" "0100000000000000")
        + Hex("02" "0700" "0201" "01" "7800")
        + Hex("09")
        + Hex("03" "02" "00");
    TTestItem item;
    item.Number = 77;
    TBytesReadStream s(data.constData(), data.size());
    TQLReader r(&s);
    item.Load(r);
    EXPECT_EQ(item.Name(), QStringLiteral("X"));
    EXPECT_EQ(item.Number, 77);
    EXPECT_EQ(r.Remaining(), 0);
}

// The reader asks the holder for its current value, gets the object behind it and loads the stored
// data into that object. Nothing new is created, so the holder must already have an object there.
TEST_F(QLib4ClassesTest, ObjectValueIsFilledInPlace)
{
    TTestHolder h;
    h.Inner.Number = 12;
    h.Inner.SetName(QStringLiteral("innen"));
    TMemoryStream ms;
    h.Save(&ms);
    ms.SetPosition(0);
    TTestHolder copy;
    copy.Load(&ms);
    EXPECT_EQ(copy.Inner.Number, 12);
    EXPECT_EQ(copy.Inner.Name(), QStringLiteral("innen"));
    // without an object to fill, the data cannot be passed over
    ms.SetPosition(0);
    // Steps through the start of the same stream by hand, up to the object value. ReadVariant has
    // no target object at that point and must throw instead of guessing a length.
    TQLReader r(&ms);
    r.ReadByte();   // format
    r.ReadByte();   // tag
    r.ReadString();
    EXPECT_THROW(r.ReadVariant(), EQLIOError);
}

TEST_F(QLib4ClassesTest, TruncatedDataFailsWithTheReadError)
{
    TTestList list;
    list.Add()->SetName(QStringLiteral("Kind"));
    TMemoryStream ms;
    list.Save(&ms);
    const QByteArray full = ms.Bytes();
    // Each proper prefix is tried, from the empty stream to one byte short. Failed value
    // conversions are passed over while loading, but running out of data must not be treated that
    // way: it has to reach the caller, wherever the cut falls.
    for (int cut = 0; cut < full.size(); ++cut) {
        const QByteArray part = full.left(cut);
        TBytesReadStream s(part.constData(), part.size());
        TTestList copy;
        EXPECT_THROW(copy.Load(&s), EQLIOError) << cut;
    }
}

TEST_F(QLib4ClassesTest, NestingBeyondTheLimitFailsWithTheReadError)
{
    // One depth just under the limit and one clearly above it. Loading recurses once per level, so
    // the limit turns a deeply nested stream into an ordinary read error instead of an exhausted
    // stack.
    for (int depth : {TQLReader::MaxObjectDepth - 1, TQLReader::MaxObjectDepth + 10}) {
        TTestTree root;
        TQLCustomNode* n = &root;
        // Each step hangs one node under the previous one, giving a chain with a single node per
        // level.
        for (int i = 0; i < depth; ++i)
            n = n->Add();
        TMemoryStream ms;
        // Saving is not held to the limit: the deeper tree is written as well and only fails on
        // loading.
        root.Save(&ms);
        ms.SetPosition(0);
        TTestTree copy;
        if (depth < TQLReader::MaxObjectDepth)
            EXPECT_NO_THROW(copy.Load(&ms));
        else
            EXPECT_THROW(copy.Load(&ms), EQLIOError);
    }
}

// The file extension picks the form: list.dat is written in binary and list.XML as XML, so its
// case does not matter.
TEST_F(QLib4ClassesTest, FileFormsByExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTestList list;
    list.SetName(QStringLiteral("Wurzel"));
    auto* item = static_cast<TTestItem*>(list.Add());
    item->SetName(QStringLiteral("Eins & <zwei>"));
    item->Number = 42;
    item->Text = QStringLiteral("Grüße");

    const QString bin = dir.filePath(QStringLiteral("list.dat"));
    {
        QFile f(bin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An old file far longer than the new content. Without truncation its tail would stay
        // behind the saved data, and the size comparison would fail.
        f.write(QByteArray(100000, 'q'));
    }
    list.Save(bin);
    TMemoryStream ms;
    list.Save(&ms);
    EXPECT_EQ(QFileInfo(bin).size(), ms.Size());   // no tail of the longer old file
    TTestList fromBin;
    fromBin.Load(bin);
    ASSERT_EQ(fromBin.Count(), 1);
    EXPECT_EQ(static_cast<TTestItem*>(fromBin.Items(0))->Text, QStringLiteral("Grüße"));

    const QString xml = dir.filePath(QStringLiteral("list.XML"));
    list.Save(xml);
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\"?>"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("List"));
    EXPECT_EQ(root.attribute(QStringLiteral("Name")), QStringLiteral("Wurzel"));
    // Children sit in an "Items" element between the node and its child elements, each tagged with
    // the XML name of its class.
    const QDomElement e = root.firstChildElement(QStringLiteral("Items")).firstChildElement(QStringLiteral("Item"));
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(e.attribute(QStringLiteral("Number")), QStringLiteral("42"));
    EXPECT_EQ(e.firstChildElement(QStringLiteral("Text")).text(), QStringLiteral("Grüße"));

    TTestList fromXml;
    fromXml.Load(xml);
    EXPECT_EQ(fromXml.Name(), QStringLiteral("Wurzel"));
    ASSERT_EQ(fromXml.Count(), 1);
    auto* back = static_cast<TTestItem*>(fromXml.Items(0));
    // The ampersand and angle brackets must be escaped on saving and restored on loading, or the
    // name would break the markup.
    EXPECT_EQ(back->Name(), QStringLiteral("Eins & <zwei>"));
    EXPECT_EQ(back->Number, 42);
    EXPECT_EQ(back->Parent(), &fromXml);
}

TEST_F(QLib4ClassesTest, XmlFileIsWellFormed)
{
    FX_REQUIRE_TOOL("xmllint");
    QTemporaryDir dir;
    TTestList list;
    // Holds the five characters XML reserves, both quotes among them, since Name is written as an
    // attribute.
    list.SetName(QStringLiteral("\"<&>'"));
    auto* item = static_cast<TTestItem*>(list.Add());
    item->Text = QStringLiteral("€ & ü");
    const QString xml = dir.filePath(QStringLiteral("list.xml"));
    list.Save(xml);
    QByteArray err;
    // An outside parser decides here, independent of the Qt classes used for writing; exit code 0
    // means it accepted the file, and its error output is shown otherwise.
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml}, nullptr, &err), 0)
        << err.constData();
}

TEST_F(QLib4ClassesTest, XmlFormDetails)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Element"));
    doc.appendChild(root);
    // A value left from before; Save must overwrite it, and does so even though Number is 0.
    root.setAttribute(QStringLiteral("Number"), QStringLiteral("5"));
    TTestItem item;
    item.SetName(QStringLiteral("n"));
    item.Save(root);   // Number 0 is "0", Text empty: no element
    EXPECT_EQ(root.attribute(QStringLiteral("Number")), QStringLiteral("0"));
    EXPECT_TRUE(root.firstChildElement(QStringLiteral("Text")).isNull());
    item.SetName(QString());
    item.Save(root);   // an empty text removes the attribute
    EXPECT_FALSE(root.hasAttribute(QStringLiteral("Name")));

    // Children of "Items": every registered class is taken, unknown
    // elements are passed over, existing children are kept.
    QDomDocument in;
    // ITEM in capitals is still recognised as the class registered under "Item".
    ASSERT_TRUE(in.setContent(QByteArray(
        "<List><Items><Item Name=\"a\"/><Foreign Name=\"f\"/><Unbekannt/><ITEM Name=\"b\" Number=\"3\"/></Items></List>")));
    TTestList list;
    list.Add()->SetName(QStringLiteral("vorher"));
    list.Load(in.documentElement());
    EXPECT_EQ(list.Name(), QString());   // no Name attribute: empty name
    // The earlier "vorher" stays at index 0 and the loaded nodes a, f and b follow at 1 to 3.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(2)->ClassType(), TForeignNode::StaticClass());
    EXPECT_EQ(list.Items(3)->Name(), QStringLiteral("b"));
    EXPECT_EQ(static_cast<TTestItem*>(list.Items(3))->Number, 3);

    // Load and Save by element name
    TTestItem other;
    other.Number = 8;
    QDomElement parent = doc.createElement(QStringLiteral("P"));
    other.Save(parent, QStringLiteral("Sub"));
    // The second Save reuses the element of that name; appending another would make the count 2.
    other.Save(parent, QStringLiteral("Sub"));
    EXPECT_EQ(parent.elementsByTagName(QStringLiteral("Sub")).count(), 1);
    TTestItem back;
    back.Load(parent, QStringLiteral("Sub"));
    EXPECT_EQ(back.Number, 8);
}

// ---------------------------------------------------------------------------
// Tree, signals, notifications

TEST_F(QLib4ClassesTest, ChildListExistsOnlyWithChildren)
{
    TTestList list;
    EXPECT_EQ(list.NodeTyp(), ntList);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.HasChildList());
    list.Add();
    EXPECT_TRUE(list.HasChildList());
    // Removing the last child also gives up the list object itself, so a node without children
    // returns to its initial state.
    list.Delete(0);
    EXPECT_FALSE(list.HasChildList());
    EXPECT_THROW(list.Delete(0), EAssertionFailed);
    EXPECT_THROW(list.GetItems(0), EAssertionFailed);
    TQLCustomNode plain;   // no child class
    EXPECT_THROW(plain.Add(), EAssertionFailed);
    EXPECT_FALSE(plain.IsValidChild(TQLCustomNode::StaticClass()));
    // Validity follows inheritance from the child class and does not ask whether the class is
    // registered.
    EXPECT_TRUE(list.IsValidChild(TUnregisteredItem::StaticClass()));
    EXPECT_FALSE(list.IsValidChild(TForeignNode::StaticClass()));
    // A child made by another node belongs to the node that takes it.
    TTestList other;
    // The node was made by the other list, so its parent must be set anew on insertion; otherwise
    // it would point to a node that does not own it.
    TQLCustomNode* moved = list.Add(other.CreateChild());
    EXPECT_EQ(moved->Parent(), &list);
}

TEST_F(QLib4ClassesTest, ChangeClimbsToTheNearestHandler)
{
    TTestList root;
    auto* child = root.Add();
    // The class is named because TTestItem defines no child class for Add() to use.
    auto* grandChild = child->Add(TTestItem::StaticClass());
    std::vector<TQLCustomObject*> senders;
    root.OnChange = [&](TQLCustomObject* s) { senders.push_back(s); };
    grandChild->Change();
    ASSERT_EQ(senders.size(), 1u);
    // The sender is the node whose handler ran, not the node that changed.
    EXPECT_EQ(senders[0], &root);
    child->OnChange = [&](TQLCustomObject* s) { senders.push_back(s); };
    grandChild->Change();
    // Two in total, not three: the child's handler now ends the climb, and the root is no longer
    // told.
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[1], child);
}

TEST_F(QLib4ClassesTest, SignalsReachLiveSlotsInOrderAndForgetDroppedOnes)
{
    TTestList root;
    auto* child = static_cast<TTestItem*>(root.Add());
    std::vector<std::string> calls;
    // The returned handle keeps the slot connected, so it must be stored; dropping it is the way
    // to disconnect.
    auto first = root.ChangeNodeSignal()->Connect(
        [&](TQLCustomNode* s, TQLChangeNodeTyp t, TQLCustomNode*, int) {
            calls.push_back("first:" + std::to_string(t) + (s == child ? ":child" : ":root"));
        });
    auto second = root.ChangeNodeSignal()->Connect(
        [&](TQLCustomNode*, TQLChangeNodeTyp t, TQLCustomNode*, int) { calls.push_back("second:" + std::to_string(t)); });
    // The change rises from the child to the root's signal, with the child as sender. Both slots
    // run, in the order they were connected.
    child->SetName(QStringLiteral("neu"));
    child->SetName(QStringLiteral("neu"));   // same name: nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"first:7:child", "second:7"}));
    calls.clear();
    // Releasing the handle disconnects the first slot, so only the second hears BeginUpdate and
    // the slot count drops to 1.
    first.reset();
    root.BeginUpdate();
    EXPECT_EQ(calls, (std::vector<std::string>{"second:1"}));
    EXPECT_EQ(root.ChangeNodeSignal()->SlotCount(), 1);

    std::vector<QString> values;
    auto v = root.ChangeValueSignal()->Connect([&](TQLCustomObject* s, const QString& n) {
        values.push_back(n + (s == child ? QStringLiteral("@child") : QString()));
    });
    // Setting a value by name stores it through SetMetaValue and reports it upward, again with the
    // child as sender.
    child->SetValue(QStringLiteral("Number"), TQLVariant(int32_t(4)));
    EXPECT_EQ(child->Number, 4);
    EXPECT_EQ(values, (std::vector<QString>{QStringLiteral("Number@child")}));
}

TEST_F(QLib4ClassesTest, SlotDroppedDuringAPassIsNotCalled)
{
    TTestList root;
    // Declared before the first slot, whose lambda captures it by reference and releases it. The
    // first slot has to be connected first: it runs first, and the second must then be skipped
    // although the pass has already begun.
    TQLSlotHandle<TQLChangeNodeEvent> second;
    int secondCalls = 0;
    auto first = root.ChangeNodeSignal()->Connect(
        [&](TQLCustomNode*, TQLChangeNodeTyp, TQLCustomNode*, int) { second.reset(); });
    second = root.ChangeNodeSignal()->Connect(
        [&](TQLCustomNode*, TQLChangeNodeTyp, TQLCustomNode*, int) { ++secondCalls; });
    root.EndUpdate();
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(QLib4ClassesTest, TreeOperations)
{
    TTestList root;
    root.SetName(QStringLiteral("r"));
    // Indexes 0 to 3, in this order; the moves below are easiest to follow with the list in mind.
    for (const char* n : {"Neu", "b", "Neu (1)", "x"})
        root.Add()->SetName(QString::fromLatin1(n));
    auto* deep = root.Items(1)->Add(TTestItem::StaticClass());
    deep->SetName(QStringLiteral("x"));
    // "Neu" and "Neu (1)" are both taken, so counting goes on to 2. A free name comes back
    // unchanged.
    EXPECT_EQ(root.GetUniqueName(QStringLiteral("Neu"), false), QStringLiteral("Neu (2)"));
    EXPECT_EQ(root.GetUniqueName(QStringLiteral("frei"), false), QStringLiteral("frei"));
    EXPECT_EQ(root.Find(QStringLiteral("X"), true), deep);   // grandchild of an earlier child first
    EXPECT_EQ(root.Find(QStringLiteral("x"), false), root.Items(3));
    EXPECT_EQ(root.IndexOf(QStringLiteral("NEU")), 0);
    EXPECT_EQ(deep->Path(), QStringLiteral("r/b/x"));
    // The root is level 0, while its name is still part of the path.
    EXPECT_EQ(deep->Level(), 2);
    EXPECT_TRUE(root.IsParent(deep));
    EXPECT_FALSE(deep->IsParent(&root));
    // Without a parent there are no siblings to compare with, hence neither first nor last and an
    // index of -1.
    EXPECT_FALSE(root.IsFirst());
    EXPECT_FALSE(root.IsLast());
    EXPECT_EQ(root.Index(), -1);
    EXPECT_EQ(root.Items(1)->NextSibling(), root.Items(2));
    EXPECT_EQ(root.Items(0)->PrevSibling(), nullptr);

    TQLCustomNode* first = root.Items(0);
    // Count() is 4 and the last valid index is 3.
    first->MoveTo(root.Count());   // out of range: nothing
    EXPECT_EQ(root.Items(0), first);
    // The order is now b, Neu (1), x, Neu; the MoveUp below swaps Neu with x and brings it to
    // index 2.
    first->MoveTo(3);
    EXPECT_EQ(root.Items(3), first);
    EXPECT_TRUE(first->IsLast());
    first->MoveUp();
    EXPECT_EQ(first->Index(), 2);
    // Names compare without regard to case: b comes before Neu, though a plain comparison of
    // character codes would put the capital N first.
    root.Sort(TQLCustomNode::CompareNodeNames);
    TStringList names;
    root.GetChildNames(names);
    ASSERT_EQ(names.Count(), 4);
    EXPECT_EQ(names[0], QStringLiteral("b"));
    EXPECT_EQ(names[1], QStringLiteral("Neu"));
    EXPECT_EQ(names[3], QStringLiteral("x"));
    root.Exchange(0, 3);
    EXPECT_EQ(root.Items(0)->Name(), QStringLiteral("x"));
    EXPECT_THROW(root.Remove(deep), EListError);   // not a child of root
    int n = 0;
    for (TQLCustomNode* c : root) {
        EXPECT_EQ(c->Parent(), &root);
        ++n;
    }
    EXPECT_EQ(n, 4);
    TQLCustomNodeEnumerator e = root.GetEnumerator();
    n = 0;
    // MoveNext has to come before the first Current, as the enumerator starts in front of the
    // first child.
    while (e.MoveNext())
        EXPECT_EQ(e.Current(), root.Items(n++));
    EXPECT_EQ(n, 4);

    auto clone = root.Clone();
    auto* c = dynamic_cast<TTestList*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Count(), 4);
    // The clone keeps the order after Exchange, which put b last.
    EXPECT_EQ(c->Items(3)->Name(), QStringLiteral("b"));

    std::vector<int> kinds;
    auto slot = root.ChangeNodeSignal()->Connect(
        [&](TQLCustomNode*, TQLChangeNodeTyp t, TQLCustomNode*, int) { kinds.push_back(t); });
    // Clearing four children reports a single deletion, not one for each child.
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(kinds, std::vector<int>{cntDelete});
}

}
