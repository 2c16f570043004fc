#pragma once
// Asks for the access code of the order page's edit mode. The dialog only
// collects the entry; comparing it is the page's business, and the entry is
// never logged or kept beyond the next run.
#include "DLG/FotavexDLG.h"

class QLineEdit;

class TdlgOrderPassword : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgOrderPassword(QWidget* AOwner = nullptr);

    const QString& Password() const { return FPassword; }

    void InitDialog() override;
    void ApplyDialog() override;

    QLineEdit* cxTextEdit1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    QString FPassword;
};
