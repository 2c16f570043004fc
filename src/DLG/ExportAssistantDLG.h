#pragma once
// "Extern bearbeiten.": the wizard in which the photographer picks and edits
// an export template before pictures go to an external editor (which
// pictures, the filters, whether corrections and crop frames are burnt in,
// the exchange folder, the program and when it runs).
//
// It works on a copy of the application's template list; only OK (or
// "Direkt Starten") writes the list back and saves its file, so Cancel
// leaves the file untouched. The folder and program boxes set the working
// template as the photographer types, but a history entry (and the save of
// the histories file) waits for the value to be committed: Enter, leaving
// the box, "Weiter", OK or a "Durchsuchen..." choice. Otherwise every
// keystroke of "/home/x" would be remembered as "/", "/h", ...
#include "DLG/FXAssistantDLG.h"
#include "Data/SelConst.h"
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStandardItemModel;
class QTreeView;
class TExportTemplate;
class TExportTemplateList;
class TSelPictList;

class TdlgExportAssistant : public TdlgFXAssistant {
    Q_OBJECT
public:
    using TViewState = SelConst::TViewState;
    enum TPage { pgTemplate = 0, pgSelection, pgFilter, pgPrepare, pgOutputFolder, pgExecute };

    explicit TdlgExportAssistant(QWidget* AOwner = nullptr);
    ~TdlgExportAssistant() override;

    // Where the wizard is opened: the selection page (vs_Input) or the
    // project check page (vs_Edit).
    TViewState ViewState() const { return FViewState; }
    void SetViewState(TViewState AValue);
    // Whether the two preparation choices are offered.
    bool EnabledCorrection() const { return FEnabledCorrection; }
    void SetEnabledCorrection(bool AValue) { FEnabledCorrection = AValue; }
    bool EnabledClipping() const { return FEnabledClipping; }
    void SetEnabledClipping(bool AValue) { FEnabledClipping = AValue; }
    // After OK: the chosen template in the application's list.
    TExportTemplate* ExportTemplate() const { return FExportTemplate; }

    // The working copies, for the pages and for tests.
    TExportTemplateList* TempExportTemplateList() const { return FTempExportTemplateList.get(); }
    TExportTemplate* TempExportTemplate() const { return FTempExportTemplate.get(); }
    TExportTemplate* CurExportTemplate() const { return FCurExportTemplate; }

    // Whether one picture is meant (selection page, current picture).
    bool OnePicture() const;
    // The explanation of the preparation page and the text of lLabel04.
    QStringList PrepareLines() const;
    QString PrepareLabel() const;

    void InitDialog() override;
    void ApplyDialog() override;
    void FinishDialog() override;
    void updPage() override;
    bool IsPageVisible(int AIndex) override;

    // Page 1
    QTreeView* tlExportTemplateList = nullptr;
    QPushButton* bImmediateStart = nullptr;
    QPushButton* bRename = nullptr;
    QPushButton* bNew = nullptr;
    QPushButton* bAsStandard = nullptr;
    QPushButton* bDelete = nullptr;
    QPushButton* bMoveUp = nullptr;
    QPushButton* bMoveDown = nullptr;
    // Page 2
    QGroupBox* gbSelection = nullptr;
    QRadioButton* rbSelectionCurrent = nullptr;
    QRadioButton* rbSelectionMarked = nullptr;
    QRadioButton* rbSelectionFilter = nullptr;
    // Page 3
    QLineEdit* eGroupFilterInclude = nullptr;
    QLineEdit* eGroupFilterExclude = nullptr;
    QLineEdit* ePoseFilterInclude = nullptr;
    QLineEdit* ePoseFilterExclude = nullptr;
    // Page 4
    QLabel* lLabel04 = nullptr;
    QCheckBox* cbCorrection = nullptr;
    QCheckBox* cbClipping = nullptr;
    // Page 5
    QComboBox* cbOutputFolder = nullptr;
    QPushButton* bOutputFolder = nullptr;
    QLabel* lOutputFolder = nullptr;
    // Page 6
    QComboBox* cbExecuteMode = nullptr;
    QComboBox* cbExecuteCommand = nullptr;
    QPushButton* bExecuteCommand = nullptr;
    QLineEdit* eExecuteParameter = nullptr;

    // Folder and program choosers; tests replace them. Empty: no choice.
    std::function<QString(const QString& ATitle, const QString& AStartFolder)> OnChooseFolder;
    std::function<QString(const QString& AStartFolder)> OnChooseProgram;

    // The whole "Extern bearbeiten" of a page: the wizard until a template
    // makes an export task (an invalid template or an empty choice shows its
    // error and opens the wizard again), then the task in the progress
    // dialog and its errors in the error list. AMarkPictures runs after OK,
    // before the task is made: it marks the pictures the page means as
    // temporarily selected; what it raises ends the export. True when an
    // export ran: the caller then renders its pictures anew.
    struct TEditExternRequest {
        TViewState ViewState = TViewState::vs_Input;
        TSelPictList* SelPictList = nullptr;
        bool EnabledCorrection = true;
        std::function<void()> MarkPictures;
    };
    static bool EditExtern(const TEditExternRequest& ARequest);

private:
    void BuildTemplatePage();
    void BuildSelectionPage();
    void BuildFilterPage();
    void BuildPreparePage();
    void BuildOutputFolderPage();
    void BuildExecutePage();

    void updTemplatePage();
    void updTemplateButtons();
    void updSelectionPage();
    void updFilterPage();
    void updPreparePage();
    void updOutputFolderPage();
    void updOutputFolderState();
    void updExecutePage();

    void FillTemplateList();
    void SetCurrent(TExportTemplate* ATemplate);
    int CurIndex() const;
    void EditCurrentName();
    void TemplateRenamed(int ARow, const QString& AName);

    void bImmediateStartClick();
    void bNewClick();
    void bAsStandardClick();
    void bDeleteClick();
    void bMoveClick(int ADelta);

    void SelectionClicked(int ATag);
    void FilterEdited(int ATag, const QString& AText);
    void PrepareToggled(int ATag, bool AChecked);

    void OutputFolderTyped(const QString& AText);
    void CommitOutputFolder();
    void bOutputFolderClick();
    void ExecuteModeChosen(int AIndex);
    void ExecuteCommandTyped(const QString& AText);
    void CommitExecuteCommand();
    void bExecuteCommandClick();
    void ExecuteParameterEdited(const QString& AText);

    QString ChooseFolder(const QString& ATitle, const QString& AStartFolder);
    QString ChooseProgram(const QString& AStartFolder);
    static void SaveHistories();

    void NextClicked();
    void bOKClick() override;

    TViewState FViewState = TViewState::vs_None;
    bool FEnabledCorrection = false;
    bool FEnabledClipping = false;
    std::unique_ptr<TExportTemplateList> FTempExportTemplateList;
    std::unique_ptr<TExportTemplate> FTempExportTemplate;
    TExportTemplate* FCurExportTemplate = nullptr;
    TExportTemplate* FExportTemplate = nullptr;
    QStandardItemModel* FTemplateModel = nullptr;
    QButtonGroup* FSelectionGroup = nullptr;
    bool FFillingList = false;
    // A typed value not yet taken into its history.
    bool FOutputFolderPending = false;
    bool FExecuteCommandPending = false;
};

// The program's one instance.
TdlgExportAssistant* dlgExportAssistant();
