/*
 * Gives memory, borrowed bytes and files one interface for reading, writing and seeking. The base
 * class builds checked transfers, copying and a default size query on the Read, Write and Seek of
 * the concrete stream, and turns a short transfer into an exception. The memory streams keep a
 * position beside their bytes, and it may stand beyond the end. The file stream gathers small
 * writes in a buffer, which reads, size queries and moving seeks write out first. Once such a
 * write has failed, it takes no more bytes.
 */
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlSysError.h"
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <unistd.h>

TStream::~TStream() = default;

// Measures by seeking to the end and then back to where the stream stood, so the stream must be
// seekable.
int64_t TStream::Size()
{
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// A count of zero succeeds without calling Read, and a negative one raises. After a short read the
// bytes that did move stay consumed.
void TStream::ReadBuffer(void* ABuffer, int64_t ACount)
{
    if (ACount < 0 || (ACount > 0 && Read(ABuffer, ACount) != ACount))
        throw EReadError(QStringLiteral("Stream-Lesefehler"));
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount)
{
    if (ACount < 0 || (ACount > 0 && Write(ABuffer, ACount) != ACount))
        throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
}

QByteArray TStream::ReadBytes(int64_t ACount)
{
    // Checked before the allocation, so a wrong length taken from a file cannot ask for a huge
    // block: with 10 bytes left, a request for 11 raises and moves nothing.
    if (ACount < 0 || ACount > Remaining())
        throw EReadError(QStringLiteral("Stream-Lesefehler"));
    QByteArray b(qsizetype(ACount), Qt::Uninitialized);
    ReadBuffer(b.data(), ACount);
    return b;
}

int64_t TStream::CopyFrom(TStream* ASource, int64_t ACount)
{
    if (ACount == 0) {
        ASource->SetPosition(0);
        ACount = ASource->Size();
    }
    const int64_t result = ACount;
    // The buffer holds 1 MiB at most: 2.5 MiB goes over as 1, 1 and 0.5. If the source ends early,
    // ReadBuffer raises with the earlier blocks already written.
    constexpr int64_t kChunk = 1 << 20;
    QByteArray buf(qsizetype(std::min(ACount, kChunk)), Qt::Uninitialized);
    while (ACount > 0) {
        const int64_t n = std::min(ACount, kChunk);
        ASource->ReadBuffer(buf.data(), n);
        WriteBuffer(buf.constData(), n);
        ACount -= n;
    }
    return result;
}

// ---- memory streams ----------------------------------------------------

int64_t TCustomMemoryStream::Read(void* ABuffer, int64_t ACount)
{
    if (ACount <= 0 || FPosition >= FData.size())
        return 0;
    const int64_t n = std::min<int64_t>(ACount, FData.size() - FPosition);
    std::memcpy(ABuffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// A target before the start becomes 0, while one past the end is kept and Read gives 0 there. With
// 10 bytes, offset -3 from soEnd gives 7 and -12 gives 0.
int64_t TCustomMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin)
{
    switch (AOrigin) {
    case TSeekOrigin::soBeginning: FPosition = AOffset; break;
    case TSeekOrigin::soCurrent: FPosition += AOffset; break;
    case TSeekOrigin::soEnd: FPosition = FData.size() + AOffset; break;
    }
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* AStream)
{
    AStream->WriteBuffer(FData.constData(), FData.size());
}

void TCustomMemoryStream::SaveToFile(const QString& AFileName)
{
    TFileStream f(AFileName, fmCreate);
    SaveToStream(&f);
    if (!f.WriteOut())
        throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount)
{
    if (ACount <= 0)
        return 0;
    // Only a write that passes the end grows the data. With 10 bytes, writing 4 at position 8
    // gives size 12; writing 4 at position 15 gives 19, with bytes 10 to 14 zeroed.
    const int64_t end = FPosition + ACount;
    if (end > FData.size()) {
        const int64_t old = FData.size();
        FData.resize(qsizetype(end));
        // A write behind the end leaves a gap: it reads as zeros, never as
        // whatever the allocator left there.
        if (FPosition > old)
            std::memset(FData.data() + old, 0, size_t(FPosition - old));
    }
    std::memcpy(FData.data() + FPosition, ABuffer, size_t(ACount));
    FPosition = end;
    return ACount;
}

// New bytes read as zeros, a negative size counts as 0, and a position beyond the new end is
// pulled back to it.
void TMemoryStream::SetSize(int64_t ANewSize)
{
    const int64_t old = FData.size();
    FData.resize(qsizetype(std::max<int64_t>(0, ANewSize)));
    if (FData.size() > old)
        std::memset(FData.data() + old, 0, size_t(FData.size() - old));
    if (FPosition > FData.size())
        FPosition = FData.size();
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* AStream)
{
    // Takes the whole source wherever it stood and leaves it at its end; this stream goes back to
    // 0, ready for reading.
    AStream->SetPosition(0);
    const int64_t n = AStream->Size();
    FData.resize(qsizetype(n));
    AStream->ReadBuffer(FData.data(), n);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const QString& AFileName)
{
    TFileStream f(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

// ---- read-only byte view -----------------------------------------------

int64_t TBytesReadStream::Read(void* ABuffer, int64_t ACount)
{
    if (ACount <= 0 || FPosition >= FSize)
        return 0;
    const int64_t n = std::min(ACount, FSize - FPosition);
    std::memcpy(ABuffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// The view does not own its bytes, so writing raises at once instead of reporting 0 bytes moved.
int64_t TBytesReadStream::Write(const void*, int64_t)
{
    throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
}

int64_t TBytesReadStream::Seek(int64_t AOffset, TSeekOrigin AOrigin)
{
    switch (AOrigin) {
    case TSeekOrigin::soBeginning: FPosition = AOffset; break;
    case TSeekOrigin::soCurrent: FPosition += AOffset; break;
    case TSeekOrigin::soEnd: FPosition = FSize + AOffset; break;
    }
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

void TBytesReadStream::SetSize(int64_t)
{
    throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
}

// ---- file stream -------------------------------------------------------

namespace {
constexpr qsizetype WriteBufferSize = 64 * 1024;
}

TFileStream::TFileStream(const QString& AFileName, uint16_t AMode) : FFileName(AFileName), FFile(AFileName)
{
    // A stream that writes does not use QFile's buffer: it reports a write
    // as done before it reached the file, and when writing it out fails
    // later, the bytes are lost while the next writes succeed. The stream's
    // own buffer remembers such a failure (WriteOut).
    if ((AMode & 0xFF00) == fmCreate) {
        // This mode is tested before the access bits because fmCreate has both of them clear and
        // would otherwise open read-only.
        if (!FFile.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                                    .arg(AFileName, SysErrorText(FFile.errorString())));
        return;
    }
    QIODevice::OpenMode mode;
    // The two lowest bits choose the access and the share flags fall away: 0x0022 opens
    // read-write.
    switch (AMode & 0x3) {
    // Qt empties a file opened write-only; a write open here keeps the
    // content, so it opens read-write.
    case fmOpenWrite: mode = QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered; break;
    case fmOpenReadWrite: mode = QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered; break;
    default: mode = QIODevice::ReadOnly; break;
    }
    // QFile would happily open a folder for reading; a folder is no file.
    if (QFileInfo(AFileName).isDir() || !FFile.open(mode))
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2")
                              .arg(AFileName, SysErrorText(FFile.errorString())));
}

TFileStream::~TFileStream()
{
    // Too late to tell anyone: a writer that must know calls WriteOut.
    WriteOut();
}

bool TFileStream::WriteOut()
{
    if (!FWriteBuffer.isEmpty()) {
        if (!FWriteFailed && FFile.write(FWriteBuffer) != FWriteBuffer.size())
            FWriteFailed = true;
        // Emptied after a failure too, so that Seek does not count bytes that never reached the
        // file. FWriteFailed is not reset anywhere, so one failure marks the stream for good.
        FWriteBuffer.clear();
    }
    return !FWriteFailed;
}

int64_t TFileStream::Read(void* ABuffer, int64_t ACount)
{
    // Gathered bytes go out first, so that the file's position is the stream's and the read sees
    // them. A failed write-out and a read error both come back as 0, which ReadBuffer turns into
    // EReadError.
    if (ACount <= 0 || !WriteOut())
        return 0;
    const qint64 n = FFile.read(static_cast<char*>(ABuffer), ACount);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* ABuffer, int64_t ACount)
{
    // A stream opened for reading takes no byte: gathered, the bytes would
    // be lost only at the write-out, and the reads after it with them.
    if (ACount <= 0 || FWriteFailed || !FFile.isWritable())
        return 0;
    if (FWriteBuffer.size() + ACount > WriteBufferSize && !WriteOut())
        return 0;
    // A piece this large goes straight to the file. The order holds because the buffer is empty by
    // now: even 1 gathered byte plus 65,536 new ones passes the limit above and forces a
    // write-out.
    if (ACount >= WriteBufferSize) {
        const qint64 n = FFile.write(static_cast<const char*>(ABuffer), ACount);
        if (n != ACount)
            FWriteFailed = true;
        return n < 0 ? 0 : n;
    }
    if (FWriteBuffer.capacity() < WriteBufferSize)
        FWriteBuffer.reserve(WriteBufferSize);
    FWriteBuffer.append(static_cast<const char*>(ABuffer), qsizetype(ACount));
    return ACount;
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin)
{
    // Asking for the position is frequent and moves nothing.
    if (AOrigin == TSeekOrigin::soCurrent && AOffset == 0)
        return FFile.pos() + FWriteBuffer.size();
    // A failed write-out shows at the next write or WriteOut.
    WriteOut();
    int64_t target = AOffset;
    if (AOrigin == TSeekOrigin::soCurrent)
        target = FFile.pos() + AOffset;
    else if (AOrigin == TSeekOrigin::soEnd)
        target = FFile.size() + AOffset;
    if (target < 0)
        target = 0;
    FFile.seek(target);
    return FFile.pos();
}

int64_t TFileStream::Size()
{
    WriteOut();
    return FFile.size();
}

void TFileStream::SetSize(int64_t ANewSize)
{
    if (!WriteOut())
        throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
    // Taken after the write-out, so it includes the gathered bytes. It survives the resize unless
    // the file is cut below it: at 500, a cut to 300 leaves the stream at 300.
    const int64_t pos = FFile.pos();
    if (!FFile.resize(ANewSize))
        throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
    FFile.seek(std::min(pos, ANewSize));
}

bool TFileStream::Flush()
{
    // Each step runs only when the one before it worked, so true means that all three did.
    return WriteOut() && FFile.flush() && ::fsync(FFile.handle()) == 0;
}
