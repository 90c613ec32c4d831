#pragma once

#include "PayrollViews.h"
#include "PayslipPrinter.h"
#include "Recordset.h"
#include <QWidget>
#include <functional>
#include <memory>

namespace db { class Connection; }
namespace Ui { class frmGzff; }

// 工资发放: the closed months and their rows, the month's close, the history
// by month, by employee and a year's summary, and payslips.
class frmGzff : public QWidget {
    Q_OBJECT
public:
    explicit frmGzff(QWidget *parent = nullptr);
    ~frmGzff() override;

    // Where the PDF goes (a file, or a folder for one file per employee);
    // empty when the operator cancels. Tests put their own chooser here.
    using TargetChooser = std::function<QString(QWidget *parent, bool folder)>;
    static void setTargetChooser(TargetChooser chooser);

    const db::Recordset &rows() const { return m_rs; }

private:
    void showView(payroll::View view, const QString &key);
    void query();
    void closeMonth();
    void saveOrganisationName();
    void fillKeys();
    void writePdf();
    void preview();
    QVector<payroll::Payslip> chosenSlips();
    payroll::View view() const;
    payroll::PayslipPrinter::Layout printLayout() const;
    void showStatus();
    db::Recordset open(const payroll::ViewQuery &q);

    std::unique_ptr<Ui::frmGzff> ui;
    std::unique_ptr<db::Connection> m_connection;
    db::Recordset m_rs;
    payroll::View m_shown = payroll::View::Month;
};
