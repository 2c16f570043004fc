/*
 * Converts the application header to a fixed block of little-endian bytes and back, independent of
 * the byte order of the host. Fields pass one by one through small put and get helpers at literal
 * offsets, so padding in the struct never reaches the stream. ToBytes and FromBytes must use the
 * same offsets, and equality relies on ToBytes as well.
 */
#include "QLib/QLib4/Common/QLib5Types.h"

#include "QLib/RTL/RtlDateTime.h"

#include <QtEndian>
#include <cstring>

namespace {
void PutU16(QByteArray& b, int at, uint16_t v) { qToLittleEndian(v, b.data() + at); }
void PutU32(QByteArray& b, int at, uint32_t v) { qToLittleEndian(v, b.data() + at); }
void PutF64(QByteArray& b, int at, double v)
{
    // The bit pattern is moved into an integer so that the byte order can be changed without
    // touching the number.
    uint64_t u;
    std::memcpy(&u, &v, 8);
    qToLittleEndian(u, b.data() + at);
}
uint16_t GetU16(const char* p) { return qFromLittleEndian<uint16_t>(p); }
uint32_t GetU32(const char* p) { return qFromLittleEndian<uint32_t>(p); }
double GetF64(const char* p)
{
    uint64_t u = qFromLittleEndian<uint64_t>(p);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}
}

QByteArray GuidToBytesLE(const QUuid& AGuid)
{
    QByteArray b(16, '\0');
    PutU32(b, 0, AGuid.data1);
    PutU16(b, 4, AGuid.data2);
    PutU16(b, 6, AGuid.data3);
    std::memcpy(b.data() + 8, AGuid.data4, 8);
    return b;
}

QUuid GuidFromBytesLE(const char* AData)
{
    uchar d4[8];
    std::memcpy(d4, AData + 8, 8);
    return QUuid(GetU32(AData), GetU16(AData + 4), GetU16(AData + 6), d4[0], d4[1], d4[2], d4[3],
                 d4[4], d4[5], d4[6], d4[7]);
}

void TQLApplHeader::SetIdent(const QString& AIdent)
{
    Ident.fill(0);
    // Texts over 32 UTF-16 units are cut, which leaves the last element as the zero terminator.
    const QString s = AIdent.left(IdentChars - 1);
    for (int i = 0; i < s.size(); ++i)
        Ident[size_t(i)] = s.at(i).unicode();
}

QString TQLApplHeader::IdentText() const
{
    int n = 0;
    // The bound matters for headers read from bytes, where all 33 units may be non-zero.
    while (n < IdentChars && Ident[size_t(n)] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar*>(Ident.data()), n);
}

void TQLApplHeader::Init(const QString& AIdent)
{
    // Also wipes both versions, so a caller has to set them after Init.
    Clear();
    SetIdent(AIdent);
    Created = RtlDateTime::Now();
    Instance = QUuid::createUuid();
}

QByteArray TQLApplHeader::ToBytes() const
{
    QByteArray b(StoredSize, '\0');
    for (int i = 0; i < IdentChars; ++i)
        PutU16(b, i * 2, Ident[size_t(i)]);
    for (int i = 0; i < 4; ++i) {
        // The offsets follow from the sizes: 33 * 2 = 66 for the text, 8 for each version, 16 for
        // the GUID, 4 for the revision and 8 for each date, ending at 118.
        PutU16(b, 66 + i * 2, Version.V[size_t(i)]);
        PutU16(b, 74 + i * 2, LinkVer.V[size_t(i)]);
    }
    const QByteArray g = GuidToBytesLE(Instance);
    std::memcpy(b.data() + 82, g.constData(), 16);
    PutU32(b, 98, Revision);
    PutF64(b, 102, Created);
    PutF64(b, 110, Stored);
    return b;
}

TQLApplHeader TQLApplHeader::FromBytes(const QByteArray& ABytes)
{
    assert(ABytes.size() >= StoredSize);
    const char* p = ABytes.constData();
    TQLApplHeader h;
    for (int i = 0; i < IdentChars; ++i)
        h.Ident[size_t(i)] = GetU16(p + i * 2);
    for (int i = 0; i < 4; ++i) {
        h.Version.V[size_t(i)] = GetU16(p + 66 + i * 2);
        h.LinkVer.V[size_t(i)] = GetU16(p + 74 + i * 2);
    }
    h.Instance = GuidFromBytesLE(p + 82);
    h.Revision = GetU32(p + 98);
    h.Created = GetF64(p + 102);
    h.Stored = GetF64(p + 110);
    return h;
}

bool TQLApplHeader::operator==(const TQLApplHeader& o) const
{
    // Compares stored bits: a NaN date equals itself, while 0.0 and -0.0 differ.
    return ToBytes() == o.ToBytes();
}
