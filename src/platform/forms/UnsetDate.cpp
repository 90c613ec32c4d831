/*
 * Gives a date picker a "no date" state by letting its lowest date stand for it. allowNoDate
 * prepares a picker once, with that minimum, a special text shown for it and an event filter;
 * clearDate does so on demand. pickedDate and showDate translate between this state and a null
 * QVariant.
 */
#include "UnsetDate.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>

namespace forms {
namespace {

// The lowest date a picker can hold; it stands for "no date".
const QDate NoDate(100, 1, 1);

// One filter watches both the picker and its popup calendar and tells them apart by the watched
// object. As a child of the picker it is deleted with it.
class NoDateKeys : public QObject {
public:
    explicit NoDateKeys(QDateTimeEdit *picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_picker && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                clearDate(m_picker);
                return true;
            }
            if (hasNoDate(m_picker)) {
                switch (key->key()) {
                case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
                    m_picker->setDate(QDate::currentDate());
                    return true;
                default:
                    if (key->text().size() == 1 && key->text().at(0).isDigit()) {
                        m_picker->setDate(QDate::currentDate());
                        // The key is not consumed: the picker still receives the digit, which
                        // starts the year over today's date.
                        m_picker->setSelectedSection(QDateTimeEdit::YearSection);
                    }
                }
            }
        } else if (event->type() == QEvent::Show && hasNoDate(m_picker)) {
            // Not the year 100 of "no date".
            if (auto *calendar = qobject_cast<QCalendarWidget *>(watched)) {
                const QDate today = QDate::currentDate();
                calendar->setCurrentPage(today.year(), today.month());
            }
        }
        return false;
    }

private:
    QDateTimeEdit *m_picker;
};

const char *const PreparedProperty = "perlonaNoDate";

} // namespace

void allowNoDate(QDateTimeEdit *picker)
{
    if (picker->property(PreparedProperty).toBool())
        return;
    picker->setProperty(PreparedProperty, true);
    const QDate shown = picker->date();
    picker->setMinimumDate(NoDate);
    picker->setSpecialValueText(QString::fromUtf8(NoDateText));
    picker->setDate(shown);
    auto *keys = new NoDateKeys(picker);
    picker->installEventFilter(keys);
    if (picker->calendarPopup() && picker->calendarWidget())
        picker->calendarWidget()->installEventFilter(keys);
}

void clearDate(QDateTimeEdit *picker)
{
    allowNoDate(picker);
    picker->setDate(NoDate);
}

bool hasNoDate(const QDateTimeEdit *picker)
{
    // A picker that was never prepared has a date even if it happens to hold the lowest one.
    return picker->property(PreparedProperty).toBool() && picker->date() == NoDate;
}

QVariant pickedDate(const QDateTimeEdit *picker)
{
    // The empty result is a null QVariant that still has the type QDate.
    return hasNoDate(picker) ? QVariant(QMetaType::fromType<QDate>()) : QVariant(picker->date());
}

void showDate(QDateTimeEdit *picker, const QVariant &date)
{
    const QDate d = date.isNull() ? QDate() : date.toDate();
    // An invalid date, or one at or before the lowest, is shown as no date.
    if (d.isValid() && d > NoDate)
        picker->setDate(d);
    else
        clearDate(picker);
}

} // namespace forms
