/*
 * Shows the orders of a project as rows of groups, poses and products, and lets the user go on
 * only when each group is confirmed. SetProject builds a tree that FDataList owns and flattens it
 * into FLinList; DoUpdateMain then makes one list row per entry, and the delegate lets the entry
 * paint itself. The rows and FLinList hold plain pointers into the tree, so they have to be
 * emptied before it is. A click on a group's button marks it as confirmed, and Check asks the tree
 * for the result.
 */
#include "Frame/SpecialCheckFRM.h"

#include "Data/Product.h"
#include "Data/Project.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/LabelMarkup.h"

#include <QApplication>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
QFont CheckFont(int APointSize, bool ABold = false)
{
    QFont Font(LabelMarkup::FontFamily(QStringLiteral("Tahoma")));
    Font.setPointSize(APointSize);
    Font.setBold(ABold);
    return Font;
}

// Asked for at each painting, so a changed palette shows without further work.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

// TextSingleLine turns line breaks into spaces, so one text cannot run into the line below.
void DrawText(QPainter& ACanvas, const QRect& ABox, const QString& AText, int AFlags = Qt::AlignLeft | Qt::AlignTop)
{
    ACanvas.drawText(ABox, AFlags | Qt::TextSingleLine, AText);
}

// Rows of the list are as high as their entry says and painted by it.
class TCheckItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row carries its entry as a void pointer in UserRole. DoUpdateMain stores it from a
    // TCheckItem pointer, so casting back to exactly this type is right. A row without data gives
    // nullptr.
    static TCheckItem* ItemOf(const QModelIndex& AIndex)
    {
        return static_cast<TCheckItem*>(AIndex.data(Qt::UserRole).value<void*>());
    }
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        if (TCheckItem* Item = ItemOf(AIndex)) {
            // The entries change font and pen; save and restore keep that from reaching the next
            // row.
            APainter->save();
            Item->Paint(*APainter, AOption.rect);
            APainter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // The height comes from the entry, so rows may differ. 16 serves only for a row without an
        // entry.
        TCheckItem* Item = ItemOf(AIndex);
        return QSize(AOption.rect.width(), Item ? Item->Height() : 16);
    }
};
}

// ------------------------------------------------------------------ entries
TCheckItem* TCheckItem::Insert(int AIndex, std::unique_ptr<TCheckItem> AItem)
{
    AItem->FParent = this;
    // Taken before the move, after which AItem is empty. The pointer stays good while the list
    // grows, because the vector moves only the owning pointers. AIndex must lie between 0 and the
    // present number of children.
    TCheckItem* Result = AItem.get();
    FList.insert(FList.begin() + AIndex, std::move(AItem));
    return Result;
}

// Looks at direct children only and returns the first match. Upper and lower case are not told
// apart, so "Anna" and "ANNA" share one entry.
TCheckItem* TCheckItem::FindChild(const QString& AName) const
{
    for (const auto& Child : FList)
        if (Child->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return Child.get();
    return nullptr;
}

// Copies the texts out of the product, so painting does not need it again. Without a definition
// the name, number and description stay empty.
void TProductCheckItem::SetData(const TProduct* AProduct, int APictCountSingle, int APictCountMulti)
{
    if (const TDefProductGroup* Group = AProduct->DefProductGroup())
        SetName(Group->Name());
    const TDefProduct* Def = AProduct->DefProduct();
    if (Def) {
        FProduktName = Def->Name();
        FProduktNr = QString::number(Def->ID());
    }
    FRahmenNr = AProduct->BorderText();
    FAusarbeitung = AProduct->ColorTypText();
    FOberflaeche = AProduct->SurfaceText();
    const TProductTyp Typ = AProduct->ProductTyp();
    const bool ByPicture = Typ == TProductTyp::ptArchiv || Typ == TProductTyp::ptPictbase;
    // Archive and picture-base products are counted by picture, the others by print. With 3
    // pictures and 12 prints the former show 3, the latter 12.
    FAnzahl = QString::number(ByPicture ? APictCountSingle : APictCountMulti);
    // Empty description lines are left out, so later ones move up. The lines are appended, so an
    // entry should be filled only once.
    if (Def)
        for (int i = 1; i <= 4; ++i)
            if (const QString Line = Def->GetBeschreibung(i); !Line.isEmpty())
                FBeschreibung << Line;
}

// Fills the entry from the product's second definition, with that one's own border text. Finish,
// surface and count stay blank, as they belong to the main product.
void TProductCheckItem::SetFreistellenData(const TProduct* AProduct)
{
    const TDefProduct* Def = AProduct->FreistellenDefProduct();
    if (!Def)
        return;
    if (const TDefProductGroup* Group = Def->DefProductGroup())
        SetName(Group->Name());
    FProduktName = Def->Name();
    FProduktNr = QString::number(Def->ID());
    FRahmenNr = AProduct->FreistellenBorderText();
    FAusarbeitung.clear();
    FOberflaeche.clear();
    for (int i = 1; i <= 4; ++i)
        if (const QString Line = Def->GetBeschreibung(i); !Line.isEmpty())
            FBeschreibung << Line;
}

int TProductCheckItem::GetHeight() const
{
    const int Lines = std::max<int>(int(FBeschreibung.size()), (!FProduktName.isEmpty() || !FRahmenNr.isEmpty()) ? 2 : 1);
    return Lines * 16 + 8;
}

void TProductCheckItem::Paint(QPainter& ACanvas, const QRect& ARect)
{
    ACanvas.fillRect(ARect, Qt::white);
    ACanvas.setFont(CheckFont(10));
    ACanvas.setPen(Qt::black);
    const int L = ARect.left(), T = ARect.top() + 4;
    auto Col = [&](int AFrom, int ATo, int ALine, const QString& AText) {
        DrawText(ACanvas, QRect(L + AFrom, T + ALine * 16, ATo - AFrom, 16), AText);
    };
    Col(24, 120, 0, Name());
    Col(24, 120, 1, FProduktName);
    Col(120, 180, 0, FProduktNr);
    Col(120, 180, 1, FRahmenNr);
    for (int i = 0; i < FBeschreibung.size(); ++i)
        Col(180, 420, i, FBeschreibung.at(i));
    Col(420, 450, 0, FAusarbeitung);
    Col(450, 520, 0, FOberflaeche);
    Col(520, 558, 0, FAnzahl);
}

TProductCheckItem* TPoseCheckItem::AddProduct(const TProduct* AProduct, int APictCountSingle, int APictCountMulti)
{
    // Add returns the base type; the cast is right because the entry was created as a
    // TProductCheckItem in the same statement.
    auto* Item = static_cast<TProductCheckItem*>(Add(std::make_unique<TProductCheckItem>()));
    Item->SetData(AProduct, APictCountSingle, APictCountMulti);
    return Item;
}

void TPoseCheckItem::Paint(QPainter& ACanvas, const QRect& ARect)
{
    ACanvas.fillRect(ARect, Qt::white);
    ACanvas.setFont(CheckFont(10));
    ACanvas.setPen(Qt::black);
    DrawText(ACanvas, ARect.adjusted(12, 0, 0, 0), Name(), Qt::AlignLeft | Qt::AlignVCenter);
}

// Placed like a pose row but in red, so the message stands out among the poses.
void TErrorCheckItem::Paint(QPainter& ACanvas, const QRect& ARect)
{
    ACanvas.fillRect(ARect, Qt::white);
    ACanvas.setFont(CheckFont(10));
    ACanvas.setPen(Qt::red);
    DrawText(ACanvas, ARect.adjusted(12, 0, 0, 0), Name(), Qt::AlignLeft | Qt::AlignVCenter);
}

// Lets both passes of SetProject reach the same pose row. A child with that name but another type
// is not accepted, and a new pose is added then.
TPoseCheckItem* TGroupCheckItem::GetOrAddPose(const QString& AName)
{
    if (auto* Pose = dynamic_cast<TPoseCheckItem*>(FindChild(AName)))
        return Pose;
    return static_cast<TPoseCheckItem*>(Add(std::make_unique<TPoseCheckItem>(AName)));
}

// QRect::right() is the last pixel inside, so right() + 1 is the true edge. A row from 0 with
// width 500 gets a button from x 390 to 490. cxListBox1MouseUp uses the same 110 and 10, so both
// must change together.
QRect TGroupCheckItem::ButtonRect(const QRect& ARect)
{
    return QRect(QPoint(ARect.right() + 1 - 110, ARect.top() + 4), QPoint(ARect.right() + 1 - 10, ARect.bottom() - 4));
}

void TGroupCheckItem::Paint(QPainter& ACanvas, const QRect& ARect)
{
    QLinearGradient Back(ARect.topLeft(), ARect.bottomLeft());
    Back.setColorAt(0, Qt::white);
    Back.setColorAt(1, ButtonFace());
    ACanvas.fillRect(ARect, Back);
    // Once the group is confirmed there is no button left to draw.
    if (!FConfirmed) {
        const QRect Button = ButtonRect(ARect);
        QLinearGradient Face(Button.topLeft(), Button.bottomLeft());
        Face.setColorAt(0, ButtonFace());
        Face.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
        ACanvas.fillRect(Button, Face);
        // A raised edge: light above and left, dark below and right.
        ACanvas.setPen(Qt::white);
        ACanvas.drawLine(Button.topLeft(), Button.topRight());
        ACanvas.drawLine(Button.topLeft(), Button.bottomLeft());
        ACanvas.setPen(QColor(0x80, 0x80, 0x80));
        ACanvas.drawLine(Button.bottomLeft(), Button.bottomRight());
        ACanvas.drawLine(Button.topRight(), Button.bottomRight());
        ACanvas.setFont(CheckFont(8));
        ACanvas.setPen(Qt::black);
        DrawText(ACanvas, Button, QStringLiteral("Bestätigen"), Qt::AlignCenter);
    }
    ACanvas.setFont(CheckFont(14, true));
    ACanvas.setPen(FConfirmed ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    // The name ends 120 before the right edge, which leaves a gap of 10 to the button.
    DrawText(ACanvas, ARect.adjusted(4, 0, -120, 0), Name(), Qt::AlignLeft | Qt::AlignVCenter);
}

// One open group is enough for false. Entries that are no groups do not count, and an empty list
// is true, so a project without groups does not hold the user up.
bool TGroupCheckItemList::Confirmed() const
{
    for (int i = 0; i < Count(); ++i)
        if (auto* Group = dynamic_cast<TGroupCheckItem*>(Items(i)); Group && !Group->Confirmed())
            return false;
    return true;
}

// Groups with the same name share one row and thus one confirmation.
TGroupCheckItem* TGroupCheckItemList::GetOrAddGroup(const QString& AName)
{
    if (auto* Group = dynamic_cast<TGroupCheckItem*>(FindChild(AName)))
        return Group;
    return static_cast<TGroupCheckItem*>(Add(std::make_unique<TGroupCheckItem>(AName)));
}

// -------------------------------------------------------------------- frame
TfrmSpecialCheck::TfrmSpecialCheck(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
    , FDataList(std::make_unique<TGroupCheckItemList>())
{
    setObjectName(QStringLiteral("frmSpecialCheck"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    cxListBox1 = new QListWidget(this);
    cxListBox1->setObjectName(QStringLiteral("cxListBox1"));
    // A view does not take ownership of its delegate; the list as parent deletes it.
    cxListBox1->setItemDelegate(new TCheckItemDelegate(cxListBox1));
    cxListBox1->setUniformItemSizes(false);
    cxListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    cxListBox1->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The mouse events of a scrolling list arrive at its viewport and not at the list widget, so
    // the filter sits there.
    cxListBox1->viewport()->installEventFilter(this);
    Layout->addWidget(cxListBox1);
}

TfrmSpecialCheck::~TfrmSpecialCheck() = default;

namespace {
// Searches the pictures of the pose's persons and stops at the first match. An entry whose Pict()
// is null is passed over.
bool HasSchuldaten(const TDataObject* APose)
{
    for (int p = 0; p < APose->Count(); ++p) {
        const TDataObject* Person = APose->GetItems(p);
        for (int i = 0; i < Person->PictCount(); ++i)
            if (const TPict* Pict = Person->GetPict(i)->Pict();
                Pict && Pict->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstSchuldaten)
                return true;
    }
    return false;
}

// Adds each child directly before its own children, which gives the reading order group, pose,
// products. AItem itself is not added.
void AddLinear(TCheckItem* AItem, std::vector<TCheckItem*>& AList)
{
    for (int i = 0; i < AItem->Count(); ++i) {
        AList.push_back(AItem->Items(i));
        AddLinear(AItem->Items(i), AList);
    }
}

// Takes the same walk as AddLinear, again without AItem itself, so the sum covers exactly the rows
// listed.
int SumHeight(const TCheckItem* AItem)
{
    int Result = 0;
    for (int i = 0; i < AItem->Count(); ++i)
        Result += AItem->Items(i)->Height() + SumHeight(AItem->Items(i));
    return Result;
}
}

// Rebuilds the tree and the flat list but creates no rows; that is left to DoUpdateMain. Without a
// project or its data everything stays empty.
void TfrmSpecialCheck::SetProject(TProject* AValue)
{
    // The rows point into the entries: they go first.
    cxListBox1->clear();
    FLinList.clear();
    FDataList->Clear();
    FProject = AValue;
    if (!FProject || !FProject->Data())
        return;
    const TProdData* ProdData = FProject->ProdData();
    const TQuorraList* Quorra = ProdData ? ProdData->QuorraProdCollectList() : nullptr;
    const TDataObject* Root = FProject->Data();
    for (int g = 0; g < Root->Count(); ++g) {
        const TDataObject* Group = Root->GetItems(g);
        TGroupCheckItem* GroupItem = FDataList->GetOrAddGroup(Group->GetValueTextByID(101));
        // Cleared as soon as an order is found in either pass; what remains true leads to the red
        // row below.
        bool MissingOrder = true;
        bool SchoolData = false;

        if (Quorra && Quorra->Count() > 0) {
            for (int c = 0; c < Quorra->Count(); ++c) {
                const TProdCollect* Collect = Quorra->GetProdCollect(c);
                // Only collections checked for this group count here.
                if (Group->GetQuorraState(Collect->ID()) != TOrderState::os_Checked)
                    continue;
                // The collection is a flat sequence: a pose marker, then the products ordered for
                // it. From A, P1, P2, B, P3 the first two go under A and P3 under B. If the group
                // has no B, P3 is dropped, as are products before the first marker.
                TPoseCheckItem* Current = nullptr;
                int PictCount = 0, PrintCount = 0;
                for (int p = 0; p < Collect->Count(); ++p) {
                    const TProduct* Product = Collect->GetProduct(p);
                    if (Product->IsQuorraPose()) {
                        // A pose the group does not have orders nothing, so its
                        // products must not land under the pose before it.
                        Current = nullptr;
                        const TDataObject* Pose = Group->FindByShortName(Product->QuorraPose());
                        if (!Pose)
                            continue;
                        Current = GroupItem->GetOrAddPose(Pose->GetValueTextByID(101));
                        // Both counts belong to the pose and are kept for the products that follow
                        // its marker.
                        PrintCount = Pose->GetProductCount(false);
                        PictCount = Pose->GetProductCount(true);
                        // This extra row comes before the pose's products. It does not count as an
                        // order, so MissingOrder stays as it is.
                        if (FProject->LabFreistellen() && Product->FreistellenDefBorder())
                            static_cast<TProductCheckItem*>(Current->Add(std::make_unique<TProductCheckItem>()))
                                ->SetFreistellenData(Product);
                    } else if (Current) {
                        static_cast<TProductCheckItem*>(Current->Add(std::make_unique<TProductCheckItem>()))
                            ->SetData(Product, PictCount, PrintCount);
                        MissingOrder = false;
                    }
                }
            }
        }

        // The second pass walks the group's real poses. Those already entered above are found
        // again by name and only get more products; a pose without orders still gets its row.
        for (int p = 0; p < Group->Count(); ++p) {
            const TDataObject* Pose = Group->GetItems(p);
            TPoseCheckItem* PoseItem = GroupItem->GetOrAddPose(Pose->GetValueTextByID(101));
            if (HasSchuldaten(Pose))
                SchoolData = true;
            // Without production data the loop is not entered, but the pose row and the search for
            // school data remain.
            for (int c = 0; ProdData && c < ProdData->Count(); ++c) {
                const TProdCollect* Collect = ProdData->GetProdCollect(c);
                const TOrderState State = Pose->GetState(Collect->ID());
                // Here a grayed state counts as ordered too, not only a checked one.
                if (State != TOrderState::os_Checked && State != TOrderState::os_Grayed)
                    continue;
                const int Prints = Pose->GetProductCount(Collect->ID(), false);
                const int Picts = Pose->GetProductCount(Collect->ID(), true);
                for (int i = 0; i < Collect->Count(); ++i)
                    PoseItem->AddProduct(Collect->GetProduct(i), Picts, Prints);
                MissingOrder = false;
            }
        }
        // Placed at index 0, so the message stands directly under the group's name. Groups with
        // school data may be without orders and get no message.
        if (MissingOrder && !SchoolData)
            GroupItem->Insert(0, std::make_unique<TErrorCheckItem>(QStringLiteral("keine Bestelldaten vorhanden")));
    }
    // Flattened only when the tree is complete, since the red row is inserted at the front after
    // the poses.
    for (int i = 0; i < FDataList->Count(); ++i) {
        FLinList.push_back(FDataList->Items(i));
        AddLinear(FDataList->Items(i), FLinList);
    }
}

int TfrmSpecialCheck::ListHeight() const { return SumHeight(FDataList.get()); }

// Makes the rows from FLinList and can be repeated at will. The entries belong to the tree, so
// clearing the rows deletes none of them.
void TfrmSpecialCheck::DoUpdateMain()
{
    cxListBox1->clear();
    for (TCheckItem* Item : FLinList) {
        auto* Row = new QListWidgetItem(Item->Name(), cxListBox1);
        // Item is a TCheckItem pointer here, the type that the delegate casts back to.
        Row->setData(Qt::UserRole, QVariant::fromValue<void*>(Item));
        Row->setSizeHint(QSize(0, Item->Height()));
    }
}

void TfrmSpecialCheck::ShowFrame(bool AForward)
{
    TQLCustomFrame4::ShowFrame(AForward);
    cxListBox1->setFocus();
}

// The base class is asked first. Then a single unconfirmed group is enough to refuse.
bool TfrmSpecialCheck::Check() { return TQLCustomFrame4::Check() && FDataList->Confirmed(); }

// Acts on the release but does not consume it, so the list still gets its own handling of the
// mouse. Guarded keeps an exception out of Qt's event code.
bool TfrmSpecialCheck::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == cxListBox1->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        const QPoint Pos = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
        AppExceptionHandler::Guarded([&] { cxListBox1MouseUp(Pos); });
    }
    return TQLCustomFrame4::eventFilter(AWatched, AEvent);
}

void TfrmSpecialCheck::cxListBox1MouseUp(const QPoint& APos)
{
    // Null for a click below the last row.
    if (QListWidgetItem* Row = cxListBox1->itemAt(APos)) {
        const QRect Rect = cxListBox1->visualItemRect(Row);
        // Pose, product and error rows give nullptr here and cannot be confirmed.
        auto* Group = dynamic_cast<TGroupCheckItem*>(TCheckItemDelegate::ItemOf(cxListBox1->indexFromItem(Row)));
        // In a row from 0 with width 500 this accepts x from 391 to 489. Only the horizontal
        // position is tested. A confirmation is set here and not taken back by a second click.
        if (Group && APos.x() > Rect.right() + 1 - 110 && APos.x() < Rect.right() + 1 - 10)
            Group->SetConfirmed(true);
    }
    // Repaints the rows, so a confirmed group loses its button and its name turns black.
    cxListBox1->viewport()->update();
    Change();
}
