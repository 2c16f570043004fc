#pragma once
// The photographer's reference pictures: JPEG files "Referenz<n>.jpg" in
// the reference folder of the user data, shown as thumbnails. One is chosen
// to be shown beside the pictures being selected; pictures are added from a
// file (scaled to the view size) or from the current picture of the
// selection (rendered with its corrections), deleted after a question, and
// turned losslessly.
#include "DLG/FotavexDLG.h"
#include <QStringList>
#include <cstdint>
#include <functional>

class QListWidget;
class QPushButton;
class QImage;
class TInputList;
class TSelPict;

class TdlgReference : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgReference(QWidget* AOwner = nullptr);
    ~TdlgReference() override;

    // The chosen file; empty for none.
    const QString& RefFileName() const { return FRefFileName; }
    void SetRefFileName(const QString& AValue) { FRefFileName = AValue; }
    // The selection whose current picture "aktuelles Bild hinzufügen"
    // takes (the one current when the dialog opened, also when the hot
    // folder turned the page since); the application's when none is set.
    TInputList* InputList() const;
    void SetInputList(TInputList* AValue) { FInputList = AValue; }
    // The folder of the reference pictures, ending in "/".
    static QString ReferencePath();
    // The file selected while the dialog is open.
    const QString& CurFileName() const { return FcurFileName; }

    // Asks for the picture files to add; the program's file picker unless
    // replaced (tests).
    std::function<QStringList()> OnChooseFiles;

    bool CheckDialog() override;
    void InitDialog() override;
    void ApplyDialog() override;
    void FinishDialog() override;
    void updMain() override;
    void updButtons() override;
    void updThumbnails();

    // Stores ABitmap under the first free "Referenz<n>.jpg" and selects it.
    void StoreReference(const QImage& ABitmap);

    void bAddFileClick();
    void bAddPictClick();
    void bDeleteClick();
    void bRotateLeftClick();
    void bRotateRightClick();

    QListWidget* imvReferenceThumb = nullptr;
    QPushButton* bAddFile = nullptr;
    QPushButton* bAddPict = nullptr;
    QPushButton* bDelete = nullptr;
    QPushButton* bRotateLeft = nullptr;
    QPushButton* bRotateRight = nullptr;

private:
    void Rotate(bool ALeft);
    TSelPict* Pict() const;
    void SelectionChanged();

    QString FRefFileName;
    QString FcurFileName;
    TInputList* FInputList = nullptr;
    int32_t FPictID = -1;
    bool FFilling = false;
};

// The program's instance; created on first use.
TdlgReference* dlgReference();
