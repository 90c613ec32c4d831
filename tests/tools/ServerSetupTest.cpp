#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "OdbcIni.h"
#include "PasswordHash.h"
#include "PostgresServer.h"
#include "Recordset.h"
#include "TestFiles.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using config::DeploymentSettings;

namespace {

// perlona-setup, run as the operator runs it.
struct SetupRun : testsupport::ProgramRun {
    static SetupRun of(const QStringList &arguments)
    {
        return {testsupport::runProgram(testsupport::TestEnvironment::buildProgramFolder()
                                            + QStringLiteral("/perlona-setup"),
                                        arguments)};
    }
};

// perlona-setup --server against a database of its own on the run's server,
// as an administrator runs it once the server, the database and the role exist.
class ServerSetupTest : public ::testing::Test {
protected:
    QString secretFile(const QString &name, const QString &line) const
    {
        const QString path = env.root() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(line.toUtf8() + "\n");
        return path;
    }
    // With `rolePassword` empty, the role's right password.
    SetupRun setup(const QStringList &more = {}, const QString &rolePassword = {}) const
    {
        return SetupRun::of(QStringList{"--folder", env.programFolder(), "--server", dsn, "--host", server.host(),
                                        "--port", server.port(), "--database", database.name(), "--db-user",
                                        server.user(), "--database-password-file",
                                        secretFile("role.txt", rolePassword.isEmpty() ? server.password() : rolePassword),
                                        "--password-file", secretFile("operator.txt", operatorPassword)}
                            + more);
    }
    qlonglong count(db::Connection &c, const QString &sql)
    {
        db::Command cmd(c);
        cmd.setText(sql);
        return cmd.executeQuery().valueAt(0, 0).toLongLong();
    }

    testsupport::TestEnvironment env;
    const testsupport::PostgresServer &server = testsupport::PostgresServer::shared();
    testsupport::PostgresDatabase database{server};
    const QString operatorPassword = QStringLiteral("Op;er}ator'1");
    // A name of its own: the driver manager keeps what it read of a data source.
    const QString dsn = database.name() + QStringLiteral("_perlona");
};

} // namespace

TEST_F(ServerSetupTest, WritesTheDataSourceSchemaAccountDemoAndSettings)
{
    const SetupRun r = setup({"--demo"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(server.password())) << r.out.toStdString();

    const struct { const char *key; QString value; } keys[] = {
        {"Driver", QStringLiteral("PostgreSQL Unicode")}, {"Servername", server.host()}, {"Port", server.port()},
        {"Database", database.name()},  {"ByteaAsLongVarBinary", "1"}, {"CommLog", "0"}, {"Debug", "0"},
        {"KeepaliveTime", "30"}, {"KeepaliveInterval", "10"}};
    for (const auto &k : keys)
        EXPECT_EQ(setup::OdbcIni::value(dsn, k.key), k.value) << k.key;

    EXPECT_EQ(DeploymentSettings::personnelDsn(), dsn);
    EXPECT_EQ(DeploymentSettings::personnelUser(), server.user());
    EXPECT_EQ(DeploymentSettings::databasePassword(), server.password());
    EXPECT_EQ(DeploymentSettings::loginDsn(), dsn);
    EXPECT_EQ(DeploymentSettings::loginUser(), server.user());
    EXPECT_EQ(DeploymentSettings::loginPassword(), server.password());

    // Perlona's connection string reaches the server, where the demo and the account are.
    db::Connection c;
    c.open(config::personnelConnectionString());
    EXPECT_EQ(count(c, "select count(*) from tbygjbxx where octet_length(izp) > 0"), 12);
    EXPECT_EQ(count(c, "select count(*) from tbyggz where fsfgz is not null"), 12);
    db::Command account(c);
    account.setText("select vcmm from tbdlxx where vcyhm=?");
    account.addParameter(QStringLiteral("admin"));
    EXPECT_TRUE(config::PasswordHash::verify(account.executeQuery().valueAt(0, 0).toString(), operatorPassword));
}

TEST_F(ServerSetupTest, ASecondRunKeepsTheRecordsOnlyWithForce)
{
    ASSERT_EQ(setup({"--demo"}).code, 0);
    const SetupRun again = setup();
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("已有人事表"))) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force"))) << again.err.toStdString();

    const SetupRun forced = setup({"--force", "--demo"});
    ASSERT_EQ(forced.code, 0) << forced.err.toStdString();
    EXPECT_TRUE(forced.out.contains(QStringLiteral("未添加示例数据"))) << forced.out.toStdString();
    db::Connection c;
    c.open(config::personnelConnectionString());
    EXPECT_EQ(count(c, "select count(*) from tbygjbxx"), 12);
}

// The driver list turns the driver's communication log on, and the driver
// opens its log by that list before it reads the data source.
TEST_F(ServerSetupTest, TurnsOffTheDriversCommunicationLogInTheDriverList)
{
    QTemporaryDir drivers;
    const QString list = drivers.filePath("odbcinst.ini");
    QFile::copy(qEnvironmentVariable("ODBCSYSINI") + "/odbcinst.ini", list);
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll().replace("CommLog=0", "CommLog=1");
    f.resize(0);
    f.write(text);
    f.close();
    const QByteArray previous = qgetenv("ODBCSYSINI");
    qputenv("ODBCSYSINI", QFile::encodeName(drivers.path()));
    const SetupRun r = setup();
    qputenv("ODBCSYSINI", previous);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile after(list);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray written = after.readAll();
    EXPECT_FALSE(written.contains("CommLog=1")) << written.constData();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已关闭驱动 PostgreSQL Unicode 的通信日志"))) << r.out.toStdString();
}

TEST_F(ServerSetupTest, AWrongRolePasswordChangesNoSettingAndKeepsThePasswordOutOfTheMessage)
{
    const QString wrong = QStringLiteral("wrong;pw}9");
    const SetupRun r = setup({}, wrong);
    const QString &err = r.err;
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(err.contains(wrong)) << err.toStdString();
    EXPECT_TRUE(err.contains(dsn)) << err.toStdString();
    EXPECT_TRUE(DeploymentSettings::personnelDsn().isEmpty());
}

TEST_F(ServerSetupTest, CheckCoversTheDatabaseOnTheServer)
{
    ASSERT_EQ(setup().code, 0);
    const QStringList check{"--folder", env.programFolder(), "--check"};
    const SetupRun good = SetupRun::of(check);
    EXPECT_TRUE(good.out.contains(QStringLiteral("[正常] 人事数据库 (数据源“%1”)").arg(dsn))) << good.out.toStdString();
    EXPECT_TRUE(good.out.contains(QStringLiteral("[正常] 人事表"))) << good.out.toStdString();
    EXPECT_TRUE(good.out.contains(QStringLiteral("[正常] 登录数据源“%1”").arg(dsn))) << good.out.toStdString();
    // The operator account the setup wrote is the history's one entry.
    EXPECT_TRUE(good.out.contains(QStringLiteral("[正常] 修改记录: 1 条, 每一条都与它的摘要和上一条相符")))
        << good.out.toStdString();

    // Photos as large objects, and a table gone.
    setup::OdbcIni::writeKeys(dsn, {{QStringLiteral("ByteaAsLongVarBinary"), QStringLiteral("0")}});
    {
        db::Connection c;
        c.open(config::personnelConnectionString());
        db::Command drop(c);
        drop.setText("drop table tbyggzpj");
        drop.execute();
        db::Command edit(c);
        edit.setText("update tbxgjl set vcczy='别人'");
        edit.execute();
    }
    const SetupRun bad = SetupRun::of(check);
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.contains(QStringLiteral("[失败] 数据源“%1”的照片存法").arg(dsn))) << bad.out.toStdString();
    EXPECT_TRUE(bad.out.contains(QStringLiteral("[失败] 人事表: tbyggzpj"))) << bad.out.toStdString();
    EXPECT_TRUE(bad.out.contains(QStringLiteral("[失败] 修改记录: 第 1 条 ("))) << bad.out.toStdString();
}
