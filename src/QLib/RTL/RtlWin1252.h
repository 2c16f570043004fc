#pragma once
// Windows-1252, the German Windows code page of every 8-bit text on disk.
// Our own table: characters it cannot hold become '?'.
#include <QByteArray>
#include <QString>

namespace RtlWin1252 {
QByteArray FromUnicode(const QString& AText);
QString ToUnicode(const QByteArray& ABytes);
QString ToUnicode(const char* AData, qsizetype ALength);
char FromUnicodeChar(QChar AChar);   // '?' where unmapped
QChar ToUnicodeChar(unsigned char AByte);
}
