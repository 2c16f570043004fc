/*
 * Builds and parses the small text file that records a running binding. TNote::Text strings
 * together the same line functions that are offered singly, so a note made whole and one made line
 * by line have one form, and Read turns that form back into a TNote. NamedInSelect and
 * NamedInProject go through Read on each call and reduce its result to sets of picture IDs;
 * nothing is cached between calls.
 */
#include "Data/BindNote.h"
#include <QFile>
#include <QList>

namespace BindNote {

QString Path(const QString& ASelectFolder)
{
    // The name is appended without a separator, so ASelectFolder must end in one: "/sel/" gives
    // "/sel/Select.bind".
    return ASelectFolder.isEmpty() ? QString() : ASelectFolder + QLatin1String(FileName);
}

QByteArray HeadLine(const QString& ANr, bool AKeep) { return ANr.toLatin1() + (AKeep ? " keep\n" : "\n"); }

QByteArray TransferLine(int32_t ASrc, int32_t ADst)
{
    return QByteArray::number(ASrc) + ' ' + QByteArray::number(ADst) + '\n';
}

QByteArray DiscardLine(int32_t AID) { return "d " + QByteArray::number(AID) + '\n'; }

QByteArray TNote::Text() const
{
    QByteArray r = HeadLine(Nr, Keep);
    for (const TTransfer& t : Transfers)
        r += TransferLine(t.Src, t.Dst);
    for (const int32_t id : Discarded)
        r += DiscardLine(id);
    return r;
}

bool Read(const QString& ASelectFolder, TNote& ANote, bool* AUnreadable)
{
    // Cleared first, so that a false return leaves an empty note and not the caller's old entries.
    ANote = TNote();
    if (AUnreadable)
        *AUnreadable = false;
    QFile file(Path(ASelectFolder));
    if (ASelectFolder.isEmpty() || !file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        if (AUnreadable)
            *AUnreadable = true;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (AUnreadable)
            *AUnreadable = true;
        return false;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    const QList<QByteArray> head = lines.value(0).trimmed().split(' ');
    // value() gives an empty array for a missing part, so an empty file reads as a note without
    // number and without keep, and Read still returns true.
    ANote.Nr = QString::fromLatin1(head.value(0));
    ANote.Keep = head.value(1) == "keep";
    // A line cut by a kill names nothing: it was written before its file
    // was touched, and the write is one call.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].trimmed().split(' ');
        if (f.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        if (f[0] == "d") {
            const int32_t id = f[1].toInt(&ok1);
            if (ok1 && id > 0)
                ANote.Discarded.push_back(id);
            continue;
        }
        const int32_t a = f[0].toInt(&ok1), b = f[1].toInt(&ok2);
        if (ok1 && ok2 && a > 0 && b > 0)
            ANote.Transfers.push_back({a, b});
    }
    return true;
}

QSet<int32_t> NamedInSelect(const QString& ASelectFolder)
{
    QSet<int32_t> r;
    TNote note;
    if (!Read(ASelectFolder, note))
        return r;
    for (const TTransfer& t : note.Transfers)
        r.insert(t.Src);
    for (const int32_t id : note.Discarded)
        r.insert(id);
    return r;
}

QSet<int32_t> NamedInProject(const QString& ASelectFolder, const QString& ANr)
{
    QSet<int32_t> r;
    TNote note;
    // Dst IDs count within one project, so the note of another project must give nothing here.
    if (ANr.isEmpty() || !Read(ASelectFolder, note) || note.Nr != ANr)
        return r;
    for (const TTransfer& t : note.Transfers)
        r.insert(t.Dst);
    return r;
}
}
