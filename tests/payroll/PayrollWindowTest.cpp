/*
 * Drives the payroll window as a clerk would: choosing months and views, pressing buttons and
 * reading the grid, the status line and the messages. The fixture answers message boxes with
 * `answer` and records them in `calls`, so a test sets the answer before a click and clears the
 * record before counting. Data enters through SQL, the window closes months from it, and the views
 * then read the closed months back. Printing is followed through the real preview and print
 * dialogs, and the files written are examined on disk.
 */
#include "Connection.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "FormDriver.h"
#include "ModalDialog.h"
#include "PersonnelFixture.h"
#include "TestFiles.h"
#include "ProgramValues.h"
#include "ShownWindow.h"
#include "frmGzff.h"
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

using forms::Buttons;
using forms::Icon;

// The window as the clerk drives it, on the file and on the server.
class PayrollWindowTest : public OnEngine<PersonnelFixture> {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        // The window takes the operator from this global; the status line and the history then
        // name 甲 as the one who closed the month.
        CurrentOperator = QStringLiteral("甲");
    }
    // The window goes first, while the fixture it works on still stands. The target chooser is
    // static and would outlive the test, and those set here capture local variables by reference,
    // so it is cleared as well.
    void TearDown() override
    {
        window.reset();
        frmGzff::setTargetChooser({});
        PersonnelFixture::TearDown();
    }
    // Rows that should be in the first view must be inserted before this call, since showing the
    // window fills the grid.
    void open()
    {
        window = testsupport::showWindow<frmGzff>();
        form.setForm(window.get());
    }
    // Apart from the bonus the pay is fixed: 3600 in additions less 835 in deductions. A bonus of
    // 500 gives 3265 and a bonus of 0 gives 2765. The net pay is stored as 0, so a correct figure
    // in the grid has been computed.
    void insert(const QString &name, double bonus)
    {
        exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {QStringLiteral("人事部"), name, 3000, 200, bonus, 100, 300, 150, 240, 60, 300, 85, 0});
    }
    // The click returns after the questions have been answered, so `calls` and the grid can be
    // checked right away.
    void closeMonth(const QDate &month)
    {
        form.get<QDateEdit>("dtMonth")->setDate(month);
        form.click("cmdClose");
    }
    forms::FlexGrid *grid() { return form.get<forms::FlexGrid>("MSHF"); }
    void choose(const char *box, int index) { form.get<QComboBox>(box)->setCurrentIndex(index); }

    std::unique_ptr<frmGzff> window;
    testsupport::FormDriver form;
};
PERLONA_ON_BOTH_ENGINES(PayrollWindowTest);

// Closes November and December with different bonuses, then reads the same history by employee, by
// year and employee, and by year and department.
TEST_P(PayrollWindowTest, CloseTwoMonthsAndLookUpOneEmployeeAndTheYear)
{
    insert(QStringLiteral("张三"), 500);
    insert(QStringLiteral("李四"), 0);
    open();
    // Nothing closed yet: the salary table as it stands, marked.
    EXPECT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(grid()->textMatrix(1, 1), QStringLiteral("未结算"));
    // The stored net pay is still 0; the view of the open salary table computes it.
    EXPECT_EQ(grid()->textMatrix(1, 16), QStringLiteral("3265"));

    closeMonth(QDate(2026, 11, 1));
    // One question and one report. The question uses the set answer, which must be Yes for the
    // month to be closed.
    ASSERT_EQ(calls.size(), 2u);
    testsupport::expectMessage(calls[0],
                               QStringLiteral("确定结算 2026-11 的工资吗？\n共 2 名员工：先重新计算实发工资，"
                                              "再把工资表保存为这个月的发放记录。"),
                               QStringLiteral("月结"), Icon::Warning, Buttons::YesNo);
    testsupport::expectMessage(calls[1], QStringLiteral("2026-11 已结算：2 名员工。"), QStringLiteral("工资发放"),
                               Icon::Information);
    EXPECT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(grid()->textMatrix(0, 1), QStringLiteral("月份"));
    EXPECT_EQ(grid()->textMatrix(1, 1), QStringLiteral("2026-11"));
    EXPECT_EQ(grid()->textMatrix(1, 3), QStringLiteral("张三"));
    EXPECT_EQ(grid()->textMatrix(1, 16), QStringLiteral("3265"));
    EXPECT_TRUE(form.get<QLabel>("lbStatus")->text().startsWith(QStringLiteral("2026-11 已结算：2 名员工，结算人 甲")));

    // Closing it again asks to replace; No keeps it.
    calls.clear();
    // Stays in force until it is set again, so it must go back to Yes before the December close.
    answer = forms::Answer::No;
    closeMonth(QDate(2026, 11, 1));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].text.startsWith(QStringLiteral("2026-11 已经结算过（2 名员工，结算人 甲，")));
    // Still the two rows of the first close: one question was asked, and No ended it there.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbgzff")).toInt(), 2);

    // A bonus changes; the next month closes with it.
    answer = forms::Answer::Yes;
    // Changed after November was closed, so the 500 in that month's row below shows that the
    // history keeps its own copy.
    exec(QStringLiteral("update tbyggz set fjj=800 where vcxm='张三'"));
    calls.clear();
    closeMonth(QDate(2026, 12, 1));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, QStringLiteral("2026-12 已结算：2 名员工。"));

    // The view is chosen before the key, because what the key box means, a name or a year, depends
    // on the view.
    choose("cboView", int(payroll::View::Employee));
    form.get<QComboBox>("cboKey")->setCurrentText(QStringLiteral("张三"));
    form.click("cmdQuery");
    // The heading row and one row for each closed month.
    ASSERT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(grid()->textMatrix(1, 1), QStringLiteral("2026-11"));
    EXPECT_EQ(grid()->textMatrix(1, 6), QStringLiteral("500"));
    EXPECT_EQ(grid()->textMatrix(2, 1), QStringLiteral("2026-12"));
    EXPECT_EQ(grid()->textMatrix(2, 6), QStringLiteral("800"));
    EXPECT_EQ(grid()->textMatrix(2, 16), QStringLiteral("3565"));

    choose("cboView", int(payroll::View::YearByEmployee));
    form.get<QComboBox>("cboKey")->setCurrentText(QStringLiteral("2026"));
    form.click("cmdQuery");
    // Two employees, ten components and the net pay each.
    ASSERT_EQ(grid()->Rows(), 1 + 2 * 11);
    // In this view month m stands in column m + 3: January in 4, November in 14, December in 15,
    // followed by the total in 16.
    EXPECT_EQ(grid()->textMatrix(0, 15), QStringLiteral("12月"));
    EXPECT_EQ(grid()->textMatrix(0, 16), QStringLiteral("合计"));
    // Row 0 is the heading, so 0 can stand for "not found".
    int bonusRow = 0, netRow = 0;
    for (int r = 1; r < grid()->Rows(); ++r) {
        if (grid()->textMatrix(r, 1) != QStringLiteral("张三"))
            continue;
        if (grid()->textMatrix(r, 3) == QStringLiteral("奖金"))
            bonusRow = r;
        if (grid()->textMatrix(r, 3) == QStringLiteral("实发工资"))
            netRow = r;
    }
    // Ends the test here if the bonus row was not found, instead of reading cells from the
    // heading.
    ASSERT_GT(bonusRow, 0);
    EXPECT_EQ(grid()->textMatrix(bonusRow, 2), QStringLiteral("人事部"));
    EXPECT_EQ(grid()->textMatrix(bonusRow, 4), QString()); // January: not paid
    EXPECT_EQ(grid()->textMatrix(bonusRow, 15), QStringLiteral("800"));
    // 500 for November and 800 for December.
    EXPECT_EQ(grid()->textMatrix(bonusRow, 16), QStringLiteral("1300"));
    // 3265 for November and 3565 for December.
    EXPECT_EQ(grid()->textMatrix(netRow, 16), QStringLiteral("6830"));

    choose("cboView", int(payroll::View::YearByDepartment));
    form.get<QComboBox>("cboKey")->setCurrentText(QStringLiteral("2026"));
    form.click("cmdQuery");
    // One department with its ten components and the net pay, below the heading.
    ASSERT_EQ(grid()->Rows(), 1 + 11);
    EXPECT_EQ(grid()->textMatrix(11, 2), QStringLiteral("实发工资"));
    // There is no name column here, so month m stands in column m + 2 and 13 is November: 3265 +
    // 2765 = 6030.
    EXPECT_EQ(grid()->textMatrix(11, 13), QStringLiteral("6030"));
    // December adds 3565 + 2765 = 6330, which makes 12360 for the year.
    EXPECT_EQ(grid()->textMatrix(11, 15), QStringLiteral("12360"));
}

TEST_P(PayrollWindowTest, ReplacingAMonthAsksTwiceAndWritesTheStrips)
{
    insert(QStringLiteral("张三"), 500);
    open();
    closeMonth(QDate(2026, 12, 1));
    exec(QStringLiteral("update tbyggz set fjj=800"));
    calls.clear();
    closeMonth(QDate(2026, 12, 1));
    // Two questions and the report. Replacing deletes records of pay, hence the second question.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[1].text.startsWith(QStringLiteral("再次确认：2026-12 的 1 条发放记录将被替换")));
    EXPECT_EQ(calls[2].text, QStringLiteral("2026-12 已结算：1 名员工。"));
    EXPECT_EQ(scalar(QStringLiteral("select fjj from tbgzff")).toDouble(), 800);

    form.get<QLineEdit>("txtOrganisationName")->setText(QStringLiteral("示例公司"));
    form.click("cmdSaveName");
    EXPECT_EQ(config::DeploymentSettings::value(QStringLiteral("OrganisationName")), QStringLiteral("示例公司"));
    const QString target = env.programFolder() + QStringLiteral("/strips.pdf");
    // Stands in for the file dialog. A request for a folder gets an empty answer, so the single
    // PDF arrives only if the window asks for a file.
    frmGzff::setTargetChooser([&](QWidget *, bool folder) { return folder ? QString() : target; });
    choose("cboLayout", 1);
    calls.clear();
    form.click("cmdPdf");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("工资条已保存：") + target);
    // A rough lower limit that an empty or barely begun file would not reach.
    EXPECT_GT(QFileInfo(target).size(), 1000);
}

// Every file under `folder`, by path.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden files are included so that a leftover temporary file with a leading dot would be
    // noticed too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting makes two listings comparable.
    files.sort();
    return files;
}

// Cancels at both points where a clerk can back out and checks that no file, message or open
// dialog is left behind.
TEST_P(PayrollWindowTest, CancelInThePrintPreviewPrintsAndWritesNothing)
{
    // Eight strips at six to a page make two pages, the number expected from the preview and from
    // the PDF.
    for (int i = 0; i < 8; ++i)
        insert(QStringLiteral("员工%1").arg(i), 500);
    open();
    choose("cboLayout", 1); // strips, six to a page
    choose("cboScope", 2);  // everyone
    // Taken after the window is open, so that files made by opening it do not count as a
    // difference.
    const QStringList files = filesUnder(env.root());
    const QString typed = env.programFolder() + QStringLiteral("/打印.pdf");
    // The clerk closes the preview; or presses its print button, names a
    // file in the print dialog and thinks better of it.
    for (const bool inPrintDialog : {false, true}) {
        SCOPED_TRACE(inPrintDialog ? "cancelled in the print dialog" : "closed the preview");
        QString title;
        // Neither -1 nor false can pass for a result, should the code inside the dialog not run.
        int pages = -1;
        bool asked = false;
        // The click does not return while the preview is open. The first function opens the dialog
        // and the second works on it from inside its event loop, so the second must close it or
        // the test would hang.
        const bool previewed = testsupport::onModalDialog<QPrintPreviewDialog>(
            [&] { form.click("cmdPreview"); },
            [&](QPrintPreviewDialog *preview) {
                title = preview->windowTitle();
                // Read while the preview still exists; the pointer is not used after the dialog
                // has closed.
                pages = testsupport::previewPages(preview);
                if (!inPrintDialog) {
                    preview->reject();
                    return;
                }
                // The print dialog is a second modal loop inside the first, handled in the same
                // way.
                asked = testsupport::onModalDialog<QPrintDialog>([&] { testsupport::pressPrint(preview); },
                                                                 [&](QPrintDialog *print) {
                                                                     // This is the name of a field inside Qt's own print
                                                                     // dialog. Where the dialog has no such field, the
                                                                     // test goes on without typing a file name.
                                                                     if (auto *file = print->findChild<QLineEdit *>(
                                                                             QStringLiteral("filename")))
                                                                         file->setText(typed);
                                                                     testsupport::pressButton(
                                                                         print, QDialogButtonBox::Cancel);
                                                                 });
                // The preview stays open after a cancelled print dialog.
                EXPECT_TRUE(preview->isVisible());
                preview->reject();
            });
        ASSERT_TRUE(previewed);
        EXPECT_EQ(title, QStringLiteral("工资条打印预览"));
        EXPECT_EQ(pages, 2);
        // The print dialog must appear in the second round and must not appear in the first.
        EXPECT_EQ(asked, inPrintDialog);
        EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(typed));
        // Compares the whole folder tree, so a file under an unexpected name is found as well as
        // the typed one.
        EXPECT_EQ(filesUnder(env.root()), files);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // The window goes on as before: the strips go to a file.
    const QString target = env.programFolder() + QStringLiteral("/strips.pdf");
    // Set only now: had a cancelled preview asked for a target, it would not have been given this
    // one.
    frmGzff::setTargetChooser([&](QWidget *, bool) { return target; });
    form.click("cmdPdf");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("工资条已保存：") + target);
    const testsupport::ProgramRun info = testsupport::runProgram(QStringLiteral("pdfinfo"), {target});
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.out.toStdString();
}

// With no employees the window does not even ask; the refusal is the only message.
TEST_P(PayrollWindowTest, AnEmptySalaryTableClosesNothing)
{
    open();
    closeMonth(QDate(2026, 12, 1));
    testsupport::expectOnlyMessage(calls, QStringLiteral("工资表中没有员工，2026-12 不能月结。"),
                                   QStringLiteral("工资发放"), Icon::Information);
}

} // namespace
