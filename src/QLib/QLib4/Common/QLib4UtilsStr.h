#pragma once
// Text helpers of the generation-4 library: splitting, number padding,
// the natural order of file names, date texts and a shared string list.
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlStringList.h"
#include <QString>
#include <memory>

class TQLStringList;
// The shared string list the folder listings hand out; it lives as long as
// anyone holds it.
using IQLStrings = std::shared_ptr<TQLStringList>;

class TQLStringList : public TStringList {
public:
    TQLStringList() = default;
    static IQLStrings Create() { return std::make_shared<TQLStringList>(); }
    TStringList& StringList() { return *this; }
    const TStringList& StringList() const { return *this; }
    void Append(const QString& AText) { Add(AText); }
    // Adds every entry of AStrings, texts with their objects, at the end.
    void Append(const IQLStrings& AStrings);
};

namespace QLib4UtilsStr {
// The part before the first AChar; AText keeps the part after it. Without
// AChar the whole text is returned and AText becomes empty.
QString SplitFirst(QString& AText, QChar AChar);
// The part after the last AChar; AText keeps the part before it.
QString SplitLast(QString& AText, QChar AChar);
// Every run of digits written with at least AWidth digits ("Bild 7" with 3
// gives "Bild 007"). A run too large for 32 bits stays as it is.
QString ZeroPadNumbers(const QString& AText, int AWidth);

// The key by which file names sort naturally: the bare name with every
// digit run shorter than nine padded to nine digits.
QString NaturalSortKey(const QString& AFileName);
// Compare function for TStringList::CustomSort: natural order of the bare
// file names, compared by the user's locale with regard to case.
int CompareNaturalFileNames(const TStringList& AList, int AIndex1, int AIndex2);

QString DateToText(TDateTime AValue);          // "dd.mm.yyyy", empty for 0
QString GetDateText();                         // today
QString DateTimeToText(TDateTime AValue);      // "dd.mm.yyyy hh:nn:ss", empty for 0
TDateTime TextToDateTime(const QString& AText);   // raises EConvertError
QString DateToISOText(TDateTime AValue);       // "yyyy-mm-dd", also for 0
QString DateTimeToISOText(TDateTime AValue);   // "yyyy-mm-ddThh:nn:ss", empty for 0
QString GetISODateTimeText();                  // now

// The folder above AFolder, without a trailing '/'; the root "/" for a
// folder right below it, empty when there is none ("Daten", "/").
QString ExtractParentFolder(const QString& AFolder);
}
