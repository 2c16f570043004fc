#pragma once
// The project administration: find a project and open it, withdraw or send
// the waiting orders, delete old projects, import projects from a foreign
// folder and export own ones.
//
// Every list is filled by a task tree run on the main thread inside the
// dialog, with the dialog's own progress panel: the tree reports through
// ListTaskProgress, which processes pending events at every report, so the
// window keeps answering and "Abbrechen", Escape and the close box reach the
// running task as an abort. Only one task runs at a time; the buttons that
// start one do nothing while another runs, and the close box only asks for
// the abort (a task must never lose the window it reports to).
//
// The modal loop is the dialog's own and not QDialog::exec, because the
// order run hides the dialog, and hiding would end exec.
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/RTL/RtlDateTime.h"
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QEventLoop;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TPageControl;
class TPropertyGrid;
class TProject;
class TOrderProcess;
class TProjectSortProxy;
class TQLFileListTask;
class TProjectCompare;
class TProjectListDeleteTask;
class TProjectListImportTask;
class TProjectListExportTask;

enum class TDelDateMode { ddmAge, ddmDate };
enum class TDelAgeMode { damDays, damWeeks, damMonths, damYears };

class TdlgProjectAdmin : public QDialog, public TQLUpdateOwner<TdlgProjectAdmin> {
    Q_OBJECT
public:
    explicit TdlgProjectAdmin(QWidget* AOwner = nullptr);
    ~TdlgProjectAdmin() override;

    // Runs the dialog; true when it closed with OK and the focused row's
    // project is open in the application's project.
    bool Execute(bool AOrderMode);

    // The order run's task (a TOrderTask unless a test replaces it) and the
    // power-off request after a run that ended well with the box ticked.
    std::function<std::unique_ptr<TQLTask>(bool AOnlineMode)> OnCreateOrderTask;
    std::function<bool()> OnShutdown;
    // The folder picker; empty when nothing was chosen.
    std::function<QString(const QString& ATitle, const QString& AStartFolder)> OnChooseFolder;

    // The deletion limit AAge units before AToday.
    static TDateTime GetDelDate(int32_t AAge, TDelAgeMode AMode, TDateTime AToday);
    static TDateTime GetDelDate(int32_t AAge, TDelAgeMode AMode);
    // The largest age in AMode units whose limit is not before AOldest.
    static int32_t MaxDelAge(TDelAgeMode AMode, const QDate& AToday, const QDate& AOldest);
    // Compares two values of a column the way the list sorts them.
    static int CompareColumn(int AColumn, const QString& A, const QString& B);

    // Column indices of the list.
    static constexpr int idxNummer = 0, idxPictureCount = 1, idxName1 = 2, idxName2 = 3, idxStrasse = 4,
                         idxPLZ = 5, idxOrt = 6, idxOrder = 7, idxOrderState = 8, idxOrderDate = 9,
                         idxExport = 10, idxImport = 11, idxFileName = 12, ColumnCount = 13;

    // Refresh steps, in run order.
    void updOrderList();
    void updLastUsedList();
    void updSearchPage();
    void updDeletePage();
    void updDeleteControls();
    void updImportPage();
    void updImportFolders();
    void updImportList();
    void updExportPage();
    void updExportFolders();
    void updExportList();
    void updButtons();

    void SetImportPath(const QString& APath);
    void SetExportPath(const QString& APath);

    // True while a scan, deletion, import or export runs in the dialog.
    bool TaskRunning() const;
    int RowCount() const;
    // The text of a cell in the list's shown order.
    QString Cell(int ARow, int AColumn) const;
    // The file names of the selected rows, in selection order.
    QStringList SelectedFileNames() const;
    TDateTime DelDate() const { return FDelDate; }
    int32_t DelAge() const { return FDelAge; }
    TDelAgeMode DelAgeMode() const { return FDelAgeMode; }
    const QString& ImportPath() const { return FImportPath; }
    const QString& ExportPath() const { return FExportPath; }

    // --- handlers
    void FormKeyDown(int& AKey);
    void dxPageControl1Change();
    void cxTreeList1Click();
    void cxTreeList1DblClick();
    void cxTreeList1SelectionChanged();
    void bAbortClick();
    void bSearchClick();
    void bExtendedClick();
    void bOnlineOrderClick();
    void bCDOrderClick();
    void bProvideClick();
    void tlcOrderPropertiesEditValueChanged(QStandardItem* AItem);
    void bDelPreviewClick();
    void bDeleteClick();
    void eDelAgePropertiesEditValueChanged();
    void cbDelAgeModePropertiesChange();
    void eDelDatePropertiesChange();
    void bImportFolderClick();
    void cbProjectImportFolderPropertiesEditValueChanged();
    void bProjectImportClick();
    void bExportFolderClick();
    void cbProjectExportFolderPropertiesEditValueChanged();
    void bProjectExportClick();

    // Progress handler of every task run in the dialog.
    void ListTaskProgress(TQLCustomTask* ATask, TProgressMode AMode, const QString& AText, bool& AAbort);

    // --- components
    QWidget* pCaption = nullptr;
    TPageControl* AdvPageControl1 = nullptr;
    QWidget* tsOrder = nullptr;
    QWidget* tsLastUsed = nullptr;
    QWidget* tsSearch = nullptr;
    QWidget* tsDelete = nullptr;
    QWidget* tsImport = nullptr;
    QWidget* tsExport = nullptr;
    QLabel* Label8 = nullptr;
    QStackedWidget* dxPageControl2 = nullptr;
    QWidget* tsSearchSingle = nullptr;
    QWidget* tsSearchExtended = nullptr;
    QLineEdit* cxTextEdit1 = nullptr;
    TPropertyGrid* cxVerticalGrid1 = nullptr;
    QPushButton* bSearch = nullptr;
    QPushButton* bExtended = nullptr;
    // Löschen
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* eDelAge = nullptr;
    QComboBox* cbDelAgeMode = nullptr;
    QDateEdit* eDelDate = nullptr;
    QPushButton* bDelPreview = nullptr;
    QPushButton* bDelete = nullptr;
    // Import
    QLabel* Label6 = nullptr;
    QComboBox* cbProjectImportFolder = nullptr;
    QPushButton* bImportFolder = nullptr;
    QPushButton* bProjectImport = nullptr;
    // Export
    QLabel* Label7 = nullptr;
    QComboBox* cbProjectExportFolder = nullptr;
    QPushButton* bExportFolder = nullptr;
    QPushButton* bProjectExport = nullptr;

    QTreeView* cxTreeList1 = nullptr;
    QStandardItemModel* FModel = nullptr;
    TProjectSortProxy* FSort = nullptr;

    QWidget* pBottom = nullptr;
    QWidget* pOrderButtons = nullptr;
    QPushButton* bOnlineOrder = nullptr;
    QPushButton* bCDOrder = nullptr;
    QPushButton* bProvide = nullptr;
    QWidget* pProgress = nullptr;
    QProgressBar* cxProgressBar1 = nullptr;
    QLabel* lProgress = nullptr;
    QPushButton* bAbort = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

    void done(int AResult) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void BuildPages();
    void BuildBottom();
    // The deletion, import and export pages.
    void BuildMaintenancePages();
    void PrepareDialog();
    void OpenSelectedProject();
    void RunOrder(bool AOnlineMode);
    // Visible extra columns and caption height of a page step.
    void SetPageColumns(bool AOrderColumns, int AHeight, bool AMultiSelect);
    void ClearList();
    void AddProjectRow(TProject* AProject, const QString& AFileName);
    void AddOrderRow(TProject* AProject, const QString& AFileName, TOrderProcess* AOrderProcess);
    void AppendRow(const QStringList& AValues, TOrderProcess* AOrderProcess);
    // Runs a list scan over AFolder with ACriterion (null: every project).
    void RunListScan(const QString& AFolder, bool AAscending, bool AContinue, TProjectCompare* ACriterion);
    void EnableTaskControls(bool AEnabled);
    // Mode of every task started: abort cleared, top level, handler, errors.
    void RunTask(TQLTask* ATask, int32_t ATopLevel, TErrorMode AErrorMode);
    void SaveHistories();
    void SortClicked(int AColumn);
    int CurrentPage() const;

    bool FShouldOrderUpdate = false;
    bool FOrderMode = false;
    bool FAbort = false;
    int32_t FTopLevel = 0;
    bool FExtendedSearch = false;
    TDelDateMode FDelDateMode = TDelDateMode::ddmAge;
    TDateTime FDelDate = 0;
    int32_t FDelAge = 6;
    TDelAgeMode FDelAgeMode = TDelAgeMode::damMonths;
    QString FImportPath;
    QString FExportPath;
    TQLFileListTask* FFileListTask = nullptr;
    TProjectListDeleteTask* FProjectListDeleteTask = nullptr;
    TProjectListImportTask* FProjectListImportTask = nullptr;
    TProjectListExportTask* FProjectListExportTask = nullptr;
    // Any task the dialog runs (also the ones above) while it runs.
    TQLTask* FRunningTask = nullptr;

    QEventLoop* FLoop = nullptr;
    QElapsedTimer FEventTurn;
    int FRowGrid[7] = {};
};

namespace ProjectAdminDLG {
// The program's one administration dialog, made on first use as a child of
// AMain and reused; runs it.
bool Execute(QWidget* AMain, bool AOrderMode);
}
