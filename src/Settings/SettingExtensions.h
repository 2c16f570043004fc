#pragma once
// The lab's installation switches ("Extensions", one file per setup type,
// read only): its own mode, export and selection-page features, disc
// orders, the order page's access code request and the preferred customers.
#include "QLib/QLib4/Common/QLib4Application.h"
#include <QStringList>
#include <vector>

struct TCustomerData {
    int32_t ID = 0;
    QString Key;
    QString Name;
};
using TCustomerList = std::vector<TCustomerData>;

class TSettingExtensions : public TQLSetting {
public:
    TSettingExtensions(const QString& AApplName, TQLLog* ALog);

    // The setup type whose file is read; the application sets it before loading.
    const QString& SetupTyp() const { return FSetupTyp; }
    void SetSetupTyp(const QString& AValue) { FSetupTyp = AValue; }

    const QString& CustomerPath() const { return FCustomerPath; }
    const QString& VeskImportPath() const { return FVeskImportPath; }
    bool ObsoletAutoImport() const { return FObsoletAutoImport; }
    bool EnabledExportFilter() const { return FEnabledExportFilter; }
    bool EnabledToolBarCustomizing() const { return FEnabledToolBarCustomizing; }
    // MiB per disc folder.
    int32_t MaxOrderCDSize() const { return FMaxOrderCDSize; }
    bool DeleteOrder() const { return FDeleteOrder; }
    bool PasswordNeed() const { return FPasswordNeed; }

    const TCustomerList& PrefCustomerList() const { return FPrefCustomerList; }
    int PrefCustomerCount() const { return int(FPrefCustomerList.size()); }
    TCustomerData GetPrefCustomer(int AIndex) const { return FPrefCustomerList.at(size_t(AIndex)); }
    // One line per customer: the ID with at least six digits, two blanks, the name.
    const QStringList& PrefCustomerStrings() const { return FPrefCustomerStrings; }
    // The highest index with that ID; -1 when none.
    int IndexOfPrefCustomer(int32_t AID) const;
    // The highest index with that key, compared without regard to case; -1 when none.
    int IndexOfPrefCustomerByKey(const QString& AKey) const;

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;

private:
    QString FSetupTyp;
    QString FCustomerPath;
    QString FVeskImportPath;
    bool FObsoletAutoImport = false;
    bool FEnabledExportFilter = false;
    bool FEnabledToolBarCustomizing = false;
    int32_t FMaxOrderCDSize = 600;
    bool FDeleteOrder = true;
    bool FPasswordNeed = false;
    TCustomerList FPrefCustomerList;
    QStringList FPrefCustomerStrings;
};
