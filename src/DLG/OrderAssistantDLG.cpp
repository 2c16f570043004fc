/*
 * Leads through the disc method, the recorder or output folder, and the order sheet, with one
 * template object holding the choices. Control handlers write a change into that template and then
 * ask for a refresh; the updPage methods read it back into the current page's controls, and
 * updButtons derives the buttons from PageComplete. Filling runs with the controls' signals
 * blocked, or half-filled controls would be written back as choices. The mode decides the path:
 * pages 0, 1, 3 for burning here, pages 0, 2, 3 for an external program. InitDialog must run
 * before the first edit, as it overwrites the template.
 */
#include "DLG/OrderAssistantDLG.h"
#include "DLG/FileDLG.h"

#include "Platform/AppExceptionHandler.h"
#include "Platform/SpecialFolders.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "QLib/RTL/RtlStreams.h"
#include "Settings/FotavexApplication.h"
#include "Settings/OrderTemplate.h"
#include "Settings/SettingHistories.h"
#include "Platform/QtFileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using AppExceptionHandler::Guarded;

namespace {
// The global application object has to exist before the dialog is filled, applied or refreshed.
TFotavexApplication& Appl() { return *FotavexAppl; }

// Copies by saving into memory and loading again, so exactly what Save writes and Load reads is
// carried over. The position goes back to 0 in between because saving leaves it behind the written
// data.
void CopyTemplate(TOrderTemplate* ASource, TOrderTemplate* ADest)
{
    TMemoryStream Stream;
    ASource->Save(&Stream);
    Stream.SetPosition(0);
    ADest->Load(&Stream);
}

// Fills a history combo box with AHistory and, when missing, ACurrent; the
// text becomes ACurrent.
void FillHistory(QComboBox* ABox, const TFXHistory* AHistory, const QString& ACurrent, const QString& AFirst = {})
{
    // Clearing and filling change the current text several times; unblocked, those passing texts
    // would reach the change handlers and end up in the template.
    const QSignalBlocker Block(ABox);
    ABox->clear();
    if (!AFirst.isEmpty())
        ABox->addItem(AFirst);
    for (int i = 0; AHistory && i < AHistory->Count(); ++i)
        ABox->addItem(AHistory->Items(i));
    // The program box is not editable and can only show an entry it holds, so a current value
    // missing from the history has to be added before it is selected.
    if (!ACurrent.isEmpty() && ABox->findText(ACurrent, Qt::MatchFixedString) < 0)
        ABox->addItem(ACurrent);
    ABox->setCurrentText(ACurrent);
}

// Gives folders one spelling: "D:/Out" becomes "D:/Out/", and "D:/Out/" stays as it is. An empty
// text stays empty, since a lone slash would mean the root folder.
QString WithSlash(QString AFolder)
{
    if (!AFolder.isEmpty() && !AFolder.endsWith(u'/'))
        AFolder += u'/';
    return AFolder;
}
}

// The text is both shown and compared: the handler of cbExternCommand turns it back into an empty
// command, so it must never be stored as a program path.
QString TdlgOrderAssistant::NoProgramEntry() { return QStringLiteral("[ kein Programm aufrufen ]"); }

// Builds the pages once and connects the controls; the values come later through InitDialog and
// updPage. The order of the AddPage calls fixes the page numbers 0 to 3 that PageComplete, updPage
// and the navigation methods switch on, so a page inserted here means changing them all.
TdlgOrderAssistant::TdlgOrderAssistant(QWidget* AOwner)
    : TdlgFXAssistant(AOwner)
    , FOrderTemplate(std::make_unique<TOrderTemplate>())
{
    setObjectName(QStringLiteral("dlgOrderAssistant"));
    setWindowTitle(QStringLiteral("Laborbestellung"));

    // page 0: the method
    auto* P0 = new QWidget;
    auto* L0 = new QVBoxLayout(P0);
    L0->setContentsMargins(70, 12, 12, 12);
    gbMode = new QGroupBox(QStringLiteral("Auswahl"), P0);
    auto* M = new QVBoxLayout(gbMode);
    rbModeIntern = new QRadioButton(QStringLiteral("direkt auf CD brennen"), gbMode);
    rbModeIntern->setObjectName(QStringLiteral("rbModeIntern"));
    rbModeExtern = new QRadioButton(QStringLiteral("für externes Brennprogramm in einem Verzeichnis bereitstellen"), gbMode);
    rbModeExtern->setObjectName(QStringLiteral("rbModeExtern"));
    M->addWidget(rbModeIntern);
    M->addWidget(rbModeExtern);
    L0->addWidget(gbMode);
    L0->addStretch(1);
    AddPage(QStringLiteral("Bestellmethode"), P0);

    // page 1: the recorder
    auto* P1 = new QWidget;
    auto* L1 = new QFormLayout(P1);
    L1->setContentsMargins(70, 12, 12, 12);
    cbRecorder = new QComboBox(P1);
    cbRecorder->setObjectName(QStringLiteral("cbRecorder"));
    cbRecorder->setEditable(false);
    L1->addRow(QStringLiteral("Rekorder"), cbRecorder);
    AddPage(QStringLiteral("Interne CR-R Brennroutine"), P1);

    // page 2: folder and external program
    auto* P2 = new QWidget;
    auto* L2 = new QVBoxLayout(P2);
    L2->setContentsMargins(70, 12, 12, 12);
    auto* FolderRow = new QHBoxLayout;
    auto* FolderLabel = new QLabel(QStringLiteral("Ausgabeordner"), P2);
    cbExternFolder = new QComboBox(P2);
    cbExternFolder->setObjectName(QStringLiteral("cbExternFolder"));
    // Editable, so a path can be typed; that is why this box needs separate handlers for typing
    // and for a finished entry.
    cbExternFolder->setEditable(true);
    bExternFolder = new QPushButton(QStringLiteral("Durchsuchen..."), P2);
    bExternFolder->setObjectName(QStringLiteral("bExternFolder"));
    FolderRow->addWidget(FolderLabel);
    FolderRow->addWidget(cbExternFolder, 1);
    FolderRow->addWidget(bExternFolder);
    L2->addLayout(FolderRow);
    cbExternEnabled = new QCheckBox(QStringLiteral("CD Brenn Programm aufrufen"), P2);
    cbExternEnabled->setObjectName(QStringLiteral("cbExternEnabled"));
    L2->addWidget(cbExternEnabled);
    auto* ProgramRow = new QHBoxLayout;
    auto* ProgramLabel = new QLabel(QStringLiteral("Programm"), P2);
    cbExternCommand = new QComboBox(P2);
    cbExternCommand->setObjectName(QStringLiteral("cbExternCommand"));
    bExternCommand = new QPushButton(QStringLiteral("Durchsuchen..."), P2);
    bExternCommand->setObjectName(QStringLiteral("bExternCommand"));
    ProgramRow->addWidget(ProgramLabel);
    ProgramRow->addWidget(cbExternCommand, 1);
    ProgramRow->addWidget(bExternCommand);
    L2->addLayout(ProgramRow);
    auto* ParamRow = new QHBoxLayout;
    ParamRow->addWidget(new QLabel(QStringLiteral("Parameter"), P2));
    eExternParameter = new QLineEdit(P2);
    eExternParameter->setObjectName(QStringLiteral("eExternParameter"));
    ParamRow->addWidget(eExternParameter, 1);
    L2->addLayout(ParamRow);
    lExternNote = new QLabel(
        QStringLiteral("Der Ausdruck \"%Ordner%\" wird durch den Pfad des zu brennenden Ordners ersetzt."), P2);
    lExternNote->setWordWrap(true);
    L2->addWidget(lExternNote);
    L2->addStretch(1);
    AddPage(QStringLiteral("CD-R mit externem Programm beschreiben"), P2);

    // page 3: the order sheet
    auto* P3 = new QWidget;
    auto* L3 = new QVBoxLayout(P3);
    L3->setContentsMargins(70, 12, 12, 12);
    cbPreviewEnabled = new QCheckBox(QStringLiteral("Bestellschein als Vorschau anzeigen"), P3);
    cbPreviewEnabled->setObjectName(QStringLiteral("cbPreviewEnabled"));
    cbPrinterEnabled = new QCheckBox(QStringLiteral("Bestellschein drucken"), P3);
    cbPrinterEnabled->setObjectName(QStringLiteral("cbPrinterEnabled"));
    auto* PrinterRow = new QHBoxLayout;
    PrinterRow->addWidget(new QLabel(QStringLiteral("Drucker"), P3));
    cbPrinterDevice = new QComboBox(P3);
    cbPrinterDevice->setObjectName(QStringLiteral("cbPrinterDevice"));
    PrinterRow->addWidget(cbPrinterDevice, 1);
    // The PDF copy is kept in the template but not offered.
    cbPDFEnabled = new QCheckBox(QStringLiteral("Bestellschein als PDF-Datei speichern"), P3);
    cbPDFEnabled->setObjectName(QStringLiteral("cbPDFEnabled"));
    cbPDFEnabled->hide();
    cbPDFFolder = new QComboBox(P3);
    cbPDFFolder->setObjectName(QStringLiteral("cbPDFFolder"));
    cbPDFFolder->setToolTip(QStringLiteral("Ausgabeordner"));
    cbPDFFolder->hide();
    L3->addWidget(cbPreviewEnabled);
    L3->addWidget(cbPrinterEnabled);
    L3->addLayout(PrinterRow);
    L3->addWidget(cbPDFEnabled);
    L3->addWidget(cbPDFFolder);
    L3->addStretch(1);
    AddPage(QStringLiteral("Bestellschein"), P3);

    // The default pickers are set here and can be replaced after construction. The click handlers
    // also accept an empty function and treat it like a cancelled choice.
    OnBrowseFolder = [this](const QString& ATitle, const QString& AStart) {
        return QtFileDialog::ExistingDirectory(this, ATitle, AStart);
    };
    OnBrowseProgram = [this](const QString& AStart) {
        return FileDLG::ChooseFile(FileDLG::ProgramFilter(), AStart, FileDLG::FileOpenSettingsFile());
    };

    // Wraps a handler for connect: the signal's arguments are dropped, the work is skipped while
    // IsUpdating reports a refresh, and otherwise it runs inside Guarded. AWork is captured by
    // copy because the connection outlives the constructor.
    const auto Guard = [this](auto AWork) {
        return [this, AWork](auto&&...) {
            if (!IsUpdating())
                Guarded(AWork);
        };
    };
    // Switching the mode toggles both radio buttons, one off and one on. Testing isChecked lets
    // just the newly chosen one act, so the mode is set once per switch.
    connect(rbModeIntern, &QRadioButton::toggled, this, Guard([this] {
                if (rbModeIntern->isChecked()) {
                    FOrderTemplate->SetMode(OrderTemplate::omIntern);
                    Upd(&TdlgOrderAssistant::updPage);
                }
            }));
    connect(rbModeExtern, &QRadioButton::toggled, this, Guard([this] {
                if (rbModeExtern->isChecked()) {
                    FOrderTemplate->SetMode(OrderTemplate::omExtern);
                    Upd(&TdlgOrderAssistant::updPage);
                }
            }));
    connect(cbRecorder, &QComboBox::currentTextChanged, this, Guard([this] {
                FOrderTemplate->SetInternDevice(cbRecorder->currentText());
                Upd(&TdlgOrderAssistant::updPage);
            }));
    // Typing only changes the folder; a chosen or finished entry goes into
    // the history, so half-typed paths never do.
    connect(cbExternFolder, &QComboBox::currentTextChanged, this, Guard([this] {
                // Slashes are unified already, but the closing slash waits for ExternFolderChosen.
                // Only the buttons are refreshed, because updPage would refill this very box while
                // the user is typing in it.
                FOrderTemplate->SetExternFolder(QDir::fromNativeSeparators(cbExternFolder->currentText().trimmed()));
                Upd(&TdlgFotavex::updButtons);
            }));
    connect(cbExternFolder, &QComboBox::activated, this,
            Guard([this] { ExternFolderChosen(cbExternFolder->currentText()); }));
    // editingFinished comes with Enter or when the field loses the focus, which makes a typed path
    // count as chosen.
    connect(cbExternFolder->lineEdit(), &QLineEdit::editingFinished, this,
            Guard([this] { ExternFolderChosen(cbExternFolder->currentText()); }));
    connect(bExternFolder, &QPushButton::clicked, this, Guard([this] {
                const QString F = OnBrowseFolder ? OnBrowseFolder(QStringLiteral("Ausgabeordner"),
                                                                  FOrderTemplate->ExternFolder())
                                                 : QString();
                if (!F.isEmpty())
                    ExternFolderChosen(F);
            }));
    // The whole page is refreshed because this flag also enables or locks the program box, its
    // browse button and the parameter field.
    connect(cbExternEnabled, &QCheckBox::toggled, this, Guard([this] {
                FOrderTemplate->SetExternExecute(cbExternEnabled->isChecked());
                Upd(&TdlgOrderAssistant::updPage);
            }));
    connect(cbExternCommand, &QComboBox::currentTextChanged, this, Guard([this] {
                const QString T = cbExternCommand->currentText();
                // Choosing the entry for no program stores an empty command; other texts are taken
                // as the program's path.
                ExternCommandChosen(T == NoProgramEntry() ? QString() : T);
            }));
    connect(bExternCommand, &QPushButton::clicked, this, Guard([this] {
                const QString Current = FOrderTemplate->ExternCommand();
                // Browsing starts beside the current program if that file still exists; with no
                // program, or one that has since been removed, it starts in the program files
                // folder.
                const QString Start = !Current.isEmpty() && QFileInfo::exists(Current)
                                          ? QFileInfo(Current).absolutePath()
                                          : Platform::BaseFolder(Platform::TBaseFolder::ProgramFiles);
                const QString F = OnBrowseProgram ? OnBrowseProgram(Start) : QString();
                if (!F.isEmpty())
                    ExternCommandChosen(F);
            }));
    // No refresh follows, since no other control or page rule depends on the parameter and
    // updPage2 would set the text again under the user's cursor.
    connect(eExternParameter, &QLineEdit::textChanged, this,
            Guard([this] { FOrderTemplate->SetExternParameter(eExternParameter->text()); }));
    connect(cbPreviewEnabled, &QCheckBox::toggled, this, Guard([this] {
                FOrderTemplate->SetPreviewEnabled(cbPreviewEnabled->isChecked());
                Upd(&TdlgOrderAssistant::updPage);
            }));
    // The refresh matters twice: the printer box is enabled only while printing is on, and the
    // rule for OK then asks for a printer name.
    connect(cbPrinterEnabled, &QCheckBox::toggled, this, Guard([this] {
                FOrderTemplate->SetPrintEnabled(cbPrinterEnabled->isChecked());
                Upd(&TdlgOrderAssistant::updPage);
            }));
    connect(cbPrinterDevice, &QComboBox::currentTextChanged, this, Guard([this] {
                FOrderTemplate->SetPrintDevice(cbPrinterDevice->currentText());
                Upd(&TdlgOrderAssistant::updPage);
            }));
}

// The template is a member and is destroyed before the base class deletes the child controls. A
// control that still sends a signal at that point, such as a line edit losing the focus, would run
// a handler on the freed template, so the connections are cut first. The folder box's line edit is
// a sender of its own and needs its own disconnect. A newly connected control belongs in this list
// too.
TdlgOrderAssistant::~TdlgOrderAssistant()
{
    cbExternFolder->lineEdit()->disconnect(this);
    for (QObject* O : std::initializer_list<QObject*>{rbModeIntern, rbModeExtern, cbRecorder, cbExternFolder, bExternFolder,
                                                      cbExternEnabled, cbExternCommand, bExternCommand, eExternParameter,
                                                      cbPreviewEnabled, cbPrinterEnabled, cbPrinterDevice})
        O->disconnect(this);
}

// Fills the working copy from the default template. If the list has no default, the copy keeps the
// values it was constructed with.
void TdlgOrderAssistant::InitDialog()
{
    TdlgFXAssistant::InitDialog();
    if (TOrderTemplate* Default = Appl().OrderTemplateList()->DefaultOrderTemplate())
        CopyTemplate(Default, FOrderTemplate.get());
}

// The copy back has to come before the save, or the list would be written without the edits.
void TdlgOrderAssistant::ApplyDialog()
{
    if (TOrderTemplate* Default = Appl().OrderTemplateList()->DefaultOrderTemplate())
        CopyTemplate(FOrderTemplate.get(), Default);
    Appl().SaveXMLOrderTemplateList();
    TdlgFXAssistant::ApplyDialog();
}

void TdlgOrderAssistant::SaveHistories()
{
    if (Appl().SettingHistories())
        Appl().SettingHistories()->Save();
}

// Takes a folder from the list, from a finished entry or from the picker. On Windows " D:\Out " is
// trimmed, turned round and closed to "D:/Out/", so one folder does not enter the history in
// several spellings. An empty text clears the template's folder but is kept out of the history.
// The closing updPage refills the box and shows the new entry.
void TdlgOrderAssistant::ExternFolderChosen(const QString& AFolder)
{
    const QString Folder = WithSlash(QDir::fromNativeSeparators(AFolder.trimmed()));
    FOrderTemplate->SetExternFolder(Folder);
    if (Appl().SettingHistories() && !Folder.isEmpty()) {
        Appl().SettingHistories()->OrderExternFolder()->Add(Folder);
        SaveHistories();
    }
    Upd(&TdlgOrderAssistant::updPage);
}

// An empty AFile means no program: it is stored in the template, while the history gets real paths
// only. The refresh then decides whether the parameter field is usable.
void TdlgOrderAssistant::ExternCommandChosen(const QString& AFile)
{
    FOrderTemplate->SetExternCommand(AFile);
    if (Appl().SettingHistories() && !AFile.isEmpty()) {
        Appl().SettingHistories()->OrderExternCommand()->Add(AFile);
        SaveHistories();
    }
    Upd(&TdlgOrderAssistant::updPage);
}

// Page 0 is judged by its radio buttons, pages 1 to 3 by the template, so those rules hold
// whichever page is showing.
bool TdlgOrderAssistant::PageComplete(int AIndex) const
{
    const TOrderTemplate& T = *FOrderTemplate;
    switch (AIndex) {
    // With burning available either mode will do; without it the external mode has to be checked.
    case 0: return rbModeIntern->isEnabled() || rbModeExtern->isChecked();
    case 1: {
        // The stored name must belong to a recorder that is present now. A drive that was chosen
        // earlier and then unplugged fails here, as does a missing burning handler.
        auto* H = Appl().IMAPIHandler();
        return H && H->GetRecorderByName(T.InternDevice());
    }
    // isDir is false for a path that does not exist, so a folder being typed keeps "Weiter"
    // disabled until it names a real directory.
    case 2: return !T.ExternFolder().isEmpty() && QFileInfo(T.ExternFolder()).isDir();
    case 3:
        // A hidden PDF choice must not keep OK disabled: it is not offered.
        return !(T.PrintEnabled() && T.PrintDevice().isEmpty());
    default: return true;
    }
}

// Refreshes the current page only. Controls on the other pages may lag behind the template, so
// read choices from the template and not from the controls.
void TdlgOrderAssistant::updPage()
{
    switch (GetPageIndex()) {
    case 0: updPage0(); break;
    case 1: updPage1(); break;
    case 2: updPage2(); break;
    case 3: updPage3(); break;
    default: break;
    }
    TdlgFXAssistant::updPage();
}

void TdlgOrderAssistant::updPage0()
{
    ShowExplication(QStringLiteral("Bestellmethode"),
                    {QStringLiteral("Bitte wählen Sie eine der unten aufgeführten Bestellmethoden aus,"),
                     QStringLiteral("und drücken die \"Weiter\" Taste.")});
    rbModeIntern->setEnabled(Appl().IMAPIHandler() != nullptr);
    // Both buttons are blocked because checking one also unchecks the other, and either change
    // would otherwise reach the handlers that set the mode.
    const QSignalBlocker B1(rbModeIntern), B2(rbModeExtern);
    rbModeIntern->setChecked(FOrderTemplate->Mode() == OrderTemplate::omIntern);
    rbModeExtern->setChecked(FOrderTemplate->Mode() == OrderTemplate::omExtern);
}

void TdlgOrderAssistant::updPage1()
{
    ShowExplication(QStringLiteral("Interne CR-R Brennroutine"),
                    {QStringLiteral("Bitte wählen Sie den gewünschten Rekorder aus,"),
                     QStringLiteral("und drücken die \"Weiter\" Taste.")});
    // Without the block, the first recorder added would become current and replace the stored
    // device in the template.
    const QSignalBlocker Block(cbRecorder);
    cbRecorder->clear();
    if (auto* H = Appl().IMAPIHandler())
        for (int i = 0; i < H->RecorderCount(); ++i)
            cbRecorder->addItem(H->GetRecorder(i)->Name());
    // findText gives -1 when the stored recorder is not in the list. The box then shows no choice,
    // the template keeps the old name, and PageComplete(1) holds "Weiter" back until a present
    // recorder is picked.
    cbRecorder->setCurrentIndex(cbRecorder->findText(FOrderTemplate->InternDevice()));
}

// Both history boxes also work without histories: FillHistory then gets a null list and offers
// just the current value, plus the entry for no program in the program box.
void TdlgOrderAssistant::updPage2()
{
    ShowExplication(QStringLiteral("CD-R mit externem Programm beschreiben"),
                    {QStringLiteral("Bestimmen Sie hier den Ausgabeordner für die zu brennenden Bestelldaten,"),
                     QStringLiteral("und ggf. ein Brennprogramm das direkt aufgerufen werden kann."),
                     QStringLiteral("Drücken Sie anschließend die \"Weiter\" Taste.")});
    TSettingHistories* H = Appl().SettingHistories();
    FillHistory(cbExternFolder, H ? H->OrderExternFolder() : nullptr, FOrderTemplate->ExternFolder());
    {
        const QSignalBlocker Block(cbExternEnabled);
        cbExternEnabled->setChecked(FOrderTemplate->ExternExecute());
    }
    const bool Execute = FOrderTemplate->ExternExecute();
    // An empty command is shown as the entry for no program, the reverse of what the box's handler
    // does when that entry is chosen.
    FillHistory(cbExternCommand, H ? H->OrderExternCommand() : nullptr,
                FOrderTemplate->ExternCommand().isEmpty() ? NoProgramEntry() : FOrderTemplate->ExternCommand(),
                NoProgramEntry());
    cbExternCommand->setEnabled(Execute);
    bExternCommand->setEnabled(Execute);
    {
        const QSignalBlocker Block(eExternParameter);
        eExternParameter->setText(FOrderTemplate->ExternParameter());
    }
    // Parameters need a program to receive them: calling must be switched on and the file must
    // exist. With calling on but no program chosen, the program box is open and this field stays
    // locked.
    eExternParameter->setEnabled(Execute && !FOrderTemplate->ExternCommand().isEmpty() &&
                                 QFileInfo::exists(FOrderTemplate->ExternCommand()));
}

void TdlgOrderAssistant::updPage3()
{
    ShowExplication(QStringLiteral("Bestellschein"),
                    {QStringLiteral("Bestimmen Sie hier, wie Sie den Bestellschein ausgeben möchten,"),
                     QStringLiteral("und drücken die \"OK\" Taste.")});
    const QSignalBlocker B1(cbPreviewEnabled), B2(cbPrinterEnabled), B3(cbPrinterDevice), B4(cbPDFEnabled);
    cbPreviewEnabled->setChecked(FOrderTemplate->PreviewEnabled());
    cbPrinterEnabled->setChecked(FOrderTemplate->PrintEnabled());
    // The printer list is read afresh at each refresh. A stored printer that is not among the
    // names leaves the box without a choice, while its name stays in the template because the
    // signals are blocked.
    cbPrinterDevice->clear();
    cbPrinterDevice->addItems(QPrinterInfo::availablePrinterNames());
    cbPrinterDevice->setCurrentIndex(cbPrinterDevice->findText(FOrderTemplate->PrintDevice()));
    cbPrinterDevice->setEnabled(FOrderTemplate->PrintEnabled());
    cbPDFEnabled->setChecked(FOrderTemplate->PDFEnabled());
    TSettingHistories* H = Appl().SettingHistories();
    FillHistory(cbPDFFolder, H ? H->OrderPDFFolder() : nullptr, FOrderTemplate->PDFFolder());
}

// The base class decides first. On page 3 its answer for OK is only narrowed, so OK stays off if
// the base switched it off; on the other pages the page rule replaces whatever the base set for
// "Weiter".
void TdlgOrderAssistant::updButtons()
{
    TdlgFXAssistant::updButtons();
    const int Page = GetPageIndex();
    if (Page == 3)
        bOK->setEnabled(bOK->isEnabled() && PageComplete(3));
    else
        bNext->setEnabled(PageComplete(Page));
}

// Mirrors GetNextPageIndex: with the external mode and burning available, forward is 0, 2, 3 and
// back is 3, 2, 0. From pages 1 and 2 the way leads to the first page, which is page 2 itself when
// there is no burning handler.
int TdlgOrderAssistant::GetPrevPageIndex()
{
    switch (GetPageIndex()) {
    case 1:
    case 2: return GetFirstPageIndex();
    case 3: return FOrderTemplate->Mode() == OrderTemplate::omExtern ? 2 : 1;
    default: return 0;
    }
}

// Page 0 branches by the mode and both branches meet again at the order sheet. The two methods
// have to change together, or going back would land on a page the user never saw.
int TdlgOrderAssistant::GetNextPageIndex()
{
    switch (GetPageIndex()) {
    case 0: return FOrderTemplate->Mode() == OrderTemplate::omExtern ? 2 : 1;
    case 1:
    case 2: return 3;
    default: return 0;
    }
}

// Without a burning handler there is no method to choose and no recorder to list, so the wizard
// opens on the folder page.
int TdlgOrderAssistant::GetFirstPageIndex() { return Appl().IMAPIHandler() ? 0 : 2; }

int TdlgOrderAssistant::GetLastPageIndex() { return 3; }
