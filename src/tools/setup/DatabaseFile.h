#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace setup {

// The personnel database file as a file, before any connection to it.
class DatabaseFile {
public:
    // True when `path` holds no table: 0 bytes (what an ODBC driver leaves when
    // it opens a missing file), or an SQLite database without any table. A file
    // that cannot be read as SQLite holds someone's data and is no empty one.
    static bool holdsNoTables(const QString &path);
    // The names of the tables in the SQLite file `path`; nothing when it cannot
    // be read as SQLite. Reads only.
    static std::optional<QStringList> tables(const QString &path);
    // Removes the file with the engine's journal files beside it.
    static void remove(const QString &path);
};

} // namespace setup
