/*
 * Fills the four record tables with a fixed set of made-up employees, one row per employee in each
 * table. Most values that are not in the `employees` table are computed from the employee's
 * position, `index`, with remainders that vary them from row to row, so each run inserts the same
 * values. fill() drives the insert helpers inside one transaction, then records the change history
 * and recomputes the net pay before it commits. tablesEmpty() is a separate query that fill() does
 * not call itself.
 */
#include "DemoData.h"

#include "PortraitPainter.h"

#include "Command.h"
#include "Connection.h"
#include "Recordset.h"
#include "NetPay.h"
#include "Transaction.h"
#include "ChangeHistory.h"

#include <QDate>
#include <QVariant>

namespace setup {

namespace {

// The pointers refer to string literals in UTF-8, so a row owns nothing. `birth` must be
// yyyy-MM-dd for date(), and the other personal dates are derived from it.
struct Employee {
    const char *cbh, *name, *sex, *birth, *department, *nativePlace, *education, *major,
        *title, *formerStatus, *formerPost, *formerEmployer;
    bool partyMember;
    double basePay;
};

// The order of the rows matters: the position picks texts, amounts and dates in the insert
// functions, and insertEvaluation() takes rows 0 and 8 as the evaluators.
const Employee employees[] = {
    {"0001", "王建国", "男", "1972-03-15", "人事部", "河北石家庄", "本科", "人力资源管理", "高级经济师", "干部", "科长", "石家庄市劳动局", true, 8600},
    {"0002", "李秀英", "女", "1980-11-02", "人事部", "江苏苏州", "硕士", "行政管理", "经济师", "干部", "科员", "苏州工业园区管委会", true, 7200},
    {"0003", "张伟", "男", "1985-06-21", "销售部", "山东济南", "本科", "市场营销", "助理经济师", "职员", "销售代表", "济南华联商厦", false, 5400},
    {"0004", "刘芳", "女", "1988-01-09", "销售部", "湖南长沙", "大专", "国际贸易", "助理经济师", "职员", "业务员", "长沙外贸进出口公司", false, 4800},
    {"0005", "陈磊", "男", "1979-09-30", "销售部", "广东广州", "本科", "工商管理", "经济师", "干部", "销售经理", "广州白云电器公司", true, 7800},
    {"0006", "杨静", "女", "1990-04-17", "市场部", "四川成都", "本科", "广告学", "助理经济师", "学生", "无", "无", false, 5000},
    {"0007", "赵强", "男", "1983-12-05", "市场部", "辽宁沈阳", "硕士", "统计学", "统计师", "干部", "分析员", "沈阳市统计局", true, 6900},
    {"0008", "黄丽", "女", "1992-07-28", "市场部", "福建厦门", "本科", "新闻学", "助理编辑", "学生", "无", "无", false, 4600},
    {"0009", "周明", "男", "1976-02-14", "人事部", "浙江杭州", "本科", "法学", "律师", "干部", "法律顾问", "杭州明德律师事务所", true, 8200},
    {"0010", "吴婷", "女", "1994-10-03", "销售部", "安徽合肥", "大专", "电子商务", "无", "职员", "客服专员", "合肥网购科技公司", false, 4200},
    {"0011", "徐涛", "男", "1987-05-19", "市场部", "湖北武汉", "本科", "计算机科学与技术", "工程师", "职员", "程序员", "武汉光谷软件公司", false, 6500},
    {"0012", "孙丽娟", "女", "1982-08-08", "人事部", "河南郑州", "本科", "会计学", "会计师", "干部", "会计", "郑州市财政局", true, 6800},
};

const char *const multipliers[] = {"一倍", "二倍", "三倍"};

const char *const performance[] = {
    "全年完成各项任务指标。\n主动承担部门临时工作，效率高。",
    "按时完成本职工作。\n协助组织了春季招聘会。",
    "超额完成年度销售任务的百分之十二。\n新开发客户八家。",
    "完成季度目标。\n客户回访及时，投诉率下降。",
};
const char *const attitude[] = {
    "工作认真负责，遵守劳动纪律。\n团结同事，乐于助人。",
    "积极主动，服从安排。\n偶有迟到，已改正。",
    "责任心强，能吃苦耐劳。\n加班从无怨言。",
};
const char *const competence[] = {
    "业务熟练，熟悉相关政策法规。\n能独立处理复杂问题。",
    "专业基础扎实，学习能力强。\n还需积累实践经验。",
    "沟通能力突出。\n熟练使用办公软件和数据分析工具。",
};

QVariant date(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Values are bound by position, so each list passed in must follow the column order of its
// statement and have one value per question mark.
void insert(db::Connection &connection, const QString &sql, const QVariantList &values)
{
    db::Command cmd(connection);
    cmd.setText(sql);
    for (const QVariant &v : values)
        cmd.addParameter(v);
    cmd.execute();
}

void insertEmployee(db::Connection &connection, const Employee &e, int index)
{
    const QDate birth = date(e.birth).toDate();
    // The career is built forward from the birth year, which keeps the dates in order. For 0001,
    // born 1972-03-15 at index 0: started 1994-07-01, joined 1996-09-01, paid 1996-09-15,
    // transferred 1997-09-01.
    const QDate started = QDate(birth.year() + 22, 7, 1);
    const QDate joined = started.addYears(2 + index % 5).addMonths(2);
    const QDate paid = joined.addDays(14);
    const QDate transferred = joined.addYears(1 + index % 3);
    // Three years and a month before the start of work, 1991-06-01 for 0001; for a non-member an
    // invalid QVariant stands for no date.
    const QVariant party = e.partyMember ? QVariant(started.addYears(-3).addMonths(-1)) : QVariant();
    const bool female = text(e.sex) == QStringLiteral("女");
    const QString remarks = QStringLiteral("%1年度考核优秀。\n联系电话见人事档案。").arg(2020 + index % 4);
    insert(connection,
           QStringLiteral("insert into tbygjbxx (cbh, vcxm, cxb, dcsrq, vcszbm, vcjg, vcxl, vczy, "
                          "dcjgzsj, djrdwsj, dqxsj, ddrbmsj, vczc, drdsj, cdh, vcysf, vcyzw, "
                          "vcygzdw, izp, vcbz) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                          "?, ?, ?, ?, ?, ?)"),
           {text(e.cbh), text(e.name), text(e.sex), birth, text(e.department),
            text(e.nativePlace), text(e.education), text(e.major), started, joined, paid,
            transferred, text(e.title), party, QStringLiteral("DA-%1").arg(text(e.cbh)),
            text(e.formerStatus), text(e.formerPost), text(e.formerEmployer),
            PortraitPainter::jpeg(index, female), remarks});
}

// The remainders decide which date boxes are filled. Index 5 gives the day 2024-03-09, dkgsj nine
// days later (03-18), dqjsj fifteen days later (03-24), `none` for dztsj, dcdsj and dccsj, and the
// third multiplier.
void insertAttendance(db::Connection &connection, const Employee &e, int index)
{
    const QDate day = QDate(2024, 3, 4).addDays(index);
    // The attendance window keeps an empty date box as 1 January 1900.
    const QDate none(1900, 1, 1);
    insert(connection,
           QStringLiteral("insert into tbygkqxx (vcssbm, vcxm, dcqsj, dgxsj, dkgsj, dqjsj, dztsj, "
                          "dcdsj, djbsj, dccsj, vcjbgzbs) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {text(e.department), text(e.name), day, QDate(2024, 4, 4),
            index % 6 == 5 ? day.addDays(9) : none, index % 4 == 1 ? day.addDays(15) : none,
            index % 5 == 2 ? day.addDays(3) : none, index % 3 == 0 ? day.addDays(6) : none,
            day.addDays(12), index % 2 == 0 ? day.addDays(20) : none,
            text(multipliers[index % 3])});
}

// Texts are chosen by remainder; competence is shifted by one so that it does not use the same
// position as attitude. The evaluation day is 10 plus the index, 10 to 21 for the twelve rows, and
// stays a valid December day up to index 21.
void insertEvaluation(db::Connection &connection, const Employee &e, int index)
{
    insert(connection,
           QStringLiteral("insert into tbyggzpj (vcxm, vcssbm, vcgzyj, vcgztd, vcywsp, vcbz) "
                          "values (?, ?, ?, ?, ?, ?)"),
           {text(e.name), text(e.department), text(performance[index % 4]),
            text(attitude[index % 3]), text(competence[(index + 1) % 3]),
            QStringLiteral("评定人：%1\n评定日期：2024年12月%2日")
                .arg(text(employees[index < 6 ? 0 : 8].name))
                .arg(10 + index)});
}

// Contributions are fixed shares of the base pay, and fsds is 3 percent of the part above 5000.
// For 0001 with 8600 that gives 688, 172, 1032 and 108; a base of exactly 5000 gives 0. The
// closing 0.0 goes into fsfgz, and fill() recomputes the net pay once the rows are in.
void insertSalary(db::Connection &connection, const Employee &e, int index)
{
    const double base = e.basePay;
    const double housing = 600 + 100 * (index % 4);
    insert(connection,
           QStringLiteral("insert into tbyggz (vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, "
                          "fylbx, fzfgjj, fsds, fsfgz) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {text(e.department), text(e.name), base, 300.0 + 50 * (index % 5),
            500.0 + 150 * (index % 6), 120.0 * (index % 4), housing, 200.0 + 50 * (index % 3),
            base * 0.08, base * 0.02, base * 0.12, base > 5000 ? (base - 5000) * 0.03 : 0.0,
            0.0});
}

int countRows(db::Connection &connection, const QString &table)
{
    db::Recordset rs;
    // A table name cannot be bound as a parameter, so it is joined into the statement; pass fixed
    // names, as tablesEmpty() does.
    rs.open(QStringLiteral("select count(*) as n from ") + table, connection);
    return rs.value(QStringLiteral("n")).toInt();
}

} // namespace

bool DemoData::tablesEmpty(db::Connection &connection)
{
    // The same four tables that fill() writes; a table added there belongs here too. The loop
    // stops at the first one with a row.
    for (const char *table : {"tbygjbxx", "tbygkqxx", "tbyggzpj", "tbyggz"}) {
        if (countRows(connection, QString::fromLatin1(table)) > 0)
            return false;
    }
    return true;
}

int DemoData::fill(db::Connection &connection)
{
    // All sample rows go in together or not at all.
    const QStringList tables{QStringLiteral("tbygjbxx"), QStringLiteral("tbygkqxx"), QStringLiteral("tbyggzpj"),
                             QStringLiteral("tbyggz")};
    db::Transaction transaction(connection, tables);
    int index = 0;
    for (const Employee &e : employees) {
        insertEmployee(connection, e, index);
        insertAttendance(connection, e, index);
        insertEvaluation(connection, e, index);
        insertSalary(connection, e, index);
        ++index;
    }
    // One entry per table: the sample rows are many rows of one command.
    for (const QString &table : tables) {
        history::Change change;
        change.window = QStringLiteral("perlona-setup --demo");
        change.action = QStringLiteral("示例数据");
        change.table = table;
        // After the loop `index` is the number of employees, 12, and also the number of rows added
        // to each table.
        change.rows = index;
        history::record(connection, change);
    }
    // Needs the salary rows in place, and must run before commit() so that the net pay is stored
    // together with them.
    salary::recomputeNetPay(connection, QStringLiteral("perlona-setup --demo"));
    transaction.commit();
    return index;
}

} // namespace setup
