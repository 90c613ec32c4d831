/*
 * A salary window over 300 generated rows is driven by mouse and keyboard to check finding,
 * sorting, exporting, printing and the menu of its grid. Names and amounts are computed from the
 * row's index, so expected matches and orders can be worked out by hand. Under a find or a sort, a
 * grid row no longer tells the record's number, so the tests click the grid and compare with the
 * record shown. Files written are read back. Dialogs block their caller, so whatever answers them
 * is armed first.
 */
#include "FlexGrid.h"
#include "GridTools.h"
#include "ModalDialog.h"
#include "PersonnelFixture.h"
#include "ReadBack.h"
#include "ShownWindow.h"
#include "clsYggz.h"
#include "frmYggz.h"
#include "frmYgkqxx.h"
#include "tbYgjbxx.h"
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Surnames in pinyin order: a, chen, li, wang, zhang, zhao.
const char *const Surnames[] = {"张", "王", "李", "赵", "阿", "陈"};
// A multiple of the six surnames, which gives each surname number 50 indexes, and of 25, which
// gives 12 empty net pays.
constexpr int Rows = 300;

// Row i (0-based, table order): surname i % 6 and the number i; every 7th
// net pay is negative, every 25th empty. Three names spelled in Latin.
QString nameOf(int i)
{
    switch (i) {
    case 7: return QStringLiteral("Zhang Wei");
    case 8: return QStringLiteral("ZHANG Li");
    case 9: return QStringLiteral("zhangsan");
    default: return QString::fromUtf8(Surnames[i % 6]) + QString::number(i);
    }
}

// The empty case is tested first, so index 175, a multiple of both 7 and 25, is empty and not
// negative. Index 7 gives -73.5, index 1 gives 299 * 13 = 3887, the highest, and index 294 gives
// -3087, the lowest.
QVariant netPayOf(int i)
{
    if (i % 25 == 0)
        return {};
    return i % 7 == 0 ? -(i * 10.5) : (Rows - i) * 13.0;
}

// Opens the salary window on the generated rows and offers the operator's actions as helpers. The
// rows are inserted before the window is shown, so that it finds them when it reads the table.
class GridToolsTest : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        insertRows(0, Rows, nameOf);
        window = testsupport::showWindow<frmYggz>();
        window->resize(900, 700);
        tools = data::GridTools::of(grid());
        ASSERT_NE(tools, nullptr);
        // The file chooser is shared by all grids and outlives a test, so it is cleared here and
        // again in TearDown; those set by the tests refer to local variables that are gone
        // afterwards.
        data::GridTools::setFileChooser({});
    }
    void TearDown() override
    {
        data::GridTools::setFileChooser({});
        // The window goes before the base class takes down what it set up.
        window.reset();
        PersonnelFixture::TearDown();
    }
    // Rows `from` to `to` - 1, named by `name`; each statement lands its
    // rows at once.
    void insertRows(int from, int to, const std::function<QString(int)> &name)
    {
        // 2000 rows of 13 values bind 26000 parameters in one statement. Databases limit that
        // number, so a large range is split.
        for (int start = from; start < to; start += 2000) {
            QStringList tuples;
            QVector<QVariant> values;
            for (int i = start; i < std::min(to, start + 2000); ++i) {
                tuples << QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?)");
                // The third value, 3000 + i, differs in each row and lets a find for an amount hit
                // one row: 3299 is index 299.
                values << QStringLiteral("人事部") << name(i) << 3000 + i << 200 << 500 << 100 << 300 << 150 << 240
                       << 60 << 300 << 85 << netPayOf(i);
            }
            exec(QStringLiteral("insert into tbyggz values ") + tuples.join(u','), values);
        }
    }
    // Looked up afresh on each call, because some tests replace the window.
    forms::FlexGrid *grid() { return window->findChild<forms::FlexGrid *>(QStringLiteral("MSHF")); }
    QString shownName() { return window->findChild<QLineEdit *>(QStringLiteral("txtVcxm"))->text(); }
    QString gridName(int row) { return grid()->textMatrix(row, 2); }
    // Row 0 holds the captions and is counted by Rows(), so data rows run from 1 to this number.
    int shownRows() { return grid()->Rows() - 1; }
    void click(const char *button)
    {
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }
    // A left click on a data row of the grid, as the operator makes it.
    void clickRow(int row)
    {
        // A row outside the visible part has no place to click, so it is scrolled into sight
        // before its rectangle is asked for.
        grid()->showRow(row);
        const QRect cell = grid()->cellRect(row, 2);
        ASSERT_TRUE(cell.isValid()) << row;
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Opens the bar with Ctrl+F and types into its box. The box is cleared first, so a second find
    // replaces the earlier text. Inserting single characters makes the grid filter after each one,
    // as it would under typing.
    void find(const QString &text)
    {
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(tools->findBar()->isVisible());
        auto *box = tools->findBar()->findChild<QLineEdit *>(QStringLiteral("findText"));
        box->clear();
        // One character at a time, as typed (an input method hands in Chinese).
        for (const QChar c : text)
            box->insert(QString(c));
    }
    void clickHeader(int column)
    {
        QHeaderView *header = grid()->horizontalHeader();
        // The middle of the caption is hit, since a press near its edge would start resizing the
        // column.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    std::unique_ptr<frmYggz> window;
    // Belongs to the window's grid and is not owned here; a test that makes a new window has to
    // fetch it again.
    data::GridTools *tools = nullptr;
};

// The name becomes part of the test's name, so it is limited to letters, digits and underscores.
// The last field is the number of rows expected to stay.
struct FindCase {
    const char *name;
    QString typed;
    int shown;
};

class Finding : public GridToolsTest, public ::testing::WithParamInterface<FindCase> {};

// The count shows that no match is missing, the loop that no row is wrong. Both sides are folded
// in the same way, so letter case and full-width forms do not matter to the comparison.
TEST_P(Finding, KeepsTheRowsWhoseShownTextHoldsWhatIsTyped)
{
    find(GetParam().typed);
    EXPECT_EQ(shownRows(), GetParam().shown);
    EXPECT_EQ(tools->findCountText(), QStringLiteral("共 %1 条 / 显示 %2 条").arg(Rows).arg(GetParam().shown));
    const QString folded = data::foldForFind(GetParam().typed);
    for (int row = 1; row <= shownRows(); ++row) {
        // The bar between the cells keeps a match from being made of the end of one cell and the
        // start of the next. Column 0 is left out.
        QString line;
        for (int c = 1; c < grid()->Cols(); ++c)
            line += grid()->textMatrix(row, c) + u'|';
        EXPECT_TRUE(data::foldForFind(line).contains(folded)) << line.toStdString();
    }
}

// The Latin names sit at indexes 7, 8 and 9, which would not have been 张, so that surname keeps
// its 50 rows. The amount -73.5 belongs to index 7 alone; index 70 gives -735.
INSTANTIATE_TEST_SUITE_P(
    Grid, Finding,
    ::testing::Values(FindCase{"a_surname", QStringLiteral("张"), 50},
                      FindCase{"latin_any_case", QStringLiteral("zhang"), 3},
                      FindCase{"full_width_letters", QStringLiteral("ＺＨＡＮＧ"), 3},
                      FindCase{"full_width_digits", QStringLiteral("张１２"), 3}, // 张12, 张120, 张126
                      FindCase{"amount", QStringLiteral("3299"), 1},
                      FindCase{"negative_amount", QStringLiteral("-73.5"), 1},
                      FindCase{"nothing", QStringLiteral("无此人"), 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GridToolsTest, UnderAFindAClickSaveDeleteAndMovesActOnTheRecordShown)
{
    find(QStringLiteral("张"));
    ASSERT_EQ(shownRows(), 50);
    // Grid row 3 is 张12: record 13 of the table, not record 3.
    clickRow(3);
    EXPECT_EQ(gridName(3), QStringLiteral("张12"));
    EXPECT_EQ(shownName(), QStringLiteral("张12"));
    // The matches are the indexes 0, 6, 12 and so on, so the third is index 12, and positions
    // count from 1.
    EXPECT_EQ(window->controller()->rs.absolutePosition(), 13);

    // Save: the record shown changes, and the find stays over the rows.
    window->findChild<QLineEdit *>(QStringLiteral("txtFdx"))->setText(QStringLiteral("9999"));
    click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(column(QStringLiteral("select vcxm from tbyggz where fdx = 9999")), QVariantList{QStringLiteral("张12")});
    EXPECT_EQ(tools->findText(), QStringLiteral("张"));
    EXPECT_EQ(shownRows(), 50);

    // Delete: the one clicked goes.
    clickRow(5);
    // Kept before deleting, because afterwards another record stands in this row.
    const QString clicked = gridName(5);
    EXPECT_EQ(shownName(), clicked);
    click("cmdDelete");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz")).toInt(), Rows - 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz where vcxm = ?"), {clicked}).toInt(), 0);
    EXPECT_EQ(shownRows(), 49);
    EXPECT_EQ(tools->findCountText(), QStringLiteral("共 %1 条 / 显示 49 条").arg(Rows - 1));

    // The moves keep the table's order: after 张12 comes 王13.
    clickRow(3);
    ASSERT_EQ(shownName(), QStringLiteral("张12"));
    // The next record is not among the rows found, yet it is shown: moving follows the table, and
    // the find stays as it was.
    window->controller()->MoveNext();
    EXPECT_EQ(shownName(), QStringLiteral("王13"));
    window->controller()->MovePrecoius();
    EXPECT_EQ(shownName(), QStringLiteral("张12"));
    EXPECT_EQ(shownRows(), 49);
}

// The three matches stand next to each other in the table, at indexes 7 to 9. Stepping past either
// end goes round, so Shift+F3 on the first shows the last.
TEST_F(GridToolsTest, EnterAndF3ShowTheNextMatchShiftF3ThePreviousEscClears)
{
    find(QStringLiteral("zhang"));
    auto *box = tools->findBar()->findChild<QLineEdit *>(QStringLiteral("findText"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(shownName(), QStringLiteral("Zhang Wei"));
    QTest::keyClick(box, Qt::Key_F3);
    EXPECT_EQ(shownName(), QStringLiteral("ZHANG Li"));
    QTest::keyClick(box, Qt::Key_F3);
    EXPECT_EQ(shownName(), QStringLiteral("zhangsan"));
    QTest::keyClick(box, Qt::Key_F3); // round to the first
    EXPECT_EQ(shownName(), QStringLiteral("Zhang Wei"));
    QTest::keyClick(box, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(shownName(), QStringLiteral("zhangsan"));
    // Compared after Escape: hiding the bar must not resize the window.
    const QSize size = window->size();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(tools->findBar()->isVisible());
    EXPECT_EQ(tools->findText(), QString());
    EXPECT_EQ(shownRows(), Rows);
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(gridName(10), QStringLiteral("zhangsan"));
}

double amount(const QString &text)
{
    return text.toDouble();
}

TEST_F(GridToolsTest, AHeaderClickSortsUpThenDownThenBackToTheTablesOrder)
{
    QHeaderView *header = grid()->horizontalHeader();
    const auto pays = [this] {
        std::vector<QString> v;
        for (int row = 1; row <= shownRows(); ++row)
            v.push_back(grid()->textMatrix(row, 13));
        return v;
    };
    // 300 / 25 = 12 rows have no net pay. They come last in both directions, so only the first 288
    // are compared as numbers.
    const int empty = Rows / 25;
    clickHeader(13);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 13);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    std::vector<QString> up = pays();
    ASSERT_EQ(int(up.size()), Rows);
    for (int i = 1; i < Rows - empty; ++i)
        EXPECT_LE(amount(up[size_t(i - 1)]), amount(up[size_t(i)])) << i; // as numbers: -10.5 before 13 before 130
    for (int i = Rows - empty; i < Rows; ++i)
        EXPECT_EQ(up[size_t(i)], QString()) << "empty last";
    EXPECT_EQ(up.front(), QStringLiteral("-3087")); // row 294

    clickHeader(13);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    std::vector<QString> down = pays();
    for (int i = 1; i < Rows - empty; ++i)
        EXPECT_GE(amount(down[size_t(i - 1)]), amount(down[size_t(i)])) << i;
    for (int i = Rows - empty; i < Rows; ++i)
        EXPECT_EQ(down[size_t(i)], QString()) << "empty last either way";

    // A click shows the record clicked, and the moves keep the table's order.
    clickRow(1);
    EXPECT_EQ(shownName(), gridName(1));
    // Index 1 has the highest net pay, 3887, and so leads the descending order; the next record in
    // the table is index 2.
    EXPECT_EQ(shownName(), QStringLiteral("王1"));
    window->controller()->MoveNext();
    EXPECT_EQ(shownName(), QStringLiteral("李2"));

    clickHeader(13);
    EXPECT_FALSE(header->isSortIndicatorShown());
    // Every 37th row, from 1 to 297, is enough to show that the table's order is back.
    for (int row = 1; row <= Rows; row += 37)
        EXPECT_EQ(gridName(row), nameOf(row - 1)) << row;
}

TEST_F(GridToolsTest, NamesSortInPinyinOrderAndUnderAFind)
{
    find(QStringLiteral("1"));
    // The number is taken from the grid and not fixed, since the digit 1 is found in the amounts
    // as well as in the names. Sorting must leave it unchanged.
    const int found = shownRows();
    clickHeader(2);
    ASSERT_EQ(shownRows(), found);
    // Latin names first, then a, chen, li, wang, zhang, zhao by surname.
    const QString order = QStringLiteral("阿陈李王张赵");
    // The position in the string above serves as the rank, from 0 to 5. Ranks may repeat but not
    // fall, and a Latin name has none and is skipped.
    int last = -1;
    for (int row = 1; row <= found; ++row) {
        const int at = int(order.indexOf(gridName(row).left(1)));
        if (at < 0)
            continue;
        EXPECT_GE(at, last) << gridName(row).toStdString();
        last = at;
    }
    // Proves that the loop met the last surname, so the check cannot pass on rows that were all
    // skipped.
    EXPECT_EQ(last, 5);
    // The find narrows the sorted rows and keeps their order.
    find(QStringLiteral("张1"));
    for (int row = 2; row <= shownRows(); ++row)
        EXPECT_TRUE(gridName(row).startsWith(QStringLiteral("张")));
    // Find and sort are both on here, so the click has to be traced back through both to the right
    // record.
    clickRow(2);
    EXPECT_EQ(shownName(), gridName(2));
}

TEST_F(GridToolsTest, ExportWritesTheRowsShownInTheGridsOrder)
{
    QStringList suggested;
    const QString folder = env.root();
    QString path = folder + QStringLiteral("/张.csv");
    // Stands in for the file dialog and keeps the name proposed. The path is captured by
    // reference, so assigning it anew below redirects the second export.
    data::GridTools::setFileChooser([&](QWidget *, const QString &s, const QString &, QString *) {
        suggested << s;
        return path;
    });
    find(QStringLiteral("张"));
    clickHeader(13);
    clickHeader(13); // net pay, highest first
    EXPECT_EQ(tools->exportRows(data::GridTools::Format::Csv), path);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("已导出 50 条记录到\n%1").arg(path));
    const QJsonArray csv = readback::csv(path);
    // One line of captions and 50 rows. The export leaves out grid column 0, so its field 1 is
    // grid column 2 and its field 12 is grid column 13.
    ASSERT_EQ(csv.size(), 51);
    EXPECT_EQ(csv[0].toArray()[1].toString(), QStringLiteral("员工姓名"));
    EXPECT_EQ(csv[0].toArray()[12].toString(), QStringLiteral("实发工资"));
    for (int row = 1; row <= 50; ++row) {
        EXPECT_EQ(csv[row].toArray()[1].toString(), gridName(row)) << row;
        EXPECT_EQ(csv[row].toArray()[12].toString(), grid()->textMatrix(row, 13)) << row;
    }

    path = folder + QStringLiteral("/张.xlsx");
    EXPECT_EQ(tools->exportRows(data::GridTools::Format::Xlsx), path);
    const QJsonArray xlsx = readback::xlsx(path)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(xlsx.size(), 51);
    for (int row = 1; row <= 50; ++row) {
        // A cell read back from the workbook is a pair whose second element is the value.
        EXPECT_EQ(xlsx[row].toArray()[1].toArray()[1].toString(), gridName(row)) << row;
        const QJsonArray pay = xlsx[row].toArray()[12].toArray();
        // Two of these rows, indexes 0 and 150, have no net pay and no number to compare.
        if (!grid()->textMatrix(row, 13).isEmpty()) {
            EXPECT_EQ(pay[1].toDouble(), grid()->textMatrix(row, 13).toDouble()) << row;
        }
    }
    // The default name is the window's caption and the date; the next
    // export starts in the folder of the last.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The first proposal is checked by its ending, because its folder is not set here. The second
    // must lie in the folder just used.
    ASSERT_EQ(suggested.size(), 2);
    EXPECT_TRUE(suggested[0].endsWith(QStringLiteral("/%1 %2.csv").arg(window->windowTitle(), today)))
        << suggested[0].toStdString();
    EXPECT_EQ(suggested[1], QStringLiteral("%1/%2 %3.xlsx").arg(folder, window->windowTitle(), today));
}

// The folder is not created, so the export must fail, return an empty path and show a single
// message that names the file and the cause.
TEST_F(GridToolsTest, AFailedExportSaysWhyAndWritesNothing)
{
    const QString path = env.root() + QStringLiteral("/gone/工资.csv");
    data::GridTools::setFileChooser([&](QWidget *, const QString &, const QString &, QString *) { return path; });
    EXPECT_EQ(tools->exportRows(data::GridTools::Format::Csv), QString());
    ASSERT_EQ(calls.size(), 1u);
    testsupport::expectMessage(calls[0],
                               QStringLiteral("无法写入文件 %1：文件夹不存在（可能已被删除或移走）。请重新选择文件夹。").arg(path),
                               QStringLiteral("导出"), forms::Icon::Critical);
}

TEST_F(GridToolsTest, ALongExportShowsItsProgressAndCancelStopsItLeavingNoFile)
{
    // Enough rows that the PDF takes seconds: the progress shows past half
    // a second.
    window.reset();
    constexpr int More = 20000;
    insertRows(Rows, Rows + More, [](int i) { return QStringLiteral("员工%1").arg(i); });
    window = testsupport::showWindow<frmYggz>();
    tools = data::GridTools::of(grid());
    // The window reads the rows past its first ones in the background.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows() == Rows + More; }, 30000));
    ASSERT_EQ(shownRows(), Rows + More);
    const QString folder = env.root() + QStringLiteral("/导出");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/工资.pdf");
    // An earlier export of the same name is kept whole.
    testsupport::writeFile(path, "earlier");
    data::GridTools::setFileChooser([&](QWidget *, const QString &, const QString &, QString *) { return path; });

    QString title, label;
    QTimer watch;
    watch.setInterval(10);
    // The export blocks its caller, but timers still run while it keeps its dialog alive. This one
    // looks for a visible progress dialog and presses its button. Waiting for a value above 0
    // makes sure that some rows have been written, so the number in the label can be checked.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress || !progress->isVisible() || progress->value() <= 0)
                continue;
            // Stopped before the click, so that the button is pressed only once.
            watch.stop();
            title = progress->windowTitle();
            label = progress->labelText();
            auto *cancel = progress->findChild<QPushButton *>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
    });
    watch.start();
    const QString written = tools->exportRows(data::GridTools::Format::Pdf);
    EXPECT_TRUE(written.isEmpty()) << written.toStdString();
    // Still empty if the progress never appeared, so this also shows that the timer found it.
    EXPECT_EQ(title, QStringLiteral("导出"));
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("^已写入 (\\d+) 条记录……$")).match(label);
    ASSERT_TRUE(told.hasMatch()) << label.toStdString();
    // Above 0 and below 20300: the export had begun and was stopped before its end.
    EXPECT_GT(told.captured(1).toInt(), 0);
    EXPECT_LT(told.captured(1).toInt(), Rows + More);
    // Cancelled: nothing said, no partial or temporary file, the old one as it was.
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("工资.pdf")});
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The cut keeps a failure from printing a whole PDF; longer contents still differ from these
    // seven characters.
    EXPECT_EQ(earlier.readAll().left(100).toStdString(), "earlier");
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog *>(w) && w->isVisible()) << "the progress stays open";
}

TEST_F(GridToolsTest, ThePrintPreviewShowsTheRowsShownAndPrintsThem)
{
    find(QStringLiteral("张"));
    clickHeader(13);
    clickHeader(13); // net pay, highest first
    ASSERT_EQ(shownRows(), 50);
    // Taken from the grid before printing, as the order the paper has to follow.
    QStringList shown;
    for (int row = 1; row <= shownRows(); ++row)
        shown << gridName(row);
    const QString path = env.root() + QStringLiteral("/预览.pdf");
    QString title;
    int pages = -1;
    bool asked = false;
    // The first function opens the dialog and blocks in it, the second works on it meanwhile. The
    // call inside does the same for the print dialog, which comes up while the preview is still
    // open.
    const bool previewed = testsupport::onModalDialog<QPrintPreviewDialog>(
        [&] { QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier); },
        [&](QPrintPreviewDialog *preview) {
            title = preview->windowTitle();
            pages = testsupport::previewPages(preview);
            asked = testsupport::onModalDialog<QPrintDialog>([&] { testsupport::pressPrint(preview); },
                                                             [&](QPrintDialog *print) {
                                                                 testsupport::printToFile(print, path);
                                                             });
        });
    ASSERT_TRUE(previewed);
    EXPECT_TRUE(asked);
    EXPECT_EQ(title, QStringLiteral("打印预览 - ") + window->windowTitle());
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    // The pages printed are the pages previewed: the rows found, in the
    // grid's order, and no other.
    const testsupport::ProgramRun info = testsupport::runProgram(QStringLiteral("pdfinfo"), {path});
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)))) << info.out.toStdString();
    const QString text =
        testsupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).out;
    QStringList printed;
    // Only words made of a surname and digits are kept, which drops captions, departments and
    // amounts. Comparing the lists then catches missing, extra and misplaced rows alike.
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (word.contains(QRegularExpression(QStringLiteral("^[张王李赵阿陈]\\d+$"))))
            printed << word;
    EXPECT_EQ(printed, shown);
}

// The grid's menu: what it offers, on which button.
QStringList menuOn(forms::FlexGrid *grid, Qt::KeyboardModifiers modifiers)
{
    QStringList entries;
    // Queued before the event is sent, because a menu that runs its own loop would hold up the
    // code below. The timer fires inside that loop, notes the entries and closes the menu, so that
    // the call can return.
    QTimer::singleShot(0, [&entries] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    entries << a->text().section(u'\t', 0, 0);
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), grid->viewport()->mapToGlobal(QPoint(20, 20)),
                            modifiers);
    QApplication::sendEvent(grid->viewport(), &event);
    // If no menu opened, the timer is still pending. It has to run now, while the list it refers
    // to exists.
    QApplication::processEvents();
    return entries;
}

const QStringList MenuEntries{QStringLiteral("查找…"), QStringLiteral("导出为 Excel…"), QStringLiteral("导出为 CSV…"),
                              QStringLiteral("导出为 PDF…"), QStringLiteral("打印…")};

TEST_F(GridToolsTest, TheRightButtonOpensTheGridsMenu)
{
    EXPECT_EQ(menuOn(grid(), Qt::NoModifier), MenuEntries);
}

// On this grid a plain right click must bring up no menu of entries, which menuOn reports as an
// empty list.
TEST_F(GridToolsTest, TheAttendanceGridsMenuComesWithShiftOnly)
{
    window.reset();
    auto attendance = testsupport::showWindow<frmYgkqxx>();
    auto *g = attendance->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    EXPECT_EQ(menuOn(g, Qt::NoModifier), QStringList());
    EXPECT_EQ(menuOn(g, Qt::ShiftModifier), MenuEntries);
}

TEST_F(GridToolsTest, TheEmployeesPhotoIsExportedAsThereOrNot)
{
    window.reset();
    // The photo is 5000 equal bytes and no real picture, which suffices because the export tells
    // only whether one is there.
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, dcsrq, izp) values ('001', '张三', '1980-05-17', ?)"),
         {QByteArray(5000, 'x')});
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('002', '李四')"));
    auto employees = testsupport::showWindow<tbYgjbxx>();
    const QString path = env.root() + QStringLiteral("/员工.xlsx");
    data::GridTools::setFileChooser([&](QWidget *, const QString &, const QString &, QString *) { return path; });
    auto *g = employees->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    ASSERT_EQ(data::GridTools::of(g)->exportRows(data::GridTools::Format::Xlsx), path);
    const QJsonArray rows = readback::xlsx(path)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 3);
    // The columns are found by their captions, so the test does not depend on their order; -1
    // means not found.
    int photo = -1, born = -1;
    const QJsonArray header = rows[0].toArray();
    for (int c = 0; c < header.size(); ++c) {
        if (header[c].toArray()[1].toString() == QStringLiteral("照片"))
            photo = c;
        if (header[c].toArray()[1].toString() == QStringLiteral("出生日期"))
            born = c;
    }
    ASSERT_GE(photo, 0);
    ASSERT_GE(born, 0);
    EXPECT_EQ(rows[1].toArray()[photo].toArray()[1].toString(), QStringLiteral("有"));
    EXPECT_EQ(rows[2].toArray()[photo].toArray()[1].toString(), QStringLiteral("无"));
    // The first element of the pair is the cell's type: the date must arrive as a date and not as
    // text.
    EXPECT_EQ(rows[1].toArray()[born].toArray()[0].toString(), QStringLiteral("d"));
    EXPECT_EQ(rows[1].toArray()[born].toArray()[1].toString(), QStringLiteral("1980-05-17T00:00:00"));
}

} // namespace

namespace {

TEST_F(GridToolsTest, TheFindBarLeavesTheRowsOfAShortGridInSight)
{
    // The salary grid is tall enough: the bar lies over its lower rows.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    const QRect salaryBar = tools->findBar()->geometry();
    // Both rectangles are measured within the grid, so equal bottoms mean that the bar ends where
    // the visible rows end.
    EXPECT_EQ(salaryBar.bottom(), grid()->viewport()->geometry().bottom())
        << grid()->viewport()->height() << " " << grid()->verticalHeader()->defaultSectionSize();

    // The employee grid shows one row: the bar lies over its captions.
    window.reset();
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('001', '张三')"));
    auto employees = testsupport::showWindow<tbYgjbxx>();
    auto *g = employees->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    const QSize size = employees->size();
    QTest::keyClick(employees.get(), Qt::Key_F, Qt::ControlModifier);
    QWidget *bar = data::GridTools::of(g)->findBar();
    ASSERT_TRUE(bar->isVisible());
    // The cell's rectangle is relative to the viewport. Adding the viewport's position brings it
    // into the coordinates of the bar, without which the heights could not be compared.
    const QRect row = g->cellRect(1, 2).translated(g->viewport()->pos());
    ASSERT_TRUE(row.isValid());
    // The middle of the row may not lie above the bar's lower edge, so at most about half of the
    // row is covered.
    EXPECT_GE(row.top() + row.height() / 2, bar->geometry().bottom()) << "the row is mostly in sight";
    EXPECT_EQ(employees->size(), size);
}

} // namespace
