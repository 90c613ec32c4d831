/*
 * Shows a chosen report as a grid and a chart, and saves or prints both. run copies the options
 * from the widgets and sends the query to a worker thread; finished takes the Outcome back on the
 * window's thread and fills the grid, the chart and the titles from it. Only one query uses the
 * connection at a time: a request made meanwhile sets m_again and is run when the current one
 * ends. m_listsStale makes the next run read the months and departments again as well. Saving and
 * printing work from what is shown and do not query again.
 */
#include "frmTjbb.h"
#include "ui_frmTjbb.h"

#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "GridTools.h"
#include "HelpManual.h"
#include "MsgBox.h"
#include "RecordWindow.h"
#include "TablePrinter.h"
#include "GridTableSource.h"
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using reports::Report;

// What the worker hands back to the window. It holds plain data only, since the worker must not
// touch widgets. The options used can differ from those asked for, because the worker may replace
// the month.
struct frmTjbb::Outcome {
    db::Recordset rs;
    QStringList months, departments;
    reports::Options used;
    Report report = Report::HeadcountByDepartment;
    bool failed = false;
    qint32 number = 0;
    QString description;
    bool lists = false; // the months and departments were read
};

namespace {

const QString Title = QStringLiteral("统计报表");
const QString AllDepartments = QStringLiteral("全部部门");
const QString PngFilter = QStringLiteral("PNG 图片 (*.png)");
const QString PdfFilter = QStringLiteral("PDF 文件（图表和表格） (*.pdf)");

// Text in this form compares in the order of time, which run relies on when it puts the two ends
// of a range in order.
QString monthText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

void critical(const QString &text, const QString &title = Title)
{
    forms::MsgBox(text, {forms::Buttons::OK, forms::Icon::Critical}, title);
}

} // namespace

// The list and the dates are filled before their signals are connected, so filling them starts no
// query. The connection is opened before the first row is selected, because that selection starts
// the first run.
frmTjbb::frmTjbb(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmTjbb>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("reports"));

    m_view = new QChartView(ui->chartHolder);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(ui->chartHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    for (const reports::ReportInfo &r : reports::reportList()) {
        auto *item = new QListWidgetItem(r.title, ui->lstReport);
        // The report is stored with the item, so the rest of the window does not depend on the row
        // number.
        item->setData(Qt::UserRole, int(r.report));
    }
    const QDate today = QDate::currentDate();
    ui->dtTo->setDate(today);
    // Eleven months back plus the current month makes twelve, as both ends are included.
    ui->dtFrom->setDate(today.addMonths(-11));
    ui->cboDepartment->addItem(AllDepartments);

    new data::GridTools(ui->MSHF, this);
    connect(&m_watcher, &QFutureWatcher<std::shared_ptr<Outcome>>::finished, this, &frmTjbb::finished);
    connect(ui->lstReport, &QListWidget::currentRowChanged, this, [this] {
        showOptions();
        run();
    });
    // fillOptions changes the combo boxes itself; m_filling keeps those changes from starting
    // another query.
    const auto optionChanged = [this] {
        if (!m_filling)
            run();
    };
    connect(ui->cboDepartment, &QComboBox::currentIndexChanged, this, optionChanged);
    connect(ui->cboMonth, &QComboBox::currentIndexChanged, this, optionChanged);
    connect(ui->cboMonths, &QComboBox::currentIndexChanged, this, optionChanged);
    connect(ui->dtFrom, &QDateEdit::dateChanged, this, optionChanged);
    connect(ui->dtTo, &QDateEdit::dateChanged, this, optionChanged);
    connect(ui->cmdRefresh, &QPushButton::clicked, this, &frmTjbb::refresh);
    connect(ui->cmdSaveChart, &QPushButton::clicked, this, &frmTjbb::saveChartAs);
    connect(ui->cmdPrint, &QPushButton::clicked, this, &frmTjbb::print);
    connect(ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);

    m_connection = recordwindow::openConnection();
    ui->lstReport->setCurrentRow(0);
}

frmTjbb::~frmTjbb()
{
    // The query in flight uses the connection: it ends before the connection goes.
    m_watcher.waitForFinished();
    // The grid is a child widget, destroyed after the members, so it has to let go of m_rs before
    // that goes.
    ui->MSHF->setDataSource(nullptr);
}

Report frmTjbb::report() const
{
    const QListWidgetItem *item = ui->lstReport->currentItem();
    return item ? Report(item->data(Qt::UserRole).toInt()) : Report::HeadcountByDepartment;
}

void frmTjbb::showReport(Report report)
{
    for (int row = 0; row < ui->lstReport->count(); ++row)
        if (ui->lstReport->item(row)->data(Qt::UserRole).toInt() == int(report)) {
            // Selecting the row that is already current emits no signal, so the query is started
            // directly. In the other case the signal updates the options and runs it.
            if (ui->lstReport->currentRow() == row)
                run();
            else
                ui->lstReport->setCurrentRow(row);
            return;
        }
}

void frmTjbb::refresh()
{
    // A refresh reads the months and departments again too, not just the figures.
    m_listsStale = true;
    run();
}

reports::Options frmTjbb::options() const
{
    reports::Options o;
    // Entry 0 is 全部部门, which stays an empty department and so sets no filter.
    if (ui->cboDepartment->currentIndex() > 0)
        o.department = ui->cboDepartment->currentText();
    o.month = ui->cboMonth->currentText();
    o.monthCount = ui->cboMonths->currentIndex() == 1 ? 24 : 12;
    o.fromMonth = monthText(ui->dtFrom->date());
    o.toMonth = monthText(ui->dtTo->date());
    return o;
}

void frmTjbb::showOptions()
{
    // Controls a report does not need are disabled but keep their values. options() still reads
    // them, and the query for the report decides which of them count.
    const int needs = reports::info(report()).needs;
    ui->lbDepartment->setEnabled(needs & reports::NeedsDepartment);
    ui->cboDepartment->setEnabled(needs & reports::NeedsDepartment);
    ui->lbMonth->setEnabled(needs & reports::NeedsClosedMonth);
    ui->cboMonth->setEnabled(needs & reports::NeedsClosedMonth);
    ui->cboMonths->setEnabled(needs & reports::NeedsMonthCount);
    for (QWidget *w : {static_cast<QWidget *>(ui->lbFrom), static_cast<QWidget *>(ui->dtFrom),
                       static_cast<QWidget *>(ui->lbTo), static_cast<QWidget *>(ui->dtTo)})
        w->setEnabled(needs & reports::NeedsMonthRange);
}

void frmTjbb::run()
{
    // Without a connection the window stays usable but starts no query.
    if (!m_connection)
        return;
    if (m_watcher.isRunning()) {
        // One query at a time on the connection; the newest wish runs next.
        m_again = true;
        return;
    }
    m_again = false;
    // Report and options are copied here, on the window's thread, so that the worker sees a fixed
    // state while the operator goes on changing the controls.
    const Report r = report();
    reports::Options o = options();
    // From 2024-05 to 2024-02 is taken as 2024-02 to 2024-05. Only the copy is swapped; the date
    // fields keep what was entered.
    if (o.fromMonth > o.toMonth)
        std::swap(o.fromMonth, o.toMonth);
    ui->lbStatus->setText(QStringLiteral("正在统计……"));
    // The worker gets a plain pointer. It stays valid because the destructor waits for the worker
    // before the connection is released.
    db::Connection *connection = m_connection.get();
    const bool lists = m_listsStale;
    m_watcher.setFuture(QtConcurrent::run([connection, r, o, lists]() {
        auto outcome = std::make_shared<Outcome>();
        outcome->report = r;
        outcome->used = o;
        outcome->lists = lists;
        try {
            if (lists) {
                outcome->months = reports::closedMonths(*connection);
                outcome->departments = reports::departments(*connection);
                // Without a month chosen (or one no longer closed) the newest.
                if (!outcome->months.contains(o.month))
                    outcome->used.month = outcome->months.value(0);
            }
            // Uses the outcome's options and not the captured ones, so that a month replaced above
            // takes effect.
            outcome->rs = reports::run(*connection, r, outcome->used);
        } catch (const db::DbError &e) {
            // The error travels back as data, since a message box may only be opened on the
            // window's thread.
            outcome->failed = true;
            outcome->number = e.number();
            outcome->description = e.description();
        } catch (const std::exception &) {
            // Nothing escapes the worker: the window says the figures failed.
            outcome->failed = true;
            outcome->number = db::Err::Fail;
            outcome->description = QStringLiteral("统计时出错，没有得到数字。");
        }
        return outcome;
    }));
}

void frmTjbb::fillOptions(const Outcome &outcome)
{
    m_filling = true;
    const QString department = ui->cboDepartment->currentText();
    ui->cboDepartment->clear();
    ui->cboDepartment->addItem(AllDepartments);
    ui->cboDepartment->addItems(outcome.departments);
    // The department chosen before is looked up again by name. If it is gone, findText gives -1
    // and max turns that into entry 0, all departments.
    ui->cboDepartment->setCurrentIndex(std::max(0, ui->cboDepartment->findText(department)));
    ui->cboMonth->clear();
    ui->cboMonth->addItems(outcome.months);
    // Selects the month the worker really used, which may be the newest one instead of the earlier
    // choice. With no closed months nothing is selected.
    ui->cboMonth->setCurrentIndex(ui->cboMonth->findText(outcome.used.month));
    m_filling = false;
}

void frmTjbb::finished()
{
    std::shared_ptr<Outcome> outcome = m_watcher.result();
    // A result nobody waits for any more is dropped whole, including any lists it read;
    // m_listsStale is still set then, so the next run reads them again.
    if (m_again || outcome->report != report()) {
        // The operator asked for something else meanwhile.
        run();
        return;
    }
    // The flag is cleared only after success, so after a failure the next run tries the lists
    // again.
    if (outcome->lists && !outcome->failed) {
        fillOptions(*outcome);
        m_listsStale = false;
    }
    // On failure the earlier grid and chart stay in place and reportShown is not emitted.
    if (outcome->failed) {
        ui->lbStatus->setText(QStringLiteral("统计失败：%1").arg(outcome->description));
        critical(outcome->description, QString::number(outcome->number));
        return;
    }
    const reports::ReportInfo &info = reports::info(outcome->report);
    // The grid holds a pointer to m_rs, so it is detached while the recordset is replaced and
    // attached again afterwards.
    ui->MSHF->setDataSource(nullptr);
    m_rs = std::move(outcome->rs);
    // Must be set before chartTitle is called below, which describes the options from here.
    m_shown = outcome->used;
    ui->MSHF->setDataSource(&m_rs);
    // Captions start at grid column 1; column 0 is the grid's own and is given no width below.
    for (int c = 0; c < info.captions.size(); ++c)
        ui->MSHF->setHeaderCaption(c + 1, info.captions[c]);
    ui->MSHF->setColWidth(0, 0);
    setWindowTitle(QStringLiteral("%1 - %2").arg(Title, info.title));

    m_data = reports::chartData(info, m_rs);
    // setChart hands the new chart to the view but leaves the previous one to the caller, so the
    // old chart is fetched first and deleted once it has been replaced.
    QChart *old = m_view->chart();
    m_view->setChart(reports::makeChart(info, m_data, chartTitle()).release());
    delete old;
    ui->lbStatus->setText(m_data.empty() ? reports::NoData : QStringLiteral("共 %1 项").arg(m_rs.recordCount()));
    emit reportShown();
}

// Reads m_shown and not the controls, so the title names what was queried. Leave days by month
// might read 每月销假天数（2024-01 至 2024-03）; parts the report does not use are left out, and without
// parts the plain title stands.
QString frmTjbb::chartTitle() const
{
    const reports::ReportInfo &info = reports::info(report());
    QStringList parts;
    if (info.needs & reports::NeedsClosedMonth)
        parts << (m_shown.month.isEmpty() ? QStringLiteral("没有结算月") : m_shown.month);
    if (info.needs & reports::NeedsMonthCount)
        parts << QStringLiteral("最近 %1 个结算月").arg(m_shown.monthCount);
    if (info.needs & reports::NeedsMonthRange)
        parts << (m_shown.fromMonth == m_shown.toMonth ? m_shown.fromMonth
                                                       : QStringLiteral("%1 至 %2").arg(m_shown.fromMonth, m_shown.toMonth));
    if ((info.needs & reports::NeedsDepartment) && !m_shown.department.isEmpty())
        parts << m_shown.department;
    return parts.isEmpty() ? info.title : QStringLiteral("%1（%2）").arg(info.title, parts.join(QStringLiteral("，")));
}

void frmTjbb::changeEvent(QEvent *event)
{
    // ActivationChange comes both when the window gains and when it loses activation;
    // isActiveWindow lets only the gain start a new query.
    QWidget::changeEvent(event);
    // Back from another window that may have saved: the figures as they are now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_view->chart()) {
        // Another window may have closed a month or changed a department, so the lists are read
        // again with the figures.
        m_listsStale = true;
        run();
    }
}

// Shared by the picture, the PDF and the printer. It draws only the chart's own rectangle of the
// scene and keeps its proportions, so part of the target may stay empty.
void frmTjbb::renderChart(QPainter &painter, const QRectF &target)
{
    QChart *chart = m_view->chart();
    if (!chart)
        return;
    chart->scene()->render(&painter, target, chart->sceneBoundingRect(), Qt::KeepAspectRatio);
}

double frmTjbb::chartAspect() const
{
    // Height over width: a view of 800 by 400 gives 0.5, which is also the value used while the
    // view has no width.
    return m_view->width() > 0 ? double(m_view->height()) / m_view->width() : 0.5;
}

// The suffix decides the format: pdf in upper or lower case writes the chart with the table, and
// any other suffix writes a PNG of the chart alone. Failures are reported here, so the caller only
// needs the result.
bool frmTjbb::saveChart(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        const data::GridTableSource source(*ui->MSHF);
        try {
            data::writePdf(source, path, data::GridTools::headingFor(windowTitle()), {},
                           [this](QPainter &p, const QRectF &area, double) { renderChart(p, area); }, chartAspect());
        } catch (const data::ExportError &e) {
            critical(e.text());
            return false;
        }
        return true;
    }
    // Twice the size on screen for a sharper picture: a view of 800 by 400 is saved as 1600 by
    // 800.
    const QSize size = m_view->size() * 2;
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the chart may not cover all of it.
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderChart(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failure in any of the three steps leaves
    // an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        critical(QStringLiteral("无法保存图表到 %1：%2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void frmTjbb::saveChartAs()
{
    QString chosen = PngFilter;
    const QString suggested = QStringLiteral("%1 %2.png").arg(reports::info(report()).title,
                                                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QString path = data::GridTools::chooseFile(this, QStringLiteral("保存图表"), suggested, {PngFilter, PdfFilter},
                                               &chosen);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is appended, not exchanged, so a name like "a.b" becomes "a.b.png"; the chosen
    // filter decides which suffix is added.
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf"))
        path += chosen == PdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
    if (!saveChart(path))
        return;
    // Reached only after a successful save, so a folder where saving failed is not remembered.
    data::GridTools::rememberFolderOf(path);
    forms::MsgBox(QStringLiteral("图表已保存到\n%1").arg(path), {forms::Buttons::OK, forms::Icon::Information},
                  QStringLiteral("保存图表"));
}

// Runs each time the preview asks for its pages, so the table is set up anew from the grid for the
// printer as it is then. The chart goes on the lead page, ahead of the table.
void frmTjbb::printTo(QPrinter &printer)
{
    const data::GridTableSource source(*ui->MSHF);
    data::TablePrinter table(source, data::GridTools::headingFor(windowTitle()));
    table.setLeadPage([this](QPainter &p, const QRectF &area, double) { renderChart(p, area); }, chartAspect());
    try {
        table.paint(printer);
    } catch (const data::ExportError &e) {
        critical(e.text(), QStringLiteral("打印"));
    }
}

void frmTjbb::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    // A starting layout of A4 upright with margins of 12 mm; it is set before the preview takes
    // the printer.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
    // The preview keeps a pointer to the printer, so the printer is declared first and outlives
    // it. exec blocks until the dialog is closed.
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(windowTitle()));
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [this](QPrinter *target) { printTo(*target); });
    preview.exec();
}
