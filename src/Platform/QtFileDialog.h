#pragma once
// Qt's own file and folder dialog as the program shows it, and the texts of
// a file listing that the program's own picker shares with it.
//
// Qt's dialog lists files through a file-system model that speaks the
// process's locale (C here, so "17 Dec 2026", "3 bytes", "JPEG image"),
// whatever translation is loaded; the process locale is never changed, so
// the details view gets the German texts of the program's own picker
// instead, and its columns are as wide as their texts. The desktop's native
// dialog is never used: it would speak the desktop's language.
#include <QDateTime>
#include <QString>
#include <cstdint>

class QFileDialog;
class QWidget;

namespace QtFileDialog {
// "12 KB" (whole kilobytes, rounded up, grouped the German way).
QString SizeText(int64_t ASize);
// "Dateiordner", "JPG-Datei", "Datei".
QString TypeText(const QString& AName, bool AFolder);
// "17.12.2026 07:26".
QString DateText(const QDateTime& AValue);

// Qt's dialog, not the desktop's, with the German details view.
void Prepare(QFileDialog& ADialog);

// The dialog run modally; empty on Cancel.
QString ExistingDirectory(QWidget* AParent, const QString& ATitle, const QString& AStart);
QString OpenFileName(QWidget* AParent, const QString& ATitle, const QString& AStart, const QString& AFilter);
QString SaveFileName(QWidget* AParent, const QString& ATitle, const QString& AStart, const QString& AFilter,
                     QString* ASelectedFilter = nullptr);
}
