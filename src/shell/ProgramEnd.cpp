#include "ProgramEnd.h"

#include "RecordController.h"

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
    // Controllers released from here on belong to a program that is ending:
    // no release failure is shown any more.
    RecordController::setReleaseQuietly(true);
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
