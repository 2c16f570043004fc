#pragma once
// What a project orders from the lab: product compilations, each a named
// set of definition products with colour type, border and surface, plus the
// lab's ready-made Quorra compilations. The product data keeps its own copy
// of the product definition (sharing the thumbnails of the one it was
// copied from), so a stored project can be checked against what it was made
// with.
#include "Data/ProductDef.h"
#include "Data/ProductEnums.h"
#include "Data/QSClassIDs.h"
#include "Data/XMLQuorraDefinition.h"
#include "QLib/QLib3/QLNode.h"

#include <QString>
#include <cstdint>
#include <memory>

class TProdData;
class TProdCollect;
class TQuorraList;

namespace Product {
// Registers the product data classes with the class registry.
void RegisterClasses();
// The order way of the Quorra definition for an order kind: "Standard",
// "OnlineShop" or "Bildupload"; empty for a kind without one.
QString QuorraOrderWayName(TOrderKind AKind);
// The file in the user-data folder holding the last product data of an
// order kind; empty for a kind without one.
QString ProdDataFileName(TOrderKind AKind);
}

enum class TValidateResult : uint8_t {
    vrOK = 0, vrChildWarning, vrChildError, vrEmptyProdData, vrEmptyProdCollect, vrEmptyProdCollectName,
    vrSameProdCollectName, vrInvalidGroupDef, vrInvalidProductDef, vrInvalidColorTypDef, vrInvalidSurfaceDef,
    vrInvalidBorderDef, vrInvalidFreistellen, vrFreistellenWithoutProduct
};

class TProdNode : public TQLNode {
public:
    virtual TProdData* GetProdData() const;
    virtual TDefProductDefinition* GetDefinition() const;
    virtual TValidateResult Validate() const { return TValidateResult::vrOK; }

    // Look-ups in the definition; null without definition or when not found.
    TDefProductGroup* FindDefProductGroup(int32_t AID) const;
    TDefColorTyp* FindDefColorTyp(int32_t AID) const;
    TDefSort* FindDefSort(int32_t AID) const;
    TDefSurface* FindDefSurface(int32_t AID) const;
    TDefProduct* FindDefProduct(const TDefProductGroup* AGroup, int32_t AID) const;
    TDefBorder* FindDefBorder(const TDefProductGroup* AGroup, int32_t AID) const;

protected:
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
};

class TProduct : public TProdNode {
public:
    static constexpr int16_t ClassID = QSClassID::TProduct;

    int32_t ProductID() const { return FProductID; }
    void SetProductID(int32_t AValue);
    int32_t ColorTypID() const { return FColorTypID; }
    void SetColorTypID(int32_t AValue);
    int32_t BorderID() const { return FBorderID; }
    void SetBorderID(int32_t AValue);
    QString QuorraPose() const { return FQuorraPose; }
    void SetQuorraPose(const QString& AValue) { FQuorraPose = AValue; Change(); }
    int32_t QuorraSurfaceID() const { return FQuorraSurfaceID; }
    void SetQuorraSurfaceID(int32_t AValue);
    int32_t QuorraGruppenIndex() const { return FQuorraGruppenIndex; }
    void SetQuorraGruppenIndex(int32_t AValue) { FQuorraGruppenIndex = AValue; Change(); }
    int32_t FreistellenProductID() const { return FFreistellenProductID; }
    void SetFreistellenProductID(int32_t AValue) { FFreistellenProductID = AValue; Change(); }
    int32_t FreistellenBorderID() const { return FFreistellenBorderID; }
    void SetFreistellenBorderID(int32_t AValue) { FFreistellenBorderID = AValue; Change(); }

    TProdCollect* ProdCollect() const;
    bool IsQuorraMode() const;
    bool IsQuorraPose() const { return !FQuorraPose.isEmpty(); }
    TDefProductGroup* DefProductGroup() const;
    TDefProduct* DefProduct() const;
    TDefBorder* DefBorder() const;
    TDefColorTyp* DefColorTyp() const;
    TDefSort* DefSort() const;
    TDefSurface* DefSurface() const;
    TProductTyp ProductTyp() const;
    TProductKind Kind() const;
    TAusarbeitung Ausarbeitung() const;
    TAusrichtung Ausrichtung() const;
    bool OnlineShop() const;
    bool Bildupload() const;
    int32_t SortID() const;
    // -1 when the surface follows the product and the product is missing.
    int32_t SurfaceID() const;
    // Empty when the product is missing from the definition.
    QString ExtName() const;

    QString GroupText() const;
    void SetGroupText(const QString& AText);
    QString ProductText() const;
    void SetProductText(const QString& AText);
    QString BorderText() const;
    void SetBorderText(const QString& AText);
    QString ColorTypText() const;
    void SetColorTypText(const QString& AText);
    QString SurfaceText() const;
    QString SortText() const;
    void SetQuorraSurfaceText(const QString& AText);
    QString NewGroupText() const;

    TDefProduct* FreistellenDefProduct() const;
    void SetFreistellenDefProduct(const TDefProduct* AProduct);
    TDefBorder* FreistellenDefBorder() const;
    void SetFreistellenDefBorder(const TDefBorder* ABorder);
    QString FreistellenProductText() const;
    QString FreistellenBorderText() const;
    void SetFreistellenBorderText(const QString& AText);

    void FillGroupList(TStringList& AList) const;
    void FillProductList(TStringList& AList) const;
    void FillColorTypList(TStringList& AList) const;
    void FillBorderList(TStringList& AList) const;

    // Re-checks the IDs against the definition (see TProdData::UpdateDefinition).
    void UpdateDefinition();
    TValidateResult Validate() const override;
    QString GetName() const override { return QStringLiteral("Product"); }

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    bool ColorTypApplies() const;
    bool SurfaceApplies() const;
    bool ColorTypOk() const;
    bool SurfaceOk() const;

    int32_t FProductID = 0;
    int32_t FColorTypID = -1;
    int32_t FBorderID = 0;
    QString FQuorraPose;
    int32_t FQuorraSurfaceID = -1;
    int32_t FQuorraGruppenIndex = 0;
    int32_t FFreistellenProductID = -1;
    int32_t FFreistellenBorderID = -1;
};

class TProdCollect : public TProdNode {
public:
    static constexpr int16_t ClassID = QSClassID::TProdCollect;

    int32_t ID() const { return FID; }
    int32_t SurfaceID() const { return FSurfaceID; }
    // An excluded surface becomes the first one of the definition that is not.
    void SetSurfaceID(int32_t AValue);
    QString Kategorie() const { return FKategorie; }
    void SetKategorie(const QString& AValue) { FKategorie = AValue; Change(); }
    int32_t Pos() const { return FPos; }
    void SetPos(int32_t AValue) { FPos = AValue; }
    int32_t PictCount() const { return FPictCount; }
    void SetPictCount(int32_t AValue) { FPictCount = AValue; }
    int32_t PictCountSingle() const { return FPictCountSingle; }
    void SetPictCountSingle(int32_t AValue) { FPictCountSingle = AValue; }
    bool SouldDeleteIfUnused() const { return FSouldDeleteIfUnused; }
    void SetSouldDeleteIfUnused(bool AValue) { FSouldDeleteIfUnused = AValue; }

    bool IsQuorraMode() const;
    TDefSurface* DefSurface() const;
    QString SurfaceText() const;
    void SetSurfaceText(const QString& AText);
    void FillSurfaceList(TStringList& AList) const;
    // The surfaces none of the compilation's products can be made on.
    const TIDList& GetExcludeSurface() const;
    const TIDList& ExcludeSurface() const { return GetExcludeSurface(); }

    TProduct* GetProduct(int AIndex) const;
    // Searching from the last product, the first one of that product and,
    // unless ABorderID is 0, that border; -1 when none.
    int IndexOfProductID(int32_t AProductID, int32_t ABorderID) const;
    // Raises when ADefProduct cannot join the compilation.
    void CheckInsert(const TDefProduct* ADefProduct) const;
    void UpdateDefinition(TOrderKind AOrderKind);
    TValidateResult Validate() const override;

    bool IsLabFreistellenExist() const;
    bool IsOnlineShopExist() const;
    bool IsBilduploadExist() const;
    bool IsEinzelProofExist() const;
    bool OnlineShop() const { return IsOnlineShopExist(); }
    bool Bildupload() const { return IsBilduploadExist(); }
    bool IsProductKindAvailable(TProductKind AKind) const;
    bool IsProductTypAvailable(TProductTyp ATyp) const;

    QLClasses::TQLObjectClass GetChildClass() const override { return QLClasses::ClassOf<TProduct>(); }

protected:
    friend class TProdData;
    friend class TQuorraList;
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    void DoSetup() override;

private:
    bool HasProductTyp(TProductTyp ATyp) const;

    int32_t FID = 0;
    int32_t FSurfaceID = -1;
    QString FKategorie;
    int32_t FPos = 0;
    int32_t FPictCount = 0;
    int32_t FPictCountSingle = 0;
    mutable TIDList FExcludeSurface;
    bool FSouldDeleteIfUnused = false;
};

class TQuorraList : public TProdNode {
public:
    static constexpr int16_t ClassID = QSClassID::TQuorraList;

    bool ShowFreistellen() const { return FShowFreistellen; }
    TProdCollect* GetProdCollect(int AIndex) const;
    TProdCollect* GetProdCollectByID(int32_t AID) const;
    TProdCollect* GetProdCollectByName(const QString& AName) const;
    // Rebuilds the compilations from one order way (a null one leaves none).
    void UpdateQuorra(const IXMLBestellweg& AOrderWay);

    QString GetName() const override { return QStringLiteral("QuorraList"); }
    QLClasses::TQLObjectClass GetChildClass() const override { return QLClasses::ClassOf<TProdCollect>(); }

protected:
    using TQLNode::CreateChild;
    std::unique_ptr<TQLNode> CreateChild() override;
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    bool FShowFreistellen = false;
};

class TProdData : public TProdNode {
public:
    static constexpr int16_t ClassID = QSClassID::TProdData;

    TProdData();
    ~TProdData() override;

    int32_t NewID() const { return FNewID; }
    TDefProductDefinition* Definition() const { return FDefinition.get(); }
    bool LabFreistellen() const { return FLabFreistellen; }
    void SetLabFreistellen(bool AValue) { FLabFreistellen = AValue; Change(); }
    TOrderKind OrderKind() const { return FOrderKind; }
    void SetOrderKind(TOrderKind AValue) { FOrderKind = AValue; Change(); }
    TQuorraList* QuorraProdCollectList() const { return FQuorraList.get(); }
    bool IsQuorraAvailable() const { return FQuorraList->Count() > 0; }

    TProdCollect* GetProdCollect(int AIndex) const;
    TProdCollect* GetProdCollectByID(int32_t AID) const;
    TProdCollect* GetProdCollectByName(const QString& AName) const;

    // Takes ADefinition as the own copy (none: empty) and re-checks every
    // compilation against it for the order kind.
    void UpdateDefinition(const TDefProductDefinition* ADefinition);
    void UpdateQuorra(const IXMLBestellweg& AOrderWay) { FQuorraList->UpdateQuorra(AOrderWay); }
    void SetOnlineShopData();
    void SetBilduploadData();
    void DeleteUnusedProdCollect();
    bool IsEinzelProofExist() const;

    TProdData* GetProdData() const override { return const_cast<TProdData*>(this); }
    TDefProductDefinition* GetDefinition() const override { return FDefinition.get(); }
    TValidateResult Validate() const override;
    QString GetName() const override { return QStringLiteral("Product Data"); }
    QLClasses::TQLObjectClass GetChildClass() const override { return QLClasses::ClassOf<TProdCollect>(); }

protected:
    friend class TQuorraList;
    using TQLNode::CreateChild;
    std::unique_ptr<TQLNode> CreateChild() override;
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    // The generated compilations of the online shop and the picture upload.
    void SetGeneratedData(TProductTyp ATyp, const QString& APrefix, bool AReuse);

    int32_t FNewID = 0;
    std::unique_ptr<TDefProductDefinition> FDefinition;
    bool FLabFreistellen = false;
    TOrderKind FOrderKind = TOrderKind::okStandard;
    std::unique_ptr<TQuorraList> FQuorraList;
};
