#include "Clock.h"

#include <QTime>

namespace attendance {

namespace {

Clock::Source &source()
{
    static Clock::Source s;
    return s;
}

} // namespace

QDateTime Clock::now()
{
    QDateTime t = source() ? source()() : QDateTime::currentDateTime();
    // The stamp is stored to the second; the label must show what was stored.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

void Clock::setSource(Source s)
{
    source() = std::move(s);
}

} // namespace attendance
