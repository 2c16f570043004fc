/*
 * Writes objects as a tagged binary stream and reads them back, guided by a table of type and
 * field names. The stream holds a system header, an optional application header, the type table
 * and one data block. Types and fields appear in the data as 16-bit IDs that mean something only
 * with the table of the same stream. Reading therefore fills and binds the table before ReadObject
 * runs, while writing collects the data first, since that is what fills the table. The compressed
 * variants replace the content step and wrap everything behind the system header in zlib.
 */
#include "QLib/QLib5/Common/QLib5IOBin.h"

#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlWin1252.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace QLib5IO {

using QLib5Rtti::TTypeKind;
using QLib5Rtti::TOrdType;
using QLib5Rtti::TFloatType;

// ---- system header -----------------------------------------------------------------
QByteArray TQLBinIOSystemHeader::ToBytes() const
{
    // The layout is 13 bytes: four UTF-16 units of ident at 0 to 7, four version bytes at 8 to 11
    // and the state bits at 12. A shorter ident is filled up with zeros, a longer one is cut.
    QByteArray b(StoredSize, '\0');
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<uint16_t>(i < SysIdent.size() ? SysIdent.at(i).unicode() : 0, b.data() + i * 2);
    for (int i = 0; i < 4; ++i)
        b[8 + i] = char(SysVer[size_t(i)]);
    b[12] = char(States.Bits);
    return b;
}

// ABytes must hold at least 13 bytes; the length is not tested here. Callers pass a buffer of
// StoredSize.
TQLBinIOSystemHeader TQLBinIOSystemHeader::FromBytes(const QByteArray& ABytes)
{
    TQLBinIOSystemHeader h;
    QString ident;
    for (int i = 0; i < 4; ++i)
        ident += QChar(char16_t(qFromLittleEndian<uint16_t>(ABytes.constData() + i * 2)));
    h.SysIdent = ident;
    for (int i = 0; i < 4; ++i)
        h.SysVer[size_t(i)] = uint8_t(ABytes[8 + i]);
    h.States.Bits = uint8_t(ABytes[12]);
    return h;
}

QString TQLBinIOSystemHeader::SysVerText() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(SysVer[0]).arg(SysVer[1]).arg(SysVer[2]).arg(SysVer[3]);
}

QString TQLBinIOSystemHeader::StatesText() const
{
    QStringList parts;
    if (States.Has(biosCompressed))
        parts << QStringLiteral("biosCompressed");
    if (States.Has(biosEncrypted))
        parts << QStringLiteral("biosEncrypted");
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

namespace {
bool PeekHeader(TStream* AStream, TQLBinIOSystemHeader& AHeader)
{
    // The position is kept so that looking at the header uses nothing up: the stream is put back
    // whether the header fits or not. 19 bytes must be left, 2 for the tag, 4 for the size and 13
    // for the header.
    const int64_t pos = AStream->Position();
    bool ok = false;
    if (AStream->Size() - pos >= 6 + TQLBinIOSystemHeader::StoredSize) {
        unsigned char head[6];
        AStream->ReadBuffer(head, 6);
        if (qFromLittleEndian<uint16_t>(head) == TagSystemHeader && qFromLittleEndian<uint32_t>(head + 2) == 13) {
            QByteArray b(TQLBinIOSystemHeader::StoredSize, '\0');
            AStream->ReadBuffer(b.data(), b.size());
            AHeader = TQLBinIOSystemHeader::FromBytes(b);
            ok = AHeader.SysIdent == QLatin1String("QLib") && AHeader.SysVer[0] == 5;
        }
    }
    AStream->SetPosition(pos);
    return ok;
}

// Deletes the objects a value carries, also those nested in Items. Meant for values that will not
// be stored in a field; the pointers are cleared so that a second call finds nothing to delete.
void FreeValueObjects(TValue& AValue)
{
    delete AValue.Obj;
    AValue.Obj = nullptr;
    for (TValue& v : AValue.Items)
        FreeValueObjects(v);
}

// Counts one level of nesting and takes it back in the destructor, so the count is right again
// after an exception too. Objects and values share the counter: an object inside a dynamic array
// takes one level for the value and one for the object.
struct TDepthGuard {
    int& Depth;
    explicit TDepthGuard(int& ADepth) : Depth(ADepth) { ++Depth; }
    ~TDepthGuard() { --Depth; }
};
}

// ---- reader --------------------------------------------------------------------------
TQLBinReader::TQLBinReader(TStream* AStream) : TQLReader(AStream) {}
TQLBinReader::~TQLBinReader() = default;

TQLBinIOStates TQLBinReader::AcceptedStates()
{
    return TQLBinIOStates();
}

bool TQLBinReader::CheckHeader(TStream* AStream)
{
    TQLBinIOSystemHeader h;
    // The states must match exactly. A header with the encrypted bit set fits neither this check
    // nor the compressed one.
    return PeekHeader(AStream, h) && h.States == TQLBinIOStates();
}

bool TQLZBinReader::CheckHeader(TStream* AStream)
{
    TQLBinIOSystemHeader h;
    return PeekHeader(AStream, h) && h.States == TQLBinIOStates{biosCompressed};
}

// Called with every stored length before memory is set aside for it: a count of 1000 with 10 bytes
// left raises at once and allocates nothing. Comparing with the difference, and not adding ACount
// to the position, keeps a huge count from overflowing. Negative counts, possible with the 64-bit
// length in ReadStream, are refused too.
void TQLBinReader::CheckRemaining(int64_t ACount)
{
    Check(ACount >= 0 && ACount <= FStream->Size() - FStream->Position(),
          QStringLiteral("Unexpected end of stream (%1 bytes needed)").arg(ACount));
}

void TQLBinReader::ReadBuffer(void* ABuffer, int64_t ACount)
{
    CheckRemaining(ACount);
    FStream->ReadBuffer(ABuffer, ACount);
}

uint8_t TQLBinReader::ReadByte()
{
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}
// Numbers are put together from little-endian bytes, so the stream reads the same on a host of
// either byte order.
uint16_t TQLBinReader::ReadWord()
{
    unsigned char b[2];
    ReadBuffer(b, 2);
    return qFromLittleEndian<uint16_t>(b);
}
uint32_t TQLBinReader::ReadLongword()
{
    unsigned char b[4];
    ReadBuffer(b, 4);
    return qFromLittleEndian<uint32_t>(b);
}
int64_t TQLBinReader::ReadInt64()
{
    unsigned char b[8];
    ReadBuffer(b, 8);
    return qFromLittleEndian<int64_t>(b);
}
float TQLBinReader::ReadSingle()
{
    const uint32_t u = ReadLongword();
    // The bits are copied and not converted; memcpy is the permitted way to view an integer's bits
    // as a float.
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
double TQLBinReader::ReadDouble()
{
    const int64_t u = ReadInt64();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
TExtended TQLBinReader::ReadExtended()
{
    uint8_t b[10];
    ReadBuffer(b, 10);
    return RtlExtended::FromBytes(b);
}

// Counts below 128 take one byte. Larger ones take four, high byte first, unlike the other
// numbers: the low six bits of the first byte and then three whole bytes. C0 00 01 2C gives 1 *
// 256 + 44 = 300.
uint32_t TQLBinReader::ReadCount()
{
    const uint8_t b0 = ReadByte();
    if (!(b0 & 0x80))
        return b0;
    unsigned char b[3];
    ReadBuffer(b, 3);
    return (uint32_t(b0 & 0x3F) << 24) | (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | uint32_t(b[2]);
}

QByteArray TQLBinReader::ReadAnsiString()
{
    const uint32_t n = ReadCount();
    CheckRemaining(n);
    QByteArray r(qsizetype(n), '\0');
    FStream->ReadBuffer(r.data(), n);
    return r;
}

QString TQLBinReader::ReadString()
{
    // The count is in UTF-16 units and not bytes, hence the doubling; a character outside the
    // basic plane counts as two.
    const uint32_t n = ReadCount();
    CheckRemaining(int64_t(n) * 2);
    QByteArray raw(qsizetype(n) * 2, '\0');
    FStream->ReadBuffer(raw.data(), raw.size());
    QString r(qsizetype(n), Qt::Uninitialized);
    for (uint32_t i = 0; i < n; ++i)
        r[qsizetype(i)] = QChar(char16_t(qFromLittleEndian<uint16_t>(raw.constData() + i * 2)));
    return r;
}

// The class is stored by name and looked up in the stream's table, where WriteClassRef has entered
// it. A name that is not in the table gives null and no error.
TClass TQLBinReader::ReadClassRef()
{
    const QString name = ReadString();
    if (name.isEmpty())
        return nullptr;
    TQLTypeDef* d = TypeDefList().Find(name);
    return d ? d->RttiType() : nullptr;
}

void TQLBinReader::ReadStream(TStream* ATarget)
{
    const int64_t n = ReadInt64();
    CheckRemaining(n);
    Check(ATarget != nullptr, QStringLiteral("No target stream"));
    // The target's old content is dropped first, and the target ends up at position 0, ready to be
    // read.
    ATarget->SetSize(0);
    ATarget->SetPosition(0);
    if (n > 0)
        ATarget->CopyFrom(FStream, n);
    ATarget->SetPosition(0);
}

// Opens a sized block. The size counts the body without its own four bytes, and the stack
// remembers where the body starts. Each call needs its EndObject or SkipBody, in nested order.
void TQLBinReader::BeginObject()
{
    const uint32_t size = ReadLongword();
    CheckRemaining(size);
    FSizeStack.push_back({size, FStream->Position()});
}

void TQLBinReader::EndObject()
{
    Check(!FSizeStack.empty(), QStringLiteral("Sizecheck Error"));
    const TQLSizeRec r = FSizeStack.back();
    FSizeStack.pop_back();
    // The body must be used up exactly. With size 10 and a body starting at 100 the position has
    // to be 110, so a load hook that reads a byte too many or too few is noticed here and not
    // later as garbage.
    Check(FStream->Position() == r.Position + int64_t(r.Size),
          QStringLiteral("Sizecheck Error Pos=%1 Size=%2").arg(r.Position).arg(r.Size));
}

// Jumps to the end of the innermost open block, which is why objects carry a size: a body can be
// passed over without understanding its fields.
void TQLBinReader::SkipBody()
{
    const TQLSizeRec& r = FSizeStack.back();
    FStream->SetPosition(r.Position + int64_t(r.Size));
    EndObject();
}

uint16_t TQLBinReader::ReadTag()
{
    return ReadWord();
}

TQLTypeDef* TQLBinReader::ReadTypeDef()
{
    const uint16_t id = ReadWord();
    return TypeDefList().GetTypeDefByID(id);
}

TQLFieldDef* TQLBinReader::ReadFieldDef(TQLTypeDef* ATypeDef)
{
    return TypeDefList().GetFieldDefByID(ATypeDef, ReadWord());
}

void TQLBinReader::ReadStringList(TStringList& AList)
{
    ReadStrings(AList);
    const uint8_t dup = ReadByte();
    const bool sorted = ReadBoolean();
    const bool caseSensitive = ReadBoolean();
    // The rule for duplicates and the case setting are in place before sorting is switched on, so
    // that sorting already works by them. The byte order on the stream is another one: duplicates,
    // sorted, case. An unknown duplicates byte becomes dupIgnore.
    AList.SetDuplicates(dup <= uint8_t(TDuplicates::dupError) ? TDuplicates(dup) : TDuplicates::dupIgnore);
    AList.SetCaseSensitive(caseSensitive);
    AList.SetSorted(sorted);
}

void TQLBinReader::ReadStrings(TStringList& AList)
{
    // Sorting is switched off first; a sorted list would move the added strings and apply its rule
    // for duplicates to them.
    AList.SetSorted(false);
    AList.Clear();
    const uint32_t n = ReadCount();
    CheckRemaining(n);   // every string takes at least one byte
    for (uint32_t i = 0; i < n; ++i)
        AList.Add(ReadString());
}

void TQLBinReader::ReadMemoryStream(TMemoryStream& AStream)
{
    ReadStream(&AStream);
}

// Reads a type ID and insists that the type is bound to one the program has, as the callers need
// its description to go on. This holds for a value that is to be dropped as well: an enumeration
// type the program no longer has raises.
TQLTypeDef* TQLBinReader::ReadValueType(TTypeKind AExpected)
{
    (void)AExpected;
    TQLTypeDef* d = TypeDefList().GetTypeDefByID(ReadWord());
    Check(d && d->RttiType(), QStringLiteral("Type not Found"));
    return d;
}

TValue TQLBinReader::ReadValue(TObject* AParent)
{
    return ReadValueOfKind(ReadByte(), AParent, nullptr);
}

// Reads what follows the kind byte, which the caller has already taken; ReadIntoField has to see
// the kind before it can decide. ARecordTarget is the place a record is read into, or null.
// Objects in the returned value belong to the caller, who must store or free them.
TValue TQLBinReader::ReadValueOfKind(uint8_t AKind, TObject* AParent, void* ARecordTarget)
{
    Check(FDepth < MaxDepth, QStringLiteral("Nesting too deep"));
    TDepthGuard guard(FDepth);
    TValue v;
    v.Kind = TTypeKind(AKind);
    switch (TTypeKind(AKind)) {
    case TTypeKind::tkInteger: {
        const uint8_t ord = ReadByte();
        Check(ord <= 5, QStringLiteral("invalid ValueKind \"Ordinal\"."));
        // Sub keeps the stored width and sign, while Int holds the number widened to 64 bits.
        v.Sub = ord;
        switch (TOrdType(ord)) {
        case TOrdType::otSByte: v.Int = ReadShortint(); break;
        case TOrdType::otUByte: v.Int = ReadByte(); break;
        case TOrdType::otSWord: v.Int = ReadSmallint(); break;
        case TOrdType::otUWord: v.Int = ReadWord(); break;
        case TOrdType::otSLong: v.Int = ReadLongint(); break;
        case TOrdType::otULong: v.Int = ReadLongword(); break;
        }
        break;
    }
    case TTypeKind::tkChar:
        v.Int = ReadByte();
        break;
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
        v.Type = ReadValueType(TTypeKind(AKind))->RttiType();
        const uint8_t n = ReadByte();
        Check(n <= 8, QStringLiteral("invalid Value.Size (%1)").arg(n));
        // The buffer is zeroed and the bytes are little-endian, so a short value fills the low
        // end: one byte 05 gives 5.
        unsigned char b[8] = {};
        ReadBuffer(b, n);
        v.Int = int64_t(qFromLittleEndian<uint64_t>(b));
        break;
    }
    case TTypeKind::tkFloat: {
        const uint8_t ft = ReadByte();
        Check(ft <= 4, QStringLiteral("invalid ValueKind \"Float\"."));
        v.Sub = ft;
        switch (TFloatType(ft)) {
        case TFloatType::ftSingle: v.Float = ReadSingle(); break;
        case TFloatType::ftDouble: v.Float = ReadDouble(); break;
        case TFloatType::ftExtended: v.Float = ReadExtended(); break;
        // These two stay 64-bit integers in Int; a detour through a floating-point type could lose
        // digits.
        case TFloatType::ftComp:
        case TFloatType::ftCurr: v.Int = ReadInt64(); break;
        }
        break;
    }
    case TTypeKind::tkString:
        // A short string holds at most 255 bytes. All stored bytes are read even when there are
        // more, so the stream stays in step, and then the rest is cut.
        v.Raw = ReadAnsiString().left(255);
        v.Str = RtlWin1252::ToUnicode(v.Raw);
        break;
    case TTypeKind::tkClass: {
        TObject* o = nullptr;
        ReadObject(o, AParent);
        v.Obj = o;
        break;
    }
    case TTypeKind::tkWChar:
        v.Int = ReadWord();
        break;
    case TTypeKind::tkLString:
        v.Raw = ReadAnsiString();
        v.Str = RtlWin1252::ToUnicode(v.Raw);
        break;
    case TTypeKind::tkWString:
    case TTypeKind::tkUString:
        v.Str = ReadString();
        break;
    case TTypeKind::tkArray: {
        const TRttiType* t = ReadValueType(TTypeKind::tkArray)->RttiType();
        v.Type = t;
        const uint32_t n = ReadCount();
        CheckRemaining(n);
        // The count has two meanings. With managed elements it is the number of elements, each
        // stored as a value with its own kind byte; otherwise it is the number of raw bytes. The
        // check above suits both, since an element takes at least one byte.
        if (t->ElemType && t->ElemType->IsManaged()) {
            for (uint32_t i = 0; i < n; ++i) {
                v.Items.push_back(ReadValue(AParent));
            }
        } else {
            v.Raw.resize(qsizetype(n));
            ReadBuffer(v.Raw.data(), n);
        }
        break;
    }
    case TTypeKind::tkRecord:
    case TTypeKind::tkMRecord: {
        TQLTypeDef* d = ReadValueType(TTypeKind::tkRecord);
        v.Type = d->RttiType();
        // A record is filled in place, and RecordPtr then tells ReadIntoField that nothing is left
        // to store. When FPreLoad sets done, it has read the fields itself, including their end
        // mark.
        if (ARecordTarget) {
            bool done = false;
            if (d->FPreLoad)
                d->FPreLoad(ARecordTarget, *this, done);
            if (!done)
                ReadFields(ARecordTarget, d, AParent);
            if (d->FPostLoad)
                d->FPostLoad(ARecordTarget, *this);
            v.RecordPtr = ARecordTarget;
        } else {
            // Without a place to read into, the fields are read and dropped;
            // a record with hooks cannot be parsed that way.
            Check(!d->FPreLoad && !d->FPostLoad, QStringLiteral("Type not Found"));
            ReadFields(nullptr, d, AParent);
        }
        break;
    }
    case TTypeKind::tkInt64:
        v.Int = ReadInt64();
        break;
    case TTypeKind::tkDynArray: {
        v.Type = ReadValueType(TTypeKind::tkDynArray)->RttiType();
        const uint32_t n = ReadCount();
        CheckRemaining(n);   // every element takes at least its kind byte
        try {
            for (uint32_t i = 0; i < n; ++i)
                v.Items.push_back(ReadValue(AParent));
        } catch (...) {
            // The elements read so far may hold objects that nobody else knows of yet.
            FreeValueObjects(v);
            throw;
        }
        break;
    }
    case TTypeKind::tkClassRef:
        v.Class = ReadClassRef();
        break;
    case TTypeKind::tkPointer:
        // A pointer only means something in the process that wrote it.
        Check(FAllowPointers, QStringLiteral("invalid Value.Kind (%1)").arg(AKind));
        v.Int = ReadInt64();
        break;
    default:
        Check(false, QStringLiteral("invalid Value.Kind (%1)").arg(AKind));
    }
    return v;
}

// Reads one value into a field. An object field that already holds an object has it filled in
// place; an empty one gets a new object after its class is checked. Other kinds are read as a
// value and then set, except records, which are written directly at the field's address.
void TQLBinReader::ReadIntoField(void* AInstance, const TRttiField* AField, TObject* AHolder)
{
    const uint8_t kind = ReadByte();
    const bool objectField = AField->Type && AField->Type->IsClass();
    if (objectField && kind == uint8_t(TTypeKind::tkClass)) {
        // The holder keeps its object, so pointers to it elsewhere stay valid through the load.
        TObject* cur = AField->Get(AInstance).Obj;
        if (cur) {
            ReadObject(cur, AHolder);   // in place; a stored nil leaves it
            return;
        }
        TObject* obj = nullptr;
        ReadObject(obj, AHolder);
        // The stream decides which class is created, so the fit can be tested only afterwards. A
        // misfit is not yet stored anywhere and has to be deleted here; its name is taken before
        // that for the message.
        if (obj && !obj->InheritsFrom(AField->Type)) {
            const QString name = obj->ClassType()->QualifiedName;
            delete obj;
            Check(false, Exception::Fmt(QStringLiteral("invalid Type \"%s\" (%s)."), AField->Name, name));
        }
        TValue v = TValue::FromObject(obj);
        AField->Set(AInstance, std::move(v));
        return;
    }
    TValue v = ReadValueOfKind(kind, AHolder, AField->Address ? AField->Address(AInstance) : nullptr);
    if (v.RecordPtr)
        return;
    // Catches both mismatches: a plain value for an object field, and an object for a plain field.
    // The object is freed before the error is raised.
    if (objectField || v.Obj) {
        FreeValueObjects(v);
        Check(false, Exception::Fmt(QStringLiteral("invalid Type \"%s\" (%s)."), AField->Name,
                                    QString::number(kind)));
    }
    AField->Set(AInstance, std::move(v));
}

// Reads pairs of field ID and value up to ID 0. A stored field goes to the first match of these:
// the field bound to it, a field that lists the stored name as an alias, or a field of another
// object named by the type's hook. With no match, or with a null AInstance, the value is read and
// dropped, so streams with fields the program has given up still load.
void TQLBinReader::ReadFields(void* AInstance, TQLTypeDef* ATypeDef, TObject* AHolder)
{
    for (;;) {
        const uint16_t fid = ReadWord();
        if (fid == 0)
            break;
        TQLFieldDef* fd = ATypeDef->FieldByID(fid);
        Check(fd != nullptr, QStringLiteral("invalid Field ID (%1)").arg(fid));
        try {
            if (AInstance && fd->RttiField()) {
                ReadIntoField(AInstance, fd->RttiField(), AHolder);
                continue;
            }
            const TRttiField* alias = nullptr;
            // A renamed field lists its old name as an alias, and so takes up data stored under
            // that name.
            if (AInstance)
                for (const auto& other : ATypeDef->Fields())
                    if (other->RttiField() && other->AliasList().Contain(fd->Name())) {
                        alias = other->RttiField();
                        break;
                    }
            if (alias) {
                ReadIntoField(AInstance, alias, AHolder);
                continue;
            }
            if (AInstance && ATypeDef->FAliasInstanceMethod) {
                QString name = fd->Name();
                TObject* target = nullptr;
                if (ATypeDef->FAliasInstanceMethod(AInstance, name, target) && target) {
                    const TRttiField* f = target->ClassType()->FindField(name);
                    // Data redirected to another object may not touch its parent or owner links,
                    // and a field that cannot be set is no use as a target.
                    if (f && f->Set && !f->Attribute<QLib5Rtti::ParentAttribute>()
                        && !f->Attribute<QLib5Rtti::OwnerAttribute>()) {
                        // From here on the target, and not the outer object, is the holder, so
                        // objects created below it get it as their parent.
                        ReadIntoField(InstanceOf(target), f, target);
                        continue;
                    }
                }
            }
            // Each value starts with its kind, so it can be read to its end without a field to
            // describe it. Objects made on the way are deleted again.
            TValue dropped = ReadValue(AHolder);
            FreeValueObjects(dropped);
        } catch (const EQLIOException&) {
            // Passed on unchanged. Otherwise each enclosing object would wrap the error again, and
            // the message would no longer name the innermost type and field.
            throw;
        } catch (const std::exception& e) {
            const auto* ex = dynamic_cast<const Exception*>(&e);
            throw EQLIOException(QStringLiteral("Stream Read Error: %1.%2  -%3 (%4)")
                                     .arg(ATypeDef->QualifiedName(), fd->Name(),
                                          ex ? ex->Message() : QString::fromLocal8Bit(e.what()))
                                     .arg(FStream->Position()));
        }
    }
}

// Reads a type ID, a size and a body. ID 0 stands for nil and leaves AObject as it was. A null
// AObject is created with AParent; a given one is filled and must be of the stored class or a
// descendant. After a failure a created object is deleted and AObject is null again, while a given
// one stays with the caller, partly filled.
void TQLBinReader::ReadObject(TObject*& AObject, TObject* AParent)
{
    Check(FDepth < MaxDepth, QStringLiteral("Nesting too deep"));
    TDepthGuard guard(FDepth);
    const uint16_t id = ReadWord();
    if (id == 0)
        return;
    TQLTypeDef* d = TypeDefList().GetTypeDefByID(id);
    Check(d && d->RttiType(), QStringLiteral("Type not Found"));
    Check(d->RttiType()->IsClass(), QStringLiteral("invalid RttiType"));
    BeginObject();
    bool created = false;
    if (!AObject) {
        AObject = d->CreateObject(AParent);
        // The caller sees a null object and no error, and the stream stands behind the body.
        if (!AObject) {
            // No creator can make it: its body is passed over.
            SkipBody();
            return;
        }
        created = true;
    } else {
        Check(AObject->InheritsFrom(d->RttiType()),
              Exception::Fmt(QStringLiteral("invalid Type \"%s\" (%s)."), d->QualifiedName(),
                             AObject->ClassType()->QualifiedName));
    }
    try {
        void* inst = InstanceOf(AObject);
        // The top entry is this object's own; nested objects push and pop theirs above it.
        const uint32_t bodySize = FSizeStack.back().Size;
        bool done = false;
        if (d->FPreLoad)
            d->FPreLoad(inst, *this, done);
        if (!done)
            ReadFields(inst, d, AObject);
        if (d->FPostLoad)
            d->FPostLoad(inst, *this);
        if (d->RttiType()->InheritsFrom(&QLib5Rtti::TQL5StringList::StaticClass())) {
            auto* list = static_cast<QLib5Rtti::TQL5StringList*>(AObject);
            // Two bytes are just the end mark of the fields, so no list data follows and the list
            // is emptied. A list written by WriteObject is longer, since its count and flags come
            // after the mark.
            if (bodySize <= 2) {
                list->SetSorted(false);
                list->Clear();
            } else {
                ReadStringList(*list);
            }
        } else if (d->RttiType()->InheritsFrom(&QLib5Rtti::TQL5MemoryStream::StaticClass())) {
            ReadMemoryStream(*static_cast<QLib5Rtti::TQL5MemoryStream*>(AObject));
        }
        EndObject();
    } catch (...) {
        if (created) {
            delete AObject;
            // Cleared so that LoadImpl, which deletes a root left behind by a failed load, does
            // not delete it a second time.
            AObject = nullptr;
        }
        throw;
    }
}

void TQLBinReader::ReadHeader(TStream* AStream)
{
    FStream = AStream;
    const uint16_t tag = ReadTag();
    Check(tag == TagSystemHeader,
          Exception::Fmt(QStringLiteral("invalid Tag ID (%d) \"%s\" ."), tag, QStringLiteral("SystemHeader")));
    const uint32_t size = ReadLongword();
    Check(size == 13, QStringLiteral("invalid Dataformat \"Systemheader.Size\"."));
    // Pushed by hand and not through BeginObject, because the size was already read in order to
    // compare it with the one permitted value.
    FSizeStack.push_back({size, FStream->Position()});
    QByteArray b(TQLBinIOSystemHeader::StoredSize, '\0');
    ReadBuffer(b.data(), b.size());
    FSystemHeader = TQLBinIOSystemHeader::FromBytes(b);
    Check(FSystemHeader.SysIdent == QLatin1String("QLib"), QStringLiteral("invalid Dataformat \"Systemheader.Ident\"."));
    Check(FSystemHeader.SysVer[0] == 5, QStringLiteral("invalid Dataformat \"Systemheader.Version.Maior<>5\"."));
    EndObject();
}

void TQLBinReader::ReadContent(TStream* AStream, TObject*& AObject, TObject* AParent, bool AOnlyTypeDef)
{
    FStream = AStream;
    // Without this, a stream lacking an application header would pass on the header of an earlier
    // load.
    FApplHeader.Clear();
    uint16_t tag = ReadTag();
    if (tag == TagApplHeader) {
        const uint32_t size = ReadLongword();
        Check(size == uint32_t(TQLApplHeader::StoredSize), QStringLiteral("invalid Dataformat \"Applicationheader.Size\"."));
        FSizeStack.push_back({size, FStream->Position()});
        QByteArray b(TQLApplHeader::StoredSize, '\0');
        ReadBuffer(b.data(), b.size());
        EndObject();
        FApplHeader = TQLApplHeader::FromBytes(b);
        FMinorVersion = FApplHeader.Version[vtMinor];
        // Only the minor number is compared: with a limit of 12 a file marked 13 is refused,
        // whatever its major number. This happens before any object is created or changed.
        if (FMinorVersion > FMaxVer)
            throw Exception(QStringLiteral("Datei wurde mit einer neueren Programmversion erstellt.\r\n"
                                           "Bitte führen Sie ein Programm-Update auf die Version \r\n")
                            + QString::number(FApplHeader.Version[vtMajor]) + u'.' + QString::number(FMinorVersion)
                            + QStringLiteral(".x.x") + QStringLiteral(" durch."));
        tag = ReadTag();
    }
    Check(tag == TagTypeDef, Exception::Fmt(QStringLiteral("invalid Tag ID (%d) \"%s\" ."), tag, QStringLiteral("TapeDef")));
    BeginObject();
    TypeDefList().Clear();
    const uint32_t types = ReadCount();
    CheckRemaining(types);
    // The table holds names and no IDs. IDs follow from the order in which types and fields are
    // added, so both loops must keep the order of the stream.
    for (uint32_t i = 0; i < types; ++i) {
        TQLTypeDef* d = TypeDefList().AddStored(ReadString());
        const uint32_t fields = ReadCount();
        CheckRemaining(fields);
        // Field IDs are 16 bits wide and 0 is taken as the end mark, which limits how many fields
        // a type can have.
        Check(fields < 0xFFFF, QStringLiteral("Too many fields"));
        for (uint32_t j = 0; j < fields; ++j)
            d->AddField(ReadString());
    }
    EndObject();
    if (AOnlyTypeDef)
        return;
    // Binds the stored names to the program's types. ReadObject refuses an unbound type, so this
    // has to come before the data; a caller that wants only the table has returned by now.
    TypeDefList().ResetRttiTypes();
    tag = ReadTag();
    if (tag == TagReserved) {
        // The block is closed as soon as it is opened, so it passes only with size 0.
        BeginObject();
        EndObject();
        tag = ReadTag();
    }
    Check(tag == TagData, Exception::Fmt(QStringLiteral("invalid Tag ID (%d) \"%s\" ."), tag, QStringLiteral("Data")));
    BeginObject();
    ReadObject(AObject, AParent);
    EndObject();
    if (AObject) {
        // The root receives the application header in its first settable property of that type. An
        // object without one loads just the same.
        for (const auto* p : AObject->ClassType()->AllProperties())
            if (p->Type == QLib5Rtti::ApplHeaderType() && p->Set) {
                p->Set(AObject, QLib5Rtti::TTypeTraits<TQLApplHeader>::ToValue(FApplHeader));
                break;
            }
    }
}

void TQLBinReader::Load(TObject*& AObject, TObject* AParent)
{
    // Kept in a local because ReadContent may move FStream to another stream, as the compressed
    // reader does.
    TStream* source = FStream;
    ReadHeader(source);
    ReadContent(source, AObject, AParent);
}

void TQLBinReader::LoadOnlyTypeDef()
{
    TStream* source = FStream;
    ReadHeader(source);
    TObject* none = nullptr;
    ReadContent(source, none, nullptr, true);
}

void TQLZBinReader::ReadContent(TStream* AStream, TObject*& AObject, TObject* AParent, bool AOnlyTypeDef)
{
    FStream = AStream;
    // Everything after the system header is one zlib stream; it must reach
    // its end, a cut body is an error and not a short body.
    FInflated = std::make_unique<TMemoryStream>();
    // All bytes to the end of the stream are taken as input, so compressed content has to be the
    // last thing in it.
    const int64_t left = AStream->Size() - AStream->Position();
    QByteArray in(qsizetype(std::max<int64_t>(left, 0)), '\0');
    AStream->ReadBuffer(in.data(), in.size());
    z_stream zs{};
    Check(inflateInit(&zs) == Z_OK, QStringLiteral("inflateInit"));
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    QByteArray out(65536, '\0');
    bool ended = false;
    try {
        for (;;) {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = uInt(out.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR means that no progress was possible and is not a failure in itself; the
            // end of the loop sorts out whether input is missing.
            Check(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR,
                  QStringLiteral("Decompression Error (%1)").arg(rc));
            const int64_t produced = out.size() - int64_t(zs.avail_out);
            // Tested before the block is written, so a small input that unpacks to an enormous
            // size is stopped at the limit, with at most one 64 KB block beyond it in hand.
            Check(FInflated->Size() + produced <= MaxInflatedSize, QStringLiteral("Decompressed data too large"));
            if (produced > 0)
                FInflated->WriteBuffer(out.constData(), produced);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Without this exit a cut stream would loop forever, as inflate gives the same answer
            // each time.
            if (rc == Z_BUF_ERROR && produced == 0)
                break;   // input used up before the stream's end
        }
    } catch (...) {
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    Check(ended, QStringLiteral("Compressed data is truncated"));
    FInflated->SetPosition(0);
    // From here on FStream is the unpacked data. It is a member and not a local, because the
    // reader still refers to it after this call returns.
    TQLBinReader::ReadContent(FInflated.get(), AObject, AParent, AOnlyTypeDef);
}

// ---- writer --------------------------------------------------------------------------
TQLBinWriter::TQLBinWriter(TStream* AStream) : TQLWriter(AStream) {}

void TQLBinWriter::WriteBuffer(const void* ABuffer, int64_t ACount)
{
    FStream->WriteBuffer(ABuffer, ACount);
}
void TQLBinWriter::WriteWord(uint16_t AValue)
{
    unsigned char b[2];
    qToLittleEndian(AValue, b);
    WriteBuffer(b, 2);
}
void TQLBinWriter::WriteLongword(uint32_t AValue)
{
    unsigned char b[4];
    qToLittleEndian(AValue, b);
    WriteBuffer(b, 4);
}
void TQLBinWriter::WriteInt64(int64_t AValue)
{
    unsigned char b[8];
    qToLittleEndian(AValue, b);
    WriteBuffer(b, 8);
}
void TQLBinWriter::WriteSingle(float AValue)
{
    uint32_t u;
    std::memcpy(&u, &AValue, 4);
    WriteLongword(u);
}
void TQLBinWriter::WriteDouble(double AValue)
{
    int64_t u;
    std::memcpy(&u, &AValue, 8);
    WriteInt64(u);
}
void TQLBinWriter::WriteExtended(TExtended AValue)
{
    uint8_t b[10];
    RtlExtended::ToBytes(AValue, b);
    WriteBuffer(b, 10);
}

// Counterpart of ReadCount. The top two bits of the first byte mark the long form, which leaves 30
// bits for the number: 127 is written as 7F, 128 as C0 00 00 80, and anything above 0x3FFFFFFF
// raises.
void TQLBinWriter::WriteCount(uint32_t ACount)
{
    if (ACount < 128) {
        WriteByte(uint8_t(ACount));
        return;
    }
    Check(ACount <= 0x3FFFFFFF, QStringLiteral("Count too large (%1)").arg(ACount));
    const unsigned char b[4] = {uint8_t(0xC0 | (ACount >> 24)), uint8_t(ACount >> 16), uint8_t(ACount >> 8),
                                uint8_t(ACount)};
    WriteBuffer(b, 4);
}

void TQLBinWriter::WriteAnsiString(const QByteArray& AValue)
{
    WriteCount(uint32_t(AValue.size()));
    WriteBuffer(AValue.constData(), AValue.size());
}

void TQLBinWriter::WriteString(const QString& AValue)
{
    WriteCount(uint32_t(AValue.size()));
    QByteArray raw(AValue.size() * 2, '\0');
    for (qsizetype i = 0; i < AValue.size(); ++i)
        qToLittleEndian<uint16_t>(AValue.at(i).unicode(), raw.data() + i * 2);
    WriteBuffer(raw.constData(), raw.size());
}

void TQLBinWriter::WriteClassRef(TClass AClass)
{
    if (!AClass) {
        WriteString(QString());
        return;
    }
    // Entering the class here is what lets ReadClassRef find it. That works because the table is
    // written after the data has been collected.
    TypeDefList().GetOrAddTypeDef(AClass);
    WriteString(AClass->QualifiedName);
}

// Writes the whole source, wherever its position was, in pieces of at most 1 MB and leaves it at
// position 0. A null source is stored like an empty one, so the reader cannot tell them apart.
void TQLBinWriter::WriteStream(TStream* ASource)
{
    if (!ASource) {
        WriteInt64(0);
        return;
    }
    const int64_t size = ASource->Size();
    WriteInt64(size);
    ASource->SetPosition(0);
    QByteArray chunk(qsizetype(std::min<int64_t>(size, 1 << 20)), '\0');
    int64_t left = size;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, chunk.size());
        ASource->ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.constData(), n);
        left -= n;
    }
    ASource->SetPosition(0);
}

// The size is unknown yet, so a zero holds its place and EndObject fills it in. The target stream
// must therefore allow going back.
void TQLBinWriter::BeginObject()
{
    FPositionStack.push_back(FStream->Position());
    WriteLongword(0);
}

void TQLBinWriter::EndObject()
{
    const int64_t p = FPositionStack.back();
    FPositionStack.pop_back();
    const int64_t end = FStream->Position();
    FStream->SetPosition(p);
    // The four bytes of the size itself do not count: begun at 40 and ended at 54, the body has 54
    // - 40 - 4 = 10 bytes.
    WriteLongword(uint32_t(end - p - 4));
    FStream->SetPosition(end);
}

void TQLBinWriter::WriteTypeDef(TQLTypeDef* ATypeDef)
{
    WriteString(ATypeDef->QualifiedName());
    WriteCount(uint32_t(ATypeDef->Fields().size()));
    for (const auto& f : ATypeDef->Fields())
        WriteFieldDef(f.get());
}

void TQLBinWriter::WriteFieldDef(TQLFieldDef* AFieldDef)
{
    WriteString(AFieldDef->Name());
}

// The position of a name in this table is all that links it to the IDs in the data, so neither
// types nor fields may be reordered or left out here, not even fields without a value in the data.
void TQLBinWriter::WriteTypeTable()
{
    WriteCount(uint32_t(TypeDefList().Count()));
    for (int i = 0; i < TypeDefList().Count(); ++i)
        WriteTypeDef(TypeDefList().Item(i));
}

void TQLBinWriter::WriteStrings(const TStringList& AList)
{
    WriteCount(uint32_t(AList.Count()));
    for (int i = 0; i < AList.Count(); ++i)
        WriteString(AList.Strings(i));
}

void TQLBinWriter::WriteStringList(const TStringList& AList)
{
    // The strings and three flags go out in the order ReadStringList expects; a change here needs
    // the same change there.
    WriteStrings(AList);
    WriteByte(uint8_t(AList.Duplicates()));
    WriteBoolean(AList.Sorted());
    WriteBoolean(AList.CaseSensitive());
}

void TQLBinWriter::WriteMemoryStream(TMemoryStream& AStream)
{
    WriteStream(&AStream);
}

// Writes the type ID, the size and the body; null becomes ID 0. Asking for the type enters it into
// the table, which is why the data has to be produced before the table is written.
void TQLBinWriter::WriteObject(const void* AInstance, TClass AClass)
{
    if (!AInstance || !AClass) {
        WriteWord(0);
        return;
    }
    TQLTypeDef* d = TypeDefList().GetOrAddTypeDef(AClass);
    WriteWord(d->ID());
    BeginObject();
    try {
        void* inst = const_cast<void*>(AInstance);
        bool done = false;
        // A hook that sets done takes over the fields and their end mark. The type's FPreLoad must
        // then read exactly what was written, or the size check of the reader raises.
        if (d->FPreSave)
            d->FPreSave(inst, *this, done);
        if (!done) {
            for (const auto& f : d->Fields())
                if (f->RttiField()) {
                    WriteWord(f->ID());
                    WriteValue(f->RttiField()->Get(inst));
                }
            WriteWord(0);
        }
        if (d->FPostSave)
            d->FPostSave(inst, *this);
        if (AClass->InheritsFrom(&QLib5Rtti::TQL5StringList::StaticClass()))
            WriteStringList(*static_cast<const QLib5Rtti::TQL5StringList*>(static_cast<const TObject*>(AInstance)));
        else if (AClass->InheritsFrom(&QLib5Rtti::TQL5MemoryStream::StaticClass()))
            WriteMemoryStream(*static_cast<QLib5Rtti::TQL5MemoryStream*>(static_cast<TObject*>(inst)));
    } catch (...) {
        // Takes this object's entry off the position stack before the error passes on, so the
        // enclosing objects find their own entries.
        EndObject();
        throw;
    }
    EndObject();
}

// Counterpart of ReadValueOfKind: a kind byte, then a form that depends on the kind. The two
// switches have to change together, since apart from objects a value has no size by which a reader
// could get back in step.
void TQLBinWriter::WriteValue(const TValue& AValue)
{
    auto requireType = [&](TTypeKind AKind, const char* AWhat) {
        // The value must carry a type of the kind being written, and that type is entered into the
        // table. Plain and managed records both pass for a record.
        Check(AValue.Type && (AValue.Type->Kind == AKind
                              || (AKind == TTypeKind::tkRecord && AValue.Type->IsRecord())),
              Exception::Fmt(QStringLiteral("invalid Type \"%s\" (%s)."), QString::fromLatin1(AWhat),
                             AValue.Type ? AValue.Type->QualifiedName : QStringLiteral("nil")));
        return TypeDefList().GetOrAddTypeDef(AValue.Type);
    };
    const uint8_t kind = uint8_t(AValue.Kind);
    switch (AValue.Kind) {
    case TTypeKind::tkInteger:
        WriteByte(kind);
        WriteByte(AValue.Sub);
        switch (TOrdType(AValue.Sub)) {
        // Signed and unsigned share a form: -1 and 255 both go out as the byte FF, and the Sub
        // byte before it tells the reader which is meant.
        case TOrdType::otSByte: case TOrdType::otUByte: WriteByte(uint8_t(AValue.Int)); break;
        case TOrdType::otSWord: case TOrdType::otUWord: WriteWord(uint16_t(AValue.Int)); break;
        default: WriteLongword(uint32_t(AValue.Int)); break;
        }
        break;
    case TTypeKind::tkChar:
        WriteByte(kind);
        WriteByte(uint8_t(AValue.Int));
        break;
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
        const bool isEnum = AValue.Kind == TTypeKind::tkEnumeration;
        WriteByte(kind);
        TQLTypeDef* d = requireType(AValue.Kind, isEnum ? "Value.Enum" : "Value.Set");
        const int n = AValue.Type->Size;
        Q_ASSERT(n >= 0 && n <= 8);
        Check(n >= 0 && n <= 8, QStringLiteral("invalid Value.Size (%1)").arg(n));
        WriteWord(d->ID());
        WriteByte(uint8_t(n));
        unsigned char b[8];
        // Little-endian order puts the low bytes first, so writing n of them drops only the high
        // end: 5 in a type of size 1 is the single byte 05.
        qToLittleEndian<uint64_t>(uint64_t(AValue.Int), b);
        WriteBuffer(b, n);
        break;
    }
    case TTypeKind::tkFloat:
        WriteByte(kind);
        WriteByte(AValue.Sub);
        switch (TFloatType(AValue.Sub)) {
        case TFloatType::ftSingle: WriteSingle(float(AValue.Float)); break;
        case TFloatType::ftDouble: WriteDouble(double(AValue.Float)); break;
        case TFloatType::ftExtended: WriteExtended(AValue.Float); break;
        default: WriteInt64(AValue.Int); break;
        }
        break;
    case TTypeKind::tkString:
        WriteByte(kind);
        // The raw bytes win over Str when both are there, which spares a text a lossy trip through
        // Unicode. Code that changes Str must therefore change or empty Raw as well.
        WriteAnsiString((AValue.Raw.isEmpty() ? RtlWin1252::FromUnicode(AValue.Str) : AValue.Raw).left(255));
        break;
    case TTypeKind::tkClass:
        WriteByte(kind);
        WriteObject(AValue.Obj);
        break;
    case TTypeKind::tkWChar:
        WriteByte(kind);
        WriteWord(uint16_t(AValue.Int));
        break;
    case TTypeKind::tkLString:
        WriteByte(kind);
        WriteAnsiString(AValue.Raw.isEmpty() ? RtlWin1252::FromUnicode(AValue.Str) : AValue.Raw);
        break;
    case TTypeKind::tkWString:
    case TTypeKind::tkUString:
        WriteByte(kind);
        WriteString(AValue.Str);
        break;
    case TTypeKind::tkArray: {
        WriteByte(kind);
        TQLTypeDef* d = requireType(TTypeKind::tkArray, "Value.Array");
        WriteWord(d->ID());
        if (AValue.Type->ElemType && AValue.Type->ElemType->IsManaged()) {
            WriteCount(uint32_t(AValue.Items.size()));
            for (const TValue& e : AValue.Items)
                WriteValue(e);
        } else {
            // Here the count is in bytes; in the managed branch it is in elements. The reader
            // picks its branch by the same test on the element type.
            WriteCount(uint32_t(AValue.Raw.size()));
            WriteBuffer(AValue.Raw.constData(), AValue.Raw.size());
        }
        break;
    }
    case TTypeKind::tkRecord:
    case TTypeKind::tkMRecord: {
        // Both record kinds are stored under one kind byte, as the reader treats them alike.
        WriteByte(uint8_t(TTypeKind::tkRecord));
        TQLTypeDef* d = requireType(TTypeKind::tkRecord, "Value.Record");
        Check(AValue.RecordPtr != nullptr, QStringLiteral("invalid Type \"Value.Record\" (%1).").arg(AValue.Type->QualifiedName));
        WriteWord(d->ID());
        bool done = false;
        if (d->FPreSave)
            d->FPreSave(AValue.RecordPtr, *this, done);
        if (!done) {
            for (const auto& f : d->Fields())
                if (f->RttiField()) {
                    WriteWord(f->ID());
                    WriteValue(f->RttiField()->Get(AValue.RecordPtr));
                }
            WriteWord(0);
        }
        if (d->FPostSave)
            d->FPostSave(AValue.RecordPtr, *this);
        break;
    }
    case TTypeKind::tkInt64:
        WriteByte(kind);
        WriteInt64(AValue.Int);
        break;
    case TTypeKind::tkDynArray: {
        WriteByte(kind);
        TQLTypeDef* d = requireType(TTypeKind::tkDynArray, "Value.DynArray");
        WriteWord(d->ID());
        WriteCount(uint32_t(AValue.Items.size()));
        for (const TValue& e : AValue.Items)
            WriteValue(e);
        break;
    }
    case TTypeKind::tkClassRef:
        WriteByte(kind);
        WriteClassRef(AValue.Class);
        break;
    case TTypeKind::tkPointer:
        WriteByte(kind);
        // The bare address is stored. Reading it back raises unless the reader was told to allow
        // pointers, as LoadInProcess does.
        WriteInt64(AValue.Int);
        break;
    default:
        Check(false, QStringLiteral("invalid Value.Kind (%1)").arg(kind));
    }
}

void TQLBinWriter::WriteHeader(TStream* AStream)
{
    FStream = AStream;
    WriteWord(TagSystemHeader);
    WriteLongword(TQLBinIOSystemHeader::StoredSize);
    const QByteArray b = FSystemHeader.ToBytes();
    WriteBuffer(b.constData(), b.size());
}

void TQLBinWriter::WriteContent(TStream* AStream, const void* AInstance, TClass AClass)
{
    // The data goes to memory first so that the type table it fills can
    // stand in front of it.
    TMemoryStream data;
    FStream = &data;
    WriteObject(AInstance, AClass);
    // The table and headers go to the real target from here on; the data waits in memory.
    FStream = AStream;
    if (AClass) {
        for (const auto* p : AClass->AllProperties())
            if (p->Type == QLib5Rtti::ApplHeaderType()) {
                TQLApplHeader h;
                QLib5Rtti::TTypeTraits<TQLApplHeader>::FromValue(
                    h, p->Get(const_cast<TObject*>(static_cast<const TObject*>(AInstance))));
                // Revision and time are changed in the local copy h; nothing is set back into the
                // object here.
                h.IncRev();
                h.Stored = RtlDateTime::Now();
                WriteWord(TagApplHeader);
                WriteLongword(TQLApplHeader::StoredSize);
                const QByteArray b = h.ToBytes();
                WriteBuffer(b.constData(), b.size());
                break;
            }
    }
    WriteWord(TagTypeDef);
    BeginObject();
    WriteTypeTable();
    EndObject();
    WriteWord(TagData);
    BeginObject();
    // The bytes can be copied as they are, because blocks hold sizes and no positions within the
    // stream.
    WriteBuffer(data.Memory(), data.Size());
    EndObject();
}

void TQLBinWriter::Save(const void* AInstance, TClass AClass)
{
    TStream* target = FStream;
    WriteHeader(target);
    WriteContent(target, AInstance, AClass);
    FStream = target;
}

TQLZBinWriter::TQLZBinWriter(TStream* AStream) : TQLBinWriter(AStream)
{
    // This bit is how the compressed reader recognises its streams. It is set in the constructor
    // because Save writes the header before the content.
    FSystemHeader.States = TQLBinIOStates{biosCompressed};
}

void TQLZBinWriter::WriteContent(TStream* AStream, const void* AInstance, TClass AClass)
{
    TMemoryStream plain;
    TQLBinWriter::WriteContent(&plain, AInstance, AClass);
    // The inherited call left FStream on the local memory stream; the packed bytes must go to the
    // target.
    FStream = AStream;
    // compressBound gives the largest size the result can have, so the buffer suffices. compress2
    // then replaces bound with the length really used, and only that much is written.
    uLongf bound = compressBound(uLong(plain.Size()));
    QByteArray packed(qsizetype(bound), '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                             reinterpret_cast<const Bytef*>(plain.Memory()), uLong(plain.Size()), Z_BEST_COMPRESSION);
    Check(rc == Z_OK, QStringLiteral("Compression Error (%1)").arg(rc));
    WriteBuffer(packed.constData(), int64_t(bound));
}

}
