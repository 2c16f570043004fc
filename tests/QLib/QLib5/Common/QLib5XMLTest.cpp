/*
 * Checks how XML documents are parsed, edited, decoded and written. The tests feed text, streams
 * or files to a TQLxmlDocument, or build a tree by hand, and then look at the elements below
 * RootElement(); several write the result and read it back. Failures are compared by message:
 * MessageOf runs an action and returns the text of its exception. The last three tests exchange
 * files with xmllint and Python's ElementTree, so that reader and writer are also measured against
 * other programs.
 */
#include "QLib/QLib5/Common/QLib5XML.h"
#include "QLib/QLib4/Common/QLib4XML.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace QLib5XML;

namespace {

// The single message for all malformed input, whatever the cause. It shows that a document was
// rejected but not why.
const QString sBad = QStringLiteral("Fehlerhaftes xml Document");

// Writes the byte order mark FF FE and then each UTF-16 unit with its low byte first: é (U+00E9)
// becomes E9 00.
QByteArray Utf16Le(const QString& AText)
{
    QByteArray b("\xff\xfe");
    for (QChar c : AText) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// Returns an empty string if nothing was thrown, so comparing with an expected message also fails
// when the action unexpectedly succeeds.
QString MessageOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

TEST(QLib5XMLTest, ParsesElementsAttributesAndEntities)
{
    TQLxmlDocument doc;
    doc.SetText(QStringLiteral("<?xml version=\"1.0\"?><a x=\"1\" y=\"A &amp; B\" z=\"\"><b>T&amp;C</b><c/>"
                               "<d>&amp;lt;</d><e k = \"v\" /></a>"));
    TQLxmlElement* a = doc.RootElement();
    EXPECT_EQ(a->Name(), QStringLiteral("a"));
    EXPECT_EQ(a->GetAttribut(QStringLiteral("x")), QStringLiteral("1"));
    // Attribute names are found regardless of case, and the value comes back with its entity
    // resolved.
    EXPECT_EQ(a->GetAttribut(QStringLiteral("Y")), QStringLiteral("A & B"));
    // An empty attribute still exists. GetAttribut alone returns an empty string here, so
    // ExistsAttribut is the way to ask whether it is present.
    EXPECT_TRUE(a->ExistsAttribut(QStringLiteral("z")));
    EXPECT_EQ(a->GetAttribut(QStringLiteral("z")), QString());
    ASSERT_EQ(a->Count(), 4);
    // GetItemByName ignores case, whereas ExistsElement below tells "b" from "B".
    EXPECT_EQ(a->GetItemByName(QStringLiteral("B"))->Data(), QStringLiteral("T&C"));
    EXPECT_EQ(a->Items(1)->Name(), QStringLiteral("c"));
    EXPECT_EQ(a->Items(1)->Data(), QString());
    // Entities are resolved exactly once: "&amp;lt;" becomes "&lt;" and must not go on to "<".
    EXPECT_EQ(a->Items(2)->Data(), QStringLiteral("&lt;"));
    // Blanks around the equals sign are accepted.
    EXPECT_EQ(a->Items(3)->GetAttribut(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(a->Items(3)->Path(), QStringLiteral("a/e"));
    EXPECT_EQ(a->Items(3)->Level(), 1);
    EXPECT_EQ(a->Items(3)->Index(), 3);
    // An index past the end yields null instead of an exception.
    EXPECT_EQ(a->Items(9), nullptr);
    EXPECT_TRUE(a->ExistsElement(QStringLiteral("b")));
    EXPECT_FALSE(a->ExistsElement(QStringLiteral("B")));
    // escaped values are written back as they came
    EXPECT_TRUE(doc.Text().contains(QStringLiteral("y=\"A &amp; B\"")));
}

TEST(QLib5XMLTest, ToleranceRules)
{
    TQLxmlDocument doc;
    doc.SetText(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Kommentar  -->\r\n"
                               "<!DOCTYPE root SYSTEM \"x.dtd\">\r\n<root>lost<a>x\ty\r\nz</a>also lost"
                               "<!-- inner comment --><b><![CDATA[<keep> & ]]></b></root>"));
    // The blanks around the comment text are removed. Only the comment ahead of the root counts
    // here; the one inside the root is skipped and adds no child.
    EXPECT_EQ(doc.Comment(), QStringLiteral("Kommentar"));
    EXPECT_EQ(doc.DocType(), QStringLiteral("root SYSTEM \"x.dtd\""));
    TQLxmlElement* root = doc.RootElement();
    EXPECT_EQ(root->Data(), QString());   // text beside children is dropped
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->Items(0)->Data(), QStringLiteral("xy\r\nz"));   // the tab is gone, line ends stay
    // CDATA is kept apart from Data. Its markup and its trailing blank stay untouched.
    EXPECT_EQ(root->Items(1)->CData(), QStringLiteral("<keep> & "));
    // The document type can be read through DocType(), but it is not written again.
    EXPECT_FALSE(doc.Text().contains(QStringLiteral("DOCTYPE")));
}

TEST(QLib5XMLTest, MalformedDocumentsFail)
{
    // Three hundred nested elements, each closed properly, so the nesting depth is the only thing
    // that can make this document fail.
    QString deep = QStringLiteral("<?xml version=\"1.0\"?>");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<e>");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("</e>");
    const QString cases[] = {
        QStringLiteral("<a/>"),                                   // no declaration
        QStringLiteral("<?xml version=\"1.0\">"),                // declaration not closed by "?>"
        QStringLiteral("<?xml version=\"1.0\"?>"),               // no root
        QStringLiteral("<?xml version=\"1.0\"?><a><b>text</b"),  // cut inside a tag
        QStringLiteral("<?xml version=\"1.0\"?><a><b>text</b>"), // cut before the root's end
        QStringLiteral("<?xml version=\"1.0\"?><a><!-- open"),   // cut inside a comment
        deep,
    };
    // Each case gets a fresh document, so no failure can influence the next. The output is cut to
    // 60 characters because the deep case is 2121 characters long.
    for (const QString& c : cases) {
        TQLxmlDocument doc;
        EXPECT_EQ(MessageOf([&] { doc.SetText(c); }), sBad) << c.left(60).toStdString();
    }
    TQLxmlElement e;
    // An element parsed on its own rejects empty text with the same message.
    EXPECT_EQ(MessageOf([&] { e.SetXMLText(QString()); }), sBad);
}

TEST(QLib5XMLTest, WritesTheDocumentLayout)
{
    TQLxmlDocument doc;
    doc.SetComment(QStringLiteral("Produkte"));
    TQLxmlElement* root = doc.RootElement();
    root->SetName(QStringLiteral("root"));
    // An empty attribute is written as a single blank and read back as empty, as the check on
    // "leer" further down shows.
    root->SetAttribut(QStringLiteral("leer"), QString());
    root->SetAttribut(QStringLiteral("v"), QStringLiteral("1"));
    root->SetAttribut(QStringLiteral("V"), QStringLiteral("<2>"));   // replaces, keeps the place
    TQLxmlElement* a = root->Add(QStringLiteral("a"));
    // The text is set before a child is added and removed again. It must survive that, and the
    // element must then be written as a leaf.
    a->SetData(QStringLiteral("Grüße & \"Zitat\""));
    a->Add(QStringLiteral("unused"));
    a->Delete(0);
    // Insert at 0 puts the element ahead of "a", although it was created later.
    root->Insert(0, QStringLiteral("first"));
    root->Add(QStringLiteral("c"))->Add(QStringLiteral("d"))->SetCData(QStringLiteral("x<y"));
    // The layout uses two blanks per level and CR LF line ends, and elements without content take
    // the short form. The replaced attribute appears under its new spelling "V" in its old place.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
        "<!-- Produkte -->\r\n"
        "<root leer=\" \" V=\"&lt;2&gt;\">\r\n"
        "  <first/>\r\n"
        "  <a>Grüße &amp; &quot;Zitat&quot;</a>\r\n"
        "  <c>\r\n"
        "    <d><![CDATA[x<y]]></d>\r\n"
        "  </c>\r\n"
        "</root>\r\n");
    EXPECT_EQ(doc.Text(), expected);
    TMemoryStream ms;
    // Fills the stream with more bytes than the document needs, so that leftover bytes would show
    // up behind the document.
    ms.WriteBytes(QByteArray(5000, 'x'));
    doc.SaveToStream(&ms);
    EXPECT_EQ(ms.Bytes(), expected.toUtf8());   // cut after the document, no mark

    TQLxmlDocument back;
    // Nothing resets the position between saving and loading, so LoadFromStream has to find the
    // start of the document itself.
    back.LoadFromStream(&ms);
    EXPECT_EQ(back.Text(), expected);
    EXPECT_EQ(back.RootElement()->GetAttribut(QStringLiteral("leer")), QString());
    EXPECT_EQ(back.RootElement()->Search(QStringLiteral("nope"), QStringLiteral("1")), nullptr);
    EXPECT_EQ(back.GetElement(QStringLiteral("root/c/d"), false)->CData(), QStringLiteral("x<y"));
}

TEST(QLib5XMLTest, PathAccess)
{
    TQLxmlDocument doc;
    // With true, missing elements are created along the path, and the still nameless root takes
    // the first part as its name.
    TQLxmlElement* b = doc.GetElement(QStringLiteral("root/a/b"), true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(doc.RootElement()->Name(), QStringLiteral("root"));
    EXPECT_EQ(b->Path(), QStringLiteral("root/a/b"));
    EXPECT_EQ(doc.GetElement(QStringLiteral("ROOT/A/B"), false), b);
    // With false, a missing element gives null and the tree stays as it is.
    EXPECT_EQ(doc.GetElement(QStringLiteral("root/x"), false), nullptr);
    EXPECT_EQ(doc.GetElement(QString(), false), doc.RootElement());
    // The first part of a path must match the root's name. A different name is an error and not
    // just a failed search, even when nothing is to be created.
    EXPECT_EQ(MessageOf([&] { doc.GetElement(QStringLiteral("other/a"), false); }),
              QStringLiteral("Name des Wurzelelements \"root\" unterscheidet sich vom Suchnamen \"other\""));
    // Setting the location also declares the xsi namespace on the root.
    doc.SetSchemaLocation(QStringLiteral("schema.xsd"));
    EXPECT_EQ(doc.RootElement()->GetAttribut(QStringLiteral("xmlns:xsi")),
              QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    // After Clear there is still a root element, but without name or children, so RootElement()
    // can be used at once.
    doc.Clear();
    EXPECT_EQ(doc.RootElement()->Count(), 0);
    EXPECT_EQ(doc.RootElement()->Name(), QString());
}

TEST(QLib5XMLTest, TypedChildData)
{
    // An element can be built from bare text. Unlike the document, it does not demand an XML
    // declaration.
    TQLxmlElement e(QStringLiteral("<p><b1>Ja</b1><b2>nein</b2><n> 42 </n><f>2,5</f><t>Stra&amp;e</t></p>"));
    bool b = false;
    // The return value tells whether a value could be read, and the value itself arrives in b. For
    // "nein" the call therefore returns true and sets b to false.
    EXPECT_TRUE(e.TryGetDataAsBoolean(QStringLiteral("b1"), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(e.TryGetDataAsBoolean(QStringLiteral("b2"), b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(e.TryGetDataAsBoolean(QStringLiteral("fehlt"), b));
    int32_t i = 0;
    // The blanks around the number are ignored.
    EXPECT_TRUE(e.TryGetDataAsInteger(QStringLiteral("n"), i));
    EXPECT_EQ(i, 42);
    // The child exists, but "2,5" is not an integer, so the call fails just as it does for a
    // missing child.
    EXPECT_FALSE(e.TryGetDataAsInteger(QStringLiteral("f"), i));
    double d = 0;
    // The decimal comma is understood, and "F" finds the child "f".
    EXPECT_TRUE(e.TryGetDataAsFloat(QStringLiteral("F"), d));
    EXPECT_EQ(d, 2.5);
    QString s;
    EXPECT_TRUE(e.TryGetData(QStringLiteral("t"), s));
    EXPECT_EQ(s, QStringLiteral("Stra&e"));
    TQLxmlElement* found = nullptr;
    EXPECT_FALSE(e.TryGetElement(QStringLiteral("x"), found));
    EXPECT_EQ(found, nullptr);
}

TEST(QLib5XMLTest, DecodesByMarkAndDeclaration)
{
    // Each case pairs raw bytes with the text they must give. In windows-1252 the byte 80 is the
    // euro sign, which ISO-8859-1 lacks. In the undeclared case E4 is followed by "<", which is
    // not valid UTF-8, so the bytes have to be read as 8-bit characters instead.
    struct Case {
        const char* What;
        QByteArray Bytes;
        QString Data;
    } cases[] = {
        {"declared UTF-8", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xc3\xa4\xe2\x82\xac</a>"), QStringLiteral("ä€")},
        {"no declared encoding", QByteArray("<?xml version=\"1.0\"?><a>\xc3\xbc</a>"), QStringLiteral("ü")},
        {"mark", QByteArray("\xef\xbb\xbf<?xml version=\"1.0\"?><a>\xc3\xb6</a>"), QStringLiteral("ö")},
        {"windows-1252", QByteArray("<?xml version='1.0' encoding='windows-1252'?><a>\xe4\xf6\xfc\xdf\x80</a>"), QStringLiteral("äöüß€")},
        {"ISO-8859-1", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><a>\xc4</a>"), QStringLiteral("Ä")},
        {"undeclared 8-bit bytes", QByteArray("<?xml version=\"1.0\"?><a>\xe4</a>"), QStringLiteral("ä")},
        {"UTF-16LE", Utf16Le(QStringLiteral("<?xml version=\"1.0\"?><a>\u00e9</a>")), QStringLiteral("é")},
    };
    for (const Case& c : cases) {
        TMemoryStream ms(c.Bytes);
        TQLxmlDocument doc;
        doc.LoadFromStream(&ms);
        // The case's label is printed on failure, as the texts alone would hardly show which
        // encoding went wrong.
        EXPECT_EQ(doc.RootElement()->Data(), c.Data) << c.What;
    }
}

TEST(QLib5XMLTest, FilesAndTheirErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("fehlt.xml"));
    TQLxmlDocument doc;
    EXPECT_EQ(MessageOf([&] { doc.LoadFromFile(missing); }),
              QStringLiteral("Die Datei\r\n\"%1\"\r\nexistiert nicht.").arg(missing));
    EXPECT_EQ(MessageOf([&] { doc.LoadFromFile(QString()); }), QStringLiteral("Der Dateiname ist leer"));
    // An existing file without content gives a read error that names the file, not the message for
    // malformed XML.
    const QString empty = dir.filePath(QStringLiteral("leer.xml"));
    ASSERT_TRUE(FxTest::WriteFile(empty, QByteArray()));
    EXPECT_EQ(MessageOf([&] { doc.LoadFromFile(empty); }),
              QStringLiteral("Fehler beim Lesen der Datei \"%1\"").arg(empty));

    QStringList handled;
    // The constructor that takes a file name does not throw; it hands the exception to this
    // handler. The handler refers to a local list and is therefore removed right after use.
    QLib4XML::SetApplicationExceptionHandler([&](const Exception& e) { handled << e.Message(); });
    const QString broken = dir.filePath(QStringLiteral("kaputt.xml"));
    // The root element is never closed, so parsing fails although the file can be read.
    ASSERT_TRUE(FxTest::WriteFile(broken, "<?xml version=\"1.0\"?><a><b>x</b>"));
    TQLxmlDocument viaConstructor(broken);
    QLib4XML::SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(handled, QStringList{sBad});

    const QString out = dir.filePath(QStringLiteral("out.xml"));
    // The same document is used again after the failed loads, so they must not leave another root
    // name behind: GetElement would then throw instead of creating the path.
    doc.GetElement(QStringLiteral("Daten/Eintrag"), true)->SetData(QStringLiteral("Größe <1> & 'x'"));
    doc.SaveToFile(out);
    TQLxmlDocument back(out);
    EXPECT_EQ(back.GetElement(QStringLiteral("Daten/Eintrag"), false)->Data(), QStringLiteral("Größe <1> & 'x'"));
}

// Files that other programs wrote.
TEST(QLib5XMLTest, ReadsXmllintFormattedFiles)
{
    FX_REQUIRE_TOOL("xmllint");
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("in.xml"));
    // The source has no line breaks between its elements. xmllint adds them with indentation, and
    // this whitespace must become neither children nor data.
    ASSERT_TRUE(FxTest::WriteFile(src,
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Liste Typ=\"Kl&#228;sse\"><Gruppe Name=\"4a\">"
                                  "<Person>M\xc3\xbcller &amp; S\xc3\xb6hne</Person><Leer/></Gruppe><Gruppe Name=\"4b\"/></Liste>"));
    QByteArray formatted;
    // The formatted document is collected from the tool's output, and an exit code of 0 is
    // required before it is parsed.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--format"), src}, &formatted), 0);
    TMemoryStream ms(formatted);
    TQLxmlDocument doc;
    doc.LoadFromStream(&ms);
    TQLxmlElement* root = doc.RootElement();
    EXPECT_EQ(root->Name(), QStringLiteral("Liste"));
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->Items(0)->GetAttribut(QStringLiteral("Name")), QStringLiteral("4a"));
    EXPECT_EQ(root->Items(0)->Items(0)->Data(), QStringLiteral("Müller & Söhne"));
    EXPECT_EQ(root->Items(1)->Count(), 0);
}

TEST(QLib5XMLTest, ReadsElementTreeFiles)
{
    FX_REQUIRE_TOOL("python3");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("et.xml"));
    const QString script = QStringLiteral(
        "import sys, xml.etree.ElementTree as ET\n"
        "r = ET.Element('Projekt', {'Nummer': '0815', 'Titel': 'A & B <c>'})\n"
        "g = ET.SubElement(r, 'Gruppe')\n"
        "g.text = 'Gr\\u00fc\\u00dfe \\u20ac'\n"
        "ET.SubElement(r, 'Leer')\n"
        "ET.ElementTree(r).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n");
    QByteArray err;
    // The error output is captured so that a Python failure explains itself in the test log.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}, nullptr, &err), 0)
        << err.constData();
    TQLxmlDocument doc;
    // ElementTree writes its declaration with single quotes, so this also covers that form in a
    // file made elsewhere.
    doc.LoadFromFile(path);
    TQLxmlElement* root = doc.RootElement();
    EXPECT_EQ(root->GetAttribut(QStringLiteral("Titel")), QStringLiteral("A & B <c>"));
    EXPECT_EQ(root->GetItemByName(QStringLiteral("gruppe"))->Data(), QStringLiteral("Grüße €"));
    EXPECT_NE(root->GetItemByName(QStringLiteral("Leer")), nullptr);
}

TEST(QLib5XMLTest, WrittenFilesAreWellFormed)
{
    FX_REQUIRE_TOOL("xmllint");
    QTemporaryDir dir;
    TQLxmlDocument doc;
    // XML forbids "--" inside a comment and "-" at its end, so the writer cannot copy this text
    // unchanged.
    doc.SetComment(QStringLiteral("a -- b-"));
    TQLxmlElement* root = doc.GetElement(QStringLiteral("Wurzel"), true);
    // The control character 01 is not allowed in XML 1.0, not even as a reference. The writer
    // leaves it out, and the last check gets the text back without it.
    root->SetAttribut(QStringLiteral("Text"), QStringLiteral("\"<&>'\x01"));
    root->SetAttribut(QStringLiteral("Leer"), QString());
    root->Add(QStringLiteral("Kind"))->SetData(QStringLiteral("Öl & Wasser\x02"));
    // "]]>" would end a CDATA section early. It has to be written so that xmllint and the own
    // reader both get the full text back.
    root->Add(QStringLiteral("Roh"))->SetCData(QStringLiteral("a]]>b"));
    root->Add(QStringLiteral("Ohne"));
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    doc.SaveToFile(path);
    QByteArray err;
    // With --noout the tool prints no document, and exit code 0 confirms that the file is well
    // formed.
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, nullptr, &err), 0)
        << err.constData();
    QByteArray canonical;
    // Lets xmllint return the element's text, so the CDATA content is checked independently of the
    // own reader. The line end after the result is trimmed before comparing.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/Wurzel/Roh)"), path}, &canonical), 0);
    EXPECT_EQ(canonical.trimmed(), QByteArray("a]]>b"));
    TQLxmlDocument back(path);
    EXPECT_EQ(back.GetElement(QStringLiteral("Wurzel/Roh"), false)->CData(), QStringLiteral("a]]>b"));
    EXPECT_EQ(back.RootElement()->GetAttribut(QStringLiteral("Text")), QStringLiteral("\"<&>'"));
}
}
