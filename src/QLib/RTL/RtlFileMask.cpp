/*
 * Matches file names against wildcard masks, lists folders in a fixed order and finds paths whose
 * letter case differs on disk. A mask list is split at semicolons and each pattern goes through
 * MatchOne, which folds case and adds the Windows rules for missing dots before Wild compares
 * characters. ListFolder filters through the same matching and sorts with NameLess;
 * FindPathCaseInsensitive uses it to look up path components that do not exist as written.
 */
#include "QLib/RTL/RtlFileMask.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
// Classic wildcard match with backtracking on the last '*'; both sides are
// folded to lower case by the caller.
bool Wild(const QString& s, const QString& p)
{
    // star is the position of the last '*' in the mask, -1 for none yet; mark is where in the name
    // the text after that star is currently tried.
    qsizetype si = 0, pi = 0, star = -1, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == s[si])) {
            ++si;
            ++pi;
        } else if (pi < p.size() && p[pi] == u'*') {
            // The star first stands for nothing at all.
            star = pi++;
            mark = si;
        } else if (star >= 0) {
            // On a mismatch the last star takes one more character. With "aab" and "*ab" the try
            // at 0 fails on the second 'a'; the try at 1 matches.
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask may only be stars.
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

bool MatchOne(const QString& AName, QString AMask)
{
    AMask = AMask.trimmed();
    if (AMask.isEmpty())
        return false;
    // Decided before the comparison, since Wild would demand a dot for "*.*".
    if (AMask == u"*" || AMask == u"*.*")
        return true;
    const QString name = AName.toLower();
    QString mask = AMask.toLower();
    if (Wild(name, mask))
        return true;
    // "name.*" and "*." also take a name without a dot, as on Windows.
    if (!name.contains(u'.') && mask.endsWith(QLatin1String(".*")))
        return Wild(name, mask.left(mask.size() - 2));
    // "*." becomes "*" here, but only for names without a dot, so it selects files without an
    // extension.
    if (!name.contains(u'.') && mask.endsWith(u'.'))
        return Wild(name, mask.left(mask.size() - 1));
    return false;
}
}

namespace RtlFileMask {
bool MatchesMask(const QString& AFileName, const QString& AMask)
{
    // An empty mask yields no patterns and so matches nothing; ListFolder puts "*" in its place.
    const QStringList masks = AMask.split(u';', Qt::SkipEmptyParts);
    for (const QString& m : masks)
        if (MatchOne(AFileName, m))
            return true;
    return false;
}

bool NameLess(const QString& A, const QString& B)
{
    // Names equal but for case are ordered by exact comparison, so only identical names count as
    // equal in the sort.
    const int c = QString::compare(A, B, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(A, B, Qt::CaseSensitive) < 0;
}

bool IsStrangersName(const QString& AName)
{
    return AName.startsWith(u'.') || AName.compare(QLatin1String("$RECYCLE.BIN"), Qt::CaseInsensitive) == 0 ||
           AName.compare(QLatin1String("System Volume Information"), Qt::CaseInsensitive) == 0;
}

QStringList ListFolder(const QString& AFolder, const QString& AMask, ListKind AKind)
{
    // Hidden and System are needed for a complete listing; dot files would be missing otherwise.
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::System | QDir::Hidden;
    if (AKind & lkFiles)
        filters |= QDir::Files;
    if (AKind & lkFolders)
        filters |= QDir::Dirs;
    const QDir dir(AFolder.isEmpty() ? QStringLiteral(".") : AFolder);
    QStringList out;
    // A folder that does not exist gives an empty list, not an error.
    for (const QString& n : dir.entryList(filters, QDir::NoSort))
        if (((AKind & lkVisible) == 0 || !IsStrangersName(n)) && MatchesMask(n, AMask.isEmpty() ? QStringLiteral("*") : AMask))
            out << n;
    std::sort(out.begin(), out.end(), NameLess);
    return out;
}

QString FindPathCaseInsensitive(const QString& APath)
{
    if (APath.isEmpty())
        return QString();
    if (QFileInfo::exists(APath))
        return APath;
    const bool absolute = APath.startsWith(u'/');
    const QStringList parts = APath.split(u'/', Qt::SkipEmptyParts);
    // A relative path starts from empty text so that the result stays relative; "." serves only
    // for the listing.
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        QString candidate = current + part;
        // The exact spelling goes first, which also lets "." and ".." through, as listings leave
        // them out.
        if (!QFileInfo::exists(candidate)) {
            candidate.clear();
            // The sorted listing makes the pick the same on every machine.
            for (const QString& n : ListFolder(base, QStringLiteral("*"), lkBoth))
                if (QString::compare(n, part, Qt::CaseInsensitive) == 0) {
                    candidate = current + n;
                    break;
                }
            if (candidate.isEmpty())
                return QString();
        }
        current = candidate;
        if (i + 1 < parts.size())
            current += u'/';
    }
    // Splitting dropped a closing slash; it is put back as the caller wrote it.
    if (APath.endsWith(u'/') && !current.endsWith(u'/'))
        current += u'/';
    return current;
}
}
