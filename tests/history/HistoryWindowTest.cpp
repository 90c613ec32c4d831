// 修改记录 as the operator uses it: newest first a page at a time, the
// filters, the old and new values side by side, and a record's history from
// the grid of its window.
#include "ChangeHistory.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "FormDriver.h"
#include "GridTools.h"
#include "PersonnelFixture.h"
#include "ProgramValues.h"
#include "ShowWindow.h"
#include "ShownWindow.h"
#include "Transaction.h"
#include "frmXgjl.h"
#include "frmYggz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QTest>

namespace {

class HistoryWindow : public OnEngine<PersonnelFixture> {
protected:
    void TearDown() override
    {
        window.reset();
        CurrentOperator.clear();
        OnEngine<PersonnelFixture>::TearDown();
    }
    // `count` entries, one transaction: number n changes the base pay of
    // "员工<n % 3>" from n to n + 1, written by 甲 or 乙 (odd numbers).
    void writeEntries(int count)
    {
        db::Connection c;
        c.open(config::personnelConnectionString());
        db::Transaction t(c, {});
        for (int n = 1; n <= count; ++n) {
            CurrentOperator = n % 2 ? QStringLiteral("乙") : QStringLiteral("甲");
            history::record(c, {QStringLiteral("员工工资信息"), QStringLiteral("修改"),
                                n % 5 ? QStringLiteral("tbyggz") : QStringLiteral("tbygjbxx"),
                                QStringLiteral("员工%1").arg(n % 3),
                                {{QStringLiteral("fdx"), QString::number(n), QString::number(n + 1)}}, 1, QString()});
        }
        t.commit();
        CurrentOperator.clear();
    }
    void open()
    {
        window = testsupport::showWindow<frmXgjl>();
        form.setForm(window.get());
    }
    // The numbers of the entries shown, top to bottom.
    QVector<qint64> numbers() const
    {
        QVector<qint64> n;
        const db::Recordset &rs = window->rows();
        for (int r = 0; r < rs.recordCount(); ++r)
            n << rs.valueAt(r, 0).toLongLong();
        return n;
    }
    static QVector<qint64> range(qint64 from, qint64 downTo)
    {
        QVector<qint64> n;
        for (qint64 i = from; i >= downTo; --i)
            n << i;
        return n;
    }
    std::unique_ptr<frmXgjl> window;
    testsupport::FormDriver form;
};
PERLONA_ON_BOTH_ENGINES(HistoryWindow);

TEST_P(HistoryWindow, ShowsTheNewestFirstAPageAtATime)
{
    writeEntries(250);
    open();
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    EXPECT_EQ(grid->textMatrix(0, 1), QStringLiteral("序号"));
    EXPECT_EQ(grid->textMatrix(0, 3), QStringLiteral("操作员"));
    EXPECT_EQ(numbers(), range(250, 151));
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdNewer")));
    form.click(QStringLiteral("cmdOlder"));
    EXPECT_EQ(numbers(), range(150, 51));
    form.click(QStringLiteral("cmdOlder"));
    EXPECT_EQ(numbers(), range(50, 1));
    EXPECT_FALSE(form.enabled(QStringLiteral("cmdOlder")));
    EXPECT_EQ(form.text(QStringLiteral("lbPage")), QStringLiteral("第 3 页: 第 1 至 50 条 (按序号从新到旧)"));
    form.click(QStringLiteral("cmdNewer"));
    EXPECT_EQ(numbers(), range(150, 51));
    form.click(QStringLiteral("cmdNewer"));
    EXPECT_EQ(numbers(), range(250, 151));
}

struct FilterCase {
    const char *name;
    std::function<void(testsupport::FormDriver &)> set;
    std::function<bool(qint64)> passes; // which entry numbers the filter keeps
};

TEST_P(HistoryWindow, EachFilterKeepsItsEntriesAndAllClearsThem)
{
    writeEntries(40);
    open();
    const QVector<FilterCase> cases{
        {"record", [](testsupport::FormDriver &f) { f.type(QStringLiteral("txtVcjl"), QStringLiteral("员工1")); },
         [](qint64 n) { return n % 3 == 1; }},
        {"table",
         [](testsupport::FormDriver &f) {
             auto *box = f.get<QComboBox>(QStringLiteral("cboVcbm"));
             box->setCurrentIndex(box->findData(QStringLiteral("tbygjbxx")));
         },
         [](qint64 n) { return n % 5 == 0; }},
        {"operator", [](testsupport::FormDriver &f) { f.type(QStringLiteral("txtVcczy"), QStringLiteral("甲")); },
         [](qint64 n) { return n % 2 == 0; }},
        {"record and operator",
         [](testsupport::FormDriver &f) {
             f.type(QStringLiteral("txtVcjl"), QStringLiteral("员工0"));
             f.type(QStringLiteral("txtVcczy"), QStringLiteral("乙"));
         },
         [](qint64 n) { return n % 3 == 0 && n % 2 == 1; }},
        {"from tomorrow",
         [](testsupport::FormDriver &f) {
             f.get<QCheckBox>(QStringLiteral("chkFrom"))->setChecked(true);
             f.get<QDateEdit>(QStringLiteral("dtFrom"))->setDate(QDate::currentDate().addDays(1));
         },
         [](qint64) { return false; }},
        {"until today",
         [](testsupport::FormDriver &f) {
             f.get<QCheckBox>(QStringLiteral("chkTo"))->setChecked(true);
             f.get<QDateEdit>(QStringLiteral("dtTo"))->setDate(QDate::currentDate());
         },
         [](qint64) { return true; }},
    };
    for (const FilterCase &c : cases) {
        form.click(QStringLiteral("cmdAll"));
        c.set(form);
        form.click(QStringLiteral("cmdQuery"));
        QVector<qint64> expected;
        for (qint64 n = 40; n >= 1; --n)
            if (c.passes(n))
                expected << n;
        EXPECT_EQ(numbers(), expected) << c.name;
    }
    form.click(QStringLiteral("cmdAll"));
    EXPECT_EQ(numbers(), range(40, 1));
}

TEST_P(HistoryWindow, TheEntryClickedShowsEachColumnsOldAndNewValueSideBySide)
{
    writeEntries(3);
    open();
    auto *changes = form.get<QTableWidget>(QStringLiteral("tblChanges"));
    // The newest is shown first.
    ASSERT_EQ(changes->rowCount(), 1);
    EXPECT_EQ(changes->item(0, 0)->text(), QStringLiteral("底薪 (fdx)"));
    EXPECT_EQ(changes->item(0, 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(changes->item(0, 2)->text(), QStringLiteral("4"));
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    grid->showRow(3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, 2).center());
    EXPECT_EQ(changes->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(changes->item(0, 2)->text(), QStringLiteral("2"));
}

// The grid menu of a record window offers the history of the row the
// operator stands on, and the window then shows only that record's entries.
TEST_P(HistoryWindow, ARecordWindowsGridOpensTheHistoryOfItsCurrentRow)
{
    exec(QStringLiteral("insert into tbyggz (vcssbm, vcxm) values ('部', '员工1'), ('部', '员工2')"));
    writeEntries(12);
    data::GridTools::setRecordHistory([](const QString &table, const QString &key) { frmXgjl::showRecord(table, key); });
    auto salary = testsupport::showWindow<frmYggz>();
    auto *grid = salary->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    ASSERT_NE(grid, nullptr);
    grid->showRow(1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 2).center());
    data::GridTools *tools = data::GridTools::of(grid);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->currentKey(), QStringLiteral("员工1"));
    frmXgjl::showRecord(QStringLiteral("tbyggz"), tools->currentKey());
    data::GridTools::setRecordHistory({});
    frmXgjl *history = forms::openWindow<frmXgjl>();
    ASSERT_NE(history, nullptr);
    QVector<qint64> shown;
    for (int r = 0; r < history->rows().recordCount(); ++r)
        shown << history->rows().valueAt(r, 0).toLongLong();
    // 员工1 in tbyggz: n % 3 == 1 and n % 5 != 0.
    EXPECT_EQ(shown, (QVector<qint64>{7, 4, 1}));
    history->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
