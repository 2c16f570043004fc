// The application object on a copy of the demo data folder: the start-up
// steps and what they leave, the automatic-save lock, and the project it
// owns created, saved, reopened and kept when its folder cannot be written.
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/ProjectNumbers.h"
#include "Data/QSRoot.h"
#include "Data/Task/InputListImport.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Settings/OrderTemplate.h"
#include "Settings/FotavexApplication.h"
#include "Settings/ProductTemplate.h"
#include "Settings/SettingExportTemplate.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingSystem.h"
#include "Settings/SettingUserData.h"
#include "Settings/XMLColorMap.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Common = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/");
        Data = Root.path() + QStringLiteral("/data/");
        TQLGuiApplication::SetOnException([this](const QString& AMessage) { Shown << AMessage; });
    }
    void TearDown() override
    {
        FxTest::LeaveDemoFolder(Appl);
        TQLGuiApplication::SetOnException({});
    }
    bool Start()
    {
        Appl = std::make_unique<TFotavexApplication>();
        return Appl->Initialize();
    }
    void Write(const QString& AFile, const QByteArray& AData)
    {
        QDir().mkpath(QFileInfo(AFile).absolutePath());
        QFile f(AFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
    }
    // Puts a plain file where the folder was, so that nothing can be written
    // into it (also for root); returns the folder's temporary name.
    QString Block(const QString& AFolder)
    {
        const QString aside = QDir::cleanPath(AFolder) + QStringLiteral(".aside");
        EXPECT_TRUE(QDir().rename(QDir::cleanPath(AFolder), aside));
        Write(QDir::cleanPath(AFolder), "x");
        return aside;
    }
    void Unblock(const QString& AFolder, const QString& AAside)
    {
        QFile::remove(QDir::cleanPath(AFolder));
        EXPECT_TRUE(QDir().rename(AAside, QDir::cleanPath(AFolder)));
    }

    QTemporaryDir Root;
    QString Common;
    QString Data;
    QStringList Shown;
    std::unique_ptr<TFotavexApplication> Appl;
};
}

TEST_F(ApplicationTest, StartUpStepsFillTheProgramState)
{
    // A lab's customer folder and fourteen older projects.
    const QString customers = Root.path() + QStringLiteral("/customers/");
    for (const char* name : {"12345678", "1234567", "abcdefgh"})
        QDir().mkpath(customers + QString::fromLatin1(name));
    Write(Common + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"),
          "<Extensions><Labor><CustomerPath>" + customers.toUtf8() + "</CustomerPath></Labor><Order MaxCDSize=\"700\"/></Extensions>");
    QStringList projects;
    for (int i = 1; i <= 14; ++i) {
        const QString nr = QStringLiteral("20264900%1").arg(i, 2, 10, QLatin1Char('0'));
        projects << ProjectNumbers::GetPrjFileNameByNr(Data + QStringLiteral("Auftragsverwaltung/Project/"), nr);
        Write(projects.last(), "x");
    }
    // A broken product template is passed over with a warning.
    Write(Common + QStringLiteral("UserData/ProductTemplate/Standard/kaputt.pdt"), "no template");

    auto appl = std::make_unique<TFotavexApplication>();
    EXPECT_EQ(appl->AutoSaveLock(), 1);
    Appl = std::move(appl);
    ASSERT_TRUE(Appl->Initialize()) << qPrintable(TQLApplication::GetHTMLLog({Appl->StartupSystemError()}));
    TFotavexApplication& a = *Appl;
    EXPECT_EQ(FotavexAppl, &a);
    EXPECT_EQ(&ProgramState(), static_cast<IProgramState*>(&a));
    EXPECT_EQ(a.AutoSaveLock(), 0);
    EXPECT_EQ(a.BasePath(), Data);
    EXPECT_EQ(a.ProjectPath(), Data + QStringLiteral("Auftragsverwaltung/Project/"));
    EXPECT_TRUE(QFileInfo(a.ReferencePath()).isDir());
    EXPECT_EQ(a.ProductDefName(), QStringLiteral("ProductDef.Fotavex.Standard.pd"));
    ASSERT_NE(a.ProductDefinition(), nullptr);
    EXPECT_EQ(a.HelpLineCount(), 2);
    ASSERT_NE(a.GetHelpLineByName(QStringLiteral("Kreuz")), nullptr);
    EXPECT_EQ(a.GetHelpLineByName(QStringLiteral("kreuz")), nullptr);
    ASSERT_NE(a.XMLColorMap(), nullptr);
    EXPECT_EQ(a.XMLColorMap()->Count(), 3);
    EXPECT_TRUE(a.QuorraAvailable());
    EXPECT_EQ(a.QuorraPoseList(), (QStringList{QStringLiteral("Portrait"), QStringLiteral("Gruppenbild")}));
    EXPECT_TRUE(a.LaborMode());
    ASSERT_EQ(a.LaborCustomerIDCount(), 1);
    EXPECT_EQ(a.GetLaborCustomerID(0), 12345678);
    EXPECT_EQ(a.MaxOrderCDSize(), 700);
    EXPECT_TRUE(a.OnlineShopEnabled());
    EXPECT_EQ(a.OnlineShopPoseList(), FotavexApplication::OnlineShopPoseNames());
    EXPECT_EQ(a.InputList()->OnlineShopPoseList()->Count(), 11);
    EXPECT_TRUE(a.BilduploadEnabled());
    EXPECT_EQ(a.BildUploadPoseList().size(), 9);
    EXPECT_EQ(a.StandardProductTemplateList()->Count(), 0);
    EXPECT_GT(a.StartupWarning()->Count(), 0);

    // The eleven highest project files, the highest first, kept to the maximum of ten.
    TFXHistory* history = a.SettingHistories()->Project();
    ASSERT_EQ(history->Count(), 10);
    EXPECT_EQ(history->Items(0), projects[13]);
    EXPECT_EQ(history->Items(9), projects[4]);
    EXPECT_TRUE(QFileInfo::exists(Common + QStringLiteral("UserData/Settings.Fotavex.Histories.xml")));
}

// The data folder and the common folder as a shared disk leaves them that
// other computers used: a Mac's "._" companions beside a project and a help
// line, and the trash and index folders of three systems holding a project.
// The first start's history holds the two projects, the help lines are the
// program's two, and nothing of the strangers' files is complained about.
TEST_F(ApplicationTest, TheFirstStartPassesStrangersFilesBy)
{
    const QByteArray appleDouble = QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        ", 24) + QByteArray(4072, '\0');
    const QString projectRoot = Data + QStringLiteral("Auftragsverwaltung/Project/");
    QStringList projects;
    for (const char* nr : {"2026490001", "2026490002"}) {
        projects << ProjectNumbers::GetPrjFileNameByNr(projectRoot, QString::fromLatin1(nr));
        Write(projects.last(), "x");
    }
    const QFileInfo last(projects.last());
    Write(last.path() + QStringLiteral("/._") + last.fileName(), appleDouble);
    for (const char* trash : {".Trash-1000/files/", ".Trashes/501/", "$RECYCLE.BIN/S-1-5-21/", "System Volume Information/",
                              "$Recycle.Bin/"})
        Write(projectRoot + QString::fromLatin1(trash) + QStringLiteral("2026490099.PRJ"), "x");
    Write(Common + QStringLiteral("HelpLine/._Kreuz.hlf"), appleDouble);

    ASSERT_TRUE(Start()) << qPrintable(TQLApplication::GetHTMLLog({Appl->StartupSystemError()}));
    TFXHistory* history = Appl->SettingHistories()->Project();
    QStringList items;
    for (int i = 0; i < history->Count(); ++i)
        items << history->Items(i);
    EXPECT_EQ(items, (QStringList{projects[1], projects[0]}));
    EXPECT_EQ(Appl->HelpLineCount(), 2);
    EXPECT_EQ(Appl->StartupSystemError()->Count(), 0);
    EXPECT_EQ(Appl->StartupError()->Count(), 0);
}

TEST_F(ApplicationTest, SwitchesAndAFailingStepStopTheRest)
{
    {
        Appl = std::make_unique<TFotavexApplication>();
        Appl->SetParameters({QStringLiteral("/DisableOnlineShop")});
        ASSERT_TRUE(Appl->Initialize());
        EXPECT_FALSE(Appl->OnlineShopEnabled());
        EXPECT_TRUE(Appl->OnlineShopPoseList().isEmpty());
        EXPECT_TRUE(Appl->BilduploadEnabled());
        Appl->Finalize();
        Appl.reset();
    }
    QFile::remove(Common + QStringLiteral("ProductDef.Fotavex.Standard.pd"));
    Write(Common + QStringLiteral("ProductDef.Fotavex.Standard.2.pd"), "broken");
    EXPECT_FALSE(Start());
    ASSERT_EQ(Appl->StartupSystemError()->Count(), 1);
    EXPECT_TRUE(Appl->StartupSystemError()->GetMessage(0).startsWith(
        QStringLiteral("Die Datei \"ProductDef.Fotavex.Standard*.pd\" konnte nicht geladen werden.\r\n")));
    EXPECT_EQ(Appl->AutoSaveLock(), 1);
    EXPECT_EQ(Appl->HelpLineCount(), 0);        // step 8 never ran
    EXPECT_EQ(Appl->XMLColorMap(), nullptr);    // nor step 20
    EXPECT_FALSE(Appl->OnlineShopEnabled());
}

TEST_F(ApplicationTest, ComputedValues)
{
    Appl = std::make_unique<TFotavexApplication>();
    TFotavexApplication& a = *Appl;
    a.AutoSave();
    EXPECT_EQ(a.DevelopAutoSaveCount(), 0);
    const int32_t systemMax = a.SettingSystem()->maxPictSize();
    a.SetExtendedPictSize(true);
    EXPECT_EQ(a.RenderingData().maxPictSize, 3800);
    EXPECT_TRUE(a.SettingUserData()->ExtendedPictSize());
    a.SetExtendedPictSize(false);
    EXPECT_EQ(a.RenderingData().maxPictSize, systemMax);

    using SelConst::TServiceMode;
    const struct {
        TServiceMode Mode;
        bool Set;
        bool Shown;
    } services[] = {{TServiceMode::smUser, true, true},     {TServiceMode::smAlways, false, true},
                    {TServiceMode::smAlways, true, false},  {TServiceMode::smNever, true, true},
                    {TServiceMode::smNever, false, false},  {TServiceMode::smNone, true, false}};
    for (const auto& c : services) {
        a.SetLabCorrectionMode(c.Mode);
        a.Project()->SetLabCorrection(c.Set);
        EXPECT_EQ(a.ShowLabCorrection(), c.Shown) << int(c.Mode) << c.Set;
    }

    const struct {
        TOrderKind Kind;
        TProductTemplateList* List;
    } kinds[] = {{TOrderKind::okStandard, a.StandardProductTemplateList()},
                 {TOrderKind::okOnlineShopProof, a.OnlineShopProductTemplateList()},
                 {TOrderKind::okOnlineShopKennwortkarte, a.BilduploadProductTemplateList()},
                 {TOrderKind::okBestellformular, nullptr},
                 {TOrderKind::okKennwortkarteVesk, a.StandardProductTemplateList()}};
    for (const auto& k : kinds) {
        a.Project()->SetOrderKind(k.Kind);
        EXPECT_EQ(a.CurProductTemplateList(), k.List) << int(k.Kind);
    }

    a.SettingUserData()->SetUploadServer(QString());
    EXPECT_EQ(a.GetUploadServer(), a.SettingSystem()->UploadServer());
    a.SettingUserData()->SetUploadServer(QStringLiteral("eigener.example.invalid"));
    EXPECT_EQ(a.GetUploadServer(), QStringLiteral("eigener.example.invalid"));

    QDomDocument doc;
    doc.setContent(QByteArrayLiteral("<P><Typ> 3 </Typ></P>"));
    EXPECT_EQ(FotavexApplication::GetBarcodePersonTyp(TQLXMLNode(doc.documentElement())), 3);
    doc.setContent(QByteArrayLiteral("<P><Typ>Team</Typ></P>"));
    EXPECT_EQ(FotavexApplication::GetBarcodePersonTyp(TQLXMLNode(doc.documentElement())), 0);
    EXPECT_EQ(FotavexApplication::GetBarcodePersonTyp(TQLXMLNode()), 0);
}

TEST_F(ApplicationTest, NestedLocksSaveOnceAndAGuardNeverThrows)
{
    ASSERT_TRUE(Start());
    TFotavexApplication& a = *Appl;
    TProject* p = a.Project();
    p->New();
    EXPECT_EQ(a.SettingOrderProcess()->Count(), 1);
    a.LockAutoSave();
    a.LockAutoSave();
    EXPECT_EQ(a.AutoSaveLock(), 2);
    a.AutoSave();
    a.UnlockAutoSave();
    EXPECT_EQ(a.DevelopAutoSaveCount(), 0);
    a.UnlockAutoSave();
    EXPECT_EQ(a.AutoSaveLock(), 0);
    EXPECT_EQ(a.DevelopAutoSaveCount(), 1);

    const QString folder = p->FilePath();
    const QString aside = Block(folder);
    {
        TAutoSaveLockGuard guard(&a);
        EXPECT_EQ(a.AutoSaveLock(), 1);
    }
    EXPECT_EQ(a.AutoSaveLock(), 0);
    EXPECT_EQ(Shown.size(), 1);   // the failed save was shown, not thrown
    EXPECT_TRUE(p->IsOpen());
    Unblock(folder, aside);
}

TEST_F(ApplicationTest, ProjectNewOpenCloseAndFailures)
{
    Write(Common + QStringLiteral("Settings.Fotavex.ColorMap.Standard.xml"),
          "<ColorMap><Color Name=\"Blau\" R=\"0\" G=\"70\" B=\"140\"/><Color Name=\"Rot\" R=\"180\" G=\"0\" B=\"0\"/></ColorMap>");
    ASSERT_TRUE(Start());
    TFotavexApplication& a = *Appl;
    TProject* p = a.Project();
    p->New();
    const QString nr = p->Nr();
    ASSERT_TRUE(ProjectNumbers::IsValidPrjNr(nr));
    EXPECT_EQ(p->FileName(), a.GetPrjFileNameByNr(nr));
    EXPECT_EQ(p->FormatedNr(), nr.left(4) + u' ' + nr.mid(4, 2) + u' ' + nr.mid(6));
    EXPECT_EQ(p->Data()->GetValueTextByID(QSMeta::ValueNummer), p->FormatedNr());
    EXPECT_EQ(p->SAWLayoutColor(), 0x8C4600u);   // the colour map's first colour
    EXPECT_EQ(p->ZMLayoutColor(), 0x8C4600u);
    EXPECT_TRUE(QFileInfo::exists(p->FileName()));
    EXPECT_TRUE(QFileInfo::exists(a.UserDataPath() + QStringLiteral("ProdData.dat")));
    p->AddProtocol(QStringLiteral("Order"));

    // Closing into a folder that cannot be written keeps everything open.
    const QString folder = p->FilePath();
    const QString aside = Block(folder);
    EXPECT_THROW(p->Close(), Exception);
    EXPECT_TRUE(p->IsOpen());
    EXPECT_EQ(p->Nr(), nr);
    EXPECT_EQ(p->Protocol()->Count(), 1);
    // Opening another project must close this one first: refused as well.
    EXPECT_THROW(p->Open(nr), Exception);
    EXPECT_EQ(p->Nr(), nr);
    Unblock(folder, aside);
    p->Close();
    EXPECT_FALSE(p->IsOpen());

    p->Open(nr);
    EXPECT_EQ(p->State(), TPrjState::ps_Edit);
    EXPECT_EQ(p->Protocol()->Count(), 1);
    EXPECT_GT(p->GetLastProtocolDate(QStringLiteral("Order")), 0);
    p->Close();

    // A project file copied under another number is not taken for it.
    const QString other = nr.left(6) + QStringLiteral("9999");
    QDir().mkpath(a.GetPrjPathByNr(other));
    ASSERT_TRUE(QFile::copy(a.GetPrjFileNameByNr(nr), a.GetPrjFileNameByNr(other)));
    EXPECT_THROW(p->Open(other), Exception);
    EXPECT_FALSE(p->IsOpen());
    EXPECT_THROW(p->Open(QStringLiteral("../../etc0")), Exception);

    // A new project whose folder cannot be made leaves nothing open.
    const QString year = a.ProjectPath() + nr.left(4) + u'/';
    const QString yearAside = Block(year);
    EXPECT_THROW(p->New(), Exception);
    EXPECT_FALSE(p->IsOpen());
    EXPECT_TRUE(p->Nr().isEmpty());
    Unblock(year, yearAside);
}

TEST(Project, PathsProtocolAndProductFiles)
{
    FxTest::RegisterProjectClasses();
    TProject p;
    p.Init();
    EXPECT_EQ(p.GetFilePath(QStringLiteral("2026500017")), QString());   // no data folder: no paths
    EXPECT_EQ(TProject::GetFormatedNr(QStringLiteral("2026500017")), QStringLiteral("2026 50 0017"));
    EXPECT_EQ(TProject::GetFormatedNr(QStringLiteral("202650001")), QString());
    p.Protocol()->Add(QStringLiteral("Order=01.02.2026 10:00:00"));
    p.Protocol()->Add(QStringLiteral("Order=03.02.2026 11:00:00"));
    p.Protocol()->Add(QStringLiteral("Order=kaputt"));
    p.Protocol()->Add(QStringLiteral("OrderX=04.02.2026 11:00:00"));
    EXPECT_EQ(p.GetLastProtocolDate(QStringLiteral("Order")), RtlDateTime::EncodeDate(2026, 2, 3) + RtlDateTime::EncodeTime(11, 0, 0, 0));
    EXPECT_EQ(p.GetLastProtocolDate(QStringLiteral("Upload")), 0);
    EXPECT_EQ(TProject::ProdDataFileName(TOrderKind::okBestellformular), QString());
}

TEST_F(ApplicationTest, BackgroundImportAsksTheApplication)
{
    ASSERT_TRUE(Start());
    InputListImport::TInputListImport& import = Appl->InputList()->ImportSelPict();
    EXPECT_EQ(import.OnLogPath(), Common + QStringLiteral("UserData/Log/"));
    EXPECT_GE(import.OnThreadCount(), 1);
    // The run leaves the automatic save free.
    EXPECT_FALSE(import.OnLockAutoSave);
}

namespace {
QByteArray ReadBytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

// One automatic save writes the project file and then "ProdData.dat"; a kill
// between the two leaves one of them a save behind the other. The project
// file holds its own product data beside the data tree that orders from it,
// and "ProdData.dat" is only read when a new project starts: whichever of
// the two is behind, the project opens as its file stored it, and a new
// project starts from the compilations "ProdData.dat" holds.
TEST_F(ApplicationTest, ProjectFileAndProductFileOneSaveApart)
{
    ASSERT_TRUE(Start());
    TFotavexApplication& a = *Appl;
    TProject* p = a.Project();
    p->New();
    const QString nr = p->Nr();
    const QString prjFile = p->FileName();
    const QString prodFile = a.UserDataPath() + QStringLiteral("ProdData.dat");
    TDataObject* pose = p->Data()->Add()->Add();
    const auto Order = [&](const QString& ACollect, const QString& APerson) {
        auto* collect = static_cast<TProdCollect*>(p->ProdData()->Add());
        collect->SetName(ACollect);
        static_cast<TProduct*>(collect->Add())->SetProductID(1001);
        TDataObject* person = pose->Add();
        person->SetShortName(APerson);
        person->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(collect->ID());
    };
    // The compilations, then each person with what it orders.
    const auto Summary = [&] {
        QStringList out;
        const TProdData* data = p->ProdData();
        for (int i = 0; data && i < data->Count(); ++i)
            out << data->GetProdCollect(i)->Name();
        const TDataObject* g = p->Data()->Count() ? p->Data()->GetItems(0) : nullptr;
        const TDataObject* ps = g && g->Count() ? g->GetItems(0) : nullptr;
        for (int i = 0; ps && i < ps->Count(); ++i) {
            const TPictValue* v = ps->GetItems(i)->GetPictByID(QSMeta::ProdValue);
            QStringList ordered;
            for (int k = 0; k < v->ProdCollectCount(); ++k) {
                const TProdCollect* c = data ? data->GetProdCollectByID(v->GetProdCollectID(k)) : nullptr;
                ordered << (c ? c->Name() : QStringLiteral("?"));
            }
            out << ps->GetItems(i)->ShortName() + u'=' + ordered.join(u'+');
        }
        return out.join(u'|');
    };

    Order(QStringLiteral("Paket A"), QStringLiteral("Anna"));
    a.AutoSave();
    const QByteArray prj1 = ReadBytes(prjFile), prod1 = ReadBytes(prodFile);
    // The next save drops Paket A, and Anna's order with it, for Paket B.
    p->ProdData()->Delete(0);
    p->ResetProductIDs();
    Order(QStringLiteral("Paket B"), QStringLiteral("Ben"));
    a.AutoSave();
    const QByteArray prj2 = ReadBytes(prjFile), prod2 = ReadBytes(prodFile);
    ASSERT_NE(prj1, prj2);
    ASSERT_NE(prod1, prod2);
    p->Close();

    struct Case {
        const char* What;
        QByteArray Prj, Prod;
        const char* Opened;
        const char* NewStart;
    } Cases[] = {
        {"product file behind", prj2, prod1, "Paket B|Anna=|Ben=Paket B", "Paket A"},
        {"project file behind", prj1, prod2, "Paket A|Anna=Paket A", "Paket B"},
    };
    for (const Case& c : Cases) {
        Write(prjFile, c.Prj);
        Write(prodFile, c.Prod);
        ASSERT_NO_THROW(p->Open(nr)) << c.What;
        EXPECT_EQ(Summary(), QLatin1String(c.Opened)) << c.What;
        p->Close();
        EXPECT_EQ(ReadBytes(prjFile), c.Prj) << c.What;   // nothing to mend

        Write(prodFile, c.Prod);
        p->New();
        EXPECT_EQ(Summary(), QLatin1String(c.NewStart)) << c.What;
        p->Close();
    }
    EXPECT_TRUE(Shown.isEmpty()) << qPrintable(Shown.join(u'\n'));
}

// The lab's customer name is free text; a project that stored it opens again.
TEST_F(ApplicationTest, AStoredBarcodeProjectWithASlashInTheCustomerNameOpens)
{
    ASSERT_TRUE(Start());
    TProject* p = Appl->Project();
    p->New();
    const QString nr = p->Nr();
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject bc =
        XMLFXBarcodeProjectV2::GetFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(QStringLiteral(
            "<FXBarcodeProject><PrjID>AB12cd34</PrjID><KolvarKundenNummer>4711</KolvarKundenNummer>"
            "<KolvarKundenName>Müller/Schmidt GbR</KolvarKundenName><GroupList/></FXBarcodeProject>")));
    p->SetBarcodeProject(&bc);
    p->Close();
    ASSERT_NO_THROW(p->Open(nr));
    ASSERT_TRUE(p->IsBarcodePrj());
    EXPECT_EQ(p->BarcodeProject()->KolvarKundenName(), QStringLiteral("Müller/Schmidt GbR"));
    // Where it would become a folder it is refused, with its message.
    EXPECT_THROW(XMLFXBarcodeProjectV2::FXBarcodeCustomerFolder(*p->BarcodeProject()), Exception);
}

// A selection started without pictures leaves the project's groups, poses
// and base correction as they were stored.
TEST_F(ApplicationTest, AnEmptySelectionLeavesTheBaseDataAlone)
{
    ASSERT_TRUE(Start());
    TProject* p = Appl->Project();
    p->New();
    TInputList* list = Appl->InputList();
    list->NewProject(p->Nr());
    list->GroupList()->Add(QStringLiteral("3a"));
    list->WriteBaseData(p->FilePath());
    const QString file = p->FilePath() + QStringLiteral("BaseDataEx.dat");
    const QByteArray before = ReadBytes(file);
    ASSERT_FALSE(before.isEmpty());

    ASSERT_EQ(list->Count(), 0);
    list->NewSelection(nullptr);
    EXPECT_EQ(list->State(), SelConst::TInputState::is_None);
    EXPECT_EQ(ReadBytes(file), before);
}

// "Intern" templates stay "Intern" on a machine with a recorder, however
// often the program starts.
TEST_F(ApplicationTest, InternOrderTemplatesSurviveTheStart)
{
    const QString image = Root.path() + QStringLiteral("/disc.iso");
    auto recorders = [image] {
        return std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(
            QLib4DiscMaster::NewLibburnDiscMaster({QStringLiteral("stdio:") + image}));
    };
    const QString device = recorders()->GetRecorder(0)->Name();
    ASSERT_FALSE(device.isEmpty());
    const QString file = Common + QStringLiteral("UserData/Settings.Fotavex.OrderTemplateList.xml");
    Write(file, "<OrderTemplateList><OrderTemplate Name=\"Brenner\" Default=\"true\" Mode=\"Intern\">"
                "<Intern><Device>" + device.toUtf8() + "</Device><Speed>8</Speed></Intern></OrderTemplate>"
                "</OrderTemplateList>");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Appl = std::make_unique<TFotavexApplication>();
        Appl->OnCreateIMAPIHandler = recorders;
        ASSERT_TRUE(Appl->Initialize());
        ASSERT_EQ(Appl->OrderTemplateList()->Count(), 1);
        TOrderTemplate* t = Appl->OrderTemplateList()->GetOrderTemplate(0);
        EXPECT_EQ(t->Mode(), OrderTemplate::omIntern);
        EXPECT_EQ(t->InternDevice(), device);
        EXPECT_EQ(t->InternSpeed(), 8);
        Appl->Finalize();   // saves the template file
        Appl.reset();
        EXPECT_TRUE(ReadBytes(file).contains("Mode=\"Intern\"")) << ReadBytes(file).constData();
    }
}

// A start that fails after the data folder is known keeps the photographer's
// unfinished selection.
TEST_F(ApplicationTest, AFailedStartKeepsSelectDat)
{
    const QString select = Data + QStringLiteral("Auftragsverwaltung/Select/Select.dat");
    Write(select, "an unfinished selection");
    QFile::remove(Common + QStringLiteral("ProductDef.Fotavex.Standard.pd"));
    EXPECT_FALSE(Start());
    Appl->Finalize();
    Appl.reset();
    EXPECT_EQ(ReadBytes(select), QByteArray("an unfinished selection"));
}

// Neither a colour-map entry that is skipped nor a damaged product template
// ends the start when the warning log cannot be written.
TEST_F(ApplicationTest, WarningsNeverEndTheStart)
{
    Write(Common + QStringLiteral("Settings.Fotavex.ColorMap.Standard.xml"),
          "<ColorMap><Color Name=\"Blau\" R=\"0\" G=\"70\" B=\"140\"/><Color Name=\"Kaputt\" R=\"999\" G=\"0\" B=\"0\"/></ColorMap>");
    Write(Common + QStringLiteral("UserData/ProductTemplate/Standard/kaputt.pdt"), "no template");
    // A plain file where the log folder would be: no log can be written.
    const QString logs = Common + QStringLiteral("UserData/Log");
    if (QFileInfo(logs).isDir())
        QDir(logs).removeRecursively();
    Write(logs, "x");
    ASSERT_TRUE(Start()) << qPrintable(TQLApplication::GetHTMLLog({Appl->StartupSystemError()}));
    ASSERT_NE(Appl->XMLColorMap(), nullptr);
    EXPECT_EQ(Appl->XMLColorMap()->Count(), 1);
    EXPECT_EQ(Appl->StandardProductTemplateList()->Count(), 0);
}

// The end of the program while the background import still works: the
// import stops before the project it saves through is gone.
TEST_F(ApplicationTest, ShutDownDuringARunningImport)
{
    ASSERT_TRUE(Start());
    Appl->Project()->New();
    QLib4GraphicUtils::TBitmap32 bmp(1600, 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            bmp.SetPixel(x, y, QLib4GraphicUtils::Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    TMemoryStream jpeg;
    QLib4GraphicLibJPEG::WriteJPEG(bmp, &jpeg, 90);
    const QString camera = Root.path() + QStringLiteral("/camera/");
    QDir().mkpath(camera);
    TInputList* list = Appl->InputList();
    for (int i = 0; i < 50; ++i) {
        const QString name = camera + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        Write(name, jpeg.Bytes());
        TSelPict* pict = list->AddSelPict();
        pict->SetState(SelConst::TSelPictState::sp_Input);
        pict->SetOriginalFileName(name);
    }
    list->NewSelection(nullptr);
    list->StartImportSelPict();
    EXPECT_TRUE(list->ImportSelPictInProcess());
    Appl->Finalize();
    Appl.reset();   // under the address sanitizer a late save through a freed project shows here
    EXPECT_TRUE(QFileInfo::exists(Data + QStringLiteral("Auftragsverwaltung/Select/Select.dat")));
}

TEST_F(ApplicationTest, HooksAndSwitchSetters)
{
    Appl = std::make_unique<TFotavexApplication>();
    Appl->PreInitialize();
    Appl->SetDisableDataUpdate(true);
    Appl->SetDisableBarcodeUpdate(true);
    EXPECT_TRUE(Appl->DisableDataUpdate());
    EXPECT_TRUE(Appl->DisableBarcodeUpdate());
    Appl->SetDisableDataUpdate(false);
    EXPECT_FALSE(Appl->DisableDataUpdate());
    EXPECT_TRUE(Appl->DisableBarcodeUpdate());
}
