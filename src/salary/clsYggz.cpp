#include "clsYggz.h"

#include <array>

namespace {

struct Column {
    const char *control;
    const char *name;
    const char *caption;
};

// Table order: the insert, the update and the grid captions follow it.
constexpr std::array<Column, 13> Columns{{
    {"cboVcssbm", "vcssbm", "所属部门"},
    {"txtVcxm", "vcxm", "员工姓名"},
    {"txtFdx", "fdx", "底薪"},
    {"txtFbt", "fbt", "补贴"},
    {"txtFjj", "fjj", "奖金"},
    {"txtFjb", "fjb", "加班"},
    {"txtFzfbt", "fzfbt", "住房补贴"},
    {"txtFfz", "ffz", "房租"},
    {"txtFylj", "fylj", "养老金"},
    {"txtFylbx", "fylbx", "医疗保险"},
    {"txtFzfgjj", "fzfgjj", "住房公积金"},
    {"txtFsds", "fsds", "所得税"},
    {"txtFsfgz", "fsfgz", "实发工资"},
}};

// The order in which the window is filled (medical insurance before pension).
constexpr std::array<int, 13> DisplayOrder{0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11, 12};

RecordController::Setup salarySetup()
{
    RecordController::Setup s;
    s.table = QStringLiteral("tbyggz");
    s.keyColumn = QStringLiteral("vcxm");
    s.keyControl = QStringLiteral("txtVcxm");
    s.trimUpdateKey = true;
    s.focusControl = QStringLiteral("txtVcxm");
    s.disabledByAdd = {QStringLiteral("cmdDelete")};
    return s;
}

} // namespace

clsYggz::clsYggz() : RecordController(salarySetup()) {}

void clsYggz::DisplayContent()
{
    for (int i : DisplayOrder)
        showField(QLatin1String(Columns[i].control), QLatin1String(Columns[i].name));
    QStringList captions;
    for (const Column &c : Columns)
        captions << QString::fromUtf8(c.caption);
    bindGrid(captions);
}

void clsYggz::prepareSave(db::Command &command, bool inserting, const QString &updateKey)
{
    QStringList names;
    for (const Column &c : Columns)
        names << QLatin1String(c.name);
    if (inserting) {
        command.setText(QStringLiteral("insert into tbyggz (%1) values (%2)")
                            .arg(names.join(QLatin1Char(',')),
                                 QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    } else {
        command.setText(QStringLiteral("update tbyggz set %1=? where vcxm=?").arg(names.join(QStringLiteral("=?,"))));
    }
    // Amounts travel as typed; the database converts them or refuses them.
    for (const Column &c : Columns)
        command.addParameter(controlText(QLatin1String(c.control)));
    if (!inserting)
        command.addParameter(updateKey);
}

void clsYggz::reportSaveFailure(const db::DbError &error)
{
    showError(error);
}

void clsYggz::CalculateSalary()
{
    try {
        db::Command &command = newCommand();
        command.setText(QStringLiteral(
            "update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)"));
        command.execute();
        rs.requery();
        DisplayContent();
    } catch (const db::DbError &error) {
        showError(error);
    }
}
