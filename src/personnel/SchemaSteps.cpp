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

#include "Dialect.h"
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

// Version 5: on the server, a log of the rows each statement changed, so a
// recordset re-reads only those, whoever changed them. Statement triggers
// with transition tables write it; each entry carries its transaction, so a
// reader takes in what committed after its snapshot whatever the order of
// the commits. A statement that changed much of a table, and a truncate,
// log the table as a whole. Old entries are pruned by the desks
// (perlona_prune_changes); a snapshot older than the pruned ones reads its
// table whole. The file follows its changes in the program itself.
void changeLogStep(SchemaChange &change)
{
    if (!change.onServer())
        return;
    change.run(QStringLiteral("create table perlona_changes (\n"
                              "  seq bigint generated always as identity primary key,\n"
                              "  tbl oid not null,\n"
                              "  row_id bigint,\n"
                              "  xid xid8 not null default pg_current_xact_id(),\n"
                              "  at timestamptz not null default now()\n)"));
    change.run(QStringLiteral("create index perlona_changes_since on perlona_changes (tbl, xid)"));
    change.run(QStringLiteral("create index perlona_changes_at on perlona_changes (at)"));
    change.run(QStringLiteral("create table perlona_changes_pruned (\n"
                              "  xid xid8 not null default '0',\n"
                              "  one boolean primary key default true check (one)\n)"));
    change.run(QStringLiteral("insert into perlona_changes_pruned default values"));
    change.run(QStringLiteral(
        "create function perlona_log_rows() returns trigger language plpgsql as $body$\n"
        "declare n bigint;\n"
        "begin\n"
        "  if tg_op = 'DELETE' then select count(*) into n from old_rows;\n"
        "  else select count(*) into n from new_rows; end if;\n"
        "  if n = 0 then return null; end if;\n"
        "  if n > greatest(4096, (select reltuples from pg_class where oid = tg_relid) / 8) then\n"
        "    insert into perlona_changes (tbl, row_id) values (tg_relid, null);\n"
        "  elsif tg_op = 'INSERT' then\n"
        "    insert into perlona_changes (tbl, row_id) select tg_relid, rowid from new_rows;\n"
        "  elsif tg_op = 'DELETE' then\n"
        "    insert into perlona_changes (tbl, row_id) select tg_relid, rowid from old_rows;\n"
        "  else\n"
        "    insert into perlona_changes (tbl, row_id)\n"
        "      select tg_relid, rowid from new_rows union select tg_relid, rowid from old_rows;\n"
        "  end if;\n"
        "  return null;\n"
        "end\n$body$"));
    change.run(QStringLiteral(
        "create function perlona_log_truncate() returns trigger language plpgsql as $body$\n"
        "begin\n"
        "  insert into perlona_changes (tbl, row_id) values (tg_relid, null);\n"
        "  return null;\n"
        "end\n$body$"));
    // Makes the triggers of one table that has the row identity.
    change.run(QStringLiteral(
        "create function perlona_follow(t regclass) returns void language plpgsql as $body$\n"
        "begin\n"
        "  execute format('create trigger perlona_changes_insert after insert on %1$s"
        " referencing new table as new_rows for each statement execute function perlona_log_rows()', t);\n"
        "  execute format('create trigger perlona_changes_update after update on %1$s"
        " referencing old table as old_rows new table as new_rows for each statement"
        " execute function perlona_log_rows()', t);\n"
        "  execute format('create trigger perlona_changes_delete after delete on %1$s"
        " referencing old table as old_rows for each statement execute function perlona_log_rows()', t);\n"
        "  execute format('create trigger perlona_changes_truncate after truncate on %1$s"
        " for each statement execute function perlona_log_truncate()', t);\n"
        "end\n$body$"));
    change.run(QStringLiteral(
        "select perlona_follow(c.oid) from pg_class c join pg_attribute a on a.attrelid = c.oid"
        " where c.relnamespace = current_schema()::regnamespace and c.relkind = 'r'"
        " and c.relname not like 'perlona%' and a.attname = 'rowid' and not a.attisdropped"));
    // Entries older than `keep` go; one desk at a time, the others do not wait.
    change.run(QStringLiteral(
        "create function perlona_prune_changes(keep interval) returns void language plpgsql as $body$\n"
        "declare upto xid8;\n"
        "begin\n"
        "  if not pg_try_advisory_xact_lock(7602519) then return; end if;\n"
        "  with gone as (delete from perlona_changes where at < now() - keep returning xid)\n"
        "    select xid into upto from gone order by xid desc limit 1;\n"
        "  if upto is not null then\n"
        "    update perlona_changes_pruned set xid = upto where xid < upto;\n"
        "  end if;\n"
        "end\n$body$"));
}

// Version 6: the reports sum a month's payroll history by department, and
// the net pay over months; an index holding the month, the department and
// every amount answers them in the order they group by, without reading the
// table's rows. The amounts are named here, not taken from the salary rule,
// so the step stays what it was.
void payrollReportIndexStep(SchemaChange &change)
{
    const QString amounts = QStringLiteral("fsfgz, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds");
    if (change.onServer())
        change.run(QStringLiteral("create index tbgzff_cyf_vcssbm on tbgzff (cyf, vcssbm) include (%1)").arg(amounts));
    else
        change.run(QStringLiteral("create index tbgzff_cyf_vcssbm on tbgzff (cyf, vcssbm, %1)").arg(amounts));
}

// Version 7: on the server the history numbers and chains each entry itself
// as the row goes in (an insert without a number), under a lock held to the
// commit: only that last moment of a change waits for the other desks, not
// the whole change. The hash is the program's (history::entryHash), field by
// field: the previous hash, then each field as its UTF-8 byte count, ':' and
// the field.
void serverChainStep(SchemaChange &change)
{
    if (!change.onServer())
        return;
    change.run(QStringLiteral(
        "create function perlona_chain_entry() returns trigger language plpgsql as $body$\n"
        "declare\n"
        "  last_number bigint;\n"
        "  input text;\n"
        "  field text;\n"
        "begin\n"
        "  perform pg_advisory_xact_lock(7602520);\n"
        "  select ixh, vchash into last_number, input from tbxgjl order by ixh desc limit 1;\n"
        "  new.ixh := coalesce(last_number, 0) + 1;\n"
        "  input := coalesce(input, '');\n"
        "  foreach field in array array[new.ixh::text, new.vcsj, new.vcczy, new.vcck, new.vccz, new.vcbm,\n"
        "                               new.vcjl, new.ihs::text, new.vcnr, new.vczy] loop\n"
        "    input := input || octet_length(convert_to(field, 'UTF8'))::text || ':' || field;\n"
        "  end loop;\n"
        "  new.vchash := encode(sha256(convert_to(input, 'UTF8')), 'hex');\n"
        "  return new;\n"
        "end\n$body$"));
    change.run(QStringLiteral("create trigger tbxgjl_chain before insert on tbxgjl for each row"
                              " when (new.ixh is null) execute function perlona_chain_entry()"));
}

// Version 8: on the server, an index of the salary rows whose net pay is not
// what the rule makes of their amounts. A recomputation reads and writes
// those rows while every save of the table waits for it: through the index
// it finds them without reading the table. The rule is named here as it
// stood, so the step stays what it was.
void netPayDueStep(SchemaChange &change)
{
    if (!change.onServer())
        return;
    const QString rule = QStringLiteral("(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)");
    change.run(QStringLiteral("create index tbyggz_fsfgz_due on tbyggz (rowid) where %1")
                   .arg(db::Dialect::postgres().differs(QStringLiteral("fsfgz"), rule)));
}

// Version 9: the net pay of each closed month by department as stored, kept
// by the month close, so the trend over the months reads a row per month and
// department instead of every payroll row. Filled here from the months
// already closed.
void payrollTotalsStep(SchemaChange &change)
{
    const QString amount = change.onServer() ? QStringLiteral("double precision") : QStringLiteral("real");
    change.run(QStringLiteral("create table tbgzffhz (cyf text not null, vcssbm text, irs integer not null, fsfgz %1)")
                   .arg(amount));
    change.run(QStringLiteral("create index tbgzffhz_cyf on tbgzffhz (cyf, vcssbm, fsfgz)"));
    change.run(QStringLiteral("insert into tbgzffhz (cyf, vcssbm, irs, fsfgz)"
                              " select cyf, vcssbm, count(*), sum(fsfgz) from tbgzff group by cyf, vcssbm"));
}

} // namespace

const QVector<SchemaStep> &schemaSteps()
{
    static const QVector<SchemaStep> steps{
        {QStringLiteral("人事表"), personnelTablesStep}, // version 1
        {QStringLiteral("工资发放记录"), payrollHistoryStep}, // version 2
        {QStringLiteral("销假记录"), leaveHistoryStep}, // version 3
        {QStringLiteral("修改记录"), changeHistoryStep}, // version 4
        {QStringLiteral("服务器变更记录"), changeLogStep}, // version 5
        {QStringLiteral("工资报表索引"), payrollReportIndexStep}, // version 6
        {QStringLiteral("服务器修改记录链"), serverChainStep}, // version 7
        {QStringLiteral("服务器实发工资待算索引"), netPayDueStep}, // version 8
        {QStringLiteral("工资月度合计"), payrollTotalsStep}, // version 9
        // New steps go here, one line each: {QStringLiteral("说明"), function},
    };
    return steps;
}

} // namespace personnel
