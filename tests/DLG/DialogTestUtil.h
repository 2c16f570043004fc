#pragma once
// Shared by the dialog tests: screenshots kept in the build folder for a
// reader to look at, and the exception handler of the tests.
#include "Platform/AppExceptionHandler.h"
#include <QDir>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace DlgTest {
// Saves a picture of AWidget as <build>/screenshots/AName.png; true when
// written.
inline bool Screenshot(QWidget* AWidget, const QString& AName)
{
    const QString dir = QStringLiteral(FX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return AWidget->grab().save(dir + QLatin1Char('/') + AName + QStringLiteral(".png"));
}

// Collects what the application's exception handler would show.
class TShownErrors {
public:
    TShownErrors()
    {
        FPrevious = AppExceptionHandler::SetHandler([this](const std::exception& e) { Shown.push_back(e.what()); });
    }
    ~TShownErrors() { AppExceptionHandler::SetHandler(FPrevious); }
    std::vector<std::string> Shown;

private:
    AppExceptionHandler::THandler FPrevious;
};
}
