/*
 * Exercises the product data of an order: compilations (TProdCollect) that hold products, and the
 * definition that says which groups, borders, surfaces and colour types exist. The fixture builds
 * one definition, and Data works on its own copy of it, so a change to the source counts only
 * after another UpdateDefinition. From there the tests follow the data through text and ID
 * look-ups, validation, filtering by order kind, generated compilations, and writing and reading
 * back. Whole states are compared by their serialised bytes. The later tests build older or
 * damaged bodies byte by byte to pin down the defaults and the read errors.
 */
#include "Data/Product.h"

#include "Data/ProductTestUtil.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ProductTest;

namespace {
// Two definitions are in play. Group() changes the source in Def and needs UpdateDefinition
// afterwards, while OwnProduct() changes the copy inside Data and counts at once. Choosing the
// wrong one makes a test pass or fail for the wrong reason.
class ProductDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Def = MakeDefinition();
        // what the XML form cannot say
        Group(5)->SetOnlineShop(true);   // mugs may go to the online shop
        // Init comes first and the definition second, after the group flag above has been set; a
        // flag set later would not be in the copy that Data works with.
        Data.Init();
        Data.UpdateDefinition(Def.get());
    }
    // Takes a position in the list, not an ID: Group(2) is the group holding 3001 and 3002.
    TDefProductGroup* Group(int AIndex) const { return Def->DefProductGroupList()->GetDefProductGroup(AIndex); }
    // Looks the product up by ID in Data's copy. Exclusions set through this pointer are seen by
    // the next Validate or CheckInsert without any update. Fetch it anew after Data has been given
    // another definition or other contents.
    TDefProduct* OwnProduct(int32_t AID) const { return Data.Definition()->DefProductGroupList()->GetDefProduct(AID); }

    // The list creates the new compilation and keeps it, so the returned pointer must not be
    // deleted and is of no use once Data's contents are replaced.
    TProdCollect* NewCollect(const QString& AName)
    {
        auto* Collect = static_cast<TProdCollect*>(Data.Add());
        Collect->SetName(AName);
        return Collect;
    }
    // Sets plain IDs without asking whether they fit together, which lets a test build
    // combinations that Validate or UpdateDefinition must then judge, such as 6001 with border 0
    // in a group without borders.
    static TProduct* AddProduct(TProdCollect* ACollect, int32_t AProductID, int32_t ABorderID)
    {
        auto* Product = static_cast<TProduct*>(ACollect->Add());
        Product->SetBorderID(ABorderID);
        Product->SetProductID(AProductID);
        return Product;
    }
    // Keeps the order of the list, so comparing with an expected list checks the sequence as well
    // as the members.
    static TIDList ProductIDs(const TProdCollect* ACollect)
    {
        TIDList IDs;
        for (int I = 0; I < ACollect->Count(); ++I)
            IDs.push_back(ACollect->GetProduct(I)->ProductID());
        return IDs;
    }
    QStringList CollectNames() const
    {
        QStringList Names;
        for (int I = 0; I < Data.Count(); ++I)
            Names << Data.GetProdCollect(I)->Name();
        return Names;
    }

    // Declared before Data and therefore destroyed after it.
    std::unique_ptr<TDefProductDefinition> Def;
    TProdData Data;
};

// Gives real JPEG bytes for a thumbnail. Passing a different colour for each thumbnail keeps two
// of them from being mistaken for each other.
QByteArray SmallJpeg(QRgb AColor)
{
    QImage Image(16, 12, QImage::Format_RGB32);
    Image.fill(AColor);
    TMemoryStream Out;
    QLib4GraphicLibJPEG::WriteJPEGFromBitmap(Image, &Out, 90);
    return Out.Data();
}
}   // namespace

TEST_F(ProductDataTest, ProductIDsFollowTheirGroup)
{
    TProdCollect* Collect = NewCollect(QStringLiteral("A"));
    EXPECT_EQ(Collect->ID(), 1);
    EXPECT_EQ(Collect->SurfaceID(), 10);   // the definition's default surface
    EXPECT_EQ(Collect->PictCount(), 1);
    // Added directly rather than through AddProduct, because the state before a product ID is set
    // is what gets checked first.
    auto* Product = static_cast<TProduct*>(Collect->Add());
    EXPECT_EQ(Product->ColorTypID(), -2);   // no group yet
    // The ID alone settles the group and the default colour type, but no border is picked: the
    // border text stays at the error text until one is chosen.
    Product->SetProductID(1001);
    EXPECT_EQ(Product->ColorTypID(), 0);   // the default colour type
    EXPECT_EQ(Product->GroupText(), QStringLiteral("Abzüge"));
    EXPECT_EQ(Product->BorderText(), QStringLiteral("Fehler in Rahmen"));
    // Look-up by text ignores case: GOLDRAND finds the border Goldrand with ID 2, and the extended
    // name uses the spelling of the definition.
    Product->SetBorderText(QStringLiteral("GOLDRAND"));
    EXPECT_EQ(Product->BorderID(), 2);
    EXPECT_EQ(Product->ExtName(), QStringLiteral("1001.Goldrand"));
    Product->SetColorTypText(QStringLiteral("sepia"));
    EXPECT_EQ(Product->ColorTypID(), 1);
    EXPECT_EQ(Product->Ausarbeitung(), TAusarbeitung::aSepia);
    EXPECT_EQ(Product->SurfaceText(), QStringLiteral("glänzend"));
    EXPECT_EQ(Product->SortText(), QStringLiteral("Abzüge"));
    EXPECT_EQ(Product->NewGroupText(), QStringLiteral("Abzüge  9x13"));

    // Naming a group also moves the product to one of that group, here from 1001 to 2001. Border
    // and colour type become -2, meaning "does not apply", which validates as OK and reads as
    // empty text; -1 means "nothing valid chosen" and reads as an error text.
    Product->SetGroupText(QStringLiteral("Archiv"));
    EXPECT_EQ(Product->ProductID(), 2001);
    EXPECT_EQ(Product->BorderID(), -2);    // the archive has no borders
    EXPECT_EQ(Product->ColorTypID(), -2);  // colour types do not apply
    EXPECT_EQ(Product->BorderText(), QString());
    EXPECT_EQ(Product->ColorTypText(), QString());
    EXPECT_EQ(Product->Validate(), TValidateResult::vrOK);

    // An unknown group name does not throw. The product ID falls to -1 and the text getters answer
    // with error texts, while ExtName stays empty.
    Product->SetGroupText(QStringLiteral("gibt es nicht"));
    EXPECT_EQ(Product->ProductID(), -1);
    EXPECT_EQ(Product->GroupText(), QStringLiteral("Fehler in Gruppe"));
    EXPECT_EQ(Product->ProductText(), QStringLiteral("Fehler in Product"));
    EXPECT_EQ(Product->ExtName(), QString());
    // With surfaces taken from the product instead of the compilation, an unknown product has no
    // surface to offer, hence -1.
    Data.Definition()->SetSurfaceByProduct(true);
    EXPECT_EQ(Product->SurfaceID(), -1);
}

TEST_F(ProductDataTest, CutOutBackgroundOfAProduct)
{
    TProduct* Product = AddProduct(NewCollect(QStringLiteral("A")), 1001, 1);
    EXPECT_EQ(Product->FreistellenProductText(), QStringLiteral("---"));
    // Choosing the background product also picks a border of its group, here 50 (Wolken), so the
    // pair is complete after one call.
    Product->SetFreistellenDefProduct(OwnProduct(5001));
    EXPECT_EQ(Product->FreistellenProductID(), 5001);
    EXPECT_EQ(Product->FreistellenBorderID(), 50);
    EXPECT_EQ(Product->FreistellenProductText(), QStringLiteral("Freistellen 5001"));
    EXPECT_EQ(Product->FreistellenBorderText(), QStringLiteral("Wolken"));
    // An unknown border name clears the border to -1 instead of keeping the earlier 50, and the
    // text returns to the "nothing chosen" dashes.
    Product->SetFreistellenBorderText(QStringLiteral("Sterne"));
    EXPECT_EQ(Product->FreistellenBorderID(), -1);
    EXPECT_EQ(Product->FreistellenBorderText(), QStringLiteral("---"));
    // A background needs a border, so a product from a group without any is not taken over, and
    // the earlier 5001 does not survive either.
    Product->SetFreistellenDefProduct(OwnProduct(6001));   // a group without borders
    EXPECT_EQ(Product->FreistellenProductID(), -1);
}

TEST_F(ProductDataTest, ValidateCodes)
{
    EXPECT_EQ(Data.Validate(), TValidateResult::vrEmptyProdData);

    TProdCollect* Good = NewCollect(QStringLiteral("Paket"));
    AddProduct(Good, 1001, 2);
    AddProduct(Good, 6001, 0);   // no borders in that group
    EXPECT_EQ(Good->GetProduct(1)->BorderText(), QString());
    EXPECT_EQ(Good->Validate(), TValidateResult::vrOK);
    EXPECT_EQ(Data.Validate(), TValidateResult::vrOK);

    // Names are compared without case, so PAKET collides with Paket.
    EXPECT_EQ(NewCollect(QStringLiteral("PAKET"))->Validate(), TValidateResult::vrSameProdCollectName);
    EXPECT_EQ(Good->Validate(), TValidateResult::vrOK);   // only the later one is the duplicate
    EXPECT_EQ(NewCollect(QString())->Validate(), TValidateResult::vrEmptyProdCollectName);
    EXPECT_EQ(NewCollect(QStringLiteral("leer"))->Validate(), TValidateResult::vrEmptyProdCollect);
    // The duplicate name, the empty name and the empty compilation add up to a mere warning at the
    // top. Faults inside a product, as in the table below, arrive there as vrChildError.
    EXPECT_EQ(Data.Validate(), TValidateResult::vrChildWarning);

    // Each case starts from a valid product, breaks one thing through Spoil and names the code the
    // product must report. Spoil may also change Data's copy of the definition, which is why some
    // lambdas capture this.
    struct TCase {
        const char* What;
        std::function<void(TProduct*)> Spoil;
        TValidateResult Expected;
    };
    // A border that belongs to no group, 77, is reported as a group fault just like an unknown
    // product; only the unset border -1 gives the border code. The colour case excludes whatever
    // colour type the product has at that moment, the surface case excludes the default surface
    // 10.
    const TCase Cases[] = {
        {"unknown product", [](TProduct* P) { P->SetProductID(9999); }, TValidateResult::vrInvalidGroupDef},
        {"border of no group", [](TProduct* P) { P->SetBorderID(77); }, TValidateResult::vrInvalidGroupDef},
        {"no border chosen", [](TProduct* P) { P->SetBorderID(-1); }, TValidateResult::vrInvalidBorderDef},
        {"archive colour type on a print", [](TProduct* P) { P->SetColorTypID(-2); },
         TValidateResult::vrInvalidColorTypDef},
        {"excluded colour", [this](TProduct* P) { OwnProduct(1001)->ExcludeColor() = {P->ColorTypID()}; },
         TValidateResult::vrInvalidColorTypDef},
        {"excluded surface", [this](TProduct*) { OwnProduct(1001)->ExcludeSurface() = {10}; },
         TValidateResult::vrInvalidSurfaceDef},
    };
    for (const TCase& C : Cases) {
        TProdData Fresh;
        Fresh.Init();
        Fresh.UpdateDefinition(Def.get());
        // Replaces the contents and the definition copy of Data together. Without it the colour
        // excluded for 1001 in one round would still be excluded in the next, and the compilation
        // named X would meet its namesake.
        Data.ReadFromObject(&Fresh);
        TProdCollect* Collect = NewCollect(QStringLiteral("X"));
        TProduct* Product = AddProduct(Collect, 1001, 2);
        // Proves the starting point is valid, so that the code checked afterwards can only come
        // from Spoil.
        ASSERT_EQ(Product->Validate(), TValidateResult::vrOK) << C.What;
        C.Spoil(Product);
        EXPECT_EQ(Product->Validate(), C.Expected) << C.What;
        // The exact code stays with the product. The compilation and the whole data each report
        // only that a child has an error.
        EXPECT_EQ(Collect->Validate(), TValidateResult::vrChildError) << C.What;
        EXPECT_EQ(Data.Validate(), TValidateResult::vrChildError) << C.What;
    }
}

TEST_F(ProductDataTest, CutOutOnlyCompilationPerOrderKind)
{
    TProdCollect* Collect = NewCollect(QStringLiteral("nur Hintergrund"));
    AddProduct(Collect, 5001, 50);
    EXPECT_EQ(Collect->Validate(), TValidateResult::vrOK);   // without the lab's cut-out service
    Data.SetLabFreistellen(true);
    // The flag says whether a compilation holding nothing but a cut-out background must fail. Only
    // the two online-shop kinds accept it.
    const std::pair<TOrderKind, bool> Kinds[] = {
        {TOrderKind::okStandard, true},          {TOrderKind::okOnlineShopProof, false},
        {TOrderKind::okOnlineShopKennwortkarte, false}, {TOrderKind::okBestellformular, true},
        {TOrderKind::okKennwortkarteVesk, true},
    };
    for (auto [Kind, Fails] : Kinds) {
        Data.SetOrderKind(Kind);
        EXPECT_EQ(Collect->Validate(), Fails ? TValidateResult::vrFreistellenWithoutProduct : TValidateResult::vrOK)
            << int(Kind);
    }
    // Back to a kind that has just failed: adding one print, 1001, next to the background is
    // enough to make the compilation valid.
    Data.SetOrderKind(TOrderKind::okStandard);
    AddProduct(Collect, 1001, 1);
    EXPECT_EQ(Collect->Validate(), TValidateResult::vrOK);
}

TEST_F(ProductDataTest, UpdateDefinitionPerOrderKind)
{
    // Kept lists the products that survive, in the order in which they were added. 6001 survives
    // okOnlineShopProof because SetUp opened its group to the online shop, and okBestellformular
    // drops nothing.
    struct TCase {
        TOrderKind Kind;
        TIDList Kept;
    };
    const TCase Cases[] = {
        {TOrderKind::okStandard, {1001, 6001, 5001}},
        {TOrderKind::okKennwortkarteVesk, {1001, 6001, 5001}},
        {TOrderKind::okOnlineShopProof, {3001, 6001}},
        {TOrderKind::okOnlineShopKennwortkarte, {4001}},
        {TOrderKind::okBestellformular, {1001, 3001, 4001, 6001, 5001}},
    };
    for (const TCase& C : Cases) {
        TProdData Fresh;
        Fresh.Init();
        Data.ReadFromObject(&Fresh);
        // The order kind must be set before UpdateDefinition, since that call decides by it which
        // products to remove. For okOnlineShopProof, five products go in and only 3001 and 6001
        // remain.
        Data.SetOrderKind(C.Kind);
        TProdCollect* Collect = NewCollect(QStringLiteral("alles"));
        AddProduct(Collect, 1001, 2);
        AddProduct(Collect, 3001, 5);
        AddProduct(Collect, 4001, 0);
        AddProduct(Collect, 6001, 0);
        AddProduct(Collect, 5001, 50);
        Data.UpdateDefinition(Def.get());
        EXPECT_EQ(ProductIDs(Collect), C.Kept) << int(C.Kind);
    }

    // Entries the new definition no longer knows are reset.
    TProdData Fresh;
    Fresh.Init();
    Data.ReadFromObject(&Fresh);
    Data.UpdateDefinition(Def.get());
    TProdCollect* Collect = NewCollect(QStringLiteral("alt"));
    TProduct* Print = AddProduct(Collect, 1001, 2);
    TProduct* Mug = AddProduct(Collect, 6001, 0);
    Collect->SetSurfaceID(11);
    // Works on a copy so that Def stays whole. Delete takes a position: entry 1 of the surfaces is
    // ID 11, one of the three surfaces 10, 11 and 12.
    TDefProductDefinition Changed;
    Changed.ReadFromObject(Def.get());
    Changed.DefSurfaceList()->Delete(1);                       // surface 11
    Changed.DefColorTypList()->Delete(1);                      // colour type 1
    // Colour type 1 is gone from Changed but still present in Data's own copy, so the product
    // holds a valid value until the update below takes it away.
    Print->SetColorTypID(1);
    Data.UpdateDefinition(&Changed);
    // Surface 11 and colour type 1 are reset to -1 rather than replaced by a default, while border
    // 2, which is still defined, is left as it was.
    EXPECT_EQ(Collect->SurfaceID(), -1);
    EXPECT_EQ(Print->ColorTypID(), -1);
    EXPECT_EQ(Print->BorderID(), 2);
    EXPECT_EQ(Mug->BorderID(), -2);   // "no border given" in a group without borders
    EXPECT_EQ(Data.Definition()->DefSurfaceList()->Count(), 2);
    // A null definition is accepted and leaves an empty one behind, so Definition() can still be
    // used afterwards.
    Data.UpdateDefinition(nullptr);
    EXPECT_EQ(Data.Definition()->DefProductGroupList()->Count(), 0);
}

TEST_F(ProductDataTest, OnlineShopCompilationsAreMadeOnce)
{
    Group(2)->DefBorderList()->GetDefBorder(1)->ExcludeProduct() = {3002};   // border 6 not with 3002
    Data.UpdateDefinition(Def.get());
    NewCollect(QStringLiteral("Online-Shop_3001-6"));   // the user's own, left alone
    NewCollect(QStringLiteral("eigene"));
    // Group 2 pairs products 3001 and 3002 with borders 5 and 6. 3002-6 is excluded and 3001-6 is
    // already taken by name, so two compilations are made, and they go in front of the user's own.
    Data.SetOnlineShopData();
    EXPECT_EQ(CollectNames(), (QStringList{QStringLiteral("Online-Shop_3001-5"), QStringLiteral("Online-Shop_3002-5"),
                                           QStringLiteral("Online-Shop_3001-6"), QStringLiteral("eigene")}));
    // The name alone decides here: the user's empty compilation is neither filled nor replaced.
    EXPECT_EQ(Data.GetProdCollect(2)->Count(), 0);
    const TProduct* Made = Data.GetProdCollect(1)->GetProduct(0);
    EXPECT_EQ(Made->ProductID(), 3002);
    EXPECT_EQ(Made->BorderID(), 5);
    const QByteArray Once = Write(Data);
    // A second run must change nothing. Comparing the bytes also catches a used-up ID or a changed
    // order, which a look at the names would miss.
    Data.SetOnlineShopData();
    EXPECT_EQ(Write(Data), Once);
}

TEST_F(ProductDataTest, PictureUploadCompilationsAreReused)
{
    TDefBorder* Border = static_cast<TDefBorder*>(Group(3)->DefBorderList()->Add());
    Border->SetID(7);
    Data.UpdateDefinition(Def.get());
    // The user's compilation of that name holds another product of the same border.
    TProdCollect* Existing = NewCollect(QStringLiteral("Bildupload_4001-7"));
    AddProduct(Existing, 4002, 7);
    // Unlike the online-shop call, this one completes a compilation it finds by name: 4001 is
    // appended behind the user's 4002. For 4002-7 no name matches, so a new compilation is made in
    // front, although the product already stands in the other one.
    Data.SetBilduploadData();
    EXPECT_EQ(CollectNames(), (QStringList{QStringLiteral("Bildupload_4002-7"), QStringLiteral("Bildupload_4001-7")}));
    EXPECT_EQ(ProductIDs(Existing), (TIDList{4002, 4001}));
    const QByteArray Once = Write(Data);
    Data.SetBilduploadData();
    EXPECT_EQ(Write(Data), Once);

    // Product and border must both match.
    EXPECT_EQ(Existing->IndexOfProductID(4001, 7), 1);
    EXPECT_EQ(Existing->IndexOfProductID(4001, 8), -1);
    EXPECT_EQ(Existing->IndexOfProductID(4003, 7), -1);
    // Border 0 is the exception and leaves the border out of the match: 4002 is stored with border
    // 7 and is still found at index 0.
    EXPECT_EQ(Existing->IndexOfProductID(4002, 0), 0);
}

TEST_F(ProductDataTest, CheckInsertAndExcludedSurfaces)
{
    TProdCollect* Collect = NewCollect(QStringLiteral("A"));
    AddProduct(Collect, 1001, 1);
    OwnProduct(1001)->ExcludeSurface() = {10, 11};
    EXPECT_EQ(Collect->GetExcludeSurface(), (TIDList{10, 11}));
    // Surface 10 is excluded by the product in the compilation, so the setter moves on. With 10
    // and 11 gone, 12 is what remains of the three.
    Collect->SetSurfaceID(10);
    EXPECT_EQ(Collect->SurfaceID(), 12);   // the first one left
    // 1001 already rules out 10 and 11. With 12 ruled out by 1002, the two products have no
    // surface in common and the insertion must be refused.
    OwnProduct(1002)->ExcludeSurface() = {12};
    try {
        Collect->CheckInsert(OwnProduct(1002));
        // Reached only when nothing was thrown; without it a missing exception would go unnoticed.
        ADD_FAILURE() << "no surface left, yet inserted";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Dieses Produkt kann nicht in die Zusammenstellung eingefügt werden.\r\n"
                                              "Es gibt keine gültige Oberflächenkombination."));
    }
    // The first background is allowed, the second is not, so 5001 has to be added in between for
    // the next check to fail.
    EXPECT_NO_THROW(Collect->CheckInsert(OwnProduct(5001)));
    AddProduct(Collect, 5001, 50);
    try {
        Collect->CheckInsert(OwnProduct(5001));
        ADD_FAILURE() << "a second cut-out background";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Dieses Produkt kann nicht eingefügt werden.\r\n"
                                              "Pro Zusammenstellung ist nur ein Freistellen Hintergund möglich."));
    }
    EXPECT_TRUE(Collect->IsLabFreistellenExist());
    EXPECT_FALSE(Collect->IsOnlineShopExist());
}

TEST_F(ProductDataTest, FilesReadBackByteIdentical)
{
    TProdCollect* Collect = NewCollect(QStringLiteral("Paket ä"));
    Collect->SetKategorie(QStringLiteral("Herbst"));
    // The contents are chosen to fill many fields: a print with a cut-out background, an archive
    // product, a category, a name with an umlaut, and below them a Quorra compilation with a pose.
    AddProduct(Collect, 1001, 2)->SetFreistellenDefProduct(OwnProduct(5001));
    AddProduct(Collect, 2001, 0);
    Data.SetLabFreistellen(true);
    Data.SetOrderKind(TOrderKind::okKennwortkarteVesk);
    auto* Quorra = static_cast<TProdCollect*>(Data.QuorraProdCollectList()->Add());
    Quorra->SetName(QStringLiteral("Q"));
    static_cast<TProduct*>(Quorra->Add())->SetQuorraPose(QStringLiteral("Einzel"));
    EXPECT_EQ(Quorra->ID(), 2);   // one counter for both lists

    QTemporaryDir Dir;
    // The same data goes through a file name given by the order kind and through a template name
    // with another extension; both must yield the same result.
    for (const QString& File : {Product::ProdDataFileName(TOrderKind::okKennwortkarteVesk), QStringLiteral("Vorlage.pdt")}) {
        const QString Name = Dir.filePath(File);
        Data.WriteToFileSafety(Name);
        TProdData Back;
        Back.ReadFromFile(Name);
        // Comparing what both objects write covers the stored fields without naming them one by
        // one.
        EXPECT_EQ(Write(Back), Write(Data)) << File.toStdString();
        EXPECT_EQ(Back.NewID(), 2);
        EXPECT_EQ(Back.OrderKind(), TOrderKind::okKennwortkarteVesk);
        EXPECT_TRUE(Back.IsQuorraAvailable());
        EXPECT_EQ(Back.QuorraProdCollectList()->GetProdCollect(0)->GetProduct(0)->QuorraPose(), QStringLiteral("Einzel"));
        // The ID counter travels with the file. It stands at 2 after the two compilations, so the
        // next one gets 3 and cannot clash with an ID already read.
        EXPECT_EQ(static_cast<TProdCollect*>(Back.Add())->ID(), 3);
    }
    EXPECT_EQ(Product::ProdDataFileName(TOrderKind::okOnlineShopProof), QStringLiteral("OnlineShopProdData.dat"));
    EXPECT_EQ(Product::ProdDataFileName(TOrderKind::okBestellformular), QString());
    EXPECT_EQ(Product::QuorraOrderWayName(TOrderKind::okOnlineShopKennwortkarte), QStringLiteral("Bildupload"));
}

TEST_F(ProductDataTest, CopiesShareTheDefinitionThumbnails)
{
    // Def is changed after SetUp has handed it over, so the update below is needed to bring the
    // thumbnails into Data's copy.
    Def->DefProductGroupList()->GetDefProduct(1001)->SetThumbnail100(SmallJpeg(qRgb(0, 0, 255)));
    Def->DefSurfaceList()->GetDefSurface(0)->SetThumbnail400(SmallJpeg(qRgb(0, 255, 0)));
    Data.UpdateDefinition(Def.get());
    // Compares addresses, not contents: equal bytes in a second buffer would fail here. That is
    // the point, since copies are meant to share the image data instead of doubling it.
    EXPECT_EQ(OwnProduct(1001)->Thumbnail100Data().get(),
              Def->DefProductGroupList()->GetDefProduct(1001)->Thumbnail100Data().get());
    EXPECT_EQ(Data.Definition()->DefSurfaceList()->GetDefSurface(0)->Thumbnail400Data().get(),
              Def->DefSurfaceList()->GetDefSurface(0)->Thumbnail400Data().get());
    // The file still carries them in full.
    TProdData Back;
    // Read from bytes, Back has buffers of its own, so the contents are compared this time and not
    // the addresses.
    Read(Back, Write(Data));
    EXPECT_EQ(Back.Definition()->DefProductGroupList()->GetDefProduct(1001)->Thumbnail100(),
              Def->DefProductGroupList()->GetDefProduct(1001)->Thumbnail100());

    // A copy of the whole product data (a template applied to a project) shares them too.
    AddProduct(NewCollect(QStringLiteral("Paket")), 1001, 2);
    TProdData Copy;
    Copy.AssignShared(Data);
    EXPECT_EQ(Write(Copy), Write(Data));
    EXPECT_EQ(Copy.Definition()->DefProductGroupList()->GetDefProduct(1001)->Thumbnail100Data().get(),
              OwnProduct(1001)->Thumbnail100Data().get());
    EXPECT_EQ(Copy.GetProdCollect(0)->GetProduct(0)->ExtName(), QStringLiteral("1001.Goldrand"));
}

TEST_F(ProductDataTest, QuorraListIsCutAtTheFirstRepeat)
{
    // Case is ignored, so the fourth name, a, repeats A. After writing and reading, the list ends
    // there with A, B and C; the entries behind it are lost, not just the repeated one.
    for (const char* Name : {"A", "B", "C", "a", "B", "C"}) {
        auto* Collect = static_cast<TProdCollect*>(Data.QuorraProdCollectList()->Add());
        Collect->SetName(QString::fromLatin1(Name));
    }
    TProdData Back;
    Read(Back, Write(Data));
    const TQuorraList* List = Back.QuorraProdCollectList();
    ASSERT_EQ(List->Count(), 3);
    EXPECT_EQ(List->GetProdCollect(2)->Name(), QStringLiteral("C"));
    // The name look-up ignores case as well, and the entry has kept its ID 2.
    EXPECT_EQ(List->GetProdCollectByName(QStringLiteral("b"))->ID(), 2);

    // A Quorra list outside product data cannot make compilations.
    TQuorraList Loose;
    Loose.Init();
    EXPECT_THROW(Loose.Add(), QLNode::EAssertionFailed);
}

TEST_F(ProductDataTest, OldBodiesReadWithTheirDefaults)
{
    // Products of versions 1 and 2 inside a compilation of version 1.
    TBody Collect;
    // Announces three products although only two will be kept: the reader has to consume the
    // dropped one completely, or the fields after it would be read from the wrong place.
    Collect.Byte(1).Str("alt").Count(3);
    Collect.ClassID(QSClassID::TProduct).Node().Byte(1).Byte(1).Long(100).Long(1001).Long(0).Long(2);
    // Version 2 appends a text and two numbers to the version 1 fields: 11 comes back as the
    // Quorra surface and 3 as the Quorra group index. The version 1 product above gets -1 and 0
    // for them.
    Collect.ClassID(QSClassID::TProduct).Node().Byte(1).Byte(2).Long(100).Long(6001).Long(-2).Long(0)
        .Str("").Long(11).Long(3);
    Collect.ClassID(QSClassID::TProduct).Node().Byte(1).Byte(0);   // no IDs: product 0, dropped
    // The compilation's own fields follow its products: after the version come the ID 5 and the
    // surface 10. A category is not stored in version 1 and reads as empty.
    Collect.Byte(1).Byte(1).Long(5).Long(10);
    TProdCollect Old;
    Read(Old, Collect.B);
    EXPECT_EQ(Old.ID(), 5);
    EXPECT_EQ(Old.Kategorie(), QString());
    ASSERT_EQ(Old.Count(), 2);
    EXPECT_EQ(Old.GetProduct(0)->QuorraSurfaceID(), -1);
    EXPECT_EQ(Old.GetProduct(0)->QuorraGruppenIndex(), 0);
    EXPECT_EQ(Old.GetProduct(0)->FreistellenProductID(), -1);
    EXPECT_EQ(Old.GetProduct(1)->QuorraSurfaceID(), 11);
    EXPECT_EQ(Old.GetProduct(1)->QuorraGruppenIndex(), 3);
    EXPECT_EQ(Old.GetProduct(1)->FreistellenBorderID(), -1);

    // Product data of version 4: the old online-shop flag gives the order kind.
    auto Version4 = [](bool AOnlineShop) {
        TBody B;
        B.Node().Byte(1).Byte(4).Long(9);
        B.Node().DefBlock(0).Byte(1);
        for (int I = 0; I < 4; ++I)
            B.EmptyDefList();
        B.Str("").Double(0);
        B.Bool(true).Bool(AOnlineShop);
        B.Node().Byte(1).Byte(1);   // Quorra list of version 1
        return B.B;
    };
    for (bool Flag : {true, false}) {
        TProdData Data4;
        Read(Data4, Version4(Flag));
        EXPECT_EQ(Data4.OrderKind(), Flag ? TOrderKind::okOnlineShopProof : TOrderKind::okStandard);
        EXPECT_TRUE(Data4.LabFreistellen());
        EXPECT_EQ(Data4.NewID(), 9);
        // Version 1 of the Quorra list ends without this flag, so it must take the value false
        // instead of reading past the end.
        EXPECT_FALSE(Data4.QuorraProdCollectList()->ShowFreistellen());
    }

    // Version 1: no Quorra list at all.
    TBody V1;
    // Stops right after the definition. The cut-out service, the order kind and the Quorra list
    // are absent and must all come from defaults.
    V1.Node().Byte(1).Byte(1).Long(0).Node().DefBlock(0).Byte(1);
    for (int I = 0; I < 4; ++I)
        V1.EmptyDefList();
    V1.Str("").Double(0);
    TProdData Data1;
    Read(Data1, V1.B);
    EXPECT_FALSE(Data1.LabFreistellen());
    EXPECT_FALSE(Data1.IsQuorraAvailable());
    EXPECT_EQ(Data1.OrderKind(), TOrderKind::okStandard);
}

TEST_F(ProductDataTest, OutOfRangeBytesAreReadErrors)
{
    // These builders take the version as a parameter and leave the other bytes alone. Last and
    // Beyond of a case thus differ in a single byte, and an exception can only be due to that
    // byte.
    const auto ProductBody = [](uint8_t AVer) {
        TBody B;
        B.Node().Byte(1).Byte(AVer).Long(0).Long(1001).Long(-1).Long(2).Str("").Long(-1).Long(0).Long(-1).Long(-1);
        return B.B;
    };
    const auto CollectBody = [](uint8_t AVer) { return TBody().Node(QStringLiteral("P")).Byte(1).Byte(AVer).Long(5).Long(10).Str("").B; };
    const auto QuorraBody = [](uint8_t AVer) { return TBody().Node().Byte(1).Byte(AVer).Bool(false).B; };
    // In version 5 the order kind is stored as the final byte, so it can be raised by itself: 4 is
    // the highest known kind, 5 is one too many.
    const auto DataBody = [](uint8_t AVer, uint8_t AKind) {
        TBody B;
        B.Node().Byte(1).Byte(AVer).Long(0).Node().DefBlock(0).Byte(2);
        for (int I = 0; I < 4; ++I)
            B.EmptyDefList();
        B.Str("").Double(0).Bool(false);
        B.Bool(false).Bool(false).Node().Byte(1).Byte(2).Bool(false).Byte(AKind);
        return B.B;
    };
    const auto ReadProduct = [](const QByteArray& A) { TProduct O; Read(O, A); };
    const auto ReadCollect = [](const QByteArray& A) { TProdCollect O; Read(O, A); };
    const auto ReadQuorra = [](const QByteArray& A) { TQuorraList O; Read(O, A); };
    const auto ReadData = [](const QByteArray& A) { TProdData O; Read(O, A); };
    // Last must read without an exception. This also shows that the body is well formed, so that
    // Beyond is rejected for its value and not because it is too short. Raising a version or
    // adding an order kind means moving both limits here.
    struct TCase {
        const char* What;
        std::function<void(const QByteArray&)> Reader;
        QByteArray Last;   // the highest values that are known
        QByteArray Beyond;
    } Cases[] = {
        {"product version", ReadProduct, ProductBody(3), ProductBody(4)},
        {"compilation version", ReadCollect, CollectBody(2), CollectBody(3)},
        {"Quorra list version", ReadQuorra, QuorraBody(2), QuorraBody(3)},
        {"product data version", ReadData, DataBody(5, 4), DataBody(6, 4)},
        {"order kind", ReadData, DataBody(5, 4), DataBody(5, 5)},
    };
    for (const TCase& C : Cases) {
        EXPECT_NO_THROW(C.Reader(C.Last)) << C.What;
        EXPECT_THROW(C.Reader(C.Beyond), QLClasses::EQLReadError) << C.What;
    }
}

TEST_F(ProductDataTest, CompilationAsTheDataTreeSeesIt)
{
    TProdCollect* Collect = NewCollect(QStringLiteral("Archiv"));
    AddProduct(Collect, 2001, 0);
    AddProduct(Collect, 1001, 2);
    // From here on the compilation is seen only through the read-only interface, as a caller
    // without knowledge of TProdCollect would use it.
    const IQSProdCollect& Seen = *Collect;
    EXPECT_EQ(Seen.QSCollectID(), Collect->ID());
    EXPECT_EQ(Seen.QSCollectName(), QStringLiteral("Archiv"));
    ASSERT_EQ(Seen.QSProductCount(), 2);
    const TQSProductInfo Archive = Seen.QSProduct(0);
    // The duration is filled for the archive product 2001 and stays 0 for the print 1001.
    EXPECT_EQ(Archive.ArchivDuration, 7);
    EXPECT_EQ(Archive.ProductTyp, int32_t(TProductTyp::ptArchiv));
    EXPECT_EQ(Archive.BorderID, 0);   // "no border given"
    const TQSProductInfo Print = Seen.QSProduct(1);
    EXPECT_EQ(Print.ArchivDuration, 0);
    EXPECT_EQ(Print.ProductText, QStringLiteral("1001"));
    EXPECT_EQ(Print.BorderText, QStringLiteral("Goldrand"));
}

TEST_F(ProductDataTest, RandomlyDamagedFilesFailCleanly)
{
    TProdCollect* Collect = NewCollect(QStringLiteral("Paket"));
    AddProduct(Collect, 1001, 2);
    AddProduct(Collect, 5001, 50);
    OwnProduct(1001)->ExcludeSurface() = {11};
    auto* Quorra = static_cast<TProdCollect*>(Data.QuorraProdCollectList()->Add());
    Quorra->SetName(QStringLiteral("Q"));
    static_cast<TProduct*>(Quorra->Add())->SetQuorraPose(QStringLiteral("Einzel"));
    const QByteArray Good = Write(Data);

    // Flipped, zeroed and maxed bytes at random places (a fixed seed, so a
    // failure repeats). A file either reads, and then every look-up over it
    // works, or fails as a read error.
    uint32_t Seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps at 32 bits by definition, so
    // the sequence is the same on each platform. Adding or removing a single call shifts all
    // damage that follows.
    auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u; };
    int Failed = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        // A fresh copy each round. QByteArray detaches on the first write, so Good stays intact.
        QByteArray Bad = Good;
        // Damages one to three places: the remainder is 0, 1 or 2, plus 1.
        for (int K = 1 + int(Next() % 3); K > 0; --K) {
            const qsizetype Pos = qsizetype(Next() % uint32_t(Bad.size()));
            const uint32_t How = Next() % 3;
            // Case 0 flips one bit, for example 0x41 with bit 3 becomes 0x49; case 1 writes zero
            // and case 2 writes 0xFF. A zero written over a zero changes nothing, so a round may
            // also end with an undamaged file.
            Bad[Pos] = How == 0 ? char(Bad[Pos] ^ char(1u << (Next() % 8))) : How == 1 ? '\0' : '\xFF';
        }
        TProdData Copy;
        TMemoryStream Stream(Bad);
        try {
            // Only a read error is caught. Any other exception escapes and fails the test, since
            // damaged input must not surface as another kind of error.
            Copy.ReadFromStream(&Stream);
        } catch (const QLClasses::EQLReadError&) {
            ++Failed;
            continue;
        }
        // The code it returns does not matter, as damaged data may well be invalid. What counts is
        // that validation and the look-ups below cope with IDs that point nowhere.
        Copy.Validate();
        for (int I = 0; I < Copy.Count(); ++I)
            for (int J = 0; J < Copy.GetProdCollect(I)->Count(); ++J) {
                const TProduct* P = Copy.GetProdCollect(I)->GetProduct(J);
                P->GroupText();
                P->ExtName();
                P->FreistellenProductText();
            }
        // Filtering against an intact definition is a further path over the damaged IDs, and it
        // runs last because it may remove products.
        Copy.UpdateDefinition(Def.get());
    }
    // Makes sure the damage really reached the error path; if each round had read without
    // complaint, the catch branch would have been left untested.
    EXPECT_GT(Failed, 0);
}
