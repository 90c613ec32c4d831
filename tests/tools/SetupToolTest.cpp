/*
 * Runs perlona-setup as a child process against a temporary environment and judges it by its exit
 * code, its printed text and what it leaves on disk. The base fixture writes password files,
 * starts the tool and reads the database back through the sqlite3 program, while settings, data
 * source and connection strings go through the project's own classes. Tests of a repeated run
 * first do a complete set-up, then change something and run the tool again. The --check tests
 * install the programs, complete a set-up, break one thing and read the printed lines by check
 * name. The sqlite3 program must be on the path; some tests also need getent, isql, nss_wrapper or
 * unshare.
 */
#include "Command.h"
#include "Connection.h"
#include "Recordset.h"
#include "DeploymentSettings.h"
#include "OdbcIni.h"
#include "PasswordHash.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

#include <map>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using config::DeploymentSettings;
using config::PasswordHash;

namespace {

using SetupRun = testsupport::ProgramRun;
using testsupport::contents;
using testsupport::modeOf;
using testsupport::writeFile;

// GoogleTest builds a new fixture object for every test, so env is new each time and no test sees
// another's files. The helpers keep no results in memory: what one call passes to the next is on
// disk, in the database, the settings and the data source file.
class SetupTool : public ::testing::Test {
protected:
    testsupport::TestEnvironment env;

    QString folder() const { return env.programFolder(); }
    // A path beside the program folder rather than in it, so password files put here do not
    // disturb tests that expect the program folder to stay empty.
    QString file(const QString &name) const { return env.root() + QLatin1Char('/') + name; }

    // Writes `line` (plus a newline) to a file of the temporary world.
    QString secretFile(const QString &name, const QString &line) const
    {
        const QString path = file(name);
        QFile f(path);
        // WriteOnly truncates, so a second call with the same name replaces the earlier secret.
        // Tests that run set-up twice rely on this.
        f.open(QIODevice::WriteOnly);
        // The tool has to drop the line end itself: "pw" is written as "pw\n", yet the tests
        // verify the stored hash against "pw".
        f.write(line.toUtf8() + "\n");
        return path;
    }

    // The default argument is evaluated at each call, so the child gets the environment variables
    // as they stand at that moment, not as they were when the fixture was built.
    SetupRun setup(const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) const
    {
        // The tool is started from the build folder. The folder under test may therefore hold no
        // programs at all and is named to the tool with --folder.
        return testsupport::runProgram(testsupport::TestEnvironment::buildProgramFolder()
                                           + QStringLiteral("/perlona-setup"),
                                       arguments, environment);
    }

    // An ordinary run with both passwords given by file. No --user is passed, so the tests look
    // for the account under "admin". Options in `more` go last, after complete option and value
    // pairs.
    SetupRun setupWith(const QString &password, const QString &databasePassword,
                  const QStringList &more = {}) const
    {
        return setup(QStringList{QStringLiteral("--folder"), folder(), QStringLiteral("--password-file"),
                                 secretFile(QStringLiteral("pw.txt"), password),
                                 QStringLiteral("--database-password-file"),
                                 secretFile(QStringLiteral("dbpw.txt"), databasePassword)}
                     + more);
    }

    // Queries the database with the sqlite3 program, independent of our data layer.
    QString sql(const QString &statement) const
    {
        QProcess p;
        // With the statement as an argument sqlite3 runs it and exits; -batch keeps it from
        // waiting for a terminal.
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), env.databasePath(), statement});
        p.waitForFinished(60000);
        // Only standard output is returned, so a statement that fails yields an empty string and
        // shows up as a mismatch in the caller. Rows are separated by newlines; trimming takes off
        // the last one, so a count arrives as "12" and not "12\n".
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The built programs, pictures and libraries, as run.sh installs them.
    void installPrograms() const
    {
        // QFile::copy does not overwrite, so this needs a folder that does not hold these files
        // yet. The ASSERT inside ends only this helper, not the test that called it.
        const QDir built(testsupport::TestEnvironment::buildProgramFolder());
        for (const QString &name : built.entryList(QDir::Files)) {
            // A database in the build folder must not come along, or set-up would find one in
            // place and refuse to run without --force. The prefix also covers names with a suffix,
            // such as vemo.mdb-journal.
            if (!name.startsWith(QStringLiteral("vemo.mdb"))) {
                ASSERT_TRUE(QFile::copy(built.filePath(name), folder() + QLatin1Char('/') + name)) << name.toStdString();
            }
        }
    }

    QStringList columns(const QString &table) const
    {
        // cid is the column's position, so the list is in declaration order and can be compared as
        // a whole. An unknown table has no rows here and gives an empty list, which tests use to
        // show that a table is absent.
        return sql(QStringLiteral("select name from pragma_table_info('%1') order by cid").arg(table))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString storedPassword(const QString &user) const
    {
        // The name goes into the statement as it stands, so it must not contain a single quote.
        // Without such an account the result is empty.
        return sql(QStringLiteral("select vcmm from tbdlxx where vcyhm = '%1'").arg(user));
    }
};

} // namespace

TEST_F(SetupTool, CreatesSchemaAccountSettingsAndDataSource)
{
    // Semicolon, equals sign and single quote have a meaning in connection strings or SQL, so a
    // value pasted in without quoting would be cut short or break the statement. The capital O
    // lets the lower-case comparison further down differ.
    const QString password = QStringLiteral("Op;er'ator=1");
    // Unquoted, this would split at the semicolon into a shorter password and a second "data
    // source" entry pointing at another file.
    const QString gate = QStringLiteral("g'ate;data source=/tmp/x");
    const SetupRun r = setupWith(password, gate);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(password));
    EXPECT_FALSE(r.out.contains(gate) || r.err.contains(gate));

    // The expected columns in their exact order: a column that is added, dropped, renamed or moved
    // makes the list comparison fail.
    const struct {
        const char *table;
        QStringList columns;
    } schema[] = {
        {"tbygjbxx", {"cbh", "vcxm", "cxb", "dcsrq", "vcszbm", "vcjg", "vcxl", "vczy", "dcjgzsj",
                      "djrdwsj", "dqxsj", "ddrbmsj", "vczc", "drdsj", "cdh", "vcysf", "vcyzw",
                      "vcygzdw", "izp", "vcbz"}},
        {"tbygkqxx", {"vcssbm", "vcxm", "dcqsj", "dgxsj", "dkgsj", "dqjsj", "dztsj", "dcdsj",
                      "djbsj", "dccsj", "vcjbgzbs", "dxjsj", "iqjts"}},
        {"tbyggzpj", {"vcxm", "vcssbm", "vcgzyj", "vcgztd", "vcywsp", "vcbz"}},
        {"tbyggz", {"vcssbm", "vcxm", "fdx", "fbt", "fjj", "fjb", "fzfbt", "ffz", "fylj", "fylbx",
                    "fzfgjj", "fsds", "fsfgz"}},
    };
    for (const auto &t : schema) {
        SCOPED_TRACE(t.table);
        EXPECT_EQ(columns(QString::fromLatin1(t.table)), t.columns);
    }
    // Unlike the tables above, the account table is held only to the two columns that are read
    // here; it may have others.
    const QStringList accounts = columns(QStringLiteral("tbdlxx"));
    EXPECT_TRUE(accounts.contains(QStringLiteral("vcyhm")) && accounts.contains(QStringLiteral("vcmm")));

    // One account, kept as a hash that the password opens.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tbdlxx")), QStringLiteral("1"));
    const QString stored = storedPassword(QStringLiteral("admin"));
    EXPECT_TRUE(PasswordHash::isHash(stored));
    EXPECT_TRUE(PasswordHash::verify(stored, password));
    // The hash must keep upper and lower case apart: "op;er'ator=1" may not open what was stored
    // for "Op;er'ator=1".
    EXPECT_FALSE(PasswordHash::verify(stored, password.toLower()));

    // Read back in the test process from what the child wrote, so the value has to survive writing
    // and parsing of the settings unchanged, quote and semicolon included.
    EXPECT_EQ(DeploymentSettings::databasePassword(), gate);
    EXPECT_EQ(DeploymentSettings::loginDsn(), QStringLiteral("vemo"));
    // Qt treats a null and an empty string as equal here, so this asks for no user and no
    // password, whether the entries are blank or absent.
    EXPECT_EQ(DeploymentSettings::loginUser(), QString());
    EXPECT_EQ(DeploymentSettings::loginPassword(), QString());

    // The programs' own connection string opens the new database.
    db::Connection connection;
    EXPECT_NO_THROW(connection.open(config::personnelConnectionString()));

    // QSettings addresses the file as section/key: "vemo/Driver" is the Driver entry under [vemo].
    const QSettings ini(env.odbcIni(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("vemo/Driver")).toString(), QStringLiteral("SQLite3"));
    EXPECT_EQ(ini.value(QStringLiteral("vemo/Database")).toString(), env.databasePath());

    // The login control's data source reaches the same account.
    db::Connection odbc;
    // An ASSERT, since the query below has no use without an open connection.
    ASSERT_NO_THROW(odbc.open(config::loginConnectionString()));
    db::Command lookup(odbc);
    lookup.setText(QStringLiteral("select * from tbdlxx where vcyhm = ?"));
    lookup.addParameter(QStringLiteral("admin"));
    db::Recordset rs = lookup.executeQuery();
    // Exactly one row is required before its value is read.
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_TRUE(PasswordHash::verify(rs.value(QStringLiteral("vcmm")).toString(), password));

    // Owner read and write, nothing for group or others. Among these files are the one with the
    // password hash and the one with the database password.
    for (const QString &path : {env.databasePath(), DeploymentSettings::filePath(), env.odbcIni()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

// The folder holds the database, its backups and the log: set-up makes it
// the operator's alone, as run.sh does.
TEST_F(SetupTool, TheProgramFolderIsMadePrivate)
{
    // Opened up first, so that 0700 afterwards must come from set-up and not from the way the
    // temporary folder was created.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(SetupTool, ARandomPasswordIsPrintedOnceAndStoredOnlyAsHash)
{
    // Neither password file is given, so the tool has to make up both passwords. The user name
    // also checks that non-ASCII text survives the command line, the database and the output.
    const SetupRun r = setup({QStringLiteral("--folder"), folder(), QStringLiteral("--user"), QStringLiteral("人事科")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The password is taken as the run of non-blank characters after the label, so the pattern
    // relies on it containing no space.
    const QRegularExpression line(QStringLiteral("操作员: 人事科  初始密码: (\\S+)"));
    const auto matches = line.globalMatch(r.out);
    QStringList printed;
    // Collects all matches instead of stopping at the first, because a password printed twice must
    // fail the size check below.
    for (auto it = matches; it.hasNext();)
        printed << it.next().captured(1);
    ASSERT_EQ(printed.size(), 1) << r.out.toStdString();
    const QString stored = storedPassword(QStringLiteral("人事科"));
    // What is stored may not be the printed text itself; the next check shows that it is
    // nevertheless the hash belonging to it.
    EXPECT_NE(stored, printed.first());
    EXPECT_TRUE(PasswordHash::verify(stored, printed.first()));
    // A database password was made up too, and it is no built-in one.
    EXPECT_GE(DeploymentSettings::databasePassword().size(), 16);
}

TEST_F(SetupTool, TheDataSourceIsAddedBesideOtherSections)
{
    // The [vemo] section already exists between two foreign ones. Set-up must replace its Driver,
    // add the missing Database and leave the Description and both neighbours alone.
    writeFile(env.odbcIni(), "[other]\nDriver=SQLite\nDatabase=/srv/other.db\n\n"
                             "[vemo]\nDescription=keep me\nDriver=Old\n\n[last]\nDriver=X\n");
    ASSERT_EQ(setupWith(QStringLiteral("pw"), QStringLiteral("gate")).code, 0);
    const QSettings ini(env.odbcIni(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("other/Database")).toString(), QStringLiteral("/srv/other.db"));
    EXPECT_EQ(ini.value(QStringLiteral("last/Driver")).toString(), QStringLiteral("X"));
    EXPECT_EQ(ini.value(QStringLiteral("vemo/Description")).toString(), QStringLiteral("keep me"));
    EXPECT_EQ(ini.value(QStringLiteral("vemo/Driver")).toString(), QStringLiteral("SQLite3"));
    EXPECT_EQ(ini.value(QStringLiteral("vemo/Database")).toString(), env.databasePath());
    // other, vemo and last: no section lost and no extra one made.
    EXPECT_EQ(ini.childGroups().size(), 3);
    EXPECT_EQ(modeOf(env.odbcIni()), 0600u);
}

TEST_F(SetupTool, ARunOverAnExistingDatabaseWithoutForceChangesNothing)
{
    ASSERT_EQ(setupWith(QStringLiteral("first"), QStringLiteral("gate1")).code, 0);
    // A row of the user's own. A database that was silently created anew would lack it, and the
    // hash below would differ.
    sql(QStringLiteral("insert into tbyggzpj (vcxm, vcssbm) values ('王五', '人事部')"));
    // Hashing the whole file catches changes that a query would not show, such as a rewritten
    // header.
    const QByteArray database = QCryptographicHash::hash(contents(env.databasePath()), QCryptographicHash::Sha256);
    const QByteArray settings = contents(DeploymentSettings::filePath());
    const QByteArray ini = contents(env.odbcIni());

    // Both passwords differ from the first run and --demo asks for sample rows, so writing any of
    // them would change one of the three files compared below.
    const SetupRun r = setupWith(QStringLiteral("second"), QStringLiteral("gate2"), {QStringLiteral("--demo")});
    EXPECT_NE(r.code, 0);
    // The refusal has to name the option that allows the run.
    EXPECT_TRUE(r.err.contains(QStringLiteral("--force"))) << r.err.toStdString();
    EXPECT_EQ(QCryptographicHash::hash(contents(env.databasePath()), QCryptographicHash::Sha256), database);
    EXPECT_EQ(contents(DeploymentSettings::filePath()), settings);
    EXPECT_EQ(contents(env.odbcIni()), ini);
    EXPECT_TRUE(PasswordHash::verify(storedPassword(QStringLiteral("admin")), QStringLiteral("first")));
}

TEST_F(SetupTool, ForceNeverReplacesAFileThatIsNoPersonnelDatabase)
{
    // Plain text without an SQLite header. Even --force, which lets set-up work on an existing
    // personnel database, must not touch it.
    writeFile(env.databasePath(), "operator's own notes, not a database");
    const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"), {QStringLiteral("--force")});
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    EXPECT_EQ(contents(env.databasePath()), QByteArray("operator's own notes, not a database"));
    // The refusal has to come before the settings are written; otherwise a failed run would leave
    // a database password that belongs to no database.
    EXPECT_FALSE(QFile::exists(DeploymentSettings::filePath()));
}

TEST_F(SetupTool, ForceKeepsTheDataAndResetsTheGateAndAccount)
{
    ASSERT_EQ(setupWith(QStringLiteral("first"), QStringLiteral("gate1")).code, 0);
    sql(QStringLiteral("insert into tbyggzpj (vcxm, vcssbm, vcgzyj) values ('王五', '人事部', '优秀')"));

    SetupRun r = setupWith(QStringLiteral("second"), QStringLiteral("gate2"), {QStringLiteral("--force")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One row joins to 王五优秀. A lost row would give an empty string and a doubled one two lines, so
    // this also checks the row count.
    EXPECT_EQ(sql(QStringLiteral("select vcxm || vcgzyj from tbyggzpj")), QStringLiteral("王五优秀"));
    // Still one account: the existing admin entry got a new hash instead of a second row.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tbdlxx")), QStringLiteral("1"));
    const QString stored = storedPassword(QStringLiteral("admin"));
    EXPECT_TRUE(PasswordHash::verify(stored, QStringLiteral("second")));
    EXPECT_FALSE(PasswordHash::verify(stored, QStringLiteral("first")));
    EXPECT_EQ(DeploymentSettings::databasePassword(), QStringLiteral("gate2"));
    db::Connection connection;
    EXPECT_NO_THROW(connection.open(config::personnelConnectionString()));

    // Another name is added beside the first account; without a database
    // password file the one in the settings is kept.
    r = setup({QStringLiteral("--folder"), folder(), QStringLiteral("--force"), QStringLiteral("--user"),
               QStringLiteral("李四"), QStringLiteral("--password-file"), secretFile(QStringLiteral("p3"), QStringLiteral("third"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // admin from the earlier runs plus 李四.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tbdlxx")), QStringLiteral("2"));
    EXPECT_TRUE(PasswordHash::verify(storedPassword(QStringLiteral("李四")), QStringLiteral("third")));
    // Adding an account must leave the hash of the other one as the previous run set it.
    EXPECT_TRUE(PasswordHash::verify(storedPassword(QStringLiteral("admin")), QStringLiteral("second")));
    EXPECT_EQ(DeploymentSettings::databasePassword(), QStringLiteral("gate2"));
}

TEST_F(SetupTool, DemoFillsTwelveEmployeesWithPhotosOnce)
{
    ASSERT_EQ(setupWith(QStringLiteral("pw"), QStringLiteral("gate"), {QStringLiteral("--demo")}).code, 0);
    // Each query boils one property down to a single value, and 12 means that all employees have
    // it. FFD8FF are the bytes a JPEG starts with. The glob pins year, month and day but lets a
    // time follow. The typeof test rejects amounts stored as text or integers. Net pay must equal
    // the five additions less the five deductions, so 5200 less 700 has to be stored as 4500; the
    // 0.001 leaves room for floating-point rounding.
    const struct {
        const char *what;
        const char *query;
        const char *expected;
    } checks[] = {
        {"employees", "select count(*) from tbygjbxx", "12"},
        {"distinct numbers", "select count(distinct cbh) from tbygjbxx", "12"},
        {"JPEG photos", "select count(*) from tbygjbxx where hex(substr(izp, 1, 3)) = 'FFD8FF'", "12"},
        {"departments", "select group_concat(d, ',') from (select distinct vcszbm d from tbygjbxx order by d)",
         "人事部,市场部,销售部"},
        {"attendance", "select count(*) from tbygkqxx where vcjbgzbs in ('一倍', '二倍', '三倍')", "12"},
        {"attendance dates ISO", "select count(*) from tbygkqxx where dcqsj glob '[12][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]*'", "12"},
        {"multi-line evaluations", "select count(*) from tbyggzpj where instr(vcgzyj, char(10)) > 0", "12"},
        {"salaries", "select count(*) from tbyggz where typeof(fdx) = 'real' and typeof(fsds) = 'real'", "12"},
        {"net pay computed",
         "select count(*) from tbyggz where fsfgz > 0 and abs(fsfgz - ((fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds))) < 0.001",
         "12"},
        {"every employee has all records",
         "select count(*) from tbygjbxx e where exists (select 1 from tbygkqxx k where k.vcxm = e.vcxm) "
         "and exists (select 1 from tbyggzpj p where p.vcxm = e.vcxm) and exists (select 1 from tbyggz g where g.vcxm = e.vcxm)",
         "12"},
    };
    for (const auto &c : checks) {
        // Puts the name of the property into the failure message, where a bare "11" instead of
        // "12" would say little.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sql(QString::fromUtf8(c.query)), QString::fromUtf8(c.expected));
    }
    // The picture is fetched as hex because sql() decodes its result as UTF-8 and trims it, which
    // would spoil raw bytes. Decoding it shows a whole image, not just a correct start.
    const QImage photo = QImage::fromData(
        QByteArray::fromHex(sql(QStringLiteral("select hex(izp) from tbygjbxx limit 1")).toLatin1()));
    EXPECT_FALSE(photo.isNull());

    // A second run never doubles the sample.
    ASSERT_EQ(setupWith(QStringLiteral("pw"), QStringLiteral("gate"), {QStringLiteral("--force"), QStringLiteral("--demo")}).code, 0);
    // --force is needed to run over the database of the first call. Filling the tables again would
    // give 24 here.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tbygjbxx")), QStringLiteral("12"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from tbyggz")), QStringLiteral("12"));
}

TEST_F(SetupTool, TheLoginControlIsRegisteredWhenItIsThere)
{
    const QString built = testsupport::TestEnvironment::buildProgramFolder();
    // Set-up registers the control when both the library and regsvr are in the program folder, so
    // these two are copied and nothing else. GTEST_SKIP leaves the test body at the first one that
    // was not built.
    for (const char *name : {"regsvr", "libvemoTlct.so"}) {
        if (!QFile::exists(built + QLatin1Char('/') + QLatin1String(name)))
            GTEST_SKIP() << name << " is not built";
        ASSERT_TRUE(QFile::copy(built + QLatin1Char('/') + QLatin1String(name),
                                folder() + QLatin1Char('/') + QLatin1String(name)));
    }
    const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已注册登录控件"))) << r.out.toStdString();
}

TEST_F(SetupTool, AFailedRegistrationIsReportedAndNotASuccess)
{
    // A control that cannot be registered because something is absent is just a notice, and set-up
    // still ends with 0. A registration that was tried and failed ends with 3, and the message
    // carries the tool's own error text in brackets.
    const struct {
        const char *name;
        bool library, tool;
        int code;
        const char *says;
    } cases[] = {
        {"nothing to register", false, false, 0, "登录控件未注册"},
        {"library without the tool", true, false, 0, "登录控件未注册"},
        {"the tool fails", true, true, 3, "登录控件注册失败 (broken library)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The loop shares one environment. Without the removal the second case would meet the
        // database of the first and be refused for lack of --force; the library and tool are
        // cleared so that a case has just what its flags ask for.
        QFile::remove(env.databasePath());
        QFile::remove(folder() + QStringLiteral("/libvemoTlct.so"));
        QFile::remove(folder() + QStringLiteral("/regsvr"));
        if (c.library)
            writeFile(folder() + QStringLiteral("/libvemoTlct.so"), "not a library");
        if (c.tool) {
            // A stand-alone script takes the place of regsvr: it prints to standard error and
            // exits with 1, so the "broken library" expected in the message can only have been
            // passed on from here.
            writeFile(folder() + QStringLiteral("/regsvr"), "#!/bin/sh\necho broken library >&2\nexit 1\n");
            // The execute bit is needed for the script to start. Without it the case would test a
            // program that cannot be launched instead of one that reports failure.
            QFile::setPermissions(folder() + QStringLiteral("/regsvr"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"));
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Everything else was done all the same.
        EXPECT_TRUE(QFile::exists(env.databasePath()));
        EXPECT_EQ(DeploymentSettings::databasePassword(), QStringLiteral("gate"));
    }
}

TEST_F(SetupTool, BadArgumentsAreRefusedAndNothingIsWritten)
{
    const QString aFile = secretFile(QStringLiteral("plain-file"), QStringLiteral("x"));
    const QString empty = file(QStringLiteral("empty"));
    // Only a line end, which leaves an empty password once it is dropped.
    writeFile(empty, "\n");
    const QString missing = file(QStringLiteral("missing"));
    // withFolder tells whether the loop supplies a valid --folder. The cases about the folder
    // itself bring their own, since a second one would fail for being given twice.
    const struct {
        const char *name;
        QStringList arguments;
        bool withFolder;
    } cases[] = {
        {"unknown option", {QStringLiteral("--bogus")}, true},
        {"stray argument", {QStringLiteral("extra")}, true},
        {"missing value", {QStringLiteral("--user")}, true},
        {"empty user name", {QStringLiteral("--user"), QString()}, true},
        {"blank user name", {QStringLiteral("--user"), QStringLiteral("  ")}, true},
        {"password file missing", {QStringLiteral("--password-file"), missing}, true},
        {"password file empty", {QStringLiteral("--password-file"), empty}, true},
        {"database password file is a folder", {QStringLiteral("--database-password-file"), env.root()}, true},
        {"folder missing", {QStringLiteral("--folder"), missing}, false},
        {"folder is a file", {QStringLiteral("--folder"), aFile}, false},
        {"folder given twice", {QStringLiteral("--folder"), folder(), QStringLiteral("--folder"), env.root()}, false},
        {"server backup without check", {QStringLiteral("--server-backup"), aFile}, true},
        {"server backup empty", {QStringLiteral("--check"), QStringLiteral("--server-backup"), QString()}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = c.arguments;
        // Put in front, so that a case ending in a bare "--user" still has no value behind it.
        if (c.withFolder)
            arguments = QStringList{QStringLiteral("--folder"), folder()} + arguments;
        const SetupRun r = setup(arguments);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        // Holds because no programs are installed in this test: whatever appears in the folder was
        // written by the refused run.
        EXPECT_TRUE(QDir(folder()).isEmpty()) << QDir(folder()).entryList().join(' ').toStdString();
        // The root is looked at as well, because the case with two folders names it as the second
        // one.
        EXPECT_FALSE(QFile::exists(env.root() + QStringLiteral("/vemo.mdb")));
        EXPECT_FALSE(QFile::exists(DeploymentSettings::filePath()));
        EXPECT_EQ(contents(env.odbcIni()), QByteArray());
    }
}

namespace {

// One starting state for set-up over a file that holds no tables. The name also becomes part of
// the test's name, so it may contain only letters, digits and underscores.
struct EmptyFileCase {
    const char *name;
    bool sqlite;  // an SQLite file without tables rather than 0 bytes
    bool force;
    // GoogleTest finds this by argument-dependent lookup and prints the name in its messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const EmptyFileCase &c, std::ostream *os) { *os << c.name; }
};

// Adds GetParam() to the set-up helpers, so the same test body runs once for each starting state.
class SetupOverAnEmptyFile : public SetupTool, public ::testing::WithParamInterface<EmptyFileCase> {};

TEST_P(SetupOverAnEmptyFile, MakesAWorkingPrivateDatabase)
{
    writeFile(env.databasePath(), QByteArray());
    // Setting the version makes sqlite3 write a header page into the 0-byte file, which turns it
    // into a real database that still has no tables.
    if (GetParam().sqlite)
        sql(QStringLiteral("pragma user_version = 7"));
    // Readable by others beforehand, so 0600 at the end proves that set-up tightened a file it did
    // not create.
    ASSERT_EQ(::chmod(QFile::encodeName(env.databasePath()).constData(), 0644), 0);
    // Makes sure of the starting point: no account table yet.
    ASSERT_EQ(columns(QStringLiteral("tbdlxx")), QStringList());

    const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"),
                                 GetParam().force ? QStringList{QStringLiteral("--force")} : QStringList());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(modeOf(env.databasePath()), 0600u);
    EXPECT_TRUE(PasswordHash::verify(storedPassword(QStringLiteral("admin")), QStringLiteral("pw")));
    // The 13 columns of the salary table, as the schema test lists them.
    EXPECT_EQ(columns(QStringLiteral("tbyggz")).size(), 13);
    db::Connection connection;
    EXPECT_NO_THROW(connection.open(config::personnelConnectionString()));
}

// A file without tables counts as free to use, so set-up must succeed without --force too. The
// lambda takes the test names from the cases in place of running numbers.
INSTANTIATE_TEST_SUITE_P(EmptyFile, SetupOverAnEmptyFile,
                         ::testing::Values(EmptyFileCase{"zeroBytes", false, false},
                                           EmptyFileCase{"zeroBytesWithForce", false, true},
                                           EmptyFileCase{"sqliteWithoutTables", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SetupTool, AnSQLiteFileWithTablesOfItsOwnIsStillRefused)
{
    writeFile(env.databasePath(), QByteArray());
    // A valid database, but with a foreign table and a row in it. This is what separates it from
    // the files without tables that set-up may take over.
    sql(QStringLiteral("create table notes(t text); insert into notes values ('mine')"));
    const QByteArray before = contents(env.databasePath());
    // Both runs meet the same file, since the byte comparison at the end of the first shows that
    // it was left alone.
    for (const QStringList &more : {QStringList(), QStringList{QStringLiteral("--force")}}) {
        SCOPED_TRACE(more.join(' ').toStdString());
        const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"), more);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        EXPECT_EQ(contents(env.databasePath()), before);
    }
    EXPECT_EQ(sql(QStringLiteral("select t from notes")), QStringLiteral("mine"));
}

// With HOME elsewhere and no ODBCINI the driver manager reads the data sources
// of the home folder in the user's password entry; nss_wrapper gives the
// programs a password entry whose home is a temporary folder.
TEST_F(SetupTool, TheDataSourceLandsWhereTheDriverManagerReadsItWhateverHomeSays)
{
    // The --check at the end also looks for the pictures, the dog program and the registered
    // control, so the folder must be complete before set-up runs.
    installPrograms();
    const QString passwdHome = file(QStringLiteral("passwd-home"));
    const QString home = file(QStringLiteral("home-elsewhere"));
    ASSERT_TRUE(QDir().mkpath(passwdHome) && QDir().mkpath(home));
    // Both pointers lead into storage owned by the C library, which a later lookup of the same
    // kind may overwrite. me is still used for the getent call below, so add no other password
    // lookup in between.
    const passwd *me = ::getpwuid(::getuid());
    const group *myGroup = ::getgrgid(::getgid());
    // A user or group without an entry, as in some containers, gives null here.
    ASSERT_TRUE(me && myGroup);
    // Name, user id and group id stay the real ones, so ownership of files is unaffected; just the
    // home folder differs. A line looks like "op:x:1000:1000::/tmp/t/passwd-home:/bin/sh", with
    // the comment field between the two colons left empty.
    writeFile(file(QStringLiteral("passwd")), QStringLiteral("%1:x:%2:%3::%4:/bin/sh\n")
                                                  .arg(QString::fromLocal8Bit(me->pw_name))
                                                  .arg(me->pw_uid)
                                                  .arg(me->pw_gid)
                                                  .arg(passwdHome)
                                                  .toLocal8Bit());
    writeFile(file(QStringLiteral("group")),
              QStringLiteral("%1:x:%2:\n").arg(QString::fromLocal8Bit(myGroup->gr_name)).arg(myGroup->gr_gid).toLocal8Bit());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // ODBCINI would name the file outright and take precedence over the home folder this test is
    // about.
    environment.remove(QStringLiteral("ODBCINI"));
    // A second, existing folder, different from the one in the password entry, so that the place
    // of .odbc.ini tells which of the two was used.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libnss_wrapper.so"));
    environment.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), file(QStringLiteral("passwd")));
    environment.insert(QStringLiteral("NSS_WRAPPER_GROUP"), file(QStringLiteral("group")));

    // Without the wrapper the tool would write the real user's data sources.
    QProcess getent;
    getent.setProcessEnvironment(environment);
    // getent asks the C library for the entry of this user id, so it shows the temporary home only
    // when the wrapper is in effect. The assertion below ends the test before the tool is started
    // if it is not.
    getent.start(QStringLiteral("getent"), {QStringLiteral("passwd"), QString::number(me->pw_uid)});
    ASSERT_TRUE(getent.waitForFinished(60000));
    ASSERT_TRUE(QString::fromLocal8Bit(getent.readAllStandardOutput()).contains(passwdHome))
        << "nss_wrapper (package libnss-wrapper) does not work here";

    const SetupRun asUser = setup({QStringLiteral("--folder"), folder(), QStringLiteral("--password-file"),
                                   secretFile(QStringLiteral("pw.txt"), QStringLiteral("pw"))},
                                  environment);
    ASSERT_EQ(asUser.code, 0) << asUser.err.toStdString();
    const QString userIni = passwdHome + QStringLiteral("/.odbc.ini");
    // The tool must also tell the operator which file it wrote.
    EXPECT_TRUE(asUser.out.contains(userIni)) << asUser.out.toStdString();
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/.odbc.ini")));
    EXPECT_EQ(QSettings(userIni, QSettings::IniFormat).value(QStringLiteral("vemo/Database")).toString(),
              env.databasePath());
    EXPECT_EQ(modeOf(userIni), 0600u);

    // The driver manager's own client finds it and reads the account.
    QProcess isql;
    isql.setProcessEnvironment(environment);
    // In batch mode isql shows no prompts and takes its statements from standard input.
    isql.start(QStringLiteral("isql"), {QStringLiteral("-b"), QStringLiteral("vemo")});
    isql.write("select vcyhm from tbdlxx\n");
    // The end of input is what makes isql finish; with the channel left open the wait below would
    // run into its 60 seconds.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(60000));
    EXPECT_TRUE(QString::fromLocal8Bit(isql.readAllStandardOutput()).contains(QStringLiteral("admin")))
        << isql.readAllStandardError().toStdString();

    // Needs the same environment as the set-up, or the check would look for the data source in
    // another home folder.
    const SetupRun check = setup({QStringLiteral("--folder"), folder(), QStringLiteral("--check")}, environment);
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
}

// Must match the printed text letter for letter, as checkLines() finds a line by the name up to
// its colon. A check that is renamed in the tool has to be renamed here and in the failing lists
// below.
const QStringList CheckNames = {QStringLiteral("人事数据库"), QStringLiteral("数据库完整性"),
                                QStringLiteral("登录数据源“vemo”"), QStringLiteral("登录控件 vemoTlct.usrCtlLog"),
                                QStringLiteral("图片"), QStringLiteral("吉祥物程序 dog")};

// The line of each check, by its name.
std::map<QString, QString> checkLines(const QString &out)
{
    std::map<QString, QString> lines;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const QString &name : CheckNames) {
            // Dropping the first space-separated field removes the status, so "[失败] 图片: ..."
            // becomes "图片: ...". Later spaces stay, which names such as 登录控件 vemoTlct.usrCtlLog
            // need. The colon makes sure the whole name matched and not just its beginning.
            if (line.section(QLatin1Char(' '), 1).startsWith(name + QLatin1Char(':')))
                lines[name] = line;
        }
    }
    // Lines of other checks are left out. A name that was not printed is missing from the map, so
    // callers test count() before at(); of a name printed twice the last line is kept.
    return lines;
}

// Starts every test from a complete, working installation, so that a failing line can be traced to
// the one thing the test breaks afterwards.
class CheckTest : public SetupTool {
protected:
    void SetUp() override
    {
        // Before the set-up, because that run registers the login control only if library and
        // regsvr are already in the folder.
        installPrograms();
        const SetupRun r = setupWith(QStringLiteral("pw"), QStringLiteral("gate"));
        // A fatal failure in SetUp keeps GoogleTest from running the test body on a half-made
        // installation.
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    SetupRun check() const { return setup({QStringLiteral("--folder"), folder(), QStringLiteral("--check")}); }
};

// One way to damage a good installation and what --check must then say. breakIt is a plain
// function pointer, so its lambdas cannot capture and get what they need through env.
struct BrokenFolder {
    const char *name;
    void (*breakIt)(const testsupport::TestEnvironment &env);
    QStringList failing;  // checks that fail; none: every check passes
    const char *says;     // in the first failing line
    const char *remedy;   // in the first failing line, after "处理:"
    // Expected after the check, not before it. The default serves all cases but the one that
    // deletes the database.
    bool databaseThere = true;
    friend void PrintTo(const BrokenFolder &c, std::ostream *os) { *os << c.name; }
};

class CheckFailure : public CheckTest, public ::testing::WithParamInterface<BrokenFolder> {};

TEST_P(CheckFailure, EachLineSaysWhatIsWrongAndWhatToDo)
{
    // Runs after SetUp, so it damages a finished installation.
    GetParam().breakIt(env);
    const SetupRun r = check();
    const bool good = GetParam().failing.isEmpty();
    EXPECT_EQ(r.code, good ? 0 : 1) << r.out.toStdString();
    const auto lines = checkLines(r.out);
    for (const QString &name : CheckNames) {
        SCOPED_TRACE(name.toStdString());
        // A failed check must not keep the others from printing their lines.
        ASSERT_EQ(lines.count(name), 1u) << r.out.toStdString();
        const QString &line = lines.at(name);
        // For a good folder every line has to say [正常]. Otherwise a line must say [失败] exactly
        // when its check is listed; the rest may carry another status, as the integrity check can
        // when there is no database to look at.
        if (good)
            EXPECT_TRUE(line.startsWith(QStringLiteral("[正常] "))) << line.toStdString();
        else
            EXPECT_EQ(line.startsWith(QStringLiteral("[失败] ")), GetParam().failing.contains(name)) << line.toStdString();
    }
    // A check makes nothing: a missing database stays missing.
    EXPECT_EQ(QFile::exists(env.databasePath()), GetParam().databaseThere);
    // Without a failure there is no first failing line, and first() needs a list that is not
    // empty.
    if (good)
        return;
    const QString first = lines.at(GetParam().failing.first());
    // The line is split at the remedy marker and each half searched by itself, so a file name that
    // appears only in the advice does not pass for a description of the fault.
    EXPECT_TRUE(first.section(QStringLiteral(" 处理: "), 0, 0).contains(QString::fromUtf8(GetParam().says)))
        << first.toStdString();
    EXPECT_TRUE(first.section(QStringLiteral(" 处理: "), 1).contains(QString::fromUtf8(GetParam().remedy)))
        << first.toStdString();
}

// The first case changes nothing and guards against checks that fail on a good folder. Where two
// checks fail, as for the missing database, says and remedy apply to the first one listed.
INSTANTIATE_TEST_SUITE_P(
    Check, CheckFailure,
    ::testing::Values(
        BrokenFolder{"goodFolder", [](const testsupport::TestEnvironment &) {}, {}, "", ""},
        BrokenFolder{"wrongDatabasePassword",
                     [](const testsupport::TestEnvironment &) {
                         // Replaces the password in the settings while the database keeps its own.
                         // The data source name stays "vemo", so the login check is expected to go
                         // on working.
                         DeploymentSettings::write(QStringLiteral("not the gate"), QStringLiteral("vemo"), {}, {});
                     },
                     {QStringLiteral("人事数据库")}, "数据库密码错误", "--force"},
        BrokenFolder{"missingDatabase",
                     [](const testsupport::TestEnvironment &env) { QFile::remove(env.databasePath()); },
                     {QStringLiteral("人事数据库"), QStringLiteral("登录数据源“vemo”")}, "找不到", "perlona-setup", false},
        BrokenFolder{"missingDataSource",
                     [](const testsupport::TestEnvironment &) { setup::OdbcIni::removeDsn(QStringLiteral("vemo")); },
                     {QStringLiteral("登录数据源“vemo”")}, "没有这个数据源", "--force"},
        BrokenFolder{"unregisteredControl",
                     [](const testsupport::TestEnvironment &env) {
                         // Takes away the registration but leaves the library in the folder, so
                         // the check has to look at the registry and not just for the file.
                         QFile::remove(env.configFolder() + QStringLiteral("/Perlona/components.conf"));
                     },
                     {QStringLiteral("登录控件 vemoTlct.usrCtlLog")}, "组件注册表", "regsvr"},
        BrokenFolder{"missingDog",
                     [](const testsupport::TestEnvironment &env) { QFile::remove(env.programFolder() + QStringLiteral("/dog")); },
                     {QStringLiteral("吉祥物程序 dog")}, "不存在", "run.sh"},
        BrokenFolder{"missingSplashPicture",
                     [](const testsupport::TestEnvironment &env) { QFile::remove(env.programFolder() + QStringLiteral("/001.bmp")); },
                     {QStringLiteral("图片")}, "001.bmp", "run.sh"}),
    [](const auto &info) { return std::string(info.param.name); });

// A check only reads: on a read-only folder it prints its lines, the
// folder's failure with what to do first, not the usage. Root writes
// through any mode, so as root the folder is mounted read-only in a mount
// namespace of the check's own.
TEST_F(CheckTest, AReadOnlyFolderIsALineOfTheCheckNotAnArgumentError)
{
    // The copy that SetUp installed, not the one in the build folder, so the program itself also
    // runs from the read-only folder.
    const QString tool = folder() + QStringLiteral("/perlona-setup");
    SetupRun r;
    if (::geteuid() == 0) {
        // Binding the folder onto itself makes it a mount of its own, which can then be made
        // read-only alone; private propagation keeps that inside the new namespace. After the
        // script, "sh" becomes $0, the folder $1 and the tool $2. exec puts the tool in the
        // shell's place, so its exit code comes back unchanged, and 99 stands for a failed mount.
        r = testsupport::runProgram(QStringLiteral("unshare"),
                                    {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                     QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 99; "
                                                    "exec \"$2\" --folder \"$1\" --check"),
                                     QStringLiteral("sh"), folder(), tool});
        // Either the mount was refused or unshare itself reported an error, so the check did not
        // run and there is nothing to judge.
        if (r.code == 99 || r.err.contains(QStringLiteral("unshare")))
            GTEST_SKIP() << "no mount namespace here: " << r.err.toStdString();
    } else {
        // 0555 still allows listing and running but no writing. The mode is restored right after
        // the check, before any assertion can leave the test, so that the folder can be cleared
        // away.
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
        r = check();
        ::chmod(QFile::encodeName(folder()).constData(), 0700);
    }
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    // 用法 heads the usage text, which belongs to wrong arguments and not to a folder in a bad
    // state.
    EXPECT_FALSE(r.out.contains(QStringLiteral("用法")) || r.err.contains(QStringLiteral("用法"))) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << r.err.toStdString();
    // The folder's line is found by position: its name is not in CheckNames, so checkLines() would
    // pass over it.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[失败] 程序文件夹: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("只读"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" 处理: "))) << lines[0].toStdString();
    const auto checked = checkLines(r.out);
    // Guards the at() calls below, which throw for a missing name. The later checks must still be
    // printed after the folder's failure, and the database line has to give the read-only state as
    // its reason too.
    ASSERT_EQ(checked.count(QStringLiteral("人事数据库")), 1u) << r.out.toStdString();
    EXPECT_TRUE(checked.at(QStringLiteral("人事数据库")).startsWith(QStringLiteral("[失败] ")));
    EXPECT_TRUE(checked.at(QStringLiteral("人事数据库")).contains(QStringLiteral("只读")))
        << checked.at(QStringLiteral("人事数据库")).toStdString();
}

} // namespace
