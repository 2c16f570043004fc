/*
 * Converts the service and online shop modes to and from their settings texts, where a text that
 * matches nothing gives a default mode instead of an error.
 */
#include "Data/SelConst.h"

namespace SelConst {

TServiceMode StrToServiceMode(const QString& AText)
{
    if (AText.compare(QLatin1String("Always"), Qt::CaseInsensitive) == 0)
        return TServiceMode::smAlways;
    if (AText.compare(QLatin1String("Never"), Qt::CaseInsensitive) == 0)
        return TServiceMode::smNever;
    return TServiceMode::smUser;
}

TOnlineShopMode StrToOnlineShopMode(const QString& AText)
{
    if (AText.compare(QLatin1String("Never"), Qt::CaseInsensitive) == 0)
        return TOnlineShopMode::osmNever;
    return TOnlineShopMode::osmAlways;
}

QString ServiceModeToStr(TServiceMode AValue)
{
    const auto I = size_t(AValue);
    // A value beyond the table, such as 7 cast from a byte, gives an empty text instead of reading
    // past the array.
    return I < std::size(ServiceModeText) ? QString::fromLatin1(ServiceModeText[I]) : QString();
}

QString OnlineShopModeToStr(TOnlineShopMode AValue)
{
    const auto I = size_t(AValue);
    return I < std::size(OnlineShopModeText) ? QString::fromLatin1(OnlineShopModeText[I]) : QString();
}

}   // namespace SelConst
