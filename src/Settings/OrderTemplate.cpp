/*
 * Fills, checks and streams the settings for how a finished order goes to disc and what becomes of
 * its order sheet. A new template takes its values from the template environment; Load replaces
 * them with saved ones, field by field in the order in which Save wrote them. Load then ends with
 * CheckRecorder, which fits the stored recorder to the machine at hand. GetIsValid tests the mode
 * in force against the recorder handler, or against the folder and command on disk.
 */
#include "Settings/OrderTemplate.h"
#include "Platform/PrinterDefaults.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include <QDir>
#include <QFileInfo>

using namespace QLib4Classes;
using namespace OrderTemplate;
using QLib4IMAPIHandler::TQLIMAPIHandler;

const QStringList& OrderTemplate::OrderModeTexts()
{
    // The position in the list is the TOrderMode value: 0 for omIntern, 1 for omExtern.
    static const QStringList texts{QStringLiteral("Intern"), QStringLiteral("Extern")};
    return texts;
}

QL4_IMPLEMENT_CLASS(TOrderTemplate, TTemplate)
QL4_IMPLEMENT_CLASS(TOrderTemplateList, TTemplateList)

TOrderTemplate::TOrderTemplate()
{
    SetName(QStringLiteral("Neue Bestell Vorlage"));
    const ITemplateEnvironment& env = TemplateEnvironment();
    TQLIMAPIHandler* handler = env.IMAPIHandler();
    // A handler without recorders still gives omIntern; the device name then stays empty.
    FMode = handler ? omIntern : omExtern;
    if (handler && handler->RecorderCount() > 0)
        FInternDevice = handler->GetRecorder(0)->Name();
    SetExternFolder(env.DefaultCDOrderPath());
    QString printer;
    FPrintEnabled = Platform::CurrentPrinterName(printer);
    FPrintDevice = printer;
    SetPDFFolder(env.DefaultPDFArchivPath());
}

void TOrderTemplate::SetExternFolder(const QString& AValue) { FExternFolder = QLib4UtilsFiles::AddPathDelimiter(AValue); }
void TOrderTemplate::SetPDFFolder(const QString& AValue) { FPDFFolder = QLib4UtilsFiles::AddPathDelimiter(AValue); }

void TOrderTemplate::CheckRecorder()
{
    // Before the recorders were looked for, the check would turn every
    // "Intern" template into "Extern" on a machine that has a recorder.
    if (!TemplateEnvironment().RecordersKnown())
        return;
    TQLIMAPIHandler* handler = TemplateEnvironment().IMAPIHandler();
    if (!handler) {
        FMode = omExtern;
        FInternDevice.clear();
        FInternSpeed = 0;
        return;
    }
    // A recorder that is still there is kept, whatever the letter case of its name. With "Drive A"
    // and "Drive B" present, a stored "drive b" stays as it is, while "Drive C" becomes "Drive A"
    // below.
    for (int i = 0; i < handler->RecorderCount(); ++i)
        if (handler->GetRecorder(i)->Name().compare(FInternDevice, Qt::CaseInsensitive) == 0)
            return;
    if (handler->RecorderCount() > 0)
        FInternDevice = handler->GetRecorder(0)->Name();
}

bool TOrderTemplate::GetIsValid()
{
    TTemplate::GetIsValid();
    if (FMode == omIntern)
        return TemplateEnvironment().IMAPIHandler() != nullptr;
    // QDir takes an empty path as the working folder, which exists, so the empty case needs its
    // own test.
    if (FExternFolder.isEmpty() || !QDir(FExternFolder).exists())
        return false;
    return FExternCommand.isEmpty() || QFileInfo(FExternCommand).isFile();
}

void TOrderTemplate::Load(TQLReader& AReader)
{
    TTemplate::Load(AReader);
    (void)AReader.ReadByte();   // version
    // Any byte but 1 gives omIntern, so a stray 7 cannot become an undefined enum value.
    FMode = AReader.ReadByte() == omExtern ? omExtern : omIntern;
    FInternDevice = AReader.ReadString();
    FInternSpeed = AReader.ReadLongint();
    FExternFolder = AReader.ReadString();
    FExternExecute = AReader.ReadBoolean();
    FExternCommand = AReader.ReadString();
    FExternParameter = AReader.ReadString();
    FPrintEnabled = AReader.ReadBoolean();
    FPrintDevice = AReader.ReadString();
    FPDFEnabled = AReader.ReadBoolean();
    FPDFFolder = AReader.ReadString();
    FPreviewEnabled = AReader.ReadBoolean();
    CheckRecorder();
}

void TOrderTemplate::Save(TQLWriter& AWriter)
{
    TTemplate::Save(AWriter);
    // Load reads this version byte but does not use it. The fields carry no tags, so adding,
    // dropping or moving one makes older data unreadable unless Load starts to branch on the
    // version.
    AWriter.WriteByte(1);
    AWriter.WriteByte(FMode);
    AWriter.WriteString(FInternDevice);
    AWriter.WriteLongint(FInternSpeed);
    AWriter.WriteString(FExternFolder);
    AWriter.WriteBoolean(FExternExecute);
    AWriter.WriteString(FExternCommand);
    AWriter.WriteString(FExternParameter);
    AWriter.WriteBoolean(FPrintEnabled);
    AWriter.WriteString(FPrintDevice);
    AWriter.WriteBoolean(FPDFEnabled);
    AWriter.WriteString(FPDFFolder);
    AWriter.WriteBoolean(FPreviewEnabled);
}
