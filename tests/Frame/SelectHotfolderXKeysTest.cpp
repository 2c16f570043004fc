// Keys and clicks sent from outside through a real X server while the hot
// folder brings the next shot, as the photographer gives them beside a
// camera: an input goes to the picture that was on screen when it was
// given, judged by the moment the newcomer was drawn, whether the page has
// the keys or the hot-folder window was clicked just before. The moments
// are fixed by sending the input from inside the program's own steps:
// while the newcomer's picture is made ready, while it is being drawn (its
// paint waits until the server has the input), right after it is drawn
// (from the paint of the view beside it), or once the page is done.
#include "App/Main_Select.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/DialogTestUtil.h"
#include "Data/Clipping.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProgramState.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include "support/XInput.h"
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {
using SelectTest::WaitFor;

// Runs AOnce at the first event of AType that AObject gets while AWhen holds.
class TOnEvent : public QObject {
public:
    TOnEvent(QObject* AObject, QEvent::Type AType, std::function<bool()> AWhen, std::function<void()> AOnce)
        : FObject(AObject), FType(AType), FWhen(std::move(AWhen)), FOnce(std::move(AOnce))
    {
        FObject->installEventFilter(this);
    }
    ~TOnEvent() override { FObject->removeEventFilter(this); }
    bool Done = false;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (!Done && AWatched == FObject && AEvent->type() == FType && FWhen()) {
            Done = true;
            FOnce();
        }
        return false;
    }

private:
    QObject* FObject;
    QEvent::Type FType;
    std::function<bool()> FWhen;
    std::function<void()> FOnce;
};

void Sleep(int AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

class SelectHotfolderXKeys : public SelectTest::THotfolderPageTest {
protected:
    void SetUp() override
    {
        THotfolderPageTest::SetUp();
        if (!SetUpDone())
            return;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on a real X display (xvfb-run)";
        ASSERT_TRUE(X.Valid()) << "the X server has no test extension";
        TPoseList poses;
        for (const char* name : {"Portrait", "Gruppe"}) {
            TPose* pose = poses.Add(QString::fromLatin1(name), false);
            pose->SetActive(true);
        }
        poses.WriteToFile(ProgramState().UserDataPath() + QLatin1String(InputList::DefaultPoseListFileName), 4096);
        MakeHotfolder();
        // With no project open the window shows its start page.
        Appl->Project()->New();
        List->NewProject(Appl->Project()->Nr());
        ShowPage();
        GiveKeysToPage();
        Page->StartHotfolder();
        Dlg = dlgBarcodeHotfolder();
        ASSERT_TRUE(Dlg->isVisible());
        // The files are written once.
        Dlg->RewriteMs = 200;
        QTest::qWait(200);
        GiveKeysToPage();
        Prepare = Dlg->OnPrepareHotfolder;
        Update = Dlg->OnUpdateHotfolder;
    }
    void TearDown() override
    {
        if (Dlg) {
            Dlg->OnPrepareHotfolder = Prepare;
            Dlg->OnUpdateHotfolder = Update;
            Dlg->RewriteMs = 1500;
        }
        HideBarcodeHotfolder();
        THotfolderPageTest::TearDown();
    }
    void GiveKeysToPage()
    {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    // The key of the pose tab AName.
    unsigned long PoseKey(const QString& AName) const
    {
        for (int i = 0; i < Page->tcPose->count(); ++i)
            if (Page->tcPose->tabText(i) == AName)
                return '0' + i;
        ADD_FAILURE() << "no tab " << AName.toStdString();
        return '0';
    }

    FxTest::TXInput X;
    TdlgBarcodeHotfolder* Dlg = nullptr;
    std::function<void(int32_t)> Prepare;
    std::function<void()> Update;
};
}   // namespace

TEST_F(SelectHotfolderXKeys, AnInputGoesToThePictureOnScreenWhenItWasGiven)
{
    enum class TWhen { wPreparing, wDrawing, wJustDrawn, wDrawn };
    // Pose keys, a view key ("b", the retouching mark), an arrow (the crop
    // frame), a click on a pose tab.
    enum class TInput { iPoseKeys, iRetouch, iArrow, iTabClick };
    const struct {
        const char* Name;
        bool ClickWindow;            // the hot-folder window clicked first
        TWhen When;
        TInput Input;
        QStringList Keys;            // the pose of each key or the tab, in order
        bool ToNewcomer;
    } cases[] = {
        {"one key while the newcomer is made ready", false, TWhen::wPreparing, TInput::iPoseKeys, {"Portrait"}, false},
        {"one key while it is drawn", false, TWhen::wDrawing, TInput::iPoseKeys, {"Portrait"}, false},
        {"three keys 56 ms apart, the last while it is drawn", false, TWhen::wDrawing, TInput::iPoseKeys,
         {"Gruppe", "Gruppe", "Portrait"}, false},
        {"one key right after it is drawn, while the page still refreshes", false, TWhen::wJustDrawn, TInput::iPoseKeys,
         {"Portrait"}, true},
        {"one key once it is drawn", false, TWhen::wDrawn, TInput::iPoseKeys, {"Portrait"}, true},
        {"after a click on the hot-folder window, one key while the newcomer is made ready", true, TWhen::wPreparing,
         TInput::iPoseKeys, {"Portrait"}, false},
        {"after a click on the hot-folder window, three keys while it is drawn", true, TWhen::wDrawing, TInput::iPoseKeys,
         {"Gruppe", "Gruppe", "Portrait"}, false},
        {"after a click on the hot-folder window, one key once it is drawn", true, TWhen::wDrawn, TInput::iPoseKeys,
         {"Portrait"}, true},
        {"b while it is drawn", false, TWhen::wDrawing, TInput::iRetouch, {}, false},
        {"b once it is drawn", false, TWhen::wDrawn, TInput::iRetouch, {}, true},
        {"the right arrow while it is drawn", false, TWhen::wDrawing, TInput::iArrow, {}, false},
        {"a click on a pose tab while it is drawn", false, TWhen::wDrawing, TInput::iTabClick, {"Portrait"}, false},
        {"a click on a pose tab once it is drawn", false, TWhen::wDrawn, TInput::iTabClick, {"Portrait"}, true},
    };
    DlgTest::TShownErrors errors;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round in a class of its own: a pose is given once per class.
        List->GroupList()->Add(QStringLiteral("Klasse %1").arg(++round));
        List->SetGroupIndex(List->GroupList()->Count() - 1);
        Drop();
        const int n = List->PictCount() + 1;
        ASSERT_TRUE(Arrived(n));
        QTest::qWait(100);
        TSelPict* shown = List->GetSelPict(n - 1);
        const int32_t shownID = shown->ID();
        if (c.ClickWindow) {
            // On the circle, beside the pose box and the button.
            const QPoint at = Dlg->Shape1->mapToGlobal(Dlg->Shape1->rect().center());
            X.Click(at.x(), at.y());
            // Without a window manager the click alone may leave the keys
            // where they were: the window takes them as a manager gives them.
            if (!WaitFor([&] { return Dlg->isActiveWindow(); }, 500))
                Dlg->activateWindow();
            ASSERT_TRUE(WaitFor([&] { return Dlg->isActiveWindow(); }, 3000)) << "the window did not get the keys";
        } else {
            ASSERT_TRUE(Form->isActiveWindow());
        }
        // Whether APict got the input.
        const auto got = [&](const TSelPict* APict) {
            switch (c.Input) {
            case TInput::iRetouch: return APict->Retusche();
            case TInput::iArrow: return APict->Clipping()->State() == TClippingState::cs_Manual;
            default: return APict->Pose() == Pose(c.Keys.back());
            }
        };
        ASSERT_FALSE(got(shown));
        QPoint tab;
        for (int i = 0; c.Input == TInput::iTabClick && i < Page->tcPose->count(); ++i)
            if (Page->tcPose->tabText(i) == c.Keys.back())
                tab = Page->tcPose->mapToGlobal(Page->tcPose->tabRect(i).center());
        const auto send = [&] {
            switch (c.Input) {
            case TInput::iRetouch: X.Key('b'); break;
            case TInput::iArrow: X.Key(0xff53); break;   // XK_Right
            case TInput::iTabClick: X.Click(tab.x(), tab.y()); break;
            case TInput::iPoseKeys:
                for (int i = 0; i < c.Keys.size(); ++i) {
                    if (i > 0)
                        Sleep(56);
                    X.Key(PoseKey(c.Keys[i]));
                }
                break;
            }
            // The program's reader has them in its queue.
            Sleep(60);
        };
        const auto newcomerShown = [&] { return List->PictCount() == n + 1 && Page->SelID() != shownID; };
        TOnEvent drawing(Page->frmCenterBitmapView->pbPict, QEvent::Paint, newcomerShown,
                         [&] { if (c.When == TWhen::wDrawing) send(); });
        // The views beside the centre are drawn after it in the same refresh.
        ASSERT_TRUE(Page->frmRightBitmapView->isVisible());
        TOnEvent justDrawn(Page->frmRightBitmapView->pbPict, QEvent::Paint,
                           [&] { return newcomerShown() && Page->frmCenterBitmapView->ShownID() == Page->SelID(); },
                           [&] { if (c.When == TWhen::wJustDrawn) send(); });
        Dlg->OnPrepareHotfolder = [&](int32_t AID) {
            if (c.When == TWhen::wPreparing)
                send();
            Prepare(AID);
        };
        bool drawn = false;
        Dlg->OnUpdateHotfolder = [&] {
            Update();
            if (c.When == TWhen::wDrawn && !drawn) {
                drawn = true;
                // The photographer sees it first.
                Sleep(20);
                send();
            }
        };
        Drop();
        ASSERT_TRUE(Arrived(n + 1));
        TSelPict* newcomer = List->GetSelPict(n);
        if (c.When == TWhen::wDrawing) {
            EXPECT_TRUE(drawing.Done) << "the newcomer was not drawn";
        }
        if (c.When == TWhen::wJustDrawn) {
            EXPECT_TRUE(justDrawn.Done) << "the view beside it was not drawn";
        }
        EXPECT_TRUE(WaitFor([&] { return got(shown) || got(newcomer); }, 5000)) << "the input was lost";
        QTest::qWait(200);
        Dlg->OnPrepareHotfolder = Prepare;
        Dlg->OnUpdateHotfolder = Update;
        TSelPict* meant = c.ToNewcomer ? newcomer : shown;
        TSelPict* other = c.ToNewcomer ? shown : newcomer;
        EXPECT_TRUE(got(meant));
        EXPECT_FALSE(got(other));
        if (c.Input == TInput::iPoseKeys) {
            EXPECT_EQ(other->Pose(), nullptr);
        }
        if (c.ClickWindow) {
            EXPECT_TRUE(Dlg->isVisible());
        }
        GiveKeysToPage();
    }
    EXPECT_TRUE(errors.Shown.empty()) << errors.Shown.front();
}

// The photographer typed in the project's name, then clicked the hot-folder
// window: the keys it hands on are the page's, not the name field's.
TEST_F(SelectHotfolderXKeys, AKeyOnTheHotFolderWindowGoesToThePageNotToTheFieldThatHadTheFocus)
{
    DlgTest::TShownErrors errors;
    Drop();
    ASSERT_TRUE(Arrived(1));
    TSelPict* shown = List->GetSelPict(0);
    QLineEdit* name = Form->eProjectName;
    ASSERT_TRUE(name->isVisible());
    const QPoint field = name->mapToGlobal(name->rect().center());
    X.Click(field.x(), field.y());
    ASSERT_TRUE(WaitFor([&] { return name->hasFocus(); }, 3000));
    name->setText(QStringLiteral("Grundschule Nord"));
    name->setCursorPosition(0);
    const QPoint at = Dlg->Shape1->mapToGlobal(Dlg->Shape1->rect().center());
    X.Click(at.x(), at.y());
    if (!WaitFor([&] { return Dlg->isActiveWindow(); }, 500))
        Dlg->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Dlg->isActiveWindow(); }, 3000)) << "the window did not get the keys";

    // The first key through the hot-folder window, the next one straight to
    // the main window it gave the keys back to.
    for (const QString& pose : {QStringLiteral("Portrait"), QStringLiteral("Gruppe")}) {
        SCOPED_TRACE(pose.toStdString());
        X.Key(PoseKey(pose));
        EXPECT_TRUE(WaitFor([&] { return shown->Pose() == Pose(pose); }, 5000)) << "the key did not reach the page";
        EXPECT_EQ(name->text(), QStringLiteral("Grundschule Nord"));
    }
    EXPECT_TRUE(errors.Shown.empty()) << errors.Shown.front();
}
