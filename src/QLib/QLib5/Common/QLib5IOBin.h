/*
 * Pairs a reader and a writer for the binary stream, each in a plain and a compressed variant.
 * Both sides share the system header layout and the tag constants, and the typed reads and writes
 * mirror each other, so a change to one side needs the same change on the other. Composite values
 * are built from a few primitives: signed, boolean, date and currency calls forward to byte, word,
 * longword, int64 or double calls. The compressed variants replace the content step and inherit
 * the typed calls. Block nesting is tracked on a stack, of sizes with positions when reading and
 * of positions alone when writing.
 */
#pragma once
// The binary generation-5 stream: tagged, size-checked blocks with a system
// header, an optional application header, the type table and the data; the
// compressed form deflates everything after the system header.
#include "QLib/QLib5/Common/QLib5IOFiler.h"
#include "QLib/QLib4/Common/QLib5Types.h"
#include "QLib/RTL/RtlExtended.h"

#include <vector>

namespace QLib5IO {

// The values are ordinals within a one-byte set, not masks: biosCompressed is 0, which as a mask
// would select nothing.
enum TQLBinIOState : uint8_t { biosCompressed = 0, biosEncrypted = 1 };
using TQLBinIOStates = QLib5Rtti::TQLSet<TQLBinIOState, uint8_t>;

// Tags are stored values, so renumbering one makes existing streams unreadable. They are 16 bits
// wide, matching the result of ReadTag.
constexpr uint16_t TagSystemHeader = 10;
constexpr uint16_t TagApplHeader = 11;
constexpr uint16_t TagTypeDef = 20;
constexpr uint16_t TagReserved = 30;
constexpr uint16_t TagData = 40;

struct TQLBinIOSystemHeader {
    static constexpr int StoredSize = 13;
    QString SysIdent = QStringLiteral("QLib");
    std::array<uint8_t, 4> SysVer{5, 0, 0, 0};
    TQLBinIOStates States;

    QByteArray ToBytes() const;
    static TQLBinIOSystemHeader FromBytes(const QByteArray& ABytes);
    QString SysVerText() const;
    QString StatesText() const;
};

using RtlExtended::TExtended;

class TQLBinReader : public TQLReader {
public:
    explicit TQLBinReader(TStream* AStream);
    ~TQLBinReader() override;

    // slots of the filer
    void BeginObject() override;
    void EndObject() override;
    TQLTypeDef* ReadTypeDef() override;
    TQLFieldDef* ReadFieldDef(TQLTypeDef* ATypeDef) override;
    void ReadStringList(TStringList& AList) override;
    void ReadStrings(TStringList& AList) override;
    void ReadMemoryStream(TMemoryStream& AStream) override;
    void Load(TObject*& AObject, TObject* AParent) override;
    TValue ReadValue(TObject* AParent) override;
    void ReadObject(TObject*& AObject, TObject* AParent) override;

    // Reads the headers and the type table without binding it.
    void LoadOnlyTypeDef();
    // True when the stream at its position starts with a header this reader
    // accepts; the position is restored.
    static bool CheckHeader(TStream* AStream);
    virtual void ReadHeader(TStream* AStream);
    // AObject is a reference to a pointer, so the call can replace the caller's pointer. The
    // default for AOnlyTypeDef is bound by the static type of the caller's expression, so the
    // override in TQLZBinReader must keep the same default.
    virtual void ReadContent(TStream* AStream, TObject*& AObject, TObject* AParent, bool AOnlyTypeDef = false);

    const TQLBinIOSystemHeader& SystemHeader() const { return FSystemHeader; }
    const TQLApplHeader& ApplHeader() const { return FApplHeader; }
    // The reader keeps the stream it reads alive (LoadDebug of a file).
    void AdoptStream(std::unique_ptr<TStream> AStream) { FOwnedStream = std::move(AStream); }

    // typed reads
    void ReadBuffer(void* ABuffer, int64_t ACount);
    uint32_t ReadCount();
    // Any nonzero byte reads as true, so 255 is accepted although WriteBoolean stores only 0 or 1.
    bool ReadBoolean() { return ReadByte() != 0; }
    bool ReadWordBool() { return ReadWord() != 0; }
    uint8_t ReadByte();
    int8_t ReadShortint() { return int8_t(ReadByte()); }
    // The cast reinterprets the bits: -2 is written as 0xFFFE and comes back as -2.
    int16_t ReadSmallint() { return int16_t(ReadWord()); }
    int32_t ReadLongint() { return int32_t(ReadLongword()); }
    int64_t ReadInt64();
    uint16_t ReadWord();
    uint32_t ReadLongword();
    float ReadSingle();
    double ReadDouble();
    TExtended ReadExtended();
    int64_t ReadComp() { return ReadInt64(); }
    // The raw integer travels unchanged, which avoids the rounding a floating-point detour could
    // bring.
    Currency ReadCurrency() { return Currency::FromRaw(ReadInt64()); }
    double ReadDateTime() { return ReadDouble(); }
    uint8_t ReadAnsiChar() { return ReadByte(); }
    QByteArray ReadAnsiString();
    // Reads one UTF-16 unit. A character outside the basic plane takes two units and therefore two
    // calls.
    QChar ReadChar() { return QChar(char16_t(ReadWord())); }
    TClass ReadClassRef();
    void ReadStream(TStream* ATarget);
    QString ReadString();

    // Nesting depth of objects, bounded so that a crafted stream cannot
    // exhaust the stack.
    static constexpr int MaxDepth = 512;
    // Upper bound of an inflated body.
    static constexpr int64_t MaxInflatedSize = int64_t(1) << 31;

protected:
    // Size has 32 bits and Position 64, so a block must stay below 4 GiB even where the stream is
    // longer.
    struct TQLSizeRec {
        uint32_t Size;
        int64_t Position;
    };
    uint16_t ReadTag();
    void ReadFields(void* AInstance, TQLTypeDef* ATypeDef, TObject* AHolder);
    void ReadIntoField(void* AInstance, const TRttiField* AField, TObject* AHolder);
    TValue ReadValueOfKind(uint8_t AKind, TObject* AParent, void* ARecordTarget);
    TQLTypeDef* ReadValueType(QLib5Rtti::TTypeKind AExpected);
    void SkipBody();
    void CheckRemaining(int64_t ACount);
    // Being static, this cannot be overridden; a subclass that declares its own version only hides
    // it from calls made through that subclass.
    static TQLBinIOStates AcceptedStates();

    std::vector<TQLSizeRec> FSizeStack;
    TQLBinIOSystemHeader FSystemHeader;
    TQLApplHeader FApplHeader;
    std::unique_ptr<TMemoryStream> FInflated;
    // Destroyed before the TQLReader base, whose destructor therefore must not use an adopted
    // stream.
    std::unique_ptr<TStream> FOwnedStream;
    int FDepth = 0;
};

class TQLZBinReader : public TQLBinReader {
public:
    using TQLBinReader::TQLBinReader;
    // Hides the base function instead of overriding it, so the class named in the call decides
    // which format is tested.
    static bool CheckHeader(TStream* AStream);
    void ReadContent(TStream* AStream, TObject*& AObject, TObject* AParent, bool AOnlyTypeDef = false) override;
};

class TQLBinWriter : public TQLWriter {
public:
    explicit TQLBinWriter(TStream* AStream);

    void BeginObject() override;
    void EndObject() override;
    void WriteTypeDef(TQLTypeDef* ATypeDef) override;
    void WriteFieldDef(TQLFieldDef* AFieldDef) override;
    void WriteStringList(const TStringList& AList) override;
    void WriteStrings(const TStringList& AList) override;
    void WriteMemoryStream(TMemoryStream& AStream) override;
    using TQLWriter::Save;
    // The using declaration above keeps the base overloads of Save visible, which this override
    // would otherwise hide. AClass must describe AInstance, because the untyped pointer carries no
    // type to check.
    void Save(const void* AInstance, TClass AClass) override;
    void WriteValue(const TValue& AValue) override;
    using TQLWriter::WriteObject;
    void WriteObject(const void* AInstance, TClass AClass) override;

    virtual void WriteHeader(TStream* AStream);
    virtual void WriteContent(TStream* AStream, const void* AInstance, TClass AClass);

    const TQLBinIOSystemHeader& SystemHeader() const { return FSystemHeader; }

    // typed writes
    void WriteBuffer(const void* ABuffer, int64_t ACount);
    void WriteCount(uint32_t ACount);
    void WriteBoolean(bool AValue) { WriteByte(AValue ? 1 : 0); }
    void WriteWordBool(bool AValue) { WriteWord(AValue ? 1 : 0); }
    void WriteByte(uint8_t AValue) { WriteBuffer(&AValue, 1); }
    void WriteShortint(int8_t AValue) { WriteByte(uint8_t(AValue)); }
    void WriteSmallint(int16_t AValue) { WriteWord(uint16_t(AValue)); }
    void WriteLongint(int32_t AValue) { WriteLongword(uint32_t(AValue)); }
    void WriteInt64(int64_t AValue);
    void WriteWord(uint16_t AValue);
    void WriteLongword(uint32_t AValue);
    void WriteSingle(float AValue);
    void WriteDouble(double AValue);
    void WriteExtended(TExtended AValue);
    void WriteComp(int64_t AValue) { WriteInt64(AValue); }
    void WriteCurrency(Currency AValue) { WriteInt64(AValue.Value); }
    void WriteDateTime(double AValue) { WriteDouble(AValue); }
    void WriteAnsiChar(uint8_t AValue) { WriteByte(AValue); }
    void WriteAnsiString(const QByteArray& AValue);
    void WriteChar(QChar AValue) { WriteWord(AValue.unicode()); }
    void WriteClassRef(TClass AClass);
    void WriteStream(TStream* ASource);
    void WriteString(const QString& AValue);

protected:
    void WriteTypeTable();
    // Holds no sizes, unlike FSizeStack, since a block's size is unknown until its content has
    // been written.
    std::vector<int64_t> FPositionStack;
    TQLBinIOSystemHeader FSystemHeader;
};

class TQLZBinWriter : public TQLBinWriter {
public:
    explicit TQLZBinWriter(TStream* AStream);
    void WriteContent(TStream* AStream, const void* AInstance, TClass AClass) override;
};

}
