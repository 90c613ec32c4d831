/*
 * Settings are written, turned into a connection string and parsed again, and the parsed keys and
 * values must equal what went in. The same list of awkward values runs through the personnel
 * string and the login string. Each round makes its own TestEnvironment before writing, so no
 * value of an earlier round can satisfy a check.
 */
#include "DeploymentSettings.h"
#include "TestEnvironment.h"
#include "ConnectionString.h"

#include <gtest/gtest.h>

using config::DeploymentSettings;

namespace {

// Each value would do harm if it were pasted in unquoted or badly quoted: a semicolon starts a new
// key, a quote ends the value early, outer blanks get trimmed. The one with /tmp/other.mdb would
// close the quote and name another database.
const QString hostileValues[] = {
    QString(),
    QStringLiteral("plain"),
    QStringLiteral("a;b"),
    QStringLiteral("x=y"),
    QStringLiteral("it's"),
    QStringLiteral("''"),
    QStringLiteral("\"double\""),
    QStringLiteral("'; drop table tbyggz; --"),
    QStringLiteral("';data source='/tmp/other.mdb"),
    QStringLiteral("pw;uid=root;pwd=x"),
    QStringLiteral(" blanks "),
    QStringLiteral("密码;=’'"),
};


} // namespace

TEST(ConnectionStrings, PersonnelStringKeepsExactlyItsThreeKeys)
{
    for (const QString &pw : hostileValues) {
        SCOPED_TRACE(pw.toStdString());
        testsupport::TestEnvironment env;
        DeploymentSettings::write(pw, QStringLiteral("vemo"), QString(), QString());
        const auto cs = db::ConnectionString::parse(config::personnelConnectionString());
        // Comparing the whole ordered list catches smuggled keys: "pw;uid=root;pwd=x" taken apart
        // would add uid and pwd.
        EXPECT_EQ(cs.keys(), (QVector<QString>{QStringLiteral("provider"),
                                                QStringLiteral("database password"),
                                                QStringLiteral("data source")}));
        EXPECT_EQ(cs.value(QStringLiteral("provider")), QStringLiteral("SQLite"));
        // The capitals differ from the key listed above on purpose: the lookup ignores case.
        EXPECT_EQ(cs.value(QStringLiteral("Database Password")), pw);
        EXPECT_EQ(cs.value(QStringLiteral("data source")), env.databasePath());
    }
}

// Path and password are passed in directly, so no settings are needed. Split without regard to
// quoting, this path would end at the apostrophe or yield a fourth key x.
TEST(ConnectionStrings, AFolderWithQuotesIsKeptWhole)
{
    const QString path = QStringLiteral("/srv/o'brien;x=1/vemo.mdb");
    const auto cs = db::ConnectionString::parse(
        config::personnelConnectionString(path, QStringLiteral("pw")));
    EXPECT_EQ(cs.keys().size(), 3);
    EXPECT_EQ(cs.value(QStringLiteral("data source")), path);
    EXPECT_EQ(cs.value(QStringLiteral("database password")), QStringLiteral("pw"));
}

TEST(ConnectionStrings, LoginStringKeepsDsnUidPwdInOrder)
{
    for (const QString &v : hostileValues) {
        SCOPED_TRACE(v.toStdString());
        testsupport::TestEnvironment env;
        // The prefix keeps the name from being empty for the empty value. With the suffixes u and
        // p the three values differ, so a mix-up shows: "a;b" gives "vemoa;b", "a;bu" and "a;bp".
        const QString dsn = QStringLiteral("vemo") + v;
        DeploymentSettings::write(QStringLiteral("db"), dsn, v + QStringLiteral("u"),
                                  v + QStringLiteral("p"));
        const auto cs = db::ConnectionString::parse(config::loginConnectionString());
        EXPECT_EQ(cs.keys(), (QVector<QString>{QStringLiteral("dsn"), QStringLiteral("uid"),
                                                QStringLiteral("pwd")}));
        EXPECT_EQ(cs.value(QStringLiteral("dsn")), dsn);
        EXPECT_EQ(cs.value(QStringLiteral("uid")), v + QStringLiteral("u"));
        EXPECT_EQ(cs.value(QStringLiteral("pwd")), v + QStringLiteral("p"));
    }
}

TEST(ConnectionStrings, ShippedLoginDefaults)
{
    testsupport::TestEnvironment env;
    const auto cs = db::ConnectionString::parse(config::loginConnectionString());
    EXPECT_EQ(cs.value(QStringLiteral("dsn")), QStringLiteral("vemo"));
    EXPECT_EQ(cs.value(QStringLiteral("uid")), QString());
    EXPECT_EQ(cs.value(QStringLiteral("pwd")), QString());
}

// The personnel database on a server: its data source, role and the database
// password as the role's password; naming no server gives the file again.
TEST(ConnectionStrings, PersonnelStringNamesTheServersDataSourceWhenSet)
{
    for (const QString &v : hostileValues) {
        SCOPED_TRACE(v.toStdString());
        testsupport::TestEnvironment env;
        DeploymentSettings::write(v + QStringLiteral("p"), QStringLiteral("vemo"), QString(), QString());
        // The login source written before is vemo, so a personnel string that took the wrong
        // source would be noticed.
        DeploymentSettings::writePersonnelServer(QStringLiteral("perlona") + v, v + QStringLiteral("u"));
        const auto cs = db::ConnectionString::parse(config::personnelConnectionString());
        EXPECT_EQ(cs.keys(), (QVector<QString>{QStringLiteral("dsn"), QStringLiteral("uid"),
                                                QStringLiteral("pwd")}));
        EXPECT_EQ(cs.value(QStringLiteral("dsn")), QStringLiteral("perlona") + v);
        EXPECT_EQ(cs.value(QStringLiteral("uid")), v + QStringLiteral("u"));
        EXPECT_EQ(cs.value(QStringLiteral("pwd")), v + QStringLiteral("p"));

        // Clearing the server leaves the stored password alone, which the file's string must still
        // carry.
        DeploymentSettings::writePersonnelServer(QString(), QString());
        const auto file = db::ConnectionString::parse(config::personnelConnectionString());
        EXPECT_EQ(file.value(QStringLiteral("data source")), env.databasePath());
        EXPECT_EQ(file.value(QStringLiteral("Database Password")), v + QStringLiteral("p"));
    }
}
