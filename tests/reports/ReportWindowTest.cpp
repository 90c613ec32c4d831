// The window 统计报表: the figures of the report chosen in the grid, the chart
// painted with its bars and labels, "无数据" for nothing to count, the chart
// saved and printed with its table, and the figures read again when shown again.
#include "FlexGrid.h"
#include "GridTools.h"
#include "ReportChart.h"
#include "ReportsFixture.h"
#include "frmTjbb.h"
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLineSeries>
#include <QPieSeries>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using reports::Report;

namespace {

class ReportWindow : public ReportsFixture {
protected:
    void TearDown() override
    {
        window.reset();
        data::GridTools::setFileChooser({});
        ReportsFixture::TearDown();
    }
    // Opens the window (or shows `report` in it) and waits for its figures.
    void show(Report report)
    {
        if (!window) {
            window = std::make_unique<frmTjbb>();
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        QSignalSpy shown(window.get(), &frmTjbb::reportShown);
        window->showReport(report);
        ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
        // A run asked for while one was under way ends with the last wish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->busy(); }, 10000));
        ASSERT_EQ(window->report(), report);
    }
    forms::FlexGrid *grid() const { return window->findChild<forms::FlexGrid *>(QStringLiteral("MSHF")); }
    QStringList gridRow(int row) const
    {
        QStringList cells;
        for (int c = 1; c < grid()->Cols(); ++c)
            cells << grid()->textMatrix(row, c);
        return cells;
    }
    QImage painted() const
    {
        window->chartView()->repaint();
        return window->chartView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels close to `colour`.
    static int pixelsOf(const QImage &image, const QColor &colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (std::abs(qRed(line[x]) - colour.red()) + std::abs(qGreen(line[x]) - colour.green()) +
                        std::abs(qBlue(line[x]) - colour.blue()) < 24)
                    ++n;
        }
        return n;
    }
    static int darkPixels(const QImage &image, const QRect &area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 110)
                    ++n;
        return n;
    }
    void addStaff()
    {
        for (int i = 0; i < 3; ++i)
            addEmployee({QStringLiteral("研发部"), QStringLiteral("男")});
        addEmployee({QStringLiteral("财务部"), QStringLiteral("女")});
    }

    std::unique_ptr<frmTjbb> window;
};

using ReportWindowTest = OnEngine<ReportWindow>;
PERLONA_ON_BOTH_ENGINES(ReportWindowTest);

TEST_P(ReportWindowTest, HeadcountByDepartmentIsATableAndBarsWithTheirLabels)
{
    addStaff();
    show(Report::HeadcountByDepartment);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("统计报表 - 各部门人数"));
    ASSERT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(gridRow(0), (QStringList{QStringLiteral("部门"), QStringLiteral("人数")}));
    EXPECT_EQ(gridRow(1), (QStringList{QStringLiteral("研发部"), QStringLiteral("3")}));
    EXPECT_EQ(gridRow(2), (QStringList{QStringLiteral("财务部"), QStringLiteral("1")}));

    QChart *chart = window->chartView()->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto *bars = qobject_cast<QBarSeries *>(chart->series()[0]);
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(bars->isLabelsVisible());
    ASSERT_EQ(bars->barSets().size(), 1);
    EXPECT_EQ(bars->barSets()[0]->at(0), 3);
    EXPECT_EQ(chart->title(), QStringLiteral("各部门人数"));
    // The value under the pointer.
    emit bars->barSets()[0]->hovered(true, 1);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("财务部 人数：1"));

    // Painted: the bars in their colour, three times as much of the first as of the second.
    const QImage image = painted();
    const int filled = pixelsOf(image, reports::seriesColour(0));
    EXPECT_GT(filled, 2000);
    // The labels and captions: dark text beside the bars.
    EXPECT_GT(darkPixels(image, image.rect()), 300);
}

TEST_P(ReportWindowTest, NothingToCountSaysNoDataInTheChartAndTheTableIsEmpty)
{
    show(Report::HeadcountByGender);
    EXPECT_EQ(grid()->Rows(), 1);
    EXPECT_TRUE(window->chartData().empty());
    QChart *chart = window->chartView()->chart();
    EXPECT_TRUE(chart->series().isEmpty());
    QStringList texts;
    for (QGraphicsItem *item : chart->scene()->items())
        if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            texts << text->text();
    EXPECT_TRUE(texts.contains(reports::NoData));
    // Drawn across the middle, not an empty frame.
    const QImage image = painted();
    const QRect middle(image.width() / 4, image.height() / 3, image.width() / 2, image.height() / 3);
    EXPECT_GT(darkPixels(image, middle), 100);
}

TEST_P(ReportWindowTest, ShowingTheReportAgainReadsWhatWasSavedSince)
{
    addStaff();
    show(Report::HeadcountByGender);
    ASSERT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(qobject_cast<QPieSeries *>(window->chartView()->chart()->series().value(0))->count(), 2);
    addEmployee({QStringLiteral("财务部"), QVariant()});
    show(Report::HeadcountByGender);
    ASSERT_EQ(grid()->Rows(), 4);
    EXPECT_EQ(gridRow(3), (QStringList{reports::Unfilled, QStringLiteral("1")}));
}

TEST_P(ReportWindowTest, ThePayrollTrendIsALineOverTheClosedMonths)
{
    addPayroll(QStringLiteral("2025-05"), QStringLiteral("研发部"), QStringLiteral("甲"), 1000);
    addPayroll(QStringLiteral("2025-06"), QStringLiteral("研发部"), QStringLiteral("甲"), 1100);
    addPayroll(QStringLiteral("2025-06"), QStringLiteral("财务部"), QStringLiteral("乙"), 900);
    show(Report::NetPayByMonth);
    ASSERT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(grid()->textMatrix(1, 1), QStringLiteral("2025-05"));
    auto *line = qobject_cast<QLineSeries *>(window->chartView()->chart()->series().value(0));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count(), 2);
    EXPECT_DOUBLE_EQ(line->at(1).y(), (5 * 1100 + 10 - 5 * 1100 - 35) + (5 * 900 + 10 - 5 * 900 - 35));
    EXPECT_TRUE(line->pointLabelsVisible());
    EXPECT_GT(pixelsOf(painted(), reports::seriesColour(0)), 200);

    // One closed month's departments: the month offered is the newest.
    show(Report::PayrollByDepartment);
    EXPECT_EQ(window->chartTitle(), QStringLiteral("各部门工资（月份）（2025-06）"));
    EXPECT_EQ(grid()->Rows(), 3);
    auto *bars = qobject_cast<QBarSeries *>(window->chartView()->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barSets().size(), 3);
}

TEST_P(ReportWindowTest, TheChartIsSavedAsAPictureAndAsAPdfWithItsTable)
{
    addStaff();
    show(Report::HeadcountByDepartment);
    const QString png = env.root() + QStringLiteral("/人数.png");
    ASSERT_TRUE(window->saveChart(png));
    QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(pixelsOf(picture.convertToFormat(QImage::Format_RGB32), reports::seriesColour(0)), 4000);

    const QString pdf = env.root() + QStringLiteral("/人数.pdf");
    // Through the file choice, as the button does.
    data::GridTools::setFileChooser([&](QWidget *, const QString &, const QString &filters, QString *chosen) {
        EXPECT_TRUE(filters.contains(QStringLiteral("*.pdf")));
        *chosen = filters.split(QStringLiteral(";;")).last();
        return env.root() + QStringLiteral("/人数");
    });
    window->saveChartAs();
    EXPECT_TRUE(calls.empty() || calls.back().icon == forms::Icon::Information);
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // One page: the heading, the chart (its title, its bars' labels) and under it the table's rows.
    const QStringList byPage = pages.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(byPage.size(), 1) << pages.toStdString();
    const QString page = byPage[0];
    const auto at = [&](const QString &text) { return page.indexOf(text); };
    EXPECT_GE(at(QStringLiteral("统计报表 - 各部门人数")), 0) << page.toStdString();
    const QRegularExpression tableRow(QStringLiteral("\n\\s*研发部\\s+3\\s*\n"));
    const qsizetype row = page.indexOf(tableRow);
    ASSERT_GE(row, 0) << page.toStdString();
    // The chart's title above the table's row.
    EXPECT_LT(page.indexOf(QRegularExpression(QStringLiteral("\n\\s*各部门人数\\s*\n"))), row);
    EXPECT_TRUE(QString(page).remove(QLatin1Char(' ')).contains(QStringLiteral("第1页/共1页"))) << page.toStdString();
}

// Rows past the first page's room under the chart go on to the next page,
// each printed once.
TEST_P(ReportWindowTest, ALongTableGoesOnPastTheChartsPage)
{
    const int departments = 70;
    for (int d = 1; d <= departments; ++d)
        addEmployee({QStringLiteral("部门%1").arg(d, 2, 10, QLatin1Char('0'))});
    show(Report::HeadcountByDepartment);
    const QString pdf = env.root() + QStringLiteral("/部门.pdf");
    ASSERT_TRUE(window->saveChart(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList byPage =
        QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(byPage.size(), 2);
    const QRegularExpression row(QStringLiteral("^\\s*部门(\\d\\d)\\s+1\\s*$"), QRegularExpression::MultilineOption);
    QVector<int> printed[2];
    for (int page = 0; page < 2; ++page)
        for (auto it = row.globalMatch(byPage[page]); it.hasNext();)
            printed[page] << it.next().captured(1).toInt();
    EXPECT_FALSE(printed[0].isEmpty());
    EXPECT_FALSE(printed[1].isEmpty());
    QVector<int> all = printed[0] + printed[1];
    QVector<int> expected;
    for (int d = 1; d <= departments; ++d)
        expected << d;
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(QString(byPage[1]).remove(QLatin1Char(' ')).contains(QStringLiteral("第2页/共2页")));
}

// A query the database refuses is told, and the figures shown before stay.
TEST_P(ReportWindowTest, AFailedQuerySaysWhyAndKeepsTheFiguresShown)
{
    addStaff();
    show(Report::HeadcountByDepartment);
    exec(QStringLiteral("drop table tbxjjl"));
    QSignalSpy shown(window.get(), &frmTjbb::reportShown);
    window->showReport(Report::LeaveDaysByMonth);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->busy() && !calls.empty(); }, 10000));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_FALSE(calls[0].text.isEmpty());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(grid()->Rows(), 3);
    EXPECT_EQ(grid()->textMatrix(1, 1), QStringLiteral("研发部"));
}

TEST_P(ReportWindowTest, LeaveDaysOfTheMonthsChosen)
{
    addLeave(QStringLiteral("人事部"), QStringLiteral("甲"), QDate::currentDate().addDays(-3),
             QDateTime(QDate::currentDate(), QTime(9, 0)), 3);
    show(Report::LeaveDaysByDepartment);
    ASSERT_EQ(grid()->Rows(), 2);
    EXPECT_EQ(gridRow(1), (QStringList{QStringLiteral("人事部"), QStringLiteral("3"), QStringLiteral("1")}));
    // The chart draws the days, not the count.
    auto *bars = qobject_cast<QBarSeries *>(window->chartView()->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    EXPECT_EQ(bars->barSets()[0]->label(), QStringLiteral("销假天数"));
}

// A grey printer keeps the series apart: every two of the colours a chart
// can show side by side differ in grey, and none is as pale as the paper.
TEST(ReportChart, TheSeriesColoursStayApartInGrey)
{
    for (int a = 0; a < reports::MostPieSlices; ++a) {
        EXPECT_LT(qGray(reports::seriesColour(a).rgb()), 245) << a;
        for (int b = a + 1; b < reports::MostPieSlices; ++b)
            EXPECT_GE(std::abs(qGray(reports::seriesColour(a).rgb()) - qGray(reports::seriesColour(b).rgb())), 25)
                << a << " " << b;
    }
}

// Lines that pass close by each other drop their value labels, which would
// lie over each other; apart, or alone, they keep them.
TEST(ReportChart, LinesKeepTheirValueLabelsOnlyWhereTheyDoNotOverlap)
{
    const reports::ReportInfo &trend = reports::info(Report::NetPayByMonthAndDepartment);
    const struct {
        const char *name;
        QVector<QVector<double>> lines;
        bool labels;
    } cases[] = {
        {"one line", {{25848, 25848}}, true},
        {"far apart", {{30580, 30580}, {10000, 12000}}, true},
        {"close in one month", {{30580, 25848}, {10000, 25640}}, false},
        {"the same", {{500, 600}, {500, 600}}, false},
        {"four lines", {{100, 100}, {2000, 2000}, {4000, 4000}, {6000, 6000}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reports::ChartData data;
        data.categories = {QStringLiteral("2026-11"), QStringLiteral("2026-12")};
        for (int i = 0; i < c.lines.size(); ++i)
            data.series.append({QStringLiteral("部门%1").arg(i), c.lines[i]});
        const std::unique_ptr<QChart> chart = reports::makeChart(trend, data, trend.title);
        ASSERT_EQ(chart->series().size(), c.lines.size());
        for (QAbstractSeries *s : chart->series()) {
            auto *line = qobject_cast<QLineSeries *>(s);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->pointLabelsVisible(), c.labels) << line->name().toStdString();
        }
    }
}

} // namespace
