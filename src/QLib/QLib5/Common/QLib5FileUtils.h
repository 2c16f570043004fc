#pragma once
// File and text helpers of the generation-5 library. Folder names end with
// "/"; an empty text is no folder.
#include "QLib/RTL/RtlStreams.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace QLib5FileUtils {
// APart := text before the first AChar, AText := the rest (separator dropped);
// without AChar APart takes all of AText and AText becomes empty.
void SplitFirst(QString& AText, QChar AChar, QString& APart);
// The same from the end: APart := text after the last AChar.
void SplitLast(QString& AText, QChar AChar, QString& APart);

// Size of the first file matching AFileName (a name or a mask); -1 when none.
int64_t FileSizeByName(const QString& AFileName);

// AFolder with a trailing "/"; empty for an empty name.
QString AddPathDelimiter(const QString& AFolder);
QString RemoveFileExt(const QString& AFileName);
// A "." is put in front of AExt when missing; an empty AExt only removes.
QString ReplaceFileExt(const QString& AFileName, const QString& AExt);
// "/a/b/" gives AFolder "b/" and APath "/a/"; a name without "/" gives
// AFolder = name + "/" and APath empty (no folder).
void ExtractLastFolder(QString& APath, QString& AFolder);

// Keeps cooperating readers and writers off while AFileName is replaced: the
// existing file is held, for a file yet to be made its folder, so that
// taking the lock never creates an empty file that a crash would leave.
// Retried every AMilliseconds; after ATries failures "Timeout: open file".
class TSaveLock {
public:
    explicit TSaveLock(int AHandle) : FHandle(AHandle) {}
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

private:
    int FHandle;
};
std::unique_ptr<TSaveLock> LockForSave(const QString& AFileName, int AMilliseconds = 100, int ATries = 20);

// Replaces the file with the bytes (written beside and renamed, so a crash
// leaves the old or the new file). Waits through LockForSave for other holders.
void SaveTextFile(const QString& AFileName, const QByteArray& AText);
void SaveTextFile(const QString& AFileName, const QString& AText);   // as Windows-1252
void AppendTextFile(const QString& AFileName, const QByteArray& AText);

// Opens read-write with exclusive access (a missing file is created); open
// failures are retried every AMilliseconds until ACount attempts failed,
// then the open error passes on.
std::unique_ptr<TFileStream> OpenFileRetry(const QString& AFileName, int ACount = 20,
                                           int AMilliseconds = 100);
// Missing file: created with ACreate, else "File not exist \"%s\"."; an
// existing one is opened exclusively (read-only by AReadOnly), retried every
// AMilliseconds; after ATries failures "Timeout: open file \"%s\".".
std::unique_ptr<TFileStream> OpenFileStreamWait(const QString& AFileName, bool ACreate,
                                                bool AReadOnly, int AMilliseconds = 100,
                                                int ATries = 20);

// German messages for the user; APrefix (when given) and a blank lead each.
void CheckFileState(const QString& AFileName, bool AMustExist, const QString& APrefix = QString());

// One line "yyyy-mm-dd_hh:nn:ss.zzz text\r\n" in Windows-1252 at the end of
// the file. Safe from any thread; a missing folder or empty name writes
// nothing and raises nothing.
void AppendToLogFile(const QString& AFileName, const QString& AText);
}
