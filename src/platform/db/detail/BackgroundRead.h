#pragma once

#include "DbError.h"
#include "Snapshot.h"
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace db::detail {

// A snapshot read on a thread of its own: the reader hands over its first
// rows as soon as it has them and goes on to the whole snapshot, all in one
// statement and so in one read snapshot of the database. The opener shows the
// first rows and takes the whole once it is there; a failure of the read is
// kept and thrown to whoever takes it.
class BackgroundRead {
public:
    // `read` runs on the new thread: it calls first() once when it has read
    // the first rows (not at all when it read everything at once) and
    // returns the whole snapshot; what it throws is kept.
    using Read = std::function<std::unique_ptr<Snapshot>(BackgroundRead &)>;
    explicit BackgroundRead(Read read);
    ~BackgroundRead(); // interrupts the read and waits for its thread
    BackgroundRead(const BackgroundRead &) = delete;
    BackgroundRead &operator=(const BackgroundRead &) = delete;

    // Waits for the first rows or the end. `whole` when nothing is left to
    // read (the thread has ended). Throws the failure of a read that ended
    // before it had its first rows.
    struct First {
        std::unique_ptr<Snapshot> rows;
        bool whole = false;
    };
    First waitForFirst();
    // Waits for the end and gives the whole snapshot, or throws the failure.
    std::unique_ptr<Snapshot> takeWhole();
    bool done() const;
    // Called once, on the reading thread, when the read ended (at once when
    // it already has).
    void onDone(std::function<void()> notify);

    // The reader's side.
    void first(std::unique_ptr<Snapshot> rows);
    // How the reader is stopped from another thread while it reads; cleared
    // (empty) before what it stops goes.
    void interruptWith(std::function<void()> interrupt);

    // The rows read so far, to look at while the read goes on. The reader
    // changes its snapshot only inside grow(), a batch of rows at a time,
    // under the lock that a look holds. Returns what `change` returns.
    template <class Change> bool grow(Snapshot &rows, Change change)
    {
        holdForTests();
        // A look that waits goes first.
        while (m_lookers.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
        std::lock_guard lock(m_growMutex);
        m_growing = &rows;
        const bool more = change();
        m_grown = rows.rowCount();
        return more;
    }
    // The reader's snapshot goes (a failed read): nothing more to look at.
    void stopGrowing();
    // Rows read so far into the reader's snapshot (0 before it grows it).
    int rowsSoFar() const;

    // For tests: readers wait after their first rows until someone waits for
    // the whole or this is turned off, so that what a window does meanwhile
    // can be seen; after holdAfterRows(n) they wait likewise once they have
    // read n rows (0 turns it off).
    static void holdAfterFirstRows(bool hold);
    static void holdAfterRows(int rows);
    static bool heldAfterRows(); // a reader waits there now

private:
    friend class GrowingLook;
    void run(Read read);
    void holdForTests();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<Snapshot> m_first;
    bool m_hasFirst = false;
    std::unique_ptr<Snapshot> m_whole;
    std::optional<DbError> m_failure;
    bool m_done = false;
    bool m_wanted = false;    // someone waits for the whole
    bool m_cancelled = false;
    std::function<void()> m_notify;
    std::function<void()> m_interrupt;
    mutable std::mutex m_growMutex;
    mutable std::atomic<int> m_lookers{0};
    const Snapshot *m_growing = nullptr;
    int m_grown = 0; // written by the reader only, read under m_growMutex
    std::thread m_thread;
};

// Holds a read's rows read so far still while it lives; never waits for the read.
class GrowingLook {
public:
    explicit GrowingLook(const BackgroundRead &read);
    // The rows read so far, nullptr when there are none to look at.
    const Snapshot *rows() const { return m_read.m_growing; }

private:
    const BackgroundRead &m_read;
    std::unique_lock<std::mutex> m_lock;
};

} // namespace db::detail
