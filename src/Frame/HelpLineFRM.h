#pragma once
// The page "Hilfslinien": which of the program's help lines are drawn over
// the picture, one checked row per help line with a drawing of it.
#include "DLG/ResetFrame.h"
#include "QLib/RTL/RtlStringList.h"
#include <memory>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

class TfrmHelpLine : public TfrmResetFrame {
    Q_OBJECT
public:
    explicit TfrmHelpLine(QWidget* AOwner = nullptr);
    ~TfrmHelpLine() override;

    // The names of the chosen help lines.
    TStringList* HelpLine() const { return FHelpLine.get(); }
    // Sets the current and the starting choice.
    void SetHelpLine(const TStringList* AValue);

    void updMain() override;
    void updButtons() override;
    void DoReset() override;
    void DoSetNull() override;

    QTreeView* cxTreeList1 = nullptr;
    QStandardItemModel* Model() const { return FModel; }

    static constexpr int colCheck = 0;
    static constexpr int colPreview = 1;
    static constexpr int colText = 2;

private:
    void cxTreeList1EditValueChanged(QStandardItem* AItem);

    QStandardItemModel* FModel = nullptr;
    std::unique_ptr<TStringList> FHelpLine;
    std::unique_ptr<TStringList> FDefaultHelpLine;
};
