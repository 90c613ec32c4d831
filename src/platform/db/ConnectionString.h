#pragma once

#include <QString>
#include <QVector>
#include <utility>

namespace db {

// `key=value;` pairs. Values may be quoted with ' or " (the quote doubled
// inside), so a value holding ';', '=' or quotes can never add or change a key.
// Keys are case-insensitive and trimmed; a key given twice is refused.
class ConnectionString {
public:
    // Throws DbError (Fail) on a malformed string or a repeated key. The
    // description never repeats a value, since values may be passwords.
    static ConnectionString parse(const QString &text);

    // 'value' with inner quotes doubled.
    static QString quote(const QString &value);

    // Builder: adds a pair (throws DbError on a repeated key).
    ConnectionString &add(const QString &key, const QString &value);
    // All pairs, every value quoted.
    QString toString() const;

    bool contains(const QString &key) const;
    // The value, or `fallback` when the key is absent.
    QString value(const QString &key, const QString &fallback = {}) const;
    // Keys (lower case) in the order given.
    QVector<QString> keys() const;

private:
    QVector<std::pair<QString, QString>> m_pairs; // lower-case key, value
};

} // namespace db
