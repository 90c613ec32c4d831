#pragma once

#include "Payslip.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace payroll {

// Draws payslips for the organisation `organisation` onto a printer or a
// PDF file, with Chinese glyphs embedded (a TrueType CJK font, so the text
// reads back as the characters drawn).
class PayslipPrinter {
public:
    enum class Layout {
        HalfPage, // one payslip per A5 half of an A4 page, a cut line between
        Strips,   // 工资条: a caption row above each employee's row, cut lines, as many per A4 as fit
    };
    // Called after each payslip with how many are done of how many; false stops.
    using Progress = std::function<bool(int done, int total)>;

    explicit PayslipPrinter(QString organisation);

    // The page that `layout` prints on: A4, the strips across.
    static void preparePage(QPagedPaintDevice &device, Layout layout);
    // Draws `slips` on `device` (its page prepared); false when `progress`
    // stopped it. Throws std::runtime_error when the device cannot be painted.
    bool print(QPagedPaintDevice &device, const QVector<Payslip> &slips, Layout layout,
               const Progress &progress = {}) const;
    // The same into a new PDF file at `path`; a stopped file is removed.
    // Throws std::runtime_error (message for the operator) when the file
    // cannot be written.
    bool writePdf(const QString &path, const QVector<Payslip> &slips, Layout layout,
                  const Progress &progress = {}) const;

    // One A5 PDF per payslip in `folder`, named by month and name
    // (fileName); a name that a file already has gets " (2)", " (3)".
    // Returns the files written, in order; `stopped` tells whether progress
    // stopped it. Throws std::runtime_error as writePdf.
    QStringList writeFiles(const QString &folder, const QVector<Payslip> &slips, const Progress &progress,
                           bool *stopped = nullptr) const;

    // "2026-12_张三.pdf": a file name on any system for any employee name
    // (no separators, quotes, control or reserved characters, no leading
    // dot, at most 200 bytes).
    static QString fileName(const Payslip &slip);

    // How many strips an A4 page holds.
    static int stripsPerPage();

private:
    class Texts;
    void drawHalfPage(QPainter &painter, Texts &texts, const QRectF &area, const Payslip &slip) const;
    void drawStrip(QPainter &painter, Texts &texts, const QRectF &area, const Payslip &slip) const;
    QString m_organisation;
};

} // namespace payroll
