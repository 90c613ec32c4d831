#pragma once

#include <QString>

namespace shell {

// Brings the personnel database, file or server, to this program's layout
// before the sign-in (a file is first copied into backup/). Returns what the
// operator must be told when Perlona cannot go on: a database newer than the
// program, an upgrade that failed (the database is left as it was), or a file
// that holds schema objects foreign to its version.
// A database that cannot be reached is left to the sign-in to report.
QString upgradeDatabaseAtStart();

} // namespace shell
