#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace forms {

// The text a control shows: a text box (a masked box with its prompt
// characters), combo box, text edit or label; nothing for other controls.
std::optional<QString> controlText(const QWidget *control);
// Puts `text` into such a control (a combo box that is not editable selects
// the item with that text, if any). False for other controls.
bool setControlText(QWidget *control, const QString &text);

} // namespace forms
