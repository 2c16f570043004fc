// The project's order check with its German messages, the filing of an
// imported picture with the person's data of a barcode project written by
// Python's ElementTree, and the sorting of poses and persons.
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "ProductTestUtil.h"
#include "QLib/QLib3/QLNode.h"
#include "support/TestHelpers.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Stands in for the running program: questions that would be shown to the user are recorded and
// answered with a preset value. The definitions are null here, so the tests give the product data
// its definition directly.
class TAskingState final : public IProgramState {
public:
    const TRenderingRec& RenderingData() const override { return FRendering; }
    QString DataPath() const override { return QString(); }
    QString SelectPath() const override { return QString(); }
    bool LaborMode() const override { return false; }
    TDefProductDefinition* ProductDefinition() const override { return nullptr; }
    IXMLQuorraDefinition* QuorraDefinition() const override { return nullptr; }
    bool AskYesNo(const QString& AQuestion) override
    {
        Questions << AQuestion;
        return Answer;
    }
    // Grows with each question and is not emptied in between, so its size also shows whether a
    // question was asked twice.
    QStringList Questions;
    // Starts as No, which makes the order check abort unless a test sets it to true.
    bool Answer = false;

private:
    TRenderingRec FRendering;
};

class ProjectTest : public ::testing::Test {
protected:
    // The project member is made before SetUp: its classes come first.
    static void SetUpTestSuite()
    {
        // The static runs the registrations once per process, even when the suite is set up again,
        // as with repeated test runs.
        static const bool once = [] {
            ProductTest::RegisterAll();
            QSCommon::RegisterClasses();
            QSRoot::RegisterClasses();
            SelPict::RegisterClasses();
            Pose::RegisterClasses();
            Project::RegisterClasses();
            return true;
        }();
        (void)once;
    }
    void SetUp() override
    {
        Def = ProductTest::MakeDefinition();
        // The state is installed before the project is initialised, and the former one is kept so
        // that TearDown can put it back before State is destroyed.
        Previous = SetProgramState(&State);
        P.Init();
    }
    void TearDown() override { SetProgramState(Previous); }

    // A compilation of one product of the definition, in the project.
    int32_t AddCollect()
    {
        // Builds the compilation in a local TProdData and hands it to the project. The ID returned
        // is read from the project's own list afterwards, as that is the one persons have to refer
        // to.
        TProdData data;
        data.Init();
        data.UpdateDefinition(Def.get());
        auto* collect = static_cast<TProdCollect*>(data.Add());
        collect->SetName(QStringLiteral("Paket"));
        auto* product = static_cast<TProduct*>(collect->Add());
        product->SetBorderID(1);
        product->SetProductID(1001);
        P.SetProdData(&data);
        return P.ProdData()->GetProdCollect(0)->ID();
    }
    TDataObject* Group(const QString& AName)
    {
        TDataObject* g = P.Data()->Add();
        g->SetShortName(AName);
        return g;
    }
    // A person with a new picture in a new pose of AGroup.
    TSelPict* Person(TDataObject* APose, TBarcodeState AState = TBarcodeState::bcsNone, const QString& ACode = QString())
    {
        // The picture goes into the project's picture list, and the new person below the pose
        // refers to it by ID only. The result is the picture, not the person; callers reach the
        // person as the last item of the pose.
        TSelPict* pict = P.AddSelPict();
        pict->SetBarcodeState(AState);
        pict->SetBarcodeID(ACode);
        APose->Add()->GetPictByID(QSMeta::ProdValue)->SetPID(pict->ID());
        return pict;
    }
    TDataObject* Pose(TDataObject* AGroup, const QString& AName)
    {
        TDataObject* pose = AGroup->Add();
        pose->SetShortName(AName);
        return pose;
    }
    // Turns the three outcomes of the order check into one string: empty when the order may go
    // ahead, "<abort>" when the user said No, otherwise the text of the exception.
    QString Message()
    {
        try {
            // EAbort is caught ahead of the general Exception, so that a No is not mistaken for an
            // error message.
            P.CheckOrder();
        } catch (const EAbort&) {
            return QStringLiteral("<abort>");
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    // Members are destroyed in reverse order, so the project goes first, while the definition and
    // the state still exist.
    std::unique_ptr<TDefProductDefinition> Def;
    TAskingState State;
    IProgramState* Previous = nullptr;
    TProject P;
};

// Common beginning of the messages that refuse an order; the reason follows after an empty line.
const QString NotPossible = QStringLiteral("Die Bestellung kann nicht durchgeführt werden.\r\n\r\n");
}

TEST_F(ProjectTest, NothingOrdered)
{
    EXPECT_EQ(Message(), NotPossible + QStringLiteral("Es sind keine Produktzusammenstellungen vorhanden."));
    // Now there are a compilation and a person, but the person has not ordered it, so the reason
    // changes from missing compilations to an empty order.
    AddCollect();
    Person(Pose(Group(QStringLiteral("1a")), QStringLiteral("Portrait")));
    EXPECT_EQ(Message(), NotPossible + QStringLiteral("Leere Bestellung."));
}

TEST_F(ProjectTest, PosesWithoutProductsAskFirst)
{
    const int32_t id = AddCollect();
    TDataObject* g = Group(QStringLiteral("1a"));
    Person(Pose(g, QStringLiteral("Bestellt")))->ID();
    // Only this person orders something. It keeps the order from being empty, so the check gets as
    // far as the question about the other poses.
    g->GetItems(0)->GetItems(0)->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(id);
    Person(Pose(g, QStringLiteral("qrcode")));   // never listed
    // Seven poses without a product, two more than the question lists: P1 to P5 are named, and P6
    // and P7 become the single line "...".
    for (int i = 1; i <= 7; ++i)
        Person(Pose(g, QStringLiteral("P%1").arg(i)));
    ASSERT_EQ(Message(), QStringLiteral("<abort>"));
    ASSERT_EQ(State.Questions.size(), 1);
    EXPECT_EQ(State.Questions[0], QStringLiteral("Die Bestellung enthält Posen ohne Produktzuweisung\r\nmöchten Sie trotzdem vortfahren?\r\n\r\n"
                                                 "\r\n    - \"1a / P1\"\r\n    - \"1a / P2\"\r\n    - \"1a / P3\"\r\n"
                                                 "    - \"1a / P4\"\r\n    - \"1a / P5\"\r\n    - ..."));
    EXPECT_TRUE(P.ShowPoseIsProductAvailable());
    // The same project passes once the question is answered with Yes; the missing products are a
    // warning and not an error.
    State.Answer = true;
    EXPECT_EQ(Message(), QString());
}

TEST_F(ProjectTest, UploadOrderListsEveryPictureOutOfPlace)
{
    const int32_t id = AddCollect();
    P.SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
    // The project's own product data is handed back to it after the order kind has changed. The id
    // taken above is used again further down, so it has to stay valid.
    P.SetProdData(P.ProdData());
    TDataObject* pose = Pose(Group(QStringLiteral("1a")), QStringLiteral("Portrait"));
    using B = TBarcodeState;
    // Adds a picture that is itself a code card. The barcode state alone does not make it one; the
    // QR flag does.
    const auto QR = [&](TDataObject* APose, const QString& ACode) {
        TSelPict* pict = Person(APose, B::bcsBarcode, ACode);
        pict->SetIsQRCode(true);
        return pict->ID();
    };
    // The check runs through the pose in picture order and remembers the last card. This picture
    // has a code but no card before it, so it is reported even though card A comes next.
    const int coded4 = Person(pose, B::bcsLink, QStringLiteral("A"))->ID();   // (4) before any card
    QR(pose, QStringLiteral("A"));
    Person(pose, B::bcsLink, QStringLiteral("A"));
    // No code at all is reported under its own heading, and it does not end the run of card A.
    const int none2 = Person(pose, B::bcsNone)->ID();                           // (2)
    // Code B still stands in the run of card A, hence a differing code and not a missing card.
    const int other3 = Person(pose, B::bcsLink, QStringLiteral("B"))->ID();     // (3)
    // Card C is followed at once by card D, so no picture belongs to it. Card D closes the pose
    // and does not appear in the expected text.
    const int lonely1 = QR(pose, QStringLiteral("C"));                          // (1), nothing follows
    QR(pose, QStringLiteral("D"));
    // Only a QR card opens a run: another card with the same code follows it.
    TDataObject* cards = Pose(Group(QStringLiteral("1b")), QStringLiteral("Portrait"));
    QR(cards, QStringLiteral("E"));
    Person(cards, B::bcsBarcode, QStringLiteral("E"));
    // Every person gets the compilation, so neither the empty order nor the question about poses
    // without products gets in the way.
    for (TDataObject* p : {pose, cards})
        for (int i = 0; i < p->Count(); ++i)
            p->GetItems(i)->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(id);
    // Pictures are named by group, pose and ID, the ID filled up to four digits: 7 becomes "0007".
    const auto line = [](int AID) { return QStringLiteral("    - \"1a / Portrait / %1\"").arg(AID, 4, 10, QLatin1Char('0')); };
    // The headings come in the order of their numbers, not of the pictures: coded4 was added first
    // and is listed last. The group "1b" is missing because its second card counts as the picture
    // that follows the first.
    EXPECT_EQ(Message(), NotPossible + QStringLiteral("(1) Es existieren QR-Code Bilder nachfolgende Bilder mit Code.\r\n") +
                             line(lonely1) + QStringLiteral("\r\n(2) Es existieren Bilder ohne Code.\r\n") + line(none2) +
                             QStringLiteral("\r\n(3) Es existieren Bilder mit abweichendem Code.\r\n") + line(other3) +
                             QStringLiteral("\r\n(4) Es existieren Bilder ohne vorausgehendem QR-Code Bild.\r\n") + line(coded4));
}

namespace {
// Three compilations: prints, a cut-out background, an online-shop product.
void AddCutOutCollects(TProject& AProject, const TDefProductDefinition* ADef)
{
    TProdData data;
    data.Init();
    data.UpdateDefinition(ADef);
    // The names are the keys by which the tests fetch the IDs later, since the IDs are given out
    // when the data is built.
    for (const auto& [name, productID, borderID] :
         {std::tuple{"Paket", 1001, 1}, std::tuple{"Hintergrund", 5001, 50}, std::tuple{"Shop", 3001, 5}}) {
        auto* collect = static_cast<TProdCollect*>(data.Add());
        collect->SetName(QString::fromUtf8(name));
        auto* product = static_cast<TProduct*>(collect->Add());
        product->SetBorderID(borderID);
        product->SetProductID(productID);
    }
    AProject.SetProdData(&data);
    // Switches the cut-out service on. Without it the order check skips the comparison of marks
    // and backgrounds.
    AProject.SetLabFreistellen(true);
}

const QString Missing = QStringLiteral("Es sind Bilder zum Freistellen vorhanden\r\nfür die keine Hintergründe angegeben sind.\r\n");
const QString Without = QStringLiteral("Es wurden Hintergründe angegeben für Bilder\r\ndie nicht zum Freistellen markiert sind.\r\n");
}

TEST_F(ProjectTest, CutOutMarksMatchTheOrderedBackgrounds)
{
    // One person of a case: whether the picture is marked for cutting out, and the names of the
    // compilations ordered for it.
    struct TPerson {
        bool Marked;
        std::vector<const char*> Collects;
    };
    // An empty Expected means that the order passes. Otherwise it holds the whole message up to
    // the list of groups, which is the same in each failing case.
    struct TCase {
        const char* Name;
        std::vector<TPerson> Persons;
        QString Expected;   // without the group lines
    };
    // A marked picture needs a background for its prints too: "Hintergrund" alone passes,
    // "Hintergrund" with "Paket" does not. An unmarked picture must not have a background. In the
    // last case two persons of one group break one rule each, which joins both texts with "und".
    const TCase cases[] = {
        {"marked with background", {{true, {"Hintergrund"}}}, QString()},
        {"marked, prints without background", {{true, {"Hintergrund", "Paket"}}}, NotPossible + Missing},
        {"marked without background", {{true, {"Paket"}}}, NotPossible + Missing},
        {"marked, only the shop", {{true, {"Shop"}}}, NotPossible + Missing},
        {"background, not marked", {{false, {"Hintergrund"}}}, NotPossible + Without},
        {"both", {{true, {"Paket"}}, {false, {"Hintergrund"}}}, NotPossible + Missing + QStringLiteral("und\r\n") + Without},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an emptied project. The compilations are made anew, so their IDs
        // are looked up by name again and not kept.
        P.Clear();
        AddCutOutCollects(P, Def.get());
        Group(QStringLiteral("2b"));   // nothing in it, never listed
        TDataObject* pose = Pose(Group(QStringLiteral("1a")), QStringLiteral("Portrait"));
        for (const TPerson& person : c.Persons) {
            // Person() appends to the pose, so the person just made is the item at Count() - 1 in
            // the lines below.
            Person(pose)->SetLabFreistellen(person.Marked);
            for (const char* name : person.Collects)
                pose->GetItems(pose->Count() - 1)->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(
                    P.ProdData()->GetProdCollectByName(QString::fromUtf8(name))->ID());
        }
        // The group is named once, even when two of its persons are at fault.
        EXPECT_EQ(Message().toStdString(), (c.Expected.isEmpty() ? QString() : c.Expected + QStringLiteral("\r\n    - \"1a\"")).toStdString());
    }
    // The service off: nothing is compared.
    P.SetLabFreistellen(false);
    // The project still holds the last case, which failed on both rules a moment ago.
    EXPECT_EQ(Message(), QString());
}

TEST_F(ProjectTest, QuorraCutOutFollowsThePosesOfTheOrderedSets)
{
    AddCutOutCollects(P, Def.get());
    // Quorra sets live in a list of their own beside the ordinary compilations, and a group orders
    // them through its Quorra state.
    auto* set = static_cast<TProdCollect*>(P.ProdData()->QuorraProdCollectList()->Add());
    set->SetName(QStringLiteral("Set A"));
    // Adds one pose to the set. A border above 0 gives it background product 5001; -1 in both
    // fields means that the pose has no background.
    const auto pose = [&](const char* AName, int32_t ABorder) {
        auto* product = static_cast<TProduct*>(set->Add());
        product->SetQuorraPose(QString::fromUtf8(AName));
        product->SetFreistellenProductID(ABorder > 0 ? 5001 : -1);
        product->SetFreistellenBorderID(ABorder);
    };
    pose("Portrait", 50);
    pose("Motiv", -1);
    const int32_t paket = P.ProdData()->GetProdCollectByName(QStringLiteral("Paket"))->ID();
    const int32_t shop = P.ProdData()->GetProdCollectByName(QStringLiteral("Shop"))->ID();
    // Adds a person with or without the mark and orders one compilation for it, so that no pose is
    // left without a product.
    const auto person = [&](TDataObject* APose, bool AMarked, int32_t ACollect) {
        Person(APose)->SetLabFreistellen(AMarked);
        APose->GetItems(APose->Count() - 1)->GetPictByID(QSMeta::ProdValue)->IncludeProdCollect(ACollect);
    };
    // The sets of group 1a also count for 1b, which orders none.
    TDataObject* a = Group(QStringLiteral("1a"));
    a->SetQuorraState(set->ID(), TOrderState::os_Checked);
    // Pose names are matched without regard to case: "portrait" finds the set's "Portrait" and its
    // background. So the marked picture is in order, although the person's own compilation has no
    // background.
    person(Pose(a, QStringLiteral("portrait")), true, shop);
    TDataObject* motiv = Pose(a, QStringLiteral("motiv"));
    person(motiv, false, paket);
    TDataObject* b = Group(QStringLiteral("1b"));
    // Unmarked, while the set gives "Portrait" a background: this is the one fault in the first
    // message. The "Motiv" pictures have neither mark nor background and agree.
    person(Pose(b, QStringLiteral("Portrait")), false, paket);
    person(Pose(b, QStringLiteral("Motiv")), false, paket);
    EXPECT_EQ(Message().toStdString(), (NotPossible + QStringLiteral("Es wurden Quorra Hintergründe angegeben für Bilder\r\n"
                                                      "die nicht zum Freistellen markiert sind.\r\n\r\n    - \"1b\"")).toStdString());
    // A marked "Motiv" finds no background in the set, so 1a now breaks the opposite rule. Both
    // texts appear, followed by one common list of groups.
    person(motiv, true, shop);
    EXPECT_EQ(Message(), NotPossible + QStringLiteral("Es sind Bilder zum Freistellen vorhanden\r\n"
                                                      "für die keine Quorra Hintergründe angegeben sind.\r\nund\r\n"
                                                      "Es wurden Quorra Hintergründe angegeben für Bilder\r\n"
                                                      "die nicht zum Freistellen markiert sind.\r\n\r\n    - \"1a\"\r\n    - \"1b\""));
}

TEST_F(ProjectTest, FilingTakesThePersonFromTheBarcodeProject)
{
    FX_REQUIRE_TOOL("python3");
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/bc.xml");
    QByteArray err;
    // The script writes Zander with number 0002 ahead of Müller with 0001. The order in the file
    // thus differs from the order of the codes, which the sorting further down depends on. The
    // file name arrives in the script as sys.argv[1].
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("python3"),
                              {QStringLiteral("-c"), QStringLiteral(R"(import sys, xml.etree.ElementTree as E
r = E.Element('FXBarcodeProject'); E.SubElement(r, 'PrjID').text = 'AB12cd34'
g = E.SubElement(E.SubElement(r, 'GroupList'), 'Group'); E.SubElement(g, 'Bezeichnung').text = 'Klasse 2b'
pl = E.SubElement(g, 'PersonList')
for pid, name in (('AB12cd340002', 'Zander'), ('AB12cd340001', 'Müller')):
    p = E.SubElement(pl, 'Person')
    for k, v in (('PerID', pid), ('Typ', '0'), ('Name', name), ('Vorname', 'Jürgen'), ('PLZ', '01234'), ('Ort', 'Köln'), ('GebDatum', '3.4.2010')):
        E.SubElement(p, k).text = v
E.ElementTree(r).write(sys.argv[1], encoding='UTF-8', xml_declaration=True))"),
                               file},
                              nullptr, &err),
              0)
        << err.constData();
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject bc = XMLFXBarcodeProjectV2::LoadFXBarcodeProject(file);
    // Has to come before the filing, which looks up a person's data in this project by barcode ID.
    P.SetBarcodeProject(&bc);

    // The wanted order of the poses. Filing uses it to place a new pose among those already there.
    TPoseList order;
    order.Init();
    for (const char* name : {"Portrait", "Motiv", "Gruppenbild"})
        order.Add(QString::fromUtf8(name), false);
    // State and code are set before the picture is filed, because the person's data is found
    // through the code.
    const auto file_ = [&](const char* APose, const QString& ACode) {
        TSelPict* pict = P.AddSelPict();
        pict->SetBarcodeState(TBarcodeState::bcsLink);
        pict->SetBarcodeID(ACode);
        P.MakeDataObjectsFromSelPict(pict, QStringLiteral("Klasse 2b"), QString::fromUtf8(APose), &order);
    };
    // The poses arrive in another order than the list has them: "Gruppenbild" first, then
    // "Portrait", which must go before it, and "Motiv" last, which must go between them.
    file_("Gruppenbild", QStringLiteral("AB12cd340001"));
    file_("Portrait", QStringLiteral("AB12cd340001"));
    file_("Portrait", QStringLiteral("AB12cd340002"));
    file_("Motiv", QStringLiteral("unbekannt"));   // placed between the two
    // All four pictures name the same group and share one; the two "Portrait" pictures also share
    // one pose, which leaves three poses.
    ASSERT_EQ(P.Data()->Count(), 1);
    const TDataObject* g = P.Data()->GetItems(0);
    ASSERT_EQ(g->Count(), 3);
    EXPECT_EQ(g->GetItems(0)->ShortName(), QStringLiteral("Portrait"));
    EXPECT_EQ(g->GetItems(1)->ShortName(), QStringLiteral("Motiv"));
    EXPECT_EQ(g->GetItems(2)->ShortName(), QStringLiteral("Gruppenbild"));
    // Before sorting, persons stand in the order of filing, so Müller with 0001 is first.
    const TDataObject* first = g->GetItems(0)->GetItems(0);
    EXPECT_EQ(first->GetValueTextByID(QSMeta::ValueName), QStringLiteral("Müller"));
    EXPECT_EQ(first->GetValueTextByID(QSMeta::ValuePersonName2), QStringLiteral("Jürgen"));
    EXPECT_EQ(first->GetValueTextByID(QSMeta::ValueOrt), QStringLiteral("Köln"));
    // An unknown code is no error: the person is made, but the name stays empty.
    EXPECT_EQ(g->GetItems(1)->GetItems(0)->GetValueTextByID(QSMeta::ValueName), QString());

    // The barcode project's order puts Zander before Müller.
    P.BarcodeSort();
    EXPECT_EQ(g->GetItems(0)->GetItems(0)->GetValueTextByID(QSMeta::ValueName), QStringLiteral("Zander"));
    EXPECT_EQ(g->GetItems(0)->GetItems(1)->GetValueTextByID(QSMeta::ValueName), QStringLiteral("Müller"));

    // A shorter list in another order and with a lower-case name. "gruppenbild" still finds
    // "Gruppenbild", and "Motiv", which is not in the list, goes to the end.
    TPoseList reversed;
    reversed.Init();
    reversed.Add(QStringLiteral("gruppenbild"), false);
    reversed.Add(QStringLiteral("Portrait"), false);
    P.SortPosen(&reversed);
    EXPECT_EQ(g->GetItems(0)->ShortName(), QStringLiteral("Gruppenbild"));
    EXPECT_EQ(g->GetItems(1)->ShortName(), QStringLiteral("Portrait"));
    EXPECT_EQ(g->GetItems(2)->ShortName(), QStringLiteral("Motiv"));
}

TEST_F(ProjectTest, QuorraSetsBecomeCompilationsPerPoseAndSurface)
{
    AddCollect();
    auto* set = static_cast<TProdCollect*>(P.ProdData()->QuorraProdCollectList()->Add());
    set->SetName(QStringLiteral("Set A"));
    // An entry of a set is either a pose or a product with its border. With a pose name given, the
    // product number is ignored.
    const auto add = [&](const QString& APose, int32_t AProduct, int32_t ASurface) {
        auto* product = static_cast<TProduct*>(set->Add());
        if (!APose.isEmpty()) {
            product->SetQuorraPose(APose);
        } else {
            product->SetBorderID(1);
            product->SetProductID(AProduct);
        }
        product->SetQuorraSurfaceID(ASurface);
    };
    // The pose entry and two products share surface 10, and one product has surface 11, so this
    // set should give two compilations for "Portrait".
    add(QStringLiteral("Portrait"), 0, 10);
    add(QString(), 1001, 10);
    add(QString(), 1002, 10);
    add(QString(), 1001, 11);
    TDataObject* ordered = Group(QStringLiteral("1a"));
    TDataObject* portrait = Pose(ordered, QStringLiteral("portrait"));
    Person(portrait);
    // The set has no entry for "Motiv", so this pose brings no further compilation.
    Person(Pose(ordered, QStringLiteral("Motiv")));
    TDataObject* other = Group(QStringLiteral("1b"));
    TDataObject* otherPortrait = Pose(other, QStringLiteral("Portrait"));
    Person(otherPortrait);
    // Only 1a orders the set. The equally named pose of 1b is there to show that it stays
    // untouched.
    ordered->SetQuorraState(set->ID(), TOrderState::os_Checked);

    P.MakeQuorra();
    ASSERT_EQ(P.ProdData()->Count(), 3);   // two new ones before "Paket"
    const TProdCollect* first = P.ProdData()->GetProdCollect(0);
    const TProdCollect* second = P.ProdData()->GetProdCollect(1);
    // The name takes the pose as the set spells it, "Portrait", not the group's "portrait".
    EXPECT_EQ(first->Name(), QStringLiteral("Quorra Set A Portrait"));
    EXPECT_EQ(first->Kategorie(), QStringLiteral("Set A"));
    // The two compilations hold 1001 and 1002 on surface 10, and 1001 on surface 11: 2 + 1
    // products, with the pose entry adding none.
    EXPECT_EQ(first->Count(), 2);
    EXPECT_EQ(second->Count(), 1);
    EXPECT_EQ(P.ProdData()->GetProdCollect(2)->Name(), QStringLiteral("Paket"));
    // The new compilations are ordered for the pose straight away; the same pose name in 1b does
    // not order them.
    EXPECT_EQ(portrait->GetState(first->ID()), TOrderState::os_Checked);
    EXPECT_EQ(portrait->GetState(second->ID()), TOrderState::os_Checked);
    EXPECT_EQ(otherPortrait->GetState(first->ID()), TOrderState::os_Unchecked);
    EXPECT_EQ(P.ProdData()->QuorraProdCollectList()->Count(), 1);   // the set stays
}
