/*
 * Keeps the type dictionary of a stream and ties it to the registered type descriptions. An entry
 * starts either from a live type, complete with fields and hooks, or from a stored name that
 * ResetRttiTypes later resolves and binds. Ids are one-based list positions, so entries are
 * appended and not reordered. The creators that make objects are shared by the whole process.
 */
#include "QLib/QLib5/Common/QLib5IOUtils.h"

#include <QDate>
#include <QtGlobal>

// Must stand before the pcre2 header, where it selects the 8-bit functions that match the UTF-8
// buffers below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace QLib5IO {

QString UnqualifiedName(const QString& AQualifiedName)
{
    struct TPattern {
        pcre2_code* Code = nullptr;
        TPattern()
        {
            int err = 0;
            PCRE2_SIZE off = 0;
            Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("[_a-zA-Z][_a-zA-Z0-9]*\\."), PCRE2_ZERO_TERMINATED,
                                 PCRE2_UTF, &err, &off, nullptr);
        }
        ~TPattern() { pcre2_code_free(Code); }
    };
    // Compiled once, at the first call, and kept until the program ends.
    static const TPattern pattern;
    if (!pattern.Code || AQualifiedName.isEmpty())
        return AQualifiedName;

    const QByteArray in = AQualifiedName.toUtf8();
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(pattern.Code, nullptr);
    // Removing matches can only shorten the text, so the input size is enough, plus one byte for
    // the zero that pcre2 appends.
    QByteArray out(in.size() + 1, '\0');
    PCRE2_SIZE outLen = PCRE2_SIZE(out.size());
    int rc = pcre2_substitute(pattern.Code, reinterpret_cast<PCRE2_SPTR>(in.constData()), PCRE2_SIZE(in.size()), 0,
                              PCRE2_SUBSTITUTE_GLOBAL, md, nullptr, reinterpret_cast<PCRE2_SPTR>(""), 0,
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &outLen);
    pcre2_match_data_free(md);
    if (rc < 0)
        return AQualifiedName;   // the result can only be shorter; no other failure is expected
    // After a successful call outLen holds the length without the closing zero.
    return QString::fromUtf8(out.constData(), qsizetype(outLen));
}

// ---- aliases -------------------------------------------------------------------
void TQLAliasList::Reset(const TRttiField* AField)
{
    FList = AField ? AField->AliasNames() : QStringList();
}

QString TQLAliasList::GetAliasName(const QString& AName) const
{
    // Returns the alias in its own declared spelling; an empty result means no match, which
    // Contain relies on.
    for (const QString& s : FList)
        if (s.compare(AName, Qt::CaseInsensitive) == 0)
            return s;
    return QString();
}

void TQLFieldDef::SetRttiField(const TRttiField* AField)
{
    // Field and aliases change together, and a null field empties the alias list.
    FRttiField = AField;
    FAliasList.Reset(AField);
}

// ---- type definitions ----------------------------------------------------------
TQLFieldDef* TQLTypeDef::AddField(const QString& AName)
{
    // The first field gets id 1, which leaves 0 free for "none"; FieldByID subtracts the 1 again.
    FFieldList.push_back(std::make_unique<TQLFieldDef>(this, uint16_t(FFieldList.size() + 1), AName));
    return FFieldList.back().get();
}

TQLFieldDef* TQLTypeDef::FieldByID(uint16_t AID) const
{
    if (AID == 0 || AID > FFieldList.size())
        return nullptr;
    return FFieldList[AID - 1].get();
}

void TQLTypeDef::AddStreamedFields()
{
    if (!FRttiType || !(FRttiType->IsClass() || FRttiType->IsRecord()))
        return;
    // Appends without looking for existing entries, so it belongs on a fresh definition, as in
    // GetOrAddTypeDef.
    for (const TRttiField* f : FRttiType->AllFields())
        if (f->IsStreamed())
            AddField(f->Name)->SetRttiField(f);
}

namespace {
// Fields that hold the parent or owner are back references; a stream never
// sets them, whatever it names.
bool IsBindable(const TRttiField* AField)
{
    return AField->Set && !AField->Attribute<QLib5Rtti::ParentAttribute>()
           && !AField->Attribute<QLib5Rtti::OwnerAttribute>();
}
}

void TQLTypeDef::BindFields()
{
    if (!FRttiType || !(FRttiType->IsClass() || FRttiType->IsRecord()))
        return;
    // Each current field takes the first unbound stored entry of the same name, compared with
    // case. Missing ones are appended, so stored ids keep their meaning. Stored A, B against
    // current B, C gives A as id 1 without a binding, B as id 2 bound, and C as a new id 3.
    for (const TRttiField* f : FRttiType->AllFields()) {
        if (!IsBindable(f))
            continue;
        TQLFieldDef* stored = nullptr;
        for (const auto& fd : FFieldList)
            if (!fd->RttiField() && fd->Name() == f->Name) {
                stored = fd.get();
                break;
            }
        if (stored)
            stored->SetRttiField(f);
        else
            AddField(f->Name)->SetRttiField(f);
    }
}

void TQLTypeDef::FindHooks()
{
    if (FHooksFound || !FRttiType || !(FRttiType->IsClass() || FRttiType->IsRecord()))
        return;
    // Set only once a class or record is bound, so a call made too early does not block a later
    // one.
    FHooksFound = true;
    // Walks from the type towards its ancestors, and the nearest definition wins for each hook
    // separately; a class may thus take PreLoad from itself and PostSave from a parent. TObject
    // itself is not searched.
    for (const TRttiType* t = FRttiType; t && t != &TObject::StaticClass(); t = t->Parent) {
        if (!FPreLoad && t->PreLoad)
            FPreLoad = t->PreLoad;
        if (!FPreSave && t->PreSave)
            FPreSave = t->PreSave;
        if (!FPostLoad && t->PostLoad)
            FPostLoad = t->PostLoad;
        if (!FPostSave && t->PostSave)
            FPostSave = t->PostSave;
        if (!FAliasInstanceMethod && t->GetAliasInstance)
            FAliasInstanceMethod = t->GetAliasInstance;
        if (FPreLoad && FPreSave && FPostLoad && FPostSave && FAliasInstanceMethod)
            break;
    }
}

TObject* TQLTypeDef::CreateObject(TObject* AParent) const
{
    if (!FRttiType || !FRttiType->IsClass())
        throw EQLIOException(QStringLiteral("invalid RttiType"));
    // The result is null when no registered creator accepts the class.
    return TQLTypeDefList::CreateObject(FRttiType, AParent);
}

// ---- the dictionary --------------------------------------------------------------
void TQLTypeDefList::Clear()
{
    FList.clear();
}

TQLTypeDef* TQLTypeDefList::GetOrAddTypeDef(const TRttiType* AType)
{
    if (!AType)
        return nullptr;
    // Matches by description pointer, not by name, so a stored entry that is not yet bound is not
    // found here.
    for (const auto& d : FList)
        if (d->RttiType() == AType)
            return d.get();
    Q_ASSERT(FList.size() < 0xFFFF);
    // Ids have 16 bits and 0 is reserved, so 65535 is both the last id and the largest number of
    // types.
    if (FList.size() >= 0xFFFF)
        throw EQLIOException(QStringLiteral("Too many types"));
    auto def = std::make_unique<TQLTypeDef>(this, uint16_t(FList.size() + 1), AType->QualifiedName);
    def->SetRttiType(AType);
    def->AddStreamedFields();
    def->FindHooks();
    // The entry joins the list only when complete. The list holds pointers, so a returned
    // definition stays valid while the list grows.
    FList.push_back(std::move(def));
    return FList.back().get();
}

TQLTypeDef* TQLTypeDefList::GetOrAddTypeDef(const TObject* AObject)
{
    return AObject ? GetOrAddTypeDef(AObject->ClassType()) : nullptr;
}

TQLTypeDef* TQLTypeDefList::Find(const QString& AQualifiedName) const
{
    for (const auto& d : FList)
        if (d->QualifiedName() == AQualifiedName)
            return d.get();
    return nullptr;
}

TQLTypeDef* TQLTypeDefList::GetTypeDefByID(uint16_t AID) const
{
    if (AID == 0 || AID > FList.size())
        return nullptr;
    return FList[AID - 1].get();
}

TQLFieldDef* TQLTypeDefList::GetFieldDefByID(TQLTypeDef* AType, uint16_t AID) const
{
    return AType ? AType->FieldByID(AID) : nullptr;
}

TQLTypeDef* TQLTypeDefList::AddStored(const QString& AQualifiedName)
{
    if (FList.size() >= 0xFFFF)
        throw EQLIOException(QStringLiteral("Too many types"));
    // Ids follow the order of the calls, so the names must arrive in the order of the stored
    // table; a repeated name gets an entry of its own.
    FList.push_back(std::make_unique<TQLTypeDef>(this, uint16_t(FList.size() + 1), AQualifiedName));
    return FList.back().get();
}

void TQLTypeDefList::BuildDictionaries()
{
    if (FDictionariesBuilt)
        return;
    FDictionariesBuilt = true;
    for (const TRttiType* t : QLib5Rtti::AllTypes()) {
        const QString u = UnqualifiedName(t->QualifiedName);
        // When two types share a short name or an alias, the first one in AllTypes keeps it.
        if (!FUnqualifiedList.contains(u))
            FUnqualifiedList.insert(u, t->QualifiedName);
        for (const auto& a : t->Attributes)
            if (auto al = dynamic_cast<const QLib5Rtti::AliasAttribute*>(a.get()))
                if (!FAliasList.contains(al->Name))
                    FAliasList.insert(al->Name, t->QualifiedName);
    }
}

namespace {
// A stored type the program cannot bind: the line a developer would add to
// the class to accept the old name goes to the debug trace.
void TraceMissingType(const QString& AStoredName)
{
    qWarning("%s", qPrintable(QStringLiteral("  [Alias('%1')] //%2")
                                  .arg(AStoredName, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
}
}

const TRttiType* TQLTypeDefList::Resolve(TQLTypeDef* ADef)
{
    // Tries the exact name, then the name without qualifiers, then the aliases, and raises when
    // all fail. A stored "Old.TFoo" finds a registered "New.TFoo" through the short name TFoo.
    // Aliases are compared with the whole stored name, so an alias has to include any qualifier
    // that was stored.
    const QString stored = ADef->QualifiedName();
    if (const TRttiType* t = QLib5Rtti::FindType(stored))
        return t;
    BuildDictionaries();
    const QString u = UnqualifiedName(stored);
    if (FUnqualifiedList.contains(u))
        return QLib5Rtti::FindType(FUnqualifiedList.value(u));
    if (!FAliasList.contains(stored)) {
        TraceMissingType(stored);
        throw Exception(Exception::Fmt(QStringLiteral("Object type definition not available. \"%s\""), stored));
    }
    const QString target = FAliasList.value(stored);
    const TRttiType* t = QLib5Rtti::FindType(target);
    if (!t) {
        const QString tu = UnqualifiedName(target);
        if (FUnqualifiedList.contains(tu))
            t = QLib5Rtti::FindType(FUnqualifiedList.value(tu));
    }
    if (!t) {
        TraceMissingType(stored);
        throw Exception(Exception::Fmt(QStringLiteral("Object type definition not available. \"%s\" Alias \"%s\" "),
                                       target, stored));
    }
    return t;
}

void TQLTypeDefList::ResetRttiTypes()
{
    for (const auto& d : FList) {
        // Bound entries are skipped, so the call can be repeated after more stored types were
        // added.
        if (d->RttiType())
            continue;
        const TRttiType* t = Resolve(d.get());
        d->SetRttiType(t);
        // The entry takes the current name, and Find no longer knows it by a differing stored one.
        // BindFields and FindHooks need the type set above.
        d->SetQualifiedName(t->QualifiedName);
        d->BindFields();
        d->FindHooks();
    }
}

// ---- object creators -------------------------------------------------------------
namespace {
// Class serves registration only; CreateObject does not compare it but hands the requested class
// to each function.
struct TObjectCreatorRec {
    TClass Class;
    TObjectCreateFunc Func;
};
std::vector<TObjectCreatorRec>& Creators()
{
    // Built at first use, so creators can be registered during static initialization in any order
    // of units.
    static std::vector<TObjectCreatorRec> list;
    return list;
}
}

void TQLTypeDefList::RegisterObjectCreator(TClass ACreateClass, TObjectCreateFunc ACreateFunc)
{
    auto& list = Creators();
    for (const auto& c : list)
        if (c.Class == ACreateClass)
            return;   // registered once per class
    size_t pos = 0;
    while (pos < list.size() && ACreateClass->InheritsFrom(list[pos].Class))
        ++pos;
    list.insert(list.begin() + long(pos), TObjectCreatorRec{ACreateClass, std::move(ACreateFunc)});
}

TObject* TQLTypeDefList::CreateObject(TClass AClass, TObject* AParent)
{
    // Searches from the end of the list; a creator declines by returning null, and the first
    // object returned is the result.
    const auto& list = Creators();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (TObject* o = it->Func(AClass, AParent))
            return o;
    return nullptr;
}

void TQLTypeDefList::ClearObjectCreators()
{
    // Affects the whole process: CreateObject returns null until creators are registered again.
    Creators().clear();
}

}
