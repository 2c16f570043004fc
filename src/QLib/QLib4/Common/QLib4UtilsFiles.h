#pragma once
// File and folder helpers of the generation-4 library: listings, copies,
// recursive deletion, version numbers and the checks that fail with the
// German messages the user sees. Folder texts end in '/'. Every listing
// goes through RtlFileMask, so it comes sorted by name without regard to
// case and "the first match" is the same on every machine.
#include "QLib/QLib4/Common/QLib5Types.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlStringList.h"
#include <QFlags>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>


enum TFillMode {
    fmSubDir = 1,    // descend into subfolders
    fmAbsPath = 2,   // full names instead of names relative to the folder
    fmAppend = 4,    // keep the list's old entries
    fmVisible = 8,   // leave strangers' entries out (RtlFileMask::lkVisible): for scans that read what they find
};
Q_DECLARE_FLAGS(TFillModes, TFillMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFillModes)

namespace QLib4UtilsFiles {
// The version of a program file. Linux program files carry no version
// resource; the running program knows its own version
// (QCoreApplication::applicationVersion, "major.minor.release.build").
// Minor and build are taken modulo 4096. Four zeros when none is known.
TVersion GetFileVersion(const QString& AFileName);
// "a.b.c.d" as the four words, missing or unreadable parts 0.
TVersion VersionFromText(const QString& AText);

// The first file below AFolder whose name matches AMask, relative to AFolder
// or, with fmAbsPath, as a full name; empty when none.
QString GetFirstFileName(const QString& AFolder, const QString& AMask, TFillModes AModes);
// True as soon as the file exists; tests up to ACount times, sleeping
// APauseMs after every miss.
bool FileExistsRetry(const QString& AFileName, int ACount, int APauseMs);

QString AddPathDelimiter(const QString& AFolder);    // "" stays "", "/" stays the root
QString RemovePathDelimiter(const QString& AFolder); // the root stays "/"
QString RemoveFileExt(const QString& AFileName);
QString ReplaceFileExt(const QString& AFileName, const QString& AExt);   // AExt carries its dot

// Adds the matching files to AList (or a new list) and returns it; the list
// is never cleared here.
IQLStrings FillFileList(const QString& AFolder, const QString& AMask, TFillModes AModes,
                        IQLStrings AList = nullptr);
// Clears AList unless fmAppend, adds the matching files; whether AList then
// holds anything. An empty folder name returns false and leaves AList alone.
bool FillFileNameList(const QString& AFolder, const QString& AMask, TStringList& AList, TFillModes AModes);
// As FillFileNameList for subfolders, each with a trailing '/'.
bool FillFolderList(const QString& AFolder, const QString& AMask, TStringList& AList, TFillModes AModes);
int GetFileCount(const QString& AFolder, const QString& AMask, bool ASubFolders);
// True for a folder without entries, an empty name and a missing folder.
bool IsFolderEmpty(const QString& AFolder);

// Copies the whole source over the destination (written beside and renamed,
// so a crash leaves the old destination or the new one).
void CopyFileData(const QString& ASource, const QString& ADest);

using TDeleteFilter = std::function<bool(const QString&)>;
// Deletes what lies in AFolder (and AFolder itself with ARemoveFolder).
// A symbolic link is removed itself, never followed. What cannot be
// deleted stays, with the folders that hold it; the answer is the first
// such path (a folder with a trailing delimiter), empty when all went.
QString DeleteFolderTree(const QString& AFolder, bool ARemoveFolder, const TDeleteFilter& AFilter = {});

TDateTime GetFileDateTime(const QString& AFileName);   // last write, 0 when none
QString GetFileDateText(const QString& AFileName, const QString& AFormat);
// Size in bytes of the first file a search for the name finds (a mask or
// a name in any letter case); -1 when none.
int64_t FileSizeByName(const QString& AFileName);

void CheckFolderState(const QString& AFolder, bool AMustExist, const QString& ACaption = QString());
void CheckFolderExists(const QString& AFolder);
void CheckFolderEmpty(const QString& AFolder, bool AMustBeEmpty);
void CheckFileState(const QString& AFileName, bool AMustExist, const QString& ACaption = QString());
void CheckFileStateRetry(const QString& AFileName, bool AMustExist, const QString& ACaption = QString());
// Fails when the name holds a character that no file name may hold.
void CheckNameChars(const QString& AName);

namespace Detail {
// Walks AFolder depth-first in listing order; AVisit gets the full name, the
// name relative to AFolder and whether it is a folder, and returns false to
// stop. Symbolic links to folders are not entered, so a loop cannot trap it.
// Hidden entries are visited unless AVisibleOnly.
void Walk(const QString& AFolder, bool ASubFolders,
          const std::function<bool(const QString&, const QString&, bool)>& AVisit, bool AVisibleOnly = false);
QString DeleteTree(const QString& AFolder, bool ARemoveFolder, const TDeleteFilter& AFilter,
                   bool AKeepDotFolders);
void CopyData(const QString& ASource, const QString& ADest);
}
}
