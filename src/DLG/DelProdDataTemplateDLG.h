#pragma once
// Marks product templates for deletion; the caller deletes what comes back.
#include "DLG/FotavexDLG.h"
#include <QStringList>

class QLabel;
class QListWidget;

class TdlgDelProdDataTemplate : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgDelProdDataTemplate(QWidget* AOwner = nullptr);

    // Before Execute the names offered; after OK the marked ones, in list order.
    QStringList& List() { return FList; }

    void InitDialog() override;
    void ApplyDialog() override;
    void updMain() override;

    QLabel* Label1 = nullptr;
    QListWidget* cxListBox1 = nullptr;

private:
    QStringList FList;
};
