#pragma once
// Facts about the machine and the user.
#include <QString>
#include <cstdint>

namespace Platform {
QString LoginName();              // empty when it cannot be read
uint64_t TotalPhysicalMemory();   // bytes, 0 when unknown
uint64_t AvailPhysicalMemory();   // bytes, 0 when unknown
QString SystemVersionName();      // for example "Debian GNU/Linux 12 (bookworm)"
}
