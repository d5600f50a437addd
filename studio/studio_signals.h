#pragma once

// A logout or a kill asks the studio to end with SIGTERM or SIGHUP. It ends
// then as when its window goes, asking no one: the handler only tells the
// event loop, which saves what can be saved and ends.

#include <functional>

namespace studio {

// From now on SIGTERM and SIGHUP run beforeEnd on the event loop and then
// end it. Once a process; needs the application object.
void endOnSignals(std::function<void()> beforeEnd);
// The signal that ended the event loop, 0 when none did.
int endingSignal();

} // namespace studio
