// The file picker on a folder of real camera pictures, driven by the mouse
// and the keyboard: the history and favourites kept per settings file, the
// settings read up to their first bad value, new folders, typed folders,
// odd filters, the default command, and the settings file as xmllint reads it.
#include "DLG/DialogTestUtil.h"
#include "DLG/FileDLG.h"
#include "support/CameraSamples.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QHeaderView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        ASSERT_TRUE(Root.isValid());
        Folder = Root.path() + QStringLiteral("/Bilder/");
        ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("Klasse 1a")));
        // The whole pictures first (most samples are only the camera's
        // first segments), so that the thumbnails show pictures.
        QStringList samples = FxTest::CameraSamples();
        std::stable_partition(samples.begin(), samples.end(),
                              [](const QString& f) { return FxTest::ReadFile(f).endsWith("\xff\xd9"); });
        ASSERT_GE(samples.size(), 12);
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(QFile::copy(samples[i], Folder + QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(FxTest::WriteFile(Folder + QStringLiteral("liesmich.txt"), "x"));
        Settings = Root.path() + QStringLiteral("/Settings.Fotavex.Dialog.PictOpen.Standard.xml");
        Dlg = std::make_unique<TdlgFileDialog>();
        Dlg->SetFilter(FileDLG::PictureFilter());
        Dlg->SetEnablePreview(true);
        Dlg->SetXMLPersistentFileName(Settings);
    }

    // Runs the dialog at AFolder, does AInside while it shows and cancels
    // when AInside left it open; the result of Execute.
    bool Run(const QString& AFolder, const std::function<void(TdlgFileDialog&)>& AInside)
    {
        Dlg->SetPath(AFolder);
        QTimer::singleShot(0, [this, AInside] {
            QTest::qWait(20);
            AInside(*Dlg);
            if (Dlg->isVisible())
                QTest::mouseClick(Dlg->bCancel, Qt::LeftButton);
        });
        return Dlg->Execute();
    }
    // The item's centre in the list shown.
    QPoint At(const QString& AName)
    {
        QAbstractItemView* v = Dlg->ShellView();
        // The list lays its items out on the next pass of the loop.
        QTest::qWait(0);
        const int row = Dlg->Model()->RowOf(AName);
        EXPECT_GE(row, 0) << AName.toStdString();
        v->scrollTo(Dlg->Model()->index(row, 0));
        return v->visualRect(Dlg->Model()->index(row, 0)).center();
    }
    void Click(const QString& AName, Qt::KeyboardModifiers AMods = {})
    {
        QTest::mouseClick(Dlg->ShellView()->viewport(), Qt::LeftButton, AMods, At(AName));
    }
    // As the mouse does it: press, release, double click, release.
    void DoubleClick(const QString& AName)
    {
        QWidget* vp = Dlg->ShellView()->viewport();
        const QPoint p = At(AName);
        QTest::mousePress(vp, Qt::LeftButton, {}, p);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, p);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
    }
    // Chooses AName by mouse and OK.
    bool Choose(const QString& AName)
    {
        return Run(Folder, [&](TdlgFileDialog& d) {
            Click(AName);
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        });
    }
    static QString Pict(int AIndex) { return QStringLiteral("IMG_%1.jpg").arg(AIndex, 4, 10, QLatin1Char('0')); }
    QString Quoted(const QString& AName) const { return QLatin1Char('"') + Folder + AName + QLatin1Char('"'); }
    QString XPath(const QString& AExpr)
    {
        QByteArray out;
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), AExpr, Settings}, &out), 0);
        return QString::fromUtf8(out).trimmed();
    }

    QTemporaryDir Root;
    QString Folder;
    QString Settings;
    std::unique_ptr<TdlgFileDialog> Dlg;
};
}

TEST_F(FileDialog, HistoryKeepsTheTenNewestWithoutDuplicates)
{
    FX_REQUIRE_TOOL("xmllint");
    for (int i = 1; i <= 11; ++i) {
        ASSERT_TRUE(Choose(Pict(i)));
        EXPECT_EQ(Dlg->FileName(), Folder + Pict(i));
    }
    ASSERT_EQ(Dlg->History().size(), 10);
    EXPECT_EQ(Dlg->History().first(), Quoted(Pict(11)));
    EXPECT_EQ(Dlg->History().last(), Quoted(Pict(2)));
    // A repeat moves up, no duplicate.
    ASSERT_TRUE(Choose(Pict(5)));
    EXPECT_EQ(Dlg->History().size(), 10);
    EXPECT_EQ(Dlg->History().first(), Quoted(Pict(5)));
    EXPECT_EQ(Dlg->History().count(Quoted(Pict(5))), 1);
    EXPECT_EQ(XPath(QStringLiteral("count(/FileDialog/HistoryList/History)")), QStringLiteral("10"));
    EXPECT_EQ(XPath(QStringLiteral("string(/FileDialog/HistoryList/History[1])")), Quoted(Pict(5)));
    EXPECT_EQ(XPath(QStringLiteral("name(/FileDialog/*[1])") ), QStringLiteral("View"));

    // The drop-down shows the entries without quotes; choosing one opens its
    // folder and selects its file.
    ASSERT_TRUE(Run(Root.path(), [&](TdlgFileDialog& d) {
        EXPECT_EQ(d.cbFileName->itemText(0), Folder + Pict(5));
        d.cbFileName->setCurrentIndex(1);
        emit d.cbFileName->activated(1);
        EXPECT_EQ(d.Path(), Folder);
        EXPECT_EQ(d.cbFileName->currentText(), Pict(11));
        QTest::keyClick(d.cbFileName, Qt::Key_Return);
    }));
    EXPECT_EQ(Dlg->FileName(), Folder + Pict(11));
}

TEST_F(FileDialog, MultiSelectStoresTheFolder)
{
    Dlg->SetMultiSelect(true);
    ASSERT_TRUE(Run(Folder, [&](TdlgFileDialog& d) {
        EXPECT_TRUE(d.bSelectAll->isVisible());
        Click(Pict(2));
        Click(Pict(4), Qt::ControlModifier);
        QTest::qWait(150);
        EXPECT_EQ(d.cbFileName->currentText(), Pict(2) + QStringLiteral("; ") + Pict(4));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(Dlg->FileNameList(), QStringList({Folder + Pict(2), Folder + Pict(4)}));
    EXPECT_EQ(Dlg->History().first(), QLatin1Char('"') + Folder + QLatin1Char('"'));

    // The folder's entry opens it and selects nothing; "select all" takes
    // the subfolder too, and a folder in the selection refuses OK.
    ASSERT_FALSE(Run(Root.path(), [&](TdlgFileDialog& d) {
        emit d.cbFileName->activated(0);
        EXPECT_EQ(d.Path(), Folder);
        EXPECT_TRUE(d.FileNameList().isEmpty());
        QTest::mouseClick(d.bSelectAll, Qt::LeftButton);
        QTest::mouseClick(d.bOK, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.FileNameList().size(), d.Model()->rowCount());
    }));
}

TEST_F(FileDialog, AFolderBeingWrittenKeepsTheSelectionAndThePosition)
{
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(FxTest::WriteFile(Folder + QStringLiteral("Serie_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "x"));
    Dlg->SetMultiSelect(true);
    ASSERT_TRUE(Run(Folder, [&](TdlgFileDialog& d) {
        Click(Pict(2));
        Click(Pict(4), Qt::ControlModifier);
        QAbstractItemView* v = d.ShellView();
        QScrollBar* bar = v->verticalScrollBar()->maximum() > 0 ? v->verticalScrollBar() : v->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum() / 2);
        const int position = bar->value();

        // What this machine takes right now to read the folder's 5,000
        // entries with their sizes and times: the least a listing costs.
        const auto Reading = [&] {
            QElapsedTimer t;
            t.start();
            qint64 bytes = 0;
            for (const QFileInfo& f : QDir(Folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
                bytes += f.size() + f.lastModified().toSecsSinceEpoch() % 2;
            EXPECT_GT(bytes, 0);
            return t.elapsed();
        };
        std::vector<qint64> reads{Reading(), Reading(), Reading()};
        std::sort(reads.begin(), reads.end());
        const qint64 reference = std::max<qint64>(reads[1], 1);

        // A camera writes into the folder: a new file each second, and one
        // that grows.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            worst = std::max(worst, clock.elapsed() - last);
            last = clock.elapsed();
        });
        beat.start(10);
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(FxTest::WriteFile(Folder + QStringLiteral("Zneu_%1.jpg").arg(n), "y"));
            QFile grows(Folder + Pict(3));
            ASSERT_TRUE(grows.open(QIODevice::Append));
            grows.write(QByteArray(1000, 'z'));
            grows.close();
            QTest::qWait(1000);
        }
        beat.stop();
        EXPECT_GE(d.Model()->RowOf(QStringLiteral("Zneu_2.jpg")), 0) << "the listing follows the folder";
        EXPECT_EQ(bar->value(), position);
        // The loop waits for a merge, which reads the folder once, never for
        // more: measured against the reading on this machine in this run, so
        // that a loaded machine, slower at both, passes; the slack takes the
        // scheduler's slices there and the view's layout of the new rows.
        // How long a merge takes is bench/FileDialogBench's to report.
#ifdef __SANITIZE_ADDRESS__
        // The address sanitizer slows the merge's own steps, not Qt's reading.
        const qint64 slowdown = 4;
#else
        const qint64 slowdown = 1;
#endif
        const qint64 bound = slowdown * (10 * reference + 750);
        EXPECT_LT(worst, bound) << "reading the folder took " << reference << " ms";
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(Dlg->FileNameList(), QStringList({Folder + Pict(2), Folder + Pict(4)}));
}

TEST_F(FileDialog, TheLabMenuActsOnTheEntryItWasOpenedOnWhileTheFolderChanges)
{
    // Each new entry sorts before the one the menu is opened on, so the
    // listing's merge moves that entry one row down while the menu is open.
    struct {
        QString OpenedOn;
        QString Command;
        std::function<bool()> MakeNew;
        std::function<void(TdlgFileDialog&)> Check;
    } Cases[] = {
        {Pict(5), QStringLiteral("Umbenennen"),
         [&] { return QFile::copy(Folder + Pict(1), Folder + QStringLiteral("IMG_0000.jpg")); },
         [&](TdlgFileDialog& d) {
             auto* editor = d.ShellView()->viewport()->findChild<QLineEdit*>();
             ASSERT_NE(editor, nullptr) << "the name is edited";
             EXPECT_EQ(editor->text(), Pict(5));
         }},
        {QStringLiteral("Klasse 1a"), QStringLiteral("Öffnen"),
         [&] { return QDir(Folder).mkdir(QStringLiteral("Abschluss")); },
         [&](TdlgFileDialog& d) { EXPECT_EQ(d.Path(), Folder + QStringLiteral("Klasse 1a/")); }},
    };
    Dlg->SetShellContextMenu(true);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Command.toStdString());
        Run(Folder, [&](TdlgFileDialog& d) {
            d.SetViewMode(TdlgFileDialog::vmReport);
            Click(C.OpenedOn);
            const int before = d.Model()->RowOf(C.OpenedOn);
            bool moved = false;
            bool chosen = false;
            QTimer::singleShot(50, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                EXPECT_TRUE(C.MakeNew());
                for (int i = 0; i < 300 && d.Model()->RowOf(C.OpenedOn) == before; ++i)
                    QTest::qWait(10);
                moved = d.Model()->RowOf(C.OpenedOn) == before + 1;
                for (QAction* a : menu->actions())
                    if (a->text() == C.Command) {
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                        chosen = true;
                    }
                if (menu->isVisible())
                    menu->close();
            });
            const QPoint at = At(C.OpenedOn);
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, d.ShellView()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(d.ShellView()->viewport(), &e);
            ASSERT_TRUE(moved) << "the entry moved while the menu was open";
            ASSERT_TRUE(chosen) << "the menu offered the command";
            QTest::qWait(10);
            C.Check(d);
            if (auto* editor = d.ShellView()->viewport()->findChild<QLineEdit*>())
                QTest::keyClick(editor, Qt::Key_Escape);
        });
    }
    EXPECT_TRUE(QFileInfo::exists(Folder + Pict(4))) << "nothing was renamed";
}

TEST_F(FileDialog, TheDetailsSpeakGermanAndReadWhole)
{
    {
        QFile F(Folder + Pict(1));
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(7, 5)), QFileDevice::FileModificationTime));
    }
    Run(Folder, [&](TdlgFileDialog& d) {
        d.SetViewMode(TdlgFileDialog::vmReport);
        QTest::qWait(20);
        EXPECT_TRUE(DlgTest::Screenshot(&d, QStringLiteral("FileDialog_Details")));
        const auto Row = [&](const QString& AName) {
            QStringList Cells;
            for (int Column = 0; Column < 4; ++Column)
                Cells << d.Model()->index(d.Model()->RowOf(AName), Column).data().toString();
            return Cells;
        };
        EXPECT_EQ(Row(Pict(1)).mid(2), QStringList({QStringLiteral("JPG-Datei"), QStringLiteral("17.12.2026 07:05")}));
        EXPECT_EQ(Row(QStringLiteral("Klasse 1a"))[2], QStringLiteral("Dateiordner"));
        const int Kb = int((QFileInfo(Folder + Pict(1)).size() + 1023) / 1024);
        EXPECT_EQ(Row(Pict(1))[1], QLocale(QLocale::German).toString(Kb) + QStringLiteral(" KB"));
        // Every text and caption of the details reads whole.
        QHeaderView* Header = d.tvFiles->header();
        const QFontMetrics Metrics(d.tvFiles->font());
        for (int Row = 0; Row < d.Model()->rowCount(); ++Row)
            for (int Column = 0; Column < 4; ++Column) {
                const QModelIndex I = d.Model()->index(Row, Column);
                // The name beside its icon.
                const int Icon = Column == 0 ? d.tvFiles->iconSize().width() + 4 : 0;
                EXPECT_GE(d.tvFiles->visualRect(I).width(), Metrics.horizontalAdvance(I.data().toString()) + Icon + 6)
                    << I.data().toString().toStdString();
            }
        for (int Column = 0; Column < 4; ++Column) {
            const QString Caption = d.Model()->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_GE(Header->sectionSize(Column), Header->fontMetrics().horizontalAdvance(Caption) + 6)
                << Caption.toStdString();
        }
    });
}

TEST_F(FileDialog, SettingsAreReadUpToTheirFirstBadValue)
{
    struct Case {
        const char* Name;
        QByteArray View;
        int Width;
        TdlgFileDialog::TViewMode Mode;
        TdlgFileDialog::TPreviewMode Preview;
        bool ListsRead;
    };
    const Case cases[] = {
        {"complete", R"(Width="640" Height="480" Mode="3" PreviewWidth="150" PreviewMode="0")", 640,
         TdlgFileDialog::vmReport, TdlgFileDialog::pmNone, true},
        {"no PreviewWidth", R"(Width="600" Height="450" Mode="2" PreviewMode="2")", 600, TdlgFileDialog::vmList,
         TdlgFileDialog::pmInfo, false},
        {"bad Mode", R"(Width="620" Height="450" Mode="x" PreviewMode="0" PreviewWidth="150")", 620,
         TdlgFileDialog::vmIcon, TdlgFileDialog::pmPict, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(FxTest::WriteFile(Settings, "<?xml version=\"1.0\"?><FileDialog><View " + c.View
                                                    + "/><FavoriteList><Favorite>" + Folder.toUtf8()
                                                    + "</Favorite></FavoriteList><HistoryList><History>\"/x/a.jpg\""
                                                      "</History></HistoryList></FileDialog>"));
        Dlg->SetPath(QString());
        Dlg->InitDialog();
        EXPECT_EQ(Dlg->width(), c.Width);
        EXPECT_EQ(Dlg->ViewMode(), c.Mode);
        EXPECT_EQ(Dlg->PreviewMode(), c.Preview);
        EXPECT_EQ(Dlg->Favorite().size(), c.ListsRead ? 1 : 0);
        EXPECT_EQ(Dlg->History().size(), c.ListsRead ? 1 : 0);
        // Without a folder from the caller the first favourite opens.
        if (c.ListsRead) {
            EXPECT_EQ(Dlg->Path(), Folder);
        }
        Dlg->FinishDialog();
    }
    // Another use without a file of its own starts from the defaults, not
    // from this use's favourites and history.
    Dlg->SetXMLPersistentFileName(Root.path() + QStringLiteral("/Settings.Fotavex.Dialog.FileOpen.xml"));
    Dlg->InitDialog();
    EXPECT_TRUE(Dlg->Favorite().isEmpty());
    EXPECT_TRUE(Dlg->History().isEmpty());
    EXPECT_EQ(Dlg->width(), 550);
    Dlg->FinishDialog();
    EXPECT_TRUE(QFileInfo::exists(Root.path() + QStringLiteral("/Settings.Fotavex.Dialog.FileOpen.xml")));
}

TEST_F(FileDialog, FavouritesMenu)
{
    FX_REQUIRE_TOOL("xmllint");
    const QString sub = Folder + QStringLiteral("Klasse 1a/");
    auto action = [](QMenu* AMenu, const QString& AText) -> QAction* {
        for (QAction* a : AMenu->actions())
            if (a->text() == AText)
                return a;
        return nullptr;
    };
    ASSERT_FALSE(Run(Folder, [&](TdlgFileDialog& d) {
        QAction* add = action(d.pmFavorite, QStringLiteral("Hinzufügen"));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(action(d.pmFavorite, QStringLiteral("Entfernen")), nullptr);
        add->trigger();
        action(d.pmFavorite, QStringLiteral("Hinzufügen"))->trigger();
        EXPECT_EQ(d.Favorite(), QStringList({Folder, Folder}));
        d.SetPath(sub);
        action(d.pmFavorite, QStringLiteral("Hinzufügen"))->trigger();
        // Favourites first, a separator, "Hinzufügen", "Entfernen", "Alle Entfernen".
        const QList<QAction*> items = d.pmFavorite->actions();
        ASSERT_EQ(items.size(), 7);
        EXPECT_EQ(items[0]->text(), sub);
        EXPECT_TRUE(items[3]->isSeparator());
        EXPECT_EQ(items[6]->text(), QStringLiteral("Alle Entfernen"));
        // Going to a favourite moves it to the top.
        items[1]->trigger();
        EXPECT_EQ(d.Path(), Folder);
        EXPECT_EQ(d.Favorite(), QStringList({Folder, sub, Folder}));
        QMenu* remove = action(d.pmFavorite, QStringLiteral("Entfernen"))->menu();
        action(remove, sub)->trigger();
        EXPECT_EQ(d.Favorite(), QStringList({Folder, Folder}));
    }));
    EXPECT_EQ(XPath(QStringLiteral("count(/FileDialog/FavoriteList/Favorite)")), QStringLiteral("2"));
    // The next run starts at the first favourite.
    Dlg->SetPath(QString());
    QTimer::singleShot(0, [this, action] {
        EXPECT_EQ(Dlg->Path(), Folder);
        action(Dlg->pmFavorite, QStringLiteral("Alle Entfernen"))->trigger();
        EXPECT_TRUE(Dlg->Favorite().isEmpty());
        Dlg->done(mrCancel);
    });
    Dlg->Execute();
}

TEST_F(FileDialog, FoldersAreMadeOpenedAndTyped)
{
    ASSERT_TRUE(QDir(Folder).mkdir(QStringLiteral("Neuer Ordner")));
    ASSERT_TRUE(QDir(Folder).mkdir(QStringLiteral("Neuer Ordner (1)")));
    ASSERT_TRUE(Run(Folder, [&](TdlgFileDialog& d) {
        QTest::mouseClick(d.bFolderNew, Qt::LeftButton);
        EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("Neuer Ordner (2)")).isDir());
        // The new folder's name is edited: Enter renames it and the dialog stays.
        ASSERT_TRUE(d.EditingCaption());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Klasse 2b"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("Klasse 2b")).isDir());
        // A typed subfolder and Enter opens it, and the parent button comes back.
        d.cbFileName->setFocus();
        QTest::keyClick(d.cbFileName->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.cbFileName->lineEdit(), QStringLiteral("Klasse 1a"));
        QTest::keyClick(d.cbFileName->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Path(), Folder + QStringLiteral("Klasse 1a/"));
        QTest::mouseClick(d.bParent, Qt::LeftButton);
        EXPECT_EQ(d.Path(), Folder);
        // Double click: a folder opens, a file is the default command (OK).
        DoubleClick(QStringLiteral("Klasse 1a"));
        EXPECT_EQ(d.Path(), Folder + QStringLiteral("Klasse 1a/"));
        d.SetPath(Folder);
        QTest::qWait(10);
        DoubleClick(Pict(3));
    }));
    EXPECT_EQ(Dlg->FileName(), Folder + Pict(3));

    // OK without a selection stays open; Enter on a selected file closes.
    ASSERT_TRUE(Run(Folder, [&](TdlgFileDialog& d) {
        QTest::mouseClick(d.bOK, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        Click(Pict(7));
        QTest::keyClick(d.ShellView(), Qt::Key_Return);
    }));
    EXPECT_EQ(Dlg->FileName(), Folder + Pict(7));
}

TEST_F(FileDialog, FiltersAndViewModes)
{
    ASSERT_TRUE(FxTest::WriteFile(Folder + QStringLiteral("Bearbeiten"), "#!/bin/sh\n"));
    QFile(Folder + QStringLiteral("Bearbeiten")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int folders = 1;
    struct Case {
        QString Filter;
        int Index;
        int Files;
    };
    const Case cases[] = {
        {FileDLG::PictureFilter(), 0, 12},
        {FileDLG::PictureFilter(), 2, 14},
        // A program here has no ".exe": the mask takes what may be run.
        {FileDLG::ProgramFilter(), 0, 1},
        // The last description of an odd text has no mask: everything shows.
        {QStringLiteral("Bilder|*.jpg|Sonstiges"), 1, 14},
        {QStringLiteral("Bilder|*.jpg|Sonstiges"), 0, 12},
    };
    ASSERT_FALSE(Run(Folder, [&](TdlgFileDialog& d) {
        for (const Case& c : cases) {
            d.SetFilter(c.Filter);
            d.cbFilter->setCurrentIndex(c.Index);
            EXPECT_EQ(d.Model()->rowCount(), folders + c.Files) << c.Filter.toStdString() << " " << c.Index;
        }
        EXPECT_EQ(d.cbFilter->count(), 2);
        // The button steps through the modes, the menu shows the one set.
        const TdlgFileDialog::TViewMode order[] = {TdlgFileDialog::vmSmallIcon, TdlgFileDialog::vmList,
                                                   TdlgFileDialog::vmReport, TdlgFileDialog::vmThumbs,
                                                   TdlgFileDialog::vmIcon};
        for (TdlgFileDialog::TViewMode m : order) {
            QTest::mouseClick(d.bViewMode, Qt::LeftButton, {}, QPoint(8, 8));
            EXPECT_EQ(d.ViewMode(), m);
            EXPECT_EQ(d.JamShellList1->currentWidget() == d.tvFiles, m == TdlgFileDialog::vmReport);
        }
        EXPECT_TRUE(d.pmIcon->isChecked());
        d.pmReport->trigger();
        EXPECT_EQ(d.ViewMode(), TdlgFileDialog::vmReport);
        EXPECT_TRUE(d.pmReport->isChecked());
        // Preview on and off by its button.
        EXPECT_TRUE(d.bPreviewPict->isVisible());
        EXPECT_TRUE(d.bPreviewPict->isChecked());
        QTest::mouseClick(d.bPreviewPict, Qt::LeftButton);
        EXPECT_EQ(d.PreviewMode(), TdlgFileDialog::pmNone);
        EXPECT_FALSE(d.pcPreview->isVisible());
    }));
    // Programs are chosen without preview.
    Dlg->SetEnablePreview(false);
    ASSERT_FALSE(Run(Folder, [&](TdlgFileDialog& d) {
        EXPECT_FALSE(d.bPreviewPict->isVisible());
        EXPECT_FALSE(d.pcPreview->isVisible());
    }));
}

TEST_F(FileDialog, ThumbnailsAndPreviewOfCameraPictures)
{
    ASSERT_FALSE(Run(Folder, [&](TdlgFileDialog& d) {
        d.resize(800, 560);
        d.pmThumbnail->trigger();
        d.SetPreviewMode(TdlgFileDialog::pmPict);
        Click(Pict(1));
        QTest::qWait(150);
        // Decoded beside the window; wait for what is on screen.
        for (int i = 0; i < 200 && (d.Model()->PendingThumbnails() > 0 || !d.JamThumbnailImage1->pixmap().isNull() == false); ++i)
            QTest::qWait(20);
        EXPECT_EQ(d.Model()->PendingThumbnails(), 0);
        EXPECT_FALSE(d.JamThumbnailImage1->pixmap().isNull());
        const QVariant deco = d.Model()->data(d.Model()->index(d.Model()->RowOf(Pict(1)), 0), Qt::DecorationRole);
        EXPECT_EQ(deco.typeId(), QMetaType::QImage);
        EXPECT_EQ(d.cbFileName->currentText(), Pict(1));
        DlgTest::Screenshot(&d, QStringLiteral("FileDialog"));
    }));
}
