/*
 * Lays a hint over a list's viewport and checks that it sizes itself to its title and text, grows
 * with a longer text, keeps markup as plain text and leaves the viewport when deleted.
 */
#include "DLG/DialogTestUtil.h"
#include "Frame/HIntFrame.h"
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

TEST(HIntFrameTest, SizesItselfToPlainTitleAndText)
{
    QListWidget list;
    list.addItems({QStringLiteral("Gruppe 1"), QStringLiteral("Gruppe 2")});
    list.resize(360, 160);
    list.show();
    // Owned twice, by the viewport as parent and by this pointer. That works because the hint is
    // deleted first and then leaves its parent's children.
    auto hint = std::make_unique<TfrmHInt>(list.viewport());
    hint->SetTitle(QStringLiteral("Gruppe 1 <b>"));
    hint->SetText(QStringLiteral("12 Bilder\nKlasse 4a"));
    hint->move(40, 20);
    hint->show();
    EXPECT_EQ(hint->Title(), QStringLiteral("Gruppe 1 <b>"));
    EXPECT_EQ(hint->Text(), QStringLiteral("12 Bilder\nKlasse 4a"));
    EXPECT_TRUE(hint->lTitle->font().bold());
    EXPECT_FALSE(hint->lText->font().bold());
    // Kept by value, to compare with the size after the longer text.
    const QSize small = hint->size();
    EXPECT_GE(small.width(), hint->lTitle->sizeHint().width());
    EXPECT_GE(small.height(), hint->lTitle->sizeHint().height() + hint->lText->sizeHint().height());

    hint->SetText(QStringLiteral("12 Bilder\nKlasse 4a\nein deutlich längerer Text der Gruppe"));
    EXPECT_GT(hint->width(), small.width());
    EXPECT_GT(hint->height(), small.height());
    DlgTest::Screenshot(&list, QStringLiteral("HIntFrame"));
    // Grey under white text, also inside the list's white viewport.
    const QImage shot = hint->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(128, 128, 128));
    // The markup stays text.
    EXPECT_EQ(hint->lTitle->textFormat(), Qt::PlainText);
    hint.reset();
    EXPECT_TRUE(list.viewport()->findChildren<TfrmHInt*>().isEmpty());
}
