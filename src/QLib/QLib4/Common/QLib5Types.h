#pragma once
// Small value types of the generation-5 library: versions (shared by the
// whole library and the application base), the application
// header that a generation-5 stream carries, and a plain growable array.
#include <QByteArray>
#include <QString>
#include <QUuid>
#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

enum TVersionTyp : int { vtMajor = 0, vtMinor = 1, vtRevision = 2, vtBuild = 3 };

struct TVersion {
    std::array<uint16_t, 4> V{};
    // Indexed by TVersionTyp (or its number).
    uint16_t& operator[](int AIndex) { return V[size_t(AIndex)]; }
    uint16_t operator[](int AIndex) const { return V[size_t(AIndex)]; }
    auto begin() const { return V.begin(); }
    auto end() const { return V.end(); }
    bool operator==(const TVersion&) const = default;
};

// The header an application puts in front of its data: who wrote it, which
// version, which instance and how often it was saved. Its stored form is
// exactly 118 bytes (see ToBytes).
struct TQLApplHeader {
    static constexpr int IdentChars = 33;   // 32 characters and the terminator
    static constexpr int StoredSize = 118;

    std::array<char16_t, IdentChars> Ident{};
    TVersion Version;
    TVersion LinkVer;
    QUuid Instance;
    uint32_t Revision = 0;
    double Created = 0;   // TDateTime
    double Stored = 0;    // TDateTime

    void Clear() { *this = TQLApplHeader(); }
    void Init(const QString& AIdent);
    void IncRev() { ++Revision; }
    QString IdentText() const;
    void SetIdent(const QString& AIdent);

    // Little-endian stored form; the GUID in the Windows byte layout
    // (first three groups little-endian, the last eight bytes as they stand).
    QByteArray ToBytes() const;
    static TQLApplHeader FromBytes(const QByteArray& ABytes);   // ABytes must hold 118 bytes
    bool operator==(const TQLApplHeader& o) const;
};

// The GUID byte layout of Windows (and of the stream): Data1..Data3 little-endian.
QByteArray GuidToBytesLE(const QUuid& AGuid);
QUuid GuidFromBytesLE(const char* AData);

template <typename T>
struct TQLArray {
    std::vector<T> FList;

    T& operator[](int AIndex) { return FList[size_t(AIndex)]; }
    const T& operator[](int AIndex) const { return FList[size_t(AIndex)]; }
    int Count() const { return int(FList.size()); }
    void Add(const T& AItem) { FList.push_back(AItem); }
    void AddIfNotExist(const T& AItem)
    {
        if (IndexOf(AItem) < 0)
            Add(AItem);
    }
    void Insert(int AIndex, const T& AItem) { FList.insert(FList.begin() + AIndex, AItem); }
    void Delete(int AIndex) { FList.erase(FList.begin() + AIndex); }
    void Exchange(int AIndex1, int AIndex2)
    {
        if (AIndex1 == AIndex2)
            return;
        assert(AIndex1 >= 0 && AIndex1 < Count() && AIndex2 >= 0 && AIndex2 < Count());
        std::swap(FList[size_t(AIndex1)], FList[size_t(AIndex2)]);
    }
    void Clear() { FList.clear(); }
    int IndexOf(const T& AValue) const
    {
        for (int i = Count() - 1; i >= 0; --i)
            if (FList[size_t(i)] == AValue)
                return i;
        return -1;
    }
};
