/*
 * Manages a folder of reference pictures and lets the user pick one of them. Pictures come from
 * files or from the current picture of the input list; both ways end in StoreReference, which
 * writes a numbered JPEG file and makes it the current one. FcurFileName is the choice while the
 * dialog is open, and ApplyDialog copies it to FRefFileName, the result. Adding, deleting and
 * rotating change the files at once, so a cancel does not undo them. After such a change the
 * handlers request updates through Upd, and updThumbnails rebuilds the list from the folder.
 */
#include "DLG/ReferenceDLG.h"
#include "DLG/FileDLG.h"
#include "DLG/FormInstance.h"
#include "DLG/FotavexMessageDLG.h"
#include "Data/InputList.h"
#include "Data/ProgramState.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLosslessTransform.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/FotavexApplication.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace QLib4GraphicUtils;

namespace {
constexpr QSize KThumb(110, 150);

QPushButton* MakeButton(QWidget* AParent, const char* AName, const QString& ACaption, const QString& AHint)
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setToolTip(AHint);
    // Without this, Enter could press one of these buttons while it has the focus, as push buttons
    // in a dialog are auto-default.
    b->setAutoDefault(false);
    return b;
}

// The thumbnail: the picture fitted into 110 x 150 on the thumbnail colour,
// with a shadow at its right and bottom.
QIcon Thumbnail(const QString& AFileName)
{
    QImageReader reader(AFileName);
    // reader.size() gives the size before any orientation is applied; with the transform off, the
    // decoded image has the same orientation as the rectangle computed from it.
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    QPixmap pm(KThumb);
    pm.fill(QColor(217, 214, 207));
    // A file whose size can't be read keeps the plain coloured tile, so it still appears in the
    // list and can be selected.
    if (full.isValid()) {
        const TRect fit = FitRect(TRect{4, 4, KThumb.width() - 4, KThumb.height() - 4}, full.width(), full.height());
        // Set before read(), so the reader delivers the small image directly and the full picture
        // need not be kept in memory.
        reader.setScaledSize(QSize(fit.Width(), fit.Height()));
        const QImage img = reader.read();
        QPainter p(&pm);
        DrawGradientShadow(p, fit, 3, RGBColor(64, 64, 64), RGBColor(192, 192, 192));
        p.drawImage(QPoint(fit.Left, fit.Top), img);
    }
    return QIcon(pm);
}
}

TdlgReference::TdlgReference(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgReference"));
    setWindowTitle(QStringLiteral("Liste der Referenzbilder"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(8, 8, 8, 8);
    imvReferenceThumb = new QListWidget(Client());
    imvReferenceThumb->setObjectName(QStringLiteral("imvReferenceThumb"));
    imvReferenceThumb->setViewMode(QListView::IconMode);
    imvReferenceThumb->setIconSize(KThumb);
    // Cells of 126 x 182 leave room below the 110 x 150 icon for the file name.
    imvReferenceThumb->setGridSize(KThumb + QSize(16, 32));
    imvReferenceThumb->setSpacing(8);
    imvReferenceThumb->setResizeMode(QListView::Adjust);
    imvReferenceThumb->setMovement(QListView::Static);
    imvReferenceThumb->setSelectionMode(QAbstractItemView::SingleSelection);
    imvReferenceThumb->setStyleSheet(QStringLiteral(
        "QListWidget { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(250,250,248), "
        "stop:1 rgb(217,214,207)); }"));
    layout->addWidget(imvReferenceThumb, 1);
    auto* buttons = new QHBoxLayout;
    bAddFile = MakeButton(Client(), "bAddFile", QStringLiteral("aus Datei hinzufügen"),
                          QStringLiteral("Öffnet Dialog zum Einlesen eines Referenzbildes."));
    bAddPict = MakeButton(Client(), "bAddPict", QStringLiteral("aktuelles Bild hinzufügen"),
                          QStringLiteral("Fügt das aktuelle Bild der Selektionsliste der Referenzliste hinzu."));
    bDelete = MakeButton(Client(), "bDelete", QStringLiteral("löschen"), QStringLiteral("Löscht das markierte Referenzbild."));
    bRotateLeft = MakeButton(Client(), "bRotateLeft", QStringLiteral("nach links drehen"),
                             QStringLiteral("Dreht das markierte Referenzbild nach links."));
    bRotateRight = MakeButton(Client(), "bRotateRight", QStringLiteral("nach rechts drehen"),
                              QStringLiteral("Dreht das markierte Referenzbild nach rechts."));
    for (QPushButton* b : {bAddFile, bAddPict, bDelete, bRotateLeft, bRotateRight})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Each click runs inside Guarded because the handlers report failures by throwing, and an
    // exception must not pass through Qt's event loop.
    const auto wire = [this](QPushButton* AButton, void (TdlgReference::*AClick)()) {
        connect(AButton, &QPushButton::clicked, this,
                [this, AClick] { AppExceptionHandler::Guarded([this, AClick] { (this->*AClick)(); }); });
    };
    wire(bAddFile, &TdlgReference::bAddFileClick);
    wire(bAddPict, &TdlgReference::bAddPictClick);
    wire(bDelete, &TdlgReference::bDeleteClick);
    wire(bRotateLeft, &TdlgReference::bRotateLeftClick);
    wire(bRotateRight, &TdlgReference::bRotateRightClick);
    connect(imvReferenceThumb, &QListWidget::itemSelectionChanged, this,
            [this] { AppExceptionHandler::Guarded([this] { SelectionChanged(); }); });

    RegisterUpd(&TdlgReference::updThumbnails, 0);
}

TdlgReference::~TdlgReference() = default;

TInputList* TdlgReference::InputList() const
{
    // A list set on the dialog takes precedence over the application's list. The result can be
    // null when neither exists, so callers check it.
    if (FInputList)
        return FInputList;
    return FotavexAppl ? FotavexAppl->InputList() : nullptr;
}

QString TdlgReference::ReferencePath()
{
    // The closing slash is needed, as StoreReference appends the file name directly.
    return ProgramState().UserDataPath() + QStringLiteral("Referenz/");
}

void TdlgReference::InitDialog()
{
    FcurFileName = FRefFileName;
    TInputList* list = InputList();
    const int index = list ? list->CurrentIndex() : -1;
    // Remembers the picture by its ID, not by pointer or index; Pict() looks it up again on each
    // call. -1 stands for no list or an index out of range.
    FPictID = index >= 0 && index < list->PictCount() ? list->GetSelPict(index)->ID() : -1;
}

TSelPict* TdlgReference::Pict() const
{
    TInputList* list = InputList();
    return list && FPictID != -1 ? list->GetSelPictByID(FPictID) : nullptr;
}

void TdlgReference::updMain()
{
    TdlgFotavex::updMain();
    Upd(&TdlgReference::updThumbnails, &TdlgFotavex::updButtons);
}

void TdlgReference::updThumbnails()
{
    // Selecting an item below emits itemSelectionChanged. The flag makes SelectionChanged ignore
    // it, since this is a restored choice and not one made by the user.
    FFilling = true;
    imvReferenceThumb->clear();
    const QDir dir(ReferencePath());
    // The order is by characters, not by number: Referenz10.jpg stands before Referenz2.jpg.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.bmp")},
                          QDir::Files, QDir::Name | QDir::IgnoreCase);
    QListWidgetItem* selected = nullptr;
    const bool curExists = !FcurFileName.isEmpty() && QFileInfo::exists(FcurFileName);
    for (const QFileInfo& fi : files) {
        auto* item = new QListWidgetItem(Thumbnail(fi.filePath()), fi.completeBaseName(), imvReferenceThumb);
        // The caption shows just the base name, so the full path travels with the item;
        // SelectionChanged reads it from here.
        item->setData(Qt::UserRole, fi.filePath());
        if (curExists && fi.filePath().compare(QFileInfo(FcurFileName).filePath(), Qt::CaseInsensitive) == 0)
            selected = item;
    }
    if (selected) {
        selected->setSelected(true);
        imvReferenceThumb->setCurrentItem(selected);
    }
    FFilling = false;
}

void TdlgReference::SelectionChanged()
{
    if (FFilling)
        return;
    const QList<QListWidgetItem*> items = imvReferenceThumb->selectedItems();
    // With an empty selection FcurFileName keeps its last value.
    if (!items.isEmpty())
        FcurFileName = items.first()->data(Qt::UserRole).toString();
    Upd(&TdlgFotavex::updButtons);
}

void TdlgReference::updButtons()
{
    TdlgFotavex::updButtons();
    const bool selected = !imvReferenceThumb->selectedItems().isEmpty();
    bAddFile->setEnabled(true);
    // Depends on the input list and not on the selection in the thumbnails, unlike the three
    // buttons below.
    bAddPict->setEnabled(Pict() != nullptr);
    bDelete->setEnabled(selected);
    bRotateLeft->setEnabled(selected);
    bRotateRight->setEnabled(selected);
}

bool TdlgReference::CheckDialog()
{
    return TdlgFotavex::CheckDialog() && !imvReferenceThumb->selectedItems().isEmpty();
}

void TdlgReference::ApplyDialog()
{
    FRefFileName = FcurFileName;
}

void TdlgReference::FinishDialog()
{
    TdlgFotavex::FinishDialog();
    // The user may have deleted the former reference and then cancelled. FRefFileName would still
    // name the missing file, so it is emptied here.
    if (!FRefFileName.isEmpty() && !QFileInfo::exists(FRefFileName))
        FRefFileName.clear();
}

void TdlgReference::StoreReference(const QImage& ABitmap)
{
    const QString path = ReferencePath();
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(path))
        throw Exception(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(path));
    QString name;
    // Takes the first free number, so gaps are filled: with Referenz1.jpg and Referenz3.jpg
    // present, the new file is Referenz2.jpg.
    for (int n = 1;; ++n) {
        name = path + QStringLiteral("Referenz%1.jpg").arg(n);
        if (!QFileInfo::exists(name))
            break;
    }
    SaveBitmapToJpegFile(ABitmap, name, ProgramState().RenderingData().JpegQuality, false);
    // Makes the new file the one updThumbnails selects. When several files are added in a row, the
    // last one stays selected.
    FcurFileName = name;
}

void TdlgReference::bAddFileClick()
{
    QStringList files;
    // A handler set here replaces the file dialog and may return several files; the dialog yields
    // one, or none on cancel.
    if (OnChooseFiles) {
        files = OnChooseFiles();
    } else {
        const QString file =
            FileDLG::ChooseFile(FileDLG::PictureFilter(), QString(), FileDLG::PictOpenSettingsFile());
        if (!file.isEmpty())
            files << file;
    }
    // With a view size of 600, a picture of 1000 x 1501 becomes 600 x 901 (900.6 rounded), and one
    // of 4000 x 3000 becomes 800 x 600. Smaller pictures are enlarged by the same rule.
    const int32_t V = ProgramState().RenderingData().ViewSize;
    for (const QString& f : files) {
        QImage bitmap;
        LoadBitmapFromFile(bitmap, f);
        const int w = bitmap.width(), h = bitmap.height();
        // Skips a picture without pixels, which would also make the divisions below divide by
        // zero.
        if (w <= 0 || h <= 0)
            continue;
        // The shorter side becomes the view size.
        if (w < h)
            QLib4GraphicResample::ResampleBitmap(bitmap, V, int32_t(std::nearbyint(double(h) / w * V)));
        else
            QLib4GraphicResample::ResampleBitmap(bitmap, int32_t(std::nearbyint(double(V) * w / h)), V);
        StoreReference(bitmap);
    }
    Upd(&TdlgReference::updThumbnails, &TdlgFotavex::updButtons);
}

void TdlgReference::bAddPictClick()
{
    TSelPict* pict = Pict();
    if (!pict)
        return;
    TMemoryStream view;
    pict->ReadView(&view);
    // Back to the start, so that the decoder reads what ReadView has just written.
    view.SetPosition(0);
    QImage viewBitmap;
    LoadBitmapFromJpegStream(viewBitmap, &view);
    QLib4GraphicBitmapCache::TQLBitmapItem item(pict->ID());
    item.SetTransformMode(QLib4GraphicBitmapCache::tmFinish);
    // The decoded view serves here just for its size; the pixels that get stored come from the
    // item after Execute.
    item.SetBoundsRect(TRect{0, 0, viewBitmap.width(), viewBitmap.height()});
    pict->SetBitmapItemData(&item);
    item.SetOnLoadFromStream([pict](int32_t AID, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) {
        pict->LoadViewEvent(AID, AStream, AResult);
    });
    item.Execute();
    // A failed item reports through its state and message. Turning this into an exception keeps an
    // unfinished bitmap from being stored.
    if (item.State() != QLib4GraphicBitmapCache::isOK)
        throw Exception(item.ErrorMsg());
    // Three channels of 8 bits without alpha, which JPEG could not hold anyway.
    StoreReference(item.Bitmap().Image().convertToFormat(QImage::Format_RGB888));
    Upd(&TdlgReference::updThumbnails, &TdlgFotavex::updButtons);
}

void TdlgReference::bDeleteClick()
{
    if (ShowMessageDlg(QStringLiteral("Möchten Sie das ausgewählte Referenzbild wirklich löschen ?"), mtConfirmation,
                       MsgDlgButtons({mbYes, mbNo})) != mrYes)
        return;
    // The path is copied first, and the flag is set because removing an item can move the
    // selection to a neighbour. SelectionChanged would then put the neighbour's path into
    // FcurFileName.
    const QString file = FcurFileName;
    FFilling = true;
    delete imvReferenceThumb->currentItem();
    // Drops a selection that has moved to a neighbour, so the user must choose again before the
    // next delete.
    imvReferenceThumb->clearSelection();
    FFilling = false;
    if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(file));
    FcurFileName.clear();
    Upd(&TdlgFotavex::updButtons);
}

void TdlgReference::Rotate(bool ALeft)
{
    // The file may have vanished from the folder since the list was filled; then nothing happens.
    if (FcurFileName.isEmpty() || !QFileInfo::exists(FcurFileName))
        return;
    QLib4GraphicLosslessTransform::RotateJpegFile(
        FcurFileName, ALeft ? QLib4GraphicLosslessTransform::qtLeft : QLib4GraphicLosslessTransform::qtRight);
    // The icons were drawn from the old file, so the list is rebuilt; FcurFileName is unchanged
    // and selects the same picture again.
    Upd(&TdlgReference::updThumbnails);
}

void TdlgReference::bRotateLeftClick()
{
    Rotate(true);
}

void TdlgReference::bRotateRightClick()
{
    Rotate(false);
}

TdlgReference* dlgReference()
{
    return FormInstance::Get<TdlgReference>();
}
