/*
 * Edits a caller's list of group names through rows of the inherited model. InitDialog copies the
 * names into rows and focuses the active one; ApplyDialog writes the rows back together with the
 * focused index. The caller keeps ownership of the list, which must therefore live until the
 * dialog has finished.
 */
#include "DLG/GroupListDLG.h"
#include "DLG/FormInstance.h"
#include "QLib/RTL/RtlStringList.h"
#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

TdlgGroupList::TdlgGroupList(QWidget* AOwner)
    : TdlgFXList(AOwner)
{
    setObjectName(QStringLiteral("dlgGroupList"));
    setWindowTitle(QStringLiteral("Gruppenliste"));
    FModel->setColumnCount(2);
    FModel->setHorizontalHeaderLabels({QStringLiteral("Gruppenbezeichnung"), QString()});
    // The band over the column, as a header of its own above the list's.
    lBand = new QLabel(QStringLiteral("Gruppen"), Client());
    lBand->setObjectName(QStringLiteral("lBand"));
    lBand->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    lBand->setAlignment(Qt::AlignCenter);
    lBand->setMargin(2);
    // The band goes in at the tree's own index, which pushes the tree down and puts the band
    // directly above it.
    if (auto* layout = qobject_cast<QBoxLayout*>(Client()->layout()))
        layout->insertWidget(layout->indexOf(cxTreeList1), lBand);
    // Column 1 stays in the model but out of sight, so the name column can stretch over the whole
    // width.
    cxTreeList1->setColumnHidden(1, true);
    cxTreeList1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    bDelete->setToolTip(QStringLiteral("markiertes Element löschen (Entf)"));
    bCopy->setToolTip(QStringLiteral("markiertes Element in die Zwischenablage kopieren (Strg + Einfg | Strg + C)"));
    bPaste->setToolTip(QStringLiteral("Element aus der Zwischenablage einfügen (Umsch + Einf | Strg V)"));
    bMoveUp->setToolTip(QStringLiteral("markiertes Element nach oben verschieben (Strg + Auf)"));
    bMoveDown->setToolTip(QStringLiteral("markiertes Element nach unten verschieben (Strg + Ab)"));
}

void TdlgGroupList::InitDialog()
{
    TdlgFXList::InitDialog();
    // Without a list the loop adds no rows, and an index outside the rows, such as -1, leaves the
    // focus alone.
    for (int i = 0; FGroupList && i < FGroupList->Count(); ++i)
        FModel->appendRow(MakeRow({(*FGroupList)[i]}));
    if (FActiveIndex >= 0 && FActiveIndex < FModel->rowCount())
        SetFocusedRow(FActiveIndex);
}

void TdlgGroupList::updMain()
{
    TdlgFXList::updMain();
    // Moving is not offered, by button or key.
    SetButtonVisible(bMoveUp, false);
    SetButtonVisible(bMoveDown, false);
    bSeparator3->setVisible(false);
}

void TdlgGroupList::updButtons()
{
    TdlgFXList::updButtons();
    // Runs after the base step so that it has the last word: with one row left bDelete is off,
    // whatever the base decided.
    if (FModel->rowCount() <= 1)
        bDelete->setEnabled(false);
}

void TdlgGroupList::InitNewNode(int ARow)
{
    // Names() already includes the new row; its entry is taken out so that the row is not compared
    // with itself. This relies on one name per row, in row order.
    QStringList used = Names();
    used.removeAt(ARow);
    FModel->item(ARow, 0)->setText(FXListDLG::UniqueName(QStringLiteral("neue Gruppe"), used));
}

void TdlgGroupList::AfterPaste(int ARow)
{
    QStringList used = Names();
    used.removeAt(ARow);
    QStandardItem* name = FModel->item(ARow, 0);
    name->setText(FXListDLG::PastedName(name->text(), used));
}

void TdlgGroupList::ApplyDialog()
{
    TdlgFXList::ApplyDialog();
    if (FGroupList) {
        // The caller's list is refilled in place, so its pointer stays valid. Names are added in
        // row order, so the focused row below is also the index into the new list.
        FGroupList->Clear();
        for (const QString& name : Names())
            FGroupList->Add(name);
    }
    FActiveIndex = FocusedRow();
}

TdlgGroupList* dlgGroupList()
{
    return FormInstance::Get<TdlgGroupList>();
}
