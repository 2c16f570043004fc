#pragma once
// "Gruppenliste": the group names of the picture selection and the current
// group. Groups are not moved here: the list keeps the order in which they
// were made.
#include "DLG/FXListDLG.h"

class TStringList;

class QLabel;

class TdlgGroupList : public TdlgFXList {
    Q_OBJECT
public:
    explicit TdlgGroupList(QWidget* AOwner = nullptr);

    // The current group; -1 for none. After OK: the focused row.
    int32_t ActiveIndex() const { return FActiveIndex; }
    void SetActiveIndex(int32_t AValue) { FActiveIndex = AValue; }
    // The group names (not owned); rewritten on OK.
    TStringList* GroupList() const { return FGroupList; }
    void SetGroupList(TStringList* AValue) { FGroupList = AValue; }

    void InitDialog() override;
    void ApplyDialog() override;
    void updMain() override;
    void updButtons() override;

    // The band "Gruppen" above the name column.
    QLabel* lBand = nullptr;

protected:
    void InitNewNode(int ARow) override;
    void AfterPaste(int ARow) override;

private:
    int32_t FActiveIndex = -1;
    TStringList* FGroupList = nullptr;
};

// The program's one instance.
TdlgGroupList* dlgGroupList();
