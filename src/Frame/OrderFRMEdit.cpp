// The order page's edit mode and the product list both modes share:
// compilations built from the lab's catalogue by dragging from the picker,
// their order and names, a product's surface and colour type, the cut-out
// background of a Quorra pose, the picker's class filter and the product
// templates.
#include "Frame/OrderFRM.h"

#include "DLG/AddProdDataTemplateDLG.h"
#include "DLG/FXInputMessage.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/Thumbnail400DLG.h"
#include "Data/Project.h"
#include "Frame/ProductDataPaint.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ElidedCaption.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Graphic/QLib4BitmapDragObject.h"
#include "Settings/FotavexApplication.h"
#include "Settings/ProductTemplate.h"
#include "Settings/SettingUserData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QImage>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

using AppExceptionHandler::Guarded;

namespace {
// The picker: its group list at least 140 pixels and as wide as the
// widest group name, its product list 380 pixels; the page's product list
// beside it never narrower than its rows' preview and the first texts.
constexpr int KGroupListLeast = 140;
constexpr int KProductDefLeast = 380;
// 140 + 380 = 520 pixels, the picker's width until the group names are known. BuildEditControls
// fixes both limits to it, and updProductGroupDefWidth later replaces them with a range.
constexpr int KPickerWidth = KGroupListLeast + KProductDefLeast;
constexpr int KProductListLeast = 300;
// The tag names the type behind a drag's untyped data pointer: 1 stands for a
// TProductDefHelperItem out of the picker, 2 for a TProduct out of the compilation. The drop
// handlers cast by this tag alone, so a new drag source needs a tag of its own.
constexpr int KDragTagItem = 1;
constexpr int KDragTagProduct = 2;
// Two pixels more than the 70-pixel border picture. ShowFreistellenBorderList uses it for the row
// hint and for the chooser's height, so the two must change together.
constexpr int KBorderRowHeight = 72;

TFotavexApplication& Appl() { return *FotavexAppl; }

using OrderFRM::Tahoma;

// True for a product that the edit functions must leave in place: deleting, dragging out and the
// mouse areas of a row refuse it. Null answers false, so a caller tests the pointer itself before
// it uses the product.
bool IsFixedProduct(const TProduct* AProduct)
{
    return AProduct &&
           (AProduct->ProductTyp() == TProductTyp::ptOnlineShop || AProduct->ProductTyp() == TProductTyp::ptBildupload);
}

// Qt reads a single "&" in an action's text as the mark of a shortcut letter and swallows it.
// Doubling it keeps a catalogue or template name whole: "Matt & Glanz" becomes "Matt && Glanz" and
// shows as typed. The argument is taken by value because replace changes the string in place.
QString MenuCaption(QString AText) { return AText.replace(u'&', QStringLiteral("&&")); }

// Product rows and picker rows: painted by TProductDataPaint, which answers
// the texts it shortened.
class TProductRowDelegate : public TElidingDelegate {
public:
    using TPaint = std::function<QStringList(QPainter&, const QRect&, const QModelIndex&)>;
    TProductRowDelegate(QObject* AParent, TPaint APaint)
        : TElidingDelegate(AParent), FPaint(std::move(APaint))
    {
    }
    // Width 0 leaves the width to the list. The height of 80 is part of the hit test in
    // lbProductListMouseDown, whose bands at 40 to 60 and 60 to 80 pixels count from the row's
    // top.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, 80); }
    // Finds the shortened texts by running the paint function itself, so the answer cannot drift
    // from what the row really shows. The scratch image has the row's size, but at least 1 x 1
    // pixel, because a painter cannot work on an empty image.
    QStringList CutTexts(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // The row painted once more, where nobody sees it.
        QImage Scratch(AOption.rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        QPainter P(&Scratch);
        // The paint function draws at the row's place in the list, while the scratch image begins
        // at 0,0. A row at y = 240 is therefore shifted up by 240 and lands inside the image.
        P.translate(-AOption.rect.topLeft());
        QStringList Cut;
        // If painting throws, Cut stays empty and the row counts as having no shortened text.
        AppExceptionHandler::Guarded([&] { Cut = FPaint(P, AOption.rect, AIndex); });
        return Cut;
    }
    // The row's content runs between save and restore, so a pen, font or clip that the paint
    // function leaves behind does not reach the next row. Guarded stands inside that pair, so that
    // restore still follows when the painting fails.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        APainter->save();
        AppExceptionHandler::Guarded([&] { FPaint(*APainter, AOption.rect, AIndex); });
        APainter->restore();
        // Drawn after the content, otherwise the row's own background would cover the frame. The
        // inset of one pixel keeps the two-pixel pen within the row.
        if (AOption.state & QStyle::State_Selected) {
            APainter->save();
            QPen Pen(AOption.palette.color(QPalette::Highlight), 2);
            APainter->setPen(Pen);
            APainter->drawRect(AOption.rect.adjusted(1, 1, -1, -1));
            APainter->restore();
        }
    }

private:
    TPaint FPaint;
};

// The picker's group rows: the selected one bold on a gradient with a frame,
// the others with a line at the right edge.
class TGroupRowDelegate : public TElidingDelegate {
public:
    using TElidingDelegate::TElidingDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, 24); }
    // Shared by CutTexts and paint, so that measuring and drawing use the same box. The margins
    // take 6 + 4 = 10 pixels: a row 140 wide leaves 130 for the name. updProductGroupDefWidth adds
    // 16 to the widest name and so has to stay above these 10.
    static QRect TextBox(const QRect& ARow) { return ARow.adjusted(6, 0, -4, 0); }
    static QFont RowFont(const QStyleOptionViewItem& AOption) { return Tahoma(8, AOption.state & QStyle::State_Selected); }
    QStringList CutTexts(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const QString Name = AIndex.data(Qt::DisplayRole).toString().trimmed();
        // Measured as the selected row draws it, in bold: a name that is
        // cut there is cut for the photographer.
        QStyleOptionViewItem Bold(AOption);
        // Works on a copy of the option with the selected flag forced on, which makes RowFont
        // answer the bold font even for a row that is not selected.
        Bold.state |= QStyle::State_Selected;
        // ElideText gives the name back unchanged when it fits, so equality means nothing was cut.
        // The name is trimmed first, as in paint, or outer blanks would count as text.
        if (Platform::ElideText(Name, QFontMetrics(RowFont(Bold)), TextBox(AOption.rect).width()) == Name)
            return {};
        return {Name};
    }
    // Draws the whole row itself, background included, and does not call the base painting. Font
    // and text box come from the same helpers that CutTexts uses; a change here that bypasses them
    // would make the reported cut texts wrong.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const QRect R = AOption.rect;
        const bool Selected = AOption.state & QStyle::State_Selected;
        APainter->save();
        const QColor Panel = AOption.palette.color(QPalette::Window);
        if (Selected) {
            QLinearGradient G(R.topLeft(), R.bottomLeft());
            G.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
            G.setColorAt(1, QColor(0xD0, 0xCC, 0xC3));
            APainter->fillRect(R, G);
            APainter->setPen(QColor(0x80, 0x80, 0x80));
            // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and
            // height. Shrunk by one, a row 24 high gets its lines at 0 and 23 instead of having
            // the lower one in the next row.
            APainter->drawRect(R.adjusted(0, 0, -1, -1));
        } else {
            APainter->fillRect(R, Panel);
            APainter->setPen(QColor(0x80, 0x80, 0x80));
            APainter->drawLine(R.topRight(), R.bottomRight());
        }
        APainter->setFont(RowFont(AOption));
        APainter->setPen(AOption.palette.color(QPalette::WindowText));
        const QRect Box = TextBox(R);
        APainter->drawText(Box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                           Platform::ElideText(AIndex.data(Qt::DisplayRole).toString().trimmed(),
                                               APainter->fontMetrics(), Box.width()));
        APainter->restore();
    }
};
}

void TfrmOrder::BuildEditControls()
{
    // --- the edit tool bar
    const auto ToolButton = [this](const QString& AName, const QString& AText, const QString& AHint,
                                   QStyle::StandardPixmap AIcon) {
        // The caller has to have made tbOrderEdit, tlProductCollection, lbProductList,
        // pProductArea with its layout, and pProductList before this function runs: it hangs
        // buttons, menus, delegates and child widgets on them without testing for null. Texts and
        // object names are set in one place, so the three edit buttons differ only in what is
        // passed in.
        auto* B = new QToolButton(tbOrderEdit);
        B->setObjectName(AName);
        B->setText(AText);
        B->setToolTip(AHint);
        B->setIcon(style()->standardIcon(AIcon));
        B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tbOrderEdit->addWidget(B);
        return B;
    };
    bAddProductCollection = ToolButton(QStringLiteral("bAddProductCollection"), QStringLiteral("Neu"),
                                       QStringLiteral("erzeugt eine neue Produktliste"), QStyle::SP_FileIcon);
    bDeleteProductCollection = ToolButton(QStringLiteral("bDeleteProductCollection"), QStringLiteral("löschen"),
                                          QStringLiteral("löscht die aktuelle Produktliste"), QStyle::SP_TrashIcon);
    bProductTemplate = ToolButton(QStringLiteral("bProductTemplate"), QStringLiteral("Vorlagen"),
                                  QStringLiteral("Produktzusammenstellungen als Vorlagen abrufen/hinzufügen/löschen"),
                                  QStyle::SP_DirOpenIcon);
    pmProductTemplate = new QMenu(this);
    pmProductTemplate->setObjectName(QStringLiteral("pmProductTemplate"));
    bProductTemplate->setMenu(pmProductTemplate);
    // The button has no action of its own, so a press opens the menu at once.
    bProductTemplate->setPopupMode(QToolButton::InstantPopup);
    // The menu's entries are made at the moment it opens, so templates that were saved or deleted
    // in between show up without anyone having to refresh the menu.
    connect(pmProductTemplate, &QMenu::aboutToShow, this, [this] { Guarded([this] { pmProductTemplatePopup(); }); });
    connect(bAddProductCollection, &QToolButton::clicked, this, [this] { Guarded([this] { AddProdCollect(); }); });
    connect(bDeleteProductCollection, &QToolButton::clicked, this, [this] { Guarded([this] { DeleteProdCollect(); }); });
    tbOrderEdit->hide();

    // --- menus
    const auto Item = [this](QMenu* AMenu, const QString& AName, const QString& AText, void (TfrmOrder::*AMethod)()) {
        // Binds an entry to a parameterless method of the page and runs it inside Guarded. A
        // handler may therefore throw to report a problem, as AddProdCollect does for a bad name.
        QAction* A = AMenu->addAction(AText);
        A->setObjectName(AName);
        connect(A, &QAction::triggered, this, [this, AMethod] { Guarded([this, AMethod] { (this->*AMethod)(); }); });
        return A;
    };
    pmProductCollect = new QMenu(this);
    pmProductCollect->setObjectName(QStringLiteral("pmProductCollect"));
    Item(pmProductCollect, QStringLiteral("miProdCollectAdd"), QStringLiteral("Neu"), &TfrmOrder::AddProdCollect);
    Item(pmProductCollect, QStringLiteral("miProdCollectRename"), QStringLiteral("Umbenennen"),
         &TfrmOrder::RenameProdCollect);
    Item(pmProductCollect, QStringLiteral("miProdCollectMoveUp"), QStringLiteral("nach Oben"),
         &TfrmOrder::MoveProdCollectUp);
    Item(pmProductCollect, QStringLiteral("miProdCollectMoveDown"), QStringLiteral("nach Unten"),
         &TfrmOrder::MoveProdCollectDown);
    Item(pmProductCollect, QStringLiteral("miProdCollectDelete"), QStringLiteral("Löschen"),
         &TfrmOrder::DeleteProdCollect);
    connect(tlProductCollection, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        // An item view reports the menu position in coordinates of its viewport, not of the whole
        // widget. Mapping through the tree itself would shift the menu by the height of a visible
        // header and the frame.
        Guarded([this, APos] { pmProductCollect->popup(tlProductCollection->viewport()->mapToGlobal(APos)); });
    });
    pmProductList = new QMenu(this);
    pmProductList->setObjectName(QStringLiteral("pmProductList"));
    Item(pmProductList, QStringLiteral("miProductMoveUp"), QStringLiteral("nach Oben"), &TfrmOrder::MoveProductUp);
    Item(pmProductList, QStringLiteral("miProductMoveDown"), QStringLiteral("nach Unten"), &TfrmOrder::MoveProductDown);
    Item(pmProductList, QStringLiteral("miProductDelete"), QStringLiteral("Löschen"), &TfrmOrder::DeleteProduct);
    connect(lbProductList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { Guarded([this, APos] { pmProductListPopup(APos); }); });
    // One menu serves three choices: surface, colour type and cut-out product. It has no fixed
    // entries; PopupDefNodeMenu and PopupFreistellenProductMenu clear and refill it right before
    // they open it.
    pmProductData = new QMenu(this);
    pmProductData->setObjectName(QStringLiteral("pmProductData"));
    pmSaveProductClass = new QMenu(this);
    pmSaveProductClass->setObjectName(QStringLiteral("pmSaveProductClass"));
    Item(pmSaveProductClass, QStringLiteral("miEinstellungspeichern1"), QStringLiteral("als Vorgabe speichern"),
         &TfrmOrder::miEinstellungspeichern1Click);

    // --- product rows
    lbProductList->setItemDelegate(new TProductRowDelegate(lbProductList, [this](QPainter& P, const QRect& R,
                                                                                 const QModelIndex& I) {
        // The row holds a bare pointer into the current compilation. Whoever deletes products must
        // clear lbProductList first, because a repaint in between would follow a dead pointer. A
        // row without a product draws nothing and reports no cut text.
        auto* Pr = static_cast<TProduct*>(I.data(ObjectRole).value<void*>());
        if (!Pr)
            return QStringList();
        TProject* Prj = Project();
        // Asked anew for each painted row, so a change of the project shows with the next repaint.
        // The cut-out line needs both the lab's service in the project and a Quorra list that
        // shows it; without current product data it is left out.
        const bool Show = Prj && Prj->LabFreistellen() && FCurProdData &&
                          FCurProdData->QuorraProdCollectList()->ShowFreistellen();
        TProductDataPaint Row(Pr, Show);
        Row.Paint(P, R, FEditMode ? TPaintMode::pmEdit : TPaintMode::pmProduct);
        return Row.CutTexts();
    }));

    // --- the picker
    pProductDef = new QWidget(pProductArea);
    pProductDef->setObjectName(QStringLiteral("pProductDef"));
    pProductDef->setMinimumWidth(KPickerWidth);
    pProductDef->setMaximumWidth(KPickerWidth);
    pProductDef->hide();
    auto* DefLayout = new QVBoxLayout(pProductDef);
    DefLayout->setContentsMargins(0, 0, 0, 0);
    DefLayout->setSpacing(0);
    // ColumnHead returns the head's layout, not the head. The head widget is reached through
    // parentWidget(), which makes it the parent of the close button here.
    QHBoxLayout* DefHeadLayout = OrderFRM::ColumnHead(pProductDef, DefLayout, QStringLiteral("Produkt Auswahl"));
    bProductDefClose = new QToolButton(DefHeadLayout->parentWidget());
    bProductDefClose->setObjectName(QStringLiteral("bProductDefClose"));
    bProductDefClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    bProductDefClose->setAutoRaise(true);
    connect(bProductDefClose, &QToolButton::clicked, this, [this] { Guarded([this] { pProductDefClose(); }); });
    DefHeadLayout->addWidget(bProductDefClose);
    auto* DefBody = new QWidget(pProductDef);
    auto* BodyLayout = new QHBoxLayout(DefBody);
    BodyLayout->setContentsMargins(0, 0, 0, 0);
    BodyLayout->setSpacing(0);
    pProductGroupDef = new QWidget(DefBody);
    pProductGroupDef->setObjectName(QStringLiteral("pProductGroupDef"));
    pProductGroupDef->setFixedWidth(KGroupListLeast);
    auto* GroupLayout = new QVBoxLayout(pProductGroupDef);
    GroupLayout->setContentsMargins(0, 0, 0, 0);
    GroupLayout->setSpacing(0);
    cgProductGroupKlassen = new QGroupBox(QStringLiteral("Produkt Klassen"), pProductGroupDef);
    cgProductGroupKlassen->setObjectName(QStringLiteral("cgProductGroupKlassen"));
    // The layout attaches itself to the group box it is given, so no pointer is kept.
    // updProductClasses adds its check boxes through layout() and depends on this line.
    new QVBoxLayout(cgProductGroupKlassen);
    cgProductGroupKlassen->hide();
    GroupLayout->addWidget(cgProductGroupKlassen);
    bSaveProductClass = new QToolButton(pProductGroupDef);
    bSaveProductClass->setObjectName(QStringLiteral("bSaveProductClass"));
    bSaveProductClass->setText(QStringLiteral("..."));
    bSaveProductClass->hide();
    connect(bSaveProductClass, &QToolButton::clicked, this, [this] { Guarded([this] { bSaveProductClassClick(); }); });
    GroupLayout->addWidget(bSaveProductClass, 0, Qt::AlignRight);
    lbProductGroupDef = new QListWidget(pProductGroupDef);
    lbProductGroupDef->setObjectName(QStringLiteral("lbProductGroupDef"));
    lbProductGroupDef->setItemDelegate(new TGroupRowDelegate(lbProductGroupDef));
    // The picker's two lists take drops although nothing can be added to them: a product dragged
    // here out of the compilation is removed from it. The events arrive at the viewport, hence the
    // filter there, and EditEventFilter handles both lists alike.
    lbProductGroupDef->setAcceptDrops(true);
    lbProductGroupDef->viewport()->installEventFilter(this);
    connect(lbProductGroupDef, &QListWidget::itemClicked, this, [this] { Guarded([this] { lbProductGroupDefClick(); }); });
    GroupLayout->addWidget(lbProductGroupDef, 1);
    BodyLayout->addWidget(pProductGroupDef);
    lbProductDef = new QListWidget(DefBody);
    lbProductDef->setObjectName(QStringLiteral("lbProductDef"));
    lbProductDef->setAcceptDrops(true);
    lbProductDef->setMinimumWidth(KProductDefLeast);
    lbProductDef->viewport()->installEventFilter(this);
    lbProductDef->setItemDelegate(new TProductRowDelegate(lbProductDef, [](QPainter& P, const QRect& R,
                                                                           const QModelIndex& I) {
        auto* Item = static_cast<TProductDefHelperItem*>(I.data(ObjectRole).value<void*>());
        if (!Item)
            return QStringList();
        TProductDataPaint Row(Item);
        Row.Paint(P, R, TPaintMode::pmDef);
        return Row.CutTexts();
    }));
    BodyLayout->addWidget(lbProductDef, 1);
    DefLayout->addWidget(DefBody, 1);
    // Relies on pProductArea having a horizontal box layout; with another kind the cast would be
    // invalid. The picker goes behind the columns that are already in it.
    static_cast<QHBoxLayout*>(pProductArea->layout())->addWidget(pProductDef);

    // --- the cut-out border chooser
    lbFreistellenBorder = new QListWidget(pProductList);
    lbFreistellenBorder->setObjectName(QStringLiteral("lbFreistellenBorder"));
    lbFreistellenBorder->setIconSize(QSize(100, 70));
    lbFreistellenBorder->hide();
    // Two filters because the events go to two widgets: focus loss and keys reach the list, mouse
    // releases reach its viewport.
    lbFreistellenBorder->installEventFilter(this);
    lbFreistellenBorder->viewport()->installEventFilter(this);
}

// Sorts events by the watched widget into three groups: the product column with its list, the
// picker's two lists, and the border chooser. True means consumed, so the widget does not see the
// event. Mouse presses are passed to the handler and still answered with false, which leaves Qt's
// own selection and focus handling in force.
bool TfrmOrder::EditEventFilter(QObject* AWatched, QEvent* AEvent)
{
    const QEvent::Type T = AEvent->type();
    const bool DragEvent = T == QEvent::DragEnter || T == QEvent::DragMove;
    if (AWatched == lbProductList->viewport() || AWatched == pProductList) {
        // The handlers must know where the pointer is: over the list a drop has a row, over the
        // surrounding column it has none. The viewport is reported as its list, since the handlers
        // compare with lbProductList.
        QObject* Target = AWatched == pProductList ? static_cast<QObject*>(pProductList) : lbProductList;
        if (DragEvent) {
            // Drag-enter and drag-move events derive from QDropEvent in Qt, so this one cast fits
            // both.
            auto* D = static_cast<QDropEvent*>(AEvent);
            if (lbProductListDragOver(Target, D->mimeData()))
                D->acceptProposedAction();
            else
                D->ignore();
            // Also consumed when refused; otherwise the list's own drag handling would get a say
            // after ignore().
            return true;
        }
        if (T == QEvent::Drop) {
            auto* D = static_cast<QDropEvent*>(AEvent);
            // The drop passes the same test as the movement before it, so both follow one rule. A
            // refused drop is swallowed without a change.
            if (lbProductListDragOver(Target, D->mimeData())) {
                D->acceptProposedAction();
                if (auto* Drag = TQLBitmapDragObject::FromMimeData(D->mimeData()))
                    Drag->NoteDrop(Target, D->position().toPoint());
                // The position is relative to the watched widget. For the list that is its
                // viewport, which is what itemAt expects in the drop handler.
                lbProductListDragDrop(Target, D->mimeData(), D->position().toPoint());
            }
            return true;
        }
        if (AWatched == lbProductList->viewport()) {
            // Only a mouse event may be taken for one.
            auto M = [AEvent] { return static_cast<QMouseEvent*>(AEvent); };
            if (T == QEvent::MouseButtonPress) {
                lbProductListMouseDown(M()->position().toPoint(), M()->button());
            } else if (T == QEvent::MouseMove && FProductDragArmed && (M()->buttons() & Qt::LeftButton) &&
                       (M()->position().toPoint() - FProductDragStart).manhattanLength() >= 10) {
                // Reached once the pointer is 10 pixels away from the press, counted as horizontal
                // plus vertical distance: 6 right and 4 down is enough, 5 and 4 is not. This keeps
                // a shaky click from becoming a drag. Disarming comes first, so that further
                // movement cannot start a second one.
                FProductDragArmed = false;
                lbProductListStartDrag();
                return true;
            } else if (T == QEvent::MouseButtonRelease) {
                FProductDragArmed = false;
            }
        }
        return false;
    }
    if (AWatched == lbProductDef->viewport() || AWatched == lbProductGroupDef->viewport()) {
        if (DragEvent) {
            auto* D = static_cast<QDropEvent*>(AEvent);
            if (lbProductDefDragOver(D->mimeData()))
                D->acceptProposedAction();
            else
                D->ignore();
            return true;
        }
        if (T == QEvent::Drop) {
            auto* D = static_cast<QDropEvent*>(AEvent);
            // Takes products out of the compilation and refuses the picker's own items, so an item
            // dragged and dropped back on the picker changes nothing.
            if (lbProductDefDragOver(D->mimeData())) {
                D->acceptProposedAction();
                lbProductDefDragDrop(D->mimeData());
            }
            return true;
        }
        if (AWatched == lbProductDef->viewport()) {
            // Only a mouse event may be taken for one.
            auto M = [AEvent] { return static_cast<QMouseEvent*>(AEvent); };
            if (T == QEvent::MouseButtonPress) {
                lbProductDefMouseDown(M()->position().toPoint(), M()->button());
            } else if (T == QEvent::MouseMove && FProductDragArmed && (M()->buttons() & Qt::LeftButton)) {
                // Unlike the product list there is no minimum distance: the first movement with
                // the left button down starts the drag.
                FProductDragArmed = false;
                ProductDefStartDrag();
                return true;
            } else if (T == QEvent::MouseButtonRelease) {
                FProductDragArmed = false;
            }
        }
        return false;
    }
    if (AWatched == lbFreistellenBorder || AWatched == lbFreistellenBorder->viewport()) {
        // Closes the chooser when the user goes elsewhere. It works because
        // ShowFreistellenBorderList gives the list the focus. The event is not consumed, so the
        // list still finishes its own focus handling.
        if (T == QEvent::FocusOut && AWatched == lbFreistellenBorder) {
            HideFreistellenBorderList();
        } else if (T == QEvent::KeyPress) {
            // These keys close the chooser and are kept from the widgets around it. A border is
            // taken over by the mouse release below.
            const int Key = static_cast<QKeyEvent*>(AEvent)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape) {
                HideFreistellenBorderList();
                return true;
            }
        } else if (T == QEvent::MouseButtonRelease && AWatched == lbFreistellenBorder->viewport()) {
            auto* M = static_cast<QMouseEvent*>(AEvent);
            // The item under the pointer is made current explicitly, because
            // lbFreistellenBorderClick reads the current item and not a position. A release beside
            // the items changes no border but closes the chooser as well.
            if (QListWidgetItem* I = lbFreistellenBorder->itemAt(M->position().toPoint())) {
                lbFreistellenBorder->setCurrentItem(I);
                lbFreistellenBorderClick();
            }
            HideFreistellenBorderList();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- compilations

void TfrmOrder::AddProdCollect()
{
    // Asks for a name, then inserts the new compilation directly behind the current one, or at the
    // end if none is current. Data list and row list are changed in step, so the list need not be
    // rebuilt. Cancelling the input leaves everything as it was.
    if (!FCurProdData)
        return;
    QString Name;
    if (!InputMessage(QStringLiteral("Neue Produktzusammenstellung"),
                      QStringLiteral("Geben Sie bitte eine Bezeichnung für\r\ndie neue Produktzusammenstellung ein."),
                      Name))
        return;
    // Trimmed before both tests: blanks alone count as empty, and " Serie A " collides with an
    // existing "Serie A". Both failures leave by exception, before anything has been inserted.
    Name = Name.trimmed();
    const QString Fmt = QStringLiteral("FEHLER: %1\r\n  Die Produktzusammenstellung benötigt eine gültige Bezeichnung.");
    if (Name.isEmpty())
        throw Exception(Fmt.arg(QStringLiteral(" leerer Text")));
    if (FCurProdData->GetProdCollectByName(Name))
        throw Exception(Fmt.arg(QStringLiteral(" Bezeichnung bereits vergeben")));
    // Row and data index are found separately, one through the list and one through the data. With
    // the current compilation at index 2 and row 2 the new one gets index 3 and row 3.
    const int FocusedRow = FCurProdCollect ? ProdCollectRow(FCurProdCollect) : -1;
    const int Index = FCurProdCollect ? FCurProdData->IndexOf(FCurProdCollect) + 1 : FCurProdData->Count();
    auto* C = static_cast<TProdCollect*>(FCurProdData->Insert(Index));
    C->SetName(Name);
    const int Row = FocusedRow >= 0 ? FocusedRow + 1 : mProductCollection->rowCount();
    auto* NameItem = new QStandardItem(Name);
    // The row stores the pointer only; the object belongs to the product data. ProdCollectRole is
    // what connects a row with its compilation, so a row without it could not be focused or
    // deleted.
    NameItem->setData(QVariant::fromValue<void*>(C), ProdCollectRole);
    // -1 means no state image. The row gets its proper state from updProdCollectRows, requested
    // below.
    NameItem->setData(-1, StateImageRole);
    auto* CountItem = new QStandardItem();
    CountItem->setEditable(false);
    {
        const QSignalBlocker Block(mProductCollection);
        mProductCollection->insertRow(Row, {NameItem, CountItem});
    }
    // The bracket joins the steps requested by the change of focus with those requested here, so
    // the page is refreshed after both and not in between.
    BeginUpdate();
    FocusProdCollectRow(Row);
    Upd(&TfrmOrder::updProdCollectRows, &TfrmOrder::updProductList, &TfrmOrder::updEditMode, &TfrmOrder::updButtons);
    EndUpdate();
}

// Removes the current compilation after a confirmation. It refuses one of the generated kind and
// one that is not part of the current product data. The order of the steps matters, because the
// row, the member and the data all refer to the same object.
void TfrmOrder::DeleteProdCollect()
{
    TProdCollect* C = FCurProdCollect;
    if (!C || !FCurProdData || IsGeneratedCollect(C) || FCurProdData->IndexOf(C) < 0)
        return;
    if (ShowMessageDlg(QStringLiteral("Möchten Sie die Produktzusammenstellung löschen?"), mtConfirmation,
                       MsgDlgButtons({mbYes, mbNo})) != mrYes)
        return;
    // Looked up while the object still exists, since the search goes by its pointer.
    const int Row = ProdCollectRow(C);
    // Cleared before the deletion, so that nothing called from there can reach the dying
    // compilation through the member.
    FCurProdCollect = nullptr;
    FCurProdData->Delete(FCurProdData->IndexOf(C));
    Project()->ResetProductIDs();
    {
        // Removing the row makes Qt choose another current row. With the signals blocked, the
        // selection handler does not run in the middle of the deletion; the lines below take over
        // the new current row instead.
        const QSignalBlocker Block(tlProductCollection->selectionModel());
        mProductCollection->removeRow(Row);
    }
    const QModelIndex I = tlProductCollection->currentIndex();
    // If the last row has gone, the index is invalid and no compilation is current, which the
    // refresh steps have to cope with.
    FCurProdCollect = I.isValid() ? ProdCollectOfRow(I.row()) : nullptr;
    Upd(&TfrmOrder::updProductList, &TfrmOrder::updEditMode, &TfrmOrder::updButtons);
}

void TfrmOrder::RenameProdCollect()
{
    const QModelIndex I = tlProductCollection->currentIndex();
    // The editor opens on column 0 whichever column is current, because the name is there. Outside
    // edit mode the request is ignored.
    if (FEditMode && I.isValid())
        tlProductCollection->edit(I.siblingAtColumn(0));
}

void TfrmOrder::tlProductCollectionNameEditValueChanged(const QString& AText)
{
    // No row is passed in, so the text goes to the current compilation; the edited row has to be
    // the current one. The caption is refreshed along with the rows.
    if (!FCurProdCollect)
        return;
    FCurProdCollect->SetName(AText.trimmed());
    Upd(&TfrmOrder::updProdCollectRows, &TfrmOrder::updCaption);
}

void TfrmOrder::MoveProdCollectUp()
{
    // Swaps the compilation with its predecessor in the data and then moves its row to match,
    // without rebuilding the list. An index below 1 covers both the first one, which has nothing
    // above it, and one that was not found (-1).
    if (!FCurProdCollect || !FCurProdData)
        return;
    const int Index = FCurProdData->IndexOf(FCurProdCollect);
    if (Index < 1)
        return;
    FCurProdData->Exchange(Index, Index - 1);
    const int Row = ProdCollectRow(FCurProdCollect);
    if (Row >= 1) {
        // Taking the current row out would make a neighbour current and let the selection handler
        // switch FCurProdCollect. The signals stay blocked until the moved row is current again.
        const QSignalBlocker Block(tlProductCollection->selectionModel());
        // takeRow hands over the items without deleting them and insertRow gives them back to the
        // model, so the pointers and states kept in their roles survive the move.
        const QList<QStandardItem*> Items = mProductCollection->takeRow(Row);
        mProductCollection->insertRow(Row - 1, Items);
        tlProductCollection->setCurrentIndex(mProductCollection->index(Row - 1, 0));
    }
    Upd(&TfrmOrder::updButtons);
}

void TfrmOrder::MoveProdCollectDown()
{
    // The mirror of MoveProdCollectUp. The last compilation stays where it is: with four of them,
    // index 3 is not below Count() - 1 = 3 and nothing happens.
    if (!FCurProdCollect || !FCurProdData)
        return;
    const int Index = FCurProdData->IndexOf(FCurProdCollect);
    if (Index < 0 || Index >= FCurProdData->Count() - 1)
        return;
    FCurProdData->Exchange(Index, Index + 1);
    const int Row = ProdCollectRow(FCurProdCollect);
    if (Row >= 0 && Row < mProductCollection->rowCount() - 1) {
        const QSignalBlocker Block(tlProductCollection->selectionModel());
        const QList<QStandardItem*> Items = mProductCollection->takeRow(Row);
        // Counted after the row has been taken out: of rows 0 to 3, row 1 is removed, three
        // remain, and inserting at 2 puts it below its former successor.
        mProductCollection->insertRow(Row + 1, Items);
        tlProductCollection->setCurrentIndex(mProductCollection->index(Row + 1, 0));
    }
    Upd(&TfrmOrder::updButtons);
}

// ---------------------------------------------------------------- product list

TProduct* TfrmOrder::ProductOfRow(int ARow) const
{
    // Answers null for -1, for a row past the end and for an emptied list, because item() does.
    // The handlers rely on this and pass currentRow() or a remembered row without testing it.
    QListWidgetItem* I = lbProductList->item(ARow);
    return I ? static_cast<TProduct*>(I->data(ObjectRole).value<void*>()) : nullptr;
}

void TfrmOrder::DeleteProduct()
{
    // Deletes the current product from the current compilation. All tests come before the first
    // change, so a refusal leaves list and data untouched.
    const int Row = lbProductList->currentRow();
    TProduct* Pr = ProductOfRow(Row);
    if (!Pr || IsFixedProduct(Pr) || !FCurProdCollect)
        return;
    const int Index = FCurProdCollect->IndexOf(Pr);
    if (Index < 0)
        return;
    // The rows hold pointers to products, the one about to be deleted included. They go first, and
    // updProductList fills the list again afterwards.
    lbProductList->clear();
    FCurProdCollect->Delete(Index);
    Upd(&TfrmOrder::updProdCollectRows, &TfrmOrder::updProductList, &TfrmOrder::updEditMode, &TfrmOrder::updButtons);
}

void TfrmOrder::MoveProductUp()
{
    const int Row = lbProductList->currentRow();
    TProduct* Pr = ProductOfRow(Row);
    // The first row has no predecessor, and -1 for no current row fails the same test.
    if (!Pr || !FCurProdCollect || Row < 1)
        return;
    FCurProdCollect->Exchange(FCurProdCollect->IndexOf(Pr), FCurProdCollect->IndexOf(Pr) - 1);
    // takeItem passes the item to the caller and insertItem gives it back to the list. Exchange
    // deletes no product, so the pointer in the item stays valid and no rebuild is needed. The row
    // is then made current again, so that repeated calls keep moving the same product.
    QListWidgetItem* I = lbProductList->takeItem(Row);
    lbProductList->insertItem(Row - 1, I);
    lbProductList->setCurrentRow(Row - 1);
    Upd(&TfrmOrder::updButtons);
}

void TfrmOrder::MoveProductDown()
{
    const int Row = lbProductList->currentRow();
    TProduct* Pr = ProductOfRow(Row);
    // The last row stays in place. The lower bound is tested separately here, since -1 would pass
    // the comparison with the row count.
    if (!Pr || !FCurProdCollect || Row < 0 || Row >= lbProductList->count() - 1)
        return;
    FCurProdCollect->Exchange(FCurProdCollect->IndexOf(Pr), FCurProdCollect->IndexOf(Pr) + 1);
    QListWidgetItem* I = lbProductList->takeItem(Row);
    lbProductList->insertItem(Row + 1, I);
    lbProductList->setCurrentRow(Row + 1);
    Upd(&TfrmOrder::updButtons);
}

void TfrmOrder::pmProductListPopup(const QPoint& APos)
{
    // In Qt a row can be current without being selected, so both are required. A right press has
    // already run through lbProductListMouseDown, which makes the row under the pointer current;
    // the menu's entries work on that row.
    if (!FEditMode || lbProductList->currentRow() < 0 || !lbProductList->currentItem()->isSelected())
        return;
    pmProductList->popup(lbProductList->viewport()->mapToGlobal(APos));
}

void TfrmOrder::lbProductListMouseDown(const QPoint& APos, Qt::MouseButton AButton)
{
    // Works out which part of a row was pressed. The press makes the row current with any button;
    // everything further needs the left button and a product that is not fixed. Quorra mode offers
    // the cut-out menus, edit mode the surface and colour menus or the start of a drag, and
    // otherwise the press only selects.
    QListWidgetItem* I = lbProductList->itemAt(APos);
    if (!I)
        return;
    lbProductList->setCurrentItem(I);
    const int Row = lbProductList->row(I);
    TProduct* Pr = ProductOfRow(Row);
    if (AButton != Qt::LeftButton || !Pr || IsFixedProduct(Pr))
        return;
    const QRect Rect = lbProductList->visualItemRect(I);
    // Distance from the row's own top, so the bands below hold for a scrolled list too. R is the
    // first pixel right of the row, since right() names the last one inside it.
    const int DY = APos.y() - Rect.top();
    const int R = Rect.right() + 1;
    const int X = APos.x();
    const QPoint Global = lbProductList->viewport()->mapToGlobal(APos);
    // The cut-out choices do not depend on edit mode, and the branch returns at the end, so no
    // product is dragged in Quorra mode. The clickable band lies at the bottom of the 80-pixel row
    // and is measured from the right edge: in a row 400 wide, x = 200 opens the product menu and x
    // = 350 the border chooser.
    if (QuorraMode()) {
        if (FCurProdData && FCurProdData->QuorraProdCollectList()->ShowFreistellen() && Pr->IsQuorraPose() && DY >= 60 &&
            DY <= 80) {
            if (X >= R - 280 && X <= R - 100)
                PopupFreistellenProductMenu(Row, Global);
            if (X >= R - 100 && X <= R)
                ShowFreistellenBorderList(Row, APos);
        }
        return;
    }
    if (!FEditMode)
        return;
    // Remembers the press only. The drag itself starts in EditEventFilter once the pointer has
    // moved far enough, so a plain click still just selects.
    const auto ArmDrag = [&] {
        FProductDragArmed = true;
        FProductDragStart = APos;
    };
    // The menus open only from the last 17 pixels at the right edge; further left a press means
    // dragging. In a row 400 wide, x = 382 gives 18 and arms the drag, while x = 383 gives 17 and
    // goes on to the menus.
    if (R - X >= 18) {
        ArmDrag();
        return;
    }
    TDefProductDefinition* Def = Pr->GetDefinition();
    // The surface band, 40 to 59 pixels below the top. The menu is offered when the catalogue does
    // not fix the surface by product and the row has a surface text; otherwise the press arms a
    // drag like any other.
    if (Def && DY >= 40 && DY < 60 && !Def->SurfaceByProduct() && !Pr->SurfaceText().isEmpty()) {
        QList<QPair<QString, int32_t>> List;
        for (int i = 0; i < Def->DefSurfaceList()->Count(); ++i) {
            auto* N = static_cast<TDefNode*>(Def->DefSurfaceList()->Items(i));
            List.append({N->ViewName(), N->ID()});
        }
        // The surfaces to leave out come from the compilation, because the surface is set for the
        // compilation as a whole. Without one, nothing is left out.
        PopupDefNodeMenu(List, Pr->ProdCollect() ? Pr->ProdCollect()->GetExcludeSurface() : TIDList(), true, Row, Global);
    } else if (Def && DY >= 60 && DY < 80 && !Pr->ColorTypText().isEmpty()) {
        QList<QPair<QString, int32_t>> List;
        for (int i = 0; i < Def->DefColorTypList()->Count(); ++i) {
            auto* N = static_cast<TDefNode*>(Def->DefColorTypList()->Items(i));
            List.append({N->ViewName(), N->ID()});
        }
        // The colour type is a matter of the single product, so here the exclusions come from its
        // catalogue product.
        PopupDefNodeMenu(List, Pr->DefProduct() ? Pr->DefProduct()->ExcludeColor() : TIDList(), false, Row, Global);
    } else {
        ArmDrag();
    }
}

void TfrmOrder::PopupDefNodeMenu(const QList<QPair<QString, int32_t>>& AList, const TIDList& AExclude, bool ASurface,
                                 int ARow, const QPoint& AGlobalPos)
{
    // Fills the shared menu with the entries that are not excluded. An action remembers row number
    // and ID, not the product: popup() returns at once, and the row is resolved only when an entry
    // is chosen.
    pmProductData->clear();
    for (const auto& [Name, ID] : AList) {
        if (IsIDInList(ID, AExclude))
            continue;
        QAction* A = pmProductData->addAction(MenuCaption(Name));
        A->setData(ID);
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const int32_t Id = ID;
        connect(A, &QAction::triggered, this, [this, ARow, Id, ASurface] {
            Guarded([&] {
                if (ASurface)
                    miSurfaceClick(ARow, Id);
                else
                    miColorTypClick(ARow, Id);
            });
        });
    }
    pmProductData->setProperty("Tag", ARow);
    // Moved left by the menu's own width, so it ends at the pointer instead of beginning there: a
    // click at x = 900 with a menu 150 wide opens it at 750. The width is asked after filling, as
    // it depends on the entries.
    pmProductData->popup(AGlobalPos - QPoint(pmProductData->sizeHint().width(), 0));
}

void TfrmOrder::miSurfaceClick(int ARow, int32_t AID)
{
    // The surface belongs to the compilation, so the choice made on one row applies beyond that
    // product. That is why the whole viewport is repainted and not just this row.
    if (TProduct* Pr = ProductOfRow(ARow))
        if (TProdCollect* C = Pr->ProdCollect())
            C->SetSurfaceID(AID);
    lbProductList->viewport()->update();
}

void TfrmOrder::miColorTypClick(int ARow, int32_t AID)
{
    // Changes this one product, in contrast to the surface. A row that no longer exists is passed
    // over.
    if (TProduct* Pr = ProductOfRow(ARow))
        Pr->SetColorTypID(AID);
    lbProductList->viewport()->update();
}

void TfrmOrder::PopupFreistellenProductMenu(int ARow, const QPoint& AGlobalPos)
{
    // Offers the cut-out products of the catalogue for one product row, with "---" on top to
    // remove the choice. A product without a catalogue definition gets no menu.
    TProduct* Pr = ProductOfRow(ARow);
    TDefProductDefinition* Def = Pr ? Pr->GetDefinition() : nullptr;
    if (!Def)
        return;
    pmProductData->clear();
    QAction* None = pmProductData->addAction(QStringLiteral("---"));
    connect(None, &QAction::triggered, this, [this, ARow] {
        Guarded([&] {
            // A null product stands for no cut-out product.
            if (TProduct* P = ProductOfRow(ARow))
                P->SetFreistellenDefProduct(nullptr);
            lbProductList->viewport()->update();
        });
    });
    TDefProductGroupList* Groups = Def->DefProductGroupList();
    for (int g = 0; g < Groups->Count(); ++g) {
        auto* Group = static_cast<TDefProductGroup*>(Groups->Items(g));
        // The catalogue mixes all kinds of groups; those for the cut-out service are the ones
        // wanted here.
        if (Group->Typ() != TProductTyp::ptFreistellen)
            continue;
        for (int p = 0; p < Group->DefProductList()->Count(); ++p) {
            auto* DP = static_cast<TDefProduct*>(Group->DefProductList()->Items(p));
            QAction* A = pmProductData->addAction(MenuCaption(Group->ViewName() + u' ' + DP->ViewName()));
            // DP points into the catalogue definition, so these actions may be used only while
            // that definition exists. The row, by contrast, is resolved when the entry is chosen.
            connect(A, &QAction::triggered, this, [this, ARow, DP] {
                Guarded([&] {
                    if (TProduct* P = ProductOfRow(ARow))
                        P->SetFreistellenDefProduct(DP);
                    lbProductList->viewport()->update();
                });
            });
        }
    }
    pmProductData->setProperty("Tag", ARow);
    pmProductData->popup(AGlobalPos);
}

void TfrmOrder::ShowFreistellenBorderList(int ARow, const QPoint& APos)
{
    // Fills the chooser with the borders that go with the row's cut-out product and places it over
    // the product list. The borders come from the group of that cut-out product, so without one
    // the list stays empty and the function returns before showing it.
    TProduct* Pr = ProductOfRow(ARow);
    lbFreistellenBorder->setUpdatesEnabled(false);
    lbFreistellenBorder->clear();
    // Reset until there is something to choose, so that a later click cannot write to the row of
    // an earlier call.
    FBorderRow = -1;
    TDefProduct* FP = Pr ? Pr->FreistellenDefProduct() : nullptr;
    TDefProductGroup* Group = FP ? FP->FindParent<TDefProductGroup>() : nullptr;
    if (Group && Group->DefBorderList()) {
        const QString Current = Pr->FreistellenBorderText();
        for (int b = 0; b < Group->DefBorderList()->Count(); ++b) {
            TDefBorder* B = Group->DefBorderList()->GetDefBorder(b);
            // A border can rule out certain products; one that rules out this product is not
            // offered.
            if (IsIDInList(Pr->ProductID(), B->ExcludeProduct()))
                continue;
            auto* I = new QListWidgetItem(B->FmtName(), lbFreistellenBorder);
            // The picture is optional; a border without one appears with its text alone. Scaling
            // keeps the proportions, so a square picture becomes 70 x 70 and not 100 x 70.
            if (const QImage* Bmp = B->Bitmap100())
                I->setIcon(QIcon(QPixmap::fromImage(Bmp->scaled(100, 70, Qt::KeepAspectRatio))));
            I->setSizeHint(QSize(0, KBorderRowHeight));
            // Marks the border in use. Borders are compared by their formatted name because that
            // text is what the product stores, see lbFreistellenBorderClick.
            if (B->FmtName() == Current)
                lbFreistellenBorder->setCurrentItem(I);
        }
    }
    lbFreistellenBorder->setUpdatesEnabled(true);
    if (lbFreistellenBorder->count() == 0)
        return;
    FBorderRow = ARow;
    const QPoint InList = lbProductList->mapTo(pProductList, APos);
    // Up to eight rows are visible, more are scrolled: three borders give 3 * 72 + 4 = 220 pixels,
    // ten give 8 * 72 + 4 = 580.
    const int H = std::min(lbFreistellenBorder->count(), 8) * KBorderRowHeight + 4;
    int Top = InList.y() + 40;
    const int Bottom = lbProductList->geometry().bottom();
    // Begins 40 pixels below the press unless it would run past the end of the product list. With
    // the list ending at 700, a height of 580 and a start at 340, it would reach 920, so it is
    // moved up to 120.
    if (Top + H > Bottom)
        Top = Bottom - H;
    lbFreistellenBorder->setGeometry(InList.x() - 240, Top, 240, H);
    lbFreistellenBorder->show();
    lbFreistellenBorder->raise();
    // The focus is what lets the filter close the chooser, by key or when the focus leaves it.
    lbFreistellenBorder->setFocus();
}

void TfrmOrder::lbFreistellenBorderClick()
{
    QListWidgetItem* I = lbFreistellenBorder->currentItem();
    // FBorderRow is -1 while no chooser is open for a row; ProductOfRow then answers null and
    // nothing is written. The product keeps the border as text, exactly as it stands in the list.
    if (TProduct* Pr = ProductOfRow(FBorderRow); Pr && I)
        Pr->SetFreistellenBorderText(I->text());
    lbProductList->viewport()->update();
}

void TfrmOrder::HideFreistellenBorderList() { lbFreistellenBorder->hide(); }

// ---------------------------------------------------------------- drag and drop

void TfrmOrder::StartProductDrag(QWidget* ASource, void* AData, const QImage& ABitmap)
{
    // The drag carries a bare pointer, so the picker item or product must outlive Execute. The
    // source widget decides the tag, and with it the type that the drop handlers cast to; AData
    // has to match.
    TQLBitmapDragObject Drag(ASource, ABitmap);
    Drag.SetData(AData);
    Drag.SetTag(ASource == lbProductDef ? KDragTagItem : KDragTagProduct);
    Drag.Execute(Qt::MoveAction | Qt::CopyAction);
}

bool TfrmOrder::lbProductListDragOver(QObject* ATarget, const QMimeData* AMime)
{
    // Generated compilations take no products by hand, and outside edit mode nothing is accepted.
    if (!FEditMode || !FCurProdCollect || IsGeneratedCollect(FCurProdCollect))
        return false;
    TQLBitmapDragObject* D = TQLBitmapDragObject::FromMimeData(AMime);
    if (!D || !D->Data())
        return false;
    // A picker item may be dropped anywhere in the column, as it can be appended without a row. A
    // product that is moved needs a target row and is therefore taken over the list only.
    if (D->Tag() == KDragTagItem)
        return true;
    return D->Tag() == KDragTagProduct && ATarget == lbProductList;
}

void TfrmOrder::lbProductListDragDrop(QObject* ATarget, const QMimeData* AMime, const QPoint& APos)
{
    TQLBitmapDragObject* D = TQLBitmapDragObject::FromMimeData(AMime);
    if (!D || !FCurProdCollect)
        return;
    TProdCollect* C = FCurProdCollect;
    // -1 when the drop is beside the rows or on the column around the list.
    const int Row = ATarget == lbProductList ? lbProductList->row(lbProductList->itemAt(APos)) : -1;
    if (D->Tag() == KDragTagItem) {
        auto* Item = static_cast<TProductDefHelperItem*>(D->Data());
        // The result is not used, so a refusal can come only as an exception. The call stands
        // before the first change, and a refused product then leaves list and compilation as they
        // are.
        C->CheckInsert(Item->DefProduct());
        // On a row the new product takes that place and pushes the row down; elsewhere it is
        // appended. With five products, a drop on row 2 gives index 2 and one below the rows gives
        // index 5.
        const int Index = Row >= 0 ? Row : C->Count();
        lbProductList->clear();
        auto* Pr = static_cast<TProduct*>(C->Insert(Index));
        if (Item->DefBorder())
            Pr->SetBorderID(Item->DefBorder()->ID());
        Pr->SetProductID(Item->DefProduct()->ID());
        C->SetSurfaceID(C->SurfaceID());
    } else if (D->Tag() == KDragTagProduct) {
        auto* Pr = static_cast<TProduct*>(D->Data());
        // A move stays within the current compilation. A product that belongs to another one, or a
        // drop beside the rows, is ignored.
        if (Row < 0 || C->IndexOf(Pr) < 0)
            return;
        // Emptied before the order changes, as rows and products would no longer match;
        // updProductList builds the rows anew.
        lbProductList->clear();
        Pr->MoveTo(Row);
    }
    Upd(&TfrmOrder::updProdCollectRows, &TfrmOrder::updProductList, &TfrmOrder::updEditMode, &TfrmOrder::updButtons);
}

void TfrmOrder::lbProductListStartDrag()
{
    // The press that armed the drag made its row current, so the current row is the dragged one.
    const int Row = lbProductList->currentRow();
    TProduct* Pr = ProductOfRow(Row);
    if (!FEditMode || !Pr)
        return;
    const QRect R = lbProductList->visualItemRect(lbProductList->item(Row));
    QImage Bmp(R.size(), QImage::Format_RGB888);
    Bmp.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed on; an image should not be
        // used while a painter is still active on it. The row is drawn at 0,0 instead of its place
        // in the list.
        QPainter P(&Bmp);
        TProductDataPaint(Pr, false).Paint(P, QRect(QPoint(0, 0), R.size()), TPaintMode::pmProduct);
    }
    StartProductDrag(lbProductList, Pr, Bmp);
}

bool TfrmOrder::lbProductDefDragOver(const QMimeData* AMime)
{
    TQLBitmapDragObject* D = TQLBitmapDragObject::FromMimeData(AMime);
    // Products of a compilation are accepted here as a way to remove them; the picker's own items
    // carry the other tag and are refused.
    return FEditMode && D && D->Tag() == KDragTagProduct && D->Data();
}

void TfrmOrder::lbProductDefDragDrop(const QMimeData* AMime)
{
    TQLBitmapDragObject* D = TQLBitmapDragObject::FromMimeData(AMime);
    if (D && D->Tag() == KDragTagProduct)
        EndDragProductDelete(static_cast<TProduct*>(D->Data()));
}

void TfrmOrder::EndDragProductDelete(TProduct* AProduct)
{
    // The compilation is asked of the product itself and not taken from FCurProdCollect, so the
    // deletion hits the owner in any case. Null, a product without a compilation and a fixed
    // product end here.
    TProdCollect* C = AProduct ? AProduct->ProdCollect() : nullptr;
    if (!C || IsFixedProduct(AProduct))
        return;
    // First the rows, then the product, for the same reason as in DeleteProduct.
    lbProductList->clear();
    C->Delete(C->IndexOf(AProduct));
    Upd(&TfrmOrder::updProdCollectRows, &TfrmOrder::updProductList, &TfrmOrder::updEditMode, &TfrmOrder::updButtons);
}

void TfrmOrder::lbProductDefMouseDown(const QPoint& APos, Qt::MouseButton AButton)
{
    QListWidgetItem* I = lbProductDef->itemAt(APos);
    if (!I || AButton != Qt::LeftButton)
        return;
    lbProductDef->setCurrentItem(I);
    auto* Item = static_cast<TProductDefHelperItem*>(I->data(ObjectRole).value<void*>());
    const TProductDataPaint Paint(Item);
    const QRect Rect = lbProductDef->visualItemRect(I);
    // A press on the zoom button opens the large preview and arms no drag. Without a large picture
    // the button has no effect and the press counts as an ordinary one.
    if (Paint.HitZoomButton(APos.x(), APos.y(), Rect) && Paint.PreviewBmp400()) {
        ShowThumbnail400(APos.y(), *Paint.PreviewBmp400());
        return;
    }
    // The drag begins with the first movement, so a plain click selects only.
    FProductDragArmed = true;
    FProductDragStart = APos;
}

void TfrmOrder::ProductDefStartDrag()
{
    // While the large preview is open, mouse movement must not drag the product behind it.
    if (FThumbnail400Visible)
        return;
    QListWidgetItem* I = lbProductDef->currentItem();
    auto* Item = I ? static_cast<TProductDefHelperItem*>(I->data(ObjectRole).value<void*>()) : nullptr;
    if (!Item)
        return;
    // A fixed size, unlike the drag picture of the product list, which has the size of its row.
    // The height of 80 is that of a picker row.
    QImage Bmp(250, 80, QImage::Format_RGB888);
    Bmp.fill(QColor(0xD0, 0xCC, 0xC3));
    {
        QPainter P(&Bmp);
        TProductDataPaint(Item).Paint(P, Bmp.rect(), TPaintMode::pmDef);
    }
    StartProductDrag(lbProductDef, Item, Bmp);
}

void TfrmOrder::ShowThumbnail400(int Y, const QImage& ABitmap)
{
    // Set before the dialog appears, so that ProductDefStartDrag already refuses a drag.
    // Thumbnail400Hide, attached to OnHide below, releases it again; without that call the picker
    // could not be dragged from any more.
    FThumbnail400Visible = true;
    TdlgThumbnail400* D = dlgThumbnail400();
    D->SetBitmap(ABitmap);
    D->OnHide = [this] { Thumbnail400Hide(); };
    D->show();
    const QPoint ListTop = lbProductDef->mapToGlobal(QPoint(0, 0));
    const int ListBottom = ListTop.y() + lbProductDef->height();
    // Centred on the press, then pushed up to end with the list. With the list from 200 to 700, a
    // press at 450 and a dialog 420 high, the top is 200 + 450 - 210 = 440; that would end at 860,
    // so it becomes 280.
    int Top = ListTop.y() + Y - D->height() / 2;
    if (Top + D->height() > ListBottom)
        Top = ListBottom - D->height();
    // Applied last, so it wins over the lower limit: a dialog higher than the list starts at the
    // list's top and hangs over below.
    Top = std::max(Top, ListTop.y());
    D->move(ListTop.x() - D->width(), Top);
    D->raise();
}

void TfrmOrder::Thumbnail400Hide() { FThumbnail400Visible = false; }

// ---------------------------------------------------------------- the picker

bool TfrmOrder::IsProductClassChecked(const QString& AKlasse) const
{
    // With no boxes there is nothing to filter by and any class passes. updProductClasses creates
    // boxes from two classes on, so a single class needs none.
    if (FClassBoxes.size() <= 1)
        return true;
    // Compared without regard to case. If boxes exist and none is ticked, no group passes and the
    // picker is empty.
    for (QCheckBox* B : FClassBoxes)
        if (B->isChecked() && B->text().compare(AKlasse, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TfrmOrder::updProductClasses()
{
    // Deleting a box also takes it out of the group box's layout and drops its connection. The
    // vector is cleared right after, as its pointers are dead then.
    for (QCheckBox* B : FClassBoxes)
        delete B;
    FClassBoxes.clear();
    TDefProductDefinition* Def = FCurProdData ? FCurProdData->Definition() : nullptr;
    QStringList Classes;
    for (int g = 0; Def && g < Def->DefProductGroupList()->Count(); ++g) {
        const QString K = static_cast<TDefProductGroup*>(Def->DefProductGroupList()->Items(g))->Klasse();
        if (!Classes.contains(K))
            Classes << K;
    }
    Classes.sort();
    // The vector is already empty at this point, which IsProductClassChecked reads as no filter.
    if (Classes.size() < 2) {
        cgProductGroupKlassen->hide();
        bSaveProductClass->hide();
        return;
    }
    const QStringList& Defaults = Appl().SettingUserData()->ProductClassDefaultList();
    for (const QString& K : Classes) {
        auto* B = new QCheckBox(K, cgProductGroupKlassen);
        // An empty default list means no selection was stored, so all classes start ticked. The
        // state is set before the signal is connected; otherwise filling the boxes would already
        // request a refresh.
        B->setChecked(Defaults.isEmpty() || Defaults.contains(K));
        cgProductGroupKlassen->layout()->addWidget(B);
        connect(B, &QCheckBox::toggled, this, [this] { Guarded([this] { cgProductGroupKlassenPropertiesChange(); }); });
        FClassBoxes.push_back(B);
    }
    // 24 pixels per box and 24 for the title: three classes give 3 * 24 + 24 = 96.
    cgProductGroupKlassen->setFixedHeight(int(Classes.size()) * 24 + 24);
    cgProductGroupKlassen->show();
    bSaveProductClass->show();
}

void TfrmOrder::cgProductGroupKlassenPropertiesChange()
{
    // Ticks that change during a refresh are no user input; the running pass takes care of the
    // list itself.
    if (IsUpdating())
        return;
    Upd(&TfrmOrder::updProductGroupDef);
}

void TfrmOrder::bSaveProductClassClick()
{
    pmSaveProductClass->popup(bSaveProductClass->mapToGlobal(QPoint(0, bSaveProductClass->height())));
}

void TfrmOrder::miEinstellungspeichern1Click()
{
    // A reference, so the stored settings are changed directly. If no box is ticked the list ends
    // up empty, and updProductClasses then ticks all classes.
    QStringList& List = Appl().SettingUserData()->ProductClassDefaultList();
    List.clear();
    for (QCheckBox* B : FClassBoxes)
        if (B->isChecked())
            List << B->text();
}

void TfrmOrder::updProductGroupDef()
{
    // Both lists point into the helper's groups and items. They are emptied before the helper gets
    // another definition, which may replace those objects.
    lbProductGroupDef->clear();
    lbProductDef->clear();
    TProject* P = Project();
    // Without an open project and product data the definition is null; the helper is told so, and
    // both lists stay empty.
    TDefProductDefinition* Def = P && P->IsOpen() && FCurProdData ? FCurProdData->Definition() : nullptr;
    FProductDefHelper->SetDefProductDefinition(Def);
    if (Def) {
        const TOrderKind Kind = P->OrderKind();
        for (int i = 0; i < FProductDefHelper->Count(); ++i) {
            TProductDefHelperGroup* G = FProductDefHelper->GetProductDefHelperGroup(i);
            const TDefProductGroup* PG = G->DefProductGroup();
            if (!PG)
                continue;
            const TProductTyp T = PG->Typ();
            // Cut-out groups appear only if the project uses the lab's service. Online-shop and
            // picture-upload groups are left out in any case, matching IsFixedProduct: they are
            // not placed by hand.
            if ((T == TProductTyp::ptFreistellen && !P->LabFreistellen()) || T == TProductTyp::ptOnlineShop ||
                T == TProductTyp::ptBildupload)
                continue;
            // Certain order kinds narrow the choice further: a shop proof takes groups marked for
            // the online shop, the two password-card kinds take groups marked for picture upload.
            if (Kind == TOrderKind::okOnlineShopProof && !PG->OnlineShop())
                continue;
            if ((Kind == TOrderKind::okOnlineShopKennwortkarte || Kind == TOrderKind::okKennwortkarteVesk) &&
                !PG->Bildupload())
                continue;
            if (!IsProductClassChecked(PG->Klasse()))
                continue;
            auto* I = new QListWidgetItem(G->Name(), lbProductGroupDef);
            I->setData(ObjectRole, QVariant::fromValue<void*>(G));
        }
    }
    // Something must be current for updProductDef to show products. Setting the row does not emit
    // itemClicked, so the step is requested below.
    if (lbProductGroupDef->count() > 0)
        lbProductGroupDef->setCurrentRow(0);
    Upd(&TfrmOrder::updProductDef, &TfrmOrder::updProductGroupDefWidth);
}

void TfrmOrder::updProductGroupDefWidth()
{
    const QFontMetrics FM(Tahoma(8, true));
    int W = KGroupListLeast;
    // Measured in bold, the font of the selected row, or a name would be cut once its group is
    // chosen. The 16 pixels cover the 10 of the row's text margins and leave a little over.
    for (int i = 0; i < lbProductGroupDef->count(); ++i)
        W = std::max(W, FM.horizontalAdvance(lbProductGroupDef->item(i)->text().trimmed()) + 16);
    // The page's width, never the longest name, sets how wide the picker
    // may be: beside it the compilations keep their head and a third of
    // the rest, the product list its rows' least; a name longer than the
    // group list then ends in "…" (the group rows shorten it).
    const int Page = pProduct->width() - 2 * pProductArea->layout()->spacing();
    // The least width for the compilations: what their column head asks for, but not below 120.
    const int Collect = std::max(120, bEditMode->parentWidget()->sizeHint().width());
    // Two limits, the smaller one counts. The second leaves 300 * 3 / 2 = 450 pixels, of which the
    // product list takes two thirds, its 300. With a page of 1200 and compilations at 160:
    // min(740, 750) - 380 = 360 for the group list.
    const int Room = std::min(Page - Collect - KProductListLeast, Page - KProductListLeast * 3 / 2) - KProductDefLeast;
    // On a narrow page Room falls below 140 or even below zero. The inner max keeps the upper
    // bound from dropping under the lower one, which std::clamp does not allow.
    W = std::clamp(W, KGroupListLeast, std::max(KGroupListLeast, Room));
    pProductGroupDef->setFixedWidth(W);
    // The picker asks for its width, but the window never grows for it:
    // it gives way down to its least until the next resize measures again.
    pProductDef->setMinimumWidth(KGroupListLeast + KProductDefLeast);
    // For a group list of 200 pixels the picker may be between 520 and 580 wide.
    pProductDef->setMaximumWidth(W + KProductDefLeast);
}

void TfrmOrder::updProductDef()
{
    lbProductDef->clear();
    QListWidgetItem* Sel = lbProductGroupDef->currentItem();
    // Without a current group, or in a row without a pointer, the loop does not run and the
    // product list stays empty. The items belong to the helper, so the rows are valid until
    // updProductGroupDef gives it a new definition.
    auto* G = Sel ? static_cast<TProductDefHelperGroup*>(Sel->data(ObjectRole).value<void*>()) : nullptr;
    for (int i = 0; G && i < G->Count(); ++i) {
        TProductDefHelperItem* Item = G->GetProductDefHelperItem(i);
        auto* I = new QListWidgetItem(Item->Name(), lbProductDef);
        I->setData(ObjectRole, QVariant::fromValue<void*>(Item));
        I->setSizeHint(QSize(0, 80));
    }
}

void TfrmOrder::lbProductGroupDefClick() { Upd(&TfrmOrder::updProductDef); }

void TfrmOrder::pProductDefClose()
{
    // Closing the picker does not just hide the column: it switches the edit mode, and the refresh
    // steps do the rest.
    SetEditMode(!FEditMode);
    Upd(&TfrmOrder::updButtons);
}

// ---------------------------------------------------------------- templates

void TfrmOrder::pmProductTemplatePopup()
{
    // Rebuilds the menu from the current template list each time it opens. Without such a list it
    // stays empty and not even saving is offered.
    pmProductTemplate->clear();
    TProductTemplateList* List = Appl().CurProductTemplateList();
    if (!List)
        return;
    const QIcon Open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    for (int i = 0; i < List->Count(); ++i) {
        const QString Name = List->GetProductTemplate(i)->Name();
        QAction* A = pmProductTemplate->addAction(Open, MenuCaption(Name));
        A->setData(i);
        // Captures the name and not the position, so the action still means the same template if
        // the list has changed. The text shown has its "&" doubled and must not be used for the
        // lookup.
        connect(A, &QAction::triggered, this, [this, Name] { Guarded([&] { LoadProductTemplate(Name); }); });
    }
    if (List->Count() > 0)
        pmProductTemplate->addSeparator();
    QAction* Save = pmProductTemplate->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                                 QStringLiteral("Aktuelle Zusammenstellung speichern..."));
    Save->setObjectName(QStringLiteral("miAddProductTemplate"));
    connect(Save, &QAction::triggered, this, [this] { Guarded([this] { SaveProductTemplate(); }); });
    // The submenu for removing is left out while there is nothing to remove.
    if (List->Count() > 0) {
        QMenu* Remove = pmProductTemplate->addMenu(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Entfernen"));
        Remove->setObjectName(QStringLiteral("miDeleteProductTemplate"));
        for (int i = 0; i < List->Count(); ++i) {
            const QString Name = List->GetProductTemplate(i)->Name();
            QAction* A = Remove->addAction(MenuCaption(Name));
            A->setData(i);
            connect(A, &QAction::triggered, this, [this, Name] { Guarded([&] { DeleteProductTemplate(Name); }); });
        }
    }
}

void TfrmOrder::LoadProductTemplate(const QString& AName)
{
    TProject* P = Project();
    TProductTemplateList* List = Appl().CurProductTemplateList();
    if (!P || !P->ProdData() || !List)
        return;
    // The rows point into the compilations about to be replaced.
    {
        // Signals stay blocked while the rows go, or the selection handler would run for
        // compilations that are about to disappear.
        const QSignalBlocker Block(tlProductCollection->selectionModel());
        mProductCollection->removeRows(0, mProductCollection->rowCount());
    }
    lbProductList->clear();
    // Together with the two cleared lists this drops the page's references to the old compilations
    // before SetProductTemplate replaces them.
    FCurProdCollect = nullptr;
    List->SetProductTemplate(AName, P->ProdData());
    // The template brings its own product data, which has to be tied to the loaded catalogue
    // before the steps below read the definition.
    P->ProdData()->UpdateDefinition(Appl().ProductDefinition());
    Appl().SaveXMLUserData();
    // The whole chain is refreshed, since classes and groups of the picker depend on the
    // definition just set.
    Upd({Proc(&TfrmOrder::updProdCollectList), Proc(&TfrmOrder::updProductList), Proc(&TfrmOrder::updProductClasses),
         Proc(&TfrmOrder::updProductGroupDef), Proc(&TfrmOrder::updButtons)});
}

void TfrmOrder::SaveProductTemplate()
{
    TProject* P = Project();
    TProductTemplateList* List = Appl().CurProductTemplateList();
    if (!P || !P->ProdData() || !List)
        return;
    TdlgAddProdDataTemplate* D = dlgAddProdDataTemplate();
    // The dialog is kept between calls, so the names of the last call have to go before the
    // present ones are filled in.
    D->GetList().clear();
    for (int i = 0; i < List->Count(); ++i)
        D->GetList() << List->GetProductTemplate(i)->Name();
    // Proposes the template in use, so that saving it again needs no typing; the question below
    // then guards the overwriting.
    D->SetName(List->CurrentTemplateName());
    if (!D->Execute())
        return;
    const QString Name = D->Name();
    // An existing name is overwritten only after a yes; a new name is added without a question.
    if (List->FindProductTemplate(Name)) {
        if (ShowMessageDlg(QStringLiteral("Die Vorlage \"%1\" existiert bereits. Möchten Sie diese überschreiben?").arg(Name),
                           mtConfirmation, MsgDlgButtons({mbYes, mbAbort})) == mrYes)
            List->SaveProductTemplate(Name, P->ProdData());
    } else {
        List->AddProductTemplate(Name, P->ProdData());
    }
    Appl().SaveXMLUserData();
    Upd(&TfrmOrder::updButtons);
}

void TfrmOrder::DeleteProductTemplate(const QString& AName)
{
    TProductTemplateList* List = Appl().CurProductTemplateList();
    if (!List)
        return;
    List->DeleteProductTemplate(AName);
    Appl().SaveXMLUserData();
    Upd(&TfrmOrder::updButtons);
}
