/*
 * Takes SFTP reply bytes apart. A TPacketReader walks forward through a buffer, and its reads pass
 * through Need first, so a buffer that ends early leads to Bad, which throws ESFTPError.
 * ParseReply splits a packet into type, id and body; the other parsers take such a body, except
 * ParseVersionOffersLimits, which reads the packet from its type byte.
 */
#include "QLib/QLib4/Tools/QLib4SFTPReply.h"

#include <algorithm>

namespace QLib4SFTPClient {
namespace Reply {

void Bad() { throw ESFTPError(QStringLiteral("Ungültige Antwort des SFTP-Servers.")); }

void TPacketReader::Need(int64_t n)
{
    // The length is compared with what is left, not added to FPos, so the sum cannot overflow; as
    // int64_t a 32-bit length stays positive.
    if (n < 0 || n > Left())
        Bad();
}

uint8_t TPacketReader::U8()
{
    Need(1);
    return uint8_t(FData.at(qsizetype(FPos++)));
}

uint32_t TPacketReader::U32()
{
    Need(4);
    const auto* p = reinterpret_cast<const uint8_t*>(FData.constData() + FPos);
    FPos += 4;
    // The highest byte comes first: 00 00 01 02 gives 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint64_t TPacketReader::U64()
{
    // Read in a statement of its own, since both calls move FPos and C++ does not fix the order of
    // the operands of |.
    const uint64_t hi = U32();
    return (hi << 32) | U32();
}

QByteArray TPacketReader::Str()
{
    const uint32_t len = U32();
    Need(int64_t(len));
    QByteArray s = FData.mid(qsizetype(FPos), qsizetype(len));
    FPos += len;
    return s;
}

TQLSFTPFileAttributes TPacketReader::Attrs()
{
    TQLSFTPFileAttributes a;
    const uint32_t flags = U32();
    if (flags & ATTR_SIZE) {
        a.HasSize = true;
        a.Size = int64_t(U64());
    }
    if (flags & ATTR_UIDGID) {
        // Both ids are dropped but must be consumed, or the permissions would be read from their
        // bytes.
        U32();
        U32();
    }
    if (flags & ATTR_PERMISSIONS) {
        a.HasPermissions = true;
        a.Permissions = U32();
    }
    if (flags & ATTR_ACMODTIME) {
        a.HasTimes = true;
        a.AccessTime = U32();
        a.ModifyTime = U32();
    }
    if (flags & ATTR_EXTENDED) {
        const uint32_t n = U32();
        // Each extension needs at least two length fields.
        if (n > uint32_t(Left() / 8))
            Bad();
        // The pairs are skipped so that the next entry in ParseNames starts at the right byte.
        for (uint32_t i = 0; i < n; ++i) {
            Str();
            Str();
        }
    }
    return a;
}

TReply ParseReply(const QByteArray& APacket)
{
    // One type byte and four id bytes; exactly five give an empty Body.
    if (APacket.size() < 5)
        Bad();
    TReply r;
    TPacketReader rd(APacket);
    r.Type = rd.U8();
    r.Id = rd.U32();
    r.Body = APacket.mid(5);
    return r;
}

TStatus ParseStatus(const QByteArray& ABody)
{
    TPacketReader r(ABody);
    TStatus s;
    s.Code = r.U32();
    // A status may end after its code; Message then stays empty.
    if (r.Left() >= 4)
        s.Message = QString::fromUtf8(r.Str());
    return s;
}

QString StatusText(const TStatus& AStatus)
{
    switch (AStatus.Code) {
    case FX_EOF:
        return QStringLiteral("Dateiende");
    case FX_NO_SUCH_FILE:
        return QStringLiteral("Datei oder Verzeichnis nicht vorhanden");
    case FX_PERMISSION_DENIED:
        return QStringLiteral("Zugriff verweigert");
    default:
        return AStatus.Message.isEmpty() ? QStringLiteral("Fehler %1").arg(AStatus.Code)
                                         : AStatus.Message;
    }
}

QByteArray ParseHandle(const QByteArray& ABody)
{
    TPacketReader rd(ABody);
    QByteArray h = rd.Str();
    if (h.isEmpty())
        Bad();
    return h;
}

QByteArray ParseData(const QByteArray& ABody)
{
    TPacketReader rd(ABody);
    return rd.Str();
}

TQLSFTPFileAttributes ParseAttrs(const QByteArray& ABody)
{
    TPacketReader rd(ABody);
    return rd.Attrs();
}

std::vector<TNameEntry> ParseNames(const QByteArray& ABody)
{
    TPacketReader rd(ABody);
    const uint32_t count = rd.U32();
    // Every entry has at least two strings and the attribute flags.
    if (count > uint32_t(rd.Left() / 12))
        Bad();
    std::vector<TNameEntry> out;
    // The check above bounds this: 30 bytes left allow two entries.
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TNameEntry e;
        e.Name = QString::fromUtf8(rd.Str());
        e.LongName = rd.Str();
        e.Attributes = rd.Attrs();
        out.push_back(std::move(e));
    }
    return out;
}

bool ParseVersionOffersLimits(const QByteArray& APacket)
{
    TPacketReader rd(APacket);
    rd.U8();
    rd.U32();
    bool limits = false;
    while (rd.Left() > 0) {
        const QByteArray name = rd.Str();
        rd.Str();
        // The loop runs on after a match, so a broken later pair still fails.
        limits = limits || name == "limits@openssh.com";
    }
    return limits;
}

int64_t ParseLimitsMaxWrite(const QByteArray& ABody, int64_t AStep, int64_t AMaxPacket)
{
    TPacketReader lr(ABody);
    lr.U64();   // packet length
    lr.U64();   // read length
    const uint64_t write = lr.U64();
    // std::clamp needs low <= high, hence the max. With a step of 32768 and a packet limit of
    // 262144, 0 becomes 32768 and 1000000 becomes 262144.
    return int64_t(std::clamp<uint64_t>(write, uint64_t(AStep), uint64_t(std::max(AStep, AMaxPacket))));
}

}   // namespace Reply
}   // namespace QLib4SFTPClient
