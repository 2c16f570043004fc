#pragma once
// The most-recently-used lists of the dialogs (project files, import and
// export folders, export and order outputs and commands), kept in the
// read-write settings file "Histories" in the user-data folder.
#include "QLib/QLib4/Common/QLib4Application.h"
#include <QStringList>
#include <memory>

class TFXHistory {
public:
    TFXHistory() = default;

    int32_t MaxCount() const { return FMaxCount; }
    // Stores the value and trims the list to it.
    void SetMaxCount(int32_t AValue);
    int Count() const { return int(FList.size()); }
    // Index 0 is the most recent entry.
    QString Items(int AIndex) const { return FList.at(AIndex); }

    // Puts a non-empty text at the top; an entry equal without regard to
    // case goes, so the new spelling replaces it.
    void Add(const QString& AText);
    // One history element: attribute "MaxCount", "Item" children newest
    // first. A null node gives an empty list with MaxCount 10.
    void Load(const TQLXMLNode& ANode);
    void Save(TQLXMLNode ANode) const;

private:
    void Trim();

    int32_t FMaxCount = 10;
    QStringList FList;
};

class TSettingHistories : public TQLSetting {
public:
    TSettingHistories(const QString& AApplName, TQLLog* ALog);

    TFXHistory* Project() const { return FProject.get(); }
    TFXHistory* ProjectImport() const { return FProjectImport.get(); }
    TFXHistory* ProjectExport() const { return FProjectExport.get(); }
    TFXHistory* ExportTemplateOutputFolder() const { return FExportTemplateOutputFolder.get(); }
    TFXHistory* ExportTemplateExecuteCommand() const { return FExportTemplateExecuteCommand.get(); }
    TFXHistory* OrderExternFolder() const { return FOrderExternFolder.get(); }
    TFXHistory* OrderExternCommand() const { return FOrderExternCommand.get(); }
    TFXHistory* OrderPDFFolder() const { return FOrderPDFFolder.get(); }

protected:
    void ReadXML(TQLXMLNode ARoot) override;
    void WriteXML(TQLXMLNode ARoot) override;

private:
    std::unique_ptr<TFXHistory> FProject = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FProjectImport = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FProjectExport = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FExportTemplateOutputFolder = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FExportTemplateExecuteCommand = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FOrderExternFolder = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FOrderExternCommand = std::make_unique<TFXHistory>();
    std::unique_ptr<TFXHistory> FOrderPDFFolder = std::make_unique<TFXHistory>();
};
