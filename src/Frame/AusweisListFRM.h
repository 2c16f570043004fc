#pragma once
// How long the ID cards of every group that ordered them are valid. Works
// on a copy of the project's list like the cash page.
#include "Data/QSRoot.h"
#include "QLib/QLib4/Common/QLCustomFrame4.h"

#include <vector>

class QDate;
class QLabel;
class QTableWidget;
class TProject;

class TfrmAusweisList : public TQLCustomFrame4 {
    Q_OBJECT
public:
    explicit TfrmAusweisList(QWidget* AOwner = nullptr);

    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue);
    const std::vector<TAusweisRec>& AusweisDateList() const { return FAusweisDateList; }

    void DoUpdateMain() override;
    bool Check() override;
    void Done();

    // The focused row's date from the editor; an unreadable one clears it.
    void erDatePropertiesEditValueChanged(const QDate& ADate);
    // The date of row ARow (an invalid date: none).
    void SetRowDate(int ARow, const QDate& ADate);

    QTableWidget* cxVerticalGrid1 = nullptr;
    QLabel* lMandatory = nullptr;

private:
    void WriteValues();
    void Msg1400();

    TProject* FProject = nullptr;
    std::vector<TAusweisRec> FAusweisDateList;
};
