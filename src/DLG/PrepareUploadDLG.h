#pragma once
// Before an order is activated: the data the ordered products need and the
// project does not hold yet (cash prices, ID-card dates, layout colours,
// overview texts, the class overview's background). Only the pages the
// order needs are shown, and the wizard is skipped when it needs none.
// Every page works on a copy; only OK writes the copies back, so
// "Abbrechen" leaves the project exactly as it was.
#include "QLib/QLib4/Common/QLAssistantDLG.h"

class QTabBar;
class TProject;
class TfrmAusweisList;
class TfrmCashList;
class TfrmGruppenbildText1;
class TfrmGruppenbildText2;
class TfrmKlassenspiegel;
class TfrmLayoutColor;
class TfrmSpecialCheck;

class TdlgPrepareUpload : public TQLAssistantDLG {
    Q_OBJECT
public:
    static constexpr int PageCount = 9;

    explicit TdlgPrepareUpload(QWidget* AOwner = nullptr);
    ~TdlgPrepareUpload() override;

    // The project to prepare; none: the application's open project.
    void SetProject(TProject* AValue) { FProject = AValue; }
    TProject* Project() const;

    void DoUpdateMain() override;
    bool SkipDialog() override;
    void InitDialog() override;
    void ApplyDialog() override;
    void UpdateButtons() override;
    bool IsPageVisible(int AIndex) override;

    TfrmCashList* frmCashList1 = nullptr;
    TfrmAusweisList* frmAusweisList1 = nullptr;
    TfrmLayoutColor* frmSAWLayoutColor = nullptr;
    TfrmLayoutColor* frmZMLayoutColor = nullptr;
    TfrmGruppenbildText1* frmGruppenbildText11 = nullptr;
    TfrmGruppenbildText2* frmGruppenbildText21 = nullptr;
    TfrmGruppenbildText2* frmGruppenbildText22 = nullptr;
    TfrmKlassenspiegel* frmKlassenspiegel = nullptr;
    TfrmSpecialCheck* frmSpecialCheck1 = nullptr;
    // The pages' tabs down the left, captions reading across: they show
    // where the wizard is, they do not navigate.
    QTabBar* AdvOfficeTabSet1 = nullptr;

private:
    void ShowPageExplication(int AIndex);
    TQLCustomFrame4* Frame(int AIndex) const;

    TProject* FProject = nullptr;
};
