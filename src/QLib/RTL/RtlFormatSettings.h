#pragma once
// The German number and date conventions of every text the program shows or
// parses. One object, never the process locale.
#include "QLib/RTL/RtlDateTime.h"
#include <QChar>
#include <QString>
#include <cstdint>

struct TFormatSettings {
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
};

// The program-wide German settings.
const TFormatSettings& FormatSettings();
// Invariant settings ('.' decimal, yyyy-mm-dd) for machine-readable files.
const TFormatSettings& InvariantFormatSettings();

QString IntToStr(int64_t AValue);
int32_t StrToInt(const QString& AText);          // raises EConvertError "'x' ist kein gültiger Integerwert"
int64_t StrToInt64(const QString& AText);
int32_t StrToIntDef(const QString& AText, int32_t ADefault);
bool TryStrToInt(const QString& AText, int32_t& AValue);
bool TryStrToInt64(const QString& AText, int64_t& AValue);

// Delphi's FloatToStr: shortest general form with up to 15 significant digits.
QString FloatToStr(double AValue, const TFormatSettings& AFS = FormatSettings());
// Fixed decimals, e.g. FloatToStrF(1.5, 2) = "1,50".
QString FloatToStrF(double AValue, int ADecimals, const TFormatSettings& AFS = FormatSettings());
double StrToFloat(const QString& AText, const TFormatSettings& AFS = FormatSettings());
bool TryStrToFloat(const QString& AText, double& AValue, const TFormatSettings& AFS = FormatSettings());
double StrToFloatDef(const QString& AText, double ADefault, const TFormatSettings& AFS = FormatSettings());

// Delphi's FormatDateTime codes: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz, "/" and ":" as the separators, text in '..' or "..".
QString FormatDateTime(const QString& AFormat, TDateTime AValue,
                       const TFormatSettings& AFS = FormatSettings());
QString DateToStr(TDateTime AValue, const TFormatSettings& AFS = FormatSettings());
QString TimeToStr(TDateTime AValue, const TFormatSettings& AFS = FormatSettings());
QString DateTimeToStr(TDateTime AValue, const TFormatSettings& AFS = FormatSettings());
// Accepts d.m.yyyy (also two-digit years, 1950..2049) and an optional time.
TDateTime StrToDate(const QString& AText, const TFormatSettings& AFS = FormatSettings());
TDateTime StrToDateTime(const QString& AText, const TFormatSettings& AFS = FormatSettings());
bool TryStrToDate(const QString& AText, TDateTime& AValue, const TFormatSettings& AFS = FormatSettings());
bool TryStrToDateTime(const QString& AText, TDateTime& AValue, const TFormatSettings& AFS = FormatSettings());
