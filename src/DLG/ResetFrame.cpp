/*
 * Lays a column of two buttons along the right edge of the page background and turns their clicks
 * into a reset of the page's values. A click runs the virtual DoReset or DoSetNull, which do
 * nothing here and are left to derived pages, and then refreshes the page through Upd. An event
 * filter on the background keeps the column in place when the page changes its size.
 */
#include "DLG/ResetFrame.h"
#include "DLG/FotavexDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QEvent>
#include <QToolButton>

namespace {
constexpr int KColumnWidth = 139;

QToolButton* MakeButton(QWidget* AParent, const QString& AName, const QString& ACaption, int ATop)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(AName);
    b->setText(ACaption);
    b->setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Arial")), 10));
    b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgb(10, 36, 106); background: transparent; }"
                                    "QToolButton:disabled { color: rgb(160, 160, 160); }"));
    // Centred in the column: (139 - 121) / 2 leaves 9 pixels on either side.
    b->setGeometry((KColumnWidth - 121) / 2, ATop, 121, 24);
    return b;
}
}

TfrmResetFrame::TfrmResetFrame(QWidget* AOwner)
    : TfrmPageFrame(AOwner)
{
    Shader1 = new TQLPanel(pBackground);
    Shader1->setObjectName(QStringLiteral("Shader1"));
    SetFotavexGradient(Shader1, true);
    bReset = MakeButton(Shader1, QStringLiteral("bReset"), QStringLiteral("Zurück setzen"), 8);
    // The top is 8 + 24 + 8 = 40, which leaves 8 pixels below the first button.
    bSetNull = MakeButton(Shader1, QStringLiteral("bSetNull"), QStringLiteral("Standartwerte"), 8 + 24 + 8);
    connect(bReset, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bResetClick(); }); });
    connect(bSetNull, &QToolButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bSetNullClick(); }); });
    pBackground->installEventFilter(this);
    // The filter reacts only to later resizes, so the column is placed once here for the present
    // size.
    PlaceShader();
}

void TfrmResetFrame::bResetClick()
{
    DoReset();
    // Refreshed after the values have changed, so that the page and its buttons show the new
    // state.
    Upd(&TfrmPageFrame::updMain, &TfrmPageFrame::updButtons);
}

void TfrmResetFrame::bSetNullClick()
{
    DoSetNull();
    Upd(&TfrmPageFrame::updMain, &TfrmPageFrame::updButtons);
}

void TfrmResetFrame::PlaceShader()
{
    Shader1->setGeometry(pBackground->width() - KColumnWidth, 0, KColumnWidth, pBackground->height());
}

bool TfrmResetFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The button column keeps to the right edge at full height.
    if (AWatched == pBackground && AEvent->type() == QEvent::Resize)
        PlaceShader();
    return TfrmPageFrame::eventFilter(AWatched, AEvent);
}
