#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "HistoryRows.h"
#include "OdbcIni.h"
#include "PasswordHash.h"
#include "PostgresDataSource.h"
#include "PostgresServer.h"
#include "Recordset.h"
#include "TestFiles.h"
#include "TestEnvironment.h"
#include "Transaction.h"

#include <QDateTime>
#include <QDir>

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using config::DeploymentSettings;

namespace {

// A file in the test's folder holding one line: a password for the tool.
QString writtenSecret(const testsupport::TestEnvironment &env, const QString &name, const QString &line)
{
    const QString path = env.root() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(line.toUtf8() + "\n");
    return path;
}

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
    QString secretFile(const QString &name, const QString &line) const { return writtenSecret(env, name, line); }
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

// The history on the server held against the administrator's pg_dump
// backups, of every format pg_dump writes: a history rewritten whole after
// the backup is found, one that only grew is not.
TEST_F(ServerSetupTest, CheckHoldsTheServersHistoryAgainstItsNewestPgDumpBackup)
{
    ASSERT_EQ(setup().code, 0);
    const auto write = [](const QString &amount) {
        db::Connection c;
        c.open(config::personnelConnectionString());
        db::Transaction t(c, {});
        history::record(c, {QStringLiteral("员工工资信息"), QStringLiteral("修改"), QStringLiteral("tbyggz"),
                            QStringLiteral("张三"), {{QStringLiteral("fdx"), QStringLiteral("2900"), amount}}, 1, QString()});
        t.commit();
    };
    write(QStringLiteral("3000"));
    write(QStringLiteral("3100"));
    QProcessEnvironment withPassword = QProcessEnvironment::systemEnvironment();
    withPassword.insert(QStringLiteral("PGPASSWORD"), server.password());
    const auto dump = [&](const QString &format, const QString &path) {
        const testsupport::ProgramRun r = testsupport::runProgram(
            QStringLiteral("/usr/bin/pg_dump"),
            {QStringLiteral("--host"), server.host(), QStringLiteral("--port"), server.port(), QStringLiteral("--username"),
             server.user(), QStringLiteral("--format"), format, QStringLiteral("--file"), path, database.name()},
            withPassword);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    };
    const auto historyLine = [&](const QStringList &more) {
        const SetupRun r = SetupRun::of(QStringList{"--folder", env.programFolder(), "--check"} + more);
        for (const QString &line : r.out.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("修改记录:")))
                return std::pair{line, r.code};
        ADD_FAILURE() << r.out.toStdString() << r.err.toStdString();
        return std::pair{QString(), r.code};
    };

    const QString none = historyLine({}).first;
    EXPECT_EQ(none, QStringLiteral("[正常] 修改记录: 3 条, 每一条都与它的摘要和上一条相符; 未与备份核对: "
                                   "用 --server-backup 指定 pg_dump 做的备份文件或其文件夹"));

    const QString folder = env.root() + QStringLiteral("/dumps");
    QDir().mkpath(folder);
    for (const char *format : {"custom", "plain", "tar", "directory"}) {
        const QString path = folder + QStringLiteral("/perlona-%1.dump").arg(QLatin1String(format));
        dump(QLatin1String(format), path);
        const QString line = historyLine({QStringLiteral("--server-backup"), path}).first;
        EXPECT_EQ(line, QStringLiteral("[正常] 修改记录: 3 条, 每一条都与它的摘要和上一条相符; 最新的备份 %1 中的 3 条都在, 没有改动")
                            .arg(path))
            << format;
    }

    // A folder: its newest backup counts, whatever the names say.
    write(QStringLiteral("3200"));
    const QString newest = folder + QStringLiteral("/a-newest.dump");
    dump(QStringLiteral("custom"), newest);
    {
        QFile f(newest);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    const QString grown = historyLine({QStringLiteral("--server-backup"), folder}).first;
    EXPECT_TRUE(grown.endsWith(QStringLiteral("最新的备份 %1 中的 4 条都在, 没有改动").arg(newest))) << grown.toStdString();

    // Rewritten from the first entry with fresh hashes (the third changes):
    // the chain fits, the backup does not.
    {
        db::Connection c;
        c.open(config::personnelConnectionString());
        testsupport::rewriteChain(c, [](history::Entry &e) {
            e.content.replace(QStringLiteral("3100"), QStringLiteral("9100"));
        });
    }
    auto [rewritten, rewrittenCode] = historyLine({QStringLiteral("--server-backup"), folder});
    EXPECT_TRUE(rewritten.startsWith(QStringLiteral("[失败] 修改记录: 4 条, 每一条都与它的摘要和上一条相符; 但最新的备份 %1 中的第 3 条"
                                                    "在数据库中已不同或不在: 修改记录在这份备份之后被改写过")
                                         .arg(newest)))
        << rewritten.toStdString();
    EXPECT_EQ(rewrittenCode, 1);
    EXPECT_FALSE(historyLine({}).first.startsWith(QStringLiteral("[失败]"))) << "without the backup nothing tells";

    // What is not a backup of this database is said, and fails nothing.
    const QString junk = writtenSecret(env, QStringLiteral("junk.sql"), QStringLiteral("select 1;"));
    const QString unreadable = historyLine({QStringLiteral("--server-backup"), junk}).first;
    EXPECT_TRUE(unreadable.startsWith(QStringLiteral("[注意] 修改记录: ")) &&
                unreadable.contains(QStringLiteral("无法与备份核对: junk.sql: 备份中没有修改记录表 tbxgjl 的数据")))
        << unreadable.toStdString();
}

namespace {

// perlona-setup --server against a server of its own that takes TLS on the
// loopback address under a name that is not this machine's: the child's
// libpq is sent to 127.0.0.1 (PGHOSTADDR) while the name stays what the
// rule and the certificate check see.
class TlsSetupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = testsupport::PostgresServer::startPrivateWithTls(Name).release(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    QString secretFile(const QString &name, const QString &line) const { return writtenSecret(env, name, line); }
    testsupport::ProgramRun run(const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGHOSTADDR"), QStringLiteral("127.0.0.1"));
        return testsupport::runProgram(testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/perlona-setup"),
                                       arguments, environment);
    }
    testsupport::ProgramRun setup(const QString &host, const QStringList &more) const
    {
        return run(QStringList{"--folder", env.programFolder(), "--server", dsn, "--host", host, "--port",
                               server->port(), "--database", database.name(), "--db-user", server->user(),
                               "--database-password-file", secretFile("role.txt", server->password()),
                               "--password-file", secretFile("operator.txt", QStringLiteral("Operator1!")), "--force"}
                   + more);
    }
    testsupport::ProgramRun check() const { return run({"--folder", env.programFolder(), "--check"}); }

    static constexpr const char *Name = "perlona-db.test";
    static inline testsupport::PostgresServer *server = nullptr;
    testsupport::TestEnvironment env;
    testsupport::PostgresDatabase database{*server};
    // A name of its own per test: the driver manager keeps what it read of a data source.
    const QString dsn = database.name() + QStringLiteral("_tls");
};

} // namespace

// The rule itself: a socket folder or this machine needs no encryption.
TEST(ServerRule, LocalIsASocketFolderOrThisMachine)
{
    const struct {
        QString host;
        bool local;
    } cases[] = {{"/run/postgresql", true}, {"localhost", true}, {"LocalHost", true}, {"127.0.0.1", true},
                 {"127.8.9.10", true},     {"::1", true},       {QSysInfo::machineHostName(), true},
                 {"db.example.com", false}, {"10.0.0.5", false}, {"128.0.0.1", false},
                 {"fe80::1", false},       {"perlona-db.test", false}, {"localhost.example.com", false}};
    for (const auto &c : cases)
        EXPECT_EQ(config::isLocalServer(c.host), c.local) << c.host.toStdString();
}

// By default the data source asks for verify-full with the root given, the
// connection is encrypted, and --check says so among lines all normal.
TEST_F(TlsSetupTest, AnotherHostIsReachedEncryptedAndVerifiedByDefault)
{
    const auto r = setup(Name, {"--ssl-root-cert", server->rootCertificate()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_EQ(setup::OdbcIni::value(dsn, "SSLmode"), QStringLiteral("verify-full"));
    EXPECT_EQ(setup::OdbcIni::value(dsn, "pqopt"), QStringLiteral("sslrootcert='%1'").arg(server->rootCertificate()));
    const auto c = check();
    EXPECT_TRUE(c.out.contains(QStringLiteral("[正常] 连接加密: 与服务器 perlona-db.test 的连接已加密 (TLSv1.")))
        << c.out.toStdString();
    // The database's lines all normal (the test's program folder lacks the pictures and the mascot).
    for (const QString &line : {QStringLiteral("[正常] 人事数据库 (数据源“%1”)").arg(dsn), QStringLiteral("[正常] 人事表"),
                                QStringLiteral("[正常] 数据库版本"), QStringLiteral("[正常] 登录数据源“%1”").arg(dsn)})
        EXPECT_TRUE(c.out.contains(line)) << line.toStdString() << "\n" << c.out.toStdString();
    EXPECT_FALSE(c.out.contains(QStringLiteral("[注意]"))) << c.out.toStdString();
    // A re-run keeps the root it was given before.
    const auto again = setup(Name, {});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(setup::OdbcIni::value(dsn, "pqopt"), QStringLiteral("sslrootcert='%1'").arg(server->rootCertificate()));
}

// What is refused before anything is written, and what the server's
// certificate check refuses.
TEST_F(TlsSetupTest, WithoutTheRightRootOrNameNothingConnects)
{
    const struct {
        const char *name;
        QString host;
        QStringList options;
        int code;
        QString says;
    } cases[] = {
        {"no root", Name, {}, 2, "--ssl-root-cert"},
        {"a mode that may go plain", Name, {"--sslmode", "prefer"}, 2, "--sslmode disable"},
        {"an unknown mode", Name, {"--sslmode", "secure"}, 2, "--sslmode"},
        {"a root that signed nothing", Name, {"--ssl-root-cert", server->otherRootCertificate()}, 1, "certificate"},
        {"a name the certificate does not hold", "other-db.test", {"--ssl-root-cert", server->rootCertificate()}, 1,
         "other-db.test"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = setup(c.host, c.options);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(config::DeploymentSettings::personnelDsn().isEmpty());
    }
}

// Plain across a network only when said; the run and --check both warn.
TEST_F(TlsSetupTest, APlainConnectionToAnotherHostIsSaidOutLoudAndWarnedOf)
{
    const auto r = setup(Name, {"--sslmode", "disable"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("注意: 与服务器 perlona-db.test 的连接不加密"))) << r.out.toStdString();
    EXPECT_EQ(setup::OdbcIni::value(dsn, "SSLmode"), QStringLiteral("disable"));
    const auto c = check();
    EXPECT_TRUE(c.out.contains(QStringLiteral("[正常] 人事数据库 (数据源“%1”)").arg(dsn))) << c.out.toStdString();
    EXPECT_TRUE(c.out.contains(QStringLiteral("[注意] 连接加密: 与其他机器上的服务器 perlona-db.test 的连接不加密")))
        << c.out.toStdString();
}
