/*
 * Turns C++ member pointers into run-time descriptions that generic code can read and write
 * through. TClassBuilder fills the static TRttiType of a class with closures, and TTypeTraits
 * supplies for each member type the declared TRttiType and the conversion to and from TValue, the
 * one carrier for all kinds. Descriptions are function-local statics reached through StaticClass()
 * or Get(), so their addresses exist before they are filled and can serve as type identity. Raw
 * pointers between them give parents, element types and field types. A builder chain has to end in
 * Register(), which hands the filled description to the registry.
 */
#pragma once
// The type descriptions of generation-5 classes: what the object stream, the
// XML form, values by name, links and super values need to know of a class
// (qualified name, parent, factory, fields with kind and attributes,
// properties, class attributes, stream hooks and named filter functions).
// Each class fills its description in a static RegisterRtti(); the one
// registration call at start (QLib5Register) runs them in a fixed order.
#include "QLib/QLib4/Common/QLib5Types.h"
#include "QLib/RTL/RtlCurrency.h"
#include "QLib/RTL/RtlExtended.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"

#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace QLib5IO {
// The hook signatures below take the reader and writer by reference only, so these forward
// declarations are enough and the stream headers need not be included here.
class TQLReader;
class TQLWriter;
}

namespace QLib5Rtti {

// Kind numbers as the stream stores them.
enum class TTypeKind : uint8_t {
    tkUnknown = 0, tkInteger = 1, tkChar = 2, tkEnumeration = 3, tkFloat = 4, tkString = 5,
    tkSet = 6, tkClass = 7, tkMethod = 8, tkWChar = 9, tkLString = 10, tkWString = 11,
    tkVariant = 12, tkArray = 13, tkRecord = 14, tkInterface = 15, tkInt64 = 16, tkDynArray = 17,
    tkUString = 18, tkClassRef = 19, tkPointer = 20, tkProcedure = 21, tkMRecord = 22
};
enum class TOrdType : uint8_t { otSByte = 0, otUByte, otSWord, otUWord, otSLong, otULong };
enum class TFloatType : uint8_t { ftSingle = 0, ftDouble, ftExtended, ftComp, ftCurr };

struct TRttiType;
using TClass = const TRttiType*;
class TObject;

// The root of every described class.
class TObject {
public:
    // Has to be virtual: an owning field deletes its object through a TObject pointer, and the
    // dynamic_casts in the traits and factories need a polymorphic root.
    virtual ~TObject() = default;
    // Returns a mutable reference because the builder fills the description in place; other code
    // goes through the const pointer of ClassType().
    static TRttiType& StaticClass();
    virtual const TRttiType* ClassType() const { return &StaticClass(); }
    bool InheritsFrom(TClass AClass) const;
    QString ClassName() const;
};

// Gives a class its own description and makes ClassType() answer it for an instance seen as
// TObject. A class that leaves the macro out inherits StaticClass() from its parent, so a builder
// for it would overwrite the parent's description, and with that parent as Base the Parent pointer
// would point to itself and a walk up the chain would not end. The macro closes with private:, so
// members after it need their own access label.
#define QL5_CLASS(Name)                                                              \
public:                                                                              \
    static QLib5Rtti::TRttiType& StaticClass()                                       \
    {                                                                                \
        static QLib5Rtti::TRttiType t;                                               \
        return t;                                                                    \
    }                                                                                \
    const QLib5Rtti::TRttiType* ClassType() const override { return &StaticClass(); } \
                                                                                     \
private:

// ---- attributes ----------------------------------------------------------
class TQLCustomAttribute {
public:
    virtual ~TQLCustomAttribute() = default;
    virtual QString Text() const { return QString(); }
    virtual void Assign(const TQLCustomAttribute& ASource);
    // Copying a TAttributes list copies shared pointers, so both lists then see the same attribute
    // objects. Clone gives an independent object of the same concrete class.
    virtual std::shared_ptr<TQLCustomAttribute> Clone() const = 0;
};
using TAttributeRef = std::shared_ptr<TQLCustomAttribute>;
using TAttributes = std::vector<TAttributeRef>;

// Each concrete attribute repeats this so that Clone keeps its own class. Assign copies when the
// source is a Name or derives from it, and otherwise leaves the target untouched: a
// DebugEditAttribute can be assigned to an EditAttribute, but the reverse changes nothing.
#define QL5_ATTRIBUTE_CLONE(Name)                                                \
    std::shared_ptr<TQLCustomAttribute> Clone() const override                  \
    {                                                                            \
        return std::make_shared<Name>(*this);                                    \
    }                                                                            \
    void Assign(const TQLCustomAttribute& ASource) override                      \
    {                                                                            \
        if (auto s = dynamic_cast<const Name*>(&ASource))                        \
            *this = *s;                                                          \
    }

// Carries no data; its presence in a field's list is what TRttiField::IsStreamed() tests.
class IOAttribute : public TQLCustomAttribute {
public:
    QL5_ATTRIBUTE_CLONE(IOAttribute)
};
// A marker like IOAttribute: there is nothing to read from it, so it is found by its type alone.
class ParentAttribute : public TQLCustomAttribute {
public:
    QL5_ATTRIBUTE_CLONE(ParentAttribute)
};
class OwnerAttribute : public TQLCustomAttribute {
public:
    QL5_ATTRIBUTE_CLONE(OwnerAttribute)
};
class XMLAttribute : public TQLCustomAttribute {
public:
    XMLAttribute(const QString& AXMLName = QString(), bool AAsAttribute = false)
        : XMLName(AXMLName), AsAttribute(AAsAttribute) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(XMLAttribute)
    QString XMLName;
    bool AsAttribute;
};
class CaptionAttribute : public TQLCustomAttribute {
public:
    CaptionAttribute(const QString& ACaption = QString(), const QString& AShortCaption = QString())
        : Caption(ACaption), ShortCaption(AShortCaption) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(CaptionAttribute)
    QString Caption;
    QString ShortCaption;
};
class DescriptionAttribute : public TQLCustomAttribute {
public:
    DescriptionAttribute(const QString& ADescription = QString()) : Description(ADescription) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(DescriptionAttribute)
    QString Description;
};
class ImageIndexAttribute : public TQLCustomAttribute {
public:
    ImageIndexAttribute(int32_t AImageIndex = -1, int32_t ASelectIndex = -1)
        : ImageIndex(AImageIndex), SelectIndex(ASelectIndex) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(ImageIndexAttribute)
    int32_t ImageIndex;
    int32_t SelectIndex;
};
class CategoryAttribute : public TQLCustomAttribute {
public:
    CategoryAttribute(const QString& ACategory = QString(), int32_t ASort = 0) : Category(ACategory), Sort(ASort) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(CategoryAttribute)
    QString Category;
    int32_t Sort;
};
class LinkFilterAttribute : public TQLCustomAttribute {
public:
    // The form with the sub-class type alone (its first argument would be
    // ambiguous with the class form).
    static LinkFilterAttribute ForSubClass(const TRttiType* ASubClassType)
    {
        // TClass is just another name for const TRttiType*, so the compiler could not tell a
        // sub-class type from a filter class by its type. The null class and segment -1 leave the
        // sub-class type as the one condition that is set.
        return LinkFilterAttribute(nullptr, ASubClassType, -1);
    }
    explicit LinkFilterAttribute(TClass AFilterClass, int32_t ASegmentID = -1)
        : FilterClass(AFilterClass), SegmentID(ASegmentID) {}
    // The segment has no default here: LinkFilterAttribute(c, 5) picks the constructor above and
    // sets the segment, while a sub-class type needs all three arguments.
    LinkFilterAttribute(TClass AFilterClass, const TRttiType* ASubClassType, int32_t ASegmentID)
        : FilterClass(AFilterClass), SubClassType(ASubClassType), SegmentID(ASegmentID) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(LinkFilterAttribute)
    TClass FilterClass = nullptr;
    const TRttiType* SubClassType = nullptr;   // an enumeration type
    int32_t SegmentID = -1;                   // -1: any segment
};
class EditAttribute : public TQLCustomAttribute {
public:
    EditAttribute(int32_t ASortValue = 0) : SortValue(ASortValue) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(EditAttribute)
    int32_t SortValue;
};
// Being derived, it also answers a search for EditAttribute, because FindAttribute matches with
// dynamic_cast. Code that has to tell the two apart must ask for DebugEditAttribute first.
class DebugEditAttribute : public EditAttribute {
public:
    using EditAttribute::EditAttribute;
    // Without this line the inherited Clone would return a plain EditAttribute.
    QL5_ATTRIBUTE_CLONE(DebugEditAttribute)
};
// A former name of a class or field, so that old streams still bind.
class AliasAttribute : public TQLCustomAttribute {
public:
    AliasAttribute(const QString& AName = QString()) : Name(AName) {}
    QString Text() const override;
    QL5_ATTRIBUTE_CLONE(AliasAttribute)
    QString Name;
};

// Builds one attribute for a TAttributes list, as in Attr<CaptionAttribute>(name, shortName). Each
// call makes a new object, so lists built separately share nothing.
template <typename A, typename... Args>
TAttributeRef Attr(Args&&... AArgs)
{
    return std::make_shared<A>(std::forward<Args>(AArgs)...);
}
inline TAttributeRef IO() { return std::make_shared<IOAttribute>(); }

// Returns the first match in list order, where a derived attribute counts as a match and a null
// entry is passed over. The result is a bare pointer into an object the list keeps alive, so it
// must not outlive the last reference held by a list.
template <typename A>
const A* FindAttribute(const TAttributes& AList)
{
    for (const auto& a : AList)
        if (auto p = dynamic_cast<const A*>(a.get()))
            return p;
    return nullptr;
}

// ---- values --------------------------------------------------------------
// One value of any kind, as fields, properties and the stream hand it over.
struct TValue {
    // Decides which of the members below carries the value; the others keep their defaults.
    TTypeKind Kind = TTypeKind::tkUnknown;
    const TRttiType* Type = nullptr;   // declared type where one is known
    // The same number means different things by Kind: 1 is otUByte for an integer and ftDouble for
    // a float. The 64-bit, enumeration and set conversions leave it at 0, so read Kind first.
    uint8_t Sub = 0;                   // TOrdType / TFloatType
    int64_t Int = 0;                   // ordinals, chars, enumerations, sets, Int64, Comp, Currency raw, pointers
    RtlExtended::TExtended Float = 0;   // Single, Double and Extended alike
    QString Str;                       // every string kind
    QByteArray Raw;                    // 8-bit strings as stored; unmanaged static arrays
    // Not owned by the value: copying or destroying a TValue leaves the object alone. Whether a
    // Set takes the object over depends on the field, as with unique_ptr members.
    TObject* Obj = nullptr;
    TClass Class = nullptr;
    std::vector<TValue> Items;         // arrays
    std::any Record;                   // a record value
    void* RecordPtr = nullptr;         // a record field read and written in place

    // Looks at Kind alone, so an integer 0 or an empty array is still a value and not empty.
    bool IsEmpty() const { return Kind == TTypeKind::tkUnknown; }
    int64_t AsInt64() const;
    double AsFloat() const;
    RtlExtended::TExtended AsExtended() const;
    QString AsString() const;
    bool AsBoolean() const { return AsInt64() != 0; }

    static TValue FromInt(int64_t AValue);
    static TValue FromString(const QString& AValue);
    static TValue FromFloat(double AValue);
    static TValue FromBool(bool AValue);
    static TValue FromObject(TObject* AObject);
};

// ---- descriptions --------------------------------------------------------
struct TRttiField {
    // Field<> fills Get and Set but leaves Address and EachObject empty. Calling an empty
    // std::function throws, so test these members before use.
    QString Name;
    const TRttiType* Type = nullptr;
    TAttributes Attributes;
    // For fields made by TClassBuilder the instance has to be a TObject pointer turned into void*,
    // since the closure casts back to TObject first and then down to the class. Passing the
    // address of another base, or a derived pointer whose TObject part lies elsewhere, would read
    // the wrong memory.
    std::function<TValue(const void* AInstance)> Get;
    // Takes over an object value when the field owns its object.
    std::function<void(void* AInstance, TValue&& AValue)> Set;
    // The address of a record field, read and written in place.
    std::function<void*(void* AInstance)> Address;
    // Objects held beyond a single pointer (an owned child list).
    std::function<void(const void* AInstance, const std::function<void(TObject*)>&)> EachObject;

    template <typename A>
    const A* Attribute() const { return FindAttribute<A>(Attributes); }
    bool IsStreamed() const { return Attribute<IOAttribute>() != nullptr; }
    // A field can carry several AliasAttributes, and Attribute<AliasAttribute>() would give just
    // the first of them.
    QStringList AliasNames() const;
};

struct TRttiProperty {
    QString Name;
    const TRttiType* Type = nullptr;
    TAttributes Attributes;
    // Takes a TObject rather than the void* of fields, so the getter can cast down to the class
    // directly.
    std::function<TValue(TObject*)> Get;
    std::function<void(TObject*, const TValue&)> Set;   // empty: read-only

    template <typename A>
    const A* Attribute() const { return FindAttribute<A>(Attributes); }
};

using TPreLoadHook = std::function<void(void* AInstance, QLib5IO::TQLReader& AReader, bool& ADone)>;
using TPreSaveHook = std::function<void(void* AInstance, QLib5IO::TQLWriter& AWriter, bool& ADone)>;
using TPostLoadHook = std::function<void(void* AInstance, QLib5IO::TQLReader& AReader)>;
using TPostSaveHook = std::function<void(void* AInstance, QLib5IO::TQLWriter& AWriter)>;
using TAliasInstanceHook = std::function<bool(void* AInstance, QString& AFieldName, TObject*& AAliasInstance)>;
using TFilterFunc = std::function<bool(TObject* ASelf, TObject* AObject)>;

// One struct serves every kind, and Kind tells which groups of members mean anything. Other
// descriptions point to it by raw address, so it must stay where it is once something refers to
// it; a copy would be a different type to any code that compares pointers.
struct TRttiType {
    TTypeKind Kind = TTypeKind::tkUnknown;
    QString QualifiedName;   // "Unit.Name"
    QString Name;            // without the unit
    // ordinals, floats, enumerations, sets
    TOrdType OrdType = TOrdType::otSLong;
    TFloatType FloatType = TFloatType::ftDouble;
    int Size = 0;            // bytes of an enumeration, a set, an unmanaged static array element
    QStringList EnumNames;   // enumerations (also the element type of a set)
    // arrays
    const TRttiType* ElemType = nullptr;
    int ElemCount = 0;       // static arrays
    // classes and records
    const TRttiType* Parent = nullptr;
    // Empty for a class that registers no factory, so check it before creating an instance.
    std::function<TObject*(TObject* AParent)> Factory;
    // Adding an element can move the vector's storage, so pointers to single fields hold only once
    // the registration of the class is complete.
    std::vector<TRttiField> Fields;           // own fields in declaration order
    std::vector<TRttiProperty> Properties;    // own properties
    TAttributes Attributes;
    TPreLoadHook PreLoad;
    TPreSaveHook PreSave;
    TPostLoadHook PostLoad;
    TPostSaveHook PostSave;
    TAliasInstanceHook GetAliasInstance;
    std::map<QString, TFilterFunc> Filters;   // "RTTI_Filter_" + name, without the prefix
    bool Registered = false;

    bool IsClass() const { return Kind == TTypeKind::tkClass; }
    bool IsRecord() const { return Kind == TTypeKind::tkRecord || Kind == TTypeKind::tkMRecord; }
    bool InheritsFrom(const TRttiType* AClass) const;
    bool IsManaged() const;   // strings, dynamic arrays, interfaces, variants (also nested)
    // Own fields first, then the parent's, up the chain.
    std::vector<const TRttiField*> AllFields() const;
    const TRttiField* FindField(const QString& AName) const;   // exact name, nearest class first
    const TRttiProperty* FindProperty(const QString& AName) const;   // without regard to case
    std::vector<const TRttiProperty*> AllProperties() const;
    template <typename A>
    const A* Attribute(bool AAncestors = false) const
    {
        // Without AAncestors the step sets t to null, so only the type's own list is searched.
        // With it the walk goes up through Parent, and the nearest class that has the attribute
        // wins.
        for (const TRttiType* t = this; t; t = AAncestors ? t->Parent : nullptr)
            if (auto a = FindAttribute<A>(t->Attributes))
                return a;
        return nullptr;
    }
    const TFilterFunc* FindFilter(const QString& AName) const;
};

// The registry of every described type, in registration order.
void RegisterType(TRttiType& AType);
const TRttiType* FindType(const QString& AQualifiedName);
const std::vector<const TRttiType*>& AllTypes();

// ---- traits: how a C++ type appears as a value ----------------------------
const TRttiType* OrdinalType(TOrdType AOrd);
const TRttiType* Int64Type();
const TRttiType* UInt64Type();
const TRttiType* BooleanType();
const TRttiType* FloatType(TFloatType AFloat);
const TRttiType* StringType();
const TRttiType* AnsiStringType();
const TRttiType* WideCharType();
const TRttiType* PointerType();
const TRttiType* ClassRefType();
const TRttiType* IntegerDynArrayType();   // System.TArray<System.Integer>
// An enumeration or set type of the program, registered by name.
TRttiType& MakeEnumType(TRttiType& AType, const QString& AQualifiedName, const QStringList& ANames, int ASize = 1);
TRttiType& MakeSetType(TRttiType& AType, const QString& AQualifiedName, const TRttiType* AElemType, int ASize);

// A set of enumeration values in one integer.
template <typename E, typename S = uint8_t>
struct TQLSet {
    // The bit position is the numeric value of the enumerator: including values 0 and 2 gives 1 |
    // 4 = 5, and Has(2) tests (5 >> 2) & 1 = 1. S has to be wide enough for the highest
    // enumerator; with the default uint8_t that is value 7.
    S Bits = 0;
    TQLSet() = default;
    TQLSet(std::initializer_list<E> AList) { for (E e : AList) Include(e); }
    bool Has(E AValue) const { return (Bits >> int(AValue)) & 1u; }
    // The shift is done in at least int width and then cut back to S. For an 8-bit S, value 9
    // gives 512, which becomes 0, so the element is silently not stored.
    void Include(E AValue) { Bits = S(Bits | (S(1) << int(AValue))); }
    // The outer cast drops the high bits that the complement sets after promotion to int: 5 & ~4
    // leaves 1. Removing an element that is not in the set changes nothing.
    void Exclude(E AValue) { Bits = S(Bits & ~(S(1) << int(AValue))); }
    void Set(E AValue, bool AOn) { AOn ? Include(AValue) : Exclude(AValue); }
    bool Empty() const { return Bits == 0; }
    bool operator==(const TQLSet&) const = default;
};

// Left without a body, so describing a member whose C++ type has no specialisation fails at
// compile time instead of giving a field with no type.
template <typename T, typename = void>
struct TTypeTraits;   // specialised below and by QL5_ENUM / QL5_SET

// An enumeration type: specialise TEnumType<E>::Get() with QL5_ENUM in a .cpp
// or header; it answers the registered TRttiType.
template <typename E>
struct TEnumType;
template <typename S>
struct TSetType;

// Use it at namespace scope, outside any other namespace, and before the first use of the
// enumeration as a member type. The static starts out blank with Kind tkUnknown; its address may
// be stored at once, and MakeEnumType takes the same object to describe it.
#define QL5_ENUM_TYPE(E)                                                \
    template <>                                                         \
    struct QLib5Rtti::TEnumType<E> {                                    \
        static QLib5Rtti::TRttiType& Get()                              \
        {                                                               \
            static QLib5Rtti::TRttiType t;                              \
            return t;                                                   \
        }                                                               \
    };
// The argument has to be a name without a comma, since the preprocessor would split TQLSet<E,
// uint16_t> into two arguments; give the set type an alias first. The same enumeration with
// another storage type S is a different set type and needs a description of its own.
#define QL5_SET_TYPE(S)                                                 \
    template <>                                                         \
    struct QLib5Rtti::TSetType<S> {                                     \
        static QLib5Rtti::TRttiType& Get()                              \
        {                                                               \
            static QLib5Rtti::TRttiType t;                              \
            return t;                                                   \
        }                                                               \
    };

namespace Detail {
// Compares exact types, not sizes; uint32_t reaches the last branch.
template <typename T>
constexpr TOrdType OrdOf()
{
    if constexpr (std::is_same_v<T, int8_t>) return TOrdType::otSByte;
    else if constexpr (std::is_same_v<T, uint8_t>) return TOrdType::otUByte;
    else if constexpr (std::is_same_v<T, int16_t>) return TOrdType::otSWord;
    else if constexpr (std::is_same_v<T, uint16_t>) return TOrdType::otUWord;
    else if constexpr (std::is_same_v<T, int32_t>) return TOrdType::otSLong;
    else return TOrdType::otULong;
}
template <typename T>
struct IsUniquePtr : std::false_type {};
template <typename T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type { using Elem = T; };
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type { using Elem = T; };
template <typename T>
struct IsSet : std::false_type {};
template <typename E, typename S>
struct IsSet<TQLSet<E, S>> : std::true_type {};
}

// Widening to 64 bits keeps unsigned values positive, so a uint32_t of 4294967295 stays that
// number in Int. The way back is a plain cast with no range check: 300 written to a uint8_t member
// becomes 44. bool is left to its own specialisation.
template <typename T>
struct TTypeTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) <= 4)>> {
    static const TRttiType* Type() { return OrdinalType(Detail::OrdOf<T>()); }
    static TValue ToValue(const T& v)
    {
        TValue r;
        r.Kind = TTypeKind::tkInteger;
        r.Type = Type();
        r.Sub = uint8_t(Detail::OrdOf<T>());
        r.Int = int64_t(v);
        return r;
    }
    static void FromValue(T& d, const TValue& v) { d = T(v.AsInt64()); }
};
// Int is signed, so an unsigned value beyond its range travels as a negative number:
// 18446744073709551615 is held as -1, and the cast back to the unsigned type restores it. Only
// Type tells the two apart, because Kind is the same and Sub is not set.
template <typename T>
struct TTypeTraits<T, std::enable_if_t<std::is_integral_v<T> && (sizeof(T) == 8)>> {
    static const TRttiType* Type() { return std::is_signed_v<T> ? Int64Type() : UInt64Type(); }
    static TValue ToValue(const T& v)
    {
        TValue r;
        r.Kind = TTypeKind::tkInt64;
        r.Type = Type();
        r.Int = int64_t(v);
        return r;
    }
    static void FromValue(T& d, const TValue& v) { d = T(v.AsInt64()); }
};
template <>
struct TTypeTraits<bool> {
    static const TRttiType* Type() { return BooleanType(); }
    static TValue ToValue(const bool& v);
    static void FromValue(bool& d, const TValue& v) { d = v.AsInt64() != 0; }
};
template <typename T>
struct TTypeTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    // long double is recognised by identity rather than size, because on some platforms it is as
    // large as double and would otherwise be described as ftDouble.
    static constexpr TFloatType FT = sizeof(T) == 4 ? TFloatType::ftSingle
                                     : std::is_same_v<T, long double> ? TFloatType::ftExtended
                                                                      : TFloatType::ftDouble;
    static const TRttiType* Type() { return FloatType(FT); }
    static TValue ToValue(const T& v)
    {
        TValue r;
        r.Kind = TTypeKind::tkFloat;
        r.Type = Type();
        r.Sub = uint8_t(FT);
        r.Float = v;
        return r;
    }
    // Goes through the widest float form, so an extended value is not first rounded to double; the
    // narrowing to T happens once, here.
    static void FromValue(T& d, const TValue& v) { d = T(v.AsExtended()); }
};
template <>
struct TTypeTraits<Currency> {
    static const TRttiType* Type() { return FloatType(TFloatType::ftCurr); }
    static TValue ToValue(const Currency& v);
    static void FromValue(Currency& d, const TValue& v);
};
template <>
struct TTypeTraits<QString> {
    static const TRttiType* Type() { return StringType(); }
    static TValue ToValue(const QString& v) { TValue r = TValue::FromString(v); r.Type = Type(); return r; }
    static void FromValue(QString& d, const TValue& v) { d = v.AsString(); }
};
template <>
struct TTypeTraits<QByteArray> {   // an 8-bit string (Windows-1252)
    static const TRttiType* Type() { return AnsiStringType(); }
    static TValue ToValue(const QByteArray& v);
    static void FromValue(QByteArray& d, const TValue& v);
};
template <>
struct TTypeTraits<QChar> {
    static const TRttiType* Type() { return WideCharType(); }
    static TValue ToValue(const QChar& v);
    static void FromValue(QChar& d, const TValue& v);
};
template <>
struct TTypeTraits<void*> {
    static const TRttiType* Type() { return PointerType(); }
    static TValue ToValue(void* const& v);
    // Reads Int directly, so the value must carry the pointer as an integer there.
    static void FromValue(void*& d, const TValue& v) { d = reinterpret_cast<void*>(intptr_t(v.Int)); }
};
template <>
struct TTypeTraits<TClass> {
    static const TRttiType* Type() { return ClassRefType(); }
    static TValue ToValue(const TClass& v);
    static void FromValue(TClass& d, const TValue& v) { d = v.Class; }
};
template <typename E>
struct TTypeTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    // An enumeration without QL5_ENUM_TYPE does not compile here, as TEnumType has no general
    // body.
    static const TRttiType* Type() { return &TEnumType<E>::Get(); }
    static TValue ToValue(const E& v)
    {
        TValue r;
        r.Kind = TTypeKind::tkEnumeration;
        r.Type = Type();
        r.Int = int64_t(v);
        return r;
    }
    // The number is cast without a look at EnumNames, so a value outside the list is stored as it
    // comes, and code that turns it into a name has to check the index.
    static void FromValue(E& d, const TValue& v) { d = E(v.AsInt64()); }
};
template <typename E, typename S>
struct TTypeTraits<TQLSet<E, S>> {
    static const TRttiType* Type() { return &TSetType<TQLSet<E, S>>::Get(); }
    static TValue ToValue(const TQLSet<E, S>& v)
    {
        TValue r;
        r.Kind = TTypeKind::tkSet;
        r.Type = Type();
        r.Int = int64_t(v.Bits);
        return r;
    }
    // Replaces the whole set; bits beyond the width of S are cut off.
    static void FromValue(TQLSet<E, S>& d, const TValue& v) { d.Bits = S(v.AsInt64()); }
};
template <typename T>
struct TTypeTraits<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
    static const TRttiType* Type() { return &T::StaticClass(); }
    // Type is the declared class T, not the class of the object, which may be a descendant; ask
    // the object's ClassType() for that. On the way back, an object that is not a T leaves the
    // pointer null.
    static TValue ToValue(T* const& v) { TValue r = TValue::FromObject(v); r.Type = Type(); return r; }
    // A plain pointer does not own: the value's object is only referred to.
    static void FromValue(T*& d, const TValue& v) { d = dynamic_cast<T*>(v.Obj); }
};
template <typename T>
struct TTypeTraits<std::unique_ptr<T>, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
    static const TRttiType* Type() { return &T::StaticClass(); }
    static TValue ToValue(const std::unique_ptr<T>& v) { TValue r = TValue::FromObject(v.get()); r.Type = Type(); return r; }
    static void FromValue(std::unique_ptr<T>& d, const TValue& v)
    {
        // The field takes the value's object over in either case, so the object must not be one
        // that this field already holds: reset would then free it and keep the dangling pointer.
        T* p = dynamic_cast<T*>(v.Obj);
        // An object of the wrong class cannot be stored, and with ownership already handed over no
        // one else would free it. Deleting null is harmless. The value is const and still holds
        // the old address afterwards, so the caller must not use it.
        if (!p)
            delete v.Obj;
        // Frees the object held before, also when p is null, so a null or unsuitable value clears
        // the field.
        d.reset(p);
    }
};
template <typename T>
struct TTypeTraits<std::vector<T>> {
    // Has no general definition: each element type needs its own, like the int32_t one below, or
    // the program does not link.
    static const TRttiType* Type();
    static TValue ToValue(const std::vector<T>& v)
    {
        TValue r;
        r.Kind = TTypeKind::tkDynArray;
        r.Type = Type();
        for (const T& e : v)
            r.Items.push_back(TTypeTraits<T>::ToValue(e));
        return r;
    }
    static void FromValue(std::vector<T>& d, const TValue& v)
    {
        // The value replaces the old content; nothing is merged, and an empty Items leaves an
        // empty vector.
        d.clear();
        for (const TValue& e : v.Items) {
            // Starts from a zeroed or default element, so nothing is left over from the previous
            // one.
            T x{};
            TTypeTraits<T>::FromValue(x, e);
            // Copies the element, so a vector of unique_ptr does not compile here. Such a list has
            // to be described through RawField, with its own Get, Set and EachObject.
            d.push_back(x);
        }
    }
};
// A full specialisation is an ordinary function, so without inline each source file that includes
// this header would define it again and linking would fail.
template <>
inline const TRttiType* TTypeTraits<std::vector<int32_t>>::Type() { return IntegerDynArrayType(); }

const TRttiType* ApplHeaderType();   // QLib5Types.TQLApplHeader, a record
template <>
struct TTypeTraits<TQLApplHeader> {
    static const TRttiType* Type() { return ApplHeaderType(); }
    static TValue ToValue(const TQLApplHeader& v);
    static void FromValue(TQLApplHeader& d, const TValue& v);
};

// ---- class registration ----------------------------------------------------
// Fills C::StaticClass(); Base is the described parent class.
template <typename C, typename Base>
class TClassBuilder {
public:
    // Works on the static description itself, not a copy, so the builder can be a temporary. C has
    // to derive from TObject, because the closures cast down from it.
    explicit TClassBuilder(const QString& AQualifiedName) : FType(C::StaticClass())
    {
        FType.Kind = TTypeKind::tkClass;
        FType.QualifiedName = AQualifiedName;
        // Cuts at the first dot, so dots within type arguments survive:
        // "System.TArray<System.Integer>" gives "TArray<System.Integer>". A name without a dot is
        // taken whole.
        const qsizetype dot = AQualifiedName.indexOf(u'.');
        FType.Name = dot >= 0 ? AQualifiedName.mid(dot + 1) : AQualifiedName;
        // Only the address is stored, so the parent's description may be filled later than this
        // one. With void as Base, Parent keeps its default null.
        if constexpr (!std::is_same_v<Base, void>)
            FType.Parent = &Base::StaticClass();
        // Makes a second run replace the lists instead of doubling them. The hooks and filters
        // need no clearing for that, as they are assigned and not appended.
        FType.Fields.clear();
        FType.Properties.clear();
        FType.Attributes.clear();
        FType.Factory = nullptr;
    }
    TClassBuilder& Factory(std::function<TObject*(TObject*)> AFactory)
    {
        FType.Factory = std::move(AFactory);
        return *this;
    }
    // The member pointer is a template argument, so its type FT is known at compile time and
    // selects the conversions, and the closures capture nothing. The order of the calls becomes
    // the order of Fields.
    template <auto M>
    TClassBuilder& Field(const QString& AName, TAttributes AAttrs = {})
    {
        using FT = std::remove_reference_t<decltype(std::declval<C&>().*M)>;
        TRttiField f;
        f.Name = AName;
        f.Type = TTypeTraits<FT>::Type();
        f.Attributes = std::move(AAttrs);
        // Casts in two steps, because void* may only go back to the type it was made from; the
        // step from TObject to C then applies any offset. No check is made that the instance
        // really is a C.
        f.Get = [](const void* i) { return TTypeTraits<FT>::ToValue(static_cast<const C*>(static_cast<const TObject*>(i))->*M); };
        f.Set = [](void* i, TValue&& v) { TTypeTraits<FT>::FromValue(static_cast<C*>(static_cast<TObject*>(i))->*M, v); };
        FType.Fields.push_back(std::move(f));
        return *this;
    }
    // Takes a ready description as it is, for members that TTypeTraits does not cover or that need
    // Address or EachObject. Its functions must expect the same TObject-based instance pointer as
    // those of Field.
    TClassBuilder& RawField(TRttiField AField)
    {
        FType.Fields.push_back(std::move(AField));
        return *this;
    }
    // R is decayed, so a getter that returns a const reference is described by its plain type. Set
    // stays empty, which marks the property as read-only.
    template <typename G>
    TClassBuilder& Property(const QString& AName, G AGetter, TAttributes AAttrs = {})
    {
        using R = std::decay_t<decltype((std::declval<C&>().*std::declval<G>())())>;
        TRttiProperty p;
        p.Name = AName;
        p.Type = TTypeTraits<R>::Type();
        p.Attributes = std::move(AAttrs);
        p.Get = [AGetter](TObject* o) { return TTypeTraits<R>::ToValue((static_cast<C*>(o)->*AGetter)()); };
        FType.Properties.push_back(std::move(p));
        return *this;
    }
    template <typename G, typename S>
    TClassBuilder& Property(const QString& AName, G AGetter, S ASetter, TAttributes AAttrs = {})
    {
        using R = std::decay_t<decltype((std::declval<C&>().*std::declval<G>())())>;
        // Appends the entry through the read-only form, which is the closer match for a
        // TAttributes argument, so back() on the next line is the property just added.
        Property(AName, AGetter, std::move(AAttrs));
        FType.Properties.back().Set = [ASetter](TObject* o, const TValue& v) {
            // Converts into a fresh R before calling the setter, so R needs a default constructor.
            // For an object pointer of the wrong class the setter is called with null.
            R x{};
            TTypeTraits<R>::FromValue(x, v);
            (static_cast<C*>(o)->*ASetter)(x);
        };
        return *this;
    }
    TClassBuilder& Attribute(TAttributeRef AAttr)
    {
        FType.Attributes.push_back(std::move(AAttr));
        return *this;
    }
    // Each hook is a single slot, so a second call replaces the first. It goes into this class's
    // own description; a parent's hook is not copied into it.
    TClassBuilder& PreLoad(void (C::*AHook)(QLib5IO::TQLReader&, bool&))
    {
        FType.PreLoad = [AHook](void* i, QLib5IO::TQLReader& r, bool& d) { (static_cast<C*>(static_cast<TObject*>(i))->*AHook)(r, d); };
        return *this;
    }
    TClassBuilder& PreSave(void (C::*AHook)(QLib5IO::TQLWriter&, bool&))
    {
        FType.PreSave = [AHook](void* i, QLib5IO::TQLWriter& w, bool& d) { (static_cast<C*>(static_cast<TObject*>(i))->*AHook)(w, d); };
        return *this;
    }
    TClassBuilder& PostLoad(void (C::*AHook)(QLib5IO::TQLReader&))
    {
        FType.PostLoad = [AHook](void* i, QLib5IO::TQLReader& r) { (static_cast<C*>(static_cast<TObject*>(i))->*AHook)(r); };
        return *this;
    }
    TClassBuilder& PostSave(void (C::*AHook)(QLib5IO::TQLWriter&))
    {
        FType.PostSave = [AHook](void* i, QLib5IO::TQLWriter& w) { (static_cast<C*>(static_cast<TObject*>(i))->*AHook)(w); };
        return *this;
    }
    // Name and instance are passed on by reference, so the hook can change both for its caller.
    TClassBuilder& AliasInstance(bool (C::*AHook)(QString&, TObject*&))
    {
        FType.GetAliasInstance = [AHook](void* i, QString& n, TObject*& o) { return (static_cast<C*>(static_cast<TObject*>(i))->*AHook)(n, o); };
        return *this;
    }
    // "RTTI_Filter_" + AName: a function of the class answering whether
    // AObject may be offered as a link target.
    TClassBuilder& Filter(const QString& AName, bool (C::*AFilter)(TObject*))
    {
        // The key is AName without the prefix, and a repeated name replaces the earlier filter.
        // The candidate reaches the function as a plain TObject, so the function has to test its
        // class itself.
        FType.Filters[AName] = [AFilter](TObject* s, TObject* o) { return (static_cast<C*>(s)->*AFilter)(o); };
        return *this;
    }
    TRttiType& Type() { return FType; }
    // Does not happen by itself when the builder goes out of scope: without this call the
    // description is filled but never passed to RegisterType.
    void Register() { RegisterType(FType); }

private:
    TRttiType& FType;
};

// A factory for classes constructed with their parent (nodes) or without.
template <typename C, typename ParentT>
std::function<TObject*(TObject*)> ParentFactory()
{
    // A parent of another class, like a null one, arrives in the constructor as null, so C has to
    // accept that.
    return [](TObject* p) -> TObject* { return new C(dynamic_cast<ParentT*>(p)); };
}
template <typename C>
std::function<TObject*(TObject*)> PlainFactory()
{
    // The given parent is ignored; linking the new object to its surroundings is left to the
    // caller.
    return [](TObject*) -> TObject* { return new C(); };
}

// ---- string lists and memory streams as stream objects ---------------------
class TQL5StringList : public TObject, public TStringList {
    // TStringList is the second base, so its address within the object differs from that of the
    // TObject part. Convert to TObject* before passing an instance as void* to a field or hook.
    QL5_CLASS(TQL5StringList)
public:
    static void RegisterRtti();
};
class TQL5MemoryStream : public TObject, public TMemoryStream {
    // Joins the stream class to the described root in the same way, with the same care needed for
    // void* instances.
    QL5_CLASS(TQL5MemoryStream)
public:
    static void RegisterRtti();
};

// Registers the built-in types (ordinals, strings, the root class). Safe to
// call more than once.
void RegisterSystemTypes();

}
