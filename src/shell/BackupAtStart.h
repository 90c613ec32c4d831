#pragma once

namespace shell {

// Takes the database folder's shared lock for the rest of the run, waiting
// only for a restore in progress (a restore is refused while any Perlona
// runs), and starts the automatic backup when it is due, off the window
// thread, so the splash and the sign-in never wait for it.
// When no copy is due, the file gets a quick check instead. A failed or
// damaged copy, or a damaged file, is told to the operator once, after
// sign-in, and is in the program's log. With the database on a server it
// does nothing: there is no file, and the server's backups are its
// administrator's.
void startBackupAtStart();

// Takes the database folder's shared lock for the rest of the run (once).
void holdDatabaseLock();

// True while the copy or check started by startBackupAtStart has not reported back.
bool backupRunning();
// Delivers window events until it has reported back (tests, benchmarks).
void waitForBackup();
// Forgets a message not yet shown, so it cannot reach a later run (tests).
void dropBackupNotice();

} // namespace shell
