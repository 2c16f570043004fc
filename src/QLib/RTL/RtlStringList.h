#pragma once
// Delphi's TStringList: strings with an attached pointer each, optionally
// sorted (without regard to case unless CaseSensitive), with a duplicates rule.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;
    TStringList(const QStringList& AStrings);
    virtual ~TStringList() = default;

    int Count() const { return int(FItems.size()); }
    const QString& Strings(int AIndex) const;
    void SetStrings(int AIndex, const QString& AValue);
    const QString& operator[](int AIndex) const { return Strings(AIndex); }
    void* Objects(int AIndex) const;
    void SetObjects(int AIndex, void* AObject);

    int Add(const QString& AText);                 // raises EListError on dupError
    int AddObject(const QString& AText, void* AObject);
    void Insert(int AIndex, const QString& AText); // not on a sorted list
    void InsertObject(int AIndex, const QString& AText, void* AObject);
    void Delete(int AIndex);
    void Clear();
    void Exchange(int A, int B);
    void Move(int ACurIndex, int ANewIndex);
    void AddStrings(const TStringList& AOther);
    void Assign(const TStringList& AOther);

    int IndexOf(const QString& AText) const;
    int IndexOfObject(void* AObject) const;
    // On a sorted list: true when found; AIndex is the place it is or belongs.
    bool Find(const QString& AText, int& AIndex) const;

    bool Sorted() const { return FSorted; }
    void SetSorted(bool AValue);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue);
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& ACompare);

    // Name=Value pairs.
    QString Names(int AIndex) const;
    QString ValueFromIndex(int AIndex) const;
    QString Values(const QString& AName) const;
    void SetValues(const QString& AName, const QString& AValue);
    int IndexOfName(const QString& AName) const;

    // Lines joined by CR LF, as the text of a Windows list always was.
    QString Text() const;
    void SetText(const QString& AText);
    QString CommaText() const;
    void SetCommaText(const QString& AText);
    QString DelimitedText(QChar ADelimiter = u',', QChar AQuote = u'"') const;
    void SetDelimitedText(const QString& AText, QChar ADelimiter = u',', QChar AQuote = u'"',
                          bool AStrictDelimiter = false);

    QStringList ToQStringList() const;
    // Files are Windows-1252 unless they start with a UTF-8 or UTF-16LE mark.
    void LoadFromFile(const QString& AFileName);
    void SaveToFile(const QString& AFileName) const;   // Windows-1252, CR LF, replaced atomically

    int CompareStrings(const QString& A, const QString& B) const;

private:
    struct Item {
        QString S;
        void* O = nullptr;
    };
    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    void CheckIndex(int AIndex) const;
};
