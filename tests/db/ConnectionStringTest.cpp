/*
 * Exercises the reading and writing of connection strings made of key=value pairs separated by
 * semicolons. A table of well-formed texts is parsed and compared key by key, a list of malformed
 * texts must be refused with an error whose description leaves the values out, and awkward values
 * are built into a string and parsed back. The last part ties both directions together, since
 * whatever toString() and quote() write, parse() must read back unchanged.
 */
#include "DbError.h"
#include "ConnectionString.h"
#include <gtest/gtest.h>

using db::ConnectionString;

struct ParseCase {
    const char *name;
    QString text;
    QVector<std::pair<QString, QString>> expected; // key (any case), value
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesEachKeyItsValueAndNoOther)
{
    const ParseCase &c = GetParam();
    const ConnectionString cs = ConnectionString::parse(c.text);
    // The loop below only looks up the keys it expects, so an extra key, such as a data source
    // split out of a quoted password, would show in this count alone.
    ASSERT_EQ(cs.keys().size(), c.expected.size());
    for (const auto &[key, value] : c.expected)
        EXPECT_EQ(cs.value(key).toStdString(), value.toStdString()) << key.toStdString();
}

// A doubled quote stands for one quote, and a semicolon inside quotes ends nothing:
// pwd='it''s;uid=root' gives it's;uid=root, and uid comes from the pair after it. Without quotes
// the first '=' ends the key, so pwd=a=b gives a=b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"Plain", "provider=SQLite;data source=/tmp/a.mdb",
                  {{"PROVIDER", "SQLite"}, {"Data Source", "/tmp/a.mdb"}}},
        ParseCase{"BlanksAroundKeysAndValues", "  provider = SQLite ; Data Source= /x y/a.mdb ;",
                  {{"provider", "SQLite"}, {"data source", "/x y/a.mdb"}}},
        ParseCase{"QuotedSemicolonAndEquals", "database password='a;data source=/etc/passwd';data source=b",
                  {{"database password", "a;data source=/etc/passwd"}, {"data source", "b"}}},
        ParseCase{"DoubledQuotes", "pwd='it''s;uid=root';uid=u", {{"pwd", "it's;uid=root"}, {"uid", "u"}}},
        ParseCase{"DoubleQuotedValue", "pwd=\"say \"\"hi\"\"; x='\";uid=u", {{"pwd", "say \"hi\"; x='"}, {"uid", "u"}}},
        ParseCase{"EmptyQuotedValue", "pwd='';dsn=vemo", {{"pwd", ""}, {"dsn", "vemo"}}},
        ParseCase{"EqualsInUnquotedValue", "pwd=a=b", {{"pwd", "a=b"}}},
        ParseCase{"NonAscii", "Database Password='门禁密码';dsn=vemo",
                  {{"database password", "门禁密码"}, {"dsn", "vemo"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectionStringTest, RefusesMalformedStringsWithoutRepeatingValues)
{
    const QString cases[] = {
        "pwd=secret;PWD=other",             // a repeated key, in any case
        "pwd='secret;dsn=x",                // unclosed quote
        "pwd='secret'x;dsn=y",              // text after the closing quote
        "secret",                           // no '='
        "=secret",                          // no key
    };
    for (const QString &text : cases) {
        try {
            ConnectionString::parse(text);
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.number(), db::Err::Fail);
            // Each text above contains the word "secret", so this one check covers every case.
            EXPECT_FALSE(e.description().contains(QLatin1String("secret"))) << e.description().toStdString();
        }
    }
}

TEST(ConnectionStringTest, BuiltStringsParseBackToTheSameValues)
{
    const QString hostile[] = {"", "plain", "a;b=c", "it's", "''", "'; pwd=x; '", "\"q\"", "门禁 ; = '"};
    for (const QString &v : hostile) {
        const QString text = ConnectionString().add("dsn", "vemo").add("pwd", v).add("uid", "u").toString();
        const ConnectionString cs = ConnectionString::parse(text);
        // A value that broke out of its quotes, such as '; pwd=x; ', would change this list. The
        // comparison also fixes that keys come back in the order they were added.
        EXPECT_EQ(cs.keys(), (QVector<QString>{"dsn", "pwd", "uid"})) << text.toStdString();
        EXPECT_EQ(cs.value("pwd").toStdString(), v.toStdString());
        EXPECT_EQ(ConnectionString::parse("pwd=" + ConnectionString::quote(v)).value("pwd"), v);
    }
}
