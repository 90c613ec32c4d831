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

#include "PersonnelTables.h"

namespace personnel {

namespace {

// Version 1: the five personnel tables.
void personnelTablesStep(SchemaChange &change)
{
    for (const db::PersonnelTable &table : db::personnelTables())
        change.createTable(table);
}

} // namespace

const QVector<SchemaStep> &schemaSteps()
{
    static const QVector<SchemaStep> steps{
        {QStringLiteral("人事表"), personnelTablesStep}, // version 1
        // New steps go here, one line each: {QStringLiteral("说明"), function},
    };
    return steps;
}

} // namespace personnel
