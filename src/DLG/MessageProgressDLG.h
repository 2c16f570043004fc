#pragma once
// The progress dialog of the program's long operations: the running steps as
// a list (done, current with its details, still to do), a turning symbol
// while the work goes on, and message steps that wait for the user.
#include "DLG/CustomProgressDLG.h"
#include <QTimer>

class QLabel;
class TQHTMLabel;

// A ring of segments of which one after the other lights up while enabled.
class TCircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit TCircularProgress(QWidget* AParent = nullptr);
    bool Turning() const { return FTimer.isActive(); }
    void SetTurning(bool AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QTimer FTimer;
    int FPosition = 0;
};

// What the step list remembers between two reports.
struct TStepListState {
    int32_t TopLevel = 0;                 // the level whose tasks are the steps
    int32_t MaxLevel = 0;                 // deepest level seen under the current step
    TQLCustomTask* MaxLevelTask = nullptr;  // the step MaxLevel counts for
    bool MsgOnMaxLevel = false;           // the extra message line is counted
};

// The label markup of the step list for a report of ATask with the text
// AMsg; empty for no task. Task names and texts are inserted as plain text.
QString BuildStepList(TStepListState& AState, TQLCustomTask* ATask, const QString& AMsg);

class TdlgMessageProgress : public TdlgCustomProgress {
    Q_OBJECT
public:
    explicit TdlgMessageProgress(QWidget* AOwner = nullptr);

    // ATopLevel 0: the root task is the one step of the list; 1: the root's
    // children are the steps.
    bool Execute(TQLCustomTask* ATask, int32_t ATopLevel);
    const TStepListState& StepListState() const { return FState; }

    void Start() override;
    void TaskStarted(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskOpend(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskProgress(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskEnded(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskWait(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskMessage(TQLCustomTask* ATask, const QString& AMsg) override;

    TQLPanel* Shader1 = nullptr;
    TQLPanel* Shader2 = nullptr;
    TCircularProgress* AdvCircularProgress1 = nullptr;
    QLabel* Image1 = nullptr;
    TQHTMLabel* HTMLabel1 = nullptr;

private:
    void ShowStepList(TQLCustomTask* ATask, const QString& AMsg);
    void ShowMessageStep();
    void EndMessageStep();

    TStepListState FState;
};
