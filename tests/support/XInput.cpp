/*
 * Feeds key presses and mouse clicks to the X server through its XTest extension, over a
 * connection of its own. Check Valid before calling Key or Click, as both use the connection
 * without testing it.
 */
#include "support/XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace FxTest {
struct TXInput::TData {
    Display* Dpy = nullptr;
    bool Valid = false;
};

TXInput::TXInput() : FData(std::make_unique<TData>())
{
    FData->Dpy = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    FData->Valid = FData->Dpy && XTestQueryExtension(FData->Dpy, &event, &error, &major, &minor);
}

TXInput::~TXInput()
{
    if (FData->Dpy)
        XCloseDisplay(FData->Dpy);
}

bool TXInput::Valid() const
{
    return FData->Valid;
}

void TXInput::Key(unsigned long AKeySym)
{
    const KeyCode code = XKeysymToKeycode(FData->Dpy, KeySym(AKeySym));
    XTestFakeKeyEvent(FData->Dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(FData->Dpy, code, False, CurrentTime);
    // Sends the queued requests and waits until the server has handled them; the receiving program
    // may read the events later.
    XSync(FData->Dpy, False);
}

void TXInput::Click(int AX, int AY)
{
    XTestFakeMotionEvent(FData->Dpy, -1, AX, AY, CurrentTime);
    XTestFakeButtonEvent(FData->Dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(FData->Dpy, 1, False, CurrentTime);
    XSync(FData->Dpy, False);
}
}   // namespace FxTest
