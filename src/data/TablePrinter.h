#pragma once

#include "TableExport.h"
#include "TableSource.h"
#include <QPageLayout>
#include <QString>
#include <QVector>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace data {

// What the top of every page says.
struct PageHeading {
    QString title;        // the window's caption
    QString date;         // yyyy-MM-dd, today unless given
    QString operatorName; // who printed it
};

// The rows of a source as a paged table: the heading at the top of each
// page, the captions repeated on every page, "第 n 页 / 共 m 页" at the foot,
// columns fitted to the page width (elided where they must be), numbers to
// the right. Chinese is drawn in the CJK font, which a PDF embeds.
// What the first page shows between its heading and the table (a chart above
// the rows it is drawn from), given its area in device pixels and the device
// pixels per point.
using LeadPage = std::function<void(QPainter &painter, const QRectF &area, double pixelsPerPoint)>;

class TablePrinter {
public:
    TablePrinter(const TableSource &source, PageHeading heading);

    // Draws `lead` on the first page above the table, as high as `heightPerWidth`
    // times the page's width (at most three fifths of the page).
    void setLeadPage(LeadPage lead, double heightPerWidth = 0.5)
    {
        m_lead = std::move(lead);
        m_leadAspect = heightPerWidth;
    }

    // Landscape when the columns at their natural widths do not fit the
    // width of `layout` upright.
    QPageLayout::Orientation orientationFor(const QPageLayout &layout) const;
    // Pages the rows take on `device` as it is laid out now.
    int pageCount(QPagedPaintDevice &device) const;
    // Paints every page; Cancelled when `progress` (told the rows drawn) says stop.
    ExportResult paint(QPagedPaintDevice &device, const ExportProgress &progress = {}) const;

private:
    struct Layout;
    Layout layoutFor(QPagedPaintDevice &device) const;

    const TableSource &m_source;
    PageHeading m_heading;
    QVector<double> m_natural; // natural column widths, in points
    LeadPage m_lead;
    double m_leadAspect = 0;
};

// The table as a PDF file at `path` (A4, upright or landscape as it fits),
// written under a temporary name and renamed when whole, as the exports are.
// With `lead`, the first page shows it above the table (see setLeadPage).
ExportResult writePdf(const TableSource &source, const QString &path, const PageHeading &heading,
                      const ExportProgress &progress = {}, const LeadPage &lead = {}, double leadHeightPerWidth = 0.5);

} // namespace data
