/*
 * Reads and writes a control's text through a chain of casts in which the first matching type
 * decides. Both functions test the same types in the same order, so a control type added to one
 * belongs in the other too.
 */
#include "ControlText.h"

#include "MaskEdBox.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace forms {

std::optional<QString> controlText(const QWidget *w)
{
    // Asked before QLineEdit, so that a masked box answers through its own text().
    if (auto *box = qobject_cast<const MaskEdBox *>(w))
        return box->text();
    if (auto *box = qobject_cast<const QLineEdit *>(w))
        return box->text();
    if (auto *box = qobject_cast<const QComboBox *>(w))
        return box->currentText();
    if (auto *box = qobject_cast<const QTextEdit *>(w))
        return box->toPlainText();
    if (auto *box = qobject_cast<const QPlainTextEdit *>(w))
        return box->toPlainText();
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    // A null pointer fails every cast and ends here too.
    return std::nullopt;
}

bool setControlText(QWidget *w, const QString &text)
{
    if (auto *box = qobject_cast<MaskEdBox *>(w))
        box->setText(text);
    else if (auto *box = qobject_cast<QLineEdit *>(w))
        box->setText(text);
    else if (auto *box = qobject_cast<QComboBox *>(w)) {
        // With no such item findText gives -1: the selection stays and the result is still true.
        if (box->isEditable())
            box->setEditText(text);
        else if (const int i = box->findText(text); i >= 0)
            box->setCurrentIndex(i);
    } else if (auto *box = qobject_cast<QTextEdit *>(w))
        box->setPlainText(text);
    else if (auto *box = qobject_cast<QPlainTextEdit *>(w))
        box->setPlainText(text);
    else if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else
        return false;
    return true;
}

} // namespace forms
