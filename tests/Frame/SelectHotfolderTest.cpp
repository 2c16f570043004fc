// The selection page in the real main window while the real hot folder
// brings camera files: the page turns to every newcomer, and a key, a menu
// or a dialog still acts on the picture that was shown when the
// photographer gave it; the hot folder's pose box leaves the keys to the
// page.
#include "App/Main_Select.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/GroupListDLG.h"
#include "DLG/QRCodeEditDLG.h"
#include "DLG/ReferenceDLG.h"
#include "Data/Clipping.h"
#include "Data/Correction.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProgramState.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include "support/QueuedInput.h"
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
using SelectTest::WaitFor;

class SelectHotfolder : public SelectTest::THotfolderPageTest {
protected:
    void SetUp() override
    {
        THotfolderPageTest::SetUp();
        if (!SetUpDone())
            return;
        // Without a project every new selection reads these poses anew.
        TPoseList poses;
        for (const char* name : {"Portrait", "Gruppe"}) {
            TPose* pose = poses.Add(QString::fromLatin1(name), false);
            pose->SetAssignClassID(103);
            pose->SetAssignValueID(7);
            pose->SetActive(true);
        }
        poses.WriteToFile(ProgramState().UserDataPath() + QLatin1String(InputList::DefaultPoseListFileName), 4096);
        MakeHotfolder();
        ShowPage();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Page->StartHotfolder();
        Dlg = dlgBarcodeHotfolder();
        ASSERT_TRUE(Dlg->isVisible());
        // The files come whole, by a rename, and once.
        Dlg->SettleMs = 200;
        Dlg->RewriteMs = 200;
    }
    void TearDown() override
    {
        HideBarcodeHotfolder();
        if (Dlg) {
            Dlg->OnRemoveFile = nullptr;
            Dlg->OnTellWaiting = nullptr;
            Dlg->SettleMs = 3000;
            Dlg->RewriteMs = 1500;
            Dlg->LandedGraceMs = 2000;
            Dlg->DeleteTries = 20;
            Dlg->DeleteRetryMs = 250;
            Dlg->RetryMs = 3000;
        }
        THotfolderPageTest::TearDown();
    }
    TSelPict* Pict(int AIndex) const { return List->GetSelPict(AIndex); }
    int Tab(const QString& AName) const
    {
        for (int i = 0; i < Page->tcPose->count(); ++i)
            if (Page->tcPose->tabText(i) == AName)
                return i;
        return -1;
    }
    static void ClickItem(QMenu* AMenu, QAction* AAction)
    {
        QTest::mouseClick(AMenu, Qt::LeftButton, {}, AMenu->actionGeometry(AAction).center());
    }

    TdlgBarcodeHotfolder* Dlg = nullptr;
};

// The mean grey of a picture, 0..255.
int Brightness(const QImage& AImage)
{
    const QImage small = AImage.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    long sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += qGray(small.pixel(x, y));
    return int(sum / (small.width() * small.height()));
}

// Calls AAction once, when a modal dialog of type T is up.
template <class T>
void WhenModal(std::function<void(T*)> AAction)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, AAction] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        AAction(d);
    });
    poll->start();
}
}   // namespace

TEST_F(SelectHotfolder, AKeyTypedWhileAFileComesInGoesToThePictureShown)
{
    Drop();
    ASSERT_TRUE(Arrived(1));
    const int32_t shown = Pict(0)->ID();
    // The file lands while the hot folder waits; the pass that takes it
    // begins as its circle turns red, and the key is typed then: it waits
    // in the queue while the pass works.
    bool dropped = false;
    bool queued = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool red = Dlg->StateColor() == QColor(Qt::red);
        if (!dropped && !red) {
            Drop();
            dropped = true;
        } else if (dropped && red && !queued) {
            FxTest::QueueKeyClick(Form->windowHandle(), Qt::Key_1, QStringLiteral("1"));
            queued = true;
        }
    });
    poll.start();
    ASSERT_TRUE(Arrived(2));
    ASSERT_TRUE(WaitFor([&] { return Pict(0)->Pose() || Pict(1)->Pose(); }, 5000)) << "the key is handled";
    poll.stop();
    ASSERT_TRUE(queued);
    EXPECT_EQ(List->GetSelPictByID(shown)->Pose(), Pose(QStringLiteral("Portrait")));
    EXPECT_EQ(Pict(1)->Pose(), nullptr) << "the newcomer got the key";
}

TEST_F(SelectHotfolder, MenusAndDialogsActOnThePictureTheyWereOpenedOn)
{
    // The newcomers get a pose of their own, so that a group or a frame
    // given to them by mistake would show.
    Dlg->ComboBox1->setCurrentIndex(Dlg->ComboBox1->findText(QStringLiteral("Portrait")));
    List->GroupList()->Clear();
    List->GroupList()->Add(QStringLiteral("Klasse 1a"));
    List->GroupList()->Add(QStringLiteral("Klasse 2b"));
    List->SetGroupIndex(0);
    TSelBitmapViewFrame* centre = Page->frmCenterBitmapView;
    QString reference;

    struct TCase {
        const char* Name;
        std::function<void(TSelPict*)> Prepare;   // on the picture shown
        std::function<void()> Open;               // may stay in the menu's or dialog's loop
        std::function<bool()> IsOpen;
        std::function<void()> Give;               // once the newcomer is shown
        std::function<void(TSelPict* AShown, TSelPict* ANew)> Check;
    };
    auto modal = [](const QMetaObject& AType) {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() && w->metaObject()->inherits(&AType);
    };
    const TCase cases[] = {
        {"Ausschnitt zuweisen",
         [](TSelPict* p) {
             p->Clipping()->Setdx(0.1);
             p->Clipping()->SetState(TClippingState::cs_Manual);
         },
         [&] {
             QTest::mouseClick(Page->tcPose, Qt::RightButton, {},
                               Page->tcPose->tabRect(Tab(QStringLiteral("Gruppe"))).center());
         },
         [&] { return Page->pmPose->isVisible(); }, [&] { ClickItem(Page->pmPose, Page->miAssignClipping); },
         [&](TSelPict*, TSelPict*) { EXPECT_DOUBLE_EQ(Pose(QStringLiteral("Gruppe"))->Clipping()->dx(), 0.1); }},
        {"nach links drehen", nullptr, [&] { Page->bRotateLeft->showMenu(); },
         [&] { return Page->pmRotateLeft->isVisible(); }, [&] { ClickItem(Page->pmRotateLeft, Page->miRotateLeft); },
         [](TSelPict* AShown, TSelPict* ANew) {
             EXPECT_EQ(AShown->Angle90(), 27000);
             EXPECT_EQ(ANew->Angle90(), 0);
         }},
        {"Zuweisung aufheben",
         [](TSelPict* p) {
             p->SetBarcodeState(TBarcodeState::bcsLink);
             p->SetBarcodeID(QStringLiteral("123456780001"));
         },
         [&] { centre->PopupMenu1->popup(centre->mapToGlobal(QPoint(20, 20))); },
         [&] { return centre->PopupMenu1->isVisible(); },
         [&] { ClickItem(centre->PopupMenu1, centre->ZuweisungAufheben); },
         [](TSelPict* AShown, TSelPict* ANew) {
             EXPECT_TRUE(AShown->BarcodeID().isEmpty());
             EXPECT_EQ(ANew->BarcodeState(), TBarcodeState::bcsNone);
         }},
        {"QR-Code bearbeiten",
         [&](TSelPict*) {
             Appl->Project()->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
             List->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
         },
         [&] { centre->PopupMenu1->popup(centre->mapToGlobal(QPoint(20, 20))); },
         [&] { return centre->PopupMenu1->isVisible(); },
         [&] {
             WhenModal<TdlgQRCodeEdit>([](TdlgQRCodeEdit* d) {
                 d->cxTextEdit1->setText(QStringLiteral("QR-0001"));
                 QTest::mouseClick(d->bOK, Qt::LeftButton);
             });
             ClickItem(centre->PopupMenu1, centre->QRCodeBearbeiten);
         },
         [&](TSelPict* AShown, TSelPict* ANew) {
             EXPECT_EQ(AShown->BarcodeState(), TBarcodeState::bcsBarcode);
             EXPECT_EQ(AShown->BarcodeID(), QStringLiteral("QR-0001"));
             EXPECT_NE(ANew->BarcodeState(), TBarcodeState::bcsBarcode);
             Appl->Project()->SetOrderKind(TOrderKind::okStandard);
             List->SetOrderKind(TOrderKind::okStandard);
         }},
        {"Taste 0, Gruppenliste",
         [&](TSelPict*) { Page->AssignPose(Tab(QStringLiteral("Portrait"))); },
         [&] { QTest::keyClick(Page, Qt::Key_0); }, [&] { return modal(TdlgGroupList::staticMetaObject); },
         [&] {
             auto* d = qobject_cast<TdlgGroupList*>(QApplication::activeModalWidget());
             d->SetFocusedRow(1);
             d->done(mrOk);
         },
         [](TSelPict* AShown, TSelPict* ANew) {
             EXPECT_EQ(AShown->AssignPath(), QStringLiteral("/Klasse 2b/Portrait/"));
             EXPECT_NE(ANew->AssignPath(), QStringLiteral("/Klasse 2b/Portrait/"));
         }},
        {"aktuelles Bild hinzufügen", [](TSelPict* p) { p->Correction()->SetValue(TCorrectionTyp::ct_Intensity, 100); },
         [&] { centre->OpenReferenceDLG(); },
         [&] { return modal(TdlgReference::staticMetaObject); },
         [&] {
             auto* d = qobject_cast<TdlgReference*>(QApplication::activeModalWidget());
             QTest::mouseClick(d->bAddPict, Qt::LeftButton);
             reference = d->CurFileName();
             d->done(mrCancel);
         },
         [&](TSelPict*, TSelPict*) {
             // The picture shown was made brighter, the newcomer was not.
             const QImage stored(reference);
             ASSERT_FALSE(stored.isNull()) << reference.toStdString();
             EXPECT_GT(Brightness(stored), Brightness(QImage(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"))) + 40);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Drop();
        const int count = List->PictCount() + 1;
        ASSERT_TRUE(Arrived(count));
        TSelPict* shown = Pict(count - 1);
        if (c.Prepare)
            c.Prepare(shown);
        bool dropped = false;
        bool given = false;
        QTimer poll;
        poll.setInterval(10);
        // Never waits itself: a tick can come inside the hot folder's own
        // pass, which a wait there would hold up.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (given || !c.IsOpen())
                return;
            if (!dropped) {
                dropped = true;
                Drop();
                return;
            }
            // The hot folder works while the menu or dialog is open.
            if (In(count + 1)) {
                given = true;
                c.Give();
            }
        });
        poll.start();
        c.Open();
        ASSERT_TRUE(WaitFor([&] { return given; })) << "the newcomer did not come while the menu or dialog was open";
        poll.stop();
        QTest::qWait(50);
        ASSERT_EQ(List->PictCount(), count + 1);
        c.Check(shown, Pict(count));
    }
}

TEST_F(SelectHotfolder, ThePoseBoxGivesTheKeysBackToThePage)
{
    Drop();
    ASSERT_TRUE(Arrived(1));
    // The photographer clicks into the window and picks the default pose.
    Dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg));
    QTest::mouseClick(Dlg->ComboBox1, Qt::LeftButton);
    QAbstractItemView* view = Dlg->ComboBox1->view();
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }, 2000));
    // A release right after the opening press is taken for a drag.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const QModelIndex gruppe = view->model()->index(Dlg->ComboBox1->findText(QStringLiteral("Gruppe")), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(gruppe).center());
    ASSERT_EQ(Dlg->ComboBox1->currentText(), QStringLiteral("Gruppe"));
    QTest::qWait(50);

    // Typed as the window system hands them to the window that has the keys.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_1);
    EXPECT_EQ(Pict(0)->Pose(), Pose(QStringLiteral("Portrait"))) << "key 1 reached the page";
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
    EXPECT_TRUE(Pict(0)->Cancel()) << "Escape discards on the page";
    EXPECT_TRUE(Dlg->isVisible()) << "the watching goes on";

    // A key that reaches the window itself belongs to the page too.
    Pict(0)->SetCancel(false);
    Dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg));
    Dlg->setFocus();
    QTest::keyClick(Dlg, Qt::Key_Escape);
    EXPECT_TRUE(Dlg->isVisible());
    EXPECT_TRUE(Pict(0)->Cancel());
}

// After the newcomer came in and before the page shows it: while its
// picture is made ready.
TEST_F(SelectHotfolder, AKeyTypedBeforeTheNewcomerIsDrawnGoesToThePictureOnScreen)
{
    Drop();
    ASSERT_TRUE(Arrived(1));
    const int32_t shown = Pict(0)->ID();
    bool queued = false;
    const auto prepare = Dlg->OnPrepareHotfolder;
    Dlg->OnPrepareHotfolder = [&](int32_t AID) {
        if (!queued) {
            EXPECT_EQ(Page->SelID(), shown) << "the page turned before the newcomer could be drawn";
            FxTest::QueueKeyClick(Form->windowHandle(), Qt::Key_1, QStringLiteral("1"));
            queued = true;
        }
        prepare(AID);
    };
    Drop();
    ASSERT_TRUE(Arrived(2));
    ASSERT_TRUE(WaitFor([&] { return Pict(0)->Pose() || Pict(1)->Pose(); }, 5000)) << "the key is handled";
    ASSERT_TRUE(queued);
    EXPECT_EQ(List->GetSelPictByID(shown)->Pose(), Pose(QStringLiteral("Portrait")));
    EXPECT_EQ(Pict(1)->Pose(), nullptr) << "the newcomer got the key";
    Dlg->OnPrepareHotfolder = prepare;
    // Shown, the newcomer has its picture drawn, not a placeholder.
    QLib4GraphicBitmapCache::TQLBitmapItem* item = Page->BitmapCache()->GetBitmapItem(Pict(1)->ID());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->State(), QLib4GraphicBitmapCache::isOK);
}

TEST_F(SelectHotfolder, AfterAClickOnTheWindowThePageKeepsThePoseKeys)
{
    // A pose is given to one picture only: each case its own.
    const struct {
        const char* Name;
        QWidget* Focus;
        const char* Pose;
    } cases[] = {{"the pose box", Dlg->ComboBox1, "Portrait"}, {"Schließen", Dlg->bClose, "Gruppe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Drop();
        const int n = List->PictCount() + 1;
        ASSERT_TRUE(Arrived(n));
        // Clicked or moved by its title: the window has the keys, one of
        // its controls the focus.
        Dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg));
        c.Focus->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == c.Focus; }, 2000));
        const int tab = Tab(QString::fromLatin1(c.Pose));
        ASSERT_TRUE(tab >= 1 && tab <= 9);
        FxTest::QueueKeyClick(Dlg->windowHandle(), Qt::Key(Qt::Key_0 + tab), QString::number(tab));
        FxTest::QueueKeyClick(Dlg->windowHandle(), Qt::Key_Space, QStringLiteral(" "));
        ASSERT_TRUE(WaitFor([&] { return Pict(n - 1)->Pose() != nullptr; }, 3000)) << "the pose key was lost";
        EXPECT_EQ(Pict(n - 1)->Pose(), Pose(QString::fromLatin1(c.Pose)));
        QTest::qWait(100);
        EXPECT_FALSE(Dlg->ComboBox1->view()->isVisible()) << "Space opened the pose list";
        EXPECT_TRUE(Dlg->isVisible());
    }
}

TEST_F(SelectHotfolder, TheEndChosenInsideThePassEndsTheWatching)
{
    Drop();
    ASSERT_TRUE(Arrived(1));
    QToolButton* end = Form->bBeenden;
    ASSERT_NE(end, nullptr);
    ASSERT_TRUE(end->isVisible());
    bool queued = false;
    Dlg->OnRemoveFile = [&](const QString& AFile) {
        if (!queued) {
            FxTest::QueueMouseClick(Form->windowHandle(), QPointF(end->mapTo(Form.get(), end->rect().center())));
            queued = true;
        }
        return QFile::remove(AFile);
    };
    Drop();
    ASSERT_TRUE(WaitFor([&] { return queued && Form->isHidden(); }, 20000)) << "the program did not end";
    const int count = List->PictCount();
    EXPECT_FALSE(Dlg->isVisible()) << "the watching outlived the program's end";
    Drop();
    QTest::qWait(1000);
    EXPECT_EQ(List->PictCount(), count);
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0003.JPG"))) << "taken into the closed selection";
}

TEST_F(SelectHotfolder, KeyZerosListOpenedInsideThePassLeavesTheWatchingGoing)
{
    Drop();
    ASSERT_TRUE(Arrived(1));
    // Taken in the pass after the one that first sees it; key 0 is typed
    // as that pass begins.
    Dlg->SettleMs = 0;
    int passes = 0;
    bool red = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool now = Dlg->StateColor() == QColor(Qt::red);
        if (now && !red && ++passes == 2)
            FxTest::QueueKeyClick(Form->windowHandle(), Qt::Key_0, QStringLiteral("0"));
        red = now;
    });
    bool arrived = false;
    bool opened = false;
    // Checked from a timer that never waits itself: a tick can come inside
    // the hot folder's own pass, which a wait there would hold up.
    QTimer check;
    check.setInterval(10);
    QElapsedTimer since;
    QPointer<TdlgGroupList> list;
    QObject::connect(&check, &QTimer::timeout, [&] {
        arrived = List->PictCount() == 3 && Page->SelIndex() == 2;
        if (!arrived && since.elapsed() < 10000)
            return;
        check.stop();
        if (list)
            list->done(mrCancel);
    });
    WhenModal<TdlgGroupList>([&](TdlgGroupList* AList) {
        poll.stop();
        opened = true;
        list = AList;
        Drop();
        since.start();
        check.start();
    });
    poll.start();
    Drop();
    ASSERT_TRUE(WaitFor([&] { return opened && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_TRUE(arrived) << "no file was taken while the list was open";
    EXPECT_EQ(List->PictCount(), 3);
}

// The class's last shot lands and the photographer binds, discards or ends
// 0.8 s later, while the shot still settles (its writer holds it open, as
// on a share where the kernel cannot tell): it is taken first. A shot that
// cannot be taken is named before the watching ends.
TEST_F(SelectHotfolder, TheLastShotIsTakenBeforeTheWatchingEnds)
{
    Appl->Project()->New();
    List->NewProject(Appl->Project()->Nr());
    const QString archive = Root.filePath(QStringLiteral("Archiv/"));
    ASSERT_TRUE(QDir().mkpath(archive));
    Appl->SettingUserData()->SetBarcodeArchiv(archive);
    QFile sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray whole = sample.readAll();
    QString told;
    int bound = 0;
    int classes = 0;
    const auto closed = [&](int ACount) {
        EXPECT_EQ(List->PictCount(), ACount);
        List->Discard();
        List->SetState(SelConst::TInputState::is_None);
    };
    const struct {
        const char* Name;
        bool Whole;                           // the last shot is written whole
        std::function<void()> End;
        std::function<void(int ACount)> Check;   // ACount pictures came in
    } cases[] = {
        {"Bilder einbinden", true,
         [&] {
             // Without a barcode project the shot has no pose: the binding
             // stops there, as at every picture without one.
             QString text;
             WhenModal<TdlgMessage>([&text](TdlgMessage* ABox) {
                 text = ABox->Text();
                 QTest::mouseClick(ABox->DefaultButton(), Qt::LeftButton);
             });
             QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
             EXPECT_EQ(text, QStringLiteral("Bild ohne Pose oder Retusche ausgewählt"));
             ASSERT_EQ(Page->SelIndex(), List->PictCount() - 1);
             Page->AssignPose(Tab(QStringLiteral("Gruppe")));
             QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
         },
         [&](int ACount) {
             EXPECT_EQ(List->PictCount(), 0);
             EXPECT_EQ(Appl->Project()->PictCount(), bound + ACount);
         }},
        {"a shot still half written, then Bilder einbinden", false,
         [&] { QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton); },
         [&](int ACount) {
             EXPECT_EQ(List->PictCount(), 0);
             EXPECT_EQ(Appl->Project()->PictCount(), bound + ACount);
         }},
        {"Auswahl verwerfen", true,
         [&] {
             WhenModal<TdlgMessage>([](TdlgMessage* ABox) {
                 for (int i = 0; i < ABox->ButtonCount(); ++i)
                     if (ABox->Button(i)->text().remove(u'&') == QStringLiteral("Ja"))
                         QTest::mouseClick(ABox->Button(i), Qt::LeftButton);
             });
             QTest::mouseClick(Page->bSelectAbort, Qt::LeftButton);
         },
         [&](int) { EXPECT_EQ(List->PictCount(), 0); }},
        // The hot folder's own window closed: the shots stay in the
        // selection (discarded before the next case).
        {"Schließen", true, [&] { QTest::mouseClick(Dlg->bClose, Qt::LeftButton); }, closed},
        {"a shot still half written, then Schließen", false, [&] { QTest::mouseClick(Dlg->bClose, Qt::LeftButton); },
         closed},
        // Last: the program ends.
        {"Bearbeitung beenden", true, [&] { QTest::mouseClick(Form->bBeenden, Qt::LeftButton); },
         [&](int ACount) {
             EXPECT_TRUE(Form->isHidden());
             // Kept for the next start.
             TInputList saved;
             saved.Init();
             saved.ReadFromFile(List->FileName(), 4096);
             EXPECT_EQ(saved.PictCount(), ACount);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HideBarcodeHotfolder();
        Page->StartHotfolder();
        ASSERT_TRUE(Dlg->isVisible());
        Dlg->SettleMs = 1500;
        Dlg->LandedGraceMs = 300;
        // A class of its own for each case.
        List->GroupList()->Add(QStringLiteral("Klasse %1").arg(++classes));
        List->SetGroupIndex(List->GroupList()->Count() - 1);
        Dlg->OnTellWaiting = [&](const QString& AText) { told = AText; };
        told.clear();
        const int before = List->PictCount();
        Drop();
        ASSERT_TRUE(Arrived(before + 1));
        Page->AssignPose(Tab(QStringLiteral("Portrait")));
        const QString last = Hot + QStringLiteral("IMG_%1.JPG").arg(++FDropped, 4, 10, QChar(u'0'));
        QFile shot(last);
        ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        const QByteArray bytes = c.Whole ? whole : whole.left(whole.size() / 2);
        ASSERT_EQ(shot.write(bytes), bytes.size());
        ASSERT_TRUE(shot.flush());
        QTest::qWait(800);
        ASSERT_EQ(List->PictCount(), before + 1) << "the shot did not settle";
        const QString folder = Dlg->Archiv();
        c.End();
        EXPECT_FALSE(Dlg->isVisible());
        shot.close();
        const int count = before + (c.Whole ? 2 : 1);
        c.Check(count);
        if (c.Whole) {
            EXPECT_FALSE(QFile::exists(last)) << "left for the next watching";
            EXPECT_TRUE(QFileInfo::exists(folder + QFileInfo(last).fileName())) << "not archived";
            EXPECT_TRUE(told.isEmpty()) << told.toStdString();
        } else {
            EXPECT_TRUE(QFile::exists(last));
            EXPECT_TRUE(told.contains(QFileInfo(last).fileName())) << told.toStdString();
            ASSERT_TRUE(QFile::remove(last));
        }
        bound = Appl->Project()->PictCount();
    }
}

// A shot read while its file cannot leave the hot folder (the delete
// fails, or the archive is full), then the class bound: the next watching
// only archives and deletes the file; the shot is in the project already
// and does not come back into the next class.
TEST_F(SelectHotfolder, AFileKeptInTheHotFolderIsNotReadIntoTheNextClassAfterTheBinding)
{
    DlgTest::TShownErrors errors;
    const QString archive = Root.filePath(QStringLiteral("Archiv/"));
    ASSERT_TRUE(QDir().mkpath(archive));
    Dlg->DeleteTries = 2;
    Dlg->DeleteRetryMs = 5;
    const struct {
        const char* Name;
        bool FullArchive;   // else the delete fails
    } cases[] = {{"the delete fails", false}, {"the archive is full", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Appl->Project()->New();
        List->NewProject(Appl->Project()->Nr());
        Appl->SettingUserData()->SetBarcodeArchiv(archive);
        HideBarcodeHotfolder();
        Page->StartHotfolder();
        const QString name = QStringLiteral("IMG_%1.JPG").arg(FDropped + 1, 4, 10, QChar(u'0'));
        const QString link = Dlg->Archiv() + name;
        if (c.FullArchive) {
            ASSERT_TRUE(QFile::link(Root.filePath(QStringLiteral("fehlt/x.JPG")), link));
        } else {
            Dlg->OnRemoveFile = [](const QString&) { return false; };
        }
        Drop();
        ASSERT_TRUE(WaitFor([&] { return List->PictCount() == 1 && !errors.Shown.empty(); }));
        ASSERT_TRUE(QFile::exists(Hot + name));
        errors.Shown.clear();
        Page->AssignPose(Tab(QStringLiteral("Portrait")));
        const int bound = Appl->Project()->PictCount();
        QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
        ASSERT_EQ(List->PictCount(), 0) << "not bound";
        ASSERT_EQ(Appl->Project()->PictCount(), bound + 1);

        // The cause is gone; the next class's watching begins.
        Dlg->OnRemoveFile = nullptr;
        if (c.FullArchive) {
            ASSERT_TRUE(QFile::remove(link));
        }
        errors.Shown.clear();
        HideBarcodeHotfolder();
        Page->StartHotfolder();
        ASSERT_TRUE(WaitFor([&] { return !QFile::exists(Hot + name); }));
        QTest::qWait(300);
        EXPECT_EQ(List->PictCount(), 0) << "the bound shot came into the next class";
        EXPECT_EQ(Appl->Project()->PictCount(), bound + 1);
        // Archived once, by the watching that could.
        int copies = 0;
        for (const QString& folder : QDir(archive).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copies += QFileInfo(archive + folder + u'/' + name).isFile() ? 1 : 0;
        EXPECT_EQ(copies, 1);
        EXPECT_TRUE(errors.Shown.empty());
        HideBarcodeHotfolder();
    }
}

// A file that will not be deleted is tried again and again by the timer:
// the page takes keys meanwhile, the file is archived once, and the
// photographer is told once.
TEST_F(SelectHotfolder, AFileThatWillNotBeDeletedHoldsNeitherThePageNorTheArchive)
{
    DlgTest::TShownErrors errors;
    const QString archive = Root.filePath(QStringLiteral("Archiv/"));
    ASSERT_TRUE(QDir().mkpath(archive));
    Appl->SettingUserData()->SetBarcodeArchiv(archive);
    HideBarcodeHotfolder();
    Page->StartHotfolder();
    Dlg->DeleteTries = 4;
    Dlg->DeleteRetryMs = 400;
    Dlg->RetryMs = 300;
    int tries = 0;
    Dlg->OnRemoveFile = [&](const QString&) {
        // A key typed right after the first try.
        if (++tries == 1)
            FxTest::QueueKeyClick(Form->windowHandle(), Qt::Key_1, QStringLiteral("1"));
        return false;
    };
    Drop();
    ASSERT_TRUE(WaitFor([&] { return List->PictCount() == 1 && Pict(0)->Pose(); }));
    EXPECT_LT(tries, Dlg->DeleteTries) << "the key waited for the tries";
    EXPECT_EQ(Pict(0)->Pose(), Pose(QStringLiteral("Portrait")));
    // Given up, then tried again after a while: not archived a second time.
    ASSERT_TRUE(WaitFor([&] { return tries > Dlg->DeleteTries; }));
    QTest::qWait(300);
    EXPECT_EQ(QDir(Dlg->Archiv()).entryList(QDir::Files).join(u' ').toStdString(), "IMG_0001.JPG");
    ASSERT_EQ(errors.Shown.size(), 1u);
    EXPECT_NE(errors.Shown[0].find("kann nicht aus dem Hotfolder gelöscht werden"), std::string::npos) << errors.Shown[0];
    EXPECT_EQ(List->PictCount(), 1);
    Dlg->OnRemoveFile = nullptr;
    ASSERT_TRUE(WaitFor([&] { return QDir(Hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).isEmpty(); }));
    EXPECT_EQ(List->PictCount(), 1);
}

// While the archive cannot take a file, its shot is read and the file
// waits in the hot folder. After the program's end and its next start (a
// run of this very test as a child ends the program), with the archive
// free again, the waiting files are archived, not read a second time.
TEST_F(SelectHotfolder, FilesKeptForTheArchiveAreNotReadAgainAfterARestart)
{
    DlgTest::TShownErrors errors;
    const char* const childVar = "FX_HOTFOLDER_RESTART";
    if (const QString note = qEnvironmentVariable(childVar); !note.isEmpty()) {
        Appl->Project()->New();
        List->NewProject(Appl->Project()->Nr());
        const QString archive = Root.filePath(QStringLiteral("Archiv/"));
        ASSERT_TRUE(QDir().mkpath(archive));
        Appl->SettingUserData()->SetBarcodeArchiv(archive);
        HideBarcodeHotfolder();
        Page->StartHotfolder();
        // The archive takes none of them: each copy's name is held by a
        // link to nowhere.
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(QFile::link(Root.filePath(QStringLiteral("fehlt/x.JPG")),
                                    Dlg->Archiv() + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'))));
        for (int i = 1; i <= 3; ++i) {
            Drop();
            ASSERT_TRUE(WaitFor([&] { return List->PictCount() == i && Page->SelIndex() == i - 1; }));
        }
        QTest::qWait(300);
        ASSERT_EQ(QDir(Hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).size(), 3) << "the files went unarchived";
        EXPECT_FALSE(errors.Shown.empty()) << "nobody was told of the archive";
        // The program ends; its data stay for the next start.
        Form->close();
        ASSERT_TRUE(Form->isHidden());
        Root.setAutoRemove(false);
        QSaveFile n(note);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write(Root.path().toUtf8());
        ASSERT_TRUE(n.commit());
        return;
    }

    List->AbortImportSelPict();
    HideBarcodeHotfolder();
    Form.reset();
    FxTest::LeaveDemoFolder(Appl);
    List = nullptr;
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/h-XXXXXX"));
    ASSERT_TRUE(temp.isValid());
    const QString note = temp.filePath(QStringLiteral("note"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVar), note);
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SelectHotfolder.FilesKeptForTheArchiveAreNotReadAgainAfterARestart")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(240000));
    const QByteArray out = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    QFile n(note);
    ASSERT_TRUE(n.open(QIODevice::ReadOnly)) << out.toStdString();
    const QString childRoot = QString::fromUtf8(n.readAll());
    ASSERT_TRUE(childRoot.startsWith(temp.path() + u'/')) << childRoot.toStdString();

    // The program's next start on the child's data folder.
    qputenv("FOTAVEX_ROOT", childRoot.toUtf8());
    Appl = std::make_unique<TFotavexApplication>();
    ASSERT_TRUE(Appl->Initialize());
    List = Appl->InputList();
    Form = std::make_unique<TForm1>();
    Form->resize(1280, 860);
    Form->show();
    ASSERT_TRUE(WaitFor([&] { return Form->ViewState() == SelConst::TViewState::vs_Input && List->PictCount() == 3; }))
        << List->PictCount() << " pictures reopened";
    Page = dynamic_cast<TfrmSelect*>(Form->Page(SelConst::TViewState::vs_Input));
    ASSERT_NE(Page, nullptr);
    Hot = childRoot + QStringLiteral("/Hotfolder/");
    ASSERT_EQ(QDir(Hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).size(), 3);
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(childRoot + QStringLiteral("/Archiv/"));

    // The archive has room again. A watching begun within the same second
    // as the child's takes the child's folder, which still holds the links.
    const QString archive = childRoot + QStringLiteral("/Archiv/");
    for (const QString& used : QDir(archive).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QDir(archive + used).removeRecursively());
    Page->StartHotfolder();
    Dlg = dlgBarcodeHotfolder();
    ASSERT_TRUE(WaitFor([&] { return QDir(Hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).isEmpty(); }));
    QTest::qWait(300);
    EXPECT_EQ(List->PictCount(), 3) << "a waiting file was read a second time";
    EXPECT_EQ(QDir(Dlg->Archiv()).entryList({QStringLiteral("*.JPG")}, QDir::Files).size(), 3);
    EXPECT_TRUE(errors.Shown.empty());
    // Ended while its data folder is still there.
    HideBarcodeHotfolder();
    Form.reset();
    FxTest::LeaveDemoFolder(Appl);
    List = nullptr;
}
