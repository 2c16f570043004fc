/*
 * Builds the frame that derived dialogs fill: a white client area stretched above a bar of fixed
 * height that holds OK and Cancel. A click runs through AppExceptionHandler::Guarded into a
 * virtual handler, which ends the dialog with its modal result. The buttons are in no layout, so
 * PlaceButtons has to run again whenever the bar's width or the gap changes.
 */
#include "DLG/FotavexDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLGlyphs.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QEvent>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int KBottomHeight = 48;
constexpr int KButtonWidth = 113;
constexpr int KButtonHeight = 32;
constexpr int KRightMargin = 7;
}

QPushButton* BottomBarButton(QWidget* AParent, const QString& AName, const QString& ACaption, const QString& AGlyph)
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setObjectName(AName);
    b->setIcon(QLGlyphs::Icon(AGlyph));
    b->setIconSize(QSize(16, 16));
    // Enter presses OK only, whichever button has the focus.
    b->setAutoDefault(false);
    b->resize(KButtonWidth, KButtonHeight);
    return b;
}

void SetFotavexGradient(TQLPanel* APanel, bool AReversed)
{
    const QColor light(250, 249, 248);
    const QColor dark(217, 214, 207);
    // The light colour comes first and the dark one second; AReversed swaps the two.
    TQLBackground bg;
    bg.SetColorFrom(AReversed ? dark : light);
    bg.SetColorTo(AReversed ? light : dark);
    bg.SetStyle(bsGradientVertical);
    APanel->SetBevelOuter(TQLPanel::bvNone);
    APanel->SetShowCaption(false);
    APanel->SetBackground(bg);
}

TdlgFotavex::TdlgFotavex(QWidget* AOwner)
    : TQLCustomDialog4(AOwner)
{
    setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Arial")), 8));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("Client"));
    // Only the client area has a stretch factor, so it takes all the height that the fixed bar
    // leaves.
    layout->addWidget(FClient, 1);

    pBottom = new TQLPanel(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setFixedHeight(KBottomHeight);
    SetFotavexGradient(pBottom);
    pBottom->installEventFilter(this);
    layout->addWidget(pBottom);

    bOK = BottomBarButton(pBottom, QStringLiteral("bOK"), QStringLiteral("OK"), QStringLiteral("OK"));
    bOK->setDefault(true);
    bCancel = BottomBarButton(pBottom, QStringLiteral("bCancel"), QStringLiteral("Abbrechen"), QStringLiteral("ABORT"));
    // The lambda calls the virtual bOKClick, so an override in a derived dialog is reached without
    // connecting again.
    connect(bOK, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bOKClick(); }); });
    connect(bCancel, &QPushButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bCancelClick(); }); });

    RegisterUpd(&TdlgFotavex::updMain, 0);
    RegisterUpd(&TdlgFotavex::updButtons, 999);
    // Needs both buttons to exist. Called from the constructor, this runs the version of this
    // class; an override first takes part at a later resize or SetOKGap.
    PlaceButtons();
}

TdlgFotavex::~TdlgFotavex() = default;

void TdlgFotavex::UpdateMain()
{
    Upd(&TdlgFotavex::updMain);
}

void TdlgFotavex::updButtons()
{
    bOK->setEnabled(CheckDialog());
}

void TdlgFotavex::bOKClick()
{
    done(mrOk);
}

void TdlgFotavex::bCancelClick()
{
    done(mrCancel);
}

void TdlgFotavex::SetOKGap(int AValue)
{
    FOKGap = AValue;
    PlaceButtons();
}

void TdlgFotavex::PlaceButtons()
{
    // Worked from the right edge: in a bar 300 wide Cancel starts at 300 - 7 - 113 = 180 and, with
    // the gap of 6, OK at 180 - 6 - 113 = 61. Both sit at (48 - 32) / 2 = 8 from the top.
    const int top = (KBottomHeight - KButtonHeight) / 2;
    const int cancelLeft = pBottom->width() - KRightMargin - bCancel->width();
    bCancel->move(cancelLeft, top);
    bOK->move(FOKGap < 0 ? cancelLeft : cancelLeft - FOKGap - bOK->width(), top);
}

bool TdlgFotavex::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The buttons are anchored to the bar's right edge.
    if (AWatched == pBottom && AEvent->type() == QEvent::Resize)
        PlaceButtons();
    return TQLCustomDialog4::eventFilter(AWatched, AEvent);
}
