/*
 * Drives the grid control against a real SQLite database and checks what the operator would see:
 * cell texts, the current row, the scroll position and the column layout. A test fills a table,
 * opens a recordset and binds it; after a change it requeries the recordset and binds it again.
 * Changes go through the grid's own connection or a separate SQLite handle, because the first is
 * to be followed in place and the second resets the model. Row 0 is the header, so record n is
 * grid row n and Rows() is one more than the record count.
 */
#include "Command.h"
#include "Connection.h"
#include <sqlite3.h>
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "PersonnelFixture.h"
#include "Recordset.h"
#include "RecordsetModel.h"
#include <QAbstractItemModelTester>
#include <memory>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

class FlexGridTest : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        connection.open(config::personnelConnectionString());
        grid.resize(600, 300);
        // Every signal of the model, whose rows are a window over the
        // records, is checked against what it then reports; a breach ends
        // the test program.
        modelTester = std::make_unique<QAbstractItemModelTester>(
            grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // The counter also serves as the day in March 2024, so a count above 31 would make invalid
    // dates. The blob grows by 51200 bytes per row, which gives employee 1 exactly the 51200 bytes
    // that the rendering test expects.
    void addEmployees(int count)
    {
        for (int i = 1; i <= count; ++i)
            exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, dcsrq, izp) values (?, ?, ?, ?)"),
                 {QStringLiteral("E%1").arg(i), QStringLiteral("员工%1").arg(i), QDate(2024, 3, i),
                  QByteArray(51200 * i, 'x')});
    }
    // Leaves the recordset in the fixture, so that a test can requery it and bind the same object
    // again.
    void bind(const QString &table)
    {
        rs.open(QStringLiteral("select * from ") + table, connection);
        grid.setDataSource(&rs);
    }
    QPoint cellCentre(int gridRow, int gridCol)
    {
        // Scrolls first, because a row off screen has no cell to click. The call can therefore
        // change TopRow(); use cellRect() directly where the scroll position must stay.
        grid.showRow(gridRow);
        return grid.cellRect(gridRow, gridCol).center();
    }
    // The names of the rows wholly on screen, as the operator reads them.
    QStringList namesOnScreen()
    {
        QStringList names;
        // A TopRow() below 1 gives an empty list instead of reading the header as a name.
        for (int row = grid.TopRow(); row >= 1 && row < grid.Rows(); ++row) {
            // Stops at the first cell that reaches past the bottom of the viewport, so a row cut
            // off by the edge is not counted.
            const QRect cell = grid.cellRect(row, 2);
            if (cell.isEmpty() || cell.bottom() > grid.viewport()->rect().bottom())
                break;
            names << grid.textMatrix(row, 2);
        }
        return names;
    }
    // As another program writes: on a handle of its own, not the program's.
    void elsewhere(const QString &sql)
    {
        sqlite3 *other = nullptr;
        // Without the create flag a wrong path fails here instead of making an empty database. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(sqlite3_open_v2(env.databasePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        // Waits up to five seconds for a lock held by the program's connection before giving up.
        sqlite3_busy_timeout(other, 5000);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(other);
    }
    // Through the grid's own connection, so that a requery can follow.
    void own(const QString &sql, const QVector<QVariant> &parameters = {})
    {
        db::Command command(connection);
        command.setText(sql);
        for (const QVariant &p : parameters)
            command.addParameter(p);
        command.execute();
    }
    void addSalaryRows(int count)
    {
        // One transaction around all inserts spares a commit for each row, which matters at 1000
        // rows. Row i is named 员工i, so a test can tell from a name which record a grid row shows.
        own(QStringLiteral("begin"));
        for (int i = 1; i <= count; ++i)
            own(QStringLiteral("insert into tbyggz (vcxm, fdx) values (?, ?)"), {QStringLiteral("员工%1").arg(i), i});
        own(QStringLiteral("commit"));
    }

    // Members are destroyed in reverse order: the tester goes before the grid whose model it
    // watches, the grid before the recordset it is bound to, and the recordset before its
    // connection.
    db::Connection connection;
    db::Recordset rs;
    forms::FlexGrid grid;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
};

// Three records give four rows with the header, and the hidden column 0 makes one column more than
// there are fields. Field k, counted from zero, is therefore found in column k + 1.
TEST_F(FlexGridTest, ShowsEveryRowAndColumnWithColumnZeroHidden)
{
    addEmployees(3);
    bind(QStringLiteral("tbygjbxx"));
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.Cols(), rs.fieldCount() + 1);
    EXPECT_EQ(grid.colWidth(0), 0);
    EXPECT_TRUE(grid.isColumnHidden(0));
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(grid.textMatrix(row, 2), QStringLiteral("员工%1").arg(row));
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
}

// The table is empty, so this also shows that the header works without records. Column 1 gets no
// caption and keeps its field name after the second binding, while the written captions stay.
TEST_F(FlexGridTest, CaptionsAreWrittenByPositionAndSurviveRebinding)
{
    bind(QStringLiteral("tbyggz"));
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("vcxm"));
    grid.setTextMatrix(0, 2, QStringLiteral("员工姓名"));
    grid.setHeaderCaption(13, QStringLiteral("实发工资"));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("员工姓名"));
    grid.setDataSource(&rs);
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("员工姓名"));
    EXPECT_EQ(grid.textMatrix(0, 13), QStringLiteral("实发工资"));
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("vcssbm"));
}

TEST_F(FlexGridTest, ValuesRenderPlainly)
{
    // 0.1 + 0.2 is 0.30000000000000004 as a double and has to read 0.3. The null in the last field
    // has to read as empty text, not as zero.
    exec(QStringLiteral("insert into tbyggz (vcxm, fdx, fbt, fjj, fsfgz) values (?, ?, ?, ?, ?)"),
         {QStringLiteral("张三"), 1500, QStringLiteral("1234.5"), 0.1 + 0.2, QVariant()});
    addEmployees(1);
    bind(QStringLiteral("tbyggz"));
    EXPECT_EQ(grid.textMatrix(1, 3), QStringLiteral("1500"));
    EXPECT_EQ(grid.textMatrix(1, 4), QStringLiteral("1234.5"));
    EXPECT_EQ(grid.textMatrix(1, 5), QStringLiteral("0.3"));
    EXPECT_EQ(grid.textMatrix(1, 13), QString());

    db::Recordset employees;
    employees.open(QStringLiteral("select * from tbygjbxx"), connection);
    grid.setDataSource(&employees);
    // Month and day carry no leading zeros, and a blob is shown by its size instead of its
    // contents.
    EXPECT_EQ(grid.textMatrix(1, 4), QStringLiteral("2024-3-1"));
    EXPECT_EQ(grid.textMatrix(1, 19), QStringLiteral("<二进制 51200 字节>"));
    EXPECT_EQ(grid.textMatrix(1, 20), QString());
    // The local recordset dies at the end of this test, before the fixture's grid, so the grid has
    // to let go of it here.
    grid.setDataSource(nullptr);
}

TEST(PlainText, NumbersHaveNoSeparatorsOrTrailingZeros)
{
    struct Case { QVariant value; const char *text; };
    const Case cases[] = {
        {1500.0, "1500"}, {1234.5, "1234.5"}, {-85.25, "-85.25"}, {0.0, "0"},
        {1234567.0, "1234567"}, {qlonglong(42), "42"}, {QStringLiteral("人事部"), "人事部"},
        {QVariant(), ""}, {QDate(2024, 12, 25), "2024-12-25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(forms::RecordsetModel::plainText(c.value), QString::fromUtf8(c.text)) << c.text;
    // For a binary field the value passed in is the length in bytes: the number 7 becomes a text
    // that says 7 bytes.
    EXPECT_EQ(forms::RecordsetModel::plainText(qlonglong(7), db::FieldType::Binary),
              QStringLiteral("<二进制 7 字节>"));
}

TEST_F(FlexGridTest, RowFollowsTheClickedRowAndIsZeroBelowTheLast)
{
    addEmployees(3);
    bind(QStringLiteral("tbygjbxx"));
    grid.show();
    EXPECT_EQ(grid.Row(), 0);
    QSignalSpy clicks(&grid, &forms::FlexGrid::gridClicked);
    QSignalSpy presses(&grid, &forms::FlexGrid::mouseDown);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(2, 2));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(clicks.count(), 1);
    // A right click emits mouseDown but not gridClicked, so the click count stays at one while the
    // press count reaches two.
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCentre(3, 2));
    EXPECT_EQ(clicks.count(), 1);
    ASSERT_EQ(presses.count(), 2);
    EXPECT_EQ(presses.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    // Three rows leave the bottom of the viewport empty. A click there still counts as a grid
    // click, but sets Row() to 0.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(20, grid.viewport()->height() - 3));
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(FlexGridTest, RebindingIsOneResetThatShowsTheRequeriedRows)
{
    addEmployees(2);
    bind(QStringLiteral("tbygjbxx"));
    // Created after the first binding, so that only the requery and the rebinding are counted;
    // together they may reset the model once.
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    elsewhere(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('E9', '新人')"));
    rs.requery();
    grid.setDataSource(&rs);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.textMatrix(3, 2), QStringLiteral("新人"));
    EXPECT_TRUE(grid.isColumnHidden(0));
}

// A requery of the grid's own changes is followed, so the operator keeps the
// place: the same rows on screen and the current row on its record. Another
// program's commit is a reset, which keeps the row numbers instead.
struct FollowCase {
    const char *name;
    const char *sql;
    // True runs the statement on the grid's connection, false on a separate SQLite handle.
    bool ownConnection;
    // Expected modelReset signals: 0 when the change is followed in place, 1 when the model starts
    // over.
    int resets;
    int rows;                // grid rows afterwards, header included
    int row;                 // a grid row that shows ...
    const char *name2;       // ... this name afterwards
    int topRow;              // the first row on screen afterwards
    int currentRow;          // Row() afterwards
};
// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const FollowCase &c, std::ostream *os) { *os << c.name; }

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class GridFollows : public FlexGridTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(GridFollows, KeepsItsPlace)
{
    const FollowCase &c = GetParam();
    addSalaryRows(200);
    bind(QStringLiteral("tbyggz"));
    grid.show();
    // Lets the events that follow show() run, so that the grid has its layout before rows are
    // placed.
    QTest::qWait(1);
    grid.setTopRow(95);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(100, 2));
    ASSERT_EQ(grid.Row(), 100);
    ASSERT_EQ(grid.TopRow(), 95);
    // Starts after binding, scrolling and clicking, so only the change under test is counted.
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);

    if (c.ownConnection)
        own(QString::fromUtf8(c.sql));
    else
        elsewhere(QString::fromUtf8(c.sql));
    rs.requery();
    grid.setDataSource(&rs);

    EXPECT_EQ(resets.count(), c.resets);
    EXPECT_EQ(grid.Rows(), c.rows);
    EXPECT_EQ(grid.textMatrix(c.row, 2), QString::fromUtf8(c.name2));
    EXPECT_EQ(grid.TopRow(), c.topRow);
    EXPECT_EQ(grid.Row(), c.currentRow);
    // Compares the row actually laid out at the top with the text of that row number. value(0)
    // yields an empty string if nothing is on screen, so the check fails instead of crashing.
    EXPECT_EQ(namesOnScreen().value(0), grid.textMatrix(c.topRow, 2));
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(grid.currentIndex().row()));
    EXPECT_TRUE(grid.isColumnHidden(0));
}

// Each case starts from 201 grid rows, top row 95 and current row 100. Deleting 员工10 leaves 200
// rows, puts 员工11 in row 10 and moves Row() to 99. Deleting 员工100 keeps Row() at 100, which then
// shows 员工101.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridFollows,
    ::testing::Values(
        FollowCase{"SaveAddsARowAtTheEnd", "insert into tbyggz (vcxm) values ('新人')", true, 0, 202, 201, "新人", 95,
                   100},
        FollowCase{"DeleteAboveTheCurrentRow", "delete from tbyggz where vcxm='员工10'", true, 0, 200, 10, "员工11",
                   95, 99},
        FollowCase{"DeleteOfTheCurrentRowMovesToTheNext", "delete from tbyggz where vcxm='员工100'", true, 0, 200,
                   100, "员工101", 95, 100},
        FollowCase{"DeleteBelowTheCurrentRow", "delete from tbyggz where vcxm='员工200'", true, 0, 200, 199,
                   "员工199", 95, 100},
        FollowCase{"UpdateRepaintsTheRow", "update tbyggz set vcxm='改名' where vcxm='员工97'", true, 0, 201, 97,
                   "改名", 95, 100},
        FollowCase{"RecomputationRepaintsEveryRow",
                   "update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)", true, 0, 201, 7,
                   "员工7", 95, 100},
        FollowCase{"AnotherProgramsCommitIsAReset", "insert into tbyggz (vcxm) values ('别处')", false, 1, 202, 201,
                   "别处", 95, 100}));

// The view holds a screenful: scrolling, the keys and the wheel move it over
// every record, and the current row is the record, wherever it scrolled.
TEST_F(FlexGridTest, ScrollsAndMovesOverEveryRecord)
{
    addSalaryRows(1000);
    bind(QStringLiteral("tbyggz"));
    grid.show();
    QTest::qWait(1);
    // The model holds far fewer rows than the 1000 records, so a model row is not a grid row
    // number.
    EXPECT_LT(grid.model()->rowCount(), 100);
    const int screen = namesOnScreen().size();
    ASSERT_GE(screen, 3);

    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    EXPECT_EQ(namesOnScreen().constLast(), QStringLiteral("员工1000"));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(1000, 2));
    EXPECT_EQ(grid.Row(), 1000);

    grid.verticalScrollBar()->setValue(0);
    EXPECT_EQ(namesOnScreen().value(0), QStringLiteral("员工1"));
    EXPECT_FALSE(grid.currentIndex().isValid()); // its row is off screen
    EXPECT_EQ(grid.Row(), 1000);
    // The key starts from record 1000 although that row is off screen, and scrolls 999 into view
    // as the last whole row.
    QTest::keyClick(grid.viewport(), Qt::Key_Up);
    EXPECT_EQ(grid.Row(), 999);
    EXPECT_EQ(namesOnScreen().constLast(), QStringLiteral("员工999"));
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(grid.currentIndex().row()));

    QTest::keyClick(grid.viewport(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.TopRow(), 1);
    // From row 1, screen + 2 steps end on row screen + 3, and Page Down adds one screenful. With 8
    // whole rows on screen that is row 11, then row 19.
    for (int i = 0; i < screen + 2; ++i)
        QTest::keyClick(grid.viewport(), Qt::Key_Down);
    EXPECT_EQ(grid.Row(), screen + 3);
    EXPECT_EQ(namesOnScreen().constLast(), QStringLiteral("员工%1").arg(screen + 3));
    QTest::keyClick(grid.viewport(), Qt::Key_PageDown);
    EXPECT_EQ(grid.Row(), 2 * screen + 3);
    QTest::keyClick(grid.viewport(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1000);
    EXPECT_EQ(namesOnScreen().constLast(), QStringLiteral("员工1000"));

    grid.setTopRow(500);
    const QPoint centre = grid.viewport()->rect().center();
    // A delta of -120 is one wheel notch downwards. How many rows a notch moves depends on
    // settings, so the test reads the new top row instead of assuming it.
    QWheelEvent down(centre, grid.viewport()->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    QCoreApplication::sendEvent(grid.viewport(), &down);
    EXPECT_GT(grid.TopRow(), 500);
    const int top = grid.TopRow();
    EXPECT_EQ(namesOnScreen().value(0), QStringLiteral("员工%1").arg(top));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(top + 1, 2).center());
    EXPECT_EQ(grid.Row(), top + 1);
    EXPECT_EQ(grid.textMatrix(grid.Row(), 2), QStringLiteral("员工%1").arg(top + 1));
}

TEST_F(FlexGridTest, UnboundGridForgetsTheRecordset)
{
    addEmployees(1);
    {
        // The recordset is gone when this block ends, so the repaint below would reach a dead
        // object if the grid still held it. Unbound, the grid has just its header row, and a cell
        // beyond it reads as empty.
        db::Recordset local;
        local.open(QStringLiteral("select * from tbygjbxx"), connection);
        grid.setDataSource(&local);
        EXPECT_EQ(grid.Rows(), 2);
        grid.setDataSource(nullptr);
    }
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.textMatrix(1, 2), QString());
    grid.show();
    grid.repaint();
}

TEST_F(FlexGridTest, ColumnWidthsAreInTwips)
{
    bind(QStringLiteral("tbyggzpj"));
    // There are 1440 twips to an inch, or 15 to a pixel at 96 dpi, so 3000 twips make 200 pixels;
    // reading the width converts back.
    grid.setColWidth(3, 3000);
    EXPECT_EQ(grid.columnWidth(3), 200);
    EXPECT_EQ(grid.colWidth(3), 3000);
}

} // namespace
