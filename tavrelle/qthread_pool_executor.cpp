/*
 * Queues futures and keeps at most max_workers_ of them running, refilling a place whenever a
 * future settles. A submitted future passes through prepare and enqueue into pending_, start_tasks
 * moves it to active_ and starts it, and its settled_signal brings on_task_settled, which drops
 * it, queues the callbacks due and calls start_tasks again. counter_mutex_ guards the two
 * containers and running_, and where shutdown_mutex_ is needed too it is taken first. self_ keeps
 * the pool alive until a delayed check finds it idle. Shutdown lets this cycle drain or empties
 * both containers and stops their futures.
 */
#include "tavrelle/qthread_pool_executor.h"

#include "tavrelle/diagnostics.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace tavrelle {

using CallScope = detail::CallScope<QThreadPoolExecutor>;
using namespace std::chrono_literals;

namespace {

// Caps the default only: an explicit count of 100 is used as given.
constexpr int kMaxDefaultWorkers = 32;
// The self reference outlives the done callbacks by this long.
constexpr int kSelfReleaseDelayMs = 100;
// A waiting shutdown gives up after this long.
constexpr auto kShutdownWaitLimit = 60s;
constexpr int kShutdownFutureWaitMs = 50;

int default_workers()
{
    // With 4 processors the result is 8; with 24 it is 32, since 48 exceeds the cap.
    const int processors = std::max(1, QThread::idealThreadCount());
    return std::min(kMaxDefaultWorkers, 2 * processors);
}

void process_events()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

std::shared_ptr<QThreadPoolExecutor> QThreadPoolExecutor::create(int max_workers, const QString& thread_name_prefix,
                                                                 std::function<void()> initializer)
{
    // The custom deleter rules out std::make_shared. Ownership by a shared_ptr is required,
    // because start_tasks calls shared_from_this.
    return std::shared_ptr<QThreadPoolExecutor>(
        new QThreadPoolExecutor(Key{}, max_workers, thread_name_prefix, std::move(initializer)),
        detail::OwnerThreadDelete{});
}

QThreadPoolExecutor::QThreadPoolExecutor(Key, int max_workers, const QString& thread_name_prefix,
                                         std::function<void()> initializer)
    : max_workers_(max_workers < 0    ? throw std::invalid_argument("max_workers must be greater than 0")
                   : max_workers == 0 ? default_workers()
                                      : max_workers),
      thread_name_prefix_(thread_name_prefix), initializer_(std::move(initializer))
{}

QThreadPoolExecutor::~QThreadPoolExecutor()
{
    // The slots capture this, and the members go before the QObject base would cut the
    // connections, so they are cut here while active_ still exists.
    for (auto& [future, entry] : active_) {
        disconnect(entry.connection);
    }
}

void QThreadPoolExecutor::prepare(Tavrelle& future)
{
    // Counts submissions, not threads, and rises before the name is built: with prefix "Probe" the
    // first future gets "Probe-Worker-1".
    ++submissions_;
    if (!thread_name_prefix_.isEmpty()) {
        future.set_thread_name(thread_name_prefix_ + QStringLiteral("-Worker-") + QString::number(submissions_));
    }
    if (initializer_) {
        future.set_initializer(initializer_);
    }
}

void QThreadPoolExecutor::enqueue(std::shared_ptr<Tavrelle> future)
{
    {
        // The inner block releases the mutex before start_tasks, which locks it again; std::mutex
        // is not recursive.
        const std::lock_guard lock(counter_mutex_);
        pending_.push_back(std::move(future));
    }
    start_tasks();
}

void QThreadPoolExecutor::start_tasks()
{
    const CallScope scope(this);
    // Set while a shutdown waits after cancelling the queue, so that a task settling meanwhile
    // does not launch another.
    if (waiting_for_shutdown_) {
        return;
    }
    {
        const std::lock_guard lock(counter_mutex_);
        if ((!active_.empty() || !pending_.empty()) && !self_) {
            self_ = shared_from_this();
        }
    }
    // Each round starts one future. With a limit of 2 and three futures queued, running_ goes from
    // 0 to 2 and the third stays in pending_ until on_task_settled frees a place and calls here
    // again.
    for (;;) {
        std::shared_ptr<Tavrelle> future;
        {
            const std::lock_guard lock(counter_mutex_);
            if (pending_.empty() || running_ >= max_workers_) {
                return;
            }
            // The place is taken under the same lock as the limit check, so no other caller can
            // claim it in between.
            ++running_;
            future = pending_.front();
            pending_.pop_front();
        }
        // The slot captures this raw pointer rather than the shared_ptr: a future whose own
        // connection owned it could never be released. The entry in active_ keeps it alive
        // instead.
        Tavrelle* key = future.get();
        QMetaObject::Connection connection;
        try {
            // Every terminal path of a future settles it, a cancel included,
            // so no place is held by a future that will never finish.
            connection = connect(key, &Tavrelle::settled_signal, this, [this, key] { on_task_settled(key); });
            {
                // Recorded before the start, because on_task_settled ignores a future that it does
                // not find in active_.
                const std::lock_guard lock(counter_mutex_);
                active_.emplace(key, Active{future, connection});
            }
            future->start();
        } catch (...) {
            detail::report("Error starting task: ", std::current_exception());
            // Undoes the steps above. If connect itself threw, the connection is still empty and
            // disconnecting it does nothing. The future returns to the front, keeping its turn,
            // and the next attempt comes with the next call of start_tasks.
            disconnect(connection);
            const std::lock_guard lock(counter_mutex_);
            active_.erase(key);
            running_ = std::max(0, running_ - 1);
            pending_.push_front(future);
            return;
        }
    }
}

void QThreadPoolExecutor::on_task_settled(Tavrelle* key)
{
    const CallScope scope(this);
    try {
        std::shared_ptr<Tavrelle> future;
        QMetaObject::Connection connection;
        {
            const std::lock_guard lock(counter_mutex_);
            const auto it = active_.find(key);
            // A shutdown may have emptied active_ already; the place is then not given back here.
            if (it == active_.end()) {
                return;
            }
            running_ = std::max(0, running_ - 1);
            // Moved out before the erase, so the future survives until its error has been read and
            // is released with the mutex unlocked.
            future = std::move(it->second.future);
            connection = it->second.connection;
            active_.erase(it);
        }
        std::exception_ptr error;
        try {
            error = future->exception();
        } catch (...) {
            // Cancelled: no error to pass on.
        }
        if (error) {
            run_failure_callbacks(error);
        }
        disconnect(connection);
        // Checked before the queue is advanced, so it holds only when the last future has settled
        // and none is waiting.
        if (complete()) {
            run_done_callbacks();
        }
        start_tasks();
    } catch (...) {
        detail::report("Warning: Error in task completion handler: ", std::current_exception());
        const std::lock_guard lock(counter_mutex_);
        running_ = std::max(0, running_ - 1);
    }
}

bool QThreadPoolExecutor::complete() const
{
    const std::lock_guard lock(counter_mutex_);
    return active_.empty() && pending_.empty();
}

void QThreadPoolExecutor::add_done_callback(std::function<void()> callback)
{
    const std::lock_guard lock(callbacks_mutex_);
    done_callbacks_.push_back(std::move(callback));
}

void QThreadPoolExecutor::run_done_callbacks()
{
    std::vector<std::function<void()>> callbacks;
    bool first = false;
    {
        const std::lock_guard lock(callbacks_mutex_);
        // The flag and the copy share one lock, so two callers cannot both queue the done
        // callbacks.
        if (!done_callbacks_run_) {
            done_callbacks_run_ = true;
            callbacks = done_callbacks_;
            first = true;
        }
    }
    if (first) {
        // The callbacks are events of this pool: it stays until they have
        // run, also when it never had work or its last handle goes now.
        const std::lock_guard lock(counter_mutex_);
        // lock() yields null when no owner is left, where shared_from_this would throw.
        if (!self_) {
            self_ = weak_from_this().lock();
        }
    }
    // The pool is the timer's context object, so a callback still queued when the pool is
    // destroyed is dropped.
    for (auto& callback : callbacks) {
        QTimer::singleShot(0, this, [callback = std::move(callback)] {
            try {
                callback();
            } catch (...) {
                detail::report("Error in pool done callback: ", std::current_exception());
            }
        });
    }
    // Every time the pool runs out of work, not only the first: a pool that
    // got work again after its done callbacks holds itself again.  Work that
    // has come meanwhile keeps the reference.
    QTimer::singleShot(kSelfReleaseDelayMs, this, [this] {
        const CallScope scope(this);
        // Declared outside the locked block: dropping what may be the last reference must wait
        // until counter_mutex_ is unlocked.
        std::shared_ptr<QThreadPoolExecutor> self;
        {
            const std::lock_guard lock(counter_mutex_);
            if (active_.empty() && pending_.empty()) {
                self = std::move(self_);
            }
        }
    });
}

void QThreadPoolExecutor::run_failure_callbacks(const std::exception_ptr& error)
{
    std::vector<std::function<void(const std::exception_ptr&)>> callbacks;
    {
        const std::lock_guard lock(callbacks_mutex_);
        // Each failure calls fresh copies, so state that a callback holds by value does not carry
        // over to the next failure.
        callbacks = failure_callbacks_;
    }
    for (auto& callback : callbacks) {
        // Capturing the exception_ptr by value keeps the exception object alive until the event
        // loop runs the callback.
        QTimer::singleShot(0, this, [callback = std::move(callback), error] {
            try {
                callback(error);
            } catch (...) {
                detail::report("Error in pool failure callback: ", std::current_exception());
            }
        });
    }
}

void QThreadPoolExecutor::shutdown(bool force_stop, bool cancel_futures, bool wait)
{
    const CallScope scope(this);
    if (wait) {
        detail::report(
            "UserWarning: Setting wait=True will block until all tasks complete, which may cause UI freezing and "
            "application unresponsiveness.");
    }
    // Takes precedence: cancel_futures and wait have no effect on a forced stop.
    if (force_stop) {
        force_shutdown();
        return;
    }

    std::vector<std::shared_ptr<Tavrelle>> to_cancel;
    std::vector<QMetaObject::Connection> noted;
    {
        // The same order as in submit, which holds shutdown_mutex_ while enqueue takes
        // counter_mutex_; reversing it here could deadlock.
        const std::lock_guard lock(shutdown_mutex_);
        const std::lock_guard counters(counter_mutex_);
        if (!shutdown_) {
            shutdown_ = true;
            if (cancel_futures) {
                to_cancel.assign(pending_.begin(), pending_.end());
                pending_.clear();
            }
        }
        for (const auto& [key, entry] : active_) {
            noted.push_back(entry.connection);
        }
    }
    // Cancelled with both mutexes released, as settling may run code that calls back into the
    // pool. These futures were never connected, so on_task_settled does not hear of them.
    for (const auto& future : to_cancel) {
        future->cancel();
    }

    if (wait) {
        if (cancel_futures) {
            waiting_for_shutdown_ = true;
        }
        // The limit is tested once per round, so the last round may run past it. The steady clock
        // ignores changes of the system time.
        const auto give_up = std::chrono::steady_clock::now() + kShutdownWaitLimit;
        while (std::chrono::steady_clock::now() < give_up) {
            std::vector<std::shared_ptr<Tavrelle>> unfinished;
            bool any_pending = false;
            {
                const std::lock_guard lock(counter_mutex_);
                for (const auto& [key, entry] : active_) {
                    if (!entry.future->done()) {
                        unfinished.push_back(entry.future);
                    }
                }
                any_pending = !pending_.empty();
            }
            if (unfinished.empty() && !any_pending) {
                break;
            }
            // Works on copies, leaving counter_mutex_ free for handlers that change active_.
            for (const auto& future : unfinished) {
                future->wait(kShutdownFutureWaitMs);
            }
            // Delivers the settled notices queued for this thread; without cancel_futures they
            // also let start_tasks work through the queue.
            process_events();
            std::this_thread::sleep_for(10ms);
        }
        {
            const std::lock_guard lock(counter_mutex_);
            // Lets go of what is still listed, after the limit or before its notice was handled. A
            // later notice finds no entry and returns early.
            active_.clear();
            pending_.clear();
        }
        process_events();
        std::this_thread::sleep_for(50ms);
        process_events();
        for (const auto& connection : noted) {
            disconnect(connection);
        }
        waiting_for_shutdown_ = false;
    }
    // An idle pool gets no further settled_signal, so its done callbacks are queued from here;
    // otherwise the last future to settle does it.
    if (complete()) {
        run_done_callbacks();
    }
}

void QThreadPoolExecutor::force_shutdown()
{
    std::vector<Active> taken;
    {
        const std::lock_guard lock(shutdown_mutex_);
        const std::lock_guard counters(counter_mutex_);
        shutdown_ = true;
        for (auto& future : pending_) {
            // A waiting future has no connection yet, hence the empty one.
            taken.push_back(Active{std::move(future), {}});
        }
        pending_.clear();
        for (auto& [key, entry] : active_) {
            taken.push_back(std::move(entry));
        }
        active_.clear();
        // The futures taken will not pass through on_task_settled, so their places are given back
        // together.
        running_ = 0;
    }
    for (auto& entry : taken) {
        try {
            // Cut first, so that nothing the future emits while being stopped reaches the pool.
            disconnect(entry.connection);
            // Asked to stop, waited for (100 ms, then 200 ms after its event
            // loop was asked to quit), never stopped by force: a thread that
            // still runs ends on its own and its future releases it then.
            entry.future->stop_thread_within(100, 200);
            entry.future->mark_force_stopped();
            process_events();
        } catch (...) {
            detail::report("Error force-stopping task: ", std::current_exception());
        }
    }
    taken.clear();
    if (QCoreApplication::instance() != nullptr) {
        // Ten rounds of 10 ms and a final 50 ms give queued notices about 150 ms to arrive and be
        // handled.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(50ms);
        QCoreApplication::processEvents();
    }
    run_done_callbacks();
}

void QThreadPoolExecutor::as_completed(const std::vector<std::shared_ptr<Tavrelle>>& futures,
                                       const std::function<void(const std::shared_ptr<Tavrelle>&)>& on_completed,
                                       int timeout_ms)
{
    std::vector<std::shared_ptr<Tavrelle>> remaining;
    std::unordered_set<Tavrelle*> seen;
    for (const auto& future : futures) {
        // Skips nulls and repeats: {a, b, a, null} becomes {a, b}.
        if (future && seen.insert(future.get()).second) {
            remaining.push_back(future);
        }
    }
    const auto began = std::chrono::steady_clock::now();
    while (!remaining.empty()) {
        std::vector<std::shared_ptr<Tavrelle>> finished;
        // Unfinished futures move to the front and finished ones to the tail, both in input order,
        // so futures found finished in the same round are reported in that order.
        const auto split = std::stable_partition(remaining.begin(), remaining.end(),
                                                 [](const auto& future) { return !future->done(); });
        finished.assign(split, remaining.end());
        remaining.erase(split, remaining.end());
        for (const auto& future : finished) {
            on_completed(future);
        }
        if (remaining.empty()) {
            break;
        }
        // Zero or a negative value means no limit. Futures found finished in this round have
        // already been reported.
        if (timeout_ms > 0 && std::chrono::steady_clock::now() - began > std::chrono::milliseconds(timeout_ms)) {
            throw TimeoutError();
        }
        process_events();
        std::this_thread::sleep_for(1ms);
    }
}

QThreadPoolExecutor::Scope::Scope(std::shared_ptr<QThreadPoolExecutor> pool)
    : pool_(std::move(pool)), uncaught_(std::uncaught_exceptions())
{}

QThreadPoolExecutor::Scope::~Scope()
{
    // Compared with the count at construction, not with zero: a scope made while one exception is
    // already in flight still ends normally at 1 > 1.
    const bool unwinding = std::uncaught_exceptions() > uncaught_;
    try {
        if (unwinding) {
            pool_->shutdown(true);
        } else {
            // Only wait is set, so queued tasks still get their turn.
            pool_->shutdown(false, false, true);
        }
    } catch (...) {
        try {
            pool_->shutdown(true);
        } catch (...) {
            // Nothing more to try; a destructor must not throw.
        }
    }
}

}  // namespace tavrelle
