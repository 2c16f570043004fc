#pragma once
// The base of every embeddable frame (a wizard page, a part of a window): it
// owns a refresh dispatcher and offers the hooks a wizard calls on its pages.
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include <QFrame>
#include <QString>
#include <functional>

class TQLCustomFrame4 : public QFrame, public TQLUpdateOwner<TQLCustomFrame4> {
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

private:
    QString FCaption;
    QString FDescription;
};
