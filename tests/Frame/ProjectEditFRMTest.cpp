// The page " Kontrolle" on the application's open project, made on a copy of
// the demo data folder from camera pictures read by the program's own
// picture reader: the tree and its pages, names and their check, the grids,
// the project information, and the tree's add, delete, move and sort.
#include "DLG/FotavexMessageDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/OrderPreviewFixture.h"
#include "DLG/PDFPreviewDLG.h"
#include <QAction>
#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/BitmapViewFRM.h"
#include "Frame/HIntFrame.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/HTMLLabel.h"
#include "Platform/ThumbnailGrid.h"
#include "Platform/PropertyGrid.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Frame/ProjectEditFixture.h"

using namespace ProjectEditTest;

// Focuses project, group, pose and person in turn and checks which stacked page follows and which
// buttons that place in the tree allows. Focus waits until the page's current object is the one
// asked for, so the checks after it don't run against the page of the level before.
TEST_F(ProjectEditPage, TreeCaptionsCountsAndThePageOfEachLevel)
{
    TDataObject* group = Group(0);
    TDataObject* pose = group->GetItems(0);
    TDataObject* person = pose->GetItems(0);
    EXPECT_EQ(RowText(P->Data()), QStringLiteral("Projekt (%1):  Kita Sonnenschein").arg(P->FormatedNr()));
    EXPECT_EQ(RowText(group), QStringLiteral("Gruppe:  Klasse 1a"));
    EXPECT_EQ(RowText(pose), QStringLiteral("Pose:  Portrait"));
    // The ID is read from the person, so the test does not depend on which numbers the reader
    // hands out. The row pads it with zeros to four digits: 7 reads "Bild 0007".
    const int32_t id = person->GetPictByID(ValuePict)->PID();
    EXPECT_EQ(RowText(person), QStringLiteral("Bild %1:  sample1.jpg").arg(id, 4, 10, QLatin1Char('0')));
    // AddPerson gives each of the two persons an order count of 1; the second column then shows 1
    // for the person and 2 for the pose.
    EXPECT_EQ(RowText(person, 1), QStringLiteral("1"));
    EXPECT_EQ(RowText(pose, 1), QStringLiteral("2"));

    Focus(P->Data());
    EXPECT_EQ(Page->pcObjectData->currentWidget(), Page->tsProjectData);
    EXPECT_FALSE(Page->bObjDelete->isEnabled());
    EXPECT_TRUE(Page->bObjAdd->isEnabled());
    EXPECT_TRUE(Page->lProjectInfo->HTMLText().contains(QStringLiteral("Es wurde noch keine Bestellung aufgegeben.")));
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_Project")));

    Focus(group);
    EXPECT_EQ(Page->pcObjectData->currentWidget(), Page->tsGroupData);
    // The first of two groups has nothing above it and one group below.
    EXPECT_FALSE(Page->bObjMoveUp->isEnabled());
    EXPECT_TRUE(Page->bObjMoveDown->isEnabled());
    // Thumbnails arrive while events run. No pending loads alone would also hold before the first
    // load has begun, so the first image must be in the cache as well; otherwise the screenshot
    // could show empty tiles.
    EXPECT_TRUE(WaitFor([&] { return Page->imvGroupThumb->IsCached(Page->imvGroupThumb->ImageID(0)) && Page->imvGroupThumb->PendingLoads() == 0; }));
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_Group")));
    Focus(pose);
    EXPECT_EQ(Page->pcObjectData->currentWidget(), Page->tsPoseData);
    EXPECT_TRUE(WaitFor([&] { return Page->imvPoseThumb->IsCached(Page->imvPoseThumb->ImageID(0)) && Page->imvPoseThumb->PendingLoads() == 0; }));
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_Pose")));

    Focus(person);
    EXPECT_EQ(Page->pcObjectData->currentWidget(), Page->tsPictData);
    // Compares pointers: the page must work on the project's own picture object, not on a copy.
    EXPECT_EQ(Page->CurPict(), P->GetSelPictByID(id));
    EXPECT_TRUE(Page->bPictSave->isEnabled());
    EXPECT_TRUE(Page->lCaption->HTMLText().contains(QStringLiteral("sample1.jpg")));
    EXPECT_TRUE(WaitFor([&] {
        // The condition is tried from the first moment, when the cache may have no item for this
        // ID yet, hence the null check before the state.
        auto* item = Page->bvPictFrame->BitmapCache()->GetBitmapItem(Page->bvPictFrame->ID());
        return item && item->State() == QLib4GraphicBitmapCache::isOK && !item->Bitmap().Empty();
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_Picture")));

    // "Weiter mit der Laborbestellung" asks for the order page.
    SelConst::TViewState asked = SelConst::TViewState::vs_None;
    // The variable starts at vs_None, so the check for vs_Output passes only if the click got as
    // far as this handler.
    Page->OnChangeView = [&](QObject*, SelConst::TViewState AState) { asked = AState; };
    QTest::mouseClick(Page->bViewOrder, Qt::LeftButton);
    EXPECT_EQ(asked, SelConst::TViewState::vs_Output);
    EXPECT_TRUE(Errors.Shown.empty());
}

// Renames the second group through the tree's own editor, case by case. A name that is taken must
// reach the data without an error; a refused one must leave the former name and give exactly one
// message.
TEST_F(ProjectEditPage, NamesAreCheckedAndARefusedNameKeepsTheOldOne)
{
    TDataObject* g1 = Group(0);
    TDataObject* g2 = Group(1);
    struct TCase {
        QString Typed;
        bool Taken;
        const char* Message;
    };
    // The third case differs from the first group's "Klasse 1a" just in upper and lower case, so
    // the comparison has to ignore case. Rename puts its text in with one insert, which is how
    // "Klasse/1" gets as far as the check; the slash typed as a key further down is stopped before
    // that.
    const TCase cases[] = {
        {QString(), false, "Die Bezeichnung darf nicht leer sein"},
        {QStringLiteral("Klasse/1"), false, "Die Bezeichnung enthält ungültige Zeichen."},
        {QStringLiteral("klasse 1A"), false, "Die Bezeichnung existiert bereits."},
        {QStringLiteral("Übung-3"), true, nullptr},
    };
    for (const TCase& c : cases) {
        // The recorder keeps adding up, so it is emptied for each case; otherwise the second
        // refusal would already count two messages.
        Errors.Shown.clear();
        const QString before = Name(g2);
        Rename(g2, c.Typed);
        if (c.Taken) {
            EXPECT_EQ(Name(g2), c.Typed);
            EXPECT_TRUE(Errors.Shown.empty()) << c.Typed.toStdString();
        } else {
            EXPECT_EQ(Name(g2), before) << c.Typed.toStdString();
            ASSERT_EQ(Errors.Shown.size(), 1u) << c.Typed.toStdString();
            // Only the first line of the message is compared; section cuts off whatever follows
            // the line break.
            EXPECT_EQ(QString::fromStdString(Errors.Shown[0]).section(QLatin1Char('\n'), 0, 0),
                      QString::fromUtf8(c.Message));
        }
        // Holds for both outcomes: after a refusal the row must not go on showing the rejected
        // text.
        EXPECT_EQ(RowText(g2), QStringLiteral("Gruppe:  ") + Name(g2));
    }
    EXPECT_EQ(Name(g1), QStringLiteral("Klasse 1a"));

    // A typed slash never reaches the name; the hint says why.
    Focus(g1);
    ASSERT_TRUE(Page->tlProject->EditCurrent(0));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    // With the cursor at the end, a slash let through would give "Klasse 1a/".
    edit->setCursorPosition(edit->text().size());
    QTest::keyClicks(edit, QStringLiteral("/"));
    EXPECT_EQ(edit->text(), QStringLiteral("Klasse 1a"));
    ASSERT_NE(Page->HintFrame(), nullptr);
    EXPECT_EQ(Page->HintFrame()->Text(), QStringLiteral("Zeichenbegrenzung: max. 25 Zeichen"));
    EXPECT_TRUE(Page->HintFrame()->isVisible());
    // Delete while editing edits the text, it does not delete the group.
    edit->setCursorPosition(0);
    // The cursor stands before the "K", so Delete takes that letter. Escape then throws the edit
    // away, which is why the group still has its full name and both groups are there.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("lasse 1a"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(P->Data()->Count(), 2);
    EXPECT_EQ(Name(g1), QStringLiteral("Klasse 1a"));
}

// Types into the grid rows, found by their tags, and checks the project values behind them. The
// steps for the part orders build on each other, so their order matters: each starts from the
// count and index the one before has left.
TEST_F(ProjectEditPage, ProjectGridRowsStoreWhatTheirRowsMean)
{
    Focus(P->Data());
    TPropertyGrid* g = Page->vgProjectData;
    // Tag 101 is also the value ID that Name reads, so this row edits the project's name and the
    // tree must follow.
    EditGrid(g, 101, QStringLiteral("Grundschule Nord"));
    EXPECT_EQ(Name(P->Data()), QStringLiteral("Grundschule Nord"));
    EXPECT_TRUE(RowText(P->Data()).endsWith(QStringLiteral(":  Grundschule Nord")));

    // The number is stored filled up with zeros to six digits.
    EditGrid(g, TfrmProjectEdit::TagANr, QStringLiteral("42"));
    EXPECT_EQ(P->ANr(), QStringLiteral("000042"));
    EditGrid(g, 104, QStringLiteral("12a34"));   // letters never reach a postcode
    EXPECT_EQ(P->Data()->GetValueByID(104)->Data(), QStringLiteral("1234"));

    // The row counts parts from 1, the project from 0: a typed 5 is stored as index 4.
    EditGrid(g, TfrmProjectEdit::TagTeilauftragIndex, QStringLiteral("5"));
    EXPECT_TRUE(P->Teilauftrag() || P->AnzahlTeilauftraege() >= 5);
    EXPECT_EQ(P->TeilauftragIndex(), 4);
    // With three parts, index 4 would lie behind the last one. It is pulled back to 2, and the row
    // shows 3.
    EditGrid(g, TfrmProjectEdit::TagTeilauftraege, QStringLiteral("3"));
    EXPECT_TRUE(P->Teilauftrag());
    EXPECT_EQ(P->AnzahlTeilauftraege(), 3);
    EXPECT_EQ(P->TeilauftragIndex(), 2);
    EXPECT_EQ(g->Value(g->RowByTag(TfrmProjectEdit::TagTeilauftragIndex)).toInt(), 3);
    // A single part is no part order: the index becomes -1, yet the row shows 1, not the 0 that
    // adding one would give.
    EditGrid(g, TfrmProjectEdit::TagTeilauftraege, QStringLiteral("1"));
    EXPECT_FALSE(P->Teilauftrag());
    EXPECT_EQ(P->TeilauftragIndex(), -1);
    EXPECT_EQ(g->Value(g->RowByTag(TfrmProjectEdit::TagTeilauftragIndex)).toInt(), 1);
    EXPECT_GT(Changed, 0);
    EXPECT_TRUE(Errors.Shown.empty());
}

// Lays order files into the project folder by hand and reads the page's HTML. Orders 1 and 2 are
// real files in the Order folder, and only order 1 has its PDF; the decoys must neither add an
// order nor a sheet.
TEST_F(ProjectEditPage, OrdersListedWithTheirSheetWhereItExists)
{
    // The folder names are appended directly, so this path has to end with a separator.
    const QString folder = P->FilePath();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Order/")));
    const QString nr = P->Nr();
    auto touch = [](const QString& AFile) {
        QFile f(AFile);
        // An ASSERT inside a lambda leaves just the lambda; the test itself goes on after a file
        // that could not be opened.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(folder + QStringLiteral("Order/") + nr + QStringLiteral("_001.bst"));
    touch(folder + QStringLiteral("Order/Order.FX.") + nr + QStringLiteral(".001.pdf"));
    touch(folder + QStringLiteral("Order/") + nr + QStringLiteral("_002.bst"));
    // a Mac's companion and a trash folder are no orders
    touch(folder + QStringLiteral("Order/._") + nr + QStringLiteral("_001.bst"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral(".Trashes/501/")));
    touch(folder + QStringLiteral(".Trashes/501/") + nr + QStringLiteral("_003.bst"));
    P->AddProtocol(QStringLiteral("Import"));
    Focus(P->Data());
    // The files were made after the page was first filled, so its information is built again
    // before it is read.
    Page->UpdateProjectData();
    const QString html = Page->lProjectInfo->HTMLText();
    EXPECT_FALSE(html.contains(QStringLiteral("Es wurde noch keine Bestellung aufgegeben.")));
    EXPECT_TRUE(html.contains(QStringLiteral("1 Bestellung am")));
    EXPECT_TRUE(html.contains(QStringLiteral("2 Bestellung am")));
    EXPECT_FALSE(html.contains(QStringLiteral("3 Bestellung am")));
    // Two orders but one sheet, so the print link may appear once.
    EXPECT_EQ(html.count(QStringLiteral("Bestellschein drucken")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("Order.FX.") + nr + QStringLiteral(".001.pdf")));
    EXPECT_TRUE(html.contains(QStringLiteral("Import / Export")));

    // The sheet of an order already sent opens without the order run's
    // OK, Cancel and "Drucken".
    const QString sheet = folder + QStringLiteral("Order/Order.FX.") + nr + QStringLiteral(".001.pdf");
    {
        // The inner block closes the file, and so writes it out, before the preview opens it.
        // Truncate drops the "x" from above.
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(OrderPreviewTest::ThreePages());
    }
    // Both start at the value that fails the checks below, so a timer that never met the preview
    // cannot pass.
    bool shown = false, bottomBar = true;
    // Queued before the link is clicked, because the modal preview holds up the call; the timer
    // fires inside its event loop, looks at the bar and closes it.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TdlgOrderPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        shown = true;
        bottomBar = preview->pBottom->isVisible();
        preview->aClose->trigger();
    });
    ASSERT_TRUE(Page->lProjectInfo->OnAnchorClick);
    Page->lProjectInfo->OnAnchorClick(sheet);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(bottomBar);
    EXPECT_TRUE(Errors.Shown.empty());
}

// One long run in which each step needs the groups the last one left: 1a and 2 at first, then 10
// added, moved up, 1b added, the four sorted, and at the end a person deleted from the first.
TEST_F(ProjectEditPage, TreeKeysAddDeleteMoveAndSortGroups)
{
    // Insert on the project adds a group named after its level, ready to be typed.
    Focus(P->Data());
    QTest::keyClick(Page->tlProject, Qt::Key_Insert);
    ASSERT_EQ(P->Data()->Count(), 3);
    TDataObject* added = Group(2);
    EXPECT_TRUE(Name(added).startsWith(QStringLiteral("neue ")));
    // The name editor may open after the key press has been handled, so the test waits until a
    // line edit has the focus.
    ASSERT_TRUE(WaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // Selecting the suggested name first makes the insert replace it.
    edit->selectAll();
    edit->insert(QStringLiteral("Klasse 10"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Name(added), QStringLiteral("Klasse 10"));

    // Ctrl+Up moves it before "Klasse 2", in the data and in the tree.
    Focus(added);
    // The groups now stand as 1a, 10, 2.
    QTest::keyClick(Page->tlProject, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(P->Data()->IndexOf(added), 1);
    EXPECT_EQ(QSTreeList::FindTreeListNode(Page->tlProject->List(), added)->row(), 1);

    // Sorting puts the numbers in their order: 1a, 1b, 2, 10.
    TDataObject* b = P->Data()->Add();
    SetName(b, QStringLiteral("Klasse 1b"));
    // The group was added straight to the data, so the page must rebuild its tree. Before sorting
    // the order is 1a, 10, 2, 1b.
    Page->UpdateMain();
    QCoreApplication::processEvents();
    QTest::mouseClick(Page->bObjSortGroup, Qt::LeftButton);
    QStringList order;
    for (int i = 0; i < P->Data()->Count(); ++i)
        order << Name(Group(i));
    // A plain text sort would give 10, 1a, 1b, 2, since "0" comes before "a".
    EXPECT_EQ(order, (QStringList{QStringLiteral("Klasse 1a"), QStringLiteral("Klasse 1b"), QStringLiteral("Klasse 2"),
                                  QStringLiteral("Klasse 10")}));
    EXPECT_EQ(RowText(Group(3)), QStringLiteral("Gruppe:  Klasse 10"));

    // Delete asks first; No keeps the person, Yes takes it and its picture.
    TDataObject* pose = Group(0)->GetItems(0);
    TDataObject* person = pose->GetItems(0);
    // The ID is noted now, because the person cannot be asked for it once it is deleted.
    const int32_t id = person->GetPictByID(ValuePict)->PID();
    Focus(person);
    QString asked;
    // The answer is queued before the key, since the box is modal. After No the person keeps the
    // focus, so the second Delete is meant for the same row.
    AnswerNextBox(mrNo, &asked);
    QTest::keyClick(Page->tlProject, Qt::Key_Delete);
    EXPECT_EQ(asked, QStringLiteral("Möchten Sie dieses Bild löschen?"));
    EXPECT_EQ(pose->Count(), 2);
    AnswerNextBox(mrYes);
    QTest::keyClick(Page->tlProject, Qt::Key_Delete);
    EXPECT_EQ(pose->Count(), 1);
    EXPECT_EQ(P->GetSelPictByID(id), nullptr);
    // The focus moves on to the remaining person, which has slipped from index 1 to 0.
    EXPECT_TRUE(WaitFor([&] { return Page->CurDataObject() == pose->GetItems(0); }));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ProjectEditPage, APoseAddedToAProofJobIsAPortrait)
{
    // The order kind is the project's; a proof job names new poses "Portrait".
    P->SetOrderKind(TOrderKind::okOnlineShopProof);
    // The kind was set directly in the project, so the page is told before the button is used.
    Page->UpdateMain();
    QCoreApplication::processEvents();
    TDataObject* group = Group(1);
    Focus(group);
    QTest::mouseClick(Page->bObjAdd, Qt::LeftButton);
    ASSERT_EQ(group->Count(), 2);
    EXPECT_EQ(Name(group->GetItems(1)), QStringLiteral("Portrait"));
    // Escape goes to whatever has the focus after the add, so an open name editor is closed before
    // the page goes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

TEST_F(ProjectEditPage, TheWholeProjectIsNeverExported)
{
    // The wizard opens from "Bilder exportieren."; its OK on the project node
    // ends in the refusal, nothing is marked.
    Focus(P->Data());
    ASSERT_TRUE(Page->bExtern->isEnabled());
    // Queued before the click, because the wizard blocks it. The function runs inside the wizard's
    // event loop and presses its OK.
    QTimer::singleShot(0, [] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        auto* ok = w->findChild<QPushButton*>(QStringLiteral("bOK"));
        ASSERT_NE(ok, nullptr);
        // Nothing has been filled in, so OK is enabled by force; the refusal has to come from what
        // follows the button.
        ok->setEnabled(true);
        ok->click();
    });
    QTest::mouseClick(Page->bExtern, Qt::LeftButton);
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(Errors.Shown[0], "Das komplette Projekt kann nicht exportiert werden.");
    // A refusal that came after the marking would leave pictures with this flag set.
    for (int i = 0; i < P->PictCount(); ++i)
        EXPECT_FALSE(static_cast<TSelPict*>(P->GetPict(i))->TempSelected());
}
