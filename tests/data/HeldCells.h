/*
 * Turns one column of a block of QVariant rows into CellViews for code that reads a table source.
 * Each call fills `count` cells starting at row `first`. Text bytes go into a deque shared by
 * copies of the object, and the cells only point at them. The mutex guards that deque and nothing
 * else.
 */
#pragma once

#include "TableSource.h"
#include <QDate>
#include <QDateTime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Cells of rows held as values, handed out as a recordset's rows hand them
// (TableSource::readColumn): a value of another type than its column's as
// Other, texts as UTF-8 held for as long as this lives.
class HeldCells {
public:
    // Nothing is range-checked: `rows` must reach row first + count - 1, and each of those rows
    // must have column `c`.
    void read(const std::vector<std::vector<QVariant>> &rows, data::CellKind kind, int c, int first, int count,
              db::CellView *out) const
    {
        for (int i = 0; i < count; ++i) {
            const QVariant &v = rows[size_t(first + i)][size_t(c)];
            db::CellView &cell = out[i];
            cell = {};
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Double: cell.kind = db::CellView::Real; cell.real = v.toDouble(); break;
            case QMetaType::LongLong: cell.kind = db::CellView::Integer; cell.integer = v.toLongLong(); break;
            case QMetaType::QDate:
                cell.kind = kind == data::CellKind::Date ? db::CellView::Day : db::CellView::Other;
                cell.integer = v.toDate().toJulianDay();
                break;
            case QMetaType::QDateTime: {
                const QDateTime t = v.toDateTime();
                cell.kind = kind == data::CellKind::DateTime ? db::CellView::Seconds : db::CellView::Other;
                // Whole seconds on the Julian day scale, milliseconds cut off: 2000-01-01
                // 01:00:00.999 is 2451545 * 86400 + 3600 = 211813491600.
                cell.integer = t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
                break;
            }
            case QMetaType::QString:
                if (kind == data::CellKind::Text) {
                    const std::lock_guard lock(*m_holding); // read from several threads at once
                    const std::string &held = m_utf8->emplace_back(v.toString().toStdString());
                    cell.kind = db::CellView::Text;
                    cell.utf8 = held.data();
                    cell.size = qsizetype(held.size());
                } else {
                    cell.kind = db::CellView::Other;
                }
                break;
            default: cell.kind = db::CellView::Other; break;
            }
        }
    }

private:
    std::shared_ptr<std::mutex> m_holding = std::make_shared<std::mutex>();
    // A deque, because emplace_back leaves earlier elements in place; a growing vector would move
    // its strings and leave the pointers in cells already handed out dangling.
    std::shared_ptr<std::deque<std::string>> m_utf8 = std::make_shared<std::deque<std::string>>();
};
