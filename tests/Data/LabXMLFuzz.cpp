// libFuzzer target of the lab's XML files, the first byte picking one: the
// Quorra definition (each order way applied to product data of the demo
// catalogue), the barcode project file (bound and turned into its look-up
// tree) and the barcode project text a project file keeps. Reading ends
// normally or with the program's exception.
#include "Data/BarcodeData.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Data/XMLQuorraDefinition.h"
#include "fuzz/ProgramFuzz.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The values are the remainders of the input's first byte divided by rdCount, so a byte of 7 picks
// 7 % 3 = 1, rdBarcodeFile. Reordering them changes what saved inputs mean; a new reader goes
// before rdCount.
enum TReader : uint8_t { rdQuorra, rdBarcodeFile, rdBarcodeText, rdCount };

// A hostile file may name thousands of order ways; a few show every path.
constexpr int MaxWays = 8;

const TDefProductDefinition* Catalogue()
{
    // Parsed on the first call and kept until the process ends, so each input pays only for its
    // own data. Callers get a pointer they must not delete.
    static const std::unique_ptr<TDefProductDefinition> Def = [] {
        auto D = std::make_unique<TDefProductDefinition>();
        D->Init();
        D->ReadXmlFile(FxFuzz::SourceFile(QStringLiteral("demo/sources/ProductDef.xml")));
        return D;
    }();
    return Def.get();
}

// The result only lets callers hang the call on a function static. FuzzSeeds and the fuzz entry
// each have their own, so this may run twice in one process.
bool Setup()
{
    FxFuzz::Program();
    Catalogue();
    return true;
}

void UseBarcodeProject(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject& AProject)
{
    // The tree may come back null, hence the test before the look-up. "QA-1" is the QRCode of the
    // first person in the barcode seed.
    const auto Tree = BarcodeData::BuildBCProject(AProject);
    if (Tree)
        Tree->FindBCPerson(QStringLiteral("QA-1"));
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    using FxFuzz::Tagged;
    std::vector<QByteArray> Seeds;
    for (const QString& File : {FxFuzz::SourceFile(QStringLiteral("demo/sources/Quorra.xml")),
                                FxFuzz::SourceFile(QStringLiteral("tests/Data/fixtures/Quorra.xml"))})
        Seeds.push_back(Tagged(rdQuorra, FxFuzz::ReadFile(File)));
    // \xfc is the one-byte u-umlaut of windows-1252, in line with the encoding the declaration
    // names.
    const QByteArray Barcode =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<FXBarcodeProject><PrjID>AB12CD34</PrjID>"
        "<Typ>1</Typ><KolvarKundenNummer>17</KolvarKundenNummer><KolvarKundenName>M\xfcller</KolvarKundenName>"
        "<Server><Host>ftp.example</Host></Server><GroupList><Group><Bezeichnung>Klasse 3a</Bezeichnung>"
        "<PersonList><Person><PerID>B0077</PerID><QRCode>QA-1</QRCode><Name>M\xfcller</Name></Person>"
        "<Person><PerID>A0123</PerID></Person></PersonList></Group><Group><Bezeichnung>Klasse 4b"
        "</Bezeichnung><PersonList/></Group></GroupList></FXBarcodeProject>\n";
    Seeds.push_back(Tagged(rdBarcodeFile, Barcode));
    // The text reader takes a decoded string, so the first line with its encoding declaration is
    // cut off. Latin-1 and windows-1252 agree on \xfc.
    const auto Project = XMLFXBarcodeProjectV2::GetFXBarcodeProject(
        XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(QString::fromLatin1(Barcode.mid(Barcode.indexOf('\n') + 1))));
    Seeds.push_back(Tagged(rdBarcodeText, Project.XMLText().toUtf8()));
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    // Without a first byte there is no reader to pick, and AData[0] below would read past the
    // input.
    if (ASize < 1)
        return 0;
    const QByteArray Bytes(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    // Only the program's own exception counts as a normal refusal; any other type leaves the
    // function and ends the run.
    try {
        switch (AData[0] % rdCount) {
        case rdQuorra: {
            const auto Definition = ParseQuorraDefinition(Bytes);
            const int Ways = std::min(Definition->Count(), MaxWays);
            for (int W = 0; W < Ways; ++W) {
                // Fresh data for each way, so that no result depends on the ways before it.
                TProdData Data;
                Data.Init();
                Data.UpdateDefinition(Catalogue());
                Data.UpdateQuorra(Definition->Bestellweg(W));
                TMemoryStream Written;
                // The stream is thrown away; writing is there to walk through the data that the
                // definition produced.
                Data.WriteToStream(&Written);
            }
            break;
        }
        case rdBarcodeFile:
            // This loader takes a file name, so the bytes go through a scratch file, named like
            // the seed's PrjID.
            UseBarcodeProject(
                XMLFXBarcodeProjectV2::LoadFXBarcodeProject(FxFuzz::ScratchFile(Bytes, QStringLiteral("AB12CD34.xml"))));
            break;
        // The remainder is 0 to 2, so this is rdBarcodeText.
        default:
            UseBarcodeProject(XMLFXBarcodeProjectV2::GetFXBarcodeProject(
                XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(QString::fromUtf8(Bytes))));
            break;
        }
    } catch (const Exception&) {
    }
    return 0;
}
