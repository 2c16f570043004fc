/*
 * Lists, checks, copies and deletes files and folders on top of a few shared workers. Listings and
 * first-match searches run through Detail::Walk, which calls back for each entry and stops as soon
 * as the callback returns false. Deletion has its own recursion, since it must empty a folder
 * before removing it and remember what was kept on purpose. Queries answer a missing file with a
 * neutral value such as 0, -1 or an empty text, while the Check functions raise an Exception.
 * Paths are split at '/' only.
 */
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace QLib4UtilsFiles {
namespace {
// Puts a space between caption and message, and adds none when there is no caption.
QString CaptionPrefix(const QString& ACaption)
{
    return ACaption.isEmpty() ? QString() : ACaption + u' ';
}

// Keeps the trailing '/', so FolderPart + NamePart gives the input again: "a/b.txt" splits into
// "a/" and "b.txt", "b.txt" into "" and "b.txt".
QString FolderPart(const QString& AFileName)
{
    const qsizetype p = AFileName.lastIndexOf(u'/');
    return p < 0 ? QString() : AFileName.left(p + 1);
}

QString NamePart(const QString& AFileName)
{
    const qsizetype p = AFileName.lastIndexOf(u'/');
    return p < 0 ? AFileName : AFileName.mid(p + 1);
}

// Follows symbolic links, so a link to a file counts as a file and a dangling link as missing.
bool IsFile(const QString& APath)
{
    QFileInfo fi(APath);
    return fi.exists() && !fi.isDir();
}

bool HasWildcard(const QString& AName)
{
    return AName.contains(u'*') || AName.contains(u'?');
}

// Common worker of the file and folder listings; AFolders selects which of the two kinds is taken.
// The result reflects the whole list, so with fmAppend old entries alone make it true.
bool Fill(const QString& AFolder, const QString& AMask, TStringList& AList, TFillModes AModes,
          bool AFolders)
{
    if (AFolder.isEmpty())
        return false;
    if (!AModes.testFlag(fmAppend))
        AList.Clear();
    const QString base = AddPathDelimiter(AFolder);
    Detail::Walk(base, AModes.testFlag(fmSubDir), [&](const QString& AFull, const QString& ARel, bool AIsDir) {
        // The mask is tested against the last name only, so "*.txt" also finds "sub/a.txt" when
        // subfolders are walked.
        if (AIsDir == AFolders && RtlFileMask::MatchesMask(NamePart(ARel), AMask)) {
            const QString entry = AModes.testFlag(fmAbsPath) ? AFull : ARel;
            AList.Add(AFolders ? entry + u'/' : entry);
        }
        // True keeps the walk going, as every match is wanted.
        return true;
    }, AModes.testFlag(fmVisible));
    return AList.Count() > 0;
}
}

// Accepts any text: parts after the fourth are ignored, and a part that is no unsigned number
// becomes 0. "5.4097.3.70000" gives 5, 1, 3, 368, because 70000 is first cut to 16 bits (4464) and
// then taken modulo 4096.
TVersion VersionFromText(const QString& AText)
{
    TVersion v{0, 0, 0, 0};
    const QStringList parts = AText.split(u'.');
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const uint v32 = parts[i].trimmed().toUInt(&ok);
        v[size_t(i)] = ok ? uint16_t(v32 & 0xFFFF) : 0;
    }
    v[vtMinor] %= 4096;
    v[vtBuild] %= 4096;
    return v;
}

TVersion GetFileVersion(const QString& AFileName)
{
    if (AFileName.isEmpty() || !QCoreApplication::instance())
        return TVersion{0, 0, 0, 0};
    // Canonical paths resolve symbolic links and "..", so the program is recognised under another
    // spelling or through a link.
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString asked = QFileInfo(AFileName).canonicalFilePath();
    // A file that does not exist has an empty canonical path. Any program other than the running
    // one gets zeros as well.
    if (asked.isEmpty() || asked != own)
        return TVersion{0, 0, 0, 0};
    return VersionFromText(QCoreApplication::applicationVersion());
}

// A folder's contents are visited right after the folder itself, so with fmSubDir "a/x.txt" is
// found before "b.txt".
QString GetFirstFileName(const QString& AFolder, const QString& AMask, TFillModes AModes)
{
    if (AFolder.isEmpty())
        return QString();
    QString found;
    Detail::Walk(AddPathDelimiter(AFolder), AModes.testFlag(fmSubDir),
                 [&](const QString& AFull, const QString& ARel, bool AIsDir) {
                     if (AIsDir || !RtlFileMask::MatchesMask(NamePart(ARel), AMask))
                         return true;
                     found = AModes.testFlag(fmAbsPath) ? AFull : ARel;
                     // Ends the walk, so later matches cannot replace this one.
                     return false;
                 },
                 AModes.testFlag(fmVisible));
    return found;
}

// Blocks the calling thread while it sleeps. A count of 0 or less returns false without testing,
// and a negative pause counts as 0.
bool FileExistsRetry(const QString& AFileName, int ACount, int APauseMs)
{
    if (AFileName.isEmpty())
        return false;
    for (int i = 0; i < ACount; ++i) {
        if (IsFile(AFileName))
            return true;
        QThread::msleep(ulong(qMax(0, APauseMs)));
    }
    return false;
}

QString AddPathDelimiter(const QString& AFolder)
{
    if (AFolder.isEmpty() || AFolder.endsWith(u'/'))
        return AFolder;
    return AFolder + u'/';
}

QString RemovePathDelimiter(const QString& AFolder)
{
    if (AFolder.size() > 1 && AFolder.endsWith(u'/'))
        return AFolder.left(AFolder.size() - 1);
    return AFolder;
}

// The last dot counts only when it lies behind the last '/': "/a.b/name" stays whole,
// "/a/x.tar.gz" becomes "/a/x.tar".
QString RemoveFileExt(const QString& AFileName)
{
    const qsizetype dot = AFileName.lastIndexOf(u'.');
    if (dot < 0 || dot < AFileName.lastIndexOf(u'/'))
        return AFileName;
    return AFileName.left(dot);
}

QString ReplaceFileExt(const QString& AFileName, const QString& AExt)
{
    return RemoveFileExt(AFileName) + AExt;
}

IQLStrings FillFileList(const QString& AFolder, const QString& AMask, TFillModes AModes, IQLStrings AList)
{
    if (!AList)
        AList = TQLStringList::Create();
    // fmAppend is forced on because Fill would otherwise clear the entries the caller passed in.
    if (!AFolder.isEmpty())
        Fill(AFolder, AMask, *AList, AModes | fmAppend, false);
    return AList;
}

bool FillFileNameList(const QString& AFolder, const QString& AMask, TStringList& AList, TFillModes AModes)
{
    return Fill(AFolder, AMask, AList, AModes, false);
}

bool FillFolderList(const QString& AFolder, const QString& AMask, TStringList& AList, TFillModes AModes)
{
    return Fill(AFolder, AMask, AList, AModes, true);
}

int GetFileCount(const QString& AFolder, const QString& AMask, bool ASubFolders)
{
    TStringList list;
    FillFileNameList(AFolder, AMask, list, ASubFolders ? TFillModes(fmSubDir) : TFillModes());
    return list.Count();
}

bool IsFolderEmpty(const QString& AFolder)
{
    if (AFolder.isEmpty())
        return true;
    QDir dir(AFolder);
    if (!dir.exists())
        return true;
    // Hidden and System bring in dot files and dangling links; without them a folder that rmdir
    // would refuse could pass as empty.
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

void CopyFileData(const QString& ASource, const QString& ADest)
{
    // Checked first, so that a missing source gives the usual message before the destination is
    // touched.
    CheckFileState(ASource, true);
    Detail::CopyData(ASource, ADest);
}

QString DeleteFolderTree(const QString& AFolder, bool ARemoveFolder, const TDeleteFilter& AFilter)
{
    return Detail::DeleteTree(AFolder, ARemoveFolder, AFilter, false);
}

TDateTime GetFileDateTime(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return 0;
    QFileInfo fi(AFileName);
    if (!fi.exists())
        return 0;
    const QDateTime t = fi.lastModified();
    return t.isValid() ? RtlDateTime::FromQDateTime(t) : 0;
}

// A time of 0 means no date and gives an empty text instead of a formatted day zero.
QString GetFileDateText(const QString& AFileName, const QString& AFormat)
{
    const TDateTime t = GetFileDateTime(AFileName);
    return t == 0 ? QString() : FormatDateTime(AFormat, t);
}

// Only the last name may hold wildcards; the folder part is taken literally. A folder that is
// found counts as size 0, which keeps it apart from the -1 for nothing found.
int64_t FileSizeByName(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return -1;
    QString path;
    if (HasWildcard(NamePart(AFileName))) {
        const QString folder = FolderPart(AFileName);
        // The current folder is searched as "." but left out of the path below, so "*.log" leads
        // to "a.log".
        const QStringList names = RtlFileMask::ListFolder(folder.isEmpty() ? QStringLiteral(".") : folder,
                                                          NamePart(AFileName), RtlFileMask::lkBoth);
        if (names.isEmpty())
            return -1;
        path = folder + names.first();
    } else {
        path = RtlFileMask::FindPathCaseInsensitive(AFileName);
    }
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return -1;
    return fi.isDir() ? 0 : int64_t(fi.size());
}

void CheckFolderState(const QString& AFolder, bool AMustExist, const QString& ACaption)
{
    const QString pre = CaptionPrefix(ACaption);
    if (AFolder.isEmpty())
        throw Exception(pre + QStringLiteral("Die Pfadangabe ist leer"));
    const bool exists = QFileInfo(AFolder).isDir();
    if (AMustExist && !exists)
        throw Exception(pre + QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nexistiert nicht.").arg(AFolder));
    if (!AMustExist && exists)
        throw Exception(pre + QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nexistiert bereits.").arg(AFolder));
}

void CheckFolderExists(const QString& AFolder)
{
    CheckFolderState(AFolder, true);
}

// IsFolderEmpty counts a missing folder as empty, so such a folder passes when emptiness is asked
// for and fails with "ist leer" otherwise.
void CheckFolderEmpty(const QString& AFolder, bool AMustBeEmpty)
{
    if (AFolder.isEmpty())
        throw Exception(QStringLiteral("Die Pfadangabe ist leer"));
    const bool empty = IsFolderEmpty(AFolder);
    if (AMustBeEmpty && !empty)
        throw Exception(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nist nicht leer.").arg(AFolder));
    if (!AMustBeEmpty && empty)
        throw Exception(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nist leer.").arg(AFolder));
}

namespace {
// Takes the finding as AExists, so the single test and the retrying one share their messages.
// Callers reject an empty name beforehand.
void CheckFileExistence(const QString& AFileName, bool AMustExist, const QString& ACaption, bool AExists)
{
    const QString pre = CaptionPrefix(ACaption);
    // Both texts go into one arg call, which fills the places in a single pass; a "%2" within a
    // file name is therefore not replaced.
    if (AMustExist && !AExists)
        throw Exception(pre + QStringLiteral("Die Datei existiert nicht.\r\n\"%1\"\r\nin: \"%2\"")
                                  .arg(NamePart(AFileName), FolderPart(AFileName)));
    if (!AMustExist && AExists)
        throw Exception(pre + QStringLiteral("Die Datei existiert bereits.\r\n\"%1\"\r\nin: \"%2\"")
                                  .arg(NamePart(AFileName), FolderPart(AFileName)));
}
}

void CheckFileState(const QString& AFileName, bool AMustExist, const QString& ACaption)
{
    if (AFileName.isEmpty())
        throw Exception(CaptionPrefix(ACaption) + QStringLiteral("Der Dateiname ist leer"));
    CheckFileExistence(AFileName, AMustExist, ACaption, IsFile(AFileName));
}

void CheckFileStateRetry(const QString& AFileName, bool AMustExist, const QString& ACaption)
{
    if (AFileName.isEmpty())
        throw Exception(CaptionPrefix(ACaption) + QStringLiteral("Der Dateiname ist leer"));
    // 40 tests with 250 ms after each miss give a file about ten seconds to appear.
    CheckFileExistence(AFileName, AMustExist, ACaption, FileExistsRetry(AFileName, 40, 250));
}

void CheckNameChars(const QString& AName)
{
    static const QString bad = QStringLiteral("\\/:*?\"<>|&");
    for (QChar c : AName)
        if (bad.contains(c)) {
            // The message lists the whole set, each character after a space, and not just the one
            // that was found.
            QString list;
            for (QChar b : bad)
                list += u' ' + QString(b);
            throw Exception(QStringLiteral("Die Bezeichnung enthält eines der ungültigen Zeichen \"%1\".").arg(list));
        }
}

namespace Detail {
namespace {
// ARel is empty at the top and ends in '/' below it, so ABase + ARel is always a folder text. A
// false from AVisit passes up through every level and ends the whole walk.
bool WalkLevel(const QString& ABase, const QString& ARel, bool ASubFolders,
               const std::function<bool(const QString&, const QString&, bool)>& AVisit, bool AVisibleOnly)
{
    const RtlFileMask::ListKind kind =
        AVisibleOnly ? RtlFileMask::lkBoth | RtlFileMask::lkVisible : RtlFileMask::lkBoth;
    for (const QString& name : RtlFileMask::ListFolder(ABase + ARel, QStringLiteral("*"), kind)) {
        const QString rel = ARel + name;
        const QString full = ABase + rel;
        const QFileInfo fi(full);
        const bool isDir = fi.isDir();
        if (!AVisit(full, rel, isDir))
            return false;
        // A link to a folder was still reported as a folder above; it is just not entered.
        if (isDir && ASubFolders && !fi.isSymLink())
            if (!WalkLevel(ABase, rel + u'/', true, AVisit, AVisibleOnly))
                return false;
    }
    return true;
}
}

void Walk(const QString& AFolder, bool ASubFolders,
          const std::function<bool(const QString&, const QString&, bool)>& AVisit, bool AVisibleOnly)
{
    // A missing folder is no error: AVisit is simply never called.
    if (AFolder.isEmpty() || !QFileInfo(AFolder).isDir())
        return;
    WalkLevel(AddPathDelimiter(AFolder), QString(), ASubFolders, AVisit, AVisibleOnly);
}

namespace {
// AKept is set when the filter or the dot-folder rule left an entry in
// place below AFolder, so the folder's own rmdir then fails as intended.
QString DeleteTreeLevel(const QString& AFolder, bool ARemoveFolder, const TDeleteFilter& AFilter,
                        bool AKeepDotFolders, bool& AKept)
{
    // Collects what this level and the levels below kept, and is handed to the parent at the end.
    // If the filter keeps "t/a/x", the rmdir of "t/a" and then of "t" fails, and neither is
    // reported.
    bool kept = false;
    const QString base = AddPathDelimiter(AFolder);
    // The trailing '/' must go, since "link/" would name the link's target instead of the link.
    const QString self = RemovePathDelimiter(base);
    const QFileInfo selfInfo(self);
    if (selfInfo.isSymLink()) {
        // The link is the entry to delete; what it points to is not ours.
        if (ARemoveFolder && !QFile::remove(self))
            return self;
        return QString();
    }
    QString failed;
    // A folder that is already gone skips this block; its rmdir fails too, but the exists test
    // there keeps it from being reported.
    if (selfInfo.isDir()) {
        const QStringList names =
            RtlFileMask::ListFolder(base, QStringLiteral("*"), RtlFileMask::lkBoth);
        for (const QString& name : names) {
            const QString full = base + name;
            const QFileInfo fi(full);
            QString entryFailed;
            if (fi.isDir() && !fi.isSymLink()) {
                // A refused folder is not entered, so everything in it stays without the filter
                // being asked again.
                if ((AKeepDotFolders && name.startsWith(u'.')) || (AFilter && !AFilter(full))) {
                    kept = true;
                    continue;
                }
                entryFailed = DeleteTreeLevel(full, true, AFilter, AKeepDotFolders, kept);
            } else if (AFilter && !AFilter(full)) {
                kept = true;
            } else if (!QFile::remove(full)) {
                entryFailed = full;
            }
            // Just the first failure is remembered, while the loop goes on and deletes whatever
            // else it can.
            if (failed.isEmpty())
                failed = entryFailed;
        }
    }
    // A folder that still holds a failed entry reports that entry, the
    // deeper cause, rather than itself.
    if (ARemoveFolder && !QDir().rmdir(self) && failed.isEmpty() && !kept && QFileInfo::exists(self))
        failed = base;
    AKept = AKept || kept;
    return failed;
}
}

// The kept flag ends here: an empty answer means that nothing failed, though the filter or the
// dot-folder rule may have left entries behind.
QString DeleteTree(const QString& AFolder, bool ARemoveFolder, const TDeleteFilter& AFilter, bool AKeepDotFolders)
{
    if (AFolder.isEmpty())
        return QString();
    bool kept = false;
    return DeleteTreeLevel(AFolder, ARemoveFolder, AFilter, AKeepDotFolders, kept);
}

// Leaving by an exception before Commit discards the temporary file, so an existing destination
// keeps its old content.
void CopyData(const QString& ASource, const QString& ADest)
{
    TFileStream source(ASource, fmOpenRead | fmShareDenyWrite);
    QSaveFile dest(ADest);
    if (!dest.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                                .arg(ADest, SysErrorText(dest.errorString())));
    // Copying in blocks of 1 MiB keeps memory use independent of the file size.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const int64_t n = source.Read(block.data(), block.size());
        if (n <= 0)
            break;
        QString reason;
        if (!RtlSaveFile::Write(dest, block.constData(), n, &reason))
            throw EWriteError(QStringLiteral("Fehler beim Schreiben in \"%1\". %2").arg(ADest, reason));
    }
    // Only Commit puts the new content in place of the destination; its failure must be raised, or
    // a lost copy would look complete.
    QString reason;
    if (!RtlSaveFile::Commit(dest, &reason))
        throw EWriteError(QStringLiteral("Fehler beim Schreiben in \"%1\". %2").arg(ADest, reason));
}
}
}
