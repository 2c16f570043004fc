// libFuzzer target of what an SFTP server answers, the first byte picking
// the reader: whatever a hostile server sends, each reader returns what
// the reply says or fails with ESFTPError, reading no byte beyond the reply
// and trusting no count it carries.
#include "QLib/QLib4/Tools/QLib4SFTPReply.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace QLib4SFTPClient;
using namespace QLib4SFTPClient::Reply;

namespace {

// rdCount is the modulus for the selector byte, so a new reader goes in front of it, gets a case
// in the switch and a seed. Adding one in the middle changes which reader a saved input reaches.
enum TReader : uint8_t { rdReply, rdStatus, rdHandle, rdData, rdAttrs, rdNames, rdVersion, rdLimits, rdCount };

// Builds replies in wire form for the seeds. The setters return the object so that calls chain,
// and Tagged ends the chain by putting the selector byte in front.
class TBody {
public:
    TBody& U8(uint8_t v)
    {
        FData.append(char(v));
        return *this;
    }
    // Numbers go out with the high byte first: 7 becomes 00 00 00 07.
    TBody& U32(uint32_t v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        FData.append(b, 4);
        return *this;
    }
    TBody& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    // A string is its byte count and then its bytes: "en" becomes 00 00 00 02 65 6e.
    TBody& Str(const QByteArray& s)
    {
        U32(uint32_t(s.size()));
        FData.append(s);
        return *this;
    }
    // Size, owner, permissions, times and one extension: every field there is.
    TBody& FullAttrs(uint32_t APermissions)
    {
        // The flag word tells the reader which fields follow, so flags and fields have to be
        // changed together.
        U32(ATTR_SIZE | ATTR_UIDGID | ATTR_PERMISSIONS | ATTR_ACMODTIME | ATTR_EXTENDED);
        U64(3145745).U32(1000).U32(1000).U32(APermissions).U32(1765000000).U32(1765000001);
        return U32(1).Str("x@example.org").Str("1");
    }
    QByteArray Tagged(TReader ATag) const { return QByteArray(1, char(ATag)) + FData; }

private:
    QByteArray FData;
};

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    std::vector<QByteArray> Seeds;
    Seeds.push_back(TBody().U8(FXP_STATUS).U32(7).U32(FX_OK).Str("Success").Str("en").Tagged(rdReply));
    Seeds.push_back(TBody().U32(FX_NO_SUCH_FILE).Str("No such file").Str("en").Tagged(rdStatus));
    // A status that ends after its code, without message and language.
    Seeds.push_back(TBody().U32(4).Tagged(rdStatus));
    Seeds.push_back(TBody().Str(QByteArray("\x00\x00\x00\x01", 4)).Tagged(rdHandle));
    Seeds.push_back(TBody().Str(QByteArray(300, 'z')).Tagged(rdData));
    Seeds.push_back(TBody().FullAttrs(0100644).Tagged(rdAttrs));
    Seeds.push_back(TBody().U32(ATTR_SIZE).U64(0).Tagged(rdAttrs));
    // Three entries with different attribute sets: permissions only, every field, and none at all.
    Seeds.push_back(TBody()
                        .U32(3)
                        .Str(".")
                        .Str("drwxr-xr-x    2 foto     foto         4096 Dec 17 02:00 .")
                        .U32(ATTR_PERMISSIONS)
                        .U32(040755)
                        .Str("2026-12-0042_001.zip")
                        .Str("-rw-r--r--    1 foto     foto      3145745 Dec 17 02:00 2026-12-0042_001.zip")
                        .FullAttrs(0100644)
                        .Str("Bilder")
                        .Str("drwxr-xr-x    2 foto     foto         4096 Dec 17 02:00 Bilder")
                        .U32(0)
                        .Tagged(rdNames));
    Seeds.push_back(TBody()
                        .U8(FXP_VERSION)
                        .U32(3)
                        .Str("posix-rename@openssh.com")
                        .Str("1")
                        .Str("limits@openssh.com")
                        .Str("1")
                        .Tagged(rdVersion));
    Seeds.push_back(TBody().U64(262144).U64(261120).U64(261120).U64(0).Tagged(rdLimits));
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize < 1)
        return 0;
    const QByteArray Body(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    try {
        // The remainder maps every byte to a reader; with eight readers, 9 picks rdStatus.
        switch (TReader(AData[0] % rdCount)) {
        case rdReply: {
            const TReply R = ParseReply(Body);
            // The type byte and the four-byte request number are taken off, so the 26 bytes of the
            // first seed must leave 21.
            if (R.Body.size() != Body.size() - 5)
                std::abort();
            break;
        }
        case rdStatus:
            (void)StatusText(ParseStatus(Body));
            break;
        case rdHandle:
            // An empty handle has to be refused with ESFTPError, not returned.
            if (ParseHandle(Body).isEmpty())
                std::abort();
            break;
        case rdData:
            if (ParseData(Body).size() > Body.size())
                std::abort();
            break;
        case rdAttrs:
            (void)ParseAttrs(Body).IsFolder();
            break;
        case rdNames:
            // Each entry takes at least twelve bytes of the reply.
            if (qsizetype(ParseNames(Body).size()) * 12 > Body.size())
                std::abort();
            break;
        case rdVersion:
            (void)ParseVersionOffersLimits(Body);
            break;
        case rdLimits: {
            // Whatever limit the reply states, the result must stay within the two bounds passed
            // in, 32768 to 1047552.
            const int64_t Max = ParseLimitsMaxWrite(Body, 32768, 1024 * 1024 - 1024);
            if (Max < 32768 || Max > 1024 * 1024 - 1024)
                std::abort();
            break;
        }
        // The remainder cannot give this value; the case only completes the switch.
        case rdCount:
            break;
        }
    } catch (const ESFTPError&) {
    }
    // ESFTPError is a proper answer to a bad reply. Any other exception leaves this function and
    // ends the run as a finding.
    return 0;
}
