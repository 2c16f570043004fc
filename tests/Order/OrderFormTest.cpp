/*
 * Checks the order sheet in three ways: the static helpers for sizes, text pieces and colours, the
 * PDF that TOrderForm saves, and the job it hands to a print queue. The sheet's data are built in
 * memory by Project(), and a test changes fields of them before it constructs the form. The
 * OrderFormPdf fixture saves the sheet into a temporary folder and reads it back as text, so the
 * expectations are on what a reader of the PDF sees. It keeps the path of the sheet saved last, so
 * other PDF tools can only run after Save. The print test needs a scheduler of its own and skips
 * itself when that does not start.
 */
#include "Order/OrderForm.h"
#include "Settings/XMLColorMap.h"
#include "support/CupsServer.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QThread>
#include <QFile>
#include <QRegularExpression>

namespace {
// Border, colour and surface are the same for all products here, so a row of the PDF text can be
// matched as name, Rand, Farbe, matt and the number of pieces. Only the name, the group and the
// counting mode vary.
TOrderFormProduct Product(const QString& AText, TProductTyp AGroupTyp = TProductTyp::ptSilverLab,
                          TBerechnungsMode AMode = TBerechnungsMode::bmProAusbelichtung)
{
    TOrderFormProduct P;
    P.ProductText = AText;
    P.BorderText = QStringLiteral("Rand");
    P.ColorTypeText = QStringLiteral("Farbe");
    P.SurfaceText = QStringLiteral("matt");
    P.BagPrintMode = AMode;
    P.GroupTyp = AGroupTyp;
    return P;
}

// AGroups groups of APoses poses, each with one compilation of three products.
TOrderFormData Project(int AGroups, int APoses, bool AQuorra)
{
    TOrderFormData D;
    // Number and revision come back in the document title as "2026-51-0007 /4", which the pdfinfo
    // check looks for.
    D.ProjectNr = QStringLiteral("2026-51-0007");
    D.Revision = 4;
    D.LabID = 812;
    D.DeviceID = 3;
    D.Name = QStringLiteral("Grundschule Am Wall");
    D.PostalCode = QStringLiteral("28195");
    D.City = QStringLiteral("Bremen");
    D.QuorraAvailable = AQuorra;
    D.VersionText = QStringLiteral("2.0.0");
    // A fixed date keeps the sheet independent of the day on which the test runs.
    D.Today = RtlDateTime::EncodeDate(2026, 12, 16);
    for (int g = 0; g < AGroups; ++g) {
        TOrderFormGroup G;
        G.Name = QStringLiteral("Klasse %1").arg(g + 1);
        for (int p = 0; p < APoses; ++p) {
            TOrderFormPose Pose;
            Pose.Name = QStringLiteral("Pose %1-%2").arg(g + 1).arg(p + 1);
            TOrderFormCompilation C;
            // Without AQuorra the category stays null, and the word Kategorie must then not appear
            // on the sheet.
            C.Kategorie = AQuorra ? QStringLiteral("Mappe") : QString();
            // Prints and Pictures differ on purpose: a 2 or a 5 in the pieces column shows which
            // of the two was taken for a product.
            C.Prints = 2;
            C.Pictures = 5;
            C.Products = {Product("Print 13x18"), Product("Archiv-CD", TProductTyp::ptArchiv),
                          Product("Einzelbild", TProductTyp::ptSilverLab, TBerechnungsMode::bmProBild)};
            Pose.Compilations.push_back(C);
            G.Poses.push_back(Pose);
        }
        D.Groups.push_back(G);
    }
    return D;
}

// GoogleTest makes a new fixture object for each test, so each one gets its own folder, which goes
// with the object.
class OrderFormPdf : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no sheet is written to a path
    // without a folder.
    void SetUp() override { ASSERT_TRUE(FTmp.isValid()); }
    // Saves the sheet and returns pdftotext -layout of it.
    QString Save(const TOrderForm& AForm, const QString& AName = QStringLiteral("Order.pdf"))
    {
        FFile = FTmp.path() + u'/' + AName;
        AForm.SaveToFile(FFile);
        // The sheet is saved even without the tool, but the text is then empty. An empty text
        // would satisfy a check for something absent, so the tests that read it require pdftotext
        // first.
        if (!FxTest::HaveTool(QStringLiteral("pdftotext")))
            return QString();
        QByteArray Out;
        // With -layout the cells of one table row stay on one line, which the row patterns rely
        // on; the "-" sends the text to standard output.
        EXPECT_EQ(FxTest::RunTool("pdftotext", {"-layout", FFile, "-"}, &Out), 0);
        return QString::fromUtf8(Out);
    }
    QTemporaryDir FTmp;
    QString FFile;
};

// pdftotext ends each page with a form feed, the last one too. The empty piece after it has to be
// dropped, or three pages would count as four.
QStringList Pages(const QString& AText) { return AText.split(u'\f', Qt::SkipEmptyParts); }
}

TEST(OrderFormUnits, PointsPiecesAndColours)
{
    // The expected points are millimetres times 72 / 25.4, rounded to the nearest whole: 3 mm is
    // 8.504 and gives 9, 5 mm is 14.17 and gives 14, 0.1 mm is 0.28 and gives 0.
    const std::pair<double, int> Points[] = {{9, 26}, {6, 17}, {5, 14}, {4, 11}, {3.5, 10}, {3, 9}, {2.75, 8},
                                             {1, 3}, {0.3, 1}, {0.1, 0}};
    for (const auto& [MM, Pt] : Points)
        EXPECT_EQ(TOrderForm::MMToPoints(MM), Pt) << MM;

    const QString Long = QString(150, u'x');
    const QStringList Pieces = TOrderForm::CutPieces(Long, 70);
    ASSERT_EQ(Pieces.size(), 3);
    EXPECT_EQ(Pieces[0].size(), 70);
    EXPECT_EQ(Pieces[2].size(), 10);
    // Empty text gives one empty piece and not an empty list, so there is a first piece even then.
    EXPECT_EQ(TOrderForm::CutPieces(QString(), 70), QStringList{QString()});
    // a character outside the BMP is never split
    const QString Emoji = QString(69, u'a') + QString::fromUtf8("😀") + QStringLiteral("b");
    // The emoji takes two UTF-16 units, at positions 69 and 70. A cut after 70 units would part
    // them, so the first piece ends one unit early and holds the 69 letters only.
    EXPECT_EQ(TOrderForm::CutPieces(Emoji, 70)[0], QString(69, u'a'));

    // Two entries share one colour, so the check also settles which name is used: the one appended
    // first.
    TXMLColorMap Map;
    Map.Append({QStringLiteral("Blau"), 0, 0, 200});
    Map.Append({QStringLiteral("Auch Blau"), 0, 0, 200});
    // Red is in the lowest byte and blue in the third, so 200 << 16 reads 0.0.200 and 0x030201
    // reads 1.2.3. The second colour has no entry in the map and is shown by its numbers alone.
    EXPECT_EQ(TOrderForm::ColorText(200u << 16, &Map), QStringLiteral("Blau  (0.0.200)"));
    EXPECT_EQ(TOrderForm::ColorText(0x030201, &Map), QStringLiteral("1.2.3"));
}

TEST_F(OrderFormPdf, PagesFontsAndDocumentInformation)
{
    FX_REQUIRE_TOOL("pdfinfo");
    FX_REQUIRE_TOOL("pdffonts");
    FX_REQUIRE_TOOL("pdftotext");
    FX_REQUIRE_TOOL("qpdf");
    // 6 groups of 4 poses with 3 products each make 72 product rows.
    TOrderFormData D = Project(6, 4, false);   // long enough for three pages
    D.OrderInfo1 = QString(150, u'z');
    const TOrderForm Form(D);
    const QString Text = Save(Form);
    ASSERT_EQ(Form.PageCount(), 3) << Text.toStdString();

    QByteArray Info;
    ASSERT_EQ(FxTest::RunTool("pdfinfo", {FFile}, &Info), 0);
    const QString I = QString::fromUtf8(Info);
    EXPECT_TRUE(I.contains(QRegularExpression(R"(Pages:\s+3\n)"))) << Info.toStdString();
    // Qt writes the media box in whole points
    EXPECT_TRUE(I.contains(QRegularExpression(R"(Page size:\s+595(\.28)? x 84(2|1\.89) pts \(A4\))"))) << Info.toStdString();
    EXPECT_TRUE(I.contains(QStringLiteral("Fotavex Laborbestellung - 2026-51-0007 /4"))) << Info.toStdString();

    QByteArray Fonts;
    ASSERT_EQ(FxTest::RunTool("pdffonts", {FFile}, &Fonts), 0);
    // The first two lines of the pdffonts output are the column titles and a line of dashes;
    // mid(2, -1) leaves the fonts.
    for (const QString& L : QString::fromUtf8(Fonts).split(u'\n').mid(2, -1)) {
        if (L.trimmed().isEmpty())
            continue;
        // Qt embeds only the glyphs used, without tagging the name as a subset
        EXPECT_TRUE(L.contains(QRegularExpression(R"(^([A-Z]{6}\+)?Liberation(Sans|Serif))"))) << L.toStdString();
        // The column after the type is the encoding and the next one tells whether the font is
        // embedded, so the "yes" must follow exactly one word.
        EXPECT_TRUE(L.contains(QRegularExpression(R"(TrueType\s+\S+\s+yes\s)"))) << L.toStdString();
    }
    // The loop accepts either family, so it would pass on a sheet without any serif font; this
    // line demands one.
    EXPECT_TRUE(Fonts.contains("LiberationSerif")) << Fonts.toStdString();
    // qpdf ends with 0 only when it has neither errors nor warnings to report.
    EXPECT_EQ(FxTest::RunTool("qpdf", {"--check", FFile}), 0);

    const QStringList P = Pages(Text);
    ASSERT_EQ(P.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(P[i].contains(QStringLiteral("Seite %1 von 3").arg(i + 1))) << i;
        // The table head has to be repeated on each page, not just where the table begins.
        EXPECT_TRUE(P[i].contains(QRegularExpression(R"(Gruppe / Pose\s+Produktnr\.\s+Produktbeschreibung\s+Ausarbeitung\s+Oberfl\.\s+Stk\.)")))
            << i;
        EXPECT_TRUE(P[i].contains(QStringLiteral("Digitale Bildbestellung"))) << i;
    }
    // pieces: prints for a print, pictures for the archive and per-picture products
    EXPECT_TRUE(P[0].contains(QRegularExpression(R"(Print 13x18\s+Rand\s+Farbe\s+matt\s+2\n)"))) << P[0].toStdString();
    EXPECT_TRUE(P[0].contains(QRegularExpression(R"(Archiv-CD\s+Rand\s+Farbe\s+matt\s+5\n)")));
    EXPECT_TRUE(P[0].contains(QRegularExpression(R"(Einzelbild\s+Rand\s+Farbe\s+matt\s+5\n)")));
    // the info text in pieces of 70, 70 and 10 characters
    EXPECT_TRUE(P[2].contains(QRegularExpression(QStringLiteral("\\b%1\\n\\s*%1\\n\\s*%2\\n").arg(QString(70, u'z'), QString(10, u'z')))))
        << P[2].toStdString();
    // The project was built with AQuorra false, so the category heading may not show on any page.
    EXPECT_FALSE(Text.contains(QStringLiteral("Kategorie")));

    if (FxTest::HaveTool(QStringLiteral("pdftoppm"))) {
        // kept for a look at the layout
        const QString Artefacts = QStringLiteral(FX_BINARY_DIR "/test-artefacts");
        QDir().mkpath(Artefacts);
        // The result is not checked: the picture of the first page is only an aid, and a failure
        // to make it does not fail the test.
        FxTest::RunTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", FFile, Artefacts + "/OrderForm"});
    }
}

TEST_F(OrderFormPdf, LayoutVariants)
{
    FX_REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* What;
        // Set gets the data of a fresh small project and turns it into the variant; Present and
        // Absent are then looked up in the text of the whole sheet.
        std::function<void(TOrderFormData&)> Set;
        QStringList Present, Absent;
    };
    // The Quorra case replaces all the data, since the category is filled in while the project is
    // built. The case with all three services changes nothing and so checks the defaults.
    // TeilauftragIndex counts from 0: index 1 of 3 prints as "2. von 3", and without an index the
    // sheet names just the number of partial orders.
    const std::vector<Case> Cases = {
        {"Quorra columns",
         [](TOrderFormData& D) { D = Project(1, 1, true); },
         {"Kategorie", "Mappe"},
         {}},
        {"no services offered",
         [](TOrderFormData& D) { D.LabCorrectionEnabled = D.LabRetuscheEnabled = D.LabFreistellenEnabled = false; },
         {"Komplettauftrag"},
         {"Korrekturservice", "Retuscheservice", "Freistellen Service"}},
        {"only correction",
         [](TOrderFormData& D) { D.LabRetuscheEnabled = D.LabFreistellenEnabled = false; },
         {"Korrekturservice"},
         {"Retuscheservice", "Freistellen Service"}},
        {"all three services",
         [](TOrderFormData&) {},
         {"Korrekturservice", "Retuscheservice", "Freistellen Service"},
         {}},
        {"one partial order of three",
         [](TOrderFormData& D) { D.Teilauftrag = true; D.TeilauftragIndex = 1; D.AnzahlTeilauftraege = 3; },
         {QString::fromUtf8("2. von 3 Teilaufträgen")},
         {"Komplettauftrag"}},
        {"all partial orders",
         [](TOrderFormData& D) { D.Teilauftrag = true; D.AnzahlTeilauftraege = 4; },
         {QString::fromUtf8("4 Teilaufträge")},
         {"Komplettauftrag"}},
        {"external discs before the split",
         [](TOrderFormData& D) { D.CDExtern = true; D.TempOutputPath = "/orders/2026-51-0007 CD01/"; },
         {"Ausgabeordner:", "/orders/2026-51-0007 CD01/", "Hinweis: Bei sehr"},
         {}},
        {"external discs after the split",
         [](TOrderFormData& D) {
             D.CDExtern = true;
             // Once the disc folders are known they are listed themselves, and the hint, which
             // belongs to the time before the split, has to go.
             D.CDList = QStringList{"/o/P CD01/", "/o/P CD02/"};
         },
         {"Ausgabeordner:", "/o/P CD01/", "/o/P CD02/"},
         {"Hinweis"}},
        {"cash and id card lines, school data",
         [](TOrderFormData& D) {
             D.Groups[0].CashPrize = 12.5;
             D.Groups[0].IDCardDate = RtlDateTime::EncodeDate(2027, 7, 31);
             auto& Ps = D.Groups[0].Poses[0].Compilations[0].Products;
             // The kind of a product decides which group value its line shows: the price 12.5 as
             // "12,50 €" on the cash line, the date as "gültig bis" on the id card line.
             Ps[0].Kind = TProductKind::pkCash;
             Ps[1].Kind = TProductKind::pkAusweis;
             // The empty description in the middle must not keep the later one off the sheet.
             Ps[1].Descriptions = QStringList{"Ausweis", "", "laminiert"};
             // School data ids print with at least four digits, so 7 becomes 0007 and 1234 stays
             // as it is.
             D.SchuldatenIDs = {7, 1234};
         },
         {QString::fromUtf8("Preis = 12,50 €"), QString::fromUtf8("gültig bis 31.07.2027"), "Ausweis", "laminiert",
          "Schuldaten", "0007", "1234"},
         {}},
        {"picture texts",
         [](TOrderFormData& D) {
             D.GrpBildAvailable = true;
             // gmNo has to print the note "--- kein Text ---", while gmYes below prints the text
             // that was entered.
             D.GrpBildMode = TGrpBildMode::gmNo;
             D.SchulspiegelAvailable = true;
             D.Schulspiegel.SizeTyp = TSizeTyp::stFix;
             D.Schulspiegel.Width = 200;
             D.Schulspiegel.Height = 300;
             D.Schulspiegel.Mode = TGrpBildMode::gmYes;
             D.Schulspiegel.Text = "Schulspiegeltext";
             D.SAWLayoutColorAvailable = true;
             D.SAWLayoutColor = 0x030201;
         },
         {"Gruppenbildtext:", "--- kein Text ---", QString::fromUtf8("Schul- und Kindergartenspiegel: Größe 200 mm x 300 mm"),
          "Schulspiegeltext", QString::fromUtf8("Schülerausweis Layout-Farbe:"), "1.2.3"},
         {}},
    };
    int n = 0;
    for (const Case& C : Cases) {
        // Each case starts from new data, so no setting of an earlier case can leak into a later
        // one.
        TOrderFormData D = Project(1, 1, false);
        C.Set(D);
        const QString Text = Save(TOrderForm(D), QStringLiteral("v%1.pdf").arg(n++));
        for (const QString& S : C.Present)
            EXPECT_TRUE(Text.contains(S)) << C.What << ": " << S.toStdString() << "\n" << Text.toStdString();
        for (const QString& S : C.Absent)
            EXPECT_FALSE(Text.contains(S)) << C.What << ": " << S.toStdString();
    }
}

TEST_F(OrderFormPdf, LongCellsAreCutAtTheirEnd)
{
    FX_REQUIRE_TOOL("pdftotext");
    TOrderFormData D = Project(1, 1, false);
    auto& P = D.Groups[0].Poses[0].Compilations[0].Products[0];
    // 62 different characters tell which end was cut: the start must be on the sheet and the
    // closing xyz must not.
    P.ProductText = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz");
    // W is a very wide letter, so the narrow column holds some of the 40, at least two, but fewer
    // than ten in a row.
    P.SurfaceText = QString(40, u'W');
    const QString Text = Save(TOrderForm(D));
    EXPECT_TRUE(Text.contains(QStringLiteral("ABCDEFGHIJ"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("xyz")));
    EXPECT_TRUE(Text.contains(QStringLiteral("WW")));
    EXPECT_FALSE(Text.contains(QString(10, u'W')));
}

// The sheet printed through a private CUPS scheduler: the queue Qt hands
// the job to, and the pages of the document that arrives in the spool.
TEST(OrderFormPrint, NamedQueueDefaultAndCancel)
{
    FxTest::CupsServer Cups;
    QString Why;
    // A machine on which no scheduler can be started skips the test with the reason and does not
    // fail it.
    if (!Cups.Start(Why))
        GTEST_SKIP() << Why.toStdString();
    // FxStandard is made the default queue, which the last case expects to be offered for a device
    // name that does not exist.
    ASSERT_TRUE(Cups.AddPdfQueue(QStringLiteral("FxStandard"), true, Why)) << Why.toStdString();
    ASSERT_TRUE(Cups.AddPdfQueue(QStringLiteral("FxBestellschein"), false, Why)) << Why.toStdString();
    const QDir Spool(QFileInfo(Cups.Socket()).path() + QStringLiteral("/spool"));
    // CUPS keeps the documents of its jobs in files that begin with d. Sorted by name, the newest
    // one is last.
    const auto Documents = [&] { return Spool.entryList({QStringLiteral("d*")}, QDir::Files, QDir::Name); };

    TOrderForm Form(Project(4, 8, false));
    // With a single page the page count compared at the end would prove little.
    ASSERT_GT(Form.PageCount(), 1);
    struct Case {
        QString Device;
        bool Accept;
        QString Queue;   // the printer the set-up is offered
    };
    const Case Cases[] = {
        {QStringLiteral("FxBestellschein"), false, QStringLiteral("FxBestellschein")},
        {QStringLiteral("FxBestellschein"), true, QStringLiteral("FxBestellschein")},
        {QStringLiteral("Gibt es nicht"), true, QStringLiteral("FxStandard")},
    };
    for (const Case& C : Cases) {
        const QStringList Before = Documents();
        QString Offered;
        // The callback plays the set-up dialog: it notes the printer it is given, and its answer
        // decides whether anything is printed. PrintToDevice has to return that same answer.
        Form.SetOnPrinterSetup([&](QPrinter& APrinter) {
            Offered = APrinter.printerName();
            return C.Accept;
        });
        EXPECT_EQ(Form.PrintToDevice(C.Device), C.Accept) << C.Device.toStdString();
        EXPECT_EQ(Offered, C.Queue);
        QStringList After = Documents();
        QElapsedTimer Waited;
        Waited.start();
        // The job reaches the spool some time after the call returns, so an accepted one is waited
        // for, up to 10 seconds.
        while (C.Accept && After.size() == Before.size() && Waited.elapsed() < 10000) {
            QThread::msleep(50);
            After = Documents();
        }
        if (!C.Accept) {
            EXPECT_EQ(After, Before) << "a cancelled set-up printed";
            continue;
        }
        ASSERT_EQ(After.size(), Before.size() + 1) << C.Device.toStdString();
        if (!FxTest::HaveTool(QStringLiteral("pdfinfo")))
            continue;
        QByteArray Info;
        ASSERT_EQ(FxTest::RunTool("pdfinfo", {Spool.filePath(After.last())}, &Info), 0);
        EXPECT_TRUE(QString::fromUtf8(Info).contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\n").arg(Form.PageCount()))))
            << Info.constData();
    }
}
