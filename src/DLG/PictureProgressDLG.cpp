/*
 * Shows a running picture task as remaining time, file name, counter, progress bar and preview.
 * The nesting level of the reporting task decides where its text goes: level 0 is the whole run
 * and drives time, counter and bar, level 1 supplies the file name and level 2 the message. The
 * start of a level 0 task clears what the previous run left behind. Previews arrive separately
 * through TaskCustom. Each handler calls the base class first.
 */
#include "DLG/PictureProgressDLG.h"
#include "Data/Task/CreateSelectListTask.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

TdlgPictureProgress::TdlgPictureProgress(QWidget* AOwner)
    : TdlgCustomProgress(AOwner)
{
    auto* layout = new QHBoxLayout(Client());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    // The digits are only a placeholder; the start of a level 0 task clears them, as it does the
    // counter text below.
    lTime = new QLabel(QStringLiteral("12:34"), Client());
    lTime->setObjectName(QStringLiteral("lTime"));
    QFont big = lTime->font();
    big.setPointSize(24);
    big.setBold(true);
    lTime->setFont(big);
    lTime->setAlignment(Qt::AlignCenter);
    column->addWidget(lTime);
    lFileName = new QLabel(Client());
    lFileName->setObjectName(QStringLiteral("lFileName"));
    // A label without word wrap normally asks for the width of its whole text. The explicit
    // minimum of 1 lets the layout make it narrower, which the shortening in SetFileName depends
    // on.
    lFileName->setMinimumWidth(1);
    column->addWidget(lFileName);
    auto* row = new QHBoxLayout;
    lCount = new QLabel(QStringLiteral("1234 von 1234"), Client());
    lCount->setObjectName(QStringLiteral("lCount"));
    row->addWidget(lCount);
    lMessage1 = new QLabel(Client());
    lMessage1->setObjectName(QStringLiteral("lMessage1"));
    row->addWidget(lMessage1, 1);
    column->addLayout(row);
    AdvProgressBar1 = new QProgressBar(Client());
    AdvProgressBar1->setObjectName(QStringLiteral("AdvProgressBar1"));
    AdvProgressBar1->setRange(0, 100);
    AdvProgressBar1->setValue(0);
    column->addWidget(AdvProgressBar1);
    column->addStretch(1);
    layout->addLayout(column, 1);
    Image1 = new QLabel(Client());
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(120, 142);
    Image1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image1);
    resize(520, 230);
}

QString TdlgPictureProgress::TimeText(double ASeconds)
{
    // Negative times count as zero and show "00:00". Minutes do not roll over into hours: 3700
    // seconds are 61.67 minutes, so whole is 61, the rest gives 40 and the text is "61:40".
    const double minutes = std::max(0.0, ASeconds) / 60.0;
    const int whole = int(minutes);
    return QStringLiteral("%1:%2")
        .arg(whole, 2, 10, QLatin1Char('0'))
        .arg(int(std::nearbyint((minutes - whole) * 60)), 2, 10, QLatin1Char('0'));
}

void TdlgPictureProgress::SetFileName(const QString& AValue)
{
    // The full name is kept because the shortened label text cannot be turned back into it;
    // resizeEvent starts again from this field.
    FFileName = AValue;
    lFileName->setToolTip(AValue);
    lFileName->setText(lFileName->fontMetrics().elidedText(AValue, Qt::ElideMiddle, lFileName->width()));
}

void TdlgPictureProgress::resizeEvent(QResizeEvent* AEvent)
{
    TdlgCustomProgress::resizeEvent(AEvent);
    SetFileName(FFileName);
}

void TdlgPictureProgress::TaskStarted(TQLCustomTask* ATask, const QString& AMsg)
{
    TdlgCustomProgress::TaskStarted(ATask, AMsg);
    // Tasks nested deeper than level 2 change nothing here.
    switch (ATask->Level()) {
    case 0:
        lTime->clear();
        SetFileName(QString());
        lCount->clear();
        lMessage1->clear();
        AdvProgressBar1->setValue(0);
        Image1->clear();
        break;
    case 1: SetFileName(AMsg); break;
    case 2: lMessage1->setText(AMsg); break;
    default: break;
    }
}

void TdlgPictureProgress::TaskProgress(TQLCustomTask* ATask, const QString& AMsg)
{
    TdlgCustomProgress::TaskProgress(ATask, AMsg);
    // Subtasks report their own progress; letting them through would make the bar and the counter
    // jump between the run and its parts.
    if (ATask->Level() != 0)
        return;
    lTime->setText(TimeText(ATask->GetTime(cmRemain)));
    lCount->setText(QStringLiteral("%1 von %2").arg(ATask->GetCounter(cmPast)).arg(ATask->GetCounter(cmTotal)));
    AdvProgressBar1->setValue(int(std::nearbyint(ATask->Percent())));
}

void TdlgPictureProgress::TaskCustom(TQLCustomTask* ATask, const QString& AMsg)
{
    TdlgCustomProgress::TaskCustom(ATask, AMsg);
    // The adding of pictures hands its preview over as the task's data.
    const auto* adding = dynamic_cast<const TCreateSelPictTask*>(ATask);
    // Data() is untyped, so the cast to QImage holds only for this kind of task. Other tasks, and
    // an empty image, leave the last preview standing.
    const auto* image = adding ? static_cast<const QImage*>(adding->Data()) : nullptr;
    if (!image || image->isNull())
        return;
    // The picture is fitted into the fixed 120 x 142 label without distortion: 3000 x 2000 pixels
    // become 120 x 80.
    Image1->setPixmap(
        QPixmap::fromImage(image->scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
