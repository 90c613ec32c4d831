// What a digest of many rows means, and that a statement's tap gives the
// digest that the rows read back give.
#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DbErrorCapture.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "PersonnelFixture.h"
#include "Recordset.h"

#include <QCryptographicHash>

namespace {

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray number(double d)
{
    return QByteArray("F") + QByteArray(reinterpret_cast<const char *>(&d), sizeof d);
}

QByteArray text(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return "T" + QByteArray::number(utf8.size()) + ":" + utf8;
}

} // namespace

// The digests already in a history keep their meaning only while this holds.
TEST(RowDigest, IsTheSha256OfEachValuesTagAndBytesARowALine)
{
    const QByteArray photo("\x89PNG\0", 5);
    history::RowDigest digest;
    digest.add({QStringLiteral("王建国"), 8600.5, QVariant(), QVariant::fromValue(qlonglong(-2)), QString(""), photo});
    digest.add({QDate(2026, 12, 1)});
    const QByteArray expected = text(QStringLiteral("王建国")) + number(8600.5) + "N" + number(-2) + text(QString()) +
                                text(QStringLiteral("5 字节 SHA-256 ") + sha256(photo)) + "\n" +
                                text(QStringLiteral("2026-12-01")) + "\n";
    EXPECT_EQ(digest.rows(), 2);
    EXPECT_EQ(digest.hex().toStdString(), sha256(expected).toStdString());

    // Many rows are hashed block by block on a thread of their own, in order.
    history::RowDigest many;
    QByteArray all;
    for (int i = 0; i < 60000; ++i) {
        many.add({QStringLiteral("员工%1").arg(i), i * 0.5});
        all += text(QStringLiteral("员工%1").arg(i)) + number(i * 0.5) + "\n";
    }
    EXPECT_EQ(many.hex().toStdString(), sha256(all).toStdString());
}

class TappedDigest : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        connection.open(config::personnelConnectionString());
    }
    db::Connection connection;
};

// Each expression once through a statement's tap, once read back as the
// program reads it: the digests agree, whatever the engine holds.
TEST_F(TappedDigest, AgreesWithTheDigestOfTheValuesReadBack)
{
    const char *const cases[][2] = {
        {"null", "Null"},
        {"42", "an integer"},
        {"9007199254740993", "an integer past 2^53"},
        {"-7.25", "a real"},
        {"0.1+0.2", "a real without a short form"},
        {"1e300", "a very large real"},
        {"''", "an empty text"},
        {"'王建国 (销售部)'", "a Chinese text"},
        {"cast(x'efbbbf41' as text)", "a text beginning with a byte order mark"},
        {"cast(x'efbfbe' as text)", "a noncharacter"},
        {"cast(x'ff41' as text)", "an ill-formed byte"},
        {"cast(x'eda080' as text)", "a surrogate"},
        {"cast(x'c0af' as text)", "an overlong form"},
        {"cast(x'41e4b8' as text)", "a cut-off character"},
        {"cast(x'f4908080' as text)", "a code point past U+10FFFF"},
        {"cast(x'41004200' as text)", "a text with zero bytes"},
        {"x'00ff10'", "bytes"},
        {"zeroblob(0)", "no bytes"},
    };
    for (const auto &[sql, name] : cases) {
        SCOPED_TRACE(name);
        history::RowDigest tapped, readBack;
        history::DigestTap tap(nullptr, tapped, 1);
        db::Command statement(connection);
        statement.setText(QStringLiteral("select %1").arg(connection.dialect().tapped({QStringLiteral("1"), QString::fromLatin1(sql)})));
        statement.addTap(tap);
        statement.execute();
        db::Command read(connection);
        read.setText(QStringLiteral("select %1").arg(QString::fromLatin1(sql)));
        readBack.add({read.executeQuery().valueAt(0, 0)});
        EXPECT_EQ(tap.rows(), 1);
        EXPECT_EQ(tapped.hex().toStdString(), readBack.hex().toStdString());
    }
}

// The digest is taken in rowid order: a statement that hands rows in
// another order is stopped, and nothing of it stays.
TEST_F(TappedDigest, RowsOutOfRowidOrderStopTheStatement)
{
    history::RowDigest digest;
    history::DigestTap tap(nullptr, digest, 1);
    db::Command statement(connection);
    statement.setText(QStringLiteral("select %1 from (select 2 as r union all select 1)")
                          .arg(connection.dialect().tapped({QStringLiteral("r"), QStringLiteral("r")})));
    statement.addTap(tap);
    const db::DbError e = thrown([&] { statement.execute(); });
    EXPECT_TRUE(e.description().contains(QStringLiteral("没有按行号顺序"))) << e.description().toStdString();
    EXPECT_EQ(tap.rows(), 1);
}
