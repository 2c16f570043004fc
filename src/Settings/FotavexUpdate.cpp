/*
 * Asks the update server for an XML description of the current offer and works from it in two
 * ways: it fetches the setup program with its signature, or brings the data files in the common
 * folder in line with the names listed. CheckForUpdate loads the description in a worker and
 * leaves it in FUpdateInfo; DoDataUpdate reads it there, so it does nothing until a load has
 * succeeded. DownloadUpdate takes the file name from its caller and needs no description. Server
 * names pass IsBareName before they become a path. Downloads are held in memory and written only
 * after a status of 200.
 */
#include "Settings/FotavexUpdate.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "Platform/CodeSignature.h"
#include "Platform/ZipExtract.h"
#include "QLib/QLib4/Common/QLib4Thread.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

const QString DownloadsPart = QStringLiteral("//Downloads/");

// A name the server hands us becomes a local file name and a part of an
// address: one plain name, nothing that could leave the folder or change
// the address.
bool IsBareName(const QString& AName)
{
    // Two dots are refused anywhere in the name, so "a..b.xml" fails as well as "../a.xml".
    if (AName.isEmpty() || AName == u'.' || AName.contains(QLatin1String("..")))
        return false;
    // "?" and "#" would end the path part of an address and "%" would start an escape, so a name
    // with one of them could ask for something other than the file it is saved as.
    for (const QChar c : AName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'/' || c == u'\\' || c == u'?' || c == u'#'
            || c == u'%' || c == u':')
            return false;
    return true;
}

void SaveData(const QString& AFileName, const QByteArray& AData)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a write that
    // breaks off leaves an existing file as it was.
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(AFileName, SysErrorText(f.errorString())));
    QString reason;
    if (!RtlSaveFile::Save(f, AData, &reason))
        throw EWriteError(QStringLiteral("Fehler beim Schreiben in \"%1\". %2").arg(AFileName, reason));
}

}   // namespace

void TUpdateHost::KeepAlive()
{
    // Without an application object, as in a plain test, or on another thread this does nothing;
    // events are processed only on the application's own thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

QString TFotavexUpdate::EncodeUpdateURL(QString AText)
{
    // "%" is not in the table and no replacement contains a character that is, so the order of the
    // entries does not matter and encoding a text twice changes nothing more. "Übung 1\a.pdf"
    // becomes "%C3%9Cbung%201/a.pdf".
    static const std::pair<const char16_t*, const char*> Replacements[] = {
        {u"\\", "/"},       {u" ", "%20"},      {u"\u00C4", "%C3%84"}, {u"\u00D6", "%C3%96"}, {u"\u00DC", "%C3%9C"},
        {u"\u00E4", "%C3%A4"}, {u"\u00F6", "%C3%B6"}, {u"\u00FC", "%C3%BC"}, {u"\u00DF", "%C3%9F"},
    };
    for (const auto& [from, to] : Replacements)
        AText.replace(QString::fromUtf16(from), QLatin1String(to));
    return AText;
}

bool TFotavexUpdate::ProcessParameter(const QString& AParam, TFotavexSwitches& ASwitches,
                                      const std::function<void(const QString&)>& AShowMessage)
{
    auto is = [&](const char* AName) { return AParam.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0; };
    if (is("/DisableDataUpdate"))
        ASwitches.DisableDataUpdate = true;
    else if (is("/DisableBarcodeUpdate"))
        ASwitches.DisableBarcodeUpdate = true;
    else if (is("/LokalBarcodeTest"))
        ASwitches.LokalBarcodeTest = true;
    else if (is("/DisableOnlineShop"))
        ASwitches.DisableOnlineShop = true;
    else if (is("/DisableBildupload"))
        ASwitches.DisableBildupload = true;
    // The switches above do not return: after setting one, control comes down here and ends with
    // false, so the base class sees that parameter too. Only "/ShowUpdateInfo" is used up.
    QString rest = AParam;
    // The split is at the first colon: "/ShowUpdateInfo:2.0.1" leaves "2.0.1" in rest for the
    // message.
    const QString first = QLib4UtilsStr::SplitFirst(rest, u':');
    if (first.compare(QLatin1String("/ShowUpdateInfo"), Qt::CaseInsensitive) == 0) {
        if (AShowMessage)
            AShowMessage(QStringLiteral("Update auf Version ") + rest + QStringLiteral("\r\n")
                         + QStringLiteral("wurde erfolgreich durchgeführt."));
        return true;
    }
    return false;
}

// ------------------------------------------------------------- addresses

QString TFotavexUpdate::UpdateInfoAddress() const
{
    // An empty result means no server is configured; LoadUpdateInfo then returns without a
    // request.
    const QString url = FHost.UpdateURL();
    if (url.isEmpty())
        return QString();
    QString base = url + DownloadsPart + FHost.ApplPathPart();
    // Only the part up to here has its blanks escaped; the setup type is appended afterwards and
    // goes into the address as it is.
    base.replace(u' ', QLatin1String("%20"));
    return Platform::WithHttpScheme(base + QStringLiteral("UpdateInfo.") + FHost.SetupTyp() + QStringLiteral(".xml"));
}

QString TFotavexUpdate::SetupAddress(const QString& ASetupFile) const
{
    QString address = FHost.UpdateURL() + DownloadsPart + FHost.ApplPathPart() + ASetupFile;
    // Only blanks are escaped here, the file name's included; umlauts are left alone, unlike in
    // DataFileAddress.
    address.replace(u' ', QLatin1String("%20"));
    return Platform::WithHttpScheme(address);
}

QString TFotavexUpdate::DataBase() const
{
    return EncodeUpdateURL(FHost.UpdateURL() + DownloadsPart + FHost.ApplPathPart());
}

QString TFotavexUpdate::DataFileAddress(const QString& AFileName) const
{
    // DataBase is already encoded and passes through EncodeUpdateURL a second time together with
    // the name, which works because its escapes are left untouched.
    return Platform::WithHttpScheme(EncodeUpdateURL(DataBase() + AFileName));
}

// ------------------------------------------------------- program update

bool TFotavexUpdate::CheckForUpdate(QString& AVersion, QString& AFileName)
{
    AVersion.clear();
    AFileName.clear();
    FUpdateFileName.clear();
    // The address is made here: the worker touches nothing of the host.
    const QString address = UpdateInfoAddress();
    // The lines below read members that the worker writes, so this relies on ExecuteInThread
    // returning only when the worker has finished.
    ExecuteInThread([this, address] { LoadUpdateInfo(address); });
    if (FUpdateFileName.isEmpty())
        return false;
    // Both results are filled before the versions are compared, so a caller can get a file name
    // and a version together with false when the program is already current.
    AFileName = FUpdateFileName;
    AVersion = FUpdateVersion;
    // An offer without a version is no offer; any other difference is one,
    // an older version too.
    return !AVersion.isEmpty() && AVersion != FHost.ProgramVersionText();
}

IXMLUpdateInfo TFotavexUpdate::ParseUpdateInfo(const QByteArray& ABody)
{
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    // An empty body is no XML document either and raises here.
    if (!doc.setContent(ABody, false, &error, &line, &column))
        throw Exception(QStringLiteral("Die Update-Information ist fehlerhaft: %1 (Zeile %2, Spalte %3)")
                            .arg(error)
                            .arg(line)
                            .arg(column));
    if (doc.documentElement().tagName() != QLatin1String("UpdateInfo"))
        throw Exception(QStringLiteral("Die Update-Information ist fehlerhaft: das Wurzelelement ist nicht \"UpdateInfo\"."));
    return IXMLUpdateInfo(doc);
}

void TFotavexUpdate::LoadUpdateInfo(const QString& AAddress)
{
    // The old offer is dropped before anything can fail, so a failed request cannot leave the
    // version or file name of an earlier one behind.
    FUpdateFileName.clear();
    FUpdateVersion.clear();
    FUpdateInfo = IXMLUpdateInfo();
    if (AAddress.isEmpty())
        return;
    QByteArray body;
    // No keep-alive is passed, because CheckForUpdate runs this in a worker that must not touch
    // the host. A failed request or another status ends quietly; only a malformed answer raises.
    const Platform::THttpResult r = Platform::HttpGet(AAddress, body, FLimits);
    if (!r.Ok || r.Status != 200)
        return;
    FUpdateInfo = ParseUpdateInfo(body);
    FUpdateVersion = FUpdateInfo.Version().trimmed();
    FUpdateFileName = FUpdateInfo.SetupFile().trimmed();
}

bool TFotavexUpdate::DownloadUpdate(const QString& AFileName)
{
    FUpdateFileName = AFileName;
    LoadUpdateFile();
    // LoadUpdateFile returns quietly when a download fails, though the destination name is already
    // set by then. Success is therefore judged by the file on disk.
    return !FUpdateDestFileName.isEmpty() && QFileInfo(FUpdateDestFileName).isFile();
}

void TFotavexUpdate::LoadUpdateFile()
{
    const QString folder = FHost.UpdateFolder();
    FUpdateDestFileName.clear();
    // This check must come before the folder is cleared: a bad name then costs no earlier
    // download, and DeleteFolderTree is never given an empty path.
    if (folder.isEmpty() || !IsBareName(FUpdateFileName))
        throw Exception(QStringLiteral("Ungültiger Dateiname des Updates \"%1\".").arg(FUpdateFileName));
    QDir().mkpath(folder);
    // DownloadUpdate depends on this clearing: a setup program of the same name left from an
    // earlier run would count as success after a failed download.
    QLib4UtilsFiles::DeleteFolderTree(folder, false);
    FUpdateDestFileName = folder + FUpdateFileName;
    const QString address = SetupAddress(FUpdateFileName);
    auto keepAlive = [this] { FHost.KeepAlive(); };
    QByteArray setup;
    const Platform::THttpResult r = Platform::HttpGet(address, setup, FLimits, keepAlive);
    if (!r.Ok || r.Status != 200)
        return;
    // The installer only starts when its signature verifies; one without a
    // signature is not kept at all.
    QByteArray signature;
    const Platform::THttpResult s = Platform::HttpGet(address + QStringLiteral(".sig"), signature, FLimits, keepAlive);
    if (!s.Ok || s.Status != 200 || signature.isEmpty())
        return;
    // The signature is written first. If that raises, the setup program is not written, so a setup
    // file from this call has its signature beside it.
    SaveData(Platform::SignatureFileOf(FUpdateDestFileName), signature);
    SaveData(FUpdateDestFileName, setup);
}

// ---------------------------------------------------------- data update

void TFotavexUpdate::CheckServerName(const QString& AName, const QString& AMask)
{
    // The mask ties a name to its kind: the entry for the help lines, say, cannot name a settings
    // file and have it overwritten.
    if (!IsBareName(AName) || !RtlFileMask::MatchesMask(AName, AMask))
        throw Exception(QStringLiteral("Ungültiger Dateiname \"%1\" in der Update-Information.").arg(AName));
}

void TFotavexUpdate::DoDataUpdate()
{
    // A data update must not stop the program from starting, so whatever the inner handlers do not
    // catch is swallowed here.
    try {
        if (FHost.DisableDataUpdate() || !HasUpdateInfo())
            return;
        // The data files belong to the version offered: a program that is
        // not current keeps its files.
        if (FUpdateInfo.Version().trimmed().isEmpty() || FUpdateInfo.Version().trimmed() != FHost.ProgramVersionText())
            return;
        FHost.SplashMessage(QStringLiteral("Prüfen auf Data Update ..."));
        const QString st = FHost.SetupTyp();
        // Mask decides which names the server may give and also which local files count as older
        // copies to delete. Archive is a folder below the common one, left empty for kinds that
        // are not unpacked.
        struct TEntry {
            const char* Element;
            QString Mask;
            QString Archive;
            bool Required;
        };
        const TEntry entries[] = {
            {"SettingsSystem", QStringLiteral("Settings.Fotavex.System.") + st + QStringLiteral("*.xml"), {}, true},
            {"SettingsExtensions", QStringLiteral("Settings.Fotavex.Extensions.") + st + QStringLiteral("*.xml"), {}, false},
            {"SettingsBarcode", QStringLiteral("Settings.Fotavex.ftp.Barcode.") + st + QStringLiteral("*.xml"), {}, false},
            {"SettingsQuorra", QStringLiteral("Settings.Fotavex.Quorra.") + st + QStringLiteral("*.xml"), {}, false},
            {"SettingsColorMap", QStringLiteral("Settings.Fotavex.ColorMap.") + st + QStringLiteral("*.xml"), {}, false},
            {"ProductDef", QStringLiteral("ProductDef.Fotavex.") + st + QStringLiteral("*.pd"), {}, true},
            {"HelpLine", QStringLiteral("HelpLine.") + st + QStringLiteral("*.zip"), QStringLiteral("HelpLine/"), false},
            {"ICCProfil", QStringLiteral("sRGB Color Space Profile*.icm"), {}, false},
            {"Leitfaden", QStringLiteral("Leitfaden.Fotavex*.pdf"), {}, false},
        };
        for (const TEntry& e : entries) {
            // Each kind has its own handler, so a bad name or a failed download is logged and the
            // remaining kinds are still handled.
            try {
                UpdateDataFiles(FUpdateInfo.Additional(QLatin1String(e.Element)).trimmed(), e.Mask, e.Archive, e.Required);
            } catch (const Exception& x) {
                LogNoThrow(FHost.WarningLog(), x.Message());
            }
        }
        try {
            UpdateNewsletters();
        } catch (const Exception& x) {
            LogNoThrow(FHost.WarningLog(), x.Message());
        }
    } catch (...) {
    }
}

void TFotavexUpdate::UpdateDataFiles(const QString& AFileName, const QString& AMask, const QString& AArchiveFolder,
                                     bool ARequired)
{
    // With an empty path the names below would be relative to the working directory, and files
    // there would be listed and deleted.
    const QString common = FHost.CommonDataPath();
    if (common.isEmpty())
        return;
    QStringList local = RtlFileMask::ListFolder(common, AMask, RtlFileMask::lkFiles);
    bool present = false;
    if (!AFileName.isEmpty()) {
        CheckServerName(AFileName, AMask);
        int index = -1;
        for (int i = 0; i < local.size(); ++i)
            if (local[i].compare(AFileName, Qt::CaseInsensitive) == 0) {
                // Only the name is compared, not the content, so a changed data file reaches the
                // user only under a new name.
                index = i;
                break;
            }
        if (index >= 0) {
            // What stays in the list is what gets deleted below, so the wanted file has to leave
            // it.
            local.removeAt(index);
            present = true;
        } else {
            DownloadDataFile(AFileName, AArchiveFolder);
            // The disk is asked rather than the return value. After a 404, for instance, present
            // stays false and the older copies are kept; an exception skips the deletion
            // altogether.
            present = QFileInfo(common + AFileName).isFile();
        }
    }
    // The last copy of a file the program cannot start without stays, even
    // when the update information names none.
    if ((AFileName.isEmpty() && !ARequired) || present)
        for (const QString& old : local)
            QFile::remove(common + old);
}

void TFotavexUpdate::UpdateNewsletters()
{
    const QString common = FHost.CommonDataPath();
    if (common.isEmpty())
        return;
    const QString mask = QStringLiteral("Newsletter.Fotavex.") + FHost.SetupTyp() + QStringLiteral("*.pdf");
    QStringList local = RtlFileMask::ListFolder(common, mask, RtlFileMask::lkFiles);
    // Unlike the other kinds, several files may be current at once. Each listed name leaves the
    // local list, and the rest is deleted at the end; with no newsletter listed, that is all of
    // them.
    for (int d = 0; d < FUpdateInfo.NewsletterCount(); ++d) {
        const QString name = FUpdateInfo.Newsletter(d).trimmed();
        if (name.isEmpty())
            continue;
        // A name that does not fit raises and leaves the method before the deletion, so the old
        // newsletters stay until a later run.
        CheckServerName(name, mask);
        bool found = false;
        for (int i = 0; i < local.size(); ++i)
            if (local[i].compare(name, Qt::CaseInsensitive) == 0) {
                local.removeAt(i);
                found = true;
                break;
            }
        if (!found)
            DownloadDataFile(name, QString());
    }
    for (const QString& old : local)
        QFile::remove(common + old);
}

bool TFotavexUpdate::DownloadDataFile(const QString& AFileName, const QString& AArchiveFolder)
{
    FHost.SplashMessage(QStringLiteral("Download \"") + AFileName + u'"');
    QByteArray body;
    const Platform::THttpResult r =
        Platform::HttpGet(DataFileAddress(AFileName), body, FLimits, [this] { FHost.KeepAlive(); });
    // A transfer that breaks down raises and gets logged, while an answer other than 200 only
    // returns false. In both cases nothing has been written yet.
    if (!r.Ok)
        throw Exception(QStringLiteral("Update konnte nicht heruntergeladen werden.\r\n(%1)").arg(r.Error));
    if (r.Status != 200)
        return false;
    // The local file keeps the plain name; only the address uses the encoded one.
    const QString dest = FHost.CommonDataPath() + AFileName;
    QDir().mkpath(FHost.CommonDataPath());
    SaveData(dest, body);
    if (!AArchiveFolder.isEmpty() && QFileInfo(dest).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
        ExtractArchive(dest, FHost.CommonDataPath() + AArchiveFolder);
    return true;
}

void TFotavexUpdate::ExtractArchive(const QString& AArchive, const QString& AFolder)
{
    // Extracted beside and swapped in whole: a broken archive leaves the
    // old help lines, and is deleted so that the next start fetches it again.
    const QString folder = QLib4UtilsFiles::RemovePathDelimiter(AFolder);
    const QString scratch = folder + QStringLiteral(".new");
    // Clears what an interrupted run may have left, so that old files do not mix with the new
    // ones.
    QLib4UtilsFiles::DeleteFolderTree(scratch, true);
    QString error;
    if (!Platform::ExtractZipFile(AArchive, scratch, &error)) {
        QLib4UtilsFiles::DeleteFolderTree(scratch, true);
        // UpdateDataFiles takes an archive that is on disk as done and does not unpack it again,
        // so a broken one must not stay.
        QFile::remove(AArchive);
        throw Exception(QStringLiteral("Das Archiv \"%1\" konnte nicht entpackt werden.\r\n(%2)")
                            .arg(QFileInfo(AArchive).fileName(), error));
    }
    // QDir::rename does not replace an existing folder, so the old one is removed first, and only
    // after the extraction has succeeded.
    QLib4UtilsFiles::DeleteFolderTree(folder, true);
    if (!QDir().rename(scratch, folder)) {
        QLib4UtilsFiles::DeleteFolderTree(scratch, true);
        // The old folder has already been deleted at this point; removing the archive makes the
        // next run download and unpack it again.
        QFile::remove(AArchive);
        throw Exception(QStringLiteral("Das Verzeichnis \"%1\" kann nicht ersetzt werden.").arg(folder));
    }
}
