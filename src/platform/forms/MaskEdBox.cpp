/*
 * Fixes a line edit to a date mask and reads it through displayText, which keeps the unfilled
 * places visible.
 */
#include "MaskEdBox.h"

namespace forms {

MaskEdBox::MaskEdBox(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
    setMaxLength(10);
    QLineEdit::setText(QString());
}

QString MaskEdBox::text() const
{
    return displayText();
}

void MaskEdBox::setText(const QString &text)
{
    QLineEdit::setText(text);
}

} // namespace forms
