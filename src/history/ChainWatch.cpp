/*
 * Runs the chain check from a timer: start() sets up a fresh checker, each timeout reads one
 * block, and a verdict or a read failure ends the run with one signal.
 */
#include "ChainWatch.h"

#include "DbError.h"

ChainWatch::ChainWatch(db::Connection &connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    connect(&m_timer, &QTimer::timeout, this, &ChainWatch::step);
}

void ChainWatch::start()
{
    m_checker.emplace();
    m_timer.start(FirstDelayMs);
}

void ChainWatch::step()
{
    if (!m_checker) {
        m_timer.stop();
        return;
    }
    m_timer.setInterval(0);
    try {
        if (m_checker->step(m_connection, Block))
            return;
    } catch (const db::DbError &e) {
        m_checker.reset();
        m_timer.stop();
        emit failed(e.description());
        return;
    }
    const history::ChainCheck verdict = m_checker->verdict();
    // Dropped before the signal, so a slot finds running() false and may call start() again.
    m_checker.reset();
    m_timer.stop();
    emit checked(verdict);
}
