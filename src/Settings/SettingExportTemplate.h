#pragma once
// The photographer's export templates: the read-write settings file
// "ExportTemplateList" in the user-data folder.
#include "QLib/QLib4/Common/QLib4Application.h"
#include "Settings/ExportTemplate.h"
#include <memory>

class TSettingExportTemplate : public TQLSetting {
public:
    TSettingExportTemplate(const QString& AApplName, TQLLog* ALog);
    ~TSettingExportTemplate() override;

    TExportTemplateList* ExportTemplateList() const { return FExportTemplateList.get(); }

protected:
    // The first value that fails to read ends the reading; the templates
    // read before stay. The file is then kept as it is on disk: saving the
    // shorter list over it would lose every template after the failure.
    void ReadXML(TQLXMLNode ARoot) override;
    void WriteXML(TQLXMLNode ARoot) override;
    // After such a failed read: raises when the list differs from what was read.
    void CheckNotWritten() const override;

private:
    QByteArray ListText() const;

    std::unique_ptr<TExportTemplateList> FExportTemplateList;
    // The list as read when the read failed; empty otherwise.
    QByteArray FReadListText;
};
