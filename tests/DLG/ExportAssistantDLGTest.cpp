// The export wizard on the demo data folder with the real application
// object: the page sequence, the template list and its buttons, what OK and
// Cancel do to the template file, the texts of the preparation page, the
// output folder and program boxes with their histories, and the export of a
// page that returns to the wizard while the template cannot export.
#include "DLG/DialogTestUtil.h"
#include "DLG/ExportAssistantDLG.h"
#include "DLG/FileDLG.h"
#include "Data/InputList.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "Settings/ExportTemplate.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingExportTemplate.h"
#include "Settings/SettingHistories.h"
#include "support/DemoFolder.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using SelConst::TViewState;

namespace {
// Searches ARoot with its subfolders and returns the first match, or an empty string when there is
// none. With several matches the directory order decides, so a mask should fit a single file;
// callers test for an empty result before they use the path.
QString FindFile(const QString& ARoot, const QString& AMask)
{
    QDirIterator it(ARoot, {AMask}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// An unreadable file yields a marker text instead of an empty array, so it can't pass for an empty
// file. Two failed reads still compare equal, which is why a before/after comparison needs a path
// known to exist.
QByteArray Bytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Radio buttons and check boxes react to a click on their indicator or text, not on the blank rest
// of a stretched widget. They are therefore hit 8 pixels from the left at mid height: a box of 400
// by 20 is clicked at (8, 10), where its centre could miss the text.
void Click(QAbstractButton* AButton)
{
    const QPoint at = qobject_cast<QRadioButton*>(AButton) || qobject_cast<QCheckBox*>(AButton)
                          ? QPoint(8, AButton->height() / 2)
                          : AButton->rect().center();
    QTest::mouseClick(AButton, Qt::LeftButton, Qt::NoModifier, at);
}

// Gives each test its own folder, application object, three templates and a wizard that is not yet
// running. Tests change the application's templates first and then run the wizard, which edits its
// own temporary list until OK.
class ExportAssistant : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside the helper would leave just the helper; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        // The filter switch is read from the extensions file, so the file has to be rewritten
        // before the application below is initialized.
        if (FilterEnabled()) {
            const QString extensions = FindFile(Root.path(), QStringLiteral("Settings.Fotavex.Extensions*.xml"));
            ASSERT_FALSE(extensions.isEmpty());
            QFile f(extensions);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Extensions><Export EnabledFilter=\"true\"/></Extensions>");
        }
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // Confirms that the switch really arrived. Without this check a test could run with the
        // wrong set of pages and fail somewhere misleading.
        ASSERT_EQ(Appl->EnabledExportFilter(), FilterEnabled());
        Folder = Root.filePath(QStringLiteral("Austausch/"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        // Three templates: "A" (the default), "B", "C".
        TExportTemplateList* list = Appl->ExportTemplateList();
        // Templates from the demo data are dropped so that the indexes 0, 1 and 2 stand for A, B
        // and C in the tests. Each gets an existing output folder, because a missing one blocks
        // the wizard on that page.
        list->Clear();
        for (const char* name : {"A", "B", "C"}) {
            auto* t = static_cast<TExportTemplate*>(list->Add(TExportTemplate::StaticClass()));
            t->SetName(QLatin1String(name));
            t->SetOutputFolder(Folder);
        }
        // The default is set before the list is saved, so memory and file agree when a test takes
        // the file's bytes as its baseline.
        list->GetExportTemplate(0)->SetIsDefault(true);
        Appl->SaveXMLExportTemplateList();
        // Looked up after saving, when the file must exist.
        TemplateFile = FindFile(Root.path(), QStringLiteral("*ExportTemplateList*.xml"));
        ASSERT_FALSE(TemplateFile.isEmpty());
        Dlg = std::make_unique<TdlgExportAssistant>();
    }
    void TearDown() override
    {
        // The dialog goes first, while the application whose templates it points to still exists.
        Dlg.reset();
        FxTest::LeaveDemoFolder(Appl);
    }
    // SetUp asks this hook, and a derived fixture can override it because SetUp runs after
    // construction is complete.
    virtual bool FilterEnabled() const { return false; }

    // Runs the wizard from AViewState with AInside working on it once it is
    // shown; a wizard left open is cancelled.
    bool Run(TViewState AViewState, const std::function<void()>& AInside)
    {
        // Set anew for each run, since the wizard drops these values when it closes.
        Dlg->SetViewState(AViewState);
        Dlg->SetEnabledCorrection(true);
        Dlg->SetEnabledClipping(true);
        bool ran = false;
        // Queued before Execute, so it fires inside the modal loop that Execute starts. With the
        // dialog as context object the timer is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, Dlg.get(), [&] {
            ran = true;
            if (!Dlg->isVisible())
                return;
            // A failed ASSERT in AInside returns from that lambda alone. The cancel below then
            // still ends the modal loop, so the test fails instead of hanging.
            AInside();
            if (Dlg->isVisible())
                Dlg->done(mrCancel);
        });
        // Blocks until the wizard closes; true means it was left by OK or the immediate start,
        // false by Cancel.
        const bool result = Dlg->Execute();
        // Without this, a wizard that returned before the timer fired would skip the checks in
        // AInside unnoticed.
        EXPECT_TRUE(ran);
        return result;
    }
    // Reads the wizard's temporary list, not the application's, which stays as it was until OK.
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < Dlg->TempExportTemplateList()->Count(); ++i)
            names << Dlg->TempExportTemplateList()->GetExportTemplate(i)->Name();
        return names;
    }
    // Moves the view's current index, so the wizard learns of the change through the view as it
    // would from a user.
    void SelectRow(int ARow)
    {
        Dlg->tlExportTemplateList->setCurrentIndex(Dlg->tlExportTemplateList->model()->index(ARow, 0));
    }
    // This is markup: text to be looked up in it must be escaped first if it holds special
    // characters.
    QString Explication() const { return Dlg->lExplication->HTMLText(); }

    // Declared first and so destroyed last: the directory is removed after the members that may
    // still use it.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TdlgExportAssistant> Dlg;
    QString Folder;
    QString TemplateFile;
    // Collects the error messages shown. As a member it already exists when SetUp runs, so
    // messages from the start of the application count too.
    DlgTest::TShownErrors Errors;
};

// The same fixture with the filter switched on in the extensions file, which brings the filter
// choice and its page into the wizard.
class ExportAssistantWithFilter : public ExportAssistant {
protected:
    bool FilterEnabled() const override { return true; }
};
}   // namespace

TEST_F(ExportAssistantWithFilter, FilterPageTakesPartOnlyForTheFilterSelection)
{
    // Records the page index at the start and after each move, so that one comparison at the end
    // covers the whole route.
    std::vector<int> pages;
    EXPECT_TRUE(Run(TViewState::vs_Input, [&] {
        auto next = [&] {
            Click(Dlg->bNext);
            pages.push_back(Dlg->GetPageIndex());
        };
        pages.push_back(Dlg->GetPageIndex());
        EXPECT_TRUE(Explication().contains(QStringLiteral("Exportvorlage")));
        EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Exportvorlage")));
        next();
        EXPECT_TRUE(Dlg->rbSelectionFilter->isVisibleTo(Dlg.get()));
        EXPECT_TRUE(Dlg->rbSelectionMarked->isEnabled());
        Click(Dlg->rbSelectionFilter);
        // The click reaches the temporary template at once, not just when the page is left.
        EXPECT_EQ(Dlg->TempExportTemplate()->SelectionMode(), smFilter);
        EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Auswahl")));
        next();   // the filter page
        QTest::keyClicks(Dlg->eGroupFilterInclude, QStringLiteral("Klasse 1"));
        QTest::keyClicks(Dlg->ePoseFilterExclude, QStringLiteral("Gruppe"));
        EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Auswahlfilter")));
        // Going back keeps the filter texts typed above, although the next choice takes the filter
        // page out of the route.
        Click(Dlg->bPrev);
        pages.push_back(Dlg->GetPageIndex());
        Click(Dlg->rbSelectionCurrent);
        next();   // past the filter page
        next();
        next();
        EXPECT_TRUE(Dlg->bOK->isVisible());
        EXPECT_FALSE(Dlg->bNext->isVisible());
        // Pages 3 and 4 let the wizard pass because SetUp gave the template an output folder that
        // exists.
        QTest::mouseClick(Dlg->bOK, Qt::LeftButton);
    }));
    // Start on 0, Next to 1, Next to the filter page 2, Back to 1; after the change to the current
    // picture Next jumps from 1 to 3, then 4 and 5.
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 1, 3, 4, 5}));
    // Fetched after the run, because OK replaces the application's templates with the edited
    // copies and an earlier pointer would be stale.
    TExportTemplate* t = Appl->ExportTemplateList()->GetExportTemplate(0);
    EXPECT_EQ(Dlg->ExportTemplate(), t);
    EXPECT_EQ(t->SelectionMode(), smCurrent);
    // The filter texts are stored even though the final mode is smCurrent, so a later change back
    // to the filter finds them again.
    EXPECT_EQ(t->GroupFilterInclude(), QStringLiteral("Klasse 1"));
    EXPECT_EQ(t->PoseFilterExclude(), QStringLiteral("Gruppe"));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ExportAssistant, SelectionPageByWhereTheWizardWasOpened)
{
    // View and Mode are the input; the other fields are what the selection page must show for
    // them.
    struct TCase {
        TViewState View;
        TSelectionMode Mode;
        QString CurrentCaption;
        bool MarkedEnabled, NextEnabled;
    };
    // The caption and the marked button depend on the view alone, while Next depends on view and
    // mode together. For example smMarked passes in vs_Input but blocks in vs_Edit, where its
    // button is disabled.
    const TCase cases[] = {
        {TViewState::vs_Input, smCurrent, QStringLiteral("Das aktuelle Bild"), true, true},
        {TViewState::vs_Input, smMarked, QStringLiteral("Das aktuelle Bild"), true, true},
        {TViewState::vs_Edit, smCurrent, QStringLiteral("Alle Bilder des markierten Elements"), false, true},
        // A template that marks pictures cannot run on the check page.
        {TViewState::vs_Edit, smMarked, QStringLiteral("Alle Bilder des markierten Elements"), false, false},
        // Nor a filter template where the filter is not offered.
        {TViewState::vs_Input, smFilter, QStringLiteral("Das aktuelle Bild"), true, false},
    };
    for (const TCase& c : cases) {
        // Set on the application's template before the run, as the wizard starts from that list.
        // Each run ends in a cancel, so nothing chosen inside carries over to the next case.
        Appl->ExportTemplateList()->GetExportTemplate(0)->SetSelectionMode(c.Mode);
        Run(c.View, [&] {
            Click(Dlg->bNext);
            ASSERT_EQ(Dlg->GetPageIndex(), TdlgExportAssistant::pgSelection);
            EXPECT_EQ(Dlg->rbSelectionCurrent->text(), c.CurrentCaption);
            EXPECT_TRUE(Dlg->rbSelectionCurrent->isEnabled());
            EXPECT_EQ(Dlg->rbSelectionMarked->isEnabled(), c.MarkedEnabled);
            EXPECT_FALSE(Dlg->rbSelectionFilter->isVisibleTo(Dlg.get()));
            EXPECT_EQ(Dlg->bNext->isEnabled(), c.NextEnabled) << int(c.View) << " " << int(c.Mode);
            if (c.View == TViewState::vs_Edit && c.Mode == smCurrent) {
                EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Auswahl_Projekt")));
            }
            // A blocked template is no dead end: choosing the current element, which is enabled in
            // each case, gives the mode a permitted value and frees Next.
            if (!c.NextEnabled) {
                Click(Dlg->rbSelectionCurrent);
                EXPECT_TRUE(Dlg->bNext->isEnabled());
            }
        });
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ExportAssistant, TemplateListButtons)
{
    // The defaulted comparison lets one check cover the state of six buttons.
    struct TButtons {
        bool Start, Rename, Standard, Delete, Up, Down;
        bool operator==(const TButtons&) const = default;
    };
    auto buttons = [&] {
        return TButtons{Dlg->bImmediateStart->isEnabled(), Dlg->bRename->isEnabled(), Dlg->bAsStandard->isEnabled(),
                        Dlg->bDelete->isEnabled(), Dlg->bMoveUp->isEnabled(), Dlg->bMoveDown->isEnabled()};
    };
    // Baseline for the check after the cancelled run that none of the edits reached the disk.
    const QByteArray before = Bytes(TemplateFile);
    EXPECT_FALSE(Run(TViewState::vs_Input, [&] {
        // The default is current at the start and carries the mark.
        EXPECT_EQ(Dlg->CurExportTemplate()->Name(), QStringLiteral("A"));
        // The default mark is the icon of the row's item: row 0 has one, row 1 has none.
        auto* model = static_cast<QStandardItemModel*>(Dlg->tlExportTemplateList->model());
        EXPECT_FALSE(model->item(0)->icon().isNull());
        EXPECT_TRUE(model->item(1)->icon().isNull());
        EXPECT_EQ(Dlg->tlExportTemplateList->currentIndex().row(), 0);
        struct TCase {
            int Row;
            TButtons Expected;
        };
        // Row 0 can't become the default again or move up, row 2 can't move down, and row 1 has no
        // such limit.
        const TCase cases[] = {
            {0, {true, true, false, true, false, true}},   // first and default
            {1, {true, true, true, true, true, true}},
            {2, {true, true, true, true, true, false}},    // last
        };
        for (const TCase& c : cases) {
            SelectRow(c.Row);
            EXPECT_EQ(Dlg->CurExportTemplate(), Dlg->TempExportTemplateList()->GetExportTemplate(c.Row));
            EXPECT_EQ(buttons(), c.Expected) << "row " << c.Row;
            EXPECT_TRUE(Dlg->bNext->isEnabled());
        }
        // "C" current: up twice, then down once.
        Click(Dlg->bMoveUp);
        // The moves give A C B and then C A B. The moved template stays current, which is why
        // repeated clicks carry the same one along.
        Click(Dlg->bMoveUp);
        EXPECT_EQ(Names(), (QStringList{"C", "A", "B"}));
        // C is now first, so Up is off. Standard stays on because A still holds the default.
        EXPECT_EQ(buttons(), (TButtons{true, true, true, true, false, true}));
        Click(Dlg->bMoveDown);
        EXPECT_EQ(Names(), (QStringList{"A", "C", "B"}));
        EXPECT_EQ(Dlg->tlExportTemplateList->currentIndex().row(), 1);
        // The mark moves rather than being added: C gains it and A, now at index 0, loses it.
        Click(Dlg->bAsStandard);
        EXPECT_TRUE(Dlg->CurExportTemplate()->IsDefault());
        EXPECT_FALSE(Dlg->TempExportTemplateList()->GetExportTemplate(0)->IsDefault());
        EXPECT_FALSE(Dlg->bAsStandard->isEnabled());

        // "Neu" after the current one, renamed in place.
        Click(Dlg->bNew);
        // C was current at index 1, so the new template goes in at index 2, pushes B to 3 and
        // becomes current itself.
        EXPECT_EQ(Names(), (QStringList{"A", "C", "Neue Export Vorlage", "B"}));
        EXPECT_EQ(Dlg->CurExportTemplate()->Index(), 2);
        // The view places its editor as a widget on the edited index. A null pointer here means
        // that the new entry did not open for renaming.
        auto* line = qobject_cast<QLineEdit*>(
            Dlg->tlExportTemplateList->indexWidget(Dlg->tlExportTemplateList->currentIndex()));
        ASSERT_NE(line, nullptr) << "the in-place editor is open";
        // Typing replaces a selection, so the preset name disappears instead of being extended.
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("Farbe"));
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();   // the view commits queued
        EXPECT_EQ(Names(), (QStringList{"A", "C", "Farbe", "B"}));
        // The template that the later pages edit must carry the new name too, not just the entry
        // in the list.
        EXPECT_EQ(Dlg->TempExportTemplate()->Name(), QStringLiteral("Farbe"));
        EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Vorlagenliste")));

        // "Löschen" makes the one now at the index current, or the last.
        Click(Dlg->bDelete);
        // Index 2 was deleted and B moved up to it, so B is current. After the next delete index 2
        // no longer exists and the last one, C at index 1, takes over.
        EXPECT_EQ(Names(), (QStringList{"A", "C", "B"}));
        EXPECT_EQ(Dlg->CurExportTemplate()->Name(), QStringLiteral("B"));
        Click(Dlg->bDelete);
        EXPECT_EQ(Dlg->CurExportTemplate()->Name(), QStringLiteral("C"));
        // Deleting the default leaves the first one as the default.
        Click(Dlg->bDelete);
        // C held the default since the click on bAsStandard. With C gone the mark passes to A, so
        // a list with templates keeps a default.
        EXPECT_EQ(Names(), (QStringList{"A"}));
        EXPECT_TRUE(Dlg->CurExportTemplate()->IsDefault());
        // With a single template Delete is off, so the buttons can't empty the list; moving makes
        // no sense either, and A is already the default.
        EXPECT_EQ(buttons(), (TButtons{true, true, false, false, false, false}));
        EXPECT_TRUE(Dlg->bNew->isEnabled());
    }));
    EXPECT_EQ(Bytes(TemplateFile), before) << "Cancel leaves the template file untouched";
    // The application still has its three templates although the wizard's list had shrunk to one.
    EXPECT_EQ(Appl->ExportTemplateList()->Count(), 3);
    EXPECT_TRUE(Errors.Shown.empty());
}

// Starts the export from the first page without visiting the others, which must save the list just
// as OK on the last page does.
TEST_F(ExportAssistant, ImmediateStartSavesTheListWithTheCurrentTemplate)
{
    const QByteArray before = Bytes(TemplateFile);
    EXPECT_TRUE(Run(TViewState::vs_Input, [&] {
        // C at row 2 becomes the default and moves up once, giving A C B, so C is expected at
        // index 1 below.
        SelectRow(2);
        Click(Dlg->bAsStandard);
        Click(Dlg->bMoveUp);
        Click(Dlg->bImmediateStart);
    }));
    TExportTemplateList* list = Appl->ExportTemplateList();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetExportTemplate(1)->Name(), QStringLiteral("C"));
    // The result points into the application's list, not into the wizard's temporary one, so the
    // caller gets the stored object.
    EXPECT_EQ(Dlg->ExportTemplate(), list->GetExportTemplate(1));
    EXPECT_TRUE(list->GetExportTemplate(1)->IsDefault()) << "the default made on the list page survives OK";
    EXPECT_FALSE(list->GetExportTemplate(0)->IsDefault());
    // Values belonging to pages that were never opened come through the save unchanged.
    EXPECT_EQ(list->GetExportTemplate(1)->OutputFolder(), Folder);
    EXPECT_NE(Bytes(TemplateFile), before);
    // What was saved is what the next start reads.
    TSettingExportTemplate* setting = Appl->SettingExportTemplate();
    // Reads the file back, so the name below comes from what was written and not from objects
    // still in memory.
    setting->Load();
    EXPECT_EQ(setting->ExportTemplateList()->GetExportTemplate(1)->Name(), QStringLiteral("C"));
    // View state and permissions fall back to their defaults after a run. A caller that reuses the
    // dialog has to set them again before the next Execute.
    EXPECT_EQ(Dlg->ViewState(), TViewState::vs_None);
    EXPECT_FALSE(Dlg->EnabledCorrection());
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ExportAssistant, PreparationTexts)
{
    // Closing line for the cases with a correction or a clipping; the two cases without either
    // show a single question instead.
    const QString last = QStringLiteral("Dieser Vorgang kann aber nicht mehr Rückgängig gemacht werden.");
    // The label's wording for one picture and, in the next string, for several. The line break is
    // part of the expected text.
    const QString one = QStringLiteral(" Was möchten Sie vor dem Export tun?\r\n auf das zu bearbeitende Bild");
    const QString several = QStringLiteral(" Was möchten Sie vor dem Export tun?\r\n auf alle zu bearbeitenden Bilder");
    // Correction and Clipping are the permissions given to the wizard; Lines and Label are the
    // texts that must follow from them.
    struct TCase {
        TViewState View;
        TSelectionMode Mode;
        bool Correction, Clipping;
        QStringList Lines;
        QString Label;
    };
    // Singular applies just to smCurrent in vs_Input. Marked pictures, or the current element in
    // vs_Edit, take the plural: the same correction case reads "muss diese" in the third row and
    // "müssen diese" in the fourth.
    const TCase cases[] = {
        {TViewState::vs_Input, smCurrent, true, true,
         {QStringLiteral("Wenn Sie die Korrektur und den Ausschnitt in dem Externen Programm"),
          QStringLiteral("sehen möchten, müssen diese auf das Originalbild angewendet werden."), last},
         one},
        {TViewState::vs_Input, smMarked, true, true,
         {QStringLiteral("Wenn Sie die Korrekturen und die Ausschnitte in dem Externen Programm"),
          QStringLiteral("sehen möchten, müssen diese auf die Originalbilder angewendet werden."), last},
         several},
        {TViewState::vs_Input, smCurrent, true, false,
         {QStringLiteral("Wenn Sie die Korrektur in dem Externen Programm sehen "),
          QStringLiteral("möchten, muss diese auf das Originalbild angewendet werden."), last},
         one},
        // From the check page the current element holds several pictures.
        {TViewState::vs_Edit, smCurrent, true, false,
         {QStringLiteral("Wenn Sie die Korrekturen in dem Externen Programm sehen "),
          QStringLiteral("möchten, müssen diese auf die Originalbilder angewendet werden."), last},
         several},
        {TViewState::vs_Input, smCurrent, false, true,
         {QStringLiteral("Wenn Sie den Ausschnitt in dem Externen Programm sehen "),
          QStringLiteral("möchten, muss dieser auf das Originalbild angewendet werden."), last},
         one},
        {TViewState::vs_Edit, smCurrent, false, true,
         {QStringLiteral("Wenn Sie die Ausschnitte in dem Externen Programm sehen "),
          QStringLiteral("möchten, müssen diese auf die Originalbilder angewendet werden."), last},
         several},
        {TViewState::vs_Input, smCurrent, false, false,
         {QStringLiteral("Möchten sie das aktuelle Bild mit einem Externen Programm bearbeiten?")}, one},
        {TViewState::vs_Input, smMarked, false, false,
         {QStringLiteral("Möchten sie die markierten Bilder mit einem Externen Programm bearbeiten?")}, several},
    };
    int n = 0;
    for (const TCase& c : cases) {
        TExportTemplate* t = Appl->ExportTemplateList()->GetExportTemplate(0);
        t->SetSelectionMode(c.Mode);
        // Correction on and clipping off gives the two check boxes different states, so a mix-up
        // of the two would show.
        t->SetPrepareCorrection(true);
        t->SetPrepareClipping(false);
        // Run can't be used here because it grants both permissions, and these cases need them one
        // by one.
        Dlg->SetViewState(c.View);
        QTimer::singleShot(0, Dlg.get(), [&] {
            // The filter is not enabled in this fixture, so two steps lead from page 0 over the
            // selection page to the preparation page.
            Click(Dlg->bNext);
            Click(Dlg->bNext);
            ASSERT_EQ(Dlg->GetPageIndex(), TdlgExportAssistant::pgPrepare);
            EXPECT_EQ(Dlg->PrepareLines(), c.Lines) << n;
            // The label holds markup, hence each line is searched in its escaped form.
            for (const QString& line : c.Lines)
                EXPECT_TRUE(Explication().contains(LabelMarkup::Escape(line))) << n;
            EXPECT_EQ(Dlg->lLabel04->text(), c.Label) << n;
            EXPECT_EQ(Dlg->cbCorrection->isVisibleTo(Dlg.get()), c.Correction) << n;
            EXPECT_EQ(Dlg->cbClipping->isVisibleTo(Dlg.get()), c.Clipping) << n;
            // The check state follows the template even when the box is hidden because its
            // permission is missing.
            EXPECT_TRUE(Dlg->cbCorrection->isChecked());
            EXPECT_FALSE(Dlg->cbClipping->isChecked());
            // Once is enough for the clicks: they turn correction from on to off and clipping from
            // off to on in the temporary template.
            if (n == 0) {
                EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Vorbereitung")));
                Click(Dlg->cbCorrection);
                Click(Dlg->cbClipping);
                EXPECT_FALSE(Dlg->TempExportTemplate()->PrepareCorrection());
                EXPECT_TRUE(Dlg->TempExportTemplate()->PrepareClipping());
            }
            Dlg->done(mrCancel);
        });
        // Set after the timer was queued but still before Execute, and the timer can't fire until
        // its loop runs.
        Dlg->SetEnabledCorrection(c.Correction);
        Dlg->SetEnabledClipping(c.Clipping);
        EXPECT_FALSE(Dlg->Execute());
        ++n;
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ExportAssistant, OutputFolderIsTypedOrChosenAndRememberedOnce)
{
    TFXHistory* history = Appl->SettingHistories()->ExportTemplateOutputFolder();
    // This folder is never created, so the page starts out with a path that does not exist.
    Appl->ExportTemplateList()->GetExportTemplate(0)->SetOutputFolder(Root.filePath(QStringLiteral("fehlt")));
    // One path without and one with a trailing slash; the template is expected to hold both with
    // it.
    const QString typed = Root.filePath(QStringLiteral("Getippt"));
    const QString chosen = Root.filePath(QStringLiteral("Gewählt/"));
    ASSERT_TRUE(QDir().mkpath(typed));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // The demo data may bring entries along, so the checks count from this number instead of from
    // zero.
    const int count = history->Count();
    QString startFolder;
    // Stands in for the system's folder dialog and notes the folder it would have opened in.
    Dlg->OnChooseFolder = [&](const QString& ATitle, const QString& AStart) {
        EXPECT_EQ(ATitle, QStringLiteral("Ausgabeordner"));
        startFolder = AStart;
        return chosen;
    };
    EXPECT_TRUE(Run(TViewState::vs_Input, [&] {
        // Three steps lead over selection and preparation to the output folder.
        for (int i = 0; i < 3; ++i)
            Click(Dlg->bNext);
        ASSERT_EQ(Dlg->GetPageIndex(), TdlgExportAssistant::pgOutputFolder);
        EXPECT_FALSE(Dlg->bNext->isEnabled()) << "a missing folder blocks Weiter";
        EXPECT_TRUE(Dlg->lOutputFolder->isVisibleTo(Dlg.get()));
        EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_Ausgabeordner")));

        QLineEdit* line = Dlg->cbOutputFolder->lineEdit();
        line->clear();
        QTest::keyClicks(line, typed);
        EXPECT_EQ(line->text(), typed) << "typing keeps the text as typed";
        // The template gets the slash added while the box keeps what was typed; changing the text
        // in the box would disturb the typing.
        EXPECT_EQ(Dlg->TempExportTemplate()->OutputFolder(), typed + u'/');
        EXPECT_TRUE(Dlg->bNext->isEnabled());
        EXPECT_FALSE(Dlg->lOutputFolder->isVisibleTo(Dlg.get()));
        EXPECT_EQ(history->Count(), count) << "nothing is remembered while typing";
        // Leaving the page is what remembers a typed folder, so half-typed paths stay out of the
        // history. New entries go to the front.
        Click(Dlg->bNext);
        EXPECT_EQ(history->Count(), count + 1);
        EXPECT_EQ(history->Items(0), typed + u'/');

        Click(Dlg->bPrev);
        Click(Dlg->bOutputFolder);
        // The chooser opens in the folder typed before.
        EXPECT_EQ(startFolder, typed + u'/');
        EXPECT_EQ(Dlg->cbOutputFolder->currentText(), chosen);
        // A folder picked with the button counts as final and is remembered at once, without
        // leaving the page.
        EXPECT_EQ(history->Count(), count + 2);
        EXPECT_EQ(history->Items(0), chosen);
        Click(Dlg->bNext);
        QTest::mouseClick(Dlg->bOK, Qt::LeftButton);
    }));
    // Next and OK met the chosen folder again after the button had stored it, yet added no second
    // entry.
    EXPECT_EQ(history->Count(), count + 2);
    EXPECT_EQ(Appl->ExportTemplateList()->GetExportTemplate(0)->OutputFolder(), chosen);
    // The histories file holds both.
    const QByteArray file = Bytes(FindFile(Root.path(), QStringLiteral("*Histories*.xml")));
    // Compared as UTF-8 because the chosen name contains an umlaut.
    EXPECT_TRUE(file.contains(typed.toUtf8() + '/'));
    EXPECT_TRUE(file.contains(chosen.toUtf8()));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ExportAssistant, ProgramPageByModeAndTheChosenProgram)
{
    // A program of our own, chosen through the file dialog.
    const QString stub = Root.filePath(QStringLiteral("bin/editor"));
    ASSERT_TRUE(QDir().mkpath(Root.filePath(QStringLiteral("bin"))));
    {
        // The block closes the file before its permissions are changed.
        QFile f(stub);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
    }
    // The file picker offers a program just when the user may execute it, so the script needs this
    // bit to be found below.
    ASSERT_TRUE(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TExportTemplate* t = Appl->ExportTemplateList()->GetExportTemplate(0);
    // A parameter combined with the mode for no program: the page must show the field empty and
    // still keep the stored text.
    t->SetExecuteMode(emNone);
    t->SetExecuteParameter(QStringLiteral("-o %Dateiname%"));
    TFXHistory* history = Appl->SettingHistories()->ExportTemplateExecuteCommand();
    const int count = history->Count();
    QString dialogFolder;
    EXPECT_TRUE(Run(TViewState::vs_Input, [&] {
        // One step more than for the output folder leads to the program page.
        for (int i = 0; i < 4; ++i)
            Click(Dlg->bNext);
        ASSERT_EQ(Dlg->GetPageIndex(), TdlgExportAssistant::pgExecute);
        QStringList modes;
        for (int i = 0; i < Dlg->cbExecuteMode->count(); ++i)
            modes << Dlg->cbExecuteMode->itemText(i);
        // The order counts as well as the wording, since the position in the box is used directly
        // as the mode.
        EXPECT_EQ(modes, (QStringList{"Kein Programm aufrufen", "Zuerst Programm aufrufen dann Bilder bereitstellen",
                                      "Zuerst Bilder bereitstellen dann Programm mit erstem  Bild aufrufen",
                                      "Für jedes Bild Programm aufrufen", "Programm mit allen Bildern aufrufen"}));
        EXPECT_FALSE(Dlg->cbExecuteCommand->isEnabled());
        EXPECT_FALSE(Dlg->bExecuteCommand->isEnabled());
        EXPECT_FALSE(Dlg->eExecuteParameter->isEnabled());
        EXPECT_TRUE(Dlg->eExecuteParameter->text().isEmpty());

        Dlg->cbExecuteMode->setCurrentIndex(emPostAll);
        // Setting the index in code does not emit activated, which Qt reserves for a choice by the
        // user, so the signal is sent by hand.
        emit Dlg->cbExecuteMode->activated(emPostAll);
        EXPECT_EQ(Dlg->TempExportTemplate()->ExecuteMode(), emPostAll);
        EXPECT_TRUE(Dlg->cbExecuteCommand->isEnabled());
        // The parameter hidden under emNone is back, so switching modes does not lose it.
        EXPECT_EQ(Dlg->eExecuteParameter->text(), QStringLiteral("-o %Dateiname%"));

        // The program's own file picker: pick the stub there.
        QTimer::singleShot(0, [&] {
            // Runs in the loop of the file dialog that the click further down opens; by then that
            // dialog, not the wizard, is the active modal widget.
            auto* fd = qobject_cast<TdlgFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(fd, nullptr);
            dialogFolder = QDir::cleanPath(fd->Path());
            fd->SetPath(Root.filePath(QStringLiteral("bin")));
            // Lets pending events run before the row is looked up in the new folder.
            QTest::qWait(0);
            const int row = fd->Model()->RowOf(QStringLiteral("editor"));
            ASSERT_GE(row, 0) << "a program the user may run is offered";
            fd->ShellView()->setCurrentIndex(fd->Model()->index(row, 0));
            // Gives the dialog time to take over the selection before OK is pressed.
            QTest::qWait(150);
            QTest::mouseClick(fd->bOK, Qt::LeftButton);
        });
        Click(Dlg->bExecuteCommand);
        EXPECT_EQ(Dlg->cbExecuteCommand->currentText(), stub);
        EXPECT_EQ(history->Count(), count + 1);
        // Goes in behind the text already there, which gives "-o %Dateiname% -q" in the saved
        // template.
        QTest::keyClicks(Dlg->eExecuteParameter, QStringLiteral(" -q"));
        EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("ExportAssistant_ExternesProgramm")));
        QTest::mouseClick(Dlg->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(dialogFolder, QStringLiteral("/usr/bin")) << "no program yet: the program folder";
    // OK replaced the application's templates by the edited copies.
    t = Appl->ExportTemplateList()->GetExportTemplate(0);
    EXPECT_EQ(t->ExecuteMode(), emPostAll);
    EXPECT_EQ(t->ExecuteCommand(), stub);
    EXPECT_EQ(t->ExecuteParameter(), QStringLiteral("-o %Dateiname% -q"));
    EXPECT_TRUE(t->IsValid()) << t->ErrorMsg().toStdString();
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ExportAssistant, EditExternReturnsToTheWizardWhileTheTemplateCannotExport)
{
    // No picture is chosen: the task refuses, the wizard comes back.
    int shown = 0;
    int marked = 0;
    std::function<void()> onShown;
    // EditExtern creates its own wizard, so the test has to look for it as the active modal
    // widget. While something else or nothing is active, it tries again every 10 milliseconds.
    onShown = [&] {
        auto* w = qobject_cast<TdlgExportAssistant*>(QApplication::activeModalWidget());
        if (!w) {
            QTimer::singleShot(10, onShown);
            return;
        }
        ++shown;
        // The first showing checks the request's values and starts the export, then waits for the
        // wizard to return. The second cancels and queues no further timer, so none is left when
        // the local variables go.
        if (shown == 1) {
            EXPECT_EQ(w->ViewState(), TViewState::vs_Edit);
            EXPECT_FALSE(w->EnabledCorrection());
            EXPECT_TRUE(w->EnabledClipping());
            QTest::mouseClick(w->bImmediateStart, Qt::LeftButton);
            QTimer::singleShot(10, onShown);
        } else {
            w->done(mrCancel);
        }
    };
    QTimer::singleShot(0, onShown);
    // EnabledClipping is not set here, and the first showing expects it to be true, so that is the
    // request's default.
    TdlgExportAssistant::TEditExternRequest request;
    request.ViewState = TViewState::vs_Edit;
    request.SelPictList = Appl->InputList();
    request.EnabledCorrection = false;
    request.MarkPictures = [&] { ++marked; };
    EXPECT_FALSE(TdlgExportAssistant::EditExtern(request));
    EXPECT_EQ(shown, 2);
    // Two showings but one call: marking is not repeated each time the wizard appears.
    EXPECT_EQ(marked, 1);
    // Stops the test before the element access below if no message was collected.
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(Errors.Shown[0], "Es sind keine Bilder zum Exportieren ausgewählt.");
    // Zero shows that the call left no auto-save lock behind, although it went through a refused
    // export and a cancel.
    EXPECT_EQ(Appl->AutoSaveLock(), 0);
}
