/*
 * Decides for each row of an import file whether it is inserted, updates stored rows, is skipped
 * or is refused. The constructor loads the table's names and numbers once; judge() then converts
 * the mapped cells through value(), checks name and number against the earlier rows of the file,
 * and last against the table. Names and numbers met are remembered between calls, so a verdict
 * depends on row order, and judging a row twice would report it as its own duplicate.
 */
#include "RowJudge.h"

#include "Blanks.h"
#include "Command.h"
#include "Connection.h"
#include "MaskedDate.h"
#include "Recordset.h"
#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace import {

namespace {

using Travel = RecordController::Travel;

// The day the attendance window stores for an empty date box.
const QDate EmptyAttendanceDate(1900, 1, 1);

// The refusal of a value for a column, in the words its window uses.
QString refusal(const RecordController::Column &column, db::ColumnKind kind)
{
    db::FieldType type = db::FieldType::Text;
    switch (kind) {
    case db::ColumnKind::Number: type = db::FieldType::Number; break;
    case db::ColumnKind::Integer: type = db::FieldType::Integer; break;
    case db::ColumnKind::Date: type = db::FieldType::Date; break;
    case db::ColumnKind::DateTime: type = db::FieldType::DateTime; break;
    default: break;
    }
    return RecordController::refusedValue(column.caption.isEmpty() ? column.column : column.caption, type);
}

} // namespace

QString Verdict::word(Kind kind)
{
    switch (kind) {
    case Ready: return QStringLiteral("可以导入");
    case Update: return QStringLiteral("更新");
    case Skip: return QStringLiteral("跳过");
    case Refused: return QStringLiteral("拒绝");
    }
    return {};
}

namespace {

// "2024-3-9", "2024/03/09", "2024.3.9" or "2024年3月9日": the forms below
// as most files write them, read without a format parser; none when the
// text is not one of them, or not a real day (the parser then decides).
QDate plainDate(const QString &t)
{
    // Reads up to the given number of ASCII digits, moves the position past them and returns false
    // when there were none. The limit of four digits also keeps the result from overflowing.
    const auto digits = [&](qsizetype &at, int most, int &out) {
        const qsizetype from = at;
        out = 0;
        while (at < t.size() && at - from < most && t[at] >= u'0' && t[at] <= u'9')
            out = out * 10 + (t[at++].unicode() - u'0');
        return at > from;
    };
    qsizetype at = 0;
    int y, m, d;
    // The year needs exactly four digits, so 24-3-9 is left to the parser; the size test guards
    // the read of t[at] below.
    if (!digits(at, 4, y) || at != 4 || at >= t.size())
        return {};
    const QChar separator = t[at];
    const bool chinese = separator == u'年';
    if (separator != u'-' && separator != u'/' && separator != u'.' && !chinese)
        return {};
    ++at;
    // The second separator must repeat the first, or be 月 after 年: 2024-3/9 stops here.
    if (!digits(at, 2, m) || at >= t.size() || t[at] != (chinese ? QChar(u'月') : separator))
        return {};
    ++at;
    if (!digits(at, 2, d))
        return {};
    if (chinese && (at >= t.size() || t[at++] != u'日'))
        return {};
    if (at != t.size())
        return {};
    return QDate(y, m, d);
}

} // namespace

QDate parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    if (const QDate d = plainDate(t); d.isValid())
        return d;
    for (const char *format : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyy年M月d日"}) {
        const QDate d = QDate::fromString(t, QString::fromUtf8(format));
        if (d.isValid())
            return d;
    }
    return parseMaskedDate(t);
}

RowJudge::RowJudge(const ImportTarget &target, QVector<int> mapping, Existing existing,
                   db::Connection &connection)
    : m_target(target), m_mapping(std::move(mapping)), m_existing(existing)
{
    const bool numbered = m_target.numberColumn >= 0;
    db::Command command(connection);
    command.setText(numbered ? QStringLiteral("select vcxm, cbh from %1").arg(m_target.setup.table)
                             : QStringLiteral("select vcxm from %1").arg(m_target.setup.table));
    db::Recordset rows = command.executeQuery();
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString stored = rows.valueAt(r, 0).toString();
        const QString name = forms::trimBlanks(stored);
        // Names that differ only in outer blanks share one key. The spellings as stored are kept
        // for Verdict::storedNames, and their count tells whether a name is ambiguous.
        m_tableNames[name] << stored;
        if (numbered)
            m_tableNumbers.insert(rows.valueAt(r, 1).toString(), name);
    }
    for (int column : m_target.columns) {
        if (m_mapping.contains(column) || column == m_target.numberColumn)
            continue;
        QString refused;
        // Asks value() what an empty cell becomes. Number columns refuse it and plain dates give
        // an invalid value, so both drop out here.
        const QVariant empty = value(column, QVariant(), refused);
        if (refused.isEmpty() && empty.isValid())
            m_emptyColumns.append({column, empty});
    }
}

QVariant RowJudge::value(int column, const QVariant &cell, QString &refusal) const
{
    const RecordController::Column &c = m_target.column(column);
    const bool empty = !cell.isValid() || (cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty());
    switch (m_target.kind(column)) {
    case db::ColumnKind::Number:
    case db::ColumnKind::Integer:
        // An empty amount is refused, as the salary window refuses it.
        if (cell.typeId() == QMetaType::Double)
            return cell;
        if (cell.typeId() == QMetaType::QString && RecordController::isAmount(cell.toString()))
            return QLocale::c().toDouble(cell.toString().trimmed());
        refusal = import::refusal(c, m_target.kind(column));
        return {};
    case db::ColumnKind::Date:
    case db::ColumnKind::DateTime: {
        // Blank text counts as no date. Only a masked date column turns it into a day; others
        // return an invalid value without a refusal, which judge() stores as a Null date.
        if (empty)
            return c.travel == Travel::MaskedDate ? QVariant(EmptyAttendanceDate) : QVariant();
        // The time of day in a workbook cell is dropped, even for a DateTime column: 2024-3-9
        // 18:00 becomes 2024-3-9.
        QDate d;
        if (cell.typeId() == QMetaType::QDate)
            d = cell.toDate();
        else if (cell.typeId() == QMetaType::QDateTime)
            d = cell.toDateTime().date();
        else if (cell.typeId() == QMetaType::QString)
            d = parseDateText(cell.toString());
        if (!d.isValid()) {
            refusal = import::refusal(c, m_target.kind(column));
            return {};
        }
        return d;
    }
    default: {
        // A number is valid in a text column: the cell 12 becomes the text 12, without leading
        // zeros that the sheet merely displays.
        QString text = cellText(cell);
        // A box keeps a line break as LF, whoever wrote the file.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!c.multiLine && forms::breaksSingleLine(text)) {
            refusal = RecordController::lineBreakRefusal(c);
            return {};
        }
        return RecordController::storedText(c, text);
    }
    }
}

Verdict RowJudge::judge(const SheetRow &row)
{
    Verdict v;
    // One slot per column of the setup, so the lookups by column index below are in range even for
    // unmapped columns.
    v.values.resize(m_target.setup.columns.size());
    QStringList refusals;
    for (int f = 0; f < m_mapping.size(); ++f) {
        const int column = m_mapping.at(f);
        if (column < 0)
            continue;
        QString refusal;
        // A row may be shorter than the header; the cells it lacks count as empty.
        const QVariant cell = f < row.cells.size() ? row.cells.at(f) : QVariant();
        const QVariant stored = value(column, cell, refusal);
        if (!refusal.isEmpty())
            refusals << refusal;
        else
            // An empty date is a Null date: a Null text would be stored as
            // an empty text, which no date column takes.
            v.values[column] = stored.isValid() ? stored : QVariant(QMetaType(QMetaType::QDate));
    }
    const RecordController::Column &nameColumn = m_target.column(m_target.nameColumn);
    const QString name = v.values.at(m_target.nameColumn).toString();
    const bool hasName = m_mapping.contains(m_target.nameColumn);
    // An empty name is reported only when nothing was refused, because a refused name cell also
    // leaves the name empty.
    if (!hasName || (name.isEmpty() && refusals.isEmpty()))
        refusals << nameColumn.caption + QStringLiteral("不能为空");

    QString number;
    const bool numbered = m_target.numberColumn >= 0 && m_mapping.contains(m_target.numberColumn);
    if (numbered)
        number = v.values.at(m_target.numberColumn).toString();

    if (!name.isEmpty()) {
        // The name is remembered even when this row is refused for another reason, so a later row
        // with the same name is refused too.
        if (const auto seen = m_fileNames.constFind(name); seen != m_fileNames.constEnd())
            refusals << QStringLiteral("%1“%2”在文件中重复(第 %3 行已有)").arg(nameColumn.caption, name).arg(*seen);
        else
            m_fileNames.insert(name, row.number);
    }
    if (numbered && !number.isEmpty()) {
        const QString caption = m_target.column(m_target.numberColumn).caption;
        if (const auto seen = m_fileNumbers.constFind(number); seen != m_fileNumbers.constEnd())
            refusals << QStringLiteral("%1“%2”在文件中重复(第 %3 行已有)").arg(caption, number).arg(*seen);
        else
            m_fileNumbers.insert(number, row.number);
    }

    const auto inTable = m_tableNames.constFind(name);
    if (refusals.isEmpty() && inTable != m_tableNames.constEnd()) {
        // Returns before the number checks, so a number that conflicts with the table does not
        // turn a skipped row into a refusal.
        if (m_existing == Existing::Skip) {
            v.kind = Verdict::Skip;
            v.reason = nameColumn.caption + QStringLiteral("已存在");
            return v;
        }
        // With a number column mapped, a name must point to one employee, and a given number must
        // be the one stored with that name: an unknown number looks up as an empty text and is
        // refused as well. An empty number passes.
        if (numbered && inTable->size() > 1)
            refusals << QStringLiteral("表中有 %1 位名叫“%2”的员工,无法确定更新哪一位").arg(inTable->size()).arg(name);
        else if (numbered && !number.isEmpty() && m_tableNumbers.value(number) != name)
            refusals << m_target.column(m_target.numberColumn).caption + QStringLiteral("与表中同名员工的不同");
        // Provisional: a refusal added just above replaces it below.
        v.kind = Verdict::Update;
        v.storedNames = *inTable;
    } else if (refusals.isEmpty() && numbered && m_tableNumbers.contains(number)) {
        // A new name may not bring a number that the table already holds.
        refusals << m_target.column(m_target.numberColumn).caption + QStringLiteral("已存在");
    }
    if (!refusals.isEmpty()) {
        v.kind = Verdict::Refused;
        v.reason = refusals.join(QStringLiteral(";"));
        v.values.clear();
    }
    return v;
}

} // namespace import
