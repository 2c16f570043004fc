// The project root: its stored body at the versions users' projects have
// (bytes laid out by hand from the stored form), the colour profile kept
// verbatim, picture ids, the barcode look-ups and the file operations.
#include "Data/Pose.h"
#include "Data/QSRoot.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "QLib/RTL/RtlStreams.h"
#include "support/ByteBuilder.h"
#include "support/QSRootBytes.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QLClasses;
using namespace FxTest;

namespace {

// Checks the stored form of a TQSRoot and the calls that work on it. The byte tests fill a
// TRootFields, let RootBytes lay it out for a given version, read that into an initialised root
// with ReadInto and compare what Body writes with the expected bytes. The later tests drive
// pictures, barcodes, files, the data tree and order preparation through the root's own methods.
// The fixture registers the classes once before them. This reader returns empty bytes for a file
// that won't open, which the profile tests turn into a skip.
QByteArray ReadFileBytes(const QString& AName)
{
    QFile F(AName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

const QString SRGBProfile = QStringLiteral("/usr/share/color/icc/colord/sRGB.icc");
const QString AdobeProfile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");

class QSRootFixture : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the registrations are in place before a
    // body is read or an object is created.
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        QLib4Classes::RegisterQLib4Classes();
        QLib5Register::RegisterQLib5();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        ProductDef::RegisterClasses();
        Product::RegisterClasses();
        QSRoot::RegisterClasses();
    }
};

// A root whose containers lie in a folder of the test.
class TFolderRoot : public TQSRoot {
public:
    // Has to end in a slash, as the test sets it, so that it can serve directly as the path in
    // front of a container name such as 0001.QBP.
    QString Folder;
    QString GetPath() const override { return Folder; }
};

}   // namespace

TEST_F(QSRootFixture, CurrentVersionKeepsEveryField)
{
    TRootFields F;
    F.NewObjID = 41; F.NewPictID = 17; F.LabID = 802; F.Reserved = 0xBEEF; F.ProdValue = 505; F.ProdClass = 104;
    F.PreferKdID = 123456; F.TaschenNr = "T-77"; F.ModuleType = 3; F.Service = 1;
    F.ColorSpaceName = "sRGB.icc"; F.Profile = ReadFileBytes(SRGBProfile);
    F.LabRetusche = true; F.LabRetuscheCount = 4; F.BackTextMode = 2; F.CopyRight = "\xA9 Foto M\xFCller";
    F.TaschenNrList = {"A1", "A2"}; F.PhotographerID12 = "PH-9"; F.PhotographerID = "PH-9"; F.OrderInfo1 = "eins";
    F.EMail = "f@example.org"; F.ANr = "4711"; F.KNr = "0815"; F.Teilauftrag = true; F.AnzahlTeil = 3;
    F.GrpBildAvailable = true; F.GrpBildText = "Klassenfoto"; F.GrpBildMode = 3; F.Cash = {{5, 12.5}, {9, 3.25}};
    F.PhotographerName = "Anna"; F.GrpBildBorder = "Rand"; F.LastOrderMode = 4; F.LastOrderDate = 46000.5;
    F.LastOrderResult = "OK"; F.OnlineOrderMode = true; F.BarcodeXML = BarcodeXML(); F.Ausweis = {{5, 46100}};
    F.LabFreistellen = true; F.OrderInfo2 = "zwei"; F.TeilIndex = 1; F.AllCorr = 7; F.SingleCorr = 8;
    F.Schulspiegel = true; F.SchulAvailable = true; F.ForceLab = true; F.ForceLabCount = 2; F.OrderKind = 4;
    F.Bemerkung = "bitte"; F.SAW = true; F.SAWColor = 0x123456; F.ZMColor = 0xABCDEF; F.Vesk = true;
    F.KS = true; F.KSFrei = true; F.KSText = "Spiegel"; F.KSPID = 12; F.LaborMode = true; F.InvClip = true;
    if (F.Profile.isEmpty())
        GTEST_SKIP() << "needs colord-data (installed by scripts/install-deps.sh)";
    // 34 is the version the root writes today. Only a body of that version can be compared
    // directly with what comes out again; older ones grow by the fields they lack.
    const QByteArray Bytes = RootBytes(34, F);

    TQSRoot R;
    R.Init();
    ReadInto(R, Bytes);
    EXPECT_EQ(R.NewObjID(), 41);
    EXPECT_EQ(R.NewPictID(), 17);
    EXPECT_EQ(R.DeviceID(), 0xBEEF);
    // This follows from the stored Service of 1, the same value that the old correction flag of a
    // version 5 body is turned into.
    EXPECT_TRUE(R.LabCorrection());
    EXPECT_EQ(R.CopyRightText(), QStringLiteral("© Foto Müller"));
    EXPECT_EQ(R.PhotographerID(), QStringLiteral("PH-9"));
    EXPECT_EQ(R.GrpBildMode(), TGrpBildMode::gmBorder);
    ASSERT_EQ(R.CashPrizeCount(), 2);
    // The index look-up goes by group id, not by position: id 9 is the second record, hence 3.25
    // and not 12.5.
    EXPECT_EQ(R.GetCashPrize(R.GetCashPrizeIndex(9)), 3.25);
    EXPECT_EQ(R.GetAusweisDate(0), 46100.0);
    ASSERT_TRUE(R.IsBarcodePrj());
    EXPECT_EQ(R.BarcodeProject()->PrjID(), QStringLiteral("AB12CD34"));
    EXPECT_TRUE(R.IsVeskImport());
    EXPECT_EQ(R.BackTextMode(), TBackTextMode::btVeskImport);   // partner data decide the back text
    EXPECT_EQ(R.OrderKind(), TOrderKind::okKennwortkarteVesk);
    EXPECT_EQ(R.SchulspiegelData().Text, QStringLiteral("Schule am See"));
    EXPECT_EQ(R.SAWLayoutColor(), 0x123456u);
    EXPECT_EQ(R.KSFreiesDesignPID(), 12);
    ASSERT_NE(R.WorkingColorSpace(), nullptr);
    EXPECT_TRUE(R.WorkingColorSpace()->IsValid());
    // The getters above may answer from other fields, but writing has to give back the stored
    // values byte for byte.
    EXPECT_EQ(Body(R), Bytes);

    // A copy writes the same body, but for what belongs to one order: the
    // lab and device numbers, the lab's counts and remark and the last
    // order stay at a new root's defaults for the next order to set.
    TQSRoot C;
    C.Init();
    C.Assign(&R);
    EXPECT_EQ(C.LastOrderMode(), TOrderMode::omNone);
    EXPECT_EQ(C.LastOrderDate(), 0);
    EXPECT_TRUE(C.LastOrderResult().isEmpty());
    EXPECT_TRUE(C.BestellBemerkungLabor().isEmpty());
    // R is now brought down to what Assign left in C, one setter for each field that belongs to a
    // single order. If Assign carried one of these over, or lost a further field that F has set,
    // the two bodies below would differ. A new field of this kind needs its reset here as well.
    R.SetLabID(0);
    R.SetDeviceID(0);
    R.SetLabRetuscheCount(0);
    R.SetLabAllCorrectionCount(0);
    R.SetLabSingleCorrectionCount(0);
    R.SetBestellBemerkungLabor(QString());
    R.SetLastOrderMode(TOrderMode::omNone);
    R.SetLastOrderDate(0);
    R.SetLastOrderResult(QString());
    EXPECT_NE(Body(R), Bytes);   // the stored body holds them all
    EXPECT_EQ(Body(C), Body(R));
}

// Older bodies read with the defaults of the fields they lack; written back
// they are the current body with those defaults.
TEST_F(QSRootFixture, OlderVersionsReadWithTheirDefaults)
{
    // Expected is applied to a copy of the stored fields, so it names only what reading changes.
    // In the version 5 case NewObjID 3 and TaschenNr X are not mentioned and must survive, while
    // the old correction flag turns into Service 1. An empty function, as for version 31, means
    // that nothing stored is altered.
    struct TCase {
        uint8_t V;
        std::function<void(TRootFields&)> Stored;     // what the old file holds
        std::function<void(TRootFields&)> Expected;   // how it reads
    };
    // The cases cover the conversions: a flag that becomes a service, an id that moves to a second
    // place, a Service of 2 that is dropped to 0, a mode of 7 clamped to 3 and a shop flag that
    // becomes OrderKind 1.
    const std::vector<TCase> Cases = {
        {5,
         [](TRootFields& F) { F.NewObjID = 3; F.PreferKdID = 9; F.TaschenNr = "X"; F.OldCorrection = true; F.ModuleType = 2; },
         [](TRootFields& F) { F.OldCorrection = false; F.Service = 1; }},   // the old flag means lab correction
        {13,
         [](TRootFields& F) { F.PhotographerID12 = "PH-12"; F.OrderInfo1 = "info"; F.Service = 2; },
         // The photographer of version 12 is kept (and written at both places).
         [](TRootFields& F) { F.PhotographerID = "PH-12"; F.Service = 0; }},
        {18,
         [](TRootFields& F) { F.PhotographerID12 = "P"; F.PhotographerID = "P"; F.GrpBildMode = 7; F.BarcodeXML = BarcodeXML(); },
         [](TRootFields& F) { F.GrpBildMode = 3; }},   // out of range: clamped
        {27,
         [](TRootFields& F) { F.OldOnlineShop = true; F.ForceLabCount = 5; F.TeilIndex = 2; },
         [](TRootFields& F) { F.OldOnlineShop = false; F.OrderKind = 1; }},
        {31,
         [](TRootFields& F) { F.OrderKind = 4; F.Vesk = true; F.SAW = true; F.ZMColor = 0x00FF00; },
         [](TRootFields&) {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.V);
        TRootFields Stored;
        C.Stored(Stored);
        TRootFields Expected = Stored;
        C.Expected(Expected);
        TQSRoot R;
        R.Init();
        ReadInto(R, RootBytes(C.V, Stored));
        // Whatever version was read, the root writes version 34, so the expectation is laid out in
        // that version too.
        EXPECT_EQ(Body(R), RootBytes(34, Expected));
    }
}

TEST_F(QSRootFixture, VersionFiveCorrectionFlagAndVersion27ShopFlag)
{
    TRootFields F;
    F.OldCorrection = true;
    TQSRoot R;
    R.Init();
    ReadInto(R, RootBytes(5, F));
    EXPECT_TRUE(R.LabCorrection());
    EXPECT_EQ(R.ServiceObsolet(), TServiceObsolet::sCorrectionObsolet);
    // F sets neither this index nor the colour below, so both show what a version 5 body leaves in
    // the root: -1 and white rather than 0.
    EXPECT_EQ(R.TeilauftragIndex(), -1);
    EXPECT_EQ(R.SAWLayoutColor(), 0xFFFFFFu);

    TRootFields G;
    G.OldOnlineShop = true;
    // The same root is read again without a new Init. The lab correction taken from the first body
    // must be gone afterwards, so reading has to replace the old state and not add to it.
    ReadInto(R, RootBytes(27, G));
    EXPECT_EQ(R.OrderKind(), TOrderKind::okOnlineShopProof);
    EXPECT_FALSE(R.LabCorrection());
}

TEST_F(QSRootFixture, HostileBodiesAreRefused)
{
    TRootFields F;
    TQSRoot R;
    R.Init();
    QByteArray Newer = RootBytes(34, F);
    // The first byte of the body is its version. 35 is one above the current one and must be
    // refused instead of being read as far as it is understood.
    Newer[0] = char(35);
    EXPECT_THROW(ReadInto(R, Newer), EQLReadError);

    // A profile length beyond the end of the file.
    QByteArray Huge = RootBytes(7, F);
    // A version 7 body ends with the profile, and F has none, so the last four bytes are its
    // length of 0. The byte at offset 3 is the highest one in little-endian order: 0x7F there
    // claims 0x7F000000 bytes, about 2.1 billion, and is still positive as a signed number.
    const int LengthAt = Huge.size() - 4;
    Huge[LengthAt + 3] = char(0x7F);
    EXPECT_THROW(ReadInto(R, Huge), EQLReadError);

    // A cash list claiming more records than bytes follow.
    F.Cash = {{1, 1.0}};
    QByteArray Cash = RootBytes(14, F);
    // Cutting 12 bytes removes the single record, a 4-byte group id and an 8-byte price, and
    // leaves the record count at the end of the body. Raising its last byte then promises records
    // that do not follow.
    Cash.chop(12);
    Cash[Cash.size() - 1] = char(100);
    EXPECT_THROW(ReadInto(R, Cash), EQLReadError);
}

TEST_F(QSRootFixture, ProfilesComeBackByteExactAndATruncatedOneIsAnError)
{
    for (const QString& Name : {SRGBProfile, AdobeProfile}) {
        SCOPED_TRACE(Name.toStdString());
        TRootFields F;
        F.ColorSpaceName = "p.icc";
        F.Profile = ReadFileBytes(Name);
        // A skip leaves the whole test, not just this round of the loop. If the first profile is
        // missing, the second is not tried either.
        if (F.Profile.isEmpty())
            GTEST_SKIP() << "needs icc-profiles-free and colord-data (installed by scripts/install-deps.sh)";
        TQSRoot R;
        R.Init();
        ReadInto(R, RootBytes(7, F));
        ASSERT_NE(R.WorkingColorSpace(), nullptr);
        EXPECT_EQ(R.WorkingColorSpace()->Bytes(), F.Profile);
        // The profile came in through a version 7 body and has to go out unchanged in a version 34
        // one.
        EXPECT_EQ(Body(R), RootBytes(34, F));

        TRootFields T = F;
        // The body is laid out around the shortened profile, so the stream is intact and only the
        // profile in it is damaged. This differs from the false length in the test of refused
        // bodies.
        T.Profile = F.Profile.left(F.Profile.size() / 3);
        // Refused by the colour engine or kept as it is; never a crash.
        TQSRoot Damaged;
        Damaged.Init();
        // Both outcomes pass: an Exception, or a successful read that keeps the short profile byte
        // for byte. An exception of another type is not caught here and fails the test.
        try {
            ReadInto(Damaged, RootBytes(34, T));
            ASSERT_NE(Damaged.WorkingColorSpace(), nullptr);
            EXPECT_EQ(Damaged.WorkingColorSpace()->Bytes(), T.Profile);
        } catch (const Exception&) {
        }
    }
}

TEST_F(QSRootFixture, PicturesGetDistinctIdsAndTheCountersFollowTheFile)
{
    TQSRoot R;
    R.Init();
    // These pictures are neither initialised nor numbered by the test; adding them to the root
    // gives them the ids 1 to 3.
    for (int I = 0; I < 3; ++I)
        R.Add(std::make_unique<TPict>());
    EXPECT_EQ(R.GetPict(0)->ID(), 1);
    EXPECT_EQ(R.GetPict(2)->ID(), 3);
    // The factory initialises before it attaches, so each new picture has an id of its own.
    EXPECT_EQ(R.AddNew()->ID(), 4);
    EXPECT_EQ(R.AddNew()->ID(), 5);
    // Ids start at 1 and positions at 0, so id 4 is found at position 3.
    EXPECT_EQ(R.GetPictByID(4), R.GetPict(3));

    const QByteArray Bytes = Body(R);
    TQSRoot Back;
    Back.Init();
    ReadInto(Back, Bytes);
    ASSERT_EQ(Back.Count(), 5);
    EXPECT_EQ(Back.GetPict(4)->ID(), 5);
    // The counter holds the last id given out, not the next free one: five pictures leave it at 5.
    EXPECT_EQ(Back.NewPictID(), 5);
    EXPECT_EQ(Back.GetPictByID(3), Back.GetPict(2));
}

TEST_F(QSRootFixture, BarcodeLookUps)
{
    const QDomDocument Doc = XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(BarcodeXML());
    const auto Project = XMLFXBarcodeProjectV2::GetFXBarcodeProject(Doc);
    TQSRoot R;
    R.Init();
    R.SetBarcodeProject(&Project);
    // The project look-up reads "-" as "0"; the barcode data take the code as it is.
    EXPECT_EQ(R.FindBarcodePerson(QStringLiteral("A-123")).PerID(), QStringLiteral("A0123"));
    EXPECT_EQ(R.FindBarcodePerson(QStringLiteral("QA-1")).IsNull(), true);   // QA01 is nobody's
    EXPECT_EQ(R.FindBCPerson(QStringLiteral("A-123")), nullptr);
    EXPECT_NE(R.FindBCPerson(QStringLiteral("A0123")), nullptr);
    EXPECT_TRUE(R.FindBarcodePerson(QString()).IsNull());
    EXPECT_FALSE(QSRoot::FindBarcodeProjectGroup(R.BarcodeProject(), QStringLiteral("KLASSE 3A")).IsNull());

    for (const auto& [Text, Mode] : std::vector<std::pair<QString, TBackTextMode>>{
             {QStringLiteral("copyrighttext"), TBackTextMode::btCopyRightText},
             {QStringLiteral("OriginalFileName"), TBackTextMode::btOriginalFileName},
             {QStringLiteral("VESKIMPORT"), TBackTextMode::btVeskImport},
             {QStringLiteral("Copyright"), TBackTextMode::btNone}})
        EXPECT_EQ(QSRoot::StrToBackTextMode(Text), Mode) << Text.toStdString();
}

TEST_F(QSRootFixture, DeleteWithFileRemovesOnlyTheListsOwnContainer)
{
    QTemporaryDir Dir;
    const QString Folder = Dir.path() + u'/';
    const QString Camera = Folder + QStringLiteral("IMG_0001.JPG");
    // Both files exist before the picture does. 0001.QBP is the container name for id 1, the id
    // that the first AddNew on a new root hands out.
    for (const QString& Name : {Camera, Folder + QStringLiteral("0001.QBP")}) {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("x");
    }
    TFolderRoot R;
    R.Init();
    R.Folder = Folder;
    TPict* P = R.AddNew();
    // The picture now refers to both files, its container through the id and the camera file
    // through this name. Only the container may go when it is deleted.
    P->SetOriginalFileName(Camera);
    R.DeleteWithFile(0);
    EXPECT_EQ(R.Count(), 0);
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("0001.QBP")));
    EXPECT_TRUE(QFile::exists(Camera));
}

TEST_F(QSRootFixture, TreeMaintenance)
{
    TQSRoot R;
    R.Init();
    R.SetMeta(CreateSchoolMeta().get());
    R.SetProdClass(QSMeta::ProdClass);
    R.SetProdValue(QSMeta::ProdValue);
    // The tree takes its meta from the root, so the root's must be set first.
    R.Data()->SetMeta(R.Meta());
    // Each Add goes one level deeper: group, pose, then three persons side by side.
    TDataObject* Group = R.Data()->Add();
    TDataObject* Pose = Group->Add();
    TDataObject* A = Pose->Add();
    TDataObject* B = Pose->Add();
    TDataObject* C = Pose->Add();
    A->SetShortName(QStringLiteral("Anna "));
    B->SetShortName(QStringLiteral("Anna"));
    C->SetShortName(QStringLiteral(" Anna"));
    // Without the outer blanks all three names are Anna. B already has exactly that text and keeps
    // it; the others are numbered in tree order, A as (1) and C as (2), although A comes before B.
    R.RepairNames(QSMeta::ValueName);
    EXPECT_EQ(A->ShortName(), QStringLiteral("Anna (1)"));
    EXPECT_EQ(B->ShortName(), QStringLiteral("Anna"));
    EXPECT_EQ(C->ShortName(), QStringLiteral("Anna (2)"));

    A->SetTempSortIndex(2);
    B->SetTempSortIndex(1000000);
    C->SetTempSortIndex(0);
    // Sorted ascending, 0, 2 and 1000000 give the order C, A, B.
    R.SortBySortIndex();
    EXPECT_EQ(Pose->GetItems(0), C);
    EXPECT_EQ(Pose->GetItems(1), A);
    EXPECT_EQ(Pose->GetItems(2), B);

    // Nothing is ordered: the persons go, group and pose stay.
    R.DeleteUnusedObjects();
    // A, B and C must not be used from here on, as their persons were removed. Pose may be,
    // because the pose itself stays even when it is empty.
    EXPECT_EQ(Pose->Count(), 0);
    EXPECT_EQ(R.Data()->Count(), 1);
}

TEST_F(QSRootFixture, PrepareOrderKeepsThePricesOfGroupsThatStillOrderCash)
{
    TDefProductDefinition Def;
    Def.Init();
    static_cast<TDefNode*>(Def.DefSurfaceList()->Add())->SetID(1);
    static_cast<TDefNode*>(Def.DefSortList()->Add())->SetID(1);
    auto* Group = static_cast<TDefProductGroup*>(Def.DefProductGroupList()->Add());
    Group->SetID(100);
    Group->SetTyp(TProductTyp::ptSilverLab);
    // Product 1000 is a cash product, and 1001 keeps the default kind. Both refer to the sort
    // entry with id 1 made above.
    for (int I = 0; I < 2; ++I) {
        auto* P = static_cast<TDefProduct*>(Group->DefProductList()->Add());
        P->SetID(1000 + I);
        P->SetSortID(1);
        if (I == 0)
            P->SetKind(TProductKind::pkCash);
    }
    TProdData Prod;
    Prod.Init();
    Prod.UpdateDefinition(&Def);
    // Each product gets a compilation of its own, so position 0 is the cash one and position 1 the
    // plain one.
    for (int I = 0; I < 2; ++I)
        static_cast<TProduct*>(static_cast<TProdCollect*>(Prod.Add())->Add())->SetProductID(1000 + I);

    TQSRoot R;
    R.Init();
    R.SetMeta(CreateSchoolMeta().get());
    R.SetProdClass(QSMeta::ProdClass);
    R.SetProdValue(QSMeta::ProdValue);
    R.Data()->SetMeta(R.Meta());
    R.SetProdData(&Prod);
    // The ids come from the product data as the root holds it, since the orders in the tree below
    // refer to those.
    const int32_t CashCollect = R.ProdData()->GetProdCollect(0)->ID();
    const int32_t PlainCollect = R.ProdData()->GetProdCollect(1)->ID();
    TDataObject* A = R.Data()->Add();
    TDataObject* B = R.Data()->Add();
    // The two Add calls create a pose and a person, whose picture value then orders the
    // compilation. Group A thereby orders cash and group B does not.
    A->Add()->Add()->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(CashCollect);
    B->Add()->Add()->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(PlainCollect);
    R.AddCashPrizeRec({A->ID(), QString(), 1.0});
    R.AddCashPrizeRec({A->ID(), QString(), 4.5});   // the last one of a group counts
    R.AddCashPrizeRec({B->ID(), QString(), 9.0});
    R.SetGrpBildText(QStringLiteral("weg"));

    // Of the three price records one is left. Group A had 1.0 and then 4.5, so 4.5 stays; the 9.0
    // of group B goes because nothing in that group is ordered as cash. The group picture text is
    // emptied too, as no group picture is available.
    R.PrepareOrder(TStringList(), TStringList());
    ASSERT_EQ(R.CashPrizeCount(), 1);
    EXPECT_EQ(R.GetCashPrizeRec(0).GroupID, A->ID());
    EXPECT_EQ(R.GetCashPrize(0), 4.5);
    EXPECT_FALSE(R.IsGrpBildAvailable());
    EXPECT_EQ(R.GrpBildText(), QString());
    EXPECT_EQ(R.AusweisDateCount(), 0);

    // Dropping the product data removes the orders from the tree.
    R.SetProdData(nullptr);
    EXPECT_EQ(A->GetItems(0)->GetItems(0)->GetPictByID(QSMeta::ProdValue)->ProdCollectCount(), 0);
}

TEST_F(QSRootFixture, PartnerPictureNamesBelowThePartnerFolder)
{
    TQSRoot R;
    R.Init();
    // Without partner data the name comes back as it was given.
    EXPECT_EQ(R.GetVeskImportOriginalFilename(QStringLiteral("/x/a.jpg")), QStringLiteral("/x/a.jpg"));
    VeskImportData::TVeskImportData V;
    V.SetFileName(QStringLiteral("/import/Auftrag17/auftrag.json"));
    R.SetVeskImportData(&V);
    // The partner file lies in /import/Auftrag17, so pictures are looked for beside that folder.
    // From /import/Bilder/3a/a.jpg the part up to Bilder is dropped and the order folder is put in
    // front with a backslash; the slash inside the rest stays. A path outside /import, as below,
    // is not changed.
    EXPECT_EQ(R.GetVeskImportOriginalFilename(QStringLiteral("/import/Bilder/3a/a.jpg")),
              QStringLiteral("Auftrag17\\3a/a.jpg"));
    EXPECT_EQ(R.GetVeskImportOriginalFilename(QStringLiteral("/other/a.jpg")), QStringLiteral("/other/a.jpg"));
}
