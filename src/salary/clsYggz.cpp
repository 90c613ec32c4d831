#include "clsYggz.h"

#include "NetPay.h"
#include "Transaction.h"

RecordController::Setup clsYggz::setup()
{
    RecordController::Setup s = RecordController::keyedByName(QStringLiteral("tbyggz"));
    s.columns = {
        {QStringLiteral("vcssbm"), QStringLiteral("cboVcssbm"), QStringLiteral("所属部门")},
        RecordController::nameColumn(),
        {QStringLiteral("fsfgz"), QStringLiteral("txtFsfgz"), QStringLiteral("实发工资")},
    };
    // The ten components between the name and the net pay, as the rule names them.
    int at = 2;
    for (const salary::Component &c : salary::components())
        s.columns.insert(at++, {c.column, QStringLiteral("txt") + c.column.left(1).toUpper() + c.column.mid(1),
                                c.caption});
    // The window is filled with medical insurance before pension.
    s.displayOrder = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11, 12};
    return s;
}

clsYggz::clsYggz() : FullRecordController(setup()) {}

void clsYggz::reportSaveFailure(const db::DbError &error)
{
    showError(error);
}

void clsYggz::CalculateSalary()
{
    try {
        {
            // Only the rows it changes: saves of the others go on meanwhile.
            db::Transaction transaction(connection(), QStringLiteral("tbyggz"), db::Transaction::OwnRowLocks{});
            salary::recomputeNetPay(connection(), Form() ? Form()->windowTitle() : QStringLiteral("员工工资信息"));
            transaction.commit();
        }
        rs.requery();
        DisplayContent();
    } catch (const db::DbError &error) {
        showError(error);
    }
}
