/*
 * Leads the user through choosing and adjusting an export template, then runs the export of the
 * selected pictures with it. InitDialog copies the application's templates into a private list;
 * FCurExportTemplate points at one entry of that list, and the pages edit FTempExportTemplate, a
 * separate working copy of it. ApplyDialog carries the working copy back into the entry and the
 * whole private list back into the application, so a cancelled run changes no template. Handlers
 * write a control's value into the working copy and request updPage where other controls depend on
 * it. EditExtern repeats the wizard until a task can be built and its overwriting is settled, then
 * runs that task.
 */
#include "DLG/ExportAssistantDLG.h"
#include "DLG/FileDLG.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FormInstance.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/MessageProgressDLG.h"
#include "Data/SelPict.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLGlyphs.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "Settings/ExportTask.h"
#include "Settings/ExportTemplate.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingHistories.h"
#include "Platform/QtFileDialog.h"
#include "Platform/ElidedCaption.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <cassert>

namespace {
// The lab's emblem covers the pages' lower left corner.
constexpr int KEmblemMargin = 64;
constexpr int KMargin = 12;


QVBoxLayout* PageLayout(QWidget* ASheet)
{
    auto* layout = new QVBoxLayout(ASheet);
    layout->setContentsMargins(KEmblemMargin, KMargin, KMargin, KMargin);
    return layout;
}

QPushButton* ListButton(QWidget* AParent, const QString& AName, const QString& ACaption)
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setObjectName(AName);
    // Push buttons in a QDialog are auto-default, so without this Enter could press a list button
    // in place of the wizard's own default button.
    b->setAutoDefault(false);
    b->setMinimumWidth(105);
    return b;
}

QComboBox* HistoryCombo(QWidget* AParent, const QString& AName)
{
    auto* c = new QComboBox(AParent);
    c->setObjectName(AName);
    c->setEditable(true);
    // Enter would otherwise add the typed text to the drop-down by itself; the entries are meant
    // to come from the stored history, which the commit methods extend.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return c;
}

QStringList HistoryItems(const TFXHistory* AHistory)
{
    QStringList items;
    // The null check sits in the loop condition, so a missing history gives an empty list and
    // callers need no check of their own.
    for (int i = 0; AHistory && i < AHistory->Count(); ++i)
        items << AHistory->Items(i);
    return items;
}

TFXHistory* OutputFolderHistory()
{
    // Null when there is no application object or it has no histories; HistoryItems and
    // CommitOutputFolder both cope with that.
    return FotavexAppl && FotavexAppl->SettingHistories()
               ? FotavexAppl->SettingHistories()->ExportTemplateOutputFolder()
               : nullptr;
}

TFXHistory* ExecuteCommandHistory()
{
    return FotavexAppl && FotavexAppl->SettingHistories()
               ? FotavexAppl->SettingHistories()->ExportTemplateExecuteCommand()
               : nullptr;
}

// The combo's list and text without the change reaching the handlers.
void FillCombo(QComboBox* ACombo, const QStringList& AItems, const QString& AText)
{
    const QSignalBlocker block(ACombo);
    ACombo->clear();
    ACombo->addItems(AItems);
    // A text that is not in the list gives index -1, and selecting -1 empties the edit field. The
    // text is therefore set last, which also replaces the first entry that filling an empty combo
    // selects by itself.
    const int index = int(AItems.indexOf(AText));
    ACombo->setCurrentIndex(index);
    ACombo->setEditText(AText);
}

// The position of a caption is the numeric value of its mode: updExecutePage selects the index
// int(mode) and ExecuteModeChosen casts the index back. The order of the texts must follow
// TExecuteMode, or a choice would store a different mode than the one shown.
const QStringList& ExecuteModeCaptions()
{
    static const QStringList texts{
        QStringLiteral("Kein Programm aufrufen"),
        QStringLiteral("Zuerst Programm aufrufen dann Bilder bereitstellen"),
        QStringLiteral("Zuerst Bilder bereitstellen dann Programm mit erstem  Bild aufrufen"),
        QStringLiteral("Für jedes Bild Programm aufrufen"),
        QStringLiteral("Programm mit allen Bildern aufrufen"),
    };
    return texts;
}
}   // namespace

TdlgExportAssistant::TdlgExportAssistant(QWidget* AOwner)
    : TdlgFXAssistant(AOwner)
{
    setObjectName(QStringLiteral("dlgExportAssistant"));
    setWindowTitle(QStringLiteral("Extern bearbeiten."));
    resize(640, 420);
    // AddPage gets no index, and updPage and IsPageVisible tell the pages apart by number. The
    // order of these calls therefore has to agree with the pg constants.
    BuildTemplatePage();
    BuildSelectionPage();
    BuildFilterPage();
    BuildPreparePage();
    BuildOutputFolderPage();
    BuildExecutePage();
}

TdlgExportAssistant::~TdlgExportAssistant()
{
    // Focus leaving the boxes while the form goes must not reach the
    // half-destroyed wizard.
    disconnect(cbOutputFolder->lineEdit(), nullptr, this, nullptr);
    disconnect(cbExecuteCommand->lineEdit(), nullptr, this, nullptr);
    // The model and the view's selection model are child objects that live on until the base
    // destructors run, when the template list member is already gone. A signal sent at that point
    // would run a handler that reads it.
    disconnect(FTemplateModel, nullptr, this, nullptr);
    if (tlExportTemplateList->selectionModel())
        disconnect(tlExportTemplateList->selectionModel(), nullptr, this, nullptr);
}

// --- building ---------------------------------------------------------------

void TdlgExportAssistant::BuildTemplatePage()
{
    QWidget* sheet = AddPage(QStringLiteral("Exportvorlage"));
    auto* row = new QHBoxLayout(sheet);
    row->setContentsMargins(KEmblemMargin, KMargin, KMargin, KMargin);

    FTemplateModel = new QStandardItemModel(this);
    tlExportTemplateList = new QTreeView(sheet);
    Platform::ShowWholeTexts(tlExportTemplateList);
    tlExportTemplateList->setObjectName(QStringLiteral("tlExportTemplateList"));
    tlExportTemplateList->setModel(FTemplateModel);
    tlExportTemplateList->setHeaderHidden(true);
    tlExportTemplateList->setRootIsDecorated(false);
    tlExportTemplateList->setSelectionMode(QAbstractItemView::SingleSelection);
    tlExportTemplateList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    row->addWidget(tlExportTemplateList, 1);

    auto* buttons = new QVBoxLayout;
    bImmediateStart = ListButton(sheet, QStringLiteral("bImmediateStart"), QStringLiteral("Direkt Starten"));
    bRename = ListButton(sheet, QStringLiteral("bRename"), QStringLiteral("Umbenennen"));
    bNew = ListButton(sheet, QStringLiteral("bNew"), QStringLiteral("Neu"));
    bAsStandard = ListButton(sheet, QStringLiteral("bAsStandard"), QStringLiteral("Als Standard"));
    bDelete = ListButton(sheet, QStringLiteral("bDelete"), QStringLiteral("Löschen"));
    bMoveUp = ListButton(sheet, QStringLiteral("bMoveUp"), QStringLiteral("Nach Oben"));
    bMoveDown = ListButton(sheet, QStringLiteral("bMoveDown"), QStringLiteral("Nach unten"));
    buttons->addWidget(bImmediateStart);
    buttons->addSpacing(12);
    for (QPushButton* b : {bRename, bNew, bAsStandard, bDelete})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    buttons->addWidget(bMoveUp);
    buttons->addWidget(bMoveDown);
    buttons->addStretch(1);
    row->addLayout(buttons);

    connect(bImmediateStart, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bImmediateStartClick(); }); });
    connect(bRename, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { EditCurrentName(); }); });
    connect(bNew, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bNewClick(); }); });
    connect(bAsStandard, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bAsStandardClick(); }); });
    connect(bDelete, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bDeleteClick(); }); });
    connect(bMoveUp, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bMoveClick(-1); }); });
    connect(bMoveDown, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bMoveClick(1); }); });
    // The selection model exists only since setModel above. FillTemplateList empties and refills
    // the same model instead of setting a new one, so this connection lasts as long as the view.
    connect(tlExportTemplateList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent) {
                AppExceptionHandler::Guarded([this, ACurrent] {
                    // Clearing and refilling the model also moves the current row. FFillingList
                    // and IsUpdating keep those moves from being taken for a choice by the user.
                    if (IsUpdating() || FFillingList || !ACurrent.isValid() || !FTempExportTemplateList)
                        return;
                    // A row number is also the index in the private list, because FillTemplateList
                    // appends one row per template in list order. SetCurrent then loads the chosen
                    // template over the working copy.
                    SetCurrent(FTempExportTemplateList->GetExportTemplate(ACurrent.row()));
                    Upd(&TdlgExportAssistant::updTemplateButtons);
                });
            });
    // The in-place editor reports through this signal, so a rename started by the button, by the
    // edit key or by a click on the selected row arrives at the same handler.
    connect(FTemplateModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* AItem) {
        AppExceptionHandler::Guarded([this, AItem] {
            if (!IsUpdating() && !FFillingList)
                TemplateRenamed(AItem->row(), AItem->text());
        });
    });
    // Registered on its own so that a change of row can refresh the buttons without refilling the
    // list the user is moving in.
    RegisterUpd(&TdlgExportAssistant::updTemplateButtons, 0);
}

void TdlgExportAssistant::BuildSelectionPage()
{
    QWidget* sheet = AddPage(QStringLiteral("Auswahl"));
    QVBoxLayout* layout = PageLayout(sheet);
    gbSelection = new QGroupBox(QStringLiteral("Auswahl"), sheet);
    gbSelection->setObjectName(QStringLiteral("gbSelection"));
    auto* box = new QVBoxLayout(gbSelection);
    rbSelectionCurrent = new QRadioButton(QStringLiteral("Das aktuelle Bild"), gbSelection);
    rbSelectionCurrent->setObjectName(QStringLiteral("rbSelectionCurrent"));
    rbSelectionMarked = new QRadioButton(QStringLiteral("Alle zum Bearbeiten markierten Bilder"), gbSelection);
    rbSelectionMarked->setObjectName(QStringLiteral("rbSelectionMarked"));
    rbSelectionFilter = new QRadioButton(QStringLiteral("Auswahl über Gruppen und Posen Filter"), gbSelection);
    rbSelectionFilter->setObjectName(QStringLiteral("rbSelectionFilter"));
    // The button ids are the TSelectionMode values themselves: SelectionClicked casts the id back
    // and updSelectionPage finds the button by the mode. idClicked comes from user clicks and not
    // from setChecked, so refreshing the page does not store anything.
    FSelectionGroup = new QButtonGroup(this);
    FSelectionGroup->addButton(rbSelectionCurrent, smCurrent);
    FSelectionGroup->addButton(rbSelectionMarked, smMarked);
    FSelectionGroup->addButton(rbSelectionFilter, smFilter);
    for (QRadioButton* rb : {rbSelectionCurrent, rbSelectionMarked, rbSelectionFilter})
        box->addWidget(rb);
    layout->addWidget(gbSelection);
    layout->addStretch(1);
    connect(FSelectionGroup, &QButtonGroup::idClicked, this,
            [this](int ATag) { AppExceptionHandler::Guarded([this, ATag] { SelectionClicked(ATag); }); });
}

void TdlgExportAssistant::BuildFilterPage()
{
    QWidget* sheet = AddPage(QStringLiteral("Auswahlfilter"));
    QVBoxLayout* layout = PageLayout(sheet);
    // The edit pointers are taken by reference because the lambda creates the boxes and stores
    // them in the members. The tags passed along decide in FilterEdited which of the four filters
    // a box belongs to.
    auto filterGroup = [&](const QString& ATitle, QLineEdit*& AInclude, const QString& AIncludeName, int AIncludeTag,
                           QLineEdit*& AExclude, const QString& AExcludeName, int AExcludeTag) {
        auto* group = new QGroupBox(ATitle, sheet);
        auto* form = new QFormLayout(group);
        AInclude = new QLineEdit(group);
        AInclude->setObjectName(AIncludeName);
        AExclude = new QLineEdit(group);
        AExclude->setObjectName(AExcludeName);
        form->addRow(QStringLiteral("Einschließen"), AInclude);
        form->addRow(QStringLiteral("Ausschließen"), AExclude);
        layout->addWidget(group);
        for (auto [edit, tag] : {std::pair{AInclude, AIncludeTag}, std::pair{AExclude, AExcludeTag}}) {
            // textEdited reports typing but not setText, so updFilterPage can fill the boxes
            // without the text coming back. The tag is captured by an initializer because C++17
            // does not allow capturing a structured binding directly.
            connect(edit, &QLineEdit::textEdited, this, [this, tag = tag](const QString& AText) {
                AppExceptionHandler::Guarded([this, tag, AText] { FilterEdited(tag, AText); });
            });
        }
    };
    filterGroup(QStringLiteral("Gruppen-Filter"), eGroupFilterInclude, QStringLiteral("eGroupFilterInclude"), 101,
                eGroupFilterExclude, QStringLiteral("eGroupFilterExclude"), 102);
    filterGroup(QStringLiteral("Posen-Filter"), ePoseFilterInclude, QStringLiteral("ePoseFilterInclude"), 201,
                ePoseFilterExclude, QStringLiteral("ePoseFilterExclude"), 202);
    auto* note = new QLabel(QStringLiteral("Mehrere Ausdrücke könne durch \";\" getrennt angegeben werden."), sheet);
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);
    layout->addStretch(1);
}

void TdlgExportAssistant::BuildPreparePage()
{
    QWidget* sheet = AddPage(QStringLiteral("Vorbereitung"));
    QVBoxLayout* layout = PageLayout(sheet);
    lLabel04 = new QLabel(sheet);
    lLabel04->setObjectName(QStringLiteral("lLabel04"));
    lLabel04->setTextFormat(Qt::PlainText);
    cbCorrection = new QCheckBox(QStringLiteral("- Farb und Tonwertkorrektur anwenden"), sheet);
    cbCorrection->setObjectName(QStringLiteral("cbCorrection"));
    cbClipping = new QCheckBox(QStringLiteral("- Bildgröße auf Ausschnitt reduzieren"), sheet);
    cbClipping->setObjectName(QStringLiteral("cbClipping"));
    layout->addWidget(lLabel04);
    layout->addWidget(cbCorrection);
    layout->addWidget(cbClipping);
    layout->addStretch(1);
    // Unlike the signals of the other pages, toggled also fires when updPreparePage calls
    // setChecked; PrepareToggled relies on IsUpdating to tell that apart from a click.
    connect(cbCorrection, &QCheckBox::toggled, this,
            [this](bool AChecked) { AppExceptionHandler::Guarded([this, AChecked] { PrepareToggled(101, AChecked); }); });
    connect(cbClipping, &QCheckBox::toggled, this,
            [this](bool AChecked) { AppExceptionHandler::Guarded([this, AChecked] { PrepareToggled(102, AChecked); }); });
}

void TdlgExportAssistant::BuildOutputFolderPage()
{
    QWidget* sheet = AddPage(QStringLiteral("Ausgabeordner"));
    QVBoxLayout* layout = PageLayout(sheet);
    auto* caption = new QLabel(QStringLiteral("Ausgabeordner"), sheet);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    cbOutputFolder = HistoryCombo(sheet, QStringLiteral("cbOutputFolder"));
    bOutputFolder = ListButton(sheet, QStringLiteral("bOutputFolder"), QStringLiteral("Durchsuchen..."));
    row->addWidget(cbOutputFolder, 1);
    row->addWidget(bOutputFolder);
    layout->addLayout(row);
    lOutputFolder = new QLabel(
        QStringLiteral("Der angegebene Ordner existiert nicht. Bitte wählen Sie einen gültigen Ordner aus."), sheet);
    lOutputFolder->setObjectName(QStringLiteral("lOutputFolder"));
    lOutputFolder->setTextFormat(Qt::PlainText);
    lOutputFolder->setWordWrap(true);
    lOutputFolder->setStyleSheet(QStringLiteral("color: #C00000;"));
    layout->addWidget(lOutputFolder);
    layout->addStretch(1);
    // Typing goes into the working copy with each change, while the history gets the text only
    // when editing is finished, by Enter or by leaving the box. That way half-typed paths do not
    // become history entries.
    connect(cbOutputFolder->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& AText) { AppExceptionHandler::Guarded([this, AText] { OutputFolderTyped(AText); }); });
    connect(cbOutputFolder->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { AppExceptionHandler::Guarded([this] { CommitOutputFolder(); }); });
    // Picking an entry from the drop-down does not emit textEdited, so this handler does both
    // steps itself, storing first and committing second.
    connect(cbOutputFolder, &QComboBox::textActivated, this, [this](const QString& AText) {
        AppExceptionHandler::Guarded([this, AText] {
            OutputFolderTyped(AText);
            CommitOutputFolder();
        });
    });
    connect(bOutputFolder, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bOutputFolderClick(); }); });
}

void TdlgExportAssistant::BuildExecutePage()
{
    QWidget* sheet = AddPage(QStringLiteral("Externes Programm aufrufen"));
    QVBoxLayout* layout = PageLayout(sheet);
    auto* grid = new QGridLayout;
    cbExecuteMode = new QComboBox(sheet);
    cbExecuteMode->setObjectName(QStringLiteral("cbExecuteMode"));
    cbExecuteMode->addItems(ExecuteModeCaptions());
    cbExecuteCommand = HistoryCombo(sheet, QStringLiteral("cbExecuteCommand"));
    bExecuteCommand = ListButton(sheet, QStringLiteral("bExecuteCommand"), QStringLiteral("Durchsuchen..."));
    eExecuteParameter = new QLineEdit(sheet);
    eExecuteParameter->setObjectName(QStringLiteral("eExecuteParameter"));
    grid->addWidget(new QLabel(QStringLiteral("Modus"), sheet), 0, 0);
    grid->addWidget(cbExecuteMode, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Programm"), sheet), 1, 0);
    grid->addWidget(cbExecuteCommand, 1, 1);
    grid->addWidget(bExecuteCommand, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Parameter"), sheet), 2, 0);
    grid->addWidget(eExecuteParameter, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* note = new QLabel(
        QStringLiteral("Der Ausdruck \"%Dateiname%\" wird durch den Dateinamen des ersten zu exportierenden Bildes "
                       "ersetzt."),
        sheet);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    connect(cbExecuteMode, &QComboBox::activated, this,
            [this](int AIndex) { AppExceptionHandler::Guarded([this, AIndex] { ExecuteModeChosen(AIndex); }); });
    // Works like the output folder box: keystrokes reach the working copy, the end of editing
    // reaches the history, and a pick from the drop-down does both at once.
    connect(cbExecuteCommand->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& AText) { AppExceptionHandler::Guarded([this, AText] { ExecuteCommandTyped(AText); }); });
    connect(cbExecuteCommand->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { AppExceptionHandler::Guarded([this] { CommitExecuteCommand(); }); });
    connect(cbExecuteCommand, &QComboBox::textActivated, this, [this](const QString& AText) {
        AppExceptionHandler::Guarded([this, AText] {
            ExecuteCommandTyped(AText);
            CommitExecuteCommand();
        });
    });
    connect(bExecuteCommand, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { bExecuteCommandClick(); }); });
    connect(eExecuteParameter, &QLineEdit::textEdited, this,
            [this](const QString& AText) { AppExceptionHandler::Guarded([this, AText] { ExecuteParameterEdited(AText); }); });
}

// --- data -------------------------------------------------------------------

void TdlgExportAssistant::SetViewState(TViewState AValue)
{
    assert(AValue == TViewState::vs_Input || AValue == TViewState::vs_Edit || AValue == TViewState::vs_None);
    // FinishDialog resets the view state to vs_None, so it has to be set again before each run.
    FViewState = AValue;
}

bool TdlgExportAssistant::OnePicture() const
{
    // Outside vs_Input the mode smCurrent stands for all pictures of the marked element, as its
    // button text in updSelectionPage says, so the mode alone does not prove that a single picture
    // is meant.
    return FViewState == TViewState::vs_Input && FTempExportTemplate
           && FTempExportTemplate->SelectionMode() == smCurrent;
}

QStringList TdlgExportAssistant::PrepareLines() const
{
    const QString lastLine = QStringLiteral("Dieser Vorgang kann aber nicht mehr Rückgängig gemacht werden.");
    const bool one = OnePicture();
    // The case with both steps has to be tested first, since either single test below would also
    // be true for it. With both enabled and several pictures the result is the plural text that
    // names corrections and clippings, followed by the warning; with neither it is a single
    // question without the warning.
    if (FEnabledCorrection && FEnabledClipping) {
        if (one)
            return {QStringLiteral("Wenn Sie die Korrektur und den Ausschnitt in dem Externen Programm"),
                    QStringLiteral("sehen möchten, müssen diese auf das Originalbild angewendet werden."), lastLine};
        return {QStringLiteral("Wenn Sie die Korrekturen und die Ausschnitte in dem Externen Programm"),
                QStringLiteral("sehen möchten, müssen diese auf die Originalbilder angewendet werden."), lastLine};
    }
    if (FEnabledCorrection) {
        if (one)
            return {QStringLiteral("Wenn Sie die Korrektur in dem Externen Programm sehen "),
                    QStringLiteral("möchten, muss diese auf das Originalbild angewendet werden."), lastLine};
        return {QStringLiteral("Wenn Sie die Korrekturen in dem Externen Programm sehen "),
                QStringLiteral("möchten, müssen diese auf die Originalbilder angewendet werden."), lastLine};
    }
    if (FEnabledClipping) {
        if (one)
            return {QStringLiteral("Wenn Sie den Ausschnitt in dem Externen Programm sehen "),
                    QStringLiteral("möchten, muss dieser auf das Originalbild angewendet werden."), lastLine};
        return {QStringLiteral("Wenn Sie die Ausschnitte in dem Externen Programm sehen "),
                QStringLiteral("möchten, müssen diese auf die Originalbilder angewendet werden."), lastLine};
    }
    if (one)
        return {QStringLiteral("Möchten sie das aktuelle Bild mit einem Externen Programm bearbeiten?")};
    return {QStringLiteral("Möchten sie die markierten Bilder mit einem Externen Programm bearbeiten?")};
}

QString TdlgExportAssistant::PrepareLabel() const
{
    return OnePicture() ? QStringLiteral(" Was möchten Sie vor dem Export tun?\r\n auf das zu bearbeitende Bild")
                        : QStringLiteral(" Was möchten Sie vor dem Export tun?\r\n auf alle zu bearbeitenden Bilder");
}

void TdlgExportAssistant::InitDialog()
{
    TdlgFXAssistant::InitDialog();
    // From here on everything works on copies: list changes such as renaming, moving or deleting
    // touch this list, and the application's own list stays as it is until ApplyDialog.
    FTempExportTemplateList = std::make_unique<TExportTemplateList>();
    if (FotavexAppl && FotavexAppl->ExportTemplateList())
        FTempExportTemplateList->Load(FotavexAppl->ExportTemplateList());
    // The working copy has to exist before SetCurrent, which loads the template into it only when
    // it is there. The old current pointer is dropped because it belonged to the list just
    // replaced.
    FTempExportTemplate = std::make_unique<TExportTemplate>();
    FCurExportTemplate = nullptr;
    SetCurrent(FTempExportTemplateList->DefaultExportTemplate());
    // Clears the result of the previous run, so that ExportTemplate() gives null unless
    // ApplyDialog sets it.
    FExportTemplate = nullptr;
    FOutputFolderPending = false;
    FExecuteCommandPending = false;
}

void TdlgExportAssistant::ApplyDialog()
{
    TdlgFXAssistant::ApplyDialog();
    if (!FCurExportTemplate)
        return;
    // The default flag and the name belong to the list page, which changes
    // them on the current template itself.
    const bool isDefault = FCurExportTemplate->IsDefault();
    const QString name = FCurExportTemplate->Name();
    // Load brings the working copy's name and default flag along with the settings; both are put
    // back from the values saved above. Without that, a template made the default on the list page
    // would lose the flag again here.
    FCurExportTemplate->Load(FTempExportTemplate.get());
    FCurExportTemplate->SetName(name);
    FCurExportTemplate->SetIsDefault(isDefault);
    // The position is taken in the private list and looked up again in the application's list
    // after the copy. The result must point there because FinishDialog empties the private list,
    // while the caller still uses the template after the run. An index outside the list gives
    // null.
    const int index = CurIndex();
    if (!FotavexAppl)
        return;
    TExportTemplateList* list = FotavexAppl->ExportTemplateList();
    list->Clear();
    list->Load(FTempExportTemplateList.get());
    FotavexAppl->SaveXMLExportTemplateList();
    FExportTemplate = index >= 0 && index < list->Count() ? list->GetExportTemplate(index) : nullptr;
}

void TdlgExportAssistant::FinishDialog()
{
    FViewState = TViewState::vs_None;
    FEnabledCorrection = false;
    FEnabledClipping = false;
    // The pointer refers to an entry of the private list, so it is dropped before that list is
    // cleared below. FExportTemplate is left alone, since the caller reads it after the run.
    FCurExportTemplate = nullptr;
    // Emptying the model sends signals as well; the flag keeps the row and rename handlers out
    // while the rows go.
    FFillingList = true;
    FTemplateModel->clear();
    FFillingList = false;
    if (FTempExportTemplateList)
        FTempExportTemplateList->Clear();
    TdlgFXAssistant::FinishDialog();
}

bool TdlgExportAssistant::IsPageVisible(int AIndex)
{
    if (!TdlgFXAssistant::IsPageVisible(AIndex))
        return false;
    // The filter page takes part only while the working copy selects by filter; with another mode
    // the wizard passes from the selection straight to the preparation.
    if (AIndex == pgFilter)
        return FTempExportTemplate && FTempExportTemplate->SelectionMode() == smFilter;
    return true;
}

void TdlgExportAssistant::SetCurrent(TExportTemplate* ATemplate)
{
    // The pointer does not own the template. Loading replaces everything in the working copy,
    // whereas null changes the pointer alone and leaves the working copy as it was.
    FCurExportTemplate = ATemplate;
    if (ATemplate && FTempExportTemplate)
        FTempExportTemplate->Load(ATemplate);
}

int TdlgExportAssistant::CurIndex() const
{
    // The index is asked from the template each time instead of being stored, so it stays right
    // after an insert, a move or a delete; -1 means there is no current template.
    return FCurExportTemplate ? FCurExportTemplate->Index() : -1;
}

// --- pages ------------------------------------------------------------------

void TdlgExportAssistant::updPage()
{
    // Leaving a box by "Weiter" or "Zurück" commits what was typed there.
    if (GetPageIndex() != pgOutputFolder && FOutputFolderPending)
        CommitOutputFolder();
    if (GetPageIndex() != pgExecute && FExecuteCommandPending)
        CommitExecuteCommand();
    // Only the page in view is filled; the others follow when they are shown. This is why a
    // handler that changes the working copy can simply request updPage to bring its own page up to
    // date.
    switch (GetPageIndex()) {
    case pgTemplate: updTemplatePage(); break;
    case pgSelection: updSelectionPage(); break;
    case pgFilter: updFilterPage(); break;
    case pgPrepare: updPreparePage(); break;
    case pgOutputFolder: updOutputFolderPage(); break;
    case pgExecute: updExecutePage(); break;
    default: break;
    }
    TdlgFXAssistant::updPage();
}

void TdlgExportAssistant::FillTemplateList()
{
    // The view must hear of the rows; only the rename handler must not.
    FFillingList = true;
    FTemplateModel->clear();
    const QIcon standard = QLGlyphs::Icon(QStringLiteral("OK"));
    for (int i = 0; FTempExportTemplateList && i < FTempExportTemplateList->Count(); ++i) {
        TExportTemplate* t = FTempExportTemplateList->GetExportTemplate(i);
        auto* item = new QStandardItem(t->Name());
        item->setEditable(true);
        if (t->IsDefault())
            item->setIcon(standard);
        FTemplateModel->appendRow(item);
    }
    FFillingList = false;
    // Clearing the model lost the view's current row, so it is set again from the template. For a
    // template at index 2 the third row is selected and scrolled into view.
    const int cur = CurIndex();
    if (cur >= 0) {
        const QModelIndex index = FTemplateModel->index(cur, 0);
        tlExportTemplateList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        tlExportTemplateList->scrollTo(index);
    }
}

void TdlgExportAssistant::updTemplatePage()
{
    ShowExplication(QStringLiteral("Exportvorlage"),
                    {QStringLiteral("Bitte wählen Sie eine Exportvorlage aus der Liste aus,"),
                     QStringLiteral("und drücken die \"Weiter\" Taste.")});
    FillTemplateList();
    updTemplateButtons();
}

void TdlgExportAssistant::updTemplateButtons()
{
    // With three templates and the last one current, cur is 2: moving up is allowed, and moving
    // down is not because 2 < 2 fails. With a single template neither move is possible, and
    // deleting is barred so that the list keeps at least one entry.
    const int count = FTempExportTemplateList ? FTempExportTemplateList->Count() : 0;
    const int cur = CurIndex();
    const bool has = FCurExportTemplate != nullptr;
    bImmediateStart->setEnabled(has);
    bRename->setEnabled(has);
    bAsStandard->setEnabled(has && !FCurExportTemplate->IsDefault());
    bDelete->setEnabled(has && count >= 2);
    bMoveUp->setEnabled(has && cur > 0);
    bMoveDown->setEnabled(has && cur < count - 1);
    bNew->setEnabled(true);
    // The Next button is shared by all pages, so its state is touched here only while the list
    // page is in view.
    if (GetPageIndex() == pgTemplate)
        bNext->setEnabled(has);
}

void TdlgExportAssistant::updSelectionPage()
{
    ShowExplication(QStringLiteral("Auswahl"),
                    {QStringLiteral("Bestimmen Sie hier welche Bilder bearbeitet werden sollen"),
                     QStringLiteral("und drücken die \"Weiter\" Taste.")});
    rbSelectionCurrent->setText(FViewState == TViewState::vs_Edit ? QStringLiteral("Alle Bilder des markierten Elements")
                                                                  : QStringLiteral("Das aktuelle Bild"));
    rbSelectionCurrent->setEnabled(true);
    rbSelectionMarked->setEnabled(FViewState == TViewState::vs_Input);
    const bool filter = FotavexAppl && FotavexAppl->EnabledExportFilter();
    rbSelectionFilter->setVisible(filter);
    rbSelectionFilter->setEnabled(filter);
    // The mode may belong to a button that cannot be used now. A template stored with smMarked and
    // opened in vs_Edit shows that button checked but disabled, and Next stays off until another
    // choice is made. The same holds for smFilter while the export filter is not enabled.
    QAbstractButton* checked = FSelectionGroup->button(FTempExportTemplate->SelectionMode());
    {
        // No exclusive group lets its last button go unchecked otherwise.
        FSelectionGroup->setExclusive(false);
        for (QAbstractButton* b : FSelectionGroup->buttons())
            b->setChecked(b == checked);
        FSelectionGroup->setExclusive(true);
    }
    // isVisibleTo asks whether the button would be seen if the group were shown, so the answer
    // does not depend on the sheet itself being on screen yet.
    bNext->setEnabled(checked && checked->isEnabled() && checked->isVisibleTo(gbSelection));
}

void TdlgExportAssistant::updFilterPage()
{
    ShowExplication(QStringLiteral("Auswahlfilter"), {QStringLiteral("Geben Sie die Filterdaten ein."),
                                                      QStringLiteral("und drücken die \"Weiter\" Taste.")});
    eGroupFilterInclude->setText(FTempExportTemplate->GroupFilterInclude());
    eGroupFilterExclude->setText(FTempExportTemplate->GroupFilterExclude());
    ePoseFilterInclude->setText(FTempExportTemplate->PoseFilterInclude());
    ePoseFilterExclude->setText(FTempExportTemplate->PoseFilterExclude());
    bNext->setEnabled(true);
}

void TdlgExportAssistant::updPreparePage()
{
    ShowExplication(QStringLiteral("Vorbereitung"), PrepareLines());
    lLabel04->setText(PrepareLabel());
    cbCorrection->setVisible(FEnabledCorrection);
    cbClipping->setVisible(FEnabledClipping);
    // A hidden box still gets its value, and hiding it does not change the template: a stored
    // PrepareCorrection survives a run in which corrections are not offered.
    cbCorrection->setChecked(FTempExportTemplate->PrepareCorrection());
    cbClipping->setChecked(FTempExportTemplate->PrepareClipping());
    bNext->setEnabled(true);
}

void TdlgExportAssistant::updOutputFolderPage()
{
    ShowExplication(QStringLiteral("Ausgabeordner"),
                    {QStringLiteral("Bitte wählen Sie den Ordner in dem die zu bearbeitenden Bilder bereitgestellt"),
                     QStringLiteral("werden sollen. Drücken Sie die \"Weiter\" Taste.")});
    QStringList items = HistoryItems(OutputFolderHistory());
    const QString folder = FTempExportTemplate->OutputFolder();
    // A folder that comes from the template may be absent from the history. It is added to the
    // box's entries here, not to the history, so that FillCombo finds it and selects it.
    if (!folder.isEmpty() && !items.contains(folder))
        items << folder;
    FillCombo(cbOutputFolder, items, folder);
    updOutputFolderState();
}

void TdlgExportAssistant::updOutputFolderState()
{
    const QString folder = FTempExportTemplate->OutputFolder();
    // An empty path, a missing folder and the path of a plain file all count as not existing; each
    // shows the warning and blocks Next.
    const bool exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    lOutputFolder->setVisible(!exists);
    if (GetPageIndex() == pgOutputFolder)
        bNext->setEnabled(exists);
}

void TdlgExportAssistant::updExecutePage()
{
    ShowExplication(QStringLiteral("Externes Programm aufrufen"),
                    {QStringLiteral("Bitte wählen Sie ein Programm zur Bearbeitung der Bilder aus."),
                     QStringLiteral("und drücken die \"OK\" Taste.")});
    const TExecuteMode mode = FTempExportTemplate->ExecuteMode();
    {
        // Setting the index is meant to show the mode, not to choose it, so the combo's signals
        // are held back for this one call.
        const QSignalBlocker block(cbExecuteMode);
        cbExecuteMode->setCurrentIndex(int(mode));
    }
    const bool program = mode != emNone;
    cbExecuteCommand->setEnabled(program);
    bExecuteCommand->setEnabled(program);
    eExecuteParameter->setEnabled(program);
    if (program) {
        QStringList items = HistoryItems(ExecuteCommandHistory());
        const QString command = FTempExportTemplate->ExecuteCommand();
        if (!command.isEmpty() && !items.contains(command))
            items << command;
        FillCombo(cbExecuteCommand, items, command);
        eExecuteParameter->setText(FTempExportTemplate->ExecuteParameter());
    } else {
        // Without a program the boxes are emptied on screen only. The working copy keeps its
        // command and parameter, and they reappear when a mode with a program is chosen again.
        FillCombo(cbExecuteCommand, {}, QString());
        eExecuteParameter->clear();
    }
}

// --- template list ----------------------------------------------------------

void TdlgExportAssistant::EditCurrentName()
{
    const int cur = CurIndex();
    if (cur < 0)
        return;
    const QModelIndex index = FTemplateModel->index(cur, 0);
    tlExportTemplateList->setFocus();
    tlExportTemplateList->setCurrentIndex(index);
    // Starts the editor in the row and returns at once; the new name arrives later through
    // itemChanged and TemplateRenamed.
    tlExportTemplateList->edit(index);
}

void TdlgExportAssistant::TemplateRenamed(int ARow, const QString& AName)
{
    if (!FTempExportTemplateList || ARow < 0 || ARow >= FTempExportTemplateList->Count())
        return;
    // The name goes straight into the list entry, because ApplyDialog keeps the entry's name and
    // not that of the working copy.
    TExportTemplate* t = FTempExportTemplateList->GetExportTemplate(ARow);
    t->SetName(AName);
    // Only the name: what the later pages changed stays in the working copy.
    if (t == FCurExportTemplate)
        FTempExportTemplate->SetName(AName);
}

void TdlgExportAssistant::bImmediateStartClick()
{
    // Ends the run with mrOk from the list page; the settings of the chosen template are taken as
    // they are, without showing the later pages.
    if (FCurExportTemplate)
        done(mrOk);
}

void TdlgExportAssistant::bNewClick()
{
    const int cur = CurIndex();
    auto fresh = std::make_unique<TExportTemplate>();
    // The plain pointer is taken before the ownership moves into the list, since fresh is empty
    // afterwards and SetCurrent still needs the template.
    TExportTemplate* t = fresh.get();
    // A new template goes right behind the current one, so with index 1 current it becomes index
    // 2; without a current template it goes to the end.
    if (cur >= 0)
        FTempExportTemplateList->Insert(cur + 1, std::move(fresh));
    else
        FTempExportTemplateList->Add(std::move(fresh));
    SetCurrent(t);
    // The list has to be refilled before EditCurrentName, which opens the editor in the new
    // template's row. The base's member pointer is enough for the request: the call through it
    // reaches this class's updPage.
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
    EditCurrentName();
}

void TdlgExportAssistant::bAsStandardClick()
{
    if (!FCurExportTemplate)
        return;
    // Set on the list entry and not on the working copy, because ApplyDialog takes the flag from
    // the entry. Refreshing the page then moves the icon and disables the button.
    FCurExportTemplate->SetIsDefault(true);
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

void TdlgExportAssistant::bDeleteClick()
{
    const int cur = CurIndex();
    if (cur < 0 || FTempExportTemplateList->Count() < 2)
        return;
    // The pointer is dropped first, as the next line removes the template it refers to.
    FCurExportTemplate = nullptr;
    FTempExportTemplateList->Delete(cur);
    const int count = FTempExportTemplateList->Count();
    // The template that moved up into the gap becomes current, or the new last one when the end
    // was deleted. Of three templates, deleting index 0 selects index 0 again; deleting index 2
    // leaves a count of 2 and selects index 1. At least one remains, so the index is valid.
    SetCurrent(FTempExportTemplateList->GetExportTemplate(cur < count ? cur : count - 1));
    // The list keeps a default: without one its first template takes it.
    (void)FTempExportTemplateList->DefaultExportTemplate();
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

void TdlgExportAssistant::bMoveClick(int ADelta)
{
    const int cur = CurIndex();
    const int to = cur + ADelta;
    // The test of cur is needed besides the range of the target: without a current template cur is
    // -1, and moving down would give the valid-looking target 0. From index 0, moving up gives -1
    // and is refused.
    if (cur < 0 || to < 0 || to >= FTempExportTemplateList->Count())
        return;
    // The current pointer stays on the same template while its position changes, so the refresh
    // selects the moved row without further bookkeeping.
    FCurExportTemplate->MoveTo(to);
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

// --- selection, filters, preparation ----------------------------------------

void TdlgExportAssistant::SelectionClicked(int ATag)
{
    if (IsUpdating())
        return;
    // The tag is the button id, which is the mode itself. The mode also decides whether the filter
    // page takes part and whether Next is enabled, hence the full refresh below.
    FTempExportTemplate->SetSelectionMode(TSelectionMode(ATag));
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

void TdlgExportAssistant::FilterEdited(int ATag, const QString& AText)
{
    if (IsUpdating())
        return;
    // The tags match those given in BuildFilterPage: 101 and 102 for including and excluding
    // groups, 201 and 202 for poses. The text is stored as typed, and nothing else on the page
    // depends on it, so no refresh follows.
    switch (ATag) {
    case 101: FTempExportTemplate->SetGroupFilterInclude(AText); break;
    case 102: FTempExportTemplate->SetGroupFilterExclude(AText); break;
    case 201: FTempExportTemplate->SetPoseFilterInclude(AText); break;
    case 202: FTempExportTemplate->SetPoseFilterExclude(AText); break;
    default: break;
    }
}

void TdlgExportAssistant::PrepareToggled(int ATag, bool AChecked)
{
    if (IsUpdating())
        return;
    // These tags belong to the two preparation boxes and have nothing to do with the equal numbers
    // used by FilterEdited.
    if (ATag == 101)
        FTempExportTemplate->SetPrepareCorrection(AChecked);
    else if (ATag == 102)
        FTempExportTemplate->SetPrepareClipping(AChecked);
}

// --- output folder ----------------------------------------------------------

void TdlgExportAssistant::OutputFolderTyped(const QString& AText)
{
    if (IsUpdating() || !FTempExportTemplate)
        return;
    // Blanks around a pasted path are cut from the stored value, not from the box, so the check
    // for the folder uses the trimmed path.
    FTempExportTemplate->SetOutputFolder(AText.trimmed());
    FOutputFolderPending = true;
    // The box keeps its text and cursor; only the warning and "Weiter" follow.
    updOutputFolderState();
}

void TdlgExportAssistant::CommitOutputFolder()
{
    if (!FOutputFolderPending || !FTempExportTemplate)
        return;
    // Several paths lead here for the same text: the end of editing, leaving the page and OK. The
    // flag lets the first one through and makes the rest do nothing, so a path confirmed with
    // Enter is not added again by Next.
    FOutputFolderPending = false;
    if (TFXHistory* history = OutputFolderHistory())
        history->Add(FTempExportTemplate->OutputFolder());
    SaveHistories();
}

void TdlgExportAssistant::bOutputFolderClick()
{
    const QString folder = ChooseFolder(QStringLiteral("Ausgabeordner"), FTempExportTemplate->OutputFolder());
    if (folder.isEmpty())
        return;
    FTempExportTemplate->SetOutputFolder(folder);
    // CommitOutputFolder does nothing without this flag, so a folder from the picker has to be
    // marked as pending like a typed one before it can enter the history.
    FOutputFolderPending = true;
    CommitOutputFolder();
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

// --- program ----------------------------------------------------------------

void TdlgExportAssistant::ExecuteModeChosen(int AIndex)
{
    // The index is checked before the cast: -1, a combo's value for no selection, and anything
    // past the last mode are ignored.
    if (IsUpdating() || AIndex < 0 || AIndex > emPostAll)
        return;
    FTempExportTemplate->SetExecuteMode(TExecuteMode(AIndex));
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

void TdlgExportAssistant::ExecuteCommandTyped(const QString& AText)
{
    if (IsUpdating() || !FTempExportTemplate)
        return;
    FTempExportTemplate->SetExecuteCommand(AText.trimmed());
    // Marks the text for the history; CommitExecuteCommand clears the mark. Unlike the folder, the
    // command has no check on its page, so no control needs refreshing.
    FExecuteCommandPending = true;
}

void TdlgExportAssistant::CommitExecuteCommand()
{
    if (!FExecuteCommandPending || !FTempExportTemplate)
        return;
    FExecuteCommandPending = false;
    if (TFXHistory* history = ExecuteCommandHistory())
        history->Add(FTempExportTemplate->ExecuteCommand());
    SaveHistories();
}

void TdlgExportAssistant::bExecuteCommandClick()
{
    const QString command = FTempExportTemplate->ExecuteCommand();
    const QString folder = QFileInfo(command).path();
    // The picker opens where the present program lies, provided that folder exists, and in
    // /usr/bin otherwise. For /opt/tool/run it opens /opt/tool; a bare name such as run has the
    // path "." and opens the current directory.
    const QString start = !command.isEmpty() && QFileInfo(folder).isDir() ? folder : QStringLiteral("/usr/bin");
    const QString file = ChooseProgram(start);
    if (file.isEmpty())
        return;
    FTempExportTemplate->SetExecuteCommand(file);
    FExecuteCommandPending = true;
    CommitExecuteCommand();
    BeginUpdate();
    Upd(&TdlgFXAssistant::updPage);
    EndUpdate();
}

void TdlgExportAssistant::ExecuteParameterEdited(const QString& AText)
{
    if (IsUpdating() || !FTempExportTemplate)
        return;
    // Not trimmed, unlike the folder and the command, and not kept in a history, so there is
    // nothing to commit.
    FTempExportTemplate->SetExecuteParameter(AText);
}

QString TdlgExportAssistant::ChooseFolder(const QString& ATitle, const QString& AStartFolder)
{
    // A handler that is set replaces the system dialog entirely. Either way an empty string means
    // that nothing was chosen, and bOutputFolderClick then leaves the template alone.
    if (OnChooseFolder)
        return OnChooseFolder(ATitle, AStartFolder);
    QFileDialog dlg(this, ATitle, AStartFolder);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    QtFileDialog::Prepare(dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

QString TdlgExportAssistant::ChooseProgram(const QString& AStartFolder)
{
    if (OnChooseProgram)
        return OnChooseProgram(AStartFolder);
    // The program's picker takes the files one may run for "*.exe".
    return FileDLG::ChooseFile(FileDLG::ProgramFilter(), AStartFolder, FileDLG::FileOpenSettingsFile());
}

void TdlgExportAssistant::SaveHistories()
{
    if (FotavexAppl && FotavexAppl->SettingHistories())
        FotavexAppl->SettingHistories()->Save();
}

void TdlgExportAssistant::bOKClick()
{
    // OK may be pressed while the box's text is still pending, without a change of page that would
    // make updPage commit it. Both commits therefore run before the base handles the button.
    CommitOutputFolder();
    CommitExecuteCommand();
    TdlgFXAssistant::bOKClick();
}

// --- the export of a page ---------------------------------------------------

bool TdlgExportAssistant::EditExtern(const TEditExternRequest& ARequest)
{
    if (!ARequest.SelPictList)
        return false;
    TdlgExportAssistant* wizard = dlgExportAssistant();
    // A guard object, so that autosave is released on every way out, including a cancelled wizard
    // and an exception. It is declared before the task and the progress dialog and is therefore
    // destroyed after them.
    struct TLock {
        TLock() { if (FotavexAppl) FotavexAppl->LockAutoSave(); }
        ~TLock() { if (FotavexAppl) FotavexAppl->UnlockAutoSave(); }
    } lock;
    std::unique_ptr<TExportTask> task;
    // Ends with a task or with a cancelled wizard. A constructor that throws and a No to
    // overwriting both leave the task empty, which opens the wizard again.
    while (!task) {
        // Set on each pass and not once before the loop, because FinishDialog clears these three
        // values.
        wizard->SetViewState(ARequest.ViewState);
        wizard->SetEnabledCorrection(ARequest.EnabledCorrection);
        wizard->SetEnabledClipping(true);
        if (!wizard->Execute())
            return false;
        TExportTemplate* chosen = wizard->ExportTemplate();
        if (!chosen)
            return false;
        // The marks are rebuilt on each pass before the task is created from the list, so that
        // none from an earlier, rejected attempt remain.
        ARequest.SelPictList->ClearTempSelected();
        if (ARequest.MarkPictures)
            ARequest.MarkPictures();
        try {
            task = std::make_unique<TExportTask>(ARequest.SelPictList, chosen);
        } catch (const std::exception& e) {
            AppExceptionHandler::Handle(e);
        }
        // The output folder may hold the photographer's own files under the
        // names of the export; a No goes back to the wizard.
        const QStringList existing = task ? task->ExistingFiles() : QStringList();
        if (!existing.isEmpty()) {
            // The three values go into one arg call, which fills all places in a single step. With
            // chained calls a folder name containing "%2" would have the file count put into it.
            const QString text =
                QStringLiteral("Im Verzeichnis\r\n\"%1\"\r\nsind bereits %2 Dateien mit den Namen der zu "
                               "exportierenden Bilder vorhanden, z.B. \"%3\".\r\n\r\n"
                               "Sollen diese Dateien überschrieben werden?")
                    .arg(task->OutputFolder(), QString::number(existing.size()), QFileInfo(existing.front()).fileName());
            if (ShowMessageDlg(text, mtConfirmation, MsgDlgButtons({mbYes, mbNo})) == mrYes)
                task->SetOverwrite(true);
            else
                task.reset();
        }
    }
    TdlgMessageProgress progress;
    progress.Execute(task.get(), task->ExportTemplate()->ExecuteMode() == emEachTime ? 0 : 1);
    // Anything but trOK leads here, a cancelled export included. The error list shows itself only
    // if it has a line, so a cancel without failed steps and without an error of the task opens
    // nothing.
    if (task->TaskResult() != trOK) {
        TdlgErrorList errors;
        errors.Execute(task.get());
    }
    // True says that an export was run, not that it succeeded; false is kept for a missing picture
    // list and a wizard that ended without a template.
    return true;
}

TdlgExportAssistant* dlgExportAssistant()
{
    return FormInstance::Get<TdlgExportAssistant>();
}
