// The preview's print through a private CUPS scheduler, in a program of its
// own: the scheduler must be set before the first printer query of the
// process.
#include "DLG/PDFPreviewDLG.h"
#include "DLG/OrderPreviewFixture.h"
#include "Order/OrderForm.h"
#include "support/CupsServer.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using OrderPreviewTest::ThreePages;
using OrderPreviewTest::WhileShown;

// Every page arrives, none blank, and a range chosen in the set-up does
// not cut the document.
TEST(PDFPreviewPrintTest, EveryPageGoesToTheQueue)
{
    FX_REQUIRE_TOOL("pdfimages");
    FxTest::CupsServer Cups;
    QString Why;
    ASSERT_TRUE(Cups.Start(Why)) << Why.toStdString();
    ASSERT_TRUE(Cups.AddPdfQueue(QStringLiteral("FxVorschau"), true, Why)) << Why.toStdString();
    const QDir Spool(QFileInfo(Cups.Socket()).path() + QStringLiteral("/spool"));
    const auto Documents = [&] { return Spool.entryList({QStringLiteral("d*")}, QDir::Files, QDir::Name); };
    TdlgOrderPreview Dlg;
    Dlg.SetOnPrinterSetup([](QPrinter& P, QWidget*) {
        P.setPrinterName(QStringLiteral("FxVorschau"));
        P.setPrintRange(QPrinter::PageRange);
        P.setFromTo(2, 2);
        return true;
    });
    const QStringList Before = Documents();
    WhileShown(Dlg, [&] { Dlg.bPrint->click(); });
    Dlg.Execute(ThreePages(), true);
    QStringList After = Documents();
    QElapsedTimer Waited;
    Waited.start();
    while (After.size() == Before.size() && Waited.elapsed() < 10000) {
        QThread::msleep(50);
        After = Documents();
    }
    ASSERT_EQ(After.size(), Before.size() + 1);
    QByteArray List;
    ASSERT_EQ(FxTest::RunTool("pdfimages", {"-list", Spool.filePath(After.last())}, &List), 0);
    // one drawn picture of the page on each of the three pages
    QSet<int> Pages;
    for (const QByteArray& Line : List.split('\n').mid(2))
        if (const QList<QByteArray> F = Line.simplified().split(' '); F.size() > 3)
            Pages << F[0].toInt();
    EXPECT_EQ(Pages, (QSet<int>{1, 2, 3})) << List.toStdString();
    // The printer's output stays in the scheduler's own folder.
    QFileInfo Printed(Cups.PrintedFile(QStringLiteral("FxVorschau")));
    Waited.restart();
    while (!(Printed.exists() && Printed.size() > 0) && Waited.elapsed() < 30000) {
        QThread::msleep(100);
        Printed.refresh();
    }
    EXPECT_GT(Printed.size(), 0) << Printed.filePath().toStdString();
}
