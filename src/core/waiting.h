#pragma once

#include <functional>

namespace tarvel {

// A network step that waits (the fiscal exchange, e-mail, a reachability check) calls
// Waiting::tick() every few tens of milliseconds. The screen kit installs what a tick does while it
// shows its busy indicator (keep the windows painted, count the seconds); without it a tick does
// nothing, so logic and tests wait as before.
class Waiting
{
public:
    static void tick();
    // The previous handler is returned, to be put back when the caller is done.
    static std::function<void()> setHandler(std::function<void()> handler);
};

} // namespace tarvel
