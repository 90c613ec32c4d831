#pragma once

#include "FormDriver.h"
#include "PersonnelFixture.h"
#include "frmYgkqxx.h"
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

namespace forms { class FlexGrid; }
class frmYgxj;

// The attendance window over a fresh database, "now" fixed at 10:00 on
// 5 May 2004, and no grid row remembered yet.
class AttendanceFixture : public PersonnelFixture {
protected:
    static inline const QDateTime Now{QDate(2004, 5, 5), QTime(10, 0)};
    // The eight masked date boxes, in the table's column order.
    static const QStringList DateBoxes;

    void SetUp() override;
    void TearDown() override;

    void open();
    void close();
    // One attendance row: name and leave date (Null when invalid), the other
    // dates Null.
    void insertRow(const QString &name, const QDate &leaveDate = {});
    forms::FlexGrid *grid() const;
    void clickRow(int row);
    // Presses the right button over grid row `row` (0: below the rows) and,
    // while the modal leave window is open, hands it to `inside`; closes it
    // afterwards if `inside` did not.
    void rightClickGrid(int row, const std::function<void(frmYgxj &, testsupport::FormDriver &)> &inside);
    QPoint cellCentre(int row, int column = 2) const;
    QVariant value(const QString &column, const QString &name);

    std::unique_ptr<frmYgkqxx> window;
    testsupport::FormDriver form;
};
