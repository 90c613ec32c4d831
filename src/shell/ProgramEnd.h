#pragma once

#include <functional>

namespace shell {

// Ends the program at once with `exitCode`: no window's close handler runs, no
// message appears, nothing more is saved; started programs (dog, help viewers)
// keep running. Returns only when a test has replaced the ending.
void endProgram(int exitCode);

// Tests observe the request instead of dying. An empty ender puts the real one back.
using ProgramEnder = std::function<void(int exitCode)>;
void setProgramEnder(ProgramEnder ender);

} // namespace shell
