/*
 * Holds the column layouts from which the schemas of both engines are built, and the rule that
 * derives a column's kind from its name. Each layout is built on first use and handed out by
 * reference to the same object for the rest of the run. Column order here becomes column order in
 * the created table, and the kind then picks the SQL type and check, so renaming a column can
 * change how its values are stored.
 */
#include "PersonnelTables.h"

namespace db {

const QVector<PersonnelTable> &personnelTables()
{
    static const QVector<PersonnelTable> tables{
        {QStringLiteral("tbygjbxx"),
         {"cbh", "vcxm", "cxb", "dcsrq", "vcszbm", "vcjg", "vcxl", "vczy", "dcjgzsj", "djrdwsj", "dqxsj",
          "ddrbmsj", "vczc", "drdsj", "cdh", "vcysf", "vcyzw", "vcygzdw", "izp", "vcbz"},
         QStringLiteral("cbh")},
        {QStringLiteral("tbygkqxx"),
         {"vcssbm", "vcxm", "dcqsj", "dgxsj", "dkgsj", "dqjsj", "dztsj", "dcdsj", "djbsj", "dccsj", "vcjbgzbs",
          "dxjsj", "iqjts"},
         QStringLiteral("vcxm")},
        {QStringLiteral("tbyggzpj"), {"vcxm", "vcssbm", "vcgzyj", "vcgztd", "vcywsp", "vcbz"}, QStringLiteral("vcxm")},
        {QStringLiteral("tbyggz"),
         {"vcssbm", "vcxm", "fdx", "fbt", "fjj", "fjb", "fzfbt", "ffz", "fylj", "fylbx", "fzfgjj", "fsds", "fsfgz"},
         QStringLiteral("vcxm")},
        {QStringLiteral("tbdlxx"), {"vcyhm", "vcmm"}, QStringLiteral("vcyhm")},
    };
    return tables;
}

const PersonnelTable &payrollHistoryTable()
{
    static const PersonnelTable table{
        QStringLiteral("tbgzff"),
        {"cyf", "vcssbm", "vcxm", "fdx", "fbt", "fjj", "fjb", "fzfbt", "ffz", "fylj", "fylbx", "fzfgjj", "fsds",
         "fsfgz", "vcjsr", "djssj"},
        QString()};
    // The empty key equals no column name, so the table builders mark no single column unique.
    return table;
}

const PersonnelTable &leaveHistoryTable()
{
    static const PersonnelTable table{QStringLiteral("tbxjjl"), {"vcssbm", "vcxm", "dqjsj", "dxjsj", "iqjts"},
                                      QString()};
    return table;
}

ColumnKind columnKind(const QString &column)
{
    // Whole names are tested before prefixes: further down, izp would come out as Integer, and
    // dxjsj and djssj as Date.
    if (column == QLatin1String("izp"))
        return ColumnKind::Bytes;
    if (column == QLatin1String("dxjsj") || column == QLatin1String("djssj"))
        return ColumnKind::DateTime;
    if (column.startsWith(QLatin1Char('d')))
        return ColumnKind::Date;
    if (column.startsWith(QLatin1Char('f')))
        return ColumnKind::Number;
    if (column.startsWith(QLatin1Char('i')))
        return ColumnKind::Integer;
    // Names starting with c or v end here, such as cbh, cyf and vcxm.
    return ColumnKind::Text;
}

} // namespace db
