/*
 * Implements a value that carries its own kind: a constructor or From function sets FType and
 * fills the storage field belonging to that kind, and the As functions switch on FType to convert.
 * Text kinds are converted by way of AsString, which first turns 8-bit text into UTF-16. AsInteger
 * and AsSet are range checks on top of AsInt64, which AsDouble also uses for ordinals. A
 * conversion that finds no result ends in CastError and thus in an exception; AsObject is the
 * exception to this and gives null.
 */
#include "QLib/QLib4/Common/QLib4Variants.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlMath.h"
#include "QLib/RTL/RtlWin1252.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace QLib4Variants {

// Held as 1 for True although AsInt64 reports -1, so RawInt and AsInt64 differ for a Boolean.
TQLVariant::TQLVariant(bool AValue) : FType(varBoolean), FInt(AValue ? 1 : 0) {}
TQLVariant::TQLVariant(int8_t AValue) : FType(varShortInt), FInt(AValue) {}
TQLVariant::TQLVariant(uint8_t AValue) : FType(varByte), FInt(AValue) {}
TQLVariant::TQLVariant(int16_t AValue) : FType(varSmallint), FInt(AValue) {}
TQLVariant::TQLVariant(uint16_t AValue) : FType(varWord), FInt(AValue) {}
TQLVariant::TQLVariant(int32_t AValue) : FType(varInteger), FInt(AValue) {}
TQLVariant::TQLVariant(uint32_t AValue) : FType(varLongWord), FInt(AValue) {}
TQLVariant::TQLVariant(long AValue) : FType(varInt64), FInt(AValue) {}
TQLVariant::TQLVariant(long long AValue) : FType(varInt64), FInt(AValue) {}
TQLVariant::TQLVariant(float AValue) : FType(varSingle), FSingle(AValue) {}
TQLVariant::TQLVariant(double AValue) : FType(varDouble), FDouble(AValue) {}
// Keeps the scaled integer of the amount, not the amount itself, so no digits are lost. Whoever
// reads FInt of this kind has to take Currency::Scale into account.
TQLVariant::TQLVariant(Currency AValue) : FType(varCurrency), FInt(AValue.Value) {}
TQLVariant::TQLVariant(const QString& AValue) : FType(varUString), FString(AValue) {}
TQLVariant::TQLVariant(const char* AValue) : FType(varUString), FString(QString::fromUtf8(AValue)) {}
TQLVariant::TQLVariant(const QByteArray& AValue) : FType(varString), FAnsi(AValue) {}

TQLVariant TQLVariant::Null()
{
    TQLVariant v;
    v.FType = varNull;
    return v;
}

// The date sits in FDouble, where the varDate branches look for it; the changed kind is all that
// tells it from a plain double.
TQLVariant TQLVariant::FromDate(TDateTime AValue)
{
    TQLVariant v(AValue);
    v.FType = varDate;
    return v;
}

TQLVariant TQLVariant::FromAnsiString(const QString& AValue)
{
    return TQLVariant(RtlWin1252::FromUnicode(AValue));
}

TQLVariant TQLVariant::FromOleStr(const QString& AValue)
{
    TQLVariant v(AValue);
    v.FType = varOleStr;
    return v;
}

TQLVariant TQLVariant::FromPointer(void* AValue)
{
    TQLVariant v;
    v.FType = varQLPointer;
    v.FPointer = AValue;
    return v;
}

TQLVariant TQLVariant::FromClass(const QLib4Classes::TQLClass* AValue)
{
    TQLVariant v;
    v.FType = varQLClass;
    // The const is cast away to fit the FPointer field shared with pointers and objects; AsClass
    // puts it back.
    v.FPointer = const_cast<QLib4Classes::TQLClass*>(AValue);
    return v;
}

TQLVariant TQLVariant::FromObject(QLib4Classes::TQLCustomObject* AValue)
{
    TQLVariant v;
    v.FType = varQLObject;
    v.FPointer = AValue;
    return v;
}

TQLVariant TQLVariant::FromSet(uint8_t ABits)
{
    TQLVariant v;
    v.FType = varQLSet;
    v.FInt = ABits;
    return v;
}

// Sets are left out although they live in FInt too, so AsDouble and AsBoolean test for varQLSet
// separately. Currency also uses FInt but counts as a float kind, because its integer is scaled.
bool TQLVariant::IsOrdinal() const
{
    switch (FType) {
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
        return true;
    default:
        return false;
    }
}

QString TQLVariant::TypeName(TVarType AType)
{
    switch (AType) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("Smallint");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varBoolean: return QStringLiteral("Boolean");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("LongWord");
    case varInt64: return QStringLiteral("Int64");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    case varQLPointer: return QStringLiteral("QLPointer");
    case varQLClass: return QStringLiteral("QLClass");
    case varQLObject: return QStringLiteral("QLObject");
    case varQLSet: return QStringLiteral("QLSet");
    // A kind without a name appears as four hexadecimal digits: varCustom, which is 13, gives
    // "$000D".
    default: return QStringLiteral("$%1").arg(AType, 4, 16, QLatin1Char('0')).toUpper();
    }
}

// Declared noreturn, which is why the conversion functions can end a branch with this call and
// need no return value after it.
void TQLVariant::CastError(TVarType ATo) const
{
    throw EVariantTypeCastError(
        Exception::Fmt(QStringLiteral("Variante des Typs (%s) konnte nicht in Typ (%s) konvertiert werden"),
                       TypeName(FType), TypeName(ATo)));
}

namespace {
// "True"/"False" without regard to case, else a number (non-zero is true).
bool TryTextToBool(const QString& AText, bool& AValue)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        AValue = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        AValue = false;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(t, d)) {
        AValue = d != 0;
        return true;
    }
    return false;
}

// The bounds differ on purpose: -2^63 is a valid int64, but 2^63 is one more than the largest, and
// that largest value has no exact double. Hence >= below and < above. NaN and infinity are refused
// as well, so that rounding is not asked for a number that int64 cannot hold.
bool FitsInt64(double AValue)
{
    return std::isfinite(AValue) && AValue >= -9.2233720368547758e18 && AValue < 9.2233720368547758e18;
}
}

int64_t TQLVariant::AsInt64() const
{
    switch (FType) {
    case varEmpty:
        return 0;
    case varBoolean:
        return FInt ? -1 : 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varQLSet:
        return FInt;
    case varSingle:
        if (!FitsInt64(FSingle))
            CastError(varInt64);
        return RtlMath::Round64(FSingle);
    case varDouble: case varDate:
        if (!FitsInt64(FDouble))
            CastError(varInt64);
        return RtlMath::Round64(FDouble);
    case varCurrency: {
        // Whole units, the remainder rounded half to even.
        int64_t q = FInt / Currency::Scale;
        // Division truncates towards zero, so the remainder carries the sign of the amount and
        // both directions need a test. 2.5 gives q = 2 with half a unit left and stays 2, as 2 is
        // even; 3.5 gives q = 3 and goes up to 4; -3.5 gives q = -3 and goes down to -4.
        int64_t r = FInt % Currency::Scale;
        if (r > Currency::Scale / 2 || (r == Currency::Scale / 2 && (q & 1)))
            ++q;
        else if (r < -Currency::Scale / 2 || (r == -Currency::Scale / 2 && (q & 1)))
            --q;
        return q;
    }
    case varString: case varUString: case varOleStr: {
        // Integer text is tried before floating text because a double holds whole numbers exactly
        // only up to 2^53; longer ones would lose their last digits. Text such as "2,6" fails the
        // first attempt and is rounded to 3 by the second.
        const QString s = AsString();
        int64_t i = 0;
        if (TryStrToInt64(s.trimmed(), i))
            return i;
        double d = 0;
        if (TryStrToFloat(s.trimmed(), d) && FitsInt64(d))
            return RtlMath::Round64(d);
        bool b = false;
        if (TryTextToBool(s, b))
            return b ? -1 : 0;
        CastError(varInt64);
    }
    case varQLPointer: case varQLClass: case varQLObject:
        return int64_t(reinterpret_cast<intptr_t>(FPointer));
    default:
        CastError(varInt64);
    }
}

// A LongWord of 3000000000 comes through AsInt64 intact and is refused here; a bare cast would
// turn it into a negative number.
int32_t TQLVariant::AsInteger() const
{
    const int64_t v = AsInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        CastError(varInteger);
    return int32_t(v);
}

double TQLVariant::AsDouble() const
{
    switch (FType) {
    case varEmpty:
        return 0;
    case varSingle:
        return FSingle;
    case varDouble: case varDate:
        return FDouble;
    case varCurrency:
        return double(FInt) / double(Currency::Scale);
    case varString: case varUString: case varOleStr: {
        double d = 0;
        if (TryStrToFloat(AsString().trimmed(), d))
            return d;
        CastError(varDouble);
    }
    default:
        // Going through AsInt64 keeps the Boolean rule, so True is -1 here too. Pointer, class and
        // object kinds are refused, although AsInt64 itself would give their address.
        if (IsOrdinal() || FType == varQLSet)
            return double(AsInt64());
        CastError(varDouble);
    }
}

Currency TQLVariant::AsCurrency() const
{
    switch (FType) {
    case varCurrency:
        return Currency::FromRaw(FInt);
    case varString: case varUString: case varOleStr: {
        Currency c;
        if (TryStrToCurr(AsString().trimmed(), c))
            return c;
        CastError(varCurrency);
    }
    default: {
        if (IsOrdinal())
            return Currency::FromInt(AsInt64());
        // Empty, floats, dates and sets arrive here by way of AsDouble, which also refuses Null
        // and the pointer kinds.
        const double d = AsDouble();
        // The bound leaves room for the scaling into 64 bits: with the four decimal places of
        // Delphi's Currency, 9.2e14 becomes 9.2e18, just under the int64 limit of about 9.22e18.
        // NaN needs its own test, since it would pass the comparison.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e14)
            CastError(varCurrency);
        return Currency::FromDouble(d);
    }
    }
}

TDateTime TQLVariant::AsDateTime() const
{
    // Text is read as a date first and then as a plain number, which counts as days with the time
    // as fraction. Other kinds go through AsDouble, so an Integer is taken as a day number too.
    if (IsString()) {
        const QString s = AsString().trimmed();
        TDateTime dt = 0;
        if (TryStrToDateTime(s, dt))
            return dt;
        double d = 0;
        if (TryStrToFloat(s, d))
            return d;
        CastError(varDate);
    }
    return AsDouble();
}

bool TQLVariant::AsBoolean() const
{
    switch (FType) {
    case varEmpty:
        return false;
    case varSingle:
        return FSingle != 0;
    case varDouble: case varDate:
        return FDouble != 0;
    // The scaled integer is tested directly, so even the smallest fraction of a unit is true,
    // whereas AsInt64 would round it to 0.
    case varCurrency:
        return FInt != 0;
    case varString: case varUString: case varOleStr: {
        bool b = false;
        if (TryTextToBool(AsString(), b))
            return b;
        CastError(varBoolean);
    }
    default:
        if (IsOrdinal() || FType == varQLSet)
            return FInt != 0;
        CastError(varBoolean);
    }
}

QString TQLVariant::AsString() const
{
    switch (FType) {
    case varEmpty: case varNull:
        return QString();
    case varBoolean:
        return FInt ? QStringLiteral("True") : QStringLiteral("False");
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varQLSet:
        return IntToStr(FInt);
    case varSingle: {
        // A single has about 7 significant digits; more would show the
        // binary noise of the widening to double ("0,100000001490116").
        const double shortest = QString::number(double(FSingle), 'g', 7).toDouble();
        return FloatToStr(shortest);
    }
    case varDouble:
        return FloatToStr(FDouble);
    case varCurrency:
        return CurrToStr(Currency::FromRaw(FInt));
    case varDate:
        return DateTimeToStr(FDouble);
    case varString:
        return RtlWin1252::ToUnicode(FAnsi);
    case varUString: case varOleStr:
        return FString;
    case varQLClass: {
        auto c = static_cast<const QLib4Classes::TQLClass*>(FPointer);
        return c ? c->ClassName() : QString();
    }
    // Pointers and objects have no text, but they give an empty string instead of raising.
    case varQLPointer: case varQLObject:
        return QString();
    default:
        CastError(varUString);
    }
}

// 8-bit text is handed out as its own bytes without a detour over UTF-16, so it comes back exactly
// as it was stored.
QByteArray TQLVariant::AsAnsiString() const
{
    if (FType == varString)
        return FAnsi;
    return RtlWin1252::FromUnicode(AsString());
}

void* TQLVariant::AsPointer() const
{
    switch (FType) {
    case varEmpty:
        return nullptr;
    case varQLPointer: case varQLClass: case varQLObject:
        return FPointer;
    default:
        CastError(varQLPointer);
    }
}

const QLib4Classes::TQLClass* TQLVariant::AsClass() const
{
    switch (FType) {
    case varEmpty:
        return nullptr;
    case varQLClass:
        return static_cast<const QLib4Classes::TQLClass*>(FPointer);
    default:
        CastError(varQLClass);
    }
}

// Unlike AsPointer and AsClass this does not raise for other kinds. Null can therefore mean a
// different kind as well as an object variant that holds null; IsObject tells the two apart.
QLib4Classes::TQLCustomObject* TQLVariant::AsObject() const
{
    return FType == varQLObject ? static_cast<QLib4Classes::TQLCustomObject*>(FPointer) : nullptr;
}

uint8_t TQLVariant::AsSet() const
{
    if (FType == varEmpty)
        return 0;
    // A set is one byte of bits, so only 0 to 255 passes: the text "5" gives bits 0 and 2. A
    // Boolean True arrives as -1 and is refused.
    const int64_t v = AsInt64();
    if (v < 0 || v > 255)
        CastError(varQLSet);
    return uint8_t(v);
}

bool TQLVariant::operator==(const TQLVariant& AOther) const
{
    // Kinds are compared before values and nothing is converted, so an Integer 1 and an Int64 1
    // are unequal.
    if (FType != AOther.FType)
        return false;
    switch (FType) {
    case varEmpty: case varNull:
        return true;
    case varSingle:
        // Comparing the bytes makes a NaN equal to an identical NaN and keeps 0.0 and -0.0 apart;
        // the == of floats would do the opposite in both cases.
        return std::memcmp(&FSingle, &AOther.FSingle, sizeof(float)) == 0;
    case varDouble: case varDate:
        return std::memcmp(&FDouble, &AOther.FDouble, sizeof(double)) == 0;
    case varString:
        return FAnsi == AOther.FAnsi;
    case varUString: case varOleStr:
        return FString == AOther.FString;
    case varQLPointer: case varQLClass: case varQLObject:
        return FPointer == AOther.FPointer;
    // Integer kinds, Boolean, Currency and sets share FInt, so one comparison serves them.
    default:
        return FInt == AOther.FInt;
    }
}

QString VarToStr(const TQLVariant& AValue) { return AValue.AsString(); }
}
