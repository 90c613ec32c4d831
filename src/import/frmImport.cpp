/*
 * Drives the import window: a chosen file is read, its first rows are judged against the selected
 * table, and the result is shown before anything is written. Choosing a file, table, sheet,
 * encoding or column mapping leads back to showPreview, which rebuilds the grid and m_preview from
 * a fresh reader. The import then reads the file again from its start, using the mapping kept in
 * m_preview, and leaves the rows it turned down in m_refused for saving. Row and photo imports
 * both need an open connection and must get past backupFirst before they touch the database.
 */
#include "frmImport.h"

#include "Backup.h"
#include "BackupError.h"
#include "Connection.h"
#include "CsvReader.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "HelpManual.h"
#include "MsgBox.h"
#include "PhotoFolder.h"
#include "ProgramFolder.h"
#include "RecordWindow.h"
#include "ShowWindow.h"
#include "XlsxReader.h"
#include "ui_frmImport.h"
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>

namespace {

constexpr int PreviewRows = 100;
// File column f sits at grid column FixedColumns + f, so the first column of the file is grid
// column 3; the headers, mapping boxes and cells all rely on this offset.
constexpr int FixedColumns = 3; // 行, 结果, 原因

QString title()
{
    return QString::fromUtf8(forms::ProgramTitle);
}

// Only the ending decides, in any letter case: "LIST.XLSX" is a workbook, and every other name,
// .txt included, goes to the CSV reader.
bool isWorkbook(const QString &path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

} // namespace

frmImport::frmImport(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frmImport>())
{
    ui->setupUi(this);
    recordwindow::prepare(this, recordwindow::Border::Fixed);
    forms::setHelpSection(this, QStringLiteral("import"));
    // The titles must stand in the order of the ImportTarget::Table values, because the box's
    // index is cast straight to that enum and showFor sets it from one.
    ui->cboTable->addItems(import::ImportTarget::titles());
    // The order here must match the encodings array in newReader, which is picked from by index.
    ui->cboEncoding->addItems({QStringLiteral("自动识别"), QStringLiteral("UTF-8"), QStringLiteral("GB18030")});
    ui->cboSheet->setEnabled(false);
    ui->tblPreview->verticalHeader()->hide(); // the file's own row numbers are shown
    ui->cmdSaveRefused->setEnabled(false);
    ui->cmdImport->setEnabled(false);
    try {
        // A failed open leaves m_connection null. The window still appears, but showPreview,
        // importFile and importPhotoFolder return early on the null pointer.
        m_connection = std::make_unique<db::Connection>();
        m_connection->open(config::personnelConnectionString());
    } catch (const db::DbError &e) {
        m_connection.reset();
        forms::MsgBox(QStringLiteral("数据库连接出错! "), {forms::Buttons::OK, forms::Icon::None},
                      QStringLiteral("Error Message"), e.description());
    }
    connect(ui->cmdBrowse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择要导入的文件"), QString(),
                                                          QStringLiteral("表格文件 (*.xlsx *.csv *.txt);;所有文件 (*)"));
        if (!path.isEmpty())
            openFile(path);
    });
    connect(ui->cmdImport, &QPushButton::clicked, this, &frmImport::importFile);
    connect(ui->cmdSaveRefused, &QPushButton::clicked, this, [this] {
        const QFileInfo source(m_path);
        // The suggestion sits beside the source and keeps inner dots: "/data/a.b.csv" gives the
        // base name "a.b" before the suffix. A .txt source is offered as csv.
        const QString suggested = source.path() + QLatin1Char('/') + source.completeBaseName() +
                                  QStringLiteral("-被拒绝的行.") + (isWorkbook(m_path) ? QStringLiteral("xlsx") : QStringLiteral("csv"));
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存被拒绝的行"), suggested);
        if (!path.isEmpty())
            saveRefused(path);
    });
    connect(ui->cmdPhotos, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择照片所在的文件夹(文件名为员工编号)"));
        if (!folder.isEmpty())
            importPhotoFolder(folder);
    });
    connect(ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // The choices can change before a file is picked; without the path check each change would try
    // to read an empty path.
    const auto again = [this] {
        if (!m_path.isEmpty())
            showPreview();
    };
    connect(ui->cboTable, &QComboBox::currentIndexChanged, this, [this, again] {
        m_preview.mapping.clear(); // the new table's columns are matched afresh
        again();
    });
    // Another sheet may have quite different columns, so a mapping made by position for the
    // previous one cannot be carried over.
    connect(ui->cboSheet, &QComboBox::currentIndexChanged, this, [this, again] {
        m_preview.mapping.clear();
        again();
    });
    // Unlike table and sheet, a change of encoding keeps the mapping: the columns stay where they
    // are and only their text is decoded differently.
    connect(ui->cboEncoding, &QComboBox::currentIndexChanged, this, again);
    // toggled fires on checking and on unchecking, so this one connection hears a change in either
    // direction.
    connect(ui->optSkip, &QRadioButton::toggled, this, again);
}

frmImport::~frmImport() = default;

frmImport *frmImport::showFor(const QWidget *recordWindow)
{
    // Each record window is named after its class, its table after the same initials.
    static const std::pair<const char *, import::ImportTarget::Table> tables[] = {
        {"tbYgjbxx", import::ImportTarget::Employees},
        {"frmYgkqxx", import::ImportTarget::Attendance},
        {"frmYggzpj", import::ImportTarget::Evaluations},
        {"frmYggz", import::ImportTarget::Salaries},
    };
    frmImport *window = forms::showWindow<frmImport>();
    // With a null window, or a name not in the list, the table chosen earlier stays as it is.
    for (const auto &[name, table] : tables)
        if (recordWindow && recordWindow->objectName() == QLatin1String(name))
            window->ui->cboTable->setCurrentIndex(table);
    return window;
}

// Each pass over the file gets its own reader, since a reader streams forward and the preview has
// already consumed rows. The constructors may throw ReadError, so callers build the reader inside
// their try block.
std::unique_ptr<import::SheetReader> frmImport::newReader() const
{
    // An empty sheet box has index -1, for instance when the names could not be read; the clamp
    // turns that into the first sheet.
    if (isWorkbook(m_path))
        return std::make_unique<import::XlsxReader>(m_path, std::max(0, ui->cboSheet->currentIndex()));
    const import::CsvReader::Encoding encodings[] = {import::CsvReader::Encoding::Guess,
                                                     import::CsvReader::Encoding::Utf8,
                                                     import::CsvReader::Encoding::Gb18030};
    auto reader = std::make_unique<import::CsvReader>(m_path, encodings[std::max(0, ui->cboEncoding->currentIndex())]);
    ui->lbEncoding->setText(QStringLiteral("编码:") + reader->encodingName());
    return reader;
}

void frmImport::openFile(const QString &path)
{
    m_path = path;
    ui->txtFile->setText(path);
    // Dropping the old preview also drops its mapping, so the new file's columns are matched from
    // scratch. The refused rows go too, as they belong to the previous file.
    m_preview = {};
    m_refused = {};
    ui->cmdSaveRefused->setEnabled(false);
    ui->lbSummary->clear();
    const bool workbook = isWorkbook(path);
    ui->cboEncoding->setEnabled(!workbook);
    ui->cboSheet->setEnabled(workbook);
    {
        // Clearing and refilling the box would otherwise emit currentIndexChanged and run
        // showPreview in the middle of the change; the single call at the end does it once.
        const QSignalBlocker block(ui->cboSheet);
        ui->cboSheet->clear();
        ui->lbEncoding->clear();
        if (workbook) {
            try {
                ui->cboSheet->addItems(import::XlsxReader(path).sheetNames());
            } catch (const import::ReadError &) {
                // showPreview says why
            }
        }
    }
    showPreview();
}

import::RowJudge::Existing frmImport::existing() const
{
    return ui->optUpdate->isChecked() ? import::RowJudge::Existing::Update : import::RowJudge::Existing::Skip;
}

// The mapping is the one the last preview ended with, including the user's changes in the boxes,
// so the import follows what the grid shows.
QVector<int> frmImport::chosenMapping() const
{
    return m_preview.mapping;
}

void frmImport::showPreview()
{
    QTableWidget *t = ui->tblPreview;
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(0);
    // Stays disabled on every early return below; only a preview that ran to its end enables the
    // import again.
    ui->cmdImport->setEnabled(false);
    if (!m_connection)
        return;
    const import::ImportTarget target = import::ImportTarget::of(import::ImportTarget::Table(ui->cboTable->currentIndex()));
    // Copied before m_preview is replaced, so the user's choices carry into the new preview. An
    // empty mapping is passed as null to have the columns matched afresh.
    const QVector<int> mapping = m_preview.mapping;
    try {
        std::unique_ptr<import::SheetReader> reader = newReader();
        m_preview = import::preview(*reader, target, existing(), *m_connection, PreviewRows,
                                    mapping.isEmpty() ? nullptr : &mapping);
    } catch (const import::ReadError &e) {
        // Clearing the preview on failure also discards the mapping, so the next attempt starts
        // with a new match.
        m_preview = {};
        ui->lbSummary->setText(e.text());
        forms::MsgBox(e.text(), {forms::Buttons::OK, forms::Icon::Warning}, title());
        return;
    } catch (const db::DbError &e) {
        m_preview = {};
        ui->lbSummary->setText(e.description());
        return;
    }
    const int fileColumns = int(m_preview.header.cells.size());
    t->setColumnCount(FixedColumns + fileColumns);
    QStringList headers{QStringLiteral("行"), QStringLiteral("结果"), QStringLiteral("原因")};
    for (const QVariant &cell : m_preview.header.cells)
        headers << import::cellText(cell);
    t->setHorizontalHeaderLabels(headers);
    // Grid row 0 holds the mapping boxes, so preview row r is shown in grid row r + 1.
    t->setRowCount(1 + int(m_preview.rows.size()));
    t->setItem(0, 0, new QTableWidgetItem(QStringLiteral("导入到")));
    QStringList ignored;
    for (int f = 0; f < fileColumns; ++f) {
        auto *box = new QComboBox(t);
        box->addItem(QStringLiteral("(不导入)"), -1);
        for (int c : target.columns)
            box->addItem(target.column(c).caption, c);
        // An unmapped column has -1, which finds the first entry. A column number missing from the
        // list makes findData return -1, and the clamp again selects "not imported".
        box->setCurrentIndex(std::max(0, box->findData(m_preview.mapping.value(f, -1))));
        if (box->currentIndex() == 0)
            ignored << headers.value(FixedColumns + f);
        // Connected only after the initial selection is set; otherwise filling the grid would
        // itself trigger showPreview and recurse.
        connect(box, &QComboBox::currentIndexChanged, this, [this, f, box] {
            m_preview.mapping[f] = box->currentData().toInt();
            showPreview();
        });
        t->setCellWidget(0, FixedColumns + f, box);
    }
    int refused = 0;
    for (int r = 0; r < m_preview.rows.size(); ++r) {
        const import::Preview::Row &row = m_preview.rows.at(r);
        t->setItem(r + 1, 0, new QTableWidgetItem(QString::number(row.row.number)));
        auto *verdict = new QTableWidgetItem(import::Verdict::word(row.verdict.kind));
        if (row.verdict.kind == import::Verdict::Refused) {
            verdict->setForeground(Qt::red);
            ++refused;
        }
        t->setItem(r + 1, 1, verdict);
        t->setItem(r + 1, 2, new QTableWidgetItem(row.verdict.reason));
        for (int f = 0; f < fileColumns; ++f) {
            const int column = m_preview.mapping.value(f, -1);
            // A mapped column shows the value as it will be stored.
            const QVariant shown = column >= 0 && !row.verdict.values.isEmpty() ? row.verdict.values.value(column)
                                                                               : row.row.cells.value(f);
            t->setItem(r + 1, FixedColumns + f, new QTableWidgetItem(import::cellText(shown)));
        }
    }
    t->resizeColumnsToContents();
    // A long reason is capped at 320 pixels so that it does not push the file's own columns out of
    // view.
    t->setColumnWidth(2, std::min(t->columnWidth(2), 320));
    QString summary = QStringLiteral("前 %1 行中有 %2 行不能导入。").arg(m_preview.rows.size()).arg(refused);
    if (!ignored.isEmpty())
        summary += QStringLiteral("不导入的列:") + ignored.join(QStringLiteral("、"));
    ui->lbSummary->setText(summary);
    ui->cmdImport->setEnabled(true);
}

// Callers check m_connection first, as it is dereferenced here. On false the user has already been
// told why, so callers simply return.
bool frmImport::backupFirst()
{
    // A database on a server is backed up by the server's own means.
    if (m_connection->dialect().engine() != db::Dialect::Engine::Sqlite)
        return true;
    try {
        const backup::CopyResult copy = backup::Backup::takeInto(
            config::personnelDatabasePath(), backup::Backup::folderFor(config::programFolder()),
            config::DeploymentSettings::backupKeep(), QDateTime::currentDateTime());
        // A copy that was made but did not pass its check stops the import just like one that
        // failed.
        if (copy.good)
            return true;
        forms::MsgBox(QStringLiteral("导入前的备份没有通过检查,没有导入:") + copy.problem,
                      {forms::Buttons::OK, forms::Icon::Critical}, title());
    } catch (const backup::BackupError &e) {
        forms::MsgBox(QStringLiteral("导入前的备份没有成功,没有导入:") + e.message(), {forms::Buttons::OK, forms::Icon::Critical},
                      title());
    }
    return false;
}

void frmImport::importFile()
{
    if (!m_connection || m_path.isEmpty() || !backupFirst())
        return;
    const import::ImportTarget target = import::ImportTarget::of(import::ImportTarget::Table(ui->cboTable->currentIndex()));
    import::ImportOptions options;
    options.existing = existing();
    options.onlyIfAllReady = ui->optAll->isChecked();
    options.mapping = chosenMapping();
    QProgressDialog progress(QStringLiteral("正在导入 %1 ...").arg(QFileInfo(m_path).fileName()), QStringLiteral("取消"), 0,
                             1000, this);
    progress.setWindowTitle(title());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Progress is scaled to thousandths: position 300 of 1200 gives 250. A size of 0 shows 0
    // instead of dividing by it. The dialog is window-modal, so setValue also processes events,
    // which lets a click on cancel arrive; the callback then returns false.
    options.progress = [&progress](qint64 position, qint64 size) {
        progress.setValue(int(size > 0 ? position * 1000 / size : 0));
        return !progress.wasCanceled();
    };
    import::ImportSummary summary;
    try {
        std::unique_ptr<import::SheetReader> reader = newReader();
        summary = import::importRows(*reader, target, options, *m_connection);
    } catch (const import::ReadError &e) {
        summary.failure = e.text() + QStringLiteral(",什么也没有写入。");
    } catch (const db::DbError &e) {
        summary.failure = e.description();
    }
    progress.reset();
    // Replaced on each run, so a run without refused rows empties the list and disables the save
    // button.
    m_refused = summary.refusedRows;
    ui->cmdSaveRefused->setEnabled(!m_refused.rows.isEmpty());
    const QString text = summary.text();
    forms::MsgBox(text, {forms::Buttons::OK, summary.written ? forms::Icon::Information : forms::Icon::Warning}, title());
    showPreview(); // the rows' verdicts now
    // Set again because showPreview has just overwritten the label with its own summary.
    ui->lbSummary->setText(text);
}

void frmImport::saveRefused(const QString &path)
{
    try {
        m_refused.save(path);
        ui->lbSummary->setText(QStringLiteral("被拒绝的 %1 行已保存到 %2").arg(m_refused.rows.size()).arg(path));
    } catch (const import::ReadError &e) {
        forms::MsgBox(e.text(), {forms::Buttons::OK, forms::Icon::Critical}, title());
    }
}

void frmImport::importPhotoFolder(const QString &folder)
{
    // The order matters: backupFirst uses the connection, so the null check must come before it.
    if (!m_connection || !backupFirst())
        return;
    try {
        const import::PhotoReport report = import::importPhotos(folder, *m_connection);
        ui->lbSummary->setText(QStringLiteral("存入照片 %1 张,没有用上的文件 %2 个。").arg(report.stored).arg(report.unused.size()));
        forms::MsgBox(report.text(), {forms::Buttons::OK, forms::Icon::Information}, title());
    } catch (const db::DbError &e) {
        forms::MsgBox(QStringLiteral("照片没有导入:") + e.description(), {forms::Buttons::OK, forms::Icon::Critical}, title());
    }
}
