/*
 * Puts a label with a long HTML text above a button in a vertical layout and checks that the label
 * gets the height its wrapped text needs. Six hosts are built, one for each pairing of three
 * widths with and without a stretch, and measured once their window is exposed. The geometry is
 * read back from the widgets, not computed from the host's size.
 */
#include "Platform/HTMLLabel.h"
#include "DLG/DialogTestUtil.h"
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
const QString KText = QStringLiteral(
    "<B>Hinweis:</B><BR>Wählen Sie die gewünschte Gruppe bzw. Pose auf der linken Seite aus, und aktivieren Sie "
    "die Kontrollkästchen der gewünschten Produktzusammenstellungen.");
}

// A vertical layout must give the label the lines its text wraps into when
// the window is narrower than the unwrapped text, with or without a stretch
// that could take the room instead.
TEST(HTMLLabel, AVerticalLayoutGivesTheWrappedLines)
{
    for (const bool stretch : {true, false}) {
        for (const int width : {1200, 320, 160}) {
            QWidget host;
            auto* column = new QVBoxLayout(&host);
            column->setContentsMargins(4, 4, 4, 4);
            auto* label = new TQHTMLabel(&host);
            label->SetHTMLText(KText);
            label->SetBorderWidth(3);
            column->addWidget(label);
            auto* below = new QPushButton(QStringLiteral("Weiter"), &host);
            column->addWidget(below);
            if (stretch)
                column->addStretch(1);
            host.resize(width, 400);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            const std::string lab = "width " + std::to_string(width) + (stretch ? " with stretch" : "");

            // Asks for the height at the width the layout really gave, which is less than the
            // host's because of the 4 pixel margins.
            const int needed = label->heightForWidth(label->width());
            EXPECT_GE(label->height(), needed) << lab;
            EXPECT_GE(below->y(), label->y() + needed) << lab;
            // Guards the two checks above: if the text fitted unwrapped at 320 or 160, they would
            // prove nothing about wrapping.
            if (width < 400) {
                EXPECT_GT(needed, label->sizeHint().height()) << lab << ": the text wraps at this width";
            }
            if (width == 160 && stretch) {
                DlgTest::Screenshot(&host, QStringLiteral("HTMLLabel_Narrow"));
            }
        }
    }
}
