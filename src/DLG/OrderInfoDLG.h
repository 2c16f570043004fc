#pragma once
// The two free texts of an order: one for the lab's production, one for its
// administration. The lab's order file takes lines of at most 70 characters,
// so the texts are cut on the way out of the dialog, never on the way in.
#include "DLG/FotavexDLG.h"

class QPlainTextEdit;

class TdlgOrderInfo : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgOrderInfo(QWidget* AOwner = nullptr);

    const QString& OrderInfo1() const { return FOrderInfo1; }
    void SetOrderInfo1(const QString& AValue) { FOrderInfo1 = AValue; }
    const QString& OrderInfo2() const { return FOrderInfo2; }
    void SetOrderInfo2(const QString& AValue) { FOrderInfo2 = AValue; }

    void InitDialog() override;
    void ApplyDialog() override;

    // Every non-empty line of AText in pieces of at most 70 characters,
    // each piece ended by CR LF; empty lines are dropped.
    static QString WrapOrderText(const QString& AText);

    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    QString FOrderInfo1;
    QString FOrderInfo2;
};
