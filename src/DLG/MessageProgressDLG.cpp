/*
 * Turns the reports of a running task tree into a step list, and pauses the run for message steps.
 * The Task handlers pass their task to ShowStepList, where BuildStepList makes the markup for
 * HTMLabel1 and keeps its memory between reports in FState, which Execute resets before each run.
 * TaskMessage swaps the turning ring for an icon, sets up the buttons and blocks in
 * WaitForContinue; its end restores the running look on every way out.
 */
#include "DLG/MessageProgressDLG.h"
#include "DLG/ImageListsDM.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {
// At one step per 100 ms the light goes round the ring in 1.2 seconds.
constexpr int KSegments = 12;

// Fills the single placeholder of a markup line. The text is escaped here, so callers pass plain
// names and must not escape them first.
QString Line(const char* AFormat, const QString& AText)
{
    return QString::fromLatin1(AFormat).arg(LabelMarkup::Escape(AText));
}
}

TCircularProgress::TCircularProgress(QWidget* AParent)
    : QWidget(AParent)
{
    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FPosition = (FPosition + 1) % KSegments;
        update();
    });
}

// Stopping keeps FPosition, so the next start goes on from the segment that was lit last.
void TCircularProgress::SetTurning(bool AValue)
{
    if (AValue)
        FTimer.start();
    else
        FTimer.stop();
}

void TCircularProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // The margin of 2 is half the pen width, which keeps the round line ends inside the widget.
    const qreal outer = qMin(width(), height()) / 2.0 - 2;
    const qreal inner = outer * 0.55;
    for (int i = 0; i < KSegments; ++i) {
        const qreal a = 2 * M_PI * i / KSegments;
        // Counts how many steps ago segment i was lit. With FPosition 2 and i = 11 this is (2 - 11
        // + 12) % 12 = 3, and the alpha becomes 255 - 3 * 255 / 14 = 201. The divisor KSegments +
        // 2 keeps the oldest segment, of age 11, visible at 55.
        const int age = (FPosition - i + KSegments) % KSegments;
        QColor col(0, 64, 128);
        col.setAlpha(Turning() ? 255 - age * 255 / (KSegments + 2) : 60);
        p.setPen(QPen(col, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * inner, c + QPointF(qCos(a), qSin(a)) * outer);
    }
}

// Walks from ATask up to the root to find the step and its details, then lists the step's siblings
// around it. AState carries the line count from one report to the next, so the same object has to
// be passed for a whole run.
QString BuildStepList(TStepListState& AState, TQLCustomTask* ATask, const QString& AMsg)
{
    if (!ATask)
        return QString();
    const char* KDetail = "<IND x=\"50\">%1<BR>";

    // The details: every level below the step, outermost first.
    QString detail;
    TQLCustomTask* step = nullptr;
    // The loop stops before the root, which has no parent, so the root never becomes a detail
    // line. Prepending puts the outermost level on top although the walk goes upwards.
    for (TQLCustomTask* n = ATask; n->Parent(); n = n->Parent()) {
        if (n->Level() > AState.TopLevel)
            detail.prepend(Line(KDetail, n->Name()));
        else if (n->Level() == AState.TopLevel)
            step = n;
    }
    // With TopLevel 0 the step is the root, which the loop above never reaches, so it is looked up
    // here. With another TopLevel and a report from above that level, step stays null and no steps
    // are listed.
    if (!step && AState.TopLevel == 0) {
        step = ATask;
        while (step->Parent())
            step = step->Parent();
    }

    // The depth belongs to one step. Without the reset a shallow step would be padded to the depth
    // of the one before it.
    if (step != AState.MaxLevelTask) {
        AState.MaxLevel = 0;
        AState.MaxLevelTask = step;
        AState.MsgOnMaxLevel = false;
    }
    const int level = ATask->Level();
    if (level > AState.MaxLevel)
        AState.MaxLevel = level;
    // A text gets its own line only on a task without children, and not when it just repeats the
    // task's name.
    if (ATask->Count() == 0 && !AMsg.isEmpty() && AMsg != ATask->Name()) {
        detail += Line(KDetail, AMsg);
        // Counted once per step, however many texts follow, or the block would grow with each
        // report.
        if (!AState.MsgOnMaxLevel) {
            ++AState.MaxLevel;
            AState.MsgOnMaxLevel = true;
        }
    }
    // The block keeps its height while the work moves between shallow and
    // deep steps.
    for (int i = level; i < AState.MaxLevel; ++i)
        detail += Line(KDetail, QStringLiteral("."));
    detail += Line(KDetail, QString());

    QString done, current, todo;
    if (step) {
        if (TQLTask* parent = step->Parent()) {
            const int index = step->Index();
            for (int i = 0; i < parent->Count(); ++i) {
                TQLCustomTask* sibling = parent->Items(i);
                if (i == index || dynamic_cast<TQLWaitTask*>(sibling))
                    continue;
                if (i < index)
                    done += Line("<IMG src=\"idx:1\"><IND x=\"30\">%1<BR>", sibling->Name());
                else
                    todo += Line("<IND x=\"30\">%1<BR>", sibling->Name());
            }
        }
        // The image is entry 0 of the list given to SetImages in the constructor. The two numbers
        // are the step's own counters, not those of the reporting task.
        current = QStringLiteral("<IMG src=\"idx:0\"><IND x=\"30\">%1<FONT color=\"#004080\" size=\"8\">    %2 von "
                                 "%3</FONT><BR>")
                      .arg(LabelMarkup::Escape(step->Name()))
                      .arg(step->GetCounter(cmPast))
                      .arg(step->GetCounter(cmTotal));
    }
    const QString big = QStringLiteral("<FONT color=\"#000000\"  size=\"11\"  face=\"Tahoma\"><B>%1</B></FONT>");
    return big.arg(done) + big.arg(current)
           + QStringLiteral("<FONT color=\"#004080\"  size=\"8\"   face=\"Tahoma\"><B>%1</B></FONT>").arg(detail)
           + QStringLiteral("<FONT color=\"#808080\"  size=\"11\"  face=\"Tahoma\"><B>%1</B></FONT>").arg(todo);
}

// Puts the ring and the message icon into the same left column with equal sizes. One of them is
// hidden whenever the other shows, so the column does not shift between work and messages.
TdlgMessageProgress::TdlgMessageProgress(QWidget* AOwner)
    : TdlgCustomProgress(AOwner)
{
    auto* layout = new QHBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Shader2 = new TQLPanel(Client());
    Shader2->setObjectName(QStringLiteral("Shader2"));
    SetFotavexGradient(Shader2);
    Shader2->setFixedWidth(82);
    auto* left = new QVBoxLayout(Shader2);
    left->setContentsMargins(16, 16, 16, 16);
    left->setSpacing(8);
    AdvCircularProgress1 = new TCircularProgress(Shader2);
    AdvCircularProgress1->setObjectName(QStringLiteral("AdvCircularProgress1"));
    AdvCircularProgress1->setFixedSize(50, 50);
    left->addWidget(AdvCircularProgress1);
    Image1 = new QLabel(Shader2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(50, 50);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->hide();
    left->addWidget(Image1);
    left->addStretch(1);
    layout->addWidget(Shader2);

    Shader1 = new TQLPanel(Client());
    Shader1->setObjectName(QStringLiteral("Shader1"));
    Shader1->SetBevelOuter(TQLPanel::bvNone);
    Shader1->SetShowCaption(false);
    Shader1->Background().SetColorFrom(Qt::white);
    auto* right = new QVBoxLayout(Shader1);
    right->setContentsMargins(16, 16, 8, 8);
    HTMLabel1 = new TQHTMLabel(Shader1);
    HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
    HTMLabel1->SetImages(ImageListsDM::Status24());
    right->addWidget(HTMLabel1);
    right->addStretch(1);
    layout->addWidget(Shader1, 1);

    // Outside message steps only one of OK and Cancel shows, on one place.
    SetOKGap(-1);
    resize(592, 253);
    setMinimumSize(450, 253);
    setMaximumSize(1000, 440);
}

// The reset also drops MaxLevelTask. It is a bare pointer from the last run, and a new task at the
// same address would otherwise inherit the old depth.
bool TdlgMessageProgress::Execute(TQLCustomTask* ATask, int32_t ATopLevel)
{
    FState = TStepListState{ATopLevel, 0, nullptr, false};
    HTMLabel1->SetHTMLText(QString());
    return TdlgCustomProgress::Execute(ATask);
}

void TdlgMessageProgress::Start()
{
    // The task's result tells the outcome; nothing of the run escapes here.
    try {
        TdlgCustomProgress::Start();
    } catch (...) {
    }
}

void TdlgMessageProgress::ShowStepList(TQLCustomTask* ATask, const QString& AMsg)
{
    HTMLabel1->SetHTMLText(BuildStepList(FState, ATask, AMsg));
}

void TdlgMessageProgress::TaskStarted(TQLCustomTask* ATask, const QString& AMsg)
{
    TdlgCustomProgress::TaskStarted(ATask, AMsg);
    // The start of the root only sets the ring turning; the list first appears with a later
    // report.
    if (ATask->Level() == 0) {
        AdvCircularProgress1->show();
        AdvCircularProgress1->SetTurning(true);
        Image1->hide();
    } else {
        ShowStepList(ATask, AMsg);
    }
}

void TdlgMessageProgress::TaskOpend(TQLCustomTask* ATask, const QString& AMsg) { ShowStepList(ATask, AMsg); }
void TdlgMessageProgress::TaskProgress(TQLCustomTask* ATask, const QString& AMsg) { ShowStepList(ATask, AMsg); }
void TdlgMessageProgress::TaskEnded(TQLCustomTask* ATask, const QString& AMsg) { ShowStepList(ATask, AMsg); }

void TdlgMessageProgress::TaskWait(TQLCustomTask* ATask, const QString& AMsg)
{
    ShowStepList(ATask, AMsg);
    // Cancel stays hidden until a message step ends.
    bCancel->hide();
    TdlgCustomProgress::TaskWait(ATask, AMsg);
}

// Clears what an earlier message left behind: the answer in FContinue, and the icon, which would
// otherwise stay when the new message type has none.
void TdlgMessageProgress::ShowMessageStep()
{
    FContinue = false;
    Image1->clear();
    AdvCircularProgress1->SetTurning(false);
    AdvCircularProgress1->hide();
    Image1->show();
}

void TdlgMessageProgress::EndMessageStep()
{
    bOK->hide();
    bCancel->show();
    SetOKGap(-1);
    AdvCircularProgress1->show();
    AdvCircularProgress1->SetTurning(true);
    Image1->hide();
}

void TdlgMessageProgress::TaskMessage(TQLCustomTask* ATask, const QString& AMsg)
{
    ShowMessageStep();
    // A local object does the clean-up, so the running look returns even when the wait below is
    // left by an exception.
    struct TEnd {
        TdlgMessageProgress* Dlg;
        ~TEnd() { Dlg->EndMessageStep(); }
    } end{this};

    auto setButton = [](QPushButton* AButton, const TMessageButton* ADesc) {
        AButton->setVisible(ADesc->Visible());
        AButton->setText(ADesc->Caption());
        if (ADesc->Visible() && ADesc->Focused())
            AButton->setFocus();
    };
    if (auto* msgTask = dynamic_cast<TQLMessageTask*>(ATask)) {
        // Messages of tasks are label markup by contract.
        HTMLabel1->SetHTMLText(msgTask->Msg());
        // The type doubles as the index for DialogMessage. For a type outside this range Image1
        // stays empty, as ShowMessageStep has cleared it.
        const int type = int(msgTask->MsgType());
        if (type >= mtWarning && type <= mtConfirmation)
            Image1->setPixmap(QPixmap::fromImage(ImageListsDM::DialogMessage(type)));
        // Tested inside the branch for message tasks: this kind describes its own buttons, the
        // others get the fixed OK and Abbruch pair.
        if (auto* progressMsg = dynamic_cast<TQLProgressMessageTask*>(ATask)) {
            setButton(bOK, progressMsg->OKButton());
            setButton(bCancel, progressMsg->CancelButton());
        } else {
            bOK->setText(QStringLiteral("OK"));
            bOK->show();
            bOK->setFocus();
            bCancel->setText(QStringLiteral("Abbruch"));
            bCancel->show();
        }
    } else {
        HTMLabel1->SetHTMLText(AMsg);
        bOK->setText(QStringLiteral("Weiter"));
        bOK->show();
        Image1->setPixmap(QPixmap::fromImage(ImageListsDM::DialogMessage(mtInformation)));
    }
    // The gap depends on which buttons were really set up above. isVisibleTo ignores whether the
    // dialog itself is on screen, which isVisible would not.
    SetOKGap(bOK->isVisibleTo(this) && bCancel->isVisibleTo(this) ? 8 : -1);
    WaitForContinue();
}
