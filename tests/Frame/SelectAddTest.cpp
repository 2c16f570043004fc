// Adding, binding and discarding on the selection page inside the real main
// window, with a project open and camera pictures through the real import:
// the add dialog and its two modes, adding files and folders in both import
// modes, binding (refused during the import, stopping at an unfinished
// picture, with every picture discarded, for real), discarding, and the
// orders in which files are added.
#include "App/Main_Select.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/BilderHinzufuegenDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FileDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/VeskImportData.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlWin1252.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include "support/IccProfileBuilder.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using SelConst::TInputState;
using SelConst::TSelImportState;
using SelConst::TSelPictState;
using SelConst::TViewState;

namespace {
using SelectTest::WaitFor;

using DlgTest::WhenModal;

// Answers the next message box with the button captioned AButton and keeps
// its text.
void Answer(QString& AText, const QString& AButton)
{
    WhenModal<TdlgMessage>([&AText, AButton](TdlgMessage& ABox) {
        AText = ABox.Text();
        for (int i = 0; i < ABox.ButtonCount(); ++i)
            if (ABox.Button(i)->text().remove(u'&') == AButton) {
                QTest::mouseClick(ABox.Button(i), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << AButton.toStdString();
        ABox.reject();
    });
}

class SelectAdd : public SelectTest::TSelectPageTest {
protected:
    void SetUp() override
    {
        TSelectPageTest::SetUp();
        if (!SetUpDone())
            return;
        Appl->Project()->New();
        List->NewProject(Appl->Project()->Nr());
        Form->SetViewState(TViewState::vs_Input);
        QApplication::processEvents();
        Camera = Root.filePath(QStringLiteral("Kamera/"));
        ASSERT_TRUE(QDir().mkpath(Camera));
    }
    void TearDown() override
    {
        HideBarcodeHotfolder();
        TSelectPageTest::TearDown();
    }
    void SetImportMode(TFXThreadMode AMode)
    {
        // The options dialog's setting, as the photographer would leave it.
        const_cast<TFXThreadRec&>(Appl->SettingUserData()->Task(TFXTaskType::ttImport)).Mode = AMode;
    }
    QString Sample(const QString& ARelative)
    {
        const QString name = Camera + ARelative;
        QDir().mkpath(QFileInfo(name).path());
        EXPECT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name));
        return name;
    }
    // The resource companion another system writes beside a picture on a
    // card: a hidden file under the picture's name.
    void Companion(const QString& ARelative)
    {
        const QFileInfo picture(Camera + ARelative);
        QFile f(picture.path() + QStringLiteral("/._") + picture.fileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\0'));
    }
    // "Bilder hinzufügen", "Ordner", AFolder chosen.
    void AddFolder(const QString& AFolder)
    {
        Page->OnChooseFolder = [AFolder](const QString&) { return AFolder; };
        WhenModal<TdlgBilderHinzufuegen>([](TdlgBilderHinzufuegen& D) {
            QTest::mouseClick(D.rbOrdner, Qt::LeftButton);
            QTest::mouseClick(D.bOK, Qt::LeftButton);
        });
        QTest::mouseClick(Page->bSelectOpen, Qt::LeftButton);
    }
    bool ImportAll()
    {
        return WaitFor([&] { return List->ImportSelPictCount() == 0 && !List->ImportSelPictInProcess(); });
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < List->PictCount(); ++i)
            names << QFileInfo(List->GetSelPict(i)->OriginalFileName()).fileName();
        return names;
    }
    TPose* Pose(int AIndex) const { return List->PoseList()->GetPose(AIndex); }
    // The program ends, AOnDisk changes what it left, and it starts anew;
    // AShown gets what the start's message box said.
    void StartAgain(const std::function<void()>& AOnDisk, QString& AShown)
    {
        HideBarcodeHotfolder();
        List->AbortImportSelPict();
        Form.reset();
        Appl->Finalize();
        Appl.reset();
        AOnDisk();
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        List = Appl->InputList();
        // A warning comes as a box, an error through the handler.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&AShown] {
            if (auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget())) {
                AShown = box->Text();
                QTest::mouseClick(box->Button(0), Qt::LeftButton);
            }
        });
        poll.start(10);
        Errors.Shown.clear();
        Form = std::make_unique<TForm1>();
        Form->resize(1280, 860);
        Form->show();
        ASSERT_TRUE(WaitFor([&] { return !AShown.isEmpty() || !Errors.Shown.empty(); }, 10000));
        poll.stop();
        if (AShown.isEmpty()) {
            AShown = QString::fromStdString(Errors.Shown.back());
            Errors.Shown.clear();
        }
        QApplication::processEvents();
        Page = dynamic_cast<TfrmSelect*>(Form->Page(TViewState::vs_Input));
        ASSERT_NE(Page, nullptr);
    }
    // Every picture with a pose and a group, bound into the project.
    void BindAll()
    {
        // Pictures of a folder without subfolders bring no group of their own.
        if (List->GroupList()->Count() == 0)
            List->GroupList()->Add(QStringLiteral("Klasse 1"));
        for (int i = 0; i < List->PictCount(); ++i) {
            List->GetSelPict(i)->SetPose(Pose(0));
            List->GetSelPict(i)->SetGroup(List->GroupList()->Strings(0));
        }
        Page->SetSelIndex(List->PictCount() - 1);
        QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
    }
    // The containers of a folder, those set aside whole as unplaced included.
    int Containers(const QString& AFolder) const
    {
        return int(QDir(AFolder).entryList({QStringLiteral("*.QBP")}, QDir::Files).size() +
                   QDir(TSelPictList::UnplacedFolder(AFolder)).entryList({QStringLiteral("*.QBP")}, QDir::Files).size());
    }

    QString Camera;
    DlgTest::TShownErrors Errors;
};
}   // namespace

TEST_F(SelectAdd, TheAddDialogOffersFileAndFolderAndForCardJobsTheHotFolder)
{
    bool shown = false;
    WhenModal<TdlgBilderHinzufuegen>([&](TdlgBilderHinzufuegen& D) {
        shown = true;
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Bilder Hinzufügen"));
        EXPECT_TRUE(D.rbDatei->isChecked());
        EXPECT_TRUE(D.rbOrdner->isVisible());
        EXPECT_FALSE(D.rbHotfolder->isVisible());
        EXPECT_FALSE(D.pHotFolder->isVisible());
        EXPECT_EQ(D.height(), 220);
        EXPECT_TRUE(DlgTest::Screenshot(&D, QStringLiteral("BilderHinzufuegen")));
        QTest::mouseClick(D.bCancel, Qt::LeftButton);
    });
    QTest::mouseClick(Page->bSelectOpen, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(List->PictCount(), 0);

    // A password-card job: its pictures come through the hot folder.
    Appl->Project()->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
    const QString hot = Root.filePath(QStringLiteral("Hot/"));
    const QString archive = Root.filePath(QStringLiteral("Archiv/"));
    ASSERT_TRUE(QDir().mkpath(hot));
    ASSERT_TRUE(QDir().mkpath(archive));
    Appl->SettingUserData()->SetBarcodeHotfolder(hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    WhenModal<TdlgBilderHinzufuegen>([&](TdlgBilderHinzufuegen& D) {
        EXPECT_TRUE(D.rbDatei->isChecked());
        EXPECT_TRUE(D.rbHotfolder->isVisible());
        EXPECT_EQ(D.height(), 300);
        EXPECT_FALSE(D.cbHotfolder->isEnabled()) << "the folders belong to the hot-folder choice";
        EXPECT_EQ(D.cbHotfolder->currentText(), hot);
        EXPECT_TRUE(DlgTest::Screenshot(&D, QStringLiteral("BilderHinzufuegen_Barcode")));
        QTest::mouseClick(D.rbHotfolder, Qt::LeftButton);
        EXPECT_TRUE(D.cbArchiv->isEnabled());
        D.OnChooseFolder = [&](const QString& ATitle, const QString&) {
            EXPECT_EQ(ATitle, QStringLiteral("Archiv"));
            return archive;
        };
        QTest::mouseClick(D.bArchiv, Qt::LeftButton);
        QTest::mouseClick(D.bOK, Qt::LeftButton);
    });
    QTest::mouseClick(Page->bSelectOpen, Qt::LeftButton);
    EXPECT_EQ(Appl->SettingUserData()->BarcodeArchiv(), archive);
    TdlgBarcodeHotfolder* hotDlg = dlgBarcodeHotfolder();
    ASSERT_TRUE(hotDlg->isVisible());
    EXPECT_EQ(hotDlg->Hotfolder(), hot);
    EXPECT_TRUE(hotDlg->Archiv().startsWith(archive));
    EXPECT_EQ(hotDlg->pos(), Page->mapToGlobal(QPoint(100, 100)));
    // The page shows what the hot folder brings.
    ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), hot + QStringLiteral("IMG_1.JPG")));
    ASSERT_TRUE(WaitFor([&] { return List->PictCount() == 1 && !QFile::exists(hot + QStringLiteral("IMG_1.JPG")); }));
    ASSERT_TRUE(WaitFor([&] { return Page->SelIndex() == 0; }));
    EXPECT_TRUE(Page->frmCenterBitmapView->isVisible());
    // Binding hides it.
    QString text;
    Answer(text, QStringLiteral("OK"));
    List->GetSelPict(0)->SetPose(nullptr);
    QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
    EXPECT_FALSE(hotDlg->isVisible());
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectAdd, AnAddedFolderComesInNaturalOrderAndItsFirstPictureIsCurrentAtOnce)
{
    for (const TFXThreadMode mode : {TFXThreadMode::tmDefault, TFXThreadMode::tmDisable}) {
        SCOPED_TRACE(mode == TFXThreadMode::tmDisable ? "foreground" : "background");
        SetImportMode(mode);
        const QString sub = mode == TFXThreadMode::tmDisable ? QStringLiteral("vorn/") : QStringLiteral("hinten/");
        for (const char* n : {"b10.jpg", "b9.jpg", "a.JPG", "sub/c1.jpg"}) {
            Sample(sub + QString::fromLatin1(n));
            Companion(sub + QString::fromLatin1(n));
        }
        const QString folder = Camera + sub;
        const int before = List->PictCount();
        AddFolder(folder);
        ASSERT_EQ(List->PictCount(), before + 4);
        EXPECT_EQ(Names().mid(before), (QStringList{"a.JPG", "b9.jpg", "b10.jpg", "c1.jpg"}));
        EXPECT_EQ(List->CurrentIndex(), before);
        EXPECT_EQ(Page->SelIndex(), before);
        EXPECT_EQ(Page->frmCenterBitmapView->ID(), List->GetSelPict(before)->ID());
        if (mode == TFXThreadMode::tmDisable) {
            EXPECT_EQ(List->GetSelPict(before)->SelImportState(), TSelImportState::sisReady) << "read at once";
        } else {
            EXPECT_GT(List->ImportSelPictCount(), 0) << "current while the import runs";
        }
        ASSERT_TRUE(ImportAll());
        EXPECT_EQ(List->GetSelPict(before + 3)->SelImportState(), TSelImportState::sisReady);
    }

    // A cancelled folder choice adds nothing and keeps the current picture.
    Page->SetSelIndex(2);
    AddFolder(QString());
    EXPECT_EQ(List->PictCount(), 8);
    EXPECT_EQ(Page->SelIndex(), 2);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectAdd, FilesAreChosenInTheProgramsFileDialog)
{
    for (const char* n : {"IMG_12.JPG", "IMG_100.JPG", "IMG_9.JPG"}) {
        Sample(QString::fromLatin1(n));
        Companion(QString::fromLatin1(n));
    }
    WhenModal<TdlgBilderHinzufuegen>([](TdlgBilderHinzufuegen& D) { QTest::mouseClick(D.bOK, Qt::LeftButton); });
    WhenModal<TdlgFileDialog>([&](TdlgFileDialog& D) {
        EXPECT_TRUE(D.MultiSelect());
        D.SetPath(Camera);
        QTest::mouseClick(D.bSelectAll, Qt::LeftButton);
        QTest::qWait(150);
        QTest::mouseClick(D.bOK, Qt::LeftButton);
    });
    QTest::mouseClick(Page->bSelectOpen, Qt::LeftButton);
    EXPECT_EQ(Names(), (QStringList{"IMG_9.JPG", "IMG_12.JPG", "IMG_100.JPG"}));
    EXPECT_EQ(Page->SelIndex(), 0);
    ASSERT_TRUE(ImportAll());
    EXPECT_TRUE(Errors.Shown.empty());
}

// Camera pictures whose embedded colour profile is cut off or is no profile
// at all: their pixels are sound, so they come in (in the colour space of
// their Exif data) without a box per picture interrupting the adding. The
// photographer reads in German which file and why, with the library's words
// in brackets, once for the adding: in the foreground in the adding's error
// list, in the background in one list when the import is through, and from
// the hot folder in one list at the first such shot of the watching.
TEST_F(SelectAdd, ADamagedColourProfileIsNamedOnceForTheAddingNotInABoxPerPicture)
{
    QStringList boxes;
    TQLGuiApplication::SetOnException([&](const QString& AMessage) { boxes << AMessage; });
    struct TRestore {
        ~TRestore() { TQLGuiApplication::SetOnException({}); }
    } restore;
    QFile sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray jpeg = sample.readAll();
    // the profile in one APP2 segment right after the start of the picture
    const auto withProfile = [&](const QByteArray& AProfile) {
        const QByteArray body = QByteArray("ICC_PROFILE\0", 12) + char(1) + char(1) + AProfile;
        const int length = int(body.size()) + 2;
        return jpeg.left(2) + QByteArray("\xFF\xE2") + char(length >> 8) + char(length & 0xFF) + body + jpeg.mid(2);
    };
    const QByteArray good = FxTest::SrgbProfile("Kamera sRGB");
    QByteArray foreign(400, 'x');   // its size is right, its signature is not
    foreign[0] = 0, foreign[1] = 0, foreign[2] = char(400 >> 8), foreign[3] = char(400 & 0xFF);
    const struct {
        const char* Name;
        QByteArray Profile;
        const char* Library;   // the library's words, empty for a sound picture
    } files[] = {{"IMG_0001.JPG", good.left(good.size() / 2), "truncated"},
                 {"IMG_0002.JPG", foreign, "signature"},
                 {"IMG_0003.JPG", good, ""}};
    const QString hot = Root.filePath(QStringLiteral("Hotfolder/"));
    ASSERT_TRUE(QDir().mkpath(hot));

    enum class TRoad { rForeground, rBackground, rHotfolder };
    const struct {
        const char* Name;
        TRoad Road;
        int Named;   // the damaged pictures the list names
    } roads[] = {{"foreground", TRoad::rForeground, 2},
                 {"background", TRoad::rBackground, 2},
                 // once for the watching: at its first such shot
                 {"hot folder", TRoad::rHotfolder, 1}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        SetImportMode(road.Road == TRoad::rForeground ? TFXThreadMode::tmDisable : TFXThreadMode::tmDefault);
        const QString folder = road.Road == TRoad::rHotfolder ? hot : Camera + QString::fromLatin1(road.Name) + u'/';
        const QString written = road.Road == TRoad::rHotfolder ? Camera + QStringLiteral("hot/") : folder;
        ASSERT_TRUE(QDir().mkpath(written));
        for (const auto& f : files)
            ASSERT_TRUE(FxTest::WriteFile(written + QLatin1String(f.Name), withProfile(f.Profile)));
        int lists = 0;
        QStringList listed;
        // Every list that comes while the road runs.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TdlgErrorList*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            ++lists;
            listed << d->Lines();
            if (lists == 1 && road.Road == TRoad::rForeground) {
                EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("SelectAdd_DamagedColourProfiles")));
            }
            d->reject();
        });
        poll.start(10);
        const int before = List->PictCount();
        if (road.Road == TRoad::rHotfolder) {
            Appl->SettingUserData()->SetBarcodeHotfolder(hot);
            Appl->SettingUserData()->SetBarcodeArchiv(QString());
            Page->StartHotfolder();
            dlgBarcodeHotfolder()->RewriteMs = 200;
            for (const auto& f : files) {
                ASSERT_TRUE(QFile::rename(written + QLatin1String(f.Name), hot + QLatin1String(f.Name)));
                ASSERT_TRUE(WaitFor([&] { return !QFile::exists(hot + QLatin1String(f.Name)); }));
            }
            HideBarcodeHotfolder();
            dlgBarcodeHotfolder()->RewriteMs = 1500;
        } else {
            AddFolder(folder);
            ASSERT_TRUE(ImportAll());
        }
        // A list that would come late comes now.
        QTest::qWait(300);
        ASSERT_EQ(List->PictCount(), before + 3);
        for (int i = before; i < before + 3; ++i)
            EXPECT_EQ(List->GetSelPict(i)->SelImportState(), TSelImportState::sisReady) << i;
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        EXPECT_EQ(lists, 1) << listed.join(u'\n').toStdString();
        EXPECT_EQ(listed.size(), road.Named) << listed.join(u'\n').toStdString();
        const QString text = listed.join(u'\n');
        for (int n = 0; n < 3; ++n) {
            const auto& f = files[n];
            SCOPED_TRACE(f.Name);
            const QString lead = QStringLiteral("Das eingebettete Farbprofil der Bilddatei \"%1\" ist beschädigt und wird nicht verwendet.")
                                     .arg(folder + QLatin1String(f.Name));
            const qsizetype at = text.indexOf(lead);
            if (!*f.Library || n >= road.Named) {
                EXPECT_LT(at, 0) << text.toStdString();
                continue;
            }
            ASSERT_GE(at, 0) << text.toStdString();
            const QString rest = text.mid(at + lead.size()).section(u'\n', 0, 0);
            EXPECT_TRUE(rest.trimmed().startsWith(u'(') && rest.contains(QLatin1String(f.Library)) && rest.trimmed().endsWith(u')'))
                << rest.toStdString();
        }
    }
}

TEST_F(SelectAdd, BindingWaitsForTheImportAndStopsAtAnUnfinishedPicture)
{
    for (int i = 0; i < 12; ++i)
        Sample(QStringLiteral("IMG_%1.JPG").arg(i + 1, 2, 10, QChar(u'0')));
    AddFolder(Camera);
    ASSERT_EQ(List->PictCount(), 12);
    ASSERT_GT(List->ImportSelPictCount(), 0);
    QString text;
    Answer(text, QStringLiteral("OK"));
    // F12, as the system delivers it through the main window.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(Page, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(Page, &release);
    EXPECT_EQ(text, QStringLiteral("Der hintergrund Prozess zum Einlesen der Originalbilder läuft noch.\r\n"
                                   "Bitte warten Sie bis dieser abgeschlossen ist."));
    EXPECT_EQ(List->PictCount(), 12);
    ASSERT_TRUE(ImportAll());

    // Every picture gets a pose and a group but two: the one without pose
    // and the one marked for editing stop the binding in turn.
    List->GroupList()->Add(QStringLiteral("Klasse 1a"));
    List->GroupList()->Add(QStringLiteral("Klasse 2b"));
    for (int i = 0; i < 12; ++i) {
        List->GetSelPict(i)->SetPose(Pose(0));
        List->GetSelPict(i)->SetGroup(i < 6 ? QStringLiteral("Klasse 1a") : QStringLiteral("Klasse 2b"));
    }
    List->GetSelPict(0)->SetPose(nullptr);   // the group comes from the one after
    List->GetSelPict(7)->SetRetusche(true);  // the group comes from the one before
    List->SetGroupIndex(1);
    struct TCase {
        int Stop;
        const char* Group;
    };
    for (const TCase c : {TCase{0, "Klasse 1a"}, TCase{7, "Klasse 2b"}}) {
        const int group = List->GroupList()->IndexOf(QString::fromLatin1(c.Group));
        ASSERT_GE(group, 0);
        Page->SetSelIndex(5);
        List->SetGroupIndex(-1);
        text.clear();
        Answer(text, QStringLiteral("OK"));
        QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
        EXPECT_EQ(text, QStringLiteral("Bild ohne Pose oder Retusche ausgewählt"));
        EXPECT_EQ(Page->SelIndex(), c.Stop);
        EXPECT_EQ(List->GroupIndex(), group);
        EXPECT_EQ(List->GetBackwardHistory(0), List->GetSelPict(5)->ID()) << "the jump back leads to where it was";
        EXPECT_EQ(List->PictCount(), 12);
        List->GetSelPict(0)->SetPose(Pose(0));
    }

    // Finished: bound into the project, the selection is over.
    List->GetSelPict(7)->SetRetusche(false);
    List->GetSelPict(11)->SetCancel(true);
    const int inProject = Appl->Project()->PictCount();
    QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_EQ(List->State(), TInputState::is_None);
    EXPECT_EQ(Appl->Project()->PictCount(), inProject + 11);
    EXPECT_EQ(Page->SelIndex(), -1);
    EXPECT_FALSE(Page->frmCenterBitmapView->isVisible());
    EXPECT_FALSE(QFile::exists(List->GetPath() + QStringLiteral("Select.dat")));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectAdd, EndPageBindsAndGoesOnAsItsButtonSays)
{
    // Every picture discarded: the bind task empties the list, the project
    // page follows.
    for (int i = 0; i < 3; ++i)
        Sample(QStringLiteral("IMG_%1.JPG").arg(i));
    AddFolder(Camera);
    ASSERT_TRUE(ImportAll());
    for (int i = 0; i < 3; ++i)
        List->GetSelPict(i)->SetCancel(true);
    Page->SetSelIndex(2);
    QApplication::processEvents();
    ASSERT_TRUE(Page->frmRightBitmapView->bInsert->isVisible());
    QTest::mouseClick(Page->frmRightBitmapView->bInsert, Qt::LeftButton);
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_EQ(Form->ViewState(), TViewState::vs_Edit);

    // "Use once more" keeps the pictures; "and open" asks for the next ones.
    Form->SetViewState(TViewState::vs_Input);
    AddFolder(Camera);
    ASSERT_TRUE(ImportAll());
    for (int i = 0; i < List->PictCount(); ++i)
        List->GetSelPict(i)->SetCancel(true);
    bool asked = false;
    WhenModal<TdlgBilderHinzufuegen>([&](TdlgBilderHinzufuegen& D) {
        asked = true;
        QTest::mouseClick(D.bCancel, Qt::LeftButton);
    });
    Page->SetSelIndex(List->PictCount() - 1);
    QApplication::processEvents();
    QTest::mouseClick(Page->frmRightBitmapView->bInsertAndLoad, Qt::LeftButton);
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Form->ViewState(), TViewState::vs_Input);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectAdd, DiscardingAsksFirstAndNoKeepsEverything)
{
    for (int i = 0; i < 4; ++i)
        Sample(QStringLiteral("IMG_%1.JPG").arg(i));
    AddFolder(Camera);
    ASSERT_TRUE(ImportAll());
    List->GetSelPict(1)->SetPose(Pose(0));
    Page->SetSelIndex(2);
    QString text;
    Answer(text, QStringLiteral("Nein"));
    QTest::mouseClick(Page->bSelectAbort, Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("Möchten Sie wirklich alle Eingaben verwerfen?"));
    EXPECT_EQ(List->PictCount(), 4);
    EXPECT_EQ(Page->SelIndex(), 2);
    EXPECT_EQ(List->GetSelPict(1)->Pose(), Pose(0));

    // Yes, while the import still runs: it is stopped, the list emptied.
    Sample(QStringLiteral("IMG_9.JPG"));
    AddFolder(Camera);
    Answer(text, QStringLiteral("Ja"));
    QTest::mouseClick(Page->bSelectAbort, Qt::LeftButton);
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_EQ(List->ImportSelPictCount(), 0);
    EXPECT_EQ(Page->SelIndex(), -1);
    EXPECT_EQ(Page->BitmapCache()->Count(), 0);
    EXPECT_FALSE(Page->frmCenterBitmapView->isVisible());
    EXPECT_FALSE(Page->bSelectAbort->isEnabled());
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectAdd, PartnerPicturesComeByPersonThenPose)
{
    // One person's folder with its pose folders, a second person, and a
    // picture lying in the person's folder itself.
    for (const char* n : {"P1/Sport/s1.jpg", "P1/Gruppe/g1.jpg", "P1/motiv/m1.jpeg", "P1/Portrait/p2.jpg",
                          "P1/Portrait/p1.jpg", "P2/Portrait/q1.jpg", "P1/x.jpg"})
        Sample(QStringLiteral("Vesk/") + QString::fromLatin1(n));
    TVeskImportData data;
    data.SourceList().Add(Camera + QStringLiteral("Vesk/P1/daten.json"));
    data.SourceList().Add(Camera + QStringLiteral("Vesk/P2/daten.json"));
    Page->VeskImport(&data);
    EXPECT_EQ(Names(), (QStringList{"x.jpg", "p1.jpg", "p2.jpg", "m1.jpeg", "s1.jpg", "g1.jpg", "q1.jpg"}));
    EXPECT_EQ(Page->SelIndex(), 0);
    ASSERT_TRUE(ImportAll());
}

TEST(SelectAddOrder, NamesSortNaturally)
{
    // By the name alone, whatever the folder; numbers by their value.
    QStringList files{"/k/b10.jpg", "/k/b9.jpg", "/z/a/a.jpg", "/k/img_0100.jpg", "/k/img_12.jpg", "/a/img_12.jpg"};
    TfrmSelect::SortFileNamesNatural(files);
    EXPECT_EQ(files, (QStringList{"/z/a/a.jpg", "/k/b9.jpg", "/k/b10.jpg", "/k/img_12.jpg", "/a/img_12.jpg",
                                  "/k/img_0100.jpg"}));
}

TEST(SelectAddOrder, PartnerOrderIsTotalAcrossFolderDepths)
{
    struct TCase {
        const char* Folder;
        const char* Key;
    } const keys[] = {{"Portrait", "000_Portrait"}, {"PORTRAIT", "000_PORTRAIT"}, {"motiv", "001_motiv"},
                      {"Gruppe", "XXX_Gruppe"},     {"Sport", "Sport"},           {"Gruppen", "Gruppen"}};
    for (const TCase& c : keys)
        EXPECT_EQ(TfrmSelect::PoseFolderSortKey(QString::fromLatin1(c.Folder)), QString::fromLatin1(c.Key));

    // Within a person: Portrait, Motiv, the other poses, Gruppe last.
    QStringList person{"/v/P/Sport/1.jpg", "/v/P/Gruppe/1.jpg", "/v/P/motiv/1.jpg", "/v/P/Portrait/1.jpg"};
    TfrmSelect::SortVeskImportFiles(person);
    EXPECT_EQ(person, (QStringList{"/v/P/Portrait/1.jpg", "/v/P/motiv/1.jpg", "/v/P/Sport/1.jpg", "/v/P/Gruppe/1.jpg"}));

    // Folders at different depths: the order must stay a strict weak order,
    // or sorting is undefined.
    const QStringList mixed{"/v/A/Portrait/1.jpg", "/v/A/1.jpg",          "/v/a/Gruppe/2.jpg",  "/v/A/Gruppe/1.jpg",
                            "/v/B/x/Motiv/1.jpg",  "/v/B/x/1.jpg",        "/v/B/Portrait.jpg",  "/v/B/x/Portrait/9.jpg",
                            "/v/1.jpg",            "/v/A/Sport/Gruppe/1.jpg", "/v/A/sport/1.jpg", "/v/A/Portrait/1.JPG"};
    const auto less = TfrmSelect::VeskImportFileLess;
    for (const QString& a : mixed) {
        EXPECT_FALSE(less(a, a)) << a.toStdString();
        for (const QString& b : mixed) {
            EXPECT_FALSE(less(a, b) && less(b, a)) << a.toStdString() << " " << b.toStdString();
            const bool equalAB = !less(a, b) && !less(b, a);
            for (const QString& c : mixed) {
                EXPECT_TRUE(!(less(a, b) && less(b, c)) || less(a, c))
                    << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                const bool equalBC = !less(b, c) && !less(c, b);
                EXPECT_TRUE(!(equalAB && equalBC) || (!less(a, c) && !less(c, a)))
                    << "equivalence " << a.toStdString() << " " << c.toStdString();
            }
        }
    }
    // Equal keys keep their order.
    QStringList same{"/v/A/Portrait/1.JPG", "/v/a/portrait/1.jpg"};
    TfrmSelect::SortVeskImportFiles(same);
    EXPECT_EQ(same, (QStringList{"/v/A/Portrait/1.JPG", "/v/a/portrait/1.jpg"}));
}

TEST_F(SelectAdd, PoseKeysKeepTheirPosesWhenThePosesAreReadAnew)
{
    // A few poses, so that poses read anew are not where the old ones were.
    for (const char* name : {"Portrait", "Gruppe", "Ganzkörper"})
        List->PoseList()->Add(QString::fromUtf8(name), false)->SetActive(true);
    List->WriteBaseData(Appl->Project()->FilePath());
    for (const char* n : {"a.jpg", "b.jpg"})
        Sample(QString::fromLatin1(n));
    AddFolder(Camera);
    ASSERT_TRUE(ImportAll());
    ASSERT_EQ(List->PictCount(), 2);
    const QString hot = Root.filePath(QStringLiteral("Hotfolder/"));
    ASSERT_TRUE(QDir().mkpath(hot));
    Appl->SettingUserData()->SetBarcodeHotfolder(hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    // Both read the selection's poses from the project again.
    const struct {
        const char* Name;
        std::function<void()> Reread;
    } cases[] = {
        {"a second add, cancelled", [&] { AddFolder(QString()); }},
        {"the hot folder started", [&] { Page->StartHotfolder(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QApplication::processEvents();
        ASSERT_GT(Page->tcPose->count(), 1);
        const QString first = Page->tcPose->tabText(1);
        c.Reread();
        QApplication::processEvents();
        Page->SetSelIndex(0);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::sendEvent(Page, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::sendEvent(Page, &release);
        QApplication::processEvents();
        TSelPict* p = List->GetSelPict(0);
        ASSERT_NE(p->Pose(), nullptr) << "the key discarded the picture";
        EXPECT_EQ(p->Pose()->Name(), first);
        EXPECT_EQ(p->PoseName(), first);
        HideBarcodeHotfolder();
    }
    EXPECT_EQ(List->PictCount(), 2);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectAdd, PosesGivenDuringALongImportAreInTheAutomaticSave)
{
    SetImportMode(TFXThreadMode::tmDefault);
    // One worker: the import runs for a while behind the photographer.
    const_cast<TFXThreadRec&>(Appl->SettingUserData()->Task(TFXTaskType::ttImport)).Count = 1;
    for (int i = 1; i <= 40; ++i)
        Sample(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')));
    AddFolder(Camera);
    ASSERT_EQ(List->PictCount(), 40);
    QApplication::processEvents();
    ASSERT_GT(Page->tcPose->count(), 1);
    const QString first = Page->tcPose->tabText(1);
    Page->SetSelIndex(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(Page, &press);
    ASSERT_EQ(List->GetSelPict(0)->PoseName(), first);
    // What the two-minute timer does.
    const int32_t saves = Appl->DevelopAutoSaveCount();
    Appl->AutoSave();
    ASSERT_TRUE(List->ImportSelPictInProcess()) << "the import ended before the save; the case shows nothing";
    EXPECT_EQ(Appl->DevelopAutoSaveCount(), saves + 1);
    // What a restart after a power cut reads.
    TInputList saved;
    saved.Init();
    saved.ReadFromFile(List->FileName(), 4096);
    ASSERT_EQ(saved.PictCount(), 40);
    EXPECT_EQ(saved.GetSelPict(0)->PoseName(), first);
    ASSERT_TRUE(ImportAll());
    EXPECT_TRUE(Errors.Shown.empty());
}

// After a start on an unreadable "Select.dat", the pictures it names stay
// through every next step: the hot folder's start, an add that finds no
// picture, and an add of two pictures with their binding. The unread file
// gives way only to a new selection, and then is kept.
TEST_F(SelectAdd, ThePicturesOfAnUnreadSelectionOutliveEveryNextStep)
{
    const QString nr = Appl->Project()->Nr();
    const QString select = List->GetPath();
    const QString file = select + QStringLiteral("Select.dat");
    const QByteArray zeros(400, '\0');
    QString shown;
    ASSERT_NO_FATAL_FAILURE(StartAgain(
        [&] {
            for (int i = 1; i <= 6; ++i)
                ASSERT_TRUE(FxTest::WriteFile(select + QStringLiteral("%1.QBP").arg(i, 4, 10, QChar(u'0')), "container"));
            ASSERT_TRUE(FxTest::WriteFile(file, zeros));
        },
        shown));
    EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
    ASSERT_EQ(Containers(select), 6);
    // The photographer opens the project and goes to the selection.
    Appl->Project()->Open(nr);
    List->NewProject(nr);
    Form->SetViewState(TViewState::vs_Input);
    QApplication::processEvents();

    const QString hot = Root.filePath(QStringLiteral("Hot/"));
    ASSERT_TRUE(QDir().mkpath(hot));
    Appl->SettingUserData()->SetBarcodeHotfolder(hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Page->StartHotfolder();
    ASSERT_TRUE(dlgBarcodeHotfolder()->isVisible());
    HideBarcodeHotfolder();
    EXPECT_EQ(Containers(select), 6);
    EXPECT_EQ(FxTest::ReadFile(file), zeros);

    AddFolder(Camera);
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_EQ(Containers(select), 6);
    EXPECT_EQ(FxTest::ReadFile(file), zeros);

    Sample(QStringLiteral("IMG_1.JPG"));
    Sample(QStringLiteral("IMG_2.JPG"));
    AddFolder(Camera);
    ASSERT_TRUE(ImportAll());
    ASSERT_EQ(List->PictCount(), 2);
    EXPECT_EQ(Containers(select), 8);
    EXPECT_EQ(FxTest::ReadFile(file + QStringLiteral(".defekt")), zeros);
    BindAll();
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_EQ(Appl->Project()->PictCount(), 2);
    EXPECT_EQ(Containers(select), 6);
    EXPECT_EQ(FxTest::ReadFile(file + QStringLiteral(".defekt")), zeros);
    EXPECT_TRUE(Errors.Shown.empty());
}

// A failed save left ".bak01"; three more pictures came, then the file was
// torn. The start goes on from the backup and says that the three stand in
// no list; the binding that follows keeps them.
TEST_F(SelectAdd, PicturesAddedAfterTheBackupOutliveTheBinding)
{
    for (int i = 1; i <= 2; ++i)
        Sample(QStringLiteral("eins/IMG_%1.JPG").arg(i));
    AddFolder(Camera + QStringLiteral("eins"));
    ASSERT_TRUE(ImportAll());
    const QString select = List->GetPath();
    const QString file = select + QStringLiteral("Select.dat");
    List->ResetSelectFile();
    // What a save that failed after its backup leaves: the older file under
    // the backup's name.
    ASSERT_TRUE(QFile::copy(file, file + QStringLiteral(".bak01")));
    for (int i = 3; i <= 5; ++i)
        Sample(QStringLiteral("zwei/IMG_%1.JPG").arg(i));
    AddFolder(Camera + QStringLiteral("zwei"));
    ASSERT_TRUE(ImportAll());
    ASSERT_EQ(List->PictCount(), 5);
    List->ResetSelectFile();
    ASSERT_EQ(Containers(select), 5);

    QString shown;
    ASSERT_NO_FATAL_FAILURE(StartAgain(
        [&] {
            const QByteArray whole = FxTest::ReadFile(file);
            ASSERT_TRUE(FxTest::WriteFile(file, whole.left(whole.size() / 2)));
        },
        shown));
    EXPECT_TRUE(shown.contains(file + QStringLiteral(".bak01"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("3 Bilddateien"))) << shown.toStdString();
    ASSERT_EQ(List->PictCount(), 2);
    ASSERT_EQ(Form->ViewState(), TViewState::vs_Input);
    BindAll();
    EXPECT_EQ(List->PictCount(), 0);
    EXPECT_EQ(Appl->Project()->PictCount(), 2);
    EXPECT_EQ(Containers(select), 3);
    EXPECT_TRUE(Errors.Shown.empty());
}
