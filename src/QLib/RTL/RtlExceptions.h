#pragma once
// The exception family that the whole program raises. Every failure derives
// from Exception; EAbort is the silent one that handlers pass on unshown.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& AMessage = QString());
    ~Exception() override;
    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& AValue);
    const char* what() const noexcept override { return FWhat.constData(); }
    // Delphi's Exception.CreateFmt with %s / %d arguments, filled in order.
    template <typename... Args>
    static QString Fmt(const QString& AFormat, const Args&... AArgs);

private:
    QString FMessage;
    QByteArray FWhat;
};

#define FX_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                             \
    public:                                                                \
        explicit Name(const QString& AMessage = QString()) : Base(AMessage) {} \
    };

FX_DECLARE_EXCEPTION(EAbort, Exception)
FX_DECLARE_EXCEPTION(EConvertError, Exception)
FX_DECLARE_EXCEPTION(EArgumentError, Exception)
FX_DECLARE_EXCEPTION(EListError, Exception)
FX_DECLARE_EXCEPTION(EInOutError, Exception)
FX_DECLARE_EXCEPTION(EOSError, Exception)
FX_DECLARE_EXCEPTION(EStreamError, Exception)
FX_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
FX_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
FX_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
FX_DECLARE_EXCEPTION(EReadError, EStreamError)
FX_DECLARE_EXCEPTION(EWriteError, EStreamError)

// Replaces %s, %d, %x, %.Nd style placeholders in order; a tiny subset of
// Delphi's Format that the program's message texts use.
QString FormatText(const QString& AFormat, const QStringList& AArgs);

namespace RtlDetail {
inline QString ToArg(const QString& s) { return s; }
inline QString ToArg(const char* s) { return QString::fromUtf8(s); }
template <typename T>
QString ToArg(const T& v) { return QString::number(v); }
}

template <typename... Args>
QString Exception::Fmt(const QString& AFormat, const Args&... AArgs)
{
    return FormatText(AFormat, QStringList{RtlDetail::ToArg(AArgs)...});
}
