/*
 * Follows a leave cancellation from the clicked grid row to the stamp in tbygkqxx and its copy in
 * tbxjjl. A left click stores the row number in SelectedAttendanceRow, which outlives the
 * attendance window; a right click opens the modal leave window on that number, whatever row lies
 * under the pointer. Because the window is modal, what happens while it is open runs in the
 * callback given to rightClickGrid, which many tests reach through cancelLeave(). Stamps and day
 * counts rest on the fixture's fixed Now.
 */
#include "AttendanceFixture.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "ProgramValues.h"
#include "WriteLock.h"
#include "clsYgxj.h"
#include "frmYgxj.h"
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using testsupport::FormDriver;
using testsupport::expectMessage;
using testsupport::expectOnlyMessage;

// Now as the stamp label writes it, with no leading zero in month and day; it has to change
// together with Now.
const QString StampText = QStringLiteral("2004-5-5 10:00:00");

class LeaveCancellation : public AttendanceFixture {
protected:
    // Takes the leave window's driver, as form belongs to the attendance window. Expected lists
    // follow this order: name, stamp, days.
    QStringList labels(const FormDriver &leave)
    {
        return {leave.text(QStringLiteral("lbVcxm")), leave.text(QStringLiteral("lbDxjsj")),
                leave.text(QStringLiteral("lbIqjts"))};
    }
    // Opens the leave window from the grid on the remembered row, presses
    // "销假(&E)" and returns what its labels show afterwards.
    QStringList cancelLeave(int rightClickRow = 1)
    {
        // Declared outside the callback because the leave window is closed by the time
        // rightClickGrid returns, so its labels must be copied while it is open.
        QStringList shown;
        rightClickGrid(rightClickRow, [&](frmYgxj &, FormDriver &leave) {
            leave.click(QStringLiteral("cdmExcute"));
            shown = labels(leave);
        });
        return shown;
    }
};

// On the file and on the server alike.
using LeaveCancellationTest = OnEngine<LeaveCancellation>;
PERLONA_ON_BOTH_ENGINES(LeaveCancellationTest);
// A write lock and a missing file are things of the file.
using LeaveCancellationOnFile = LeaveCancellation;

TEST_P(LeaveCancellationTest, TheWindowIsBuiltWithItsControllerAndOpensOnTheStampButton)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    clickRow(1);
    rightClickGrid(1, [&](frmYgxj &leave, FormDriver &driver) {
        EXPECT_EQ(leave.windowTitle(), QStringLiteral("员工销假信息"));
        EXPECT_EQ(leave.size(), QSize(312, 213));
        EXPECT_FALSE(leave.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(leave.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(leave.focusWidget(), driver.get(QStringLiteral("cdmExcute")));
        EXPECT_EQ(driver.get<QPushButton>(QStringLiteral("cdmExcute"))->text(), QStringLiteral("销假(&E)"));
        EXPECT_EQ(driver.get<QPushButton>(QStringLiteral("cdmCancel"))->text(), QStringLiteral("取消(&C)"));
        // The labels are drawn sunken like input boxes but must not take the focus, which belongs
        // on the stamp button.
        for (const char *name : {"lbVcxm", "lbDxjsj", "lbIqjts"}) {
            auto *label = driver.get<QLabel>(QLatin1String(name));
            EXPECT_EQ(label->frameShadow(), QFrame::Sunken) << name;
            EXPECT_EQ(label->backgroundRole(), QPalette::Base) << name;
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << name;
        }
        // A row never cancelled shows its name alone.
        EXPECT_EQ(labels(driver), (QStringList{QStringLiteral("张三"), QString(), QString()}));
        driver.click(QStringLiteral("cdmCancel"));
        EXPECT_FALSE(leave.isVisible());
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).isNull());
}

TEST_P(LeaveCancellationTest, LeaveOnTheThirdCancelledAtTenOnTheFifthCountsTwoDays)
{
    // The two leave dates differ so that the count tells which row was used: 5 May minus 3 May is
    // 2 for 李四, while 张三 would give 4. The hour of the stamp adds nothing.
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 1));
    insertRow(QStringLiteral("李四"), QDate(2004, 5, 3));
    open();
    clickRow(2);
    // A right click over another row leaves the grid on the clicked one.
    EXPECT_EQ(cancelLeave(1), (QStringList{QStringLiteral("李四"), StampText, QStringLiteral("2")}));
    EXPECT_EQ(grid()->Row(), 2);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("李四"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(value(QStringLiteral("dxjsj"), QStringLiteral("李四")).toDateTime(), Now);
    EXPECT_EQ(value(QStringLiteral("iqjts"), QStringLiteral("李四")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("dqjsj"), QStringLiteral("李四")).toDate(), QDate(2004, 5, 3));
    EXPECT_TRUE(value(QStringLiteral("iqjts"), QStringLiteral("张三")).isNull());
}

struct CountCase {
    const char *name;
    QDate leaveDate;  // invalid: Null
    QVariant stored;  // iqjts afterwards
    QStringList shown;
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class LeaveCounts : public OnEngineWith<LeaveCancellation, CountCase> {};

TEST_P(LeaveCounts, AreCountedFromTheRowsOwnLeaveDate)
{
    const CountCase &c = testCase();
    insertRow(QStringLiteral("张三"), c.leaveDate);
    open();
    clickRow(1);
    EXPECT_EQ(cancelLeave(), c.shown);
    EXPECT_TRUE(calls.empty());
    // Compared as a QVariant, since toInt() would turn a Null count into 0 and hide the difference
    // from the same-day case.
    EXPECT_EQ(value(QStringLiteral("iqjts"), QStringLiteral("张三")), c.stored);
    // The stamp is written in every case, even without a leave date or when the window shows no
    // stamp.
    EXPECT_EQ(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).toDateTime(), Now);
}

// Days are Now's date minus the leave date. From 28 February 2004 it is 2 days to 1 March, 31 to 1
// April, 30 to 1 May and 4 more, 67 in all; 8 May lies ahead and gives -3. Without a leave date
// the count stays Null and its label empty, though the stamp is set.
PERLONA_CASES_ON_BOTH_ENGINES(Leave, LeaveCounts, ::testing::Values(
    CountCase{"same_day", QDate(2004, 5, 5), 0, {QStringLiteral("张三"), StampText, QStringLiteral("0")}},
    CountCase{"over_a_leap_day", QDate(2004, 2, 28), 67, {QStringLiteral("张三"), StampText, QStringLiteral("67")}},
    CountCase{"future_leave_date", QDate(2004, 5, 8), -3, {QStringLiteral("张三"), StampText, QStringLiteral("-3")}},
    CountCase{"no_leave_date", QDate(), QVariant(), {QStringLiteral("张三"), StampText, QString()}},
    // 38110 days: the window shows the name alone.
    CountCase{"placeholder_1900", QDate(1900, 1, 1), 38110, {QStringLiteral("张三"), QString(), QString()}}));

TEST_P(LeaveCancellationTest, BeforeAnyGridClickNothingIsShownNorWritten)
{
    // A row without a name is there as bait: a stamp looked up by the empty name on the unfilled
    // window could hit it.
    insertRow(QString(), QDate(2004, 5, 3));
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    // No clickRow() came before, so no row is remembered; the right click still opens the window,
    // and pressing the button only brings the message.
    EXPECT_EQ(cancelLeave(), (QStringList{QString(), QString(), QString()}));
    expectOnlyMessage(calls, QStringLiteral("请先在员工考勤信息的表格中单击要销假的记录!"),
                      QStringLiteral("员工销假信息"), forms::Icon::Information);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx where dxjsj is not null or iqjts is not null")).toInt(), 0);
}

TEST_P(LeaveCancellationTest, ARememberedRowPastTheEndShowsNothingAndWritesNothing)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    insertRow(QStringLiteral("李四"), QDate(2004, 5, 3));
    open();
    clickRow(2);
    // Deleted behind the window's back, so the remembered 2 now points past the single row left.
    exec(QStringLiteral("delete from tbygkqxx where vcxm='李四'"));
    EXPECT_EQ(cancelLeave(), (QStringList{QString(), QString(), QString()}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QStringLiteral("员工销假信息"));
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).isNull());
}

// Another desk deletes a row above the one clicked: the position now holds
// the next employee, who must not be stamped.
TEST_P(LeaveCancellationTest, ARowDeletedAboveTheClickedOneStampsNobodyAndTheNextClickFindsTheEmployee)
{
    // Three rows, so that position 2 is still filled after the first is deleted: it passes from
    // 王建国 to 李秀英. A check of the row count alone would not notice.
    for (const char *name : {"张三", "王建国", "李秀英"})
        insertRow(QString::fromUtf8(name), QDate(2004, 5, 3));
    open();
    clickRow(2);
    ASSERT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("王建国"));
    exec(QStringLiteral("delete from tbygkqxx where vcxm='张三'"));

    EXPECT_EQ(cancelLeave(2), (QStringList{QString(), QString(), QString()}));
    expectOnlyMessage(calls,
                      QStringLiteral("单击之后员工考勤信息已经改变,这一行已不是单击时的员工,没有销假。"
                                     "请关闭本窗口,在员工考勤信息的表格中重新单击要销假的记录!"),
                      QStringLiteral("员工销假信息"), forms::Icon::Information);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx where dxjsj is not null or iqjts is not null")).toInt(),
              0);

    // The grid has read the table again: 王建国 is its first row now.
    calls.clear();
    EXPECT_EQ(grid()->textMatrix(1, 2), QStringLiteral("王建国"));
    EXPECT_EQ(grid()->textMatrix(0, 2), QStringLiteral("员工姓名"));
    EXPECT_EQ(grid()->Rows(), 3);
    clickRow(1);
    EXPECT_EQ(cancelLeave(1), (QStringList{QStringLiteral("王建国"), StampText, QStringLiteral("2")}));
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx where iqjts is not null")),
              QVariantList{QStringLiteral("王建国")});
}

TEST_P(LeaveCancellationTest, TheClickedRowIsKeptWhenTheAttendanceWindowClosesAndOpensAgain)
{
    for (const char *name : {"张三", "李四", "王五", "赵六"})
        insertRow(QString::fromUtf8(name), QDate(2004, 5, 3));
    open();
    clickRow(3);
    close();
    open();
    // The number is not held by the window, so it survives the closing, although the new window
    // itself starts on the first record.
    EXPECT_EQ(SelectedAttendanceRow, 3);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("张三"));
    // The right click reads the remembered row, not the one under the pointer.
    EXPECT_EQ(cancelLeave(1), (QStringList{QStringLiteral("王五"), StampText, QStringLiteral("2")}));
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx where iqjts is not null")),
              QVariantList{QStringLiteral("王五")});
}

TEST_P(LeaveCancellationTest, RowFortyThousandIsCancelledLikeRowThree)
{
    // One recursive statement, accepted by both engines, makes 员工1 to 员工40000 without a round trip
    // for each row.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000)"
                        " insert into tbygkqxx (vcxm) select '员工' || i from n"));
    exec(QStringLiteral("update tbygkqxx set dqjsj=?"), {QDate(2004, 5, 3)});
    open();
    // 40000 is more than the 32767 a signed 16-bit number holds, so a row number cut to that size
    // would fail here.
    clickRow(40000);
    EXPECT_EQ(SelectedAttendanceRow, 40000);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("员工40000"));
    EXPECT_EQ(cancelLeave(40000), (QStringList{QStringLiteral("员工40000"), StampText, QStringLiteral("2")}));
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx where iqjts is not null")),
              QVariantList{QStringLiteral("员工40000")});
}

TEST_P(LeaveCancellationTest, TwoRowsOfOneNameAreBothStampedEachFromItsOwnLeaveDate)
{
    // Names are unique by default, so that rule must go before two rows can share one. The server
    // drops the constraint; the file gets the table anew without it, which also means that rows
    // may be inserted only afterwards.
    if (onServer()) {
        exec(QStringLiteral("alter table tbygkqxx drop constraint tbygkqxx_vcxm_key"));
    } else {
        exec(QStringLiteral("drop table tbygkqxx"));
        exec(QStringLiteral("create table tbygkqxx (vcssbm TEXT, vcxm TEXT, dcqsj DATE, dgxsj DATE, dkgsj DATE,"
                            " dqjsj DATE, dztsj DATE, dcdsj DATE, djbsj DATE, dccsj DATE, vcjbgzbs TEXT,"
                            " dxjsj DATETIME, iqjts INTEGER)"));
    }
    // From 3 May the count is 2 and from 25 April it is 10, so one count used for both rows would
    // be noticed. 李四 between them must stay Null.
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    insertRow(QStringLiteral("李四"), QDate(2004, 5, 1));
    insertRow(QStringLiteral("张三"), QDate(2004, 4, 25));
    open();
    clickRow(3);
    // The window shows the remembered row again after the stamp.
    EXPECT_EQ(cancelLeave(3), (QStringList{QStringLiteral("张三"), StampText, QStringLiteral("10")}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(column(QStringLiteral("select iqjts from tbygkqxx order by rowid")), (QVariantList{2, QVariant(), 10}));
    EXPECT_EQ(column(QStringLiteral("select count(*) from tbygkqxx where dxjsj = '2004-05-05 10:00:00'")),
              QVariantList{2});
}

TEST_P(LeaveCancellationTest, AStoredNameWithBlanksIsFoundAndWrittenBackAsShown)
{
    // Inserted straight into the table, so the blanks that the attendance window would cut off
    // stay in the name. The stamp must still find the row and leave the name as it is.
    insertRow(QStringLiteral(" 王五 "), QDate(2004, 5, 3));
    open();
    clickRow(1);
    EXPECT_EQ(cancelLeave(), (QStringList{QStringLiteral(" 王五 "), StampText, QStringLiteral("2")}));
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx")), QVariantList{QStringLiteral(" 王五 ")});
    EXPECT_EQ(value(QStringLiteral("iqjts"), QStringLiteral(" 王五 ")).toInt(), 2);
}

// The attendance row keeps the last leave only; the history keeps every
// cancellation, whatever becomes of the attendance row afterwards.
TEST_P(LeaveCancellationTest, EachCancellationIsKeptInTheLeaveHistoryAfterTheAttendanceRowChanges)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    // The placeholder leave date is used on purpose: the leave window hides its 38110 days, but
    // the history must still hold them.
    insertRow(QStringLiteral("李四"), QDate(1900, 1, 1));
    open();
    clickRow(1);
    cancelLeave();
    clickRow(2);
    cancelLeave(2);
    EXPECT_TRUE(calls.empty());
    // %1 takes the column to read. Both stamps equal Now, so the order rests on the name and 张三
    // comes first in each list.
    const QString history = QStringLiteral("select %1 from tbxjjl order by vcxm, dxjsj");
    EXPECT_EQ(column(history.arg(QStringLiteral("vcxm"))), (QVariantList{QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(column(history.arg(QStringLiteral("vcssbm"))), (QVariantList{QStringLiteral("人事部"), QStringLiteral("人事部")}));
    EXPECT_EQ(column(history.arg(QStringLiteral("dqjsj"))), (QVariantList{QDate(2004, 5, 3), QDate(1900, 1, 1)}));
    EXPECT_EQ(column(history.arg(QStringLiteral("dxjsj"))), (QVariantList{Now, Now}));
    // As the attendance row counted them, the placeholder's count too.
    EXPECT_EQ(column(history.arg(QStringLiteral("iqjts"))),
              (QVariantList{2, QDate(1900, 1, 1).daysTo(Now.date())}));

    // A later leave, a renamed department and a deleted row: both cancellations stay as they were.
    exec(QStringLiteral("update tbygkqxx set dqjsj=?, vcssbm=?, dxjsj=null, iqjts=null where vcxm=?"),
         {QDate(2004, 6, 1), QStringLiteral("财务部"), QStringLiteral("张三")});
    exec(QStringLiteral("delete from tbygkqxx where vcxm=?"), {QStringLiteral("李四")});
    EXPECT_EQ(column(history.arg(QStringLiteral("vcssbm"))), (QVariantList{QStringLiteral("人事部"), QStringLiteral("人事部")}));
    EXPECT_EQ(column(history.arg(QStringLiteral("dqjsj"))), (QVariantList{QDate(2004, 5, 3), QDate(1900, 1, 1)}));

    // Cancelled again: a second row, the first kept.
    close();
    // Reopened so that the window reads the row as changed above; 张三 is now the only one, in row
    // 1.
    open();
    clickRow(1);
    cancelLeave();
    // Ordered by leave date, because both cancellations of 张三 carry the same stamp.
    EXPECT_EQ(column(QStringLiteral("select dqjsj from tbxjjl where vcxm=? order by dqjsj"), {QStringLiteral("张三")}),
              (QVariantList{QDate(2004, 5, 3), QDate(2004, 6, 1)}));
    EXPECT_EQ(column(QStringLiteral("select vcssbm from tbxjjl where dqjsj=?"), {QDate(2004, 6, 1)}),
              QVariantList{QStringLiteral("财务部")});
}

// The stamp and its history row are one write: without the history table
// the stamp is not kept either.
TEST_P(LeaveCancellationTest, AStampWhoseHistoryCannotBeWrittenIsNotKept)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    // Leaves the stamp itself writable and makes just the history row fail, so a stamp found
    // afterwards would mean that the two were written apart.
    exec(QStringLiteral("drop table tbxjjl"));
    open();
    clickRow(1);
    cancelLeave();
    // Told as the frame tells a refused save.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).isNull());
    EXPECT_TRUE(value(QStringLiteral("iqjts"), QStringLiteral("张三")).isNull());
}

TEST_F(LeaveCancellationOnFile, AStampThatCannotBeWrittenSaysWhyAndKeepsTheLabels)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    clickRow(1);
    rightClickGrid(1, [&](frmYgxj &, FormDriver &leave) {
        // Locked only once the leave window is open and has read its row, and freed when the
        // callback ends, before the table is read back.
        testsupport::WriteLock lock(env.databasePath());
        leave.click(QStringLiteral("cdmExcute"));
        EXPECT_EQ(labels(leave), (QStringList{QStringLiteral("张三"), QString(), QString()}));
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QString::number(db::Err::Fail));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(calls[0].text.isEmpty());
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).isNull());
}

// A server of the test's own goes away while the leave window is open.
class LeaveServerLoss : public LeaveCancellation {
protected:
    void SetUp() override
    {
        LeaveCancellation::SetUp();
        setUpOnOwnServer();
    }
};

TEST_F(LeaveServerLoss, AStampWhileTheServerIsAwaySaysSoAndTheNextOneAfterItIsBackIsKept)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    clickRow(1);
    rightClickGrid(1, [&](frmYgxj &, FormDriver &leave) {
        // Paused with the window already open, so the failure falls on the stamp and not on
        // reading the row.
        ownServer->pause();
        leave.click(QStringLiteral("cdmExcute"));
        EXPECT_EQ(labels(leave), (QStringList{QStringLiteral("张三"), QString(), QString()}));
        // Back before the callback ends, as closing the window and the value() check below may
        // need the server.
        ownServer->resume();
    });
    expectOnlyMessage(calls, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"), QString::number(db::Err::Fail),
                      forms::Icon::Critical);
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).isNull());

    calls.clear();
    // A new leave window on the row still remembered from the click before the outage.
    EXPECT_EQ(cancelLeave(), (QStringList{QStringLiteral("张三"), StampText, QStringLiteral("2")}));
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(value(QStringLiteral("iqjts"), QStringLiteral("张三")).toInt(), 2);
}

TEST_P(LeaveCancellationTest, ACreationFailureIsToldWithoutTheTrailingBlank)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    clickRow(1);
    // Broken after the attendance window has opened and the row is clicked, so the failure falls
    // on the connection that the leave window makes for itself.
    breakDatabasePassword();
    rightClickGrid(1, [&](frmYgxj &, FormDriver &leave) {
        EXPECT_EQ(labels(leave), (QStringList{QString(), QString(), QString()}));
        leave.click(QStringLiteral("cdmExcute"));
    });
    // The creation message, the stamp asking for a row it could not show, and
    // the release of the connection that never opened.
    ASSERT_EQ(calls.size(), 3u);
    // This text has no blank at its end, while the one from the attendance window has; both are
    // compared exactly.
    expectMessage(calls[0], QStringLiteral("数据库连接出错!"), QStringLiteral("Error Message"), forms::Icon::None);
    EXPECT_EQ(calls[1].title, QStringLiteral("员工销假信息"));
    EXPECT_EQ(calls[2].icon, forms::Icon::Critical);
    mendDatabasePassword();
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("张三")).isNull());
}

TEST_F(LeaveCancellationOnFile, AttendanceCreationFailureKeepsTheTrailingBlank)
{
    // Removed after the set-up and before open(), so the attendance window itself is the one that
    // fails to connect.
    QFile::remove(env.databasePath());
    open();
    expectOnlyMessage(calls, QStringLiteral("数据库连接出错! "), QStringLiteral("Error Message"), forms::Icon::None);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("Text1"));
}

} // namespace
