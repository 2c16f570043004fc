// libFuzzer target of the settings files, the first byte picking one: each
// file is read through its binding the way the start-up reads it (defaults,
// file, loaded), and a read-write file is saved again; the colour map is
// read by its own loader. A damaged file is logged and set aside, never a
// crash, a leak or an exception that escapes.
#include "QLib/QLib4/Common/QLib4Log.h"
#include "Settings/SettingExportTemplate.h"
#include "Settings/SettingExtensions.h"
#include "Settings/SettingFtpBarcode.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingLab.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingOrderTemplate.h"
#include "Settings/SettingSystem.h"
#include "Settings/SettingUpdate.h"
#include "Settings/SettingUserData.h"
#include "Settings/XMLColorMap.h"
#include "fuzz/ProgramFuzz.h"

#include <QFile>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

using TFactory = std::function<std::unique_ptr<TQLSetting>(TQLLog*)>;

template <class T>
TFactory Make()
{
    return [](TQLLog* ALog) { return std::make_unique<T>(QStringLiteral("Fotavex"), ALog); };
}

struct TBinding {
    TFactory New;
    // The seed: the demo folder's source of this file, else this text, else
    // the defaults as the binding saves them.
    const char* DemoSource = nullptr;
    const char* Text = nullptr;
};

const std::vector<TBinding>& Bindings()
{
    static const std::vector<TBinding> List = {
        {Make<TSettingSystem>(), "System.xml"},
        {Make<TSettingExtensions>(), "Extensions.xml"},
        {Make<TSettingLab>(), "Lab.xml"},
        {Make<TSettingUpdate>(), "Update.xml"},
        {Make<TSettingUserData>(), nullptr},
        {Make<TSettingOrderProcess>(), nullptr},
        {Make<TSettingHistories>(), nullptr},
        {Make<TSettingOrderTemplate>(), nullptr},
        {Make<TSettingExportTemplate>(), nullptr},
        {Make<TSettingFtpBarcode>(), nullptr,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ftp.Barcode><FTPAccess><Server>ftps://ftp.lab.example</Server>"
         "<User>foto</User><Password>geheim</Password><KeepAliveSecs>30</KeepAliveSecs><Enabled>True</Enabled>"
         "</FTPAccess></ftp.Barcode>\n"},
    };
    return List;
}

// The tag after the settings files.
size_t ColorMapTag() { return Bindings().size(); }

// A name that the file's mask finds also once the defaults have added the
// setup type to it (the start's lookup retries a required file that it
// does not find, 250 ms a try).
QString FileOf(const TQLSetting& ASetting)
{
    return ASetting.Path() + ASetting.Prefix() + ASetting.Name() + ASetting.PostFix() + QStringLiteral(".Standard.xml");
}

void ClearStartupLogs()
{
    QLAppl->StartupSystemError()->Clear();
    QLAppl->StartupError()->Clear();
    QLAppl->StartupWarning()->Clear();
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
    std::vector<QByteArray> Seeds;
    for (size_t I = 0; I < Bindings().size(); ++I) {
        const TBinding& B = Bindings()[I];
        if (B.DemoSource) {
            const QString Source = FxFuzz::SourceFile(QStringLiteral("demo/sources/") + QLatin1String(B.DemoSource));
            Seeds.push_back(FxFuzz::Tagged(uint8_t(I), FxFuzz::ReadFile(Source)));
            continue;
        }
        if (B.Text) {
            Seeds.push_back(FxFuzz::Tagged(uint8_t(I), B.Text));
            continue;
        }
        TQLXMLLog Log;
        const auto S = B.New(&Log);
        QDir().mkpath(S->Path());
        QFile::remove(FileOf(*S));
        S->Initialize(S->ExecuteMode());
        S->Save();
        Seeds.push_back(FxFuzz::Tagged(uint8_t(I), FxFuzz::ReadFile(FileOf(*S))));
        QFile::remove(FileOf(*S));
    }
    Seeds.push_back(FxFuzz::Tagged(uint8_t(ColorMapTag()),
                                   FxFuzz::ReadFile(FxFuzz::SourceFile(QStringLiteral("demo/sources/ColorMap.xml")))));
    ClearStartupLogs();
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    if (ASize < 1)
        return 0;
    const QByteArray Bytes(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    const size_t Tag = AData[0] % (Bindings().size() + 1);
    if (Tag == ColorMapTag()) {
        TQLXMLLog Warnings;
        try {
            LoadColorMap(FxFuzz::ScratchFile(Bytes, QStringLiteral("ColorMap.xml")), &Warnings);
        } catch (const Exception&) {
        }
        return 0;
    }
    TQLXMLLog Log;
    const auto S = Bindings()[Tag].New(&Log);
    QDir().mkpath(S->Path());
    FxFuzz::WriteFile(FileOf(*S), Bytes);
    S->Initialize(S->ExecuteMode());
    if (S->Mode() == smReadWrite)
        try {
            S->Save();
        } catch (const Exception&) {
        }
    ClearStartupLogs();
    return 0;
}
