#pragma once
// The texts the lab prints on group pictures and on the school and teacher
// overviews, with the overview's size. Each page edits a copy that Done
// writes into the project.
#include "Data/ProductDef.h"
#include "QLib/QLib4/Common/QLCustomFrame4.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TProject;

namespace GruppenbildText {
// The lab takes at most this many characters of such a text.
constexpr int MaxTextLength = 110;
// A one-line memo for such a text: it scrolls sideways and stops at the limit.
QPlainTextEdit* MakeTextMemo(QWidget* AParent);
}

class TfrmGruppenbildText1 : public TQLCustomFrame4 {
    Q_OBJECT
public:
    explicit TfrmGruppenbildText1(QWidget* AOwner = nullptr);

    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue);
    TGrpBildMode GrpBildMode() const { return FGrpBildMode; }
    const QString& Text() const { return FText; }

    void DoUpdateMain() override;
    bool Check() override;
    void Done();

    QLabel* lCaption = nullptr;
    QRadioButton* rbNein = nullptr;
    QRadioButton* rbJa = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

private:
    void UpdateState();
    void ModeClick(TGrpBildMode AMode);

    TProject* FProject = nullptr;
    TGrpBildMode FGrpBildMode = TGrpBildMode::gmNone;
    QString FText;
};

class TfrmGruppenbildText2 : public TQLCustomFrame4 {
    Q_OBJECT
public:
    TfrmGruppenbildText2(TProductKind AKind, QWidget* AOwner = nullptr);

    TProductKind ProductKind() const { return FProductKind; }
    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue);
    const TSchulspiegelRec& SchulspiegelRec() const { return FSchulspiegelRec; }

    void DoUpdateMain() override;
    bool Check() override;
    void Done();

    QLabel* lCaption = nullptr;
    QRadioButton* rbJa = nullptr;
    QRadioButton* rbNein = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QRadioButton* rbVarSize = nullptr;
    QRadioButton* rbFixSize = nullptr;
    QLineEdit* eWidth = nullptr;
    QLineEdit* eHeight = nullptr;
    // Where a refused size is explained, beside the edits.
    QLabel* lSizeMessage = nullptr;

private:
    void UpdateState();
    void SizeEdited(QLineEdit* AEdit, double& AValue);
    void SizeExit(QLineEdit* AEdit, double& AValue, double AMaxCm, const QString& ATooLarge);

    TProductKind FProductKind;
    TProject* FProject = nullptr;
    TSchulspiegelRec FSchulspiegelRec;
};
