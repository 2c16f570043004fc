/*
 * Edits the class overview's text and background picture on working copies and writes them to the
 * project in Done. SetProject takes the text and notes whether a stored background waits to be
 * read; the first DoUpdateMain with free design available reads it. After that FPicture,
 * FOriginalFileName and FReadError describe what the page shows, and LoadPicture and bRemoveClick
 * replace them together. Check tells whether the page is complete, and Change reports each
 * alteration to the owner.
 */
#include "Frame/KlassenspiegelFRM.h"

#include "Data/Project.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "Data/ProgramState.h"
#include "Platform/QtFileDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using AppExceptionHandler::Guarded;

TfrmKlassenspiegel::TfrmKlassenspiegel(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
{
    setObjectName(QStringLiteral("frmKlassenspiegel"));
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Klassenspiegeltext"), this));
    eKlassenspiegelText = new QLineEdit(this);
    eKlassenspiegelText->setObjectName(QStringLiteral("eKlassenspiegelText"));
    Layout->addWidget(eKlassenspiegelText);
    pKSFreiesDesign = new QWidget(this);
    pKSFreiesDesign->setObjectName(QStringLiteral("pKSFreiesDesign"));
    auto* Panel = new QGridLayout(pKSFreiesDesign);
    Panel->addWidget(new QLabel(QStringLiteral("Hintergrundbild\r\nfür freies Design"), pKSFreiesDesign), 0, 0, 1, 2);
    iKSFreiesDesign = new QLabel(pKSFreiesDesign);
    iKSFreiesDesign->setObjectName(QStringLiteral("iKSFreiesDesign"));
    iKSFreiesDesign->setFixedSize(200, 140);
    iKSFreiesDesign->setFrameShape(QFrame::Box);
    iKSFreiesDesign->setAlignment(Qt::AlignCenter);
    Panel->addWidget(iKSFreiesDesign, 1, 0, 3, 1);
    bOpen = new QPushButton(QStringLiteral("Öffnen..."), pKSFreiesDesign);
    bOpen->setObjectName(QStringLiteral("bOpen"));
    bRemove = new QPushButton(QStringLiteral("Entfernen"), pKSFreiesDesign);
    bRemove->setObjectName(QStringLiteral("bRemove"));
    Panel->addWidget(bOpen, 1, 1);
    Panel->addWidget(bRemove, 2, 1);
    lKSFreiesDesignError = new QLabel(pKSFreiesDesign);
    lKSFreiesDesignError->setObjectName(QStringLiteral("lKSFreiesDesignError"));
    lKSFreiesDesignError->setWordWrap(true);
    lKSFreiesDesignError->setTextFormat(Qt::PlainText);
    lKSFreiesDesignError->setStyleSheet(QStringLiteral("color: #C00000;"));
    lKSFreiesDesignError->hide();
    Panel->addWidget(lKSFreiesDesignError, 4, 0, 1, 2);
    Panel->setRowStretch(3, 1);
    Layout->addWidget(pKSFreiesDesign);
    Layout->addStretch(1);
    // FText follows the edit on every signal, but Change is reported only outside an update, so a
    // refresh does not look like typing.
    connect(eKlassenspiegelText, &QLineEdit::textChanged, this, [this] {
        Guarded([&] {
            FText = eKlassenspiegelText->text();
            if (!IsUpdating())
                Change();
        });
    });
    connect(bOpen, &QPushButton::clicked, this, [this] { Guarded([&] { bOpenClick(); }); });
    connect(bRemove, &QPushButton::clicked, this, [this] { Guarded([&] { bRemoveClick(); }); });
}

void TfrmKlassenspiegel::SetProject(TProject* AValue)
{
    // The working copy is taken here only: the page is shown again on every
    // way back and forth through the wizard, and must keep what was typed.
    FProject = AValue;
    FText.clear();
    FPicture = QImage();
    FOriginalFileName.clear();
    FReadError.clear();
    FStoredPending = false;
    if (!FProject)
        return;
    FText = FProject->KlassenspiegelText();
    // FStoredPending is set only when the container named by the project exists. Otherwise the
    // page starts without a picture and without an error.
    if (FProject->IsKSFreiesDesignAvailable())
        if (const TPict* Pict = FProject->GetPictByID(FProject->KSFreiesDesignPID())) {
            FOriginalFileName = Pict->OriginalFileName();
            FStoredPending = true;
        }
}

// Clears the pending flag before it tries anything, so a container that cannot be read is tried
// once and not again on every refresh. The container is looked up anew because only its name was
// kept in SetProject.
void TfrmKlassenspiegel::ReadStoredPicture()
{
    FStoredPending = false;
    const TPict* Pict = FProject ? FProject->GetPictByID(FProject->KSFreiesDesignPID()) : nullptr;
    if (!Pict)
        return;
    try {
        QLib4GraphicUtils::TBitmap32 Bitmap;
        QSCommon::ReadQBPPicture(Pict->GetFileName(), Bitmap);
        FPicture = Bitmap.Image();
    } catch (const Exception& E) {
        // Without a readable background the page stays incomplete until
        // another one is chosen; the old container stays as it is.
        FPicture = QImage();
        FReadError = QStringLiteral("Das Hintergrundbild kann nicht angezeigt werden:\n%1\n"
                                    "Bitte wählen Sie mit \"Öffnen...\" ein anderes Bild.")
                         .arg(E.Message());
    }
}

void TfrmKlassenspiegel::DoUpdateMain()
{
    {
        // The text comes from FText itself; without the blocker, setText would send it back
        // through textChanged.
        const QSignalBlocker Block(eKlassenspiegelText);
        eKlassenspiegelText->setText(FText);
    }
    const bool FreeDesign = FProject && FProject->IsKSFreiesDesignAvailable();
    pKSFreiesDesign->setVisible(FreeDesign);
    // Remembered in a local because ReadStoredPicture clears FStoredPending, and the value is
    // needed again below to decide on Change.
    const bool Read = FreeDesign && FStoredPending;
    if (Read)
        ReadStoredPicture();
    ShowPicture();
    // the wizard's buttons and tabs follow what the page now holds
    if (Read)
        Change();
}

// Fits the picture into the label less 4 pixels each way, which leaves room for the box frame: 200
// x 140 gives 196 x 136. A picture of 400 x 200 is shown as 196 x 98, and smaller pictures are
// enlarged to fit. FPicture itself keeps its full size for Done.
void TfrmKlassenspiegel::ShowPicture()
{
    lKSFreiesDesignError->setText(FReadError);
    lKSFreiesDesignError->setVisible(!FReadError.isEmpty());
    if (FPicture.isNull())
        iKSFreiesDesign->clear();
    else
        iKSFreiesDesign->setPixmap(QPixmap::fromImage(
            FPicture.scaled(iKSFreiesDesign->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfrmKlassenspiegel::bOpenClick()
{
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilters({QStringLiteral("Alle (*.png *.jpg *.jpeg *.bmp)"),
                           QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("JPEG-Grafikdatei (*.jpg)"),
                           QStringLiteral("JPEG-Grafikdatei (*.jpeg)"), QStringLiteral("Bitmaps (*.bmp)")});
    QtFileDialog::Prepare(Dialog);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return;
    LoadPicture(Dialog.selectedFiles().first());
}

void TfrmKlassenspiegel::LoadPicture(const QString& AFileName)
{
    // Reads into a local first, so an exception leaves the method before any member is touched.
    QImage Loaded;
    QLib4GraphicUtils::LoadBitmapFromFile(Loaded, AFileName);
    FPicture = Loaded;
    FOriginalFileName = AFileName;
    // The chosen picture replaces the stored one; a read still pending would overwrite it at the
    // next refresh.
    FStoredPending = false;
    FReadError.clear();
    ShowPicture();
    Change();
}

// Empties the working copy only. With free design Check then fails until another picture is
// loaded, and the container in the project is not touched.
void TfrmKlassenspiegel::bRemoveClick()
{
    FPicture = QImage();
    FOriginalFileName.clear();
    FStoredPending = false;
    FReadError.clear();
    ShowPicture();
    Change();
}

// Incomplete only when free design is available and no picture is held; an empty text is accepted.
bool TfrmKlassenspiegel::Check()
{
    return !(FProject && FProject->IsKSFreiesDesignAvailable() && FPicture.isNull());
}

// Writes the text in every case, the picture only when free design is available and one is held.
// Otherwise the project keeps its container and KSFreiesDesignPID unchanged.
void TfrmKlassenspiegel::Done()
{
    if (!FProject)
        return;
    FProject->SetKlassenspiegelText(FText);
    if (!FProject->IsKSFreiesDesignAvailable() || FPicture.isNull())
        return;
    // A container from an earlier pass is used again, so repeated runs through the page do not add
    // a new one each time.
    TPict* Pict = FProject->GetPictByID(FProject->KSFreiesDesignPID());
    if (!Pict)
        Pict = FProject->AddNew();
    Pict->Clear();
    Pict->SetOriginalFileName(FOriginalFileName);
    QLib4GraphicUtils::TBitmap32 Bitmap(FPicture);
    Pict->WriteToQBPFile(Bitmap, ProgramState().RenderingData());
    // Set last: if writing the picture throws, the project still refers to the ID it had before.
    FProject->SetKSFreiesDesignPID(Pict->ID());
}
