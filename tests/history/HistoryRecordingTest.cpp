// Every change Perlona makes to the personnel tables leaves exactly its entry
// in the change history, with the operator and the old and new values, on
// both engines; a change that is refused or fails leaves none.
#include "AttendanceFixture.h"
#include "ChangeHistory.h"
#include "Connection.h"
#include "CsvReader.h"
#include "DeploymentSettings.h"
#include "EmployeeFixture.h"
#include "FormDriver.h"
#include "ImportRun.h"
#include "MonthClose.h"
#include "PasswordHash.h"
#include "PersonnelFixture.h"
#include "ProgramValues.h"
#include "ShownWindow.h"
#include "TestFiles.h"
#include "WriteLock.h"
#include "clsYggz.h"
#include "frmXgmm.h"
#include "frmYggz.h"
#include "frmYgxj.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTest>

namespace {

// The tests drive the windows and the import, recomputation and month-close code against a fixture
// database, then read the history back and compare it entry by entry. Reading goes through
// entries(), which also checks the chain, so each look at the history proves the hashes hold after
// the change just made. expectEntry() compares the fields the kinds of entry share, while content
// and digest are examined in the tests themselves. The operator's name reaches the entries through
// the global CurrentOperator, which must be set before a change and cleared afterwards.
const QString Operator = QStringLiteral("王建国");

// Builds an expected column change. An invalid QVariant stands for a side that does not exist: the
// old value of an added row, the new value of a deleted one.
history::ColumnChange change(const char *column, const QVariant &before, const QVariant &after)
{
    return {QString::fromLatin1(column), before, after};
}

// page() returns the newest entry first; the list is turned round so that e[0] is the first change
// a test made and later ones are appended behind it.
QVector<history::Entry> entriesOf(db::Connection &connection)
{
    // The limit lies far above what a test writes, so a surplus entry shows up in the size instead
    // of being cut off.
    QVector<history::Entry> all = history::page(connection, {}, 0, 1000000);
    std::reverse(all.begin(), all.end());
    return all;
}

// The history as it stands, oldest first, and whether its chain holds.
QVector<history::Entry> entries()
{
    // A connection of its own sees what has been committed, not what a window or command still has
    // pending.
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    const history::ChainCheck check = history::checkChain(connection);
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT; the
    // entries are still returned when the chain is broken.
    EXPECT_EQ(check.firstBad, 0) << check.problem.toStdString();
    return entriesOf(connection);
}

// Takes the operator from the constant above, so a test that uses it must have set CurrentOperator
// to the same name before the change.
void expectEntry(const history::Entry &e, const QString &window, const QString &action, const QString &table,
                 const QString &key, qint64 rows)
{
    EXPECT_EQ(e.operatorName, Operator);
    EXPECT_EQ(e.window, window);
    EXPECT_EQ(e.action, action);
    EXPECT_EQ(e.table, table);
    EXPECT_EQ(e.key, key);
    EXPECT_EQ(e.rows, rows);
    // The time itself varies from run to run, so only its form is checked: fromString() gives an
    // invalid date for text that does not match the pattern.
    EXPECT_TRUE(QDateTime::fromString(e.time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << e.time.toStdString();
}

} // namespace

// The salary window and the commands over the salary table.
class SalaryHistory : public OnEngine<PersonnelFixture> {
protected:
    void SetUp() override
    {
        OnEngine<PersonnelFixture>::SetUp();
        CurrentOperator = Operator;
    }
    void TearDown() override
    {
        // The window goes first, while the database and the settings it works with are still those
        // of the fixture.
        window.reset();
        CurrentOperator.clear();
        OnEngine<PersonnelFixture>::TearDown();
    }
    void open()
    {
        window = testsupport::showWindow<frmYggz>();
        form.setForm(window.get());
    }
    // Writes straight to the table, past the program, so the row leaves no history entry. The
    // second amount is fixed at 200 and the others at 0, which makes the right net pay basePay +
    // 200.
    void insert(const QString &name, double basePay, const QVariant &netPay = 0)
    {
        exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {QStringLiteral("人事部"), name, basePay, 200, 0, 0, 0, 0, 0, 0, 0, 0, netPay});
    }
    // Adds a row through the window as the operator does.
    void addRow(const QString &name, const QString &basePay)
    {
        // Fills the two text fields and eleven amounts, which together are the 13 columns of the
        // table. The caller looks at calls afterwards to learn whether the save was accepted.
        form.click(QStringLiteral("cmdAdd"));
        form.type(QStringLiteral("cboVcssbm"), QStringLiteral("销售部"));
        form.type(QStringLiteral("txtVcxm"), name);
        for (const char *box : {"txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz", "txtFylj", "txtFylbx", "txtFzfgjj",
                                "txtFsds", "txtFsfgz"})
            form.type(QString::fromLatin1(box), QStringLiteral("0"));
        form.type(QStringLiteral("txtFdx"), basePay);
        form.click(QStringLiteral("cmdSave"));
    }
    std::unique_ptr<frmYggz> window;
    testsupport::FormDriver form;
};
PERLONA_ON_BOTH_ENGINES(SalaryHistory);

TEST_P(SalaryHistory, AddModifyAndDeleteEachLeaveTheirEntryWithOldAndNewValues)
{
    open();
    addRow(QStringLiteral("张三"), QStringLiteral("3000"));
    // The text after << is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(calls.empty()) << calls.front().text.toStdString();
    QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("员工工资信息"), QStringLiteral("新增"), QStringLiteral("tbyggz"), QStringLiteral("张三"), 1);
    const QVector<history::ColumnChange> added = history::parseContent(e[0].content);
    EXPECT_TRUE(added.contains(change("vcssbm", QVariant(), QStringLiteral("销售部"))));
    EXPECT_TRUE(added.contains(change("vcxm", QVariant(), QStringLiteral("张三"))));
    EXPECT_TRUE(added.contains(change("fdx", QVariant(), QStringLiteral("3000"))));
    // A new row lists all its columns, those left at 0 too.
    EXPECT_EQ(added.size(), 13) << e[0].content.toStdString();

    // Only what changed, from what it was to what it is.
    form.click(QStringLiteral("cmdModify"));
    // Base pay is typed before the department, yet the entry is expected to list the department
    // first: the order of the changes does not follow the order of typing.
    form.type(QStringLiteral("txtFdx"), QStringLiteral("3500.5"));
    form.type(QStringLiteral("cboVcssbm"), QStringLiteral("人事部"));
    form.click(QStringLiteral("cmdSave"));
    ASSERT_TRUE(calls.empty()) << calls.front().text.toStdString();
    e = entries();
    ASSERT_EQ(e.size(), 2);
    expectEntry(e[1], QStringLiteral("员工工资信息"), QStringLiteral("修改"), QStringLiteral("tbyggz"), QStringLiteral("张三"), 1);
    EXPECT_EQ(history::parseContent(e[1].content),
              (QVector<history::ColumnChange>{change("vcssbm", QStringLiteral("销售部"), QStringLiteral("人事部")),
                                              change("fdx", QStringLiteral("3000"), QStringLiteral("3500.5"))}));

    // A save that changes nothing is no change.
    form.click(QStringLiteral("cmdSave"));
    EXPECT_EQ(entries().size(), 2);

    // Leaves the editing state that cmdModify began before the row is deleted.
    form.click(QStringLiteral("cmdCancel"));
    // Set before the click, because the question about deleting is answered while the click is
    // still being handled.
    answer = forms::Answer::Yes;
    form.click(QStringLiteral("cmdDelete"));
    e = entries();
    ASSERT_EQ(e.size(), 3);
    expectEntry(e[2], QStringLiteral("员工工资信息"), QStringLiteral("删除"), QStringLiteral("tbyggz"), QStringLiteral("张三"), 1);
    const QVector<history::ColumnChange> deleted = history::parseContent(e[2].content);
    EXPECT_TRUE(deleted.contains(change("fdx", QStringLiteral("3500.5"), QVariant())));
    EXPECT_TRUE(deleted.contains(change("vcssbm", QStringLiteral("人事部"), QVariant())));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz")).toInt(), 0);
}

// What the database refuses, and what another operator changed first, leave
// the history as it was.
TEST_P(SalaryHistory, ARefusedOrFailedChangeLeavesNoEntry)
{
    insert(QStringLiteral("李四"), 3000);
    open();
    // Later counts are compared with this one, so the test does not depend on what preparing the
    // row and opening the window leave behind.
    const int before = int(entries().size());

    addRow(QStringLiteral("李四"), QStringLiteral("4000")); // the name is taken
    EXPECT_FALSE(calls.empty()) << "the duplicate was not refused";
    EXPECT_EQ(entries().size(), before);
    form.click(QStringLiteral("cmdCancel"));
    // Each step judges the messages by whether calls is empty, so those of the step before must
    // go.
    calls.clear();

    // Another operator's newer row: the shown values no longer hold.
    form.click(QStringLiteral("cmdModify"));
    // Comes after cmdModify, so the window holds 3000 while the table already says 5000. Saving
    // 3100 must then be refused and not overwrite the 5000.
    exec(QStringLiteral("update tbyggz set fdx=5000 where vcxm=?"), {QStringLiteral("李四")});
    form.type(QStringLiteral("txtFdx"), QStringLiteral("3100"));
    form.click(QStringLiteral("cmdSave"));
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().text.contains(QStringLiteral("另一位操作员"))) << calls.back().text.toStdString();
    EXPECT_EQ(entries().size(), before);
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz")).toDouble(), 5000);
    calls.clear();

    // The lock is one on the database file, so this step has no counterpart on the server engine.
    if (!onServer()) {
        // A file another program holds for writing: the save fails and says so.
        testsupport::WriteLock lock(env.databasePath());
        form.click(QStringLiteral("cmdModify"));
        form.type(QStringLiteral("txtFdx"), QStringLiteral("3200"));
        form.click(QStringLiteral("cmdSave"));
        EXPECT_FALSE(calls.empty());
    }
    // Read after the block has ended and the lock is gone, so that the reading itself is not
    // disturbed by it.
    EXPECT_EQ(entries().size(), before);
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz")).toDouble(), 5000);
}

TEST_P(SalaryHistory, ARecomputationIsOneEntryWithItsRowsAndADigestAndNoneWhenNothingChanges)
{
    // Net pay should be 1200, 2200 and 3200. The first and third rows hold 0 and 1 and are
    // corrected, the second is right already, hence an entry with 2 rows.
    insert(QStringLiteral("甲"), 1000, 0);
    insert(QStringLiteral("乙"), 2000, 2200); // already right
    insert(QStringLiteral("丙"), 3000, 1);
    open();
    window->controller()->CalculateSalary();
    QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("员工工资信息"), QStringLiteral("重新计算"), QStringLiteral("tbyggz"), QString(), 2);
    // The digest reads as four words: a label and a hash for the rows before, then a label and a
    // hash for the rows after.
    const QStringList digest = e[0].digest.split(QLatin1Char(' '));
    ASSERT_EQ(digest.size(), 4) << e[0].digest.toStdString();
    EXPECT_EQ(digest[0], QStringLiteral("前"));
    EXPECT_EQ(digest[2], QStringLiteral("后"));
    EXPECT_EQ(digest[1].size(), 64);
    EXPECT_NE(digest[1], digest[3]);

    window->controller()->CalculateSalary();
    EXPECT_EQ(entries().size(), 1) << "a recomputation that changes nothing";

    // The same rows wrong in the same way give the same digest.
    exec(QStringLiteral("update tbyggz set fsfgz=0 where vcxm=?"), {QStringLiteral("甲")});
    // Together with the line above this puts back exactly the wrong values of the start, 0 and 1,
    // so the rows before and after are the same as in the first recomputation.
    exec(QStringLiteral("update tbyggz set fsfgz=1 where vcxm=?"), {QStringLiteral("丙")});
    window->controller()->CalculateSalary();
    e = entries();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1].digest, e[0].digest);
}

TEST_P(SalaryHistory, AMonthClosedIsOneEntryAndItsReplacementAnother)
{
    for (int i = 0; i < 5; ++i)
        insert(QStringLiteral("员工%1").arg(i), 1000 + i, 1200 + i); // net pay right
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    payroll::MonthClose close(connection, std::nullopt);
    const QDateTime at(QDate(2026, 11, 30), QTime(17, 0));
    // No earlier close is passed for the first run. The second passes what closed() returns for
    // the month, which lets it replace the five rows.
    ASSERT_EQ(close.close(QStringLiteral("2026-11"), Operator, at, std::nullopt).rows, 5);
    QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("工资发放"), QStringLiteral("月末结账"), QStringLiteral("tbgzff"),
                QStringLiteral("2026-11"), 5);

    // Base pay 9000 calls for a net pay of 9200 while the row still holds 1200. The other four
    // rows stay right, so the recomputation entry counts 1 row.
    exec(QStringLiteral("update tbyggz set fdx=9000 where vcxm=?"), {QStringLiteral("员工0")});
    const payroll::MonthClose::Result again =
        close.close(QStringLiteral("2026-11"), Operator, at, close.closed(QStringLiteral("2026-11")));
    ASSERT_EQ(again.outcome, payroll::MonthClose::Outcome::Closed);
    e = entries();
    // The close recomputed the one net pay its rule changed, then replaced the month.
    ASSERT_EQ(e.size(), 3);
    expectEntry(e[1], QStringLiteral("工资发放"), QStringLiteral("重新计算"), QStringLiteral("tbyggz"), QString(), 1);
    expectEntry(e[2], QStringLiteral("工资发放"), QStringLiteral("重新结算"), QStringLiteral("tbgzff"),
                QStringLiteral("2026-11"), 5);
    // What the month held before is what the first close left.
    EXPECT_EQ(e[2].digest.section(QLatin1Char(' '), 1, 1), e[0].digest.section(QLatin1Char(' '), 3, 3));
}

TEST_P(SalaryHistory, AnImportIsOneEntryWithTheRowsItWrote)
{
    insert(QStringLiteral("李四"), 3000);
    QByteArray csv = "员工姓名,底薪\n李四,3300\n";
    for (int i = 0; i < 50; ++i)
        csv += QStringLiteral("新人%1,%2\n").arg(i).arg(2000 + i).toUtf8();
    QBuffer file(&csv);
    file.open(QIODevice::ReadOnly);
    import::CsvReader reader(file);
    import::ImportOptions options;
    // 李四 is in the table already, so the first line of the file changes a row and the other 50 add
    // one: 51 rows in the single entry.
    options.existing = import::RowJudge::Existing::Update;
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    const import::ImportSummary s =
        import::importRows(reader, import::ImportTarget::of(import::ImportTarget::Salaries), options, connection);
    ASSERT_TRUE(s.written) << s.failure.toStdString();
    const QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("数据导入"), QStringLiteral("导入"), QStringLiteral("tbyggz"), QString(), 51);
}

TEST_P(SalaryHistory, APasswordChangeSaysSoAndNeverHoldsTheHash)
{
    // The password window changes the row of the current operator, so that row has to exist under
    // the same name.
    exec(QStringLiteral("insert into tbdlxx (vcyhm, vcmm) values (?, ?)"), {Operator, config::PasswordHash::make("旧密码")});
    auto password = testsupport::showWindow<frmXgmm>();
    testsupport::FormDriver driver(password.get());
    driver.type(QStringLiteral("txtSrxmm"), QStringLiteral("新密码1"));
    driver.type(QStringLiteral("txtQrxmm"), QStringLiteral("新密码1"));
    driver.click(QStringLiteral("cmdOk"));
    const QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("修改密码"), QStringLiteral("修改密码"), QStringLiteral("tbdlxx"), Operator, 1);
    EXPECT_EQ(history::parseContent(e[0].content),
              (QVector<history::ColumnChange>{change("vcmm", QVariant(), QStringLiteral("已修改"))}));
    const QString stored = scalar(QStringLiteral("select vcmm from tbdlxx")).toString();
    // Every string contains the empty string, so an empty value here would make the check below
    // fail for the wrong reason.
    ASSERT_FALSE(stored.isEmpty());
    // The tail of the stored value is enough to recognise it, even if only a part of it had got
    // into the entry.
    EXPECT_FALSE(e[0].content.contains(stored.right(20)));

    // The same passwords twice unequal: refused, no entry.
    driver.type(QStringLiteral("txtSrxmm"), QStringLiteral("a"));
    driver.type(QStringLiteral("txtQrxmm"), QStringLiteral("b"));
    driver.click(QStringLiteral("cmdOk"));
    EXPECT_EQ(entries().size(), 1);
}

// 100,000 rows recomputed are one entry, not one a row.
TEST_F(PersonnelFixture, ARecomputationOfAHundredThousandRowsIsOneEntry)
{
    CurrentOperator = Operator;
    // Row i has base pay i, one further amount of 1 and net pay 0. Its right net pay is i + 1,
    // never 0, so each of the 100,000 rows has to change.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
                        "insert into tbyggz select '部', 'E' || i, i, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 from n"));
    testsupport::showWindow<frmYggz>()->controller()->CalculateSalary();
    // Cleared before the first ASSERT, which would leave the test at once and hand the name on to
    // the next one; this fixture does not clear it here.
    CurrentOperator.clear();
    const QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].action, QStringLiteral("重新计算"));
    EXPECT_EQ(e[0].rows, 100000);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz where fsfgz = fdx + 1")).toInt(), 100000);
}

// Adds only the clearing of the operator; the test sets the name itself once the fixture stands.
class PhotoHistory : public OnEngine<EmployeeFixture> {
protected:
    void TearDown() override
    {
        CurrentOperator.clear();
        OnEngine<EmployeeFixture>::TearDown();
    }
};
PERLONA_ON_BOTH_ENGINES(PhotoHistory);

TEST_P(PhotoHistory, AStoredPhotoIsRecordedByItsSizeAndSha256)
{
    CurrentOperator = Operator;
    const QByteArray old = gif(Qt::red), bytes = gif(Qt::blue, 3000);
    insertEmployee(QStringLiteral("0007"), QStringLiteral("王五"), old);
    open();
    // The file the photo click will find chosen, so it must be set before clickPhoto().
    chosenPhoto = writeFile(QStringLiteral("new.gif"), bytes);
    clickPhoto();
    // Makes sure the picture was stored byte for byte before the entry about it is judged.
    ASSERT_EQ(photo(QStringLiteral("0007")).toByteArray(), bytes);
    // Computes the expected text from the bytes themselves, so the entry is held to the size and
    // hash of the actual pictures, old and new.
    const auto described = [](const QByteArray &b) {
        return QStringLiteral("%1 字节 SHA-256 %2")
            .arg(b.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()));
    };
    const QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("员工基本信息"), QStringLiteral("存照片"), QStringLiteral("tbygjbxx"),
                QStringLiteral("0007"), 1);
    EXPECT_EQ(history::parseContent(e[0].content),
              (QVector<history::ColumnChange>{change("izp", described(old), described(bytes))}));

    // A file that is no picture is refused and leaves nothing.
    calls.clear();
    // The name ends in .gif, so it is the content that has to give the file away.
    chosenPhoto = writeFile(QStringLiteral("bad.gif"), "not a picture");
    clickPhoto();
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(entries().size(), 1);
}

// As with the photos, the test sets the operator and TearDown clears the name even when an
// assertion has ended the test early.
class LeaveHistory : public OnEngine<AttendanceFixture> {
protected:
    void TearDown() override
    {
        CurrentOperator.clear();
        OnEngine<AttendanceFixture>::TearDown();
    }
};
PERLONA_ON_BOTH_ENGINES(LeaveHistory);

TEST_P(LeaveHistory, ALeaveCancelledIsRecordedWithItsDateAndDays)
{
    CurrentOperator = Operator;
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    clickRow(1);
    // The lambda works on the leave window that the right click brings up, and confirms the leave
    // there. From the row's date, 3 May, to the recorded 5 May makes the 2 days expected below.
    rightClickGrid(1, [&](frmYgxj &, testsupport::FormDriver &leave) { leave.click(QStringLiteral("cdmExcute")); });
    const QVector<history::Entry> e = entries();
    ASSERT_EQ(e.size(), 1);
    expectEntry(e[0], QStringLiteral("员工销假信息"), QStringLiteral("销假"), QStringLiteral("tbygkqxx"),
                QStringLiteral("张三"), 1);
    EXPECT_EQ(history::parseContent(e[0].content),
              (QVector<history::ColumnChange>{change("dxjsj", QVariant(), QStringLiteral("2004-05-05 10:00:00")),
                                              change("iqjts", QVariant(), QStringLiteral("2"))}));
}
