#pragma once
// Program-wide states and modes with their stored texts.
//
// Every enum has the byte value it has in files and settings; never reorder.
#include <QString>
#include <cstdint>

namespace SelConst {

// Lab service (correction, retouching, cut-out): who decides per order.
enum class TServiceMode : uint8_t { smNone = 0, smUser = 1, smAlways = 2, smNever = 3 };
// Online shop and picture upload availability.
enum class TOnlineShopMode : uint8_t { osmNone = 0, osmNever = 1, osmAlways = 2 };
// State of the open project.
enum class TPrjState : uint8_t { ps_None = 0, ps_Edit = 1, ps_Confirm = 2, ps_Lock = 3 };
// Where a selection picture's file lies.
enum class TSelPictState : uint8_t { sp_None = 0, sp_Prepare = 1, sp_Input = 2, sp_Project = 3 };
// Background import state of a selection picture.
enum class TSelImportState : uint8_t { sisNone = 0, sisInProcess = 1, sisReady = 2, sisError = 3 };
// Origin of a crop frame.
enum class TClippingState : uint8_t { cs_None = 0, cs_Assigned = 1, cs_Manual = 2 };
// View state of the main window; its ordinal is the page index.
enum class TViewState : uint8_t { vs_None = 0, vs_Input = 1, vs_Edit = 2, vs_Output = 3, vs_SelThumbnail = 4 };
// Whether a selection is open.
enum class TInputState : uint8_t { is_None = 0, is_Select = 1, is_Run = 2 };

// The settings texts of the modes, indexed by the mode's value. The "none"
// modes are written as the empty text (which reads back as the default).
inline constexpr const char* ServiceModeText[4] = {"", "User", "Always", "Never"};
inline constexpr const char* OnlineShopModeText[3] = {"", "Never", "Always"};

// "User", "Always", "Never" in any letter case; every other text smUser.
TServiceMode StrToServiceMode(const QString& AText);
// "Never" in any letter case; every other text osmAlways.
TOnlineShopMode StrToOnlineShopMode(const QString& AText);
QString ServiceModeToStr(TServiceMode AValue);
QString OnlineShopModeToStr(TOnlineShopMode AValue);

}   // namespace SelConst
