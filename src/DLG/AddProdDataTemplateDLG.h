#pragma once
// Asks for the name under which the current compilations are kept as a
// template: a new name or one of the existing ones (which the order page
// then offers to overwrite). The name becomes part of a settings entry, so
// the characters no file name may hold are refused here, before OK.
#include "DLG/FotavexDLG.h"
#include <QStringList>

class QComboBox;
class QLabel;

class TdlgAddProdDataTemplate : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgAddProdDataTemplate(QWidget* AOwner = nullptr);

    // The names the combo box offers; the caller fills it before Execute.
    QStringList& GetList() { return FList; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }

    void InitDialog() override;
    void ApplyDialog() override;
    bool CheckDialog() override;
    void updMain() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cxComboBox1 = nullptr;

private:
    QStringList FList;
    QString FName;
};
