/*
 * Asks the photographer where new pictures come from: files, a folder or, in barcode mode only, a
 * hot folder with an optional archive. Execute stores the mode, InitDialog sets the fields up from
 * it, and ApplyDialog leaves the choice in FSourceTyp and saves the two folders to the user
 * settings. Nothing is imported here. Clicks on the choices and edits of the folder fields each
 * ask for updButtons again, because CheckDialog's answer depends on both.
 */
#include "DLG/BilderHinzufuegenDLG.h"
#include "DLG/FormInstance.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "Platform/QtFileDialog.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace BilderHinzufuegenDLG;

namespace {
// The barcode height leaves room for the third choice and the two folder rows, which plain mode
// hides.
constexpr int KWidth = 420;
constexpr int KHeightPlain = 220;
constexpr int KHeightBarcode = 300;

// A folder field: the full path, typed or chosen.
QComboBox* FolderCombo(QWidget* AParent, const char* AName)
{
    auto* c = new QComboBox(AParent);
    c->setObjectName(QString::fromLatin1(AName));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // With the adjust policy below, the width hint follows these 24 characters and not the longest
    // path in the list, so a deep folder cannot push the browse button out of the fixed-width
    // dialog.
    c->setMinimumContentsLength(24);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// Shows a folder with the platform's separators and puts it on top of the list unless it is listed
// already. An empty folder clears the text and adds no entry.
void SetFolder(QComboBox* ACombo, const QString& AFolder)
{
    const QString shown = QDir::toNativeSeparators(AFolder);
    const int i = ACombo->findText(shown);
    if (i < 0 && !shown.isEmpty())
        ACombo->insertItem(0, shown);
    ACombo->setCurrentText(shown);
}

// The way back from SetFolder: on Windows " C:\Hot " is trimmed and gets forward slashes before
// the path delimiter is seen to. A blank field returns early and stays empty, since CheckDialog
// and the stored settings take empty to mean no folder.
QString Folder(const QComboBox* ACombo)
{
    const QString text = ACombo->currentText().trimmed();
    return text.isEmpty() ? QString() : QLib4UtilsFiles::AddPathDelimiter(QDir::fromNativeSeparators(text));
}
}   // namespace

TdlgBilderHinzufuegen::TdlgBilderHinzufuegen(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgBilderHinzufuegen"));
    setWindowTitle(QStringLiteral("Bilder Hinzufügen"));
    auto* column = new QVBoxLayout(Client());
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("Sie können Bilder über folgende Möglichkeiten hinzufügen"), Client());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    column->addWidget(Label1);
    Label2 = new QLabel(QStringLiteral("Bitte wählen Sie"), Client());
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    column->addWidget(Label2);

    rbDatei = new QRadioButton(QStringLiteral("Datei"), Client());
    rbDatei->setObjectName(QStringLiteral("rbDatei"));
    rbOrdner = new QRadioButton(QStringLiteral("Ordner"), Client());
    rbOrdner->setObjectName(QStringLiteral("rbOrdner"));
    rbHotfolder = new QRadioButton(QStringLiteral("Hotfolder und Archiv"), Client());
    rbHotfolder->setObjectName(QStringLiteral("rbHotfolder"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* rb : {rbDatei, rbOrdner, rbHotfolder}) {
        group->addButton(rb);
        // Only the button and its text take the click, not the empty row.
        column->addWidget(rb, 0, Qt::AlignLeft);
        // clicked comes from the user only, not from setChecked, so InitDialog has to call
        // RadioClick itself.
        connect(rb, &QRadioButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { RadioClick(); }); });
    }

    pHotFolder = new QWidget(Client());
    pHotFolder->setObjectName(QStringLiteral("pHotFolder"));
    auto* grid = new QGridLayout(pHotFolder);
    grid->setContentsMargins(20, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    cbHotfolder = FolderCombo(pHotFolder, "cbHotfolder");
    cbArchiv = FolderCombo(pHotFolder, "cbArchiv");
    bHotfolder = new QToolButton(pHotFolder);
    bHotfolder->setObjectName(QStringLiteral("bHotfolder"));
    bArchiv = new QToolButton(pHotFolder);
    bArchiv->setObjectName(QStringLiteral("bArchiv"));
    int row = 0;
    for (auto [label, combo, button] : {std::tuple{QStringLiteral("Hotfolder"), cbHotfolder, bHotfolder},
                                        std::tuple{QStringLiteral("Archiv"), cbArchiv, bArchiv}}) {
        auto* l = new QLabel(label, pHotFolder);
        l->setBuddy(combo);
        button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        button->setToolTip(QStringLiteral("Ordner wählen"));
        grid->addWidget(l, row, 0);
        grid->addWidget(combo, row, 1);
        grid->addWidget(button, row, 2);
        // The handler below captures these by value, as a click comes long after the loop has
        // ended.
        QComboBox* target = combo;
        const QString title = label;
        connect(button, &QToolButton::clicked, this,
                [this, target, title] { AppExceptionHandler::Guarded([&] { ChooseInto(target, title); }); });
        // Also fires when SetFolder changes the text, so a chosen folder refreshes the buttons
        // just as a typed one does.
        connect(combo, &QComboBox::editTextChanged, this, [this] {
            AppExceptionHandler::Guarded([this] {
                BeginUpdate();
                Upd(&TdlgFotavex::updButtons);
                EndUpdate();
            });
        });
        ++row;
    }
    grid->setColumnStretch(1, 1);
    column->addWidget(pHotFolder);
    column->addStretch(1);
    resize(KWidth, KHeightPlain);
}

TdlgBilderHinzufuegen::~TdlgBilderHinzufuegen()
{
    // Destroying the combo boxes must not refresh a half-gone dialog.
    for (QComboBox* c : {cbHotfolder, cbArchiv})
        disconnect(c, nullptr, this, nullptr);
}

bool TdlgBilderHinzufuegen::Execute(bool ABarcodeMode)
{
    // Must be set before the dialog runs: InitDialog and ApplyDialog read it.
    FBarcodeMode = ABarcodeMode;
    return TQLCustomDialog4::Execute();
}

void TdlgBilderHinzufuegen::InitDialog()
{
    TdlgFotavex::InitDialog();
    // Only ApplyDialog sets another value, so a dialog left without applying reports stNone and
    // not the choice of an earlier run.
    FSourceTyp = stNone;
    // The button group unchecks the other two, so a hot folder choice from an earlier run cannot
    // stay checked while its button is hidden.
    rbDatei->setChecked(true);
    rbHotfolder->setVisible(FBarcodeMode);
    pHotFolder->setVisible(FBarcodeMode);
    if (FBarcodeMode) {
        // Without the application object or its user settings both fields start empty.
        const TSettingUserData* user = FotavexAppl ? FotavexAppl->SettingUserData() : nullptr;
        SetFolder(cbHotfolder, user ? user->BarcodeHotfolder() : QString());
        SetFolder(cbArchiv, user ? user->BarcodeArchiv() : QString());
    }
    setFixedSize(KWidth, FBarcodeMode ? KHeightBarcode : KHeightPlain);
    RadioClick();
}

void TdlgBilderHinzufuegen::RadioClick()
{
    const bool hot = rbHotfolder->isChecked();
    // The fields are only disabled, so their text survives switching to another choice and back.
    for (QWidget* w : std::initializer_list<QWidget*>{cbHotfolder, bHotfolder, cbArchiv, bArchiv})
        w->setEnabled(hot);
    BeginUpdate();
    Upd(&TdlgFotavex::updButtons);
    EndUpdate();
}

bool TdlgBilderHinzufuegen::CheckDialog()
{
    if (!TdlgFotavex::CheckDialog())
        return false;
    // Watching needs a folder to watch; without an archive the pictures
    // live on in the selection only.
    return !rbHotfolder->isChecked() || !Folder(cbHotfolder).isEmpty();
}

void TdlgBilderHinzufuegen::ApplyDialog()
{
    TdlgFotavex::ApplyDialog();
    // The folders are saved in this branch alone: edits made before switching to "Datei" or
    // "Ordner" are not stored. An empty archive field is stored too and replaces the earlier
    // archive.
    if (rbHotfolder->isChecked() && FBarcodeMode) {
        FSourceTyp = stHotFolder;
        if (FotavexAppl && FotavexAppl->SettingUserData()) {
            TSettingUserData* user = FotavexAppl->SettingUserData();
            user->SetBarcodeHotfolder(Folder(cbHotfolder));
            user->SetBarcodeArchiv(Folder(cbArchiv));
            user->Save();
        }
    } else if (rbOrdner->isChecked()) {
        FSourceTyp = stFolder;
    } else {
        FSourceTyp = stFile;
    }
}

void TdlgBilderHinzufuegen::ChooseInto(QComboBox* ACombo, const QString& ATitle)
{
    const QString start = QDir::fromNativeSeparators(ACombo->currentText().trimmed());
    // OnChooseFolder, when set, takes the place of the platform's folder dialog. An empty answer
    // means nothing was chosen, and the field keeps its text.
    const QString chosen = OnChooseFolder ? OnChooseFolder(ATitle, start)
                                          : QtFileDialog::ExistingDirectory(this, ATitle, start);
    if (!chosen.isEmpty())
        SetFolder(ACombo, QLib4UtilsFiles::AddPathDelimiter(chosen));
}

TdlgBilderHinzufuegen* dlgBilderHinzufuegen()
{
    return FormInstance::Get<TdlgBilderHinzufuegen>();
}
