/*
 * Shows the photographer's projects in one sortable list under six tabs and opens the chosen one,
 * or runs the order for the ticked ones. Each tab change requests a refresh step through Upd; that
 * step sets the columns, empties FModel and fills it again, and TProjectSortProxy puts the rows in
 * order for the tree view. Searches run as tasks inside the dialog: RunTask executes them,
 * ListTaskProgress adds rows and turns the event loop, and FAbort carries the user's abort back to
 * the task. While a task runs, closing the dialog only requests that abort. Execute refreshes
 * first, then waits in its own event loop, and opens the current row only after OK on one of the
 * first three tabs.
 */
#include "DLG/ProjectAdminDLG.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/ShutDownProgressDLG.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/Task/ProjectSearchTask.h"
#include "Order/OrderTask.h"
#include "Platform/ElidedCaption.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "Platform/PropertyGrid.h"
#include "Platform/ScreenCursor.h"
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "QLib/QLib4/Common/QLib4Utils.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingOrderProcess.h"
#include "Platform/QtFileDialog.h"
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// Sits on the item in column 0 and holds a borrowed TOrderProcess pointer; rows without an order
// entry leave it empty.
constexpr int KRoleOrderProcess = Qt::UserRole + 1;
// AppendRow stores this key in every cell, so sorting compares prepared text and does not parse
// dates at each comparison.
constexpr int KRoleSortKey = Qt::UserRole + 2;
// SortKey reads this text back with TextToDateTime, so a change of the shown format must stay
// readable there.
const char* const KDateFormat = "dd.mm.yyyy hh:nn:ss";

using AppExceptionHandler::GuardedSlot;

// Returns the widget with its own type, so creating, naming and assigning fit into one expression.
template <class W>
W* Named(W* AWidget, const char* AName)
{
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

// A project without data, or without this value, gives an empty cell instead of a null access.
QString ValueText(TProject* AProject, int16_t AID)
{
    TDataValue* V = AProject->Data() ? AProject->Data()->GetValueByID(AID) : nullptr;
    return V ? V->AsAnsiString() : QString();
}

// A date of 0 stands for "none" and gives an empty cell, which SortKey passes through unchanged.
QString DateText(TDateTime ADate)
{
    return ADate == 0 ? QString() : FormatDateTime(QString::fromLatin1(KDateFormat), ADate);
}

bool IsDateColumn(int AColumn)
{
    return AColumn == TdlgProjectAdmin::idxOrderDate || AColumn == TdlgProjectAdmin::idxExport ||
           AColumn == TdlgProjectAdmin::idxImport;
}

// Dates are shown day first; year first they sort as text.
QString SortKey(int AColumn, const QString& AText)
{
    // Empty dates keep an empty key and therefore come first in ascending order.
    if (!IsDateColumn(AColumn) || AText.isEmpty())
        return AText;
    try {
        return FormatDateTime(QStringLiteral("yyyy.mm.dd hh:nn:ss"), QLib4UtilsStr::TextToDateTime(AText));
    } catch (const std::exception&) {
        // Text that cannot be read as a date sorts as it stands, so one odd value does not stop
        // the list from filling.
        return AText;
    }
}

// Gives a negative, zero or positive result for two sort keys. Picture counts compare as numbers:
// "10" against "9" gives 1, while as text "10" would come first. An empty count reads as 0. Other
// columns ignore case.
int CompareKeys(int AColumn, const QString& A, const QString& B)
{
    if (AColumn == TdlgProjectAdmin::idxPictureCount) {
        const int D = A.toInt() - B.toInt();
        return D < 0 ? -1 : D > 0 ? 1 : 0;
    }
    return QString::compare(A, B, Qt::CaseInsensitive);
}

// Holds a pointer for the time a task runs and clears it on every way out.
template <class T>
class TRunningField {
public:
    // Keeps a reference to the caller's field, so the field must outlive this object.
    TRunningField(T*& AField, T* AValue) : FField(AField) { FField = AValue; }
    // Sets the field to null and does not bring back an earlier value, so two of these must not be
    // nested on the same field.
    ~TRunningField() { FField = nullptr; }
    TRunningField(const TRunningField&) = delete;
    TRunningField& operator=(const TRunningField&) = delete;

private:
    T*& FField;
};

// Runs a piece of work when the scope ends, by return or by exception. It goes through Guarded
// because an exception that leaves a destructor during unwinding ends the program. Place it first
// in a scope to have its work run last.
template <class F>
class TFinally {
public:
    explicit TFinally(F AWork) : FWork(std::move(AWork)) {}
    ~TFinally() { AppExceptionHandler::Guarded(FWork); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F FWork;
};
}   // namespace

// Sorts by the clicked columns, in click order, each in its own direction.
class TProjectSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The first pair is the main key and later ones break ties. Changing the vector does not sort
    // by itself; SortClicked has to trigger that.
    std::vector<std::pair<int, Qt::SortOrder>> Columns;

protected:
    // Walks the keys until one differs. A descending column swaps the operands instead of negating
    // the answer, so equal values still count as equal and the next column decides.
    bool lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const override
    {
        const QAbstractItemModel* M = sourceModel();
        for (const auto& [Column, Order] : Columns) {
            const QString A = M->index(ALeft.row(), Column).data(KRoleSortKey).toString();
            const QString B = M->index(ARight.row(), Column).data(KRoleSortKey).toString();
            const int R = Order == Qt::AscendingOrder ? CompareKeys(Column, A, B) : CompareKeys(Column, B, A);
            if (R != 0)
                return R < 0;
        }
        // Rows equal in all the chosen columns keep the order in which they were added. Comparing
        // the row numbers also gives a strict order, as sorting needs.
        return ALeft.row() < ARight.row();
    }
};

namespace {
const QSize KDialogSize(1000, 600);
// A title bar and a frame, where the window manager has not told yet.
const QSize KFrameAllowance(8, 32);
}

// ------------------------------------------------------------------ creation

TdlgProjectAdmin::TdlgProjectAdmin(QWidget* AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("dlgProjectAdmin"));
    setWindowTitle(QStringLiteral("Projekt Verwaltung"));
    setMinimumSize(678, 380);
    resize(KDialogSize);
    setSizeGripEnabled(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pCaption = Named(new QWidget(this), "pCaption");
    auto* captionLayout = new QVBoxLayout(pCaption);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    AdvPageControl1 = Named(new TPageControl(pCaption), "AdvPageControl1");
    captionLayout->addWidget(AdvPageControl1);
    column->addWidget(pCaption);
    BuildPages();

    // The labels stand in the order of the idx constants, and so do the value lists in
    // AddProjectRow and AddOrderRow. A new column has to be placed alike in all of them.
    FModel = new QStandardItemModel(0, ColumnCount, this);
    FModel->setHorizontalHeaderLabels({QStringLiteral("Projekt Nr."), QStringLiteral("Anzahl Bilder"),
                                       QStringLiteral("Name 1"), QStringLiteral("Name 2"),
                                       QStringLiteral("Straße Nr."), QStringLiteral("PLZ"), QStringLiteral("Ort"),
                                       QStringLiteral("Bestellen"), QStringLiteral("Status der letzten Bestellung"),
                                       QStringLiteral("zuletzt Bestellt"), QStringLiteral("Export"),
                                       QStringLiteral("Import"), QStringLiteral("FileName")});
    FSort = new TProjectSortProxy(this);
    FSort->setSourceModel(FModel);
    // Once a sort is chosen, rows that a running search adds go straight to their sorted place.
    FSort->setDynamicSortFilter(true);
    cxTreeList1 = Named(new QTreeView(this), "cxTreeList1");
    cxTreeList1->setModel(FSort);
    cxTreeList1->setRootIsDecorated(false);
    // The view may then take one row's height for all, which matters when a search yields a long
    // list.
    cxTreeList1->setUniformRowHeights(true);
    cxTreeList1->setAllColumnsShowFocus(true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Platform::ShowWholeTexts(cxTreeList1);
    cxTreeList1->header()->setSectionsClickable(true);
    // The view's own sorting knows a single column, so header clicks go to SortClicked; the
    // indicator stays hidden until the first click.
    cxTreeList1->header()->setSortIndicatorShown(false);
    cxTreeList1->header()->setStretchLastSection(false);
    for (int c = 0; c < ColumnCount; ++c)
        cxTreeList1->setColumnWidth(c, c == idxOrderState ? 220
                                       : c >= idxOrderDate ? 130
                                       : c == idxName1 || c == idxName2 || c == idxStrasse ? 170
                                       : c == idxPLZ ? 60
                                                      : 95);
    column->addWidget(cxTreeList1, 1);
    connect(cxTreeList1->header(), &QHeaderView::sectionClicked, this,
            [this](int AColumn) { AppExceptionHandler::Guarded([&] { SortClicked(AColumn); }); });
    connect(cxTreeList1, &QTreeView::clicked, this, GuardedSlot([this] { cxTreeList1Click(); }));
    connect(cxTreeList1, &QTreeView::doubleClicked, this, GuardedSlot([this] { cxTreeList1DblClick(); }));
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedSlot([this] { cxTreeList1SelectionChanged(); }));
    // This signal also comes for changes made by the program. FShouldOrderUpdate tells those apart
    // from a tick set by the user.
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* AItem) {
        AppExceptionHandler::Guarded([&] { tlcOrderPropertiesEditValueChanged(AItem); });
    });

    BuildBottom();
    column->addWidget(pBottom);

    // Set only after the pages and the list exist, so adding the pages cannot run the refresh
    // against a model that is not there yet. OnChanging answers false while a task runs, as a page
    // change would empty the list being filled.
    AdvPageControl1->OnChanging = [this](int) { return !TaskRunning(); };
    AdvPageControl1->OnChange = [this] { AppExceptionHandler::Guarded([this] { dxPageControl1Change(); }); };

    // The steps that are requested with Upd are registered here; a new one belongs in this list as
    // well.
    RegisterUpd(&TdlgProjectAdmin::updOrderList, 0);
    RegisterUpd(&TdlgProjectAdmin::updLastUsedList, 0);
    RegisterUpd(&TdlgProjectAdmin::updSearchPage, 0);
    RegisterUpd(&TdlgProjectAdmin::updDeletePage, 0);
    RegisterUpd(&TdlgProjectAdmin::updDeleteControls, 0);
    RegisterUpd(&TdlgProjectAdmin::updImportPage, 0);
    RegisterUpd(&TdlgProjectAdmin::updImportFolders, 0);
    RegisterUpd(&TdlgProjectAdmin::updImportList, 0);
    RegisterUpd(&TdlgProjectAdmin::updExportPage, 0);
    RegisterUpd(&TdlgProjectAdmin::updExportFolders, 0);
    RegisterUpd(&TdlgProjectAdmin::updExportList, 0);
    RegisterUpd(&TdlgProjectAdmin::updButtons, 0);

    // Folder choice and shutdown are held as callables, so the code that needs them does not
    // depend on a real dialog or a real shutdown.
    OnChooseFolder = [this](const QString& ATitle, const QString& AStart) {
        return QtFileDialog::ExistingDirectory(this, ATitle, AStart);
    };
    OnShutdown = [] { return QLib4Utils::ShutdownWindows(1); };
}

TdlgProjectAdmin::~TdlgProjectAdmin()
{
    // The model's signals must not reach a half-destroyed dialog.
    disconnect(FModel, nullptr, this, nullptr);
    if (cxTreeList1->selectionModel())
        disconnect(cxTreeList1->selectionModel(), nullptr, this, nullptr);
    // The page control is a child widget and is destroyed after this body, while both callbacks
    // hold the dialog's pointer. Clearing them keeps a late page change from reaching it.
    AdvPageControl1->OnChange = nullptr;
    AdvPageControl1->OnChanging = nullptr;
}

void TdlgProjectAdmin::BuildPages()
{
    // The order of these calls fixes the page numbers 0 to 5. dxPageControl1Change, Execute and
    // updButtons rely on them, in particular on 0 to 2 being the pages that can open a project.
    tsOrder = Named(AdvPageControl1->AddPage(QStringLiteral("   Bestellen")), "tsOrder");
    tsLastUsed = Named(AdvPageControl1->AddPage(QStringLiteral("   zuletzt Benutzt")), "tsLastUsed");
    tsSearch = Named(AdvPageControl1->AddPage(QStringLiteral("   Suchen")), "tsSearch");
    tsDelete = Named(AdvPageControl1->AddPage(QStringLiteral("   Löschen")), "tsDelete");
    tsImport = Named(AdvPageControl1->AddPage(QStringLiteral("Import")), "tsImport");
    tsExport = Named(AdvPageControl1->AddPage(QStringLiteral("Export")), "tsExport");
    // The panel is as high as the shown page needs (SetPageColumns); the
    // highest of the other pages must not raise the stack's minimum above it.
    for (int i = 0; i < AdvPageControl1->PageCount(); ++i)
        AdvPageControl1->Page(i)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    auto* orderLayout = new QVBoxLayout(tsOrder);
    orderLayout->setContentsMargins(4, 2, 4, 2);
    Label8 = Named(new QLabel(QStringLiteral("  Bitte makieren Sie in der Spalte \"Bestellen\" alle Aufträge, die Sie "
                                             "in einem Durchgang bestellen möchten. Drücken Sie anschließend die Taste "
                                             "\"Online übertragen\" oder \"CD-bereitstellen\""),
                              tsOrder),
                   "Label8");
    Label8->setWordWrap(true);
    orderLayout->addWidget(Label8);

    // The page is a strip of two pixels under the tabs: no margins.
    (new QVBoxLayout(tsLastUsed))->setContentsMargins(0, 0, 0, 0);

    auto* searchRow = new QHBoxLayout(tsSearch);
    searchRow->setContentsMargins(4, 4, 4, 4);
    // Holds the simple and the extended search on top of each other; updSearchPage picks the shown
    // one from FExtendedSearch.
    dxPageControl2 = Named(new QStackedWidget(tsSearch), "dxPageControl2");
    searchRow->addWidget(dxPageControl2, 1);
    const QString hint = QStringLiteral("Bitte geben Sie hier die Such-Parameter ein.");

    tsSearchSingle = Named(new QWidget(dxPageControl2), "tsSearchSingle");
    auto* single = new QVBoxLayout(tsSearchSingle);
    single->setContentsMargins(0, 0, 0, 0);
    single->addWidget(new QLabel(hint, tsSearchSingle));
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("Suchtext"), tsSearchSingle));
    cxTextEdit1 = Named(new QLineEdit(tsSearchSingle), "cxTextEdit1");
    textRow->addWidget(cxTextEdit1, 1);
    single->addLayout(textRow);
    single->addStretch(1);
    dxPageControl2->addWidget(tsSearchSingle);

    tsSearchExtended = Named(new QWidget(dxPageControl2), "tsSearchExtended");
    auto* extended = new QVBoxLayout(tsSearchExtended);
    extended->setContentsMargins(0, 0, 0, 0);
    extended->setSpacing(2);
    extended->addWidget(new QLabel(hint, tsSearchExtended));
    cxVerticalGrid1 = Named(new TPropertyGrid(tsSearchExtended), "cxVerticalGrid1");
    cxVerticalGrid1->SetRowHeaderWidth(120);
    cxVerticalGrid1->verticalHeader()->setDefaultSectionSize(18);
    // The positions in FRowGrid match the field table in bSearchClick one for one. Positions 5 and
    // 6 are shown only in lab mode.
    FRowGrid[0] = cxVerticalGrid1->AddTextRow(QStringLiteral("Name 1"));
    FRowGrid[1] = cxVerticalGrid1->AddTextRow(QStringLiteral("Name 2"));
    FRowGrid[2] = cxVerticalGrid1->AddTextRow(QStringLiteral("Straße Nr."));
    FRowGrid[3] = cxVerticalGrid1->AddTextRow(QStringLiteral("PLZ"), 0, 5);
    FRowGrid[4] = cxVerticalGrid1->AddTextRow(QStringLiteral("Ort"));
    FRowGrid[5] = cxVerticalGrid1->AddComboRow(QStringLiteral("Kunden Nr."), 0, {});
    FRowGrid[6] = cxVerticalGrid1->AddTextRow(QStringLiteral("Taschen Nr."), 0, 6);
    extended->addWidget(cxVerticalGrid1, 1);
    dxPageControl2->addWidget(tsSearchExtended);

    auto* searchButtons = new QVBoxLayout;
    bSearch = Named(new QPushButton(QStringLiteral("Suche starten"), tsSearch), "bSearch");
    bExtended = Named(new QPushButton(QStringLiteral("Erweitert"), tsSearch), "bExtended");
    bExtended->setCheckable(true);
    searchButtons->addWidget(bSearch);
    searchButtons->addWidget(bExtended);
    searchButtons->addStretch(1);
    searchRow->addLayout(searchButtons);
    connect(bSearch, &QPushButton::clicked, this, GuardedSlot([this] { bSearchClick(); }));
    connect(bExtended, &QPushButton::clicked, this, GuardedSlot([this] { bExtendedClick(); }));
    // Enter in the search text starts the search instead of the OK button.
    connect(cxTextEdit1, &QLineEdit::returnPressed, this, GuardedSlot([this] { bSearchClick(); }));

    BuildMaintenancePages();
}

void TdlgProjectAdmin::BuildBottom()
{
    pBottom = Named(new QWidget(this), "pBottom");
    auto* row = new QHBoxLayout(pBottom);
    row->setContentsMargins(6, 6, 6, 6);

    pOrderButtons = Named(new QWidget(pBottom), "pOrderButtons");
    auto* orderRow = new QHBoxLayout(pOrderButtons);
    orderRow->setContentsMargins(0, 0, 0, 0);
    bProvide = Named(new QPushButton(QStringLiteral("Bereitstellen"), pOrderButtons), "bProvide");
    bOnlineOrder = Named(new QPushButton(QStringLiteral("Online übertragen"), pOrderButtons), "bOnlineOrder");
    bCDOrder = Named(new QPushButton(QStringLiteral("CD  bereitstellen"), pOrderButtons), "bCDOrder");
    for (QPushButton* b : {bProvide, bOnlineOrder, bCDOrder}) {
        // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter on
        // a focused one would start an order.
        b->setAutoDefault(false);
        orderRow->addWidget(b);
    }
    row->addWidget(pOrderButtons);
    connect(bOnlineOrder, &QPushButton::clicked, this, GuardedSlot([this] { bOnlineOrderClick(); }));
    connect(bCDOrder, &QPushButton::clicked, this, GuardedSlot([this] { bCDOrderClick(); }));
    connect(bProvide, &QPushButton::clicked, this, GuardedSlot([this] { bProvideClick(); }));

    row->addStretch(1);
    pProgress = Named(new QWidget(pBottom), "pProgress");
    auto* progressRow = new QHBoxLayout(pProgress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    cxProgressBar1 = Named(new QProgressBar(pProgress), "cxProgressBar1");
    // Matches the clamped percentage that ListTaskProgress writes.
    cxProgressBar1->setRange(0, 100);
    cxProgressBar1->setTextVisible(false);
    cxProgressBar1->setFixedWidth(160);
    lProgress = Named(new QLabel(pProgress), "lProgress");
    lProgress->setMinimumWidth(160);
    lProgress->setMaximumWidth(320);
    bAbort = Named(new QPushButton(QStringLiteral("Abbrechen"), pProgress), "bAbort");
    bAbort->setAutoDefault(false);
    progressRow->addWidget(cxProgressBar1);
    progressRow->addWidget(lProgress);
    progressRow->addWidget(bAbort);
    // Stays hidden at first; ListTaskProgress shows it only for tasks that take long enough.
    pProgress->hide();
    row->addWidget(pProgress);
    row->addStretch(1);
    connect(bAbort, &QPushButton::clicked, this, GuardedSlot([this] { bAbortClick(); }));

    bOK = Named(new QPushButton(QStringLiteral("OK"), pBottom), "bOK");
    bCancel = Named(new QPushButton(QStringLiteral("Abbrechen"), pBottom), "bCancel");
    bOK->setDefault(true);
    bCancel->setAutoDefault(false);
    row->addWidget(bOK);
    row->addWidget(bCancel);
    // accept and reject both end in done, where a running task is taken into account.
    connect(bOK, &QPushButton::clicked, this, GuardedSlot([this] { accept(); }));
    connect(bCancel, &QPushButton::clicked, this, GuardedSlot([this] { reject(); }));
}

// ------------------------------------------------------------------ running

bool TdlgProjectAdmin::Execute(bool AOrderMode)
{
    FOrderMode = AOrderMode;
    // The dialog object is used again for later runs, so an Accepted left from the last one must
    // not count for this one.
    setResult(QDialog::Rejected);
    setWindowModality(Qt::ApplicationModal);
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // Its own size where the screen has room for it, else the screen's room
    // less what the window manager puts round it (1366 × 768 at 125 % leaves
    // 614 pixels); centred over the main window, inside the screen.
    if (const QScreen* shown = main && main->screen() ? main->screen() : screen()) {
        // With a free area of 1092 × 614 and a frame of 8 × 32, the room is 1084 × 582, so the
        // dialog becomes 1000 × 582. The minimum size wins over the screen's room where that is
        // smaller still.
        const QRect area = shown->availableGeometry();
        // Before the window manager has framed the window both sizes are equal and the difference
        // is zero; the fixed allowance then takes its place.
        QSize frame = frameGeometry().size() - size();
        if (frame.width() <= 0 && frame.height() <= 0)
            frame = KFrameAllowance;
        resize(KDialogSize.boundedTo(area.size() - frame).expandedTo(minimumSize()));
        QRect placed(QPoint(), size() + frame);
        placed.moveCenter(main ? main->geometry().center() : area.center());
        // QRect::right() is the last column inside, hence the + 1. The inner max keeps the upper
        // limit from falling below the lower one, which std::clamp does not allow; a dialog wider
        // than the screen then starts at the left edge.
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
        move(placed.topLeft());
    }
    // Shown before it is filled, so messages raised while the list is read appear over a visible
    // dialog. If the filling throws, the dialog is hidden again before the error goes on.
    show();
    try {
        PrepareDialog();
    } catch (...) {
        hide();
        throw;
    }
    // An own loop is used because QDialog::exec would end as soon as the dialog is hidden, and
    // RunOrder hides it for the length of an order. Only done quits this loop.
    QEventLoop loop;
    FLoop = &loop;
    // If the dialog was already closed during PrepareDialog, done found no loop to quit, and
    // entering one now would wait without end.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    FLoop = nullptr;
    // Only the pages of single projects open one.
    if (result() != QDialog::Accepted || CurrentPage() > 2)
        return false;
    // OK opens the current row. Without one there is nothing to open, and the run counts as
    // cancelled.
    if (!cxTreeList1->currentIndex().isValid())
        return false;
    OpenSelectedProject();
    return FotavexAppl->Project()->IsOpen();
}

// While a task runs, the dialog must stay, since the task reports into its list. The call then
// only asks for the abort, and the user has to close again once the task has ended.
void TdlgProjectAdmin::done(int AResult)
{
    if (TaskRunning()) {
        FAbort = true;
        return;
    }
    // Sets the result and hides the dialog before the loop ends, so Execute finds the final
    // result.
    QDialog::done(AResult);
    if (FLoop)
        FLoop->quit();
}

void TdlgProjectAdmin::reject()
{
    if (TaskRunning()) {
        FAbort = true;
        return;
    }
    done(QDialog::Rejected);
}

// The close button follows the same rule as done. Ignoring the event keeps the window open until
// the task has taken notice of the abort.
void TdlgProjectAdmin::closeEvent(QCloseEvent* AEvent)
{
    if (TaskRunning()) {
        FAbort = true;
        AEvent->ignore();
        return;
    }
    QDialog::closeEvent(AEvent);
}

void TdlgProjectAdmin::keyPressEvent(QKeyEvent* AEvent)
{
    // FormKeyDown marks a key as used by setting it to 0; such a key must not reach QDialog, which
    // would treat Escape as a cancel.
    int key = AEvent->key();
    AppExceptionHandler::Guarded([&] { FormKeyDown(key); });
    if (key == 0)
        return;
    QDialog::keyPressEvent(AEvent);
}

void TdlgProjectAdmin::FormKeyDown(int& AKey)
{
    if (AKey == Qt::Key_Escape && TaskRunning()) {
        FAbort = true;
        AKey = 0;
    }
}

// True as long as one of the task fields is set. Closing, changing the page and starting a search
// all depend on it, so a new kind of task has to be covered by a field listed here.
bool TdlgProjectAdmin::TaskRunning() const
{
    return FFileListTask || FProjectListDeleteTask || FProjectListImportTask || FProjectListExportTask ||
           FRunningTask;
}

// Puts a used dialog back to its starting state, because the same object serves later calls.
void TdlgProjectAdmin::PrepareDialog()
{
    bOK->setEnabled(false);
    ClearList();
    pProgress->hide();
    FExtendedSearch = false;
    bExtended->setChecked(false);
    dxPageControl2->setCurrentWidget(tsSearchSingle);
    cxTreeList1->setColumnHidden(idxFileName, true);
    FDelDateMode = TDelDateMode::ddmAge;
    FDelAge = 6;
    FDelAgeMode = TDelAgeMode::damMonths;
    // Derived from the same six months as the fields above; the three must change together.
    FDelDate = GetDelDate(6, TDelAgeMode::damMonths);
    FImportPath.clear();
    FExportPath.clear();
    // Selecting the page runs its refresh step through the page change.
    const int page = FOrderMode ? 0 : 1;
    // When the wanted page is already current there is no page change to rely on, so the handler
    // is called directly. Otherwise a reopened dialog would keep its empty list.
    if (AdvPageControl1->ActivePageIndex() == page)
        dxPageControl1Change();
    else
        AdvPageControl1->SetActivePageIndex(page);
    Upd(&TdlgProjectAdmin::updDeleteControls);
}

int TdlgProjectAdmin::CurrentPage() const
{
    return AdvPageControl1->ActivePageIndex();
}

void TdlgProjectAdmin::dxPageControl1Change()
{
    switch (CurrentPage()) {
    case 0:
        Upd(&TdlgProjectAdmin::updOrderList);
        break;
    case 1:
        Upd(&TdlgProjectAdmin::updLastUsedList);
        break;
    case 2:
        Upd(&TdlgProjectAdmin::updSearchPage);
        break;
    case 3:
        Upd(&TdlgProjectAdmin::updDeletePage);
        break;
    case 4:
        Upd(&TdlgProjectAdmin::updImportPage);
        break;
    case 5:
        Upd(&TdlgProjectAdmin::updExportPage, &TdlgProjectAdmin::updExportList);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------ the list

void TdlgProjectAdmin::SetPageColumns(bool AOrderColumns, int AHeight, bool AMultiSelect)
{
    for (int c : {idxOrder, idxOrderState})
        cxTreeList1->setColumnHidden(c, !AOrderColumns);
    for (int c : {idxStrasse, idxPLZ, idxOrt, idxExport, idxImport})
        cxTreeList1->setColumnHidden(c, AOrderColumns);
    for (int c : {idxNummer, idxPictureCount, idxName1, idxName2, idxOrderDate})
        cxTreeList1->setColumnHidden(c, false);
    cxTreeList1->setColumnHidden(idxFileName, true);
    // AHeight is what the page needs in the program's usual font; with a
    // larger one the page's controls need more, and a panel too low for
    // them would squeeze the tab row and cut its captions.
    const QWidget* page = AdvPageControl1->Page(AdvPageControl1->ActivePageIndex());
    const int content = std::max(AHeight, page ? page->minimumSizeHint().height() : 0);
    // The larger of the two heights counts: with AHeight 36 and controls that need 50, the panel
    // is the tab row plus 50.
    pCaption->setFixedHeight(AdvPageControl1->TabBar()->sizeHint().height() + content);
    ClearList();
    cxTreeList1->setSelectionMode(AMultiSelect ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
}

void TdlgProjectAdmin::ClearList()
{
    FModel->removeRows(0, FModel->rowCount());
}

// Counts and addresses rows as shown, through the sort proxy. Row numbers of FModel are in a
// different order once the list is sorted.
int TdlgProjectAdmin::RowCount() const
{
    return FSort->rowCount();
}

QString TdlgProjectAdmin::Cell(int ARow, int AColumn) const
{
    return FSort->index(ARow, AColumn).data().toString();
}

// The file name column is hidden but still part of each selected row, as the tree view selects
// whole rows.
QStringList TdlgProjectAdmin::SelectedFileNames() const
{
    QStringList r;
    for (const QModelIndex& i : cxTreeList1->selectionModel()->selectedRows(idxFileName))
        r << i.data().toString();
    return r;
}

// Builds one row from texts in column order; missing texts give empty cells, and the model takes
// ownership of the items. Only a row with an order entry gets a check box. The entry is borrowed
// from the settings, so it must live as long as its row.
void TdlgProjectAdmin::AppendRow(const QStringList& AValues, TOrderProcess* AOrderProcess)
{
    QList<QStandardItem*> items;
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QStandardItem(c < AValues.size() ? AValues[c] : QString());
        // Set without the editable flag, as the list is for choosing only.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setData(SortKey(c, item->text()), KRoleSortKey);
        if (c == idxPictureCount)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    if (AOrderProcess) {
        items[0]->setData(QVariant::fromValue(static_cast<void*>(AOrderProcess)), KRoleOrderProcess);
        QStandardItem* check = items[idxOrder];
        check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
        check->setCheckState(AOrderProcess->Active() ? Qt::Checked : Qt::Unchecked);
    }
    // Keeps tlcOrderPropertiesEditValueChanged from taking the filling of the list for a tick by
    // the user, which would deactivate the order and save the settings.
    FShouldOrderUpdate = true;
    FModel->appendRow(items);
    FShouldOrderUpdate = false;
}

void TdlgProjectAdmin::AddProjectRow(TProject* AProject, const QString& AFileName)
{
    // A leftover selection would let OK stay enabled for a row the user chose before the new rows
    // came.
    if (cxTreeList1->selectionModel()->hasSelection())
        cxTreeList1->clearSelection();
    // The two empty texts keep the places of the order tick and the order status, which these
    // pages hide. The row copies its texts, so the project may be freed right afterwards.
    QStringList v;
    v << AProject->FormatedNr() << QString::number(AProject->PictCount())
      << ValueText(AProject, QSMeta::ValueName) << ValueText(AProject, QSMeta::ValueName2)
      << ValueText(AProject, QSMeta::ValueStrasse) << ValueText(AProject, QSMeta::ValuePLZ)
      << ValueText(AProject, QSMeta::ValueOrt) << QString() << QString()
      << DateText(AProject->GetLastProtocolDate(QStringLiteral("Order")))
      << DateText(AProject->GetLastProtocolDate(QStringLiteral("Export")))
      << DateText(AProject->GetLastProtocolDate(QStringLiteral("Import"))) << AFileName;
    AppendRow(v, nullptr);
}

void TdlgProjectAdmin::AddOrderRow(TProject* AProject, const QString& AFileName, TOrderProcess* AOrderProcess)
{
    // Names the way the last order went and stands before its result. Without an earlier order it
    // stays empty and the result stands alone.
    QString prefix;
    switch (AProject->LastOrderMode()) {
    case TOrderMode::omLabor:
        prefix = QStringLiteral("Bereitstellung: ");
        break;
    case TOrderMode::omOnline:
        prefix = QStringLiteral("Online Übertragung: ");
        break;
    case TOrderMode::omCDExtern:
    case TOrderMode::omCDIntern:
        prefix = QStringLiteral("CD-Bestellung: ");
        break;
    case TOrderMode::omNone:
        break;
    }
    cxTreeList1->clearSelection();
    // The empty texts hold the places of the address, the tick and the export and import dates;
    // AppendRow draws the tick from the entry's state.
    QStringList v;
    v << AProject->FormatedNr() << QString::number(AProject->PictCount())
      << ValueText(AProject, QSMeta::ValueName) << ValueText(AProject, QSMeta::ValueName2) << QString()
      << QString() << QString() << QString() << prefix + AProject->LastOrderResult()
      << DateText(AProject->LastOrderDate()) << QString() << QString() << AFileName;
    AppendRow(v, AOrderProcess);
}

// Compares two shown texts by the list's own rules, ascending, by building the same keys that
// AppendRow stores.
int TdlgProjectAdmin::CompareColumn(int AColumn, const QString& A, const QString& B)
{
    return CompareKeys(AColumn, SortKey(AColumn, A), SortKey(AColumn, B));
}

// A plain click sorts by that column alone and turns the direction when it already was the only
// ascending one: first click ascending, second descending, third ascending. With Shift, a new
// column is added as a further key, and one already used only turns its direction.
void TdlgProjectAdmin::SortClicked(int AColumn)
{
    auto& cols = FSort->Columns;
    const bool adding = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    auto it = std::find_if(cols.begin(), cols.end(), [&](const auto& c) { return c.first == AColumn; });
    if (adding) {
        if (it == cols.end())
            cols.emplace_back(AColumn, Qt::AscendingOrder);
        else
            it->second = it->second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        const Qt::SortOrder order = cols.size() == 1 && it != cols.end() && it->second == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        cols.assign(1, {AColumn, order});
    }
    cxTreeList1->header()->setSortIndicatorShown(true);
    // The header can mark a single column, so it shows the main key.
    cxTreeList1->header()->setSortIndicator(cols.front().first, cols.front().second);
    // The proxy skips a sort whose column and order are unchanged, and both are the same at each
    // click here. Going to -1 first makes the next call sort anew.
    FSort->sort(-1);
    // Stays ascending, because lessThan applies each column's direction itself; descending here
    // would turn them all round.
    FSort->sort(0, Qt::AscendingOrder);
}

void TdlgProjectAdmin::updOrderList()
{
    // Declared first, so it runs last: the buttons are refreshed from the finished list, even when
    // the reading throws.
    TFinally requestButtons([this] { Upd(&TdlgProjectAdmin::updButtons); });
    SetPageColumns(true, 36, false);
    TSettingOrderProcess* list = FotavexAppl->SettingOrderProcess();
    const QString dataPath = FotavexAppl->DataPath();
    QStringList errors;
    for (int i = 0; i < list->Count(); ++i) {
        TOrderProcess* entry = list->GetOrderProcess(i);
        const QString file = FotavexAppl->GetPrjFileNameByNr(entry->ProjectID());
        // Entries whose project has no file, lies outside the data folder or is gone are passed
        // over without a message; they are not errors.
        if (file.isEmpty() || !file.contains(dataPath, Qt::CaseInsensitive) || !QFileInfo::exists(file))
            continue;
        // One unreadable file costs only its own row. The messages are collected and shown
        // together after the loop, so the other projects are listed first.
        try {
            TProject project;
            project.ReadFromFile(file, 4096);
            AddOrderRow(&project, file, entry);
        } catch (const std::exception& e) {
            errors << QStringLiteral("Fehler beim Lesen der Datei\r\n   \"%1\"\r\n   %2")
                          .arg(file, QString::fromStdString(e.what()));
        }
    }
    if (!errors.isEmpty())
        TdlgErrorList(this).Execute(errors);
}

// Works like updOrderList, but takes the files from the project history and adds rows without an
// order entry, so they get no tick.
void TdlgProjectAdmin::updLastUsedList()
{
    TFinally requestButtons([this] { Upd(&TdlgProjectAdmin::updButtons); });
    SetPageColumns(false, 2, false);
    TFXHistory* history = FotavexAppl->SettingHistories()->Project();
    const QString dataPath = FotavexAppl->DataPath();
    QStringList errors;
    for (int i = 0; i < history->Count(); ++i) {
        // The history may still name files that were moved or deleted, or that belong to another
        // data folder; they are left out without a message.
        const QString file = history->Items(i);
        if (file.isEmpty() || !file.contains(dataPath, Qt::CaseInsensitive) || !QFileInfo::exists(file))
            continue;
        try {
            TProject project;
            project.ReadFromFile(file, 4096);
            AddProjectRow(&project, file);
        } catch (const std::exception& e) {
            errors << QStringLiteral("Fehler beim Lesen der Datei\r\n   \"%1\"\r\n   %2")
                          .arg(file, QString::fromStdString(e.what()));
        }
    }
    if (!errors.isEmpty())
        TdlgErrorList(this).Execute(errors);
}

// Runs on entering the page and on each switch between simple and extended search. Both times it
// clears the entered criteria, and SetPageColumns drops the former hits.
void TdlgProjectAdmin::updSearchPage()
{
    TFinally requestButtons([this] { Upd(&TdlgProjectAdmin::updButtons); });
    SetPageColumns(false, FExtendedSearch ? 164 : 76, false);
    dxPageControl2->setCurrentWidget(FExtendedSearch ? tsSearchExtended : tsSearchSingle);
    for (int row : FRowGrid)
        cxVerticalGrid1->SetValue(row, QVariant());
    cxTextEdit1->clear();
    const bool lab = FotavexAppl->LaborMode();
    cxVerticalGrid1->SetRowVisible(FRowGrid[5], lab);
    cxVerticalGrid1->SetRowVisible(FRowGrid[6], lab);
}

void TdlgProjectAdmin::bExtendedClick()
{
    FExtendedSearch = bExtended->isChecked();
    updSearchPage();
}

void TdlgProjectAdmin::bSearchClick()
{
    if (TaskRunning())
        return;
    // Cleared before each search; an abort from an earlier task would otherwise stop this one at
    // its first report.
    FAbort = false;
    std::unique_ptr<TProjectCompare> criterion;
    if (FExtendedSearch) {
        // Takes over the text of a cell still being edited, which would otherwise be missing from
        // the search.
        cxVerticalGrid1->PostEditor();
        auto p = std::make_unique<TProjectParameterCompare>();
        // Same order as FRowGrid. Hidden rows are skipped, so a lab field the user cannot see does
        // not narrow the search, and empty rows leave their criterion unset.
        QString* fields[] = {&p->Name1, &p->Name2, &p->Strasse, &p->PLZ, &p->Ort, &p->PreferKdID, &p->TaschenNr};
        for (int i = 0; i < 7; ++i) {
            const int row = FRowGrid[i];
            if (cxVerticalGrid1->IsRowVisible(row) && !cxVerticalGrid1->Text(row).isEmpty())
                *fields[i] = cxVerticalGrid1->Text(row);
        }
        criterion = std::move(p);
    } else {
        auto t = std::make_unique<TProjectTextCompare>();
        t->SetText(cxTextEdit1->text());
        criterion = std::move(t);
    }
    // The criterion is passed as a plain pointer and stays owned here. That holds because
    // RunListScan returns only after the task has ended.
    RunListScan(FotavexAppl->Project()->GetPath(), false, false, criterion.get());
}

// Searches a folder with its subfolders for *.prj files and runs a TProjectCompareTask on them.
// Matches come into the list through ListTaskProgress while the search is still running. With
// AContinue the errors are handled as emContinue, otherwise in the task's own default way.
void TdlgProjectAdmin::RunListScan(const QString& AFolder, bool AAscending, bool AContinue,
                                   TProjectCompare* ACriterion)
{
    if (FFileListTask || TaskRunning())
        return;
    auto task = std::make_unique<TQLFileListTask>(nullptr, AFolder, QString(), QStringLiteral("*.prj"),
                                                  FileTaskClass<TProjectCompareTask>());
    task->SetIncludeSubDir(true);
    // a stick's trash holds older copies under the same numbers
    task->SetVisibleOnly(true);
    task->SetSortMode(AAscending ? TSortMode::smAscending : TSortMode::smDescending);
    task->SetData(ACriterion);
    {
        // The inner block ends before the error list opens, so TaskRunning is false by then and
        // the dialog can be closed normally.
        TRunningField<TQLFileListTask> running(FFileListTask, task.get());
        RunTask(task.get(), 0, AContinue ? emContinue : task->DefaultErrorMode());
    }
    TdlgErrorList(this).Execute(task.get());
}

// Runs a task to its end within this call, with progress going to ListTaskProgress. ATopLevel is
// the task level whose percentage moves the progress bar; with 0 it is the root task.
void TdlgProjectAdmin::RunTask(TQLTask* ATask, int32_t ATopLevel, TErrorMode AErrorMode)
{
    FTopLevel = ATopLevel;
    ATask->SetDefaultErrorMode(AErrorMode);
    ATask->SetOnProgress([this](TQLCustomTask* ASender, TProgressMode AMode, const QString& AMsg, bool& AAbort) {
        ListTaskProgress(ASender, AMode, AMsg, AAbort);
    });
    // Marks the dialog as busy for exactly the time of the run, also when the task throws.
    TRunningField<TQLTask> running(FRunningTask, ATask);
    try {
        ATask->Execute();
    } catch (const ETerminate&) {
        // The photographer's own abort: the task's result says so, nothing
        // to report.
    } catch (...) {
        // A root that raised past its own handling still leaves the
        // controls usable.
        EnableTaskControls(true);
        pProgress->hide();
        ScreenCursor::SetDefault();
        throw;
    }
}

// bAbort is deliberately not in the list, as it has to work during the task. Buttons that do not
// exist are passed over.
void TdlgProjectAdmin::EnableTaskControls(bool AEnabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{bOK, bCancel, bSearch, bExtended, bDelPreview, bDelete,
                                                      bImportFolder, bProjectImport, AdvPageControl1})
        if (w)
            w->setEnabled(AEnabled);
}

// Called from inside the running task, for the root at level 0 and for its subtasks. Only the root
// locks and frees the controls; subtasks may move the bar or add a row. The answer in AAbort is
// what stops the task.
void TdlgProjectAdmin::ListTaskProgress(TQLCustomTask* ATask, TProgressMode AMode, const QString& AText,
                                        bool& AAbort)
{
    const int level = ATask->Level();
    switch (AMode) {
    case pmStarted:
        if (level == 0) {
            ScreenCursor::Set(Qt::WaitCursor);
            EnableTaskControls(false);
            // The root's start empties the list, so new hits do not mix with those of the last
            // search.
            ClearList();
        }
        if (level == FTopLevel)
            cxProgressBar1->setValue(0);
        break;
    case pmProgress:
        if (level == FTopLevel) {
            // Clamped before rounding, so a value slightly outside 0 to 100 cannot leave the bar's
            // range; 49.6 shows as 50.
            cxProgressBar1->setValue(int(std::lrint(std::clamp(ATask->Percent(), 0.0, 100.0))));
            // Short tasks never show the panel: 2.5 past of an expected 2.8 keeps it hidden, 2.5
            // of 10 shows it. Once shown, it stays until the root finishes.
            if (pProgress->isHidden() && ATask->GetTime(cmPast) > 2.0 && ATask->GetTime(cmTotal) > 3.0)
                pProgress->show();
        }
        break;
    case pmCustom:
        // A hit is added while the compare task still holds its project; AddProjectRow copies all
        // it needs.
        if (auto* compare = dynamic_cast<TProjectCompareTask*>(ATask))
            if (compare->CompareResult() && compare->Project())
                AddProjectRow(compare->Project(), compare->SrcFileName());
        break;
    case pmFinished:
        if (level == 0) {
            EnableTaskControls(true);
            pProgress->hide();
            ScreenCursor::SetDefault();
            // The buttons follow the list's new content, not the state
            // before the task.
            Upd(&TdlgProjectAdmin::updButtons);
        }
        break;
    default:
        break;
    }
    // A turn of the event loop repaints the list; at every report of a
    // scan over thousands of small files that would be most of the time,
    // and a turn every 20 ms keeps the window and Escape just as quick.
    // The text, too, is seen only at a turn, and a new text lays out the
    // panel again.
    if (!FEventTurn.isValid() || FEventTurn.elapsed() >= 20 || (level == 0 && AMode == pmFinished)) {
        lProgress->setText(AText);
        ProcessTaskEvents();
        // Started after the turn, so the 20 ms count from its end and a slow repaint does not
        // cause the next one at once.
        FEventTurn.start();
    }
    // Read after the event turn, so a click on the abort button during that turn already counts
    // for this report.
    AAbort = FAbort;
}

void TdlgProjectAdmin::bAbortClick()
{
    FAbort = true;
}

// Sets the bottom buttons from the page, the selection and the ticks. It changes nothing but the
// buttons, so it can be requested after any change to the list.
void TdlgProjectAdmin::updButtons()
{
    const int page = CurrentPage();
    const bool projectPage = page >= 0 && page <= 2;
    bOK->setVisible(projectPage);
    // Pages that open no project have no OK, and there the other button reads "Schließen", since
    // nothing is cancelled.
    bOK->setEnabled(projectPage && cxTreeList1->selectionModel()->hasSelection() && !TaskRunning());
    bCancel->setText(projectPage ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"));
    pOrderButtons->setVisible(page == 0);
    if (page == 0) {
        bool anyChecked = false;
        // AppendRow fills every column, so the item exists in each row. One ticked order is enough
        // to enable the order buttons.
        for (int r = 0; r < FModel->rowCount() && !anyChecked; ++r)
            anyChecked = FModel->item(r, idxOrder)->checkState() == Qt::Checked;
        for (QPushButton* b : {bOnlineOrder, bCDOrder, bProvide})
            b->setEnabled(anyChecked);
        const bool lab = FotavexAppl->LaborMode();
        // Lab mode offers only "Bereitstellen"; without it, the online and the CD order are
        // offered instead.
        bOnlineOrder->setVisible(!lab);
        bCDOrder->setVisible(!lab);
        bProvide->setVisible(lab);
    }
    for (QPushButton* b : {bDelete, bProjectImport, bProjectExport})
        if (b)
            b->setEnabled(true);
}

void TdlgProjectAdmin::cxTreeList1Click()
{
    // Covers a click on the row that is already selected, where no selectionChanged arrives to
    // refresh the button.
    if (cxTreeList1->currentIndex().isValid() && CurrentPage() <= 2 && !TaskRunning())
        bOK->setEnabled(true);
}

void TdlgProjectAdmin::cxTreeList1DblClick()
{
    const int page = CurrentPage();
    // Left out on the order page, where clicks also serve the tick column; there a project is
    // opened with OK only.
    if ((page == 1 || page == 2) && cxTreeList1->currentIndex().isValid())
        accept();
}

void TdlgProjectAdmin::cxTreeList1SelectionChanged()
{
    Upd(&TdlgProjectAdmin::updButtons);
}

// Lets the user take an order's tick away but not set it. Setting it shows the message and the
// tick is removed again; either way the entry ends up inactive and the settings are saved at once.
void TdlgProjectAdmin::tlcOrderPropertiesEditValueChanged(QStandardItem* AItem)
{
    if (FShouldOrderUpdate || !AItem || AItem->column() != idxOrder)
        return;
    auto* entry = static_cast<TOrderProcess*>(
        FModel->item(AItem->row(), 0)->data(KRoleOrderProcess).value<void*>());
    if (!entry)
        return;
    if (AItem->checkState() == Qt::Checked)
        ShowMessageOK(QStringLiteral("Bestellungen können nur im Hauptprogramm aktiviert werden.\r\n"
                                     "Öffnen Sie dazu diesen Auftrag mit \"OK\".\r\n"
                                     "Prüfen Sie alle Bestelldaten, und aktivieren Sie mit der Taste \"Aktivieren\""));
    {
        // Removing the tick raises itemChanged again; the flag makes that inner call return at
        // once. It is reset through TFinally, so a failed save does not leave the list deaf to
        // later clicks.
        FShouldOrderUpdate = true;
        TFinally reset([this] { FShouldOrderUpdate = false; });
        AItem->setCheckState(Qt::Unchecked);
        entry->SetActive(false);
        FotavexAppl->SettingOrderProcess()->Save();
    }
    Upd(&TdlgProjectAdmin::updButtons);
}

// ------------------------------------------------------------------ opening

void TdlgProjectAdmin::OpenSelectedProject()
{
    const QModelIndex current = cxTreeList1->currentIndex();
    if (!current.isValid())
        return;
    // The number is shown in groups separated by blanks, so they are removed before the project is
    // looked up: "12 345" becomes "12345".
    QString nr = Cell(current.row(), idxNummer);
    nr.remove(QLatin1Char(' '));
    // A file that lost its number is still stored under it: the open names
    // the file and what is wrong with it.
    if (nr.isEmpty())
        nr = QFileInfo(Cell(current.row(), idxFileName)).completeBaseName();
    TProject* project = FotavexAppl->Project();
    // Has to come first, since the base data, the lab settings and the history entry below are all
    // taken from the opened project.
    project->Open(nr);
    project->SetWorkingColorSpaceFileName(FotavexAppl->WorkingColorSpaceFileName());
    project->SetWorkingColorSpace(FotavexAppl->WorkingColorSpace());
    TInputList* input = FotavexAppl->InputList();
    // NewProject is the one way to set the number; it also drops the
    // previous project's correction, which the base data bring back.
    input->NewProject(nr);
    // The groups still belong to the previous project, so the list is emptied and no group stays
    // chosen.
    input->GroupList()->Clear();
    input->SetGroupIndex(-1);
    // A torn base-data file is named once the project is open whole.
    QString baseData;
    // An error here is kept back so the remaining settings are still carried over; otherwise the
    // input list would be left half set for an open project. It is thrown at the very end.
    try {
        input->ReadBaseData(project->FilePath());
    } catch (const Exception& e) {
        baseData = e.Message();
    }
    // Follows NewProject and ReadBaseData, so the values stored in the project are the ones that
    // stand.
    input->SetLabCorrection(project->LabCorrection());
    input->SetLabRetusche(project->LabRetusche());
    input->SetLabFreistellen(project->LabFreistellen());
    input->SetOrderKind(project->OrderKind());
    // Only once the input list belongs to the new project: a histories file
    // that cannot be written must not leave the previous project's groups
    // and poses behind for the next save into this one.
    FotavexAppl->SettingHistories()->Project()->Add(project->FileName());
    // Guarded, so a history that cannot be saved does not stop the opening.
    AppExceptionHandler::Guarded([this] { SaveHistories(); });
    if (!baseData.isEmpty())
        throw Exception(baseData);
}

void TdlgProjectAdmin::SaveHistories()
{
    FotavexAppl->SettingHistories()->Save();
}

// ------------------------------------------------------------------ ordering

void TdlgProjectAdmin::bOnlineOrderClick()
{
    RunOrder(true);
}

void TdlgProjectAdmin::bCDOrderClick()
{
    RunOrder(false);
}

// Both the CD order and "Bereitstellen" take the path that is not online; only the button shown
// differs by mode.
void TdlgProjectAdmin::bProvideClick()
{
    RunOrder(false);
}

// Runs the order with the dialog hidden and the main window minimized, so only the progress dialog
// is seen. Afterwards both come back, the order list is read again for its new status, and the
// computer is shut down only after a full success.
void TdlgProjectAdmin::RunOrder(bool AOnlineMode)
{
    if (TaskRunning())
        return;
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // Taken before minimizing, so a maximized main window comes back maximized.
    const Qt::WindowStates mainState = main ? main->windowState() : Qt::WindowStates();
    TTaskResult result = trNone;
    bool shutDown = false;
    {
        // Declared before the task and its dialog, so it runs after both are gone, also when
        // something throws.
        TFinally restore([&] {
            if (main)
                main->setWindowState(mainState);
            show();
            Upd(&TdlgProjectAdmin::updOrderList);
        });
        hide();
        if (main)
            main->setWindowState((mainState & ~Qt::WindowMaximized & ~Qt::WindowFullScreen) | Qt::WindowMinimized);
        std::unique_ptr<TQLTask> task =
            OnCreateOrderTask ? OnCreateOrderTask(AOnlineMode) : std::make_unique<TOrderTask>(AOnlineMode);
        TdlgShutDownProgress progress(main);
        try {
            progress.Execute(task.get(), 1);
        } catch (const std::exception&) {
            // The task's result tells how the run ended.
        }
        // Copied out because the task ends with this block, while the shutdown is decided after
        // it.
        result = task->TaskResult();
        shutDown = progress.ShutDown();
        if (result != trOK)
            TdlgErrorList(main).Execute(task.get());
    }
    // Stands outside the block, so the windows are restored first. A failed or aborted order
    // leaves the computer on, so its errors can be read.
    if (result == trOK && shutDown && OnShutdown)
        OnShutdown();
}

// ------------------------------------------------------------------ instance

namespace ProjectAdminDLG {
bool Execute(QWidget* AMain, bool AOrderMode)
{
    // One dialog is kept for later calls. QPointer turns null when the main window deletes it as
    // its child, so a dead pointer is never used; another main window gets a new dialog.
    static QPointer<TdlgProjectAdmin> GDialog;
    if (!GDialog || GDialog->parentWidget() != AMain) {
        delete GDialog.data();
        GDialog = new TdlgProjectAdmin(AMain);
    }
    return GDialog->Execute(AOrderMode);
}
}
