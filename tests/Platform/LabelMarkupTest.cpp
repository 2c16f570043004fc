/*
 * Converts label markup to rich text, loads it into a QTextDocument 600 pixels wide and checks
 * what a reader would see: fonts, colours, positions, images and links. A helper class does the
 * conversion and layout in its constructor, and its queries then find a piece of text and report
 * the format or place of its first occurrence. The tests therefore look at the laid-out result,
 * and only the one on escaping also searches the generated string. The last test checks the font
 * name mapping on its own.
 */
#include "Platform/LabelMarkup.h"
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <gtest/gtest.h>
#include <ostream>

// Lets GoogleTest print a QString as readable text when a comparison fails. It must stay in the
// global namespace, where QString lives, because the lookup goes by the argument's type.
void PrintTo(const QString& AText, std::ostream* AStream)
{
    *AStream << '"' << AText.toStdString() << '"';
}

namespace {

// The markup laid out as a label would show it.
class TRendered {
public:
    explicit TRendered(const QString& AMarkup, const LabelMarkup::TImageSource& AImages = {})
    {
        // With Qt's default margin every x position would be shifted, and XOf could not be
        // compared with the x values in the markup.
        FDoc.setDocumentMargin(0);
        FDoc.setHtml(LabelMarkup::ToRichText(AMarkup, AImages));
        FDoc.setTextWidth(600);
        FDoc.documentLayout();  // lay it out
    }

    QString PlainText() const { return FDoc.toPlainText(); }

    // The character format at the start of the first occurrence of AText.
    QTextCharFormat FormatOf(const QString& AText) const
    {
        // The search ignores case and stops at the first hit, so callers must pass text that does
        // not occur earlier in the markup.
        const QTextCursor c = FDoc.find(AText);
        // EXPECT because ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_FALSE(c.isNull()) << AText.toStdString();
        QTextCursor at(const_cast<QTextDocument*>(&FDoc));
        // charFormat describes the character before the cursor, hence one step into the hit.
        // Without it, text in the middle of a line would report the style of whatever precedes it.
        at.setPosition(c.selectionStart() + 1);
        return at.charFormat();
    }

    // Left edge, in pixels from the label's edge, where AText is drawn.
    qreal XOf(const QString& AText) const
    {
        const QTextCursor c = FDoc.find(AText);
        EXPECT_FALSE(c.isNull()) << AText.toStdString();
        const QTextBlock block = c.block();
        const QRectF blockRect = FDoc.documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineForTextPosition(c.selectionStart() - block.position());
        // Line positions count from the start of the block, so the block's own position is
        // subtracted. Adding the block's left edge makes text in a table cell comparable with text
        // outside one.
        return blockRect.left() + line.cursorToX(c.selectionStart() - block.position());
    }

    // Line (text block outside tables, or table row) index of AText from the top,
    // measured by its vertical position.
    qreal YOf(const QString& AText) const
    {
        const QTextCursor c = FDoc.find(AText);
        EXPECT_FALSE(c.isNull()) << AText.toStdString();
        // This is the top of the whole block in pixels, so it only serves for comparing two texts;
        // lines wrapped inside one block give the same value.
        return FDoc.documentLayout()->blockBoundingRect(c.block()).top();
    }

    QStringList ImageNames() const
    {
        QStringList names;
        // Walking from block to block also reaches the blocks inside table cells.
        for (QTextBlock b = FDoc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names << it.fragment().charFormat().toImageFormat().name();
        return names;
    }

    QStringList Anchors() const
    {
        // One entry per fragment: a link whose text changes style midway would be listed more than
        // once.
        QStringList hrefs;
        for (QTextBlock b = FDoc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    hrefs << it.fragment().charFormat().anchorHref();
        return hrefs;
    }

private:
    QTextDocument FDoc;
};

TEST(LabelMarkupTest, FontTagsGiveFaceSizeInPointsColourAndStyle)
{
    // The progress header and body of the order run, as the program writes them.
    const TRendered r(QStringLiteral(
        "<FONT color=\"#004080\"  size=\"11\" face=\"Tahoma\"><B><U>Laborbestellung</U></B></FONT><BR><BR>"
        "<FONT color=\"#000000\"  size= \"9\" face=\"Tahoma\">Die Laborbestellung wurde abgebrochen.<BR><BR></FONT>"
        "<FONT color=\"#FF0000\"  size= \"9\" face=\"Tahoma\">Fehler:<BR>   Platte voll</FONT>"));
    const QTextCharFormat head = r.FormatOf(QStringLiteral("Laborbestellung"));
    // In HTML a font size is a step from 1 to 7; here 11 has to arrive as 11 points.
    EXPECT_DOUBLE_EQ(head.fontPointSize(), 11);
    EXPECT_EQ(head.fontWeight(), QFont::Bold);
    EXPECT_TRUE(head.fontUnderline());
    EXPECT_EQ(head.foreground().color(), QColor(0x00, 0x40, 0x80));
    EXPECT_TRUE(head.fontFamilies().toStringList().contains(LabelMarkup::FontFamily(QStringLiteral("Tahoma"))));

    // "Laborbestellung" alone would find the heading again, so the search includes the word before
    // it.
    const QTextCharFormat body = r.FormatOf(QStringLiteral("Die Laborbestellung"));
    EXPECT_DOUBLE_EQ(body.fontPointSize(), 9);
    EXPECT_NE(body.fontWeight(), QFont::Bold);
    EXPECT_FALSE(body.fontUnderline());
    EXPECT_EQ(body.foreground().color(), QColor(Qt::black));
    // The colour has to carry on across the <BR> inside the font tag.
    EXPECT_EQ(r.FormatOf(QStringLiteral("Platte")).foreground().color(), QColor(Qt::red));

    // Each <BR> ends a line; <BR><BR> leaves one empty line between; blanks
    // at the start of a line stay.
    EXPECT_EQ(r.PlainText(), QStringLiteral("Laborbestellung\n \nDie Laborbestellung wurde abgebrochen.\n"
                                            " \nFehler:\n   Platte voll"));
}

TEST(LabelMarkupTest, UnbalancedTagsKeepTheStyleInEffect)
{
    // The warning block of the external editor's wait step: fonts opened and
    // never closed, bold switched on and off.
    const TRendered r(QStringLiteral(
        "<IMG src=\"idx:3\"><IND x=\"30\"><FONT color=\"#FF0000\"><B>ACHTUNG:</B><IND x=\"100\">"
        "<FONT color=\"#000000\">Drücken Sie bitte <FONT color=\"#FF0000\"><B>erst nach der Bearbeitung</B><BR>"
        "<IND x=\"100\"><FONT color=\"#000000\">der Bilder die Taste \"Weiter\".<BR>"
        "</B></FONT></FONT></FONT></FONT></FONT>Ende"));
    // Four fonts are opened, red, black, red, black, and five are closed, along with one </B> too
    // many. The surplus must do no harm: "Ende" is back to no colour and no bold.
    struct {
        const char* Text;
        QColor Color;
        bool Bold;
    } cases[] = {
        {"ACHTUNG", Qt::red, true},
        {"Drücken", Qt::black, false},
        {"erst nach", Qt::red, true},
        {"der Bilder", Qt::black, false},
        {"Ende", QColor(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const QTextCharFormat f = r.FormatOf(QString::fromUtf8(c.Text));
        // An unset brush also reports black as its colour, so "no colour given" can only be told
        // from black by asking for the property.
        if (c.Color.isValid())
            EXPECT_EQ(f.foreground().color(), c.Color);
        else
            EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.Bold);
    }
    // Without an image source the src value itself becomes the image name.
    EXPECT_EQ(r.ImageNames(), QStringList{QStringLiteral("idx:3")});
}

TEST(LabelMarkupTest, IndentsPlaceTextAtTheirXOnEveryLine)
{
    // The project information's two columns and the wizard's indented lines.
    const TRendered r(QStringLiteral(
        "<FONT color=\"#000000\"  size=\"8\" face=\"Tahoma\">"
        "<IND x=\"20\">Erstellungsdatum<IND x=\"200\">01.02.2024<BR>"
        "<IND x=\"20\">Anzahl Gruppen<IND x=\"200\">12<BR>"
        "Links<IND x=\"330\">Rechts<BR>"
        "<IND x=\"50\">Schritt</FONT>"));
    // An x counts from the label's edge, not from the preceding text: the date stands at 200, not
    // at 220. One pixel is allowed for rounding.
    EXPECT_NEAR(r.XOf(QStringLiteral("Erstellungsdatum")), 20, 1);
    EXPECT_NEAR(r.XOf(QStringLiteral("01.02.2024")), 200, 1);
    EXPECT_NEAR(r.XOf(QStringLiteral("Anzahl")), 20, 1);
    EXPECT_NEAR(r.XOf(QStringLiteral("12")), 200, 1);
    // The indent of 20 on the lines before must not carry over to a line that starts without one.
    EXPECT_NEAR(r.XOf(QStringLiteral("Links")), 0, 1);
    EXPECT_NEAR(r.XOf(QStringLiteral("Rechts")), 330, 1);
    EXPECT_NEAR(r.XOf(QStringLiteral("Schritt")), 50, 1);
    // One line each, top to bottom.
    EXPECT_LT(r.YOf(QStringLiteral("Erstellungsdatum")), r.YOf(QStringLiteral("Anzahl")));
    EXPECT_EQ(r.YOf(QStringLiteral("Anzahl")), r.YOf(QStringLiteral("12")));
    EXPECT_LT(r.YOf(QStringLiteral("Anzahl")), r.YOf(QStringLiteral("Links")));
    EXPECT_LT(r.YOf(QStringLiteral("Rechts")), r.YOf(QStringLiteral("Schritt")));
}

TEST(LabelMarkupTest, ImagesGoThroughTheMapperAndLinksKeepTheirTarget)
{
    // Knows index 1 only; the empty string for any other index means there is no image.
    const auto images = [](int AIndex) {
        return AIndex == 1 ? QStringLiteral(":/status/done.svg") : QString();
    };
    const TRendered r(QStringLiteral("<IMG src=\"idx:1\"><IND x=\"30\">Fertig<BR>"
                                     "<IMG src=\"idx:7\"><IND x=\"30\">Ohne Bild<BR>"
                                     "<IMG src=\"file:///etc/passwd\">"
                                     "<IND x=\"330\"><A href=\"/p/Order.FX.2024.001.pdf\">Bestellschein drucken</A>"),
                      images);
    // Index 7 has no picture and the third src is not an idx reference, so both images are left
    // out while the text beside them stays.
    EXPECT_EQ(r.ImageNames(), QStringList{QStringLiteral(":/status/done.svg")});
    EXPECT_EQ(r.Anchors(), QStringList{QStringLiteral("/p/Order.FX.2024.001.pdf")});
}

TEST(LabelMarkupTest, EscapedValuesAndStrayTagsShowAsText)
{
    const QString value = QStringLiteral("<B>A & B</B> \"<IMG src=\"idx:0\">\"\r\nzweite Zeile");
    const QString markup = QStringLiteral("<FONT color=\"#000080\"><B><IND x=\"20\">%1<BR></B>")
                               .arg(LabelMarkup::Escape(value))
                           + QStringLiteral("<table><tr><td>x</td></tr></table><script>y</script>&lt;&amp;");
    const TRendered r(markup);
    // The escaped value reads exactly as it was, with its \r\n as a single line break. Of the
    // table and script only the contents x and y remain, and the entities at the end become <&.
    EXPECT_EQ(r.PlainText(),
              QStringLiteral("<B>A & B</B> \"<IMG src=\"idx:0\">\"\nzweite Zeile\nxy<&"));
    EXPECT_TRUE(r.ImageNames().isEmpty());
    const QString rich = LabelMarkup::ToRichText(markup);
    // Searched in the generated string, since the rendered text alone would not reveal a tag that
    // QTextDocument silently ignores.
    EXPECT_FALSE(rich.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_EQ(rich.count(QStringLiteral("<table")), 0) << rich.toStdString();
}

TEST(LabelMarkupTest, FontsMissingHereFallBack)
{
    EXPECT_EQ(LabelMarkup::FontFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(LabelMarkup::FontFamily(QStringLiteral("Times New Roman")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(LabelMarkup::FontFamily(QStringLiteral("Tahoma")), QStringLiteral("DejaVu Sans"));
    // A family that needs no substitute comes back unchanged.
    EXPECT_EQ(LabelMarkup::FontFamily(QStringLiteral("DejaVu Sans Mono")), QStringLiteral("DejaVu Sans Mono"));
}
}
