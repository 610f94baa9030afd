#include "tavrelle/future.h"

#include "tavrelle/diagnostics.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tavrelle {

using CallScope = detail::CallScope<Tavrelle>;
using namespace std::chrono_literals;

namespace {

// Blocking waits of a cancel: an ordinary cancel waits this long for the
// thread to end; a forced one this long, then the second span after asking
// the event loop to quit.
constexpr int kCancelWaitMs = 100;
constexpr int kForcedSecondWaitMs = 200;
// How long after the thread's end its objects are released.
constexpr int kCleanupDelayMs = 50;
// A wait without a limit gives up after this long.
constexpr int kDefaultThreadWaitMs = 60000;
// The clean-up gives up on the state lock after this long.
constexpr auto kCleanupLockWait = 100ms;

// `result` polls: a short wait on the completion event, then a sleep that
// grows with the time already spent.
std::chrono::milliseconds poll_sleep(std::chrono::steady_clock::duration elapsed)
{
    if (elapsed < 500ms) {
        return 5ms;
    }
    if (elapsed < 2000ms) {
        return 20ms;
    }
    return 50ms;
}

// Tries `mutex` for up to `limit` without blocking on it.
std::unique_lock<std::mutex> try_lock_for(std::mutex& mutex, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex, std::try_to_lock);
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
        lock.try_lock();
    }
    return lock;
}

}  // namespace

Tavrelle::Tavrelle(QObject* owner, std::shared_ptr<detail::Job> job) : owner_(owner), job_(std::move(job))
{
    if (owner != nullptr) {
        if (owner->thread() != QThread::currentThread()) {
            throw std::invalid_argument("make_future: the owner lives on another thread");
        }
        // Callbacks usually use their owner; once it is gone none may run.
        connect(owner, &QObject::destroyed, this, [this] {
            const CallScope scope(this);
            drop_callbacks();
        });
    }
}

Tavrelle::~Tavrelle()
{
    // The last handle is gone.  A task that still runs is left to finish on
    // its own: its event loop ends once the task returns, its outcome reaches
    // nobody, and the thread object is released after the thread has ended.
    for (const auto& connection : worker_connections_) {
        disconnect(connection);
    }
    if (thread_ != nullptr) {
        thread_->quit();
        detail::release_worker_thread(std::exchange(thread_, nullptr));
    }
}

void Tavrelle::set_initializer(std::function<void()> initializer)
{
    job_->initializer = std::move(initializer);
}

bool Tavrelle::on_owner_thread() const
{
    return QThread::currentThread() == thread();
}

void Tavrelle::start(int timeout_ms)
{
    const CallScope scope(this);
    if (QCoreApplication::instance() == nullptr) {
        throw std::logic_error("Tavrelle futures need a QCoreApplication: outcomes are delivered by its event loop");
    }
    if (!on_owner_thread()) {
        throw std::logic_error("start must be called on the thread the future belongs to");
    }
    if (thread_ != nullptr && thread_->isRunning()) {
        throw std::runtime_error("Thread is already running");
    }
    if (started_ || finished_) {
        throw std::runtime_error(
            "This future has already run or been cancelled; make a new future to run the task again");
    }
    started_ = true;

    thread_ = detail::make_worker_thread(job_);
    if (!thread_name_.isEmpty()) {
        thread_->setObjectName(thread_name_);
    }
    const detail::OutcomeNotifier* notifier = &job_->notifier();
    worker_connections_.push_back(connect(notifier, &detail::OutcomeNotifier::_finished_signal, this,
                                          &Tavrelle::handle_success, Qt::QueuedConnection));
    worker_connections_.push_back(connect(notifier, &detail::OutcomeNotifier::_error_signal, this,
                                          &Tavrelle::handle_failure, Qt::QueuedConnection));
    worker_connections_.push_back(
        connect(thread_, &QThread::finished, this, &Tavrelle::handle_thread_end, Qt::QueuedConnection));

    if (timeout_ms >= 0) {
        limit_timer_ = new QTimer(this);
        limit_timer_->setSingleShot(true);
        // A coarse timer may fire 5 % late: a 5 s limit would pass a task
        // that takes 5.2 s.
        limit_timer_->setTimerType(Qt::PreciseTimer);
        connect(limit_timer_, &QTimer::timeout, this, [this] {
            const CallScope scope(this);
            cancel(true);
        });
        limit_timer_->start(std::max(1, timeout_ms));
    }
    thread_->start();
}

void Tavrelle::handle_success()
{
    hand_over(Outcome::Success);
}

void Tavrelle::handle_failure()
{
    hand_over(Outcome::Failure);
}

void Tavrelle::hand_over(Outcome outcome)
{
    const CallScope scope(this);
    const bool success = outcome == Outcome::Success;
    bool& in_handler = success ? in_success_ : in_failure_;
    if (in_handler || cleanup_done_ || cancelled_ || force_stopped_) {
        return;
    }
    // Held for the whole hand-over: a receiver of the result notice may let
    // go of the last handle, and the callbacks are still to be scheduled.
    // With no handle left at all the outcome goes nowhere.
    const std::shared_ptr<Tavrelle> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    in_handler = true;
    {
        const std::lock_guard lock(state_mutex_);
        if (success) {
            take_result();
        } else {
            error_ = job_->take_error();
        }
        finished_ = true;
    }
    state_cv_.notify_all();
    if (success && isSignalConnected(QMetaMethod::fromSignal(&Tavrelle::result_ready_signal))) {
        emit result_ready_signal(result_variant());
    }
    set_completion();
    stop_limit_timer();
    if (thread_ != nullptr) {
        thread_->quit();
    }
    std::vector<std::function<void()>> calls;
    try {
        calls = success ? bound_done_callbacks() : bound_failure_callbacks();
    } catch (...) {
        detail::report(success ? "Error scheduling done callbacks: " : "Error scheduling failure callbacks: ",
                       std::current_exception());
    }
    schedule(self, std::move(calls), success ? "Error in done_callback: " : "Error in failure callback: ");
    emit finished_signal();
    emit_settled();
    in_handler = false;
}

std::vector<std::function<void()>> Tavrelle::bound_failure_callbacks()
{
    const std::lock_guard lock(callbacks_mutex_);
    std::vector<std::function<void()>> calls;
    const std::exception_ptr error = error_;
    for (const auto& callback : failure_callbacks_) {
        calls.emplace_back([callback, error] { callback(error); });
    }
    return calls;
}

void Tavrelle::schedule(const std::shared_ptr<Tavrelle>& self, std::vector<std::function<void()>> calls,
                        const char* error_prefix)
{
    // Each callback is its own zero-delay event on the owner thread.  The
    // event keeps the future alive, so a handle dropped after the outcome does
    // not lose its callbacks; the owner, when given, carries the event, so
    // its destruction does.
    QObject* context = owner_ ? owner_.data() : this;
    for (auto& call : calls) {
        QTimer::singleShot(0, context, [self, call = std::move(call), error_prefix] {
            const CallScope scope(self.get());
            if (self->cancelled_ || self->force_stopped_) {
                return;
            }
            try {
                call();
            } catch (...) {
                detail::report(error_prefix, std::current_exception());
            }
        });
    }
}

void Tavrelle::handle_thread_end()
{
    const CallScope scope(this);
    thread_ended_ = true;
    QTimer::singleShot(kCleanupDelayMs, this, &Tavrelle::delayed_cleanup);
}

void Tavrelle::delayed_cleanup()
{
    const CallScope scope(this);
    cleanup();
    if (thread_ != nullptr) {
        detail::release_worker_thread(std::exchange(thread_, nullptr));
    }
}

void Tavrelle::cleanup()
{
    std::unique_lock cleanup_lock(cleanup_mutex_, std::try_to_lock);
    if (!cleanup_lock.owns_lock() || cleanup_done_) {
        return;
    }
    cleanup_done_ = true;
    stop_limit_timer();
    if (std::unique_lock lock = try_lock_for(state_mutex_, kCleanupLockWait); lock.owns_lock()) {
        finished_ = true;
        lock.unlock();
        state_cv_.notify_all();
    } else {
        detail::report("Warning: Failed to acquire mutex during cleanup (possible deadlock avoided)");
    }
    set_completion();
    for (const auto& connection : worker_connections_) {
        disconnect(connection);
    }
    worker_connections_.clear();
    if (thread_ != nullptr) {
        // A thread that still runs is not touched; it is released once it ends.
        detail::release_worker_thread(std::exchange(thread_, nullptr));
    }
    if (force_stopped_) {
        drop_callbacks();
    }
}

bool Tavrelle::cancel(bool force_stop)
{
    const CallScope scope(this);
    if (finished_ || force_stopped_ || thread_ended_) {
        return false;
    }
    if (!started_) {
        cancelled_ = true;
        finished_ = true;
        drop_callbacks();
        set_completion();
        emit finished_signal();
        emit_settled();
        return true;
    }
    if (thread_ == nullptr || !thread_->isRunning()) {
        cancelled_ = true;
        finished_ = true;
        set_completion();
        emit finished_signal();
        emit_settled();
        return true;
    }

    cancelled_ = true;
    job_->stop = true;
    thread_->requestInterruption();
    if (!force_stop) {
        thread_->quit();
        thread_->wait(QDeadlineTimer(kCancelWaitMs));
        cleanup();
        emit_settled();
        return true;
    }

    force_stopped_ = true;
    const bool ended = stop_thread_within(kCancelWaitMs, kForcedSecondWaitMs);
    drop_callbacks();
    if (ended) {
        thread_ended_ = true;
        cleanup();
        emit_settled();
        return true;
    }
    // Still running: never stopped by force.  It ends when its task returns
    // and is released then; its outcome is dropped because the stop flag is set.
    cleanup();
    emit finished_signal();
    emit_settled();
    return true;
}

bool Tavrelle::stop_thread_within(int first_ms, int second_ms)
{
    if (thread_ == nullptr || !thread_->isRunning()) {
        return true;
    }
    job_->stop = true;
    thread_->requestInterruption();
    if (thread_->wait(QDeadlineTimer(first_ms))) {
        return true;
    }
    thread_->quit();
    return thread_->wait(QDeadlineTimer(second_ms));
}

void Tavrelle::mark_force_stopped()
{
    const CallScope scope(this);
    {
        const std::lock_guard lock(state_mutex_);
        force_stopped_ = true;
        finished_ = true;
        completion_ = true;
    }
    state_cv_.notify_all();
    drop_callbacks();
    stop_limit_timer();
    if (thread_ != nullptr) {
        // Its event loop may end now; the thread ends once its task returns.
        thread_->quit();
    }
    settled_ = true;
}

bool Tavrelle::wait_thread_here(int limit_ms)
{
    // On the owner thread the outcome can only be handled by this thread's
    // events, and the worker's loop ends only after that: keep handling them.
    const QDeadlineTimer deadline(limit_ms);
    for (;;) {
        if (thread_ == nullptr || thread_->isFinished()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (thread_ == nullptr || thread_->wait(QDeadlineTimer(std::min<qint64>(5, deadline.remainingTime())))) {
            return true;
        }
        if (deadline.hasExpired()) {
            return thread_ == nullptr || !thread_->isRunning();
        }
    }
}

bool Tavrelle::wait(int timeout_ms, bool force_stop)
{
    const CallScope scope(this);
    if (!started_ || finished_ || thread_ended_ || cancelled_ || force_stopped_) {
        return true;
    }
    const int limit_ms = timeout_ms <= 0 ? kDefaultThreadWaitMs : std::max(1, timeout_ms);
    bool ended = false;
    if (on_owner_thread()) {
        ended = wait_thread_here(limit_ms);
    } else {
        ended = job_->wait_thread_finished(std::chrono::milliseconds(limit_ms));
    }
    if (!ended && (finished_ || thread_ended_)) {
        ended = true;
    }
    if (!ended && force_stop && on_owner_thread() && thread_ != nullptr && thread_->isRunning()) {
        job_->stop = true;
        thread_->requestInterruption();
        ended = thread_->wait(QDeadlineTimer(kCancelWaitMs));
        if (!ended) {
            // Never stopped by force: its outcome is dropped and no callback
            // runs; the thread is released once it ends on its own.
            thread_->quit();
            force_stopped_ = true;
            cleanup();
            emit_settled();
        }
    }
    if (ended) {
        thread_ended_ = true;
    }
    return ended;
}

std::exception_ptr Tavrelle::exception(int timeout_ms)
{
    const CallScope scope(this);
    if (cancelled_ || force_stopped_) {
        throw CancelledError();
    }
    if (!finished_ && !wait(timeout_ms)) {
        throw TimeoutError();
    }
    if (cancelled_ || force_stopped_) {
        throw CancelledError();
    }
    const std::lock_guard lock(state_mutex_);
    return error_;
}

void Tavrelle::wait_for_outcome(int timeout_ms)
{
    const CallScope scope(this);
    if (cancelled_ || force_stopped_) {
        throw CancelledError();
    }
    if (!finished_) {
        const bool here = on_owner_thread();
        const auto began = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock lock(state_mutex_);
                if (state_cv_.wait_for(lock, 1ms, [this] { return completion_ || finished_.load(); })) {
                    break;
                }
            }
            if (cancelled_ || force_stopped_) {
                throw CancelledError();
            }
            if (here) {
                QCoreApplication::processEvents();
            }
            const auto elapsed = std::chrono::steady_clock::now() - began;
            std::this_thread::sleep_for(poll_sleep(elapsed));
            if (timeout_ms > 0 && elapsed > std::chrono::milliseconds(timeout_ms)) {
                throw TimeoutError();
            }
        }
    }
    if (cancelled_ || force_stopped_) {
        throw CancelledError();
    }
    std::exception_ptr error;
    {
        const std::lock_guard lock(state_mutex_);
        error = error_;
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if (finished_ && !thread_ended_ && on_owner_thread()) {
        handle_thread_end();
    }
}

bool Tavrelle::running() const
{
    if (thread_ended_ || force_stopped_) {
        return false;
    }
    return started_ && !job_->thread_finished() && !cleanup_done_;
}

void Tavrelle::drop_callbacks()
{
    drop_done_callbacks();
    const std::lock_guard lock(callbacks_mutex_);
    failure_callbacks_.clear();
}

void Tavrelle::stop_limit_timer()
{
    if (limit_timer_ != nullptr) {
        // This may run inside the timer's own signal: stop now, delete later.
        limit_timer_->stop();
        limit_timer_->deleteLater();
        limit_timer_ = nullptr;
    }
}

void Tavrelle::set_completion()
{
    {
        const std::lock_guard lock(state_mutex_);
        completion_ = true;
    }
    state_cv_.notify_all();
}

void Tavrelle::emit_settled()
{
    if (!settled_.exchange(true)) {
        emit settled_signal();
    }
}

}  // namespace tavrelle
