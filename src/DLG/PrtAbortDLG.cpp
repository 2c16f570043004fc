/*
 * Builds a small stay-on-top window with a title, a progress bar, a status line and an abort
 * button, and keeps the answer of that button. A click stores mrAbort and hides the window;
 * nothing here stops the print itself, so the caller has to ask ModalResult(). The next show
 * resets the answer, which must therefore be read before that.
 */
#include "DLG/PrtAbortDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLModalResult.h"
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TPrtAbort_DLG::TPrtAbort_DLG(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PrtAbort_DLG"));
    setWindowTitle(QStringLiteral("Drucken von"));
    auto* layout = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* inner = new QVBoxLayout(Panel1);
    lTitle = new QLabel(Panel1);
    lTitle->setObjectName(QStringLiteral("lTitle"));
    inner->addWidget(lTitle);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    inner->addWidget(ProgressBar1);
    lStatus = new QLabel(Panel1);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    inner->addWidget(lStatus);
    layout->addWidget(Panel1);
    BitBtn1 = new QPushButton(QStringLiteral("Abbruch"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        AppExceptionHandler::Guarded([this] {
            FModalResult = mrAbort;
            hide();
        });
    });
    resize(320, 140);
}

void TPrtAbort_DLG::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    // A spontaneous event comes from the window system, for instance on a restore after
    // minimising. Answer and position stay as they are then.
    if (AEvent->spontaneous())
        return;
    FModalResult = 0;
    // For a free area of 1920 x 1040 at the origin and a size of 320 x 140 this gives (959,519) -
    // (159,69) = (800,450).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
