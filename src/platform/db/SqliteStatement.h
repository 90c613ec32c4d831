#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// A prepared statement, finalized by its owner. Every call that fails throws
// DbError through SqliteError.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds by the value's type: text, numbers, bool as integer, QDate as
    // 'yyyy-MM-dd', QDateTime as 'yyyy-MM-dd HH:mm:ss', bytes, Null.
    void bind(int index, const QVariant &value); // 1-based
    void bindAll(const QVector<QVariant> &values);
    // True while a row is there.
    bool step();
    void reset();

    sqlite3_stmt *handle() const { return m_stmt; }
    sqlite3 *db() const { return m_db; }
    bool hasMore() const; // a second statement follows in the text

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_more = false;
};

} // namespace db
