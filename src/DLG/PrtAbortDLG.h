#pragma once
// The small window of a running print with its abort button. The program
// keeps one from the start; its user sets title, progress and status.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class TPrtAbort_DLG : public QDialog {
    Q_OBJECT
public:
    explicit TPrtAbort_DLG(QWidget* AOwner = nullptr);
    // The button's answer (mrAbort once it was pressed, else mrNone).
    int ModalResult() const { return FModalResult; }

    QWidget* Panel1 = nullptr;
    QLabel* lTitle = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lStatus = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    int FModalResult = 0;
};
