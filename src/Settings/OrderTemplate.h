#pragma once
// How a finished order leaves the computer on discs: burned by the program
// through a disc recorder, or written into a folder for an external burning
// program; and what happens with the order sheet (preview, print, PDF).
#include "Settings/Template.h"

namespace OrderTemplate {
enum TOrderMode : uint8_t { omIntern = 0, omExtern = 1 };
// "Intern", "Extern"
const QStringList& OrderModeTexts();
}

class TOrderTemplate : public TTemplate {
    QL4_CLASS(TOrderTemplate)
public:
    using TTemplate::Load;
    using TTemplate::Save;
    // The values of a new template come from the environment: the first
    // recorder, the default folders and the current printer.
    TOrderTemplate();

    OrderTemplate::TOrderMode Mode() const { return FMode; }
    void SetMode(OrderTemplate::TOrderMode AValue) { FMode = AValue; }
    const QString& InternDevice() const { return FInternDevice; }
    void SetInternDevice(const QString& AValue) { FInternDevice = AValue; }
    int32_t InternSpeed() const { return FInternSpeed; }
    void SetInternSpeed(int32_t AValue) { FInternSpeed = AValue; }
    const QString& ExternFolder() const { return FExternFolder; }
    void SetExternFolder(const QString& AValue);
    bool ExternExecute() const { return FExternExecute; }
    void SetExternExecute(bool AValue) { FExternExecute = AValue; }
    const QString& ExternCommand() const { return FExternCommand; }
    void SetExternCommand(const QString& AValue) { FExternCommand = AValue; }
    // "%Ordner%" stands for the order folder.
    const QString& ExternParameter() const { return FExternParameter; }
    void SetExternParameter(const QString& AValue) { FExternParameter = AValue; }
    bool PrintEnabled() const { return FPrintEnabled; }
    void SetPrintEnabled(bool AValue) { FPrintEnabled = AValue; }
    const QString& PrintDevice() const { return FPrintDevice; }
    void SetPrintDevice(const QString& AValue) { FPrintDevice = AValue; }
    bool PDFEnabled() const { return FPDFEnabled; }
    void SetPDFEnabled(bool AValue) { FPDFEnabled = AValue; }
    const QString& PDFFolder() const { return FPDFFolder; }
    void SetPDFFolder(const QString& AValue);
    bool PreviewEnabled() const { return FPreviewEnabled; }
    void SetPreviewEnabled(bool AValue) { FPreviewEnabled = AValue; }

    // After every read: a recorder that vanished is replaced by the first
    // one; without recorders the template becomes an external one.
    void CheckRecorder();

    void Load(QLib4Classes::TQLReader& AReader) override;
    void Save(QLib4Classes::TQLWriter& AWriter) override;

protected:
    bool GetIsValid() override;

private:
    OrderTemplate::TOrderMode FMode = OrderTemplate::omExtern;
    QString FInternDevice;
    int32_t FInternSpeed = 0;
    QString FExternFolder;
    bool FExternExecute = false;
    QString FExternCommand;
    QString FExternParameter;
    bool FPrintEnabled = false;
    QString FPrintDevice;
    bool FPDFEnabled = false;
    QString FPDFFolder;
    bool FPreviewEnabled = true;
};

class TOrderTemplateList : public TTemplateList {
    QL4_CLASS(TOrderTemplateList)
public:
    using TTemplateList::Load;
    using TTemplateList::Save;
    static const QLib4Classes::TQLClass* GetChildClass() { return TOrderTemplate::StaticClass(); }
    TOrderTemplate* GetOrderTemplate(int AIndex) { return static_cast<TOrderTemplate*>(Items(AIndex)); }
    TOrderTemplate* DefaultOrderTemplate() { return static_cast<TOrderTemplate*>(DefaultTemplate()); }
};
