/*
 * Shows the change history a page at a time, lets it be filtered, and reports whether its chain of
 * digests still holds. A query takes the filter from the boxes and goes through showPage(), which
 * loads the recordset, prepares the texts the grid displays and refreshes the lower table for the
 * chosen entry. Paging keeps a stack of starting points, so going back repeats earlier queries.
 * Alongside, ChainWatch checks the chain on the same connection and reports through signals; its
 * verdict sets m_bad, which the row marks, the lower table's caption and the link to the entry all
 * read. Without a connection, pages and checks do nothing.
 */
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
#include "ChainWatch.h"
#include <QHeaderView>

namespace {

// The grid's columns, in the order the statement selects them.
const QString GridColumns = QStringLiteral("ixh,vcsj,vcczy,vcck,vccz,vcbm,vcjl,ihs,vcnr,vczy");
// Same order as GridColumns. The column numbers below count from 0 in the recordset; the grid's
// own columns are one higher, hence the + 1 wherever the grid is addressed.
const char *const Captions[] = {"序号", "时间", "操作员", "窗口或命令", "操作", "表", "记录", "行数", "修改内容", "摘要"};
constexpr int ContentColumn = 8;

constexpr int TableColumn = 5;
constexpr int RowsColumn = 7;
constexpr int DigestColumn = 9;

QString textAt(const db::Recordset &rs, int row, int column)
{
    const QVariant v = rs.valueAt(row, column);
    return v.isNull() ? QString() : v.toString();
}

} // namespace

frmXgjl::frmXgjl(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::frmXgjl>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("history"));
    // Stays at index 0 with empty data: the resets select index 0, and filter() then passes an
    // empty table, which means any.
    ui->cboVcbm->addItem(QStringLiteral("全部"), QString());
    for (const history::TableChoice &t : history::tableChoices())
        ui->cboVcbm->addItem(t.caption, t.table);
    const QDate today = QDate::currentDate();
    ui->dtFrom->setDate(today.addMonths(-1));
    ui->dtTo->setDate(today);
    ui->tblChanges->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tblChanges->verticalHeader()->setVisible(false);
    // Find, sort, export and print of the page shown, as in the record windows.
    new data::GridTools(ui->MSHF, this);
    // The grid, its find, export and print show the operator's words.
    ui->MSHF->setColumnText(TableColumn + 1, [this](int record) { return m_tableTexts.value(record); });
    // value() returns an empty text for a record past the end, so a repaint while the lists are
    // being refilled does no harm.
    ui->MSHF->setColumnText(ContentColumn + 1, [this](int record) { return m_contentTexts.value(record); });
    ui->MSHF->setMarked([this](int record) {
        return m_bad != 0 && record < m_rs.recordCount() && m_rs.valueAt(record, 0).toLongLong() == m_bad;
    });
    ui->lbChain->setTextFormat(Qt::RichText);
    // m_bad is read at the click, so the link follows the latest verdict.
    connect(ui->lbChain, &QLabel::linkActivated, this, [this] { showEntry(m_bad); });

    connect(ui->cmdQuery, &QPushButton::clicked, this, &frmXgjl::query);
    connect(ui->cmdAll, &QPushButton::clicked, this, &frmXgjl::showAll);
    connect(ui->cmdNewer, &QPushButton::clicked, this, &frmXgjl::newer);
    connect(ui->cmdOlder, &QPushButton::clicked, this, &frmXgjl::older);
    connect(ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->MSHF, &forms::FlexGrid::gridClicked, this, &frmXgjl::showChanges);

    m_connection = recordwindow::openConnection();
    if (m_connection) {
        m_watch = new ChainWatch(*m_connection, this);
        connect(m_watch, &ChainWatch::checked, this, &frmXgjl::chainChecked);
        connect(m_watch, &ChainWatch::failed, this, &frmXgjl::chainUnreadable);
    }
    showPage(0);
    checkChain();
}

frmXgjl::~frmXgjl()
{
    // It reads through the connection, which goes before the children do.
    delete m_watch;
    // The grid is a child widget and is destroyed after the members, so it must let go of m_rs
    // first.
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
    // A table that the list does not hold falls back to 全部, leaving the key as the only filter.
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
    // A ticked day is widened to its first or last second, so both ends are included and the same
    // day in both boxes means that whole day.
    if (ui->chkFrom->isChecked())
        f.from = ui->dtFrom->date().toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
    if (ui->chkTo->isChecked())
        f.to = ui->dtTo->date().toString(Qt::ISODate) + QStringLiteral(" 23:59:59");
    return f;
}

void frmXgjl::query()
{
    const history::Filter f = filter();
    // Comparing as text works because the ISO form has a fixed width with the largest unit first.
    if (!f.from.isEmpty() && !f.to.isEmpty() && f.from > f.to) {
        forms::MsgBox(QStringLiteral("起始日晚于截止日,请重新选择!"), {forms::Buttons::OK, forms::Icon::Information},
                      QStringLiteral("修改记录"));
        return;
    }
    // Kept only once accepted. Paging uses this copy, so edits in the boxes have no effect until
    // the next query.
    m_filter = f;
    // The stack belongs to the old filter; its starting points would be wrong under the new one.
    m_pages.clear();
    showPage(0);
    // Entries edited since the window opened are found too.
    checkChain();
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
    // A page that is not full is the last one. This also keeps rows - 1 from going negative on an
    // empty page.
    if (rows < PageSize)
        return;
    // The next page starts below the oldest entry of this one, on the index.
    const qint64 oldest = m_rs.valueAt(rows - 1, 0).toLongLong();
    // With entries 1 to 250, the first page shows 250 to 151. This pushes its 0 and asks for
    // entries below 151, giving 150 to 51; newer() pops the 0 again.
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
        // Read into a local first, so a failing query leaves the page on screen and its recordset
        // as they were.
        db::Recordset rows = command.executeQuery();
        // The grid points at m_rs, so it is detached before m_rs is replaced.
        ui->MSHF->setDataSource(nullptr);
        m_rs = std::move(rows);
        m_below = below;
        m_tableTexts.clear();
        m_contentTexts.clear();
        // The texts are made once per page, indexed by record; the column callbacks merely look
        // them up.
        for (int r = 0; r < m_rs.recordCount(); ++r) {
            const QString table = textAt(m_rs, r, TableColumn);
            m_tableTexts << history::tableCaption(table);
            m_contentTexts << history::changeSummary(table, textAt(m_rs, r, ContentColumn),
                                                     m_rs.valueAt(r, RowsColumn).toLongLong(),
                                                     textAt(m_rs, r, DigestColumn));
        }
    } catch (const db::DbError &e) {
        forms::MsgBox(e.description(), {forms::Buttons::OK, forms::Icon::Critical}, QString::number(e.number()));
        return;
    }
    ui->MSHF->setDataSource(&m_rs);
    for (int c = 0; c < int(std::size(Captions)); ++c)
        ui->MSHF->setTextMatrix(0, c + 1, QString::fromUtf8(Captions[c]));
    ui->MSHF->setUserResizableColumns(true);
    ui->MSHF->setColWidth(0, 0);
    // In pixels: the changes get the room, the digests lie past them.
    const int widths[] = {45, 140, 75, 90, 60, 100, 70, 40, 420, 300};
    for (int c = 0; c < int(std::size(widths)); ++c)
        ui->MSHF->setColWidth(c + 1, widths[c] * 15);
    const int rows = m_rs.recordCount();
    ui->cmdNewer->setEnabled(!m_pages.isEmpty());
    // A full page may also be the last, in which case the next one comes out empty.
    ui->cmdOlder->setEnabled(rows == PageSize);
    // The last row is the oldest, so its number comes first: the second page of 250 entries reads
    // 第 51 至 150 条.
    ui->lbPage->setText(rows == 0 ? QStringLiteral("没有符合条件的修改记录")
                                  : QStringLiteral("第 %1 页: 第 %2 至 %3 条 (按序号从新到旧)")
                                        .arg(m_pages.size() + 1)
                                        .arg(m_rs.valueAt(rows - 1, 0).toLongLong())
                                        .arg(m_rs.valueAt(0, 0).toLongLong()));
    showChanges();
}

QVector<history::ChangeLine> frmXgjl::changesOf(int row) const
{
    // Rows count from 1, as in the grid; 0 stands for no choice and gives an empty list.
    if (!m_rs.isOpen() || row < 1 || row > m_rs.recordCount())
        return {};
    const int r = row - 1;
    return history::changeLines(textAt(m_rs, r, TableColumn), textAt(m_rs, r, ContentColumn),
                                m_rs.valueAt(r, RowsColumn).toLongLong(), textAt(m_rs, r, DigestColumn));
}

void frmXgjl::showChanges()
{
    // The chosen grid row is translated to its record, since sorting can make them differ. A
    // header row counts as the first record, and 0 is left for an empty page.
    const int row = m_rs.isOpen() && m_rs.recordCount() > 0 ? qMax(1, ui->MSHF->recordOf(ui->MSHF->Row())) : 0;
    const QVector<history::ChangeLine> changes = changesOf(row);
    const bool bad = row > 0 && m_bad != 0 && m_rs.valueAt(row - 1, 0).toLongLong() == m_bad;
    ui->Label4->setText(bad ? QStringLiteral("所选修改的原值与新值 (此条与修改记录的摘要不符: 下面是数据库中现在的内容, 不一定是当时的修改)")
                            : QStringLiteral("所选修改的原值与新值"));
    ui->Label4->setStyleSheet(bad ? QStringLiteral("color: #a00000;") : QString());
    ui->tblChanges->setRowCount(int(changes.size()));
    for (int r = 0; r < changes.size(); ++r) {
        const history::ChangeLine &c = changes[r];
        const QStringList texts{c.item, c.before, c.after};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // A photo's digest is longer than its cell.
            item->setToolTip(texts[column]);
            // The table takes ownership of the item.
            ui->tblChanges->setItem(r, column, item);
        }
    }
}

bool frmXgjl::checkingChain() const
{
    return m_watch && m_watch->running();
}

void frmXgjl::checkChain()
{
    if (!m_watch)
        return;
    // Removes the red of an earlier verdict. m_bad itself stays until the new verdict arrives, so
    // the row keeps its mark meanwhile.
    ui->lbChain->setStyleSheet(QString());
    ui->lbChain->setText(QStringLiteral("正在校验修改记录……"));
    m_watch->start();
}

void frmXgjl::chainChecked(const history::ChainCheck &verdict)
{
    m_bad = verdict.firstBad;
    if (m_bad == 0) {
        ui->lbChain->setStyleSheet(QString());
        ui->lbChain->setText(verdict.entries == 0
                                 ? QStringLiteral("还没有修改记录")
                                 : QStringLiteral("修改记录已校验: 共 %1 条, 每一条都与它的摘要和上一条相符").arg(verdict.entries));
    } else {
        ui->lbChain->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
        // The label is rich text, so the problem's wording is escaped lest a < in it be read as
        // markup.
        ui->lbChain->setText(QStringLiteral("修改记录被改动过: %1。此条标为红色 <a href=\"#\">查看此条</a><br>"
                                            "修改记录是证据: 请管理员运行 perlona-setup --check 与备份核对")
                                 .arg(verdict.problem.toHtmlEscaped()));
    }
    ui->MSHF->markedChanged();
    // The chosen entry may be the one just found bad, or no longer be; the caption over the lower
    // table depends on it.
    showChanges();
}

void frmXgjl::chainUnreadable(const QString &why)
{
    // A check that could not finish names no entry, so the mark goes too.
    m_bad = 0;
    ui->lbChain->setStyleSheet(QStringLiteral("color: #a00000;"));
    ui->lbChain->setText(QStringLiteral("无法校验修改记录: %1").arg(why.toHtmlEscaped()));
    ui->MSHF->markedChanged();
}

void frmXgjl::showEntry(qint64 number)
{
    // Returns the record counted from 1, so that 0 can mean it is not on this page.
    const auto shownAt = [this](qint64 n) {
        for (int r = 0; r < m_rs.recordCount(); ++r)
            if (m_rs.valueAt(r, 0).toLongLong() == n)
                return r + 1;
        return 0;
    };
    if (number <= 0 || !m_connection)
        return;
    if (shownAt(number) == 0) {
        // The current filter could hide the entry, so everything is cleared before looking for it.
        ui->txtVcjl->clear();
        ui->cboVcbm->setCurrentIndex(0);
        ui->txtVcczy->clear();
        ui->chkFrom->setChecked(false);
        ui->chkTo->setChecked(false);
        m_filter = {};
        qint64 newest = 0;
        try {
            const QVector<history::Entry> top = history::page(*m_connection, {}, 0, 1);
            // Stays 0 when the lookup fails, which leads to the newest page below.
            newest = top.isEmpty() ? 0 : top.first().number;
        } catch (const db::DbError &) {
            // The page below says what is wrong with the database.
        }
        // The page that starts with the entry; 上一页 then leads back to the newest.
        m_pages.clear();
        // With newest 250 and entry 120, the page starts below 121, so 120 is its first row, and
        // the pushed 0 leads back to the top. The newest entry itself is on the first page
        // already.
        if (number < newest)
            m_pages.append(0);
        showPage(number < newest ? number + 1 : 0);
    }
    // Looked up again on the new page; an entry that is no longer there selects nothing.
    if (const int record = shownAt(number))
        ui->MSHF->activateRow(ui->MSHF->rowOf(record));
}
