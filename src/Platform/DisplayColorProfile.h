#pragma once
// The colour profile of the primary display, as the desktop announces it.
// On X11 a colour manager publishes the profile's bytes in the _ICC_PROFILE
// property of the first screen's root window; without a display or without
// that property there is no profile.
#include <QByteArray>

namespace DisplayColorProfile {
// The raw ICC bytes of the primary display's profile; empty when there is
// none. Never raises.
QByteArray PrimaryDisplayProfile();
}
