#pragma once
// Asked right after an order was activated: where the photographer goes on.
// The order is already in the order list then, so the window can only be
// left through one of its three answers; Escape and the window's close
// button do nothing.
#include <QDialog>

class QPushButton;
class TQHTMLabel;

class TdglOrderActivated : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrOpenProjectAdmin = 101;
    static constexpr int mrNewProject = 102;
    static constexpr int mrBackToProject = 103;

    explicit TdglOrderActivated(QWidget* AOwner = nullptr);

    // Shows the question modally; the answer's code (101, 102 or 103).
    int Execute();

    void reject() override {}

    TQHTMLabel* HTMLabel1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void AdvToolButton1Click(int ATag);
    bool FAnswered = false;
};
