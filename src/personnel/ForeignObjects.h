#pragma once

#include <QStringList>

struct sqlite3;

namespace personnel {

// The schema objects of the file that its version's layout does not make
// (tables, indexes, triggers, views), each named for the operator:
// "触发器 wipe（表 tbyggz）". A trigger or view of another program runs on
// our saves unseen and may change or delete anything, so a personnel
// database holds Perlona's schema and nothing else. The personnel tables
// themselves are checked by their columns elsewhere: a file without the
// unique keys, or with more columns in the accounts, still serves. Empty for
// a file whose version this program does not know (newer, or no personnel
// database). Throws db::DbError when the schema cannot be read.
QStringList foreignSchemaObjects(sqlite3 *db);

// What the operator is told of a file that holds `foreign`: the objects by
// name, and how to put a good copy back.
QString foreignObjectsMessage(const QString &path, const QStringList &foreign);

} // namespace personnel
