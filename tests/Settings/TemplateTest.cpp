// Order and export templates: the values of new templates, the default
// rule, the binary form byte by byte, the recorder check, the filters and
// the validity checks.
#include "Platform/PrinterDefaults.h"
#include "Settings/ExportTemplate.h"
#include "Settings/OrderTemplate.h"
#include "Settings/TemplateEnvironmentFixture.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>

using namespace QLib4Classes;
using namespace OrderTemplate;

namespace {

class TemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Done once for the suite, ahead of its first test, and not for each test.
        RegisterQLib4Classes();
        Template::RegisterClasses();
    }
};

QByteArray Bytes(TQLCustomObject& AObject)
{
    // The object is saved by itself, without the list it may belong to.
    TMemoryStream ms;
    AObject.Save(&ms);
    return ms.Bytes();
}

QByteArray Written(const std::function<void(TQLWriter&)>& AWrite)
{
    TMemoryStream ms;
    {
        // The writer buffers, so it is flushed and its scope closed before the stream's bytes are
        // taken.
        TQLWriter w(&ms);
        AWrite(w);
        w.FlushBuffer();
    }
    return ms.Bytes();
}

TEST_F(TemplateTest, NewTemplatesTakeTheEnvironmentsValues)
{
    // Has to exist before the templates, whose constructors take their folders from the current
    // environment. Without a recorder a new order template starts as omExtern with no device.
    TTestTemplateEnvironment env(false);
    TOrderTemplate o;
    EXPECT_EQ(o.Name(), QStringLiteral("Neue Bestell Vorlage"));
    EXPECT_EQ(o.Mode(), omExtern);
    EXPECT_EQ(o.InternDevice(), QString());
    EXPECT_EQ(o.ExternFolder(), env.DefaultCDOrderPath());
    EXPECT_EQ(o.PDFFolder(), env.DefaultPDFArchivPath());
    EXPECT_TRUE(o.PreviewEnabled());
    QString printer;
    // The expected values come from the same query on the machine at hand, so the test holds with
    // or without a printer.
    EXPECT_EQ(o.PrintEnabled(), Platform::CurrentPrinterName(printer));
    EXPECT_EQ(o.PrintDevice(), printer);
    // The setter adds the closing slash, and the comparisons in the other tests count on that too.
    o.SetExternFolder(QStringLiteral("/srv/brennen"));
    EXPECT_EQ(o.ExternFolder(), QStringLiteral("/srv/brennen/"));

    TExportTemplate e;
    EXPECT_EQ(e.Name(), QStringLiteral("Neue Export Vorlage"));
    EXPECT_EQ(e.OutputFolder(), env.DefaultExportPath());
    EXPECT_EQ(e.ExecuteParameter(), QStringLiteral("%Dateiname%"));
    EXPECT_EQ(e.SelectionMode(), smCurrent);
    EXPECT_EQ(e.ExecuteMode(), emNone);
    EXPECT_EQ(TTemplate().Name(), QStringLiteral("Neue Vorlage"));
}

TEST_F(TemplateTest, DefaultRule)
{
    TTestTemplateEnvironment env(false);
    TOrderTemplateList empty;
    // Asking an empty list for its default is not a plain read: it adds a template, flags it and
    // returns it.
    TOrderTemplate* d = empty.DefaultOrderTemplate();
    ASSERT_EQ(empty.Count(), 1);
    EXPECT_EQ(d, empty.GetOrderTemplate(0));
    EXPECT_EQ(d->Name(), QStringLiteral("Standard Export Vorlage"));
    EXPECT_TRUE(d->IsDefault());

    TExportTemplateList list;
    for (int i = 0; i < 3; ++i)
        list.Add();
    // None flagged: the first becomes the default.
    EXPECT_EQ(list.DefaultExportTemplate(), list.GetExportTemplate(0));
    // The query has also set the flag on the first entry, not merely returned it.
    EXPECT_TRUE(list.GetExportTemplate(0)->IsDefault());
    // Flagging one entry clears the flag of the one that had it, so through the setter a list has
    // at most one default.
    list.GetExportTemplate(2)->SetIsDefault(true);
    EXPECT_FALSE(list.GetExportTemplate(0)->IsDefault());
    EXPECT_EQ(list.DefaultExportTemplate(), list.GetExportTemplate(2));
    // Clearing the flag names no successor; the next query falls back to the first entry.
    list.GetExportTemplate(2)->SetIsDefault(false);
    EXPECT_EQ(list.DefaultExportTemplate(), list.GetExportTemplate(0));

    TExportTemplate loose;
    loose.SetIsDefault(true);   // not in a list: nothing happens
    EXPECT_FALSE(loose.IsDefault());

    // Two flagged, as a stored list may hold them: the first wins. The
    // stream is made from two that differ only in which one is flagged.
    TExportTemplateList two;
    // The setter cannot flag two entries, so the stream is put together from two saved ones. The
    // names are equally long, and only the flags differ between the two states.
    two.Add()->SetName(QStringLiteral("a"));
    two.Add()->SetName(QStringLiteral("b"));
    two.GetExportTemplate(0)->SetIsDefault(true);
    const QByteArray flaggedA = Bytes(two);
    two.GetExportTemplate(1)->SetIsDefault(true);
    const QByteArray flaggedB = Bytes(two);
    // The loop below indexes both arrays with one counter and needs equal lengths.
    ASSERT_EQ(flaggedA.size(), flaggedB.size());
    // In flaggedA the flag bytes are 1 for a and 0 for b, in flaggedB the other way round. Writing
    // 1 wherever the two differ flags both and leaves the other bytes alone.
    QByteArray flaggedBoth = flaggedA;
    for (int i = 0; i < flaggedA.size(); ++i)
        if (flaggedB[i] != flaggedA[i])
            flaggedBoth[i] = '\x01';
    TExportTemplateList both;
    TMemoryStream ms(flaggedBoth);
    both.Load(&ms);
    ASSERT_EQ(both.Count(), 2);
    // Loading keeps both flags as stored; the choice between them is made only when the default is
    // asked for.
    EXPECT_TRUE(both.GetExportTemplate(0)->IsDefault());
    EXPECT_TRUE(both.GetExportTemplate(1)->IsDefault());
    EXPECT_EQ(both.DefaultExportTemplate()->Name(), QStringLiteral("a"));
}

TEST_F(TemplateTest, BinaryFormFollowsTheBaseWithTheFieldsInOrder)
{
    TTestTemplateEnvironment env(false);
    TExportTemplateList list;
    auto* e = static_cast<TExportTemplate*>(list.Add());
    // Each field gets a value that can be told from its neighbours', such as four different filter
    // texts and true followed by false, so two swapped fields would show in the bytes.
    e->SetName(QStringLiteral("Klassen äöü"));
    e->SetIsDefault(true);
    e->SetSelectionMode(smFilter);
    e->SetGroupFilterInclude(QStringLiteral("gi"));
    e->SetGroupFilterExclude(QStringLiteral("ge"));
    e->SetPoseFilterInclude(QStringLiteral("pi"));
    e->SetPoseFilterExclude(QStringLiteral("pe"));
    e->SetPrepareCorrection(true);
    e->SetPrepareClipping(false);
    e->SetOutputFolder(QStringLiteral("/aus"));
    e->SetExecuteMode(emPostAll);
    e->SetExecuteCommand(QStringLiteral("/bin/x"));
    e->SetExecuteParameter(QStringLiteral("-a %Dateiname%"));

    // A bare node with the same name yields the part of the form that comes from the base class.
    // The test then spells out only what the template classes append.
    TQLCustomNode plain;
    plain.SetName(e->Name());
    const QByteArray base = Bytes(plain);
    // The first boolean is the default flag, true here and false for the order template below.
    // After the second 1 come the export fields, in the order in which they were set above.
    const QByteArray tail = Written([](TQLWriter& w) {
        w.WriteByte(1);
        w.WriteBoolean(true);
        w.WriteByte(1);
        w.WriteByte(smFilter);
        for (const char* s : {"gi", "ge", "pi", "pe"})
            w.WriteString(QString::fromLatin1(s));
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        // Set as /aus and stored with the slash that the setter added.
        w.WriteString(QStringLiteral("/aus/"));
        w.WriteByte(emPostAll);
        w.WriteString(QStringLiteral("/bin/x"));
        w.WriteString(QStringLiteral("-a %Dateiname%"));
    });
    EXPECT_EQ(Bytes(*e), base + tail);

    TOrderTemplateList olist;
    auto* o = static_cast<TOrderTemplate*>(olist.Add());
    // The fields are set one by one because the constructor's values depend on the environment and
    // on the machine's printer.
    o->SetName(QStringLiteral("CD"));
    o->SetMode(omExtern);
    o->SetInternDevice(QString());
    o->SetInternSpeed(0);
    o->SetExternFolder(QStringLiteral("/cd"));
    o->SetExternExecute(true);
    o->SetExternCommand(QStringLiteral("/bin/brenner"));
    o->SetExternParameter(QStringLiteral("%Ordner%"));
    o->SetPrintEnabled(true);
    o->SetPrintDevice(QStringLiteral("PDF"));
    o->SetPDFEnabled(true);
    o->SetPDFFolder(QStringLiteral("/pdf"));
    o->SetPreviewEnabled(false);
    // The node is used again under the new name. The bytes in base were taken before and still
    // belong to the export template.
    plain.SetName(QStringLiteral("CD"));
    const QByteArray otail = Written([](TQLWriter& w) {
        w.WriteByte(1);
        w.WriteBoolean(false);
        w.WriteByte(1);
        w.WriteByte(omExtern);
        w.WriteString(QString());
        // The speed is written as a Longint, unlike the mode, which takes a single byte.
        w.WriteLongint(0);
        w.WriteString(QStringLiteral("/cd/"));
        w.WriteBoolean(true);
        w.WriteString(QStringLiteral("/bin/brenner"));
        w.WriteString(QStringLiteral("%Ordner%"));
        w.WriteBoolean(true);
        w.WriteString(QStringLiteral("PDF"));
        w.WriteBoolean(true);
        w.WriteString(QStringLiteral("/pdf/"));
        w.WriteBoolean(false);
    });
    EXPECT_EQ(Bytes(*o), Bytes(plain) + otail);

    // The copy the application makes goes through this form; reading
    // removes what the list held.
    TExportTemplateList copy;
    copy.Add();
    copy.Add();
    copy.Load(&list);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(Bytes(*copy.GetExportTemplate(0)), base + tail);
    TOrderTemplateList ocopy;
    // The order template was saved as omExtern with no device and speed 0, which is what reading
    // without a recorder would set anyway. So the recorder check leaves the bytes equal.
    ocopy.Load(&olist);
    ASSERT_EQ(ocopy.Count(), 1);
    EXPECT_EQ(Bytes(*ocopy.GetOrderTemplate(0)), Bytes(plain) + otail);
}

TEST_F(TemplateTest, BrokenBinaryFormRaises)
{
    TTestTemplateEnvironment env(false);
    TOrderTemplateList list;
    list.Add();
    QByteArray bytes = Bytes(list);
    // The stream now ends before the list is complete. Load has to raise and must not return with
    // what it has read so far.
    bytes.chop(3);
    TMemoryStream ms(bytes);
    TOrderTemplateList back;
    EXPECT_THROW(back.Load(&ms), Exception);
}

TEST_F(TemplateTest, RecorderCheckAfterEveryRead)
{
    // Declared outside the inner block, so its templates still hold their recorder settings when
    // that recorder is gone.
    TOrderTemplateList list;
    {
        TTestTemplateEnvironment withRecorder(true);
        const QString first = withRecorder.IMAPIHandler()->GetRecorder(0)->Name();
        ASSERT_FALSE(first.isEmpty());
        // With a recorder present a new template starts as omIntern and takes the first device.
        auto* fresh = static_cast<TOrderTemplate*>(list.Add());
        EXPECT_EQ(fresh->Mode(), omIntern);
        EXPECT_EQ(fresh->InternDevice(), first);

        auto* gone = static_cast<TOrderTemplate*>(list.Add());
        // The setter accepts a name that no recorder has; the check comes when the template is
        // read, not when it is set.
        gone->SetInternDevice(QStringLiteral("Alter Brenner"));
        gone->SetInternSpeed(8);
        auto* cased = static_cast<TOrderTemplate*>(list.Add());
        cased->SetInternDevice(first.toLower());

        // The copy is made by saving and loading, and that load runs the check while the recorder
        // is there. A replaced device keeps its speed of 8, and a name that differs only in case
        // keeps its own spelling.
        TOrderTemplateList copy;
        copy.Load(&list);
        EXPECT_EQ(copy.GetOrderTemplate(1)->InternDevice(), first);   // vanished: the first recorder
        EXPECT_EQ(copy.GetOrderTemplate(1)->InternSpeed(), 8);
        EXPECT_EQ(copy.GetOrderTemplate(2)->InternDevice(), first.toLower());   // found, case ignored
        EXPECT_TRUE(copy.GetOrderTemplate(0)->IsValid());
    }
    // Created after the inner block has ended, so that the block's environment has already been
    // taken out again.
    TTestTemplateEnvironment none(false);
    TOrderTemplateList copy;
    copy.Load(&list);
    // Without a recorder the check turns each entry into omExtern and clears device and speed,
    // even the 8 that survived the first copy.
    for (int i = 0; i < copy.Count(); ++i) {
        EXPECT_EQ(copy.GetOrderTemplate(i)->Mode(), omExtern);
        EXPECT_EQ(copy.GetOrderTemplate(i)->InternDevice(), QString());
        EXPECT_EQ(copy.GetOrderTemplate(i)->InternSpeed(), 0);
    }
    // Intern without a recorder is invalid, without any message.
    list.GetOrderTemplate(0)->SetMode(omIntern);
    EXPECT_FALSE(list.GetOrderTemplate(0)->IsValid());
    EXPECT_EQ(list.GetOrderTemplate(0)->ErrorMsg(), QString());
}

TEST_F(TemplateTest, OrderTemplateValidity)
{
    TTestTemplateEnvironment env(false);
    TOrderTemplate o;
    o.SetMode(omExtern);
    EXPECT_FALSE(o.IsValid());   // the default folder does not exist yet
    // The template is not touched between the two checks: IsValid looks at the disk on each call
    // and keeps no earlier result.
    ASSERT_TRUE(QDir().mkpath(env.DefaultCDOrderPath()));
    EXPECT_TRUE(o.IsValid());
    // With the folder in place, a command that names a missing file is enough to make the template
    // invalid.
    o.SetExternCommand(env.Base() + QStringLiteral("fehlt.sh"));
    EXPECT_FALSE(o.IsValid());
    o.SetExternCommand(QStringLiteral("/bin/sh"));
    EXPECT_TRUE(o.IsValid());
    // After a successful check no text of the earlier failures is left.
    EXPECT_EQ(o.ErrorMsg(), QString());
}

TEST_F(TemplateTest, ExportTemplateValidityCollectsEveryText)
{
    TTestTemplateEnvironment env(false);
    TExportTemplate e;
    // Three separate faults: a missing folder, filter mode with both include filters empty, and a
    // command file that does not exist.
    e.SetOutputFolder(env.Base() + QStringLiteral("fehlt"));
    e.SetSelectionMode(smFilter);
    e.SetExecuteMode(emPre);
    e.SetExecuteCommand(env.Base() + QStringLiteral("kein.sh"));
    EXPECT_FALSE(e.IsValid());
    // The check does not stop at the first fault. The texts follow one another in a fixed order,
    // folder, filter, command, with no separator, and the folder appears with its added slash.
    EXPECT_EQ(e.ErrorMsg(),
              QStringLiteral("Das Ausgabe Verzeichnis \"%1fehlt/\" existiert nicht.").arg(env.Base())
                  + QStringLiteral("Mindestens einer der Einschließen Filter muß einen Wert enthalten.")
                  + QStringLiteral("Die Datei \"%1kein.sh\" existiert nicht.").arg(env.Base()));

    // The root folder exists, so only the root text is expected, and nothing of the previous
    // message may remain. One filled include filter, here the pose's, satisfies the filter check.
    e.SetOutputFolder(QStringLiteral("/"));
    e.SetPoseFilterInclude(QStringLiteral("Portrait"));
    e.SetExecuteCommand(QStringLiteral("/bin/sh"));
    EXPECT_FALSE(e.IsValid());
    EXPECT_EQ(e.ErrorMsg(), QStringLiteral("Ein Laufwerk kann nicht als Ausgabe Verzeichnis \"/\" verwendet werden."));

    // A drive root of an older Windows file: missing here, and a root.
    e.SetOutputFolder(QStringLiteral("C:/"));
    EXPECT_FALSE(e.IsValid());
    EXPECT_EQ(e.ErrorMsg(),
              QStringLiteral("Das Ausgabe Verzeichnis \"C:/\" existiert nicht."
                             "Ein Laufwerk kann nicht als Ausgabe Verzeichnis \"C:/\" verwendet werden."));

    ASSERT_TRUE(QDir().mkpath(env.DefaultExportPath()));
    e.SetOutputFolder(env.DefaultExportPath());
    EXPECT_TRUE(e.IsValid());
    EXPECT_EQ(e.ErrorMsg(), QString());
    // An ordinary folder is not a root, even with a closing slash.
    EXPECT_FALSE(ExportTemplate::IsFileSystemRoot(env.DefaultExportPath()));
    EXPECT_TRUE(ExportTemplate::IsFileSystemRoot(QStringLiteral("/proc/")));   // a mount root
}

TEST_F(TemplateTest, CheckFilter)
{
    TTestTemplateEnvironment env(false);
    struct Case {
        const char* GroupInclude;
        const char* GroupExclude;
        const char* PoseInclude;
        const char* PoseExclude;
        const char* Group;
        const char* Pose;
        bool Expected;
    };
    // A filter is split at the semicolons, its items are trimmed, and an item matches when it
    // occurs anywhere in the name, whatever the case. Thus "lehrer;  hort " gives lehrer and hort,
    // and Kinderhort is excluded through hort. An include filter of just ";" is not empty but has
    // no item that could match, so it lets nothing through, while the same as an exclude filter
    // blocks nothing.
    const Case cases[] = {
        {"klasse; Gruppe", "", "", "", "4a Klasse", "Portrait", true},
        {"klasse; Gruppe", "", "", "", "Lehrer", "Portrait", false},
        {"klasse; Gruppe", "", "", "", "Gruppe Sonne", "Portrait", true},
        {"", "", "", "", "4a Klasse", "", false},          // empty pose
        {"", "", "", "", "", "Portrait", false},           // empty group
        {"", "", "", "", "Lehrer", "Portrait", true},      // no filter at all
        {"", "lehrer;  hort ", "", "", "Lehrer", "Portrait", false},
        {"", "lehrer;  hort ", "", "", "Kinderhort", "Portrait", false},
        {"", "lehrer;  hort ", "", "", "4a", "Portrait", true},
        {"", "", "port", "", "4a", "Portrait", true},
        {"", "", "port", "", "4a", "Gruppenbild", false},
        {"", "", "", "GRUPPEN", "4a", "Gruppenbild", false},
        {"", "", "", "GRUPPEN", "4a", "Portrait", true},
        {";", "", "", "", "4a Klasse", "Portrait", false},  // empty items match nothing
        {"", " ; ", "", "", "4a Klasse", "Portrait", true},
        {"ä", "", "", "", "KLASSE Ä", "Portrait", true},    // upper case of the locale
    };
    for (const Case& c : cases) {
        // SelectionMode stays at its default smCurrent; CheckFilter goes by the four filter texts
        // alone.
        TExportTemplate e;
        e.SetGroupFilterInclude(QString::fromUtf8(c.GroupInclude));
        e.SetGroupFilterExclude(QString::fromUtf8(c.GroupExclude));
        e.SetPoseFilterInclude(QString::fromUtf8(c.PoseInclude));
        e.SetPoseFilterExclude(QString::fromUtf8(c.PoseExclude));
        // The message repeats the row, since the cases have no names of their own.
        EXPECT_EQ(e.CheckFilter(QString::fromUtf8(c.Group), QString::fromUtf8(c.Pose)), c.Expected)
            << c.GroupInclude << "|" << c.GroupExclude << "|" << c.PoseInclude << "|" << c.PoseExclude << " on "
            << c.Group << "/" << c.Pose;
    }
}

}   // namespace
