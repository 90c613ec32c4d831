#include "ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

namespace shell {
namespace {

ProgramEnder &ender()
{
    static ProgramEnder e;
    return e;
}

} // namespace

void endProgram(int exitCode)
{
    if (ender()) {
        ender()(exitCode);
        return;
    }
    std::fflush(nullptr);
    // _Exit skips destructors and atexit handlers, so no window is closed on the way out.
    std::_Exit(exitCode);
}

void setProgramEnder(ProgramEnder e)
{
    ender() = std::move(e);
}

} // namespace shell
