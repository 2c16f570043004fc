// libFuzzer target of the project files: the order root (".BST"), the
// project (".PRJ", the root with its picture list) and the selection
// ("Select.dat"). The first byte picks the reader. Whatever the bytes,
// reading ends normally or with the program's exception, and what was read
// can be written again; a crash, a leak or another exception is a finding.
#include "Data/InputList.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "fuzz/ProgramFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

enum TReader : uint8_t { rdRoot, rdProject, rdInputList, rdCount };

std::unique_ptr<TQSRoot> NewReader(uint8_t ATag)
{
    switch (ATag % rdCount) {
    case rdRoot: return std::make_unique<TQSRoot>();
    case rdProject: return std::make_unique<TProject>();
    default: return std::make_unique<TInputList>();
    }
}

// Groups with poses and persons, the persons' pictures, one compilation of
// the demo catalogue and a barcode project: what a real project holds.
void Fill(TSelPictList& AList, bool AWithTree, const TDefProductDefinition* ADefinition)
{
    // The selection has pictures only, no data tree.
    for (const char* GroupName : {"Klasse 3a", "Klasse 4b"}) {
        TDataObject* Pose = nullptr;
        if (AWithTree) {
            TDataObject* Group = AList.Data()->Add();
            Group->SetShortName(QString::fromLatin1(GroupName));
            Pose = Group->Add();
            Pose->SetShortName(QStringLiteral("Einzel"));
        }
        for (const char* PersonName : {"M\xfcller", "Schmidt"}) {
            TSelPict* Pict = AList.AddSelPict();
            Pict->SetGroup(QString::fromLatin1(GroupName));
            Pict->SetPoseName(QStringLiteral("Einzel"));
            if (Pose) {
                TDataObject* Person = Pose->Add();
                Person->SetShortName(QString::fromLatin1(PersonName));
                Person->GetPictByID(QSMeta::ProdValue)->SetPID(Pict->ID());
            }
        }
    }
    if (ADefinition) {
        TProdData Data;
        Data.Init();
        Data.UpdateDefinition(ADefinition);
        auto* Collect = static_cast<TProdCollect*>(Data.Add());
        Collect->SetName(QStringLiteral("Paket"));
        auto* Product = static_cast<TProduct*>(Collect->Add());
        Product->SetBorderID(1);
        Product->SetProductID(1001);
        AList.SetProdData(&Data);
    }
    const auto Project = XMLFXBarcodeProjectV2::GetFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(
        QStringLiteral("<FXBarcodeProject><PrjID>AB12CD34</PrjID><KolvarKundenNummer>17</KolvarKundenNummer>"
                       "<KolvarKundenName>Muster</KolvarKundenName><GroupList><Group><Bezeichnung>Klasse 3a"
                       "</Bezeichnung><PersonList><Person><PerID>B0077</PerID><QRCode>QA-1</QRCode></Person>"
                       "</PersonList></Group></GroupList></FXBarcodeProject>")));
    AList.SetBarcodeProject(&Project);
}

bool Setup()
{
    FxFuzz::Program();
    return true;
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    using FxFuzz::Tagged;
    std::unique_ptr<TDefProductDefinition> Def;
    try {
        Def = ProductDef::ReadDefinitionFile(FxFuzz::DemoFile(QStringLiteral("common/ProductDef.Fotavex.Standard.pd")));
    } catch (const Exception&) {
    }
    std::vector<QByteArray> Seeds;

    TProject Project;
    Project.Init();
    Project.SetNr(QStringLiteral("2026510001"));
    Fill(Project, true, Def.get());
    Project.AddProtocol(QStringLiteral("Neu"));
    Seeds.push_back(Tagged(rdProject, FxFuzz::StreamBytes(Project)));

    // The order root is the project's root part, without the pictures'
    // own class.
    TQSRoot Root;
    Root.Init();
    Root.Assign(&Project);
    Root.SetMeta(Project.Meta());
    Root.SetData(Project.Data());
    Root.SetProdData(Project.ProdData());
    Root.AddNew();
    Seeds.push_back(Tagged(rdRoot, FxFuzz::StreamBytes(Root)));

    TInputList Input;
    Input.Init();
    Fill(Input, false, nullptr);
    Input.GroupList()->Add(QStringLiteral("Klasse 3a"));
    Input.SetMarkierung(1, 1);
    Input.AddJumpHistory(2);
    Input.ActiveHelpLines()->Add(QStringLiteral("Raster"));
    Seeds.push_back(Tagged(rdInputList, FxFuzz::StreamBytes(Input)));
    TInputList Empty;
    Empty.Init();
    Seeds.push_back(Tagged(rdInputList, FxFuzz::StreamBytes(Empty)));
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    if (ASize < 1)
        return 0;
    TBytesReadStream Stream(reinterpret_cast<const char*>(AData) + 1, int64_t(ASize - 1));
    const std::unique_ptr<TQSRoot> Reader = NewReader(AData[0]);
    try {
        Reader->ReadFromStream(&Stream);
        TMemoryStream Again;
        Reader->WriteToStream(&Again);
    } catch (const Exception&) {
    }
    return 0;
}
