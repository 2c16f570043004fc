/*
 * Builds log tags and turns a type's runtime name into the bare class name that a log entry shows.
 */
#include "QLib/QLib4/Common/QLib4Types.h"
#include <cxxabi.h>
#include <cstdlib>
#include <memory>

TQLLogTag MakeLogTag(const QString& ATag, const QString& AValue)
{
    return TQLLogTag{ATag, AValue};
}

QString ClassNameOf(const std::type_info& AType)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : AType.name());
    const int lt = int(name.indexOf(u'<'));
    // Searching back from the '<' keeps template arguments out of the cut: "A::B<C::D>" gives
    // "B<C::D>".
    const int cut = int(name.lastIndexOf(QLatin1String("::"), lt < 0 ? -1 : lt));
    return cut >= 0 ? name.mid(cut + 2) : name;
}
