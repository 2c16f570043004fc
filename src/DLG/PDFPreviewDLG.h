#pragma once
// Shows a PDF modally with a tool bar: print, save, open in the desktop's
// PDF program, page navigation and zoom. The order variant adds OK,
// Cancel and "Drucken" at its foot.
#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QToolBar;

class TdlgPDFPreview : public QDialog {
    Q_OBJECT
public:
    explicit TdlgPDFPreview(QWidget* AOwner = nullptr);
    ~TdlgPDFPreview() override;

    // True when the dialog was closed with OK. A document that cannot be
    // loaded raises before the dialog is shown.
    bool Execute(const QByteArray& APDFDoc);
    bool Execute(const QString& AFileName);

    const QByteArray& DocStream() const { return FDocStream; }

    // The printer set-up; true to print. Tests replace the dialog.
    using TPrinterSetup = std::function<bool(QPrinter& APrinter, QWidget* AParent)>;
    void SetOnPrinterSetup(const TPrinterSetup& AValue) { FOnPrinterSetup = AValue; }
    // The save dialog; an empty name saves nothing. Tests replace it.
    using TAskFileName = std::function<QString(QWidget* AParent)>;
    void SetOnAskFileName(const TAskFileName& AValue) { FOnAskFileName = AValue; }
    // Opens a file in the desktop's program for it. Tests replace it.
    using TOpenFile = std::function<bool(const QString& AFileName)>;
    void SetOnOpenFile(const TOpenFile& AValue) { FOnOpenFile = AValue; }

    // The tool bar's actions and fields, in tool-bar order: print, save,
    // reader and the pages on dxBarFile, the zoom and "Schließen" on
    // dxBarZoom, which goes below the first where both do not fit a row.
    QWidget* pBars = nullptr;
    QToolBar* dxBarFile = nullptr;
    QToolBar* dxBarZoom = nullptr;
    QAction* dxBarButtonPrint = nullptr;
    QAction* dxBarButtonSave = nullptr;
    QAction* dxBarButtonPreview = nullptr;
    QAction* aFirstPage = nullptr;
    QAction* aPriorPage = nullptr;
    QLineEdit* ePageNo = nullptr;
    QAction* aNextPage = nullptr;
    QAction* aLastPage = nullptr;
    QAction* aActualSize = nullptr;
    QAction* aWholePage = nullptr;
    QAction* aPageWidth = nullptr;
    QAction* aZoomIn = nullptr;
    QLineEdit* eZoom = nullptr;
    QComboBox* cbZoom = nullptr;
    QAction* aZoomOut = nullptr;
    QAction* aClose = nullptr;
    QPdfView* dxPDFViewer1 = nullptr;

    // Shows page AIndex (from 0).
    void GoToPage(int AIndex);
    int CurrentPage() const;
    int PageCount() const;
    // The zoom in percent as shown.
    int ZoomPercent() const;

    void Print();
    void Save();
    // Writes a copy for the desktop's PDF program and opens it; the copy
    // stays until the program ends, since the reader may read it late.
    void OpenInReader();

protected:
    bool Run();
    void UpdateButtons();
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ArrangeBars();
    void SetZoom(double AFactor);
    void Clear();

    std::unique_ptr<QPdfDocument> FDocument;
    QByteArray FDocStream;
    QBuffer FBuffer;
    TPrinterSetup FOnPrinterSetup;
    TAskFileName FOnAskFileName;
    TOpenFile FOnOpenFile;
    QBoxLayout* FBarRows = nullptr;
};

class QPushButton;
class QWidget;

class TdlgOrderPreview : public TdlgPDFPreview {
    Q_OBJECT
public:
    explicit TdlgOrderPreview(QWidget* AOwner = nullptr);
    // Without the bottom bar the dialog closes only with "Schließen" or
    // the window's close box, so the result is false.
    bool Execute(const QByteArray& APDFDoc, bool AShowBottomBar);
    bool Execute(const QString& AFileName, bool AShowBottomBar);

    QWidget* pBottom = nullptr;
    QPushButton* bPrint = nullptr;
    QPushButton* BitBtn1 = nullptr;   // OK
    QPushButton* BitBtn2 = nullptr;   // Cancel
};
