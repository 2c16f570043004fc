#pragma once
// The base of the program's wizards (export, order, new project): pages on a
// page control whose tabs are hidden, an explanation above them, and
// "Zurück", "Weiter", OK and Cancel below. Every run starts on the first
// page that takes part; the page then changes only through "Zurück" and
// "Weiter" (PrevPage, NextPage): tab clicks, keys and code outside the
// wizard's own moves are refused by the page control.
//
// How a wizard is built on it:
// - In its constructor it adds its pages in order with AddPage and puts its
//   controls on the sheet AddPage returns (or hands AddPage the finished
//   content widget). Page indexes are the order of the AddPage calls.
// - IsPageVisible(AIndex) leaves pages out: the base takes every page;
//   "Zurück" and "Weiter" skip the pages left out, and OK is shown on the
//   last page that takes part only. The answer may change while the wizard
//   runs (a choice on one page decides whether a later page comes).
// - updPage fills the active page (GetPageIndex()); it runs after updMain in
//   the same refresh pass, whenever the page changed or the wizard started.
//   An override fills the page and then calls TdlgFXAssistant::updPage,
//   which requests updButtons. Further refresh steps of the wizard are
//   registered with RegisterUpd and requested with Upd.
// - ShowExplication(title, lines) sets the text above the pages, usually
//   from updPage; both are plain text.
// - CheckDialog gates OK (the base takes every input); the hooks of
//   TdlgFotavex (InitDialog, ApplyDialog, FinishDialog) take the data in
//   and out. Execute runs the wizard; true after OK.
// - The wizard never switches pages itself.
// - The lab's emblem reaches 58 pixels into the pages' left edge from 165
//   pixels below the dialog's top; pages keep that corner free (it lets
//   clicks through, but covers what lies under it).
#include "DLG/FXLogoDLG.h"
#include <QStringList>

class QPushButton;
class TPageControl;
class TQHTMLabel;

class TdlgFXAssistant : public TdlgFXLogo {
    Q_OBJECT
public:
    explicit TdlgFXAssistant(QWidget* AOwner = nullptr);
    ~TdlgFXAssistant() override;

    // Appends a page and returns its sheet (owned by the page control).
    // AContent, when given, fills the sheet.
    QWidget* AddPage(const QString& ACaption, QWidget* AContent = nullptr);
    int PageCount() const;

    // Refresh step of the active page (sort key 0, after updMain); requests
    // updButtons.
    virtual void updPage();

    // The nearest page before (after) the active one that takes part; the
    // active index when there is none.
    virtual int GetPrevPageIndex();
    virtual int GetNextPageIndex();
    // The lowest (highest) page that takes part; -1 when none does.
    virtual int GetFirstPageIndex();
    virtual int GetLastPageIndex();
    // Whether page AIndex takes part: every index of a page in the base.
    virtual bool IsPageVisible(int AIndex);

    int GetPageIndex() const;
    bool IsFirstPage();
    bool IsLastPage();
    // "Weiter" and "Zurück": nothing on the last (first) page.
    void NextPage();
    void PrevPage();
    // ATitle underlined above ALines, each line indented; plain text.
    void ShowExplication(const QString& ATitle, const QStringList& ALines);

    // Places the buttons, hides the tabs and goes to the first page.
    void updMain() override;
    // OK by CheckDialog; "Zurück", "Weiter" and OK by the page position.
    void updButtons() override;

    QPushButton* bPrev = nullptr;
    QPushButton* bNext = nullptr;
    QWidget* pClient = nullptr;
    TQHTMLabel* lExplication = nullptr;
    TPageControl* dxPageControl1 = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void PlaceWizardButtons();
    void GoToPage(int AIndex);
    bool dxPageControl1Changing(int ANewIndex);
};
