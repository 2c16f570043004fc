#pragma once
// The real main window on the application's own input list, made on a copy
// of the demo data folder, with the page under test taken from it. Helpers
// put copies of the camera sample into the camera folder "Kamera" and bring
// them in through the real background import.
#include "App/Main_Select.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>

namespace SelectTest {

inline bool WaitFor(const std::function<bool()>& ADone, int AMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!ADone() && t.elapsed() < AMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ADone();
}

// TPage: the main window's page shown in the view state AView.
template <class TPage, SelConst::TViewState AView>
class TMainWindowPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        List = Appl->InputList();
        ASSERT_TRUE(QDir().mkpath(Root.filePath(QStringLiteral("Kamera"))));
        Form = std::make_unique<TForm1>();
        Form->resize(1280, 860);
        Form->show();
        // The window's first show (the reopened selection) comes from the
        // event loop; the pictures come after it, as in the program.
        QApplication::processEvents();
        QApplication::processEvents();
        Page = dynamic_cast<TPage*>(Form->Page(AView));
        ASSERT_NE(Page, nullptr);
    }
    void TearDown() override
    {
        if (List)
            List->AbortImportSelPict();
        Form.reset();
        FxTest::LeaveDemoFolder(Appl);
    }
    // False when SetUp skipped or failed: a fixture's own SetUp stops then.
    static bool SetUpDone() { return !IsSkipped() && !HasFatalFailure(); }

    // The camera folder's name for the next picture of the list.
    QString NextCameraFile() const
    {
        return Root.filePath(QStringLiteral("Kamera/IMG_%1.JPG").arg(List->PictCount() + 1, 4, 10, QChar(u'0')));
    }
    // AFile put into the list as the camera gave it, for the import to take.
    TSelPict* AddInput(const QString& AFile)
    {
        TSelPict* p = List->AddSelPict();
        p->SetState(SelConst::TSelPictState::sp_Input);
        p->SetOriginalFileName(AFile);
        return p;
    }
    // ACount copies of the camera sample; AGarbage: a file no decoder takes.
    void AddPictures(int ACount, int AGarbage = -1)
    {
        for (int i = 0; i < ACount; ++i) {
            const QString name = NextCameraFile();
            if (i == AGarbage) {
                QFile f(name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("kein Bild, nur Text");
            } else {
                ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name));
            }
            AddInput(name);
        }
    }
    // Starts the import unless it runs and waits for the list to say it ended.
    bool ImportAll()
    {
        bool ended = false;
        const auto previous = List->OnImportSelPictEnd;
        List->OnImportSelPictEnd = [&ended, previous](TInputList* AList) {
            ended = true;
            if (previous)
                previous(AList);
        };
        if (!List->ImportSelPictInProcess())
            List->StartImportSelPict();
        const bool done = WaitFor([&] { return ended; });
        List->OnImportSelPictEnd = previous;
        return done;
    }

    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TForm1> Form;
    TInputList* List = nullptr;
    TPage* Page = nullptr;
};

// The selection page, and the cache references its views hold.
class TSelectPageTest : public TMainWindowPage<TfrmSelect, SelConst::TViewState::vs_Input> {
protected:
    void ShowPage()
    {
        Form->SetViewState(SelConst::TViewState::vs_Input);
        QApplication::processEvents();
    }
    int32_t RefCount(int AIndex) const
    {
        const QLib4GraphicBitmapCache::TQLBitmapItem* item =
            Page->BitmapCache()->GetBitmapItem(List->GetSelPict(AIndex)->ID());
        return item ? std::max(0, item->RefCount()) : 0;
    }
};

// The selection page while the hot folder brings camera files; they land
// whole, by a rename, as a camera's transfer tool writes them.
class THotfolderPageTest : public TSelectPageTest {
protected:
    // An empty hot folder for the program, without an archive.
    void MakeHotfolder()
    {
        Hot = Root.filePath(QStringLiteral("Hotfolder/"));
        ASSERT_TRUE(QDir().mkpath(Hot));
        Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
        Appl->SettingUserData()->SetBarcodeArchiv(QString());
    }
    // A whole camera file lands in the hot folder, under a name not used yet.
    void Drop()
    {
        const QString name = Hot + QStringLiteral("IMG_%1.JPG").arg(++FDropped, 4, 10, QChar(u'0'));
        ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name + u'~'));
        ASSERT_TRUE(QFile::rename(name + u'~', name));
    }
    // The dropped files are in and the page shows the last of them.
    bool In(int ACount) const
    {
        return List->PictCount() == ACount && Page->SelIndex() == ACount - 1
               && QDir(Hot).entryList({QStringLiteral("*.JPG")}, QDir::Files).isEmpty();
    }
    bool Arrived(int ACount)
    {
        return WaitFor([&] { return In(ACount); });
    }
    TPose* Pose(const QString& AName) const { return List->PoseList()->GetPoseByName(AName); }

    QString Hot;
    int FDropped = 0;
};

}   // namespace SelectTest
