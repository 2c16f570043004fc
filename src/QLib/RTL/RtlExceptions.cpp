/*
 * Implements the base exception with its message and the printf-like formatter that its Fmt helper
 * calls. The message is held twice, as a QString and as UTF-8 bytes, because what() must return a
 * char pointer that stays valid after the call. FormatText walks the format once from left to
 * right and takes the next argument for each conversion it knows. Arguments arrive as text, so
 * numeric conversions rework strings.
 */
#include "QLib/RTL/RtlExceptions.h"
#include <QStringList>

Exception::Exception(const QString& AMessage) : FMessage(AMessage), FWhat(AMessage.toUtf8()) {}

Exception::~Exception() = default;

// Both copies change together so that Message() and what() agree; a pointer obtained from what()
// earlier must not be used afterwards.
void Exception::SetMessage(const QString& AValue)
{
    FMessage = AValue;
    FWhat = AValue.toUtf8();
}

QString FormatText(const QString& AFormat, const QStringList& AArgs)
{
    // Handles %s %d %u %x %X %f and width/precision forms like %.2d, %3d,
    // %.3f; "%%" stands for a percent sign. Missing arguments stay empty.
    QString out;
    out.reserve(AFormat.size() + 16);
    int argIndex = 0;
    const int n = int(AFormat.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = AFormat[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && AFormat[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // i stays on the percent sign while j scans ahead, so an incomplete or unknown placeholder
        // can be copied out whole.
        int j = i + 1;
        bool leftAlign = false;
        if (j < n && AFormat[j] == u'-') {
            leftAlign = true;
            ++j;
        }
        int width = -1, precision = -1;
        int start = j;
        while (j < n && AFormat[j].isDigit())
            ++j;
        if (j > start)
            width = AFormat.mid(start, j - start).toInt();
        if (j < n && AFormat[j] == u'.') {
            ++j;
            start = j;
            while (j < n && AFormat[j].isDigit())
                ++j;
            precision = AFormat.mid(start, j - start).toInt();
        }
        // The format ended inside a placeholder: "50%" comes out as "50%".
        if (j >= n) {
            out += AFormat.mid(i);
            break;
        }
        const QChar conv = AFormat[j].toLower();
        // An unknown letter is plain text and uses up no argument.
        if (conv != u's' && conv != u'd' && conv != u'u' && conv != u'x' && conv != u'f') {
            out += AFormat.mid(i, j - i + 1);
            i = j;
            continue;
        }
        QString arg = argIndex < AArgs.size() ? AArgs[argIndex] : QString();
        ++argIndex;
        if (conv == u'd' || conv == u'u') {
            if (precision > 0) {
                // The sign is set aside so that zeros go behind it: "%.3d" with "-7" gives "-007".
                const bool neg = arg.startsWith(u'-');
                QString digits = neg ? arg.mid(1) : arg;
                while (digits.size() < precision)
                    digits.prepend(u'0');
                arg = neg ? QStringLiteral("-") + digits : digits;
            }
        } else if (conv == u'x') {
            bool ok = false;
            const qlonglong v = arg.toLongLong(&ok);
            // Negative values show their 64-bit two's complement, so -1 gives sixteen f digits;
            // text that is no number stays as it is.
            if (ok)
                arg = QString::number(quint64(v), 16);
            if (AFormat[j] == u'X')
                arg = arg.toUpper();
            while (precision > 0 && arg.size() < precision)
                arg.prepend(u'0');
        } else if (conv == u'f') {
            bool ok = false;
            const double v = arg.toDouble(&ok);
            if (ok)
                arg = QString::number(v, 'f', precision < 0 ? 2 : precision);
        } else if (conv == u's' && precision >= 0) {
            arg = arg.left(precision);
        }
        // Width only pads; longer text is not cut.
        if (width > 0 && arg.size() < width)
            arg = leftAlign ? arg.leftJustified(width) : arg.rightJustified(width);
        out += arg;
        i = j;
    }
    return out;
}
