/*
 * Gives objects named values that can be read, changed and stored by name, and builds trees of
 * named nodes on top. MetaHandler() holds a meta for each registered class; attributes on its
 * value metas decide whether a value goes into the binary form, into XML or into both. Saving
 * walks the value metas through GetValue, loading comes back through SetValue, and subclasses join
 * in by overriding GetMetaValue and SetMetaValue. TQLReader and TQLWriter mirror each other byte
 * for byte, so a change to one needs its counterpart. Classes must be registered before their
 * objects are stored. Nodes own their children and pass change notices up the FParent chain.
 */
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace QLib4Classes {

namespace {
const QString sReadError = QStringLiteral("schwerwiegender lese Fehler");

// Throws instead of stopping the program, so a failed check unwinds like any other error. As it
// cannot return, code after such a check may use the tested value without an else branch.
[[noreturn]] void AssertFailed(const char* AWhat)
{
    throw EAssertionFailed(QStringLiteral("Assertion failed: %1").arg(QLatin1String(AWhat)));
}

// Serves both ends of a range: a negative index is reported with the same text as one that is too
// large.
[[noreturn]] void ListIndexError(int64_t AIndex)
{
    throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
}

// Reversing is its own inverse, so reader and writer can share it: 01 02 03 04 becomes 04 03 02
// 01, and a second call restores it.
void ReverseInPlace(void* AData, size_t ASize)
{
    auto* p = static_cast<uint8_t*>(AData);
    std::reverse(p, p + ASize);
}

// Chooses between the XML and the binary form when loading from or saving to a file. Only the
// ending counts, in any case: "A.XML" is XML, "a.xml.bak" is binary.
bool IsXMLFileName(const QString& AFileName)
{
    return AFileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// The text of an element that holds exactly one text (or CDATA) node.
QString TextOfTextElement(const QDomElement& AElement)
{
    if (AElement.isNull())
        return QString();
    const QDomNodeList children = AElement.childNodes();
    // An empty element, or text mixed with further nodes, gives a null string. The XML Save keeps
    // to this form by removing an element's old children before it adds one text node.
    if (children.count() != 1)
        return QString();
    const QDomNode n = children.at(0);
    if (n.isText() || n.isCDATASection())
        return n.nodeValue();
    return QString();
}

// The one place where the fallback from XML name to registered name is decided. Saving and looking
// up must both go through it, or an element written under one name would be sought under another.
QString XMLNameOf(TQLMeta* AMeta, TQLXMLPersistentAttr* AAttr)
{
    return AAttr->XMLName.isEmpty() ? AMeta->Name() : AAttr->XMLName;
}

// Calls AVisit(value meta, XML attribute, XML name) for every value of
// AMeta that is kept in XML.
template <class F>
void ForEachXMLValue(TQLClassMeta* AMeta, F&& AVisit)
{
    for (int i = 0; i < AMeta->ValueMetaCount(); ++i) {
        TQLValueMeta* vm = AMeta->GetValueMetaByIndex(i);
        // Values without the XML attribute are passed over, so registering a value does not by
        // itself put it into XML; a node's Parent value is such a case.
        auto attr = vm->GetAttribute<TQLXMLPersistentAttr>();
        if (attr)
            AVisit(vm, attr, XMLNameOf(vm, attr));
    }
}
}

// ---------------------------------------------------------------------------
// TQLClass

TQLClass::TQLClass(const char* AName, const TQLClass* AParent)
    : FName(QString::fromLatin1(AName)), FParent(AParent)
{
}

TQLClass::~TQLClass() = default;

// Compares by address, so a class has to be described by one single TQLClass object. A class
// inherits from itself; a null AClass gives false, because the walk ends before comparing with
// null.
bool TQLClass::InheritsFrom(const TQLClass* AClass) const
{
    for (const TQLClass* c = this; c; c = c->FParent)
        if (c == AClass)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Attributes and metas

TQLMetaAttribute::~TQLMetaAttribute() = default;
// Hook that AddAttr calls last, when the owner is set and the attribute is already in the owner's
// list.
void TQLMetaAttribute::Initalization() {}
void TQLMetaAttribute::Assign(const TQLMetaAttribute*) {}
// The base answer accepts every attribute that is not null. Since AddAttr drops the old attribute
// on a true answer, an attribute class meant to stand beside others has to narrow this.
bool TQLMetaAttribute::IsKindOfMine(const TQLMetaAttribute* AOther) const { return AOther != nullptr; }

// A null source or one of another attribute type is ignored without an error, because the cast
// then gives null.
void TQLBinPersistentAttr::Assign(const TQLMetaAttribute* ASource)
{
    if (auto s = dynamic_cast<const TQLBinPersistentAttr*>(ASource))
        SerializeID = s->SerializeID;
}

void TQLXMLPersistentAttr::Assign(const TQLMetaAttribute* ASource)
{
    if (auto s = dynamic_cast<const TQLXMLPersistentAttr*>(ASource)) {
        AsXMLAtribute = s->AsXMLAtribute;
        XMLName = s->XMLName;
    }
}

TQLMeta::~TQLMeta() = default;

// Takes over the name but not the attributes, and drops those held so far. Attribute pointers
// obtained earlier from this meta are dangling afterwards.
void TQLMeta::Assign(const TQLMeta* ASource)
{
    if (!ASource)
        AssertFailed("TQLMeta.Assign without source");
    FName = ASource->FName;
    FAttributeList.clear();
}

// Keeps attributes of one kind from piling up. The first old attribute that matches is replaced:
// one of exactly the same type simply goes, one that merely counts as the same kind first hands
// its settings to the newcomer. The list owns the attribute; the returned pointer is for further
// setup.
TQLMetaAttribute* TQLMeta::AddAttr(std::unique_ptr<TQLMetaAttribute> AAttr)
{
    if (!AAttr)
        AssertFailed("TQLMeta.AddAttr without attribute");
    const TQLMetaAttribute& added = *AAttr;
    for (auto it = FAttributeList.begin(); it != FAttributeList.end(); ++it) {
        TQLMetaAttribute* old = it->get();
        if (typeid(*old) == typeid(added)) {
            // Erasing makes the iterator invalid, so the loop has to be left at once.
            FAttributeList.erase(it);
            break;
        }
        if (old->IsKindOfMine(AAttr.get())) {
            // Must come before the erase, which destroys the old attribute. Whatever Assign copies
            // overrides the settings the new attribute was created with.
            AAttr->Assign(old);
            FAttributeList.erase(it);
            break;
        }
    }
    TQLMetaAttribute* a = AAttr.get();
    // Owner and list entry are in place before Initalization runs, so an override can already
    // reach the meta it belongs to.
    a->FOwner = this;
    FAttributeList.push_back(std::move(AAttr));
    a->Initalization();
    return a;
}

// Throws on a bad index, unlike GetValueMetaByIndex, which answers with null.
TQLMetaAttribute* TQLMeta::GetAttributeByIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FAttributeList.size()))
        ListIndexError(AIndex);
    return FAttributeList[AIndex].get();
}

void TQLValueMeta::Assign(const TQLMeta* ASource)
{
    // The cast of a null source gives null too, so this one check covers both a missing source and
    // one of the wrong type.
    auto s = dynamic_cast<const TQLValueMeta*>(ASource);
    if (!s)
        AssertFailed("TQLValueMeta.Assign needs a value meta");
    TQLMeta::Assign(ASource);
    // The owner is copied along, so afterwards this meta names the source's class meta as its
    // owner.
    FOwner = s->FOwner;
    FDefault = s->FDefault;
    FReadOnly = s->FReadOnly;
}

// The meta is named after the class, and that name is what FindByName searches and what
// WriteObject stores for classes without a serialize ID. The module name stays empty if the class
// is registered before the application object exists.
TQLClassMeta::TQLClassMeta(const TQLClass* AClass) : TQLMeta(AClass->ClassName()), FClassOfObject(AClass)
{
    // Everything is linked into the one program, so the module is the program.
    if (QCoreApplication::instance())
        FModulFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// A class meta is bound to one TQLClass, whose FMeta points back to it, so taking over another
// meta's content is refused.
void TQLClassMeta::Assign(const TQLMeta*)
{
    throw Exception(QStringLiteral("TQLClassMeta.Assign not possible"));
}

// Asking again for a known name returns the existing meta, so a subclass can call the inherited
// InitMeta and then adjust what it registered. Case is ignored and the first spelling stays:
// "name" after "Name" returns the meta called "Name". Metas are allocated one by one, so returned
// pointers survive growth of the list.
TQLValueMeta* TQLClassMeta::RegisterValue(const QString& AName)
{
    if (TQLValueMeta* m = GetValueMeta(AName))
        return m;
    FValueList.push_back(std::make_unique<TQLValueMeta>(this, AName));
    return FValueList.back().get();
}

TQLValueMeta* TQLClassMeta::GetValueMeta(const QString& AName) const
{
    const int i = GetValueMetaIndex(AName);
    return i < 0 ? nullptr : FValueList[i].get();
}

// The index is the order of registration, which is also the order in which values are saved.
int TQLClassMeta::GetValueMetaIndex(const QString& AName) const
{
    for (int i = 0; i < int(FValueList.size()); ++i)
        if (FValueList[i]->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Out of range gives null rather than an exception; GetValueMetaName turns that into a null
// string.
TQLValueMeta* TQLClassMeta::GetValueMetaByIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FValueList.size()))
        return nullptr;
    return FValueList[AIndex].get();
}

QString TQLClassMeta::GetValueMetaName(int AIndex) const
{
    TQLValueMeta* m = GetValueMetaByIndex(AIndex);
    return m ? m->Name() : QString();
}

// The first match in registration order wins, so IDs should be unique within a class. An ID of 0
// means "none" to the writers, which then store the value's name.
TQLValueMeta* TQLClassMeta::GetValueMetaBySerializeID(uint16_t ASerializeID) const
{
    for (const auto& v : FValueList)
        if (auto a = v->GetAttribute<TQLBinPersistentAttr>(); a && a->SerializeID == ASerializeID)
            return v.get();
    return nullptr;
}

// The caller owns the new object. It comes without values set and without a parent.
std::unique_ptr<TQLCustomObject> TQLClassMeta::CreateObject() const
{
    return std::unique_ptr<TQLCustomObject>(FClassOfObject->NewInstance());
}

// ---------------------------------------------------------------------------
// Registry

TQLMetaHandler::~TQLMetaHandler() = default;

// Creates the meta, links the inheritance chain and lets the class describe its values. Null, an
// already registered class and a class outside TQLCustomObject are ignored, so repeated calls do
// no harm.
void TQLMetaHandler::Register(const TQLClass* AClass)
{
    if (!AClass || AClass->FMeta || !AClass->InheritsFrom(TQLCustomObject::StaticClass()))
        return;
    auto meta = std::make_unique<TQLClassMeta>(AClass);
    TQLClassMeta* m = meta.get();
    FList.push_back(std::move(meta));
    // Has to be set before InitMeta runs: it marks the class as registered and so ends the
    // recursion when a node class names itself, directly or through others, as child class.
    AClass->FMeta = m;
    // All metas are linked anew because a class may be registered before its ancestor. If C
    // derives from B and B from A, and only A and C are known, C's parent is A; once B arrives, C
    // must point to B.
    for (const auto& cm : FList) {
        cm->FParent = nullptr;
        for (const TQLClass* p = cm->FClassOfObject->ClassParent(); p; p = p->ClassParent())
            if (p->FMeta) {
                cm->FParent = p->FMeta;
                break;
            }
    }
    // Comes after the loop because InitMeta may register further classes, which would add to FList
    // while it is being walked.
    AClass->InitMeta(m);
}

// Needs no search, as the class carries its own meta. An unregistered class gives null even if one
// of its ancestors is registered.
TQLClassMeta* TQLMetaHandler::Find(const TQLClass* AClass) const
{
    return AClass ? AClass->FMeta : nullptr;
}

TQLClassMeta* TQLMetaHandler::Find(const TQLCustomObject* AObject) const
{
    return AObject ? Find(AObject->ClassType()) : nullptr;
}

// The first match in registration order wins, so two classes with the same ID would both load as
// the one registered earlier.
TQLClassMeta* TQLMetaHandler::FindBySerializeID(uint16_t ASerializeID) const
{
    for (const auto& m : FList)
        if (auto a = m->GetAttribute<TQLBinPersistentAttr>(); a && a->SerializeID == ASerializeID)
            return m.get();
    return nullptr;
}

TQLClassMeta* TQLMetaHandler::FindByName(const QString& AName) const
{
    for (const auto& m : FList)
        if (m->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

// Gives null for an unknown name. WriteVariant relies on this when it stores "nil" for an empty
// class reference.
const TQLClass* TQLMetaHandler::FindClass(const QString& AName) const
{
    TQLClassMeta* m = FindByName(AName);
    return m ? m->ClassOfObject() : nullptr;
}

// Classes without the XML attribute are not found, even if their name fits. Saving does the same
// and writes no element for such children.
TQLClassMeta* TQLMetaHandler::FindByXMLName(const QString& AXMLName) const
{
    // A class without an XML name is written under its class name, so it is
    // found by that name too.
    for (const auto& m : FList)
        if (auto a = m->GetAttribute<TQLXMLPersistentAttr>())
            if (XMLNameOf(m.get(), a).compare(AXMLName, Qt::CaseInsensitive) == 0)
                return m.get();
    return nullptr;
}

std::unique_ptr<TQLCustomObject> TQLMetaHandler::CreateObject(const QString& AClassName) const
{
    TQLClassMeta* m = FindByName(AClassName);
    return m ? m->CreateObject() : nullptr;
}

std::unique_ptr<TQLCustomObject> TQLMetaHandler::CreateObject(uint16_t ASerializeID) const
{
    TQLClassMeta* m = FindBySerializeID(ASerializeID);
    return m ? m->CreateObject() : nullptr;
}

std::unique_ptr<TQLCustomObject> TQLMetaHandler::CreateObjectByXMLName(const QString& AXMLName) const
{
    TQLClassMeta* m = FindByXMLName(AXMLName);
    return m ? m->CreateObject() : nullptr;
}

// Throws on a bad index, in contrast to the Find methods, which return null.
TQLClassMeta* TQLMetaHandler::GetClassMeta(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FList.size()))
        ListIndexError(AIndex);
    return FList[AIndex].get();
}

// Built at the first call, so code that registers classes during static initialisation finds it
// ready whatever the order of the source files.
TQLMetaHandler* MetaHandler()
{
    static TQLMetaHandler handler;
    return &handler;
}

void RegisterQLCustomClass(const TQLClass* AClass) { MetaHandler()->Register(AClass); }

// Call this before loading or saving base objects and nodes: without a meta, an object saves only
// a format byte. Calling it again is harmless.
void RegisterQLib4Classes()
{
    RegisterQLCustomClass(TQLCustomObject::StaticClass());
    RegisterQLCustomClass(TQLCustomNode::StaticClass());
}

// ---------------------------------------------------------------------------
// Filer, reader, writer

TQLFiler::TQLFiler(TStream* AStream, int32_t ABufferSize)
    : FStream(AStream), FBufferSize(std::max<int32_t>(ABufferSize, 16))
{
    // The size was raised to at least 16 above, so 0 or a negative size still gives a working
    // buffer.
    if (!AStream)
        AssertFailed("TQLFiler without stream");
    FBuffer.resize(size_t(FBufferSize));
    // Work starts at the stream's present position, not at 0, and all later positions count from
    // the start of the stream. An object can therefore sit in the middle of other data.
    FOffset = FBufferStart = AStream->Position();
}

TQLFiler::~TQLFiler() = default;

void TQLReader::ReverseBytes(void* AData, size_t ASize) { ReverseInPlace(AData, ASize); }
void TQLWriter::ReverseBytes(void* AData, size_t ASize) { ReverseInPlace(AData, ASize); }

TQLReader::TQLReader(TStream* AStream, int32_t ABufferSize) : TQLFiler(AStream, ABufferSize) {}

// The buffer reads ahead, so the stream usually stands further on than the data consumed. Putting
// it back lets the next user continue there: after 10 bytes used out of a 4096 byte buffer, the
// stream returns from 4096 to 10.
TQLReader::~TQLReader()
{
    // An exception leaving a destructor would end the program, so a failed seek is swallowed.
    try {
        const int64_t pos = Position();
        if (FStream->Position() != pos)
            FStream->Seek(pos, TSeekOrigin::soBeginning);
    } catch (...) {
    }
}

void TQLReader::ReadError() { throw EQLIOError(sReadError); }

// Loads the next block behind the present one. Call it only when the buffer is used up: the new
// block starts after the last buffered byte, so unread bytes would be lost.
void TQLReader::Refill()
{
    const int64_t next = FBufferStart + FBufferUsed;
    // Someone else may have moved the shared stream since the last read, so the position is
    // compared rather than assumed.
    if (FStream->Position() != next)
        FStream->Seek(next, TSeekOrigin::soBeginning);
    // The buffer is marked empty at its new place before reading, so after a failed read
    // Position() is still right.
    FBufferStart = next;
    FBufferIndex = 0;
    FBufferUsed = 0;
    const int64_t n = FStream->Read(FBuffer.data(), FBufferSize);
    // No bytes means the end of the data, and whoever asks for more is out of step with it. Fewer
    // bytes than the buffer holds are fine, as ReadBuffer comes back for the rest.
    if (n <= 0)
        ReadError();
    FBufferUsed = int32_t(n);
}

void TQLReader::SetPosition(int64_t APosition)
{
    if (APosition < 0)
        ReadError();
    // The upper end is included. With a buffer start of 100 and 50 bytes held, 150 keeps the
    // buffer and the next read refills it, while 151 needs a seek.
    if (APosition >= FBufferStart && APosition <= FBufferStart + FBufferUsed) {
        FBufferIndex = int32_t(APosition - FBufferStart);
        return;
    }
    // The buffer is filled by the next read, so that a seek to the very end
    // of the data is no error; reading there is.
    FStream->Seek(APosition, TSeekOrigin::soBeginning);
    FBufferStart = APosition;
    FBufferIndex = 0;
    FBufferUsed = 0;
}

// Counts from the logical position, so bytes already buffered but not consumed are included. After
// a seek past the end the result is 0, not negative.
int64_t TQLReader::Remaining() const
{
    const int64_t left = FStream->Size() - Position();
    return left < 0 ? 0 : left;
}

// Called before memory is sized by a count from the stream, so that a damaged count ends in a read
// error instead of a huge allocation.
void TQLReader::CheckLeft(int64_t ACount) const
{
    if (ACount < 0 || ACount > Remaining())
        ReadError();
}

// Delivers exactly ACount bytes or throws. It empties the buffer first, then refills it or, for a
// large remainder, bypasses it. With a 16 byte buffer holding 4 unread bytes, a request for 40
// takes those 4 and reads the other 36 directly.
void TQLReader::ReadBuffer(void* AData, int64_t ACount)
{
    if (ACount < 0)
        ReadError();
    auto* dst = static_cast<uint8_t*>(AData);
    while (ACount > 0) {
        int32_t avail = FBufferUsed - FBufferIndex;
        if (avail == 0) {
            // Only reached with an empty buffer; going to the stream earlier would skip the bytes
            // still waiting in it.
            if (ACount >= FBufferSize) {
                // Large blocks go straight from the stream to the caller.
                const int64_t next = FBufferStart + FBufferUsed;
                if (FStream->Position() != next)
                    FStream->Seek(next, TSeekOrigin::soBeginning);
                int64_t n = FStream->Read(dst, ACount);
                if (n < 0)
                    n = 0;
                // Set before the length is checked, so the position matches what was really read
                // even when the error below is thrown. A negative result was made 0 so that it
                // cannot move the position back.
                FBufferStart = next + n;
                FBufferIndex = 0;
                FBufferUsed = 0;
                if (n < ACount)
                    ReadError();
                return;
            }
            Refill();
            avail = FBufferUsed;
        }
        const int32_t k = int32_t(std::min<int64_t>(avail, ACount));
        std::memcpy(dst, FBuffer.data() + FBufferIndex, size_t(k));
        FBufferIndex += k;
        dst += k;
        ACount -= k;
    }
}

// Counts below 128 take one byte. Larger ones take four, highest byte first whatever FByteOrder
// says, with the top two bits as marker: C0 00 01 2C gives 0, 0, 1 * 256 and 44, so 300.
uint32_t TQLReader::ReadCount()
{
    const uint8_t b = ReadByte();
    if (!(b & 0x80))
        return b;
    uint8_t rest[3];
    ReadBuffer(rest, 3);
    return (uint32_t(b & 0x3F) << 24) | (uint32_t(rest[0]) << 16) | (uint32_t(rest[1]) << 8) | rest[2];
}

bool TQLReader::ReadBoolean() { return ReadByte() != 0; }

// Any bit set in either byte means true, so the byte order does not matter.
bool TQLReader::ReadWordBool()
{
    uint8_t b[2];
    ReadBuffer(b, 2);
    return (b[0] | b[1]) != 0;
}

// The common case takes the byte straight from the buffer; ReadBuffer, with its refill and error
// handling, is needed only when the buffer is empty.
uint8_t TQLReader::ReadByte()
{
    if (FBufferIndex < FBufferUsed)
        return FBuffer[size_t(FBufferIndex++)];
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

int8_t TQLReader::ReadShortint() { return int8_t(ReadByte()); }
char TQLReader::ReadAnsiChar() { return char(ReadByte()); }
int16_t TQLReader::ReadSmallint() { return ReadOrdered<int16_t>(); }
uint16_t TQLReader::ReadWord() { return ReadOrdered<uint16_t>(); }
int32_t TQLReader::ReadLongint() { return ReadOrdered<int32_t>(); }
uint32_t TQLReader::ReadLongword() { return ReadOrdered<uint32_t>(); }
int64_t TQLReader::ReadInt64() { return ReadOrdered<int64_t>(); }
float TQLReader::ReadSingle() { return ReadOrdered<float>(); }
double TQLReader::ReadDouble() { return ReadOrdered<double>(); }
int64_t TQLReader::ReadComp() { return ReadOrdered<int64_t>(); }
// Moves as its raw 64 bit integer, so no amount is rounded by passing through floating point.
Currency TQLReader::ReadCurrency() { return Currency::FromRaw(ReadOrdered<int64_t>()); }
TDateTime TQLReader::ReadDateTime() { return ReadOrdered<double>(); }

// The stored form has 10 bytes, whatever size the platform's own long double has. They are turned
// round for big endian data so that FromBytes sees one order in both cases.
TExtended TQLReader::ReadExtended()
{
    uint8_t b[10];
    ReadBuffer(b, 10);
    if (FByteOrder == boBigEndian)
        ReverseInPlace(b, 10);
    return RtlExtended::FromBytes(b);
}

// The low byte comes first regardless of FByteOrder: 41 00 is "A". Strings follow the same rule.
QChar TQLReader::ReadChar()
{
    uint8_t b[2];
    ReadBuffer(b, 2);
    return QChar(char16_t(b[0] | (b[1] << 8)));
}

// The count is in UTF-16 units, not bytes or visible characters, so a character outside the basic
// plane counts as two and the data is twice the count in bytes.
QString TQLReader::ReadString()
{
    const uint32_t n = ReadCount();
    CheckLeft(int64_t(n) * 2);
    QString s(qsizetype(n), Qt::Uninitialized);
    ReadBuffer(s.data(), int64_t(n) * 2);
    // Stored strings are little endian, so only a big endian machine has to swap the units after
    // the raw copy.
    if constexpr (std::endian::native == std::endian::big)
        for (QChar& c : s)
            c = QChar(char16_t((c.unicode() >> 8) | (c.unicode() << 8)));
    return s;
}

// The count is in bytes here, and the bytes are delivered undecoded; the QString form turns them
// into Unicode as Windows-1252.
void TQLReader::ReadAnsiString(QByteArray& AValue)
{
    const uint32_t n = ReadCount();
    CheckLeft(n);
    AValue.resize(qsizetype(n));
    ReadBuffer(AValue.data(), n);
}

void TQLReader::ReadAnsiString(QString& AValue)
{
    QByteArray b;
    ReadAnsiString(b);
    AValue = RtlWin1252::ToUnicode(b);
}

QString TQLReader::ReadAnsiString()
{
    QString s;
    ReadAnsiString(s);
    return s;
}

// Has two layouts. Delimited text runs up to a zero byte, which is consumed but not returned, and
// AMaxLen plays no part; otherwise exactly AMaxLen bytes are taken, zeros included, and a negative
// length counts as 0.
void TQLReader::ReadAnsiString(QByteArray& AValue, int32_t AMaxLen, bool ADelimited)
{
    AValue.clear();
    if (ADelimited) {
        for (;;) {
            // If the data ends before a zero byte, ReadByte throws, so the loop cannot run on.
            const uint8_t b = ReadByte();
            if (b == 0)
                break;
            AValue.append(char(b));
        }
        return;
    }
    const int32_t n = std::max(AMaxLen, 0);
    CheckLeft(n);
    AValue.resize(n);
    ReadBuffer(AValue.data(), n);
}

void TQLReader::ReadAnsiString(QString& AValue, int32_t AMaxLen, bool ADelimited)
{
    QByteArray b;
    ReadAnsiString(b, AMaxLen, ADelimited);
    AValue = RtlWin1252::ToUnicode(b);
}

// The old entries go first. If a read error comes halfway, the list keeps the strings read up to
// then.
void TQLReader::ReadStrings(TStringList& AList)
{
    AList.Clear();
    const uint32_t n = ReadCount();
    CheckLeft(n);   // every entry takes at least its count byte
    for (uint32_t i = 0; i < n; ++i)
        AList.Add(ReadString());
}

// AValue is input as well as output: stored object data is loaded into the object it already
// holds. Other types replace it. The type word alone tells how many bytes follow, so each case
// must consume exactly what WriteVariant puts out for it.
void TQLReader::ReadVariant(TQLVariant& AValue)
{
    using namespace QLib4Variants;
    const uint16_t t = ReadWord();
    switch (t) {
    case varEmpty: AValue = TQLVariant(); break;
    case varNull: AValue = TQLVariant::Null(); break;
    case varSmallint: AValue = TQLVariant(ReadSmallint()); break;
    case varInteger: AValue = TQLVariant(ReadLongint()); break;
    case varSingle: AValue = TQLVariant(ReadSingle()); break;
    case varDouble: AValue = TQLVariant(ReadDouble()); break;
    case varCurrency: AValue = TQLVariant(ReadCurrency()); break;
    case varDate: AValue = TQLVariant::FromDate(ReadDateTime()); break;
    case varBoolean: AValue = TQLVariant(ReadWordBool()); break;
    case varShortInt: AValue = TQLVariant(ReadShortint()); break;
    case varByte: AValue = TQLVariant(ReadByte()); break;
    case varWord: AValue = TQLVariant(ReadWord()); break;
    case varLongWord: AValue = TQLVariant(ReadLongword()); break;
    case varInt64: AValue = TQLVariant(ReadInt64()); break;
    case varString: {
        QByteArray b;
        ReadAnsiString(b);
        AValue = TQLVariant(b);
        break;
    }
    case varUString: AValue = TQLVariant(ReadString()); break;
    case varCustom: {
        const uint8_t sub = ReadByte();
        switch (sub) {
        case 1: {
            // Objects carry no length: without an object to fill, the data
            // cannot be passed over and nothing after it could be trusted.
            TQLCustomObject* o = AValue.AsObject();
            if (!o)
                ReadError();
            o->Load(*this);
            break;
        }
        // A class is stored by name. "nil" or a name that is not registered leads to an empty
        // class reference.
        case 2: AValue = TQLVariant::FromClass(MetaHandler()->FindClass(ReadString())); break;
        case 4: AValue = TQLVariant::FromSet(ReadByte()); break;
        default: AValue = TQLVariant(); break;   // none, pointer, unknown
        }
        break;
    }
    // No data is consumed for a type not handled here, matching the writer, which stores just the
    // type word for types it does not handle.
    default:
        AValue = TQLVariant();
        break;
    }
}

TQLVariant TQLReader::ReadVariant()
{
    TQLVariant v;
    ReadVariant(v);
    return v;
}

// Creates an object from its stored class: tag 1 is followed by the class name, tag 2 by the
// serialize ID, and tag 0 stands for no object. AObject is emptied first and set only after a
// complete load, so a failed load leaves it null, never half filled.
void TQLReader::ReadObject(std::unique_ptr<TQLCustomObject>& AObject)
{
    AObject.reset();
    const uint8_t tag = ReadByte();
    TQLClassMeta* meta = nullptr;
    if (tag == 1)
        meta = MetaHandler()->FindByName(ReadString());
    else if (tag == 2)
        meta = MetaHandler()->FindBySerializeID(ReadWord());
    if (!meta)
        return;
    std::unique_ptr<TQLCustomObject> o = meta->CreateObject();
    if (!o)
        return;
    // Children are read by calling back into this method, so the nesting in the data sets the
    // depth of the call stack. The limit turns damaged or endlessly nested data into a read error
    // before the stack runs out.
    if (FObjectDepth >= MaxObjectDepth)
        ReadError();
    ++FObjectDepth;
    try {
        o->Load(*this);
    } catch (...) {
        // The depth has to be taken back on failure as well, or a caller that catches the error
        // and reads on would reach the limit too early.
        --FObjectDepth;
        throw;
    }
    --FObjectDepth;
    AObject = std::move(o);
}

std::unique_ptr<TQLCustomObject> TQLReader::ReadObject()
{
    std::unique_ptr<TQLCustomObject> o;
    ReadObject(o);
    return o;
}

TQLWriter::TQLWriter(TStream* AStream, int32_t ABufferSize) : TQLFiler(AStream, ABufferSize) {}

// Writes what is still buffered, but errors are lost here because a destructor must not throw.
// Code that needs to know about a failed write calls FlushBuffer itself beforehand.
TQLWriter::~TQLWriter()
{
    try {
        FlushBuffer();
    } catch (...) {
    }
}

// Writes all bytes held, not just those before the current index. With a start of 100, 50 bytes
// held and an index of 10 after a seek back, bytes 100 to 149 go out, then the stream returns to
// 110 and the empty buffer starts there.
void TQLWriter::FlushBuffer()
{
    if (FBufferUsed > 0) {
        if (FStream->Position() != FBufferStart)
            FStream->Seek(FBufferStart, TSeekOrigin::soBeginning);
        FStream->WriteBuffer(FBuffer.data(), FBufferUsed);
    }
    // The writer's position stays where it was, also after a seek back
    // inside the buffer.
    const int64_t pos = FBufferStart + FBufferIndex;
    if (FBufferIndex != FBufferUsed)
        FStream->Seek(pos, TSeekOrigin::soBeginning);
    FBufferStart = pos;
    FBufferIndex = 0;
    FBufferUsed = 0;
}

void TQLWriter::SetPosition(int64_t APosition)
{
    if (APosition < 0)
        throw EQLIOError(Exception::Fmt(QStringLiteral("Ungültige Schreibposition %d"), APosition));
    // Only the bytes written to the buffer may be sought within it: the rest
    // of the buffer holds nothing of the stream, and writing it out would
    // put stale bytes over data written before a seek back.
    if (APosition >= FBufferStart && APosition <= FBufferStart + FBufferUsed) {
        FBufferIndex = int32_t(APosition - FBufferStart);
        return;
    }
    // Pending bytes belong to the old position and must be out before the stream moves.
    FlushBuffer();
    FStream->Seek(APosition, TSeekOrigin::soBeginning);
    // FlushBuffer has already set index and used length to 0, so just the start is left to change.
    FBufferStart = APosition;
}

// Gathers small writes in the buffer and passes large ones on directly. A count of 0 or less
// writes nothing.
void TQLWriter::WriteBuffer(const void* AData, int64_t ACount)
{
    if (ACount <= 0)
        return;
    auto* src = static_cast<const uint8_t*>(AData);
    while (ACount > 0) {
        if (FBufferIndex >= FBufferSize)
            FlushBuffer();
        // Both tests are needed: after a seek back to the buffer's start the index is 0 while
        // bytes are still pending. A direct write would then be overwritten by those older bytes
        // at the next flush.
        if (FBufferIndex == 0 && FBufferUsed == 0 && ACount >= FBufferSize) {
            if (FStream->Position() != FBufferStart)
                FStream->Seek(FBufferStart, TSeekOrigin::soBeginning);
            FStream->WriteBuffer(src, ACount);
            FBufferStart += ACount;
            return;
        }
        const int32_t k = int32_t(std::min<int64_t>(FBufferSize - FBufferIndex, ACount));
        std::memcpy(FBuffer.data() + FBufferIndex, src, size_t(k));
        FBufferIndex += k;
        // The used length only grows. Overwriting a few bytes after a seek back must not cut off
        // what was written behind them.
        if (FBufferIndex > FBufferUsed)
            FBufferUsed = FBufferIndex;
        src += k;
        ACount -= k;
    }
    // A full buffer goes out at once, so the index is below the buffer size whenever this method
    // returns.
    if (FBufferIndex >= FBufferSize)
        FlushBuffer();
}

// Writes the form that ReadCount takes apart: 127 is the single byte 7F, 128 becomes C0 00 00 80.
// The top two bits are the marker, so 30 bits remain and counts from 2^30 on are refused instead
// of being cut.
void TQLWriter::WriteCount(uint32_t AValue)
{
    if (AValue >= (1u << 30))
        throw EQLIOError(Exception::Fmt(QStringLiteral("Ungültige Anzahl %d"), int64_t(AValue)));
    if (AValue < 128) {
        WriteByte(uint8_t(AValue));
        return;
    }
    const uint8_t b[4] = {uint8_t((AValue >> 24) | 0xC0), uint8_t(AValue >> 16), uint8_t(AValue >> 8),
                          uint8_t(AValue)};
    WriteBuffer(b, 4);
}

void TQLWriter::WriteBoolean(bool AValue) { WriteByte(AValue ? 1 : 0); }

void TQLWriter::WriteWordBool(bool AValue)
{
    const uint8_t b[2] = {uint8_t(AValue ? 0xFF : 0), uint8_t(AValue ? 0xFF : 0)};
    WriteBuffer(b, 2);
}

void TQLWriter::WriteByte(uint8_t AValue)
{
    // The last free byte is left to WriteBuffer, because filling it means flushing.
    if (FBufferIndex + 1 < FBufferSize) {
        FBuffer[size_t(FBufferIndex++)] = AValue;
        if (FBufferIndex > FBufferUsed)
            FBufferUsed = FBufferIndex;
    } else {
        WriteBuffer(&AValue, 1);
    }
}

void TQLWriter::WriteShortint(int8_t AValue) { WriteByte(uint8_t(AValue)); }
void TQLWriter::WriteAnsiChar(char AValue) { WriteByte(uint8_t(AValue)); }
void TQLWriter::WriteSmallint(int16_t AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteWord(uint16_t AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteLongint(int32_t AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteLongword(uint32_t AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteInt64(int64_t AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteSingle(float AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteDouble(double AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteComp(int64_t AValue) { WriteOrdered(AValue); }
void TQLWriter::WriteCurrency(Currency AValue) { WriteOrdered(AValue.Value); }
void TQLWriter::WriteDateTime(TDateTime AValue) { WriteOrdered(AValue); }

void TQLWriter::WriteExtended(TExtended AValue)
{
    uint8_t b[10];
    RtlExtended::ToBytes(AValue, b);
    if (FByteOrder == boBigEndian)
        ReverseInPlace(b, 10);
    WriteBuffer(b, 10);
}

void TQLWriter::WriteChar(QChar AValue)
{
    const uint8_t b[2] = {uint8_t(AValue.unicode() & 0xFF), uint8_t(AValue.unicode() >> 8)};
    WriteBuffer(b, 2);
}

// The count is in UTF-16 units. On a little endian machine the string's memory already has the
// stored layout and goes out in one block.
void TQLWriter::WriteString(const QString& AValue)
{
    WriteCount(uint32_t(AValue.size()));
    if constexpr (std::endian::native == std::endian::big) {
        for (QChar c : AValue)
            WriteChar(c);
    } else {
        WriteBuffer(AValue.constData(), int64_t(AValue.size()) * 2);
    }
}

void TQLWriter::WriteAnsiString(const QByteArray& AValue)
{
    WriteCount(uint32_t(AValue.size()));
    WriteBuffer(AValue.constData(), AValue.size());
}

// Encoded before counting, because the stored count has to be the number of Windows-1252 bytes
// that follow.
void TQLWriter::WriteAnsiString(const QString& AValue) { WriteAnsiString(RtlWin1252::FromUnicode(AValue)); }

// Writes no count, so the reader has to know the layout. Longer values are cut to AMaxLen and
// shorter ones are not padded. Delimited text must not contain a zero byte, as the reader would
// stop there.
void TQLWriter::WriteAnsiString(const QByteArray& AValue, int32_t AMaxLen, bool ADelimited)
{
    const qsizetype n = std::min<qsizetype>(AValue.size(), std::max(AMaxLen, 0));
    WriteBuffer(AValue.constData(), n);
    if (ADelimited)
        WriteByte(0);
}

void TQLWriter::WriteAnsiString(const QString& AValue, int32_t AMaxLen, bool ADelimited)
{
    WriteAnsiString(RtlWin1252::FromUnicode(AValue), AMaxLen, ADelimited);
}

void TQLWriter::WriteStrings(const TStringList& AList)
{
    WriteCount(uint32_t(AList.Count()));
    for (int i = 0; i < AList.Count(); ++i)
        WriteString(AList.Strings(i));
}

// Writes the type word, then the data in the layout ReadVariant expects for it. The raw value is
// narrowed to the width its type promises, since the reader derives the length from the type
// alone.
void TQLWriter::WriteVariant(const TQLVariant& AValue)
{
    using namespace QLib4Variants;
    switch (AValue.VarType()) {
    case varEmpty: case varNull:
        WriteWord(AValue.VarType());
        break;
    case varSmallint: WriteWord(varSmallint); WriteSmallint(int16_t(AValue.RawInt())); break;
    case varInteger: WriteWord(varInteger); WriteLongint(int32_t(AValue.RawInt())); break;
    case varSingle: WriteWord(varSingle); WriteSingle(AValue.RawSingle()); break;
    case varDouble: WriteWord(varDouble); WriteDouble(AValue.RawDouble()); break;
    case varCurrency: WriteWord(varCurrency); WriteCurrency(Currency::FromRaw(AValue.RawInt())); break;
    case varDate: WriteWord(varDate); WriteDateTime(AValue.RawDouble()); break;
    case varBoolean: WriteWord(varBoolean); WriteWordBool(AValue.RawInt() != 0); break;
    case varShortInt: WriteWord(varShortInt); WriteShortint(int8_t(AValue.RawInt())); break;
    case varByte: WriteWord(varByte); WriteByte(uint8_t(AValue.RawInt())); break;
    case varWord: WriteWord(varWord); WriteWord(uint16_t(AValue.RawInt())); break;
    case varLongWord: WriteWord(varLongWord); WriteLongword(uint32_t(AValue.RawInt())); break;
    case varInt64: WriteWord(varInt64); WriteInt64(AValue.RawInt()); break;
    case varString: WriteWord(varString); WriteAnsiString(AValue.RawAnsi()); break;
    case varUString: case varOleStr:
        // Every other string form goes as UnicodeString, never as nothing.
        WriteWord(varUString);
        WriteString(AValue.RawString());
        break;
    // Only the fact that it was a pointer is stored, as an address means nothing once the program
    // has ended. It reads back as an empty value.
    case varQLPointer:
        WriteWord(varCustom);
        WriteByte(3);
        break;
    case varQLClass: {
        WriteWord(varCustom);
        WriteByte(2);
        const TQLClass* c = AValue.AsClass();
        // A missing class still needs a string here, because the reader expects one after sub type
        // 2.
        WriteString(c ? c->ClassName() : QStringLiteral("nil"));
        break;
    }
    case varQLObject: {
        WriteWord(varCustom);
        TQLCustomObject* o = AValue.AsObject();
        if (!o) {
            WriteByte(0);
            break;
        }
        // Just the object's content follows, not its class. Reading it back therefore needs a
        // value that already holds a fitting object; WriteObject is the form that lets the reader
        // create one.
        WriteByte(1);
        o->Save(*this);
        break;
    }
    case varQLSet:
        WriteWord(varCustom);
        WriteByte(4);
        // A set travels as one byte, so its members 0 to 7 are kept.
        WriteByte(uint8_t(AValue.RawInt()));
        break;
    default:
        WriteWord(AValue.VarType());
        break;
    }
}

// Stores which class to create, then the content. An ID takes 3 bytes with its tag, while the name
// "TQLCustomNode" takes 1 + 1 + 13 * 2 = 28. Null, or an object of an unregistered class, becomes
// tag 0 with nothing after it.
void TQLWriter::WriteObject(TQLCustomObject* AObject)
{
    TQLClassMeta* meta = AObject ? AObject->Meta() : nullptr;
    if (!meta) {
        WriteByte(0);
        return;
    }
    auto attr = meta->GetAttribute<TQLBinPersistentAttr>();
    if (attr && attr->SerializeID != 0) {
        WriteByte(2);
        WriteWord(attr->SerializeID);
    } else {
        WriteByte(1);
        WriteString(meta->Name());
    }
    AObject->Save(*this);
}

// ---------------------------------------------------------------------------
// TQLCustomObject

TQLCustomObject::TQLCustomObject() = default;
TQLCustomObject::~TQLCustomObject() = default;

// The address of this object is the identity of the class, which InheritsFrom and Find compare.
// Being local, it is built at first use and can be asked for during static initialisation.
const TQLClass* TQLCustomObject::StaticClass()
{
    static const TQLClassOf<TQLCustomObject> c("TQLCustomObject", nullptr);
    return &c;
}

const TQLClass* TQLCustomObject::ClassType() const { return StaticClass(); }

// Created on first request, so objects nobody listens to carry no signal. The object keeps
// ownership.
TQLChangeValueSignal* TQLCustomObject::ChangeValueSignal()
{
    if (!FChangeValueSignal)
        FChangeValueSignal = std::make_unique<TQLChangeValueSignal>();
    return FChangeValueSignal.get();
}

// Follows the object's actual class. The result is null as long as that class is not registered,
// so every caller has to test it.
TQLClassMeta* TQLCustomObject::Meta() const { return ClassType()->Meta(); }

// Registered names go to GetMetaValue and all others to GetUnknownValue, which lets a subclass
// offer values that are not known in advance. The base answers both with an empty value.
TQLVariant TQLCustomObject::GetValue(const QString& AName)
{
    if (TQLValueMeta* m = GetValueMeta(AName))
        return GetMetaValue(m);
    return GetUnknownValue(AName);
}

void TQLCustomObject::SetValue(const QString& AName, const TQLVariant& AValue)
{
    if (TQLValueMeta* m = GetValueMeta(AName))
        SetMetaValue(m, AValue);
    else
        SetUnknownValue(AName, AValue);
    // The notice goes out even if the value stayed the same or was ignored by the setter, but not
    // if the setter threw.
    ChangeValue(AName);
}

int TQLCustomObject::GetValueCount()
{
    TQLClassMeta* m = Meta();
    return m ? m->ValueMetaCount() : 0;
}

QString TQLCustomObject::GetValueName(int AIndex)
{
    TQLClassMeta* m = Meta();
    return m ? m->GetValueMetaName(AIndex) : QString();
}

TQLValueMeta* TQLCustomObject::GetValueMeta(const QString& AName)
{
    TQLClassMeta* m = Meta();
    return m ? m->GetValueMeta(AName) : nullptr;
}

TQLValueMeta* TQLCustomObject::GetValueMetaByIndex(int AIndex)
{
    TQLClassMeta* m = Meta();
    return m ? m->GetValueMetaByIndex(AIndex) : nullptr;
}

void TQLCustomObject::InitMeta(TQLClassMeta*) {}
TQLVariant TQLCustomObject::GetMetaValue(TQLValueMeta*) { return TQLVariant(); }
void TQLCustomObject::SetMetaValue(TQLValueMeta*, const TQLVariant&) {}
TQLVariant TQLCustomObject::GetUnknownValue(const QString&) { return TQLVariant(); }
void TQLCustomObject::SetUnknownValue(const QString&, const TQLVariant&) {}

void TQLCustomObject::Change()
{
    if (OnChange)
        OnChange(this);
}

void TQLCustomObject::ChangeValue(const QString& AValueName)
{
    if (FChangeValueSignal)
        FChangeValueSignal->Execute(this, AValueName);
}

void TQLCustomObject::Check(IQLLog*) {}

// Reads tagged values until tag 3: tag 1 is followed by a name, tag 2 by an ID, then comes the
// value. Values missing from the data keep their present state, and the order in the data does not
// matter, so classes may gain or reorder values.
void TQLCustomObject::Load(TQLReader& AReader)
{
    const uint8_t format = AReader.ReadByte();
    TQLClassMeta* meta = Meta();
    if (format <= 1 || !meta)
        return;
    for (;;) {
        const uint8_t tag = AReader.ReadByte();
        if (tag == 3)
            break;
        QString name;
        if (tag == 1) {
            name = AReader.ReadString();
        } else if (tag == 2) {
            TQLValueMeta* vm = meta->GetValueMetaBySerializeID(AReader.ReadWord());
            // The value has to be read even though nobody wants it, or the next tag would be taken
            // from the middle of its data. Object data cannot be passed over this way and ends in
            // a read error.
            if (!vm) {
                (void)AReader.ReadVariant();
                continue;
            }
            name = vm->Name();
        } else {
            continue;   // no value follows
        }
        TQLVariant current;
        try {
            current = GetValue(name);
        } catch (const Exception&) {
        }
        // The present value is the starting point because ReadVariant needs an existing object to
        // load object data into. If it could not be fetched, an empty one is used.
        TQLVariant value = current;
        // Errors of the stream itself pass on: after them nothing that
        // follows could be read in step.
        AReader.ReadVariant(value);
        if (current.IsObject())
            continue;   // filled in place
        try {
            SetValue(name, value);
        } catch (const Exception&) {
            // a value that cannot be stored keeps its old state
        }
    }
}

// Writes format 2, the tagged values and the end tag. A node named "A" gives 2, then tag 1, "Name"
// and the value "A", then 3.
void TQLCustomObject::Save(TQLWriter& AWriter)
{
    TQLClassMeta* meta = Meta();
    if (!meta) {
        // Format 0: nothing more follows, which Load reads back as such.
        AWriter.WriteByte(0);
        return;
    }
    AWriter.WriteByte(2);
    for (int i = 0; i < meta->ValueMetaCount(); ++i) {
        TQLValueMeta* vm = meta->GetValueMetaByIndex(i);
        auto attr = vm->GetAttribute<TQLBinPersistentAttr>();
        // Without the binary attribute a value is left out and, on loading, keeps what the object
        // has.
        if (!attr)
            continue;
        if (attr->SerializeID != 0) {
            AWriter.WriteByte(2);
            AWriter.WriteWord(attr->SerializeID);
        } else {
            AWriter.WriteByte(1);
            AWriter.WriteString(vm->Name());
        }
        AWriter.WriteVariant(GetValue(vm->Name()));
    }
    AWriter.WriteByte(3);
}

// When the local reader goes out of scope it puts the stream back right behind the object, so
// several objects can be loaded from one stream in turn.
void TQLCustomObject::Load(TStream* AStream)
{
    TQLReader r(AStream, 4096);
    Load(r);
}

void TQLCustomObject::Save(TStream* AStream)
{
    TQLWriter w(AStream, 4096);
    Save(w);
    // The writer's destructor would flush too but hide a failure; here the error reaches the
    // caller.
    w.FlushBuffer();
}

// The root element's name is not checked, so a file saved by a class with another XML name is read
// as far as its value names match.
void TQLCustomObject::Load(const QString& AFileName)
{
    if (IsXMLFileName(AFileName)) {
        QFile f(AFileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EFOpenError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden. %s"),
                                             AFileName, SysErrorText(f.errorString())));
        QDomDocument doc;
        QString msg;
        int line = 0;
        int column = 0;
        // Namespace processing is off, so names with a prefix are matched as they are written.
        if (!doc.setContent(&f, false, &msg, &line, &column))
            throw EQLIOError(Exception::Fmt(QStringLiteral("Fehlerhaftes XML Dokument \"%s\": %s (Zeile %d, Spalte %d)"),
                                            AFileName, msg, line, column));
        Load(doc.documentElement());
        return;
    }
    TFileStream fs(AFileName, fmOpenRead | fmShareDenyWrite);
    Load(&fs);
}

// Both branches build the full content in memory before the file is touched. If fetching a value
// throws, an existing file has not been changed.
void TQLCustomObject::Save(const QString& AFileName)
{
    if (IsXMLFileName(AFileName)) {
        QDomDocument doc;
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
        QString rootName = QStringLiteral("Element");
        if (TQLClassMeta* meta = Meta())
            if (auto a = meta->GetAttribute<TQLXMLPersistentAttr>(); a && !a->XMLName.isEmpty())
                rootName = a->XMLName;
        QDomElement root = doc.createElement(rootName);
        doc.appendChild(root);
        Save(root);
        QLib4XML::WriteWholeFile(AFileName, doc.toByteArray(2));
        return;
    }
    TMemoryStream ms;
    Save(&ms);
    QLib4XML::WriteWholeFile(AFileName, ms.Bytes());
}

// Copies by way of the binary form, so only values with the binary attribute arrive. The two
// classes may differ, as values are matched by name or ID.
void TQLCustomObject::Load(TQLCustomObject* AObject)
{
    if (!AObject)
        AssertFailed("TQLCustomObject.Load without object");
    TMemoryStream ms;
    AObject->Save(&ms);
    // Writing left the position at the end; without going back there would be nothing to read.
    ms.SetPosition(0);
    Load(&ms);
}

// The opposite direction of Load with an object: the argument is filled from this one.
void TQLCustomObject::Save(TQLCustomObject* AObject)
{
    if (!AObject)
        AssertFailed("TQLCustomObject.Save without object");
    AObject->Load(this);
}

// Values arrive as text, so setters have to convert them. A missing attribute or element counts as
// empty text and is still set, which resets the value, whereas the binary form leaves absent
// values alone. Errors from SetValue are not caught here.
void TQLCustomObject::Load(const QDomElement& AXMLNode)
{
    TQLClassMeta* meta = Meta();
    if (!meta || AXMLNode.isNull())
        return;
    ForEachXMLValue(meta, [&](TQLValueMeta* vm, auto attr, const QString& xmlName) {
        const QString text = attr->AsXMLAtribute ? AXMLNode.attribute(xmlName)
                                                 : TextOfTextElement(AXMLNode.firstChildElement(xmlName));
        SetValue(vm->Name(), TQLVariant(text));
    });
}

// The element is passed by value, but a QDomElement refers to a shared node, so the changes appear
// in the caller's document.
void TQLCustomObject::Save(QDomElement AXMLNode)
{
    TQLClassMeta* meta = Meta();
    if (!meta || AXMLNode.isNull())
        return;
    QDomDocument doc = AXMLNode.ownerDocument();
    ForEachXMLValue(meta, [&](TQLValueMeta* vm, auto attr, const QString& xmlName) {
        const QString text = GetValue(vm->Name()).AsString();
        if (attr->AsXMLAtribute) {
            // Empty text is stored as absence, which Load turns back into empty text. Removing
            // also clears what an earlier save left in the same element.
            if (text.isEmpty())
                AXMLNode.removeAttribute(xmlName);
            else
                AXMLNode.setAttribute(xmlName, text);
            return;
        }
        QDomElement child = AXMLNode.firstChildElement(xmlName);
        if (text.isEmpty()) {
            if (!child.isNull())
                AXMLNode.removeChild(child);
            return;
        }
        if (child.isNull()) {
            child = doc.createElement(xmlName);
            AXMLNode.appendChild(child);
        }
        // Old content must go completely, because Load accepts an element with a single text node
        // and would read two as empty.
        while (!child.firstChild().isNull())
            child.removeChild(child.firstChild());
        child.appendChild(doc.createTextNode(text));
    });
}

// Clears first, so a missing element leaves a cleared object instead of its former content.
void TQLCustomObject::Load(const QDomElement& AXMLParent, const QString& ANodeName)
{
    Clear();
    const QDomElement e = AXMLParent.firstChildElement(ANodeName);
    if (!e.isNull())
        Load(e);
}

// Replaces the first element of that name. The new one goes to the end of the parent, so its place
// among the siblings may change.
void TQLCustomObject::Save(QDomElement AXMLParent, const QString& ANodeName)
{
    QDomElement old = AXMLParent.firstChildElement(ANodeName);
    if (!old.isNull())
        AXMLParent.removeChild(old);
    QDomElement e = AXMLParent.ownerDocument().createElement(ANodeName);
    AXMLParent.appendChild(e);
    Save(e);
}

void TQLCustomObject::Clear() {}

void TQLCustomObject::GetValues(TStringList& AList) { AList.Clear(); }

// Creates an object of the same actual class and fills it by way of the binary form; values
// without the binary attribute stay as the new instance has them. The caller owns the copy.
std::unique_ptr<TQLCustomObject> TQLCustomObject::Clone()
{
    std::unique_ptr<TQLCustomObject> o(ClassType()->NewInstance());
    if (o)
        o->Load(this);
    return o;
}

// ---------------------------------------------------------------------------
// TQLCustomNode

QL4_IMPLEMENT_CLASS(TQLCustomNode, TQLCustomObject)

namespace {
const QString sName = QStringLiteral("Name");
const QString sParent = QStringLiteral("Parent");
}

// Asks for the count at every step, so children appended during the walk are visited too. Current
// is valid only after a call that returned true.
bool TQLCustomNodeEnumerator::MoveNext()
{
    if (FIndex < FCustomNode->Count() - 1) {
        ++FIndex;
        return true;
    }
    return false;
}

TQLCustomNode* TQLCustomNodeEnumerator::Current() const { return FCustomNode->GetItems(FIndex); }

TQLCustomNode::TQLCustomNode() = default;

// The signal goes before the children, so nothing a child does while being destroyed can reach
// listeners through this node.
TQLCustomNode::~TQLCustomNode()
{
    FChangeNodeSignal.reset();
    FList.reset();
}

// Subclasses that override this should call it, as it gives nodes their name value and makes their
// child class known.
void TQLCustomNode::InitMeta(TQLClassMeta* AMeta)
{
    TQLCustomObject::InitMeta(AMeta);
    // Registering the child class here means that registering a root class is enough to load the
    // levels below it. Classes already known are ignored, which ends the recursion.
    if (const TQLClass* child = AMeta->ClassOfObject()->ChildClass())
        MetaHandler()->Register(child);
    TQLValueMeta* name = AMeta->RegisterValue(sName);
    name->AddAttr<TQLXMLPersistentAttr>(sName, true);
    name->AddAttr<TQLBinPersistentAttr>(uint16_t(0));
    // Gets no persistence attribute, so it shows up among the values but is stored in neither
    // form.
    AMeta->RegisterValue(sParent)->SetReadOnly(true);
}

TQLVariant TQLCustomNode::GetMetaValue(TQLValueMeta* AMeta)
{
    if (AMeta->Name().compare(sName, Qt::CaseInsensitive) == 0)
        return TQLVariant(GetName());
    if (AMeta->Name().compare(sParent, Qt::CaseInsensitive) == 0)
        return TQLVariant::Null();
    return TQLCustomObject::GetMetaValue(AMeta);
}

void TQLCustomNode::SetMetaValue(TQLValueMeta* AMeta, const TQLVariant& AValue)
{
    if (AMeta->Name().compare(sName, Qt::CaseInsensitive) == 0) {
        SetName(AValue.AsString());
        return;
    }
    // Accepted and ignored: a node changes its parent by being inserted, not by setting a value.
    if (AMeta->Name().compare(sParent, Qt::CaseInsensitive) == 0)
        return;
    TQLCustomObject::SetMetaValue(AMeta, AValue);
}

// The nearest node with an OnChange handler takes the notice and ends its way up. The two signals
// below differ in this: they reach every listening ancestor.
void TQLCustomNode::Change()
{
    if (OnChange)
        OnChange(this);
    else if (FParent)
        FParent->Change();
}

// Listeners on any ancestor are told, with the node that changed as sender. FParent is read after
// the listeners ran, so they must not destroy this node or its ancestors.
void TQLCustomNode::ChangeValue(const QString& AValueName)
{
    for (TQLCustomNode* n = this; n; n = n->FParent)
        if (TQLChangeValueSignal* s = n->PeekChangeValueSignal())
            s->Execute(this, AValueName);
}

// AIndex is -1 and AChild null where the notice does not concern one particular child, as for a
// rename or a sort.
void TQLCustomNode::ChangeNode(TQLChangeNodeTyp ATyp, TQLCustomNode* AChild, int32_t AIndex)
{
    for (TQLCustomNode* n = this; n; n = n->FParent)
        if (n->FChangeNodeSignal)
            n->FChangeNodeSignal->Execute(this, ATyp, AIndex, AChild);
}

void TQLCustomNode::Check(IQLLog* ALog)
{
    TQLCustomObject::Check(ALog);
    for (int i = 0; i < GetCount(); ++i)
        GetItems(i)->Check(ALog);
}

// Appends to the object's own data a format byte 2, the number of children and the children
// themselves. A group node writes the count 0, as its children are fixed by its class and not
// recreated from data.
void TQLCustomNode::Save(TQLWriter& AWriter)
{
    TQLCustomObject::Save(AWriter);
    AWriter.WriteByte(2);
    if (NodeTyp() != ntList) {
        AWriter.WriteCount(0);
        return;
    }
    const int n = GetCount();
    AWriter.WriteCount(uint32_t(n));
    for (int i = 0; i < n; ++i)
        AWriter.WriteObject(GetItems(i));
}

void TQLCustomNode::Load(TQLReader& AReader)
{
    TQLCustomObject::Load(AReader);
    const uint8_t format = AReader.ReadByte();
    if (format == 1)
        (void)AReader.ReadString();   // the older form's name
    if (NodeTyp() != ntList) {
        (void)AReader.ReadCount();
        return;
    }
    // Former children are dropped without a notice, and none is sent for the loaded ones, so views
    // need to be refreshed by whoever starts the load.
    FList.reset();
    const uint32_t n = AReader.ReadCount();
    if (n > AReader.Remaining())   // every child takes at least its tag byte
        TQLReader::ReadError();
    for (uint32_t i = 0; i < n; ++i) {
        // The child is complete, with its own subtree, before it gets a parent. Rename notices
        // raised while it loads therefore stop within it.
        std::unique_ptr<TQLCustomObject> o = AReader.ReadObject();
        // Every node of a registered class is taken, whatever the node's
        // ChildClass; typed code checks the class where it uses a child.
        // The child list holds nodes only, so other objects are skipped
        // like those that cannot be created.
        auto* child = dynamic_cast<TQLCustomNode*>(o.get());
        if (!child)
            continue;
        // Ownership passes from o to the child list; without the release both would delete the
        // node.
        o.release();
        child->FParent = this;
        if (!FList)
            FList = std::make_unique<TChildList>();
        FList->emplace_back(child);
    }
}

// Adds the children below an "Items" element, which is created only if there are any. A child
// whose class has no XML attribute is left out together with its subtree.
void TQLCustomNode::Save(QDomElement AXMLNode)
{
    TQLCustomObject::Save(AXMLNode);
    if (AXMLNode.isNull() || NodeTyp() != ntList || GetCount() == 0)
        return;
    QDomDocument doc = AXMLNode.ownerDocument();
    const QString sItems = QStringLiteral("Items");
    QDomElement items = AXMLNode.firstChildElement(sItems);
    if (items.isNull()) {
        items = doc.createElement(sItems);
        AXMLNode.appendChild(items);
    }
    for (int i = 0; i < GetCount(); ++i) {
        TQLCustomNode* child = GetItems(i);
        TQLClassMeta* cm = child->Meta();
        auto attr = cm ? cm->GetAttribute<TQLXMLPersistentAttr>() : nullptr;
        if (!attr)
            continue;
        QDomElement e = doc.createElement(XMLNameOf(cm, attr));
        items.appendChild(e);
        child->Save(e);
    }
}

// Children are appended to the list as it stands; the form taking a parent element and a node name
// clears the node first. Elements that match no registered node class are passed over.
void TQLCustomNode::Load(const QDomElement& AXMLNode)
{
    TQLCustomObject::Load(AXMLNode);
    if (AXMLNode.isNull() || NodeTyp() != ntList)
        return;
    const QDomElement items = AXMLNode.firstChildElement(QStringLiteral("Items"));
    for (QDomElement e = items.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        TQLClassMeta* cm = MetaHandler()->FindByXMLName(e.tagName());
        if (!cm)
            continue;
        std::unique_ptr<TQLCustomObject> o = cm->CreateObject();
        auto* child = dynamic_cast<TQLCustomNode*>(o.get());
        if (!child)
            continue;
        // Loaded while o still owns it, so an exception from a setter frees the unfinished child.
        child->Load(e);
        o.release();
        child->FParent = this;
        if (!FList)
            FList = std::make_unique<TChildList>();
        FList->emplace_back(child);
    }
}

// Removes the children but keeps the name. The delete notice with index -1 and no child means the
// whole list, not one entry.
void TQLCustomNode::Clear()
{
    FList.reset();
    for (int i = 0; i < GetCount(); ++i)   // fixed children of a group node
        GetItems(i)->Clear();
    Change();
    ChangeNode(cntDelete, nullptr, -1);
}

// FList exists only while there are children, so this fails for an empty node as well as for a
// group node.
void TQLCustomNode::CheckChildList(const char* AWhere) const
{
    if (!FList)
        AssertFailed(AWhere);
}

int TQLCustomNode::GetCount() { return FList ? int(FList->size()) : 0; }

// Serves nodes that keep their children in FList. A group node that overrides GetCount must
// override this too, or each access fails at the check.
TQLCustomNode* TQLCustomNode::GetItems(int AIndex)
{
    CheckChildList("TQLCustomNode.GetItems without child list");
    if (AIndex < 0 || AIndex >= int(FList->size()))
        ListIndexError(AIndex);
    return (*FList)[size_t(AIndex)].get();
}

QString TQLCustomNode::GetName() { return FName; }

void TQLCustomNode::SetName(const QString& AValue)
{
    // Compared with case, so "a" to "A" is a real rename, although the searches by name ignore
    // case.
    if (AValue == FName)
        return;
    FName = AValue;
    ChangeNode(cntRename, nullptr, -1);
}

std::unique_ptr<TQLCustomNode> TQLCustomNode::CreateChild() { return CreateChild(ChildClass(), QString()); }

// The new node already knows its parent but is not in the list yet; until Insert takes it, Index()
// gives -1. A null class, or one that is not a node, gives null.
std::unique_ptr<TQLCustomNode> TQLCustomNode::CreateChild(const TQLClass* AClass, const QString& AName)
{
    if (!AClass)
        return nullptr;
    std::unique_ptr<TQLCustomObject> o(AClass->NewInstance());
    auto* node = dynamic_cast<TQLCustomNode*>(o.get());
    if (!node)
        return nullptr;
    o.release();
    std::unique_ptr<TQLCustomNode> child(node);
    // Set before the name, so that the rename notice reaches the listeners of the future parent.
    child->FParent = this;
    if (!AName.isEmpty())
        child->SetName(AName);
    return child;
}

void TQLCustomNode::BeforeInsert() {}
void TQLCustomNode::AfterInsert() {}
// Nothing is counted or held back here; listeners have to match begin and end themselves.
void TQLCustomNode::BeginUpdate() { ChangeNode(cntBeginUpdate, nullptr, -1); }
void TQLCustomNode::EndUpdate() { ChangeNode(cntEndUpdate, nullptr, -1); }
void TQLCustomNode::Sort() {}

// ACompare returns a negative number if the first node goes first. The sort is stable, so nodes
// that compare equal keep their order. An empty node sends no notice.
void TQLCustomNode::Sort(const TCompare& ACompare)
{
    if (!FList || FList->empty())
        return;
    std::stable_sort(FList->begin(), FList->end(),
                     [&](const std::unique_ptr<TQLCustomNode>& A, const std::unique_ptr<TQLCustomNode>& B) {
                         return ACompare(A.get(), B.get()) < 0;
                     });
    Change();
    ChangeNode(cntSort, nullptr, -1);
}

// A node without a child class accepts nothing. Insert does not ask this, so code that cares has
// to check beforehand.
bool TQLCustomNode::IsValidChild(const TQLClass* AChildClass)
{
    const TQLClass* cc = ChildClass();
    return cc && AChildClass && AChildClass->InheritsFrom(cc);
}

bool TQLCustomNode::IsValidChild(TQLCustomNode* AChild)
{
    return AChild && IsValidChild(AChild->ClassType());
}

TQLChangeNodeSignal* TQLCustomNode::ChangeNodeSignal()
{
    if (!FChangeNodeSignal)
        FChangeNodeSignal = std::make_unique<TQLChangeNodeSignal>();
    return FChangeNodeSignal.get();
}

// The type is derived, not stored: children counted without an FList must come from an overridden
// GetCount, which makes a group node. An empty node counts as a list, so it can take its first
// child.
TQLNodeTyp TQLCustomNode::NodeTyp()
{
    if (FList || GetCount() == 0)
        return ntList;
    return ntGroup;
}

// Walks up from ANode, so it covers all ancestors and is also true for the node itself. That suits
// a test before moving a node below another.
bool TQLCustomNode::IsParent(TQLCustomNode* ANode) const
{
    for (const TQLCustomNode* n = ANode; n; n = n->FParent)
        if (n == this)
            return true;
    return false;
}

// Names are put in front while walking up, so the root comes first: a leaf "C" in "B" in "A" gives
// "A/B/C".
QString TQLCustomNode::Path()
{
    QStringList parts;
    for (TQLCustomNode* n = this; n; n = n->FParent)
        parts.prepend(n->GetName());
    return parts.join(QLatin1Char('/'));
}

int32_t TQLCustomNode::Index() { return FParent ? FParent->IndexOf(this) : -1; }

bool TQLCustomNode::IsLast() { return FParent && Index() == FParent->GetCount() - 1; }

// A root has level 0, its children 1.
int32_t TQLCustomNode::Level() const
{
    int32_t level = 0;
    for (const TQLCustomNode* n = FParent; n; n = n->FParent)
        ++level;
    return level;
}

TQLCustomNode* TQLCustomNode::FirstChild() { return GetCount() > 0 ? GetItems(0) : nullptr; }
TQLCustomNode* TQLCustomNode::LastChild() { return GetCount() > 0 ? GetItems(GetCount() - 1) : nullptr; }

TQLCustomNode* TQLCustomNode::NextSibling()
{
    if (!FParent)
        return nullptr;
    const int i = Index();
    // The test for i >= 0 matters for a node from CreateChild that is not inserted yet: its index
    // is -1, and i + 1 would wrongly name the first child.
    return i >= 0 && i + 1 < FParent->GetCount() ? FParent->GetItems(i + 1) : nullptr;
}

TQLCustomNode* TQLCustomNode::PrevSibling()
{
    if (!FParent)
        return nullptr;
    const int i = Index();
    // Covers both the first child, which has no predecessor, and the index -1 of a node not in the
    // list.
    return i > 0 ? FParent->GetItems(i - 1) : nullptr;
}

int32_t TQLCustomNode::IndexOf(TQLCustomNode* ANode)
{
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetItems(i) == ANode)
            return i;
    return -1;
}

// Searches from the end, so the last of several equal names is returned, while Find returns the
// first.
int32_t TQLCustomNode::IndexOf(const QString& AName)
{
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetItems(i)->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TQLCustomNode* TQLCustomNode::Add() { return Insert(GetCount()); }
TQLCustomNode* TQLCustomNode::Add(const TQLClass* AChildClass) { return Insert(GetCount(), AChildClass); }
TQLCustomNode* TQLCustomNode::Add(std::unique_ptr<TQLCustomNode> AChild) { return Insert(GetCount(), std::move(AChild)); }

TQLCustomNode* TQLCustomNode::Insert(int32_t AIndex)
{
    if (NodeTyp() != ntList)
        AssertFailed("TQLCustomNode.Insert on a group node");
    return Insert(AIndex, CreateChild());
}

TQLCustomNode* TQLCustomNode::Insert(int32_t AIndex, const TQLClass* AChildClass)
{
    return Insert(AIndex, CreateChild(AChildClass, QString()));
}

// All other ways of adding a child end here. The checks come before any change, so a refused child
// leaves the tree as it was. AIndex may equal the count, which appends. The list takes ownership
// and the returned pointer stays valid until the child is removed.
TQLCustomNode* TQLCustomNode::Insert(int32_t AIndex, std::unique_ptr<TQLCustomNode> AChild)
{
    if (!AChild)
        AssertFailed("TQLCustomNode.Insert without child");
    if (NodeTyp() != ntList)
        AssertFailed("TQLCustomNode.Insert on a group node");
    if (AIndex < 0 || AIndex > GetCount())
        ListIndexError(AIndex);
    TQLCustomNode* child = AChild.get();
    // The list owns the child now, so it is the child's parent whatever
    // CreateChild of another node had set.
    child->FParent = this;
    // BeforeInsert sees the parent but not yet a place in the list; in AfterInsert, Index()
    // already works. Notices follow last, when the tree is consistent again.
    child->BeforeInsert();
    if (!FList)
        FList = std::make_unique<TChildList>();
    FList->insert(FList->begin() + AIndex, std::move(AChild));
    child->AfterInsert();
    Change();
    ChangeNode(cntInsert, child, AIndex);
    return child;
}

void TQLCustomNode::Delete(int32_t AIndex)
{
    CheckChildList("TQLCustomNode.Delete without child list");
    if (AIndex < 0 || AIndex >= int(FList->size()))
        ListIndexError(AIndex);
    // The child is taken out and the list put in order before it is destroyed, so its destructor
    // never meets a half changed list.
    std::unique_ptr<TQLCustomNode> child = std::move((*FList)[size_t(AIndex)]);
    FList->erase(FList->begin() + AIndex);
    // An emptied list is dropped so that a node without children has no FList, as at the start.
    if (FList->empty())
        FList.reset();
    child.reset();
    Change();
    // The child no longer exists, so listeners get only the index it used to have.
    ChangeNode(cntDelete, nullptr, AIndex);
}

// Destroys the node, so ANode must not be used afterwards. A node that is not a child has index
// -1, which makes Delete throw.
void TQLCustomNode::Remove(TQLCustomNode* ANode) { Delete(IndexOf(ANode)); }

void TQLCustomNode::Exchange(int32_t AIndex1, int32_t AIndex2)
{
    CheckChildList("TQLCustomNode.Exchange without child list");
    const int n = int(FList->size());
    if (AIndex1 < 0 || AIndex1 >= n)
        ListIndexError(AIndex1);
    if (AIndex2 < 0 || AIndex2 >= n)
        ListIndexError(AIndex2);
    std::swap((*FList)[size_t(AIndex1)], (*FList)[size_t(AIndex2)]);
    Change();
    // After the swap, the entry at AIndex1 is the node that came from AIndex2, so the notice
    // carries that node with its former index.
    ChangeNode(cntMove, (*FList)[size_t(AIndex1)].get(), AIndex2);
}

// Moves the node among its siblings; AIndex is the place it has afterwards. Bad indexes and nodes
// without a list parent are ignored rather than reported.
void TQLCustomNode::MoveTo(int32_t AIndex)
{
    if (!FParent || FParent->NodeTyp() != ntList || !FParent->FList || AIndex < 0 || AIndex >= FParent->GetCount())
        return;
    TChildList& list = *FParent->FList;
    const int cur = FParent->IndexOf(this);
    if (cur < 0)
        return;
    // Rotating shifts just the nodes in between. In A B C D, moving B to 3 gives A C D B; the
    // other branch, moving D to 1, gives A D B C.
    if (cur < AIndex)
        std::rotate(list.begin() + cur, list.begin() + cur + 1, list.begin() + AIndex + 1);
    else if (cur > AIndex)
        std::rotate(list.begin() + AIndex, list.begin() + cur, list.begin() + cur + 1);
    Change();
    ChangeNode(cntMove, nullptr, AIndex);
}

void TQLCustomNode::GetChildNames(TStringList& AList)
{
    AList.Clear();
    for (int i = 0; i < GetCount(); ++i)
        AList.Add(GetItems(i)->GetName());
}

// Goes depth first: the whole subtree of one child is searched before its next sibling, so a deep
// match can come before a shallow one. The node itself is not tested.
TQLCustomNode* TQLCustomNode::Find(const QString& AName, bool ASubNodes)
{
    for (int i = 0; i < GetCount(); ++i) {
        TQLCustomNode* c = GetItems(i);
        if (c->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
        if (ASubNodes)
            if (TQLCustomNode* r = c->Find(AName, true))
                return r;
    }
    return nullptr;
}

TQLCustomNode* TQLCustomNode::Find(const TQLClass* AClass, bool ASubNodes)
{
    for (int i = 0; i < GetCount(); ++i) {
        TQLCustomNode* c = GetItems(i);
        // Only the exact class matches; a node of a derived class is passed over, though its
        // children may still be searched.
        if (c->ClassType() == AClass)
            return c;
        if (ASubNodes)
            if (TQLCustomNode* r = c->Find(AClass, true))
                return r;
    }
    return nullptr;
}

// Tries the plain name first, then numbers from 1: if "Node" and "Node (1)" exist, the result is
// "Node (2)". Case is ignored, as in Find, and nothing is reserved, so the name is free only until
// the next change.
QString TQLCustomNode::GetUniqueName(const QString& ABaseName, bool ASubNodes)
{
    if (!Find(ABaseName, ASubNodes))
        return ABaseName;
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("%1 (%2)").arg(ABaseName).arg(i);
        if (!Find(name, ASubNodes))
            return name;
    }
}

// Has the sign convention Sort expects. Names that differ only in case compare as equal and so
// keep their order.
int TQLCustomNode::CompareNodeNames(TQLCustomNode* A, TQLCustomNode* B)
{
    if (!A || !B)
        AssertFailed("CompareNodeNames needs two nodes");
    return A->GetName().compare(B->GetName(), Qt::CaseInsensitive);
}

}
