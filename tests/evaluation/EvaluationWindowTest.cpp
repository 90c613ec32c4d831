// The work evaluation window as its operator sees it: free texts stored and
// shown as typed, the save by the name in the box, and its layout.
#include "FlexGrid.h"
#include "FormDriver.h"
#include "PersonnelFixture.h"
#include "TwoOperators.h"
#include "WriteLock.h"
#include "clsYggzpj.h"
#include "frmYggzpj.h"
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// The six entry controls in table order.
const QStringList Controls{QStringLiteral("txtVcxm"), QStringLiteral("cboVcssbm"), QStringLiteral("txtVcgzyj"),
                           QStringLiteral("txtVcgztd"), QStringLiteral("txtVcywsp"), QStringLiteral("txtVcbz")};
// In the order of Controls. Column 0 of the grid is hidden, so caption c belongs to grid column c
// + 1.
const QStringList Captions{QStringLiteral("员工姓名"), QStringLiteral("所属部门"), QStringLiteral("工作业绩"),
                           QStringLiteral("工作态度"), QStringLiteral("业务水平"), QStringLiteral("备注")};
const QString Duplicate = QStringLiteral("姓名重复,请重新输入!");

using Row = QStringList; // vcxm, vcssbm, vcgzyj, vcgztd, vcywsp, vcbz

// The four free texts begin with the same word, which shows whose evaluation a row holds. 张三 with
// 好 gives 张三, 人事部, 好业绩, 好态度, 好水平, 好备注; index 2 is vcgzyj and index 5 is vcbz.
Row evaluation(const QString &name, const QString &words)
{
    return {name, QStringLiteral("人事部"), words + QStringLiteral("业绩"), words + QStringLiteral("态度"),
            words + QStringLiteral("水平"), words + QStringLiteral("备注")};
}

class EvaluationWindow : public PersonnelFixture {
protected:
    void TearDown() override
    {
        // The window goes first, while the database and the rest of the fixture that it works on
        // still exist.
        window.reset();
        PersonnelFixture::TearDown();
    }
    void open()
    {
        window = std::make_unique<frmYggzpj>();
        // The driver has to be given each new window, since the controls of the previous one no
        // longer exist.
        form.setForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void reopen()
    {
        // open() alone would build the new window before the assignment destroyed the old one, so
        // the old one is destroyed here first.
        window.reset();
        open();
    }
    void insert(const Row &row)
    {
        // Writes past the window, so a row must be inserted before open() for the window to show
        // it. Bound values let the texts contain quotes without escaping.
        exec(QStringLiteral("insert into tbyggzpj (vcxm,vcssbm,vcgzyj,vcgztd,vcywsp,vcbz) values (?,?,?,?,?,?)"),
             {row[0], row[1], row[2], row[3], row[4], row[5]});
    }
    void typeRow(const Row &row)
    {
        // Relies on Row and Controls having the same order, and on the row having all six texts.
        for (int i = 0; i < Controls.size(); ++i)
            form.type(Controls[i], row[i]);
    }
    Row shown() const
    {
        // Built in the order of Controls, so the result can be compared directly with a Row,
        // whether typed or stored.
        Row row;
        for (const QString &name : Controls)
            row << form.text(name);
        return row;
    }
    // Every stored row in table order, each as its six texts.
    QList<Row> stored()
    {
        QList<Row> rows;
        const QStringList columns{QStringLiteral("vcxm"), QStringLiteral("vcssbm"), QStringLiteral("vcgzyj"),
                                  QStringLiteral("vcgztd"), QStringLiteral("vcywsp"), QStringLiteral("vcbz")};
        for (const QString &c : columns) {
            // Each column is a query of its own. The common order by rowid is what puts value r of
            // every column into the same row; a write between the queries would mix them up.
            const QVariantList values = column(QStringLiteral("select %1 from tbyggzpj order by rowid").arg(c));
            for (int r = 0; r < values.size(); ++r) {
                // The first column creates the rows and the later ones append to them, so a row
                // ends up with its six texts in column order.
                if (rows.size() <= r)
                    rows.append(Row());
                // A null value becomes an empty string here, so this comparison does not tell null
                // from an empty text.
                rows[r] << values[r].toString();
            }
        }
        return rows;
    }
    forms::FlexGrid *grid() const { return form.get<forms::FlexGrid>(QStringLiteral("MSHF")); }
    // The controller is reached through the window, so a pointer to it must not be kept across
    // reopen().
    clsYggzpj *controller() const { return window->controller(); }
    void click(const char *button) const { form.click(QLatin1String(button)); }
    void clickGridRow(int row) const
    {
        // Row 0 is the header, so row 1 is the first record. The click aims at column 1 because
        // column 0 has no width.
        const QRect cell = grid()->cellRect(row, 1);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    std::unique_ptr<frmYggzpj> window;
    // Works on the window through a plain pointer, so it is usable only between open() and the
    // reset of the window.
    testsupport::FormDriver form;
};

// On the file and on the server alike.
using EvaluationWindowTest = OnEngine<EvaluationWindow>;
PERLONA_ON_BOTH_ENGINES(EvaluationWindowTest);
// A write lock is a thing of the file.
using EvaluationWindowOnFile = EvaluationWindow;

TEST_P(EvaluationWindowTest, AnEmptyTableOpensOnTheInitialTextsAndAddEmptiesThem)
{
    open();
    // With no record to load, the name and the department keep the texts their controls start
    // with.
    EXPECT_EQ(shown(), (Row{"Text1", "Combo1", "", "", "", ""}));
    // The header counts as a row, so 1 means that no record is listed.
    EXPECT_EQ(grid()->Rows(), 1);
    for (int c = 0; c < Captions.size(); ++c)
        EXPECT_EQ(grid()->textMatrix(0, c + 1), Captions[c]);
    EXPECT_EQ(grid()->colWidth(0), 0);
    // Columns 3 to 6 are the four free texts, which get a fixed width; the name in column 1 does
    // not share it.
    for (int c = 3; c <= 6; ++c)
        EXPECT_EQ(grid()->colWidth(c), 3000) << c;
    EXPECT_NE(grid()->colWidth(1), 3000);
    EXPECT_EQ(window->focusWidget(), form.get(QStringLiteral("cmdAdd")));
    EXPECT_EQ(controller()->flag, 0);

    click("cmdAdd");
    EXPECT_EQ(shown(), (Row{"", "", "", "", "", ""}));
    // The list offers its departments even though the text of the box has just been emptied.
    EXPECT_EQ(form.get<QComboBox>(QStringLiteral("cboVcssbm"))->count(), 3);
    EXPECT_EQ(window->focusWidget(), form.get(QStringLiteral("txtVcxm")));
    // The flag decides what a save does: -1 makes it insert a new row, 0 makes it update by name.
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_TRUE(calls.empty());
}

struct TypedCase {
    const char *name;
    Row typed;
};

// GoogleTest finds this function through the namespace of the type, so it has to stay in the same
// namespace as TypedCase.
void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.name; }

class EvaluationTexts : public OnEngineWith<EvaluationWindow, TypedCase> {};

TEST_P(EvaluationTexts, AreStoredAndShownAgainAsTyped)
{
    const Row &typed = testCase().typed;
    // A row that is there already makes the new one second, at index 1 of stored() and in row 2 of
    // the grid.
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    open();
    click("cmdAdd");
    typeRow(typed);
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(controller()->flag, 0);
    ASSERT_EQ(stored().size(), 2);
    EXPECT_EQ(stored()[1], typed);
    EXPECT_EQ(shown(), typed) << "the last row is shown after the save";
    EXPECT_EQ(grid()->textMatrix(2, 1), typed[0]);

    // The boxes still hold what was typed, so only a new window proves that the texts come back
    // from the database.
    reopen();
    EXPECT_EQ(shown()[0], QStringLiteral("张三"));
    // The new window opens on the first row, so the saved one has to be selected.
    clickGridRow(2);
    EXPECT_EQ(shown(), typed);
}

// An apostrophe would end a quoted SQL text and a question mark could be taken for a placeholder
// if the texts were pasted into the statement. The other cases keep line breaks and blanks at the
// start and end of the free texts, where trimming would lose them, and an empty department.
PERLONA_CASES_ON_BOTH_ENGINES(Evaluation, EvaluationTexts, ::testing::Values(
    TypedCase{"apostrophes", {"O'Neil", "销'售部", "it's 'good'", "''", "a'b", "'; drop table tbyggzpj;--"}},
    TypedCase{"punctuation", {"李四", "市场部", "优秀!(第一)", "认真,负责;守时。", "\"精通\" & <熟练>", "备注: 50% ? *"}},
    TypedCase{"line_breaks_in_all_four_boxes",
              {"王五", "销售部", "第一行\n第二行\n第三行", "\n开头空行", "结尾空行\n\n", "甲\n\n乙\n丙"}},
    TypedCase{"blanks_and_tabs_inside_the_texts", {"赵 六", "", "  前后空格  ", "\t缩进", "全角\u3000空格", ""}}));

TEST_P(EvaluationWindowTest, ANameIsStoredWithoutItsSurroundingBlanks)
{
    open();
    click("cmdAdd");
    Row typed = evaluation(QStringLiteral("  孙七 "), QStringLiteral("好"));
    typeRow(typed);
    click("cmdSave");
    // Only the name is trimmed, from two blanks in front and one behind; the other five texts are
    // expected unchanged, in the table and in the boxes.
    typed[0] = QStringLiteral("孙七");
    ASSERT_EQ(stored(), QList<Row>{typed});
    EXPECT_EQ(shown(), typed);
}

TEST_P(EvaluationWindowTest, ASaveOutsideAddModeUpdatesTheRowsOfTheNameInTheBox)
{
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    insert(evaluation(QStringLiteral("李四"), QStringLiteral("中")));
    insert(evaluation(QStringLiteral("王五"), QStringLiteral("差")));
    open();
    clickGridRow(2);
    // The blanks around the name must not keep the save from finding the row, nor reach the table.
    form.type(QStringLiteral("txtVcxm"), QStringLiteral(" 李四  "));
    form.type(QStringLiteral("txtVcgzyj"), QStringLiteral("进步很大\n继续保持"));
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    // The expected row is the stored one with only index 2 replaced, so a save that altered
    // another column would show.
    Row changed = evaluation(QStringLiteral("李四"), QStringLiteral("中"));
    changed[2] = QStringLiteral("进步很大\n继续保持");
    EXPECT_EQ(stored(), (QList<Row>{evaluation(QStringLiteral("张三"), QStringLiteral("好")), changed,
                                    evaluation(QStringLiteral("王五"), QStringLiteral("差"))}));
    // After a save the window moves to the last row, here 王五, and not to the row that was just
    // changed.
    EXPECT_EQ(shown(), evaluation(QStringLiteral("王五"), QStringLiteral("差"))) << "the last row is shown";
    EXPECT_EQ(controller()->flag, 0);
}

// The window shows 张三's evaluation; the operator changes only the name and saves.
struct RenamedCase {
    const char *name;
    QString typedName;
    QList<Row> stored; // the table afterwards, in its order
};

void PrintTo(const RenamedCase &c, std::ostream *os) { *os << c.name; }

class EvaluationRenamed : public OnEngineWith<EvaluationWindow, RenamedCase> {};

TEST_P(EvaluationRenamed, SavesOverTheRowsOfThatNameSilentlyAndShowsTheLastRow)
{
    const RenamedCase &c = testCase();
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    insert(evaluation(QStringLiteral("李四"), QStringLiteral("中")));
    open();
    // The window opened on 张三, so the other five boxes still hold that evaluation and are saved
    // under the name typed here.
    form.type(QStringLiteral("txtVcxm"), c.typedName);
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(shown(), c.stored.last());
}

// The name in the box selects the row to update; it does not rename the row on show. With 李四
// typed, 张三 stays as it was and 李四 goes from 中 to 好 in the four texts. With an unknown name the
// update matches no row, which is no error, and the window still goes to the last row.
PERLONA_CASES_ON_BOTH_ENGINES(Evaluation, EvaluationRenamed, ::testing::Values(
    RenamedCase{"another_employees_name_overwrites_that_evaluation", QStringLiteral("李四"),
                {evaluation(QStringLiteral("张三"), QStringLiteral("好")),
                 evaluation(QStringLiteral("李四"), QStringLiteral("好"))}},
    RenamedCase{"a_name_that_no_row_has_changes_nothing", QStringLiteral("无此人"),
                {evaluation(QStringLiteral("张三"), QStringLiteral("好")),
                 evaluation(QStringLiteral("李四"), QStringLiteral("中"))}}));

TEST_P(EvaluationWindowTest, ASaveOutsideAddModeOnAnEmptyTableChangesAndShowsNothing)
{
    open();
    const Row typed = evaluation(QStringLiteral("张三"), QStringLiteral("好"));
    typeRow(typed);
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(stored().isEmpty());
    // There is no last row to load after this save, so the typed texts stay in the boxes.
    EXPECT_EQ(shown(), typed);
    EXPECT_EQ(grid()->Rows(), 1);
    EXPECT_EQ(controller()->flag, 0);
}

struct ButtonCase {
    const char *name;
    const char *mode; // the button pressed before typing and saving
    // The states expected after the save and before Cancel, which enables all three buttons again.
    bool addEnabled, deleteEnabled, modifyEnabled;
};

void PrintTo(const ButtonCase &c, std::ostream *os) { *os << c.name; }

class EvaluationButtons : public OnEngineWith<EvaluationWindow, ButtonCase> {};

TEST_P(EvaluationButtons, StayAsTheModeLeftThemAfterASaveUntilCancel)
{
    const ButtonCase &c = testCase();
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    open();
    click(c.mode);
    // 李四 is not in the table. After cmdAdd the save inserts that name, after cmdModify it matches
    // no row, and neither raises a message.
    typeRow(evaluation(QStringLiteral("李四"), QStringLiteral("中")));
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(form.enabled(QStringLiteral("cmdAdd")), c.addEnabled);
    EXPECT_EQ(form.enabled(QStringLiteral("cmdDelete")), c.deleteEnabled);
    EXPECT_EQ(form.enabled(QStringLiteral("cmdModify")), c.modifyEnabled);
    click("cmdCancel");
    for (const char *b : {"cmdAdd", "cmdDelete", "cmdModify"})
        EXPECT_TRUE(form.enabled(QLatin1String(b))) << b;
}

// After adding, only Delete is still disabled; after modifying, both Add and Delete are.
PERLONA_CASES_ON_BOTH_ENGINES(Evaluation, EvaluationButtons, ::testing::Values(
    ButtonCase{"after_add", "cmdAdd", true, false, true},
    ButtonCase{"after_modify", "cmdModify", false, false, true}));

TEST_P(EvaluationWindowTest, ARepeatedNameInAddModeSaysSoAndKeepsWhatWasTyped)
{
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    open();
    click("cmdAdd");
    // The blank behind the name does not make it a new one: it is compared with the stored names
    // after trimming. The box itself keeps the blank, as the check of the shown texts expects.
    const Row typed = evaluation(QStringLiteral("张三 "), QStringLiteral("新"));
    typeRow(typed);
    click("cmdSave");
    testsupport::expectOnlyMessage(calls, Duplicate, QStringLiteral("Error message"), forms::Icon::Information);
    // Add mode goes on after the refusal, so correcting the name and saving again inserts the row
    // without another click on cmdAdd.
    EXPECT_EQ(controller()->flag, -1);
    EXPECT_EQ(shown(), typed);
    EXPECT_EQ(stored(), QList<Row>{evaluation(QStringLiteral("张三"), QStringLiteral("好"))});

    form.type(QStringLiteral("txtVcxm"), QStringLiteral("张三丰"));
    click("cmdSave");
    // The one message is the earlier refusal, as the list was not cleared; the second save added
    // none.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(EvaluationWindowOnFile, ADatabaseThatCannotBeWrittenShowsWhy)
{
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    open();
    form.type(QStringLiteral("txtVcbz"), QStringLiteral("改过"));
    {
        // The lock covers the save alone and is released before stored() reads the table.
        testsupport::WriteLock lock(env.databasePath());
        click("cmdSave");
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].text.isEmpty());
    EXPECT_EQ(calls[0].title, QString::number(db::Err::Fail));
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_EQ(stored(), QList<Row>{evaluation(QStringLiteral("张三"), QStringLiteral("好"))});
    // A failed save must not load the row again, or the operator would lose the change along with
    // the error.
    EXPECT_EQ(form.text(QStringLiteral("txtVcbz")), QStringLiteral("改过"));
}

// Two operators, each in an evaluation window of their own on one database.
TEST_P(EvaluationWindowTest, TheSecondOperatorsSaveOfTheSameRowIsRefusedAndNothingIsLost)
{
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    insert(evaluation(QStringLiteral("李四"), QStringLiteral("中")));
    open();
    // The second window loads 张三 before either operator saves, so its later save starts from a row
    // that has changed in the meantime.
    testsupport::SecondOperator<frmYggzpj> other;
    const testsupport::FormDriver &otherForm = other.form;
    ASSERT_EQ(otherForm.text(QStringLiteral("txtVcxm")), QStringLiteral("张三"));

    testsupport::saveTheSameRowInTurn(form, otherForm, QStringLiteral("txtVcgzyj"), QStringLiteral("第一位的评价"), QStringLiteral("第二位的评价"), calls);
    Row first = evaluation(QStringLiteral("张三"), QStringLiteral("好"));
    first[2] = QStringLiteral("第一位的评价");
    // Only the first operator's text is in the table: the second save neither replaced it nor
    // touched 李四.
    EXPECT_EQ(stored(), (QList<Row>{first, evaluation(QStringLiteral("李四"), QStringLiteral("中"))}));
    EXPECT_EQ(otherForm.text(QStringLiteral("txtVcgzyj")), QStringLiteral("第一位的评价")) << "the row as it is now";
}

// A server of the test's own goes away while the window is open.
class EvaluationServerLoss : public EvaluationWindow {
protected:
    // The usual set-up is replaced and not extended, so the server that gets paused serves this
    // case alone.
    void SetUp() override { setUpOnOwnServer(); }
};

TEST_F(EvaluationServerLoss, ASaveWhileTheServerIsAwaySaysSoAndTheNextOneAfterItIsBackIsKept)
{
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    open();
    form.type(QStringLiteral("txtVcbz"), QStringLiteral("改过"));
    // Paused only after the window has loaded its row, so it is the save that meets the lost
    // connection.
    ownServer->pause();
    click("cmdSave");
    testsupport::expectOnlyMessage(calls, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"),
                                   QString::number(db::Err::Fail), forms::Icon::Critical);
    EXPECT_EQ(form.text(QStringLiteral("txtVcbz")), QStringLiteral("改过")) << "what was typed stays";

    ownServer->resume();
    // Removes the message about the lost connection, so the next check judges the second save
    // alone.
    calls.clear();
    // Nothing is typed again: the save uses the text that the failed attempt left in the box, over
    // the same window.
    click("cmdSave");
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    Row changed = evaluation(QStringLiteral("张三"), QStringLiteral("好"));
    changed[5] = QStringLiteral("改过");
    EXPECT_EQ(stored(), QList<Row>{changed});
}

TEST_P(EvaluationWindowTest, DeleteRemovesTheRowsOfTheNameInTheBox)
{
    insert(evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    insert(evaluation(QStringLiteral("李四"), QStringLiteral("中")));
    open();
    // The window shows 张三, and only the name is changed. The row of 李四 must go, because the name
    // in the box decides and not the row on show; the blank behind it is ignored.
    form.type(QStringLiteral("txtVcxm"), QStringLiteral("李四 "));
    click("cmdDelete");
    ASSERT_EQ(calls.size(), 1u);
    testsupport::expectMessage(calls[0], QStringLiteral("Do you Really Delete this record?"),
                               QStringLiteral("Delete Record"), forms::Icon::None, forms::Buttons::YesNo);
    EXPECT_EQ(stored(), QList<Row>{evaluation(QStringLiteral("张三"), QStringLiteral("好"))});
    EXPECT_EQ(shown(), evaluation(QStringLiteral("张三"), QStringLiteral("好")));
    // The header and the one remaining record.
    EXPECT_EQ(grid()->Rows(), 2);
}

TEST_P(EvaluationWindowTest, LayoutTabOrderAndFrame)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("员工工作评价信息"));
    EXPECT_EQ(window->size(), QSize(634, 447));
    // Equal limits mean that the operator cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.get<QGroupBox>(QStringLiteral("Frame3"))->title(), QStringLiteral("备注"));
    EXPECT_EQ(form.get(QStringLiteral("txtVcbz"))->parentWidget(), form.get(QStringLiteral("Frame3")));
    // The position counts from the parent, here Frame3, so these numbers hold only together with
    // the parent check above.
    EXPECT_EQ(form.get(QStringLiteral("txtVcbz"))->geometry(), QRect(8, 16, 601, 65));
    EXPECT_EQ(form.get(QStringLiteral("cmdAdd"))->geometry(), QRect(48, 288, 81, 25));
    EXPECT_EQ(form.get(QStringLiteral("cmdAdd"))->parentWidget(), window.get()) << "the buttons lie over Frame4";
    EXPECT_EQ(grid()->geometry(), QRect(8, 328, 617, 113));
    // Pairs of object name and caption. The ampersand is part of the text and marks the letter
    // that works with Alt.
    const char *const buttons[][2] = {{"cmdAdd", "添加(&A)"}, {"cmdDelete", "删除(&D)"}, {"cmdModify", "修改(&M)"},
                                      {"cmdSave", "保存(&S)"}, {"cmdCancel", "取消(&C)"}, {"cmdExit", "退出(&X)"}};
    for (const auto &b : buttons)
        EXPECT_EQ(form.get<QPushButton>(QLatin1String(b[0]))->text(), QString::fromUtf8(b[1]));
    // Skips the name and the department, which are not multi-line boxes.
    for (const QString &name : Controls.mid(2)) {
        auto *box = form.get<QPlainTextEdit>(name);
        EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name.toStdString();
        EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name.toStdString();
        // Without wrapping, a line ends only where the operator broke it, and long lines need the
        // horizontal bar.
        EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap) << name.toStdString();
    }

    // cmdAdd stands at both ends, so the step from the grid back to the first button is checked
    // too: 14 entries make 13 steps.
    const char *const order[] = {"cmdAdd", "cmdDelete", "cmdModify", "cmdSave", "cmdCancel", "cmdExit", "txtVcxm",
                                 "cboVcssbm", "txtVcgzyj", "txtVcgztd", "txtVcywsp", "txtVcbz", "MSHF", "cmdAdd"};
    for (int i = 0; i + 1 < int(std::size(order)); ++i) {
        QWidget *from = form.get(QLatin1String(order[i]));
        // Each step starts from its own control, so one wrong step does not shift those that
        // follow.
        from->setFocus();
        // A QPlainTextEdit inserts a tab unless told to pass the focus on, so the steps out of the
        // four boxes check that setting as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        // The focus may be on the line edit inside the combo box; its parent is then the control
        // that the list names.
        if (now && now->parentWidget() == form.get(QStringLiteral("cboVcssbm")))
            now = now->parentWidget();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->objectName(), QLatin1String(order[i + 1])) << "after " << order[i];
    }
}

} // namespace
