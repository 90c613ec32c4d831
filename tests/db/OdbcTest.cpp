/*
 * Runs the connection, command and recordset classes through an ODBC data source. The fixture lets
 * DbTest create the database, then writes a [vemo] entry that names its file and adds three
 * accounts; the tests open a further connection with the string from dsn() and find accounts with
 * lookup(). They cover bound parameters, column types, bad source names, user and password values
 * that look like attributes, and statements without rows. The masking of passwords in driver
 * messages is checked on plain strings, without a database.
 */
#include "DbTestFixture.h"

#include "PersonnelFixture.h"
#include "PersonnelSchema.h"
#include "ConnectionString.h"
#include "detail/OdbcError.h"
#include <QFile>

namespace Err = db::Err;

// The login control's route: a user DSN on the SQLite3 ODBC driver pointing
// at the personnel database, written to the environment's own ODBCINI.
class OdbcTest : public DbTest {
protected:
    void SetUp() override
    {
        // Has to come first, because the inserts below go through the connection it opens.
        DbTest::SetUp();
        QFile ini(env.odbcIni());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[vemo]\nDriver=SQLite3\nDatabase=%1\n").arg(env.databasePath()).toUtf8());
        // Closing writes out buffered text, so the entry is complete in the file before a test
        // connects.
        ini.close();
        exec("insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QStringLiteral("管理员"), QStringLiteral("h1")});
        exec("insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QStringLiteral("O'Neil;x=1"), QStringLiteral("h2")});
        // A name of 5000 characters, 15000 bytes in UTF-8, checks that a long value passes whole
        // both as a parameter and as a column read back.
        exec("insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QString(5000, QChar(u'名')), QStringLiteral("h3")});
    }
    // The default password holds a brace, semicolons and a quote, so each test that relies on it
    // also checks that such a password stays one value.
    static QString dsn(const QString &name, const QString &password = QStringLiteral("p};DSN=x;'"))
    {
        return db::ConnectionString().add("dsn", name).add("uid", "u").add("pwd", password).toString();
    }
    QString lookup(db::Connection &c, const QString &user)
    {
        db::Command cmd(c);
        cmd.setText("select * from tbdlxx where vcyhm=?");
        cmd.addParameter(user);
        db::Recordset rs = cmd.executeQuery();
        if (rs.eof())
            return QStringLiteral("<none>");
        // The column is asked for in upper case although the table spells it in lower case, so
        // this also checks that field names ignore case.
        EXPECT_EQ(rs.value("VCYHM").toString(), user);
        return rs.value("vcmm").toString();
    }
};

TEST_F(OdbcTest, ParameterisedLookupThroughARealDataSource)
{
    db::Connection c;
    c.open(dsn("vemo"));
    ASSERT_TRUE(c.isOpen());
    // The last two users must find nothing: a bound quote is plain data and cannot extend the
    // condition, and the beginning of a name does not match the whole name.
    const struct { QString user; const char *password; } cases[] = {
        {QStringLiteral("管理员"), "h1"},
        {QStringLiteral("O'Neil;x=1"), "h2"},
        {QString(5000, QChar(u'名')), "h3"},
        {QStringLiteral("' or '1'='1"), "<none>"},
        {QStringLiteral("管理"), "<none>"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(lookup(c, k.user).toStdString(), k.password) << k.user.left(20).toStdString();

    db::Recordset all;
    all.open("select * from tbdlxx", c);
    EXPECT_EQ(all.recordCount(), 3);
    EXPECT_EQ(all.fieldName(0), QStringLiteral("vcyhm"));
    c.close();
    EXPECT_FALSE(c.isOpen());
    // The error comes from constructing the command, before it has any text to run.
    EXPECT_EQ(thrown([&] { db::Command cmd(c); }).number(), Err::ObjectClosed);
}

TEST_F(OdbcTest, TypedColumnsAndCommandsThroughTheDataSource)
{
    addSalary("甲", "1234.5");
    db::Connection c;
    c.open(dsn("vemo"));
    db::Command update(c);
    update.setText("update tbyggz set vcssbm=? where vcxm=?");
    update.addParameter(QStringLiteral("财务处"));
    update.addParameter(QStringLiteral("甲"));
    EXPECT_EQ(update.execute(), 1);
    db::Recordset rs;
    rs.open("select * from tbyggz", c);
    EXPECT_EQ(rs.value("vcssbm").toString(), QStringLiteral("财务处"));
    // The amount was passed in as the text "1234.5" but must come back as a number, so the
    // comparison is with a double.
    EXPECT_EQ(rs.value("fdx"), QVariant(1234.5));
    // addSalary() binds a null for this last column, and it must stay null rather than become 0.
    EXPECT_TRUE(rs.value("fsfgz").isNull());
}

TEST_F(OdbcTest, AMissingDataSourceFailsCleanlyWithoutThePassword)
{
    const db::DbError e = thrown([&] {
        db::Connection c;
        c.open(dsn("nosuch", "Secret-Pw-1"));
    });
    EXPECT_EQ(e.number(), Err::Fail);
    EXPECT_TRUE(e.description().contains("nosuch")) << e.description().toStdString();
    EXPECT_FALSE(e.description().contains("Secret-Pw-1")) << e.description().toStdString();

    // A name that would add an attribute never reaches the driver.
    for (const QString name : {"vemo;Database=/tmp/other.db", "{vemo}", " vemo", ""}) {
        const db::DbError bad = thrown([&] {
            db::Connection c;
            c.open(dsn(name));
        });
        EXPECT_EQ(bad.number(), Err::Fail) << name.toStdString();
        // Both kinds of failure in this test carry Err::Fail, so the exact text is what tells a
        // refused name from an error in finding the source.
        EXPECT_EQ(bad.description(), QStringLiteral("数据源名称无效")) << name.toStdString();
    }
}

TEST_F(OdbcTest, AUserOrPasswordNeverNamesAnotherDatabase)
{
    // A second database with an account of its own: reaching it would be a fault.
    const QString other = env.root() + "/other.db";
    {
        db::Connection o;
        db::createPersonnelDatabase(other, "pw");
        o.open(PersonnelFixture::connectionString(other, "pw"));
        // The same user exists in both databases with different passwords, so the result of
        // lookup() tells which one was reached: "h1" for the data source's own, "other" for this
        // one.
        exec(o, "insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QStringLiteral("管理员"), QStringLiteral("other")});
    }
    // Put unquoted after "PWD=", this text would end the password at "x" and start a Database
    // attribute of its own.
    const QString redirect = "x;Database=" + other + ";";
    const struct { const char *name; QString uid, pwd; } cases[] = {
        {"password", "u", redirect},
        {"braced password", "u", "{" + redirect + "}"},
        {"user", redirect, "p"},
        {"new file", "u", "x;Database=" + env.root() + "/made.db;"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        db::Connection c;
        c.open(db::ConnectionString().add("dsn", "vemo").add("uid", k.uid).add("pwd", k.pwd).toString());
        EXPECT_EQ(lookup(c, QStringLiteral("管理员")).toStdString(), "h1");
    }
    // SQLite normally creates a database file that does not exist when it opens one, so a file
    // left here would show that the path inside the password had been used.
    EXPECT_FALSE(QFile::exists(env.root() + "/made.db")) << "the driver was told another file";
}

TEST_F(OdbcTest, AQueryThatReturnsNoRowsetRunsAndGivesAnEmptyRecordset)
{
    db::Connection c;
    c.open(dsn("vemo"));
    db::Command cmd(c);
    cmd.setText("update tbdlxx set vcmm=? where vcyhm=?");
    cmd.addParameter(QStringLiteral("new"));
    cmd.addParameter(QStringLiteral("管理员"));
    // An error number of 0 means that nothing was thrown. The update is sent through
    // executeQuery() on purpose, and the recordset it returns must still be open enough to count
    // its rows.
    const db::DbError e = thrown([&] {
        db::Recordset rs = cmd.executeQuery();
        EXPECT_EQ(rs.recordCount(), 0);
    });
    EXPECT_EQ(e.number(), 0) << e.description().toStdString();
    // Reading the account back shows that the update ran, and ran once the query call had returned
    // without rows.
    EXPECT_EQ(lookup(c, QStringLiteral("管理员")).toStdString(), "new");
}

// A password is masked where a connection string can hold it, and nowhere
// else: masked inside the driver's own words it would be spelled out.
TEST(OdbcMessages, APasswordIsMaskedOnlyAsTheValueOfItsKey)
{
    // Where a value ends depends on how it starts. In PWD={pw;x}}y'z};Port=1 the doubled brace is
    // part of the value and the single one closes it, so Port survives. An unquoted value runs
    // past blanks to a semicolon or line end, and an unclosed quote hides everything after it. A
    // key must match as a whole word, so oldpwd and passwords are left alone.
    const struct {
        const char *message;
        const char *shown;
    } cases[] = {
        {"FATAL:  password authentication failed for user \"pass\"",
         "FATAL:  password authentication failed for user \"pass\""},
        {"DSN=vemo;UID=u;PWD=pass;", "DSN=vemo;UID=u;PWD=***;"},
        {"dsn=vemo;pwd='it''s;x';uid=u", "dsn=vemo;pwd=***;uid=u"},
        {"DSN=x;PWD={pw;x}}y'z};Port=1", "DSN=x;PWD=***;Port=1"},
        {"host=h password = \"a \"\" b\" user=u", "host=h password = *** user=u"},
        {"pwd=my secret word", "pwd=***"},
        {"pwd='never closed;uid=u", "pwd=***"},
        {"Password=x\nnext line", "Password=***\nnext line"},
        {"oldpwd=keep passwords=keep", "oldpwd=keep passwords=keep"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::detail::OdbcError::masked(QString::fromUtf8(c.message)).toStdString(), c.shown) << c.message;
}
