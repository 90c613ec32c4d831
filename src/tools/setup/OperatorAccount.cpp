/*
 * Creates an operator's account or resets its password, then fills in sample data if asked. The
 * account row and its history entry are written on one connection and committed together; the
 * sample data follows after that commit, so a failure there leaves the account in place.
 */
#include "OperatorAccount.h"

#include "DemoData.h"

#include "Command.h"
#include "Connection.h"
#include "PasswordHash.h"
#include "ChangeHistory.h"
#include "Transaction.h"

namespace setup {

void writeAccountAndDemo(db::Connection &connection, const QString &user, const QString &password, bool demo,
                         const std::function<void(const QString &)> &say)
{
    // Hashed before the transaction begins, so it is not held open meanwhile.
    const QString hash = config::PasswordHash::make(password);
    db::Transaction transaction(connection, {QStringLiteral("tbdlxx")});
    history::Change change;
    change.window = QStringLiteral("perlona-setup");
    change.table = QStringLiteral("tbdlxx");
    change.key = user;
    // The history says that the password changed, never what it is.
    change.columns = {{QStringLiteral("vcmm"), QVariant(), QStringLiteral("已修改")}};
    db::Command update(connection);
    update.setText(QStringLiteral("update tbdlxx set vcmm=? where vcyhm=?"));
    update.addParameter(hash);
    update.addParameter(user);
    // The count of updated rows decides between reset and creation: 0 means that no row has this
    // name, so one is inserted.
    if (update.execute() > 0) {
        change.action = QStringLiteral("修改密码");
        history::record(connection, change);
        transaction.commit();
        say(QStringLiteral("已重置操作员 %1 的密码").arg(user));
    } else {
        db::Command insert(connection);
        insert.setText(QStringLiteral("insert into tbdlxx (vcyhm, vcmm) values (?, ?)"));
        insert.addParameter(user);
        insert.addParameter(hash);
        insert.execute();
        change.action = QStringLiteral("新增");
        // A new account's entry lists the name ahead of the password marker already in the list.
        change.columns.prepend({QStringLiteral("vcyhm"), QVariant(), user});
        history::record(connection, change);
        transaction.commit();
        say(QStringLiteral("已添加操作员 %1").arg(user));
    }

    if (!demo)
        return;
    if (!DemoData::tablesEmpty(connection)) {
        say(QStringLiteral("表中已有记录, 未添加示例数据"));
        return;
    }
    const int count = DemoData::fill(connection);
    say(QStringLiteral("已添加示例数据: %1 名员工及其照片、考勤、工作评价和工资").arg(count));
}

} // namespace setup
