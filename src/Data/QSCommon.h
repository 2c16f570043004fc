#pragma once
// The project data model: meta levels that say which values and picture
// slots an object of each level has, the data tree built from them, and the
// pictures with their container files.
//
// A project's content is described by meta data instead of fixed classes: a
// chain of object levels (project, group, pose, person), each with its named
// text values and picture slots. A data object holds its values as text and
// its picture slots as references to pictures by id, each slot with the
// product compilations ordered for it. The pictures are a flat list in the
// root. Everything is a generation-3 object and is stored in that stream.
//
// The root itself (its stream, its product data and its picture list) lives
// above this unit; the data tree reaches it through TQSCustomRoot, and
// product compilations through IQSProdCollect, so that this unit depends on
// nothing but the library.
#include "Data/ProgramState.h"
#include "Data/QSClassIDs.h"
#include "QLib/QLib3/QLClasses.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "QLib/RTL/RtlDateTime.h"
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ------------------------------------------------------------------ enums
enum class TValueTyp : uint8_t { vtNone = 0, vtAnsiString = 1, vtInteger = 2, vtFloat = 3, vtDateTime = 4, vtBoolean = 5 };
// A compilation's state over a subtree.
enum class TOrderState : uint8_t { os_None = 0, os_Unchecked = 1, os_Checked = 2, os_Grayed = 3 };
enum class TObjectAttachMode : uint8_t { amAdd = 0, amAddFirst = 1, amAddChild = 2, amAddChildFirst = 3, amInsert = 4 };

enum class TBarcodeState : uint8_t { bcsNone = 0, bcsBarcode = 1, bcsLink = 2 };
enum class TBarcodeSpecialTyp : uint8_t {
    bcstNone = 0, bcstTeamfoto = 1, bcstGruppenbild = 2, bcstLehrerbild = 3,
    bcstBlanko = 4, bcstSchuldaten = 5, bcstNurGruppenbild = 6
};
enum class TAusarbeitung : uint8_t { aColor = 0, aGrayscale = 1, aSepia = 2, aBleistift = 3 };
// At which level a correction or a crop was applied.
enum class TPerformedTyp : uint8_t { ptNone = 0, ptRoot = 1, ptPose = 2, ptPict = 3 };
enum class TAusrichtung : uint8_t { aVariabel = 0, aHoch = 1, aQuer = 2 };
// "Variabel", "Hoch", "Quer"
QString AusrichtungText(TAusrichtung AValue);

// ------------------------------------------------- the school definition
// The meta definition every project uses: level, value and slot ids.
namespace QSMeta {
inline constexpr int16_t LevelProjekt = 101;
inline constexpr int16_t LevelGruppe = 102;
inline constexpr int16_t LevelPose = 103;
inline constexpr int16_t LevelPerson = 104;
// The order level and its order picture slot.
inline constexpr int16_t ProdClass = LevelPerson;
inline constexpr int16_t ProdValue = 505;

inline constexpr int16_t ValueNummer = 100;
inline constexpr int16_t ValueName = 101;        // every object's short name
inline constexpr int16_t ValueName2 = 202;       // project
inline constexpr int16_t ValueStrasse = 103;
inline constexpr int16_t ValuePLZ = 104;
inline constexpr int16_t ValueOrt = 105;
inline constexpr int16_t ValueTel = 106;
inline constexpr int16_t ValueFax = 107;
inline constexpr int16_t ValueEMail = 108;
inline constexpr int16_t ValueHandy = 109;
inline constexpr int16_t ValueJahrgang = 302;
inline constexpr int16_t ValueLehrer = 303;
inline constexpr int16_t ValuePersonName2 = 501;
inline constexpr int16_t ValueGebDatum = 502;
inline constexpr int16_t ValueSchuelerID = 508;
inline constexpr int16_t ValueAnrede = 509;
inline constexpr int16_t ValueTitel = 510;
inline constexpr int16_t ValueSonstiges = 511;

inline constexpr int16_t PictGebaeude = 209;
inline constexpr int16_t PictStempel = 210;
inline constexpr int16_t PictGruppenbild = 304;
inline constexpr int16_t PictLehrerbild = 305;
inline constexpr int16_t PictEinblendung = 306;
inline constexpr int16_t PictBild = ProdValue;
}   // namespace QSMeta

class TQSCommon;
class TQSCustomRoot;
class TMeta;
class TValueMeta;
class TPictMeta;
class TObjectMeta;
class TDataValue;
class TPictValue;
class TDataObject;
class TPict;

// ------------------------------------------------- product compilations
// What the data tree asks of one product of a compilation.
struct TQSProductInfo {
    int32_t ProductID = -1;          // the definition product
    int32_t BorderID = -1;
    int32_t ProductTyp = 0;          // the product group's type (8: photo CD)
    TAusrichtung Ausrichtung = TAusrichtung::aVariabel;
    int32_t ArchivDuration = 0;      // above 0: an archive product
    QString QuorraPose;              // not empty: the pose entry of a Quorra set
    int32_t QuorraGruppenIndex = 0;
    QString ProductText;
    QString BorderText;
};
inline constexpr int32_t ProductTyp_FotoCD = 8;

// A product compilation as the data tree sees it; the product data
// implements it.
class IQSProdCollect {
public:
    virtual ~IQSProdCollect() = default;
    virtual int32_t QSCollectID() const = 0;
    virtual QString QSCollectName() const = 0;
    virtual int QSProductCount() const = 0;
    virtual TQSProductInfo QSProduct(int AIndex) const = 0;
};

// ------------------------------------------------------------- TQSCommon
class TQSCommon : public QLClasses::TQLObject {
public:
    static constexpr int16_t ClassID = QSClassID::TQSCommon;
    TQSCommon() = default;

    TQSCommon* Parent() const { return FParent; }
    void SetParent(TQSCommon* AValue) { FParent = AValue; }
    // The class's name as stored files and messages name it.
    virtual QString ClassName() const { return QStringLiteral("TQSCommon"); }

    // The parent's root; nullptr without parent (the root answers itself).
    virtual TQSCustomRoot* Root() const;
    virtual void Assign(const TQSCommon* ASource) { (void)ASource; }
    virtual void Clear() {}
    // The first faulty object in AObj with its German message in AMsg;
    // AMsg empty and AObj nullptr when there is no fault.
    virtual void Check(QString& AMsg, TQSCommon*& AObj);
    // Whether AProdCollect may be ordered for this object. AMsg may be nullptr.
    virtual bool OrderValidation(const IQSProdCollect* AProdCollect, bool AQuorraMode, QString* AMsg,
                                 bool ALaborMode);

private:
    TQSCommon* FParent = nullptr;
};

// The root of a project's data as the data tree needs it. The project root
// derives from it and supplies its meta chain, counters, pictures and
// product data; it keeps an index from picture id to picture.
class TQSCustomRoot : public TQSCommon {
public:
    TQSCustomRoot* Root() const override { return const_cast<TQSCustomRoot*>(this); }

    virtual TObjectMeta* GetMetaByID(int16_t AID) const = 0;
    virtual int16_t ProdClass() const = 0;   // the order level, 0 for none
    virtual int16_t ProdValue() const = 0;   // the order picture slot, 0 for none
    virtual int32_t NewObjectID() = 0;       // the next data object id, never reused
    virtual int PictCount() const = 0;
    virtual TPict* GetPict(int AIndex) const = 0;
    // Removes the picture from the list and frees it with its container file.
    virtual void DeletePict(TPict* APict) = 0;
    virtual const IQSProdCollect* GetProdCollectByID(int32_t AID) const = 0;
    virtual const IQSProdCollect* GetQuorraProdCollectByID(int32_t AID) const = 0;
    virtual bool IsQuorraAvailable() const = 0;   // the product data has Quorra sets

    // The first picture with that id, nullptr when none; through the index.
    TPict* GetPictByID(int32_t AID) const;
    int IndexOfPict(const TPict* APict) const;
    // Call after the picture list changed in place or a picture's id changed
    // (adding at the end is noticed without it).
    void InvalidatePictIndex() const { FPictIndexValid = false; }
    // A picture of the list took another id.
    void PictIDChanged(int32_t AOldID) const
    {
        if (FPictIndexValid && FPictIndex.contains(AOldID))
            FPictIndexValid = false;
    }

private:
    void BuildPictIndex() const;
    mutable QHash<int32_t, int> FPictIndex;   // id -> position of its first picture
    mutable int FPictIndexCount = 0;
    mutable bool FPictIndexValid = false;
};

// ----------------------------------------------------------------- metas
class TMeta : public TQSCommon {
public:
    static constexpr int16_t ClassID = QSClassID::TMeta;
    QString ClassName() const override { return QStringLiteral("TMeta"); }
    int16_t ID() const { return FID; }
    void SetID(int16_t AValue) { FID = AValue; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& AValue) { FDescription = AValue; }

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    int16_t FID = 0;
    QString FName;
    QString FDescription;
};

class TValueMeta : public TMeta {
public:
    static constexpr int16_t ClassID = QSClassID::TValueMeta;
    QString ClassName() const override { return QStringLiteral("TValueMeta"); }
    TValueTyp Typ() const { return FTyp; }
    void SetTyp(TValueTyp AValue) { FTyp = AValue; }
    const QString& Format() const { return FFormat; }
    void SetFormat(const QString& AValue) { FFormat = AValue; }
    const QString& Default() const { return FDefault; }
    void SetDefault(const QString& AValue) { FDefault = AValue; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    TValueTyp FTyp = TValueTyp::vtAnsiString;
    QString FFormat;
    QString FDefault;
    bool FReadOnly = false;
};

class TPictMeta : public TMeta {
public:
    static constexpr int16_t ClassID = QSClassID::TPictMeta;
    QString ClassName() const override { return QStringLiteral("TPictMeta"); }

protected:
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
};

// One object level. The levels form a chain: at most one child level.
class TObjectMeta : public TMeta {
public:
    static constexpr int16_t ClassID = QSClassID::TObjectMeta;
    QString ClassName() const override { return QStringLiteral("TObjectMeta"); }

    TObjectMeta* ChildClass() const { return FChildClass.get(); }
    // A new, initialised child level replacing any previous one.
    TObjectMeta* AddChildClass(int16_t AID, const QString& AName, int32_t AImageIndex);
    // Append a new initialised meta; an id already on the level is an
    // assertion failure.
    TValueMeta* AddValueMeta(int16_t AID, const QString& AName, TValueTyp ATyp = TValueTyp::vtAnsiString,
                             const QString& AFormat = QString(), const QString& ADefault = QString(),
                             bool AReadOnly = false);
    TPictMeta* AddPictMeta(int16_t AID, const QString& AName);

    const std::vector<int16_t>& NameArg() const { return FNameArg; }
    void SetNameArg(const std::vector<int16_t>& AValue) { FNameArg = AValue; }
    const QString& NameFormat() const { return FNameFormat; }
    void SetNameFormat(const QString& AValue) { FNameFormat = AValue; }
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t AValue) { FImageIndex = AValue; }
    bool Quorra() const { return FQuorra; }
    void SetQuorra(bool AValue) { FQuorra = AValue; }

    int ValueCount() const { return int(FValues.size()); }
    TValueMeta* GetValue(int AIndex) const;
    TValueMeta* GetValueByID(int16_t AID) const;
    int PictCount() const { return int(FPicts.size()); }
    TPictMeta* GetPict(int AIndex) const;
    TPictMeta* GetPictByID(int16_t AID) const;
    // The level with that id in this chain (this level or below), or nullptr.
    TObjectMeta* FindLevel(int16_t AID) const;

    void Clear() override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    std::unique_ptr<TObjectMeta> FChildClass;
    std::vector<int16_t> FNameArg;
    QString FNameFormat;
    int32_t FImageIndex = 0;
    std::vector<std::unique_ptr<TValueMeta>> FValues;
    std::vector<std::unique_ptr<TPictMeta>> FPicts;
    bool FQuorra = false;
};

// The school definition: the project level 101 with its chain of group,
// pose and person, their values and picture slots.
std::unique_ptr<TObjectMeta> CreateSchoolMeta();

// ------------------------------------------------------------- instances
class TMetaInstance : public TQSCommon {
public:
    static constexpr int16_t ClassID = QSClassID::TMetaInstance;
    QString ClassName() const override { return QStringLiteral("TMetaInstance"); }
    int16_t MetaID() const { return FMetaID; }

    // The meta's name; without meta "<class> (<MetaID>)".
    virtual QString GetName() const;
    // The describing meta, looked up (never stored); nullptr when none.
    virtual TMeta* GetMeta() const { return nullptr; }
    virtual void SetMeta(TMeta* AMeta);

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    int16_t FMetaID = 0;
};

class TValue : public TMetaInstance {
public:
    static constexpr int16_t ClassID = QSClassID::TValue;
    QString ClassName() const override { return QStringLiteral("TValue"); }

protected:
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
};

// A value as text; conversions never raise (they fall back to 0 or empty).
class TDataValue : public TValue {
public:
    static constexpr int16_t ClassID = QSClassID::TDataValue;
    QString ClassName() const override { return QStringLiteral("TDataValue"); }

    TMeta* GetMeta() const override { return ValueMeta(); }
    TValueMeta* ValueMeta() const;
    TDataObject* DataObject() const;
    TValueTyp Typ() const;
    const QString& Data() const { return FData; }
    void SetData(const QString& AValue) { FData = AValue; }

    bool AsBoolean() const;
    int32_t AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    QString AsAnsiString() const;
    void SetAsBoolean(bool AValue);
    void SetAsInteger(int32_t AValue);
    void SetAsFloat(double AValue);
    void SetAsDateTime(TDateTime AValue);
    void SetAsAnsiString(const QString& AValue);

    // The initial text of a value of that meta.
    void InitFrom(const TValueMeta* AMeta);

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    QString FData;
};

// A picture slot: the picture by id and the compilations ordered for it.
class TPictValue : public TValue {
public:
    static constexpr int16_t ClassID = QSClassID::TPictValue;
    QString ClassName() const override { return QStringLiteral("TPictValue"); }

    TMeta* GetMeta() const override { return PictMeta(); }
    TPictMeta* PictMeta() const;
    TDataObject* DataObject() const;

    int32_t PID() const { return FPID; }
    void SetPID(int32_t AValue) { FPID = AValue; }
    TPict* Pict() const;   // nullptr when none
    int32_t OrderCount() const { return FOrderCount; }
    void SetOrderCount(int32_t AValue) { FOrderCount = AValue; }
    bool LabFreistellen() const;
    void SetLabFreistellen(bool AValue);

    int ProdCollectCount() const { return int(FProdCollectIDs.size()); }
    int32_t GetProdCollectID(int AIndex) const;
    const IQSProdCollect* GetProductCollect(int AIndex) const;
    bool HasProdCollect(int32_t AID) const;
    void IncludeProdCollect(int32_t AID);
    void ExcludeProdCollect(int32_t AID);
    void ClearProdCollect() { FProdCollectIDs.clear(); }
    bool IsProductTypAvailable(int32_t AProductTyp) const;
    bool IsArchiv() const;

    void Check(QString& AMsg, TQSCommon*& AObj) override;
    bool OrderValidation(const IQSProdCollect* AProdCollect, bool AQuorraMode, QString* AMsg,
                         bool ALaborMode) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    template <typename F> bool AnyOrderedProduct(F&& APredicate) const;
    int32_t FPID = 0;
    int32_t FOrderCount = 1;
    std::vector<int32_t> FProdCollectIDs;
    bool FOldFlag = false;   // kept for old files, not used
};

// A node of the data tree. It owns its children, values and picture values.
class TDataObject : public TMetaInstance {
public:
    static constexpr int16_t ClassID = QSClassID::TDataObject;
    using TIterateMethod = std::function<void(TDataObject* AObject, bool& AStop)>;
    QString ClassName() const override { return QStringLiteral("TDataObject"); }
    ~TDataObject() override;

    int32_t ID() const { return FID; }
    void SetID(int32_t AValue) { FID = AValue; }
    int32_t TempSortIndex() const { return FTempSortIndex; }
    void SetTempSortIndex(int32_t AValue) { FTempSortIndex = AValue; }
    // The parent when it is a data object.
    TDataObject* ParentObject() const;

    // --- children
    TDataObject* Insert(int AIndex);   // nullptr when the level has no child level
    TDataObject* Add() { return Insert(Count()); }
    void Delete(int AIndex);
    void DeleteWithPict();
    void Clear() override;
    int IndexOf(const TDataObject* AObject) const;
    void Exchange(int AIndex1, int AIndex2);
    TDataObject* GetItems(int AIndex) const;
    int Count() const { return int(FItems.size()); }
    bool MoveTo(TDataObject* ADestination, TObjectAttachMode AMode);
    int Index() const;
    bool First() const;   // the first child of its parent
    bool Last() const;    // the last child of its parent; false without one
    TDataObject* Next() const;
    TDataObject* Prev() const;
    TObjectMeta* ChildClass() const;
    int16_t ChildMetaID() const;
    TObjectMeta* ObjectMeta() const;
    TMeta* GetMeta() const override { return ObjectMeta(); }
    void SetMeta(TMeta* AMeta) override;

    // --- names and look-ups
    QString GetName() const override;
    QString ShortName() const;
    void SetShortName(const QString& AValue);
    QString Path() const;
    QString ShortPath() const;
    TDataValue* GetValueByID(int16_t AID) const;
    TPictValue* GetPictByID(int16_t AID) const;
    TDataValue* GetValue(int AIndex) const;
    TPictValue* GetPict(int AIndex) const;
    int ValueCount() const { return int(FValues.size()); }
    int PictCount() const { return int(FPicts.size()); }
    QString GetValueTextByID(int16_t AID) const;
    TDataObject* FindBy(int16_t AID, const QString& AValue) const;
    TDataObject* FindByShortName(const QString& AName) const;
    TDataObject* FindChild(int32_t APID);
    TPictValue* FindPict(int32_t APID) const;
    TDataObject* FindWithProductTyp(int32_t AProductTyp);
    int GetRefCount(int32_t APID) const;
    int PictSum() const;
    int BarcodeIDSum() const;
    bool Contained(const QString& ASearchText) const;
    void IterateDataObject(const TIterateMethod& AMethod);

    // --- order and Quorra state of the subtree
    TOrderState GetState(int32_t AProdCollectID) const;
    void SetState(int32_t AProdCollectID, TOrderState AValue);
    TOrderState GetQuorraState(int32_t AProdCollectID) const;
    void SetQuorraState(int32_t AProdCollectID, TOrderState AValue);
    TOrderState LabFreistellen() const;
    void SetLabFreistellen(TOrderState AValue);
    int GetProductCount(bool ASingleMode) const;
    int GetProductCount(int32_t AProdCollectID, bool ASingleMode) const;
    // For every compilation of ACollects in one walk of the subtree: its
    // GetProductCount(ID, false) and (ID, true) and, where AValidate holds
    // (missing entries count as true), its OrderValidation outside Quorra
    // mode with the message. The figures of one compilation each cost a whole
    // walk, which a page showing twenty of them on thousands of persons
    // cannot pay on every change of focus.
    struct TOrderTally {
        int Prints = 0;
        int Pictures = 0;
        bool Valid = true;
        QString Msg;
    };
    std::vector<TOrderTally> TallyOrders(const std::vector<const IQSProdCollect*>& ACollects,
                                         const std::vector<bool>& AValidate, bool ALaborMode) const;
    bool IsProductAvailable(int32_t AProductID) const;
    bool IsProductAvailable(int32_t AProductID, int32_t ABorderID) const;
    bool IsProductAvailable() const;
    bool IsProductTypAvailable(int32_t AProductTyp) const;
    bool IsQuorraProductAvailable(int32_t AProductID) const;
    bool IsQuorraProductAvailable() const;
    bool IsQuorraProductAvailable(const QString& APoseName) const;
    bool IsQuorraProductAvailable(int32_t AProdCollectID, const QString& APoseName) const;
    bool IsGruppenbild() const;
    bool IsPureBarcode(bool AInclGruppenbild) const;
    void ResetProductIDs(const std::vector<int32_t>& AIDs);
    const std::vector<int32_t>& QuorraList() const { return FQuorraList; }
    QString QuorraListText() const;

    void Check(QString& AMsg, TQSCommon*& AObj) override;
    bool OrderValidation(const IQSProdCollect* AProdCollect, bool AQuorraMode, QString* AMsg,
                         bool ALaborMode) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    bool IsOrderLevel(const TQSCustomRoot* ARoot) const;
    TPictValue* OrderPictValue(const TQSCustomRoot* ARoot, bool AAssert) const;
    bool OnQuorraLevel() const;
    TDataObject* TopObject() const;
    template <typename F> TOrderState Combine(F&& AChildState) const;
    void TallyOrdersBelow(const TQSCustomRoot* ARoot, const std::vector<const IQSProdCollect*>& ACollects,
                          const std::vector<bool>& AValidate, bool ALaborMode,
                          std::vector<TOrderTally>& ATallies) const;
    // Whether any product ordered on the order level at or below this object
    // satisfies APredicate.
    template <typename F> bool AnyOrderedProductBelow(F&& APredicate) const;
    bool QuorraOffers(const IQSProdCollect* ACollect, const QString& APoseName) const;
    bool ValidateQuorra(const IQSProdCollect* AProdCollect, QString& AMsg) const;
    void DeleteWithPictCounted(QHash<int32_t, int>& ARefs);
    void CountRefs(QHash<int32_t, int>& ARefs) const;
    void ReleaseRefs(QHash<int32_t, int>& ARefs) const;

    int32_t FID = 0;
    int32_t FTempSortIndex = 0;
    std::vector<std::unique_ptr<TDataObject>> FItems;
    std::vector<std::unique_ptr<TDataValue>> FValues;
    std::vector<std::unique_ptr<TPictValue>> FPicts;
    std::vector<int32_t> FQuorraList;
};

// ----------------------------------------------------------------- TPict
namespace QSCommon {
FX_DECLARE_EXCEPTION(EAssertionFailed, Exception)
FX_DECLARE_EXCEPTION(EQBPFileError, Exception)
}

// One picture of a project. Its pixels lie in its container file.
class TPict : public TQSCommon {
public:
    static constexpr int16_t ClassID = QSClassID::TPict;
    using TRect = QLib4GraphicUtils::TRect;
    QString ClassName() const override { return QStringLiteral("TPict"); }

    int32_t ID() const { return FID; }
    void SetID(int32_t AValue);
    // The picture this one was copied from; its own id when none.
    int32_t OriginalID() const { return FOriginalID != 0 ? FOriginalID : FID; }
    void SetOriginalID(int32_t AValue) { FOriginalID = AValue; }
    const QString& OriginalFileName() const { return FOriginalFileName; }
    void SetOriginalFileName(const QString& AValue) { FOriginalFileName = AValue; }
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t AValue) { FWidth = AValue; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t AValue) { FHeight = AValue; }
    const TRect& ClipRect() const { return FClipRect; }
    void SetClipRect(const TRect& AValue) { FClipRect = AValue; }
    int32_t Rotate() const { return FRotate; }
    void SetRotate(int32_t AValue) { FRotate = AValue; }
    double RotateOffset() const { return FRotateOffset; }
    void SetRotateOffset(double AValue) { FRotateOffset = AValue; }
    bool LabRetusche() const { return FLabRetusche; }
    void SetLabRetusche(bool AValue) { FLabRetusche = AValue; }
    bool LabFreistellen() const { return FLabFreistellen; }
    void SetLabFreistellen(bool AValue) { FLabFreistellen = AValue; }
    bool LabSelectCopy() const { return FLabSelectCopy; }
    void SetLabSelectCopy(bool AValue) { FLabSelectCopy = AValue; }
    TBarcodeState BarcodeState() const { return FBarcodeState; }
    void SetBarcodeState(TBarcodeState AValue) { FBarcodeState = AValue; }
    TBarcodeSpecialTyp BarcodeSpecialTyp() const { return FBarcodeSpecialTyp; }
    void SetBarcodeSpecialTyp(TBarcodeSpecialTyp AValue) { FBarcodeSpecialTyp = AValue; }
    const QString& BarcodeID() const { return FBarcodeID; }
    void SetBarcodeID(const QString& AValue) { FBarcodeID = AValue; }
    bool BarcodeNurGruppenbild() const { return FBarcodeNurGruppenbild; }
    void SetBarcodeNurGruppenbild(bool AValue) { FBarcodeNurGruppenbild = AValue; }
    int32_t BarcodePictID() const { return FBarcodePictID; }
    bool IsQRCode() const { return FIsQRCode; }
    void SetIsQRCode(bool AValue) { FIsQRCode = AValue; }
    TAusarbeitung Ausarbeitung() const { return FAusarbeitung; }
    void SetAusarbeitung(TAusarbeitung AValue) { FAusarbeitung = AValue; }
    TPerformedTyp CorrectionPerformed() const { return FCorrectionPerformed; }
    void SetCorrectionPerformed(TPerformedTyp AValue) { FCorrectionPerformed = AValue; }
    TPerformedTyp ClippingPerformed() const { return FClippingPerformed; }
    void SetClippingPerformed(TPerformedTyp AValue) { FClippingPerformed = AValue; }
    bool TempIsVeskImportOriginalFileName = false;
    bool TempKlassenspiegelAutoGenerated = false;

    void Assign(const TQSCommon* ASource) override;
    void Clear() override;
    // The file-name part of GetFileName().
    virtual QString GetName() const;
    // The container file; none in this class.
    virtual QString GetFileName() const { return QString(); }
    virtual TAusrichtung GetAusrichtung() const;

    QString SizeStr() const;
    int Index() const;
    int QRCodeRefCount() const;

    // Builds the container file GetFileName() from the full-size bitmap: the
    // picture, a view and a preview sized by ARenderingData. The bitmap is
    // left at the last size it was scaled to.
    void WriteToQBPFile(QLib4GraphicUtils::TBitmap32& ABitmap, const TRenderingRec& ARenderingData);

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    int32_t FBarcodePictID = 0;

private:
    int32_t FID = 0;
    int32_t FOriginalID = 0;
    QString FOriginalFileName;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TRect FClipRect;
    int32_t FRotate = 0;
    double FRotateOffset = 0;
    bool FLabRetusche = false;
    bool FLabFreistellen = false;
    bool FLabSelectCopy = false;
    TBarcodeState FBarcodeState = TBarcodeState::bcsNone;
    TBarcodeSpecialTyp FBarcodeSpecialTyp = TBarcodeSpecialTyp::bcstNone;
    QString FBarcodeID;
    bool FBarcodeNurGruppenbild = false;
    bool FIsQRCode = false;
    TAusarbeitung FAusarbeitung = TAusarbeitung::aColor;
    TPerformedTyp FCorrectionPerformed = TPerformedTyp::ptNone;
    TPerformedTyp FClippingPerformed = TPerformedTyp::ptNone;
};

namespace QSCommon {
// Registers every class of this unit; part of the start-up registration.
void RegisterClasses();

// --- reading stored bodies
// The version byte; a version above ACurrent cannot be read (its extra
// fields would be taken for the next object's) and raises EQLReadError.
uint8_t ReadVersion(QLClasses::TQLReader& AReader, uint8_t ACurrent, const char* AClass);
// A count whose items need at least AMinItemSize bytes each, checked
// against the bytes left.
int32_t ReadCheckedCount(QLClasses::TQLReader& AReader, int64_t AMinItemSize);
// An enumeration byte; a value above ALast raises EQLReadError.
template <typename E>
E ReadEnum(QLClasses::TQLReader& AReader, E ALast)
{
    const uint8_t B = AReader.ReadByte();
    if (B > uint8_t(ALast))
        throw QLClasses::EQLReadError(QStringLiteral("QLStream Error: invalid enumeration value %1").arg(B));
    return E(B);
}

// A date from a text a user or a lab file wrote: numeric dates with ".",
// "-" or "/" in day-first or year-first order, German and English month
// names ("3. März 2010", "05-mar-10"); 0 when the text gives no date.
TDateTime ParseDateText(const QString& AText);

// The file-name part of a path written with "/" or "\".
QString ExtractFileNamePart(const QString& APath);

// --- the container file: a 146-byte header and three JPEG files
inline constexpr int QBPHeaderSize = 146;
inline constexpr uint32_t QBPKindJPEG = 10;
struct TQBPEntry {
    uint32_t Kind = 0;   // 0 empty; written: 10 JPEG
    uint32_t Offset = 0;
    uint32_t Size = 0;
    friend bool operator==(const TQBPEntry&, const TQBPEntry&) = default;
};
struct TQBPHeader {
    uint16_t Version = 1;
    TQBPEntry Entries[3];   // full size, view, preview
    QString Name;           // the source file's name, at most 100 characters
};
QByteArray EncodeQBPHeader(const TQBPHeader& AHeader);
// Reads the header of a container of AFileSize bytes and checks that every
// entry lies inside the file and the name inside its field; magic, version
// and entry kinds are not checked. Raises EQBPFileError.
TQBPHeader ReadQBPHeader(TStream* AStream, int64_t AFileSize, const QString& AFileName);
// The bytes of one entry (0 full size, 1 view, 2 preview); empty for an
// empty entry.
QByteArray ReadQBPEntry(const QString& AFileName, int AEntry);

// A container from three ready JPEG streams, each copied whole from its start.
void WriteQBPFile(const QString& AFileName, const QString& AOriginalFileName, TStream* AFullStream,
                  TStream* AViewStream, TStream* APreviewStream);
// The full-size picture of a container; a first entry of kind 0 leaves the
// bitmap unchanged.
void ReadQBPPicture(const QString& AFileName, QLib4GraphicUtils::TBitmap32& ABitmap);
}   // namespace QSCommon
