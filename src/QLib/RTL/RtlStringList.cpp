/*
 * Keeps an ordered list of strings, each with an object pointer that is stored but not freed, and
 * converts it to and from lines, delimited text, name=value pairs and files. An unsorted list
 * appends new entries; a sorted one places them through the binary search in Find and refuses
 * inserting or setting text by index. Searching and sorting share CompareStrings, so a change of
 * case sensitivity sorts a sorted list again. The parsers clear the list and pass their pieces
 * through Add, so the order and duplicate rules hold for them too.
 */
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"
#include "QLib/RTL/RtlSaveFile.h"
#include <QFile>
#include <QSaveFile>
#include <algorithm>

TStringList::TStringList(const QStringList& AStrings)
{
    for (const QString& s : AStrings)
        FItems.push_back({s, nullptr});
}

// Valid indexes run from 0 to Count() - 1. The accessors call this first because indexing the
// vector itself checks nothing.
void TStringList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
}

const QString& TStringList::Strings(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)].S;
}

void TStringList::SetStrings(int AIndex, const QString& AValue)
{
    CheckIndex(AIndex);
    // A new text could belong at another place, and Find relies on the order.
    if (FSorted)
        throw EListError(QStringLiteral("Operation bei sortierten Listen nicht zulässig"));
    FItems[size_t(AIndex)].S = AValue;
}

void* TStringList::Objects(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)].O;
}

void TStringList::SetObjects(int AIndex, void* AObject)
{
    CheckIndex(AIndex);
    FItems[size_t(AIndex)].O = AObject;
}

int TStringList::CompareStrings(const QString& A, const QString& B) const
{
    return QString::compare(A, B, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int TStringList::Add(const QString& AText) { return AddObject(AText, nullptr); }

// Gives the index at which the entry stands. Under dupIgnore in a sorted list that is the entry
// already there, which keeps its own object; AObject is then not stored.
int TStringList::AddObject(const QString& AText, void* AObject)
{
    if (!FSorted) {
        FItems.push_back({AText, AObject});
        return Count() - 1;
    }
    int index;
    if (Find(AText, index)) {
        if (FDuplicates == TDuplicates::dupIgnore)
            return index;
        if (FDuplicates == TDuplicates::dupError)
            throw EListError(QStringLiteral("Stringliste erlaubt keine Duplikate"));
        // Accepted duplicates go behind the equal ones, as a stable insert.
        while (index < Count() && CompareStrings(FItems[size_t(index)].S, AText) == 0)
            ++index;
    }
    // Without a match, index is the first entry greater than AText, or Count() if there is none,
    // so inserting here keeps the order.
    FItems.insert(FItems.begin() + index, Item{AText, AObject});
    return index;
}

void TStringList::Insert(int AIndex, const QString& AText) { InsertObject(AIndex, AText, nullptr); }

void TStringList::InsertObject(int AIndex, const QString& AText, void* AObject)
{
    if (FSorted)
        throw EListError(QStringLiteral("Operation bei sortierten Listen nicht zulässig"));
    // Count() itself is allowed and appends.
    if (AIndex < 0 || AIndex > Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    FItems.insert(FItems.begin() + AIndex, Item{AText, AObject});
}

void TStringList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
}

void TStringList::Clear() { FItems.clear(); }

void TStringList::Exchange(int A, int B)
{
    CheckIndex(A);
    CheckIndex(B);
    std::swap(FItems[size_t(A)], FItems[size_t(B)]);
}

void TStringList::Move(int ACurIndex, int ANewIndex)
{
    if (ACurIndex == ANewIndex)
        return;
    CheckIndex(ACurIndex);
    CheckIndex(ANewIndex);
    // Copied because the erase destroys the entry. ANewIndex counts after the removal: in A, B, C,
    // D, moving 0 to 2 gives B, C, A, D.
    Item it = FItems[size_t(ACurIndex)];
    FItems.erase(FItems.begin() + ACurIndex);
    FItems.insert(FItems.begin() + ANewIndex, it);
}

void TStringList::AddStrings(const TStringList& AOther)
{
    const auto items = AOther.FItems;   // AOther may be *this
    // This list's own order and duplicate rules decide what becomes of each entry, whereas Assign
    // takes over the other list's settings together with its items.
    for (const Item& it : items)
        AddObject(it.S, it.O);
}

void TStringList::Assign(const TStringList& AOther)
{
    if (&AOther == this)
        return;
    FItems = AOther.FItems;
    FSorted = AOther.FSorted;
    FCaseSensitive = AOther.FCaseSensitive;
    FDuplicates = AOther.FDuplicates;
}

// Both ways give the lowest index among equal entries, or -1 when there is none.
int TStringList::IndexOf(const QString& AText) const
{
    if (FSorted) {
        int index;
        return Find(AText, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[size_t(i)].S, AText) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(void* AObject) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].O == AObject)
            return i;
    return -1;
}

// AIndex is set in either case: to the first match, or to the place where AText would be inserted.
// A match also lowers hi, so the search goes on to its left. In a, c, c, e, looking for c gives
// true and 1; looking for d gives false and 3.
bool TStringList::Find(const QString& AText, int& AIndex) const
{
    // Binary search for the first equal entry (sorted lists only).
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(FItems[size_t(mid)].S, AText);
        if (c < 0)
            lo = mid + 1;
        else {
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    AIndex = lo;
    return found;
}

void TStringList::SetSorted(bool AValue)
{
    // Sorts only on the change from unsorted to sorted. Switching sorting off leaves the entries
    // in their present order.
    if (AValue && !FSorted) {
        FSorted = true;
        Sort();
    }
    FSorted = AValue;
}

void TStringList::SetCaseSensitive(bool AValue)
{
    if (AValue == FCaseSensitive)
        return;
    FCaseSensitive = AValue;
    // Entries ordered by the old comparison could make the binary search miss some under the new
    // one.
    if (FSorted)
        Sort();
}

void TStringList::Sort()
{
    // Stable, so entries that compare equal, such as "Abc" and "ABC" when case is ignored, keep
    // their relative order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.S, b.S) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& ACompare)
{
    // Sort an index permutation so that the comparer sees the list unchanged.
    std::vector<int> idx(FItems.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = int(i);
    // ACompare receives positions, not texts, and a negative result puts the first one ahead. For
    // c, a, b compared alphabetically, idx becomes 1, 2, 0, and the entries are then copied in
    // that order.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return ACompare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(FItems.size());
    for (int i : idx)
        sorted.push_back(FItems[size_t(i)]);
    FItems.swap(sorted);
}

QString TStringList::Names(int AIndex) const
{
    const QString& s = Strings(AIndex);
    // The first equals sign divides: "a=b=c" has the name "a", and ValueFromIndex gives "b=c".
    const qsizetype p = s.indexOf(u'=');
    return p < 0 ? QString() : s.left(p);
}

QString TStringList::ValueFromIndex(int AIndex) const
{
    const QString& s = Strings(AIndex);
    const qsizetype p = s.indexOf(u'=');
    return p < 0 ? QString() : s.mid(p + 1);
}

int TStringList::IndexOfName(const QString& AName) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].S;
        const qsizetype p = s.indexOf(u'=');
        // A line without an equals sign has no name, so an empty AName does not match it; it does
        // match "=x".
        if (p >= 0 && CompareStrings(s.left(p), AName) == 0)
            return i;
    }
    return -1;
}

// A missing name and an empty value both give an empty string; IndexOfName tells them apart.
QString TStringList::Values(const QString& AName) const
{
    const int i = IndexOfName(AName);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& AName, const QString& AValue)
{
    const int i = IndexOfName(AName);
    // An empty value removes the first line of that name and does nothing when there is none.
    if (AValue.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = AName + u'=' + AValue;
    if (i < 0)
        Add(line);
    else
        FItems[size_t(i)].S = line;
}

QString TStringList::Text() const
{
    // The last entry gets its line break too; SetText does not make an extra empty entry of it.
    QString out;
    for (const Item& it : FItems) {
        out += it.S;
        out += QStringLiteral("\r\n");
    }
    return out;
}

void TStringList::SetText(const QString& AText)
{
    Clear();
    const int n = int(AText.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = AText[i];
        // CRLF, a lone CR and a lone LF each count as one break: "a\r\n\nb" gives "a", an empty
        // entry and "b".
        if (c == u'\r' || c == u'\n') {
            Add(AText.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && AText[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without a break still counts. After a closing break start equals n, and nothing
    // is added.
    if (start < n)
        Add(AText.mid(start));
}

QString TStringList::DelimitedText(QChar ADelimiter, QChar AQuote) const
{
    QStringList parts;
    for (const Item& it : FItems) {
        const QString& s = it.S;
        bool needQuote = s.isEmpty() ? false : false;
        for (QChar c : s)
            if (c == ADelimiter || c == AQuote || c.unicode() <= 32)
                needQuote = true;
        // Inner quotes are doubled before the outer pair goes on: with the double quote as AQuote,
        // a"b becomes "a""b", which SetDelimitedText reads back as a"b.
        if (needQuote) {
            QString q = s;
            q.replace(AQuote, QString(AQuote) + AQuote);
            parts << (AQuote + q + AQuote);
        } else {
            parts << s;
        }
    }
    return parts.join(ADelimiter);
}

QString TStringList::CommaText() const { return DelimitedText(u',', u'"'); }

// Without AStrictDelimiter, spaces and control characters separate as well: "a b,c" gives a, b and
// c. With it, the same text gives "a b" and c.
void TStringList::SetDelimitedText(const QString& AText, QChar ADelimiter, QChar AQuote,
                                   bool AStrictDelimiter)
{
    Clear();
    const int n = int(AText.size());
    int i = 0;
    auto isSep = [&](QChar c) { return c == ADelimiter || (!AStrictDelimiter && c.unicode() <= 32); };
    while (i < n && !AStrictDelimiter && AText[i].unicode() <= 32)
        ++i;
    while (i < n) {
        QString item;
        if (AText[i] == AQuote) {
            ++i;
            while (i < n) {
                if (AText[i] == AQuote) {
                    // Two quotes in a row stand for one and the item goes on; a single one closes
                    // it. If the closing quote is absent, the item runs to the end of the text.
                    if (i + 1 < n && AText[i + 1] == AQuote) {
                        item += AQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText[i++];
            }
            // Text between the closing quote and the next separator still joins the item: "a"b
            // gives ab.
            while (i < n && !isSep(AText[i]))
                item += AText[i++];
        } else {
            while (i < n && !isSep(AText[i]))
                item += AText[i++];
        }
        Add(item);
        // Skipping blanks before the delimiter makes "a , b" two entries; otherwise the comma
        // would start an empty one between them. A delimiter that is itself a blank, such as a
        // tab, is left for the next step.
        if (i < n && !AStrictDelimiter)
            while (i < n && AText[i].unicode() <= 32 && AText[i] != ADelimiter)
                ++i;
        if (i < n && AText[i] == ADelimiter) {
            ++i;
            // A delimiter as the last character stands for one more, empty entry: "a," gives "a"
            // and an empty string.
            if (i == n)
                Add(QString());
        }
        if (!AStrictDelimiter)
            while (i < n && AText[i].unicode() <= 32)
                ++i;
    }
}

void TStringList::SetCommaText(const QString& AText) { SetDelimitedText(AText, u',', u'"', false); }

QStringList TStringList::ToQStringList() const
{
    QStringList l;
    l.reserve(Count());
    for (const Item& it : FItems)
        l << it.S;
    return l;
}

void TStringList::LoadFromFile(const QString& AFileName)
{
    QFile f(AFileName);
    // Raises before the list is touched, so a file that cannot be opened leaves the old entries in
    // place.
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2")
                              .arg(AFileName, SysErrorText(f.errorString())));
    const QByteArray raw = f.readAll();
    QString text;
    // The byte order mark picks the decoding and is cut off, or it would end up in the first
    // entry. The UTF-16 length counts two-byte units, so an odd last byte is dropped.
    if (raw.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(raw.mid(3));
    else if (raw.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2),
                                  (raw.size() - 2) / 2);
    else
        text = RtlWin1252::ToUnicode(raw);
    const bool sorted = FSorted;
    SetText(text);
    if (sorted)
        Sort();
}

void TStringList::SaveToFile(const QString& AFileName) const
{
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                                .arg(AFileName, SysErrorText(f.errorString())));
    QString reason;
    // Save also commits, so no further call on f is needed, and reason carries the cause of a
    // failure into the exception.
    if (!RtlSaveFile::Save(f, RtlWin1252::FromUnicode(Text()), &reason))
        throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(AFileName, reason));
}
