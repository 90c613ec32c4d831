/*
 * Ties the employee window to its table: setup() hands the base controller the columns, their
 * controls and the key, and the overrides add the photo, which ordinary saves leave out. Display
 * and clearing pass the picture to the ImageModal routines. Storing a photo wraps the ImageModal
 * write in a transaction, reading izp before and after it so that the change history can record
 * the difference. It works on the row rs stands on, so the caller must have put rs there.
 */
#include "clsYgjbxx.h"

#include "ImageModal.h"
#include "MsgBox.h"
#include "ProgramFolder.h"
#include "Transaction.h"
#include <QImage>
#include <QLabel>

namespace {

using Travel = RecordController::Travel;
using Saved = RecordController::Saved;

const QString PhotoControl = QStringLiteral("Image1");

} // namespace

RecordController::Setup clsYgjbxx::setup()
{
    RecordController::Setup s;
    s.table = QStringLiteral("tbygjbxx");
    // An entry that ends after its caption takes the default travel and saving. cbh is written on
    // insert only, so changing an employee leaves the key alone.
    s.columns = {
        {QStringLiteral("cbh"), QStringLiteral("txtCbh"), QStringLiteral("员工编号"), Travel::Text, Saved::OnInsert},
        {QStringLiteral("vcxm"), QStringLiteral("txtVcxm"), QStringLiteral("员工姓名")},
        {QStringLiteral("cxb"), QStringLiteral("cboCxb"), QStringLiteral("性别")},
        {QStringLiteral("dcsrq"), QStringLiteral("dtDcsrq"), QStringLiteral("出生日期"), Travel::Date},
        {QStringLiteral("vcszbm"), QStringLiteral("cboVcszbm"), QStringLiteral("所在布门")},
        {QStringLiteral("vcjg"), QStringLiteral("cboVcjg"), QStringLiteral("籍贯")},
        {QStringLiteral("vcxl"), QStringLiteral("cboVcxl"), QStringLiteral("学历")},
        {QStringLiteral("vczy"), QStringLiteral("txtVczy"), QStringLiteral("专业")},
        {QStringLiteral("dcjgzsj"), QStringLiteral("dtDcjgzsj"), QStringLiteral("参加工作时间"), Travel::Date},
        {QStringLiteral("djrdwsj"), QStringLiteral("dtDjrdwsj"), QStringLiteral("进入单位时间"), Travel::Date},
        {QStringLiteral("dqxsj"), QStringLiteral("dtDqxsj"), QStringLiteral("起薪时间"), Travel::Date},
        {QStringLiteral("ddrbmsj"), QStringLiteral("dtDdrbmsj"), QStringLiteral("调入部门时间"), Travel::Date},
        {QStringLiteral("vczc"), QStringLiteral("cboVczc"), QStringLiteral("职称")},
        {QStringLiteral("drdsj"), QStringLiteral("dtDrdsj"), QStringLiteral("入党时间"), Travel::Date},
        {QStringLiteral("cdh"), QStringLiteral("txtCdh"), QStringLiteral("档号")},
        {QStringLiteral("vcysf"), QStringLiteral("txtVcysf"), QStringLiteral("原身份")},
        {QStringLiteral("vcyzw"), QStringLiteral("txtVcyzw"), QStringLiteral("原职务")},
        {QStringLiteral("vcygzdw"), QStringLiteral("txtVcygzdw"), QStringLiteral("原工作单位")},
        // Moved by the photo routines only, never by a save.
        {QStringLiteral("izp"), PhotoControl, QStringLiteral("照片"), Travel::Photo, Saved::Never},
        {QStringLiteral("vcbz"), QStringLiteral("txtVcbz"), QStringLiteral("备注"), Travel::Text, Saved::Always, false, true},
    };
    s.keyColumn = QStringLiteral("cbh");
    s.keyControl = QStringLiteral("txtCbh");
    s.trimKey = false;
    s.focusControl = QStringLiteral("txtCbh");
    s.disabledByAdd = {QStringLiteral("cmdDelete"), QStringLiteral("cmdModify")};
    s.duplicateText = QStringLiteral("部门名称重复,请重新输入!");
    return s;
}

// setup() runs before the base object exists, so it has to stay static and use no member.
clsYgjbxx::clsYgjbxx() : FullRecordController(setup()) {}

void clsYgjbxx::DisplayContent()
{
    showColumns();
    // ShowPhoto moves rs onto its row again, which drops staged changes; do not display between
    // staging an edit and its update.
    if (auto *picture = control<QLabel>(PhotoControl))
        ImageModal::ShowPhoto(*picture, rs);
    bindGrid();
}

void clsYgjbxx::ClearScreen()
{
    RecordController::ClearScreen();
    // An image that did not load is null, and showStretched then clears the label, so the previous
    // employee's photo does not linger.
    if (auto *picture = control<QLabel>(PhotoControl))
        ImageModal::showStretched(*picture, QImage(config::programFolder() + QStringLiteral("/clear.bmp")));
}

bool clsYgjbxx::StorePhoto(const QString &path)
{
    try {
        const QString key = rs.value(QStringLiteral("cbh")).toString();
        // Reads izp by key with a fresh query on each call, apart from the chunk reads of rs; no
        // matching row gives an invalid QVariant.
        const auto photoOf = [this, &key] {
            db::Command read(connection());
            read.setText(QStringLiteral("select izp from tbygjbxx where cbh=? order by rowid"));
            read.addParameter(key);
            db::Recordset row = read.executeQuery();
            return row.recordCount() > 0 ? row.field(0).value() : QVariant();
        };
        db::Transaction transaction(connection(), {QStringLiteral("tbygjbxx")});
        // Must precede the write, which replaces the old photo.
        const QVariant before = photoOf();
        if (!ImageModal::StorePhoto(path, rs))
            return false;
        const QVector<history::ColumnChange> changes = history::differences({QStringLiteral("izp")}, {before}, {photoOf()});
        // With no difference there is no history entry, yet the write is still committed and
        // counts as stored.
        if (!changes.isEmpty())
            recordChange(QStringLiteral("存照片"), key, changes);
        transaction.commit();
        return true;
    } catch (const db::DbError &error) {
        // ImageModal::StorePhoto reports its own write errors and returns false; errors caught
        // here come from the steps around it.
        rs.cancelUpdate();
        forms::MsgBox(error.description(), {forms::Buttons::OK, forms::Icon::Critical}, QString::number(error.number()));
        return false;
    }
}
