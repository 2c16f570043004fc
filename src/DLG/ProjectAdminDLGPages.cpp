// The administration's pages that maintain the project stock: deletion of
// old projects, import from a foreign folder, export into a folder. Each
// runs one task of the project tasks inside the dialog; those tasks touch
// whole project folders only.
#include "DLG/ErrorListDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/ProjectAdminDLG.h"
#include "Data/Project.h"
#include "Data/Task/ProjectDeleteTask.h"
#include "Data/Task/ProjectExportTask.h"
#include "Data/Task/ProjectImportTask.h"
#include "Data/Task/ProjectSearchTask.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingHistories.h"
#include "Platform/QtTranslation.h"
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using AppExceptionHandler::GuardedSlot;

// Returns the same pointer in its concrete type, so creating, naming and assigning a widget to its
// member fit into one expression without a cast.
template <class W>
W* Named(W* AWidget, const char* AName)
{
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

// Asks for a refresh step when the scope ends, also when a failure leaves
// it, so that the page shows what was set before the error.
class TUpdOnExit {
public:
    TUpdOnExit(TdlgProjectAdmin* ADialog, void (TdlgProjectAdmin::*AStep)()) : FDialog(ADialog), FStep(AStep) {}
    // Destructors may not let an exception out, least of all while the stack unwinds from an
    // earlier one, as that would end the program. The step is therefore asked for through Guarded.
    ~TUpdOnExit() { AppExceptionHandler::Guarded([this] { FDialog->Upd(FStep); }); }
    // A copy would ask for the step a second time when it ends.
    TUpdOnExit(const TUpdOnExit&) = delete;
    TUpdOnExit& operator=(const TUpdOnExit&) = delete;

private:
    TdlgProjectAdmin* FDialog;
    void (TdlgProjectAdmin::*FStep)();
};

// The plain notices of the pages: no icon, OK.
void Notice(const QString& AText)
{
    ShowMessageDlg(AText, mtCustom, MsgDlgButtons({mbOK}));
}

// Only an explicit yes counts; any other way out of the question returns false. AVerb is given in
// lower case and used twice: with 3 and "löschen" the text reads "3 Projekte zum Löschen markiert"
// and then "Möchten Sie diese wirklich löschen?".
bool Confirm(int ACount, const QString& AVerb)
{
    const QString text = ACount == 1 ? QStringLiteral("Sie haben %1 Projekt zum %2 markiert.\r\n"
                                                      "Möchten Sie dieses wirklich %3?")
                                     : QStringLiteral("Sie haben %1 Projekte zum %2 markiert.\r\n"
                                                      "Möchten Sie diese wirklich %3?");
    // The count is filled in first and takes %1. The noun and the verb then go in together as %2
    // and %3.
    return ShowMessageDlg(text.arg(ACount).arg(AVerb.left(1).toUpper() + AVerb.mid(1), AVerb), mtConfirmation,
                          MsgDlgButtons({mbYes, mbNo})) == mrYes;
}

// The folder with links resolved where it exists, else as written.
QString Canonical(const QString& AFolder)
{
    // canonicalFilePath is empty for a path that does not exist, so the fallback is the absolute
    // path without links resolved. cleanPath drops a trailing separator, which lets callers append
    // exactly one when they compare parent and child.
    const QString c = QFileInfo(AFolder).canonicalFilePath();
    return QDir::cleanPath(c.isEmpty() ? QDir(AFolder).absolutePath() : c);
}

// Equal, or one inside the other, compared by whole components.
bool Overlaps(const QString& A, const QString& B)
{
    auto inside = [](const QString& AChild, const QString& AParent) {
        // The root needs its own case: it already ends in the separator, and appending another
        // would give "//", which no child path starts with.
        return AParent == QLatin1String("/") || AChild.startsWith(AParent + QLatin1Char('/'), Qt::CaseInsensitive);
    };
    // Both directions count: a chosen folder that contains the own data is refused just like one
    // that lies inside it.
    return A.compare(B, Qt::CaseInsensitive) == 0 || inside(A, B) || inside(B, A);
}

// An export target must exist and lie outside the own data: copies in there
// would stand beside the originals in every list of the administration.
void CheckExportFolder(const QString& AFolder)
{
    QLib4UtilsFiles::CheckFolderExists(AFolder);
    const QString Folder = Canonical(AFolder);
    // Unlike Overlaps this tests one direction only. With the data in "/home/u/Fotavex", the
    // target "/home/u/Fotavex/Neu" is refused, while the parent "/home/u" is allowed because
    // copies there stay beside the data folder.
    const QString Data = Canonical(FotavexAppl->DataPath());
    if (Folder.compare(Data, Qt::CaseInsensitive) == 0 ||
        Folder.startsWith(Data + QLatin1Char('/'), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("In die eigenen Auftragsdaten kann nicht exportiert werden."));
}

// Points a member of the dialog at the running task for one scope and clears it at the end, also
// when an exception leaves the scope. The scope must close before the task is destroyed, or the
// member would dangle. It resets to null and not to an earlier value, so it must not be nested on
// the same field.
template <class T>
class TRunningField {
public:
    TRunningField(T*& AField, T* AValue) : FField(AField) { FField = AValue; }
    ~TRunningField() { FField = nullptr; }
    TRunningField(const TRunningField&) = delete;
    TRunningField& operator=(const TRunningField&) = delete;

private:
    // A reference to the dialog's own pointer; a copy of the pointer would leave the member
    // unchanged.
    T*& FField;
};
}   // namespace

// Needs tsDelete, tsImport and tsExport to exist already, since the layouts install themselves on
// these pages and the widgets become their children.
void TdlgProjectAdmin::BuildMaintenancePages()
{
    // Löschen
    auto* deleteRow = new QHBoxLayout(tsDelete);
    deleteRow->setContentsMargins(4, 4, 4, 4);
    auto* deleteLeft = new QVBoxLayout;
    Label2 = Named(new QLabel(QStringLiteral("Bitte geben Sie hier das Alter bzw. Datum an, bis zu dem Projekte zum "
                                             "löschen aufgelistet werden sollen."),
                              tsDelete),
                   "Label2");
    deleteLeft->addWidget(Label2);
    auto* limitRow = new QHBoxLayout;
    Label1 = Named(new QLabel(QStringLiteral("älter als"), tsDelete), "Label1");
    eDelAge = Named(new QSpinBox(tsDelete), "eDelAge");
    // The upper end is provisional: updDeleteControls lowers it to what the date field can show in
    // the chosen unit. The lower end of 0 keeps the age field from setting a limit after today.
    eDelAge->setRange(0, 99999);
    cbDelAgeMode = Named(new QComboBox(tsDelete), "cbDelAgeMode");
    // The order must match TDelAgeMode, because the index is cast to the enum and back: index 2,
    // "Monate", is damMonths. A new unit has to be added at the same place in both.
    cbDelAgeMode->addItems({QStringLiteral("Tage"), QStringLiteral("Wochen"), QStringLiteral("Monate"),
                            QStringLiteral("Jahre")});
    eDelDate = Named(new QDateEdit(tsDelete), "eDelDate");
    eDelDate->setCalendarPopup(true);
    eDelDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    QtTranslation::SetGermanDates(eDelDate);
    limitRow->addWidget(Label1);
    limitRow->addWidget(eDelAge);
    limitRow->addWidget(cbDelAgeMode);
    limitRow->addSpacing(12);
    limitRow->addWidget(eDelDate);
    limitRow->addStretch(1);
    deleteLeft->addLayout(limitRow);
    deleteLeft->addStretch(1);
    deleteRow->addLayout(deleteLeft, 1);
    auto* deleteButtons = new QVBoxLayout;
    bDelPreview = Named(new QPushButton(QStringLiteral("Vorschau"), tsDelete), "bDelPreview");
    bDelete = Named(new QPushButton(QStringLiteral("Löschen"), tsDelete), "bDelete");
    deleteButtons->addWidget(bDelPreview);
    deleteButtons->addWidget(bDelete);
    deleteButtons->addStretch(1);
    deleteRow->addLayout(deleteButtons);
    // Connected only after the fields are built and filled. addItems moves the combo box from no
    // entry to the first one, and a handler already listening would replace the default of 6
    // months with whatever the fresh fields hold.
    connect(eDelAge, &QSpinBox::valueChanged, this, GuardedSlot([this] { eDelAgePropertiesEditValueChanged(); }));
    connect(cbDelAgeMode, &QComboBox::currentIndexChanged, this,
            GuardedSlot([this] { cbDelAgeModePropertiesChange(); }));
    connect(eDelDate, &QDateEdit::dateChanged, this, GuardedSlot([this] { eDelDatePropertiesChange(); }));
    connect(bDelPreview, &QPushButton::clicked, this, GuardedSlot([this] { bDelPreviewClick(); }));
    connect(bDelete, &QPushButton::clicked, this, GuardedSlot([this] { bDeleteClick(); }));

    // Import and Export: the same layout.
    auto folderPage = [this](QWidget* APage, QLabel*& AText, const QString& AHint, const QString& ACaption,
                             QComboBox*& ACombo, QPushButton*& ABrowse, QPushButton*& AAction,
                             const QString& AActionText) {
        auto* row = new QHBoxLayout(APage);
        row->setContentsMargins(4, 4, 4, 4);
        auto* left = new QVBoxLayout;
        // AText, ACombo, ABrowse and AAction are references to the dialog's pointers, so the
        // assignments here set the members. The naming and connecting further down must therefore
        // follow both calls of folderPage.
        AText = new QLabel(AHint, APage);
        AText->setWordWrap(true);
        left->addWidget(AText);
        auto* folderRow = new QHBoxLayout;
        folderRow->addWidget(new QLabel(ACaption, APage));
        ACombo = new QComboBox(APage);
        ACombo->setEditable(false);
        ACombo->setMinimumContentsLength(40);
        folderRow->addWidget(ACombo, 1);
        ABrowse = new QPushButton(QStringLiteral("Durchsuchen..."), APage);
        folderRow->addWidget(ABrowse);
        left->addLayout(folderRow);
        left->addStretch(1);
        row->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        AAction = new QPushButton(AActionText, APage);
        right->addWidget(AAction);
        right->addStretch(1);
        row->addLayout(right);
    };
    folderPage(tsImport, Label6,
               QStringLiteral("Bitte wählen Sie einen Order aus, in dem sich Fotavex Projekte befinden. Markieren Sie "
                              "alle zu importierenden Projekte und drücken die Taste \"Importieren\"."),
               QStringLiteral("Import-Ordner"), cbProjectImportFolder, bImportFolder, bProjectImport,
               QStringLiteral("Importieren"));
    folderPage(tsExport, Label7,
               QStringLiteral("Bitte wählen Sie einen Order aus, in den die zu exportierenden Projekte abzulegen sind. "
                              "Markieren Sie alle zu exportierenden Projekte und drücken die Taste \"Exportieren\"."),
               QStringLiteral("Export-Ordner"), cbProjectExportFolder, bExportFolder, bProjectExport,
               QStringLiteral("Exportieren"));
    Named(Label6, "Label6");
    Named(Label7, "Label7");
    Named(cbProjectImportFolder, "cbProjectImportFolder");
    Named(bImportFolder, "bImportFolder");
    Named(bProjectImport, "bProjectImport");
    Named(cbProjectExportFolder, "cbProjectExportFolder");
    Named(bExportFolder, "bExportFolder");
    Named(bProjectExport, "bProjectExport");
    // Handlers can throw, as SetImportPath does to refuse a folder, and Qt does not support
    // exceptions leaving a slot; hence GuardedSlot around them.
    connect(bImportFolder, &QPushButton::clicked, this, GuardedSlot([this] { bImportFolderClick(); }));
    // activated comes only from a choice by the user, so refilling the box does not start a scan.
    // It also comes when the current entry is picked again, which reads the folder anew.
    connect(cbProjectImportFolder, &QComboBox::activated, this,
            GuardedSlot([this] { cbProjectImportFolderPropertiesEditValueChanged(); }));
    connect(bProjectImport, &QPushButton::clicked, this, GuardedSlot([this] { bProjectImportClick(); }));
    connect(bExportFolder, &QPushButton::clicked, this, GuardedSlot([this] { bExportFolderClick(); }));
    connect(cbProjectExportFolder, &QComboBox::activated, this,
            GuardedSlot([this] { cbProjectExportFolderPropertiesEditValueChanged(); }));
    connect(bProjectExport, &QPushButton::clicked, this, GuardedSlot([this] { bProjectExportClick(); }));
}

// Subtracts the age from one date part and then repairs the parts: missing days are borrowed from
// earlier months, missing months from earlier years. For 05.03.2024 less 10 days, d becomes -5,
// the month steps back to February and its 29 days are added, giving 24.02.2024.
TDateTime TdlgProjectAdmin::GetDelDate(int32_t AAge, TDelAgeMode AMode, TDateTime AToday)
{
    int y = 0, m = 0, d = 0;
    RtlDateTime::DecodeDate(AToday, y, m, d);
    switch (AMode) {
    case TDelAgeMode::damDays:
        d -= AAge;
        break;
    case TDelAgeMode::damWeeks:
        d -= 7 * AAge;
        break;
    case TDelAgeMode::damMonths:
        m -= AAge;
        break;
    case TDelAgeMode::damYears:
        y -= AAge;
        break;
    }
    // daysInMonth gives 0 for an invalid date, so the month must lie between 1 and 12 here. That
    // is why normalizeMonth runs before both uses.
    auto daysIn = [](int AYear, int AMonth) { return QDate(AYear, AMonth, 1).daysInMonth(); };
    auto normalizeMonth = [&] {
        // Month 0 is December of the year before. March 2024 less 15 months starts at -12, passes
        // 0 and ends at 12 after two turns, which is December 2022.
        while (m <= 0) {
            m += 12;
            --y;
        }
        while (m > 12) {
            m -= 12;
            ++y;
        }
    };
    // Each turn steps back one month and adds the length of the month it arrives in, not of the
    // one it left. Long day or week ages simply take more turns.
    while (d <= 0) {
        --m;
        normalizeMonth();
        d += daysIn(y, m);
    }
    // Needed for ages in months: the day is still positive then, the loop above did not run and
    // the month may still be 0 or less.
    normalizeMonth();
    // The target month can be shorter than today's day: 31.03.2024 less one month gives
    // 29.02.2024, and 29.02.2024 less one year gives 28.02.2023.
    d = std::min(d, daysIn(y, m));
    return RtlDateTime::EncodeDate(y, m, d);
}

TDateTime TdlgProjectAdmin::GetDelDate(int32_t AAge, TDelAgeMode AMode)
{
    return GetDelDate(AAge, AMode, RtlDateTime::Date());
}

// The counterpart of GetDelDate: going back by the result stays on or after AOldest, one unit more
// would pass it. Both must cut the day to the month's length in the same way, or the age field
// would allow a date the date field cannot show.
int32_t TdlgProjectAdmin::MaxDelAge(TDelAgeMode AMode, const QDate& AToday, const QDate& AOldest)
{
    if (AOldest >= AToday)
        return 0;
    // The limit keeps today's day, cut to the month's length: one unit less
    // when that day falls before the oldest day.
    const auto dayIn = [&](int AYear, int AMonth) {
        return std::min(AToday.day(), QDate(AYear, AMonth, 1).daysInMonth());
    };
    qint64 age = 0;
    switch (AMode) {
    case TDelAgeMode::damDays:
        age = AOldest.daysTo(AToday);
        break;
    // The division rounds down, so a started week does not count: 55 days give 7 weeks, which is
    // 49 days back.
    case TDelAgeMode::damWeeks:
        age = AOldest.daysTo(AToday) / 7;
        break;
    case TDelAgeMode::damMonths:
        age = (AToday.year() - AOldest.year()) * 12 + AToday.month() - AOldest.month();
        // For today 15.03.2024 and oldest 20.01.2024 the months differ by 2, but 15.01. lies
        // before 20.01., so only 1 month remains and the limit is 15.02.2024.
        if (dayIn(AOldest.year(), AOldest.month()) < AOldest.day())
            --age;
        break;
    case TDelAgeMode::damYears:
        age = AToday.year() - AOldest.year();
        // Compares whole dates, as today's month may fall before or after the oldest month. With
        // today 29.02.2024 and oldest 28.02.2023 the cut day is 28, which is not earlier, so the
        // age stays 1.
        if (QDate(AOldest.year(), AToday.month(), dayIn(AOldest.year(), AToday.month())) < AOldest)
            --age;
        break;
    }
    // A span in days between far apart dates can exceed 32 bits, so the age is calculated in 64
    // bits and cut before the cast.
    return int32_t(std::clamp<qint64>(age, 0, std::numeric_limits<int32_t>::max()));
}

// ------------------------------------------------------------------ deletion

void TdlgProjectAdmin::updDeletePage()
{
    const TUpdOnExit buttons(this, &TdlgProjectAdmin::updButtons);
    // Several rows may be selected, because bDeleteClick works on the whole selection.
    SetPageColumns(false, 76, true);
}

// Age and unit lead here and the date follows; in eDelDatePropertiesChange it is the reverse. Both
// only store the new state and leave writing the fields to updDeleteControls.
void TdlgProjectAdmin::eDelAgePropertiesEditValueChanged()
{
    if (IsUpdating())
        return;
    FDelDateMode = TDelDateMode::ddmAge;
    // The index is -1 when no entry is current; it is raised to 0, so days apply instead of a
    // value outside the enum.
    FDelAgeMode = TDelAgeMode(std::max(0, cbDelAgeMode->currentIndex()));
    // No further back than the date field can show: age and date must agree.
    FDelAge = std::min(eDelAge->value(),
                       MaxDelAge(FDelAgeMode, QDate::currentDate(), eDelDate->minimumDate()));
    // Derived from the capped age and not from the number typed: 5000 is a possible number of
    // days, but as years it would lead to a date the field cannot show.
    FDelDate = GetDelDate(FDelAge, FDelAgeMode);
    Upd(&TdlgProjectAdmin::updDeleteControls);
}

void TdlgProjectAdmin::cbDelAgeModePropertiesChange()
{
    // The number stays and only its unit changes, so 6 months become 6 weeks. The age handler
    // reads both fields anyway and applies the cap of the new unit.
    eDelAgePropertiesEditValueChanged();
}

void TdlgProjectAdmin::eDelDatePropertiesChange()
{
    if (IsUpdating())
        return;
    FDelDateMode = TDelDateMode::ddmDate;
    FDelDate = RtlDateTime::FromQDate(eDelDate->date());
    // The difference of two date values is a floating-point number; rounding keeps a tiny error
    // from costing a whole day, as cutting off would.
    FDelAge = int32_t(std::lrint(RtlDateTime::Date() - FDelDate));
    // Days are the one unit that expresses each distance between two dates exactly; 45 days, for
    // instance, are no whole number of weeks.
    FDelAgeMode = TDelAgeMode::damDays;
    Upd(&TdlgProjectAdmin::updDeleteControls);
}

void TdlgProjectAdmin::updDeleteControls()
{
    // Each setter below would otherwise signal a change while the other fields still hold their
    // old values, and the handlers take such signals for input by the user.
    const QSignalBlocker b1(eDelAge), b2(cbDelAgeMode), b3(eDelDate);
    // The maximum comes before the value, since the spin box cuts a value to its current range.
    // After a change from years to days the small old maximum would cut the larger number of days.
    eDelAge->setMaximum(MaxDelAge(FDelAgeMode, QDate::currentDate(), eDelDate->minimumDate()));
    eDelAge->setValue(FDelAge);
    cbDelAgeMode->setCurrentIndex(int(FDelAgeMode));
    eDelDate->setDate(RtlDateTime::ToQDate(FDelDate));
}

void TdlgProjectAdmin::bDelPreviewClick()
{
    if (TaskRunning())
        return;
    // An abort of an earlier task must not end this scan.
    FAbort = false;
    // May live on the stack, because the scan runs to its end inside RunListScan.
    TProjectDateCompare criterion;
    criterion.SetDate(FDelDate);
    RunListScan(FotavexAppl->Project()->GetPath(), true, true, &criterion);
}

void TdlgProjectAdmin::bDeleteClick()
{
    if (FProjectListDeleteTask || TaskRunning())
        return;
    if (RowCount() == 0) {
        Notice(QStringLiteral("Es befinden sich keine Projekte zum Löschen in der Liste.\r\n"
                              "Stellen Sie bitte geeignete Zeit-Parameter ein,\r\n"
                              "und drücken Sie die Taste \"Vorschau\" ."));
        return;
    }
    // Taken once before the question, so the number confirmed and the projects deleted come from
    // the same selection.
    const QStringList files = SelectedFileNames();
    if (files.isEmpty()) {
        Notice(QStringLiteral("Es sind keine Projekte zum Löschen ausgewählt.\r\n"
                              "Bitte markieren Sie die Projekte die Sie löschen\r\n"
                              "möchten, und drücken die Taste \"Löschen\"."));
        return;
    }
    if (!Confirm(int(files.size()), QStringLiteral("löschen")))
        return;
    FAbort = false;
    {
        // Declared before the task and so destroyed after it; the pointer handed over stays valid
        // for the task's whole life.
        TStringList list;
        for (const QString& f : files)
            list.Add(f);
        auto task = std::make_unique<TProjectListDeleteTask>(&list);
        {
            // The inner block clears the field as soon as the run is over. The new preview at the
            // end depends on that, as bDelPreviewClick returns at once while a task counts as
            // running.
            TRunningField<TProjectListDeleteTask> running(FProjectListDeleteTask, task.get());
            RunTask(task.get(), 0, emContinue);
        }
        // The errors are read from the task, so it must still be alive here although its run has
        // ended.
        TdlgErrorList(this).Execute(task.get());
    }
    // What is left.
    bDelPreviewClick();
}

// ------------------------------------------------------------------ import

void TdlgProjectAdmin::updImportPage()
{
    SetPageColumns(false, 98, true);
    // The page opens without a folder. updImportFolders then shows no entry, and a scan starts
    // only once the user has chosen one.
    FImportPath.clear();
    Upd(&TdlgProjectAdmin::updImportFolders, &TdlgProjectAdmin::updButtons);
}

void TdlgProjectAdmin::SetImportPath(const QString& APath)
{
    // By whole components and with links resolved: a plain prefix test
    // would also refuse a sibling such as ".../FotavexAlt" beside
    // ".../Fotavex", and let a link into the own data through.
    if (APath.trimmed().isEmpty() || Overlaps(Canonical(APath), Canonical(FotavexAppl->DataPath())))
        throw Exception(QStringLiteral("Eigenen Auftragsdaten können nicht importiert werden."));
    // Set only after the check, so a refused folder leaves the earlier path in place. The path
    // enters the history in the same form, with its delimiter, which is how updImportFolders finds
    // it again.
    FImportPath = QLib4UtilsFiles::AddPathDelimiter(APath);
    FotavexAppl->SettingHistories()->ProjectImport()->Add(FImportPath);
    SaveHistories();
    // The scan is requested as a step and not called directly; updImportList refreshes the buttons
    // as well.
    Upd(&TdlgProjectAdmin::updImportList);
}

void TdlgProjectAdmin::bImportFolderClick()
{
    if (IsUpdating() || TaskRunning())
        return;
    // Without a picker installed the result is empty, which counts as cancelled and changes
    // nothing.
    const QString folder = OnChooseFolder ? OnChooseFolder(QStringLiteral("Import - Ordner"), FImportPath) : QString();
    if (folder.isEmpty())
        return;
    const TUpdOnExit folders(this, &TdlgProjectAdmin::updImportFolders);
    SetImportPath(folder);
}

void TdlgProjectAdmin::cbProjectImportFolderPropertiesEditValueChanged()
{
    if (IsUpdating() || TaskRunning())
        return;
    // If SetImportPath refuses the entry, this refill puts the box back to the path still in force
    // instead of leaving the refused one selected.
    const TUpdOnExit folders(this, &TdlgProjectAdmin::updImportFolders);
    SetImportPath(cbProjectImportFolder->currentText());
}

void TdlgProjectAdmin::updImportFolders()
{
    const QSignalBlocker block(cbProjectImportFolder);
    cbProjectImportFolder->clear();
    TFXHistory* history = FotavexAppl->SettingHistories()->ProjectImport();
    for (int i = 0; i < history->Count(); ++i)
        cbProjectImportFolder->addItem(history->Items(i));
    // An index of -1 shows no entry. findText gives the same result when the path is not in the
    // history.
    cbProjectImportFolder->setCurrentIndex(FImportPath.isEmpty() ? -1 : cbProjectImportFolder->findText(FImportPath));
}

void TdlgProjectAdmin::updImportList()
{
    const TUpdOnExit buttons(this, &TdlgProjectAdmin::updButtons);
    // With no folder chosen there is nothing to scan, but the buttons are still refreshed through
    // the guard above.
    if (FImportPath.isEmpty())
        return;
    FAbort = false;
    RunListScan(FImportPath, true, true, nullptr);
}

void TdlgProjectAdmin::bProjectImportClick()
{
    if (FProjectListImportTask || TaskRunning())
        return;
    if (RowCount() == 0) {
        Notice(QStringLiteral("Es befinden sich keine Projekte zum Importieren in der Liste.\r\n"
                              "Wählen Sie bitte mit der Taste \"Durchsuchen\" den Ordner aus,\r\n"
                              "in dem sich die zu importierenden Projekte befinden."));
        return;
    }
    const QStringList files = SelectedFileNames();
    if (files.isEmpty()) {
        Notice(QStringLiteral("Es sind keine Projekte zum Importieren ausgewählt.\r\n"
                              "Bitte markieren Sie die Projekte die Sie importieren\r\n"
                              "möchten, und drücken die Taste \"Importieren\"."));
        return;
    }
    if (!Confirm(int(files.size()), QStringLiteral("importieren")))
        return;
    // From here on every way out, be it success, abort or exception, clears the folder and
    // refreshes the box. It stands after the question, so answering no keeps the chosen folder.
    struct TLeave {
        TdlgProjectAdmin* D;
        ~TLeave()
        {
            D->FImportPath.clear();
            AppExceptionHandler::Guarded([this] { D->Upd(&TdlgProjectAdmin::updImportFolders); });
        }
    } leave{this};
    FAbort = false;
    TStringList list;
    for (const QString& f : files)
        list.Add(f);
    auto task = std::make_unique<TProjectListImportTask>(&list);
    {
        TRunningField<TProjectListImportTask> running(FProjectListImportTask, task.get());
        RunTask(task.get(), 1, emContinue);
    }
    // An abort is no success, even when no project failed; nor is a project
    // whose file names fewer pictures than came along.
    const bool failed = TdlgErrorList(this).Execute(task.get());
    // Damages take precedence over the success message and are reported whether or not the run
    // also failed or was aborted. A blank line separates the projects.
    if (const QStringList damages = task->Damages(); !damages.isEmpty())
        ShowMessageDlg(damages.join(QStringLiteral("\r\n\r\n")), mtWarning, MsgDlgButtons({mbOK}));
    else if (!failed && task->TaskResult() == trOK)
        ShowMessageDlg(QStringLiteral("Import erfolgreich abgeschlossen."), mtConfirmation, MsgDlgButtons({mbOK}));
}

// ------------------------------------------------------------------ export

void TdlgProjectAdmin::updExportPage()
{
    // A running scan processes pending events, so this step can be reached in the middle of one;
    // columns and path are left alone then.
    if (FFileListTask)
        return;
    SetPageColumns(false, 98, true);
    TFXHistory* history = FotavexAppl->SettingHistories()->ProjectExport();
    // Unlike the import page, this one proposes a folder: the first of the history, or none when
    // the history is empty. It is taken over unchecked here.
    FExportPath = history->Count() > 0 ? history->Items(0) : QString();
    Upd(&TdlgProjectAdmin::updExportFolders, &TdlgProjectAdmin::updButtons);
}

void TdlgProjectAdmin::SetExportPath(const QString& APath)
{
    // Stands before the check so that the buttons are refreshed after a refusal too.
    const TUpdOnExit buttons(this, &TdlgProjectAdmin::updButtons);
    // Throws before anything is stored, so a refused folder reaches neither FExportPath nor the
    // history.
    CheckExportFolder(APath);
    FExportPath = QLib4UtilsFiles::AddPathDelimiter(APath);
    FotavexAppl->SettingHistories()->ProjectExport()->Add(FExportPath);
    SaveHistories();
}

void TdlgProjectAdmin::bExportFolderClick()
{
    if (IsUpdating() || TaskRunning())
        return;
    const QString folder = OnChooseFolder ? OnChooseFolder(QStringLiteral("Export - Ordner"), FExportPath) : QString();
    if (folder.isEmpty())
        return;
    const TUpdOnExit folders(this, &TdlgProjectAdmin::updExportFolders);
    SetExportPath(folder);
}

void TdlgProjectAdmin::cbProjectExportFolderPropertiesEditValueChanged()
{
    if (IsUpdating() || TaskRunning())
        return;
    // Also runs after a refusal and then selects the export path that is still valid.
    const TUpdOnExit folders(this, &TdlgProjectAdmin::updExportFolders);
    SetExportPath(cbProjectExportFolder->currentText());
}

void TdlgProjectAdmin::updExportFolders()
{
    const QSignalBlocker block(cbProjectExportFolder);
    cbProjectExportFolder->clear();
    TFXHistory* history = FotavexAppl->SettingHistories()->ProjectExport();
    for (int i = 0; i < history->Count(); ++i)
        cbProjectExportFolder->addItem(history->Items(i));
    cbProjectExportFolder->setCurrentIndex(FExportPath.isEmpty() ? -1 : cbProjectExportFolder->findText(FExportPath));
}

void TdlgProjectAdmin::updExportList()
{
    FAbort = false;
    // Lists the own projects; the chosen export folder plays no part in the scan, whereas the
    // import page scans the chosen folder itself.
    RunListScan(FotavexAppl->Project()->GetPath(), false, false, nullptr);
}

void TdlgProjectAdmin::bProjectExportClick()
{
    if (FProjectListExportTask || TaskRunning())
        return;
    // Checked again although SetExportPath checks too: updExportPage takes the path straight from
    // the history, and a folder can vanish between choice and export.
    CheckExportFolder(FExportPath);
    if (RowCount() == 0) {
        Notice(QStringLiteral("Es gibt keine Projekte zum Exportieren."));
        return;
    }
    const QStringList files = SelectedFileNames();
    if (files.isEmpty()) {
        Notice(QStringLiteral("Es sind keine Projekte zum Exportieren ausgewählt.\r\n"
                              "Bitte markieren Sie die Projekte die Sie exportieren\r\n"
                              "möchten, und drücken die Taste \"Exportieren\"."));
        return;
    }
    if (!Confirm(int(files.size()), QStringLiteral("exportieren")))
        return;
    // Declared before the list and the task, so it runs after both are gone and the new scan of
    // the own projects does not meet a running task. The target is cleared as well and must be
    // chosen again for the next export.
    struct TLeave {
        TdlgProjectAdmin* D;
        ~TLeave()
        {
            D->FExportPath.clear();
            AppExceptionHandler::Guarded(
                [this] { D->Upd(&TdlgProjectAdmin::updExportFolders, &TdlgProjectAdmin::updExportList); });
        }
    } leave{this};
    FAbort = false;
    TStringList list;
    for (const QString& f : files)
        list.Add(f);
    // The task gets the path here, before the guard above clears the member.
    auto task = std::make_unique<TProjectListExportTask>(&list, FExportPath);
    {
        TRunningField<TProjectListExportTask> running(FProjectListExportTask, task.get());
        RunTask(task.get(), 1, emContinue);
    }
    // The error list comes first in the condition, so it is handled after an aborted run too.
    // Success is reported only without failed projects and with the result trOK.
    if (!TdlgErrorList(this).Execute(task.get()) && task->TaskResult() == trOK)
        ShowMessageDlg(QStringLiteral("Export erfolgreich abgeschlossen."), mtConfirmation, MsgDlgButtons({mbOK}));
}
