#pragma once
// The wizard base: pages that each hold one frame, an explanation above them
// and Back / Next / OK / Cancel below. Pages whose frame cannot show are left
// out of the sequence; the page changes only through the wizard's own moves.
#include "QLib/QLib4/Common/QLCustomDialog4.h"
#include "QLib/QLib4/Common/QLCustomFrame4.h"
#include <QStringList>

class QPushButton;
class TPageControl;
class TQHTMLabel;
class TQLPanel;

class TQLAssistantDLG : public TQLCustomDialog4 {
    Q_OBJECT
public:
    explicit TQLAssistantDLG(QWidget* AOwner = nullptr);
    ~TQLAssistantDLG() override;

    // Adds a page with AFrame on it (AFrame may be null for a page without
    // frame) and returns the page's tab sheet.
    QWidget* AddPage(const QString& ACaption, TQLCustomFrame4* AFrame);

    int GetPageIndex() const;
    void SetPageIndex(int AValue);
    // The page's frame: the first frame on its tab sheet; null for an index
    // out of range or a page without frame.
    TQLCustomFrame4* GetPageFrame(int AIndex) const;
    bool IsFirstPage();
    bool IsLastPage();
    void PrevPage();
    void NextPage();
    // Shows ACaption as title and ALines below it in the explanation.
    void ShowExplication(const QString& ACaption, const QStringList& ALines);

    void InitDialog() override;
    void UpdateMain() override;
    void DoUpdateMain() override;

    // Refresh method of the buttons; requests DoUpdateMain.
    virtual void UpdateButtons();
    // The nearest visible page before (after) the active one; the active
    // page's own index when there is none.
    virtual int GetPrevPageIndex();
    virtual int GetNextPageIndex();
    // The lowest (highest) visible page; -1 when none is.
    virtual int GetFirstPageIndex();
    virtual int GetLastPageIndex();
    // In range, and no frame or a frame that can show.
    virtual bool IsPageVisible(int AIndex);
    virtual void ShowPage(int AIndex, bool AForward);
    virtual void HidePage(int AIndex, bool AForward);
    // OnChange of every page's frame: the buttons follow its Check.
    virtual void FrameChanged();

    TPageControl* dxPageControl1 = nullptr;
    TQHTMLabel* lExplication = nullptr;
    TQLPanel* pBottom = nullptr;
    QPushButton* bPrev = nullptr;
    QPushButton* bNext = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    TModalResult CancelResult() const override { return mrAbort; }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void PlaceButtons();
    bool dxPageControl1Changing(int ANewIndex);
};
