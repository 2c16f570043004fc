/*
 * Holds the products ordered for pictures as a tree: product data owns collections, collections
 * own products, and a second list of collections is filled from the Quorra file. A product stores
 * only ids, and each question about its group, type or surface is answered by climbing the parents
 * to the product data and searching the definition there. Setters that take a text turn it into an
 * id and pass it on to the id setters, which keep the ids consistent with each other. Because the
 * group is found from product and border together, the order in which these two are set matters.
 * Changing the definition or the order kind prunes the tree, and the stream methods read older
 * versions by filling in defaults.
 */
#include "Data/Product.h"

#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"

#include <limits>

using namespace QLClasses;

namespace {
// For every other type ColorTypOk passes without a look at the colour id, and ColorTypText stays
// empty.
bool ColorTypesApplyTo(TProductTyp ATyp)
{
    return ATyp == TProductTyp::ptSilverLab || ATyp == TProductTyp::ptPictbase || ATyp == TProductTyp::ptFunArtikel;
}

// For every other type SurfaceOk passes and SurfaceText stays empty, whatever surface id is set.
bool SurfacesApplyTo(TProductTyp ATyp) { return ATyp == TProductTyp::ptSilverLab; }

// Optional attributes of the Quorra file: missing or empty is 0 / empty.
int32_t OptionalInt(const XMLQuorraDefinition::TXMLElementHandle& AElement, const QString& AName)
{
    const QString Text = AElement.Node().Attribute(AName);
    // Trimming serves only the emptiness test, so an attribute of blanks counts as 0; ReadInt gets
    // the text untrimmed.
    return Text.trimmed().isEmpty() ? 0 : QLib4XMLBinding::ReadInt(Text);
}
}   // namespace

namespace Product {
void RegisterClasses()
{
    RegisterQSClass<TProdData>();
    RegisterQSClass<TProdCollect>();
    RegisterQSClass<TProduct>();
    RegisterQSClass<TQuorraList>();
}

// Two order kinds share one order way. A kind not listed gives an empty string, so a caller has to
// be ready for no name.
QString QuorraOrderWayName(TOrderKind AKind)
{
    switch (AKind) {
    case TOrderKind::okStandard:
    case TOrderKind::okKennwortkarteVesk: return QStringLiteral("Standard");
    case TOrderKind::okOnlineShopProof: return QStringLiteral("OnlineShop");
    case TOrderKind::okOnlineShopKennwortkarte: return QStringLiteral("Bildupload");
    default: return QString();
    }
}

// Pairs the kinds just as QuorraOrderWayName does, so kinds that share an order way also share a
// data file. An empty result means the kind has no file of its own.
QString ProdDataFileName(TOrderKind AKind)
{
    switch (AKind) {
    case TOrderKind::okStandard:
    case TOrderKind::okKennwortkarteVesk: return QStringLiteral("ProdData.dat");
    case TOrderKind::okOnlineShopProof: return QStringLiteral("OnlineShopProdData.dat");
    case TOrderKind::okOnlineShopKennwortkarte: return QStringLiteral("BilduploadProdData.dat");
    default: return QString();
    }
}
}   // namespace Product

// ---------------------------------------------------------------- TProdNode
TProdData* TProdNode::GetProdData() const
{
    // Each node passes the question to its parent until one answers. A node without a parent, or
    // below a parent that is no TProdNode, gets null, and then all definition lookups below give
    // null too.
    auto* P = dynamic_cast<TProdNode*>(Parent());
    return P ? P->GetProdData() : nullptr;
}

TDefProductDefinition* TProdNode::GetDefinition() const
{
    TProdData* Data = GetProdData();
    return Data ? Data->Definition() : nullptr;
}

TDefProductGroup* TProdNode::FindDefProductGroup(int32_t AID) const
{
    // The Find methods cast without a check, so each definition list may hold only nodes of its
    // own kind.
    const TDefProductDefinition* Def = GetDefinition();
    return Def ? static_cast<TDefProductGroup*>(Def->DefProductGroupList()->GetDefNodeByID(AID)) : nullptr;
}

TDefColorTyp* TProdNode::FindDefColorTyp(int32_t AID) const
{
    const TDefProductDefinition* Def = GetDefinition();
    return Def ? static_cast<TDefColorTyp*>(Def->DefColorTypList()->GetDefNodeByID(AID)) : nullptr;
}

TDefSort* TProdNode::FindDefSort(int32_t AID) const
{
    const TDefProductDefinition* Def = GetDefinition();
    return Def ? static_cast<TDefSort*>(Def->DefSortList()->GetDefNodeByID(AID)) : nullptr;
}

TDefSurface* TProdNode::FindDefSurface(int32_t AID) const
{
    const TDefProductDefinition* Def = GetDefinition();
    return Def ? static_cast<TDefSurface*>(Def->DefSurfaceList()->GetDefNodeByID(AID)) : nullptr;
}

TDefProduct* TProdNode::FindDefProduct(const TDefProductGroup* AGroup, int32_t AID) const
{
    // The group alone would be enough for the search; the definition test makes a node outside of
    // any product data find nothing even when it is handed a valid group.
    return AGroup && GetDefinition() ? AGroup->GetDefProduct(AID) : nullptr;
}

TDefBorder* TProdNode::FindDefBorder(const TDefProductGroup* AGroup, int32_t AID) const
{
    return AGroup && GetDefinition() ? AGroup->GetDefBorder(AID) : nullptr;
}

void TProdNode::DoRead(TQLReader& AReader)
{
    TQLNode::DoRead(AReader);
    ProductDef::CheckStreamChildren(*this);
    // Takes up the byte that DoWrite puts after the node's own data. Its value is not used, but
    // without this read every derived class would take it for its version byte.
    AReader.ReadByte();
}

void TProdNode::DoWrite(TQLWriter& AWriter) const
{
    TQLNode::DoWrite(AWriter);
    AWriter.WriteByte(1);
}

// ----------------------------------------------------------------- TProduct
TProdCollect* TProduct::ProdCollect() const { return dynamic_cast<TProdCollect*>(Parent()); }

// The list two levels up decides this: a product is in Quorra mode when its collection hangs in a
// TQuorraList. Surface lookups then use the product's own surface id.
bool TProduct::IsQuorraMode() const
{
    const TProdCollect* Collect = ProdCollect();
    return Collect && Collect->IsQuorraMode();
}

// The group is not stored but searched on each call, from product and border. Say product 7 is in
// groups A and B and border 12 only in B: with border 12 the result is B, with border 0 or -1 it
// is A, the first group that has the product. A border id left over from another group can
// therefore hide the product's group altogether.
TDefProductGroup* TProduct::DefProductGroup() const
{
    const TDefProductDefinition* Def = GetDefinition();
    if (!Def)
        return nullptr;
    const TDefProductGroupList* Groups = Def->DefProductGroupList();
    for (int I = 0; I < Groups->Count(); ++I) {
        TDefProductGroup* Group = Groups->GetDefProductGroup(I);
        if (Group->GetDefProduct(FProductID) && (FBorderID <= 0 || Group->GetDefBorder(FBorderID)))
            return Group;
    }
    return nullptr;
}

TDefProduct* TProduct::DefProduct() const { return FindDefProduct(DefProductGroup(), FProductID); }
TDefBorder* TProduct::DefBorder() const { return FindDefBorder(DefProductGroup(), FBorderID); }
TDefColorTyp* TProduct::DefColorTyp() const { return FindDefColorTyp(FColorTypID); }

TDefSort* TProduct::DefSort() const
{
    const TDefProduct* Product = DefProduct();
    return Product ? FindDefSort(Product->SortID()) : nullptr;
}

// The surface has three possible sources, tried in a fixed order: the product's own id in Quorra
// mode, the product's definition when the definition says surfaces go by product, and otherwise
// the collection. SurfaceID follows the same order, so both must be changed together.
TDefSurface* TProduct::DefSurface() const
{
    if (IsQuorraMode())
        return FindDefSurface(FQuorraSurfaceID);
    const TDefProductDefinition* Def = GetDefinition();
    if (Def && Def->SurfaceByProduct()) {
        const TDefProduct* Product = DefProduct();
        return Product ? FindDefSurface(Product->SurfaceID()) : nullptr;
    }
    const TProdCollect* Collect = ProdCollect();
    return Collect ? Collect->DefSurface() : nullptr;
}

// Gives the bare id from the same sources as DefSurface, without checking that a surface with this
// id exists. -1 means there is no product or collection to ask.
int32_t TProduct::SurfaceID() const
{
    if (IsQuorraMode())
        return FQuorraSurfaceID;
    const TDefProductDefinition* Def = GetDefinition();
    if (Def && Def->SurfaceByProduct()) {
        const TDefProduct* Product = DefProduct();
        return Product ? Product->SurfaceID() : -1;
    }
    const TProdCollect* Collect = ProdCollect();
    return Collect ? Collect->SurfaceID() : -1;
}

// Product 12 with a border named "Oval" gives "12.Oval", without a border just "12". An unknown
// product gives an empty string.
QString TProduct::ExtName() const
{
    const TDefProduct* Product = DefProduct();
    if (!Product)
        return QString();
    QString Result = QString::number(Product->ID());
    if (const TDefBorder* Border = DefBorder())
        Result += QLatin1Char('.') + Border->Name();
    return Result;
}

TProductTyp TProduct::ProductTyp() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group ? Group->Typ() : TProductTyp::ptNone;
}

TProductKind TProduct::Kind() const
{
    const TDefProduct* Product = DefProduct();
    return Product ? Product->Kind() : TProductKind::pkStandard;
}

TAusarbeitung TProduct::Ausarbeitung() const
{
    const TDefBorder* Border = DefBorder();
    // The border can force a finish; -1 means it leaves the choice to the colour type, whose ids
    // use the same numbers. With colour type 1, a border value of 2 gives grayscale and a border
    // value of -1 gives sepia. Negative colour ids, such as the archive's -2, fall through to
    // colour.
    const int32_t Value = Border && Border->Ausarbeitung() != -1 ? Border->Ausarbeitung() : FColorTypID;
    switch (Value) {
    case 1: return TAusarbeitung::aSepia;
    case 2: return TAusarbeitung::aGrayscale;
    case 101: return TAusarbeitung::aBleistift;
    default: return TAusarbeitung::aColor;
    }
}

// The border's orientation wins over the product's, and without either the orientation is left
// variable.
TAusrichtung TProduct::Ausrichtung() const
{
    if (const TDefBorder* Border = DefBorder())
        return Border->Ausrichtung();
    if (const TDefProduct* Product = DefProduct())
        return Product->Ausrichtung();
    return TAusrichtung::aVariabel;
}

bool TProduct::OnlineShop() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group && Group->OnlineShop();
}

bool TProduct::Bildupload() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group && Group->Bildupload();
}

int32_t TProduct::SortID() const
{
    const TDefProduct* Product = DefProduct();
    return Product ? Product->SortID() : -1;
}

void TProduct::SetProductID(int32_t AValue)
{
    if (AValue == FProductID)
        return;
    // Stored before the lookups below, since they search with FProductID and would otherwise judge
    // the old product.
    FProductID = AValue;
    // An archive product has no colour type and gets -2. Going back to another product finds the
    // negative id and replaces it with the default; a valid colour choice survives the change. An
    // unknown product leaves the colour id alone. The definition can be used unchecked here
    // because DefProduct found something in it.
    if (DefProduct()) {
        if (ProductTyp() == TProductTyp::ptArchiv)
            FColorTypID = -2;
        else if (FColorTypID < 0)
            FColorTypID = GetDefinition()->DefColorTypList()->DefaultID();
    }
    Change();
}

void TProduct::SetBorderID(int32_t AValue)
{
    if (AValue == FBorderID)
        return;
    // Negative input is normalised: -2 says the group offers no borders, -1 says a border is still
    // to be chosen or no group was found. So SetBorderID(-1) stores -2 for a group with an empty
    // border list. The group is looked up while the old border id is still in place.
    if (AValue < 0) {
        const TDefProductGroup* Group = DefProductGroup();
        FBorderID = Group && Group->DefBorderList()->Count() == 0 ? -2 : -1;
    } else {
        FBorderID = AValue;
    }
    Change();
}

void TProduct::SetColorTypID(int32_t AValue)
{
    if (AValue == FColorTypID)
        return;
    const TDefProductGroup* Group = DefProductGroup();
    // Without a group, or in an archive group, the value passed in is dropped and -2 stored. The
    // product therefore has to be set before the colour type; SetProductID replaces a negative
    // colour id with the default once it finds the product.
    FColorTypID = Group && Group->Typ() != TProductTyp::ptArchiv ? AValue : -2;
    Change();
}

void TProduct::SetQuorraSurfaceID(int32_t AValue)
{
    if (AValue == FQuorraSurfaceID)
        return;
    FQuorraSurfaceID = AValue;
    Change();
}

bool TProduct::ColorTypApplies() const { return ColorTypesApplyTo(ProductTyp()); }
bool TProduct::SurfaceApplies() const { return SurfacesApplyTo(ProductTyp()); }

// Where colour types apply, true also means that DefColorTyp is not null. ColorTypText relies on
// this when it uses the pointer unchecked.
bool TProduct::ColorTypOk() const
{
    if (!ColorTypApplies())
        return true;
    const TDefColorTyp* ColorTyp = DefColorTyp();
    const TDefProduct* Product = DefProduct();
    return ColorTyp && Product && !IsIDInList(ColorTyp->ID(), Product->ExcludeColor());
}

bool TProduct::SurfaceOk() const
{
    if (!SurfaceApplies())
        return true;
    const TDefSurface* Surface = DefSurface();
    const TProdCollect* Collect = ProdCollect();
    // The exclusions come from all products of the collection, so one product can make the surface
    // invalid for its neighbours. In Quorra mode that list is empty and only the existence of the
    // surface counts. True means DefSurface is not null wherever surfaces apply, which SurfaceText
    // needs.
    return Surface && !(Collect && IsIDInList(Surface->ID(), Collect->GetExcludeSurface()));
}

QString TProduct::GroupText() const
{
    // Pose entries are headings between the products and have no texts of their own. Without this
    // test they would show the error text, as no product belongs to them.
    if (IsQuorraPose())
        return QString();
    const TDefProductGroup* Group = DefProductGroup();
    return Group ? Group->ViewName() : QStringLiteral("Fehler in Gruppe");
}

void TProduct::SetGroupText(const QString& AText)
{
    if (AText == GroupText())
        return;
    const TDefProductDefinition* Def = GetDefinition();
    const auto* Group =
        Def ? static_cast<TDefProductGroup*>(Def->DefProductGroupList()->GetDefNodeByViewName(AText)) : nullptr;
    // An unknown group text makes product and border invalid instead of keeping the old choice, so
    // that Validate can report it.
    if (!Group) {
        SetProductID(-1);
        SetBorderID(-1);
        return;
    }
    // The old border must not steer the search for the new product's group.
    FBorderID = 0;
    SetProductID(Group->DefProductList()->DefaultID());
    // Comes after the product, because a negative default border is turned into -1 or -2 by the
    // group that the new product belongs to.
    SetBorderID(Group->DefBorderList()->DefaultID());
}

QString TProduct::ProductText() const
{
    if (IsQuorraPose())
        return QString();
    const TDefProduct* Product = DefProduct();
    return Product ? Product->ViewName() : QStringLiteral("Fehler in Product");
}

void TProduct::SetProductText(const QString& AText)
{
    const TDefProductGroup* Group = DefProductGroup();
    // Only the current group is searched, so a product of the same view name in another group is
    // not found. No match sets the product id to -1.
    const TDefNode* Product = Group ? Group->DefProductList()->GetDefNodeByViewName(AText) : nullptr;
    SetProductID(Product ? Product->ID() : -1);
}

QString TProduct::BorderText() const
{
    if (IsQuorraPose())
        return QString();
    if (const TDefBorder* Border = DefBorder())
        return Border->ViewName();
    const TDefProductGroup* Group = DefProductGroup();
    // Tells two cases apart: a group with borders but no valid one chosen is an error, while a
    // group without borders simply shows nothing.
    return Group && Group->DefBorderList()->Count() > 0 ? QStringLiteral("Fehler in Rahmen") : QString();
}

void TProduct::SetBorderText(const QString& AText)
{
    const TDefProductGroup* Group = DefProductGroup();
    const TDefNode* Border = Group ? Group->DefBorderList()->GetDefNodeByViewName(AText) : nullptr;
    SetBorderID(Border ? Border->ID() : -1);
}

QString TProduct::ColorTypText() const
{
    if (IsQuorraPose() || !ColorTypApplies())
        return QString();
    return ColorTypOk() ? DefColorTyp()->ViewName() : QStringLiteral("Fehler in Ausarbeitung");
}

void TProduct::SetColorTypText(const QString& AText)
{
    const TDefProductDefinition* Def = GetDefinition();
    const TDefNode* ColorTyp = Def ? Def->DefColorTypList()->GetDefNodeByViewName(AText) : nullptr;
    // Goes through SetColorTypID, so even a known text ends as -2 while the product has no group
    // or is an archive product.
    SetColorTypID(ColorTyp ? ColorTyp->ID() : -1);
}

QString TProduct::SurfaceText() const
{
    if (IsQuorraPose() || !SurfaceApplies())
        return QString();
    return SurfaceOk() ? DefSurface()->ViewName() : QStringLiteral("Fehler in Oberfläche");
}

QString TProduct::SortText() const
{
    const TDefSort* Sort = DefSort();
    return Sort ? Sort->Name() : QString();
}

void TProduct::SetQuorraSurfaceText(const QString& AText)
{
    const TDefProductDefinition* Def = GetDefinition();
    const TDefNode* Surface = Def ? Def->DefSurfaceList()->GetDefNodeByViewName(AText) : nullptr;
    SetQuorraSurfaceID(Surface ? Surface->ID() : -1);
}

QString TProduct::NewGroupText() const
{
    const TDefProductGroup* Group = DefProductGroup();
    const TDefProduct* Product = DefProduct();
    if (!Group || !Product)
        return QStringLiteral("Fehler");
    return Group->ViewName() + QStringLiteral("  ") + Product->Name();
}

TDefProduct* TProduct::FreistellenDefProduct() const
{
    // This second pair of ids is searched in the whole definition and does not depend on the
    // product's own group.
    const TDefProductDefinition* Def = GetDefinition();
    return Def ? Def->FindProductDef(FFreistellenProductID, FFreistellenBorderID) : nullptr;
}

void TProduct::SetFreistellenDefProduct(const TDefProduct* AProduct)
{
    // Both ids are reset first, so a null product and one without borders end the same way, as no
    // choice. Otherwise the product's first border is chosen with it, and the pair is never left
    // with a product but no border by this setter.
    FFreistellenProductID = -1;
    FFreistellenBorderID = -1;
    const TDefBorderList* Borders = AProduct ? AProduct->DefBorderList() : nullptr;
    if (Borders && Borders->Count() > 0) {
        FFreistellenProductID = AProduct->ID();
        FFreistellenBorderID = Borders->GetDefBorder(0)->ID();
    }
    Change();
}

TDefBorder* TProduct::FreistellenDefBorder() const
{
    const TDefProduct* Product = FreistellenDefProduct();
    return Product ? Product->DefProductGroup()->GetDefBorder(FFreistellenBorderID) : nullptr;
}

void TProduct::SetFreistellenDefBorder(const TDefBorder* ABorder)
{
    FFreistellenBorderID = ABorder ? ABorder->ID() : -1;
    Change();
}

QString TProduct::FreistellenProductText() const
{
    const TDefProduct* Product = FreistellenDefProduct();
    if (!Product)
        return QStringLiteral("---");
    return Product->DefProductGroup()->ViewName() + QLatin1Char(' ') + Product->ViewName();
}

QString TProduct::FreistellenBorderText() const
{
    const TDefBorder* Border = FreistellenDefBorder();
    return Border ? Border->ViewName() : QStringLiteral("---");
}

void TProduct::SetFreistellenBorderText(const QString& AText)
{
    // The names are looked up among the borders of the product now chosen. If the current pair
    // does not lead to a product, any text gives -1.
    const TDefProduct* Product = FreistellenDefProduct();
    const TDefNode* Border = Product ? Product->DefBorderList()->GetDefNodeByViewName(AText) : nullptr;
    SetFreistellenBorderID(Border ? Border->ID() : -1);
}

void TProduct::FillGroupList(TStringList& AList) const
{
    // Cleared before the definition is looked for, so a caller gets an empty list rather than old
    // entries when there is none. The other Fill methods do the same.
    AList.Clear();
    if (const TDefProductDefinition* Def = GetDefinition())
        Def->DefProductGroupList()->FillViewNameList(AList);
}

void TProduct::FillProductList(TStringList& AList) const
{
    AList.Clear();
    if (const TDefProductGroup* Group = DefProductGroup())
        Group->DefProductList()->FillViewNameList(AList);
}

void TProduct::FillColorTypList(TStringList& AList) const
{
    AList.Clear();
    const TDefProductDefinition* Def = GetDefinition();
    // Only archive products get an empty list here, which is wider than ColorTypApplies. Colour
    // types excluded by the product are listed too; choosing one makes ColorTypOk false.
    if (Def && DefProduct() && ProductTyp() != TProductTyp::ptArchiv)
        Def->DefColorTypList()->FillViewNameList(AList);
}

void TProduct::FillBorderList(TStringList& AList) const
{
    AList.Clear();
    if (const TDefProductGroup* Group = DefProductGroup())
        Group->DefBorderList()->FillViewNameList(AList);
}

void TProduct::UpdateDefinition()
{
    const TDefProductGroup* Group = DefProductGroup();
    // Without a group all ids stay as they are, and Validate then reports the invalid group.
    if (!Group)
        return;
    if (Group->Typ() == TProductTyp::ptArchiv)
        FColorTypID = -2;
    else if (!DefColorTyp())
        FColorTypID = -1;
    if (!Group->GetDefProduct(FProductID))
        FProductID = -1;
    // A border id of 0 or less was not checked by the group search. If the group has no such
    // border, 0 becomes -2 for a group without borders and -1 for one that has them. An id that is
    // already -1 stays, since the setter returns early on an equal value.
    if (!Group->GetDefBorder(FBorderID))
        SetBorderID(-1);
}

// Returns the first problem found. The order runs from the group downwards because the later
// checks depend on what the earlier ones have looked up.
TValidateResult TProduct::Validate() const
{
    if (!DefProductGroup())
        return TValidateResult::vrInvalidGroupDef;
    if (!DefProduct())
        return TValidateResult::vrInvalidProductDef;
    if (!ColorTypOk())
        return TValidateResult::vrInvalidColorTypDef;
    if (!SurfaceOk())
        return TValidateResult::vrInvalidSurfaceDef;
    // A border is demanded only if the group has any, so -2 passes for a group without borders.
    if (DefProductGroup()->DefBorderList()->Count() > 0 && !DefBorder())
        return TValidateResult::vrInvalidBorderDef;
    return TValidateResult::vrOK;
}

void TProduct::DoInit()
{
    TProdNode::DoInit();
    FProductID = 0;
    FBorderID = 0;
    FQuorraPose.clear();
    FQuorraSurfaceID = -1;
    FQuorraGruppenIndex = 0;
    FFreistellenProductID = -1;
    FFreistellenBorderID = -1;
    FColorTypID = std::numeric_limits<int32_t>::min();   // so that the setter below always stores
    const TDefProductDefinition* Def = GetDefinition();
    // The setter still asks for the group, so with product id 0 and no such product in the
    // definition the result is -2. SetProductID later puts the default colour type in its place.
    SetColorTypID(Def ? Def->DefColorTypList()->DefaultID() : -1);
}

// Fields are filled directly and not by the setters, which would rewrite them according to the
// definition present at that moment. The reads must keep the order of DoWrite; fields that an
// older version lacks get the same values as in DoInit.
void TProduct::DoRead(TQLReader& AReader)
{
    TProdNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 3, "TProduct");
    if (Ver >= 1) {
        AReader.ReadLongint();   // the group id of old files; the group follows from the product
        FProductID = AReader.ReadLongint();
        FColorTypID = AReader.ReadLongint();
        FBorderID = AReader.ReadLongint();
    }
    if (Ver >= 2) {
        FQuorraPose = AReader.ReadAnsiString();
        FQuorraSurfaceID = AReader.ReadLongint();
        FQuorraGruppenIndex = AReader.ReadLongint();
    } else {
        FQuorraPose.clear();
        FQuorraSurfaceID = -1;
        FQuorraGruppenIndex = 0;
    }
    if (Ver >= 3) {
        FFreistellenProductID = AReader.ReadLongint();
        FFreistellenBorderID = AReader.ReadLongint();
    } else {
        FFreistellenProductID = -1;
        FFreistellenBorderID = -1;
    }
}

void TProduct::DoWrite(TQLWriter& AWriter) const
{
    TProdNode::DoWrite(AWriter);
    AWriter.WriteByte(3);
    // Fills the place of the old group id, which DoRead skips. Leaving it out would shift every
    // field after it.
    AWriter.WriteLongint(0);
    AWriter.WriteLongint(FProductID);
    AWriter.WriteLongint(FColorTypID);
    AWriter.WriteLongint(FBorderID);
    AWriter.WriteAnsiString(FQuorraPose);
    AWriter.WriteLongint(FQuorraSurfaceID);
    AWriter.WriteLongint(FQuorraGruppenIndex);
    AWriter.WriteLongint(FFreistellenProductID);
    AWriter.WriteLongint(FFreistellenBorderID);
}

// ------------------------------------------------------------- TProdCollect
bool TProdCollect::IsQuorraMode() const { return dynamic_cast<TQuorraList*>(Parent()) != nullptr; }

TDefSurface* TProdCollect::DefSurface() const { return FindDefSurface(FSurfaceID); }

// The cast is unchecked: a collection may have only TProduct children, and AIndex must be below
// Count().
TProduct* TProdCollect::GetProduct(int AIndex) const { return static_cast<TProduct*>(Items(AIndex)); }

TQSProductInfo TProdCollect::QSProduct(int AIndex) const
{
    const TProduct* Product = GetProduct(AIndex);
    TQSProductInfo Info;
    Info.ProductID = Product->ProductID();
    Info.BorderID = Product->BorderID();
    Info.ProductTyp = int32_t(Product->ProductTyp());
    Info.Ausrichtung = Product->Ausrichtung();
    const TDefProduct* Def = Product->DefProduct();
    // The duration is taken only from archive products; for any other product, or an unknown one,
    // it is 0.
    Info.ArchivDuration = Def && Def->Typ() == TProductTyp::ptArchiv ? Def->Archiv() : 0;
    Info.QuorraPose = Product->QuorraPose();
    Info.QuorraGruppenIndex = Product->QuorraGruppenIndex();
    Info.ProductText = Product->ProductText();
    Info.BorderText = Product->BorderText();
    return Info;
}

// Searches from the end, so of several matches the last one is found. Border 0 stands for any
// border: with the entries 7/1 and 7/2, asking for 7/0 gives index 1 and asking for 7/1 gives
// index 0.
int TProdCollect::IndexOfProductID(int32_t AProductID, int32_t ABorderID) const
{
    for (int I = Count() - 1; I >= 0; --I) {
        const TProduct* Product = GetProduct(I);
        if (Product->ProductID() == AProductID && (ABorderID == 0 || Product->BorderID() == ABorderID))
            return I;
    }
    return -1;
}

// Gathers the surfaces that any product of the collection rules out. The list is a member rebuilt
// on each call, so the returned reference changes with the next call; a caller that wants to keep
// or extend it must copy it.
const TIDList& TProdCollect::GetExcludeSurface() const
{
    FExcludeSurface.clear();
    if (IsQuorraMode())
        return FExcludeSurface;
    for (int I = 0; I < Count(); ++I)
        if (const TDefProduct* Product = GetProduct(I)->DefProduct())
            AddIDListToList(Product->ExcludeSurface(), FExcludeSurface);
    return FExcludeSurface;
}

void TProdCollect::SetSurfaceID(int32_t AValue)
{
    FSurfaceID = AValue;
    const TIDList& Excluded = GetExcludeSurface();
    const TDefProductDefinition* Def = GetDefinition();
    // An excluded surface is replaced by the first one allowed. With surfaces 1, 2, 3 and
    // exclusions 1 and 3, asking for 3 stores 2. If every surface is excluded, the value asked for
    // stays, and SurfaceOk reports it for the products that need a surface.
    if (Def && IsIDInList(AValue, Excluded)) {
        const TDefSurfaceList* Surfaces = Def->DefSurfaceList();
        for (int I = 0; I < Surfaces->Count(); ++I)
            if (!IsIDInList(Surfaces->GetDefNode(I)->ID(), Excluded)) {
                FSurfaceID = Surfaces->GetDefNode(I)->ID();
                break;
            }
    }
    Change();
}

QString TProdCollect::SurfaceText() const
{
    const TDefSurface* Surface = DefSurface();
    return Surface ? Surface->ViewName() : QStringLiteral("Fehler");
}

void TProdCollect::SetSurfaceText(const QString& AText)
{
    const TDefProductDefinition* Def = GetDefinition();
    const TDefNode* Surface = Def ? Def->DefSurfaceList()->GetDefNodeByViewName(AText) : nullptr;
    // An unknown text becomes -1, for which SurfaceText shows the error text unless a surface has
    // that id.
    SetSurfaceID(Surface ? Surface->ID() : -1);
}

void TProdCollect::FillSurfaceList(TStringList& AList) const
{
    AList.Clear();
    if (const TDefProductDefinition* Def = GetDefinition())
        Def->DefSurfaceList()->FillViewNameList(AList);
}

// Call this before adding a product; it changes nothing and throws if the product does not fit.
// With surfaces 1 and 2, a collection that excludes 1 refuses a product that excludes 2, because
// no common surface would be left. Without a definition there is no surface at all, so it throws
// as well.
void TProdCollect::CheckInsert(const TDefProduct* ADefProduct) const
{
    // A copy, because the new product's exclusions are only tried out here and must not get into
    // the collection's own list.
    TIDList Excluded = GetExcludeSurface();
    if (ADefProduct)
        AddIDListToList(ADefProduct->ExcludeSurface(), Excluded);
    bool AnyLeft = false;
    if (const TDefProductDefinition* Def = GetDefinition()) {
        const TDefSurfaceList* Surfaces = Def->DefSurfaceList();
        for (int I = 0; I < Surfaces->Count() && !AnyLeft; ++I)
            AnyLeft = !IsIDInList(Surfaces->GetDefNode(I)->ID(), Excluded);
    }
    if (!AnyLeft)
        throw Exception(QStringLiteral("Dieses Produkt kann nicht in die Zusammenstellung eingefügt werden.\r\n"
                                       "Es gibt keine gültige Oberflächenkombination."));
    if (ADefProduct && ADefProduct->Typ() == TProductTyp::ptFreistellen && IsLabFreistellenExist())
        throw Exception(QStringLiteral("Dieses Produkt kann nicht eingefügt werden.\r\n"
                                       "Pro Zusammenstellung ist nur ein Freistellen Hintergund möglich."));
}

void TProdCollect::UpdateDefinition(TOrderKind AOrderKind)
{
    // An index walk: deleting never skips a product and the loop always ends.
    int I = 0;
    while (I < Count()) {
        TProduct* Product = GetProduct(I);
        Product->UpdateDefinition();
        const TDefProductGroup* Group = Product->DefProductGroup();
        // Read after the product's own update. A product whose group is not found counts as
        // ptNone: it stays in a standard order, where Validate can report it, but is dropped from
        // both online shop kinds.
        const TProductTyp Typ = Group ? Group->Typ() : TProductTyp::ptNone;
        bool Drop = false;
        switch (AOrderKind) {
        case TOrderKind::okStandard:
        case TOrderKind::okKennwortkarteVesk:
            Drop = Typ == TProductTyp::ptOnlineShop || Typ == TProductTyp::ptBildupload;
            break;
        case TOrderKind::okOnlineShopProof:
            // Two ways lead to being kept: the group's type itself, or a group of another type
            // that carries the online shop flag. The Bildupload case works alike with its own
            // flag.
            Drop = Typ != TProductTyp::ptOnlineShop && !(Group && Group->OnlineShop());
            break;
        case TOrderKind::okOnlineShopKennwortkarte:
            Drop = Typ != TProductTyp::ptBildupload && !(Group && Group->Bildupload());
            break;
        default:   // the order form takes every product
            break;
        }
        if (Drop)
            Delete(I);
        else
            ++I;
    }
    if (!DefSurface())
        FSurfaceID = -1;
}

bool TProdCollect::HasProductTyp(TProductTyp ATyp) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetProduct(I)->ProductTyp() == ATyp)
            return true;
    return false;
}

bool TProdCollect::IsLabFreistellenExist() const { return HasProductTyp(TProductTyp::ptFreistellen); }
bool TProdCollect::IsOnlineShopExist() const { return HasProductTyp(TProductTyp::ptOnlineShop); }
bool TProdCollect::IsBilduploadExist() const { return HasProductTyp(TProductTyp::ptBildupload); }
bool TProdCollect::IsEinzelProofExist() const { return HasProductTyp(TProductTyp::ptEinzelProof); }

bool TProdCollect::IsProductKindAvailable(TProductKind AKind) const
{
    // Pose entries must be skipped, since Kind gives pkStandard for an entry without a product and
    // each heading would count as a standard product. A real entry with an unknown product still
    // counts as standard.
    for (int I = 0; I < Count(); ++I)
        if (!GetProduct(I)->IsQuorraPose() && GetProduct(I)->Kind() == AKind)
            return true;
    return false;
}

bool TProdCollect::IsProductTypAvailable(TProductTyp ATyp) const
{
    for (int I = 0; I < Count(); ++I)
        if (!GetProduct(I)->IsQuorraPose() && GetProduct(I)->ProductTyp() == ATyp)
            return true;
    return false;
}

TValidateResult TProdCollect::Validate() const
{
    if (Name().isEmpty())
        return TValidateResult::vrEmptyProdCollectName;
    // Only the siblings before this one are compared, ignoring case. Of "Set A" and "set a" the
    // second gets the warning and the first none.
    if (const TQLNode* P = Parent())
        for (int I = 0; I < P->Count() && P->Items(I) != this; ++I)
            if (P->Items(I)->Name().compare(Name(), Qt::CaseInsensitive) == 0)
                return TValidateResult::vrSameProdCollectName;
    if (Count() == 0)
        return TValidateResult::vrEmptyProdCollect;
    const TProdData* Data = GetProdData();
    // In an order with lab cut-outs, a collection made of cut-out backgrounds alone has no product
    // to use them on. The two online shop kinds are exempt.
    if (Data && Data->OrderKind() != TOrderKind::okOnlineShopProof
        && Data->OrderKind() != TOrderKind::okOnlineShopKennwortkarte && Data->LabFreistellen()
        && IsLabFreistellenExist()) {
        bool OnlyCutOut = true;
        for (int I = 0; I < Count() && OnlyCutOut; ++I)
            OnlyCutOut = GetProduct(I)->ProductTyp() == TProductTyp::ptFreistellen;
        if (OnlyCutOut)
            return TValidateResult::vrFreistellenWithoutProduct;
    }
    // Any fault in a product becomes vrChildError. TProdData::Validate treats only this result as
    // an error and all others from here as warnings.
    for (int I = 0; I < Count(); ++I)
        if (GetProduct(I)->Validate() != TValidateResult::vrOK)
            return TValidateResult::vrChildError;
    return TValidateResult::vrOK;
}

void TProdCollect::DoInit()
{
    TProdNode::DoInit();
    FName = QStringLiteral("neue Produktzusammenstellung");
    FPos = 0;
    FPictCount = 1;
    const TDefProductDefinition* Def = GetDefinition();
    FSurfaceID = Def ? Def->DefSurfaceList()->DefaultID() : -1;
}

void TProdCollect::DoSetup()
{
    TProdNode::DoSetup();
    // Removes products that still have the id 0 from DoInit, meaning no product was ever chosen.
    // Pose entries also have id 0 and must stay. Walking backwards keeps the remaining indexes
    // valid after a Delete.
    for (int I = Count() - 1; I >= 0; --I)
        if (!GetProduct(I)->IsQuorraPose() && GetProduct(I)->ProductID() == 0)
            Delete(I);
}

void TProdCollect::DoRead(TQLReader& AReader)
{
    TProdNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 2, "TProdCollect");
    if (Ver >= 1) {
        FID = AReader.ReadLongint();
        FSurfaceID = AReader.ReadLongint();
    }
    FKategorie = Ver >= 2 ? AReader.ReadAnsiString() : QString();
}

void TProdCollect::DoWrite(TQLWriter& AWriter) const
{
    TProdNode::DoWrite(AWriter);
    AWriter.WriteByte(2);
    AWriter.WriteLongint(FID);
    AWriter.WriteLongint(FSurfaceID);
    AWriter.WriteAnsiString(FKategorie);
}

// -------------------------------------------------------------- TQuorraList
TProdCollect* TQuorraList::GetProdCollect(int AIndex) const { return static_cast<TProdCollect*>(Items(AIndex)); }

TProdCollect* TQuorraList::GetProdCollectByID(int32_t AID) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetProdCollect(I)->ID() == AID)
            return GetProdCollect(I);
    return nullptr;
}

TProdCollect* TQuorraList::GetProdCollectByName(const QString& AName) const
{
    return static_cast<TProdCollect*>(FindChild(AName));
}

std::unique_ptr<TQLNode> TQuorraList::CreateChild()
{
    // Ids come from the counter in the product data, which also numbers its own collections, so an
    // id is not given out in both lists. Without product data there is no counter and no child is
    // made.
    TProdData* Data = GetProdData();
    if (!Data)
        return nullptr;
    std::unique_ptr<TQLNode> Child = TQLNode::CreateChild();
    static_cast<TProdCollect*>(Child.get())->FID = ++Data->FNewID;
    return Child;
}

void TQuorraList::UpdateQuorra(const IXMLBestellweg& AOrderWay)
{
    // Comes before the null test, so an order way without an entry in the file leaves an empty
    // list and not the old one.
    Clear();
    if (AOrderWay.IsNull())
        return;
    FShowFreistellen = AOrderWay.Freistellen();
    for (int Q = 0; Q < AOrderWay.Count(); ++Q) {
        const IXMLQuorra Quorra = AOrderWay.Quorra(Q);
        auto* Collect = static_cast<TProdCollect*>(Add());
        Collect->SetName(Quorra.Name());
        // Poses and products end up side by side in one flat collection: each pose adds a heading
        // entry and then its products. A pose with two products gives three children, and the
        // products belong to the last heading before them.
        for (int P = 0; P < Quorra.Count(); ++P) {
            const IXMLPose Pose = Quorra.Pose(P);
            auto* Entry = static_cast<TProduct*>(Collect->Add());
            Entry->SetQuorraPose(Pose.Name());
            Entry->SetQuorraGruppenIndex(OptionalInt(Pose, QStringLiteral("GruppenIndex")));
            for (int K = 0; K < Pose.Count(); ++K) {
                const IXMLProdukt Produkt = Pose.Produkt(K);
                const QString Ausarbeitung = Produkt.Ausarbeitung();
                const QString Oberflaeche = Produkt.Oberflaeche();
                if (K == 0) {
                    Entry->SetColorTypText(Ausarbeitung);
                    Entry->SetQuorraSurfaceText(Oberflaeche);
                }
                auto* Product = static_cast<TProduct*>(Collect->Add());
                // The border first: it decides which group the product is found in.
                Product->SetBorderID(OptionalInt(Produkt, QStringLiteral("Design")));
                Product->SetProductID(Produkt.Nr());
                // Follows the product id, because SetColorTypID stores -2 as long as no group is
                // found.
                Product->SetColorTypText(Ausarbeitung);
                Product->SetQuorraSurfaceText(Oberflaeche);
            }
        }
    }
}

void TQuorraList::DoInit()
{
    TProdNode::DoInit();
    Clear();
    FShowFreistellen = false;
}

void TQuorraList::DoRead(TQLReader& AReader)
{
    TProdNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 2, "TQuorraList");
    FShowFreistellen = Ver >= 2 ? AReader.ReadBoolean() : false;
    // Old saves appended the list to itself again and again; the first
    // repeat of the first name marks where the copies begin.
    if (Count() > 1) {
        const QString First = Items(0)->Name();
        for (int I = 1; I < Count(); ++I)
            if (Items(I)->Name().compare(First, Qt::CaseInsensitive) == 0) {
                // With the names A, B, C, A, B, C the match is at index 3, and entries 5, 4 and 3
                // are deleted from the end, leaving A, B, C.
                while (Count() > I)
                    Delete(Count() - 1);
                break;
            }
    }
}

void TQuorraList::DoWrite(TQLWriter& AWriter) const
{
    TProdNode::DoWrite(AWriter);
    AWriter.WriteByte(2);
    AWriter.WriteBoolean(FShowFreistellen);
}

// ---------------------------------------------------------------- TProdData
TProdData::TProdData()
    : FDefinition(std::make_unique<TDefProductDefinition>()), FQuorraList(std::make_unique<TQuorraList>())
{
    // The parent link lets nodes below the list reach this product data and its definition. The
    // list is still no child: it is not in Count(), so DoInit, DoRead and DoWrite have to handle
    // it by themselves.
    FQuorraList->SetParent(this);
}

TProdData::~TProdData() = default;

TProdCollect* TProdData::GetProdCollect(int AIndex) const { return static_cast<TProdCollect*>(Items(AIndex)); }

TProdCollect* TProdData::GetProdCollectByID(int32_t AID) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetProdCollect(I)->ID() == AID)
            return GetProdCollect(I);
    return nullptr;
}

TProdCollect* TProdData::GetProdCollectByName(const QString& AName) const
{
    return static_cast<TProdCollect*>(FindChild(AName));
}

std::unique_ptr<TQLNode> TProdData::CreateChild()
{
    std::unique_ptr<TQLNode> Child = TQLNode::CreateChild();
    // Counted up before use, so after DoInit the first collection gets id 1. The counter is saved
    // with the data and goes on after loading.
    static_cast<TProdCollect*>(Child.get())->FID = ++FNewID;
    return Child;
}

void TProdData::UpdateDefinition(const TDefProductDefinition* ADefinition)
{
    // The old definition is emptied first, so null leaves no definition entries behind. The
    // collections are then checked against the new state, which can delete products; the Quorra
    // list is not touched.
    FDefinition->Init();
    if (ADefinition)
        FDefinition->AssignShared(ADefinition);
    for (int I = 0; I < Count(); ++I)
        GetProdCollect(I)->UpdateDefinition(FOrderKind);
}

// Copies by writing the source to memory and reading it back, so whatever the stream methods leave
// out is not copied. The inner braces end Guard before the reading starts, and the thumbnails are
// handed over as the last step, when both definitions are complete.
void TProdData::AssignShared(const TProdData& ASource)
{
    TMemoryStream Stream;
    {
        ProductDef::TThumbnailsByReference Guard;
        ASource.WriteToStream(&Stream);
    }
    // Writing leaves the position at the end of the stream; without going back there would be
    // nothing to read.
    Stream.SetPosition(0);
    ReadFromStream(&Stream);
    ProductDef::ShareThumbnails(*ASource.Definition(), *FDefinition);
}

// Makes one collection for each valid pair of product and border in groups of the given type.
// Products 7 and 8 with borders 1 and 2, where border 2 excludes product 8, give prefix_7-1,
// prefix_7-2 and prefix_8-1. A group without borders gives names like prefix_7. The name is what
// finds a collection again on a later call, so its format must stay the same.
void TProdData::SetGeneratedData(TProductTyp ATyp, const QString& APrefix, bool AReuse)
{
    const TDefProductGroupList* Groups = FDefinition->DefProductGroupList();
    int Pos = 0;
    auto Place = [&](int32_t AProductID, int32_t ABorderID, const QString& AName) {
        TProdCollect* Collect = GetProdCollectByName(AName);
        // Without AReuse an existing collection is left as it is, even if its product was removed.
        // With it, the product is added again unless it is already there.
        if (Collect && !AReuse)
            return;
        if (!Collect) {
            // Pos moves on only for new collections, so these go to the front in the order of the
            // definition and push the existing ones back.
            Collect = static_cast<TProdCollect*>(Insert(Pos++));
            Collect->SetName(AName);
        } else if (Collect->IndexOfProductID(AProductID, ABorderID) >= 0) {
            return;
        }
        auto* Product = static_cast<TProduct*>(Collect->Add());
        // Border before product, since SetProductID looks for the group at once and both ids steer
        // that search.
        Product->SetBorderID(ABorderID);
        Product->SetProductID(AProductID);
    };
    for (int G = 0; G < Groups->Count(); ++G) {
        const TDefProductGroup* Group = Groups->GetDefProductGroup(G);
        if (Group->Typ() != ATyp)
            continue;
        const TDefProductList* Products = Group->DefProductList();
        const TDefBorderList* Borders = Group->DefBorderList();
        for (int P = 0; P < Products->Count(); ++P) {
            const int32_t ProductID = Products->GetDefNode(P)->ID();
            if (Borders->Count() == 0) {
                Place(ProductID, 0, Exception::Fmt(APrefix + QStringLiteral("_%d"), ProductID));
                continue;
            }
            for (int B = 0; B < Borders->Count(); ++B) {
                const TDefBorder* Border = Borders->GetDefBorder(B);
                if (IsIDInList(ProductID, Border->ExcludeProduct()))
                    continue;
                Place(ProductID, Border->ID(),
                      Exception::Fmt(APrefix + QStringLiteral("_%d-%d"), ProductID, Border->ID()));
            }
        }
    }
}

void TProdData::SetOnlineShopData() { SetGeneratedData(TProductTyp::ptOnlineShop, QStringLiteral("Online-Shop"), false); }

void TProdData::SetBilduploadData() { SetGeneratedData(TProductTyp::ptBildupload, QStringLiteral("Bildupload"), true); }

void TProdData::DeleteUnusedProdCollect()
{
    // Both conditions must hold: the collection is marked for removal and no picture uses it. The
    // walk goes backwards because Delete shifts the later entries.
    for (int I = Count() - 1; I >= 0; --I)
        if (GetProdCollect(I)->SouldDeleteIfUnused() && GetProdCollect(I)->PictCount() == 0)
            Delete(I);
}

bool TProdData::IsEinzelProofExist() const
{
    for (int I = 0; I < Count(); ++I)
        if (GetProdCollect(I)->IsEinzelProofExist())
            return true;
    return false;
}

TValidateResult TProdData::Validate() const
{
    // No collections is fine as long as there are Quorra entries to order from.
    if (Count() == 0)
        return IsQuorraAvailable() ? TValidateResult::vrOK : TValidateResult::vrEmptyProdData;
    bool Warning = false;
    for (int I = 0; I < Count(); ++I) {
        const TValidateResult R = GetProdCollect(I)->Validate();
        // An error ends the walk at once, while a warning is only noted, because a later
        // collection may still hold an error that outranks it.
        if (R == TValidateResult::vrChildError)
            return TValidateResult::vrChildError;
        Warning = Warning || R != TValidateResult::vrOK;
    }
    return Warning ? TValidateResult::vrChildWarning : TValidateResult::vrOK;
}

void TProdData::DoInit()
{
    TProdNode::DoInit();
    Clear();
    // The counter may start again only because both lists are emptied here, the Quorra list by its
    // own Init. With entries left over, new ids could repeat theirs.
    FNewID = 0;
    FDefinition->Init();
    FQuorraList->Init();
    FLabFreistellen = false;
    FOrderKind = TOrderKind::okStandard;
}

void TProdData::DoRead(TQLReader& AReader)
{
    // The collections are read before the definition that follows them in the stream, so while
    // they load, lookups still see the earlier definition.
    TProdNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 5, "TProdData");
    if (Ver >= 1) {
        FNewID = AReader.ReadLongint();
        FDefinition->Read(AReader);
    }
    FLabFreistellen = Ver >= 2 ? AReader.ReadBoolean() : false;
    // Present from version 3 on and still read in version 5, where only its place in the stream
    // matters. In versions 3 and 4 it decides the order kind below: true gives okOnlineShopProof,
    // false okStandard.
    const bool OldOnlineShop = Ver >= 3 ? AReader.ReadBoolean() : false;
    if (Ver >= 4)
        FQuorraList->Read(AReader);
    else
        FQuorraList->Init();
    if (Ver >= 5)
        FOrderKind = QSCommon::ReadEnum(AReader, TOrderKind::okKennwortkarteVesk);
    else
        FOrderKind = OldOnlineShop ? TOrderKind::okOnlineShopProof : TOrderKind::okStandard;
}

void TProdData::DoWrite(TQLWriter& AWriter) const
{
    TProdNode::DoWrite(AWriter);
    AWriter.WriteByte(5);
    AWriter.WriteLongint(FNewID);
    FDefinition->Write(AWriter);
    AWriter.WriteBoolean(FLabFreistellen);
    // Keeps the place of the old online shop flag, which DoRead expects before the Quorra list.
    // The order kind at the end carries that information now.
    AWriter.WriteBoolean(false);
    FQuorraList->Write(AWriter);
    AWriter.WriteByte(uint8_t(FOrderKind));
}
