// Qt's file dialog keeps its history in a settings file of its own; with
// FOTAVEX_ROOT set that file must stay below the root.
#include "Platform/QtFileDialog.h"
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Lists the files at every depth. Without the Hidden filter, anything inside a folder such as
// .config would be missed and the check for an empty home would prove nothing.
QStringList FilesBelow(const QString& AFolder)
{
    QStringList Found;
    QDirIterator It(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Found << It.next();
    return Found;
}
}

TEST(QtFileDialogTest, AChosenFileLeavesTheHomeConfigurationAlone)
{
    QTemporaryDir Tmp;
    const QString Home = Tmp.path() + QStringLiteral("/home");
    const QString Root = Tmp.path() + QStringLiteral("/root");
    const QString Pictures = Tmp.path() + QStringLiteral("/Bilder mit Ä");
    ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("/.config")) && QDir().mkpath(Root) && QDir().mkpath(Pictures));
    // An empty file is enough, since only its path is compared.
    QFile Picture(Pictures + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(Picture.open(QIODevice::WriteOnly));
    Picture.close();
    // before the first QSettings of the process: Qt takes its default path once
    qputenv("HOME", Home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (Home + QStringLiteral("/.config")).toUtf8());
    qputenv("FOTAVEX_ROOT", Root.toUtf8());

    // OpenFileName blocks until the dialog closes, so the answer has to be queued beforehand. The
    // timer fires inside the dialog's own event loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        Dialog->selectFile(Picture.fileName());
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(Dialog)->accept();
    });
    const QString Chosen =
        QtFileDialog::OpenFileName(nullptr, QStringLiteral("Bild wählen"), Pictures, QStringLiteral("Bilder (*.jpg)"));
    EXPECT_EQ(Chosen, Picture.fileName());
    EXPECT_TRUE(FilesBelow(Home).isEmpty()) << FilesBelow(Home).join(u' ').toStdString();
    const QStringList Kept = FilesBelow(Root);
    // Exactly one file may appear below the root. Its name and the FileDialog entry in it show
    // that it is Qt's history and not some other settings file.
    ASSERT_EQ(Kept.size(), 1) << Kept.join(u' ').toStdString();
    EXPECT_TRUE(Kept.first().endsWith(QStringLiteral("/QtProject.conf")));
    QFile Conf(Kept.first());
    ASSERT_TRUE(Conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Conf.readAll().contains("FileDialog"));
    qunsetenv("FOTAVEX_ROOT");
}
