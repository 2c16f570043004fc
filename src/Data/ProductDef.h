#pragma once
// The lab's product catalogue: sorts, surfaces, colour types and product
// groups with their products and borders, as one tree of generation-3 nodes.
//
// The definition arrives from the lab's web server, so its binary form is
// read as hostile input: every count and length is checked against the bytes
// left before anything is allocated.
//
// Thumbnails are the bulk of a definition (hundreds of JPEGs). They are held
// as immutable shared blocks: every product data that copies the definition
// (AssignShared) points to the same bytes, and each one is decoded into a
// bitmap once, on first use, for all copies. The cache is not locked; the
// definition lives on the main thread.
#include "Data/ProductEnums.h"
#include "Data/QSClassIDs.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/RTL/RtlStringList.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace QLib4XML {
class TQLxmlElement;
}

class TDefProductDefinition;
class TDefProductGroup;
class TDefProduct;
class TDefBorder;
class TDefSort;
class TDefSurface;
class TDefColorTyp;
class TDefSortList;
class TDefSurfaceList;
class TDefColorTypList;
class TDefProductGroupList;
class TDefProductList;
class TDefBorderList;

class TDefNode;
namespace ProductDef {
// Points the thumbnails of ADest's tree at those of ASource's (same shape:
// ADest is a stream copy of ASource).
void ShareThumbnails(const TDefNode& ASource, TDefNode& ADest);
// Registers the classes of the definition tree with the class registry.
void RegisterClasses();
// Raises EQLClassRead when a node just read from a stream holds a child of
// another class than its child class (or any child without one): the
// look-ups of the product units trust the class of every child.
void CheckStreamChildren(const TQLNode& ANode);
}

enum class TProductTyp : uint8_t {
    ptNone = 0, ptSilverLab, ptArchiv, ptPictbase, ptFunArtikel, ptInfowerk, ptPostkarten,
    ptFunSticker, ptFotoCD, ptEffektposter, ptFreistellen, ptPDFDigitaldruck, ptOnlineShop,
    ptPDFProduction, ptKifoKarten, ptBildupload, ptUnbestimmt, ptEinzelProof, ptMultiSticker,
    ptKlassenspiegel, ptKlSpPlatzhalter, ptPerformed
};

enum class TProductKind : uint8_t {
    pkStandard = 0, pkGruppenbild, pkAusweis, pkCash, pkSchulspiegel, pkLehrerspiegel
};

enum class TBerechnungsMode : uint8_t { bmNone = 0, bmProAusbelichtung, bmProBild };
enum class TBerechnungsBereich : uint8_t { bbNone = 0, bbProduktion, bbTaschendruck, bbZusatztasche };

enum class TBorderOption : uint8_t { boFreiesDesign = 0 };

// ---------------------------------------------------------------- ID lists
using TIDList = std::vector<int32_t>;
bool IsIDInList(int32_t AID, const TIDList& AList);
// Appends AID when it is not in the list yet.
void AddIDToList(int32_t AID, TIDList& AList);
// Appends each ID of ASource that is not in ADest yet, in order.
void AddIDListToList(const TIDList& ASource, TIDList& ADest);

// ------------------------------------------------- school overview record
enum class TGrpBildMode : uint8_t { gmNone = 0, gmYes, gmNo, gmBorder };
enum class TSizeTyp : uint8_t { stNone = 0, stVar, stFix };

struct TSchulspiegelRec {
    TGrpBildMode Mode = TGrpBildMode::gmNone;
    QString Text;
    TSizeTyp SizeTyp = TSizeTyp::stNone;
    double Width = 0;
    double Height = 0;
};
void InitSchulspiegelRec(TSchulspiegelRec& ARec);
bool IsSchulspiegelRecValid(const TSchulspiegelRec& ARec);
void ReadSchulspiegelRec(QLClasses::TQLReader& AReader, TSchulspiegelRec& ARec);
void WriteSchulspiegelRec(QLClasses::TQLWriter& AWriter, const TSchulspiegelRec& ARec);

// ---------------------------------------------------------------- thumbnail
// One JPEG thumbnail and its bitmap, decoded on first use and kept.
class TDefThumbnail {
public:
    explicit TDefThumbnail(QByteArray AJpeg) : FJpeg(std::move(AJpeg)) {}
    const QByteArray& Jpeg() const { return FJpeg; }
    // Null when the JPEG cannot be decoded.
    const QImage* Bitmap() const;

private:
    QByteArray FJpeg;
    mutable std::optional<QImage> FBitmap;
};
using TDefThumbnailPtr = std::shared_ptr<const TDefThumbnail>;

// ------------------------------------------------------------------- nodes
class TDefNode : public TQLNode {
public:
    static constexpr int16_t ClassID = QSClassID::TDefNode;
    TDefNode() = default;

    int32_t ID() const { return FID; }
    void SetID(int32_t AValue);
    bool Default() const { return FDefault; }
    // Setting true clears the flag of every sibling.
    void SetDefault(bool AValue);

    // The JPEG bytes; empty for none. The setters keep the given bytes (an
    // empty array clears).
    QByteArray Thumbnail100() const { return FThumbnail100 ? FThumbnail100->Jpeg() : QByteArray(); }
    QByteArray Thumbnail400() const { return FThumbnail400 ? FThumbnail400->Jpeg() : QByteArray(); }
    void SetThumbnail100(const QByteArray& AJpeg);
    void SetThumbnail400(const QByteArray& AJpeg);
    const TDefThumbnailPtr& Thumbnail100Data() const { return FThumbnail100; }
    const TDefThumbnailPtr& Thumbnail400Data() const { return FThumbnail400; }
    // The thumbnails as bitmaps; null without a (decodable) thumbnail.
    const QImage* Bitmap100() const { return FThumbnail100 ? FThumbnail100->Bitmap() : nullptr; }
    const QImage* Bitmap400() const { return FThumbnail400 ? FThumbnail400->Bitmap() : nullptr; }
    // Drops the thumbnails of this node and of every node below it.
    void ClearBitmap();
    bool HasChildThumbnail100() const;

    TDefNode* GetDefNode(int AIndex) const;
    TDefNode* GetDefNodeByID(int32_t AID) const;
    TDefNode* GetDefNodeByViewName(const QString& AName) const;
    // -2 for an empty list; else the default child's ID, else the first child's.
    int32_t DefaultID() const;

    QString ViewName() const { return GetViewName(); }
    QString FmtName() const { return GetFmtName(); }
    QString XmlName() const { return GetXmlName(); }
    TDefProductDefinition* DefProductDefinition() const;
    TDefProductGroup* DefProductGroup() const;

    void FillNameList(TStringList& AList) const;
    void FillViewNameList(TStringList& AList) const;
    void FillFmtNameList(TStringList& AList) const;

    virtual QString GetXmlName() const { return QString(); }
    // Raises at the first duplicate ID, second default or dangling reference.
    virtual void CheckIDs() const;
    virtual QString GetViewName() const;
    virtual QString GetFmtName() const;
    virtual void ReadFromXmlElement(const QLib4XML::TQLxmlElement& AElement);

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

    // The fixed lists of an owner; empty for every other node.
    virtual std::vector<TDefNode*> FixedLists() const { return {}; }
    // Reads the fixed lists of an owner from the child elements named by them.
    void ReadFixedListsFromXml(const QLib4XML::TQLxmlElement& AElement);
    // Reads "ID", "Name" and "Default" after checking the element name.
    void ReadBaseFromXml(const QLib4XML::TQLxmlElement& AElement);

private:
    friend void ProductDef::ShareThumbnails(const TDefNode& ASource, TDefNode& ADest);
    int32_t FID = 0;
    bool FDefault = false;
    TDefThumbnailPtr FThumbnail100;
    TDefThumbnailPtr FThumbnail400;
};

// A list of definition entries: one version byte of its own; reading XML
// appends one child per child element.
class TDefListNode : public TDefNode {
public:
    void ReadFromXmlElement(const QLib4XML::TQLxmlElement& AElement) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
};

// A list whose every child is a TItem.
template <class TItem>
class TDefListOf : public TDefListNode {
public:
    QLClasses::TQLObjectClass GetChildClass() const override { return QLClasses::ClassOf<TItem>(); }

protected:
    TItem* ItemAt(int AIndex) const { return static_cast<TItem*>(Items(AIndex)); }
};

// An entry that adds nothing but its version byte.
class TDefPlainItem : public TDefNode {
protected:
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
};

class TDefSort : public TDefNode {
public:
    static constexpr int16_t ClassID = QSClassID::TDefSort;
    int32_t ProductID() const { return FProductID; }
    void SetProductID(int32_t AValue) { FProductID = AValue; Change(); }
    // The first definition product with that ID in any group.
    TDefProduct* Product() const;
    QString GetXmlName() const override { return QStringLiteral("Sort"); }
    void CheckIDs() const override;
    void ReadFromXmlElement(const QLib4XML::TQLxmlElement& AElement) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    int32_t FProductID = 0;
};

class TDefSurface : public TDefPlainItem {
public:
    static constexpr int16_t ClassID = QSClassID::TDefSurface;
    QString GetXmlName() const override { return QStringLiteral("Surface"); }
};

class TDefColorTyp : public TDefPlainItem {
public:
    static constexpr int16_t ClassID = QSClassID::TDefColorTyp;
    QString GetXmlName() const override { return QStringLiteral("ColorTyp"); }
};

class TDefSortList : public TDefListOf<TDefSort> {
public:
    static constexpr int16_t ClassID = QSClassID::TDefSortList;
    TDefSort* GetDefSort(int AIndex) const { return ItemAt(AIndex); }
    QString GetXmlName() const override { return QStringLiteral("SortList"); }
};

class TDefSurfaceList : public TDefListOf<TDefSurface> {
public:
    static constexpr int16_t ClassID = QSClassID::TDefSurfaceList;
    TDefSurface* GetDefSurface(int AIndex) const { return ItemAt(AIndex); }
    QString GetXmlName() const override { return QStringLiteral("SurfaceList"); }
};

class TDefColorTypList : public TDefListOf<TDefColorTyp> {
public:
    static constexpr int16_t ClassID = QSClassID::TDefColorTypList;
    TDefColorTyp* GetDefColorTyp(int AIndex) const { return ItemAt(AIndex); }
    QString GetXmlName() const override { return QStringLiteral("ColorTypList"); }
};

class TDefProduct : public TDefNode {
public:
    static constexpr int16_t ClassID = QSClassID::TDefProduct;
    int32_t SortID() const { return FSortID; }
    void SetSortID(int32_t AValue) { FSortID = AValue; Change(); }
    int32_t QSFactor() const { return FQSFactor; }
    void SetQSFactor(int32_t AValue) { FQSFactor = AValue; Change(); }
    int32_t Archiv() const { return FArchiv; }
    void SetArchiv(int32_t AValue) { FArchiv = AValue; Change(); }
    bool IDCard() const { return FIDCard; }
    void SetIDCard(bool AValue) { FIDCard = AValue; Change(); }
    int32_t GeneralPID() const { return FGeneralPID; }
    void SetGeneralPID(int32_t AValue) { FGeneralPID = AValue; Change(); }
    int32_t SurfaceID() const { return FSurfaceID; }
    // -2 for a product of a picture-base group.
    void SetSurfaceID(int32_t AValue);
    const TIDList& ExcludeSurface() const { return FExcludeSurface; }
    TIDList& ExcludeSurface() { return FExcludeSurface; }
    const TIDList& ExcludeColor() const { return FExcludeColor; }
    TIDList& ExcludeColor() { return FExcludeColor; }
    // Lines 1 to 4; empty (and ignored when set) for any other index.
    QString GetBeschreibung(int AIndex) const;
    void SetBeschreibung(int AIndex, const QString& AText);
    TProductKind Kind() const { return FKind; }
    void SetKind(TProductKind AValue) { FKind = AValue; Change(); }
    TBerechnungsMode GetBerechnungsMode(TBerechnungsBereich ABereich) const;
    void SetBerechnungsMode(TBerechnungsBereich ABereich, TBerechnungsMode AMode);
    QString FotoCDTyp() const { return FFotoCDTyp; }
    void SetFotoCDTyp(const QString& AValue) { FFotoCDTyp = AValue; Change(); }
    TAusrichtung Ausrichtung() const { return FAusrichtung; }
    void SetAusrichtung(TAusrichtung AValue) { FAusrichtung = AValue; Change(); }

    // The group's type; ptNone without group.
    TProductTyp Typ() const;
    TDefProductList* DefProductList() const;
    TDefBorderList* DefBorderList() const;
    TDefSort* DefSort() const;
    TDefSurface* DefSurface() const;

    QString GetXmlName() const override { return QStringLiteral("Product"); }
    void CheckIDs() const override;
    QString GetViewName() const override;
    QString GetFmtName() const override;
    void ReadFromXmlElement(const QLib4XML::TQLxmlElement& AElement) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    int32_t FSortID = 0;
    int32_t FQSFactor = 0;
    int32_t FArchiv = 0;
    bool FIDCard = false;
    int32_t FGeneralPID = 0;
    int32_t FSurfaceID = -1;
    TIDList FExcludeSurface;
    TIDList FExcludeColor;
    QString FBeschreibung[4];
    TProductKind FKind = TProductKind::pkStandard;
    TBerechnungsMode FBerechnungsModes[4] = {};
    QString FFotoCDTyp;
    TAusrichtung FAusrichtung = TAusrichtung::aVariabel;
};

class TDefBorder : public TDefNode {
public:
    static constexpr int16_t ClassID = QSClassID::TDefBorder;
    const TIDList& ExcludeProduct() const { return FExcludeProduct; }
    TIDList& ExcludeProduct() { return FExcludeProduct; }
    int32_t Ausarbeitung() const { return FAusarbeitung; }
    void SetAusarbeitung(int32_t AValue) { FAusarbeitung = AValue; Change(); }
    TAusrichtung Ausrichtung() const { return FAusrichtung; }
    void SetAusrichtung(TAusrichtung AValue) { FAusrichtung = AValue; Change(); }
    bool ArchiveOriginal() const { return FArchiveOriginal; }
    void SetArchiveOriginal(bool AValue) { FArchiveOriginal = AValue; Change(); }
    // The set of TBorderOption as its byte (bit n = option n).
    uint8_t BorderOptions() const { return FBorderOptions; }
    void SetBorderOptions(uint8_t AValue) { FBorderOptions = AValue; Change(); }
    bool FreiesDesign() const { return FBorderOptions & (1u << uint8_t(TBorderOption::boFreiesDesign)); }
    void SetFreiesDesign(bool AValue);

    QString GetXmlName() const override { return QStringLiteral("Border"); }

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    TIDList FExcludeProduct;
    int32_t FAusarbeitung = -1;
    TAusrichtung FAusrichtung = TAusrichtung::aVariabel;
    bool FArchiveOriginal = false;
    uint8_t FBorderOptions = 0;
};

class TDefProductList : public TDefListOf<TDefProduct> {
public:
    static constexpr int16_t ClassID = QSClassID::TDefProductList;
    TDefProduct* GetDefProduct(int AIndex) const { return ItemAt(AIndex); }
    TProductTyp Typ() const;
    QString GetXmlName() const override { return QStringLiteral("ProductList"); }
};

class TDefBorderList : public TDefListOf<TDefBorder> {
public:
    static constexpr int16_t ClassID = QSClassID::TDefBorderList;
    TDefBorder* GetDefBorder(int AIndex) const { return ItemAt(AIndex); }
    QString GetXmlName() const override { return QStringLiteral("BorderList"); }
};

class TDefProductGroup : public TDefNode {
public:
    static constexpr int16_t ClassID = QSClassID::TDefProductGroup;
    TDefProductGroup();

    TProductTyp Typ() const { return FTyp; }
    void SetTyp(TProductTyp AValue) { FTyp = AValue; Change(); }
    QString Klasse() const { return FKlasse; }
    void SetKlasse(const QString& AValue) { FKlasse = AValue; Change(); }
    bool OnlineShop() const { return FOnlineShop; }
    void SetOnlineShop(bool AValue) { FOnlineShop = AValue; Change(); }
    bool Bildupload() const { return FBildupload; }
    void SetBildupload(bool AValue) { FBildupload = AValue; Change(); }
    TDefProductList* DefProductList() const { return FProductList.get(); }
    TDefBorderList* DefBorderList() const { return FBorderList.get(); }
    // By ID in the group's lists; null when none.
    TDefProduct* GetDefProduct(int32_t AID) const;
    TDefBorder* GetDefBorder(int32_t AID) const;

    int GetCount() const override { return 2; }
    TQLNode* GetItems(int AIndex) const override;
    QString GetXmlName() const override { return QStringLiteral("ProductGroup"); }
    void CheckIDs() const override;
    void ReadFromXmlElement(const QLib4XML::TQLxmlElement& AElement) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    std::vector<TDefNode*> FixedLists() const override { return {FProductList.get(), FBorderList.get()}; }

private:
    TProductTyp FTyp = TProductTyp::ptNone;
    QString FKlasse;
    bool FOnlineShop = false;
    bool FBildupload = false;
    std::unique_ptr<TDefProductList> FProductList;
    std::unique_ptr<TDefBorderList> FBorderList;
};

class TDefProductGroupList : public TDefListOf<TDefProductGroup> {
public:
    static constexpr int16_t ClassID = QSClassID::TDefProductGroupList;
    TDefProductGroup* GetDefProductGroup(int AIndex) const { return ItemAt(AIndex); }
    // The product of that ID in the first group that has one.
    TDefProduct* GetDefProduct(int32_t AID) const;
    // "<group format name>.<product format name>" for every product, with the product.
    void FillListWithProduct(TStringList& AList) const;
    TIDList GetProductIDList(TProductTyp ATyp) const;
    QString GetXmlName() const override { return QStringLiteral("ProductGroupList"); }
};

class TDefProductDefinition : public TDefNode {
public:
    static constexpr int16_t ClassID = QSClassID::TDefProductDefinition;
    TDefProductDefinition();

    TDefSortList* DefSortList() const { return FSortList.get(); }
    TDefSurfaceList* DefSurfaceList() const { return FSurfaceList.get(); }
    TDefColorTypList* DefColorTypList() const { return FColorTypList.get(); }
    TDefProductGroupList* DefProductGroupList() const { return FProductGroupList.get(); }
    QString Version() const { return FVersion; }
    void SetVersion(const QString& AValue) { FVersion = AValue; Change(); }
    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime AValue) { FDate = AValue; Change(); }
    bool SurfaceByProduct() const { return FSurfaceByProduct; }
    void SetSurfaceByProduct(bool AValue) { FSurfaceByProduct = AValue; Change(); }

    // The product of that ID in the first group holding both the product and
    // the border; null when none.
    TDefProduct* FindProductDef(int32_t AProductID, int32_t ABorderID) const;
    TDefBorder* FindBorderDef(int32_t AProductID, int32_t ABorderID) const;
    TIDList GetProductIDList(TProductTyp ATyp) const;
    // Builds the definition from the XML form and checks its IDs.
    void ReadXmlFile(const QString& AFileName);
    // Makes this a copy of ASource that shares its thumbnails (none: cleared).
    void AssignShared(const TDefProductDefinition* ASource);

    int GetCount() const override { return 4; }
    TQLNode* GetItems(int AIndex) const override;
    QString GetXmlName() const override { return QStringLiteral("ProductDefinition"); }
    void ReadFromXmlElement(const QLib4XML::TQLxmlElement& AElement) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    std::vector<TDefNode*> FixedLists() const override
    {
        return {FSortList.get(), FSurfaceList.get(), FColorTypList.get(), FProductGroupList.get()};
    }

private:
    std::unique_ptr<TDefSortList> FSortList;
    std::unique_ptr<TDefSurfaceList> FSurfaceList;
    std::unique_ptr<TDefColorTypList> FColorTypList;
    std::unique_ptr<TDefProductGroupList> FProductGroupList;
    QString FVersion;
    TDateTime FDate = 0;
    bool FSurfaceByProduct = false;
};

namespace ProductDef {
// While one lives (on this thread), definition nodes write their thumbnails
// as "none": a copy made through the stream then takes the source's shared
// thumbnails (ShareThumbnails) instead of duplicating their bytes.
class TThumbnailsByReference {
public:
    TThumbnailsByReference();
    ~TThumbnailsByReference();
    TThumbnailsByReference(const TThumbnailsByReference&) = delete;
    TThumbnailsByReference& operator=(const TThumbnailsByReference&) = delete;
};

// Reads a binary definition file into a new definition. A damaged file
// raises one German message naming the file; nothing of it is returned, so
// the definition in use stays.
std::unique_ptr<TDefProductDefinition> ReadDefinitionFile(const QString& AFileName);
}
