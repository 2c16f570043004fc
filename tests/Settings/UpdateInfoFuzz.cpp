// libFuzzer target of what the lab's servers send, the first byte picking
// one: the update information of the web server (every value the update
// asks of it) and the index of the barcode projects on the FTP server
// (its lines and which of them may be fetched). Reading ends normally or
// with the program's exception.
#include "Settings/FotavexFtpBarcode.h"
#include "Settings/FotavexUpdate.h"
#include "fuzz/ProgramFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

enum TReader : uint8_t { rdUpdateInfo, rdBarcodeIndex, rdCount };

// The names the update looks up below "Additional".
const char* const Additional[] = {"SettingsSystem", "SettingsExtensions", "SettingsBarcode", "SettingsQuorra",
                                  "SettingsColorMap", "ProductDef", "HelpLine", "ICCProfil", "Leitfaden"};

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
    QDomDocument Doc = QLib4XMLBinding::NewDocument(true);
    Doc.appendChild(Doc.createElement(QStringLiteral("UpdateInfo")));
    TXMLUpdateInfo Info(Doc);
    Info.SetVersion(QStringLiteral("2.0.1.0"));
    Info.SetSetupFile(QStringLiteral("FotavexSetup_2.0.1.0.exe"));
    Info.SetAdditional(QStringLiteral("ProductDef"), QStringLiteral("ProductDef.Fotavex.Standard.2026.pd"));
    Info.SetAdditional(QStringLiteral("HelpLine"), QStringLiteral("HelpLine.2026.zip"));
    Info.AddNewsletter(QStringLiteral("Newsletter M\u00e4rz.pdf"));
    Info.AddNewsletter(QStringLiteral("Newsletter April.pdf"));
    return {
        Tagged(rdUpdateInfo, QLib4XMLBinding::ToBytes(Doc)),
        Tagged(rdBarcodeIndex, "AB12CD34.xml\r\n17_M\xc3\xbcller/CD34EF56.2.xml\n\n  sub\\XY12ZZ99.xml  \r\n"
                               "../AB12CD34.xml\nnotes.txt\n"),
        Tagged(rdBarcodeIndex, "17_M\xfcller/AB12CD34.xml\n"),   // Windows-1252
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    if (ASize < 1)
        return 0;
    const QByteArray Bytes(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    if (AData[0] % rdCount == rdUpdateInfo) {
        try {
            const IXMLUpdateInfo Info = TFotavexUpdate::ParseUpdateInfo(Bytes);
            Info.Version();
            Info.SetupFile();
            for (const char* Name : Additional)
                Info.Additional(QLatin1String(Name));
            for (int32_t D = 0; D < Info.NewsletterCount() && D < 16; ++D)
                Info.Newsletter(D);
        } catch (const Exception&) {
        }
        return 0;
    }
    for (const QString& Line : TFotavexFtpBarcode::IndexLines(Bytes))
        TFotavexFtpBarcode::IsIndexEntry(Line);
    return 0;
}
