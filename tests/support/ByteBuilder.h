#pragma once
// Lays out generation-3 stream primitives by hand, so that tests compare
// what our readers and writers do with bytes written from the stored form
// itself rather than by our own writer.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstring>

namespace FxTest {

struct TBytes {
    QByteArray B;
    TBytes& Byte(uint8_t V) { B.append(char(V)); return *this; }
    TBytes& Bool(bool V) { return Byte(V ? 1 : 0); }
    TBytes& Small(int16_t V) { char C[2]; qToLittleEndian(V, C); B.append(C, 2); return *this; }
    TBytes& Word(uint16_t V) { char C[2]; qToLittleEndian(V, C); B.append(C, 2); return *this; }
    TBytes& Long(int32_t V) { char C[4]; qToLittleEndian(V, C); B.append(C, 4); return *this; }
    TBytes& LongWord(uint32_t V) { char C[4]; qToLittleEndian(V, C); B.append(C, 4); return *this; }
    TBytes& Dbl(double V) { char C[8]; std::memcpy(C, &V, 8); B.append(C, 8); return *this; }
    // The compact count: one byte below 128, else four bytes big-endian
    // with the two top bits set.
    TBytes& Count(uint32_t N)
    {
        if (N < 128)
            return Byte(uint8_t(N));
        return Byte(uint8_t((N >> 24) | 0xC0)).Byte(uint8_t(N >> 16)).Byte(uint8_t(N >> 8)).Byte(uint8_t(N));
    }
    // An 8-bit string; the test passes cp1252 bytes.
    TBytes& Ansi(const QByteArray& S) { Count(uint32_t(S.size())); B.append(S); return *this; }
    // A UTF-16LE string: count of characters, then the characters.
    TBytes& Unicode(const QString& S)
    {
        Count(uint32_t(S.size()));
        for (QChar C : S)
            Word(C.unicode());
        return *this;
    }
    // Strings form of a list with no attached objects.
    TBytes& Strings(const QList<QByteArray>& L)
    {
        Count(uint32_t(L.size()));
        for (const auto& S : L)
            Ansi(S);
        return Count(0);
    }
    // The strings form and the flag byte.
    TBytes& StringList(const QList<QByteArray>& L, uint8_t AFlags = 0) { return Strings(L).Byte(AFlags); }
    TBytes& Raw(const QByteArray& R) { B.append(R); return *this; }
};

}   // namespace FxTest
