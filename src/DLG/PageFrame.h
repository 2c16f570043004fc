#pragma once
// One property page of a page dialog: it reads its data in Init, shows it in
// its refresh steps, validates in Check, writes back in Done, and tells the
// dialog through DataChanged whenever the user changed something.
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include <QFrame>
#include <functional>

class TQLPanel;
class TfrmPageFrame;

using TPageFrameEvent = std::function<void(QObject* Sender)>;

class TfrmPageFrame : public QFrame, public TQLUpdateOwner<TfrmPageFrame> {
    Q_OBJECT
public:
    explicit TfrmPageFrame(QWidget* AOwner = nullptr);
    ~TfrmPageFrame() override;

    // The frame's own refresh dispatcher is UpdateHandler(); Upd(...)
    // requests its steps.
    const TPageFrameEvent& OnDataChanged() const { return FOnDataChanged; }
    void SetOnDataChanged(const TPageFrameEvent& AValue) { FOnDataChanged = AValue; }
    // Whether the frame's tab takes part in the dialog.
    bool CanVisible() const { return FCanVisible; }
    void SetCanVisible(bool AValue) { FCanVisible = AValue; }
    // Whether the frame's page may be switched to.
    bool CanActivate() { return GetCanActivate(); }

    virtual bool GetCanActivate() { return true; }
    // Refresh step at sort key 0; requests updButtons.
    virtual void updMain();
    // Refresh step at sort key 999.
    virtual void updButtons() {}
    virtual bool Check() { return true; }
    virtual void Init() {}
    virtual void Done() {}
    // The frame's page became the active one: runs updMain.
    virtual void Activate();

    // Calls OnDataChanged with the frame as sender.
    void DataChanged();

    // The background that fills the frame; the frame's controls go on it.
    TQLPanel* pBackground = nullptr;

private:
    TPageFrameEvent FOnDataChanged;
    bool FCanVisible = true;
};
