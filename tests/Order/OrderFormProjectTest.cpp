// The order sheet of a real project: a project file written by the program
// on a copy of the demo data folder, read back as the order run reads it,
// and the sheet's text as poppler extracts it.
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSRoot.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderForm.h"
#include "Order/OrderTask.h"
#include "Settings/Template.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>

namespace {
// Each test gets its own demo folder and application. A test calls MakeProject to have a project
// file written, opens that file with TPrjData, and checks either the record taken from it or the
// PDF that TOrderForm saves.
class OrderSheetProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to be in place before the application is created and initialized. The
        // macro ends SetUp if the helper fails fatally, so the application never starts without
        // it.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
    }
    void TearDown() override
    {
        FxTest::LeaveDemoFolder(Appl);
    }

    // The catalogue of the data tests, with what its XML form cannot say.
    static void Describe(TDefProductDefinition& ADef)
    {
        // Finds a product by group and number and returns null when the group is missing. The
        // calls below use the result unchecked, so the fixture XML must hold the groups 100, 200
        // and 600 with these products.
        auto Product = [&](int32_t AGroup, int32_t AID) {
            const TDefProductGroupList* Groups = ADef.DefProductGroupList();
            for (int i = 0; i < Groups->Count(); ++i)
                if (Groups->GetDefProductGroup(i)->ID() == AGroup)
                    return Groups->GetDefProductGroup(i)->GetDefProduct(AID);
            return static_cast<TDefProduct*>(nullptr);
        };
        using B = TBerechnungsBereich;
        using M = TBerechnungsMode;
        TDefProduct* Print = Product(100, 1001);
        // Texts 1 and 3 are set and 2 is left out on purpose for the checks: the record must keep
        // the gap, with the texts at indexes 0 and 2 of its four descriptions.
        Print->SetBeschreibung(1, QStringLiteral("Hochglanz auf Fotopapier"));
        Print->SetBeschreibung(3, QStringLiteral("Zweite Zeile"));
        // The modes differ so that the piece counts on the sheet can be told apart: prints for
        // 1001, pictures for 1002, and no mode for 6001, which falls back to prints. 2001 has the
        // same mode as 1001 but is counted by pictures because it belongs to the archive.
        Print->SetBerechnungsMode(B::bbTaschendruck, M::bmProAusbelichtung);
        TDefProduct* Cash = Product(100, 1002);
        Cash->SetKind(TProductKind::pkCash);
        Cash->SetBerechnungsMode(B::bbTaschendruck, M::bmProBild);
        Product(200, 2001)->SetBerechnungsMode(B::bbTaschendruck, M::bmProAusbelichtung);
        TDefProduct* Card = Product(600, 6001);
        Card->SetKind(TProductKind::pkAusweis);
        Card->SetBerechnungsMode(B::bbTaschendruck, M::bmNone);
    }

    struct TCollect {
        QString Name, Kategorie;
        std::vector<std::pair<int32_t, int32_t>> Products;   // product, border
    };
    // Writes a project: "Klasse 1a" with the poses "Portrait" (three persons
    // ordering 2, 1 and 3 prints of "Paket A", the first also "Paket B") and
    // "Gruppe" (one person with "Paket B"); "Klasse 2b" orders nothing and
    // holds the school-data card. "Paket C" is ordered nowhere.
    // AAdjust changes the project before it is written.
    QString MakeProject(bool AQuorraSet, const std::function<void(TProject&)>& AAdjust = {})
    {
        auto Def = std::make_unique<TDefProductDefinition>();
        Def->Init();
        Def->ReadXmlFile(FxTest::SourceDir() + QStringLiteral("/Data/fixtures/ProductDef.xml"));
        Describe(*Def);

        TProject* P = Appl->Project();
        P->New();
        TProdData Data;
        Data.Init();
        Data.UpdateDefinition(Def.get());
        const TCollect Collects[] = {
            {QStringLiteral("Paket A"), QString(), {{1001, 1}, {2001, 0}}},
            {QStringLiteral("Paket B"), QStringLiteral("Mappe"), {{1002, 2}, {6001, 0}}},
            {QStringLiteral("Paket C"), QString(), {{1001, 2}}},
        };
        for (const TCollect& C : Collects) {
            auto* Collect = static_cast<TProdCollect*>(Data.Add());
            Collect->SetName(C.Name);
            Collect->SetKategorie(C.Kategorie);
            for (const auto& [ID, Border] : C.Products) {
                auto* Product = static_cast<TProduct*>(Collect->Add());
                Product->SetBorderID(Border);
                Product->SetProductID(ID);
            }
        }
        // The set stays without products. Its presence alone is what brings the category column
        // onto the sheet.
        if (AQuorraSet) {
            auto* Set = static_cast<TProdCollect*>(Data.QuorraProdCollectList()->Add());
            Set->SetName(QStringLiteral("Set Q"));
        }
        P->SetProdData(&Data);
        // The IDs are read from the project's own product data after SetProdData, since the
        // persons below refer to compilations by these IDs. "Paket C" needs none because nobody
        // orders it.
        const int32_t A = P->ProdData()->GetProdCollect(0)->ID(), B = P->ProdData()->GetProdCollect(1)->ID();

        P->Data()->SetShortName(QStringLiteral("Grundschule Am Wall"));
        P->Data()->GetValueByID(QSMeta::ValuePLZ)->SetAsAnsiString(QStringLiteral("28195"));
        P->Data()->GetValueByID(QSMeta::ValueOrt)->SetAsAnsiString(QStringLiteral("Bremen"));
        P->Data()->GetValueByID(QSMeta::ValueTel)->SetAsAnsiString(QStringLiteral("0421 123"));
        P->SetANr(QStringLiteral("A-77"));
        P->SetPhotographerName(QStringLiteral("Frieda Foto"));
        P->SetLabCorrection(true);
        P->SetTeilauftrag(true);
        // The index counts from zero: 1 of 3 is printed as "2. von 3 Teilaufträgen".
        P->SetTeilauftragIndex(1);
        P->SetAnzahlTeilauftraege(3);
        P->SetOrderInfo1(QStringLiteral("Bitte bis Freitag liefern"));

        // Adds one person to a pose: a new picture, and a node whose ProdValue points to that
        // picture by its ID and carries the copies and the compilations. With an empty ACollects
        // the person orders nothing, whatever ACount says. Returns the picture's ID.
        auto Person = [&](TDataObject* APose, int32_t ACount, std::initializer_list<int32_t> ACollects,
                          TBarcodeSpecialTyp ATyp = TBarcodeSpecialTyp::bcstNone) {
            TSelPict* Pict = P->AddSelPict();
            Pict->SetBarcodeSpecialTyp(ATyp);
            TPictValue* V = APose->Add()->GetPictByID(QSMeta::ProdValue);
            V->SetPID(Pict->ID());
            V->SetOrderCount(ACount);
            for (int32_t C : ACollects)
                V->IncludeProdCollect(C);
            return Pict->ID();
        };
        auto Node = [](TDataObject* AParent, const QString& AName) {
            TDataObject* N = AParent->Add();
            N->SetShortName(AName);
            return N;
        };
        TDataObject* G1 = Node(P->Data(), QStringLiteral("Klasse 1a"));
        TDataObject* Portrait = Node(G1, QStringLiteral("Portrait"));
        // On "Portrait" this makes 2 + 1 + 3 = 6 prints of 3 pictures for "Paket A" and 2 prints
        // of 1 picture for "Paket B". "Gruppe" adds 4 prints of 1 picture for "Paket B". The tests
        // below expect exactly these sums.
        Person(Portrait, 2, {A, B});
        Person(Portrait, 1, {A});
        Person(Portrait, 3, {A});
        Person(Node(G1, QStringLiteral("Gruppe")), 4, {B});
        TDataObject* G2 = Node(P->Data(), QStringLiteral("Klasse 2b"));
        TDataObject* Empty = Node(G2, QStringLiteral("Portrait"));
        Person(Empty, 1, {});
        SchuldatenID = Person(Empty, 1, {}, TBarcodeSpecialTyp::bcstSchuldaten);
        // Price and card date belong to the group by its ID, so they can be added only once G1
        // exists. They appear on the sheet as "12,50 €" and "31.07.2027".
        P->AddCashPrizeRec({G1->ID(), QString(), 12.5});
        P->AddAusweisDateRec({G1->ID(), QString(), RtlDateTime::EncodeDate(2027, 7, 31)});

        // Runs after all defaults are set, so a test can override any of them, such as the name or
        // the town. An empty function is skipped.
        if (AAdjust)
            AAdjust(*P);
        // The number is fetched while the project is still open and serves after Close to find the
        // file. Callers open that path with a TPrjData of their own.
        const QString Nr = P->Nr();
        P->Close();
        return Appl->GetPrjFileNameByNr(Nr);
    }

    // pdftotext -layout of the sheet; empty when poppler is missing.
    QString SheetText(const TOrderForm& AForm)
    {
        const QString File = Root.path() + QStringLiteral("/Sheet.pdf");
        AForm.SaveToFile(File);
        QByteArray Out;
        if (!FxTest::HaveTool(QStringLiteral("pdftotext")))
            return QString();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so needs a
        // void function. On a failure the caller goes on with whatever text came out.
        EXPECT_EQ(FxTest::RunTool("pdftotext", {"-layout", File, "-"}, &Out), 0);
        return QString::fromUtf8(Out);
    }

    // Declared first and therefore destroyed last: the directory is removed only after Appl is
    // gone.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    // Set by MakeProject to the picture ID of the school-data card, so it is 0 until a project has
    // been made and always belongs to the latest one.
    int32_t SchuldatenID = 0;
};

// PDF lengths are in points, 72 to the inch of 25.4 mm. A page 595 points wide is thus about 210
// mm.
constexpr double PtPerMM = 72 / 25.4;

// One word of the sheet as poppler finds it, its box in mm from the page's
// top left.
struct TWord {
    // Counts from 1 for words found by WordsOf.
    int Page = 0;
    QString Text;
    QRectF Box;
};

// Walks through the XHTML that pdftotext -bbox writes. A page element raises the page number, and
// the words up to the next page element get that number. The loop also ends on an XML error, as
// atEnd() is true then, and returns the words read so far.
std::vector<TWord> WordsOf(const QString& APdf)
{
    QByteArray Out;
    EXPECT_EQ(FxTest::RunTool("pdftotext", {"-bbox", APdf, "-"}, &Out), 0);
    std::vector<TWord> Words;
    QXmlStreamReader Xml(Out);
    int Page = 0;
    while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (Xml.name() == QLatin1String("page"))
            ++Page;
        if (Xml.name() != QLatin1String("word"))
            continue;
        auto mm = [&](const char* AName) { return Xml.attributes().value(QLatin1String(AName)).toDouble() / PtPerMM; };
        // The box must be complete before readElementText() below moves the reader past the start
        // tag, because the attributes are lost with it.
        const QRectF Box(QPointF(mm("xMin"), mm("yMin")), QPointF(mm("xMax"), mm("yMax")));
        Words.push_back({Page, Xml.readElementText(), Box});
    }
    return Words;
}

// The first table row of a product number: its cells as pdftotext lays them out.
QStringList RowOf(const QString& AText, const QString& AProduct)
{
    // The number must stand alone between blanks or at the line's start, so 1001 is not found
    // inside a longer number.
    const QRegularExpression Number(QStringLiteral("(^|\\s)%1\\s").arg(AProduct));
    // Columns are split at two or more blanks, and cells with a single blank between them stay
    // together: "1001  9x13  ohne 6" gives "1001", "9x13" and "ohne 6". The result is empty when
    // no line has the number.
    for (const QString& L : AText.split(u'\n'))
        if (Number.match(L).hasMatch())
            return L.split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
    return {};
}
}

TEST_F(OrderSheetProject, RecordFollowsTheOrderCopy)
{
    // MakeProject also sets SchuldatenID, which is compared below, so it has to run first.
    TPrjData Data(nullptr, MakeProject(false));
    Data.SetRevision(2);
    Data.SetLabRetuscheEnabled(false);
    const TOrderFormData D = OrderFormDataFromProject(Data, TOrderMode::omOnline);

    // The number is given to the project when it is created, so it is compared with the order copy
    // and not with a fixed text.
    EXPECT_EQ(D.ProjectNr, Data.OrderProject()->FormatedNr());
    EXPECT_EQ(D.Revision, 2);
    EXPECT_EQ(D.Name, QStringLiteral("Grundschule Am Wall"));
    EXPECT_EQ(D.City, QStringLiteral("Bremen"));
    EXPECT_EQ(D.ANr, QStringLiteral("A-77"));
    EXPECT_TRUE(D.LabCorrection);
    EXPECT_FALSE(D.LabRetuscheEnabled);
    EXPECT_FALSE(D.QuorraAvailable);
    EXPECT_FALSE(D.CDExtern);
    // Exactly one ID: the other person of "Klasse 2b" has an ordinary picture and must not show up
    // here.
    EXPECT_EQ(D.SchuldatenIDs, std::vector<int32_t>{SchuldatenID});

    // every group and pose, but only the compilations ordered on the pose
    ASSERT_EQ(D.Groups.size(), 2u);
    const TOrderFormGroup& G = D.Groups[0];
    EXPECT_EQ(G.Name, QStringLiteral("Klasse 1a"));
    EXPECT_DOUBLE_EQ(G.CashPrize, 12.5);
    EXPECT_EQ(G.IDCardDate, RtlDateTime::EncodeDate(2027, 7, 31));
    ASSERT_EQ(G.Poses.size(), 2u);
    EXPECT_EQ(G.Poses[0].Name, QStringLiteral("Portrait"));
    struct Expect {
        int Pose;
        QString Kategorie;
        int Prints, Pictures;
    };
    // Prints add up the copies, pictures count the persons: "Paket A" on "Portrait" has 2 + 1 + 3
    // = 6 prints of 3 pictures. The category tells the two compilations apart, being empty for
    // "Paket A" and "Mappe" for "Paket B".
    const Expect Comps[] = {{0, QString(), 6, 3}, {0, QStringLiteral("Mappe"), 2, 1}, {1, QStringLiteral("Mappe"), 4, 1}};
    // The sizes are checked on their own because the loop below would not notice a compilation too
    // many.
    EXPECT_EQ(G.Poses[0].Compilations.size(), 2u);
    EXPECT_EQ(G.Poses[1].Compilations.size(), 1u);
    // The next compilation to look at for each pose. The three rows of Comps thus read Poses[0] at
    // 0 and 1 and Poses[1] at 0, so rows of one pose must be listed in the record's order.
    int Seen[2] = {0, 0};
    for (const Expect& E : Comps) {
        ASSERT_LT(size_t(Seen[E.Pose]), G.Poses[size_t(E.Pose)].Compilations.size());
        const TOrderFormCompilation& C = G.Poses[size_t(E.Pose)].Compilations[size_t(Seen[E.Pose]++)];
        EXPECT_EQ(C.Kategorie, E.Kategorie);
        EXPECT_EQ(C.Prints, E.Prints);
        EXPECT_EQ(C.Pictures, E.Pictures);
        EXPECT_EQ(C.Products.size(), 2u);
    }
    const TOrderFormProduct& Print = G.Poses[0].Compilations[0].Products[0];
    // the lab's product number, as the lab reads it
    EXPECT_EQ(Print.ProductText, QStringLiteral("1001"));
    EXPECT_EQ(Print.BorderText, QStringLiteral("ohne"));
    EXPECT_EQ(Print.Descriptions,
              (QStringList{QStringLiteral("Hochglanz auf Fotopapier"), QString(), QStringLiteral("Zweite Zeile"), QString()}));
    EXPECT_EQ(G.Poses[0].Compilations[0].Products[1].GroupTyp, TProductTyp::ptArchiv);
    EXPECT_EQ(G.Poses[0].Compilations[1].Products[1].Kind, TProductKind::pkAusweis);
    // The record keeps the pose without orders. It is the sheet that leaves such a group out, as
    // the next test shows.
    EXPECT_TRUE(D.Groups[1].Poses[0].Compilations.empty());
}

TEST_F(OrderSheetProject, SheetShowsGroupsPosesProductsAndPieces)
{
    FX_REQUIRE_TOOL("pdftotext");
    TPrjData Data(nullptr, MakeProject(false));
    Data.SetRevision(3);
    const QString Text = SheetText(TOrderForm(&Data, TOrderMode::omLabor));

    // Both sides are simplified because the layout output fills the space between columns with
    // runs of blanks, which would break a plain search.
    for (const char* S : {"Gruppe : Klasse 1a", "Pose : Portrait", "Pose : Gruppe", "Grundschule Am Wall",
                          "28195 Bremen", "A-77", "Frieda Foto", "Korrekturservice", "2. von 3 Teilaufträgen",
                          "Hochglanz auf Fotopapier", "Zweite Zeile", "Preis = 12,50 €", "gültig bis 31.07.2027",
                          "Bitte bis Freitag liefern", "Schuldaten"})
        EXPECT_TRUE(Text.simplified().contains(QString::fromUtf8(S).simplified())) << S << "\n" << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Revision:")) && Text.contains(QStringLiteral("Fotografen-ID:")));
    // The picture number is padded to four digits: 7 would be printed as "0007".
    EXPECT_TRUE(Text.contains(QStringLiteral("%1").arg(SchuldatenID, 4, 10, QLatin1Char('0'))));
    // a group that orders nothing gets no row; no category column without Quorra sets
    EXPECT_FALSE(Text.contains(QStringLiteral("Klasse 2b")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Kategorie")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Ausgabeordner:")));

    // pieces: prints, pictures for archive and per-picture products, and
    // prints for a product without a bag-printing mode
    struct Row {
        QString Product;
        QString Pieces;
    };
    // The rows come from "Portrait", the first pose with these products. 1001 shows 6 prints and
    // 2001 its 3 pictures. The one person with "Paket B" ordered 2 copies, which makes 1 piece for
    // 1002, counted per picture, and 2 for 6001, counted by prints. The 4 prints on "Gruppe" come
    // later and are not looked at.
    const Row Rows[] = {{QStringLiteral("1001"), QStringLiteral("6")},
                        {QStringLiteral("2001"), QStringLiteral("3")},
                        {QStringLiteral("1002"), QStringLiteral("1")},
                        {QStringLiteral("6001"), QStringLiteral("2")}};
    for (const Row& R : Rows) {
        const QStringList Cells = RowOf(Text, R.Product);
        // Fatal, since last() must not be called on an empty list.
        ASSERT_FALSE(Cells.isEmpty()) << R.Product.toStdString() << "\n" << Text.toStdString();
        // the narrow cells come out close together: the pieces are the last word
        EXPECT_EQ(Cells.last().split(u' ').last(), R.Pieces) << Cells.join(u'|').toStdString();
    }
}

TEST_F(OrderSheetProject, ModesAndQuorraSetsChangeTheSheet)
{
    FX_REQUIRE_TOOL("pdftotext");
    const QString File = MakeProject(false);
    // Folders stands for the heading of the output folders and the listed disc folders, Hint for
    // the note on large orders together with the temporary output path.
    struct Case {
        TOrderMode Mode;
        QStringList CDList;
        bool Folders, Hint;
    };
    // With external discs the sheet names the folders. As long as no disc is known it prints the
    // temporary path and the note, and once discs are listed they take the place of both. The
    // other modes print no folder, even when a disc is in the list, as the internal case shows.
    const Case Cases[] = {
        {TOrderMode::omCDExtern, {}, true, true},
        {TOrderMode::omCDExtern, {QStringLiteral("/out/A CD01/"), QStringLiteral("/out/A CD02/")}, true, false},
        {TOrderMode::omCDIntern, {QStringLiteral("/out/A CD01/")}, false, false},
        {TOrderMode::omOnline, {}, false, false},
        {TOrderMode::omLabor, {}, false, false},
    };
    for (const Case& C : Cases) {
        // The file is opened anew for each case, so that the discs added for one case do not stay
        // in the list for the next.
        TPrjData Data(nullptr, File);
        Data.SetTempBasisPath(QStringLiteral("/tmp/Brennen/"));
        // Builds the output path from the base path set just before. The check below asks
        // TempOutputPath() for the result instead of spelling it out.
        Data.FormTempOutputPath();
        for (const QString& F : C.CDList)
            Data.CDList()->Add(F);
        const QString Text = SheetText(TOrderForm(&Data, C.Mode));
        const std::string Why = std::to_string(int(C.Mode)) + " " + std::to_string(C.CDList.size());
        EXPECT_EQ(Text.contains(QStringLiteral("Ausgabeordner:")), C.Folders) << Why;
        EXPECT_EQ(Text.contains(QStringLiteral("Hinweis: Bei sehr großen Aufträgen")), C.Hint) << Why;
        EXPECT_EQ(Text.contains(Data.TempOutputPath()), C.Hint) << Why;
        for (const QString& F : C.CDList)
            EXPECT_EQ(Text.contains(F), C.Folders) << Why;
    }

    TPrjData Quorra(nullptr, MakeProject(true));
    const QString Text = SheetText(TOrderForm(&Quorra, TOrderMode::omLabor));
    EXPECT_TRUE(Text.contains(QStringLiteral("Kategorie")));
    // "Paket A" has no category and is shown as "Standard", while "Paket B" keeps its "Mappe". The
    // list's contains() compares whole cells, so the category must stand in a column of its own.
    const QStringList Cells = RowOf(Text, QStringLiteral("1001"));
    EXPECT_TRUE(Cells.contains(QStringLiteral("Standard"))) << Text.toStdString();
    EXPECT_TRUE(RowOf(Text, QStringLiteral("1002")).contains(QStringLiteral("Mappe")));
}

// The lab reads every name and address whole: a long institution, street,
// town, photographer or output folder goes on in the next line instead of
// losing its end, on the sheet of every order kind, and no word leaves the
// page or lies over another.
TEST_F(OrderSheetProject, LongNamesAndAddressesArePrintedWhole)
{
    FX_REQUIRE_TOOL("pdftotext");
    const QString Name = QStringLiteral("Evangelische Kindertagesstätte Sonnenschein der Kirchengemeinde St. Marien");
    const QString School = QStringLiteral("Städtische Grundschule Mühlheim-Kärlich Außenstelle Urmitz-Bahnhof");
    const QString Street = QStringLiteral("Am Alten Güterbahnhof 117a, Aufgang C, 3. OG, Hinterhaus, Eingang West");
    const QString Town = QStringLiteral("Mülheim-Kärlich, Ortsteil Kärlich, Gemeinde Prien");
    const QString Photographer = QStringLiteral("Fotostudio Lichtblick Inhaberin Friederike Sonnenberg-Wiesenthal");
    const QString Folder = Root.path() + QStringLiteral("/Bestellungen des Fotostudios Lichtblick/Kindergärten und Schulen/2026 CD01/");
    struct TSheet {
        const char* What;
        TOrderMode Mode;
        TOrderKind Kind;
        bool Folders;   // the sheet of the prepare stage: the folders known
    };
    const TSheet Sheets[] = {
        {"standard, online", TOrderMode::omOnline, TOrderKind::okStandard, false},
        {"online shop proof", TOrderMode::omOnline, TOrderKind::okOnlineShopProof, false},
        {"password cards", TOrderMode::omCDIntern, TOrderKind::okOnlineShopKennwortkarte, false},
        {"order form, external discs", TOrderMode::omCDExtern, TOrderKind::okBestellformular, true},
        {"password cards of the school, external preview", TOrderMode::omCDExtern, TOrderKind::okKennwortkarteVesk, false},
        {"lab", TOrderMode::omLabor, TOrderKind::okStandard, false},
    };
    const QString Pdf = Root.path() + QStringLiteral("/Long.pdf");
    for (const QString& Institution : {Name, School}) {
        for (const TSheet& S : Sheets) {
            SCOPED_TRACE(testing::Message() << S.What << " / " << Institution.toStdString());
            // The order kind is part of the project, so every combination of institution and sheet
            // needs a project file of its own.
            const QString File = MakeProject(false, [&](TProject& P) {
                P.Data()->SetShortName(Institution);
                P.Data()->GetValueByID(QSMeta::ValueStrasse)->SetAsAnsiString(Street);
                P.Data()->GetValueByID(QSMeta::ValueOrt)->SetAsAnsiString(Town);
                P.SetPhotographerName(Photographer);
                P.SetOrderKind(S.Kind);
            });
            TPrjData Data(nullptr, File);
            // The folder is set for all sheets, but a sheet is expected to print it only in the
            // mode for external discs: from the disc list if Folders is set, otherwise as the
            // temporary output path.
            Data.SetTempOutputPath(Folder);
            if (S.Folders)
                Data.CDList()->Add(Folder);
            TOrderForm(&Data, S.Mode).SaveToFile(Pdf);
            // A picture for looking at, made for one combination and only if the tool is there.
            // Its result is not part of the test.
            if (S.Folders && Institution == Name && FxTest::HaveTool(QStringLiteral("pdftoppm"))) {
                QDir().mkpath(QStringLiteral(FX_BINARY_DIR "/screenshots"));
                FxTest::RunTool("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", Pdf,
                                             QStringLiteral(FX_BINARY_DIR "/screenshots/OrderSheetLongValues")});
            }
            const std::vector<TWord> Words = WordsOf(Pdf);
            // Without words the loops below would have nothing to compare and would pass.
            ASSERT_FALSE(Words.empty());
            QSet<QString> Texts;
            for (const TWord& W : Words) {
                Texts << W.Text;
                // The page is A4, 210 x 297 mm, with 0.1 mm allowed for rounding.
                EXPECT_TRUE(QRectF(0, 0, 210, 297).adjusted(-0.1, -0.1, 0.1, 0.1).contains(W.Box))
                    << W.Text.toStdString() << " off the page";
            }
            // Compares each pair once. Boxes may touch: words overlap only if the common area is
            // more than 0.1 mm both wide and high, so two lines sharing a strip of 0.05 mm pass.
            for (size_t i = 0; i < Words.size(); ++i)
                for (size_t j = i + 1; j < Words.size(); ++j) {
                    const QRectF Common = Words[i].Box.intersected(Words[j].Box);
                    EXPECT_FALSE(Words[i].Page == Words[j].Page && Common.width() > 0.1 && Common.height() > 0.1)
                        << Words[i].Text.toStdString() << " over " << Words[j].Text.toStdString();
                }
            // Every word of a value is there: whole, or in pieces on
            // following lines that end in a hyphen or a slash.
            const std::function<bool(const QString&)> Present = [&](const QString& AWord) {
                if (Texts.contains(AWord))
                    return true;
                for (int i = 1; i < AWord.size(); ++i)
                    if ((AWord[i - 1] == u'-' || AWord[i - 1] == u'/') && Texts.contains(AWord.left(i)) &&
                        Present(AWord.mid(i)))
                        return true;
                return false;
            };
            // The postcode is the one MakeProject sets, as the adjustment above replaces only the
            // town. Blanks do not matter here, since the values are split into words.
            QStringList Values{Institution, Street, QStringLiteral("28195  ") + Town, Photographer};
            if (S.Mode == TOrderMode::omCDExtern)
                Values << Folder;
            for (const QString& Value : Values)
                for (const QString& Word : Value.split(u' ', Qt::SkipEmptyParts))
                    EXPECT_TRUE(Present(Word)) << "\"" << Word.toStdString() << "\" of \"" << Value.toStdString() << "\"";
        }
    }
}

// However short the project block (nothing but the number, or the name that
// is the new-project assistant's one required field), the order's kind
// stands above the table head's frame, no word of the sheet lies over
// another, and the header band carries both logos where the lab expects them.
TEST_F(OrderSheetProject, KindAndLogosStandClearOfEverything)
{
    FX_REQUIRE_TOOL("pdftotext");
    FX_REQUIRE_TOOL("pdfimages");
    FX_REQUIRE_TOOL("pdftoppm");
    struct TKind {
        TOrderKind Kind;
        bool Partial;
        int32_t Index;
        QString Text;
    };
    // A partial order with an index names its part, counted from zero, and one with index -1 gives
    // just the number of parts. Complete orders are told apart by their kind.
    const TKind Kinds[] = {
        {TOrderKind::okStandard, false, -1, QStringLiteral("Komplettauftrag")},
        {TOrderKind::okStandard, true, 1, QStringLiteral("2. von 3 Teilaufträgen")},
        {TOrderKind::okStandard, true, -1, QStringLiteral("3 Teilaufträge")},
        {TOrderKind::okOnlineShopProof, false, -1, QStringLiteral("Komplettauftrag Online-Shop")},
        {TOrderKind::okOnlineShopKennwortkarte, false, -1, QStringLiteral("Komplettauftrag Bildupload")},
    };
    // A name as long as a kindergarten's reaches the right column.
    const QString Names[] = {QString(), QStringLiteral("Grundschule Am Park"),
                             QStringLiteral("Städtische Kindertageseinrichtung Regenbogenland Süd")};
    const QString Pdf = Root.path() + QStringLiteral("/Kind.pdf");
    for (const QString& Name : Names) {
        for (const TKind& K : Kinds) {
            SCOPED_TRACE(testing::Message() << K.Text.toStdString() << " / " << Name.toStdString());
            // Empties all that MakeProject put into the project block except the name under test,
            // so that the block gets as short as it can. The number of parts is 3 even for
            // complete orders, whose text must not mention it.
            const QString File = MakeProject(false, [&](TProject& P) {
                P.Data()->SetShortName(Name);
                for (const int32_t ID : {QSMeta::ValuePLZ, QSMeta::ValueOrt, QSMeta::ValueTel})
                    P.Data()->GetValueByID(ID)->SetAsAnsiString(QString());
                P.SetANr(QString());
                P.SetPhotographerName(QString());
                P.SetTeilauftrag(K.Partial);
                P.SetTeilauftragIndex(K.Index);
                P.SetAnzahlTeilauftraege(3);
                P.SetOrderKind(K.Kind);
            });
            TPrjData Data(nullptr, File);
            TOrderForm(&Data, TOrderMode::omOnline).SaveToFile(Pdf);
            const std::vector<TWord> Words = WordsOf(Pdf);

            // the kind in the right column, whole, above the head's frame
            // (0.5 mm above its captions)
            QStringList Kind;
            // Start values for the maximum and minimum below: the lowest edge of the kind's words
            // and the frame of the topmost table head on page 1.
            double KindBottom = 0, Frame = 1e9;
            for (const TWord& W : Words) {
                // Takes the words that start right of 143.5 mm and between 77 and 87 mm from the
                // top. The sums are built on the header band's corner at 20 mm from the left and
                // 15 mm from the top.
                if (W.Page == 1 && W.Box.left() > 20 + 124 - 0.5 && W.Box.top() > 15 + 35 + 27 && W.Box.top() < 15 + 35 + 37) {
                    Kind << W.Text;
                    KindBottom = std::max(KindBottom, W.Box.bottom());
                }
                if (W.Page == 1 && W.Text == QStringLiteral("Produktnr."))
                    Frame = std::min(Frame, W.Box.top() - 0.5);
            }
            // Compares all words of that area, so a foreign word in it fails just like a missing
            // one.
            EXPECT_EQ(Kind.join(u' '), K.Text);
            EXPECT_LT(KindBottom, Frame);

            for (size_t i = 0; i < Words.size(); ++i)
                for (size_t j = i + 1; j < Words.size(); ++j) {
                    const QRectF Common = Words[i].Box.intersected(Words[j].Box);
                    EXPECT_FALSE(Words[i].Page == Words[j].Page && Common.width() > 0.1 && Common.height() > 0.1)
                        << Words[i].Text.toStdString() << " over " << Words[j].Text.toStdString();
                }
            // The first word is enough to show that the name was printed. With an empty name there
            // is nothing to find.
            if (!Name.isEmpty()) {
                EXPECT_TRUE(std::any_of(Words.begin(), Words.end(),
                                        [&](const TWord& W) { return W.Text == Name.section(u' ', 0, 0); }));
            }
        }
    }

    // Both logos on the page at 300 dpi, 20 and 10 mm high ...
    QByteArray List;
    // From here on Pdf is the sheet of the last pass, with the long name and the last order kind.
    ASSERT_EQ(FxTest::RunTool("pdfimages", {"-list", Pdf}, &List), 0);
    std::vector<double> Heights;
    // The first two lines of the list are the column titles and a rule. Field 4 is an image's
    // height in pixels and field 13 its vertical resolution, so 236 pixels at 300 dpi are 236 /
    // 300 * 25.4 = 19.98 mm. The empty last line has too few fields and is passed over.
    for (const QString& L : QString::fromUtf8(List).split(u'\n').mid(2)) {
        const QStringList F = L.simplified().split(u' ');
        if (F.size() > 13)
            Heights.push_back(F[4].toDouble() / F[13].toDouble() * 25.4);
    }
    ASSERT_EQ(Heights.size(), 2u) << List.toStdString();
    // Sorted by size, as the order in which the images are listed does not matter here.
    std::sort(Heights.begin(), Heights.end());
    EXPECT_NEAR(Heights[0], 10, 0.2);
    EXPECT_NEAR(Heights[1], 20, 0.2);
    // ... the lab's at the band's top left, the product's at x 90, y 5
    const QString Png = Root.path() + QStringLiteral("/Kind");
    // With -singlefile the tool adds just ".png" to the given name and no page number.
    ASSERT_EQ(FxTest::RunTool("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", Pdf, Png}), 0);
    const QImage Page(Png + QStringLiteral(".png"));
    ASSERT_FALSE(Page.isNull());
    QDir().mkpath(QStringLiteral(FX_BINARY_DIR "/screenshots"));
    Page.save(QStringLiteral(FX_BINARY_DIR "/screenshots/OrderSheetShortBlock.png"));
    // Returns the box, in mm, around all pixels darker than gray 200 between two x positions of
    // the header band. At 100 dpi a pixel is 0.254 mm, and the band from 15 to 39 mm covers the
    // pixel rows 59 to 152. The box starts out null, which uniting ignores, and stays null if
    // nothing is printed there.
    auto Inked = [&](double ALeft, double ARight) {
        QRectF Box;
        const double Px = 100 / 25.4;
        // the band above "Digitale Bildbestellung"
        for (int y = int(15 * Px); y < int((15 + 24) * Px); ++y)
            for (int x = int(ALeft * Px); x < int(ARight * Px); ++x)
                if (qGray(Page.pixel(x, y)) < 200)
                    Box |= QRectF(x / Px, y / Px, 1 / Px, 1 / Px);
        return Box;
    };
    // The band is divided at 105 mm, between the lab's logo, which ends at 70 mm, and the
    // product's, which starts at 110 mm.
    const QRectF Lab = Inked(0, 20 + 85), Product = Inked(20 + 85, 210);
    EXPECT_TRUE(QRectF(QPointF(20, 15), QSizeF(50, 20)).adjusted(-0.5, -0.5, 0.5, 0.5).contains(Lab)) << Lab.x() << " " << Lab.y();
    // Lying inside the expected frame is not enough, as a single dark dot would do so too. The
    // least width and height make sure that the logo fills most of its 50 x 20 mm, and likewise
    // the product's its 40 x 10 mm below.
    EXPECT_GT(Lab.width(), 40);
    EXPECT_GT(Lab.height(), 15);
    EXPECT_TRUE(QRectF(QPointF(20 + 90, 15 + 5), QSizeF(40, 10)).adjusted(-0.5, -0.5, 0.5, 0.5).contains(Product))
        << Product.x() << " " << Product.y() << " " << Product.width();
    EXPECT_GT(Product.width(), 30);
    EXPECT_GT(Product.height(), 7);
}
