/*
 * Tests the employee window from the outside: they type into controls, press buttons and click
 * grid rows, then compare the stored rows, the controls and the recorded message boxes with what
 * is expected. Most run on the database file and on the server; the write lock test needs the file
 * and the lost connection test a server of its own. Many tests insert a second employee, because a
 * save leaves the table's last row on show: what was saved for 001 must then be looked up in the
 * table or brought back with a click in the grid.
 */
#include "EmployeeFixture.h"
#include "FlexGrid.h"
#include "TwoOperators.h"
#include "WriteLock.h"
#include "clsYgjbxx.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using testsupport::expectOnlyMessage;

const QString LostConnection = QStringLiteral("与数据库服务器的连接已断开，请稍后再试");

namespace {

// What the operator types for a new employee, control by control, and the
// column it lands in (remark and photo aside).
struct Entry {
    const char *control;
    const char *column;
    const char *text;
};
// The double blank inside the name and the blanks around 无 show that text is stored as typed,
// without trimming. Dates are written as yyyy-MM-dd, the form in which asText returns them.
const Entry NewEmployee[] = {
    {"txtCbh", "cbh", "007"},          {"txtVcxm", "vcxm", "陈  静"},
    {"cboCxb", "cxb", "女"},            {"dtDcsrq", "dcsrq", "1985-11-30"},
    {"cboVcszbm", "vcszbm", "销售部"},  {"cboVcjg", "vcjg", "浙江"},
    {"cboVcxl", "vcxl", "硕士"},        {"txtVczy", "vczy", "市场营销"},
    {"dtDcjgzsj", "dcjgzsj", "2008-07-01"}, {"dtDjrdwsj", "djrdwsj", "2010-03-15"},
    {"dtDqxsj", "dqxsj", "2010-04-01"}, {"dtDdrbmsj", "ddrbmsj", "2012-09-01"},
    {"cboVczc", "vczc", "经济师"},      {"dtDrdsj", "drdsj", "2006-06-01"},
    {"txtCdh", "cdh", "A-0007"},        {"txtVcysf", "vcysf", "学生"},
    {"txtVcyzw", "vcyzw", " 无 "},      {"txtVcygzdw", "vcygzdw", "杭州某公司"},
};

class EmployeeWindow : public EmployeeFixture {
protected:
    // Fills every field but the photo and saves nothing. It also overwrites the number with 007,
    // so a test that means another employee has to type the number again afterwards.
    void typeNewEmployee()
    {
        for (const Entry &e : NewEmployee)
            form.type(QLatin1String(e.control), QString::fromUtf8(e.text));
        form.type(QStringLiteral("txtVcbz"), QStringLiteral("第一行\n第二行"));
    }
    // The value of a row's column as the window would show it.
    static QString asText(const QVariant &v)
    {
        // A stored date becomes text in the form the tables here use, so 1985-11-30 compares equal
        // to what was typed. A Null gives an empty string.
        return v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
    }
};

// On the file and on the server alike.
using EmployeeWindowTest = OnEngine<EmployeeWindow>;
PERLONA_ON_BOTH_ENGINES(EmployeeWindowTest);
// A write lock is a thing of the file.
using EmployeeWindowOnFile = EmployeeWindow;

// The window builds with its controller: the frame has found every control it names.
TEST_P(EmployeeWindowTest, AnEmptyTableOpensWithTheStartingDatesAndTheFocusInTheNumber)
{
    open();
    EXPECT_EQ(controller()->Form(), window.get());
    // calls collects the message boxes, so an empty list means that the window opened without
    // reporting anything.
    EXPECT_TRUE(calls.empty());
    for (const char *picker : {"dtDcsrq", "dtDcjgzsj", "dtDqxsj", "dtDjrdwsj", "dtDdrbmsj", "dtDrdsj"}) {
        // With no employee to show, the pickers hold a fixed date. This differs from an employee
        // whose date is Null, for whom they show 未填.
        EXPECT_EQ(form.text(QLatin1String(picker)), QStringLiteral("2005-03-20")) << picker;
        EXPECT_TRUE(form.get<QDateEdit>(QLatin1String(picker))->calendarPopup()) << picker;
    }
    for (QComboBox *box : window->findChildren<QComboBox *>()) {
        EXPECT_TRUE(box->isEditable()) << box->objectName().toStdString();
        EXPECT_EQ(box->currentText(), QString()) << box->objectName().toStdString();
    }
    EXPECT_EQ(form.get<QComboBox>(QStringLiteral("cboVcjg"))->count(), 31);
    EXPECT_EQ(form.get<QComboBox>(QStringLiteral("cboVczc"))->count(), 11);
    EXPECT_EQ(QApplication::focusWidget(), form.get(QStringLiteral("txtCbh")));
    EXPECT_TRUE(form.get<QLabel>(QStringLiteral("Image1"))->pixmap().isNull());
}

TEST_P(EmployeeWindowTest, TheWindowHasAFixedSizeAndNoMinimiseOrMaximise)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("员工基本信息"));
    // What 8040 x 7335 twips leave inside a caption bar and fixed single borders.
    EXPECT_EQ(window->size(), QSize(530, 464));
    // Equal minimum and maximum sizes are what keeps the operator from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Every control lies inside the client area, the grid's scroll bar too.
    for (QWidget *w : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(window->rect().contains(w->geometry())) << w->objectName().toStdString();
}

TEST_P(EmployeeWindowTest, TheTabKeyFollowsTheFormsOrder)
{
    open();
    const QStringList order{"txtCbh", "txtVcxm", "txtCdh", "txtVcysf", "txtVcyzw", "txtVczy", "txtVcygzdw",
                            "cboCxb", "cboVcxl", "cboVcszbm", "cboVcjg", "cboVczc", "dtDcsrq", "dtDcjgzsj",
                            "dtDqxsj", "dtDjrdwsj", "dtDrdsj", "txtVcbz", "cmdAdd", "cmdDelete", "cmdModify",
                            "cmdSave", "cmdCancel", "cmdExit", "dtDdrbmsj", "MSHF", "txtCbh"};
    // Climbs from the focused widget to the nearest one with a name of the form's own. Names
    // beginning with qt_ belong to Qt's inner widgets, such as the line edit in a date picker;
    // from there the loop goes on up to, say, dtDcsrq.
    const auto focused = [] {
        // An editable box or a date picker has the focus through its own editor.
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                return w->objectName();
        return QString();
    };
    // The first entry is where open() leaves the focus. The 26 presses of Tab after it must pass
    // through every stop and come round to txtCbh again, which is why that name stands at both
    // ends of the list.
    QStringList visited{focused()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focused();
    }
    EXPECT_EQ(visited, order);
}

TEST_P(EmployeeWindowTest, TheGridShowsEveryEmployeeUnderTwentyHeaders)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    const QStringList headers{"员工编号", "员工姓名", "性别", "出生日期", "所在布门", "籍贯", "学历", "专业",
                              "参加工作时间", "进入单位时间", "起薪时间", "调入部门时间", "职称", "入党时间",
                              "档号", "原身份", "原职务", "原工作单位", "照片", "备注"};
    QStringList shown;
    // Column 0 is hidden with a width of 0, so the table's columns start at 1. A column's place in
    // the grid is one more than its index in Columns: vcxm has index 1 and is read from grid
    // column 2 below.
    for (int c = 1; c < grid->Cols(); ++c)
        shown << grid->textMatrix(0, c);
    EXPECT_EQ(shown, headers);
    // One header row and two employees.
    EXPECT_EQ(grid->Rows(), 3);
    EXPECT_EQ(grid->colWidth(0), 0);
    EXPECT_EQ(grid->textMatrix(2, 2), QStringLiteral("李梅"));
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QStringLiteral("001"));
    EXPECT_EQ(form.text(QStringLiteral("dtDcsrq")), QStringLiteral("1970-05-02"));
    EXPECT_EQ(form.text(QStringLiteral("txtVcbz")), QStringLiteral("备注 001"));
}

TEST_P(EmployeeWindowTest, AddAlongTheFormAndSaveInsertsNineteenColumnsWithoutAPhoto)
{
    // This employee has a photo, so the picture seen after Add cannot simply be an empty one left
    // as it was.
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), picture("PNG", Qt::blue));
    // The blank picture must lie in the program folder of the test environment for Add to show it.
    // The next test leaves this step out.
    QFile::copy(testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/clear.bmp"),
                env.programFolder() + QStringLiteral("/clear.bmp"));
    open();
    form.click(QStringLiteral("cmdAdd"));
    // flag tells the two modes apart: -1 while a new employee is being entered, 0 while an
    // existing one is being edited.
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdDelete")));
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdModify")));
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QString());
    EXPECT_EQ(form.text(QStringLiteral("cboVcjg")), QString());
    // Add empties the text of the box but must keep its list of choices.
    EXPECT_EQ(form.get<QComboBox>(QStringLiteral("cboVcjg"))->count(), 31);
    EXPECT_EQ(form.text(QStringLiteral("txtVcbz")), QString());
    // The blank photo drawn at build time, stretched over the picture.
    const QImage blank = shownPhoto();
    ASSERT_EQ(blank.size(), QSize(81, 81));
    EXPECT_TRUE(near(blank.pixelColor(3, 3), QColor(236, 237, 238)));

    typeNewEmployee();
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(controller()->flag, 0);
    const QVariantList saved = row(QStringLiteral("007"));
    // row() returns an empty list when nothing was stored, so the size is checked before the
    // values are indexed.
    ASSERT_EQ(saved.size(), Columns.size());
    for (const Entry &e : NewEmployee)
        EXPECT_EQ(asText(saved[Columns.indexOf(QLatin1String(e.column))]), QString::fromUtf8(e.text)) << e.column;
    // The blank picture was only on display: without a photo chosen by the operator the column
    // stays Null.
    EXPECT_FALSE(saved[18].isValid());
    EXPECT_EQ(saved[19], QStringLiteral("第一行\n第二行"));
    // The last row is shown: the new employee, who has no photo.
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("陈  静"));
    EXPECT_TRUE(shownPhoto().isNull());
    // Delete stays disabled after the save although flag is 0 again. Cancel is what enables it in
    // a later test.
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdDelete")));
}

TEST_P(EmployeeWindowTest, WithoutTheBlankPhotoAddShowsNoPictureAndStillClears)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), picture("PNG", Qt::blue));
    open();
    // Without a picture to begin with, the check after Add would prove nothing.
    ASSERT_FALSE(shownPhoto().isNull());
    form.click(QStringLiteral("cmdAdd"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_TRUE(shownPhoto().isNull());
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QString());
}

// The six date pickers: what the operator sets lands in the row, a picker
// left without a date stores Null, and no date comes from another employee.
struct PickerCase {
    const char *name;
    int shownRow;   // grid row shown first: 1 the employee with dates, 2 the one without
    bool add;       // 添加 (else the shown row is saved again)
    std::vector<std::pair<const char *, const char *>> set; // picker, date the operator sets
    // GoogleTest finds this function through the argument's type and prints the case's name
    // instead of its raw bytes.
    friend void PrintTo(const PickerCase &c, std::ostream *os) { *os << c.name; }
};

// This array and the next run in parallel: the picker at an index shows the column at the same
// index. A change in one needs the same change in the other.
const char *const Pickers[] = {"dtDcsrq", "dtDcjgzsj", "dtDqxsj", "dtDjrdwsj", "dtDdrbmsj", "dtDrdsj"};
const char *const DateColumns[] = {"dcsrq", "dcjgzsj", "dqxsj", "djrdwsj", "ddrbmsj", "drdsj"};

using EmployeePickers = OnEngineWith<EmployeeWindow, PickerCase>;

TEST_P(EmployeePickers, StoreTheDatesSetAndNullForThoseLeftWithoutADate)
{
    const PickerCase &c = testCase();
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    // insertEmployee gives everyone dates, so those of 002 have to be taken away afterwards, and
    // before the window loads.
    exec(QStringLiteral("update tbygjbxx set dcsrq=null, dcjgzsj=null, dqxsj=null, djrdwsj=null, ddrbmsj=null, "
                        "drdsj=null where cbh='002'"));
    // Taken before the window opens, as the measure for dates that a save must leave alone.
    const QVariantList withDates = row(QStringLiteral("001"));
    open();
    clickGridRow(c.shownRow);
    for (int i = 0; i < 6; ++i) {
        const QString shown = form.text(QLatin1String(Pickers[i]));
        if (c.shownRow == 2)
            EXPECT_EQ(shown, QStringLiteral("未填")) << Pickers[i];
        else
            EXPECT_EQ(shown, asText(withDates[Columns.indexOf(QLatin1String(DateColumns[i]))])) << Pickers[i];
    }
    // The number of the employee that the save is about: the one shown, or 003 when the case adds
    // one.
    QString key = c.shownRow == 1 ? QStringLiteral("001") : QStringLiteral("002");
    if (c.add) {
        form.click(QStringLiteral("cmdAdd"));
        // Add must clear the pickers, whoever was on show before. Otherwise the new employee would
        // inherit the dates of the one shown.
        for (const char *picker : Pickers)
            EXPECT_EQ(form.text(QLatin1String(picker)), QStringLiteral("未填")) << picker;
        key = QStringLiteral("003");
        form.type(QStringLiteral("txtCbh"), key);
        form.type(QStringLiteral("txtVcxm"), QStringLiteral("赵新"));
    } else {
        // This edit proves that the save reached the row. Without it, unchanged dates could just
        // as well come from a save that did nothing.
        form.type(QStringLiteral("txtVczy"), QStringLiteral("统计"));
    }
    for (const auto &[picker, date] : c.set)
        form.type(QLatin1String(picker), QLatin1String(date));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());

    const QVariantList saved = row(key);
    ASSERT_EQ(saved.size(), Columns.size());
    EXPECT_EQ(saved[Columns.indexOf("vczy")], c.add ? QString() : QStringLiteral("统计"));
    for (int i = 0; i < 6; ++i) {
        const QVariant value = saved[Columns.indexOf(QLatin1String(DateColumns[i]))];
        // Three outcomes are possible for a column: the date the case set, the old date when 001
        // is saved again, or Null. In addAfterAnEmployeeWithDatesSetTwo, dcsrq must be 1991-02-03
        // and drdsj 2015-07-01 while the other four are Null, although 001 was on show with all
        // six. qstrcmp compares the names by content, as equal literals need not share an address.
        const auto set = std::find_if(c.set.begin(), c.set.end(),
                                      [&](const auto &s) { return qstrcmp(s.first, Pickers[i]) == 0; });
        if (set != c.set.end())
            EXPECT_EQ(asText(value), QLatin1String(set->second)) << DateColumns[i];
        else if (!c.add && c.shownRow == 1)
            EXPECT_EQ(value, withDates[Columns.indexOf(QLatin1String(DateColumns[i]))]) << DateColumns[i];
        else
            EXPECT_TRUE(value.isNull()) << DateColumns[i] << " holds " << asText(value).toStdString();
    }
    // The save shows the table's last row: the one saved, but for 001.
    for (int i = 0; i < 6 && key != QLatin1String("001"); ++i) {
        const QVariant value = saved[Columns.indexOf(QLatin1String(DateColumns[i]))];
        EXPECT_EQ(form.text(QLatin1String(Pickers[i])), value.isNull() ? QStringLiteral("未填") : asText(value))
            << Pickers[i];
    }
}

// The cases cross adding and saving again with an employee who has dates and one who has none, and
// vary how many pickers are set: none, one, two or all six.
PERLONA_CASES_ON_BOTH_ENGINES(
    Dates, EmployeePickers,
    ::testing::Values(PickerCase{"addAfterAnEmployeeWithDatesSetNone", 1, true, {}},
    PickerCase{"addAfterAnEmployeeWithDatesSetTwo", 1, true, {{"dtDcsrq", "1991-02-03"}, {"dtDrdsj", "2015-07-01"}}},
    PickerCase{"addAfterAnEmployeeWithoutDatesSetAll",
               2,
               true,
               {{"dtDcsrq", "1991-02-03"}, {"dtDcjgzsj", "2013-07-01"}, {"dtDqxsj", "2013-07-15"},
                {"dtDjrdwsj", "2014-01-02"}, {"dtDdrbmsj", "2016-03-01"}, {"dtDrdsj", "2015-07-01"}}},
    PickerCase{"saveAnEmployeeWithoutDatesKeepsThemNull", 2, false, {}},
    PickerCase{"saveAnEmployeeWithoutDatesSetOne", 2, false, {{"dtDqxsj", "2001-09-01"}}},
    PickerCase{"saveAnEmployeeWithDatesKeepsThem", 1, false, {}}));

TEST_P(EmployeeWindowTest, DeleteInADatePickerTakesItsDateAway)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    open();
    auto *picker = form.get<QDateEdit>(QStringLiteral("dtDrdsj"));
    picker->setFocus();
    // Delete empties the whole picker and not just one section of the date. 未填 then stands for a
    // missing date and is stored as Null.
    QTest::keyClick(picker, Qt::Key_Delete);
    EXPECT_EQ(form.text(QStringLiteral("dtDrdsj")), QStringLiteral("未填"));
    EXPECT_EQ(picker->text(), QStringLiteral("未填"));
    form.click(QStringLiteral("cmdSave"));
    const QVariantList saved = row(QStringLiteral("001"));
    ASSERT_EQ(saved.size(), Columns.size());
    EXPECT_TRUE(saved[Columns.indexOf("drdsj")].isNull());
    // Only the cleared picker loses its date; the birthday is saved as it was.
    EXPECT_EQ(saved[Columns.indexOf("dcsrq")].toDate(), birthday());
    // An arrow key into a picker without a date starts from today.
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(picker->date(), QDate::currentDate());
}

TEST_P(EmployeeWindowTest, AnUpdateChangesEighteenColumnsOfTheRowWithThatNumber)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), picture("PNG", Qt::blue));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    // Kept to show that an update of 001 leaves the other employee alone.
    const QVariantList other = row(QStringLiteral("002"));
    typeNewEmployee();
    // typeNewEmployee has put 007 into the number. The update finds its row by the number in this
    // box, so 001 is typed back before the save.
    form.type(QStringLiteral("txtCbh"), QStringLiteral("001"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    const QVariantList updated = row(QStringLiteral("001"));
    ASSERT_EQ(updated.size(), Columns.size());
    for (const Entry &e : NewEmployee) {
        // The number is the key of the update and stays 001, so the 007 in the table does not
        // apply. The other 17 entries and the remark make up the eighteen columns.
        if (QLatin1String(e.column) != QLatin1String("cbh")) {
            EXPECT_EQ(asText(updated[Columns.indexOf(QLatin1String(e.column))]), QString::fromUtf8(e.text)) << e.column;
        }
    }
    // The photo is not among the updated columns and must survive the save byte for byte.
    EXPECT_EQ(updated[18].toByteArray(), picture("PNG", Qt::blue));
    EXPECT_EQ(row(QStringLiteral("002")), other);
    // 002 is the last row of the table, so it is on show after the save although 001 was changed.
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QStringLiteral("002"));
}

struct EditedNumber {
    const char *name;
    const char *typed;
    friend void PrintTo(const EditedNumber &c, std::ostream *os) { *os << c.name; }
};

class EmployeeEditedNumber : public OnEngineWith<EmployeeWindow, EditedNumber> {};

// The key is the number exactly as typed: no other row is changed, nothing
// is reported, and the table's last row is shown.
TEST_P(EmployeeEditedNumber, ChangesNoRowAndSaysNothing)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    // Every value of both employees, so that a change in any column of either would be noticed.
    const QVariantList before = table();
    form.type(QStringLiteral("txtCbh"), QString::fromUtf8(testCase().typed));
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("改名"));
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(table(), before);
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QStringLiteral("002"));
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("李梅"));
}

// One number belongs to nobody; the others are 001 with a blank before it, a blank after it or a
// full-width space. If the key were trimmed, these three would change employee 001.
PERLONA_CASES_ON_BOTH_ENGINES(Key, EmployeeEditedNumber,
                              ::testing::Values(EditedNumber{"UnknownNumber", "999"},
                                                EditedNumber{"TrailingBlank", "001 "},
                                                EditedNumber{"LeadingBlank", " 001"},
                                                EditedNumber{"FullWidthSpace", "001\u3000"}));

TEST_P(EmployeeWindowTest, ADuplicateNumberIsRefusedAndNothingIsStored)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    open();
    const QVariantList before = table();
    form.click(QStringLiteral("cmdAdd"));
    typeNewEmployee();
    form.type(QStringLiteral("txtCbh"), QStringLiteral("001"));
    form.click(QStringLiteral("cmdSave"));
    // Text, title and icon are compared exactly as the window shows them, and no other message may
    // appear.
    expectOnlyMessage(calls, QStringLiteral("部门名称重复,请重新输入!"), QStringLiteral("Error message"),
                      forms::Icon::Information);
    EXPECT_EQ(table(), before);
    // The window stays in the mode for a new employee and keeps what was typed, so the operator
    // only has to correct the number.
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("陈  静"));
}

TEST_F(EmployeeWindowOnFile, ADatabaseThatCannotBeWrittenSaysWhy)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    open();
    const QVariantList before = table();
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("改名"));
    {
        // The lock lives only as long as this block, so it covers the save and is released before
        // the table is read again.
        testsupport::WriteLock lock(env.databasePath());
        form.click(QStringLiteral("cmdSave"));
    }
    ASSERT_EQ(calls.size(), 1u);
    // The title carries the error number as text, and the message box itself must say something.
    EXPECT_EQ(calls[0].title, QString::number(db::Err::Fail));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(calls[0].text.isEmpty());
    EXPECT_EQ(table(), before);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("改名"));
}

// Two operators, each in an employee window of their own on one database.
TEST_P(EmployeeWindowTest, TheSecondOperatorsSaveOfTheSameEmployeeIsRefusedAndNothingIsLost)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    const QVariantList untouched = row(QStringLiteral("002"));
    // The second window opens before either of them saves, so both start from the same state of
    // employee 001.
    testsupport::SecondOperator<tbYgjbxx> other;
    const testsupport::FormDriver &otherForm = other.form;
    ASSERT_EQ(otherForm.text(QStringLiteral("txtCbh")), QStringLiteral("001"));

    // The first window saves 处长, then the second tries 副处长 over a row that has changed since it
    // was read. The checks below expect 处长 in the table and also in the second window.
    testsupport::saveTheSameRowInTurn(form, otherForm, QStringLiteral("txtVcyzw"), QStringLiteral("处长"), QStringLiteral("副处长"), calls);
    EXPECT_EQ(row(QStringLiteral("001")).value(Columns.indexOf("vcyzw")), QVariant(QStringLiteral("处长")));
    EXPECT_EQ(row(QStringLiteral("002")), untouched);
    EXPECT_EQ(otherForm.text(QStringLiteral("txtCbh")), QStringLiteral("001"));
    EXPECT_EQ(otherForm.text(QStringLiteral("txtVcyzw")), QStringLiteral("处长")) << "the row as it is now";

    // Saved again over what is now shown, the change goes through.
    calls.clear();
    // The second window now starts from the current row, so the same entry no longer conflicts
    // with anything.
    otherForm.typeAndSave(QStringLiteral("txtVcyzw"), QStringLiteral("副处长"));
    // The text after << is evaluated only when the check fails, that is when calls has an entry,
    // so front() is never taken from an empty list.
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(row(QStringLiteral("001")).value(Columns.indexOf("vcyzw")), QVariant(QStringLiteral("副处长")));
}

// A server of the test's own goes away while the window is open.
class EmployeeWindowServerLoss : public EmployeeWindow {
protected:
    // Replaces the inherited set-up, so that pausing the server disturbs no test but this one.
    void SetUp() override { setUpOnOwnServer(); }
};

TEST_F(EmployeeWindowServerLoss, ASaveWhileTheServerIsAwaySaysSoAndTheNextOneAfterItIsBackIsKept)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"), picture("PNG", Qt::blue));
    open();
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("改名"));
    // The server is paused after the window has loaded and the name is typed, so the save is what
    // meets the lost connection.
    ownServer->pause();
    form.click(QStringLiteral("cmdSave"));
    expectOnlyMessage(calls, LostConnection, QString::number(db::Err::Fail), forms::Icon::Critical);
    EXPECT_EQ(form.text(QStringLiteral("txtVcxm")), QStringLiteral("改名")) << "what was typed stays for the next try";

    ownServer->resume();
    // The message from the failed save is still recorded and would spoil the next check.
    calls.clear();
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(row(QStringLiteral("001")).value(1), QVariant(QStringLiteral("改名")));
    // Neither the failed save nor the repeated one may touch the photo.
    EXPECT_EQ(photo(QStringLiteral("001")).toByteArray(), picture("PNG", Qt::blue));
}

TEST_P(EmployeeWindowTest, AMultiLineRemarkComesBackWithItsLineBreaks)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    // Blanks at both ends, an empty line and a tab would each reveal trimming or a change of line
    // breaks.
    const QString remark = QStringLiteral("  第一行\n\n第二行\t制表\n末行  ");
    form.type(QStringLiteral("txtVcbz"), remark);
    form.click(QStringLiteral("cmdSave"));
    EXPECT_EQ(row(QStringLiteral("001")).value(19), remark);
    // After the save 002 is on show. The click loads 001 from the table again, so the text
    // compared is the stored one and not what was left in the box.
    clickGridRow(1);
    EXPECT_EQ(form.text(QStringLiteral("txtVcbz")), remark);
}

TEST_P(EmployeeWindowTest, FreeTextInTheComboBoxesIsStoredAndShownAsTyped)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    // None of these values has to be a choice in its list. 未填 marks a missing date in the pickers,
    // but in a combo box it is ordinary text, and the blank after 财务部 must be kept.
    const Entry typed[] = {{"cboCxb", "cxb", "未填"},
                           {"cboVcszbm", "vcszbm", "财务部 "},
                           {"cboVcjg", "vcjg", "香港"},
                           {"cboVcxl", "vcxl", "博士后"},
                           {"cboVczc", "vczc", "高级工程师"}};
    for (const Entry &e : typed)
        form.type(QLatin1String(e.control), QString::fromUtf8(e.text));
    form.click(QStringLiteral("cmdSave"));
    // Brings 001 back on show, since the save has moved on to 002.
    clickGridRow(1);
    const QVariantList saved = row(QStringLiteral("001"));
    for (const Entry &e : typed) {
        EXPECT_EQ(saved[Columns.indexOf(QLatin1String(e.column))], QString::fromUtf8(e.text)) << e.column;
        EXPECT_EQ(form.text(QLatin1String(e.control)), QString::fromUtf8(e.text)) << e.control;
    }
}

TEST_P(EmployeeWindowTest, ModifyDoesNothing)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    open();
    // Add comes first because it sets flag to -1 and disables two buttons. If Modify did anything
    // to the mode, it would show here.
    form.click(QStringLiteral("cmdAdd"));
    form.click(QStringLiteral("cmdModify"));
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_TRUE(form.enabled(QStringLiteral("cmdAdd")));
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdDelete")));
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdModify")));
    EXPECT_TRUE(calls.empty());
}

TEST_P(EmployeeWindowTest, CancelAndDeletePutTheWindowInModifyMode)
{
    insertEmployee(QStringLiteral("001"), QStringLiteral("王建国"));
    insertEmployee(QStringLiteral("002"), QStringLiteral("李梅"));
    open();
    form.click(QStringLiteral("cmdAdd"));
    form.click(QStringLiteral("cmdCancel"));
    EXPECT_EQ(controller()->flag, 0);
    // Cancel drops the new entry and returns to the first employee, while a save ends on the last.
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QStringLiteral("001"));
    EXPECT_TRUE(form.enabled(QStringLiteral("cmdDelete")));
    EXPECT_TRUE(form.enabled(QStringLiteral("cmdModify")));

    form.click(QStringLiteral("cmdAdd"));
    form.type(QStringLiteral("txtCbh"), QStringLiteral("002"));
    // Add has disabled this button. The test enables it by hand to reach the delete while a new
    // employee is being entered.
    form.get<QPushButton>(QStringLiteral("cmdDelete"))->setEnabled(true);
    form.click(QStringLiteral("cmdDelete"));
    // The only message is the question before the delete. The row is gone afterwards, so the
    // question was answered with consent.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Do you Really Delete this record?"));
    EXPECT_EQ(controller()->flag, 0);
    // 002 was deleted because its number stood in the box, although the window had last shown 001.
    // With flag back at 0, the remaining employee is on show.
    EXPECT_EQ(column(QStringLiteral("select cbh from tbygjbxx")), QVariantList{QStringLiteral("001")});
    EXPECT_EQ(form.text(QStringLiteral("txtCbh")), QStringLiteral("001"));
}

} // namespace
