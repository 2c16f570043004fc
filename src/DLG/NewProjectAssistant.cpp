/*
 * Runs the wizard that collects the data of a new project and writes it into the application's
 * project and input list. Each page has update methods: a fill step that loads its widgets and a
 * check step that sets the explanation and enables bNext. Choices on early pages decide through
 * IsPageVisible which later pages appear. FVeskImportData and FBCProject hold the chosen import
 * source; updDataPage copies from them into the grid, and ApplyDialog hands them to the project.
 * The dialog object is reused, so InitDialog has to reset whatever a previous run left.
 */
#include "DLG/NewProjectAssistant.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/VeskImportData.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "Platform/PropertyGrid.h"
#include "Platform/ScreenCursor.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingExtensions.h"
#include "Settings/SettingHistories.h"
#include "Platform/ElidedCaption.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using SelConst::TServiceMode;
using XMLFXBarcodeProjectV2::IXMLFXBarcodeProject;
using VeskImportData::TVeskImportData;

namespace {
using AppExceptionHandler::GuardedSlot;

// Returns the widget with its own type, so that creating, naming and assigning fit into one
// expression.
template <class W>
W* Named(W* AWidget, const char* AName)
{
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

// Barcode grid columns below a customer group.
enum { bcAuftrag, bcKunde, bcName, bcPlzOrt, bcFileName, bcCount };
// Partner order columns.
enum { vkKunde, vkAuftrag, vkFileName, vkCount };

// Recursive filtering keeps a group visible while one of its children matches. Key column -1
// searches all columns, including the file name column that the views hide. AParent owns the
// proxy.
QSortFilterProxyModel* FindProxy(QObject* AParent, QStandardItemModel* AModel)
{
    auto* proxy = new QSortFilterProxyModel(AParent);
    proxy->setSourceModel(AModel);
    proxy->setRecursiveFilteringEnabled(true);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterKeyColumn(-1);
    return proxy;
}

// The part before the first underscore, so \"12_Kita/0815/order.json\" gives \"12\". An entry
// without an underscore is its own key.
QString Key(const QString& AEntry)
{
    return AEntry.section(QLatin1Char('_'), 0, 0);
}

bool IsUser(TServiceMode AMode)
{
    return AMode == TServiceMode::smUser;
}

// The text of a child element of the barcode project's root, empty when
// there is none.
QString ChildText(const QDomElement& ARoot, const char* AName)
{
    return ARoot.firstChildElement(QString::fromLatin1(AName)).text();
}
}   // namespace

// ------------------------------------------------------------------ creation

TdlgNewProjectAssistant::TdlgNewProjectAssistant(QWidget* AOwner)
    : TdlgFXAssistant(AOwner)
{
    setObjectName(QStringLiteral("dlgNewProjectAssistant"));
    setWindowTitle(QStringLiteral("Neues Projekt"));
    resize(720, 520);
    // The pages are added in the order 01 to 06. IsPageVisible and updPage select a page by its
    // index, so this order and the pg constants must change together.
    BuildKindPage();
    BuildVeskPage();
    BuildAssignPage();
    BuildDataPage();
    BuildServicePage();
    BuildPartPage();

    // These two sit in no layout of this class; PlaceBarcodeButtons moves them by hand. They start
    // hidden, and updBarcodeButtons decides when they show.
    bBCsave = Named(new QPushButton(QStringLiteral("speichern"), pBottom), "bBCsave");
    bBCprint = Named(new QPushButton(QStringLiteral("drucken"), pBottom), "bBCprint");
    for (QPushButton* b : {bBCsave, bBCprint}) {
        b->setAutoDefault(false);
        b->resize(90, 25);
        b->hide();
    }
    connect(bBCsave, &QPushButton::clicked, this, GuardedSlot([this] { bBCsaveClick(); }));
    connect(bBCprint, &QPushButton::clicked, this, GuardedSlot([this] { bBCprintClick(); }));

    // The update methods of this class that are handed to Upd are all registered here; a new one
    // belongs in this list too.
    RegisterUpd(&TdlgNewProjectAssistant::updKindPage, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updKindCheck, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updVeskPage, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updVeskCheck, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updAssignCheck, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updDataPage, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updDataCheck, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updServiceCheck, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updPartCheck, 0);
    RegisterUpd(&TdlgNewProjectAssistant::updBarcodeButtons, 0);
}

// The child widgets are destroyed later, in the QWidget base destructor, when the members of this
// class are already gone. A handler called at that time would work on dead members.
TdlgNewProjectAssistant::~TdlgNewProjectAssistant()
{
    // Editors that lose the focus while the wizard is taken down must not
    // call into it.
    vgProjectData->OnEdited = nullptr;
    disconnect(tlVeskImport->selectionModel(), nullptr, this, nullptr);
    disconnect(grBarcode->selectionModel(), nullptr, this, nullptr);
    disconnect(eBarcodeFind, nullptr, this, nullptr);
    disconnect(eVeskFind, nullptr, this, nullptr);
}

void TdlgNewProjectAssistant::BuildKindPage()
{
    QWidget* page = AddPage(QStringLiteral("01"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 8, 12, 8);
    gbImport = Named(new QGroupBox(QStringLiteral("Import"), page), "gbImport");
    auto* importLayout = new QVBoxLayout(gbImport);
    rbKolvarImport = Named(new QRadioButton(QStringLiteral("Kolvar Import"), gbImport), "rbKolvarImport");
    rbVeskImport = Named(new QRadioButton(QStringLiteral("Pivalo"), gbImport), "rbVeskImport");
    cbNamenszuordnung = Named(new QCheckBox(QStringLiteral("mit Namenszuordnung"), gbImport), "cbNamenszuordnung");
    importLayout->addWidget(rbKolvarImport);
    importLayout->addWidget(cbNamenszuordnung);
    importLayout->addWidget(rbVeskImport);
    column->addWidget(gbImport);
    gbAuftragsart = Named(new QGroupBox(QStringLiteral("Auftragsart"), page), "gbAuftragsart");
    auto* kindLayout = new QVBoxLayout(gbAuftragsart);
    rbStandardauftrag = Named(new QRadioButton(QStringLiteral("Standardauftrag"), gbAuftragsart), "rbStandardauftrag");
    rbOnlineshopKennwortkarte = Named(new QRadioButton(QStringLiteral("Onlineshop - Kennwortkarte"), gbAuftragsart),
                                      "rbOnlineshopKennwortkarte");
    rbOnlineshopProof = Named(new QRadioButton(QStringLiteral("Onlineshop - Proof"), gbAuftragsart), "rbOnlineshopProof");
    rbKennwortkarteVesk =
        Named(new QRadioButton(QStringLiteral("Kennwortkarte Vesk"), gbAuftragsart), "rbKennwortkarteVesk");
    for (QRadioButton* r : {rbStandardauftrag, rbOnlineshopKennwortkarte, rbOnlineshopProof, rbKennwortkarteVesk})
        kindLayout->addWidget(r);
    column->addWidget(gbAuftragsart);
    column->addStretch(1);

    // The groups do more than keep the buttons exclusive: updKindCheck asks FKindGroup for the
    // checked button, and InitDialog clears both groups through them.
    FImportGroup = new QButtonGroup(this);
    FImportGroup->addButton(rbKolvarImport);
    FImportGroup->addButton(rbVeskImport);
    FKindGroup = new QButtonGroup(this);
    for (QRadioButton* r : {rbStandardauftrag, rbOnlineshopKennwortkarte, rbOnlineshopProof, rbKennwortkarteVesk})
        FKindGroup->addButton(r);
    // The clicked signal comes from the user only. The setChecked calls in InitDialog and
    // updKindPage do not raise it, so they do not start another update.
    for (QRadioButton* r :
         {rbKolvarImport, rbVeskImport, rbStandardauftrag, rbOnlineshopKennwortkarte, rbOnlineshopProof, rbKennwortkarteVesk})
        connect(r, &QRadioButton::clicked, this, GuardedSlot([this] { rbArtClick(); }));
    connect(cbNamenszuordnung, &QCheckBox::clicked, this, GuardedSlot([this] { cbNamenszuordnungClick(); }));
}

void TdlgNewProjectAssistant::BuildVeskPage()
{
    QWidget* page = AddPage(QStringLiteral("02"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 8, 12, 8);
    eVeskFind = Named(new QLineEdit(page), "eVeskFind");
    eVeskFind->setPlaceholderText(QStringLiteral("Suchen ..."));
    eVeskFind->setClearButtonEnabled(true);
    column->addWidget(eVeskFind);
    FVeskModel = new QStandardItemModel(0, vkCount, this);
    FVeskModel->setHorizontalHeaderLabels({QStringLiteral("Kunde"), QStringLiteral("Auftrag"), QStringLiteral("FileName")});
    FVeskProxy = FindProxy(this, FVeskModel);
    tlVeskImport = Named(new QTreeView(page), "tlVeskImport");
    Platform::ShowWholeTexts(tlVeskImport);
    // setModel gives the view its selection model and header sections, so the column settings and
    // the connection to selectionModel() have to come after it.
    tlVeskImport->setModel(FVeskProxy);
    tlVeskImport->setRootIsDecorated(false);
    tlVeskImport->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlVeskImport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hidden but needed: the selection handler reads the entry's relative path from this column.
    tlVeskImport->setColumnHidden(vkFileName, true);
    tlVeskImport->setColumnWidth(vkKunde, 240);
    column->addWidget(tlVeskImport, 1);
    connect(eVeskFind, &QLineEdit::textChanged, this,
            [this](const QString& AText) { FVeskProxy->setFilterFixedString(AText); });
    connect(tlVeskImport->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedSlot([this] { tlVeskImportSelectionChanged(); }));
}

void TdlgNewProjectAssistant::BuildAssignPage()
{
    QWidget* page = AddPage(QStringLiteral("03"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 8, 12, 8);
    eBarcodeFind = Named(new QLineEdit(page), "eBarcodeFind");
    eBarcodeFind->setPlaceholderText(QStringLiteral("Suchen ..."));
    eBarcodeFind->setClearButtonEnabled(true);
    column->addWidget(eBarcodeFind);
    FBarcodeModel = new QStandardItemModel(0, bcCount, this);
    FBarcodeModel->setHorizontalHeaderLabels({QStringLiteral("Auftrag Nr."), QStringLiteral("Kunden Nr."),
                                              QStringLiteral("Name"), QStringLiteral("PLZ Ort"),
                                              QStringLiteral("FileName")});
    FBarcodeProxy = FindProxy(this, FBarcodeModel);
    grBarcode = Named(new QTreeView(page), "grBarcode");
    Platform::ShowWholeTexts(grBarcode);
    grBarcode->setModel(FBarcodeProxy);
    grBarcode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The path in this hidden column is what the focus handler loads the chosen project from.
    grBarcode->setColumnHidden(bcFileName, true);
    grBarcode->setColumnWidth(bcAuftrag, 110);
    grBarcode->setColumnWidth(bcName, 220);
    column->addWidget(grBarcode, 1);
    // The filter applies at once, while expanding or collapsing waits for the next turn of the
    // event loop. Passing this as context drops the pending call when the dialog is destroyed
    // first.
    connect(eBarcodeFind, &QLineEdit::textChanged, this, [this](const QString& AText) {
        FBarcodeProxy->setFilterFixedString(AText);
        // After the grid has taken the new filter in.
        QTimer::singleShot(0, this, GuardedSlot([this] { WMFindChanged(); }));
    });
    connect(grBarcode->selectionModel(), &QItemSelectionModel::currentChanged, this,
            GuardedSlot([this] { grBarcodeTableView1FocusedRecordChanged(); }));
}

void TdlgNewProjectAssistant::BuildDataPage()
{
    QWidget* page = AddPage(QStringLiteral("04"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 8, 12, 8);
    vgProjectData = Named(new TPropertyGrid(page), "vgProjectData");
    vgProjectData->SetRowHeaderWidth(180);
    erName1 = vgProjectData->AddTextRow(QStringLiteral("Name 1"), QSMeta::ValueName);
    erName2 = vgProjectData->AddTextRow(QStringLiteral("Name 2"), QSMeta::ValueName2);
    erStrasse = vgProjectData->AddTextRow(QStringLiteral("Straße Nr."), QSMeta::ValueStrasse);
    erPLZ = vgProjectData->AddTextRow(QStringLiteral("PLZ"), QSMeta::ValuePLZ, 5);
    erOrt = vgProjectData->AddTextRow(QStringLiteral("Ort"), QSMeta::ValueOrt);
    erANr = vgProjectData->AddTextRow(QStringLiteral("Auftrags Nr"), 0, 6);
    erKNr = vgProjectData->AddTextRow(QStringLiteral("Kunden Nr"), 0, 6);
    erKolvarKNr = vgProjectData->AddComboRow(QStringLiteral("Kolvar Kunden Nr."), 0, {}, true);
    erTaschenNr = vgProjectData->AddSpinRow(QStringLiteral("Taschen Nr."), 0, 0, 999999, false);
    // Keeps the plain captions, indexed by row, before any of them gets a star. SetRowRequired
    // rebuilds the captions from this list, so stars cannot pile up.
    for (int r = 0; r < vgProjectData->RowCount(); ++r)
        FRowCaptions << vgProjectData->Caption(r);
    for (int r : {erPLZ, erANr, erKNr})
        vgProjectData->SetKeyFilter(r, &TPropertyGrid::DigitsOnly);
    // A plain callback and not a slot, which is why vgProjectDataEdited does its own guarding
    // against exceptions.
    vgProjectData->OnEdited = [this](int ARow) { vgProjectDataEdited(ARow); };
    column->addWidget(vgProjectData, 1);
    column->addWidget(new QLabel(QStringLiteral("* Pflichtfeld"), page));
}

void TdlgNewProjectAssistant::BuildServicePage()
{
    QWidget* page = AddPage(QStringLiteral("05"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 8, 12, 8);
    bLabCorrection = Named(new QPushButton(QStringLiteral("Korrektur im Labor"), page), "bLabCorrection");
    bLabRetusche = Named(new QPushButton(QStringLiteral("Retusche im Labor"), page), "bLabRetusche");
    bLabFreistellen = Named(new QPushButton(QStringLiteral("Freistellen im Labor\r\n(GreenScreen)"), page),
                            "bLabFreistellen");
    // One handler serves the three buttons. The lambda takes b by value, because the loop variable
    // is gone when the click comes.
    for (QPushButton* b : {bLabCorrection, bLabRetusche, bLabFreistellen}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setMinimumSize(220, 48);
        column->addWidget(b, 0, Qt::AlignLeft);
        connect(b, &QPushButton::clicked, this, GuardedSlot([this, b] { bLabServiceClick(b); }));
    }
    column->addStretch(1);
}

void TdlgNewProjectAssistant::BuildPartPage()
{
    QWidget* page = AddPage(QStringLiteral("06"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 8, 12, 8);
    rbKomplettauftrag = Named(new QRadioButton(QStringLiteral("Komplettauftrag"), page), "rbKomplettauftrag");
    rbTeilauftrag = Named(new QRadioButton(QStringLiteral("Teilauftrag"), page), "rbTeilauftrag");
    FPartGroup = new QButtonGroup(this);
    FPartGroup->addButton(rbKomplettauftrag);
    FPartGroup->addButton(rbTeilauftrag);
    column->addWidget(rbKomplettauftrag);
    column->addWidget(rbTeilauftrag);
    pTeilauftrag = Named(new QWidget(page), "pTeilauftrag");
    auto* row = new QHBoxLayout(pTeilauftrag);
    row->setContentsMargins(20, 0, 0, 0);
    cbTeilauftrag = Named(new QComboBox(pTeilauftrag), "cbTeilauftrag");
    // Entry 0 is part 1, so the part number is the index plus one. CheckDialog relies on this.
    cbTeilauftrag->addItems({"1.", "2.", "3.", "4.", "5.", "6."});
    cbAnzahlTeilauftrag = Named(new QComboBox(pTeilauftrag), "cbAnzahlTeilauftrag");
    // The list starts at 2, so the number of parts is the index plus two. CheckDialog and
    // ApplyDialog both calculate with this offset.
    cbAnzahlTeilauftrag->addItems({"2", "3", "4", "5", "6"});
    row->addWidget(new QLabel(QStringLiteral("Der aktuelle Auftrag ist der"), pTeilauftrag));
    row->addWidget(cbTeilauftrag);
    row->addWidget(new QLabel(QStringLiteral("Teil von"), pTeilauftrag));
    row->addWidget(cbAnzahlTeilauftrag);
    row->addWidget(new QLabel(QStringLiteral("Teilen"), pTeilauftrag));
    row->addStretch(1);
    column->addWidget(pTeilauftrag);
    column->addStretch(1);
    for (QRadioButton* r : {rbKomplettauftrag, rbTeilauftrag})
        connect(r, &QRadioButton::clicked, this, GuardedSlot([this] { rbTeilauftragClick(); }));
    // The activated signal reports choices of the user only, so InitDialog can set the index to -1
    // without calling the handler.
    for (QComboBox* c : {cbTeilauftrag, cbAnzahlTeilauftrag})
        connect(c, &QComboBox::activated, this, GuardedSlot([this] { rbTeilauftragClick(); }));
}

void TdlgNewProjectAssistant::resizeEvent(QResizeEvent* AEvent)
{
    TdlgFXAssistant::resizeEvent(AEvent);
    PlaceBarcodeButtons();
}

// Lines the two buttons up with bOK. At their width of 90 they stand at x = 110 and x = 110 + 90 +
// 8 = 208.
void TdlgNewProjectAssistant::PlaceBarcodeButtons()
{
    // A resize can arrive before the constructor has made the buttons.
    if (!bBCsave)
        return;
    const int top = bOK->y();
    bBCsave->move(110, top);
    bBCprint->move(110 + bBCsave->width() + 8, top);
}

// ------------------------------------------------------------------ pages

bool TdlgNewProjectAssistant::IsPageVisible(int AIndex)
{
    if (!TdlgFXAssistant::IsPageVisible(AIndex))
        return false;
    const bool lab = FotavexAppl->LaborMode();
    // The answers depend on the current radio and check boxes, so the set of pages changes while
    // the user clicks on the first page. The data and part pages fall under default and are not
    // hidden here.
    switch (AIndex) {
    case pgKind:
        return lab || FotavexAppl->OnlineShopEnabled() || FotavexAppl->BilduploadEnabled();
    case pgVesk:
        return lab && rbVeskImport->isChecked();
    case pgAssign:
        return cbNamenszuordnung->isChecked();
    case pgService:
        return IsUser(FotavexAppl->LabCorrectionMode()) || IsUser(FotavexAppl->LabRetuscheMode()) ||
               IsUser(FotavexAppl->LabFreistellenMode());
    default:
        return true;
    }
}

// Brings the reused dialog back to its starting state. Choices, import data and grid values of the
// last run would otherwise flow into the next project.
void TdlgNewProjectAssistant::InitDialog()
{
    TdlgFXAssistant::InitDialog();
    // Closing an open editor can report an edit. Inside the update bracket vgProjectDataEdited
    // sees IsUpdating and returns without running a check.
    BeginUpdate();
    vgProjectData->PostEditor();
    EndUpdate();
    FVeskImportData.reset();
    for (QButtonGroup* g : {FImportGroup, FKindGroup}) {
        // An exclusive group keeps one button checked.
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    }
    cbNamenszuordnung->setChecked(false);
    {
        // Removing selected rows would otherwise call the selection handler in the middle of the
        // reset.
        const QSignalBlocker block(tlVeskImport->selectionModel());
        FVeskModel->removeRows(0, FVeskModel->rowCount());
    }
    FBCProject.reset();

    for (int r : {erName1, erName2, erStrasse, erPLZ, erOrt, erANr, erKNr})
        vgProjectData->SetValue(r, QString());
    const bool lab = FotavexAppl->LaborMode();
    vgProjectData->SetRowVisible(erKolvarKNr, lab);
    vgProjectData->SetRowVisible(erTaschenNr, lab);
    // The customer list is read again on each start, and the two rows are filled only where they
    // are shown.
    if (lab) {
        vgProjectData->SetValue(erKolvarKNr, QString());
        vgProjectData->SetValue(erTaschenNr, 0);
        QStringList ids;
        for (int i = 0; i < FotavexAppl->LaborCustomerIDCount(); ++i)
            ids << QString::number(FotavexAppl->GetLaborCustomerID(i));
        vgProjectData->SetItems(erKolvarKNr, ids);
    }

    const std::pair<QPushButton*, TServiceMode> services[] = {
        {bLabCorrection, FotavexAppl->LabCorrectionMode()},
        {bLabRetusche, FotavexAppl->LabRetuscheMode()},
        {bLabFreistellen, FotavexAppl->LabFreistellenMode()},
    };
    // With smAlways the button is checked but hidden, so ApplyDialog still picks the service up.
    // With smUser it is visible and starts unchecked; in other modes it is hidden and unchecked.
    for (const auto& [button, mode] : services) {
        button->setChecked(mode == TServiceMode::smAlways);
        button->setVisible(IsUser(mode));
    }

    rbKomplettauftrag->setChecked(true);
    // Index -1 means nothing chosen. CheckDialog refuses a partial order until both boxes have a
    // real entry.
    cbTeilauftrag->setCurrentIndex(-1);
    cbAnzahlTeilauftrag->setCurrentIndex(-1);
}

void TdlgNewProjectAssistant::updMain()
{
    TdlgFXAssistant::updMain();
    PlaceBarcodeButtons();
    // Clearing the text also resets the proxy's filter through textChanged, so the groups counted
    // at the end are all of them.
    eBarcodeFind->clear();
    grBarcode->setUpdatesEnabled(false);
    // Refilling the model moves the current row. Without the block each move would run the focus
    // handler, which discards FBCProject.
    const QSignalBlocker block(grBarcode->selectionModel());
    FBarcodeModel->removeRows(0, FBarcodeModel->rowCount());
    QHash<QString, QStandardItem*> groups;
    for (const QString& file : FotavexAppl->BCAuftragList()) {
        // The cells stay empty for a file that is gone, path included, and for one that cannot be
        // parsed, where the path is still set. Both kinds end up in the group without a name.
        QStringList cells(bcCount);
        QString customer;
        if (QFileInfo::exists(file)) {
            QDomDocument doc;
            QFile f(file);
            if (f.open(QIODevice::ReadOnly) && doc.setContent(&f)) {
                const QDomElement root = doc.documentElement();
                customer = ChildText(root, "KolvarKundenNummer") + u'_' + ChildText(root, "KolvarKundenName");
                cells[bcAuftrag] = ChildText(root, "ANummer");
                cells[bcKunde] = ChildText(root, "KNummer");
                cells[bcName] = ChildText(root, "Name1") + QStringLiteral(", ") + ChildText(root, "Name2");
                cells[bcPlzOrt] = ChildText(root, "PLZ") + u' ' + ChildText(root, "Ort");
            }
            cells[bcFileName] = file;
        }
        // A reference into the hash: for a new customer the entry is null, and the assignment
        // below stores the new group there. Later files of the same customer find it and only add
        // their row.
        QStandardItem*& group = groups[customer];
        if (!group) {
            group = new QStandardItem(customer);
            group->setEditable(false);
            // The group row gets an empty item for each further column, so it is as wide as the
            // rows below it.
            QList<QStandardItem*> groupRow{group};
            for (int c = 1; c < bcCount; ++c)
                groupRow << new QStandardItem;
            FBarcodeModel->appendRow(groupRow);
        }
        QList<QStandardItem*> row;
        for (const QString& cell : cells) {
            auto* item = new QStandardItem(cell);
            item->setEditable(false);
            row << item;
        }
        group->appendRow(row);
    }
    // The group caption runs over the whole width. The view keeps this setting by row, so it is
    // made again after each refill.
    for (int r = 0; r < FBarcodeProxy->rowCount(); ++r)
        grBarcode->setFirstColumnSpanned(r, QModelIndex(), true);
    grBarcode->collapseAll();
    grBarcode->setUpdatesEnabled(true);
}

void TdlgNewProjectAssistant::WMFindChanged()
{
    // Only typing by the user may open or close groups. When updMain clears the field without
    // focus, the tree stays as it is.
    if (!eBarcodeFind->hasFocus() || FBarcodeProxy->rowCount() == 0)
        return;
    // The first group stands for all of them. If it is already open while the user types, groups
    // that were closed by hand are left alone.
    const bool firstExpanded = grBarcode->isExpanded(FBarcodeProxy->index(0, 0));
    if (!eBarcodeFind->text().isEmpty()) {
        if (!firstExpanded)
            grBarcode->expandAll();
    } else if (firstExpanded) {
        grBarcode->collapseAll();
    }
}

// Chooses the update methods for the current page. Where a page has both, the fill step is named
// before the check step, because the check reads the widgets that the fill sets. The barcode
// buttons are updated for each page, as they must also disappear on leaving the last one.
void TdlgNewProjectAssistant::updPage()
{
    switch (GetPageIndex()) {
    case pgKind:
        Upd(&TdlgNewProjectAssistant::updKindPage, &TdlgNewProjectAssistant::updKindCheck);
        break;
    case pgVesk:
        Upd(&TdlgNewProjectAssistant::updVeskPage, &TdlgNewProjectAssistant::updVeskCheck);
        break;
    case pgAssign:
        Upd(&TdlgNewProjectAssistant::updAssignCheck);
        break;
    case pgData:
        Upd(&TdlgNewProjectAssistant::updDataPage, &TdlgNewProjectAssistant::updDataCheck);
        break;
    case pgService:
        Upd(&TdlgNewProjectAssistant::updServiceCheck);
        break;
    case pgPart:
        Upd(&TdlgNewProjectAssistant::updPartCheck);
        break;
    default:
        break;
    }
    TdlgFXAssistant::updPage();
    Upd(&TdlgNewProjectAssistant::updBarcodeButtons);
}

// Ends the sentence with the button the user will really see: \"OK\" on the last page, \"Weiter\"
// before it.
QString TdlgNewProjectAssistant::ButtonLine(const QString& AStart)
{
    return AStart + (IsLastPage() ? QStringLiteral("\"OK\"") : QStringLiteral("\"Weiter\"")) +
           QStringLiteral(" Taste.");
}

void TdlgNewProjectAssistant::updKindPage()
{
    const bool lab = FotavexAppl->LaborMode();
    if (lab) {
        gbImport->show();
        rbKolvarImport->show();
        rbVeskImport->show();
        // Assigning names needs a list of barcode orders, so the box is offered only when there is
        // one.
        cbNamenszuordnung->setVisible(!FotavexAppl->BCAuftragList().isEmpty());
    } else {
        gbImport->hide();
        // The import choice is hidden here, but updKindCheck still demands one. Checking this
        // button lets bNext become enabled.
        rbKolvarImport->setChecked(true);
    }
    rbStandardauftrag->show();
    rbKennwortkarteVesk->setVisible(rbVeskImport->isVisibleTo(gbImport));
    const bool shop = FotavexAppl->OnlineShopEnabled();
    const bool upload = FotavexAppl->BilduploadEnabled();
    rbOnlineshopProof->setVisible(shop);
    rbOnlineshopKennwortkarte->setVisible(upload);
    // Only the standard order is left to choose, so it is chosen for the user.
    if (!shop && !upload)
        rbStandardauftrag->setChecked(true);
}

void TdlgNewProjectAssistant::updKindCheck()
{
    ShowExplication(QStringLiteral("Auftragsart"), {QStringLiteral("Bitte wählen Sie die gewünschte Auftragsart,"),
                                                    QStringLiteral("und drücken Sie die \"weiter\" Taste.")});
    rbKennwortkarteVesk->setEnabled(FotavexAppl->LaborMode() && rbVeskImport->isChecked());
    // Needs one answer from each of the two groups.
    bNext->setEnabled((rbKolvarImport->isChecked() || rbVeskImport->isChecked()) &&
                      FKindGroup->checkedButton() != nullptr);
}

void TdlgNewProjectAssistant::rbArtClick()
{
    if (IsUpdating())
        return;
    Upd(&TdlgNewProjectAssistant::updKindPage, &TdlgNewProjectAssistant::updKindCheck);
}

void TdlgNewProjectAssistant::cbNamenszuordnungClick()
{
    if (IsUpdating())
        return;
    // A barcode project loaded before the change no longer belongs to the choice, so it has to be
    // picked again on the assignment page.
    FBCProject.reset();
    Upd(&TdlgNewProjectAssistant::updKindPage, &TdlgNewProjectAssistant::updKindCheck);
}

// Lists the JSON files below AFolder as paths relative to it, sorted without regard to case. An
// empty or missing folder gives an empty list.
QStringList TdlgNewProjectAssistant::VeskImportEntries(const QString& AFolder)
{
    QStringList r;
    if (AFolder.isEmpty() || !QFileInfo(AFolder).isDir())
        return r;
    const QString base = QDir(AFolder).absolutePath() + u'/';
    // Five question marks and a star: the name needs at least five characters before \".json\", so
    // \"order.json\" is taken and \"a.json\" is not.
    QDirIterator it(base, {QStringLiteral("?????*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next().mid(base.size());
    // The directory iterator promises no order, so the list is sorted here.
    r.sort(Qt::CaseInsensitive);
    return r;
}

// Pads a number with zeros to six digits: \" 123 \" becomes \"000123\". Longer numbers keep their
// length, and text that is no int gives an empty string.
QString TdlgNewProjectAssistant::SixDigits(const QString& AText)
{
    bool ok = false;
    const int v = AText.trimmed().toInt(&ok);
    return ok ? QString::asprintf("%.6d", v) : QString();
}

void TdlgNewProjectAssistant::updVeskPage()
{
    // The refill must not reach the selection handler, which would drop or reload the import data
    // for each change.
    const QSignalBlocker block(tlVeskImport->selectionModel());
    FVeskModel->removeRows(0, FVeskModel->rowCount());
    if (FotavexAppl->LaborMode())
        for (const QString& entry : VeskImportEntries(FotavexAppl->VeskImportPath())) {
            const QStringList parts = entry.split(u'/');
            // Only files exactly two folders deep are shown, since the first folder fills the
            // customer column and the second the order column. \"12_Kita/0815/order.json\" has
            // three parts and passes; \"12_Kita/order.json\" has two and is skipped.
            if (parts.size() != 3)
                continue;
            QList<QStandardItem*> row{new QStandardItem(parts[0]), new QStandardItem(parts[1]),
                                      new QStandardItem(entry)};
            FVeskModel->appendRow(row);
        }
    // Puts the highest order on top. The comparison is by text, so order folders of unequal length
    // do not sort by their number.
    FVeskProxy->sort(vkAuftrag, Qt::DescendingOrder);
    tlVeskImport->header()->setSortIndicator(vkAuftrag, Qt::DescendingOrder);
    tlVeskImport->header()->setSortIndicatorShown(true);
}

void TdlgNewProjectAssistant::updVeskCheck()
{
    ShowExplication(QStringLiteral("Pivalo"), {QStringLiteral("Bitte wählen Sie ein Pivalo-Auftrag aus,"),
                                               QStringLiteral("und drücken Sie die \"weiter\" Taste.")});
    bNext->setEnabled(tlVeskImport->selectionModel()->hasSelection());
}

void TdlgNewProjectAssistant::tlVeskImportSelectionChanged()
{
    if (IsUpdating())
        return;
    // Dropped before loading, so a file that fails to load leaves no import data of the previous
    // selection behind.
    FVeskImportData.reset();
    const QModelIndexList rows = tlVeskImport->selectionModel()->selectedRows(vkFileName);
    if (!rows.isEmpty()) {
        // Path and entry are joined without a separator here, so the configured path has to end
        // with a slash.
        const QString prefix = FotavexAppl->VeskImportPath();
        const QString first = rows.first().data().toString();
        const QString file = prefix + first;
        // Filled in a local object that replaces the member only at the end; an exception on the
        // way leaves FVeskImportData empty instead of half loaded.
        auto data = std::make_unique<TVeskImportData>();
        data->LoadJSONDoc(file);
        // The workbook is expected beside the JSON file under the same name: \"order.json\" goes
        // with \"order.xlsx\". It is read only when this order kind is chosen.
        if (rbKennwortkarteVesk->isChecked())
            data->LoadKennwortkarteVeskXLSX(QFileInfo(file).path() + u'/' + QFileInfo(file).completeBaseName() +
                                            QStringLiteral(".xlsx"));
        const TSettingExtensions* x = FotavexAppl->SettingExtensions();
        // A match in the preference list replaces the customer's ID and name; without one the data
        // keeps what it has.
        const int i = x->IndexOfPrefCustomerByKey(data->KolvarCustomerKey());
        if (i >= 0) {
            data->SetKolvarCustomerID(x->GetPrefCustomer(i).ID);
            data->SetKolvarCustomerName(x->GetPrefCustomer(i).Name);
        }
        // Several rows can be selected, but only those with the key of the first one become
        // sources. If the first starts with \"12_\", a selected entry starting with \"15_\" is
        // left out. The first entry is added here as well.
        for (const QModelIndex& r : rows) {
            const QString entry = r.data().toString();
            if (Key(entry) == Key(first))
                data->SourceList().Add(prefix + entry);
        }
        FVeskImportData = std::move(data);
    }
    Upd(&TdlgNewProjectAssistant::updVeskCheck);
}

void TdlgNewProjectAssistant::updAssignCheck()
{
    ShowExplication(QStringLiteral("Namenszuordnung"),
                    {QStringLiteral("Bitte wählen Sie die gewünschten Einrichtung aus,"),
                     QStringLiteral("und drücken Sie die \"weiter\" Taste.")});
    bNext->setEnabled(FBCProject.has_value());
}

void TdlgNewProjectAssistant::grBarcodeTableView1FocusedRecordChanged()
{
    if (IsUpdating())
        return;
    FBCProject.reset();
    // The check has to run on each way out, including the early returns and a failed load, so that
    // bNext follows FBCProject. It is guarded because an exception leaving a destructor would end
    // the program.
    struct TCheck {
        TdlgNewProjectAssistant* D;
        ~TCheck() { AppExceptionHandler::Guarded([this] { D->Upd(&TdlgNewProjectAssistant::updAssignCheck); }); }
    } check{this};
    // The view counts filtered rows, the model all of them, so the index must be mapped before it
    // is used on FBarcodeModel.
    const QModelIndex current = FBarcodeProxy->mapToSource(grBarcode->currentIndex());
    // Rows without a parent are customer groups and carry no file.
    if (!current.isValid() || !current.parent().isValid())
        return;
    const QString file = FBarcodeModel->itemFromIndex(current.parent())->child(current.row(), bcFileName)->text();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    FBCProject = XMLFXBarcodeProjectV2::LoadFXBarcodeProject(file);
    // An open editor is finished first, so its old text cannot overwrite the number set next.
    vgProjectData->PostEditor();
    vgProjectData->SetValue(erKolvarKNr, FBCProject->KolvarKundenNummer());
}

// Copies the data of the chosen import into the grid. Without import data the method changes
// nothing and typed values stay; with it, the seven rows are overwritten each time it runs.
void TdlgNewProjectAssistant::updDataPage()
{
    // The order here must match both value lists below, as they are paired by position.
    const int rows[] = {erName1, erName2, erStrasse, erPLZ, erOrt, erANr, erKNr};
    QStringList values;
    if (rbKolvarImport->isChecked() && cbNamenszuordnung->isChecked() && FBCProject) {
        const IXMLFXBarcodeProject& p = *FBCProject;
        values = {p.Name1(), p.Name2(), p.Strasse(), p.PLZ(), p.Ort(), p.ANummer(), p.KNummer()};
    } else if (rbVeskImport->isChecked() && FVeskImportData) {
        const TVeskImportData& v = *FVeskImportData;
        values = {v.ProjectName1(), v.ProjectName2(), v.ProjectStrasse(), v.ProjectPLZ(), v.ProjectOrt(),
                  v.CustomerOrderID(), v.CustomerID()};
    }
    if (values.isEmpty())
        return;
    for (int i = 0; i < 7; ++i)
        vgProjectData->SetValue(rows[i], values[i]);
}

void TdlgNewProjectAssistant::SetRowRequired(int ARow, bool ARequired)
{
    vgProjectData->SetCaption(ARow, ARequired ? QStringLiteral("* ") + FRowCaptions[ARow] : FRowCaptions[ARow]);
}

// Works out the required rows for the current mode, marks them and enables bNext when none of them
// is empty. It runs after each edit, so it must not change any value.
void TdlgNewProjectAssistant::updDataCheck()
{
    ShowExplication(QStringLiteral("Projektdaten"),
                    {QStringLiteral("Bitte geben Sie hier allgemeine Daten zu dem Projekt ein,"),
                     ButtonLine(QStringLiteral("und drücken Sie die "))});
    const bool lab = FotavexAppl->LaborMode();
    // Address and numbers become required in two cases: with the shop enabled and names being
    // assigned, or with picture upload enabled and one of the three card or proof kinds chosen.
    const bool address =
        (FotavexAppl->OnlineShopEnabled() && cbNamenszuordnung->isChecked()) ||
        (FotavexAppl->BilduploadEnabled() &&
         (rbKennwortkarteVesk->isChecked() || rbOnlineshopProof->isChecked() || rbOnlineshopKennwortkarte->isChecked()));
    std::vector<int> required{erName1};
    if (lab) {
        required.push_back(erKolvarKNr);
        required.push_back(erTaschenNr);
    }
    if (address)
        required.insert(required.end(), {erPLZ, erOrt, erANr, erKNr});
    bool complete = true;
    // Goes through all rows and not just the required ones, because a star from an earlier choice
    // has to be removed too.
    for (int r = 0; r < vgProjectData->RowCount(); ++r) {
        const bool req = std::find(required.begin(), required.end(), r) != required.end();
        SetRowRequired(r, req);
        if (req && vgProjectData->Text(r).isEmpty())
            complete = false;
    }
    bNext->setEnabled(complete);
    // Moves the focus to the grid only when no cell is being edited; otherwise the check after an
    // edit would pull the user out of the cell.
    if (vgProjectData->isVisible() && vgProjectData->isEnabled() && !vgProjectData->hasFocus() &&
        vgProjectData->EditingRow() < 0)
        vgProjectData->setFocus();
}

void TdlgNewProjectAssistant::vgProjectDataEdited(int ARow)
{
    AppExceptionHandler::Guarded([&] {
        if (IsUpdating())
            return;
        // The two numbers are brought to six digits before the check, so an entry that is no
        // number becomes empty and counts as missing.
        if (ARow == erANr || ARow == erKNr)
            vgProjectData->SetValue(ARow, SixDigits(vgProjectData->Text(ARow)));
        Upd(&TdlgNewProjectAssistant::updDataCheck);
    });
}

void TdlgNewProjectAssistant::updServiceCheck()
{
    ShowExplication(QStringLiteral("Laborservice"), {QStringLiteral("Bitte wählen Sie die gewünschten Aktion aus,"),
                                                     ButtonLine(QStringLiteral("und drücken Sie die "))});
    bNext->setEnabled(true);
}

// The click has already toggled the checkable button. For a fixed mode the toggle is taken back
// here, while smUser keeps it.
void TdlgNewProjectAssistant::bLabServiceClick(QPushButton* AButton)
{
    const TServiceMode mode = AButton == bLabCorrection ? FotavexAppl->LabCorrectionMode()
                              : AButton == bLabRetusche ? FotavexAppl->LabRetuscheMode()
                                                        : FotavexAppl->LabFreistellenMode();
    if (mode == TServiceMode::smAlways)
        AButton->setChecked(true);
    else if (mode == TServiceMode::smNever)
        AButton->setChecked(false);
}

void TdlgNewProjectAssistant::updPartCheck()
{
    ShowExplication(QStringLiteral("Teilaufträge"),
                    {QStringLiteral("Bitte wählen Sie, ob es sich um einen Komplettauftrag oder Teilauftrag"),
                     QStringLiteral("handelt. Bei Teilaufträgen müssen Sie die Anzahl der Teile angeben, damit"),
                     QStringLiteral("diese vom Labor zusammengeführt werden können."),
                     ButtonLine(QStringLiteral("Drücken Sie die "))});
    pTeilauftrag->setVisible(rbTeilauftrag->isChecked());
    // This page has no bNext rule of its own and leaves the button states to the base class.
    Upd(&TdlgFotavex::updButtons);
}

// Accepts a complete order at once. A partial one needs both boxes filled and a part number not
// above the number of parts: \"3.\" of \"3\" gives 2 + 1 <= 1 + 2 and passes, \"4.\" of \"3\"
// gives 4 <= 3 and does not.
bool TdlgNewProjectAssistant::CheckDialog()
{
    if (rbKomplettauftrag->isChecked())
        return true;
    const int part = cbTeilauftrag->currentIndex();
    const int count = cbAnzahlTeilauftrag->currentIndex();
    return rbTeilauftrag->isChecked() && part >= 0 && count >= 0 && part + 1 <= count + 2;
}

void TdlgNewProjectAssistant::rbTeilauftragClick()
{
    if (IsUpdating())
        return;
    Upd(&TdlgNewProjectAssistant::updPartCheck);
}

void TdlgNewProjectAssistant::updBarcodeButtons()
{
    // Both conditions are needed, since FBCProject is usually set pages before the last one.
    const bool shown = GetPageIndex() == pgPart && FBCProject.has_value();
    bBCsave->setVisible(shown);
    bBCprint->setVisible(shown);
}

namespace {
// Printing and saving both fetch the cards from the lab's server, where the
// customer's folder is "<customer number>_<customer name>"; that takes a while.
void RunBarcodeCard(const IXMLFXBarcodeProject& AProject,
                    void (TFotavexApplication::*AOperation)(const QString&, const QString&))
{
    // A local object, so the cursor stays for the whole call and goes with the scope, also on an
    // exception.
    ScreenCursor::TWaitCursor wait;
    (FotavexAppl->*AOperation)(AProject.KolvarKundenNummer() + u'_' + AProject.KolvarKundenName(),
                               AProject.PrjID());
}
}   // namespace

void TdlgNewProjectAssistant::bBCprintClick()
{
    if (FBCProject)
        RunBarcodeCard(*FBCProject, &TFotavexApplication::PrintBarcode);
}

void TdlgNewProjectAssistant::bBCsaveClick()
{
    if (FBCProject)
        RunBarcodeCard(*FBCProject, &TFotavexApplication::SaveBarcode);
}

// ------------------------------------------------------------------ result

void TdlgNewProjectAssistant::ApplyDialog()
{
    // Text still in an open editor counts only after this, so it has to come before the first row
    // is read.
    vgProjectData->PostEditor();
    TProject* project = FotavexAppl->Project();
    TInputList* input = FotavexAppl->InputList();
    // The first checked button wins, and with none checked the order is a standard one. That also
    // covers runs in which the kind page was not shown.
    const TOrderKind kind = rbOnlineshopKennwortkarte->isChecked() ? TOrderKind::okOnlineShopKennwortkarte
                            : rbOnlineshopProof->isChecked()       ? TOrderKind::okOnlineShopProof
                            : rbKennwortkarteVesk->isChecked()     ? TOrderKind::okKennwortkarteVesk
                                                                   : TOrderKind::okStandard;
    // The new project loads the product data of its order kind.
    project->SetOrderKind(kind);
    input->SetOrderKind(kind);
    project->New();
    // Comes after New, which starts the project over. The pointer is null when nothing was
    // imported.
    project->SetVeskImportData(FVeskImportData.get());
    project->SetBarcodeProject(BCProject());
    const std::pair<int, int16_t> values[] = {{erName1, QSMeta::ValueName},
                                              {erName2, QSMeta::ValueName2},
                                              {erStrasse, QSMeta::ValueStrasse},
                                              {erPLZ, QSMeta::ValuePLZ},
                                              {erOrt, QSMeta::ValueOrt}};
    // An ID that the project's data does not have is skipped without a message.
    for (const auto& [row, id] : values)
        if (TDataValue* v = project->Data()->GetValueByID(id))
            v->SetAsAnsiString(vgProjectData->Text(row));
    project->SetANr(vgProjectData->Text(erANr));
    project->SetKNr(vgProjectData->Text(erKNr));
    if (FotavexAppl->LaborMode()) {
        bool ok = false;
        const int32_t customer = vgProjectData->Text(erKolvarKNr).trimmed().toInt(&ok);
        // Cleared in both cases, so no bag number remains when the customer field holds no number.
        // With a valid number the list gets exactly one entry.
        project->TaschenNrList().Clear();
        if (ok) {
            project->SetPreferKdID(customer);
            project->SetTaschenNr(QString::number(vgProjectData->Value(erTaschenNr).toInt()));
            project->TaschenNrList().Add(project->TaschenNr());
        } else {
            project->SetPreferKdID(0);
            project->SetTaschenNr(QString());
        }
        project->SetOnlineOrderMode(true);
    }
    project->SetLabCorrection(bLabCorrection->isChecked());
    project->SetLabRetusche(bLabRetusche->isChecked());
    project->SetLabFreistellen(bLabFreistellen->isChecked());
    // Read back from the project instead of from the buttons, so the project and its input list
    // agree.
    input->SetLabCorrection(project->LabCorrection());
    input->SetLabRetusche(project->LabRetusche());
    input->SetLabFreistellen(project->LabFreistellen());
    project->SetTeilauftrag(rbTeilauftrag->isChecked());
    // For a complete order the box stands at -1, which is stored as 0.
    project->SetTeilauftragIndex(std::max(0, cbTeilauftrag->currentIndex()));
    // The first entry, \"2\", has index 0 and gives 2. With nothing chosen the index is -1 and the
    // result 1, a single part.
    project->SetAnzahlTeilauftraege(cbAnzahlTeilauftrag->currentIndex() + 2);
    project->SetWorkingColorSpaceFileName(FotavexAppl->WorkingColorSpaceFileName());
    project->SetWorkingColorSpace(FotavexAppl->WorkingColorSpace());
    input->NewProject(project->Nr());
    // Last: a histories file that cannot be written is reported, and the new
    // project stays whole with an input list of its own.
    FotavexAppl->SettingHistories()->Project()->Add(project->FileName());
    AppExceptionHandler::Guarded([] { FotavexAppl->SettingHistories()->Save(); });
}

// Releases the import data as soon as the dialog is done, not only at the next InitDialog, because
// the dialog object lives on.
void TdlgNewProjectAssistant::FinishDialog()
{
    TdlgFXAssistant::FinishDialog();
    FBCProject.reset();
    FVeskImportData.reset();
}

namespace NewProjectAssistant {
// Keeps one dialog for repeated calls and builds a new one only when the main window is another
// one.
bool Execute(QWidget* AMain)
{
    // A QPointer becomes null by itself when the main window deletes the dialog as its child, so
    // no dangling pointer is used on the next call.
    static QPointer<TdlgNewProjectAssistant> GDialog;
    if (!GDialog || GDialog->parentWidget() != AMain) {
        delete GDialog.data();
        GDialog = new TdlgNewProjectAssistant(AMain);
    }
    // An accepted dialog is not enough: the result is true only when the project is open
    // afterwards.
    return GDialog->Execute() && FotavexAppl->Project()->IsOpen();
}
}
