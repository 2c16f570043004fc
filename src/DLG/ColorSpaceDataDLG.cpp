/*
 * Shows up to three colour-profile names in a small frameless window above a given screen point.
 * The setters merely store the names; showEvent copies them to the labels, works out the size and
 * moves the window up by its height. ShowAt must therefore run after the setters, and it sets the
 * position that showEvent starts from. The timer, a mouse press and the mouse leaving all end in
 * HideEvent.
 */
#include "DLG/ColorSpaceDataDLG.h"
#include "DLG/FormInstance.h"
#include "Platform/AppExceptionHandler.h"
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int KMinWidth = 216;

// AParent owns the label. The white text relies on the dark panel colour set in the constructor,
// and the font is set here so that sizeHint later measures the bold width.
QLabel* Label(QWidget* AParent, const QString& AName, const QString& AText, bool ABold)
{
    auto* l = new QLabel(AText, AParent);
    l->setObjectName(AName);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setBold(ABold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}
}

TdlgShowColorSpaceData::TdlgShowColorSpaceData(QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dlgShowColorSpaceData"));
    resize(KMinWidth, 128);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pCaptionLeft = new QWidget(this);
    pCaptionLeft->setObjectName(QStringLiteral("pCaptionLeft"));
    // Without this the panel would not paint the palette colour set below.
    pCaptionLeft->setAutoFillBackground(true);
    QPalette pal = pCaptionLeft->palette();
    pal.setColor(QPalette::Window, QColor(64, 72, 96));
    pCaptionLeft->setPalette(pal);
    pCaptionLeft->setMouseTracking(true);
    pCaptionLeft->installEventFilter(this);
    layout->addWidget(pCaptionLeft);
    lWorkingCaption = Label(pCaptionLeft, QStringLiteral("lWorkingCaption"), QStringLiteral("Arbeitsfarbraum"), true);
    lWorkingColorSpace = Label(pCaptionLeft, QStringLiteral("lWorkingColorSpace"), QString(), false);
    lProjectCaption = Label(pCaptionLeft, QStringLiteral("lProjectCaption"),
                            QStringLiteral("Arbeitsfarbraum des aktuellen Projekts"), true);
    lProjectColorSpace = Label(pCaptionLeft, QStringLiteral("lProjectColorSpace"), QString(), false);
    lMonitorCaption = Label(pCaptionLeft, QStringLiteral("lMonitorCaption"), QStringLiteral("Monitorprofil"), true);
    lMonitorProfile = Label(pCaptionLeft, QStringLiteral("lMonitorProfile"), QString(), false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [this] { AppExceptionHandler::Guarded([this] { HideEvent(); }); });
}

void TdlgShowColorSpaceData::ShowAt(const QPoint& AScreenPos)
{
    // A window already visible gets no new showEvent from show(), so it would keep old texts and
    // size. Hiding first forces one.
    hide();
    move(AScreenPos);
    show();
    raise();
}

void TdlgShowColorSpaceData::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    lWorkingColorSpace->setText(FWorkingColorSpace);
    // A project name equal to the working one, ignoring case, is blanked. An empty project name
    // also hides the pair, which is why withProject looks at the label's text.
    const bool project = FProjectColorSpace.compare(FWorkingColorSpace, Qt::CaseInsensitive) != 0;
    lProjectColorSpace->setText(project ? FProjectColorSpace : QString());
    lMonitorProfile->setText(FMonitorProfile);
    // The captions count too: a bold caption cut off helps nobody.
    int w = 0;
    for (QLabel* l : {lWorkingColorSpace, lProjectColorSpace, lMonitorProfile, lWorkingCaption, lMonitorCaption})
        w = std::max(w, l->sizeHint().width());
    if (project)
        w = std::max(w, lProjectCaption->sizeHint().width());
    // The 24 are the margins of 12 on each side: a widest text of 250 gives 274, while 150 gives
    // 174 and is raised to 216.
    const int width = std::max(KMinWidth, w + 24);
    const bool withProject = !lProjectColorSpace->text().isEmpty();
    auto place = [width](QLabel* ALabel, int ATop) { ALabel->setGeometry(12, ATop, width - 24, 16); };
    place(lWorkingCaption, 8);
    place(lWorkingColorSpace, 24);
    lProjectCaption->setVisible(withProject);
    lProjectColorSpace->setVisible(withProject);
    place(lProjectCaption, 48);
    place(lProjectColorSpace, 64);
    // Without the project pair the monitor lines move up by 40 into its place, and the height
    // shrinks from 128 to 88. Either way 8 pixels stay below the last line.
    place(lMonitorCaption, withProject ? 88 : 48);
    place(lMonitorProfile, withProject ? 104 : 64);
    const int height = withProject ? 128 : 88;
    // The caller put the top at the status bar: the pop-up stands above it.
    setGeometry(x(), y() - height, width, height);
    // Restarts a running timer, so a repeated call gets the full time again.
    Timer1->start();
}

// A plain method, not Qt's hideEvent. The timer repeats, so it has to be stopped here.
void TdlgShowColorSpaceData::HideEvent()
{
    Timer1->stop();
    hide();
}

bool TdlgShowColorSpaceData::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == pCaptionLeft && (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::Leave))
        AppExceptionHandler::Guarded([this] { HideEvent(); });
    // The event is not swallowed for being handled above; the base class decides.
    return QWidget::eventFilter(AWatched, AEvent);
}

TdlgShowColorSpaceData* dlgShowColorSpaceData()
{
    return FormInstance::Get<TdlgShowColorSpaceData>();
}

void ShowColorSpaceData(const QString& AWorking, const QString& AProject, const QString& AMonitor,
                        const QPoint& AScreenPos)
{
    TdlgShowColorSpaceData* d = dlgShowColorSpaceData();
    d->SetWorkingColorSpace(AWorking);
    d->SetProjectColorSpace(AProject);
    d->SetMonitorProfile(AMonitor);
    d->ShowAt(AScreenPos);
}
