#pragma once
// "Posenliste": the poses of the picture selection (name, active flag,
// order) with the key each active pose answers to. The leading fixed poses
// (those the order form needs) cannot be renamed, unticked, deleted or
// moved; for online-shop orders only ticking and the order can change.
//
// Each row remembers the pose it came from, so a renamed pose keeps its
// corrections, crop frame and the pictures that point at it; only rows the
// photographer added make new poses, and only poses no row keeps are
// deleted. After every run (OK or Cancel) a standard selection's pose list
// is written as the default for new projects.
#include "DLG/FXListDLG.h"

class QCheckBox;
class TInputList;
class TPoseList;

namespace PoseListDLG {
// The nine text colours of the poses, by key modulo 9.
QColor PoseColor(int AKey);
}

class TdlgPoseList : public TdlgFXList {
    Q_OBJECT
public:
    enum TColumn { colName = 0, colKey = 1 };
    // The pose a row came from (its id), on the name item; 0 for a new row.
    static constexpr int PoseIDRole = Qt::UserRole + 1;

    explicit TdlgPoseList(QWidget* AOwner = nullptr);
    ~TdlgPoseList() override;

    TInputList* InputList() const { return FInputList; }
    void SetInputList(TInputList* AValue) { FInputList = AValue; }
    int32_t FixObjectCount() const { return FFixObjectCount; }
    // The key of ARow: 0, 1, 2 ... for ticked rows in order, -1 otherwise.
    int Key(int ARow) const;

    void InitDialog() override;
    void ApplyDialog() override;
    void FinishDialog() override;
    void updMain() override;
    void updButtons() override;
    void updList() override;
    void updPoseKeys();
    bool PaintCell(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

    QCheckBox* cbSaveDefault = nullptr;

protected:
    void InitNewNode(int ARow) override;
    void AfterPaste(int ARow) override;
    void BeforeEdit() override;
    bool CanEditRow(int ARow) const override;
    QList<QStandardItem*> MakeRow(const QVariantList& AValues) const override;

private:
    TPoseList* PoseList() const;
    bool EditableKind() const;
    bool OnlineShopKind() const;
    void RowChanged(QStandardItem* AItem);

    TInputList* FInputList = nullptr;
    int32_t FFixObjectCount = 0;
    bool FIgnoreChanges = false;
};

// The program's one instance.
TdlgPoseList* dlgPoseList();
