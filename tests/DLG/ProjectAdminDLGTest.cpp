// The project administration through the real main window on a copy of the
// demo data folder: the lists and their columns, the search, opening a
// project, withdrawing an order, the order run with the power-off request,
// aborting a scan, and the order of the sorted columns.
#include "App/Main_Select.h"
#include "App/StartRegistration.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/MainWindowFixture.h"
#include "support/ItemViewTexts.h"
#include "support/ScreenRun.h"
#include "DLG/ProjectAdminDLG.h"
#include "DLG/ShutDownProgressDLG.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/SelPict.h"
#include "Platform/PageControl.h"
#include "Platform/PropertyGrid.h"
#include "Platform/QtTranslation.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingOrderProcess.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QTableView>
#include <QHeaderView>
#include <QFileDialog>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QComboBox>
#include <QSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>

// Google Test looks this function up in the namespace of QString, the global one, so it stands
// outside the anonymous namespace below. With it a failed comparison prints the text in quotes as
// UTF-8 instead of a dump of the string's single characters.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {
using FxTest::FolderSnapshot;
using FxTest::WriteBytes;

// Answers the message boxes and error lists that come up while a test runs
// and keeps what they said.
class TModalWatcher {
public:
    // A click that brings up a modal box does not return until the box is closed, so the test
    // itself cannot answer it. A timer still fires inside the box's own event loop, which is why
    // the answers come from here. The watcher has to exist before the first click that may ask
    // something.
    TModalWatcher()
    {
        FTimer.setInterval(20);
        // The lambda holds a bare this. FTimer is the sender and a member, so the connection ends
        // together with the watcher.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
        FTimer.start();
    }
    // One entry per box in the order they came up. The tests check entries by index, so a box that
    // is added or left out shifts the later ones.
    QStringList Messages;
    QStringList ErrorLines;
    // The answer to a question with Yes and No.
    int Answer = mrYes;

private:
    // Handles one dialog per tick, the active modal one. Dialogs of other classes, such as a
    // progress window or a file dialog, are left alone and keep running.
    void Look()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<TdlgMessage*>(w)) {
            Messages << box->Text();
            // The mask is tested before the choice is made: a box with a Yes button ends with
            // Answer, a plain notice ends with mrOk. With Answer set to mrNo a Yes/No question is
            // thus declined, while notices are still confirmed.
            box->done(box->Buttons() & MsgDlgButtons({mbYes}) ? Answer : mrOk);
        } else if (auto* errors = qobject_cast<TdlgErrorList*>(w)) {
            // The lines of several lists run together into one list, so the tests search the
            // joined text instead of counting lists.
            ErrorLines << errors->Lines();
            errors->done(mrOk);
        }
    }
    QTimer FTimer;
};

// The helpers work on Main and Appl, so a test calls Start() before it uses them. They share the
// application's one project object: a helper that creates or changes a project closes it again
// before it returns.
class ProjectAdmin : public DlgTest::TMainWindowFixture {
protected:
    // Null until the dialog exists as a child of the main window; Run polls on that.
    TdlgProjectAdmin* Dlg() const { return Main->findChild<TdlgProjectAdmin*>(); }

    // Opens the administration through the caption bar (or the order page's
    // open event) and runs AInside on it once it is shown; AInside leaves it
    // open to be cancelled, or closes it itself. The result of the main
    // window's run: whether a project is open.
    bool Run(const std::function<void(TdlgProjectAdmin*)>& AInside, bool AOrderMode = false)
    {
        // The pages may turn the event loop before the dialog is shown:
        // wait for it instead of taking the first turn.
        QTimer Poll;
        QElapsedTimer Waited;
        Waited.start();
        // The opening call further down does not come back until the dialog has closed, so AInside
        // has to run from this timer, within the dialog's event loop. The captured locals live as
        // long as Poll, which goes at the end of Run.
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            TdlgProjectAdmin* d = Dlg();
            if (!d || !d->isVisible()) {
                // After ten seconds the polling stops and the test is marked as failed. The
                // failure does not end the function; ticks before that limit just return and try
                // again 10 ms later.
                if (Waited.elapsed() > 10000) {
                    Poll.stop();
                    ADD_FAILURE() << "administration not shown";
                }
                return;
            }
            // Stopped before AInside starts: AInside turns the event loop itself through clicks,
            // waits and message boxes, and a further tick would start it a second time within the
            // first.
            Poll.stop();
            AInside(d);
            // An ASSERT that fails in AInside leaves just that lambda, with the dialog still open.
            // The click on cancel closes it, so that the opening call returns and the test ends
            // instead of hanging. After a click on OK the dialog is already hidden and nothing is
            // done.
            if (d->isVisible() && !d->TaskRunning())
                QTest::mouseClick(d->bCancel, Qt::LeftButton);
        });
        Poll.start(10);
        if (AOrderMode)
            Main->OpenProjectAdmin(true);
        else
            QTest::mouseClick(Main->bProjektVerwaltung, Qt::LeftButton);
        // Read after the dialog has gone. A run that was cancelled gives false as long as no
        // project was open before, a run closed with OK on a chosen row gives true.
        return Appl->Project()->IsOpen();
    }

    // A saved project with a name (a fresh number when ANr is empty); its
    // project file.
    QString NewProject(const QString& AName, const QString& AOrt = QString(), const QString& ANr = QString())
    {
        TProject* P = Appl->Project();
        P->New(ANr);
        P->Data()->GetValueByID(QSMeta::ValueName)->SetAsAnsiString(AName);
        P->Data()->GetValueByID(QSMeta::ValueOrt)->SetAsAnsiString(AOrt);
        // Taken while the project is open; the file name is built from it after the close.
        const QString Nr = P->Nr();
        // No save is called by name: the close is what brings the project to disk. The tests read
        // and copy the returned file straight afterwards.
        P->Close();
        return Appl->GetPrjFileNameByNr(Nr);
    }
    // Drops the folder and the last suffix: ".../2020100001.PRJ" gives "2020100001", the form that
    // Open and the order list take.
    static QString Nr(const QString& AFileName) { return QFileInfo(AFileName).completeBaseName(); }
    // A picture of the project of AFileName with its container of ABytes.
    void AddPicture(const QString& AFileName, const QByteArray& ABytes)
    {
        TProject* P = Appl->Project();
        P->Open(Nr(AFileName));
        // The project hands out the name of the container but the bytes are written by the test
        // after the close. The first picture of a project gets 0001.QBP, the name that the import
        // tests look for.
        const QString Container = P->AddSelPict()->GetFileName();
        P->Close();
        // A fatal failure in WriteBytes leaves this helper, not the test that called it. Callers
        // therefore wrap AddPicture in the same macro once more.
        ASSERT_NO_FATAL_FAILURE(WriteBytes(Container, ABytes));
    }

    // Walks the columns by their logical index, so the expected lists follow the order of the
    // column constants and not an order produced by dragging headers.
    QStringList ShownColumns(TdlgProjectAdmin* D) const
    {
        QStringList r;
        for (int c = 0; c < TdlgProjectAdmin::ColumnCount; ++c)
            if (!D->cxTreeList1->isColumnHidden(c))
                r << D->FModel->headerData(c, Qt::Horizontal).toString();
        return r;
    }
    // The texts come in the order of the rows as shown. Tests search this list for a file name and
    // hand the position on to SelectRow, so Cell and the tree must count rows alike.
    QStringList Column(TdlgProjectAdmin* D, int AColumn) const
    {
        QStringList r;
        for (int i = 0; i < D->RowCount(); ++i)
            r << D->Cell(i, AColumn);
        return r;
    }
    void SelectRow(TdlgProjectAdmin* D, int ARow)
    {
        // visualRect is in the coordinates of the viewport, so the click goes to the viewport and
        // not to the tree. The row has to lie in the visible part of the list. A click without a
        // modifier replaces an earlier selection.
        const QRect cell = D->cxTreeList1->visualRect(D->cxTreeList1->model()->index(ARow, 0));
        QTest::mouseClick(D->cxTreeList1->viewport(), Qt::LeftButton, {}, cell.center());
    }
};
}   // namespace

// CompareColumn gets the texts as the cells show them. Plain text order would fail here:
// "02.01.2024" stands before "31.12.2023" because 0 is less than 3, and "9" behind "10". The cases
// want the later date and the larger count to be greater, an empty date to come first, and names
// to be equal whatever their case.
TEST(ProjectAdminSort, DatesChronologicalEmptyFirstCountsByValue)
{
    struct Case {
        int Column;
        const char *A, *B;
        int Sign;
    };
    const Case Cases[] = {
        {TdlgProjectAdmin::idxOrderDate, "02.01.2024 08:00:00", "31.12.2023 23:59:59", 1},
        {TdlgProjectAdmin::idxExport, "", "01.01.2000 00:00:00", -1},
        {TdlgProjectAdmin::idxImport, "05.03.2024 10:00:01", "05.03.2024 10:00:00", 1},
        {TdlgProjectAdmin::idxPictureCount, "9", "10", -1},
        {TdlgProjectAdmin::idxName1, "kita", "KITA", 0},
        {TdlgProjectAdmin::idxName1, "Alpha", "beta", -1},
        {TdlgProjectAdmin::idxNummer, "2024 02 0001", "2023 52 0001", 1},
    };
    for (const Case& C : Cases) {
        const int R = TdlgProjectAdmin::CompareColumn(C.Column, QString::fromUtf8(C.A), QString::fromUtf8(C.B));
        // Brings the result down to -1, 0 or 1, since the sign alone matters to a sort. A result
        // of 17 and one of 1 both count as 1.
        EXPECT_EQ((R > 0) - (R < 0), C.Sign) << C.Column << " " << C.A << " / " << C.B;
    }
}

// With an empty history and no order mode the dialog starts on page 1 without rows. The run is
// expected to give false because nothing is chosen and Run cancels at the end.
TEST_F(ProjectAdmin, OpensOnLastUsedAndEachTabHasItsColumnsAndHeight)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(Run([&](TdlgProjectAdmin* D) {
        EXPECT_EQ(D->windowTitle(), QStringLiteral("Projekt Verwaltung"));
        EXPECT_EQ(D->AdvPageControl1->ActivePageIndex(), 1);
        EXPECT_EQ(D->RowCount(), 0);
        EXPECT_FALSE(D->bOK->isEnabled());
        // Shared by the last-used page and the search page. The order page has a list of its own
        // with the order box and its status.
        const QStringList Address = {"Projekt Nr.", "Anzahl Bilder", "Name 1", "Name 2", "Straße Nr.", "PLZ", "Ort",
                                     "zuletzt Bestellt", "Export", "Import"};
        struct Page {
            int Index;
            const char* Shot;
            QStringList Columns;
            int Height;
            bool OK;
        };
        const Page Pages[] = {
            {0, "ProjectAdmin_Bestellen",
             {"Projekt Nr.", "Anzahl Bilder", "Name 1", "Name 2", "Bestellen", "Status der letzten Bestellung",
              "zuletzt Bestellt"},
             36, true},
            {1, "ProjectAdmin_zuletztBenutzt", Address, 2, true},
            {2, "ProjectAdmin_Suchen", Address, 76, true},
        };
        // The panel holds the tab row and the page below it, so the tab row's own height is added
        // to each expected value. It is measured and not fixed because it depends on the font.
        const int Tabs = D->AdvPageControl1->TabBar()->sizeHint().height();
        for (const Page& P : Pages) {
            ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(P.Index));
            EXPECT_EQ(ShownColumns(D), P.Columns) << P.Shot;
            // At least the page's height; more where a larger font needs it.
            EXPECT_EQ(D->pCaption->height(),
                      Tabs + std::max(P.Height, D->AdvPageControl1->Page(P.Index)->minimumSizeHint().height()))
                << P.Shot;
            // Visible on the three pages visited here; the deletion page hides the button, which
            // its own test checks.
            EXPECT_EQ(D->bOK->isVisible(), P.OK) << P.Shot;
            EXPECT_EQ(D->bCancel->text(), QStringLiteral("Abbrechen"));
            EXPECT_EQ(D->pOrderButtons->isVisible(), P.Index == 0);
            // Lets pending layout and paint events run, so that the picture shows the page just
            // chosen and not the one before.
            QApplication::processEvents();
            EXPECT_TRUE(DlgTest::Screenshot(D, QString::fromLatin1(P.Shot)));
        }
        // The extended search: seven rows, two of them only for the lab.
        QTest::mouseClick(D->bExtended, Qt::LeftButton);
        // The extended form needs 164 pixels where the simple one took 76, unless the controls ask
        // for more. The panel must grow at the click, without a change of page.
        EXPECT_EQ(D->pCaption->height(), Tabs + std::max(164, D->tsSearch->minimumSizeHint().height()));
        // Hidden rows still count: the grid holds seven, and rows 5 and 6 are there but not shown
        // outside the lab mode.
        EXPECT_EQ(D->cxVerticalGrid1->RowCount(), 7);
        EXPECT_FALSE(D->cxVerticalGrid1->IsRowVisible(5));
        EXPECT_FALSE(D->cxVerticalGrid1->IsRowVisible(6));
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_SuchenErweitert")));
    }));
}

// A layout fault may show up on one page alone, so the whole tab row is measured again after every
// change of page and not once for the dialog.
TEST_F(ProjectAdmin, EveryTabCaptionReadsWholeOnEveryPage)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(Run([&](TdlgProjectAdmin* D) {
        QTabBar* Bar = D->AdvPageControl1->TabBar();
        for (int Page = 0; Page < D->AdvPageControl1->PageCount(); ++Page) {
            ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(Page));
            QApplication::processEvents();
            const QString Shot = QStringLiteral("ProjectAdmin_Page%1").arg(Page);
            EXPECT_TRUE(DlgTest::Screenshot(D, Shot));
            SCOPED_TRACE(Shot.toStdString());
            // The tab row gets the height it asks for, inside the panel
            // that holds it, and each caption fits its tab.
            EXPECT_GE(Bar->height(), Bar->sizeHint().height());
            // The bar need not be a direct child of the panel, so its corner is mapped into the
            // panel's coordinates before the two rectangles are compared. A bar that sticks out by
            // one pixel fails.
            const QRect InPanel(Bar->mapTo(D->pCaption, QPoint(0, 0)), Bar->size());
            EXPECT_TRUE(D->pCaption->rect().contains(InPanel));
            // Metrics of the font the bar really uses. A tab must be at least as wide as its
            // caption and four pixels higher than a line of text, so a larger system font raises
            // the demand along with it.
            const QFontMetrics Metrics(Bar->font());
            for (int Tab = 0; Tab < Bar->count(); ++Tab) {
                const QRect R = Bar->tabRect(Tab);
                EXPECT_TRUE(Bar->rect().contains(R)) << Bar->tabText(Tab).toStdString();
                EXPECT_GE(R.height(), Metrics.height() + 4) << Bar->tabText(Tab).toStdString();
                EXPECT_GE(R.width(), Metrics.horizontalAdvance(Bar->tabText(Tab))) << Bar->tabText(Tab).toStdString();
            }
            // The page's own controls are not squeezed under the tabs.
            QWidget* Shown = D->AdvPageControl1->Page(Page);
            EXPECT_GE(Shown->height(), Shown->minimumSizeHint().height());
        }
    }));
}

// Checks the dialog's texts through the widgets that Qt itself builds, found by the object names
// Qt gives them. The two folders under Base give the list known content to measure.
TEST_F(ProjectAdmin, TheFolderDialogAndTheDeletionDateSpeakGermanAndReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Qt's own texts as the program's start installs them.
    QtTranslation::InstallGerman();
    const QString Base = Root.path() + QStringLiteral("/Auswahl/");
    ASSERT_TRUE(QDir().mkpath(Base + QStringLiteral("Klasse 1a")));
    ASSERT_TRUE(QDir().mkpath(Base + QStringLiteral("Sommerfest 2026")));
    // "05.03.2026 14:07" matches; a date with slashes, a two-digit year or an added AM or PM does
    // not.
    const QRegularExpression GermanDate(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    EXPECT_FALSE(Run([&](TdlgProjectAdmin* D) {
        // The folder dialog as the import page opens it, in its details view.
        QStringList Rows;
        // Queued before the dialog is opened: OnChooseFolder does not return while the dialog is
        // up, so the checks have to run from its event loop.
        QTimer::singleShot(0, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(Dialog, nullptr) << "a folder dialog opens";
            Dialog->setViewMode(QFileDialog::Detail);
            auto* Tree = Dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(Tree, nullptr);
            // Qt's file model reads the folder in the background, so the rows arrive late. The
            // loop waits at most 500 times 10 ms, about five seconds, for both folders.
            for (int i = 0; i < 500 && Tree->model()->rowCount(Tree->rootIndex()) < 2; ++i)
                QTest::qWait(10);
            // A moment more for the view to settle after the rows have come, before widths are
            // measured.
            QTest::qWait(50);
            EXPECT_TRUE(DlgTest::Screenshot(Dialog, QStringLiteral("ProjectAdmin_FolderDialog")));
            QHeaderView* Header = Tree->header();
            const QFontMetrics Metrics(Tree->font());
            for (int Row = 0; Row < Tree->model()->rowCount(Tree->rootIndex()); ++Row) {
                QStringList Cells;
                // The four columns of the details view. The type in the third and the date in the
                // fourth are checked for their German form below.
                for (int Column = 0; Column < 4; ++Column) {
                    const QModelIndex I = Tree->model()->index(Row, Column, Tree->rootIndex());
                    const QString Text = I.data().toString();
                    Cells << Text;
                    // A column's texts read whole, its caption too.
                    EXPECT_GE(Tree->visualRect(I).width(), Metrics.horizontalAdvance(Text) + 6) << Text.toStdString();
                    const QString Caption = Tree->model()->headerData(Column, Qt::Horizontal).toString();
                    EXPECT_GE(Header->sectionSize(Column), Header->fontMetrics().horizontalAdvance(Caption) + 6)
                        << Caption.toStdString();
                }
                Rows << Cells.join(u'|');
                EXPECT_EQ(Cells[2], QStringLiteral("Dateiordner"));
                EXPECT_TRUE(GermanDate.match(Cells[3]).hasMatch()) << Cells[3].toStdString();
            }
            // Ends the dialog without a choice. OnChooseFolder then returns an empty string, which
            // is the value expected below.
            Dialog->reject();
        });
        EXPECT_EQ(D->OnChooseFolder(QStringLiteral("Import-Ordner"), Base), QString());
        // Catches checks that did not run: had the queued lambda ended early or found no rows,
        // Rows would not hold two entries.
        EXPECT_EQ(Rows.size(), 2) << Rows.join(u'/').toStdString();

        // The deletion date's calendar names months and days in German.
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(3));
        // Qt gives a calendar for a date field with a popup and null for one without, so this also
        // proves that the field has one.
        QCalendarWidget* Calendar = D->eDelDate->calendarWidget();
        ASSERT_NE(Calendar, nullptr);
        // December differs between German and English, so the month's text tells which language is
        // in use.
        Calendar->setCurrentPage(2026, 12);
        auto* Month = Calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_NE(Month, nullptr);
        EXPECT_EQ(Month->text(), QStringLiteral("Dezember"));
        auto* Days = Calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_NE(Days, nullptr);
        QStringList Names;
        // The first row of the calendar's model holds the names of the days. The expected text
        // starts with Monday, so the first day of the week is checked along with the language.
        for (int Column = 0; Column < Days->model()->columnCount(); ++Column)
            Names << Days->model()->index(0, Column).data().toString();
        EXPECT_EQ(Names.join(u' '), QStringLiteral("Mo. Di. Mi. Do. Fr. Sa. So.")) << "a German week";
    }));
}

// The history gets three entries, of which just the project inside the data folder that exists may
// become a row. The second project is not in the history, so it has to turn up through the search
// alone.
TEST_F(ProjectAdmin, NewProjectIsFoundAndOKOpensItOnTheCheckPage)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString A = NewProject(QStringLiteral("Kita Sonnenschein"), QStringLiteral("Neustadt"));
    const QString B = NewProject(QStringLiteral("Gymnasium Nord"), QStringLiteral("Altdorf"));
    // A file outside the data folder and a missing one give no row and no error.
    const QString Foreign = Root.path() + QStringLiteral("/elsewhere/2024010001.PRJ");
    ASSERT_NO_FATAL_FAILURE(WriteBytes(Foreign, "x"));
    TFXHistory* History = Appl->SettingHistories()->Project();
    History->Add(Foreign);
    History->Add(QFileInfo(A).path() + QStringLiteral("/../0099/missing.PRJ"));
    // Added last, so it is the newest entry and is expected at the top again after it has been
    // opened.
    History->Add(A);
    TModalWatcher Watcher;

    const bool Opened = Run([&](TdlgProjectAdmin* D) {
        ASSERT_EQ(D->RowCount(), 1);
        // The ten digits are shown in three groups: 2020100001 becomes "2020 10 0001". The
        // expression below checks that shape for whatever number the project was given.
        const QString Formated = TProject::GetFormatedNr(Nr(A));
        EXPECT_EQ(D->Cell(0, TdlgProjectAdmin::idxNummer), Formated);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4} \\d{2} \\d{4}$")).match(Formated).hasMatch());
        EXPECT_EQ(D->Cell(0, TdlgProjectAdmin::idxName1), QStringLiteral("Kita Sonnenschein"));
        EXPECT_EQ(D->Cell(0, TdlgProjectAdmin::idxPictureCount), QStringLiteral("0"));

        // An empty simple search lists every project, newest first.
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(2));
        // Changing to the search page clears the rows of the page before; nothing is listed until
        // the search button is pressed.
        EXPECT_EQ(D->RowCount(), 0);
        QTest::mouseClick(D->bSearch, Qt::LeftButton);
        EXPECT_EQ(Column(D, TdlgProjectAdmin::idxName1),
                  QStringList({QStringLiteral("Gymnasium Nord"), QStringLiteral("Kita Sonnenschein")}));
        // The extended search by place.
        QTest::mouseClick(D->bExtended, Qt::LeftButton);
        EXPECT_EQ(D->RowCount(), 0);
        // Part of a word in small letters is enough: "neust" finds "Neustadt" and leaves out
        // "Altdorf". Row 4 of the grid is the place.
        D->cxVerticalGrid1->SetValue(4, QStringLiteral("neust"));
        QTest::mouseClick(D->bSearch, Qt::LeftButton);
        ASSERT_EQ(D->RowCount(), 1);
        EXPECT_EQ(D->Cell(0, TdlgProjectAdmin::idxOrt), QStringLiteral("Neustadt"));
        // A row alone does not enable OK, it has to be selected, even when it is the single one.
        EXPECT_FALSE(D->bOK->isEnabled());
        SelectRow(D, 0);
        EXPECT_TRUE(D->bOK->isEnabled());
        QTest::mouseClick(D->bOK, Qt::LeftButton);
    });
    EXPECT_TRUE(Opened);
    // The opening has to reach several places at once: the project itself, the page of the main
    // window, the top of the history, the input list and the colour space. Any of them left on an
    // older project would mix two projects.
    EXPECT_EQ(Appl->Project()->Nr(), Nr(A));
    EXPECT_EQ(Main->ViewState(), TViewState::vs_Edit);
    EXPECT_EQ(History->Items(0), A);
    EXPECT_EQ(Appl->InputList()->CurrentPrjNr(), Nr(A));
    EXPECT_EQ(Appl->Project()->WorkingColorSpaceFileName(), Appl->WorkingColorSpaceFileName());
    EXPECT_TRUE(Watcher.Messages.isEmpty()) << Watcher.Messages.join('|').toStdString();
    EXPECT_TRUE(Watcher.ErrorLines.isEmpty()) << Watcher.ErrorLines.join('|').toStdString();
    (void)B;
}

// A histories file that cannot be written: the project still opens whole,
// with its own base data in the input list, and the failure is shown.
TEST_F(ProjectAdmin, UnwritableHistoriesStillOpenTheProjectWithItsOwnBaseData)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString A = NewProject(QStringLiteral("Alpha"));
    const QString B = NewProject(QStringLiteral("Beta"));
    TInputList* Input = Appl->InputList();
    // Each project gets base data with one group named after its own number, written into its own
    // folder. The loop ends with the input list still on the second project.
    for (const QString& F : {A, B}) {
        Input->NewProject(Nr(F));
        Input->GroupList()->Clear();
        Input->GroupList()->Add(QStringLiteral("Gruppe ") + Nr(F));
        Input->WriteBaseData(QFileInfo(F).path() + u'/');
    }
    TFXHistory* History = Appl->SettingHistories()->Project();
    History->Add(B);
    History->Add(A);
    auto Groups = [&] {
        QStringList r;
        for (int i = 0; i < Input->GroupList()->Count(); ++i)
            r << Input->GroupList()->Strings(i);
        return r;
    };
    // Finds the row by its file name since the position in the list changes with every project
    // opened. indexOf gives -1 for a missing file, which the assertion stops before the click.
    auto OpenRow = [&](const QString& AFile) {
        return Run([&](TdlgProjectAdmin* D) {
            const int Row = Column(D, TdlgProjectAdmin::idxFileName).indexOf(AFile);
            ASSERT_GE(Row, 0);
            SelectRow(D, Row);
            QTest::mouseClick(D->bOK, Qt::LeftButton);
        });
    };
    // The first project is opened while the histories can still be saved. This moves the input
    // list away from the second project's data that the loop left there, so the later check cannot
    // pass on old content.
    ASSERT_TRUE(OpenRow(A));
    EXPECT_EQ(Groups(), QStringList{QStringLiteral("Gruppe ") + Nr(A)});

    // Blocked between the two openings, so the failure falls on saving the history and not on an
    // earlier step of the test.
    ASSERT_TRUE(FxTest::MakeUnsavable(Appl->SettingHistories()->FileName()));
    DlgTest::TShownErrors Errors;
    const bool Opened = OpenRow(B);
    EXPECT_TRUE(Opened);
    EXPECT_EQ(Appl->Project()->Nr(), Nr(B));
    EXPECT_EQ(Input->CurrentPrjNr(), Nr(B));
    EXPECT_EQ(Groups(), QStringList{QStringLiteral("Gruppe ") + Nr(B)});
    // One failure, one message: an open that tried the save again and reported it twice would fail
    // here too.
    EXPECT_EQ(Errors.Shown.size(), 1u);
}

TEST_F(ProjectAdmin, ZerosAfterTheDataOpenAndOtherBytesOpenWithACopyAndOneMessage)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // the program's message box, as at its start
    StartRegistration::ConnectDialogs(*Appl);
    const QString A = NewProject(QStringLiteral("Alpha"));
    // The bytes of a file as the program saved it. The damaged variants are built from these, not
    // from what the previous round left on disk.
    const QByteArray Whole = FxTest::ReadFile(A);
    Appl->SettingHistories()->Project()->Add(A);
    TModalWatcher Watcher;
    auto OpenIt = [&] {
        const bool Opened = Run([&](TdlgProjectAdmin* D) {
            ASSERT_EQ(D->RowCount(), 1);
            SelectRow(D, 0);
            QTest::mouseClick(D->bOK, Qt::LeftButton);
        });
        EXPECT_EQ(Appl->Project()->Nr(), Nr(A));
        // Closes at once so that the next call starts with no project open. The close can write
        // the file again, which the last opening of this test relies on.
        Appl->Project()->Close();
        return Opened;
    };
    for (const int Zeros : {1, 512}) {
        SCOPED_TRACE(Zeros);
        // One extra zero and a block of 512 are both taken as padding behind complete data: no
        // message, no kept copy.
        ASSERT_TRUE(FxTest::WriteFile(A, Whole + QByteArray(Zeros, '\0')));
        EXPECT_TRUE(OpenIt());
        EXPECT_TRUE(Watcher.Messages.isEmpty()) << Watcher.Messages.join('|').toStdString();
        EXPECT_TRUE(Watcher.ErrorLines.isEmpty()) << Watcher.ErrorLines.join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(TProject::KeptCopyName(A)));
    }

    // The hex escape ends before the R because R is no hex digit. A text starting with a digit or
    // a letter from A to F would be drawn into the escape and change the byte.
    const QByteArray Found = Whole + QByteArray("\x07Reste einer alten Fassung");
    ASSERT_TRUE(FxTest::WriteFile(A, Found));
    EXPECT_TRUE(OpenIt());
    ASSERT_EQ(Watcher.Messages.size(), 1) << Watcher.Messages.join('|').toStdString();
    EXPECT_TRUE(Watcher.Messages[0].contains(A)) << Watcher.Messages[0].toStdString();
    // The kept copy must hold the file as it was found, with the extra bytes, since the project
    // file itself is saved without them.
    EXPECT_EQ(FxTest::ReadFile(TProject::KeptCopyName(A)), Found);
    // saved whole at the close: the next open has nothing to tell
    EXPECT_TRUE(OpenIt());
    // Still one in total: the list of messages is not cleared between the two openings, so a
    // second warning would make it two.
    EXPECT_EQ(Watcher.Messages.size(), 1) << Watcher.Messages.join('|').toStdString();
    EXPECT_TRUE(Watcher.ErrorLines.isEmpty()) << Watcher.ErrorLines.join('|').toStdString();
}

// A project file whose tail turned to zeros (a copy cut off after it set
// the size, a failing medium) reads as fewer pictures or none: opened from
// the list or imported from a stick, it keeps every picture file and says
// that it does not name them all.
TEST_F(ProjectAdmin, AProjectFileWithAZeroTailKeepsEveryContainerOpenedOrImported)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    StartRegistration::ConnectDialogs(*Appl);
    const QString A = NewProject(QStringLiteral("Kita Nullen"));
    const QString Folder = QFileInfo(A).path() + u'/';
    // Ten containers of 3000 bytes each, filled with the letters a to j. The project is opened and
    // closed once per picture.
    for (int i = 0; i < 10; ++i)
        ASSERT_NO_FATAL_FAILURE(AddPicture(A, QByteArray(3000, char('a' + i))));
    const QByteArray Whole = FxTest::ReadFile(A);
    // A whole file that names fewer sets the others aside into a subfolder.
    auto Containers = [](const QString& AFolder) {
        return QDir(AFolder).entryList({QStringLiteral("*.QBP")}, QDir::Files).size()
               + QDir(QDir(AFolder).filePath(QLatin1String(SelPict::UnplacedFolderName)))
                     .entryList({QStringLiteral("*.QBP")}, QDir::Files)
                     .size();
    };
    ASSERT_EQ(Containers(Folder), 10);
    Appl->SettingHistories()->Project()->Add(A);
    TModalWatcher Watcher;
    DlgTest::TShownErrors Errors;

    // The number of bytes kept from the start; the rest is filled with zeros, so the length stays
    // the same. For 1000 bytes the second cut keeps 250 and puts 750 zeros behind them. The first
    // leaves no data at all, the last loses a single byte.
    const qsizetype Cuts[] = {0, Whole.size() / 4, Whole.size() / 2, Whole.size() - 1};
    for (const qsizetype Cut : Cuts) {
        SCOPED_TRACE(Cut);
        ASSERT_TRUE(FxTest::WriteFile(A, Whole.left(Cut) + QByteArray(Whole.size() - Cut, '\0')));
        Watcher.Messages.clear();
        Errors.Shown.clear();
        // Opened twice on purpose: the first close may have written the project back with fewer
        // pictures, and the second opening must not take that as leave to drop the other
        // containers.
        for (int Open = 0; Open < 2; ++Open) {
            Run([&](TdlgProjectAdmin* D) {
                const int Row = Column(D, TdlgProjectAdmin::idxFileName).indexOf(A);
                // A file that cannot be read need not appear in the list at all. Then there is
                // nothing to select, the dialog is cancelled, and the project counts as not opened
                // below.
                if (Row < 0) {
                    QTest::mouseClick(D->bCancel, Qt::LeftButton);
                    return;
                }
                SelectRow(D, Row);
                QTest::mouseClick(D->bOK, Qt::LeftButton);
            });
            // Asked before the close, while the number of pictures is still there. A refused
            // opening and one with fewer than ten pictures are treated alike.
            const bool Short = !Appl->Project()->IsOpen() || Appl->Project()->Count() < 10;
            Appl->Project()->Close();
            EXPECT_EQ(Containers(Folder), 10) << Open;
            // Refused or opened with fewer pictures, it was named each time.
            QStringList Said = Watcher.Messages;
            for (const std::string& E : Errors.Shown)
                Said << QString::fromStdString(E);
            if (Short) {
                // The texts gather over both rounds, so the folder has to be named once after the
                // first opening and twice after the second. A cut that still gives all ten
                // pictures demands no message.
                EXPECT_EQ(Said.join('|').count(Folder), Open + 1) << Said.join('|').toStdString();
            }
        }
    }
    // A file of three zero bytes, as a copy cut right after its start.
    ASSERT_TRUE(FxTest::WriteFile(A, QByteArray(3, '\0')));
    // Called directly instead of through the list, so that the exception of the refused opening
    // arrives here and is not turned into a message.
    EXPECT_ANY_THROW(Appl->Project()->Open(Nr(A)));
    EXPECT_EQ(Containers(Folder), 10);

    // The same project on a stick, its tail zeros from the middle on.
    const QString Stick = Root.path() + QStringLiteral("/stick/");
    // The same relative path as under the project folder, so the stick has the folder layout an
    // import looks through.
    const QString Src = Stick + Folder.mid(Appl->ProjectPath().size());
    QDir().mkpath(Src);
    for (const QString& F : QDir(Folder).entryList({QStringLiteral("*.QBP")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(Folder + F, Src + F));
    const qsizetype Half = Whole.size() / 2;
    ASSERT_TRUE(FxTest::WriteFile(Src + QFileInfo(A).fileName(), Whole.left(Half) + QByteArray(Whole.size() - Half, '\0')));
    Watcher.Messages.clear();
    Run([&](TdlgProjectAdmin* D) {
        // Replaces the folder dialog by a fixed answer; no window opens and the import page gets
        // the stick's path.
        D->OnChooseFolder = [&](const QString&, const QString&) { return Stick; };
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(4));
        QTest::mouseClick(D->bImportFolder, Qt::LeftButton);
        ASSERT_EQ(D->RowCount(), 1);
        SelectRow(D, 0);
        QTest::mouseClick(D->bProjectImport, Qt::LeftButton);
    });
    // At least the question before the import and the report after it. The last message is the
    // report, and it must not be the plain one for a complete success.
    ASSERT_GE(Watcher.Messages.size(), 2) << Watcher.Messages.join('|').toStdString();
    const QString Told = Watcher.Messages.last();
    EXPECT_NE(Told, QStringLiteral("Import erfolgreich abgeschlossen."));
    EXPECT_TRUE(Told.contains(Src)) << Told.toStdString();
    QString Imported;
    QDirIterator it(Appl->ProjectPath(), {QStringLiteral("*.PRJ")}, QDir::Files, QDirIterator::Subdirectories);
    // Any project file other than the one already there is the import. This works because the data
    // folder held a single project up to now.
    while (it.hasNext())
        if (const QString F = it.next(); F != A)
            Imported = F;
    ASSERT_FALSE(Imported.isEmpty());
    EXPECT_TRUE(Told.contains(Imported)) << Told.toStdString();
    // Two rounds for the same reason as above, this time on the imported copy. Its containers were
    // copied whole although its project file does not name them all.
    for (int Open = 0; Open < 2; ++Open) {
        Appl->Project()->Open(Nr(Imported));
        Appl->Project()->Close();
        EXPECT_EQ(Containers(QFileInfo(Imported).path()), 10) << Open;
    }
    EXPECT_EQ(Containers(Src), 10);
}

// Runs in order mode, so the dialog opens on page 0. Of the three activated entries one belongs to
// a project on disk and gives a row; the unknown number and the text that is no number are passed
// over without an error.
TEST_F(ProjectAdmin, OrderBoxOnlyWithdrawsAndTheRunEndsWithPowerOffOnlyAfterSuccess)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString A = NewProject(QStringLiteral("Kita Regenbogen"));
    TSettingOrderProcess* Orders = Appl->SettingOrderProcess();
    Orders->Activate(Nr(A));
    Orders->Activate(QStringLiteral("2001010009"));   // no such project
    Orders->Activate(QStringLiteral("kein Projekt"));
    TModalWatcher Watcher;

    Run([&](TdlgProjectAdmin* D) {
        EXPECT_EQ(D->AdvPageControl1->ActivePageIndex(), 0);
        ASSERT_EQ(D->RowCount(), 1);
        EXPECT_TRUE(D->bOnlineOrder->isVisible());
        EXPECT_TRUE(D->bCDOrder->isVisible());
        EXPECT_FALSE(D->bProvide->isVisible());
        EXPECT_TRUE(D->bOnlineOrder->isEnabled());

        // The run: the dialog is hidden and the main window minimised
        // meanwhile; with the box ticked a run that ends well powers off.
        int PowerOffs = 0;
        // Takes the place of the real power-off. It counts the calls and reports success.
        D->OnShutdown = [&] { ++PowerOffs; return true; };
        // The failing run comes first, and the counter is not set back between them: 0 after the
        // failure, 1 after the success. In the other order the failing run would still see the 1
        // from before.
        for (const bool Fails : {true, false}) {
            bool HiddenMeanwhile = false, MinimisedMeanwhile = false;
            // Puts a task with one step in the place of the real order. The step runs while the
            // progress window is up and can therefore look at the state of both windows from
            // within the run.
            D->OnCreateOrderTask = [&](bool AOnline) {
                EXPECT_TRUE(AOnline);
                auto T = std::make_unique<TQLTask>(nullptr, QStringLiteral("Laborbestellung"));
                T->Add(
                    [&, Fails] {
                        // Ticks the power-off box in both rounds, as a user would during the run.
                        // The failing round so shows that the tick by itself does not switch
                        // anything off.
                        if (auto* P = qobject_cast<TdlgShutDownProgress*>(QApplication::activeModalWidget()))
                            P->cbShutDown->setChecked(true);
                        HiddenMeanwhile = !D->isVisible();
                        MinimisedMeanwhile = Main->isMinimized();
                        if (Fails)
                            throw Exception(QStringLiteral("Server nicht erreichbar"));
                    },
                    QStringLiteral("Übertragen"));
                return T;
            };
            Watcher.ErrorLines.clear();
            QTest::mouseClick(D->bOnlineOrder, Qt::LeftButton);
            EXPECT_TRUE(HiddenMeanwhile);
            EXPECT_TRUE(MinimisedMeanwhile);
            EXPECT_TRUE(D->isVisible());
            EXPECT_FALSE(Main->isMinimized());
            EXPECT_EQ(PowerOffs, Fails ? 0 : 1);
            // Works both ways: the failed run must show the step's text in an error list, the good
            // one must not. The list is cleared before each click for this.
            EXPECT_EQ(Watcher.ErrorLines.join('|').contains(QStringLiteral("Server nicht erreichbar")), Fails);
        }

        // Ticking only tells where orders are activated; unticking withdraws.
        QStandardItem* Box = D->FModel->item(0, TdlgProjectAdmin::idxOrder);
        ASSERT_EQ(Box->checkState(), Qt::Checked);
        // Withdrawing needs no question and shows no message. It was the last active order, so the
        // button for ordering goes off with it.
        Box->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(Watcher.Messages.isEmpty());
        EXPECT_FALSE(D->bOnlineOrder->isEnabled());
        Box->setCheckState(Qt::Checked);
        // The tick is taken back by the dialog itself, so after the call the box is empty again
        // and one message has been shown.
        EXPECT_EQ(Box->checkState(), Qt::Unchecked);
        ASSERT_EQ(Watcher.Messages.size(), 1);
        EXPECT_TRUE(Watcher.Messages[0].startsWith(
            QStringLiteral("Bestellungen können nur im Hauptprogramm aktiviert werden.\r\n")));
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_BestellenListe")));
    }, true);
    // The withdrawal is in the saved list.
    for (int i = 0; i < Orders->Count(); ++i)
        Orders->GetOrderProcess(i)->SetActive(true);
    Orders->Load();
    bool Found = false;
    for (int i = 0; i < Orders->Count(); ++i)
        if (Orders->GetOrderProcess(i)->ProjectID() == Nr(A)) {
            Found = true;
            EXPECT_FALSE(Orders->GetOrderProcess(i)->Active());
        }
    EXPECT_TRUE(Found);
}

// The settings and the customer folder have to stand before Start(). The assertion after it makes
// sure that the lab mode is really on, since the remaining checks would mean little without it.
TEST_F(ProjectAdmin, LabModeShowsOnlyProvideAndTheLabsSearchRows)
{
    const QString Customers = Root.path() + QStringLiteral("/customers/");
    QDir().mkpath(Customers + QStringLiteral("12345678"));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(Common + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"),
                                       "<Extensions><Labor><CustomerPath>" + Customers.toUtf8() +
                                           "</CustomerPath></Labor></Extensions>"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Appl->LaborMode());
    const QString A = NewProject(QStringLiteral("Schule Mitte"));
    Appl->SettingOrderProcess()->Activate(Nr(A));
    Run([&](TdlgProjectAdmin* D) {
        EXPECT_TRUE(D->bProvide->isVisible());
        EXPECT_TRUE(D->bProvide->isEnabled());
        EXPECT_FALSE(D->bOnlineOrder->isVisible());
        EXPECT_FALSE(D->bCDOrder->isVisible());
        // With the two order buttons hidden the remaining one moves to the left edge instead of
        // keeping a gap before it.
        EXPECT_EQ(D->bProvide->x(), 0);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_BestellenLabor")));
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(2));
        QTest::mouseClick(D->bExtended, Qt::LeftButton);
        EXPECT_TRUE(D->cxVerticalGrid1->IsRowVisible(5));
        EXPECT_TRUE(D->cxVerticalGrid1->IsRowVisible(6));
        // The order buttons belong to page 0 and must go when the search page is shown, also in
        // the lab mode.
        EXPECT_FALSE(D->pOrderButtons->isVisible());
    }, true);
}

TEST_F(ProjectAdmin, EscapeAbortsAScanAndTheCloseBoxOnlyAsksForIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Six projects, so that a scan stopped at its first row is clearly short of its end.
    for (int i = 0; i < 6; ++i)
        NewProject(QStringLiteral("Projekt %1").arg(i));
    TModalWatcher Watcher;
    Run([&](TdlgProjectAdmin* D) {
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(2));
        bool WasRunning = false;
        // At the first row: the close box is refused, Escape aborts.
        auto Conn = QObject::connect(D->FModel, &QStandardItemModel::rowsInserted, D, [&] {
            // Later rows are ignored: the abort is asked for once, and rows that still arrive
            // before the scan stops must not ask again.
            if (WasRunning)
                return;
            WasRunning = D->TaskRunning();
            EXPECT_FALSE(D->bOK->isEnabled());
            EXPECT_FALSE(D->bSearch->isEnabled());
            D->close();
            EXPECT_TRUE(D->isVisible());
            QTest::keyClick(D->cxTreeList1, Qt::Key_Escape);
        });
        QTest::mouseClick(D->bSearch, Qt::LeftButton);
        // Cut before the lambda ends, because the handler refers to the local WasRunning.
        QObject::disconnect(Conn);
        EXPECT_TRUE(WasRunning);
        EXPECT_TRUE(D->isVisible());
        EXPECT_FALSE(D->TaskRunning());
        EXPECT_GE(D->RowCount(), 1);
        // Rows found before the abort stay in the list, so the count lies between 1 and 5. Six
        // would mean that the scan ran to its end.
        EXPECT_LT(D->RowCount(), 6);
        EXPECT_TRUE(D->bSearch->isEnabled());
        EXPECT_TRUE(D->pProgress->isHidden());
    });
    EXPECT_TRUE(Watcher.Messages.isEmpty()) << Watcher.Messages.join('|').toStdString();
}

TEST_F(ProjectAdmin, TheDeletionAgeReachesNoFurtherThanTheDateField)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    DlgTest::TShownErrors Errors;
    Run([&](TdlgProjectAdmin* D) {
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(3));
        const QDate Oldest = D->eDelDate->minimumDate();
        // Walks the four units from years down to index 0, so that each change of unit has to set
        // a new limit for the age.
        for (int Mode = 3; Mode >= 0; --Mode) {
            D->cbDelAgeMode->setCurrentIndex(Mode);
            // The field cuts the huge number down to its own maximum, and that maximum is what is
            // tested. The date it gives must not lie before the oldest date of the date field,
            // while an age one unit higher must, so the limit is exact.
            D->eDelAge->setValue(std::numeric_limits<int>::max());
            const int Age = D->eDelAge->value();
            const auto Unit = TDelAgeMode(Mode);
            EXPECT_EQ(D->DelDate(), TdlgProjectAdmin::GetDelDate(Age, Unit)) << Mode;
            EXPECT_EQ(RtlDateTime::ToQDate(D->DelDate()), D->eDelDate->date()) << Mode;
            EXPECT_GE(D->eDelDate->date(), Oldest) << Mode;
            EXPECT_LT(RtlDateTime::ToQDate(TdlgProjectAdmin::GetDelDate(Age + 1, Unit)), Oldest) << Mode;
        }
        // The oldest date gives its whole age in days.
        D->eDelDate->setDate(Oldest);
        // Setting a date turns the unit back to days, since a date in general is no whole number
        // of months or years.
        EXPECT_EQ(D->eDelAge->value(), Oldest.daysTo(QDate::currentDate()));
        EXPECT_EQ(D->cbDelAgeMode->currentText(), QStringLiteral("Tage"));
    });
    // front() on an empty list would be invalid. Google Test evaluates the text behind the
    // expectation when it has failed, and then the list has an entry.
    EXPECT_TRUE(Errors.Shown.empty()) << Errors.Shown.front();
}

// A day that the target month lacks becomes that month's last day: 31 March less one month gives
// 28 February in 2023 and 29 February in 2024. Thirteen months before 15 January 2024 cross two
// turns of the year and give 15 December 2022. The base date is passed in, so the result does not
// depend on today.
TEST(ProjectAdminDelDate, MonthsEndAtTheMonthsLastDay)
{
    using RtlDateTime::EncodeDate;
    struct Case {
        int Y, M, D, Age;
        TDelAgeMode Mode;
        int RY, RM, RD;
    };
    const Case Cases[] = {
        {2023, 3, 31, 1, TDelAgeMode::damMonths, 2023, 2, 28},
        {2024, 3, 31, 1, TDelAgeMode::damMonths, 2024, 2, 29},
        {2024, 1, 15, 13, TDelAgeMode::damMonths, 2022, 12, 15},
        {2024, 5, 7, 0, TDelAgeMode::damDays, 2024, 5, 7},
        {2024, 1, 1, 1, TDelAgeMode::damDays, 2023, 12, 31},
        {2024, 3, 1, 1, TDelAgeMode::damDays, 2024, 2, 29},
        {2024, 1, 3, 1, TDelAgeMode::damWeeks, 2023, 12, 27},
        {2024, 2, 29, 1, TDelAgeMode::damYears, 2023, 2, 28},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TdlgProjectAdmin::GetDelDate(C.Age, C.Mode, EncodeDate(C.Y, C.M, C.D)), EncodeDate(C.RY, C.RM, C.RD))
            << C.Y << "-" << C.M << "-" << C.D << " - " << C.Age << " mode " << int(C.Mode);
}

TEST_F(ProjectAdmin, ImportFolderIsRefusedOnlyWhenItOverlapsTheOwnData)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The dialog is not shown here. SetImportPath is called directly, so its exception reaches the
    // test instead of a message box.
    TdlgProjectAdmin D;
    const QString Data = Appl->DataPath();
    // Data ends with a slash, which is cut off before the suffix is added. The sibling's path so
    // starts with the same letters as the data folder without lying in it; a comparison of plain
    // text beginnings would refuse it wrongly.
    const QString Sibling = Data.chopped(1) + QStringLiteral("Alt/");
    const QString Link = Root.path() + QStringLiteral("/link");
    QDir().mkpath(Sibling);
    // A second way into the same folder. The comparison has to follow the link, since the two
    // paths have no common text below the root folder's own.
    ASSERT_TRUE(QFile::link(Data.chopped(1), Link));
    struct Case {
        QString Path;
        bool Refused;
    };
    // Refused are the folder itself, a folder inside it, and the folders above it up to the root,
    // because a scan of those would reach the own data too. Capital letters do not help to get
    // past the check. The sibling is accepted with and without its last slash.
    const Case Cases[] = {
        {Data, true},
        {Data + QStringLiteral("Project/"), true},
        {QFileInfo(Data.chopped(1)).path(), true},
        {QStringLiteral("/"), true},
        {Data.toUpper(), true},
        {Link + QStringLiteral("/Project"), true},
        {Sibling, false},
        {Sibling.chopped(1), false},
    };
    for (const Case& C : Cases) {
        bool Refused = false;
        try {
            D.SetImportPath(C.Path);
        } catch (const Exception& E) {
            Refused = true;
            EXPECT_EQ(E.Message(), QStringLiteral("Eigenen Auftragsdaten können nicht importiert werden."));
        }
        EXPECT_EQ(Refused, C.Refused) << C.Path.toStdString();
        if (!C.Refused) {
            // Both spellings of the sibling end up the same, with the slash at the end, and are
            // kept in that form in the history.
            EXPECT_EQ(D.ImportPath(), Sibling);
        }
    }
    EXPECT_EQ(Appl->SettingHistories()->ProjectImport()->Items(0), Sibling);
}

// The given numbers start with the year and the week: 2020100001 and 2020100002 share the folder
// of week 10, the third has one of its own in 2021. The deletion so has to empty one folder in two
// steps and others in one.
TEST_F(ProjectAdmin, DeletionTakesTheChosenOldProjectsWithTheirEmptiedFoldersOnly)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString Old1 = NewProject(QStringLiteral("Alt eins"), QString(), QStringLiteral("2020100001"));
    const QString Old2 = NewProject(QStringLiteral("Alt zwei"), QString(), QStringLiteral("2020100002"));
    const QString Old3 = NewProject(QStringLiteral("Alt drei"), QString(), QStringLiteral("2021050001"));
    const QString Current = NewProject(QStringLiteral("Neu"));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(QFileInfo(Old1).path() + QStringLiteral("/0001.QBP"), "bild"));
    const QString Prj = Appl->ProjectPath();
    // Taken when all files are in place and before the dialog runs; the comparison at the end is
    // built from it.
    const QStringList Before = FolderSnapshot(Appl->DataPath());
    TModalWatcher Watcher;

    Run([&](TdlgProjectAdmin* D) {
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(3));
        EXPECT_FALSE(D->bOK->isVisible());
        EXPECT_EQ(D->bCancel->text(), QStringLiteral("Schließen"));
        // Six months back at the start; an age sets the date and a date the age.
        EXPECT_EQ(D->eDelAge->value(), 6);
        EXPECT_EQ(D->cbDelAgeMode->currentText(), QStringLiteral("Monate"));
        // Index 3 of the unit is years. Age and date follow each other in both directions: one
        // year sets the date, and a date ten days back then sets the age to 10 and the unit to
        // days.
        D->cbDelAgeMode->setCurrentIndex(3);
        D->eDelAge->setValue(1);
        EXPECT_EQ(D->DelDate(), TdlgProjectAdmin::GetDelDate(1, TDelAgeMode::damYears));
        EXPECT_EQ(RtlDateTime::FromQDate(D->eDelDate->date()), D->DelDate());
        D->eDelDate->setDate(QDate::currentDate().addDays(-10));
        EXPECT_EQ(D->eDelAge->value(), 10);
        EXPECT_EQ(D->cbDelAgeMode->currentText(), QStringLiteral("Tage"));
        // Back to one year, as the date just set would limit the preview to ten days.
        D->cbDelAgeMode->setCurrentIndex(3);
        D->eDelAge->setValue(1);

        // Pressed before a preview on purpose: the list is empty, and a notice comes in place of a
        // question.
        QTest::mouseClick(D->bDelete, Qt::LeftButton);
        QTest::mouseClick(D->bDelPreview, Qt::LeftButton);
        // The preview starts with the lowest number, unlike the search, which puts the newest
        // project on top.
        EXPECT_EQ(Column(D, TdlgProjectAdmin::idxName1),
                  QStringList({QStringLiteral("Alt eins"), QStringLiteral("Alt zwei"), QStringLiteral("Alt drei")}));
        QTest::mouseClick(D->bDelete, Qt::LeftButton);
        SelectRow(D, 2);
        // Set for one question and turned back below. After a No the rows and the files stay as
        // they were.
        Watcher.Answer = mrNo;
        QTest::mouseClick(D->bDelete, Qt::LeftButton);
        EXPECT_EQ(D->RowCount(), 3);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_Loeschen")));
        Watcher.Answer = mrYes;
        D->cxTreeList1->setFocus();
        // Selects the three rows at once, so the second question has to use the plural.
        QTest::keyClick(D->cxTreeList1, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(D->bDelete, Qt::LeftButton);
        // The preview ran again.
        EXPECT_EQ(D->RowCount(), 0);
    });
    // Four clicks on the delete button, four messages: empty list, nothing selected, one declined,
    // three confirmed. The click on the preview shows none.
    ASSERT_EQ(Watcher.Messages.size(), 4) << Watcher.Messages.join('|').toStdString();
    EXPECT_EQ(Watcher.Messages[0], QStringLiteral("Es befinden sich keine Projekte zum Löschen in der Liste.\r\n"
                                                  "Stellen Sie bitte geeignete Zeit-Parameter ein,\r\n"
                                                  "und drücken Sie die Taste \"Vorschau\" ."));
    EXPECT_EQ(Watcher.Messages[1], QStringLiteral("Es sind keine Projekte zum Löschen ausgewählt.\r\n"
                                                  "Bitte markieren Sie die Projekte die Sie löschen\r\n"
                                                  "möchten, und drücken die Taste \"Löschen\"."));
    EXPECT_EQ(Watcher.Messages[2], QStringLiteral("Sie haben 1 Projekt zum Löschen markiert.\r\n"
                                                  "Möchten Sie dieses wirklich löschen?"));
    EXPECT_EQ(Watcher.Messages[3], QStringLiteral("Sie haben 3 Projekte zum Löschen markiert.\r\n"
                                                  "Möchten Sie diese wirklich löschen?"));
    EXPECT_TRUE(Watcher.ErrorLines.isEmpty()) << Watcher.ErrorLines.join('|').toStdString();
    // Gone: the three projects with their week and year folders; the rest as it was.
    QStringList Expected;
    // The entries of the snapshot start below the data folder, so the project folder is shortened
    // by the same part before the two are compared.
    const QString Rel = Prj.mid(Appl->DataPath().size());
    // Everything below the years 2020 and 2021 is left out, the emptied folders included. What
    // remains must be found unchanged, so a deletion that took a file too many fails as well as
    // one that left an empty folder.
    for (const QString& E : Before)
        if (!E.startsWith(Rel + QStringLiteral("2020")) && !E.startsWith(Rel + QStringLiteral("2021")))
            Expected << E;
    EXPECT_EQ(FolderSnapshot(Appl->DataPath()), Expected);
    EXPECT_TRUE(QFileInfo::exists(Current));
    EXPECT_FALSE(QFileInfo::exists(Prj + QStringLiteral("2020")));
}

TEST_F(ProjectAdmin, ADeletionThatFailsAsAWholeSaysSoAndExportsStayOutOfTheOwnData)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString Gone = NewProject(QStringLiteral("Verschwunden"), QString(), QStringLiteral("2020100001"));
    const QString Kept = NewProject(QStringLiteral("Bleibt"), QString(), QStringLiteral("2020100002"));
    // An own folder in the history, as an earlier version took it.
    const QString Own = Appl->ProjectPath();
    // Put into the history before the dialog opens, because the export page proposes the latest
    // export folder when it is entered.
    Appl->SettingHistories()->ProjectExport()->Add(Own);
    TModalWatcher Watcher;
    DlgTest::TShownErrors Errors;
    Run([&](TdlgProjectAdmin* D) {
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(3));
        D->cbDelAgeMode->setCurrentIndex(3);
        D->eDelAge->setValue(1);
        QTest::mouseClick(D->bDelPreview, Qt::LeftButton);
        ASSERT_EQ(D->RowCount(), 2);
        // The folder goes behind the list's back.
        ASSERT_TRUE(QDir(QFileInfo(Gone).path()).removeRecursively());
        D->cxTreeList1->setFocus();
        QTest::keyClick(D->cxTreeList1, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(D->bDelete, Qt::LeftButton);
        // The list is read anew after the failure: the vanished project has no row any more, the
        // other one is still there.
        EXPECT_EQ(Column(D, TdlgProjectAdmin::idxFileName), QStringList{Kept});

        const QString Inside = Appl->DataPath() + QStringLiteral("Export");
        ASSERT_TRUE(QDir().mkpath(Inside));
        D->OnChooseFolder = [&](const QString&, const QString&) { return Inside; };
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(5));
        ASSERT_GE(D->RowCount(), 1);
        SelectRow(D, 0);
        // Two ways to the same refusal. The first click uses the folder proposed from the history,
        // the second comes from choosing a folder inside the data folder.
        QTest::mouseClick(D->bProjectExport, Qt::LeftButton);
        QTest::mouseClick(D->bExportFolder, Qt::LeftButton);
        EXPECT_NE(D->ExportPath(), Inside + u'/');
    });
    // The deletion named the vanished folder and took nothing.
    EXPECT_TRUE(Watcher.ErrorLines.join(u' ').contains(QFileInfo(Gone).path()))
        << Watcher.ErrorLines.join('|').toStdString();
    // One text for each of the two attempts, in an exact comparison, so a further error would be
    // noticed too.
    const std::vector<std::string> Refused(2, "In die eigenen Auftragsdaten kann nicht exportiert werden.");
    EXPECT_EQ(Errors.Shown, Refused);
    QStringList Copies;
    QDirIterator it(Appl->DataPath(), {QStringLiteral("*.PRJ")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        Copies << it.next();
    // An export that was carried out in spite of the refusal would have left a second file of the
    // same name below the data folder.
    EXPECT_EQ(Copies.filter(QFileInfo(Kept).fileName()), QStringList{Kept});
}

TEST_F(ProjectAdmin, ImportTwiceGivesTwoNewProjectsAndExportCopiesTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // A foreign project: a copy of one of ours below another folder.
    const QString Own = NewProject(QStringLiteral("Reise"));
    const QString OwnFolder = QFileInfo(Own).path() + u'/';
    ASSERT_NO_FATAL_FAILURE(AddPicture(Own, QByteArray(5000, 'p')));
    // A file that is no part of the project. The import has to leave it behind, while the export,
    // which copies the folder, has to take it along.
    ASSERT_NO_FATAL_FAILURE(WriteBytes(OwnFolder + QStringLiteral("Notiz.txt"), "bleibt"));
    const QString Foreign = Root.path() + QStringLiteral("/fremd/");
    const QString Src = Foreign + OwnFolder.mid(Appl->ProjectPath().size());
    QDir().mkpath(Src);
    for (const QString& F : QDir(OwnFolder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(OwnFolder + F, Src + F));
    const QString SrcPrj = Src + QFileInfo(Own).fileName();
    const QString ExportTo = Root.path() + QStringLiteral("/export");
    QDir().mkpath(ExportTo);
    // The project files are left out of the comparisons because an import and an export may change
    // them: the source notes each import in its protocol. The other files have to stay the same.
    auto WithoutProjectFiles = [](QStringList AEntries) {
        AEntries.removeIf([](const QString& E) { return E.contains(QLatin1String(".PRJ")); });
        return AEntries;
    };
    const QStringList ForeignBefore = WithoutProjectFiles(FolderSnapshot(Foreign));
    TModalWatcher Watcher;

    Run([&](TdlgProjectAdmin* D) {
        // The two chooser buttons use the same function, so the title decides which folder is
        // given back.
        D->OnChooseFolder = [&](const QString& ATitle, const QString&) {
            return ATitle == QStringLiteral("Import - Ordner") ? Foreign : ExportTo;
        };
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(4));
        EXPECT_EQ(D->RowCount(), 0);
        // Pressed with an empty list, which gives the first of the messages checked below.
        QTest::mouseClick(D->bProjectImport, Qt::LeftButton);
        QTest::mouseClick(D->bImportFolder, Qt::LeftButton);
        ASSERT_EQ(D->RowCount(), 1);
        EXPECT_EQ(D->cbProjectImportFolder->currentText(), Foreign);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_Import")));
        SelectRow(D, 0);
        QTest::mouseClick(D->bProjectImport, Qt::LeftButton);
        // After a finished import the folder is forgotten and the box shows no entry, so a second
        // click cannot repeat the import by accident.
        EXPECT_EQ(D->ImportPath(), QString());
        EXPECT_EQ(D->cbProjectImportFolder->currentIndex(), -1);
        // The second time from the history.
        D->cbProjectImportFolder->setCurrentIndex(0);
        // Setting the index from code does not send activated; Qt sends it when a user picks an
        // entry. It is sent by hand here to start the scan.
        emit D->cbProjectImportFolder->activated(0);
        ASSERT_EQ(D->RowCount(), 1);
        SelectRow(D, 0);
        QTest::mouseClick(D->bProjectImport, Qt::LeftButton);

        // Export of the own project into an empty folder, then again.
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(5));
        // The own project and the two imports. Each import gave a new number, so none replaced
        // another.
        EXPECT_EQ(D->RowCount(), 3);
        QTest::mouseClick(D->bExportFolder, Qt::LeftButton);
        // The folder was given without a slash at the end and is kept with one.
        EXPECT_EQ(D->ExportPath(), ExportTo + u'/');
        // The imported copies have the same name and contents, so the row is found by its file
        // name.
        const int Row = Column(D, TdlgProjectAdmin::idxFileName).indexOf(Own);
        ASSERT_GE(Row, 0);
        SelectRow(D, Row);
        EXPECT_TRUE(DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_Export")));
        QTest::mouseClick(D->bProjectExport, Qt::LeftButton);
        EXPECT_EQ(D->ExportPath(), QString());
        // Entering the page again proposes the latest export folder.
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(4));
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(5));
        EXPECT_EQ(D->ExportPath(), ExportTo + u'/');
        EXPECT_EQ(D->cbProjectExportFolder->currentText(), ExportTo + u'/');
    });
    ASSERT_GE(Watcher.Messages.size(), 5) << Watcher.Messages.join('|').toStdString();
    EXPECT_TRUE(Watcher.Messages[0].startsWith(QStringLiteral("Es befinden sich keine Projekte zum Importieren")));
    EXPECT_EQ(Watcher.Messages[1], QStringLiteral("Sie haben 1 Projekt zum Importieren markiert.\r\n"
                                                  "Möchten Sie dieses wirklich importieren?"));
    EXPECT_EQ(Watcher.Messages[2], QStringLiteral("Import erfolgreich abgeschlossen."));
    EXPECT_EQ(Watcher.Messages[3], Watcher.Messages[1]);
    EXPECT_EQ(Watcher.Messages[4], Watcher.Messages[2]);
    // Two new numbers, the project's containers and order files copied and
    // nothing else; the source keeps its files and notes both imports.
    QStringList NewFolders;
    QDirIterator it(Appl->ProjectPath(), {QStringLiteral("*.PRJ")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        NewFolders << QFileInfo(it.next()).path() + u'/';
    // What is left after the own folder is taken out are the folders of the imports, which must be
    // two different ones.
    NewFolders.removeAll(OwnFolder);
    ASSERT_EQ(NewFolders.size(), 2) << NewFolders.join('|').toStdString();
    for (const QString& F : NewFolders) {
        EXPECT_TRUE(QFileInfo::exists(F + QStringLiteral("0001.QBP")));
        EXPECT_FALSE(QFileInfo::exists(F + QStringLiteral("Notiz.txt")));
    }
    TProject Source;
    Source.ReadFromFile(SrcPrj);
    int Imports = 0;
    // startsWith gives true or false, which adds 1 or 0; the sum is the number of import notes in
    // the source's protocol.
    for (int i = 0; i < Source.Protocol()->Count(); ++i)
        Imports += Source.Protocol()->Strings(i).startsWith(QStringLiteral("Import="));
    EXPECT_EQ(Imports, 2);
    EXPECT_EQ(WithoutProjectFiles(FolderSnapshot(Foreign)), ForeignBefore);
    // The export: the same files below the same year, week and counter.
    const QString Exported = ExportTo + u'/' + OwnFolder.mid(Appl->ProjectPath().size());
    EXPECT_EQ(WithoutProjectFiles(FolderSnapshot(Exported)), WithoutProjectFiles(FolderSnapshot(OwnFolder)));
    EXPECT_TRUE(Watcher.ErrorLines.isEmpty()) << Watcher.ErrorLines.join('|').toStdString();
}

// What a Mac leaves beside every file it touches ("._" + the name): an
// AppleDouble header, nothing the program could read.
QByteArray AppleDouble()
{
    // The length is given because the literal begins with a zero byte; without it the array would
    // end there and be empty. Eight bytes, the eight letters of the name with its blanks, and
    // eight more blanks make 24.
    QByteArray b("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        ", 24);
    // Fills up to 4096 bytes, 24 plus 4072.
    b.append(4072, '\0');
    return b;
}

// A stick that also went through a Linux desktop's and a Mac's trash, and a
// Mac's companions beside the project, its container and its order, in the
// stick and in the own data folder: the administration and the import see
// the live project alone, and the import takes none of the strangers' files.
TEST_F(ProjectAdmin, ASticksTrashAndCompanionsAreNoProjects)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString Own = NewProject(QStringLiteral("Reise alt"));
    const QString OwnFolder = QFileInfo(Own).path() + u'/';
    const QString Rel = OwnFolder.mid(Appl->ProjectPath().size());
    const QString PrjName = QFileInfo(Own).fileName();
    const QString Stick = Root.path() + QStringLiteral("/stick/");
    // the older copy, deleted on two other computers
    for (const QString& Trash : {QStringLiteral(".Trash-1000/files/"), QStringLiteral(".Trashes/501/")}) {
        QDir().mkpath(Stick + Trash + Rel);
        ASSERT_TRUE(QFile::copy(Own, Stick + Trash + Rel + PrjName));
    }
    {
        TProject* P = Appl->Project();
        P->Open(Nr(Own));
        P->Data()->GetValueByID(QSMeta::ValueName)->SetAsAnsiString(QStringLiteral("Reise neu"));
        P->Close();
    }
    const QString Order = Nr(Own) + QStringLiteral("_001.BST");
    ASSERT_NO_FATAL_FAILURE(AddPicture(Own, QByteArray(5000, 'p')));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(OwnFolder + Order, "Bestellung"));
    QDir().mkpath(Stick + Rel);
    // The companions are written after this loop, so the copy takes the real files alone and both
    // places get their companions in the same way.
    for (const QString& F : QDir(OwnFolder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(OwnFolder + F, Stick + Rel + F));
    for (const QString& F : {PrjName, QStringLiteral("0001.QBP"), Order}) {
        ASSERT_NO_FATAL_FAILURE(WriteBytes(Stick + Rel + QStringLiteral("._") + F, AppleDouble()));
        ASSERT_NO_FATAL_FAILURE(WriteBytes(OwnFolder + QStringLiteral("._") + F, AppleDouble()));
    }
    TModalWatcher Watcher;

    Run([&](TdlgProjectAdmin* D) {
        D->OnChooseFolder = [&](const QString&, const QString&) { return Stick; };
        // the export page scans the own data folder
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(5));
        EXPECT_EQ(Column(D, TdlgProjectAdmin::idxFileName), QStringList{Own});
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(4));
        QTest::mouseClick(D->bImportFolder, Qt::LeftButton);
        // The number and the file name are the same in the trash and outside of it; the project's
        // name and the full path tell the two apart.
        ASSERT_EQ(Column(D, TdlgProjectAdmin::idxName1), QStringList{QStringLiteral("Reise neu")});
        EXPECT_EQ(Column(D, TdlgProjectAdmin::idxFileName), QStringList{Stick + Rel + PrjName});
        SelectRow(D, 0);
        QTest::mouseClick(D->bProjectImport, Qt::LeftButton);
    });
    EXPECT_TRUE(Watcher.ErrorLines.isEmpty()) << Watcher.ErrorLines.join('|').toStdString();
    ASSERT_GE(Watcher.Messages.size(), 2) << Watcher.Messages.join('|').toStdString();
    EXPECT_EQ(Watcher.Messages.last(), QStringLiteral("Import erfolgreich abgeschlossen."));
    QStringList Imported;
    // Files whose names begin with a dot count as hidden and would be skipped without this flag.
    // The last check would then pass without having looked at them.
    QDirIterator it(Appl->ProjectPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString F = it.next();
        // The own folder is passed over because the test put companions there itself. The rest
        // came from the import.
        if (!F.startsWith(OwnFolder))
            Imported << QFileInfo(F).fileName();
    }
    // the new project's file under its new number, its container and order,
    // and none of the companions
    Imported.replaceInStrings(QRegularExpression(QStringLiteral("^\\d{10}\\.PRJ$")), QStringLiteral("PRJ"));
    for (const QString& F : {QStringLiteral("PRJ"), QStringLiteral("0001.QBP"), Order})
        EXPECT_TRUE(Imported.contains(F)) << qPrintable(F);
    EXPECT_EQ(Imported.filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());
}

// The target folder for this project's year, week and counter already exists and holds a foreign
// file. The export has to stop before it writes anything there.
TEST_F(ProjectAdmin, ExportIntoAFullTargetIsRefusedAndLeavesItAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString Own = NewProject(QStringLiteral("Zoo"));
    const QString ExportTo = Root.path() + QStringLiteral("/export/");
    const QString Target = ExportTo + QFileInfo(Own).path().mid(Appl->ProjectPath().size()) + u'/';
    ASSERT_NO_FATAL_FAILURE(WriteBytes(Target + QStringLiteral("fremd.txt"), "schon da"));
    const QStringList Before = FolderSnapshot(ExportTo);
    TModalWatcher Watcher;
    Run([&](TdlgProjectAdmin* D) {
        D->OnChooseFolder = [&](const QString& ATitle, const QString&) {
            EXPECT_EQ(ATitle, QStringLiteral("Export - Ordner"));
            return ExportTo;
        };
        ASSERT_TRUE(D->AdvPageControl1->SetActivePageIndex(5));
        QTest::mouseClick(D->bExportFolder, Qt::LeftButton);
        // Nothing is selected yet, so this click gives a notice and no question.
        QTest::mouseClick(D->bProjectExport, Qt::LeftButton);
        SelectRow(D, 0);
        QTest::mouseClick(D->bProjectExport, Qt::LeftButton);
    });
    // The whole export folder is compared, so a half-written project or an overwritten file would
    // be found.
    EXPECT_EQ(FolderSnapshot(ExportTo), Before);
    EXPECT_FALSE(Watcher.ErrorLines.isEmpty());
    ASSERT_EQ(Watcher.Messages.size(), 2) << Watcher.Messages.join('|').toStdString();
    EXPECT_TRUE(Watcher.Messages[0].startsWith(QStringLiteral("Es sind keine Projekte zum Exportieren ausgewählt.")));
    EXPECT_EQ(Watcher.Messages[1], QStringLiteral("Sie haben 1 Projekt zum Exportieren markiert.\r\n"
                                                  "Möchten Sie dieses wirklich exportieren?"));
}

// On 1366 × 768 at 125 % (1093 × 614 for the program), on a screen whose
// window manager puts a title bar on the dialog, the administration fits
// the screen frame and all, and on "Bestellen" a long project name reads
// from its start with "…" and whole under the pointer.
TEST_F(ProjectAdmin, FitsA1366ScreenAt125PercentAndItsListMarksLongNames)
{
    FX_ON_X_SCREEN(QSize(1366, 768), 1.25);
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString A = NewProject(QStringLiteral("Grundschule Am Park mit Kindergarten Sonnenschein und Hort 3"));
    Appl->SettingOrderProcess()->Activate(Nr(A));
    // The main window is brought to its full size first, as the dialog is opened from it and
    // placed on the same screen.
    Main->setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Main->isMaximized(); }, 3000));
    Run(
        [&](TdlgProjectAdmin* D) {
            const QRect Screen = D->screen()->availableGeometry();
            // 768 divided by 1.25 is 614.4, so one pixel either way is allowed for rounding. A
            // stop here means that the screen is not the one the test needs.
            ASSERT_NEAR(Screen.height(), 614, 1);
            // the frame comes from the window manager, a moment after the dialog
            EXPECT_TRUE(QTest::qWaitFor([&] { return D->frameGeometry().height() > D->height(); }, 3000));
            // Gives the dialog time to move or shrink after the frame has come.
            QTest::qWait(100);
            EXPECT_TRUE(Screen.contains(D->frameGeometry()))
                << D->frameGeometry().y() << " + " << D->frameGeometry().height() << " on " << Screen.height();
            // The buttons are checked on their own in screen coordinates: a dialog that fits the
            // screen could still have pushed its lower row out of its own area.
            for (QWidget* B : {static_cast<QWidget*>(D->bCancel), static_cast<QWidget*>(D->bOnlineOrder)})
                EXPECT_TRUE(Screen.contains(QRect(B->mapToGlobal(QPoint()), B->size()))) << B->objectName().toStdString();
            ASSERT_EQ(D->RowCount(), 1);
            EXPECT_GT(FxTest::ExpectCellsWholeOrMarked(D->cxTreeList1), 0);
            DlgTest::Screenshot(D, QStringLiteral("ProjectAdmin_1366at125"));
            FxTest::ScreenScreenshot(QStringLiteral("ProjectAdmin_1366at125_Screen"));
        },
        true);
}
