#pragma once
// The photographer's saved product data: one ".pdt" file per template (the
// template's name is the file's name) in a folder per kind of order. The
// order page stores, applies, replaces and deletes them by name.
#include "Data/Product.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include <memory>

class TDefProductDefinition;

class TProductTemplate : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TProductTemplate)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;
    TProductTemplate();
    ~TProductTemplate() override;

    TProdData* ProdData() const { return FProdData.get(); }
    // The product data's own copy of the definition.
    TDefProductDefinition* ProductDefinition() const { return FProdData->Definition(); }
    // Re-checks the product data against ADefinition.
    void SetProductDefinition(const TDefProductDefinition* ADefinition) { FProdData->UpdateDefinition(ADefinition); }

    // The file holds the product data's body.
    void Load(const QString& AFileName) override;
    void Save(const QString& AFileName) override;

private:
    std::unique_ptr<TProdData> FProdData;
};

class TProductTemplateList : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TProductTemplateList)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;
    static const QLib4Classes::TQLClass* GetChildClass() { return TProductTemplate::StaticClass(); }

    TProductTemplate* GetProductTemplate(int AIndex) { return static_cast<TProductTemplate*>(Items(AIndex)); }

    TDefProductDefinition* ProductDefinition() const { return FProductDefinition; }
    // Not owned; handed to every template.
    void SetProductDefinition(TDefProductDefinition* AValue);
    const QString& BasisPath() const { return FBasisPath; }
    // Loads the folder.
    void SetBasisPath(const QString& AValue) { Load(AValue); }
    const QString& CurrentTemplateName() const { return FCurrentTemplateName; }
    void SetCurrentTemplateName(const QString& AValue) { FCurrentTemplateName = AValue; }

    // Every ".pdt" of APath, in listing order. A file that cannot be read is
    // skipped with a start-up warning.
    void Load(const QString& APath) override;
    // Every template to APath + its name + ".pdt".
    void Save(const QString& APath) override;

    // The four operations of the order page. A name must be usable as a
    // file name; a file of the same name in another letter case is replaced.
    void AddProductTemplate(const QString& AName, const TProdData* AProdData);
    void SaveProductTemplate(const QString& AName, const TProdData* AProdData);
    void DeleteProductTemplate(const QString& AName);
    void SetProductTemplate(const QString& AName, TProdData* AProdData);

    // The template of that name, letter case ignored; none when absent.
    TProductTemplate* FindProductTemplate(const QString& AName);

private:
    void SaveTemplate(TProductTemplate* ATemplate, const QString& APath);
    void SortByName();

    TDefProductDefinition* FProductDefinition = nullptr;
    QString FBasisPath;
    QString FCurrentTemplateName;
};

namespace ProductTemplate {
// Raises with a German message unless AName can be a file name on every
// system the templates may be copied to.
void CheckTemplateName(const QString& AName);
}
