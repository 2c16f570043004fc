#pragma once
// A page frame with the two buttons that put its values back to where the
// dialog started ("Zurück setzen") or to neutral ("Standartwerte").
#include "DLG/PageFrame.h"

class QToolButton;

class TfrmResetFrame : public TfrmPageFrame {
    Q_OBJECT
public:
    explicit TfrmResetFrame(QWidget* AOwner = nullptr);

    virtual void DoReset() {}
    virtual void DoSetNull() {}

    TQLPanel* Shader1 = nullptr;
    QToolButton* bReset = nullptr;
    QToolButton* bSetNull = nullptr;

protected:
    void bResetClick();
    void bSetNullClick();
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void PlaceShader();
};
