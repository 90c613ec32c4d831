/*
 * Gives each test a personnel database on its engine and short ways to run SQL on it. Both
 * branches leave the connection open and its string stored, so that a test can open further
 * connections to the same database.
 */
#include "EngineFixture.h"

#include "PersonnelFixture.h"
#include "PostgresSchema.h"

void EngineTest::SetUp()
{
    if (onPostgres()) {
        database = std::make_unique<testsupport::PostgresDatabase>(testsupport::PostgresServer::shared());
        connectionString = database->connectionString();
        conn.open(connectionString);
        // Needs the open connection, as the tables are created through it.
        db::createPostgresSchema(conn);
    } else {
        connectionString = PersonnelFixture::create(env);
        conn.open(connectionString);
    }
}

int EngineTest::exec(const QString &sql, const QVector<QVariant> &parameters)
{
    return exec(conn, sql, parameters);
}

int EngineTest::exec(db::Connection &c, const QString &sql, const QVector<QVariant> &parameters)
{
    db::Command cmd(c);
    cmd.setText(sql);
    // Values are bound by position, so their order must be that of the placeholders.
    for (const QVariant &p : parameters)
        cmd.addParameter(p);
    return cmd.execute();
}

QVariantList EngineTest::column(const QString &sql, const QVector<QVariant> &parameters)
{
    db::Command cmd(conn);
    cmd.setText(sql);
    for (const QVariant &p : parameters)
        cmd.addParameter(p);
    db::Recordset rs = cmd.executeQuery();
    QVariantList values;
    for (int row = 0; row < rs.recordCount(); ++row)
        values << rs.valueAt(row, 0);
    return values;
}
