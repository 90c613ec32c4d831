#pragma once

#include <QString>
#include <QVector>

namespace salary {

// One of the ten salary components: its column in tbyggz, the salary
// window's caption, and whether it is deducted from the pay.
struct Component {
    QString column;
    QString caption;
    bool deduction;
};

// The net pay rule, stated once: the five additions less the five deductions,
// evaluated by the database (a Null component gives a Null net pay).
class NetPay {
public:
    // The ten components in table order.
    static const QVector<Component> &components();
    // "(fdx+fbt+fjj+fjb+fzfbt)" and "(ffz+fylj+fylbx+fzfgjj+fsds)".
    static QString additionsSql();
    static QString deductionsSql();
    // additions less deductions, as an expression over a row of tbyggz's columns.
    static QString expressionSql();
    // The one statement that recomputes the net pay of every row of tbyggz.
    static QString recomputeStatement();
};

} // namespace salary
