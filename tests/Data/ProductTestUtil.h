#pragma once
// Shared pieces of the product tests: the small catalogue of fixtures/,
// stream bodies written byte by byte, and stream round trips.
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlWin1252.h"
#include "support/TestHelpers.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace ProductTest {
inline void RegisterAll()
{
    QLNode::RegisterClasses();
    ProductDef::RegisterClasses();
    Product::RegisterClasses();
}

inline QString FixturePath(const QString& AName) { return FxTest::SourceDir() + QStringLiteral("/Data/fixtures/") + AName; }

// The catalogue of fixtures/ProductDef.xml, with the values the XML form
// cannot carry set by hand.
inline std::unique_ptr<TDefProductDefinition> MakeDefinition()
{
    RegisterAll();
    auto Def = std::make_unique<TDefProductDefinition>();
    Def->Init();
    Def->ReadXmlFile(FixturePath(QStringLiteral("ProductDef.xml")));
    return Def;
}

// A stream body in the layout of the generation-3 stream.
struct TBody {
    QByteArray B;
    TBody& Byte(uint8_t V) { B.append(char(V)); return *this; }
    TBody& Bool(bool V) { return Byte(V ? 1 : 0); }
    TBody& Long(int32_t V)
    {
        char Buf[4];
        qToLittleEndian<int32_t>(V, Buf);
        B.append(Buf, 4);
        return *this;
    }
    TBody& Double(double V)
    {
        char Buf[8];
        qToLittleEndian<double>(V, Buf);
        B.append(Buf, 8);
        return *this;
    }
    TBody& Count(int32_t N)
    {
        if (N < 0x80)
            return Byte(uint8_t(N));
        return Byte(uint8_t(0xC0 | (N >> 24))).Byte(uint8_t(N >> 16)).Byte(uint8_t(N >> 8)).Byte(uint8_t(N));
    }
    TBody& Str(const QString& S)
    {
        const QByteArray Bytes = RtlWin1252::FromUnicode(S);
        Count(int32_t(Bytes.size()));
        B.append(Bytes);
        return *this;
    }
    TBody& Raw(const QByteArray& Bytes) { B.append(Bytes); return *this; }
    TBody& ClassID(int16_t V)
    {
        char Buf[2];
        qToLittleEndian<int16_t>(V, Buf);
        B.append(Buf, 2);
        return *this;
    }
    // The block every definition node starts its own part with (version 3,
    // no thumbnails).
    TBody& DefBlock(int32_t AID, bool ADefault = false) { return Byte(3).Long(AID).Bool(ADefault).Count(0).Count(0).Count(0); }
    // A definition list without entries.
    TBody& EmptyDefList() { return Node().DefBlock(0).Byte(1); }
    // The TQLNode body of a node without children.
    TBody& Node(const QString& AName = QString()) { return Byte(1).Str(AName).Count(0); }
};

inline QByteArray Write(const QLClasses::TQLObject& AObject)
{
    TMemoryStream Stream;
    AObject.WriteToStream(&Stream);
    return Stream.Data();
}

// Reads ABytes into AObject and expects every byte consumed.
inline void Read(QLClasses::TQLObject& AObject, const QByteArray& ABytes)
{
    TMemoryStream Stream(ABytes);
    AObject.ReadFromStream(&Stream);
    EXPECT_EQ(Stream.Position(), Stream.Size()) << "bytes left after the body";
}
}   // namespace ProductTest
