// The current printer as Qt's printer list reports it from a real CUPS
// scheduler: none at first, then a cups-pdf queue made the default.
#include "Platform/PrinterDefaults.h"
#include "support/CupsServer.h"
#include "support/TestHelpers.h"

namespace {
TEST(PrinterDefaultsTest, FromACupsSchedulerWithoutAndWithAQueue)
{
    FxTest::CupsServer cups;
    QString why;
    if (!cups.Start(why))
        GTEST_SKIP() << why.toStdString();

    QString name = QStringLiteral("alt");
    EXPECT_FALSE(Platform::CurrentPrinterName(name));
    EXPECT_EQ(name, QString());

    ASSERT_TRUE(cups.AddPdfQueue(QStringLiteral("FxAblage"), false, why)) << why.toStdString();
    ASSERT_TRUE(cups.AddPdfQueue(QStringLiteral("FxPDF"), true, why)) << why.toStdString();
    EXPECT_TRUE(Platform::CurrentPrinterName(name));
    EXPECT_EQ(name, QStringLiteral("FxPDF"));
}
}
