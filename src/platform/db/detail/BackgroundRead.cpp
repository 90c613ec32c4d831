/*
 * Runs a read on its own thread and hands its result to an opener in two steps: first rows, then
 * the whole. The flags and results pass under m_mutex with m_changed as the signal, while the
 * snapshot still growing is guarded by m_growMutex. run() stores the outcome and sets m_done;
 * takeWhole() waits for that, joins the thread and returns the snapshot or throws the kept
 * failure.
 */
#include "BackgroundRead.h"

#include <chrono>
#include <exception>

namespace db::detail {

namespace {

std::atomic<bool> g_hold{false};
std::atomic<int> g_holdRows{0};
std::atomic<bool> g_heldAfterRows{false};

} // namespace

// m_thread is declared last, so the other members are initialised before the new thread can touch
// them.
BackgroundRead::BackgroundRead(Read read) : m_thread([this, read = std::move(read)]() mutable { run(std::move(read)); })
{
}

BackgroundRead::~BackgroundRead()
{
    {
        // The interrupt is called under m_mutex, so a reader clearing it through interruptWith()
        // waits until the call is over before destroying what it stops.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_interrupt)
            m_interrupt();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundRead::holdAfterFirstRows(bool hold)
{
    g_hold = hold;
}

void BackgroundRead::holdAfterRows(int rows)
{
    g_holdRows = rows;
}

bool BackgroundRead::heldAfterRows()
{
    return g_heldAfterRows;
}

void BackgroundRead::holdForTests()
{
    if (g_holdRows <= 0)
        return;
    // m_grown is the count after the previous batch: with a hold at 100 and batches of 64, the
    // reader passes at 64 and waits at 128, before its third batch.
    const auto held = [this] {
        const int rows = g_holdRows;
        return rows > 0 && m_grown >= rows && !m_wanted && !m_cancelled;
    };
    std::unique_lock lock(m_mutex);
    if (!held())
        return;
    g_heldAfterRows = true;
    while (held())
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    g_heldAfterRows = false;
}

void BackgroundRead::stopGrowing()
{
    std::lock_guard lock(m_growMutex);
    m_growing = nullptr;
}

int BackgroundRead::rowsSoFar() const
{
    std::lock_guard lock(m_growMutex);
    return m_growing ? m_grown : 0;
}

GrowingLook::GrowingLook(const BackgroundRead &read) : m_read(read)
{
    // Counted before locking, so grow() yields to a waiting look instead of retaking the mutex
    // batch after batch.
    m_read.m_lookers.fetch_add(1, std::memory_order_acq_rel);
    m_lock = std::unique_lock(m_read.m_growMutex);
    m_read.m_lookers.fetch_sub(1, std::memory_order_acq_rel);
}

void BackgroundRead::run(Read read)
{
    std::unique_ptr<Snapshot> whole;
    std::optional<DbError> failure;
    try {
        whole = read(*this);
    } catch (const DbError &e) {
        failure = e;
    } catch (const std::exception &e) {
        failure = DbError(Err::Fail, QString::fromLocal8Bit(e.what()));
    }
    std::function<void()> notify;
    {
        std::lock_guard lock(m_mutex);
        m_whole = std::move(whole);
        if (!m_whole && !failure)
            failure = DbError(Err::Fail, QStringLiteral("读取记录时被中止"));
        m_failure = std::move(failure);
        m_done = true;
        m_interrupt = nullptr;
        notify = m_notify;
    }
    m_changed.notify_all();
    // Called without m_mutex, so the callback may call done(). The thread has not ended yet, so
    // calling takeWhole() here would make it join itself.
    if (notify)
        notify();
}

void BackgroundRead::first(std::unique_ptr<Snapshot> rows)
{
    std::unique_lock lock(m_mutex);
    m_first = std::move(rows);
    m_hasFirst = true;
    m_changed.notify_all();
    while (g_hold && !m_wanted && !m_cancelled)
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
}

void BackgroundRead::interruptWith(std::function<void()> interrupt)
{
    std::lock_guard lock(m_mutex);
    m_interrupt = m_cancelled ? nullptr : std::move(interrupt);
    // A cancel that came before the interrupt was set is delivered now.
    if (m_cancelled && interrupt)
        interrupt();
}

BackgroundRead::First BackgroundRead::waitForFirst()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_hasFirst || m_done; });
    if (m_hasFirst)
        return {std::move(m_first), false};
    // takeWhole() locks m_mutex itself, and it is not recursive.
    lock.unlock();
    return {takeWhole(), true};
}

std::unique_ptr<Snapshot> BackgroundRead::takeWhole()
{
    {
        std::unique_lock lock(m_mutex);
        m_wanted = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_done; });
    }
    if (m_thread.joinable())
        m_thread.join();
    // The whole leaves: no look goes to it through here any more.
    stopGrowing();
    if (m_failure)
        throw *m_failure;
    return std::move(m_whole);
}

bool BackgroundRead::done() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

void BackgroundRead::onDone(std::function<void()> notify)
{
    bool now = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            now = true;
        else
            m_notify = notify;
    }
    if (now && notify)
        notify();
}

} // namespace db::detail
