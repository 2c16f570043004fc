#pragma once
// The photographer's settings: lab-service defaults, correction step sizes,
// the picture size, the sepia tone with a live preview, how disc orders are
// produced, the text on the back of the prints, the upload server and an
// information page. Everything works on the application's values and a
// working copy of the default order template and is written back only on
// OK; the histories of the output folder and the burner program are the
// exception: they are saved as soon as an entry is chosen.
#include "DLG/FotavexDLG.h"
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TPageControl;
namespace QLib4GraphicBitmapCache {
class TQLBitmapItem;
}
class TQLTrackBar;
class TOrderTemplate;

class TdlgOptionen : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgOptionen(QWidget* AOwner = nullptr);
    ~TdlgOptionen() override;

    // The pickers, replaceable (tests answer them). The file picker gets the
    // filter in the program's "text|mask|..." form, the folder to start in
    // and the name of its settings file; empty: nothing chosen.
    std::function<QString(const QString& AFilter, const QString& AStartFolder, const QString& ASettingsFile)>
        OnChooseFile;
    std::function<QString(const QString& ATitle, const QString& AStartFolder)> OnChooseFolder;

    void updMain() override;
    void updSepiaBars();
    void updSepiaPreview();
    void updInfoPage();
    void updServiceModes();
    void updCorrectionSteps();
    void updMaxPictSize();
    void updBackText();
    void updOrderPage();
    void updUploadServer();

    // The text of the "Hauptspeicher" line for the given byte counts.
    static QString MemoryText(uint64_t ATotal, uint64_t AAvail);
    // The working copy of the default order template while the dialog runs.
    TOrderTemplate* OrderTemplate() const { return FOrderTemplate.get(); }
    QLib4GraphicBitmapCache::TQLBitmapItem* SepiaPreview() const { return FSepiaPreview.get(); }
    const QString& SepiaExample() const { return FSepiaExample; }

    TPageControl* AdvPageControl1 = nullptr;
    // Vorgaben
    QLabel* lLabCorrectionMode = nullptr;
    QLabel* lLabRetuscheMode = nullptr;
    QLabel* lLabFreistellenMode = nullptr;
    QComboBox* cbLabCorrectionMode = nullptr;
    QComboBox* cbLabRetuscheMode = nullptr;
    QComboBox* cbLabFreistellenMode = nullptr;
    QSpinBox* eIntensityDelta = nullptr;
    QSpinBox* eContrastDelta = nullptr;
    QSpinBox* eRedDelta = nullptr;
    QSpinBox* eGreenDelta = nullptr;
    QSpinBox* eBlueDelta = nullptr;
    QSpinBox* eSaturationDelta = nullptr;
    QComboBox* cbMaxPictSize = nullptr;
    // Braunton
    TQLTrackBar* tbSepiaMaster = nullptr;
    TQLTrackBar* tbSepiaRed = nullptr;
    TQLTrackBar* tbSepiaGreen = nullptr;
    TQLTrackBar* tbSepiaBlue = nullptr;
    QPushButton* bSepiaReset = nullptr;
    QPushButton* bOpenExamplePict = nullptr;
    QWidget* pbSepiaPreview = nullptr;
    // Bestellvorgang
    QGroupBox* gbOrderMode = nullptr;
    QRadioButton* rbOrderModeIntern = nullptr;
    QRadioButton* rbOrderModeExtern = nullptr;
    QGroupBox* gbOrderIMAP = nullptr;
    QComboBox* cbOrderRecorder = nullptr;
    QGroupBox* gbOrderOutputFolder = nullptr;
    QComboBox* cbExternFolder = nullptr;
    QPushButton* bExternFolder = nullptr;
    QGroupBox* gbOrderExtern = nullptr;
    QCheckBox* cbExternEnabled = nullptr;
    QLabel* lExternCommand = nullptr;
    QComboBox* cbExternCommand = nullptr;
    QPushButton* bExternCommand = nullptr;
    QLabel* lExternParameter = nullptr;
    QLineEdit* eExternParameter = nullptr;
    // Rückseitentext
    QRadioButton* rbBackTextNone = nullptr;
    QRadioButton* rbBackTextOriginalFileName = nullptr;
    QRadioButton* rbBackTextCopyRightText = nullptr;
    QLineEdit* eBackTextCopyRightText = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    // Server
    QLineEdit* eUploadServer = nullptr;
    QLineEdit* eUploadUser = nullptr;
    QPushButton* bSetUploadStandard = nullptr;
    // Info
    QLabel* lArbeitsfarbraum = nullptr;
    QLabel* lMonitorprofil = nullptr;
    QLabel* lDataPath = nullptr;
    QLabel* lProductDefinition = nullptr;
    QLabel* lSystem = nullptr;
    QLabel* lMemory = nullptr;
    QLabel* lProgramVersion = nullptr;
    QLabel* lProgramMode = nullptr;

    // The text of the entry that clears the program.
    static QString NoProgramText() { return QStringLiteral("[ kein Programm aufrufen ]"); }

protected:
    void InitDialog() override;
    void ApplyDialog() override;
    void FinishDialog() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildPageVorgaben(QWidget* APage);
    void BuildPageBraunton(QWidget* APage);
    void BuildPageBestellvorgang(QWidget* APage);
    void BuildPageRueckseitentext(QWidget* APage);
    void BuildPageServer(QWidget* APage);
    void BuildPageInfo(QWidget* APage);
    void ReloadSepiaPreview();
    void PaintSepiaPreview(QPainter& APainter);
    void tbSepiaChanged();
    void bSepiaResetClick();
    void bOpenExamplePictClick();
    void SpeedButton1Click();
    void rbBackTextClick();
    void bSetUploadStandardClick();
    void rbOrderModeClick(bool AExtern);
    void cbOrderRecorderChanged();
    void cbExternFolderChanged();
    void bExternFolderClick();
    void cbExternEnabledClick();
    void cbExternCommandChanged();
    void bExternCommandClick();
    void eExternParameterChanged();
    void SetExternFolder(const QString& AFolder);
    void SetExternCommand(const QString& ACommand);
    QString ChooseFile(const QString& AFilter, const QString& AStartFolder, const QString& ASettingsFile);
    QString ChooseFolder(const QString& ATitle, const QString& AStartFolder);

    QString FSepiaExample;
    std::unique_ptr<QLib4GraphicBitmapCache::TQLBitmapItem> FSepiaPreview;
    std::unique_ptr<TOrderTemplate> FOrderTemplate;
    QButtonGroup* FBackTextGroup = nullptr;
};

namespace OptionenDLG {
// Runs the settings dialog over AOwner.
void Execute(QWidget* AOwner);
}
