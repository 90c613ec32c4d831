/*
 * Supports the attendance window tests: it fixes the clock, opens and closes the window, inserts
 * and reads rows in tbygkqxx, and sends mouse clicks to the grid. SetUp() and TearDown() wrap
 * those of the personnel fixture. open() must come before the grid helpers, because they find the
 * grid through the form driver it attaches.
 */
#include "AttendanceFixture.h"

#include "Clock.h"
#include "FlexGrid.h"
#include "ProgramValues.h"
#include "frmYgxj.h"
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

const QStringList AttendanceFixture::DateBoxes{
    QStringLiteral("mskDcqsj"), QStringLiteral("mskDgxsj"), QStringLiteral("mskDkgsj"), QStringLiteral("mskDqjsj"),
    QStringLiteral("mskDztsj"), QStringLiteral("mskDcdsj"), QStringLiteral("mskDjbsj"), QStringLiteral("mskDccsj")};

void AttendanceFixture::SetUp()
{
    PersonnelFixture::SetUp();
    SelectedAttendanceRow = 0;
    SelectedAttendanceKey.clear();
    attendance::Clock::setSource([] { return Now; });
}

void AttendanceFixture::TearDown()
{
    // The window goes first, while the fixed clock and the base fixture it was used with are still
    // in place.
    window.reset();
    attendance::Clock::setSource({});
    PersonnelFixture::TearDown();
}

void AttendanceFixture::open()
{
    window = std::make_unique<frmYgkqxx>();
    form.setForm(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void AttendanceFixture::close()
{
    form.click(QStringLiteral("cmdExit"));
    window.reset();
    // Detaches the driver, which would otherwise still point at the destroyed window.
    form.setForm(nullptr);
}

void AttendanceFixture::insertRow(const QString &name, const QDate &leaveDate)
{
    // An invalid date is bound as a null value, giving a row without a leave date.
    exec(QStringLiteral("insert into tbygkqxx (vcssbm, vcxm, dqjsj) values (?,?,?)"),
         {QStringLiteral("人事部"), name, leaveDate.isValid() ? QVariant(leaveDate) : QVariant()});
}

forms::FlexGrid *AttendanceFixture::grid() const
{
    return form.get<forms::FlexGrid>(QStringLiteral("MSHF"));
}

// Rows count from 1; a smaller number picks a point off the rows. In a viewport 400 wide and 300
// high that is (200, 297).
QPoint AttendanceFixture::cellCentre(int row, int column) const
{
    if (row < 1) {
        // Below the last row, inside the grid.
        const QRect area = grid()->viewport()->rect();
        return QPoint(area.width() / 2, area.height() - 3);
    }
    // Scrolled into view first, as cellRect() is used for a click in the visible viewport.
    grid()->showRow(row);
    return grid()->cellRect(row, column).center();
}

void AttendanceFixture::clickRow(int row)
{
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(row));
}

void AttendanceFixture::rightClickGrid(int row, const std::function<void(frmYgxj &, testsupport::FormDriver &)> &inside)
{
    bool opened = false;
    // Queued before the click, because a modal window blocks the code below in its own event loop.
    // The timer fires inside that loop, runs the checks and closes the window so that the click
    // can return.
    QTimer::singleShot(0, [&] {
        auto *leave = qobject_cast<frmYgxj *>(QApplication::activeModalWidget());
        if (!leave)
            return;
        opened = true;
        EXPECT_EQ(leave->parentWidget(), window.get());
        EXPECT_TRUE(leave->isModal());
        testsupport::FormDriver driver(leave);
        inside(*leave, driver);
        if (leave->isVisible())
            leave->close();
    });
    const QPoint at = cellCentre(row);
    QTest::mousePress(grid()->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid()->viewport(), Qt::RightButton, {}, at);
    // Without a modal window the timer fires here and finds none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened) << "the leave window did not open";
}

QVariant AttendanceFixture::value(const QString &column, const QString &name)
{
    // A column name cannot be a bound parameter, so it is put into the text; the person's name is
    // bound.
    return scalar(QStringLiteral("select %1 from tbygkqxx where vcxm=?").arg(column), {name});
}
