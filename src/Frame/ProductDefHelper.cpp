/*
 * Flattens a product definition into the two levels the picker shows. SetDefProductDefinition
 * walks the product groups: one without borders becomes a single picker group of its products, one
 * with borders becomes a picker group for each product, filled with the borders that product
 * allows. Groups and entries are owned here, the nodes of the definition are merely pointed to.
 */
#include "Frame/ProductDefHelper.h"

TProductDefHelperItem::TProductDefHelperItem(TDefProductGroup* ADefProductGroup, TDefNode* ADefNode,
                                             TDefProduct* ADefProduct)
{
    // A border does not tell its product, so that comes from ADefProduct. A product node is the
    // product itself, and ADefProduct is not looked at.
    if (auto* Border = dynamic_cast<TDefBorder*>(ADefNode)) {
        FDefProductGroup = ADefProductGroup;
        FDefProduct = ADefProduct;
        FDefBorder = Border;
    } else if (auto* Product = dynamic_cast<TDefProduct*>(ADefNode)) {
        FDefProductGroup = ADefProductGroup;
        FDefProduct = Product;
    }
}

TDefNode* TProductDefHelperItem::ActiveDefNode() const
{
    if (FDefBorder)
        return FDefBorder;
    return FDefProduct;
}

QString TProductDefHelperItem::Name() const
{
    QString Result = FDefProduct ? FDefProduct->ViewName() : QString();
    if (FDefBorder)
        Result += QStringLiteral("  ") + FDefBorder->ViewName();
    return Result;
}

TProductDefHelperGroup::TProductDefHelperGroup(const QString& AName, TDefProductList* ADefProductList,
                                               TDefProduct* ADefProduct, TDefProductGroup* ADefProductGroup)
    : FName(AName)
    , FDefProductGroup(ADefProductGroup)
{
    (void)ADefProduct;
    if (!ADefProductList)
        return;
    for (int i = 0; i < ADefProductList->Count(); ++i)
        FList.push_back(std::make_unique<TProductDefHelperItem>(ADefProductGroup, ADefProductList->GetDefProduct(i),
                                                                ADefProductList->GetDefProduct(i)));
}

TProductDefHelperGroup::TProductDefHelperGroup(const QString& AName, TDefBorderList* ADefBorderList,
                                               TDefProduct* ADefProduct, TDefProductGroup* ADefProductGroup)
    : FName(AName)
    , FDefProductGroup(ADefProductGroup)
{
    if (!ADefBorderList || !ADefProduct)
        return;
    for (int i = 0; i < ADefBorderList->Count(); ++i) {
        TDefBorder* Border = ADefBorderList->GetDefBorder(i);
        // The exclusion holds for this product alone; the same border may still appear under its
        // siblings. If all borders are excluded, the group stays without entries.
        if (IsIDInList(ADefProduct->ID(), Border->ExcludeProduct()))
            continue;
        FList.push_back(std::make_unique<TProductDefHelperItem>(ADefProductGroup, Border, ADefProduct));
    }
}

void TProductDefHelper::SetDefProductDefinition(TDefProductDefinition* ADefinition)
{
    // The old entries go before anything else, because they point into the previous definition.
    FList.clear();
    FDefProductDefinition = ADefinition;
    if (!ADefinition || !ADefinition->DefProductGroupList())
        return;
    const TDefProductGroupList* Groups = ADefinition->DefProductGroupList();
    for (int g = 0; g < Groups->Count(); ++g) {
        TDefProductGroup* Group = Groups->GetDefProductGroup(g);
        TDefProductList* Products = Group->DefProductList();
        TDefBorderList* Borders = Group->DefBorderList();
        // A missing border list counts like an empty one. A missing product list is accepted by
        // the constructor and gives an empty group.
        if (!Borders || Borders->Count() == 0) {
            FList.push_back(std::make_unique<TProductDefHelperGroup>(Group->ViewName(), Products, nullptr, Group));
            continue;
        }
        // Two products and three borders give two picker groups with up to three entries each.
        for (int p = 0; Products && p < Products->Count(); ++p) {
            TDefProduct* Product = Products->GetDefProduct(p);
            FList.push_back(std::make_unique<TProductDefHelperGroup>(
                Group->ViewName() + QStringLiteral("  ") + Product->Name(), Borders, Product, Group));
        }
    }
}
