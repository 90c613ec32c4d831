#pragma once

#include <QString>
#include <QVector>

namespace db {
class Connection;
class Dialect;
}

namespace salary {

// One of the ten salary components: its column in tbyggz, the salary
// window's caption, and whether it is kept back from the pay.
struct Component {
    QString column;
    QString caption;
    bool deduction;
};

// The ten components in table order.
const QVector<Component> &components();

// The salary rule: the net pay is what is paid (base pay, allowance, bonus,
// overtime, housing allowance) less what is kept back (rent, pension,
// medical insurance, housing fund, income tax), over the columns of tbyggz.
QString netPayFormula();
// Its two sums: "(fdx+fbt+fjj+fjb+fzfbt)" and "(ffz+fylj+fylbx+fzfgjj+fsds)".
QString additionsSql();
QString deductionsSql();

// The recomputation as one write of every row, whatever it held.
QString netPayEveryRow();

// Sets every row's net pay to the formula, writing only the rows whose stored
// net pay differs from it: every row ends as a write of all of them would
// leave it, and a recomputation costs the rows it changes.
QString netPayRecomputation(const db::Dialect &dialect);

// Runs the recomputation inside the caller's transaction, which writes tbyggz
// (one of the whole table, or on the server one of the rows it locks itself:
// the recomputation locks the rows it changes), and records it as one entry
// of `window` with the number of rows changed and a digest of their net pay
// before and after.
// Returns the rows changed. Throws db::DbError.
int recomputeNetPay(db::Connection &connection, const QString &window);

} // namespace salary
