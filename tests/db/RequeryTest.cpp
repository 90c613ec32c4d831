// A requery that re-reads only what its connection changed must end where a
// fresh read of the table ends: the same rows, values and order, on the first
// row. Random sequences with fixed seeds drive it through every kind of change,
// beside commits of a second connection and of a second process.
#include "DbTestFixture.h"
#include "RequeryMirror.h"

#include "Field.h"
#include "detail/BackgroundRead.h"
#include "detail/Snapshot.h"
#include "detail/SqliteProvider.h"
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <optional>
#include <random>

using db::Recordset;
using db::RowEdit;
using testsupport::Mirror;
using testsupport::rowsOf;

namespace {

// Looks the shell up on the search path and gives an empty string when there is none. Tests that
// depend on a second process can assert on that before they start, instead of meeting a process
// that cannot run.
QString sqliteShell()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

} // namespace

// The order of calls is shared by the tests: open rs, reset the mirror from it, take rs.version(),
// make the change, requery, then hand that version to expectFresh. A version taken after the
// requery would leave the change out of the edits being checked.
class RequeryTest : public DbTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the second connection is opened with the
        // connection string it provides.
        DbTest::SetUp();
        other.open(connectionString);
    }

    // On an empty table the rows get rowids 1 to n, so loop index i is recordset row i and rowid i
    // + 1. The expected positions and amounts in the tests rest on this: rowid 2 is row 1, named
    // 员工1, with fdx 1001. The last column, fsfgz, starts as Null.
    void fillSalaries(int n)
    {
        // One transaction around the loop makes the fill a single commit instead of n of them.
        exec("begin");
        for (int i = 0; i < n; ++i)
            exec("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {QStringLiteral("部门%1").arg(i % 3), QStringLiteral("员工%1").arg(i), 1000 + i, 10, 20, 30, 40,
                  5, 6, 7, 8, 9, QVariant()});
        exec("commit");
    }

    // Another program writing the same file.
    void otherProcess(const QString &sql)
    {
        QProcess p;
        // The timeout lets the shell wait up to five seconds for a lock held by this process,
        // instead of giving up at once with a busy error.
        p.start(sqliteShell(), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), env.databasePath(), sql});
        // A failed ASSERT returns from this helper alone; the calling test goes on and has to look
        // at HasFailure() if it wants to stop.
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // The recordset against a fresh read, and the view that followed its edits.
    void expectFresh(Recordset &rs, quint64 before, const QString &step)
    {
        SCOPED_TRACE(step.toStdString());
        Recordset fresh;
        fresh.open("select * from " + table, conn);
        // The helper's result says whether the edits could be followed from `before`. Counting
        // those steps lets a random test show that it did not pass merely because the table was
        // read whole each time.
        if (testsupport::expectLikeFreshRead(rs, fresh, before, mirror))
            ++followed;
    }

    // `n` salary rows and the recordset over them, followed by the mirror.
    void openSalaries(int n)
    {
        fillSalaries(n);
        rs.open("select * from tbyggz", conn);
        // Has to come after the open: the mirror takes its starting rows from rs, and the edits of
        // later requeries are applied on top of them.
        mirror.reset(rs);
    }

    // The table that expectFresh reads for comparison. A test over another table must set it
    // before its first check, or rs is compared with the wrong rows.
    QString table = QStringLiteral("tbyggz");
    Recordset rs;
    db::Connection other;
    Mirror mirror;
    // GoogleTest builds a new fixture object for each test and parameter, so this count starts at
    // zero for each seed.
    int followed = 0;
};

class RequeryProperty : public RequeryTest, public ::testing::WithParamInterface<unsigned> {};

// Each step makes one kind of change, requeries once and compares the result with a fresh read.
// The mirror is carried from step to step, so an error in an earlier list of edits also shows up
// later.
TEST_P(RequeryProperty, EndsWhereAFreshReadEnds)
{
    ASSERT_FALSE(sqliteShell().isEmpty()) << "the sqlite3 shell is needed for the second process";
    openSalaries(150);
    // The engine's output is fixed by the C++ standard, but how uniform_int_distribution maps it
    // to a range is left to the library. A seed therefore repeats its sequence on one toolchain
    // and may give another one elsewhere.
    std::mt19937 random(GetParam());
    // Gives 0 to n - 1 and needs n of at least 1. This is why the kinds that pick one of the
    // existing rows first skip the step when the table is empty.
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    int names = 0;
    // The running number keeps inserted names distinct. The table refuses a second row with the
    // same vcxm, so a repeated name would make an insert fail that is meant to succeed.
    const auto name = [&] { return QStringLiteral("新员工%1").arg(++names); };
    const auto someRow = QStringLiteral("(select rowid from tbyggz limit 1 offset %1)");
    // Counts through a recordset of its own, so rs stays exactly as the last requery left it until
    // the change has been made.
    const auto count = [&] {
        Recordset r;
        r.open("select * from tbyggz", conn);
        return r.recordCount();
    };

    for (int step = 0; step < 80; ++step) {
        // Taken before the change, so that the edits since this version cover exactly this step. A
        // step left by `continue` makes no change and no requery, so it needs no check either.
        const quint64 before = rs.version();
        const int rows = count();
        // The bound must equal the number of cases below, 0 to 18. A case added without raising it
        // would not be reached, and raising it gives each seed a different sequence.
        const int kind = pick(19);
        QString what;
        switch (kind) {
        case 0:
            what = "insert one";
            exec("insert into tbyggz (vcssbm, vcxm, fdx) values ('人事部', ?, ?)", {name(), pick(5000)});
            break;
        case 1:
            what = "insert several";
            // The copies differ from one another by their source names and from older rows by the
            // new suffix, so no name collides. The divisor runs from 3 to 22, so the table grows
            // by a varying part of its rows.
            exec(QStringLiteral("insert into tbyggz select vcssbm, vcxm || '-' || ?, fdx, fbt, fjj, fjb, fzfbt,"
                                " ffz, fylj, fylbx, fzfgjj, fsds, fsfgz from tbyggz where rowid % ? = 0"),
                 {name(), 3 + pick(20)});
            break;
        case 2:
            if (rows == 0)
                continue;
            what = "update one";
            exec("update tbyggz set fdx=?, vcssbm=? where rowid=" + someRow.arg(pick(rows)),
                 {pick(9000), QStringLiteral("财务部")});
            break;
        case 3:
            what = "update several";
            // The divisor is 2 to 31 and the remainder 0 or 1, so the remainder stays below the
            // divisor and can be met by some rowid.
            exec("update tbyggz set fbt=fbt+1 where rowid % ? = ?", {2 + pick(30), pick(2)});
            break;
        case 4:
            what = "recompute every net pay";
            exec("update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)");
            break;
        case 5:
            if (rows == 0)
                continue;
            what = "delete one";
            exec("delete from tbyggz where rowid=" + someRow.arg(pick(rows)));
            break;
        case 6:
            what = "delete several";
            exec("delete from tbyggz where rowid % ? = ?", {4 + pick(20), pick(3)});
            break;
        case 7:
            if (pick(4) != 0)
                continue; // rarely, so the table does not stay empty
            what = "delete all";
            exec("delete from tbyggz");
            break;
        case 8:
            what = "second connection inserts and updates";
            // Two separate commits of the other connection come before a single requery, which has
            // to take in both.
            exec(other, "insert into tbyggz (vcssbm, vcxm, fdx) values ('销售部', ?, 1)", {name()});
            exec(other, "update tbyggz set fjj=fjj+3 where rowid % 7 = 0");
            break;
        case 9:
            if (rows == 0)
                continue;
            what = "second connection deletes";
            exec(other, "delete from tbyggz where rowid=" + someRow.arg(pick(rows)));
            break;
        case 10:
            what = "second process inserts and updates";
            otherProcess(QStringLiteral("insert into tbyggz (vcssbm, vcxm, fdx) values ('市场部', '%1', 2);"
                                        " update tbyggz set fjb=fjb+1 where rowid % 5 = 1;")
                             .arg(name()));
            break;
        case 11:
            what = "failed statements";
            if (rows == 0)
                continue;
            // Copying a row whole repeats its name, so the insert is refused. The next statement
            // puts text into an amount column and is refused too. The requery after them must find
            // the table unchanged.
            EXPECT_NE(thrown([&] {
                          exec("insert into tbyggz select * from tbyggz where rowid=" + someRow.arg(pick(rows)));
                      }).number(), 0);
            EXPECT_NE(thrown([&] { exec("update tbyggz set fdx='无' where rowid >= " + someRow.arg(pick(rows))); })
                          .number(),
                      0);
            break;
        case 12:
            what = "rolled back";
            // The update and the insert are both undone before the requery, so neither may appear
            // in rs, although the engine carried them out inside the transaction.
            exec("begin");
            exec("update tbyggz set fdx=-1 where rowid % 2 = 0");
            exec("insert into tbyggz (vcssbm, vcxm) values ('人事部', ?)", {name()});
            exec("rollback");
            break;
        case 13:
            if (rows == 0)
                continue;
            what = "a rowid moves";
            // To the end or to the front.
            exec(QLatin1String(pick(2) ? "update tbyggz set rowid=(select max(rowid) from tbyggz)+1 where rowid="
                                       : "update tbyggz set rowid=(select min(rowid) from tbyggz)-1 where rowid=")
                 + someRow.arg(pick(rows)));
            break;
        case 14:
            if (rows == 0)
                continue;
            what = "insert or replace";
            // The selected name already exists, so the engine deletes the old row and inserts a
            // new one with a new rowid. One statement thus removes a row in one place and adds one
            // in another.
            exec("insert or replace into tbyggz (vcssbm, vcxm, fdx) select '后勤部', vcxm, 5 from tbyggz where rowid="
                 + someRow.arg(pick(rows)));
            break;
        case 15:
            what = "committed transaction";
            exec("begin");
            exec("insert into tbyggz (vcssbm, vcxm) values ('人事部', ?)", {name()});
            exec("update tbyggz set fzfbt=1 where rowid % 9 = 0");
            exec("commit");
            break;
        case 16:
            what = "two columns recomputed one after the other";
            // The second statement reads what the first has just written. Both columns change over
            // the whole table before a single requery, so reading only the last one again would
            // leave fylj stale.
            exec("update tbyggz set fylj=fylj+?", {1 + pick(9)});
            exec("update tbyggz set fsfgz=fdx-fylj");
            break;
        case 17:
            what = "recomputation rolled back to a savepoint";
            exec("savepoint s");
            exec("update tbyggz set fsfgz=fsfgz*2");
            // Rolling back to a savepoint undoes the work but keeps the savepoint open. The
            // release ends it and, with no outer transaction, ends the transaction it started;
            // without it the later steps of the other connections would meet an open transaction.
            exec("rollback to s");
            exec("release s");
            break;
        case 18:
            if (rows == 0)
                continue;
            what = "update or fail stops part way";
            // OR FAIL stops at the refused row but keeps the rows already changed. The statement
            // throws and yet leaves real changes in the table, which the requery has to pick up.
            EXPECT_NE(thrown([&] {
                          exec("update or fail tbyggz set fsds=case when rowid >= " + someRow.arg(pick(rows))
                               + " then 'x' else fsds+1 end");
                      }).number(),
                      0);
            break;
        }
        rs.requery();
        expectFresh(rs, before, QStringLiteral("step %1: %2").arg(step).arg(what));
        // Stops at the first bad step, whose number and kind are in the trace. Later steps would
        // start from rows already known to be wrong and only repeat the failure.
        if (HasFailure())
            return;
    }
    // The sequence must have gone the short way often, or it proved little.
    EXPECT_GT(followed, 20);
}

// The seeds belong to the suite, so they run the photo test below as well as the salary test
// above.
INSTANTIATE_TEST_SUITE_P(Seeds, RequeryProperty, ::testing::Values(1u, 7u, 42u, 2024u, 65537u));

// The photo path: chunks appended and written back, requeried beside other changes.
TEST_P(RequeryProperty, PhotosEndWhereAFreshReadEnds)
{
    // Set before the first expectFresh, which reads the table named here.
    table = QStringLiteral("tbygjbxx");
    std::mt19937 random(GetParam());
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // Uses the whole byte range, zero bytes included, so a value cut at a zero byte would show.
    // With n = 0 the result is an empty array, which is a different input from the Null photo used
    // in addEmployee.
    const auto photo = [&](int n) {
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            b[i] = char(pick(256));
        return b;
    };
    int numbers = 0;
    const auto addEmployee = [&](db::Connection &c) {
        // Padded to four digits, as in 0001. Both connections draw from the same counter, so
        // employees added through either one get different numbers.
        const QString number = QStringLiteral("%1").arg(++numbers, 4, 10, QLatin1Char('0'));
        exec(c, "insert into tbygjbxx (cbh, vcxm, izp) values (?, ?, ?)",
             {number, QStringLiteral("员工") + number, pick(2) ? QVariant(photo(pick(700))) : QVariant()});
    };
    for (int i = 0; i < 12; ++i)
        addEmployee(conn);
    rs.open("select * from tbygjbxx", conn);
    mirror.reset(rs);

    for (int step = 0; step < 40; ++step) {
        const quint64 before = rs.version();
        QString what;
        switch (pick(5)) {
        case 0: {
            if (rs.recordCount() == 0)
                continue;
            what = "photo stored by chunks";
            rs.moveFromFirst(pick(rs.recordCount()));
            const QByteArray b = photo(pick(900));
            // Setting the field to Null first makes the chunks the whole new value, not an
            // addition to the old photo. A photo of 300 bytes goes in as 128, 128 and 44; one of
            // zero bytes adds no chunk and leaves the field Null.
            rs.field("izp").setValue(QVariant());
            for (qsizetype i = 0; i < b.size(); i += 128)
                rs.field("izp").appendChunk(b.mid(i, 128));
            rs.update();
            break;
        }
        case 1:
            what = "employee added";
            addEmployee(conn);
            break;
        case 2:
            if (rs.recordCount() == 0)
                continue;
            what = "employee deleted";
            // The count of rs can be used for the offset because the previous step ended with a
            // requery, so rs and the table have the same number of rows here.
            exec("delete from tbygjbxx where rowid=(select rowid from tbygjbxx limit 1 offset ?)",
                 {pick(rs.recordCount())});
            break;
        case 3:
            what = "second connection replaces a photo";
            // The remainder picks about a quarter of the rows, and all of them get the same new
            // photo in one commit of the other connection.
            exec(other, "update tbygjbxx set izp=? where rowid % 4 = ?", {photo(pick(300)), pick(4)});
            break;
        case 4:
            what = "second connection adds";
            addEmployee(other);
            break;
        }
        rs.requery();
        expectFresh(rs, before, QStringLiteral("step %1: %2").arg(step).arg(what));
        // The photos are compared once more through the current row and the field name, the way a
        // form reads them, so moving between rows is tested along with the merged values.
        Recordset fresh;
        fresh.open("select * from tbygjbxx", conn);
        for (int r = 0; r < fresh.recordCount(); ++r) {
            rs.moveFromFirst(r);
            fresh.moveFromFirst(r);
            EXPECT_EQ(rs.value("izp"), fresh.value("izp")) << "row " << r;
        }
        // The comparison leaves rs on its last row; this puts it back on the first, where a
        // requery also leaves it.
        rs.moveFirst();
        if (HasFailure())
            return;
    }
    EXPECT_GT(followed, 5);
}

// An empty list and no list mean different things: an empty list says that the requery found
// nothing changed, no list says that the table was read whole. A RowEdit holds the kind, the first
// row counted from 0 and the number of rows.
struct EditCase {
    const char *name;
    std::vector<const char *> statements; // on the recordset's own connection
    std::optional<std::vector<RowEdit>> edits; // none: read whole
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name with a
// failure; without it the parameter would be shown as raw bytes.
void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

class RequeryEdits : public RequeryTest, public ::testing::WithParamInterface<EditCase> {};

// Ten rows, rowids 1..10, names 员工0..员工9.
TEST_P(RequeryEdits, ReadsOnlyWhatItsConnectionChanged)
{
    openSalaries(10);
    const quint64 before = rs.version();
    for (const char *sql : GetParam().statements) {
        try {
            exec(sql);
        } catch (const db::DbError &) {
            // Failing statements are part of some cases.
        }
    }
    rs.requery();
    EXPECT_EQ(rs.editsSince(before), GetParam().edits);
    expectFresh(rs, before, QString::fromUtf8(GetParam().name));
}

using Edits = std::vector<RowEdit>;
// 员工4 has rowid 5 and is row 4; an insert lands on row 10, after rows 0 to 9. In
// UpdateOrFailKeepsWhatItChanged rowid 8 takes the new name, rowid 9 then collides with it, and
// row 7 alone stays changed. The last four expect a whole read: SQLite does not call its update
// hook for a delete of all rows or for rows removed by REPLACE, a moved rowid changes the order,
// and a new column changes the shape of each row.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequeryEdits,
    ::testing::Values(
        EditCase{"NothingChanged", {}, Edits{}},
        EditCase{"InsertAtTheEnd", {"insert into tbyggz (vcxm) values ('新')"}, Edits{{RowEdit::Inserted, 10, 1}}},
        EditCase{"UpdateInTheMiddle", {"update tbyggz set fdx=1 where vcxm='员工4'"}, Edits{{RowEdit::Changed, 4, 1}}},
        EditCase{"DeleteInTheMiddle", {"delete from tbyggz where vcxm='员工4'"}, Edits{{RowEdit::Removed, 4, 1}}},
        EditCase{"DeleteNeighbours", {"delete from tbyggz where vcxm in ('员工4','员工5')"},
                 Edits{{RowEdit::Removed, 4, 2}}},
        EditCase{"UpdateNoRow", {"update tbyggz set fdx=1 where vcxm='无此人'"}, Edits{}},
        EditCase{"FailedInsert", {"insert into tbyggz (vcxm) values ('员工3')"}, Edits{}},
        EditCase{"FailedUpdateOfSeveralRows", {"update tbyggz set fdx='x' where rowid > 5"}, Edits{}},
        EditCase{"RolledBack", {"begin", "delete from tbyggz where rowid < 4", "rollback"}, Edits{}},
        EditCase{"UpdateOrFailKeepsWhatItChanged",
                 {"update or fail tbyggz set vcxm='员工0x' where rowid >= 8"}, Edits{{RowEdit::Changed, 7, 1}}},
        EditCase{"DeleteAllEscapesTheUpdateHook", {"delete from tbyggz"}, std::nullopt},
        EditCase{"RowidMoves", {"update tbyggz set rowid=100 where rowid=2"}, std::nullopt},
        EditCase{"ReplaceOnConflict", {"insert or replace into tbyggz (vcxm) values ('员工2')"}, std::nullopt},
        EditCase{"SchemaChange", {"alter table tbyggz add column extra TEXT"}, std::nullopt}));

// After our saves another program that opens, reads and closes the file must
// still see us as using it: were our locks gone, it would fold the log into
// the file and remove it, and our next commit would reach no one else.
TEST_F(RequeryTest, AnotherProgramClosingTheFileAfterOurSavesSeesOurNextCommit)
{
    fillSalaries(3);
    exec("update tbyggz set fdx=1 where rowid=1");
    otherProcess("select count(*) from tbyggz");
    // SQLite removes the log when the last connection to the file closes. It is still there after
    // the shell has exited, so the shell did not take itself for the last user.
    EXPECT_TRUE(QFileInfo::exists(env.databasePath() + QStringLiteral("-wal")));
    exec("update tbyggz set fdx=2 where rowid=1");
    QProcess p;
    p.start(sqliteShell(), {env.databasePath(), QStringLiteral("select fdx from tbyggz where rowid=1")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The column holds real numbers, so the shell prints 2 as 2.0, and trimming takes off the line
    // end.
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("2.0"));
}

// The first recordset requeries between the two changes, the second only after both. Its single
// requery must still see the delete, so the changes noted by the connection may not be used up by
// the first recordset that reads them.
TEST_F(RequeryTest, TwoRecordsetsOnOneConnectionEachSeeEveryChange)
{
    fillSalaries(4);
    Recordset a, b;
    a.open("select * from tbyggz", conn);
    b.open("select * from tbyggz", conn);
    exec("delete from tbyggz where rowid=1");
    a.requery();
    exec("insert into tbyggz (vcxm) values ('新')");
    a.requery();
    b.requery();
    Recordset fresh;
    fresh.open("select * from tbyggz", conn);
    EXPECT_EQ(rowsOf(a), rowsOf(fresh));
    EXPECT_EQ(rowsOf(b), rowsOf(fresh));
}

TEST_F(RequeryTest, ARecomputationOverManyRowsReadsTheNetPayAlone)
{
    openSalaries(300);
    const quint64 before = rs.version();
    exec("update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)");
    rs.requery();
    // The edit names rows, not columns: one run covers all 300 rows, where a whole read would give
    // no list at all. The values themselves are checked below, on the first row: 1100 of pay less
    // 35 of deductions is 1065.
    EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Changed, 0, 300}}));
    expectFresh(rs, before, "recomputed");
    EXPECT_EQ(rs.value("fsfgz").toDouble(), 1000.0 + 10 + 20 + 30 + 40 - (5 + 6 + 7 + 8 + 9));
}

// Columns the engine makes from others change with them, though no statement names them.
TEST_F(RequeryTest, GeneratedColumnsAreReadAgainWithTheColumnsTheyAreMadeFrom)
{
    exec("create table g (a REAL, b TEXT, c TEXT, d TEXT, twice REAL GENERATED ALWAYS AS (a * 2),"
         " stored REAL GENERATED ALWAYS AS (a + 1) STORED)");
    // The insert names its columns because the engine refuses values for generated ones. Rowids
    // and values of a both run from 1 to 300.
    exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
         " insert into g (a, b, c, d) select i, 'b', 'c', 'd' from n");
    Recordset g;
    g.open("select * from g", conn);
    exec("update g set a=a+10");
    g.requery();
    Recordset fresh;
    fresh.open("select * from g", conn);
    EXPECT_EQ(rowsOf(g), rowsOf(fresh));
    g.moveFirst();
    // The first row had a = 1 and now has 11, so the column computed on reading gives 22 and the
    // one stored on writing gives 12. The values 2 and 2 would mean that the old ones were kept.
    EXPECT_EQ(g.value("twice").toDouble(), 22.0);
    EXPECT_EQ(g.value("stored").toDouble(), 12.0);
}

// Adding the rowid spreads the results: in a freshly filled table rowid 1 gets 1066, rowid 2 gets
// 1068, and so on. A value that lands on the neighbouring row therefore shows up in the
// comparison.
const char *const NetPay = "update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)+rowid";

// A statement of a case; `fails`: the engine refuses it.
struct Step {
    // Deliberately usable for implicit conversion: a list of changes can mix plain statements with
    // pairs such as {sql, true}.
    Step(const char *s, bool f = false) : sql(s), fails(f) {}
    const char *sql;
    bool fails;
};

struct RecomputeCase {
    const char *name;
    std::vector<const char *> before; // each followed by a requery
    // A case that gives no change of its own runs NetPay. The cases are filled in by position, so
    // the order of these members must match the lists below.
    std::vector<Step> change{NetPay};
    // Another table, made from the salary rows before the recordset opens.
    const char *table = "tbyggz";
    std::vector<const char *> setup{};
};
void PrintTo(const RecomputeCase &c, std::ostream *os) { *os << c.name; }

// Free-typed amounts with a NOT NULL and a CHECK column, one row per salary.
const std::vector<const char *> Amounts{
    "create table amounts (name TEXT, a REAL, b REAL NOT NULL, c REAL CHECK (c < 1e6), d DATE, n INTEGER, note TEXT)",
    "insert into amounts select vcxm, fdx, fbt, fjj, null, rowid, vcssbm from tbyggz"};

class RequeryRecompute : public RequeryTest, public ::testing::WithParamInterface<RecomputeCase> {};

// Whatever the rows followed before and whatever came after, a recomputation
// reads the changed columns alone and lands each value on its own row.
TEST_P(RequeryRecompute, ReadsTheChangedColumnsAloneAfterEarlierEdits)
{
    const RecomputeCase &c = GetParam();
    fillSalaries(300);
    // Runs after the salaries are filled, since a setup may copy its rows from them, and before
    // the recordset opens on the table it makes.
    for (const char *sql : c.setup)
        exec(sql);
    table = QString::fromUtf8(c.table);
    rs.open("select * from " + table, conn);
    mirror.reset(rs);
    for (const char *sql : c.before) {
        const quint64 before = rs.version();
        exec(sql);
        rs.requery();
        expectFresh(rs, before, QString::fromUtf8(sql));
    }
    // Counted after the earlier edits, since they change the size. AfterInsertsUpdatesAndDeletes
    // goes from 300 to 301, then 298, then 299 rows, so one run of 299 changed rows is expected.
    const int rows = rs.recordCount();
    const quint64 before = rs.version();
    for (const Step &step : c.change) {
        if (step.fails)
            EXPECT_NE(thrown([&] { exec(step.sql); }).number(), 0) << step.sql;
        else
            exec(step.sql);
    }
    rs.requery();
    // One run over the whole table is expected even where fewer rows changed. PartOfTheRows
    // updates one row in three, yet the column is read again from row 0 to the end and reported
    // that way.
    EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Changed, 0, rows}}));
    expectFresh(rs, before, "recomputed");
}

// Builds on the value already there, so applying it once, twice or not at all gives different
// results. After NetPay, rowid 1 goes from 1066 to 2132, and a rollback must bring back 1066.
const char *const DoubleNetPay = "update tbyggz set fsfgz=fsfgz*2";

// In ThenACheckFailsOnALaterRow the engine takes back the rows before 250, so NetPay must stand
// everywhere; with OR FAIL rows 1 to 249 stay doubled and the rest keep NetPay. The amounts cases
// mix types within a column: in the REAL one '12.5' is stored as a number while 'abc' stays text,
// and in the INTEGER one '7' becomes 7 while a rowid plus 0.5 stays fractional.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequeryRecompute,
    ::testing::Values(
        RecomputeCase{"Fresh", {}},
        RecomputeCase{"AfterADelete", {"delete from tbyggz where rowid=40"}},
        RecomputeCase{"AfterAnUpdateEarlierInTheTable", {"update tbyggz set fdx=1, vcxm='改' where rowid=3"}},
        RecomputeCase{"AfterAnInsert", {"insert into tbyggz (vcxm, fdx) values ('新', 5)"}},
        RecomputeCase{"AfterInsertsUpdatesAndDeletes",
                      {"insert into tbyggz (vcxm, fdx) values ('新甲', 5)", "update tbyggz set fsfgz=NULL where rowid=7",
                       "delete from tbyggz where rowid in (1, 150, 301)", "update tbyggz set vcxm='改名' where rowid=9",
                       "insert into tbyggz (vcxm) values ('新乙')", "update tbyggz set fdx=fdx+1 where rowid=302"}},
        RecomputeCase{"AfterAnEarlierRecomputation",
                      {"delete from tbyggz where rowid=2",
                       "update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)"}},
        RecomputeCase{"WholeAndFractionalNumbersAndNull", {},
                      {"update tbyggz set fsfgz=case rowid % 3 when 0 then rowid when 1 then rowid + 0.25 end"}},
        RecomputeCase{"TextOfEveryRow", {"delete from tbyggz where rowid=8"},
                      {"update tbyggz set vcssbm=vcssbm || '科' || rowid"}},
        RecomputeCase{"InACommittedTransaction", {"delete from tbyggz where rowid=8"}, {"begin", NetPay, "commit"}},
        RecomputeCase{"TwoRecomputations", {}, {NetPay, DoubleNetPay}},
        RecomputeCase{"PartOfTheRows", {}, {"update tbyggz set fsfgz=fdx*2 where rowid % 3 = 0"}},
        RecomputeCase{"PartThenEveryRow", {}, {"update tbyggz set fsfgz=1 where rowid % 2 = 0", NetPay}},
        RecomputeCase{"EveryRowThenPart", {}, {NetPay, "update tbyggz set fsfgz=0 where rowid % 2 = 0"}},
        RecomputeCase{"TwoColumnsOneAfterTheOther", {"delete from tbyggz where rowid=8"},
                      {NetPay, "update tbyggz set fbt=fbt+rowid"}},
        RecomputeCase{"ThenACheckFailsOnALaterRow", {},
                      {NetPay, {"update tbyggz set fsfgz=case when rowid=250 then 'x' else 0 end", true}}},
        RecomputeCase{"ThenUpdateOrFailStopsPartWay", {},
                      {NetPay, {"update or fail tbyggz set fsfgz=case when rowid>=250 then 'x' else fsfgz*2 end", true}}},
        RecomputeCase{"ThenRolledBack", {}, {NetPay, "begin", DoubleNetPay, "rollback"}},
        RecomputeCase{"ThenRolledBackToASavepoint", {}, {NetPay, "savepoint s", DoubleNetPay, "rollback to s", "release s"}},
        RecomputeCase{"ThenAFailedStatementInATransaction", {},
                      {"begin", NetPay, {"update tbyggz set fsfgz=case when rowid=250 then 'x' else 0 end", true},
                       "commit"}},
        RecomputeCase{"TextNullAndNumbersInARealColumn", {},
                      {"update amounts set a=case rowid % 4 when 0 then 'abc' when 1 then null when 2 then '12.5'"
                       " else rowid end"},
                      "amounts", Amounts},
        RecomputeCase{"DatesTextAndNumbersInDateAndIntegerColumns", {"update amounts set a=0 where rowid=5"},
                      {"update amounts set d=case rowid % 3 when 0 then '2024-02-29' when 1 then 'soon' else rowid end,"
                       " n=case rowid % 2 when 0 then rowid + 0.5 else '7' end"},
                      "amounts", Amounts},
        RecomputeCase{"ThenNotNullFailsOnALaterRow", {},
                      {"update amounts set a=a*2",
                       {"update amounts set b=case when rowid=250 then null else b+1 end", true},
                       {"update amounts set c=case when rowid=260 then 2e6 else c+1 end", true}},
                      "amounts", Amounts}));

// Recomputations over more rows than the connection keeps rowids for: the
// older ones are forgotten, yet each requery still reads the net pay alone.
TEST_F(RequeryTest, RepeatedRecomputationsOfALargeTableKeepReadingTheNetPayAlone)
{
    exec("with recursive n(i) as (select 0 union all select i + 1 from n where i < 69999)"
         " insert into tbyggz (vcssbm, vcxm, fdx) select '人事部', '员工' || i, 1000 + i from n");
    rs.open("select * from tbyggz", conn);
    mirror.reset(rs);
    for (int round = 0; round < 3; ++round) {
        const quint64 before = rs.version();
        exec("update tbyggz set fsfgz=fdx+?", {round});
        rs.requery();
        EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Changed, 0, 70000}})) << "round " << round;
        rs.moveLast();
        // The last row has i = 69999 and fdx 70999, so each round expects 70999 plus its number. A
        // round that kept the previous values would be off by one.
        EXPECT_EQ(rs.value("fsfgz").toDouble(), 1000.0 + 69999 + round);
        // No more memory than a fresh read of the same rows holds.
        Recordset fresh;
        fresh.open("select * from tbyggz", conn);
        EXPECT_LE(rs.snapshot()->memoryBytes(), fresh.snapshot()->memoryBytes()) << "round " << round;
    }
    // The rounds above did not go through expectFresh, so the mirror still holds the rows from the
    // open. It has to start again from the present rows before it can follow the delete.
    mirror.reset(rs);
    const quint64 before = rs.version();
    exec("delete from tbyggz where rowid=5");
    rs.requery();
    expectFresh(rs, before, "after a delete");
}

// A column keeps no per-row marks while all its values are of its type: the
// first Null or value of another type late in a long table, then rows merged
// in, a column read again and a whole re-read, must leave every row as stored.
TEST_F(RequeryTest, ANullOrBytesLateInAColumnLeaveTheOtherRowsAsStored)
{
    exec("with recursive n(i) as (select 0 union all select i + 1 from n where i < 8999)"
         " insert into tbyggz (vcssbm, vcxm, fdx) select '人事部', '员工' || i, 1000 + i from n");
    exec("update tbyggz set fdx=NULL where rowid=8500");
    exec("update tbyggz set vcssbm=x'e697a0' where rowid=8700"); // bytes in a text column
    rs.open("select * from tbyggz", conn);
    mirror.reset(rs);
    const int vcssbm = 0, fdx = 2;
    const QString dept = QStringLiteral("人事部");
    const QByteArray bytes("\xe6\x97\xa0");
    // Compares type and text together, so 1000.0 does not pass for a whole number, nor bytes for
    // text; bytes are shown in hex. Nulls of any type come out alike, which lets a plain
    // QVariant() stand for a stored Null.
    const auto shown = [](const QVariant &v) {
        const QString text = v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString();
        return v.isNull() ? QStringLiteral("<null>") : QString::fromUtf8(v.typeName()) + ':' + text;
    };
    // Rows count from 0, and since this test deletes nothing, row r has rowid r + 1.
    struct Cell {
        int row, column;
        QVariant stored;
    };
    const auto expectCells = [&](const char *step, std::initializer_list<Cell> cells) {
        SCOPED_TRACE(step);
        for (const Cell &c : cells)
            EXPECT_EQ(shown(rs.valueAt(c.row, c.column)), shown(c.stored)) << "row " << c.row << " column " << c.column;
    };
    // The rows on both sides of each exception are checked too: the Null sits on row 8499, between
    // 9498 and 9500. A mark set one row off would spoil a neighbour.
    expectCells("read", {{0, fdx, 1000.0}, {8498, fdx, 9498.0}, {8499, fdx, QVariant()}, {8500, fdx, 9500.0},
                         {8698, vcssbm, dept}, {8699, vcssbm, bytes}, {8700, vcssbm, dept}});

    quint64 before = rs.version();
    exec("update tbyggz set vcssbm=NULL where rowid=3");
    exec("update tbyggz set vcssbm=x'00ff' where rowid=9000");
    exec("insert into tbyggz (vcssbm, vcxm, fdx) values ('后勤部', '新', NULL)");
    rs.requery();
    // Without this the test could pass on a whole read and say nothing about merging rows into
    // columns that already hold exceptions.
    ASSERT_TRUE(rs.editsSince(before).has_value()) << "the rows were not merged";
    expectFresh(rs, before, "merged");
    // The length is given for the bytes because the first one is zero, and a plain C string would
    // end there. Rowids 3 and 9000 are rows 2 and 8999, and the inserted row is 9000.
    expectCells("merged", {{2, vcssbm, QVariant()}, {3, vcssbm, dept}, {8499, fdx, QVariant()}, {8699, vcssbm, bytes},
                           {8999, vcssbm, QByteArray("\0\xff", 2)}, {9000, vcssbm, QStringLiteral("后勤部")},
                           {9000, fdx, QVariant()}});

    before = rs.version();
    // Null plus 1 is still Null, so rows 8499 and 9000 must keep their marks while the rows around
    // them go up by one: row 8999 goes from 9999 to 10000.
    exec("update tbyggz set fdx=fdx+1");
    rs.requery();
    EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Changed, 0, 9001}})) << "the column was not read alone";
    expectFresh(rs, before, "column read again");
    expectCells("column read again", {{0, fdx, 1001.0}, {8499, fdx, QVariant()}, {8500, fdx, 9501.0},
                                      {8999, fdx, 10000.0}, {9000, fdx, QVariant()}, {2, vcssbm, QVariant()}});

    // Another program's commit: read whole.
    before = rs.version();
    otherProcess("update tbyggz set fjj=1 where rowid=1");
    rs.requery();
    EXPECT_EQ(rs.editsSince(before), std::nullopt);
    expectFresh(rs, before, "read whole");
    expectCells("read whole", {{0, fdx, 1001.0}, {8499, fdx, QVariant()}, {8699, vcssbm, bytes},
                               {8999, vcssbm, QByteArray("\0\xff", 2)}, {9000, fdx, QVariant()},
                               {2, vcssbm, QVariant()}, {3, vcssbm, dept}});
}

// A table opened with its first rows at once: the rest is read on in the same
// read snapshot, so a commit of another connection meanwhile is not half in
// it; the requery after it reads the table as it stands, and our own changes
// made during the read are followed as always.
TEST_F(RequeryTest, TheRestReadInTheBackgroundIsOfTheSameMomentAsTheFirstRows)
{
    fillSalaries(3000);
    db::detail::BackgroundRead::holdAfterFirstRows(true);
    // Puts the switch back however the test ends, since a failed ASSERT returns early. The switch
    // is not tied to one recordset, so left on it would also hold reads of later tests.
    struct Released {
        ~Released() { db::detail::BackgroundRead::holdAfterFirstRows(false); }
    } released;
    rs.open("select * from tbyggz", conn);
    ASSERT_TRUE(rs.reading());
    const int first = rs.rowsRead();
    ASSERT_GT(first, 0);
    ASSERT_LT(first, 3000);
    const QString lastRow = QStringLiteral("员工2999");
    exec(other, "update tbyggz set vcxm='改了' where rowid=3000");
    exec(other, "delete from tbyggz where rowid=2500");

    const quint64 before = rs.version();
    // Asking for the count brings in the rest of the rows, after which nothing is being read any
    // more. The count is 3000 although the other connection has already deleted a row, because the
    // read keeps the snapshot it began with.
    EXPECT_EQ(rs.recordCount(), 3000);
    EXPECT_FALSE(rs.reading());
    // The rows read later are reported as inserted behind the first ones. If 200 had come at once,
    // the edit would start at row 200 and cover 2800 rows.
    EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Inserted, first, 3000 - first}}));
    EXPECT_EQ(rs.valueAt(2999, 1).toString(), lastRow);

    const auto fresh = [&] {
        Recordset now;
        now.open("select * from tbyggz", other);
        return rowsOf(now);
    };
    rs.requery();
    EXPECT_EQ(rowsOf(rs), fresh());
    EXPECT_EQ(rs.recordCount(), 2999);

    // The window's own save during a read is followed, not read whole.
    db::detail::BackgroundRead::holdAfterFirstRows(true);
    rs.open("select * from tbyggz", conn);
    ASSERT_TRUE(rs.reading());
    exec("update tbyggz set fdx=1 where rowid=2900");
    const quint64 read = rs.version();
    rs.requery();
    const auto edits = rs.editsSince(read);
    ASSERT_TRUE(edits.has_value());
    // Rowid 2900 would be row 2899, but rowid 2500 is gone, so it is row 2898. The last edit is
    // compared because the rest of the rows may arrive as an edit before it.
    EXPECT_EQ(edits->back(), (RowEdit{RowEdit::Changed, 2898, 1}));
    EXPECT_EQ(rowsOf(rs), fresh());
}

// The connections of one program share one handle of the file: a commit of
// one is followed by the others' requeries (the rows it changed, nothing
// more), while another program's commit is read whole.
TEST_F(RequeryTest, ACommitOfAnotherConnectionOfTheProgramIsFollowedAndOneOfAnotherProgramIsReadWhole)
{
    ASSERT_FALSE(sqliteShell().isEmpty());
    openSalaries(5);
    const auto handleOf = [](const db::Connection &c) {
        // The cast is unchecked and holds only while the connection's provider is the SQLite one,
        // as it is in this fixture.
        return static_cast<db::detail::SqliteProvider *>(c.provider().get())->handle();
    };
    EXPECT_EQ(handleOf(conn), handleOf(other));

    quint64 before = rs.version();
    exec(other, "update tbyggz set fdx=7 where rowid=2");
    rs.requery();
    EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Changed, 1, 1}}));
    expectFresh(rs, before, "second connection of the program");

    before = rs.version();
    otherProcess("update tbyggz set fdx=8 where rowid=3");
    rs.requery();
    EXPECT_EQ(rs.editsSince(before), std::nullopt);
    expectFresh(rs, before, "second process");

    before = rs.version();
    exec(other, "insert into tbyggz (vcxm) values ('新人')");
    exec("delete from tbyggz where rowid=4");
    rs.requery();
    // Edits apply one after the other, each in the positions left by the one before. Removing row
    // 3 of five leaves rows 0 to 3, so the new row goes in at 4, although it was inserted before
    // the delete ran.
    EXPECT_EQ(rs.editsSince(before), (Edits{{RowEdit::Removed, 3, 1}, {RowEdit::Inserted, 4, 1}}));
    expectFresh(rs, before, "both connections");
}

// A transaction belongs to the connection that began it: no statement of
// another connection of the program runs inside it or ends it, and what it
// left open goes with its connection.
TEST_F(RequeryTest, ATransactionOfOneConnectionIsNeitherJoinedNorEndedByAnother)
{
    fillSalaries(3);
    rs.open("select * from tbyggz", conn);
    exec(other, "begin");
    exec(other, "update tbyggz set fdx=5 where rowid=1");
    // One statement that would join the transaction and two that would end it. Each must be
    // refused with the same error while the other connection's transaction stays open.
    for (const char *sql : {"update tbyggz set fdx=6 where rowid=2", "commit", "rollback"}) {
        SCOPED_TRACE(sql);
        const db::DbError e = thrown([&] { exec(sql); });
        EXPECT_EQ(e.number(), db::Err::Fail);
        EXPECT_TRUE(e.description().contains(QStringLiteral("另一个窗口"))) << e.description().toStdString();
    }
    // Reading is refused as well while the transaction is open, so rs cannot pick up values that
    // might still be rolled back.
    EXPECT_THROW(rs.requery(), db::DbError);
    exec(other, "commit");
    rs.requery();
    EXPECT_EQ(rs.valueAt(0, 2).toDouble(), 5.0);
    // Still the filled value of 1000 + 1: the refused update to 6 left no trace in the transaction
    // that was committed.
    EXPECT_EQ(rs.valueAt(1, 2).toDouble(), 1001.0);

    // Left open by a connection that closes: rolled back, not handed on.
    {
        // The block ends the connection's life with its transaction still open; no commit or
        // rollback is sent.
        db::Connection third;
        third.open(connectionString);
        exec(third, "begin");
        exec(third, "update tbyggz set fdx=9 where rowid=3");
    }
    // Would be refused, like the statements above, if the closed connection's transaction were
    // still open. The third row then shows 1002, its filled value, and not 9.
    exec("update tbyggz set fdx=10 where rowid=2");
    rs.requery();
    EXPECT_EQ(rs.valueAt(1, 2).toDouble(), 10.0);
    EXPECT_EQ(rs.valueAt(2, 2).toDouble(), 1002.0);
}

// A connection that fails fails alone, with its reason; the others go on.
TEST_F(RequeryTest, AConnectionThatFailsFailsAloneWithItsReason)
{
    fillSalaries(2);
    QString wrong = connectionString;
    wrong.replace(QStringLiteral("Pw;"), QStringLiteral("Px;"));
    // Makes sure that the replacement found its text. With an unchanged string the third
    // connection would simply open, and the test would prove nothing about a wrong password.
    ASSERT_NE(wrong, connectionString);
    db::Connection third;
    const db::DbError e = thrown([&] { third.open(wrong); });
    EXPECT_EQ(e.description(), QStringLiteral("数据库密码错误"));
    EXPECT_FALSE(third.isOpen());
    // The statement returns the number of rows it changed. Both connections opened in SetUp must
    // still write after the failed open on the same file.
    EXPECT_EQ(exec(other, "update tbyggz set fdx=3 where rowid=1"), 1);
    EXPECT_EQ(exec("update tbyggz set fdx=4 where rowid=2"), 1);
}
