#pragma once
// The variant of the generation-4 library: the kinds keep the type numbers
// that stored files carry (Delphi's VarType numbers), and text conversions
// follow the program's German format settings ("1,5", "True"/"False").
// Objects and classes held in a variant are not owned by it.
#include "QLib/RTL/RtlCurrency.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace QLib4Classes {
class TQLClass;
class TQLCustomObject;
}

namespace QLib4Variants {

// Raised when a value cannot be converted into the kind asked for.
FX_DECLARE_EXCEPTION(EVariantTypeCastError, EConvertError)

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0;
constexpr TVarType varNull = 1;
constexpr TVarType varSmallint = 2;
constexpr TVarType varInteger = 3;
constexpr TVarType varSingle = 4;
constexpr TVarType varDouble = 5;
constexpr TVarType varCurrency = 6;
constexpr TVarType varDate = 7;
constexpr TVarType varOleStr = 8;
constexpr TVarType varBoolean = 11;
constexpr TVarType varCustom = 13;   // the library's own kinds, as tagged in streams
constexpr TVarType varShortInt = 16;
constexpr TVarType varByte = 17;
constexpr TVarType varWord = 18;
constexpr TVarType varLongWord = 19;
constexpr TVarType varInt64 = 20;
constexpr TVarType varString = 256;   // 8-bit text (Windows-1252 bytes)
constexpr TVarType varUString = 258;  // UTF-16 text
// The library's own kinds in the order they were always registered. Their
// numbers exist in memory only; streams tag all of them varCustom.
constexpr TVarType varQLPointer = 0x010F;
constexpr TVarType varQLClass = 0x0110;
constexpr TVarType varQLObject = 0x0111;
constexpr TVarType varQLSet = 0x0112;

class TQLVariant {
public:
    TQLVariant() = default;   // empty
    TQLVariant(bool AValue);
    TQLVariant(int8_t AValue);
    TQLVariant(uint8_t AValue);
    TQLVariant(int16_t AValue);
    TQLVariant(uint16_t AValue);
    TQLVariant(int32_t AValue);
    TQLVariant(uint32_t AValue);
    TQLVariant(long AValue);        // Int64 (int64_t)
    TQLVariant(long long AValue);   // Int64 (qint64)
    TQLVariant(float AValue);
    TQLVariant(double AValue);
    TQLVariant(Currency AValue);
    TQLVariant(const QString& AValue);    // UnicodeString
    TQLVariant(const char* AValue);       // UnicodeString from UTF-8
    TQLVariant(const QByteArray& AValue); // AnsiString (the bytes as they stand)

    static TQLVariant Null();
    static TQLVariant FromDate(TDateTime AValue);
    static TQLVariant FromAnsiString(const QString& AValue);   // stored as Windows-1252
    static TQLVariant FromOleStr(const QString& AValue);
    static TQLVariant FromPointer(void* AValue);
    static TQLVariant FromClass(const QLib4Classes::TQLClass* AValue);
    static TQLVariant FromObject(QLib4Classes::TQLCustomObject* AValue);
    static TQLVariant FromSet(uint8_t ABits);

    TVarType VarType() const { return FType; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsEmptyOrNull() const { return FType <= varNull; }
    bool IsString() const { return FType == varString || FType == varUString || FType == varOleStr; }
    bool IsOrdinal() const;   // integer kinds and Boolean
    bool IsFloat() const { return FType == varSingle || FType == varDouble || FType == varCurrency || FType == varDate; }
    bool IsNumeric() const { return IsOrdinal() || IsFloat(); }
    bool IsObject() const { return FType == varQLObject; }
    bool IsClass() const { return FType == varQLClass; }
    void Clear() { *this = TQLVariant(); }

    // Conversions raise EVariantTypeCastError when the value does not fit.
    // Empty gives 0, "" or false; Null raises (as the run-time always did).
    // A Boolean True is -1 as an integer, as in every Delphi variant.
    int64_t AsInt64() const;
    int32_t AsInteger() const;   // range-checked
    double AsDouble() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // Empty and Null give "" (VarToStr); numbers with the decimal comma.
    QString AsString() const;
    QByteArray AsAnsiString() const;   // Windows-1252 bytes
    void* AsPointer() const;
    const QLib4Classes::TQLClass* AsClass() const;
    QLib4Classes::TQLCustomObject* AsObject() const;   // none unless an object kind
    uint8_t AsSet() const;

    // The stored value without conversion (for writers and tests).
    int64_t RawInt() const { return FInt; }
    double RawDouble() const { return FDouble; }
    float RawSingle() const { return FSingle; }
    const QString& RawString() const { return FString; }
    const QByteArray& RawAnsi() const { return FAnsi; }

    // Same kind and same value (strings exact, floats by bit value).
    bool operator==(const TQLVariant& AOther) const;
    bool operator!=(const TQLVariant& AOther) const { return !(*this == AOther); }

    // The German name of a kind for messages ("Integer", "String", ...).
    static QString TypeName(TVarType AType);

private:
    TVarType FType = varEmpty;
    int64_t FInt = 0;   // integer kinds, Boolean (0/1), Currency raw, set bits
    double FDouble = 0;
    float FSingle = 0;
    void* FPointer = nullptr;   // pointer, class, object
    QString FString;
    QByteArray FAnsi;

    [[noreturn]] void CastError(TVarType ATo) const;
};

QString VarToStr(const TQLVariant& AValue);
}
