#pragma once
// Creates or edits one person of the project's barcode-project data: its
// group by name (a new name makes a new group, a name that differs only in
// letter case finds the existing one) and the person's address fields. The
// XML changes in memory on OK only; it is stored with the project.
#include "DLG/FotavexDLG.h"
#include "Data/XMLFXBarcodeProjectV2.h"

class QFormLayout;
class QLineEdit;

class TdlgBarcodeData : public TdlgFotavex {
    Q_OBJECT
public:
    using IXMLFXBarcodeProject = XMLFXBarcodeProjectV2::IXMLFXBarcodeProject;

    explicit TdlgBarcodeData(QWidget* AOwner = nullptr);
    ~TdlgBarcodeData() override;

    IXMLFXBarcodeProject* BarcodeProject() const { return FBarcodeProject; }
    void SetBarcodeProject(IXMLFXBarcodeProject* AValue) { FBarcodeProject = AValue; }
    // The person's PerID; empty for a new person, the new PerID after OK.
    const QString& PersonID() const { return FPersonID; }
    void SetPersonID(const QString& AValue) { FPersonID = AValue; }

    bool CheckDialog() override { return true; }
    void InitDialog() override;
    void ApplyDialog() override;
    void updMain() override;

    QFormLayout* vgPersonData = nullptr;
    QLineEdit* erGruppe = nullptr;
    QLineEdit* erAnrede = nullptr;
    QLineEdit* erTitel = nullptr;
    QLineEdit* erName = nullptr;
    QLineEdit* erVorname = nullptr;
    QLineEdit* erStrasse = nullptr;
    QLineEdit* erPLZ = nullptr;
    QLineEdit* erOrt = nullptr;
    QLineEdit* erGebDatum = nullptr;
    QLineEdit* erSchuelerNr = nullptr;
    QLineEdit* erSonstiges = nullptr;

private:
    IXMLFXBarcodeProject* FBarcodeProject = nullptr;
    QString FPersonID;
};

// The program's instance; created on first use.
TdlgBarcodeData* dlgBarcodeData();
