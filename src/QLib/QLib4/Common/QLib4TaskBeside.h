#pragma once
#include <functional>

// Runs AWork to its end and rethrows what it threw. Called on the GUI
// thread, the work goes to a thread of its own while the caller keeps
// processing events (ProcessTaskEvents), so that a blocking call such as a
// network handshake does not freeze the window; AWork must therefore touch
// no widget and nothing the GUI thread changes meanwhile. Elsewhere it
// simply runs in place.
void RunBesideEvents(const std::function<void()>& AWork);
// As above, and ATurn runs on the calling thread at every turn of its loop
// (about every 5 ms) and once more after AWork has ended: for handing what
// the work reached to the window. Once ATurn has thrown it is not called
// again; AWork must come to its end through what ATurn set before throwing,
// and ATurn's exception is then thrown in place of AWork's. Elsewhere AWork
// runs in place and ATurn is not called.
void RunBesideEvents(const std::function<void()>& AWork, const std::function<void()>& ATurn);
