#include "DLG/ErrorListDLG.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgErrorList::TdlgErrorList(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgErrorList"));
    setWindowTitle(QStringLiteral("Fehlermeldung:"));
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(8, 8, 8, 8);
    Label1 = new QLabel(QStringLiteral("Bei der Bearbeitung sind folgende Fehler aufgetreten:"), Client());
    layout->addWidget(Label1);
    cxMemo1 = new QPlainTextEdit(Client());
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setReadOnly(true);
    cxMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(cxMemo1, 1);
    // One button that closes the list.
    bOK->hide();
    bOK->setDefault(false);
    bCancel->setText(QStringLiteral("Schließen"));
    bCancel->setDefault(true);
    resize(391, 205);
    setMinimumSize(200, 180);
}

QStringList TdlgErrorList::Lines() const
{
    const QString text = cxMemo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool TdlgErrorList::ShowLines(const QStringList& ALines)
{
    cxMemo1->setPlainText(ALines.join(QLatin1Char('\n')));
    if (ALines.isEmpty())
        return false;
    TQLCustomDialog4::Execute();
    return true;
}

namespace {
QString OneLine(QString AError)
{
    AError.replace(QLatin1Char('\r'), QLatin1Char(' '));
    AError.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return AError;
}
}   // namespace

bool TdlgErrorList::Execute(TQLTask* ATask)
{
    return Execute(ATask, QStringList());
}

bool TdlgErrorList::Execute(TQLTask* ATask, const QStringList& ANotes)
{
    QStringList lines;
    if (ATask) {
        QStringList stepErrors;
        for (int i = 0; i < ATask->Count(); ++i) {
            const TQLCustomTask* step = ATask->Items(i);
            if (step->TaskResult() != trError)
                continue;
            stepErrors << step->ErrorMsg();
            lines << step->Name() + QLatin1Char(':') << OneLine(step->ErrorMsg());
        }
        // A task that failed in itself (before or between its steps) has no
        // failed step to show: its own error leads the list, without a name
        // (a root task often has none). A step's failure that only passed
        // through it is listed once, with the step.
        if (ATask->TaskResult() == trError && !ATask->ErrorMsg().isEmpty() &&
            !stepErrors.contains(ATask->ErrorMsg()))
            lines.prepend(OneLine(ATask->ErrorMsg()));
    }
    for (const QString& note : ANotes)
        lines << OneLine(note);
    return ShowLines(lines);
}

bool TdlgErrorList::Execute(const QStringList& ALines)
{
    return ShowLines(ALines);
}
