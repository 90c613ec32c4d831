/*
 * Drives the salary window through its controls, found by object name, and checks the boxes, the
 * grid, the messages and the rows of tbyggz. A test inserts its rows before open(), because the
 * window reads the table as it opens; after that it sees changes through its own requeries.
 * Messages collect in calls, and answer sets the reply to a question. Later suites record which
 * widgets a save repaints, and hold the background read at a chosen point to look at a table that
 * is still being read.
 */
#include "FlexGrid.h"
#include "detail/BackgroundRead.h"
#include "PersonnelFixture.h"
#include "PaintRecorder.h"
#include "ShownWindow.h"
#include "clsYggz.h"
#include "frmYggz.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>
#include <functional>
#include <memory>

#ifndef SALARY_PEER
// The path of the helper process that saves a row from outside; the build can define it.
#define SALARY_PEER ""
#endif

namespace {

// The controls of the worked net-pay example, in table order.
const char *const Controls[] = {"cboVcssbm", "txtVcxm", "txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt",
                                "txtFfz", "txtFylj", "txtFylbx", "txtFzfgjj", "txtFsds", "txtFsfgz"};
// Worked through: 3000 + 200 + 500 + 100 + 300 = 4100, less 150 + 240 + 60 + 300 + 85 = 835, gives
// 3265. The last entry, 0, is what the net pay holds until it is computed.
const char *const Example[] = {"销售部", "张三", "3000", "200", "500", "100", "300",
                               "150", "240", "60", "300", "85", "0"};

// Common base of the suites here: opens the window on demand and wraps access to its controls and
// its table. A row number in the grid counts from 1, row 0 being the header.
class SalaryWindowTest : public PersonnelFixture {
protected:
    void TearDown() override
    {
        // The window is destroyed first, while what the base class set up for it still stands.
        window.reset();
        PersonnelFixture::TearDown();
    }
    void open() { window = testsupport::showWindow<frmYggz>(); }
    template <class T = QLineEdit> T *get(const char *name) { return window->findChild<T *>(name); }
    // findChild matches the type as well as the name, so the combo lookup gives null for a line
    // edit and the call falls through to the second case.
    QString text(const char *name)
    {
        if (auto *combo = get<QComboBox>(name))
            return combo->currentText();
        return get(name)->text();
    }
    // Sets the whole text at once; no key events reach the box, so this does not exercise what
    // happens key by key.
    void type(const char *name, const QString &value)
    {
        if (auto *combo = get<QComboBox>(name)) {
            combo->setEditText(value);
            return;
        }
        get(name)->setText(value);
    }
    // Fills all thirteen controls from the example; only the name, at index 1, can be replaced, so
    // that several people can be saved under a unique key.
    void typeExample(const QString &name = QStringLiteral("张三"))
    {
        for (int i = 0; i < 13; ++i)
            type(Controls[i], i == 1 ? name : QString::fromUtf8(Example[i]));
    }
    void click(const char *button) { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }
    void pressLabel13(Qt::MouseButton button)
    {
        QTest::mousePress(get<QLabel>("Label13"), button);
        QTest::mouseRelease(get<QLabel>("Label13"), button);
    }
    forms::FlexGrid *grid() { return get<forms::FlexGrid>("MSHF"); }
    clsYggz *controller() { return window->controller(); }
    // Stores 1 as the net pay although the components give 3265, so that a recompute is visible as
    // a change. A null variant as the allowance stores Null.
    void insertExample(const QString &name, const QVariant &allowance = 200)
    {
        exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {QStringLiteral("人事部"), name, 3000, allowance, 500, 100, 300, 150, 240, 60, 300, 85, 1});
    }
    // Ordered by rowid, so the values stand in the order the rows were inserted.
    QVariantList netPays() { return column(QStringLiteral("select fsfgz from tbyggz order by rowid")); }

    std::unique_ptr<frmYggz> window;
};

// Follows one whole visit: open on an existing row, add, save, recompute. The flag is -1 while
// adding and 0 after the save.
TEST_F(SalaryWindowTest, TypicalRequestAddSaveAndComputeNetPay)
{
    insertExample(QStringLiteral("李四"));
    open();
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("李四"));
    EXPECT_EQ(text("txtFdx"), QStringLiteral("3000"));
    EXPECT_EQ(grid()->textMatrix(0, 13), QStringLiteral("实发工资"));
    EXPECT_EQ(window->focusWidget(), get("txtVcxm"));

    click("cmdAdd");
    EXPECT_EQ(controller()->flag, -1);
    for (const char *name : Controls)
        EXPECT_EQ(text(name), QString()) << name;
    EXPECT_EQ(get<QComboBox>("cboVcssbm")->count(), 3);
    EXPECT_FALSE(get<QPushButton>("cmdDelete")->isEnabled());
    EXPECT_TRUE(get<QPushButton>("cmdModify")->isEnabled());

    typeExample();
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(controller()->flag, 0);
    // The header, the old row and the new one. The save leaves the last row of the table in the
    // boxes, here the one just added.
    EXPECT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("张三"));
    EXPECT_EQ(text("cboVcssbm"), QStringLiteral("销售部"));
    EXPECT_FALSE(get<QPushButton>("cmdDelete")->isEnabled());

    // The right click recomputes every row, not just the shown one: the stored 1 and 0 both become
    // 3265. It then goes back to the first row, which is why 李四 is shown again.
    pressLabel13(Qt::RightButton);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(netPays(), (QVariantList{3265.0, 3265.0}));
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("李四"));
    EXPECT_EQ(text("txtFsfgz"), QStringLiteral("3265"));
    EXPECT_EQ(grid()->textMatrix(2, 13), QStringLiteral("3265"));
    EXPECT_EQ(controller()->flag, 0);
    EXPECT_FALSE(get<QPushButton>("cmdDelete")->isEnabled());
}

// Recomputing belongs to the right button alone; after the left and the middle one the stored 1 is
// unchanged.
TEST_F(SalaryWindowTest, LeftClickOnTheNetPayLabelDoesNothing)
{
    insertExample(QStringLiteral("李四"));
    open();
    pressLabel13(Qt::LeftButton);
    pressLabel13(Qt::MiddleButton);
    EXPECT_EQ(netPays(), QVariantList{1.0});
    EXPECT_EQ(text("txtFsfgz"), QStringLiteral("1"));
}

// One amount that cannot be saved; name becomes the end of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct BadAmount {
    const char *name;
    const char *control;
    QString typed;
    QString shown; // the message names the amount by its caption
};

// googletest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const BadAmount &c, std::ostream *os) { *os << c.name; }

class SalaryBadAmounts : public SalaryWindowTest, public ::testing::WithParamInterface<BadAmount> {};

// A refused save must cost the operator nothing: add mode and the typed text stay, no row is
// written, and correcting the one box is enough for the next save to insert.
TEST_P(SalaryBadAmounts, SaveFailsWithTheDatabaseDescriptionAndKeepsAddMode)
{
    const BadAmount &c = GetParam();
    open();
    click("cmdAdd");
    typeExample();
    type(c.control, c.typed);
    click("cmdSave");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.shown);
    bool ok = false;
    // The title is the error number. A title that is not a number converts to 0, so it fails here
    // as well as in the check of ok.
    EXPECT_LT(calls[0].title.toInt(&ok), 0);
    EXPECT_TRUE(ok) << calls[0].title.toStdString();
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_EQ(text(c.control), c.typed);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("张三"));
    EXPECT_TRUE(netPays().isEmpty());

    type(c.control, QStringLiteral("7"));
    click("cmdSave");
    // Still the one message from the first attempt, so the second save went through silently.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbyggz")), QVariantList{QStringLiteral("张三")});
}

// Covers empty text, text that is no number, and numbers out of range. A double ends near 1.8e308,
// so 1e999, -1e999 and four hundred nines all overflow, although each is written as a proper
// number.
INSTANTIATE_TEST_SUITE_P(Salary, SalaryBadAmounts, ::testing::Values(
    BadAmount{"empty_base_pay", "txtFdx", QString(), QStringLiteral("底薪的值不是有效的数字")},
    BadAmount{"non_numeric_allowance", "txtFbt", QStringLiteral("abc"), QStringLiteral("补贴的值不是有效的数字")},
    BadAmount{"empty_net_pay", "txtFsfgz", QString(), QStringLiteral("实发工资的值不是有效的数字")},
    BadAmount{"beyond_the_largest_amount", "txtFjj", QStringLiteral("1e999"), QStringLiteral("奖金的值不是有效的数字")},
    BadAmount{"beyond_the_smallest_amount", "txtFfz", QStringLiteral("-1e999"), QStringLiteral("房租的值不是有效的数字")},
    BadAmount{"four_hundred_nines", "txtFsds", QString(400, QLatin1Char('9')), QStringLiteral("所得税的值不是有效的数字")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SalaryWindowTest, CancelAfterAddShowsTheRowAndTheNextSaveStillInserts)
{
    insertExample(QStringLiteral("李四"));
    open();
    click("cmdAdd");
    typeExample(QStringLiteral("王五"));
    click("cmdCancel");
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("李四"));
    for (const char *b : {"cmdAdd", "cmdDelete", "cmdModify"})
        EXPECT_TRUE(get<QPushButton>(b)->isEnabled()) << b;
    // Cancel restores the row and the buttons but not the flag, so the window is still in add
    // mode. The save below therefore tries to insert 李四 a second time, is refused, and leaves one
    // row and one message.
    EXPECT_EQ(controller()->flag, -1);
    click("cmdSave");
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbyggz order by rowid")).size(), 1);
    EXPECT_EQ(calls.size(), 1u) << "the shown name exists already";
}

// The question comes up both times, hence two calls: No leaves both rows, Yes removes the one
// named in the box, and the remaining row is shown.
TEST_F(SalaryWindowTest, DeleteAsksAndRemovesTheNamedRow)
{
    insertExample(QStringLiteral("李四"));
    insertExample(QStringLiteral("王五"));
    open();
    answer = forms::Answer::No;
    click("cmdDelete");
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbyggz")).size(), 2);
    answer = forms::Answer::Yes;
    click("cmdDelete");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].title, QStringLiteral("Delete Record"));
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbyggz")), QVariantList{QStringLiteral("王五")});
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("王五"));
    EXPECT_EQ(grid()->Rows(), 2);
}

TEST_F(SalaryWindowTest, GridClickShowsThatRow)
{
    insertExample(QStringLiteral("李四"));
    // The allowance of 999 differs from the first row's 200, so the boxes prove which row the
    // click picked.
    insertExample(QStringLiteral("王五"), 999);
    open();
    const QRect cell = grid()->cellRect(2, 2);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(controller()->rowNumber, 2);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("王五"));
    EXPECT_EQ(text("txtFbt"), QStringLiteral("999"));
}

// In SQL a sum with a Null term is Null, so the missing allowance turns the stored net pay from 1
// to Null without an error. The grid shows that as an empty cell, while the box is not overwritten
// and keeps the typed 888.
TEST_F(SalaryWindowTest, NullComponentGivesNullNetPayAndTheBoxKeepsItsText)
{
    insertExample(QStringLiteral("李四"), QVariant());
    open();
    type("txtFsfgz", QStringLiteral("888"));
    pressLabel13(Qt::RightButton);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(netPays(), QVariantList{QVariant()});
    EXPECT_TRUE(netPays().first().isNull());
    EXPECT_EQ(text("txtFsfgz"), QStringLiteral("888"));
    EXPECT_EQ(grid()->textMatrix(1, 13), QString());
}

// The recompute puts the first row into the boxes, yet the flag stays -1 and delete stays
// disabled: what is shown does not tell the mode, and a save from here would still insert.
TEST_F(SalaryWindowTest, RecomputeInAddModeKeepsAddMode)
{
    insertExample(QStringLiteral("李四"));
    open();
    click("cmdAdd");
    pressLabel13(Qt::RightButton);
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("李四"));
    EXPECT_FALSE(get<QPushButton>("cmdDelete")->isEnabled());
}

// With no row to go back to after the recompute, the boxes are left alone, so an entry not yet
// saved survives; the grid keeps just its header.
TEST_F(SalaryWindowTest, RecomputeOnAnEmptyTableKeepsTheControls)
{
    open();
    type("txtVcxm", QStringLiteral("未存"));
    pressLabel13(Qt::RightButton);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("未存"));
    EXPECT_EQ(grid()->Rows(), 1);
}

TEST_F(SalaryWindowTest, SaveOutsideAddModeOnAnEmptyTableReportsAfterLeavingTheMode)
{
    open();
    // Any value but -1 takes the update path. The flag is already 0 when the missing current row
    // is reported, so the failure does not bring the earlier mode back.
    controller()->flag = 3;
    typeExample();
    click("cmdSave");
    EXPECT_EQ(controller()->flag, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QString::number(db::Err::NoCurrentRow));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_TRUE(netPays().isEmpty());
}

// The update finds its rows by the trimmed name, not by the grid's current row: "  李四 " matches
// both rows of that name and leaves 王五 at 3000. As after any save here, the last row is then
// shown.
TEST_F(SalaryWindowTest, UpdateWritesEveryRowOfThatNameWhenNamesRepeat)
{
    dropSalaryUniqueKey();
    insertExample(QStringLiteral("李四"));
    insertExample(QStringLiteral("李四"));
    insertExample(QStringLiteral("王五"));
    open();
    type("txtVcxm", QStringLiteral("  李四 "));
    type("txtFdx", QStringLiteral("4000"));
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(column(QStringLiteral("select fdx from tbyggz order by rowid")), (QVariantList{4000.0, 4000.0, 3000.0}));
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("王五"));
}

TEST_F(SalaryWindowTest, MouseMoveOverNetPayShowsTheHintOnceAtATimeAndTabDoesNot)
{
    open();
    QLineEdit *box = get("txtFsfgz");
    // Counts the boxes so that only the first one moves the mouse again. Without this limit a
    // window that did raise a nested box would recurse in the test instead of failing the count.
    int nested = 0;
    forms::setMsgBoxHandler([&](const forms::MsgCall &call) {
        calls.push_back(call);
        // A move while the box is open raises no second box.
        if (nested++ == 0)
            QTest::mouseMove(box, QPoint(10, 5));
        return forms::Answer::OK;
    });
    get("txtFdx")->setFocus();
    // Focus reaches the net pay box by keyboard, which must stay silent; the hint belongs to the
    // pointer.
    QTest::keyClick(get("txtFdx"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_TRUE(calls.empty());

    QTest::mouseMove(box, QPoint(5, 5));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("存盘后,右键点击<实发工资>处计算工资!!"));
    EXPECT_EQ(calls[0].title, QStringLiteral("特别提示"));
    EXPECT_EQ(calls[0].icon, forms::Icon::Information);
    // The bar on a second box lasts only while the first is open, so the next move shows the hint
    // again and the count becomes 2.
    QTest::mouseMove(box, QPoint(20, 8));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(SalaryWindowTest, NetPayLabelGetsItsOwnPointerOnTheFirstMove)
{
    open();
    QLabel *label = get<QLabel>("Label13");
    // The label has no cursor of its own until the pointer first moves over it; then it gets one
    // made from a picture, which Qt reports as BitmapCursor.
    EXPECT_FALSE(label->testAttribute(Qt::WA_SetCursor));
    QTest::mouseMove(label, QPoint(3, 3));
    EXPECT_EQ(label->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(SalaryWindowTest, TabOrderAndWindowFrame)
{
    open();
    const char *const order[] = {"txtVcxm", "cboVcssbm", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz",
                                 "txtFylj", "txtFylbx", "txtFzfgjj", "txtFsds", "txtFdx", "txtFsfgz", "cmdAdd",
                                 "cmdDelete", "cmdModify", "cmdSave", "cmdCancel", "cmdExit", "MSHF"};
    QWidget *w = get<QWidget>("txtVcxm");
    for (const char *name : order) {
        ASSERT_EQ(w->objectName(), QString::fromLatin1(name));
        // The focus chain also holds widgets Tab does not stop at, unnamed ones and the combo
        // box's inner parts. They are skipped, so the list above names just the stops a user
        // meets.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || w->objectName().isEmpty() || w->parent() == get<QComboBox>("cboVcssbm"));
    }
    EXPECT_EQ(window->size(), QSize(527, 407));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect gridBefore = grid()->geometry();
    // The layout is fixed: a larger window leaves the grid where it was and as big as it was.
    window->resize(800, 600);
    EXPECT_EQ(grid()->geometry(), gridBefore);
}

class SalaryCannotWrite : public SalaryWindowTest, public ::testing::WithParamInterface<const char *> {};

// Runs once for a save and once for a recompute, which must fail alike: one message, the stored
// row unchanged, and the typed 5000 still in the box for another try.
TEST_P(SalaryCannotWrite, TheOperatorSeesWhy)
{
    insertExample(QStringLiteral("李四"));
    open();
    sqlite3 *other = nullptr;
    sqlite3_open(env.databasePath().toUtf8().constData(), &other);
    // A second connection holds the exclusive lock, so the window's write finds the database busy.
    sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    type("txtFdx", QStringLiteral("5000"));
    if (QString::fromLatin1(GetParam()) == "save")
        click("cmdSave");
    else
        pressLabel13(Qt::RightButton);
    // Closing rolls the open transaction back and frees the lock; the queries below could not read
    // the table before that.
    sqlite3_close_v2(other);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QString::number(db::Err::Fail));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(calls[0].text.isEmpty());
    EXPECT_EQ(column(QStringLiteral("select fdx from tbyggz")), QVariantList{3000.0});
    EXPECT_EQ(netPays(), QVariantList{1.0});
    EXPECT_EQ(text("txtFdx"), QStringLiteral("5000"));
}

INSTANTIATE_TEST_SUITE_P(Salary, SalaryCannotWrite, ::testing::Values("save", "recompute"));

// The other process's row is in the file at once, but neither the grid nor the recordset changes
// until this window saves and requeries. Then 王五 is the last row and is the one shown.
TEST_F(SalaryWindowTest, ASaveInAnotherProcessShowsOnlyAfterThisWindowRequeries)
{
    insertExample(QStringLiteral("李四"));
    open();
    ASSERT_EQ(QProcess::execute(QStringLiteral(SALARY_PEER),
                                {env.programFolder(), env.configFolder(), QStringLiteral("王五")}), 0);
    EXPECT_EQ(grid()->Rows(), 2);
    EXPECT_EQ(controller()->rs.recordCount(), 1);
    type("txtFdx", QStringLiteral("3100"));
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("王五"));
}

} // namespace

// A save repaints what it changed and nothing else, and the window then looks
// as a full repaint draws it. Case "last_row": the last row on screen is
// modified; "added_off_screen": a row is added below the rows on screen;
// "added_below_the_end_on_screen": the same with the table's end on screen.
struct ConfinedSave {
    const char *name;
    bool modify;
    bool endOnScreen;
};

void PrintTo(const ConfinedSave &c, std::ostream *os) { *os << c.name; }

// Compares real screen contents. The picture comes from the screen because QWidget::grab would
// draw the widget afresh and so hide an area the window forgot to repaint.
class SalaryConfinedRepaint : public SalaryWindowTest {
protected:
    // The window's pixels as they stand on its screen.
    QImage shown() { return window->screen()->grabWindow(window->winId()).toImage(); }
};

class SalaryConfinedSave : public SalaryConfinedRepaint, public ::testing::WithParamInterface<ConfinedSave> {};

TEST_P(SalaryConfinedSave, RepaintsOnlyTheChangedRowAndShowsTheNewValues)
{
    const ConfinedSave &c = GetParam();
    for (int i = 1; i <= 30; ++i)
        insertExample(QStringLiteral("员工%1").arg(i));
    open();
    forms::FlexGrid *g = grid();
    if (c.endOnScreen) {
        // A row past the end asks for the lowest position. If eight whole rows fit, the top row is
        // 30 - 8 + 1 = 23, and rows 23 to 30 are on screen.
        g->setTopRow(g->Rows());
        ASSERT_EQ(g->TopRow(), 30 - g->viewport()->height() / g->rowHeight(0) + 1) << "the end is not on screen";
    }
    const int top = g->TopRow();
    if (c.modify) {
        g->activateRow(30);
        type("txtFdx", QStringLiteral("4321"));
    } else {
        click("cmdAdd");
        typeExample(QStringLiteral("新人"));
    }
    // No blinking cursor between the two pictures.
    if (QWidget *focus = window->focusWidget())
        focus->clearFocus();
    // Lets pending paints finish, so that the recorder below sees just those the save causes.
    QTest::qWait(20);
    const QString above = g->textMatrix(29, 3);
    QRegion painted;
    QList<const QWidget *> widgets;
    {
        // The recorder lives for this block alone; its results are copied out before it goes, and
        // the checks that follow cannot add to them.
        testsupport::PaintRecorder recorder(window.get());
        get<QPushButton>("cmdSave")->click();
        QTest::qWait(20);
        painted = recorder.painted(g->viewport());
        widgets = recorder.widgets();
    }
    ASSERT_TRUE(calls.empty());
    EXPECT_EQ(g->textMatrix(30, 3), c.modify ? QStringLiteral("4321") : QStringLiteral("3000"));
    EXPECT_EQ(g->textMatrix(29, 3), above);
    // The header and thirty rows make 31; an added row makes 32.
    EXPECT_EQ(g->Rows(), c.modify ? 31 : 32);
    EXPECT_EQ(text("txtFdx"), c.modify ? QStringLiteral("4321") : QStringLiteral("3000"));
    EXPECT_EQ(text("txtVcxm"), c.modify ? QStringLiteral("员工30") : QStringLiteral("新人"));

    // The modified row's band (with its selection frame) is all the grid
    // repaints; a row added out of sight repaints none, one added below the
    // end on screen only what shows of it; no box, no header.
    QRegion allowed;
    if (c.modify) {
        const QRect cell = g->cellRect(30, 1);
        ASSERT_FALSE(cell.isEmpty());
        // One pixel above the cell and two below it: a cell at 100 to 119 allows 99 to 121.
        allowed = QRect(0, cell.top() - 1, g->viewport()->width(), cell.height() + 3);
    } else if (c.endOnScreen) {
        ASSERT_EQ(g->TopRow(), top);
        // The view's rows count from the top row on screen. With 23 on top, the new row 31 is view
        // row 8, just below the eight whole rows, and at least part of it must be visible for the
        // case to mean anything.
        const int y = g->rowViewportPosition(31 - top);
        ASSERT_GT(y, 0);
        ASSERT_LT(y, g->viewport()->height()) << "the new row does not show";
        allowed = QRect(0, y, g->viewport()->width(), g->viewport()->height());
    }
    EXPECT_TRUE((painted - allowed).isEmpty()) << "grid repainted " << painted.boundingRect().y() << "+"
                                               << painted.boundingRect().height();
    for (const QWidget *w : widgets) {
        EXPECT_FALSE(qobject_cast<const QLineEdit *>(w)) << w->objectName().toStdString();
        EXPECT_NE(w, g->horizontalHeader()->viewport()) << "the header was repainted";
    }

    // Taken before the forced repaint. Confining a repaint is worth nothing if stale pixels
    // remain, so the two pictures must be equal.
    const QImage after = shown();
    window->repaint();
    QTest::qWait(20);
    EXPECT_EQ(after, shown()) << "the window shows other pixels than a full repaint draws";
}

INSTANTIATE_TEST_SUITE_P(Salary, SalaryConfinedSave,
                         ::testing::Values(ConfinedSave{"last_row", true, false},
                                           ConfinedSave{"added_off_screen", false, false},
                                           ConfinedSave{"added_below_the_end_on_screen", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A delete of the last row of a table shorter than the grid: the band it
// leaves is cleared, the row above stays.
TEST_F(SalaryConfinedRepaint, ADeleteInAShortTableClearsTheRowItLeaves)
{
    for (const char *name : {"员工1", "员工2"})
        insertExample(QString::fromUtf8(name));
    open();
    forms::FlexGrid *g = grid();
    // More than two rows must fit, or the deleted row would not leave an empty band on screen.
    ASSERT_GT(g->viewport()->height() / g->rowHeight(0), 2);
    if (QWidget *focus = window->focusWidget())
        focus->clearFocus();
    QTest::qWait(20);
    // View row 1 is the second record, 员工2. Its position is noted before the delete, because
    // afterwards that row no longer exists.
    const int secondRowTop = g->rowViewportPosition(1);
    QRegion painted;
    {
        testsupport::PaintRecorder recorder(window.get());
        type("txtVcxm", QStringLiteral("员工2"));
        click("cmdDelete");
        QTest::qWait(20);
        painted = recorder.painted(g->viewport());
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QStringLiteral("Delete Record"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz")).toInt(), 1);
    EXPECT_EQ(g->Rows(), 2);
    EXPECT_EQ(g->textMatrix(1, 2), QStringLiteral("员工1"));
    EXPECT_TRUE((painted - QRect(0, secondRowTop - 1, g->viewport()->width(), g->viewport()->height())).isEmpty())
        << "grid repainted from " << painted.boundingRect().y();
    // A point inside the vacated band; without this check a grid that painted nothing at all would
    // pass the one above.
    EXPECT_TRUE(painted.contains(QPoint(10, secondRowTop + 2))) << "the band the last row left was not cleared";

    const QImage after = shown();
    window->repaint();
    QTest::qWait(20);
    EXPECT_EQ(after, shown()) << "the window shows other pixels than a full repaint draws";
}

// A window over more rows than it reads at once: the first rows are there as
// it opens, the rest comes in the background. The reader is held after its
// first rows until something waits for the whole, so what the window does
// meanwhile shows.
class SalaryFirstRows : public SalaryWindowTest {
public:
    // For the actions of a case table.
    using SalaryWindowTest::click;
    using SalaryWindowTest::grid;
    using SalaryWindowTest::type;
    using SalaryWindowTest::typeExample;

protected:
    // Well beyond what the window reads as it opens, so a rest remains for the background.
    static constexpr int Rows = 3000;
    void SetUp() override
    {
        SalaryWindowTest::SetUp();
        // Base pay is 3000 + i, so each row can be told by its number: 员工5 has 3005.
        exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
                            " insert into tbyggz select '人事部', '员工' || i, 3000 + i, 200, 500, 100, 300, 150,"
                            " 240, 60, 300, 85, 1 from n")
                 .arg(Rows));
        // Must be set before open(), which starts the read.
        db::detail::BackgroundRead::holdAfterFirstRows(true);
    }
    void TearDown() override
    {
        // The holds are static and would outlast the test; they are lifted before the base class
        // destroys the window, so no reader is left held.
        db::detail::BackgroundRead::holdAfterFirstRows(false);
        db::detail::BackgroundRead::holdAfterRows(0);
        SalaryWindowTest::TearDown();
    }
};

// While the read goes on, the grid takes in the rows read so far: it scrolls
// over them and paints their values; a click on one of them waits for the
// whole and shows that row.
TEST_F(SalaryFirstRows, TheGridScrollsOverTheRowsReadSoFarWhileTheReadGoesOn)
{
    // Trades the stop after the first rows for one after 2000 rows, so the grid can be watched at
    // a point between the two.
    db::detail::BackgroundRead::holdAfterFirstRows(false);
    db::detail::BackgroundRead::holdAfterRows(2000);
    open();
    QTRY_VERIFY(db::detail::BackgroundRead::heldAfterRows());
    forms::FlexGrid *g = grid();
    // The reader being held does not mean the grid has its rows yet; the retry runs the event loop
    // until the grid has caught up.
    QTRY_VERIFY(g->Rows() - 1 >= 2000);
    const int shown = g->Rows() - 1;
    EXPECT_LT(shown, Rows);
    ASSERT_TRUE(controller()->rs.reading());

    // The end of the rows read so far, on screen and painted.
    g->setTopRow(shown);
    EXPECT_GT(g->TopRow(), 1000);
    EXPECT_EQ(g->textMatrix(shown, 2), QStringLiteral("员工%1").arg(shown));
    EXPECT_EQ(g->textMatrix(shown, 3), QString::number(3000 + shown));
    const QRect cell = g->cellRect(shown, 2);
    ASSERT_FALSE(cell.isEmpty()) << "the last row read so far is not on screen";
    const QImage picture = g->viewport()->grab(cell).toImage();
    bool ink = false;
    // One dark pixel is enough to show that text was drawn, whatever the font.
    for (int y = 0; y < picture.height() && !ink; ++y)
        for (int x = 0; x < picture.width() && !ink; ++x)
            ink = qGray(picture.pixel(x, y)) < 100;
    EXPECT_TRUE(ink) << "the cell of a row read so far is painted empty";
    EXPECT_TRUE(controller()->rs.reading());
    EXPECT_TRUE(calls.empty());

    // Choosing a row this far down needs the whole table, so the call ends the hold and returns
    // with all 3000 rows in the grid.
    g->activateRow(shown);
    EXPECT_FALSE(controller()->rs.reading());
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("员工%1").arg(shown));
    EXPECT_EQ(text("txtFdx"), QString::number(3000 + shown));
    EXPECT_EQ(g->Rows(), Rows + 1);
    EXPECT_EQ(g->textMatrix(Rows, 2), QStringLiteral("员工%1").arg(Rows));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    EXPECT_TRUE(calls.empty());
}

TEST_F(SalaryFirstRows, TheFirstRowsServeWhileTheRestIsReadAndThenTheGridShowsThemAll)
{
    open();
    ASSERT_TRUE(calls.empty());
    EXPECT_TRUE(controller()->rs.reading());
    const int first = grid()->Rows() - 1;
    EXPECT_GT(first, 20);
    EXPECT_LT(first, Rows);
    // Row 5 lies among the first rows, so it is shown at once and the read goes on undisturbed.
    grid()->activateRow(5);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("员工5"));
    EXPECT_EQ(text("txtFdx"), QStringLiteral("3005"));
    EXPECT_TRUE(controller()->rs.reading());

    db::detail::BackgroundRead::holdAfterFirstRows(false);
    QTRY_COMPARE(grid()->Rows(), Rows + 1);
    EXPECT_FALSE(controller()->rs.reading());
    EXPECT_EQ(grid()->textMatrix(Rows, 2), QStringLiteral("员工%1").arg(Rows));
    // The rows that arrived later were appended without moving the operator's current row.
    EXPECT_EQ(grid()->Row(), 5);
    EXPECT_EQ(text("txtVcxm"), QStringLiteral("员工5"));
    EXPECT_TRUE(calls.empty());
}

// What needs every row waits for the read and acts on all of them.
struct WholeAction {
    const char *name;
    // The cases are built outside any test, so the action gets the running fixture as its
    // argument; the using declarations in SalaryFirstRows make the helpers reachable from there.
    std::function<void(SalaryFirstRows &)> act;
    int rows;              // in the grid after it
    const char *shownName; // in the name box after it
};

void PrintTo(const WholeAction &c, std::ostream *os) { *os << c.name; }

class SalaryWholeAction : public SalaryFirstRows, public ::testing::WithParamInterface<WholeAction> {};

TEST_P(SalaryWholeAction, WaitsForTheReadAndActsOnEveryRow)
{
    const WholeAction &c = GetParam();
    open();
    ASSERT_TRUE(controller()->rs.reading());
    c.act(*this);
    // The delete asks its question, the other actions raise nothing; any other message would be an
    // error told to the operator.
    EXPECT_TRUE(calls.size() <= 1 && (calls.empty() || calls[0].title == QStringLiteral("Delete Record")))
        << calls.size();
    EXPECT_FALSE(controller()->rs.reading());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    EXPECT_EQ(grid()->Rows(), c.rows + 1);
    EXPECT_EQ(text("txtVcxm"), QString::fromUtf8(c.shownName));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz")).toInt(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Salary, SalaryWholeAction, ::testing::Values(
    WholeAction{"ctrl_end",
                [](SalaryFirstRows &t) {
                    t.grid()->setFocus();
                    QTest::keyClick(t.grid(), Qt::Key_End, Qt::ControlModifier);
                    // Moving the grid's current row by keyboard does not load it into the boxes,
                    // so the name box still shows 员工1 although row 3000 is current.
                    EXPECT_EQ(t.grid()->Row(), 3000);
                },
                3000, "员工1"},
    // The save shows the last row of all, not of the first rows.
    WholeAction{"save_new_row",
                [](SalaryFirstRows &t) {
                    t.click("cmdAdd");
                    t.typeExample(QStringLiteral("新人"));
                    t.click("cmdSave");
                },
                3001, "新人"},
    // A row past the first ones goes, and the grid counts all the others.
    WholeAction{"delete_a_row_not_yet_shown",
                [](SalaryFirstRows &t) {
                    // This name is not among the first rows. The delete goes by the name in the
                    // box, leaves 2999 rows, and shows the first row again.
                    t.type("txtVcxm", QStringLiteral("员工2999"));
                    t.click("cmdDelete");
                },
                2999, "员工1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SalaryFirstRows, AFailedReadOfTheRestIsToldAndTheFirstRowsStay)
{
    // The table's last page damaged in the file: the first rows read, the rest cannot.
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(env.databasePath().toUtf8().constData(), &raw), SQLITE_OK);
        // Moves everything from the write-ahead log into the main file. Otherwise pages could
        // still be read from the log, and the damage done below would have no effect.
        sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    QFile file(env.databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    ASSERT_EQ(file.size() % pageSize, 0);
    ASSERT_TRUE(file.seek(file.size() - pageSize));
    file.write(QByteArray(int(pageSize), '\x5a'));
    file.close();

    // Without this the reader would stay held after its first rows and not reach the damaged page.
    db::detail::BackgroundRead::holdAfterFirstRows(false);
    open();
    ASSERT_GT(grid()->Rows(), 20);
    QTRY_COMPARE(calls.size(), size_t(1));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(calls[0].text.isEmpty());
    EXPECT_FALSE(controller()->rs.reading());
    EXPECT_LT(grid()->Rows(), Rows + 1);
    // Gives a second message time to appear before the count is checked again.
    QTest::qWait(20);
    EXPECT_EQ(calls.size(), 1u) << "told more than once";
}

// Two windows of one program share the file's handle: a save in the other
// window reaches this one's next requery as the rows it changed, never as a
// whole new read (which would reset the grid and lose the operator's place).
TEST_F(SalaryWindowTest, ASaveInAnotherWindowIsFollowedNotReadWhole)
{
    for (int i = 1; i <= 30; ++i)
        insertExample(QStringLiteral("员工%1").arg(i));
    open();
    auto other = testsupport::showWindow<frmYggz>();
    auto *otherGrid = other->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    otherGrid->activateRow(10);
    other->findChild<QLineEdit *>(QStringLiteral("txtFdx"))->setText(QStringLiteral("4444"));
    QTest::mouseClick(other->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    ASSERT_TRUE(calls.empty());

    // Done before the spy starts, so that only what the save does is counted.
    grid()->activateRow(20);
    QSignalSpy resets(grid()->model(), &QAbstractItemModel::modelReset);
    type("txtFbt", QStringLiteral("555"));
    click("cmdSave");
    ASSERT_TRUE(calls.empty());
    EXPECT_EQ(resets.count(), 0) << "the other window's save made this one read the table whole";
    // Column 3 is the base pay saved by the other window, column 4 the allowance saved by this
    // one. One requery has to bring in both, and row 20 stays current.
    EXPECT_EQ(grid()->textMatrix(10, 3), QStringLiteral("4444"));
    EXPECT_EQ(grid()->textMatrix(20, 4), QStringLiteral("555"));
    EXPECT_EQ(grid()->Row(), 20);
}
