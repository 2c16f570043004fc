// The selection page in the real main window while the real hot folder
// brings camera files: the page turns to every newcomer, and a key, a menu
// or a dialog still acts on the picture that was shown when the
// photographer gave it; the hot folder's pose box leaves the keys to the
// page.
#include "App/Main_Select.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/FotavexDLG.h"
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
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
using SelectTest::WaitFor;

class SelectHotfolder : public SelectTest::TSelectPageTest {
protected:
    void SetUp() override
    {
        TSelectPageTest::SetUp();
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
        Hot = Root.filePath(QStringLiteral("Hotfolder/"));
        ASSERT_TRUE(QDir().mkpath(Hot));
        Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
        Appl->SettingUserData()->SetBarcodeArchiv(QString());
        ShowPage();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Page->StartHotfolder();
        Dlg = dlgBarcodeHotfolder();
        ASSERT_TRUE(Dlg->isVisible());
        // The files come whole, by a rename.
        Dlg->SettleMs = 200;
    }
    void TearDown() override
    {
        HideBarcodeHotfolder();
        if (Dlg) {
            Dlg->OnRemoveFile = nullptr;
            Dlg->SettleMs = 3000;
        }
        TSelectPageTest::TearDown();
    }
    // A whole camera file lands in the hot folder, under a name not used yet.
    void Drop()
    {
        const QString name = Hot + QStringLiteral("IMG_%1.JPG").arg(++FDropped, 4, 10, QChar(u'0'));
        ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name + u'~'));
        ASSERT_TRUE(QFile::rename(name + u'~', name));
    }
    // The dropped file is in and the page shows it.
    bool Arrived(int ACount)
    {
        return WaitFor([&] {
            return List->PictCount() == ACount && Page->SelIndex() == ACount - 1
                   && QDir(Hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).isEmpty();
        });
    }
    TSelPict* Pict(int AIndex) const { return List->GetSelPict(AIndex); }
    int Tab(const QString& AName) const
    {
        for (int i = 0; i < Page->tcPose->count(); ++i)
            if (Page->tcPose->tabText(i) == AName)
                return i;
        return -1;
    }
    TPose* Pose(const QString& AName) const { return List->PoseList()->GetPoseByName(AName); }
    static void ClickItem(QMenu* AMenu, QAction* AAction)
    {
        QTest::mouseClick(AMenu, Qt::LeftButton, {}, AMenu->actionGeometry(AAction).center());
    }

    QString Hot;
    TdlgBarcodeHotfolder* Dlg = nullptr;
    int FDropped = 0;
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
        bool given = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (given || !c.IsOpen())
                return;
            given = true;
            Drop();
            // The hot folder works while the menu or dialog is open.
            EXPECT_TRUE(Arrived(count + 1));
            c.Give();
        });
        poll.start();
        c.Open();
        ASSERT_TRUE(WaitFor([&] { return given; }, 10000));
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
    WhenModal<TdlgGroupList>([&](TdlgGroupList* AList) {
        poll.stop();
        opened = true;
        Drop();
        arrived = WaitFor([&] { return List->PictCount() == 3 && Page->SelIndex() == 2; }, 10000);
        AList->done(mrCancel);
    });
    poll.start();
    Drop();
    ASSERT_TRUE(WaitFor([&] { return opened && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_TRUE(arrived) << "no file was taken while the list was open";
    EXPECT_EQ(List->PictCount(), 3);
}
