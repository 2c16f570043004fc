// The order run's frame on a copy of the demo data folder with real
// project files: the mode, the projects of the order-process list, the
// fan-out into the stages, skipping, and how a failure travels.
#include "Data/Clipping.h"
#include "Data/HelpLine.h"
#include "Data/OrderClip.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSRoot.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderTask.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/Template.h"
#include "support/DemoFolder.h"
#include "support/QSRootBytes.h"
#include "support/TestHelpers.h"
#include <QTemporaryDir>

namespace {
// A project task that records that it ran and fails for one project.
class TScriptedProjectTask : public TCustomProjectTask {
public:
    // The step added here runs when the task is executed, not at construction. It copies AFailFor
    // but holds only the ARan pointer, so the caller's list must outlive the run.
    TScriptedProjectTask(TQLTask* AParent, TPrjData* APrjData, QStringList* ARan, const QString& AFailFor)
        : TCustomProjectTask(AParent, APrjData)
    {
        Add(
            [this, ARan, AFailFor] {
                *ARan << Parent()->Name() + u':' + PrjData()->ProjectID();
                // The entry is logged before the throw, so a failing project still appears in the
                // list. The text carries <, & and quotes so that a test can tell the escaped form
                // in the message from the raw form in the project file.
                if (PrjData()->ProjectID() == AFailFor)
                    throw Exception(QStringLiteral("Ordner <A> & \"B\" fehlt"));
            },
            QStringLiteral("Schritt"));
    }
};

// A stage that supplies only the factory for its project tasks; the base class does the fan-out
// over the projects of the run.
class TScriptedStage : public TCustomAllProjectTask {
public:
    TScriptedStage(TQLTask* AParent, const QString& AName, QStringList* ARan, const QString& AFailFor)
        : TCustomAllProjectTask(AParent, AName), FRan(ARan), FFailFor(AFailFor)
    {
    }
    TProjectTaskClass GetProjectTaskClass() const override
    {
        // The lambda captures the stage itself and reads FRan and FFailFor through it, so it must
        // not be called after the stage is gone.
        return [this](TQLTask* AParent, TPrjData* AData) {
            return new TScriptedProjectTask(AParent, AData, FRan, FFailFor);
        };
    }

private:
    // Not owned: the list belongs to the test body and is shared by the four stages, which is what
    // makes the order across stages visible.
    QStringList* FRan;
    QString FFailFor;
};

class TScriptedOrderTask : public TOrderTask {
public:
    TScriptedOrderTask(QStringList* ARan, const QString& AFailInPrepare) : TOrderTask(false), FRan(ARan), FFail(AFailInPrepare) {}

protected:
    // Called after construction: a virtual call from the base constructor would not reach this
    // override, and FRan and FFail would not be set yet. The stages run in the order they are
    // added, and only the second one receives the project that is to fail.
    void AddStages() override
    {
        Add(new TScriptedStage(this, QStringLiteral("Prüfen"), FRan, QString()));
        Add(new TScriptedStage(this, QStringLiteral("Vorbereitung"), FRan, FFail));
        Add(new TScriptedStage(this, QStringLiteral("Durchführung"), FRan, QString()));
        Add(new TScriptedStage(this, QStringLiteral("Abschluss"), FRan, QString()));
    }

private:
    QStringList* FRan;
    QString FFail;
};

class OrderRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside the helper returns only from the helper, so this wrapper is
        // needed to stop SetUp as well. The folder is in place before the application is created.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // the demo may bring entries of its own: the run sees only ours
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            Appl->SettingOrderProcess()->GetOrderProcess(i)->SetActive(false);
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped early, so Appl may still be null here.
        FxTest::LeaveDemoFolder(Appl);
    }
    // A new saved project with an active or inactive order entry.
    QString NewProject(bool AActive)
    {
        // The number is read before Close, while the project is still open. Creating the project
        // is expected to leave an entry in the order-process list; if no entry has this number,
        // the loop changes nothing and reports nothing.
        TProject* P = Appl->Project();
        P->New();
        const QString Nr = P->Nr();
        P->Close();
        for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
            if (Appl->SettingOrderProcess()->GetOrderProcess(i)->ProjectID() == Nr)
                Appl->SettingOrderProcess()->GetOrderProcess(i)->SetActive(AActive);
        return Nr;
    }
    // Reads the project file afresh, so the tests check what the run wrote to disk and not what it
    // holds in memory.
    QString LastOrderResult(const QString& ANr)
    {
        TProject P;
        P.ReadFromFile(Appl->GetPrjFileNameByNr(ANr));
        return P.LastOrderResult();
    }
    // Declared before Appl and therefore destroyed after it: the directory outlasts the
    // application that works in it.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
};
}

TEST(OrderModeTest, LabModeThenOnlineThenTheTemplate)
{
    struct Case {
        bool Labor, Online, HasTemplate;
        OrderTemplate::TOrderMode Template;
        TOrderMode Expected;
    };
    // The rows go by precedence. The first sets all three flags and still gives omLabor; the third
    // drops Labor and gives omOnline, although a template is there. The last has no template, so
    // its omExtern counts for nothing and the result is omNone.
    const Case Cases[] = {
        {true, true, true, OrderTemplate::omExtern, TOrderMode::omLabor},
        {true, false, false, OrderTemplate::omIntern, TOrderMode::omLabor},
        {false, true, true, OrderTemplate::omExtern, TOrderMode::omOnline},
        {false, false, true, OrderTemplate::omIntern, TOrderMode::omCDIntern},
        {false, false, true, OrderTemplate::omExtern, TOrderMode::omCDExtern},
        {false, false, false, OrderTemplate::omExtern, TOrderMode::omNone},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ResolveOrderMode(C.Labor, C.Online, C.HasTemplate, C.Template), C.Expected)
            << C.Labor << C.Online << C.HasTemplate << int(C.Template);
}

TEST(OrderMessageTest, ErrorTextIsEscaped)
{
    const QString M = TOrderTask::FailureMessage(QStringLiteral("<B>x</B> & y"));
    EXPECT_TRUE(M.startsWith(QStringLiteral(
        "<FONT color=\"#004080\"  size=\"11\" face=\"Tahoma\"><B><U>Laborbestellung</U></B></FONT><BR><BR>")));
    EXPECT_TRUE(M.contains(QStringLiteral("Die Laborbestellung wurde abgebrochen.<BR><BR></FONT>")));
    // The message's own heading contains <B><U>, so searching for <B> alone would always hit; <B>x
    // can come only from unescaped error text.
    EXPECT_FALSE(M.contains(QStringLiteral("<B>x")));
    EXPECT_TRUE(M.endsWith(QStringLiteral("Fehler:<BR>   &lt;B&gt;x&lt;/B&gt; &amp; y</FONT>"))) << M.toStdString();
}

TEST_F(OrderRun, NoActiveEntryGivesFourEmptyStages)
{
    NewProject(false);
    // Built after the project is created, because the constructor already collects the active
    // entries: PrjDataCount is checked before Execute.
    TOrderTask Run(false);
    EXPECT_EQ(Run.Name(), QStringLiteral("Laborbestellung"));
    EXPECT_EQ(Run.PrjDataCount(), 0);
    EXPECT_EQ(Run.Execute(), trOK);
    // The stages are reached by index below, so a wrong count has to end the test here.
    ASSERT_EQ(Run.Count(), 4);
    const QStringList Names{"Prüfen", "Vorbereitung", "Durchführung", "Abschluss"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Run.Items(i)->Name(), Names[i]);
        // no project task anywhere; the last stage closes with its message
        EXPECT_EQ(Run.Items(i)->Count(), i < 3 ? 0 : 1);
    }
    const auto* Closing = dynamic_cast<const TQLProgressMessageTask*>(Run.Items(3)->Items(0));
    ASSERT_NE(Closing, nullptr);
    EXPECT_EQ(Closing->Name(), QStringLiteral("Bestellvorgang abgeschlossen"));
    EXPECT_TRUE(Closing->Msg().contains(QStringLiteral("Die Laborbestellung wurde abgebrochen.")));
}

TEST_F(OrderRun, SecondProjectFailingInPrepareEndsTheRun)
{
    const QString First = NewProject(true);
    // An inactive entry between two active ones shows that the run filters by the active flag and
    // keeps the list order: the third project becomes index 1.
    NewProject(false);
    const QString Second = NewProject(true);
    QStringList Ran;
    TScriptedOrderTask Run(&Ran, Second);
    ASSERT_EQ(Run.PrjDataCount(), 2);
    EXPECT_EQ(Run.PrjData(0)->ProjectID(), First);
    EXPECT_EQ(Run.PrjData(1)->ProjectID(), Second);

    QStringList Messages;
    Run.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode Mode, const QString&, bool&) {
        // The handler is called for other kinds of progress too; only message tasks are collected,
        // and their window must offer no cancel button.
        if (Mode == pmMessage)
            if (auto* M = dynamic_cast<TQLProgressMessageTask*>(Sender)) {
                EXPECT_FALSE(M->CancelButton()->Visible());
                EXPECT_EQ(M->MsgType(), mtInformation);
                Messages << M->Name() + u'|' + M->Msg();
            }
    });
    // The exception thrown in the project task does not leave Execute; it comes back as trError.
    EXPECT_EQ(Run.Execute(), trError);
    // the second project failed in prepare: nothing after it ran
    EXPECT_EQ(Ran, (QStringList{QStringLiteral("Prüfen:") + First, QStringLiteral("Prüfen:") + Second,
                                QStringLiteral("Vorbereitung:") + First, QStringLiteral("Vorbereitung:") + Second}));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Bestellvorgang abgeschlossen|")));
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("Ordner &lt;A&gt; &amp; &quot;B&quot; fehlt"))) << Messages[0].toStdString();

    EXPECT_EQ(Run.PrjData(1)->OrderResult(), orError);
    // The file keeps the error text as thrown, while the message above shows it escaped for HTML.
    EXPECT_EQ(LastOrderResult(Second), QStringLiteral("Ordner <A> & \"B\" fehlt"));
    // The first project had no error of its own, yet its file reads Abbruch; the error text goes
    // only to the project that failed.
    EXPECT_EQ(LastOrderResult(First), QStringLiteral("Abbruch"));
}

TEST_F(OrderRun, SkippedProjectIsLeftAlone)
{
    const QString First = NewProject(true);
    const QString Second = NewProject(true);
    QStringList Ran;
    TScriptedOrderTask Run(&Ran, QString());
    // Skip is set between construction, which creates the project data, and Execute, which
    // evaluates it.
    Run.PrjData(0)->SetSkip(true);
    EXPECT_EQ(Run.Execute(), trOK);
    EXPECT_EQ(Run.PrjData(0)->OrderResult(), orSkip);
    EXPECT_FALSE(Ran.join(u' ').contains(First));
    // One entry for each of the four stages.
    EXPECT_EQ(Ran.filter(Second).size(), 4);
    EXPECT_EQ(LastOrderResult(First), QStringLiteral("Abbruch"));
}

TEST_F(OrderRun, OrderCopyHasTheQuorraSetsAsCompilations)
{
    TProject* P = Appl->Project();
    P->New();
    ASSERT_NE(P->ProdData(), nullptr);
    // Add returns the list's general item type, so the cast has to name the class that this list
    // really creates.
    auto* Set = static_cast<TProdCollect*>(P->ProdData()->QuorraProdCollectList()->Add());
    Set->SetName(QStringLiteral("Set A"));
    auto* Pose = static_cast<TProduct*>(Set->Add());
    Pose->SetQuorraPose(QStringLiteral("Portrait"));
    Pose->SetQuorraSurfaceID(10);
    auto* Print = static_cast<TProduct*>(Set->Add());
    Print->SetBorderID(1);
    Print->SetProductID(1001);
    Print->SetQuorraSurfaceID(10);
    // Taken after the set was added: the Quorra sets sit in a list of their own and do not count
    // among the ordinary compilations.
    const int Before = P->ProdData()->Count();
    const QString Nr = P->Nr();
    P->Close();

    // Loads the saved file, so the project must be closed first. The data holds two copies: the
    // local project stays as it was read, and the conversion adds its compilations to the order
    // project only.
    TPrjData Data(nullptr, Appl->GetPrjFileNameByNr(Nr));
    EXPECT_EQ(Data.LocalProject()->ProdData()->Count(), Before);
    const int After = Data.OrderProject()->ProdData()->Count();
    ASSERT_GT(After, Before);
    const auto Names = [](const TProject* AProject) {
        QStringList Result;
        for (int i = 0; i < AProject->ProdData()->Count(); ++i)
            Result << AProject->ProdData()->GetProdCollect(i)->Name();
        return Result;
    };
    // The name is put together from Quorra, the set's name and the pose: Set A with Portrait.
    EXPECT_TRUE(Names(Data.OrderProject()).contains(QStringLiteral("Quorra Set A Portrait")));
    EXPECT_FALSE(Names(Data.LocalProject()).contains(QStringLiteral("Quorra Set A Portrait")));
    // the order root is built from the converted copy
    EXPECT_EQ(Data.Root()->ProdData()->Count(), After);
}

TEST_F(OrderRun, TheRunTakesOnlyAProjectFileReadWhole)
{
    // The run writes its project back: a damaged file's list would replace
    // the whole one.
    const QString File = Appl->GetPrjFileNameByNr(NewProject(true));
    const QByteArray Whole = FxTest::ReadFile(File);
    // Zero bytes after the end of the project still count as a whole file.
    ASSERT_TRUE(FxTest::WriteFile(File, Whole + QByteArray(512, '\0')));
    EXPECT_NO_THROW({ TPrjData Data(nullptr, File); });
    // The explicit length covers the byte 0x01 and the five letters. Unlike zero fill, such a
    // remainder makes the read fail.
    const QByteArray Damaged = Whole + QByteArray("\x01Reste", 6);
    ASSERT_TRUE(FxTest::WriteFile(File, Damaged));
    try {
        TPrjData Data(nullptr, File);
        ADD_FAILURE() << "a damaged project file was taken";
    } catch (const QLClasses::EQLReadError& E) {
        EXPECT_TRUE(E.Message().contains(File)) << E.Message().toStdString();
    }
    // The refused file must be left byte for byte as it was.
    EXPECT_EQ(FxTest::ReadFile(File), Damaged);
}

TEST_F(OrderRun, LabIdentificationGoesIntoRootProjectsAndFolderNames)
{
    const QString Nr = NewProject(true);
    TOrderProcess* Entry = nullptr;
    for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
        if (Appl->SettingOrderProcess()->GetOrderProcess(i)->ProjectID() == Nr)
            Entry = Appl->SettingOrderProcess()->GetOrderProcess(i);
    ASSERT_NE(Entry, nullptr);
    TPrjData Data(Entry);
    EXPECT_TRUE(Data.OnlineOutputFolderName().isEmpty());
    EXPECT_TRUE(Data.TempOutputPath().isEmpty());

    Data.SetLabIdentification(17, 65535);
    // The casts give the three pointers one common type, which the braced list needs for its
    // deduction.
    for (const TQSRoot* R : {static_cast<const TQSRoot*>(Data.LocalProject()),
                             static_cast<const TQSRoot*>(Data.OrderProject()), static_cast<const TQSRoot*>(Data.Root())}) {
        EXPECT_EQ(R->LabID(), 17);
        EXPECT_EQ(R->DeviceID(), 65535);
    }
    // Groups the number as four, two and the rest: 2024050012 would become 2024 05 0012.
    const QString Formatted = Nr.left(4) + u' ' + Nr.mid(4, 2) + u' ' + Nr.mid(6);
    Data.FormOnlineOutputFolderName();
    // The device number is padded to at least four digits and not cut: 65535 keeps its five, while
    // 2 further down becomes 0002.
    EXPECT_EQ(Data.OnlineOutputFolderName(), QStringLiteral("65535_") + Formatted + QStringLiteral(" CD01"));
    Data.SetLabIdentification(17, 2);
    Data.FormOnlineOutputFolderName();
    EXPECT_EQ(Data.OnlineOutputFolderName(), QStringLiteral("0002_") + Formatted + QStringLiteral(" CD01"));
    Data.SetTempBasisPath(QStringLiteral("/orders/"));
    Data.FormTempOutputPath();
    // The temporary path uses the same formatted number but no device number, and it ends with a
    // slash.
    EXPECT_EQ(Data.TempOutputPath(), QStringLiteral("/orders/") + Formatted + QStringLiteral(" CD01/"));
}

TEST_F(OrderRun, LabCorrectionStoresTheCropOfEveryPicture)
{
    struct Pict {
        int32_t Angle90;
        double AngleOffset, DX, DY, Size;
        bool Flip;
    };
    // Angle90 is in hundredths of a degree, so 9000 must arrive as a rotation of 90. The rows
    // cover a plain quarter turn, a turn with offset and flipped ratio, and an untouched picture.
    const Pict Picts[] = {{9000, 0, 0.1, 0, 0.8, false}, {18000, 2.5, -0.05, 0.125, 0.6, true}, {0, 0, 0, 0, 1, false}};
    const auto Make = [&](bool ALabCorrection) {
        TProject* P = Appl->Project();
        P->New();
        P->SetLabCorrection(ALabCorrection);
        for (const Pict& X : Picts) {
            TSelPict* S = P->AddSelPict();
            S->SetWidth(4000);
            S->SetHeight(3000);
            S->SetAngle90(X.Angle90);
            S->SetAngleOffset(X.AngleOffset);
            S->Clipping()->SetBasicRatio(1.5);
            S->Clipping()->SetRatioFlip(X.Flip);
            S->Clipping()->Setdx(X.DX);
            S->Clipping()->Setdy(X.DY);
            S->Clipping()->SetSize(X.Size);
        }
        const QString Nr = P->Nr();
        P->Close();
        return Appl->GetPrjFileNameByNr(Nr);
    };

    TPrjData Data(nullptr, Make(true));
    for (const TProject* Project : {Data.LocalProject(), Data.OrderProject()}) {
        ASSERT_EQ(Project->PictCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const Pict& X = Picts[i];
            // A flipped ratio goes into the calculation as its reciprocal, 1 / 1.5, or about
            // 0.667.
            const TOrderClip Expected =
                CalcOrderClip(4000, 3000, X.Angle90, X.AngleOffset, X.DX, X.DY, X.Flip ? 1 / 1.5 : 1.5, X.Size);
            const TSelPict* S = Project->GetSelPict(i);
            EXPECT_EQ(S->ClipRect().ToQRect(), Expected.ClipRect.ToQRect()) << i;
            EXPECT_EQ(S->Rotate(), X.Angle90 / 100) << i;
            EXPECT_EQ(S->RotateOffset(), X.AngleOffset) << i;
        }
    }
    // the root carries them on into the order data file
    EXPECT_EQ(Data.Root()->GetPict(0)->ClipRect(), Data.OrderProject()->GetPict(0)->ClipRect());
    // Two empty rectangles would also pass the comparison above, so the width is checked as well.
    EXPECT_NE(Data.Root()->GetPict(0)->ClipRect().Width(), 0);

    // without the lab's correction the pictures keep what they had
    TPrjData Plain(nullptr, Make(false));
    EXPECT_EQ(Plain.OrderProject()->GetSelPict(0)->ClipRect().Width(), 0);
}

TEST_F(OrderRun, OrderRootStreamIsTheRootsOwn)
{
    TProject* P = Appl->Project();
    P->New();
    P->SetANr(QStringLiteral("A-1"));
    P->SetPhotographerID(QStringLiteral("PH-9"));
    P->SetLabCorrection(true);
    TSelPict* S = P->AddSelPict();
    S->SetWidth(4000);
    S->SetHeight(3000);
    S->Clipping()->SetSize(0.5);
    const QString Nr = P->Nr();
    P->Close();
    // Set before the project data is built, since the order root takes this text from the
    // application and not from the project.
    Appl->SetCopyRightText(QStringLiteral("© Foto Müller"));

    TPrjData Data(nullptr, Appl->GetPrjFileNameByNr(Nr));
    // The two bytes of 0x1234 differ, so a swapped byte order would show in the stream.
    Data.SetLabIdentification(0x1234, 2);
    const QByteArray Bytes = FxTest::Body(*Data.Root());
    // version, two counters, then the lab and device numbers, little-endian
    ASSERT_GT(Bytes.size(), 13);
    EXPECT_EQ(uint8_t(Bytes[0]), 34);
    // Offset 9 is one version byte plus two counters of four bytes. The lab number follows as 34
    // 12 and the device number as 02 00.
    EXPECT_EQ(Bytes.mid(9, 4), QByteArray("\x34\x12\x02\x00", 4));
    EXPECT_TRUE(Bytes.contains(QByteArray("\xA9 Foto M\xFCller")));

    // what the root class itself writes for the same order copy
    TQSRoot Expected;
    // Repeats by hand the steps that lead to the order root. Assign comes first because it brings
    // in the order copy; the numbers and the application's settings are put on top of it.
    Expected.Init();
    Expected.Assign(Data.OrderProject());
    Expected.CheckFreistellenToOrder();
    Expected.SetLabID(0x1234);
    Expected.SetDeviceID(2);
    Expected.SetBackTextMode(Appl->BackTextMode());
    Expected.SetCopyRightText(Appl->CopyRightText());
    Expected.SetLaborMode(Appl->LaborMode());
    EXPECT_EQ(FxTest::Body(Expected), Bytes);

    // and it reads back into a root that writes the same bytes again
    TQSRoot Again;
    Again.Init();
    FxTest::ReadInto(Again, Bytes);
    EXPECT_EQ(Again.PictCount(), 1);
    EXPECT_EQ(Again.GetPict(0)->ClipRect(), Data.OrderProject()->GetPict(0)->ClipRect());
    // Writing the root again after reading shows that no stored field is lost or changed on the
    // way.
    EXPECT_EQ(FxTest::Body(Again), Bytes);
}
