// The large person picture of the page " Kontrolle" and its tool bar, on a
// project made on a copy of the demo data folder from camera pictures read
// by the program's own picture reader: turning, flipping, the crop frame
// dragged with the mouse, replacing from a file or the clipboard, copying
// in and out of the project's working colour space, saving, duplicating,
// the QR-code walk, and which picture the cache shows after a resize.
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/PictDataDLG.h"
#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/BitmapViewFRM.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/HTMLLabel.h"
#include "Platform/PropertyGrid.h"
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "QLib/RTL/RtlSysError.h"
#include "support/DemoFolder.h"
#include "support/FullDisk.h"
#include "support/TestHelpers.h"
#include "support/TextRecorder.h"
#include "Frame/ProjectEditFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cerrno>

using QLib4GraphicBitmapCache::TQLBitmapItem;

namespace {
using ProjectEditTest::AnswerNextBox;
using ProjectEditTest::SetName;
using ProjectEditTest::ValuePict;

// Tries the condition before each round of events, for up to ten seconds by default, twice as long
// as the fixture's function of this name. Events must run here, or work that is delivered through
// the event loop would never be seen to finish.
bool WaitFor(const std::function<bool()>& ADone, int AMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!ADone()) {
        if (t.elapsed() > AMs)
            return false;
        // One round lasts at most 20 ms, so the condition and the clock are looked at often even
        // when many events are waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A picture of four colour patches, sharp-edged and flat enough to survive
// JPEG compression within a few steps.
QImage Patches()
{
    // The patches lie two by two: i % 2 is the column and i / 2 the row, so patch 3 covers x 160
    // to 319 and y 120 to 239.
    QImage image(320, 240, QImage::Format_RGB32);
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 80), QColor(50, 70, 190), QColor(230, 210, 120)};
    for (int i = 0; i < 4; ++i)
        for (int y = (i / 2) * 120; y < (i / 2 + 1) * 120; ++y)
            for (int x = (i % 2) * 160; x < (i % 2 + 1) * 160; ++x)
                image.setPixelColor(x, y, colours[i]);
    return image;
}

// The centre of patch AIndex.
QColor PatchColour(const QImage& AImage, int AIndex)
{
    // Samples far from the edges, where JPEG mixes neighbouring colours. In a picture of 320 by
    // 240, patch 3 is read at (240, 180).
    const int w = AImage.width() / 2, h = AImage.height() / 2;
    return AImage.pixelColor((AIndex % 2) * w + w / 2, (AIndex / 2) * h + h / 2);
}

// The largest difference of a single channel, not the sum: (200, 60, 40) and (196, 61, 40) are 4
// apart. The tolerances in the tests are therefore steps per channel.
int Distance(const QColor& A, const QColor& B)
{
    return std::max({std::abs(A.red() - B.red()), std::abs(A.green() - B.green()), std::abs(A.blue() - B.blue())});
}

// What lcms2's own calculator makes of an sRGB colour in the profile file.
QColor Transicc(const QColor& AColour, const QString& AProfileFile)
{
    // Runs the command line tool as a reference that shares no code path with the page. The tool
    // must be in the search path; if it cannot run or prints something else, the result is an
    // invalid colour, which the caller has to check.
    QProcess p;
    p.start(QStringLiteral("transicc"),
            {QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-i"), QStringLiteral("*sRGB"),
             QStringLiteral("-o"), AProfileFile, QStringLiteral("-n")});
    p.waitForStarted();
    p.write(QStringLiteral("%1 %2 %3\n").arg(AColour.red()).arg(AColour.green()).arg(AColour.blue()).toLatin1());
    // The end of input is what lets the tool finish; without it the wait below would run into its
    // time limit.
    p.closeWriteChannel();
    p.waitForFinished();
    // The result stands in the last line that is not empty. Runs of blanks are folded into one, so
    // splitting gives exactly one entry per channel.
    const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList v = lines.isEmpty() ? QStringList() : lines.last().simplified().split(QLatin1Char(' '));
    if (v.size() != 3)
        return QColor();
    return QColor(qRound(v[0].toDouble()), qRound(v[1].toDouble()), qRound(v[2].toDouble()));
}

// One group "Klasse 1a" with a pose "Portrait" of five persons, each of
// another camera sample; the tree open to the persons.
class ProjectEditPict : public ProjectEditTest::TProjectEditFixture {
protected:
    // A skip or fatal failure in the base SetUp leaves only that function, so its outcome is asked
    // for before Page is touched; Page may not exist by then.
    void SetUp() override
    {
        TProjectEditFixture::SetUp();
        if (!SetUpDone())
            return;
        Page->tlProject->expandAll();
    }
    // Called by the base SetUp before the page is made, so it may work on the data only. The order
    // of the samples fixes the indexes the tests use: Person(0) shows sample1, Person(1) to
    // Person(4) show f1 to f4.
    void FillProject() override
    {
        TDataObject* group = P->Data()->Add();
        SetName(group, QStringLiteral("Klasse 1a"));
        Pose = group->Add();
        SetName(Pose, QStringLiteral("Portrait"));
        for (const char* sample : {"sample1.jpg", "samples/f1-exif.jpg", "samples/f2-exif.jpg", "samples/f3-exif.jpg",
                                   "samples/f4-exif.jpg"})
            AddPerson(Pose, QString::fromLatin1(sample));
    }
    TDataObject* Person(int AIndex) const { return Pose->GetItems(AIndex); }
    // Goes by the ID stored in the person, so it is null when the project has no picture of that
    // ID.
    TSelPict* PictOf(const TDataObject* APerson) const
    {
        return P->GetSelPictByID(APerson->GetPictByID(ValuePict)->PID());
    }
    // Looked up anew at each call with the ID the view shows now, so it follows the focus. It can
    // be null while the cache has no item for that ID.
    TQLBitmapItem* Item() const { return Page->bvPictFrame->BitmapCache()->GetBitmapItem(Page->bvPictFrame->ID()); }
    // Lets the cache compute the shown picture.
    bool Shown()
    {
        return WaitFor([&] {
            TQLBitmapItem* item = Item();
            return item && item->State() == QLib4GraphicBitmapCache::isOK && !item->Bitmap().Empty();
        });
    }
    // A mouse click on a disabled button does nothing and says nothing, so that case is reported
    // here with the button's name. The ASSERT leaves this helper only, not the test that called
    // it.
    void Click(QToolButton* AButton)
    {
        ASSERT_TRUE(AButton->isEnabled()) << AButton->objectName().toStdString();
        QTest::mouseClick(AButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Reads the picture's own data, not the image prepared in the cache for the view.
    QImage FullSize(const TSelPict* APict) const
    {
        QLib4GraphicUtils::TBitmap32 b;
        APict->ReadPict(b);
        return b.Image();
    }

    // Belongs to the project's data tree; set by FillProject.
    TDataObject* Pose = nullptr;
};
}   // namespace

// Follows a picture through quarter turns: its angle, the image shown and the offset of the crop
// frame must agree, and four turns must give back the start exactly. After that the frame is
// dragged with the mouse.
TEST_F(ProjectEditPict, TurnsComeBackAroundAndTheFrameFollowsTheMouse)
{
    Focus(Person(0));
    TSelPict* pict = Page->CurPict();
    ASSERT_TRUE(Shown());
    // Two different amounts with different signs, so that swapped axes or a lost sign would show
    // up after a turn.
    pict->Clipping()->Setdx(0.125);
    pict->Clipping()->Setdy(-0.25);
    const int32_t angle = pict->Angle90();

    const auto itemAngle = Item()->Angle90();
    // Taken before the click, since the item changes with it. A 32 by 24 copy turned by 90 degrees
    // is 24 by 32, the size the later image is scaled to, so both can be compared pixel by pixel.
    const QImage before = Item()->Bitmap().Image().scaled(32, 24);
    Click(Page->bPictRotateRight);
    // Angles count hundredths of a degree: a quarter turn adds 9000, and 27000 goes back to 0.
    EXPECT_EQ(pict->Angle90(), (angle + 9000) % 36000);
    // What the photographer sees turns clockwise, as the button's hint says.
    ASSERT_TRUE(Shown());
    const QImage after = Item()->Bitmap().Image().scaled(24, 32);
    // Adds up the distances over the whole small image; the lower sum marks the better match.
    auto Off = [&](const QImage& AExpected) {
        int sum = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 24; ++x)
                sum += Distance(after.pixelColor(x, y), AExpected.pixelColor(x, y));
        return sum;
    };
    // With y pointing down, a positive angle turns clockwise on the screen. The image is computed
    // anew after the turn, so the test asks which direction fits better, not for equal pixels.
    EXPECT_LT(Off(before.transformed(QTransform().rotate(90))), Off(before.transformed(QTransform().rotate(-90))));
    EXPECT_EQ(Page->bPictRotateRight->toolTip(), QStringLiteral("Dreht das aktuelle Bild nach rechts."));
    EXPECT_EQ(Page->bPictRotateLeft->toolTip(), QStringLiteral("Dreht das aktuelle Bild nach links."));
    // A clockwise turn takes (dx, dy) to (-dy, dx), so (0.125, -0.25) becomes (0.25, 0.125).
    EXPECT_DOUBLE_EQ(pict->Clipping()->dx(), 0.25);
    EXPECT_DOUBLE_EQ(pict->Clipping()->dy(), 0.125);
    // The item follows at once, so the large picture turns too.
    EXPECT_NE(Item()->Angle90(), itemAngle);
    // Three more turns make four: (0.25, 0.125), (-0.125, 0.25), (-0.25, -0.125) and back to
    // (0.125, -0.25).
    for (int i = 0; i < 3; ++i)
        Click(Page->bPictRotateRight);
    EXPECT_EQ(pict->Angle90(), angle);
    EXPECT_DOUBLE_EQ(pict->Clipping()->dx(), 0.125);
    EXPECT_DOUBLE_EQ(pict->Clipping()->dy(), -0.25);
    Click(Page->bPictRotateLeft);
    Click(Page->bPictRotateRight);
    EXPECT_EQ(pict->Angle90(), angle);
    EXPECT_DOUBLE_EQ(pict->Clipping()->dx(), 0.125);

    // A left drag inside the crop frame moves it; the picture keeps it.
    pict->Clipping()->Setdx(0);
    pict->Clipping()->Setdy(0);
    pict->Clipping()->SetSize(0.6);   // room to move both ways
    // The frame was changed in the picture directly; the page has to take it over before the mouse
    // can catch it at its new place.
    Page->UpdateProjectData();
    ASSERT_TRUE(Shown());
    QWidget* box = Page->bvPictFrame->pbPict;
    // With both offsets at 0 the frame sits around the middle of the picture, so a press there
    // lands inside it.
    const QPoint c = Page->bvPictFrame->GetPictRect().ToQRect().center();
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseMove(box, c + QPoint(20, 15));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, c + QPoint(20, 15));
    // How far the frame moves depends on the scale of the view, so the test asks only that both
    // directions have changed from 0.
    EXPECT_NE(pict->Clipping()->dx(), 0.0);
    EXPECT_NE(pict->Clipping()->dy(), 0.0);
    EXPECT_TRUE(Errors.Shown.empty());
}

// Hands keys straight to the page's key handler, so sender and modifiers can be chosen freely. A
// key the handler uses up comes back as 0; one it leaves alone comes back unchanged.
TEST_F(ProjectEditPict, KeyEFlipsTheCropFrameOnlyOnThePicturePageWithoutModifiers)
{
    Focus(Person(0));
    const bool flip = Page->CurPict()->Clipping()->RatioFlip();
    // Serves as the sender for the typing case. The page is its parent and deletes it.
    auto* nameEdit = new QLineEdit(Page.get());
    struct TCase {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        QObject* Sender;
        bool Flips;
    } const cases[] = {
        {"E", Qt::Key_E, Qt::NoModifier, Page->bvPictFrame, true},
        {"Shift+E", Qt::Key_E, Qt::ShiftModifier, Page->bvPictFrame, false},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, Page->bvPictFrame, false},
        {"F", Qt::Key_F, Qt::NoModifier, Page->bvPictFrame, false},
        {"e typed into a text field", Qt::Key_E, Qt::NoModifier, nameEdit, false},
    };
    // Carries the state from case to case: a case that flips turns it over, the others must leave
    // what the one before has set.
    bool expected = flip;
    for (const TCase& c : cases) {
        // A fresh copy for each case, because the handler takes the key by reference and may set
        // it to 0.
        int key = c.Key;
        Page->DoKeyDown(c.Sender, key, c.Mods);
        expected = c.Flips ? !expected : expected;
        EXPECT_EQ(Page->CurPict()->Clipping()->RatioFlip(), expected) << c.Name;
        EXPECT_EQ(key == 0, c.Flips) << c.Name;
    }
    // The button does the same as the key, so the frame turns over once more.
    Click(Page->bRatioFlip);
    EXPECT_EQ(Page->CurPict()->Clipping()->RatioFlip(), !expected);

    // Elsewhere E is a key like any other.
    Focus(Pose);
    int key = Qt::Key_E;
    Page->DoKeyDown(Page->tlProject, key, Qt::NoModifier);
    EXPECT_EQ(key, int(Qt::Key_E));
}

// Replaces the second person's picture: first refused at the question, then with a good file, then
// with two unreadable ones. The picture object, its ID and the person's place must stay the same
// throughout; just the content may change.
TEST_F(ProjectEditPict, AReplacedPictureKeepsItsIdAndPlace)
{
    TDataObject* person = Person(1);
    Focus(person);
    // Kept as a pointer on purpose: the replacement has to happen inside this object, which is
    // compared further down.
    TSelPict* pict = Page->CurPict();
    const int32_t id = pict->ID();
    const int place = Pose->IndexOf(person);
    const QString file = FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg");
    int asked = 0;
    Page->OnAskReplaceFile = [&] {
        ++asked;
        return file;
    };

    // No to the question: nothing is asked or changed.
    AnswerNextBox(mrNo);
    Click(Page->bPictLoad);
    // The file is asked for only after the question has been answered with Yes.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(pict->OriginalFileName().endsWith(QStringLiteral("f1-exif.jpg")));

    QString question;
    AnswerNextBox(mrYes, &question);
    Click(Page->bPictLoad);
    EXPECT_EQ(question, QStringLiteral("Möchten Sie das aktuelle Bild wirklich überschreiben?"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pict->ID(), id);
    EXPECT_EQ(PictOf(person), pict);
    EXPECT_EQ(Pose->IndexOf(person), place);
    EXPECT_EQ(pict->OriginalFileName(), file);
    // The size must come from the new file, not from the picture replaced. QImageReader leaves any
    // turn noted in the EXIF data undone unless told otherwise, so this is the size as stored.
    const QImage source = QImageReader(file).read();
    EXPECT_EQ(QSize(pict->Width(), pict->Height()), source.size());
    EXPECT_EQ(Page->CurPict(), pict);
    EXPECT_TRUE(Shown());
    // One reference, the view's own; a higher count would mean that the replacement has kept one.
    EXPECT_EQ(Item()->RefCount(), 1);
    // Null means that no wait cursor is left on the application's stack.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Errors.Shown.empty());

    // A file that is no picture, or an empty one: the error goes to the
    // handler, the page keeps its picture item, the cursor and the cache are
    // back. The empty file is told as such, not as a kind of picture.
    const struct {
        const char* Name;
        QByteArray Content;
        const char* Reason;   // empty: any
    } unreadable[] = {{"kaputt.jpg", "kein Bild", ""}, {"leer.jpg", "", "Die Datei ist leer."}};
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.Name);
        const QString name = Root.path() + u'/' + QLatin1String(u.Name);
        ASSERT_TRUE(FxTest::WriteFile(name, u.Content));
        Errors.Shown.clear();
        Page->OnAskReplaceFile = [&] { return name; };
        AnswerNextBox(mrYes);
        Click(Page->bPictLoad);
        // The size is asserted first, since the first entry is read below.
        ASSERT_EQ(Errors.Shown.size(), 1u);
        if (*u.Reason) {
            EXPECT_EQ(Errors.Shown[0],
                      QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(name, QLatin1String(u.Reason)).toStdString());
        }
        EXPECT_EQ(pict->ID(), id);
        // This is still the file of the successful replacement above, so neither failed attempt
        // has touched the name.
        EXPECT_EQ(pict->OriginalFileName(), file);
        EXPECT_NE(Item(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // An update begun for the replacement must be ended on the error path too, or the cache
        // would stay held.
        EXPECT_FALSE(Page->bvPictFrame->BitmapCache()->IsUpdating());
    }
}

// Gives the picture settings of its own, makes its container impossible to save, tries a
// replacement and puts the container back. Then settings, size, name and pixels are compared with
// what was noted before.
TEST_F(ProjectEditPict, AReplaceWhoseContainerCannotBeWrittenLeavesThePictureAsItWas)
{
    TDataObject* person = Person(1);
    Focus(person);
    TSelPict* pict = Page->CurPict();
    ASSERT_TRUE(Shown());
    // These values are chosen to stand out, so a replacement that reset the settings before it
    // failed would be noticed.
    pict->Clipping()->SetSize(0.6);
    pict->Clipping()->Setdx(0.125);
    pict->Clipping()->SetRatioFlip(true);
    pict->Correction()->SetContrast(17);
    pict->SetColorMode(cmSepia);
    pict->SetSepiaMaster(30);
    const QString name = pict->OriginalFileName();
    const QSize size(pict->Width(), pict->Height());
    const QImage before = FullSize(pict);
    ASSERT_FALSE(before.isNull());

    // The container moves to a name just short of the longest a folder
    // takes, a link under its own name leads there: it reads as before, but
    // the safe save, which follows the link, finds no name for its
    // temporary file beside it. The rest of the project folder stays
    // writable.
    const QString container = pict->GetFileName();
    // Common file systems allow 255 bytes for a name. One of 250 still fits, but leaves five for
    // whatever a temporary name adds.
    const QString aside = QFileInfo(container).absolutePath() + QLatin1Char('/') + QString(250, QLatin1Char('b'));
    ASSERT_TRUE(QFile::rename(container, aside));
    ASSERT_TRUE(QFile::link(aside, container));
    const QString file = FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg");
    Page->OnAskReplaceFile = [&] { return file; };
    AnswerNextBox(mrYes);
    Click(Page->bPictLoad);
    // Put right before the first check, so that a failed ASSERT cannot leave the project on the
    // link. Removing the link does not touch the file it leads to.
    ASSERT_TRUE(QFile::remove(container));
    ASSERT_TRUE(QFile::rename(aside, container));

    // The failure is told; the picture still describes the old container.
    ASSERT_EQ(Errors.Shown.size(), 1u);
    // The message must name the container, which could not be written, rather than the file that
    // was chosen.
    EXPECT_NE(QString::fromStdString(Errors.Shown.front()).indexOf(QFileInfo(container).fileName()), -1)
        << Errors.Shown.front();
    EXPECT_EQ(pict->OriginalFileName(), name);
    EXPECT_EQ(QSize(pict->Width(), pict->Height()), size);
    EXPECT_DOUBLE_EQ(pict->Clipping()->Size(), 0.6);
    EXPECT_DOUBLE_EQ(pict->Clipping()->dx(), 0.125);
    EXPECT_TRUE(pict->Clipping()->RatioFlip());
    EXPECT_EQ(pict->Correction()->Contrast(), 17);
    EXPECT_EQ(pict->ColorMode(), cmSepia);
    EXPECT_EQ(pict->SepiaMaster(), 30);
    EXPECT_EQ(pict->State(), SelConst::TSelPictState::sp_Project);
    EXPECT_EQ(pict->GetFileName(), container);
    EXPECT_EQ(PictOf(person), pict);
    // Compared pixel for pixel: the old container must still be read, and read in the same way.
    EXPECT_EQ(FullSize(pict), before);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Page->bvPictFrame->BitmapCache()->IsUpdating());
}

// Pastes the patches into the project and copies them out again for three working spaces. With
// none or sRGB the stored colours must stay as they are; with Adobe RGB they must match the
// reference tool, and the copy must come back as sRGB.
TEST_F(ProjectEditPict, CopyAndPasteConvertOnlyOutsideSRGB)
{
    const QImage patches = Patches();
    TQLICCProfile adobe;
    adobe.Make_AdobeRGB1998();
    const QString adobeFile = Root.path() + QStringLiteral("/adobe.icc");
    {
        // The reference tool takes a profile as a file. The block closes it, so it is complete
        // before the tool reads it.
        QFile f(adobeFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(adobe.Bytes());
    }
    TQLICCProfile srgb;
    srgb.Make_sRGB();
    struct TCase {
        const char* Name;
        TQLICCProfile* Space;
    } const cases[] = {{"no working space", nullptr}, {"sRGB", &srgb}, {"Adobe RGB", &adobe}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before the paste, because the colours are converted on their way into the project.
        P->SetWorkingColorSpace(c.Space);
        TDataObject* person = Person(2);
        Focus(person);
        // Set in each round, since the copy at the end of the round before has replaced the
        // clipboard's content.
        QApplication::clipboard()->setImage(patches);
        QCoreApplication::processEvents();
        // The paste overwrites the person's picture, so it asks first, and the answer must be
        // waiting.
        AnswerNextBox(mrYes);
        Click(Page->bPictPaste);
        ASSERT_TRUE(Errors.Shown.empty()) << Errors.Shown.front();
        TSelPict* pict = PictOf(person);
        EXPECT_EQ(pict->OriginalFileName(), QStringLiteral("Zwischenablage"));
        const QImage stored = FullSize(pict);
        ASSERT_EQ(stored.size(), patches.size());
        for (int i = 0; i < 4; ++i) {
            const QColor in = PatchColour(patches, i);
            // The reference result is wanted for Adobe RGB alone; in the other two cases the
            // colour put in is the one expected.
            const QColor expected = c.Space == &adobe ? Transicc(in, adobeFile) : in;
            ASSERT_TRUE(expected.isValid());
            // Four steps per channel leave room for JPEG loss and rounding.
            EXPECT_LE(Distance(PatchColour(stored, i), expected), 4) << "patch " << i;
        }
        if (c.Space == &adobe) {
            // Makes sure that a conversion took place at all: the red patch must move by more than
            // 10 steps, well beyond the tolerance of 4 above.
            EXPECT_GT(Distance(PatchColour(stored, 0), PatchColour(patches, 0)), 10);
        }

        // Back out of the project: sRGB again.
        QApplication::clipboard()->clear();
        // The clipboard has just been emptied, so the image read next can only come from this
        // click.
        Click(Page->bPictCopy);
        const QImage copied = QApplication::clipboard()->image();
        ASSERT_EQ(copied.size(), patches.size());
        // One step more is allowed than for the stored picture, since the colours may have been
        // converted a second time.
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(Distance(PatchColour(copied, i), PatchColour(patches, i)), 5) << "patch " << i;
    }
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_PictPasted")));
}

// Saves the same picture under several extensions and reads each file with Qt's reader, checking
// the format by content, then the size and the middle pixel.
TEST_F(ProjectEditPict, SavedFilesReadBackInTheirFormat)
{
    Focus(Person(0));
    const QImage full = FullSize(Page->CurPict());
    ASSERT_FALSE(full.isNull());
    QString target;
    // The handler reads the variable at each call, so later rounds only change the target.
    Page->OnAskSaveFile = [&] { return target; };

    // Cancelled: nothing written.
    target.clear();
    // An empty name stands for a cancelled dialog.
    Click(Page->bPictSave);
    EXPECT_TRUE(QDir(Root.path()).entryList({QStringLiteral("bild.*")}).isEmpty());

    struct TCase {
        const char* Ext;
        const char* Format;   // as the reader names what it found
        bool Lossless;
    } const cases[] = {{"tif", "tiff", true}, {"bmp", "bmp", true}, {"ppm", "ppm", true}, {"pxm", "ppm", true}, {"jpg", "jpeg", false}};
    for (const TCase& c : cases) {
        target = Root.path() + QStringLiteral("/bild.") + QString::fromLatin1(c.Ext);
        Click(Page->bPictSave);
        QImageReader reader(target);
        // Otherwise the reader may go by the extension, and a file with the wrong content would
        // not be noticed for what it is.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.Format)) << c.Ext;
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << c.Ext << ": " << reader.errorString().toStdString();
        EXPECT_EQ(back.size(), full.size()) << c.Ext;
        const QColor a = back.pixelColor(full.width() / 2, full.height() / 2);
        const QColor b = full.pixelColor(full.width() / 2, full.height() / 2);
        // Formats without loss must give back the very same colour; JPEG may be off by up to 8
        // steps per channel.
        EXPECT_LE(Distance(a, b), c.Lossless ? 0 : 8) << c.Ext;
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// A full stick: the picture does not fit. Whatever the format, the
// photographer reads why, and finds no cut file under the name chosen; a
// file of that name from before stays as it was.
TEST_F(ProjectEditPict, ASaveOntoAFullStickSaysWhyAndLeavesNoCutFile)
{
    Focus(Person(0));
    FxTest::TFullDisk Stick;
    QString Why;
    // Without the small disk the test means nothing, so it ends here with the reason.
    ASSERT_TRUE(Stick.Mount(Root.path() + QStringLiteral("/Stick"), 16 * 1024, Why)) << Why.toStdString();
    QString target;
    Page->OnAskSaveFile = [&] { return target; };
    const struct {
        const char* Ext;
        bool Before;   // a small file of that name is on the stick already
    } cases[] = {{"tif", false}, {"jpg", true}, {"bmp", false}, {"png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        target = Stick.Folder() + QStringLiteral("/Bild.") + QLatin1String(c.Ext);
        // Lists what may be on the stick after the failed save: the file that fills it and, where
        // there was one, the older file of the chosen name.
        QStringList left{QLatin1String(FxTest::TFullDisk::FillName)};
        if (c.Before) {
            ASSERT_TRUE(FxTest::WriteFile(target, "alt"));
            left << QFileInfo(target).fileName();
        }
        Errors.Shown.clear();
        Click(Page->bPictSave);
        ASSERT_EQ(Errors.Shown.size(), 1u);
        // The reason is the system's own text for a full disk, fetched by its error number, so the
        // test does not depend on the system's language.
        EXPECT_EQ(Errors.Shown[0], QStringLiteral("Das Bild konnte nicht als \"%1\" gespeichert werden: %2")
                                       .arg(target, SysErrorMessage(ENOSPC))
                                       .toStdString());
        left.sort();
        // Hidden and system entries are listed as well, so a temporary file left behind is found
        // too. Sorting the expected names first matches the order by name.
        EXPECT_EQ(QDir(Stick.Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Name),
                  left);
        if (c.Before) {
            EXPECT_EQ(FxTest::ReadFile(target), QByteArray("alt"));
        }
        // Clears the older file away for the next round; where no file was left, this does
        // nothing.
        QFile::remove(target);
    }
}

// Gives the first picture a code and checks how far it reaches: the pictures behind it are linked
// to it until the next one that has a code of its own. Afterwards the edit is cancelled, and the
// code is cleared from the card and from a linked picture.
TEST_F(ProjectEditPict, TheQRCodeLinksThePicturesUpToTheNextCard)
{
    // sample1 | f1 | f2 | f3 (card) | f4
    TSelPict* card = PictOf(Person(3));
    // Makes the fourth picture a card with another code, so the walk has a place where it must
    // stop.
    card->SetBarcodeState(TBarcodeState::bcsBarcode);
    card->SetBarcodeID(QStringLiteral("ALT-1"));
    Focus(Person(0));
    QString shown;
    // Answers in place of the dialog: it notes the code offered, puts in a new one and accepts it.
    Page->OnEditQRCode = [&](QString& ACode) {
        shown = ACode;
        ACode = QStringLiteral("QR-4711");
        return true;
    };
    Click(Page->bQRCodeBearbeiten);
    TSelPict* first = PictOf(Person(0));
    EXPECT_EQ(first->BarcodeState(), TBarcodeState::bcsBarcode);
    EXPECT_EQ(first->BarcodeID(), QStringLiteral("QR-4711"));
    EXPECT_TRUE(first->IsQRCode());
    for (int i : {1, 2}) {
        EXPECT_EQ(PictOf(Person(i))->BarcodeState(), TBarcodeState::bcsLink) << i;
        EXPECT_EQ(PictOf(Person(i))->BarcodeID(), QStringLiteral("QR-4711")) << i;
    }
    EXPECT_EQ(card->BarcodeState(), TBarcodeState::bcsBarcode);
    EXPECT_EQ(card->BarcodeID(), QStringLiteral("ALT-1"));
    // The picture behind the second card belongs to neither and stays without a code.
    EXPECT_EQ(PictOf(Person(4))->BarcodeState(), TBarcodeState::bcsNone);
    EXPECT_TRUE(Page->bQRCodeClear->isEnabled());

    // Cancel changes nothing; the dialog starts with the picture's code.
    Page->OnEditQRCode = [&](QString& ACode) {
        shown = ACode;
        ACode = QStringLiteral("verworfen");
        return false;
    };
    Click(Page->bQRCodeBearbeiten);
    // The code offered is the one set before. Because the handler returns false, the text it has
    // written is dropped.
    EXPECT_EQ(shown, QStringLiteral("QR-4711"));
    EXPECT_EQ(first->BarcodeID(), QStringLiteral("QR-4711"));

    // Cleared, the card stays linked under its code; a linked one drops out.
    Click(Page->bQRCodeClear);
    EXPECT_EQ(first->BarcodeState(), TBarcodeState::bcsLink);
    EXPECT_EQ(first->BarcodeID(), QStringLiteral("QR-4711"));
    // The code is still there, but a linked picture does not count as a card, and the button for
    // clearing goes off with it.
    EXPECT_FALSE(first->IsQRCode());
    EXPECT_FALSE(Page->bQRCodeClear->isEnabled());
    Focus(Person(1));
    // Set here by hand, so this step does not rest on what clearing the card has done to the
    // pictures behind it.
    Page->CurPict()->SetBarcodeState(TBarcodeState::bcsLink);
    // Called directly, because the button is off for a linked picture and Click would refuse it.
    Page->bQRCodeClearClick();
    EXPECT_EQ(PictOf(Person(1))->BarcodeState(), TBarcodeState::bcsNone);
    EXPECT_TRUE(Errors.Shown.empty());
}

// The copy of Person(1) must come in at index 2, right behind its original, in the data and in the
// tree, and must take the focus. A failed copy must change nothing.
TEST_F(ProjectEditPict, ADuplicateFollowsItsOriginalAndIsFocused)
{
    TDataObject* original = Person(1);
    Focus(original);
    Click(Page->bPictDuplicate);
    ASSERT_EQ(Pose->Count(), 6);
    TDataObject* copy = Pose->GetItems(2);
    ASSERT_TRUE(WaitFor([&] { return Page->CurDataObject() == copy; }));
    EXPECT_NE(PictOf(copy), nullptr);
    // The copy needs a picture of its own; with a shared one, later changes to either person would
    // reach both.
    EXPECT_NE(PictOf(copy), PictOf(original));
    EXPECT_EQ(Page->tlProject->FocusedObject(), copy);
    QStandardItem* node = QSTreeList::FindTreeListNode(Page->tlProject->List(), copy);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->row(), 2);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(Errors.Shown.empty());

    // A picture that cannot be copied: its reason is told and the project
    // stays as it was, no person without a picture behind the original.
    Focus(original);
    // Marks the picture as faulty, so the copy has to fail.
    PictOf(original)->SetError(true, QStringLiteral("kaputt"));
    // The number of pictures is noted as well as that of persons, so a picture added without a
    // person would be found too.
    const int picts = P->PictCount();
    Click(Page->bPictDuplicate);
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(Pose->Count(), 6);
    EXPECT_EQ(P->PictCount(), picts);
    EXPECT_EQ(Pose->GetItems(2), copy);
    // The focus must not move on to a copy that was never made.
    EXPECT_EQ(Page->tlProject->FocusedObject(), original);
}

// Shows a, then b, changes the size of the page and goes back to a. The image must then be that of
// a, not one the cache still has from b.
TEST_F(ProjectEditPict, AfterAResizeThePictureShownIsTheOneFocused)
{
    TDataObject* a = Person(0);
    TDataObject* b = Person(1);
    Focus(a);
    ASSERT_TRUE(Shown());
    // Small copies of a fixed size can still be compared after the resize, which changes the size
    // of the image itself.
    const QImage aBefore = Item()->Bitmap().Image().scaled(16, 16);
    // b is the last one shown before the resize, and so the one that could wrongly turn up again.
    Focus(b);
    ASSERT_TRUE(Shown());
    const QImage bImage = Item()->Bitmap().Image().scaled(16, 16);
    Page->resize(900, 650);
    QCoreApplication::processEvents();
    Focus(a);
    ASSERT_TRUE(Shown());
    // The ID alone proves little, since the item behind it could still contain the other picture;
    // the pixels are therefore compared too.
    EXPECT_EQ(Page->bvPictFrame->ID(), PictOf(a)->ID());
    const QImage aAfter = Item()->Bitmap().Image().scaled(16, 16);
    int toA = 0, toB = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            toA += Distance(aAfter.pixelColor(x, y), aBefore.pixelColor(x, y));
            toB += Distance(aAfter.pixelColor(x, y), bImage.pixelColor(x, y));
        }
    // The new image is computed for another size and need not be equal to the old one, but it must
    // be closer to a than to b.
    EXPECT_LT(toA, toB);
    QCoreApplication::processEvents();
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_PictResized")));
}

// A picture whose data are damaged: the large view names its file and
// writes the German reason and the library's words on lines of their own,
// each inside the view.
TEST_F(ProjectEditPict, ADamagedPictureIsNamedAndItsTextFitsTheView)
{
    QFile Sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    ASSERT_TRUE(Sample.open(QIODevice::ReadOnly));
    const QByteArray Damaged = FxTest::CutJpeg(Sample.readAll());
    // Set before the person is focused, so the load started by the view gets the damaged bytes.
    // The function ignores the ID and serves them for each picture asked for.
    Page->bvPictFrame->BitmapCache()->SetOnLoadFromStream(
        [&](int32_t, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) {
            AStream->WriteBytes(Damaged);
            // Reports a successful read, so the error has to be found when the data are decoded.
            AResult = QLib4GraphicBitmapCache::lrOK;
        });
    Focus(Person(0));
    TSelPict* pict = PictOf(Person(0));
    // Here the cache is expected to end in the error state, so Shown, which waits for isOK, cannot
    // be used.
    ASSERT_TRUE(WaitFor([&] { return Item() && Item()->State() == QLib4GraphicBitmapCache::isError; }));
    QCoreApplication::processEvents();

    QWidget* Box = Page->bvPictFrame->pbPict;
    const std::vector<FxTest::TDrawnLine> Lines = FxTest::DrawnLines(Box);
    QString All;
    for (const FxTest::TDrawnLine& L : Lines) {
        SCOPED_TRACE(L.Text.toStdString());
        // Left and right edges are measured against the widget: a line that is too long must be
        // wrapped, not cut off at the side.
        EXPECT_GE(L.Left, 0);
        EXPECT_LE(L.Right, Box->width());
        EXPECT_FALSE(L.Text.contains(u'\r') || L.Text.contains(u'\n'));
        // Lines are joined without a separator, so a text that was wrapped can be searched as one
        // piece.
        All += L.Text;
    }
    // At least the heading, the file name, the reason and the library's words. Asserted, because
    // the first line is read next.
    ASSERT_GE(Lines.size(), 4u);
    EXPECT_EQ(Lines[0].Text, QString::asprintf("Bild %.4d", pict->ID()));
    // Wrapping may drop blanks at the end of a line, so path and text are compared with the blanks
    // taken out of both.
    const QString Compact = QString(All).remove(u' ');
    EXPECT_TRUE(Compact.contains(QDir::toNativeSeparators(pict->GetFileName()).remove(u' '))) << All.toStdString();
    const qsizetype Reason = All.indexOf(QStringLiteral("Die JPEG-Daten sind beschädigt."));
    EXPECT_GE(Reason, 0) << All.toStdString();
    // The library's words must come after the German reason. A reason not found gives -1 and has
    // already failed in the check above.
    EXPECT_GT(All.indexOf(QStringLiteral("(Corrupt JPEG data")), Reason) << All.toStdString();
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_DamagedPicture")));
}

TEST_F(ProjectEditPict, APersonWithoutPictureIsAnInternalErrorForTheHandler)
{
    TDataObject* person = Person(4);
    // No picture of the project has this ID, so the page's lookup finds nothing for the person.
    person->GetPictByID(ValuePict)->SetPID(999999);
    Page->UpdateMain();
    QCoreApplication::processEvents();
    // The update may have rebuilt the tree, so the rows are opened again before the person is
    // focused.
    Page->tlProject->expandAll();
    // The tree is used directly here, because what has to be waited for is the error, not the
    // page's current object.
    ASSERT_TRUE(Page->tlProject->FocusObject(person));
    ASSERT_TRUE(WaitFor([&] { return !Errors.Shown.empty(); }));
    EXPECT_EQ(Page->CurPict(), nullptr);
    EXPECT_FALSE(Page->bPictSave->isEnabled());
}

// Opens the name editor of a pose for several order kinds and checks whether it is a drop-down or
// a text field, then does the same for its group, which must keep the text field whatever the
// kind.
TEST_F(ProjectEditPict, PoseNamesOfShopAndUploadJobsComeFromADropDown)
{
    // For the standard kind the expected editor depends on the product data: a drop-down if they
    // say it is available, a text field if not or if there are no product data.
    struct TCase {
        TOrderKind Kind;
        bool Combo;
    } const cases[] = {
        {TOrderKind::okOnlineShopProof, true},
        {TOrderKind::okOnlineShopKennwortkarte, true},
        {TOrderKind::okStandard, P->ProdData() && P->ProdData()->IsQuorraAvailable()},
    };
    // Looks for the open editor among the tree's visible widgets. One that has been closed may
    // exist a little longer until it is deleted, so hidden ones are passed over.
    auto Editor = [&]() -> QWidget* {
        for (auto* w : Page->tlProject->viewport()->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)))
                return w;
        return nullptr;
    };
    for (const TCase& c : cases) {
        P->SetOrderKind(c.Kind);
        // The kind was changed without a call of UpdateMain, so the choice of the editor has to
        // follow the project by itself.
        Focus(Pose);
        ASSERT_TRUE(Page->tlProject->EditCurrent(0));
        QWidget* editor = Editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(qobject_cast<QComboBox*>(editor) != nullptr, c.Combo) << int(c.Kind);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        // The editor must be gone before the group's is opened, or the next search could find the
        // old one.
        EXPECT_EQ(Editor(), nullptr);
        // Groups keep the text editor.
        Focus(Pose->ParentObject());
        ASSERT_TRUE(Page->tlProject->EditCurrent(0));
        EXPECT_NE(qobject_cast<QLineEdit*>(Editor()), nullptr);
        QTest::keyClick(Editor(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

// Renders the same picture with different lists of help lines and compares the results: none, an
// unknown name, and a known name beside an unknown one.
TEST_F(ProjectEditPict, TheOverlayPaintsThePicturesOwnHelpLines)
{
    // The test needs one real help line, whose name it uses below.
    ASSERT_GT(Appl->HelpLineCount(), 0);
    const QString line = Appl->GetHelpLine(0)->Name();
    Focus(Person(0));
    TSelPict* pict = Page->CurPict();
    auto Overlay = [&](const QStringList& ANames) {
        pict->ActiveHelpLines()->Clear();
        for (const QString& name : ANames)
            pict->ActiveHelpLines()->Add(name);
        // Empties the item so the image is computed again. Otherwise the finished one would
        // satisfy Shown at once, and the old overlay would be compared.
        Item()->Clear();
        Page->UpdateProjectData();
        EXPECT_TRUE(Shown());
        // A deep copy, because the next call clears the item this image comes from.
        return Item()->Bitmap().Image().copy();
    };
    const QImage plain = Overlay({});
    // A name the program does not know is left out, not an error.
    EXPECT_EQ(Overlay({QStringLiteral("gibt es nicht")}), plain);
    // The unknown name must not keep the known one from being painted.
    const QImage lined = Overlay({line, QStringLiteral("gibt es nicht")});
    // Images of different size are unequal anyway, so the size is checked first; then the
    // difference can only lie in the pixels.
    ASSERT_EQ(lined.size(), plain.size());
    EXPECT_NE(lined, plain);
    EXPECT_TRUE(Errors.Shown.empty());
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_PictHelpLine")));
}

// Opens the correction dialog from the page and looks inside while it is open: it must work on the
// page's own picture and use the view's cache under the picture's ID.
TEST_F(ProjectEditPict, TheCorrectionDialogPreviewsInThePagesCache)
{
    Focus(Person(0));
    TSelPict* pict = Page->CurPict();
    // These three start with values that cannot match, so the checks fail if the timer never met
    // the dialog.
    TSelPict* edited = nullptr;
    int32_t preview = -1;
    QLib4GraphicBitmapCache::TQLBitmapCache* cache = nullptr;
    // Queued before the click, which does not return until the dialog is closed. The values are
    // copied out, since the dialog should not be touched after that.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TdlgPictData*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        edited = dlg->SelPict();
        preview = dlg->PreviewID();
        cache = dlg->BitmapCache();
        dlg->reject();
    });
    Click(Page->bPictPreferences);
    EXPECT_EQ(edited, pict);
    EXPECT_EQ(preview, pict->ID());
    // The same cache object, not a second one with equal settings.
    EXPECT_EQ(cache, Page->bvPictFrame->BitmapCache());
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Item()->RefCount(), 1) << "the dialog gives its reference back";
    EXPECT_TRUE(Errors.Shown.empty());
}
