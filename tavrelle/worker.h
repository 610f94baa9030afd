#pragma once
// The worker side of a future: the job that the worker thread runs and shares
// with the future, and that thread.  Only the future and the pool use these.

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace tavrelle::detail {

class OutcomeNotifier;

/// What the worker thread runs, shared by the future and its thread: the
/// initializer, the stop flag and the outcome handed from worker to owner.
/// Kept alive by whichever of the two lives longer, so a dropped future never
/// pulls the task out from under its thread.
class Job {
public:
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    /// Set by the owner: the task must not start, and its outcome is dropped.
    std::atomic<bool> stop{false};
    /// Run on the worker thread before the task; its errors are ignored.
    std::function<void()> initializer;

    /// Runs the task and keeps its value; throws what the task throws.
    virtual void run_task() = 0;

    void set_error(std::exception_ptr error);
    std::exception_ptr take_error();

    /// Called on the worker thread as the last step of its run.
    void mark_thread_finished();
    bool thread_finished() const { return thread_finished_.load(); }
    /// Waits up to `timeout` for the worker thread to finish (any thread may wait).
    bool wait_thread_finished(std::chrono::milliseconds timeout);

    /// Set by the owner when the future lets go of a thread that still runs;
    /// the thread object then releases itself once it has ended.
    std::atomic<bool> orphaned{false};

    /// Sends the outcome notices; made and deleted on the owner thread.
    OutcomeNotifier& notifier() { return *notifier_; }

protected:
    Job();
    std::mutex outcome_mutex_;

private:
    std::unique_ptr<OutcomeNotifier> notifier_ = std::make_unique<OutcomeNotifier>();
    std::exception_ptr error_;
    std::atomic<bool> thread_finished_{false};
    std::mutex thread_mutex_;
    std::condition_variable thread_cv_;
};

/// A job whose task produces a value of type V.
template <typename V>
class ValueJob : public Job {
public:
    std::optional<V> take_value()
    {
        const std::lock_guard lock(outcome_mutex_);
        std::optional<V> out = std::move(value_);
        value_.reset();
        return out;
    }

protected:
    void keep_value(V&& value)
    {
        const std::lock_guard lock(outcome_mutex_);
        value_.emplace(std::move(value));
    }

private:
    std::optional<V> value_;
};

/// The task itself: a callable and the arguments bound to it, run once.
template <typename V, typename F, typename... Args>
class TaskJob final : public ValueJob<V> {
public:
    template <typename G, typename... A>
    explicit TaskJob(G&& task, A&&... args) : task_(std::forward<G>(task)), args_(std::forward<A>(args)...)
    {}

    void run_task() override
    {
        this->keep_value(std::apply(
            [this](auto&... args) -> V {
                if constexpr (std::is_void_v<std::invoke_result_t<F, Args...>>) {
                    std::invoke(std::move(task_), std::move(args)...);
                    return V{};
                } else {
                    return std::invoke(std::move(task_), std::move(args)...);
                }
            },
            args_));
    }

private:
    F task_;
    std::tuple<Args...> args_;
};

/// Carries the outcome notices from the worker thread to the owner; the
/// outcome itself stays in the job.  Lives on the owner thread.
class OutcomeNotifier : public QObject {
    Q_OBJECT
signals:
    void _finished_signal();
    void _error_signal();
};

/// The worker thread: runs the job as it starts and sends the outcome notice,
/// then keeps its event loop until the owner asks it to quit.  The object
/// lives on the owner thread.  Counts the live ones so tests can see every
/// thread object released.
class WorkerThread : public QThread {
public:
    explicit WorkerThread(std::shared_ptr<Job> job);
    ~WorkerThread() override;

    const std::shared_ptr<Job>& job() const { return job_; }

    /// Waits until the thread has ended, so that the object may be deleted.
    void join();

    /// Worker thread objects made and not yet deleted, process-wide.
    static int live_count();

protected:
    void run() override;

private:
    std::shared_ptr<Job> job_;
};

/// Makes the thread for `job`, wired so that the thread object releases itself
/// once it has ended if the owner has let go of it by then.
WorkerThread* make_worker_thread(const std::shared_ptr<Job>& job);

/// Called on the owner thread when the owner lets go of `thread`: a thread
/// that has ended is deleted at once; one that still runs is never stopped or
/// deleted while it runs, and deletes itself once it has ended.
void release_worker_thread(WorkerThread* thread);

}  // namespace tavrelle::detail
