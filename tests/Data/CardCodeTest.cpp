// Card codes: the accepted texts of each card form, which reader an order
// kind asks for, real Codabar and QR cards in photographs, and the linking
// of the pictures after a card.
#include "Data/CardCode.h"
#include "Data/InputList.h"
#include "Data/QSRoot.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "support/CardImages.h"
#include "support/TestProgramState.h"
#include "support/ImportClasses.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace CardCode;
using SelConst::TSelImportState;
using XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText;
using XMLFXBarcodeProjectV2::GetFXBarcodeProject;

namespace {

const QString PrjID = QStringLiteral("AB12cd34");

TBitmap32 Load(const QString& AFile)
{
    QImage img(AFile);
    EXPECT_FALSE(img.isNull()) << AFile.toStdString();
    return TBitmap32(img);
}

}   // namespace

TEST(CardCode, AcceptedTextsOfEachForm)
{
    struct {
        const char* Text;
        bool Valid;
    } const cards[] = {
        {"AAB12cd3400017A", true}, {"BAB12cd3400017B", true}, {"AAB12cd3400017B", true},
        {"CAB12cd3400017A", false},   // not a start character of the card
        {"AAB12cd3400017D", false},  {"AAB12cd3X00017A", false},   // one character of the project changed
        {"AAB12CD3400017A", false},   // the project id compares exactly
        {"AAB12cd340017A", false},   {"AAB12cd34000177A", false}, {"", false},
    };
    for (const auto& c : cards) {
        EXPECT_EQ(ValidateCardCode(QString::fromLatin1(c.Text), PrjID), c.Valid) << c.Text;
        EXPECT_FALSE(ValidateCardCode(QString::fromLatin1(c.Text), QString())) << c.Text;
    }

    struct {
        const char* Text;
        bool Found;
        const char* ID;
        bool IsQR;
    } const logins[] = {
        {"https://shop.example/login?token=0123456789xyz", true, "0123456789", true},
        {"login?token=0123456789", true, "0123456789", true},
        {"https://shop.example/login?token=012345678", false, "", false},   // nine characters
        {"https://shop.example/LOGIN?TOKEN=0123456789", false, "", false},
        {"AAB12cd3400017A", true, "AB12cd340001", false},
        {"", false, "", false},
    };
    for (const auto& l : logins) {
        const TCardCode r = LoginCodeFromText(QString::fromLatin1(l.Text), PrjID);
        EXPECT_EQ(r.Found, l.Found) << l.Text;
        EXPECT_EQ(r.BarcodeID, QString::fromLatin1(l.ID)) << l.Text;
        EXPECT_EQ(r.IsQRCode, l.IsQR) << l.Text;
    }

    struct {
        QString Text;
        bool Found;
        QString ID;
    } const partners[] = {
        {QStringLiteral("https://partner.example/card?a=1&code=XY-77"), true, QStringLiteral("XY-77")},
        {QStringLiteral("https://partner.example/XY-77"), true, QStringLiteral("https://partner.example/XY-77")},
        {QStringLiteral("XY=77"), true, QStringLiteral("XY=77")},   // not a link: the whole text
        {QStringLiteral("HTTP://a?b=c"), true, QStringLiteral("HTTP://a?b=c")},
        {QString(), false, QString()},
        // The partner sets the length; the code goes into XML only.
        {QString(300, u'7'), true, QString(300, u'7')},
    };
    for (const auto& p : partners) {
        const TCardCode r = PartnerCodeFromText(p.Text);
        EXPECT_EQ(r.Found, p.Found) << p.Text.left(40).toStdString();
        EXPECT_EQ(r.BarcodeID, p.ID) << p.Text.left(40).toStdString();
        EXPECT_EQ(r.IsQRCode, p.Found);
    }
}

TEST(CardCode, OrderKindAndBarcodeProjectChooseTheReader)
{
    const auto withTyp = GetFXBarcodeProject(FXBarcodeDocumentFromText(
        QStringLiteral("<FXBarcodeProject Typ=\"1\"><PrjID>AB12cd34</PrjID></FXBarcodeProject>")));
    // "Typ" as an element is not the attribute.
    const auto plain = GetFXBarcodeProject(FXBarcodeDocumentFromText(
        QStringLiteral("<FXBarcodeProject><PrjID>AB12cd34</PrjID><Typ>1</Typ></FXBarcodeProject>")));
    struct {
        TOrderKind Kind;
        const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* Project;
        TCardReader Reader;
    } const cases[] = {
        {TOrderKind::okOnlineShopKennwortkarte, nullptr, TCardReader::crLoginQRCode},
        {TOrderKind::okKennwortkarteVesk, &plain, TCardReader::crPartnerQRCode},
        {TOrderKind::okStandard, &withTyp, TCardReader::crLoginQRCode},
        {TOrderKind::okOnlineShopProof, &plain, TCardReader::crCodabar},
        {TOrderKind::okBestellformular, nullptr, TCardReader::crNone},
    };
    for (const auto& c : cases) {
        TQSRoot root;
        root.Init();
        root.SetOrderKind(c.Kind);
        root.SetBarcodeProject(c.Project);
        const TCardProject p = CardProjectOf(&root);
        EXPECT_EQ(p.Reader(), c.Reader) << int(c.Kind);
        EXPECT_EQ(p.PrjID, c.Project ? PrjID : QString());
    }
    EXPECT_EQ(CardProjectOf(nullptr).Reader(), TCardReader::crNone);
}

TEST(CardCode, CodabarCardsInPhotographs)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("zint");
    FX_REQUIRE_TOOL("convert");
    // Codabar carries digits only, so its projects have numeric ids.
    const QString CodabarPrjID = QStringLiteral("12345678");
    FxTest::TCardMaker m;
    const QString card = m.Zint(QStringLiteral("A1234567800017A"), 2, QStringLiteral("c.png"));
    const QString foreign = m.Zint(QStringLiteral("A9999999900017A"), 2, QStringLiteral("f.png"));

    const TBitmap32 upright = Load(m.Photo({card}, {}, QStringLiteral("up.jpg")));
    TCardCode r = ReadCodabarCard(upright, CodabarPrjID);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.BarcodeID, QStringLiteral("123456780001"));
    EXPECT_FALSE(r.IsQRCode);

    // Held sideways either way: found on the turned copy.
    for (const char* turn : {"90", "-90"}) {
        const TBitmap32 side = Load(m.Photo({card}, {"-rotate", turn}, QStringLiteral("side.jpg")));
        r = ReadCodabarCard(side, CodabarPrjID);
        EXPECT_TRUE(r.Found) << turn;
        EXPECT_EQ(r.BarcodeID, QStringLiteral("123456780001")) << turn;
    }

    // A card of another project above the right one is passed over.
    const TBitmap32 two = Load(m.Photo({foreign, card}, {}, QStringLiteral("two.jpg")));
    r = ReadCodabarCard(two, CodabarPrjID);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.BarcodeID, QStringLiteral("123456780001"));
    EXPECT_FALSE(ReadCodabarCard(two, QStringLiteral("12345679")).Found);
    EXPECT_FALSE(ReadCodabarCard(two, QString()).Found);
}

TEST(CardCode, QRCardsAreFoundBySweepingSmallCopies)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("qrencode");
    FX_REQUIRE_TOOL("convert");
    FxTest::TCardMaker m;
    const QString login = m.QREncode(QStringLiteral("https://shop.example/login?token=Q1w2E3r4T5extra"), 12,
                                     QStringLiteral("login.png"));
    // A large picture: the code is read on the copies of 500..650 pixels.
    TBitmap32 photo = Load(m.Photo({login}, {"-resize", "3000x"}, QStringLiteral("login.jpg")));
    ASSERT_GT(photo.Width(), 2000);
    TCardProject loginProject;
    loginProject.OrderKind = TOrderKind::okOnlineShopKennwortkarte;
    TCardCode r = ReadCardCode(photo, loginProject);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.BarcodeID, QStringLiteral("Q1w2E3r4T5"));
    EXPECT_TRUE(r.IsQRCode);
    EXPECT_TRUE(r.UsedQRReader);
    EXPECT_EQ(photo.Width(), Load(m.Path(QStringLiteral("login.jpg"))).Width());   // the picture stays whole

    const QString partner = m.QREncode(QStringLiteral("https://partner.example/k?x=1&id=P-4711"), 8,
                                       QStringLiteral("partner.png"));
    TBitmap32 turned = Load(m.Photo({partner}, {"-rotate", "90"}, QStringLiteral("partner.jpg")));
    TCardProject partnerProject;
    partnerProject.OrderKind = TOrderKind::okKennwortkarteVesk;
    r = ReadCardCode(turned, partnerProject);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.BarcodeID, QStringLiteral("P-4711"));

    // No code, or a QR code on a Codabar project: nothing.
    TBitmap32 plain = Load(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    EXPECT_TRUE(ReadQRCodeSweep(plain).isEmpty());
    TCardProject codabar;
    codabar.HasBarcodeProject = true;
    codabar.PrjID = PrjID;
    r = ReadCardCode(photo, codabar);
    EXPECT_FALSE(r.Found);
    EXPECT_FALSE(r.UsedQRReader);
}

// --- linking

namespace {

const char* const LinkProject = R"(<FXBarcodeProject><PrjID>AB12cd34</PrjID><GroupList>
<Group><Bezeichnung>Klasse 1a</Bezeichnung><PersonList>
  <Person><PerID>P1</PerID><Name>Eins</Name></Person>
  <Person><PerID>P2</PerID><Name>Zwei</Name><Nichtzahler>true</Nichtzahler></Person>
  <Person><PerID>P0</PerID><Name>Strich</Name></Person>
</PersonList></Group>
<Group><Bezeichnung>Klasse 2b</Bezeichnung><PersonList>
  <Person><PerID>P3</PerID><Name>Drei</Name><Typ>1</Typ></Person>
  <Person><PerID>P4</PerID><QRCode>Q4</QRCode><Name>Vier</Name></Person>
</PersonList></Group>
</GroupList></FXBarcodeProject>)";

class LinkFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FxTest::RegisterImportClasses();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        State.Select = Dir.path() + QStringLiteral("/Select/");
        Project = Dir.path() + QStringLiteral("/Project/");
        QDir().mkpath(State.Select);
        QDir().mkpath(Project);
        List.Init();
        List.OnProjectPath = [this] { return Project; };
        Data = BarcodeData::BuildBCProject(GetFXBarcodeProject(FXBarcodeDocumentFromText(QString::fromUtf8(LinkProject))));
        ASSERT_TRUE(Data);
    }
    // One picture per letter: '.' plain, 'c' card (its code after ':'),
    // 'w' not yet imported; group "alt" on every picture.
    void Fill(const QList<QPair<char, QString>>& APicts)
    {
        for (const auto& p : APicts) {
            TSelPict* s = List.AddSelPict();
            s->SetGroup(QStringLiteral("alt"));
            s->SetSelImportState(p.first == 'w' ? TSelImportState::sisInProcess : TSelImportState::sisReady);
            if (p.first == 'c') {
                s->SetBarcodeState(TBarcodeState::bcsBarcode);
                s->SetBarcodeID(p.second);
            }
        }
    }
    QString Codes() const
    {
        QStringList r;
        for (int i = 0; i < List.PictCount(); ++i) {
            const TSelPict* p = List.GetSelPict(i);
            const char s = p->BarcodeState() == TBarcodeState::bcsBarcode ? 'c'
                           : p->BarcodeState() == TBarcodeState::bcsLink  ? 'l'
                                                                           : '.';
            r << QStringLiteral("%1%2").arg(QChar::fromLatin1(s)).arg(p->BarcodeID());
        }
        return r.join(u' ');
    }
    QString Groups() const
    {
        QStringList r;
        for (int i = 0; i < List.PictCount(); ++i)
            r << List.GetSelPict(i)->Group();
        return r.join(u'|');
    }
    QString PoseName(int AIndex) const
    {
        const TPose* p = List.GetSelPict(AIndex)->Pose();
        return p ? p->Name() : QString();
    }
    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    QString Project;
    TInputList List;
    std::shared_ptr<const BarcodeData::TBCProject> Data;
};

}   // namespace

TEST_F(LinkFixture, CardsPassTheirPersonOnUntilTheNextCardOrAPictureNotYetImported)
{
    Fill({{'.', {}}, {'c', "P1"}, {'.', {}}, {'c', "P3"}, {'c', "P4"}, {'.', {}}, {'w', {}}, {'.', {}}});
    EXPECT_TRUE(LinkPictures(List, TOrderKind::okStandard, Data.get()));
    EXPECT_EQ(Codes(), QStringLiteral(". cP1 lP1 cP3 cP4 lP4 . ."));
    // Before the first card nothing changes; "Teamfoto" whatever the person's group.
    EXPECT_EQ(Groups(), QStringLiteral("alt|Klasse 1a|Klasse 1a|Teamfoto|Klasse 2b|Klasse 2b|alt|alt"));
    EXPECT_EQ(List.GetSelPict(3)->BarcodeSpecialTyp(), TBarcodeSpecialTyp::bcstTeamfoto);
    for (const char* g : {"alt", "Klasse 1a", "Teamfoto", "Klasse 2b"})
        EXPECT_GE(List.GroupList()->IndexOf(QString::fromUtf8(g)), 0) << g;
    // Nothing to pass on a second time.
    EXPECT_FALSE(LinkPictures(List, TOrderKind::okStandard, Data.get()));

    // The waiting picture is done: the link goes on, and a card put in front
    // of a linked picture later does not take it over.
    List.GetSelPict(6)->SetSelImportState(TSelImportState::sisError);
    TSelPict* late = List.GetSelPict(5);
    EXPECT_TRUE(LinkPictures(List, TOrderKind::okStandard, Data.get()));
    EXPECT_EQ(Codes(), QStringLiteral(". cP1 lP1 cP3 cP4 lP4 lP4 lP4"));
    List.GetSelPict(4)->SetBarcodeID(QStringLiteral("P1"));
    LinkPictures(List, TOrderKind::okStandard, Data.get());
    EXPECT_EQ(late->BarcodeID(), QStringLiteral("P4"));
}

TEST_F(LinkFixture, NonPayersGetTheirPoseAndUnknownCodesStillPassOn)
{
    Fill({{'c', "P2"}, {'.', {}}, {'c', "P-"}, {'.', {}}, {'c', "XX"}, {'.', {}}});
    const QString baseData = Project + QLatin1String(InputList::BaseDataFileName);
    EXPECT_TRUE(LinkBarcodePictures(List, Data.get()));
    EXPECT_EQ(PoseName(0), QStringLiteral("«NZ»"));
    EXPECT_EQ(PoseName(1), QStringLiteral("«NZ»"));
    EXPECT_TRUE(PoseName(2).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(baseData));
    // "P-" finds P0 with the dash read as a zero; "XX" nobody.
    EXPECT_EQ(Groups(), QStringLiteral("Klasse 1a|Klasse 1a|Klasse 1a|Klasse 1a|alt|alt"));
    EXPECT_EQ(Codes(), QStringLiteral("cP2 lP2 cP- lP- cXX lXX"));

    // Nothing new: the base data are not written again.
    QFile::remove(baseData);
    EXPECT_FALSE(LinkBarcodePictures(List, Data.get()));
    EXPECT_FALSE(QFileInfo::exists(baseData));

    // Without barcode data codes still pass on; groups stay.
    TInputList other;
    other.Init();
    TSelPict* card = other.AddSelPict();
    card->SetSelImportState(TSelImportState::sisReady);
    card->SetBarcodeState(TBarcodeState::bcsBarcode);
    card->SetBarcodeID(QStringLiteral("P1"));
    TSelPict* next = other.AddSelPict();
    next->SetSelImportState(TSelImportState::sisReady);
    next->SetGroup(QStringLiteral("bleibt"));
    LinkPictures(other, TOrderKind::okStandard, nullptr);
    EXPECT_EQ(next->BarcodeID(), QStringLiteral("P1"));
    EXPECT_EQ(next->Group(), QStringLiteral("bleibt"));
}

TEST_F(LinkFixture, PartnerCardsGetTheQRCodePoseAndKeepGroups)
{
    Fill({{'.', {}}, {'c', "X1"}, {'.', {}}, {'c', "X2"}, {'.', {}}});
    ASSERT_NE(List.PoseList(), nullptr);
    EXPECT_TRUE(LinkPictures(List, TOrderKind::okKennwortkarteVesk, Data.get()));
    EXPECT_EQ(Codes(), QStringLiteral(". cX1 lX1 cX2 lX2"));
    EXPECT_EQ(PoseName(1), QStringLiteral("QRCode"));
    EXPECT_EQ(PoseName(3), QStringLiteral("QRCode"));
    EXPECT_TRUE(PoseName(2).isEmpty());
    EXPECT_EQ(Groups(), QStringLiteral("alt|alt|alt|alt|alt"));
}

// What the photographer said holds in every pass: a removal ends the code
// for the pictures that come after it, an assignment afterwards does not
// bring it back, and only a card starts a code again.
TEST_F(LinkFixture, AnEndOfTheCodeHoldsInEveryPassUntilTheNextCard)
{
    for (const TOrderKind kind : {TOrderKind::okStandard, TOrderKind::okKennwortkarteVesk}) {
        SCOPED_TRACE(int(kind));
        List.Clear();
        const auto pass = [&](const QList<QPair<char, QString>>& ANew) {
            Fill(ANew);
            LinkPictures(List, kind, Data.get());
        };
        pass({{'c', "P1"}, {'.', {}}, {'.', {}}});
        RemoveAssignmentsToNextCard(List, *List.GetSelPict(1));
        pass({{'.', {}}});
        EXPECT_EQ(Codes(), QStringLiteral("cP1 l l ."));
        EXPECT_TRUE(CarriedCode(List).isEmpty());

        // The removed picture given to another child.
        List.GetSelPict(1)->SetBarcodeID(QStringLiteral("P3"));
        pass({{'.', {}}});
        EXPECT_EQ(Codes(), QStringLiteral("cP1 lP3 l . ."));
        EXPECT_EQ(List.GetSelPict(4)->Group(), QStringLiteral("alt"));

        // A single removal ends it too; a card starts anew.
        pass({{'c', "P4"}, {'.', {}}});
        RemoveAssignment(*List.GetSelPict(6));
        pass({{'.', {}}});
        EXPECT_EQ(Codes(), QStringLiteral("cP1 lP3 l . . cP4 l ."));
        pass({{'c', "P1"}, {'.', {}}});
        EXPECT_EQ(CarriedCode(List), QStringLiteral("P1"));
        EXPECT_EQ(Codes(), QStringLiteral("cP1 lP3 l . . cP4 l . cP1 lP1"));

        // Ended on the card itself: the card stays, nothing follows it.
        RemoveAssignmentsToNextCard(List, *List.GetSelPict(8));
        pass({{'.', {}}});
        EXPECT_EQ(Codes(), QStringLiteral("cP1 lP3 l . . cP4 l . cP1 l ."));

        // A code typed on a removed picture reaches to the next card, and
        // on to the pictures that come later.
        GiveQRCode(List, *List.GetSelPict(2), QStringLiteral("Q2"), kind);
        EXPECT_EQ(Codes(), QStringLiteral("cP1 lP3 cQ2 lQ2 lQ2 cP4 l . cP1 l ."));
        GiveQRCode(List, *List.GetSelPict(10), QStringLiteral("Q9"), kind);
        pass({{'.', {}}});
        EXPECT_EQ(Codes(), QStringLiteral("cP1 lP3 cQ2 lQ2 lQ2 cP4 l . cP1 l cQ9 lQ9"));
        EXPECT_EQ(CarriedCode(List), QStringLiteral("Q9"));
    }
}
