#pragma once
// Delphi's Currency: a 64-bit count of 1/10000.
#include <QString>
#include <compare>
#include <cstdint>

struct Currency {
    int64_t Value = 0;   // in 1/10000

    static constexpr int64_t Scale = 10000;
    static Currency FromRaw(int64_t ARaw) { return Currency{ARaw}; }
    static Currency FromDouble(double AValue);   // halves to even at 1/10000
    static Currency FromInt(int64_t AValue) { return Currency{AValue * Scale}; }
    double ToDouble() const { return double(Value) / double(Scale); }

    Currency operator+(Currency o) const { return Currency{Value + o.Value}; }
    Currency operator-(Currency o) const { return Currency{Value - o.Value}; }
    Currency operator-() const { return Currency{-Value}; }
    Currency& operator+=(Currency o) { Value += o.Value; return *this; }
    Currency& operator-=(Currency o) { Value -= o.Value; return *this; }
    Currency operator*(int64_t n) const { return Currency{Value * n}; }
    auto operator<=>(const Currency&) const = default;
};

// Text forms follow the German format settings: "12,5", "1234,0001".
QString CurrToStr(Currency AValue);
// "%.2f"-style with a fixed count of decimals, e.g. CurrToStrF(c, 2) = "12,50".
QString CurrToStrF(Currency AValue, int ADecimals);
Currency StrToCurr(const QString& AText);   // raises EConvertError
bool TryStrToCurr(const QString& AText, Currency& AValue);
