// Mode texts of the settings files, both ways.
#include "Data/SelConst.h"
#include <gtest/gtest.h>

using namespace SelConst;

// Turns texts into service and shop modes and back. Case does not matter, and a text that a reader
// does not know, the empty one included, gives its default: smUser or osmAlways. Each text goes
// through both readers, so User also shows the shop default.
TEST(SelConst, ModeTexts)
{
    struct Case {
        const char* Text;
        TServiceMode Service;
        TOnlineShopMode Shop;
    } Cases[] = {
        {"User", TServiceMode::smUser, TOnlineShopMode::osmAlways},
        {"always", TServiceMode::smAlways, TOnlineShopMode::osmAlways},
        {"NEVER", TServiceMode::smNever, TOnlineShopMode::osmNever},
        {"", TServiceMode::smUser, TOnlineShopMode::osmAlways},
        {"None", TServiceMode::smUser, TOnlineShopMode::osmAlways},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(StrToServiceMode(QString::fromLatin1(C.Text)), C.Service) << C.Text;
        EXPECT_EQ(StrToOnlineShopMode(QString::fromLatin1(C.Text)), C.Shop) << C.Text;
    }
    // Written texts read back as the same mode; "none" is the empty text.
    for (TServiceMode M : {TServiceMode::smUser, TServiceMode::smAlways, TServiceMode::smNever})
        EXPECT_EQ(StrToServiceMode(ServiceModeToStr(M)), M);
    // Left out of the loop above because it does not survive the round trip: its empty text reads
    // back as smUser.
    EXPECT_EQ(ServiceModeToStr(TServiceMode::smNone), QString());
    EXPECT_EQ(OnlineShopModeToStr(TOnlineShopMode::osmNever), QStringLiteral("Never"));
}
