#pragma once

#include "ChangeHistory.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace db { class Connection; }

// Checks the history's chain (history::ChainChecker) a block at a time
// between the window's events, so that a window over a million entries
// opens at once and stays usable while the check reads them.
class ChainWatch : public QObject {
    Q_OBJECT
public:
    // A block costs the window about 10 ms; the first waits until the
    // window has shown its page.
    static constexpr int Block = 1000;
    static constexpr int FirstDelayMs = 150;

    // The connection must outlive the watch.
    ChainWatch(db::Connection &connection, QObject *parent = nullptr);

    // Starts the check again from the first entry.
    void start();
    bool running() const { return m_checker.has_value(); }

signals:
    void checked(const history::ChainCheck &verdict);
    void failed(const QString &why); // the history could not be read

private:
    void step();

    db::Connection &m_connection;
    std::optional<history::ChainChecker> m_checker;
    QTimer m_timer;
};
