/*
 * Reads and changes controls by finding out their kind at run time. Date pickers are handled here,
 * and so is typing into combo boxes; the rest goes to the shared control text functions, and a
 * control they cannot handle fails the test.
 */
#include "FormDriver.h"

#include "ControlText.h"
#include "UnsetDate.h"
#include <QComboBox>
#include <QDateEdit>
#include <QTest>

namespace testsupport {

QString FormDriver::text(const QString &name) const
{
    QWidget *w = get(name);
    // An unset date shows the picker's special text, so formatting its date would report a day the
    // operator does not see.
    if (auto *date = qobject_cast<QDateEdit *>(w))
        return forms::hasNoDate(date) ? date->specialValueText() : date->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (const std::optional<QString> text = forms::controlText(w))
        return *text;
    ADD_FAILURE() << name.toStdString() << " shows no text";
    return {};
}

void FormDriver::type(const QString &name, const QString &text) const
{
    QWidget *w = get(name);
    if (auto *date = qobject_cast<QDateEdit *>(w))
        forms::showDate(date, QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
    else if (auto *box = qobject_cast<QComboBox *>(w))
        box->setEditText(text);
    else if (!forms::setControlText(w, text))
        ADD_FAILURE() << "cannot type into " << name.toStdString();
}

void FormDriver::click(const QString &name, Qt::MouseButton button) const
{
    // A missing control has already failed the test in get, so the click is just left out.
    if (QWidget *w = get(name))
        QTest::mouseClick(w, button);
}

} // namespace testsupport
