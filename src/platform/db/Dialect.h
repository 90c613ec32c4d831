#pragma once

#include <QString>
#include <QStringList>

namespace db {

// The SQL that differs between the two engines, one place per difference, so
// that windows and controllers write a statement once for both. A connection
// hands out the dialect of the engine it reached.
class Dialect {
public:
    enum class Engine { Sqlite, Postgres };

    static const Dialect &sqlite();
    static const Dialect &postgres();

    Engine engine() const { return m_engine; }

    // "<column> = ?" where letter case does not count.
    QString equalsIgnoringCase(const QString &column) const;
    // The whole days from the date in `dateColumn` to a date bound at "?"
    // (a QDate parameter); Null when the column is Null.
    QString daysFrom(const QString &dateColumn) const;
    // The month of a date or date-and-time column as "YYYY-MM" text.
    QString monthOf(const QString &column) const;
    // A statement after which the connection only reads.
    QString readOnlySession() const;
    // True where the value of `column` is not that of `expression`, bit for
    // bit: Null differs from a number, and on the server a negative zero
    // from a zero (which compare equal).
    QString differs(const QString &column, const QString &expression) const;
    // The size in bytes of a long binary column's value.
    QString byteLength(const QString &column) const;
    // The statements that open a transaction which writes `tables` and keeps
    // every other writer of them waiting until it ends (the file has one
    // writer at a time anyway; the server locks the tables).
    QStringList beginWriting(const QStringList &tables) const;
    // The statements that open a transaction which writes the rows of
    // `table` whose `keyColumn` holds the value bound at the last "?": on the
    // server only those rows wait for it, and it for their writers.
    QStringList beginWritingRows(const QString &table, const QString &keyColumn) const;
    // The same for rows of `table` the transaction locks itself as it reads
    // them (`select ... for update`): on the server nothing waits for it but
    // the writers of those rows.
    QStringList beginWritingRows(const QString &table) const;
    // Whether a statement can hand the rows it works on to the program
    // (RowTap.h): on the embedded engine.
    bool taps() const { return m_engine == Engine::Sqlite; }
    // The call that hands `values` of each row to a tap bound at its "?" and
    // stands for the last of them: perlona_tap(?, v1, ..., vn). Empty where
    // the engine has no taps.
    QString tapped(const QStringList &values) const;
    // Whether "select *" returns the row identity "rowid" as a column (then
    // the data layer takes it out of the fields).
    bool rowidIsColumn() const { return m_engine == Engine::Postgres; }

private:
    explicit Dialect(Engine engine) : m_engine(engine) {}
    Engine m_engine;
};

} // namespace db
