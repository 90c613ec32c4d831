#pragma once

#include "frmYggz.h"
#include <QComboBox>
#include <QLineEdit>

namespace windowbench {

// Add mode with a new row typed in: "新员工<n>" of 销售部, every amount 100.
inline void typeNewSalaryRow(frmYggz &window, int n)
{
    window.controller()->AddRecord();
    window.findChild<QComboBox *>("cboVcssbm")->setEditText(QStringLiteral("销售部"));
    window.findChild<QLineEdit *>("txtVcxm")->setText(QStringLiteral("新员工%1").arg(n));
    for (QLineEdit *box : window.findChildren<QLineEdit *>())
        if (box->objectName().startsWith(QLatin1String("txtF")))
            box->setText(QStringLiteral("100"));
}

} // namespace windowbench
