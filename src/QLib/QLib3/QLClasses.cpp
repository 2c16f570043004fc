/*
 * Stores object trees in a little-endian binary stream and reads them back. An object goes out as
 * a 16-bit class id followed by its own data; on reading, the registry turns the id into a new
 * object, which reads itself through the same reader, so nested objects recurse. Reader and writer
 * buffer a stream they do not own, and the order of reads must mirror the order of writes. Classes
 * must be registered before their objects are stored or loaded. The file functions add locks,
 * retries and whole-file replacement, and copying, cloning and the clipboard reuse the format.
 */
#include "QLib/QLib3/QLClasses.h"

#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlMath.h"
#include "QLib/RTL/RtlRename.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace QLClasses {

namespace {
// 30 bits: the largest count that fits the four-byte form of WriteCount, where the two top bits of
// the first byte serve as the marker.
constexpr int32_t MaxCount = 0x3FFFFFFF;
// Deeper nesting than any stored tree has; bounds the recursion a crafted
// stream of nested lists could force.
constexpr int MaxObjectDepth = 400;

// Indexed directly by the type code in QLValueTypName, so the order and number of the names must
// follow the codes from vt_None to vt_QLClassID.
const char* const ValueTypNames[] = {
    "None", "Buffer", "Boolean", "Shortint", "Smallint", "Longint", "Int64",
    "Byte", "Word", "Longword", "Single", "Double", "Extended", "Currency",
    "DateTime", "AnsiChar", "AnsiString", "Object", "QLObject", "QLClassID"};

QString EndOfStreamText() { return QStringLiteral("QLStream Error: unexpected file end"); }
QString ObjectReadText(int ANumber)
{
    return Exception::Fmt(QStringLiteral("Fehler beim lesen eines Objects %d"), ANumber);
}
}   // namespace

// ================================================================ TList
TObject* TList::Items(int AIndex) const
{
    // The list keeps ownership; the pointer returned is valid until the item is extracted, deleted
    // or cleared.
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    return FItems[size_t(AIndex)].get();
}

// Takes ownership and returns the new item's index. A null item is kept as a place of its own, and
// WriteList stores it as nil.
int TList::Add(std::unique_ptr<TObject> AItem)
{
    FItems.push_back(std::move(AItem));
    return Count() - 1;
}

std::unique_ptr<TObject> TList::Extract(int AIndex)
{
    // Called just for its range check, which throws before the vector is touched.
    Items(AIndex);
    std::unique_ptr<TObject> Result = std::move(FItems[size_t(AIndex)]);
    FItems.erase(FItems.begin() + AIndex);
    return Result;
}

// The pointer that Extract hands back is dropped at once, and that frees the item.
void TList::Delete(int AIndex) { Extract(AIndex); }

// The string list itself holds plain pointers. This class owns the objects behind them, so whoever
// takes one out must first set its place to null.
TStringListObject::~TStringListObject()
{
    for (int I = 0; I < Count(); ++I)
        delete static_cast<TObject*>(Objects(I));
}

// ============================================================= registry
namespace {
// Class ids and their classes, with a one-entry cache of the last item found. The cache is read
// without the lock, which works because items are never removed or changed once they are in the
// list.
struct TRegistry {
    std::vector<std::unique_ptr<TQLClassItem>> Items;   // sorted by id
    std::atomic<TQLClassItem*> Cache{nullptr};
    QMutex Lock;

    TRegistry()
    {
        // The base class is entered here directly, so its id is known before any call of
        // RegisterQLClass.
        auto Item = std::make_unique<TQLClassItem>();
        Item->QLClassID = QLClassID_QLObject;
        Item->QLClass = ClassOf<TQLObject>();
        Items.push_back(std::move(Item));
    }
};

TRegistry& Registry()
{
    // Built on first use, so that registrations made by static initialisers of other source files
    // find it ready whatever their order.
    static TRegistry R;
    return R;
}

// Index of the first item whose id is not below AClassID, or the item count. With ids 1, 5, 9 a
// search for 5 gives 1 and a search for 6 gives 2, the place to insert it. The caller must hold
// the lock.
size_t LowerBound(const TRegistry& R, int16_t AClassID)
{
    size_t Lo = 0, Hi = R.Items.size();
    while (Lo < Hi) {
        size_t Mid = (Lo + Hi) / 2;
        if (R.Items[Mid]->QLClassID < AClassID)
            Lo = Mid + 1;
        else
            Hi = Mid;
    }
    return Lo;
}

// The list is sorted by id, not by type, so a miss in the cache costs a linear search. Objects of
// one class written in a row are answered by the cache without locking.
TQLClassItem* FindByType(std::type_index AType)
{
    TRegistry& R = Registry();
    TQLClassItem* Cached = R.Cache.load(std::memory_order_acquire);
    if (Cached && Cached->QLClass->Type == AType)
        return Cached;
    QMutexLocker L(&R.Lock);
    for (const auto& Item : R.Items)
        if (Item->QLClass->Type == AType) {
            R.Cache.store(Item.get(), std::memory_order_release);
            return Item.get();
        }
    return nullptr;
}
}   // namespace

void RegisterQLClass(int16_t AClassID, TQLObjectClass AClass)
{
    // A wrong id or a null class stops a debug build; a release build leaves the registry as it
    // was.
    Q_ASSERT(AClassID > 0 && AClass);
    if (AClassID <= 0 || !AClass)
        return;
    TRegistry& R = Registry();
    QMutexLocker L(&R.Lock);
    size_t Pos = LowerBound(R, AClassID);
    if (Pos < R.Items.size() && R.Items[Pos]->QLClassID == AClassID)
        return;   // the first registration wins
    auto Item = std::make_unique<TQLClassItem>();
    Item->QLClassID = AClassID;
    Item->QLClass = AClass;
    // The insertion moves the owning pointers only. The items keep their addresses, so a pointer
    // in the cache or with a caller stays valid.
    R.Items.insert(R.Items.begin() + std::ptrdiff_t(Pos), std::move(Item));
}

// Null when the id is unknown. A hit is found by binary search and replaces the cached item, which
// FindByType shares.
TQLClassItem* FindQLClassItem(int16_t AClassID)
{
    TRegistry& R = Registry();
    TQLClassItem* Cached = R.Cache.load(std::memory_order_acquire);
    if (Cached && Cached->QLClassID == AClassID)
        return Cached;
    QMutexLocker L(&R.Lock);
    size_t Pos = LowerBound(R, AClassID);
    if (Pos < R.Items.size() && R.Items[Pos]->QLClassID == AClassID) {
        R.Cache.store(R.Items[Pos].get(), std::memory_order_release);
        return R.Items[Pos].get();
    }
    return nullptr;
}

int16_t GetQLClassID(TQLObjectClass AClass)
{
    if (!AClass)
        return QLClassID_Nil;
    // The two list classes have fixed ids of their own and are tested before the registry.
    if (AClass->Type == std::type_index(typeid(TList)))
        return QLClassID_List;
    if (AClass->Type == std::type_index(typeid(TStringListObject)))
        return QLClassID_StringList;
    TQLClassItem* Item = FindByType(AClass->Type);
    return Item ? Item->QLClassID : QLClassID_Nil;
}

int16_t GetQLClassIDOf(const TObject* AObject)
{
    if (!AObject)
        return QLClassID_Nil;
    // The exact run-time class counts: an object of an unregistered subclass gives QLClassID_Nil
    // even when its base class is registered.
    std::type_index Type(typeid(*AObject));
    if (Type == std::type_index(typeid(TList)))
        return QLClassID_List;
    if (Type == std::type_index(typeid(TStringListObject)))
        return QLClassID_StringList;
    TQLClassItem* Item = FindByType(Type);
    return Item ? Item->QLClassID : QLClassID_Nil;
}

// Finds the class that Clone creates from. Null for a null object and for a class that is not
// registered.
TQLObjectClass ClassOfObject(const TObject* AObject)
{
    if (!AObject)
        return nullptr;
    std::type_index Type(typeid(*AObject));
    if (Type == std::type_index(typeid(TList)))
        return ClassOf<TList>();
    if (Type == std::type_index(typeid(TStringListObject)))
        return ClassOf<TStringListObject>();
    TQLClassItem* Item = FindByType(Type);
    return Item ? Item->QLClass : nullptr;
}

TQLObjectClass GetQLClass(int16_t AClassID)
{
    switch (AClassID) {
    case QLClassID_Nil: return nullptr;
    case QLClassID_List: return ClassOf<TList>();
    // Both string ids lead to the same class here, though ReadObject accepts just
    // QLClassID_StringList from a stream.
    case QLClassID_Strings:
    case QLClassID_StringList: return ClassOf<TStringListObject>();
    default: break;
    }
    TQLClassItem* Item = FindQLClassItem(AClassID);
    return Item ? Item->QLClass : nullptr;
}

// Gives null for the nil id and throws for an id that nobody registered, so a null result never
// means an unknown class. The object is created but not initialised: Init or Read has to follow.
std::unique_ptr<TObject> CreateQLObject(int16_t AClassID)
{
    if (AClassID == QLClassID_Nil)
        return nullptr;
    if (AClassID == QLClassID_List)
        return std::make_unique<TList>();
    if (AClassID == QLClassID_Strings || AClassID == QLClassID_StringList)
        return std::make_unique<TStringListObject>();
    TQLObjectClass Class = GetQLClass(AClassID);
    if (!Class)
        throw EQLClassCreate(Exception::Fmt(
            QStringLiteral("Fehler beim erzeugen eines Objects\r\nObjektklasse %d wurde nicht registriert"),
            AClassID));
    return std::unique_ptr<TObject>(Class->Create());
}


namespace {
TPictureErrorHandler& PictureErrorHandler()
{
    static TPictureErrorHandler H;
    return H;
}

// Broken pictures are reported and not thrown, so that one of them does not make the rest of the
// stream unreadable. Without a handler the message goes to the Qt log.
void ReportPictureError(const QString& AMessage)
{
    const TPictureErrorHandler& H = PictureErrorHandler();
    if (H)
        H(AMessage);
    else
        qWarning("%s", qPrintable(AMessage));
}
}   // namespace

// An empty handler brings back the output to the log.
void SetPictureErrorHandler(TPictureErrorHandler AHandler) { PictureErrorHandler() = std::move(AHandler); }

// ============================================================ filer
TQLFiler::TQLFiler(TStream* AStream, int ABufSize)
    : FStream(AStream), FBufSize(ABufSize > 0 ? ABufSize : 4096), FBuffer(new uint8_t[size_t(FBufSize)])
{
}

TQLFiler::~TQLFiler() = default;

// ============================================================ reader
TQLReader::TQLReader(TStream* AStream, int ABufSize) : TQLFiler(AStream, ABufSize)
{
    // The stream may already stand behind other data, so reading starts at its current position.
    // The end is measured once; data appended later are not counted by BytesLeft.
    FStreamPos = FStream->Position();
    FStreamEnd = FStream->Size();
}

// The buffer has usually read further than the caller asked. The stream is set back by the unread
// rest, so that the next user goes on right behind the last value: 4096 bytes buffered and 100
// used means a step back of 3996. A failure is only logged, since a destructor must not throw.
TQLReader::~TQLReader()
{
    try {
        const int Unread = FBufEnd - FBufPos;
        if (Unread > 0)
            FStream->Seek(-Unread, TSeekOrigin::soCurrent);
    } catch (...) {
        qWarning("QLStream: could not reposition the stream after reading");
    }
}

void TQLReader::RaiseEndOfStream() const { throw EQLReadError(EndOfStreamText()); }

// FStreamPos is the position behind the buffer, not that of the next value, so the unread buffer
// is added. For a stream of 5000 bytes with 4096 buffered and 100 used this gives 3996 + 904 =
// 4900.
int64_t TQLReader::BytesLeft() const
{
    return int64_t(FBufEnd - FBufPos) + std::max<int64_t>(0, FStreamEnd - FStreamPos);
}

// Called with a count from the stream before memory is reserved for it, so that a damaged count
// ends in a read error and not in a huge allocation.
void TQLReader::CheckLeft(int64_t ANeed) const
{
    if (ANeed < 0 || ANeed > BytesLeft())
        RaiseEndOfStream();
}

// Overwrites the buffer from its start and may only be called when it is used up. A short read is
// fine; the end is raised only when nothing comes.
void TQLReader::Refill()
{
    const int64_t N = FStream->Read(FBuffer.get(), FBufSize);
    if (N <= 0)
        RaiseEndOfStream();
    FBufEnd = int(N);
    FBufPos = 0;
    FStreamPos += N;
}

// Fills ABuf completely or throws. After a throw part of the target may be filled and the reader
// stands behind the bytes consumed.
void TQLReader::ReadBuffer(void* ABuf, int64_t ACount)
{
    if (ACount < 0)
        RaiseEndOfStream();
    uint8_t* Dst = static_cast<uint8_t*>(ABuf);
    // The usual case of small values: the request is served whole from the buffer.
    if (ACount <= FBufEnd - FBufPos) {
        std::memcpy(Dst, FBuffer.get() + FBufPos, size_t(ACount));
        FBufPos += int(ACount);
        return;
    }
    while (ACount > 0) {
        if (FBufPos >= FBufEnd) {
            // Only reached with an empty buffer, so the direct read keeps the order of the bytes.
            // With a buffer of 4096, a request of 10000 and 96 bytes buffered, 96 are copied and
            // the other 9904 are read straight into the target.
            if (ACount >= FBufSize) {
                // large blocks go straight into the target
                const int64_t N = FStream->Read(Dst, ACount);
                if (N <= 0)
                    RaiseEndOfStream();
                FStreamPos += N;
                Dst += N;
                ACount -= N;
                continue;
            }
            Refill();
        }
        const int64_t N = std::min<int64_t>(ACount, FBufEnd - FBufPos);
        std::memcpy(Dst, FBuffer.get() + FBufPos, size_t(N));
        FBufPos += int(N);
        Dst += N;
        ACount -= N;
    }
}

template <typename T>
T TQLReader::ReadLE()
{
    // Read as bytes and then assembled, so the stored form does not depend on the byte order or
    // alignment rules of the machine.
    uint8_t B[sizeof(T)];
    ReadBuffer(B, sizeof(T));
    return qFromLittleEndian<T>(B);
}

bool TQLReader::ReadBoolean() { return ReadByte() != 0; }
uint8_t TQLReader::ReadByte()
{
    // Short cut for the most basic read; an empty buffer takes the general path, which refills it.
    if (FBufPos < FBufEnd)
        return FBuffer[size_t(FBufPos++)];
    uint8_t B;
    ReadBuffer(&B, 1);
    return B;
}
int8_t TQLReader::ReadShortint() { return int8_t(ReadByte()); }
char TQLReader::ReadAnsiChar() { return char(ReadByte()); }
int16_t TQLReader::ReadSmallint() { return ReadLE<int16_t>(); }
uint16_t TQLReader::ReadWord() { return ReadLE<uint16_t>(); }
int16_t TQLReader::ReadClassID() { return ReadLE<int16_t>(); }
int32_t TQLReader::ReadLongint() { return ReadLE<int32_t>(); }
uint32_t TQLReader::ReadLongword() { return ReadLE<uint32_t>(); }
int64_t TQLReader::ReadInt64() { return ReadLE<int64_t>(); }
int64_t TQLReader::ReadComp() { return ReadLE<int64_t>(); }
Currency TQLReader::ReadCurrency() { return Currency::FromRaw(ReadLE<int64_t>()); }

float TQLReader::ReadSingle()
{
    const uint32_t Bits = ReadLE<uint32_t>();
    float F;
    std::memcpy(&F, &Bits, 4);
    return F;
}

double TQLReader::ReadDouble()
{
    const uint64_t Bits = ReadLE<uint64_t>();
    double D;
    std::memcpy(&D, &Bits, 8);
    return D;
}

TDateTime TQLReader::ReadDateTime() { return ReadDouble(); }

TExtended TQLReader::ReadExtended()
{
    uint8_t B[10];
    ReadBuffer(B, 10);
    return RtlExtended::FromBytes(B);
}

// A first byte below 128 is the count itself. Otherwise its low six bits and the next three bytes
// form a 30-bit number, highest byte first, unlike the little-endian integers elsewhere: C0 00 00
// C8 gives 200.
int32_t TQLReader::ReadCount()
{
    const uint8_t B0 = ReadByte();
    if ((B0 & 0x80) == 0)
        return B0;
    uint8_t B[3];
    ReadBuffer(B, 3);
    return (int32_t(B0 & 0x3F) << 24) | (int32_t(B[0]) << 16) | (int32_t(B[1]) << 8) | int32_t(B[2]);
}

// The common form of strings and pictures: a count and as many raw bytes. An empty value consists
// of its count byte alone.
QByteArray TQLReader::ReadAnsiBytes()
{
    const int32_t N = ReadCount();
    CheckLeft(N);
    QByteArray Bytes(N, Qt::Uninitialized);
    ReadBuffer(Bytes.data(), N);
    return Bytes;
}

QString TQLReader::ReadAnsiString() { return RtlWin1252::ToUnicode(ReadAnsiBytes()); }

QString TQLReader::ReadUnicodeString()
{
    const int32_t N = ReadCount();
    // The count is in UTF-16 units of two bytes each. It is widened before doubling, since a count
    // near the maximum would overflow 32 bits.
    CheckLeft(int64_t(N) * 2);
    QByteArray Bytes(qsizetype(N) * 2, Qt::Uninitialized);
    ReadBuffer(Bytes.data(), int64_t(N) * 2);
    QString Result(N, Qt::Uninitialized);
    const uchar* Src = reinterpret_cast<const uchar*>(Bytes.constData());
    char16_t* Dst = reinterpret_cast<char16_t*>(Result.data());
    for (int32_t I = 0; I < N; ++I)
        Dst[I] = qFromLittleEndian<char16_t>(Src + 2 * I);
    return Result;
}

// The bytes are consumed as a whole before they are decoded, so a picture that cannot be decoded
// leaves the reader at the next value. The result is then a null image, as for an empty entry.
void TQLReader::ReadBitmap(QImage& ABitmap)
{
    const QByteArray Bytes = ReadAnsiBytes();
    ABitmap = QImage();
    if (Bytes.isEmpty())
        return;
    QImage Image;
    if (!Image.loadFromData(Bytes, "BMP")) {
        ReportPictureError(QStringLiteral("Ungültiges Bitmap (%1 Bytes) im Datenstrom").arg(Bytes.size()));
        return;
    }
    ABitmap = std::move(Image);
}

void TQLReader::ReadJpeg(QByteArray& AJpeg)
{
    QByteArray Bytes = ReadAnsiBytes();
    AJpeg.clear();
    if (Bytes.isEmpty())
        return;
    // The JPEG stays compressed and is not decoded here. Only the start marker FF D8 and a minimum
    // length are tested; data that fail are reported and leave AJpeg empty.
    if (Bytes.size() < 4 || uchar(Bytes[0]) != 0xFF || uchar(Bytes[1]) != 0xD8) {
        ReportPictureError(QStringLiteral("Ungültiges JPEG-Bild (%1 Bytes) im Datenstrom").arg(Bytes.size()));
        return;
    }
    AJpeg = std::move(Bytes);
}

// Reports an object whose class does not fit the place it was read for; the message names the id
// of the class that was found.
void TQLReader::CheckTyped(const std::unique_ptr<TObject>& AObject, bool AOk) const
{
    if (!AOk)
        throw EQLClassRead(Exception::Fmt(
            QStringLiteral("Fehler beim lesen eines Objects\r\nObjektklasse %d ist an dieser Stelle nicht erlaubt"),
            GetQLClassIDOf(AObject.get())));
}

namespace {
// Counts the nested reads of one reader and keeps the count right when an exception unwinds them.
// ReadObject and the list readers each take a level, so a list inside a list uses up two of the
// 400.
struct TDepthGuard {
    int& Depth;
    explicit TDepthGuard(int& ADepth) : Depth(ADepth)
    {
        if (++Depth > MaxObjectDepth) {
            // When a constructor throws, the destructor does not run, so the step is taken back
            // here.
            --Depth;
            throw EQLReadError(QStringLiteral("QLStream Error: objects nested too deeply"));
        }
    }
    ~TDepthGuard() { --Depth; }
};
}   // namespace

// Reads the class id and then the data that belong to it. A list already in AObject is reused and
// refilled when it has the right class, so pointers to it stay valid; other objects are always
// created anew. A nil id leaves AObject null. APrepare is handed on to the list readers or called
// here.
void TQLReader::ReadObject(std::unique_ptr<TObject>& AObject, const TPrepareRead& APrepare)
{
    TDepthGuard Guard(FDepth);
    const int16_t ID = ReadClassID();
    switch (ID) {
    case QLClassID_StringList: {
        // A list read into a fresh variable (an item of a list, a value) gets
        // a new string list; the stream says what the object is.
        if (!dynamic_cast<TStringListObject*>(AObject.get()))
            AObject = std::make_unique<TStringListObject>();
        auto* List = static_cast<TStringListObject*>(AObject.get());
        ReadAnsiStringList(*List, APrepare);
        return;
    }
    case QLClassID_Strings:
        // This id names strings that are read into an existing list by ReadAnsiStrings; as a
        // free-standing object it is refused.
        throw EQLClassRead(ObjectReadText(2));
    case QLClassID_List: {
        if (!dynamic_cast<TList*>(AObject.get()))
            AObject = std::make_unique<TList>();
        ReadList(*static_cast<TList*>(AObject.get()), APrepare);
        return;
    }
    case QLClassID_Nil:
        AObject.reset();
        return;
    default:
        break;
    }
    // The former object goes before the new one is made, so an unknown class leaves AObject null
    // and not with stale data.
    AObject.reset();
    std::unique_ptr<TObject> Created = CreateQLObject(ID);
    if (!dynamic_cast<TQLObject*>(Created.get()))
        throw EQLClassCreate(Exception::Fmt(
            QStringLiteral("Fehler beim erzeugen eines Objects\r\nObjektklasse %d wurde nicht registriert"), ID));
    AObject = std::move(Created);
    // Runs between creation and reading, the last moment to give the object something its Read
    // depends on. The items of a list are read without such a call.
    if (APrepare)
        APrepare(AObject.get());
    static_cast<TQLObject*>(AObject.get())->Read(*this);
}

void TQLReader::ReadList(std::unique_ptr<TList>& AList, const TPrepareRead& APrepare)
{
    // A missing list is created; a present one keeps its identity and gets new contents.
    if (!AList)
        AList = std::make_unique<TList>();
    ReadList(*AList, APrepare);
}

void TQLReader::ReadList(TList& AList, const TPrepareRead& APrepare)
{
    TDepthGuard Guard(FDepth);
    // The old items go first, before APrepare and before the count is read, so a failed read
    // leaves the list with just the items read so far.
    ClearNestedList(&AList);
    if (APrepare)
        APrepare(&AList);
    const int32_t N = ReadCount();
    CheckLeft(int64_t(N) * 2);   // every item takes at least its class id
    for (int32_t I = 0; I < N; ++I) {
        std::unique_ptr<TObject> Item;
        ReadObject(Item);
        AList.Add(std::move(Item));
    }
}

// Shared body of the two string readers: the strings with their count, then the objects with
// theirs. APrepareTarget is null for a plain string list that is no TObject, and APrepare is then
// skipped.
void TQLReader::ReadStringsBody(TStringList& AStrings, TObject* APrepareTarget, const TPrepareRead& APrepare)
{
    ClearNestedStrings(AStrings);
    if (APrepare && APrepareTarget)
        APrepare(APrepareTarget);
    // Objects are attached by index, so the strings must stay in stream
    // order until they are in; a sorted list is re-sorted afterwards.
    const bool WasSorted = AStrings.Sorted();
    // Sorting while adding would move strings to other indexes, and the objects would land on the
    // wrong ones.
    AStrings.SetSorted(false);
    try {
        const int32_t N = ReadCount();
        CheckLeft(N);   // every string takes at least its count byte
        for (int32_t I = 0; I < N; ++I)
            AStrings.Add(ReadAnsiString());
        // Number of leading strings that have an entry in the object part, nil entries included;
        // the strings behind them have no object. It can therefore not exceed the number of
        // strings.
        const int32_t M = ReadCount();
        if (M > N)
            throw EQLReadError(QStringLiteral("QLStream Error: more objects than strings"));
        for (int32_t I = 0; I < M; ++I) {
            std::unique_ptr<TObject> Item;
            ReadObject(Item);
            // Ownership passes to the list, which stores a plain pointer; from here on
            // ClearNestedStrings has to free it.
            AStrings.SetObjects(I, Item.release());
        }
    } catch (...) {
        // A half-read list is emptied with its objects and gets its sort state back before the
        // error goes on.
        ClearNestedStrings(AStrings);
        AStrings.SetSorted(WasSorted);
        throw;
    }
    AStrings.SetSorted(WasSorted);
}

// Strings and objects without the trailing flag byte; the list's own sort and duplicate settings
// are kept.
void TQLReader::ReadAnsiStrings(TStringList& AStrings, const TPrepareRead& APrepare)
{
    TDepthGuard Guard(FDepth);
    ReadStringsBody(AStrings, dynamic_cast<TObject*>(&AStrings), APrepare);
}

void TQLReader::ReadAnsiStringList(TStringList& AList, const TPrepareRead& APrepare)
{
    TDepthGuard Guard(FDepth);
    // The stream decides about sorting, not the list's former state, so the body must not restore
    // an old setting before the flags are known.
    AList.SetSorted(false);
    ReadStringsBody(AList, dynamic_cast<TObject*>(&AList), APrepare);
    const uint8_t Flags = ReadByte();
    // Counterpart of the flags in WriteAnsiStringList: the two low bits hold the rule for
    // duplicates, bit 4 the sorting. The value 6 means sorted with an error on duplicates; the
    // unused code 3 reads as ignore.
    switch (Flags & 3) {
    case 1: AList.SetDuplicates(TDuplicates::dupAccept); break;
    case 2: AList.SetDuplicates(TDuplicates::dupError); break;
    default: AList.SetDuplicates(TDuplicates::dupIgnore); break;
    }
    // Comes last, when the strings, their objects and the rule for duplicates are in place.
    AList.SetSorted((Flags & 4) != 0);
}

// Layout: a 16-bit Vid, the type byte, then the contents in the form of that type. The setters fix
// type and contents together; the Vid is stored after they succeeded, so an error in the contents
// leaves the former Vid unless the value was cleared.
void TQLReader::ReadQLValue(TQLValue& AValue)
{
    const int16_t Vid = ReadSmallint();
    const uint8_t Typ = ReadByte();
    // Empties the value, marks it as a buffer of length 0 and returns the exception for the caller
    // to throw.
    auto Unreadable = [&AValue](const QString& AMessage) {
        AValue.Clear();
        AValue.FTyp = vt_Buffer;
        return EQLValueRead(AMessage);
    };
    switch (Typ) {
    case vt_Buffer: {
        // The length is tested before reading, as the local array holds 12 bytes.
        const uint8_t Size = ReadByte();
        if (Size > 12)
            throw Unreadable(QStringLiteral("TValue Fehler Buffergröße > 12"));
        uint8_t Buf[12];
        ReadBuffer(Buf, Size);
        AValue.SetBuffer(Buf, Size);
        break;
    }
    case vt_Boolean: AValue.SetAsBoolean(ReadBoolean()); break;
    case vt_Shortint: AValue.SetAsShortint(ReadShortint()); break;
    case vt_Smallint: AValue.SetAsSmallint(ReadSmallint()); break;
    case vt_Longint: AValue.SetAsLongint(ReadLongint()); break;
    case vt_Int64: AValue.SetAsInt64(ReadInt64()); break;
    case vt_Byte: AValue.SetAsByte(ReadByte()); break;
    case vt_Word: AValue.SetAsWord(ReadWord()); break;
    case vt_Longword: AValue.SetAsLongword(ReadLongword()); break;
    case vt_Single: AValue.SetAsSingle(ReadSingle()); break;
    case vt_Double: AValue.SetAsDouble(ReadDouble()); break;
    case vt_Extended: AValue.SetAsExtended(ReadExtended()); break;
    case vt_Currency: AValue.SetAsCurrency(ReadCurrency()); break;
    case vt_DateTime: AValue.SetAsDateTime(ReadDateTime()); break;
    case vt_AnsiChar: AValue.SetAsAnsiChar(ReadAnsiChar()); break;
    case vt_AnsiString: AValue.SetAsAnsiString(ReadAnsiString()); break;
    case vt_Object:
    case vt_QLObject: {
        std::unique_ptr<TObject> Object;
        ReadObject(Object);
        // A stored list is a TObject but no TQLObject and is refused for this type. Null passes,
        // and the checked class makes the static cast below valid. Until release the local pointer
        // frees the object on an error.
        if (Typ == vt_QLObject) {
            if (Object && !dynamic_cast<TQLObject*>(Object.get()))
                CheckTyped(Object, false);
            AValue.SetAsQLObject(static_cast<TQLObject*>(Object.release()));
        } else {
            AValue.SetAsObject(Object.release());
        }
        break;
    }
    case vt_QLClassID: AValue.SetAsQLClassID(ReadSmallint()); break;
    default:
        throw Unreadable(Exception::Fmt(QStringLiteral("Der Variable mit dem Typ %s kann nicht gelesen werden"),
                                  QLValueTypName(vt_Buffer)));
    }
    AValue.SetVid(Vid);
}

// ============================================================ writer
TQLWriter::TQLWriter(TStream* AStream, int ABufSize) : TQLFiler(AStream, ABufSize) {}

// Last resort for bytes still buffered: an error can only be logged here. Code that has to know
// about a failed write calls FlushBuffer itself beforehand.
TQLWriter::~TQLWriter()
{
    try {
        FlushBuffer();
    } catch (const std::exception& E) {
        qWarning("QLStream: writing the rest of the buffer failed: %s", E.what());
    }
}

void TQLWriter::FlushBuffer()
{
    if (FBufPos > 0) {
        const int N = FBufPos;
        // Reset before the write, so that after a failed write the destructor does not send the
        // same bytes a second time.
        FBufPos = 0;
        FStream->WriteBuffer(FBuffer.get(), N);
    }
}

// Fills the buffer and empties it whenever it is full. A block of at least the buffer's size goes
// out directly, but only while nothing is buffered, since it would otherwise overtake earlier
// bytes.
void TQLWriter::WriteBuffer(const void* ABuf, int64_t ACount)
{
    const uint8_t* Src = static_cast<const uint8_t*>(ABuf);
    while (ACount > 0) {
        if (FBufPos == 0 && ACount >= FBufSize) {
            FStream->WriteBuffer(Src, ACount);
            return;
        }
        const int64_t N = std::min<int64_t>(ACount, FBufSize - FBufPos);
        std::memcpy(FBuffer.get() + FBufPos, Src, size_t(N));
        FBufPos += int(N);
        Src += N;
        ACount -= N;
        // Flushed as soon as it is full, so each call starts with at least one free place.
        if (FBufPos == FBufSize)
            FlushBuffer();
    }
}

template <typename T>
void TQLWriter::WriteLE(T AValue)
{
    uint8_t B[sizeof(T)];
    qToLittleEndian<T>(AValue, B);
    WriteBuffer(B, sizeof(T));
}

void TQLWriter::WriteBoolean(bool AValue) { WriteByte(AValue ? 1 : 0); }
void TQLWriter::WriteByte(uint8_t AValue)
{
    // The last free place is left to WriteBuffer, which flushes the full buffer; the short path
    // alone would leave it full.
    if (FBufPos < FBufSize - 1) {
        FBuffer[size_t(FBufPos++)] = AValue;
        return;
    }
    WriteBuffer(&AValue, 1);
}
void TQLWriter::WriteShortint(int8_t AValue) { WriteByte(uint8_t(AValue)); }
void TQLWriter::WriteAnsiChar(char AValue) { WriteByte(uint8_t(AValue)); }
void TQLWriter::WriteSmallint(int16_t AValue) { WriteLE<int16_t>(AValue); }
void TQLWriter::WriteWord(uint16_t AValue) { WriteLE<uint16_t>(AValue); }
void TQLWriter::WriteClassID(int16_t AValue) { WriteLE<int16_t>(AValue); }
void TQLWriter::WriteLongint(int32_t AValue) { WriteLE<int32_t>(AValue); }
void TQLWriter::WriteLongword(uint32_t AValue) { WriteLE<uint32_t>(AValue); }
void TQLWriter::WriteInt64(int64_t AValue) { WriteLE<int64_t>(AValue); }
void TQLWriter::WriteComp(int64_t AValue) { WriteLE<int64_t>(AValue); }
void TQLWriter::WriteCurrency(Currency AValue) { WriteLE<int64_t>(AValue.Value); }

void TQLWriter::WriteSingle(float AValue)
{
    uint32_t Bits;
    std::memcpy(&Bits, &AValue, 4);
    WriteLE<uint32_t>(Bits);
}

void TQLWriter::WriteDouble(double AValue)
{
    uint64_t Bits;
    std::memcpy(&Bits, &AValue, 8);
    WriteLE<uint64_t>(Bits);
}

void TQLWriter::WriteDateTime(TDateTime AValue) { WriteDouble(AValue); }

void TQLWriter::WriteExtended(TExtended AValue)
{
    uint8_t B[10];
    RtlExtended::ToBytes(AValue, B);
    WriteBuffer(B, 10);
}

// Counts below 128 take one byte, larger ones four with C0 marking the first: 200 is stored as C0
// 00 00 C8, where the single byte C8 would be taken for the start of the long form. Negative or
// larger counts throw before anything is written.
void TQLWriter::WriteCount(int64_t AValue)
{
    if (AValue < 0 || AValue > MaxCount)
        throw EQLWriteError(Exception::Fmt(QStringLiteral("QLStream Error: count %s out of range"),
                                           QString::number(AValue)));
    if (AValue < 128) {
        WriteByte(uint8_t(AValue));
        return;
    }
    const uint8_t B[4] = {uint8_t((AValue >> 24) | 0xC0), uint8_t((AValue >> 16) & 0xFF),
                          uint8_t((AValue >> 8) & 0xFF), uint8_t(AValue & 0xFF)};
    WriteBuffer(B, 4);
}

void TQLWriter::WriteAnsiBytes(const QByteArray& AValue)
{
    WriteCount(AValue.size());
    WriteBuffer(AValue.constData(), AValue.size());
}

// Characters are turned into Windows-1252 first, so the count written is that of the bytes stored.
void TQLWriter::WriteAnsiString(const QString& AValue) { WriteAnsiBytes(RtlWin1252::FromUnicode(AValue)); }

void TQLWriter::WriteUnicodeString(const QString& AValue)
{
    // Counts UTF-16 units, not characters; one outside the basic plane takes two.
    WriteCount(AValue.size());
    QByteArray Bytes(AValue.size() * 2, Qt::Uninitialized);
    uchar* Dst = reinterpret_cast<uchar*>(Bytes.data());
    const char16_t* Src = reinterpret_cast<const char16_t*>(AValue.constData());
    for (qsizetype I = 0; I < AValue.size(); ++I)
        qToLittleEndian<char16_t>(Src[I], Dst + 2 * I);
    WriteBuffer(Bytes.constData(), Bytes.size());
}

void TQLWriter::WriteBitmap(const QImage* ABitmap)
{
    // No picture is stored as count 0, which ReadBitmap turns back into a null image.
    if (!ABitmap || ABitmap->isNull()) {
        WriteCount(0);
        return;
    }
    // Encoded in memory first, because the length has to precede the bytes.
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (!ABitmap->save(&Buffer, "BMP"))
        throw EQLWriteError(QStringLiteral("QLStream Error: the bitmap could not be stored"));
    WriteAnsiBytes(Bytes);
}

void TQLWriter::WriteJpeg(const QByteArray& AJpeg) { WriteAnsiBytes(AJpeg); }

// Counterpart of ReadObject: the class id first, then the data. A null object consists of the id
// alone.
void TQLWriter::WriteObject(const TObject* AObject)
{
    const int16_t ID = GetQLClassIDOf(AObject);
    if (AObject && ID == QLClassID_Nil) {
        // Stored as nil as it always was, but never silently.
        Q_ASSERT_X(false, "QLClasses::TQLWriter::WriteObject", "class not registered: its data are lost");
        qWarning("QLStream: an object of the unregistered class %s is written as nil",
                 typeid(*AObject).name());
    }
    WriteClassID(ID);
    switch (ID) {
    case QLClassID_Nil: return;
    case QLClassID_StringList:
        WriteAnsiStringList(*static_cast<const TStringListObject*>(AObject));
        return;
    case QLClassID_List: WriteList(static_cast<const TList*>(AObject)); return;
    default: break;
    }
    // The id came from the object's exact class; this cast makes sure that the class has a Write
    // to call. At this point the id is already in the stream, so after the throw the output is
    // unusable.
    const auto* Object = dynamic_cast<const TQLObject*>(AObject);
    if (!Object)
        throw EQLWriteError(QStringLiteral("QLStream Error: a registered class is no TQLObject"));
    Object->Write(*this);
}

void TQLWriter::WriteList(const TList* AList)
{
    // A null list is stored like an empty one and is read back as an empty list.
    const int N = AList ? AList->Count() : 0;
    WriteCount(N);
    for (int I = 0; I < N; ++I)
        WriteObject(AList->Items(I));
}

void TQLWriter::WriteAnsiStrings(const TStringList& AStrings)
{
    const int N = AStrings.Count();
    WriteCount(N);
    // Ends as the index of the last string with an object, plus one. Of five strings with objects
    // at 0 and 2, M is 3: the objects of 0, 1 and 2 are written, the one of 1 as nil, and nothing
    // for 3 and 4.
    int M = 0;
    for (int I = 0; I < N; ++I) {
        WriteAnsiString(AStrings.Strings(I));
        if (AStrings.Objects(I))
            M = I + 1;
    }
    WriteCount(M);
    for (int I = 0; I < M; ++I)
        WriteObject(static_cast<const TObject*>(AStrings.Objects(I)));
}

// Adds one byte behind the strings with the rule for duplicates and the sort state; sorted with
// accepted duplicates gives 1 + 4 = 5.
void TQLWriter::WriteAnsiStringList(const TStringList& AList)
{
    WriteAnsiStrings(AList);
    uint8_t Flags = 0;
    switch (AList.Duplicates()) {
    case TDuplicates::dupIgnore: Flags = 0; break;
    case TDuplicates::dupAccept: Flags = 1; break;
    case TDuplicates::dupError: Flags = 2; break;
    }
    if (AList.Sorted())
        Flags |= 4;
    WriteByte(Flags);
}

void TQLWriter::WriteQLValue(const TQLValue& AValue)
{
    // Refused before the first byte goes out, because ReadQLValue has no case for such a type and
    // could not find the end of the value.
    if (AValue.Typ() == vt_None || AValue.Typ() > vt_QLClassID)
        throw EQLValueWrite(Exception::Fmt(QStringLiteral("Der Variable mit dem Typ %s kann nicht gespeichert werden"),
                                           QLValueTypName(AValue.Typ())));
    WriteSmallint(AValue.Vid());
    WriteByte(AValue.Typ());
    const auto& V = AValue.FValue;
    switch (AValue.Typ()) {
    case vt_Buffer:
        WriteByte(AValue.BufSize());
        WriteBuffer(V.Buf, AValue.BufSize());
        break;
    case vt_Boolean: WriteBoolean(V.B); break;
    case vt_Shortint: WriteShortint(V.I8); break;
    case vt_Smallint: WriteSmallint(V.I16); break;
    case vt_Longint: WriteLongint(V.I32); break;
    case vt_Int64: WriteInt64(V.I64); break;
    case vt_Byte: WriteByte(V.U8); break;
    case vt_Word: WriteWord(V.U16); break;
    case vt_Longword: WriteLongword(V.U32); break;
    case vt_Single: WriteSingle(V.F32); break;
    case vt_Double: WriteDouble(V.F64); break;
    case vt_Extended: WriteExtended(V.F80); break;
    // The raw amount in 1/10000 is stored, so 12.34 goes out as the integer 123400 and suffers no
    // rounding.
    case vt_Currency: WriteInt64(V.I64); break;
    case vt_DateTime: WriteDouble(V.F64); break;
    case vt_AnsiChar: WriteAnsiChar(V.C); break;
    case vt_AnsiString: WriteAnsiString(AValue.FString); break;
    case vt_Object:
    case vt_QLObject: WriteObject(V.Obj); break;
    case vt_QLClassID: WriteSmallint(V.I16); break;
    default: break;
    }
}

// ============================================================ values
QString QLValueTypName(TQLValueTyp ATyp)
{
    // Codes beyond the table are shown as their number, so that error texts work for a damaged
    // type too.
    if (ATyp <= vt_QLClassID)
        return QString::fromLatin1(ValueTypNames[ATyp]);
    return QString::number(int(ATyp));
}

// An object held by the value is not deleted; just the pointer is dropped.
void TQLValue::Clear()
{
    FVid = 0;
    FTyp = vt_None;
    FString.clear();
    std::memset(&FValue, 0, sizeof(FValue));
    FBufSize = 0;
}

// A flat copy: with an object type both values point to the same object afterwards. Clone of the
// value shares it in the same way.
void TQLValue::Assign(const TQLValue& ASource)
{
    FVid = ASource.FVid;
    FTyp = ASource.FTyp;
    FString = ASource.FString;
    FValue = ASource.FValue;
    FBufSize = ASource.FBufSize;
}

std::unique_ptr<TQLValue> TQLValue::Clone() const
{
    auto Result = std::make_unique<TQLValue>();
    Result->Assign(*this);
    return Result;
}

// First step of the setters: drops the former contents and zeroes the whole union, so that no
// bytes of an earlier, longer type remain. The Vid is kept, unlike in Clear.
void TQLValue::Set(TQLValueTyp ATyp)
{
    FString.clear();
    FBufSize = 0;
    std::memset(&FValue, 0, sizeof(FValue));
    FTyp = ATyp;
}

void TQLValue::ConvertError(TQLValueTyp ATarget) const
{
    throw EQLValueConvert(Exception::Fmt(QStringLiteral("Der Typ %s kann nicht in den Typ %s konvertiert werden"),
                                         QLValueTypName(FTyp), QLValueTypName(ATarget)));
}

void TQLValue::SetBuffer(const void* ABuf, int ASize)
{
    // Tested before Set, so a refused size leaves the value as it was.
    if (ASize > 12 || ASize < 0)
        throw EQLValue(QStringLiteral("TValue Fehler Buffergröße > 12"));
    Set(vt_Buffer);
    if (ASize > 0)
        std::memcpy(FValue.Buf, ABuf, size_t(ASize));
    FBufSize = uint8_t(ASize);
}

void TQLValue::GetBuffer(void* ABuf, int ASize) const
{
    // The size must match the stored one exactly; neither part of a buffer nor a longer one is
    // handed out.
    if (FTyp != vt_Buffer || FBufSize != ASize)
        ConvertError(vt_Buffer);
    if (ASize > 0)
        std::memcpy(ABuf, FValue.Buf, size_t(ASize));
}

namespace {
// Amount in 1/10000 to a whole number, halves to even.
int64_t CurrencyToInt(int64_t ARaw)
{
    // The division cuts towards zero and the remainder carries the sign. 25000 gives 2 with a half
    // over and stays 2, 35000 gives 3 with a half over and becomes 4, and -35000 becomes -4.
    int64_t Q = ARaw / 10000;
    const int64_t R = ARaw % 10000;
    const int64_t AbsR = R < 0 ? -R : R;
    if (AbsR > 5000 || (AbsR == 5000 && (Q & 1)))
        Q += R < 0 ? -1 : 1;
    return Q;
}
}   // namespace

// Common base of the integer getters. ATarget does not limit the result; it chooses how a string
// is parsed and which type an error names. Characters, dates, buffers, objects and class ids are
// not converted.
int64_t TQLValue::IntegerValue(TQLValueTyp ATarget) const
{
    switch (FTyp) {
    case vt_Boolean: return FValue.B ? 1 : 0;
    case vt_Shortint: return FValue.I8;
    case vt_Smallint: return FValue.I16;
    case vt_Longint: return FValue.I32;
    case vt_Int64: return FValue.I64;
    case vt_Byte: return FValue.U8;
    case vt_Word: return FValue.U16;
    case vt_Longword: return FValue.U32;
    case vt_Single: return RtlMath::Round64(FValue.F32);
    case vt_Double: return RtlMath::Round64(FValue.F64);
    case vt_Extended: return RtlMath::Round64(double(FValue.F80));
    case vt_Currency: return CurrencyToInt(FValue.I64);
    case vt_AnsiString:
        // An unsigned 32-bit number can exceed the signed 32-bit range, so it is parsed with 64
        // bits like Int64.
        if (ATarget == vt_Int64 || ATarget == vt_Longword)
            return StrToInt64(FString);
        return StrToInt(FString);
    default: ConvertError(ATarget);
    }
}

// Accepts the same source types as IntegerValue. A date is refused here and is handled by AsDouble
// alone.
double TQLValue::FloatValue(TQLValueTyp ATarget) const
{
    switch (FTyp) {
    case vt_Boolean: return FValue.B ? 1.0 : 0.0;
    case vt_Shortint: return FValue.I8;
    case vt_Smallint: return FValue.I16;
    case vt_Longint: return FValue.I32;
    case vt_Int64: return double(FValue.I64);
    case vt_Byte: return FValue.U8;
    case vt_Word: return FValue.U16;
    case vt_Longword: return FValue.U32;
    case vt_Single: return FValue.F32;
    case vt_Double: return FValue.F64;
    case vt_Extended: return double(FValue.F80);
    case vt_Currency: return double(FValue.I64) / 10000.0;
    case vt_AnsiString: return StrToFloat(FString);
    default: ConvertError(ATarget);
    }
}

// Numbers are true when they are not 0. Characters and strings must be exactly '1' or '0', "Ja" or
// "Nein", in this spelling; anything else is a conversion error and not false.
bool TQLValue::AsBoolean() const
{
    switch (FTyp) {
    case vt_Boolean: return FValue.B;
    case vt_Shortint: case vt_Smallint: case vt_Longint: case vt_Int64:
    case vt_Byte: case vt_Word: case vt_Longword:
        return IntegerValue(vt_Int64) != 0;
    // Tests the raw amount: 0.25 is stored as 2500 and counts as true, while a conversion to a
    // whole number would round it to 0.
    case vt_Currency: return FValue.I64 != 0;
    case vt_Single: return FValue.F32 != 0.0f;
    case vt_Double: return FValue.F64 != 0.0;
    case vt_Extended: return FValue.F80 != 0.0L;
    case vt_AnsiChar:
        if (FValue.C == '1') return true;
        if (FValue.C == '0') return false;
        break;
    case vt_AnsiString:
        if (FString == QLatin1String("Ja")) return true;
        if (FString == QLatin1String("Nein")) return false;
        break;
    default: break;
    }
    ConvertError(vt_Boolean);
}

// The narrow getters cut the 64-bit value to their width without a range check: AsByte of 300
// gives 44.
int8_t TQLValue::AsShortint() const { return int8_t(IntegerValue(vt_Shortint)); }
int16_t TQLValue::AsSmallint() const { return int16_t(IntegerValue(vt_Smallint)); }
int32_t TQLValue::AsLongint() const { return int32_t(IntegerValue(vt_Longint)); }
int64_t TQLValue::AsInt64() const { return IntegerValue(vt_Int64); }
uint8_t TQLValue::AsByte() const { return uint8_t(IntegerValue(vt_Byte)); }
uint16_t TQLValue::AsWord() const { return uint16_t(IntegerValue(vt_Word)); }
uint32_t TQLValue::AsLongword() const { return uint32_t(IntegerValue(vt_Longword)); }
float TQLValue::AsSingle() const { return float(FloatValue(vt_Single)); }
TExtended TQLValue::AsExtended() const
{
    // An extended value is returned untouched; the way through FloatValue would cut it to double
    // precision.
    return FTyp == vt_Extended ? FValue.F80 : TExtended(FloatValue(vt_Extended));
}

double TQLValue::AsDouble() const
{
    // The only float getter that accepts a date, as its number of days.
    if (FTyp == vt_DateTime)
        return FValue.F64;
    return FloatValue(vt_Double);
}

// Results are in units of 1/10000. Integers are scaled exactly; floats and strings are scaled
// first and rounded afterwards, so 1.5 becomes 15000.
Currency TQLValue::AsCurrency() const
{
    switch (FTyp) {
    case vt_Boolean: return Currency::FromRaw(FValue.B ? 10000 : 0);
    case vt_Shortint: case vt_Smallint: case vt_Longint: case vt_Int64:
    case vt_Byte: case vt_Word: case vt_Longword: {
        int64_t Raw;
        // Scaling by 10000 can leave the 64-bit range; such an amount is reported as a conversion
        // error and does not wrap around.
        if (__builtin_mul_overflow(IntegerValue(vt_Currency), int64_t(10000), &Raw))
            ConvertError(vt_Currency);
        return Currency::FromRaw(Raw);
    }
    case vt_Single: return Currency::FromRaw(RtlMath::Round64(double(FValue.F32) * 10000.0));
    case vt_Double: return Currency::FromRaw(RtlMath::Round64(FValue.F64 * 10000.0));
    case vt_Extended: return Currency::FromRaw(RtlMath::Round64(double(FValue.F80 * 10000.0L)));
    case vt_Currency: return Currency::FromRaw(FValue.I64);
    case vt_AnsiString: return Currency::FromRaw(RtlMath::Round64(StrToFloat(FString) * 10000.0));
    default: ConvertError(vt_Currency);
    }
}

// Int64 and Double are taken as a number of days. The other number types are refused, though the
// integer and float getters would convert them.
TDateTime TQLValue::AsDateTime() const
{
    switch (FTyp) {
    case vt_Int64: return double(FValue.I64);
    case vt_Double: case vt_DateTime: return FValue.F64;
    case vt_AnsiString: return StrToDateTime(FString);
    default: ConvertError(vt_DateTime);
    }
}

char TQLValue::AsAnsiChar() const
{
    switch (FTyp) {
    case vt_Boolean: return FValue.B ? '1' : '0';
    case vt_AnsiChar: return FValue.C;
    case vt_AnsiString:
        // A string converts only when it is exactly one UTF-16 unit long; an empty one is an
        // error.
        if (FString.size() == 1)
            return RtlWin1252::FromUnicodeChar(FString.at(0));
        break;
    default: break;
    }
    ConvertError(vt_AnsiChar);
}

QString TQLValue::AsAnsiString() const
{
    switch (FTyp) {
    case vt_Boolean: return FValue.B ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case vt_Shortint: case vt_Smallint: case vt_Longint: case vt_Int64:
    case vt_Byte: case vt_Word: case vt_Longword:
        return QString::number(IntegerValue(vt_Int64));
    case vt_Single: return FloatToStr(FValue.F32);
    case vt_Double: return FloatToStr(FValue.F64);
    case vt_Extended: return FloatToStr(double(FValue.F80));
    case vt_Currency: return FloatToStr(double(FValue.I64) / 10000.0);
    // The text shows the parts that are there: 0 gives an empty string, 0.5 just the time
    // 12:00:00, a whole number just the date, and anything else both. A moment at midnight
    // therefore shows no time.
    case vt_DateTime: {
        const double D = FValue.F64;
        if (D == 0.0)
            return QString();
        if (std::fabs(D) < 1.0)
            return FormatDateTime(QStringLiteral("hh:nn:ss"), D);
        if (RtlMath::Frac(D) == 0.0)
            return FormatDateTime(QStringLiteral("dd.mm.yyyy"), D);
        return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), D);
    }
    case vt_AnsiChar: return QString(RtlWin1252::ToUnicodeChar(uchar(FValue.C)));
    case vt_AnsiString: return FString;
    default: ConvertError(vt_AnsiString);
    }
}

// For the two object types the stored pointer is returned and stays shared with the value. A class
// id creates a new object at each call, which belongs to the caller and has not been initialised.
TObject* TQLValue::AsObject() const
{
    switch (FTyp) {
    case vt_Object: case vt_QLObject: return FValue.Obj;
    case vt_QLClassID: return CreateQLObject(FValue.I16).release();
    default: ConvertError(vt_Object);
    }
}

TQLObject* TQLValue::AsQLObject() const
{
    switch (FTyp) {
    case vt_Object:
        // A stored null is a valid answer; an object of another class falls through to the
        // conversion error.
        if (auto* Object = dynamic_cast<TQLObject*>(FValue.Obj); Object || !FValue.Obj)
            return Object;
        break;
    case vt_QLObject: return static_cast<TQLObject*>(FValue.Obj);
    case vt_QLClassID:
        // RegisterQLClass accepts only positive ids, so others are not looked up. The new object
        // belongs to the caller and, unlike that of AsObject, is initialised.
        if (FValue.I16 > 0) {
            std::unique_ptr<TObject> Created = CreateQLObject(FValue.I16);
            if (auto* Object = dynamic_cast<TQLObject*>(Created.get())) {
                Created.release();
                Object->Init();
                return Object;
            }
        }
        break;
    default: break;
    }
    ConvertError(vt_QLObject);
}

int16_t TQLValue::AsQLClassID() const
{
    switch (FTyp) {
    // Gives the nil id for a null object and for one whose class is not registered.
    case vt_Object: case vt_QLObject: return GetQLClassIDOf(FValue.Obj);
    case vt_QLClassID: return FValue.I16;
    default: ConvertError(vt_QLClassID);
    }
}

void TQLValue::SetAsBoolean(bool AValue) { Set(vt_Boolean); FValue.B = AValue; }
void TQLValue::SetAsShortint(int8_t AValue) { Set(vt_Shortint); FValue.I8 = AValue; }
void TQLValue::SetAsSmallint(int16_t AValue) { Set(vt_Smallint); FValue.I16 = AValue; }
void TQLValue::SetAsLongint(int32_t AValue) { Set(vt_Longint); FValue.I32 = AValue; }
void TQLValue::SetAsInt64(int64_t AValue) { Set(vt_Int64); FValue.I64 = AValue; }
void TQLValue::SetAsByte(uint8_t AValue) { Set(vt_Byte); FValue.U8 = AValue; }
void TQLValue::SetAsWord(uint16_t AValue) { Set(vt_Word); FValue.U16 = AValue; }
void TQLValue::SetAsLongword(uint32_t AValue) { Set(vt_Longword); FValue.U32 = AValue; }
void TQLValue::SetAsSingle(float AValue) { Set(vt_Single); FValue.F32 = AValue; }
void TQLValue::SetAsDouble(double AValue) { Set(vt_Double); FValue.F64 = AValue; }
void TQLValue::SetAsExtended(TExtended AValue) { Set(vt_Extended); FValue.F80 = AValue; }
void TQLValue::SetAsCurrency(Currency AValue) { Set(vt_Currency); FValue.I64 = AValue.Value; }
void TQLValue::SetAsDateTime(TDateTime AValue) { Set(vt_DateTime); FValue.F64 = AValue; }
void TQLValue::SetAsAnsiChar(char AValue) { Set(vt_AnsiChar); FValue.C = AValue; }
void TQLValue::SetAsAnsiString(const QString& AValue) { Set(vt_AnsiString); FString = AValue; }
// Only the pointer is kept. Setting another value later does not delete the object, so its owner
// has to be settled outside these setters.
void TQLValue::SetAsObject(TObject* AValue) { Set(vt_Object); FValue.Obj = AValue; }
void TQLValue::SetAsQLObject(TQLObject* AValue) { Set(vt_QLObject); FValue.Obj = AValue; }
void TQLValue::SetAsQLClassID(int16_t AValue) { Set(vt_QLClassID); FValue.I16 = AValue; }

// ========================================================= nested lists
void ClearNestedStrings(TStringList& AStrings)
{
    for (int I = 0; I < AStrings.Count(); ++I) {
        auto* Object = static_cast<TObject*>(AStrings.Objects(I));
        // The place is emptied before the object goes, so the list never holds a pointer to a
        // deleted object.
        AStrings.SetObjects(I, nullptr);
        delete Object;   // a nested string list frees its own objects
    }
    AStrings.Clear();
}

void ClearNestedList(TList* AList)
{
    if (AList)
        AList->Clear();   // items are owned; nested lists free their items
}

void FreeNestedList(std::unique_ptr<TList>& AList) { AList.reset(); }

// ============================================================ files
namespace {
// False without an application object too, as in a plain tool, so that no events are processed
// there.
bool IsGuiThread()
{
    QCoreApplication* App = QCoreApplication::instance();
    return App && QThread::currentThread() == App->thread();
}

// Waits for about AWaitMs. In the GUI thread events are processed meanwhile so that windows stay
// alive, which means that other program code, even another save, may run inside this call. A wait
// of 0 normally still makes one round.
void RetryWait(int AWaitMs)
{
    QElapsedTimer Timer;
    Timer.start();
    const bool Gui = IsGuiThread();
    while (Timer.elapsed() <= AWaitMs) {
        if (Gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Saves in progress, so that a save started again from the event processing
// of a retry wait cannot write the same file at the same time.
QMutex& SavesLock()
{
    static QMutex M;
    return M;
}
QSet<QString>& Saves()
{
    static QSet<QString> S;
    return S;
}

// Marks a file as being saved for as long as the guard lives. The key is the absolute path, so a
// relative and a full name of the same file meet. A second save of it fails at once; waiting could
// hang when it was started from within the first.
class TSaveGuard {
public:
    explicit TSaveGuard(const QString& AFileName)
        : FKey(QFileInfo(AFileName).absoluteFilePath())
    {
        QMutexLocker L(&SavesLock());
        // The throw leaves the constructor before the key is inserted and no destructor runs, so
        // the entry of the running save stays.
        if (Saves().contains(FKey))
            throw EQLFileBusy(Exception::Fmt(QStringLiteral("Die Datei \"%s\" wird gerade gespeichert."), AFileName));
        Saves().insert(FKey);
    }
    ~TSaveGuard()
    {
        QMutexLocker L(&SavesLock());
        Saves().remove(FKey);
    }

private:
    QString FKey;
};

// At least two digits: number 1 of "a.dat" is "a.dat.bak01", number 100 is "a.dat.bak100".
QString BackupName(const QString& AFileName, int ANumber)
{
    return AFileName + QStringLiteral(".bak") + QStringLiteral("%1").arg(ANumber, 2, 10, QLatin1Char('0'));
}

[[noreturn]] void RaiseWriteFailed(const QString& AFileName, const QString& AReason = QString())
{
    QString Text = Exception::Fmt(
        QStringLiteral("Die Datei \"%s\" konnte nicht auf den Datenträger geschrieben werden."), AFileName);
    if (!AReason.isEmpty())
        Text += QStringLiteral("\r\n") + AReason;
    throw EWriteError(Text);
}


// The new version is written beside the file under a fixed name, so that a
// save killed midway leaves only that scratch file behind, which the next
// save takes over. Writers of the same file meet on its lock; the check of
// the inode catches the case that the writer before us renamed it away
// while we waited.
std::unique_ptr<TFileStream> OpenScratch(const QString& AScratch)
{
    const QByteArray Native = QFile::encodeName(AScratch);
    for (;;) {
        // NewOnly never truncates a file that another writer has just made. When the creation
        // fails but the file exists by now, that writer was faster and its file is used.
        if (!QFileInfo::exists(AScratch)) {
            QFile Create(AScratch);
            if (!Create.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(AScratch))
                throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                                   AScratch, SysErrorText(Create.errorString())));
        }
        std::unique_ptr<TFileStream> Stream;
        try {
            Stream = OpenFileStreamRetry(AScratch, fmOpenReadWrite | fmShareExclusive);
        } catch (const EFOpenError&) {
            // The scratch file vanished while we waited, renamed or removed by the writer before
            // us, so a new one is made. When it is still there, it is really in use and the error
            // goes on.
            if (!QFileInfo::exists(AScratch))
                continue;
            throw;
        }
        struct stat Held, Named;
        // Compares the open file with the one the name stands for now. If they differ, our lock is
        // on a file that already serves as somebody's finished version; writing would destroy it.
        // The stream is then closed and the loop begins again.
        if (::fstat(Stream->File().handle(), &Held) == 0 && ::stat(Native.constData(), &Named) == 0 &&
            Held.st_ino == Named.st_ino && Held.st_dev == Named.st_dev)
            return Stream;
    }
}

QString ScratchName(const QString& AFileName)
{
    const QFileInfo Info(AFileName);
    // short enough for any name the file itself may have
    return Info.path() + QLatin1Char('/') + Info.fileName().left(200) + QStringLiteral(".~tmp");
}

// Replaces the file as a whole: written completely beside it, on the disk,
// then renamed over it. A crash at any point leaves the old or the new file;
// the new one is on the disk only once the caller has synced the folder.
void WriteObjectToFile(const TQLObject* AObject, const QString& AFileName, int ABufSize)
{
    // Readers and writers of the old file keep it locked while they use it.
    std::unique_ptr<TFileStream> Old;
    // Held open to the end of the function. A file that is in use makes the save fail here, before
    // the scratch file is touched.
    if (QFileInfo::exists(AFileName))
        Old = OpenQLFile(AFileName, TQLFileMode::fmRead);
    const QString Scratch = ScratchName(AFileName);
    std::unique_ptr<TFileStream> File = OpenScratch(Scratch);
    try {
        try {
            // The scratch file may still hold the rest of an interrupted save.
            File->SetSize(0);
            AObject->WriteToStream(File.get(), ABufSize);
            File->SetSize(File->Position());
        } catch (const EWriteError&) {
            // the stream's own text names neither the file nor the cause
            RaiseWriteFailed(AFileName, SysErrorText(File->File().errorString()));
        }
        // a full disk shows here, not silently when the file closes
        if (!File->Flush())
            RaiseWriteFailed(AFileName, SysErrorMessage(errno));
        // The rename puts a new file in the place of the old one, so the old permission bits are
        // copied over; otherwise each save would reset them.
        struct stat OldStat;
        if (Old && ::fstat(Old->File().handle(), &OldStat) == 0)
            ::fchmod(File->File().handle(), OldStat.st_mode & 07777);
        // Replaces the name in one step, and only after the data were flushed, so that the name
        // never stands for a partly written file.
        if (::rename(QFile::encodeName(Scratch).constData(), QFile::encodeName(AFileName).constData()) != 0)
            RaiseWriteFailed(AFileName, SysErrorMessage(errno));
    } catch (...) {
        // Done while our lock still holds. A writer waiting for this file notices by the inode
        // check that it is gone and starts with a new one.
        QFile::remove(Scratch);
        throw;
    }
}

// Where the file system has no hard links the backup is a copy. QFile::copy
// would leave its "qt_temp.XXXXXX" behind when cut off, a name nothing
// knows; this copy is written under the backup's scratch name, which the
// next backup of the file takes over, and gets the backup's name only whole.
bool CopyBackup(const QString& AFileName, const QString& ABackup)
{
    const int In = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (In < 0)
        return false;
    const QString Scratch = ScratchName(ABackup);
    const QByteArray ScratchNative = QFile::encodeName(Scratch);
    struct stat St;
    // The copy gets the permissions of the original, less what the umask takes away; 0644 applies
    // when they cannot be read.
    const mode_t Mode = ::fstat(In, &St) == 0 ? St.st_mode & 07777 : 0644;
    const int Out = ::open(ScratchNative.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Mode);
    bool Ok = Out >= 0;
    char Block[65536];
    while (Ok) {
        const ssize_t Got = ::read(In, Block, sizeof Block);
        // A read cut short by a signal is no error and is repeated.
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0) {
            // 0 is the regular end of the file, a negative number an error.
            Ok = Got == 0;
            break;
        }
        // write may take less than asked. With 65536 bytes read and 40000 accepted, the next round
        // sends the remaining 25536.
        for (ssize_t Done = 0; Ok && Done < Got;) {
            const ssize_t Put = ::write(Out, Block + Done, size_t(Got - Done));
            if (Put < 0 && errno == EINTR)
                continue;
            Ok = Put > 0;
            Done += Ok ? Put : 0;
        }
    }
    // The copy must be on the disk before it gets the backup's name, since the main file is
    // replaced right afterwards. Errors may also show at closing, so that counts as well.
    Ok = Ok && ::fsync(Out) == 0;
    if (Out >= 0 && ::close(Out) != 0)
        Ok = false;
    ::close(In);
    if (Ok && RtlRename::Rename(Scratch, ABackup))
        return true;
    ::unlink(ScratchNative.constData());
    return false;
}

// The backup is a second name of the intact old file (a copy where the file
// system has no hard links); the main name is only ever replaced whole.
bool MakeBackup(const QString& AFileName, const QString& ABackup)
{
    // The link shares the data of the old file. This works as a backup only because a save renames
    // a new file over the main name; writing into the old file would change both names.
    if (::link(QFile::encodeName(AFileName).constData(), QFile::encodeName(ABackup).constData()) == 0)
        return true;
    return CopyBackup(AFileName, ABackup);
}
}   // namespace

std::unique_ptr<TFileStream> OpenFileStreamRetry(const QString& AFileName, uint16_t AMode, int ATries,
                                                 int AWaitMs)
{
    // Opens the file and takes an exclusive lock on it, for reading too, and repeats both until
    // ATries attempts have failed. With three tries there are two waits between them, and the last
    // error is passed on. The lock goes when the stream is closed.
    int Failures = 0;
    for (;;) {
        try {
            auto Stream = std::make_unique<TFileStream>(AFileName, AMode);
            const int Fd = Stream->File().handle();
            // Does not block: a lock held elsewhere becomes an EFOpenError, which the catch below
            // treats like a failed open, so waiting and giving up lie in one place.
            if (Fd >= 0 && ::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
                const int Err = errno;
                throw EFOpenError(Exception::Fmt(
                    QStringLiteral("Datei \"%s\" kann nicht geöffnet werden.\r\n%s"), AFileName,
                    Err == EWOULDBLOCK ? QStringLiteral("Die Datei wird von einem anderen Prozess verwendet.")
                                       : SysErrorMessage(Err)));
            }
            return Stream;
        } catch (const EFOpenError&) {
            if (++Failures >= ATries)
                throw;
        }
        RetryWait(AWaitMs);
    }
}

std::unique_ptr<TFileStream> OpenQLFile(const QString& AFileName, TQLFileMode AMode)
{
    // Reading never creates a file; a missing name or a folder is reported at once, without
    // retries.
    if (AMode == TQLFileMode::fmRead) {
        if (!QFileInfo(AFileName).isFile())
            throw Exception(Exception::Fmt(QStringLiteral("Datei Existiert nicht\r\n\"%s\""), AFileName));
        return OpenFileStreamRetry(AFileName, fmOpenRead | fmShareExclusive);
    }
    if (!QFileInfo::exists(AFileName)) {
        // Create it empty without ever truncating a file that appeared in
        // the meantime; the locked open below does the rest.
        QFile Create(AFileName);
        // A failure counts only when the file is still missing; if another process made it in the
        // meantime, that one is opened.
        if (!Create.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(AFileName))
            throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                               AFileName, SysErrorText(Create.errorString())));
    }
    // Read-write also for writing: the run-time layer's write-only open
    // truncates, which must never happen before the lock is ours.
    return OpenFileStreamRetry(AFileName, fmOpenReadWrite | fmShareExclusive);
}

// ============================================================ TQLObject
int16_t TQLObject::QLClassID() const { return GetQLClassIDOf(this); }

// For a new object: default values first, then the setup that builds on them. Read ends with the
// same setup, so state derived in DoSetup is right for new and for loaded objects.
TQLObject* TQLObject::Init()
{
    DoInit();
    DoSetup();
    return this;
}

TQLObject* TQLObject::Setup()
{
    DoSetup();
    return this;
}

// DoRead must take exactly the bytes that DoWrite stored, because the next object in the stream
// begins right behind them.
TQLObject* TQLObject::Read(TQLReader& AReader)
{
    DoRead(AReader);
    DoSetup();
    return this;
}

TQLObject* TQLObject::Write(TQLWriter& AWriter) const
{
    DoWrite(AWriter);
    // Returns the object itself for chained calls, without its const.
    return const_cast<TQLObject*>(this);
}

TQLObject* TQLObject::ReadFromStream(TStream* AStream, int ABufSize)
{
    // When the reader goes out of scope it sets the stream back behind the object's last byte, so
    // that several objects can be read one after another.
    TQLReader Reader(AStream, ABufSize);
    Read(Reader);
    return this;
}

TQLObject* TQLObject::ReadFromFile(const QString& AFileName, int ABufSize)
{
    // The lock is held until the whole object is read, so a save of the same file cannot replace
    // it in between.
    std::unique_ptr<TFileStream> File = OpenQLFile(AFileName, TQLFileMode::fmRead);
    return ReadFromStream(File.get(), ABufSize);
}

const TQLObject* TQLObject::WriteToStream(TStream* AStream, int ABufSize) const
{
    TQLWriter Writer(AStream, ABufSize);
    Write(Writer);
    // Flushed explicitly so that a write error reaches the caller; the writer's destructor would
    // only log it.
    Writer.FlushBuffer();
    return this;
}

const TQLObject* TQLObject::WriteToFile(const QString& AFileName, int ABufSize) const
{
    // Replaces the file without a backup. The guard covers the sync of the folder as well, because
    // the new name is not secured on the disk before that.
    TSaveGuard Guard(AFileName);
    WriteObjectToFile(this, AFileName, ABufSize);
    if (QString Reason; !RtlSaveFile::SyncFolderOf(AFileName, &Reason))
        RaiseWriteFailed(AFileName, Reason);
    return this;
}

// Like WriteToFile, but the old version keeps a second name until the new one is secured on the
// disk. The order is: backup, replacement, sync of the folder, removal of the backup.
const TQLObject* TQLObject::WriteToFileSafety(const QString& AFileName, int ABufSize) const
{
    TSaveGuard Guard(AFileName);
    int N = 1;
    while (QFileInfo::exists(BackupName(AFileName, N)))
        ++N;
    const QString Backup = BackupName(AFileName, N);
    const bool Existed = QFileInfo::exists(AFileName);
    // Without a backup the save does not begin, and the main file is unchanged.
    if (Existed && !MakeBackup(AFileName, Backup))
        throw EFCreateError(Exception::Fmt(
            QStringLiteral("Die Sicherung \"%s\" der Datei \"%s\" konnte nicht angelegt werden."), Backup, AFileName));
    // A failed save leaves its backup, and the next one takes the next free
    // number: older backups may be the last intact copies of a file that
    // was damaged, and a photographer's own copy may bear such a name.
    WriteObjectToFile(this, AFileName, ABufSize);
    // A new name the disk may not keep is no save: after a power cut the old
    // file could come back while the caller went on as if it were replaced
    // (and let go of what only the old file names). The old file takes its
    // name back, so that the disk holds what the failure says.
    if (QString Reason; !RtlSaveFile::SyncFolderOf(AFileName, &Reason)) {
        // Moves the backup over the new file, which uses the backup up, and syncs the folder once
        // more. The caller gets the error even when this succeeds.
        if (Existed && ::rename(QFile::encodeName(Backup).constData(), QFile::encodeName(AFileName).constData()) == 0)
            RtlSaveFile::SyncFolderOf(AFileName);
        RaiseWriteFailed(AFileName, Reason);
    }
    if (Existed)
        QFile::remove(Backup);
    return this;
}

// Writes a dated copy named like "Foto 1 20240131.dat" and thins out older ones. The digit is a
// generation: of each generation the nine entries nearest the end of the listing stay, and surplus
// ones move up to the next or are deleted. AFileName gives just folder, base name and extension;
// the file itself is not written.
const TQLObject* TQLObject::WriteBackup(const QString& AFileName, int ABufSize) const
{
    const QFileInfo Info(AFileName);
    const QString Folder = Info.path() + QLatin1Char('/');
    const QString Name = Info.fileName();
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString Ext = Dot >= 0 ? Name.mid(Dot) : QString();
    const QString Base = Dot >= 0 ? Name.left(Dot) : Name;
    auto BackupOf = [&](int AGeneration, const QString& ADate) {
        return Folder + Base + QStringLiteral(" %1 ").arg(AGeneration) + ADate + Ext;
    };
    // The name holds the day, so a second backup on the same day replaces the first.
    WriteToFile(BackupOf(1, QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))), ABufSize);

    struct TEntry {
        QString Name;
        int Generation;
        TDateTime Date;
        QString DateText;
    };
    std::vector<TEntry> Entries;
    // Earliest limits for moving up, indexed by generation, so place 0 is unused. A generation
    // without files keeps the limit 0, and the first surplus file may move into it.
    TDateTime Mark[5] = {0, 0, 0, 0, 0};
    for (const QString& File :
         RtlFileMask::ListFolder(Folder, Base + QStringLiteral(" ? ????????") + Ext, RtlFileMask::lkFiles)) {
        // For the base "Foto" of length 4 the digit stands at index 5 and the date begins at index
        // 7.
        const int Generation = File.mid(Base.size() + 1, 1).toInt();
        const QString DateText = File.mid(Base.size() + 3, 8);
        TDateTime Date;
        bool Ok = false;
        const int Y = DateText.mid(0, 4).toInt(&Ok);
        const int M = Ok ? DateText.mid(4, 2).toInt(&Ok) : 0;
        const int D = Ok ? DateText.mid(6, 2).toInt(&Ok) : 0;
        // The mask also matches foreign names with other characters at these places; they are left
        // alone and neither counted nor deleted.
        if (Generation < 1 || Generation > 3 || !Ok || !RtlDateTime::TryEncodeDate(Y, M, D, Date))
            continue;
        Entries.push_back({File, Generation, Date, DateText});
        // Each entry overwrites the limit, so the last one listed in a generation decides. A last
        // file of day 500 sets the limit 510 in generation 2 and 600 in generation 3.
        Mark[Generation] = Generation == 1 ? Date : Generation == 2 ? Date + 10 : Date + 100;
    }
    int Count[5] = {0, 0, 0, 0, 0};
    // Walks from the end of the listing; where that is in ascending order of names, generation 3
    // comes first and the newest date of each generation leads. Files that move up during the walk
    // are not counted again in their new generation.
    for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
        const int G = It->Generation;
        if (++Count[G] <= 9)
            continue;
        // With a limit of 510 a surplus file of day 511 moves up and one of day 510 is deleted.
        // Generation 3 has no successor, so its surplus always goes.
        if (G == 3 || !(Mark[G + 1] < It->Date)) {
            QFile::remove(Folder + It->Name);
        } else {
            RtlRename::Rename(Folder + It->Name, BackupOf(G + 1, It->DateText));
            // The moved file becomes the new limit, so older surplus files of the same generation
            // are not newer than it and are deleted.
            Mark[G + 1] = It->Date;
        }
    }
    return this;
}

namespace {
// Contains the program's file name, so that only a program of the same name recognises the data.
QString ClipboardFormat()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral("_QLObject");
}
}   // namespace

const TQLObject* TQLObject::WriteToClipBoard() const
{
    TMemoryStream Stream;
    {
        TQLWriter Writer(&Stream, 1024);
        // Written with the class id in front, unlike in a file, so that the reading side can tell
        // what lies on the clipboard.
        Writer.WriteObject(this);
        Writer.FlushBuffer();
    }
    auto* Mime = new QMimeData;
    Mime->setData(ClipboardFormat(), Stream.Bytes());
    // The clipboard takes over the QMimeData object; it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(Mime);
    return this;
}

TQLObject* TQLObject::ReadFromClipBoard()
{
    // A clipboard exists only with a GUI application; without one the call ends in the same error
    // as foreign data.
    const QMimeData* Mime = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()->mimeData()
                                : nullptr;
    if (!Mime || !Mime->hasFormat(ClipboardFormat()))
        throw Exception(QStringLiteral("Ungültige Daten in der Zwischenablage"));
    TMemoryStream Stream(Mime->data(ClipboardFormat()));
    std::unique_ptr<TQLObject> Object;
    {
        TQLReader Reader(&Stream, 1024);
        Reader.ReadObject(Object);
    }
    if (!Object)
        throw Exception(QStringLiteral("Ungültige Daten in der Zwischenablage"));
    // The data are first read into a temporary object and then copied, so this object is unchanged
    // when they are damaged or belong to another class.
    return ReadFromObject(Object.get(), 4096);
}

// Copies by writing the source to memory and reading it back, so what Write does not store is not
// copied. The classes must be exactly equal, as a subclass would store data that this Read does
// not expect.
TQLObject* TQLObject::ReadFromObject(const TQLObject* AObject, int ABufSize)
{
    if (!AObject || typeid(*AObject) != typeid(*this))
        throw Exception(QStringLiteral("Fehler beim kopieren eines Objekts.\r\nFalscher Klassentyp"));
    TMemoryStream Stream;
    AObject->WriteToStream(&Stream, ABufSize);
    // The stream stands at its end after writing and must be set back, or the reader would find
    // nothing.
    Stream.SetPosition(0);
    ReadFromStream(&Stream, ABufSize);
    return this;
}

const TQLObject* TQLObject::WriteToObject(TQLObject* AObject, int ABufSize) const
{
    // Only null is tested here; ReadFromObject on the target compares the classes.
    if (!AObject)
        throw Exception(QStringLiteral("Fehler beim kopieren eines Objekts.\r\nFalscher Klassentyp"));
    AObject->ReadFromObject(this, ABufSize);
    return this;
}

std::unique_ptr<TQLObject> TQLObject::Clone() const
{
    // The registry supplies the way to create an object of the same class, so an unregistered
    // class cannot be cloned even though it can be written by itself.
    TQLObjectClass Class = ClassOfObject(this);
    if (!Class)
        throw Exception(Exception::Fmt(QStringLiteral("Die Klasse %s ist nicht registriert und kann nicht kopiert werden."),
                                       QString::fromLatin1(typeid(*this).name())));
    std::unique_ptr<TObject> Created(Class->Create());
    std::unique_ptr<TQLObject> Result(dynamic_cast<TQLObject*>(Created.get()));
    if (!Result)
        throw Exception(QStringLiteral("Fehler beim kopieren eines Objekts.\r\nFalscher Klassentyp"));
    // For a moment both pointers hold the object. It is released only after the cast has
    // succeeded, so in the error case above Created still frees it.
    Created.release();
    Result->ReadFromObject(this, 4096);
    return Result;
}

}   // namespace QLClasses
