/*
 * Drives the PDF preview and the order preview through their real modal loops. Where the dialog
 * must be open, WhileShown queues the checks first, then Execute blocks while they trigger actions
 * and read fields, and what they gathered in local variables is judged after it returns. Queued
 * after Execute, the checks would come only once the dialog had closed. Hooks on the dialog answer
 * for the printer set-up, the save dialog and the desktop's program.
 */
#include "DLG/PDFPreviewDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/OrderPreviewFixture.h"
#include "Order/OrderForm.h"
#include "Platform/AppExceptionHandler.h"
#include "support/TestHelpers.h"
#include <QAction>
#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QTemporaryDir>
#include <QFileInfo>
#include <memory>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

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
        // The zoom at opening depends on the viewer's size, so 100% is set first: only from there
        // is the next step up known to be 125%.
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
    // The dialog holds no document once Execute has returned, so the later runs are handed Doc
    // again.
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
    // The hook answers for the set-up dialog. It points the printer at Out even when it refuses,
    // so a print that ignored the refusal would leave a file there and be noticed.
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
    // One question for the button and one for the tool bar's action: both ways to print pass
    // through the set-up, and an earlier refusal does not block the next try.
    EXPECT_EQ(Asked, 2);
    QByteArray Info;
    ASSERT_EQ(FxTest::RunTool("pdfinfo", {Out}, &Info), 0);
    EXPECT_TRUE(Info.contains("Pages:           3")) << Info.toStdString();
}

// A printer that cannot be opened is reported in German, as the toolbar's
// handler shows it.
TEST(PDFPreviewDLGTest, APrinterThatCannotBeOpenedIsReportedInGerman)
{
    TdlgOrderPreview Dlg;
    Dlg.SetOnPrinterSetup([](QPrinter& P, QWidget*) {
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(QStringLiteral("/nonexistent/folder/printed.pdf"));
        return true;
    });
    QStringList Shown;
    // The handler keeps a reference to the local Shown, so the former one must be put back before
    // the test ends.
    const auto Old = AppExceptionHandler::SetHandler(
        [&](const std::exception& E) { Shown << QString::fromUtf8(E.what()); });
    WhileShown(Dlg, [&] {
        Dlg.bPrint->click();
        Dlg.BitBtn2->click();
    });
    Dlg.Execute(ThreePages(), true);
    AppExceptionHandler::SetHandler(Old);
    // A second report would add a part after '|' and break the comparison, so exactly this one
    // message is allowed.
    EXPECT_EQ(Shown.join(u'|').toStdString(), "Das Dokument kann nicht gedruckt werden.\r\n"
                                              "Der Drucker kann nicht geöffnet werden.");
}

TEST(PDFPreviewDLGTest, SaveAndReaderCopyHoldTheDocument)
{
    QTemporaryDir Tmp;
    const QString Saved = Tmp.path() + QStringLiteral("/copy.pdf");
    // On the heap, so that the dialog can be destroyed while the test goes on to look at the files
    // it left.
    auto Dlg = std::make_unique<TdlgPDFPreview>();
    Dlg->SetOnAskFileName([&](QWidget*) { return Saved; });
    QStringList Opened;
    Dlg->SetOnOpenFile([&](const QString& F) {
        Opened << F;
        return true;
    });
    const QByteArray Doc = ThreePages();
    WhileShown(*Dlg, [&] {
        Dlg->dxBarButtonSave->trigger();
        Dlg->dxBarButtonPreview->trigger();
        Dlg->dxBarButtonPreview->trigger();
    });
    EXPECT_FALSE(Dlg->Execute(Doc));
    QFile F(Saved);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Doc);

    // a cancelled save dialog writes nothing
    Dlg->SetOnAskFileName([](QWidget*) { return QString(); });
    // The copy of the first run has to go, or the check below would find it although nothing new
    // was written.
    QFile::remove(Saved);
    WhileShown(*Dlg, [&] { Dlg->dxBarButtonSave->trigger(); });
    Dlg->Execute(Doc);
    EXPECT_FALSE(QFile::exists(Saved));

    // The desktop's program may open its copy long after the preview is
    // gone, and a second "Reader" must not take the first one's copy away.
    Dlg.reset();
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_NE(Opened[0], Opened[1]);
    for (const QString& Name : Opened) {
        EXPECT_TRUE(Name.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))) << Name.toStdString();
        EXPECT_NE(QFileInfo(Name).fileName(), QStringLiteral("Temp.pdf"));
        QFile Copy(Name);
        ASSERT_TRUE(Copy.open(QIODevice::ReadOnly)) << Name.toStdString();
        EXPECT_EQ(Copy.readAll(), Doc);
    }
}

TEST(PDFPreviewDLGTest, TheZoomFieldShowsTheZoomInPercent)
{
    TdlgOrderPreview Dlg;
    const QByteArray Doc = ThreePages();
    // The page's height on the screen at the zoom the field shows.
    auto ShownHeight = [&] {
        const QString Text = Dlg.eZoom->text();
        EXPECT_TRUE(Text.endsWith(u'%')) << Text.toStdString();
        const double Zoom = Text.chopped(1).toDouble() / 100;
        QPdfDocument D;
        QBuffer B;
        B.setData(Doc);
        B.open(QIODevice::ReadOnly);
        D.load(&B);
        // A point is 1/72 inch, so pixels are points · dpi / 72 · zoom: a page of 842 points at 96
        // dpi and 62% is about 696 pixels high.
        return D.pagePointSize(0).height() * Dlg.dxPDFViewer1->logicalDpiY() / 72.0 * Zoom;
    };
    double Bar = 0, NoBar = 0;
    WhileShown(Dlg, [&] {
        // The preview opens on whole pages: the field shows that zoom at once.
        const double First = ShownHeight();
        // Two pixels of slack at the top; the lower limit of 80% keeps a page shown much too small
        // from passing.
        EXPECT_LE(First, Dlg.dxPDFViewer1->viewport()->height() + 2);
        EXPECT_GE(First, Dlg.dxPDFViewer1->viewport()->height() * 0.8);
        Dlg.aWholePage->trigger();
        QCoreApplication::processEvents();
        Bar = ShownHeight();
        // A whole page fits the viewer's height (the page is upright).
        EXPECT_LE(Bar, Dlg.dxPDFViewer1->viewport()->height() + 2);
        EXPECT_GE(Bar, Dlg.dxPDFViewer1->viewport()->height() * 0.8);
        // Only the viewer grows when the bottom bar goes: the field follows.
        Dlg.pBottom->hide();
        QCoreApplication::processEvents();
        NoBar = ShownHeight();
        EXPECT_GE(NoBar, Dlg.dxPDFViewer1->viewport()->height() * 0.8);
    });
    Dlg.Execute(Doc, true);
    // A higher viewer fits the whole page at a higher zoom, so the height without the bar must be
    // the larger one.
    EXPECT_GT(NoBar, Bar);
}

TEST(PDFPreviewDLGTest, UnreadableDocumentRaises)
{
    TdlgPDFPreview Dlg;
    // Contents and file path are two forms of Execute. Nothing is queued that could close the
    // dialog, so both have to raise instead of entering the loop.
    EXPECT_THROW(Dlg.Execute(QByteArray("not a pdf")), Exception);
    EXPECT_THROW(Dlg.Execute(QStringLiteral("/nonexistent/x.pdf")), Exception);
}

// At the size each preview opens with, every button of the tool bar is on
// screen, none behind the overflow arrow, and "Schließen" closes.
TEST(PDFPreviewDLGTest, EveryToolButtonShownAtTheDefaultSize)
{
    const QByteArray Doc = ThreePages();
    TdlgPDFPreview Plain;
    TdlgOrderPreview Order;
    struct TCase {
        TdlgPDFPreview* Dlg;
        bool Bottom;
        const char* Name;
    };
    for (const TCase& C : {TCase{&Plain, false, "PDFPreview"}, TCase{&Order, true, "OrderPreviewDefault"},
                           TCase{&Order, false, "OrderPreviewWithoutBottom"}}) {
        SCOPED_TRACE(C.Name);
        TdlgPDFPreview& Dlg = *C.Dlg;
        // An ASSERT inside the lambda leaves only the lambda, and WhileShown then rejects the
        // dialog as usual; Checked tells after Execute whether the block got as far as the click.
        bool Checked = false;
        WhileShown(Dlg, [&] {
            QTest::qWait(50);
            const QRect Inside = Dlg.rect();
            int Shown = 0;
            for (QToolBar* Bar : Dlg.findChildren<QToolBar*>()) {
                for (QAction* A : Bar->actions()) {
                    if (A->isSeparator())
                        continue;
                    QWidget* W = Bar->widgetForAction(A);
                    ASSERT_NE(W, nullptr) << A->text().toStdString();
                    EXPECT_TRUE(W->isVisible()) << A->text().toStdString();
                    // mapTo gives the widget's place in the dialog's own coordinates; contains
                    // asks for the whole rectangle, so a button cut off at the edge fails as well.
                    EXPECT_TRUE(Inside.contains(QRect(W->mapTo(&Dlg, QPoint()), W->size())))
                        << A->text().toStdString();
                    if (qobject_cast<QToolButton*>(W)) {
                        EXPECT_GE(W->width(), W->sizeHint().width()) << A->text().toStdString();
                    }
                    ++Shown;
                }
            }
            // The loops alone would pass on an empty tool bar; the count of 16, the same in all
            // three cases, rules that out.
            EXPECT_EQ(Shown, 16) << "buttons and fields";
            DlgTest::Screenshot(&Dlg, QString::fromLatin1(C.Name));
            // The tool bar is found through the action itself. value(0) gives null on an empty
            // list and the cast gives null on another kind of object; both end at the assert.
            auto* CloseBar = qobject_cast<QToolBar*>(Dlg.aClose->associatedObjects().value(0));
            ASSERT_NE(CloseBar, nullptr);
            QWidget* Close = CloseBar->widgetForAction(Dlg.aClose);
            ASSERT_NE(Close, nullptr);
            Checked = true;
            QTest::mouseClick(Close, Qt::LeftButton);
            // The click has already hidden the dialog at this point, so WhileShown finds it
            // invisible and does not reject it again.
            EXPECT_FALSE(Dlg.isVisible()) << "closed by Schließen";
        });
        const bool Result = C.Dlg == &Order ? Order.Execute(Doc, C.Bottom) : Plain.Execute(Doc);
        EXPECT_TRUE(Checked);
        EXPECT_FALSE(Result);
    }
}
