/*
 * Holds one replaceable function and hands it each announced text; setting another replaces it.
 */
#include "StatusLine.h"

namespace forms {
namespace {

Announcer &announcer()
{
    static Announcer a;
    return a;
}

} // namespace

void announce(const QString &text)
{
    if (announcer())
        announcer()(text);
}

void setAnnouncer(Announcer a)
{
    announcer() = std::move(a);
}

} // namespace forms
