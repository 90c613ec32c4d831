/*
 * Clicks and types into the named controls of the attendance window, then compares the control
 * texts, the messages collected in calls and the rows of tbygkqxx. Rows a test needs are inserted
 * before open(), so that the window finds them when it first reads the table. Suites built on
 * OnEngine run on both engines, while the write lock and the paused server need fixtures tied to
 * one. Messages pile up in calls, so a test that goes on after an expected message has to clear
 * them first.
 */
#include "AttendanceFixture.h"
#include "FlexGrid.h"
#include "MaskEdBox.h"
#include "ProgramValues.h"
#include "TwoOperators.h"
#include "WriteLock.h"
#include "clsYgkqxx.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using testsupport::expectOnlyMessage;

class AttendanceWindow : public AttendanceFixture {
protected:
    // Gives access to flag and rowNumber, which no control displays. It goes through window, so
    // call it only while the window is open.
    clsYgkqxx *controller() { return window->controller(); }
    // Adds a row through the window with every date box empty but `box`.
    void addWith(const QString &box, const QString &typed)
    {
        // cmdAdd has to come first: it empties the name and resets the date boxes, so anything
        // typed earlier would be lost.
        form.click(QStringLiteral("cmdAdd"));
        form.type(QStringLiteral("txtVcxm"), QStringLiteral("王建国"));
        form.type(QStringLiteral("cboVcssbm"), QStringLiteral("销售部"));
        form.type(QStringLiteral("cbocjbgzbs"), QStringLiteral("二倍"));
        form.type(box, typed);
        form.click(QStringLiteral("cmdSave"));
    }
};

// On the file and on the server alike.
using AttendanceWindowTest = OnEngine<AttendanceWindow>;
PERLONA_ON_BOTH_ENGINES(AttendanceWindowTest);

TEST_P(AttendanceWindowTest, OpensOnAnEmptyTableWithItsInitialTextsAndCaptions)
{
    open();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("Text1"));
    EXPECT_EQ(form.text(QStringLiteral("cboVcssbm")), QStringLiteral("Combo1"));
    EXPECT_EQ(form.text(QStringLiteral("cbocjbgzbs")), QString());
    for (const QString &box : DateBoxes)
        EXPECT_EQ(form.text(box), QStringLiteral("__/__/____")) << box.toStdString();
    const auto items = [&](const char *name) {
        QStringList list;
        auto *combo = form.get<QComboBox>(QLatin1String(name));
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    EXPECT_EQ(items("cboVcssbm"), (QStringList{QStringLiteral("人事部"), QStringLiteral("销售部"), QStringLiteral("市场部")}));
    EXPECT_EQ(items("cbocjbgzbs"), (QStringList{QStringLiteral("一倍"), QStringLiteral("二倍"), QStringLiteral("三倍")}));

    // Thirteen captions for fourteen columns: column 0 is hidden with width 0, so captions[c] sits
    // in column c + 1. The employee name is captions[1], hence the column 2 that other checks
    // read.
    const QStringList captions{"所属部门", "员工姓名", "出勤时间", "公休时间", "旷工时间", "请假时间", "早退时间",
                               "迟到时间", "加班时间", "出差时间", "加班工资倍数", "dxjsj", "iqjts"};
    ASSERT_EQ(grid()->Cols(), 14);
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(grid()->textMatrix(0, c + 1), captions[c]) << c + 1;
    // The caption row counts as a row, so an empty table gives 1 and not 0.
    EXPECT_EQ(grid()->Rows(), 1);
    EXPECT_EQ(grid()->colWidth(0), 0);
    EXPECT_EQ(form.text(QStringLiteral("Label8")), QStringLiteral("出勤时间 "));
}

TEST_P(AttendanceWindowTest, FrameTabOrderAndFocus)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("员工考勤信息"));
    EXPECT_EQ(window->size(), QSize(633, 410));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(QApplication::focusWidget(), form.get(QStringLiteral("cmdExit")));
    EXPECT_EQ(form.get(QStringLiteral("mskDcdsj"))->geometry(), QRect(496, 16, 105, 25));
    EXPECT_EQ(form.get(QStringLiteral("MSHF"))->geometry(), QRect(8, 312, 617, 89));
    // cmdExit stands at both ends to prove that the tab order closes into a ring after eighteen
    // stops.
    const char *const order[] = {"cmdExit", "cmdCancel", "cmdSave", "cmdModify", "cmdDelete", "cmdAdd",
                                 "txtVcxm", "cboVcssbm", "mskDgxsj", "mskDqjsj", "mskDkgsj", "mskDztsj",
                                 "mskDcdsj", "mskDcqsj", "mskDccsj", "mskDjbsj", "cbocjbgzbs", "MSHF", "cmdExit"};
    QWidget *w = QApplication::focusWidget();
    for (const char *name : order) {
        ASSERT_EQ(w->objectName(), QString::fromLatin1(name));
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
        // The combo box's own line edit stands for the combo box.
        if (w && qobject_cast<QComboBox *>(w->parentWidget()))
            w = w->parentWidget();
    }
}

// One text typed into a date box and what becomes of it. An invalid stored date selects the
// refusal branch of the test, so a new case needs no separate flag.
struct DateCase {
    const char *name;
    QString typed;
    QDate stored;  // invalid: the save is refused and nothing stored
    QString shown; // the box after the save (and after showing the row again)
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const DateCase &c, std::ostream *os) { *os << c.name; }

class AttendanceDates : public OnEngineWith<AttendanceWindow, DateCase> {};

TEST_P(AttendanceDates, TravelThroughSaveAndBackOrAreRefusedNamingTheirBox)
{
    const DateCase &c = testCase();
    open();
    addWith(QStringLiteral("mskDqjsj"), c.typed);
    // The other boxes were empty and show the placeholder whatever the outcome.
    EXPECT_EQ(form.text(QStringLiteral("mskDgxsj")), QStringLiteral("01/01/1900"));
    // A refused text is left in the box as typed; an accepted one shows the stored date, which
    // turns the empty mask into 01/01/1900.
    EXPECT_EQ(form.text(QStringLiteral("mskDqjsj")), c.shown);
    if (!c.stored.isValid()) {
        expectOnlyMessage(calls, QStringLiteral("请假时间 中的“%1”不是有效的日期,请按 月/日/年 输入!").arg(c.typed),
                          QStringLiteral("Perlona"), forms::Icon::Warning);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx")).toInt(), 0);
        // flag is still -1 after the refused add and 0 after one that was saved.
        EXPECT_EQ(controller()->flag, -1);
        return;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(value(QStringLiteral("dqjsj"), QStringLiteral("王建国")).toDate(), c.stored);
    EXPECT_EQ(value(QStringLiteral("dgxsj"), QStringLiteral("王建国")).toDate(), QDate(1900, 1, 1));
    EXPECT_EQ(value(QStringLiteral("vcjbgzbs"), QStringLiteral("王建国")).toString(), QStringLiteral("二倍"));
    EXPECT_EQ(controller()->flag, 0);

    // Adding again empties the boxes, so the texts checked after clickRow(1) must come from the
    // stored row and not from the earlier typing.
    form.click(QStringLiteral("cmdAdd"));
    clickRow(1);
    EXPECT_EQ(form.text(QStringLiteral("mskDqjsj")), c.shown);
    EXPECT_EQ(form.text(QStringLiteral("cboVcssbm")), QStringLiteral("销售部"));
    EXPECT_EQ(form.text(QStringLiteral("cbocjbgzbs")), QStringLiteral("二倍"));
}

// Both the empty mask and the placeholder come to 1 January 1900. 02/29/2004 passes because 2004
// is a leap year, while 02/30/2004 fails; 13/01/2004 fails because the first number is the month.
// A half-filled mask is refused and not treated as empty.
PERLONA_CASES_ON_BOTH_ENGINES(Attendance, AttendanceDates, ::testing::Values(
    DateCase{"empty", QStringLiteral("__/__/____"), QDate(1900, 1, 1), QStringLiteral("01/01/1900")},
    DateCase{"placeholder", QStringLiteral("01/01/1900"), QDate(1900, 1, 1), QStringLiteral("01/01/1900")},
    DateCase{"real_date", QStringLiteral("05/03/2004"), QDate(2004, 5, 3), QStringLiteral("05/03/2004")},
    DateCase{"leap_day", QStringLiteral("02/29/2004"), QDate(2004, 2, 29), QStringLiteral("02/29/2004")},
    DateCase{"half_filled", QStringLiteral("05/__/2004"), QDate(), QStringLiteral("05/__/2004")},
    DateCase{"impossible_day", QStringLiteral("02/30/2004"), QDate(), QStringLiteral("02/30/2004")},
    DateCase{"month_thirteen", QStringLiteral("13/01/2004"), QDate(), QStringLiteral("13/01/2004")}));

TEST_P(AttendanceWindowTest, AnAllEmptySaveStoresTheFirstOfJanuary1900InEveryDate)
{
    open();
    form.click(QStringLiteral("cmdAdd"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("李四"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    for (const QString &box : DateBoxes)
        EXPECT_EQ(form.text(box), QStringLiteral("01/01/1900")) << box.toStdString();
    for (const char *column : {"dcqsj", "dgxsj", "dkgsj", "dqjsj", "dztsj", "dcdsj", "djbsj", "dccsj"})
        EXPECT_EQ(value(QLatin1String(column), QStringLiteral("李四")).toDate(), QDate(1900, 1, 1)) << column;
    // dxjsj and iqjts are filled by the leave window, so a save here leaves them Null instead of
    // giving them the placeholder.
    EXPECT_TRUE(value(QStringLiteral("dxjsj"), QStringLiteral("李四")).isNull());
    EXPECT_TRUE(value(QStringLiteral("iqjts"), QStringLiteral("李四")).isNull());
    EXPECT_EQ(grid()->textMatrix(1, 2), QStringLiteral("李四"));
}

TEST_P(AttendanceWindowTest, ASaveWithoutAddOrModifyUpdatesTheRowsOfTheNameInTheBox)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    insertRow(QStringLiteral("李四"));
    open();
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("张三"));
    EXPECT_EQ(form.text(QStringLiteral("mskDqjsj")), QStringLiteral("05/03/2004"));
    // The Null dates of the row left the boxes as they were.
    EXPECT_EQ(form.text(QStringLiteral("mskDcqsj")), QStringLiteral("__/__/____"));
    // The name box decides which row is written, not the row on display. The date 05/03/2004 shown
    // for 张三 is still in its box, so the save carries it over to 李四.
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("李四"));
    // This text is not among the three list entries; the combo box accepts it and it is stored as
    // typed.
    form.type(QStringLiteral("cbocjbgzbs"), QStringLiteral("一倍半"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx order by rowid")),
              (QVariantList{QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(value(QStringLiteral("vcjbgzbs"), QStringLiteral("李四")).toString(), QStringLiteral("一倍半"));
    EXPECT_EQ(value(QStringLiteral("dqjsj"), QStringLiteral("李四")).toDate(), QDate(2004, 5, 3));
    EXPECT_TRUE(value(QStringLiteral("vcjbgzbs"), QStringLiteral("张三")).isNull());

    // A name that no row carries changes nothing and says nothing.
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("王五"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx")).toInt(), 2);
    // The unknown name does not stay in the box, which goes back to the row saved before.
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("李四"));
}

TEST_P(AttendanceWindowTest, ANameTypedWithBlanksIsStoredWithoutThemAndCanBeEditedAndDeleted)
{
    open();
    form.click(QStringLiteral("cmdAdd"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("  王建国 "));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx")), QVariantList{QStringLiteral("王建国")});

    form.click(QStringLiteral("cmdModify"));
    // Different blanks from the first time, so the match works only if they are cut off before the
    // row is looked up.
    form.type(QStringLiteral("txtVcxm"), QStringLiteral(" 王建国  "));
    form.type(QStringLiteral("cboVcssbm"), QStringLiteral("市场部"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(value(QStringLiteral("vcssbm"), QStringLiteral("王建国")).toString(), QStringLiteral("市场部"));

    form.click(QStringLiteral("cmdCancel"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("王建国 "));
    form.click(QStringLiteral("cmdDelete"));
    // A successful delete brings up one message of its own, so calls is not empty here.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QStringLiteral("Delete Record"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx")).toInt(), 0);
}

TEST_P(AttendanceWindowTest, AddDisablesOnlyDeleteAndADuplicateNameIsTold)
{
    insertRow(QStringLiteral("张三"));
    open();
    form.click(QStringLiteral("cmdAdd"));
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdDelete")));
    EXPECT_TRUE(form.enabled(QStringLiteral("cmdModify")));
    EXPECT_TRUE(form.enabled(QStringLiteral("cmdAdd")));
    EXPECT_EQ(QApplication::focusWidget(), form.get(QStringLiteral("txtVcxm")));
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QString());
    EXPECT_EQ(form.text(QStringLiteral("mskDqjsj")), QStringLiteral("__/__/____"));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("张三"));
    form.click(QStringLiteral("cmdSave"));
    expectOnlyMessage(calls, QStringLiteral("姓名重复,请重新输入!"), QStringLiteral("Error message"),
                      forms::Icon::Information);
    // The refused add leaves flag at -1, as a refused date does, and the table keeps its one row.
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx")).toInt(), 1);
}

TEST_P(AttendanceWindowTest, AGridClickShowsTheRowAndIsRememberedForLeaveCancellation)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 1));
    insertRow(QStringLiteral("李四"), QDate(2004, 5, 2));
    open();
    clickRow(2);
    // Grid rows count from 1 below the captions, so 2 is the second record. The controller's own
    // number and SelectedAttendanceRow must agree, because the leave window works from the latter.
    EXPECT_EQ(controller()->rowNumber, 2);
    EXPECT_EQ(SelectedAttendanceRow, 2);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("李四"));
    EXPECT_EQ(form.text(QStringLiteral("mskDqjsj")), QStringLiteral("05/02/2004"));

    // Below the last row: nothing is shown and the remembered row stays.
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("未存"));
    clickRow(0);
    EXPECT_EQ(SelectedAttendanceRow, 2);
    // The unsaved text is the witness: showing a row again would have overwritten it.
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("未存"));
    EXPECT_TRUE(calls.empty());
}

TEST_P(AttendanceWindowTest, AClickOnAnEmptyGridDoesNothing)
{
    // Set by hand as if remembered from an earlier click; a click that hits no row must leave it
    // alone.
    SelectedAttendanceRow = 4;
    open();
    clickRow(0);
    EXPECT_EQ(SelectedAttendanceRow, 4);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("Text1"));
    EXPECT_TRUE(calls.empty());
}

TEST_P(AttendanceWindowTest, MovingOverTheGridShowsTheHandAndTheHint)
{
    insertRow(QStringLiteral("张三"));
    open();
    QWidget *area = grid()->viewport();
    // Checked before the move, so that the bitmap cursor below is known to come from the move.
    EXPECT_NE(area->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseMove(area, cellCentre(1));
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(area->cursor().pixmap().size(), QSize(32, 32));
    EXPECT_EQ(grid()->toolTip(), QStringLiteral("点击右键,销假!"));
}

// A write lock is a thing of the file.
class AttendanceCannotWrite : public AttendanceWindow, public ::testing::WithParamInterface<const char *> {};

TEST_P(AttendanceCannotWrite, TheOperatorSeesWhyAndNothingChanges)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    form.type(QStringLiteral("cboVcssbm"), QStringLiteral("市场部"));
    {
        // Taken after open(), so the window has read its row, and released at the end of the
        // block, before the table is read back.
        testsupport::WriteLock lock(env.databasePath());
        form.click(QLatin1String(GetParam()));
    }
    // Only the last message is examined, because another may come before the error, as cmdDelete
    // has a message of its own.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().title, QString::number(db::Err::Fail));
    EXPECT_EQ(calls.back().icon, forms::Icon::Critical);
    EXPECT_FALSE(calls.back().text.isEmpty());
    // One row with its first department answers for both buttons: the edit was not written and the
    // row was not deleted. insertRow gives 人事部 to the rows it adds.
    EXPECT_EQ(column(QStringLiteral("select vcssbm from tbygkqxx")), QVariantList{QStringLiteral("人事部")});
}

INSTANTIATE_TEST_SUITE_P(Attendance, AttendanceCannotWrite, ::testing::Values("cmdSave", "cmdDelete"));

// Two operators, each in an attendance window of their own on one database.
TEST_P(AttendanceWindowTest, TheSecondOperatorsSaveOfTheSameRowIsRefusedAndNothingIsLost)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    insertRow(QStringLiteral("李四"));
    open();
    // Opened while the first window is still on 张三, so both operators start from the same state of
    // the row.
    testsupport::SecondOperator<frmYgkqxx> other;
    const testsupport::FormDriver &otherForm = other.form;
    ASSERT_EQ(otherForm.text(QStringLiteral("txtVcxm")), QStringLiteral("张三"));

    // The first operator's 市场部 is saved; 销售部 from the second is refused because the row has
    // changed since it was read.
    testsupport::saveTheSameRowInTurn(form, otherForm, QStringLiteral("cboVcssbm"), QStringLiteral("市场部"), QStringLiteral("销售部"), calls);
    EXPECT_EQ(column(QStringLiteral("select vcssbm from tbygkqxx order by rowid")),
              (QVariantList{QStringLiteral("市场部"), QStringLiteral("人事部")}));
    EXPECT_EQ(otherForm.text(QStringLiteral("txtVcxm")), QStringLiteral("张三"));
    EXPECT_EQ(otherForm.text(QStringLiteral("cboVcssbm")), QStringLiteral("市场部")) << "the row as it is now";
}

// A server of the test's own goes away while the window is open.
class AttendanceServerLoss : public AttendanceWindow {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the switch to a server that belongs to this test,
        // since it will be paused.
        AttendanceWindow::SetUp();
        setUpOnOwnServer();
    }
};

TEST_F(AttendanceServerLoss, ASaveWhileTheServerIsAwaySaysSoAndTheNextOneAfterItIsBackIsKept)
{
    insertRow(QStringLiteral("张三"), QDate(2004, 5, 3));
    open();
    form.type(QStringLiteral("cboVcssbm"), QStringLiteral("市场部"));
    ownServer->pause();
    form.click(QStringLiteral("cmdSave"));
    expectOnlyMessage(calls, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"), QString::number(db::Err::Fail),
                      forms::Icon::Critical);
    EXPECT_EQ(form.text(QStringLiteral("cboVcssbm")), QStringLiteral("市场部")) << "what was typed stays";

    ownServer->resume();
    // Drops the expected failure, which would otherwise trip the empty check below.
    calls.clear();
    // Nothing is typed again: the second click alone must reach the server and store the kept
    // text.
    form.click(QStringLiteral("cmdSave"));
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(column(QStringLiteral("select vcssbm from tbygkqxx")), QVariantList{QStringLiteral("市场部")});
}

} // namespace
