/*
 * Shows Qt's own widget dialog with German texts in its details view. Each function that runs a
 * dialog builds it, passes it to Prepare, executes it and returns the first chosen path, or an
 * empty string. Prepare sets a proxy model between the dialog's file-system model and its views;
 * the proxy takes the size, type and date texts from the formatting functions here, but sorts
 * sizes and dates by their raw values.
 */
#include "Platform/QtFileDialog.h"
#include "Platform/QtTranslation.h"
#include "Platform/UserSettingsFile.h"
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace {
// The order is that of QFileSystemModel's columns, since the values serve as column and header
// section numbers.
enum TColumn { colName, colSize, colType, colDate };

// Puts the German texts over the file-system model's, and sorts by the
// values under them (the texts would sort "01.02." after "31.01.").
class TGermanDetails : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        const auto* fs = FileSystem();
        // Only the shown text is replaced; icons, alignment and other roles come from the source,
        // as does everything when the source is not a QFileSystemModel.
        if (ARole != Qt::DisplayRole || !fs || AIndex.column() == colName)
            return QSortFilterProxyModel::data(AIndex, ARole);
        const QModelIndex src = mapToSource(AIndex);
        const bool folder = fs->isDir(src);
        switch (AIndex.column()) {
        case colSize: return folder ? QString() : QtFileDialog::SizeText(fs->size(src));
        case colType: return QtFileDialog::TypeText(fs->fileName(src), folder);
        case colDate: return QtFileDialog::DateText(fs->lastModified(src));
        default: return QSortFilterProxyModel::data(AIndex, ARole);
        }
    }

protected:
    bool lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const override
    {
        // Both indexes already belong to the source model, so they go to it without the
        // mapToSource that data() needs.
        const auto* fs = FileSystem();
        if (!fs)
            return QSortFilterProxyModel::lessThan(ALeft, ARight);
        // Folders first, as the file-system model sorts them itself.
        const bool leftFolder = fs->isDir(ALeft);
        // For a descending sort the proxy asks with the two rows swapped, so the answer is turned
        // round to keep folders on top: a file at the left and a folder at the right give true,
        // which places the folder first.
        if (leftFolder != fs->isDir(ARight))
            return sortOrder() == Qt::AscendingOrder ? leftFolder : !leftFolder;
        switch (ALeft.column()) {
        case colSize:
            if (fs->size(ALeft) != fs->size(ARight))
                return fs->size(ALeft) < fs->size(ARight);
            break;
        case colType: {
            // Past the folder check both sides are of the same kind, so leftFolder serves for the
            // right one too.
            const int c = QString::compare(QtFileDialog::TypeText(fs->fileName(ALeft), leftFolder),
                                           QtFileDialog::TypeText(fs->fileName(ARight), leftFolder),
                                           Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
            break;
        }
        case colDate:
            if (fs->lastModified(ALeft) != fs->lastModified(ARight))
                return fs->lastModified(ALeft) < fs->lastModified(ARight);
            break;
        default:
            break;
        }
        // The name orders the first column and breaks ties in the others, so files of equal size
        // are listed by name.
        return QString::compare(fs->fileName(ALeft), fs->fileName(ARight), Qt::CaseInsensitive) < 0;
    }

private:
    const QFileSystemModel* FileSystem() const { return qobject_cast<const QFileSystemModel*>(sourceModel()); }
};
}   // namespace

QString QtFileDialog::SizeText(int64_t ASize)
{
    // Adding 1023 before the division rounds up: 1 byte gives 1 KB, 1025 bytes give 2 KB, 0 stays
    // 0. 1536000 bytes become "1.500 KB".
    return QStringLiteral("%1 KB").arg(QtTranslation::GermanLocale().toString(qlonglong((ASize + 1023) / 1024)));
}

QString QtFileDialog::TypeText(const QString& AName, bool AFolder)
{
    if (AFolder)
        return QStringLiteral("Dateiordner");
    // Only the part after the last dot counts: "a.tar.gz" gives "GZ-Datei", "README" gives
    // "Datei".
    const QString suffix = QFileInfo(AName).suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("Datei") : suffix + QStringLiteral("-Datei");
}

QString QtFileDialog::DateText(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

void QtFileDialog::Prepare(QFileDialog& ADialog)
{
    // the dialog writes its history when it goes
    Platform::KeepQtSettingsBesideOurs();
    // Has to come first: a native dialog has no Qt widgets that could take the proxy or be found
    // as the tree view below.
    ADialog.setOption(QFileDialog::DontUseNativeDialog);
    // A second call on the same dialog keeps the proxy it has. The dialog is the proxy's parent
    // and frees it.
    if (!dynamic_cast<TGermanDetails*>(ADialog.proxyModel()))
        ADialog.setProxyModel(new TGermanDetails(&ADialog));
    // Looks the details view up by the object name Qt gives it; if there is none, the columns keep
    // their widths.
    if (auto* tree = ADialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(colName, QHeaderView::Stretch);
        for (int c : {colSize, colType, colDate})
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

QString QtFileDialog::ExistingDirectory(QWidget* AParent, const QString& ATitle, const QString& AStart)
{
    Platform::KeepQtSettingsBesideOurs();   // read before Prepare
    QFileDialog dialog(AParent, ATitle, AStart);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    Prepare(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString QtFileDialog::OpenFileName(QWidget* AParent, const QString& ATitle, const QString& AStart,
                                   const QString& AFilter)
{
    Platform::KeepQtSettingsBesideOurs();   // read before Prepare
    QFileDialog dialog(AParent, ATitle, AStart, AFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    Prepare(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString QtFileDialog::SaveFileName(QWidget* AParent, const QString& ATitle, const QString& AStart,
                                   const QString& AFilter, QString* ASelectedFilter)
{
    Platform::KeepQtSettingsBesideOurs();   // read before Prepare
    QFileDialog dialog(AParent, ATitle, AStart, AFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // ASelectedFilter works both ways: a non-empty text preselects that filter, and after an
    // accepted dialog it receives the filter in use. On Cancel it stays as it was.
    if (ASelectedFilter && !ASelectedFilter->isEmpty())
        dialog.selectNameFilter(*ASelectedFilter);
    Prepare(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (ASelectedFilter)
        *ASelectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}
