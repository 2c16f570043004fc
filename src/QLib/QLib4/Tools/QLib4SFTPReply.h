#pragma once
// The server's side of SFTP version 3 (draft-ietf-secsh-filexfer-02): the
// bodies of its replies taken apart. Whatever the bytes, each reader
// returns what the reply says or fails with ESFTPError; no length that the
// server sends is trusted beyond the bytes that came.
#include "QLib/QLib4/Tools/QLib4SFTPClient.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace QLib4SFTPClient {
namespace Reply {

enum : uint8_t {
    FXP_INIT = 1, FXP_VERSION = 2, FXP_OPEN = 3, FXP_CLOSE = 4, FXP_READ = 5, FXP_WRITE = 6,
    FXP_LSTAT = 7, FXP_FSTAT = 8, FXP_SETSTAT = 9, FXP_FSETSTAT = 10, FXP_OPENDIR = 11,
    FXP_READDIR = 12, FXP_REMOVE = 13, FXP_MKDIR = 14, FXP_RMDIR = 15, FXP_REALPATH = 16,
    FXP_STAT = 17, FXP_RENAME = 18,
    FXP_STATUS = 101, FXP_HANDLE = 102, FXP_DATA = 103, FXP_NAME = 104, FXP_ATTRS = 105,
    FXP_EXTENDED = 200, FXP_EXTENDED_REPLY = 201,
};
enum : uint32_t { FX_OK = 0, FX_EOF = 1, FX_NO_SUCH_FILE = 2, FX_PERMISSION_DENIED = 3 };
enum : uint32_t {
    ATTR_SIZE = 0x01, ATTR_UIDGID = 0x02, ATTR_PERMISSIONS = 0x04, ATTR_ACMODTIME = 0x08,
    ATTR_EXTENDED = 0x80000000u,
};

// Reads the fields of one reply; every length is checked against what is
// left. Holds a reference: the data must outlive the reader.
class TPacketReader {
public:
    explicit TPacketReader(const QByteArray& AData) : FData(AData) {}
    uint8_t U8();
    uint32_t U32();
    uint64_t U64();
    QByteArray Str();
    TQLSFTPFileAttributes Attrs();
    int64_t Left() const { return FData.size() - FPos; }

private:
    void Need(int64_t n);
    const QByteArray& FData;
    int64_t FPos = 0;
};

// A whole packet (type, id, body) as the channel delivered it.
struct TReply {
    uint8_t Type = 0;
    uint32_t Id = 0;
    QByteArray Body;   // after type and id
};

struct TStatus {
    uint32_t Code = 0;
    QString Message;
};

struct TNameEntry {
    QString Name;
    QByteArray LongName;
    TQLSFTPFileAttributes Attributes;
};

// The packet without its length field: at least type and id.
TReply ParseReply(const QByteArray& APacket);
TStatus ParseStatus(const QByteArray& ABody);
// The status in words, for messages.
QString StatusText(const TStatus& AStatus);
// The handle of an OPEN or OPENDIR; never empty.
QByteArray ParseHandle(const QByteArray& ABody);
QByteArray ParseData(const QByteArray& ABody);
TQLSFTPFileAttributes ParseAttrs(const QByteArray& ABody);
std::vector<TNameEntry> ParseNames(const QByteArray& ABody);
// The VERSION packet (type byte first, no id): whether the server offers
// the "limits@openssh.com" extension.
bool ParseVersionOffersLimits(const QByteArray& APacket);
// The largest write of a "limits@openssh.com" reply, kept between one step
// and what our own packets may carry.
int64_t ParseLimitsMaxWrite(const QByteArray& ABody, int64_t AStep, int64_t AMaxPacket);

[[noreturn]] void Bad();

}   // namespace Reply
}   // namespace QLib4SFTPClient
