/*
 * Gathers small helpers for file lists, text, version strings, angles and a debug log. The list,
 * split, padding and version functions mostly forward to the QLib4 and Rtl units, adding only
 * defaults and edge cases. The debug log is the one part with memory: its functions share a single
 * state record holding the switch, nesting depth, folder and file name. InitDebugTrace has to come
 * first, since DebugTrace does nothing until the switch is on, and DoneDebugTrace resets it.
 */
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"
#include "Platform/SpecialFolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace QLUtils {
void GetFileList(const QString& AFolder, const QString& AMask, TStringList& AList, bool AVisibleOnly)
{
    AList.Clear();
    if (AFolder.isEmpty())
        return;
    const RtlFileMask::ListKind kind = AVisibleOnly ? RtlFileMask::lkBoth | RtlFileMask::lkVisible : RtlFileMask::lkBoth;
    for (const QString& n : RtlFileMask::ListFolder(AFolder, AMask, kind))
        AList.Add(n);
}

void GetFileListRecursive(const QString& AFolder, const QString& AMask, TStringList& AList, bool AVisibleOnly)
{
    // Emptied here because the fill below runs with fmAppend; an empty folder name therefore
    // yields an empty list.
    AList.Clear();
    if (AFolder.isEmpty())
        return;
    TFillModes modes = TFillModes(fmSubDir) | fmAbsPath | fmAppend;
    if (AVisibleOnly)
        modes |= fmVisible;
    QLib4UtilsFiles::FillFileNameList(AFolder, AMask, AList, modes);
}

QString SplitFirst(QString& AText, QChar AChar) { return QLib4UtilsStr::SplitFirst(AText, AChar); }
QString SplitLast(QString& AText, QChar AChar) { return QLib4UtilsStr::SplitLast(AText, AChar); }
QString ZeroPadNumbers(const QString& AText, int AWidth) { return QLib4UtilsStr::ZeroPadNumbers(AText, AWidth); }

QString GetFileVersionText(const QString& AFileName, int AParts, QChar ASeparator)
{
    const TVersion v = QLib4UtilsFiles::GetFileVersion(AFileName);
    // A version of all zeros counts as no version and gives an empty text.
    if (v == TVersion{0, 0, 0, 0})
        return QString();
    QStringList parts;
    for (int i = 0; i < qBound(1, AParts, 4); ++i)
        parts << QString::number(v[size_t(i)]);
    return parts.join(ASeparator);
}

QString GetExeVersion()
{
    return GetFileVersionText(Platform::ProgramFile(), 4, u'.');
}

QString ExcludeTrailingChar(const QString& AText, QChar AChar)
{
    // Takes off one character at most, so "a;;" becomes "a;".
    return AText.endsWith(AChar) ? AText.left(AText.size() - 1) : AText;
}

namespace {
struct TTraceState {
    bool Active = false;
    int32_t Depth = 0;
    QString FileName;
    QString Folder;
};
TTraceState& Trace()
{
    static TTraceState s;
    return s;
}

void AppendLine(const QString& ALine, bool ACreate)
{
    TTraceState& t = Trace();
    // No file name means no dkStart yet or a dkDiscard since; the line is dropped silently.
    if (t.FileName.isEmpty())
        return;
    // The file is opened and closed again for each line; a failure raises EInOutError out of
    // DebugTrace into the traced code.
    QFile f(t.FileName);
    const QIODevice::OpenMode mode = ACreate ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                             : (QIODevice::WriteOnly | QIODevice::Append);
    if (!f.open(mode))
        throw EInOutError(QStringLiteral("E/A-Fehler: %1 (%2)").arg(t.FileName, SysErrorText(f.errorString())));
    const QByteArray bytes = RtlWin1252::FromUnicode(ALine) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("E/A-Fehler: %1 (%2)").arg(t.FileName, SysErrorText(f.errorString())));
}
}

void InitDebugTrace(const QStringList& AArguments, const QString& AFolder)
{
    TTraceState& t = Trace();
    t.Folder = QLib4UtilsFiles::AddPathDelimiter(AFolder);
    // The first parameter after the program, compared with regard to case.
    t.Active = AArguments.size() > 1 && AArguments[1] == QStringLiteral("/DebugLog");
    // Folder and Active must be set by now, as dkStart builds the file name from the one and is
    // ignored without the other.
    if (t.Active)
        DebugTrace(dkStart, QStringLiteral("Programmstart"));
}

bool DebugTraceActive() { return Trace().Active; }
QString DebugTraceFileName() { return Trace().FileName; }

void DebugTrace(int AKind, const QString& AText)
{
    TTraceState& t = Trace();
    if (!t.Active)
        return;
    const QString indent(2 * qMax(0, t.Depth), u' ');
    switch (AKind) {
    case dkStart:
        t.Depth = 0;
        QDir().mkpath(t.Folder);
        t.FileName = t.Folder + QStringLiteral("Debug_")
            + FormatDateTime(QStringLiteral("ddmmyyyy_hhnnss"), RtlDateTime::Now()) + QStringLiteral(".log");
        AppendLine(QStringLiteral("StartDebug :") + AText, true);
        break;
    case dkProcStart:
        AppendLine(QStringLiteral("StartProc  :") + indent + AText, false);
        ++t.Depth;
        break;
    case dkMessage:
        AppendLine(QStringLiteral("Debug      :") + indent + AText, false);
        break;
    case dkProcEnd: {
        // Lowered before the indent is built, so the end line aligns with its dkProcStart line.
        // Depth may drop below 0 on unpaired ends; only the indent is clamped.
        --t.Depth;
        AppendLine(QStringLiteral("EndProc    :") + QString(2 * qMax(0, t.Depth), u' ') + AText, false);
        break;
    }
    case dkDiscard:
        // Tracing stays active after a discard, but nothing is written until another dkStart names
        // a new file.
        if (!t.FileName.isEmpty())
            QFile::remove(t.FileName);
        t.Depth = 0;
        t.FileName.clear();
        break;
    default:
        break;
    }
}

void DoneDebugTrace()
{
    // Unlike dkDiscard, this leaves the log file on disk.
    Trace().Active = false;
    Trace().FileName.clear();
    Trace().Depth = 0;
}

TAngle IntToAngle(int32_t AAngle)
{
    // The angle comes in hundredths of a degree and the fraction is cut off: 9050 gives a90, while
    // -9000 becomes -90, then 270, so a270. Other whole degrees, such as 4500, raise an exception.
    int32_t deg = AAngle / 100;
    while (deg < 0)
        deg += 360;
    while (deg >= 360)
        deg -= 360;
    switch (deg) {
    case 0: return a0;
    case 90: return a90;
    case 180: return a180;
    case 270: return a270;
    default:
        throw Exception(QStringLiteral("Angle %1 not defined").arg(AAngle));
    }
}
}
