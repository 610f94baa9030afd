#pragma once
// A future that runs one callable on a worker thread of its own and hands the
// outcome back to the thread that made it (the owner thread; in the program
// always the GUI thread).
//
//     auto future = tavrelle::make_future(this, [model] { return model->get_rssi(); });
//     future->add_done_callback([this](int rssi) { show_rssi(rssi); });
//     future->add_failure_callback([this](std::exception_ptr e) { report(tavrelle::error_text(e)); });
//     future->start(5000);           // optional time limit in ms
//     rssi_future_ = future;         // keep the handle until the callbacks have run
//
// Outcome and callbacks arrive on the owner thread: `result_ready_signal` (on
// success only), then `finished_signal`, then each callback as its own
// zero-delay event, in the order added.  A done callback takes nothing, the
// elements of a tuple or pair result (when their number fits), or the whole
// result; a failure callback takes nothing or the `std::exception_ptr`.  The
// form is chosen when the callback is added; one that fits none does not
// compile.  A callback that throws is reported on standard error and the
// others still run.
//
// A time limit, or `cancel`, asks the task to stop (it may poll
// `QThread::currentThread()->isInterruptionRequested()`); the task is never
// ended by force, its late outcome is dropped and no callback runs.
//
// Futures are shared: `make_future` returns a `std::shared_ptr`.  Dropping the
// last handle while the task runs leaves the task to finish on its own; its
// outcome goes nowhere and its thread is released once it has ended.  When
// the owner object is destroyed, callbacks not yet run are dropped, so they
// may safely use the owner.  A future runs its task once.

#include "tavrelle/errors.h"
#include "tavrelle/worker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class QTimer;

namespace tavrelle {

class QThreadPoolExecutor;
template <typename R>
class Future;

namespace detail {

template <typename T>
struct is_tuple_like : std::false_type {};
template <typename... T>
struct is_tuple_like<std::tuple<T...>> : std::true_type {};
template <typename A, typename B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};

template <typename F, typename Tuple>
constexpr bool invocable_with_elements()
{
    if constexpr (is_tuple_like<Tuple>::value) {
        return []<std::size_t... I>(std::index_sequence<I...>)
        {
            return std::is_invocable_v<F&, const std::tuple_element_t<I, Tuple>&...>;
        }
        (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
    } else {
        return false;
    }
}

// The value a future keeps: its result, or nothing for a task returning void.
template <typename R>
using stored_t = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <typename R, typename F>
constexpr bool done_callback_fits()
{
    if constexpr (std::is_invocable_v<F&>) {
        return true;
    } else if constexpr (std::is_void_v<R>) {
        return false;
    } else {
        return invocable_with_elements<F, R>() || std::is_invocable_v<F&, const R&>;
    }
}

// Calls a done callback by the one rule: no argument; else the elements of a
// tuple result whose number fits the callback; else the whole result.
template <typename R, typename F>
void call_done(F& callback, const stored_t<R>& value)
{
    if constexpr (std::is_invocable_v<F&>) {
        (void)value;
        std::invoke(callback);
    } else if constexpr (invocable_with_elements<F, R>()) {
        std::apply([&callback](const auto&... elements) { std::invoke(callback, elements...); }, value);
    } else {
        std::invoke(callback, value);
    }
}

template <typename F>
constexpr bool failure_callback_fits()
{
    return std::is_invocable_v<F&> || std::is_invocable_v<F&, std::exception_ptr>;
}

template <typename F>
void call_failure(F& callback, const std::exception_ptr& error)
{
    if constexpr (std::is_invocable_v<F&>) {
        (void)error;
        std::invoke(callback);
    } else {
        std::invoke(callback, error);
    }
}

// Deletes a future or a pool on its own thread, and never from inside one of
// its own calls (a signal it is emitting, a slot it is running): there it
// defers to the event loop.
struct OwnerThreadDelete {
    template <typename T>
    void operator()(T* object) const
    {
        if (object->thread() == QThread::currentThread() && object->call_depth_.load() == 0) {
            delete object;
        } else {
            object->deleteLater();
        }
    }
};

// Marks the object as inside one of its own calls while it lives.
template <typename T>
class CallScope {
public:
    explicit CallScope(T* object) : object_(object) { ++object_->call_depth_; }
    ~CallScope() { --object_->call_depth_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    T* object_;
};

}  // namespace detail

/// The part of a future that does not depend on the result type: state,
/// signals, start, cancel, waits and the failure callbacks.  Hold futures of
/// any result type as `std::shared_ptr<tavrelle::Tavrelle>`.
class Tavrelle : public QObject, public std::enable_shared_from_this<Tavrelle> {
    Q_OBJECT
public:
    ~Tavrelle() override;
    Tavrelle(const Tavrelle&) = delete;
    Tavrelle& operator=(const Tavrelle&) = delete;

    /// Starts the task on a new worker thread.  A limit of 0 or more arms the
    /// time limit (at least 1 ms); a negative limit means none.  Throws
    /// std::runtime_error "Thread is already running" while the task runs,
    /// and refuses a future that has already been started or cancelled.
    void start(int timeout_ms = -1);
    /// Cancels the task; true when this call cancelled it, false when the
    /// future had already finished.  No callback runs afterwards.
    bool cancel(bool force_stop = false);
    /// Waits for the worker thread to end; true when it has (or there is
    /// none).  On the owner thread it keeps handling events while it waits.
    bool wait(int timeout_ms = -1, bool force_stop = false);
    /// Waits for the outcome and returns the task's error, or null after a
    /// success.  Throws CancelledError or TimeoutError.
    std::exception_ptr exception(int timeout_ms = -1);

    bool running() const;
    bool done() const { return finished_.load(); }
    bool cancelled() const { return cancelled_.load(); }

    /// Adds a failure callback taking nothing or a `std::exception_ptr`.
    template <typename F>
    void add_failure_callback(F callback)
    {
        static_assert(detail::failure_callback_fits<F>(),
                      "a failure callback takes no argument or a std::exception_ptr");
        const std::lock_guard lock(callbacks_mutex_);
        failure_callbacks_.emplace_back([callback = std::move(callback)](const std::exception_ptr& error) mutable {
            detail::call_failure(callback, error);
        });
    }
    template <typename F>
    void add_exception_callback(F callback)
    {
        add_failure_callback(std::move(callback));
    }

    /// Run on the worker thread before the task; its errors are ignored.  Set before `start`.
    void set_initializer(std::function<void()> initializer);
    /// The worker thread's name (empty: unnamed).  Set before `start`.
    void set_thread_name(const QString& name) { thread_name_ = name; }
    QString thread_name() const { return thread_name_; }

signals:
    /// The future is finished: after its outcome (before any callback runs),
    /// after a cancel of a future not yet started, and after a time limit
    /// whose task still ran 300 ms later.
    void finished_signal();
    /// The task's result, on success only, before `finished_signal`.  Carries
    /// the value when its type can be copied, nothing for a task returning void.
    void result_ready_signal(const QVariant& result);
    /// The future has come to its end by any path (outcome, cancel, time
    /// limit, forced stop); sent once.  The pool counts its places by it.
    void settled_signal();

protected:
    Tavrelle(QObject* owner, std::shared_ptr<detail::Job> job);

    /// Waits for the outcome as `result` does; returns after a success,
    /// rethrows the task's error, throws CancelledError or TimeoutError.
    void wait_for_outcome(int timeout_ms);

    std::mutex& callbacks_mutex() const { return callbacks_mutex_; }
    std::mutex& state_mutex() const { return state_mutex_; }

private:
    // The typed part: moves the job's value in, offers it as a variant,
    // binds the done callbacks to it, drops them.
    virtual void take_result() = 0;
    virtual QVariant result_variant() const = 0;
    virtual std::vector<std::function<void()>> bound_done_callbacks() = 0;
    virtual void drop_done_callbacks() = 0;

    void handle_success();
    void handle_failure();
    enum class Outcome { Success, Failure };
    /// Takes the outcome from the job and hands it over (the one path of both).
    void hand_over(Outcome outcome);
    /// The failure callbacks, bound to the error.
    std::vector<std::function<void()>> bound_failure_callbacks();
    void handle_thread_end();
    void delayed_cleanup();
    void cleanup();
    void drop_callbacks();
    void stop_limit_timer();
    void set_completion();
    void emit_settled();
    void schedule(const std::shared_ptr<Tavrelle>& self, std::vector<std::function<void()>> calls,
                  const char* callback_name);
    bool on_owner_thread() const;
    bool wait_thread_here(int limit_ms);

    // Used by the pool's forced shutdown.
    friend class QThreadPoolExecutor;
    bool stop_thread_within(int first_ms, int second_ms);
    void mark_force_stopped();

    template <typename T>
    friend class detail::CallScope;
    friend struct detail::OwnerThreadDelete;
    std::atomic<int> call_depth_{0};

    QPointer<QObject> owner_;
    std::shared_ptr<detail::Job> job_;
    QString thread_name_;

    detail::WorkerThread* thread_ = nullptr;
    QTimer* limit_timer_ = nullptr;
    std::vector<QMetaObject::Connection> worker_connections_;

    std::atomic<bool> started_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> force_stopped_{false};
    std::atomic<bool> thread_ended_{false};
    std::atomic<bool> settled_{false};

    // Guards the error (and the typed result) and the finished flag; waiters
    // wait on the condition for the completion event.
    mutable std::mutex state_mutex_;
    std::condition_variable state_cv_;
    bool completion_ = false;
    std::exception_ptr error_;

    mutable std::mutex callbacks_mutex_;
    std::vector<std::function<void(const std::exception_ptr&)>> failure_callbacks_;

    std::mutex cleanup_mutex_;
    std::atomic<bool> cleanup_done_{false};
    bool in_success_ = false;
    bool in_failure_ = false;
};

/// A future whose task returns R (void for none).
template <typename R>
class Future final : public Tavrelle {
    using Value = detail::stored_t<R>;
    struct Key {};

public:
    template <typename F, typename... Args>
    static std::shared_ptr<Future> create(QObject* owner, F&& task, Args&&... args)
    {
        using Job = detail::TaskJob<Value, std::decay_t<F>, std::decay_t<Args>...>;
        auto job = std::make_shared<Job>(std::forward<F>(task), std::forward<Args>(args)...);
        return std::shared_ptr<Future>(new Future(Key{}, owner, job, job), detail::OwnerThreadDelete{});
    }

    /// Adds a done callback; see the file comment for the forms it may take.
    template <typename F>
    void add_done_callback(F callback)
    {
        static_assert(detail::done_callback_fits<R, F>(),
                      "a done callback takes no argument, the elements of a tuple result, or the whole result");
        const std::lock_guard lock(callbacks_mutex());
        done_callbacks_.emplace_back(
            [callback = std::move(callback)](const Value& value) mutable { detail::call_done<R>(callback, value); });
    }

    /// Waits for and returns the result (nothing for void), or rethrows the
    /// task's error.  Throws CancelledError or TimeoutError.  A limit of 0 or
    /// less means none.  On the owner thread it keeps handling events.
    decltype(auto) result(int timeout_ms = -1)
    {
        wait_for_outcome(timeout_ms);
        if constexpr (!std::is_void_v<R>) {
            const std::lock_guard lock(state_mutex());
            if (!result_) {
                throw CancelledError();
            }
            return static_cast<const R&>(*result_);
        }
    }

    Future(Key, QObject* owner, std::shared_ptr<detail::Job> job, std::shared_ptr<detail::ValueJob<Value>> typed)
        : Tavrelle(owner, std::move(job)), typed_job_(std::move(typed))
    {}

private:
    void take_result() override { result_ = typed_job_->take_value(); }

    QVariant result_variant() const override
    {
        if constexpr (!std::is_void_v<R> && std::is_copy_constructible_v<R>) {
            if (result_) {
                return QVariant::fromValue(*result_);
            }
        }
        return {};
    }

    std::vector<std::function<void()>> bound_done_callbacks() override
    {
        std::vector<std::function<void()>> calls;
        const std::lock_guard lock(callbacks_mutex());
        calls.reserve(done_callbacks_.size());
        for (const auto& callback : done_callbacks_) {
            calls.emplace_back([this, callback] { callback(*result_); });
        }
        return calls;
    }

    void drop_done_callbacks() override
    {
        const std::lock_guard lock(callbacks_mutex());
        done_callbacks_.clear();
    }

    std::shared_ptr<detail::ValueJob<Value>> typed_job_;
    std::optional<Value> result_;
    std::vector<std::function<void(const Value&)>> done_callbacks_;
};

/// Makes a future that will run `task(args...)`; `owner` (may be null) is the
/// object whose destruction drops the callbacks not yet run.  The future
/// belongs to the calling thread, which must be the owner's thread.
template <typename F, typename... Args>
[[nodiscard]] auto make_future(QObject* owner, F&& task, Args&&... args)
{
    using R = std::remove_cvref_t<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>;
    return Future<R>::create(owner, std::forward<F>(task), std::forward<Args>(args)...);
}

}  // namespace tavrelle
