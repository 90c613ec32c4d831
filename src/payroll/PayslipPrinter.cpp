/*
 * Draws payslips as strips on landscape A4, as two half pages on portrait A4, or as one A5 PDF per
 * slip. print() divides the slips over pages and hands each area to drawStrip() or drawHalfPage(),
 * which place their text through Texts::drawFitted(). writePdf() wraps print() for a single file,
 * while writeFiles() calls drawHalfPage() itself and carries one Texts from file to file. Measures
 * start in millimetres and are scaled by the device's resolution. A progress callback that returns
 * false stops a run: writePdf() then removes its file, writeFiles() keeps those it has written.
 */
#include "PayslipPrinter.h"

#include "ChineseAmount.h"
#include "NetPay.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <stdexcept>

namespace payroll {

namespace {

// Its ToUnicode map names each glyph by its ideograph (the Noto fonts map
// radicals to the same glyphs, so their text would read back as radicals).
const QString FontFamily = QStringLiteral("WenQuanYi Micro Hei");

// Four rows of 6 mm.
constexpr double StripMm = 24.0;   // title, caption row, value row, capitals
constexpr double CutGapMm = 6.0;   // the cut line runs in the middle
constexpr double MarginMm = 10.0;
constexpr double A4ShortMm = 210.0;

// Made once per size: a payslip run draws thousands of cells in a few fonts.
const QFont &font(double points, bool bold = false)
{
    // The map keeps its entries at fixed addresses, and Texts uses the address of a font as a
    // cache key. The same size and weight must therefore give the same object, not a copy.
    static std::map<std::pair<double, bool>, QFont> fonts;
    auto [it, added] = fonts.try_emplace({points, bold});
    if (added) {
        it->second = QFont(FontFamily);
        it->second.setStyleHint(QFont::SansSerif);
        it->second.setPointSizeF(points);
        it->second.setBold(bold);
    }
    return it->second;
}

QString amountText(const QVariant &value)
{
    // A Null leaves the cell empty, while a stored zero prints as "0.00".
    return value.isNull() ? QString() : ChineseAmount(value.toDouble()).figures();
}

QString capitalsText(const QVariant &value)
{
    // A Null is spelled out, so that an amount not yet computed cannot be taken for a blank line.
    return value.isNull() ? QStringLiteral("（未计算）") : QStringLiteral("人民币") + ChineseAmount(value.toDouble()).capitals();
}

} // namespace

// Texts laid out for the device once and drawn from the layout: a text is
// shaped once, not measured and then shaped again, and the texts every slip
// repeats (captions, titles, departments) are shaped once per run.
class PayslipPrinter::Texts {
public:
    explicit Texts(QPaintDevice *device) : m_device(device) {}
    // The next device, of the same resolution (one file after another).
    void setDevice(QPaintDevice *device) { m_device = device; }

    // One text shaped as a single line, with its natural size for placing it later.
    struct Laid {
        QTextLayout layout;
        double width = 0, height = 0;
        Laid(const QString &text, const QFont &font, QPaintDevice *device) : layout(text, font, device)
        {
            // Keeps the shaped glyphs after the layout ends, so drawing the text again does not
            // shape it again.
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Far wider than any cell, so the one line created here takes the whole text and
            // nothing wraps.
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            // The width of the text itself, not the huge line width set above.
            width = line.naturalTextWidth();
            // Unrounded, as drawText centres a line.
            height = line.ascent() + line.descent();
        }
    };

    // `text` laid out in `font`; kept for the run when `repeats`.
    const Laid &laid(const QString &text, const QFont &font, bool repeats)
    {
        // The single slot is overwritten by the next text that does not repeat, so the returned
        // reference holds only until then.
        if (!repeats) {
            m_once.emplace(text, font, m_device);
            return *m_once;
        }
        // Keyed by the font's address, so `font` must come from font() and not be a temporary.
        // Entries stay as long as this object lives, which suits captions and departments but
        // would pile up with names and amounts.
        auto &byText = m_repeated[&font];
        auto it = byText.find(text);
        if (it == byText.end())
            it = byText.emplace(text, std::make_unique<Laid>(text, font, m_device)).first;
        return *it->second;
    }

    // Draws `text` in `rect`, in a smaller size when it would not fit: an
    // amount is never cut short.
    void drawFitted(QPainter &p, const QRectF &rect, const QString &text, const QFont &base, int align = Qt::AlignCenter,
                    bool repeats = false)
    {
        // A figure keeps clear of its cell's border.
        const double pad = rect.height() * 0.15;
        const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
        const Laid &l = laid(text, base, repeats);
        // Measured as the painter's whole-pixel metrics measure it.
        const int width = qRound(l.width);
        const double room = rect.width() - 2 * pad;
        // The size shrinks in proportion: with room for 100 and a text 125 wide, 8 points become
        // 6.4, with 2 points as the floor. The test for a positive width keeps an empty text out
        // of the division.
        if (width > room && width > 0) {
            // This font is a local copy whose address means nothing to the cache, so the text is
            // drawn directly and not through laid().
            QFont smaller = base;
            smaller.setPointSizeF(std::max(2.0, base.pointSizeF() * room / width));
            p.setFont(smaller);
            p.drawText(inner, align | Qt::AlignVCenter, text);
            return;
        }
        // Placed as drawText places one line in a rectangle.
        double x = 0;
        // In an inner width of 100, a text 60 wide starts at 40 when aligned right and at 20 when
        // centred; otherwise it starts at 0. Vertically it is centred in each case.
        if (align & Qt::AlignRight)
            x = inner.width() - l.width;
        else if (align & Qt::AlignHCenter)
            x = (inner.width() - l.width) / 2;
        l.layout.draw(&p, QPointF(inner.x() + x, inner.y() + (inner.height() - l.height) / 2));
    }

private:
    QPaintDevice *m_device;
    std::optional<Laid> m_once;
    std::map<const QFont *, std::unordered_map<QString, std::unique_ptr<Laid>>> m_repeated;
};

namespace {

void drawCutLine(QPainter &p, double y, double left, double right)
{
    // The grey dashed pen must not carry over into the borders and text of the next slip.
    p.save();
    QPen pen(Qt::gray);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawLine(QPointF(left, y), QPointF(right, y));
    p.restore();
}

// The slip's cells in the strip's order: captions and values.
QStringList stripCaptions()
{
    // Must keep the order of stripValues(), since drawStrip() pairs the two lists by index. With
    // ten components there are fifteen columns.
    QStringList c{QStringLiteral("员工姓名"), QStringLiteral("所属部门")};
    for (const salary::Component &component : salary::components())
        c << component.caption;
    return c << QStringLiteral("应发合计") << QStringLiteral("扣款合计") << QStringLiteral("实发工资");
}

// The slip needs one entry per component, Null or not; a shorter list would shift the totals under
// the wrong captions.
QStringList stripValues(const Payslip &slip)
{
    QStringList v{slip.name, slip.department};
    for (const QVariant &amount : slip.components)
        v << amountText(amount);
    return v << amountText(slip.additions) << amountText(slip.deductions) << amountText(slip.netPay);
}

// The month paid, or the salary table as it stands, said once.
QString monthShown(const Payslip &slip)
{
    return slip.closed() ? slip.month : QStringLiteral("当前工资表（未结算）");
}

QString title(const QString &organisation, const Payslip &slip)
{
    const QString t = organisation.isEmpty() ? QString() : organisation + QStringLiteral("  ");
    return t + QStringLiteral("工资条  ") + monthShown(slip);
}

} // namespace

PayslipPrinter::PayslipPrinter(QString organisation) : m_organisation(std::move(organisation)) {}

int PayslipPrinter::stripsPerPage()
{
    // The last strip needs no gap below it, so one gap is added to the usable height: (210 - 20 +
    // 6) / (24 + 6) is 6.53, cut to 6. Six strips take 174 of the 190 mm, and a seventh would need
    // 204.
    return int((A4ShortMm - 2 * MarginMm + CutGapMm) / (StripMm + CutGapMm));
}

void PayslipPrinter::drawStrip(QPainter &p, Texts &t, const QRectF &area, const Payslip &slip) const
{
    // Title, captions, values and capitals share the height equally.
    const double row = area.height() / 4;
    static const QStringList captions = stripCaptions();
    const QStringList values = stripValues(slip);
    // With fifteen columns on landscape A4, 277 mm between the margins gives cells about 18.5 mm
    // wide. Longer texts are shrunk by drawFitted().
    const double cell = area.width() / captions.size();
    t.drawFitted(p, QRectF(area.left(), area.top(), area.width(), row), title(m_organisation, slip), font(9, true),
                 Qt::AlignLeft, true);
    // Width 0 draws a line one pixel wide at any resolution.
    p.setPen(QPen(Qt::black, 0));
    // The caption row shaded, then every cell's border in one call.
    p.fillRect(QRectF(area.left(), area.top() + row, area.width(), row), QColor(235, 235, 235));
    QVector<QRectF> cells;
    cells.reserve(2 * captions.size());
    for (int i = 0; i < captions.size(); ++i) {
        const QRectF head(area.left() + i * cell, area.top() + row, cell, row);
        // Captions and values alternate: column 3 has its caption in cells[6] and its value in
        // cells[7].
        cells << head << head.translated(0, row);
    }
    p.drawRects(cells);
    // A row in one font, then the other: fewer font changes in the file.
    for (int i = 0; i < captions.size(); ++i)
        t.drawFitted(p, cells[2 * i], captions[i], font(7.5, true), Qt::AlignCenter, true);
    // Name and department are centred, amounts aligned right. Of the values only the department is
    // cached, because many slips share it while names and amounts differ.
    for (int i = 0; i < captions.size(); ++i)
        t.drawFitted(p, cells[2 * i + 1], values[i], font(8), i < 2 ? int(Qt::AlignCenter) : int(Qt::AlignRight),
                     i == 1);
    t.drawFitted(p, QRectF(area.left(), area.top() + 3 * row, area.width(), row),
                 QStringLiteral("实发工资（大写）：") + capitalsText(slip.netPay), font(8), Qt::AlignLeft);
}

void PayslipPrinter::drawHalfPage(QPainter &p, Texts &t, const QRectF &area, const Payslip &slip) const
{
    // The fixed parts take 6.1 units: 3.1 above the table, 0.4 below it and 2.6 for the net pay
    // lines. That leaves room for nine table rows, which are the heading, the totals and up to
    // seven items on the longer side.
    const double unit = area.height() / 16; // sixteen lines to a half page
    double y = area.top();
    // Hands out the next band and moves y below it, so the order of the calls is the order on the
    // page.
    const auto line = [&](double lines) {
        const QRectF r(area.left(), y, area.width(), unit * lines);
        y += unit * lines;
        return r;
    };
    t.drawFitted(p, line(1.6), (m_organisation.isEmpty() ? QString() : m_organisation + QStringLiteral(" ")) +
                                   QStringLiteral("工资条"),
                 font(15, true), Qt::AlignCenter, true);
    const QString month = QStringLiteral("月份：") + monthShown(slip);
    // One band split into thirds for month, name and department.
    const QRectF who = line(1.2);
    t.drawFitted(p, QRectF(who.left(), who.top(), who.width() / 3, who.height()), month, font(10), Qt::AlignLeft,
                 true);
    t.drawFitted(p, QRectF(who.left() + who.width() / 3, who.top(), who.width() / 3, who.height()),
                 QStringLiteral("员工姓名：") + slip.name, font(10), Qt::AlignLeft);
    t.drawFitted(p, QRectF(who.left() + 2 * who.width() / 3, who.top(), who.width() / 3, who.height()),
                 QStringLiteral("所属部门：") + slip.department, font(10), Qt::AlignLeft, true);
    y += unit * 0.3;

    // Additions on the left, deductions on the right, each summed below.
    const double w = area.width() / 4;
    p.setPen(QPen(Qt::black, 0));
    // Column 0 is the left half and column 1 the right; each holds a caption and a value, a
    // quarter of the width apiece. It does not move y, so the caller passes the row's top.
    const auto cells = [&](double top, int column, const QString &caption, const QString &value, bool bold,
                           bool valueRepeats = false) {
        const QRectF c(area.left() + column * 2 * w, top, w, unit);
        const QRectF v = c.translated(w, 0);
        p.fillRect(c, QColor(240, 240, 240));
        p.drawRect(c);
        p.drawRect(v);
        t.drawFitted(p, c, caption, font(9.5, bold), Qt::AlignCenter, true);
        t.drawFitted(p, v, value, font(9.5, bold), Qt::AlignRight, valueRepeats);
    };
    const double top = y;
    cells(top, 0, QStringLiteral("应发项目"), QStringLiteral("金额"), true, true);
    cells(top, 1, QStringLiteral("扣款项目"), QStringLiteral("金额"), true, true);
    // The two sides count their rows separately, starting at 1 because row 0 is the heading. An
    // addition, a deduction and another addition land in left row 1, right row 1 and left row 2.
    int added = 0, deducted = 0;
    const auto &components = salary::components();
    for (int i = 0; i < components.size(); ++i) {
        const bool deduction = components[i].deduction;
        const int at = deduction ? ++deducted : ++added;
        // value(i) gives a Null beyond the end of the list, so a slip with too few components
        // prints blanks here.
        cells(top + at * unit, deduction ? 1 : 0, components[i].caption, amountText(slip.components.value(i)), false);
    }
    // Both totals stand on the row below the longer side. With six additions and four deductions
    // that is row 7, and the deductions leave two rows empty.
    const int last = std::max(added, deducted) + 1;
    cells(top + last * unit, 0, QStringLiteral("应发合计"), amountText(slip.additions), true);
    cells(top + last * unit, 1, QStringLiteral("扣款合计"), amountText(slip.deductions), true);
    // cells() left y at the heading, so it is set below the totals before line() is used again.
    y = top + (last + 1) * unit + unit * 0.4;

    t.drawFitted(p, line(1.3), QStringLiteral("实发工资：") + amountText(slip.netPay), font(12, true), Qt::AlignLeft);
    t.drawFitted(p, line(1.3), QStringLiteral("大写：") + capitalsText(slip.netPay), font(12, true), Qt::AlignLeft);
}

bool PayslipPrinter::print(QPagedPaintDevice &device, const QVector<Payslip> &slips, Layout layout,
                           const Progress &progress) const
{
    QPainter p;
    // begin() fails when the device cannot be opened for output, for example a PDF whose path
    // cannot be written.
    if (!p.begin(&device))
        throw std::runtime_error(QStringLiteral("无法开始打印").toStdString());
    // Device units per millimetre: about 11.8 at 300 dpi.
    const double mm = device.logicalDpiX() / 25.4;
    // The whole sheet, given the zero margins set by preparePage(). The slips keep inside
    // `usable`, while cut lines run from edge to edge.
    const QRectF page(0, 0, device.width(), device.height());
    const double margin = MarginMm * mm;
    const int perPage = layout == Layout::Strips ? stripsPerPage() : 2;
    const QRectF usable = page.adjusted(margin, margin, -margin, -margin);
    Texts texts(&device);
    for (int i = 0; i < slips.size(); ++i) {
        const int onPage = i % perPage;
        // The painter starts on the first page by itself, so a new one is asked for only when a
        // later slip begins a page. With six strips to a page that is the seventh slip.
        if (i > 0 && onPage == 0)
            device.newPage();
        if (layout == Layout::Strips) {
            // The third strip on a page starts 10 + 2 * 30 = 70 mm from the top.
            const double top = usable.top() + onPage * (StripMm + CutGapMm) * mm;
            drawStrip(p, texts, QRectF(usable.left(), top, usable.width(), StripMm * mm), slips[i]);
            // Drawn only when another strip follows on the same page, 27 mm below the top of this
            // one, which is the middle of the gap.
            if (onPage + 1 < perPage && i + 1 < slips.size())
                drawCutLine(p, top + (StripMm + CutGapMm / 2) * mm, page.left(), page.right());
        } else {
            // Each half has its own margins, so on A4 a slip gets 148.5 - 20 = 128.5 mm of height.
            // The cut line comes with the upper slip, even when the lower half stays empty.
            const double half = page.height() / 2;
            const QRectF area(usable.left(), onPage * half + margin, usable.width(), half - 2 * margin);
            drawHalfPage(p, texts, area, slips[i]);
            if (onPage == 0)
                drawCutLine(p, half, page.left(), page.right());
        }
        // Called after the slip is drawn, with the number done so far. Stopping ends the painter
        // properly but leaves the pages already drawn in the output, and the caller decides what
        // becomes of them.
        if (progress && !progress(i + 1, int(slips.size()))) {
            p.end();
            return false;
        }
    }
    p.end();
    return true;
}

void PayslipPrinter::preparePage(QPagedPaintDevice &device, Layout layout)
{
    // Zero margins put the origin at the sheet's corner, and print() adds its own margin. Call
    // this before print(), which reads the page size once at its start.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     layout == Layout::Strips ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF()));
}

bool PayslipPrinter::writePdf(const QString &path, const QVector<Payslip> &slips, Layout layout,
                              const Progress &progress) const
{
    // The inner block destroys the writer, and so closes the file, before the file may be removed
    // below.
    bool done = false;
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Perlona"));
        writer.setTitle(QStringLiteral("工资条"));
        preparePage(writer, layout);
        try {
            done = print(writer, slips, layout, progress);
        } catch (const std::runtime_error &) {
            // Replaces the general message from print() with one that names the path.
            throw std::runtime_error(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
        }
    }
    // A stopped run leaves an incomplete document, which is not kept.
    if (!done)
        QFile::remove(path);
    return done;
}

QString PayslipPrinter::fileName(const Payslip &slip)
{
    QString name;
    // Control characters, invisible format characters and signs with a meaning in paths or shells
    // become underscores, so "A/B" turns into "A_B".
    for (const QChar c : slip.name.trimmed()) {
        const bool bad = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                         QStringLiteral("/\\:*?\"'<>|`$").contains(c);
        name += bad ? QChar(u'_') : c;
    }
    while (name.startsWith(QLatin1Char('.')))
        name[0] = QChar(u'_');
    // Reached when the name is empty or consists of spaces, which trimmed() removes.
    if (name.isEmpty())
        name = QStringLiteral("未命名");
    const QString prefix = slip.monthText() + QLatin1Char('_');
    const QString suffix = QStringLiteral(".pdf");
    // Room for " (999)" as well.
    while ((prefix + name + suffix).toUtf8().size() > 190) {
        // The limit counts UTF-8 bytes, and a common Chinese character takes three. The prefix
        // "2026-12_" and ".pdf" use 12 of the 190, which leaves room for 59 such characters.
        // chop() removes one UTF-16 unit, so when it takes the second half of a surrogate pair,
        // the first half must go too.
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return prefix + name + suffix;
}

QStringList PayslipPrinter::writeFiles(const QString &folder, const QVector<Payslip> &slips,
                                       const Progress &progress, bool *stopped) const
{
    QStringList files;
    if (stopped)
        *stopped = false;
    const QDir dir(folder);
    // Has no device until setDevice() is called for each file. Layouts made for one file are drawn
    // in the next, which works because the writers share one resolution; change it for all files
    // or for none.
    Texts texts(nullptr);
    for (int i = 0; i < slips.size(); ++i) {
        const QString base = fileName(slips[i]);
        QString path = dir.filePath(base);
        // chopped(4) takes off ".pdf", so a taken "X.pdf" is followed by "X (2).pdf" and then "X
        // (3).pdf". This also separates two slips with the same month and name within one run.
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = dir.filePath(base.chopped(4) + QStringLiteral(" (%1).pdf").arg(n));
        {
            QPdfWriter writer(path);
            writer.setResolution(300);
            writer.setCreator(QStringLiteral("Perlona"));
            writer.setTitle(QStringLiteral("工资条 %1 %2").arg(slips[i].monthText(), slips[i].name));
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
            texts.setDevice(&writer);
            QPainter p;
            // Throwing ends the run; files finished earlier stay in the folder.
            if (!p.begin(&writer))
                throw std::runtime_error(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
            const double margin = MarginMm * writer.logicalDpiX() / 25.4;
            // A landscape A5 sheet is about the size of half a portrait A4 page, so the half-page
            // drawing fits it with the same margins.
            drawHalfPage(p, texts, QRectF(margin, margin, writer.width() - 2 * margin, writer.height() - 2 * margin),
                         slips[i]);
            p.end();
        }
        files << path;
        // The file just finished is already in the list, so after a stop the caller receives the
        // complete files and learns from `stopped` that the run was cut off.
        if (progress && !progress(i + 1, int(slips.size()))) {
            if (stopped)
                *stopped = true;
            break;
        }
    }
    return files;
}

} // namespace payroll
