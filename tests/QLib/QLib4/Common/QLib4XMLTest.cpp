/*
 * Checks the 8-bit XML document by loading byte strings, building trees by path, and saving and
 * loading them again. Parsed feeds bytes through a memory stream, and MessageOf turns a thrown
 * exception into its text so that error messages can be compared. The expectations pin down the
 * written bytes, the choice of decoding, the entity handling and the limits of the parser. The
 * last test hands a saved file to xmllint, so that the writer is not judged by its own reader
 * alone.
 */
#include "QLib/QLib4/Common/QLib4XML.h"
#include "support/TestHelpers.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace QLib4XML;

namespace {

const QString sBad = QStringLiteral("Fehlerhaftes xml Document");

// Runs the action and returns the message of a thrown Exception, or an empty text when it went
// through. Exceptions of other types are not caught here and fail the test.
QString MessageOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Returns the address of the caller's document so that calls can be chained. The stream ends with
// this function, so loading has to be complete by then.
TQLxmlDocument* Parsed(TQLxmlDocument& ADoc, const QByteArray& ABytes)
{
    TMemoryStream ms(ABytes);
    ADoc.LoadFromStream(&ms);
    return &ADoc;
}

TEST(QLib4XMLTest, ParsesAndDropsEveryControlCharacter)
{
    TQLxmlDocument doc;
    Parsed(doc, "<?xml version=\"1.0\"?>\r\n<a x=\"1\" y=\"A &amp; B\">\r\n\t<b>T&amp;C</b>\r\n\t<c/>"
                "<d>eins\r\nzwei\tdrei</d><e>&amp;lt;</e></a>\r\n");
    TQLxmlElement* a = doc.RootElement();
    EXPECT_EQ(a->Name(), QStringLiteral("a"));
    EXPECT_EQ(a->GetAttribut(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(a->GetAttribut(QStringLiteral("y")), QStringLiteral("A & B"));
    ASSERT_EQ(a->Count(), 4);
    EXPECT_EQ(a->Items(0)->Data(), QStringLiteral("T&C"));
    EXPECT_EQ(a->Items(1)->Data(), QString());
    // Control characters are removed without a blank in their place, so words parted by a line
    // break or tab grow together.
    EXPECT_EQ(a->Items(2)->Data(), QStringLiteral("einszweidrei"));
    // Entities are decoded once: "&amp;lt;" becomes "&lt;" and not "<".
    EXPECT_EQ(a->Items(3)->Data(), QStringLiteral("&lt;"));
    EXPECT_EQ(a->IndexOf(a->Items(2)), 2);
    // The element itself carries x="1", so the null shows that Search does not consider the
    // element it is called on.
    EXPECT_EQ(a->Search(QStringLiteral("x"), QStringLiteral("1")), nullptr);
}

TEST(QLib4XMLTest, WritesWindows1252WithoutIndentation)
{
    TQLxmlDocument doc;
    // With true the missing steps of the path are created and the last element is returned, so its
    // parent is the new root.
    TQLxmlElement* root = doc.GetElement(QStringLiteral("Produkte/Produkt"), true)->Parent();
    root->Items(0)->SetAttribut(QStringLiteral("Preis"), QStringLiteral("5 €"));
    // An empty value is written as a single blank and reads back as empty, as checked below.
    root->Items(0)->SetAttribut(QStringLiteral("Leer"), QString());
    // The omega has no place in Windows-1252 and becomes "?" on saving, so this loss is permanent.
    root->Items(0)->SetData(QStringLiteral("Größe Ω"));
    root->Add(QStringLiteral("Ende"));
    TMemoryStream ms;
    doc.SaveToStream(&ms);
    // The header names ISO-8859-1 although the euro sign is written as the Windows-1252 byte 0x80.
    // The literal is broken after \xdf because the following "e" would otherwise be read as
    // another hex digit.
    const QByteArray expected("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n"
                              "<Produkte>\r\n"
                              "<Produkt Preis=\"5 \x80\" Leer=\" \">Gr\xf6\xdf" "e ?</Produkt>\r\n"
                              "<Ende/>\r\n"
                              "</Produkte>\r\n");
    EXPECT_EQ(ms.Bytes(), expected);

    TQLxmlDocument back;
    Parsed(back, ms.Bytes());
    // The path is found in lower case too, so the lookup ignores case.
    TQLxmlElement* p = back.GetElement(QStringLiteral("produkte/produkt"), false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAttribut(QStringLiteral("Preis")), QStringLiteral("5 €"));
    EXPECT_EQ(p->GetAttribut(QStringLiteral("Leer")), QString());
    EXPECT_EQ(p->Data(), QStringLiteral("Größe ?"));
    // A document has one root, so even with creation allowed a path that starts with another name
    // is an error.
    EXPECT_EQ(MessageOf([&] { back.GetElement(QStringLiteral("Anders/x"), true); }),
              QStringLiteral("Name des Wurzelelements \"Produkte\" unterscheidet sich vom Suchnamen \"Anders\""));
}

TEST(QLib4XMLTest, DecodesToEightBitText)
{
    // A declared ISO-8859-1 is read as Windows-1252, which makes byte 0x80 a euro sign. Without a
    // declaration, bytes that form valid UTF-8 are taken as such: C3 BC gives "ü". A lone FC is
    // not valid UTF-8 and is read as an 8-bit character, with the same result.
    struct Case {
        const char* What;
        QByteArray Bytes;
        QString Data;
    } cases[] = {
        {"UTF-8 declared", QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xc3\xa4\xe2\x82\xac\xce\xa9</a>"), QStringLiteral("ä€?")},
        {"ISO-8859-1 declared", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><a>\xe4\x80</a>"), QStringLiteral("ä€")},
        {"no encoding, UTF-8 bytes", QByteArray("<?xml version=\"1.0\"?><a>\xc3\xbc</a>"), QStringLiteral("ü")},
        {"no encoding, 8-bit bytes", QByteArray("<?xml version=\"1.0\"?><a>\xfc</a>"), QStringLiteral("ü")},
    };
    for (const Case& c : cases) {
        TQLxmlDocument doc;
        EXPECT_EQ(Parsed(doc, c.Bytes)->RootElement()->Data(), c.Data) << c.What;
    }
}

TEST(QLib4XMLTest, EscapesEveryEntityOnceAndBack)
{
    // Replacing one entity after another works only if "&" comes first when escaping and last when
    // unescaping. Otherwise "<" would turn into "&amp;lt;", or "&amp;lt;" would come back as "<".
    struct Case {
        QString Text;
        QString Escaped;
    } cases[] = {
        {QStringLiteral("a & b"), QStringLiteral("a &amp; b")},
        {QStringLiteral("<'x'> \"y\""), QStringLiteral("&lt;&apos;x&apos;&gt; &quot;y&quot;")},
        // text that looks escaped already is escaped again, and comes back as it was
        {QStringLiteral("&lt; &amp;amp;"), QStringLiteral("&amp;lt; &amp;amp;amp;")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(c.Text), c.Escaped) << c.Text.toStdString();
        EXPECT_EQ(Unescape(c.Escaped), c.Text) << c.Escaped.toStdString();
    }
}

TEST(QLib4XMLTest, MalformedDocumentsFail)
{
    // These thousand nested elements are correctly closed. They are refused for their depth alone.
    QByteArray deep("<?xml version=\"1.0\"?>");
    for (int i = 0; i < 1000; ++i)
        deep += "<e>";
    for (int i = 0; i < 1000; ++i)
        deep += "</e>";
    // The first row lacks the XML declaration, which the parser demands. The next two end inside
    // an attribute and before the root's end tag.
    const QByteArray cases[] = {
        QByteArray("<root/>"),
        QByteArray("<?xml version=\"1.0\"?><root><a x=\"1"),
        QByteArray("<?xml version=\"1.0\"?><root><a/>"),
        deep,
    };
    for (const QByteArray& c : cases) {
        TQLxmlDocument doc;
        EXPECT_EQ(MessageOf([&] { Parsed(doc, c); }), sBad) << c.left(50).constData();
    }
}

TEST(QLib4XMLTest, FilesAndTheirErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQLxmlDocument doc;
    const QString missing = dir.filePath(QStringLiteral("a.txt"));
    EXPECT_EQ(MessageOf([&] { doc.LoadFromFile(missing); }),
              QStringLiteral("Die Datei existiert nicht.\r\n\"a.txt\"\r\nin: \"%1/\"").arg(QFileInfo(missing).absolutePath()));

    // XML forbids "--" inside a comment, so a blank is put between the dashes. The changed text is
    // what comes back after loading.
    doc.SetComment(QStringLiteral("Definition -- Stand"));
    TQLxmlElement* e = doc.GetElement(QStringLiteral("Definition/Produkt"), true);
    e->SetAttribut(QStringLiteral("Name"), QStringLiteral("\"Foto\" <13x18> & 'Rahmen' €"));
    e->SetData(QStringLiteral("Text\x01"));
    // The schema location is stored as an attribute of the root, which the path above has already
    // created.
    doc.SetSchemaLocation(QStringLiteral("Definition.xsd"));
    const QString path = dir.filePath(QStringLiteral("def.xml"));
    doc.SaveToFile(path);
    TQLxmlDocument back(path);
    EXPECT_EQ(back.Comment(), QStringLiteral("Definition - - Stand"));
    EXPECT_EQ(back.GetElement(QStringLiteral("Definition/Produkt"), false)->GetAttribut(QStringLiteral("Name")),
              QStringLiteral("\"Foto\" <13x18> & 'Rahmen' €"));
    EXPECT_EQ(back.RootElement()->GetAttribut(QStringLiteral("xsi:noNamespaceSchemaLocation")),
              QStringLiteral("Definition.xsd"));
}

TEST(QLib4XMLTest, WrittenFilesAreWellFormed)
{
    FX_REQUIRE_TOOL("xmllint");
    QTemporaryDir dir;
    TQLxmlDocument doc;
    // A dash directly before the closing "-->" is forbidden as well, so this text tests both ends
    // of the comment.
    doc.SetComment(QStringLiteral("-- Kommentar -"));
    TQLxmlElement* e = doc.GetElement(QStringLiteral("Definition/Produkt"), true);
    // XML 1.0 does not allow the characters 1 and 2 even as numeric references, so the writer has
    // to get rid of them for the file to pass.
    e->SetAttribut(QStringLiteral("Name"), QStringLiteral("\"Foto\" <13x18> & 'Rahmen' € \x02"));
    e->SetData(QStringLiteral("Größe\x01"));
    doc.RootElement()->Add(QStringLiteral("Leer"));
    const QString path = dir.filePath(QStringLiteral("def.xml"));
    doc.SaveToFile(path);
    QByteArray err;
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, nullptr, &err), 0)
        << err.constData();
}
}
