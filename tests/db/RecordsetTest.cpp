/*
 * Pins down how a recordset behaves as a snapshot with a cursor. One group drives the cursor
 * through tables of moves and checks its flags, position and current row; another changes the data
 * or the columns from one connection and checks when the recordset shows it. ChunkTest stages
 * photo bytes and field values, which reach the table with update() or are dropped by
 * cancelUpdate() or a move. The rest covers command results, which cannot be updated, and the
 * errors of closed objects. Most checks compare the snapshot with a fresh read of the table.
 */
#include "DbTestFixture.h"

#include "Field.h"
#include "PhotoChunks.h"
#include <QDate>
#include <QDateTime>
#include <functional>

namespace Err = db::Err;
using db::Recordset;

namespace {

enum class Move { First, Previous, Next, Last };

void apply(Recordset &rs, Move m)
{
    switch (m) {
    case Move::First: rs.moveFirst(); break;
    case Move::Previous: rs.movePrevious(); break;
    case Move::Next: rs.moveNext(); break;
    case Move::Last: rs.moveLast(); break;
    }
}

// One path of the cursor and where it must end. An empty list of moves checks the state straight
// after opening, and position is 0 whenever the cursor is off the rows.
struct MoveCase {
    const char *name;
    int rows;
    std::vector<Move> moves; // all but the last must succeed
    bool lastThrows;
    bool bof, eof;
    int position; // absolutePosition after the moves
};
// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as
// MoveCase. It prints the case's name instead of the raw bytes of the struct.
void PrintTo(const MoveCase &c, std::ostream *os) { *os << c.name; }


} // namespace

class MoveTest : public DbTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, StandsWhereTheDataLayerOfThePlatformStands)
{
    const MoveCase &c = GetParam();
    for (int i = 1; i <= c.rows; ++i)
        addSalary(QStringLiteral("员工%1").arg(i));
    Recordset rs;
    rs.open(QStringLiteral("select * from tbyggz"), conn);
    ASSERT_EQ(rs.recordCount(), c.rows);
    for (size_t i = 0; i < c.moves.size(); ++i) {
        // Only the final move may fail. An earlier failure stops the test, because the state
        // checked afterwards would belong to another path.
        const bool last = i + 1 == c.moves.size();
        const db::DbError e = thrown([&] { apply(rs, c.moves[i]); });
        if (last && c.lastThrows)
            EXPECT_EQ(e.number(), Err::NoCurrentRow);
        else
            ASSERT_EQ(e.number(), 0) << "move " << i << ": " << e.description().toStdString();
    }
    // These checks also run after a move that threw, so they show that a failed move leaves the
    // cursor where it stood.
    EXPECT_EQ(rs.bof(), c.bof);
    EXPECT_EQ(rs.eof(), c.eof);
    EXPECT_EQ(rs.absolutePosition(), c.position);
    // Rows are numbered from 1 in the order they were added, so the name read must carry the same
    // number as the position. Off the rows, reading a value has to throw.
    if (c.position > 0)
        EXPECT_EQ(rs.value("vcxm").toString(), QStringLiteral("员工%1").arg(c.position));
    else
        EXPECT_EQ(thrown([&] { rs.value("vcxm"); }).number(), Err::NoCurrentRow);
}

using M = Move;
// In NextAtEofThrows the cursor goes from row 3 to the end, where position is 0, and a second step
// forward throws and stays there. An empty recordset is at both ends at once, and there all four
// moves throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTest,
    ::testing::Values(
        MoveCase{"OpenStandsOnFirst", 3, {}, false, false, false, 1},
        MoveCase{"PreviousFromFirstIsBof", 3, {M::Previous}, false, true, false, 0},
        MoveCase{"PreviousAtBofThrows", 3, {M::Previous, M::Previous}, true, true, false, 0},
        MoveCase{"NextFromBofIsFirst", 3, {M::Previous, M::Next}, false, false, false, 1},
        MoveCase{"NextFromLastIsEof", 3, {M::Last, M::Next}, false, false, true, 0},
        MoveCase{"NextAtEofThrows", 3, {M::Last, M::Next, M::Next}, true, false, true, 0},
        MoveCase{"PreviousFromEofIsLast", 3, {M::Last, M::Next, M::Previous}, false, false, false, 3},
        MoveCase{"FirstFromEof", 3, {M::Last, M::Next, M::First}, false, false, false, 1},
        MoveCase{"SingleRowNextIsEof", 1, {M::Next}, false, false, true, 0},
        MoveCase{"EmptyIsBofAndEof", 0, {}, false, true, true, 0},
        MoveCase{"EmptyFirstThrows", 0, {M::First}, true, true, true, 0},
        MoveCase{"EmptyLastThrows", 0, {M::Last}, true, true, true, 0},
        MoveCase{"EmptyNextThrows", 0, {M::Next}, true, true, true, 0},
        MoveCase{"EmptyPreviousThrows", 0, {M::Previous}, true, true, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DbTest, MoveFromFirstCountsFromTheFirstRow)
{
    for (int i = 1; i <= 3; ++i)
        addSalary(QStringLiteral("员工%1").arg(i));
    Recordset rs;
    rs.open("select * from tbyggz", conn);
    // The offset counts from 0 while the position counts from 1: offset 2 of three rows gives
    // position 3. Offset 3 or 100 stops at the end and -1 stops before the first row, without an
    // error.
    const struct { int offset; bool bof, eof; int position; } cases[] = {
        {0, false, false, 1}, {2, false, false, 3}, {3, false, true, 0},
        {100, false, true, 0}, {-1, true, false, 0}};
    for (const auto &c : cases) {
        // Starting from the last row tells the two meanings apart: counted from the current row,
        // offset 2 would run off the end instead of reaching row 3.
        rs.moveLast();
        rs.moveFromFirst(c.offset);
        EXPECT_EQ(rs.bof(), c.bof) << c.offset;
        EXPECT_EQ(rs.eof(), c.eof) << c.offset;
        EXPECT_EQ(rs.absolutePosition(), c.position) << c.offset;
    }
    exec("delete from tbyggz");
    rs.requery();
    // With no rows left even offset 0 throws, although offsets outside the rows were accepted
    // above.
    EXPECT_EQ(thrown([&] { rs.moveFromFirst(0); }).number(), Err::NoCurrentRow);
}

TEST_F(DbTest, ChangesShowOnlyAfterRequeryWhichStandsOnTheFirstRow)
{
    addSalary("甲");
    addSalary("乙");
    db::Connection other;
    other.open(connectionString);
    Recordset rs;
    // The recordset reads through a second connection, so the changes made below through conn come
    // from outside it.
    rs.open("select * from tbyggz", other);
    rs.moveLast();

    exec("insert into tbyggz (vcxm, fdx) values (?, ?)", {QStringLiteral("丙"), QStringLiteral("12.5")});
    exec("delete from tbyggz where vcxm=?", {QStringLiteral("甲")});
    // One row is added and one removed, so the count is 2 before and after the requery. The names
    // and the position are what tell the old snapshot from the new one.
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value("vcxm").toString(), QStringLiteral("乙"));

    rs.requery();
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(rs.value("VCXM").toString(), QStringLiteral("乙"));
    rs.moveNext();
    EXPECT_EQ(rs.value("vcxm").toString(), QStringLiteral("丙"));
    EXPECT_EQ(rs.value("fdx").toDouble(), 12.5);
}

TEST_F(DbTest, ColumnsComeInTableOrderWithTheirTypes)
{
    const struct { const char *table; int count; int column; const char *name; db::FieldType type; } cases[] = {
        {"tbygjbxx", 20, 0, "cbh", db::FieldType::Text},
        {"tbygjbxx", 20, 3, "dcsrq", db::FieldType::Date},
        {"tbygjbxx", 20, 18, "izp", db::FieldType::Binary},
        {"tbygjbxx", 20, 19, "vcbz", db::FieldType::Text},
        {"tbygkqxx", 13, 11, "dxjsj", db::FieldType::DateTime},
        {"tbygkqxx", 13, 12, "iqjts", db::FieldType::Integer},
        {"tbyggzpj", 6, 2, "vcgzyj", db::FieldType::Text},
        {"tbyggz", 13, 12, "fsfgz", db::FieldType::Number},
        {"tbdlxx", 2, 1, "vcmm", db::FieldType::Text},
    };
    for (const auto &c : cases) {
        Recordset rs;
        rs.open(QStringLiteral("select * from ") + c.table, conn);
        EXPECT_EQ(rs.fieldCount(), c.count) << c.table;
        EXPECT_EQ(rs.fieldName(c.column), QString(c.name)) << c.table;
        EXPECT_EQ(rs.fieldType(c.column), c.type) << c.name;
        // The field is looked up in upper case but must report its name as the table spells it.
        EXPECT_EQ(rs.field(QString(c.name).toUpper()).name(), QString(c.name));
    }
    Recordset rs;
    rs.open("select * from tbyggz", conn);
    EXPECT_EQ(thrown([&] { rs.field("nosuch"); }).number(), Err::ItemNotFound);
    // The table has 13 columns numbered from 0, so 13 is the first index past the end.
    EXPECT_EQ(thrown([&] { rs.field(13); }).number(), Err::ItemNotFound);
}

// A table changed by this connection or another shows its columns as they
// are now, both to a recordset opened afterwards and to one requeried.
TEST_F(DbTest, AChangedTableShowsItsColumnsAsTheyAreNow)
{
    addSalary("甲");
    Recordset rs;
    rs.open("select * from tbyggz", conn);
    ASSERT_EQ(rs.fieldCount(), 13);
    db::Connection other;
    other.open(connectionString);
    // Each step says which connection makes the change and what the last column must then be.
    // Dropping vcbz moves dqx from index 14 to 13, so a stale column list would show the wrong
    // name or count.
    const struct { db::Connection *by; const char *sql; int count; const char *last; db::FieldType type; } steps[] = {
        {&conn, "alter table tbyggz add column vcbz TEXT", 14, "vcbz", db::FieldType::Text},
        {&other, "alter table tbyggz add column dqx DATE", 15, "dqx", db::FieldType::Date},
        {&other, "alter table tbyggz drop column vcbz", 14, "dqx", db::FieldType::Date},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.sql);
        exec(*step.by, step.sql);
        Recordset fresh;
        fresh.open("select * from tbyggz", conn);
        // This recordset was opened before the first change and is only requeried, while the other
        // is opened anew each time. Both must agree, and the existing row must keep its value.
        rs.requery();
        for (const Recordset *r : {&fresh, &rs}) {
            ASSERT_EQ(r->fieldCount(), step.count);
            EXPECT_EQ(r->fieldName(step.count - 1), QString(step.last));
            EXPECT_EQ(r->fieldType(step.count - 1), step.type);
            EXPECT_EQ(r->valueAt(0, 1).toString(), QStringLiteral("甲"));
        }
    }
}

// Photos: chunks of 100 in, chunks of 100 out, as the photo routines move them.
class ChunkTest : public DbTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec("insert into tbygjbxx (cbh, vcxm) values ('001', '张三')");
        exec("insert into tbygjbxx (cbh, vcxm) values ('002', '李四')");
        // Opened after both inserts because a snapshot does not see later rows. It stands on row
        // 001, the row the photo tests write to.
        rs.open("select * from tbygjbxx", conn);
    }
    static QByteArray bytes(int n, char seed) { return testsupport::patternBytes(n, seed); }
    void store(const QByteArray &b) { testsupport::storePhoto(rs, b); }
    QByteArray readAll() { return testsupport::readPhoto(rs); }
    // Reads the photo with a separate query, so the answer comes from the table and not from the
    // snapshot held by the fixture's recordset. The row must exist, as there is no check for an
    // empty result.
    QVariant stored(const QString &cbh)
    {
        db::Command cmd(conn);
        cmd.setText("select izp from tbygjbxx where cbh=?");
        cmd.addParameter(cbh);
        Recordset r = cmd.executeQuery();
        return r.value("izp");
    }
    Recordset rs;
};

TEST_P(ChunkTest, StoresAndReadsBackExactly)
{
    const int n = GetParam();
    store(bytes(300, 'z')); // an earlier photo that must not survive
    const QByteArray photo = bytes(n, 'a');
    store(photo);
    EXPECT_EQ(rs.field("izp").actualSize(), n);
    EXPECT_EQ(readAll(), photo);
    // A photo of no bytes is stored as null, so it also wipes out the earlier photo of 300 bytes.
    if (n == 0)
        EXPECT_TRUE(stored("001").isNull());
    else
        EXPECT_EQ(stored("001").toByteArray(), photo);
    EXPECT_TRUE(stored("002").isNull()) << "the other row is untouched";

    // A move restarts the reads, as does a requery; the grid sees the size.
    rs.moveNext();
    rs.movePrevious();
    EXPECT_EQ(readAll(), photo);
    // For a photo column valueAt() gives the number of bytes rather than the bytes, and null when
    // there is no photo.
    EXPECT_EQ(rs.valueAt(0, 18).isNull(), n == 0);
    rs.requery();
    EXPECT_EQ(rs.field("izp").actualSize(), n);
    EXPECT_EQ(readAll(), photo);
    // This holds for a size of 0 as well, since a null QVariant converts to 0.
    EXPECT_EQ(rs.valueAt(0, 18).toLongLong(), n);
}

// The sizes sit around the chunk of 100: nothing, one byte short, exactly one chunk, one byte
// over, and two full chunks with a half one.
INSTANTIATE_TEST_SUITE_P(Sizes, ChunkTest, ::testing::Values(0, 99, 100, 101, 250));

TEST_F(ChunkTest, FirstAppendAfterARowChangeReplacesLaterOnesAdd)
{
    rs.field("izp").appendChunk("old");
    rs.update();
    rs.field("izp").appendChunk("new");
    // Only the first append after an update starts over. "new" replaces the stored "old" and "er"
    // is added to it, which gives "newer".
    rs.field("izp").appendChunk("er");
    rs.update();
    EXPECT_EQ(stored("001").toByteArray(), QByteArray("newer"));

    rs.field("izp").appendChunk("lost");
    rs.moveNext(); // staged bytes of a row left behind are dropped
    rs.movePrevious();
    rs.field("izp").appendChunk("x");
    rs.update();
    EXPECT_EQ(stored("001").toByteArray(), QByteArray("x"));
}

TEST_F(ChunkTest, CancelUpdateDropsStagedValuesAndSucceedsWithNothingPending)
{
    // Nothing is staged yet, and the call must simply return; an exception would fail the test.
    rs.cancelUpdate();
    rs.field("izp").appendChunk("abc");
    rs.field("vcxm").setValue(QStringLiteral("王五"));
    EXPECT_TRUE(rs.editPending());
    rs.cancelUpdate();
    EXPECT_FALSE(rs.editPending());
    // After the cancel there is nothing to write, so this must neither throw nor change the row,
    // as the two checks below confirm.
    rs.update();
    EXPECT_TRUE(stored("001").isNull());
    EXPECT_EQ(rs.value("vcxm").toString(), QStringLiteral("张三"));
}

TEST_F(ChunkTest, UpdateWritesSeveralColumnsAndTheSnapshotFollows)
{
    rs.moveNext();
    rs.field("vcxm").setValue(QStringLiteral("李四四"));
    rs.field("dcsrq").setValue(QDate(1990, 2, 28));
    rs.update();
    // No requery comes before these reads, so they show that update() also brought the snapshot up
    // to date. The query after them checks the table itself.
    EXPECT_EQ(rs.value("dcsrq").toDate(), QDate(1990, 2, 28));
    EXPECT_EQ(rs.valueAt(1, 1).toString(), QStringLiteral("李四四"));
    db::Command cmd(conn);
    cmd.setText("select vcxm, dcsrq from tbygjbxx where cbh='002'");
    Recordset r = cmd.executeQuery();
    EXPECT_EQ(r.value("vcxm").toString(), QStringLiteral("李四四"));
    EXPECT_EQ(r.value("dcsrq").toDate(), QDate(1990, 2, 28));

    // A refused value leaves the row as it was.
    rs.field("dcsrq").setValue(QStringLiteral("1990-02-30"));
    // setValue() only stages the text; the date is converted in update(), which is where a day
    // that does not exist is refused.
    EXPECT_EQ(thrown([&] { rs.update(); }).number(), Err::CantConvertValue);
    // Drops the refused date first, so that the value read after the requery is the one in the
    // table.
    rs.cancelUpdate();
    rs.requery();
    rs.moveNext();
    EXPECT_EQ(rs.value("dcsrq").toDate(), QDate(1990, 2, 28));
}

TEST_F(DbTest, CommandResultsAreNotUpdatableButRequeryWithTheirParameters)
{
    addSalary("甲");
    db::Command cmd(conn);
    cmd.setText("select vcxm, fdx from tbyggz where vcxm=?");
    cmd.addParameter(QStringLiteral("甲"));
    Recordset rs = cmd.executeQuery();
    rs.field("fdx").setValue(QStringLiteral("1"));
    // Staging a value on a command's result is accepted, and the refusal comes only when it is to
    // be written.
    EXPECT_EQ(thrown([&] { rs.update(); }).number(), Err::Fail);
    addSalary("乙");
    rs.requery();
    // The new row has another name, so the count stays 1 only if the requery binds the command's
    // parameter again.
    EXPECT_EQ(rs.recordCount(), 1);
}

TEST_F(DbTest, ClosedObjectsThrowObjectClosed)
{
    addSalary("甲");
    Recordset rs;
    rs.open("select * from tbygjbxx", conn);
    // The recordset is still open at this point. Its requery needs the connection and must report
    // it closed, as must a second close().
    conn.close();
    EXPECT_FALSE(conn.isOpen());
    EXPECT_EQ(thrown([&] { db::Command c(conn); }).number(), Err::ObjectClosed);
    EXPECT_EQ(thrown([&] { rs.requery(); }).number(), Err::ObjectClosed);
    EXPECT_EQ(thrown([&] { conn.close(); }).number(), Err::ObjectClosed);
    // A recordset that was never opened reports the same error as one that was closed.
    Recordset never;
    EXPECT_EQ(thrown([&] { never.recordCount(); }).number(), Err::ObjectClosed);
    EXPECT_EQ(thrown([&] { never.open("select * from tbyggz", conn); }).number(), Err::ObjectClosed);
    // Closing the recordset must still work after its connection has gone; only then do its moves
    // fail as closed.
    rs.close();
    EXPECT_EQ(thrown([&] { rs.moveFirst(); }).number(), Err::ObjectClosed);
}
