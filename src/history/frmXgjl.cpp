#include "frmXgjl.h"
#include "ui_frmXgjl.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "GridTools.h"
#include "HelpManual.h"
#include "MsgBox.h"
#include "RecordWindow.h"
#include "ShowWindow.h"
#include "clsYggz.h"
#include "clsYggzpj.h"
#include "clsYgjbxx.h"
#include "clsYgkqxx.h"
#include <QHash>
#include <QHeaderView>

namespace {

// The grid's columns, in the order the statement selects them.
const QString GridColumns = QStringLiteral("ixh,vcsj,vcczy,vcck,vccz,vcbm,vcjl,ihs,vcnr,vczy");
const char *const Captions[] = {"序号", "时间", "操作员", "窗口或命令", "操作", "表", "记录", "行数", "修改内容", "摘要"};
constexpr int ContentColumn = 8;

struct Table {
    const char *name;
    const char *caption;
};
const Table Tables[] = {
    {"", "全部"},
    {"tbygjbxx", "员工基本信息"},
    {"tbygkqxx", "员工考勤信息"},
    {"tbyggzpj", "员工工作评价信息"},
    {"tbyggz", "员工工资信息"},
    {"tbdlxx", "登录用户"},
    {"tbgzff", "工资发放"},
};

// A column as the record windows name it ("底薪"), with its own name.
QString columnCaption(const QString &table, const QString &column)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> c;
        for (const RecordController::Setup &s :
             {clsYgjbxx::setup(), clsYgkqxx::setup(), clsYggzpj::setup(), clsYggz::setup()})
            for (const RecordController::Column &column : s.columns)
                if (!column.caption.isEmpty())
                    c.insert(s.table + QLatin1Char('.') + column.column, column.caption);
        c.insert(QStringLiteral("tbdlxx.vcyhm"), QStringLiteral("用户名"));
        c.insert(QStringLiteral("tbdlxx.vcmm"), QStringLiteral("密码"));
        return c;
    }();
    const QString caption = captions.value(table + QLatin1Char('.') + column);
    return caption.isEmpty() ? column : QStringLiteral("%1 (%2)").arg(caption, column);
}

QString shown(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("(空)") : value.toString();
}

} // namespace

frmXgjl::frmXgjl(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmXgjl>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("history"));
    for (const Table &t : Tables)
        ui->cboVcbm->addItem(QString::fromUtf8(t.caption), QString::fromLatin1(t.name));
    const QDate today = QDate::currentDate();
    ui->dtFrom->setDate(today.addMonths(-1));
    ui->dtTo->setDate(today);
    ui->tblChanges->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tblChanges->verticalHeader()->setVisible(false);
    // Find, sort, export and print of the page shown, as in the record windows.
    new data::GridTools(ui->MSHF, this);

    connect(ui->cmdQuery, &QPushButton::clicked, this, &frmXgjl::query);
    connect(ui->cmdAll, &QPushButton::clicked, this, &frmXgjl::showAll);
    connect(ui->cmdNewer, &QPushButton::clicked, this, &frmXgjl::newer);
    connect(ui->cmdOlder, &QPushButton::clicked, this, &frmXgjl::older);
    connect(ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->MSHF, &forms::FlexGrid::gridClicked, this, &frmXgjl::showChanges);

    m_connection = recordwindow::openConnection();
    showPage(0);
}

frmXgjl::~frmXgjl()
{
    ui->MSHF->setDataSource(nullptr);
}

void frmXgjl::showRecord(const QString &table, const QString &key)
{
    forms::showWindow<frmXgjl>()->filterRecord(table, key);
}

void frmXgjl::filterRecord(const QString &table, const QString &key)
{
    ui->txtVcjl->setText(key);
    const int index = ui->cboVcbm->findData(table);
    ui->cboVcbm->setCurrentIndex(index < 0 ? 0 : index);
    ui->txtVcczy->clear();
    ui->chkFrom->setChecked(false);
    ui->chkTo->setChecked(false);
    query();
}

history::Filter frmXgjl::filter() const
{
    history::Filter f;
    f.key = ui->txtVcjl->text().trimmed();
    f.table = ui->cboVcbm->currentData().toString();
    f.operatorName = ui->txtVcczy->text().trimmed();
    if (ui->chkFrom->isChecked())
        f.from = ui->dtFrom->date().toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
    if (ui->chkTo->isChecked())
        f.to = ui->dtTo->date().toString(Qt::ISODate) + QStringLiteral(" 23:59:59");
    return f;
}

void frmXgjl::query()
{
    const history::Filter f = filter();
    if (!f.from.isEmpty() && !f.to.isEmpty() && f.from > f.to) {
        forms::MsgBox(QStringLiteral("起始日晚于截止日,请重新选择!"), {forms::Buttons::OK, forms::Icon::Information},
                      QStringLiteral("修改记录"));
        return;
    }
    m_filter = f;
    m_pages.clear();
    showPage(0);
}

void frmXgjl::showAll()
{
    ui->txtVcjl->clear();
    ui->cboVcbm->setCurrentIndex(0);
    ui->txtVcczy->clear();
    ui->chkFrom->setChecked(false);
    ui->chkTo->setChecked(false);
    query();
}

void frmXgjl::newer()
{
    if (m_pages.isEmpty())
        return;
    showPage(m_pages.takeLast());
}

void frmXgjl::older()
{
    const int rows = m_rs.isOpen() ? m_rs.recordCount() : 0;
    if (rows < PageSize)
        return;
    // The next page starts below the oldest entry of this one, on the index.
    const qint64 oldest = m_rs.valueAt(rows - 1, 0).toLongLong();
    m_pages.append(m_below);
    showPage(oldest);
}

void frmXgjl::showPage(qint64 below)
{
    if (!m_connection)
        return;
    try {
        const history::PageQuery q = history::pageQuery(m_filter, below, PageSize, GridColumns);
        db::Command command(*m_connection);
        command.setText(q.sql);
        for (const QVariant &p : q.parameters)
            command.addParameter(p);
        db::Recordset rows = command.executeQuery();
        ui->MSHF->setDataSource(nullptr);
        m_rs = std::move(rows);
        m_below = below;
    } catch (const db::DbError &e) {
        forms::MsgBox(e.description(), {forms::Buttons::OK, forms::Icon::Critical}, QString::number(e.number()));
        return;
    }
    ui->MSHF->setDataSource(&m_rs);
    for (int c = 0; c < int(std::size(Captions)); ++c)
        ui->MSHF->setTextMatrix(0, c + 1, QString::fromUtf8(Captions[c]));
    ui->MSHF->setUserResizableColumns(true);
    ui->MSHF->setColWidth(0, 0);
    const int rows = m_rs.recordCount();
    ui->cmdNewer->setEnabled(!m_pages.isEmpty());
    ui->cmdOlder->setEnabled(rows == PageSize);
    ui->lbPage->setText(rows == 0 ? QStringLiteral("没有符合条件的修改记录")
                                  : QStringLiteral("第 %1 页: 第 %2 至 %3 条 (按序号从新到旧)")
                                        .arg(m_pages.size() + 1)
                                        .arg(m_rs.valueAt(rows - 1, 0).toLongLong())
                                        .arg(m_rs.valueAt(0, 0).toLongLong()));
    showChanges();
}

QVector<history::ColumnChange> frmXgjl::changesOf(int row) const
{
    if (!m_rs.isOpen() || row < 1 || row > m_rs.recordCount())
        return {};
    return history::parseContent(m_rs.valueAt(row - 1, ContentColumn).toString());
}

void frmXgjl::showChanges()
{
    const int row = m_rs.isOpen() && m_rs.recordCount() > 0 ? qMax(1, ui->MSHF->recordOf(ui->MSHF->Row())) : 0;
    const QVector<history::ColumnChange> changes = changesOf(row);
    const QString table = row > 0 ? m_rs.valueAt(row - 1, 5).toString() : QString();
    ui->tblChanges->setRowCount(int(changes.size()));
    for (int r = 0; r < changes.size(); ++r) {
        const history::ColumnChange &c = changes[r];
        const QStringList texts{columnCaption(table, c.column), shown(c.before), shown(c.after)};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // A photo's digest is longer than its cell.
            item->setToolTip(texts[column]);
            ui->tblChanges->setItem(r, column, item);
        }
    }
}
