#include "DLG/PDFPreviewDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/OrderPreviewFixture.h"
#include "Order/OrderForm.h"
#include "support/TestHelpers.h"
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using OrderPreviewTest::ThreePages;
using OrderPreviewTest::WhileShown;

TEST(PDFPreviewDLGTest, NavigatesAndReturnsTheButton)
{
    TdlgOrderPreview Dlg;
    const QByteArray Doc = ThreePages();
    QStringList Seen;
    WhileShown(Dlg, [&] {
        Seen << Dlg.ePageNo->text();
        Dlg.aNextPage->trigger();
        Seen << Dlg.ePageNo->text();
        Dlg.aLastPage->trigger();
        Seen << Dlg.ePageNo->text();
        EXPECT_FALSE(Dlg.aNextPage->isEnabled());
        Dlg.aFirstPage->trigger();
        Seen << Dlg.ePageNo->text();
        EXPECT_TRUE(Dlg.eZoom->text().endsWith(u'%'));
        Dlg.aActualSize->trigger();
        EXPECT_EQ(Dlg.eZoom->text(), QStringLiteral("100%"));
        Dlg.aZoomIn->trigger();
        EXPECT_EQ(Dlg.eZoom->text(), QStringLiteral("125%"));
        EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Druckvorschau "));
        EXPECT_TRUE(Dlg.pBottom->isVisible());
        Dlg.aWholePage->trigger();
        Dlg.resize(800, 757);
        QTest::qWait(800);   // the viewer renders its pages in the background
        DlgTest::Screenshot(&Dlg, QStringLiteral("OrderPreview"));
        Dlg.BitBtn2->click();
    });
    EXPECT_FALSE(Dlg.Execute(Doc, true));
    EXPECT_EQ(Seen, (QStringList{"1 von 3", "2 von 3", "3 von 3", "1 von 3"}));
    EXPECT_TRUE(Dlg.DocStream().isEmpty());

    WhileShown(Dlg, [&] { Dlg.BitBtn1->click(); });
    EXPECT_TRUE(Dlg.Execute(Doc, true));

    WhileShown(Dlg, [&] {
        EXPECT_FALSE(Dlg.pBottom->isVisible());
        Dlg.aClose->trigger();
    });
    EXPECT_FALSE(Dlg.Execute(Doc, false));
}

TEST(PDFPreviewDLGTest, PrintsOnlyWhenTheSetupIsConfirmed)
{
    FX_REQUIRE_TOOL("pdfinfo");
    QTemporaryDir Tmp;
    const QString Out = Tmp.path() + QStringLiteral("/printed.pdf");
    TdlgOrderPreview Dlg;
    int Asked = 0;
    bool Confirm = false;
    Dlg.SetOnPrinterSetup([&](QPrinter& P, QWidget*) {
        ++Asked;
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(Out);
        return Confirm;
    });
    const QByteArray Doc = ThreePages();
    WhileShown(Dlg, [&] {
        Dlg.bPrint->click();
        EXPECT_FALSE(QFile::exists(Out));
        Confirm = true;
        Dlg.dxBarButtonPrint->trigger();
    });
    Dlg.Execute(Doc, true);
    EXPECT_EQ(Asked, 2);
    QByteArray Info;
    ASSERT_EQ(FxTest::RunTool("pdfinfo", {Out}, &Info), 0);
    EXPECT_TRUE(Info.contains("Pages:           3")) << Info.toStdString();
}

TEST(PDFPreviewDLGTest, SaveAndReaderCopyHoldTheDocument)
{
    QTemporaryDir Tmp;
    const QString Saved = Tmp.path() + QStringLiteral("/copy.pdf");
    TdlgPDFPreview Dlg;
    Dlg.SetOnAskFileName([&](QWidget*) { return Saved; });
    QString Opened;
    Dlg.SetOnOpenFile([&](const QString& F) {
        Opened = F;
        return true;
    });
    const QByteArray Doc = ThreePages();
    QByteArray ReaderBytes;
    WhileShown(Dlg, [&] {
        Dlg.dxBarButtonSave->trigger();
        Dlg.dxBarButtonPreview->trigger();
        QFile F(Opened);
        if (F.open(QIODevice::ReadOnly))
            ReaderBytes = F.readAll();
    });
    EXPECT_FALSE(Dlg.Execute(Doc));
    QFile F(Saved);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Doc);
    EXPECT_EQ(ReaderBytes, Doc);
    EXPECT_TRUE(Opened.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))) << Opened.toStdString();
    EXPECT_NE(QFileInfo(Opened).fileName(), QStringLiteral("Temp.pdf"));

    // a cancelled save dialog writes nothing
    Dlg.SetOnAskFileName([](QWidget*) { return QString(); });
    QFile::remove(Saved);
    WhileShown(Dlg, [&] { Dlg.dxBarButtonSave->trigger(); });
    Dlg.Execute(Doc);
    EXPECT_FALSE(QFile::exists(Saved));
}

TEST(PDFPreviewDLGTest, UnreadableDocumentRaises)
{
    TdlgPDFPreview Dlg;
    EXPECT_THROW(Dlg.Execute(QByteArray("not a pdf")), Exception);
    EXPECT_THROW(Dlg.Execute(QStringLiteral("/nonexistent/x.pdf")), Exception);
}
