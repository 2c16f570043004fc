#include "QLib/QLib4/Common/QLCustomDialog4.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/LabelMarkup.h"
#include <QFont>
#include <QShowEvent>

TQLCustomDialog4::TQLCustomDialog4(QWidget* AOwner)
    : QDialog(AOwner)
{
    setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Tahoma")), 8));
    RegisterUpd(&TQLCustomDialog4::UpdateMain, 0);
    RegisterUpd(&TQLCustomDialog4::DoUpdateMain, 999);
}

TQLCustomDialog4::~TQLCustomDialog4() = default;

void TQLCustomDialog4::UpdateMain()
{
    Upd(&TQLCustomDialog4::DoUpdateMain);
}

void TQLCustomDialog4::Change()
{
    Upd(&TQLCustomDialog4::DoUpdateMain);
}

bool TQLCustomDialog4::Execute()
{
    bool result = false;
    try {
        // FinishDialog runs after every run, also after a failing step; its
        // own error then wins, as the later one.
        try {
            if (SkipDialog()) {
                result = true;
            } else {
                InitDialog();
                setResult(mrNone);
                exec();
                if (ModalResult() == FDefaultModalResult) {
                    ApplyDialog();
                    result = true;
                }
            }
        } catch (...) {
            FinishDialog();
            throw;
        }
        FinishDialog();
    } catch (...) {
        // Execute runs from event handlers: whatever a hook throws, also a
        // library's std::exception, ends here and not inside Qt.
        AppExceptionHandler::HandleCurrent();
        return false;
    }
    return result;
}

void TQLCustomDialog4::done(int AResult)
{
    try {
        if (AResult == FDefaultModalResult && !CheckDialog())
            return;
    } catch (...) {
        // A check that fails refuses the close.
        AppExceptionHandler::HandleCurrent();
        return;
    }
    QDialog::done(AResult);
}

void TQLCustomDialog4::reject()
{
    done(CancelResult());
}

void TQLCustomDialog4::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    if (AEvent->spontaneous())
        return;
    try {
        Upd(&TQLCustomDialog4::UpdateMain);
    } catch (...) {
        AppExceptionHandler::HandleCurrent();
    }
}
