#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace db {

class Connection;
class Dialect;
class Recordset;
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
    void clearParameters();

    // The SQL of the engine the command runs on.
    const Dialect &dialect() const;

    // Runs the statement; returns the number of rows changed. Throws DbError.
    int execute();
    // Runs a query and returns its rows as a snapshot. Throws DbError.
    Recordset executeQuery();

private:
    std::shared_ptr<detail::Provider> m_provider;
    QString m_text;
    QVector<QVariant> m_parameters;
};

} // namespace db
