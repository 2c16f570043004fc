#pragma once
// The price of the "Cash" product for every group that ordered it. The
// grid works on a copy of the project's list; only Done writes it back, so
// a cancelled wizard leaves the project as it was.
#include "Data/QSRoot.h"
#include "Platform/ElidedCaption.h"
#include "QLib/QLib4/Common/QLCustomFrame4.h"

#include <QStyledItemDelegate>
#include <vector>

class QLabel;
class QTableWidget;
class TProject;

namespace PrepareUpload {
// The lab's own installation: prices and dates are not the lab's concern.
bool LaborApplMode();
// Builds a one-column grid whose row headers carry the captions: Enter and
// Tab move on to the next row's value.
QTableWidget* MakeVerticalGrid(QWidget* AParent);
// Enter in a row's editor takes the value and moves on, as Tab does.
class TNextOnEnterDelegate : public TElidingDelegate {
public:
    using TElidingDelegate::TElidingDelegate;

protected:
    bool eventFilter(QObject* AEditor, QEvent* AEvent) override;
};
// The caption of a group row: "* " marks a mandatory value, not in lab mode.
QString RowCaption(const QString& AGroupName);
}

class TfrmCashList : public TQLCustomFrame4 {
    Q_OBJECT
public:
    explicit TfrmCashList(QWidget* AOwner = nullptr);

    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue);
    const std::vector<TCashRec>& CashPrizeList() const { return FCashPrizeList; }

    void DoUpdateMain() override;
    bool Check() override;
    void Done();

    // The row's text as the photographer typed it: "€" and blanks go,
    // either separator is the decimal one. Raises on anything else.
    void cxVerticalGrid1Edited(int ARow, const QString& AText);
    // The price as the grid shows it: "12,50 €".
    static QString FormatPrize(double APrize);

    QTableWidget* cxVerticalGrid1 = nullptr;
    QLabel* lMandatory = nullptr;

private:
    void WriteValues();
    void Msg1400();

    TProject* FProject = nullptr;
    std::vector<TCashRec> FCashPrizeList;
};
