/*
 * Brings barcode-project files from an FTP server into a local folder, and fetches a single
 * project or its PDF of cards on request. At start-up, InitFtpBarcode opens one session for the
 * sync, which reads the index, downloads names not yet present, fills FBCAuftragList and deletes
 * local project files the index no longer names. The request methods open a session of their own
 * through InSession, which closes it on return and on an exception. Transfers run through
 * FtpGetFile, which needs the session held in FftpBCClient. Start-up transfer errors are caught
 * there, while those of a request reach the caller.
 */
#include "Settings/FotavexFtpBarcode.h"
#include "Platform/DesktopOpen.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "Platform/PdfPrint.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "Platform/QtFileDialog.h"
#include "Platform/TerminationSignals.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

using namespace XMLFXBarcodeProjectV2;

namespace {

// A type of its own, so that the sync can tell a file over its bound from a broken transfer. Its
// handlers must stand before those for Exception, which would otherwise take it.
FX_DECLARE_EXCEPTION(EFtpFileTooLarge, Exception)

constexpr qint64 MaxIndexBytes = qint64(4) << 20;
// The shift by 20 makes bytes of MB: 64 becomes 67108864. FtpGetFile shifts back by the same 20
// for its message, so a bound that is not a whole number of MB would be shown rounded down.
constexpr qint64 MaxProjectFileBytes = qint64(64) << 20;

// Passes writes on to the real destination until more than the bound (0:
// none) would be written; then every write fails, which ends the transfer.
class TBoundedDevice : public QIODevice {
public:
    // Keeps only a reference: the target must outlive this object and already be open for writing.
    TBoundedDevice(QIODevice& ATarget, qint64 ABound) : FTarget(ATarget), FBound(ABound) {}
    bool Overflow() const { return FOverflow; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* AData, qint64 ASize) override
    {
        // Tested before the write, so the target does not get the block that would cross the
        // bound. Reaching the bound exactly is allowed: with 4194304 as the bound and 4194000
        // written, a block of 304 bytes passes and one of 305 fails.
        if (FBound > 0 && FWritten + ASize > FBound) {
            FOverflow = true;
            return -1;
        }
        const qint64 n = FTarget.write(AData, ASize);
        // Counts what the target really took; an error of -1 must not lower the sum.
        if (n > 0)
            FWritten += n;
        return n;
    }

private:
    QIODevice& FTarget;
    qint64 FBound;
    qint64 FWritten = 0;
    bool FOverflow = false;
};

// Used both for the names in the index and for listing the local folder. The two sides must use
// the same masks, because a local file that is listed but not matched by an index entry is
// deleted.
const QString ProjectMasks[] = {QStringLiteral("????????.xml"), QStringLiteral("????????.*.xml")};

bool MatchesProjectMask(const QString& AName)
{
    for (const QString& m : ProjectMasks)
        if (RtlFileMask::MatchesMask(AName, m))
            return true;
    return false;
}

// A path below "FXBarcode/" from the server or the caller: relative parts,
// none of them "..", no control characters.
bool IsSafeRelativePath(const QString& APath)
{
    if (APath.isEmpty() || APath.startsWith(u'/'))
        return false;
    // The split keeps empty parts, so "a//b" and "a/" also put an empty name before
    // IsSafeFolderName.
    for (const QString& part : APath.split(u'/'))
        if (!IsSafeFolderName(part))
            return false;
    return true;
}

QString DecodeIndex(const QByteArray& ABytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. The text must be built before hasError is asked, because the decoding happens in that
    // conversion. One invalid byte, such as a lone E4, sends the whole index through Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(ABytes);
    if (!utf8.hasError())
        return text;
    return RtlWin1252::ToUnicode(ABytes);
}

// Called before a session is opened, so that a bad path costs no connection.
void CheckPath(const QString& APath)
{
    if (!IsSafeRelativePath(APath))
        throw Exception(QStringLiteral("Ungültiger Pfad \"%1\" des Barcode-Projekts.").arg(APath));
}

void CheckPrjID(const QString& APrjID)
{
    if (!IsValidPrjID(APrjID))
        throw Exception(QStringLiteral("Ungültige Projekt-ID \"%1\".").arg(APrjID));
}

}   // namespace

// --------------------------------------------------------------- host

void TFtpBarcodeHost::KeepAlive()
{
    // Handling events is left to the application's own thread; elsewhere, or without an
    // application, this does nothing. Event handlers can therefore run in the middle of a transfer
    // or a retry pause.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

QString TFtpBarcodeHost::AskSaveFileName(const QString& ATitle, const QString& AFilter, const QString& ADefaultExt)
{
    // "Caption|*.ext" is the Windows form of a filter; Qt writes "Caption (*.ext)".
    const QStringList parts = AFilter.split(u'|');
    // "PDF-Datei|*.pdf" becomes "PDF-Datei (*.pdf)"; a text without a bar is passed on as it is.
    const QString filter = parts.size() >= 2 ? parts[0] + QStringLiteral(" (") + parts[1] + u')' : AFilter;
    QFileDialog dialog(nullptr, ATitle, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ADefaultExt.startsWith(u'.') ? ADefaultExt.mid(1) : ADefaultExt);
    QtFileDialog::Prepare(dialog);
    // An empty result stands for cancelled, and SaveBarcode then stops without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

bool TFtpBarcodeHost::AskPrinter(QPrinter& APrinter)
{
    QPrintDialog dialog(&APrinter);
    return dialog.exec() == QDialog::Accepted;
}

bool TFtpBarcodeHost::HasPdfProgram() const { return Platform::HasDesktopProgramFor(QStringLiteral("application/pdf")); }

bool TFtpBarcodeHost::OpenPdf(const QString& AFileName) { return Platform::OpenInDesktopProgram(AFileName); }

// ------------------------------------------------------------ sessions

TFotavexFtpBarcode::TFotavexFtpBarcode(TSettingFtpBarcode& ASetting, TFtpBarcodeHost& AHost)
    : FSetting(ASetting), FHost(AHost)
{
}

TFotavexFtpBarcode::~TFotavexFtpBarcode() = default;

void TFotavexFtpBarcode::FtpConnect()
{
    // Ends an earlier session first, so that this object holds at most one.
    FtpDisconnect();
    Platform::TFtpSession::TOptions options;
    options.Server = FSetting.FTPServer();
    options.User = FSetting.FTPUser();
    options.Password = FSetting.FTPPassword();
    options.KeepAliveSecs = FSetting.FTPKeepAliveSecs();
    options.TimeoutSec = FTimeoutSec;
    auto session = std::make_unique<Platform::TFtpSession>();
    session->SetProgress([this] { FHost.KeepAlive(); });
    QString error;
    if (!session->Connect(options, &error))
        throw Exception(QStringLiteral("ERROR FTP: ") + error);
    // Stored only once connected: after a failed attempt the member stays empty and FtpGetFile
    // throws instead of using a half-open session.
    FftpBCClient = std::move(session);
}

void TFotavexFtpBarcode::FtpDisconnect()
{
    // May be called without a session, which the error paths and FtpConnect rely on.
    if (FftpBCClient)
        FftpBCClient->Quit();
    FftpBCClient.reset();
}

void TFotavexFtpBarcode::FtpGetFile(const QString& AName, QIODevice& ADest)
{
    // A broken or hostile server must not fill memory or the disk: the index
    // and the project files have a bound (the cards' PDF has none).
    qint64 bound = 0;
    // The last part of the name alone picks the bound, ignoring case: "a/12345678.XML" gets the 64
    // MB of a project file.
    const QString name = AName.section(u'/', -1);
    if (name.compare(QLatin1String("Index.txt"), Qt::CaseInsensitive) == 0)
        bound = MaxIndexBytes;
    else if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        bound = MaxProjectFileBytes;
    TBoundedDevice dest(ADest, bound);
    // QIODevice refuses writes to a device that is not open, before writeData is reached.
    dest.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    QString error;
    if (!FftpBCClient || !FftpBCClient->Get(QStringLiteral("FXBarcode/") + AName, dest, &error)) {
        // Both kinds of failure come back from Get as false; only this flag tells them apart, so
        // it is asked first.
        if (dest.Overflow())
            throw EFtpFileTooLarge(QStringLiteral("Die Datei \"%1\" ist zu groß (höchstens %2 MB).").arg(name).arg(bound >> 20));
        throw Exception(QStringLiteral("Datei konnte nicht übertragen werden."));
    }
}

template <class F>
auto TFotavexFtpBarcode::InSession(F AWork)
{
    FtpConnect();
    // Created after FtpConnect, so a failed connect has nothing to close. Its destructor runs
    // after the result has been built, and also when AWork throws.
    struct TQuit {
        TFotavexFtpBarcode* Self;
        ~TQuit() { Self->FtpDisconnect(); }
    } quit{this};
    return AWork();
}

// ------------------------------------------------------------ start-up

void TFotavexFtpBarcode::InitFtpBarcode()
{
    if (FHost.DisableBarcodeUpdate()) {
        // Without the server, the list can be filled from the XML files already in the local
        // folder, including its subfolders.
        if (FHost.LokalBarcodeTest()) {
            FBCAuftragList.clear();
            TStringList files;
            QLib4UtilsFiles::FillFileNameList(LocalFolder(), QStringLiteral("*.xml"), files,
                                              fmSubDir | fmAbsPath | fmVisible);
            FBCAuftragList = files.ToQStringList();
        }
        return;
    }
    if (!FSetting.FTPEnabled())
        return;
    FHost.ShowSplash(QStringLiteral("Barcode"));
    try {
        FHost.SplashMessage(QStringLiteral("öffnen"));
        FtpConnect();
        FHost.SplashMessage(QStringLiteral("lesen..."));
        FtpSyncBarcodeProjects();
        FHost.SplashMessage(QStringLiteral("schließen"));
        FtpDisconnect();
    } catch (const Exception&) {
        // A failed connect ends here; failed transfers are caught inside the sync. The program
        // start goes on, and the setting is switched off so that the check above skips the server
        // while it stays off.
        FtpDisconnect();
        FSetting.SetFTPEnabled(false);
    }
    FHost.HideSplash();
}

QStringList TFotavexFtpBarcode::IndexLines(const QByteArray& AIndex)
{
    QStringList lines;
    // Trimming also removes the "\r" of Windows line ends: "A\12345678.xml\r" becomes
    // "A/12345678.xml".
    for (QString line : DecodeIndex(AIndex).split(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line.replace(u'\\', u'/');
    }
    return lines;
}

bool TFotavexFtpBarcode::IsIndexEntry(const QString& ALine)
{
    return IsSafeRelativePath(ALine) && MatchesProjectMask(ALine.section(u'/', -1));
}

void TFotavexFtpBarcode::FtpSyncBarcodeProjects()
{
    // File names are appended directly, so the folder must end in "/".
    const QString local = LocalFolder();
    QDir().mkpath(local);
    FBCAuftragList.clear();
    // Must happen before the local files are listed, so that the emptied folder makes the index
    // entries count as new.
    if (FHost.DeleteBarcodeData())
        QLib4UtilsFiles::DeleteFolderTree(local, false);

    QByteArray index;
    bool fetched = false;
    // A transfer that the program's end cut is not asked for again.
    for (int attempt = 0; attempt < 10 && !fetched && !Platform::TerminationRequested(); ++attempt) {
        // Ten attempts have at most nine pauses between them. Each pause is waited out in steps of
        // 10 ms so that KeepAlive keeps being called.
        if (attempt > 0) {
            const QDeadlineTimer pause(FIndexRetryPauseMs);
            while (!pause.hasExpired()) {
                FHost.KeepAlive();
                QThread::msleep(10);
            }
        }
        // A fresh buffer for each attempt, so that the bytes of a broken transfer do not end up in
        // front of the next one.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            FtpGetFile(QStringLiteral("Index.txt"), buffer);
            index = buffer.data();
            fetched = true;
        } catch (const EFtpFileTooLarge& e) {
            // Asking again brings the same file.
            LogNoThrow(FHost.WarningLog(), e.Message());
            break;
        } catch (const Exception&) {
        }
    }
    // Without an index the list stays empty and no leftover is removed. An index that arrives
    // empty is different: it names nothing, so the local project files are deleted at the end.
    if (!fetched)
        return;

    const QStringList lines = IndexLines(index);
    // Starts with the project files present and loses each one the index names; what remains at
    // the end is the leftover.
    QStringList localFiles;
    for (const QString& m : ProjectMasks)
        localFiles << RtlFileMask::ListFolder(local, m, RtlFileMask::lkFiles);

    // Each file has its bound, but the index may name thousands: the
    // number fetched in one go is bounded too, so that a broken or hostile
    // server cannot fill the disk. The rest comes with the next start.
    int fetches = 0;
    int leftOut = 0;
    TQLLog* warnings = FHost.WarningLog();
    for (int j = 0; j < lines.size() && !Platform::TerminationRequested(); ++j) {
        const QString& line = lines[j];
        if (!IsIndexEntry(line)) {
            LogNoThrow(warnings, QStringLiteral("Ungültiger Eintrag \"%1\" im Barcode-Index").arg(line));
            continue;
        }
        // The server's folder is dropped locally: "A/12345678.xml" is stored as "12345678.xml".
        const QString name = line.section(u'/', -1);
        int at = -1;
        for (int i = 0; i < localFiles.size(); ++i)
            if (localFiles[i].compare(name, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        // Only names missing locally count towards the limit. With a limit of 100 and 130 new
        // names, 30 are left out, and they do not enter the list either.
        if (at < 0 && fetches >= FMaxFetchedFiles) {
            ++leftOut;
            continue;
        }
        if (at < 0) {
            // Counted before the transfer, so failed downloads use up the limit too.
            ++fetches;
            FHost.SplashMessage(QString::asprintf("lesen von %s (%d/%d)", qPrintable(name), j + 1, int(lines.size())));
            // Written beside and renamed: a transfer that breaks off leaves
            // no file that the next start would take as complete.
            QSaveFile file(local + name);
            bool ok = file.open(QIODevice::WriteOnly);
            if (ok) {
                try {
                    FtpGetFile(line, file);
                } catch (const EFtpFileTooLarge& e) {
                    LogNoThrow(warnings, e.Message());
                    ok = false;
                } catch (const Exception&) {
                    ok = false;
                }
            }
            // Filled only by the commit; a failed transfer is logged without a reason.
            QString reason;
            if (ok)
                ok = RtlSaveFile::Commit(file, &reason);
            else
                file.cancelWriting();
            if (!ok)
                LogNoThrow(warnings, QStringLiteral("ftpDownload von \"%1\" fehlgeschlagen").arg(name)
                                         + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        } else {
            FHost.SplashMessage(QString::asprintf("prüfen von %s (%d/%d)", qPrintable(name), j + 1, int(lines.size())));
            // Taken off the leftovers, or the clean-up at the end would delete it. A file present
            // by name is not loaded again.
            localFiles.removeAt(at);
        }
        // Asked of the disk after both branches, so the list gets only files that exist, with
        // their full path and in the order of the index.
        if (QFileInfo(local + name).isFile())
            FBCAuftragList << local + name;
        else
            LogNoThrow(warnings, QStringLiteral("Prüfung auf \"%1\" fehlgeschlagen").arg(name));
    }
    if (leftOut > 0)
        LogNoThrow(warnings, QStringLiteral("Der Barcode-Index nennt zu viele neue Dateien (höchstens %1 auf einmal); "
                                            "%2 wurden nicht geladen.")
                                 .arg(FMaxFetchedFiles)
                                 .arg(leftOut));
    // Cut short by the program's end, the index was not gone through: a
    // file not yet compared is no leftover.
    if (Platform::TerminationRequested())
        return;
    // Only names matching the project masks are in here, so the PDF files that PrintBarcode puts
    // into the same folder stay.
    for (const QString& old : localFiles)
        QFile::remove(local + old);
}

// ----------------------------------------------------------- on request

IXMLFXBarcodeProject TFotavexFtpBarcode::LoadBCProject(const QString& APath)
{
    CheckPath(APath);
    QString rest = APath;
    // Only the first folder is cut off: "A/12345678" asks for "A/12345678/12345678.xml", and a
    // path without a slash, "X", for "X/X.xml".
    const int slash = int(rest.indexOf(u'/'));
    if (slash >= 0)
        rest = rest.mid(slash + 1);
    const QByteArray data = InSession([&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        FtpGetFile(APath + u'/' + rest + QStringLiteral(".xml"), buffer);
        return buffer.data();
    });
    QDomDocument doc;
    QString msg;
    int line = 0, column = 0;
    if (!doc.setContent(data, false, &msg, &line, &column))
        throw Exception(Exception::Fmt(QStringLiteral("Fehlerhaftes XML Dokument: %s (Zeile %d, Spalte %d)"), msg, line,
                                       column));
    IXMLFXBarcodeProject project = GetFXBarcodeProject(doc);
    // User and path are set from the settings and from the call, whatever the file holds; this
    // changes only the loaded document.
    project.Server().SetUser(FSetting.FTPUser());
    project.Server().SetPath(APath);
    return project;
}

QByteArray TFotavexFtpBarcode::FetchCards(const QString& APath, const QString& APrjID)
{
    CheckPath(APath);
    CheckPrjID(APrjID);
    // The file asked for is path/ID/ID.pdf. It is held in memory as a whole, and the session is
    // closed before the caller gets it.
    return InSession([&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        FtpGetFile(APath + u'/' + APrjID + u'/' + APrjID + QStringLiteral(".pdf"), buffer);
        return buffer.data();
    });
}

void TFotavexFtpBarcode::PrintBarcode(const QString& APath, const QString& APrjID)
{
    // Fetched first, so a failed transfer is reported before a printer dialog or another program
    // opens.
    const QByteArray pdf = FetchCards(APath, APrjID);
    // With a PDF program on the desktop the photographer prints from there,
    // with the program's own choice of pages and printer.
    if (FHost.HasPdfProgram()) {
        const QString folder = LocalFolder();
        if (!QDir().mkpath(folder))
            throw EFCreateError(QStringLiteral("Das Verzeichnis \"%1\" kann nicht erstellt werden.").arg(folder));
        // The file has to stay after the return, because the other program reads it. Printing the
        // same project again replaces it.
        const QString name = folder + APrjID + QStringLiteral(".pdf");
        QSaveFile f(name);
        QString reason;
        if (!RtlSaveFile::Save(f, pdf, &reason))
            throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(name, reason));
        if (!FHost.OpenPdf(name))
            throw Exception(QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden.").arg(name));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!FHost.AskPrinter(printer))
        return;
    QString error;
    if (!Platform::PrintPdf(pdf, printer, &error))
        throw Exception(QStringLiteral("Die Barcodes konnten nicht gedruckt werden.\r\n%1").arg(error));
}

void TFotavexFtpBarcode::SaveBarcode(const QString& APath, const QString& APrjID)
{
    // FetchCards checks both again, but only after the dialog; here a bad value is reported before
    // a file name is asked for.
    CheckPath(APath);
    CheckPrjID(APrjID);
    QString name = FHost.AskSaveFileName(QStringLiteral("Barcodes als PDF-Datei speichern"),
                                         QStringLiteral("PDF-Datei|*.pdf"), QStringLiteral(".pdf"));
    if (name.isEmpty())
        return;
    // "Karten" becomes "Karten.pdf", while "Karten.v2" already has a suffix and stays as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    // Downloaded before the target is touched, so a failed transfer leaves an existing file as it
    // was.
    const QByteArray pdf = FetchCards(APath, APrjID);
    QSaveFile f(name);
    QString reason;
    if (!RtlSaveFile::Save(f, pdf, &reason))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(name, reason));
}
