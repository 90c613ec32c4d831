#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

namespace db {

// Runs one call to a database server on a thread of its own, so that a
// server that stops answering (paused, its machine gone) cannot hold the
// program: the caller waits at most `limit`. On the window thread, past a
// second the wait indicator shows and the windows' own events are delivered,
// so they repaint while nothing can be clicked; the operator's input, timers
// and socket notifiers wait for the end of the call.
// A call given up on goes on alone: it is told so through `givenUp` and
// frees what it holds when the server answers or the connection breaks.
class ServerWait {
public:
    using Job = std::function<void(const std::atomic<bool> &givenUp)>;

    // True when `job` ended within `limit`; an exception it threw is thrown
    // here. False when it was given up on.
    static bool run(Job job, std::chrono::milliseconds limit);

    // What shows that the program waits (the program sets a wait cursor);
    // called with true past a second and with false when the wait ends.
    static void setIndicator(std::function<void(bool waiting)> indicator);
};

} // namespace db
