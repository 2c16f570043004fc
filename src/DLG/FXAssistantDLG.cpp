/*
 * Drives a wizard in which the bottom buttons move between pages, stepping over those
 * IsPageVisible leaves out. PrevPage and NextPage go through GoToPage, which opens an update
 * bracket, switches the page and requests updPage. The page control asks dxPageControl1Changing
 * before a change, and that agrees only while a bracket is open. updPage in turn requests
 * updButtons, which derives the state of the buttons from the page position.
 */
#include "DLG/FXAssistantDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

TdlgFXAssistant::TdlgFXAssistant(QWidget* AOwner)
    : TdlgFXLogo(AOwner)
{
    pClient = LogoClient();
    pClient->setObjectName(QStringLiteral("pClient"));
    auto* column = new QVBoxLayout(pClient);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    lExplication = new TQHTMLabel(pClient);
    lExplication->setObjectName(QStringLiteral("lExplication"));
    lExplication->setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Tahoma")), 8));
    lExplication->SetColor(Qt::white);
    lExplication->SetBorderWidth(8);
    column->addWidget(lExplication);

    dxPageControl1 = new TPageControl(pClient);
    dxPageControl1->setObjectName(QStringLiteral("dxPageControl1"));
    // The page control asks this before it changes the page; it has to be set for tab clicks and
    // keys to be refused.
    dxPageControl1->OnChanging = [this](int ANewIndex) { return dxPageControl1Changing(ANewIndex); };
    column->addWidget(dxPageControl1, 1);

    bPrev = BottomBarButton(pBottom, QStringLiteral("bPrev"), QStringLiteral("Zurück"), QStringLiteral("PREV"));
    bNext = BottomBarButton(pBottom, QStringLiteral("bNext"), QStringLiteral("Weiter"), QStringLiteral("NEXT"));
    bNext->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    connect(bPrev, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { PrevPage(); }); });
    connect(bNext, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { NextPage(); }); });

    RegisterUpd(&TdlgFXAssistant::updPage, 0);
    PlaceWizardButtons();
}

TdlgFXAssistant::~TdlgFXAssistant() = default;

QWidget* TdlgFXAssistant::AddPage(const QString& ACaption, QWidget* AContent)
{
    QWidget* sheet = dxPageControl1->AddPage(ACaption);
    if (AContent) {
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        AContent->setParent(sheet);
        layout->addWidget(AContent);
    }
    return sheet;
}

int TdlgFXAssistant::PageCount() const
{
    return dxPageControl1->PageCount();
}

void TdlgFXAssistant::updPage()
{
    Upd(&TdlgFotavex::updButtons);
}

int TdlgFXAssistant::GetPrevPageIndex()
{
    // With pages 0 to 3 and page 2 left out, going back from 3 tries 2, then returns 1. With
    // nothing before the active page the loop ends and the page stays.
    const int active = GetPageIndex();
    for (int i = active - 1; i >= 0; --i)
        if (IsPageVisible(i))
            return i;
    return active;
}

int TdlgFXAssistant::GetNextPageIndex()
{
    const int active = GetPageIndex();
    for (int i = active + 1; i < PageCount(); ++i)
        if (IsPageVisible(i))
            return i;
    return active;
}

int TdlgFXAssistant::GetFirstPageIndex()
{
    for (int i = 0; i < PageCount(); ++i)
        if (IsPageVisible(i))
            return i;
    return -1;
}

int TdlgFXAssistant::GetLastPageIndex()
{
    for (int i = PageCount() - 1; i >= 0; --i)
        if (IsPageVisible(i))
            return i;
    return -1;
}

bool TdlgFXAssistant::IsPageVisible(int AIndex)
{
    // An override that leaves pages out should keep this range test, for the index may come from
    // outside the search loops.
    return AIndex >= 0 && AIndex < PageCount();
}

int TdlgFXAssistant::GetPageIndex() const
{
    return dxPageControl1->ActivePageIndex();
}

bool TdlgFXAssistant::IsFirstPage()
{
    return GetFirstPageIndex() == GetPageIndex();
}

bool TdlgFXAssistant::IsLastPage()
{
    return GetLastPageIndex() == GetPageIndex();
}

void TdlgFXAssistant::GoToPage(int AIndex)
{
    // Inside the bracket the page control lets the change through; the
    // requested steps run when it closes.
    BeginUpdate();
    try {
        dxPageControl1->SetActivePageIndex(AIndex);
        Upd(&TdlgFXAssistant::updPage);
    } catch (...) {
        // The bracket must close on failure too. If it stayed open, IsUpdating would remain true
        // and dxPageControl1Changing would let tab clicks through.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TdlgFXAssistant::NextPage()
{
    if (IsLastPage())
        return;
    GoToPage(GetNextPageIndex());
}

void TdlgFXAssistant::PrevPage()
{
    if (IsFirstPage())
        return;
    GoToPage(GetPrevPageIndex());
}

bool TdlgFXAssistant::dxPageControl1Changing(int)
{
    // True inside GoToPage and during a refresh pass, false for a change that comes from the user
    // or from other code.
    return IsUpdating();
}

void TdlgFXAssistant::ShowExplication(const QString& ATitle, const QStringList& ALines)
{
    const int size = std::abs(lExplication->font().pointSize());
    const QString title =
        QStringLiteral("<U><B><FONT face=\"Tahoma\" color=\"#0000A0\" size=\"%1\">%2</FONT></B></U><BR>")
            .arg(size)
            .arg(LabelMarkup::Escape(ATitle));
    QString lines;
    for (const QString& line : ALines)
        lines += QStringLiteral("<IND x=\"20\">%1<BR>").arg(LabelMarkup::Escape(line));
    lExplication->SetHTMLText(
        title + QStringLiteral("<FONT face=\"Tahoma\" color=\"#000000\" size=\"%1\">%2</FONT>").arg(size).arg(lines));
}

void TdlgFXAssistant::updMain()
{
    TdlgFXLogo::updMain();
    PlaceWizardButtons();
    dxPageControl1->SetTabsVisible(false);
    // The pass runs inside a bracket, so the page guard agrees.
    dxPageControl1->SetActivePageIndex(GetFirstPageIndex());
    // Setting the page does not fill it; without this request the first page would stay as the
    // constructor left it.
    Upd(&TdlgFXAssistant::updPage);
}

void TdlgFXAssistant::updButtons()
{
    TdlgFXLogo::updButtons();
    const bool first = IsFirstPage();
    const bool last = IsLastPage();
    // Equal ends mean that at most one page takes part, so there is nowhere to go back to and
    // bPrev is hidden instead of disabled.
    if (GetFirstPageIndex() == GetLastPageIndex()) {
        bPrev->setVisible(false);
    } else {
        bPrev->setVisible(true);
        bPrev->setEnabled(!first);
    }
    // bNext and bOK lie on the same spot, so exactly one of them may be shown.
    bNext->setVisible(!last);
    bOK->setVisible(last);
}

void TdlgFXAssistant::PlaceWizardButtons()
{
    // Three columns are counted from the right edge with gaps of 8. With W = 500 and w = 75, bPrev
    // lands at 251, bNext and bOK at 334 and bCancel at 417, which leaves 8 pixels at the edge.
    // The width of bPrev stands for the other buttons too.
    const int w = bPrev->width();
    const int W = pBottom->width();
    const int top = bOK->y();
    bPrev->move(W - 3 * w - 24, top);
    bNext->move(W - 2 * w - 16, top);
    bOK->move(W - 2 * w - 16, top);
    bCancel->move(W - w - 8, top);
}

bool TdlgFXAssistant::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    const bool result = TdlgFXLogo::eventFilter(AWatched, AEvent);
    // After the base has anchored OK and Cancel: the wizard's places win.
    if (AWatched == pBottom && AEvent->type() == QEvent::Resize)
        PlaceWizardButtons();
    return result;
}
