// Leave cancellation on the server: the statement counts the days with the
// server's date arithmetic and finds the name by the server's trim, as the
// file's tests expect of the file.
#include "AttendanceFixture.h"
#include "PostgresServer.h"
#include "frmYgxj.h"

#include <QDate>

using LeaveOnServerTest = testsupport::OnServer<AttendanceFixture>;

TEST_F(LeaveOnServerTest, EachRowCountsFromItsOwnLeaveDateAndIsStampedWithTheMoment)
{
    const struct { const char *name; QDate leave; QVariant days; } rows[] = {
        {"同日", QDate(2004, 5, 5), 0},
        {"跨闰日", QDate(2004, 2, 28), 67},
        {"未来", QDate(2004, 5, 8), -3},
        {"无假期", QDate(), QVariant()},
    };
    for (const auto &r : rows)
        insertRow(QString::fromUtf8(r.name), r.leave);
    insertRow(QStringLiteral(" 带空格 "), QDate(2004, 5, 3));
    open();
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        clickRow(n);
        rightClickGrid(n, [](frmYgxj &, testsupport::FormDriver &leave) { leave.click(QStringLiteral("cdmExcute")); });
    }
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(value(QStringLiteral("iqjts"), QString::fromUtf8(r.name)), r.days);
        EXPECT_EQ(value(QStringLiteral("dxjsj"), QString::fromUtf8(r.name)).toDateTime(), Now);
    }
    // A name stored with blanks is found by its trimmed text and written back as shown.
    EXPECT_EQ(value(QStringLiteral("iqjts"), QStringLiteral(" 带空格 ")).toLongLong(), 2);
}
