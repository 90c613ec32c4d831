#include "GridTools.h"

#include "DeploymentSettings.h"
#include "FileDialog.h"
#include "FlexGrid.h"
#include "GridTableSource.h"
#include "MsgBox.h"
#include "Recordset.h"
#include "RecordsetModel.h"
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <numeric>

namespace data {

namespace {

GridTools::FileChooser &fileChooser()
{
    static GridTools::FileChooser chooser;
    return chooser;
}

std::function<QString()> &operatorName()
{
    static std::function<QString()> name;
    return name;
}

std::function<void(QWidget *)> &importer()
{
    static std::function<void(QWidget *)> open;
    return open;
}

std::function<void(const QString &, const QString &)> &recordHistory()
{
    static std::function<void(const QString &, const QString &)> open;
    return open;
}

const QString XlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV 文件 (*.csv)");
const QString PdfFilter = QStringLiteral("PDF 文件 (*.pdf)");

QString suffixOf(GridTools::Format format)
{
    switch (format) {
    case GridTools::Format::Xlsx: return QStringLiteral("xlsx");
    case GridTools::Format::Csv: return QStringLiteral("csv");
    case GridTools::Format::Pdf: return QStringLiteral("pdf");
    }
    return {};
}

QString filterOf(GridTools::Format format)
{
    switch (format) {
    case GridTools::Format::Xlsx: return XlsxFilter;
    case GridTools::Format::Csv: return CsvFilter;
    case GridTools::Format::Pdf: return PdfFilter;
    }
    return {};
}

// The store of the last export folder, beside the deployment settings.
QSettings exportSettings()
{
    const QString folder = QFileInfo(config::DeploymentSettings::filePath()).absolutePath();
    return QSettings(folder + QStringLiteral("/Export.conf"), QSettings::IniFormat);
}

QString lastFolder()
{
    const QString folder = exportSettings().value(QStringLiteral("LastFolder")).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolder(const QString &file)
{
    QSettings settings = exportSettings();
    settings.setValue(QStringLiteral("LastFolder"), QFileInfo(file).absolutePath());
}

const QString ExportTitle = QStringLiteral("导出");

} // namespace

GridTools::GridTools(forms::FlexGrid *grid, QWidget *window) : QObject(grid), m_grid(grid), m_window(window)
{
    setObjectName(QStringLiteral("gridTools"));
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &GridTools::headerClicked);
    connect(grid, &forms::FlexGrid::dataSourceBound, this, &GridTools::rebound);
    grid->viewport()->installEventFilter(this);
    grid->installEventFilter(this);

    const auto shortcut = [this, window](const QKeySequence &keys, auto action) {
        auto *s = new QShortcut(keys, window);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { showFindBar(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportRows(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { print(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findPrevious(); });

    // The find bar is made when it is first asked for: its controls cost a
    // window's first open several milliseconds.
}

GridTools::~GridTools() = default;

GridTools *GridTools::of(const forms::FlexGrid *grid)
{
    return grid ? grid->findChild<GridTools *>(QStringLiteral("gridTools"), Qt::FindDirectChildrenOnly) : nullptr;
}

void GridTools::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void GridTools::setOperatorName(std::function<QString()> name)
{
    operatorName() = std::move(name);
}

void GridTools::setImporter(std::function<void(QWidget *window)> open)
{
    importer() = std::move(open);
}

void GridTools::setRecordKey(const QString &table, const QString &keyColumn)
{
    m_historyTable = table;
    m_keyColumn = keyColumn;
}

void GridTools::setRecordHistory(std::function<void(const QString &table, const QString &key)> open)
{
    recordHistory() = std::move(open);
}

QString GridTools::currentKey() const
{
    const db::Recordset *rs = m_grid->dataSource();
    const int record = m_grid->recordOf(m_grid->Row());
    if (!rs || m_keyColumn.isEmpty() || record < 1 || record > rs->recordCount())
        return {};
    for (int c = 0; c < rs->fieldCount(); ++c)
        if (rs->fieldName(c).compare(m_keyColumn, Qt::CaseInsensitive) == 0) {
            const QVariant key = rs->valueAt(record - 1, c);
            return key.isNull() ? QString() : key.toString();
        }
    return {};
}

void GridTools::makeFindBar()
{
    if (m_bar)
        return;
    // The bar lies over the grid's lower rows; the window keeps its size.
    m_bar = new QFrame(m_grid);
    m_bar->setObjectName(QStringLiteral("findBar"));
    static_cast<QFrame *>(m_bar)->setFrameShape(QFrame::StyledPanel);
    m_bar->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(m_bar);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("查找:"), m_bar));
    m_findBox = new QLineEdit(m_bar);
    m_findBox->setObjectName(QStringLiteral("findText"));
    m_findBox->setPlaceholderText(QStringLiteral("输入要找的内容"));
    m_findBox->setClearButtonEnabled(true);
    m_findBox->installEventFilter(this);
    layout->addWidget(m_findBox, 1);
    m_count = new QLabel(m_bar);
    m_count->setObjectName(QStringLiteral("findCount"));
    layout->addWidget(m_count);
    const auto button = [this, layout](const QString &text, const QString &tip, auto action) {
        auto *b = new QToolButton(m_bar);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, action);
        layout->addWidget(b);
    };
    button(QStringLiteral("▲"), QStringLiteral("上一条 (Shift+F3)"), [this] { findPrevious(); });
    button(QStringLiteral("▼"), QStringLiteral("下一条 (F3)"), [this] { findNext(); });
    button(QStringLiteral("✕"), QStringLiteral("关闭查找 (Esc)"), [this] { clearFind(); });
    connect(m_findBox, &QLineEdit::textChanged, this, &GridTools::setFindText);
    m_bar->hide();
}

QWidget *GridTools::findBar() const
{
    return m_bar;
}

QString GridTools::findText() const
{
    return m_findBox ? m_findBox->text() : QString();
}

QString GridTools::findCountText() const
{
    return m_count ? m_count->text() : QString();
}

void GridTools::placeFindBar()
{
    const QRect area = m_grid->viewport()->geometry();
    const int rowHeight = std::max(1, m_grid->verticalHeader()->defaultSectionSize());
    int height = m_bar->sizeHint().height();
    if (area.height() >= 3 * rowHeight) {
        m_bar->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    } else {
        // A grid of a row or two would be hidden under the bar: it lies over
        // the captions instead, and the rows stay in sight.
        height = std::max(m_grid->horizontalHeader()->height(), m_bar->minimumSizeHint().height());
        m_bar->setGeometry(area.left(), area.top() - m_grid->horizontalHeader()->height(), area.width(), height);
    }
    m_bar->raise();
}

void GridTools::showFindBar()
{
    makeFindBar();
    placeFindBar();
    m_bar->show();
    updateCount();
    m_findBox->setFocus();
    m_findBox->selectAll();
}

void GridTools::setFindText(const QString &text)
{
    makeFindBar();
    if (m_findBox->text() != text) {
        m_findBox->setText(text); // comes back here through textChanged
        return;
    }
    if (text.isEmpty()) {
        m_filtered = false;
        m_matches.clear();
        m_matchedText.clear();
    } else {
        m_grid->readAll(); // every row, not only those read so far
        if (!m_records)
            m_records = std::make_unique<GridTableSource>(*m_grid, GridTableSource::Order::Records);
        if (!m_finder.isBuilt())
            buildIndex();
        // Typing on narrows the rows the shorter text left.
        const bool narrows = m_filtered && !m_matchedText.isEmpty() &&
                             foldForFind(text).contains(foldForFind(m_matchedText));
        m_matches = m_finder.match(text, narrows ? &m_matches : nullptr);
        m_matchedText = text;
        m_filtered = true;
    }
    applyOrder();
    updateCount();
}

void GridTools::clearFind()
{
    if (m_bar) {
        m_findBox->clear();
        m_bar->hide();
    }
    m_finder.clear();
    m_grid->setFocus();
}

void GridTools::updateCount()
{
    if (!m_count)
        return;
    const int total = m_grid->recordsetModel()->sourceCount();
    m_count->setText(QStringLiteral("共 %1 条 / 显示 %2 条").arg(total).arg(m_grid->Rows() - 1));
}

void GridTools::step(int direction)
{
    const int rows = m_grid->Rows() - 1;
    if (rows <= 0)
        return;
    int row = m_grid->Row();
    if (row < 1)
        row = direction > 0 ? 1 : rows;
    else
        row = (row - 1 + direction + rows) % rows + 1;
    m_grid->activateRow(row);
}

void GridTools::findNext()
{
    step(1);
}

void GridTools::findPrevious()
{
    step(-1);
}

void GridTools::rebound()
{
    // The rows are new: what was built over the old ones goes. A rebind of
    // the same rows (a move shows the record again) keeps the view's map.
    if (m_grid->hasRowMap())
        return;
    m_records.reset();
    m_sorted.clear();
    // A save or a delete under a find reads again only the rows it changed.
    const db::Recordset *rs = m_grid->dataSource();
    std::optional<std::vector<db::RowEdit>> edits;
    if (m_filtered && m_finder.isBuilt() && rs && rs == m_indexed && rs->isOpen())
        edits = rs->editsSince(m_indexedVersion);
    if (!edits)
        m_finder.clear();
    if (!m_filtered && m_sortColumn == 0)
        return;
    m_records = std::make_unique<GridTableSource>(*m_grid, GridTableSource::Order::Records);
    if (m_filtered) {
        if (edits)
            m_finder.follow(*m_records, *edits);
        else
            buildIndex();
        m_indexedVersion = rs && rs->isOpen() ? rs->version() : 0;
        m_matches = m_finder.match(m_matchedText);
    }
    if (m_sortColumn > 0)
        sortAll();
    applyOrder();
    updateCount();
}

void GridTools::buildIndex()
{
    m_finder.build(*m_records);
    m_indexed = m_grid->dataSource();
    m_indexedVersion = m_indexed && m_indexed->isOpen() ? m_indexed->version() : 0;
}

void GridTools::headerClicked(int column)
{
    if (column < 1)
        return;
    QHeaderView *header = m_grid->horizontalHeader();
    if (column != m_sortColumn) {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    } else if (m_sortOrder == Qt::AscendingOrder) {
        m_sortOrder = Qt::DescendingOrder;
    } else {
        m_sortColumn = 0;
    }
    m_sorted.clear();
    if (m_sortColumn > 0) {
        m_grid->readAll();
        m_records = std::make_unique<GridTableSource>(*m_grid, GridTableSource::Order::Records);
        sortAll();
        header->setSortIndicator(column, m_sortOrder);
        header->setSortIndicatorShown(true);
    } else {
        header->setSortIndicatorShown(false);
    }
    applyOrder();
    updateCount();
}

void GridTools::sortAll()
{
    int sourceColumn = -1;
    for (int c = 0; c < m_records->columnCount(); ++c)
        if (m_records->gridColumn(c) == m_sortColumn)
            sourceColumn = c;
    std::vector<int> all(size_t(m_records->rowCount()));
    std::iota(all.begin(), all.end(), 0);
    m_sorted = sortRows(*m_records, std::move(all), sourceColumn, m_sortOrder);
}

void GridTools::applyOrder()
{
    if (!m_filtered && m_sortColumn == 0) {
        m_grid->clearRowMap();
        return;
    }
    std::vector<int> map;
    if (m_sortColumn == 0) {
        map = m_matches;
    } else if (!m_filtered) {
        map = m_sorted;
    } else {
        std::vector<char> kept(size_t(m_grid->recordsetModel()->sourceCount()), 0);
        for (const int r : m_matches)
            if (r >= 0 && size_t(r) < kept.size())
                kept[size_t(r)] = 1;
        map.reserve(m_matches.size());
        for (const int r : m_sorted)
            if (kept[size_t(r)])
                map.push_back(r);
    }
    m_grid->setRowMap(std::move(map));
}

QString GridTools::caption() const
{
    return m_window ? m_window->windowTitle() : QString();
}

PageHeading GridTools::heading() const
{
    return headingFor(caption());
}

PageHeading GridTools::headingFor(const QString &title)
{
    return {title, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
            operatorName() ? operatorName()() : QString()};
}

void GridTools::rememberFolderOf(const QString &file)
{
    rememberFolder(file);
}

QString GridTools::chooseFile(QWidget *window, const QString &title, const QString &suggested,
                              const QStringList &filters, QString *chosenFilter)
{
    // A bare file name starts in the folder the last export went to.
    const QString start = QFileInfo(suggested).isRelative() ? lastFolder() + QLatin1Char('/') + suggested : suggested;
    return fileChooser() ? fileChooser()(window, start, filters.join(QStringLiteral(";;")), chosenFilter)
                         : forms::saveFileName(window, title, start, filters, chosenFilter);
}

QString GridTools::defaultName(Format format) const
{
    QString name = caption().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("导出");
    // A caption is no path.
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            c = u'_';
    return QStringLiteral("%1 %2.%3").arg(name, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                          suffixOf(format));
}

QString GridTools::exportRows()
{
    QString chosenFilter = XlsxFilter;
    const QString filters = QStringList{XlsxFilter, CsvFilter, PdfFilter}.join(QStringLiteral(";;"));
    const QString suggested = lastFolder() + QLatin1Char('/') + defaultName(Format::Xlsx);
    QString path = chooseFile(m_window, QStringLiteral("导出"), suggested, filters.split(QStringLiteral(";;")),
                              &chosenFilter);
    if (path.isEmpty())
        return {};
    const QString suffix = QFileInfo(path).suffix().toLower();
    Format format = chosenFilter == CsvFilter ? Format::Csv : chosenFilter == PdfFilter ? Format::Pdf : Format::Xlsx;
    if (suffix == QLatin1String("csv"))
        format = Format::Csv;
    else if (suffix == QLatin1String("pdf"))
        format = Format::Pdf;
    else if (suffix == QLatin1String("xlsx"))
        format = Format::Xlsx;
    return exportTo(format, path);
}

QString GridTools::exportRows(Format format)
{
    QString chosenFilter = filterOf(format);
    const QString suggested = lastFolder() + QLatin1Char('/') + defaultName(format);
    const QString path = chooseFile(m_window, QStringLiteral("导出"), suggested, {filterOf(format)}, &chosenFilter);
    if (path.isEmpty())
        return {};
    return exportTo(format, path);
}

QString GridTools::exportTo(Format format, QString path)
{
    if (QFileInfo(path).suffix().compare(suffixOf(format), Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + suffixOf(format);
    m_grid->readAll(); // every row, not only those read so far
    const GridTableSource source(*m_grid);
    const int rows = source.rowCount();
    QProgressDialog progress(QStringLiteral("正在导出 %1 条记录……").arg(rows), QStringLiteral("取消"), 0,
                             std::max(rows, 1), m_window);
    progress.setWindowTitle(ExportTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const ExportProgress tell = [&progress](int written) {
        progress.setValue(written);
        progress.setLabelText(QStringLiteral("已写入 %1 条记录……").arg(written));
        return !progress.wasCanceled();
    };
    ExportResult result = ExportResult::Cancelled;
    try {
        switch (format) {
        case Format::Xlsx: result = writeXlsx(source, path, tell); break;
        case Format::Csv: result = writeCsv(source, path, tell); break;
        case Format::Pdf: result = writePdf(source, path, heading(), tell); break;
        }
    } catch (const ExportError &e) {
        progress.close();
        forms::MsgBox(e.text(), {forms::Buttons::OK, forms::Icon::Critical}, ExportTitle);
        return {};
    }
    progress.close();
    if (result == ExportResult::Cancelled)
        return {};
    rememberFolder(path);
    forms::MsgBox(QStringLiteral("已导出 %1 条记录到\n%2").arg(rows).arg(QDir::toNativeSeparators(path)),
                  {forms::Buttons::OK, forms::Icon::Information}, ExportTitle);
    return path;
}

void GridTools::print()
{
    m_grid->readAll();
    const GridTableSource source(*m_grid);
    const TablePrinter table(source, heading());
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(caption());
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
    layout.setOrientation(table.orientationFor(layout));
    printer.setPageLayout(layout);
    const int pages = table.pageCount(printer);
    if (pages > 200 &&
        forms::MsgBox(QStringLiteral("要打印的表格共 %1 页，预览需要一些时间。继续吗？").arg(pages),
                      {forms::Buttons::YesNo, forms::Icon::Information}, QStringLiteral("打印")) != forms::Answer::Yes)
        return;
    QPrintPreviewDialog preview(&printer, m_window);
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(caption()));
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&table](QPrinter *target) {
        try {
            table.paint(*target);
        } catch (const ExportError &e) {
            forms::MsgBox(e.text(), {forms::Buttons::OK, forms::Icon::Critical}, QStringLiteral("打印"));
        }
    });
    preview.exec();
}

void GridTools::showMenu(const QPoint &globalPos)
{
    QMenu menu(m_grid);
    menu.addAction(QStringLiteral("查找…\tCtrl+F"), this, [this] { showFindBar(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("导出为 Excel…"), this, [this] { exportRows(Format::Xlsx); });
    menu.addAction(QStringLiteral("导出为 CSV…"), this, [this] { exportRows(Format::Csv); });
    menu.addAction(QStringLiteral("导出为 PDF…"), this, [this] { exportRows(Format::Pdf); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("打印…\tCtrl+P"), this, [this] { print(); });
    if (importer() && m_window) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("导入…"), this, [this] {
            if (m_window)
                importer()(m_window);
        });
    }
    if (recordHistory() && !m_keyColumn.isEmpty()) {
        menu.addSeparator();
        QAction *history = menu.addAction(QStringLiteral("本记录的修改历史"), this, [this] {
            const QString key = currentKey();
            if (!key.isEmpty())
                recordHistory()(m_historyTable, key);
        });
        history->setEnabled(!currentKey().isEmpty());
    }
    menu.exec(globalPos);
}

bool GridTools::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_findBox && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            findNext();
            return true;
        case Qt::Key_F3:
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        case Qt::Key_Escape:
            clearFind();
            return true;
        default:
            break;
        }
    } else if (watched == m_grid->viewport() && event->type() == QEvent::ContextMenu) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        if ((menu->modifiers() & m_menuModifiers) == m_menuModifiers)
            showMenu(menu->globalPos());
        return true;
    } else if (watched == m_grid && event->type() == QEvent::Resize && m_bar && m_bar->isVisible()) {
        placeFindBar();
    } else if (watched == m_grid && event->type() == QEvent::KeyPress && m_bar && m_bar->isVisible() &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        clearFind();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace data
