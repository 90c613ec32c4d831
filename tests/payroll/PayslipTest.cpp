/*
 * Prints payslips to PDF and reads them back with the poppler tools pdftotext and pdfinfo, so the
 * checks concern what a reader of the file would find. Rows go into the salary table, are closed
 * into a month where the test needs one, and come back through the view's query as Payslip values
 * for PayslipPrinter. Two layouts are covered, strips and half pages, and also one file for each
 * employee. The stopping test cancels both ways of writing through the progress callback.
 */
#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "MonthClose.h"
#include "PayrollViews.h"
#include "PayslipPrinter.h"
#include "PersonnelFixture.h"
#include "Recordset.h"
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

using payroll::Payslip;
using payroll::PayslipPrinter;

// A failure is recorded without stopping the test; the caller then gets whatever output there was,
// possibly none. A program that is not installed shows up at the wait, which returns false.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF as a reader extracts it in its layout, each line with
// its blanks dropped.
QString pdfText(const QString &path)
{
    // The last "-" sends the text to standard output. Blanks, tabs and form feeds are dropped
    // because their number depends on the layout, while line breaks stay, so an expected text must
    // lie within one line.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                             QStringLiteral("UTF-8"), path, QStringLiteral("-")})
        .remove(QRegularExpression(QStringLiteral("[ \\t\\f]")));
}

int pdfPages(const QString &path)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {path}));
    // -1 matches no real page count, so a file that pdfinfo cannot read fails the comparison.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class PayslipTest : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        conn.open(config::personnelConnectionString());
    }
    // Takes ten amounts, additions first. The net pay is stored as 0, so a printed net pay has
    // been computed on the way.
    void insert(const QString &name, const QString &department, const QVariantList &amounts)
    {
        QVector<QVariant> values{department, name};
        for (const QVariant &a : amounts)
            values << a;
        values << 0;
        exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"), values);
    }
    // Fetches slips with the query the views use, so the column order Payslip relies on comes from
    // viewQuery(). The key is the month for View::Month and is left out for View::Current.
    QVector<Payslip> slips(payroll::View view, const QString &key = {})
    {
        const payroll::ViewQuery q = payroll::viewQuery(view, key);
        db::Command command(conn);
        command.setText(q.sql);
        for (const QVariant &p : q.parameters)
            command.addParameter(p);
        return Payslip::allRows(command.executeQuery());
    }
    QString path(const QString &name) const { return env.programFolder() + QLatin1Char('/') + name; }

    db::Connection conn;
};

TEST_F(PayslipTest, StripsAndHalfPagesReadBackWithCaptionsAmountsAndCapitals)
{
    insert(QStringLiteral("张三"), QStringLiteral("人事部"), {3000, 200, 500, 100, 300, 150, 240, 60, 300, 85});
    // Deductions above the pay: the net pay is a debt, and says so.
    insert(QStringLiteral("李四"), QStringLiteral("销售部"), {100, 0, 0, 0, 0, 200, 0, 0, 0, 0.5});
    // Thirteen more make fifteen slips, enough for several pages in both layouts. 1005.05 needs a
    // 零 both inside the yuan and before the fen.
    for (int i = 0; i < 13; ++i)
        insert(QStringLiteral("员工%1").arg(i), QStringLiteral("市场部"), {1005.05, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    payroll::MonthClose(conn, std::nullopt).close(QStringLiteral("2026-11"), QStringLiteral("甲"),
                                                   QDateTime::currentDateTime(), std::nullopt);
    const QVector<Payslip> month = slips(payroll::View::Month, QStringLiteral("2026-11"));
    ASSERT_EQ(month.size(), 15);
    const PayslipPrinter printer(QStringLiteral("示例公司"));

    ASSERT_TRUE(printer.writePdf(path("strips.pdf"), month, PayslipPrinter::Layout::Strips));
    // Asked from the printer, so the page count below stays right if more strips come to fit on a
    // page.
    const int perPage = PayslipPrinter::stripsPerPage();
    EXPECT_GE(perPage, 6);
    // Division rounded up: with six to a page, (15 + 5) / 6 = 3 pages.
    EXPECT_EQ(pdfPages(path("strips.pdf")), (15 + perPage - 1) / perPage);
    const QString strips = pdfText(path("strips.pdf"));
    // One heading for each slip; a strip lost or repeated at a page break would change the count.
    EXPECT_EQ(strips.count(QStringLiteral("示例公司工资条2026-11")), 15);
    EXPECT_EQ(strips.count(QStringLiteral("员工姓名所属部门底薪补贴奖金加班住房补贴房租养老金医疗保险住房公积金所得税应发合计扣款合计实发工资")), 15);
    // The row without its blanks: ten amounts, then 4100.00 in additions, 835.00 in deductions and
    // 3265.00 net pay. Each has two decimals, so 60 appears as 60.00.
    EXPECT_TRUE(strips.contains(QStringLiteral("张三人事部3000.00200.00500.00100.00300.00150.00240.0060.00300.0085.004100.00835.003265.00")));
    EXPECT_TRUE(strips.contains(QStringLiteral("实发工资（大写）：人民币叁仟贰佰陆拾伍元整")));
    EXPECT_TRUE(strips.contains(QStringLiteral("-100.50")));
    EXPECT_TRUE(strips.contains(QStringLiteral("人民币负壹佰元零伍角")));
    EXPECT_EQ(strips.count(QStringLiteral("人民币壹仟零伍元零伍分")), 13);

    ASSERT_TRUE(printer.writePdf(path("half.pdf"), month, PayslipPrinter::Layout::HalfPage));
    // Two to a page, so fifteen slips need eight pages and the last is half empty.
    EXPECT_EQ(pdfPages(path("half.pdf")), 8);
    const QString half = pdfText(path("half.pdf"));
    EXPECT_EQ(half.count(QStringLiteral("示例公司工资条")), 15);
    EXPECT_TRUE(half.contains(QStringLiteral("员工姓名：张三")));
    EXPECT_TRUE(half.contains(QStringLiteral("应发合计4100.00")));
    EXPECT_TRUE(half.contains(QStringLiteral("扣款合计835.00")));
    EXPECT_TRUE(half.contains(QStringLiteral("大写：人民币叁仟贰佰陆拾伍元整")));
    // Each addition beside a deduction, with the salary window's captions.
    for (const char *row : {"底薪3000.00房租150.00", "补贴200.00养老金240.00", "奖金500.00医疗保险60.00",
                            "加班100.00住房公积金300.00", "住房补贴300.00所得税85.00"})
        EXPECT_TRUE(half.contains(QString::fromUtf8(row))) << row;
}

// Slips printed from the open salary table must say that the month is not closed, so that nobody
// takes them for the final ones.
TEST_F(PayslipTest, TheSalaryTableNotClosedIsMarked)
{
    insert(QStringLiteral("张三"), QStringLiteral("人事部"), {3000, 200, 500, 100, 300, 150, 240, 60, 300, 85});
    const QVector<Payslip> current = slips(payroll::View::Current);
    ASSERT_EQ(current.size(), 1);
    EXPECT_FALSE(current[0].closed());
    // Said once, in both layouts.
    const struct {
        PayslipPrinter::Layout layout;
        const char *month;
    } cases[] = {{PayslipPrinter::Layout::HalfPage, "月份：当前工资表（未结算）"},
                 {PayslipPrinter::Layout::Strips, "工资条当前工资表（未结算）"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(PayslipPrinter(QString()).writePdf(path("current.pdf"), current, c.layout));
        const QString text = pdfText(path("current.pdf"));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.month))) << text.toStdString();
        // Once for the single slip: a second mark would mean that heading and month line both
        // print it.
        EXPECT_EQ(text.count(QStringLiteral("未结算")), 1) << text.toStdString();
    }
    // Written again because the loop ended with the strips, whose text has no colon after 实发工资.
    ASSERT_TRUE(PayslipPrinter(QString()).writePdf(path("current.pdf"), current, PayslipPrinter::Layout::HalfPage));
    // The rule's net pay, though the stored one is still 0.
    EXPECT_TRUE(pdfText(path("current.pdf")).contains(QStringLiteral("实发工资：3265.00")));
}

// Names with path separators, dots, quotes, great length or a clash must each still give one
// readable file inside the chosen folder.
TEST_F(PayslipTest, OneFilePerEmployeeWithASafeName)
{
    // The long name has 151 characters of three bytes each in UTF-8, 453 bytes in all, well over
    // the 200 allowed for the file name below.
    const QStringList names{QStringLiteral("张三"), QStringLiteral("a/b\\c"), QStringLiteral("..上级"),
                            QStringLiteral("O'Brien \"Jr\""), QStringLiteral("长") + QString(150, QChar(u'名')),
                            QStringLiteral("a_b_c")};
    for (const QString &name : names)
        insert(name, QStringLiteral("人事部"), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    payroll::MonthClose(conn, std::nullopt).close(QStringLiteral("2026-12"), QStringLiteral("甲"),
                                                   QDateTime::currentDateTime(), std::nullopt);
    const QString folder = path("slips");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Starts as true so that the check below proves writeFiles() sets it when it runs to the end.
    bool stopped = true;
    const QStringList files = PayslipPrinter(QStringLiteral("示例公司"))
                                  .writeFiles(folder, slips(payroll::View::Month, QStringLiteral("2026-12")), {},
                                              &stopped);
    EXPECT_FALSE(stopped);
    // Must hold before the loop, which uses the same index for files and names: the files come
    // back in the order of the slips.
    ASSERT_EQ(files.size(), names.size());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), names.size());
    for (int i = 0; i < files.size(); ++i) {
        const QString file = QFileInfo(files[i]).fileName();
        EXPECT_EQ(QFileInfo(files[i]).absolutePath(), QDir(folder).absolutePath()) << file.toStdString();
        EXPECT_TRUE(file.startsWith(QStringLiteral("2026-12_"))) << file.toStdString();
        EXPECT_TRUE(file.endsWith(QStringLiteral(".pdf")));
        // Measured in bytes, since file systems commonly limit a name to 255 bytes and a Chinese
        // character takes three.
        EXPECT_LE(file.toUtf8().size(), 200);
        for (const char *bad : {"/", "\\", "'", "\"", "..", ":"})
            EXPECT_FALSE(file.contains(QString::fromUtf8(bad))) << file.toStdString();
        EXPECT_EQ(pdfPages(files[i]), 1);
        // The slip shows the real name, not the one made safe for the file. The blank in O'Brien
        // "Jr" is removed because pdfText() drops blanks, and 20 characters are enough to
        // recognise the long name.
        EXPECT_TRUE(pdfText(files[i]).contains(QStringLiteral("员工姓名：") + QString(names[i]).remove(QLatin1Char(' ')).left(20)))
            << file.toStdString();
    }
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("2026-12_张三.pdf"));
    // "a/b\c" and "a_b_c" come to the same safe name; neither file is lost.
    EXPECT_EQ(QFileInfo(files[1]).fileName(), QStringLiteral("2026-12_a_b_c.pdf"));
    // The later slip gets the number, so the outcome depends on the order of the slips.
    EXPECT_EQ(QFileInfo(files[5]).fileName(), QStringLiteral("2026-12_a_b_c (2).pdf"));
}

TEST_F(PayslipTest, StoppingLeavesNoHalfWrittenFile)
{
    for (int i = 0; i < 5; ++i)
        insert(QStringLiteral("员工%1").arg(i), QStringLiteral("人事部"), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const QVector<Payslip> current = slips(payroll::View::Current);
    const PayslipPrinter printer{QString()};
    // The callback returns false once two are done. This is a single document, so stopping means
    // failure and the unfinished file must not remain.
    EXPECT_FALSE(printer.writePdf(path("stopped.pdf"), current, PayslipPrinter::Layout::Strips,
                                  [](int done, int) { return done < 2; }));
    EXPECT_FALSE(QFileInfo::exists(path("stopped.pdf")));
    bool stopped = false;
    // Here each slip is a file of its own. Stopping after two keeps those two, reports them and
    // sets `stopped`, which starts as false.
    const QStringList files = printer.writeFiles(env.programFolder(), current,
                                                 [](int done, int) { return done < 2; }, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(files.size(), 2);
}

} // namespace
