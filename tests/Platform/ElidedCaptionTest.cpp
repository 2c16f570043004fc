// Captions of the photographer's names in a layout narrower than the name:
// they give way down to their first characters, read with an ellipsis, and
// tell the whole name (as it reads, without the shortcut marks) in the tip.
#include "Platform/ElidedCaption.h"
#include "DLG/DialogTestUtil.h"
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

TEST(ElidedCaption, ButtonAndLabelGiveWayAndTellTheWholeName)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* button = new TElidedButton(QStringLiteral("aktuelle Gruppe: Klasse 4a && 4b – Frau Schneider-Lüdenscheidt ..."), &row);
    auto* label = new TElidedLabel(&row);
    label->setText(QStringLiteral("2026 51 0003      Barcodeauftrag 0815-4711-2026"));
    layout->addWidget(button);
    layout->addWidget(label);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));

    const int whole = row.sizeHint().width();
    EXPECT_LT(row.minimumSizeHint().width(), whole / 2);
    row.resize(whole / 2, row.height());
    QTest::qWait(20);
    EXPECT_TRUE(button->IsCut());
    EXPECT_TRUE(button->ShownText().startsWith(QStringLiteral("aktuelle Gruppe: K")));
    EXPECT_TRUE(button->ShownText().endsWith(QChar(0x2026))) << button->ShownText().toStdString();
    EXPECT_EQ(button->toolTip(), QStringLiteral("aktuelle Gruppe: Klasse 4a & 4b – Frau Schneider-Lüdenscheidt ..."));
    EXPECT_TRUE(label->IsCut());
    EXPECT_EQ(label->toolTip(), label->text());
    DlgTest::Screenshot(&row, QStringLiteral("ElidedCaption"));

    // with room, the whole caption and no tip
    row.resize(whole + 20, row.height());
    QTest::qWait(20);
    EXPECT_EQ(button->ShownText(), button->text());
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_FALSE(label->IsCut());
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST(ElidedCaption, LeastTextKeepsWholeCharacters)
{
    EXPECT_EQ(Platform::LeastText(QStringLiteral("Kita"), 4), QStringLiteral("Kita"));
    EXPECT_EQ(Platform::LeastText(QStringLiteral("Kita Sonne"), 4), QStringLiteral("Kita") + QChar(0x2026));
    // a character outside the BMP is never halved
    const QString smile = QStringLiteral("Kit") + QString::fromUtf8("😀") + QStringLiteral("x");
    EXPECT_EQ(Platform::LeastText(smile, 4), QStringLiteral("Kit") + QChar(0x2026));
}
