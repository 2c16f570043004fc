/*
 * Shows a PDF held in memory and lets the user page, zoom, print, save or hand it to another
 * program. Both Execute overloads fill FDocStream and end in Run, which loads the bytes through
 * FBuffer, blocks in exec and empties everything afterwards. Print, Save and OpenInReader work
 * from the bytes in FDocStream, not from what the viewer renders, so they have something to work
 * on only while Run is under way. Changes of page, zoom or size, from the tool bar or the viewer,
 * end in UpdateButtons. The order variant reuses all of this and adds a way to accept.
 */
#include "DLG/PDFPreviewDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PdfPrint.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "Platform/QtFileDialog.h"
#include "QLib/RTL/RtlSysError.h"
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Must stay in ascending order: "+" takes the first step above the present zoom and "-" searches
// from the back for the first one below it. At 110 % they give 125 and 100.
const int ZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 400, 500};

// The folder of the reader copies: private to this run of the program and
// removed with the application object, so that no copy vanishes while the
// desktop's program still has to open it.
class TReaderCopies : public QObject {
public:
    explicit TReaderCopies(const QString& ATemplate) : QObject(QCoreApplication::instance()), Dir(ATemplate) {}
    QTemporaryDir Dir;
};

QString ReaderCopyFolder()
{
    // The application object owns the folder object and deletes it; the QPointer then turns null
    // instead of dangling, and a later call would make a new folder.
    static QPointer<TReaderCopies> Copies;
    if (!Copies || !Copies->Dir.isValid()) {
        // Reached with an object only when its folder could not be made; it is dropped so that
        // every call tries again. Deleting null does nothing.
        delete Copies.data();
        QString Base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // QTemporaryDir does not create missing parent folders, so the cache folder is made first;
        // if that fails, the system's temporary folder serves.
        if (Base.isEmpty() || !QDir().mkpath(Base))
            Base = QDir::tempPath();
        Copies = new TReaderCopies(Base + QStringLiteral("/Vorschau-XXXXXX"));
        if (!Copies->Dir.isValid())
            throw EWriteError(Exception::Fmt(QStringLiteral("Der Ordner \"%s\" kann nicht angelegt werden.\r\n%s"),
                                             Base, SysErrorText(Copies->Dir.errorString())));
    }
    return Copies->Dir.path();
}
}   // namespace

TdlgPDFPreview::TdlgPDFPreview(QWidget* AOwner) : QDialog(AOwner), FDocument(std::make_unique<QPdfDocument>())
{
    setSizeGripEnabled(true);
    resize(800, 900);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    // The tool bar in two halves, side by side where the dialog is wide
    // enough and else one above the other: a single bar would hide its last
    // buttons, "Schließen" among them, behind its overflow arrow.
    pBars = new QWidget(this);
    pBars->setObjectName(QStringLiteral("pBars"));
    FBarRows = new QBoxLayout(QBoxLayout::LeftToRight, pBars);
    FBarRows->setContentsMargins(0, 0, 0, 0);
    FBarRows->setSpacing(0);
    dxBarFile = new QToolBar(pBars);
    dxBarFile->setObjectName(QStringLiteral("dxBarFile"));
    dxBarZoom = new QToolBar(pBars);
    dxBarZoom->setObjectName(QStringLiteral("dxBarZoom"));
    for (QToolBar* Bar : {dxBarFile, dxBarZoom}) {
        Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        FBarRows->addWidget(Bar);
    }
    QToolBar* Bar = dxBarFile;
    // Bar is captured by reference: setting it to dxBarZoom further down sends all later actions
    // to the second bar. The order of the calls is the order of the buttons.
    auto Act = [this, &Bar](const QString& AText, const char* AName, auto AWork) {
        QAction* A = Bar->addAction(AText);
        A->setObjectName(QString::fromLatin1(AName));
        // Print, Save and OpenInReader throw when they fail, and an exception must not travel
        // through Qt's signal delivery, so the work runs inside Guarded. AWork is copied into the
        // connection because Act's parameter is gone when the action fires.
        connect(A, &QAction::triggered, this, [AWork] { AppExceptionHandler::Guarded(AWork); });
        return A;
    };
    dxBarButtonPrint = Act(QStringLiteral("&Print"), "dxBarButtonPrint", [this] { Print(); });
    dxBarButtonSave = Act(QStringLiteral("Speichern"), "dxBarButtonSave", [this] { Save(); });
    dxBarButtonPreview = Act(QStringLiteral("Reader"), "dxBarButtonPreview", [this] { OpenInReader(); });
    dxBarFile->addSeparator();
    aFirstPage = Act(QStringLiteral("|<"), "aFirstPage", [this] { GoToPage(0); });
    aPriorPage = Act(QStringLiteral("<"), "aPriorPage", [this] { GoToPage(CurrentPage() - 1); });
    ePageNo = new QLineEdit(dxBarFile);
    ePageNo->setObjectName(QStringLiteral("ePageNo"));
    ePageNo->setFixedWidth(69);
    ePageNo->setReadOnly(true);
    ePageNo->setAlignment(Qt::AlignCenter);
    dxBarFile->addWidget(ePageNo);
    aNextPage = Act(QStringLiteral(">"), "aNextPage", [this] { GoToPage(CurrentPage() + 1); });
    aLastPage = Act(QStringLiteral(">|"), "aLastPage", [this] { GoToPage(PageCount() - 1); });
    Bar = dxBarZoom;
    aActualSize = Act(QStringLiteral("100%"), "aActualSize", [this] { SetZoom(1.0); });
    aWholePage = Act(QStringLiteral("Ganze Seite"), "aWholePage", [this] {
        dxPDFViewer1->setZoomMode(QPdfView::ZoomMode::FitInView);
        UpdateButtons();
    });
    aPageWidth = Act(QStringLiteral("Seitenbreite"), "aPageWidth", [this] {
        dxPDFViewer1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        UpdateButtons();
    });
    aZoomIn = Act(QStringLiteral("+"), "aZoomIn", [this] {
        const int Now = ZoomPercent();
        // From a fitted zoom of 87 % this goes to 100; at 500 % or more no step is larger and
        // nothing happens.
        for (int Step : ZoomSteps)
            if (Step > Now) {
                SetZoom(Step / 100.0);
                return;
            }
    });
    eZoom = new QLineEdit(dxBarZoom);
    eZoom->setObjectName(QStringLiteral("eZoom"));
    eZoom->setFixedWidth(57);
    eZoom->setReadOnly(true);
    eZoom->setAlignment(Qt::AlignCenter);
    dxBarZoom->addWidget(eZoom);
    cbZoom = new QComboBox(dxBarZoom);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    for (int Step : ZoomSteps)
        cbZoom->addItem(QStringLiteral("%1 %").arg(Step), Step);
    cbZoom->addItem(QStringLiteral("Originalgröße"), 100);
    // The item data is a percentage when positive; -1 and -2 mark the two fitting modes, which
    // have no fixed percentage.
    cbZoom->addItem(QStringLiteral("Ganze Seite"), -1);
    cbZoom->addItem(QStringLiteral("Seitenbreite"), -2);
    // Nothing is preselected, as the viewer starts in a fitting mode; the zoom in force is shown
    // by eZoom, not by this box.
    cbZoom->setCurrentIndex(-1);
    // The activated signal comes only from a choice by the user, even of the entry already
    // selected, so picking "100 %" again after "+" returns to 100 %.
    connect(cbZoom, &QComboBox::activated, this, [this](int AIndex) {
        const int V = cbZoom->itemData(AIndex).toInt();
        if (V == -1)
            aWholePage->trigger();
        else if (V == -2)
            aPageWidth->trigger();
        else
            SetZoom(V / 100.0);
    });
    dxBarZoom->addWidget(cbZoom);
    aZoomOut = Act(QStringLiteral("-"), "aZoomOut", [this] {
        const int Now = ZoomPercent();
        for (auto It = std::rbegin(ZoomSteps); It != std::rend(ZoomSteps); ++It)
            if (*It < Now) {
                SetZoom(*It / 100.0);
                return;
            }
    });
    dxBarZoom->addSeparator();
    aClose = Act(QStringLiteral("Schließen"), "aClose", [this] { reject(); });
    Layout->addWidget(pBars);

    dxPDFViewer1 = new QPdfView(this);
    dxPDFViewer1->setObjectName(QStringLiteral("dxPDFViewer1"));
    dxPDFViewer1->setPageMode(QPdfView::PageMode::SinglePage);
    dxPDFViewer1->setZoomMode(QPdfView::ZoomMode::FitInView);
    // The viewer only borrows the document. It is attached once, still empty, and each Run loads
    // into the same object.
    dxPDFViewer1->setDocument(FDocument.get());
    Layout->addWidget(dxPDFViewer1, 1);
    connect(dxPDFViewer1->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdateButtons(); });
    connect(dxPDFViewer1, &QPdfView::zoomFactorChanged, this, [this] { UpdateButtons(); });
    connect(dxPDFViewer1, &QPdfView::zoomModeChanged, this, [this] { UpdateButtons(); });
    // The fitting modes change their zoom with the viewer's size, which
    // also changes without the dialog's (the order variant's bottom bar).
    dxPDFViewer1->viewport()->installEventFilter(this);

    FOnPrinterSetup = [](QPrinter& APrinter, QWidget* AParent) {
        QPrintDialog Dialog(&APrinter, AParent);
        // the whole document is printed
        Dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        return Dialog.exec() == QDialog::Accepted;
    };
    FOnAskFileName = [](QWidget* AParent) {
        // the dialog itself asks before an existing file is replaced
        QString Name = QtFileDialog::SaveFileName(AParent, QStringLiteral("Speichern"), QString(),
                                                  QStringLiteral("PDF-Dateien (*.pdf)"));
        if (!Name.isEmpty() && QFileInfo(Name).suffix().isEmpty())
            Name += QStringLiteral(".pdf");
        return Name;
    };
    FOnOpenFile = [](const QString& AFileName) { return QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName)); };
}

TdlgPDFPreview::~TdlgPDFPreview()
{
    // FDocument is a member and so is destroyed before the QDialog base deletes its child widgets;
    // without this line the viewer would outlive the document it points to.
    dxPDFViewer1->setDocument(nullptr);
}

bool TdlgPDFPreview::Execute(const QByteArray& APDFDoc)
{
    FDocStream = APDFDoc;
    return Run();
}

bool TdlgPDFPreview::Execute(const QString& AFileName)
{
    QFile File(AFileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht geöffnet werden.\r\n%s"), AFileName,
                                         SysErrorText(File.errorString())));
    // The whole file is taken into memory, so saving, printing and the reader copy use the content
    // as read here, even if the file changes while the dialog is open.
    FDocStream = File.readAll();
    return Run();
}

void TdlgPDFPreview::Clear()
{
    // The document goes first because it reads from FBuffer, and FBuffer must be closed before
    // setData, which has no effect on an open buffer.
    FDocument->close();
    FBuffer.close();
    FBuffer.setData(QByteArray());
    FDocStream.clear();
}

bool TdlgPDFPreview::Run()
{
    FBuffer.close();
    FBuffer.setData(FDocStream);
    FBuffer.open(QIODevice::ReadOnly);
    FDocument->load(&FBuffer);
    // A document that loads but has no pages is refused too. Clear runs before the throw, so that
    // a failed run leaves no bytes behind in FDocStream.
    if (FDocument->status() != QPdfDocument::Status::Ready || FDocument->pageCount() < 1) {
        Clear();
        throw EReadError(QStringLiteral("Das PDF-Dokument kann nicht geladen werden."));
    }
    setWindowTitle(QStringLiteral("Druckvorschau "));
    // The dialog object can be run repeatedly, and the navigator may still stand on a page of the
    // previous document. The call also brings the page field and the buttons in line with the new
    // page count.
    GoToPage(0);
    int Result = QDialog::Rejected;
    try {
        Result = exec();
    } catch (...) {
        // Clear runs on both ways out of exec, which means that DocStream() is empty once Execute
        // has returned; callers can read it only while the dialog is open.
        Clear();
        throw;
    }
    Clear();
    return Result == QDialog::Accepted;
}

int TdlgPDFPreview::CurrentPage() const { return dxPDFViewer1->pageNavigator()->currentPage(); }
int TdlgPDFPreview::PageCount() const { return FDocument->pageCount(); }

void TdlgPDFPreview::GoToPage(int AIndex)
{
    // Without pages the upper bound below would be -1, under the lower bound 0, which std::clamp
    // does not allow.
    if (PageCount() < 1)
        return;
    // Lets the page actions pass neighbours unchecked: "<" on the first page asks for -1 and gets
    // 0.
    AIndex = std::clamp(AIndex, 0, PageCount() - 1);
    dxPDFViewer1->pageNavigator()->jump(AIndex, QPointF(), dxPDFViewer1->zoomFactor());
    // The navigator signals only a change of page, so a jump to the page already shown needs this
    // call of its own.
    UpdateButtons();
}

void TdlgPDFPreview::SetZoom(double AFactor)
{
    // The mode is switched first, since the viewer heeds its zoom factor only in Custom mode.
    // AFactor is a ratio: 1.25 shows 125 %.
    dxPDFViewer1->setZoomMode(QPdfView::ZoomMode::Custom);
    dxPDFViewer1->setZoomFactor(AFactor);
    UpdateButtons();
}

// In Custom mode the viewer's factor is the answer; in the fitting modes it is computed from page
// and viewport. A page of 600 x 800 points at 96 dpi measures 800 x 1067 pixels. In a free area of
// 760 x 800 the width allows 0.95 and the height 0.75, so "Seitenbreite" reports 95 and "Ganze
// Seite", which takes the smaller, 75.
int TdlgPDFPreview::ZoomPercent() const
{
    if (dxPDFViewer1->zoomMode() == QPdfView::ZoomMode::Custom || PageCount() < 1)
        return int(std::lround(dxPDFViewer1->zoomFactor() * 100));
    // the fitting modes keep no factor: work out the one they show
    const QSizeF Page = FDocument->pagePointSize(std::max(0, CurrentPage())) * dxPDFViewer1->logicalDpiX() / 72.0;
    const QMargins M = dxPDFViewer1->documentMargins();
    const QSize View = dxPDFViewer1->viewport()->size() - QSize(M.left() + M.right(), M.top() + M.bottom());
    // A viewport no larger than the margins leaves a zero or negative area, and an empty page size
    // would be a divisor of zero; 100 stands in for both.
    if (Page.isEmpty() || View.isEmpty())
        return 100;
    double F = View.width() / Page.width();
    if (dxPDFViewer1->zoomMode() == QPdfView::ZoomMode::FitInView)
        F = std::min(F, View.height() / Page.height());
    return int(std::lround(F * 100));
}

void TdlgPDFPreview::UpdateButtons()
{
    // Page indexes count from 0, the display from 1. Index 4 of 5 pages reads "5 von 5" and
    // disables ">" and ">|"; without a document all four page actions are off.
    ePageNo->setText(QStringLiteral("%1 von %2").arg(CurrentPage() + 1).arg(PageCount()));
    eZoom->setText(QStringLiteral("%1%").arg(ZoomPercent()));
    const bool Loaded = PageCount() > 0;
    aFirstPage->setEnabled(Loaded && CurrentPage() > 0);
    aPriorPage->setEnabled(Loaded && CurrentPage() > 0);
    aNextPage->setEnabled(Loaded && CurrentPage() + 1 < PageCount());
    aLastPage->setEnabled(Loaded && CurrentPage() + 1 < PageCount());
}

void TdlgPDFPreview::resizeEvent(QResizeEvent* AEvent)
{
    QDialog::resizeEvent(AEvent);
    ArrangeBars();
    UpdateButtons();
}

void TdlgPDFPreview::ArrangeBars()
{
    // Compares the widths the bars ask for, not those they have, because the latter depend on the
    // direction chosen here. Hints of 450 and 400 share a row at a width of 900 and are stacked at
    // 800.
    const bool OneRow = dxBarFile->sizeHint().width() + dxBarZoom->sizeHint().width() <= width();
    FBarRows->setDirection(OneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

bool TdlgPDFPreview::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The viewport already has its new size when this event arrives, so ZoomPercent computes with
    // the right one. The filter only watches; the event goes on to the viewport.
    if (AWatched == dxPDFViewer1->viewport() && AEvent->type() == QEvent::Resize)
        UpdateButtons();
    return QDialog::eventFilter(AWatched, AEvent);
}

void TdlgPDFPreview::Save()
{
    const QString Name = FOnAskFileName ? FOnAskFileName(this) : QString();
    // An empty name means the user cancelled, which ends quietly rather than as an error.
    if (Name.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write does
    // not leave a half-written document under the chosen name.
    QSaveFile File(Name);
    QString Reason;
    if (!RtlSaveFile::Save(File, FDocStream, &Reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"), Name, Reason));
}

void TdlgPDFPreview::OpenInReader()
{
    // a private copy per showing: never a fixed name that another user or
    // a second preview could replace while the reader has it open
    QTemporaryFile Copy(ReaderCopyFolder() + QStringLiteral("/Vorschau-XXXXXX.pdf"));
    // Copy is local, and its destructor would otherwise delete the file on return, while the
    // reader may still be loading it. ReaderCopyFolder's folder does the cleaning up instead.
    Copy.setAutoRemove(false);
    // A short write counts as a failure, and flush pushes out buffered bytes so that a full disk
    // shows up here and not after the reader has started.
    if (!Copy.open() || Copy.write(FDocStream) != FDocStream.size() || !Copy.flush()) {
        // The error text is fetched before remove, which can overwrite it.
        const QString Error = SysErrorText(Copy.errorString());
        Copy.remove();
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"),
                                         Copy.fileName(), Error));
    }
    // Closed before the reader starts, so that no handle of this program is in its way.
    Copy.close();
    if (FOnOpenFile && !FOnOpenFile(Copy.fileName()))
        throw EOSError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden."),
                                      Copy.fileName()));
}

void TdlgPDFPreview::Print()
{
    if (PageCount() < 1)
        return;
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setDocName(QString());
    // Cancelling the set-up returns without printing or a message; a missing callback counts as
    // cancelled.
    if (!FOnPrinterSetup || !FOnPrinterSetup(Printer, this))
        return;
    // The order sheet's path: every page, at a resolution that a 1200-dpi
    // printer cannot blow up to half a gigabyte per page.
    QString Error;
    if (!Platform::PrintPdf(FDocStream, Printer, &Error))
        throw EOSError(QStringLiteral("Das Dokument kann nicht gedruckt werden.\r\n%1").arg(Error));
}

// ======================================================= TdlgOrderPreview
TdlgOrderPreview::TdlgOrderPreview(QWidget* AOwner) : TdlgPDFPreview(AOwner)
{
    resize(670, 757);
    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setFixedHeight(48);
    auto* L = new QHBoxLayout(pBottom);
    bPrint = new QPushButton(QStringLiteral("Drucken"), pBottom);
    bPrint->setObjectName(QStringLiteral("bPrint"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), pBottom);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), pBottom);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    L->addWidget(bPrint);
    L->addStretch(1);
    L->addWidget(BitBtn1);
    L->addWidget(BitBtn2);
    // This is the vertical layout made by the base constructor, so the bar lands below the viewer.
    layout()->addWidget(pBottom);
    connect(bPrint, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { Print(); }); });
    // The one place that accepts the dialog: every other way of closing it makes Execute return
    // false.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TdlgOrderPreview::Execute(const QByteArray& APDFDoc, bool AShowBottomBar)
{
    // Set on every call, since the same dialog may be run with and without the bar. The qualified
    // call below is needed because the two-argument overloads hide the base's Execute.
    pBottom->setVisible(AShowBottomBar);
    return TdlgPDFPreview::Execute(APDFDoc);
}

bool TdlgOrderPreview::Execute(const QString& AFileName, bool AShowBottomBar)
{
    pBottom->setVisible(AShowBottomBar);
    return TdlgPDFPreview::Execute(AFileName);
}
