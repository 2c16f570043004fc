// Check page: the large person picture, its overlay and the operations of
// its tool bar (replace, save, copy, turn, flip, correct, duplicate, QR code),
// and the pose-name drop-downs of the tree for the order kinds that name
// poses from a fixed list.
//
// - The cache keeps five items and may recompute an unreferenced one when
//   its bounds change: every answer is for the id asked for, never for
//   whatever picture happens to be current.
// - A replaced picture keeps its id and its place in the tree; the cache
//   bracket, the cursor and the page's refresh are restored also when
//   reading the new content fails.
#include "Frame/ProjectEditFRM.h"

#include "DLG/FileDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/PictDataDLG.h"
#include "DLG/QRCodeEditDLG.h"
#include "Data/HelpLine.h"
#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Frame/BitmapViewFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PropertyGrid.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "Settings/FotavexApplication.h"
#include "Platform/QtFileDialog.h"
#include "QLib/RTL/RtlSaveFile.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using QLib4GraphicBitmapCache::TQLBitmapItem;
using QLib4GraphicBitmapCache::TQLLoadResult;
using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TRect;

namespace {
// Objects of the tree are told apart by MetaID; the value numbers select one value inside an
// object. ValuePict holds the PID that leads to a TSelPict through GetSelPictByID, so a tree
// object never points at its picture directly.
constexpr int16_t MetaPose = 103;
constexpr int16_t MetaPerson = 104;
constexpr int16_t ValuePict = 505;
constexpr int16_t ValueName = 101;

// May return null. Code that calls into the application tests the result first; the lock guards
// simply pass it on.
TFotavexApplication* Appl()
{
    return FotavexAppl;
}

// AParent must not be null, because its style supplies the icon. The size fits the bar built in
// BuildPictPage: 24 pixels plus a margin of 1 on either side make its fixed width of 26.
QToolButton* PictButton(QWidget* AParent, const QString& AName, const QString& AHint, QStyle::StandardPixmap AIcon)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(AName);
    b->setToolTip(AHint);
    b->setIcon(AParent->style()->standardIcon(AIcon));
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    return b;
}

// Keys typed into an editor of the page are text, not commands.
bool IsTextInput(QObject* AObject)
{
    // A sender that is null or no widget gives null here; the widget with the focus then stands in
    // for it.
    auto* w = qobject_cast<QWidget*>(AObject);
    if (!w)
        w = QApplication::focusWidget();
    // Both the sender and the focus are looked at, since a key may be reported by a container
    // while an editor inside it has the focus. Either may still be null; qobject_cast then yields
    // null and the loop goes on.
    for (QWidget* x : {w, QApplication::focusWidget()}) {
        if (qobject_cast<QLineEdit*>(x) || qobject_cast<QAbstractSpinBox*>(x) || qobject_cast<QTextEdit*>(x)
            || qobject_cast<QPlainTextEdit*>(x))
            return true;
        // A drop-down with a fixed list takes no text, so a key pressed there may still be a
        // command.
        if (auto* c = qobject_cast<QComboBox*>(x); c && c->isEditable())
            return true;
    }
    return false;
}

// The save dialog's entries: text, extension, Qt's writer. Left out where Qt
// writes no such file: PaintBrush (PCX) and Multipage PCX (DCX) have no
// writer; the OS/2 bitmap would share ".bmp" with the Windows one, which is
// what the writer makes; Qt's Targa plugin only reads; there is no JPEG 2000
// writer (JP2, J2K) among Qt 6's formats.
struct TSaveFormat {
    // Entry of the dialog's filter list. It must end in one pattern such as "(*.tif)", because
    // OnAskSaveFile cuts the extension for a bare name out of this text.
    const char* Text;
    // Lower case and without a dot: SaveWriter lowers the file's suffix before it compares.
    const char* Ext;
    // Name of the Qt format, which need not equal the extension: "pxm" is written by the "ppm"
    // writer.
    const char* Writer;
};
const TSaveFormat SaveFormats[] = {
    {"JPEG Bitmap (JPG) (*.jpg)", "jpg", "jpeg"},         {"TIFF Bitmap (TIF) (*.tif)", "tif", "tiff"},
    {"Windows Bitmap (BMP) (*.bmp)", "bmp", "bmp"},       {"Portable PixMap (PXM) (*.pxm)", "pxm", "ppm"},
    {"Portable PixMap (PPM) (*.ppm)", "ppm", "ppm"},      {"Portable GreyMap (PGM) (*.pgm)", "pgm", "pgm"},
    {"Portable Bitmap (PBM) (*.pbm)", "pbm", "pbm"},
};

// Asks Qt at run time, because some writers (TIFF for one) come from plugins that may not be
// installed. An entry without a writer is dropped, so the user can't choose a format that is bound
// to fail. The order of the table is the order in the dialog.
QString SaveFilter()
{
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    QStringList list;
    for (const TSaveFormat& f : SaveFormats)
        if (formats.contains(QByteArray(f.Writer)))
            list << QString::fromLatin1(f.Text);
    return list.join(QStringLiteral(";;"));
}

// Qt's writer for a file name's extension; the extension itself otherwise.
QByteArray SaveWriter(const QString& AFileName)
{
    // Only the part after the last dot counts: "anna.2.JPG" gives "jpg" and so the writer "jpeg".
    const QByteArray ext = QFileInfo(AFileName).suffix().toLower().toLatin1();
    for (const TSaveFormat& f : SaveFormats)
        if (ext == f.Ext)
            return f.Writer;
    // An extension outside the table, such as "png", is handed to Qt as it is. If Qt has no writer
    // of that name, the write fails and bPictSaveClick reports the reason.
    return ext;
}

// Hourglass for the scope of an operation.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so scopes may nest, but each push needs exactly one
    // pop. Copying is deleted because the copy's destructor would pop a second time.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Every answer except Yes counts as no, so leaving the question in another way keeps the picture.
bool ConfirmOverwrite()
{
    return ShowMessageDlg(QStringLiteral("Möchten Sie das aktuelle Bild wirklich überschreiben?"), mtWarning,
                          MsgDlgButtons({mbYes, mbNo}))
           == mrYes;
}
}   // namespace

// ------------------------------------------------------------------ the page

void TfrmProjectEdit::BuildPictPage()
{
    // Needs pcObjectData and FBitmapCache to exist already, and must run before SetupPictCommands,
    // which connects the buttons made here. The page only gets its parent here; it isn't inserted
    // into the stack in this method.
    tsPictData = new QWidget(pcObjectData);
    tsPictData->setObjectName(QStringLiteral("tsPictData"));
    auto* lay = new QVBoxLayout(tsPictData);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch gives the row with the picture all height that is left over; the grid below it
    // has a fixed height and doesn't grow with the window.
    lay->addLayout(row, 1);

    tbPict = new QWidget(tsPictData);
    // The object name differs from the member's name, so a findChild call must ask for
    // "AdvToolBar1".
    tbPict->setObjectName(QStringLiteral("AdvToolBar1"));
    tbPict->setFixedWidth(26);
    auto* tb = new QVBoxLayout(tbPict);
    tb->setContentsMargins(1, 2, 1, 2);
    tb->setSpacing(1);
    // Each turn button's hint and icon say which way the picture turns on
    // the screen.
    bPictLoad = PictButton(tbPict, QStringLiteral("bPictLoad"),
                           QStringLiteral("Ersetzt das aktuelle Bild durch eine Bilddatei."), QStyle::SP_DialogOpenButton);
    bPictSave = PictButton(tbPict, QStringLiteral("bPictSave"), QStringLiteral("Speichert das aktuelle Bild als Datei ab."),
                           QStyle::SP_DialogSaveButton);
    bPictCopy = PictButton(tbPict, QStringLiteral("bPictCopy"),
                           QStringLiteral("Kopiert das aktuelle Bild in die Zwischenablage."), QStyle::SP_FileIcon);
    bPictPaste = PictButton(tbPict, QStringLiteral("bPictPaste"),
                            QStringLiteral("Ersetzt das aktuelle Bild mit dem Inhalt der Zwischenablage."),
                            QStyle::SP_FileLinkIcon);
    bPictRotateRight = PictButton(tbPict, QStringLiteral("bPictRotateRight"),
                                  QStringLiteral("Dreht das aktuelle Bild nach rechts."), QStyle::SP_ArrowRight);
    bPictRotateLeft = PictButton(tbPict, QStringLiteral("bPictRotateLeft"),
                                 QStringLiteral("Dreht das aktuelle Bild nach links."), QStyle::SP_ArrowLeft);
    bPictPreferences = PictButton(tbPict, QStringLiteral("bPictPreferences"),
                                  QStringLiteral("Öffnet Dialog zur Bearbeitung des aktuellen Bildes."),
                                  QStyle::SP_FileDialogDetailedView);
    bExternSingle = PictButton(tbPict, QStringLiteral("bExternSingle"), QStringLiteral("aktuelles Bilde exportieren."),
                               QStyle::SP_DriveHDIcon);
    bPictDuplicate = PictButton(tbPict, QStringLiteral("bPictDuplicate"),
                                QStringLiteral("Erzeugt eine Kopie des Aktuellen Bildes."), QStyle::SP_FileDialogNewFolder);
    bRatioFlip = PictButton(tbPict, QStringLiteral("bRatioFlip"), QStringLiteral("Ausschnitt kippen. (E)"),
                            QStyle::SP_BrowserReload);
    bQRCodeBearbeiten = PictButton(tbPict, QStringLiteral("bQRCodeBearbeiten"), QStringLiteral("QR-Code bearbeiten"),
                                   QStyle::SP_FileDialogInfoView);
    bQRCodeClear = PictButton(tbPict, QStringLiteral("bQRCodeClear"),
                              QStringLiteral("Markierung als QR-Code Bild aufheben"), QStyle::SP_DialogDiscardButton);
    // This list, not the order of creation above, sets the order from top to bottom. The stretch
    // added after it keeps the buttons together at the top when the page is tall.
    for (QToolButton* b : {bPictLoad, bPictSave, bPictCopy, bPictPaste, bPictRotateRight, bPictRotateLeft,
                           bPictPreferences, bExternSingle, bPictDuplicate, bRatioFlip, bQRCodeBearbeiten, bQRCodeClear})
        tb->addWidget(b);
    tb->addStretch(1);
    row->addWidget(tbPict);

    bvPictFrame = new TBitmapViewFrame(tsPictData);
    bvPictFrame->setObjectName(QStringLiteral("bvPictFrame"));
    // The frame gets a plain pointer; the page's unique_ptr stays the owner. The correction dialog
    // is later given the same cache, so both work on the same items.
    bvPictFrame->SetBitmapCache(FBitmapCache.get());
    bvPictFrame->SetColorBackGround(QColor(229, 229, 229));
    bvPictFrame->SetColorShadowFrom(QColor(64, 64, 64));
    bvPictFrame->SetColorShadowTo(QColor(192, 192, 192));
    bvPictFrame->SetShadowWidth(3);
    bvPictFrame->SetBorder(10);
    bvPictFrame->SetMouseMode(BitmapViewFRM::mmSelect);
    row->addWidget(bvPictFrame, 1);

    vgPersonData = new TPropertyGrid(tsPictData);
    vgPersonData->setObjectName(QStringLiteral("vgPersonData"));
    vgPersonData->SetRowHeaderWidth(160);
    vgPersonData->AddTextRow(QStringLiteral("Anrede"), 509);
    vgPersonData->AddTextRow(QStringLiteral("Titel"), 510);
    vgPersonData->AddTextRow(QStringLiteral("Name"), 101);
    vgPersonData->AddTextRow(QStringLiteral("Vorname"), 501);
    vgPersonData->AddTextRow(QStringLiteral("Straße Nr."), 103);
    vgPersonData->AddTextRow(QStringLiteral("PLZ"), 104);
    vgPersonData->AddTextRow(QStringLiteral("Ort"), 105);
    vgPersonData->AddTextRow(QStringLiteral("geb. Datum"), 502);
    vgPersonData->AddTextRow(QStringLiteral("Schüler Nr."), 508);
    vgPersonData->AddTextRow(QStringLiteral("Sonstiges"), 511);
    vgPersonData->setFixedHeight(103);
    vgPersonData->OnEdited = [this](int ARow) { vgDataEdited(vgPersonData, ARow); };
    lay->addWidget(vgPersonData);
}

void TfrmProjectEdit::SetupPictCommands()
{
    // Runs after the page, the tree and the cache are built, as it hooks into all three. Without
    // an application the cache is left without a monitor transform and everything else is still
    // connected.
    if (TFotavexApplication* a = Appl())
        FBitmapCache->SetICCTransform(a->sRGBtoMonitorTransform());
    FBitmapCache->SetSelectAlpha(128);
    FBitmapCache->SetSelectColor(0);
    // Guarded keeps an exception from running through the cache's own code. If reading throws,
    // lrOK is never assigned, and AResult keeps the value the cache passed in.
    FBitmapCache->SetOnLoadFromStream([this](int32_t AID, TStream* AStream, TQLLoadResult& AResult) {
        AppExceptionHandler::Guarded([&] { LoadViewFromStream(AID, AStream, AResult); });
    });
    FBitmapCache->SetOnIDDrawCustom([this](int32_t AID, QPainter& ACanvas, const TRect& ARect, double AAngle) {
        AppExceptionHandler::Guarded([&] { DrawOverlay(AID, ACanvas, ARect, AAngle); });
    });
    FBitmapCache->SetOnTerminate([this](int32_t AID, const TBitmap32&) {
        AppExceptionHandler::Guarded([&] { CacheTerminate(AID); });
    });
    // Looks the picture up by the id the frame asks about, not by FCurPict. A closed project or an
    // unknown id gives an empty name.
    bvPictFrame->OnFileName = [this](int32_t AID) {
        TProject* p = Project();
        const TSelPict* pict = p ? p->GetSelPictByID(AID) : nullptr;
        return pict ? pict->GetFileName() : QString();
    };
    bvPictFrame->OnChangeSelect = [this](TQLBitmapItem* AItem) {
        AppExceptionHandler::Guarded([&] {
            TAutoSaveLockGuard lock(Appl());
            ChangeSelect(AItem);
        });
    };

    // The three hooks get their defaults here, so a replacement has to be set after this method
    // has run; an earlier one would be overwritten.
    OnAskReplaceFile = [this] {
        return QtFileDialog::OpenFileName(this, QString(), QString(),
                                          QStringLiteral("JPEG-Grafikdatei  (*.jpg *.jpeg);;Bitmaps (*.bmp);;"
                                                         "Alle Dateien (*)"));
    };
    OnAskSaveFile = [this] {
        QString selected;
        QString file = QtFileDialog::SaveFileName(this, QString(), QString(), SaveFilter(), &selected);
        // No extension typed: the chosen entry's.
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) {
            // Example: "bild" typed with "TIFF Bitmap (TIF) (*.tif)" chosen. The last "*." is
            // found, the text behind the star is ".tif)", and without its last character ".tif" is
            // appended, giving "bild.tif". With no pattern in the chosen entry the name stays as
            // typed.
            const qsizetype i = selected.lastIndexOf(QStringLiteral("*."));
            if (i >= 0)
                file += selected.mid(i + 1).chopped(1);
        }
        return file;
    };
    OnEditQRCode = [](QString& ACode) { return EditQRCode(ACode); };

    // Commands without arguments that share one wrapper. bExternSingle isn't among them, because
    // it calls the replaceable OnExport hook with arguments of its own.
    const std::pair<QToolButton*, void (TfrmProjectEdit::*)()> commands[] = {
        {bPictLoad, &TfrmProjectEdit::bPictLoadClick},
        {bPictSave, &TfrmProjectEdit::bPictSaveClick},
        {bPictCopy, &TfrmProjectEdit::bPictCopyClick},
        {bPictPaste, &TfrmProjectEdit::bPictPasteClick},
        {bPictRotateRight, &TfrmProjectEdit::bPictRotateRightClick},
        {bPictRotateLeft, &TfrmProjectEdit::bPictRotateLeftClick},
        {bPictPreferences, &TfrmProjectEdit::bPictPreferencesClick},
        {bPictDuplicate, &TfrmProjectEdit::bPictDuplicateClick},
        {bRatioFlip, &TfrmProjectEdit::bRatioFlipClick},
        {bQRCodeBearbeiten, &TfrmProjectEdit::bQRCodeBearbeitenClick},
        {bQRCodeClear, &TfrmProjectEdit::bQRCodeClearClick},
    };
    // The init capture copies the member pointer into the lambda. It has to be a copy, since the
    // table is a local array that is gone when a button is clicked.
    for (const auto& [button, command] : commands)
        connect(button, &QToolButton::clicked, this,
                [this, command = command] {
                    AppExceptionHandler::Guarded([&] {
                        // No automatic save sees a half-replaced or half-linked picture.
                        TAutoSaveLockGuard lock(Appl());
                        (this->*command)();
                    });
                });
    // OnExport is tested at the click because it may be set long after this connection is made.
    // The true asks for the single picture instead of all pictures below the current object.
    connect(bExternSingle, &QToolButton::clicked, this, [this] {
        AppExceptionHandler::Guarded([this] {
            if (!OnExport || !FCurPict)
                return;
            TAutoSaveLockGuard lock(Appl());
            OnExport(this, true);
        });
    });
    // Paste follows what the clipboard holds, whoever put it there.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { AppExceptionHandler::Guarded([this] { Upd(&TfrmProjectEdit::updButtons); }); });
    // Comes last but depends on nothing above; it only hangs its callbacks on the tree.
    SetupPoseNameEditors();
}

void TfrmProjectEdit::DetachPictCommands()
{
    // The callbacks captured this page, so they are emptied while the cache, the frame and the
    // tree still exist. A late event of theirs then finds no function instead of a half-destroyed
    // page. The clipboard belongs to the application and outlives the page, so its connection is
    // cut as well.
    FBitmapCache->SetOnLoadFromStream(nullptr);
    FBitmapCache->SetOnIDDrawCustom(nullptr);
    FBitmapCache->SetOnTerminate(nullptr);
    bvPictFrame->OnChangeSelect = nullptr;
    tlProject->OnChoiceEdited = nullptr;
    tlProject->SetNameChoices(0, nullptr);
    QApplication::clipboard()->disconnect(this);
}

void TfrmProjectEdit::DoKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift)
{
    // Only these four modifiers count. Other flags Qt may report, such as the keypad's, are masked
    // out and don't stop the shortcut, while Ctrl+E or Shift+E does.
    const Qt::KeyboardModifiers mods =
        AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (pcObjectData->currentIndex() != PagePict || mods != Qt::NoModifier || AKey != Qt::Key_E)
        return;
    // An "e" typed into the person grid is a letter of the name.
    if (IsTextInput(ASender))
        return;
    // AKey is a reference: zero tells the caller that the key is used up. It is set before the
    // flip, so the key counts as handled even if the flip throws.
    AKey = 0;
    // The key doesn't pass through the button's click handler, which would take this lock, so it
    // is taken here.
    TAutoSaveLockGuard lock(Appl());
    bRatioFlipClick();
}

// ------------------------------------------------------------------ cache events

void TfrmProjectEdit::LoadViewFromStream(int32_t AID, TStream* AStream, TQLLoadResult& AResult)
{
    // The cache may ask for an id whose picture has been removed or whose project is closed in the
    // meantime. That is answered with lrError rather than with the current picture's data.
    TProject* p = Project();
    TSelPict* pict = p && FCurDataObject ? p->GetSelPictByID(AID) : nullptr;
    if (!pict) {
        AResult = QLib4GraphicBitmapCache::lrError;
        return;
    }
    pict->ReadView(AStream);
    AResult = QLib4GraphicBitmapCache::lrOK;
}

void TfrmProjectEdit::DrawOverlay(int32_t AID, QPainter& ACanvas, const TRect& ARect, double AAngleOffset)
{
    // The same lookup by id as in LoadViewFromStream; for an id that is no longer known nothing is
    // painted.
    TProject* p = Project();
    TSelPict* pict = p && FCurDataObject ? p->GetSelPictByID(AID) : nullptr;
    if (!pict)
        return;
    // Order of painting: turn indicator, frame, then the help lines, which therefore lie on top.
    BitmapViewFRM::DrawRotateIndicator(ACanvas, AAngleOffset);
    BitmapViewFRM::DrawPictFrame(ACanvas, ARect);
    if (!Appl())
        return;
    // The picture stores its help lines as names, and the application owns the lines themselves. A
    // name the application doesn't know is skipped, so a line deleted there does no harm to the
    // others.
    const TStringList* lines = pict->ActiveHelpLines();
    for (int i = 0; i < lines->Count(); ++i)
        if (THelpLine* line = Appl()->GetHelpLineByName(lines->Strings(i)))
            line->Paint(&ACanvas, ARect.ToQRect());
}

void TfrmProjectEdit::CacheTerminate(int32_t AID)
{
    // The cache reports on every item it holds, but a repaint is due only when the item is the one
    // on display.
    if (AID == bvPictFrame->ID())
        bvPictFrame->updMain();
}

void TfrmProjectEdit::ChangeSelect(TQLBitmapItem* AItem)
{
    // Compares the item itself and not just its id: an item the cache has replaced or that belongs
    // to another picture must not write its selection into the current one.
    if (!FCurPict || !AItem || AItem != FBitmapCache->GetBitmapItem(FCurPictID))
        return;
    // Data go from the cache item to the picture here, the opposite way to updPictItem. For that
    // reason updPictItem isn't requested below: the item already holds the new selection.
    BitmapViewFRM::CacheUpdate(FBitmapCache.get(), [&] {
        FCurPict->GetBitmapItemData(AItem);
        FCurPict->Change();
    });
    Upd(&TfrmProjectEdit::updChanged);
}

// ------------------------------------------------------------------ refresh steps

void TfrmProjectEdit::updCacheBounds()
{
    // The picture box's size counts, even before its page is shown.
    if (QLayout* l = tsPictData->layout())
        l->activate();
    // Activating a layout applies pending geometry at once. Otherwise BoundsRect could still
    // report the size from before the last resize.
    if (QLayout* l = bvPictFrame->layout())
        l->activate();
    const TRect b = bvPictFrame->BoundsRect();
    // A frame not laid out yet can have no extent; at least 1 by 1 is passed so the cache never
    // works with an empty area. A frame of 800 by 600 gives {0, 0, 800, 600}.
    const TRect bounds{0, 0, std::max(1, b.Width()), std::max(1, b.Height())};
    BitmapViewFRM::CacheUpdate(FBitmapCache.get(), [&] { FBitmapCache->SetBoundsRect(bounds); });
    // New bounds may make the cache compute its items anew, so the picture's turn and selection
    // data are put into the current item again afterwards.
    Upd(&TfrmProjectEdit::updPictItem);
}

void TfrmProjectEdit::updPictItem()
{
    // An id of -1 means no picture, and the cache may have no item for a valid id; both cases skip
    // the transfer. The frame is refreshed regardless, so it also follows when the current picture
    // is gone.
    if (FCurPict && FCurPictID != -1)
        if (TQLBitmapItem* item = FBitmapCache->GetBitmapItem(FCurPictID))
            BitmapViewFRM::CacheUpdate(FBitmapCache.get(), [&] { FCurPict->SetBitmapItemData(item); });
    bvPictFrame->updMain();
}

void TfrmProjectEdit::updPictButtons()
{
    // Sets just these three buttons. Export uses the same condition as its click handler, so it
    // stays grey until somebody has set OnExport.
    const bool c = FCurPict != nullptr;
    bExternSingle->setEnabled(c && bool(OnExport));
    bPictDuplicate->setEnabled(c);
    bRatioFlip->setEnabled(c);
}

// ------------------------------------------------------------------ replace

TQLICCProfile* TfrmProjectEdit::WorkingSpaceUnlessSRGB() const
{
    // Null means that no conversion is needed: no project, no valid profile, or sRGB itself. The
    // profile returned still belongs to the project and must not be deleted.
    TProject* p = Project();
    TQLICCProfile* space = p ? p->WorkingColorSpace() : nullptr;
    if (!space || !space->IsValid())
        return nullptr;
    TQLICCProfile srgb;
    srgb.Make_sRGB();
    // Profiles are compared by their description, not by their colour data. One with another
    // description is treated as different and leads to a conversion.
    return space->ProductDesc() != srgb.ProductDesc() ? space : nullptr;
}

void TfrmProjectEdit::ReplaceCurPict(const std::function<TBitmap32()>& ABitmap, const QString& ASourceFileName)
{
    // Kept in locals because processEvents below can run other handlers, which may change the
    // page's current object. All later steps must refer to the picture the user confirmed.
    TSelPict* pict = FCurPict;
    TDataObject* person = FCurDataObject;
    const int32_t id = FCurPictID;
    TWaitCursor wait;
    // True once the new cache item has its reference. It tells finish whether the reference still
    // has to be taken.
    bool referenced = false;
    // Runs once on either way out, after success or before the exception is passed on. It closes
    // the update bracket, which would otherwise stay open and hold back the cache.
    auto finish = [&] {
        // The frame keeps showing this id: with an item again it shows the
        // new picture, or what the container still holds when reading failed.
        if (!referenced && FCurPict == pict) {
            // DeleteItem has taken the old item away, so the id needs a new reference before an
            // item can be fetched. This is skipped if the page has moved on to another picture
            // meanwhile.
            FBitmapCache->AddRef(id);
            pict->SetBitmapItemData(FBitmapCache->GetBitmapItem(id));
        }
        FBitmapCache->EndUpdate();
        bvPictFrame->updMain();
        Upd({Proc(&TfrmProjectEdit::updPersonData), Proc(&TfrmProjectEdit::updTreeCaptions),
             Proc(&TfrmProjectEdit::updButtons), Proc(&TfrmProjectEdit::updChanged)});
    };
    FBitmapCache->BeginUpdate();
    try {
        // The old item has to go first; otherwise the cache could go on showing the former content
        // under the unchanged id.
        FBitmapCache->DeleteItem(id);
        bvPictFrame->updMain();
        // Lets the emptied frame paint before the slow reading starts. User input is held back
        // until later, so no second click can start another command in the middle of this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The bitmap is fetched only now, under the hourglass. If this throws or yields nothing,
        // neither the container nor the picture's data have been touched.
        TBitmap32 bitmap = ABitmap();
        if (bitmap.Empty())
            throw Exception(QStringLiteral("Das Bild konnte nicht gelesen werden."));
        // The container is written before anything of the picture is reset:
        // when writing fails, the data still describe what the container
        // holds, and the next save stores no picture that is not there.
        const SelConst::TSelPictState oldState = pict->State();
        // Together with the state, these are the four values put back when the write fails. State
        // and name are changed just below; width and height are kept in case the write had already
        // altered them.
        const QString oldName = pict->OriginalFileName();
        const int32_t oldWidth = pict->Width();
        const int32_t oldHeight = pict->Height();
        pict->SetState(SelConst::TSelPictState::sp_Project);
        pict->SetOriginalFileName(ASourceFileName);
        try {
            pict->WriteToQBPFile(bitmap);
        } catch (...) {
            pict->SetState(oldState);
            pict->SetOriginalFileName(oldName);
            pict->SetWidth(oldWidth);
            pict->SetHeight(oldHeight);
            throw;
        }
        // Reached only after a successful write. From here on the old settings no longer fit the
        // stored picture.
        pict->Clear();
        pict->Change();
        if (TPictValue* v = person->GetPictByID(ValuePict))
            v->SetPID(id);
        // The flag is set directly after AddRef, before the transfer. Should the transfer throw,
        // finish then doesn't take a second reference for the same id.
        FBitmapCache->AddRef(id);
        referenced = true;
        pict->SetBitmapItemData(FBitmapCache->GetBitmapItem(id));
    } catch (...) {
        // Cleans up before rethrowing, so the page is already consistent when the click handler's
        // guard receives the exception.
        finish();
        throw;
    }
    finish();
}

void TfrmProjectEdit::bPictLoadClick()
{
    // The question comes before the file dialog. A No here or a cancelled dialog below leaves
    // everything as it was.
    if (!FCurDataObject || !FCurPict || !ConfirmOverwrite())
        return;
    const QString file = OnAskReplaceFile ? OnAskReplaceFile() : QString();
    if (file.isEmpty())
        return;
    ReplaceCurPict(
        [&] {
            // Runs inside ReplaceCurPict while this method is still active, so capturing the file
            // name by reference is valid. Errors thrown here take that method's restore path.
            QImageReader reader(file);
            // The bytes decide, not the extension: a PNG file named ".jpg" is still read.
            reader.setDecideFormatFromContent(true);
            const QImage image = reader.read();
            if (image.isNull()) {
                // Qt names no picture type for a file without any bytes.
                const QFileInfo info(file);
                const QString reason = info.isFile() && info.size() == 0 ? QStringLiteral("Die Datei ist leer.")
                                                                         : reader.errorString();
                throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                    .arg(QDir::toNativeSeparators(file), reason));
            }
            return TBitmap32(image);
        },
        file);
}

void TfrmProjectEdit::bPictPasteClick()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // hasImage is tested before the question, so nobody is asked to confirm a paste when the
    // clipboard holds only text.
    if (!FCurDataObject || !FCurPict || !mime || !mime->hasImage() || !ConfirmOverwrite())
        return;
    ReplaceCurPict(
        [this] {
            // Fetched anew, since the clipboard may have changed while the question was open. If
            // no image is left, the colour conversion is skipped and the empty check in
            // ReplaceCurPict gets to decide. RGB32 carries no transparency.
            QImage image = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
            if (TQLICCProfile* space = WorkingSpaceUnlessSRGB(); space && !image.isNull()) {
                TQLICCProfile srgb;
                srgb.Make_sRGB();
                // Clipboard pixels are taken as sRGB and brought into the project's working space.
                // bPictCopyClick converts the other way, so a picture copied and pasted in the
                // same project returns to its own colour space.
                ICCTransformBitmap(image, &srgb, space, TIntent::iPerceptual);
            }
            return TBitmap32(image);
        },
        QStringLiteral("Zwischenablage"));
}

// ------------------------------------------------------------------ copy, save

void TfrmProjectEdit::bPictCopyClick()
{
    if (!FCurDataObject || !FCurPict)
        return;
    TWaitCursor wait;
    TBitmap32 bitmap;
    FCurPict->ReadPict(bitmap);
    if (bitmap.Empty())
        throw Exception(QStringLiteral("Das Bild konnte nicht gelesen werden."));
    QImage image = bitmap.Image();
    // Other programs usually expect sRGB on the clipboard. A project that already works in sRGB
    // gets null here, and its pixels are copied unchanged.
    if (TQLICCProfile* space = WorkingSpaceUnlessSRGB()) {
        TQLICCProfile srgb;
        srgb.Make_sRGB();
        ICCTransformBitmap(image, space, &srgb, TIntent::iPerceptual);
    }
    QApplication::clipboard()->setImage(image);
    Upd(&TfrmProjectEdit::updButtons);
}

void TfrmProjectEdit::bPictSaveClick()
{
    if (!FCurDataObject || !FCurPict)
        return;
    TBitmap32 bitmap;
    {
        // The inner block ends the hourglass before the file dialog opens. Reading comes before
        // asking, so an unreadable picture is reported without making the user choose a name
        // first.
        TWaitCursor wait;
        FCurPict->ReadPict(bitmap);
    }
    if (bitmap.Empty())
        throw Exception(QStringLiteral("Das Bild konnte nicht gelesen werden."));
    const QString file = OnAskSaveFile ? OnAskSaveFile() : QString();
    if (file.isEmpty())
        return;
    TWaitCursor wait;
    // Encoded in memory first: Qt's writers do not all notice a write that
    // failed (the TIFF writer reports success on a full disk). The file is
    // then written beside, checked and renamed into place only whole.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, SaveWriter(file));
    // Tests the writer's format, not the table: "bild.jpeg" isn't listed there but arrives as
    // "jpeg" and gets the same quality of 95 as "bild.jpg". Other formats keep Qt's default.
    if (writer.format() == "jpg" || writer.format() == "jpeg")
        writer.setQuality(95);
    // Collects the failure of either stage, encoding or writing. Empty at the end means success,
    // so both stages share the one exception below.
    QString reason;
    if (!writer.write(bitmap.Image()))
        reason = writer.errorString();
    else {
        QSaveFile out(file);
        RtlSaveFile::Save(out, encoded.data(), &reason);
    }
    if (!reason.isEmpty())
        throw Exception(QStringLiteral("Das Bild konnte nicht als \"%1\" gespeichert werden: %2")
                            .arg(QDir::toNativeSeparators(file), reason));
}

// ------------------------------------------------------------------ turn, flip, correct

void TfrmProjectEdit::bPictRotateRightClick()
{
    if (!FCurPict)
        return;
    // The turn is stored with the picture's data; updPictItem then carries it to the cache item,
    // which makes it visible.
    FCurPict->RotateRight();
    Upd(&TfrmProjectEdit::updPictItem, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bPictRotateLeftClick()
{
    if (!FCurPict)
        return;
    FCurPict->RotateLeft();
    Upd(&TfrmProjectEdit::updPictItem, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bRatioFlipClick()
{
    if (!FCurPict)
        return;
    // A toggle: flipping twice restores the former clipping. Both the button and the E key end up
    // here, each holding the automatic-save lock.
    FCurPict->Clipping()->SetRatioFlip(!FCurPict->Clipping()->RatioFlip());
    FCurPict->Change();
    Upd(&TfrmProjectEdit::updPictItem, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bPictPreferencesClick()
{
    if (!FCurPict)
        return;
    // The dialog is configured in full before Execute, with the page's own cache and the current
    // id for its preview.
    TdlgPictData* dlg = dlgPictData();
    try {
        dlg->SetGrundeinst(nullptr);
        dlg->SetSelPict(FCurPict);
        dlg->SetBitmapCache(FBitmapCache.get());
        dlg->SetPreviewID(FCurPictID);
        dlg->Execute();
    } catch (...) {
        // The dialog may have changed the shared cache item before it failed, so the picture's
        // data are written back into it. updChanged is requested only on the normal way out.
        Upd(&TfrmProjectEdit::updPictItem);
        throw;
    }
    Upd(&TfrmProjectEdit::updPictItem, &TfrmProjectEdit::updChanged);
}

// ------------------------------------------------------------------ duplicate, QR code

void TfrmProjectEdit::bPictDuplicateClick()
{
    TProject* p = Project();
    // Only a person object can be duplicated. With a group or pose as current object the command
    // does nothing.
    if (!p || !FCurDataObject || FCurDataObject->MetaID() != MetaPerson)
        return;
    QString reason;
    TDataObject* copy = p->Duplicate(FCurDataObject, &reason);
    if (!copy) {
        // Duplicate can refuse with or without a reason. With one, the user sees it; without one,
        // the command ends silently.
        if (!reason.isEmpty())
            throw Exception(reason);
        return;
    }
    // The copy sits right behind the original; the tree shows it there.
    QSTreeList::RebuildTreeList(p->Data(), tlProject->List());
    // Works only after the rebuild above, because until then the tree's list has no node for the
    // copy.
    tlProject->FocusObject(copy);
    Upd(&TfrmProjectEdit::updSelection, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bQRCodeBearbeitenClick()
{
    TProject* p = Project();
    if (!p || !FCurPict || !FCurDataObject)
        return;
    // The dialog edits a copy of the code, so cancelling leaves the picture's own code untouched.
    QString code = FCurPict->BarcodeID();
    if (!OnEditQRCode || !OnEditQRCode(code))
        return;
    // The card and the pictures behind it up to the next card belong to the
    // person of the new code.
    TDataObject* pose = FCurDataObject->ParentObject();
    // Position of the card within its pose. Without a pose it is -1: the current picture still
    // becomes a card, but no others are linked to it.
    const int start = pose ? pose->IndexOf(FCurDataObject) : -1;
    FCurPict->SetBarcodeState(TBarcodeState::bcsBarcode);
    FCurPict->SetBarcodeID(code);
    FCurPict->SetIsQRCode(true);
    FCurPict->Change();
    // Example: a pose holds card, B, C, card, D, and the first card at index 0 gets code 17. B and
    // C become linked with 17, the card at index 3 ends the loop, and D keeps its code. Pictures
    // in other poses are never reached.
    for (int i = start + 1; pose && start >= 0 && i < pose->Count(); ++i) {
        const TPictValue* v = pose->GetItems(i)->GetPictByID(ValuePict);
        TSelPict* pict = v ? p->GetSelPictByID(v->PID()) : nullptr;
        // An object without a picture, or with an id the project doesn't know, is passed over
        // without ending the run.
        if (!pict)
            continue;
        // Tested before anything is written, so the next card and all that follows it stay as they
        // are.
        if (pict->BarcodeState() == TBarcodeState::bcsBarcode)
            break;
        pict->SetBarcodeState(TBarcodeState::bcsLink);
        pict->SetBarcodeID(code);
        pict->Change();
    }
    Upd(&TfrmProjectEdit::updButtons, &TfrmProjectEdit::updChanged);
}

void TfrmProjectEdit::bQRCodeClearClick()
{
    if (!FCurPict)
        return;
    // Goes down one step at a time: a card first becomes a linked picture, and a picture in any
    // other state becomes unlinked. The code itself and the pictures behind it aren't changed
    // here.
    FCurPict->SetBarcodeState(FCurPict->BarcodeState() == TBarcodeState::bcsBarcode ? TBarcodeState::bcsLink
                                                                                     : TBarcodeState::bcsNone);
    FCurPict->SetIsQRCode(false);
    FCurPict->Change();
    Upd(&TfrmProjectEdit::updButtons, &TfrmProjectEdit::updChanged);
}

// ------------------------------------------------------------------ pose names

void TfrmProjectEdit::SetupPoseNameEditors()
{
    // Asked for one object at a time. A list offers its entries as names; nullopt means there is
    // no fixed list for this object. The project is read on each call, so the answer follows the
    // project that is open at that moment.
    tlProject->SetNameChoices(0, [this](TDataObject* AObject) -> std::optional<QStringList> {
        TProject* p = Project();
        TFotavexApplication* a = Appl();
        if (!p || !a || !p->IsOpen() || !AObject || AObject->MetaID() != MetaPose)
            return std::nullopt;
        switch (p->OrderKind()) {
        case TOrderKind::okOnlineShopProof:
            return a->OnlineShopPoseList();
        case TOrderKind::okOnlineShopKennwortkarte:
            return a->BildUploadPoseList();
        case TOrderKind::okStandard:
            // For a standard order the list depends on the product data, which may be missing;
            // then no list is offered.
            if (p->ProdData() && p->ProdData()->IsQuorraAvailable())
                return a->QuorraPoseList();
            return std::nullopt;
        default:
            return std::nullopt;
        }
    });
    tlProject->OnChoiceEdited = [this](TDataObject* AObject, const QString& AText) {
        TProject* p = Project();
        // Poses of an okOnlineShopProof order may share a name, so the sibling check is switched
        // off for that kind alone.
        PoseComboChanged(AObject, AText, !p || p->OrderKind() != TOrderKind::okOnlineShopProof);
    };
}

void TfrmProjectEdit::PoseComboChanged(TDataObject* AObject, const QString& AText, bool ACheckSiblings)
{
    // While the page is refreshing, a change comes from the refresh and not from the user, so it
    // must not be written back.
    if (!AObject || AObject->MetaID() != MetaPose || IsUpdating())
        return;
    if (ACheckSiblings)
        if (TDataObject* parent = AObject->ParentObject())
            for (int i = 0; i < parent->Count(); ++i) {
                TDataObject* sibling = parent->GetItems(i);
                const TDataValue* v = sibling->GetValueByID(ValueName);
                // Case is ignored: "Portrait" collides with a sibling named "PORTRAIT". The object
                // itself is left out, so choosing its present name again is allowed. The exception
                // comes before SetData, and the old name therefore stays.
                if (sibling != AObject && v && v->Data().compare(AText, Qt::CaseInsensitive) == 0)
                    throw Exception(QStringLiteral("Die Bezeichnung existiert bereits."));
            }
    if (TDataValue* v = AObject->GetValueByID(ValueName))
        v->SetData(AText);
    Upd(&TfrmProjectEdit::updCaption, &TfrmProjectEdit::updChanged);
}
