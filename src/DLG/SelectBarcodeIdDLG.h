#pragma once
// Picks one person of the project's barcode-project data: the groups with
// their persons as a tree; OK only while a person (not a group) is chosen.
#include "DLG/FotavexDLG.h"
#include "Data/XMLFXBarcodeProjectV2.h"

class QTreeWidget;

class TdlgSelectBarcodeID : public TdlgFotavex {
    Q_OBJECT
public:
    using IXMLFXBarcodeProject = XMLFXBarcodeProjectV2::IXMLFXBarcodeProject;

    explicit TdlgSelectBarcodeID(QWidget* AOwner = nullptr);
    ~TdlgSelectBarcodeID() override;

    IXMLFXBarcodeProject* BarcodeProject() const { return FBarcodeProject; }
    void SetBarcodeProject(IXMLFXBarcodeProject* AValue) { FBarcodeProject = AValue; }
    // The chosen person's PerID (in: the one to focus).
    const QString& BarcodeID() const { return FBarcodeID; }
    void SetBarcodeID(const QString& AValue) { FBarcodeID = AValue; }
    // The name of the chosen person's group, after OK.
    const QString& SelectedGroup() const { return FSelectedGroup; }

    bool CheckDialog() override;
    void InitDialog() override;
    void ApplyDialog() override;
    void updMain() override;

    // The text a person is listed by: "Name, Vorname", or by its type.
    static QString PersonText(const XMLFXBarcodeProjectV2::IXMLPerson& APerson);

    // Column 0 the names, the hidden column 1 the PerID.
    QTreeWidget* cxTreeList1 = nullptr;

private:
    IXMLFXBarcodeProject* FBarcodeProject = nullptr;
    QString FBarcodeID;
    QString FSelectedGroup;
};

// The program's instance; created on first use.
TdlgSelectBarcodeID* dlgSelectBarcodeID();
