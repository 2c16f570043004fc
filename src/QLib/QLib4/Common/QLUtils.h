#pragma once
// The older generation's helpers: plain listings, splitting, number padding,
// version texts, the debug trace of "/DebugLog" and quarter turns.
#include "QLib/RTL/RtlStringList.h"
#include <QString>

// A quarter turn of a picture.
enum TAngle { a0, a90, a180, a270 };

namespace QLUtils {
// The bare names of the entries of AFolder (files and subfolders) matching
// AMask; with AVisibleOnly without strangers' entries (RtlFileMask::lkVisible).
void GetFileList(const QString& AFolder, const QString& AMask, TStringList& AList, bool AVisibleOnly = false);
// Every file below AFolder matching AMask, as AFolder + relative path; with
// AVisibleOnly neither strangers' files nor what their folders hold.
void GetFileListRecursive(const QString& AFolder, const QString& AMask, TStringList& AList,
                          bool AVisibleOnly = false);
QString SplitFirst(QString& AText, QChar AChar);
QString SplitLast(QString& AText, QChar AChar);
QString ZeroPadNumbers(const QString& AText, int AWidth);
// AParts (1-4) numbers of the file's version, joined by ASeparator; empty
// when the file has none.
QString GetFileVersionText(const QString& AFileName, int AParts, QChar ASeparator);
QString GetExeVersion();
QString ExcludeTrailingChar(const QString& AText, QChar AChar = u'/');

// The debug trace. It is on only when the first command-line parameter is
// exactly "/DebugLog"; InitDebugTrace then starts a trace file in AFolder
// (the user's log folder: the program folder is not writable here).
enum TDebugKind { dkStart = 0, dkProcStart = 1, dkMessage = 2, dkProcEnd = 3, dkDiscard = 4 };
void InitDebugTrace(const QStringList& AArguments, const QString& AFolder);
bool DebugTraceActive();
QString DebugTraceFileName();
// Raises EInOutError when the trace file cannot be written.
void DebugTrace(int AKind, const QString& AText);
// Switches the trace off and forgets the file (the file stays).
void DoneDebugTrace();

// An angle in hundredths of a degree as a quarter turn; raises
// "Angle %d not defined" for anything else.
TAngle IntToAngle(int32_t AAngle);
}
