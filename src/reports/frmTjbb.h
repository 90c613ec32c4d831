#pragma once

#include "ReportChart.h"
#include "Recordset.h"
#include "Reports.h"
#include <QFutureWatcher>
#include <QWidget>
#include <memory>

class QChartView;
class QPrinter;
namespace db { class Connection; }
namespace Ui { class frmTjbb; }

// 统计报表: the reports listed on the left, the options above, the chart and
// under it its table (with the grid's find, export and print). Each report is
// one query, run off the window's thread; showing a report again, or coming
// back to the window, reads the figures again.
class frmTjbb : public QWidget {
    Q_OBJECT
public:
    explicit frmTjbb(QWidget *parent = nullptr);
    ~frmTjbb() override;

    // Lists `report` and reads its figures.
    void showReport(reports::Report report);
    reports::Report report() const;
    // Reads the figures of the report shown again, and the closed months and
    // departments offered.
    void refresh();
    // A query is under way.
    bool busy() const { return m_watcher.isRunning(); }

    reports::Options options() const;
    const db::Recordset &rows() const { return m_rs; }
    const reports::ChartData &chartData() const { return m_data; }
    QChartView *chartView() const { return m_view; }
    QString chartTitle() const;

    // The chart as a PNG (the chart alone) or a PDF (the chart above its
    // table), by the file's suffix; says why when it cannot. True when written.
    bool saveChart(const QString &path);
    // Asks for the file, then saveChart.
    void saveChartAs();
    // The chart above the table.
    void printTo(QPrinter &printer);
    void print();

signals:
    // The figures asked for last are on screen.
    void reportShown();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Outcome;
    void run();
    void finished();
    void showOptions();
    void fillOptions(const Outcome &outcome);
    void renderChart(QPainter &painter, const QRectF &target);
    double chartAspect() const; // height per width, as on screen

    std::unique_ptr<Ui::frmTjbb> ui;
    std::unique_ptr<db::Connection> m_connection;
    QFutureWatcher<std::shared_ptr<Outcome>> m_watcher;
    bool m_again = false;
    bool m_filling = false;
    // The closed months and departments are read again with the next figures
    // (at the start, on 刷新 and when the window comes back to the front).
    bool m_listsStale = true;
    db::Recordset m_rs;
    reports::ChartData m_data;
    reports::Options m_shown;
    QChartView *m_view = nullptr;
};
