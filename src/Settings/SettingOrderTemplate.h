#pragma once
// The photographer's order templates: the read-write settings file
// "OrderTemplateList" in the user-data folder. The list here only carries
// the templates between the file and the application's own copy.
#include "QLib/QLib4/Common/QLib4Application.h"
#include "Settings/OrderTemplate.h"
#include <memory>

class TSettingOrderTemplate : public TQLSetting {
public:
    TSettingOrderTemplate(const QString& AApplName, TQLLog* ALog);
    ~TSettingOrderTemplate() override;

    TOrderTemplateList* OrderTemplateList() const { return FOrderTemplateList.get(); }

protected:
    // Each value is read on its own: one that fails keeps the new
    // template's value.
    void ReadXML(TQLXMLNode ARoot) override;
    void WriteXML(TQLXMLNode ARoot) override;

private:
    std::unique_ptr<TOrderTemplateList> FOrderTemplateList;
};
