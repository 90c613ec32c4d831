#include "clsYgxj.h"

#include "Transaction.h"

#include "Clock.h"
#include "Dialect.h"
#include "MsgBox.h"
#include "StatusLine.h"
#include "Transaction.h"
#include "ProgramValues.h"
#include <QLabel>
#include <cmath>

namespace {

// A count above this comes from a leave date left at the 1900 placeholder.
constexpr double PlaceholderDays = 36738;

RecordController::Setup leaveSetup()
{
    const auto shown = [](const char *column, const char *control) {
        return RecordController::Column{QLatin1String(column), QLatin1String(control), QString(),
                                        RecordController::Travel::Text, RecordController::Saved::Never, false};
    };
    RecordController::Setup s;
    s.table = QStringLiteral("tbygkqxx");
    s.columns = {shown("vcxm", "lbVcxm"), shown("dxjsj", "lbDxjsj"), shown("iqjts", "lbIqjts")};
    s.keyColumn = QStringLiteral("vcxm");
    s.keyControl = QStringLiteral("lbVcxm");
    s.buttons = {};
    s.grid = false;
    s.creationFailureText = QStringLiteral("数据库连接出错!");
    return s;
}

} // namespace

clsYgxj::clsYgxj() : RecordController(leaveSetup()) {}

void clsYgxj::DisplayContent()
{
    m_rowShown = false;
    m_rowChanged = false;
    try {
        const qint32 position = SelectedAttendanceRow;
        if (position >= 1 && position <= rs.recordCount()) {
            rs.moveFromFirst(position - 1);
            // Another desk may have deleted a row above it since the click:
            // the position then holds another employee.
            m_rowShown = rs.value(QStringLiteral("vcxm")).toString() == SelectedAttendanceKey;
        }
        m_rowChanged = position >= 1 && !m_rowShown;
    } catch (const db::DbError &) {
    }
    // Without a row at that position no column is shown.
    if (m_rowShown)
        showColumns();

    auto *days = control<QLabel>(QStringLiteral("lbIqjts"));
    if (!days)
        return;
    const QString text = days->text().trimmed();
    bool ok = true;
    const double count = text.isEmpty() ? 0 : text.toDouble(&ok);
    if (ok && std::round(count) > PlaceholderDays) {
        setControlText(QStringLiteral("lbDxjsj"), QString());
        setControlText(QStringLiteral("lbIqjts"), QString());
    }
}

void clsYgxj::SaveRecord()
{
    if (m_rowChanged) {
        forms::MsgBox(QStringLiteral("单击之后员工考勤信息已经改变,这一行已不是单击时的员工,没有销假。"
                                     "请关闭本窗口,在员工考勤信息的表格中重新单击要销假的记录!"),
                      {forms::Buttons::OK, forms::Icon::Information}, QStringLiteral("员工销假信息"));
        return;
    }
    if (!m_rowShown) {
        forms::MsgBox(QStringLiteral("请先在员工考勤信息的表格中单击要销假的记录!"),
                      {forms::Buttons::OK, forms::Icon::Information}, QStringLiteral("员工销假信息"));
        return;
    }
    try {
        const QDateTime now = attendance::Clock::now();
        // The stamp and its history rows stand or fall together.
        db::Transaction transaction(connection(),
                                    {QStringLiteral("tbygkqxx"), QStringLiteral("tbxjjl")});
        db::Command &command = newCommand();
        // The days are counted by the database from the bound date, so every
        // row of the name counts from its own leave date; no leave date, no count.
        command.setText(QStringLiteral("update tbygkqxx set vcxm=?, dxjsj=?, iqjts=%1 where trim(vcxm, ' ')=?")
                            .arg(command.dialect().daysFrom(QStringLiteral("dqjsj"))));
        command.addParameter(controlText(QStringLiteral("lbVcxm")));
        command.addParameter(now);
        command.addParameter(now.date());
        command.addParameter(recordKey());
        const QStringList columns{QStringLiteral("dxjsj"), QStringLiteral("iqjts")};
        const QString where = QStringLiteral("trim(vcxm, ' ')=? order by rowid");
        const history::Rows before = history::readRows(connection(), QStringLiteral("tbygkqxx"), columns, where, {recordKey()});
        const int stamped = command.execute();
        // The attendance row keeps only the last leave; the history keeps each.
        db::Command &kept = newCommand();
        kept.setText(QStringLiteral("insert into tbxjjl (vcssbm, vcxm, dqjsj, dxjsj, iqjts)"
                                       " select vcssbm, vcxm, dqjsj, dxjsj, iqjts from tbygkqxx"
                                       " where trim(vcxm, ' ')=? and dxjsj=?"));
        kept.addParameter(recordKey());
        kept.addParameter(now);
        kept.execute();
        if (stamped > 0) {
            const history::Rows after = history::readRows(connection(), QStringLiteral("tbygkqxx"), columns, where, {recordKey()});
            recordChange(QStringLiteral("销假"), recordKey(), history::differences(columns, before.first, after.first), stamped);
        }
        transaction.commit();
        if (stamped > 0)
            forms::announce(QStringLiteral("已销假:%1").arg(recordKey()));
        showSaved();
    } catch (const db::DbError &e) {
        reportSaveFailure(e);
    }
}
