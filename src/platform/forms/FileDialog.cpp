/*
 * Asks for a file path in a modal Qt dialog. The open and save functions each set up a dialog on
 * the stack and hand it to ask, which installs the column proxy, runs the dialog and reads the
 * path. The proxy sits between the dialog's file system model and its views and rewords display
 * text only.
 */
#include "FileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace forms {
namespace {

// The file system model's columns: name, size, type, date modified.
class ChineseColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // File names, and roles such as icons and alignment, pass through unchanged.
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        // The file system model understands only its own indexes, not the proxy's.
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        case 2:
            return files->isDir(source) ? QStringLiteral("文件夹") : QIdentityProxyModel::data(index, role);
        case 3:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

namespace {

// Runs the dialog with `filters`, `selected` chosen first; the path chosen,
// empty when cancelled.
QString ask(QFileDialog &dialog, const QStringList &filters, const QString &selected)
{
    // A desktop's own dialog would speak the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the parent, so the proxy is deleted with it.
    dialog.setProxyModel(new ChineseColumns(&dialog));
    dialog.setNameFilters(filters);
    // Comes after setNameFilters, as the choice is made among the filters already set.
    if (!selected.isEmpty())
        dialog.selectNameFilter(selected);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

QString openFileName(QWidget *parent, const QString &title, const QString &folder, const QStringList &filters)
{
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return ask(dialog, filters, filters.value(0));
}

QString saveFileName(QWidget *parent, const QString &title, const QString &suggested, const QStringList &filters,
                     QString *chosenFilter)
{
    QFileDialog dialog(parent, title, suggested);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A null or empty chosenFilter starts the dialog on the first filter.
    const QString path = ask(dialog, filters, chosenFilter && !chosenFilter->isEmpty() ? *chosenFilter : filters.value(0));
    // After a cancel the caller's filter stays as it was.
    if (!path.isEmpty() && chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return path;
}

} // namespace forms
