/*
 * Turns a report's recordset into a QChart in two steps. chartData reduces the rows to categories
 * and one run of values per series, and makeChart then asks chartKind how to draw them and hands
 * them to the bar, pie or line builder. The builders share the font helper, the colours by index
 * and the hover tooltip; bars and lines also share the two axes. The data has to stay rectangular,
 * one value for each category in each series, because the pie and the lines pair values with
 * categories by position.
 */
#include "ReportChart.h"

#include "ChineseFonts.h"
#include "Recordset.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QMap>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace reports {

namespace {

// A value of 12 gives "12" and 1234.5 gives "1234.50". The bound of 1e15 keeps the cast to qint64
// within its range; larger values take the two-decimal form.
QString number(double value)
{
    // Counts and days are whole; money keeps its two decimals.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

QFont chartFont(double points, bool bold = false)
{
    // Runs for each font the chart asks for, many times per chart, so it must tolerate repeats. It
    // comes first so that the family named below can be found.
    forms::installChineseFonts();
    QFont font = forms::windowFont(QStringLiteral("WenQuanYi Micro Hei"), points, bold);
    // Replaces the single family with a list, so that 黑体 is the fallback when the first family is
    // not there.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("黑体")});
    return font;
}

void tell(const QString &text)
{
    QToolTip::showText(QCursor::pos(), text);
}

// The value axis from zero (or the lowest value below it) to a little above
// the highest, so the labels over the bars stay inside.
QValueAxis *valueAxis(const ChartData &data)
{
    // Both start at 0, so zero stays on the axis even when the values are all above or all below
    // it.
    double low = 0, high = 0;
    for (const ChartData::Series &s : data.series)
        for (double v : s.values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    auto *axis = new QValueAxis;
    // A highest value of 200 gives a top of 230. With nothing above zero the top is 1, so a chart
    // of zeros still has a span to draw in.
    axis->setRange(low, high > 0 ? high * 1.15 : 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setLabelsFont(chartFont(8));
    // Widens the range to round tick values, so it has to follow setRange. lineLabelsApart reads
    // the range that results.
    axis->applyNiceNumbers();
    return axis;
}

QBarCategoryAxis *categoryAxis(const ChartData &data)
{
    auto *axis = new QBarCategoryAxis;
    axis->append(data.categories);
    axis->setLabelsFont(chartFont(8));
    // Up to eight captions stay level; the twelve months of a trend, for instance, are slanted so
    // they do not run into each other.
    if (data.categories.size() > 8)
        axis->setLabelsAngle(-45);
    return axis;
}

void addBars(QChart &chart, const ChartData &data)
{
    auto *bars = new QBarSeries;
    for (int i = 0; i < data.series.size(); ++i) {
        const ChartData::Series &s = data.series[i];
        auto *set = new QBarSet(s.name);
        for (double v : s.values)
            set->append(v);
        set->setColor(seriesColour(i));
        set->setBorderColor(Qt::black);
        set->setLabelColor(Qt::black);
        set->setLabelFont(chartFont(8));
        // The categories are captured by value because the connection outlives the caller's data.
        // With the set as context the connection ends when the set does.
        QObject::connect(set, &QBarSet::hovered, set, [set, categories = data.categories](bool over, int index) {
            if (over)
                tell(QStringLiteral("%1 %2：%3").arg(categories.value(index), set->label(), number(set->at(index))));
        });
        bars->append(set);
    }
    bars->setLabelsVisible(true);
    bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    bars->setLabelsFormat(QStringLiteral("@value"));
    chart.addSeries(bars);
    QBarCategoryAxis *x = categoryAxis(data);
    QValueAxis *y = valueAxis(data);
    // An axis must belong to the chart before a series can attach to it, and so must the series;
    // the chart then owns them.
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    chart.legend()->setVisible(data.series.size() > 1);
}

void addPie(QChart &chart, const ChartData &data)
{
    auto *pie = new QPieSeries;
    // value(0) yields an empty series when there is none, so the total then stays 0.
    double total = 0;
    for (double v : data.series.value(0).values)
        total += v;
    for (int i = 0; i < data.categories.size(); ++i) {
        const double v = data.series[0].values[i];
        QPieSlice *slice = pie->append(data.categories[i], v);
        // A slice of 3 in a total of 12 reads 25.0%; a total of 0 prints 0.0 instead of dividing
        // by it. The three texts go into one arg call, so a percent sign inside a category name is
        // not taken for a place marker.
        const QString text = QStringLiteral("%1：%2（%3%）")
                                 .arg(data.categories[i], number(v), QString::number(total > 0 ? 100 * v / total : 0, 'f', 1));
        slice->setLabel(text);
        slice->setLabelVisible(true);
        slice->setLabelFont(chartFont(9));
        slice->setColor(seriesColour(i));
        slice->setBorderColor(Qt::white);
        QObject::connect(slice, &QPieSlice::hovered, slice, [slice, text](bool over) {
            slice->setExploded(over);
            if (over)
                tell(text);
        });
    }
    pie->setPieSize(0.6);
    chart.addSeries(pie);
    chart.legend()->setVisible(false);
}

// The values as labels over the points, unless the lines are many or two
// pass so close at some category that their labels would lie over each
// other: the values stay on hover and in the table.
bool lineLabelsApart(const ChartData &data, const QValueAxis &axis)
{
    constexpr int MostLabelledLines = 3;
    constexpr double LabelHeight = 0.06; // of the axis span, at the window's height
    if (data.series.size() > MostLabelledLines)
        return false;
    // On an axis from 0 to 1000 this is 60, so two lines at 400 and 450 in the same month turn the
    // labels off for the whole chart. A single line has no pair to compare and keeps its labels.
    const double closest = LabelHeight * (axis.max() - axis.min());
    for (int c = 0; c < data.categories.size(); ++c)
        for (int i = 0; i < data.series.size(); ++i)
            for (int j = i + 1; j < data.series.size(); ++j)
                if (std::abs(data.series[i].values.value(c) - data.series[j].values.value(c)) < closest)
                    return false;
    return true;
}

void addLines(QChart &chart, const ChartData &data)
{
    QBarCategoryAxis *x = categoryAxis(data);
    QValueAxis *y = valueAxis(data);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    // Decided once for the chart, after valueAxis has rounded the range.
    const bool labels = lineLabelsApart(data, *y);
    for (int i = 0; i < data.series.size(); ++i) {
        const ChartData::Series &s = data.series[i];
        auto *line = new QLineSeries;
        line->setName(s.name);
        for (int c = 0; c < s.values.size(); ++c)
            line->append(c, s.values[c]);
        // Lines apart in grey by their dashes too.
        QPen pen(seriesColour(i), 2.5, i % 3 == 0 ? Qt::SolidLine : i % 3 == 1 ? Qt::DashLine : Qt::DotLine);
        line->setPen(pen);
        line->setPointsVisible(true);
        line->setPointLabelsVisible(labels);
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        line->setPointLabelsFont(chartFont(8));
        // Without this, labels at the edge of the plot area would be cut off.
        line->setPointLabelsClipping(false);
        QObject::connect(line, &QLineSeries::hovered, line, [line, categories = data.categories](const QPointF &point, bool over) {
            // The hovered point may lie between two months, so x is rounded to the nearest
            // category: 3.4 gives 3 and 3.6 gives 4. The value told is the stored one at that
            // index, not the one under the cursor.
            const int c = int(std::lround(point.x()));
            if (over && c >= 0 && c < categories.size())
                tell(QStringLiteral("%1 %2：%3").arg(categories[c], line->name(), number(line->at(c).y())));
        });
        chart.addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    chart.legend()->setVisible(data.series.size() > 1);
}

} // namespace

ChartData chartData(const ReportInfo &report, const db::Recordset &rs)
{
    ChartData data;
    const int rows = rs.recordCount();
    if (report.seriesColumn) {
        // label, series, value: the categories and series in the order met.
        QMap<QString, int> series;
        QStringList order;
        // The first pass only collects names, since the zero fill below needs the final number of
        // categories. Rows (01, A, 5) and (02, B, 7) end as A = 5, 0 and B = 0, 7.
        for (int r = 0; r < rows; ++r) {
            const QString label = rs.valueAt(r, 0).toString();
            if (!data.categories.contains(label))
                data.categories << label;
            const QString name = rs.valueAt(r, 1).toString();
            if (!series.contains(name)) {
                // The size before the append is the index the new series is about to get, so the
                // two lines must keep this order.
                series.insert(name, int(data.series.size()));
                data.series.append({name, {}});
            }
        }
        for (ChartData::Series &s : data.series)
            s.values.fill(0, data.categories.size());
        for (int r = 0; r < rows; ++r) {
            const int c = int(data.categories.indexOf(rs.valueAt(r, 0).toString()));
            // Adds instead of assigning, so rows that repeat a category and series are summed.
            data.series[series.value(rs.valueAt(r, 1).toString())].values[c] += rs.valueAt(r, 2).toDouble();
        }
        return data;
    }
    // label, value...: the leave reports chart their days, not their count.
    const int values = report.charted > 0 ? report.charted : int(report.captions.size()) - 1;
    for (int v = 0; v < values; ++v)
        data.series.append({report.captions[v + 1], {}});
    for (int r = 0; r < rows; ++r) {
        // Each row is its own category here; labels are not merged as they are in the other
        // layout.
        data.categories << rs.valueAt(r, 0).toString();
        for (int v = 0; v < values; ++v)
            data.series[v].values << rs.valueAt(r, v + 1).toDouble();
    }
    return data;
}

Chart chartKind(const ReportInfo &report, const ChartData &data)
{
    // Six categories still make a pie; a seventh turns it into bars.
    if (report.chart == Chart::Pie && data.categories.size() > MostPieSlices)
        return Chart::Bar;
    return report.chart;
}

QColor seriesColour(int index)
{
    // Six greys apart (about 44, 170, 97, 232, 137, 198 of 255), taken in
    // an order where neighbours differ most; the border keeps the palest
    // apart from the paper.
    static const QColor colours[] = {QColor(0x2b, 0x1d, 0x5c), QColor(0xf0, 0xa0, 0x30), QColor(0xb0, 0x3a, 0x2e),
                                     QColor(0xf7, 0xf0, 0xb0), QColor(0x4f, 0xb3, 0x7f), QColor(0x9f, 0xd3, 0xf5)};
    // The seventh series, index 6, starts again at the first colour. The index must not be
    // negative.
    return colours[index % int(std::size(colours))];
}

std::unique_ptr<QChart> makeChart(const ReportInfo &report, const ChartData &data, const QString &title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setTitleFont(chartFont(12, true));
    chart->legend()->setFont(chartFont(9));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    if (data.empty()) {
        // Never an empty frame: the chart says there is nothing to count.
        auto *text = new QGraphicsSimpleTextItem(NoData, chart.get());
        text->setFont(chartFont(20, true));
        text->setBrush(QColor(90, 90, 90));
        // A plain pointer for the lambda, because the unique_ptr itself moves to the caller. The
        // connections below have the chart as context and end with it.
        QChart *c = chart.get();
        const auto centre = [c, text] {
            const QRectF box = text->boundingRect();
            // The plot area can still be empty before the chart has been laid out; the chart's
            // whole rectangle serves until then. Later size changes call this again.
            const QRectF area = c->plotArea().isEmpty() ? c->rect() : c->plotArea();
            text->setPos(area.center() - QPointF(box.width() / 2, box.height() / 2));
        };
        QObject::connect(chart.get(), &QChart::geometryChanged, chart.get(), centre);
        QObject::connect(chart.get(), &QChart::plotAreaChanged, chart.get(), centre);
        centre();
        chart->legend()->setVisible(false);
        return chart;
    }
    switch (chartKind(report, data)) {
    case Chart::Bar: addBars(*chart, data); break;
    case Chart::Pie: addPie(*chart, data); break;
    case Chart::Line: addLines(*chart, data); break;
    }
    return chart;
}

} // namespace reports
