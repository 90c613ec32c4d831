// 修改记录 as the operator uses it: newest first a page at a time, the
// filters, the old and new values side by side, and a record's history from
// the grid of its window.
#include "ChangeHistory.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "RecordsetModel.h"
#include "FormDriver.h"
#include "GridTools.h"
#include "PersonnelFixture.h"
#include "ProgramValues.h"
#include "ShowWindow.h"
#include "ShownWindow.h"
#include "Transaction.h"
#include "ReadBack.h"
#include "frmXgjl.h"
#include "frmYggz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

namespace {

// Each test fills the history through history::record(), or changes it by plain SQL, and then
// works the window by clicks and typed filters. What is shown is read back from the recordset, the
// grid, the change pane, the labels and exported files. writeEntries() derives key, operator,
// table and amounts from the entry's number, so expected lists can be computed by arithmetic. The
// window checks the chain in steps between events, so a test that looks at the warning or the
// marks must call waitForTheCheck() first.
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
            // The operator is no part of the change handed to record(), so the global has to be
            // set anew before each entry.
            CurrentOperator = n % 2 ? QStringLiteral("乙") : QStringLiteral("甲");
            // Every fifth entry names the employee table instead of the salary table, which gives
            // the table filter something to separate.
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
        // The driver is pointed at the new window each time, since open() may run more than once
        // in a test.
        window = testsupport::showWindow<frmXgjl>();
        form.setForm(window.get());
    }
    // Lets the window check its chain, as it does between the operator's events.
    void waitForTheCheck()
    {
        QElapsedTimer t;
        t.start();
        // The check advances only while events are processed, so a plain sleep would wait in vain.
        // The 20 seconds keep a check that does not finish from hanging the run.
        while (window->checkingChain() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
        // failures too.
        ASSERT_FALSE(window->checkingChain());
    }
    void write(const history::Change &change)
    {
        // Opens, commits and closes for a single entry, so successive calls number the entries in
        // the order of the calls.
        db::Connection c;
        c.open(config::personnelConnectionString());
        db::Transaction t(c, {});
        history::record(c, change);
        t.commit();
    }
    // The grid rows whose entries are drawn in the warning colours.
    QVector<qint64> markedNumbers() const
    {
        // The model holds a stretch of the records that begins at top(). Its index therefore takes
        // the bare r while cellText() takes top() + r; without the offset the wrong numbers would
        // be reported once the grid is scrolled.
        QVector<qint64> marked;
        const forms::RecordsetModel *model = form.get<forms::FlexGrid>(QStringLiteral("MSHF"))->recordsetModel();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r, 1), Qt::BackgroundRole).isValid())
                marked << model->cellText(model->top() + r, 1).toLongLong();
        return marked;
    }
    // The numbers of the entries shown, top to bottom.
    QVector<qint64> numbers() const
    {
        QVector<qint64> n;
        // Column 0 of the recordset is the number that the grid shows in its column 1, since the
        // grid has one more column on its left.
        const db::Recordset &rs = window->rows();
        for (int r = 0; r < rs.recordCount(); ++r)
            n << rs.valueAt(r, 0).toLongLong();
        return n;
    }
    // Counts down with both ends included: range(250, 151) has 100 numbers, a full page.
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
    // With 100 entries a page this makes two full pages and a last one of 50.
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
    // The label speaks of the third page while the numbers in it are those of the entries, lowest
    // to highest, although the grid lists them downwards.
    EXPECT_EQ(form.text(QStringLiteral("lbPage")), QStringLiteral("第 3 页: 第 1 至 50 条 (按序号从新到旧)"));
    form.click(QStringLiteral("cmdNewer"));
    EXPECT_EQ(numbers(), range(150, 51));
    form.click(QStringLiteral("cmdNewer"));
    EXPECT_EQ(numbers(), range(250, 151));
}

// Pairs what the operator enters with a rule on the entry number; the rule follows the pattern in
// which writeEntries() deals out keys, tables and operators.
struct FilterCase {
    const char *name;
    std::function<void(testsupport::FormDriver &)> set;
    std::function<bool(qint64)> passes; // which entry numbers the filter keeps
};

TEST_P(HistoryWindow, EachFilterKeepsItsEntriesAndAllClearsThem)
{
    // Fewer than a page, so the whole result of a filter is in view and can be compared at once.
    writeEntries(40);
    open();
    const QVector<FilterCase> cases{
        {"record", [](testsupport::FormDriver &f) { f.type(QStringLiteral("txtVcjl"), QStringLiteral("员工1")); },
         [](qint64 n) { return n % 3 == 1; }},
        {"table",
         [](testsupport::FormDriver &f) {
             // Chosen by the table name kept as item data, because the text of the item is the
             // name of a window.
             auto *box = f.get<QComboBox>(QStringLiteral("cboVcbm"));
             box->setCurrentIndex(box->findData(QStringLiteral("tbygjbxx")));
         },
         [](qint64 n) { return n % 5 == 0; }},
        {"operator", [](testsupport::FormDriver &f) { f.type(QStringLiteral("txtVcczy"), QStringLiteral("甲")); },
         [](qint64 n) { return n % 2 == 0; }},
        {"record and operator",
         [](testsupport::FormDriver &f) {
             // Both conditions must hold together: n is odd and divisible by 3, which leaves 39,
             // 33, 27 and so on down to 3.
             f.type(QStringLiteral("txtVcjl"), QStringLiteral("员工0"));
             f.type(QStringLiteral("txtVcczy"), QStringLiteral("乙"));
         },
         [](qint64 n) { return n % 3 == 0 && n % 2 == 1; }},
        {"from tomorrow",
         [](testsupport::FormDriver &f) {
             f.get<QCheckBox>(QStringLiteral("chkFrom"))->setChecked(true);
             // The entries have just been written, so a start date of tomorrow leaves none and the
             // window has to cope with an empty result.
             f.get<QDateEdit>(QStringLiteral("dtFrom"))->setDate(QDate::currentDate().addDays(1));
         },
         [](qint64) { return false; }},
        {"until today",
         [](testsupport::FormDriver &f) {
             f.get<QCheckBox>(QStringLiteral("chkTo"))->setChecked(true);
             // The entries carry a time of day, so the end date has to take in the whole day;
             // compared with its midnight, today's entries would all drop out.
             f.get<QDateEdit>(QStringLiteral("dtTo"))->setDate(QDate::currentDate());
         },
         [](qint64) { return true; }},
    };
    for (const FilterCase &c : cases) {
        // Clears the fields of the case before, which would otherwise narrow this one as well.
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
    // Entry n goes from n to n + 1, so the newest shows 3 and 4 and the oldest, in grid row 3,
    // shows 1 and 2.
    writeEntries(3);
    open();
    auto *changes = form.get<QTableWidget>(QStringLiteral("tblChanges"));
    // The newest is shown first.
    ASSERT_EQ(changes->rowCount(), 1);
    EXPECT_EQ(changes->item(0, 0)->text(), QStringLiteral("底薪"));
    EXPECT_EQ(changes->item(0, 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(changes->item(0, 2)->text(), QStringLiteral("4"));
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    // Brings the row into view first, so that its cell has a place on the screen to click.
    grid->showRow(3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, 2).center());
    EXPECT_EQ(changes->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(changes->item(0, 2)->text(), QStringLiteral("2"));
}

// The grid menu of a record window offers the history of the row the
// operator stands on, and the window then shows only that record's entries.
TEST_P(HistoryWindow, ARecordWindowsGridOpensTheHistoryOfItsCurrentRow)
{
    // Two records, so that the key has to come from the row clicked and not from the only one
    // there is.
    exec(QStringLiteral("insert into tbyggz (vcssbm, vcxm) values ('部', '员工1'), ('部', '员工2')"));
    writeEntries(12);
    // The hook is shared by all grids and not bound to this test's window, which is why it is
    // emptied again further down.
    data::GridTools::setRecordHistory([](const QString &table, const QString &key) { frmXgjl::showRecord(table, key); });
    auto salary = testsupport::showWindow<frmYggz>();
    auto *grid = salary->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    ASSERT_NE(grid, nullptr);
    grid->showRow(1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 2).center());
    data::GridTools *tools = data::GridTools::of(grid);
    ASSERT_NE(tools, nullptr);
    // The key is the employee's name, the same text the history entries carry as their key.
    EXPECT_EQ(tools->currentKey(), QStringLiteral("员工1"));
    frmXgjl::showRecord(QStringLiteral("tbyggz"), tools->currentKey());
    data::GridTools::setRecordHistory({});
    // Fetches the history window that showRecord() has opened, so its rows can be read.
    frmXgjl *history = forms::openWindow<frmXgjl>();
    ASSERT_NE(history, nullptr);
    // Of the entries 1, 4, 7 and 10 for this employee the tenth is left out: 10 is divisible by 5
    // and so belongs to the other table, though the key is the same.
    QVector<qint64> shown;
    for (int r = 0; r < history->rows().recordCount(); ++r)
        shown << history->rows().valueAt(r, 0).toLongLong();
    // 员工1 in tbyggz: n % 3 == 1 and n % 5 != 0.
    EXPECT_EQ(shown, (QVector<qint64>{7, 4, 1}));
    history->close();
    // No event loop runs here that would carry out a deletion posted by close(), so it is
    // delivered by hand before the fixture takes the database down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each kind of entry as the operator reads it: the table by its window's
// name, the columns by their captions, in the grid, in the pane below and in
// the export of the grid.
TEST_P(HistoryWindow, EntriesReadInTheWindowsWordsInTheGridThePaneAndTheExport)
{
    const QString oldPhoto = QStringLiteral("3877 字节 SHA-256 ") + QString(64, QLatin1Char('a'));
    const QString newPhoto = QStringLiteral("2232 字节 SHA-256 ") + QString(64, QLatin1Char('b'));
    // One stored change with the three readings expected of it: the table and summary cells of the
    // grid, and the lines of the pane.
    struct Case {
        history::Change change;
        QString table, summary;
        QVector<history::ChangeLine> lines;
    };
    // The cases cover where the wording differs. A missing old value reads (空), but a changed
    // password shows only the new side. Row hashes are cut to eight characters in the grid and
    // stand in full in the pane, while a photo's hash is in full in both. The table * reads as the
    // whole database.
    const QVector<Case> cases{
        {{QStringLiteral("员工工资信息"), QStringLiteral("修改"), QStringLiteral("tbyggz"), QStringLiteral("王建国"),
          {{QStringLiteral("fdx"), QStringLiteral("8600"), QStringLiteral("9000")},
           {QStringLiteral("fjj"), QStringLiteral("500"), QStringLiteral("1500")}}, 1, QString()},
         QStringLiteral("员工工资信息"), QStringLiteral("底薪: 8600 → 9000; 奖金: 500 → 1500"),
         {{QStringLiteral("底薪"), QStringLiteral("8600"), QStringLiteral("9000")},
          {QStringLiteral("奖金"), QStringLiteral("500"), QStringLiteral("1500")}}},
        {{QStringLiteral("员工基本信息"), QStringLiteral("新增"), QStringLiteral("tbygjbxx"), QStringLiteral("0007"),
          {{QStringLiteral("vcxm"), QVariant(), QStringLiteral("李四")}}, 1, QString()},
         QStringLiteral("员工基本信息"), QStringLiteral("员工姓名: (空) → 李四"),
         {{QStringLiteral("员工姓名"), QStringLiteral("(空)"), QStringLiteral("李四")}}},
        {{QStringLiteral("员工基本信息"), QStringLiteral("存照片"), QStringLiteral("tbygjbxx"), QStringLiteral("0001"),
          {{QStringLiteral("izp"), oldPhoto, newPhoto}}, 1, QString()},
         QStringLiteral("员工基本信息"), QStringLiteral("照片: %1 → %2").arg(oldPhoto, newPhoto),
         {{QStringLiteral("照片"), oldPhoto, newPhoto}}},
        {{QStringLiteral("登录密码修改"), QStringLiteral("修改密码"), QStringLiteral("tbdlxx"), QStringLiteral("admin"),
          {{QStringLiteral("vcmm"), QVariant(), QStringLiteral("已修改")}}, 1, QString()},
         QStringLiteral("登录密码修改"), QStringLiteral("密码: 已修改"),
         {{QStringLiteral("密码"), QString(), QStringLiteral("已修改")}}},
        {{QStringLiteral("员工工资信息"), QStringLiteral("重新计算"), QStringLiteral("tbyggz"), QString(), {}, 12,
          history::beforeAfter(QString(64, QLatin1Char('c')), QString(64, QLatin1Char('d')))},
         QStringLiteral("员工工资信息"), QStringLiteral("各行的 SHA-256: cccccccc… → dddddddd…"),
         {{QStringLiteral("行数"), QString(), QStringLiteral("12")},
          {QStringLiteral("各行的 SHA-256"), QString(64, QLatin1Char('c')), QString(64, QLatin1Char('d'))}}},
        {{QStringLiteral("perlona-setup --demo"), QStringLiteral("示例数据"), QStringLiteral("tbygkqxx"), QString(), {}, 12,
          QString()},
         QStringLiteral("员工考勤信息"), QStringLiteral("行数: 12"), {{QStringLiteral("行数"), QString(), QStringLiteral("12")}}},
        {{QStringLiteral("perlona-setup --restore"), QStringLiteral("恢复"), QStringLiteral("*"), QStringLiteral("a.mdb"), {},
          40, history::replacedChainText(0, QString())},
         QStringLiteral("整个数据库"), QStringLiteral("恢复前的修改记录: (无) → 备份中的修改记录"),
         {{QStringLiteral("恢复前的修改记录"), QStringLiteral("(无)"), QStringLiteral("备份中的修改记录")},
          {QStringLiteral("行数"), QString(), QStringLiteral("40")}}},
        // What no window shows stays as stored.
        {{QStringLiteral("别的程序"), QStringLiteral("修改"), QStringLiteral("tbqt"), QStringLiteral("x"),
          {{QStringLiteral("vcqt"), QStringLiteral("1"), QStringLiteral("2")}}, 1, QString()},
         QStringLiteral("tbqt"), QStringLiteral("vcqt: 1 → 2"), {{QStringLiteral("vcqt"), QStringLiteral("1"), QStringLiteral("2")}}},
    };
    for (const Case &c : cases)
        write(c.change);
    open();
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    auto *pane = form.get<QTableWidget>(QStringLiteral("tblChanges"));
    // Rows() counts the heading row too, hence the minus 1.
    ASSERT_EQ(grid->Rows() - 1, int(cases.size()));
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        // With 8 cases, case 0 was written first and stands in row 8, case 7 in row 1. Row 0 is
        // the heading.
        const int row = int(cases.size()) - i; // newest first
        const std::string name = c.change.action.toStdString();
        EXPECT_EQ(grid->textMatrix(row, 6), c.table) << name;
        EXPECT_EQ(grid->textMatrix(row, 9), c.summary) << name;
        // Makes the row current, which fills the pane read just below.
        grid->activateRow(row);
        QVector<history::ChangeLine> shown;
        for (int r = 0; r < pane->rowCount(); ++r)
            shown.append({pane->item(r, 0)->text(), pane->item(r, 1)->text(), pane->item(r, 2)->text()});
        EXPECT_EQ(shown, c.lines) << name;
    }

    // The export writes what the grid shows.
    QString path = env.root() + QStringLiteral("/修改记录.csv");
    // The lambda holds path by reference, so assigning a new path later is enough to send the
    // second export to another file.
    data::GridTools::setFileChooser([&](QWidget *, const QString &, const QString &, QString *) { return path; });
    data::GridTools *tools = data::GridTools::of(grid);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->exportRows(data::GridTools::Format::Csv), path);
    const QJsonArray csv = readback::csv(path);
    ASSERT_EQ(csv.size(), cases.size() + 1);
    // The export has no counterpart for the grid's leftmost column, so grid columns 6 and 9 are
    // fields 5 and 8 here.
    EXPECT_EQ(csv[0].toArray()[5].toString(), QStringLiteral("表"));
    EXPECT_EQ(csv[0].toArray()[8].toString(), QStringLiteral("修改内容"));
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonArray line = csv[int(cases.size()) - i].toArray();
        EXPECT_EQ(line[5].toString(), cases[i].table);
        EXPECT_EQ(line[8].toString(), cases[i].summary);
    }
    // The printed page too, as poppler reads it.
    path = env.root() + QStringLiteral("/修改记录.pdf");
    EXPECT_EQ(tools->exportRows(data::GridTools::Format::Pdf), path);
    // Taken out again because the lambda refers to a local variable that ends with this test.
    data::GridTools::setFileChooser({});
    const QString printed =
        testsupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).out;
    for (const QString &shown : {QStringLiteral("员工工资信息"), QStringLiteral("登录密码修改"), QStringLiteral("密码: 已修改"),
                                 QStringLiteral("整个数据库")})
        EXPECT_TRUE(printed.contains(shown)) << shown.toStdString() << "\n" << printed.toStdString();
    // The words of the windows have to replace the stored form in print as well: neither the
    // table's own name nor the double bracket of unformatted content may appear.
    EXPECT_FALSE(printed.contains(QStringLiteral("tbyggz"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("[["))) << printed.toStdString();

    // The filter offers the windows' names.
    auto *tables = form.get<QComboBox>(QStringLiteral("cboVcbm"));
    QStringList offered;
    for (int i = 0; i < tables->count(); ++i)
        offered << tables->itemText(i);
    // The list is fixed and does not follow the entries: the table tbqt has an entry above but is
    // not offered.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("全部"), QStringLiteral("员工基本信息"), QStringLiteral("员工考勤信息"),
                                    QStringLiteral("员工工作评价信息"), QStringLiteral("员工工资信息"),
                                    QStringLiteral("登录密码修改"), QStringLiteral("工资发放")}));
    tables->setCurrentIndex(tables->findText(QStringLiteral("登录密码修改")));
    form.click(QStringLiteral("cmdQuery"));
    EXPECT_EQ(grid->Rows() - 1, 1);
    EXPECT_EQ(grid->textMatrix(1, 9), QStringLiteral("密码: 已修改"));
}

// An entry changed behind the program's back, as the sqlite3 shell or psql
// changes it, is named above the grid and its row is marked; the pane says
// that what it shows does not fit.
struct WindowTampering {
    const char *name;
    const char *sql;
    // Only a part of the line, as the words around it are checked separately or left open.
    const char *named; // in the warning line
    qint64 marked;     // the entry marked
};

TEST_P(HistoryWindow, AnEntryThatBreaksTheChainIsNamedAndMarked)
{
    // In entry 2 the old value is 2, so the replacement turns it into 7 and the hash no longer
    // fits. A deleted entry leaves no row to mark, so the mark goes to the next one, 3. The entry
    // slipped in as 5 is a copy of entry 4 with the hash of 4, which does not fit its new place.
    const QVector<WindowTampering> cases{
        {"edited", "update tbxgjl set vcnr=replace(vcnr, '\"2\"', '\"7\"') where ixh=2", "第 2 条 (", 2},
        {"operator edited", "update tbxgjl set vcczy='别人' where ixh=3", "第 3 条 (", 3},
        {"deleted", "delete from tbxgjl where ixh=2", "第 3 条之前缺少第 2 条", 3},
        {"slipped in", "insert into tbxgjl select 5, vcsj, vcczy, vcck, vccz, vcbm, vcjl, ihs, vcnr, vczy, vchash "
                       "from tbxgjl where ixh=4", "第 5 条 (", 5},
    };
    for (const WindowTampering &c : cases) {
        // Each case needs entries numbered 1 to 4 with an unbroken chain, as its SQL and the
        // expected marks name them by number.
        exec(QStringLiteral("delete from tbxgjl"));
        writeEntries(4);
        open();
        waitForTheCheck();
        // The unharmed state is checked first, so a warning later on can only come from the SQL of
        // this case.
        EXPECT_EQ(form.text(QStringLiteral("lbChain")),
                  QStringLiteral("修改记录已校验: 共 4 条, 每一条都与它的摘要和上一条相符")) << c.name;
        EXPECT_TRUE(markedNumbers().isEmpty()) << c.name;

        exec(QString::fromUtf8(c.sql));
        // The window does not notice a change made behind it; the query reads the rows again and
        // sets off a new check.
        form.click(QStringLiteral("cmdQuery"));
        waitForTheCheck();
        const QString line = form.text(QStringLiteral("lbChain"));
        EXPECT_TRUE(line.startsWith(QStringLiteral("修改记录被改动过: "))) << c.name << ": " << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.named))) << c.name << ": " << line.toStdString();
        EXPECT_EQ(window->badEntry(), c.marked) << c.name;
        EXPECT_EQ(markedNumbers(), QVector<qint64>{c.marked}) << c.name;
        auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
        for (int row = 1; row < grid->Rows(); ++row) {
            grid->activateRow(row);
            const bool bad = grid->textMatrix(row, 1).toLongLong() == c.marked;
            // Compared with bad for each row, so the note must appear on the marked entry and be
            // absent on the others.
            EXPECT_EQ(form.text(QStringLiteral("Label4")).contains(QStringLiteral("不符")), bad) << c.name << " row " << row;
        }
        // Closes the window before the next round empties the table under it.
        window.reset();
    }
}

// The warning's link brings the entry into view from a page of its own.
TEST_P(HistoryWindow, TheWarningsLinkShowsTheEntryOnItsPage)
{
    writeEntries(250);
    // Changes the key of entry 30, which in pages of 100 would stand on the third one, out of
    // sight when the window opens.
    exec(QStringLiteral("update tbxgjl set vcjl='别人' where ixh=30"));
    open();
    waitForTheCheck();
    EXPECT_EQ(window->badEntry(), 30);
    EXPECT_TRUE(markedNumbers().isEmpty()); // not on the newest page
    // Raises the label's signal directly, which saves finding the place of the link within the
    // text.
    QMetaObject::invokeMethod(form.get<QLabel>(QStringLiteral("lbChain")), "linkActivated", Q_ARG(QString, QStringLiteral("#")));
    // The page begins with the entry itself, so it runs from 30 to 1 and not from 50 as it does
    // when paging from the top.
    EXPECT_EQ(numbers(), range(30, 1));
    EXPECT_EQ(markedNumbers(), QVector<qint64>{30});
    auto *grid = form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
    // Being on the page is not enough: the grid's current row has to be the entry too.
    EXPECT_EQ(grid->textMatrix(grid->Row(), 1), QStringLiteral("30"));
    EXPECT_TRUE(form.enabled(QStringLiteral("cmdNewer")));
    form.click(QStringLiteral("cmdNewer"));
    // The page from 30 is not one of the regular steps, so going newer from it leads to the newest
    // page and not to 130 to 31.
    EXPECT_EQ(numbers(), range(250, 151));
}

} // namespace
