/*
 * Builds log entries from a message and named tags, and holds them as nodes of a DOM tree that is
 * also what gets written to disk. The Log overloads end in the one taking a tag list, which runs
 * WriteEntry, LimitEntries and Flush in that order. TQLXMLLog supplies those three steps on a
 * shared document, and its counting, trimming and lookup walk the "Entry" children directly, so no
 * separate counter has to be kept in step.
 */
#include "QLib/QLib4/Common/QLib4Log.h"
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDateTime>
#include <QDir>
#include <QDomNodeList>
#include <QDomProcessingInstruction>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>
#include <exception>

void TQLLog::SetMax(int32_t AValue)
{
    FMax = AValue;
    // Trims at once, but the file keeps the dropped entries until the next Flush.
    LimitEntries();
}

void TQLLog::Log(const QString& AMessage)
{
    Log(AMessage, TQLLogTagList());
}

void TQLLog::Log(const QString& AMessage, const TQLLogTagList& ATags)
{
    TQLLogTagList tags = ATags;
    if (FAddDateTime)
        tags << MakeLogTag(QStringLiteral("Datetime"),
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    WriteEntry(AMessage, tags);
    // Trimming comes before Flush so that the file never receives more than FMax entries; zero
    // means no limit.
    if (FMax > 0)
        LimitEntries();
    // Runs last: if it throws, the entry is already in memory, so logging the same message again
    // would duplicate it.
    Flush();
}

void LogNoThrow(TQLLog* ALog, const QString& AMessage, const TQLLogTagList& ATags) noexcept
{
    if (!ALog)
        return;
    try {
        ALog->Log(AMessage, ATags);
    } catch (const Exception& e) {
        qWarning("Log entry could not be written: %s", qPrintable(e.Message()));
    } catch (const std::exception& e) {
        qWarning("Log entry could not be written: %s", e.what());
    } catch (...) {
        // Without this catch-all, an exception of another type would leave a noexcept function and
        // end the process.
        qWarning("Log entry could not be written");
    }
}

void TQLLog::Log(const QString& AMessage, const TQLLogSubject& ASubject, const TQLLogTagList& ATags,
                 const QString& AValue)
{
    TQLLogTagList tags;
    tags << MakeLogTag(QStringLiteral("Class"), ASubject.ClassName);
    if (ASubject.IsNode) {
        tags << MakeLogTag(QStringLiteral("Name"), ASubject.Name);
        tags << MakeLogTag(QStringLiteral("Path"), ASubject.Path);
    }
    if (!AValue.isEmpty())
        tags << MakeLogTag(QStringLiteral("Value"), AValue);
    tags << ATags;
    Log(AMessage, tags);
}

TQLXMLLog::TQLXMLLog(const QString& AFileName) : FFileName(AFileName)
{
    FDoc = QLib4XMLBinding::NewDocument(false);
    FRoot = FDoc.createElement(QStringLiteral("Log"));
    FDoc.appendChild(FRoot);
}

void TQLXMLLog::SetStyleSheet(const QString& AFileName)
{
    // Drop an earlier style sheet instruction first.
    for (QDomNode n = FDoc.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isProcessingInstruction() && n.toProcessingInstruction().target() == u"xml-stylesheet") {
            // Removal detaches n from its siblings, so the loop can't go on from it. One removal
            // is enough because each insertion below follows this search.
            FDoc.removeChild(n);
            break;
        }
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile()) {
        FStyleSheet.clear();
        return;
    }
    FStyleSheet = AFileName;
    QString href = AFileName;
    // A raw quote would end the href value early: a"b.xsl becomes a%22b.xsl. FStyleSheet keeps the
    // unescaped name.
    href.replace(u'"', QStringLiteral("%22"));
    const QDomProcessingInstruction pi = FDoc.createProcessingInstruction(
        QStringLiteral("xml-stylesheet"), QStringLiteral("type=\"text/xsl\" href=\"%1\"").arg(href));
    FDoc.insertBefore(pi, FRoot);
}

void TQLXMLLog::WriteEntry(const QString& AMessage, const TQLLogTagList& ATags)
{
    TQLXMLNode entry = TQLXMLNode(FRoot).AddChild(QStringLiteral("Entry"));
    entry.SetChildText(QStringLiteral("Message"), AMessage);
    // Stays null until a tag needs it, so an entry with only Datetime and State gets no "Tags"
    // element.
    TQLXMLNode tags;
    for (const TQLLogTag& t : ATags) {
        if (t.Tag == u"Datetime") {
            entry.SetAttribute(QStringLiteral("DateTime"), t.Value);
        } else if (t.Tag == u"State") {
            entry.SetAttribute(QStringLiteral("State"), t.Value);
        } else {
            if (tags.IsNull())
                tags = entry.AddChild(QStringLiteral("Tags"));
            TQLXMLNode tag = tags.AddChild(QStringLiteral("Tag"));
            tag.SetAttribute(QStringLiteral("Name"), t.Tag);
            tag.SetText(t.Value);
        }
    }
}

void TQLXMLLog::LimitEntries()
{
    // Without this guard a limit of 0 would empty the log, and a negative one would never end the
    // loop.
    if (Max() <= 0)
        return;
    // New entries are appended, so the first is the oldest: with Max 3 and five entries, the first
    // two go.
    while (GetCount() > Max())
        FRoot.removeChild(FRoot.firstChildElement(QStringLiteral("Entry")));
}

void TQLXMLLog::Flush()
{
    if (FFileName.isEmpty())
        return;
    QString error;
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create folder %1").arg(folder);
    } else {
        QSaveFile f(FFileName);
        RtlSaveFile::Save(f, QLib4XMLBinding::ToBytes(FDoc), &error);
    }
    // Set before the throw so that callers can still query the failure afterwards; a later
    // successful write resets both fields.
    FWriteFailed = !error.isEmpty();
    FWriteError = error;
    if (FWriteFailed)
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           FFileName, error));
}

int32_t TQLXMLLog::GetCount() const
{
    int32_t n = 0;
    for (QDomElement e = FRoot.firstChildElement(QStringLiteral("Entry")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Entry")))
        ++n;
    return n;
}

QString TQLXMLLog::GetMessage(int32_t AIndex) const
{
    // Counts from 0 at the oldest remaining entry, so trimming shifts the indexes. A negative or
    // too large index gives a null string.
    int32_t i = 0;
    for (QDomElement e = FRoot.firstChildElement(QStringLiteral("Entry")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Entry")), ++i)
        if (i == AIndex)
            return e.firstChildElement(QStringLiteral("Message")).text();
    return QString();
}

void TQLXMLLog::Clear()
{
    // Empties the root but keeps it and any style sheet instruction; the file is unchanged until
    // the next Flush.
    while (!FRoot.firstChild().isNull())
        FRoot.removeChild(FRoot.firstChild());
}
