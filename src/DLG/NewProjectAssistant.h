#pragma once
// The wizard that starts a new project: the kind of order, in the lab's
// own mode the source (the lab's barcode projects or a partner's order
// files), the school whose barcode project supplies the names, the address
// data, the lab services and whether the order is complete or one part of
// several. Nothing is created before OK: only then is the project made,
// filled and opened, and the picture selection reset for its number.
#include "DLG/FXAssistantDLG.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;
class TPropertyGrid;
namespace VeskImportData {
class TVeskImportData;
}

class TdlgNewProjectAssistant : public TdlgFXAssistant {
    Q_OBJECT
public:
    explicit TdlgNewProjectAssistant(QWidget* AOwner = nullptr);
    ~TdlgNewProjectAssistant() override;

    enum TPage { pgKind, pgVesk, pgAssign, pgData, pgService, pgPart };
    // Rows of the project data grid.
    int erName1 = -1, erName2 = -1, erStrasse = -1, erPLZ = -1, erOrt = -1, erANr = -1, erKNr = -1,
        erKolvarKNr = -1, erTaschenNr = -1;

    bool IsPageVisible(int AIndex) override;
    void updMain() override;
    void updPage() override;
    void InitDialog() override;
    void ApplyDialog() override;
    void FinishDialog() override;
    bool CheckDialog() override;

    void updKindPage();
    void updKindCheck();
    void updVeskPage();
    void updVeskCheck();
    void updAssignCheck();
    void updDataPage();
    void updDataCheck();
    void updServiceCheck();
    void updPartCheck();
    void updBarcodeButtons();

    // The partner order files below AFolder as "customer/order/file" rows.
    static QStringList VeskImportEntries(const QString& AFolder);
    // "%.6d" of a number, empty for anything else.
    static QString SixDigits(const QString& AText);

    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* BCProject() const { return FBCProject ? &*FBCProject : nullptr; }
    VeskImportData::TVeskImportData* VeskImport() const { return FVeskImportData.get(); }

    // Page "01"
    QGroupBox* gbImport = nullptr;
    QRadioButton* rbKolvarImport = nullptr;
    QRadioButton* rbVeskImport = nullptr;
    QCheckBox* cbNamenszuordnung = nullptr;
    QGroupBox* gbAuftragsart = nullptr;
    QRadioButton* rbStandardauftrag = nullptr;
    QRadioButton* rbOnlineshopKennwortkarte = nullptr;
    QRadioButton* rbOnlineshopProof = nullptr;
    QRadioButton* rbKennwortkarteVesk = nullptr;
    // Page "02"
    QLineEdit* eVeskFind = nullptr;
    QTreeView* tlVeskImport = nullptr;
    QStandardItemModel* FVeskModel = nullptr;
    QSortFilterProxyModel* FVeskProxy = nullptr;
    // Page "03"
    QLineEdit* eBarcodeFind = nullptr;
    QTreeView* grBarcode = nullptr;
    QStandardItemModel* FBarcodeModel = nullptr;
    QSortFilterProxyModel* FBarcodeProxy = nullptr;
    // Page "04"
    TPropertyGrid* vgProjectData = nullptr;
    // Page "05"
    QPushButton* bLabCorrection = nullptr;
    QPushButton* bLabRetusche = nullptr;
    QPushButton* bLabFreistellen = nullptr;
    // Page "06"
    QRadioButton* rbKomplettauftrag = nullptr;
    QRadioButton* rbTeilauftrag = nullptr;
    QWidget* pTeilauftrag = nullptr;
    QComboBox* cbTeilauftrag = nullptr;
    QComboBox* cbAnzahlTeilauftrag = nullptr;
    // Bottom bar
    QPushButton* bBCsave = nullptr;
    QPushButton* bBCprint = nullptr;

    void rbArtClick();
    void cbNamenszuordnungClick();
    void tlVeskImportSelectionChanged();
    void grBarcodeTableView1FocusedRecordChanged();
    void bBCprintClick();
    void bBCsaveClick();
    void vgProjectDataEdited(int ARow);
    void bLabServiceClick(QPushButton* AButton);
    void rbTeilauftragClick();
    // After each change of the barcode grid's find text, once the grid has
    // settled: groups open while something is looked for.
    void WMFindChanged();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void BuildKindPage();
    void BuildVeskPage();
    void BuildAssignPage();
    void BuildDataPage();
    void BuildServicePage();
    void BuildPartPage();
    void SetRowRequired(int ARow, bool ARequired);
    QString ButtonLine(const QString& AStart);
    void PlaceBarcodeButtons();

    QButtonGroup* FImportGroup = nullptr;
    QButtonGroup* FKindGroup = nullptr;
    QButtonGroup* FPartGroup = nullptr;
    QStringList FRowCaptions;
    std::optional<XMLFXBarcodeProjectV2::IXMLFXBarcodeProject> FBCProject;
    std::unique_ptr<VeskImportData::TVeskImportData> FVeskImportData;
};

namespace NewProjectAssistant {
// The program's one wizard, made on first use as a child of AMain; true
// when it made a project.
bool Execute(QWidget* AMain);
}
