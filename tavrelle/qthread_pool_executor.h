#pragma once
// Runs submitted callables as futures, at most `max_workers` of them at once,
// with pool-level callbacks: done callbacks that run once when the pool has no
// more work, and failure callbacks that run for every failed task.
//
//     auto pool = tavrelle::QThreadPoolExecutor::create(2, "Probe");
//     pool->add_done_callback([this] { probe_finished(); });
//     for (const QString& port : ports) {
//         pool->submit([port] { return probe(port); })->add_done_callback([this](const Reply& r) { show(r); });
//     }
//
// The pool and its futures belong to the thread that makes them; completion
// handling and every callback run there.  A pool keeps itself alive while it
// has work, so one held only in a local variable still runs its callbacks.

#include "tavrelle/future.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tavrelle {

class QThreadPoolExecutor : public QObject, public std::enable_shared_from_this<QThreadPoolExecutor> {
    Q_OBJECT
    struct Key {};

public:
    /// `max_workers` 0 means twice the processor count, at most 32; a
    /// negative value throws std::invalid_argument.  With a prefix, worker
    /// threads are named prefix + "-Worker-" + the submission number.
    static std::shared_ptr<QThreadPoolExecutor> create(int max_workers = 0, const QString& thread_name_prefix = {},
                                                       std::function<void()> initializer = {});

    QThreadPoolExecutor(Key, int max_workers, const QString& thread_name_prefix, std::function<void()> initializer);
    ~QThreadPoolExecutor() override;

    int max_workers() const { return max_workers_; }

    /// Makes a future for `task(args...)`, queues it and starts what may be
    /// started.  Throws std::runtime_error after shutdown.
    template <typename F, typename... Args>
    auto submit(F&& task, Args&&... args)
    {
        const std::lock_guard lock(shutdown_mutex_);
        if (shutdown_) {
            throw std::runtime_error("cannot schedule new futures after shutdown");
        }
        auto future = make_future(nullptr, std::forward<F>(task), std::forward<Args>(args)...);
        prepare(*future);
        enqueue(future);
        return future;
    }

    /// A callback run (with no arguments) once, when the pool is first found
    /// with no work left.  One added after that never runs.
    void add_done_callback(std::function<void()> callback);
    /// The same as `add_done_callback`.
    void add_exception_callback(std::function<void()> callback) { add_done_callback(std::move(callback)); }
    /// A callback run for every failed task, with nothing or its `std::exception_ptr`.
    template <typename F>
    void add_failure_callback(F callback)
    {
        static_assert(detail::failure_callback_fits<F>(),
                      "a pool failure callback takes no argument or a std::exception_ptr");
        const std::lock_guard lock(callbacks_mutex_);
        failure_callbacks_.emplace_back([callback = std::move(callback)](const std::exception_ptr& error) mutable {
            detail::call_failure(callback, error);
        });
    }

    /// Refuses further submissions.  `force_stop` stops every future at once
    /// (none of their callbacks runs); otherwise `cancel_futures` cancels the
    /// ones not yet started and `wait` blocks, handling events, until the rest
    /// have finished (at most 60 s).
    void shutdown(bool force_stop = false, bool cancel_futures = false, bool wait = false);

    /// Calls `on_completed` for each of `futures` in the order they finish
    /// (a future given twice once), handling events while it waits.  Throws
    /// TimeoutError when a positive limit passes first.
    static void as_completed(const std::vector<std::shared_ptr<Tavrelle>>& futures,
                             const std::function<void(const std::shared_ptr<Tavrelle>&)>& on_completed,
                             int timeout_ms = -1);

    /// Shuts the pool down when the scope ends: waiting for its work when the
    /// scope ends normally, stopping it by force when it ends by an exception.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<QThreadPoolExecutor> pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        QThreadPoolExecutor* operator->() const { return pool_.get(); }
        QThreadPoolExecutor& operator*() const { return *pool_; }

    private:
        std::shared_ptr<QThreadPoolExecutor> pool_;
        int uncaught_;
    };

private:
    struct Active {
        std::shared_ptr<Tavrelle> future;
        QMetaObject::Connection connection;
    };

    void prepare(Tavrelle& future);
    void enqueue(std::shared_ptr<Tavrelle> future);
    void start_tasks();
    void on_task_settled(Tavrelle* future);
    bool complete() const;
    void run_done_callbacks();
    void run_failure_callbacks(const std::exception_ptr& error);
    void force_shutdown();

    template <typename T>
    friend class detail::CallScope;
    friend struct detail::OwnerThreadDelete;
    std::atomic<int> call_depth_{0};

    const int max_workers_;
    const QString thread_name_prefix_;
    const std::function<void()> initializer_;

    std::mutex shutdown_mutex_;
    bool shutdown_ = false;

    mutable std::mutex counter_mutex_;
    std::unordered_map<Tavrelle*, Active> active_;
    std::deque<std::shared_ptr<Tavrelle>> pending_;
    int running_ = 0;
    std::uint64_t submissions_ = 0;
    bool waiting_for_shutdown_ = false;

    std::mutex callbacks_mutex_;
    std::vector<std::function<void()>> done_callbacks_;
    std::vector<std::function<void(const std::exception_ptr&)>> failure_callbacks_;
    bool done_callbacks_run_ = false;

    // Held while the pool has work (and until its done callbacks have run),
    // dropped 100 ms after it has run out of work.
    std::shared_ptr<QThreadPoolExecutor> self_;
};

}  // namespace tavrelle
