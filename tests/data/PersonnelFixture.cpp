/*
 * Creates the database, writes the settings that lead to it and installs the message-box handler
 * before a test body runs. The query helpers go through onOwnConnection, which connects by the
 * settings as they stand at that moment. They therefore see committed data, and fail once a test
 * has written a wrong password.
 */
#include "PersonnelFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "PersonnelSchema.h"
#include "Recordset.h"

void PersonnelFixture::SetUp()
{
    db::createPersonnelDatabase(env.databasePath(), DatabasePassword);
    config::DeploymentSettings::write(DatabasePassword, QStringLiteral("vemo"), QString(), QString());
    forms::setMsgBoxHandler([this](const forms::MsgCall &call) {
        calls.push_back(call);
        // Boxes without a Yes/No choice get OK, so `answer` matters for questions only.
        return call.buttons == forms::Buttons::YesNo ? answer : forms::Answer::OK;
    });
}

void PersonnelFixture::TearDown()
{
    // The handler captures this fixture and must not outlive it.
    forms::setMsgBoxHandler({});
}

namespace {

// Runs `sql` with its parameters on a connection of its own and hands the
// command to `use`.
template <class F> auto onOwnConnection(const QString &sql, const QVector<QVariant> &parameters, F use)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Command command(connection);
    command.setText(sql);
    for (const QVariant &p : parameters)
        command.addParameter(p);
    // Command and connection end with this scope, so `use` has to return values, not a recordset;
    // column() copies them out for that reason.
    return use(command);
}

} // namespace

void PersonnelFixture::exec(const QString &sql, const QVector<QVariant> &parameters)
{
    onOwnConnection(sql, parameters, [](db::Command &command) { return command.execute(); });
}

QVariantList PersonnelFixture::column(const QString &sql, const QVector<QVariant> &parameters)
{
    return onOwnConnection(sql, parameters, [](db::Command &command) {
        db::Recordset rs = command.executeQuery();
        QVariantList values;
        for (int row = 0; row < rs.recordCount(); ++row)
            values << rs.valueAt(row, 0);
        return values;
    });
}

QVariant PersonnelFixture::scalar(const QString &sql, const QVector<QVariant> &parameters)
{
    const QVariantList values = column(sql, parameters);
    // No row gives an invalid QVariant, which isNull() cannot tell from a stored Null.
    return values.isEmpty() ? QVariant() : values.first();
}

void PersonnelFixture::dropSalaryUniqueKey()
{
    exec(QStringLiteral("drop table tbyggz"));
    exec(QStringLiteral(
        "create table tbyggz (vcssbm TEXT, vcxm TEXT, fdx REAL, fbt REAL, fjj REAL, fjb REAL,"
        " fzfbt REAL, ffz REAL, fylj REAL, fylbx REAL, fzfgjj REAL, fsds REAL, fsfgz REAL)"));
}
