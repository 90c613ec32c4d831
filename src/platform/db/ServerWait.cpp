#include "ServerWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace db {

namespace {

using Clock = std::chrono::steady_clock;
// The operator notices a window that does not repaint after about a second.
constexpr std::chrono::milliseconds Quiet{1000};
// How long the window's events wait at most while the call goes on.
constexpr std::chrono::milliseconds Turn{20};

std::function<void(bool)> &indicator()
{
    static std::function<void(bool)> shown;
    return shown;
}

// What the caller and the call's thread share; the call's thread may
// outlive the caller.
struct Call {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> givenUp{false};
    std::exception_ptr error;
};

class Indicator {
public:
    Indicator()
    {
        if (indicator())
            indicator()(true);
    }
    ~Indicator()
    {
        if (indicator())
            indicator()(false);
    }
    Indicator(const Indicator &) = delete;
    Indicator &operator=(const Indicator &) = delete;
};

} // namespace

bool ServerWait::run(Job job, std::chrono::milliseconds limit)
{
    auto call = std::make_shared<Call>();
    QCoreApplication *app = QCoreApplication::instance();
    const bool windowThread = app && QThread::currentThread() == app->thread();

    std::thread worker([call, job = std::move(job)] {
        try {
            job(call->givenUp);
        } catch (...) {
            call->error = std::current_exception();
        }
        const std::lock_guard lock(call->mutex);
        call->done = true;
        call->finished.notify_all();
    });

    const Clock::time_point deadline = Clock::now() + limit;
    std::unique_lock lock(call->mutex);
    call->finished.wait_until(lock, std::min(deadline, Clock::now() + Quiet), [&] { return call->done; });
    if (!call->done && windowThread && Clock::now() < deadline) {
        const Indicator waiting;
        // The window's own events (exposures, repaints, posted events) at short
        // turns with waits for the call's end. The operator's input is left for
        // later, and so are timers and socket notifiers: code they start could
        // otherwise run in the middle of the operation that waits here.
        while (!call->done && Clock::now() < deadline) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers
                                            | QEventLoop::ExcludeSocketNotifiers);
            lock.lock();
            call->finished.wait_until(lock, std::min(deadline, Clock::now() + Turn), [&] { return call->done; });
        }
    } else if (!call->done) {
        call->finished.wait_until(lock, deadline, [&] { return call->done; });
    }
    if (!call->done) {
        call->givenUp = true;
        worker.detach();
        return false;
    }
    // A finished call's thread is joined: it still runs its last instructions
    // after saying it is done, and this code may live in a library that its
    // host unloads as soon as the call returns.
    lock.unlock();
    worker.join();
    if (call->error)
        std::rethrow_exception(call->error);
    return true;
}

void ServerWait::setIndicator(std::function<void(bool waiting)> shown)
{
    indicator() = std::move(shown);
}

} // namespace db
