// Bad input on every window, as an attacker or an unlucky operator types or
// picks it: what the operator is told, and what lands in the database.
#include "Clock.h"
#include "DbError.h"
#include "FormDriver.h"
#include "PasswordHash.h"
#include "PersonnelFixture.h"
#include "ProgramValues.h"
#include "frmXgmm.h"
#include "frmYggz.h"
#include "frmYggzpj.h"
#include "frmYgkqxx.h"
#include "frmYgxj.h"
#include "tbYgjbxx.h"
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>

// Values as the failure messages show them: long texts cut short, control
// characters visible.
std::string shown(QString text)
{
    // The size is taken before the text is replaced: the case of 10000 characters prints as its
    // first 40 followed by "…(10000 characters)".
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…(%1 characters)").arg(text.size());
    QString visible;
    for (const QChar c : text)
        visible += c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                           c.category() == QChar::Separator_Paragraph
                       ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                       : QString(c);
    return visible.toStdString();
}

void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << v.typeName() << " " << shown(v.isNull() ? QStringLiteral("Null") : v.toString());
}

// GoogleTest finds PrintTo through the namespace of the argument's type. The macros open Qt's
// namespace when Qt was built with one, so that this overload is found in such a build too.
QT_BEGIN_NAMESPACE
void PrintTo(const QString &s, std::ostream *os) { *os << shown(s); }
QT_END_NAMESPACE

using testsupport::expectMessage;
using testsupport::expectOnlyMessage;

namespace {

// The value selects the entry in windowName, boxesOf and BadInputFixture::open, so a new window
// needs a case in all three switches and a place in the list of ExitClosesTheWindow.
enum class Window { Employee, Attendance, Evaluation, Salary, Password };

// These names become part of the test names, as do the control and kind names. GoogleTest accepts
// only letters, digits and underscores there.
const char *windowName(Window w)
{
    switch (w) {
    case Window::Employee: return "Employee";
    case Window::Attendance: return "Attendance";
    case Window::Evaluation: return "Evaluation";
    case Window::Salary: return "Salary";
    case Window::Password: return "Password";
    }
    return "";
}

// A box of a window, the column it lands in, the caption that messages name
// it by, and a value it accepts.
struct Box {
    const char *control;
    const char *column;
    const char *caption;
    QString valid;
    // Decides what is expected of line breaks and control characters: a single-line box refuses
    // them, a multi-line box stores them.
    bool multiLine = false;
};

// What the tests need to fill a window and to look up the result. The boxes are typed into in the
// order of this list, and the key must be the valid value of the box that lands in keyColumn,
// since duplicates are built on that.
struct WindowBoxes {
    QString table;
    QString keyColumn;
    QString key; // the key of the valid record
    std::vector<Box> boxes;
};

// The tables are static, built at the first call and kept until the program ends, so references to
// them and to their boxes stay valid in the case builders and in the tests.
const WindowBoxes &boxesOf(Window w)
{
    const auto text = [](const char *control, const char *column, const char *caption, const char *valid,
                         bool multiLine = false) {
        return Box{control, column, caption, QString::fromUtf8(valid), multiLine};
    };
    static const WindowBoxes employee{
        QStringLiteral("tbygjbxx"), QStringLiteral("cbh"), QStringLiteral("001"),
        {text("txtCbh", "cbh", "员工编号", "001"), text("txtVcxm", "vcxm", "员工姓名", "王建国"),
         text("cboCxb", "cxb", "性别", "男"), text("cboVcszbm", "vcszbm", "所在布门", "人事部"),
         text("cboVcjg", "vcjg", "籍贯", "北京"), text("cboVcxl", "vcxl", "学历", "本科"),
         text("txtVczy", "vczy", "专业", "会计"), text("cboVczc", "vczc", "职称", "会计师"),
         text("txtCdh", "cdh", "档号", "D-001"), text("txtVcysf", "vcysf", "原身份", "干部"),
         text("txtVcyzw", "vcyzw", "原职务", "科员"), text("txtVcygzdw", "vcygzdw", "原工作单位", "财政局"),
         text("txtVcbz", "vcbz", "备注", "无", true)}};
    // All date boxes share one valid date, typed as month, day, year: 05/03/2004 is 3 May 2004,
    // and validValue reads it back in the same order.
    const auto date = [&](const char *control, const char *column, const char *caption) {
        return text(control, column, caption, "05/03/2004");
    };
    static const WindowBoxes attendance{
        QStringLiteral("tbygkqxx"), QStringLiteral("vcxm"), QStringLiteral("王建国"),
        {text("cboVcssbm", "vcssbm", "所属部门", "销售部"), text("txtVcxm", "vcxm", "员工姓名", "王建国"),
         date("mskDcqsj", "dcqsj", "出勤时间"), date("mskDgxsj", "dgxsj", "公休时间"),
         date("mskDkgsj", "dkgsj", "旷工时间"), date("mskDqjsj", "dqjsj", "请假时间"),
         date("mskDztsj", "dztsj", "早退时间"), date("mskDcdsj", "dcdsj", "迟到时间"),
         date("mskDjbsj", "djbsj", "加班时间"), date("mskDccsj", "dccsj", "出差时间"),
         text("cbocjbgzbs", "vcjbgzbs", "加班工资倍数", "二倍")}};
    static const WindowBoxes evaluation{
        QStringLiteral("tbyggzpj"), QStringLiteral("vcxm"), QStringLiteral("王建国"),
        {text("txtVcxm", "vcxm", "员工姓名", "王建国"), text("cboVcssbm", "vcssbm", "所属部门", "销售部"),
         text("txtVcgzyj", "vcgzyj", "工作业绩", "良好", true), text("txtVcgztd", "vcgztd", "工作态度", "认真", true),
         text("txtVcywsp", "vcywsp", "业务水平", "熟练", true), text("txtVcbz", "vcbz", "备注", "无", true)}};
    // The valid amounts agree with each other: 3000 + 200 + 500 + 100 + 300 = 4100 is added, 150 +
    // 240 + 60 + 300 + 85 = 835 is deducted, which leaves the net pay of 3265. The cases at the
    // limit count on that number when a recomputation is refused.
    static const WindowBoxes salary{
        QStringLiteral("tbyggz"), QStringLiteral("vcxm"), QStringLiteral("王建国"),
        {text("cboVcssbm", "vcssbm", "所属部门", "销售部"), text("txtVcxm", "vcxm", "员工姓名", "王建国"),
         text("txtFdx", "fdx", "底薪", "3000"), text("txtFbt", "fbt", "补贴", "200"),
         text("txtFjj", "fjj", "奖金", "500"), text("txtFjb", "fjb", "加班", "100"),
         text("txtFzfbt", "fzfbt", "住房补贴", "300"), text("txtFfz", "ffz", "房租", "150"),
         text("txtFylj", "fylj", "养老金", "240"), text("txtFylbx", "fylbx", "医疗保险", "60"),
         text("txtFzfgjj", "fzfgjj", "住房公积金", "300"), text("txtFsds", "fsds", "所得税", "85"),
         text("txtFsfgz", "fsfgz", "实发工资", "3265")}};
    // Only the first password box is listed. The box that repeats the password, txtQrxmm, is
    // filled by fillAndSave with the same text.
    static const WindowBoxes password{QStringLiteral("tbdlxx"), QStringLiteral("vcyhm"), QStringLiteral("王建国"),
                                     {text("txtSrxmm", "vcmm", "请输入新密码", "新密码1")}};
    switch (w) {
    case Window::Employee: return employee;
    case Window::Attendance: return attendance;
    case Window::Evaluation: return evaluation;
    case Window::Salary: return salary;
    case Window::Password: return password;
    }
    return salary;
}

// Throws for a control that is not listed, so a mistyped name in a case stops the run instead of
// testing nothing.
const Box &box(Window w, const QString &control)
{
    for (const Box &b : boxesOf(w).boxes)
        if (QLatin1String(b.control) == control)
            return b;
    throw std::logic_error("no such box in the table of cases");
}

// One bad input typed into one box and saved.
struct BadInput {
    // Takes the fields that a stored value needs; the builders set the message, title, icon and
    // existing row afterwards. An empty message means that the input must be stored. A null shown
    // means that, after a refusal, the box must still hold the text as typed.
    BadInput(std::string n, Window w, QString box, QString text, QVariant value = {}, QString showing = {})
        : name(std::move(n)), window(w), control(std::move(box)), typed(std::move(text)), stored(std::move(value)),
          shown(std::move(showing))
    {
    }
    std::string name;
    Window window;
    QString control;
    QString typed;
    QVariant stored; // what the column holds afterwards; invalid when nothing is stored
    QString shown;   // what the box shows after the save, when stored
    QString message; // the only message, when refused
    QString title;
    forms::Icon icon = forms::Icon::None;
    bool existing = false; // a row with the valid record's key is there before
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

// Puts a single character between two pieces of UTF-8. Written inside one literal, a NUL would end
// the text, since fromUtf8 reads a plain char pointer up to the first NUL.
QString with(const char *before, QChar c, const char *after)
{
    return QString::fromUtf8(before) + c + QString::fromUtf8(after);
}

struct Kind {
    const char *name;
    QString text;
    bool control; // holds a line break or control character
};

// What an operator can paste into any text box.
std::vector<Kind> textKinds(const QString &table)
{
    // The names do more than label the tests: everyBox picks kinds by name, and addTextCases
    // changes the expected value for surrounding_blanks, carriage_return_line_feed and names that
    // start with unicode_. Renaming a kind changes what is expected of it. The long text is 3 ×
    // 3333 + 1 = 10000 characters.
    return {
        {"sql_text", QStringLiteral("x'); drop table %1; --").arg(table), false},
        {"quotes", QStringLiteral("O'Neil \"老王\" ‘甲’ “乙” `丙` \\"), false},
        {"ten_thousand_characters", QStringLiteral("王建国").repeated(3333) + QLatin1Char('!'), false},
        {"right_to_left_and_emoji", QStringLiteral("\u202bمحمد\u202c 👩🏽‍💻 שָׁלוֹם 🇨🇳\u200f"), false},
        {"surrounding_blanks", QStringLiteral("  王建国 "), false},
        {"tab", with("王", QLatin1Char('\t'), "建国"), true},
        {"line_feed", with("王", QLatin1Char('\n'), "建国"), true},
        {"carriage_return_line_feed", QStringLiteral("王建国\r\n"), true},
        {"unicode_line_separator", with("王", QChar(0x2028), "建国"), true},
        {"unicode_paragraph_separator", with("王", QChar(0x2029), "建国"), true},
        {"next_line", with("王", QChar(0x85), "建国"), true},
        {"escape_sequence", with("王", QChar(0x1b), "[31m建国"), true},
        {"nul", with("王", QChar(0), "建国"), true},
        {"delete_character", with("王", QChar(0x7f), "建国"), true},
    };
}

// The few kinds that every other box gets: SQL text, its length, a line
// break and a control character (refused in a single-line box).
bool everyBox(const Kind &k)
{
    const std::string n = k.name;
    return n == "ten_thousand_characters" || n == "line_feed" || n == "escape_sequence" || n == "sql_text";
}

const QString ProgramTitle = QStringLiteral("Perlona");

// Expects the refusal that single-line boxes share, with the caption in front of the message. The
// value to be stored stays invalid and the shown text null, so the test looks for an unchanged
// table and an unchanged box.
BadInput refusedControlCharacter(Window w, const Box &b, const Kind &k)
{
    BadInput c{std::string(windowName(w)) + "_" + b.control + "_" + k.name, w, QLatin1String(b.control), k.text};
    c.message = QString::fromUtf8(b.caption) + QStringLiteral(" 中不能有换行或控制字符,请重新输入!");
    c.title = ProgramTitle;
    c.icon = forms::Icon::Warning;
    return c;
}

// Takes the stored value and the shown text separately, because a box may show a value in another
// form than it was typed: 3e3 is stored as the number 3000 and shown as "3000".
BadInput storedAs(Window w, const Box &b, const char *kind, const QString &typed, const QVariant &stored,
                  const QString &shown)
{
    return BadInput{std::string(windowName(w)) + "_" + b.control + "_" + kind, w, QLatin1String(b.control), typed,
                    stored, shown};
}

// Every kind into the boxes most exposed (keys, names, a combo box, the
// multi-line boxes), the basic kinds into every other text box.
void addTextCases(std::vector<BadInput> &cases, Window w, const QStringList &allKinds, const QString &trimmedBox)
{
    for (const Box &b : boxesOf(w).boxes) {
        // Date and amount boxes follow rules of their own and get their cases from dateCases and
        // amountCases. The prefix txtF is matched with its capital F, which in these tables only
        // the amount boxes have.
        const QString control = QLatin1String(b.control);
        if (control.startsWith(QLatin1String("msk")) || control.startsWith(QLatin1String("txtF")))
            continue;
        const bool all = b.multiLine || allKinds.contains(control);
        for (const Kind &k : textKinds(boxesOf(w).table)) {
            if (!all && !everyBox(k))
                continue;
            // The order matters: a control character in a single-line box ends here as a refusal,
            // so the code below deals with control characters in multi-line boxes only.
            if (k.control && !b.multiLine) {
                cases.push_back(refusedControlCharacter(w, b, k));
                continue;
            }
            QString stored = k.text;
            // For the name box of three windows the blanks are expected to go, "  王建国 " becoming
            // "王建国". The employee window passes an empty trimmedBox, which matches no control, so
            // its blanks must be kept.
            if (control == trimmedBox && std::string(k.name) == "surrounding_blanks")
                stored = QStringLiteral("王建国");
            // A multi-line box holds paragraphs: a pasted CR LF, line
            // separator or paragraph separator comes back as its line break.
            if (b.multiLine && std::string(k.name) == "carriage_return_line_feed")
                stored = QStringLiteral("王建国\n");
            // Covers the line separator and the paragraph separator. The kind next_line has no
            // such prefix, so its character is expected back as typed.
            if (b.multiLine && QString::fromLatin1(k.name).startsWith(QLatin1String("unicode_")))
                stored = with("王", QLatin1Char('\n'), "建国");
            cases.push_back(storedAs(w, b, k.name, k.text, stored, stored));
        }
    }
}

std::vector<BadInput> textCases()
{
    std::vector<BadInput> cases;
    addTextCases(cases, Window::Employee, {"txtCbh", "txtVcxm", "cboVcszbm"}, QString());
    addTextCases(cases, Window::Attendance, {"txtVcxm", "cboVcssbm"}, QStringLiteral("txtVcxm"));
    addTextCases(cases, Window::Evaluation, {"txtVcxm", "cboVcssbm"}, QStringLiteral("txtVcxm"));
    addTextCases(cases, Window::Salary, {"txtVcxm", "cboVcssbm"}, QStringLiteral("txtVcxm"));
    return cases;
}

// A name typed with blanks around an existing one is that name: refused as
// a duplicate where names are keys. The employee number is kept as typed.
std::vector<BadInput> duplicateCases()
{
    std::vector<BadInput> cases;
    // Expects the trimmed name to meet the row that the test inserts beforehand because existing
    // is set. The message, title and icon are passed in, since the windows do not word the refusal
    // alike.
    const auto duplicate = [&](Window w, const QString &message, const QString &title, forms::Icon icon) {
        BadInput c{std::string(windowName(w)) + "_txtVcxm_blanks_around_an_existing_name", w,
                   QStringLiteral("txtVcxm"), QStringLiteral(" 王建国  ")};
        c.message = message;
        c.title = title;
        c.icon = icon;
        c.existing = true;
        cases.push_back(c);
    };
    const QString duplicateName = QStringLiteral("姓名重复,请重新输入!");
    duplicate(Window::Attendance, duplicateName, QStringLiteral("Error message"), forms::Icon::Information);
    duplicate(Window::Evaluation, duplicateName, QStringLiteral("Error message"), forms::Icon::Information);
    // The salary window shows the database's description, in the window's words.
    duplicate(Window::Salary, QStringLiteral("员工姓名已存在"), QString::number(db::Err::ErrorsInCommand),
              forms::Icon::Critical);
    // With "001" already there, "001 " is another number: it must be added as a second row, with
    // its blank kept both in the column and in the box.
    BadInput number = storedAs(Window::Employee, box(Window::Employee, QStringLiteral("txtCbh")),
                               "blanks_beside_an_existing_number", QStringLiteral("001 "),
                               QStringLiteral("001 "), QStringLiteral("001 "));
    number.existing = true;
    cases.push_back(number);
    BadInput same{"Employee_txtCbh_an_existing_number", Window::Employee, QStringLiteral("txtCbh"),
                  QStringLiteral("001")};
    same.message = QStringLiteral("部门名称重复,请重新输入!");
    same.title = QStringLiteral("Error message");
    same.icon = forms::Icon::Information;
    same.existing = true;
    cases.push_back(same);
    return cases;
}

// A name of blanks, or none, is no name: refused where names are keys, and
// nothing is written.
std::vector<BadInput> blankNameCases()
{
    std::vector<BadInput> cases;
    for (const Window w : {Window::Attendance, Window::Evaluation, Window::Salary}) {
        // The shown text is left null, so after the refusal the box must still hold its blanks as
        // typed. The test then types the valid name and expects the same add to go through.
        for (const auto &[kind, typed] : {std::pair{"empty", QString()}, std::pair{"three_blanks", QStringLiteral("   ")}}) {
            BadInput c{std::string(windowName(w)) + "_txtVcxm_" + kind + "_name", w, QStringLiteral("txtVcxm"), typed};
            c.message = QStringLiteral("员工姓名不能为空,请重新输入!");
            c.title = ProgramTitle;
            c.icon = forms::Icon::Warning;
            cases.push_back(c);
        }
    }
    return cases;
}

// Masked date boxes: only real dates are stored; what the mask cannot hold
// never reaches the box.
std::vector<BadInput> dateCases()
{
    std::vector<BadInput> cases;
    const Window w = Window::Attendance;
    // The text that the mask let through is expected twice, inside the message and in the box. For
    // "1a/2b/2004" that is "1_/2_/2004": the letters are dropped and their places stay open.
    const auto refused = [&](const Box &b, const char *kind, const QString &typed, const QString &shown) {
        BadInput c{std::string("Attendance_") + b.control + "_" + kind, w, QLatin1String(b.control), typed};
        c.shown = shown;
        c.message = QStringLiteral("%1 中的“%2”不是有效的日期,请按 月/日/年 输入!").arg(QString::fromUtf8(b.caption), shown);
        c.title = ProgramTitle;
        c.icon = forms::Icon::Warning;
        cases.push_back(c);
    };
    for (const Box &b : boxesOf(w).boxes) {
        if (!QLatin1String(b.control).startsWith(QLatin1String("msk")))
            continue;
        refused(b, "impossible_day", QStringLiteral("02/30/2023"), QStringLiteral("02/30/2023"));
        // The impossible day goes into all date boxes, which shows that each one is checked and
        // named by its own caption. The remaining dates are tried in mskDqjsj alone.
        if (QLatin1String(b.control) != QLatin1String("mskDqjsj"))
            continue;
        refused(b, "no_leap_day", QStringLiteral("02/29/2023"), QStringLiteral("02/29/2023"));
        refused(b, "month_thirteen", QStringLiteral("13/01/2024"), QStringLiteral("13/01/2024"));
        refused(b, "day_zero", QStringLiteral("04/00/2024"), QStringLiteral("04/00/2024"));
        refused(b, "all_zeros", QStringLiteral("00/00/0000"), QStringLiteral("00/00/0000"));
        refused(b, "day_month_order", QStringLiteral("31/12/2024"), QStringLiteral("31/12/2024"));
        refused(b, "half_filled", QStringLiteral("12/__/2024"), QStringLiteral("12/__/2024"));
        refused(b, "letters_between_digits", QStringLiteral("1a/2b/2004"), QStringLiteral("1_/2_/2004"));
        cases.push_back(storedAs(w, b, "last_day_of_year_9999", QStringLiteral("12/31/9999"), QDate(9999, 12, 31),
                                 QStringLiteral("12/31/9999")));
        // 2000 divides by 400 and so is a leap year, although most full centuries are not; 29
        // February must be accepted here and refused for 2023 above.
        cases.push_back(storedAs(w, b, "leap_day_2000", QStringLiteral("02/29/2000"), QDate(2000, 2, 29),
                                 QStringLiteral("02/29/2000")));
        // The mask takes no letters: the box stays empty and the save button
        // fills it with the placeholder date.
        cases.push_back(storedAs(w, b, "sql_text", QStringLiteral("'); drop table tbygkqxx; --"), QDate(1900, 1, 1),
                                 QStringLiteral("01/01/1900")));
        cases.push_back(storedAs(w, b, "emoji", QStringLiteral("👩🏽‍💻"), QDate(1900, 1, 1),
                                 QStringLiteral("01/01/1900")));
    }
    return cases;
}

// Amounts are converted by the database: anything but a finite number is
// refused, named by the box's caption.
std::vector<BadInput> amountCases()
{
    std::vector<BadInput> cases;
    const Window w = Window::Salary;
    // The refusal carries the database's error number as its title, and the caption stands
    // directly before the text: 底薪的值不是有效的数字. This differs from the control character message,
    // which comes from the program under its own title.
    const auto refused = [&](const Box &b, const char *kind, const QString &typed) {
        BadInput c{std::string("Salary_") + b.control + "_" + kind, w, QLatin1String(b.control), typed};
        c.message = QString::fromUtf8(b.caption) + QStringLiteral("的值不是有效的数字");
        c.title = QString::number(db::Err::CantConvertValue);
        c.icon = forms::Icon::Critical;
        cases.push_back(c);
    };
    for (const Box &b : boxesOf(w).boxes) {
        if (!QLatin1String(b.control).startsWith(QLatin1String("txtF")))
            continue;
        refused(b, "non_numeric", QStringLiteral("abc"));
        refused(b, "beyond_the_largest_amount", QStringLiteral("1e999"));
        cases.push_back(refusedControlCharacter(w, b, Kind{"trailing_line_feed", QStringLiteral("3000\n"), true}));
        // The amount boxes share three cases, which prove that each is checked under its own
        // caption. The many ways to write a number wrongly are tried in txtFdx alone.
        if (QLatin1String(b.control) != QLatin1String("txtFdx"))
            continue;
        refused(b, "empty", QString());
        refused(b, "only_blanks", QStringLiteral("   "));
        refused(b, "beyond_the_smallest_amount", QStringLiteral("-1e999"));
        // Digits alone are not enough: 400 nines are about 1e400, while the largest double is
        // about 1.8e308.
        refused(b, "four_hundred_nines", QString(400, QLatin1Char('9')));
        refused(b, "not_a_number", QStringLiteral("NaN"));
        refused(b, "infinity", QStringLiteral("inf"));
        refused(b, "infinity_spelt_out", QStringLiteral("-Infinity"));
        refused(b, "thousands_separator", QStringLiteral("3,000"));
        refused(b, "decimal_comma", QStringLiteral("3000,50"));
        refused(b, "full_width_digits", QStringLiteral("３０００"));
        refused(b, "currency_sign", QStringLiteral("¥3000"));
        refused(b, "hexadecimal", QStringLiteral("0x10"));
        refused(b, "sql_text", QStringLiteral("0); drop table tbyggz; --"));
        // Finite, but ten of them could overflow the net pay.
        refused(b, "finite_but_beyond_the_limit", QStringLiteral("1e308"));
        // The limit holds for the size of the amount, whatever its sign: 1e300 itself is stored by
        // the next case, while a millionth part more, here below zero, is refused.
        refused(b, "just_beyond_the_limit", QStringLiteral("-1.000001e300"));
        cases.push_back(storedAs(w, b, "at_the_limit", QStringLiteral("1e300"), 1e300, QStringLiteral("1e+300")));
        // 299 nines are 1e299 - 1. A double keeps about 17 significant digits, so the nearest one
        // is 1e299 itself, which is within the limit and is shown in its short form.
        cases.push_back(storedAs(w, b, "two_hundred_ninety_nine_nines", QString(299, QLatin1Char('9')), 1e299,
                                 QStringLiteral("1e+299")));
        cases.push_back(storedAs(w, b, "negative", QStringLiteral("-3000.5"), -3000.5, QStringLiteral("-3000.5")));
        cases.push_back(storedAs(w, b, "surrounding_blanks", QStringLiteral(" 3000 "), 3000.0, QStringLiteral("3000")));
        cases.push_back(storedAs(w, b, "exponent", QStringLiteral("3e3"), 3000.0, QStringLiteral("3000")));
    }
    return cases;
}

// The new password is typed into both boxes: stored as its hash exactly as
// typed, or refused before anything is written.
std::vector<BadInput> passwordCases()
{
    std::vector<BadInput> cases;
    const Window w = Window::Password;
    const Box &b = box(w, QStringLiteral("txtSrxmm"));
    // No kind is expected in a changed form: the blanks around "  王建国 " belong to the password,
    // and the stored hash must match the text with them.
    for (const Kind &k : textKinds(QStringLiteral("tbdlxx"))) {
        BadInput c{std::string("Password_") + k.name, w, QLatin1String(b.control), k.text};
        if (k.control) {
            c.message = QStringLiteral("密码中不能有换行或控制字符,请重新输入!");
            c.title = QStringLiteral("密码错误信息");
            c.icon = forms::Icon::Warning;
        } else {
            c.stored = k.text;
        }
        cases.push_back(c);
    }
    return cases;
}

std::vector<BadInput> allCases()
{
    // GoogleTest refuses two tests of one name in a suite. The builders therefore put the window,
    // the control and the kind into the name; password cases leave out the control, as they
    // concern one box.
    std::vector<BadInput> cases;
    for (auto part : {textCases(), duplicateCases(), blankNameCases(), dateCases(), amountCases(), passwordCases()})
        cases.insert(cases.end(), part.begin(), part.end());
    return cases;
}

const QString Operator = QStringLiteral("王建国");
const QString OldPassword = QStringLiteral("旧密码1");

class BadInputFixture : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        // The password window changes the row of CurrentOperator, so that row has to exist, with
        // the hash of a known password, before a window is opened.
        exec(QStringLiteral("insert into tbdlxx (vcyhm, vcmm) values (?, ?)"),
             {Operator, config::PasswordHash::make(OldPassword)});
        CurrentOperator = Operator;
    }
    void TearDown() override
    {
        // The window goes first, while the fixture it works on still stands. CurrentOperator
        // outlives the test and is cleared so that the next one does not start signed in.
        window.reset();
        CurrentOperator.clear();
        PersonnelFixture::TearDown();
    }
    void open(Window w)
    {
        switch (w) {
        case Window::Employee: window = std::make_unique<tbYgjbxx>(); break;
        case Window::Attendance: window = std::make_unique<frmYgkqxx>(); break;
        case Window::Evaluation: window = std::make_unique<frmYggzpj>(); break;
        case Window::Salary: window = std::make_unique<frmYggz>(); break;
        case Window::Password: window = std::make_unique<frmXgmm>(); break;
        }
        // The driver gets a plain pointer while the window member keeps ownership. Clicks and
        // typing wait until the window is exposed; if it is not in time, the assertion leaves this
        // helper but not the calling test.
        form.setForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QVariantList stored(Window w, const QString &column)
    {
        // The order by rowid puts a row that was there beforehand ahead of the added one, as the
        // comparisons with before + the new value need. The this-> is required because the
        // parameter column hides the function of that name.
        return this->column(QStringLiteral("select %1 from %2 order by rowid").arg(column, boxesOf(w).table));
    }
    // What a box's valid value is stored as.
    static QVariant validValue(const Box &b)
    {
        // Follows the naming of the controls: msk boxes are stored as dates, txtF boxes as
        // numbers, others as text. The types matter, because the result is compared with the
        // values read from the database.
        const QString control = QLatin1String(b.control);
        if (control.startsWith(QLatin1String("msk")))
            return QDate::fromString(b.valid, QStringLiteral("MM/dd/yyyy"));
        if (control.startsWith(QLatin1String("txtF")))
            return b.valid.toDouble();
        return b.valid;
    }
    // Used in failure messages, also where no message was shown; back() on an empty list would be
    // undefined.
    std::string lastMessage() const { return calls.empty() ? std::string("none") : calls.back().text.toStdString(); }

    std::unique_ptr<QWidget> window;
    testsupport::FormDriver form;
};

class BadInputTest : public BadInputFixture, public ::testing::WithParamInterface<BadInput> {
protected:
    void fillAndSave(const BadInput &c)
    {
        // All other boxes get their valid value, so a refusal can only come from the case's own
        // input. The password is typed into both boxes alike, or the window could refuse it for a
        // mismatch instead.
        for (const Box &b : boxesOf(c.window).boxes)
            form.type(QLatin1String(b.control), QLatin1String(b.control) == c.control ? c.typed : b.valid);
        if (c.window == Window::Password) {
            form.type(QStringLiteral("txtQrxmm"), c.typed);
            form.click(QStringLiteral("cmdOk"));
        } else {
            form.click(QStringLiteral("cmdSave"));
        }
    }
};

TEST_P(BadInputTest, IsStoredAsItShouldBeOrRefusedWithAClearMessage)
{
    const BadInput &c = GetParam();
    const WindowBoxes &w = boxesOf(c.window);
    const Box &b = box(c.window, c.control);
    // Done before the window opens, so the row is there from the start. It holds nothing but the
    // key, which is why cases with an existing row have to type into the key's box.
    if (c.existing)
        exec(QStringLiteral("insert into %1 (%2) values (?)").arg(w.table, w.keyColumn), {w.key});
    open(c.window);
    if (c.window != Window::Password)
        form.click(QStringLiteral("cmdAdd"));
    fillAndSave(c);

    if (c.window == Window::Password) {
        // The hash is read back from the database instead of trusting the window's messages. A
        // refusal must leave it matching the old password; a change must make it match the typed
        // text and no longer the old one.
        const QString vcmm = scalar(QStringLiteral("select vcmm from tbdlxx where vcyhm=?"), {Operator}).toString();
        const QString tooltip = form.get<QPushButton>(QStringLiteral("cmdOk"))->toolTip();
        if (!c.message.isEmpty()) {
            expectOnlyMessage(calls, c.message, c.title, c.icon);
            EXPECT_TRUE(config::PasswordHash::verify(vcmm, OldPassword)) << "the old password stays";
            EXPECT_TRUE(tooltip.isEmpty());
        } else {
            EXPECT_TRUE(calls.empty()) << lastMessage();
            EXPECT_TRUE(config::PasswordHash::verify(vcmm, c.typed)) << "the hash is of exactly what was typed";
            EXPECT_FALSE(config::PasswordHash::verify(vcmm, OldPassword));
            EXPECT_EQ(tooltip, QStringLiteral("密码已修改,请牢记!"));
        }
        EXPECT_EQ(form.text(c.control), c.typed) << "the boxes keep their text";
        return;
    }

    // What the column must hold without the new row. It is compared directly after a refusal and
    // after the delete, and with the new value added after a save.
    const QVariantList before = c.existing ? QVariantList{w.key} : QVariantList{};
    if (!c.message.isEmpty()) {
        expectOnlyMessage(calls, c.message, c.title, c.icon);
        EXPECT_EQ(stored(c.window, b.column), before) << "nothing is stored";
        EXPECT_EQ(form.text(c.control), c.shown.isNull() ? c.typed : c.shown) << "the box keeps what was typed";
        // A corrected value cannot be tried here: the valid value of the box is the key of the row
        // that already exists, so it would be refused again.
        if (c.existing)
            return;
        // Put right, the same add goes through.
        form.type(c.control, b.valid);
        form.click(QStringLiteral("cmdSave"));
        // The count is still the one from the refusal, so the corrected save brought up no second
        // message.
        EXPECT_EQ(calls.size(), 1u) << lastMessage();
        EXPECT_EQ(stored(c.window, b.column), QVariantList{validValue(b)});
        return;
    }

    EXPECT_TRUE(calls.empty()) << lastMessage();
    EXPECT_EQ(stored(c.window, b.column), before + QVariantList{c.stored});
    EXPECT_EQ(form.text(c.control), c.shown) << "the window shows the saved row";

    // The row can be edited with the same input and then deleted.
    form.type(c.control, c.typed);
    // Saving again must update the row that was just added: the column keeps the same values,
    // without a second row, and the row's own key must not count as a duplicate of itself.
    form.click(QStringLiteral("cmdSave"));
    EXPECT_TRUE(calls.empty()) << lastMessage();
    EXPECT_EQ(stored(c.window, b.column), before + QVariantList{c.stored});
    // Add left the delete button off until a cancel.
    form.click(QStringLiteral("cmdCancel"));
    EXPECT_EQ(form.text(c.control), c.shown);
    form.click(QStringLiteral("cmdDelete"));
    ASSERT_EQ(calls.size(), 1u);
    expectMessage(calls[0], QStringLiteral("Do you Really Delete this record?"), QStringLiteral("Delete Record"),
                  forms::Icon::None, forms::Buttons::YesNo);
    // The question was answered with yes, so the added row is gone, while one that was there
    // before must remain.
    EXPECT_EQ(stored(c.window, b.column), before);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1").arg(w.table)).toInt(), before.size());
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, BadInputTest, ::testing::ValuesIn(allCases()),
                         [](const auto &info) { return info.param.name; });

// The exit button of every window closes it and asks nothing.
class ExitClosesTheWindow : public BadInputFixture, public ::testing::WithParamInterface<Window> {};

TEST_P(ExitClosesTheWindow, WithoutAQuestion)
{
    // The window is left as it opens, with no add begun, so there is no unsaved input in it that
    // could call for a question.
    open(GetParam());
    form.click(QStringLiteral("cmdExit"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(calls.empty()) << lastMessage();
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, ExitClosesTheWindow,
                         ::testing::Values(Window::Employee, Window::Attendance, Window::Evaluation, Window::Salary,
                                           Window::Password),
                         [](const auto &info) { return std::string(windowName(info.param)); });

// Amounts at the limit: the recomputed net pay is never infinity nor the Null
// of infinities that cancel. Beyond the limit itself it is refused whole,
// with the message, and every row keeps its net pay.
struct NetPayCase {
    const char *name;
    std::vector<const char *> atLimit; // boxes that hold 1e300; the others their valid amount
    // For a refused case this is the 3265 typed into txtFsfgz, which has to survive the
    // recomputation.
    double netPay;                     // what the recomputation stores
    bool refused;
};

void PrintTo(const NetPayCase &c, std::ostream *os) { *os << c.name; }

class NetPayAtTheLimit : public BadInputFixture, public ::testing::WithParamInterface<NetPayCase> {};

TEST_P(NetPayAtTheLimit, IsRecomputedAsAFiniteNumberOrRefused)
{
    const NetPayCase &c = GetParam();
    open(Window::Salary);
    form.click(QStringLiteral("cmdAdd"));
    for (const Box &b : boxesOf(Window::Salary).boxes) {
        // Boxes are matched by control name. A box that is not in the list gets its valid amount,
        // including txtFsfgz, whose typed value the recomputation is to replace.
        const bool atLimit = std::any_of(c.atLimit.begin(), c.atLimit.end(),
                                         [&](const char *n) { return QLatin1String(n) == QLatin1String(b.control); });
        form.type(QLatin1String(b.control), atLimit ? QStringLiteral("1e300") : b.valid);
    }
    form.click(QStringLiteral("cmdSave"));
    // Each amount at the limit is allowed by itself, so the save has to pass without a message;
    // the refusal, if there is one, comes from the recomputation that the right click starts.
    ASSERT_TRUE(calls.empty()) << lastMessage();
    QTest::mouseClick(form.get<QLabel>(QStringLiteral("Label13")), Qt::RightButton);
    if (c.refused)
        expectOnlyMessage(calls, QStringLiteral("实发工资的值不是有效的数字"),
                          QString::number(db::Err::CantConvertValue), forms::Icon::Critical);
    else
        EXPECT_TRUE(calls.empty()) << lastMessage();
    const QVariantList netPay = stored(Window::Salary, QStringLiteral("fsfgz"));
    ASSERT_EQ(netPay.size(), 1);
    EXPECT_FALSE(netPay[0].isNull());
    EXPECT_DOUBLE_EQ(netPay[0].toDouble(), c.netPay);
}

// Next to 1e300 the other amounts vanish in a double, so one addition gives 1e300, still at the
// limit. Five additions make 5e300 and five deductions about -5e300, both beyond it, so the typed
// 3265 stays. With all ten, 5e300 - 5e300 gives 0, a finite net pay that must be stored.
INSTANTIATE_TEST_SUITE_P(Salary, NetPayAtTheLimit, ::testing::Values(
    NetPayCase{"one_addition", {"txtFdx"}, 1e300 + 1100, false},
    NetPayCase{"five_additions", {"txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt"}, 3265, true},
    NetPayCase{"five_deductions", {"txtFfz", "txtFylj", "txtFylbx", "txtFzfgjj", "txtFsds"}, 3265, true},
    NetPayCase{"all_ten_cancel", {"txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz", "txtFylj",
                                  "txtFylbx", "txtFzfgjj", "txtFsds"}, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Photo files as the operator might pick them. The first employee, shown when
// the window opens, has a blue photo.
using MakeFile = std::function<QString(const QString &folder)>;

// The file is made by a function because its folder exists only once the test runs. When stored is
// false, the message, title and icon are checked and the row must keep its old photo.
struct PhotoCase {
    const char *name;
    MakeFile file;    // writes the chosen file, returns its path
    bool stored;      // the column then holds the file's bytes
    QString message;  // the only message when refused (a prefix, for an unreadable file)
    forms::Icon icon = forms::Icon::Information;
    bool otherUser = false; // the click runs with the file permissions of an unprivileged user
};

void PrintTo(const PhotoCase &c, std::ostream *os) { *os << c.name; }

// The format decides the bytes, independently of the name they are saved under later; that is how
// a BMP can be written to photo.txt.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run. Noise compresses poorly, which keeps the
    // encoded files long enough to be cut short by the cases below.
    QRandomGenerator random(14);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    return image;
}

QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    // The file object closes when it goes out of scope, so the bytes are on disk by the time the
    // returned path is used. Returning the path lets a case write its file in one expression.
    return path;
}

const QString NotAPicture = QStringLiteral("所选文件不是可以显示的图片(BMP、JPEG、GIF 或 PNG),照片没有保存!");

class BadPhoto : public BadInputFixture, public ::testing::WithParamInterface<PhotoCase> {
protected:
    void SetUp() override
    {
        BadInputFixture::SetUp();
        // Put in before the window opens, as the only employee, so this is the photo shown and the
        // one that a refusal has to leave alone.
        oldPhoto = encoded(noise(8, 8), "PNG");
        exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, izp) values ('001', '王建国', ?)"), {oldPhoto});
    }
    QByteArray oldPhoto;
};

TEST_P(BadPhoto, IsStoredWholeOrRefusedAndTheOldPhotoStays)
{
    const PhotoCase &c = GetParam();
    // A folder that any user may pass through, as a home folder is.
    const QString folder = env.root() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(chmod(env.root().toUtf8().constData(), 0711), 0);
    ASSERT_EQ(chmod(folder.toUtf8().constData(), 0711), 0);
    const QString path = c.file(folder);
    QFile chosen(path);
    // Read under the test's own user, before the click. A file that cannot be opened gives empty
    // bytes, which does no harm, since the bytes are compared only for cases that must be stored.
    const QByteArray bytes = chosen.open(QIODevice::ReadOnly) ? chosen.readAll() : QByteArray();
    chosen.close();

    open(Window::Employee);
    // The chooser is replaced so that no file dialog opens and waits for an answer. The cast holds
    // because open(Window::Employee) has just created a tbYgjbxx.
    static_cast<tbYgjbxx *>(window.get())->setPhotoChooser([&](QWidget *) { return path; });
    // Root reads every file; as another user's the unreadable one is unreadable.
    const uid_t fsuid = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
    // Switched only when running as root; an ordinary user is already kept out by the file's mode
    // of 0.
    if (c.otherUser && fsuid == 0)
        setfsuid(65534);
    form.click(QStringLiteral("Image1"));
    // Set back directly after the click, before the query below, so that no more than the click
    // runs with the other user's file permissions.
    setfsuid(fsuid);

    const QVariant photo = scalar(QStringLiteral("select izp from tbygjbxx where cbh='001'"));
    auto *image = form.get<QLabel>(QStringLiteral("Image1"));
    if (c.stored) {
        EXPECT_TRUE(calls.empty()) << lastMessage();
        EXPECT_EQ(photo.toByteArray(), bytes) << "exactly the file's bytes";
        EXPECT_FALSE(image->pixmap().isNull());
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    // The system's reason follows the fixed words and differs from one machine to another, so the
    // beginning is compared and the rest only has to be there.
    if (c.otherUser) {
        EXPECT_TRUE(calls[0].text.startsWith(c.message)) << calls[0].text.toStdString();
        EXPECT_GT(calls[0].text.size(), c.message.size()) << "the reason follows";
        EXPECT_EQ(calls[0].title, ProgramTitle);
        EXPECT_EQ(calls[0].icon, c.icon);
    } else {
        expectMessage(calls[0], c.message, ProgramTitle, c.icon);
    }
    EXPECT_EQ(photo.toByteArray(), oldPhoto) << "the row keeps its photo";
    EXPECT_EQ(image->pixmap().toImage().size(), image->size()) << "the old photo is still shown";
}

INSTANTIATE_TEST_SUITE_P(Employee, BadPhoto, ::testing::Values(
    PhotoCase{"zero_bytes", [](const QString &f) { return write(f + "/empty.jpg", {}); }, false,
              QStringLiteral("无内容或不存在!"), forms::Icon::None},
    PhotoCase{"thirty_megabytes",
              [](const QString &f) {
                  // A real PNG with 30 MB of zeros behind it: the beginning is a picture, so the
                  // size is the only ground for refusing it.
                  return write(f + "/huge.png", encoded(noise(4, 4), "PNG") + QByteArray(30 * 1024 * 1024, '\0'));
              },
              false, QStringLiteral("照片文件超过 20 MB,照片没有保存!")},
    // Half a JPEG still decodes (the rest grey): it is stored unchanged and
    // shown at once, so the operator sees what was picked.
    PhotoCase{"truncated_jpeg",
              [](const QString &f) {
                  // The 64 by 64 noise gives a file with picture data well behind its headers, so
                  // half of it still holds part of the image. The next case keeps just the first
                  // 200 bytes and must be refused.
                  const QByteArray whole = encoded(noise(64, 64), "JPEG");
                  return write(f + "/cut.jpg", whole.left(whole.size() / 2));
              },
              true, QString()},
    PhotoCase{"jpeg_header_only",
              [](const QString &f) { return write(f + "/header.jpg", encoded(noise(64, 64), "JPEG").left(200)); },
              false, NotAPicture},
    PhotoCase{"renamed_text_file",
              [](const QString &f) { return write(f + "/photo.jpg", "姓名,编号\n王建国,001\n"); }, false,
              NotAPicture},
    PhotoCase{"unreadable_file",
              [](const QString &f) {
                  // Written first and locked afterwards, because an ordinary user could not open a
                  // file of mode 0 for writing.
                  const QString path = write(f + "/locked.jpg", encoded(noise(16, 16), "JPEG"));
                  chmod(path.toUtf8().constData(), 0);
                  return path;
              },
              false, QStringLiteral("照片文件无法读取,照片没有保存:"), forms::Icon::Critical, true},
    PhotoCase{"a_folder", [](const QString &f) { QDir().mkpath(f + "/folder.jpg"); return f + "/folder.jpg"; },
              false, QStringLiteral("所选文件不是普通文件,照片没有保存!"), forms::Icon::Information},
    PhotoCase{"sql_and_emoji_in_the_file_name",
              [](const QString &f) {
                  // The extension is ordinary and the content a real JPEG, so the name is the one
                  // odd thing; it must not reach a statement or stop the file from being opened.
                  return write(f + QStringLiteral("/x'); drop table tbygjbxx; -- 👩🏽‍💻.jpg"),
                               encoded(noise(16, 16), "JPEG"));
              },
              true, QString()},
    PhotoCase{"a_picture_named_as_text",
              [](const QString &f) { return write(f + "/photo.txt", encoded(noise(16, 16), "BMP")); }, true,
              QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// Leave cancellation shows and stamps rows that other windows (or older
// versions) stored: odd names go through the statement as bound values.
struct LeaveCase {
    const char *name;
    QString vcxm;
};

void PrintTo(const LeaveCase &c, std::ostream *os) { *os << c.name; }

class BadLeaveRow : public BadInputFixture, public ::testing::WithParamInterface<LeaveCase> {
protected:
    void SetUp() override
    {
        BadInputFixture::SetUp();
        // The leave window finds its row through these selections, which the attendance window
        // would have made, so they are set by hand. The clock is fixed at 5 May 2004, 10:00, so
        // that the number of leave days does not depend on the day of the run.
        SelectedAttendanceRow = 1;
        attendance::Clock::setSource([] { return QDateTime(QDate(2004, 5, 5), QTime(10, 0)); });
    }
    void TearDown() override
    {
        // The clock source and the selection are shared by the whole program, so they are reset
        // here, or later tests would run in 2004 with a row selected.
        attendance::Clock::setSource({});
        SelectedAttendanceRow = 0;
        SelectedAttendanceKey.clear();
        BadInputFixture::TearDown();
    }
};

TEST_P(BadLeaveRow, IsShownAndStampedAsStored)
{
    const QString &name = GetParam().vcxm;
    // The leave starts on 3 May and the clock stands at 5 May, so two days are expected. The other
    // employee's start of 1 May would give a different number.
    exec(QStringLiteral("insert into tbygkqxx (vcxm, dqjsj) values (?, ?)"), {name, QDate(2004, 5, 3)});
    exec(QStringLiteral("insert into tbygkqxx (vcxm, dqjsj) values ('李四', ?)"), {QDate(2004, 5, 1)});
    // As the attendance grid's click leaves it.
    SelectedAttendanceKey = name;
    frmYgxj leave;
    form.setForm(&leave);
    leave.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&leave));
    EXPECT_EQ(form.text(QStringLiteral("lbVcxm")), name);
    form.click(QStringLiteral("cdmExcute"));
    EXPECT_TRUE(calls.empty()) << lastMessage();
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbygkqxx order by rowid")),
              (QVariantList{name, QStringLiteral("李四")}));
    // Reading both rows in their order of insertion shows that the statement met the odd name and
    // no other row: the first has its 2 days, the second is still Null.
    const QVariantList days = column(QStringLiteral("select iqjts from tbygkqxx order by rowid"));
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].toInt(), 2);
    EXPECT_TRUE(days[1].isNull()) << "the other employee is not stamped";
    EXPECT_EQ(form.text(QStringLiteral("lbIqjts")), QStringLiteral("2"));
    // The window is a local variable and is destroyed at the end of the test, while the driver
    // belongs to the fixture; its pointer is cleared before it can dangle.
    form.setForm(nullptr);
}

INSTANTIATE_TEST_SUITE_P(LeaveCancellation, BadLeaveRow, ::testing::Values(
    LeaveCase{"sql_text", QStringLiteral("x'); drop table tbygkqxx; --")},
    LeaveCase{"quotes", QStringLiteral("O'Neil \"老王\"")},
    LeaveCase{"ten_thousand_characters", QStringLiteral("王建国").repeated(3333) + QLatin1Char('!')},
    LeaveCase{"right_to_left_and_emoji", QStringLiteral("\u202bمحمد\u202c 👩🏽‍💻")},
    LeaveCase{"surrounding_blanks_kept_from_before", QStringLiteral(" 王建国 ")},
    LeaveCase{"line_break_kept_from_before", QStringLiteral("王\n建国")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
