#pragma once
#include <functional>

// Runs AWork to its end and rethrows what it threw. Called on the GUI
// thread, the work goes to a thread of its own while the caller keeps
// processing events (ProcessTaskEvents), so that a blocking call such as a
// network handshake does not freeze the window; AWork must therefore touch
// no widget and nothing the GUI thread changes meanwhile. Elsewhere it
// simply runs in place.
void RunBesideEvents(const std::function<void()>& AWork);
