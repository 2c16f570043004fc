/*
 * Runs a dialog as a sequence of pages, skipping those whose frame refuses to show. Each move goes
 * through SetPageIndex, which opens an update bracket, hides the old frame, switches the page,
 * shows the new frame and requests a button refresh. The page control asks dxPageControl1Changing
 * before a change, and that agrees only inside a bracket. DoUpdateMain then derives the state of
 * the buttons from the active page and its frame's Check. InitDialog must run after the pages are
 * added, because it connects the frames' change events to that refresh.
 */
#include "QLib/QLib4/Common/QLAssistantDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLGlyphs.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// PlaceButtons centres the buttons in the bar with these: (48 - 32) / 2 leaves 8 pixels above and
// below.
constexpr int KButtonWidth = 112;
constexpr int KButtonHeight = 32;
constexpr int KBottomHeight = 48;

QPushButton* MakeButton(QWidget* AParent, const QString& ACaption, const QString& AGlyph)
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setIcon(QLGlyphs::Icon(AGlyph));
    b->setIconSize(QSize(16, 16));
    // In a QDialog an auto-default button takes over the Enter key when it has the focus; switched
    // off, Enter stays with bOK, the default button.
    b->setAutoDefault(false);
    b->resize(KButtonWidth, KButtonHeight);
    return b;
}

using AppExceptionHandler::Guarded;
}

TQLAssistantDLG::TQLAssistantDLG(QWidget* AOwner)
    : TQLCustomDialog4(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    lExplication = new TQHTMLabel(this);
    lExplication->setObjectName(QStringLiteral("lExplication"));
    lExplication->SetColor(Qt::white);
    lExplication->SetBorderWidth(8);
    layout->addWidget(lExplication);

    dxPageControl1 = new TPageControl(this);
    dxPageControl1->setObjectName(QStringLiteral("dxPageControl1"));
    // The wizard's own moves change the page: its page control shows no
    // tabs (a wizard that wants them shows a row of its own).
    dxPageControl1->SetTabsVisible(false);
    dxPageControl1->OnChanging = [this](int ANewIndex) { return dxPageControl1Changing(ANewIndex); };
    layout->addWidget(dxPageControl1, 1);

    pBottom = new TQLPanel(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setFixedHeight(KBottomHeight);
    pBottom->SetBevelOuter(TQLPanel::bvNone);
    pBottom->Background().Assign([] {
        TQLBackground bg;
        bg.SetColorFrom(QColor(250, 249, 248));
        bg.SetColorTo(QColor(217, 214, 207));
        bg.SetStyle(bsGradientVertical);
        return bg;
    }());
    pBottom->installEventFilter(this);
    layout->addWidget(pBottom);

    bPrev = MakeButton(pBottom, QStringLiteral("Zurück"), QStringLiteral("PREV"));
    bPrev->setObjectName(QStringLiteral("bPrev"));
    bNext = MakeButton(pBottom, QStringLiteral("Weiter"), QStringLiteral("NEXT"));
    bNext->setObjectName(QStringLiteral("bNext"));
    bNext->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    bOK = MakeButton(pBottom, QStringLiteral("OK"), QStringLiteral("OK"));
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = MakeButton(pBottom, QStringLiteral("Abbrechen"), QStringLiteral("ABORT"));
    bCancel->setObjectName(QStringLiteral("bCancel"));

    // A page move runs frame code that may throw, and an exception must not travel through Qt's
    // signal delivery. The OK and Cancel handlers go without the guard because done catches what
    // CheckDialog throws.
    connect(bPrev, &QPushButton::clicked, this, [this] { Guarded([this] { PrevPage(); }); });
    connect(bNext, &QPushButton::clicked, this, [this] { Guarded([this] { NextPage(); }); });
    // Closing with the default result makes done run CheckDialog first, so a failed check keeps
    // the wizard open.
    connect(bOK, &QPushButton::clicked, this, [this] { done(DefaultModalResult()); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(mrAbort); });

    resize(536, 300);
    PlaceButtons();

    RegisterUpd(&TQLAssistantDLG::UpdateButtons, 0);
}

TQLAssistantDLG::~TQLAssistantDLG() = default;

QWidget* TQLAssistantDLG::AddPage(const QString& ACaption, TQLCustomFrame4* AFrame)
{
    QWidget* sheet = dxPageControl1->AddPage(ACaption);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    if (AFrame) {
        // The frame has to be a direct child of the sheet, since GetPageFrame looks only there.
        // The sheet also becomes its Qt parent and deletes it.
        AFrame->setParent(sheet);
        layout->addWidget(AFrame);
    }
    return sheet;
}

void TQLAssistantDLG::PlaceButtons()
{
    // From the right edge of the bar; every width is taken from bPrev.
    const int w = bPrev->width();
    const int W = pBottom->width();
    const int top = (KBottomHeight - KButtonHeight) / 2;
    bPrev->move(W - 3 * w - 24, top);
    bNext->move(W - 2 * w - 16, top);
    bOK->move(W - 2 * w - 16, top);
    bCancel->move(W - w - 8, top);
}

bool TQLAssistantDLG::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The buttons keep their distance to the bar's right edge.
    if (AWatched == pBottom && AEvent->type() == QEvent::Resize)
        PlaceButtons();
    return TQLCustomDialog4::eventFilter(AWatched, AEvent);
}

bool TQLAssistantDLG::dxPageControl1Changing(int)
{
    // Only the wizard's own moves change the page: they run inside a bracket.
    return IsUpdating();
}

int TQLAssistantDLG::GetPageIndex() const
{
    return dxPageControl1->ActivePageIndex();
}

TQLCustomFrame4* TQLAssistantDLG::GetPageFrame(int AIndex) const
{
    QWidget* sheet = dxPageControl1->Page(AIndex);
    if (!sheet)
        return nullptr;
    // The children include the sheet's layout, which the cast skips.
    for (QObject* child : sheet->children())
        if (auto* frame = qobject_cast<TQLCustomFrame4*>(child))
            return frame;
    return nullptr;
}

bool TQLAssistantDLG::IsPageVisible(int AIndex)
{
    // The range check cannot be left to GetPageFrame: it gives null for a bad index too, and null
    // counts below as a frameless page, which is visible.
    if (AIndex < 0 || AIndex >= dxPageControl1->PageCount())
        return false;
    TQLCustomFrame4* frame = GetPageFrame(AIndex);
    return !frame || frame->CanShowFrame();
}

int TQLAssistantDLG::GetPrevPageIndex()
{
    const int active = GetPageIndex();
    for (int i = active - 1; i >= 0; --i)
        if (IsPageVisible(i))
            return i;
    return active;
}

int TQLAssistantDLG::GetNextPageIndex()
{
    const int active = GetPageIndex();
    // With pages 0, 1 and 2 where the frame of 1 cannot show, the search from 0 gives 2.
    // CanShowFrame is asked anew on each search, so input on one page can add or drop later ones.
    for (int i = active + 1; i < dxPageControl1->PageCount(); ++i)
        if (IsPageVisible(i))
            return i;
    return active;
}

int TQLAssistantDLG::GetFirstPageIndex()
{
    for (int i = 0; i < dxPageControl1->PageCount(); ++i)
        if (IsPageVisible(i))
            return i;
    return -1;
}

int TQLAssistantDLG::GetLastPageIndex()
{
    for (int i = dxPageControl1->PageCount() - 1; i >= 0; --i)
        if (IsPageVisible(i))
            return i;
    return -1;
}

bool TQLAssistantDLG::IsFirstPage()
{
    // With no visible page and none active both sides are -1, so the answer is true here and in
    // IsLastPage, and neither move button does anything.
    return GetPageIndex() == GetFirstPageIndex();
}

bool TQLAssistantDLG::IsLastPage()
{
    return GetPageIndex() == GetLastPageIndex();
}

void TQLAssistantDLG::SetPageIndex(int AValue)
{
    const int previous = GetPageIndex();
    const bool forward = previous < AValue;
    // Inside the bracket the page control lets the change through.
    BeginUpdate();
    try {
        // Emptied first because ShowPage writes no text for a page without a frame; the previous
        // page's explanation would otherwise stay.
        lExplication->SetHTMLText(QString());
        HidePage(previous, forward);
        dxPageControl1->SetActivePageIndex(AValue);
        // The index is read back from the page control, so the page shown is the one that really
        // became active.
        ShowPage(GetPageIndex(), forward);
        Upd(&TQLAssistantDLG::UpdateButtons);
    } catch (...) {
        // The bracket must close on failure as well; left open, IsUpdating would stay true and
        // page changes from outside the wizard would pass.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TQLAssistantDLG::ShowPage(int, bool AForward)
{
    // Works on the active page, not on the index passed in, so it must run after the switch.
    TQLCustomFrame4* frame = GetPageFrame(GetPageIndex());
    if (!frame)
        return;
    frame->ShowFrame(AForward);
    frame->UpdateMain();
    // The pattern tries the pair \r\n first, so a Windows line end counts as one break and adds no
    // empty line.
    ShowExplication(frame->Caption(),
                    frame->Description().split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
}

void TQLAssistantDLG::HidePage(int AIndex, bool AForward)
{
    if (TQLCustomFrame4* frame = GetPageFrame(AIndex))
        frame->HideFrame(AForward);
}

void TQLAssistantDLG::PrevPage()
{
    if (!IsFirstPage())
        SetPageIndex(GetPrevPageIndex());
}

void TQLAssistantDLG::NextPage()
{
    if (!IsLastPage())
        SetPageIndex(GetNextPageIndex());
}

void TQLAssistantDLG::ShowExplication(const QString& ACaption, const QStringList& ALines)
{
    QString lines;
    // Caption and lines are plain text, so they are escaped before they go into the label's
    // markup. Each template is filled by a single arg call, so a %1 inside the text stays as it
    // is.
    for (const QString& line : ALines)
        lines += QStringLiteral("<IND x=\"20\">%1<BR>").arg(LabelMarkup::Escape(line));
    lExplication->SetHTMLText(
        QStringLiteral("<U><B><FONT face=\"Tahoma\" color=\"#0000A0\" size=\"8\">%1</FONT></B></U><BR>")
            .arg(LabelMarkup::Escape(ACaption))
        + QStringLiteral("<FONT face=\"Tahoma\" color=\"#000000\" size=\"8\">%1</FONT>").arg(lines));
}

void TQLAssistantDLG::InitDialog()
{
    TQLCustomDialog4::InitDialog();
    // Reaches only the pages present now; a page added later gets no handler, and its changes
    // would not refresh the buttons. An OnChange handler already set on a frame is replaced.
    for (int i = 0; i < dxPageControl1->PageCount(); ++i)
        if (TQLCustomFrame4* frame = GetPageFrame(i))
            frame->OnChange = [this](QObject*) { FrameChanged(); };
}

void TQLAssistantDLG::UpdateMain()
{
    TQLCustomDialog4::UpdateMain();
    PlaceButtons();
    dxPageControl1->SetNavigatorVisible(false);
    // With no page active, the move to the first page counts as forward, as -1 < 0, and HidePage
    // finds no frame to hide. This also shows the first page afresh when it was already the active
    // one.
    dxPageControl1->SetActivePageIndex(-1);
    SetPageIndex(GetFirstPageIndex());
}

void TQLAssistantDLG::UpdateButtons()
{
    Upd(&TQLCustomDialog4::DoUpdateMain);
}

void TQLAssistantDLG::FrameChanged()
{
    // Requests only the button refresh, so input in a frame does not show the page again or
    // rewrite its explanation.
    Upd(&TQLCustomDialog4::DoUpdateMain);
}

void TQLAssistantDLG::DoUpdateMain()
{
    TQLCustomDialog4::DoUpdateMain();
    const int first = GetFirstPageIndex();
    const int last = GetLastPageIndex();
    const int active = GetPageIndex();
    // Equal when one page is visible or none is (both -1); there is nowhere to go back to, so Back
    // disappears instead of being greyed.
    if (first == last) {
        bPrev->setVisible(false);
    } else {
        bPrev->setVisible(true);
        bPrev->setEnabled(active != first);
    }
    TQLCustomFrame4* frame = GetPageFrame(active);
    if (active == last) {
        bOK->setVisible(true);
        bNext->setVisible(false);
        // OK needs both the whole dialog's check and the last frame's; the frame is not asked when
        // CheckDialog already fails. Next, below, depends on the current frame alone, so checks
        // that concern later pages do not block the way there.
        bOK->setEnabled(CheckDialog() && (!frame || frame->Check()));
    } else {
        bNext->setVisible(true);
        bOK->setVisible(false);
        bNext->setEnabled(!frame || frame->Check());
    }
}
