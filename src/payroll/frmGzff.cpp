/*
 * Shows payroll rows in a grid, closes a month and turns rows into payslips. The constructor opens
 * the connection, fills the key box and shows a first view; later queries and a finished close go
 * through showView too, which replaces the record set and notes which view it belongs to. The grid
 * reads that record set through a pointer, so it is detached before the set is replaced or
 * destroyed. Payslips for the PDF and the preview both come from chosenSlips, which maps grid rows
 * back to records.
 */
#include "frmGzff.h"
#include "ui_frmGzff.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "FlexGrid.h"
#include "GridTools.h"
#include "HelpManual.h"
#include "MonthClose.h"
#include "MsgBox.h"
#include "ProgramValues.h"
#include "RecordWindow.h"
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <stdexcept>

namespace {

using payroll::MonthClose;
using payroll::View;

// Created empty on the first call and shared by all windows of this class. While it is empty,
// writePdf asks with the ordinary file dialogs.
frmGzff::TargetChooser &targetChooser()
{
    static frmGzff::TargetChooser chooser;
    return chooser;
}

void information(const QString &text)
{
    forms::MsgBox(text, {forms::Buttons::OK, forms::Icon::Information}, QStringLiteral("工资发放"));
}

// Only an explicit Yes counts; closing the box in another way leaves the month untouched.
bool confirmed(const QString &text)
{
    return forms::MsgBox(text, {forms::Buttons::YesNo, forms::Icon::Warning}, QStringLiteral("月结")) ==
           forms::Answer::Yes;
}

void showDbError(const db::DbError &e)
{
    forms::MsgBox(e.description(), {forms::Buttons::OK, forms::Icon::Critical}, QString::number(e.number()));
}

QString stamp(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Progress past half a second, with a cancel button.
class SlipProgress {
public:
    SlipProgress(QWidget *parent, int total)
        : m_dialog(QStringLiteral("正在生成工资条……"), QStringLiteral("取消"), 0, total, parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("工资条"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        // Setting the first value starts the dialog's clock, from which it judges whether the work
        // will outlast the minimum duration.
        m_dialog.setValue(0);
    }
    // The returned function keeps a pointer to this object, so the object must stay alive until
    // the printer has finished with it.
    payroll::PayslipPrinter::Progress callback()
    {
        return [this](int done, int) {
            // For a modal progress dialog setValue also processes pending events, so a click on
            // cancel is noticed here. Reading wasCanceled afterwards lets that click stop the run
            // at this payslip rather than the next.
            m_dialog.setValue(done);
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

// Passing an empty function brings the file dialogs back.
void frmGzff::setTargetChooser(TargetChooser chooser)
{
    targetChooser() = std::move(chooser);
}

frmGzff::frmGzff(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmGzff>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    ui->dtMonth->setDate(QDate::currentDate());
    // The arrows stop at December; the calendar reaches any month.
    ui->dtMonth->setCalendarPopup(true);
    ui->txtOrganisationName->setText(config::DeploymentSettings::value(QStringLiteral("OrganisationName")));
    // Index 1 is the rows shown for the scope, and on the next line the strips for the layout;
    // chosenSlips, printLayout and writePdf rely on these positions.
    ui->cboScope->setCurrentIndex(1);
    ui->cboLayout->setCurrentIndex(1);

    forms::setHelpSection(this, QStringLiteral("payroll"));
    // Find, sort, export and print of the rows shown, as in the record windows.
    new data::GridTools(ui->MSHF, this);

    connect(ui->cboView, &QComboBox::currentIndexChanged, this, [this] { fillKeys(); });
    connect(ui->cmdQuery, &QPushButton::clicked, this, &frmGzff::query);
    connect(ui->cmdClose, &QPushButton::clicked, this, &frmGzff::closeMonth);
    connect(ui->cmdSaveName, &QPushButton::clicked, this, &frmGzff::saveOrganisationName);
    connect(ui->cmdPdf, &QPushButton::clicked, this, &frmGzff::writePdf);
    connect(ui->cmdPreview, &QPushButton::clicked, this, &frmGzff::preview);
    connect(ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);

    // Without a connection the window still opens: fillKeys leaves the key box empty, and open()
    // then throws the error that showView reports.
    m_connection = recordwindow::openConnection();
    fillKeys();
    // The newest closed month, else the salary table as it stands.
    if (ui->cboKey->count() > 0)
        showView(View::Month, ui->cboKey->itemText(0));
    else
        showView(View::Current, QString());
}

frmGzff::~frmGzff()
{
    // The grid is a child widget and is deleted only after the members, so without this it would
    // be left pointing at a destroyed m_rs.
    ui->MSHF->setDataSource(nullptr);
}

View frmGzff::view() const
{
    // The cast needs the entries of the box to stand in the order of the View values.
    return View(ui->cboView->currentIndex());
}

payroll::PayslipPrinter::Layout frmGzff::printLayout() const
{
    // Index 2, one file per employee, also gives HalfPage here. The preview uses that, while
    // writePdf handles index 2 itself.
    return ui->cboLayout->currentIndex() == 1 ? payroll::PayslipPrinter::Layout::Strips
                                               : payroll::PayslipPrinter::Layout::HalfPage;
}

db::Recordset frmGzff::open(const payroll::ViewQuery &q)
{
    // Thrown as a DbError so that the callers' handlers report it like a failed query.
    if (!m_connection)
        throw db::DbError(db::Err::Fail, QStringLiteral("数据库没有连接"));
    db::Command command(*m_connection);
    command.setText(q.sql);
    for (const QVariant &p : q.parameters)
        command.addParameter(p);
    return command.executeQuery();
}

// The choices of the key box: closed months, employees paid, or years.
void frmGzff::fillKeys()
{
    // Indexed by the View value, so a new view needs its label at the matching position.
    static const char *const labels[] = {"月份", "员工姓名", "年份", "年份", ""};
    const View v = view();
    ui->lbKey->setText(QString::fromUtf8(labels[int(v)]));
    ui->cboKey->setEnabled(v != View::Current);
    // Read before clear() wipes it; the employee view puts the name back below if it is still
    // among the choices.
    const QString kept = ui->cboKey->currentText();
    ui->cboKey->clear();
    if (!m_connection || v == View::Current)
        return;
    QString sql;
    // Newest first, because the constructor opens item 0 as the latest closed month.
    if (v == View::Month)
        sql = QStringLiteral("select distinct cyf from tbgzff order by cyf desc");
    else if (v == View::Employee)
        sql = QStringLiteral("select distinct vcxm from tbgzff order by vcxm");
    else
        sql = QStringLiteral("select distinct substr(cyf, 1, 4) from tbgzff order by 1 desc");
    try {
        db::Recordset rs = open({sql, {}, {}});
        for (int r = 0; r < rs.recordCount(); ++r)
            ui->cboKey->addItem(rs.valueAt(r, 0).toString());
    } catch (const db::DbError &e) {
        showDbError(e);
    }
    // For the other views the first entry added stays selected, which is the newest month or year.
    if (v == View::Employee && !kept.isEmpty() && ui->cboKey->findText(kept) >= 0)
        ui->cboKey->setCurrentText(kept);
}

// Checks the key against what the chosen view needs before the database is asked. The current
// salary table needs no key and passes straight through.
void frmGzff::query()
{
    const View v = view();
    const QString key = ui->cboKey->currentText().trimmed();
    if (v == View::Month && !MonthClose::isMonth(key)) {
        information(QStringLiteral("请填写月份，例如 %1。").arg(MonthClose::monthOf(QDate::currentDate())));
        return;
    }
    // A year is tested by making a month of it: "2026" becomes "2026-01" and goes to isMonth,
    // while "26" already fails on its length.
    if ((v == View::YearByEmployee || v == View::YearByDepartment) &&
        !(key.size() == 4 && MonthClose::isMonth(key + QStringLiteral("-01")))) {
        information(QStringLiteral("请填写年份，例如 %1。").arg(QDate::currentDate().year()));
        return;
    }
    if (v == View::Employee && key.isEmpty()) {
        information(QStringLiteral("请填写员工姓名。"));
        return;
    }
    showView(v, key);
}

void frmGzff::showView(View v, const QString &key)
{
    const payroll::ViewQuery q = payroll::viewQuery(v, key);
    try {
        // The query runs into a local first. If it throws, the grid, m_rs and m_shown still hold
        // the previous view and agree with each other.
        db::Recordset rs = open(q);
        // The grid must let go of m_rs before its contents are replaced; it is attached again
        // below.
        ui->MSHF->setDataSource(nullptr);
        m_rs = std::move(rs);
        m_shown = v;
    } catch (const db::DbError &e) {
        showDbError(e);
        return;
    }
    ui->MSHF->setDataSource(&m_rs);
    // Grid column 0 holds no field, so caption 0 belongs to column 1. The captions are set after
    // attaching the data, and column 0 is then hidden by its zero width.
    for (int c = 0; c < q.captions.size(); ++c)
        ui->MSHF->setHeaderCaption(c + 1, q.captions[c]);
    ui->MSHF->setColWidth(0, 0);
    {
        // Blocked because a change of the view box would run fillKeys; the refill below happens
        // only when the key box does not already show the key.
        const QSignalBlocker block(ui->cboView);
        ui->cboView->setCurrentIndex(int(v));
    }
    // After a close the month may be new to the list or the box may hold another view's keys, so
    // the list is read again before the key is set.
    if (ui->cboKey->currentText() != key && v != View::Current) {
        fillKeys();
        ui->cboKey->setCurrentText(key);
    }
    showStatus();
    const bool slips = payroll::showsPayslips(v);
    ui->cmdPreview->setEnabled(slips);
    ui->cmdPdf->setEnabled(slips);
}

void frmGzff::showStatus()
{
    const int rows = m_rs.isOpen() ? m_rs.recordCount() : 0;
    switch (m_shown) {
    case View::Month:
        // Record 0 is read only when there are rows. Operator and time go in through one arg()
        // call, so a percent sign followed by a digit in the operator's name is not taken for the
        // next placeholder.
        ui->lbStatus->setText(rows ? QStringLiteral("%1 已结算：%2 名员工，结算人 %3，%4")
                                         .arg(m_rs.valueAt(0, 0).toString())
                                         .arg(rows)
                                         .arg(m_rs.value(QStringLiteral("vcjsr")).toString(),
                                              stamp(m_rs.value(QStringLiteral("djssj")).toDateTime()))
                                   : QStringLiteral("这个月份没有结算。"));
        break;
    case View::Current:
        ui->lbStatus->setText(QStringLiteral("当前工资表，未结算：%1 名员工（实发工资按计算规则）").arg(rows));
        break;
    default:
        ui->lbStatus->setText(QStringLiteral("共 %1 行").arg(rows));
        break;
    }
}

// Asks for confirmation, runs the close and reports its outcome. A month without records is
// confirmed once, one that would be replaced twice.
void frmGzff::closeMonth()
{
    if (!m_connection) {
        information(QStringLiteral("数据库没有连接，不能月结。"));
        return;
    }
    const QString month = MonthClose::monthOf(ui->dtMonth->date());
    const bool onFile = m_connection->dialect().engine() == db::Dialect::Engine::Sqlite;
    // Only an SQLite database gets a backup plan; for other engines the close is given none.
    MonthClose close(*m_connection, onFile ? std::optional(backup::AutomaticBackup::Plan::current()) : std::nullopt);
    try {
        const int employees = close.employeeCount();
        if (employees == 0) {
            information(QStringLiteral("工资表中没有员工，%1 不能月结。").arg(month));
            return;
        }
        // What the operator is shown here is also handed to close() below, so the confirmation and
        // the close refer to the same earlier state of the month.
        const std::optional<payroll::ClosedMonth> seen = close.closed(month);
        if (seen) {
            if (!confirmed(QStringLiteral("%1 已经结算过（%2 名员工，结算人 %3，%4）。\n"
                                          "是否按当前工资表重新结算，替换这个月的发放记录？")
                               .arg(month)
                               .arg(seen->rows)
                               .arg(seen->closedBy, stamp(seen->closedAt))))
                return;
            // The second question sets both counts side by side, for example 12 stored records to
            // be replaced by 13 employees, so that a difference is seen before anything is
            // overwritten.
            if (!confirmed(QStringLiteral("再次确认：%1 的 %2 条发放记录将被替换为当前工资表的 %3 名员工，"
                                          "被替换的记录写入程序日志。\n确定替换吗？")
                               .arg(month)
                               .arg(seen->rows)
                               .arg(employees)))
                return;
        } else if (!confirmed(QStringLiteral("确定结算 %1 的工资吗？\n共 %2 名员工：先重新计算实发工资，"
                                             "再把工资表保存为这个月的发放记录。")
                                  .arg(month)
                                  .arg(employees))) {
            return;
        }
        // The time is taken after the questions are answered, so waiting at a dialog does not make
        // the closing time too early.
        const MonthClose::Result result = close.close(month, CurrentOperator, QDateTime::currentDateTime(), seen);
        switch (result.outcome) {
        case MonthClose::Outcome::Closed:
            information(QStringLiteral("%1 已结算：%2 名员工。").arg(month).arg(result.rows));
            showView(View::Month, month);
            return;
        case MonthClose::Outcome::ClosedByOther:
            // With details of the other close the message names its operator, time and row count;
            // without them it says only that the records changed. Both ways the month is loaded
            // again to show what is stored now.
            if (result.other)
                information(QStringLiteral("%1 刚刚已由操作员 %2 结算（%3，%4 名员工），本次没有结算。")
                                .arg(month, result.other->closedBy, stamp(result.other->closedAt))
                                .arg(result.other->rows));
            else
                information(QStringLiteral("%1 的发放记录刚刚被其他操作员更改，本次没有结算。").arg(month));
            showView(View::Month, month);
            return;
        case MonthClose::Outcome::BadNames: {
            QStringList named = result.badNames;
            // An empty entry stands for a row without a name. Removing these leaves the duplicate
            // names: from "张三" and "" the list keeps "张三" and missing becomes true, so the text
            // has both parts joined by a semicolon.
            const bool missing = named.removeAll(QString()) > 0;
            QString text = QStringLiteral("工资表中");
            if (!named.isEmpty())
                text += QStringLiteral("有重名的员工：%1").arg(named.join(QStringLiteral("、")));
            if (missing)
                text += (named.isEmpty() ? QString() : QStringLiteral("；")) + QStringLiteral("有没有姓名的行");
            information(text + QStringLiteral("。\n请先在员工工资信息中改正，%1 没有结算。").arg(month));
            return;
        }
        case MonthClose::Outcome::BackupFailed:
            forms::MsgBox(QStringLiteral("月结前的数据库备份没有成功，%1 没有结算。\n%2").arg(month, result.backupProblem),
                          {forms::Buttons::OK, forms::Icon::Critical}, QStringLiteral("月结"));
            return;
        }
    } catch (const db::DbError &e) {
        showDbError(e);
    }
}

void frmGzff::saveOrganisationName()
{
    try {
        config::DeploymentSettings::setValue(QStringLiteral("OrganisationName"),
                                             ui->txtOrganisationName->text().trimmed());
        information(QStringLiteral("单位名称已保存。"));
    } catch (const std::runtime_error &e) {
        forms::MsgBox(QString::fromLocal8Bit(e.what()), {forms::Buttons::OK, forms::Icon::Critical},
                      QStringLiteral("工资发放"));
    }
}

// The payslips of the scope chosen: the grid's current row, the rows shown
// (as found and sorted), or every employee of the current row's month (or of
// the salary table).
QVector<payroll::Payslip> frmGzff::chosenSlips()
{
    forms::FlexGrid *grid = ui->MSHF;
    // Row 0 is the header, so fewer than two rows means there is no data.
    if (!m_rs.isOpen() || grid->Rows() < 2 || !payroll::showsPayslips(m_shown))
        return {};
    // Sorting and finding make grid rows differ from record order, hence recordOf. It counts from
    // 1 and fromRow from 0, so a result of 5 means record 4. A current row of 0, the header, is
    // taken as the first data row.
    const int current = grid->recordOf(std::max(1, grid->Row())) - 1;
    if (current < 0)
        return {};
    switch (ui->cboScope->currentIndex()) {
    case 0:
        return {payroll::Payslip::fromRow(m_rs, current)};
    case 1: {
        // Collected from top to bottom, so the payslips come out in the order the operator sees.
        QVector<int> shown;
        for (int row = 1; row < grid->Rows(); ++row)
            shown << grid->recordOf(row) - 1;
        return payroll::Payslip::fromRows(m_rs, shown);
    }
    default:
        break;
    }
    // The month comes from the current row because an employee's history spans several months. The
    // rows are queried again since the grid may hold only that employee's.
    const payroll::Payslip here = payroll::Payslip::fromRow(m_rs, current);
    try {
        return payroll::Payslip::allRows(
            open(here.closed() ? payroll::viewQuery(View::Month, here.month) : payroll::viewQuery(View::Current, {})));
    } catch (const db::DbError &e) {
        // The empty list makes the callers stop as they do when there is nothing to print.
        showDbError(e);
        return {};
    }
}

void frmGzff::writePdf()
{
    const QVector<payroll::Payslip> slips = chosenSlips();
    if (slips.isEmpty()) {
        information(QStringLiteral("没有可以打印的工资条。"));
        return;
    }
    // One file per employee is a choice of the layout box but not a PayslipPrinter layout; it asks
    // for a folder and goes to writeFiles instead of writePdf.
    const bool perEmployee = ui->cboLayout->currentIndex() == 2;
    QString target;
    if (targetChooser())
        target = targetChooser()(this, perEmployee);
    else if (perEmployee)
        target = QFileDialog::getExistingDirectory(this, QStringLiteral("工资条保存到文件夹"));
    else
        target = QFileDialog::getSaveFileName(this, QStringLiteral("保存工资条"),
                                              QStringLiteral("工资条-%1.pdf").arg(slips.first().monthText()),
                                              QStringLiteral("PDF 文件 (*.pdf)"));
    if (target.isEmpty())
        return;
    // The name is taken from the text box, so an edited name is printed even if it has not been
    // saved.
    const payroll::PayslipPrinter printer(ui->txtOrganisationName->text().trimmed());
    SlipProgress progress(this, int(slips.size()));
    try {
        if (perEmployee) {
            bool stopped = false;
            const QStringList files = printer.writeFiles(target, slips, progress.callback(), &stopped);
            // Files finished before a cancel are kept and counted: stopping after 3 of 10 reports
            // 3. The single PDF below is removed instead, so nothing is saved.
            information(stopped ? QStringLiteral("已取消：已生成 %1 个文件，其余没有生成。").arg(files.size())
                                : QStringLiteral("已生成 %1 个工资条文件。").arg(files.size()));
        } else if (printer.writePdf(target, slips, printLayout(), progress.callback())) {
            information(QStringLiteral("工资条已保存：%1").arg(target));
        } else {
            information(QStringLiteral("已取消，没有保存文件。"));
        }
    } catch (const std::runtime_error &e) {
        forms::MsgBox(QString::fromLocal8Bit(e.what()), {forms::Buttons::OK, forms::Icon::Critical},
                      QStringLiteral("工资条"));
    }
}

void frmGzff::preview()
{
    const QVector<payroll::Payslip> slips = chosenSlips();
    if (slips.isEmpty()) {
        information(QStringLiteral("没有可以打印的工资条。"));
        return;
    }
    const payroll::PayslipPrinter printer(ui->txtOrganisationName->text().trimmed());
    const payroll::PayslipPrinter::Layout layout = printLayout();
    QPrinter device(QPrinter::HighResolution);
    // print() expects a prepared page, so the paper is set before the dialog asks for the first
    // drawing.
    payroll::PayslipPrinter::preparePage(device, layout);
    QPrintPreviewDialog dialog(&device, this);
    dialog.setWindowTitle(QStringLiteral("工资条打印预览"));
    // The dialog asks for painting when it opens and again when settings such as the page change,
    // so each request draws all the slips afresh. The captured locals stay valid because exec()
    // returns only after the dialog is closed.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *p) {
        SlipProgress progress(this, int(slips.size()));
        // Caught inside the handler because Qt does not support exceptions passing through its
        // signal delivery.
        try {
            printer.print(*p, slips, layout, progress.callback());
        } catch (const std::runtime_error &e) {
            forms::MsgBox(QString::fromLocal8Bit(e.what()), {forms::Buttons::OK, forms::Icon::Critical},
                          QStringLiteral("工资条"));
        }
    });
    dialog.exec();
}
