#include "clsYggz.h"

#include "NetPay.h"

RecordController::Setup clsYggz::setup()
{
    RecordController::Setup s = RecordController::keyedByName(QStringLiteral("tbyggz"));
    s.columns = {
        {QStringLiteral("vcssbm"), QStringLiteral("cboVcssbm"), QStringLiteral("所属部门")},
        RecordController::nameColumn(),
        {QStringLiteral("fdx"), QStringLiteral("txtFdx"), QStringLiteral("底薪")},
        {QStringLiteral("fbt"), QStringLiteral("txtFbt"), QStringLiteral("补贴")},
        {QStringLiteral("fjj"), QStringLiteral("txtFjj"), QStringLiteral("奖金")},
        {QStringLiteral("fjb"), QStringLiteral("txtFjb"), QStringLiteral("加班")},
        {QStringLiteral("fzfbt"), QStringLiteral("txtFzfbt"), QStringLiteral("住房补贴")},
        {QStringLiteral("ffz"), QStringLiteral("txtFfz"), QStringLiteral("房租")},
        {QStringLiteral("fylj"), QStringLiteral("txtFylj"), QStringLiteral("养老金")},
        {QStringLiteral("fylbx"), QStringLiteral("txtFylbx"), QStringLiteral("医疗保险")},
        {QStringLiteral("fzfgjj"), QStringLiteral("txtFzfgjj"), QStringLiteral("住房公积金")},
        {QStringLiteral("fsds"), QStringLiteral("txtFsds"), QStringLiteral("所得税")},
        {QStringLiteral("fsfgz"), QStringLiteral("txtFsfgz"), QStringLiteral("实发工资")},
    };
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
        db::Command &command = newCommand();
        command.setText(salary::netPayRecomputation(command.dialect()));
        command.execute();
        rs.requery();
        DisplayContent();
    } catch (const db::DbError &error) {
        showError(error);
    }
}
