#pragma once
// The product picker's view of the lab's catalogue: a flat two-level list of
// picker groups and the entries the photographer can drag into a
// compilation. A product group with borders becomes one picker group per
// product, because the lab sells every product/border pair as one entry and
// a border may exclude some of the group's products. The helper only points
// into the definition it was built from; it is rebuilt whenever that
// definition changes.
#include "Data/ProductDef.h"

#include <QString>
#include <memory>
#include <vector>

class TProductDefHelperItem {
public:
    // A border node gives (group, product, border), a product node (group,
    // that product, no border), any other node an empty entry.
    TProductDefHelperItem(TDefProductGroup* ADefProductGroup, TDefNode* ADefNode, TDefProduct* ADefProduct);

    TDefProductGroup* DefProductGroup() const { return FDefProductGroup; }
    TDefProduct* DefProduct() const { return FDefProduct; }
    TDefBorder* DefBorder() const { return FDefBorder; }
    // The border when there is one, else the product: the node whose
    // thumbnails the row shows.
    TDefNode* ActiveDefNode() const;
    QString Name() const;

private:
    TDefProductGroup* FDefProductGroup = nullptr;
    TDefProduct* FDefProduct = nullptr;
    TDefBorder* FDefBorder = nullptr;
};

class TProductDefHelperGroup {
public:
    // One entry per product of the list, without border.
    TProductDefHelperGroup(const QString& AName, TDefProductList* ADefProductList, TDefProduct* ADefProduct,
                           TDefProductGroup* ADefProductGroup);
    // One entry per border that does not exclude ADefProduct.
    TProductDefHelperGroup(const QString& AName, TDefBorderList* ADefBorderList, TDefProduct* ADefProduct,
                           TDefProductGroup* ADefProductGroup);

    const QString& Name() const { return FName; }
    TDefProductGroup* DefProductGroup() const { return FDefProductGroup; }
    int Count() const { return int(FList.size()); }
    TProductDefHelperItem* GetProductDefHelperItem(int AIndex) const { return FList.at(size_t(AIndex)).get(); }

private:
    std::vector<std::unique_ptr<TProductDefHelperItem>> FList;
    QString FName;
    TDefProductGroup* FDefProductGroup = nullptr;
};

class TProductDefHelper {
public:
    TDefProductDefinition* DefProductDefinition() const { return FDefProductDefinition; }
    // Rebuilds the picker groups from ADefinition (none: no groups).
    void SetDefProductDefinition(TDefProductDefinition* ADefinition);
    int Count() const { return int(FList.size()); }
    TProductDefHelperGroup* GetProductDefHelperGroup(int AIndex) const { return FList.at(size_t(AIndex)).get(); }

private:
    std::vector<std::unique_ptr<TProductDefHelperGroup>> FList;
    TDefProductDefinition* FDefProductDefinition = nullptr;
};
