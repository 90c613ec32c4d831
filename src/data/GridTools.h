#pragma once

#include "RowOrder.h"
#include "TableExport.h"
#include "TablePrinter.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QLineEdit;
class QLabel;
namespace forms { class FlexGrid; }
namespace db { class Recordset; }

namespace data {

class GridTableSource;

// Find, sort, export and print on a FlexGrid, for any window that shows one
// (every record window gets one from recordwindow::wire). Owned by the grid.
//   Ctrl+F       a find bar over the grid's lower edge (over its captions
//                where the grid shows fewer than three rows): the grid keeps the
//                rows whose shown text contains what is typed (case and
//                full/half width ignored), "共 N 条 / 显示 M 条"; Enter or F3
//                the next match, Shift+F3 the previous, shown as a click on
//                it shows it; Esc clears the find and hides the bar.
//   header click ascending, descending, back to the table's order.
//   Ctrl+E       export the rows shown to .xlsx, .csv or .pdf (as chosen).
//   Ctrl+P       print preview of the rows shown.
//   context menu 查找…, 导出为 Excel…, 导出为 CSV…, 导出为 PDF…, 打印… (and
//                导入… once the shell has set an importer) on the
//                right button, or only with the modifiers given to
//                setMenuModifiers (where the right button means more).
// The grid's order is the view's alone: the recordset, and so the record
// frame's moves, keep the table's order; grid rows map to records through
// FlexGrid::recordOf. Everything reads the rows the grid is bound to.
class GridTools : public QObject {
    Q_OBJECT
public:
    enum class Format { Xlsx, Csv, Pdf };

    // `window` gives the caption (title, default file name) and hosts the
    // shortcuts and dialogs.
    GridTools(forms::FlexGrid *grid, QWidget *window);
    ~GridTools() override;

    // The tools a grid has, nullptr when none.
    static GridTools *of(const forms::FlexGrid *grid);

    void setMenuModifiers(Qt::KeyboardModifiers modifiers) { m_menuModifiers = modifiers; }

    // Find. setFindText is what typing in the bar does.
    void showFindBar();
    void setFindText(const QString &text);
    QString findText() const;
    void findNext();
    void findPrevious();
    void clearFind(); // Esc
    QWidget *findBar() const; // nullptr until the bar is first shown or used
    QString findCountText() const;

    // Sort: what a click on the header of grid column `column` does.
    void headerClicked(int column);
    int sortColumn() const { return m_sortColumn; } // grid column, 0 when none
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Asks for a file (see setFileChooser) and writes the rows shown to it;
    // says why when it fails. Returns the file written, empty when none.
    QString exportRows(Format format);
    QString exportRows(); // Ctrl+E: the format follows the file type chosen
    void print();
    void showMenu(const QPoint &globalPos);

    // Test seam: how the file to write is chosen. Given the window, the
    // suggested path and the file types; returns the path (empty: cancelled)
    // and the type chosen. Empty puts the file dialog back.
    using FileChooser = std::function<QString(QWidget *, const QString &suggested, const QString &filters,
                                              QString *chosenFilter)>;
    static void setFileChooser(FileChooser chooser);
    // The file another writer of the window asks for, through the same seam
    // (or the file dialog), a bare name in the last export's folder; empty
    // when cancelled. rememberFolderOf keeps the folder of a file written.
    static QString chooseFile(QWidget *window, const QString &title, const QString &suggested,
                              const QStringList &filters, QString *chosenFilter);
    // The top of a printed page: `title`, today and the operator.
    static PageHeading headingFor(const QString &title);
    static void rememberFolderOf(const QString &file);
    // Who is printed as the operator on each page; the shell sets it when
    // the sign-in admits someone.
    static void setOperatorName(std::function<QString()> name);
    // What the menu's 导入… does for the grid's window; the shell sets it,
    // and without it the menu offers no import.
    static void setImporter(std::function<void(QWidget *window)> open);
    // Which record a row of the grid is in the change history: its table and
    // key column (recordwindow::wire sets them from the controller).
    void setRecordKey(const QString &table, const QString &keyColumn);
    // What the menu's 本记录的修改历史 does with the table and the key of
    // the grid's current row; the shell sets it, and without it (or without
    // a record key) the menu offers no history.
    static void setRecordHistory(std::function<void(const QString &table, const QString &key)> open);
    // The key of the grid's current row, empty when it shows none.
    QString currentKey() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebound();
    void applyOrder();
    void sortAll(); // m_sorted from m_records by m_sortColumn, m_sortOrder
    void buildIndex(); // the find's index over m_records
    QString exportTo(Format format, QString path);
    void makeFindBar();
    void placeFindBar();
    void updateCount();
    void step(int direction);
    QString defaultName(Format format) const;
    QString caption() const;
    PageHeading heading() const;

    forms::FlexGrid *m_grid;
    QPointer<QWidget> m_window;
    QWidget *m_bar = nullptr;
    QLineEdit *m_findBox = nullptr;
    QLabel *m_count = nullptr;
    Qt::KeyboardModifiers m_menuModifiers = Qt::NoModifier;
    QString m_historyTable, m_keyColumn;

    std::unique_ptr<GridTableSource> m_records; // every record, in table order
    RowFinder m_finder;
    const db::Recordset *m_indexed = nullptr; // the rows m_finder was built from
    quint64 m_indexedVersion = 0;             // and their version then
    QString m_matchedText;       // the find text m_matches were made for
    std::vector<int> m_matches;  // records that match, ascending
    bool m_filtered = false;
    std::vector<int> m_sorted;   // every record in the sort's order
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace data
