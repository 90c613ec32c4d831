/*
 * Builds the statements that create tbgzff and its index for PostgreSQL or SQLite, and runs them.
 * Both variants draw on the one list from columns(), and create() picks between them by the
 * connection's dialect.
 */
#include "PayrollTable.h"

#include "Command.h"
#include "Connection.h"
#include "NetPay.h"
#include "PersonnelSchema.h"
#include "PostgresSchema.h"

namespace payroll {

const QStringList &PayrollTable::columns()
{
    // Built on the first call and shared afterwards. The middle part follows the components of
    // NetPay, so a component added there also becomes a column here.
    static const QStringList list = [] {
        QStringList c{QStringLiteral("cyf"), QStringLiteral("vcssbm"), QStringLiteral("vcxm")};
        for (const salary::Component &component : salary::NetPay::components())
            c << component.column;
        c << QStringLiteral("fsfgz") << QStringLiteral("vcjsr") << QStringLiteral("djssj");
        return c;
    }();
    return list;
}

QStringList PayrollTable::createStatements(db::Dialect::Engine engine)
{
    const bool server = engine == db::Dialect::Engine::Postgres;
    QStringList lines;
    for (const QString &c : columns())
        lines << (server ? db::postgresColumnSql(name(), c) : db::sqliteColumnSql(c));
    // Checks named after their column, as the other tables name theirs.
    if (server) {
        // SQLite gives a table its rowid by itself; PostgreSQL needs this column, as the history
        // is read in rowid order.
        lines << QStringLiteral("  rowid bigint generated always as identity primary key")
              << QStringLiteral("  constraint cyf check (cyf ~ '^[0-9]{4}-(0[1-9]|1[0-2])$')")
              << QStringLiteral("  constraint vcxm check (vcxm is not null)")
              << QStringLiteral("  constraint tbgzff_cyf_vcxm_key unique (cyf, vcxm)");
        return {QStringLiteral("create table tbgzff (\n%1\n)").arg(lines.join(QStringLiteral(",\n"))),
                QStringLiteral("create index tbgzff_vcxm on tbgzff (vcxm, cyf)")};
    }
    // GLOB alone would let "2026-13" and "2026-00" through, so the last two characters are
    // compared as well. The typeof test is needed because a SQLite column can hold values of other
    // types.
    lines << QStringLiteral("  CONSTRAINT cyf CHECK (typeof(cyf)='text' AND cyf GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]'"
                            " AND substr(cyf, 6, 2) BETWEEN '01' AND '12')")
          << QStringLiteral("  CONSTRAINT vcxm CHECK (vcxm IS NOT NULL)")
          << QStringLiteral("  UNIQUE (cyf, vcxm)");
    return {QStringLiteral("CREATE TABLE tbgzff (\n%1\n)").arg(lines.join(QStringLiteral(",\n"))),
            QStringLiteral("CREATE INDEX tbgzff_vcxm ON tbgzff (vcxm, cyf)")};
}

void PayrollTable::create(db::Connection &connection)
{
    // The table comes before its index. A failing statement ends the loop, so a caller who wants
    // both or neither must hold a transaction.
    for (const QString &sql : createStatements(connection.dialect().engine())) {
        db::Command command(connection);
        command.setText(sql);
        command.execute();
    }
}

} // namespace payroll
