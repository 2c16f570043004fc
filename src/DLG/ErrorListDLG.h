#pragma once
// Lists what went wrong: the failed steps of a task or any list of lines.
#include "DLG/FotavexDLG.h"
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class TQLTask;

class TdlgErrorList : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgErrorList(QWidget* AOwner = nullptr);

    // Lists "name:" and the error text on one line for every direct step
    // of ATask that failed; shown only when there is something to list.
    // True when it was shown.
    bool Execute(TQLTask* ATask);
    // The same, with ANotes (one line each) after the failed steps: what
    // went wrong with the steps that did not fail, as a damaged colour
    // profile of a picture that was imported all the same.
    bool Execute(TQLTask* ATask, const QStringList& ANotes);
    // Shows ALines; true when there was at least one line to show.
    bool Execute(const QStringList& ALines);

    // The lines the last Execute put into the list.
    QStringList Lines() const;

    QLabel* Label1 = nullptr;
    QPlainTextEdit* cxMemo1 = nullptr;

private:
    bool ShowLines(const QStringList& ALines);
};
