#pragma once

namespace forms {

// Qt's own texts (the file dialog's "打开", the context menu of a text box)
// in Simplified Chinese, as the rest of the program. False when Debian's
// translation of Qt is not installed; the texts then stay English.
bool installQtTranslation();

} // namespace forms
