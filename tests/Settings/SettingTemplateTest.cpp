// The two template settings files: what is written, in which order, and
// how a file is read back, including the reads that fail.
#include "Settings/SettingExportTemplate.h"
#include "Settings/SettingOrderTemplate.h"
#include "Settings/TemplateEnvironmentFixture.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace OrderTemplate;

namespace {

// A minimal application for the tests. The program name Fotavex is the same text that the settings
// created by hand are given and that appears in the file names, so registered and hand-made
// settings meet in the same files.
class TTestAppl : public TQLApplication {
public:
    TTestAppl()
    {
        SetCompanyName(QStringLiteral("Kolvar"));
        SetProgramName(QStringLiteral("Fotavex"));
        SetVersionName(QStringLiteral("2.0"));
    }

protected:
    QString GetApplicationID() const override { return QStringLiteral("{TEST-TEMPLATES}"); }
};

// A file that cannot be opened gives empty data. A missing file therefore shows up as a difference
// in the comparison and not as an error of its own.
QByteArray ReadAll(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file with the attributes of every start tag in name order. Qt's DOM
// writes attributes in the order of its hash, which changes from run to
// run; everything else must match byte for byte.
std::string AttributesSorted(const QByteArray& AXml)
{
    // Group 1 is the tag name, group 2 the run of attributes and group 3 the optional slash of an
    // empty element. Tags without attributes and closing tags do not match and are copied as they
    // are. A value may hold a ">", as in "&lt;Süd>", because the pattern runs to the closing
    // quote.
    static const QRegularExpression tag(QStringLiteral("<([A-Za-z_][\\w.-]*)((?:\\s+[\\w.:-]+=\"[^\"]*\")+)(\\s*/?)>"));
    // Splits group 2 into single attributes. It uses the same form as the inner part of the tag
    // pattern, and the two have to change together, or attributes would be lost from the
    // comparison.
    static const QRegularExpression attr(QStringLiteral("\\s+[\\w.:-]+=\"[^\"]*\""));
    const QString text = QString::fromUtf8(AXml);
    QString out;
    // End of the part of the text that has already been copied to the output.
    qsizetype last = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text between two matches is taken over unchanged, including line breaks and
        // indentation, so differences there still fail the comparison.
        out += text.mid(last, m.capturedStart() - last);
        QStringList attrs;
        for (auto a = attr.globalMatch(m.captured(2)); a.hasNext();)
            attrs << a.next().captured(0).trimmed();
        // Name, Default and Mode become Default="true" Mode="Extern" Name="...", whatever order
        // they had in the file.
        attrs.sort();
        // The attributes are joined with one blank, and group 3 keeps an empty element such as
        // <Preview .../> closed.
        out += u'<' + m.captured(1) + u' ' + attrs.join(u' ') + m.captured(3) + u'>';
        last = m.capturedEnd();
    }
    // The rest after the last match. Without any match, last is still 0 and this is the whole
    // text.
    out += text.mid(last);
    return out.toStdString();
}

// Creates the folder first, because the tests write before anything has been saved there. The
// ASSERT leaves just this function, not the calling test; the file is closed when f goes out of
// scope.
void WriteAll(const QString& AFile, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}

// Every test gets its own application below a temporary folder, saves or writes a template file
// there and reads it with the real settings classes. The expected files are spelled out in full,
// so element order, indentation and escaping are checked along with the values.
class SettingTemplateTest : public ::testing::Test {
protected:
    // The classes are registered once for the whole suite, before the first test creates a
    // template list.
    static void SetUpTestSuite()
    {
        QLib4Classes::RegisterQLib4Classes();
        Template::RegisterClasses();
    }
    void SetUp() override
    {
        // Without a valid temporary folder the rest makes no sense, so SetUp stops here.
        ASSERT_TRUE(FRoot.isValid());
        // Has to come before the application and the path query below, so that the data folder
        // lies in the temporary folder and not in that of a real installation.
        qputenv("FOTAVEX_ROOT", FRoot.path().toUtf8());
        Appl = std::make_unique<TTestAppl>();
        Folder = Appl->GetSpecialPath(ftApplDataCommon) + QStringLiteral("UserData/");
    }
    // The application goes first, while the variable still points to the test folder; after that
    // the variable is removed, so it does not leak into other tests.
    void TearDown() override
    {
        Appl.reset();
        qunsetenv("FOTAVEX_ROOT");
    }
    // An independent parser has to accept the file as well. With --noout it prints no document,
    // and its error text is shown if the exit code is not 0.
    void ExpectXmllintAccepts(const QString& AFile)
    {
        QByteArray err;
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), AFile}, nullptr, &err), 0)
            << err.constData();
    }

    // Members are destroyed in reverse order, so the temporary folder is removed last, after
    // everything that may use files in it.
    QTemporaryDir FRoot;
    TTestTemplateEnvironment Env{false};
    std::unique_ptr<TTestAppl> Appl;
    QString Folder;
};

TEST_F(SettingTemplateTest, OrderTemplatesWriteTheTreeInDocumentOrder)
{
    FX_REQUIRE_TOOL("xmllint");
    // The registered setting is reached through a plain pointer and is not deleted here.
    auto* s = Appl->RegisterSetting<TSettingOrderTemplate>(Appl->StartupError());
    EXPECT_EQ(s->Mode(), smReadWrite);
    EXPECT_EQ(s->ExecuteMode(), semPostUpdate);
    EXPECT_FALSE(s->MustExist());
    // Since the file need not exist, this start without one is normal and gives no error.
    s->Initialize(semPostUpdate);   // no file: an empty list
    EXPECT_EQ(s->OrderTemplateList()->Count(), 0);

    TOrderTemplateList* list = s->OrderTemplateList();
    // Add returns a more general type, so the cast is needed to reach the setters of the order
    // template.
    auto* a = static_cast<TOrderTemplate*>(list->Add());
    // The name holds the characters that matter in an attribute. On writing, "<", "&" and the
    // quotes are escaped, while ">" may stay as it is.
    a->SetName(QStringLiteral("Brenner <Süd> & \"Nord\""));
    a->SetMode(omExtern);
    // Set without a slash at the end; the file shows /srv/cd/ and likewise /srv/pdf/.
    a->SetExternFolder(QStringLiteral("/srv/cd"));
    a->SetExternExecute(true);
    a->SetExternCommand(QStringLiteral("/usr/bin/brenner"));
    a->SetExternParameter(QStringLiteral("--dir \"%Ordner%\""));
    a->SetPrintEnabled(true);
    a->SetPrintDevice(QStringLiteral("Büro"));
    a->SetPDFEnabled(true);
    a->SetPDFFolder(QStringLiteral("/srv/pdf"));
    a->SetPreviewEnabled(false);
    a->SetIsDefault(true);
    // Mode, preview and default flag are not set here, so the expected text shows what a new
    // template has: Extern, preview on and not the default.
    auto* b = static_cast<TOrderTemplate*>(list->Add());
    b->SetName(QStringLiteral("Zweite"));
    b->SetInternSpeed(16);
    b->SetExternFolder(QString());
    b->SetPrintEnabled(false);
    b->SetPrintDevice(QString());
    b->SetPDFFolder(QString());
    s->Save();

    const QString file = Folder + QStringLiteral("Settings.Fotavex.OrderTemplateList.xml");
    // Both templates have the speed 0 in this text; the speed of the second is put in below. Empty
    // values are written as empty elements and not left out, so each template has the same
    // structure.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<OrderTemplateList>\n"
        "  <OrderTemplate Name=\"Brenner &lt;Süd> &amp; &quot;Nord&quot;\" Default=\"true\" Mode=\"Extern\">\n"
        "    <Intern>\n"
        "      <Device/>\n"
        "      <Speed>0</Speed>\n"
        "    </Intern>\n"
        "    <Extern>\n"
        "      <Folder>/srv/cd/</Folder>\n"
        "      <Execute Enabled=\"true\">\n"
        "        <Command>/usr/bin/brenner</Command>\n"
        "        <Parameter>--dir \"%Ordner%\"</Parameter>\n"
        "      </Execute>\n"
        "    </Extern>\n"
        "    <Print>\n"
        "      <Printer Enabled=\"true\">\n"
        "        <Device>Büro</Device>\n"
        "      </Printer>\n"
        "      <PDF_Export Enabled=\"true\">\n"
        "        <Folder>/srv/pdf/</Folder>\n"
        "      </PDF_Export>\n"
        "      <Preview Enabled=\"false\"/>\n"
        "    </Print>\n"
        "  </OrderTemplate>\n"
        "  <OrderTemplate Name=\"Zweite\" Default=\"false\" Mode=\"Extern\">\n"
        "    <Intern>\n"
        "      <Device/>\n"
        "      <Speed>0</Speed>\n"
        "    </Intern>\n"
        "    <Extern>\n"
        "      <Folder/>\n"
        "      <Execute Enabled=\"false\">\n"
        "        <Command/>\n"
        "        <Parameter/>\n"
        "      </Execute>\n"
        "    </Extern>\n"
        "    <Print>\n"
        "      <Printer Enabled=\"false\">\n"
        "        <Device/>\n"
        "      </Printer>\n"
        "      <PDF_Export Enabled=\"false\">\n"
        "        <Folder/>\n"
        "      </PDF_Export>\n"
        "      <Preview Enabled=\"true\"/>\n"
        "    </Print>\n"
        "  </OrderTemplate>\n"
        "</OrderTemplateList>\n";
    // The recorder check runs on reading only: the second's speed is written as set.
    QByteArray want = expected;
    // The search text includes the empty Folder, which just the second template has. The first one
    // has /srv/cd/ there and keeps its 0, which a replacement of the Speed line alone would not
    // ensure.
    want.replace("<Speed>0</Speed>\n    </Intern>\n    <Extern>\n      <Folder/>",
                 "<Speed>16</Speed>\n    </Intern>\n    <Extern>\n      <Folder/>");
    // Both sides go through the same sorting, so the order of attributes in the expected text does
    // not matter.
    EXPECT_EQ(AttributesSorted(ReadAll(file)), AttributesSorted(want));
    ExpectXmllintAccepts(file);

    // Read back: same values; without recorders the speed is reset.
    TSettingOrderTemplate back(QStringLiteral("Fotavex"), nullptr);
    // This setting is created by hand and not registered, so it needs its owner before Initialize.
    back.SetOwner(Appl->SettingsHandler());
    back.Initialize(semPostUpdate);
    // An ASSERT, because the lines below access both templates by index.
    ASSERT_EQ(back.OrderTemplateList()->Count(), 2);
    TOrderTemplate* r = back.OrderTemplateList()->GetOrderTemplate(0);
    // Comparing with the name that was set shows that the escaped characters come back as they
    // were.
    EXPECT_EQ(r->Name(), a->Name());
    EXPECT_TRUE(r->IsDefault());
    EXPECT_EQ(r->ExternParameter(), a->ExternParameter());
    EXPECT_EQ(r->PrintDevice(), QStringLiteral("Büro"));
    EXPECT_FALSE(r->PreviewEnabled());
    EXPECT_EQ(back.OrderTemplateList()->GetOrderTemplate(1)->InternSpeed(), 0);
}

TEST_F(SettingTemplateTest, OrderTemplateReadingKeepsDefaultsOfFailedValues)
{
    // The additional part .alt checks that a file is found by pattern, and below that saving goes
    // back to that same file.
    const QString file = Folder + QStringLiteral("Settings.Fotavex.OrderTemplateList.alt.xml");
    // The first template lacks Default, has a word as speed and an invalid switch, and has no
    // Preview. The second has no name, an unknown mode and no content at all. Neither may prevent
    // the other from being read.
    WriteAll(file,
             "<?xml version=\"1.0\"?>\n"
             "<OrderTemplateList Version=\"9\">\n"
             "  <OrderTemplate Name=\"Ohne Default\" Mode=\"extern\">\n"
             "    <Intern><Device>X</Device><Speed>schnell</Speed></Intern>\n"
             "    <Extern><Folder>/cd</Folder><Execute Enabled=\"ja\"><Command>/bin/b</Command></Execute></Extern>\n"
             "    <Print><Printer Enabled=\"1\"><Device>P</Device></Printer></Print>\n"
             "  </OrderTemplate>\n"
             "  <OrderTemplate Default=\"TRUE\" Mode=\"Irgendwas\"/>\n"
             "</OrderTemplateList>\n");
    auto* s = Appl->RegisterSetting<TSettingOrderTemplate>(Appl->StartupError());
    s->Initialize(semPostUpdate);
    EXPECT_EQ(s->FileName(), file);
    ASSERT_EQ(s->OrderTemplateList()->Count(), 2);
    TOrderTemplate* a = s->OrderTemplateList()->GetOrderTemplate(0);
    EXPECT_EQ(a->Name(), QStringLiteral("Ohne Default"));
    EXPECT_FALSE(a->IsDefault());
    EXPECT_EQ(a->Mode(), omExtern);
    // "schnell" is no number, and the speed keeps its 0.
    EXPECT_EQ(a->InternSpeed(), 0);
    // The slash at the end is also added to a folder that comes from a file.
    EXPECT_EQ(a->ExternFolder(), QStringLiteral("/cd/"));
    // "ja" is not a valid switch, so execution stays off. The command inside the same element is
    // still read.
    EXPECT_FALSE(a->ExternExecute());
    EXPECT_EQ(a->ExternCommand(), QStringLiteral("/bin/b"));
    EXPECT_TRUE(a->PrintEnabled());
    EXPECT_EQ(a->PrintDevice(), QStringLiteral("P"));
    EXPECT_TRUE(a->PreviewEnabled());   // missing: the new template's value
    TOrderTemplate* b = s->OrderTemplateList()->GetOrderTemplate(1);
    EXPECT_EQ(b->Name(), QString());
    EXPECT_TRUE(b->IsDefault());
    // An unknown mode reads as the first value; without recorders the
    // check then makes it external.
    EXPECT_EQ(Template::EnumValue(OrderModeTexts(), QStringLiteral("Irgendwas")), omIntern);
    // Mode texts match without case, which is why "extern" in the first template works too.
    EXPECT_EQ(Template::EnumValue(OrderModeTexts(), QStringLiteral("EXTERN")), omExtern);
    EXPECT_EQ(b->Mode(), omExtern);
    // None of the failed values is reported as an error, unlike with the export templates below.
    EXPECT_EQ(Appl->StartupError()->Count(), 0);

    // Saved into the file that was found.
    s->Save();
    EXPECT_TRUE(ReadAll(file).contains("Name=\"Ohne Default\""));
    // Had Save used the standard name, there would now be two files for the same list.
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("Settings.Fotavex.OrderTemplateList.xml")));
}

TEST_F(SettingTemplateTest, ExportTemplatesRoundTripInDocumentOrder)
{
    FX_REQUIRE_TOOL("xmllint");
    auto* s = Appl->RegisterSetting<TSettingExportTemplate>(Appl->StartupError());
    s->Initialize(semPostUpdate);
    auto* e = static_cast<TExportTemplate*>(s->ExportTemplateList()->Add());
    e->SetName(QStringLiteral("Klassen"));
    // Selection mode and execute mode are written as texts without their prefix: smFilter as
    // Filter and emPostFirst as PostFirst.
    e->SetSelectionMode(smFilter);
    // The filter is one text; the semicolon and the blank after it are written and read back
    // without change.
    e->SetGroupFilterInclude(QStringLiteral("klasse; Gruppe"));
    e->SetPoseFilterExclude(QStringLiteral("Lehrer"));
    e->SetPrepareCorrection(true);
    e->SetOutputFolder(QStringLiteral("/export"));
    e->SetExecuteMode(emPostFirst);
    e->SetExecuteCommand(QStringLiteral("/usr/bin/gimp"));
    e->SetIsDefault(true);
    s->Save();
    const QString file = Folder + QStringLiteral("Settings.Fotavex.ExportTemplateList.xml");
    // Clipping and Parameter were not set, so they show the values of a new template: false and
    // %Dateiname%. The filters that were not set appear as empty elements.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ExportTemplateList>\n"
        "  <ExportTemplate Name=\"Klassen\" Default=\"true\">\n"
        "    <Selection>\n"
        "      <Mode>Filter</Mode>\n"
        "      <Group>\n"
        "        <Include>klasse; Gruppe</Include>\n"
        "        <Exclude/>\n"
        "      </Group>\n"
        "      <Pose>\n"
        "        <Include/>\n"
        "        <Exclude>Lehrer</Exclude>\n"
        "      </Pose>\n"
        "    </Selection>\n"
        "    <Prepare>\n"
        "      <Correction>true</Correction>\n"
        "      <Clipping>false</Clipping>\n"
        "    </Prepare>\n"
        "    <OutputFolder>/export/</OutputFolder>\n"
        "    <Execute>\n"
        "      <Mode>PostFirst</Mode>\n"
        "      <Command>/usr/bin/gimp</Command>\n"
        "      <Parameter>%Dateiname%</Parameter>\n"
        "    </Execute>\n"
        "  </ExportTemplate>\n"
        "</ExportTemplateList>\n";
    EXPECT_EQ(AttributesSorted(ReadAll(file)), AttributesSorted(expected));
    ExpectXmllintAccepts(file);

    // A second object reads the file, so the values below come from disk and not from the list
    // that was saved.
    TSettingExportTemplate back(QStringLiteral("Fotavex"), nullptr);
    back.SetOwner(Appl->SettingsHandler());
    back.Initialize(semPostUpdate);
    ASSERT_EQ(back.ExportTemplateList()->Count(), 1);
    TExportTemplate* r = back.ExportTemplateList()->GetExportTemplate(0);
    EXPECT_TRUE(r->IsDefault());
    EXPECT_EQ(r->SelectionMode(), smFilter);
    EXPECT_EQ(r->GroupFilterInclude(), QStringLiteral("klasse; Gruppe"));
    EXPECT_EQ(r->PoseFilterExclude(), QStringLiteral("Lehrer"));
    EXPECT_TRUE(r->PrepareCorrection());
    EXPECT_FALSE(r->PrepareClipping());
    EXPECT_EQ(r->ExecuteMode(), emPostFirst);
    // The default parameter is now an ordinary value in the file and comes back as such.
    EXPECT_EQ(r->ExecuteParameter(), QStringLiteral("%Dateiname%"));
}

TEST_F(SettingTemplateTest, AFailedExportReadStopsAndTheFileStaysAsItIs)
{
    const QString file = Folder + QStringLiteral("Settings.Fotavex.ExportTemplateList.xml");
    // Eins is complete and has its modes in unusual case. Zwei lacks Correction, which is where
    // reading fails. Drei is valid but comes after the failure.
    const QByteArray original =
        "<?xml version=\"1.0\"?>\n"
        "<ExportTemplateList>\n"
        " <ExportTemplate Name=\"Eins\" Default=\"false\"><Selection><Mode>marked</Mode></Selection>"
        "<Prepare><Correction>true</Correction><Clipping>false</Clipping></Prepare>"
        "<OutputFolder>/a</OutputFolder><Execute><Mode>EACHTIME</Mode><Command>/x</Command><Parameter>p</Parameter>"
        "</Execute></ExportTemplate>\n"
        " <ExportTemplate Name=\"Zwei\" Default=\"true\"><Selection><Mode>Current</Mode></Selection>"
        "<Prepare><Clipping>true</Clipping></Prepare></ExportTemplate>\n"
        " <ExportTemplate Name=\"Drei\" Default=\"false\"><Prepare><Correction>false</Correction>"
        "<Clipping>false</Clipping></Prepare></ExportTemplate>\n"
        "</ExportTemplateList>\n";
    WriteAll(file, original);
    auto* s = Appl->RegisterSetting<TSettingExportTemplate>(Appl->StartupError());
    s->Initialize(semPostUpdate);
    TExportTemplateList* list = s->ExportTemplateList();
    // Eins and the partly read Zwei are in the list; Drei was never reached. An order template
    // with bad values does not stop the reading in this way.
    ASSERT_EQ(list->Count(), 2);
    // The modes "marked" and "EACHTIME" match in spite of their case.
    EXPECT_EQ(list->GetExportTemplate(0)->SelectionMode(), smMarked);
    EXPECT_EQ(list->GetExportTemplate(0)->ExecuteMode(), emEachTime);
    EXPECT_TRUE(list->GetExportTemplate(0)->PrepareCorrection());
    // Name and default flag of Zwei were set before the failure and stay.
    EXPECT_EQ(list->GetExportTemplate(1)->Name(), QStringLiteral("Zwei"));
    EXPECT_TRUE(list->GetExportTemplate(1)->IsDefault());
    EXPECT_FALSE(list->GetExportTemplate(1)->PrepareClipping());   // not reached
    EXPECT_EQ(Appl->StartupError()->Count(), 1);   // the failure, logged by the settings mechanism
    ASSERT_EQ(Appl->StartupWarning()->Count(), 1);
    // The warning has to name the file, so that the user can find and repair it.
    EXPECT_TRUE(Appl->StartupWarning()->GetMessage(0).contains(file));

    // Saving what was read is no loss and passes quietly; a change is
    // refused aloud, naming the file, and the end of the program logs it.
    // Neither writes over the file.
    EXPECT_NO_THROW(s->Save());
    // The list now differs from what was read. This change alone turns the quiet Save above into a
    // refusal.
    list->GetExportTemplate(0)->SetName(QStringLiteral("geändert"));
    try {
        s->Save();
        // Reached if Save does not throw. It records the failure and lets the test go on to the
        // check of the file.
        ADD_FAILURE() << "the changed list was dropped without a word";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Export Vorlagen können nicht gespeichert werden"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(file));
    }
    // The change is still unsaved at this point, so the end adds a second error to the one from
    // reading, again without touching the file.
    Appl->SettingsHandler()->Finalize();
    EXPECT_EQ(Appl->StartupError()->Count(), 2);
    // Compared byte for byte and without sorting, since the file must not have been written at
    // all. Saving the two templates in memory would have lost Drei.
    EXPECT_EQ(ReadAll(file), original);
}

}   // namespace
