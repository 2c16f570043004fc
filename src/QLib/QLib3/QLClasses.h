#pragma once
// Generation-3 persistent objects and their binary object stream.
//
// Every stored project file rests on this stream: a file holds the body of
// its root object exactly as the root's class writes it (no header, no
// magic), nested objects are framed by their 16-bit class id. The byte
// layout is fixed by files written over many years, so every primitive is
// spelled out byte by byte here and never left to the compiler's layout.
//
// Readers treat everything they find in a stream as hostile: every count and
// length is checked against the bytes that are left before anything is
// allocated, nesting is bounded, and a class id found in a stream is checked
// against the class the caller expects. A corrupt file gives EQLReadError
// (or one of its descendants), never a crash.
#include "QLib/RTL/RtlCurrency.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlExtended.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace QLClasses {

// ---------------------------------------------------------------- exceptions
FX_DECLARE_EXCEPTION(EQLReadError, Exception)
// Stream contents that cannot be turned into objects are read errors too, so
// that a caller can treat "the file is corrupt" as one case.
FX_DECLARE_EXCEPTION(EQLClassCreate, EQLReadError)
FX_DECLARE_EXCEPTION(EQLClassRead, EQLReadError)
FX_DECLARE_EXCEPTION(EQLValue, Exception)
FX_DECLARE_EXCEPTION(EQLValueConvert, EQLValue)
FX_DECLARE_EXCEPTION(EQLValueRead, EQLReadError)
FX_DECLARE_EXCEPTION(EQLValueWrite, EQLValue)
// A value that the stream layout cannot hold (a count above 0x3FFFFFFF).
FX_DECLARE_EXCEPTION(EQLWriteError, Exception)
// A save of a file was started again while the same save waited for the
// file (an automatic save fired by the event processing of the retry wait).
FX_DECLARE_EXCEPTION(EQLFileBusy, Exception)

// ------------------------------------------------------------- the objects
// Root of everything a framed object can be: persistent objects, plain
// object lists and string lists.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A class reference: what the virtual constructor and the class registry
// need to know about a class. One instance per class (ClassOf<T>()).
struct TQLClassInfo {
    std::type_index Type;
    const char* Name;
    TObject* (*Create)();
};
using TQLObjectClass = const TQLClassInfo*;
using RtlExtended::TExtended;

template <typename T>
TQLObjectClass ClassOf()
{
    static const TQLClassInfo Info{std::type_index(typeid(T)), typeid(T).name(),
                                   []() -> TObject* { return new T(); }};
    return &Info;
}
TQLObjectClass ClassOfObject(const TObject* AObject);   // nullptr for nil

// A plain object list (class id -1). It owns its items.
class TList : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    TObject* Items(int AIndex) const;
    int Add(std::unique_ptr<TObject> AItem);
    int Add(TObject* AItem) { return Add(std::unique_ptr<TObject>(AItem)); }
    std::unique_ptr<TObject> Extract(int AIndex);
    void Delete(int AIndex);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TObject>> FItems;
};

// A string list that can stand as a framed object (class id -3). The
// objects attached to its strings are TObject* and owned by the list.
class TStringListObject : public TObject, public TStringList {
public:
    ~TStringListObject() override;
};

class TQLReader;
class TQLWriter;

class TQLObject : public TObject {
public:
    TQLObject() = default;
    ~TQLObject() override = default;

    int16_t QLClassID() const;

    TQLObject* Init();
    TQLObject* Setup();
    TQLObject* Read(TQLReader& AReader);
    TQLObject* Write(TQLWriter& AWriter) const;

    TQLObject* ReadFromStream(TStream* AStream, int ABufSize = 4096);
    TQLObject* ReadFromFile(const QString& AFileName, int ABufSize = 4096);
    const TQLObject* WriteToStream(TStream* AStream, int ABufSize = 4096) const;
    const TQLObject* WriteToFile(const QString& AFileName, int ABufSize = 4096) const;
    // Renames an existing file to the first free "<name>.bakNN", writes the
    // new file, flushes it to disk and only then deletes the backup. A failed
    // write leaves the old content in the backup.
    const TQLObject* WriteToFileSafety(const QString& AFileName, int ABufSize = 4096) const;

    // Writes a dated backup generation beside the file ("<base> 1 yyyymmdd<ext>")
    // and moves older ones on to generations 2 and 3, nine files each at most.
    const TQLObject* WriteBackup(const QString& AFileName, int ABufSize = 4096) const;
    // The object as one framed object on the clipboard.
    const TQLObject* WriteToClipBoard() const;
    TQLObject* ReadFromClipBoard();

    // Copies between two objects of exactly the same class through a stream.
    TQLObject* ReadFromObject(const TQLObject* AObject, int ABufSize = 4096);
    const TQLObject* WriteToObject(TQLObject* AObject, int ABufSize = 4096) const;
    std::unique_ptr<TQLObject> Clone() const;

protected:
    virtual void DoInit() {}
    // Descendants call the inherited DoRead/DoWrite first, then read/write
    // their own version byte and fields.
    virtual void DoRead(TQLReader& AReader) { (void)AReader; }
    virtual void DoWrite(TQLWriter& AWriter) const { (void)AWriter; }
    virtual void DoSetup() {}
};

// ------------------------------------------------------------ the registry
struct TQLClassItem {
    int16_t QLClassID = 0;
    TQLObjectClass QLClass = nullptr;
    std::unique_ptr<TObject> Data;   // free slot for the owner
};

constexpr int16_t QLClassID_Nil = 0;
constexpr int16_t QLClassID_List = -1;
constexpr int16_t QLClassID_Strings = -2;
constexpr int16_t QLClassID_StringList = -3;
constexpr int16_t QLClassID_QLObject = 10;

// The registry is filled by explicit registration calls at program start
// (TQLObject itself is always there under 10). The first registration of an
// id wins.
void RegisterQLClass(int16_t AClassID, TQLObjectClass AClass);
template <typename T>
void RegisterQLClass(int16_t AClassID) { RegisterQLClass(AClassID, ClassOf<T>()); }
TQLClassItem* FindQLClassItem(int16_t AClassID);
int16_t GetQLClassID(TQLObjectClass AClass);
int16_t GetQLClassIDOf(const TObject* AObject);
TQLObjectClass GetQLClass(int16_t AClassID);
// nullptr for id 0; raises EQLClassCreate for an id that is not registered.
std::unique_ptr<TObject> CreateQLObject(int16_t AClassID);

// ------------------------------------------------------------------ values
enum TQLValueTyp : uint8_t {
    vt_None = 0, vt_Buffer, vt_Boolean, vt_Shortint, vt_Smallint, vt_Longint, vt_Int64,
    vt_Byte, vt_Word, vt_Longword, vt_Single, vt_Double, vt_Extended, vt_Currency,
    vt_DateTime, vt_AnsiChar, vt_AnsiString, vt_Object, vt_QLObject, vt_QLClassID
};
QString QLValueTypName(TQLValueTyp ATyp);

// A typed value. Object references are not owned; an object made by the
// QLClassID getters belongs to the caller.
class TQLValue {
public:
    TQLValue() { Clear(); }
    void Assign(const TQLValue& ASource);
    std::unique_ptr<TQLValue> Clone() const;
    void Clear();

    int16_t Vid() const { return FVid; }
    void SetVid(int16_t AValue) { FVid = AValue; }
    TQLValueTyp Typ() const { return FTyp; }
    uint8_t BufSize() const { return FBufSize; }

    void SetBuffer(const void* ABuf, int ASize);   // EQLValue above 12 bytes
    void GetBuffer(void* ABuf, int ASize) const;

    bool AsBoolean() const;
    int8_t AsShortint() const;
    int16_t AsSmallint() const;
    int32_t AsLongint() const;
    int64_t AsInt64() const;
    uint8_t AsByte() const;
    uint16_t AsWord() const;
    uint32_t AsLongword() const;
    float AsSingle() const;
    double AsDouble() const;
    TExtended AsExtended() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    char AsAnsiChar() const;
    QString AsAnsiString() const;
    TObject* AsObject() const;
    TQLObject* AsQLObject() const;
    int16_t AsQLClassID() const;

    void SetAsBoolean(bool AValue);
    void SetAsShortint(int8_t AValue);
    void SetAsSmallint(int16_t AValue);
    void SetAsLongint(int32_t AValue);
    void SetAsInt64(int64_t AValue);
    void SetAsByte(uint8_t AValue);
    void SetAsWord(uint16_t AValue);
    void SetAsLongword(uint32_t AValue);
    void SetAsSingle(float AValue);
    void SetAsDouble(double AValue);
    void SetAsExtended(TExtended AValue);
    void SetAsCurrency(Currency AValue);
    void SetAsDateTime(TDateTime AValue);
    void SetAsAnsiChar(char AValue);
    void SetAsAnsiString(const QString& AValue);
    void SetAsObject(TObject* AValue);
    void SetAsQLObject(TQLObject* AValue);
    void SetAsQLClassID(int16_t AValue);

private:
    friend class TQLReader;
    friend class TQLWriter;
    union TValueRec {
        bool B;
        int8_t I8;
        int16_t I16;
        int32_t I32;
        int64_t I64;
        uint8_t U8;
        uint16_t U16;
        uint32_t U32;
        float F32;
        double F64;
        TExtended F80;
        char C;
        TObject* Obj;
        uint8_t Buf[12];
    };
    void Set(TQLValueTyp ATyp);
    [[noreturn]] void ConvertError(TQLValueTyp ATarget) const;
    int64_t IntegerValue(TQLValueTyp ATarget) const;
    double FloatValue(TQLValueTyp ATarget) const;

    int16_t FVid = 0;
    TQLValueTyp FTyp = vt_None;
    QString FString;
    TValueRec FValue{};
    uint8_t FBufSize = 0;
};

// --------------------------------------------------------- reader, writer
// Called with a message when a bitmap or JPEG in a stream cannot be decoded;
// reading goes on with the empty picture. Without a handler it is logged.
using TPictureErrorHandler = std::function<void(const QString&)>;
void SetPictureErrorHandler(TPictureErrorHandler AHandler);

using TPrepareRead = std::function<void(TObject*)>;

class TQLFiler {
public:
    TQLFiler(TStream* AStream, int ABufSize);
    virtual ~TQLFiler();
    TStream* Stream() const { return FStream; }
    int BufSize() const { return FBufSize; }
    int GlobalVer() const { return FGlobalVer; }
    void SetGlobalVer(int AValue) { FGlobalVer = AValue; }

protected:
    TStream* FStream;
    int FBufSize;
    std::unique_ptr<uint8_t[]> FBuffer;
    int FBufPos = 0;
    int FGlobalVer = 0;
};

class TQLReader : public TQLFiler {
public:
    TQLReader(TStream* AStream, int ABufSize = 4096);
    // Moves the stream back by what was buffered but not consumed, so that
    // it stands directly behind the last value read.
    ~TQLReader() override;

    void ReadBuffer(void* ABuf, int64_t ACount);
    // Bytes still to be read: what the buffer holds plus the rest of the stream.
    int64_t BytesLeft() const;

    bool ReadBoolean();
    uint8_t ReadByte();
    int8_t ReadShortint();
    char ReadAnsiChar();
    int16_t ReadSmallint();
    uint16_t ReadWord();
    int16_t ReadClassID();
    int32_t ReadLongint();
    uint32_t ReadLongword();
    int64_t ReadInt64();
    int64_t ReadComp();
    Currency ReadCurrency();
    float ReadSingle();
    double ReadDouble();
    TDateTime ReadDateTime();
    TExtended ReadExtended();
    int32_t ReadCount();
    QString ReadAnsiString();
    QString ReadUnicodeString();
    QByteArray ReadAnsiBytes();   // an AnsiString's raw bytes
    // Empty image / empty bytes for count 0 or an undecodable picture.
    void ReadBitmap(QImage& ABitmap);
    void ReadJpeg(QByteArray& AJpeg);

    // A framed object. The object held before is freed (or, for lists and
    // string lists, refilled). The typed form raises EQLClassRead when the
    // stream holds an object of another class.
    void ReadObject(std::unique_ptr<TObject>& AObject, const TPrepareRead& APrepare = {});
    template <typename T>
    void ReadObject(std::unique_ptr<T>& AObject, const TPrepareRead& APrepare = {});
    void ReadList(std::unique_ptr<TList>& AList, const TPrepareRead& APrepare = {});
    void ReadList(TList& AList, const TPrepareRead& APrepare = {});
    // The strings form into an existing list. Objects attached to its strings
    // are TObject* (freed before reading).
    void ReadAnsiStrings(TStringList& AStrings, const TPrepareRead& APrepare = {});
    void ReadAnsiStringList(TStringList& AList, const TPrepareRead& APrepare = {});
    void ReadQLValue(TQLValue& AValue);

private:
    [[noreturn]] void RaiseEndOfStream() const;
    void Refill();
    void CheckLeft(int64_t ANeed) const;
    void ReadStringsBody(TStringList& AStrings, TObject* APrepareTarget, const TPrepareRead& APrepare);
    void CheckTyped(const std::unique_ptr<TObject>& AObject, bool AOk) const;
    template <typename T> T ReadLE();

    int FBufEnd = 0;
    int64_t FStreamPos = 0;   // stream position behind the buffered bytes
    int64_t FStreamEnd = 0;
    int FDepth = 0;
};

class TQLWriter : public TQLFiler {
public:
    TQLWriter(TStream* AStream, int ABufSize = 4096);
    // Writes what is still buffered; errors there are only logged, so call
    // FlushBuffer() wherever a failed write must be seen.
    ~TQLWriter() override;
    void FlushBuffer();

    void WriteBuffer(const void* ABuf, int64_t ACount);

    void WriteBoolean(bool AValue);
    void WriteByte(uint8_t AValue);
    void WriteShortint(int8_t AValue);
    void WriteAnsiChar(char AValue);
    void WriteSmallint(int16_t AValue);
    void WriteWord(uint16_t AValue);
    void WriteClassID(int16_t AValue);
    void WriteLongint(int32_t AValue);
    void WriteLongword(uint32_t AValue);
    void WriteInt64(int64_t AValue);
    void WriteComp(int64_t AValue);
    void WriteCurrency(Currency AValue);
    void WriteSingle(float AValue);
    void WriteDouble(double AValue);
    void WriteDateTime(TDateTime AValue);
    void WriteExtended(TExtended AValue);
    void WriteCount(int64_t AValue);   // EQLWriteError outside 0..0x3FFFFFFF
    void WriteAnsiString(const QString& AValue);
    void WriteUnicodeString(const QString& AValue);
    void WriteAnsiBytes(const QByteArray& AValue);
    void WriteBitmap(const QImage* ABitmap);   // nullptr or null image: count 0
    void WriteJpeg(const QByteArray& AJpeg);

    void WriteObject(const TObject* AObject);
    void WriteList(const TList* AList);
    void WriteAnsiStrings(const TStringList& AStrings);
    void WriteAnsiStringList(const TStringList& AList);
    void WriteQLValue(const TQLValue& AValue);

private:
    template <typename T> void WriteLE(T AValue);
};

template <typename T>
void TQLReader::ReadObject(std::unique_ptr<T>& AObject, const TPrepareRead& APrepare)
{
    std::unique_ptr<TObject> Tmp(AObject.release());
    try {
        ReadObject(Tmp, APrepare);
    } catch (...) {
        AObject.reset(dynamic_cast<T*>(Tmp.get()) ? static_cast<T*>(Tmp.release()) : nullptr);
        throw;
    }
    CheckTyped(Tmp, !Tmp || dynamic_cast<T*>(Tmp.get()) != nullptr);
    AObject.reset(static_cast<T*>(Tmp.release()));
}

// ----------------------------------------------------------------- helpers
// Frees every item (string lists and lists nested in it first) and the list.
void FreeNestedList(std::unique_ptr<TList>& AList);
void ClearNestedList(TList* AList);
// Frees the TObject* attached to the strings and clears the list.
void ClearNestedStrings(TStringList& AStrings);

enum class TQLFileMode { fmRead, fmWrite, fmReadWrite };
// Opens a generation-3 data file. Every opener takes an exclusive advisory
// lock (flock) on it, so two processes never read a half-written file.
std::unique_ptr<TFileStream> OpenQLFile(const QString& AFileName, TQLFileMode AMode);
// Opens an existing file with retries while another opener holds it: up to
// ATries attempts, a wait of more than AWaitMs between them (events are
// processed during the wait on the GUI thread only); the last failure passes on.
std::unique_ptr<TFileStream> OpenFileStreamRetry(const QString& AFileName, uint16_t AMode,
                                                 int ATries = 20, int AWaitMs = 250);

}   // namespace QLClasses
