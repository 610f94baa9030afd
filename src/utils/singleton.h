#pragma once
// One process-wide instance per class, made on first use.
//
//   auto& bus = tessara::singleton<NormalWidgetSignalBus>();
//
// Owners of process-wide things (signal buses, the console log, the serial
// pipelines, the message-dialog service) are reached this way.  Construction
// is thread-safe and runs the constructor once.  Instances live until
// `destroy_singletons()` (called by the program after its event loop, and by
// Qt when the application object goes away), newest first, so anything that
// owns a thread stops it in its destructor while Qt still runs.  Constructing a
// class directly, or a subclass, makes an ordinary object as usual.

#include <functional>
#include <mutex>

namespace tessara {

namespace detail {
/// Records an instance's destructor; returns nothing.  Under the registry lock.
void register_singleton(std::function<void()> destroy);
std::recursive_mutex& singleton_mutex();
}  // namespace detail

/// Destroys every instance made through `singleton`, newest first.
void destroy_singletons();

template <typename T>
T& singleton()
{
    static T* instance = nullptr;
    std::lock_guard lock(detail::singleton_mutex());
    if (instance == nullptr) {
        // A destroyed instance is made again on next use (tests that run
        // several start-ups in one process).
        instance = new T();
        detail::register_singleton([] {
            T* doomed = nullptr;
            {
                std::lock_guard inner(detail::singleton_mutex());
                doomed = instance;
                instance = nullptr;
            }
            delete doomed;
        });
    }
    return *instance;
}

}  // namespace tessara
