#pragma once
// The base of the program's modal dialogs: a gradient bar at the bottom
// with OK and Cancel at its right, the run of hooks around the modal loop
// (InitDialog, the loop, ApplyDialog after OK, FinishDialog always), OK only
// while CheckDialog agrees, and the deferred refresh of the controls.
#include "QLib/QLib4/Common/QLCustomDialog4.h"

class QPushButton;
class TQLPanel;

class TdlgFotavex : public TQLCustomDialog4 {
    Q_OBJECT
public:
    explicit TdlgFotavex(QWidget* AOwner = nullptr);
    ~TdlgFotavex() override;

    // Refresh step of the whole dialog (sort key 0); requested when the
    // dialog is shown.
    virtual void updMain() {}
    // Refresh step of the buttons (sort key 999, so always the last of a
    // pass): OK is enabled exactly while CheckDialog is true.
    virtual void updButtons();

    // Run when the dialog is shown: requests updMain.
    void UpdateMain() override;

    // The area above the bottom bar, for the derived dialog's controls.
    QWidget* Client() const { return FClient; }

    TQLPanel* pBottom = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    virtual void bOKClick();
    virtual void bCancelClick();
    // The gap between OK and Cancel; a negative gap puts OK on Cancel's
    // place (for dialogs that show only one of them at a time).
    void SetOKGap(int AValue);
    int OKGap() const { return FOKGap; }
    virtual void PlaceButtons();
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QWidget* FClient = nullptr;
    int FOKGap = 6;
};

// The gradient of the program's panels.
void SetFotavexGradient(TQLPanel* APanel, bool AReversed = false);

// A button of the bottom bar, of the size its placing expects; the glyph is
// a QLGlyphs name.
QPushButton* BottomBarButton(QWidget* AParent, const QString& AName, const QString& ACaption, const QString& AGlyph);
