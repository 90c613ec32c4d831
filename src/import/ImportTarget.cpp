#include "ImportTarget.h"

#include "Blanks.h"
#include "RecordsetModel.h"
#include "clsYggz.h"
#include "clsYggzpj.h"
#include "clsYgjbxx.h"
#include "clsYgkqxx.h"
#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace import {

ImportTarget ImportTarget::of(Table table)
{
    ImportTarget t;
    t.table = table;
    t.title = titles().at(table);
    switch (table) {
    case Employees: t.setup = clsYgjbxx::setup(); break;
    case Attendance: t.setup = clsYgkqxx::setup(); break;
    case Evaluations: t.setup = clsYggzpj::setup(); break;
    case Salaries: t.setup = clsYggz::setup(); break;
    }
    for (int i = 0; i < t.setup.columns.size(); ++i) {
        const RecordController::Column &c = t.setup.columns.at(i);
        if (c.saved == RecordController::Saved::Never || c.control.isEmpty())
            continue; // the photo, the leave columns: never typed, never imported
        t.columns << i;
        if (c.column == QLatin1String("vcxm"))
            t.nameColumn = i;
        if (c.column == QLatin1String("cbh"))
            t.numberColumn = i;
    }
    return t;
}

QStringList ImportTarget::titles()
{
    return {QStringLiteral("员工基本信息"), QStringLiteral("员工考勤信息"), QStringLiteral("员工工作评价信息"),
            QStringLiteral("员工工资信息")};
}

QVector<int> ImportTarget::match(const SheetRow &header) const
{
    QVector<int> mapping(header.cells.size(), -1);
    QVector<bool> taken(setup.columns.size(), false);
    for (int f = 0; f < header.cells.size(); ++f) {
        const QString name = cellText(header.cells.at(f)).trimmed();
        if (name.isEmpty())
            continue;
        for (int c : columns) {
            const RecordController::Column &column = setup.columns.at(c);
            // The employee window labels the department 所在部门; its grid says 所在布门.
            const bool named = name == column.caption || name.compare(column.column, Qt::CaseInsensitive) == 0 ||
                               (column.column == QLatin1String("vcszbm") && name == QStringLiteral("所在部门"));
            if (named && !taken[c]) {
                mapping[f] = c;
                taken[c] = true;
                break;
            }
        }
    }
    return mapping;
}

QString cellText(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::Double:
        return QLocale::c().toString(cell.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return forms::RecordsetModel::plainText(cell, db::FieldType::Date);
    case QMetaType::QDateTime:
        return forms::RecordsetModel::plainText(cell, db::FieldType::DateTime);
    default:
        return cell.toString();
    }
}

} // namespace import
