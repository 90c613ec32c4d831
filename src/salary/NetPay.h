#pragma once

#include <QString>

namespace db {
class Dialect;
}

namespace salary {

// The salary rule: the net pay is what is paid (base pay, allowance, bonus,
// overtime, housing allowance) less what is kept back (rent, pension,
// medical insurance, housing fund, income tax), over the columns of tbyggz.
QString netPayFormula();

// The recomputation as one write of every row, whatever it held.
QString netPayEveryRow();

// Sets every row's net pay to the formula, writing only the rows whose stored
// net pay differs from it: every row ends as a write of all of them would
// leave it, and a recomputation costs the rows it changes.
QString netPayRecomputation(const db::Dialect &dialect);

} // namespace salary
