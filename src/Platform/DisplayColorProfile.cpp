#include "Platform/DisplayColorProfile.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// A profile larger than this is no display profile; the property is not read.
constexpr long MaxProfileBytes = 64L * 1024 * 1024;

// Xlib's default error handler ends the process; a property that vanishes
// between the calls must only give no profile.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}

namespace DisplayColorProfile {

QByteArray PrimaryDisplayProfile()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return {};
    QByteArray result;
    auto oldHandler = XSetErrorHandler(IgnoreXError);
    const Atom atom = XInternAtom(dpy, "_ICC_PROFILE", True);
    if (atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is given in 32-bit units.
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, MaxProfileBytes / 4, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success) {
            if (data && format == 8 && after == 0 && count > 0)
                result = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
            if (data) XFree(data);
        }
    }
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(dpy);
    return result;
}

}
