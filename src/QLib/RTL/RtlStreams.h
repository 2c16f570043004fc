#pragma once
// The stream family every reader and writer of the program works on.
// Positions and sizes are 64-bit throughout.
#include "QLib/RTL/RtlExceptions.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream();
    // Read/Write move up to ACount bytes and return how many moved.
    virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
    virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
    virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t ANewSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t APos) { Seek(APos, TSeekOrigin::soBeginning); }
    int64_t Remaining() { return Size() - Position(); }

    // Raise EReadError / EWriteError when not every byte moved.
    void ReadBuffer(void* ABuffer, int64_t ACount);
    void WriteBuffer(const void* ABuffer, int64_t ACount);
    QByteArray ReadBytes(int64_t ACount);   // checked against Remaining() first
    void WriteBytes(const QByteArray& ABytes) { WriteBuffer(ABytes.constData(), ABytes.size()); }

    template <typename T> T ReadValue() { T v{}; ReadBuffer(&v, sizeof(T)); return v; }
    template <typename T> void WriteValue(const T& v) { WriteBuffer(&v, sizeof(T)); }

    // Delphi's CopyFrom: ACount 0 copies the whole source from its start.
    int64_t CopyFrom(TStream* ASource, int64_t ACount);
};

class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    int64_t Size() override { return FData.size(); }
    const char* Memory() const { return FData.constData(); }
    const QByteArray& Bytes() const { return FData; }
    void SaveToStream(TStream* AStream);
    void SaveToFile(const QString& AFileName);

protected:
    QByteArray FData;
    int64_t FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(const QByteArray& AData) { FData = AData; }
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    void SetSize(int64_t ANewSize) override;
    void Clear();
    char* Memory() { return FData.data(); }
    void LoadFromStream(TStream* AStream);
    void LoadFromFile(const QString& AFileName);
    QByteArray& Data() { return FData; }
};

// A read-only view over bytes the caller keeps alive.
class TBytesReadStream : public TStream {
public:
    TBytesReadStream(const char* AData, int64_t ASize) : FData(AData), FSize(ASize) {}
    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void*, int64_t) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t) override;

private:
    const char* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

// Open modes as Delphi numbered them; share flags have no meaning here.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
public:
    // Raises EFOpenError (or EFCreateError for fmCreate) with the German text.
    TFileStream(const QString& AFileName, uint16_t AMode);
    ~TFileStream() override;
    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    int64_t Size() override;
    void SetSize(int64_t ANewSize) override;   // can cut the file
    const QString& FileName() const { return FFileName; }
    // Writes the buffer to the file; false when this or any write before it
    // failed (the bytes are lost then, and every later write fails too).
    bool WriteOut();
    bool Flush();   // WriteOut, then to the disk, not just the OS cache (fsync)
    QFile& File() { return FFile; }

private:
    QString FFileName;
    QFile FFile;
    // Writes gather here: the object streams write in small pieces, and a
    // system call for each costs most on the slow disks.
    QByteArray FWriteBuffer;
    bool FWriteFailed = false;
};
