#include "tavrelle/worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cxxabi.h>

#include <mutex>
#include <unordered_set>

namespace tavrelle::detail {

Job::Job() = default;
Job::~Job() = default;

void Job::set_error(std::exception_ptr error)
{
    const std::lock_guard lock(outcome_mutex_);
    error_ = std::move(error);
}

std::exception_ptr Job::take_error()
{
    const std::lock_guard lock(outcome_mutex_);
    return std::exchange(error_, nullptr);
}

void Job::mark_thread_finished()
{
    // Notified under the lock: a waiter that sees the flag may go on to
    // destroy the job, which must not happen while the notice is still out.
    const std::lock_guard lock(thread_mutex_);
    thread_finished_ = true;
    thread_cv_.notify_all();
}

bool Job::wait_thread_finished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(thread_mutex_);
    return thread_cv_.wait_for(lock, timeout, [this] { return thread_finished_.load(); });
}

namespace {

std::atomic<int> live_threads{0};

// Threads the owner has let go of while they still ran.  When the application
// object goes away, each gets a bounded time to end so that it is joined
// rather than cut off by the process exit.
class Orphans {
public:
    static Orphans& instance()
    {
        static Orphans orphans;
        return orphans;
    }

    void add(WorkerThread* thread)
    {
        const std::lock_guard lock(mutex_);
        if (!routine_added_ && QCoreApplication::instance() != nullptr) {
            qAddPostRoutine(&Orphans::join_at_exit);
            routine_added_ = true;
        }
        threads_.insert(thread);
    }

    void remove(WorkerThread* thread)
    {
        const std::lock_guard lock(mutex_);
        threads_.erase(thread);
    }

private:
    static void join_at_exit()
    {
        Orphans& self = instance();
        std::unordered_set<WorkerThread*> threads;
        {
            const std::lock_guard lock(self.mutex_);
            threads.swap(self.threads_);
            self.routine_added_ = false;
        }
        QDeadlineTimer deadline(kExitJoinMs);
        for (WorkerThread* thread : threads) {
            thread->requestInterruption();
            if (thread->wait(deadline)) {
                thread->join();
                delete thread;
            }
            // A thread still running now is left to the process exit: deleting
            // its object while it runs would abort.
        }
    }

    static constexpr int kExitJoinMs = 3000;
    std::mutex mutex_;
    std::unordered_set<WorkerThread*> threads_;
    bool routine_added_ = false;
};

}  // namespace

WorkerThread::WorkerThread(std::shared_ptr<Job> job) : job_(std::move(job))
{
    ++live_threads;
}

WorkerThread::~WorkerThread()
{
    --live_threads;
}

void WorkerThread::run()
{
    if (!job_->stop) {
        if (job_->initializer) {
            try {
                job_->initializer();
            } catch (abi::__forced_unwind&) {
                throw;
            } catch (...) {
                // An initializer that fails does not keep the task from running.
            }
        }
        bool succeeded = false;
        try {
            job_->run_task();
            succeeded = true;
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            job_->set_error(std::current_exception());
        }
        if (!job_->stop) {
            if (succeeded) {
                emit job_->notifier()._finished_signal();
            } else {
                emit job_->notifier()._error_signal();
            }
        }
    }
    // The loop ends when the owner has handled the outcome (or gave up on it);
    // a quit asked before this point ends it at once.
    exec();
    job_->mark_thread_finished();
}

void WorkerThread::join()
{
    wait();
    // Pairs with the mark at the end of run(): whatever the thread did is
    // visible here before the object goes.
    job_->wait_thread_finished(std::chrono::hours(1));
}

int WorkerThread::live_count()
{
    return live_threads.load();
}

WorkerThread* make_worker_thread(const std::shared_ptr<Job>& job)
{
    auto* thread = new WorkerThread(job);
    // On the owner thread, once the thread has ended: a thread object its
    // future has let go of releases itself.
    QObject::connect(
        thread, &QThread::finished, thread,
        [thread] {
            if (thread->job()->orphaned) {
                Orphans::instance().remove(thread);
                thread->join();
                thread->deleteLater();
            }
        },
        Qt::QueuedConnection);
    return thread;
}

void release_worker_thread(WorkerThread* thread)
{
    if (thread == nullptr) {
        return;
    }
    if (!thread->isRunning() || thread->job()->thread_finished()) {
        // Ended, or in its last steps: the wait is short.
        thread->join();
        delete thread;
        return;
    }
    // Still running: the queued hand-over above runs on this thread after the
    // thread ends and sees the mark set here.
    Orphans::instance().add(thread);
    thread->job()->orphaned = true;
}

}  // namespace tavrelle::detail
