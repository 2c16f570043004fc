#pragma once
// Guards the order data when persons are added to a pose or moved into
// another one: per product compilation the combined order state of the
// moved persons ("Bild") is compared with that of the persons already in
// the pose ("Pose"). Persons that order nothing silently take the pose's
// orders; where they order something else, the photographer decides in the
// dialog, and cancelling refuses the add or move.
#include "DLG/FotavexDLG.h"
#include "Data/QSCommon.h"
#include <functional>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class TdlgCheckProductState : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgCheckProductState(QWidget* AOwner = nullptr);
    ~TdlgCheckProductState() override;

    // ASrcDataObject was just added below ADstDataObject.
    bool Execute(TDataObject* ASrcDataObject, TDataObject* ADstDataObject);
    // The objects are about to be moved into ADstDataObject.
    bool Execute(const std::vector<TDataObject*>& ASrcDataList, TDataObject* ADstDataObject);

    // The compilations to compare, in order; those of the destination's
    // project unless replaced (a data tree of tests has no product data).
    std::function<std::vector<const IQSProdCollect*>(TDataObject* ADst)> OnProdCollects;

    // The combined state of AObjects for one compilation: grayed when any is
    // grayed or checked and unchecked meet, else checked, unchecked, none.
    static TOrderState CombinedState(const std::vector<TDataObject*>& AObjects, int32_t AProdCollectID);

    bool CheckDialog() override;
    void ApplyDialog() override;
    void updMain() override;

    QLabel* lInfo = nullptr;
    QTreeWidget* cxTreeList1 = nullptr;
    enum TColumn { colPict = 0, colPose = 1, cxTreeList1Column3 = 2, cxTreeList1Column4 = 3 };

    // The row states (for the tree's check boxes and tests).
    static TOrderState RowState(const QTreeWidgetItem* AItem, int AColumn);

private:
    bool Run();
    void FillRows(const std::vector<const IQSProdCollect*>& ACollects);

    std::vector<TDataObject*> FSrcDataList;
    TDataObject* FDstDataObject = nullptr;
    int32_t FSrcCount = 0;
    bool FNewMode = false;
};

// The program's instance; created on first use.
TdlgCheckProductState* dlgCheckProductState();
