#pragma once

#include <QDateTime>
#include <functional>

namespace attendance {

// The current date and time that leave cancellation stamps, read in one
// place so that tests can fix "now".
class Clock {
public:
    using Source = std::function<QDateTime()>;

    // The local date and time to the whole second.
    static QDateTime now();
    // Replaces the system clock; an empty source puts it back.
    static void setSource(Source source);
};

} // namespace attendance
