#pragma once
// "Kundenvorgabe": the photographer's number and one customer of a list.
// OK needs both.
#include "DLG/FotavexDLG.h"
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

class TdlgChoiceCustomer : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgChoiceCustomer(QWidget* AOwner = nullptr);

    QString PhotographerID() const;
    void SetPhotographerID(const QString& AValue);
    // The list's lines; writing copies them.
    QStringList Strings() const;
    void SetStrings(const QStringList& AValue);
    // The selected line; -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int AValue);

    void updMain() override;
    bool CheckDialog() override;

    QLabel* lHint = nullptr;
    QLineEdit* ePhotographerID = nullptr;
    QListWidget* ListBox1 = nullptr;
};

// The program's one instance.
TdlgChoiceCustomer* dlgChoiceCustomer();
