#pragma once

#include "Reports.h"
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class QChart;

namespace db { class Recordset; }

namespace reports {

// A report's rows as a chart reads them: the categories along the axis (or
// the slices of a pie) and one line of values per series.
struct ChartData {
    struct Series {
        QString name;
        QVector<double> values; // by category; 0 where a series has none
    };
    QStringList categories;
    QVector<Series> series;
    bool empty() const { return categories.isEmpty(); }
};

// The rows of `rs` laid out by the shape the report's captions tell.
ChartData chartData(const ReportInfo &report, const db::Recordset &rs);

// How it is drawn: a pie only where the parts are few; bars otherwise.
Chart chartKind(const ReportInfo &report, const ChartData &data);
constexpr int MostPieSlices = 6;

// The series' colours: apart in lightness, so they stay apart in grey print.
QColor seriesColour(int index);

// The chart, with Chinese captions, values as labels and on hover; "无数据"
// across it when there is nothing to count.
std::unique_ptr<QChart> makeChart(const ReportInfo &report, const ChartData &data, const QString &title);

inline const QString NoData = QStringLiteral("无数据");

} // namespace reports
