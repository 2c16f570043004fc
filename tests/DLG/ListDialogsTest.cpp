// The pose and group list dialogs on the application's own input list: the
// name rule, unique names of new and pasted rows, the keys of the list, the
// fixed poses and the online-shop limits, what OK writes into the pose and
// group lists, and the default pose list file written after every run.
#include "DLG/DialogTestUtil.h"
#include "DLG/GroupListDLG.h"
#include "DLG/PoseListDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Frame/HIntFrame.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "support/DemoFolder.h"
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {
using DlgTest::RunDialog;

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a
// comparison of two results needs a separate check that there is content.
QByteArray Bytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The name editor open on the focused row; null when none is.
QLineEdit* OpenEditor(TdlgFXList& ADialog)
{
    // The cast turns both a missing widget and one of another type into null, so callers can test
    // for "no editor" with one comparison.
    return qobject_cast<QLineEdit*>(ADialog.cxTreeList1->indexWidget(ADialog.cxTreeList1->currentIndex()));
}

// Typing, also letters beyond ASCII (which QTest's key clicks refuse).
void Type(QWidget* AWidget, const QString& AText)
{
    for (QChar c : AText) {
        // ASCII letters and digits get the key code of their upper-case form, so 'g' is sent as
        // Key_G. Others such as 'ö' or '_' get Key_unknown; the character itself travels in the
        // event's text.
        const int key = c.isLetterOrNumber() && c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(AWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(AWidget, &release);
    }
}

// Enter in the name editor; the view takes the text once the queued commit
// has run.
void Commit(QWidget* AEditor)
{
    // Leaves just this helper when no editor is open; the test goes on and its next checks run
    // against the unchanged list.
    ASSERT_NE(AEditor, nullptr);
    QTest::keyClick(AEditor, Qt::Key_Return);
    // Without this the model would still hold the old name when the caller reads it.
    QCoreApplication::processEvents();
}

// Sends the key to the tree rather than the dialog, because the list's shortcuts are tested there.
// Typing into an open name editor goes to the editor instead.
void Key(TdlgFXList& ADialog, int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    QTest::keyClick(ADialog.cxTreeList1, Qt::Key(AKey), AModifiers);
}

// Gives each test a freshly initialised application on a demo folder with the same three poses.
// List and Poses point into objects that the application hands out, so they must not be used after
// TearDown.
class ListDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to be in place before the application is created and initialised, which
        // reads its surroundings from there.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        List = Appl->InputList();
        Poses = List->PoseList();
        ASSERT_NE(Poses, nullptr);
        // Replaces whatever the demo data brought along, so rows 0 to 2 are known to the tests.
        Poses->Clear();
        for (const char* name : {"Portrait", "Gruppe", "Ganzkörper"})
            Poses->Add(QString::fromUtf8(name), false);
        DefaultFile = Appl->UserDataPath() + QLatin1String(InputList::DefaultPoseListFileName);
        // Starts without the default file, so finding it later proves that a dialog run wrote it.
        QFile::remove(DefaultFile);
    }
    void TearDown() override { FxTest::LeaveDemoFolder(Appl); }

    // Reads the list through Poses at each call; a test that makes the input list change its pose
    // list has to fetch Poses again first.
    QStringList PoseNames() const
    {
        QStringList names;
        for (int i = 0; i < Poses->Count(); ++i)
            names << Poses->GetPose(i)->Name();
        return names;
    }

    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    TInputList* List = nullptr;
    TPoseList* Poses = nullptr;
    QString DefaultFile;
    // Collects the messages that the dialogs show, so tests can check the wording of a refusal or
    // that there was none.
    DlgTest::TShownErrors Errors;
};
}   // namespace

TEST(ListNames, TheNameRule)
{
    const QString empty = QStringLiteral("Die Bezeichnung darf nicht leer sein\r\nBitte geben Sie eine eindeutige Bezeichnung ein.");
    const QString invalid = QStringLiteral("Die Bezeichnung enthält ungültige Zeichen.\r\nEs werden nur Bindestriche, "
                                           "Zahlen 0-9,\r\nBuchstaben A-Z, und Leerzeichen zugelassen.");
    const QString taken = QStringLiteral("Die Bezeichnung existiert bereits.\r\nBitte geben Sie eine eindeutige Bezeichnung ein.");
    struct TCase {
        QString Name;
        QString Message;
    };
    // Comparison ignores case but covers the whole name: "klasse 1a" collides with "Klasse 1A",
    // while "Portraits" does not collide with "Portrait".
    const QStringList others{QStringLiteral("Klasse 1A"), QStringLiteral("Portrait")};
    const TCase cases[] = {
        {QString(), empty},
        {QStringLiteral("Größe-Fuß 12"), QString()},
        {QStringLiteral("ÄÖÜ äöü ß"), QString()},
        {QStringLiteral("Klasse_1"), invalid},
        {QStringLiteral("a/b"), invalid},
        {QStringLiteral("klasse 1a"), taken},
        {QStringLiteral("Portraits"), QString()},
    };
    // An empty message means that the name is accepted.
    for (const TCase& c : cases)
        EXPECT_EQ(FXListDLG::CheckName(c.Name, others), c.Message) << c.Name.toStdString();
    // The search for a free number ignores case too: "neue Pose" is taken by "Neue Pose", 1 is
    // taken by "neue pose 1", so 2 is the first free one.
    EXPECT_EQ(FXListDLG::UniqueName(QStringLiteral("neue Pose"), {QStringLiteral("Neue Pose"), QStringLiteral("neue pose 1")}),
              QStringLiteral("neue Pose 2"));
}

TEST_F(ListDialogs, PoseListEditsNamesKeysAndOrder)
{
    // Marks the pose with a value and remembers its ID, so the end of the test can tell a renamed
    // pose from one that was deleted and created again.
    Poses->GetPose(1)->Correction()->SetIntensity(17);
    const int32_t gruppeID = Poses->GetPose(1)->ID();
    TdlgPoseList* d = dlgPoseList();
    // The function hands out one shared dialog, so the list set below stays with the object that
    // is run.
    ASSERT_EQ(d, dlgPoseList());
    d->SetInputList(List);
    EXPECT_TRUE(RunDialog(*d, [&] {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Posenliste"));
        EXPECT_FALSE(d->cbSaveDefault->isVisible());
        EXPECT_TRUE(d->cbSaveDefault->isChecked());
        EXPECT_EQ(d->Names(), (QStringList{"Portrait", "Gruppe", "Ganzkörper"}));
        EXPECT_EQ((std::vector<int>{d->Key(0), d->Key(1), d->Key(2)}), (std::vector<int>{0, 1, 2}));

        // Unticking renumbers the keys after it.
        d->Model()->item(0, 0)->setCheckState(Qt::Unchecked);
        // A key counts the ticked rows from the top, and an unticked row has -1. With row 0
        // unticked, rows 1 and 2 move up to 0 and 1.
        EXPECT_EQ((std::vector<int>{d->Key(0), d->Key(1), d->Key(2)}), (std::vector<int>{-1, 0, 1}));
        EXPECT_EQ(d->Model()->item(0, 0)->data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        // The colour follows the key, not the row: row 2 has key 1 here.
        EXPECT_EQ(d->Model()->item(2, 0)->data(Qt::ForegroundRole).value<QColor>(), PoseListDLG::PoseColor(1));

        // Three inserts in a row, each after the one before.
        d->SetFocusedRow(2);
        for (int i = 0; i < 3; ++i) {
            // Each new row takes the focus, which is why the next insert lands behind it without
            // setting the row again.
            Key(*d, Qt::Key_Insert);
            QLineEdit* editor = OpenEditor(*d);
            ASSERT_NE(editor, nullptr) << "the editor opens on the new row";
            Commit(editor);
        }
        EXPECT_EQ(d->Names(), (QStringList{"Portrait", "Gruppe", "Ganzkörper", "neue Pose", "neue Pose 1", "neue Pose 2"}));
        // Row 5 has key 4 because the unticked row 0 is not counted.
        EXPECT_EQ(d->Key(5), 4);

        // Renaming "Gruppe": "ö" passes, "_" is dropped with the hint frame.
        d->SetFocusedRow(1);
        Key(*d, Qt::Key_F2);
        QLineEdit* editor = OpenEditor(*d);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        Type(editor, QStringLiteral("Gröppe_"));
        EXPECT_EQ(editor->text(), QStringLiteral("Gröppe"));
        ASSERT_NE(d->HintFrame(), nullptr);
        EXPECT_EQ(d->HintFrame()->Title(), FXListDLG::RefusedKeyTitle());
        EXPECT_EQ(d->HintFrame()->Text(), QStringLiteral("Zeichenbegrenzung: max. 25 Zeichen"));
        EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("dlgPoseList_Hinweis")));
        // The slash is refused like the underscore, so the hint would be up again; the accepted
        // "1" after it is what takes it away.
        Type(editor, QStringLiteral("/1"));
        EXPECT_EQ(editor->text(), QStringLiteral("Gröppe1"));
        EXPECT_EQ(d->HintFrame(), nullptr) << "the next key hides the hint";
        Commit(editor);
        EXPECT_EQ(d->Model()->item(1, 0)->text(), QStringLiteral("Gröppe1"));

        // A name that is taken is refused; the cell keeps its name.
        d->SetFocusedRow(3);
        Key(*d, Qt::Key_F2);
        editor = OpenEditor(*d);
        ASSERT_NE(editor, nullptr);
        // setText goes past the filter on typed keys, so this reaches the check made on commit.
        // Spaces at the ends are cut and case is ignored, which makes the text equal to
        // "Portrait".
        editor->setText(QStringLiteral("  PORTRAIT "));
        Commit(editor);
        EXPECT_EQ(d->Model()->item(3, 0)->text(), QStringLiteral("neue Pose"));
        ASSERT_EQ(Errors.Shown.size(), 1u);
        EXPECT_EQ(Errors.Shown[0], "Die Bezeichnung existiert bereits.\r\nBitte geben Sie eine eindeutige Bezeichnung ein.");

        // Copy "Ganzkörper" and paste it; move it to the top; delete "neue Pose 1".
        d->SetFocusedRow(2);
        Key(*d, Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(d->bPaste->isEnabled());
        // The copy is inserted behind the focused row 2, so it becomes row 3 and "neue Pose" moves
        // down to row 4.
        Key(*d, Qt::Key_Insert, Qt::ShiftModifier);
        Commit(OpenEditor(*d));
        EXPECT_EQ(d->Model()->item(3, 0)->text(), QStringLiteral("Kopie von Ganzkörper"));
        // Three moves bring the copy from row 3 to row 0; the fourth finds it at the top and must
        // change nothing.
        for (int i = 0; i < 4; ++i)
            Key(*d, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(d->FocusedRow(), 0);
        EXPECT_FALSE(d->bMoveUp->isEnabled());
        // After the paste and the moves "neue Pose 1" is row 5, which the next line confirms
        // before it is deleted.
        d->SetFocusedRow(5);
        EXPECT_EQ(d->Model()->item(5, 0)->text(), QStringLiteral("neue Pose 1"));
        Key(*d, Qt::Key_Delete);
        EXPECT_EQ(d->Names(), (QStringList{"Kopie von Ganzkörper", "Portrait", "Gröppe1", "Ganzkörper", "neue Pose",
                                           "neue Pose 2"}));
        EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("dlgPoseList")));
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(PoseNames(), (QStringList{"Kopie von Ganzkörper", "Portrait", "Gröppe1", "Ganzkörper", "neue Pose",
                                        "neue Pose 2"}));
    // The moved copy pushed the renamed pose from index 1 to 2.
    TPose* renamed = Poses->GetPose(2);
    EXPECT_EQ(renamed->ID(), gruppeID) << "a renamed pose stays the same pose";
    EXPECT_EQ(renamed->Correction()->Intensity(), 17);
    EXPECT_FALSE(Poses->GetPose(1)->Active());
    // The pose indexes carry over the keys of the dialog: -1 for the unticked "Portrait" at
    // position 1, then 0 to 4 for the five ticked ones around it.
    EXPECT_EQ(Poses->GetPose(1)->PoseIndex(), -1);
    EXPECT_EQ(Poses->GetPose(0)->PoseIndex(), 0);
    EXPECT_EQ(Poses->GetPose(5)->PoseIndex(), 4);
    // The pasted pose is new in the list and takes its sepia value from the application's
    // settings.
    EXPECT_EQ(Poses->GetPose(0)->SepiaRed(), Appl->SepiaRec().Red);
    // The list is the default for new projects now.
    TPoseList stored;
    stored.ReadFromFile(DefaultFile, 4096);
    ASSERT_EQ(stored.Count(), 6);
    EXPECT_EQ(stored.GetPose(2)->Name(), QStringLiteral("Gröppe1"));
}

TEST_F(ListDialogs, PastedNamesKeepTheNameRuleEvenWhenTheEditorIsLeftWithEscape)
{
    // The angle quotes break the name rule, so a copy cannot simply put "Kopie von " in front of
    // the old name.
    Poses->Add(QStringLiteral("«NZ»"), false);
    Poses->Add(QStringLiteral("Abschlussfoto Klasse 10aB"), false);   // 25 characters
    TdlgPoseList* d = dlgPoseList();
    d->SetInputList(List);
    EXPECT_TRUE(RunDialog(*d, [&] {
        for (int row : {3, 4}) {
            d->SetFocusedRow(row);
            Key(*d, Qt::Key_C, Qt::ControlModifier);
            for (int i = 0; i < 2; ++i) {
                Key(*d, Qt::Key_V, Qt::ControlModifier);
                QLineEdit* editor = OpenEditor(*d);
                ASSERT_NE(editor, nullptr);
                // Escape drops the edit but not the row. The name given at the paste is then
                // final, so it must already be valid and unique without the check made on commit.
                QTest::keyClick(editor, Qt::Key_Escape);
                QCoreApplication::processEvents();
            }
        }
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    }));
    const QStringList names = PoseNames();
    // Five poses plus two pastes in each of two rounds make nine.
    ASSERT_EQ(names.size(), 9);
    for (int i = 0; i < names.size(); ++i) {
        if (!names[i].startsWith(QStringLiteral("Kopie")))
            continue;
        QStringList others = names;
        // The name itself has to be taken out first, or each copy would count as its own
        // duplicate.
        others.removeAt(i);
        EXPECT_EQ(FXListDLG::CheckName(names[i], others), QString()) << names[i].toStdString();
        EXPECT_LE(names[i].size(), 25) << names[i].toStdString();
    }
    // The quotes are dropped and the second copy gets a number.
    EXPECT_TRUE(names.contains(QStringLiteral("Kopie von NZ"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Kopie von NZ 1"))) << names.join(u'|').toStdString();
}

TEST_F(ListDialogs, CancelWritesTheUnchangedListAsDefault)
{
    // A dialog of its own instead of the shared one, so nothing from another run is in it.
    TdlgPoseList d;
    d.SetInputList(List);
    EXPECT_FALSE(RunDialog(d, [&] {
        d.SetFocusedRow(0);
        Key(d, Qt::Key_Delete);
        // The deletion changes the dialog's rows alone; the pose list still has three poses
        // afterwards because the changes were not accepted.
        EXPECT_EQ(d.Names().size(), 2);
    }));
    EXPECT_EQ(PoseNames(), (QStringList{"Portrait", "Gruppe", "Ganzkörper"}));
    // Writes the untouched list with the same call and size argument, so the default file can be
    // compared byte for byte.
    const QString expected = Root.filePath(QStringLiteral("expected.dat"));
    Poses->WriteToFile(expected, 4096);
    EXPECT_EQ(Bytes(DefaultFile), Bytes(expected));
    // Two unreadable files would also compare equal, so the content is checked separately.
    EXPECT_FALSE(Bytes(DefaultFile).isEmpty());
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ListDialogs, FixedPosesAndOnlineShopLimits)
{
    struct TButtons {
        bool Insert, Delete, Copy, Paste, Up, Down, Edit;
        // The defaulted comparison covers all seven flags, so one check per row catches a wrong
        // state of any button.
        bool operator==(const TButtons&) const = default;
    };
    auto buttons = [](TdlgFXList& d) {
        return TButtons{d.bInsert->isEnabled(), d.bDelete->isEnabled(), d.bCopy->isEnabled(), d.bPaste->isEnabled(),
                        d.bMoveUp->isEnabled(),  d.bMoveDown->isEnabled(), d.bEdit->isEnabled()};
    };
    // "Portrait" and "Gruppe" are fixed (the last fixed one counts).
    Poses->GetPose(1)->SetFixObject(true);
    TdlgPoseList d;
    d.SetInputList(List);
    RunDialog(d, [&] {
        // The flag is set on index 1 alone, yet two poses count as fixed: everything up to the
        // last flagged one belongs to the fixed block.
        EXPECT_EQ(d.FixObjectCount(), 2);
        struct TCase {
            int Row;
            TButtons Expected;
        };
        const TCase cases[] = {
            {0, {false, false, true, false, false, false, true}},
            {1, {false, false, true, false, false, false, true}},
            {2, {true, true, true, false, false, false, true}},   // the first free pose does not move up
        };
        for (const TCase& c : cases) {
            d.SetFocusedRow(c.Row);
            EXPECT_EQ(buttons(d), c.Expected) << "row " << c.Row;
        }
        // The model takes the change at first and the dialog puts the tick back, so the state is
        // read again right after.
        d.Model()->item(1, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(d.Model()->item(1, 0)->checkState(), Qt::Checked) << "a fixed pose stays ticked";
        EXPECT_FALSE(d.Model()->item(0, 0)->isEditable());
        d.SetFocusedRow(0);
        // The key must respect the fixed block just as the disabled delete button does.
        Key(d, Qt::Key_Delete);
        EXPECT_EQ(d.Names().size(), 3);
        EXPECT_TRUE(DlgTest::Screenshot(&d, QStringLiteral("dlgPoseList_Fest")));
    });
    EXPECT_TRUE(QFile::exists(DefaultFile));

    // Online shop: only ticking and the order; no default file.
    QFile::remove(DefaultFile);
    List->SetOrderKind(TOrderKind::okOnlineShopProof);
    // Fetched again after the change of order kind, since PoseNames and the checks below read
    // through this pointer.
    Poses = List->PoseList();
    Poses->Clear();
    Poses->Add(QStringLiteral("Portrait"), false);
    Poses->Add(QStringLiteral("Gruppe"), false);
    EXPECT_TRUE(RunDialog(d, [&] {
        d.SetFocusedRow(1);
        // Of the seven, moving up is the one action left for the last row; insert, delete, copy,
        // paste and edit are off.
        EXPECT_EQ(buttons(d), (TButtons{false, false, false, false, true, false, false}));
        Key(d, Qt::Key_Up, Qt::ControlModifier);
        Key(d, Qt::Key_Insert);
        Key(d, Qt::Key_F2);
        // Neither the insert key nor F2 may open an editor, so the keys cannot get round the
        // disabled buttons.
        EXPECT_EQ(OpenEditor(d), nullptr);
        // Row 1 is "Portrait" by now, because "Gruppe" was moved above it.
        d.Model()->item(1, 0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(PoseNames(), (QStringList{"Gruppe", "Portrait"}));
    EXPECT_FALSE(Poses->GetPose(1)->Active());
    EXPECT_FALSE(QFile::exists(DefaultFile));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ListDialogs, APoseIsAddedBehindOnlyFixedOnes)
{
    // With every pose fixed the list opens with none focused, also once it
    // has the keys (a view focuses its first row by itself then): else the
    // insert button could never be used.
    for (int i = 0; i < Poses->Count(); ++i)
        Poses->GetPose(i)->SetFixObject(true);
    TdlgPoseList d;
    d.SetInputList(List);
    EXPECT_TRUE(RunDialog(d, [&] {
        d.activateWindow();
        // Keyboard focus is given to the active window, so the test waits for that before it sets
        // the focus and checks the row.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.cxTreeList1->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(d.cxTreeList1->hasFocus());
        // -1 stands for no focused row; the fixed-pose test shows the insert button off when a
        // fixed row has the focus.
        EXPECT_EQ(d.FocusedRow(), -1);
        ASSERT_TRUE(d.bInsert->isEnabled());
        // With no row focused the new pose goes to the end, behind the fixed block.
        QTest::mouseClick(d.bInsert, Qt::LeftButton);
        QLineEdit* editor = OpenEditor(d);
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("Freunde"));
        Commit(editor);
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(PoseNames(), (QStringList{"Portrait", "Gruppe", QString::fromUtf8("Ganzkörper"), "Freunde"}));
}

TEST_F(ListDialogs, GroupList)
{
    // The dialog gets a pointer and writes the rows back into this list on OK, so the list has to
    // live longer than the run.
    TStringList groups(QStringList{QStringLiteral("Klasse"), QStringLiteral("Klasse 1A")});
    TdlgGroupList* d = dlgGroupList();
    d->SetGroupList(&groups);
    // The active index decides which row has the focus when the dialog opens, and OK stores the
    // focused row back into it.
    d->SetActiveIndex(1);
    EXPECT_TRUE(RunDialog(*d, [&] {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Gruppenliste"));
        EXPECT_EQ(d->Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Gruppenbezeichnung"));
        ASSERT_NE(d->lBand, nullptr);
        EXPECT_EQ(d->lBand->text(), QStringLiteral("Gruppen"));
        EXPECT_TRUE(d->lBand->isVisible());
        EXPECT_LT(d->lBand->geometry().bottom(), d->cxTreeList1->geometry().top() + 1);
        EXPECT_EQ(d->FocusedRow(), 1);
        EXPECT_TRUE(d->bMoveUp->isHidden());
        EXPECT_TRUE(d->bMoveDown->isHidden());
        // Hiding the buttons is not enough: the shortcut that moves poses must do nothing here
        // either.
        Key(*d, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(d->Names(), (QStringList{"Klasse", "Klasse 1A"})) << "no moving by key";

        // Renaming "Klasse" to "klasse 1a" is refused.
        d->SetFocusedRow(0);
        Key(*d, Qt::Key_F2);
        QLineEdit* editor = OpenEditor(*d);
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("klasse 1a"));
        Commit(editor);
        EXPECT_EQ(d->Model()->item(0, 0)->text(), QStringLiteral("Klasse"));
        ASSERT_EQ(Errors.Shown.size(), 1u);
        EXPECT_EQ(Errors.Shown[0], "Die Bezeichnung existiert bereits.\r\nBitte geben Sie eine eindeutige Bezeichnung ein.");

        // Two pastes of "Klasse".
        Key(*d, Qt::Key_Insert, Qt::ControlModifier);
        for (int i = 0; i < 2; ++i) {
            // The focus goes back to "Klasse" before each paste, so the second copy lands directly
            // behind it and above the first. That is why "Kopie von Klasse 1" comes before "Kopie
            // von Klasse".
            d->SetFocusedRow(0);
            Key(*d, Qt::Key_V, Qt::ControlModifier);
            Commit(OpenEditor(*d));
        }
        EXPECT_EQ(d->Names(), (QStringList{"Klasse", "Kopie von Klasse 1", "Kopie von Klasse", "Klasse 1A"}));
        // Row 3 is the last one, so the new group is appended at the end.
        d->SetFocusedRow(3);
        d->bInsert->click();
        Commit(OpenEditor(*d));
        EXPECT_EQ(d->Names().last(), QStringLiteral("neue Gruppe"));
        EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("dlgGroupList")));
        d->SetFocusedRow(2);
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(groups.ToQStringList(),
              (QStringList{"Klasse", "Kopie von Klasse 1", "Kopie von Klasse", "Klasse 1A", "neue Gruppe"}));
    EXPECT_EQ(d->ActiveIndex(), 2);

    // A single group cannot be deleted.
    TStringList one(QStringList{QStringLiteral("Klasse")});
    // The same dialog is used again with another list, so its rows must come from the new list and
    // not from the previous run.
    d->SetGroupList(&one);
    d->SetActiveIndex(0);
    RunDialog(*d, [&] {
        EXPECT_FALSE(d->bDelete->isEnabled());
        // The key is tried besides the button, because both have to keep the last group.
        Key(*d, Qt::Key_Delete);
        EXPECT_EQ(d->Names().size(), 1);
    });
}
