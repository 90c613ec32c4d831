#pragma once

namespace forms {

// Qt's own texts (the file dialog's "打开", the context menu of a text box),
// dates and numbers in Simplified Chinese, as the rest of the program,
// whatever the machine's locale. False when Debian's translation of Qt is not
// installed; the texts then stay English.
bool installQtTranslation();

} // namespace forms
