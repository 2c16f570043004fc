#pragma once
// The class overview's text and, when the ordered border is of free design,
// its background picture. The picture is kept in the project as a picture
// container of its own, found again by the project's KSFreiesDesignPID.
// That container is read on the page's first refresh, not when the wizard
// takes the project: a damaged or missing one is named on the page, and the
// photographer chooses another background instead of losing the order.
#include "QLib/QLib4/Common/QLCustomFrame4.h"

#include <QImage>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TProject;

class TfrmKlassenspiegel : public TQLCustomFrame4 {
    Q_OBJECT
public:
    explicit TfrmKlassenspiegel(QWidget* AOwner = nullptr);

    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue);
    const QString& OriginalFileName() const { return FOriginalFileName; }
    const QImage& Picture() const { return FPicture; }
    // Why the stored background could not be shown; empty when it could.
    const QString& ReadError() const { return FReadError; }

    void DoUpdateMain() override;
    bool Check() override;
    void Done();

    // "Öffnen...": asks for a file, then loads it.
    void bOpenClick();
    // Loads AFileName as the background; the name is taken only when the
    // file could be read, so a refused file leaves picture and name as
    // they were.
    void LoadPicture(const QString& AFileName);
    void bRemoveClick();

    QLineEdit* eKlassenspiegelText = nullptr;
    QWidget* pKSFreiesDesign = nullptr;
    QLabel* iKSFreiesDesign = nullptr;
    QLabel* lKSFreiesDesignError = nullptr;
    QPushButton* bOpen = nullptr;
    QPushButton* bRemove = nullptr;

private:
    void ShowPicture();
    void ReadStoredPicture();

    TProject* FProject = nullptr;
    QString FText;
    QString FOriginalFileName;
    QImage FPicture;
    bool FStoredPending = false;
    QString FReadError;
};
