#pragma once
// "Bilder Hinzufügen": how the photographer brings pictures into the
// selection: single files, a whole folder, or (for card jobs) watching a hot
// folder with its archive. The hot-folder choice and its two folders are
// shown only in barcode mode; the chosen folders are kept in the user
// settings.
#include "DLG/FotavexDLG.h"
#include <functional>

class QComboBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace BilderHinzufuegenDLG {
enum TSourceTyp { stNone, stFile, stFolder, stHotFolder };
}

class TdlgBilderHinzufuegen : public TdlgFotavex {
    Q_OBJECT
public:
    using TSourceTyp = BilderHinzufuegenDLG::TSourceTyp;

    explicit TdlgBilderHinzufuegen(QWidget* AOwner = nullptr);
    ~TdlgBilderHinzufuegen() override;

    // Runs the dialog; true on OK, SourceTyp then holds the choice.
    bool Execute(bool ABarcodeMode);
    TSourceTyp SourceTyp() const { return FSourceTyp; }
    bool BarcodeMode() const { return FBarcodeMode; }

    void InitDialog() override;
    void ApplyDialog() override;
    bool CheckDialog() override;

    // Asked by the folder buttons; by default the platform's folder chooser.
    std::function<QString(const QString& ATitle, const QString& AStartFolder)> OnChooseFolder;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* rbDatei = nullptr;
    QRadioButton* rbOrdner = nullptr;
    QRadioButton* rbHotfolder = nullptr;
    QWidget* pHotFolder = nullptr;
    QComboBox* cbHotfolder = nullptr;
    QToolButton* bHotfolder = nullptr;
    QComboBox* cbArchiv = nullptr;
    QToolButton* bArchiv = nullptr;

private:
    void RadioClick();
    void ChooseInto(QComboBox* ACombo, const QString& ATitle);

    bool FBarcodeMode = false;
    TSourceTyp FSourceTyp = BilderHinzufuegenDLG::stNone;
};

// The program's one instance.
TdlgBilderHinzufuegen* dlgBilderHinzufuegen();
