#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace db { class Recordset; }

namespace payroll {

// One employee's pay for one month as a payslip tells it; amounts as stored
// (Null where the table holds none).
struct Payslip {
    QString month;        // "YYYY-MM"; empty for the salary table not yet closed
    QString name;
    QString department;
    QVector<QVariant> components; // the ten, in the salary table's order
    QVariant additions;
    QVariant deductions;
    QVariant netPay;

    bool closed() const { return !month.isEmpty(); }
    // "2026-12", or "未结算" for the salary table as it stands.
    QString monthText() const;

    // Row `row` (0-based) of a recordset of payslip rows (PayrollViews:
    // Month, Employee or Current).
    static Payslip fromRow(const db::Recordset &rs, int row);
    // Rows `rows` (0-based), in that order, and every row of such a recordset.
    static QVector<Payslip> fromRows(const db::Recordset &rs, const QVector<int> &rows);
    static QVector<Payslip> allRows(const db::Recordset &rs);
};

} // namespace payroll
