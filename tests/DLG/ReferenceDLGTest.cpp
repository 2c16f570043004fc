/*
 * Drives the reference picture dialog through real button clicks and checks both its state and the
 * files it leaves on disk. Each test builds its own fixture, which points the program's user data
 * at a temporary folder, and puts pictures there before the dialog is run. The dialog is modal, so
 * the test steps are queued on zero-delay timers before the call that blocks, and run inside its
 * event loop. The cases cover adding, deleting, turning, and turns that must fail.
 */
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/ReferenceDLG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLosslessTransform.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/CameraSamples.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Members are destroyed in reverse order, so the dialog goes first, then the program state, and
// the temporary folder last. Keep Dir on top, as the constructor builds the user data path from
// it.
struct TRefFixture {
    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    TdlgReference Dialog;

    TRefFixture()
    {
        // Has to come before Folder(), which is expected to lie below this path; the tests save
        // pictures under "Referenz/" in Dir and rely on mkpath having created it.
        State.UserData = Dir.path() + QStringLiteral("/");
        State.Rendering.ViewSize = 100;
        QDir().mkpath(Folder());
    }
    QString Folder() const { return TdlgReference::ReferencePath(); }
    // Writes a single-colour picture and returns its full path. AName is relative to Dir and may
    // contain a subfolder, which must already exist because QImage::save creates none.
    QString Picture(int AWidth, int AHeight, const QString& AName, const char* AFormat = "JPG")
    {
        QImage img(AWidth, AHeight, QImage::Format_RGB32);
        img.fill(qRgb(200, 120, 40));
        const QString path = Dir.path() + QStringLiteral("/") + AName;
        EXPECT_TRUE(img.save(path, AFormat));
        return path;
    }
    // Runs the dialog; AInside works on it while it is shown.
    bool Run(const std::function<void()>& AInside)
    {
        // Queued before Execute() blocks, so it fires once the dialog's event loop is running. A
        // failed ASSERT in AInside leaves only that lambda, so the closing step below is still
        // reached.
        QTimer::singleShot(0, &Dialog, [this, AInside] {
            AInside();
            // A step that clicked OK has already hidden the dialog; the check keeps its result
            // from being overwritten with mrCancel. Otherwise the dialog has to be closed here, or
            // Execute() would not return.
            if (Dialog.isVisible())
                Dialog.done(mrCancel);
        });
        return Dialog.Execute();
    }
};

// Answers the next message box with AResult's button.
void AnswerNextBox(int AResult, QString* AText)
{
    // Call this before the click that opens the box: the click does not return until the box is
    // answered, so the timer has to fire in the box's own event loop. AText must live until then.
    QTimer::singleShot(0, [AResult, AText] {
        auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (AText)
            *AText = box->Text();
        box->done(AResult);
    });
}
}

TEST(ReferenceDLG, AddedFilesTakeTheFirstFreeNumberAndTheViewSize)
{
    TRefFixture f;
    f.Picture(10, 10, QStringLiteral("Referenz/Referenz1.jpg"));
    f.Picture(10, 10, QStringLiteral("Referenz/Referenz3.jpg"));
    struct TCase {
        int W, H;
        const char* Format;
        QString Stored;
        QSize Size;
    };
    // Numbers 1 and 3 are taken, so the additions get 2, then 4, then 5. The shorter side shrinks
    // to the view size of 100: 300x200 is divided by 2 and gives 150x100. The BMP input is stored
    // under a .jpg name as well.
    const TCase cases[] = {
        {300, 200, "JPG", QStringLiteral("Referenz2.jpg"), QSize(150, 100)},
        {200, 300, "BMP", QStringLiteral("Referenz4.jpg"), QSize(100, 150)},
        {250, 250, "JPG", QStringLiteral("Referenz5.jpg"), QSize(100, 100)},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const QString file =
            f.Picture(c.W, c.H, QStringLiteral("in%1.%2").arg(++n).arg(QString::fromLatin1(c.Format).toLower()),
                      c.Format);
        // Stands in for the file chooser, so that the click on bAddFile gets this path without a
        // further window.
        f.Dialog.OnChooseFiles = [file] { return QStringList{file}; };
        // The same dialog serves all rounds; without this reset the previous round's picture would
        // still be chosen and the "nothing selected" checks would fail.
        f.Dialog.SetRefFileName(QString());
        const bool ok = f.Run([&] {
            EXPECT_FALSE(f.Dialog.bOK->isEnabled()) << "nothing selected";
            EXPECT_FALSE(f.Dialog.bDelete->isEnabled());
            QTest::mouseClick(f.Dialog.bAddFile, Qt::LeftButton);
            EXPECT_TRUE(f.Dialog.bOK->isEnabled()) << "the stored picture is selected";
            QTest::mouseClick(f.Dialog.bOK, Qt::LeftButton);
        });
        ASSERT_TRUE(ok) << c.Stored.toStdString();
        EXPECT_EQ(f.Dialog.RefFileName(), f.Folder() + c.Stored);
        EXPECT_EQ(QImage(f.Dialog.RefFileName()).size(), c.Size) << c.Stored.toStdString();
    }
    f.Run([&] {
        // Two pictures laid down at the start plus three added ones.
        EXPECT_EQ(f.Dialog.imvReferenceThumb->count(), 5);
        DlgTest::Screenshot(&f.Dialog, QStringLiteral("Reference"));
    });
}

TEST(ReferenceDLG, DeleteAsksAndAVanishedChoiceIsDropped)
{
    TRefFixture f;
    const QString one = f.Picture(60, 80, QStringLiteral("Referenz/Referenz1.jpg"));
    const QString two = f.Picture(80, 60, QStringLiteral("Referenz/Referenz2.jpg"));
    f.Dialog.SetRefFileName(one);
    QString question;
    f.Run([&] {
        ASSERT_EQ(f.Dialog.imvReferenceThumb->selectedItems().size(), 1);
        EXPECT_TRUE(f.Dialog.bDelete->isEnabled());
        // First refuse, then agree: the file must survive the No and disappear only after the Yes.
        AnswerNextBox(mrNo, &question);
        QTest::mouseClick(f.Dialog.bDelete, Qt::LeftButton);
        EXPECT_TRUE(QFile::exists(one));
        AnswerNextBox(mrYes, nullptr);
        QTest::mouseClick(f.Dialog.bDelete, Qt::LeftButton);
        EXPECT_FALSE(QFile::exists(one));
        EXPECT_EQ(f.Dialog.imvReferenceThumb->count(), 1);
        // One picture is still listed, but the selection went with the deleted one, so the buttons
        // that need a selection are disabled.
        EXPECT_FALSE(f.Dialog.bOK->isEnabled());
        EXPECT_FALSE(f.Dialog.bRotateLeft->isEnabled());
    });
    EXPECT_EQ(question, QStringLiteral("Möchten Sie das ausgewählte Referenzbild wirklich löschen ?"));
    // the chosen file vanished: the dialog gives no file back
    EXPECT_TRUE(f.Dialog.RefFileName().isEmpty());
    EXPECT_TRUE(QFile::exists(two));
}

TEST(ReferenceDLG, TurningRightThenLeftKeepsPixelsAndExif)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("exiftool");
    FX_REQUIRE_TOOL("convert");
    TRefFixture f;
    // a camera picture cut to whole 16-pixel blocks, so no edge is trimmed
    const QString file = f.Folder() + QStringLiteral("Referenz1.jpg");
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert"),
                              {FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), QStringLiteral("-crop"),
                               QStringLiteral("496x368+0+0"), QStringLiteral("+repage"), file}),
              0);
    // Reads the tags from the file anew on each call, so the same lambda serves for the state
    // before and after the turns.
    const auto exif = [&file] {
        QByteArray out;
        FxTest::RunTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-s"), QStringLiteral("-Make"), QStringLiteral("-Model"),
                         QStringLiteral("-DateTimeOriginal"), file},
                        &out);
        return out;
    };
    const QByteArray exifBefore = exif();
    // Guards the final comparison, which would also hold if both outputs were empty.
    ASSERT_TRUE(exifBefore.contains("NIKON"));
    // Decoded into memory now, so the turns on the file cannot change this copy.
    const QImage before(file);
    f.Dialog.SetRefFileName(file);
    f.Run([&] {
        QTest::mouseClick(f.Dialog.bRotateRight, Qt::LeftButton);
        // 496x368 is 31 by 23 blocks of 16 pixels; a quarter turn swaps the sides without losing
        // any.
        EXPECT_EQ(QImage(file).size(), QSize(368, 496));
        QTest::mouseClick(f.Dialog.bRotateLeft, Qt::LeftButton);
        EXPECT_EQ(f.Dialog.imvReferenceThumb->selectedItems().size(), 1) << "still selected";
    });
    EXPECT_EQ(QImage(file), before);
    EXPECT_EQ(exif(), exifBefore);
}

TEST(ReferenceDLG, AFailedTurnKeepsTheOriginal)
{
    TRefFixture f;
    const QString file = f.Folder() + QStringLiteral("Referenz1.jpg");
    ASSERT_TRUE(FxTest::WriteFile(file, QByteArray("no picture at all")));
    // Called directly, without the dialog, to show that the error arrives as an exception and the
    // unreadable file keeps its bytes.
    EXPECT_THROW(QLib4GraphicLosslessTransform::RotateJpegFile(file, QLib4GraphicLosslessTransform::qtLeft),
                 Exception);
    EXPECT_EQ(FxTest::ReadFile(file), QByteArray("no picture at all"));
    // a folder that cannot be written (not for root, whom nothing stops)
    if (geteuid() != 0) {
        const QString jpeg = f.Picture(32, 16, QStringLiteral("Referenz/Referenz2.jpg"));
        const QByteArray bytes = FxTest::ReadFile(jpeg);
        // Without write permission on the folder its files can still be read, but none can be
        // created, renamed or removed in it.
        QFile::setPermissions(f.Folder(), QFile::ReadOwner | QFile::ExeOwner);
        f.Dialog.SetRefFileName(jpeg);
        // Has to exist before the dialog runs, so that it collects the one error expected from the
        // failed turn.
        DlgTest::TShownErrors errors;
        f.Run([&] { QTest::mouseClick(f.Dialog.bRotateLeft, Qt::LeftButton); });
        // Write permission must come back before the fixture ends, or the temporary folder could
        // not be emptied.
        QFile::setPermissions(f.Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(errors.Shown.size(), 1u);
        EXPECT_EQ(FxTest::ReadFile(jpeg), bytes);
    }
}
