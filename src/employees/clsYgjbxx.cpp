#include "clsYgjbxx.h"

#include "ImageModal.h"
#include "ProgramFolder.h"
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <array>

namespace {

struct Column {
    const char *control;
    const char *name;
    const char *caption;
    bool date;
};

// Table order; izp is moved by the photo routines only.
constexpr std::array<Column, 20> Columns{{
    {"txtCbh", "cbh", "员工编号", false},
    {"txtVcxm", "vcxm", "员工姓名", false},
    {"cboCxb", "cxb", "性别", false},
    {"dtDcsrq", "dcsrq", "出生日期", true},
    {"cboVcszbm", "vcszbm", "所在布门", false},
    {"cboVcjg", "vcjg", "籍贯", false},
    {"cboVcxl", "vcxl", "学历", false},
    {"txtVczy", "vczy", "专业", false},
    {"dtDcjgzsj", "dcjgzsj", "参加工作时间", true},
    {"dtDjrdwsj", "djrdwsj", "进入单位时间", true},
    {"dtDqxsj", "dqxsj", "起薪时间", true},
    {"dtDdrbmsj", "ddrbmsj", "调入部门时间", true},
    {"cboVczc", "vczc", "职称", false},
    {"dtDrdsj", "drdsj", "入党时间", true},
    {"txtCdh", "cdh", "档号", false},
    {"txtVcysf", "vcysf", "原身份", false},
    {"txtVcyzw", "vcyzw", "原职务", false},
    {"txtVcygzdw", "vcygzdw", "原工作单位", false},
    {"Image1", "izp", "照片", false},
    {"txtVcbz", "vcbz", "备注", false},
}};
constexpr int Photo = 18;

RecordController::Setup employeeSetup()
{
    RecordController::Setup s;
    s.table = QStringLiteral("tbygjbxx");
    s.keyColumn = QStringLiteral("cbh");
    s.keyControl = QStringLiteral("txtCbh");
    s.trimUpdateKey = false;
    s.focusControl = QStringLiteral("txtCbh");
    s.disabledByAdd = {QStringLiteral("cmdDelete"), QStringLiteral("cmdModify")};
    s.duplicateText = QStringLiteral("部门名称重复,请重新输入!");
    return s;
}

} // namespace

clsYgjbxx::clsYgjbxx() : RecordController(employeeSetup()) {}

void clsYgjbxx::DisplayContent()
{
    for (int i = 0; i < int(Columns.size()); ++i) {
        const Column &c = Columns[i];
        if (i == Photo)
            continue;
        if (c.date) {
            try {
                const QVariant v = rs.value(QLatin1String(c.name));
                if (auto *picker = control<QDateEdit>(QLatin1String(c.control)); picker && !v.isNull())
                    picker->setDate(v.toDate());
            } catch (const db::DbError &) {
            }
        } else {
            showField(QLatin1String(c.control), QLatin1String(c.name));
        }
    }
    if (auto *picture = control<QLabel>(QStringLiteral("Image1")))
        ImageModal::ShowPhoto(*picture, rs);
    QStringList captions;
    for (const Column &c : Columns)
        captions << QString::fromUtf8(c.caption);
    bindGrid(captions);
}

void clsYgjbxx::ClearScreen()
{
    RecordController::ClearScreen();
    if (auto *picture = control<QLabel>(QStringLiteral("Image1")))
        ImageModal::showStretched(*picture, QImage(config::programFolder() + QStringLiteral("/clear.bmp")));
}

// The update sets the remark first, then the others in table order, as the
// window has always written it.
constexpr std::array<int, 18> UpdateOrder{19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

void clsYgjbxx::prepareSave(db::Command &command, bool inserting, const QString &updateKey)
{
    QStringList names;
    QList<int> order;
    if (inserting) {
        for (int i = 0; i < int(Columns.size()); ++i)
            if (i != Photo)
                order << i;
    } else {
        order = QList<int>(UpdateOrder.begin(), UpdateOrder.end());
    }
    for (int i : order)
        names << QLatin1String(Columns[i].name);
    if (inserting)
        command.setText(QStringLiteral("insert into tbygjbxx (%1) values (%2)")
                            .arg(names.join(QLatin1Char(',')),
                                 QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    else
        command.setText(QStringLiteral("update tbygjbxx set %1=? where cbh=?").arg(names.join(QStringLiteral("=?,"))));
    for (int i : order) {
        const QString name = QLatin1String(Columns[i].control);
        if (Columns[i].date) {
            auto *picker = control<QDateEdit>(name);
            if (!picker)
                throw db::DbError(db::Err::ItemNotFound, QStringLiteral("窗口中没有控件 %1").arg(name));
            command.addParameter(picker->date());
        } else {
            command.addParameter(controlText(name));
        }
    }
    if (!inserting)
        command.addParameter(updateKey);
}
