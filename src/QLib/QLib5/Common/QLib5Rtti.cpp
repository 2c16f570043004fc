/*
 * Implements the run-time type model: descriptions of types, values tagged with their kind, and a
 * registry that finds a description by qualified name. The built-in descriptions are function
 * statics filled on first use, and RegisterSystemTypes enters them in the registry. A type is
 * identified by the address of its description, so there must be one description per type. The
 * TTypeTraits functions carry C++ values into TValue and back, and the As functions of TValue
 * convert between kinds. Lookups of fields, properties and filters start at the class itself and
 * climb through Parent.
 */
#include "QLib/QLib5/Common/QLib5Rtti.h"

#include "QLib/RTL/RtlWin1252.h"

#include <QHash>

namespace QLib5Rtti {

// ---- root ------------------------------------------------------------------
TRttiType& TObject::StaticClass()
{
    // Blank until RegisterSystemTypes gives it a kind and a name; its address is valid from the
    // first call.
    static TRttiType t;
    return t;
}

bool TObject::InheritsFrom(TClass AClass) const
{
    return ClassType()->InheritsFrom(AClass);
}

QString TObject::ClassName() const
{
    return ClassType()->Name;
}

// ---- attributes --------------------------------------------------------------
void TQLCustomAttribute::Assign(const TQLCustomAttribute&) {}

namespace {
QString Quoted(const QString& s) { return u'"' + s + u'"'; }
}

QString XMLAttribute::Text() const
{
    // True is written as -1 and false as 0.
    return QStringLiteral("XMLName = %1, AsAttribute = %2").arg(Quoted(XMLName)).arg(AsAttribute ? -1 : 0);
}
QString CaptionAttribute::Text() const
{
    // Both texts go in with one arg call, so a %2 inside Caption stays plain text and is not taken
    // for the second place.
    return QStringLiteral("Caption = %1, ShortCaption = %2").arg(Quoted(Caption), Quoted(ShortCaption));
}
QString DescriptionAttribute::Text() const
{
    return QStringLiteral("Description = %1").arg(Quoted(Description));
}
QString ImageIndexAttribute::Text() const
{
    return QStringLiteral("ImageIndex = %1, SelectIndex = %2").arg(ImageIndex).arg(SelectIndex);
}
QString CategoryAttribute::Text() const
{
    return QStringLiteral("Category = %1, Sort= %2").arg(Quoted(Category)).arg(Sort);
}
QString LinkFilterAttribute::Text() const
{
    // A missing class or type is shown as "nil".
    return QStringLiteral("FilterClass = %1, SubClassType = %2, SegmentID = %3")
        .arg(FilterClass ? FilterClass->Name : QStringLiteral("nil"),
             SubClassType ? SubClassType->Name : QStringLiteral("nil"))
        .arg(SegmentID);
}
QString EditAttribute::Text() const
{
    return QStringLiteral("SortValue = %1").arg(SortValue);
}
QString AliasAttribute::Text() const
{
    return QStringLiteral("Alias = %1").arg(Quoted(Name));
}

// ---- values ----------------------------------------------------------------
int64_t TValue::AsInt64() const
{
    switch (Kind) {
    case TTypeKind::tkFloat:
        if (Sub == uint8_t(TFloatType::ftCurr))
            return Int / 10000;
        if (Sub == uint8_t(TFloatType::ftComp))
            return Int;
        return int64_t(Float);
    case TTypeKind::tkString: case TTypeKind::tkLString: case TTypeKind::tkWString:
    case TTypeKind::tkUString:
        // Text that is not a whole decimal number gives 0, and so does empty text.
        return Str.toLongLong();
    default:
        return Int;
    }
}

// Keeps the fraction that AsInt64 drops: a ftCurr value with Int = 12345 becomes 1.2345.
RtlExtended::TExtended TValue::AsExtended() const
{
    if (Kind == TTypeKind::tkFloat) {
        if (Sub == uint8_t(TFloatType::ftCurr))
            return RtlExtended::TExtended(Int) / 10000;
        if (Sub == uint8_t(TFloatType::ftComp))
            return RtlExtended::TExtended(Int);
        return Float;
    }
    return RtlExtended::TExtended(AsInt64());
}

double TValue::AsFloat() const
{
    // The amount is divided as a double, without a step through TExtended.
    if (Kind == TTypeKind::tkFloat && Sub == uint8_t(TFloatType::ftCurr))
        return double(Int) / 10000.0;
    return double(AsExtended());
}

QString TValue::AsString() const
{
    switch (Kind) {
    case TTypeKind::tkString: case TTypeKind::tkLString: case TTypeKind::tkWString:
    case TTypeKind::tkUString:
        return Str;
    case TTypeKind::tkChar:
        // Int holds one byte in the Windows code page here, so it needs converting; tkWChar below
        // is already a UTF-16 unit.
        return RtlWin1252::ToUnicode(QByteArray(1, char(Int)));
    case TTypeKind::tkWChar:
        return QString(QChar(char16_t(Int)));
    case TTypeKind::tkUnknown:
        return QString();
    case TTypeKind::tkFloat:
        // QString::number keeps six significant digits by default, so 1234.5678 becomes 1234.57.
        // Do not use this text to carry a number exactly.
        return QString::number(AsFloat());
    default:
        // Enumerations end up here as well, so a true boolean gives 1 and not its name.
        return QString::number(Int);
    }
}

// Sets the kind but no Type, as do FromString, FromFloat and FromObject. Code that needs a
// description must get it elsewhere for such values.
TValue TValue::FromInt(int64_t AValue)
{
    TValue r;
    r.Kind = TTypeKind::tkInt64;
    r.Int = AValue;
    return r;
}
TValue TValue::FromString(const QString& AValue)
{
    TValue r;
    r.Kind = TTypeKind::tkUString;
    r.Str = AValue;
    return r;
}
TValue TValue::FromFloat(double AValue)
{
    TValue r;
    r.Kind = TTypeKind::tkFloat;
    r.Sub = uint8_t(TFloatType::ftDouble);
    r.Float = AValue;
    return r;
}
TValue TValue::FromBool(bool AValue)
{
    // Goes through the traits so that the value also carries the Boolean description.
    return TTypeTraits<bool>::ToValue(AValue);
}
TValue TValue::FromObject(TObject* AObject)
{
    TValue r;
    r.Kind = TTypeKind::tkClass;
    r.Obj = AObject;
    return r;
}

TValue TTypeTraits<bool>::ToValue(const bool& v)
{
    TValue r;
    r.Kind = TTypeKind::tkEnumeration;
    r.Type = Type();
    r.Int = v ? 1 : 0;
    return r;
}
TValue TTypeTraits<Currency>::ToValue(const Currency& v)
{
    TValue r;
    r.Kind = TTypeKind::tkFloat;
    r.Type = Type();
    r.Sub = uint8_t(TFloatType::ftCurr);
    // Stores the scaled integer itself, so no rounding takes place. Float is left unset, and Sub
    // tells readers to look in Int.
    r.Int = v.Value;
    return r;
}
void TTypeTraits<Currency>::FromValue(Currency& d, const TValue& v)
{
    // From currency to currency the scaled integer is copied exactly; any other value passes
    // through a double and may be rounded.
    if (v.Kind == TTypeKind::tkFloat && v.Sub == uint8_t(TFloatType::ftCurr))
        d.Value = v.Int;
    else
        d = Currency::FromDouble(v.AsFloat());
}
TValue TTypeTraits<QByteArray>::ToValue(const QByteArray& v)
{
    TValue r;
    r.Kind = TTypeKind::tkLString;
    r.Type = Type();
    // The original bytes are kept beside the converted text, so reading the value back as bytes
    // does not depend on the code page conversion.
    r.Raw = v;
    r.Str = RtlWin1252::ToUnicode(v);
    return r;
}
void TTypeTraits<QByteArray>::FromValue(QByteArray& d, const TValue& v)
{
    // For these kinds the bytes come from Raw and Str is ignored, so code that builds such a value
    // must fill Raw too.
    if (v.Kind == TTypeKind::tkLString || v.Kind == TTypeKind::tkString)
        d = v.Raw;
    else
        d = RtlWin1252::FromUnicode(v.AsString());
}
TValue TTypeTraits<QChar>::ToValue(const QChar& v)
{
    TValue r;
    r.Kind = TTypeKind::tkWChar;
    r.Type = Type();
    r.Int = v.unicode();
    return r;
}
void TTypeTraits<QChar>::FromValue(QChar& d, const TValue& v)
{
    if (v.Kind == TTypeKind::tkWChar) {
        d = QChar(char16_t(v.Int));
        return;
    }
    // Takes the first character of the text form, or a null character when that is empty. An
    // integer 65 thus gives the digit 6, not the letter A.
    const QString s = v.AsString();
    d = s.isEmpty() ? QChar() : s.at(0);
}
TValue TTypeTraits<void*>::ToValue(void* const& v)
{
    TValue r;
    r.Kind = TTypeKind::tkPointer;
    r.Type = Type();
    r.Int = int64_t(reinterpret_cast<intptr_t>(v));
    return r;
}
TValue TTypeTraits<TClass>::ToValue(const TClass& v)
{
    TValue r;
    r.Kind = TTypeKind::tkClassRef;
    r.Type = Type();
    r.Class = v;
    return r;
}
TValue TTypeTraits<TQLApplHeader>::ToValue(const TQLApplHeader& v)
{
    TValue r;
    r.Kind = TTypeKind::tkRecord;
    r.Type = Type();
    r.Record = v;
    return r;
}
void TTypeTraits<TQLApplHeader>::FromValue(TQLApplHeader& d, const TValue& v)
{
    // The pointer form of any_cast returns null on a type mismatch instead of throwing, so a value
    // without a header clears the target.
    if (const auto* h = std::any_cast<TQLApplHeader>(&v.Record))
        d = *h;
    else
        d.Clear();
}

// ---- descriptions ----------------------------------------------------------
QStringList TRttiField::AliasNames() const
{
    QStringList r;
    for (const auto& a : Attributes)
        if (auto al = dynamic_cast<const AliasAttribute*>(a.get()))
            r << al->Name;
    return r;
}

// A class counts as inheriting from itself. A null class gives false, and the comparison is by
// address, not by name.
bool TRttiType::InheritsFrom(const TRttiType* AClass) const
{
    if (!AClass)
        return false;
    for (const TRttiType* t = this; t; t = t->Parent)
        if (t == AClass)
            return true;
    return false;
}

// Tells whether a value of this type is or contains a reference-held part. Strings, dynamic
// arrays, interfaces and variants are managed whatever they hold. A fixed array follows its
// element type and a record needs one managed field, so a record of two integers is not managed
// but becomes so when a string is added.
bool TRttiType::IsManaged() const
{
    switch (Kind) {
    case TTypeKind::tkLString: case TTypeKind::tkWString: case TTypeKind::tkUString:
    case TTypeKind::tkDynArray: case TTypeKind::tkInterface: case TTypeKind::tkVariant:
        return true;
    case TTypeKind::tkArray:
        return ElemType && ElemType->IsManaged();
    case TTypeKind::tkRecord: case TTypeKind::tkMRecord:
        for (const auto& f : Fields)
            if (f.Type && f.Type->IsManaged())
                return true;
        return false;
    default:
        return false;
    }
}

// Fields of the class itself come first, then those of its parent, and so on up. The pointers lead
// into the descriptions, so they hold as long as the Fields lists are left unchanged.
std::vector<const TRttiField*> TRttiType::AllFields() const
{
    std::vector<const TRttiField*> r;
    for (const TRttiType* t = this; t; t = t->Parent)
        for (const auto& f : t->Fields)
            r.push_back(&f);
    return r;
}

// Names must match in case here, unlike in FindProperty. A field of a derived class hides one of
// the same name in a parent.
const TRttiField* TRttiType::FindField(const QString& AName) const
{
    for (const TRttiType* t = this; t; t = t->Parent)
        for (const auto& f : t->Fields)
            if (f.Name == AName)
                return &f;
    return nullptr;
}

const TRttiProperty* TRttiType::FindProperty(const QString& AName) const
{
    for (const TRttiType* t = this; t; t = t->Parent)
        for (const auto& p : t->Properties)
            if (p.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return &p;
    return nullptr;
}

std::vector<const TRttiProperty*> TRttiType::AllProperties() const
{
    std::vector<const TRttiProperty*> r;
    for (const TRttiType* t = this; t; t = t->Parent)
        for (const auto& p : t->Properties)
            r.push_back(&p);
    return r;
}

// The nearest class that has the filter wins. The result points into that class's map, so the
// caller must not free it.
const TFilterFunc* TRttiType::FindFilter(const QString& AName) const
{
    for (const TRttiType* t = this; t; t = t->Parent) {
        auto it = t->Filters.find(AName);
        if (it != t->Filters.end())
            return &it->second;
    }
    return nullptr;
}

// ---- registry --------------------------------------------------------------
namespace {
// List keeps the types in order of registration; ByName keeps one type per qualified name.
struct TRegistry {
    std::vector<const TRttiType*> List;
    QHash<QString, const TRttiType*> ByName;
};
TRegistry& Registry()
{
    // Created on first use, so registration also works from static initialisers in other source
    // files.
    static TRegistry r;
    return r;
}
}

// A repeated call for the same description does nothing. Fill in QualifiedName beforehand, because
// it becomes the key and a later change would not move the entry.
void RegisterType(TRttiType& AType)
{
    auto& reg = Registry();
    if (AType.Registered)
        return;
    AType.Registered = true;
    reg.List.push_back(&AType);
    // The first type with a name keeps it; a second one still goes into List, but FindType does
    // not return it.
    if (!reg.ByName.contains(AType.QualifiedName))
        reg.ByName.insert(AType.QualifiedName, &AType);
}

const TRttiType* FindType(const QString& AQualifiedName)
{
    // The match is exact, including case, and an unknown name gives null.
    return Registry().ByName.value(AQualifiedName, nullptr);
}

const std::vector<const TRttiType*>& AllTypes()
{
    return Registry().List;
}

// ---- built-in types -----------------------------------------------------------
namespace {
TRttiType& Simple(TRttiType& t, TTypeKind AKind, const QString& AName)
{
    // An empty qualified name marks a description that has not been filled yet, so later calls
    // leave it as it is.
    if (t.QualifiedName.isEmpty()) {
        t.Kind = AKind;
        t.QualifiedName = AName;
        // Cuts at the first dot: System.TArray<System.Integer> becomes TArray<System.Integer>,
        // where the last dot would leave Integer>. Without a dot indexOf gives -1, so the cut
        // starts at 0 and keeps the whole name.
        t.Name = AName.mid(AName.indexOf(u'.') + 1);
    }
    return t;
}
}

const TRttiType* OrdinalType(TOrdType AOrd)
{
    static TRttiType t[6];
    // Indexed by the value of TOrdType, so the order here must follow that enumeration.
    static const char* names[6] = {"System.ShortInt", "System.Byte", "System.SmallInt",
                                   "System.Word", "System.Integer", "System.Cardinal"};
    TRttiType& r = t[int(AOrd)];
    if (r.QualifiedName.isEmpty()) {
        Simple(r, TTypeKind::tkInteger, QString::fromLatin1(names[int(AOrd)]));
        r.OrdType = AOrd;
    }
    return &r;
}
const TRttiType* Int64Type()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkInt64, QStringLiteral("System.Int64"));
}
const TRttiType* UInt64Type()
{
    static TRttiType t;
    // Has the same kind as Int64, so code must tell the two apart by address or name.
    return &Simple(t, TTypeKind::tkInt64, QStringLiteral("System.UInt64"));
}
const TRttiType* BooleanType()
{
    static TRttiType t;
    // The position of a name is its ordinal value: False is 0 and True is 1, matching what
    // TTypeTraits<bool>::ToValue stores.
    if (t.QualifiedName.isEmpty())
        MakeEnumType(t, QStringLiteral("System.Boolean"), {QStringLiteral("False"), QStringLiteral("True")}, 1);
    return &t;
}
const TRttiType* FloatType(TFloatType AFloat)
{
    static TRttiType t[5];
    // Follows the order of TFloatType, as the ordinal names follow TOrdType.
    static const char* names[5] = {"System.Single", "System.Double", "System.Extended", "System.Comp",
                                   "System.Currency"};
    TRttiType& r = t[int(AFloat)];
    if (r.QualifiedName.isEmpty()) {
        Simple(r, TTypeKind::tkFloat, QString::fromLatin1(names[int(AFloat)]));
        r.FloatType = AFloat;
    }
    return &r;
}
const TRttiType* StringType()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkUString, QStringLiteral("System.string"));
}
const TRttiType* AnsiStringType()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkLString, QStringLiteral("System.AnsiString"));
}
const TRttiType* WideCharType()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkWChar, QStringLiteral("System.Char"));
}
const TRttiType* PointerType()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkPointer, QStringLiteral("System.Pointer"));
}
const TRttiType* ClassRefType()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkClassRef, QStringLiteral("System.TClass"));
}
const TRttiType* IntegerDynArrayType()
{
    static TRttiType t;
    if (t.QualifiedName.isEmpty()) {
        Simple(t, TTypeKind::tkDynArray, QStringLiteral("System.TArray<System.Integer>"));
        t.ElemType = OrdinalType(TOrdType::otSLong);
    }
    return &t;
}
const TRttiType* ApplHeaderType()
{
    static TRttiType t;
    return &Simple(t, TTypeKind::tkRecord, QStringLiteral("QLib5Types.TQLApplHeader"));
}

// Calling this again on the same description keeps the first name but replaces the value names and
// the size.
TRttiType& MakeEnumType(TRttiType& AType, const QString& AQualifiedName, const QStringList& ANames, int ASize)
{
    Simple(AType, TTypeKind::tkEnumeration, AQualifiedName);
    AType.EnumNames = ANames;
    AType.Size = ASize;
    return AType;
}

TRttiType& MakeSetType(TRttiType& AType, const QString& AQualifiedName, const TRttiType* AElemType, int ASize)
{
    Simple(AType, TTypeKind::tkSet, AQualifiedName);
    // The element description is referenced, not copied, so it must live as long as the set type.
    AType.ElemType = AElemType;
    AType.Size = ASize;
    return AType;
}

// ---- string lists and memory streams ------------------------------------------
void TQL5StringList::RegisterRtti()
{
    // Registered under the Delphi name, so a lookup by the C++ class name does not find it.
    TClassBuilder<TQL5StringList, TObject>(QStringLiteral("System.Classes.TStringList"))
        .Factory(PlainFactory<TQL5StringList>())
        .Register();
}

void TQL5MemoryStream::RegisterRtti()
{
    TClassBuilder<TQL5MemoryStream, TObject>(QStringLiteral("System.Classes.TMemoryStream"))
        .Factory(PlainFactory<TQL5MemoryStream>())
        .Register();
}

void RegisterSystemTypes()
{
    // The root is filled by hand and goes in first; the string list and memory stream below name
    // it as their parent.
    TRttiType& root = TObject::StaticClass();
    if (!root.Registered) {
        root.Kind = TTypeKind::tkClass;
        root.QualifiedName = QStringLiteral("System.TObject");
        root.Name = QStringLiteral("TObject");
        RegisterType(root);
    }
    // The limits 6 and 5 must match the tables in OrdinalType and FloatType. The accessor fills
    // the description before RegisterType uses its name as the key.
    for (int i = 0; i < 6; ++i)
        RegisterType(const_cast<TRttiType&>(*OrdinalType(TOrdType(i))));
    for (int i = 0; i < 5; ++i)
        RegisterType(const_cast<TRttiType&>(*FloatType(TFloatType(i))));
    for (const TRttiType* t : {Int64Type(), UInt64Type(), BooleanType(), StringType(), AnsiStringType(),
                               WideCharType(), PointerType(), ClassRefType(), IntegerDynArrayType(),
                               ApplHeaderType()})
        RegisterType(const_cast<TRttiType&>(*t));
    TQL5StringList::RegisterRtti();
    TQL5MemoryStream::RegisterRtti();
}

}
