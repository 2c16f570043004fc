#pragma once
// One place of the selection: a picture of the input list with its
// information strip below (group, pose, number, mark, size, file name, crop
// state, the retouch boxes and, in card jobs, the card line with its menu),
// or the counters before the first and after the last picture, or the
// reference picture. The selection page shows three of these side by side.
//
// The view keeps no picture state of its own: every refresh reads the input
// list, the project and the cache again, so the page only sets InputList,
// Project, BitmapCache, ID and ViewMode and asks for UpdateMain or
// UpdateInfo. The counters are counted while painting, so the ends follow
// the background import without the page telling them what changed.
#include "Frame/BitmapViewFRM.h"
#include <QColor>
#include <QList>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QAction;
class QStackedWidget;
class QToolButton;
class QPushButton;
class TInputList;
class TProject;
class TSelPict;

namespace SelBitmapViewFRM {
enum TViewMode { vmNone, vmPict, vmFirst, vmLast, vmReference };
enum TInsertMode { imCompleteAndEdit, imCompleteAndOpen, imCompleteAndUseOnceMore };

// The cache ID of the reference picture: far above every picture ID.
constexpr int32_t ReferencePictID = 2147483647 - 100;

// The text colours of the poses, by the pose's index modulo 9; shared by
// the pose tabs and the pose list.
extern const std::array<QColor, 9> PoseColors;
QColor PoseColor(int AIndex);

// What the counters page counts. Each picture falls into the first class
// that matches (defective, QR code, discarded, assigned, not assigned);
// marked for editing is counted besides.
struct TCounters {
    int NotAssigned = 0;
    int Assigned = 0;
    int QRCodes = 0;
    int Discarded = 0;
    int Defective = 0;
    int Retouch = 0;
    int Total = 0;
};
TCounters CountPictures(const TInputList& AList);
}

class TSelBitmapViewFrame : public TBitmapViewFrame {
    Q_OBJECT
public:
    using TViewMode = SelBitmapViewFRM::TViewMode;
    using TInsertMode = SelBitmapViewFRM::TInsertMode;
    using TInsertEvent = std::function<void(QObject* ASender, TInsertMode AMode)>;
    using TNotifyEvent = std::function<void(QObject* ASender)>;

    explicit TSelBitmapViewFrame(QWidget* AOwner = nullptr);
    ~TSelBitmapViewFrame() override;

    TInputList* InputList() const { return FInputList; }
    void SetInputList(TInputList* AValue) { FInputList = AValue; }
    // A plain field: setting it does not refresh.
    TViewMode ViewMode() const { return FViewMode; }
    void SetViewMode(TViewMode AValue) { FViewMode = AValue; }
    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue) { FProject = AValue; }
    QColor ColorInfo() const { return FColorInfo; }
    void SetColorInfo(const QColor& AValue);
    // The input list's reference file; setting it loads the picture anew
    // into the cache (empty or a missing file: none).
    QString RefFileName() const;
    void SetRefFileName(const QString& AValue);

    void updMain() override;
    void updInfo();
    void UpdateMain();
    void UpdateInfo();
    void Paint() override;

    // The reference-picture dialog, then its choice as the reference.
    void OpenReferenceDLG();
    // Moves the crop frame of the picture shown when the key was given by
    // fractions of the picture.
    void MoveRect(double XOff, double YOff);
    // Scales that picture's crop frame.
    void SizeRect(double Off);
    // Marks that picture for editing (ALab false) or for the lab's
    // retouching, or takes the mark away.
    void ToggleRetusche(bool ALab);
    bool IsCurrentPict() const;
    // The input list's picture of ID; nullptr for none.
    TSelPict* GetPict() const;
    // The picture shown here when the input being handled was given.
    TSelPict* InputPict() const;
    // The picture the card menu's commands act on: the one shown when the
    // menu opened (the hot folder may turn the page meanwhile), else GetPict.
    TSelPict* PopupPict() const;

    TInsertEvent OnInsert;
    TNotifyEvent OnChangeRetusche;
    TNotifyEvent OnChangeInfo;

    // --- handlers
    void bClippingStateClick();
    void cbRetuscheClick();
    void cbLabRetuscheClick();
    void PopupMenu1Popup();
    void NeuerDatensatzClick();
    void DatensatzBearbeitenClick();
    void DatensatzZuweisenClick();
    void QRCodeBearbeitenClick();
    void ZuweisungAufhebenClick();
    void ZuweisungenBisBarcodeAufhebenClick();

    // --- components
    QToolButton* bInsert = nullptr;
    QToolButton* bInsertAndLoad = nullptr;
    QToolButton* bUseOnceMore = nullptr;
    QWidget* Panel1 = nullptr;
    QStackedWidget* dxPageControl1 = nullptr;
    QWidget* tsPict = nullptr;
    QWidget* tsReference = nullptr;
    QWidget* pBarcode = nullptr;
    QToolButton* bBarcode = nullptr;
    QLabel* lBarcode = nullptr;
    QWidget* Panel3 = nullptr;
    QCheckBox* cbLabRetusche = nullptr;
    QCheckBox* cbRetusche = nullptr;
    QWidget* pInfo = nullptr;
    QLabel* lError = nullptr;
    QLabel* lGroup = nullptr;
    QLabel* lPose = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* lIndex = nullptr;
    QLabel* lMark = nullptr;
    QLabel* lSize = nullptr;
    QLabel* lFileName = nullptr;
    QToolButton* bClippingState = nullptr;
    QWidget* pReference = nullptr;
    QPushButton* bOpenReferenceDLG = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* NeuerDatensatz = nullptr;
    QAction* DatensatzBearbeiten = nullptr;
    QAction* DatensatzZuweisen = nullptr;
    QAction* QRCodeBearbeiten = nullptr;
    QAction* ZuweisungAufheben = nullptr;
    QAction* ZuweisungenBisBarcodeAufheben = nullptr;

protected:
    void PaintTo(QPainter& ACanvas) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void PaintCounters(QPainter& ACanvas, int Y0);
    void ClearInfo();
    void FillPictInfo(TSelPict* APict);
    void ShowGroupAndPose(TSelPict* APict);
    void SetPanel2Colors(const QColor& ABack, const QColor& AText);
    void LayoutButtons();
    void LayoutInfo();
    // Runs the barcode-data dialog for the shown picture; AEdit starts it
    // with the picture's person.
    void RunBarcodeData(bool AEdit);
    void ChangeInfo();

    TInputList* FInputList = nullptr;
    TViewMode FViewMode = SelBitmapViewFRM::vmNone;
    TProject* FProject = nullptr;
    QColor FColorInfo{224, 222, 215};
    QWidget* FInfoRow = nullptr;
    // -1 while the card menu is closed.
    int32_t FPopupPictID = -1;
};
