/*
 * Shows the groups and persons of a barcode project as a two-level tree and gives back the PerID
 * of the person picked. The project, and the PerID to focus if there is one, must be set before
 * InitDialog, which builds the tree anew from them. Each change of the current item refreshes the
 * buttons, CheckDialog tells persons from groups by their parent item, and ApplyDialog reads the
 * PerID from the hidden column.
 */
#include "DLG/SelectBarcodeIdDLG.h"
#include "DLG/FormInstance.h"
#include "Data/QSCommon.h"
#include "Platform/AppExceptionHandler.h"
#include "Settings/FotavexApplication.h"
#include "Platform/ElidedCaption.h"
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace XMLFXBarcodeProjectV2;

TdlgSelectBarcodeID::TdlgSelectBarcodeID(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgSelectBarcodeID"));
    setWindowTitle(QStringLiteral("Barcode ID zuweisen"));
    resize(349, 427);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(8, 8, 8, 8);
    cxTreeList1 = new QTreeWidget(Client());
    Platform::ShowWholeTexts(cxTreeList1);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setColumnHidden(1, true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(cxTreeList1);
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this,
            [this] { AppExceptionHandler::Guarded([this] { Upd(&TdlgFotavex::updButtons); }); });
}

TdlgSelectBarcodeID::~TdlgSelectBarcodeID() = default;

// One filled part is enough for the name form, and the comma stays: a first name "Anna" without a
// surname gives ", Anna". Only when both are empty does the type decide, and a type value outside
// the listed cases gives an empty text.
QString TdlgSelectBarcodeID::PersonText(const IXMLPerson& APerson)
{
    const QString name = APerson.Name();
    const QString first = APerson.Vorname();
    if (!name.isEmpty() || !first.isEmpty())
        return name + QStringLiteral(", ") + first;
    switch (TBarcodeSpecialTyp(FotavexApplication::GetBarcodePersonTyp(APerson))) {
    case TBarcodeSpecialTyp::bcstNone:
        return QStringLiteral(", ");
    case TBarcodeSpecialTyp::bcstTeamfoto:
        return QStringLiteral("[Teamfoto]");
    case TBarcodeSpecialTyp::bcstGruppenbild:
        return QStringLiteral("[Gruppenbild]");
    case TBarcodeSpecialTyp::bcstLehrerbild:
        return QStringLiteral("[Lehrerbild]");
    case TBarcodeSpecialTyp::bcstBlanko:
        return QStringLiteral("[Blanko]");
    case TBarcodeSpecialTyp::bcstSchuldaten:
        return QStringLiteral("[Schuldaten]");
    default:
        return QString();
    }
}

void TdlgSelectBarcodeID::InitDialog()
{
    // Painting is held back while the tree is filled, so that it is not redrawn for every item.
    cxTreeList1->setUpdatesEnabled(false);
    cxTreeList1->clear();
    QTreeWidgetItem* focus = nullptr;
    // The project is only borrowed, so it must outlive this call. Without one, or with a null
    // binding, the tree stays empty.
    if (FBarcodeProject && !FBarcodeProject->IsNull()) {
        const IXMLGroupList groups = FBarcodeProject->GroupList();
        for (int g = 0; g < groups.Count(); ++g) {
            const IXMLGroup group = groups.Group(g);
            auto* gNode = new QTreeWidgetItem(cxTreeList1, QStringList{group.Bezeichnung(), QString()});
            const IXMLPersonList persons = group.PersonList();
            for (int p = 0; p < persons.Count(); ++p) {
                const IXMLPerson person = persons.Person(p);
                auto* pNode = new QTreeWidgetItem(gNode, QStringList{PersonText(person), person.PerID()});
                // The first person with the wanted PerID gets the focus, should it occur twice. An
                // empty BarcodeID must not match, or a person without a PerID would be focused.
                if (!focus && !FBarcodeID.isEmpty() && person.PerID() == FBarcodeID)
                    focus = pNode;
            }
        }
    }
    cxTreeList1->expandAll();
    cxTreeList1->setUpdatesEnabled(true);
    if (focus) {
        cxTreeList1->setCurrentItem(focus);
        focus->setSelected(true);
        cxTreeList1->scrollToItem(focus);
    }
}

bool TdlgSelectBarcodeID::CheckDialog()
{
    const QTreeWidgetItem* item = cxTreeList1->currentItem();
    // Groups are top-level items and have no parent, so they fail here just as a missing current
    // item does.
    return item && item->parent();
}

void TdlgSelectBarcodeID::updMain()
{
    TdlgFotavex::updMain();
    Upd(&TdlgFotavex::updButtons);
}

void TdlgSelectBarcodeID::ApplyDialog()
{
    // Cleared first, so that the PerID passed in for the focus is not returned as a choice when no
    // person is current.
    FBarcodeID.clear();
    const QTreeWidgetItem* item = cxTreeList1->currentItem();
    if (item && item->parent()) {
        FBarcodeID = item->text(1);
        FSelectedGroup = item->parent()->text(0);
    }
}

TdlgSelectBarcodeID* dlgSelectBarcodeID()
{
    return FormInstance::Get<TdlgSelectBarcodeID>();
}
