/*
 * Gives each login test its starting state: message boxes that are recorded instead of shown, a
 * database file, and the data source and settings that lead to it. The constructor does all this
 * before a derived fixture's constructor runs, so that one can already call addAccount.
 */
#include "LoginFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "OdbcIni.h"
#include "PersonnelFixture.h"
#include "PersonnelSchema.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

LoginFixture::LoginFixture()
{
    forms::setMsgBoxHandler([this](const forms::MsgCall &call) {
        messages.append(call);
        return forms::Answer::OK;
    });
    testsupport::createPersonnelDatabase(env.databasePath(), QStringLiteral("gate"));
    useDataSource(QStringLiteral("vemo"), env.databasePath());
}

LoginFixture::~LoginFixture()
{
    // The handler captures this fixture, so it is taken out before the messages it appends to are
    // destroyed.
    forms::setMsgBoxHandler({});
}

void LoginFixture::useDataSource(const QString &dsn, const QString &database)
{
    setup::OdbcIni::writeDsn(dsn, QStringLiteral("SQLite3"), database);
    config::DeploymentSettings::write(QStringLiteral("gate"), dsn, QString(), QString());
}

// Both values are bound as parameters, so quotes in a name are stored as they are, and an empty
// QVariant can be passed for a Null password.
void LoginFixture::addAccount(const QString &name, const QVariant &password)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Command insert(connection);
    insert.setText(QStringLiteral("insert into tbdlxx(vcyhm, vcmm) values(?, ?)"));
    insert.addParameter(name);
    insert.addParameter(password);
    insert.execute();
}

QLineEdit *LoginFixture::userBox(QWidget *control)
{
    return control->findChild<QLineEdit *>(QStringLiteral("txtUserName"));
}

QLineEdit *LoginFixture::passwordBox(QWidget *control)
{
    return control->findChild<QLineEdit *>(QStringLiteral("txtPwd"));
}

QPushButton *LoginFixture::okButton(QWidget *control)
{
    return control->findChild<QPushButton *>(QStringLiteral("cmdOK"));
}

QPushButton *LoginFixture::cancelButton(QWidget *control)
{
    // The object name really is spelled cmdCanel; findChild compares names exactly and returns
    // null for another spelling.
    return control->findChild<QPushButton *>(QStringLiteral("cmdCanel"));
}

QString LoginFixture::property(QObject *control, const char *name)
{
    return control->property(name).toString();
}
