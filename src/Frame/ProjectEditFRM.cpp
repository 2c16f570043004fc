/*
 * Runs the page on which the open project's tree of groups, poses and person pictures is edited,
 * with the data of the selected object beside it. A handler changes the data objects, brings the
 * tree rows into line and then asks for refresh steps through Upd, which update the display.
 * Selecting a row ends in updSelection, which sets the current object and current picture that the
 * other steps and handlers read. The current picture holds a reference in the bitmap cache, given
 * back before another is chosen or the picture is deleted. Edits reported while a refresh is
 * running are not taken as input.
 */
#include "Frame/ProjectEditFRM.h"
#include "DLG/FileDLG.h"

#include "DLG/CheckProductStateDLG.h"
#include "DLG/ExportAssistantDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/PDFPreviewDLG.h"
#include "Data/CardCode.h"
#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Data/VeskImportData.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/BitmapViewFRM.h"
#include "Frame/HIntFrame.h"
#include "Frame/QSTreeView.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "Platform/PropertyGrid.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using SelConst::TViewState;

namespace {
// The first four are what MetaID returns for the levels of the tree, from the project down to a
// person picture. ValuePict is of another sort: the ID of the value inside a person object that
// names its picture.
constexpr int16_t MetaProject = 101;
constexpr int16_t MetaGroup = 102;
constexpr int16_t MetaPose = 103;
constexpr int16_t MetaPerson = 104;
constexpr int16_t ValuePict = 505;

// The hint in ShowNameHint states this limit in words, so both have to change together.
constexpr int KNameMaxLength = 25;
// Both the check while typing and the check of the finished name use this one list, so they cannot
// disagree.
const QString KNameChars =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzäöüß ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ-0123456789");
const QString KNameCharsText = QStringLiteral(
    "Es werden nur Bindestriche, Zahlen 0-9,\nBuchstaben A-Z, und Leerzeichen zugelassen.");

TFotavexApplication* Appl()
{
    return FotavexAppl;
}

int16_t MetaOf(const TDataObject* AObject)
{
    // 0 stands for no object. It matches none of the levels above, so callers can compare without
    // a null test of their own.
    return AObject ? AObject->MetaID() : 0;
}

bool IsNamedLevel(const TDataObject* AObject)
{
    const int16_t m = MetaOf(AObject);
    return m == MetaGroup || m == MetaPose;
}

QToolButton* MakeToolButton(QWidget* AParent, const QString& AName, const QString& AHint,
                            QStyle::StandardPixmap AIcon, const QString& AText = QString())
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(AName);
    b->setToolTip(AHint);
    b->setIcon(AParent->style()->standardIcon(AIcon));
    if (!AText.isEmpty()) {
        b->setText(AText);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setAutoRaise(true);
    return b;
}

QString ValueText(const TDataObject* AObject, int16_t AID)
{
    // A missing object and a missing value both read as empty text, so callers can show or compare
    // the result directly.
    const TDataValue* v = AObject ? AObject->GetValueByID(AID) : nullptr;
    return v ? v->Data() : QString();
}

void SetValueText(TDataObject* AObject, int16_t AID, const QString& AText)
{
    // An object that lacks this value is left as it is, without an error.
    if (TDataValue* v = AObject ? AObject->GetValueByID(AID) : nullptr)
        v->SetData(AText);
}

// The row that follows ANode among its siblings, else the one before it, else
// its parent: where the focus goes when ANode is taken away.
QStandardItem* NeighbourOf(QStandardItem* ANode)
{
    QStandardItem* parent = ANode->parent();
    const int row = ANode->row();
    auto child = [&](int r) -> QStandardItem* {
        if (parent)
            return parent->child(r);
        return ANode->model()->item(r);
    };
    // Top-level rows have no parent item and are counted in the model itself. Of rows 0 to 2,
    // taking away row 1 gives row 2 and taking away row 2 gives row 1; a single row gives its
    // parent, which is null at the top level.
    const int count = parent ? parent->rowCount() : ANode->model()->rowCount();
    if (row + 1 < count)
        return child(row + 1);
    if (row > 0)
        return child(row - 1);
    return parent;
}

void RemoveRow(QStandardItem* ANode)
{
    // The model deletes the items of a removed row, so ANode and everything below it must not be
    // used after this call.
    if (QStandardItem* parent = ANode->parent())
        parent->removeRow(ANode->row());
    else
        ANode->model()->removeRow(ANode->row());
}
}   // namespace

// ------------------------------------------------------------------ create

TfrmProjectEdit::TfrmProjectEdit(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("frmProjectEdit"));
    FBitmapCache = std::make_unique<QLib4GraphicBitmapCache::TQLBitmapCache>(5);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    AdvSplitter1 = new QSplitter(Qt::Horizontal, this);
    AdvSplitter1->setObjectName(QStringLiteral("AdvSplitter1"));
    AdvSplitter1->setHandleWidth(4);
    root->addWidget(AdvSplitter1);
    BuildTree();
    BuildContent();
    AdvSplitter1->addWidget(Panel1);
    AdvSplitter1->addWidget(pContent);
    // Extra width goes to the right-hand side; the tree keeps the width the user gave it.
    AdvSplitter1->setStretchFactor(1, 1);
    AdvSplitter1->setSizes({300, 700});

    // The steps are registered before anything can ask for them. The list covers each step that
    // the methods below pass to Upd.
    RegisterUpd(&TfrmProjectEdit::updFillTree, 0);
    RegisterUpd(&TfrmProjectEdit::updRebuildTree, 0);
    RegisterUpd(&TfrmProjectEdit::updCacheBounds, 0);
    RegisterUpd(&TfrmProjectEdit::updSelection, 0);
    RegisterUpd(&TfrmProjectEdit::updProjectData, 0);
    RegisterUpd(&TfrmProjectEdit::updGroupData, 0);
    RegisterUpd(&TfrmProjectEdit::updGroupThumbs, 0);
    RegisterUpd(&TfrmProjectEdit::updPoseData, 0);
    RegisterUpd(&TfrmProjectEdit::updPoseThumbs, 0);
    RegisterUpd(&TfrmProjectEdit::updPersonData, 0);
    RegisterUpd(&TfrmProjectEdit::updPictItem, 0);
    RegisterUpd(&TfrmProjectEdit::updCaption, 0);
    RegisterUpd(&TfrmProjectEdit::updMovedNodes, 0);
    RegisterUpd(&TfrmProjectEdit::updTreeCaptions, 0);
    RegisterUpd(&TfrmProjectEdit::updButtons, 0);
    RegisterUpd(&TfrmProjectEdit::updChanged, 0);

    // A thumbnail drag starts only after a clear move of the mouse.
    QApplication::setStartDragDistance(10);
    pcObjectData->setCurrentWidget(tsEmpty);
    SetupThumbnails();
    SetupPictCommands();

    // Exporting and asking for a picture file go through replaceable functions, and these are the
    // built-in ones. An empty OnExport disables its button in updButtons; an empty file name ends
    // the adding of a picture.
    OnExport = [](TfrmProjectEdit* APage, bool) { APage->ExportPictures(); };
    OnAskPictFile = [] {
        return FileDLG::ChooseFile(FileDLG::PictureFilter(), QString(), FileDLG::PictOpenSettingsFile());
    };
}

TfrmProjectEdit::~TfrmProjectEdit()
{
    // The tree's delayed selection event and the editors must not call into
    // a page that is being taken down.
    TeardownThumbnails();
    // The callbacks captured this page. The tree is a child widget and is deleted by QWidget's
    // destructor, after this body and after the members are gone, so until then it could still
    // call them.
    tlProject->OnSelectionChanged = nullptr;
    tlProject->OnNameEdited = nullptr;
    tlProject->OnSpinEdited = nullptr;
    tlProject->removeEventFilter(this);
    tlProject->viewport()->removeEventFilter(this);
    vgProjectData->OnEdited = nullptr;
    vgPersonData->OnEdited = nullptr;
    vgProjectDataLaborMode->OnEdited = nullptr;
    vgProjectDataLaborMode->OnValueChanged = nullptr;
    DetachPictCommands();
    // The cache is a member and is destroyed before the child widgets are, so the frame has to let
    // go of it here.
    if (bvPictFrame)
        bvPictFrame->SetBitmapCache(nullptr);
}

void TfrmProjectEdit::BuildTree()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(200);
    auto* lay = new QVBoxLayout(Panel1);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    tbProjectMain = new QWidget(Panel1);
    tbProjectMain->setObjectName(QStringLiteral("tbProjectMain"));
    auto* tb = new QHBoxLayout(tbProjectMain);
    tb->setContentsMargins(2, 2, 2, 2);
    tb->setSpacing(1);
    bObjAdd = MakeToolButton(tbProjectMain, QStringLiteral("bObjAdd"), QStringLiteral("Neues Element einfügen (Einfg)"),
                             QStyle::SP_FileDialogNewFolder);
    bObjDelete = MakeToolButton(tbProjectMain, QStringLiteral("bObjDelete"),
                                QStringLiteral("markiertes Element löschen (Entf)"), QStyle::SP_TrashIcon);
    bObjMoveUp = MakeToolButton(tbProjectMain, QStringLiteral("bObjMoveUp"),
                                QStringLiteral("markiertes Element nach oben verschieben (Strg + Auf)"),
                                QStyle::SP_ArrowUp);
    bObjMoveDown = MakeToolButton(tbProjectMain, QStringLiteral("bObjMoveDown"),
                                  QStringLiteral("markiertes Element nach unten verschieben  (Strg + Ab)"),
                                  QStyle::SP_ArrowDown);
    bExtern = MakeToolButton(tbProjectMain, QStringLiteral("bExtern"), QStringLiteral("Bilder exportieren."),
                             QStyle::SP_DialogSaveButton);
    bObjSortGroup = MakeToolButton(tbProjectMain, QStringLiteral("bObjSortGroup"),
                                   QStringLiteral("Sortiert Gruppen alphabetisch"), QStyle::SP_FileDialogListView);
    for (QToolButton* b : {bObjAdd, bObjDelete, bObjMoveUp, bObjMoveDown, bExtern, bObjSortGroup})
        tb->addWidget(b);
    tb->addStretch(1);
    lay->addWidget(tbProjectMain);

    tlProject = new TQSTreeView(Panel1);
    tlProject->setObjectName(QStringLiteral("tlProject"));
    tlProject->SetColumns({{QStringLiteral("Datenstruktur"), 200},
                           {QStringLiteral("Anzahl"), 60, Qt::AlignRight | Qt::AlignVCenter}});
    tlProject->SetChangeDelay(1000);
    // The editor starts with the stored value 101, the same one that NameEdited writes back. The
    // second function admits groups and poses.
    tlProject->SetNameEditor(
        0, KNameMaxLength, [](TDataObject* o) { return ValueText(o, 101); },
        [](TDataObject* o) { return IsNamedLevel(o); });
    tlProject->SetSpinEditor(1, 1, 999, [](TDataObject* o) { return MetaOf(o) == MetaPerson; });
    tlProject->OnNameEdited = [this](TDataObject* o, const QString& s) { NameEdited(o, s); };
    tlProject->OnSpinEdited = [this](TDataObject* o, int n) {
        if (MetaOf(o) != MetaPerson)
            return;
        // The number of prints belongs to the person object's reference to the picture, not to the
        // picture itself.
        if (TPictValue* v = o->GetPictByID(ValuePict))
            v->SetOrderCount(n);
        Upd(&TfrmProjectEdit::updChanged);
    };
    tlProject->OnSelectionChanged = [this] {
        FreeHint();
        // While a refresh runs the change is not followed up, since updFillTree asks for
        // updSelection itself once the rows are in place.
        if (!IsUpdating())
            PostSelection();
    };
    // The number of prints of a person picture in navy bold with "x ", the
    // sums of the other rows in black, 20 pixels further in.
    tlProject->OnCustomDrawCell = [this](QPainter& APainter, const QStyleOptionViewItem& AOption,
                                         const QModelIndex& AIndex) {
        if (AIndex.column() != 1)
            return false;
        // The data object hangs on the item of the first column, so the count cell has to fetch it
        // from its sibling.
        const QModelIndex first = AIndex.siblingAtColumn(0);
        auto* o = static_cast<TDataObject*>(first.data(QSTreeList::DataObjectRole).value<void*>());
        const QString value = AIndex.data(Qt::DisplayRole).toString();
        const bool selected = AOption.state & QStyle::State_Selected;
        APainter.save();
        APainter.fillRect(AOption.rect, selected ? AOption.palette.highlight() : AOption.palette.base());
        QFont f = AOption.font;
        // 4 pixels stay free at the right edge. With the further 20 below, the sums end 24 pixels
        // from it, so they stand apart from the print numbers.
        QRect r = AOption.rect.adjusted(0, 0, -4, 0);
        QString text = value;
        QColor colour = Qt::black;
        if (MetaOf(o) == MetaPerson) {
            f.setBold(true);
            colour = QColor(0, 0, 128);
            text = QStringLiteral("x ") + value;
        } else {
            r.adjust(0, 0, -20, 0);
        }
        // On a selected row the highlight's text colour replaces navy and black, which could be
        // unreadable on the highlight.
        if (selected)
            colour = AOption.palette.color(QPalette::HighlightedText);
        APainter.setFont(f);
        APainter.setPen(colour);
        APainter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        APainter.restore();
        (void)this;
        return true;
    };
    // Two objects are watched: the tree gets the shortcut keys, its viewport tells when a name
    // editor appears.
    tlProject->installEventFilter(this);
    tlProject->viewport()->installEventFilter(this);
    lay->addWidget(tlProject, 1);

    // An exception must not travel through Qt's signal delivery, and the methods behind these
    // buttons do throw, for example when a picture cannot be read. Each click therefore runs
    // inside Guarded.
    connect(bObjAdd, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bObjAddClick(); }); });
    connect(bObjDelete, &QToolButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bObjDeleteClick(); }); });
    connect(bObjMoveUp, &QToolButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bObjMoveUpClick(); }); });
    connect(bObjMoveDown, &QToolButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bObjMoveDownClick(); }); });
    connect(bObjSortGroup, &QToolButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bObjSortGroupClick(); }); });
    connect(bExtern, &QToolButton::clicked, this, [this] {
        AppExceptionHandler::Guarded([this] {
            if (OnExport)
                OnExport(this, false);
        });
    });
}

void TfrmProjectEdit::BuildContent()
{
    pContent = new QWidget(this);
    pContent->setObjectName(QStringLiteral("pContent"));
    auto* lay = new QVBoxLayout(pContent);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pProductCaption = new QWidget(pContent);
    pProductCaption->setObjectName(QStringLiteral("pProductCaption"));
    // A child widget does not paint the palette's window colour by itself; without this line the
    // grey set below would not show.
    pProductCaption->setAutoFillBackground(true);
    QPalette pal = pProductCaption->palette();
    pal.setColor(QPalette::Window, QColor(217, 214, 207));
    pProductCaption->setPalette(pal);
    auto* bar = new QHBoxLayout(pProductCaption);
    bar->setContentsMargins(8, 4, 8, 4);
    lCaption = new TQHTMLabel(pProductCaption);
    lCaption->setObjectName(QStringLiteral("lCaption"));
    bar->addWidget(lCaption, 1, Qt::AlignVCenter);
    cbLabRetusche = new QCheckBox(QStringLiteral("Retusche im Labor"), pProductCaption);
    cbLabRetusche->setObjectName(QStringLiteral("cbLabRetusche"));
    cbLabRetusche->setToolTip(QStringLiteral("Markiert Bild zur Retusche im Labor"));
    cbLabFreistellen = new QCheckBox(QStringLiteral("Freistellen im Labor"), pProductCaption);
    cbLabFreistellen->setObjectName(QStringLiteral("cbLabFreistellen"));
    cbLabFreistellen->setToolTip(QStringLiteral("Markiert Bild zur Retusche im Labor"));
    bar->addWidget(cbLabRetusche);
    bar->addWidget(cbLabFreistellen);
    bViewOrder = new QPushButton(QStringLiteral("Weiter mit der Laborbestellung"), pProductCaption);
    bViewOrder->setObjectName(QStringLiteral("bViewOrder"));
    bar->addWidget(bViewOrder);
    lay->addWidget(pProductCaption);

    // The clicked signal comes from the user alone, while setChecked in updPersonData emits
    // toggled. Showing another picture's marks therefore neither writes them back nor reports a
    // change.
    connect(cbLabRetusche, &QCheckBox::clicked, this, [this](bool AChecked) {
        AppExceptionHandler::Guarded([&] {
            if (FCurPict) {
                FCurPict->SetLabRetusche(AChecked);
                Upd(&TfrmProjectEdit::updChanged);
            }
        });
    });
    connect(cbLabFreistellen, &QCheckBox::clicked, this, [this](bool AChecked) {
        AppExceptionHandler::Guarded([&] {
            if (FCurPict) {
                FCurPict->SetLabFreistellen(AChecked);
                Upd(&TfrmProjectEdit::updChanged);
            }
        });
    });
    connect(bViewOrder, &QPushButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { bViewOrderClick(); }); });

    pcObjectData = new QStackedWidget(pContent);
    pcObjectData->setObjectName(QStringLiteral("pcObjectData"));
    lay->addWidget(pcObjectData, 1);

    BuildProjectPage();
    tsGroupData = new QWidget(pcObjectData);
    tsGroupData->setObjectName(QStringLiteral("tsGroupData"));
    lGroupInfo = new QLabel(tsGroupData);
    (new QVBoxLayout(tsGroupData))->addWidget(lGroupInfo, 0, Qt::AlignTop);
    tsPoseData = new QWidget(pcObjectData);
    tsPoseData->setObjectName(QStringLiteral("tsPoseData"));
    lPoseInfo = new QLabel(tsPoseData);
    (new QVBoxLayout(tsPoseData))->addWidget(lPoseInfo, 0, Qt::AlignTop);
    BuildPictPage();
    tsEmpty = new QWidget(pcObjectData);
    tsEmpty->setObjectName(QStringLiteral("tsEmpty"));
    // Having the stack as parent does not make a widget one of its pages. Each must be added, or
    // setCurrentWidget could not show it. All five exist by now, tsPictData from BuildPictPage.
    for (QWidget* w : {tsProjectData, tsGroupData, tsPoseData, tsPictData, tsEmpty})
        pcObjectData->addWidget(w);
}

void TfrmProjectEdit::BuildProjectPage()
{
    tsProjectData = new QWidget(pcObjectData);
    tsProjectData->setObjectName(QStringLiteral("tsProjectData"));
    auto* lay = new QVBoxLayout(tsProjectData);
    lay->setContentsMargins(8, 8, 8, 8);

    vgProjectData = new TPropertyGrid(tsProjectData);
    vgProjectData->setObjectName(QStringLiteral("vgProjectData"));
    vgProjectData->SetRowHeaderWidth(160);
    // The second argument is the row's tag. For the rows with a plain number it is also the ID of
    // the value in the project object, so updProjectData and vgDataEdited pass it straight on. The
    // rows with a named tag go to setters of the project instead.
    const int rNr = vgProjectData->AddTextRow(QStringLiteral("Nummer"), 100);
    vgProjectData->SetReadOnly(rNr, true);
    vgProjectData->AddTextRow(QStringLiteral("Name 1"), 101);
    vgProjectData->AddTextRow(QStringLiteral("Name 2"), 202);
    vgProjectData->AddTextRow(QStringLiteral("Straße Nr."), 103);
    const int rPlz = vgProjectData->AddTextRow(QStringLiteral("PLZ"), 104, 5);
    vgProjectData->AddTextRow(QStringLiteral("Ort"), 105);
    vgProjectData->AddTextRow(QStringLiteral("Telefon"), 106);
    const int rANr = vgProjectData->AddTextRow(QStringLiteral("Auftrag Nr"), TagANr, 6);
    const int rKNr = vgProjectData->AddTextRow(QStringLiteral("Kunden Nr"), TagKNr, 6);
    // Shown to the user from 1, stored in the project from 0; updProjectData and vgDataEdited
    // convert between the two.
    vgProjectData->AddSpinRow(QStringLiteral("aktueller Teilauftrag"), TagTeilauftragIndex, 1, 6, false);
    vgProjectData->AddSpinRow(QStringLiteral("Teilaufträge gesamt"), TagTeilauftraege, 1, 6);
    for (int r : {rPlz, rANr, rKNr})
        vgProjectData->SetKeyFilter(r, TPropertyGrid::DigitsOnly);
    vgProjectData->setFixedHeight(222);
    vgProjectData->OnEdited = [this](int ARow) { vgDataEdited(vgProjectData, ARow); };
    lay->addWidget(vgProjectData);

    vgProjectDataLaborMode = new TPropertyGrid(tsProjectData);
    vgProjectDataLaborMode->setObjectName(QStringLiteral("vgProjectDataLaborMode"));
    vgProjectDataLaborMode->SetRowHeaderWidth(160);
    const int rKd = vgProjectDataLaborMode->AddComboRow(QStringLiteral("Kunden Nr."), TagLaborKundenNr, {}, true, 6);
    const int rTa = vgProjectDataLaborMode->AddTextRow(QStringLiteral("Taschen Nr."), TagLaborTaschenNr, 6);
    vgProjectDataLaborMode->SetKeyFilter(rKd, TPropertyGrid::DigitsOnly);
    vgProjectDataLaborMode->SetKeyFilter(rTa, TPropertyGrid::DigitsOnly);
    // Room for exactly the two rows added above; a third row would need another factor.
    vgProjectDataLaborMode->setFixedHeight(2 * vgProjectDataLaborMode->verticalHeader()->defaultSectionSize() + 4);
    // Two events lead to the same method. This one reports just the row, so the value is read from
    // the grid; the other brings the value along.
    vgProjectDataLaborMode->OnEdited = [this](int ARow) {
        LaborModeEdited(ARow, vgProjectDataLaborMode->Value(ARow));
    };
    vgProjectDataLaborMode->OnValueChanged = [this](int ARow, const QVariant& AValue) { LaborModeEdited(ARow, AValue); };
    vgProjectDataLaborMode->hide();
    lay->addWidget(vgProjectDataLaborMode);

    lProjectInfo = new TQHTMLabel(tsProjectData);
    lProjectInfo->setObjectName(QStringLiteral("lProjectInfo"));
    lProjectInfo->OnAnchorClick = [this](const QString& AHref) {
        AppExceptionHandler::Guarded([&] {
            // The sheet may have been moved or deleted since the text was built; the link then
            // does nothing.
            if (!QFileInfo::exists(AHref))
                return;
            // A sheet of an order already sent: OK, Cancel and "Drucken" of
            // the order run decide nothing here.
            TdlgOrderPreview preview(this);
            preview.resize(800, 700);
            preview.Execute(AHref, false);
        });
    };
    lay->addWidget(lProjectInfo);
    lay->addStretch(1);
}

void TfrmProjectEdit::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    vgProjectData->setFixedHeight(222);
    vgPersonData->setFixedHeight(103);
    Upd(&TfrmProjectEdit::updCacheBounds);
}

// ------------------------------------------------------------- the page

TProject* TfrmProjectEdit::Project() const
{
    // Asked for anew on each call, so no method works with a project that has been replaced since.
    // The result is null without an application object, and a project that exists may still not be
    // open, which is why several callers test IsOpen as well.
    return Appl() ? Appl()->Project() : nullptr;
}

void TfrmProjectEdit::UpdateMain()
{
    Upd(&TfrmProjectEdit::updFillTree, &TfrmProjectEdit::updButtons);
}

void TfrmProjectEdit::UpdateProjectData()
{
    Upd({Proc(&TfrmProjectEdit::updPersonData), Proc(&TfrmProjectEdit::updPictItem),
         Proc(&TfrmProjectEdit::updProjectData), Proc(&TfrmProjectEdit::updTreeCaptions),
         Proc(&TfrmProjectEdit::updCaption)});
}

void TfrmProjectEdit::Reset()
{
    // The reference is given back while the cache still holds the item; Clear comes after that.
    ReleaseCurPict();
    FCurDataObject = nullptr;
    FBitmapCache->Clear();
    bvPictFrame->SetID(-1);
}

QStandardItem* TfrmProjectEdit::FocusedNode() const
{
    return tlProject->FocusedNode();
}

void TfrmProjectEdit::ReleaseCurPict()
{
    // The counterpart of AddRef in updSelection. The cache is asked first because the item may
    // already have left it. Afterwards the ID is -1, so a second call gives nothing back twice.
    if (FCurPictID != -1 && FBitmapCache->GetBitmapItem(FCurPictID))
        FBitmapCache->ReleaseRef(FCurPictID);
    FCurPictID = -1;
    FCurPict = nullptr;
}

void TfrmProjectEdit::PostSelection()
{
    // Several selection changes in a row are folded into one refresh: the first posts it for the
    // next pass of the event loop, the others find the flag set and return.
    if (FPostedSelection)
        return;
    FPostedSelection = true;
    // With the page as context, Qt drops the call if the page is destroyed before it is due.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh runs, so that a selection change during it, or an exception
        // from it, does not block later ones.
        FPostedSelection = false;
        AppExceptionHandler::Guarded([this] { Upd(&TfrmProjectEdit::updSelection); });
    });
}

void TfrmProjectEdit::PostEditNewNode()
{
    // Put off until the event loop runs again, so that bObjAddClick has returned and its autosave
    // lock is released before the editor opens.
    QTimer::singleShot(0, this, [this] {
        AppExceptionHandler::Guarded([this] {
            tlProject->setFocus();
            tlProject->scrollTo(tlProject->CurrentIndex());
            Upd(&TfrmProjectEdit::updSelection);
            tlProject->EditCurrent(0);
        });
    });
}

// ------------------------------------------------------------- refresh steps

void TfrmProjectEdit::updFillTree()
{
    // Both current pointers go before the rows are filled again, as they may refer to the contents
    // of the project shown before.
    ReleaseCurPict();
    FCurDataObject = nullptr;
    TProject* p = Project();
    if (p && p->IsOpen()) {
        QSTreeList::FillTreeList(tlProject->List(), p->Data());
        // Opens the first top-level row, so that its children can be seen at once.
        if (QStandardItem* first = tlProject->Model()->item(0))
            tlProject->expand(first->index());
    } else {
        tlProject->Model()->removeRows(0, tlProject->Model()->rowCount());
    }
    // Reached with a closed project too, hence the repeated test. The grid for person data shows
    // for a barcode project, or for a Vesk import whose KennwortkarteVesk list is not empty.
    const bool persons = p && p->IsOpen()
                         && (p->IsBarcodePrj() || (p->IsVeskImport() && p->VeskImportData()->KennwortkarteVesk().Count() > 0));
    vgPersonData->setVisible(persons);
    // The current object was dropped at the start, so the selection has to be read again from the
    // new rows.
    Upd(&TfrmProjectEdit::updCacheBounds, &TfrmProjectEdit::updSelection);
}

void TfrmProjectEdit::updRebuildTree()
{
    if (TProject* p = Project(); p && p->IsOpen())
        QSTreeList::RebuildTreeList(p->Data(), tlProject->List());
}

void TfrmProjectEdit::updSelection()
{
    // Pending events such as repaints run first. Mouse and key input stays queued, so the user
    // cannot change the selection in the middle of this step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // From here each way out has to call EndUpdate once, which is why the catch block repeats it
    // before passing the exception on.
    FBitmapCache->BeginUpdate();
    try {
        // The old state is dropped before the new row is read. If there is no focused object,
        // nothing is current any more and the empty page is shown at the end.
        ReleaseCurPict();
        FCurDataObject = nullptr;
        TDataObject* o = tlProject->FocusedObject();
        // Hidden for every kind of object at first. The person case shows them again, and
        // updPersonData then decides by the project's settings.
        cbLabRetusche->setVisible(false);
        cbLabFreistellen->setVisible(false);
        if (o) {
            FCurDataObject = o;
            switch (o->MetaID()) {
            case MetaProject:
                pcObjectData->setCurrentWidget(tsProjectData);
                Upd(&TfrmProjectEdit::updProjectData);
                break;
            case MetaGroup:
                pcObjectData->setCurrentWidget(tsGroupData);
                Upd(&TfrmProjectEdit::updGroupData, &TfrmProjectEdit::updGroupThumbs);
                break;
            case MetaPose:
                pcObjectData->setCurrentWidget(tsPoseData);
                Upd(&TfrmProjectEdit::updPoseData, &TfrmProjectEdit::updPoseThumbs);
                break;
            case MetaPerson: {
                pcObjectData->setCurrentWidget(tsPictData);
                // Called directly and not through Upd, so that it has certainly run before the
                // picture is taken into the cache below.
                updCacheBounds();
                TPictValue* v = o->GetPictByID(ValuePict);
                TSelPict* pict = v ? Project()->GetSelPictByID(v->PID()) : nullptr;
                // A person object has to name a picture that exists in the project. If it does
                // not, the step stops with no current picture, and the picture commands stay
                // disabled once updButtons has run.
                if (!pict)
                    throw QSCommon::EAssertionFailed(QStringLiteral("Assertion fehlgeschlagen"));
                FCurPict = pict;
                // Stored before AddRef: ReleaseCurPict finds the reference again by this ID alone.
                FCurPictID = pict->ID();
                FBitmapCache->AddRef(FCurPictID);
                pict->SetBitmapItemData(FBitmapCache->GetBitmapItem(FCurPictID));
                bvPictFrame->SetID(FCurPictID);
                cbLabRetusche->setVisible(true);
                cbLabFreistellen->setVisible(true);
                Upd(&TfrmProjectEdit::updPersonData);
                break;
            }
            default:
                break;
            }
        }
    } catch (...) {
        FBitmapCache->EndUpdate();
        if (!FCurDataObject)
            pcObjectData->setCurrentWidget(tsEmpty);
        throw;
    }
    FBitmapCache->EndUpdate();
    if (!FCurDataObject)
        pcObjectData->setCurrentWidget(tsEmpty);
    // Comes after EndUpdate, when the cache has taken in all changes of this step.
    bvPictFrame->updMain();
    Upd(&TfrmProjectEdit::updCaption, &TfrmProjectEdit::updButtons);
}

void TfrmProjectEdit::updProjectData()
{
    TProject* p = Project();
    // The step is also asked for while a group or picture is selected, for instance by
    // UpdateProjectData. The values would then come from the wrong object, so the grid is left
    // alone.
    if (!p || !FCurDataObject || FCurDataObject->MetaID() != MetaProject)
        return;
    TDataObject* o = FCurDataObject;
    // Rows are found by tag and not by position, so their order in the grid is free. Each ID here
    // needs a row with the same tag in BuildProjectPage.
    for (int16_t id : {int16_t(100), int16_t(101), int16_t(202), int16_t(103), int16_t(104), int16_t(105), int16_t(106)}) {
        const int row = vgProjectData->RowByTag(id);
        vgProjectData->SetValue(row, ValueText(o, id));
    }
    vgProjectData->SetValue(vgProjectData->RowByTag(TagANr), p->ANr());
    vgProjectData->SetValue(vgProjectData->RowByTag(TagKNr), p->KNr());
    // A stored index of 0 is shown as part 1. A project that is not split shows 1 of 1, whatever
    // numbers are stored.
    if (p->Teilauftrag()) {
        vgProjectData->SetValue(vgProjectData->RowByTag(TagTeilauftraege), int(p->AnzahlTeilauftraege()));
        vgProjectData->SetValue(vgProjectData->RowByTag(TagTeilauftragIndex), int(p->TeilauftragIndex() + 1));
    } else {
        vgProjectData->SetValue(vgProjectData->RowByTag(TagTeilauftraege), 1);
        vgProjectData->SetValue(vgProjectData->RowByTag(TagTeilauftragIndex), 1);
    }

    if (Appl() && Appl()->LaborMode()) {
        QStringList ids;
        for (int i = 0; i < Appl()->LaborCustomerIDCount(); ++i)
            ids << QString::number(Appl()->GetLaborCustomerID(i));
        const int rKd = vgProjectDataLaborMode->RowByTag(TagLaborKundenNr);
        vgProjectDataLaborMode->SetItems(rKd, ids);
        vgProjectDataLaborMode->SetValue(rKd, QString::number(p->PreferKdID()));
        vgProjectDataLaborMode->SetValue(vgProjectDataLaborMode->RowByTag(TagLaborTaschenNr), p->GetTaschenNr());
        vgProjectDataLaborMode->show();
    } else {
        vgProjectDataLaborMode->hide();
    }
    lProjectInfo->SetHTMLText(ProjectInfoHTML());
}

// Builds the text in up to three parts: general data, the orders found on disk, and the import and
// export protocol if it has lines. Texts taken from files or the protocol are escaped, so that a
// character such as < in them is not read as markup. The orders come from searching the project's
// folder on each call, so the text is as current as the last refresh.
QString TfrmProjectEdit::ProjectInfoHTML() const
{
    TProject* p = Project();
    if (!p)
        return QString();
    const QString head = QStringLiteral("<FONT color=\"#004080\"  size=\"10\" face=\"Tahoma\"><B><U>%1</U></B></FONT><BR>");
    const QString body = QStringLiteral("<FONT color=\"#000000\"  size=\"8\" face=\"Tahoma\">");
    QString s;
    s += head.arg(QStringLiteral("Allgemeine Daten"));
    s += body;
    s += QStringLiteral("<IND x=\"20\">Erstellungsdatum<IND x=\"200\">%1<BR>")
             .arg(LabelMarkup::Escape(QLib4UtilsFiles::GetFileDateText(p->FileName(), QStringLiteral("dd.mm.yyyy"))));
    s += QStringLiteral("<IND x=\"20\">Anzahl Gruppen<IND x=\"200\">%1<BR>").arg(p->Data() ? p->Data()->Count() : 0);
    s += QStringLiteral("<IND x=\"20\">Anzahl Bilder<IND x=\"200\">%1<BR>").arg(p->PictCount());
    s += QStringLiteral("</B></FONT><BR><BR>");
    s += head.arg(QStringLiteral("Bestellungen"));
    s += body;

    TStringList orders;
    const QString folder = p->FilePath();
    // Each .bst file found counts as one order. An empty path or a folder that no longer exists
    // leaves the list empty, and the text then says that nothing was ordered.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        QLUtils::GetFileListRecursive(folder, QStringLiteral("*.bst"), orders, true);
    if (orders.Count() == 0) {
        s += QStringLiteral("<IND x=\"20\">Es wurde noch keine Bestellung aufgegeben.<BR>");
    } else {
        for (int i = 0; i < orders.Count(); ++i) {
            const QString file = orders[i];
            s += QStringLiteral("<IND x=\"20\"><B>%1 Bestellung am<IND x=\"200\">%2<B>")
                     .arg(i + 1)
                     .arg(LabelMarkup::Escape(QLib4UtilsFiles::GetFileDateText(file, QStringLiteral("dd.mm.yyyy hh:nn:ss"))));
            const QFileInfo fi(file);
            const QString name = fi.fileName();
            // The sheet lies beside the order file, and its name is made of characters 0 to 9 and
            // 11 to 13 of that file's name, leaving out the one between: 1234567890-001.bst gives
            // Order.FX.1234567890.001.pdf.
            const QString sheet = fi.absolutePath() + QLatin1Char('/')
                                  + QStringLiteral("Order.FX.%1.%2.pdf").arg(name.mid(0, 10), name.mid(11, 3));
            if (QFileInfo::exists(sheet))
                s += QStringLiteral("<IND x=\"330\"><A href=\"%1\">Bestellschein drucken</A>").arg(LabelMarkup::Escape(sheet));
            s += QStringLiteral("<BR>");
        }
    }
    s += QStringLiteral("</FONT>");

    const TStringList* protocol = p->Protocol();
    if (protocol && protocol->Count() > 0) {
        s += QStringLiteral("<BR><BR>") + head.arg(QStringLiteral("Import / Export"));
        s += body;
        for (int i = 0; i < protocol->Count(); ++i) {
            const QString line = (*protocol)[i];
            // The first equals sign parts key and value, so a value may contain more of them:
            // Export=a=b gives the key Export and the value a=b. Lines without one are skipped, as
            // are keys other than Import and Export.
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq).trimmed();
            const QString value = LabelMarkup::Escape(line.mid(eq + 1));
            if (key.compare(QLatin1String("Import"), Qt::CaseInsensitive) == 0)
                s += QStringLiteral("<IND x=\"20\">Import<IND x=\"200\">%1<BR>").arg(value);
            else if (key.compare(QLatin1String("Export"), Qt::CaseInsensitive) == 0)
                s += QStringLiteral("<IND x=\"20\">Export<IND x=\"200\">%1<BR>").arg(value);
        }
        s += QStringLiteral("</FONT>");
    }
    return s;
}

void TfrmProjectEdit::updGroupData()
{
    // The group's grid of the original page stayed hidden; its thumbnails
    // show the group.
}

void TfrmProjectEdit::updPoseData() {}

void TfrmProjectEdit::RefreshThumbPages()
{
    Upd(&TfrmProjectEdit::updGroupThumbs, &TfrmProjectEdit::updPoseThumbs);
}

void TfrmProjectEdit::updPersonData()
{
    if (!FCurDataObject || FCurDataObject->MetaID() != MetaPerson)
        return;
    TDataObject* o = FCurDataObject;
    for (int row = 0; row < vgPersonData->RowCount(); ++row) {
        // The tag is the ID of the value here too, so a row added to this grid is filled without a
        // change to this loop.
        const int16_t id = int16_t(vgPersonData->Tag(row));
        const QString text = ValueText(o, id);
        // For this row a missing text is passed as an invalid QVariant, which differs from an
        // empty string. The other rows get the string even when it is empty.
        if (id == 502 && text.isEmpty())
            vgPersonData->SetValue(row, QVariant());
        else
            vgPersonData->SetValue(row, text);
    }
    TProject* p = Project();
    // The project decides whether each mark is offered at all, the picture whether it is set.
    // Without a current picture both are unchecked.
    cbLabRetusche->setVisible(p && p->LabRetusche());
    cbLabRetusche->setChecked(FCurPict && FCurPict->LabRetusche());
    cbLabFreistellen->setVisible(p && p->LabFreistellen());
    cbLabFreistellen->setChecked(FCurPict && FCurPict->LabFreistellen());
}

void TfrmProjectEdit::updCaption()
{
    // The caption contains names typed by the user, so it is escaped before it goes between the
    // tags.
    lCaption->SetHTMLText(FCurDataObject ? QStringLiteral("<B>%1</B>").arg(LabelMarkup::Escape(
                                               QSTreeList::GetDataObjectCaption(FCurDataObject)))
                                         : QString());
}

void TfrmProjectEdit::updTreeCaptions()
{
    QSTreeList::RefreshTreeList(tlProject->List());
}

void TfrmProjectEdit::updButtons()
{
    QStandardItem* node = FocusedNode();
    // f means that a row is focused and its object is current. p adds that the object has a
    // parent, which the project itself lacks, so the project can be neither deleted nor moved. c
    // means that a picture is current.
    const bool f = node && FCurDataObject;
    const bool p = f && FCurDataObject->ParentObject();
    const bool c = FCurPict != nullptr;
    bObjAdd->setEnabled(f && FCurDataObject->ChildClass());
    bObjDelete->setEnabled(p);
    // Rows at the top level are counted in the model. Without a node the count is 0, and the node
    // is not touched below because p is false then.
    const int count = node ? (node->parent() ? node->parent()->rowCount() : node->model()->rowCount()) : 0;
    bObjMoveUp->setEnabled(p && node->row() > 0);
    bObjMoveDown->setEnabled(p && node->row() + 1 < count);
    bExtern->setEnabled(bool(OnExport) && FCurDataObject);
    bObjSortGroup->setEnabled(Project() && Project()->IsOpen());
    bPictLoad->setEnabled(true);
    for (QToolButton* b : {bPictSave, bPictCopy, bPictRotateRight, bPictRotateLeft, bPictPreferences})
        b->setEnabled(c);
    // Pasting needs a focused row but no current picture. The clipboard may return no data object,
    // so the pointer is tested before it is asked for an image.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    bPictPaste->setEnabled(f && mime && mime->hasImage());
    bQRCodeBearbeiten->setVisible(true);
    bQRCodeBearbeiten->setEnabled(true);
    bQRCodeClear->setVisible(true);
    // Clearing is offered for a picture that has a code of its own. One that merely refers to the
    // code of another, with state bcsLink, does not qualify.
    bQRCodeClear->setEnabled(c && FCurPict->BarcodeState() == TBarcodeState::bcsBarcode);
    updPictButtons();
}

void TfrmProjectEdit::updChanged()
{
    if (OnChanged)
        OnChanged(this);
}

// ------------------------------------------------------------- grid edits

void TfrmProjectEdit::vgDataEdited(TPropertyGrid* AGrid, int ARow)
{
    // Values that a refresh writes into the grid must not come back as edits by the user.
    if (IsUpdating())
        return;
    TProject* p = Project();
    if (!p)
        return;
    const int tag = AGrid->Tag(ARow);
    const QVariant value = AGrid->Value(ARow);
    switch (tag) {
    case 0:
        return;
    case TagTeilauftragIndex: {
        const int n = value.toInt();
        // The user counts from 1, the project from 0: choosing part 3 stores 2, and a total below
        // 3 is raised to 3 so that the part exists.
        p->SetTeilauftragIndex(n - 1);
        if (p->AnzahlTeilauftraege() < n)
            p->SetAnzahlTeilauftraege(n);
        break;
    }
    case TagTeilauftraege: {
        const int n = value.toInt();
        // A total of 1 means that the project is not split: the total is stored as 0 and the index
        // as -1. Otherwise the index is brought into the range 0 to n - 1: with index 4 and a new
        // total of 3 it becomes 2, and a negative index becomes 0.
        if (n <= 1) {
            p->SetTeilauftrag(false);
            p->SetAnzahlTeilauftraege(0);
            p->SetTeilauftragIndex(-1);
        } else {
            p->SetTeilauftrag(true);
            p->SetAnzahlTeilauftraege(n);
            if (p->TeilauftragIndex() < 0)
                p->SetTeilauftragIndex(0);
            else if (p->TeilauftragIndex() >= n)
                p->SetTeilauftragIndex(n - 1);
        }
        break;
    }
    case TagANr:
    case TagKNr: {
        // A barcode project keeps the numbers it has: nothing is stored and no change is reported.
        if (p->IsBarcodePrj())
            return;
        bool ok = false;
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        // Filled up with zeros to six digits, so 42 becomes 000042. Text that is not a number, an
        // empty one included, is stored as empty.
        const QString text = ok ? QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) : QString();
        if (tag == TagANr)
            p->SetANr(text);
        else
            p->SetKNr(text);
        break;
    }
    default:
        if (FCurDataObject)
            SetValueText(FCurDataObject, int16_t(tag), value.isValid() ? value.toString() : QString());
        break;
    }
    // The grid is loaded again as well, so the user sees what was really stored, such as the
    // padded number or the corrected part index.
    Upd({Proc(&TfrmProjectEdit::updProjectData), Proc(&TfrmProjectEdit::updChanged),
         Proc(&TfrmProjectEdit::updCaption), Proc(&TfrmProjectEdit::updTreeCaptions)});
}

void TfrmProjectEdit::LaborModeEdited(int ARow, const QVariant& AValue)
{
    if (IsUpdating())
        return;
    TProject* p = Project();
    if (!p)
        return;
    const int tag = vgProjectDataLaborMode->Tag(ARow);
    if (tag == TagLaborKundenNr)
        p->SetPreferKdID(AValue.toString().toInt());
    else if (tag == TagLaborTaschenNr)
        p->SetTaschenNr(AValue.toString());
}

// ------------------------------------------------------------- names

bool TfrmProjectEdit::IsNameChar(QChar AChar)
{
    return KNameChars.contains(AChar);
}

// Throws with a message for the user at the first rule broken: empty, a character outside the
// list, or already taken by a sibling. Names are compared without regard to case and among
// children of the same parent alone, so "Portrait" may occur once under every group. The text is
// trimmed just for the check; the caller has to trim it again before storing it. The length is not
// tested here.
void TfrmProjectEdit::CheckName(const QString& AText, const TDataObject* AObject)
{
    const QString text = AText.trimmed();
    if (text.isEmpty())
        throw Exception(QStringLiteral("Die Bezeichnung darf nicht leer sein\nBitte geben Sie eine eindeutige Bezeichnung ein."));
    for (QChar c : text)
        if (!IsNameChar(c))
            throw Exception(QStringLiteral("Die Bezeichnung enthält ungültige Zeichen.\n") + KNameCharsText);
    const TDataObject* parent = AObject ? AObject->ParentObject() : nullptr;
    if (parent)
        for (int i = 0; i < parent->Count(); ++i) {
            const TDataObject* sibling = parent->GetItems(i);
            // The object itself is left out, or confirming a name without changing it would be
            // refused.
            if (sibling != AObject && ValueText(sibling, 101).compare(text, Qt::CaseInsensitive) == 0)
                throw Exception(QStringLiteral("Die Bezeichnung existiert bereits.\nBitte geben Sie eine eindeutige Bezeichnung ein."));
        }
}

void TfrmProjectEdit::NameEdited(TDataObject* AObject, const QString& AText)
{
    FreeHint();
    // Edits are taken for groups and poses alone, and not while a refresh is writing to the tree.
    if (!IsNamedLevel(AObject) || IsUpdating())
        return;
    // A refused name leaves the data as they were; the tree shows the old
    // name again when it refills the row.
    CheckName(AText, AObject);
    // Trimmed as in CheckName, so that the stored name is the one that was compared with the
    // siblings.
    SetValueText(AObject, 101, AText.trimmed());
    Upd(&TfrmProjectEdit::updCaption, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::ShowNameHint()
{
    // Made at the first refused character and kept for the following ones until FreeHint takes it
    // away.
    if (!FHIntFrame) {
        FHIntFrame = std::make_unique<TfrmHInt>(this);
        FHIntFrame->SetTitle(KNameCharsText);
        FHIntFrame->SetText(QStringLiteral("Zeichenbegrenzung: max. 25 Zeichen"));
    }
    const QRect r = tlProject->visualRect(tlProject->CurrentIndex());
    // visualRect gives viewport coordinates, while the hint is a child of the page, so the point
    // has to be mapped. It lies 30 pixels below the row, where the hint does not cover the name
    // being typed.
    const QPoint pos = tlProject->viewport()->mapTo(this, QPoint(r.left() + 19, r.bottom() + 30));
    FHIntFrame->adjustSize();
    FHIntFrame->move(pos);
    FHIntFrame->show();
    FHIntFrame->raise();
}

void TfrmProjectEdit::FreeHint()
{
    FHIntFrame.reset();
}

bool TfrmProjectEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The name editor is a child of the tree's viewport: watch it as it
    // comes, so that refused characters never reach it.
    if (AWatched == tlProject->viewport() && AEvent->type() == QEvent::ChildPolished) {
        // ChildPolished is used because at ChildAdded the child may not be fully constructed yet,
        // and the cast to QLineEdit would fail.
        auto* e = static_cast<QChildEvent*>(AEvent);
        if (auto* edit = qobject_cast<QLineEdit*>(e->child()))
            edit->installEventFilter(this);
        return false;
    }
    if (AEvent->type() != QEvent::KeyPress)
        return QWidget::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (qobject_cast<QLineEdit*>(AWatched)) {
        // Stays false if TreeKeyPress throws, so the key then goes on to the editor as usual.
        bool handled = false;
        AppExceptionHandler::Guarded([&] { TreeKeyPress(key, handled); });
        return handled;
    }
    if (AWatched == tlProject) {
        bool handled = false;
        AppExceptionHandler::Guarded([&] {
            // Other flags, such as the one for the number pad, are masked out, so the same keys
            // work there too.
            const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            if (mods == Qt::ControlModifier && key->key() == Qt::Key_Up) {
                // The enabled state set by updButtons decides for the keys as it does for the
                // mouse. The key counts as handled even when the button is disabled, so the tree
                // does not react to it in its own way.
                if (bObjMoveUp->isEnabled())
                    bObjMoveUpClick();
                handled = true;
            } else if (mods == Qt::ControlModifier && key->key() == Qt::Key_Down) {
                if (bObjMoveDown->isEnabled())
                    bObjMoveDownClick();
                handled = true;
            } else if (mods == Qt::NoModifier && key->key() == Qt::Key_Insert) {
                if (bObjAdd->isEnabled())
                    bObjAddClick();
                handled = true;
            } else if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete) {
                if (bObjDelete->isEnabled())
                    bObjDeleteClick();
                handled = true;
            }
        });
        return handled;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TfrmProjectEdit::TreeKeyPress(QKeyEvent* AEvent, bool& AHandled)
{
    FreeHint();
    // Right after the tree was refilled there is no current object until updSelection has run; the
    // focused one stands in for it.
    if (!IsNamedLevel(FCurDataObject ? FCurDataObject : tlProject->FocusedObject()))
        return;
    const QString text = AEvent->text();
    if (text.isEmpty())
        return;   // arrows, Delete, Home: the editor's own keys
    const QChar c = text.at(0);
    // Backspace, Enter, line feed, Escape and Tab bring a text with them but are commands to the
    // editor, not characters of the name.
    if (c == QChar(8) || c == QChar(13) || c == QChar(10) || c == QChar(27) || c == QChar(9))
        return;
    // Ctrl with a letter arrives as a control character, Ctrl+C for example as code 3, and has to
    // reach the editor.
    if (c.category() == QChar::Other_Control)
        return;
    // Refused here, the character never gets into the editor. Text pasted into it does not come
    // through as single keys, so CheckName tests the whole name again at the end.
    if (!IsNameChar(c)) {
        AHandled = true;
        ShowNameHint();
    }
}

// ------------------------------------------------------------- add, delete, move

void TfrmProjectEdit::bObjAddClick()
{
    TProject* p = Project();
    QStandardItem* node = FocusedNode();
    TDataObject* d = tlProject->FocusedObject();
    if (!p || !node || !d || !d->ChildClass())
        return;
    // Held to the end of the method: the new object is incomplete for a while, and dialogs are
    // open in between.
    TAutoSaveLockGuard lock(Appl());
    const bool person = d->ChildMetaID() == MetaPerson;
    QString file;
    if (person) {
        // Asked before anything is added, so that a cancelled choice leaves nothing to undo.
        file = OnAskPictFile ? OnAskPictFile() : QString();
        if (file.isEmpty())
            return;
    }
    TDataObject* o = d->Add();
    if (!o)
        return;
    const TOrderKind kind = p->OrderKind();
    try {
        if (person) {
            TCreateSelPictTask task(nullptr, file, p);
            task.Execute();
            TSelPict* pict = task.SelPict();
            if (!pict || task.TaskResult() != trOK)
                throw Exception(QStringLiteral("Das Bild \"%1\" konnte nicht gelesen werden.").arg(file));
            if (!task.Warnings().isEmpty())
                ShowMessageDlg(task.Warnings().join(QStringLiteral("\r\n")), mtWarning, MsgDlgButtons({mbOK}));
            TPictValue* v = o->GetPictByID(ValuePict);
            v->SetPID(pict->ID());
            v->SetLabFreistellen(p->LabFreistellen());
            // In this kind of order a new picture continues the one before it: if that one has a
            // code or is itself linked to one, the new picture is linked to the same barcode ID.
            // The first picture under its parent has no predecessor and keeps its state.
            if (kind == TOrderKind::okOnlineShopKennwortkarte) {
                const int idx = o->Index();
                TDataObject* prev = idx > 0 ? d->GetItems(idx - 1) : nullptr;
                const TPictValue* pv = prev ? prev->GetPictByID(ValuePict) : nullptr;
                const TSelPict* prevPict = pv ? p->GetSelPictByID(pv->PID()) : nullptr;
                if (prevPict && prevPict->BarcodeState() != TBarcodeState::bcsNone) {
                    pict->SetBarcodeState(TBarcodeState::bcsLink);
                    pict->SetBarcodeID(prevPict->BarcodeID());
                }
            }
        } else {
            const QString metaName = o->ObjectMeta() ? o->ObjectMeta()->Name() : QString();
            // The first name of a pose depends on the kind of order. For okStandard none is set,
            // so the pose keeps what Add gave it. A group gets its name in the other branch,
            // whatever the kind.
            if (o->MetaID() == MetaPose) {
                if (kind == TOrderKind::okOnlineShopProof)
                    SetValueText(o, 101, QStringLiteral("Portrait"));
                else if (kind == TOrderKind::okOnlineShopKennwortkarte)
                    SetValueText(o, 101, QStringLiteral("Einzelaufnahme"));
                else if (kind != TOrderKind::okStandard)
                    SetValueText(o, 101, QStringLiteral("neue ") + metaName);
            } else {
                SetValueText(o, 101, QStringLiteral("neue ") + metaName);
            }
        }
    } catch (...) {
        // DeleteWithPict leaves the object itself in its parent, since its index is still needed
        // on the next line, where it is taken out. The tree has no row for it yet.
        o->DeleteWithPict();
        d->Delete(o->Index());
        throw;
    }

    QStandardItem* added = QSTreeList::AddTreeNodes(o, node);
    tlProject->expand(node->index());
    tlProject->FocusObject(o);

    TdlgCheckProductState check(this);
    // When the dialog refuses, the object goes out of the data first, then its row out of the
    // tree, and the focus returns to the parent.
    if (!check.Execute(o, d)) {
        o->DeleteWithPict();
        d->Delete(o->Index());
        RemoveRow(added);
        tlProject->FocusObject(d);
        Upd(&TfrmProjectEdit::updSelection, &TfrmProjectEdit::updButtons);
        return;
    }
    Upd({Proc(&TfrmProjectEdit::updSelection), Proc(&TfrmProjectEdit::updButtons),
         Proc(&TfrmProjectEdit::updTreeCaptions), Proc(&TfrmProjectEdit::updChanged)});
    PostEditNewNode();
}

void TfrmProjectEdit::bObjDeleteClick()
{
    QStandardItem* node = FocusedNode();
    TDataObject* o = tlProject->FocusedObject();
    // The project has no parent and cannot be deleted here, even if the method is reached while
    // the button is enabled.
    if (!node || !o || !o->ParentObject())
        return;
    const QString question = o->MetaID() == MetaPerson
                                 ? QStringLiteral("Möchten Sie dieses Bild löschen?")
                                 : QStringLiteral("Möchten Sie das aktuelle Objekt mit allen\n"
                                                  "untergeordneten Objekten und Bildern löschen?");
    if (ShowMessageDlg(question, mtWarning, MsgDlgButtons({mbYes, mbNo})) != mrYes)
        return;
    TAutoSaveLockGuard lock(Appl());
    // The current picture may lie below the object to be deleted, and the current object may be
    // that object. Both are let go first, so that no refresh step reads them afterwards.
    ReleaseCurPict();
    FCurDataObject = nullptr;
    // The neighbour has to be found while the row still exists. Its data object is remembered
    // because FocusObject looks for the object and not for the item.
    QStandardItem* next = NeighbourOf(node);
    TDataObject* nextObject = next ? QSTreeList::NodeDataObject(next) : nullptr;
    // Read now, as the object must not be asked for its parent once that has deleted it.
    TDataObject* parent = o->ParentObject();
    o->DeleteWithPict();
    parent->Delete(parent->IndexOf(o));
    RemoveRow(node);
    if (nextObject)
        tlProject->FocusObject(nextObject);
    Upd({Proc(&TfrmProjectEdit::updSelection), Proc(&TfrmProjectEdit::updButtons),
         Proc(&TfrmProjectEdit::updTreeCaptions), Proc(&TfrmProjectEdit::updChanged)});
}

void TfrmProjectEdit::bObjMoveUpClick()
{
    QStandardItem* node = FocusedNode();
    TDataObject* o = tlProject->FocusedObject();
    TDataObject* parent = o ? o->ParentObject() : nullptr;
    if (!node || !parent || node->row() == 0)
        return;
    TAutoSaveLockGuard lock(Appl());
    // The data and the tree are changed in the same way, since both keep the order of the
    // siblings: an exchange with the one before in the data, a row moved up by one in the tree.
    const int i = parent->IndexOf(o);
    parent->Exchange(i, i - 1);
    QStandardItem* p = node->parent();
    const int row = node->row();
    // takeRow hands the items over without deleting them, so the row goes back with its children.
    // Without a parent item the model itself holds the row.
    QList<QStandardItem*> items = p ? p->takeRow(row) : node->model()->takeRow(row);
    if (p)
        p->insertRow(row - 1, items);
    else
        node->model()->insertRow(row - 1, items);
    // Taking the row out moved the focus elsewhere, so it is set again to let the user move the
    // same object further.
    tlProject->FocusObject(o);
    Upd(&TfrmProjectEdit::updButtons, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bObjMoveDownClick()
{
    QStandardItem* node = FocusedNode();
    TDataObject* o = tlProject->FocusedObject();
    TDataObject* parent = o ? o->ParentObject() : nullptr;
    if (!node || !parent)
        return;
    QStandardItem* p = node->parent();
    const int count = p ? p->rowCount() : node->model()->rowCount();
    const int row = node->row();
    // The last sibling stays where it is; without this test the exchange below would reach beyond
    // the end.
    if (row + 1 >= count)
        return;
    TAutoSaveLockGuard lock(Appl());
    const int i = parent->IndexOf(o);
    parent->Exchange(i, i + 1);
    // Once the row is out, those below it move up by one, so row + 1 is the place behind the
    // former successor: moving A in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    QList<QStandardItem*> items = p ? p->takeRow(row) : node->model()->takeRow(row);
    if (p)
        p->insertRow(row + 1, items);
    else
        node->model()->insertRow(row + 1, items);
    tlProject->FocusObject(o);
    Upd(&TfrmProjectEdit::updButtons, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bObjSortGroupClick()
{
    TProject* p = Project();
    if (!p || !p->IsOpen() || !p->Data())
        return;
    TAutoSaveLockGuard lock(Appl());
    TDataObject* root = p->Data();
    std::vector<TDataObject*> groups;
    for (int i = 0; i < root->Count(); ++i)
        groups.push_back(root->GetItems(i));
    // "Klasse 2" before "Klasse 10": the numbers compare by value.
    std::stable_sort(groups.begin(), groups.end(), [](const TDataObject* a, const TDataObject* b) {
        // Padded to four digits, "Klasse 0002" sorts before "Klasse 0010" as plain text. Names
        // that differ only in case count as equal and, the sort being stable, keep their order.
        return QLUtils::ZeroPadNumbers(ValueText(a, 101), 4)
                   .compare(QLUtils::ZeroPadNumbers(ValueText(b, 101), 4), Qt::CaseInsensitive)
               < 0;
    });
    // Brings the data into the sorted order by exchanges. Places before target are final, so the
    // wanted group is at target or behind it; its position is looked up each time because earlier
    // exchanges may have moved it. B, C, A becomes A, C, B at target 0 and A, B, C at target 1.
    for (int target = 0; target < int(groups.size()); ++target) {
        const int at = root->IndexOf(groups[size_t(target)]);
        if (at != target)
            root->Exchange(at, target);
    }
    // The exchanges touched the data alone, so the tree rows are brought into the new order
    // afterwards, and the thumbnail pages after them.
    QSTreeList::RebuildTreeList(root, tlProject->List());
    RefreshThumbPages();
    Upd(&TfrmProjectEdit::updSelection, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::ExportPictures()
{
    TProject* p = Project();
    if (!p || !FCurDataObject)
        return;
    TdlgExportAssistant::TEditExternRequest request;
    request.ViewState = TViewState::vs_Edit;
    request.SelPictList = p;
    request.EnabledCorrection = !p->LabCorrection();
    // Passed to the dialog as a function that marks the current object's picture, or all pictures
    // below a group or pose. The whole project is refused by an exception.
    request.MarkPictures = [this, p] {
        if (FCurDataObject->MetaID() == MetaProject)
            throw Exception(QStringLiteral("Das komplette Projekt kann nicht exportiert werden."));
        // A std::function, because the marking calls itself for the children. It refers to itself
        // by reference, so it must not be kept beyond this call.
        std::function<void(TDataObject*)> mark = [&](TDataObject* AObject) {
            if (AObject->MetaID() == MetaPerson) {
                if (const TPictValue* v = AObject->GetPictByID(ValuePict))
                    if (TSelPict* pict = p->GetSelPictByID(v->PID()))
                        pict->SetTempSelected(true);
            }
            for (int i = 0; i < AObject->Count(); ++i)
                mark(AObject->GetItems(i));
        };
        mark(FCurDataObject);
    };
    // Without a result from the dialog the cached bitmaps are still right and stay as they are.
    if (!TdlgExportAssistant::EditExtern(request))
        return;
    // The read-back pictures are rendered anew.
    FBitmapCache->BeginUpdate();
    for (int i = 0; i < p->PictCount(); ++i) {
        auto* pict = static_cast<TSelPict*>(p->GetPict(i));
        // Pictures that are not in the cache have no old bitmap to replace and are passed over.
        if (QLib4GraphicBitmapCache::TQLBitmapItem* item = FBitmapCache->GetBitmapItem(pict->ID())) {
            // The old bitmap is thrown away before the picture is attached again, or the page
            // could go on showing the state before the export.
            item->Clear();
            pict->SetBitmapItemData(item);
        }
    }
    FBitmapCache->EndUpdate();
    Upd(&TfrmProjectEdit::updSelection);
}

void TfrmProjectEdit::bViewOrderClick()
{
    // The page does not switch views itself but asks whoever set OnChangeView; without a handler
    // the button does nothing.
    if (OnChangeView)
        OnChangeView(this, TViewState::vs_Output);
}
