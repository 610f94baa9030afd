/*
 * Takes over threads and their workers that may still be running and deletes each pair once its
 * thread has ended. There is no timer: ended pairs are released during adopt, join_all and
 * pending, all under one mutex.
 */
#include "models/home/abandoned_step_registry.h"

#include "utils/singleton.h"

#include <QDeadlineTimer>

namespace tessara {

AbandonedStepRegistry& AbandonedStepRegistry::instance()
{
    return singleton<AbandonedStepRegistry>();
}

// Ownership of both objects passes to the registry, so the caller must not delete them afterwards.
void AbandonedStepRegistry::adopt(QThread* thread, QObject* worker)
{
    std::lock_guard lock(mutex_);
    release_ended_locked_();
    entries_.push_back({thread, worker});
}

// The caller must already hold mutex_.
void AbandonedStepRegistry::release_ended_locked_()
{
    std::erase_if(entries_, [](const Entry& entry) {
        if (!entry.thread->isFinished()) {
            return false;
        }
        // isFinished can turn true shortly before the thread has fully ended, so it is joined
        // before either object is deleted.
        entry.thread->wait();
        delete entry.worker;
        delete entry.thread;
        return true;
    });
}

bool AbandonedStepRegistry::join_all(int timeout_ms)
{
    // One deadline covers all threads together: with 1000 ms, a first thread that takes 700 leaves
    // 300 for the rest. The lock is held meanwhile, so adopt and pending block.
    QDeadlineTimer deadline(timeout_ms);
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        entry.thread->wait(deadline);
    }
    release_ended_locked_();
    return entries_.empty();
}

std::size_t AbandonedStepRegistry::pending()
{
    std::lock_guard lock(mutex_);
    release_ended_locked_();
    return entries_.size();
}

}  // namespace tessara
