// A statement hands the rows it works on to the program (RowTap), and a side
// read sees what its transaction saw when it started, on its own thread.
#include "DbTestFixture.h"
#include "Dialect.h"
#include "RowTap.h"
#include "SideRead.h"
#include "Transaction.h"
#include <QStringList>
#include <memory>

using namespace db;

namespace {

// Keeps each row as text: "1|甲|1000" (a Null as "-").
class RecordingTap : public RowTap {
public:
    bool row(const TapValue *values, int count) override
    {
        // rows.size() + 1 is the number, from 1, of the row now arriving. With refuseAt = 3 the
        // tap keeps two rows and returns false on the third, which is never added to rows.
        if (refuseAt > 0 && int(rows.size()) + 1 == refuseAt)
            return false;
        QStringList row;
        for (int i = 0; i < count; ++i) {
            const TapValue &v = values[i];
            switch (v.kind) {
            case TapValue::Null: row << QStringLiteral("-"); break;
            case TapValue::Integer: row << QString::number(v.integer); break;
            case TapValue::Real: row << QString::number(v.real); break;
            // The text is taken by its length, so nothing here relies on a terminating zero.
            case TapValue::Text: row << QString::fromUtf8(v.data, v.size); break;
            case TapValue::Bytes: row << QStringLiteral("bytes %1").arg(v.size); break;
            }
        }
        rows << row.join(QLatin1Char('|'));
        return true;
    }
    // The row number in the text lets a test recognise this refusal inside the error that the
    // statement reports.
    QString error() const override { return QStringLiteral("不要第 %1 行").arg(refuseAt); }

    QStringList rows;
    int refuseAt = 0; // the row it refuses, 0: none
};

// Reads the base pay in rowid order, so a test can compare it position by position with the rows
// SetUp added. It uses the caller's connection and therefore also works in the middle of a
// transaction.
QVariantList basePay(Connection &c)
{
    Recordset rs;
    rs.open(QStringLiteral("select fdx from tbyggz order by rowid"), c);
    QVariantList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, 0);
    return out;
}

} // namespace

class RowTapTest : public DbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as addSalary writes to the database it prepares. The three
        // rows then give a whole number, a Null and a fraction.
        DbTest::SetUp();
        addSalary(QStringLiteral("甲"), QStringLiteral("1000"));
        addSalary(QStringLiteral("乙"), QVariant());
        addSalary(QStringLiteral("丙"), QStringLiteral("3000.5"));
    }
    // An update that doubles the base pay, each row handed to `tap`.
    int doubleBasePay(RecordingTap &tap)
    {
        Command update(conn);
        // The tapped expression stands where the new value would. The tap receives all four
        // values, while the column takes the last one: for the first row the tap gets 1, 甲, 1000
        // and 2000, and fdx becomes 2000.
        update.setText(QStringLiteral("update tbyggz set fdx=%1")
                           .arg(conn.dialect().tapped({QStringLiteral("rowid"), QStringLiteral("vcxm"),
                                                       QStringLiteral("fdx"), QStringLiteral("fdx*2")})));
        update.addTap(tap);
        return update.execute();
    }
};

TEST_F(RowTapTest, AStatementHandsOverEachRowInItsPassAndWritesTheLastValue)
{
    RecordingTap tap;
    // The Null row counts too: the update passes over it and hands it to the tap, although
    // doubling a Null leaves a Null.
    EXPECT_EQ(doubleBasePay(tap), 3);
    EXPECT_EQ(tap.rows, (QStringList{QStringLiteral("1|甲|1000|2000"), QStringLiteral("2|乙|-|-"),
                                     QStringLiteral("3|丙|3000.5|6001")}));
    EXPECT_EQ(basePay(conn), (QVariantList{2000.0, QVariant(), 6001.0}));
}

TEST_F(RowTapTest, ATapThatRefusesARowUndoesTheStatementWithItsReason)
{
    // The open transaction separates two things: the refused statement must be undone as a whole,
    // yet a later update in the same transaction must still work and be committed.
    Transaction transaction(conn, {QStringLiteral("tbyggz")});
    RecordingTap tap;
    tap.refuseAt = 3;
    const DbError refused = thrown([&] { doubleBasePay(tap); });
    EXPECT_TRUE(refused.description().contains(QStringLiteral("不要第 3 行"))) << refused.description().toStdString();
    // The two rows written before it are undone; the transaction goes on.
    EXPECT_EQ(basePay(conn), (QVariantList{1000.0, QVariant(), 3000.5}));
    EXPECT_EQ(exec(QStringLiteral("update tbyggz set fdx=1 where vcxm=?"), {QStringLiteral("甲")}), 1);
    transaction.commit();
    EXPECT_EQ(basePay(conn), (QVariantList{1.0, QVariant(), 3000.5}));
}

TEST_F(RowTapTest, SqlTextCannotNameATap)
{
    // A null, a plain number and no argument at all in the tap's place must each end in an error.
    for (const char *sql : {"select perlona_tap(null, 1)", "select perlona_tap(1, 1)", "select perlona_tap()"}) {
        SCOPED_TRACE(sql);
        EXPECT_NE(thrown([&] { exec(QString::fromLatin1(sql)); }).number(), 0);
    }
}

TEST_F(RowTapTest, ASideReadSeesWhatItsTransactionSawWhenItStartedAndNotItsLaterWrites)
{
    Transaction transaction(conn, {QStringLiteral("tbyggz")});
    RecordingTap tap;
    Command read(conn);
    read.setText(QStringLiteral("select %1 from tbyggz order by rowid")
                     .arg(conn.dialect().tapped({QStringLiteral("vcxm"), QStringLiteral("fdx")})));
    read.addTap(tap);
    // The read starts before the two writes and is finished after them. The tap must still hold
    // the old values and the row deleted in between.
    const std::unique_ptr<SideRead> aside = read.readAside();
    // readAside can return null, so the test stops here before it uses the pointer.
    ASSERT_TRUE(aside);
    exec(QStringLiteral("update tbyggz set fdx=7"));
    exec(QStringLiteral("delete from tbyggz where vcxm=?"), {QStringLiteral("乙")});
    // The rows reach the tap on another thread, so tap.rows may be looked at only after finish().
    // The tap is declared before the side read and so outlives it.
    aside->finish();
    transaction.commit();
    EXPECT_EQ(tap.rows, (QStringList{QStringLiteral("甲|1000"), QStringLiteral("乙|-"), QStringLiteral("丙|3000.5")}));
    EXPECT_EQ(basePay(conn), (QVariantList{7.0, 7.0}));
}

// Where the file's last commit may not be what the connection sees, there
// is no side read.
TEST_F(RowTapTest, ThereIsNoSideReadOutsideATransactionOrAfterItsFirstWrite)
{
    const auto sideRead = [&] {
        Command read(conn);
        read.setText(QStringLiteral("select count(*) from tbyggz"));
        return read.readAside();
    };
    EXPECT_FALSE(sideRead()) << "outside a transaction";
    Transaction transaction(conn, {QStringLiteral("tbyggz")});
    // A read on the connection does not count as a write, so a side read must still be offered
    // after it.
    exec(QStringLiteral("select count(*) from tbyggz"));
    EXPECT_TRUE(sideRead()) << "after a read";
    addSalary(QStringLiteral("丁"));
    EXPECT_FALSE(sideRead()) << "after a write";
}
