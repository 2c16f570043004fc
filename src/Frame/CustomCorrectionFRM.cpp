/*
 * Holds what the correction pages share: the edited FGradation, the FDefaultGradation to go back
 * to, and a content area beside the button column. SetGradation has to come before Init, because
 * Init takes the current values as the reset target. DoReset and DoSetNull change the data without
 * calling DataChanged; that is left to the derived pages.
 */
#include "Frame/CustomCorrectionFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/WheelNotches.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QToolButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QWheelEvent>

namespace {
constexpr int KButtonColumn = 139;

// The photographer corrects with the mouse resting on a bar: it takes the
// focus on hover, steps with the wheel and goes back to 0 on a double click.
class TTrackBarMouse : public QObject {
public:
    // The filter is a child of its track bar and is deleted with it, so FTrackBar stays valid for
    // the filter's whole life.
    explicit TTrackBarMouse(TQLTrackBar* ATrackBar) : QObject(ATrackBar), FTrackBar(ATrackBar) {}

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::Enter:
            FTrackBar->setFocus(Qt::MouseFocusReason);
            break;
        case QEvent::Wheel: {
            // The sign gives the direction: with -2 the first loop does not run and the second
            // calls Decrement twice. The event is consumed even at 0 notches, so a surrounding
            // scroll area does not move.
            const int notches = FNotches.Add(static_cast<QWheelEvent*>(AEvent)->angleDelta().y());
            AppExceptionHandler::Guarded([&] {
                for (int i = 0; i < notches; ++i)
                    FTrackBar->Increment();
                for (int i = 0; i > notches; --i)
                    FTrackBar->Decrement();
            });
            AEvent->accept();
            return true;
        }
        case QEvent::MouseButtonDblClick:
            AppExceptionHandler::Guarded([&] { FTrackBar->Clear(); });
            return true;
        default:
            break;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    TQLTrackBar* FTrackBar;
    TWheelNotches FNotches;
};
}

TfrmCustomCorrection::TfrmCustomCorrection(QWidget* AOwner)
    : TfrmResetFrame(AOwner)
    , FGradation(std::make_unique<TQLGradation2>())
    , FDefaultGradation(std::make_unique<TQLGradation2>())
{
    FGradation->Init();
    FDefaultGradation->Init();
    auto* layout = new QHBoxLayout(pBackground);
    // The right margin is 139 + 8 = 147 pixels, which keeps the page's controls clear of the
    // buttons.
    layout->setContentsMargins(8, 8, KButtonColumn + 8, 8);
    FContent = new QWidget(pBackground);
    FContent->setObjectName(QStringLiteral("Content"));
    layout->addWidget(FContent);
}

TfrmCustomCorrection::~TfrmCustomCorrection() = default;

void TfrmCustomCorrection::SetGradation(const TQLGradation2* AValue)
{
    if (AValue)
        FGradation->ReadFromObject(AValue);
}

void TfrmCustomCorrection::Init()
{
    TfrmResetFrame::Init();
    FDefaultGradation->ReadFromObject(FGradation.get());
}

void TfrmCustomCorrection::DoReset()
{
    FGradation->ReadFromObject(FDefaultGradation.get());
}

void TfrmCustomCorrection::DoSetNull()
{
    FGradation->Clear();
}

void TfrmCustomCorrection::InstallTrackBarMouse(TQLTrackBar* ATrackBar)
{
    auto* filter = new TTrackBarMouse(ATrackBar);
    ATrackBar->installEventFilter(filter);
    ATrackBar->setMouseTracking(true);
}
