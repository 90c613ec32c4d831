#pragma once

#include <QList>
#include <QPair>
#include <QString>

struct sqlite3;

namespace backup {

// What makes a file a personnel database of Perlona.
class PersonnelFile {
public:
    // Empty when PRAGMA integrity_check says ok; otherwise its first findings
    // (or why the check could not run).
    static QString integrityProblem(sqlite3 *db);

    // Empty when `path` is an intact personnel database: an SQLite file whose
    // five tables carry the personnel columns in order (the accounts table at
    // least its two), with a database password and no schema object foreign to
    // its version (ForeignObjects.h), that passes integrity_check.
    // Otherwise why it is not, for the operator. Opens the file with the engine,
    // which may leave its side files beside it while it checks: give it a copy.
    static QString problem(const QString &path);

    // Rows per personnel table, in the schema's order. Throws BackupError.
    static QList<QPair<QString, qint64>> rowCounts(const QString &path);

    // The change history's entries as numbers and hashes in order, read
    // without writing anything beside the file; empty for a file without a
    // history. Throws BackupError.
    static QList<QPair<qint64, QString>> historyChain(const QString &path);
};

} // namespace backup
