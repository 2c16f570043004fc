#pragma once
// The base of every modal dialog: a refresh dispatcher of its own and a fixed
// run of hooks around the modal loop (SkipDialog, InitDialog, the loop,
// ApplyDialog after acceptance, FinishDialog always), with CheckDialog as the
// veto against closing with the accepted result.
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include <QDialog>

class TQLCustomDialog4 : public QDialog, public TQLUpdateOwner<TQLCustomDialog4> {
    Q_OBJECT
public:
    explicit TQLCustomDialog4(QWidget* AOwner = nullptr);
    ~TQLCustomDialog4() override;

    // Runs the dialog; true when it closed with the accepted result and the
    // input was taken over. Errors are shown and give false.
    bool Execute();

    // The result that counts as accepted (mrOk unless changed).
    TModalResult DefaultModalResult() const { return FDefaultModalResult; }
    void SetDefaultModalResult(TModalResult AValue) { FDefaultModalResult = AValue; }
    // The result of the last (or running) modal loop.
    TModalResult ModalResult() const { return static_cast<TModalResult>(result()); }
    // Closes the running modal loop with AValue, unless the close is refused.
    void SetModalResult(TModalResult AValue) { done(AValue); }

    // Requests DoUpdateMain.
    void Change();

    // Closing with the accepted result asks CheckDialog first.
    void done(int AResult) override;
    // Escape and the window's close button.
    void reject() override;

    // Refresh method run when the dialog is shown; requests DoUpdateMain.
    virtual void UpdateMain();
    // The dialog's main refresh method; it runs after every other refresh
    // method of the same pass.
    virtual void DoUpdateMain() {}
    // True when Execute may end at once without showing the dialog.
    virtual bool SkipDialog() { return false; }
    // Prepares the dialog before it is shown.
    virtual void InitDialog() {}
    // Takes the input over after acceptance.
    virtual void ApplyDialog() {}
    // Runs after every run.
    virtual void FinishDialog() {}
    // Whether the dialog may close with the accepted result.
    virtual bool CheckDialog() { return true; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    // The result Escape and the close button give.
    virtual TModalResult CancelResult() const { return mrCancel; }

private:
    TModalResult FDefaultModalResult = mrOk;
};
