#pragma once
// The base of every modal dialog: a refresh dispatcher of its own and a fixed
// run of hooks around the modal loop (SkipDialog, InitDialog, the loop,
// ApplyDialog after acceptance, FinishDialog always), with CheckDialog as the
// veto against closing with the accepted result.
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/QLib4/Tools/QLUpdateHandler.h"
#include <QDialog>
#include <memory>
#include <type_traits>

class TQLCustomDialog4 : public QDialog {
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

    TQLUpdateHandler* UpdateHandler() const { return FUpd.get(); }
    bool IsUpdating() const { return FUpd && FUpd->IsUpdating(); }
    void BeginUpdate();
    void EndUpdate();

    template <class M>
    void RegisterUpd(void (M::*AUpdateProc)(), int32_t ASort)
    {
        if (FUpd)
            FUpd->Register(Proc(AUpdateProc), ASort);
    }
    template <class... M>
    void Upd(void (M::*... AUpdateProcs)())
    {
        if (FUpd)
            FUpd->Update({Proc(AUpdateProcs)...});
    }
    void Upd(std::initializer_list<TUpdateProc> AUpdateList);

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

    template <class M>
    TUpdateProc Proc(void (M::*AMethod)())
    {
        static_assert(std::is_base_of_v<TQLCustomDialog4, M> || std::is_base_of_v<M, TQLCustomDialog4>,
                      "a refresh method of the dialog");
        return TUpdateProc(static_cast<M*>(this), AMethod);
    }

private:
    std::unique_ptr<TQLUpdateHandler> FUpd;
    TModalResult FDefaultModalResult = mrOk;
};
