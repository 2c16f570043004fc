/*
 * Shows one checkable row per help line of the application and keeps the names of the checked ones
 * in FHelpLine. SetHelpLine fills that list and a second one with the starting choice; updMain
 * builds the rows from it, and a click on a check box changes it. updButtons compares the two
 * lists, and the reset methods write to the current one. A delegate draws each help line into its
 * preview cell through a pointer kept in the row.
 */
#include "Frame/HelpLineFRM.h"
#include "Data/HelpLine.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "Settings/FotavexApplication.h"
#include <QToolButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {
constexpr int KButtonColumn = 139;
constexpr int KRowHeight = 60;
constexpr int HelpLineRole = Qt::UserRole + 1;

// Draws the help line of a row into its preview cell; the other cells are
// drawn as usual.
class THelpLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        if (AIndex.column() != TfrmHelpLine::colPreview) {
            QStyledItemDelegate::paint(APainter, AOption, AIndex);
            return;
        }
        const QRect cell = AOption.rect;
        APainter->fillRect(cell, QColor(250, 249, 248));
        // The role holds a bare pointer and is set on preview items alone; a cell without it reads
        // as null and keeps just the background fill above.
        const auto* line = static_cast<const THelpLine*>(AIndex.data(HelpLineRole).value<void*>());
        const QRect inner = cell.adjusted(7, 3, -7, -3);
        if (!line || inner.width() <= 0 || inner.height() <= 0)
            return;
        // The lines' raster pen modes need a raster to draw on.
        QImage img(inner.size(), QImage::Format_RGB32);
        img.fill(QColor(250, 249, 248));
        QPainter p(&img);
        p.setPen(Qt::black);
        // An error while drawing must not leave paint, which Qt calls from its event handling.
        // Guarded catches it here, so the painter is still ended and the cell shows what was drawn
        // up to then.
        AppExceptionHandler::Guarded([&] { line->Paint(&p, QRect(QPoint(0, 0), inner.size()), a0); });
        p.end();
        APainter->drawImage(inner.topLeft(), img);
    }

    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(AOption, AIndex);
        s.setHeight(KRowHeight);
        return s;
    }
};
}

TfrmHelpLine::TfrmHelpLine(QWidget* AOwner)
    : TfrmResetFrame(AOwner)
    , FHelpLine(std::make_unique<TStringList>())
    , FDefaultHelpLine(std::make_unique<TStringList>())
{
    setObjectName(QStringLiteral("frmHelpLine"));
    auto* layout = new QHBoxLayout(pBackground);
    // The right margin of 139 + 8 = 147 pixels keeps the tree clear of the strip reserved by
    // KButtonColumn.
    layout->setContentsMargins(8, 8, KButtonColumn + 8, 8);
    FModel = new QStandardItemModel(0, 3, this);
    cxTreeList1 = new QTreeView(pBackground);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setModel(FModel);
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setSortingEnabled(false);
    cxTreeList1->setUniformRowHeights(true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxTreeList1->setItemDelegate(new THelpLineDelegate(cxTreeList1));
    cxTreeList1->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid rgb(217, 214, 207); "
                                              "border-right: 1px solid rgb(217, 214, 207); }"));
    cxTreeList1->header()->setStretchLastSection(true);
    cxTreeList1->header()->setSectionResizeMode(QHeaderView::Fixed);
    cxTreeList1->setColumnWidth(colCheck, 30);
    cxTreeList1->setColumnWidth(colPreview, 60);
    layout->addWidget(cxTreeList1);
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* AItem) {
        AppExceptionHandler::Guarded([&] { cxTreeList1EditValueChanged(AItem); });
    });
}

TfrmHelpLine::~TfrmHelpLine() = default;

// A null AValue empties both lists. The starting choice is copied from FHelpLine rather than from
// AValue, so the two lists are equal afterwards in either case.
void TfrmHelpLine::SetHelpLine(const TStringList* AValue)
{
    FHelpLine->Clear();
    if (AValue)
        FHelpLine->Assign(*AValue);
    FDefaultHelpLine->Assign(*FHelpLine);
}

void TfrmHelpLine::updMain()
{
    TfrmResetFrame::updMain();
    // The rows are rebuilt while the dispatcher updates, so their check
    // states do not count as the user's changes.
    FModel->removeRows(0, FModel->rowCount());
    if (!FotavexAppl)
        return;
    for (int i = 0; i < FotavexAppl->HelpLineCount(); ++i) {
        THelpLine* line = FotavexAppl->GetHelpLine(i);
        auto* check = new QStandardItem;
        check->setCheckable(true);
        check->setEditable(false);
        // Names in FHelpLine that match no help line of the application get no row, but they stay
        // in the list.
        check->setCheckState(FHelpLine->IndexOf(line->Name()) >= 0 ? Qt::Checked : Qt::Unchecked);
        auto* preview = new QStandardItem;
        preview->setEditable(false);
        // The row does not own the help line: the pointer must stay valid until the next updMain
        // removes the row.
        preview->setData(QVariant::fromValue<void*>(line), HelpLineRole);
        auto* text = new QStandardItem(line->Name());
        text->setEditable(false);
        FModel->appendRow({check, preview, text});
    }
}

// Runs for every changed item, also while updMain fills the model. The update test and the column
// test let only a user's click on a check box through.
void TfrmHelpLine::cxTreeList1EditValueChanged(QStandardItem* AItem)
{
    if (IsUpdating() || !AItem || AItem->column() != colCheck)
        return;
    const QString name = FModel->item(AItem->row(), colText)->text();
    const int index = FHelpLine->IndexOf(name);
    if (AItem->checkState() == Qt::Checked) {
        // The index test keeps a name from entering the list twice.
        if (index < 0)
            FHelpLine->Add(name);
    } else if (index >= 0) {
        FHelpLine->Delete(index);
    }
    Upd(&TfrmPageFrame::updButtons);
    DataChanged();
}

// Compares the lists position by position, so the same names in another order also count as a
// difference. The counts are compared first, which keeps the index valid for both lists in the
// loop.
void TfrmHelpLine::updButtons()
{
    bool differs = FHelpLine->Count() != FDefaultHelpLine->Count();
    for (int i = 0; !differs && i < FHelpLine->Count(); ++i)
        differs = FHelpLine->Strings(i) != FDefaultHelpLine->Strings(i);
    bReset->setEnabled(differs);
    bSetNull->setEnabled(FHelpLine->Count() > 0);
}

// Changes only the list. The check boxes show the restored choice once updMain has rebuilt the
// rows.
void TfrmHelpLine::DoReset()
{
    FHelpLine->Assign(*FDefaultHelpLine);
}

void TfrmHelpLine::DoSetNull()
{
    FHelpLine->Clear();
}
