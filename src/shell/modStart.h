#pragma once

#include <chrono>

// The start-up sequence of Perlona.
namespace modStart {

// Shows the splash, starts dog, waits `wait` (or until the splash is clicked)
// while delivering window events, shows the sign-in window and unloads the
// splash. Returns 0 when the sign-in window is up; otherwise the operator has
// been told why (the login control is not registered) and the program should
// end with the returned exit code.
int startUp(std::chrono::milliseconds wait = std::chrono::seconds(7));

} // namespace modStart
