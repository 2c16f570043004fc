#pragma once
// Generation-4 objects: classes described by meta data in one registry,
// objects with named values, tree nodes with change signals, and the
// buffered reader and writer (either byte order) that store them and that
// the JPEG and TIFF structure parsers work on.
//
// A class takes part by QL4_CLASS in its body and QL4_IMPLEMENT_CLASS in its
// source, and is registered by an explicit call (RegisterQLCustomClass, or
// RegisterQLib4Classes for the two base classes) at start-up.
//
// Derived classes that override one Load or Save form should say
// `using TBase::Load; using TBase::Save;` so the other forms stay visible.
#include "QLib/QLib4/Common/QLib4Variants.h"
#include "QLib/RTL/RtlCurrency.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlExtended.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include <QDomElement>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

class IQLLog;

namespace QLib4Classes {

using QLib4Variants::TQLVariant;

// Input/output errors of this unit; reads past the data end say
// "schwerwiegender lese Fehler".
FX_DECLARE_EXCEPTION(EQLIOError, Exception)
// Programming errors (a broken precondition), never a user's fault.
FX_DECLARE_EXCEPTION(EAssertionFailed, Exception)

class TQLCustomObject;
class TQLCustomNode;
class TQLClassMeta;
class TQLReader;
class TQLWriter;

// ---------------------------------------------------------------------------
// Class references

// What Delphi's class references gave: a name, the parent class, a virtual
// constructor and the class operations InitMeta and ChildClass.
class TQLClass {
public:
    TQLClass(const char* AName, const TQLClass* AParent);
    TQLClass(const TQLClass&) = delete;
    TQLClass& operator=(const TQLClass&) = delete;
    virtual ~TQLClass();

    const QString& ClassName() const { return FName; }
    const TQLClass* ClassParent() const { return FParent; }
    // This class or one derived from it.
    bool InheritsFrom(const TQLClass* AClass) const;
    // A new instance through the default constructor; none for abstract classes.
    virtual TQLCustomObject* NewInstance() const = 0;
    virtual void InitMeta(TQLClassMeta* AMeta) const = 0;
    // The child class of a node class; none for other classes.
    virtual const TQLClass* ChildClass() const = 0;
    // The registered meta of exactly this class, or none.
    TQLClassMeta* Meta() const { return FMeta; }

private:
    friend class TQLMetaHandler;
    QString FName;
    const TQLClass* FParent;
    mutable TQLClassMeta* FMeta = nullptr;
};

template <class T>
class TQLClassOf final : public TQLClass {
public:
    using TQLClass::TQLClass;
    TQLCustomObject* NewInstance() const override
    {
        if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
            return nullptr;
        else
            return new T();
    }
    void InitMeta(TQLClassMeta* AMeta) const override { T::InitMeta(AMeta); }
    const TQLClass* ChildClass() const override
    {
        if constexpr (requires { T::GetChildClass(); })
            return T::GetChildClass();
        else
            return nullptr;
    }
};

#define QL4_CLASS(Name)                                                     \
public:                                                                     \
    static const ::QLib4Classes::TQLClass* StaticClass();                   \
    const ::QLib4Classes::TQLClass* ClassType() const override;             \
                                                                            \
private:

// In the source, inside the class's namespace; the class name as stored is
// the unqualified name.
#define QL4_IMPLEMENT_CLASS(Name, Parent)                                   \
    const ::QLib4Classes::TQLClass* Name::StaticClass()                     \
    {                                                                       \
        static const ::QLib4Classes::TQLClassOf<Name> c(#Name, Parent::StaticClass()); \
        return &c;                                                          \
    }                                                                       \
    const ::QLib4Classes::TQLClass* Name::ClassType() const { return StaticClass(); }

// ---------------------------------------------------------------------------
// Meta data

class TQLMeta;

class TQLMetaAttribute {
public:
    TQLMetaAttribute() = default;
    virtual ~TQLMetaAttribute();
    TQLMeta* Owner() const { return FOwner; }
    // Runs after the attribute was added to a meta.
    virtual void Initalization();
    // Takes over the settings of another attribute.
    virtual void Assign(const TQLMetaAttribute* ASource);
    // Whether AOther is of this attribute's class or one derived from it.
    virtual bool IsKindOfMine(const TQLMetaAttribute* AOther) const;

private:
    friend class TQLMeta;
    TQLMeta* FOwner = nullptr;
};

#define QL4_META_ATTRIBUTE(Name)                                            \
public:                                                                     \
    bool IsKindOfMine(const ::QLib4Classes::TQLMetaAttribute* AOther) const override \
    {                                                                       \
        return dynamic_cast<const Name*>(AOther) != nullptr;                \
    }                                                                       \
                                                                            \
private:

// The value or class takes part in the binary form; id 0 = known by name.
class TQLBinPersistentAttr : public TQLMetaAttribute {
    QL4_META_ATTRIBUTE(TQLBinPersistentAttr)
public:
    TQLBinPersistentAttr() = default;
    explicit TQLBinPersistentAttr(uint16_t ASerializeID) : SerializeID(ASerializeID) {}
    void Assign(const TQLMetaAttribute* ASource) override;
    uint16_t SerializeID = 0;
};

// The value or class takes part in the XML form. An empty XMLName means the
// value's or class's own name.
class TQLXMLPersistentAttr : public TQLMetaAttribute {
    QL4_META_ATTRIBUTE(TQLXMLPersistentAttr)
public:
    TQLXMLPersistentAttr() = default;
    explicit TQLXMLPersistentAttr(const QString& AXMLName, bool AAsXMLAtribute = false)
        : AsXMLAtribute(AAsXMLAtribute), XMLName(AXMLName) {}
    void Assign(const TQLMetaAttribute* ASource) override;
    bool AsXMLAtribute = false;
    QString XMLName;
};

class TQLMeta {
public:
    explicit TQLMeta(const QString& AName = QString()) : FName(AName) {}
    TQLMeta(const TQLMeta&) = delete;
    TQLMeta& operator=(const TQLMeta&) = delete;
    virtual ~TQLMeta();

    const QString& Name() const { return FName; }
    // A class meta gives itself, a value meta its owner.
    virtual TQLClassMeta* ClassMeta() = 0;
    // Copies the name and drops the own attributes; raises without a source.
    virtual void Assign(const TQLMeta* ASource);

    // Adds an attribute: one of exactly the same class is replaced; one of an
    // ancestor class hands its settings over first and is replaced.
    TQLMetaAttribute* AddAttr(std::unique_ptr<TQLMetaAttribute> AAttr);
    template <class A, class... Args>
    A* AddAttr(Args&&... AArgs)
    {
        return static_cast<A*>(AddAttr(std::make_unique<A>(std::forward<Args>(AArgs)...)));
    }
    // The first attribute of class A or derived from it; none when absent.
    template <class A>
    A* GetAttribute() const
    {
        for (const auto& a : FAttributeList)
            if (auto p = dynamic_cast<A*>(a.get()))
                return p;
        return nullptr;
    }
    template <class A>
    bool AttributeExists() const { return GetAttribute<A>() != nullptr; }
    TQLMetaAttribute* GetAttributeByIndex(int AIndex) const;
    int AttributeCount() const { return int(FAttributeList.size()); }

protected:
    QString FName;
    std::vector<std::unique_ptr<TQLMetaAttribute>> FAttributeList;
};

class TQLValueMeta : public TQLMeta {
public:
    TQLValueMeta(TQLClassMeta* AOwner, const QString& AName) : TQLMeta(AName), FOwner(AOwner) {}
    TQLClassMeta* ClassMeta() override { return FOwner; }
    void Assign(const TQLMeta* ASource) override;
    TQLClassMeta* Owner() const { return FOwner; }
    const TQLVariant& Default() const { return FDefault; }
    void SetDefault(const TQLVariant& AValue) { FDefault = AValue; }
    // Informative only; nothing enforces it.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }

private:
    TQLClassMeta* FOwner;
    TQLVariant FDefault;
    bool FReadOnly = false;
};

class TQLClassMeta : public TQLMeta {
public:
    explicit TQLClassMeta(const TQLClass* AClass);
    TQLClassMeta* ClassMeta() override { return this; }
    // Always raises: a class meta is unique to its class.
    void Assign(const TQLMeta* ASource) override;

    const TQLClass* ClassOfObject() const { return FClassOfObject; }
    const QString& ModulFileName() const { return FModulFileName; }
    // The meta of the nearest registered ancestor class, or none.
    TQLClassMeta* Parent() const { return FParent; }

    // The value of that name (without regard to case), appended when absent.
    TQLValueMeta* RegisterValue(const QString& AName);
    TQLValueMeta* GetValueMeta(const QString& AName) const;
    int GetValueMetaIndex(const QString& AName) const;
    TQLValueMeta* GetValueMetaByIndex(int AIndex) const;
    QString GetValueMetaName(int AIndex) const;
    int ValueMetaCount() const { return int(FValueList.size()); }
    TQLValueMeta* GetValueMetaBySerializeID(uint16_t ASerializeID) const;
    std::unique_ptr<TQLCustomObject> CreateObject() const;

private:
    friend class TQLMetaHandler;
    const TQLClass* FClassOfObject;
    QString FModulFileName;
    std::vector<std::unique_ptr<TQLValueMeta>> FValueList;
    TQLClassMeta* FParent = nullptr;
};

// The registry of classes, filled at start-up by explicit registration.
class TQLMetaHandler {
public:
    TQLMetaHandler() = default;
    ~TQLMetaHandler();
    TQLMetaHandler(const TQLMetaHandler&) = delete;
    TQLMetaHandler& operator=(const TQLMetaHandler&) = delete;

    // Ignored unless the class derives from TQLCustomObject and is new; runs
    // the class's InitMeta exactly once.
    void Register(const TQLClass* AClass);
    TQLClassMeta* Find(const TQLClass* AClass) const;
    TQLClassMeta* Find(const TQLCustomObject* AObject) const;
    TQLClassMeta* FindBySerializeID(uint16_t ASerializeID) const;
    TQLClassMeta* FindByName(const QString& AName) const;   // without regard to case
    const TQLClass* FindClass(const QString& AName) const;
    // The class whose XML name (or, where that is empty, class name) equals
    // the text without regard to case.
    TQLClassMeta* FindByXMLName(const QString& AXMLName) const;
    std::unique_ptr<TQLCustomObject> CreateObject(const QString& AClassName) const;
    std::unique_ptr<TQLCustomObject> CreateObject(uint16_t ASerializeID) const;
    std::unique_ptr<TQLCustomObject> CreateObjectByXMLName(const QString& AXMLName) const;
    TQLClassMeta* GetClassMeta(int AIndex) const;
    int Count() const { return int(FList.size()); }

private:
    std::vector<std::unique_ptr<TQLClassMeta>> FList;
};

// The one registry, created on first use.
TQLMetaHandler* MetaHandler();
void RegisterQLCustomClass(const TQLClass* AClass);
// Registers this unit's classes; called once at start-up (repeating is harmless).
void RegisterQLib4Classes();

// ---------------------------------------------------------------------------
// Change signals

enum TQLChangeNodeTyp : uint8_t {
    cntNone = 0, cntBeginUpdate, cntEndUpdate, cntInsert, cntDelete, cntMove, cntSort, cntRename
};

using TNotifyEvent = std::function<void(TQLCustomObject* ASender)>;
using TQLChangeValueEvent = std::function<void(TQLCustomObject* ASender, const QString& AValueName)>;
using TQLChangeNodeEvent =
    std::function<void(TQLCustomNode* ASender, TQLChangeNodeTyp ATyp, TQLCustomNode* AChild, int32_t AIndex)>;

// One connection. It lives while its subscriber keeps the handle that
// Connect returned; the signal's own reference does not hold it.
template <class E>
class IQLSlot {
public:
    virtual ~IQLSlot() = default;
    virtual const E& GetEvent() const = 0;
    virtual long GetRefCount() const = 0;
};

template <class E>
using TQLSlotHandle = std::shared_ptr<IQLSlot<E>>;

template <class E>
class TQLSignal {
public:
    TQLSlotHandle<E> Connect(E AEvent)
    {
        auto s = std::make_shared<TSlot>(std::move(AEvent));
        FSlotList.push_back(s);
        return s;
    }
    // Drops the slots nobody else holds and stands before the first.
    void StartIterate()
    {
        std::erase_if(FSlotList, [](const std::shared_ptr<TSlot>& s) { return s.use_count() <= 1; });
        FIteraterIndex = -1;
        FCurrentSlot.reset();
    }
    // The next slot that a subscriber still holds; false after the last.
    bool NextSlot()
    {
        while (++FIteraterIndex < int(FSlotList.size())) {
            if (FSlotList[FIteraterIndex].use_count() >= 2) {
                FCurrentSlot = FSlotList[FIteraterIndex];
                return true;
            }
        }
        FCurrentSlot.reset();
        return false;
    }
    IQLSlot<E>* CurrentSlot() const { return FCurrentSlot.get(); }
    int SlotCount() const { return int(FSlotList.size()); }

protected:
    // Calls every live slot in connection order. A handler may connect,
    // drop slots or raise another signal: the pass works on its own list and
    // skips a slot whose subscriber let go meanwhile.
    template <class... Args>
    void Run(Args&&... AArgs)
    {
        StartIterate();
        std::vector<std::weak_ptr<TSlot>> pass(FSlotList.begin(), FSlotList.end());
        for (auto& w : pass) {
            auto s = w.lock();
            // the signal's list, the subscriber and this lock
            if (s && s.use_count() >= 3 && s->Event)
                s->Event(AArgs...);
        }
    }

private:
    struct TSlot : IQLSlot<E>, std::enable_shared_from_this<TSlot> {
        explicit TSlot(E AEvent) : Event(std::move(AEvent)) {}
        const E& GetEvent() const override { return Event; }
        long GetRefCount() const override { return this->weak_from_this().use_count(); }
        E Event;
    };
    std::vector<std::shared_ptr<TSlot>> FSlotList;
    std::shared_ptr<TSlot> FCurrentSlot;
    int FIteraterIndex = -1;
};

class TQLChangeValueSignal : public TQLSignal<TQLChangeValueEvent> {
public:
    void Execute(TQLCustomObject* ASender, const QString& AValueName) { Run(ASender, AValueName); }
};

class TQLChangeNodeSignal : public TQLSignal<TQLChangeNodeEvent> {
public:
    void Execute(TQLCustomNode* ASender, TQLChangeNodeTyp ATyp, int32_t AIndex, TQLCustomNode* AChild)
    {
        Run(ASender, ATyp, AChild, AIndex);
    }
};

// ---------------------------------------------------------------------------
// Reader and writer

enum TByteOrder : uint8_t { boLittleEndian = 0, boBigEndian = 1 };

using RtlExtended::TExtended;

class TQLFiler {
public:
    TQLFiler(TStream* AStream, int32_t ABufferSize);
    TQLFiler(const TQLFiler&) = delete;
    TQLFiler& operator=(const TQLFiler&) = delete;
    virtual ~TQLFiler();

    virtual int64_t GetPosition() const { return FBufferStart + FBufferIndex; }
    virtual void SetPosition(int64_t APosition) = 0;
    int64_t Position() const { return GetPosition(); }

    TByteOrder ByteOrder() const { return FByteOrder; }
    void SetByteOrder(TByteOrder AValue) { FByteOrder = AValue; }
    // Where the structure began: the stream's position when the filer was
    // made. Parsers add it to offsets relative to the structure's start.
    int64_t Offset() const { return FOffset; }
    void SetOffset(int64_t AValue) { FOffset = AValue; }
    TStream* Stream() const { return FStream; }

protected:
    bool Swapped() const
    {
        return (FByteOrder == boBigEndian) != (std::endian::native == std::endian::big);
    }

    TStream* FStream;
    std::vector<uint8_t> FBuffer;
    int64_t FBufferStart = 0;
    int32_t FBufferIndex = 0;
    int32_t FBufferUsed = 0;
    int32_t FBufferSize;
    TByteOrder FByteOrder = boLittleEndian;
    int64_t FOffset = 0;
};

class TQLReader : public TQLFiler {
public:
    explicit TQLReader(TStream* AStream, int32_t ABufferSize = 4096);
    // Leaves the stream at the reader's position, so whoever reads on after
    // it continues where the reader stopped.
    ~TQLReader() override;

    // Inside the buffered bytes only the index moves; elsewhere the stream
    // is sought. Seeking to the data's end is allowed; the next read fails.
    void SetPosition(int64_t APosition) override;
    // Bytes between the position and the stream's end.
    int64_t Remaining() const;

    void ReadBuffer(void* AData, int64_t ACount);

    uint32_t ReadCount();
    bool ReadBoolean();
    bool ReadWordBool();
    uint8_t ReadByte();
    int8_t ReadShortint();
    char ReadAnsiChar();
    int16_t ReadSmallint();
    uint16_t ReadWord();
    int32_t ReadLongint();
    uint32_t ReadLongword();
    int64_t ReadInt64();
    float ReadSingle();
    double ReadDouble();
    int64_t ReadComp();
    Currency ReadCurrency();
    TDateTime ReadDateTime();
    TExtended ReadExtended();
    QChar ReadChar();
    QString ReadString();
    // 8-bit texts: the bytes as they stand, or as Windows-1252 text.
    void ReadAnsiString(QByteArray& AValue);
    void ReadAnsiString(QString& AValue);
    QString ReadAnsiString();
    // With ADelimited: the bytes up to the first zero byte (the zero read and
    // dropped); without: exactly AMaxLen bytes.
    void ReadAnsiString(QByteArray& AValue, int32_t AMaxLen, bool ADelimited);
    void ReadAnsiString(QString& AValue, int32_t AMaxLen, bool ADelimited);
    void ReadStrings(TStringList& AList);
    // An object kind fills the object AValue already holds.
    void ReadVariant(TQLVariant& AValue);
    TQLVariant ReadVariant();
    // Frees what AObject holds, then reads the next object (none for tag 0
    // or a class that is not registered). Objects nested deeper than
    // MaxObjectDepth raise the read error instead of exhausting the stack.
    void ReadObject(std::unique_ptr<TQLCustomObject>& AObject);
    std::unique_ptr<TQLCustomObject> ReadObject();

    // The same operations in the out-argument form.
    void ReadCount(uint32_t& A) { A = ReadCount(); }
    void ReadBoolean(bool& A) { A = ReadBoolean(); }
    void ReadByte(uint8_t& A) { A = ReadByte(); }
    void ReadShortint(int8_t& A) { A = ReadShortint(); }
    void ReadSmallint(int16_t& A) { A = ReadSmallint(); }
    void ReadWord(uint16_t& A) { A = ReadWord(); }
    void ReadLongint(int32_t& A) { A = ReadLongint(); }
    void ReadLongword(uint32_t& A) { A = ReadLongword(); }
    void ReadInt64(int64_t& A) { A = ReadInt64(); }
    void ReadSingle(float& A) { A = ReadSingle(); }
    void ReadDouble(double& A) { A = ReadDouble(); }
    void ReadCurrency(Currency& A) { A = ReadCurrency(); }
    void ReadString(QString& A) { A = ReadString(); }

    // Raises EQLIOError "schwerwiegender lese Fehler".
    [[noreturn]] static void ReadError();

    static constexpr int MaxObjectDepth = 512;

private:
    void Refill();
    int FObjectDepth = 0;
    // Raises the read error unless ACount bytes are left.
    void CheckLeft(int64_t ACount) const;
    template <class T>
    T ReadOrdered()
    {
        T v;
        if (FBufferIndex + int32_t(sizeof(T)) <= FBufferUsed) {
            std::memcpy(&v, FBuffer.data() + FBufferIndex, sizeof(T));
            FBufferIndex += int32_t(sizeof(T));
        } else {
            ReadBuffer(&v, sizeof(T));
        }
        if (Swapped())
            ReverseBytes(&v, sizeof(T));
        return v;
    }
    static void ReverseBytes(void* AData, size_t ASize);
};

class TQLWriter : public TQLFiler {
public:
    explicit TQLWriter(TStream* AStream, int32_t ABufferSize = 4096);
    // Writes out what is buffered; errors there are lost, so whoever needs
    // to know calls FlushBuffer first.
    ~TQLWriter() override;

    // Inside the bytes written to the buffer only the index moves; any other
    // position writes the buffer out and seeks the stream.
    void SetPosition(int64_t APosition) override;
    void FlushBuffer();

    void WriteBuffer(const void* AData, int64_t ACount);

    void WriteCount(uint32_t AValue);   // 0 .. 2^30 - 1
    void WriteBoolean(bool AValue);
    void WriteWordBool(bool AValue);
    void WriteByte(uint8_t AValue);
    void WriteShortint(int8_t AValue);
    void WriteAnsiChar(char AValue);
    void WriteSmallint(int16_t AValue);
    void WriteWord(uint16_t AValue);
    void WriteLongint(int32_t AValue);
    void WriteLongword(uint32_t AValue);
    void WriteInt64(int64_t AValue);
    void WriteSingle(float AValue);
    void WriteDouble(double AValue);
    void WriteComp(int64_t AValue);
    void WriteCurrency(Currency AValue);
    void WriteDateTime(TDateTime AValue);
    void WriteExtended(TExtended AValue);
    void WriteChar(QChar AValue);
    void WriteString(const QString& AValue);
    void WriteAnsiString(const QByteArray& AValue);
    void WriteAnsiString(const QString& AValue);   // as Windows-1252
    void WriteAnsiString(const char* AValue) { WriteAnsiString(QByteArray(AValue)); }
    // The first min(length, AMaxLen) bytes, then a zero byte with ADelimited.
    void WriteAnsiString(const QByteArray& AValue, int32_t AMaxLen, bool ADelimited);
    void WriteAnsiString(const QString& AValue, int32_t AMaxLen, bool ADelimited);
    void WriteStrings(const TStringList& AList);
    void WriteVariant(const TQLVariant& AValue);
    virtual void WriteObject(TQLCustomObject* AObject);

private:
    template <class T>
    void WriteOrdered(T AValue)
    {
        if (Swapped())
            ReverseBytes(&AValue, sizeof(T));
        if (FBufferIndex + int32_t(sizeof(T)) < FBufferSize) {
            std::memcpy(FBuffer.data() + FBufferIndex, &AValue, sizeof(T));
            FBufferIndex += int32_t(sizeof(T));
            if (FBufferIndex > FBufferUsed)
                FBufferUsed = FBufferIndex;
        } else {
            WriteBuffer(&AValue, sizeof(T));
        }
    }
    static void ReverseBytes(void* AData, size_t ASize);
};

// ---------------------------------------------------------------------------
// Objects

class TQLCustomObject {
public:
    TQLCustomObject();
    TQLCustomObject(const TQLCustomObject&) = delete;
    TQLCustomObject& operator=(const TQLCustomObject&) = delete;
    virtual ~TQLCustomObject();

    static const TQLClass* StaticClass();
    virtual const TQLClass* ClassType() const;
    const QString& ClassName() const { return ClassType()->ClassName(); }
    bool InheritsFrom(const TQLClass* AClass) const { return ClassType()->InheritsFrom(AClass); }

    // Construction followed by the Load of the same argument (the C++ form of
    // the loading constructors, which must dispatch to the derived Load).
    template <class T = TQLCustomObject, class A>
    static std::unique_ptr<T> CreateLoaded(A&& ASource)
    {
        auto o = std::make_unique<T>();
        o->Load(std::forward<A>(ASource));
        return o;
    }

    TNotifyEvent OnChange;
    // Created on first access.
    TQLChangeValueSignal* ChangeValueSignal();
    TQLClassMeta* Meta() const;
    int ValueCount() { return GetValueCount(); }

    virtual TQLVariant GetValue(const QString& AName);
    virtual void SetValue(const QString& AName, const TQLVariant& AValue);
    virtual int GetValueCount();
    virtual QString GetValueName(int AIndex);
    virtual TQLValueMeta* GetValueMeta(const QString& AName);
    virtual TQLValueMeta* GetValueMetaByIndex(int AIndex);
    static void InitMeta(TQLClassMeta* AMeta);
    virtual TQLVariant GetMetaValue(TQLValueMeta* AMeta);
    virtual void SetMetaValue(TQLValueMeta* AMeta, const TQLVariant& AValue);
    virtual TQLVariant GetUnknownValue(const QString& AName);
    virtual void SetUnknownValue(const QString& AName, const TQLVariant& AValue);
    virtual void Change();
    virtual void ChangeValue(const QString& AValueName);
    virtual void Check(IQLLog* ALog);
    virtual void Load(TQLReader& AReader);
    virtual void Save(TQLWriter& AWriter);
    virtual void Load(TStream* AStream);
    virtual void Save(TStream* AStream);
    // ".xml" (without regard to case) is the XML form, any other the binary.
    virtual void Load(const QString& AFileName);
    virtual void Save(const QString& AFileName);
    virtual void Load(TQLCustomObject* AObject);
    virtual void Save(TQLCustomObject* AObject);
    virtual void Load(const QDomElement& AXMLNode);
    virtual void Save(QDomElement AXMLNode);
    virtual void Load(const QDomElement& AXMLParent, const QString& ANodeName);
    virtual void Save(QDomElement AXMLParent, const QString& ANodeName);
    virtual void Clear();
    virtual void GetValues(TStringList& AList);

    // A new object of the same class loaded from this one.
    std::unique_ptr<TQLCustomObject> Clone();

protected:
    TQLChangeValueSignal* PeekChangeValueSignal() const { return FChangeValueSignal.get(); }

private:
    std::unique_ptr<TQLChangeValueSignal> FChangeValueSignal;
};

enum TQLNodeTyp : uint8_t { ntNone = 0, ntItem, ntList, ntGroup };

class TQLCustomNodeEnumerator {
public:
    explicit TQLCustomNodeEnumerator(TQLCustomNode* ANode) : FCustomNode(ANode) {}
    bool MoveNext();
    TQLCustomNode* Current() const;

private:
    int32_t FIndex = -1;
    TQLCustomNode* FCustomNode;
};

class TQLCustomNode : public TQLCustomObject {
    QL4_CLASS(TQLCustomNode)
public:
    using TCompare = std::function<int(TQLCustomNode* A, TQLCustomNode* B)>;
    using TQLCustomObject::Load;
    using TQLCustomObject::Save;

    TQLCustomNode();
    ~TQLCustomNode() override;

    static void InitMeta(TQLClassMeta* AMeta);
    TQLVariant GetMetaValue(TQLValueMeta* AMeta) override;
    void SetMetaValue(TQLValueMeta* AMeta, const TQLVariant& AValue) override;
    void Change() override;
    void ChangeValue(const QString& AValueName) override;
    void Check(IQLLog* ALog) override;
    void Load(TQLReader& AReader) override;
    void Save(TQLWriter& AWriter) override;
    void Load(const QDomElement& AXMLNode) override;
    void Save(QDomElement AXMLNode) override;
    void Clear() override;

    virtual int GetCount();
    int Count() { return GetCount(); }
    // Asserts a child list (fixed children of a group node override it).
    virtual TQLCustomNode* GetItems(int AIndex);
    TQLCustomNode* Items(int AIndex) { return GetItems(AIndex); }
    virtual QString GetName();
    virtual void SetName(const QString& AValue);
    QString Name() { return GetName(); }
    static const TQLClass* GetChildClass() { return nullptr; }
    const TQLClass* ChildClass() const { return ClassType()->ChildClass(); }
    // A new node of the class (or ChildClass) with this node as parent; not
    // inserted. None for no class or a class that is not a node.
    virtual std::unique_ptr<TQLCustomNode> CreateChild();
    virtual std::unique_ptr<TQLCustomNode> CreateChild(const TQLClass* AClass, const QString& AName);
    virtual void BeforeInsert();
    virtual void AfterInsert();
    // Only signal the bracket; nothing is counted or held back.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    virtual void ChangeNode(TQLChangeNodeTyp ATyp, TQLCustomNode* AChild, int32_t AIndex);
    virtual void Sort();
    void Sort(const TCompare& ACompare);
    virtual bool IsValidChild(const TQLClass* AChildClass);
    virtual bool IsValidChild(TQLCustomNode* AChild);

    TQLChangeNodeSignal* ChangeNodeSignal();
    TQLCustomNode* Parent() const { return FParent; }
    void SetParent(TQLCustomNode* AValue) { FParent = AValue; }
    TQLNodeTyp NodeTyp();
    bool HasChildList() const { return FList != nullptr; }

    bool IsParent(TQLCustomNode* ANode) const;
    QString Path();
    int32_t Index();
    bool IsFirst() { return Index() == 0; }
    bool IsLast();
    int32_t Level() const;
    TQLCustomNode* FirstChild();
    TQLCustomNode* LastChild();
    TQLCustomNode* NextSibling();
    TQLCustomNode* PrevSibling();
    int32_t IndexOf(TQLCustomNode* ANode);
    int32_t IndexOf(const QString& AName);

    TQLCustomNode* Add();
    TQLCustomNode* Add(const TQLClass* AChildClass);
    TQLCustomNode* Add(std::unique_ptr<TQLCustomNode> AChild);
    TQLCustomNode* Insert(int32_t AIndex);
    TQLCustomNode* Insert(int32_t AIndex, const TQLClass* AChildClass);
    TQLCustomNode* Insert(int32_t AIndex, std::unique_ptr<TQLCustomNode> AChild);
    void Delete(int32_t AIndex);
    void Remove(TQLCustomNode* ANode);
    void Exchange(int32_t AIndex1, int32_t AIndex2);
    void MoveTo(int32_t AIndex);
    void MoveUp() { MoveTo(Index() - 1); }
    void MoveDown() { MoveTo(Index() + 1); }
    void GetChildNames(TStringList& AList);
    TQLCustomNode* Find(const QString& AName, bool ASubNodes);
    TQLCustomNode* Find(const TQLClass* AClass, bool ASubNodes);
    QString GetUniqueName(const QString& ABaseName, bool ASubNodes);
    TQLCustomNodeEnumerator GetEnumerator() { return TQLCustomNodeEnumerator(this); }
    static int CompareNodeNames(TQLCustomNode* A, TQLCustomNode* B);

    // Range-for over the children.
    class iterator {
    public:
        iterator(TQLCustomNode* ANode, int AIndex) : FNode(ANode), FIndex(AIndex) {}
        TQLCustomNode* operator*() const { return FNode->GetItems(FIndex); }
        iterator& operator++() { ++FIndex; return *this; }
        bool operator!=(const iterator& AOther) const { return FIndex != AOther.FIndex; }

    private:
        TQLCustomNode* FNode;
        int FIndex;
    };
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, GetCount()); }

private:
    using TChildList = std::vector<std::unique_ptr<TQLCustomNode>>;
    void CheckChildList(const char* AWhere) const;
    std::unique_ptr<TChildList> FList;
    QString FName;
    TQLCustomNode* FParent = nullptr;
    std::unique_ptr<TQLChangeNodeSignal> FChangeNodeSignal;
};

}
