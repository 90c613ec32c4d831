#pragma once

namespace shell {

// What Qt and the libraries below it (the ODBC drivers, the database client)
// write to the terminal is English and meant for developers: it goes to the
// program's log, <program folder>/perlona.log, instead, Qt's notes with their
// time. Programs that Perlona starts (dog, the help viewer) inherit this.
// Called first thing in main, before Qt speaks; the terminal keeps them when
// the log cannot be opened.
void sendLibraryNotesToLog();

} // namespace shell
