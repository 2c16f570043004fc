// libFuzzer target of the product files, the first byte picking one: the
// lab's product definition in its binary form and in its XML form, the
// project's product data (checked against the demo catalogue) and a folder
// of product templates (".pdt"). Reading ends normally or with the
// program's exception; a damaged template is skipped with a warning.
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Settings/ProductTemplate.h"
#include "fuzz/ProgramFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

// The first byte modulo rdCount picks the reader, so 6 gives 6 % 4 = 2, rdProdData. rdTemplates
// has no case label of its own and is served by the default branch of the switch.
enum TReader : uint8_t { rdDefinition, rdDefinitionXml, rdProdData, rdTemplates, rdCount };

// Built on the first call and kept until the process ends. Callers borrow the pointer and must not
// delete it.
TDefProductDefinition* Catalogue()
{
    static const std::unique_ptr<TDefProductDefinition> Def = [] {
        auto D = std::make_unique<TDefProductDefinition>();
        D->Init();
        D->ReadXmlFile(FxFuzz::SourceFile(QStringLiteral("demo/sources/ProductDef.xml")));
        return D;
    }();
    return Def.get();
}

QString TemplateFolder() { return FxFuzz::ScratchFolder(QStringLiteral("templates")); }

bool Setup()
{
    FxFuzz::Program();
    // Loaded before the try block of the entry point, so an unreadable demo catalogue ends the run
    // instead of passing for a rejected input.
    Catalogue();
    return true;
}

// Compilations of the demo catalogue as the order page makes them.
void FillProdData(TProdData& AData)
{
    // The result is two packages with the products 1001 and 1002 each, four products in all, every
    // one with border 1.
    AData.Init();
    AData.UpdateDefinition(Catalogue());
    for (const char* Name : {"Paket A", "Paket B"}) {
        auto* Collect = static_cast<TProdCollect*>(AData.Add());
        Collect->SetName(QString::fromLatin1(Name));
        for (int32_t ProductID : {1001, 1002}) {
            auto* Product = static_cast<TProduct*>(Collect->Add());
            Product->SetBorderID(1);
            Product->SetProductID(ProductID);
        }
    }
    AData.SetOnlineShopData();
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    using FxFuzz::Tagged;
    std::vector<QByteArray> Seeds;
    Seeds.push_back(Tagged(rdDefinition, FxFuzz::ReadFile(FxFuzz::DemoFile(QStringLiteral("common/ProductDef.Fotavex.Standard.pd")))));
    for (const QString& File : {FxFuzz::SourceFile(QStringLiteral("demo/sources/ProductDef.xml")),
                                FxFuzz::SourceFile(QStringLiteral("tests/Data/fixtures/ProductDef.xml"))})
        Seeds.push_back(Tagged(rdDefinitionXml, FxFuzz::ReadFile(File)));
    TProdData Data;
    FillProdData(Data);
    Seeds.push_back(Tagged(rdProdData, FxFuzz::StreamBytes(Data)));
    TProductTemplate Template;
    Template.ProdData()->AssignShared(Data);
    const QString File = TemplateFolder() + QStringLiteral("seed.pdt");
    // A template is only saved to a file here, so the seed takes a detour through the template
    // folder.
    Template.Save(File);
    Seeds.push_back(Tagged(rdTemplates, FxFuzz::ReadFile(File)));
    // The template reader is pointed at this same folder; a seed left behind would be read again
    // with every input.
    QFile::remove(File);
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    if (ASize < 1)
        return 0;
    const QByteArray Bytes(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    try {
        switch (AData[0] % rdCount) {
        case rdDefinition: {
            const auto Def = ProductDef::ReadDefinitionFile(FxFuzz::ScratchFile(Bytes, QStringLiteral("input.pd")));
            TProdData Data;
            Data.Init();
            // Data is declared after Def and so destroyed before it, while the definition it was
            // given still exists.
            Data.UpdateDefinition(Def.get());
            break;
        }
        case rdDefinitionXml: {
            TDefProductDefinition Def;
            Def.Init();
            Def.ReadXmlFile(FxFuzz::ScratchFile(Bytes, QStringLiteral("input.xml")));
            TMemoryStream Written;
            // Writing the accepted tree shows that whatever the XML reader lets through can also
            // be stored.
            Def.WriteToStream(&Written);
            break;
        }
        case rdProdData: {
            TBytesReadStream Stream(Bytes.constData(), Bytes.size());
            TProdData Data;
            Data.ReadFromStream(&Stream);
            // The stored data comes first and the catalogue second, so Validate sees foreign IDs
            // against a known definition.
            Data.UpdateDefinition(Catalogue());
            Data.Validate();
            break;
        }
        default: {
            // The fixed name overwrites the template of the previous input, so the folder does not
            // fill up.
            FxFuzz::WriteFile(TemplateFolder() + QStringLiteral("Vorlage.pdt"), Bytes);
            TProductTemplateList List;
            List.SetProductDefinition(Catalogue());
            List.SetBasisPath(TemplateFolder());
            // The list of warnings outlives this input; uncleared, it would grow with each damaged
            // template over a long run.
            QLAppl->StartupWarning()->Clear();
            break;
        }
        }
    } catch (const Exception&) {
    }
    return 0;
}
