#pragma once

#include "ChangeHistory.h"
#include "HistoryText.h"
#include "Recordset.h"
#include <QVector>
#include <QWidget>
#include <memory>

namespace db { class Connection; }
namespace Ui { class frmXgjl; }
class ChainWatch;

// 修改记录: the change history, newest first, a page at a time, filtered by
// record, table, operator and days, in the words of the windows (a table
// by its window's name, the columns by their captions); the old and new
// values of the entry chosen side by side. Its grid has the find, export
// and print of the record windows, which write the texts shown. The chain
// is checked a block at a time between the window's events from its
// opening on: an entry that does not fit is named above the grid and its
// row marked.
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
    // What grid row `row` (1 = first) changed, as the lower table shows it.
    QVector<history::ChangeLine> changesOf(int row) const;
    // The entry the check found not to fit, 0 while none is known.
    qint64 badEntry() const { return m_bad; }
    bool checkingChain() const;

private:
    void query();
    void showAll();
    void showPage(qint64 below);
    void newer();
    void older();
    void showChanges();
    void checkChain();
    void chainChecked(const history::ChainCheck &verdict);
    void chainUnreadable(const QString &why);
    void showEntry(qint64 number);
    history::Filter filter() const;

    std::unique_ptr<Ui::frmXgjl> ui;
    std::unique_ptr<db::Connection> m_connection;
    db::Recordset m_rs;
    history::Filter m_filter;
    QVector<qint64> m_pages; // the `below` of each page before the one shown
    qint64 m_below = 0;      // of the page shown
    // The texts of the page's 表 and 修改内容 columns, by record.
    QVector<QString> m_tableTexts, m_contentTexts;
    ChainWatch *m_watch = nullptr; // a child; none without a connection
    qint64 m_bad = 0;
};
