#pragma once
// The base of every embeddable frame (a wizard page, a part of a window): it
// owns a refresh dispatcher and offers the hooks a wizard calls on its pages.
#include "QLib/QLib4/Tools/QLUpdateHandler.h"
#include <QFrame>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>

class TQLCustomFrame4 : public QFrame {
    Q_OBJECT
public:
    explicit TQLCustomFrame4(QWidget* AOwner = nullptr);
    ~TQLCustomFrame4() override;

    // The frame's text; a wizard shows it as the page title.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    // The explanation a wizard shows for the frame's page, one line per line.
    QString Description() const { return FDescription; }
    void SetDescription(const QString& AValue) { FDescription = AValue; }
    // The object the frame edits; what it is, the derived frame knows.
    void* Data() { return GetData(); }

    // Called by Change with the frame as sender.
    std::function<void(QObject* ASender)> OnChange;

    TQLUpdateHandler* UpdateHandler() const { return FUpd.get(); }
    bool IsUpdating() const { return FUpd && FUpd->IsUpdating(); }
    void BeginUpdate();
    void EndUpdate();

    // Registers and requests the frame's own refresh methods (of this class
    // or a derived one).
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
    void UpdateMain();
    // Tells OnChange that the frame's input changed.
    void Change();

    virtual void* GetData() { return nullptr; }
    virtual void SetData(void* AValue);
    // The frame's main refresh method.
    virtual void DoUpdateMain() {}
    // The frame's page becomes visible; AForward: the wizard moved towards
    // higher pages.
    virtual void ShowFrame(bool AForward);
    // The frame's page is left.
    virtual void HideFrame(bool AForward);
    // Whether the frame's page takes part in the wizard.
    virtual bool CanShowFrame() { return true; }
    // Whether the frame's input is complete.
    virtual bool Check() { return true; }

protected:
    template <class M>
    TUpdateProc Proc(void (M::*AMethod)())
    {
        static_assert(std::is_base_of_v<TQLCustomFrame4, M> || std::is_base_of_v<M, TQLCustomFrame4>,
                      "a refresh method of the frame");
        return TUpdateProc(static_cast<M*>(this), AMethod);
    }

private:
    std::unique_ptr<TQLUpdateHandler> FUpd;
    QString FCaption;
    QString FDescription;
};
