#pragma once
// The type dictionary of one generation-5 stream: the stored types with
// their ids and fields, bound to the current type descriptions, and the
// process-wide list of object creators.
#include "QLib/QLib5/Common/QLib5Rtti.h"
#include "QLib/RTL/RtlExceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace QLib5IO {

using QLib5Rtti::TClass;
using QLib5Rtti::TObject;
using QLib5Rtti::TRttiField;
using QLib5Rtti::TRttiType;
using QLib5Rtti::TValue;

FX_DECLARE_EXCEPTION(EQLIOException, Exception)

class TQLFiler;
class TQLTypeDef;
class TQLTypeDefList;

// The unqualified form of a type name: every "identifier." removed, also
// inside generic arguments ("A.B<C.D>" gives "B<D>").
QString UnqualifiedName(const QString& AQualifiedName);

class TQLAliasList {
public:
    void Clear() { FList.clear(); }
    void Reset(const TRttiField* AField);
    bool Contain(const QString& AName) const { return !GetAliasName(AName).isEmpty(); }
    QString GetAliasName(const QString& AName) const;   // without regard to case

private:
    QStringList FList;
};

class TQLFieldDef {
public:
    TQLFieldDef(TQLTypeDef* AParent, uint16_t AID, const QString& AName) : FParent(AParent), FID(AID), FName(AName) {}
    TQLTypeDef* Parent() const { return FParent; }
    uint16_t ID() const { return FID; }
    const QString& Name() const { return FName; }
    const TRttiField* RttiField() const { return FRttiField; }
    void SetRttiField(const TRttiField* AField);
    const TQLAliasList& AliasList() const { return FAliasList; }

private:
    TQLTypeDef* FParent;
    uint16_t FID;
    QString FName;
    TQLAliasList FAliasList;
    const TRttiField* FRttiField = nullptr;
};

class TQLTypeDef {
public:
    TQLTypeDef(TQLTypeDefList* AParent, uint16_t AID, const QString& AQualifiedName)
        : FParent(AParent), FID(AID), FQualifiedName(AQualifiedName) {}

    uint16_t ID() const { return FID; }
    const QString& QualifiedName() const { return FQualifiedName; }
    void SetQualifiedName(const QString& AName) { FQualifiedName = AName; }
    const TRttiType* RttiType() const { return FRttiType; }
    void SetRttiType(const TRttiType* AType) { FRttiType = AType; }
    const std::vector<std::unique_ptr<TQLFieldDef>>& Fields() const { return FFieldList; }
    TQLFieldDef* AddField(const QString& AName);
    TQLFieldDef* FieldByID(uint16_t AID) const;   // none for 0 and unknown ids
    // The streamed fields of the bound type (own first, then ancestors').
    void AddStreamedFields();
    // Binds the stored fields to the current type; adds the current fields
    // that the stream lacks.
    void BindFields();
    void FindHooks();
    TObject* CreateObject(TObject* AParent) const;

    QLib5Rtti::TPreLoadHook FPreLoad;
    QLib5Rtti::TPreSaveHook FPreSave;
    QLib5Rtti::TPostLoadHook FPostLoad;
    QLib5Rtti::TPostSaveHook FPostSave;
    QLib5Rtti::TAliasInstanceHook FAliasInstanceMethod;

private:
    TQLTypeDefList* FParent;
    uint16_t FID;
    QString FQualifiedName;
    const TRttiType* FRttiType = nullptr;
    std::vector<std::unique_ptr<TQLFieldDef>> FFieldList;
    bool FHooksFound = false;
};

using TObjectCreateFunc = std::function<TObject*(TClass AClass, TObject* AParent)>;

class TQLTypeDefList {
public:
    explicit TQLTypeDefList(TQLFiler* AParent = nullptr) : FParent(AParent) {}

    void Clear();
    int Count() const { return int(FList.size()); }
    TQLTypeDef* Item(int AIndex) const { return FList[size_t(AIndex)].get(); }
    // Finds the entry bound to AType, or appends one with its streamed fields.
    TQLTypeDef* GetOrAddTypeDef(const TRttiType* AType);
    TQLTypeDef* GetOrAddTypeDef(const TObject* AObject);
    TQLTypeDef* Find(const QString& AQualifiedName) const;   // case-sensitive
    TQLTypeDef* GetTypeDefByID(uint16_t AID) const;          // none for 0 and beyond the count
    TQLFieldDef* GetFieldDefByID(TQLTypeDef* AType, uint16_t AID) const;
    // An entry read from a stream's type table (not yet bound).
    TQLTypeDef* AddStored(const QString& AQualifiedName);
    // Binds every stored type to the current descriptions; raises when one
    // cannot be found.
    void ResetRttiTypes();

    static void RegisterObjectCreator(TClass ACreateClass, TObjectCreateFunc ACreateFunc);
    static TObject* CreateObject(TClass AClass, TObject* AParent);
    static void ClearObjectCreators();

private:
    void BuildDictionaries();
    const TRttiType* Resolve(TQLTypeDef* ADef);

    std::vector<std::unique_ptr<TQLTypeDef>> FList;
    QHash<QString, QString> FAliasList;
    QHash<QString, QString> FUnqualifiedList;
    bool FDictionariesBuilt = false;
    TQLFiler* FParent;
};

}
