#pragma once
// The order wizard: how orders leave the computer on discs (burned by the
// program or written into a folder for an external burning program) and
// what happens with the order sheet. It edits the default order template
// through a working copy: only OK writes the copy back and saves the template
// list, so "Abbrechen" leaves the template as it was. The folder and program
// histories are a convenience shared with other windows and are saved at
// every change, whatever the wizard's outcome.
//
// "Weiter" and OK stay disabled while the page's rule fails; no message is
// shown for that.
#include "DLG/FXAssistantDLG.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TOrderTemplate;

class TdlgOrderAssistant : public TdlgFXAssistant {
    Q_OBJECT
public:
    // The program entry that stands for no program.
    static QString NoProgramEntry();

    explicit TdlgOrderAssistant(QWidget* AOwner = nullptr);
    ~TdlgOrderAssistant() override;

    TOrderTemplate* OrderTemplate() const { return FOrderTemplate.get(); }

    void InitDialog() override;
    void ApplyDialog() override;
    void updPage() override;
    void updButtons() override;
    int GetPrevPageIndex() override;
    int GetNextPageIndex() override;
    int GetFirstPageIndex() override;
    int GetLastPageIndex() override;

    // The page rules behind "Weiter" (pages 0 to 2) and OK (page 3).
    bool PageComplete(int AIndex) const;

    // Handlers of the controls; tests call the two browsers' results.
    void ExternFolderChosen(const QString& AFolder);
    void ExternCommandChosen(const QString& AFile);

    // page 0
    QGroupBox* gbMode = nullptr;
    QRadioButton* rbModeIntern = nullptr;
    QRadioButton* rbModeExtern = nullptr;
    // page 1
    QComboBox* cbRecorder = nullptr;
    // page 2
    QComboBox* cbExternFolder = nullptr;
    QPushButton* bExternFolder = nullptr;
    QCheckBox* cbExternEnabled = nullptr;
    QComboBox* cbExternCommand = nullptr;
    QPushButton* bExternCommand = nullptr;
    QLineEdit* eExternParameter = nullptr;
    QLabel* lExternNote = nullptr;
    // page 3
    QCheckBox* cbPreviewEnabled = nullptr;
    QCheckBox* cbPrinterEnabled = nullptr;
    QComboBox* cbPrinterDevice = nullptr;
    QCheckBox* cbPDFEnabled = nullptr;
    QComboBox* cbPDFFolder = nullptr;

    // Chooses a folder / a program; empty when cancelled. Tests replace them.
    std::function<QString(const QString& ATitle, const QString& AStart)> OnBrowseFolder;
    std::function<QString(const QString& AStart)> OnBrowseProgram;

private:
    void updPage0();
    void updPage1();
    void updPage2();
    void updPage3();
    void SaveHistories();

    std::unique_ptr<TOrderTemplate> FOrderTemplate;
};
