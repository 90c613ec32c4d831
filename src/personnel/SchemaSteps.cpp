// The upgrade steps of the personnel database, in order.
//
// To change the layout, add ONE step: write a function below that makes the
// change on both engines (change.createTable for a table whose columns follow
// the naming rules of db::columnKind, change.run for anything else, with
// change.onServer() where the two engines' SQL differs), and append it to the
// list at the bottom. Its version is its place in the list. Never edit or
// reorder a step that has shipped: databases out there went through it.
// The runner holds the transaction and records the version; a step that
// throws leaves the database as it was.

#include "SchemaVersion.h"

#include "PersonnelSchema.h"
#include "PersonnelTables.h"
#include "PostgresSchema.h"

namespace personnel {

namespace {

// Version 1: the five personnel tables.
void personnelTablesStep(SchemaChange &change)
{
    for (const db::PersonnelTable &table : db::personnelTables())
        change.createTable(table);
}

// Version 2: the payroll history. Its month is checked for its form, and the
// key is the month with the name.
void payrollHistoryStep(SchemaChange &change)
{
    const db::PersonnelTable &table = db::payrollHistoryTable();
    const bool server = change.onServer();
    QStringList lines;
    for (const QString &c : table.columns)
        lines << (server ? db::postgresColumnSql(table.name, c) : db::sqliteColumnSql(c));
    if (server)
        lines << QStringLiteral("  rowid bigint generated always as identity primary key")
              << QStringLiteral("  constraint cyf check (cyf ~ '^[0-9]{4}-(0[1-9]|1[0-2])$')")
              << QStringLiteral("  constraint vcxm check (vcxm is not null)")
              << QStringLiteral("  constraint tbgzff_cyf_vcxm_key unique (cyf, vcxm)");
    else
        lines << QStringLiteral("  CONSTRAINT cyf CHECK (typeof(cyf)='text' AND cyf GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]'"
                                " AND substr(cyf, 6, 2) BETWEEN '01' AND '12')")
              << QStringLiteral("  CONSTRAINT vcxm CHECK (vcxm IS NOT NULL)")
              << QStringLiteral("  UNIQUE (cyf, vcxm)");
    change.run(QStringLiteral("create table %1 (\n%2\n)").arg(table.name, lines.join(QStringLiteral(",\n"))));
    // An employee's months are looked up by name.
    change.run(QStringLiteral("create index tbgzff_vcxm on tbgzff (vcxm, cyf)"));
}

// Version 3: the leave history, a row per attendance row a cancellation
// stamped, kept whatever later happens to that attendance row. The reports
// read it by the time of the cancellation.
void leaveHistoryStep(SchemaChange &change)
{
    change.createTable(db::leaveHistoryTable());
    change.run(QStringLiteral("create index tbxjjl_dxjsj on tbxjjl (dxjsj)"));
}

// Version 4: the change history. An entry is numbered by the program (the
// chain of hashes follows the numbers, so they are never reused), its time is
// ISO text, and the rest is text both engines keep byte for byte.
void changeHistoryStep(SchemaChange &change)
{
    if (change.onServer()) {
        change.run(QStringLiteral("create table tbxgjl (\n"
                                  "  ixh bigint primary key,\n"
                                  "  vcsj text not null,\n"
                                  "  vcczy text not null,\n"
                                  "  vcck text not null,\n"
                                  "  vccz text not null,\n"
                                  "  vcbm text not null,\n"
                                  "  vcjl text not null,\n"
                                  "  ihs bigint not null,\n"
                                  "  vcnr text not null,\n"
                                  "  vczy text not null,\n"
                                  "  vchash text not null\n"
                                  ")"));
    } else {
        change.run(QStringLiteral("CREATE TABLE tbxgjl (\n"
                                  "  ixh INTEGER PRIMARY KEY,\n"
                                  "  vcsj TEXT NOT NULL,\n"
                                  "  vcczy TEXT NOT NULL,\n"
                                  "  vcck TEXT NOT NULL,\n"
                                  "  vccz TEXT NOT NULL,\n"
                                  "  vcbm TEXT NOT NULL,\n"
                                  "  vcjl TEXT NOT NULL,\n"
                                  "  ihs INTEGER NOT NULL CHECK (typeof(ihs)='integer'),\n"
                                  "  vcnr TEXT NOT NULL,\n"
                                  "  vczy TEXT NOT NULL,\n"
                                  "  vchash TEXT NOT NULL\n"
                                  ")"));
    }
    // The window reads a record's, a table's or an operator's entries newest
    // first, a page at a time.
    change.run(QStringLiteral("create index tbxgjl_vcjl on tbxgjl (vcjl, ixh)"));
    change.run(QStringLiteral("create index tbxgjl_vcbm on tbxgjl (vcbm, ixh)"));
    change.run(QStringLiteral("create index tbxgjl_vcczy on tbxgjl (vcczy, ixh)"));
}

} // namespace

const QVector<SchemaStep> &schemaSteps()
{
    static const QVector<SchemaStep> steps{
        {QStringLiteral("人事表"), personnelTablesStep}, // version 1
        {QStringLiteral("工资发放记录"), payrollHistoryStep}, // version 2
        {QStringLiteral("销假记录"), leaveHistoryStep}, // version 3
        {QStringLiteral("修改记录"), changeHistoryStep}, // version 4
        // New steps go here, one line each: {QStringLiteral("说明"), function},
    };
    return steps;
}

} // namespace personnel
