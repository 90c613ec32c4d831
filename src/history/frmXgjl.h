#pragma once

#include "ChangeHistory.h"
#include "Recordset.h"
#include <QVector>
#include <QWidget>
#include <memory>

namespace db { class Connection; }
namespace Ui { class frmXgjl; }

// 修改记录: the change history, newest first, a page at a time, filtered by
// record, table, operator and days; the old and new values of the entry
// chosen side by side. Its grid has the find, export and print of the
// record windows.
class frmXgjl : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageSize = 100;

    explicit frmXgjl(QWidget *parent = nullptr);
    ~frmXgjl() override;

    // Opens the window (or brings it up) on the history of one record.
    static void showRecord(const QString &table, const QString &key);
    // Shows the entries of one record of `table` (empty: any table).
    void filterRecord(const QString &table, const QString &key);

    const db::Recordset &rows() const { return m_rs; }
    // The column changes of grid row `row` (1 = first), as the lower table shows them.
    QVector<history::ColumnChange> changesOf(int row) const;

private:
    void query();
    void showAll();
    void showPage(qint64 below);
    void newer();
    void older();
    void showChanges();
    history::Filter filter() const;

    std::unique_ptr<Ui::frmXgjl> ui;
    std::unique_ptr<db::Connection> m_connection;
    db::Recordset m_rs;
    history::Filter m_filter;
    QVector<qint64> m_pages; // the `below` of each page before the one shown
    qint64 m_below = 0;      // of the page shown
};
