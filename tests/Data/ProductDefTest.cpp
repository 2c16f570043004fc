/*
 * Checks the product definition tree from its XML import through its binary form to the lookups
 * made on it. Most tests start from the definition that MakeDefinition supplies, or lay out a
 * stored body by hand with TBody, pass it through Read and Write and compare fields or whole byte
 * arrays. Hand-made bodies pin the stored format: old versions must get their defaults, and values
 * beyond the known range must be refused. Tests that need a faulty XML file patch one place of the
 * fixture and write it to a temporary folder. Photo thumbnails depend on a sample picture
 * installed on the machine; where it is missing, one test is skipped and another uses a short
 * substitute.
 */
#include "Data/ProductDef.h"

#include "Data/ProductTestUtil.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ProductTest;
using QLClasses::EQLReadError;

namespace {
const QString GoexifSample = QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg");

// A thumbnail of a real photograph with the longer side ASize.
QByteArray PhotoThumbnail(int ASize)
{
    QFile File(GoexifSample);
    // An empty array tells the caller that the sample picture is not installed; it is no test
    // failure.
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray Bytes = File.readAll();
    TBytesReadStream In(Bytes.constData(), Bytes.size());
    QLib4GraphicUtils::TBitmap32 Full;
    QLib4GraphicLibJPEG::ReadJPEG(&In, Full, 2);
    // Fitting into a square makes the longer side ASize: a 4:3 picture becomes 100 by 75 for 100.
    const QImage Small = Full.Image().scaled(ASize, ASize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    TMemoryStream Out;
    QLib4GraphicLibJPEG::WriteJPEGFromBitmap(Small, &Out, 85);
    return Out.Data();
}

// ASSERT_TRUE returns from the function it stands in, so this one has to be void. A failure is
// recorded, but the caller carries on.
void WriteFile(const QString& AName, const QByteArray& AData)
{
    QFile File(AName);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(AData);
}

// The XML fixture with one text replaced, written to ADir.
QString PatchedFixture(const QTemporaryDir& ADir, const QByteArray& AFrom, const QByteArray& ATo)
{
    QFile File(FixturePath(QStringLiteral("ProductDef.xml")));
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    QByteArray Text = File.readAll();
    // If the fixture changes and AFrom is gone, the test says so here, instead of importing an
    // unpatched file and failing for an unclear reason.
    EXPECT_TRUE(Text.contains(AFrom)) << AFrom.constData();
    // Replaces every occurrence, so AFrom must be long enough to match only the place that is
    // meant.
    Text.replace(AFrom, ATo);
    const QString Name = ADir.filePath(QStringLiteral("def.xml"));
    WriteFile(Name, Text);
    return Name;
}
}   // namespace

TEST(ProductDefTest, XmlImportBuildsTheTree)
{
    auto Def = MakeDefinition();
    EXPECT_EQ(Def->Name(), QStringLiteral("Testkatalog"));
    EXPECT_EQ(Def->Version(), QStringLiteral("2026.1"));
    // 10.5 / 24 of a day is 10:30 in the morning. The tolerance of 1e-6 days is about a tenth of a
    // second.
    EXPECT_NEAR(Def->Date(), RtlDateTime::EncodeDate(2026, 2, 1) + 10.5 / 24, 1e-6);
    ASSERT_EQ(Def->Count(), 4);
    EXPECT_EQ(Def->DefSurfaceList()->Count(), 3);
    EXPECT_EQ(Def->DefSurfaceList()->DefaultID(), 10);
    // The argument is a position, not an ID: of three surfaces, 2 is the last. GetDefProduct below
    // takes an ID instead.
    EXPECT_EQ(Def->DefSurfaceList()->GetDefSurface(2)->ViewName(), QStringLiteral("12"));
    EXPECT_EQ(Def->DefSurfaceList()->GetDefSurface(2)->FmtName(), QStringLiteral("Surface 12"));
    // Compares addresses: the sort entry must point to the very node in the group's list, not to
    // an equal copy.
    EXPECT_EQ(Def->DefSortList()->GetDefSort(0)->Product(), Def->DefProductGroupList()->GetDefProduct(1001));

    const TDefProductGroup* Prints = Def->DefProductGroupList()->GetDefProductGroup(0);
    EXPECT_EQ(Prints->Typ(), TProductTyp::ptSilverLab);
    EXPECT_EQ(Prints->DefProductList()->DefaultID(), 1002);
    EXPECT_EQ(Prints->DefBorderList()->DefaultID(), 1);   // no default: the first
    const TDefProduct* Small = Prints->GetDefProduct(1001);
    // ASSERT and not EXPECT, as the lines below dereference the pointer.
    ASSERT_TRUE(Small);
    EXPECT_EQ(Small->QSFactor(), 2);
    EXPECT_EQ(Small->ViewName(), QStringLiteral("1001"));   // a product always shows its ID
    EXPECT_EQ(Small->FmtName(), QStringLiteral("Product 1001"));
    EXPECT_EQ(Small->DefSort()->Name(), QStringLiteral("Abzüge"));
    EXPECT_EQ(Small->DefProductGroup(), Prints);

    const TDefProduct* Archive = Def->DefProductGroupList()->GetDefProduct(2001);
    ASSERT_TRUE(Archive);
    EXPECT_EQ(Archive->Archiv(), 7);
    EXPECT_TRUE(Archive->IDCard());
    EXPECT_EQ(Archive->Typ(), TProductTyp::ptArchiv);

    // A product is found only together with a border of its own group. Product 1001 with border 2
    // succeeds, while 99 exists nowhere and 3001 sits in a group without border 2.
    EXPECT_EQ(Def->FindProductDef(1001, 2), Small);
    EXPECT_EQ(Def->FindBorderDef(1001, 2)->Name(), QStringLiteral("Goldrand"));
    EXPECT_EQ(Def->FindProductDef(1001, 99), nullptr);   // a border of no group
    EXPECT_EQ(Def->FindProductDef(3001, 2), nullptr);    // the border belongs to another group
    EXPECT_EQ(Def->GetProductIDList(TProductTyp::ptOnlineShop), (TIDList{3001, 3002}));

    TStringList List;
    Def->DefProductGroupList()->FillListWithProduct(List);
    ASSERT_EQ(List.Count(), 9);
    EXPECT_EQ(List[0], QStringLiteral("Abzüge.Product 1001"));
    // Each text carries its node as the attached object, so a chosen line leads back to the
    // product without parsing "group.product".
    EXPECT_EQ(List.Objects(0), Small);
}

TEST(ProductDefTest, EmptyListHasNoDefault)
{
    RegisterAll();
    TDefSurfaceList List;
    List.Init();
    // -2 is the answer of an empty list, which keeps it apart from the IDs used here.
    EXPECT_EQ(List.DefaultID(), -2);
    auto* A = static_cast<TDefNode*>(List.Add());
    auto* B = static_cast<TDefNode*>(List.Add());
    A->SetID(4);
    B->SetID(5);
    // Both entries ask for the flag in turn and the later one wins: A loses it, and the default
    // moves from 4 to 5.
    A->SetDefault(true);
    B->SetDefault(true);   // takes the flag from its sibling
    EXPECT_FALSE(A->Default());
    EXPECT_EQ(List.DefaultID(), 5);
}

// Each row breaks one place of a valid file, so the message can only come from that fault. The
// texts are compared in full; rewording a message in the importer means changing it here too.
TEST(ProductDefTest, XmlFaultsAreReported)
{
    struct TCase {
        const char* From;
        const char* To;
        const char* Message;
    };
    // The first row gives a border the ID of product 1002, which shows that borders and products
    // must not share an ID. The second adds a default to surface 11 although surface 10 already is
    // one.
    const TCase Cases[] = {
        {"<Border ID=\"2\" Name=\"Goldrand\"/>", "<Border ID=\"1002\" Name=\"Goldrand\"/>",
         "Zwei Produkte mit identischer ID 1002"},
        {"<Surface ID=\"11\" Name=\"matt\"/>", "<Surface ID=\"11\" Name=\"matt\" Default=\"1\"/>",
         "Pro Liste kann nur ein Default Eintrag bestimmt werden."},
        {"<ColorTyp ID=\"2\" Name=\"SW\"/>", "<ColorTyp ID=\"1\" Name=\"SW\"/>",
         "Die Liste ColorTypList enthält Einträge mit gleicher ID 1"},
        {"<Sort ID=\"2\" Name=\"Archiv\"/>", "<Sort ID=\"2\" Name=\"Archiv\" ProductID=\"77\"/>",
         "Sort mit nicht vorhandener ProductID 77"},
        {"<Product ID=\"6001\" Sort=\"1\"/>", "<Product ID=\"6001\" Sort=\"9\"/>",
         "Nicht vorhandene SortID 9 in Product 6001"},
        {"<Product ID=\"6001\" Sort=\"1\"/>", "<Produkt ID=\"6001\" Sort=\"1\"/>",
         "Falscher Xml-Elementtyp \"Produkt\" anstatt \"Product\""},
        {"<ColorTypList>", "<ColourList>", "Element \"ColorTypList\" erwartet"},
    };
    for (const TCase& C : Cases) {
        // A new folder for each case, because PatchedFixture always writes to the same file name.
        QTemporaryDir Dir;
        const QString Name = PatchedFixture(Dir, C.From, C.To);
        if (QByteArray(C.To) == "<ColourList>") {
            // keep the document well formed: rename the closing tag as well
            QFile F(Name);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            QByteArray T = F.readAll();
            F.close();
            // The row renames only the opening tag. Without this the file would fail as malformed
            // XML before the importer could miss its element.
            WriteFile(Name, T.replace("</ColorTypList>", "</ColourList>"));
        }
        TDefProductDefinition Def;
        Def.Init();
        try {
            Def.ReadXmlFile(Name);
            // Reached only when the import raised nothing; otherwise control is already in the
            // handler.
            ADD_FAILURE() << "no error for " << C.To;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), QString::fromUtf8(C.Message)) << C.To;
        }
    }
    // A number that is no number is the conversion error of the run-time layer.
    QTemporaryDir Dir;
    TDefProductDefinition Def;
    Def.Init();
    EXPECT_THROW(Def.ReadXmlFile(PatchedFixture(Dir, "ID=\"11\"", "ID=\"elf\"")), EConvertError);
}

TEST(ProductDefTest, BinaryRoundTripIsByteIdentical)
{
    auto Def = MakeDefinition();
    TDefProduct* Product = Def->DefProductGroupList()->GetDefProduct(1001);
    // The values set from here on differ from one another and mostly from the fixture, so a field
    // that is lost or swapped on the way shows up below.
    Product->ExcludeSurface() = {11};
    Product->ExcludeColor() = {1, 2};
    Product->SetBeschreibung(2, QStringLiteral("Zeile ä"));
    Product->SetBeschreibung(5, QStringLiteral("ignoriert"));
    Product->SetBerechnungsMode(TBerechnungsBereich::bbZusatztasche, TBerechnungsMode::bmProBild);
    Product->SetKind(TProductKind::pkSchulspiegel);
    Product->SetAusrichtung(TAusrichtung::aQuer);
    Product->SetGeneralPID(42);
    Product->SetSurfaceID(11);
    TDefBorder* Border = Def->FindBorderDef(1001, 2);
    Border->ExcludeProduct() = {1002};
    Border->SetAusarbeitung(1);
    Border->SetFreiesDesign(true);
    Border->SetArchiveOriginal(true);
    Def->DefProductGroupList()->GetDefProductGroup(0)->SetKlasse(QStringLiteral("Print"));
    Def->DefProductGroupList()->GetDefProductGroup(0)->SetOnlineShop(true);
    Def->SetSurfaceByProduct(true);

    const QByteArray First = Write(*Def);
    TDefProductDefinition Copy;
    Read(Copy, First);
    // Equal bytes alone would also result if a field were missing from both the writer and the
    // reader; the single checks below rule that out for the fields they name.
    EXPECT_EQ(Write(Copy), First);

    const TDefProduct* P = Copy.DefProductGroupList()->GetDefProduct(1001);
    EXPECT_EQ(P->ExcludeColor(), (TIDList{1, 2}));
    EXPECT_EQ(P->GetBeschreibung(2), QStringLiteral("Zeile ä"));
    EXPECT_EQ(P->GetBeschreibung(5), QString());
    EXPECT_EQ(P->GetBerechnungsMode(TBerechnungsBereich::bbZusatztasche), TBerechnungsMode::bmProBild);
    EXPECT_EQ(P->SurfaceID(), 11);
    EXPECT_TRUE(Copy.FindBorderDef(1001, 2)->FreiesDesign());
    EXPECT_TRUE(Copy.SurfaceByProduct());
    EXPECT_EQ(Copy.DefProductGroupList()->GetDefProductGroup(0)->Klasse(), QStringLiteral("Print"));
}

TEST(ProductDefTest, PictbaseProductsHaveNoSurface)
{
    auto Def = MakeDefinition();
    TDefProductGroup* Group = Def->DefProductGroupList()->GetDefProductGroup(5);
    // With this group type the product reports -2 as its surface, although 10 has been set.
    Group->SetTyp(TProductTyp::ptPictbase);
    TDefProduct* Product = Group->GetDefProduct(6001);
    Product->SetSurfaceID(10);
    EXPECT_EQ(Product->SurfaceID(), -2);
}

TEST(ProductDefTest, OldBodiesReadWithTheirDefaults)
{
    RegisterAll();
    // A product of version 9: no charging modes stored yet.
    TBody V9;
    // A body is nested from the base class outwards: the node, then the block with the ID 7, then
    // the product's own version byte and fields.
    V9.Node().DefBlock(7);
    V9.Byte(9).Long(1).Long(2).Long(3).Bool(true).Long(4).Long(11);
    V9.Str("a").Str("b").Str("c").Str("d");
    // Two ID lists, each with its count first: one entry, 2, and then two entries, 10 and 12,
    // which come back as ExcludeSurface. The byte 2 after them is the kind pkAusweis, the last
    // byte 1 the orientation aHoch.
    V9.Count(1).Long(2).Count(2).Long(10).Long(12).Byte(2).Str("CD").Byte(1);
    TDefProduct Product;
    Read(Product, V9.B);
    EXPECT_EQ(Product.ID(), 7);
    EXPECT_EQ(Product.SortID(), 1);
    EXPECT_TRUE(Product.IDCard());
    EXPECT_EQ(Product.GeneralPID(), 4);
    EXPECT_EQ(Product.GetBeschreibung(4), QStringLiteral("d"));
    EXPECT_EQ(Product.ExcludeSurface(), (TIDList{10, 12}));
    EXPECT_EQ(Product.Kind(), TProductKind::pkAusweis);
    EXPECT_EQ(Product.FotoCDTyp(), QStringLiteral("CD"));
    EXPECT_EQ(Product.Ausrichtung(), TAusrichtung::aHoch);
    EXPECT_EQ(Product.GetBerechnungsMode(TBerechnungsBereich::bbNone), TBerechnungsMode::bmNone);
    // The three real areas were charged per print before modes were stored, so a body without
    // modes has to give that value and not bmNone.
    for (auto B : {TBerechnungsBereich::bbProduktion, TBerechnungsBereich::bbTaschendruck,
                   TBerechnungsBereich::bbZusatztasche})
        EXPECT_EQ(Product.GetBerechnungsMode(B), TBerechnungsMode::bmProAusbelichtung);

    // Version 1 of a product, node version 1 (no thumbnails at all).
    TBody V1;
    V1.Node().Byte(1).Long(8).Bool(true).Byte(1).Long(5).Long(0).Long(0).Bool(false);
    // Reads into the object that still held the version 9 product. The empty list and pkStandard
    // below show that nothing of it, such as pkAusweis, remains where the old body is silent.
    Read(Product, V1.B);
    EXPECT_EQ(Product.ID(), 8);
    EXPECT_TRUE(Product.Default());
    EXPECT_EQ(Product.SurfaceID(), -1);
    EXPECT_TRUE(Product.ExcludeColor().empty());
    EXPECT_EQ(Product.Kind(), TProductKind::pkStandard);

    // A group of version 1 holding a border of version 1.
    TBody Group;
    Group.Node(QStringLiteral("G")).DefBlock(9);
    Group.Byte(1).Byte(uint8_t(TProductTyp::ptFunArtikel));
    Group.EmptyDefList();
    // In a list each child is preceded by its class ID, which tells the reader what to create. The
    // list's own ID block and version come only after the children, two lines below.
    Group.Byte(1).Str(QString()).Count(1).ClassID(QSClassID::TDefBorder);
    Group.Node(QStringLiteral("R")).DefBlock(3).Byte(1);
    Group.DefBlock(0).Byte(1);
    TDefProductGroup G;
    Read(G, Group.B);
    EXPECT_EQ(G.Name(), QStringLiteral("G"));
    EXPECT_EQ(G.Typ(), TProductTyp::ptFunArtikel);
    EXPECT_EQ(G.Klasse(), QString());
    EXPECT_FALSE(G.OnlineShop());
    EXPECT_FALSE(G.Bildupload());
    ASSERT_EQ(G.DefBorderList()->Count(), 1);
    const TDefBorder* Border = G.DefBorderList()->GetDefBorder(0);
    EXPECT_EQ(Border->Name(), QStringLiteral("R"));
    EXPECT_EQ(Border->ID(), 3);
    EXPECT_TRUE(Border->ExcludeProduct().empty());
    EXPECT_EQ(Border->Ausarbeitung(), -1);
    EXPECT_EQ(Border->Ausrichtung(), TAusrichtung::aVariabel);
    EXPECT_EQ(Border->BorderOptions(), 0);

    // A definition of version 1 has no surface-by-product flag.
    TBody DefV1;
    DefV1.Node(QStringLiteral("Alt")).DefBlock(0).Byte(1);
    for (int I = 0; I < 4; ++I)
        DefV1.EmptyDefList();
    DefV1.Str(QStringLiteral("1.0")).Double(40000.5);
    TDefProductDefinition Def;
    // Set to true beforehand, so that the false below must come from reading and not from a fresh
    // object.
    Def.SetSurfaceByProduct(true);
    Read(Def, DefV1.B);
    EXPECT_FALSE(Def.SurfaceByProduct());
    EXPECT_EQ(Def.Version(), QStringLiteral("1.0"));
    // Exact comparison is fine: 40000.5 has an exact binary form.
    EXPECT_EQ(Def.Date(), 40000.5);
}

// Every enumeration and version byte is checked like a count: a value
// beyond the last one this program knows is a read error, not a product of
// no kind.
TEST(ProductDefTest, OutOfRangeBytesAreReadErrors)
{
    RegisterAll();
    // The parameters are just the bytes under test; all other fields are fixed and valid. AMode is
    // the last of the four charging modes.
    const auto ProductBody = [](uint8_t AVer, uint8_t AKind, uint8_t AAusrichtung, uint8_t AMode) {
        TBody B;
        B.Node().DefBlock(7);
        B.Byte(AVer).Long(1).Long(2).Long(3).Bool(false).Long(4).Long(11).Str("").Str("").Str("").Str("");
        B.Count(0).Count(0).Byte(AKind).Str("").Byte(AAusrichtung).Byte(1).Byte(1).Byte(1).Byte(AMode);
        return B.B;
    };
    const auto BorderBody = [](uint8_t ANodeVer, uint8_t AVer, uint8_t AAusrichtung) {
        TBody B;
        // The node version is written by hand, since DefBlock offers no way here to vary it. The
        // three zero counts are the empty picture fields of node version 3.
        B.Node().Byte(ANodeVer).Long(3).Bool(false).Count(0).Count(0).Count(0);
        B.Byte(AVer).Count(0).Long(-1).Byte(AAusrichtung).Bool(false).Byte(0);
        return B.B;
    };
    const auto GroupBody = [](uint8_t AVer, uint8_t ATyp) {
        TBody B;
        B.Node(QStringLiteral("G")).DefBlock(9).Byte(AVer).Byte(ATyp).EmptyDefList().EmptyDefList();
        B.Str("").Bool(false).Bool(false);
        return B.B;
    };
    const auto DefinitionBody = [](uint8_t AVer) {
        TBody B;
        B.Node().DefBlock(0).Byte(AVer);
        for (int I = 0; I < 4; ++I)
            B.EmptyDefList();
        B.Str("").Double(0).Bool(false);
        return B.B;
    };
    const auto RecBody = [](uint8_t AVer, uint8_t AMode, uint8_t ASize) {
        return TBody().Byte(AVer).Byte(AMode).Str("x").Byte(ASize).Double(1).Double(2).B;
    };
    const auto ReadProduct = [](const QByteArray& A) { TDefProduct O; Read(O, A); };
    const auto ReadBorder = [](const QByteArray& A) { TDefBorder O; Read(O, A); };
    const auto ReadGroup = [](const QByteArray& A) { TDefProductGroup O; Read(O, A); };
    const auto ReadDefinition = [](const QByteArray& A) { TDefProductDefinition O; Read(O, A); };
    const auto ReadRec = [](const QByteArray& A) {
        TMemoryStream Stream(A);
        QLClasses::TQLReader R(&Stream);
        TSchulspiegelRec Rec;
        // Reading a record of version 0 changes nothing, so the record needs defined values before
        // the call.
        InitSchulspiegelRec(Rec);
        ReadSchulspiegelRec(R, Rec);
    };
    // Last and Beyond differ in one byte and by one, as in version 10 against 11, so the error can
    // only come from that byte. When a version or an enumeration grows, both columns of its rows
    // must move up with it.
    struct TCase {
        const char* What;
        std::function<void(const QByteArray&)> Reader;
        QByteArray Last;   // the highest values that are known
        QByteArray Beyond;
    } Cases[] = {
        {"product version", ReadProduct, ProductBody(10, 5, 2, 2), ProductBody(11, 5, 2, 2)},
        {"product kind", ReadProduct, ProductBody(10, 5, 2, 2), ProductBody(10, 6, 2, 2)},
        {"product orientation", ReadProduct, ProductBody(10, 5, 2, 2), ProductBody(10, 5, 3, 2)},
        {"charging mode", ReadProduct, ProductBody(10, 5, 2, 2), ProductBody(10, 5, 2, 3)},
        {"node version", ReadBorder, BorderBody(3, 6, 2), BorderBody(4, 6, 2)},
        {"border version", ReadBorder, BorderBody(3, 6, 2), BorderBody(3, 7, 2)},
        {"border orientation", ReadBorder, BorderBody(3, 6, 2), BorderBody(3, 6, 3)},
        {"group version", ReadGroup, GroupBody(4, 21), GroupBody(5, 21)},
        {"group type", ReadGroup, GroupBody(4, 21), GroupBody(4, 22)},
        {"definition version", ReadDefinition, DefinitionBody(2), DefinitionBody(3)},
        {"overview record version", ReadRec, RecBody(1, 3, 2), RecBody(2, 3, 2)},
        {"overview mode", ReadRec, RecBody(1, 3, 2), RecBody(1, 4, 2)},
        {"overview size type", ReadRec, RecBody(1, 3, 2), RecBody(1, 3, 3)},
    };
    for (const TCase& C : Cases) {
        // Must pass first: it proves that the hand-made body is complete, so that the failure of
        // Beyond is not merely a short stream.
        EXPECT_NO_THROW(C.Reader(C.Last)) << C.What;
        EXPECT_THROW(C.Reader(C.Beyond), EQLReadError) << C.What;
    }
}

TEST(ProductDefTest, OldBitmapThumbnailBecomesJpeg)
{
    RegisterAll();
    QImage Bmp(20, 10, QImage::Format_RGB32);
    Bmp.fill(QColor(200, 30, 30));
    QByteArray BmpBytes;
    {
        QBuffer Buffer(&BmpBytes);
        Buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Bmp.save(&Buffer, "BMP"));
    }
    TBody V2;
    // Node version 2 has a single picture field, the bitmap with its length in front. The last
    // byte is the surface's own version.
    V2.Node().Byte(2).Long(10).Bool(false).Count(int32_t(BmpBytes.size())).Raw(BmpBytes).Byte(1);
    TDefSurface Surface;
    Read(Surface, V2.B);
    const QByteArray Jpeg = Surface.Thumbnail100();
    // Guards the two index accesses below. A JPEG file begins with the bytes FF D8.
    ASSERT_GE(Jpeg.size(), 4);
    EXPECT_EQ(uchar(Jpeg[0]), 0xFF);
    EXPECT_EQ(uchar(Jpeg[1]), 0xD8);
    ASSERT_TRUE(Surface.Bitmap100());
    EXPECT_EQ(Surface.Bitmap100()->size(), QSize(20, 10));
    // JPEG loses a little colour, so the red of 200 is only required to stay above 150.
    EXPECT_GT(qRed(Surface.Bitmap100()->pixel(10, 5)), 150);
    EXPECT_EQ(Surface.Bitmap400(), nullptr);

    // Written again: an empty bitmap in the old place, the JPEG after it.
    const QByteArray Again = Write(Surface);
    TBody Expected;
    Expected.Node().Byte(3).Long(10).Bool(false).Count(0).Count(int32_t(Jpeg.size())).Raw(Jpeg).Count(0).Byte(1);
    EXPECT_EQ(Again, Expected.B);
}

TEST(ProductDefTest, PhotoThumbnailsAreSharedAndDecodedOnce)
{
    // A machine without the sample pictures skips the test rather than failing it.
    if (!QFile::exists(GoexifSample))
        GTEST_SKIP() << "needs the camera samples of golang-github-rwcarlsen-goexif-dev";
    auto Def = MakeDefinition();
    const QByteArray T100 = PhotoThumbnail(100);
    const QByteArray T400 = PhotoThumbnail(400);
    ASSERT_FALSE(T100.isEmpty());
    TDefProduct* Product = Def->DefProductGroupList()->GetDefProduct(1001);
    Product->SetThumbnail100(T100);
    Product->SetThumbnail400(T400);
    EXPECT_TRUE(Def->DefProductGroupList()->GetDefProductGroup(0)->DefProductList()->HasChildThumbnail100());

    ASSERT_TRUE(Product->Bitmap100());
    EXPECT_EQ(std::max(Product->Bitmap100()->width(), Product->Bitmap100()->height()), 100);
    EXPECT_EQ(std::max(Product->Bitmap400()->width(), Product->Bitmap400()->height()), 400);

    TDefProductDefinition Copy;
    Copy.AssignShared(Def.get());
    const TDefProduct* Shared = Copy.DefProductGroupList()->GetDefProduct(1001);
    // Both products must hold the same data block, not two equal ones, so copying a catalogue does
    // not double the memory for its pictures.
    EXPECT_EQ(Shared->Thumbnail100Data().get(), Product->Thumbnail100Data().get());
    EXPECT_EQ(Shared->Bitmap400(), Product->Bitmap400());   // the one decoded bitmap
    EXPECT_EQ(Write(Copy), Write(*Def));                     // and the same file

    // Dropping the thumbnails of the copy leaves the original alone.
    Copy.ClearBitmap();
    EXPECT_EQ(Shared->Bitmap100(), nullptr);
    EXPECT_TRUE(Product->Bitmap100());
}

TEST(ProductDefTest, DamagedFilesFailCleanly)
{
    auto Def = MakeDefinition();
    // The picture only makes the file longer and adds a field to cut through; the test also works
    // without it.
    if (QFile::exists(GoexifSample))
        Def->DefProductGroupList()->GetDefProduct(1002)->SetThumbnail100(PhotoThumbnail(100));
    Def->DefProductGroupList()->GetDefProduct(1001)->ExcludeColor() = {1, 2};
    const QByteArray Good = Write(*Def);

    // Every cut through the file is a read error, never a crash.
    for (qsizetype Len = 0; Len < Good.size(); Len += (Len < 400 ? 1 : 97)) {
        // The first 400 lengths are tried one by one, where the cuts hit the many small fields;
        // after that the steps are 97 bytes (400, 497, 594). Each cut gets a fresh object.
        TDefProductDefinition Copy;
        TMemoryStream Stream(Good.left(Len));
        EXPECT_THROW(Copy.ReadFromStream(&Stream), EQLReadError) << Len;
    }

    // A count that promises more IDs than there are bytes.
    TBody Lying;
    Lying.Node().DefBlock(1);
    Lying.Byte(10).Long(1).Long(0).Long(0).Bool(false).Long(0).Long(-1).Str("").Str("").Str("").Str("");
    // Promises 1,073,741,823 IDs, about 4 GB at four bytes each, with a single one following. The
    // count has to be refused with a read error.
    Lying.Count(0x3FFFFFFF).Long(1);
    TDefProduct Product;
    TMemoryStream LyingStream(Lying.B);
    EXPECT_THROW(Product.ReadFromStream(&LyingStream), EQLReadError);

    // A truncated thumbnail JPEG reads, and shows as no bitmap.
    TDefSurface Surface;
    QByteArray Cut = PhotoThumbnail(100);
    // The substitute is the start of a JPEG header. Its length 10 is given because the text
    // contains a zero byte, at which the array would otherwise end.
    if (Cut.isEmpty())
        Cut = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    // A third of the data is never a whole picture; of the substitute just three bytes remain.
    Cut.truncate(Cut.size() / 3);
    Surface.SetThumbnail100(Cut);
    EXPECT_EQ(Surface.Bitmap100(), nullptr);

    // A foreign node in a list is refused.
    TBody Foreign;
    // The border body that follows is itself well formed. Only its class does not fit a surface
    // list, so the error is the one for classes.
    Foreign.Byte(1).Str("").Count(1).ClassID(QSClassID::TDefBorder);
    Foreign.Node().DefBlock(3).Byte(6).Count(0).Long(-1).Byte(0).Bool(false).Byte(0);
    Foreign.DefBlock(0).Byte(1);
    TDefSurfaceList Surfaces;
    TMemoryStream ForeignStream(Foreign.B);
    EXPECT_THROW(Surfaces.ReadFromStream(&ForeignStream), QLClasses::EQLClassRead);

    // The file reader names the file and returns nothing of a damaged one.
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("ProductDef.Fotavex.test.pd"));
    WriteFile(Name, Good.left(Good.size() / 2));
    try {
        ProductDef::ReadDefinitionFile(Name);
        ADD_FAILURE() << "a damaged file was read";
    } catch (const EQLReadError& E) {
        // Only the beginning is compared, as further detail may follow the sentence with the file
        // name.
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Die Produktdefinition \"") + Name + QStringLiteral("\" ist beschädigt.")))
            << E.Message().toStdString();
    }
    WriteFile(Name, Good);
    // The same name with the whole content reads again, so the failure above came from the bytes
    // and not from the path.
    EXPECT_EQ(Write(*ProductDef::ReadDefinitionFile(Name)), Good);
}

TEST(ProductDefTest, SchoolOverviewRecord)
{
    struct TCase {
        TGrpBildMode Mode;
        const char* Text;
        TSizeTyp Size;
        double W, H;
        bool Valid;
    };
    // In these rows gmYes needs a text, and stFix needs both measures: 20 by 30 is valid, 20 by 0
    // is not. gmNone and stNone are invalid whatever the other fields hold.
    const TCase Cases[] = {
        {TGrpBildMode::gmYes, "Klasse 3a", TSizeTyp::stVar, 0, 0, true},
        {TGrpBildMode::gmYes, "", TSizeTyp::stVar, 0, 0, false},
        {TGrpBildMode::gmNo, "", TSizeTyp::stFix, 20, 30, true},
        {TGrpBildMode::gmNo, "", TSizeTyp::stFix, 20, 0, false},
        {TGrpBildMode::gmNone, "x", TSizeTyp::stVar, 0, 0, false},
        {TGrpBildMode::gmNo, "", TSizeTyp::stNone, 1, 1, false},
    };
    for (const TCase& C : Cases) {
        TSchulspiegelRec Rec{C.Mode, QString::fromUtf8(C.Text), C.Size, C.W, C.H};
        EXPECT_EQ(IsSchulspiegelRecValid(Rec), C.Valid) << C.Text << int(C.Mode) << int(C.Size);
    }
    TSchulspiegelRec Rec{TGrpBildMode::gmYes, QStringLiteral("Lehrer ö"), TSizeTyp::stFix, 20.5, 30.25};
    TMemoryStream Stream;
    {
        QLClasses::TQLWriter W(&Stream);
        WriteSchulspiegelRec(W, Rec);
        // The writer collects its output in a buffer, which must reach the stream before the
        // stream is rewound and read.
        W.FlushBuffer();
    }
    // Writing leaves the position at the end, where the reader would find nothing.
    Stream.SetPosition(0);
    TSchulspiegelRec Back;
    InitSchulspiegelRec(Back);
    {
        QLClasses::TQLReader R(&Stream);
        ReadSchulspiegelRec(R, Back);
    }
    EXPECT_EQ(Back.Text, Rec.Text);
    EXPECT_EQ(Back.Height, 30.25);
    EXPECT_EQ(Back.SizeTyp, TSizeTyp::stFix);
    // A version byte 0 leaves the record as it is.
    TMemoryStream Zero(QByteArray(1, '\0'));
    QLClasses::TQLReader R(&Zero);
    ReadSchulspiegelRec(R, Back);
    // Back still holds the record read before, so gmYes shows that it was not reset.
    EXPECT_EQ(Back.Mode, TGrpBildMode::gmYes);
}

TEST(ProductDefTest, IDLists)
{
    TIDList List{3};
    AddIDToList(3, List);
    AddIDToList(4, List);
    // 4 and 3 are already in the list and are passed over, while 5 and 6 are appended in the order
    // given, which makes 3, 4, 5, 6.
    AddIDListToList({4, 5, 3, 6}, List);
    EXPECT_EQ(List, (TIDList{3, 4, 5, 6}));
    EXPECT_TRUE(IsIDInList(5, List));
    EXPECT_FALSE(IsIDInList(7, List));
}
