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
#include "Settings/Template.h"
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

using TFill = std::function<void(TQLSetting&)>;

struct TBinding {
    TFactory New;
    // The seed: the demo folder's source of this file, else this text, else
    // what the binding saves after Fill (lists of more than one entry, so
    // that the reader's loops run more than once).
    const char* DemoSource = nullptr;
    const char* Text = nullptr;
    TFill Fill = nullptr;
};

template <class T>
TFill Filled(void (*AFill)(T&))
{
    return [AFill](TQLSetting& ASetting) { AFill(static_cast<T&>(ASetting)); };
}

void FillUserData(TSettingUserData& S)
{
    S.SetPhotographerID(QStringLiteral("F-0042"));
    S.SetPhotographerName(QStringLiteral("Atelier Sonnenschein"));
    S.SetUploadServer(QStringLiteral("upload.lab.example"));
    S.SetUploadUser(QStringLiteral("foto"));
    S.SetCopyRightText(QStringLiteral("© Atelier"));
    S.ProductClassDefaultList() << QStringLiteral("Bilder") << QStringLiteral("Kalender")
                                << QStringLiteral("Tassen");
}

void FillOrderProcess(TSettingOrderProcess& S)
{
    S.New(QStringLiteral("2026-12-0042"));
    S.Activate(QStringLiteral("2026-12-0043"));
    S.New(QStringLiteral("2026-12-0044"));
}

void FillHistories(TSettingHistories& S)
{
    for (TFXHistory* H : {S.Project(), S.ProjectImport(), S.ProjectExport(), S.ExportTemplateOutputFolder(),
                          S.ExportTemplateExecuteCommand(), S.OrderExternFolder(), S.OrderExternCommand(),
                          S.OrderPDFFolder()}) {
        H->Add(QStringLiteral("/home/foto/Projekte/Eins"));
        H->Add(QStringLiteral("/home/foto/Projekte/Zwei"));
    }
}

void FillTemplates(TTemplateList& AList, const QStringList& ANames)
{
    for (const QString& Name : ANames)
        AList.Add()->SetName(Name);
    static_cast<TTemplate*>(AList.Items(1))->SetIsDefault(true);
}

void FillOrderTemplates(TSettingOrderTemplate& S)
{
    FillTemplates(*S.OrderTemplateList(), {QStringLiteral("Standard"), QStringLiteral("Online-Shop")});
}

void FillExportTemplates(TSettingExportTemplate& S)
{
    FillTemplates(*S.ExportTemplateList(), {QStringLiteral("Web"), QStringLiteral("Archiv")});
    S.ExportTemplateList()->GetExportTemplate(0)->SetPoseFilterInclude(QStringLiteral("1,2"));
    S.ExportTemplateList()->GetExportTemplate(1)->SetExecuteCommand(QStringLiteral("/usr/bin/true"));
}

const std::vector<TBinding>& Bindings()
{
    static const std::vector<TBinding> List = {
        {Make<TSettingSystem>(), "System.xml"},
        {Make<TSettingExtensions>(), "Extensions.xml"},
        {Make<TSettingLab>(), "Lab.xml"},
        {Make<TSettingUpdate>(), "Update.xml"},
        {Make<TSettingUserData>(), nullptr, nullptr, Filled(&FillUserData)},
        {Make<TSettingOrderProcess>(), nullptr, nullptr, Filled(&FillOrderProcess)},
        {Make<TSettingHistories>(), nullptr, nullptr, Filled(&FillHistories)},
        {Make<TSettingOrderTemplate>(), nullptr, nullptr, Filled(&FillOrderTemplates)},
        {Make<TSettingExportTemplate>(), nullptr, nullptr, Filled(&FillExportTemplates)},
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
        if (B.Fill)
            B.Fill(*S);
        S->Save();
        // The name the save chose, which need not be the one the reader
        // below is given.
        const QByteArray Saved = FxFuzz::ReadFile(S->FileName());
        if (Saved.isEmpty())
            throw Exception(QStringLiteral("%1 saved nothing to \"%2\"").arg(S->ClassName(), S->FileName()));
        Seeds.push_back(FxFuzz::Tagged(uint8_t(I), Saved));
        QFile::remove(S->FileName());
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
