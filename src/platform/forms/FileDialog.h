#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace forms {

// Qt's own open-file dialog, in Chinese whatever the desktop's locale: its
// size, type and date columns are worded by the program's locale (Qt words
// them by the machine's, "Folder" and "Dec" on an English one). Opens in
// `folder` with `filters`, the first one selected; returns the chosen file's
// path, empty when cancelled. The dialog lives for this call only.
QString openFileName(QWidget *parent, const QString &title, const QString &folder, const QStringList &filters);

// The same dialog to save: opens at `suggested` (a folder and a file name),
// `chosenFilter` selected and set to the filter the operator left chosen; a
// file that exists is replaced only when the operator confirms.
QString saveFileName(QWidget *parent, const QString &title, const QString &suggested, const QStringList &filters,
                     QString *chosenFilter);

} // namespace forms
