#include "TablePrinter.h"

#include "ChineseFonts.h"
#include "ReplacingFile.h"
#include <QDate>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace data {

namespace {

constexpr double BodyPoints = 9;
constexpr double TitlePoints = 14;
constexpr double PadPoints = 3;     // space either side of a cell's text
constexpr double MaxColumnPoints = 220;
constexpr int MeasuredRows = 4000;  // natural widths from at most these rows

// Pages are drawn in WenQuanYi Micro Hei: a font that maps the CJK radical
// code points onto the glyphs of the ideographs (as Noto CJK does) makes a
// PDF's text read back as radicals (工 as ⼯, 页 as ⻚), so a search in the
// file misses it. The window fonts stand in where it is missing.
QFont bodyFont(bool bold = false)
{
    forms::installChineseFonts();
    QFont font = forms::windowFont(QStringLiteral("WenQuanYi Micro Hei"), BodyPoints, bold);
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("黑体")});
    return font;
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// A QIODevice on a descriptor that keeps the errno of a failed write, so a
// full disk is told as such.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly); }
    int error() const { return m_error; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size && m_error == 0) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                m_error = errno;
            else
                done += n;
        }
        return m_error ? -1 : done;
    }

private:
    int m_fd;
    int m_error = 0;
};

} // namespace

struct TablePrinter::Layout {
    QRectF page;              // the printable area, device pixels
    double scale = 1;         // device pixels per point
    QVector<double> widths;   // per column, device pixels
    double titleHeight = 0, infoHeight = 0, rowHeight = 0, footHeight = 0;
    int rowsPerPage = 1;
    double leadHeight = 0;    // the band above the table on the first page
    int firstRows = 1;        // the rows under it
    int pages = 1;
    // The first row and the count of rows on `page`.
    int firstRowOf(int page) const { return page == 0 ? 0 : firstRows + (page - 1) * rowsPerPage; }
    int rowsOn(int page) const { return page == 0 ? firstRows : rowsPerPage; }
};

TablePrinter::TablePrinter(const TableSource &source, PageHeading heading)
    : m_source(source), m_heading(std::move(heading))
{
    if (m_heading.date.isEmpty())
        m_heading.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Natural widths in points, measured at 72 dpi from the captions and a
    // spread of rows, so a million rows are not all measured.
    const QFontMetricsF body(bodyFont()), bold(bodyFont(true));
    const int columns = source.columnCount(), rows = source.rowCount();
    m_natural.fill(0, columns);
    for (int c = 0; c < columns; ++c)
        m_natural[c] = bold.horizontalAdvance(oneLine(source.caption(c)));
    const int step = std::max(1, rows / MeasuredRows);
    for (int r = 0; r < rows; r += step)
        for (int c = 0; c < columns; ++c)
            m_natural[c] = std::max(m_natural[c], body.horizontalAdvance(oneLine(source.text(r, c))));
    for (double &w : m_natural)
        w = std::min(w, MaxColumnPoints) + 2 * PadPoints;
}

QPageLayout::Orientation TablePrinter::orientationFor(const QPageLayout &layout) const
{
    QPageLayout upright = layout;
    upright.setOrientation(QPageLayout::Portrait);
    double total = 0;
    for (const double w : m_natural)
        total += w;
    return total > upright.paintRect(QPageLayout::Point).width() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

TablePrinter::Layout TablePrinter::layoutFor(QPagedPaintDevice &device) const
{
    Layout l;
    l.scale = device.logicalDpiY() / 72.0;
    l.page = QRectF(0, 0, device.width(), device.height());
    const QFontMetricsF body(bodyFont(), &device);
    QFont titleFont = bodyFont(true);
    titleFont.setPointSizeF(TitlePoints);
    const QFontMetricsF title(titleFont, &device);
    l.titleHeight = title.height() * 1.4;
    l.infoHeight = body.height() * 1.6;
    l.rowHeight = body.height() * 1.45;
    l.footHeight = body.height() * 2;
    // Too wide for the page: the widest columns give way first, down to a
    // common width, so short values (names, dates, amounts) stay whole and
    // only long texts are cut.
    QVector<double> natural;
    double total = 0;
    for (const double w : m_natural) {
        natural.append(w * l.scale);
        total += natural.back();
    }
    double cap = std::numeric_limits<double>::max();
    if (total > l.page.width() && !natural.isEmpty()) {
        QVector<double> ascending = natural;
        std::sort(ascending.begin(), ascending.end());
        double rest = l.page.width();
        for (int i = 0; i < ascending.size(); ++i) {
            const double share = rest / double(ascending.size() - i);
            if (ascending[i] > share) {
                cap = share;
                break;
            }
            rest -= ascending[i];
        }
    }
    for (const double w : natural)
        l.widths.append(std::min(w, cap));
    const double tableHeight = l.page.height() - l.titleHeight - l.infoHeight - l.footHeight - l.rowHeight;
    l.rowsPerPage = std::max(1, int(tableHeight / l.rowHeight));
    l.firstRows = l.rowsPerPage;
    if (m_lead) {
        l.leadHeight = std::min(l.page.width() * m_leadAspect, l.page.height() * 0.6);
        l.firstRows = std::max(0, int((tableHeight - l.leadHeight) / l.rowHeight));
    }
    const int rows = m_source.rowCount();
    const int after = std::max(0, rows - l.firstRows);
    l.pages = 1 + (after + l.rowsPerPage - 1) / l.rowsPerPage;
    return l;
}

int TablePrinter::pageCount(QPagedPaintDevice &device) const
{
    return layoutFor(device).pages;
}

ExportResult TablePrinter::paint(QPagedPaintDevice &device, const ExportProgress &progress) const
{
    const Layout l = layoutFor(device);
    QPainter p(&device);
    if (!p.isActive())
        throw ExportError(QStringLiteral("无法开始打印：打印机或文件不可用。"));
    QFont titleFont = bodyFont(true);
    titleFont.setPointSizeF(TitlePoints);
    const QFont body = bodyFont(), bold = bodyFont(true);
    const QFontMetricsF metrics(body, &device);
    const int columns = m_source.columnCount(), rows = m_source.rowCount();
    QVector<bool> right(columns);
    for (int c = 0; c < columns; ++c)
        right[c] = m_source.kind(c) == CellKind::Number;
    const double pad = PadPoints * l.scale;
    const QPen line(QColor(120, 120, 120), 0.5 * l.scale);

    const auto drawRow = [&](double y, const auto &textOf, bool header) {
        double x = l.page.left();
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, y, l.widths[c], l.rowHeight);
            if (header)
                p.fillRect(cell, QColor(225, 225, 225));
            p.setPen(line);
            p.drawRect(cell);
            p.setPen(Qt::black);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            const QString text = metrics.elidedText(oneLine(textOf(c)), Qt::ElideRight, std::max(0.0, inner.width()));
            p.drawText(inner, Qt::AlignVCenter | (right[c] && !header ? Qt::AlignRight : Qt::AlignLeft), text);
            x += l.widths[c];
        }
    };

    for (int page = 0; page < l.pages; ++page) {
        if (page > 0 && !device.newPage())
            throw ExportError(QStringLiteral("无法开始新的一页。"));
        double y = l.page.top();
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(l.page.left(), y, l.page.width(), l.titleHeight), Qt::AlignCenter, m_heading.title);
        y += l.titleHeight;
        p.setFont(body);
        const QRectF info(l.page.left(), y, l.page.width(), l.infoHeight);
        p.drawText(info, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("日期：%1").arg(m_heading.date));
        p.drawText(info, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("操作员：%1").arg(m_heading.operatorName));
        y += l.infoHeight;
        if (page == 0 && m_lead) {
            p.save();
            m_lead(p, QRectF(l.page.left(), y, l.page.width(), l.leadHeight), l.scale);
            p.restore();
            y += l.leadHeight;
        }
        const int first = l.firstRowOf(page), last = std::min(rows, first + l.rowsOn(page));
        // Captions over rows (or over an empty table), never alone under the lead.
        if (last > first || rows == 0) {
            p.setFont(bold);
            drawRow(y, [&](int c) { return m_source.caption(c); }, true);
            y += l.rowHeight;
        }
        p.setFont(body);
        for (int r = first; r < last; ++r) {
            drawRow(y, [&](int c) { return m_source.text(r, c); }, false);
            y += l.rowHeight;
        }
        p.drawText(QRectF(l.page.left(), l.page.bottom() - l.footHeight, l.page.width(), l.footHeight),
                   Qt::AlignCenter, QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(l.pages));
        if (progress && !progress(last)) {
            p.end();
            return ExportResult::Cancelled;
        }
    }
    p.end();
    return ExportResult::Written;
}

ExportResult writePdf(const TableSource &source, const QString &path, const PageHeading &heading,
                      const ExportProgress &progress, const LeadPage &lead, double leadHeightPerWidth)
{
    ReplacingFile file(path);
    DescriptorDevice out(file.descriptor());
    TablePrinter printer(source, heading);
    if (lead)
        printer.setLeadPage(lead, leadHeightPerWidth);
    ExportResult result = ExportResult::Cancelled;
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(heading.title);
        pdf.setCreator(QStringLiteral("Perlona"));
        pdf.setResolution(600);
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                           QPageLayout::Millimeter);
        layout.setOrientation(printer.orientationFor(layout));
        pdf.setPageLayout(layout);
        // A write that failed ends the painting; the error is told below.
        result = printer.paint(pdf, [&](int rows) { return out.error() == 0 && (!progress || progress(rows)); });
    }
    if (out.error())
        throw ExportError(writeFailureText(path, out.error()));
    if (result == ExportResult::Cancelled)
        return result;
    file.commit();
    return result;
}

} // namespace data
