// Card work on the selection page while pictures keep arriving: a folder
// added with cards among its pictures, read by the real background import,
// a card dropped into the real hot folder meanwhile, and the card menu of
// the page's picture used before the import has read every picture. Each
// picture must end up with the child whose card it follows.
#include "App/Main_Select.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/BilderHinzufuegenDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/QRCodeEditDLG.h"
#include "DLG/SelectBarcodeIdDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Frame/SelBitmapViewFRM.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/CardImages.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using SelConst::TSelImportState;
using SelConst::TViewState;

namespace {
using DlgTest::WhenModal;
using SelectTest::WaitFor;

const QString Child1 = QStringLiteral("123456780001");
const QString Child2 = QStringLiteral("123456780002");
const QString School = QStringLiteral("123456780003");
const QString NonPayer = QStringLiteral("123456780004");

class SelectCards : public SelectTest::TSelectPageTest {
protected:
    void SetUp() override
    {
        TSelectPageTest::SetUp();
        if (!SetUpDone())
            return;
        FX_REQUIRE_TOOL("convert");
        FX_REQUIRE_TOOL("zint");
        FX_REQUIRE_TOOL("qrencode");
        Appl->Project()->New();
        List->NewProject(Appl->Project()->Nr());
        Form->SetViewState(TViewState::vs_Input);
        QApplication::processEvents();
        Camera = Root.filePath(QStringLiteral("Kamera/"));
        ASSERT_TRUE(QDir().mkpath(Camera));
        View = Page->frmCenterBitmapView;
        const_cast<TFXThreadRec&>(Appl->SettingUserData()->Task(TFXTaskType::ttImport)).Mode = TFXThreadMode::tmDefault;
    }
    void TearDown() override
    {
        HideBarcodeHotfolder();
        TSelectPageTest::TearDown();
    }
    void Kind(TOrderKind AKind)
    {
        Appl->Project()->SetOrderKind(AKind);
        List->SetOrderKind(AKind);
    }
    // A Codabar job: the children's cards carry the code after the job's id.
    void CodabarJob()
    {
        Kind(TOrderKind::okStandard);
        const auto xml = XMLFXBarcodeProjectV2::GetFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(
            QStringLiteral("<FXBarcodeProject><PrjID>12345678</PrjID><GroupList>"
                           "<Group><Bezeichnung>Klasse 1a</Bezeichnung><PersonList>"
                           "<Person><PerID>123456780001</PerID><Name>Eins</Name></Person>"
                           "<Person><PerID>123456780004</PerID><Name>Vier</Name><Nichtzahler>true</Nichtzahler></Person>"
                           "</PersonList></Group>"
                           "<Group><Bezeichnung>Klasse 2b</Bezeichnung><PersonList>"
                           "<Person><PerID>123456780002</PerID><Name>Zwei</Name></Person>"
                           "<Person><PerID>123456780003</PerID><Typ>5</Typ><Name>Sekretariat</Name></Person>"
                           "</PersonList></Group></GroupList></FXBarcodeProject>")));
        Appl->Project()->SetBarcodeProject(&xml);
        ASSERT_TRUE(Appl->Project()->IsBarcodePrj());
    }
    // The photograph of a child's Codabar card (made once per code).
    QString CodabarCard(const QString& ACode)
    {
        if (!Made.contains(ACode)) {
            // The check character at 14 belongs to no code.
            const QString text = u'A' + ACode + QStringLiteral("7A");
            Made[ACode] = Cards.Photo({Cards.Zint(text, 2, ACode + QStringLiteral(".png"))}, {}, ACode + QStringLiteral(".jpg"));
        }
        return Made[ACode];
    }
    QString QRCard(const QString& AText)
    {
        if (!Made.contains(AText)) {
            const QString name = QString(AText).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("_"));
            Made[AText] = Cards.Photo({Cards.QREncode(AText, 8, name + QStringLiteral(".png"))}, {}, name + QStringLiteral(".jpg"));
        }
        return Made[AText];
    }
    // A camera picture of the card photographs' size, so that the import
    // takes a while over it.
    QString Plain()
    {
        if (!Made.contains(QString()))
            Made[QString()] = Cards.Photo({}, {}, QStringLiteral("plain.jpg"));
        return Made[QString()];
    }
    // ACount pictures IMG_0001.JPG... in "Kamera", AAt[i] at index i, else
    // APlain.
    void Folder(int ACount, const QMap<int, QString>& AAt, const QString& APlain)
    {
        for (int i = 0; i < ACount; ++i)
            ASSERT_TRUE(QFile::copy(AAt.value(i, APlain), Camera + QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'))));
    }
    // "Bilder hinzufügen", "Ordner": the camera folder.
    void AddFolder()
    {
        Page->OnChooseFolder = [this](const QString&) { return Camera; };
        WhenModal<TdlgBilderHinzufuegen>([](TdlgBilderHinzufuegen& D) {
            QTest::mouseClick(D.rbOrdner, Qt::LeftButton);
            QTest::mouseClick(D.bOK, Qt::LeftButton);
        });
        QTest::mouseClick(Page->bSelectOpen, Qt::LeftButton);
    }
    // One worker: the import runs behind the photographer for a while.
    void OneWorker() { const_cast<TFXThreadRec&>(Appl->SettingUserData()->Task(TFXTaskType::ttImport)).Count = 1; }
    bool Read(int AIndex) const
    {
        return AIndex < List->PictCount() && List->GetSelPict(AIndex)->SelImportState() == TSelImportState::sisReady;
    }
    bool ImportEnded()
    {
        return WaitFor([&] { return List->ImportSelPictCount() == 0 && !List->ImportSelPictInProcess(); });
    }
    // The picture at AIndex on the page, its card menu opened and AItem chosen.
    void CardMenu(int AIndex, QAction* TSelBitmapViewFrame::*AItem)
    {
        Page->SetSelIndex(AIndex);
        QApplication::processEvents();
        ASSERT_EQ(View->ID(), List->GetSelPict(AIndex)->ID());
        emit View->PopupMenu1->aboutToShow();
        QAction* item = View->*AItem;
        ASSERT_TRUE(item->isVisible()) << item->text().toStdString();
        item->trigger();
    }
    // "QR-Code bearbeiten" on the picture at AIndex, ACode typed.
    void TypeCode(int AIndex, const QString& ACode)
    {
        WhenModal<TdlgQRCodeEdit>([ACode](TdlgQRCodeEdit& D) {
            D.cxTextEdit1->setText(ACode);
            QTest::mouseClick(D.bOK, Qt::LeftButton);
        });
        ASSERT_NO_FATAL_FAILURE(CardMenu(AIndex, &TSelBitmapViewFrame::QRCodeBearbeiten));
    }
    // "Datensatz zuweisen" on the picture at AIndex, the child ACode chosen.
    void AssignChild(int AIndex, const QString& ACode)
    {
        WhenModal<TdlgSelectBarcodeID>([ACode](TdlgSelectBarcodeID& D) {
            QTreeWidget* tree = D.cxTreeList1;
            for (int g = 0; g < tree->topLevelItemCount(); ++g)
                for (int p = 0; p < tree->topLevelItem(g)->childCount(); ++p)
                    if (tree->topLevelItem(g)->child(p)->text(1) == ACode)
                        tree->setCurrentItem(tree->topLevelItem(g)->child(p));
            QTest::mouseClick(D.bOK, Qt::LeftButton);
        });
        ASSERT_NO_FATAL_FAILURE(CardMenu(AIndex, &TSelBitmapViewFrame::DatensatzZuweisen));
    }
    // To "Kontrolle" and back by the main window's tabs: the page's refresh
    // starts an import run whose end links the whole list.
    void BackFromCheck()
    {
        QTest::mouseClick(Form->tsMain, Qt::LeftButton, {}, Form->tsMain->tabRect(1).center());
        ASSERT_EQ(Form->ViewState(), TViewState::vs_Edit);
        QTest::mouseClick(Form->tsMain, Qt::LeftButton, {}, Form->tsMain->tabRect(0).center());
        ASSERT_EQ(Form->ViewState(), TViewState::vs_Input);
        ASSERT_TRUE(ImportEnded());
    }
    // The program ends as the photographer ends it and starts again on the
    // same data folder, the selection reopened and read.
    void Restart()
    {
        HideBarcodeHotfolder();
        const int count = List->PictCount();
        Form->close();
        Form.reset();
        FxTest::LeaveDemoFolder(Appl);
        List = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartProgram(Root.path()));
        ASSERT_NO_FATAL_FAILURE(ShowMainWindow(count));
        ASSERT_TRUE(ImportEnded());
    }
    // The program's start on the data folder ARoot...
    void StartProgram(const QString& ARoot)
    {
        qputenv("FOTAVEX_ROOT", ARoot.toUtf8());
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        List = Appl->InputList();
    }
    // ...and its main window, which reopens the selection of ACount pictures.
    void ShowMainWindow(int ACount)
    {
        Form = std::make_unique<TForm1>();
        Form->resize(1280, 860);
        Form->show();
        ASSERT_TRUE(WaitFor([&] { return Form->ViewState() == TViewState::vs_Input && List->PictCount() == ACount; }))
            << List->PictCount() << " pictures reopened";
        Page = dynamic_cast<TfrmSelect*>(Form->Page(TViewState::vs_Input));
        ASSERT_NE(Page, nullptr);
        View = Page->frmCenterBitmapView;
    }
    // Per picture: "C" + code for a card, the code for a link, "-" for none.
    QStringList Codes() const
    {
        QStringList out;
        for (int i = 0; i < List->PictCount(); ++i) {
            const TSelPict* p = List->GetSelPict(i);
            if (p->BarcodeState() == TBarcodeState::bcsBarcode)
                out << u'C' + p->BarcodeID();
            else if (p->BarcodeState() == TBarcodeState::bcsLink && !p->BarcodeID().isEmpty())
                out << p->BarcodeID();
            else
                out << QStringLiteral("-");
        }
        return out;
    }
    static QStringList Run(const QString& ACode, int ACount) { return QStringList(ACount, ACode); }
    static std::string Text(const QStringList& AList) { return AList.join(u' ').toStdString(); }
    std::string Names() const
    {
        QStringList names;
        for (int i = 0; i < List->PictCount(); ++i)
            names << QFileInfo(List->GetSelPict(i)->OriginalFileName()).fileName();
        return Text(names);
    }

    // The hot folder watched, without archive.
    void WatchHotfolder()
    {
        Hot = Root.filePath(QStringLiteral("Hotfolder/"));
        ASSERT_TRUE(QDir().mkpath(Hot));
        Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
        Appl->SettingUserData()->SetBarcodeArchiv(QString());
        // The files here are whole when they appear, and written once.
        dlgBarcodeHotfolder()->SettleMs = 300;
        dlgBarcodeHotfolder()->RewriteMs = 300;
        Page->StartHotfolder();
        ASSERT_TRUE(dlgBarcodeHotfolder()->isVisible());
    }
    // AFile lands whole in the hot folder; true once its picture is in.
    bool HotDrop(const QString& AFile)
    {
        const int before = List->PictCount();
        const QString name = Hot + QStringLiteral("IMG_%1.JPG").arg(9001 + before);
        if (!QFile::copy(AFile, name + u'~') || !QFile::rename(name + u'~', name))
            return false;
        return WaitFor([&] { return List->PictCount() == before + 1 && !QFile::exists(name); });
    }

    // One power cut per case: the case's work runs in a child run of the
    // test ATest, which is killed once the work is done (and, with Save,
    // "Select.dat" saved as the timer saves it); then the program starts on
    // the child's data folder, reads the selection, and the codes are
    // compared.
    struct TCut {
        const char* Name;
        std::function<void()> Work;
        int Unread;   // a card not read when the power fails; -1 for none
        bool Save;
        QStringList Want;
    };
    void PowerCuts(const char* ATest, const std::vector<TCut>& ACases)
    {
        const char* const childVar = "FX_CARDS_POWER_CUT";
        if (const QString child = qEnvironmentVariable(childVar); !child.isEmpty()) {
            // The child: the work, the save, then nothing until the kill.
            // The note naming its data folder appears whole or not at all.
            const TCut& c = ACases[size_t(child.section(u'|', 0, 0).toInt())];
            ASSERT_NO_FATAL_FAILURE(c.Work());
            if (c.Unread >= 0) {
                ASSERT_EQ(List->GetSelPict(c.Unread)->SelImportState(), TSelImportState::sisNone)
                    << "the next card was read before the save";
            }
            if (c.Save) {
                Appl->Project()->AutoSave();
                List->ResetSelectFile();
            }
            QSaveFile note(child.section(u'|', 1));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write(Root.path().toUtf8());
            ASSERT_TRUE(note.commit());
            for (;;)
                QThread::sleep(1);
        }

        // The parent starts the program anew for every case.
        List->AbortImportSelPict();
        Form.reset();
        FxTest::LeaveDemoFolder(Appl);
        List = nullptr;
        for (size_t i = 0; i < ACases.size(); ++i) {
            const TCut& c = ACases[i];
            SCOPED_TRACE(c.Name);
            const QString note = Root.filePath(QStringLiteral("child-%1").arg(i));
            // Everything the child makes lies in here and goes with it: a
            // killed child removes nothing. Short, for the program's socket name.
            QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/c-XXXXXX"));
            ASSERT_TRUE(temp.isValid());
            const QString childTemp = temp.path();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(childVar), QStringLiteral("%1|%2").arg(i).arg(note));
            env.insert(QStringLiteral("TMPDIR"), childTemp);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=SelectCards.") + QString::fromLatin1(ATest)});
            ASSERT_TRUE(child.waitForStarted(10000));
            WaitFor([&] { return QFile::exists(note) || child.state() == QProcess::NotRunning; }, 240000);
            child.kill();   // SIGKILL: nothing of the program runs after it
            child.waitForFinished(10000);
            QFile n(note);
            ASSERT_TRUE(n.open(QIODevice::ReadOnly)) << "the child did not get to the save:\n" << child.readAll().toStdString();
            const QString childRoot = QString::fromUtf8(n.readAll());
            ASSERT_TRUE(childRoot.startsWith(childTemp + u'/') && QFileInfo::exists(childRoot + QStringLiteral("/Kamera")))
                << childRoot.toStdString();

            // The program's own start on the child's data folder.
            ASSERT_NO_FATAL_FAILURE(StartProgram(childRoot));
            {
                TInputList saved;
                saved.Init();
                saved.ReadFromFile(List->FileName(), 4096);
                ASSERT_EQ(saved.PictCount(), int(c.Want.size()));
                if (c.Unread >= 0) {
                    ASSERT_NE(saved.GetSelPict(c.Unread)->SelImportState(), TSelImportState::sisReady)
                        << "the next card was read before the kill";
                }
            }
            ASSERT_NO_FATAL_FAILURE(ShowMainWindow(int(c.Want.size())));
            ASSERT_TRUE(WaitFor([&] { return Read(int(c.Want.size()) - 1); }, 240000));
            ASSERT_TRUE(ImportEnded());
            EXPECT_EQ(Text(Codes()), Text(c.Want));
            Form.reset();
            FxTest::LeaveDemoFolder(Appl);
            List = nullptr;
        }
        EXPECT_TRUE(Errors.Shown.empty());
    }

    QString Camera;
    QString Hot;
    TSelBitmapViewFrame* View = nullptr;
    FxTest::TCardMaker Cards;
    QMap<QString, QString> Made;
    DlgTest::TShownErrors Errors;
};
}   // namespace

TEST_F(SelectCards, AHotFolderCardWaitsUntilTheAddedFolderIsIn)
{
    CodabarJob();
    const QString hot = Root.filePath(QStringLiteral("Hotfolder/"));
    ASSERT_TRUE(QDir().mkpath(hot));
    Appl->SettingUserData()->SetBarcodeHotfolder(hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Page->StartHotfolder();
    ASSERT_TRUE(dlgBarcodeHotfolder()->isVisible());
    const QString sample = FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg");
    ASSERT_NO_FATAL_FAILURE(Folder(150, {{0, CodabarCard(Child1)}}, sample));
    const QString card2 = CodabarCard(Child2);

    // Child 2's card comes to the hot folder while the folder's pictures
    // are still going into the selection, and the add takes its time.
    bool dropped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dropped || List->PictCount() < 30 || !QApplication::activeModalWidget())
            return;
        dropped = true;
        EXPECT_TRUE(QFile::copy(card2, hot + QStringLiteral("IMG_9001.JPG~")));
        EXPECT_TRUE(QFile::rename(hot + QStringLiteral("IMG_9001.JPG~"), hot + QStringLiteral("IMG_9001.JPG")));
        QTest::qWait(600);
    });
    watch.start(5);
    AddFolder();
    watch.stop();
    ASSERT_TRUE(dropped) << "the add was over before the card came";
    ASSERT_TRUE(WaitFor([&] { return List->PictCount() == 151 && !QFile::exists(hot + QStringLiteral("IMG_9001.JPG")); }));
    ASSERT_TRUE(ImportEnded());

    // The folder stays one run under its own card; child 2's card follows it.
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names << QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
    names << QStringLiteral("IMG_9001.JPG");
    EXPECT_EQ(Names(), Text(names));
    EXPECT_EQ(Text(Codes()), Text(QStringList{u'C' + Child1} + Run(Child1, 149) + QStringList{u'C' + Child2}));
    int elsewhere = 0;
    for (int i = 0; i < 150; ++i)
        elsewhere += List->GetSelPict(i)->Group() != QStringLiteral("Klasse 1a");
    EXPECT_EQ(elsewhere, 0) << "pictures of the folder in another child's group";
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectCards, ACodeTypedDuringTheImportReachesOnlyToTheNextCardRead)
{
    Kind(TOrderKind::okKennwortkarteVesk);
    OneWorker();
    ASSERT_NO_FATAL_FAILURE(Folder(30, {{0, QRCard(QStringLiteral("P-0001"))}, {24, QRCard(QStringLiteral("P-0025"))}}, Plain()));
    AddFolder();
    ASSERT_EQ(List->PictCount(), 30);
    ASSERT_TRUE(WaitFor([&] { return Read(0) && Read(1) && Read(2); }));

    WhenModal<TdlgQRCodeEdit>([](TdlgQRCodeEdit& D) {
        D.cxTextEdit1->setText(QStringLiteral("P-HAND"));
        QTest::mouseClick(D.bOK, Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(CardMenu(2, &TSelBitmapViewFrame::QRCodeBearbeiten));
    ASSERT_EQ(List->GetSelPict(24)->SelImportState(), TSelImportState::sisNone) << "the next card was read before the code";
    ASSERT_TRUE(ImportEnded());

    const QStringList want = QStringList{QStringLiteral("CP-0001"), QStringLiteral("P-0001"), QStringLiteral("CP-HAND")}
                             + Run(QStringLiteral("P-HAND"), 21) + QStringList{QStringLiteral("CP-0025")}
                             + Run(QStringLiteral("P-0025"), 5);
    EXPECT_EQ(Text(Codes()), Text(want));
    EXPECT_TRUE(List->GetSelPict(24)->IsQRCode());
    ASSERT_NE(List->GetSelPict(24)->Pose(), nullptr);
    EXPECT_EQ(List->GetSelPict(24)->Pose()->Name(), QStringLiteral("QRCode"));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectCards, AssignmentsRemovedDuringTheImportStayRemovedUpToTheNextCardRead)
{
    CodabarJob();
    OneWorker();
    ASSERT_NO_FATAL_FAILURE(Folder(26, {{0, CodabarCard(Child1)}, {20, CodabarCard(Child2)}}, Plain()));
    AddFolder();
    ASSERT_EQ(List->PictCount(), 26);
    ASSERT_TRUE(WaitFor([&] { return Read(0) && Read(4) && List->GetSelPict(4)->BarcodeID() == Child1; }));

    ASSERT_NO_FATAL_FAILURE(CardMenu(4, &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufheben));
    for (int i = 17; i <= 20; ++i)
        ASSERT_EQ(List->GetSelPict(i)->SelImportState(), TSelImportState::sisNone) << i << " was read before the removal";
    ASSERT_TRUE(ImportEnded());

    const QStringList want = QStringList{u'C' + Child1} + Run(Child1, 3) + Run(QStringLiteral("-"), 16)
                             + QStringList{u'C' + Child2} + Run(Child2, 5);
    EXPECT_EQ(Text(Codes()), Text(want));
    int grouped = 0;
    for (int i = 4; i < 20; ++i)
        grouped += !List->GetSelPict(i)->Group().isEmpty();
    EXPECT_EQ(grouped, 0) << "removed pictures still in a child's group";
    EXPECT_EQ(List->GetSelPict(21)->Group().toStdString(), "Klasse 2b");
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectCards, ARemovedAssignmentLeavesNothingOfThePerson)
{
    CodabarJob();
    // The school's stamp and signature, then a child who has not paid.
    ASSERT_NO_FATAL_FAILURE(Folder(6, {{0, CodabarCard(School)}, {3, CodabarCard(NonPayer)}}, Plain()));
    AddFolder();
    ASSERT_TRUE(ImportEnded());
    ASSERT_EQ(List->GetSelPict(1)->BarcodeSpecialTyp(), TBarcodeSpecialTyp::bcstSchuldaten);
    ASSERT_EQ(List->GetSelPict(1)->Group(), QStringLiteral("Schuldaten"));
    ASSERT_NE(List->GetSelPict(4)->Pose(), nullptr);
    ASSERT_EQ(List->GetSelPict(4)->Pose()->Name(), QStringLiteral("«NZ»"));

    ASSERT_NO_FATAL_FAILURE(CardMenu(1, &TSelBitmapViewFrame::ZuweisungAufheben));
    ASSERT_NO_FATAL_FAILURE(CardMenu(4, &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufheben));
    for (int i : {1, 4, 5}) {
        const TSelPict* p = List->GetSelPict(i);
        EXPECT_TRUE(p->BarcodeID().isEmpty()) << i;
        EXPECT_TRUE(p->Group().isEmpty()) << i;
        EXPECT_EQ(int(p->BarcodeSpecialTyp()), int(TBarcodeSpecialTyp::bcstNone)) << i;
        EXPECT_EQ(p->Pose(), nullptr) << i;
    }
    // The other picture of the school's card is still school data.
    EXPECT_EQ(List->GetSelPict(2)->BarcodeSpecialTyp(), TBarcodeSpecialTyp::bcstSchuldaten);
    // Binding stops at the removed picture: it is an ordinary picture without pose now.
    EXPECT_EQ(List->CheckOut(), 1);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(SelectCards, HotFolderPicturesOfAPartnerOrderFollowTheirCard)
{
    Kind(TOrderKind::okKennwortkarteVesk);
    ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
    for (const QString& file : {QRCard(QStringLiteral("P-0001")), Plain(), Plain(), QRCard(QStringLiteral("P-0002")), Plain()})
        ASSERT_TRUE(HotDrop(file));

    EXPECT_EQ(Text(Codes()), "CP-0001 P-0001 P-0001 CP-0002 P-0002");
    for (int i : {0, 3}) {
        ASSERT_NE(List->GetSelPict(i)->Pose(), nullptr) << i;
        EXPECT_EQ(List->GetSelPict(i)->Pose()->Name(), QStringLiteral("QRCode")) << i;
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// The camera's counter wraps inside a job: IMG_0001 follows IMG_9999. The
// hot folder takes the files in the order they were written, so the shots
// after the wrap follow the card written before them, whether the files
// waited in the folder before the watching began or landed together.
TEST_F(SelectCards, AfterTheCameraCounterWrapsTheShotsFollowTheCardWrittenBeforeThem)
{
    CodabarJob();
    const QStringList names{QStringLiteral("IMG_9997.JPG"), QStringLiteral("IMG_9998.JPG"), QStringLiteral("IMG_9999.JPG"),
                            QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")};
    const QStringList files{CodabarCard(Child1), Plain(), CodabarCard(Child2), Plain(), Plain()};
    // The files from AFrom to ATo-1 land whole, written a second apart.
    const auto land = [&](int AFrom, int ATo) {
        const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
        for (int i = AFrom; i < ATo; ++i) {
            const QString name = Hot + names[i];
            ASSERT_TRUE(QFile::copy(files[i], name + u'~'));
            QFile f(name + u'~');
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(first.addSecs(i), QFileDevice::FileModificationTime));
            f.close();
            ASSERT_TRUE(QFile::rename(name + u'~', name));
        }
    };
    const struct {
        const char* Name;
        bool Waiting;   // all in the folder before the watching begins
    } cases[] = {{"waiting", true}, {"landing together", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Hot = Root.filePath(QStringLiteral("Hotfolder/"));
        ASSERT_TRUE(QDir().mkpath(Hot));
        if (c.Waiting) {
            ASSERT_NO_FATAL_FAILURE(land(0, 5));
        }
        ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
        if (!c.Waiting) {
            ASSERT_NO_FATAL_FAILURE(land(0, 2));
            ASSERT_TRUE(WaitFor([&] { return List->PictCount() == 2; }));
            ASSERT_NO_FATAL_FAILURE(land(2, 5));
        }
        ASSERT_TRUE(WaitFor([&] { return List->PictCount() == 5 && QDir(Hot).isEmpty(); }));

        EXPECT_EQ(Names(), Text(names));
        EXPECT_EQ(Text(Codes()), Text(QStringList{u'C' + Child1, Child1, u'C' + Child2, Child2, Child2}));
        EXPECT_EQ(List->GetSelPict(4)->Group(), QStringLiteral("Klasse 2b"));
        HideBarcodeHotfolder();
        List->Discard();
        List->SetState(SelConst::TInputState::is_None);
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// A removal ends the code the hot folder carries on, and no later link
// pass brings it back.
TEST_F(SelectCards, ARemovalEndsTheCodeTheHotFolderCarriesOn)
{
    const struct {
        const char* Name;
        std::function<void()> Job;
        std::function<QString()> Card;
        QString Code;
    } cases[] = {
        {"Codabar", [this] { CodabarJob(); }, [this] { return CodabarCard(Child1); }, Child1},
        {"partner",
         [this] {
             Appl->Project()->SetBarcodeProject(nullptr);
             Kind(TOrderKind::okKennwortkarteVesk);
         },
         [this] { return QRCard(QStringLiteral("P-0001")); }, QStringLiteral("P-0001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Job();
        ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
        ASSERT_TRUE(HotDrop(c.Card()));
        ASSERT_TRUE(HotDrop(Plain()));
        ASSERT_EQ(List->GetSelPict(1)->BarcodeID(), c.Code);
        ASSERT_NO_FATAL_FAILURE(CardMenu(1, &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufheben));
        ASSERT_TRUE(HotDrop(Plain()));
        ASSERT_TRUE(HotDrop(Plain()));

        EXPECT_EQ(Text(Codes()), Text(QStringList{u'C' + c.Code} + Run(QStringLiteral("-"), 3)));
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(List->GetSelPict(i)->Group().isEmpty()) << i;

        // Every later pass over the list keeps the code ended: the page's
        // refresh after "Kontrolle", a later add, the next start.
        ASSERT_NO_FATAL_FAILURE(BackFromCheck());
        EXPECT_EQ(Text(Codes()), Text(QStringList{u'C' + c.Code} + Run(QStringLiteral("-"), 3))) << "after \"Kontrolle\"";
        ASSERT_NO_FATAL_FAILURE(Folder(2, {}, Plain()));
        AddFolder();
        ASSERT_TRUE(ImportEnded());
        const std::string want = Text(QStringList{u'C' + c.Code} + Run(QStringLiteral("-"), 5));
        EXPECT_EQ(Text(Codes()), want) << "after an add";
        ASSERT_NO_FATAL_FAILURE(Restart());
        EXPECT_EQ(Text(Codes()), want) << "after a start";
        for (int i = 1; i < List->PictCount(); ++i)
            EXPECT_TRUE(List->GetSelPict(i)->Group().isEmpty()) << i;
        // The photographer discards the selection before the next job.
        List->Discard();
        List->SetState(SelConst::TInputState::is_None);
        ASSERT_TRUE(QDir(Camera).removeRecursively() && QDir().mkpath(Camera));
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// A code typed on the last hot-folder picture (a card the camera blurred)
// is the card of the shots that follow, and every later pass agrees.
TEST_F(SelectCards, ACodeTypedOnTheLastHotFolderPictureReachesTheNextShots)
{
    Kind(TOrderKind::okKennwortkarteVesk);
    ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
    for (const QString& file : {QRCard(QStringLiteral("P-0001")), Plain(), Plain()})
        ASSERT_TRUE(HotDrop(file));
    ASSERT_NO_FATAL_FAILURE(TypeCode(2, QStringLiteral("P-0002")));
    EXPECT_EQ(dlgBarcodeHotfolder()->LastBarcodeID(), QStringLiteral("P-0002"));
    ASSERT_TRUE(HotDrop(Plain()));
    ASSERT_TRUE(HotDrop(Plain()));

    const std::string want = "CP-0001 P-0001 CP-0002 P-0002 P-0002";
    EXPECT_EQ(Text(Codes()), want);
    ASSERT_NO_FATAL_FAILURE(BackFromCheck());
    EXPECT_EQ(Text(Codes()), want);
    EXPECT_TRUE(Errors.Shown.empty());
}

// A removal, then the last picture given to another child: that picture is
// the other child's, and the shots after it belong to nobody (only a card
// starts a child's pictures).
TEST_F(SelectCards, ARemovalThenAnAssignmentOnTheLastPictureKeepsTheNextShotsFree)
{
    const struct {
        const char* Name;
        QAction* TSelBitmapViewFrame::*Removal;
    } cases[] = {{"bis zum nächsten Barcode", &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufheben},
                 {"Zuweisung aufheben", &TSelBitmapViewFrame::ZuweisungAufheben}};
    CodabarJob();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
        ASSERT_TRUE(HotDrop(CodabarCard(Child1)));
        ASSERT_TRUE(HotDrop(Plain()));
        ASSERT_NO_FATAL_FAILURE(CardMenu(1, c.Removal));
        ASSERT_NO_FATAL_FAILURE(AssignChild(1, Child2));
        ASSERT_EQ(List->GetSelPict(1)->Group(), QStringLiteral("Klasse 2b"));
        ASSERT_TRUE(HotDrop(Plain()));
        ASSERT_TRUE(HotDrop(Plain()));

        const std::string want = Text(QStringList{u'C' + Child1, Child2} + Run(QStringLiteral("-"), 2));
        EXPECT_EQ(Text(Codes()), want);
        ASSERT_NO_FATAL_FAILURE(BackFromCheck());
        EXPECT_EQ(Text(Codes()), want);
        for (int i = 2; i < 4; ++i)
            EXPECT_TRUE(List->GetSelPict(i)->Group().isEmpty()) << i;
        HideBarcodeHotfolder();
        // The photographer discards the selection before the next job.
        List->Discard();
        List->SetState(SelConst::TInputState::is_None);
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// An online-shop password-card order has no barcode data: its QR card still
// gives its code to the hot folder's pictures after it, and a binding right
// after takes them with it.
TEST_F(SelectCards, HotFolderPicturesOfAPasswordCardOrderFollowTheirCardIntoTheProject)
{
    Appl->Project()->SetBarcodeProject(nullptr);
    Kind(TOrderKind::okOnlineShopKennwortkarte);
    List->BilduploadPoseList()->GetOrAdd(QStringLiteral("Portrait"));
    ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
    QComboBox* pose = dlgBarcodeHotfolder()->ComboBox1;
    pose->setCurrentIndex(pose->findText(QStringLiteral("Portrait")));
    ASSERT_NE(dlgBarcodeHotfolder()->DefaultPose(), nullptr);
    for (const QString& file : {QRCard(QStringLiteral("https://shop.example/login?token=ABCDE12345")), Plain(), Plain()})
        ASSERT_TRUE(HotDrop(file));
    EXPECT_EQ(Text(Codes()), "CABCDE12345 ABCDE12345 ABCDE12345");

    // Any question or message of the binding is kept and closed.
    QStringList messages;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget())) {
            messages << box->Text();
            box->reject();
        }
    });
    dismiss.start(50);
    QTest::mouseClick(Page->bSelectInsert, Qt::LeftButton);
    dismiss.stop();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_EQ(List->PictCount(), 0) << "not bound";
    TProject* project = Appl->Project();
    QStringList bound;
    for (int i = 0; i < project->PictCount(); ++i)
        if (!project->GetSelPict(i)->IsQRCode())
            bound << project->GetSelPict(i)->BarcodeID();
    EXPECT_EQ(Text(bound), "ABCDE12345 ABCDE12345");
    EXPECT_TRUE(Errors.Shown.empty());
}

// A typed code or a removal given while the next card was still unread,
// "Select.dat" saved, then the power fails: the photographer's work runs in
// a child run of this very test, killed once the file is saved; the program
// then starts on the child's data folder and reads the cards.
TEST_F(SelectCards, CardsAreReadRightAfterAPowerCut)
{
    const auto remove = [this](int AAt) { ASSERT_NO_FATAL_FAILURE(CardMenu(AAt, &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufheben)); };
    PowerCuts("CardsAreReadRightAfterAPowerCut", {
        {"typed QR code",
         [&] {
             Kind(TOrderKind::okKennwortkarteVesk);
             OneWorker();
             ASSERT_NO_FATAL_FAILURE(Folder(30, {{0, QRCard(QStringLiteral("P-0001"))}, {24, QRCard(QStringLiteral("P-0025"))}}, Plain()));
             AddFolder();
             ASSERT_TRUE(WaitFor([&] { return Read(0) && Read(1) && Read(2); }));
             ASSERT_NO_FATAL_FAILURE(TypeCode(2, QStringLiteral("P-HAND")));
         },
         24, true,
         QStringList{QStringLiteral("CP-0001"), QStringLiteral("P-0001"), QStringLiteral("CP-HAND")} + Run(QStringLiteral("P-HAND"), 21)
             + QStringList{QStringLiteral("CP-0025")} + Run(QStringLiteral("P-0025"), 5)},
        {"QR removal",
         [&] {
             Kind(TOrderKind::okKennwortkarteVesk);
             OneWorker();
             ASSERT_NO_FATAL_FAILURE(Folder(26, {{0, QRCard(QStringLiteral("P-0001"))}, {20, QRCard(QStringLiteral("P-0021"))}}, Plain()));
             AddFolder();
             ASSERT_TRUE(WaitFor([&] { return Read(4) && List->GetSelPict(4)->BarcodeID() == QStringLiteral("P-0001"); }));
             ASSERT_NO_FATAL_FAILURE(remove(4));
         },
         20, true,
         QStringList{QStringLiteral("CP-0001")} + Run(QStringLiteral("P-0001"), 3) + Run(QStringLiteral("-"), 16)
             + QStringList{QStringLiteral("CP-0021")} + Run(QStringLiteral("P-0021"), 5)},
        {"Codabar removal",
         [&] {
             CodabarJob();
             OneWorker();
             ASSERT_NO_FATAL_FAILURE(Folder(26, {{0, CodabarCard(Child1)}, {20, CodabarCard(Child2)}}, Plain()));
             AddFolder();
             ASSERT_TRUE(WaitFor([&] { return Read(4) && List->GetSelPict(4)->BarcodeID() == Child1; }));
             ASSERT_NO_FATAL_FAILURE(remove(4));
         },
         20, true, QStringList{u'C' + Child1} + Run(Child1, 3) + Run(QStringLiteral("-"), 16) + QStringList{u'C' + Child2} + Run(Child2, 5)},
        // The shot after a removal in the hot folder stays without a child
        // when the start links the list again.
        {"removal in the hot folder",
         [&] {
             CodabarJob();
             ASSERT_NO_FATAL_FAILURE(WatchHotfolder());
             ASSERT_TRUE(HotDrop(CodabarCard(Child1)));
             ASSERT_TRUE(HotDrop(Plain()));
             ASSERT_NO_FATAL_FAILURE(remove(1));
             ASSERT_TRUE(HotDrop(Plain()));
         },
         -1, true, QStringList{u'C' + Child1} + Run(QStringLiteral("-"), 2)},
    });
}

// Each card command is on the disk when it returns: the power fails right
// after it, before any other save, and the start gives the children the
// photographer gave.
TEST_F(SelectCards, CardCommandsAreOnTheDiskWhenTheyReturn)
{
    const auto read = [this](const std::function<void()>& AJob, const QMap<int, QString>& ACards) {
        AJob();
        ASSERT_NO_FATAL_FAILURE(Folder(4, ACards, Plain()));
        AddFolder();
        ASSERT_TRUE(ImportEnded());
    };
    const auto codabar = [this] { CodabarJob(); };
    const auto partner = [this] { Kind(TOrderKind::okKennwortkarteVesk); };
    PowerCuts("CardCommandsAreOnTheDiskWhenTheyReturn", {
        {"QR-Code bearbeiten",
         [&] {
             ASSERT_NO_FATAL_FAILURE(read(partner, {{0, QRCard(QStringLiteral("P-0001"))}}));
             ASSERT_NO_FATAL_FAILURE(TypeCode(2, QStringLiteral("P-0002")));
         },
         -1, false, {QStringLiteral("CP-0001"), QStringLiteral("P-0001"), QStringLiteral("CP-0002"), QStringLiteral("P-0002")}},
        {"Datensatz zuweisen",
         [&] {
             ASSERT_NO_FATAL_FAILURE(read(codabar, {{0, CodabarCard(Child1)}}));
             ASSERT_NO_FATAL_FAILURE(AssignChild(2, Child2));
         },
         -1, false, {u'C' + Child1, Child1, Child2, Child1}},
        {"Zuweisung aufheben",
         [&] {
             ASSERT_NO_FATAL_FAILURE(read(codabar, {{0, CodabarCard(Child1)}}));
             ASSERT_NO_FATAL_FAILURE(CardMenu(2, &TSelBitmapViewFrame::ZuweisungAufheben));
         },
         -1, false, {u'C' + Child1, Child1, QStringLiteral("-"), Child1}},
        {"Zuweisungen bis zum nächsten Barcode aufheben",
         [&] {
             ASSERT_NO_FATAL_FAILURE(read(codabar, {{0, CodabarCard(Child1)}}));
             ASSERT_NO_FATAL_FAILURE(CardMenu(2, &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufheben));
         },
         -1, false, {u'C' + Child1, Child1, QStringLiteral("-"), QStringLiteral("-")}},
    });
}
