#pragma once

#include <QString>
#include <functional>

namespace forms {

// A short word that an operation worked ("已保存:员工工资信息 王建国"), shown
// for a few seconds in the main window's status bar. Goes nowhere while no
// main window has set where it goes.
void announce(const QString &text);

// The main window sets the line it shows; an empty one stops it.
using Announcer = std::function<void(const QString &text)>;
void setAnnouncer(Announcer announcer);

// How long the line stands.
inline constexpr int AnnouncementMilliseconds = 5000;

} // namespace forms
