/*
 * Turns recordset rows into Payslip values, finding columns by name so that their order in the
 * query does not matter. Columns looks the positions up once, and its read() then serves the
 * single-row and many-row functions alike.
 */
#include "Payslip.h"

#include "NetPay.h"
#include "Recordset.h"
#include <numeric>

namespace payroll {

namespace {

// The position of every column a payslip reads, found once per recordset.
struct Columns {
    int month = -1, name = -1, department = -1, additions = -1, deductions = -1, netPay = -1;
    QVector<int> components;

    explicit Columns(const db::Recordset &rs)
    {
        // Names are compared without regard to case, and -1 marks a column that the recordset
        // lacks.
        const auto find = [&](const QString &column) {
            for (int c = 0; c < rs.fieldCount(); ++c)
                if (rs.fieldName(c).compare(column, Qt::CaseInsensitive) == 0)
                    return c;
            return -1;
        };
        month = find(QStringLiteral("cyf"));
        name = find(QStringLiteral("vcxm"));
        department = find(QStringLiteral("vcssbm"));
        additions = find(QStringLiteral("fyfhj"));
        deductions = find(QStringLiteral("fkkhj"));
        netPay = find(QStringLiteral("fsfgz"));
        for (const salary::Component &c : salary::components())
            components << find(c.column);
    }

    Payslip read(const db::Recordset &rs, int row) const
    {
        // A missing column reads as Null, just like an empty field.
        const auto at = [&](int column) { return column < 0 ? QVariant() : rs.valueAt(row, column); };
        Payslip slip;
        const QString monthText = at(month).toString();
        // The salary table's rows carry a mark in place of a month.
        slip.month = monthText.size() == 7 && monthText[4] == QLatin1Char('-') ? monthText : QString();
        slip.name = at(name).toString();
        slip.department = at(department).toString();
        // An entry is added even for a missing column, which keeps the positions in step with
        // salary::components().
        for (int c : components)
            slip.components << at(c);
        slip.additions = at(additions);
        slip.deductions = at(deductions);
        slip.netPay = at(netPay);
        return slip;
    }
};

} // namespace

QString Payslip::monthText() const
{
    return closed() ? month : QStringLiteral("未结算");
}

Payslip Payslip::fromRow(const db::Recordset &rs, int row)
{
    // Looks up the columns for this one row; for several rows fromRows() does that once.
    return Columns(rs).read(rs, row);
}

QVector<Payslip> Payslip::fromRows(const db::Recordset &rs, const QVector<int> &rows)
{
    const Columns columns(rs);
    QVector<Payslip> slips;
    slips.reserve(rows.size());
    for (int r : rows)
        slips << columns.read(rs, r);
    return slips;
}

QVector<Payslip> Payslip::allRows(const db::Recordset &rs)
{
    QVector<int> rows(rs.recordCount());
    // Fills in 0, 1, 2 and so on; an empty recordset gives an empty list.
    std::iota(rows.begin(), rows.end(), 0);
    return fromRows(rs, rows);
}

} // namespace payroll
