#pragma once
// The progress dialog with the remaining time, the counter, the file that is
// being worked on and its picture. The program keeps one from the start for
// picture runs that want it.
#include "DLG/CustomProgressDLG.h"

class QLabel;
class QProgressBar;

class TdlgPictureProgress : public TdlgCustomProgress {
    Q_OBJECT
public:
    explicit TdlgPictureProgress(QWidget* AOwner = nullptr);

    void TaskStarted(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskProgress(TQLCustomTask* ATask, const QString& AMsg) override;
    void TaskCustom(TQLCustomTask* ATask, const QString& AMsg) override;

    // "mm:ss" of a remaining time in seconds.
    static QString TimeText(double ASeconds);
    // The full name, as lFileName shows it shortened in the middle.
    const QString& FileName() const { return FFileName; }

    QLabel* Image1 = nullptr;
    QLabel* lTime = nullptr;
    QLabel* lFileName = nullptr;
    QLabel* lCount = nullptr;
    QLabel* lMessage1 = nullptr;
    QProgressBar* AdvProgressBar1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void SetFileName(const QString& AValue);
    QString FFileName;
};
