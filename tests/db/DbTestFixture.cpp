/*
 * Gives a database test its own newly created personnel database and an open connection to it,
 * with short ways to run a statement. Calls that name no connection use the fixture's own.
 */
#include "DbTestFixture.h"

#include "PersonnelFixture.h"

void DbTest::SetUp()
{
    connectionString = PersonnelFixture::create(env);
    conn.open(connectionString);
}

int DbTest::exec(const QString &sql, std::initializer_list<QVariant> parameters)
{
    return exec(conn, sql, parameters);
}

int DbTest::exec(db::Connection &c, const QString &sql, std::initializer_list<QVariant> parameters)
{
    db::Command cmd(c);
    cmd.setText(sql);
    // Parameters are added in list order, which has to match the question marks from left to
    // right.
    for (const QVariant &p : parameters)
        cmd.addParameter(p);
    return cmd.execute();
}

void DbTest::addSalary(const QString &name, const QVariant &basePay)
{
    exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
         {QStringLiteral("人事处"), name, basePay, QStringLiteral("0"), QStringLiteral("0"),
          QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
          QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QVariant()});
}
