#pragma once
// Shutting the machine down through logind on the system bus. Where there
// is no logind (no system bus, a container) the request quietly fails.
namespace Platform {
enum class TPowerRequest { PowerOff, Reboot };
// True when logind accepted the request.
bool RequestPower(TPowerRequest ARequest);
}
