#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace db {

class Connection;
class Dialect;
class Recordset;
class RowTap;
class SideRead;
namespace detail { class Provider; }

// One statement on a connection, with positional '?' parameters.
// Parameters: QString (text), double/int/qlonglong (number), QDate/QDateTime
// (date, stored as ISO text), QByteArray (bytes), a Null QVariant (Null).
class Command {
public:
    explicit Command(Connection &connection); // throws DbError when not open
    ~Command();

    void setText(const QString &sql);
    const QString &text() const { return m_text; }
    void addParameter(const QVariant &value);
    // Binds `tap` as the next parameter, at the "?" of Dialect::tapped();
    // it must outlive execute(). Throws DbError where the engine has no
    // taps (Dialect::taps()).
    void addTap(RowTap &tap);
    void clearParameters();

    // The SQL of the engine the command runs on.
    const Dialect &dialect() const;

    // Runs the statement; returns the number of rows changed. Throws DbError.
    int execute();
    // Runs a query and returns its rows as a snapshot. Throws DbError.
    Recordset executeQuery();
    // Starts the query on a handle and thread of its own, over exactly what
    // this connection's open write transaction sees now, for its taps, while
    // this connection goes on: changes made after the start are not seen.
    // Null where that cannot be: not inside a write transaction of the
    // embedded engine, or one that has already written. Throws DbError.
    std::unique_ptr<SideRead> readAside();

private:
    std::shared_ptr<detail::Provider> m_provider;
    QString m_text;
    QVector<QVariant> m_parameters;
};

} // namespace db
