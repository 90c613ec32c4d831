#pragma once

#include <QString>

class QWidget;

namespace forms {

// The manual (vemohelp.html of the program folder) in Perlona's own viewer,
// perlona-help of the program folder, started as a process of its own for
// each request; the HelpViewer setting names another viewer instead, which
// gets the manual's path alone.
//
// A new window makes F1 open its section with one call in its constructor:
//     forms::setHelpSection(this, QStringLiteral("salary"));
// where "salary" is the id of the window's heading in the manual
// (<h2 id="salary">, assets/help/vemohelp.html). Add the window to the table
// of tests/help/WindowHelpTest.cpp, which presses F1 and checks the section.
void setHelpSection(QWidget *window, const QString &section);
// The section set for that window, empty when none.
QString helpSection(const QWidget *window);

// Starts a viewer at `section` (the top when empty), without waiting. A viewer
// that cannot be started is said in a message box; returns false then.
bool openManual(const QString &section = {});

// <program folder>/vemohelp.html and <program folder>/perlona-help.
QString manualPath();
QString helpViewerPath();

} // namespace forms
