/*
 * Shows a picture of an input list, or a start, end or reference page in its place, above an
 * information strip with a card menu. FViewMode decides both what PaintTo draws and what updInfo
 * fills in, and updInfo ends with LayoutInfo, which places the strip's widgets by hand. Pictures
 * are looked up by ID: GetPict gives the one shown, InputPict the one an input was given on,
 * PopupPict the one the open menu belongs to. The card commands that run a dialog look their
 * picture up again afterwards, and hold the automatic save while they change it.
 */
#include "Frame/SelBitmapViewFRM.h"
#include "Data/CardCode.h"
#include "DLG/BarcodeDataDLG.h"
#include "DLG/ImageListsDM.h"
#include "DLG/QRCodeEditDLG.h"
#include "DLG/ReferenceDLG.h"
#include "DLG/SelectBarcodeIdDLG.h"
#include "Data/BarcodeData.h"
#include "Data/Clipping.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProductEnums.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ElidedCaption.h"
#include "Platform/InputTime.h"
#include "Platform/LabelMarkup.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using AppExceptionHandler::Guarded;
using BitmapViewFRM::CacheUpdate;
using QLib4GraphicBitmapCache::TQLBitmapItem;
using QLib4GraphicUtils::TRect;
using namespace SelBitmapViewFRM;

namespace {
const QColor KGrey(128, 128, 128);
const QColor KRed(255, 0, 0);
const QColor KNavy(0, 0, 128);

QFont ArialPoints(int APoints, bool ABold)
{
    QFont f(LabelMarkup::FontFamily(QStringLiteral("Arial")));
    f.setPointSize(APoints);
    f.setBold(ABold);
    return f;
}

QFont ArialPixels(int APixels, bool ABold)
{
    QFont f(LabelMarkup::FontFamily(QStringLiteral("Arial")));
    f.setPixelSize(APixels);
    f.setBold(ABold);
    return f;
}

// Text placed by its top edge, as the platform's text output did.
void TextOutTop(QPainter& ACanvas, int X, int Y, const QString& AText)
{
    // drawText with a point takes the baseline, so the ascent is added: with Y 20 and an ascent of
    // 15 the text is drawn on the baseline 35.
    ACanvas.drawText(QPoint(X, Y + ACanvas.fontMetrics().ascent()), AText);
}

// Sets two palette roles, because labels draw their text with WindowText and push buttons with
// ButtonText; both kinds of widget are passed in here.
void SetTextColor(QWidget* AWidget, const QColor& AColor)
{
    QPalette pal = AWidget->palette();
    pal.setColor(QPalette::WindowText, AColor);
    pal.setColor(QPalette::ButtonText, AColor);
    AWidget->setPalette(pal);
}

void SetBackColor(QWidget* AWidget, const QColor& AColor)
{
    // A plain child widget does not fill its background by itself; without this the Window colour
    // set below would not show.
    AWidget->setAutoFillBackground(true);
    QPalette pal = AWidget->palette();
    pal.setColor(QPalette::Window, AColor);
    AWidget->setPalette(pal);
}

QLabel* PlainLabel(QWidget* AParent, const char* AName)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    // Names, groups, file names and codes come from outside: never markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A group's, a pose's or a file's name: as long as the photographer made
// it, shortened to the view with an ellipsis and whole in its tool tip.
QLabel* NameLabel(QWidget* AParent, const char* AName)
{
    auto* l = new TElidedLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Makes a button that starts hidden, since updInfo shows the three finishing buttons on the end
// page alone. It takes no focus, so a click on it leaves the keyboard focus where it was.
QToolButton* EndButton(QWidget* AParent, const char* AName, const QString& ACaption)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setText(ACaption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    return b;
}

TFotavexApplication* Appl()
{
    return FotavexAppl;
}

// Holds the automatic save for a scope.
struct TAutoSaveLock {
    TAutoSaveLock()
    {
        if (Appl())
            Appl()->LockAutoSave();
    }
    ~TAutoSaveLock()
    {
        // An exception that leaves a destructor ends the program, so the unlocking runs inside
        // Guarded.
        if (Appl())
            AppExceptionHandler::Guarded([] { Appl()->UnlockAutoSave(); });
    }
    // A copy would unlock a second time for a single lock, so copying is ruled out.
    TAutoSaveLock(const TAutoSaveLock&) = delete;
    TAutoSaveLock& operator=(const TAutoSaveLock&) = delete;
};

// Finds the person by ID and climbs two levels in the XML, from the person to its container and
// from there to the group element, whose Bezeichnung is returned. An unknown person gives an empty
// string.
QString GroupOfPerson(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* AProject, const QString& APerID)
{
    const XMLFXBarcodeProjectV2::IXMLPerson p = QSRoot::FindBarcodeProjectPerson(AProject, APerID);
    if (p.IsNull())
        return QString();
    return XMLFXBarcodeProjectV2::IXMLGroup(p.Element().parentNode().parentNode().toElement()).Bezeichnung();
}
}

// ------------------------------------------------------------------ helpers

const std::array<QColor, 9> SelBitmapViewFRM::PoseColors = {
    QColor(0, 0, 128),   QColor(0, 128, 128), QColor(0, 128, 0),   QColor(128, 128, 0), QColor(128, 0, 0),
    QColor(0, 0, 192),   QColor(0, 192, 192), QColor(0, 192, 0),   QColor(192, 192, 0)};

QColor SelBitmapViewFRM::PoseColor(int AIndex)
{
    // The remainder of a negative number is negative in C++, hence the added 9 and the second
    // remainder: -1 gives 8, the last colour, and 9 gives 0, the first again.
    return PoseColors[size_t(((AIndex % 9) + 9) % 9)];
}

// Puts each picture into exactly one of five classes, so these add up to Total. The order of the
// tests decides: a defective picture that also has a pose counts as defective, not as assigned.
TCounters SelBitmapViewFRM::CountPictures(const TInputList& AList)
{
    TCounters c;
    c.Total = AList.PictCount();
    for (int i = 0; i < c.Total; ++i) {
        const TSelPict* p = AList.GetSelPict(i);
        if (p->Error())
            ++c.Defective;
        else if (p->IsQRCode())
            ++c.QRCodes;
        else if (p->Cancel())
            ++c.Discarded;
        else if (p->Pose())
            ++c.Assigned;
        else
            ++c.NotAssigned;
        // Counted beside the five classes: a discarded picture that is marked raises both
        // Discarded and Retouch.
        if (p->Retusche())
            ++c.Retouch;
    }
    return c;
}

// ------------------------------------------------------------------- frame

TSelBitmapViewFrame::TSelBitmapViewFrame(QWidget* AOwner)
    : TBitmapViewFrame(AOwner)
{
    setObjectName(QStringLiteral("SelBitmapViewFrame"));
    // Translates an ID into a file name for the base view. ReferencePictID stands for no picture
    // of the list and has to be caught first; an ID the list does not know gives an empty name.
    OnFileName = [this](int32_t AID) {
        if (AID == ReferencePictID)
            return RefFileName();
        const TSelPict* pict = FInputList ? FInputList->GetSelPictByID(AID) : nullptr;
        return pict ? pict->GetFileName() : QString();
    };

    // The finishing buttons float over the picture box of the end view.
    bInsert = EndButton(pPict, "bInsert",
                        QStringLiteral("Bilder einbinden, und      \nweiter mit Kontrollansicht"));
    bInsertAndLoad = EndButton(pPict, "bInsertAndLoad",
                               QStringLiteral("Bilder einbinden, und   \nweitere Bilder einlesen"));
    bUseOnceMore = EndButton(pPict, "bUseOnceMore",
                             QStringLiteral("Bilder einbinden, und die Bilder\nein weiteres mal verwenden"));
    const std::pair<QToolButton*, TInsertMode> ends[] = {
        {bInsert, imCompleteAndEdit}, {bInsertAndLoad, imCompleteAndOpen}, {bUseOnceMore, imCompleteAndUseOnceMore}};
    for (const auto& [button, mode] : ends) {
        // A structured binding cannot be captured by a lambda before C++20, so the mode is copied
        // into a plain variable, and each button's handler keeps its own value.
        const TInsertMode m = mode;
        connect(button, &QToolButton::clicked, this, [this, m] {
            Guarded([this, m] {
                if (OnInsert)
                    OnInsert(this, m);
            });
        });
    }
    // The buttons lie in pPict without a layout; eventFilter places them again when pPict changes
    // its size.
    pPict->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetBackColor(Panel1, QColor(213, 210, 201));
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(2, 2, 2, 2);
    panel1Layout->setSpacing(0);
    dxPageControl1 = new QStackedWidget(Panel1);
    dxPageControl1->setObjectName(QStringLiteral("dxPageControl1"));
    panel1Layout->addWidget(dxPageControl1);
    // The cast is not checked at run time: it relies on the base frame having a QVBoxLayout as its
    // layout, and puts the strip below what is already in it.
    static_cast<QVBoxLayout*>(layout())->addWidget(Panel1);

    // --- the picture's page
    tsPict = new QWidget(dxPageControl1);
    tsPict->setObjectName(QStringLiteral("tsPict"));
    pBarcode = new QWidget(tsPict);
    pBarcode->setObjectName(QStringLiteral("pBarcode"));
    // updInfo's strip heights count on this number: 78 with the card line is 46 without it plus
    // these 32.
    pBarcode->setFixedHeight(32);
    auto* barcodeLayout = new QHBoxLayout(pBarcode);
    barcodeLayout->setContentsMargins(0, 0, 0, 2);
    barcodeLayout->setSpacing(6);
    bBarcode = new QToolButton(pBarcode);
    bBarcode->setObjectName(QStringLiteral("bBarcode"));
    bBarcode->setFocusPolicy(Qt::NoFocus);
    bBarcode->setIconSize(QSize(16, 16));
    bBarcode->setFixedSize(40, 28);
    // Its menu acts on the picture shown when it was pressed.
    InputTime::StampInput(bBarcode);
    bBarcode->setPopupMode(QToolButton::InstantPopup);
    lBarcode = PlainLabel(pBarcode, "lBarcode");
    lBarcode->setFont(ArialPixels(21, true));
    barcodeLayout->addWidget(bBarcode);
    barcodeLayout->addWidget(lBarcode, 1);

    // The card line and the information row are placed by LayoutInfo: the
    // card line comes and goes with the job.
    auto* infoRow = new QWidget(tsPict);
    infoRow->setObjectName(QStringLiteral("pInfoRow"));
    FInfoRow = infoRow;
    auto* infoRowLayout = new QHBoxLayout(infoRow);
    infoRowLayout->setContentsMargins(0, 0, 0, 0);
    infoRowLayout->setSpacing(0);

    Panel3 = new QWidget(infoRow);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(30);
    auto* boxes = new QVBoxLayout(Panel3);
    boxes->setContentsMargins(2, 0, 0, 0);
    boxes->setSpacing(0);
    cbLabRetusche = new QCheckBox(QStringLiteral("R"), Panel3);
    cbLabRetusche->setObjectName(QStringLiteral("cbLabRetusche"));
    cbLabRetusche->setToolTip(QStringLiteral("Markiert Bild zur Retusche im Labor"));
    cbLabRetusche->setFocusPolicy(Qt::NoFocus);
    cbRetusche = new QCheckBox(QStringLiteral("B"), Panel3);
    cbRetusche->setObjectName(QStringLiteral("cbRetusche"));
    cbRetusche->setToolTip(QStringLiteral("markiert Bild zur Bearbeitung über Exportfunktion"));
    cbRetusche->setFocusPolicy(Qt::NoFocus);
    boxes->addWidget(cbLabRetusche);
    boxes->addWidget(cbRetusche);
    boxes->addStretch(1);
    // Connected to clicked, not toggled: FillPictInfo calls setChecked on both boxes, and toggled
    // would then flip the picture's mark during a mere refresh.
    connect(cbRetusche, &QCheckBox::clicked, this, [this] { Guarded([this] { cbRetuscheClick(); }); });
    connect(cbLabRetusche, &QCheckBox::clicked, this, [this] { Guarded([this] { cbLabRetuscheClick(); }); });
    // A click read after the page turned was given on the picture before.
    InputTime::StampInput(cbRetusche);
    InputTime::StampInput(cbLabRetusche);
    infoRowLayout->addWidget(Panel3);

    pInfo = new QWidget(infoRow);
    pInfo->setObjectName(QStringLiteral("pInfo"));
    // The widgets in pInfo and Panel2 have no layout. LayoutInfo sets their places, with lError
    // over the same area as lGroup and lPose, so the error text and the two names take turns.
    lError = PlainLabel(pInfo, "lError");
    lError->setWordWrap(true);
    lError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(lError, KRed);
    lGroup = NameLabel(pInfo, "lGroup");
    lGroup->setFont(ArialPixels(21, true));
    lPose = NameLabel(pInfo, "lPose");
    lPose->setFont(ArialPixels(21, true));
    Panel2 = new QWidget(pInfo);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(18);
    lIndex = PlainLabel(Panel2, "lIndex");
    lMark = PlainLabel(Panel2, "lMark");
    lSize = PlainLabel(Panel2, "lSize");
    lFileName = NameLabel(Panel2, "lFileName");
    bClippingState = new QToolButton(Panel2);
    bClippingState->setObjectName(QStringLiteral("bClippingState"));
    bClippingState->setAutoRaise(true);
    bClippingState->setFocusPolicy(Qt::NoFocus);
    bClippingState->setIconSize(QSize(16, 16));
    bClippingState->setFixedSize(18, 18);
    connect(bClippingState, &QToolButton::clicked, this, [this] { Guarded([this] { bClippingStateClick(); }); });
    InputTime::StampInput(bClippingState);
    // LayoutInfo depends on the sizes of these three widgets, so a resize of any of them has to
    // reach eventFilter.
    pInfo->installEventFilter(this);
    Panel2->installEventFilter(this);
    tsPict->installEventFilter(this);
    infoRowLayout->addWidget(pInfo, 1);
    dxPageControl1->addWidget(tsPict);

    // --- the reference page
    tsReference = new QWidget(dxPageControl1);
    tsReference->setObjectName(QStringLiteral("tsReference"));
    auto* refLayout = new QVBoxLayout(tsReference);
    refLayout->setContentsMargins(0, 0, 0, 0);
    pReference = new QWidget(tsReference);
    pReference->setObjectName(QStringLiteral("pReference"));
    auto* pRefLayout = new QVBoxLayout(pReference);
    pRefLayout->setContentsMargins(0, 0, 0, 0);
    bOpenReferenceDLG = new QPushButton(QStringLiteral("Referenzbild"), pReference);
    bOpenReferenceDLG->setObjectName(QStringLiteral("bOpenReferenceDLG"));
    bOpenReferenceDLG->setFlat(true);
    bOpenReferenceDLG->setFocusPolicy(Qt::NoFocus);
    bOpenReferenceDLG->setFont(ArialPixels(27, true));
    SetTextColor(bOpenReferenceDLG, KNavy);
    bOpenReferenceDLG->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(bOpenReferenceDLG, &QPushButton::clicked, this, [this] { Guarded([this] { OpenReferenceDLG(); }); });
    pRefLayout->addWidget(bOpenReferenceDLG);
    refLayout->addWidget(pReference);
    dxPageControl1->addWidget(tsReference);

    // --- the card menu
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Makes a menu entry and binds it to a member function. The member pointer is captured by
    // value, because the lambda outlives this call; each command runs inside Guarded.
    const auto item = [this](const char* AName, const QString& ACaption, void (TSelBitmapViewFrame::*AClick)()) {
        QAction* a = PopupMenu1->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [this, AClick] { Guarded([this, AClick] { (this->*AClick)(); }); });
        return a;
    };
    NeuerDatensatz = item("NeuerDatensatz", QStringLiteral("neuer Datensatz erstellen"),
                          &TSelBitmapViewFrame::NeuerDatensatzClick);
    DatensatzBearbeiten = item("DatensatzBearbeiten", QStringLiteral("Datensatz bearbeiten"),
                               &TSelBitmapViewFrame::DatensatzBearbeitenClick);
    DatensatzZuweisen = item("DatensatzZuweisen", QStringLiteral("Datensatz zuweisen"),
                             &TSelBitmapViewFrame::DatensatzZuweisenClick);
    QRCodeBearbeiten = item("QRCodeBearbeiten", QStringLiteral("QR-Code bearbeiten"),
                            &TSelBitmapViewFrame::QRCodeBearbeitenClick);
    ZuweisungAufheben = item("ZuweisungAufheben", QStringLiteral("Zuweisung aufheben"),
                             &TSelBitmapViewFrame::ZuweisungAufhebenClick);
    ZuweisungenBisBarcodeAufheben =
        item("ZuweisungenBisBarcodeAufheben", QStringLiteral("Zuweisungen bis zum nächsten Barcode aufheben"),
             &TSelBitmapViewFrame::ZuweisungenBisBarcodeAufhebenClick);
    // aboutToShow comes before the menu is on screen, early enough for the visibility of the
    // entries to count in its size.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopupMenu1Popup(); }); });
    PopupMenu1->installEventFilter(this);
    bBarcode->setMenu(PopupMenu1);

    // Colours pInfo and Panel3, so it has to come after both have been made.
    SetColorInfo(FColorInfo);
    RegisterUpd(&TSelBitmapViewFrame::updInfo, 0);
    FViewMode = vmNone;
    Panel1->setFixedHeight(46);
}

TSelBitmapViewFrame::~TSelBitmapViewFrame()
{
    // Resizes while the children go must not reach the half-destroyed view.
    pPict->removeEventFilter(this);
    pInfo->removeEventFilter(this);
    Panel2->removeEventFilter(this);
    tsPict->removeEventFilter(this);
    PopupMenu1->removeEventFilter(this);
    // The menu is a child and is deleted by the base class's destructor, when this class's own
    // part is already gone; its signals must not call in here any more.
    disconnect(PopupMenu1, nullptr, this, nullptr);
}

void TSelBitmapViewFrame::SetColorInfo(const QColor& AValue)
{
    FColorInfo = AValue;
    SetBackColor(pInfo, AValue);
    SetBackColor(Panel3, AValue);
}

QString TSelBitmapViewFrame::RefFileName() const
{
    return FInputList ? FInputList->RefFileName() : QString();
}

void TSelBitmapViewFrame::SetRefFileName(const QString& AValue)
{
    // Swaps the reference picture in a fixed order: drop the old cache item, clear the name, then
    // set the new name and take a new reference. Keeping the old item would go on showing the old
    // file under the same ID.
    const auto work = [&] {
        if (TQLBitmapCache* cache = BitmapCache(); cache && cache->GetBitmapItem(ReferencePictID)) {
            // A cleared item would stay empty: the next reference builds a
            // new one that loads the new file.
            cache->ReleaseRef(ReferencePictID, 1);
            cache->DeleteItem(ReferencePictID);
        }
        if (!FInputList)
            return;
        // Cleared before the new name is tested: an empty name or one without a file leaves no
        // reference at all, rather than the previous one.
        FInputList->SetRefFileName(QString());
        if (!AValue.isEmpty() && QFileInfo(AValue).isFile()) {
            FInputList->SetRefFileName(AValue);
            if (BitmapCache())
                BitmapCache()->AddRef(ReferencePictID, 1);
        }
    };
    try {
        // The same steps run with or without a cache; with one they run inside CacheUpdate.
        if (BitmapCache())
            CacheUpdate(BitmapCache(), work);
        else
            work();
    } catch (...) {
        // The old name may be gone already when a step throws, so the view is refreshed before the
        // exception goes on to the caller.
        Upd(&TSelBitmapViewFrame::updMain);
        throw;
    }
    Upd(&TSelBitmapViewFrame::updMain);
}

// ------------------------------------------------------------------ refresh

void TSelBitmapViewFrame::updMain()
{
    // BeginUpdate and EndUpdate have to pair up on each way out, so the catch block ends the
    // update too before it passes the exception on. The information strip is requested within the
    // same bracket as the base view's refresh.
    BeginUpdate();
    try {
        TBitmapViewFrame::updMain();
        Upd(&TSelBitmapViewFrame::updInfo);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TSelBitmapViewFrame::UpdateMain()
{
    Upd(&TSelBitmapViewFrame::updMain);
}

void TSelBitmapViewFrame::UpdateInfo()
{
    Upd(&TSelBitmapViewFrame::updInfo);
}

void TSelBitmapViewFrame::Paint()
{
    // Tested anew with each Paint of the end page, so the buttons follow the number of pictures
    // still to be imported. A view without a list counts as done.
    if (FViewMode == vmLast) {
        // Binding needs every picture imported.
        const bool done = !FInputList || FInputList->ImportSelPictCount() == 0;
        bInsert->setEnabled(done);
        bInsertAndLoad->setEnabled(done);
        bUseOnceMore->setEnabled(done);
    }
    TBitmapViewFrame::Paint();
}

void TSelBitmapViewFrame::PaintTo(QPainter& ACanvas)
{
    // Each mode paints the whole client area itself or hands over to PaintPicture or
    // PaintCounters. A new mode needs a case here and in updInfo, otherwise nothing is drawn for
    // it.
    switch (FViewMode) {
    case vmNone:
        ACanvas.fillRect(ClientRect().ToQRect(), ColorBackGround());
        return;
    case vmPict:
        PaintPicture(ACanvas);
        return;
    case vmFirst:
        PaintCounters(ACanvas, 0);
        return;
    case vmLast:
        // The page starts 180 down to clear the finishing buttons: LayoutButtons puts the last one
        // at 122 with a height of 48, so it ends at 170.
        PaintCounters(ACanvas, 180);
        return;
    case vmReference:
        // The reference is painted when it has a name, its file exists and there is an item to
        // draw. If one of these is missing, the grey title takes its place.
        if (FInputList && !FInputList->RefFileName().isEmpty() && QFileInfo(FInputList->RefFileName()).isFile() &&
            Item()) {
            PaintPicture(ACanvas);
            return;
        }
        ACanvas.fillRect(ClientRect().ToQRect(), ColorBackGround());
        ACanvas.setPen(KGrey);
        ACanvas.setFont(ArialPoints(20, true));
        {
            const TRect p = GetPictRect();
            TextOutTop(ACanvas, p.Left + 10, p.Top + 20, QStringLiteral("Referenzbild"));
        }
        return;
    }
}

void TSelBitmapViewFrame::PaintCounters(QPainter& ACanvas, int Y0)
{
    const int waiting = FInputList ? FInputList->ImportSelPictCount() : 0;
    const TRect c = ClientRect();
    const TCounters n = FInputList ? CountPictures(*FInputList) : TCounters();

    // The page from the top: the title 40 below Y0, the rule at 120, the
    // lines from 140, 20 apart, the waiting pictures 90 below the total.
    // Where the view is too low for that (a card job's taller information
    // strip on a 1024 × 768 screen) the gaps close first, then the title
    // and the line spacing shrink, so that every line stays readable.
    int titleGap = 40, titlePoints = 50, ruleGap = 120, step = 20, waitGap = 90;
    const int lineHeight = QFontMetrics(ArialPoints(10, false)).height();
    // The lines between the title's rule and the closing rule; the total below is counted in
    // bottom(). The QR code line has to be counted under the same condition under which it is
    // drawn.
    const int lines = 5 + (n.QRCodes > 0 ? 1 : 0);
    // Repeats the sums of the drawing code below and has to change with it. With Y0 0 and five
    // lines the total starts at 0 + 120 + 20 + 100 + 10 = 250, and the waiting line at 250 + 90 =
    // 340; the height of the last line is added to that.
    const auto bottom = [&] {
        const int total = Y0 + ruleGap + 20 + lines * step + 10;
        return waiting > 0 ? total + waitGap + QFontMetrics(ArialPoints(15, false)).height() : total + lineHeight;
    };
    const int room = c.Bottom - 4;
    if (FInputList && bottom() > room) {
        // Takes from a gap what is missing, but never goes below ALeast. With a gap of 90, a least
        // of 26 and 30 pixels missing it becomes 60; with 100 missing it stops at 26.
        const auto close = [&](int& AGap, int ALeast) {
            const int by = std::min(AGap - ALeast, bottom() - room);
            if (by > 0)
                AGap -= by;
        };
        // Without waiting pictures this gap is not part of bottom(), so closing it would gain
        // nothing.
        if (waiting > 0)
            close(waitGap, lineHeight + 10);
        const int titleFrom = titleGap;
        close(titleGap, 4);
        // bottom() knows ruleGap but not titleGap, so the rule moves up by what the title gave: if
        // titleGap falls from 40 to 4, ruleGap falls from 120 to 84.
        ruleGap -= titleFrom - titleGap;
        // The rule is set for the size the step below is about to reach: the first pass measures
        // the font at 48 points, then titlePoints becomes 48. It ends at 20 points or as soon as
        // the page fits.
        for (; titlePoints > 20 && bottom() > room; titlePoints -= 2)
            ruleGap = titleGap + QFontMetrics(ArialPoints(titlePoints - 2, true)).height() + 3;
        // The last resort, pixel by pixel. The spacing stops at the height of a line, since less
        // would make the lines overlap.
        while (step > lineHeight && bottom() > room)
            --step;
    }

    ACanvas.fillRect(c.ToQRect(), ColorBackGround());
    ACanvas.setPen(KGrey);
    ACanvas.setFont(ArialPoints(titlePoints, true));
    TextOutTop(ACanvas, 10, Y0 + titleGap, FViewMode == vmFirst ? QStringLiteral("Beginn") : QStringLiteral("Ende"));
    ACanvas.setPen(QPen(KGrey, 3, Qt::SolidLine, Qt::FlatCap));
    ACanvas.drawLine(10, Y0 + ruleGap, c.Right - 10, Y0 + ruleGap);
    // Without a list the page consists of the title and its rule; there are no numbers to show.
    if (!FInputList)
        return;

    int y = Y0 + ruleGap + 20;
    ACanvas.setFont(ArialPoints(10, false));
    // Draws the label at the left and the number flush right, ending 10 pixels before the edge. It
    // reads y by reference and does not advance it, so the caller steps y after each line.
    const auto line = [&](const QString& ALabel, int AValue, bool ARed) {
        ACanvas.setPen(QPen(ARed ? KRed : KGrey, 1));
        TextOutTop(ACanvas, 30, y, ALabel);
        const QString number = QString::number(AValue);
        TextOutTop(ACanvas, c.Right - 10 - ACanvas.fontMetrics().horizontalAdvance(number), y, number);
    };
    line(QStringLiteral("nicht zugewiesene Bilder"), n.NotAssigned, n.NotAssigned > 0);
    y += step;
    line(QStringLiteral("zugewiesene Bilder"), n.Assigned, false);
    y += step;
    if (n.QRCodes > 0) {
        // Shown for lists with QR codes alone, which is why the step belongs inside the condition:
        // otherwise an empty row would remain.
        line(QStringLiteral("QR-Codes"), n.QRCodes, false);
        y += step;
    }
    line(QStringLiteral("verworfene Bilder"), n.Discarded, false);
    y += step;
    line(QStringLiteral("defekte Bilder"), n.Defective, n.Defective > 0);
    y += step;
    line(QStringLiteral("zum Bearbeiten markiert"), n.Retouch, n.Retouch > 0);
    y += step;
    ACanvas.setPen(QPen(KGrey, 1));
    ACanvas.drawLine(30, y, c.Right - 10, y);
    y += 10;
    line(QStringLiteral("Bilder insgesamt"), n.Total, false);
    y += waitGap;
    if (waiting > 0) {
        ACanvas.setFont(ArialPoints(15, false));
        line(QStringLiteral("Noch einzulesende Bilder"), waiting, true);
    }
}

// Fills the strip for the current mode. It first sets a common starting state, with the error and
// the finishing buttons hidden and both names shown, so a case changes just what differs and
// nothing is left over from the mode before. Without a list the strip stays as it was.
void TSelBitmapViewFrame::updInfo()
{
    if (!FInputList)
        return;
    dxPageControl1->setCurrentWidget(FViewMode == vmReference ? tsReference : tsPict);
    lError->hide();
    bInsert->hide();
    bInsertAndLoad->hide();
    bUseOnceMore->hide();
    lGroup->show();
    lPose->show();

    const TOrderKind kind = FProject ? FProject->OrderKind() : TOrderKind::okStandard;
    const bool cards = kind == TOrderKind::okOnlineShopKennwortkarte || kind == TOrderKind::okKennwortkarteVesk ||
                       (FProject && FProject->IsBarcodePrj());
    // The information row keeps its height either way: 46 less the margins of 2 + 2 leaves 42, and
    // 78 less 4 less the card line's 32 leaves 42 as well.
    Panel1->setFixedHeight(cards ? 78 : 46);
    pBarcode->setVisible(cards);

    switch (FViewMode) {
    case vmPict:
        if (TSelPict* pict = GetPict()) {
            // Comes before the tests on the state, because it shows the boxes and the crop button;
            // the branch for a discarded picture hides them again. An error is tested first and so
            // wins over a discarded mark.
            FillPictInfo(pict);
            if (pict->Error()) {
                lError->setText(pict->ErrorMsg());
                lError->show();
                lError->raise();
                lGroup->hide();
                lPose->hide();
            } else if (pict->Cancel()) {
                lGroup->setText(QStringLiteral("Verwerfen"));
                SetTextColor(lGroup, KRed);
                lPose->clear();
                cbRetusche->hide();
                cbLabRetusche->hide();
                bClippingState->hide();
            } else {
                ShowGroupAndPose(pict);
            }
        } else {
            ClearInfo();
        }
        break;
    case vmFirst:
    case vmLast:
        // Has to come before the title is set, as it empties lGroup too.
        ClearInfo();
        lGroup->setText(FViewMode == vmFirst ? QStringLiteral("Beginn") : QStringLiteral("Ende"));
        SetTextColor(lGroup, KGrey);
        if (FViewMode == vmLast) {
            bInsert->show();
            bInsertAndLoad->show();
            bUseOnceMore->show();
            LayoutButtons();
        }
        break;
    case vmReference: {
        const QString ref = RefFileName();
        if (!ref.isEmpty() && QFileInfo(ref).isFile()) {
            // The base name loses just the last suffix: "Klasse.1.jpg" shows as "Klasse.1".
            bOpenReferenceDLG->setText(QFileInfo(ref).completeBaseName());
            bOpenReferenceDLG->setFont(ArialPoints(20, true));
        } else {
            bOpenReferenceDLG->setText(QStringLiteral("Bitte wählen Sie ein Referenzbild aus ..."));
            bOpenReferenceDLG->setFont(ArialPoints(10, true));
        }
        break;
    }
    case vmNone:
        break;
    }
    // Comes last: the widths in the bottom line follow from the texts set above, and the top edge
    // from whether the card line is shown.
    LayoutInfo();
}

void TSelBitmapViewFrame::SetPanel2Colors(const QColor& ABack, const QColor& AText)
{
    SetBackColor(Panel2, ABack);
    for (QLabel* l : {lIndex, lMark, lSize, lFileName})
        SetTextColor(l, AText);
}

void TSelBitmapViewFrame::ClearInfo()
{
    SetPanel2Colors(FColorInfo, Qt::black);
    for (QLabel* l : {lGroup, lPose, lIndex, lMark, lSize, lFileName})
        l->clear();
    cbRetusche->hide();
    cbLabRetusche->hide();
    bClippingState->hide();
    lBarcode->hide();
    bBarcode->hide();
}

// Fills the strip from a picture that exists; the texts for group and pose come from the caller.
// The picture current in the list gets a navy bottom line, and its two mark boxes can be clicked;
// on other pictures they are shown but disabled.
void TSelBitmapViewFrame::FillPictInfo(TSelPict* APict)
{
    const bool current = IsCurrentPict();
    if (current)
        SetPanel2Colors(KNavy, Qt::white);
    else
        SetPanel2Colors(FColorInfo, Qt::black);

    cbRetusche->show();
    cbRetusche->setChecked(APict->Retusche());
    cbRetusche->setEnabled(current);
    cbLabRetusche->setVisible(FProject && FProject->LabRetusche());
    cbLabRetusche->setChecked(APict->LabRetusche());
    cbLabRetusche->setEnabled(current);

    // Padded to at least four digits: 7 reads 0007, while 12345 stays whole.
    lIndex->setText(QString::asprintf("%.4d", ID()));
    const int mark = FInputList->GetMarkByID(ID());
    lMark->setText(mark > 0 ? QStringLiteral("M%1").arg(mark) : QString());
    lSize->setText(QString::asprintf("%dx%d", APict->Width(), APict->Height()));
    lFileName->setText(QFileInfo(APict->OriginalFileName()).fileName());

    // Loaded at the first call and kept for the program's run, shared by all views. value() gives
    // an empty image for an index outside the list, so an unknown state shows a blank button.
    static const QList<QImage> clipping = ImageListsDM::ClippingState();
    const int clip = int(APict->Clipping()->State());
    bClippingState->setIcon(QIcon(QPixmap::fromImage(clipping.value(clip))));
    bClippingState->setProperty("ImageIndex", clip);
    bClippingState->show();

    const TOrderKind kind = FProject ? FProject->OrderKind() : TOrderKind::okStandard;
    QString card;
    if (kind == TOrderKind::okOnlineShopKennwortkarte)
        card = APict->BarcodeID() + QStringLiteral(": ");
    else if (kind == TOrderKind::okKennwortkarteVesk)
        card = APict->BarcodeID();
    if (FProject)
        if (const BarcodeData::TBCPerson* person = FProject->FindBCPerson(APict->BarcodeID())) {
            // A name, even half of one, comes before the type. The bracketed type is used when
            // both parts are empty and the person has a special type, such as "[Teamfoto]".
            if (!person->Name().isEmpty() || !person->VorName().isEmpty() ||
                person->Typ() == TBarcodeSpecialTyp::bcstNone) {
                card += person->Name() + QStringLiteral(", ") + person->VorName();
            } else {
                switch (person->Typ()) {
                case TBarcodeSpecialTyp::bcstTeamfoto: card += QStringLiteral("[Teamfoto]"); break;
                case TBarcodeSpecialTyp::bcstGruppenbild: card += QStringLiteral("[Gruppenbild]"); break;
                case TBarcodeSpecialTyp::bcstLehrerbild: card += QStringLiteral("[Lehrerbild]"); break;
                case TBarcodeSpecialTyp::bcstBlanko: card += QStringLiteral("[Blanko]"); break;
                case TBarcodeSpecialTyp::bcstSchuldaten: card += QStringLiteral("[Stempel+U.Schrift]"); break;
                default: break;
                }
            }
        }
    lBarcode->setText(card);
    lBarcode->show();

    static const QList<QImage> states = ImageListsDM::BarcodeState();
    // A removed link counts as no card here, whatever state the picture still holds;
    // PopupMenu1Popup judges it the same way, so glyph and menu agree.
    const TBarcodeState state = CardCode::LinkRemoved(*APict) ? TBarcodeState::bcsNone : APict->BarcodeState();
    // The shop's card jobs use a second set of images starting 3 further on: a state with the
    // value 1 takes image 4 there and image 1 in other jobs.
    const int glyph = int(state) + (kind == TOrderKind::okOnlineShopKennwortkarte ? 3 : 0);
    bBarcode->setIcon(QIcon(QPixmap::fromImage(states.value(glyph))));
    bBarcode->setProperty("ImageIndex", glyph);
    bBarcode->setToolTip(APict->BarcodeID());
    bBarcode->show();
}

void TSelBitmapViewFrame::ShowGroupAndPose(TSelPict* APict)
{
    lGroup->setText(APict->Group());
    SetTextColor(lGroup, KNavy);
    const TOrderKind kind = FProject ? FProject->OrderKind() : TOrderKind::okStandard;
    // A picture that is itself a card has no pose to name and shows its kind of code instead. Jobs
    // of the kind okKennwortkarteVesk are excepted: they show the pose in each card state.
    if (kind == TOrderKind::okKennwortkarteVesk || APict->BarcodeState() != TBarcodeState::bcsBarcode) {
        if (TPose* pose = APict->Pose()) {
            lPose->setText(pose->Name());
            // The pose's own PoseIndex picks the colour; a negative one is replaced by GetIndex().
            SetTextColor(lPose, PoseColor(pose->PoseIndex() >= 0 ? pose->PoseIndex() : pose->GetIndex()));
        } else {
            lPose->clear();
        }
    } else {
        lPose->setText(APict->IsQRCode() ? QStringLiteral("QR Code") : QStringLiteral("Barcode"));
        SetTextColor(lPose, Qt::black);
    }
}

// ------------------------------------------------------------------- layout

bool TSelBitmapViewFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == PopupMenu1) {
        // From here until shortly after the menu closes, PopupPict gives this picture, even if the
        // page turns while the menu is open.
        if (AEvent->type() == QEvent::Show)
            FPopupPictID = InputID();
        // The chosen command runs right after the menu closed.
        else if (AEvent->type() == QEvent::Hide)
            QTimer::singleShot(0, this, [this] { FPopupPictID = -1; });
    }
    if (AEvent->type() == QEvent::Resize) {
        if (AWatched == pPict)
            Guarded([this] { LayoutButtons(); });
        else if (AWatched == pInfo || AWatched == Panel2 || AWatched == tsPict)
            Guarded([this] { LayoutInfo(); });
    }
    // The event always goes on to the base class; the filter looks on and swallows nothing itself.
    return TBitmapViewFrame::eventFilter(AWatched, AEvent);
}

void TSelBitmapViewFrame::LayoutButtons()
{
    // Margins of 16 on both sides: a box 300 wide gives buttons of 268. The tops are 54 apart, 48
    // for the button and a gap of 6. A box narrower than the margins gives a width of 0, not a
    // negative one.
    const int w = std::max(0, pPict->width() - 32);
    bInsert->setGeometry(16, 14, w, 48);
    bInsertAndLoad->setGeometry(16, 68, w, 48);
    bUseOnceMore->setGeometry(16, 122, w, 48);
    for (QToolButton* b : {bInsert, bInsertAndLoad, bUseOnceMore})
        b->raise();
}

void TSelBitmapViewFrame::LayoutInfo()
{
    // isVisibleTo tells whether the card line would show if its page did. isVisible would be false
    // while the page is still hidden, and the row would be placed too high.
    const int top0 = pBarcode->isVisibleTo(tsPict) ? pBarcode->height() : 0;
    pBarcode->setGeometry(0, 0, tsPict->width(), pBarcode->height());
    FInfoRow->setGeometry(0, top0, tsPict->width(), std::max(0, tsPict->height() - top0));

    const int w = pInfo->width();
    const int h = pInfo->height();
    const int line = Panel2->height();
    // Group and pose get what Panel2 leaves: of the row's 42 pixels, 18 go to the bottom line and
    // 24 remain.
    const int top = std::max(0, h - line);
    // The names share the width with a small gap between them: for 300 pixels the group covers 0
    // to 147 and the pose 151 to 298.
    const int half = w / 2;
    lGroup->setGeometry(0, 0, std::max(0, half - 2), top);
    lPose->setGeometry(half + 1, 0, std::max(0, half - 2), top);
    lError->setGeometry(0, 0, w, top);
    Panel2->setGeometry(0, top, w, line);

    // The bottom line: number, mark, size, then the file name up to 2
    // pixels before the crop-state button at the right edge.
    const int pw = Panel2->width();
    const int bh = Panel2->height();
    bClippingState->move(pw - bClippingState->width(), (bh - bClippingState->height()) / 2);
    int x = 2;
    for (QLabel* l : {lIndex, lMark, lSize}) {
        // An empty label takes no room, so without a mark the size moves up to the number. The 8
        // pixels are the space before the next label.
        const int lw = l->text().isEmpty() ? 0 : l->fontMetrics().horizontalAdvance(l->text()) + 8;
        l->setGeometry(x, 0, lw, bh);
        x += lw;
    }
    // Without the button the file name may run to the right edge. What is left can come to less
    // than nothing in a narrow view, hence the lower bound of 0 below.
    const int right = bClippingState->isVisible() ? bClippingState->x() - 2 : pw;
    lFileName->setGeometry(x, 0, std::max(0, right - x), bh);
}

// ------------------------------------------------------------------ picture

bool TSelBitmapViewFrame::IsCurrentPict() const
{
    // Compares by ID, not by index. The range test comes before GetSelPict, as the list's current
    // index need not point at a picture.
    if (ID() == -1 || !FInputList)
        return false;
    const int i = FInputList->CurrentIndex();
    return i >= 0 && i < FInputList->PictCount() && FInputList->GetSelPict(i)->ID() == ID();
}

TSelPict* TSelBitmapViewFrame::GetPict() const
{
    if (!FInputList || ID() == -1)
        return nullptr;
    return FInputList->GetSelPictByID(ID());
}

TSelPict* TSelBitmapViewFrame::InputPict() const
{
    // Goes by InputID, not ID: a click or key can be read after the page has turned, and then
    // still means the picture before.
    const int32_t id = InputID();
    if (!FInputList || id == -1)
        return nullptr;
    return FInputList->GetSelPictByID(id);
}

TSelPict* TSelBitmapViewFrame::PopupPict() const
{
    // -1 means that no menu is open or has just closed; then the picture shown is meant. Otherwise
    // the one noted in eventFilter counts, or none if it has left the list.
    if (FPopupPictID == -1)
        return GetPict();
    return FInputList ? FInputList->GetSelPictByID(FPopupPictID) : nullptr;
}

// Moves the frame by fractions of the bitmap's size: an XOff of 0.01 on a bitmap 800 wide moves it
// by 8 pixels. Results are rounded to whole pixels, so a very small step on a small bitmap can
// come to 0.
void TSelBitmapViewFrame::MoveRect(double XOff, double YOff)
{
    const TSelPict* pict = InputPict();
    if (!pict || !BitmapCache())
        return;
    // Held to the end of the method and so over OnChangeSelect too: the automatic save cannot run
    // between the move and the storing of the frame.
    TAutoSaveLock lock;
    TQLBitmapItem* changed = nullptr;
    CacheUpdate(BitmapCache(), [&] {
        // Drawn in a view of the same size: its bitmap is the picture's
        // rectangle, wherever the picture is shown now.
        if (TQLBitmapItem* item = BitmapCache()->GetBitmapItem(pict->ID()); item && item->State() == QLib4GraphicBitmapCache::isOK) {
            // Taken before the move, which renders the bitmap anew.
            const int w = item->Bitmap().Width();
            const int h = item->Bitmap().Height();
            item->SetDXpx(item->DXpx() + int32_t(std::nearbyint(w * XOff)));
            item->SetDYpx(item->DYpx() + int32_t(std::nearbyint(h * YOff)));
            changed = item;
        }
    });
    Paint();
    // The owner stores the frame in the picture as after a drag; otherwise
    // the keyboard's change would be gone with the next picture.
    if (changed && OnChangeSelect)
        OnChangeSelect(changed);
}

// Multiplies the scale, so 1.1 turns a scale of 2.0 into 2.2 and 1.0 changes nothing. No bitmap
// size is needed here, so the item need not have the state isOK as in MoveRect.
void TSelBitmapViewFrame::SizeRect(double Off)
{
    const TSelPict* pict = InputPict();
    if (!pict || !BitmapCache())
        return;
    TAutoSaveLock lock;
    TQLBitmapItem* changed = nullptr;
    CacheUpdate(BitmapCache(), [&] {
        if (TQLBitmapItem* item = BitmapCache()->GetBitmapItem(pict->ID())) {
            item->SetScale(item->Scale() * Off);
            changed = item;
        }
    });
    Paint();
    // As in MoveRect, the owner is told after the cache update and the painting, and just when
    // there was an item to change.
    if (changed && OnChangeSelect)
        OnChangeSelect(changed);
}

// Flips the mark stored in the picture and does not read the check box. If the click belonged to
// an earlier picture, the box has changed on the wrong page; updInfo sets it back from the picture
// shown.
void TSelBitmapViewFrame::ToggleRetusche(bool ALab)
{
    TSelPict* pict = InputPict();
    if (!pict)
        return;
    if (ALab)
        pict->SetLabRetusche(!pict->LabRetusche());
    else
        pict->SetRetusche(!pict->Retusche());
    Upd(&TSelBitmapViewFrame::updInfo);
    if (OnChangeRetusche)
        OnChangeRetusche(this);
}

void TSelBitmapViewFrame::OpenReferenceDLG()
{
    TdlgReference* dlg = dlgReference();
    dlg->SetRefFileName(RefFileName());
    if (FInputList)
        dlg->SetInputList(FInputList);
    dlg->Execute();
    // The name the dialog holds after closing is taken over without a look at how it was closed.
    // An unchanged name passes through SetRefFileName as well and gets a new cache item.
    SetRefFileName(dlg->RefFileName());
}

// ------------------------------------------------------------------ clicks

void TSelBitmapViewFrame::bClippingStateClick()
{
    TSelPict* pict = InputPict();
    if (!pict)
        return;
    TClipping* clip = pict->Clipping();
    // The button switches between two states. With a pose these are cs_Assigned, the pose's frame,
    // and cs_Manual; without one they are cs_None and cs_Manual. A picture in a state outside its
    // pair stays unchanged.
    const TClippingState state = clip->State();
    if (TPose* pose = pict->Pose()) {
        if (state == TClippingState::cs_Assigned) {
            // Just the state changes: the frame stays where the pose put it and is the starting
            // point for moving it by hand.
            clip->SetState(TClippingState::cs_Manual);
        } else if (state == TClippingState::cs_Manual) {
            const auto work = [&] {
                pict->SetClipping(pose->Clipping());
                // Set after the frame has been copied, so the state is cs_Assigned whatever the
                // copy brought along. Then the cached item gets the new frame, which puts it on
                // the screen.
                clip->SetState(TClippingState::cs_Assigned);
                if (BitmapCache())
                    if (TQLBitmapItem* item = BitmapCache()->GetBitmapItem(pict->ID()))
                        pict->SetBitmapItemData(item);
            };
            if (BitmapCache())
                CacheUpdate(BitmapCache(), work);
            else
                work();
        }
    } else {
        if (state == TClippingState::cs_None) {
            clip->SetState(TClippingState::cs_Manual);
        } else if (state == TClippingState::cs_Manual) {
            clip->Clear();
            clip->SetState(TClippingState::cs_None);
            // The frame on screen follows the picture at once.
            if (BitmapCache())
                CacheUpdate(BitmapCache(), [&] {
                    if (TQLBitmapItem* item = BitmapCache()->GetBitmapItem(pict->ID()))
                        pict->SetBitmapItemData(item);
                });
        }
    }
    Upd(&TSelBitmapViewFrame::updInfo);
}

void TSelBitmapViewFrame::cbRetuscheClick()
{
    // A click on the picture shown before (read late) marks that one; the
    // box then shows this one's mark again.
    ToggleRetusche(false);
}

void TSelBitmapViewFrame::cbLabRetuscheClick()
{
    ToggleRetusche(true);
}

void TSelBitmapViewFrame::PopupMenu1Popup()
{
    TSelPict* pict = GetPict();
    // Without a picture or a project the entries keep the visibility they had.
    if (!pict || !FProject)
        return;
    // Both tests are needed: a picture can still hold a card state although its link has been
    // removed, and then there is nothing to edit or to release.
    const bool linked = pict->BarcodeState() != TBarcodeState::bcsNone && !CardCode::LinkRemoved(*pict);
    switch (FProject->OrderKind()) {
    case TOrderKind::okStandard:
    case TOrderKind::okOnlineShopProof:
        NeuerDatensatz->setVisible(true);
        DatensatzBearbeiten->setVisible(linked);
        DatensatzZuweisen->setVisible(true);
        QRCodeBearbeiten->setVisible(false);
        ZuweisungAufheben->setVisible(linked);
        ZuweisungenBisBarcodeAufheben->setVisible(true);
        break;
    case TOrderKind::okOnlineShopKennwortkarte:
    case TOrderKind::okKennwortkarteVesk:
        NeuerDatensatz->setVisible(false);
        // In card jobs the records are not edited from here: the three record entries give way to
        // the QR code, and the entries for removing assignments stay.
        DatensatzBearbeiten->setVisible(false);
        DatensatzZuweisen->setVisible(false);
        QRCodeBearbeiten->setVisible(true);
        ZuweisungAufheben->setVisible(linked);
        ZuweisungenBisBarcodeAufheben->setVisible(true);
        break;
    case TOrderKind::okBestellformular:
        // Order forms keep what the previous popup showed.
        break;
    }
}

// Shared by the commands for a new and an existing record. The dialog works on the project's
// barcode data, and its person is then given to the picture. A picture from PopupPict implies that
// FInputList is set, so the list is used below without a test.
void TSelBitmapViewFrame::RunBarcodeData(bool AEdit)
{
    TSelPict* pict = PopupPict();
    if (!pict || !FProject)
        return;
    // The ID is kept instead of the pointer, because the picture may have gone by the time the
    // dialog closes.
    const int32_t pictID = pict->ID();
    FProject->ClearBCData();
    TdlgBarcodeData* dlg = dlgBarcodeData();
    dlg->SetBarcodeProject(FProject->EditBarcodeProject());
    // An empty ID asks for a new record; with AEdit the picture's own person is opened.
    dlg->SetPersonID(AEdit ? pict->BarcodeID() : QString());
    const bool ok = dlg->Execute();
    // The persons may have changed even by a dialog that failed half way.
    FProject->ClearBCData();
    // The dialog ran the event loop: the picture is looked up anew.
    pict = FInputList->GetSelPictByID(pictID);
    // Tested after the cached persons have been cleared, so a cancelled dialog leaves no old ones
    // behind either.
    if (!ok || !pict)
        return;
    // Every card command is on the disk when it returns.
    TAutoSaveLock lock;
    pict->SetBarcodeID(dlg->PersonID());
    // A picture without a card state becomes a linked one; a picture that already has a state,
    // such as a barcode picture, keeps it.
    if (pict->BarcodeState() == TBarcodeState::bcsNone)
        pict->SetBarcodeState(TBarcodeState::bcsLink);
    pict->SetCardOrigin(0);
    const QString group = GroupOfPerson(FProject->BarcodeProject(), dlg->PersonID());
    // The picture follows its person even into no group: if the person is not found, its group
    // becomes empty.
    pict->SetGroup(group);
    // The list of groups gets a new name once and never an empty one.
    if (!group.isEmpty() && FInputList->GroupList()->IndexOf(group) < 0)
        FInputList->GroupList()->Add(group);
    Upd(&TSelBitmapViewFrame::updInfo);
}

void TSelBitmapViewFrame::NeuerDatensatzClick()
{
    RunBarcodeData(false);
}

void TSelBitmapViewFrame::DatensatzBearbeitenClick()
{
    RunBarcodeData(true);
}

// Gives the picture a person that already exists. Here the group comes from the dialog, where
// RunBarcodeData looks it up in the project.
void TSelBitmapViewFrame::DatensatzZuweisenClick()
{
    TSelPict* pict = PopupPict();
    if (!pict || !FProject)
        return;
    const int32_t pictID = pict->ID();
    TdlgSelectBarcodeID* dlg = dlgSelectBarcodeID();
    dlg->SetBarcodeProject(FProject->EditBarcodeProject());
    dlg->SetBarcodeID(pict->BarcodeID());
    if (!dlg->Execute())
        return;
    // Looked up again for the same reason as in RunBarcodeData: the picture may have left the list
    // while the dialog was open.
    pict = FInputList->GetSelPictByID(pictID);
    if (!pict)
        return;
    TAutoSaveLock lock;
    pict->SetBarcodeID(dlg->BarcodeID());
    pict->SetGroup(dlg->SelectedGroup());
    if (pict->BarcodeState() == TBarcodeState::bcsNone)
        pict->SetBarcodeState(TBarcodeState::bcsLink);
    pict->SetCardOrigin(0);
    Upd(&TSelBitmapViewFrame::updInfo);
}

void TSelBitmapViewFrame::QRCodeBearbeitenClick()
{
    TSelPict* pict = PopupPict();
    if (!pict)
        return;
    // EditQRCode changes code in place and returns false when nothing is to be taken over. The
    // picture is looked up again afterwards by this ID.
    const int32_t pictID = pict->ID();
    QString code = pict->BarcodeID();
    if (!EditQRCode(code))
        return;
    pict = FInputList->GetSelPictByID(pictID);
    if (!pict)
        return;
    TAutoSaveLock lock;
    // Works without a project as well, then with the rules of okStandard. It is given the whole
    // list, so ChangeInfo follows to tell the owner, not just this view.
    CardCode::GiveQRCode(*FInputList, *pict, code, FProject ? FProject->OrderKind() : TOrderKind::okStandard);
    ChangeInfo();
}

void TSelBitmapViewFrame::ZuweisungAufhebenClick()
{
    TSelPict* pict = PopupPict();
    if (!pict)
        return;
    TAutoSaveLock lock;
    CardCode::RemoveAssignment(*pict);
    // One picture is changed here, so refreshing this strip is enough; OnChangeInfo is not called.
    Upd(&TSelBitmapViewFrame::updInfo);
}

void TSelBitmapViewFrame::ZuweisungenBisBarcodeAufhebenClick()
{
    TSelPict* pict = PopupPict();
    if (!pict)
        return;
    TAutoSaveLock lock;
    // Starts from the menu's picture and may reach others in the list, which other views could be
    // showing; that is why ChangeInfo follows.
    CardCode::RemoveAssignmentsToNextCard(*FInputList, *pict);
    ChangeInfo();
}

void TSelBitmapViewFrame::ChangeInfo()
{
    // The owner is told first, then this view asks for its own strip, which it does even without a
    // handler.
    if (OnChangeInfo)
        OnChangeInfo(this);
    Upd(&TSelBitmapViewFrame::updInfo);
}
