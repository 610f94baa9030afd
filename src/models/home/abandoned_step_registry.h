#pragma once
// Step threads that a refresh runner gave up on while their query still
// blocked.  Each ends by itself when its query returns (the serial pipeline
// bounds every query); the registry releases it then, and the application
// joins what is left (bounded) before it goes away.

#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace tessara {

class AbandonedStepRegistry {
public:
    static AbandonedStepRegistry& instance();

    /// Takes `thread` and `worker` (the worker lives on the thread); both are
    /// deleted once the thread has ended.
    void adopt(QThread* thread, QObject* worker);
    /// Waits up to `timeout_ms` for every adopted thread and releases the
    /// ended ones; true when none is left.
    bool join_all(int timeout_ms);
    /// Adopted threads still running.
    std::size_t pending();

private:
    struct Entry {
        QThread* thread;
        QObject* worker;
    };
    /// Releases the ended entries; the caller holds the lock.
    void release_ended_locked_();

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace tessara
